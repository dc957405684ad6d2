#include "forms/AccountFields.h"

void TAccountFields::AttachAccountFields(TClientDataSet* table) {
    auto field = [table](const char* name) { return table->FieldByName(QLatin1String(name)); };
    ClientDataSet11ID = field("ID");
    ClientDataSet11AccountName = field("AccountName");
    ClientDataSet11POPServer = field("POPServer");
    ClientDataSet11POPPort = field("POPPort");
    ClientDataSet11POPAccount = field("POPAccount");
    ClientDataSet11POPPassword = field("POPPassword");
    ClientDataSet11EMailAddress = field("EMailAddress");
    ClientDataSet11SMTPServer = field("SMTPServer");
    ClientDataSet11SMTPPort = field("SMTPPort");
    ClientDataSet11SMTPType = field("SMTPType");
    ClientDataSet11SMTPAccount = field("SMTPAccount");
    ClientDataSet11SMTPPassword = field("SMTPPassword");
    ClientDataSet11LastUpdated = field("LastUpdated");
    ClientDataSet11ID->ReadOnly = true;
}
