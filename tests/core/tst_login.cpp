// Log-in through the real dialog, and the user's tables that a log-in opens.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/NewUser.h"
#include "forms/TableCatalogue.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Launcher.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>

namespace {
// The exact refusal text whose message boxes warnings() counts.
const QString kWarning = "You must Enter a Valid User ID or Samples to Continue.";

// One scripted reply to a showing of the log-in dialog. A null user leaves the name box as filled,
// while an empty string would clear it; cancel makes both fields irrelevant.
struct Answer {
    QString user; // null: leave the box as the dialog filled it
    QString password;
    bool cancel = false;
};

// Answers each showing of the log-in dialog with the next answer; Cancel when none is left.
class LoginScript {
public:
    // The driver is called for each modal dialog, and those that are not TDBLogin1 are left
    // untouched. The boxes' contents are recorded before filling, so tests see what a later
    // showing pre-fills. Answers are used in order; once they run out, or one is a cancel, Cancel
    // is clicked, and that still counts as a showing. Return in the password box submits.
    LoginScript(std::initializer_list<Answer> answers) : m_answers(answers) {
        // The lambda captures this, so the script must live until the last log-in dialog has been
        // shown. Each test keeps its script on the stack across showAndWait.
        DialogSeam::setModalDriver([this](QDialog* dialog) {
            auto* login = qobject_cast<TDBLogin1*>(dialog);
            if (!login)
                return;
            offered.append(login->UserID->text());
            offeredPasswords.append(login->Password->text());
            if (m_next >= m_answers.size() || m_answers[m_next].cancel) {
                ++m_next;
                login->CancelBtn->click();
                return;
            }
            const Answer& a = m_answers[m_next++];
            if (!a.user.isNull())
                login->UserID->setText(a.user);
            login->Password->setText(a.password);
            QTest::keyClick(login->Password, Qt::Key_Return);
        });
    }
    // How many times the log-in dialog was shown, cancelled showings included.
    int shown() const { return m_next; }
    // The name and password found in the boxes at each showing, in showing order.
    QStringList offered, offeredPasswords;

private:
    QList<Answer> m_answers;
    int m_next = 0;
};

// Each recorded message box whose text is exactly kWarning adds 1, as the bool converts to 0 or 1.
// Other kinds and texts add nothing.
int warnings() {
    int n = 0;
    for (const auto& r : DialogSeam::records())
        n += r.kind == "message" && r.text == kWarning;
    return n;
}

// Users "Samples" (password "Secret42") and "Bob" (no password asked).
void writeUsers(const QString& root) {
    // Rows hold user name, password hash and a flag. The first user has the hash of "Secret42" and
    // true; the second has a null hash and false.
    writeTable(
        root + "/Users.cds", "Users.cds",
        {{"Samples", TNewUser1::HashLoginPassword("Secret42"), true}, {"Bob", QVariant(), false}});
}

// Samples' options name the start page and the start list "Daily" of these pages.
void writeStartPages(const TempDataRoot& root, const QString& startPage,
                     const QStringList& listPages) {
    // Each start-list page is a ListDetl row under list "Daily"; an empty page list writes the
    // table with no rows.
    QDir(root.path()).mkpath("Samples");
    writeTable(root.file("Samples/Lists.cds"), "Lists.cds", {{"Daily", "every day"}});
    QList<QVariantList> pages;
    for (const QString& page : listPages)
        pages.append({"Daily", "A page", page});
    writeTable(root.file("Samples/ListDetl.cds"), "ListDetl.cds", pages);
    QVariantList options;
    // The single Options row has 34 fields, all null except the start page in field 4 and the
    // start list's name "Daily" in field 5.
    for (int position = 1; position <= 34; ++position)
        options.append(position == 4 ? QVariant(startPage)
                                      : position == 5 ? QVariant("Daily") : QVariant());
    writeTable(root.file("Samples/Options.cds"), "Options.cds", {options});
}

// Shows the main window, whose start brings up the scripted log-in. It then waits until the
// program ends or the title gains the " - " user suffix a log-in adds, and returns what waitFor
// returns.
bool showAndWait() {
    Corvel1->show();
    return waitFor(
        [] { return Corvel1->ProgramEnded() || Corvel1->windowTitle().contains(" - "); });
}
} // namespace

