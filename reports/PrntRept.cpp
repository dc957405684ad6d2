#include "reports/PrntRept.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "platform/printing/Printer.h"
#include "platform/system/Clock.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/ScreenPlacement.h"
#include "platform/ui/StandardIcon.h"

#include <QCloseEvent>
#include <QFile>
#include <QHideEvent>
#include <QShowEvent>

TPrntRpt1* PrntRpt1 = nullptr;

TPrntRpt1::TPrntRpt1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    CalendarEdit1->setDate(QDate(2014, 1, 1));
    connect(RDURL, &QRadioButton::clicked, this, guard(this, &TPrntRpt1::RDURLClick));
    connect(RDPASS, &QRadioButton::clicked, this, guard(this, &TPrntRpt1::RDPASSClick));
    connect(RDLISTS, &QRadioButton::clicked, this, guard(this, &TPrntRpt1::RDLISTSClick));
    connect(RDEMAIL, &QRadioButton::clicked, this, guard(this, &TPrntRpt1::RDEMAILClick));
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TPrntRpt1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TPrntRpt1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TPrntRpt1::HelpBtnClick));
    FormCreate();
}

void TPrntRpt1::FormCreate() {
    if (Corvel1)
        MoveOnScreen(this, Corvel1->pos() + QPoint(20, -20));
    Globals->REPORTS_FLG = true;
}

