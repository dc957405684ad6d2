// The password tab: the password kept converted and shown masked, links dropped on the tab, the
// editor's buttons, the steps that fill and complete a record, and the "Add" button's choice
// "Passwords", driven through the real main window.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/NewUser.h"
#include "organizer/AddURL.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QHash>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {
const QDateTime kNow(QDate(2024, 3, 4), QTime(5, 6, 7));
const QString kExample = QStringLiteral("https://www.example.com/");

// The stored form of each password the tests type, written out from the two alphabets.
QString converted(const QString& typed) {
    static const QHash<QString, QString> stored{
        {"alpha", "z)tOz"}, {"bee", "E.."}, {"delta", "y.)@z"}, {"gamma#3", "(zSSzb{"},
        {"newer", "^.[.2"}, {"old", "_)y"}, {"pw", "t["},       {"shown", "-O_[^"}};
    return stored.value(typed, QStringLiteral("(not written out)"));
}

// Folders: Projects (all tabs, ID 1) with Vault (passwords, ID 2) under it, and LinksOnly
// (bookmarks, ID 3), which the password tab does not list.
void writeFolders(const QString& root) {
    writeTable(root + "/Samples/FavFolders.cds", "FavFolders.cds",
               {{QVariant(), "Projects", 0, kNow, "A"},
                {"Projects", "Vault", 1, kNow, "P"},
                {QVariant(), "LinksOnly", 0, kNow, "B"}});
}

// Home/Misc/Deep (IDs 1, 2, 3) and Work/Misc/Deep (IDs 4, 5, 6): two folders of one parent
// name and one name, listed on every tab.
const QList<QVariantList> kTwinFolders{
    {QVariant(), "Home", 0, kNow, "A"}, {"Home", "Misc", 1, kNow, "A"},
    {"Misc", "Deep", 2, kNow, "A"},     {QVariant(), "Work", 0, kNow, "A"},
    {"Work", "Misc", 4, kNow, "A"},     {"Misc", "Deep", 5, kNow, "A"}};

struct Site {
    QString company, url;
    QString password = QString(); // as typed; empty: none stored
    QVariant parent = QVariant(), folder = QVariant(), folderId = QVariant();
};

void writeSites(const QString& root, const QList<Site>& sites) {
    QList<QVariantList> rows;
    for (const Site& s : sites)
        rows.append({s.company, s.company, s.url, QVariant(), "me",
                     s.password.isEmpty() ? QVariant() : QVariant(converted(s.password)),
                     QVariant(), "Art", "05-Keep", QVariant(), QVariant(), QVariant(), s.parent,
                     s.folder, s.folderId});
    writeTable(root + "/Samples/Passwords.cds", "Passwords.cds", rows);
}

// A data root with the folders and the given sites, logged in as "Samples" on the password tab.
class Fixture {
public:
    explicit Fixture(std::initializer_list<Site> sites = {},
                     const QList<QVariantList>& folders = {}) {
        Clock::setNow(kNow);
        QDir().mkpath(root.file("Samples"));
        if (folders.isEmpty())
            writeFolders(root.path());
        else
            writeTable(root.file("Samples/FavFolders.cds"), "FavFolders.cds", folders);
        if (sites.size() > 0)
            writeSites(root.path(), QList<Site>(sites));
        start();
    }
    ~Fixture() {
        program.reset();
        Clock::setNow(QDateTime());
    }
    // A new run of the program on the same data root.
    void restart() {
        program.reset();
        start();
    }
    QString file() const { return root.file("Samples/Passwords.cds"); }
    TClientDataSet* sites() const { return Corvel1->ClientDataSet3; }
    QString field(const QString& name) const { return sites()->FieldByName(name)->AsString(); }

    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    bool loggedIn = false;

private:
    void start() {
        program = std::make_unique<ProgramUnderTest>();
        loggedIn = program->showAndLogIn();
        if (loggedIn)
            Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem3);
    }
};

