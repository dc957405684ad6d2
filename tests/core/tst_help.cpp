// The help window's topic choice, contents and legend, and the start-up tips.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "core/QuikStart.h"
#include "core/UserUpd.h"
#include "core/Users.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QTest>
#include <QWindow>

namespace {
// Each topic and tip as the user reads it: its first and last line and how many lines it has,
// written out here from the help text.
struct Shown {
    // Compared with the first element after the shown text is split on newlines.
    const char* first;
    const char* last;
    // Lines are counted by splitting on '\n', so a trailing newline would add an empty last line
    // and change the count.
    int lines;
};
// Topic n is kTopics[n - 1], so topic 1 is entry 0 and topic 15 is entry 14, matching the numbers
// HelpWin1->SetHelp takes.
const Shown kTopics[15] = {
    {"Welcome to Vantrel", "Installing: start Vantrel in the folder that is to hold its data.", 25},
    {"Web Pages", "Passwords or EMail to say where a folder is used.", 50},
    {"Passwords", "Passwords are stored in a coded form, never as typed.", 15},
    {"Lists", "asking.", 22},
    {"EMail", "Contacts opens the address book.", 31},
    {"Saved EMail", "Delete removes the current message after asking.", 17},
    {"Reports", "Cancel closes the window.", 8},
    {"Options", "Getting Started: show the tips at start or not.", 15},
    {"Selecting Saved EMail", "Return to EMail Folders shows all again.", 9},
    {"Setting up an EMail Account", "Your mail is fetched only when you ask for it.", 20},
    {"Logging On", "Cancel ends Vantrel.", 7},
    {"Creating a New User", "A name that is already in use is refused.", 7},
    {"Changing a Password", "first, so only that user can change it.", 8},
    {"The EMail Address Book", "Each user keeps an address book of their own.", 11},
    {"About Vantrel", "Passwords for logging on are kept as a salted hash.", 35},
};
// Tip n is kTipsShown[n - 1], the same numbering that QuikStart1->SetHelp and WkIndex use.
const Shown kTipsShown[6] = {
    {"Welcome to Vantrel", "stop them from showing at start.", 15},
    {"BookMarks", "favorites in one step.", 8},
    {"Passwords", "Passwords stay hidden until you double click them.", 6},
    {"Lists", "by itself each day.", 6},
    {"Email", "Save keeps a message in Vantrel.", 7},
    {"Saved EMail", "That is all you need to start. Enjoy Vantrel!", 7},
};

// True when text is that topic or tip; says what differs otherwise.
bool isShown(const QString& text, const Shown& expected) {
    // QString::split keeps empty parts, so even an empty text gives one empty line; first() and
    // last() therefore always have an element to read.
    const QStringList lines = text.split('\n');
    if (lines.first() == QLatin1String(expected.first) &&
        lines.last() == QLatin1String(expected.last) && lines.size() == expected.lines)
        return true;
    // On a mismatch the warning prints both the shown and the expected ends and counts, so a range
    // shifted by one line shows up in the log.
    qWarning("shown: %d lines, \"%s\" ... \"%s\"; expected %d lines, \"%s\" ... \"%s\"",
             int(lines.size()), qPrintable(lines.first()), qPrintable(lines.last()),
             expected.lines, expected.first, expected.last);
    return false;
}

// n is 1-based, the way the tests number topics.
bool isTopic(const QString& text, int n) {
    return isShown(text, kTopics[n - 1]);
}

bool isTip(const QString& text, int n) {
    return isShown(text, kTipsShown[n - 1]);
}

// Memo1 is the help window's text pane, which holds the topic currently shown.
QString shownTopic() {
    return HelpWin1->Memo1->toPlainText();
}

// Maps a flag's name, as written in test data rows, to its Globals field so rows can name flags as
// strings; an unknown name gives nullptr.
bool* flagNamed(const QString& name) {
    const std::pair<const char*, bool*> flags[] = {
        {"FRMPRNT_FLG", &Globals->FRMPRNT_FLG},       {"FRMOPTNS_FLG", &Globals->FRMOPTNS_FLG},
        {"FRMRANGE_FLG", &Globals->FRMRANGE_FLG},     {"FRMEMLSET_FLG", &Globals->FRMEMLSET_FLG},
        {"FRMLOGIN_FLG", &Globals->FRMLOGIN_FLG},     {"FRMNEWUSER_FLG", &Globals->FRMNEWUSER_FLG},
        {"FRMCHGUSER_FLG", &Globals->FRMCHGUSER_FLG}, {"FRMEMLADDR_FLG", &Globals->FRMEMLADDR_FLG}};
    for (const auto& [flagName, flag] : flags)
        if (name == QLatin1String(flagName))
            return flag;
    return nullptr;
}

// True while any of the eight help flags is still set; the tests expect them all clear once the
// help window has picked its topic.
bool anyHelpFlag() {
    return Globals->FRMPRNT_FLG || Globals->FRMOPTNS_FLG || Globals->FRMRANGE_FLG ||
           Globals->FRMEMLSET_FLG || Globals->FRMLOGIN_FLG || Globals->FRMNEWUSER_FLG ||
           Globals->FRMCHGUSER_FLG || Globals->FRMEMLADDR_FLG;
}
} // namespace

