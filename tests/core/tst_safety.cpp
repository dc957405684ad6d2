// Nothing the user saved is lost: a bookmark saved through the window is in its file as soon
// as the click is handled, a user's tables are never read or written through a link out of the
// data folder, and a disk that cannot take the changes keeps them until it can.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
const QString kUrl = "https://www.saved-at-once.example.org/";

// What the sqlite3 tool prints for a query on a table file (one line per row).
QStringList sqlite(const QString& path, const QString& sql) {
    QProcess p;
    p.start("sqlite3", {"-readonly", path, sql});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {"sqlite3 failed: " + QString::fromLocal8Bit(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Every file under folder, by its path from there.
QStringList filesUnder(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// The file's permission bits.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The bytes of one file written back into it, as a copy tool does.
bool writeInto(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::ReadWrite | QIODevice::Truncate) &&
           out.write(bytes) == bytes.size();
}

// A new bookmark typed into the editor and saved with its button.
void addBookmark(const QString& url) {
    Corvel1->TUAddBtn->click();
    Corvel1->Edit5->setFocus();
    QTest::keyClicks(Corvel1->Edit5, url);
    Corvel1->TUSaveBtn->click();
}
} // namespace

class SafetyTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void bookmarkInFileWhenClickHandled();
    void linkOutOfDataFolderRefused_data();
    void linkOutOfDataFolderRefused();
    void fullDiskAtCloseAsksAndTriesAgain();
    void filesChangedUnderProgram_data();
    void filesChangedUnderProgram();
    void changedFileWrittenBackWithoutSave_data();
    void changedFileWrittenBackWithoutSave();
    void sameContentsUnderNewStamp_data();
    void sameContentsUnderNewStamp();
    void readOnlyTableKeepsChangesAndMode();
    void snapshotKeepsTheUsersMode();
    void sameOtherVersionKeptOnce();
};

void SafetyTest::bookmarkInFileWhenClickHandled() {
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    addBookmark(kUrl);
    QCoreApplication::processEvents(); // back in the event loop after the click
    QCOMPARE(sqlite(root.file("Samples/Urls.cds"), "SELECT URL FROM records"), QStringList{kUrl});
    QVERIFY(Corvel1->ClientDataSet2->Active());
    QVERIFY(!Corvel1->ClientDataSet2->HasUnsavedChanges());
    QVERIFY(program.errors().isEmpty());
}

void SafetyTest::linkOutOfDataFolderRefused_data() {
    QTest::addColumn<QString>("link"); // in the data root, pointing outside it
    QTest::newRow("user folder") << "Samples";
    QTest::newRow("table file") << "Samples/Urls.cds";
}

void SafetyTest::linkOutOfDataFolderRefused() {
    QFETCH(QString, link);
    TempDataRoot root;
    QTemporaryDir outside;
    QDir().mkpath(root.file("Samples"));
    const bool folder = link == "Samples";
    if (folder)
        QVERIFY(QDir(root.path()).rmdir("Samples"));
    const QString target = outside.filePath(folder ? "" : "Urls.cds");
    if (!folder)
        writeTable(target, "Urls.cds", {{"outside", "https://outside.example/"}});
    QVERIFY(QFile::link(QDir::cleanPath(target), root.file(link)));
    const QByteArray before = folder ? QByteArray() : fileHash(target);

    ProgramUnderTest program;
    int logins = 0;
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        if (auto* login = qobject_cast<TDBLogin1*>(dialog))
            (logins++ == 0 ? login->OKBtn : login->CancelBtn)->click();
    });
    Corvel1->show();
    QVERIFY(waitFor([] { return Corvel1->ProgramEnded(); }));
    QCOMPARE(program.errors().size(), 1);
    const QString error = program.errors().first();
    QVERIFY2(error.contains(root.file(link)), qPrintable(error));
    for (TClientDataSet* table : Corvel1->UserTables())
        QVERIFY(!table->Active());
    if (folder)
        QCOMPARE(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    else
        QCOMPARE(fileHash(target), before);
}