QWidget* dropTarget(const QString& name) {
    if (name == "tiles")
        return Corvel1->TileList3->viewport();
    if (name == "memo")
        return Corvel1->Memo2->viewport();
    return Corvel1->findChild<QWidget*>(name);
}

QToolButton* button(const char* name) {
    return Corvel1->findChild<QToolButton*>(QLatin1String(name));
}

// The user types text into the password box (replacing what it held).
void typePassword(const QString& text) {
    Corvel1->Edit14->selectAll();
    Corvel1->Edit14->insert(text);
}

void selectFolderEntry(const QString& text) {
    selectEntry(Corvel1->LISTPASFLDR, text);
}

QString selectedFolderEntry() {
    return selectedEntry(Corvel1->LISTPASFLDR);
}
} // namespace

class PasswordsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void savedPasswordStoredConvertedAndMasked();
    void recordChangeRefillsPasswordBox();
    void changeOfUserEmptiesPasswordBox();
    void unstorablePasswordRefused_data();
    void unstorablePasswordRefused();
    void dropOnEveryTarget_data();
    void dropOnEveryTarget();
    void dropOfPresentAndSeveral();
    void beforePostFolderAndIcon_data();
    void beforePostFolderAndIcon();
    void twinFoldersKeepTheRecord_data();
    void twinFoldersKeepTheRecord();
    void deleteAsks_data();
    void deleteAsks();
    void editorButtons();
    void iconChoice_data();
    void iconChoice();
    void addButtonFilesUnderPasswords();
};

void PasswordsTest::savedPasswordStoredConvertedAndMasked() {
    const QString typed = "S3cret!Pw{~}";
    Fixture f;
    QVERIFY(f.loggedIn);
    button("TPAddBtn")->click();
    QTest::keyClicks(Corvel1->Edit9, "Acme");
    QTest::keyClicks(Corvel1->Edit11, "https://acme.example/");
    QTest::keyClicks(Corvel1->Edit14, typed);
    button("TPSaveBtn")->click();
    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(f.sites()->State(), DataSetState::Browse);

    f.restart();
    QVERIFY(f.loggedIn);
    // The file holds the converted form only.
    const QStringList stored = readColumn(f.file(), "Password");
    QCOMPARE(stored, QStringList{"s{32.@*5[MA~"});
    QCOMPARE(readColumn(f.file(), "CompanyName"), QStringList{"Acme"});

    // Shown in plain text behind the mask; a double click reveals it, a second masks it again.
    QCOMPARE(Corvel1->Edit14->text(), typed);
    QCOMPARE(Corvel1->Edit14->echoMode(), QLineEdit::Password);
    QTest::mouseDClick(Corvel1->Edit14, Qt::LeftButton);
    QCOMPARE(Corvel1->Edit14->echoMode(), QLineEdit::Normal);
    QCOMPARE(Corvel1->Edit14->displayText(), typed);
    QTest::mouseDClick(Corvel1->Edit14, Qt::LeftButton);
    QCOMPARE(Corvel1->Edit14->echoMode(), QLineEdit::Password);
    QVERIFY(f.program->errors().isEmpty());
}