// The program is built and logged in once for the whole class, so every test shares one session,
// and init resets the help window and tab before each one.
class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void everyTopicAndTip_data();
    void everyTopicAndTip();
    void wholeTexts();
    void topicChoice_data();
    void topicChoice();
    void staysOnScreen();
    void dialogsHelpButtons();
    void stepsThroughContents();
    void contentsCaptionAlternates();
    void legendAndFont();
    void tipsWrapForwardNotBack();
    void usableWhileLogInWaits();

private:
    // Held through pointers so initTestCase can create them in order and cleanupTestCase can
    // destroy the program before the data root.
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<ProgramUnderTest> m_program;
};

void HelpTest::initTestCase() {
    m_root = std::make_unique<TempDataRoot>();
    m_program = std::make_unique<ProgramUnderTest>();
    // Every test needs the windows that exist only after log-in, so this must succeed first.
    QVERIFY(m_program->showAndLogIn());
}

void HelpTest::cleanupTestCase() {
    m_program.reset();
    // The working directory is moved out of the data root before the root is deleted.
    QDir::setCurrent(QDir::tempPath());
    m_root.reset();
}

void HelpTest::init() {
    // Because the session is shared, each test starts with the help window hidden and the first
    // tab current.
    HelpWin1->hide();
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem1);
}

// Twenty-one rows: topics 1 to 15 through HelpWin1, then tips 1 to 6 through QuikStart1.
void HelpTest::everyTopicAndTip_data() {
    QTest::addColumn<bool>("tip");
    QTest::addColumn<int>("n");
    for (int n = 1; n <= 15; ++n)
        QTest::addRow("topic %d", n) << false << n;
    for (int n = 1; n <= 6; ++n)
        QTest::addRow("tip %d", n) << true << n;
}

// Each topic and tip shows its own lines: a range that slips by a line shows another first or
// last line.
void HelpTest::everyTopicAndTip() {
    QFETCH(bool, tip);
    QFETCH(int, n);
    if (tip) {
        QuikStart1->SetHelp(n);
        QVERIFY(isTip(QuikStart1->Memo1->toPlainText(), n));
    } else {
        HelpWin1->SetHelp(n);
        QVERIFY(isTopic(shownTopic(), n));
    }
}

