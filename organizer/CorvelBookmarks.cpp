// The "BookMarks" tab: links dropped on it become bookmarks, the "Add" button files the last
// opened favorite, the editor's tool buttons, and the step that completes every posted bookmark.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "organizer/AddURL.h"
#include "organizer/HTMLExt.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {
// Bookmark fields by position.
enum UrlField {
    // Each value is a field position, so the order must follow the bookmark table's columns. fID
    // is 0, which TUSaveBtnClick reads as Fields(0).
    fID,
    fLocationName,
    fURL,
    fDescription,
    fURLIconLoct,
    fGroup,
    fPriority,
    fSearch1,
    fSearch2,
    fURLMemo,
    fParentFldr,
    fFolder,
    fFolderID,
    fDateCreated,
    fLastUpdated
};

// The filter is made of label and pattern pairs split by '|'. TUIconBtnClick's index 1 relies on
// Icons being the second pair.
const QString kIconFilter =
    QStringLiteral("Bitmaps|*.bmp|Icons|*.ico;*.icns|Other Picture Files|*.jpg;*.png;*.tif;*.tiff;"
                   "*.Jp2;*.pds;*.gif;*.wmf;*.icns");
} // namespace

void TCorvel1::ConnectBookmarks() {
    // Every post of ClientDataSet2 passes through ClientDataSet2BeforePost. That covers the Save
    // button and the records added by AddURLToDatabase.
    ClientDataSet2->BeforePost = [this](TClientDataSet* table) { ClientDataSet2BeforePost(table); };

    TileList2->DropAction = Qt::LinkAction;
    TileList2->OnDragOver = [this](TTileList*, const QMimeData* data) {
        return AcceptLinkDrag(data);
    };
    // A drop on the tiles runs inside RunTabHandler, as the tool buttons do.
    TileList2->OnDragDrop = [this](TTileList*, const QMimeData* data, QPoint) {
        RunTabHandler([&] { AddDragDropToURLs(data); });
    };
    // These widgets take drops the same way the tiles do, through AddDragDropToURLs.
    AcceptLinkDrops(Panel2);
    AcceptLinkDrops(Edit4);
    AcceptLinkDrops(Edit5);
    AcceptLinkDrops(Memo1->viewport()); // a memo takes its drags on its viewport

    WatchRecordChange(Edit1, ClientDataSet2, [this] { Edit1Change(); });
    WatchRecordChange(EditURL, ClientDataSet2, [this] { EditURLChange(); });

    const std::pair<QToolButton*, void (TCorvel1::*)()> buttons[] = {
        {TUAddBtn, &TCorvel1::TUAddBtnClick},   {TUEditBtn, &TCorvel1::TUEditBtnClick},
        {TUSaveBtn, &TCorvel1::TUSaveBtnClick}, {TUDelBtn, &TCorvel1::TUDelBtnClick},
        {TUUndoBtn, &TCorvel1::TUUndoBtnClick}, {TUIconBtn, &TCorvel1::TUIconBtnClick},
        {TUBackBtn, &TCorvel1::TUBackBtnClick}, {TUNextBtn, &TCorvel1::TUNextBtnClick},
        {TUPictBtn, &TCorvel1::TUPictBtnClick}, {TAddBtn, &TCorvel1::TAddBtnClick}};
    // The init-capture copies the member pointer, because a structured binding cannot be captured
    // by name before C++20.
    for (const auto& [button, handler] : buttons)
        connect(button, &QToolButton::clicked, this,
                [this, handler = handler] { RunTabHandler([&] { (this->*handler)(); }); });

    ConnectPageFetch();
}

TCorvel1::RecordTab TCorvel1::BookmarkTab() {
    return {.table = ClientDataSet2,
            .groupBox = CMBGROUP,
            .priorityBox = CMBPRIORTY,
            .folderList = LISTUFLDR,
            .name = fLocationName,
            .icon = fURLIconLoct,
            .group = fGroup,
            .priority = fPriority,
            .parentFolder = fParentFldr,
            .folder = fFolder,
            .folderId = fFolderID,
            .lastUpdated = fLastUpdated};
}

void TCorvel1::AcceptLinkDrops(QWidget* target) {
    AcceptLinkDrops(target, [this](const QMimeData* data) { AddDragDropToURLs(data); });
}

bool TCorvel1::AcceptLinkDrag(const QMimeData* data) {
    // Plain text is accepted as well as URLs, and null data is refused.
    return data && (data->hasUrls() || data->hasText());
}

void TCorvel1::AddDragDropToURLs(const QMimeData* data) {
    // Each dropped link is looked up with ChkURLInDatabase and added with AddURLToDatabase. The
    // URL field's size goes along with them.
    AddDroppedURLs(
        data, ClientDataSet2->Fields(fURL)->Size(),
        [this](const QString& url) { return ChkURLInDatabase(url); },
        [this](const QString& url) { AddURLToDatabase(url); });
}

bool TCorvel1::ChkURLInDatabase(const QString& url) {
    // Only the URL field is compared, so the same page under another name still counts as held.
    return ClientDataSet2->Locate(QStringLiteral("URL"), url);
}

QString TCorvel1::URLDisplayName(const QString& url) {
    const QString name = GetNameFrURL(url);
    // If either the URL or the name taken from it is empty, the record is still added, under this
    // placeholder name.
    if (name.isEmpty() || url.isEmpty())
        return QStringLiteral("ERROR Adding URL");
    return name;
}