// Each test builds its own data root, program and script on its stack. cleanup moves the current
// directory out to the temp folder after each one.
class LoginTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void firstStartCreatesUsersAndTables();
    void emptyGroupFileGetsDefaults();
    void newNameOnFreshRootGetsItsFolder();
    void refusedThenAskedAgain_data();
    void refusedThenAskedAgain();
    void userWithoutPasswordAcceptsAny();
    void cancelEndsProgram();
    void accountBoxListsAccountsByName();
    void corruptTableAsksAgainAndKeepsFile();
    void damagedTableCanBeSetAside_data();
    void damagedTableCanBeSetAside();
    void optionsOfAnotherLayoutReplaced();
    void refusedStartPageStillLogsIn_data();
    void refusedStartPageStillLogsIn();
    void pagesNoBrowserOpensGiveOneMessage_data();
    void pagesNoBrowserOpensGiveOneMessage();
};

void LoginTest::firstStartCreatesUsersAndTables() {
    // On an empty data root the dialog offers "Samples" with an empty password and accepts any
    // password. The first start writes Users.cds with that one user, a null hash and a false flag.
    TempDataRoot root;
    ProgramUnderTest program;
    LoginScript script({{QString(), "anything"}});
    QVERIFY(showAndWait());
    QCOMPARE(script.offered, QStringList{"Samples"});
    QCOMPARE(script.offeredPasswords, QStringList{""});
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
    QVERIFY(!Corvel1->SKIP_FLG);

    TClientDataSet users;
    users.setFileName(root.file("Users.cds"));
    users.Open();
    QCOMPARE(users.RecordCount(), 1);
    QCOMPARE(users.Fields(1)->AsString(), QString("Samples"));
    QVERIFY(users.Fields(2)->IsNull());
    QVERIFY(!users.Fields(3)->AsBoolean());
    users.Close();

    // Every catalogue table not kept in the data root itself must exist in the user's folder, and
    // every user table must be open after the log-in.
    for (const TableEntry& e : TableCatalogue::Entries()) {
        if (e.inRoot)
            continue;
        QVERIFY2(QFile::exists(root.file("Samples/" + e.fileName)), qPrintable(e.fileName));
    }
    for (TClientDataSet* table : Corvel1->UserTables())
        QVERIFY2(table->Active(), qPrintable(table->objectName()));

    const QStringList groups = {"Art",       "Business", "Computers",   "Finance", "Games",
                                "Downloads", "Health",   "Internet",    "Travel",  "Music",
                                "Videos",    "News",     "Social Media"};
    // Stored in the order they were added.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "groups");
    // Group.cds is opened with Qt's SQLite driver under its own connection name. Ordering by ID
    // gives the order in which the 13 default groups were inserted.
    db.setDatabaseName(root.file("Samples/Group.cds"));
    QVERIFY(db.open());
    {
        // The query lives in its own scope, so it is gone before the connection is closed and
        // removed.
        QSqlQuery q(db);
        QVERIFY(q.exec("select GroupName, Description, DateCreated from records order by ID"));
        QStringList names;
        while (q.next()) {
            names.append(q.value(0).toString());
            // Each default group's description is its name plus " Description", and its creation
            // date text is at least 11 characters.
            QCOMPARE(q.value(1).toString(), q.value(0).toString() + " Description");
            QVERIFY(q.value(2).toString().size() >= 11);
        }
        QCOMPARE(names, groups);
    }
    db.close();
    // The local handle is dropped before removeDatabase, so no QSqlDatabase object still refers to
    // the connection when Qt removes it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("groups");
    // A first start adds no e-mail accounts and no Options rows.
    QCOMPARE(Corvel1->CMBACCOUNTS->count(), 0);
    QVERIFY(readColumn(root.file("Samples/EMailCfg.cds"), "AccountName").isEmpty());
    QVERIFY(readColumn(root.file("Samples/Options.cds"), "ID").isEmpty());
}