// The close of the program finds changes that the full disk did not take: it asks, and
// "try again" (Yes) writes them once there is room.
void SafetyTest::fullDiskAtCloseAsksAndTriesAgain() {
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("cannot mount a small file system here (needs root)");
    QDir::setCurrent(disk.path());
    const auto leave = qScopeGuard([] { QDir::setCurrent(QDir::tempPath()); }); // before umount
    const QString urls = disk.file("Samples/Urls.cds");
    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    addBookmark("https://first.example.org/");
    QCoreApplication::processEvents();
    const QByteArray saved = fileHash(urls);

    QVERIFY(disk.fill());
    addBookmark(kUrl);
    QCoreApplication::processEvents();
    const QString full = "The disk holding Urls.cds is full; your changes are kept and will be "
                         "saved when there is room.";
    QCOMPARE(program->errors(), QStringList{full});
    QCOMPARE(fileHash(urls), saved);

    QStringList asked;
    DialogSeam::setMessageAnswer([&](const QString& text, int buttons) {
        asked.append(text);
        if (asked.size() == 1) // still full: try again, with room this time
            return int(mrYes);
        disk.unfill();
        return (buttons & mbYes) ? int(mrYes) : int(mrOk);
    });
    QVERIFY(Corvel1->close());
    QVERIFY(Corvel1->ProgramEnded());
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked.first().startsWith(full), qPrintable(asked.first()));
    QVERIFY2(asked.first().contains("quit without"), qPrintable(asked.first()));
    QCOMPARE(sqlite(urls, "SELECT URL FROM records ORDER BY rowid"),
             (QStringList{"https://first.example.org/", kUrl}));
    program.reset();
    QCOMPARE(sqlite(urls, "SELECT count(*) FROM records"), QStringList{"2"});
}

void SafetyTest::filesChangedUnderProgram_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("an older Urls.cds copied over it") << "older copy";
    QTest::newRow("the user folder removed") << "user folder";
    QTest::newRow("the data root removed") << "data root";
}

// Another program changes the table files under the running program (a sync tool, a restore
// by hand, a clean-up): after the next save and the end, every file holds what was shown, and
// the user was told once.
void SafetyTest::filesChangedUnderProgram() {
    QFETCH(QString, change);
    TempDataRoot root;
    QTemporaryDir elsewhere;
    const QString urls = root.file("Samples/Urls.cds");
    const QStringList files = {"Users.cds",           "Samples/Urls.cds",
                               "Samples/Passwords.cds", "Samples/Lists.cds",
                               "Samples/ListDetl.cds",  "Samples/EMail.cds",
                               "Samples/EMailAddr.cds", "Samples/Group.cds",
                               "Samples/EMailAtth.cds", "Samples/Options.cds",
                               "Samples/EMailCfg.cds",  "Samples/Search.cds",
                               "Samples/FavFolders.cds"};
    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    const QString older = elsewhere.filePath("Urls.cds"); // without a bookmark
    QVERIFY(QFile::copy(urls, older));
    addBookmark("https://first.example.org/");
    QCoreApplication::processEvents();
    QMap<QString, QStringList> shown;
    for (const QString& file : files)
        shown.insert(file, tableRows(root.file(file)));
    QCOMPARE(shown.value("Samples/Group.cds").size(), 13);

    if (change == "older copy") { // written into the same file, as cp does
        QFile in(older), out(urls);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QVERIFY(out.write(in.readAll()) > 0);
    } else {
        QVERIFY(QDir(change == "user folder" ? root.file("Samples") : root.path())
                    .removeRecursively());
    }
    DialogSeam::clearRecords();
    addBookmark(kUrl);
    QCoreApplication::processEvents(); // the save
    QCoreApplication::processEvents(); // what it has to say
    const QStringList told = messages().filter("changed by another program");
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(urls), qPrintable(told.first()));
    if (change == "older copy") { // kept beside it, and named
        const QStringList kept =
            QDir(root.file("Samples")).entryList({"Urls.cds.changed-*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(told.first().contains(root.file("Samples/" + kept.first())),
                 qPrintable(told.first()));
        QCOMPARE(fileHash(root.file("Samples/" + kept.first())), fileHash(older));
    } else {
        QVERIFY2(told.first().contains(root.file("Samples/Group.cds")), qPrintable(told.first()));
    }
    if (change == "data root")
        QVERIFY2(told.first().contains(root.file("Users.cds")), qPrintable(told.first()));
    QVERIFY(program->errors().isEmpty());

    QVERIFY(Corvel1->close());
    program.reset();
    for (const QString& file : files) {
        QVERIFY2(QFile::exists(root.file(file)), qPrintable(file));
        if (file != "Samples/Urls.cds")
            QCOMPARE(tableRows(root.file(file)), shown.value(file));
    }
    QCOMPARE(readColumn(urls, "URL"), (QStringList{"https://first.example.org/", kUrl}));
}