void HelpTest::wholeTexts() {
    // Two topics and two tips are compared in full, not only by their first and last lines.
    HelpWin1->SetHelp(11);
    QCOMPARE(shownTopic(), QString("Logging On\n"
                                   "Type your user ID and password, then click OK.\n"
                                   "The first user is Samples, without a password.\n"
                                   "Each user has a folder and records of their own.\n"
                                   "Create more users with the New User button,\n"
                                   "and switch users with the Users button.\n"
                                   "Cancel ends Vantrel."));
    HelpWin1->SetHelp(13);
    QCOMPARE(shownTopic(), QString("Changing a Password\n"
                                   "Type the new password, and the same again to\n"
                                   "confirm it.\n"
                                   "Tick Require Password to be asked for it at\n"
                                   "log-on; leave it clear to log on without one.\n"
                                   "OK stores the new password.\n"
                                   "The Users window asks you to log on as the user\n"
                                   "first, so only that user can change it."));
    QuikStart1->SetHelp(3);
    QCOMPARE(QuikStart1->Memo1->toPlainText(),
             QString("Passwords\n"
                     "The Passwords tab keeps your user ID and\n"
                     "password for each site.\n"
                     "Drag a link onto the tab to start a record, then\n"
                     "type the user ID and password.\n"
                     "Passwords stay hidden until you double click them."));
    QuikStart1->SetHelp(6);
    QCOMPARE(QuikStart1->Memo1->toPlainText(),
             QString("Saved EMail\n"
                     "The Saved EMail tab holds the messages you saved,\n"
                     "with their attachments.\n"
                     "Sort them by sender, date or subject, or pick a\n"
                     "range of dates with EMail Range.\n"
                     "View shows a message as a page.\n"
                     "That is all you need to start. Enjoy Vantrel!"));
    // Outside the topics and tips: nothing.
    HelpWin1->SetHelp(16);
    // SetHelp(16) is one past the last topic and leaves the text empty.
    QCOMPARE(shownTopic(), QString());
    // Memo2's block count stays at 280 after the out-of-range call.
    QCOMPARE(HelpWin1->Memo2->document()->blockCount(), 280);
}

// Each row gives the current tab, the flags to set and the topic expected; with no flag the topic
// is tab + 1, and of two flags the log-in or change flag wins, e.g. FRMLOGIN_FLG with FRMPRNT_FLG
// gives 11, not 7.
void HelpTest::topicChoice_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("topic");
    QTest::newRow("Internet") << 0 << QStringList() << 1;
    QTest::newRow("Lists") << 3 << QStringList() << 4;
    QTest::newRow("Saved EMail") << 5 << QStringList() << 6;
    QTest::newRow("report dialog") << 3 << QStringList{"FRMPRNT_FLG"} << 7;
    QTest::newRow("options dialog") << 1 << QStringList{"FRMOPTNS_FLG"} << 8;
    QTest::newRow("new user") << 0 << QStringList{"FRMNEWUSER_FLG"} << 12;
    QTest::newRow("address book") << 4 << QStringList{"FRMEMLADDR_FLG"} << 14;
    QTest::newRow("report and log-in") << 2 << QStringList{"FRMLOGIN_FLG", "FRMPRNT_FLG"} << 11;
    QTest::newRow("change and range") << 2 << QStringList{"FRMCHGUSER_FLG", "FRMRANGE_FLG"} << 13;
}

void HelpTest::topicChoice() {
    QFETCH(int, tab);
    QFETCH(QStringList, flags);
    QFETCH(int, topic);
    Corvel1->TabControl1->setCurrentIndex(tab);
    for (const QString& flag : flags)
        *flagNamed(flag) = true;
    // The main window is moved first so the help window's offset of 20 points up and left can be
    // checked, e.g. (100, 100) gives (80, 80).
    Corvel1->move(100, 100);
    Corvel1->THelpBtn->click();
    QVERIFY(HelpWin1->isVisible());
    QVERIFY(isTopic(shownTopic(), topic));
    QVERIFY(!anyHelpFlag());
    QCOMPARE(HelpWin1->pos(), Corvel1->pos() - QPoint(20, 20));
    // Activating the window again shows the tab's topic (the first activation may be the
    // showing's own, which the window system may or may not have sent yet).
    for (int i = 0; i < 2; ++i) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(HelpWin1, &activate);
    }
    // After activation the flag's topic gives way to the tab's, e.g. the options row on tab 1 ends
    // on topic 2.
    QVERIFY(isTopic(shownTopic(), tab + 1));
}

