/*
 * A dialog that changes the logged-in user's password. On show it applies the style file and names
 * Globals->USER_ID. OK checks that both edits match, then writes a salted hash, the use-password
 * choice and the current time into that user's row of the users table. CHGUSER_FLG is true from
 * construction until a hide that the program itself causes.
 */
#include "core/UserUpd.h"

#include "core/Corvel.h"
#include "core/EnterKeyWatch.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "core/StyleFile.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QHideEvent>
#include <QShowEvent>

TUserUpd1* UserUpd1 = nullptr;

TUserUpd1::TUserUpd1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->CHGUSER_FLG = true;
    Edit1->setMaxLength(25);
    Edit2->setMaxLength(25);
    // Pressing Enter in the second edit runs the same checks and save as the OK button.
    new EnterKeyWatch(Edit2, [this] { OKBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TUserUpd1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TUserUpd1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TUserUpd1::HelpBtnClick));
}

void TUserUpd1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows the program itself causes reach FormShow, so a window system restore leaves the
    // typed text and focus as they were.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TUserUpd1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->CHGUSER_FLG = false;
    QDialog::hideEvent(event);
}

void TUserUpd1::FormShow() {
    ApplyStyleFile(this);
    Label1->setText(QStringLiteral("Change Password for - ") + Globals->USER_ID);
    Edit1->setFocus();
}

bool TUserUpd1::ValidateChange() {
    // The two texts are compared exactly, so an empty pair passes and becomes the new password.
    if (Edit1->text() != Edit2->text()) {
        MessageDlg(QStringLiteral("Passwords entered must be exactly the same"),
                   TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    return true;
}

void TUserUpd1::OKBtnClick() {
    if (!ValidateChange())
        return;
    Globals->PASSWORD = Edit1->text();
    // The users table keeps a salted hash of the log-in password, never the password.
    Globals->CNVPASSWORD = TNewUser1::HashLoginPassword(Globals->PASSWORD);
    AttachUsersTable();
    TClientDataSet* users = Corvel1->ClientDataSet1;
    // When no row has this user name, nothing is written and the dialog stays open.
    if (!users->Locate(QStringLiteral("UserName"), Globals->USER_ID))
        return;
    users->Edit();
    // Fields are taken by position, 2, 3 and 4, so the users table's column order must not change.
    users->Fields(2)->setAsString(Globals->CNVPASSWORD);
    users->Fields(3)->setAsBoolean(CHKUSEPASSWORD->isChecked());
    users->Fields(4)->setAsDateTime(Clock::Now());
    users->Post();
    // After it is closed and opened again, the table gets its UserName index order again.
    users->Close();
    users->Open();
    users->setIndexFieldNames(QStringLiteral("UserName"));
    MessageDlg(QStringLiteral("Password Changed for User ID - ") + Globals->USER_ID,
               TMsgDlgType::mtWarning, mbOK);
    accept();
}

void TUserUpd1::HelpBtnClick() {
    Globals->FRMCHGUSER_FLG = true;
    ShowHelpWindow(this);
}

void TUserUpd1::CancelBtnClick() {
    reject();
}
