// Creating users, the users dialog (switch, change password, delete) and their messages.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/NewUser.h"
#include "core/UserUpd.h"
#include "core/Users.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QTest>

namespace {
// The warning recorded each time a log-in is refused; newUserLogsInWithItsPassword expects it once
// per wrong password.
const QString kLoginWarning = "You must Enter a Valid User ID or Samples to Continue.";

// Answers every showing of the log-in dialog with the next password of the list (the name
// stays as the dialog offers it), and the change-password dialog through changePassword.
class Script {
public:
    // The driver lambda captures this, so the Script must live as long as modal dialogs can
    // appear; the test class keeps it in m_script for that reason.
    explicit Script(QStringList passwords) : m_passwords(std::move(passwords)) {
        DialogSeam::setModalDriver([this](QDialog* dialog) {
            if (dialog == DBLogin1) {
                // Name and password are recorded before the password box is filled, so they show
                // what the dialog offered rather than what the Script typed.
                offered.append(DBLogin1->UserID->text());
                offeredPasswords.append(DBLogin1->Password->text());
                // When the list is used up, the log-in is cancelled instead of confirmed, so a
                // test that supplies too few passwords does not keep answering.
                if (m_passwords.isEmpty()) {
                    DBLogin1->CancelBtn->click();
                    return;
                }
                DBLogin1->Password->setText(m_passwords.takeFirst());
                DBLogin1->OKBtn->click();
            } else if (auto* users = qobject_cast<TUsers1*>(dialog)) {
                // The users dialog is not rejected here: usersAction decides what happens in it,
                // and it is set only inside inUsersDialog.
                if (usersAction)
                    usersAction(users);
            } else if (auto* update = qobject_cast<TUserUpd1*>(dialog)) {
                // The caption is taken before changePassword runs, so
                // changeAsksForLogInAndStoresHash can check which user the dialog was opened for.
                changeCaption = update->Label1->text();
                if (changePassword)
                    changePassword(update);
                else
                    update->reject();
            } else {
                dialog->reject();
            }
        });
    }
    // One entry per log-in shown, in order.
    QStringList offered, offeredPasswords;
    QString changeCaption;
    std::function<void(TUserUpd1*)> changePassword;
    std::function<void(TUsers1*)> usersAction;

private:
    QStringList m_passwords;
};

// Users "Samples" (no password), "Bob" (password "Bob12") and "alice" (no password).
void writeUsers(const QString& root) {
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 30));
    // The columns are name, stored password, use-password flag and date. Bob's password is stored
    // through the program's own hash, so "Bob12" passes CheckLoginPassword.
    writeTable(root + "/Users.cds", "Users.cds",
               {{"Samples", QVariant(), false, when},
                {"Bob", TNewUser1::HashLoginPassword("Bob12"), true, when},
                {"alice", QVariant(), false, when}});
}

struct UserRow {
    bool found = false;
    QString stored;
    bool usePassword = false;
};

// Returns the first row whose field 1 equals name exactly, with field 2 as the stored password and
// field 3 as the flag. When no row matches, found stays false and the other members keep their
// defaults.
UserRow userRow(const QString& root, const QString& name) {
    TClientDataSet users;
    users.setFileName(root + "/Users.cds");
    users.Open();
    UserRow row;
    for (users.First(); !users.Eof(); users.Next()) {
        if (users.Fields(1)->AsString() == name) {
            row = {true, users.Fields(2)->AsString(), users.Fields(3)->AsBoolean()};
            break;
        }
    }
    users.Close();
    return row;
}

// Counts matches among the messages recorded so far, so a clearRecords call before this resets the
// count.
int loginWarnings() {
    return int(messages().count(kLoginWarning));
}

