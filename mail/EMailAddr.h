#pragma once

#include "ui_EMailAddr.h"

#include <QDialog>

class TEMailAddr1 : public QDialog, public Ui::TEMailAddr1 {
    Q_OBJECT
public:
    explicit TEMailAddr1(QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;
};

extern TEMailAddr1* EMailAddr1;
