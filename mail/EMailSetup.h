#pragma once

#include "ui_EMailSetup.h"

#include <QDialog>

class TEMailSet1 : public QDialog, public Ui::TEMailSet1 {
    Q_OBJECT
public:
    explicit TEMailSet1(QWidget* parent = nullptr);
};

extern TEMailSet1* EMailSet1;
