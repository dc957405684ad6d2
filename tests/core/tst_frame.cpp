// The main window's frame: what a first start leaves on disk, the tool bar, the tabs,
// the clock and the windows that the tool bar opens.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "core/QuikStart.h"
#include "core/SetOptions.h"
#include "core/Users.h"
#include "organizer/AddURL.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

class FrameTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartMakesFoldersAndDropsTokens();
    void blockedFirstFolderStopsTheList();
    void paths_and_defaults();
    void toolBarAndTabs();
    void sourceButtonFollowsTab_data();
    void sourceButtonFollowsTab();
    void showSetsHintsAndTips();
    void drawnOnceLogInShows();
    void clockShowsPinnedTime();
    void usersButtonRecreatesClosedDialog();
    void closingWithoutOptionsEndsProgram();
};

// A token file written before the program starts must be gone afterwards, while the five data
// folders exist; the Samples folder is left empty and readable by its owner but not by others.
void FrameTest::firstStartMakesFoldersAndDropsTokens() {
    TempDataRoot root;
    // The token file is written before ProgramUnderTest is constructed, because the check below
    // expects start-up itself to remove it.
    QFile tokens(root.file("google.ini"));
    QVERIFY(tokens.open(QIODevice::WriteOnly));
    tokens.write("[tokens]\naccess=x\n");
    tokens.close();

    ProgramUnderTest program;
    // QVERIFY2 takes the folder name as its message, so a failure names the missing folder.
    for (const char* folder : {"Favorites", "EMailAttm", "Samples", "Bmps", "Images"})
        QVERIFY2(QFileInfo(root.file(folder)).isDir(), folder);
    QVERIFY(!QFile::exists(root.file("google.ini")));
    // No table file is written before somebody logs in.
    QVERIFY(QDir(root.path()).entryList({"*.cds"}, QDir::Files).isEmpty());
    QVERIFY(QDir(root.file("Samples")).entryList(QDir::Files).isEmpty());
    QVERIFY(QFileInfo(root.file("Samples")).permissions().testFlag(QFileDevice::ReadOwner));
    QVERIFY(!QFileInfo(root.file("Samples")).permissions().testFlag(QFileDevice::ReadOther));
}

// A plain file named Favorites stands where the first folder should be made; none of the later
// folders may then appear, yet the main window must still be created.
void FrameTest::blockedFirstFolderStopsTheList() {
    TempDataRoot root;
    QFile blocker(root.file("Favorites"));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the first folder should go
    blocker.close();

    ProgramUnderTest program;
    for (const char* folder : {"EMailAttm", "Samples", "Bmps", "Images"})
        QVERIFY2(!QFileInfo::exists(root.file(folder)), folder);
    // Start-up goes on past the failed folder: the main window exists even though the list
    // stopped.
    QVERIFY(Corvel1 != nullptr);
}

void FrameTest::paths_and_defaults() {
    TempDataRoot root;
    ProgramUnderTest program;
    // The root path, the Samples user and its folder are the values in place before anyone logs
    // in.
    QCOMPARE(Globals->ROOTPATH, root.path());
    QCOMPARE(Globals->USER_ID, QString("Samples"));
    QCOMPARE(Globals->CURRENT_PATH, root.path() + "/Samples");
    QCOMPARE(Corvel1->STARTPATH, root.path() + "/Favorites");
    QVERIFY(Corvel1->MAC_FLG);
    QCOMPARE(Corvel1->FILE_DELIM, QString("/"));
    QVERIFY(Corvel1->STYLE_PATH.endsWith("/Styles/"));
    QVERIFY(QFile::exists(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME));
    // Each tool-bar icon file must exist and load as a non-null QIcon; the path is the failure
    // message.
    for (const QString& icon :
         {Globals->ICONURL_FILE, Globals->ICONPASS_FILE, Globals->ICONLIST_FILE,
          Globals->ICONEMLR_FILE, Globals->ICONEMLR2_FILE, Globals->ICONEMLS_FILE,
          Globals->ICONSEARCH_FILE})
        QVERIFY2(QFile::exists(icon) && !QIcon(icon).isNull(), qPrintable(icon));
    QCOMPARE(Globals->TOTCNV_COUNT, 92);
    // PRIORITY_ARR is checked from index 1, which holds "01-Must Delete", through index 10; the
    // default priority is the fifth entry.
    QCOMPARE(Corvel1->PRIORITY_ARR[1], QString("01-Must Delete"));
    QCOMPARE(Corvel1->PRIORITY_ARR[6], QString("06-Keep, more Valuable"));
    QCOMPARE(Corvel1->PRIORITY_ARR[10], QString("10-Extremely Valuable"));
    QCOMPARE(Corvel1->SETCURPRIORITY, QString("05-Keep"));
    QCOMPARE(Corvel1->SETCURGROUP, QString("Internet"));
    QCOMPARE(Corvel1->FOLDERTILE_CLR, 0xFFCD5C5Cu);
    QCOMPARE(Corvel1->DETAILTILE_CLR, 0xFFF0F8FFu);
    QCOMPARE(Corvel1->WINHEIGHT, 520);
    QCOMPARE(Corvel1->WINWIDTH, 720);
    QCOMPARE(Corvel1->LST_INDEX, QString("A"));
    QVERIFY(Corvel1->windowTitle().endsWith(" for Macintosh"));
    // FIRST_TIME_FLG is already clear once construction ends, even in a fresh data root.
    QVERIFY(!Corvel1->FIRST_TIME_FLG);
}

