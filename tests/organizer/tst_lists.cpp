// The "Lists" tab: the list editor and its page box, links dropped as pages, running a list
// page by page, the quarter-hour schedule and deleting pages and lists, driven through the real
// main window.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {
// A fixed day and time that every Fixture sets on Clock before the program starts, so stamps the
// program writes can be compared exactly: kNow comes back as "20240304050607" in a new list's
// DateCreated and as its LastUpdated.
const QDate kToday(2024, 3, 4);
const QDateTime kNow(kToday, QTime(5, 6, 7));

// The exact warning the program gives when the list name field is marked and the list still has
// pages; it names Alpha because the refused row of deleteRules works on Alpha.
const QString kRefusal = QStringLiteral(
    "You Cannot Delete Alpha since URLs are attached to List. Please Delete the URLs on the List "
    "below first.");

// One row of the Lists table as a test wants it; the defaults are the editor's default start time
// and run time items, so most lists need only a name.
struct ListRow {
    QString name;
    QString startTime = QStringLiteral(" 8:00 AM");
    QString runTime = QStringLiteral(" 1 Minute");
    bool autoRun = false;
};

// One row of the pages table: the owning list's name, the URL and the stored display name.
struct PageRow {
    QString list;
    QString url;
    QString name = QStringLiteral("stored page"); // the display name kept with the page
};

// An empty string becomes a null value in the table, so a row can have no start time or run time
// at all, as in the "no start time" schedule row or the empty run time row.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A data root with the given lists and pages, logged in as "Samples". Message boxes are
// recorded and answered by `answer` (Yes to questions, OK to warnings unless a test says else).
class Fixture {
public:
    // Builds the Samples tables on disk before the program starts, because logging in loads them.
    // Each list row holds, in order: the name, a description "<name> pages", two nulls, group
    // "Internet", priority "05-Keep", start time, run time, a null, the auto-run flag and a fixed
    // string. The clock is set first so anything stamped during start-up uses kNow.
    Fixture(const QList<ListRow>& lists, const QList<PageRow>& pages) {
        Clock::setNow(kNow);
        QDir().mkpath(root.file("Samples"));
        QList<QVariantList> listRows;
        for (const ListRow& l : lists)
            listRows.append({l.name, l.name + QStringLiteral(" pages"), QVariant(), QVariant(),
                             "Internet", "05-Keep", textOrNull(l.startTime), textOrNull(l.runTime),
                             QVariant(), l.autoRun, "2024301000"});
        // Lists are written in the given order, and the file checks later expect new lists
        // appended after them.
        writeTable(listsFile(), "Lists.cds", listRows);
        QList<QVariantList> pageRows;
        // A page row is the list name, display name, URL and the same fixed string as the list
        // rows.
        for (const PageRow& p : pages)
            pageRows.append({p.list, p.name, p.url, "2024301000"});
        writeTable(pagesFile(), "ListDetl.cds", pageRows);

        restart();
    }
    // Ends the program (if it runs) and starts it again on the same data root.
    void restart() {
        // The running program is ended before the new one is built, so two programs never share
        // the data root at once.
        program.reset();
        program = std::make_unique<ProgramUnderTest>();
        // The message seam is installed again after each start. Every text shown is recorded in
        // `asked`; a test's `answer` decides the button, otherwise a question offering Yes gets
        // Yes and anything else gets OK.
        DialogSeam::setMessageAnswer([this](const QString& text, int buttons) {
            asked.append(text);
            if (answer)
                return answer(text, buttons);
            return (buttons & mbYes) ? int(mrYes) : int(mrOk);
        });
        loggedIn = program->showAndLogIn();
    }
    // The fixed clock and the schedule switch outlive the fixture, so they are reset here or they
    // would reach the next test function.
    ~Fixture() {
        program.reset();
        Clock::setNow(QDateTime());
        Globals->RUNLIST_FLG = false;
    }
    QString listsFile() const { return root.file("Samples/Lists.cds"); }
    QString pagesFile() const { return root.file("Samples/ListDetl.cds"); }
    // The two tables the program keeps in memory; every check of unsaved state reads them.
    TClientDataSet* lists() const { return Corvel1->ClientDataSet4; }
    TClientDataSet* pages() const { return Corvel1->ClientDataSet5; }
    // Reads the named field of the Lists table's current record, the record the editor shows.
    QString field(const QString& name) const { return lists()->FieldByName(name)->AsString(); }

    // Makes the list current by a click on its tile, from the list tiles by name: the Lists
    // table is then filtered to that list, as the tile view leaves it.
    void select(const QString& list) const {
        // The list tiles are first shown by name, so a tile with the list's own caption exists to
        // click.
        Corvel1->PopupMenu3->findChild<QAction*>("MenuItem17")->trigger();
        clickTile(Corvel1->TileList4, list);
        // Picking a tile leaves the Lists table filtered to that one name; these two checks fail
        // the caller at once if the click picked another list.
        QCOMPARE(lists()->Filter(), "[ListName] = '" + list + "'");
        QCOMPARE(Corvel1->Edit29->text(), list);
    }
    // Selects the page in the page box.
    void selectPage(const QString& url) const {
        // An exact match, so one URL never selects another that only starts like it.
        const auto found = Corvel1->ListBox1->findItems(url, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(url));
        Corvel1->ListBox1->setCurrentItem(found.first());
    }
    QStringList pageBox() const {
        QStringList items;
        for (int i = 0; i < Corvel1->ListBox1->count(); ++i)
            items.append(Corvel1->ListBox1->item(i)->text());
        return items;
    }
    // The list names and the pages' list names held in memory, unfiltered.
    QStringList listNames() const { return column(lists(), 1); }
    // `column` clears the table's filter to read every row and leaves it cleared, so a check of
    // the filter has to come before these calls.
    QStringList pageLocations() const { return column(pages(), 3); }
    // Reads one column of every row through ViewText, which counts columns its own way: the list
    // name is read as 1 and the page URL as 3.
    static QStringList column(TClientDataSet* table, int field) {
        table->setFilter(QString());
        QStringList values;
        for (int row = 0; row < table->RecordCount(); ++row)
            values.append(table->ViewText(row, field));
        return values;
    }
    // The run button's picture shows the run state: "Item13" when no list runs and "Item14" while
    // one does.
    QString runPicture() const { return Corvel1->TLRunBtn->property("picture").toString(); }
    // Sets the clock and lets the schedule's timer fire.
    void scheduleTickAt(const QString& hhmm, const QDate& day = kToday) const {
        Clock::setNow(QDateTime(day, QTime::fromString(hhmm, QStringLiteral("HH:mm"))));
        Corvel1->Timer3Timer();
    }

    // The temp root is declared first, so it exists before any program starts and is still there
    // while the program is ended.
    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    // Records every page the program opens, in order; run and schedule checks compare its `opened`
    // list.
    OpenedPages browser;
    QStringList asked;
    // An optional answer for message boxes; when null, `restart`'s rule of Yes or OK applies.
    std::function<int(const QString&, int)> answer;
    bool loggedIn = false;
};