void SafetyTest::changedFileWrittenBackWithoutSave_data() {
    QTest::addColumn<QString>("file");  // changed under the program
    QTest::addColumn<QString>("after"); // what the user does then: nothing saved into that file
    QTest::newRow("an older Urls.cds, the window closed") << "Samples/Urls.cds" << "close";
    QTest::newRow("an older Urls.cds, a password saved") << "Samples/Urls.cds" << "password";
    QTest::newRow("Users.cds cut, the window closed") << "Users.cds" << "close";
}

// A bookmark saved, then another program puts an older copy of its file back (or cuts the users
// file), and the user saves nothing more into it: what the window showed is in the file after
// the close, the other program's version is kept beside it, and one message names both.
void SafetyTest::changedFileWrittenBackWithoutSave() {
    QFETCH(QString, file);
    QFETCH(QString, after);
    TempDataRoot root;
    QTemporaryDir elsewhere;
    const QString urls = root.file("Samples/Urls.cds");
    const QString changed = root.file(file);
    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    const QString older = elsewhere.filePath("Urls.cds"); // without the bookmark
    QVERIFY(QFile::copy(urls, older));
    addBookmark(kUrl);
    QCoreApplication::processEvents();
    QCOMPARE(readColumn(urls, "URL"), QStringList{kUrl});
    const QStringList users = readColumn(root.file("Users.cds"), "UserName");
    QCOMPARE(users, QStringList{"Samples"});

    QByteArray left; // what the other program leaves in the file, written into it as cp does
    {
        QFile in(file == "Users.cds" ? changed : older);
        QVERIFY(in.open(QIODevice::ReadOnly));
        left = in.readAll();
        if (file == "Users.cds")
            left.truncate(left.size() / 2);
        QFile out(changed);
        QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(out.write(left), qint64(left.size()));
    }
    DialogSeam::clearRecords();
    if (after == "password") {
        Corvel1->findChild<QAbstractButton*>("TPAddBtn")->click();
        QTest::keyClicks(Corvel1->Edit9, "Acme");
        QTest::keyClicks(Corvel1->Edit11, "https://acme.example/");
        Corvel1->findChild<QAbstractButton*>("TPSaveBtn")->click();
        QCoreApplication::processEvents(); // the save
        QCOMPARE(readColumn(urls, "URL"), QStringList{kUrl});
    }
    QVERIFY(Corvel1->close());
    QCoreApplication::processEvents(); // what it has to say
    const QStringList told = messages().filter("changed by another program");
    program.reset();

    QCOMPARE(readColumn(urls, "URL"), QStringList{kUrl});
    QCOMPARE(readColumn(root.file("Users.cds"), "UserName"), users);
    const QFileInfo info(changed);
    const QStringList kept =
        QDir(info.absolutePath()).entryList({info.fileName() + ".changed-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = info.absolutePath() + '/' + kept.first();
    QFile copy(keptPath);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), left);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(changed + '\n') && told.first().contains(keptPath),
             qPrintable(told.first()));

    // The next log-in finds every user.
    program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    QVERIFY2(program->errors().isEmpty(), qPrintable(program->errors().join('\n')));
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), 1);
}

void SafetyTest::sameContentsUnderNewStamp_data() {
    QTest::addColumn<QString>("change");      // to every table file of the data folder
    QTest::addColumn<bool>("urlsRewritten"); // Urls.cds also had its contents changed
    QTest::newRow("its own mode set again") << "chmod" << false;
    QTest::newRow("a hard link beside the folder") << "link" << false;
    QTest::newRow("an extended attribute") << "xattr" << false;
    QTest::newRow("its time set to now") << "touch" << false;
    QTest::newRow("the same bytes written back") << "same bytes" << false;
    QTest::newRow("its own mode set again, a row added to Urls.cds") << "chmod" << true;
}

