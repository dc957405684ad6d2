// Saved mail: the message shown on the "Email" tab saved with its attachments into the user's
// own tables, and the "Saved EMail" tab that shows the saved messages as tiles in folders or in
// an order of the user's choice, with a read-only editor, a folder list and an attachment grid.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "mail/EMailAddr.h"
#include "mail/EMailRng.h"
#include "platform/mail/MailMessage.h"
#include "platform/system/Clock.h"
#include "platform/table/DataBinding.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolButton>

namespace {
// The deepest folder level the saved-mail stack can hold.
constexpr int kMaxDepth = 100;

const QString kIconFilter = QStringLiteral(
    "Bitmaps|*.bmp|Icons |*.ico;*.icns|Other Picture Files|*.jpg;*.png;*.tif;*.tiff;*.Jp2;*.pds;"
    "*.gif;*.wmf");

// Field positions of the saved-mail table.
enum MailField {
    fID = 0,
    fIndex,
    fFrmAddr,
    fFrmName,
    fToAddr,
    fToName,
    fCC,
    fSubject,
    fSentReceived,
    fMsgDate,
    fMessage,
    fAttchments,
    fIconPath,
    fDateCreated,
    fLastUpdated,
    fMsgDateFlop,
    fParentFolder,
    fFolder,
    fFolderID
};

QLineEdit* readOnlyEdit(QWidget* parent, const char* name, int y) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setGeometry(150, y, 373, 24);
    return edit;
}

void label(QWidget* parent, const QString& text, int y) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(8, y, 140, 24);
}
} // namespace