// Types text key by key into a box, letters outside ASCII included.
void typeInto(QWidget* box, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Maps a data row's target name to the widget that receives the drop. The page box and the memo
// are scroll areas, so the drop goes to their viewport; any other name goes to the panel.
QWidget* dropTarget(const QString& name) {
    if (name == "page box")
        return Corvel1->ListBox1->viewport();
    if (name == "memo")
        return Corvel1->Memo3->viewport();
    return Corvel1->Panel4;
}

// Two lists with only their names, so both take the default start and run times and have auto-run
// off.
const QList<ListRow> kTwoLists = {{"Alpha"}, {"Beta"}};
const QList<PageRow> kAlphaPages = {{"Alpha", "https://a1.example/"},
                                    {"Alpha", "https://a2.example/"}};
} // namespace

// Qt Test runs each private slot as a test function, and a slot ending in _data supplies the rows
// for the function of the same name.
class ListsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function, so the next one always starts from the temp directory as its
    // current directory.
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void editorBoxes();
    void newListHasDefaultsAndSaves();
    void saveWithoutEditIsRefused();
    void loginLoadsPageBoxAndSchedule();
    void dropAddsPages_data();
    void dropAddsPages();
    void displayName_data();
    void displayName();
    void runOpensPagesOneByOne_data();
    void runOpensPagesOneByOne();
    void runAnsweredNoStoppedOrSwitched();
    void runQuestionActsOnTheNamedList();
    void schedule_data();
    void schedule();
    void scheduledStartReplacesRunWithoutQuestion();
    void scheduleWaitsWhileNoUserIsLoggedIn();
    void saveKeepsTheListForDrops_data();
    void saveKeepsTheListForDrops();
    void scheduleLeavesTheListBeingTyped();
    void saveKeepsTheListPickedByItsTile_data();
    void saveKeepsTheListPickedByItsTile();
    void renameTakesThePagesAlong_data();
    void renameTakesThePagesAlong();
    void scheduledStartOnceAcrossRestarts_data();
    void scheduledStartOnceAcrossRestarts();
    void emptyListDueBesideAFullOne_data();
    void emptyListDueBesideAFullOne();
    void deleteRules_data();
    void deleteRules();
    void deleteQuestionsActOnTheNamedRecord();
    void deleteTakesOnlyThePageOfTheShownList();
    void lastPageThenTheList();
    void focusMarksAndPageBoxClicks();
    void iconChoice_data();
    void iconChoice();
    void arraysNeverOverflow();
};

// Runs without a fixture or a login, so the boxes show only what the window's layout sets.
void ListsTest::editorBoxes() {
    TempDataRoot root;
    ProgramUnderTest program;
    // Before anything is loaded the boxes show the layout's choices.
    QCOMPARE(Corvel1->CMBTIME->count(), 96);
    QCOMPARE(Corvel1->CMBTIME->currentText(), QString(" 8:00 AM"));
    QCOMPARE(Corvel1->CMBDURT->currentText(), QString(" 1 Minute"));
    // Item 24 is written " 6:00AM", with no blank before AM, and the check keeps that text
    // exactly.
    const QList<std::pair<int, QString>> times = {
        {0, "12:00 AM"},  {1, "12:15 AM"},  {4, " 1:00 AM"},  {24, " 6:00AM"},  {25, " 6:15 AM"},
        {32, " 8:00 AM"}, {47, "11:45 AM"}, {48, "12:00 PM"}, {52, " 1:00 PM"}, {95, "11:45 PM"}};
    for (const auto& [i, text] : times)
        QCOMPARE(Corvel1->CMBTIME->itemText(i), text);
    QStringList durations;
    for (int i = 0; i < Corvel1->CMBDURT->count(); ++i)
        durations.append(Corvel1->CMBDURT->itemText(i));
    QCOMPARE(durations,
             (QStringList{"30 Seconds", " 1 Minute", " 2 Minutes", " 3 Minutes", " 4 Minutes",
                          " 5 Minutes", " 6 Minutes", " 7 Minutes", " 8 Minutes", " 9 Minutes",
                          "10 Minutes", "12 Minutes", "15 Minutes", "20 Minutes", "30 Minutes"}));
    for (const char* name : {"TLPriorBtn", "TLNextBtn", "TLRunBtn"})
        QVERIFY(Corvel1->Panel4->findChild<QToolButton*>(name));
}

void ListsTest::newListHasDefaultsAndSaves() {
    // Morning is stored with " 6:00AM" and "30 Minutes", which are items 24 and 14 of the two
    // boxes.
    Fixture f({{"Morning", " 6:00AM", "30 Minutes"}}, {});
    QVERIFY(f.loggedIn);
    // A stored start time without its blank still selects its item.
    QCOMPARE(Corvel1->CMBTIME->currentIndex(), 24);
    QCOMPARE(Corvel1->CMBDURT->currentIndex(), 14);

    Corvel1->TLAddBtn->click();
    // A new record starts with the default start time, run time, group and priority, and with
    // DateCreated stamped from the fixed clock.
    QCOMPARE(f.lists()->State(), DataSetState::Insert);
    QCOMPARE(f.field("StartTime"), QString(" 8:00 AM"));
    QCOMPARE(f.field("RunTime"), QString(" 1 Minute"));
    QCOMPARE(f.field("Group"), QString("Internet"));
    QCOMPARE(f.field("Priority"), QString("05-Keep"));
    QCOMPARE(f.field("DateCreated"), QString("20240304050607"));
    QVERIFY(f.lists()->FieldByName("AutoRun")->IsNull());
    QCOMPARE(Corvel1->CMBTIME->currentText(), QString(" 8:00 AM"));
    QCOMPARE(Corvel1->CMBDURT->currentText(), QString(" 1 Minute"));
    QVERIFY(!Corvel1->CHKAUTORUN->isChecked());

    QTest::keyClicks(Corvel1->Edit29, "Evening");
    QTest::keyClicks(Corvel1->Edit18, "Read later");
    Corvel1->CMBDURT->setCurrentIndex(2);
    // setCurrentIndex alone does not emit `activated`, so the signal is sent by hand as a user's
    // choice would send it.
    emit Corvel1->CMBDURT->activated(2);
    Corvel1->TLSaveBtn->click();
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
    // The saved list is appended to the file after Morning, with the run time of item 2.
    QCOMPARE(readColumn(f.listsFile(), "ListName"), (QStringList{"Morning", "Evening"}));
    QCOMPARE(readColumn(f.listsFile(), "RunTime"), (QStringList{"30 Minutes", " 2 Minutes"}));
    QVERIFY(f.lists()->Locate("ListName", "Evening"));
    QCOMPARE(f.lists()->FieldByName("LastUpdated")->AsDateTime(), kNow);
    // The schedule knows the new list; the tiles show the lists by name.
    QCOMPARE(Corvel1->LIST_COUNT, 2);
    QCOMPARE(Corvel1->LISTNAME_ARR[0], QString("Evening"));
    QCOMPARE(Corvel1->LISTTIME_ARR[0], QString("8:00 AM"));
    QCOMPARE(Corvel1->LST_INDEX, QString("A"));
    QCOMPARE(tileCaptions(Corvel1->TileList4), (QStringList{"Evening", "Morning"}));

    // A list saved without a description gets its tile too, also after "Sort by Name".
    Corvel1->TLAddBtn->click();
    QTest::keyClicks(Corvel1->Edit29, "Noon");
    Corvel1->TLSaveBtn->click();
    QCOMPARE(tileCaptions(Corvel1->TileList4), (QStringList{"Evening", "Morning", "Noon"}));
    Corvel1->PopupMenu3->findChild<QAction*>("MenuItem17")->trigger();
    QCOMPARE(tileCaptions(Corvel1->TileList4), (QStringList{"Evening", "Morning", "Noon"}));
}

