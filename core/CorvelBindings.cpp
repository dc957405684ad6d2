// The data-binding links of the main window: each editor control shows a field of its table's
// current record and writes the user's changes back.

#include "core/Corvel.h"

#include "platform/table/DataBinding.h"

// Ties each control to one named field of one data set. Each control is listed once, while one
// field can be shown by more than one control.
void TCorvel1::BindControls() {
    // Bookmarks.
    BindEdit(Edit4, ClientDataSet2, QStringLiteral("LocationName"));
    BindEdit(Edit5, ClientDataSet2, QStringLiteral("URL"));
    BindEdit(Edit6, ClientDataSet2, QStringLiteral("Description"));
    BindMemo(Memo1, ClientDataSet2, QStringLiteral("URLMemo"));
    BindEdit(Edit7, ClientDataSet2, QStringLiteral("Search1"));
    BindEdit(Edit8, ClientDataSet2, QStringLiteral("Search2"));
    BindCombo(CMBGROUP, ClientDataSet2, QStringLiteral("Group"), true, true);
    BindCombo(CMBPRIORTY, ClientDataSet2, QStringLiteral("Priority"), true, true);
    BindEdit(Edit1, ClientDataSet2, QStringLiteral("ID"));
    // Edit1 and EditURL both show the bookmark's ID field, so both follow the same current record
    // of ClientDataSet2.
    BindEdit(EditURL, ClientDataSet2, QStringLiteral("ID"));
    BindLabelText(Label47, ClientDataSet2, QStringLiteral("LastUpdated"));

    // Groups and search engines of the Internet tab.
    BindCombo(CMBGROUP1, ClientDataSet8, QStringLiteral("GroupName"), true, false);
    BindEdit(Edit2, ClientDataSet8, QStringLiteral("Description"));
    // The search-engine fields come from ClientDataSet12, a different data set from the groups in
    // ClientDataSet8, so Edit3 and Edit2 each follow their own current record.
    BindEdit(Edit3, ClientDataSet12, QStringLiteral("Description"));
    BindEdit(Edit30, ClientDataSet12, QStringLiteral("SearchIcon"));

    // Site passwords.
    BindEdit(Edit9, ClientDataSet3, QStringLiteral("CompanyName"));
    BindEdit(Edit10, ClientDataSet3, QStringLiteral("URLPassName"));
    BindEdit(Edit11, ClientDataSet3, QStringLiteral("URLPassLoct"));
    BindEdit(Edit12, ClientDataSet3, QStringLiteral("PassDescrp"));
    BindEdit(Edit13, ClientDataSet3, QStringLiteral("UserID"));
    BindEdit(Edit15, ClientDataSet3, QStringLiteral("Search1"));
    BindEdit(Edit16, ClientDataSet3, QStringLiteral("Search2"));
    BindMemo(Memo2, ClientDataSet3, QStringLiteral("PassMemo"));
    BindCombo(CMBGROUP2, ClientDataSet3, QStringLiteral("Group"), true, true);
    BindCombo(CMBPRIORTY2, ClientDataSet3, QStringLiteral("Priority"), true, true);
    BindEdit(Edit31, ClientDataSet3, QStringLiteral("ID"));
    BindLabelText(Label48, ClientDataSet3, QStringLiteral("LastUpdated"));

    // Lists.
    BindEdit(Edit29, ClientDataSet4, QStringLiteral("ListName"));
    BindEdit(Edit18, ClientDataSet4, QStringLiteral("ListDescription"));
    BindMemo(Memo3, ClientDataSet4, QStringLiteral("ListComment"));
    BindCombo(CMBGROUP3, ClientDataSet4, QStringLiteral("Group"), true, true);
    BindCombo(CMBPRIORTY3, ClientDataSet4, QStringLiteral("Priority"), true, true);
    BindCombo(CMBTIME, ClientDataSet4, QStringLiteral("StartTime"), true, true);
    BindCombo(CMBDURT, ClientDataSet4, QStringLiteral("RunTime"), true, true);
    // AutoRun is the only field here bound to a check box.
    BindCheck(CHKAUTORUN, ClientDataSet4, QStringLiteral("AutoRun"));
    BindLabelText(Label24, ClientDataSet4, QStringLiteral("LastUpdated"));
}
