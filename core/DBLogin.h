/*
 * Declares the log-in dialog built from its designer form, with its button handlers, the show and
 * key hooks, and the global pointer to its instance.
 */
#pragma once

#include "ui_DBLogin.h"

#include <QDialog>

class TDBLogin1 : public QDialog, public Ui::TDBLogin1 {
    Q_OBJECT
public:
    explicit TDBLogin1(QWidget* parent = nullptr);

    void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    // Closing the window or Esc counts as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TDBLogin1* DBLogin1;