// Saving while the table is only browsed reports one error and writes nothing.
void ListsTest::saveWithoutEditIsRefused() {
    Fixture f(kTwoLists, {});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    Corvel1->TLSaveBtn->click();
    QCOMPARE(f.program->errors().size(), 1);
    QCOMPARE(f.lists()->State(), DataSetState::Browse);
    QCOMPARE(f.listNames(), (QStringList{"Alpha", "Beta"}));
}

void ListsTest::loginLoadsPageBoxAndSchedule() {
    Fixture f({{"Alpha", " 9:30 AM"}, {"Beta"}},
              {{"Alpha", "https://a1.example/"}, {"Beta", "https://b1.example/"}});
    QVERIFY(f.loggedIn);
    // The schedule arrays are filled at log-in in file order, and " 9:30 AM" is kept as "9:30 AM".
    QCOMPARE(Corvel1->LIST_COUNT, 2);
    QCOMPARE(Corvel1->LISTNAME_ARR[0], QString("Alpha"));
    QCOMPARE(Corvel1->LISTTIME_ARR[0], QString("9:30 AM"));
    QCOMPARE(Corvel1->LISTNAME_ARR[1], QString("Beta"));
    // The page box shows the pages of the list the editor shows.
    f.select("Beta");
    QCOMPARE(f.pageBox(), QStringList{"https://b1.example/"});
    f.select("Alpha");
    QCOMPARE(f.pageBox(), QStringList{"https://a1.example/"});
    // A step with the Next button refills it and leaves the pages table filtered to the list.
    Corvel1->PopupMenu3->findChild<QAction*>("MenuItem17")->trigger();
    // In the name view, Next from Alpha goes to Beta.
    Corvel1->TLNextBtn->click();
    QCOMPARE(Corvel1->Edit29->text(), QString("Beta"));
    QCOMPARE(f.pageBox(), QStringList{"https://b1.example/"});
    QCOMPARE(f.pages()->Filter(), QString("[ListName] = 'Beta'"));
}

void ListsTest::dropAddsPages_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("asUriList");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("names");
    // The same two links are dropped on each of the three targets; the page names are the ones the
    // program stores for them.
    const QStringList two = {"https://www.one.example/a", "https://two.example/b"};
    const QStringList twoNames = {"one.example/", "two.example/"};
    QTest::newRow("page box, two links") << "page box" << true << two << twoNames;
    QTest::newRow("memo, two links") << "memo" << true << two << twoNames;
    QTest::newRow("panel, two links") << "panel" << true << two << twoNames;
    // A plain text drop with no link list; its text is taken as the URL.
    QTest::newRow("page box, text") << "page box" << false << QStringList{"https://text.example/"}
                                    << QStringList{"text.example"};
}

void ListsTest::dropAddsPages() {
    QFETCH(QString, target);
    QFETCH(bool, asUriList);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, names);
    Fixture f(kTwoLists, {{"Beta", "https://b1.example/"}});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    // The memo's text is kept so that the drop can be shown to add nothing to it.
    const QString comment = Corvel1->Memo3->toPlainText();

    QMimeData data;
    if (asUriList) {
        QList<QUrl> links;
        for (const QString& u : urls)
            links.append(QUrl(u));
        data.setUrls(links);
        // Text added beside the links must not become a page or reach the memo.
        data.setText("ignored when there are links");
    } else {
        data.setText(urls.first());
    }
    QCOMPARE(dropOn(dropTarget(target), &data), Qt::LinkAction);

    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
    // Beta's existing page stays first in the file and the dropped pages follow it; `.mid(1)`
    // below skips Beta's row.
    QCOMPARE(readColumn(f.pagesFile(), "URLLocation"), QStringList{"https://b1.example/"} + urls);
    const QStringList owners(urls.size(), "Alpha");
    QCOMPARE(readColumn(f.pagesFile(), "URLName").mid(1), names);
    QCOMPARE(readColumn(f.pagesFile(), "ListName").mid(1), owners);
    // The list stays current and its page box shows the new pages; the memo took no text.
    QCOMPARE(Corvel1->Edit29->text(), QString("Alpha"));
    QCOMPARE(f.pageBox(), urls);
    QCOMPARE(Corvel1->Memo3->toPlainText(), comment);
}

void ListsTest::displayName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("www") << "https://www.example.com/"
                         << "example.com";
    QTest::newRow("scheme") << "http://site.org/a.html"
                            << "site.org/a.htm";
    QTest::newRow("www without scheme") << "www.x.org/"
                                        << "x.org";
    QTest::newRow("neither") << "plain text"
                             << "plain text";
    QTest::newRow("nothing after") << "http://a"
                                   << "";
}

void ListsTest::displayName() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(TCorvel1::GetNameFrURL(url), name);
}

// The expected interval is the run time in milliseconds: " 2 Minutes" is 2 × 60 × 1000 = 120000. A
// list with no run time runs at one page a minute.
void ListsTest::runOpensPagesOneByOne_data() {
    QTest::addColumn<QString>("runTime");
    QTest::addColumn<int>("interval");
    QTest::newRow("2 minutes") << " 2 Minutes" << 120000;
    QTest::newRow("30 seconds") << "30 Seconds" << 30000;
    QTest::newRow("12 minutes") << "12 Minutes" << 720000;
    QTest::newRow("30 minutes") << "30 Minutes" << 1800000;
    QTest::newRow("no item: a minute") << "" << 60000;
}