void fillNewUser(const QString& name, const QString& password, const QString& confirm,
                 bool usePassword) {
    NewUser1->UserId->setText(name);
    NewUser1->Password->setText(password);
    NewUser1->ConfPassword->setText(confirm);
    // The blocker stops the checkbox's handlers from running while it is set. Otherwise checking
    // it with an empty confirm box would show the warning that usePasswordWithoutPasswordWarns
    // expects, adding a message the caller did not ask for.
    const QSignalBlocker quiet(NewUser1->CHKUSEPASSWORD);
    NewUser1->CHKUSEPASSWORD->setChecked(usePassword);
}

void selectUser(TUsers1* dialog, const QString& name) {
    for (int i = 0; i < dialog->TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = dialog->TreeView1->topLevelItem(i);
        // Tree items read "name - ...", so matching on name plus " - " keeps "Bob" from matching
        // "Bobby". Every matching item is selected, and the last one becomes current.
        if (item->text(0).startsWith(name + " - ")) {
            dialog->TreeView1->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}
} // namespace

class UsersTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and before each data row, so no row sees another row's files.
    void init() { m_root = std::make_unique<TempDataRoot>(); }
    void cleanup() {
        m_program.reset();
        QDir::setCurrent(QDir::tempPath());
        m_root.reset();
    }
    void newUserLogsInWithItsPassword_data();
    void newUserLogsInWithItsPassword();
    void refusedEntries_data();
    void refusedEntries();
    void usePasswordWithoutPasswordWarns();
    void treeListsUsersInNameOrder();
    void switchAsksForLogIn();
    void changeAsksForLogInAndStoresHash();
    void deleteOnlyOnYes_data();
    void deleteOnlyOnYes();
    void lastUserIsKept();
    void deletedNameCanBeUsedAgain_data();
    void deletedNameCanBeUsedAgain();
    void dialogsMadeAgainAfterClose();

private:
    // Starts the program on the data root and logs in as "Samples".
    void start(const QStringList& passwords);
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<Script> m_script;
    // Opens the users dialog from the main window, lets act work in it, and closes it.
    void inUsersDialog(const std::function<void(TUsers1*)>& act) {
        // The action is installed only for the click. The users dialog runs modally inside
        // click(), and the driver calls the action from there; clearing it afterwards leaves later
        // showings untouched.
        m_script->usersAction = act;
        Corvel1->TUserBtn->click();
        m_script->usersAction = nullptr;
    }
};

void UsersTest::start(const QStringList& passwords) {
    m_program = std::make_unique<ProgramUnderTest>();
    // The Script is made before showAndLogIn, so the start-up log-in takes the first password in
    // the list.
    m_script = std::make_unique<Script>(passwords);
    QVERIFY(m_program->showAndLogIn());
}

void UsersTest::newUserLogsInWithItsPassword_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("letters and digits") << "Open4Me";
    // The hash takes every character: none is dropped, so none can be left out at log-in.
    QTest::newRow("beyond the plain alphabet") << QString::fromUtf8("pä ss€漢");
}

void UsersTest::newUserLogsInWithItsPassword() {
    QFETCH(QString, password);
    // The new user's log-in: first without the password, then with it left off by one
    // character, then as typed.
    start({"", "", password.left(password.size() - 1), password});
    Corvel1->TNewUserBtn->click();
    QVERIFY(NewUser1->isVisible());
    fillNewUser("Carol7", password, password, true);
    NewUser1->OKBtn->click();

    // For "Open4Me" the list is "", "", "Open4M", "Open4Me". The first "" logs in Samples at
    // start-up. The new user's log-in then refuses "" and "Open4M" and accepts "Open4Me", which
    // gives three Carol7 offers and two warnings.
    QVERIFY(m_program->errors().isEmpty());
    QVERIFY(!NewUser1->isVisible());
    QVERIFY(QFileInfo(m_root->file("Carol7")).isDir());
    QVERIFY(QFile::exists(m_root->file("Carol7/Urls.cds")));
    const UserRow row = userRow(m_root->path(), "Carol7");
    QVERIFY(row.found);
    QVERIFY(row.usePassword);
    // The stored value must not contain the typed password as plain text, yet it must still check
    // against it.
    QVERIFY(!row.stored.contains(password));
    QVERIFY(TNewUser1::CheckLoginPassword(password, row.stored));
    // The log-in offers the new name with an empty password box, and refuses it twice.
    QCOMPARE(m_script->offered.mid(1), QStringList({"Carol7", "Carol7", "Carol7"}));
    QCOMPARE(m_script->offeredPasswords.mid(1), QStringList({"", "", ""}));
    QCOMPARE(loginWarnings(), 2);
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Carol7");
    QCOMPARE(Globals->CURRENT_PATH, m_root->file("Carol7"));
    QCOMPARE(readColumn(m_root->file("Users.cds"), "UserName"), QStringList({"Samples", "Carol7"}));
}

