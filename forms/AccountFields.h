#pragma once
// The named field objects of a component on the mail-account table ("EMailCfg.cds"). The main
// window and the e-mail setup dialog each hold one component on that table, with these names.

#include "platform/table/Dataset.h"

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
