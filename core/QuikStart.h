#pragma once

#include "ui_QuikStart.h"

#include <QDialog>

class TQuikStart1 : public QDialog, public Ui::TQuikStart1 {
    Q_OBJECT
public:
    explicit TQuikStart1(QWidget* parent = nullptr);
};

extern TQuikStart1* QuikStart1;