void PasswordsTest::recordChangeRefillsPasswordBox() {
    // In URL order: in Vault, without a password in a lost folder, in a folder the tab does not
    // list, at the top.
    Fixture f({{"A", "https://a.org/", "alpha", "Projects", "Vault", 2},
               {"B", "https://b.org/", "", QVariant(), "Gone", 99},
               {"C", "https://c.org/", "gamma#3", QVariant(), "LinksOnly", 3},
               {"D", "https://d.org/", "delta", QVariant(), QVariant(), 0}});
    QVERIFY(f.loggedIn);
    QCOMPARE(f.field("URLPassLoct"), QString("https://a.org/"));
    QCOMPARE(Corvel1->Edit14->text(), QString("alpha"));
    QCOMPARE(selectedFolderEntry(), QString("Projects / Vault"));

    QStringList passwords, folders;
    for (QToolButton* step : {button("TPNextBtn"), button("TPNextBtn"), button("TPNextBtn"),
                              button("TPPriorBtn"), button("TPPriorBtn"), button("TPPriorBtn")}) {
        step->click();
        passwords.append(Corvel1->Edit14->text());
        folders.append(selectedFolderEntry());
    }
    // b, c, d, c, b, a: a record without a listed folder shows none, so a save keeps it there.
    QCOMPARE(passwords, (QStringList{"", "gamma#3", "delta", "gamma#3", "", "alpha"}));
    QCOMPARE(folders, (QStringList{"", "", ".", "", "", "Projects / Vault"}));
    QVERIFY(f.program->errors().isEmpty());
}

void PasswordsTest::changeOfUserEmptiesPasswordBox() {
    Fixture f({{"A", "https://a.org/", "alpha"}});
    QVERIFY(f.loggedIn);
    // A second user with no site passwords.
    f.program.reset();
    QVERIFY(QFile::remove(f.root.file("Users.cds")));
    writeTable(
        f.root.file("Users.cds"), "Users.cds",
        {{"Samples", QVariant(), false, kNow, "x"}, {"Other", QVariant(), false, kNow, "x"}});
    f.restart();
    QVERIFY(f.loggedIn);
    QCOMPARE(Corvel1->Edit14->text(), QString("alpha"));

    changeUserTo("Other");

    QVERIFY(Corvel1->windowTitle().endsWith(" - Other"));
    QVERIFY(Corvel1->ClientDataSet3->IsEmpty());
    QCOMPARE(Corvel1->Edit14->text(), QString()); // nothing of the last user's password
    QVERIFY(f.program->errors().isEmpty());
}

void PasswordsTest::unstorablePasswordRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave"); // how the record is left: "save" or "next"
    QTest::addColumn<QString>("warning");
    const QString charWarning = "The character \"%1\" cannot be used in a Password.";
    const QString lengthWarning = "A Password cannot be longer than 25 characters.";
    QTest::newRow("blank") << "pass word"
                           << "save" << charWarning.arg(" ");
    QTest::newRow("backslash, moving on") << "a\\b"
                                          << "next" << charWarning.arg("\\");
    QTest::newRow("accented letter") << "p\u00e4ss"
                                     << "save" << charWarning.arg("\u00e4");
    QTest::newRow("outside the basic plane") << "key\U0001F511"
                                             << "save" << charWarning.arg("\U0001F511");
    QTest::newRow("26 characters") << QString(26, 'x') << "save" << lengthWarning;
    QTest::newRow("26 characters, moving on") << QString(26, 'x') << "next" << lengthWarning;
    QTest::newRow("25 characters, kept") << QString(25, 'x') << "save"
                                         << "";
    QTest::newRow("punctuation, kept") << "!\"#$%&'()*+,-./:;<=>?@[]^"
                                       << "save"
                                       << "";
}

void PasswordsTest::unstorablePasswordRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, warning);
    Fixture f({{"A", "https://a.org/", "old"}, {"B", "https://b.org/", "bee"}});
    QVERIFY(f.loggedIn);
    DialogSeam::clearRecords();

    button("TPPassBtn")->click();
    QTest::keyClicks(Corvel1->Edit13, "2"); // a change of a linked field: leaving posts it
    typePassword(typed);
    button(leave == "save" ? "TPSaveBtn" : "TPNextBtn")->click();

    QVERIFY(f.program->errors().isEmpty());
    if (warning.isEmpty()) {
        QCOMPARE(messages(), QStringList{});
        f.sites()->Locate("URLPassLoct", "https://a.org/");
        QCOMPARE(NewUser1->UnConvertPassword(f.field("Password")), typed);
        return;
    }
    // Refused with a warning; nothing posted, the record stays in edit where it was.
    QCOMPARE(messages(), QStringList{warning});
    QCOMPARE(DialogSeam::records().last().buttons, int(mbOK));
    QCOMPARE(f.sites()->State(), DataSetState::Edit);
    QCOMPARE(f.field("URLPassLoct"), QString("https://a.org/"));
    QCOMPARE(Corvel1->Edit14->text(), typed);
    button("TPUndoBtn")->click();
    QCOMPARE(f.field("UserID"), QString("me"));
    QCOMPARE(f.field("Password"), converted("old"));
}

