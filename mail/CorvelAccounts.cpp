// The current mail account: the nine account variables, the account box of the "Email" tab,
// the "SetUp" button, and the wiring of the tab's controls.

#include "core/Corvel.h"

#include "core/NewUser.h"
#include "mail/EMailSetup.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/MemoText.h"

#include <QComboBox>
#include <QListWidget>
#include <QToolButton>

QString POP_SERVER;
int POP_PORT = 0;
QString POP_ACCOUNT;
QString POP_PASSWORD;
QString SMTP_SERVER;
int SMTP_PORT = 0;
QString SMTP_ACCOUNT;
QString SMTP_PASSWORD;
int SMTP_AUTHTYPE = 0;

void ClearCurrentAccount() {
    POP_SERVER.clear();
    POP_PORT = 0;
    POP_ACCOUNT.clear();
    POP_PASSWORD.clear();
    SMTP_SERVER.clear();
    SMTP_PORT = 0;
    SMTP_ACCOUNT.clear();
    SMTP_PASSWORD.clear();
    SMTP_AUTHTYPE = 0;
}

void TCorvel1::ConnectMail() {
    AttachAccountFields(ClientDataSet11);

    connect(CMBACCOUNTS, &QComboBox::currentIndexChanged, this,
            [this](int) { Guarded([this] { CMBACCOUNTSChange(); }); });
    connect(MSetUpBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::MSetUpBtnClick));
    connect(MRecvBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::MRecvBtnClick));
    connect(MGMailBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::MGMailBtnClick));
    connect(DellMsgBtn, &QPushButton::clicked, this, guard(this, &TCorvel1::DellMsgBtnClick));
    connect(StringGrid1, &QTableWidget::itemSelectionChanged, this,
            guard(this, &TCorvel1::StringGrid1Click));
    MemoText::KeepLongLinesFast(Memo4); // a mail may hold a line of any length
    ConnectCloudMail();
}

void TCorvel1::GetConfigRecord(const QString& accountName) {
    SKIP_FLG = true;
    SMTP_AUTHTYPE = 1;
    if (ClientDataSet11->Locate(QStringLiteral("AccountName"), accountName)) {
        POP_SERVER = ClientDataSet11POPServer->AsString();
        POP_PORT = AccountPort::Read(ClientDataSet11POPPort);
        POP_ACCOUNT = ClientDataSet11POPAccount->AsString();
        // An account without a stored password has none: never the previous account's.
        POP_PASSWORD = NewUser1->UnConvertPassword(ClientDataSet11POPPassword->AsString());
        SMTP_SERVER = ClientDataSet11SMTPServer->AsString();
        SMTP_PORT = AccountPort::Read(ClientDataSet11SMTPPort);
        SMTP_ACCOUNT = ClientDataSet11SMTPAccount->AsString();
        SMTP_PASSWORD = NewUser1->UnConvertPassword(ClientDataSet11SMTPPassword->AsString());
        const QString type = ClientDataSet11SMTPType->AsString();
        if (type == QLatin1String("None"))
            SMTP_AUTHTYPE = 0;
        else if (type == QLatin1String("Simple Login"))
            SMTP_AUTHTYPE = 1;
        FROM_EMAIL = ClientDataSet11EMailAddress->AsString();
        Edit21->setText(FROM_EMAIL);
    }
    SKIP_FLG = false;
}

void TCorvel1::CMBACCOUNTSChange() {
    if (CMBACCOUNTS->count() == 0 || SKIP_FLG)
        return;
    const QString name = CMBACCOUNTS->currentText().trimmed();
    if (name.isEmpty())
        return;
    GetConfigRecord(name);
    USEGMAIL_FLG = false;
    EMAIL_MODE = QStringLiteral("R");
}

void TCorvel1::NoCurrentAccount() {
    ClearCurrentAccount();
    FROM_EMAIL.clear();
    Edit21->clear();
}

void TCorvel1::MSetUpBtnClick() {
    const int result = ShowModal(EMailSet1);
    // The dialog wrote its table; read the accounts afresh. The first one by name is current.
    ClientDataSet11->Close();
    OpenDataFile11();
    // With no account left, a deleted one must not stay in use; only what OK has just made
    // current is kept.
    if (CMBACCOUNTS->count() == 0 && result != QDialog::Accepted)
        NoCurrentAccount();
    USEGMAIL_FLG = false;
}