void TCorvel1::ConnectSavedMail() {
    // The "Email" tab: saving the shown message.
    TSaveMailBtn = new QToolButton(MSendBtn->parentWidget());
    TSaveMailBtn->setObjectName(QStringLiteral("TSaveMailBtn"));
    TSaveMailBtn->setText(QStringLiteral("Save"));
    TSaveMailBtn->setToolTip(QStringLiteral("Save Displayed EMail to Vantrel Database (OffLine)"));
    TSaveMailBtn->setGeometry(8, 234, 84, 26);
    ViewBtn = new QPushButton(QStringLiteral("View"), MSendBtn->parentWidget());
    ViewBtn->setObjectName(QStringLiteral("ViewBtn"));
    ViewBtn->setGeometry(8, 262, 84, 26);
    TEMailAddr = new QToolButton(MSendBtn->parentWidget());
    TEMailAddr->setObjectName(QStringLiteral("TEMailAddr"));
    TEMailAddr->setText(QStringLiteral("Contacts"));
    TEMailAddr->setToolTip(QStringLiteral("Add and Delete EMail Contacts"));
    TEMailAddr->setGeometry(8, 290, 84, 26);
    Memo6 = new QPlainTextEdit(MSendBtn->parentWidget());
    Memo6->setObjectName(QStringLiteral("Memo6"));
    Memo6->hide();

    // The "Saved EMail" tab's editor, below its tool buttons and beside the folder list.
    QWidget* panel = LSTEMFLDR->parentWidget();
    label(panel, QStringLiteral("From EMail Address:"), 44);
    Edit25 = readOnlyEdit(panel, "Edit25", 44);
    label(panel, QStringLiteral("To EMail Address:"), 72);
    Edit26 = readOnlyEdit(panel, "Edit26", 72);
    label(panel, QStringLiteral("Cc:"), 100);
    Edit27 = readOnlyEdit(panel, "Edit27", 100);
    label(panel, QStringLiteral("Subject:"), 128);
    Edit28 = readOnlyEdit(panel, "Edit28", 128);
    label(panel, QStringLiteral("Messages:"), 156);
    Memo5 = new QPlainTextEdit(panel);
    Memo5->setObjectName(QStringLiteral("Memo5"));
    Memo5->setReadOnly(true);
    Memo5->setGeometry(150, 156, 373, 138);
    Edit19 = readOnlyEdit(panel, "Edit19", 0);
    Edit19->hide();
    Label37 = new QLabel(panel);
    Label37->setObjectName(QStringLiteral("Label37"));
    Label37->hide();
    Grid7 = new QTableWidget(panel);
    Grid7->setObjectName(QStringLiteral("Grid7"));
    Grid7->setGeometry(150, 446, 373, 110);
    Grid7->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid7->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TSIcon2Btn = new QPushButton(QStringLiteral("Icon"), panel);
    TSIcon2Btn->setObjectName(QStringLiteral("TSIcon2Btn"));
    TSIcon2Btn->setGeometry(8, 446, 84, 26);
    TSIcon2Btn->setEnabled(false);
    ViewMsgBtn = new QPushButton(QStringLiteral("View"), panel);
    ViewMsgBtn->setObjectName(QStringLiteral("ViewMsgBtn"));
    ViewMsgBtn->setGeometry(8, 476, 84, 26);

    BindEdit(Edit25, ClientDataSet6, QStringLiteral("FrmAddr"));
    BindEdit(Edit26, ClientDataSet6, QStringLiteral("ToAddr"));
    BindEdit(Edit27, ClientDataSet6, QStringLiteral("CC"));
    BindEdit(Edit28, ClientDataSet6, QStringLiteral("Subject"));
    BindMemo(Memo5, ClientDataSet6, QStringLiteral("Message"));
    BindLabelText(Label37, ClientDataSet6, QStringLiteral("MsgDate"));
    BindEdit(Edit19, ClientDataSet6, QStringLiteral("ID"));
    BindGrid(Grid7, ClientDataSet9);
    WatchRecordChange(Edit19, ClientDataSet6, [this] { Edit19Change(); });
    ClientDataSet6->BeforePost = [this](TClientDataSet* t) { ClientDataSet6BeforePost(t); };

    // The sort menu of the saved mail.
    PopupMenu4 = new QMenu(this);
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    auto item = [this](const char* name, const QString& caption, void (TCorvel1::*handler)()) {
        QAction* action = PopupMenu4->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (handler)
            connect(action, &QAction::triggered, this, guard(this, handler));
    };
    item("pmnuEMFrom", QStringLiteral("Sort by From EMails"), &TCorvel1::pmnuEMFromClick);
    item("pmnuEMTo", QStringLiteral("Sort by To EMails"), &TCorvel1::pmnuEMToClick);
    item("pmnuEMDate", QStringLiteral("Sort by EMail Date"), &TCorvel1::pmnuEMDateClick);
    item("pmnuEMSent", QStringLiteral("Sort by Sent/Received"), &TCorvel1::pmnuEMSentClick);
    item("pmnuEMSubj", QStringLiteral("Sort by Subject"), &TCorvel1::pmnuEMSubjClick);
    item("pmnuEMCC", QStringLiteral("Sort by CC"), &TCorvel1::pmnuEMCCClick);
    item("N7", QStringLiteral("-----------------------"), nullptr);
    item("pmnuEMRange", QStringLiteral("Set Ranges for EMail"), &TCorvel1::TSEMRngBtnClick);
    item("N8", QStringLiteral("--------------------------"), nullptr);
    item("pmnuEMFolders", QStringLiteral("Return to EMail Folders"), &TCorvel1::pmnuEMFoldersClick);

    connect(TSaveMailBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::TSaveMailBtnClick));
    const std::pair<QToolButton*, void (TCorvel1::*)()> buttons[] = {
        {TSFirstBtn, &TCorvel1::TSFirstBtnClick},   {TSPriorBtn, &TCorvel1::TSPriorBtnClick},
        {TSNextBtn, &TCorvel1::TSNextBtnClick},     {TSLastBtn, &TCorvel1::TSLastBtnClick},
        {TSDelBtn, &TCorvel1::TSDelBtnClick},       {TSUndoBtn, &TCorvel1::TSUndoBtnClick},
        {TSSortBtn, &TCorvel1::TSSortBtnClick},     {TSIconBtn, &TCorvel1::TSIconBtnClick},
        {TSEMSaveBtn, &TCorvel1::TSEMSaveBtnClick}, {TSEMRngBtn, &TCorvel1::TSEMRngBtnClick},
        {TEMailAddr, &TCorvel1::TEMailAddrClick}};
    for (const auto& [button, handler] : buttons)
        connect(button, &QToolButton::clicked, this, guard(this, handler));
    connect(TSIcon2Btn, &QPushButton::clicked, this, guard(this, &TCorvel1::TSIcon2BtnClick));
    connect(ViewBtn, &QPushButton::clicked, this, guard(this, &TCorvel1::ViewBtnClick));
    connect(ViewMsgBtn, &QPushButton::clicked, this, guard(this, &TCorvel1::ViewMsgBtnClick));
    ClientDataSet7->OnNewRecord = [this](TClientDataSet* t) { ClientDataSet7NewRecord(t); };
    ClientDataSet7->BeforePost = [this](TClientDataSet* t) { ClientDataSet7BeforePost(t); };
    connect(LSTEMFLDR, &QListWidget::currentRowChanged, this,
            [this](int) { Guarded([this] { LSTEMFLDRChange(); }); });
    // An attachment opens when the user activates its row, not when the selection moves.
    connect(Grid7, &QTableWidget::activated, this,
            [this](const QModelIndex&) { Guarded([this] { Grid7DblClick(); }); });
    connect(TileList5, &TTileList::tileClicked, this,
            [this](int tile) { Guarded([&] { TileList5TileClick(tile); }); });
}

