#include "core/SetOptions.h"

#include "core/Globals.h"

#include <QHideEvent>

TSetOptn1* SetOptn1 = nullptr;

TSetOptn1::TSetOptn1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    ConnectShareTab();
    Globals->OPTIONS_FLG = true;
}

void TSetOptn1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->OPTIONS_FLG = false;
    QDialog::hideEvent(event);
}
