#pragma once

#include "ui_Users.h"

#include <QDialog>

class TUsers1 : public QDialog, public Ui::TUsers1 {
    Q_OBJECT
public:
    explicit TUsers1(QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void ChgBtnClick();
    void DelBtnClick();
    void HelpBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void LoadTreeView1();
    // The user name of the selected item (its text up to the first " - "); empty when none.
    QString SelectedUser() const;
    // Logs in as the selected user (name); false when none is selected, the user chose to stay
    // with unsaved edits, or the program ended.
    bool LogInAsSelected(QString& name);
};

extern TUsers1* Users1;