void TCorvel1::TSaveMailBtnClick() {
    SaveMailToDatabase();
    LoadTileList5EMails();
}

bool TCorvel1::ChkDupEMail() {
    if (!ClientDataSet6->Active())
        return false;
    // The same message: the same sender, recipient and subject at the same instant. Rows are
    // saved in the local time the window shows; older rows carry the sender's clock, and the
    // oldest that clock without padding. Where the sender's clock is not the local one, a date
    // in either form may also be another message's instant (one sent hours apart), so such a
    // row counts only when its body is this message's too.
    const QString key = QStringLiteral("FrmAddr;ToAddr;Subject;MsgDateFlop");
    const QString local = FlopDate(MSG_DATE.toLocalTime());
    const bool oneClock = local == FlopDate(MSG_DATE);
    const QVariantList message{Edit21->text(), Edit22->text(), Edit24->text()};
    QStringList dates{local, FlopDate(MSG_DATE), FlopDateUnpadded(MSG_DATE)};
    dates.removeDuplicates();
    for (const QString& date : dates) {
        const bool certain = oneClock && date == local;
        const bool found =
            certain ? ClientDataSet6->Locate(key, message + QVariantList{date})
                    : ClientDataSet6->Locate(key + QStringLiteral(";Message"),
                                             message + QVariantList{date, Memo4->toPlainText()});
        if (found)
            return true;
    }
    // A received message without a date of its own carries the time it was first listed, and a
    // later run of the program lists it anew at another time: saved before, it is found by its
    // sender, recipient, subject and text, received as it is now.
    return m_msgDateListed &&
           ClientDataSet6->Locate(QStringLiteral("FrmAddr;ToAddr;Subject;SentReceived;Message"),
                                  message + QVariantList{EMAIL_MODE, Memo4->toPlainText()});
}

QStringList TCorvel1::WriteShownAttachments() {
    // Each received attachment is written under a name of its own, so that one message's file
    // never replaces another's; a file of this computer is recorded where it is.
    QStringList paths;
    QHash<QString, int> counters; // of the names written so far
    for (int i = 0; i < ListBox2->count(); ++i) {
        const QListWidgetItem* item = ListBox2->item(i);
        const QString path = item->data(AttachmentPathRole).toString();
        const QVariant part = item->data(AttachmentPartRole);
        if (!path.isEmpty())
            paths.append(path);
        else if (part.isValid())
            paths.append(Msg.saveAttachment(part.toInt(), AttachmentFolder(), true,
                                            &counters[item->text()]));
        else
            paths.append(AttachmentFolder() + FILE_DELIM + MailMessage::safeFileName(item->text()));
    }
    return paths;
}