// Beside a main window at the screen's corner, the help window keeps its title and first
// controls on the screen instead of going 20 points past its edge.
void HelpTest::staysOnScreen() {
    // At (0, 0) the usual offset would place the help window at (-20, -20).
    Corvel1->move(0, 0);
    Corvel1->THelpBtn->click();
    QVERIFY(HelpWin1->isVisible());
    const QRect area = HelpWin1->screen()->availableGeometry();
    // Only the frame's top-left corner is checked against the screen's available area.
    QVERIFY(area.contains(HelpWin1->frameGeometry().topLeft()));
}

void HelpTest::dialogsHelpButtons() {
    // TabItem3 is the tab at index 2, so the tab's topic is 3.
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem3);
    Corvel1->THelpBtn->click();
    QVERIFY(isTopic(shownTopic(), 3));
    // Asked for again while it is shown.
    NewUser1->HelpBtn->click();
    // The new-user, password-change and log-in buttons give topics 12, 13 and 11 in turn.
    QVERIFY(isTopic(shownTopic(), 12));
    UserUpd1->HelpBtn->click();
    QVERIFY(isTopic(shownTopic(), 13));
    DBLogin1->HelpBtn->click();
    QVERIFY(isTopic(shownTopic(), 11));
    // Each button's flag is cleared once its topic is shown.
    QVERIFY(!anyHelpFlag());
    // The users dialog sets no flag: the tab's topic.
    HelpWin1->hide();
    Users1->HelpBtn->click();
    QVERIFY(isTopic(shownTopic(), 3));
}

// The contents list has ten entries; from row 0 each Next on rows 1 to 7 shows the topic one above
// the row, e.g. row 1 shows topic 2.
void HelpTest::stepsThroughContents() {
    Corvel1->THelpBtn->click();
    QListWidget* list = HelpWin1->ListBox1;
    QCOMPARE(list->count(), 10);
    list->setCurrentRow(0);
    // Previous on "Overview" changes nothing.
    HelpWin1->SetHelp(3);
    HelpWin1->PreviousBtn->click();
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(isTopic(shownTopic(), 3));
    for (int entry = 1; entry <= 7; ++entry) {
        HelpWin1->NextBtn->click();
        QVERIFY(isTopic(shownTopic(), entry + 1));
    }
    // "Icon Display" toggles the legend and keeps the text of "Options".
    const bool legend = HelpWin1->Panel1->isVisible();
    HelpWin1->NextBtn->click();
    QCOMPARE(selectedEntry(list), QString("Icon Display"));
    QCOMPARE(HelpWin1->Panel1->isVisible(), !legend);
    QVERIFY(isTopic(shownTopic(), 8));
    HelpWin1->NextBtn->click();
    // The last entry, row 9, shows topic 15.
    QVERIFY(isTopic(shownTopic(), 15));
    // Next on "About" changes nothing.
    HelpWin1->SetHelp(2);
    // On row 9, Next leaves both the row and the topic that SetHelp(2) set.
    HelpWin1->NextBtn->click();
    QCOMPARE(list->currentRow(), 9);
    QVERIFY(isTopic(shownTopic(), 2));
    // Back over "Icon Display" toggles the legend again.
    HelpWin1->PreviousBtn->click();
    QCOMPARE(HelpWin1->Panel1->isVisible(), legend);
    // A double click on an entry shows its topic.
    list->setCurrentRow(4);
    // The signal is emitted directly with row 4 current, instead of sending a real double click,
    // and shows topic 5.
    emit list->itemDoubleClicked(list->item(4));
    QVERIFY(isTopic(shownTopic(), 5));
}

