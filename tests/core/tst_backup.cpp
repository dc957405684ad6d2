// Backup of the users table and the user's twelve tables into a chosen folder, and restore
// from it, through the options dialog's "Backup" tab.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/SetOptions.h"
#include "platform/table/Dataset.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {
const QStringList kFiles = {"Users",    "Urls",      "Passwords", "Lists",     "ListDetl",
                            "EMail",    "EMailAddr", "Group",     "EMailAtth", "Options",
                            "EMailCfg", "Search",    "FavFolders"};

QString question(const QString& path) {
    return "File: " + path + " AlreadyExists. Do you want to Replace the File ?";
}

QString livePath(const QString& name) {
    return (name == "Users" ? Globals->ROOTPATH : Globals->CURRENT_PATH) + "/" + name + ".cds";
}

QMap<QString, QStringList> liveTables() {
    QMap<QString, QStringList> tables;
    for (const QString& name : kFiles)
        tables.insert(name, tableRows(livePath(name)));
    return tables;
}

// The tables as a backup folder holds them.
QMap<QString, QStringList> backupTables(const QString& folder) {
    QMap<QString, QStringList> tables;
    for (const QString& name : kFiles)
        if (QFile::exists(folder + "/" + name + ".CDS"))
            tables.insert(name, tableRows(folder + "/" + name + ".CDS"));
    return tables;
}

// OK on the "Backup" tab with the folder chosen in the file dialog; each question answered Yes
// when the file's name is in yesTo.
void copyTables(bool backup, const QString& folder, const QStringList& yesTo = {}) {
    DialogSeam::clearRecords();
    DialogSeam::setFileAnswer([folder](const QString&, const QString&) { return folder + "/Backup.CDS"; });
    DialogSeam::setMessageAnswer([yesTo](const QString& text, int) {
        for (const QString& name : yesTo)
            if (text.contains("/" + name + ".CDS "))
                return int(mrYes);
        return int(mrNo);
    });
    SetOptn1->show();
    SetOptn1->TabControl1->setCurrentWidget(SetOptn1->TabItem5);
    (backup ? SetOptn1->RDBACKREST1 : SetOptn1->RDBACKREST2)->setChecked(true);
    SetOptn1->OKBtn->click();
}

void addBookmark(const QString& url) {
    TClientDataSet* t = Corvel1->ClientDataSet2;
    t->Append();
    t->FieldByName("LocationName")->setAsString("Added");
    t->FieldByName("URL")->setAsString(url);
    t->Post();
    t->SaveToFile();
}

void writeBookmarks(const QString& root, int count) {
    QDir(root).mkpath("Samples");
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QString("Page %1").arg(i), QString("http://127.0.0.1/%1").arg(i),
                     QString("a page to keep, number %1").arg(i)});
    writeTable(root + "/Samples/Urls.cds", "Urls.cds", rows);
    writeTable(root + "/Samples/ListDetl.cds", "ListDetl.cds",
               {{"Daily", "One", "http://127.0.0.1/one"}});
}

void writeBookmarks(const TempDataRoot& root, int count) {
    writeBookmarks(root.path(), count);
}

QString emptyFolder(const TempDataRoot& root, const QString& name) {
    QDir().mkpath(root.file(name));
    return root.file(name);
}

QList<QVariantList> mailRows(int count, int from = 0) {
    QList<QVariantList> mails;
    for (int i = from; i < from + count; ++i)
        mails.append({i, "a@example.org", "A", "b@example.org", "B", QVariant(),
                      QString("Mail %1").arg(i), "R", QVariant(), QString(200, QChar('m'))});
    return mails;
}

void addMails(int count) {
    TClientDataSet* t = Corvel1->ClientDataSet6;
    for (const QVariantList& row : mailRows(count, 1000)) {
        t->Append();
        for (int i = 0; i < row.size(); ++i)
            if (row[i].isValid())
                t->Fields(i + 1)->setValue(row[i]);
        t->Post();
    }
    t->SaveToFile();
}

void addPassword(const QString& site) {
    TClientDataSet* passwords = Corvel1->ClientDataSet3;
    passwords->Append();
    passwords->Fields(1)->setAsString(site);
    passwords->Post();
    passwords->SaveToFile();
}

