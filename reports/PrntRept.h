#pragma once
// The report dialog: one of the four reports, a date range and a name range, printed on the
// default printer. The reports themselves live in Reports.cpp and ReportPages.cpp.

#include "ui_PrntRept.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class TClientDataSet;

class TPrntRpt1 : public QDialog, public Ui::TPrntRpt1 {
    Q_OBJECT
public:
    explicit TPrntRpt1(QWidget* parent = nullptr);

    // The date part alone as eight digits, year, month and day (14 March 2024 gives 20240314).
    static QString FlopDate(const QDateTime& when);

    // The selection of each report: the filter of its table.
    void SetURLs();
    void SetPasswords();
    void SetLists();
    void SetEMail();

    void FormCreate();
    void FormShow();
    void FormClose();
    void RDURLClick();
    void RDPASSClick();
    void RDLISTSClick();
    void RDEMAILClick();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    // The four reports, each one print job over its filtered table.
    void PrintURLReport();
    void PrintPasswordReport();
    void PrintListReport();
    void PrintEMailReport();
    // Page headings.
    void PrintURLHeader(const QString& sixthColumn);
    void PrintListHeader();
    void PrintEMailHeader();
    // A text with its top-left corner at (x, y) in printer units; an empty text draws nothing.
    void PrintText(int x, int y, const QString& text);
    // The same, ended with an ellipsis where it would reach past right (printer units).
    void PrintFitted(int x, int y, int right, const QString& text);

    QString WKFRDATE, WKTODATE; // the bounds of the last selection as date text
    int MULTPLYFONT = 1;

    // The page model in inches; positions are ten-thousandths of an inch (four fixed places).
    static constexpr int kInch = 10000;
    int PageX = 83000, PageY = 108000;
    float WkXRes = 0, WkYRes = 0; // printer units per inch across and down
    int PAGENO = 1;
    int PRINT_Y = 0;
    double WkTxtWidth = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The filter of a selection: the date clauses on dateField from the two dates and, when
    // both name edits hold more than blanks, the name clauses on nameField. dateText turns a
    // calendar date into the date text of the report's table.
    void SetSelection(TClientDataSet* table, const QString& dateField, const QString& nameField,
                      const std::function<QString(const QDate&)>& dateText);
    void SetNameCaptions(const QString& begin, const QString& end);

    // One column of a main row: its x in ten-thousandths of an inch, its field, how many
    // characters are drawn (0: all), and whether it holds sortable date text.
    struct Column {
        int x;
        const char* field;
        int length;
        bool date = false;
    };
    // What tells one report from another.
    struct Layout {
        QString title;
        TClientDataSet* table;
        std::function<void()> heading;
        int rowFont; // before MULTPLYFONT
        int step;    // every line's step down, ten-thousandths of an inch
        std::vector<Column> columns;
        // The lines under a record's main row, drawn through DetailLine.
        std::function<void()> details;
    };
    void PrintReport(const Layout& layout);
    // y one step down, on a new page with its heading where the page is full.
    void NextLine();
    // The line after y moved one step: a text at x inches (ten-thousandths).
    void DetailLine(int x, const QString& text);
    // The line after y moved one step: the rule of twice hyphens at x inches (ten-thousandths).
    void DetailRule(int x, int hyphens);
    // The rule of twice hyphens at (x, y) in printer units, cut at the right edge of the page.
    void PrintRule(int x, int y, int hyphens);
    // A stored date text shown in its column: with its time where that fits, else the date.
    void PrintDate(int x, int y, int right, const QString& stored);
    // The longest start of text narrower than width printer units, with an ellipsis when cut
    // and ellipsis is set.
    QString FitText(const QString& text, int width, bool ellipsis) const;
    // Where the text of a column ends when the next column begins at nextX (ten-thousandths of
    // an inch), in printer units.
    int ColumnRight(int nextX) const;
    // A line under the record for each record of table that filter selects: its fields first
    // and second cut to 70 characters, at 0.32 and 4.5 inches. The filter stays on the table.
    void DetailRecords(TClientDataSet* table, const QString& filter, const char* first,
                       const char* second);
    // The printer y of the current line.
    int LineY() const;
    // A position of the page model in printer units.
    int UnitsX(int x) const;
    int UnitsY(int y) const;
    // The heading's date, time and page lines, the centred title and the rule at ruleY.
    void PrintHeadingTop(int dateFont, int titleY);
    void PrintColumnTitles(int font, const std::vector<std::pair<int, QString>>& titles, int ruleY);

    const Layout* m_layout = nullptr; // the report being printed
    bool m_printing = false;          // OK is printing a report
    int m_y = 0;                      // the current line, ten-thousandths of an inch
    int m_right = 0;                  // nothing is drawn right of it, printer units
};

extern TPrntRpt1* PrntRpt1;