void ListsTest::runOpensPagesOneByOne() {
    QFETCH(QString, runTime);
    QFETCH(int, interval);
    const QStringList urls = {"https://p1.example/", "https://p2.example/", "https://p3.example/"};
    Fixture f({{"Alpha", " 8:00 AM", runTime}, {"Beta"}},
              {{"Alpha", urls[0]}, {"Alpha", urls[1]}, {"Alpha", urls[2]}});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    QCOMPARE(f.runPicture(), QString("Item13"));

    // The question names the list; on Yes the first page opens at once and the timer then opens
    // the rest.
    Corvel1->TLRunBtn->click();
    QCOMPARE(f.asked, QStringList{"Do You want to Run List - Alpha?"});
    QCOMPARE(f.browser.opened, urls.mid(0, 1));
    QVERIFY(Corvel1->LISTRUNG_FLG);
    QCOMPARE(f.runPicture(), QString("Item14"));
    QVERIFY(Corvel1->Timer2->isActive());
    QCOMPARE(Corvel1->Timer2->interval(), interval);

    // Each tick of Timer2 opens the next page; the third page ends the run.
    Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened, urls.mid(0, 2));
    QVERIFY(Corvel1->LISTRUNG_FLG);
    Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened, urls);
    // The run ends with its last page; the next tick goes back to the idle second.
    QVERIFY(!Corvel1->LISTRUNG_FLG);
    QCOMPARE(f.runPicture(), QString("Item13"));
    // A tick after the end opens nothing and sets Timer2 back to 1000 ms.
    Corvel1->Timer2Timer();
    QCOMPARE(Corvel1->Timer2->interval(), 1000);
    QCOMPARE(f.browser.opened, urls);
}

void ListsTest::runAnsweredNoStoppedOrSwitched() {
    Fixture f(kTwoLists, kAlphaPages + QList<PageRow>{{"Alpha", "https://a3.example/"},
                                                      {"Beta", "https://b1.example/"}});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    // Answering No opens nothing and starts no run.
    f.answer = [](const QString&, int) { return int(mrNo); };
    Corvel1->TLRunBtn->click();
    QVERIFY(f.browser.opened.isEmpty());
    QVERIFY(!Corvel1->LISTRUNG_FLG);

    f.answer = nullptr;
    Corvel1->TLRunBtn->click();
    // Another list becoming current does not change the pages of the run.
    f.select("Beta");
    Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened, (QStringList{"https://a1.example/", "https://a2.example/"}));
    // The run button pressed again stops the run: no further page opens.
    Corvel1->TLRunBtn->click();
    QVERIFY(!Corvel1->LISTRUNG_FLG);
    QCOMPARE(f.runPicture(), QString("Item13"));
    Corvel1->Timer2Timer();
    Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened.size(), 2);
    // A list without pages does not run.
    Corvel1->TLAddBtn->click();
    f.asked.clear();
    Corvel1->TLRunBtn->click();
    QVERIFY(!Corvel1->LISTRUNG_FLG);
    QVERIFY(f.asked.isEmpty());
    QCOMPARE(f.browser.opened.size(), 2);
}

void ListsTest::runQuestionActsOnTheNamedList() {
    Fixture f(kTwoLists, kAlphaPages + QList<PageRow>{{"Beta", "https://b1.example/"}});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    // While the question is open the schedule moves the cursor to another list.
    f.answer = [&f](const QString&, int) {
        f.lists()->Locate("ListName", "Beta");
        return int(mrYes);
    };
    Corvel1->TLRunBtn->click();
    QCOMPARE(f.asked, QStringList{"Do You want to Run List - Alpha?"});
    QCOMPARE(Corvel1->Edit29->text(), QString("Alpha"));
    QCOMPARE(f.browser.opened, QStringList{"https://a1.example/"});
    QCOMPARE(Corvel1->LISTURL_COUNT, 2);
}

void ListsTest::schedule_data() {
    QTest::addColumn<bool>("scheduleOn");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<int>("starts");
    // With a 9:30 start these ticks fall in the 9:15, 9:30, 9:30, 9:30 and 9:45 quarters, so the
    // list starts once.
    const QStringList around = {"09:20", "09:25", "09:30", "09:35", "09:40"};
    QTest::newRow("once around its time") << true << true << " 9:30 AM" << around << 1;
    // 9:22 is nearest to 9:15 and 9:23 to 9:30, so the due window for 9:30 runs from 9:23 to 9:37.
    QTest::newRow("window opens 9:23")
        << true << true << " 9:30 AM" << QStringList{"09:22", "09:23"} << 1;
    QTest::newRow("window closes 9:37") << true << true << " 9:30 AM" << QStringList{"09:37"} << 1;
    QTest::newRow("after the window") << true << true << " 9:30 AM" << QStringList{"09:38"} << 0;
    QTest::newRow("schedule off") << false << true << " 9:30 AM" << around << 0;
    QTest::newRow("auto-run off") << true << false << " 9:30 AM" << around << 0;
    QTest::newRow("no start time")
        << true << true << "" << QStringList{"00:00", "06:00", "09:30"} << 0;
    // Item 24's " 6:00AM" text, without its blank, still comes due.
    QTest::newRow("6 o'clock item") << true << true << " 6:00AM" << QStringList{"06:00"} << 1;
    // The nearest quarter hour of the clock.
    QTest::newRow("8:07 is 8:00") << true << true << " 8:00 AM" << QStringList{"08:07"} << 1;
    QTest::newRow("8:08 is 8:15") << true << true << " 8:15 AM" << QStringList{"08:08"} << 1;
    QTest::newRow("8:08 not 8:00") << true << true << " 8:00 AM" << QStringList{"08:08"} << 0;
    QTest::newRow("8:52 is 8:45") << true << true << " 8:45 AM" << QStringList{"08:52"} << 1;
    QTest::newRow("8:53 is 9:00") << true << true << " 9:00 AM" << QStringList{"08:53"} << 1;
    QTest::newRow("9:55 is 10:00") << true << true << "10:00 AM" << QStringList{"09:55"} << 1;
    QTest::newRow("11:53 AM is noon") << true << true << "12:00 PM" << QStringList{"11:53"} << 1;
    QTest::newRow("12:56 PM is 1 PM") << true << true << " 1:00 PM" << QStringList{"12:56"} << 1;
    // AM and PM are told apart: 12:56 in the afternoon rounds to 1:00 PM, never to 1:00 AM.
    QTest::newRow("12:56 PM not 1 AM") << true << true << " 1:00 AM" << QStringList{"12:56"} << 0;
    // 23:58 rounds up across midnight to the "12:00 AM" item.
    QTest::newRow("11:58 PM is midnight")
        << true << true << "12:00 AM" << QStringList{"23:58"} << 1;
}

void ListsTest::schedule() {
    QFETCH(bool, scheduleOn);
    QFETCH(bool, autoRun);
    QFETCH(QString, startTime);
    QFETCH(QStringList, ticks);
    QFETCH(int, starts);
    // The due list is not the one picked, which shows that the schedule does not need its list to
    // be current.
    Fixture f({{"Other"}, {"Sched", startTime, " 1 Minute", autoRun}},
              {{"Other", "https://other.example/"}, {"Sched", "https://sched.example/"}});
    QVERIFY(f.loggedIn);
    f.select("Other");
    // The schedule switch; with it off, no list starts however it is set.
    Globals->RUNLIST_FLG = scheduleOn;
    for (const QString& tick : ticks)
        f.scheduleTickAt(tick);
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
    // Each start opens the list's first page at once, without a question.
    QCOMPARE(f.browser.opened, QStringList(starts, "https://sched.example/"));
    QVERIFY(f.asked.isEmpty());
}