void UsersTest::refusedEntries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    // The leading blanks belong to the message text as the program records it.
    const QString rule = "    User ID must be 1 to 25 Letters or Numbers only.";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "    User ID cannot be blank.";
    QTest::newRow("blanks") << "   "
                            << ""
                            << ""
                            << "    User ID cannot be blank.";
    QTest::newRow("path up") << "../usersEscape7"
                             << ""
                             << "" << rule;
    QTest::newRow("path down") << "a/b"
                               << ""
                               << "" << rule;
    // One character past the 25 the rule allows.
    QTest::newRow("26 characters") << QString(26, 'k') << ""
                                   << "" << rule;
    // The name is compared after trimming, so "Samples " is refused and the message shows the
    // trimmed name.
    QTest::newRow("trailing blank") << "Samples "
                                    << ""
                                    << ""
                                    << "       User ID - Samples already present.";
    // The presence check ignores case, while the message repeats the name as typed.
    QTest::newRow("other case") << "SAMPLES"
                                << ""
                                << ""
                                << "       User ID - SAMPLES already present.";
    // The name of a folder the program itself keeps in the data root is refused the same way as an
    // existing user.
    QTest::newRow("program folder") << "Favorites"
                                    << ""
                                    << ""
                                    << "       User ID - Favorites already present.";
    // A password made only of blanks counts as blank against a non-blank confirmation.
    QTest::newRow("password blank")
        << "Dan"
        << " "
        << "x"
        << "    Password cannot be Blank and Confirm Password not Blank.";
    QTest::newRow("confirm blank")
        << "Dan"
        << "x"
        << "  "
        << "    Confirm Password cannot be Blank while Password is not Blank.";
    // Passwords are compared with case, so "abc" and "ABC" differ.
    QTest::newRow("differ in case") << "Dan"
                                    << "abc"
                                    << "ABC"
                                    << "    Confirm Password must be equal to Password.";
    // When both boxes hold only blanks, neither blank rule applies, and " " and "  " still differ
    // in length.
    QTest::newRow("blanks differ") << "Dan"
                                   << " "
                                   << "  "
                                   << "    Confirm Password must be equal to Password.";
}

void UsersTest::refusedEntries() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    start({""});
    Corvel1->TNewUserBtn->click();
    fillNewUser(name, password, confirm, false);
    // Drops the messages recorded during start-up, so messages() holds only what the OK click
    // produced.
    DialogSeam::clearRecords();
    NewUser1->OKBtn->click();
    QCOMPARE(messages(), QStringList{message});
    QVERIFY(NewUser1->isVisible());
    QCOMPARE(NewUser1->UserId->text(), name);
    QCOMPARE(readColumn(m_root->file("Users.cds"), "UserName"), QStringList{"Samples"});
    // After a refusal the root holds exactly the folders present at start, so no user folder was
    // made.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({"Bmps", "EMailAttm", "Favorites", "Images", "Samples"}));
    QVERIFY(!QFileInfo::exists(m_root->path() + "/../usersEscape7"));
    QCOMPARE(m_script->offered.size(), 1); // no log-in followed
}

