#pragma once

#include "ui_AddURL.h"

#include <QDialog>

class TADDUrl1 : public QDialog, public Ui::TADDUrl1 {
    Q_OBJECT
public:
    explicit TADDUrl1(QWidget* parent = nullptr);
};

extern TADDUrl1* ADDUrl1;
