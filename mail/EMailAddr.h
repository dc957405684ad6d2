#pragma once

#include "ui_EMailAddr.h"

#include <QDialog>

class TClientDataSet;

// The address book: names and addresses of the user's contacts; "Select" puts the chosen
// address into the "To" field of the message being composed.
class TEMailAddr1 : public QDialog, public Ui::TEMailAddr1 {
    Q_OBJECT
public:
    explicit TEMailAddr1(QWidget* parent = nullptr);

    void FormShow();
    void AddBtnClick();
    void SaveBtnClick();
    void DelBtnClick();
    void SelectBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_bound = false; // the edits and the grid are bound at the first showing
};

extern TEMailAddr1* EMailAddr1;
