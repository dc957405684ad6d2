#include "mail/EMailRng.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/ScreenPlacement.h"

#include <QFile>
#include <QHideEvent>
#include <QShowEvent>

TEMailRng1* EMailRng1 = nullptr;

TEMailRng1::TEMailRng1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->EMLRNG_FLG = true;
    Calendar1->setSelectedDate(QDate(2014, 1, 1));
    Calendar2->setSelectedDate(QDate(2014, 11, 20));
    if (Corvel1)
        MoveOnScreen(this, Corvel1->pos());
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TEMailRng1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TEMailRng1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TEMailRng1::HelpBtnClick));
}

void TEMailRng1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TEMailRng1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->EMLRNG_FLG = false;
    QDialog::hideEvent(event);
}

void TEMailRng1::FormShow() {
    Globals->EMLRNG_FLG = true;
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    if (style.exists() && style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
}

QString TEMailRng1::RangeFilter() {
    const QDate from = Calendar1->selectedDate();
    const QDate to = Calendar2->selectedDate();
    // The bounds are the days alone (the first eight characters), so that a message of the day
    // is in whatever form its time was stored.
    WKFRDATE = TCorvel1::FlopDate(QDateTime(from, QTime(0, 0))).left(8);
    WKTODATE = TCorvel1::FlopDate(QDateTime(to, QTime(0, 0))).left(8);
    // Every message of the To day is in the range: the bound is the start of the day after.
    // The values go into the filter as quoted texts only.
    QString filter =
        QStringLiteral("[MsgDateFlop] >= ") + TCorvel1::QuotedStr(WKFRDATE) +
        QStringLiteral(" AND [MsgDateFlop] < ") +
        TCorvel1::QuotedStr(TCorvel1::FlopDate(QDateTime(to.addDays(1), QTime(0, 0))).left(8));
    if (CHKRECVD->isChecked() && !CHKSENT->isChecked())
        filter +=
            QStringLiteral(" AND [SentReceived] = ") + TCorvel1::QuotedStr(QStringLiteral("R"));
    else if (CHKSENT->isChecked() && !CHKRECVD->isChecked())
        filter +=
            QStringLiteral(" AND [SentReceived] = ") + TCorvel1::QuotedStr(QStringLiteral("S"));
    if (!Edit1->text().trimmed().isEmpty() && !Edit2->text().trimmed().isEmpty())
        filter += QStringLiteral(" AND [FrmAddr] >= ") + TCorvel1::QuotedStr(Edit1->text()) +
                  QStringLiteral(" AND [FrmAddr] <= ") + TCorvel1::QuotedStr(Edit2->text());
    return filter;
}

void TEMailRng1::OKBtnClick() {
    TClientDataSet* t = Corvel1->ClientDataSet6;
    if (!t->Active())
        return;
    t->setIndexFieldNames(QStringLiteral("MsgDateFlop"));
    t->setFilter(RangeFilter());
    t->setFiltered(true);
    Corvel1->EML_INDEX = QStringLiteral("R");
    Corvel1->TileList5->Clear();
    Corvel1->TileList5->setColumns(3);
    Corvel1->TileList5->setRows(3);
    Corvel1->LoadTileList5EMails();
}

void TEMailRng1::CancelBtnClick() {
    close();
}

void TEMailRng1::HelpBtnClick() {
    Globals->FRMRANGE_FLG = true;
    if (!Globals->HELPWIN_FLG)
        HelpWin1 = new THelpWin1; // owned by the application; an earlier one stays until the end
    ShowHelpWindow(this);
}
