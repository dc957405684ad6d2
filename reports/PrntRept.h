#pragma once

#include "ui_PrntRept.h"

#include <QDialog>

class TPrntRpt1 : public QDialog, public Ui::TPrntRpt1 {
    Q_OBJECT
public:
    explicit TPrntRpt1(QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;
};

extern TPrntRpt1* PrntRpt1;