void FrameTest::toolBarAndTabs() {
    TempDataRoot root;
    ProgramUnderTest program;
    const QList<QPair<QString, QString>> buttons = {{"TNewUserBtn", "New User"},
                                                    {"TUserBtn", "Users"},
                                                    {"ImpFavBtn", "Import Favorites"},
                                                    {"ExpFavBtn", "Export BookMarks"},
                                                    {"TAddBtn", "Add"},
                                                    {"THTMLBtn", "Source"},
                                                    {"TRptBtn", "Reports"},
                                                    {"TOptionBtn", "Options"},
                                                    {"THelpBtn", "Help"}};
    // Buttons are looked up by object name rather than through the members, so a renamed object
    // fails here with its name as the message.
    for (const auto& [name, text] : buttons) {
        auto* button = Corvel1->findChild<QToolButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), text);
    }
    QCOMPARE(Corvel1->TNewUserBtn->toolTip(), QString("Create a New User"));
    QCOMPARE(Corvel1->ImpFavBtn->toolTip(),
             QString("Import Favorites from Internet Explorer to BookMarks "));
    // Add and Source start disabled; tab changes enable Source, as sourceButtonFollowsTab checks.
    QVERIFY(!Corvel1->TAddBtn->isEnabled());
    QVERIFY(!Corvel1->THTMLBtn->isEnabled());

    QCOMPARE(Corvel1->TabControl1->tabPosition(), QTabWidget::South);
    const QStringList titles = {"Internet", "BookMarks", "Passwords",
                                "Lists",    "Email",     "Saved EMail"};
    QCOMPARE(Corvel1->TabControl1->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        QCOMPARE(Corvel1->TabControl1->tabText(i), titles[i]);
        QCOMPARE(Corvel1->TabControl1->widget(i)->objectName(), QString("TabItem%1").arg(i + 1));
    }
    QCOMPARE(Corvel1->StringGrid1->columnCount(), 3);
    QCOMPARE(Corvel1->StringGrid1->horizontalHeaderItem(1)->text(), QString("From Address:"));
    // Sixteen tables are expected: ClientDataSet1 through ClientDataSet15, then ClientDataSet13b
    // on the sixteenth pass; none is open before a log-in.
    for (int i = 1; i <= 16; ++i) {
        const QString name = i <= 15 ? QString("ClientDataSet%1").arg(i) : "ClientDataSet13b";
        auto* table = Corvel1->findChild<TClientDataSet*>(name);
        QVERIFY2(table, qPrintable(name));
        QVERIFY(!table->Active());
    }
}

// Only the BookMarks and Passwords tabs enable the Source button.
void FrameTest::sourceButtonFollowsTab_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Internet") << 0 << false;
    QTest::newRow("BookMarks") << 1 << true;
    QTest::newRow("Passwords") << 2 << true;
    QTest::newRow("Lists") << 3 << false;
    QTest::newRow("Email") << 4 << false;
    QTest::newRow("Saved EMail") << 5 << false;
}

void FrameTest::sourceButtonFollowsTab() {
    QFETCH(int, tab);
    QFETCH(bool, enabled);
    TempDataRoot root;
    ProgramUnderTest program;
    // A detour to another tab makes the next setCurrentIndex a real change, so the handler runs
    // even for the tab already current; tab 1 detours to 2, every other tab to 1, e.g. tab 0 goes
    // 1 then 0.
    Corvel1->TabControl1->setCurrentIndex(tab == 1 ? 2 : 1); // make sure the index changes
    Corvel1->TabControl1->setCurrentIndex(tab);
    QCOMPARE(Corvel1->THTMLBtn->isEnabled(), enabled);
}

// Showing the window brings up the tips window, fills in button tool tips and returns to the first
// tab although tab 3 was current before.
void FrameTest::showSetsHintsAndTips() {
    TempDataRoot root;
    ProgramUnderTest program;
    Corvel1->TabControl1->setCurrentIndex(3);
    Corvel1->show();
    // waitFor polls because the tips window is made only after the main window is shown.
    QVERIFY(waitFor([] { return QuikStart1 && QuikStart1->isVisible(); }));
    auto* add = Corvel1->findChild<QToolButton*>("TPAddBtn");
    QCOMPARE(add->toolTip(), QString("Add Url and Data to Password Database"));
    QCOMPARE(Corvel1->findChild<QToolButton*>("TSFirstBtn")->toolTip(), QString("Prior"));
    QCOMPARE(Corvel1->TabControl1->currentWidget(), Corvel1->TabItem1);
}

