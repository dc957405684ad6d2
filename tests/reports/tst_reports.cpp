// The printed reports: the report dialog's selection and the four reports' pages, read back from
// the PDF the printer layer writes (positions from `pdftotext -bbox`), and one report printed
// through a private CUPS server whose default queue writes PDF.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "forms/TableCatalogue.h"
#include "platform/printing/Printer.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "reports/PrntRept.h"
#include "support/mailpeers.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <cups/cups.h>
#include <unistd.h>

namespace {
const QDate kToday(2024, 3, 9);
const QDate kFrom(2024, 3, 1);
const QDate kTo(2024, 3, 5);

// The sortable date text of a moment as the program stores it now: year, month, day, hour,
// minute and second, each but the year with two digits.
QString stamp(const QDate& day, int hour = 0, int minute = 0) {
    return day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("%1%2").arg(hour, 2, 10, QChar('0')).arg(minute, 2, 10, QChar('0')) +
           QStringLiteral("00");
}

const QString kEllipsis(QChar(0x2026));
// The right edge of everything printed, in inches of the page model.
constexpr double kRightEdge = 8.1;

// A table file of the catalogue's layout from records given by field name.
void writeRecords(const QString& path, const QString& catalogueName,
                  const QList<QVariantMap>& records) {
    const QList<FieldDef>& defs = TableCatalogue::Fields(catalogueName);
    QList<QVariantList> rows;
    for (const QVariantMap& record : records) {
        QVariantList row;
        for (int i = 1; i < defs.size(); ++i)
            row.append(record.value(defs.at(i).name));
        rows.append(row);
    }
    writeTable(path, catalogueName, rows);
}

struct Word {
    QRectF box; // points from the top-left corner of the page
    QString text;
};
struct Page {
    QSizeF size;
    QList<Word> words;
    // The words whose text is this.
    QList<Word> find(const QString& text) const {
        QList<Word> found;
        for (const Word& w : words)
            if (w.text == text)
                found.append(w);
        return found;
    }
    // The first word that begins with this (an empty word when there is none).
    Word startingWith(const QString& start) const {
        for (const Word& w : words)
            if (w.text.startsWith(start))
                return w;
        return {};
    }
    // The words on the line of a word (the same top), left to right, joined by blanks; those
    // from fromX inches on where it is given.
    QString lineOf(const Word& word, double fromX = -1) const {
        return wordsAlong(fromX, [&word](const Word& w) {
            return qAbs(w.box.top() - word.box.top()) < 1.0;
        });
    }
    // The words standing on the line word stands on, whatever their size: column titles.
    QString titleLineOf(const Word& word) const {
        return wordsAlong(-1, [&word](const Word& w) {
            return qAbs(w.box.bottom() - word.box.bottom()) < 1.0;
        });
    }
    template <typename OnLine> QString wordsAlong(double fromX, OnLine onLine) const {
        QList<Word> line;
        for (const Word& w : words)
            if (onLine(w) && w.box.left() >= fromX * perInchX() - 1.0)
                line.append(w);
        std::sort(line.begin(), line.end(),
                  [](const Word& a, const Word& b) { return a.box.left() < b.box.left(); });
        QStringList texts;
        for (const Word& w : line)
            texts.append(w.text);
        return texts.join(QLatin1Char(' '));
    }
    // Page units per inch of the report's page model.
    double perInchX() const { return size.width() / 8.3; }
    double perInchY() const { return size.height() / 10.8; }
};

// The pages of a PDF as pdftotext reads them.
QList<Page> readPdf(const QString& path) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    QList<Page> pages;
    QXmlStreamReader xml(tool.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            pages.append({QSizeF(a.value("width").toDouble(), a.value("height").toDouble()), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const QPointF topLeft(a.value("xMin").toDouble(), a.value("yMin").toDouble());
            const QPointF bottomRight(a.value("xMax").toDouble(), a.value("yMax").toDouble());
            pages.last().words.append({QRectF(topLeft, bottomRight), xml.readElementText()});
        }
    }
    return pages;
}

// Every word of the document, in order.
QStringList allWords(const QList<Page>& pages) {
    QStringList words;
    for (const Page& p : pages)
        for (const Word& w : p.words)
            words.append(w.text);
    return words;
}

// A data root logged in as "Samples" with the given tables written before the log-in, the
// clock at kToday and the printer writing PDF into the data root.
class Fixture {
public:
    explicit Fixture(const QMap<QString, QList<QVariantMap>>& tables) {
        Clock::setNow(QDateTime(kToday, QTime(10, 11, 12)));
        QDir().mkpath(root.file(QStringLiteral("Samples")));
        for (auto it = tables.begin(); it != tables.end(); ++it)
            writeRecords(root.file(QStringLiteral("Samples/") + it.key()), it.key(), it.value());
        program = std::make_unique<ProgramUnderTest>();
        loggedIn = program->showAndLogIn();
        TPrinter::setPdfOutput(pdf());
    }
    ~Fixture() {
        TPrinter::setPdfOutput(QString());
        Clock::setNow(QDateTime());
    }
    QString pdf() const { return root.file(QStringLiteral("report.pdf")); }

