// The "BookMarks" tab: links dropped on it become bookmarks, the "Add" button files the last
// opened favorite, the editor's tool buttons, and the step that completes every posted bookmark.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "organizer/AddURL.h"
#include "organizer/HTMLExt.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReporter.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>
#include <functional>

namespace {
// Bookmark fields by position.
enum UrlField {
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

const QString kIconFilter =
    QStringLiteral("Bitmaps|*.bmp|Icons|*.ico;*.icns|Other Picture Files|*.jpg;*.png;*.tif;*.tiff;"
                   "*.Jp2;*.pds;*.gif;*.wmf;*.icns");

// "Name|*.a;*.b|..." as the file dialog's filter list "Name (*.a *.b);;...".
QString dialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

// Takes a drag as a link where the source offers that.
void takeAsLink(QDropEvent* event) {
    if (event->possibleActions() & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

// Drag over and drop on a control that is not a tile list: the control's own handling of a
// drag (inserting the text) never runs.
class LinkDropFilter : public QObject {
public:
    LinkDropFilter(QObject* parent, std::function<bool(const QMimeData*)> accepts,
                   std::function<void(const QMimeData*)> drop)
        : QObject(parent), m_accepts(std::move(accepts)), m_drop(std::move(drop)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (m_accepts(drag->mimeData()))
                takeAsLink(drag);
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!m_accepts(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            takeAsLink(drop);
            m_drop(drop->mimeData());
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<bool(const QMimeData*)> m_accepts;
    std::function<void(const QMimeData*)> m_drop;
};

// Turns a change of an edit's text made by the data-binding link (which shows values without
// the edit's own change signal) into a call of the edit's change handler.
class TextChangeWatch : public QObject {
public:
    TextChangeWatch(QLineEdit* edit, TClientDataSet* table, std::function<void()> changed)
        : QObject(edit), m_edit(edit), m_shown(edit->text()), m_changed(std::move(changed)) {
        // Connected after the links, so the edit already shows the new value when this runs.
        for (auto signal : {&TClientDataSet::currentChanged, &TClientDataSet::recordDataChanged,
                            &TClientDataSet::stateChanged, &TClientDataSet::layoutChanged})
            connect(table, signal, this, &TextChangeWatch::check);
        connect(edit, &QLineEdit::textChanged, this, &TextChangeWatch::check);
    }

private:
    void check() {
        if (m_edit->text() == m_shown)
            return;
        m_shown = m_edit->text();
        Guarded(m_changed);
    }
    QLineEdit* m_edit;
    QString m_shown;
    std::function<void()> m_changed;
};
} // namespace

void TCorvel1::ConnectBookmarks() {
    ClientDataSet2->BeforePost = [this](TClientDataSet* table) { ClientDataSet2BeforePost(table); };

    TileList2->OnDragOver = [this](TTileList*, const QMimeData* data) {
        return AcceptLinkDrag(data);
    };
    TileList2->OnDragDrop = [this](TTileList*, const QMimeData* data, QPoint) {
        Guarded([&] { AddDragDropToURLs(data); });
    };
    AcceptLinkDrops(Panel2);
    AcceptLinkDrops(Edit4);
    AcceptLinkDrops(Edit5);
    AcceptLinkDrops(Memo1->viewport()); // a memo takes its drags on its viewport

    new TextChangeWatch(Edit1, ClientDataSet2, [this] { Edit1Change(); });
    new TextChangeWatch(EditURL, ClientDataSet2, [this] { EditURLChange(); });

    const std::pair<QToolButton*, void (TCorvel1::*)()> buttons[] = {
        {TUAddBtn, &TCorvel1::TUAddBtnClick},   {TUEditBtn, &TCorvel1::TUEditBtnClick},
        {TUSaveBtn, &TCorvel1::TUSaveBtnClick}, {TUDelBtn, &TCorvel1::TUDelBtnClick},
        {TUUndoBtn, &TCorvel1::TUUndoBtnClick}, {TUIconBtn, &TCorvel1::TUIconBtnClick},
        {TUBackBtn, &TCorvel1::TUBackBtnClick}, {TUNextBtn, &TCorvel1::TUNextBtnClick},
        {TUPictBtn, &TCorvel1::TUPictBtnClick}, {TAddBtn, &TCorvel1::TAddBtnClick}};
    for (const auto& [button, handler] : buttons)
        connect(button, &QToolButton::clicked, this,
                [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });

    ConnectPageFetch();
}

void TCorvel1::AcceptLinkDrops(QWidget* target) {
    target->setAcceptDrops(true);
    target->installEventFilter(new LinkDropFilter(
        target, [this](const QMimeData* data) { return AcceptLinkDrag(data); },
        [this](const QMimeData* data) { Guarded([&] { AddDragDropToURLs(data); }); }));
}

bool TCorvel1::AcceptLinkDrag(const QMimeData* data) {
    return data && (data->hasUrls() || data->hasText());
}

void TCorvel1::AddDragDropToURLs(const QMimeData* data) {
    const QList<QUrl> files = data->urls();
    if (!files.isEmpty()) {
        for (const QUrl& file : files) {
            // One file name that cannot be checked or added does not stop the others.
            try {
                const QString url =
                    file.isLocalFile() ? file.toLocalFile() : file.toString(QUrl::FullyEncoded);
                if (!ChkURLInDatabase(url))
                    AddURLToDatabase(url);
            } catch (...) {
            }
        }
        return;
    }
    const QString url = data->text();
    if (!ChkURLInDatabase(url))
        AddURLToDatabase(url);
}

bool TCorvel1::ChkURLInDatabase(const QString& url) {
    return ClientDataSet2->Locate(QStringLiteral("URL"), url);
}

QString TCorvel1::URLDisplayName(const QString& url) {
    // The part after the marker, up to but not including the URL's last character.
    auto after = [&url](qsizetype marker, qsizetype markerLength) {
        const qsizetype start = marker + markerLength;
        return url.mid(start, std::max<qsizetype>(0, url.size() - 1 - start));
    };
    QString name;
    const qsizetype www = url.indexOf(QLatin1String("www."));
    if (www >= 0) {
        name = after(www, 4);
    } else {
        name = url;
        const qsizetype scheme = url.indexOf(QLatin1String("://"));
        if (scheme >= 0)
            name = after(scheme, 3);
    }
    if (name.isEmpty() || url.isEmpty())
        name = QStringLiteral("ERROR Adding URL");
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
    t->Fields(fDateCreated)->setAsString(FlopDate(now));
    t->Fields(fLastUpdated)->setAsDateTime(now);
    t->Post();
    const qint64 id = t->Fields(fID)->AsLargeInt();
    t->SaveToFile();

    LoadTileList2();
    LoadTileList2URLs(QString());
    // The new bookmark stays open in the editor for completion.
    t->Locate(QStringLiteral("ID"), id);
    t->Edit();
}

void TCorvel1::ClientDataSet2BeforePost(TClientDataSet* table) {
    if (SKIP_FLG)
        return;
    if (CMBGROUP->currentIndex() >= 0)
        table->Fields(fGroup)->setAsString(CMBGROUP->itemText(CMBGROUP->currentIndex()));
    if (CMBPRIORTY->currentIndex() >= 0)
        table->Fields(fPriority)->setAsString(CMBPRIORTY->itemText(CMBPRIORTY->currentIndex()));
    if (table->Fields(fURLIconLoct)->AsString().isEmpty())
        table->Fields(fURLIconLoct)->setAsString(Globals->ICONURL_FILE);

    const QList<QListWidgetItem*> selected = LISTUFLDR->selectedItems();
    if (LISTUFLDR->count() > 0 && !selected.isEmpty()) {
        const int row = std::min(LISTUFLDR->row(selected.first()), LISTUFLDR->count() - 1);
        const QString entry = LISTUFLDR->item(row)->text();
        const qsizetype delimiter = entry.indexOf(QLatin1Char(' ') + FILE_DELIM + QLatin1Char(' '));
        table->Fields(fParentFldr)
            ->setAsString(delimiter > 0 ? entry.left(delimiter).trimmed() : QString());
        if (entry == QLatin1String(".")) {
            table->Fields(fFolder)->setAsString(QString());
            table->Fields(fFolderID)->setAsLargeInt(0);
        } else {
            const int i = GetBKFolderInfo(entry);
            if (i != -1) {
                const QListWidgetItem* folder = LISTPTFLDR->item(i);
                table->Fields(fFolder)->setAsString(folder->data(FolderNameRole).toString());
                table->Fields(fFolderID)->setAsLargeInt(folder->data(FolderIDRole).toLongLong());
            }
        }
    }
    table->Fields(fLastUpdated)->setAsDateTime(Clock::Now());
}

void TCorvel1::EditURLChange() {
    if (SKIP_FLG || !ClientDataSet13->Active() || !ClientDataSet2->Active())
        return;
    const TField* folderId = ClientDataSet2->Fields(fFolderID);
    if (folderId->IsNull())
        return;
    const qint64 id = folderId->AsLargeInt();
    for (int i = 0; i < LISTPTFLDR->count(); ++i) {
        const QListWidgetItem* entry = LISTPTFLDR->item(i);
        if (entry->data(FolderIDRole).toLongLong() != id)
            continue;
        const QList<QListWidgetItem*> same =
            LISTUFLDR->findItems(entry->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!same.isEmpty())
            LISTUFLDR->setCurrentItem(same.first());
        return;
    }
}

void TCorvel1::Edit1Change() {
    if (!SKIP_FLG)
        URLRecordChange();
}

void TCorvel1::URLRecordChange() {}

void TCorvel1::TUAddBtnClick() {
    ClientDataSet2->Append();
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
}

void TCorvel1::TUDelBtnClick() {
    const QString question = QStringLiteral("Do You want to Delete URL: ") +
                             ClientDataSet2->Fields(fLocationName)->AsString() +
                             QStringLiteral("?");
    if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes)
        ClientDataSet2->Delete();
}

void TCorvel1::TUUndoBtnClick() {
    ClientDataSet2->Cancel();
}

void TCorvel1::TUIconBtnClick() {
    if (ClientDataSet2->State() == DataSetState::Browse)
        ClientDataSet2->Edit();
    const QString picked = PromptOpenFileName(this, QStringLiteral("Select Icon or Picture"),
                                              QString(), dialogFilter(kIconFilter));
    ClientDataSet2->Fields(fURLIconLoct)->setAsString(picked.trimmed());
}

void TCorvel1::TUBackBtnClick() {
    ClientDataSet2->Prior();
}

void TCorvel1::TUNextBtnClick() {
    ClientDataSet2->Next();
}

void TCorvel1::TUPictBtnClick() {
    HtmlExt1->show();
}

void TCorvel1::TAddBtnClick() {
    ShowModal(ADDUrl1);
    if (CANCEL_FLG)
        return;
    if (ADDUrl1->RDBOOKMRK->isChecked()) {
        if (!ChkURLInDatabase(CURWIN_URL))
            AddURLToDatabase(CURWIN_URL);
    }
    if (ADDUrl1->RDPASSWORD->isChecked()) {
        // Filing under site passwords comes with the password tab; nothing is added yet.
    }
    if (ADDUrl1->RDLIST->isChecked()) {
        // Filing into the current list comes with the list tab; nothing is added yet.
    }
}