void PasswordsTest::dropOnEveryTarget_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("asFile");
    QTest::addColumn<QString>("defaultGroup");
    QTest::addColumn<QString>("group");
    QTest::newRow("tiles, text") << "tiles" << false << "Internet"
                                 << "Internet";
    QTest::newRow("panel, file name") << "Panel3" << true << "Music"
                                      << "Music";
    QTest::newRow("company field, text") << "Edit9" << false << "Internet"
                                         << "Internet";
    QTest::newRow("URL field, file name") << "Edit11" << true << "Internet"
                                          << "Internet";
    QTest::newRow("description field, text") << "Edit12" << false << "Internet"
                                             << "Internet";
    // A default group that is not among the groups: no entry is selected; the group stays.
    QTest::newRow("memo, default group unknown") << "memo" << false << "Nowhere"
                                                 << "Nowhere";
}

void PasswordsTest::dropOnEveryTarget() {
    QFETCH(QString, target);
    QFETCH(bool, asFile);
    QFETCH(QString, defaultGroup);
    QFETCH(QString, group);
    // A site that sorts first and shows its password: the new record is the one left open, and
    // it starts without a password.
    Fixture f({{"Aaa", "https://aaa.org/", "shown"}});
    QVERIFY(f.loggedIn);
    QCOMPARE(Corvel1->Edit14->text(), QString("shown"));
    Corvel1->SETCURGROUP = defaultGroup;
    const auto data = asFile ? linksAsFiles({QUrl(kExample)}) : linkAsText(kExample);

    const Qt::DropAction action = dropOn(dropTarget(target), data.get());

    QCOMPARE(action, Qt::LinkAction); // the tiles too
    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(readColumn(f.file(), "URLPassLoct"), (QStringList{"https://aaa.org/", kExample}));
    QCOMPARE(readColumn(f.file(), "Password"), (QStringList{converted("shown"), ""}));
    QCOMPARE(f.sites()->State(), DataSetState::Edit);
    QCOMPARE(f.field("URLPassLoct"), kExample);
    QCOMPARE(f.field("CompanyName"), QString("example.com Company"));
    QCOMPARE(f.field("URLPassName"), QString("example.com"));
    QCOMPARE(f.field("PassDescrp"), QString("example.com Description"));
    for (const char* empty : {"UserID", "Password", "Search1", "Search2", "PassMemo", "Folder"})
        QVERIFY2(f.sites()->FieldByName(empty)->IsNull(), empty);
    QCOMPARE(f.field("Group"), group);
    QCOMPARE(f.field("Priority"), QString("06-Keep, more Valuable"));
    QCOMPARE(f.field("PassIconLoct"), Globals->ICONURL_FILE);
    QCOMPARE(f.field("DateCreated"), QString("20240304050607"));
    QCOMPARE(f.sites()->FieldByName("LastUpdated")->AsDateTime(), kNow);
    QCOMPARE(Corvel1->Edit9->text(), QString("example.com Company"));
    QCOMPARE(Corvel1->Edit14->text(), QString());
    bool tileShown = false;
    for (int i = 0; i < Corvel1->TileList3->Count(); ++i)
        tileShown = tileShown || Corvel1->TileList3->Notes(i) == kExample;
    QVERIFY(tileShown);
}