void LoginTest::emptyGroupFileGetsDefaults() {
    // A group file that exists but has no rows is filled with the same 13 defaults a first start
    // writes.
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    writeTable(root.file("Samples/Group.cds"), "Group.cds", {});
    ProgramUnderTest program;
    LoginScript script({{QString(), ""}});
    QVERIFY(showAndWait());
    QCOMPARE(readColumn(root.file("Samples/Group.cds"), "GroupName").size(), 13);
}

void LoginTest::newNameOnFreshRootGetsItsFolder() {
    // On a root without a users table, the name typed at the first log-in becomes the only user.
    // It gets its own folder with the tables, and that folder becomes the current path.
    TempDataRoot root;
    ProgramUnderTest program;
    LoginScript script({{"Alice7", ""}});
    QVERIFY(showAndWait());
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Alice7");
    QCOMPARE(readColumn(root.file("Users.cds"), "UserName"), QStringList{"Alice7"});
    QVERIFY(QFile::exists(root.file("Alice7/Urls.cds")));
    QCOMPARE(Globals->CURRENT_PATH, root.file("Alice7"));
}

void LoginTest::refusedThenAskedAgain_data() {
    // Every row must be refused: the password differs in case, the user is unknown, the name
    // differs in case, the name holds a relative path, or the name ends in a blank.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "Samples"
                                    << "secret42";
    QTest::newRow("unknown user") << "Carol"
                                  << "Secret42";
    QTest::newRow("other case") << "samples"
                                << "Secret42";
    QTest::newRow("path in name") << "../Samples"
                                  << "Secret42";
    QTest::newRow("blank in name") << "Samples "
                                   << "Secret42";
}

void LoginTest::refusedThenAskedAgain() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    TempDataRoot root;
    writeUsers(root.path());
    ProgramUnderTest program;
    LoginScript script({{user, password}, {"Samples", "Secret42"}});
    QVERIFY(showAndWait());
    // Exactly two showings and one warning: the refused try, then "Samples" with the right
    // password.
    QCOMPARE(script.shown(), 2);
    QCOMPARE(warnings(), 1);
    // The dialog comes again with the rejected name, and an empty password box.
    QCOMPARE(script.offered.value(1), user);
    QCOMPARE(script.offeredPasswords.value(1), QString());
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
    // A name with "../" must not make a folder beside the data root.
    QVERIFY(!QFileInfo::exists(root.path() + "/../Samples"));
}

void LoginTest::userWithoutPasswordAcceptsAny() {
    // A user with no stored hash logs in with any password and gets no warning.
    TempDataRoot root;
    writeUsers(root.path());
    ProgramUnderTest program;
    LoginScript script({{"Bob", "whatever"}});
    QVERIFY(showAndWait());
    QVERIFY(Corvel1->windowTitle().endsWith(" - Bob"));
    QCOMPARE(warnings(), 0);
}

void LoginTest::cancelEndsProgram() {
    // A refused log-in followed by Cancel ends the program. No Urls.cds is created in the user's
    // folder, and no user table is left open.
    TempDataRoot root;
    writeUsers(root.path());
    ProgramUnderTest program;
    LoginScript script({{"Samples", "wrong"}, {QString(), QString(), true}});
    QVERIFY(showAndWait());
    QVERIFY(Corvel1->ProgramEnded());
    QCOMPARE(warnings(), 2); // the refusal, then the cancel
    QVERIFY(!QFile::exists(root.file("Samples/Urls.cds")));
    for (TClientDataSet* table : Corvel1->UserTables())
        QVERIFY(!table->Active());
}

