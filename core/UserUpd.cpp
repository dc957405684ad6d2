#include "core/UserUpd.h"

#include "core/Globals.h"

#include <QHideEvent>

TUserUpd1* UserUpd1 = nullptr;

TUserUpd1::TUserUpd1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->CHGUSER_FLG = true;
}

void TUserUpd1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->CHGUSER_FLG = false;
    QDialog::hideEvent(event);
}
