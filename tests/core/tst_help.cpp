// The help window's topic choice, contents and legend, and the start-up tips.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/HelpText.h"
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
QString topicText(int n) {
    const HelpText::LineRange range = HelpText::kHelpTopics[n - 1];
    return HelpText::HelpLines().mid(range.first, range.last - range.first + 1).join('\n');
}

QString tipText(int n) {
    const HelpText::LineRange range = HelpText::kTips[n - 1];
    return HelpText::TipLines().mid(range.first, range.last - range.first + 1).join('\n');
}

QString shownTopic() {
    return HelpWin1->Memo1->toPlainText();
}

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

bool anyHelpFlag() {
    return Globals->FRMPRNT_FLG || Globals->FRMOPTNS_FLG || Globals->FRMRANGE_FLG ||
           Globals->FRMEMLSET_FLG || Globals->FRMLOGIN_FLG || Globals->FRMNEWUSER_FLG ||
           Globals->FRMCHGUSER_FLG || Globals->FRMEMLADDR_FLG;
}
} // namespace

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void textTableCoversEveryLine();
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
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<ProgramUnderTest> m_program;
};

void HelpTest::initTestCase() {
    m_root = std::make_unique<TempDataRoot>();
    m_program = std::make_unique<ProgramUnderTest>();
    QVERIFY(m_program->showAndLogIn());
}

void HelpTest::cleanupTestCase() {
    m_program.reset();
    QDir::setCurrent(QDir::tempPath());
    m_root.reset();
}

void HelpTest::init() {
    HelpWin1->hide();
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem1);
}

void HelpTest::textTableCoversEveryLine() {
    // Topics and tips follow each other without a gap, and together take every line.
    int next = 0;
    for (const HelpText::LineRange& range : HelpText::kHelpTopics) {
        QCOMPARE(range.first, next);
        QVERIFY(range.last >= range.first);
        next = range.last + 1;
    }
    QCOMPARE(next, int(HelpText::HelpLines().size()));
    next = 0;
    for (const HelpText::LineRange& range : HelpText::kTips) {
        QCOMPARE(range.first, next);
        QVERIFY(range.last >= range.first);
        next = range.last + 1;
    }
    QCOMPARE(next, int(HelpText::TipLines().size()));
    QCOMPARE(HelpText::HelpLines().value(HelpText::kHelpTopics[14].first),
             QString("About Vantrel"));
    QCOMPARE(HelpWin1->Memo2->document()->blockCount(), int(HelpText::HelpLines().size()));
}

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
    Corvel1->move(100, 100);
    Corvel1->THelpBtn->click();
    QVERIFY(HelpWin1->isVisible());
    QCOMPARE(shownTopic(), topicText(topic));
    QVERIFY(!anyHelpFlag());
    QCOMPARE(HelpWin1->pos(), Corvel1->pos() - QPoint(20, 20));
    // Activating the window again shows the tab's topic (the first activation may be the
    // showing's own, which the window system may or may not have sent yet).
    for (int i = 0; i < 2; ++i) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(HelpWin1, &activate);
    }
    QCOMPARE(shownTopic(), topicText(tab + 1));
}

// Beside a main window at the screen's corner, the help window keeps its title and first
// controls on the screen instead of going 20 points past its edge.
void HelpTest::staysOnScreen() {
    Corvel1->move(0, 0);
    Corvel1->THelpBtn->click();
    QVERIFY(HelpWin1->isVisible());
    const QRect area = HelpWin1->screen()->availableGeometry();
    QVERIFY(area.contains(HelpWin1->frameGeometry().topLeft()));
}

void HelpTest::dialogsHelpButtons() {
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem3);
    Corvel1->THelpBtn->click();
    QCOMPARE(shownTopic(), topicText(3));
    // Asked for again while it is shown.
    NewUser1->HelpBtn->click();
    QCOMPARE(shownTopic(), topicText(12));
    UserUpd1->HelpBtn->click();
    QCOMPARE(shownTopic(), topicText(13));
    DBLogin1->HelpBtn->click();
    QCOMPARE(shownTopic(), topicText(11));
    QVERIFY(!anyHelpFlag());
    // The users dialog sets no flag: the tab's topic.
    HelpWin1->hide();
    Users1->HelpBtn->click();
    QCOMPARE(shownTopic(), topicText(3));
}

void HelpTest::stepsThroughContents() {
    Corvel1->THelpBtn->click();
    QListWidget* list = HelpWin1->ListBox1;
    QCOMPARE(list->count(), 10);
    list->setCurrentRow(0);
    // Previous on "Overview" changes nothing.
    HelpWin1->SetHelp(3);
    HelpWin1->PreviousBtn->click();
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(shownTopic(), topicText(3));
    for (int entry = 1; entry <= 7; ++entry) {
        HelpWin1->NextBtn->click();
        QCOMPARE(shownTopic(), topicText(entry + 1));
    }
    // "Icon Display" toggles the legend and keeps the text of "Options".
    const bool legend = HelpWin1->Panel1->isVisible();
    HelpWin1->NextBtn->click();
    QCOMPARE(selectedEntry(list), QString("Icon Display"));
    QCOMPARE(HelpWin1->Panel1->isVisible(), !legend);
    QCOMPARE(shownTopic(), topicText(8));
    HelpWin1->NextBtn->click();
    QCOMPARE(shownTopic(), topicText(15));
    // Next on "About" changes nothing.
    HelpWin1->SetHelp(2);
    HelpWin1->NextBtn->click();
    QCOMPARE(list->currentRow(), 9);
    QCOMPARE(shownTopic(), topicText(2));
    // Back over "Icon Display" toggles the legend again.
    HelpWin1->PreviousBtn->click();
    QCOMPARE(HelpWin1->Panel1->isVisible(), legend);
    // A double click on an entry shows its topic.
    list->setCurrentRow(4);
    emit list->itemDoubleClicked(list->item(4));
    QCOMPARE(shownTopic(), topicText(5));
}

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
    QCOMPARE(HelpWin1->ContentBtn->x(), 501 - HelpWin1->ContentBtn->width() - 30);
    QCOMPARE(HelpWin1->NextBtn->x(), 250 - 42 - 9); // 250.5 rounds to 250, 84 / 2 = 42
}