// This test program run again in the data root: it logs in, backs up into (or restores from)
// folder answering Yes to every question, and is killed at the step named.
bool runKilledAt(const QString& root, const QString& what, const QString& folder,
                 const QString& step) {
    QProcess child;
    child.setWorkingDirectory(root);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--" + what + "-until", folder, step});
    return child.waitForFinished(120000) && child.exitStatus() == QProcess::CrashExit;
}

int runUntil(const QString& what, const QString& folder, const QString& step) {
    ProgramUnderTest program;
    if (!program.showAndLogIn())
        return 2;
    TSetOptn1::StepSeam = [step](const QString& now) {
        if (now == step)
            ::raise(SIGKILL);
    };
    copyTables(what == "backup", folder, kFiles);
    return 3; // the step never came
}

QStringList leftBeside(const QString& folder) {
    return QDir(folder).entryList({"*.restoring", "*.before-restore", ".vantrel-restore*"},
                                  QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
}

// The files a backup writes under temporary names before it moves them into place.
QStringList stagedFiles(const QString& folder) {
    return QDir(folder).entryList({".*.new"}, QDir::Files | QDir::Hidden);
}

bool run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

// A small FAT file system of its own, mounted for the object's life from an image file: the
// kernel's FAT driver where it has one, else exFAT through FUSE on a loop device. Neither has
// hard links. isMounted() is false where neither can be mounted; why() then says what is
// missing.
class FatDisk {
public:
    FatDisk() {
        if (::geteuid() != 0) {
            m_why = "mounting a FAT image needs root";
            return;
        }
        const QString image = m_dir.filePath("fat.img");
        m_mountPoint = m_dir.filePath("fat");
        QFile file(image);
        if (!QDir().mkpath(m_mountPoint) || !file.open(QIODevice::WriteOnly) ||
            !file.resize(48 * 1024 * 1024)) {
            m_why = "no room for the image";
            return;
        }
        file.close();
        m_mounted = run("mkfs.vfat", {image}) &&
                    run("mount", {"-t", "vfat", "-o", "loop,umask=077", image, m_mountPoint});
        if (m_mounted)
            return;
        // exFAT through FUSE reads a block device, not a file.
        m_mounted = run("mkfs.exfat", {image}) && run("losetup", {"-f", "--show", image}, &m_loop) &&
                    run("mount.exfat-fuse", {"-o", "umask=077", m_loop, m_mountPoint});
        if (!m_mounted)
            m_why = "neither a FAT file system (mkfs.vfat, the kernel's vfat driver, a loop "
                    "device) nor exFAT through FUSE (mkfs.exfat, mount.exfat-fuse, a loop "
                    "device) can be mounted here";
    }
    ~FatDisk() {
        if (m_mounted)
            run("umount", {m_mountPoint});
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
    }
    bool isMounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_mountPoint; }

private:
    QTemporaryDir m_dir;
    QString m_mountPoint, m_loop, m_why;
    bool m_mounted = false;
};

bool allTablesOpen() {
    for (TClientDataSet* t : QList<TClientDataSet*>{Corvel1->ClientDataSet1} + Corvel1->UserTables())
        if (!t->Active())
            return false;
    return true;
}
} // namespace

class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void backupWritesThirteenFilesThenAsks();
    void backupThenRestoreGivesTheSameTables();
    void restoreReplacesOnlyTheFilesFound();
    void badRestoreFileLeavesTheTable_data();
    void badRestoreFileLeavesTheTable();
    void readOnlyBackupFolderIsReported();
    void restoreIsAllOrNothing_data();
    void restoreIsAllOrNothing();
    void interruptedRestoreEndsAtNextStart_data();
    void interruptedRestoreEndsAtNextStart();
    void interruptedBackupLeavesOneBackup_data();
    void interruptedBackupLeavesOneBackup();
    void restoreWithoutHardLinks_data();
    void restoreWithoutHardLinks();
};