void FrameTest::clockShowsPinnedTime() {
    TempDataRoot root;
    ProgramUnderTest program;
    // Clock::setNow pins the time the timer reads, and the 10 ms interval makes the label refresh
    // quickly.
    Clock::setNow(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)));
    Corvel1->Timer1->setInterval(10);
    // Either the two-digit or the one-digit hour form passes, so the test does not depend on the
    // time format.
    QVERIFY(waitFor([] {
        return Corvel1->Label2->text().contains("05:03") ||
               Corvel1->Label2->text().contains("5:03");
    }));
    // An invalid QDateTime unpins the clock; the label still holds the pinned date, so its year is
    // matched as two or four digits.
    Clock::setNow(QDateTime());
    QVERIFY(Corvel1->Label2->text().contains("26") || Corvel1->Label2->text().contains("2026"));
    // Label2 must be visible whenever the main window is, while Label1 stays hidden inside it.
    QVERIFY(Corvel1->Label2->isVisible() || !Corvel1->isVisible());
    QVERIFY(!Corvel1->Label1->isVisibleTo(Corvel1));
}

// USERS_FLG is set while the users dialog runs and cleared when it closes; a second click builds a
// new dialog instead of reusing the closed one.
void FrameTest::usersButtonRecreatesClosedDialog() {
    TempDataRoot root;
    ProgramUnderTest program;
    QList<QDialog*> shown;
    // The modal driver stands in for running the dialog: it records each dialog and rejects it at
    // once, so click returns without user input.
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        QVERIFY(Globals->USERS_FLG);
        shown.append(dialog);
        dialog->reject();
    });
    Corvel1->TUserBtn->click();
    QVERIFY(!Globals->USERS_FLG);
    Corvel1->TUserBtn->click();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0] != shown[1]);
    QCOMPARE(shown[1], static_cast<QDialog*>(Users1));
    // The first dialog is no longer Users1, so the test frees it.
    delete shown[0];
}

// The window waits to be drawn until the log-in window is on screen, and no longer: it shows
// behind the log-in while the user types.
void FrameTest::drawnOnceLogInShows() {
    TempDataRoot root;
    ProgramUnderTest program;
    bool drawnBehindLogIn = false;
    bool othersMade = false;
    // The driver runs while the log-in dialog is up: it waits there for the main window's updates
    // to be enabled, records whether the other windows exist yet, then clicks OK so the log-in
    // finishes.
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        if (auto* login = qobject_cast<TDBLogin1*>(dialog)) {
            drawnBehindLogIn = waitFor([] { return Corvel1->updatesEnabled(); });
            othersMade = SetOptn1 && HelpWin1 && QuikStart1 && ADDUrl1;
            login->OKBtn->click();
        }
    });
    // The windows the log-in does not need are made once it is on screen.
    QVERIFY(Corvel1 && DBLogin1 && NewUser1);
    // Before show, only the main window, the log-in and the new-user windows exist; options, help
    // and tips are not made yet.
    QVERIFY(!SetOptn1 && !HelpWin1 && !QuikStart1);
    Corvel1->show();
    // Updates are still off right after show, since drawing waits for the log-in window.
    QVERIFY(!Corvel1->updatesEnabled()); // not before the log-in window
    // The title gains " - Samples" only after the log-in finishes, which is when the driver's
    // records can be read.
    QVERIFY(waitFor([] { return Corvel1->windowTitle().endsWith(" - Samples"); }));
    QVERIFY(drawnBehindLogIn);
    QVERIFY(othersMade);
    QVERIFY(Corvel1->updatesEnabled());
}

// Closing straight after log-in, with options never opened, ends the program and writes no
// Options.ini; the user's Options.cds table opens with no records.
void FrameTest::closingWithoutOptionsEndsProgram() {
    TempDataRoot root;
    ProgramUnderTest program;
    Corvel1->show();
    QVERIFY(waitFor([] { return Corvel1->windowTitle().endsWith(" - Samples"); }));
    QVERIFY(Corvel1->close());
    QVERIFY(Corvel1->ProgramEnded());
    QVERIFY(!QFile::exists(root.file("Options.ini")));
    // A separate TClientDataSet reads the user's options table from the Samples folder so its
    // records can be counted.
    TClientDataSet options;
    options.setFileName(root.file("Samples/Options.cds"));
    options.Open();
    QCOMPARE(options.RecordCount(), 0);
}

QTEST_MAIN(FrameTest)
#include "tst_frame.moc"
