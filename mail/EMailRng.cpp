#include "mail/EMailRng.h"

#include "core/Globals.h"

#include <QHideEvent>

TEMailRng1* EMailRng1 = nullptr;

TEMailRng1::TEMailRng1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->EMLRNG_FLG = true;
}

void TEMailRng1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->EMLRNG_FLG = false;
    QDialog::hideEvent(event);
}
