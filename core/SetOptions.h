#pragma once

#include "ui_SetOptions.h"

#include <QDialog>

class TSetOptn1 : public QDialog, public Ui::TSetOptn1 {
    Q_OBJECT
public:
    explicit TSetOptn1(QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;
};

extern TSetOptn1* SetOptn1;