void BackupTest::backupWritesThirteenFilesThenAsks() {
    TempDataRoot root;
    writeBookmarks(root, 3);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    const QString folder = emptyFolder(root, "Backups");

    copyTables(true, folder);
    QVERIFY(messages().isEmpty());
    QVERIFY(program.errors().isEmpty());
    QVERIFY(SetOptn1->isVisible());                   // the dialog stays open
    QVERIFY(Corvel1->ClientDataSet10->IsEmpty());     // and stores no options
    QVERIFY(!SetOptn1->Panel1->isVisible());
    QCOMPARE(SetOptn1->WKFOLDER, folder);
    QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList expected;
    for (const QString& name : kFiles)
        expected.append(name + ".CDS");
    expected.sort();
    QCOMPARE(written, expected);
    for (const QString& name : kFiles) {
        const QString file = folder + "/" + name + ".CDS";
        QCOMPARE(QFileInfo(file).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther),
                 QFileDevice::Permissions()); // the owner's only
        QCOMPARE(tableRows(file), tableRows(livePath(name)));
    }

    // A second backup asks once per file; No keeps the file as it was.
    QMap<QString, QByteArray> before;
    for (const QString& name : kFiles)
        before.insert(name, fileHash(folder + "/" + name + ".CDS"));
    addBookmark("http://127.0.0.1/later");
    copyTables(true, folder, {"Urls"});
    QCOMPARE(messages().size(), 13);
    QCOMPARE(messages().first(), question(folder + "/Users.CDS"));
    QCOMPARE(messages().last(), question(folder + "/FavFolders.CDS"));
    for (const QString& name : kFiles) {
        const QByteArray now = fileHash(folder + "/" + name + ".CDS");
        QCOMPARE(now == before.value(name), name != "Urls");
    }
    QCOMPARE(tableRows(folder + "/Urls.CDS").size(), 4);
}

void BackupTest::backupThenRestoreGivesTheSameTables() {
    TempDataRoot root;
    writeBookmarks(root, 5);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    SetOptn1->show();
    SetOptn1->Edit12->setText("http://127.0.0.1/home");
    SetOptn1->OKBtn->click(); // an options record to back up as well
    const QString folder = emptyFolder(root, "Backups");
    copyTables(true, folder);
    const QMap<QString, QStringList> atBackup = backupTables(folder);
    QCOMPARE(atBackup.value("Options").size(), 1); // posted, in the backup before the live file

    addBookmark("http://127.0.0.1/after-the-backup");
    Corvel1->ClientDataSet5->First();
    Corvel1->ClientDataSet5->Delete();
    QVERIFY(liveTables() != atBackup);

    copyTables(false, folder, kFiles);
    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    QCOMPARE(messages().size(), 13);
    QCOMPARE(messages().at(1), question(Globals->CURRENT_PATH + "/Urls.CDS"));
    const QMap<QString, QStringList> restored = liveTables();
    for (const QString& name : kFiles)
        QCOMPARE(restored.value(name), atBackup.value(name));
    QVERIFY(allTablesOpen());
    int count = 0;
    Corvel1->ClientDataSet2->setFiltered(false);
    for (Corvel1->ClientDataSet2->First(); !Corvel1->ClientDataSet2->Eof(); Corvel1->ClientDataSet2->Next())
        ++count;
    QCOMPARE(count, 5); // the open table holds the restored rows
}

void BackupTest::restoreReplacesOnlyTheFilesFound() {
    TempDataRoot root;
    writeBookmarks(root, 2);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    const QString folder = emptyFolder(root, "Backups");
    copyTables(true, folder);
    for (const QString& name : kFiles)
        if (name != "Urls" && name != "ListDetl")
            QVERIFY(QFile::remove(folder + "/" + name + ".CDS"));
    const QMap<QString, QStringList> atBackup = backupTables(folder);

    addBookmark("http://127.0.0.1/gone-again");
    Corvel1->ClientDataSet5->First();
    Corvel1->ClientDataSet5->Delete();
    TClientDataSet* passwords = Corvel1->ClientDataSet3;
    passwords->Append();
    passwords->Fields(1)->setAsString("Kept");
    passwords->Post();
    passwords->SaveToFile();
    const QMap<QString, QStringList> changed = liveTables();

    copyTables(false, folder, kFiles);
    QCOMPARE(messages(), (QStringList{question(Globals->CURRENT_PATH + "/Urls.CDS"),
                                      question(Globals->CURRENT_PATH + "/ListDetl.CDS")}));
    const QMap<QString, QStringList> now = liveTables();
    for (const QString& name : kFiles)
        QCOMPARE(now.value(name), (name == "Urls" || name == "ListDetl") ? atBackup.value(name)
                                                                         : changed.value(name));
    QVERIFY(allTablesOpen());
}