void LoginTest::accountBoxListsAccountsByName() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    // Stored passwords go through ConvertPassword, and the program must give back the plain text.
    // Zeta and Mid give only the first six fields, so only Alpha names an SMTP server, port and
    // type.
    TNewUser1 conv;
    // AccountName, POPServer, POPPort, POPAccount, POPPassword, EMailAddress, SMTPServer,
    // SMTPPort, SMTPType
    writeTable(root.file("Samples/EMailCfg.cds"), "EMailCfg.cds",
               {{"Zeta", "pop.zeta", 110, "z", conv.ConvertPassword("zpw"), "z@zeta"},
                {"Alpha", "pop.alpha", 995, "a", conv.ConvertPassword("apw"), "a@alpha",
                 "smtp.alpha", 465, "None"},
                {"Mid", "pop.mid", 110, "m", QVariant(), "m@mid"}});
    ProgramUnderTest program;
    LoginScript script({{QString(), ""}});
    QVERIFY(showAndWait());
    QStringList items;
    for (int i = 0; i < Corvel1->CMBACCOUNTS->count(); ++i)
        items.append(Corvel1->CMBACCOUNTS->itemText(i));
    // The box lists accounts sorted by name whatever their row order, selects the first, and loads
    // its record into the globals. Alpha's SMTP type "None" reads as 0.
    QCOMPARE(items, (QStringList{"Alpha", "Mid", "Zeta"}));
    QCOMPARE(Corvel1->CMBACCOUNTS->currentIndex(), 0);
    QCOMPARE(POP_SERVER, QString("pop.alpha"));
    QCOMPARE(POP_PORT, 995);
    QCOMPARE(POP_PASSWORD, QString("apw"));
    QCOMPARE(SMTP_AUTHTYPE, 0);
    QCOMPARE(Corvel1->Edit21->text(), QString("a@alpha"));

    // Another account without a stored password does not inherit this one's.
    Corvel1->GetConfigRecord("Mid");
    // Mid has no SMTP type, which reads as 1.
    QCOMPARE(POP_SERVER, QString("pop.mid"));
    QCOMPARE(POP_PASSWORD, QString());
    QCOMPARE(SMTP_AUTHTYPE, 1);
}

void LoginTest::corruptTableAsksAgainAndKeepsFile() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    {
        // Forty copies of one text line make a file that is not a table. Its hash is kept to prove
        // the program leaves it byte for byte.
        QFile bad(root.file("Samples/Passwords.cds"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray("this is not a table file\n").repeated(40));
    }
    const QByteArray before = fileHash(root.file("Samples/Passwords.cds"));
    ProgramUnderTest program;
    QStringList asked; // the offer to set the file aside, answered No
    // Every message box is recorded and answered with defaultAnswer for its buttons.
    DialogSeam::setMessageAnswer([&](const QString& text, int buttons) {
        asked.append(text);
        return defaultAnswer(buttons);
    });
    LoginScript script({{QString(), ""}, {QString(), QString(), true}});
    QVERIFY(showAndWait());
    // The failed open refuses the log-in, so the dialog is shown a second time, and the script
    // cancels it.
    QVERIFY(waitFor([&] { return script.shown() == 2; }));
    QVERIFY(!asked.isEmpty()); // then the log-in's own message at its Cancel
    QVERIFY2(asked.first().contains("Passwords.cds is not a table file"),
             qPrintable(asked.first()));
    // The bad table is raised through the message box rather than as a program error. The program
    // then ends with every user table closed.
    QCOMPARE(program.errors(), QStringList());
    QCOMPARE(fileHash(root.file("Samples/Passwords.cds")), before);
    QVERIFY(Corvel1->ProgramEnded());
    for (TClientDataSet* table : Corvel1->UserTables())
        QVERIFY(!table->Active());
}

