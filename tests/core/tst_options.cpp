// The options record applied at log-in and written by the options dialog and at shutdown, the
// dialog's tabs, and the looks of the style list.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/SetOptions.h"
#include "core/StylePalettes.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTest>

namespace {
// A record of "Options.cds": the given positions set, every other one null.
QList<QVariantList> optionsRecord(const QMap<int, QVariant>& values) {
    // Builds the single row of the options table from a map keyed by field position, 1 to 34. A
    // position missing from the map gives a null QVariant. For example, {{4, "x"}} yields a row
    // whose fourth entry is "x" and whose other 33 entries are null. The result is a list holding
    // that one row.
    QVariantList row;
    for (int position = 1; position <= 34; ++position)
        row.append(values.value(position));
    return {row};
}

// mkpath also succeeds when the folder already exists, so this can be called again for the same
// user while the program runs, as the address test does before its second log-in.
void writeOptions(const TempDataRoot& root, const QString& user, const QMap<int, QVariant>& values) {
    QDir(root.path()).mkpath(user);
    writeTable(root.file(user + "/Options.cds"), "Options.cds", optionsRecord(values));
}

// Adds a second user, Bob, beside Samples, so a test can switch to a user who has no options file.
void writeUsers(const TempDataRoot& root) {
    writeTable(root.file("Users.cds"), "Users.cds", {{"Samples", QVariant(), false},
                                                     {"Bob", QVariant(), false}});
}

// The user id is set before ChangeUsers runs, so the change of users acts on the new name.
void logInAs(const QString& user) {
    Globals->USER_ID = user;
    Corvel1->ChangeUsers();
}

// The stored options record, field by field name.
QVariant stored(const QString& field) {
    // Reads the first record of the options table. A null field comes back as an invalid QVariant,
    // so a caller can test isNull(), as the window-place check after OK does.
    TClientDataSet* t = Corvel1->ClientDataSet10;
    t->First();
    TField* f = t->FieldByName(field);
    return f->IsNull() ? QVariant() : f->Value();
}

// The icon used when no icon path is stored: the bitmap folder, then the name, then the icon file
// type.
QString defaultIcon(const QString& name) {
    return Corvel1->BMP_PATH + name + Corvel1->ICON_TYPE;
}
} // namespace

// Each private slot is one Qt Test function. The *_data slots feed rows to the function of the
// same name, and cleanup runs after every test function.
class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    // Puts back the start look, so a style previewed or applied in one test does not colour the
    // next. It also moves the working directory back to the temporary folder.
    void cleanup() {
        StylePalettes::ApplyStartLook();
        QDir::setCurrent(QDir::tempPath());
    }
    void windowPlaceSurvivesRestart();
    void placeOffTheScreensIsBroughtBack();
    void startPageAndListOpenAtLogIn();
    void toFieldJoinsAddressesAtEveryLogIn();
    void nextUserStartsFromDefaults();
    void badRecordKeepsDefaults_data();
    void badRecordKeepsDefaults();
    void okStoresWhatTheTabShows_data();
    void okStoresWhatTheTabShows();
    void immediateControlsAndCancel();
    void startPageFieldTakesADroppedLink();
    void iconChoosers_data();
    void iconChoosers();
    void everyStyleLoadsAndReads_data();
    void everyStyleLoadsAndReads();
    void missingStyleFileFallsBack();
    void gridAndPanelsFollowTheStyle();
};

// The first OK creates the options record. Closing the window then writes the place into it, and a
// second run reads it back.
void OptionsTest::windowPlaceSurvivesRestart() {
    TempDataRoot root;
    QRect place;
    {
        // The inner block destroys the first program before the second one is built, so the second
        // run only sees what the first left on disk.
        ProgramUnderTest program;
        QVERIFY(program.showAndLogIn());
        SetOptn1->show();
        SetOptn1->OKBtn->click(); // the first OK makes the record
        Corvel1->move(40, 50);
        // Keeps the window small enough to fit the test screen. Only the height is raised above
        // the minimum, so it can be checked exactly.
        Corvel1->resize(Corvel1->minimumSize() + QSize(0, 30)); // the test screen is small
        place = QRect(Corvel1->pos(), Corvel1->size());
        QCOMPARE(place.topLeft(), QPoint(40, 50));
        Corvel1->close();
        QVERIFY(Corvel1->ProgramEnded());
    }
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // The stored place comes back; the window takes it as far as the (small) test screen lets
    // its width.
    QCOMPARE(Corvel1->pos(), place.topLeft());
    QCOMPARE(Corvel1->height(), place.height());
    // The WIN* fields keep the stored rectangle as it was, even where the screen narrows the real
    // window.
    QCOMPARE(QRect(Corvel1->WINLEFT, Corvel1->WINTOP, Corvel1->WINWIDTH, Corvel1->WINHEIGHT),
             place);
}

