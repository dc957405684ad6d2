#include "core/QuikStart.h"

TQuikStart1* QuikStart1 = nullptr;

TQuikStart1::TQuikStart1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // The tips stay above the other windows.
    setWindowFlag(Qt::WindowStaysOnTopHint);
}