// ContentBtn toggles the contents panel Panel2 and switches its own caption between "Contents" and
// "Contents Off".
void HelpTest::contentsCaptionAlternates() {
    Corvel1->THelpBtn->click();
    QCOMPARE(HelpWin1->ContentBtn->text(), QString("Contents"));
    QVERIFY(!HelpWin1->Panel2->isVisible());
    HelpWin1->ContentBtn->click();
    QCOMPARE(HelpWin1->ContentBtn->text(), QString("Contents Off"));
    QVERIFY(HelpWin1->Panel2->isVisible());
    HelpWin1->ContentBtn->click();
    QCOMPARE(HelpWin1->ContentBtn->text(), QString("Contents"));
    QVERIFY(!HelpWin1->Panel2->isVisible());
    // The buttons follow the window's width.
    HelpWin1->resize(501, 528);
    // ContentBtn's right edge sits 30 points inside the window's width.
    QCOMPARE(HelpWin1->ContentBtn->x(), 501 - HelpWin1->ContentBtn->width() - 30);
    // For a width of 501, NextBtn's left edge lands at 250 - 42 - 9 = 199.
    QCOMPARE(HelpWin1->NextBtn->x(), 250 - 42 - 9); // 250.5 rounds to 250, 84 / 2 = 42
}

// Image9 toggles the legend panel Panel1; Memo1 is 250 high while the legend shows and grows
// taller without it.
void HelpTest::legendAndFont() {
    Corvel1->THelpBtn->click();
    // The shared session does not fix the legend's state, so it is first forced on.
    if (!HelpWin1->Panel1->isVisible())
        HelpWin1->Image9Click();
    QVERIFY(HelpWin1->Panel1->isVisible());
    QCOMPARE(HelpWin1->Memo1->height(), 250);
    // A real mouse click and a direct Image9Click call toggle the legend alike.
    QTest::mouseClick(HelpWin1->Image9, Qt::LeftButton);
    QVERIFY(!HelpWin1->Panel1->isVisible());
    QVERIFY(HelpWin1->Memo1->height() > 250);
    HelpWin1->Image9Click();
    QVERIFY(HelpWin1->Panel1->isVisible());
    // Label1 to Label8 carry these captions in this order; the last one ends with a space.
    const QStringList labels = {
        "Add New Record", "Edit Record",      "Delete Record",          "Save Record",
        "Undo Changes",   "View HTML Source", "Load List of Web Pages", "Set Time to Load List "};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(HelpWin1->findChild<QLabel*>(QString("Label%1").arg(i + 1))->text(), labels[i]);

    const qreal size = HelpWin1->Memo1->font().pointSizeF();
    // Two double clicks in the text raise the point size by 2.
    QTest::mouseDClick(HelpWin1->Memo1->viewport(), Qt::LeftButton);
    QTest::mouseDClick(HelpWin1->Memo1->viewport(), Qt::LeftButton);
    QCOMPARE(HelpWin1->Memo1->font().pointSizeF(), size + 2);
    // The text takes the colour of the main window's edits.
    QCOMPARE(HelpWin1->Memo1->palette().color(QPalette::Text),
             Corvel1->Edit2->palette().color(QPalette::Text));
}

// Tips wrap from 6 back to 1 going forward, but Previous on tip 1 stays there; showing the window
// again restarts at tip 1, and SetHelp(7) empties the text.
void HelpTest::tipsWrapForwardNotBack() {
    QuikStart1->hide();
    // Hiding first makes show run again, which puts WkIndex back to 1.
    QuikStart1->show();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QVERIFY(isTip(QuikStart1->Memo1->toPlainText(), 1));
    QuikStart1->PrevBtn->click();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QVERIFY(isTip(QuikStart1->Memo1->toPlainText(), 1));
    for (int tip = 2; tip <= 6; ++tip) {
        QuikStart1->NextBtn->click();
        QVERIFY(isTip(QuikStart1->Memo1->toPlainText(), tip));
    }
    // Next on tip 6 wraps to tip 1.
    QuikStart1->NextBtn->click();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QVERIFY(isTip(QuikStart1->Memo1->toPlainText(), 1));
    // Two more Nexts leave tip 3 current, so the reopen below shows that showing, not closing,
    // resets the index.
    QuikStart1->NextBtn->click();
    QuikStart1->NextBtn->click();
    QuikStart1->CloseBtn->click();
    QVERIFY(!QuikStart1->isVisible());
    QuikStart1->show();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QVERIFY(isTip(QuikStart1->Memo1->toPlainText(), 1));
    QuikStart1->SetHelp(7);
    QVERIFY(QuikStart1->Memo1->toPlainText().isEmpty());
}