void LoginTest::damagedTableCanBeSetAside_data() {
    QTest::addColumn<QString>("file"); // in the data root
    QTest::addColumn<bool>("overwritten"); // else cut short in half
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("says"); // what the message says after the file's path
    // What follows the path: the damage text when the file was cut in half, or "not a table file"
    // when it was overwritten with text.
    const QString cut = " is damaged (truncated or corrupt): ";
    QTest::newRow("the bookmarks, set aside") << "Samples/Urls.cds" << false << true << cut;
    QTest::newRow("the users table, set aside") << "Users.cds" << false << true << cut;
    QTest::newRow("the bookmarks, left as they are") << "Samples/Urls.cds" << false << false << cut;
    QTest::newRow("the bookmarks overwritten, set aside")
        << "Samples/Urls.cds" << true << true << " is not a table file (";
}

// A table file cut short in half at the log-in: the error offers to set it aside. Yes keeps
// it beside its place under a name that says so, opens the table empty and logs in; No leaves
// it and asks for the log-in again, whose Cancel ends the program.
void LoginTest::damagedTableCanBeSetAside() {
    QFETCH(QString, file);
    QFETCH(bool, overwritten);
    QFETCH(bool, yes);
    QFETCH(QString, says);
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    QList<QVariantList> bookmarks;
    // Rows with quotes and non-ASCII text fill the bookmarks table. The users table has no
    // password hashes, so "Samples" logs in with an empty password.
    for (int i = 0; i < 400; ++i)
        bookmarks.append({QString("Page %1").arg(i), QString("http://127.0.0.1/%1").arg(i),
                          "a page with a \"quoted\" name, café, 書籤"});
    writeTable(root.file("Samples/Urls.cds"), "Urls.cds", bookmarks);
    writeTable(root.file("Samples/Passwords.cds"), "Passwords.cds", {{"Kept"}});
    writeTable(root.file("Users.cds"), "Users.cds",
               {{"Samples", QVariant(), false}, {"Bob", QVariant(), false}});
    const QString path = root.file(file);
    {
        QFile cut(path);
        // Whichever file a row damages must be over 8192 bytes before it is cut.
        QVERIFY(cut.size() > 8192);
        if (overwritten) {
            QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
            cut.write(QByteArray("not a table any more\n").repeated(400));
        } else {
            // Truncating to half the size keeps the file's start and loses its end.
            QVERIFY(cut.resize(cut.size() / 2));
        }
    }
    const QByteArray damaged = fileHash(path);
    // The clock is pinned so the time stamp in the aside name is known in advance. The scope guard
    // unpins it when the test returns, failures included.
    Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    const auto unpin = qScopeGuard([] { Clock::setNow(QDateTime()); });
    const QString aside = path + ".damaged-20260304-050607";

    ProgramUnderTest program;
    QStringList asked;
    DialogSeam::setMessageAnswer([&](const QString& text, int buttons) {
        // Only Yes/No boxes are the set-aside offer and follow the data row's answer; every other
        // box gets its default answer.
        if (buttons != (mbYes | mbNo))
            return defaultAnswer(buttons);
        asked.append(text);
        return int(yes ? mrYes : mrNo);
    });
    LoginScript script({{"Samples", ""}, {QString(), QString(), true}});
    QVERIFY(showAndWait());
    // With Yes the log-in goes through after one showing; with No the log-in is asked again and
    // then cancelled.
    QVERIFY(waitFor([&] { return script.shown() == (yes ? 1 : 2); }));
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(path + says), qPrintable(asked.first()));
    QVERIFY2(asked.first().endsWith(
                 "\n\nYes sets the damaged file aside as " + aside +
                 ", where it is kept, and opens the table empty, so that you can log in and "
                 "restore your tables from a backup (Options, Backup tab, Restore All Vantrel "
                 "Files). No leaves the file as it is."),
             qPrintable(asked.first()));
    QCOMPARE(program.errors(), QStringList());
    // No: the program ends, the file keeps its damaged bytes, and no aside file appears.
    if (!yes) {
        QCOMPARE(script.shown(), 2);
        QVERIFY(Corvel1->ProgramEnded());
        QCOMPARE(fileHash(path), damaged);
        QVERIFY(!QFile::exists(aside));
        return;
    }
    QCOMPARE(script.shown(), 1);
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
    // Yes: the aside file holds exactly the damaged bytes.
    QCOMPARE(fileHash(aside), damaged);
    // The table starts again empty; the users table with the user who logged in.
    QCOMPARE(tableRows(path).size(), file == "Users.cds" ? 1 : 0);
    // ClientDataSet1 must still find "Samples". ClientDataSet2 holds the 400 bookmarks only when
    // Users.cds was the file set aside, and ClientDataSet3 holds the single kept password row.
    QVERIFY(Corvel1->ClientDataSet1->Locate("UserName", "Samples"));
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), file == "Users.cds" ? 400 : 0);
    QCOMPARE(Corvel1->ClientDataSet3->RecordCount(), 1);
    for (TClientDataSet* table : Corvel1->UserTables())
        QVERIFY(table->Active());
}