void ListsTest::scheduledStartReplacesRunWithoutQuestion() {
    Fixture f({{"Alpha"}, {"Sched", "10:00 AM", "30 Seconds", true}},
              kAlphaPages + QList<PageRow>{{"Sched", "https://s1.example/"},
                                           {"Sched", "https://s2.example/"}});
    QVERIFY(f.loggedIn);
    Globals->RUNLIST_FLG = true;
    f.select("Alpha");
    // A run of Alpha starts by hand and opens a1; the scheduled start at 10:01 then takes over the
    // run.
    Corvel1->TLRunBtn->click();
    f.asked.clear();
    f.scheduleTickAt("10:01");
    QVERIFY(f.asked.isEmpty());
    // The scheduled start sets no question and leaves the message-skip flag off.
    QVERIFY(!Corvel1->SKIPLISTMSG_FLG);
    // The editor stays on its list; the run takes the scheduled list's own run time.
    QCOMPARE(Corvel1->Edit29->text(), QString("Alpha"));
    QCOMPARE(f.pageBox(), (QStringList{"https://a1.example/", "https://a2.example/"}));
    // 30000 ms is Sched's "30 Seconds", not Alpha's one minute.
    QCOMPARE(Corvel1->Timer2->interval(), 30000);
    Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened,
             (QStringList{"https://a1.example/", "https://s1.example/", "https://s2.example/"}));
    // A post of any list loads the arrays again: the list started is not started again in
    // the same quarter hour.
    f.lists()->Edit();
    f.lists()->FieldByName("ListDescription")->setAsString("changed");
    f.lists()->Post();
    f.scheduleTickAt("10:05");
    QCOMPARE(f.browser.opened.size(), 3);
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
}

void ListsTest::scheduleWaitsWhileNoUserIsLoggedIn() {
    Fixture f({{"Sched", " 9:30 AM", " 1 Minute", true}}, {{"Sched", "https://sched.example/"}});
    QVERIFY(f.loggedIn);
    Globals->RUNLIST_FLG = true;
    // A change of user has closed the tables and shows the log-in dialog.
    f.lists()->Close();
    f.scheduleTickAt("09:30");
    QVERIFY(f.program->errors().isEmpty());
    QVERIFY(f.browser.opened.isEmpty());
}

void ListsTest::saveKeepsTheListForDrops_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("accented") << "Zweite Liste über"
                              << "Zweite Liste über";
    // The name is cut to its first 25 characters when stored.
    QTest::newRow("longer than the field") << "ZweiteListeMitEinemLangenNamen"
                                           << "ZweiteListeMitEinemLangen";
}

// A list saved with the editor stays current: links dropped next are its pages.
void ListsTest::saveKeepsTheListForDrops() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Fixture f({{"Alpha"}, {"Zyklus"}}, {});
    QVERIFY(f.loggedIn);
    // Added while another list's tile is picked: the new list is not in that tile's view.
    f.select("Zyklus");
    Corvel1->TLAddBtn->click();
    typeInto(Corvel1->Edit29, typed);
    Corvel1->TLSaveBtn->click();
    QCOMPARE(Corvel1->Edit29->text(), stored);
    QCOMPARE(readColumn(f.listsFile(), "ListName"), (QStringList{"Alpha", "Zyklus", stored}));

    QMimeData data;
    data.setUrls({QUrl("https://p1.example/"), QUrl("https://p2.example/")});
    // The drop goes to the list just saved, by its stored name.
    QCOMPARE(dropOn(Corvel1->Panel4, &data), Qt::LinkAction);
    QCOMPARE(readColumn(f.pagesFile(), "ListName"), (QStringList{stored, stored}));
    QCOMPARE(Corvel1->Edit29->text(), stored);
    QCOMPARE(f.pageBox(), (QStringList{"https://p1.example/", "https://p2.example/"}));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
}

// An auto-run list comes due while a new list's name is half typed: the new list is neither
// posted nor left, and the scheduled list opens once, untouched.
void ListsTest::scheduleLeavesTheListBeingTyped() {
    Fixture f({{"Night", " 9:30 AM", "30 Seconds", true}, {"Other"}},
              {{"Night", "https://n1.example/"}, {"Night", "https://n2.example/"}});
    QVERIFY(f.loggedIn);
    Globals->RUNLIST_FLG = true;
    f.select("Other");
    Corvel1->TLAddBtn->click();
    // A half-typed name is in the editor when the 9:28 tick, nearest 9:30, makes Night due.
    QTest::keyClicks(Corvel1->Edit29, "Hal");
    f.scheduleTickAt("09:28");
    // The insert is still open, its text untouched and nothing posted, while Night's first page
    // opens at Night's 30-second pace.
    QCOMPARE(f.lists()->State(), DataSetState::Insert);
    QCOMPARE(Corvel1->Edit29->text(), QString("Hal"));
    QCOMPARE(readColumn(f.listsFile(), "ListName"), (QStringList{"Night", "Other"}));
    QCOMPARE(f.browser.opened, QStringList{"https://n1.example/"});
    QCOMPARE(Corvel1->Timer2->interval(), 30000);

    QTest::keyClicks(Corvel1->Edit29, "bzeit");
    Corvel1->TLSaveBtn->click();
    // 9:33 is in the same 9:30 quarter, so Night does not start again; the Timer2 tick opens its
    // second page.
    f.scheduleTickAt("09:33");
    Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened, (QStringList{"https://n1.example/", "https://n2.example/"}));
    QCOMPARE(readColumn(f.listsFile(), "ListName"), (QStringList{"Night", "Other", "Halbzeit"}));
    // Only Night's pages are in the file; the new list got none from the scheduled run.
    QCOMPARE(readColumn(f.pagesFile(), "ListName"), (QStringList{"Night", "Night"}));
    QCOMPARE(Corvel1->Edit29->text(), QString("Halbzeit"));
    QCOMPARE(tileCaptions(Corvel1->TileList4), (QStringList{"Halbzeit", "Night", "Other"}));
    QVERIFY(f.asked.isEmpty());
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
}

void ListsTest::saveKeepsTheListPickedByItsTile_data() {
    QTest::addColumn<QString>("view"); // the sort menu's item
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("box"); // the control changed
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("saved"); // the list's name after the save
    // Each row pairs a sort item with a tile from that view, then changes the one field that takes
    // Alpha out of that tile.
    QTest::newRow("renamed from its tile") << "MenuItem17"
                                           << "Alpha"
                                           << "Edit29"
                                           << "Alpha renamed"
                                           << "Alpha renamed";
    QTest::newRow("regrouped from its group's tile") << "MenuItem18"
                                                     << "Internet"
                                                     << "CMBGROUP3"
                                                     << "Travel"
                                                     << "Alpha";
    QTest::newRow("priority changed from its priority's tile") << "MenuItem20"
                                                               << "05-Keep"
                                                               << "CMBPRIORTY3"
                                                               << "07-Valuable"
                                                               << "Alpha";
}