void UsersTest::usePasswordWithoutPasswordWarns() {
    start({""});
    Corvel1->TNewUserBtn->click();
    fillNewUser("Dan", "x", "", false);
    DialogSeam::clearRecords();
    NewUser1->CHKUSEPASSWORD->setChecked(true);
    QCOMPARE(messages(),
             QStringList{"You must Enter a Valid Password when Selecting Use Password."});
    // The warning leaves the box checked.
    QVERIFY(NewUser1->CHKUSEPASSWORD->isChecked());
}

void UsersTest::treeListsUsersInNameOrder() {
    writeUsers(m_root->path());
    start({""});
    QStringList texts;
    inUsersDialog([&](TUsers1* dialog) {
        for (int i = 0; i < dialog->TreeView1->topLevelItemCount(); ++i)
            texts.append(dialog->TreeView1->topLevelItem(i)->text(0));
    });
    // The date is formatted with the default locale's short format, matching the tree texts.
    const QString date = QLocale().toString(QDate(2026, 3, 5), QLocale::ShortFormat);
    // Uppercase sorts before lowercase: 'B' (66) < 'S' (83) < 'a' (97), so "alice" comes last.
    QCOMPARE(texts,
             QStringList({"Bob -  Uses Password  - " + date, "Samples -  No Password  - " + date,
                          "alice -  No Password  - " + date}));
}

void UsersTest::switchAsksForLogIn() {
    writeUsers(m_root->path());
    // "" answers the start-up log-in as Samples, and "Bob12" answers the log-in that the switch to
    // Bob shows.
    start({"", "Bob12"});
    // OK on the user logged in only closes the dialog.
    inUsersDialog([](TUsers1* dialog) {
        selectUser(dialog, "Samples");
        dialog->OKBtn->click();
        QVERIFY(!dialog->isVisible());
    });
    // Still only the start-up log-in, so choosing the current user asked for none.
    QCOMPARE(m_script->offered.size(), 1);
    inUsersDialog([](TUsers1* dialog) {
        selectUser(dialog, "Bob");
        dialog->OKBtn->click();
    });
    QCOMPARE(m_script->offered, QStringList({"Samples", "Bob"}));
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Bob");
    QCOMPARE(Globals->CURRENT_PATH, m_root->file("Bob"));
}

void UsersTest::changeAsksForLogInAndStoresHash() {
    writeUsers(m_root->path());
    // The second "" answers the repeated log-in as Samples that the change asks for.
    start({"", ""});
    // First the two boxes differ and the dialog must stay open with one message. Then the boxes
    // match, the flag is set, and Return in the confirm box is expected to accept as OK does,
    // since the change is then stored.
    m_script->changePassword = [](TUserUpd1* update) {
        update->Edit1->setText("New-pw9");
        update->Edit2->setText("New-pw8");
        DialogSeam::clearRecords();
        update->OKBtn->click();
        QCOMPARE(messages(), QStringList{"Passwords entered must be exactly the same"});
        QVERIFY(update->isVisible());
        update->CHKUSEPASSWORD->setChecked(true);
        update->Edit2->setText("New-pw9");
        QTest::keyClick(update->Edit2, Qt::Key_Return);
    };
    inUsersDialog([](TUsers1* dialog) {
        selectUser(dialog, "Samples");
        dialog->ChgBtn->click();
        QVERIFY(dialog->isVisible()); // the users dialog stays open
    });
    // The user logged in was asked to log in again.
    QCOMPARE(m_script->offered, QStringList({"Samples", "Samples"}));
    QCOMPARE(m_script->changeCaption, QString("Change Password for - Samples"));
    QVERIFY(messages().contains("Password Changed for User ID - Samples"));
    const UserRow row = userRow(m_root->path(), "Samples");
    QVERIFY(row.usePassword);
    QVERIFY(!row.stored.contains("New-pw9"));
    QVERIFY(TNewUser1::CheckLoginPassword("New-pw9", row.stored));
    // The refused first entry must not be what was stored.
    QVERIFY(!TNewUser1::CheckLoginPassword("New-pw8", row.stored));
}

