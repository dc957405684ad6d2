#pragma once

#include "ui_UserUpd.h"

#include <QDialog>

class TUserUpd1 : public QDialog, public Ui::TUserUpd1 {
    Q_OBJECT
public:
    explicit TUserUpd1(QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;
};

extern TUserUpd1* UserUpd1;
