#pragma once

#include "ui_EMailRng.h"

#include <QDialog>

class TEMailRng1 : public QDialog, public Ui::TEMailRng1 {
    Q_OBJECT
public:
    explicit TEMailRng1(QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;
};

extern TEMailRng1* EMailRng1;
