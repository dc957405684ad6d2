// The "Passwords" tab: links dropped on it become site-password records, the editor's tool
// buttons, the steps that fill a new record and complete a posted one, and the password box,
// which shows the current record's password in plain while the table keeps only its converted
// form.

#include "core/Corvel.h"

#include "core/NewUser.h"
#include "platform/system/Clock.h"
#include "platform/ui/DoubleClickWatch.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/StandardIcon.h"

#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

namespace {
// Site-password fields by position.
enum PassField {
    pID,
    pCompanyName,
    pURLPassName,
    pURLPassLoct,
    pPassDescrp,
    pUserID,
    pPassword,
    pPassIconLoct,
    pGroup,
    pPriority,
    pSearch1,
    pSearch2,
    pPassMemo,
    pParentFolder,
    pFolder,
    pFolderID,
    pDateCreated,
    pLastUpdated
};

const QString kIconFilter =
    QStringLiteral("Bitmaps|*.bmp|Icons|*.ico;*.icns|Other Picture Files|*.jpg;*.png;*.tif;*.tiff;"
                   "*.Jp2;*.pds;*.gif;*.wmf");

// The first character of typed that the conversion cannot keep, as the user sees it (both
// halves of a character outside the basic plane), or an empty text.
QString firstUnstorable(const QString& typed) {
    const QChar c = NewUser1->FirstUnconvertible(typed);
    if (c.isNull())
        return QString();
    const qsizetype at = typed.indexOf(c);
    if (c.isHighSurrogate() && at + 1 < typed.size() && typed.at(at + 1).isLowSurrogate())
        return typed.mid(at, 2);
    return QString(c);
}
} // namespace

void TCorvel1::ConnectPasswords() {
    ClientDataSet3->OnNewRecord = [this](TClientDataSet* table) { ClientDataSet3NewRecord(table); };
    ClientDataSet3->BeforePost = [this](TClientDataSet* table) { ClientDataSet3BeforePost(table); };

    TileList3->DropAction = Qt::LinkAction;
    TileList3->OnDragOver = [this](TTileList*, const QMimeData* data) {
        return AcceptLinkDrag(data);
    };
    TileList3->OnDragDrop = [this](TTileList*, const QMimeData* data, QPoint) {
        RunTabHandler([&] { AddDragDropToPassURLs(data); });
    };
    const auto drop = [this](const QMimeData* data) { AddDragDropToPassURLs(data); };
    AcceptLinkDrops(Panel3, drop);
    AcceptLinkDrops(Edit9, drop);
    AcceptLinkDrops(Edit11, drop);
    AcceptLinkDrops(Edit12, drop);
    AcceptLinkDrops(Memo2->viewport(), drop); // a memo takes its drags on its viewport

    WatchRecordChange(Edit31, ClientDataSet3, [this] { Edit31Change(); });
    new DoubleClickWatch(Edit14, [this] { Guarded([this] { Edit14DblClick(); }); });

    // The buttons that step through the records, after the layout's buttons.
    auto makeButton = [this](const char* name, const QString& hint, int x,
                             QStyle::StandardPixmap picture) {
        auto* button = new QToolButton(Panel3);
        button->setObjectName(QLatin1String(name));
        button->setText(hint);
        button->setToolTip(hint);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setGeometry(x, 4, 34, 34);
        button->setIcon(StandardIcon(picture));
        return button;
    };
    TPPriorBtn = makeButton("TPPriorBtn", QStringLiteral("Move Back one Record"), 308,
                            QStyle::SP_MediaSeekBackward);
    TPNextBtn = makeButton("TPNextBtn", QStringLiteral("Move Forward one Record"), 346,
                           QStyle::SP_MediaSeekForward);

    const std::pair<QToolButton*, void (TCorvel1::*)()> buttons[] = {
        {TPAddBtn, &TCorvel1::TPAddBtnClick},     {TPPassBtn, &TCorvel1::TPPassBtnClick},
        {TPSaveBtn, &TCorvel1::TPSaveBtnClick},   {TPDelBtn, &TCorvel1::TPDelBtnClick},
        {TPUndoBtn, &TCorvel1::TPUndoBtnClick},   {TPIconBtn, &TCorvel1::TPIconBtnClick},
        {TPPriorBtn, &TCorvel1::TPPriorBtnClick}, {TPNextBtn, &TCorvel1::TPNextBtnClick}};
    for (const auto& [button, handler] : buttons)
        connect(button, &QToolButton::clicked, this,
                [this, handler = handler] { RunTabHandler([&] { (this->*handler)(); }); });
}

TCorvel1::RecordTab TCorvel1::PasswordTab() {
    return {.table = ClientDataSet3,
            .groupBox = CMBGROUP2,
            .priorityBox = CMBPRIORTY2,
            .folderList = LISTPASFLDR,
            .name = pCompanyName,
            .icon = pPassIconLoct,
            .group = pGroup,
            .priority = pPriority,
            .parentFolder = pParentFolder,
            .folder = pFolder,
            .folderId = pFolderID,
            .lastUpdated = pLastUpdated};
}

