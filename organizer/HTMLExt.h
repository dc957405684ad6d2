#pragma once

#include "ui_HTMLExt.h"

#include <QDialog>

class THtmlExt1 : public QDialog, public Ui::THtmlExt1 {
    Q_OBJECT
public:
    explicit THtmlExt1(QWidget* parent = nullptr);
};

extern THtmlExt1* HtmlExt1;
