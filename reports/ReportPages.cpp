// What the four reports share: the walk over a table, the page breaks, the headings and the
// drawing of one text.

#include "core/Corvel.h"
#include "platform/printing/Printer.h"
#include "platform/ui/Dialogs.h"
#include "platform/system/Clock.h"
#include "platform/table/Dataset.h"
#include "reports/PrntRept.h"

#include <QLocale>

namespace {
// A row begins a new page below this line, and so does a line under it.
constexpr int kLastLine = 93000; // the page height 10.8 less 1.5
// Nothing is drawn right of this line: the heading rule's left margin, mirrored.
constexpr int kRightEdge = 81000;
// The room kept free between a column's text and the next column.
constexpr int kColumnGap = 500;
} // namespace

int TPrntRpt1::UnitsX(int x) const {
    return qRound(double(x) / kInch * WkXRes);
}

int TPrntRpt1::UnitsY(int y) const {
    return qRound(double(y) / kInch * WkYRes);
}

int TPrntRpt1::LineY() const {
    return UnitsY(m_y);
}

void TPrntRpt1::PrintText(int x, int y, const QString& text) {
    if (!text.isEmpty())
        Printer()->FillText(x, y, text);
}

QString TPrntRpt1::FitText(const QString& text, int width, bool ellipsis) const {
    const TPrinter* printer = Printer();
    if (ellipsis) {
        // A cut between words leaves no blank before the ellipsis.
        QString elided = printer->ElidedText(text, width);
        if (elided != text && elided.size() >= 2 && elided.at(elided.size() - 2).isSpace())
            elided.remove(elided.size() - 2, 1);
        return elided;
    }
    if (printer->TextWidth(text) <= width)
        return text;
    // The longest start of the text that fits.
    qsizetype fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype n = (fits + tooLong) / 2;
        if (printer->TextWidth(text.left(n)) <= width)
            fits = n;
        else
            tooLong = n;
    }
    return text.left(fits);
}

void TPrntRpt1::PrintFitted(int x, int y, int right, const QString& text) {
    if (!text.isEmpty())
        PrintText(x, y, FitText(text, right - x, true));
}

void TPrntRpt1::PrintDate(int x, int y, int right, const QString& stored) {
    // The date with its time where both fit in the column, else the date alone.
    const QString shown = TCorvel1::UnFlopDate(stored);
    const bool fits = Printer()->TextWidth(shown) <= right - x;
    PrintFitted(x, y, right, fits ? shown : shown.section(QLatin1Char(' '), 0, 0));
}

void TPrntRpt1::PrintRule(int x, int y, int hyphens) {
    // Two copies of a run of hyphens, as far as the page lets them go.
    PrintText(x, y, FitText(QString(2 * hyphens, QLatin1Char('-')), m_right - x, false));
}

int TPrntRpt1::ColumnRight(int nextX) const {
    return qMin(UnitsX(nextX - kColumnGap), m_right);
}

void TPrntRpt1::PrintReport(const Layout& layout) {
    TPrinter* printer = Printer();
    PageX = 83000;
    PageY = 108000;
    PAGENO = 1;
    m_y = PageY; // the first record starts a page
    TClientDataSet* table = layout.table;
    // The editors bound to the table stay on their record while the report walks it.
    const DisabledControls quiet(table);
    QList<TField*> fields;
    for (const Column& column : layout.columns)
        fields.append(table->FieldByName(QLatin1String(column.field)));
    table->First();
    if (table->Eof()) {
        MessageDlg(QStringLiteral("No record falls in the chosen range, so nothing was printed."),
                   TMsgDlgType::mtWarning, mbOK);
        return;
    }
    m_layout = &layout;
    printer->setTitle(layout.title);
    printer->BeginDoc();
    try {
        WkXRes = float(printer->PageWidth()) / 8.3f;
        WkYRes = float(printer->PageHeight()) / 10.8f;
        m_right = qMin(UnitsX(kRightEdge), printer->PrintableRight());
        while (!table->Eof()) {
            NextLine();
            const int y = LineY();
            for (qsizetype i = 0; i < fields.size(); ++i) {
                const Column& column = layout.columns.at(size_t(i));
                if (fields.at(i)->IsNull())
                    continue;
                // Each column's text ends before the next column begins.
                const int right = size_t(i) + 1 < layout.columns.size()
                                      ? ColumnRight(layout.columns.at(size_t(i) + 1).x)
                                      : m_right;
                const QString value = fields.at(i)->AsString();
                if (column.date)
                    PrintDate(UnitsX(column.x), y, right, value);
                else
                    PrintFitted(UnitsX(column.x), y, right,
                                column.length > 0 ? value.left(column.length) : value);
            }
            if (layout.details)
                layout.details();
            table->Next();
        }
        printer->EndDoc();
    } catch (...) {
        // Never left open: what was drawn of the job is dropped.
        printer->Abort();
        m_layout = nullptr;
        throw;
    }
    m_layout = nullptr;
}