void PasswordsTest::dropOfPresentAndSeveral() {
    Fixture f({{"Example", kExample}, {"Zzz", "https://zzz.org/"}});
    QVERIFY(f.loggedIn);
    QVERIFY(f.sites()->Locate("URLPassLoct", "https://zzz.org/"));

    // Present (exact, case-sensitive): nothing added, the site becomes current.
    dropOn(dropTarget("Edit11"), linkAsText(kExample).get());
    QCOMPARE(readColumn(f.file(), "URLPassLoct").size(), 2);
    QCOMPARE(f.field("URLPassLoct"), kExample);

    // The look-up is exact: another letter case is another site.
    const QString other = "https://www.Example.com/";
    dropOn(dropTarget("Edit12"), linkAsText(other).get());
    QCOMPARE(f.field("CompanyName"), QString("Example.com Company"));

    // Several file names: one record per name not yet present, in the order given.
    dropOn(dropTarget("tiles"),
           linksAsFiles({QUrl("https://c.org/"), QUrl(kExample), QUrl("https://a.org/")}).get());
    QCOMPARE(
        readColumn(f.file(), "URLPassLoct"),
        (QStringList{kExample, "https://zzz.org/", other, "https://c.org/", "https://a.org/"}));
    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(messages(), QStringList{});

    // The site's address holds 250 characters: one more is refused, never stored cut short.
    const QString base = "https://long.example.com/";
    const QString fits = base + QString(250 - base.size(), 'a');
    dropOn(dropTarget("tiles"), linkAsText(fits + 'b').get());
    QCOMPARE(readColumn(f.file(), "URLPassLoct").size(), 5);
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages().first().contains("at most 250 characters"), qPrintable(messages().first()));
    dropOn(dropTarget("tiles"), linkAsText(fits).get());
    QCOMPARE(readColumn(f.file(), "URLPassLoct").last(), fits);
    QCOMPARE(messages().size(), 1);
}

void PasswordsTest::beforePostFolderAndIcon_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("folderId");
    QTest::newRow("top entry") << "."
                               << ""
                               << "" << 0;
    QTest::newRow("top-level folder") << " / Projects"
                                      << ""
                                      << "Projects" << 1;
    QTest::newRow("nested password folder") << "Projects / Vault"
                                            << "Projects"
                                            << "Vault" << 2;
    QTest::newRow("nothing selected") << ""
                                      << "Old"
                                      << "Gone" << 9;
}

void PasswordsTest::beforePostFolderAndIcon() {
    QFETCH(QString, entry);
    QFETCH(QString, parent);
    QFETCH(QString, folder);
    QFETCH(int, folderId);
    // Filed under a folder that no longer exists, without an icon: the list keeps no selection.
    Fixture f({{"Kept", "https://kept.org/", "pw", "Old", "Gone", 9}});
    QVERIFY(f.loggedIn);
    button("TPPassBtn")->click();
    selectFolderEntry(entry);
    button("TPSaveBtn")->click();

    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(f.sites()->State(), DataSetState::Browse);
    QCOMPARE(f.field("ParentFolder"), parent);
    QCOMPARE(f.field("Folder"), folder);
    QCOMPARE(f.sites()->FieldByName("FolderID")->AsInteger(), folderId);
    QCOMPARE(f.field("PassIconLoct"), Globals->ICONURL_FILE);
    QCOMPARE(f.field("Password"), converted("pw"));
    QCOMPARE(f.sites()->FieldByName("LastUpdated")->AsDateTime(), kNow);
}

void PasswordsTest::twinFoldersKeepTheRecord_data() {
    QTest::addColumn<QString>("picked"); // the entry picked before the save; empty: none
    QTest::addColumn<int>("folderId");
    QTest::newRow("saved as shown") << "" << 6;
    QTest::newRow("the other twin picked") << "Home / Misc / Deep" << 3;
}