void TCorvel1::SaveMailToDatabase() {
    // With no message shown (none yet, or the one shown was deleted) there is nothing to save.
    const bool nothingShown = Edit21->text().isEmpty() && Edit22->text().isEmpty() &&
                              Edit23->text().isEmpty() && Edit24->text().isEmpty() &&
                              Memo4->toPlainText().isEmpty() && ListBox2->count() == 0;
    if (nothingShown)
        return;
    if (!ClientDataSet6->Active())
        ClientDataSet6->Open();
    if (ChkDupEMail())
        return;
    SKIP_FLG = true;
    const auto skipEnds = qScopeGuard([this] { SKIP_FLG = false; });
    const QStringList attachmentPaths = WriteShownAttachments();

    TClientDataSet* t = ClientDataSet6;
    t->Append();
    t->Fields(fIndex)->setAsInteger(0);
    t->Fields(fFrmAddr)->setAsString(Edit21->text());
    t->Fields(fFrmName)->setAsString(MSG_SENDER_NAME);
    t->Fields(fToAddr)->setAsString(Edit22->text());
    t->Fields(fToName)->setAsString(QString());
    t->Fields(fCC)->setAsString(Edit23->text());
    t->Fields(fSubject)->setAsString(Edit24->text());
    t->Fields(fSentReceived)->setAsString(EMAIL_MODE);
    // A sent message carries the time it was sent (set by the send), so that two messages
    // sent to one address are never taken for one another.
    // A message typed before any was shown or sent has no date of its own: it is dated when
    // saved. Otherwise the time the window shows: this computer's local time, whatever the
    // sender's zone.
    const QDateTime msgDate = MSG_DATE.isValid() ? MSG_DATE.toLocalTime() : Clock::Now();
    t->Fields(fMsgDate)->setAsString(DateTimeToStr(msgDate));
    t->Fields(fMessage)->setAsString(Memo4->toPlainText());
    Memo6->clear();
    QStringList names;
    for (int i = 0; i < ListBox2->count(); ++i)
        names.append(ListBox2->item(i)->text());
    Memo6->setPlainText(names.join(QLatin1Char('\n')));
    t->Fields(fAttchments)->setAsString(Memo6->toPlainText());
    QString icon;
    if (EMAIL_MODE == QLatin1String("R"))
        icon = names.isEmpty() ? Globals->ICONEMLR_FILE : Globals->ICONEMLR2_FILE;
    else if (EMAIL_MODE == QLatin1String("S"))
        icon = Globals->ICONEMLS_FILE;
    t->Fields(fIconPath)->setAsString(icon);
    const QDateTime now = Clock::Now();
    t->Fields(fDateCreated)->setAsString(FlopDate(now));
    t->Fields(fLastUpdated)->setAsDateTime(now);
    t->Fields(fMsgDateFlop)->setAsString(FlopDate(msgDate));
    t->Post();
    t->SaveToFile();
    const qint64 id = t->Fields(fID)->AsLargeInt();

    TClientDataSet* a = ClientDataSet9;
    for (const QString& path : attachmentPaths) {
        a->Append();
        a->Fields(1)->setAsLargeInt(id);
        a->Fields(2)->setAsString(path);
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        const int slash =
            std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        a->Fields(3)->setAsString(dot > slash ? path.mid(dot + 1) : QString());
        a->Fields(4)->setAsString(FlopDate(now));
        a->Fields(5)->setAsDateTime(now);
        a->Post();
    }
    if (!attachmentPaths.isEmpty())
        a->SaveToFile();
}

void TCorvel1::ClientDataSet6BeforePost(TClientDataSet* table) {
    table->Fields(fLastUpdated)->setAsDateTime(Clock::Now());
    UpDateEMailFldrInfo();
}

void TCorvel1::UpDateEMailFldrInfo() {
    // The entry picked stands for its folder by ID; with none picked the message stays where
    // it is (or in no folder).
    if (LSTEMFLDR->currentRow() < 0)
        return;
    const QListWidgetItem* entry = LSTEMFLDR->currentItem();
    TClientDataSet* t = ClientDataSet6;
    t->Fields(fParentFolder)->setAsString(entry->data(ParentNameRole).toString());
    t->Fields(fFolder)->setAsString(entry->data(FolderNameRole).toString());
    t->Fields(fFolderID)->setAsLargeInt(entry->data(FolderIDRole).toLongLong());
}

void TCorvel1::LSTEMFLDRChange() {
    if (SKIP_FLG || !ClientDataSet13->Active() || !ClientDataSet6->Active() ||
        ClientDataSet6->State() != DataSetState::Browse || ClientDataSet6->IsEmpty())
        return;
    ClientDataSet6->Edit();
    UpDateEMailFldrInfo();
}

void TCorvel1::Edit19Change() {
    if (ClientDataSet13->Active() && ClientDataSet9->Active())
        SavedEMailRecChange();
}

void TCorvel1::SavedEMailRecChange() {
    ShowSavedEMailFolder();
    TSIcon2Btn->setEnabled(false);
    if (SKIP_FLG)
        return;
    try {
        ClientDataSet9->setFilter(QStringLiteral("[EMailID] = ") +
                                  QuotedStr(ClientDataSet6->Fields(fID)->AsString().trimmed()));
        ClientDataSet9->setFiltered(true);
    } catch (const std::exception&) {
        return; // the attachments simply stay as they were
    }
    if (!ClientDataSet9->IsEmpty())
        TSIcon2Btn->setEnabled(true);
}

void TCorvel1::ShowSavedEMailFolder() {
    // Showing the message's folder is no move of the message.
    const QSignalBlocker quiet(LSTEMFLDR);
    RecordTab tab{};
    tab.table = ClientDataSet6;
    tab.folderList = LSTEMFLDR;
    tab.folderId = fFolderID;
    ShowRecordFolder(tab);
}

