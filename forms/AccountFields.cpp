/*
 * Binds the mail-account table's field objects by column name. It also converts mail ports to and
 * from the signed 16-bit form they are stored in.
 */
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
    // The field pointers stay valid only while the table keeps these field definitions.
    ClientDataSet11ID->ReadOnly = true;
}

namespace AccountPort {
int Read(const TField* field) {
    if (field->IsNull())
        return 0;
    const int stored = field->AsInteger();
    // For example, a stored -1 reads as 65535, and a stored 25 reads as 25.
    return stored < 0 ? stored + 65536 : stored;
}

void Write(TField* field, int port) {
    // For example, 65535 is written as -1 and 32768 as -32768, while 32767 is written as it is.
    field->setAsInteger(port > 32767 ? port - 65536 : port);
}

int Parse(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // For example, " 587 " gives 587, while "70000", "0", "-5" or "abc" give 0.
    return ok && port >= 1 && port <= kLargest ? port : 0;
}
} // namespace AccountPort