// Each entry stands for one folder: a site in Work/Misc/Deep stays there when saved.
void PasswordsTest::twinFoldersKeepTheRecord() {
    QFETCH(QString, picked);
    QFETCH(int, folderId);
    Fixture f({{"Deep", "https://deep.org/", "pw", "Misc", "Deep", 6}}, kTwinFolders);
    QVERIFY(f.loggedIn);
    QCOMPARE(selectedFolderEntry(), QString("Work / Misc / Deep"));

    button("TPPassBtn")->click();
    if (!picked.isEmpty())
        selectFolderEntry(picked);
    button("TPSaveBtn")->click();

    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(f.field("ParentFolder"), QString("Misc"));
    QCOMPARE(f.field("Folder"), QString("Deep"));
    QCOMPARE(f.sites()->FieldByName("FolderID")->AsInteger(), folderId);
}

void PasswordsTest::deleteAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("moveWhileAsking");
    QTest::addColumn<QStringList>("left");
    const QString a = "https://a.org/", b = "https://b.org/";
    QTest::newRow("yes") << int(mrYes) << false << QStringList{b};
    QTest::newRow("no") << int(mrNo) << false << QStringList{a, b};
    QTest::newRow("box closed") << int(mrCancel) << false << QStringList{a, b};
    // The cursor moves while the question is up: the record named is the one deleted.
    QTest::newRow("yes, cursor moved meanwhile") << int(mrYes) << true << QStringList{b};
}

void PasswordsTest::deleteAsks() {
    QFETCH(int, answer);
    QFETCH(bool, moveWhileAsking);
    QFETCH(QStringList, left);
    Fixture f({{"First Co", "https://a.org/"}, {"Second Co", "https://b.org/"}});
    QVERIFY(f.loggedIn);
    f.sites()->First();
    DialogSeam::clearRecords();
    DialogSeam::setMessageAnswer([&](const QString&, int) {
        if (moveWhileAsking)
            f.sites()->Last();
        return answer;
    });

    button("TPDelBtn")->click();

    QCOMPARE(messages(), QStringList{"Do You want to Delete URL: First Co?"});
    QCOMPARE(DialogSeam::records().first().buttons, int(mbYes | mbNo));
    QStringList urls;
    for (int i = 0; i < f.sites()->RecordCount(); ++i)
        urls.append(f.sites()->ViewText(i, 3));
    QCOMPARE(urls, left);
    // The file is written when the table is closed, not here.
    QCOMPARE(readColumn(f.file(), "URLPassLoct").size(), 2);
    QVERIFY(f.program->errors().isEmpty());
}

void PasswordsTest::editorButtons() {
    Fixture f({{"A", "https://a.org/", "alpha"}, {"B", "https://b.org/", "bee"}});
    QVERIFY(f.loggedIn);
    const QList<QPair<const char*, QString>> hints = {
        {"TPAddBtn", "Add Url and Data to Password Database"},
        {"TPPassBtn", "Edit Password Data"},
        {"TPSaveBtn", "Save Url and Data to Password Database"},
        {"TPDelBtn", "Delete Url and Data from Password Database"},
        {"TPUndoBtn", "Undo Url Data Changes to Password Database"},
        {"TPIconBtn", "Add Icon to Url"},
        {"TPPriorBtn", "Move Back one Record"},
        {"TPNextBtn", "Move Forward one Record"}};
    for (const auto& [name, hint] : hints)
        QCOMPARE(button(name)->toolTip(), hint);

    // Add and Undo: a new record with the defaults of the new-record step, then dropped again.
    button("TPAddBtn")->click();
    QCOMPARE(f.sites()->State(), DataSetState::Insert);
    QCOMPARE(f.field("Group"), Corvel1->SETCURGROUP);
    QCOMPARE(f.field("Priority"), Corvel1->SETCURPRIORITY);
    QCOMPARE(f.field("DateCreated"), QString("20240304050607"));
    QCOMPARE(Corvel1->Edit14->text(), QString());
    button("TPUndoBtn")->click();
    QCOMPARE(f.sites()->State(), DataSetState::Browse);
    QCOMPARE(f.sites()->RecordCount(), 2);
    QCOMPARE(Corvel1->Edit14->text(), QString("alpha"));

    // A password typed and undone is gone from the box too: a later post cannot store it.
    button("TPPassBtn")->click();
    typePassword("typed-then-undone");
    button("TPUndoBtn")->click();
    QCOMPARE(Corvel1->Edit14->text(), QString("alpha"));

    // Edit and Save post the record and its password; the file waits for the table to close.
    button("TPPassBtn")->click();
    QCOMPARE(f.sites()->State(), DataSetState::Edit);
    typePassword("newer");
    button("TPSaveBtn")->click();
    QCOMPARE(f.sites()->State(), DataSetState::Browse);
    QCOMPARE(f.field("Password"), converted("newer"));
    QCOMPARE(readColumn(f.file(), "Password"), (QStringList{converted("alpha"), converted("bee")}));
    QVERIFY(f.program->errors().isEmpty());
}