// Uses a left far off to the left, a top far below, and a width and height far larger than any
// screen.
void OptionsTest::placeOffTheScreensIsBroughtBack() {
    TempDataRoot root;
    writeOptions(root, "Samples", {{23, -50000}, {24, 90000}, {25, 100000}, {26, 100000}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect window(Corvel1->pos(), Corvel1->size());
    // The point 50 pixels in from the window's top right corner must lie on the screen, so part of
    // the top edge can still be grabbed.
    QVERIFY(screen.contains(window.topLeft() + QPoint(window.width() - 50, 0)));
    // The top is pulled up until 51 pixel rows stay visible. For example, with an available area
    // from y 0 to 1039, the top becomes 0 + 1040 - 51 = 989, leaving rows 989 to 1039 on screen.
    QCOMPARE(window.top(), screen.top() + screen.height() - 51);
    QVERIFY(window.height() <= screen.height());
}

// The two lists differ only in case, so the test shows that the start list is matched by exact
// name.
void OptionsTest::startPageAndListOpenAtLogIn() {
    TempDataRoot root;
    QDir(root.path()).mkpath("Samples");
    writeTable(root.file("Samples/Lists.cds"), "Lists.cds", {{"Daily", "every day"}, {"daily", "other"}});
    writeTable(root.file("Samples/ListDetl.cds"), "ListDetl.cds",
               {{"daily", "Not me", "http://127.0.0.1/wrong-case"},
                {"Daily", "One", "http://127.0.0.1/one"},
                {"Daily", "Two", "http://127.0.0.1/two"}});
    // Position 4 holds the start page and position 5 the start list.
    writeOptions(root, "Samples", {{4, "http://127.0.0.1/start"}, {5, "Daily"}});
    // Created before the program, so it records the pages opened during the log-in.
    OpenedPages pages;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // The start page opens first, then the list's rows in file order. The "daily" row is left out.
    QCOMPARE(pages.opened, (QStringList{"http://127.0.0.1/start", "http://127.0.0.1/one",
                                        "http://127.0.0.1/two"}));
}

// The addresses at positions 12, 14 and 15 are joined with ';', and the null position 13 is
// skipped. The switch at position 22 turns this on. A second log-in must give the same "a;b;c",
// not the addresses added twice.
void OptionsTest::toFieldJoinsAddressesAtEveryLogIn() {
    TempDataRoot root;
    writeOptions(root, "Samples", {{12, "a"}, {14, "b"}, {15, "c"}, {22, true}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    QCOMPARE(Corvel1->Edit22->text(), QString("a;b;c"));
    logInAs("Samples");
    QCOMPARE(Corvel1->Edit22->text(), QString("a;b;c"));

    // With the switch off the addresses are not used.
    writeOptions(root, "Samples", {{12, "x"}, {22, false}});
    logInAs("Samples");
    QCOMPARE(Corvel1->Edit22->text(), QString());
}

// Samples has nearly every setting away from its default. Bob has no options file and must see
// none of Samples' values.
void OptionsTest::nextUserStartsFromDefaults() {
    TempDataRoot root;
    writeUsers(root);
    writeOptions(root, "Samples",
                 {{1, "Dark.style"}, {2, true}, {4, "http://127.0.0.1/a-start"}, {6, "/icons/a.png"},
                  {11, "a@example.org"}, {12, "to@example.org"}, {22, true}, {27, true},
                  {28, "Work"}, {29, "Urgent"}, {30, "Alice"}, {31, qint64(-16777216)},
                  {32, qint64(-1)}, {33, false}, {34, 55}});
    OpenedPages pages;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    QCOMPARE(Corvel1->STYLE_NAME, QString("Dark.style"));
    QVERIFY(StylePalettes::Current());
    QCOMPARE(Corvel1->IPUSER_NAME, QString("Alice"));
    QCOMPARE(Corvel1->FOLDERTILE_CLR, 0xFF000000u);
    QCOMPARE(Globals->ICONURL_FILE, QString("/icons/a.png"));
    SetOptn1->show();
    QCOMPARE(SetOptn1->Edit12->text(), QString("http://127.0.0.1/a-start"));
    SetOptn1->close();

    // The last " - " part of the window title names the user now logged in.
    logInAs("Bob");
    QCOMPARE(Corvel1->windowTitle().section(" - ", -1), QString("Bob"));
    // From here, each setting Samples changed is checked against its default: the style, grid
    // lines, run-list flag, group, priority, user name, tile colours, quick tips, mail count, icon
    // and address field.
    QCOMPARE(Corvel1->STYLE_NAME, QString("Air.Style"));
    QVERIFY(!StylePalettes::Current());
    QVERIFY(qApp->styleSheet().isEmpty());
    QVERIFY(!Corvel1->VGRIDLINES_FLG);
    QVERIFY(!Globals->RUNLIST_FLG);
    QCOMPARE(Corvel1->SETCURGROUP, QString("Internet"));
    QCOMPARE(Corvel1->SETCURPRIORITY, Corvel1->PRIORITY_ARR[5]);
    QCOMPARE(Corvel1->IPUSER_NAME, QString());
    QCOMPARE(Corvel1->FOLDERTILE_CLR, 0xFFCD5C5Cu);
    QCOMPARE(Corvel1->DETAILTILE_CLR, 0xFFF0F8FFu);
    QVERIFY(Corvel1->DSPQCKTPS_FLG);
    QCOMPARE(Corvel1->NUMEMAIL_READ, 10);
    QCOMPARE(Globals->ICONURL_FILE, defaultIcon("web"));
    QCOMPARE(Corvel1->Edit22->text(), QString());
    // The dialog's fields are cleared as well, not only the program's settings.
    SetOptn1->show();
    for (QLineEdit* edit : {SetOptn1->Edit1, SetOptn1->Edit2, SetOptn1->Edit12, SetOptn1->Edit14,
                            SetOptn1->Edit19})
        QCOMPARE(edit->text(), QString());
    QVERIFY(!SetOptn1->CHKRUNLIST->isChecked());
    QCOMPARE(selectedEntry(SetOptn1->ListBox1), QString("Air.Style"));
    QCOMPARE(pages.opened, QStringList{"http://127.0.0.1/a-start"}); // only at A's log-in
}

// Each row puts one bad value at one position. Position 0 means no value at all, so the record is
// entirely null.
void OptionsTest::badRecordKeepsDefaults_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("all null") << 0 << QVariant();
    // A name that is not one of the listed styles must not be loaded.
    QTest::newRow("style not in the list") << 1 << QVariant("../../../etc/passwd");
    // The listed name is "Dark.style", so this row checks that style names are compared with case.
    QTest::newRow("style in another case") << 1 << QVariant("dark.style");
    QTest::newRow("icon path blank") << 6 << QVariant("   ");
    // 2^40 does not fit in a 32-bit colour.
    QTest::newRow("colour out of range") << 31 << QVariant(qint64(1) << 40);
    QTest::newRow("negative mail count") << 34 << QVariant(-7);
}

// The log-in must report no errors and keep the defaults. The mail count is only required not to
// be negative.
void OptionsTest::badRecordKeepsDefaults() {
    QFETCH(int, position);
    QFETCH(QVariant, value);
    TempDataRoot root;
    QMap<int, QVariant> values;
    // With position 0 the map stays empty, which gives the all-null record.
    if (position)
        values.insert(position, value);
    writeOptions(root, "Samples", values);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    QCOMPARE(Corvel1->STYLE_NAME, QString("Air.Style"));
    QCOMPARE(Globals->ICONURL_FILE, defaultIcon("web"));
    QCOMPARE(Corvel1->FOLDERTILE_CLR, 0xFFCD5C5Cu);
    QVERIFY(Corvel1->NUMEMAIL_READ >= 0);
}

void OptionsTest::okStoresWhatTheTabShows_data() {
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("storedStyle");
    // A style clicked in the list is stored only by OK on the "Styles" tab.
    QTest::newRow("Styles") << "TabItem1" << "Jet.Style";
    QTest::newRow("General") << "TabItem2" << "Air.Style";
    QTest::newRow("EMail") << "TabItem3" << "Air.Style";
    QTest::newRow("Share") << "TabItem4" << "Air.Style";
    // On this tab OK opens a file dialog, and the empty answer set below cancels it.
    QTest::newRow("Backup, file dialog cancelled") << "TabItem5" << "Air.Style";
}

void OptionsTest::okStoresWhatTheTabShows() {
    QFETCH(QString, tab);
    QFETCH(QString, storedStyle);
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // Every file dialog now returns an empty string, which is taken as cancelled.
    DialogSeam::setFileAnswer([](const QString&, const QString&) { return QString(); });
    SetOptn1->show();
    selectEntry(SetOptn1->ListBox1, "Jet.Style");
    // selectEntry only sets the current item. The emitted click is what starts the preview.
    emit SetOptn1->ListBox1->itemClicked(SetOptn1->ListBox1->currentItem());
    QCOMPARE(StylePalettes::Current()->name, "Jet.Style"); // previewed at once
    SetOptn1->Edit1->setText("from@example.org");
    SetOptn1->Edit2->setText("to1@example.org");
    SetOptn1->Edit11->setText("to10@example.org");
    SetOptn1->CHKTOEMAIL->setChecked(true);
    SetOptn1->Edit12->setText("http://127.0.0.1/home");
    SetOptn1->Edit13->setText("Morning");
    SetOptn1->Edit16->setText("/icons/list.png");
    SetOptn1->CHKRUNLIST->setChecked(true);
    SetOptn1->CHKVERTGRID->setChecked(true);
    SetOptn1->CHKDSPQCKTIPS->setChecked(false);
    SetOptn1->Edit19->setText("Desk 7");
    // Shows the tab named by the row just before OK, since the stored style depends on it.
    SetOptn1->TabControl1->setCurrentWidget(SetOptn1->findChild<QWidget*>(tab));
    SetOptn1->OKBtn->click();

    QVERIFY(!SetOptn1->isVisible());
    QCOMPARE(Corvel1->STYLE_NAME, storedStyle);
    QCOMPARE(stored("StyleLocation").toString(), storedStyle);
    QCOMPARE(stored("FrmEMailAddr").toString(), QString("from@example.org"));
    QCOMPARE(stored("ToEMailAddr1").toString(), QString("to1@example.org"));
    QCOMPARE(stored("ToEMailAddr10").toString(), QString("to10@example.org"));
    QCOMPARE(stored("FillEMailTo").toBool(), true);
    QCOMPARE(stored("StartURL").toString(), QString("http://127.0.0.1/home"));
    QCOMPARE(stored("StartList").toString(), QString("Morning"));
    QCOMPARE(stored("ListIconPath").toString(), QString("/icons/list.png"));
    QCOMPARE(Globals->ICONLIST_FILE, QString("/icons/list.png"));
    // The URL icon field was left empty.
    QCOMPARE(Globals->ICONURL_FILE, defaultIcon("web")); // a blank field keeps the icon
    QCOMPARE(stored("RunList").toBool(), true);
    QCOMPARE(stored("UseVertGrid").toBool(), true);
    QCOMPARE(stored("DspQckTps").toBool(), false);
    QCOMPARE(stored("IPUserName").toString(), QString("Desk 7"));
    QCOMPARE(stored("TileBkgClr").toLongLong(), qint64(-3318692)); // $FFCD5C5C, signed
    // 10 is the default mail count; the spin box was never changed.
    QCOMPARE(stored("NumGMails").toInt(), 10);
    QVERIFY(stored("WinLeft").isNull()); // geometry is written at shutdown only
    QCOMPARE(Globals->FROM_EMAIL, QString("from@example.org"));
}

// The colour panel, the spin box and the priority list take effect at once. Cancel closes the
// dialog, clears OPTIONS_FLG and writes no record.
void OptionsTest::immediateControlsAndCancel() {
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    SetOptn1->show();
    QCOMPARE(SetOptn1->ColorPanel1->color().rgba(), 0xFFCD5C5Cu);
    QCOMPARE(SetOptn1->SpinBox1->value(), 10);
    // A press near the colour square's top left corner picks a near white.
    SetOptn1->TabControl1->setCurrentWidget(SetOptn1->TabItem2);
    // The point (1, 1) lies at the square's top left corner.
    QTest::mouseClick(SetOptn1->ColorPanel1, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(Corvel1->FOLDERTILE_CLR, SetOptn1->ColorPanel1->argb());
    QVERIFY(qRed(Corvel1->FOLDERTILE_CLR) > 245 && qBlue(Corvel1->FOLDERTILE_CLR) > 235);
    SetOptn1->SpinBox1->setValue(25);
    QCOMPARE(Corvel1->NUMEMAIL_READ, 25);
    QVERIFY(SetOptn1->CMBPRIORITY->count() > 3);
    // Emitting activated stands for the user picking the third entry.
    emit SetOptn1->CMBPRIORITY->activated(2);
    QCOMPARE(Corvel1->SETCURPRIORITY, SetOptn1->CMBPRIORITY->itemText(2));
    SetOptn1->CancelBtn->click();
    QVERIFY(!SetOptn1->isVisible());
    QVERIFY(!Globals->OPTIONS_FLG);
    QVERIFY(Corvel1->ClientDataSet10->IsEmpty()); // Cancel stores nothing
    QCOMPARE(Corvel1->NUMEMAIL_READ, 25);         // but the change stays in use
}

// A link dropped as text replaces the old field text. A dropped local file is refused, and the
// text stays as it was.
void OptionsTest::startPageFieldTakesADroppedLink() {
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    SetOptn1->show();
    SetOptn1->TabControl1->setCurrentWidget(SetOptn1->TabItem2);
    SetOptn1->Edit12->setText("http://127.0.0.1/old");
    QVERIFY(dropOn(SetOptn1->Edit12, linkAsText("http://127.0.0.1/dropped").get()) !=
            Qt::IgnoreAction);
    QCOMPARE(SetOptn1->Edit12->text(), QString("http://127.0.0.1/dropped"));
    // Dropped files are not links.
    QCOMPARE(dropOn(SetOptn1->Edit12,
                    linksAsFiles({QUrl::fromLocalFile(root.file("page.html"))}).get()),
             Qt::IgnoreAction);
    QCOMPARE(SetOptn1->Edit12->text(), QString("http://127.0.0.1/dropped"));
}

void OptionsTest::iconChoosers_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::newRow("URLs") << "Edit14" << "Select Icon for URLs";
    QTest::newRow("passwords") << "Edit15" << "Select con for Passwords";
    QTest::newRow("lists") << "Edit16" << "Select Icon for Lists";
    QTest::newRow("received mail") << "Edit17" << "Select Icon for Saved EMails";
    QTest::newRow("sent mail") << "Edit18" << "Select Icon for Sent EMails";
}

// A double-click on the field opens the file dialog. Its answer fills the field, and an empty
// answer leaves the field alone.
void OptionsTest::iconChoosers() {
    QFETCH(QString, field);
    QFETCH(QString, title);
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    SetOptn1->show();
    SetOptn1->TabControl1->setCurrentWidget(SetOptn1->TabItem2);
    auto* edit = SetOptn1->findChild<QLineEdit*>(field);
    QString answer = root.file("icons/chosen.png");
    // The lambda holds a reference to answer, so clearing the string below makes the next dialog
    // return empty.
    DialogSeam::setFileAnswer([&answer](const QString&, const QString&) { return answer; });
    QTest::mouseDClick(edit, Qt::LeftButton);
    QCOMPARE(edit->text(), root.file("icons/chosen.png"));
    // In the recorded dialog, entry 1 is the title and entry 2 is the filter list.
    QCOMPARE(lastFileDialog().value(1), title);
    QVERIFY(lastFileDialog().value(2).startsWith("Bitmaps (*.bmp);;Icons  (*.ico);;Other Picture "
                                                 "Files (*.jpg *.png"));
    answer.clear(); // cancelled: the field stays
    QTest::mouseDClick(edit, Qt::LeftButton);
    QCOMPARE(edit->text(), root.file("icons/chosen.png"));

    // The restore's file dialog keeps the title the chooser gave it.
    SetOptn1->TabControl1->setCurrentWidget(SetOptn1->TabItem5);
    // Selects the restore choice on the backup tab. OK then opens a file dialog that uses the CDS
    // filter and keeps the title last given by the chooser.
    SetOptn1->RDBACKREST2->setChecked(true);
    SetOptn1->OKBtn->click();
    QCOMPARE(lastFileDialog().value(1), title);
    QCOMPARE(lastFileDialog().value(2), QString("CDS Files (*.CDS)"));
}

void OptionsTest::everyStyleLoadsAndReads_data() {
    QTest::addColumn<int>("row");
    // One row per style, named after the style.
    const auto& table = StylePalettes::Table();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table.at(i).name) << i;
}

// The test checks each style's colour pairs for a contrast of at least 4.5. It then checks that
// the style's file loads and that the resulting palette and widget style match the table entry.
// Finally, no other style may share its sheet, base and window colours.
void OptionsTest::everyStyleLoadsAndReads() {
    QFETCH(int, row);
    const StylePalette& p = StylePalettes::Table().at(row);
    // Text against its background, everywhere the look colours it.
    const struct {
        const char* where;
        QRgb fore, back;
    } pairs[] = {{"window", p.text, p.window},
                 {"edits, lists and grids", p.baseText, p.base},
                 {"buttons and tabs", p.buttonText, p.button},
                 {"selection", p.highlightText, p.highlight},
                 {"selected tab", p.accent, p.base},
                 {"tool and status bars", p.panelText, p.panel},
                 {"message grid made white", StylePalettes::WhiteGridText(p), p.base}};
    for (const auto& pair : pairs) {
        const double ratio = StylePalettes::Contrast(pair.fore, pair.back);
        QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2").arg(pair.where).arg(ratio)));
    }
    // Its file lies beside the program, loads, and gives a look of its own.
    const QString path = QCoreApplication::applicationDirPath() + "/Styles/" + p.name;
    QVERIFY(StylePalettes::ApplyFile(path));
    QCOMPARE(StylePalettes::Current(), &p);
    // rgb() always returns an alpha of 0xFF, so the table's colour is made opaque before the two
    // are compared.
    QCOMPARE(QApplication::palette().color(QPalette::Base).rgb(), p.base | 0xFF000000u);
    QCOMPARE(StylePalettes::WidgetStyle().toLower(),
             QString(p.platformStyle ? p.platformStyle : "Fusion").toLower());
    for (const StylePalette& other : StylePalettes::Table()) {
        if (&other == &p)
            continue;
        // section('\n', 1) drops each sheet's first line, so only the lines after it are compared.
        const bool sameLook = StylePalettes::SheetFor(other).section('\n', 1) ==
                                  StylePalettes::SheetFor(p).section('\n', 1) &&
                              other.base == p.base && other.window == p.window;
        QVERIFY2(!sameLook, other.name);
    }
}

// The test starts with Jet, then points the style folder at a folder that does not exist. At the
// next log-in the stored name stays, but no palette or style sheet is applied and no error is
// shown.
void OptionsTest::missingStyleFileFallsBack() {
    TempDataRoot root;
    writeOptions(root, "Samples", {{1, "Jet.Style"}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    QCOMPARE(StylePalettes::Current()->name, "Jet.Style");
    Corvel1->STYLE_PATH = root.path() + "/NoStyles/";
    logInAs("Samples");
    QVERIFY(program.errors().isEmpty());
    QCOMPARE(Corvel1->STYLE_NAME, QString("Jet.Style"));
    QVERIFY(!StylePalettes::Current());
    QVERIFY(qApp->styleSheet().isEmpty());
}

// CoralDark gives the push-panel look and no grid text property. Dark.style gives the panel look
// and white grid text, which must read against the grid's base colour.
void OptionsTest::gridAndPanelsFollowTheStyle() {
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    SetOptn1->show();
    selectEntry(SetOptn1->ListBox1, "CoralDark.Style");
    SetOptn1->OKBtn->click();
    QCOMPARE(Corvel1->Panel3->property("styleLookup").toString(), QString("pushpanel"));
    QVERIFY(!Corvel1->StringGrid1->property("gridText").isValid());
    SetOptn1->show();
    selectEntry(SetOptn1->ListBox1, "Dark.style");
    SetOptn1->OKBtn->click();
    QCOMPARE(Corvel1->Panel3->property("styleLookup").toString(), QString("panelstyle"));
    QCOMPARE(Corvel1->StringGrid1->property("gridText").toString(), QString("white"));
    // The grid's text reads on the grid's background.
    const QColor text = Corvel1->StringGrid1->palette().color(QPalette::Text);
    const QColor base = Corvel1->StringGrid1->palette().color(QPalette::Base);
    QVERIFY(StylePalettes::Contrast(text.rgb(), base.rgb()) >= 4.5);
    // Hidden on this platform: the last four names.
    QVERIFY(SetOptn1->ListBox1->item(30)->isHidden());
    QVERIFY(!SetOptn1->ListBox1->item(26)->isHidden());
    // The list holds every style in table order, hidden ones included.
    QCOMPARE(SetOptn1->ListBox1->count(), StylePalettes::Table().size());
    for (int i = 0; i < SetOptn1->ListBox1->count(); ++i)
        QCOMPARE(SetOptn1->ListBox1->item(i)->text(), QString(StylePalettes::Table().at(i).name));
}

// Builds the application object and runs every test slot in order.
QTEST_MAIN(OptionsTest)
#include "tst_options.moc"