// A list changed so that the tile view it was picked in no longer holds it stays in the
// editor after the save: the next drop adds pages to it, the next run runs it.
void ListsTest::saveKeepsTheListPickedByItsTile() {
    QFETCH(QString, view);
    QFETCH(QString, tile);
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(QString, saved);
    Fixture f({{"Alpha"}, {"Beta"}, {"Gamma"}},
              {{"Alpha", "https://a1.example/"}, {"Beta", "https://b1.example/"}});
    QVERIFY(f.loggedIn);
    Corvel1->PopupMenu3->findChild<QAction*>(view)->trigger();
    clickTile(Corvel1->TileList4, tile);
    // The tile's lists are stepped through with the Prior and Next buttons.
    for (int i = 0; i < 3 && Corvel1->Edit29->text() != "Alpha"; ++i)
        Corvel1->TLPriorBtn->click();
    for (int i = 0; i < 3 && Corvel1->Edit29->text() != "Alpha"; ++i)
        Corvel1->TLNextBtn->click();
    QCOMPARE(Corvel1->Edit29->text(), QString("Alpha"));
    if (box == "Edit29") {
        Corvel1->Edit29->selectAll();
        QTest::keyClicks(Corvel1->Edit29, value);
    } else {
        // A combo is picked from the list editor's tab by object name, and `activated` is emitted
        // as a user's choice would be.
        auto* combo = Corvel1->TabItem4->findChild<QComboBox*>(box);
        const int item = combo->findText(value);
        QVERIFY2(item >= 0, qPrintable(value));
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }
    Corvel1->TLSaveBtn->click();
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
    QCOMPARE(Corvel1->Edit29->text(), saved);
    QCOMPARE(f.pageBox(), QStringList{"https://a1.example/"});

    QMimeData data;
    data.setUrls({QUrl("https://a2.example/")});
    QCOMPARE(dropOn(Corvel1->Panel4, &data), Qt::LinkAction);
    // Alpha's page row carries the saved name, Beta's stays, and the dropped page is appended
    // under the saved name.
    QCOMPARE(readColumn(f.pagesFile(), "ListName"), (QStringList{saved, "Beta", saved}));
    QCOMPARE(Corvel1->Edit29->text(), saved);
    Corvel1->TLRunBtn->click();
    QCOMPARE(f.asked, QStringList{"Do You want to Run List - " + saved + "?"});
    QCOMPARE(f.browser.opened, QStringList{"https://a1.example/"});
}

void ListsTest::renameTakesThePagesAlong_data() {
    // 1 fails the first table write of the save and 2 fails the second.
    QTest::addColumn<int>("refusedWrite"); // the table write that fails first; 0 for none
    QTest::newRow("both tables written") << 0;
    QTest::newRow("first table write fails") << 1;
    QTest::newRow("second table write fails") << 2;
}

// The pages of a renamed list take its new name in the save, and neither table keeps the new
// name when either cannot be written.
void ListsTest::renameTakesThePagesAlong() {
    QFETCH(int, refusedWrite);
    Fixture f(kTwoLists, kAlphaPages + QList<PageRow>{{"Beta", "https://b1.example/"},
                                                      {"Alphabet", "https://ab.example/"}});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    // Moves the cursor to the end without selecting, so the typed text is appended to "Alpha".
    Corvel1->Edit29->end(false);
    typeInto(Corvel1->Edit29, " renamed é");

    int writes = 0;
    // The check is called on every table write. It counts the writes and throws on the chosen one,
    // so exactly one write fails.
    TClientDataSet::setWriteCheck([&writes, refusedWrite] {
        if (++writes == refusedWrite)
            throw DataSetError("The disk is full.");
    });
    Corvel1->TLSaveBtn->click();
    // The check is removed at once, so the retry and later writes are not counted.
    TClientDataSet::setWriteCheck({});
    if (refusedWrite > 0) {
        QCOMPARE(f.program->errors(), QStringList{"The disk is full."});
        // Neither file holds the new name; the failed save left both tables as they were.
        QCOMPARE(readColumn(f.listsFile(), "ListName"), (QStringList{"Alpha", "Beta"}));
        QCOMPARE(readColumn(f.pagesFile(), "ListName"),
                 (QStringList{"Alpha", "Alpha", "Beta", "Alphabet"}));
        // The name typed waits in the editor to be saved again.
        QCOMPARE(f.lists()->State(), DataSetState::Edit);
        QCOMPARE(Corvel1->Edit29->text(), QString("Alpha renamed é"));
        // The second save succeeds; the error count stays at the one error from the first try.
        Corvel1->TLSaveBtn->click();
        QCOMPARE(f.program->errors().size(), 1);
    }
    QVERIFY2(f.program->errors().size() == (refusedWrite > 0 ? 1 : 0),
             qPrintable(f.program->errors().join("\n")));
    // The "Alphabet" page keeps its name: only pages named exactly "Alpha" follow the rename.
    QCOMPARE(readColumn(f.listsFile(), "ListName"), (QStringList{"Alpha renamed é", "Beta"}));
    QCOMPARE(readColumn(f.pagesFile(), "ListName"),
             (QStringList{"Alpha renamed é", "Alpha renamed é", "Beta", "Alphabet"}));
    QCOMPARE(Corvel1->Edit29->text(), QString("Alpha renamed é"));
    QCOMPARE(f.pageBox(), (QStringList{"https://a1.example/", "https://a2.example/"}));
    Corvel1->TLRunBtn->click();
    QCOMPARE(f.browser.opened, QStringList{"https://a1.example/"});
}

void ListsTest::scheduledStartOnceAcrossRestarts_data() {
    QTest::addColumn<QString>("between");
    // 9:34 is in the same 9:30 quarter as the first start; on the next day the list is due again,
    // so a second start is expected.
    QTest::addColumn<QDate>("day"); // of the tick after it, at 9:34
    QTest::addColumn<int>("starts");
    QTest::newRow("restart in the quarter hour") << "restart" << kToday << 1;
    QTest::newRow("change of user and back") << "users" << kToday << 1;
    QTest::newRow("restart, next day") << "restart" << kToday.addDays(1) << 2;
}

// One due time starts a list once, also when the program is started again or the user changes
// inside its quarter hour; another list's tile picked does not hold it back.
void ListsTest::scheduledStartOnceAcrossRestarts() {
    QFETCH(QString, between);
    QFETCH(QDate, day);
    QFETCH(int, starts);
    Fixture f({{"Other"}, {"Sched", " 9:30 AM", " 1 Minute", true}},
              {{"Other", "https://other.example/"}, {"Sched", "https://sched.example/"}});
    QVERIFY(f.loggedIn);
    // The program is ended before Users.cds is written, and restarted on it, so both Samples and
    // Guest can log in.
    f.program.reset();
    writeTable(f.root.file("Users.cds"), "Users.cds",
               {{"Samples", QVariant(), false, kNow, "x"}, {"Guest", QVariant(), false, kNow, "x"}});
    f.restart();
    QVERIFY(f.loggedIn);
    Globals->RUNLIST_FLG = true;
    f.select("Other");
    // 9:28 is nearest 9:30, so Sched starts once here.
    f.scheduleTickAt("09:28");
    QCOMPARE(f.browser.opened, QStringList{"https://sched.example/"});

    if (between == "restart") {
        f.restart();
        QVERIFY(f.loggedIn);
    } else {
        changeUserTo("Guest");
        QVERIFY(Corvel1->windowTitle().endsWith(" - Guest"));
        changeUserTo("Samples");
        QVERIFY(Corvel1->windowTitle().endsWith(" - Samples"));
    }
    // The schedule switch is set again before the next tick, after the restart or the change of
    // user.
    Globals->RUNLIST_FLG = true;
    f.select("Other");
    f.scheduleTickAt("09:34", day);
    QCOMPARE(f.browser.opened, QStringList(starts, "https://sched.example/"));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
}

