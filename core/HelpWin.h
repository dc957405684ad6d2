#pragma once

#include "ui_HelpWin.h"

#include <QDialog>

class THelpWin1 : public QDialog, public Ui::THelpWin1 {
    Q_OBJECT
public:
    explicit THelpWin1(QWidget* parent = nullptr);
};

extern THelpWin1* HelpWin1;
