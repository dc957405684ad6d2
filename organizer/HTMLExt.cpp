#include "organizer/HTMLExt.h"

THtmlExt1* HtmlExt1 = nullptr;

THtmlExt1::THtmlExt1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
}
