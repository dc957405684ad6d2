#pragma once
// The named field objects of a component on the mail-account table ("EMailCfg.cds"). The main
// window and the e-mail setup dialog each hold one component on that table, with these names.

#include "platform/table/Dataset.h"

#include <QString>

struct TAccountFields {
    TField* ClientDataSet11ID = nullptr;
    TField* ClientDataSet11AccountName = nullptr;
    TField* ClientDataSet11POPServer = nullptr;
    TField* ClientDataSet11POPPort = nullptr;
    TField* ClientDataSet11POPAccount = nullptr;
    TField* ClientDataSet11POPPassword = nullptr;
    TField* ClientDataSet11EMailAddress = nullptr;
    TField* ClientDataSet11SMTPServer = nullptr;
    TField* ClientDataSet11SMTPPort = nullptr;
    TField* ClientDataSet11SMTPType = nullptr;
    TField* ClientDataSet11SMTPAccount = nullptr;
    TField* ClientDataSet11SMTPPassword = nullptr;
    TField* ClientDataSet11LastUpdated = nullptr;

    // Takes the field objects of the table's definitions; the ID is read-only.
    void AttachAccountFields(TClientDataSet* table);
};

// A mail port (1 to 65535) is kept in a 16-bit field: 1 to 32767 as it is, 32768 to 65535 as
// the negative number of the same 16 bits, so the files written before read the same.
namespace AccountPort {
constexpr int kLargest = 65535;
// The port a field holds; 0 when it holds none.
int Read(const TField* field);
void Write(TField* field, int port);
// The port a text names, or 0 when it is not a whole number from 1 to 65535.
int Parse(const QString& text);
} // namespace AccountPort
