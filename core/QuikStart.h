#pragma once

#include "ui_QuikStart.h"

#include <QDialog>

class TQuikStart1 : public QDialog, public Ui::TQuikStart1 {
    Q_OBJECT
public:
    explicit TQuikStart1(QWidget* parent = nullptr);

    int WkIndex = 1; // the tip shown

    // Shows the lines of tip n (1 to 6); any other n leaves the text empty.
    void SetHelp(int n);
    void FormShow();
    void NextBtnClick();
    void PrevBtnClick();
    void CloseBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TQuikStart1* QuikStart1;