void UsersTest::deleteOnlyOnYes_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << int(mrYes) << true;
    QTest::newRow("no") << int(mrNo) << false;
    QTest::newRow("box closed") << int(mrCancel) << false;
}

void UsersTest::deleteOnlyOnYes() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    writeUsers(m_root->path());
    // In every row a log-in as alice is shown; only on Yes does a third log-in follow, as Samples
    // again.
    start({"", "", ""});
    // Only the delete question gets the row's answer; every other box gets defaultAnswer for its
    // buttons.
    DialogSeam::setMessageAnswer([answer](const QString& text, int buttons) {
        return text.startsWith("Do You want to Delete User: ") ? answer : defaultAnswer(buttons);
    });
    QStringList itemsAfter;
    inUsersDialog([&](TUsers1* dialog) {
        selectUser(dialog, "alice");
        dialog->DelBtn->click();
        for (int i = 0; i < dialog->TreeView1->topLevelItemCount(); ++i)
            itemsAfter.append(dialog->TreeView1->topLevelItem(i)->text(0).section(" - ", 0, 0));
        QVERIFY(dialog->isVisible());
    });
    QCoreApplication::processEvents(); // the deletion reaches the file from the event loop
    QVERIFY(messages().contains("Do You want to Delete User: alice?"));
    QCOMPARE(userRow(m_root->path(), "alice").found, !deleted);
    QCOMPARE(userRow(m_root->path(), "Bob").found, true);
    // Where a deleted user's folder is expected to go.
    const QStringList aside =
        QDir(m_root->path()).entryList({"alice-deleted-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (!deleted) {
        QCOMPARE(m_script->offered, QStringList({"Samples", "alice"}));
        QCOMPARE(itemsAfter, QStringList({"Bob", "Samples", "alice"}));
        QVERIFY(QFile::exists(m_root->file("alice/Urls.cds")));
        QVERIFY(aside.isEmpty());
        return;
    }
    // The user who was logged in before logs in again; the list shows who is left.
    QCOMPARE(m_script->offered, QStringList({"Samples", "alice", "Samples"}));
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
    QCOMPARE(itemsAfter, QStringList({"Bob", "Samples"}));
    // The folder is set aside whole, under a dated name no user can take.
    QVERIFY(!QFileInfo::exists(m_root->file("alice")));
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QFile::exists(m_root->file(aside.first() + "/Urls.cds")), qPrintable(aside.first()));
}

void UsersTest::lastUserIsKept() {
    // Only the first password is used; the second would answer a log-in the test expects not to
    // happen.
    start({"", ""});
    inUsersDialog([&](TUsers1* dialog) {
        selectUser(dialog, "Samples");
        dialog->DelBtn->click();
        QVERIFY(dialog->isVisible());
    });
    QCOMPARE(messages(),
             QStringList{"User ID - Samples is the only User and cannot be Deleted."});
    QCOMPARE(m_script->offered, QStringList{"Samples"}); // no log-in asked for
    QVERIFY(userRow(m_root->path(), "Samples").found);
    QVERIFY(QFile::exists(m_root->file("Samples/Urls.cds")));
    // The user still logs in at the next start.
    m_program.reset();
    start({""});
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
}

// A deleted user's name can be taken again; the new user gets none of the old tables.
void UsersTest::deletedNameCanBeUsedAgain_data() {
    QTest::addColumn<bool>("leftByOlderVersion");
    QTest::newRow("deleted here") << false;
    QTest::newRow("folder left without record") << true;
}

