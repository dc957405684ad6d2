// Changes typed into the tabs' editors and not saved yet, and a mail being written, at a change
// of user and at the close of the window: one question for them all; Yes saves (the mail as a
// draft), No drops, Cancel stays.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/Users.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {
// The text that every unsaved-changes question begins with. Both questions() and the answer seam
// use it to tell the question apart from other messages.
const QString kQuestionStart = "There are changes on ";

// Samples (logged in first) has one record in each table an editor shows; alice has none.
void writeFixture(const QString& root) {
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 30));
    writeTable(root + "/Users.cds", "Users.cds",
               {{"Samples", QVariant(), false, when}, {"alice", QVariant(), false, when}});
    // The Samples folder has to exist before its tables can be written into it.
    QDir(root).mkpath("Samples");
    writeTable(root + "/Samples/Urls.cds", "Urls.cds",
               {{"Home", "http://127.0.0.1/home", "old words"}});
    writeTable(root + "/Samples/Passwords.cds", "Passwords.cds",
               {{"Bank", "Bank site", "http://127.0.0.1/bank", "old words"}});
    writeTable(root + "/Samples/Lists.cds", "Lists.cds", {{"Daily", "old words"}});
    writeTable(root + "/Samples/Group.cds", "Group.cds", {{"Work", "old words"}});
}

// What the user does in an editor before the change of user or the close.
struct Typing {
    QString tab;     // the tab the editor is on
    QString button;  // pressed first (empty: none)
    QString control; // typed into
    QString text;
};

// Brings the editor's tab to the front, presses the button if one is named, and types into the
// control. A combo box takes the keys through its line edit, so it must be editable.
void type(const Typing& typing) {
    Corvel1->TabControl1->setCurrentWidget(Corvel1->findChild<QWidget*>(typing.tab));
    if (!typing.button.isEmpty())
        Corvel1->findChild<QToolButton*>(typing.button)->click();
    QWidget* control = Corvel1->findChild<QWidget*>(typing.control);
    QVERIFY2(control, qPrintable(typing.control));
    if (auto* combo = qobject_cast<QComboBox*>(control))
        control = combo->lineEdit();
    control->setFocus();
    QTest::keyClicks(control, typing.text);
}

// Reads back what a control now holds, based on its kind: a combo's current text, a memo's plain
// text, or otherwise a line edit's text.
QString typedText(const QString& control) {
    QWidget* w = Corvel1->findChild<QWidget*>(control);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    return qobject_cast<QLineEdit*>(w)->text();
}

// Only the recorded messages that are the unsaved-changes question. Since init clears the records,
// a row sees only its own messages.
QStringList questions() {
    QStringList asked;
    for (const QString& text : messages())
        if (text.startsWith(kQuestionStart))
            asked.append(text);
    return asked;
}

// Appending " and new" to the fixture's "old words" gives "old words and new", which is the value
// a Yes must save.
const Typing kBookmark{"TabItem2", "", "Edit6", " and new"};
const Typing kPassword{"TabItem3", "", "Edit12", " and new"};
const Typing kList{"TabItem4", "", "Edit18", " and new"};
const Typing kGroup{"TabItem1", "", "Edit2", " and new"};
// Adds a folder instead of editing one: TIAddBtn is pressed first and "Trips" is typed, which must
// show up in FavFolders.cds after a Yes.
const Typing kNewFolder{"TabItem1", "TIAddBtn", "CMBEdit1", "Trips"};
// A mail being written: New on the Email tab, a Subject and a text typed.
const Typing kMailNew{"TabItem5", "MSendBtn", "Edit24", ""};
const Typing kMailSubject{"TabItem5", "", "Edit24", "Trip plans"};
const Typing kMailText{"TabItem5", "", "Memo4", "See you at 9"};
} // namespace

// Lets Typing, and lists of it, be used as a test data column.
Q_DECLARE_METATYPE(Typing)

class UnsavedEditsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row starts from a fresh data root and a fresh log-in as Samples, so nothing saved in
    // one row can leak into the next.
    void init() {
        m_root = std::make_unique<TempDataRoot>();
        writeFixture(m_root->path());
        m_program = std::make_unique<ProgramUnderTest>();
        QVERIFY(m_program->showAndLogIn());
        QCOMPARE(Globals->USER_ID, QString("Samples"));
        DialogSeam::clearRecords();
    }
    // The current directory is moved to the temporary folder before the data root is removed, so
    // it cannot be left pointing into the deleted root.
    void cleanup() {
        m_program.reset();
        QDir::setCurrent(QDir::tempPath());
        m_root.reset();
    }
    void typedChangesAreAskedAbout_data();
    void typedChangesAreAskedAbout();

private:
    // Users: alice chosen and OK; the log-in dialog confirmed as it comes.
    void switchUserThroughUsersDialog() {
        m_loginShown = 0;
        DialogSeam::setModalDriver([this](QDialog* dialog) {
            if (auto* users = qobject_cast<TUsers1*>(dialog)) {
                for (int i = 0; i < users->TreeView1->topLevelItemCount(); ++i) {
                    QTreeWidgetItem* item = users->TreeView1->topLevelItem(i);
                    if (item->text(0).startsWith("alice - ")) {
                        users->TreeView1->setCurrentItem(item);
                        item->setSelected(true);
                    }
                }
                users->OKBtn->click();
            } else if (dialog == DBLogin1) {
                ++m_loginShown;
                DBLogin1->OKBtn->click();
            }
        });
        Corvel1->TUserBtn->click();
    }

    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<ProgramUnderTest> m_program;
    int m_loginShown = 0;
};

