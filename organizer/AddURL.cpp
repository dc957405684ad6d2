#include "organizer/AddURL.h"

TADDUrl1* ADDUrl1 = nullptr;

TADDUrl1::TADDUrl1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
}
