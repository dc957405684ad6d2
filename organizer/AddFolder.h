#pragma once

#include "ui_AddFolder.h"

#include <QDialog>

class TAddFolder1 : public QDialog, public Ui::TAddFolder1 {
    Q_OBJECT
public:
    explicit TAddFolder1(QWidget* parent = nullptr);
};

extern TAddFolder1* AddFolder1;
