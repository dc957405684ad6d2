#pragma once

#include "ui_EMailRng.h"

#include <QDialog>

// The range of saved mail to show: a date range, received or sent, and a range of senders.
// Stays open after "OK", so other values can be tried.
class TEMailRng1 : public QDialog, public Ui::TEMailRng1 {
    Q_OBJECT
public:
    explicit TEMailRng1(QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    // The filter of the saved mail that the dialog's values give.
    QString RangeFilter();

    QString WKFRDATE, WKTODATE; // the two bounds as sortable text

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

extern TEMailRng1* EMailRng1;
