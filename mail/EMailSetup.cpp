/*
 * A mail account dialog that keeps accounts in a per-user table file and, on OK, copies the shown
 * account's servers, ports, user names and passwords into the mail settings. The address, account
 * name, servers and authentication type pass through data bindings. Ports, user names and
 * passwords pass through code, and passwords are stored converted by NewUser1. Posts started from
 * the dialog's buttons run inside PostFromDialog, which turns on BeforePost's checks of ports,
 * passwords and duplicate account names and shows a refusal as a warning. The table is reopened at
 * each showing and closed when the dialog finishes.
 */
#include "mail/EMailSetup.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "forms/TableCatalogue.h"
#include "platform/system/Clock.h"
#include "platform/table/DataBinding.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/Launcher.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QShowEvent>
#include <QSignalBlocker>
#include <utility>

// Starts null; nothing in this file sets it.
TEMailSet1* EMailSet1 = nullptr;

// The page GoBtn opens; Label12 and Label13 show it.
const QString TEMailSet1::ServerListPage = QStringLiteral(
    "https://www.arclab.com/en/kb/email/list-of-smtp-and-pop3-servers-mailserver-list.html");

TEMailSet1::TEMailSet1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // The bare name is only a start: OpenDataSet10 points the table at the current user's folder
    // before it is opened.
    const QString file = QStringLiteral("EMailCfg.cds");
    ClientDataSet11 = new TClientDataSet(this);
    ClientDataSet11->setObjectName(QStringLiteral("ClientDataSet11"));
    ClientDataSet11->setFieldDefs(TableCatalogue::Fields(file));
    ClientDataSet11->setFileName(file);
    ClientDataSet11->setIndexFieldNames(QStringLiteral("AccountName"));
    AttachAccountFields(ClientDataSet11);
    ClientDataSet11->OnNewRecord = [this](TClientDataSet* t) { ClientDataSet11NewRecord(t); };
    ClientDataSet11->BeforePost = [this](TClientDataSet* t) { ClientDataSet11BeforePost(t); };

    // This fills cboAuthType with its two items ("None" at index 0, "Simple Login" at 1) before
    // BindCombo below ties the box to SMTPType.
    FormCreate();

    // The fields that pass between the edits and the record without code.
    for (DataLink* link :
         {BindEdit(Email, ClientDataSet11, QStringLiteral("EMailAddress")),
          BindEdit(AccountName, ClientDataSet11, QStringLiteral("AccountName")),
          BindEdit(POPServer, ClientDataSet11, QStringLiteral("POPServer")),
          BindEdit(SMTPServer, ClientDataSet11, QStringLiteral("SMTPServer")),
          BindCombo(cboAuthType, ClientDataSet11, QStringLiteral("SMTPType"), true, true)})
        connect(link, &DataLink::error, this,
                [](const QString& message) { ErrorReporter::Report(message); });

    // The port boxes pass through code: a port above 32767 is stored wrapped, and a typed port
    // reaches the record only when it is checked on a post.
    connect(ClientDataSet11, &TClientDataSet::currentChanged, this, [this] { ShowPorts(); });
    connect(ClientDataSet11, &TClientDataSet::stateChanged, this, [this] {
        const DataSetState state = ClientDataSet11->State();
        if (state == DataSetState::Browse || state == DataSetState::Inactive)
            ShowPorts(); // a post or cancel shows what the record holds
    });
    // A port field written by code (the new-record defaults, CHKSECUREChange, a post) shows in its
    // box at once.
    connect(ClientDataSet11, &TClientDataSet::fieldChanged, this, [this](int index) {
        if (index == ClientDataSet11POPPort->Index() || index == ClientDataSet11SMTPPort->Index())
            ShowPorts();
    });
    // textEdited fires only for typing, not for setText. So the setText calls in ShowPorts and
    // PortEdited do not run PortEdited again.
    for (QLineEdit* port : {POPPort, SMTPPort})
        connect(port, &QLineEdit::textEdited, this, guard(this, &TEMailSet1::PortEdited));

    connect(CHKSECURE, &QCheckBox::toggled, this, guard(this, &TEMailSet1::CHKSECUREChange));
    // Losing focus in these two edits runs POPServerExit and POPPasswordExit through eventFilter.
    POPServer->installEventFilter(this);
    POPPassword->installEventFilter(this);
    connect(EMailBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::EMailBtnClick));
    connect(AddBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::AddBtnClick));
    connect(EditBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::EditBtnClick));
    connect(SaveBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::SaveBtnClick));
    connect(DeleteBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::DeleteBtnClick));
    connect(NextBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::NextBtnClick));
    connect(PriorBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::PriorBtnClick));
    connect(PasswordBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::PasswordBtnClick));
    connect(PasswordBtn2, &QPushButton::clicked, this, guard(this, &TEMailSet1::PasswordBtn2Click));
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::HelpBtnClick));
    connect(GoBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::GoBtnClick));
    MakeSendControls();
    // However the dialog closes, its table closes with it.
    connect(this, &QDialog::finished, this, [this](int) { Guarded([this] { FormClose(); }); });
}