void TCorvel1::AddURLToDatabase(const QString& url) {
    TClientDataSet* t = ClientDataSet2;
    const QString name = URLDisplayName(url);
    const QDateTime now = Clock::Now();

    t->Append();
    t->Fields(fLocationName)->setAsString(name);
    t->Fields(fURL)->setAsString(url);
    t->Fields(fDescription)->setAsString(url);
    t->Fields(fURLIconLoct)->setAsString(QString());
    QString group = CMBGROUP1->itemText(0);
    // If nothing is selected, the group falls back to the combo's first item.
    if (CMBGROUP1->currentIndex() >= 0)
        group = CMBGROUP1->itemText(CMBGROUP1->currentIndex());
    t->Fields(fGroup)->setAsString(group);
    t->Fields(fPriority)->setAsString(CMBPRIORTY->itemText(5));
    t->Fields(fSearch1)->setAsString(name);
    t->Fields(fSearch2)->setAsString(QString());
    t->Fields(fURLMemo)->setAsString(QString());
    t->Fields(fParentFldr)->setAsString(QString());
    t->Fields(fFolder)->setAsString(QString());
    t->Fields(fFolderID)->setAsLargeInt(0);
    // The creation date is stored as text from FlopDate. The update time is stored as a date-time.
    t->Fields(fDateCreated)->setAsString(FlopDate(now));
    t->Fields(fLastUpdated)->setAsDateTime(now);
    SaveAddedRecord(BookmarkTab(), [this] {
        LoadTileList2();
        LoadTileList2URLs(QString());
    });
}

void TCorvel1::ClientDataSet2BeforePost(TClientDataSet*) {
    // While SKIP_FLG is set, the record posts as it stands and CompleteRecord is left out.
    if (SKIP_FLG)
        return;
    CompleteRecord(BookmarkTab());
}

void TCorvel1::EditURLChange() {
    // Nothing happens until ClientDataSet13 is open, so URL changes made before that table is
    // active show no folder.
    if (SKIP_FLG || !ClientDataSet13->Active())
        return;
    ShowRecordFolder(BookmarkTab());
}

void TCorvel1::Edit1Change() {
    if (!SKIP_FLG)
        URLRecordChange();
}

void TCorvel1::URLRecordChange() {}

void TCorvel1::TUAddBtnClick() {
    ClientDataSet2->Append();
    // A new bookmark starts with the current group and priority settings, not the values picked in
    // the combos.
    ClientDataSet2->Fields(fGroup)->setAsString(SETCURGROUP);
    ClientDataSet2->Fields(fPriority)->setAsString(SETCURPRIORITY);
    ClientDataSet2->Fields(fDateCreated)->setAsString(FlopDate(Clock::Now()));
    Edit4->setFocus();
}

void TCorvel1::TUEditBtnClick() {
    ClientDataSet2->Edit();
}

void TCorvel1::TUSaveBtnClick() {
    ClientDataSet2->Post();
    // The saved record gets its tile: the current view is built again, the record stays shown.
    const qint64 id = ClientDataSet2->Fields(0)->AsLargeInt();
    // URL_INDEX picks the view to rebuild: F, G, P, S1 or S2. Any other value rebuilds the plain
    // URL list.
    if (URL_INDEX == QLatin1String("F")) {
        LoadTileList2();
        LoadTileList2URLs(QString());
    } else if (URL_INDEX == QLatin1String("G")) {
        LoadTileList2Groups();
    } else if (URL_INDEX == QLatin1String("P")) {
        LoadTileList2Priorities();
    } else if (URL_INDEX == QLatin1String("S1") || URL_INDEX == QLatin1String("S2")) {
        LoadTileList2Search();
    } else {
        LoadTileList2URLs(QString());
    }
    ClientDataSet2->Locate(QStringLiteral("ID"), id);
}

void TCorvel1::TUDelBtnClick() {
    DeleteAskedRecord(BookmarkTab());
}

void TCorvel1::TUUndoBtnClick() {
    ClientDataSet2->Cancel();
}

void TCorvel1::TUIconBtnClick() {
    ChooseRecordIcon(BookmarkTab(), kIconFilter, 1); // starts on "Icons"
}

void TCorvel1::TUBackBtnClick() {
    ClientDataSet2->Prior();
}

void TCorvel1::TUNextBtnClick() {
    ClientDataSet2->Next();
}

void TCorvel1::TUPictBtnClick() {
    HtmlExt1->ShowForCurrentBookmark();
}

void TCorvel1::TAddBtnClick() {
    ShowModal(ADDUrl1);
    // ADDUrl1 leaves CANCEL_FLG true unless OK ended the dialog.
    if (CANCEL_FLG)
        return;
    // Each choice is tested on its own. Bookmarks and site passwords skip a page they already
    // hold.
    if (ADDUrl1->RDBOOKMRK->isChecked()) {
        if (!ChkURLInDatabase(CURWIN_URL))
            AddURLToDatabase(CURWIN_URL);
    }
    if (ADDUrl1->RDPASSWORD->isChecked()) {
        if (!ChkURLInPassDatabase(CURWIN_URL))
            AddURLToPassDatabase(CURWIN_URL);
    }
    // The current list takes the page even when it holds it already.
    if (ADDUrl1->RDLIST->isChecked())
        AddURLToListDatabase(CURWIN_URL);
}
