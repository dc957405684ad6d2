#include "mail/EMailSetup.h"

TEMailSet1* EMailSet1 = nullptr;

TEMailSet1::TEMailSet1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
}
