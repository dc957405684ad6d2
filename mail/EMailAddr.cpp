#include "mail/EMailAddr.h"

#include "core/Globals.h"

#include <QHideEvent>

TEMailAddr1* EMailAddr1 = nullptr;

TEMailAddr1::TEMailAddr1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->EMAILADDR_FLG = true;
}

void TEMailAddr1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->EMAILADDR_FLG = false;
    QDialog::hideEvent(event);
}
