#pragma once

#include "ui_Users.h"

#include <QDialog>

class TUsers1 : public QDialog, public Ui::TUsers1 {
    Q_OBJECT
public:
    explicit TUsers1(QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;
};

extern TUsers1* Users1;
