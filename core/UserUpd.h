/*
 * Declares the password-change dialog, joining the form's widgets with the button handlers and the
 * show and hide overrides.
 */
#pragma once

#include "ui_UserUpd.h"

#include <QDialog>

class TUserUpd1 : public QDialog, public Ui::TUserUpd1 {
    Q_OBJECT
public:
    explicit TUserUpd1(QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void HelpBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool ValidateChange();
};

extern TUserUpd1* UserUpd1;