// Every case is added twice, once for the close and once for a change of user. Files are given as
// "file|column" pairs, each matched to the column values expected at the same index.
void UnsavedEditsTest::typedChangesAreAskedAbout_data() {
    QTest::addColumn<bool>("close"); // else Users, another user, OK
    QTest::addColumn<QList<Typing>>("typing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("tabsNamed"); // in the question
    // Each "file field" of Samples' folder with its values after the close or change of user.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<QStringList>>("values");

    const QStringList old{"old words"};
    const QStringList saved{"old words and new"};
    for (bool close : {true, false}) {
        const char* when = close ? "close" : "change of user";
        QTest::addRow("%s: bookmark, Yes", when)
            << close << QList<Typing>{kBookmark} << int(mrYes) << "the BookMarks tab"
            << QStringList{"Urls.cds|Description"} << QList<QStringList>{saved};
        QTest::addRow("%s: bookmark, No", when)
            << close << QList<Typing>{kBookmark} << int(mrNo) << "the BookMarks tab"
            << QStringList{"Urls.cds|Description"} << QList<QStringList>{old};
        QTest::addRow("%s: bookmark, Cancel", when)
            << close << QList<Typing>{kBookmark} << int(mrCancel) << "the BookMarks tab"
            << QStringList{"Urls.cds|Description"} << QList<QStringList>{old};
        QTest::addRow("%s: bookmark and password, Yes", when)
            << close << QList<Typing>{kBookmark, kPassword} << int(mrYes)
            << "the BookMarks and Passwords tabs"
            << QStringList{"Urls.cds|Description", "Passwords.cds|PassDescrp"}
            << QList<QStringList>{saved, saved};
        // The group and the new folder are both on the Internet tab, so the question names two
        // tabs for three editors.
        QTest::addRow("%s: list, group and folder, Yes", when)
            << close << QList<Typing>{kList, kGroup, kNewFolder} << int(mrYes)
            << "the Lists and Internet tabs"
            << QStringList{"Lists.cds|ListDescription", "Group.cds|Description",
                           "FavFolders.cds|Folder"}
            << QList<QStringList>{saved, saved, {"Trips"}};
        // With No, the folder is never added, so the FavFolders column stays empty.
        QTest::addRow("%s: list, group and folder, No", when)
            << close << QList<Typing>{kList, kGroup, kNewFolder} << int(mrNo)
            << "the Lists and Internet tabs"
            << QStringList{"Lists.cds|ListDescription", "Group.cds|Description",
                           "FavFolders.cds|Folder"}
            << QList<QStringList>{old, old, {}};
        // With nothing typed, no question is asked at all, so the answer given is never used.
        QTest::addRow("%s: nothing typed", when)
            << close << QList<Typing>{} << int(mrYes) << QString()
            << QStringList{"Urls.cds|Description"} << QList<QStringList>{old};

        const QList<Typing> mail{kMailNew, kMailSubject, kMailText};
        const QStringList mailFields{"EMail.cds|Subject", "EMail.cds|Message",
                                     "EMail.cds|SentReceived"};
        // A Yes saves the mail as a draft: one record holding its subject and text, with
        // SentReceived set to "N". No and Cancel leave EMail.cds empty.
        const QList<QStringList> draft{{"Trip plans"}, {"See you at 9"}, {"N"}};
        const QList<QStringList> noDraft{{}, {}, {}};
        QTest::addRow("%s: mail being written, Yes", when)
            << close << mail << int(mrYes) << "the Email tab" << mailFields << draft;
        QTest::addRow("%s: mail being written, No", when)
            << close << mail << int(mrNo) << "the Email tab" << mailFields << noDraft;
        QTest::addRow("%s: mail being written, Cancel", when)
            << close << mail << int(mrCancel) << "the Email tab" << mailFields << noDraft;
        QTest::addRow("%s: bookmark and mail, Yes", when)
            << close << QList<Typing>{kBookmark, kMailNew, kMailSubject, kMailText} << int(mrYes)
            << "the BookMarks and Email tabs" << mailFields + QStringList{"Urls.cds|Description"}
            << draft + QList<QStringList>{saved};
        // Pressing New without typing anything counts as no change: no question is asked and no
        // draft is written.
        QTest::addRow("%s: New mail, nothing typed", when)
            << close << QList<Typing>{kMailNew} << int(mrYes) << QString()
            << QStringList{"EMail.cds|Subject"} << QList<QStringList>{{}};
    }
}

void UnsavedEditsTest::typedChangesAreAskedAbout() {
    QFETCH(bool, close);
    QFETCH(QList<Typing>, typing);
    QFETCH(int, answer);
    QFETCH(QString, tabsNamed);
    QFETCH(QStringList, files);
    QFETCH(QList<QStringList>, values);

    for (const Typing& t : typing)
        type(t);
    // Only the question gets the row's answer; every other message gets defaultAnswer for its
    // buttons.
    DialogSeam::setMessageAnswer([answer](const QString& text, int buttons) {
        return text.startsWith(kQuestionStart) ? answer : defaultAnswer(buttons);
    });
    if (close)
        Corvel1->close();
    else
        switchUserThroughUsersDialog();

    const QStringList asked = questions();
    if (tabsNamed.isEmpty()) {
        QCOMPARE(asked.size(), 0);
    } else {
        // There must be exactly one question, naming every tab with changes. The same question is
        // then found among the records so its buttons can be checked.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(kQuestionStart + tabsNamed + " that are not saved"),
                 qPrintable(asked.first()));
        const DialogSeam::Record& record = *std::find_if(
            DialogSeam::records().begin(), DialogSeam::records().end(),
            [](const DialogSeam::Record& r) { return r.text.startsWith(kQuestionStart); });
        QCOMPARE(record.buttons, mbYes | mbNo | mbCancel);
    }

    // Cancel must leave the program running as Samples, with no log-in shown and each typed text
    // still at the end of its control.
    if (answer == mrCancel) {
        // The window, the user and what was typed stay.
        QVERIFY(!Corvel1->ProgramEnded());
        QCOMPARE(Globals->USER_ID, QString("Samples"));
        QVERIFY(Corvel1->windowTitle().endsWith(" - Samples"));
        QCOMPARE(m_loginShown, 0);
        for (const Typing& t : typing)
            QVERIFY2(typedText(t.control).endsWith(t.text), qPrintable(t.control));
    } else if (close) {
        // With Yes or No, closing ends the program.
        QVERIFY(Corvel1->ProgramEnded());
    } else {
        // With Yes or No, the change of user goes through to alice.
        QCOMPARE(Globals->USER_ID, QString("alice"));
        QVERIFY(Corvel1->windowTitle().endsWith(" - alice"));
    }
    // The files are always read from the Samples folder, even after switching to alice, because
    // whatever was saved belongs to the user who typed it.
    for (int i = 0; i < files.size(); ++i) {
        const QStringList fileField = files[i].split('|');
        QCOMPARE(readColumn(m_root->file("Samples/" + fileField[0]), fileField[1]), values[i]);
    }
}

// Runs the tests above in a Qt test application.
QTEST_MAIN(UnsavedEditsTest)
#include "tst_unsavededits.moc"