void TEMailSet1::FormCreate() {
    cboAuthType->clear();
    cboAuthType->addItem(QStringLiteral("None"));
    cboAuthType->addItem(QStringLiteral("Simple Login"));
    Label12->setText(ServerListPage);
    Label13->setText(ServerListPage);
}

void TEMailSet1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TEMailSet1::FormShow() {
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    if (style.exists() && style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    // The table is opened before SetCHKSecure, because SetCHKSecure reads the POP port box that
    // the opened record fills. The first tab is then the one whose fields ValidateEntry requires.
    OpenDataSet10();
    SetCHKSecure();
    TabControl1->setCurrentWidget(TabItem1);
}

void TEMailSet1::FormClose() {
    ClientDataSet11->Close();
}

void TEMailSet1::OpenDataSet10() {
    const QString path =
        Globals->CURRENT_PATH + Corvel1->FILE_DELIM + QStringLiteral("EMailCfg.cds");
    // Closed before it is pointed at this user's file, so nothing is written to another.
    if (ClientDataSet11->Active())
        ClientDataSet11->Close();
    ClientDataSet11->setFileName(path);
    // A missing file gives a new empty table instead of a failed Open.
    if (!QFileInfo::exists(path))
        ClientDataSet11->CreateDataSet();
    else
        ClientDataSet11->Open();
    // The code-only boxes are cleared first, so an empty table shows them blank.
    ClearCodeOnlyFields();
    // With accounts, the first one is shown in Edit. An empty table gets a new record, with the
    // defaults from ClientDataSet11NewRecord.
    if (!ClientDataSet11->IsEmpty()) {
        ClientDataSet11->First();
        ClientDataSet11->Edit();
        ShowCodeOnlyFields();
    } else {
        ClientDataSet11->Append();
    }
    // With the index on AccountName, Next and Prior step through the accounts in name order.
    ClientDataSet11->setIndexFieldNames(QStringLiteral("AccountName"));
}

void TEMailSet1::ClientDataSet11NewRecord(TClientDataSet*) {
    // A new account starts on the plain ports, POP3 110 and SMTP 25, with Simple Login; the box
    // below is unchecked to match.
    ClientDataSet11POPPort->setAsInteger(110);
    ClientDataSet11SMTPPort->setAsInteger(25);
    ClientDataSet11SMTPType->setAsString(QStringLiteral("Simple Login"));
    const QSignalBlocker quiet(CHKSECURE); // shows the box; the ports are set just above
    CHKSECURE->setChecked(false);
}

void TEMailSet1::ShowPorts() {
    const bool inserting = ClientDataSet11->State() == DataSetState::Insert;
    // Both boxes go blank when there is no record to show: the table is closed, or it is empty and
    // not inserting. A port read as 0 also shows blank.
    const bool shown = ClientDataSet11->Active() && (inserting || !ClientDataSet11->IsEmpty());
    const int pop = shown ? AccountPort::Read(ClientDataSet11POPPort) : 0;
    const int smtp = shown ? AccountPort::Read(ClientDataSet11SMTPPort) : 0;
    for (auto [box, port] : {std::pair{POPPort, pop}, std::pair{SMTPPort, smtp}}) {
        const QString text = port ? QString::number(port) : QString();
        // Text is replaced only when it differs, so a box already showing the value keeps its
        // cursor.
        if (box->text() != text)
            box->setText(text);
    }
}

void TEMailSet1::PortEdited() {
    // As for the bound boxes: a change puts the record into Edit, so the post takes it.
    const DataSetState state = ClientDataSet11->State();
    if (!ClientDataSet11->Active() || state == DataSetState::Edit || state == DataSetState::Insert)
        return;
    // Edit on an empty table appends a record with the default ports: the typed ones stay.
    const QString pop = POPPort->text();
    const QString smtp = SMTPPort->text();
    // For example, typing "587" into SMTP on an empty table appends a record with SMTP 25, and
    // showing it would put "25" in the box. The texts read just above put "587" back.
    ClientDataSet11->Edit();
    if (POPPort->text() != pop)
        POPPort->setText(pop);
    if (SMTPPort->text() != smtp)
        SMTPPort->setText(smtp);
}

QString TEMailSet1::PortEditsProblem() const {
    // A Parse result of 0 counts as invalid. POP is checked first, so when both ports are wrong
    // only the POP message is shown.
    if (AccountPort::Parse(POPPort->text()) == 0)
        return QStringLiteral("The POP3 port must be a number from 1 to 65535.");
    if (AccountPort::Parse(SMTPPort->text()) == 0)
        return QStringLiteral("The SMTP port must be a number from 1 to 65535.");
    return QString();
}

void TEMailSet1::ClientDataSet11BeforePost(TClientDataSet*) {
    // The checks run only for posts made inside PostFromDialog. Any other post only stamps
    // LastUpdated.
    if (m_dialogPost) {
        QString problem = PortEditsProblem();
        if (problem.isEmpty())
            problem = PasswordEditsProblem();
        if (!problem.isEmpty())
            throw PasswordRefused(problem);
        // The account box lists accounts by name: two of one name could not be told apart.
        const QString name = ClientDataSet11AccountName->AsString();
        // In Edit, the record's own ID is left out of the search. When inserting, the ID is -1, so
        // any row with the name counts. Example: editing account 7 named "Home" passes, but adding
        // a second "Home" is refused.
        const qint64 id = ClientDataSet11->State() == DataSetState::Edit
                              ? ClientDataSet11ID->AsLargeInt()
                              : -1;
        const int nameField = ClientDataSet11AccountName->Index();
        for (int row = 0; row < ClientDataSet11->RecordCount(); ++row)
            if (ClientDataSet11->ViewText(row, nameField) == name &&
                ClientDataSet11->ViewText(row, ClientDataSet11ID->Index()).toLongLong() != id)
                throw PasswordRefused(
                    QStringLiteral("An Account named %1 is already Present.").arg(name));
        // Both read before either is written: a written port shows both boxes from the record.
        const int popPort = AccountPort::Parse(POPPort->text());
        const int smtpPort = AccountPort::Parse(SMTPPort->text());
        AccountPort::Write(ClientDataSet11POPPort, popPort);
        AccountPort::Write(ClientDataSet11SMTPPort, smtpPort);
        // An empty password edit keeps the stored password.
        if (!POPPassword->text().trimmed().isEmpty())
            ClientDataSet11POPPassword->setAsString(NewUser1->ConvertPassword(POPPassword->text()));
        if (!SMTPPassword->text().trimmed().isEmpty())
            ClientDataSet11SMTPPassword->setAsString(
                NewUser1->ConvertPassword(SMTPPassword->text()));
    }
    // Every post stamps LastUpdated, whether it was checked or not.
    ClientDataSet11LastUpdated->setAsString(TCorvel1::DateTimeToStr(Clock::Now()));
}

QString TEMailSet1::PasswordProblem(const QString& which, const QString& typed) const {
    // The limit is the size of the stored password field, and it is measured on the typed text.
    // Example: 33 characters against a size of 32 gives "at most 32 characters".
    const int size =
        (which == QLatin1String("POP") ? ClientDataSet11POPPassword : ClientDataSet11SMTPPassword)
            ->Size();
    if (typed.size() > size)
        return QStringLiteral("The %1 password may hold at most %2 characters.")
            .arg(which)
            .arg(size);
    const QChar bad = NewUser1->FirstUnconvertible(typed);
    if (!bad.isNull()) {
        QString shown(bad);
        const qsizetype at = typed.indexOf(bad);
        // When the refused character is the high half of a surrogate pair, the low half is added
        // so the whole character is shown.
        if (bad.isHighSurrogate() && at + 1 < typed.size())
            shown += typed.at(at + 1);
        return QStringLiteral("The %1 password may not hold the character \"%2\".")
            .arg(which, shown);
    }
    return QString();
}

QString TEMailSet1::PasswordEditsProblem() const {
    // A password box holding only spaces is not checked; BeforePost then keeps the stored
    // password. POP is checked before SMTP.
    if (!POPPassword->text().trimmed().isEmpty()) {
        const QString problem = PasswordProblem(QStringLiteral("POP"), POPPassword->text());
        if (!problem.isEmpty())
            return problem;
    }
    if (!SMTPPassword->text().trimmed().isEmpty())
        return PasswordProblem(QStringLiteral("SMTP"), SMTPPassword->text());
    return QString();
}

template <class F> bool TEMailSet1::PostFromDialog(F&& step) {
    // step may be an Append, Next or Prior as well as a Post. The flag is on for any post that
    // step causes and is cleared on every way out.
    m_dialogPost = true;
    try {
        step();
    } catch (const PasswordRefused& refused) {
        m_dialogPost = false;
        MessageDlg(refused.message, TMsgDlgType::mtWarning, mbOK);
        return false;
    } catch (...) {
        m_dialogPost = false;
        throw;
    }
    m_dialogPost = false;
    return true;
}

void TEMailSet1::SetCHKSecure() {
    // Only shows the box; the ports stay as the record has them.
    const QSignalBlocker quiet(CHKSECURE);
    // A POP port other than 110 or 995 leaves the box as it was.
    if (POPPort->text() == QLatin1String("110"))
        CHKSECURE->setChecked(false);
    else if (POPPort->text() == QLatin1String("995"))
        CHKSECURE->setChecked(true);
}

// CHKSECURE is connected through toggled, which setChecked also fires; that is why the code that
// only shows the box blocks its signals.
void TEMailSet1::CHKSECUREChange() {
    const DataSetState state = ClientDataSet11->State();
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        ClientDataSet11->Edit();
    const bool secure = CHKSECURE->isChecked();
    // Checked gives POP 995 and SMTP 465, unchecked gives 110 and 25. fieldChanged then shows both
    // in their boxes.
    ClientDataSet11POPPort->setAsInteger(secure ? 995 : 110);
    ClientDataSet11SMTPPort->setAsInteger(secure ? 465 : 25);
}

// Fills an empty SMTP server from the POP one. Example: "pop.mail.example" becomes
// "smtp.mail.example". Only the first lowercase "pop" is replaced, and a name without one is left
// alone.
void TEMailSet1::POPServerExit() {
    if (!SMTPServer->text().isEmpty())
        return;
    const QString pop = POPServer->text();
    const qsizetype p = pop.indexOf(QLatin1String("pop"));
    if (p < 0)
        return;
    // A record being inserted stays in Insert; otherwise the table goes into Edit so the written
    // field can be posted.
    if (ClientDataSet11->State() != DataSetState::Insert)
        ClientDataSet11->Edit();
    // The value goes into the field, and the SMTPServer binding shows it in the box.
    ClientDataSet11SMTPServer->setAsString(pop.left(p) + QStringLiteral("smtp") + pop.mid(p + 3));
}

void TEMailSet1::POPPasswordExit() {
    // The POP password is copied only into an empty SMTP box.
    if (SMTPPassword->text().isEmpty())
        SMTPPassword->setText(POPPassword->text());
}

void TEMailSet1::EMailBtnClick() {
    // A blank address is ignored; otherwise it becomes both user names.
    if (Email->text().trimmed().isEmpty())
        return;
    POPAccount->setText(Email->text());
    SMTPAccount->setText(Email->text());
}

void TEMailSet1::AddBtnClick() {
    // Appending through PostFromDialog lets a pending record be checked. A refused check leaves
    // the current account and its boxes as they were.
    if (!PostFromDialog([this] { ClientDataSet11->Append(); }))
        return;
    AccountName->clear();
    // The new account starts with empty user-name and password boxes rather than the previous
    // account's.
    ClearCodeOnlyFields();
    Email->setFocus();
}

void TEMailSet1::EditBtnClick() {
    ClientDataSet11->Edit();
    POPServer->setFocus();
}

void TEMailSet1::SaveBtnClick() {
    // The boxes are checked before anything is written, with the same checks BeforePost applies.
    QString problem = PortEditsProblem();
    if (problem.isEmpty())
        problem = PasswordEditsProblem();
    if (!problem.isEmpty()) {
        MessageDlg(problem, TMsgDlgType::mtWarning, mbOK);
        return;
    }
    POP_PASSWORD = POPPassword->text();
    SMTP_PASSWORD = SMTPPassword->text();
    // The user names and passwords have no bound boxes: a change of only those has not put the
    // shown account into Edit yet.
    if (ClientDataSet11->State() == DataSetState::Browse && !ClientDataSet11->IsEmpty())
        ClientDataSet11->Edit();
    // The user names have no bindings, so they are written into the record here before the post.
    ClientDataSet11POPAccount->setAsString(POPAccount->text());
    ClientDataSet11SMTPAccount->setAsString(SMTPAccount->text());
    if (!PostFromDialog([this] { ClientDataSet11->Post(); }))
        return;
    // The file is written only after a post that passed its checks.
    ClientDataSet11->SaveToFile();
}

void TEMailSet1::DeleteBtnClick() {
    // Deletion goes through no dialog checks and is not written to the file here.
    ClientDataSet11->Delete();
}

void TEMailSet1::ClearCodeOnlyFields() {
    // Nothing typed or shown for another account (or another user) is offered for this one.
    POPAccount->clear();
    POPPassword->clear();
    SMTPAccount->clear();
    SMTPPassword->clear();
}

void TEMailSet1::ShowCodeOnlyFields() {
    POPAccount->setText(ClientDataSet11POPAccount->AsString());
    // Passwords are kept converted and shown unconverted.
    POPPassword->setText(NewUser1->UnConvertPassword(ClientDataSet11POPPassword->AsString()));
    SMTPAccount->setText(ClientDataSet11SMTPAccount->AsString());
    SMTPPassword->setText(NewUser1->UnConvertPassword(ClientDataSet11SMTPPassword->AsString()));
}

void TEMailSet1::NextBtnClick() {
    // After a move, the code-only boxes and the secure box follow the new record. A refused post
    // leaves the dialog on the current account.
    if (!PostFromDialog([this] { ClientDataSet11->Next(); }))
        return;
    ShowCodeOnlyFields();
    SetCHKSecure();
}

void TEMailSet1::PriorBtnClick() {
    if (!PostFromDialog([this] { ClientDataSet11->Prior(); }))
        return;
    ShowCodeOnlyFields();
    SetCHKSecure();
}

void TEMailSet1::PasswordBtnClick() {
    POPPassword->setEchoMode(POPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

void TEMailSet1::PasswordBtn2Click() {
    SMTPPassword->setEchoMode(
        SMTPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
}

void TEMailSet1::OKBtnClick() {
    if (!ValidateEntry())
        return;
    // OK neither posts nor saves the table. An invalid port, parsed as 0, falls back to 110 or 25.
    const int popPort = AccountPort::Parse(POPPort->text());
    POP_SERVER = POPServer->text();
    POP_PORT = popPort ? popPort : 110;
    POP_ACCOUNT = POPAccount->text();
    POP_PASSWORD = POPPassword->text();
    const int smtpPort = AccountPort::Parse(SMTPPort->text());
    SMTP_SERVER = SMTPServer->text();
    SMTP_PORT = smtpPort ? smtpPort : 25;
    SMTP_ACCOUNT = SMTPAccount->text();
    SMTP_PASSWORD = SMTPPassword->text();
    Corvel1->FROM_EMAIL = Email->text();
    // The index of the combo box: SendMessage treats 0 as no login and 1 as a login.
    SMTP_AUTHTYPE = cboAuthType->currentIndex();
    accept();
}

bool TEMailSet1::ValidateEntry() {
    // Only the fields of the tab on show are required. The first blank one, counting spaces as
    // blank, takes focus and OK does nothing.
    const QList<QLineEdit*> required =
        TabControl1->currentWidget() == TabItem1
            ? QList<QLineEdit*>{AccountName, POPServer, POPAccount, POPPassword, Email}
            : QList<QLineEdit*>{SMTPServer, SMTPAccount, SMTPPassword};
    for (QLineEdit* edit : required) {
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus();
            return false;
        }
    }
    return true;
}

void TEMailSet1::CancelBtnClick() {
    reject();
}

void TEMailSet1::HelpBtnClick() {
    Globals->FRMEMLSET_FLG = true;
    if (!Globals->HELPWIN_FLG)
        HelpWin1 = new THelpWin1; // owned by the application; an earlier one stays until the end
    ShowHelpWindow(this);
}

void TEMailSet1::GoBtnClick() {
    GoToWebPOP3Page();
}

void TEMailSet1::GoToWebPOP3Page() {
    Launcher::Open(ServerListPage); // whether a browser took it is not checked
}

bool TEMailSet1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == POPServer)
            Guarded([this] { POPServerExit(); });
        else if (watched == POPPassword)
            Guarded([this] { POPPasswordExit(); });
    }
    // The event is always passed on, so the edits still handle focus loss as usual.
    return QDialog::eventFilter(watched, event);
}