void BackupTest::badRestoreFileLeavesTheTable_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a text file") << "text";
    QTest::newRow("a table of another layout") << "layout";
    QTest::newRow("a truncated file") << "truncated";
}

void BackupTest::badRestoreFileLeavesTheTable() {
    QFETCH(QString, kind);
    TempDataRoot root;
    writeBookmarks(root, 400);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    const QString folder = emptyFolder(root, "Restore");
    const QString bad = folder + "/Urls.CDS";
    if (kind == "text") {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("LocationName,URL\nA page,http://127.0.0.1/\n");
    } else if (kind == "layout") {
        writeTable(bad, "Passwords.cds", {{"Not a bookmark"}});
    } else {
        Corvel1->ClientDataSet2->SaveToFile(bad);
        QFile file(bad);
        QVERIFY(file.size() > 8192);
        QVERIFY(file.resize(file.size() / 2));
    }
    const QString live = livePath("Urls");
    const QByteArray liveBefore = fileHash(live);
    const QStringList rowsBefore = tableRows(live);

    copyTables(false, folder, kFiles);
    QCOMPARE(program.errors().size(), 1);
    QVERIFY2(program.errors().first().contains(bad), qPrintable(program.errors().first()));
    QVERIFY(Corvel1->ClientDataSet2->Active());
    QCOMPARE(fileHash(live), liveBefore);
    QCOMPARE(tableRows(live), rowsBefore);
    QVERIFY(allTablesOpen());
    QVERIFY(!SetOptn1->Panel1->isVisible());
    // The table still takes changes and writes them.
    addBookmark("http://127.0.0.1/still-working");
    QCOMPARE(tableRows(live).size(), rowsBefore.size() + 1);
}

void BackupTest::restoreIsAllOrNothing_data() {
    QTest::addColumn<QString>("fault");
    // The sixth file of a full backup, truncated: its layout reads, its rows do not.
    QTest::newRow("a damaged backup file") << "damaged";
    // The live mail table cannot be set aside, after five tables were swapped: the message
    // names the live file and the step, not the sound backup file.
    QTest::newRow("a failure after tables were swapped") << "swap";
}

// A full restore that fails on the sixth table: no table is restored, a bookmark added after
// the backup is still there, and the message names the file at fault (the backup file, or the
// live file and the step that failed) and says that nothing was restored.
void BackupTest::restoreIsAllOrNothing() {
    QFETCH(QString, fault);
    TempDataRoot root;
    writeBookmarks(root, 5);
    writeTable(root.file("Samples/EMail.cds"), "EMail.cds", mailRows(300));
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    const QString folder = emptyFolder(root, "Backups");
    copyTables(true, folder);
    addBookmark("http://127.0.0.1/after-the-backup");
    const QString mail = folder + "/EMail.CDS";
    if (fault == "damaged") {
        QFile file(mail);
        QVERIFY(file.size() > 16384);
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QVERIFY(QDir().mkpath(livePath("EMail") + ".before-restore"));
    }
    QMap<QString, QByteArray> before;
    for (const QString& name : kFiles)
        before.insert(name, fileHash(livePath(name)));

    copyTables(false, folder, kFiles);
    QCOMPARE(messages().size(), 13); // every question asked before anything was done
    QCOMPARE(program.errors().size(), 1);
    const QString error = program.errors().first();
    if (fault == "damaged") {
        QVERIFY2(error.startsWith("Nothing was restored, because of the backup file " + mail + ": "),
                 qPrintable(error));
        QVERIFY2(error.endsWith(". Every table is as it was before the restore."), qPrintable(error));
        QVERIFY2(!error.contains(livePath("EMail") + " "), qPrintable(error));
    } else {
        QCOMPARE(error, "Nothing was restored: the table file " + livePath("EMail") +
                            " could not be kept under the name EMail.cds.before-restore while it "
                            "is replaced: File exists. Every table is as it was before the restore.");
    }
    for (const QString& name : kFiles)
        QVERIFY2(fileHash(livePath(name)) == before.value(name), qPrintable(name));
    QVERIFY(allTablesOpen());
    QVERIFY(Corvel1->ClientDataSet2->Locate("URL", "http://127.0.0.1/after-the-backup"));
    QCOMPARE(Corvel1->ClientDataSet6->RecordCount(), 300);
    const QStringList left = QDir(Globals->CURRENT_PATH).entryList({"*.restoring"}, QDir::Files);
    QCOMPARE(left, QStringList());
    QVERIFY(!QFile::exists(Globals->ROOTPATH + "/.vantrel-restore"));
}