// What snapshot tools, sync clients and file taggers do to the files leaves their bytes as
// they were: the next save and the close take them as they are, silently. A file whose
// contents did change is still written again with its other version kept beside it.
void SafetyTest::sameContentsUnderNewStamp() {
    QFETCH(QString, change);
    QFETCH(bool, urlsRewritten);
    TempDataRoot root;
    QTemporaryDir snapshot; // the hard links, outside the data folder
    const QString urls = root.file("Samples/Urls.cds");
    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    addBookmark("https://first.example.org/");
    QCoreApplication::processEvents();
    const QStringList tables = filesUnder(root.path());
    QCOMPARE(tables.size(), 14); // the users and the data folder lock, and 12 user tables
    QCOMPARE(tables.filter(".cds").size(), 13);
    QMap<QString, QStringList> shown;
    for (const QString& file : tables.filter(".cds"))
        shown.insert(file, tableRows(root.file(file)));

    QTest::qWait(20); // a later time than the program's own writes
    for (const QString& file : tables.filter(".cds")) {
        const QString path = root.file(file);
        const QByteArray name = QFile::encodeName(path);
        if (change == "chmod") {
            QCOMPARE(::chmod(name.constData(), mode_t(modeOf(path))), 0);
        } else if (change == "link") {
            QVERIFY(QDir().mkpath(QFileInfo(snapshot.filePath(file)).path()));
            QCOMPARE(::link(name.constData(), QFile::encodeName(snapshot.filePath(file))), 0);
        } else if (change == "xattr") {
            if (::setxattr(name.constData(), "user.tag", "blue", 4, 0) != 0)
                QSKIP("no extended attributes on this file system");
        } else if (change == "touch") {
            QCOMPARE(::utimensat(AT_FDCWD, name.constData(), nullptr, 0), 0);
        } else {
            QFile in(path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QVERIFY(writeInto(path, in.readAll()));
        }
    }
    if (urlsRewritten) { // another program adds a row to the file
        QProcess p;
        p.start("sqlite3", {urls, "INSERT INTO records (URL) VALUES ('https://other.example/')"});
        QVERIFY(p.waitForFinished(10000) && p.exitCode() == 0);
    }
    DialogSeam::clearRecords();
    addBookmark(kUrl);
    QCoreApplication::processEvents(); // the save
    QCoreApplication::processEvents(); // what it has to say
    QVERIFY(Corvel1->close());
    QCoreApplication::processEvents();
    const QStringList told = messages().filter("changed by another program");
    QVERIFY2(program->errors().isEmpty(), qPrintable(program->errors().join('\n')));
    program.reset();

    QCOMPARE(readColumn(urls, "URL"), (QStringList{"https://first.example.org/", kUrl}));
    const QStringList kept = filesUnder(root.path()).filter(".changed-");
    if (urlsRewritten) {
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(urls + '\n') && !told.first().contains("Group.cds"),
                 qPrintable(told.first()));
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().startsWith("Samples/Urls.cds.changed-"), qPrintable(kept.first()));
        QCOMPARE(readColumn(root.file(kept.first()), "URL"),
                 (QStringList{"https://first.example.org/", "https://other.example/"}));
    } else {
        QCOMPARE(told, QStringList());
        QCOMPARE(kept, QStringList());
    }
    QCOMPARE(filesUnder(root.path()).size(), tables.size() + kept.size());
    if (change == "link") // the snapshot holds what it held
        QCOMPARE(readColumn(snapshot.filePath("Samples/Urls.cds"), "URL"),
                 QStringList{"https://first.example.org/"});
    for (const QString& file : tables.filter(".cds"))
        if (file != "Samples/Urls.cds")
            QCOMPARE(tableRows(root.file(file)), shown.value(file));
}

