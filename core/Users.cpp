#include "core/Users.h"

#include "core/Globals.h"

#include <QHideEvent>

TUsers1* Users1 = nullptr;

TUsers1::TUsers1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->USERS_FLG = true;
}

void TUsers1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->USERS_FLG = false;
    QDialog::hideEvent(event);
}