void BackupTest::interruptedRestoreEndsAtNextStart_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("damageCopy"); // a copy not yet swapped in no longer reads
    QTest::addColumn<bool>("finished");
    QTest::newRow("before the first swap") << "restore recorded" << false << true;
    QTest::newRow("after the users table") << "restore swapped 1" << false << true;
    QTest::newRow("halfway") << "restore swapped 6" << false << true;
    QTest::newRow("after the last swap") << "restore swapped 13" << false << true;
    QTest::newRow("halfway, a copy damaged since") << "restore swapped 6" << true << false;
    QTest::newRow("before the first swap, a copy damaged since")
        << "restore recorded" << true << false;
}

// The program ends (killed) part-way through a restore; the next start finishes the restore,
// or undoes it when it cannot be finished, and says which: every table then holds either the
// backup or what it held before, never a mix.
void BackupTest::interruptedRestoreEndsAtNextStart() {
    QFETCH(QString, step);
    QFETCH(bool, damageCopy);
    QFETCH(bool, finished);
    TempDataRoot root;
    writeBookmarks(root, 5);
    const QString folder = emptyFolder(root, "Backups");
    QMap<QString, QStringList> atBackup, before;
    {
        ProgramUnderTest program;
        QVERIFY(program.showAndLogIn());
        copyTables(true, folder);
        atBackup = backupTables(folder);
        addBookmark("http://127.0.0.1/after-the-backup");
        addPassword("Kept");
        Corvel1->ClientDataSet5->First();
        Corvel1->ClientDataSet5->Delete();
        Corvel1->ClientDataSet5->SaveToFile();
        before = liveTables();
    }
    QCOMPARE(atBackup.size(), 13);
    QVERIFY(before.value("Urls") != atBackup.value("Urls"));
    QVERIFY(before.value("ListDetl") != atBackup.value("ListDetl"));

    QVERIFY(runKilledAt(root.path(), "restore", folder, step));
    QVERIFY(QFile::exists(root.file(".vantrel-restore")));
    if (damageCopy) {
        QFile copy(root.file("Samples/FavFolders.cds.restoring"));
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("not a table");
    }

    auto program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    QVERIFY2(program->errors().isEmpty(), qPrintable(program->errors().join('\n')));
    const QString said = "Vantrel was ended during a restore from the backup folder " + folder;
    QCOMPARE(messages(),
             QStringList{finished ? said + ". The restore has now been finished: every table "
                                           "chosen for it holds the backup's data."
                                  : said + ". The restore could not be finished, so it has been "
                                           "undone: every table is as it was before the restore."});
    const QMap<QString, QStringList> now = liveTables();
    for (const QString& name : kFiles)
        QCOMPARE(now.value(name), finished ? atBackup.value(name) : before.value(name));
    QCOMPARE(leftBeside(root.path()), QStringList());
    QCOMPARE(leftBeside(root.file("Samples")), QStringList());
    QVERIFY(allTablesOpen());

    // Said once: the start after it finds nothing to do.
    program.reset();
    program = std::make_unique<ProgramUnderTest>();
    QVERIFY(program->showAndLogIn());
    QCOMPARE(messages(), QStringList());
}