void HelpTest::legendAndFont() {
    Corvel1->THelpBtn->click();
    if (!HelpWin1->Panel1->isVisible())
        HelpWin1->Image9Click();
    QVERIFY(HelpWin1->Panel1->isVisible());
    QCOMPARE(HelpWin1->Memo1->height(), 250);
    QTest::mouseClick(HelpWin1->Image9, Qt::LeftButton);
    QVERIFY(!HelpWin1->Panel1->isVisible());
    QVERIFY(HelpWin1->Memo1->height() > 250);
    HelpWin1->Image9Click();
    QVERIFY(HelpWin1->Panel1->isVisible());
    const QStringList labels = {
        "Add New Record", "Edit Record",      "Delete Record",          "Save Record",
        "Undo Changes",   "View HTML Source", "Load List of Web Pages", "Set Time to Load List "};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(HelpWin1->findChild<QLabel*>(QString("Label%1").arg(i + 1))->text(), labels[i]);

    const qreal size = HelpWin1->Memo1->font().pointSizeF();
    QTest::mouseDClick(HelpWin1->Memo1->viewport(), Qt::LeftButton);
    QTest::mouseDClick(HelpWin1->Memo1->viewport(), Qt::LeftButton);
    QCOMPARE(HelpWin1->Memo1->font().pointSizeF(), size + 2);
    // The text takes the colour of the main window's edits.
    QCOMPARE(HelpWin1->Memo1->palette().color(QPalette::Text),
             Corvel1->Edit2->palette().color(QPalette::Text));
}

void HelpTest::tipsWrapForwardNotBack() {
    QuikStart1->hide();
    QuikStart1->show();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QCOMPARE(QuikStart1->Memo1->toPlainText(), tipText(1));
    QuikStart1->PrevBtn->click();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QCOMPARE(QuikStart1->Memo1->toPlainText(), tipText(1));
    for (int tip = 2; tip <= 6; ++tip) {
        QuikStart1->NextBtn->click();
        QCOMPARE(QuikStart1->Memo1->toPlainText(), tipText(tip));
    }
    QuikStart1->NextBtn->click();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QCOMPARE(QuikStart1->Memo1->toPlainText(), tipText(1));
    QuikStart1->NextBtn->click();
    QuikStart1->NextBtn->click();
    QuikStart1->CloseBtn->click();
    QVERIFY(!QuikStart1->isVisible());
    QuikStart1->show();
    QCOMPARE(QuikStart1->WkIndex, 1);
    QCOMPARE(QuikStart1->Memo1->toPlainText(), tipText(1));
    QuikStart1->SetHelp(7);
    QVERIFY(QuikStart1->Memo1->toPlainText().isEmpty());
}

namespace {
// A click as the window system delivers it: to the widget's window, where a modal dialog
// that blocks that window stops it.
void systemClick(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    QVERIFY(window);
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), widget->rect().center()));
}

QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}
} // namespace

// The log-in dialog runs modally; the help window it asked for takes clicks and keys (as the
// window system sends them), does not cover the dialog's buttons, and Escape closes the help
// window only: the log-in stays and goes on.
void HelpTest::usableWhileLogInWaits() {
    bool driven = false;
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        if (dialog != DBLogin1)
            return;
        driven = true;
        QVERIFY(waitFor([] { return DBLogin1->windowHandle() && DBLogin1->windowHandle()->isExposed(); }));
        systemClick(DBLogin1->HelpBtn);
        QVERIFY(waitFor([] { return HelpWin1->isVisible(); }));
        QCOMPARE(shownTopic(), topicText(11));
        QVERIFY(waitFor([] { return HelpWin1->windowHandle()->isExposed(); }));
        for (QWidget* button : {DBLogin1->OKBtn, DBLogin1->CancelBtn, DBLogin1->HelpBtn})
            QVERIFY2(!HelpWin1->frameGeometry().intersects(onScreen(button)),
                     qPrintable(button->objectName()));

        systemClick(HelpWin1->ContentBtn);
        QCOMPARE(HelpWin1->ContentBtn->text(), QString("Contents Off"));
        HelpWin1->ListBox1->setCurrentRow(0);
        systemClick(HelpWin1->NextBtn);
        QCOMPARE(shownTopic(), topicText(2));

        QTest::keyClick(HelpWin1->windowHandle(), Qt::Key_Escape);
        QVERIFY(waitFor([] { return !HelpWin1->isVisible(); }));
        QVERIFY(DBLogin1->isVisible());
        QVERIFY(!Globals->CANCEL_FLG);
        DBLogin1->Password->setText("");
        systemClick(DBLogin1->OKBtn);
    });
    Globals->USER_ID = "Samples";
    Corvel1->ChangeUsers();
    answerDialogsForTests();
    QVERIFY(driven);
    QVERIFY(!Corvel1->ProgramEnded());
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
    if (HelpWin1->ContentBtn->text() == "Contents Off")
        HelpWin1->ContentBtnClick();
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
