/*
 * Log-in dialog that collects a user ID and a password into Globals. On each show started by the
 * program, it fills the user ID from USER_ID, or else LAST_USER, clears the password and resets
 * CANCEL_FLG. OK or Enter in either field copies both fields to Globals and accepts. Cancel, Esc
 * or closing sets CANCEL_FLG before rejecting, so CANCEL_FLG tells the two outcomes apart.
 */
#include "core/DBLogin.h"

#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/Vantrel.h"
#include "platform/ui/ErrorReporter.h"

#include <QKeyEvent>
#include <QShowEvent>

// Global pointer to the dialog; it is null until something assigns it.
TDBLogin1* DBLogin1 = nullptr;

TDBLogin1::TDBLogin1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint);
    // A user name and a password longer than their fields are refused as they are typed.
    UserID->setMaxLength(25);
    Password->setMaxLength(25);
    UserID->installEventFilter(this);
    Password->installEventFilter(this);
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TDBLogin1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TDBLogin1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TDBLogin1::HelpBtnClick));
}

void TDBLogin1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows caused by the program refill the fields. A spontaneous show from the window
    // system, such as restoring a minimized window, keeps what was typed.
    if (!event->spontaneous())
        Guarded([this] { FormActivate(); });
}

void TDBLogin1::FormActivate() {
    UserID->setText(Globals->USER_ID.isEmpty() ? Globals->LAST_USER : Globals->USER_ID);
    // The password is typed every time; it is never offered again.
    Password->clear();
    Globals->CANCEL_FLG = false;
    // Focus goes to an empty user ID, and otherwise to the password, so a remembered LAST_USER
    // puts the cursor straight into Password.
    if (UserID->isVisible() && UserID->text().trimmed().isEmpty())
        UserID->setFocus();
    else
        Password->setFocus();
}

void TDBLogin1::OKBtnClick() {
    Globals->USER_ID = UserID->text();
    Globals->PASSWORD = Password->text();
    accept();
}

void TDBLogin1::CancelBtnClick() {
    Globals->CANCEL_FLG = true;
    QDialog::reject();
}

// Esc and the close button both call reject, which routes through CancelBtnClick and so sets
// CANCEL_FLG. CancelBtnClick calls QDialog::reject directly, which keeps this override from
// calling itself.
void TDBLogin1::reject() {
    CancelBtnClick();
}

void TDBLogin1::HelpBtnClick() {
    Globals->FRMLOGIN_FLG = true;
    ShowHelpWindow(this);
}

bool TDBLogin1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == UserID || watched == Password) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed after OKBtnClick, so no other handler, such as a default button, acts
        // on the same key.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { OKBtnClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
