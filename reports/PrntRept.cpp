#include "reports/PrntRept.h"

#include "core/Globals.h"

#include <QHideEvent>

TPrntRpt1* PrntRpt1 = nullptr;

TPrntRpt1::TPrntRpt1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->REPORTS_FLG = true;
}

void TPrntRpt1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->REPORTS_FLG = false;
    QDialog::hideEvent(event);
}
