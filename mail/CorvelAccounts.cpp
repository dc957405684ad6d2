// The current mail account.

#include "core/Corvel.h"

#include "core/NewUser.h"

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

void TCorvel1::GetConfigRecord(const QString& accountName) {
    SKIP_FLG = true;
    SMTP_AUTHTYPE = 1;
    if (ClientDataSet11->Locate(QStringLiteral("AccountName"), accountName)) {
        TClientDataSet* t = ClientDataSet11;
        POP_SERVER = t->Fields(2)->AsString();
        POP_PORT = t->Fields(3)->AsInteger();
        POP_ACCOUNT = t->Fields(4)->AsString();
        // An account without a stored password has none: never the previous account's.
        POP_PASSWORD = NewUser1->UnConvertPassword(t->Fields(5)->AsString());
        SMTP_SERVER = t->Fields(7)->AsString();
        SMTP_PORT = t->Fields(8)->AsInteger();
        SMTP_ACCOUNT = t->Fields(10)->AsString();
        SMTP_PASSWORD = NewUser1->UnConvertPassword(t->Fields(11)->AsString());
        const QString type = t->Fields(9)->AsString();
        if (type == QLatin1String("None"))
            SMTP_AUTHTYPE = 0;
        else if (type == QLatin1String("Simple Login"))
            SMTP_AUTHTYPE = 1;
        FROM_EMAIL = t->Fields(6)->AsString();
        Edit21->setText(FROM_EMAIL);
    }
    SKIP_FLG = false;
}