void TPrntRpt1::NextLine() {
    if (m_y > kLastLine) {
        if (m_y != PageY)
            Printer()->NewPage();
        m_layout->heading();
        m_y = PRINT_Y - 1500;
        Printer()->setFontSize(m_layout->rowFont * MULTPLYFONT);
    }
    m_y += m_layout->step;
}

void TPrntRpt1::DetailLine(int x, const QString& text) {
    NextLine();
    PrintFitted(UnitsX(x), LineY(), m_right, text);
}

void TPrntRpt1::DetailRule(int x, int hyphens) {
    NextLine();
    PrintRule(UnitsX(x), LineY(), hyphens);
}

void TPrntRpt1::PrintHeadingTop(int dateFont, int titleY) {
    TPrinter* printer = Printer();
    const QDateTime now = Clock::Now();
    const QLocale locale;
    printer->setFontSize(dateFont * MULTPLYFONT);
    PrintText(UnitsX(2000), UnitsY(2000), QStringLiteral("Date"));
    PrintText(UnitsX(8000), UnitsY(2000), locale.toString(now.date(), QLocale::ShortFormat));
    PrintText(UnitsX(2000), UnitsY(3200), QStringLiteral("Time"));
    PrintText(UnitsX(8000), UnitsY(3200), locale.toString(now.time(), QLocale::LongFormat));
    PrintText(UnitsX(70000), UnitsY(2000), QStringLiteral("Page No."));
    PrintText(UnitsX(78000), UnitsY(2000), QString::number(PAGENO));
    ++PAGENO;
    const bool mac = Corvel1->MAC_FLG;
    printer->setFontSize((mac ? 14 : 16) * MULTPLYFONT);
    WkTxtWidth = printer->TextWidth(printer->Title());
    PrintFitted(qRound((8.3 * WkXRes - WkTxtWidth) / 2), UnitsY(titleY), m_right,
                printer->Title());
}

void TPrntRpt1::PrintColumnTitles(int font, const std::vector<std::pair<int, QString>>& titles,
                                  int ruleY) {
    TPrinter* printer = Printer();
    const int size = font * MULTPLYFONT;
    for (size_t i = 0; i < titles.size(); ++i) {
        const int x = UnitsX(titles.at(i).first);
        const int right = i + 1 < titles.size() ? ColumnRight(titles.at(i + 1).first) : m_right;
        const QString& title = titles.at(i).second;
        // A title is printed whole: one that would run into the next column gets a smaller
        // font of its own, down to half the size, on the line the others stand on.
        int titleSize = size;
        printer->setFontSize(titleSize);
        const double height = printer->TextHeight(title);
        while (titleSize > size / 2 && printer->TextWidth(title) > right - x)
            printer->setFontSize(--titleSize);
        const int lower = qRound(height - printer->TextHeight(title));
        PrintText(x, UnitsY(7500) + lower, title);
    }
    printer->setFontSize(size);
    PrintRule(UnitsX(2000), UnitsY(ruleY), 76);
}

void TPrntRpt1::PrintURLHeader(const QString& sixthColumn) {
    PrintHeadingTop(9, 3500);
    PrintColumnTitles(Corvel1->MAC_FLG ? 10 : 12,
                      {{2000, QStringLiteral("Web Page Name")},
                       {19000, QStringLiteral("Web Page Address")},
                       {32000, QStringLiteral("Description")},
                       {46000, QStringLiteral("Group")},
                       {52000, QStringLiteral("Priority")},
                       {58000, sixthColumn},
                       {71000, QStringLiteral("Date Created")}},
                      8500);
    PRINT_Y = 11000;
}

void TPrntRpt1::PrintListHeader() {
    PrintHeadingTop(9, 2500);
    PrintColumnTitles(12,
                      {{2000, QStringLiteral("List Name")},
                       {17000, QStringLiteral("Description")},
                       {31000, QStringLiteral("Icon")},
                       {46000, QStringLiteral("Group")},
                       {52000, QStringLiteral("Priority")},
                       {62300, QStringLiteral("Run Time")},
                       {71000, QStringLiteral("Date Created")}},
                      9000);
    PRINT_Y = 10000;
}

void TPrntRpt1::PrintEMailHeader() {
    PrintHeadingTop(Corvel1->MAC_FLG ? 8 : 9, 2500);
    PrintColumnTitles(12,
                      {{2000, QStringLiteral("From Address")},
                       {17000, QStringLiteral("To Address")},
                       {31000, QStringLiteral("Subject")},
                       {41000, QStringLiteral("Message")},
                       {71000, QStringLiteral("Message Date")}},
                      9000);
    PRINT_Y = 10000;
}