void UsersTest::deletedNameCanBeUsedAgain() {
    QFETCH(bool, leftByOlderVersion);
    writeUsers(m_root->path());
    // Both rows start with an alice folder holding one URL row. In the first row the deletion sets
    // it aside; in the second, creating alice has to set it aside.
    QDir(m_root->path()).mkpath("alice");
    writeTable(m_root->file("alice/Urls.cds"), "Urls.cds",
               {{"Old page", "http://127.0.0.1/old"}});
    if (leftByOlderVersion) {
        // The users table no longer names alice, but her folder with its tables is there.
        writeTable(m_root->file("Users.cds"), "Users.cds",
                   {{"Samples", QVariant(), false}, {"Bob", QVariant(), false}});
        start({"", ""});
    } else {
        // Start-up as Samples, log-in as alice for the delete, Samples again afterwards, and the
        // new alice's own log-in, which has no password.
        start({"", "", "", ""});
        DialogSeam::setMessageAnswer([](const QString& text, int buttons) {
            return text.startsWith("Do You want to Delete User: ") ? int(mrYes)
                                                                    : defaultAnswer(buttons);
        });
        inUsersDialog([&](TUsers1* dialog) {
            selectUser(dialog, "alice");
            dialog->DelBtn->click();
        });
        QVERIFY(!userRow(m_root->path(), "alice").found);
    }
    DialogSeam::clearRecords();
    Corvel1->TNewUserBtn->click();
    fillNewUser("alice", "", "", false);
    NewUser1->OKBtn->click();
    // No message at all: neither the leftover folder nor the deleted record counts as the name
    // being present.
    QCOMPARE(messages(), QStringList());
    QVERIFY(userRow(m_root->path(), "alice").found);
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - alice");
    // The main window's ClientDataSet2 holds no records for the new alice, and her new Urls.cds
    // has no rows.
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), 0);
    QCOMPARE(readColumn(m_root->file("alice/Urls.cds"), "LocationName"), QStringList());
    // The old tables are kept, set aside.
    const QStringList aside =
        QDir(m_root->path()).entryList({"alice-deleted-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readColumn(m_root->file(aside.first() + "/Urls.cds"), "LocationName"),
             QStringList{"Old page"});
}

// Three passwords: start-up, then one log-in as Samples for each of the two changes.
// changePassword is unset here, so each change-password dialog is rejected.
void UsersTest::dialogsMadeAgainAfterClose() {
    writeUsers(m_root->path());
    start({"", "", ""});
    TUsers1* first = Users1;
    // The tree is emptied in the first dialog. A reopened dialog still lists all three users only
    // if it is built again from the table.
    inUsersDialog([](TUsers1* dialog) { dialog->TreeView1->clear(); });
    // The flag must be cleared once the dialog closes.
    QVERIFY(!Globals->USERS_FLG);
    int items = 0;
    inUsersDialog([&](TUsers1* dialog) { items = dialog->TreeView1->topLevelItemCount(); });
    QVERIFY(Users1 != first);
    QCOMPARE(items, 3);
    // The change-password dialog too.
    TUserUpd1* firstUpdate = UserUpd1;
    inUsersDialog([](TUsers1* dialog) {
        selectUser(dialog, "Samples");
        dialog->ChgBtn->click();
    });
    // After the first change, UserUpd1 is still the object seen before it, and CHGUSER_FLG is
    // cleared. After the second change, UserUpd1 is expected to be a different object.
    QVERIFY(UserUpd1 == firstUpdate);
    QVERIFY(!Globals->CHGUSER_FLG);
    inUsersDialog([](TUsers1* dialog) {
        selectUser(dialog, "Samples");
        dialog->ChgBtn->click();
    });
    QVERIFY(UserUpd1 != firstUpdate);
}

// Supplies main(), which runs every private slot of UsersTest, with init and cleanup around each
// one.
QTEST_MAIN(UsersTest)
#include "tst_users.moc"