void PasswordsTest::iconChoice_data() {
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("inEdit");
    QTest::addColumn<bool>("posted");
    QTest::newRow("picked, blanks trimmed") << "  /pics/site.png "
                                            << "/pics/site.png" << true;
    QTest::newRow("cancelled clears, post restores default") << ""
                                                             << "" << false;
}

void PasswordsTest::iconChoice() {
    QFETCH(QString, picked);
    QFETCH(QString, inEdit);
    QFETCH(bool, posted);
    Fixture f({{"A", "https://a.org/", "alpha"}});
    QVERIFY(f.loggedIn);
    DialogSeam::clearRecords();
    DialogSeam::setFileAnswer([picked](const QString&, const QString&) { return picked; });

    button("TPIconBtn")->click();

    QCOMPARE(lastFileDialog(),
             (QStringList{"open", "Select Icon or Picture",
                          "Bitmaps (*.bmp);;Icons (*.ico *.icns);;Other Picture Files "
                          "(*.jpg *.png *.tif *.tiff *.Jp2 *.pds *.gif *.wmf)",
                          "Bitmaps (*.bmp)"}));
    QCOMPARE(f.sites()->State(), DataSetState::Edit); // nothing posted
    QCOMPARE(f.field("PassIconLoct"), inEdit);
    button("TPSaveBtn")->click();
    QCOMPARE(f.field("PassIconLoct"), posted ? inEdit : Globals->ICONURL_FILE);
    QCOMPARE(f.field("Password"), converted("alpha"));
    QVERIFY(f.program->errors().isEmpty());
}

void PasswordsTest::addButtonFilesUnderPasswords() {
    Fixture f;
    QVERIFY(f.loggedIn);
    Corvel1->CURWIN_URL = "https://www.added.org/";
    QString leave;
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        auto* add = qobject_cast<TADDUrl1*>(dialog);
        if (!add)
            return;
        add->RDPASSWORD->click();
        if (leave == "OK")
            add->OKBtn->click();
        else
            add->CancelBtn->click();
    });
    auto run = [&](const QString& how) {
        leave = how;
        Corvel1->TAddBtn->setEnabled(true);
        Corvel1->TAddBtn->click();
        return readColumn(f.file(), "URLPassLoct");
    };

    QCOMPARE(run("Cancel"), QStringList{});
    QCOMPARE(run("OK"), QStringList{"https://www.added.org/"});
    QCOMPARE(f.field("CompanyName"), QString("added.org Company"));
    QCOMPARE(f.sites()->State(), DataSetState::Edit);
    f.sites()->Cancel();
    QCOMPARE(run("OK"), QStringList{"https://www.added.org/"}); // present: skipped
    QCOMPARE(readColumn(f.root.file("Samples/Urls.cds"), "URL"), QStringList{});
    QVERIFY(f.program->errors().isEmpty());
}

QTEST_MAIN(PasswordsTest)
#include "tst_passwords.moc"
