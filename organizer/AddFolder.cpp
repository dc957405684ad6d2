#include "organizer/AddFolder.h"

TAddFolder1* AddFolder1 = nullptr;

TAddFolder1::TAddFolder1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
}