void BackupTest::interruptedBackupLeavesOneBackup_data() {
    QTest::addColumn<QString>("step"); // where the backup over an earlier one stops
    QTest::addColumn<QString>("after"); // done in the folder before the restore
    QTest::addColumn<QString>("restored"); // the earlier backup, the new one, or nothing
    // The backup's disk is full when the grown mail table is written, after the bookmarks and
    // passwords: the folder keeps the earlier backup whole.
    QTest::newRow("a full disk") << "full" << "" << "earlier";
    // Killed: before the new files are recorded, the folder holds the earlier backup; once they
    // are, the new one, whose files not yet moved into place are moved by the restore or by
    // the next backup before it asks which files to replace.
    QTest::newRow("killed before the new files are recorded") << "backup written" << ""
                                                              << "earlier";
    QTest::newRow("killed after the new files are recorded") << "backup recorded" << ""
                                                             << "new";
    QTest::newRow("killed while the files are moved") << "backup moved 3" << "" << "new";
    QTest::newRow("killed while the files are moved, then a backup of the bookmarks only")
        << "backup moved 3" << "backup" << "new";
    // A file of the new set gone before it was moved: the restore refuses the mix.
    QTest::newRow("killed while the files are moved, a new file lost since")
        << "backup moved 3" << "lose" << "nothing";
}

// A backup over an earlier one that stops part-way: a restore from that folder then gives one
// whole backup or refuses, never a mix of the two.
void BackupTest::interruptedBackupLeavesOneBackup() {
    QFETCH(QString, step);
    QFETCH(QString, after);
    QFETCH(QString, restored);
    SmallDisk disk("600k");
    if (step == "full" && !disk.isMounted())
        QSKIP("a full disk needs a small disk of its own (root only)");
    TempDataRoot root;
    writeBookmarks(root, 5);
    const QString folder = step == "full" ? disk.path() : emptyFolder(root, "Backups");
    QMap<QString, QStringList> earlier, changed;
    {
        ProgramUnderTest program;
        QVERIFY(program.showAndLogIn());
        copyTables(true, folder);
        QVERIFY(program.errors().isEmpty());
        earlier = backupTables(folder);
        addBookmark("http://127.0.0.1/after-the-backup");
        addPassword("Kept");
        addMails(3000); // far more than the small disk holds
        changed = liveTables();
        if (step == "full") {
            copyTables(true, folder, kFiles);
            QCOMPARE(program.errors().size(), 1);
            QVERIFY2(program.errors().first().contains(folder + "/EMail.CDS"),
                     qPrintable(program.errors().first()));
            QVERIFY2(program.errors().first().endsWith("No file in the backup folder was changed."),
                     qPrintable(program.errors().first()));
        }
    }
    if (step != "full")
        QVERIFY(runKilledAt(root.path(), "backup", folder, step));
    if (after == "lose")
        QVERIFY(QFile::remove(folder + "/.Lists.CDS.new"));

    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    if (after == "backup") {
        copyTables(true, folder, {"Urls"});
        QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    }
    copyTables(false, folder, kFiles);
    const QMap<QString, QStringList> now = liveTables();
    if (restored == "nothing") {
        QCOMPARE(program.errors(),
                 QStringList{"Nothing was restored, because of the backup file " + folder +
                             "/Lists.CDS: it is not the file the last backup into this folder "
                             "wrote (that backup stopped part-way, or the file came from another "
                             "backup), so the folder does not hold one backup. Every table is as "
                             "it was before the restore."});
    } else {
        QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    }
    if (restored == "new")
        QCOMPARE(stagedFiles(folder), QStringList());
    for (const QString& name : kFiles)
        QCOMPARE(now.value(name), restored == "earlier" ? earlier.value(name) : changed.value(name));
    QVERIFY(allTablesOpen());
}

void BackupTest::restoreWithoutHardLinks_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("restored"); // else every table is as it was before
    QTest::newRow("a full restore") << "" << true;
    // The live mail table cannot be set aside, after five tables were swapped.
    QTest::newRow("a failure after tables were swapped") << "swap" << false;
    // Killed with the old mail table set aside and its copy not yet in its place: the next
    // start finishes the restore, or undoes it when a copy no longer reads.
    QTest::newRow("killed between setting aside and swapping") << "killed" << true;
    QTest::newRow("killed there, a copy damaged since") << "killed, damaged" << false;
}