// A table file the user made read-only: the save is refused with a message naming it, the
// file keeps its mode and bytes, and the change waits in the window until it can be written.
void SafetyTest::readOnlyTableKeepsChangesAndMode() {
    TempDataRoot root;
    const QString urls = root.file("Samples/Urls.cds");
    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    addBookmark("https://first.example.org/");
    QCoreApplication::processEvents();
    QVERIFY(QFile::setPermissions(urls, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray saved = fileHash(urls);

    addBookmark(kUrl);
    QCoreApplication::processEvents();
    QCOMPARE(program->errors(),
             QStringList{"Urls.cds cannot be written because it or its folder is read-only; your "
                         "changes are kept and will be saved when it can be written."});
    QCOMPARE(modeOf(urls), 0444);
    QCOMPARE(fileHash(urls), saved);
    QVERIFY(Corvel1->ClientDataSet2->HasUnsavedChanges());
    QCOMPARE(filesUnder(root.file("Samples")).filter("Urls"), QStringList{"Urls.cds"});

    QVERIFY(QFile::setPermissions(urls, QFile::ReadOwner | QFile::WriteOwner));
    addBookmark("https://third.example.org/");
    QCoreApplication::processEvents();
    QCOMPARE(program->errors().size(), 1);
    QCOMPARE(readColumn(urls, "URL"), (QStringList{"https://first.example.org/", kUrl,
                                                   "https://third.example.org/"}));
    QCOMPARE(modeOf(urls), 0600);
    QVERIFY(Corvel1->close());
    QCoreApplication::processEvents();
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join("\n--\n")));
    QCOMPARE(filesUnder(root.file("Samples")).filter("Urls"), QStringList{"Urls.cds"});
}

// A table file the user opened to the group (0640) and a tagger tagged, then a snapshot's hard
// link to it: the save writes a new file so that the snapshot keeps its bytes, and that file
// keeps the user's mode and tag.
void SafetyTest::snapshotKeepsTheUsersMode() {
    TempDataRoot root;
    QTemporaryDir snapshot;
    const QString urls = root.file("Samples/Urls.cds");
    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    addBookmark("https://first.example.org/");
    QCoreApplication::processEvents();
    QCOMPARE(::chmod(QFile::encodeName(urls).constData(), 0640), 0);
    const bool tagged =
        ::setxattr(QFile::encodeName(urls).constData(), "user.tag", "blue", 4, 0) == 0;
    QCOMPARE(::link(QFile::encodeName(urls).constData(),
                    QFile::encodeName(snapshot.filePath("Urls.cds")).constData()),
             0);

    addBookmark(kUrl);
    QCoreApplication::processEvents();
    QVERIFY2(program->errors().isEmpty(), qPrintable(program->errors().join('\n')));
    QCOMPARE(readColumn(urls, "URL"), (QStringList{"https://first.example.org/", kUrl}));
    QCOMPARE(readColumn(snapshot.filePath("Urls.cds"), "URL"),
             QStringList{"https://first.example.org/"});
    QCOMPARE(modeOf(urls), 0640);
    QVERIFY(Corvel1->close());
    QCoreApplication::processEvents();
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join("\n--\n")));
    QCOMPARE(modeOf(urls), 0640);
    if (!tagged)
        QSKIP("no extended attributes on this file system");
    char tag[8] = {};
    QCOMPARE(::getxattr(QFile::encodeName(urls).constData(), "user.tag", tag, sizeof tag),
             ssize_t(4));
    QCOMPARE(QByteArray(tag), QByteArray("blue"));
}

// The same older copy put back twice: its bytes are kept beside the table once, and both
// messages name that copy.
void SafetyTest::sameOtherVersionKeptOnce() {
    TempDataRoot root;
    QTemporaryDir elsewhere;
    const QString urls = root.file("Samples/Urls.cds");
    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    QFile first(urls);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray older = first.readAll(); // without a bookmark
    first.close();
    const QStringList added = {"https://first.example.org/", "https://second.example.org/",
                               "https://third.example.org/"};
    QStringList told;
    for (const QString& url : added) {
        if (url != added.first())
            QVERIFY(writeInto(urls, older));
        DialogSeam::clearRecords();
        addBookmark(url);
        QCoreApplication::processEvents(); // the save
        QCoreApplication::processEvents(); // what it has to say
        told += messages().filter("changed by another program");
    }
    QCOMPARE(readColumn(urls, "URL"), added);
    const QStringList kept = QDir(root.file("Samples")).entryList({"Urls.cds.changed-*"});
    QCOMPARE(kept.size(), 1);
    QFile copy(root.file("Samples/" + kept.first()));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), older);
    QCOMPARE(told.size(), 2);
    for (const QString& text : told)
        QVERIFY2(text.contains(root.file("Samples/" + kept.first())), qPrintable(text));
    QVERIFY(program->errors().isEmpty());
}

QTEST_MAIN(SafetyTest)
#include "tst_safety.moc"