void TPrntRpt1::showEvent(QShowEvent* event) {
    // The two pictures are read when the dialog first shows, not at program start.
    if (Image1->pixmap().isNull()) {
        Image1->setPixmap(StandardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16));
        Image2->setPixmap(StandardIcon(QStyle::SP_FileDialogContentsView).pixmap(16));
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TPrntRpt1::closeEvent(QCloseEvent* event) {
    // The selection's filters stay until the report is printed.
    if (m_printing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TPrntRpt1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Guarded([this] { FormClose(); });
    QDialog::hideEvent(event);
}

void TPrntRpt1::FormShow() {
    MULTPLYFONT = Corvel1->MAC_FLG ? 1 : 6;
    CalendarEdit2->setDate(Clock::Now().date());
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    if (style.exists() && style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
}

void TPrntRpt1::FormClose() {
    Globals->REPORTS_FLG = false;
    // Every record shows again; the list pages keep the last list report's filter.
    for (TClientDataSet* table :
         {Corvel1->ClientDataSet2, Corvel1->ClientDataSet3, Corvel1->ClientDataSet4,
          Corvel1->ClientDataSet6, Corvel1->ClientDataSet9})
        table->setFilter(QString());
}

QString TPrntRpt1::FlopDate(const QDateTime& when) {
    return when.date().toString(QStringLiteral("yyyyMMdd"));
}

void TPrntRpt1::SetSelection(TClientDataSet* table, const QString& dateField,
                             const QString& nameField,
                             const std::function<QString(const QDate&)>& dateText) {
    const QDate to = CalendarEdit2->date();
    WKFRDATE = dateText(CalendarEdit1->date());
    WKTODATE = dateText(to);
    // The whole To day is in the range: the bound is the start of the day after it.
    const QString field = QLatin1Char('[') + dateField + QLatin1Char(']');
    QString filter = field + QStringLiteral(" >= ") + TCorvel1::QuotedStr(WKFRDATE) +
                     QStringLiteral(" AND ") + field + QStringLiteral(" < ") +
                     TCorvel1::QuotedStr(dateText(to.addDays(1)));
    if (!Edit1->text().trimmed().isEmpty() && !Edit2->text().trimmed().isEmpty()) {
        const QString name = QLatin1Char('[') + nameField + QLatin1Char(']');
        filter += QStringLiteral(" AND ") + name + QStringLiteral(" >= ") +
                  TCorvel1::QuotedStr(Edit1->text()) + QStringLiteral(" AND ") + name +
                  QStringLiteral(" <= ") + TCorvel1::QuotedStr(Edit2->text());
    }
    table->setFilter(filter);
}

namespace {
// The bounds are days: a stored text of the day begins with them, whatever the form of its time.
QString dayDate(const QDate& day) {
    return TPrntRpt1::FlopDate(QDateTime(day, QTime(0, 0)));
}
} // namespace

void TPrntRpt1::SetURLs() {
    SetSelection(Corvel1->ClientDataSet2, QStringLiteral("DateCreated"),
                 QStringLiteral("LocationName"), dayDate);
}

void TPrntRpt1::SetPasswords() {
    SetSelection(Corvel1->ClientDataSet3, QStringLiteral("DateCreated"),
                 QStringLiteral("URLPassName"), dayDate);
}

void TPrntRpt1::SetLists() {
    SetSelection(Corvel1->ClientDataSet4, QStringLiteral("DateCreated"), QStringLiteral("ListName"),
                 dayDate);
}

void TPrntRpt1::SetEMail() {
    SetSelection(Corvel1->ClientDataSet6, QStringLiteral("MsgDateFlop"), QStringLiteral("FrmAddr"),
                 dayDate);
}

void TPrntRpt1::SetNameCaptions(const QString& begin, const QString& end) {
    Label5->setText(begin);
    Label4->setText(end);
}

void TPrntRpt1::RDURLClick() {
    SetNameCaptions(QStringLiteral("Enter Begin Web Page Name"),
                    QStringLiteral("Enter End Web Page Name"));
}

void TPrntRpt1::RDPASSClick() {
    SetNameCaptions(QStringLiteral("Enter Begin Password Web Page Name"),
                    QStringLiteral("Enter End Web Password Page Name"));
}

void TPrntRpt1::RDLISTSClick() {
    SetNameCaptions(QStringLiteral("Enter Begin Web Page List Name"),
                    QStringLiteral("Enter End Web Page List Name"));
}

void TPrntRpt1::RDEMAILClick() {
    SetNameCaptions(QStringLiteral("Enter Begin EMail Address"),
                    QStringLiteral("Enter End EMail Address"));
}

void TPrntRpt1::OKBtnClick() {
    void (TPrntRpt1::*select)() = nullptr;
    void (TPrntRpt1::*print)() = nullptr;
    if (RDURL->isChecked()) {
        select = &TPrntRpt1::SetURLs;
        print = &TPrntRpt1::PrintURLReport;
    } else if (RDPASS->isChecked()) {
        select = &TPrntRpt1::SetPasswords;
        print = &TPrntRpt1::PrintPasswordReport;
    } else if (RDLISTS->isChecked()) {
        select = &TPrntRpt1::SetLists;
        print = &TPrntRpt1::PrintListReport;
    } else if (RDEMAIL->isChecked()) {
        select = &TPrntRpt1::SetEMail;
        print = &TPrntRpt1::PrintEMailReport;
    } else {
        return;
    }
    setCursor(Qt::WaitCursor);
    OKBtn->setCursor(Qt::WaitCursor);
    // While the print server is asked for its printer the window keeps drawing; its controls
    // stay off so that no second report starts and the selection stays as chosen.
    setEnabled(false);
    m_printing = true;
    // The cursors and controls come back whether the report printed or failed.
    struct Restore {
        TPrntRpt1* dialog;
        ~Restore() {
            dialog->m_printing = false;
            dialog->setEnabled(true);
            dialog->OKBtn->unsetCursor();
            dialog->unsetCursor();
        }
    } restore{this};
    (this->*select)();
    (this->*print)();
}

void TPrntRpt1::CancelBtnClick() {
    close();
}

void TPrntRpt1::HelpBtnClick() {
    Globals->FRMPRNT_FLG = true;
    if (!Globals->HELPWIN_FLG)
        HelpWin1 = new THelpWin1; // owned by the application; an earlier one stays until the end
    ShowHelpWindow(this);
}