void TCorvel1::TileList5TileClick(int tile) {
    if (TileList5->Count() == 0 || tile < 0 || tile >= TileList5->Count())
        return;
    const auto firstPage = qScopeGuard([this] {
        if (TileList5->Count() > 0)
            TileList5->setPageIndex(0);
    });
    if (!TileList5->Badge(tile).isEmpty()) {
        if (!ClientDataSet6->Locate(QStringLiteral("ID"), TileList5->Tag(tile)))
            return;
        TClientDataSet* a = ClientDataSet9;
        a->Close();
        a->Open();
        a->setIndexFieldNames(QStringLiteral("EMailID"));
        a->setFilter(QStringLiteral("[EMailID] = ") +
                     QuotedStr(ClientDataSet6->Fields(fID)->AsString().trimmed()));
        a->setFiltered(true);
        if (!a->IsEmpty())
            TSIcon2Btn->setEnabled(true);
        return;
    }
    if (EML_INDEX != QLatin1String("F"))
        return;
    const QString name = TileList5->Caption(tile);
    if (name.trimmed() == QLatin1String(".")) {
        CURPARENT_FLDR5 = HLDPARENT_FLDR5[size_t(PARENT_CNT5)];
        PARENT_CNT5 = std::max(PARENT_CNT5 - 1, 0);
    } else {
        // The stack holds a hundred levels below the top; a deeper folder is not entered.
        if (PARENT_CNT5 >= kMaxDepth)
            return;
        ++PARENT_CNT5;
        HLDPARENT_FLDR5[size_t(PARENT_CNT5)] = CURPARENT_FLDR5;
        CURPARENT_FLDR5 = name;
    }
    LoadTileList5();
    LoadTileList5EMails();
}

void TCorvel1::SortSavedMail(const QString& view, int columns, int rows, const QString& index) {
    EML_INDEX = view;
    TileList5->Clear();
    TileList5->setColumns(columns);
    TileList5->setRows(rows);
    ClientDataSet6->setIndexFieldNames(index);
    LoadTileList5EMails();
}

void TCorvel1::pmnuEMFromClick() {
    SortSavedMail(QStringLiteral("A"), 3, 3, QStringLiteral("FrmAddr"));
}
void TCorvel1::pmnuEMToClick() {
    SortSavedMail(QStringLiteral("A"), 3, 3, QStringLiteral("ToAddr"));
}
void TCorvel1::pmnuEMDateClick() {
    SortSavedMail(QStringLiteral("A"), 4, 3, QStringLiteral("MsgDateFlop"));
}
void TCorvel1::pmnuEMSentClick() {
    SortSavedMail(QStringLiteral("A"), 3, 3, QStringLiteral("SentReceived"));
}
void TCorvel1::pmnuEMSubjClick() {
    SortSavedMail(QStringLiteral("A"), 3, 3, QStringLiteral("Subject"));
}
void TCorvel1::pmnuEMCCClick() {
    SortSavedMail(QStringLiteral("A"), 4, 3, QStringLiteral("CC"));
}

void TCorvel1::pmnuEMFoldersClick() {
    EML_INDEX = QStringLiteral("F");
    TileList5->Clear();
    TileList5->setColumns(3);
    TileList5->setRows(4);
    ClientDataSet6->setIndexFieldNames(QStringLiteral("ParentFolder;Folder"));
    LoadTileList5();
    LoadTileList5EMails();
}

void TCorvel1::TSFirstBtnClick() {
    ClientDataSet6->First();
}
void TCorvel1::TSPriorBtnClick() {
    ClientDataSet6->Prior();
}
void TCorvel1::TSNextBtnClick() {
    ClientDataSet6->Next();
}
void TCorvel1::TSLastBtnClick() {
    ClientDataSet6->Last();
}

void TCorvel1::TSDelBtnClick() {
    TClientDataSet* t = ClientDataSet6;
    if (!t->Active() || t->IsEmpty())
        return;
    const QVariant id = t->Fields(fID)->Value();
    const QString question = QStringLiteral("Do You want to Delete EMail: ") +
                             t->Fields(fFrmAddr)->AsString() + QStringLiteral(" - ") +
                             t->Fields(fSubject)->AsString() + QStringLiteral("?");
    // Only a Yes deletes; No or a closed box keep the message.
    if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
        return;
    if (id.isValid() && !BackToRecord(t, id))
        return; // gone meanwhile
    t->Delete();
    LoadTileList5EMails(); // the deleted message's tile goes with it
}