    // The report chosen by its radio button printed for the range, through the dialog's OK.
    void print(QRadioButton* report, const QDate& from = kFrom, const QDate& to = kTo,
               const QString& begin = {}, const QString& end = {}) {
        TPrntRpt1* d = PrntRpt1;
        if (!d->isVisible())
            d->show();
        report->click();
        d->CalendarEdit1->setDate(from);
        d->CalendarEdit2->setDate(to);
        d->Edit1->setText(begin);
        d->Edit2->setText(end);
        d->OKBtn->click();
    }
    QList<Page> pages() const { return readPdf(pdf()); }

    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    bool loggedIn = false;
};

QVariantMap bookmark(const QString& name, const QString& created, const QString& url = {}) {
    return {{"LocationName", name},
            {"URL", url.isEmpty() ? QStringLiteral("https://example.org/") + name : url},
            {"Description", QStringLiteral("Desc-") + name},
            {"Group", "Internet"},
            {"Priority", "05-Keep"},
            {"Search1", "word"},
            {"DateCreated", created}};
}
QVariantMap password(const QString& name, const QString& created) {
    return {
        {"URLPassName", name},    {"URLPassLoct", QStringLiteral("https://example.org/") + name},
        {"PassDescrp", "login"},  {"UserID", name + QStringLiteral("-user")},
        {"Password", "S3cr3tPw"}, {"Group", "Internet"},
        {"Priority", "05-Keep"},  {"DateCreated", created}};
}
QVariantMap list(const QString& name, const QString& created) {
    return {{"ListName", name},        {"ListDescription", name + QStringLiteral("-pages")},
            {"Group", "Internet"},     {"Priority", "05-Keep"},
            {"StartTime", " 8:00 AM"}, {"DateCreated", created}};
}
QVariantMap listPage(const QString& list, const QString& name) {
    return {{"ListName", list},
            {"URLName", name},
            {"URLLocation", QStringLiteral("https://example.org/") + name}};
}
QVariantMap message(const QString& from, const QString& created, const QString& body = {}) {
    return {{"FrmAddr", from},        {"ToAddr", "me@example.org"},
            {"Subject", "Greetings"}, {"SentReceived", "R"},
            {"Message", body},        {"MsgDateFlop", created}};
}
} // namespace