void LoginTest::optionsOfAnotherLayoutReplaced() {
    // An Options.cds with only ID and StyleLocation fields is of another layout. The log-in
    // replaces it with an empty 35-field table, and WINHEIGHT comes out as 520.
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    {
        TClientDataSet old;
        old.setFieldDefs(
            {{"ID", FieldType::AutoInc, 0}, {"StyleLocation", FieldType::String, 100}});
        old.setFileName(root.file("Samples/Options.cds"));
        old.CreateDataSet();
        old.Append();
        old.Fields(1)->setAsString("Old.Style");
        old.Post();
        old.Close();
    }
    ProgramUnderTest program;
    LoginScript script({{QString(), ""}});
    QVERIFY(showAndWait());
    QVERIFY(Corvel1->ClientDataSet10->Active());
    QCOMPARE(Corvel1->ClientDataSet10->RecordCount(), 0);
    QCOMPARE(TClientDataSet::ReadFileFieldDefs(root.file("Samples/Options.cds")).size(), 35);
    QCOMPARE(Corvel1->WINHEIGHT, 520);
}

void LoginTest::refusedStartPageStillLogsIn_data() {
    // refused lists the pages the one error must name, and opened lists the pages handed to the
    // browser, in order. about:blank, a mistyped scheme, javascript: and data: pages are expected
    // to be refused; http pages open, the start page before the list pages.
    QTest::addColumn<QString>("startPage");
    QTest::addColumn<QStringList>("listPages");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("about:blank") << "about:blank" << QStringList() << QStringList{"about:blank"}
                                 << QStringList();
    QTest::newRow("typo") << "htp:x" << QStringList{"http://127.0.0.1/one"}
                          << QStringList{"htp:x"} << QStringList{"http://127.0.0.1/one"};
    QTest::newRow("list page of a refused kind")
        << "http://127.0.0.1/start"
        << QStringList{"javascript:alert(1)", "http://127.0.0.1/two"}
        << QStringList{"javascript:alert(1)"}
        << QStringList{"http://127.0.0.1/start", "http://127.0.0.1/two"};
    QTest::newRow("both refused") << "about:blank" << QStringList{"data:text/html,x"}
                                  << QStringList{"about:blank", "data:text/html,x"}
                                  << QStringList();
}

// A start page or start-list page that cannot be opened is reported once, after the log-in;
// the user is in the main window and the stored values stay for Options to mend.
void LoginTest::refusedStartPageStillLogsIn() {
    QFETCH(QString, startPage);
    QFETCH(QStringList, listPages);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, opened);
    TempDataRoot root;
    writeStartPages(root, startPage, listPages);

    // Records every page the program hands to the browser.
    OpenedPages browser;
    ProgramUnderTest program;
    LoginScript script({{QString(), ""}});
    QVERIFY(showAndWait());
    QCOMPARE(script.shown(), 1);
    QCOMPARE(warnings(), 0);
    QVERIFY(!Corvel1->ProgramEnded());
    QCOMPARE(Corvel1->windowTitle(), Corvel1->START_CAPTION + " - Samples");
    QVERIFY(!Corvel1->SKIP_FLG);
    for (TClientDataSet* table : Corvel1->UserTables())
        QVERIFY2(table->Active(), qPrintable(table->objectName()));
    // The refused pages come in a single error rather than one box per page. Options keeps the
    // stored start page unchanged.
    QCOMPARE(program.errors().size(), 1);
    for (const QString& page : refused)
        QVERIFY2(program.errors().first().contains(page), qPrintable(program.errors().first()));
    QCOMPARE(browser.opened, opened);
    QCOMPARE(readColumn(root.file("Samples/Options.cds"), "StartURL"), QStringList{startPage});
}