void TCorvel1::TSUndoBtnClick() {
    // Takes back the changes of the message in edit (its folder or icon) not yet posted.
    if (ClientDataSet6->State() != DataSetState::Browse &&
        ClientDataSet6->State() != DataSetState::Inactive)
        ClientDataSet6->Cancel();
}

void TCorvel1::TSSortBtnClick() {
    PopupMenu4->popup(QPoint(350, 100));
}

void TCorvel1::TSIconBtnClick() {
    TClientDataSet* t = ClientDataSet6;
    if (!t->Active() || t->IsEmpty())
        return;
    const QString file = PromptIconFile(kIconFilter, 0);
    if (t->State() == DataSetState::Browse)
        t->Edit();
    t->Fields(fIconPath)->setAsString(file.trimmed());
    t->Post();
}

void TCorvel1::TSIcon2BtnClick() {
    static const QStringList pictures = {
        QStringLiteral(".JPG"), QStringLiteral(".JPEG"), QStringLiteral(".J2K"),
        QStringLiteral(".JP2"), QStringLiteral(".PNG"),  QStringLiteral(".GIF"),
        QStringLiteral(".TIF"), QStringLiteral(".TIFF"), QStringLiteral(".WMF"),
        QStringLiteral(".BMP"), QStringLiteral(".ICO"),  QStringLiteral(".ICNS")};
    TClientDataSet* a = ClientDataSet9;
    if (!a->Active() || a->IsEmpty() || a->Fields(2)->AsString().isEmpty())
        return;
    const QString location = a->Fields(2)->AsString();
    const int dot = location.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !pictures.contains(location.mid(dot).toUpper()))
        return;
    TClientDataSet* t = ClientDataSet6;
    if (t->State() != DataSetState::Insert && t->State() != DataSetState::Edit)
        t->Edit();
    t->Fields(fIconPath)->setAsString(location);
    t->Post();
}

void TCorvel1::TSEMSaveBtnClick() {
    TClientDataSet* t = ClientDataSet6;
    if (t->State() == DataSetState::Edit || t->State() == DataSetState::Insert)
        t->Post();
    t->SaveToFile();
}

void TCorvel1::Grid7DblClick() {
    if (Grid7->rowCount() > 0 && ClientDataSet9->Active() && !ClientDataSet9->IsEmpty())
        RunBrowser(ClientDataSet9->Fields(2)->AsString());
}

void TCorvel1::WriteMessagePage(const QString& path, const QString& body) {
    // The page shows the body as it stands; scripts never run in it. UTF-8, readable by the
    // user alone. A page that cannot be written is simply not (re)written.
    QFile page(path);
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    page.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text = QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" "
                                        "content=\"script-src 'none'\">\n"
                                        "<meta charset=\"utf-8\">\n");
    // A body in HTML is the page; a plain-text body is shown as the text it is, its characters
    // escaped and its lines kept.
    const bool markup = Qt::mightBeRichText(body);
    if (!markup)
        text += "<pre style=\"white-space: pre-wrap\">";
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break; // the body's own last line break
        text += (markup ? lines[i] : lines[i].toHtmlEscaped()).toUtf8() + '\n';
    }
    if (!markup)
        text += "</pre>\n";
    page.write(text);
}

void TCorvel1::MakeHTML2(const QString& path) {
    WriteMessagePage(path, Memo4->toPlainText());
}

void TCorvel1::MakeHTML3(const QString& path) {
    WriteMessagePage(path, Memo5->toPlainText());
}

void TCorvel1::ViewBtnClick() {
    const QString path = ROOTPATH + FILE_DELIM + QStringLiteral("a.htm");
    MakeHTML2(path);
    RunBrowser(QStringLiteral("File:") + path);
}

void TCorvel1::ViewMsgBtnClick() {
    const QString path = ROOTPATH + FILE_DELIM + QStringLiteral("a.htm");
    MakeHTML3(path);
    RunBrowser(QStringLiteral("File:") + path);
}

void TCorvel1::TEMailAddrClick() {
    ShowModal(EMailAddr1);
}

void TCorvel1::TSEMRngBtnClick() {
    EMailRng1->show();
    EMailRng1->raise();
}

void TCorvel1::ClientDataSet7NewRecord(TClientDataSet* table) {
    table->Fields(3)->setAsString(FlopDate(Clock::Now()));
}

void TCorvel1::ClientDataSet7BeforePost(TClientDataSet* table) {
    table->Fields(4)->setAsDateTime(Clock::Now());
}