void TCorvel1::AddDragDropToPassURLs(const QMimeData* data) {
    AddDroppedURLs(
        data, ClientDataSet3->Fields(pURLPassLoct)->Size(),
        [this](const QString& url) { return ChkURLInPassDatabase(url); },
        [this](const QString& url) { AddURLToPassDatabase(url); });
}

bool TCorvel1::ChkURLInPassDatabase(const QString& url) {
    return ClientDataSet3->Locate(QStringLiteral("URLPassLoct"), url);
}

void TCorvel1::AddURLToPassDatabase(const QString& url) {
    TClientDataSet* t = ClientDataSet3;
    t->Append();
    const QString name = URLDisplayName(url);
    t->Fields(pCompanyName)->setAsString(name + QStringLiteral(" Company"));
    t->Fields(pURLPassName)->setAsString(name);
    t->Fields(pURLPassLoct)->setAsString(url);
    t->Fields(pPassDescrp)->setAsString(name + QStringLiteral(" Description"));
    t->Fields(pUserID)->setAsString(QString());
    t->Fields(pPassword)->setAsString(QString());
    t->Fields(pPassIconLoct)->setAsString(QString());
    // With no group selected the new record keeps the default group.
    if (CMBGROUP2->currentIndex() >= 0)
        t->Fields(pGroup)->setAsString(CMBGROUP2->itemText(CMBGROUP2->currentIndex()));
    t->Fields(pPriority)->setAsString(CMBPRIORTY2->itemText(5));
    t->Fields(pSearch1)->setAsString(QString());
    t->Fields(pSearch2)->setAsString(QString());
    t->Fields(pPassMemo)->setAsString(QString());
    t->Fields(pParentFolder)->setAsString(QString());
    t->Fields(pFolder)->setAsString(QString());
    t->Fields(pFolderID)->setAsLargeInt(0);
    SaveAddedRecord(PasswordTab(), [this] {
        LoadTileList3();
        LoadTileList3URLs(QString());
    });
}

void TCorvel1::ClientDataSet3NewRecord(TClientDataSet* table) {
    table->Fields(pGroup)->setAsString(SETCURGROUP);
    table->Fields(pPriority)->setAsString(SETCURPRIORITY);
    table->Fields(pDateCreated)->setAsString(FlopDate(Clock::Now()));
}

void TCorvel1::ClientDataSet3BeforePost(TClientDataSet* table) {
    // A password is stored whole or not at all: what the conversion would drop or the field
    // would cut is refused, and the record stays in edit.
    const QString typed = Edit14->text();
    const QString unstorable = firstUnstorable(typed);
    if (!unstorable.isEmpty())
        throw EntryRefused(QStringLiteral("The character \"%1\" cannot be used in a Password.")
                               .arg(unstorable)
                               .toStdString());
    const int width = table->Fields(pPassword)->Size();
    if (typed.size() > width)
        throw EntryRefused(QStringLiteral("A Password cannot be longer than %1 characters.")
                               .arg(width)
                               .toStdString());

    table->Fields(pPassword)->setAsString(NewUser1->ConvertPassword(typed));
    CompleteRecord(PasswordTab());
}

void TCorvel1::Edit31Change() {
    // With the table closed (a change of user) no record is shown, and the plain password of
    // the last one shown goes too, also while bulk work runs.
    if (!ClientDataSet3->Active())
        Edit14->clear();
    if (!SKIP_FLG)
        PassRecordChange();
}

void TCorvel1::PassRecordChange() {
    if (!ClientDataSet13->Active())
        return;
    Edit14->clear();
    try {
        if (ClientDataSet3->Active()) {
            const TField* stored = ClientDataSet3->Fields(pPassword);
            if (!stored->IsNull() && !stored->AsString().isEmpty())
                Edit14->setText(NewUser1->UnConvertPassword(stored->AsString()));
        }
    } catch (...) {
        Edit14->clear();
    }
    ShowRecordFolder(PasswordTab());
}

void TCorvel1::Edit14DblClick() {
    Edit14->setEchoMode(Edit14->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                  : QLineEdit::Password);
}

void TCorvel1::TPAddBtnClick() {
    ClientDataSet3->Append();
    Edit9->setFocus();
}

void TCorvel1::TPPassBtnClick() {
    ClientDataSet3->Edit();
}

void TCorvel1::TPSaveBtnClick() {
    ClientDataSet3->Post();
}

void TCorvel1::TPDelBtnClick() {
    DeleteAskedRecord(PasswordTab());
}

void TCorvel1::TPUndoBtnClick() {
    ClientDataSet3->Cancel();
    // A password typed since is dropped with the other changes.
    if (!SKIP_FLG)
        PassRecordChange();
}

void TCorvel1::TPIconBtnClick() {
    ChooseRecordIcon(PasswordTab(), kIconFilter, 0);
}

void TCorvel1::TPPriorBtnClick() {
    ClientDataSet3->Prior();
}

void TCorvel1::TPNextBtnClick() {
    ClientDataSet3->Next();
}
