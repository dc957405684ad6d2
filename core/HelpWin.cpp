#include "core/HelpWin.h"

#include "core/Globals.h"

THelpWin1* HelpWin1 = nullptr;

THelpWin1::THelpWin1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->HELPWIN_FLG = true;
}
