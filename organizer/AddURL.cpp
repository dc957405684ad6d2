/*
 * Asks where a favorite is filed and answers through CANCEL_FLG. Each showing loads the style
 * sheet and sets the flag to true, and only OK clears it. FormShow leaves the radio buttons alone,
 * so they keep the last choice.
 */
#include "organizer/AddURL.h"

#include "core/Corvel.h"
#include "platform/ui/ErrorReporter.h"

#include <QFile>
#include <QShowEvent>

TADDUrl1* ADDUrl1 = nullptr;

TADDUrl1::TADDUrl1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // A fixed single border with only the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TADDUrl1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TADDUrl1::CancelBtnClick));
}

void TADDUrl1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event from the window system skips FormShow, so restoring a minimized dialog does not
    // reload its style or reset CANCEL_FLG.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TADDUrl1::FormShow() {
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    if (style.exists() && style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    // Closing the window any other way than with OK counts as Cancel.
    Corvel1->CANCEL_FLG = true;
}

void TADDUrl1::OKBtnClick() {
    // OK takes whatever buttons are checked. The caller reads each of them after the dialog
    // closes.
    Corvel1->CANCEL_FLG = false;
    accept();
}

void TADDUrl1::CancelBtnClick() {
    Corvel1->CANCEL_FLG = true;
    reject();
}