void ListsTest::emptyListDueBesideAFullOne_data() {
    QTest::addColumn<QString>("emptyList");
    QTest::newRow("empty list after the full one") << "Zweite";
    QTest::newRow("empty list before the full one") << "Abend";
}

// A due list without pages is passed over; the other runs to its last page.
void ListsTest::emptyListDueBesideAFullOne() {
    QFETCH(QString, emptyList);
    const QStringList pages = {"https://n1.example/", "https://n2.example/", "https://n3.example/"};
    // Both lists are due at 10:00 PM; the empty list's name sorts after Night in one row and
    // before it in the other.
    Fixture f(
        {{"Night", "10:00 PM", "30 Seconds", true}, {emptyList, "10:00 PM", " 1 Minute", true}},
        {{"Night", pages[0]}, {"Night", pages[1]}, {"Night", pages[2]}});
    QVERIFY(f.loggedIn);
    Globals->RUNLIST_FLG = true;
    f.scheduleTickAt("22:01");
    QVERIFY(Corvel1->LISTRUNG_FLG);
    // 30000 ms is Night's run time, not the empty list's minute, so the run belongs to Night.
    QCOMPARE(Corvel1->Timer2->interval(), 30000);
    // Two ticks open the second and third of Night's pages, and the run then ends.
    Corvel1->Timer2Timer();
    Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened, pages);
    QVERIFY(!Corvel1->LISTRUNG_FLG);
    QCOMPARE(f.runPicture(), QString("Item13"));
    QVERIFY(f.asked.isEmpty());
}

void ListsTest::deleteRules_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("marked");
    // `marked` is the name the program keeps as the last control used, and Delete works on it;
    // `answer` is given only to questions.
    QTest::addColumn<QString>("page"); // selected in the page box; empty for none
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("listsLeft");
    QTest::addColumn<QStringList>("pagesLeft");
    const QStringList bothLists = {"Alpha", "Empty"};
    const QStringList bothPages = {"https://a1.example/", "https://a2.example/"};
    // The name field is marked and Alpha still has pages, so only the refusal is shown and nothing
    // is deleted.
    QTest::newRow("pages and the name field marked: refused")
        << "Alpha"
        << "Edit29"
        << "https://a1.example/" << int(mrYes) << QStringList{kRefusal} << bothLists << bothPages;
    QTest::newRow("selected page, Yes")
        << "Alpha"
        << "ListBox1"
        << "https://a2.example/" << int(mrYes)
        << QStringList{"Do You want to Delete URL: https://a2.example/?"} << bothLists
        << QStringList{"https://a1.example/"};
    QTest::newRow("selected page, No")
        << "Alpha"
        << "ListBox1"
        << "https://a2.example/" << int(mrNo)
        << QStringList{"Do You want to Delete URL: https://a2.example/?"} << bothLists << bothPages;
    // The page box is marked but no page is picked, so nothing is asked or deleted.
    QTest::newRow("no page selected")
        << "Alpha"
        << "ListBox1"
        << "" << int(mrYes) << QStringList{} << bothLists << bothPages;
    // A list without pages is deleted with the page box or the memo marked, after a question
    // naming the list.
    QTest::newRow("empty list, page box marked, Yes")
        << "Empty"
        << "ListBox1"
        << "" << int(mrYes) << QStringList{"Do You want to Delete URL: Empty?"}
        << QStringList{"Alpha"} << bothPages;
    QTest::newRow("empty list, page box marked, No")
        << "Empty"
        << "ListBox1"
        << "" << int(mrNo) << QStringList{"Do You want to Delete URL: Empty?"} << bothLists
        << bothPages;
    QTest::newRow("empty list, memo marked, Yes")
        << "Empty"
        << "Memo3"
        << "" << int(mrYes) << QStringList{"Do You want to Delete URL: Empty?"}
        << QStringList{"Alpha"} << bothPages;
}

void ListsTest::deleteRules() {
    QFETCH(QString, list);
    QFETCH(QString, marked);
    QFETCH(QString, page);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, listsLeft);
    QFETCH(QStringList, pagesLeft);
    Fixture f({{"Alpha"}, {"Empty"}}, kAlphaPages);
    QVERIFY(f.loggedIn);
    f.select(list);
    if (!page.isEmpty())
        f.selectPage(page);
    Corvel1->FOCUSEDCONTROL = marked;
    // Questions offering Yes get the row's answer; warnings get OK.
    f.answer = [answer](const QString&, int buttons) { return (buttons & mbYes) ? answer : mrOk; };

    Corvel1->TLDelBtn->click();
    QCOMPARE(f.asked, asked);
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join("\n")));
    // Only Alpha's page box shows the pages; for Empty the box is empty whatever is left.
    if (list == "Alpha")
        QCOMPARE(f.pageBox(), pagesLeft);
    QCOMPARE(f.pageLocations(), pagesLeft);
    QCOMPARE(f.listNames(), listsLeft);
    // Deletions reach the files when the tables are saved or closed.
    QCOMPARE(readColumn(f.pagesFile(), "URLLocation"),
             (QStringList{"https://a1.example/", "https://a2.example/"}));
}

void ListsTest::deleteQuestionsActOnTheNamedRecord() {
    Fixture f({{"Alpha"}, {"Beta"}, {"Empty"}},
              kAlphaPages + QList<PageRow>{{"Beta", "https://a2.example/"}});
    QVERIFY(f.loggedIn);
    Corvel1->FOCUSEDCONTROL = "ListBox1";
    // While a question is open the schedule makes another list current.
    f.answer = [&f](const QString&, int) {
        f.lists()->Locate("ListName", "Beta");
        return int(mrYes);
    };
    f.select("Empty");
    Corvel1->TLDelBtn->click();
    QCOMPARE(f.listNames(), (QStringList{"Alpha", "Beta"}));

    f.select("Alpha");
    f.selectPage("https://a2.example/");
    Corvel1->TLDelBtn->click();
    QCOMPARE(f.asked.last(), QString("Do You want to Delete URL: https://a2.example/?"));
    // Beta's page has the same URL and stays; only Alpha's a2 row goes, which the file shows once
    // the table is saved.
    QCOMPARE(f.pageLocations(), (QStringList{"https://a1.example/", "https://a2.example/"}));
    QCOMPARE(readColumn(f.pagesFile(), "ListName"), (QStringList{"Alpha", "Alpha", "Beta"}));
    f.pages()->SaveToFile();
    QCOMPARE(readColumn(f.pagesFile(), "ListName"), (QStringList{"Alpha", "Beta"}));
    QVERIFY(f.program->errors().isEmpty());
}

