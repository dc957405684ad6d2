#pragma once
// The add-folder dialog of the favorites view: the name of a new folder in the folder listed.
// It answers through the main window's CANCEL_FLG.

#include "ui_AddFolder.h"

#include <QDialog>

class TAddFolder1 : public QDialog, public Ui::TAddFolder1 {
    Q_OBJECT
public:
    explicit TAddFolder1(QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TAddFolder1* AddFolder1;