void LoginTest::pagesNoBrowserOpensGiveOneMessage_data() {
    // named lists the pages the message names, in order. At most ten are named, and more counts
    // the rest: 51 pages give the start page plus the first nine list pages, with 51 - 10 = 41
    // more.
    QTest::addColumn<QString>("startPage");
    QTest::addColumn<QStringList>("listPages");
    QTest::addColumn<QStringList>("named");     // in the message, in this order
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("more");          // the line that counts the pages not named
    const QStringList five{"http://127.0.0.1/p1", "http://127.0.0.1/p2", "http://127.0.0.1/p3",
                           "http://127.0.0.1/p4", "http://127.0.0.1/p5"};
    QTest::newRow("start page and five list pages")
        << "http://127.0.0.1/start" << five
        << (QStringList{"http://127.0.0.1/start"} + five)
        << "6 start pages could not be opened." << QString();
    // With an empty start page only the list pages are tried.
    QTest::newRow("list pages only") << QString() << five.mid(0, 2)
                                     << five.mid(0, 2) << "2 start pages could not be opened."
                                     << QString();
    QStringList many;
    for (int i = 1; i <= 50; ++i)
        many.append(QString("http://127.0.0.1/page%1").arg(i));
    QTest::newRow("fifty list pages")
        << "http://127.0.0.1/start" << many
        << (QStringList{"http://127.0.0.1/start"} + many.mid(0, 9))
        << "51 start pages could not be opened."
        << "41 more pages could not be opened either.";
}

// Without a browser that starts, the start page and every start-list page are named in one
// message after the log-in, which points to Options; no box per page.
void LoginTest::pagesNoBrowserOpensGiveOneMessage() {
    QFETCH(QString, startPage);
    QFETCH(QStringList, listPages);
    QFETCH(QStringList, named);
    QFETCH(QString, heading);
    QFETCH(QString, more);
    TempDataRoot root;
    writeStartPages(root, startPage, listPages);

    QStringList tried;
    // The opener records each URL and reports failure for every one, so no page opens. The guard
    // restores the system opener when the test returns.
    Launcher::SetOpenerForTests([&tried](const QUrl& url) {
        tried.append(url.toString());
        return false;
    });
    const auto systemOpener = qScopeGuard([] { Launcher::SetOpenerForTests({}); });
    ProgramUnderTest program;
    LoginScript script({{QString(), ""}});
    QVERIFY(showAndWait());
    QVERIFY(!Corvel1->ProgramEnded());
    // One try per list page, plus one for the start page when it is set.
    QCOMPARE(tried.size(), listPages.size() + (startPage.isEmpty() ? 0 : 1));
    // No message box is shown. The single error holds the heading with the Options hint, an empty
    // line, one line per named page, then the count line when some pages went unnamed.
    QCOMPARE(messages(), QStringList());
    QCOMPARE(program.errors().size(), 1);
    const QStringList lines = program.errors().first().split('\n');
    QCOMPARE(lines.first(), heading +
                                " You can change the start page and the start list in Options.");
    QCOMPARE(lines.at(1), QString());
    QStringList expected;
    for (const QString& page : named)
        expected.append("No web browser could be started to open " + page + ".");
    if (!more.isEmpty())
        expected.append(more);
    QCOMPARE(lines.mid(2), expected);
}

// QTEST_MAIN runs LoginTest's private slots in declaration order, calling cleanup after each test.
// The included moc file supplies the Q_OBJECT code for the class.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"