namespace {
// A click as the window system delivers it: to the widget's window, where a modal dialog
// that blocks that window stops it.
void systemClick(QWidget* widget) {
    // The click goes to the top-level QWindow at the widget's centre mapped into that window, so a
    // modal dialog can block it as it would a real click.
    QWindow* window = widget->window()->windowHandle();
    QVERIFY(window);
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), widget->rect().center()));
}

// The widget's rectangle in global coordinates, for comparison with the help window's frame
// geometry.
QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}
} // namespace

// The log-in dialog runs modally; the help window it asked for takes clicks and keys (as the
// window system sends them), does not cover the dialog's buttons, and Escape closes the help
// window only: the log-in stays and goes on.
void HelpTest::usableWhileLogInWaits() {
    // Records that the log-in dialog really reached the driver.
    bool driven = false;
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        // Dialogs other than the log-in pass through with no action here.
        if (dialog != DBLogin1)
            return;
        driven = true;
        // Waits until the log-in window is exposed, so the system click lands on its Help button.
        QVERIFY(waitFor([] { return DBLogin1->windowHandle() && DBLogin1->windowHandle()->isExposed(); }));
        systemClick(DBLogin1->HelpBtn);
        QVERIFY(waitFor([] { return HelpWin1->isVisible(); }));
        QVERIFY(isTopic(shownTopic(), 11));
        QVERIFY(waitFor([] { return HelpWin1->windowHandle()->isExposed(); }));
        // The help window's frame must not overlap the OK, Cancel or Help button on screen.
        for (QWidget* button : {DBLogin1->OKBtn, DBLogin1->CancelBtn, DBLogin1->HelpBtn})
            QVERIFY2(!HelpWin1->frameGeometry().intersects(onScreen(button)),
                     qPrintable(button->objectName()));

        systemClick(HelpWin1->ContentBtn);
        QCOMPARE(HelpWin1->ContentBtn->text(), QString("Contents Off"));
        // Row 0 followed by Next shows topic 2, as in stepsThroughContents.
        HelpWin1->ListBox1->setCurrentRow(0);
        systemClick(HelpWin1->NextBtn);
        QVERIFY(isTopic(shownTopic(), 2));

        // Escape goes to the help window's QWindow; it must hide only that window and leave
        // CANCEL_FLG clear.
        QTest::keyClick(HelpWin1->windowHandle(), Qt::Key_Escape);
        QVERIFY(waitFor([] { return !HelpWin1->isVisible(); }));
        QVERIFY(DBLogin1->isVisible());
        QVERIFY(!Globals->CANCEL_FLG);
        // The Samples user has no password, so an empty field lets OK log in.
        DBLogin1->Password->setText("");
        systemClick(DBLogin1->OKBtn);
    });
    // ChangeUsers runs the log-in for Samples, which the driver above answers.
    Globals->USER_ID = "Samples";
    Corvel1->ChangeUsers();
    answerDialogsForTests();
    QVERIFY(driven);
    // The program is still running and the title names the Samples user.
    QVERIFY(!Corvel1->ProgramEnded());
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
    // The contents panel is turned back off so it does not stay on after this test.
    if (HelpWin1->ContentBtn->text() == "Contents Off")
        HelpWin1->ContentBtnClick();
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
