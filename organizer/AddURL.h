#pragma once
// The add-URL dialog: where the "Add" button files the favorite last opened on the Internet
// tab (bookmarks, site passwords or the current list). It answers through the main window's
// CANCEL_FLG; the choice stays as the user left it for the next showing.

#include "ui_AddURL.h"

#include <QDialog>

class TADDUrl1 : public QDialog, public Ui::TADDUrl1 {
    Q_OBJECT
public:
    explicit TADDUrl1(QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TADDUrl1* ADDUrl1;