void ListsTest::deleteTakesOnlyThePageOfTheShownList() {
    Fixture f(kTwoLists, {{"Alpha", "https://same.example/"}, {"Beta", "https://same.example/"}});
    QVERIFY(f.loggedIn);
    // A list tile shows the list's pages as tiles; the pages table is left unfiltered.
    Corvel1->MenuItem17Click();
    Corvel1->TileList4TileClick(tileCaptions(Corvel1->TileList4).indexOf("Beta"));
    QCOMPARE(Corvel1->Edit29->text(), QString("Beta"));
    f.selectPage("https://same.example/");
    Corvel1->FOCUSEDCONTROL = "ListBox1";
    Corvel1->TLDelBtn->click();
    f.pages()->SaveToFile();
    // Alpha's page with the same URL stays; only the shown list's page is deleted.
    QCOMPARE(readColumn(f.pagesFile(), "ListName"), QStringList{"Alpha"});
    QVERIFY(f.pageBox().isEmpty());
}

void ListsTest::lastPageThenTheList() {
    Fixture f(kTwoLists, {{"Alpha", "https://a1.example/"}});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    f.selectPage("https://a1.example/");
    Corvel1->FOCUSEDCONTROL = "ListBox1";
    Corvel1->TLDelBtn->click();
    QVERIFY(f.pageBox().isEmpty());
    // The page box is still marked and empty, so the second Delete asks about the list itself and
    // removes it.
    Corvel1->TLDelBtn->click();
    QCOMPARE(f.asked, (QStringList{"Do You want to Delete URL: https://a1.example/?",
                                   "Do You want to Delete URL: Alpha?"}));
    QCOMPARE(f.listNames(), QStringList{"Beta"});
}

void ListsTest::focusMarksAndPageBoxClicks() {
    Fixture f(kTwoLists, kAlphaPages);
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem4);
    // Focus changes reach the window only while it is active, so the checks wait for that first.
    Corvel1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Corvel1));
    QCOMPARE(Corvel1->FOCUSEDCONTROL, QString("Edit29"));

    // Each control is focused and then left for the group combo, and the kept name must be the
    // control just left, not the combo.
    const QList<std::pair<QWidget*, QString>> leaving = {
        {Corvel1->Edit18, "Edit18"}, {Corvel1->Memo3, "Memo3"}, {Corvel1->Edit29, "Edit29"}};
    for (const auto& [control, name] : leaving) {
        control->setFocus(Qt::MouseFocusReason);
        QVERIFY(waitFor([control = control] { return control->hasFocus(); }));
        Corvel1->CMBGROUP3->setFocus(Qt::MouseFocusReason);
        QVERIFY(waitFor([] { return Corvel1->CMBGROUP3->hasFocus(); }));
        QCOMPARE(Corvel1->FOCUSEDCONTROL, name);
    }

    // A click on a page marks the page box; a double click opens the page.
    QListWidget* box = Corvel1->ListBox1;
    // Item 1 is Alpha's second page, a2.
    const QRect second = box->visualItemRect(box->item(1));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(Corvel1->FOCUSEDCONTROL, QString("ListBox1"));
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(f.browser.opened, QStringList{"https://a2.example/"});
}

void ListsTest::iconChoice_data() {
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("icon");
    // The picked path is stored with its outer blanks removed.
    QTest::newRow("picked") << "  /pictures/list.png "
                            << "/pictures/list.png";
    QTest::newRow("cancelled") << ""
                               << "";
}

void ListsTest::iconChoice() {
    QFETCH(QString, picked);
    QFETCH(QString, icon);
    Fixture f(kTwoLists, {});
    QVERIFY(f.loggedIn);
    f.select("Alpha");
    // An icon is stored first and then Alpha is picked again, so the dialog's result replaces a
    // known value.
    f.lists()->Edit();
    f.lists()->FieldByName("ListIcon")->setAsString("/old.png");
    f.lists()->Post();
    f.select("Alpha");
    DialogSeam::setFileAnswer([&picked](const QString&, const QString&) { return picked; });
    Corvel1->TLIconBtn->click();
    // The recorded dialog: its mode, title, filter string and chosen filter.
    QCOMPARE(lastFileDialog(),
             (QStringList{
                 "open", "Select Icon or Picture",
                 "Bitmaps (*.bmp);;Icons (*.ico *.icns);;Other Picture Files (*.jpg *.png *.tif)",
                 "Bitmaps (*.bmp)"}));
    // The choice leaves Alpha's record in edit, not posted.
    QCOMPARE(f.lists()->State(), DataSetState::Edit);
    QCOMPARE(f.field("ListName"), QString("Alpha"));
    QCOMPARE(f.field("ListIcon"), icon);
}

void ListsTest::arraysNeverOverflow() {
    QList<ListRow> lists;
    // 212 lists, one more than the schedule arrays hold; L000 also gets 212 pages.
    for (int i = 0; i < 212; ++i)
        lists.append({QString("L%1").arg(i, 3, 10, QChar('0'))});
    QList<PageRow> pages;
    for (int i = 0; i < 212; ++i)
        pages.append({"L000", QString("https://p%1.example/").arg(i)});
    Fixture f(lists, pages);
    QVERIFY(f.loggedIn);
    // One warning per load of the schedule arrays, which hold the first 211 lists.
    QCOMPARE(f.asked.size(), 1);
    QCOMPARE(Corvel1->LIST_COUNT, 211);
    QCOMPARE(Corvel1->LISTNAME_ARR[210], QString("L210"));

    f.select("L000");
    f.asked.clear();
    // The flag is set only around the click; one message is still recorded, and the run holds 211
    // of the 212 pages.
    Corvel1->SKIPLISTMSG_FLG = true;
    Corvel1->TLRunBtn->click();
    Corvel1->SKIPLISTMSG_FLG = false;
    QCOMPARE(f.asked.size(), 1);
    QCOMPARE(Corvel1->LISTURL_COUNT, 211);
    // 215 ticks are more than the 211 pages, so the run ends; the last page opened is p210, and no
    // further messages appear.
    for (int i = 0; i < 215; ++i)
        Corvel1->Timer2Timer();
    QCOMPARE(f.browser.opened.size(), 211);
    QCOMPARE(f.browser.opened.last(), QString("https://p210.example/"));
    QVERIFY(!Corvel1->LISTRUNG_FLG);
    QCOMPARE(f.asked.size(), 1);
}

// Provides `main`, which builds the application and runs the slots of ListsTest.
QTEST_MAIN(ListsTest)
#include "tst_lists.moc"