class TestReports : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    // The bookmark report of 80 bookmarks: pages of 34 rows under their headings, the title
    // centred, the columns where the page model puts them, names cut to 25 characters.
    void bookmarkPages() {
        QList<QVariantMap> records;
        for (int i = 1; i <= 80; ++i) {
            // 30 characters each, in URL order; the last one created in the afternoon of To.
            const QString name =
                QStringLiteral("Site%1-abcdefghijklmnopqrstuvw").arg(i, 2, 10, QChar('0'));
            const QString created = i == 80 ? stamp(kTo, 14, 30) : stamp(kFrom.addDays(i % 5), 9);
            QVariantMap r = bookmark(
                name, created, QStringLiteral("https://example.org/p%1").arg(i, 2, 10, QChar('0')));
            if (i == 5)
                r.remove("Description");
            records.append(r);
        }
        records.append(bookmark(QStringLiteral("Before"), stamp(kFrom.addDays(-1), 23, 59)));
        records.append(bookmark(QStringLiteral("After"), stamp(kTo.addDays(1))));
        Fixture f({{"Urls.cds", records}});
        QVERIFY(f.loggedIn);
        f.print(PrntRpt1->RDURL);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));

        const QList<Page> pages = f.pages();
        QCOMPARE(pages.size(), 3);
        QStringList printed;
        QList<int> rowsPerPage;
        for (const Page& p : pages) {
            int rows = 0;
            for (const Word& w : p.words)
                if (w.text.startsWith(QLatin1String("Site"))) {
                    printed.append(w.text);
                    ++rows;
                }
            rowsPerPage.append(rows);
        }
        QCOMPARE(rowsPerPage, QList<int>({34, 34, 12}));
        // Each name cut to its column, with an ellipsis.
        QVERIFY2(printed.first().startsWith(QStringLiteral("Site01-abcdefg")) &&
                     printed.first().endsWith(kEllipsis),
                 qPrintable(printed.first()));
        QVERIFY(printed.filter(QRegularExpression("^Site80-")).size() == 1); // during To
        QVERIFY(!allWords(pages).contains(QStringLiteral("Before")));
        QVERIFY(!allWords(pages).contains(QStringLiteral("After")));

        const Page& second = pages.at(1);
        const double ix = second.perInchX(), iy = second.perInchY();
        const QList<Word> pageNo = second.find(QStringLiteral("No."));
        QCOMPARE(pageNo.size(), 1);
        QCOMPARE(second.lineOf(pageNo.first()).section(' ', -3), QStringLiteral("Page No. 2"));
        QVERIFY(qAbs(second.find(QStringLiteral("2")).first().box.left() - 7.8 * ix) < 1.0);
        // The title centred on the page.
        const QList<Word> title = second.find(QStringLiteral("Bookmark"));
        QCOMPARE(second.lineOf(title.first()), QStringLiteral("Web Page Bookmark Report"));
        const Word first = second.find(QStringLiteral("Web")).first();
        const Word last = second.find(QStringLiteral("Report")).first();
        QVERIFY2(qAbs((first.box.left() + last.box.right()) / 2 - second.size.width() / 2) < 1.5,
                 qPrintable(QStringLiteral("%1..%2").arg(first.box.left()).arg(last.box.right())));
        // Column titles and rows where the page model puts them.
        const Word nameTitle = second.find(QStringLiteral("Name")).first();
        // Each title whole. (Titles that nearly touch may come back as one word.)
        QCOMPARE(second.titleLineOf(nameTitle).remove(' '),
                 QStringLiteral(
                     "WebPageNameWebPageAddressDescriptionGroupPrioritySearchWord1DateCreated"));
        QVERIFY(qAbs(nameTitle.box.top() - 0.75 * iy) < 0.1 * iy);
        for (const auto& [title, x] : {std::pair{"Group", 4.6}, {"Priority", 5.2}, {"Search", 5.8}})
            QVERIFY2(qAbs(second.find(QLatin1String(title)).first().box.left() - x * ix) < 1.0,
                     title);
        const Word row1 = second.startingWith(QStringLiteral("Site35-"));
        QVERIFY2(qAbs(row1.box.left() - 0.22 * ix) < 1.0,
                 qPrintable(QString::number(row1.box.left())));
        const Word row2 = second.startingWith(QStringLiteral("Site36-"));
        QVERIFY(qAbs((row2.box.top() - row1.box.top()) - 0.25 * iy) < 1.0);
        QVERIFY(qAbs(row1.box.top() - 1.2 * iy) < 0.3 * iy);
        // Group and priority cut to their narrow columns; the date alone fits the last one.
        QCOMPARE(second.lineOf(row1, 4.7), QStringLiteral("Int… 05… word 03/01/2024"));
        QCOMPARE(second.lineOf(row1), QStringLiteral("Site35-abcdefghij… https://example.or… "
                                                     "Desc-Site35-abcd… Int… 05… word 03/01/2024"));
        // The record without a description leaves that column empty.
        const Page& firstPage = pages.at(0);
        QCOMPARE(firstPage.lineOf(firstPage.startingWith(QStringLiteral("Site05-")), 3.25),
                 QStringLiteral("Int… 05… word 03/01/2024"));
    }

    // Each report selects the records from the start of From to the end of To and, when both
    // name edits are filled, the names between them, a name with a quote included.
    void selection_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("heading");
        QTest::newRow("bookmarks") << "RDURL"
                                   << "Urls.cds"
                                   << "Bookmark";
        QTest::newRow("passwords") << "RDPASS"
                                   << "Passwords.cds"
                                   << "Password";
        QTest::newRow("lists") << "RDLISTS"
                               << "Lists.cds"
                               << "List";
        QTest::newRow("email") << "RDEMAIL"
                               << "EMail.cds"
                               << "EMail";
    }
    void selection() {
        QFETCH(QString, radio);
        QFETCH(QString, table);
        QFETCH(QString, heading);
        auto make = [&](const QString& name, const QString& created) {
            if (table == "Urls.cds")
                return bookmark(name, created);
            if (table == "Passwords.cds")
                return password(name, created);
            if (table == "Lists.cds")
                return list(name, created);
            return message(name, created);
        };
        // Olga and Pete were stored with the older form of the time, at midnight.
        const QList<QVariantMap> records = {make("Bob's", stamp(kFrom)),
                                            make("Carol", stamp(kTo, 23, 59)),
                                            make("Dave", stamp(kFrom.addDays(-1), 23, 59)),
                                            make("Erin", stamp(kTo.addDays(1))),
                                            make("Alice", stamp(kFrom, 12)),
                                            make("Zed", stamp(kTo, 1)),
                                            make("Olga", "20240301000"),
                                            make("Pete", "20240306000")};
        Fixture f({{table, records}});
        QVERIFY(f.loggedIn);
        auto* button = PrntRpt1->findChild<QRadioButton*>(radio);
        QVERIFY(button);

        f.print(button);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        QStringList words = allWords(f.pages());
        QVERIFY(words.contains(heading));
        for (const char* in : {"Bob's", "Carol", "Alice", "Zed", "Olga"})
            QVERIFY2(words.contains(QLatin1String(in)), in);
        for (const char* out : {"Dave", "Erin", "Pete"})
            QVERIFY2(!words.contains(QLatin1String(out)), out);

        // Blanks only in one edit: no name clauses.
        f.print(button, kFrom, kTo, QStringLiteral("B"), QStringLiteral("  "));
        QCOMPARE(
            allWords(f.pages()).filter(QRegularExpression("^(Bob's|Carol|Alice|Zed|Olga)$")).size(),
            5);

        f.print(button, kFrom, kTo, QStringLiteral("Bob's"), QStringLiteral("Carol"));
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        words = allWords(f.pages());
        QVERIFY(words.contains("Bob's"));
        QVERIFY(words.contains("Carol"));
        QVERIFY(!words.contains("Alice"));
        QVERIFY(!words.contains("Zed"));

        // A range from after To selects nothing: the user is told and nothing is printed.
        QVERIFY(QFile::remove(f.pdf()));
        f.print(button, kTo.addDays(1), kTo);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        QVERIFY(messages().contains(
            QStringLiteral("No record falls in the chosen range, so nothing was printed.")));
        QVERIFY(!QFile::exists(f.pdf()));
    }

    // The list report: each list with its pages under it, then a rule; a list whose pages run
    // to the bottom goes on on a new page under a new heading.
    void listReport() {
        QList<QVariantMap> pages = {listPage("Alpha", "AlphaOne"), listPage("Alpha", "AlphaTwo"),
                                    listPage("Delta", "DeltaOne")};
        for (int i = 1; i <= 45; ++i)
            pages.append(listPage("Gamma", QStringLiteral("Gamma%1").arg(i, 2, 10, QChar('0'))));
        Fixture f({{"Lists.cds",
                    {list("Gamma", stamp(kFrom)), list("Alpha", stamp(kFrom)),
                     list("Beta", stamp(kFrom)), list("Delta", stamp(kTo, 18))}},
                   {"ListDetl.cds", pages}});
        QVERIFY(f.loggedIn);
        f.print(PrntRpt1->RDLISTS);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));

        const QList<Page> printed = f.pages();
        QCOMPARE(printed.size(), 2);
        const Page& p1 = printed.at(0);
        const double ix = p1.perInchX(), iy = p1.perInchY();
        auto top = [&](const Page& p, const QString& text) {
            const QList<Word> found = p.find(text);
            return found.isEmpty() ? -1.0 : found.first().box.top() / iy;
        };
        // In name order, each list's pages under it.
        QVERIFY(top(p1, "Alpha") < top(p1, "AlphaOne"));
        QVERIFY(top(p1, "AlphaOne") < top(p1, "AlphaTwo"));
        QVERIFY(top(p1, "AlphaTwo") < top(p1, "Beta"));
        QVERIFY(top(p1, "Beta") < top(p1, "Delta"));
        QVERIFY(top(p1, "Delta") < top(p1, "DeltaOne"));
        QVERIFY(top(p1, "DeltaOne") < top(p1, "Gamma"));
        QCOMPARE(p1.lineOf(p1.find("AlphaOne").first()),
                 QStringLiteral("AlphaOne https://example.org/AlphaOne"));
        QVERIFY(qAbs(p1.find("AlphaOne").first().box.left() - 0.32 * ix) < 1.0);
        QVERIFY(qAbs(p1.find("https://example.org/AlphaOne").first().box.left() - 4.5 * ix) < 1.0);
        QCOMPARE(p1.lineOf(p1.find("Alpha").first()),
                 QStringLiteral("Alpha Alpha-pages Internet 05-Keep 8:00 AM 03/01/2024"));
        // Rows 0.22 inch apart, the first at 1.07; rules after each list.
        QVERIFY(qAbs(top(p1, "AlphaOne") - top(p1, "Alpha") - 0.22) < 0.02);
        int rules = 0;
        for (const Word& w : p1.words)
            rules += w.text == QString(164, '-');
        QCOMPARE(rules, 3);
        // Gamma's pages go on on page 2 under its heading; nothing lies below the last row line.
        QStringList gamma;
        for (const Page& p : printed) {
            for (const Word& w : p.words) {
                QVERIFY2(w.box.top() / iy < 9.6, qPrintable(w.text));
                if (w.text.startsWith("Gamma") && w.text.size() == 7)
                    gamma.append(w.text);
            }
        }
        QCOMPARE(gamma.size(), 45);
        QCOMPARE(gamma.first(), QStringLiteral("Gamma01"));
        QCOMPARE(gamma.last(), QStringLiteral("Gamma45"));
        const Page& p2 = printed.at(1);
        QCOMPARE(p2.titleLineOf(p2.find("Name").first()),
                 QStringLiteral("List Name Description Icon Group Priority Run Time Date Created"));
        QCOMPARE(p2.lineOf(p2.find("No.").first()).section(' ', -3), QStringLiteral("Page No. 2"));
        QCOMPARE(p2.words.last().text, QString(164, '-')); // Gamma's rule closes the report
    }

    // The e-mail report: each message, its body as one line, its attachments, then a rule.
    void emailReport() {
        Fixture f({{"EMail.cds", {message("bob@example.org", stamp(kTo, 20), "Short")}},
                   {"EMailAtth.cds", {}}});
        QVERIFY(f.loggedIn);
        TClientDataSet* attachments = Corvel1->ClientDataSet9;
        TClientDataSet* mail = Corvel1->ClientDataSet6;
        mail->Append();
        mail->FieldByName("FrmAddr")->setAsString("ann@example.org");
        mail->FieldByName("ToAddr")->setAsString("me@example.org");
        mail->FieldByName("Subject")->setAsString("Greetings");
        mail->FieldByName("SentReceived")->setAsString("R");
        mail->FieldByName("Message")->setAsString("Hello there\r\nsecond line");
        mail->FieldByName("MsgDateFlop")->setAsString(stamp(kFrom, 8));
        mail->Post();
        const qint64 id = mail->FieldByName("ID")->AsLargeInt();
        for (const char* file : {"EMailAttm/notes.txt", "EMailAttm/photo.png"}) {
            attachments->Append();
            attachments->FieldByName("EMailID")->setAsLargeInt(id);
            attachments->FieldByName("FileLocation")->setAsString(QLatin1String(file));
            attachments->FieldByName("FileExt")->setAsString(QLatin1String(file).right(4));
            attachments->Post();
        }
        f.print(PrntRpt1->RDEMAIL);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));

        const QList<Page> printed = f.pages();
        QCOMPARE(printed.size(), 1);
        const Page& p = printed.first();
        const double ix = p.perInchX();
        QCOMPARE(p.titleLineOf(p.find("From").first()),
                 QStringLiteral("From Address To Address Subject Message Message Date"));
        QCOMPARE(p.lineOf(p.find("EMail").first()), QStringLiteral("EMail Report"));
        const Word ann = p.find("ann@example.org").first();
        QCOMPARE(p.lineOf(ann),
                 QStringLiteral("ann@example.org me@example.org Greetings R 03/01/2024 08:00"));
        const Word hello = p.find("Hello").first();
        QCOMPARE(p.lineOf(hello), QStringLiteral("Hello there second line"));
        QVERIFY(qAbs(hello.box.left() - 0.28 * ix) < 1.0);
        const Word notes = p.find("EMailAttm/notes.txt").first();
        QCOMPARE(p.lineOf(notes), QStringLiteral("EMailAttm/notes.txt .txt"));
        QVERIFY(qAbs(notes.box.left() - 0.32 * ix) < 1.0);
        QVERIFY(p.find("EMailAttm/photo.png").first().box.top() > notes.box.top());
        QVERIFY(notes.box.top() > hello.box.top());
        int rules = 0;
        for (const Word& w : p.words)
            rules += w.text.startsWith(QString(150, '-'));
        QCOMPARE(rules, 2);
    }

    // The password report prints the user ID and never the password; 38 rows fill a page.
    void passwordReport() {
        QList<QVariantMap> records;
        for (int i = 1; i <= 40; ++i)
            records.append(
                password(QStringLiteral("Bank%1").arg(i, 2, 10, QChar('0')), stamp(kFrom, 9)));
        Fixture f({{"Passwords.cds", records}});
        QVERIFY(f.loggedIn);
        f.print(PrntRpt1->RDPASS);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        const QList<Page> printed = f.pages();
        QCOMPARE(printed.size(), 2);
        QCOMPARE(printed.at(0).find("Bank38").size(), 1);
        QCOMPARE(printed.at(1).find("Bank39").size(), 1);
        const Page& p = printed.first();
        // Address, group and user ID cut to their columns.
        QCOMPARE(p.lineOf(p.find("Bank01").first()),
                 QStringLiteral("Bank01 https://example.org/B… login Inte… 05-Keep Bank0… "
                                "03/01/2024"));
        QVERIFY(qAbs(p.find("Bank0…").first().box.left() - 6.4 * p.perInchX()) < 1.0);
        QCOMPARE(p.titleLineOf(p.find("User").first()),
                 QStringLiteral("Web Page Name Web Page Address Description Group Priority User "
                                "ID Date Created"));
        QVERIFY(!allWords(printed).join(' ').contains("S3cr3tPw"));
    }

    // Stored dates print as the day and, where the stored text says it without doubt and the
    // column has room, the time: never a time the text does not hold.
    void printedDates_data() {
        QTest::addColumn<bool>("bookmarks");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("printed");
        // The bookmark report's date column (10 points from 7.05 inches) holds the day alone.
        QTest::newRow("bookmark, older 09:15:0") << true << "202201109150"
                                                 << "01/10/2022";
        QTest::newRow("bookmark, padded 09:15:00") << true << "20220110091500"
                                                   << "01/10/2022";
        QTest::newRow("email, padded 09:15:00") << false << "20220110091500"
                                                << "01/10/2022 09:15";
        QTest::newRow("email, older 09:15:0") << false << "202201109150"
                                              << "01/10/2022";
        QTest::newRow("email, older 10:05:07") << false << "202201101057"
                                               << "01/10/2022";
        QTest::newRow("email, older 07:08:09") << false << "20220110789"
                                               << "01/10/2022 07:08";
        QTest::newRow("email, older 09:30:05") << false << "202201109305"
                                               << "01/10/2022 09:30";
        QTest::newRow("email, older 17:28:39") << false << "20220110172839"
                                               << "01/10/2022 17:28";
        QTest::newRow("email, older midnight") << false << "20220110000"
                                               << "01/10/2022 00:00";
    }
    void printedDates() {
        QFETCH(bool, bookmarks);
        QFETCH(QString, stored);
        QFETCH(QString, printed);
        const QDate day(2022, 1, 10);
        Fixture f(bookmarks ? QMap<QString, QList<QVariantMap>>{{"Urls.cds", {bookmark("Ann", stored)}}}
                            : QMap<QString, QList<QVariantMap>>{
                                  {"EMail.cds", {message("ann@example.org", stored)}}});
        QVERIFY(f.loggedIn);
        f.print(bookmarks ? PrntRpt1->RDURL : PrntRpt1->RDEMAIL, day, day);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        const QList<Page> pages = f.pages();
        QCOMPARE(pages.size(), 1);
        const Page& p = pages.first();
        const QList<Word> row = p.find(bookmarks ? "Ann" : "ann@example.org");
        QCOMPARE(row.size(), 1);
        QCOMPARE(p.lineOf(row.first(), bookmarks ? 7.05 : 6.9), printed);
    }

    // Every column's text ends before the next column begins, and nothing, the rules included,
    // reaches past the right edge of the printed area.
    void columnsStayInside_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("rowStart");
        QTest::addColumn<QList<double>>("rowColumns");
        QTest::addColumn<QString>("titleStart");
        QTest::addColumn<QList<double>>("titleColumns");
        QTest::addColumn<QString>("detailStart");
        QTest::addColumn<QList<double>>("detailColumns");
        const QList<double> urlTitles{0.2, 1.9, 3.2, 4.6, 5.2, 5.8, 7.1};
        QTest::newRow("bookmarks") << "RDURL"
                                   << "Wname" << QList<double>{0.22, 1.7, 3.25, 4.7, 5.15, 5.52, 7.05}
                                   << "Description" << urlTitles << QString() << QList<double>();
        QTest::newRow("passwords") << "RDPASS"
                                   << "Wname" << QList<double>{0.22, 1.7, 3.25, 4.7, 5.15, 6.4, 7.05}
                                   << "Description" << urlTitles << QString() << QList<double>();
        QTest::newRow("lists") << "RDLISTS"
                               << "Wname" << QList<double>{0.22, 1.7, 3.1, 4.6, 5.15, 6.2, 7.05}
                               << "Description" << QList<double>{0.2, 1.7, 3.1, 4.6, 5.2, 6.23, 7.1}
                               << "Wpage" << QList<double>{0.32, 4.5};
        QTest::newRow("email") << "RDEMAIL"
                               << "Wname" << QList<double>{0.22, 1.7, 3.1, 6.2, 6.9} << "Subject"
                               << QList<double>{0.2, 1.7, 3.1, 4.1, 7.1} << "Wdoc"
                               << QList<double>{0.32, 4.5};
    }
    void columnsStayInside() {
        QFETCH(QString, radio);
        QFETCH(QString, rowStart);
        QFETCH(QList<double>, rowColumns);
        QFETCH(QString, titleStart);
        QFETCH(QList<double>, titleColumns);
        QFETCH(QString, detailStart);
        QFETCH(QList<double>, detailColumns);
        // Wide letters in every field, each as long as its table lets it be.
        const QString w = QString(40, 'W');
        const QString created = stamp(kFrom, 17, 45);
        const QMap<QString, QList<QVariantMap>> tables{
            {"Urls.cds",
             {{{"LocationName", "Wname" + w}, {"URL", "https://" + w}, {"Description", w},
               {"Group", "Wgroup"}, {"Priority", "Wpriority" + w}, {"Search1", "Wsearch" + w},
               {"DateCreated", created}}}},
            {"Passwords.cds",
             {{{"URLPassName", "Wname" + w}, {"URLPassLoct", "https://" + w}, {"PassDescrp", w},
               {"Group", "Wgroup"}, {"Priority", "Wpriority" + w}, {"UserID", "Wuser" + w},
               {"DateCreated", created}}}},
            {"Lists.cds",
             {{{"ListName", "Wname" + w}, {"ListDescription", w}, {"ListIcon", "Wicon" + w},
               {"Group", "Wgroup"}, {"Priority", "Wpriority" + w}, {"StartTime", "10:30 PM"},
               {"DateCreated", created}}}},
            {"ListDetl.cds",
             {{{"ListName", "Wname" + w}, {"URLName", "Wpage" + w + w},
               {"URLLocation", "https://" + w + w}}}},
            {"EMail.cds",
             {{{"FrmAddr", "Wname" + w}, {"ToAddr", "Wto" + w}, {"Subject", w + w + w + w},
               {"SentReceived", "R"}, {"Message", w + w + w + w + w}, {"MsgDateFlop", created}}}},
            {"EMailAtth.cds",
             {{{"EMailID", 1}, {"FileLocation", "Wdoc" + w + w}, {"FileExt", ".W" + w + w}}}}};
        Fixture f(tables);
        QVERIFY(f.loggedIn);
        f.print(PrntRpt1->findChild<QRadioButton*>(radio));
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        const QList<Page> pages = f.pages();
        QCOMPARE(pages.size(), 1);
        const Page& p = pages.first();
        const double ix = p.perInchX();

        // Each word of the line of the word that begins with start lies inside the column it
        // begins in; columns begin at the given inches, the last ends at the right edge.
        auto checkLine = [&](const QString& start, const QList<double>& columns) {
            const Word first = p.startingWith(start);
            QVERIFY2(!first.text.isEmpty(), qPrintable(start));
            int words = 0;
            for (const Word& word : p.words) {
                if (qAbs(word.box.top() - first.box.top()) >= 1.0)
                    continue;
                ++words;
                qsizetype column = 0;
                while (column + 1 < columns.size() && columns.at(column + 1) * ix <= word.box.left() + 1.0)
                    ++column;
                const double end = column + 1 < columns.size() ? columns.at(column + 1) : kRightEdge;
                QVERIFY2(word.box.right() <= end * ix + 0.5,
                         qPrintable(QStringLiteral("%1 ends at %2 in, its column at %3 in")
                                        .arg(word.text)
                                        .arg(word.box.right() / ix)
                                        .arg(end)));
            }
            QVERIFY2(words >= columns.size(), qPrintable(p.lineOf(first)));
        };
        checkLine(rowStart, rowColumns);
        checkLine(titleStart, titleColumns);
        if (!detailStart.isEmpty())
            checkLine(detailStart, detailColumns);
        // The texts cut are marked.
        QVERIFY2(p.startingWith(rowStart).text.endsWith(kEllipsis),
                 qPrintable(p.startingWith(rowStart).text));
        // The heading rule, the rules under records and everything else.
        int rules = 0;
        for (const Word& word : p.words) {
            rules += word.text.startsWith(QStringLiteral("----------"));
            QVERIFY2(word.box.right() <= kRightEdge * ix + 0.5,
                     qPrintable(QStringLiteral("%1 ends at %2 in").arg(word.text).arg(word.box.right() / ix)));
        }
        QCOMPARE(rules, detailStart.isEmpty() ? 1 : 2);
    }

    // A print server that takes the connection and never answers: the wait is bounded, the
    // window keeps drawing meanwhile with its controls off, and the user is told the cause.
    void silentPrintServer() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The server this thread names is the one asked, whichever thread asks it.
        const QByteArray server = "127.0.0.1:" + QByteArray::number(silent.serverPort());
        cupsSetServer(server.constData());
        struct Restore {
            ~Restore() {
                cupsSetServer(nullptr);
                TPrinter::setServerWait(10000);
            }
        } restore;
        QCOMPARE(TPrinter::serverWait(), 10000); // the wait the user gets
        TPrinter::setServerWait(1500);

        Fixture f({{"Urls.cds", {bookmark("Alpha", stamp(kFrom))}}});
        QVERIFY(f.loggedIn);
        TPrinter::setPdfOutput(QString());
        TPrntRpt1* d = PrntRpt1;
        d->show();
        // Counts what the dialog draws while the report waits, and whether its controls are on.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        d->installEventFilter(&paints);
        int ticks = 0, enabledTicks = 0;
        QTimer drawing;
        QObject::connect(&drawing, &QTimer::timeout, [&] {
            ++ticks;
            enabledTicks += d->OKBtn->isEnabled() ? 1 : 0;
            d->update();
        });
        drawing.start(100);
        f.print(d->RDURL);
        drawing.stop();
        d->removeEventFilter(&paints);

        QCOMPARE(f.program->errors(), QStringList("The print server did not answer"));
        QVERIFY2(ticks > 0 && paints.count > 0,
                 qPrintable(QStringLiteral("%1 ticks, %2 paints").arg(ticks).arg(paints.count)));
        QCOMPARE(enabledTicks, 0);
        QVERIFY(d->OKBtn->isEnabled());
        QVERIFY(!Printer()->Printing());
        d->close();
    }

    // The dialog: captions per report, the To date today at each showing, the From date kept,
    // the filters cleared at closing (the list pages' one kept), Help on the reports topic.
    void dialog() {
        Fixture f({{"Lists.cds", {list("Alpha", stamp(kFrom))}},
                   {"ListDetl.cds", {listPage("Alpha", "AlphaOne")}}});
        QVERIFY(f.loggedIn);
        DialogSeam::clearRecords();
        DialogSeam::setModalDriver([](QDialog* dialog) { dialog->close(); });
        Corvel1->TRptBtn->click();
        QVERIFY(std::any_of(DialogSeam::records().begin(), DialogSeam::records().end(),
                            [](const DialogSeam::Record& r) {
                                return r.kind == "modal" && r.text.contains("PrntRpt1");
                            }));
        TPrntRpt1* d = PrntRpt1;
        d->show();
        QCOMPARE(d->CalendarEdit2->date(), kToday);
        QCOMPARE(d->CalendarEdit1->date(), QDate(2014, 1, 1));
        QCOMPARE(d->MULTPLYFONT, 1);
        const QList<std::pair<QRadioButton*, QStringList>> captions = {
            {d->RDPASS, {"Enter Begin Password Web Page Name", "Enter End Web Password Page Name"}},
            {d->RDLISTS, {"Enter Begin Web Page List Name", "Enter End Web Page List Name"}},
            {d->RDEMAIL, {"Enter Begin EMail Address", "Enter End EMail Address"}},
            {d->RDURL, {"Enter Begin Web Page Name", "Enter End Web Page Name"}}};
        d->Edit1->setText("kept");
        for (const auto& [button, texts] : captions) {
            button->click();
            QCOMPARE(QStringList({d->Label5->text(), d->Label4->text()}), texts);
        }
        QCOMPARE(d->Edit1->text(), QStringLiteral("kept"));

        f.print(d->RDLISTS);
        QVERIFY(!Corvel1->ClientDataSet4->Filter().isEmpty());
        const QString pageFilter = Corvel1->ClientDataSet5->Filter();
        QCOMPARE(pageFilter, QStringLiteral("[ListName] = 'Alpha'"));
        d->CalendarEdit1->setDate(QDate(2020, 2, 2));
        d->close();
        QVERIFY(!Globals->REPORTS_FLG);
        for (TClientDataSet* t :
             {Corvel1->ClientDataSet2, Corvel1->ClientDataSet3, Corvel1->ClientDataSet4,
              Corvel1->ClientDataSet6, Corvel1->ClientDataSet9})
            QVERIFY2(t->Filter().isEmpty(), qPrintable(t->objectName()));
        QCOMPARE(Corvel1->ClientDataSet5->Filter(), pageFilter);

        Clock::setNow(QDateTime(kToday.addDays(1), QTime(9, 0)));
        d->show();
        QCOMPARE(d->CalendarEdit2->date(), kToday.addDays(1));
        QCOMPARE(d->CalendarEdit1->date(), QDate(2020, 2, 2));

        d->HelpBtn->click();
        QVERIFY(HelpWin1->isVisible());
        d->close();
    }

    // A job that cannot begin, or that fails half way, is dropped whole: no file is left, the
    // cursors come back and the error names the cause.
    void printerFailure_data() {
        QTest::addColumn<bool>("halfWay");
        QTest::newRow("cannot begin") << false;
        QTest::newRow("half way") << true;
    }
    void printerFailure() {
        QFETCH(bool, halfWay);
        Fixture f({{"Lists.cds", {list("Alpha", stamp(kFrom)), list("Beta", stamp(kFrom))}},
                   {"ListDetl.cds", {listPage("Alpha", "AlphaOne")}}});
        QVERIFY(f.loggedIn);
        QString output = f.pdf();
        if (halfWay) {
            // The pages of the lists can no longer be read once the first row is drawn.
            Corvel1->ClientDataSet5->Close();
        } else {
            output = f.root.file("missing-folder/report.pdf");
            TPrinter::setPdfOutput(output);
        }
        f.print(PrntRpt1->RDLISTS);
        QCOMPARE(f.program->errors().size(), 1);
        const QString error = f.program->errors().first();
        QVERIFY2(error.contains(halfWay ? "not open" : "could not begin"), qPrintable(error));
        QVERIFY(!QFile::exists(output));
        QCOMPARE(PrntRpt1->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(PrntRpt1->OKBtn->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!Printer()->Printing());
        PrntRpt1->close();
    }

    // Through a real CUPS server: without a default printer the user is told and no job is
    // made; with the PDF queue as default the report comes out of it.
    void throughCups() {
        if (::geteuid() != 0 || !QFile::exists("/usr/sbin/cupsd"))
            QSKIP("needs root and cupsd");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);
        const QString cupsDir = dir.filePath("cups");
        ScriptPeer cups(QStringLiteral("cups.py"));
        QVERIFY2(cups.start(cupsDir), qPrintable(cups.failure()));
        struct Stop {
            ScriptPeer& peer;
            ~Stop() { peer.stop(); }
        } stop{cups};
        const QByteArray server = "127.0.0.1:" + QByteArray::number(cups.plainPort());
        qputenv("CUPS_SERVER", server);
        cupsSetServer(server.constData());
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

        Fixture f(
            {{"Urls.cds", {bookmark("Alpha", stamp(kFrom)), bookmark("Omega", stamp(kTo, 17))}}});
        QVERIFY(f.loggedIn);
        TPrinter::setPdfOutput(QString());
        auto lpstat = [&](const QStringList& args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("CUPS_SERVER", QString::fromLatin1(server));
            p.setProcessEnvironment(env);
            p.start("lpstat", args);
            p.waitForFinished(10000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        const QString out = cupsDir + "/out/job.pdf";

        f.print(PrntRpt1->RDURL);
        QCOMPARE(f.program->errors(),
                 QStringList("No printer is set up. Set up a default printer and print the report "
                             "again."));
        QCOMPARE(lpstat({"-W", "all", "-o"}), QString());
        QVERIFY(!QFile::exists(out));

        QProcess queue;
        queue.start("/usr/bin/python3", {peersDir() + "/cups.py", "queue", cupsDir});
        QVERIFY(queue.waitForFinished(30000));
        QVERIFY2(queue.exitCode() == 0, queue.readAllStandardError().constData());
        ErrorReporter::clear();
        f.print(PrntRpt1->RDURL);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        QVERIFY(
            waitFor([&] { return QFileInfo(out).size() > 0 && lpstat({"-o"}).isEmpty(); }, 60000));
        const QList<Page> pages = readPdf(out);
        QCOMPARE(pages.size(), 1);
        const QStringList words = allWords(pages);
        for (const char* w : {"Web", "Bookmark", "Report", "Alpha", "Omega", "Page", "No."})
            QVERIFY2(words.contains(QLatin1String(w)), w);
        // The column titles whole, as a reader of the text takes them from the page.
        QProcess text;
        text.start("pdftotext", {"-raw", out, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString raw = QString::fromUtf8(text.readAllStandardOutput());
        for (const char* title : {"Web Page Name", "Web Page Address", "Description",
                                  "Search Word 1", "Date Created"})
            QVERIFY2(raw.contains(QLatin1String(title)), qPrintable(title + QStringLiteral("\n") + raw));
        QCOMPARE(lpstat({"-W", "completed", "-o"}).split('\n').size(), 1);
        PrntRpt1->close();
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