// The data folder and the backup on a FAT file system, which has no hard links: a restore
// still replaces every table or none, and one cut short ends whole at the next start.
void BackupTest::restoreWithoutHardLinks() {
    QFETCH(QString, fault);
    QFETCH(bool, restored);
    FatDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.why()));
    const auto leave = qScopeGuard([] { QDir::setCurrent(QDir::tempPath()); });
    const QString root = disk.path() + "/Vantrel";
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QDir::setCurrent(root));
    writeBookmarks(root, 5);
    writeTable(root + "/Samples/EMail.cds", "EMail.cds", mailRows(300));
    const QString folder = disk.path() + "/Backups";
    QVERIFY(QDir().mkpath(folder));
    QMap<QString, QStringList> atBackup, before;
    {
        ProgramUnderTest program;
        QVERIFY(program.showAndLogIn());
        copyTables(true, folder);
        QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
        atBackup = backupTables(folder);
        addBookmark("http://127.0.0.1/after-the-backup");
        addPassword("Kept");
        before = liveTables();
    }
    QCOMPARE(atBackup.size(), 13);
    QVERIFY(before.value("Urls") != atBackup.value("Urls"));

    auto program = std::make_unique<ProgramUnderTest>();
    if (fault.startsWith("killed")) {
        QVERIFY(runKilledAt(root, "restore", folder, "restore kept aside 6"));
        // The old mail table only under its second name.
        QVERIFY(!QFile::exists(root + "/Samples/EMail.cds"));
        QVERIFY(QFile::exists(root + "/Samples/EMail.cds.before-restore"));
        if (fault.endsWith("damaged")) {
            QFile copy(root + "/Samples/FavFolders.cds.restoring");
            QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
            copy.write("not a table");
        }
        QVERIFY(program->showAndLogIn());
        const QString said = "Vantrel was ended during a restore from the backup folder " + folder;
        QCOMPARE(messages(), QStringList{restored ? said + ". The restore has now been finished: "
                                                           "every table chosen for it holds the "
                                                           "backup's data."
                                                  : said + ". The restore could not be finished, "
                                                           "so it has been undone: every table "
                                                           "is as it was before the restore."});
    } else {
        QVERIFY(program->showAndLogIn());
        if (fault == "swap")
            QVERIFY(QDir().mkpath(livePath("EMail") + ".before-restore"));
        copyTables(false, folder, kFiles);
        if (restored) {
            QVERIFY2(program->errors().isEmpty(), qPrintable(program->errors().join('\n')));
        } else {
            QCOMPARE(program->errors().size(), 1);
            QVERIFY2(program->errors().first().startsWith(
                         "Nothing was restored: the table file " + livePath("EMail") +
                         " could not be kept under the name EMail.cds.before-restore while it is "
                         "replaced: "),
                     qPrintable(program->errors().first()));
            QVERIFY(QDir().rmdir(livePath("EMail") + ".before-restore"));
        }
    }
    const QMap<QString, QStringList> now = liveTables();
    for (const QString& name : kFiles)
        QCOMPARE(now.value(name), restored ? atBackup.value(name) : before.value(name));
    QCOMPARE(leftBeside(root), QStringList());
    QCOMPARE(leftBeside(root + "/Samples"), QStringList());
    QVERIFY(allTablesOpen());
    program.reset();
}

void BackupTest::readOnlyBackupFolderIsReported() {
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("a read-only folder needs a small disk of its own (root only)");
    TempDataRoot root;
    writeBookmarks(root, 2);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    QVERIFY(disk.setReadOnly(true));
    copyTables(true, disk.path());
    QCOMPARE(program.errors().size(), 1);
    QVERIFY2(program.errors().first().contains(disk.path() + "/Users.CDS"),
             qPrintable(program.errors().first()));
    QVERIFY(allTablesOpen());
    QVERIFY(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    disk.setReadOnly(false);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList args = app.arguments();
    // A child of interruptedRestoreEndsAtNextStart or interruptedBackupIsNotTakenForOne.
    if (args.size() == 4 && (args.at(1) == "--restore-until" || args.at(1) == "--backup-until"))
        return runUntil(args.at(1).mid(2).section('-', 0, 0), args.at(2), args.at(3));
    BackupTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backup.moc"
