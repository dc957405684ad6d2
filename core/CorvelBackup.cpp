// Backup and restore of the users table and the logged-in user's twelve tables, one file per
// table in a folder the user chose.
//
// A backup folder holds one set of files: a backup writes every file under a temporary name
// first and moves the files into place only when all are written, and it records beside them
// (".vantrel-backup-set") a digest of each file of the set before it moves them. A backup ended
// during the moves is finished by the next backup or restore in that folder; a restore refuses
// a file that is not the one the record names. A folder without the record (written before it
// was kept) is read as it always was.
//
// A restore records its progress in the data folder (".vantrel-restore") before it replaces the
// first live file; the next start finishes or undoes a restore that the program's end cut short.

#include "core/Corvel.h"
#include "platform/system/FreeName.h"

#include "core/Globals.h"
#include "core/SetOptions.h"
#include "platform/table/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::function<void(const QString& step)> TSetOptn1::StepSeam;

namespace {
// The file set, in the order it is always handled; the n-th name belongs to the main window's
// n-th table component.
const char* const kBackupNames[] = {"Users",    "Urls",      "Passwords", "Lists",  "ListDetl",
                                    "EMail",    "EMailAddr", "Group",     "EMailAtth", "Options",
                                    "EMailCfg", "Search",    "FavFolders"};
constexpr int kSetSize = int(std::size(kBackupNames));

const QLatin1String kSetRecord(".vantrel-backup-set");
const QLatin1String kSetHeader("Vantrel backup set");
const QLatin1String kRestoreRecord(".vantrel-restore");
const QLatin1String kRestoreHeader("Vantrel restore");
constexpr qint64 kRecordLimit = 16 * 1024; // both records are a few hundred bytes

QList<TClientDataSet*> backupTables() {
    return QList<TClientDataSet*>{Corvel1->ClientDataSet1} + Corvel1->UserTables();
}

// The users table is shared by every user and lies in the data root; the others in the user's
// folder.
QString liveFolder(int row) {
    return row == 0 ? Globals->ROOTPATH : Globals->CURRENT_PATH;
}

// The table file of the row as the user knows it.
QString shownName(const QString& path) {
    return QFileInfo(path).fileName();
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A reason as the end of a sentence.
QString sentence(QString text) {
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) &&
        !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

bool replaceAllowed(const QString& shownPath) {
    return MessageDlg(QStringLiteral("File: ") + shownPath +
                          QStringLiteral(" AlreadyExists. Do you want to Replace the File ?"),
                      TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes;
}

void reached(const QString& name) {
    if (TSetOptn1::StepSeam)
        TSetOptn1::StepSeam(name);
}

void syncPath(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A small file written whole beside its place, on the disk, then put in its place.
void writeDurably(const QString& path, const QByteArray& bytes) {
    const QString tmp = path + QStringLiteral(".new");
    const QByteArray tmpName = QFile::encodeName(tmp);
    ::unlink(tmpName.constData());
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DataSetError(systemError(errno));
    qint64 done = 0;
    int err = 0;
    while (done < bytes.size() && !err) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            err = errno;
        done += std::max<ssize_t>(n, 0);
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(tmpName.constData());
        throw DataSetError(systemError(err));
    }
    syncPath(QFileInfo(path).absolutePath(), true);
}

// One of the two records, read whole when it is a regular file of a sane size.
bool readRecord(const QString& path, QStringList* lines) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > kRecordLimit)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *lines = QString::fromUtf8(file.read(kRecordLimit)).split(QLatin1Char('\n'));
    while (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

bool renamePath(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QByteArray digestOf(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

QString backupFileName(int row) {
    return QLatin1String(kBackupNames[row]) + QStringLiteral(".CDS");
}

QString liveFileName(int row) {
    return QLatin1String(kBackupNames[row]) + QStringLiteral(".cds");
}

// The set a backup folder records: file name to digest. False when the record is damaged.
bool readBackupSet(const QString& path, QMap<QString, QByteArray>* set) {
    QStringList lines;
    if (!readRecord(path, &lines) || lines.value(0) != kSetHeader)
        return false;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList parts = lines.at(i).split(QLatin1Char(' '));
        bool known = false;
        for (int row = 0; row < kSetSize; ++row)
            known = known || parts.value(0) == backupFileName(row);
        if (parts.size() != 2 || !known || parts.at(1).size() != 64)
            return false;
        set->insert(parts.at(0), parts.at(1).toLatin1());
    }
    return true;
}

// A file of a backup while it is written, beside its place.
QString stagedPath(const QString& folder, const QString& fileName) {
    return folder + Corvel1->FILE_DELIM + QLatin1Char('.') + fileName + QStringLiteral(".new");
}

// A backup ended after it recorded its set, while it moved its files into place, left the
// files not yet moved beside their places under their temporary names; the record names their
// digests. They are moved now, so that the folder holds the set the record names. A file there
// that the record does not name (a backup ended before it recorded its set) is left alone.
void finishBackupMoves(const QString& folder) {
    QMap<QString, QByteArray> set;
    if (!readBackupSet(folder + Corvel1->FILE_DELIM + kSetRecord, &set))
        return;
    bool moved = false;
    for (auto it = set.cbegin(); it != set.cend(); ++it) {
        const QString staged = stagedPath(folder, it.key());
        const QString target = folder + Corvel1->FILE_DELIM + it.key();
        const QFileInfo stagedInfo(staged), targetInfo(target);
        if (stagedInfo.isSymLink() || !stagedInfo.isFile() || targetInfo.isSymLink() ||
            (targetInfo.exists() && !targetInfo.isFile()) || digestOf(staged) != it.value())
            continue;
        moved = renamePath(staged, target) || moved;
    }
    if (moved)
        syncPath(folder, true);
}

// The restore gave up with every table as it was before it. The reason says what failed, and
// backupFile names the backup's file when the fault is in the backup.
DataSetError nothingRestored(const QString& reason, const QString& backupFile = QString()) {
    const QString head =
        backupFile.isEmpty()
            ? QStringLiteral("Nothing was restored: ")
            : QStringLiteral("Nothing was restored, because of the backup file %1: ")
                  .arg(shown(backupFile));
    return DataSetError(head + sentence(reason) +
                        QStringLiteral(" Every table is as it was before the restore."));
}

// The progress of a restore: each table's live file (relative to the data root) and whether
// it existed before; "undoing" once a failed restore started to put the old files back.
struct RestoreRecord {
    bool undoing = false;
    QString from;
    struct Table {
        int row = 0;
        QString live; // relative to the data root
        bool hadLive = false;
    };
    QList<Table> tables;
};

QByteArray encodeRecord(const RestoreRecord& record) {
    QByteArray text = QByteArray(kRestoreHeader.data()) + '\n';
    text += record.undoing ? "undoing\n" : "restoring\n";
    text += "from " + QUrl::toPercentEncoding(record.from) + '\n';
    for (const RestoreRecord::Table& t : record.tables)
        text += "table " + QByteArray::number(t.row) + ' ' + (t.hadLive ? '1' : '0') + ' ' +
                QUrl::toPercentEncoding(t.live) + '\n';
    return text;
}

// Marked before the first old file is put back, so that a start after an end in the middle of
// that puts back the rest instead of finishing the restore. A record that cannot be written
// stays as it was.
void markUndoing(RestoreRecord& record, const QString& path) {
    record.undoing = true;
    try {
        writeDurably(path, encodeRecord(record));
    } catch (const DataSetError&) {
    }
}

// Only the live files of the set, inside the data root, are accepted from the record.
bool decodeRecord(const QStringList& lines, RestoreRecord* record) {
    if (lines.size() < 3 || lines.at(0) != kRestoreHeader)
        return false;
    if (lines.at(1) != QLatin1String("restoring") && lines.at(1) != QLatin1String("undoing"))
        return false;
    record->undoing = lines.at(1) == QLatin1String("undoing");
    if (!lines.at(2).startsWith(QLatin1String("from ")))
        return false;
    record->from = QUrl::fromPercentEncoding(lines.at(2).mid(5).toLatin1());
    QList<bool> seen(kSetSize, false);
    for (int i = 3; i < lines.size(); ++i) {
        const QStringList parts = lines.at(i).split(QLatin1Char(' '));
        if (parts.size() != 4 || parts.at(0) != QLatin1String("table"))
            return false;
        bool number = false;
        RestoreRecord::Table t;
        t.row = parts.at(1).toInt(&number);
        if (!number || t.row < 0 || t.row >= kSetSize || seen.at(t.row))
            return false;
        seen[t.row] = true;
        if (parts.at(2) != QLatin1String("0") && parts.at(2) != QLatin1String("1"))
            return false;
        t.hadLive = parts.at(2) == QLatin1String("1");
        t.live = QUrl::fromPercentEncoding(parts.at(3).toLatin1());
        const QString file = liveFileName(t.row);
        const QStringList path = t.live.split(QLatin1Char('/'));
        const bool valid = t.row == 0 ? path == QStringList{file}
                                      : path.size() == 2 && IsValidUserName(path.at(0)) &&
                                            path.at(1) == file;
        if (!valid)
            return false;
        record->tables.append(t);
    }
    return !record->tables.isEmpty();
}

QString restoreRecordPath() {
    return Globals->ROOTPATH + Corvel1->FILE_DELIM + kRestoreRecord;
}

QString relativeToRoot(const QString& live) {
    return QDir(Globals->ROOTPATH).relativeFilePath(live);
}

QString incomingOf(const QString& live) {
    return live + QStringLiteral(".restoring");
}

QString previousOf(const QString& live) {
    return live + QStringLiteral(".before-restore");
}

// The old live file put back (or the restored one removed when there was none before); true
// when the table holds what it held before the restore.
bool putBackAtStart(const RestoreRecord::Table& t, const QString& live) {
    QFile::remove(incomingOf(live));
    const QString previous = previousOf(live);
    if (QFileInfo::exists(previous)) {
        // The old file under its second name: the only one where there are no hard links, or a
        // second name of the live file itself (the step stopped before the swap), which is only
        // dropped, since rename leaves two names of one file as they are.
        if (!renamePath(previous, live))
            return false;
        QFile::remove(previous);
        return true;
    }
    if (!t.hadLive && QFileInfo::exists(live))
        return ::unlink(QFile::encodeName(live).constData()) == 0;
    return true;
}

bool readsAsTable(int row, const QString& path) {
    try {
        TClientDataSet scratch;
        scratch.setFieldDefs(backupTables().at(row)->FieldDefs());
        scratch.LoadFromFile(path);
        scratch.CloseWithoutSaving();
        return true;
    } catch (const DataSetError&) {
        return false;
    }
}
} // namespace

void TSetOptn1::BackupDatabase() {
    const QString delim = Corvel1->FILE_DELIM;
    const QList<TClientDataSet*> tables = backupTables();
    // The files a user keeps by answering No then belong to the set the folder's record names.
    finishBackupMoves(WKFOLDER);
    QList<int> rows;
    for (int row = 0; row < tables.size(); ++row) {
        const QString target = WKFOLDER + delim + backupFileName(row);
        if (QFileInfo::exists(target) && !replaceAllowed(target))
            continue;
        rows.append(row);
    }
    if (rows.isEmpty())
        return;

    auto staged = [&](int row) { return stagedPath(WKFOLDER, backupFileName(row)); };
    auto dropStaged = [&] {
        for (int row : rows)
            QFile::remove(staged(row));
    };
    auto notWritten = [](const QString& target) {
        return DataSetError(
            QStringLiteral("The backup file %1 could not be written: its folder is read-only "
                           "or full, or the name belongs to something else. No file in the "
                           "backup folder was changed.")
                .arg(shown(target)));
    };
    // What each table holds in memory, posted changes included, written whole under a
    // temporary name, readable by the owner only, and on the disk before anything is replaced.
    for (int row : rows) {
        const QString target = WKFOLDER + delim + backupFileName(row);
        const QFileInfo info(target);
        try {
            if (info.isSymLink() || (info.exists() && !info.isFile()))
                throw DataSetError(QString());
            QFile::remove(staged(row));
            tables.at(row)->SaveToFile(staged(row));
            syncPath(staged(row), false);
        } catch (const DataSetError&) {
            dropStaged();
            throw notWritten(target);
        }
    }
    reached(QStringLiteral("backup written"));

    // The set as the folder will hold it: the files just written and those the user kept.
    QByteArray record = QByteArray(kSetHeader.data()) + '\n';
    for (int row = 0; row < kSetSize; ++row) {
        const QString file = rows.contains(row) ? staged(row) : WKFOLDER + delim + backupFileName(row);
        if (!QFileInfo::exists(file))
            continue;
        record += backupFileName(row).toLatin1() + ' ' + digestOf(file) + '\n';
    }
    const QString recordPath = WKFOLDER + delim + kSetRecord;
    try {
        writeDurably(recordPath, record);
    } catch (const DataSetError& e) {
        dropStaged();
        throw DataSetError(QStringLiteral("The backup could not record its files in %1: %2 No "
                                          "file in the backup folder was changed.")
                               .arg(shown(recordPath), sentence(e.message())));
    }
    reached(QStringLiteral("backup recorded"));

    for (int i = 0; i < rows.size(); ++i) {
        const QString target = WKFOLDER + delim + backupFileName(rows.at(i));
        if (!renamePath(staged(rows.at(i)), target)) {
            const QString reason = systemError(errno);
            dropStaged();
            throw DataSetError(
                QStringLiteral("The backup stopped at the file %1, which could not take the place "
                               "of the file there: %2 The folder now holds files of two backups, "
                               "which a restore refuses; back up again.")
                    .arg(shown(target), sentence(reason)));
        }
        reached(QStringLiteral("backup moved %1").arg(i + 1));
    }
    syncPath(WKFOLDER, true);
}

// A restore of several tables is all or nothing: every chosen backup file is read and checked
// and copied beside its live file before any live file is touched; the restore's progress is
// recorded in the data folder; the live files are then swapped one by one, and a failure puts
// back every table already swapped. The next start finishes a restore cut short by the
// program's end, or undoes it.
void TSetOptn1::RestoreDatabase() {
    const QString delim = Corvel1->FILE_DELIM;
    const QList<TClientDataSet*> tables = backupTables();
    finishBackupMoves(WKFOLDER);
    QList<RestoreStep> steps;
    for (int row = 0; row < tables.size(); ++row) {
        const QString source = WKFOLDER + delim + backupFileName(row);
        if (!QFileInfo::exists(source))
            continue;
        const QString live = liveFolder(row) + delim + liveFileName(row);
        if (QFileInfo::exists(live) &&
            !replaceAllowed(liveFolder(row) + delim + backupFileName(row)))
            continue;
        RestoreStep step;
        step.table = tables.at(row);
        step.row = row;
        step.source = source;
        step.live = live;
        steps.append(step);
    }
    if (steps.isEmpty())
        return;
    TClientDataSet::checkWrite(); // the data folder is still this copy's

    const QString setPath = WKFOLDER + delim + kSetRecord;
    QMap<QString, QByteArray> set;
    const bool marked = PathTaken(setPath);
    if (marked && !readBackupSet(setPath, &set))
        throw nothingRestored(QStringLiteral("the record of the backup's files %1 cannot be read")
                                  .arg(shown(setPath)));
    for (const RestoreStep& step : steps) {
        try {
            CheckBackupFile(step);
        } catch (const DataSetError& e) {
            throw nothingRestored(e.message(), step.source);
        }
        if (marked && digestOf(step.source) != set.value(backupFileName(step.row)))
            throw nothingRestored(
                QStringLiteral("it is not the file the last backup into this folder wrote (that "
                               "backup stopped part-way, or the file came from another backup), so "
                               "the folder does not hold one backup."),
                step.source);
    }
    // From here on the copies beside the live files go with the restore given up.
    auto givenUp = [&steps](const QString& reason) {
        for (const RestoreStep& step : steps)
            if (!step.incoming.isEmpty())
                QFile::remove(step.incoming);
        return nothingRestored(reason);
    };
    for (RestoreStep& step : steps) {
        try {
            // Copied beside the live file, so that the live file is replaced in one step.
            step.incoming = incomingOf(step.live);
            QFile::remove(step.incoming);
            TClientDataSet::CopyTableFile(step.source, step.incoming, true);
        } catch (const DataSetError& e) {
            throw givenUp(
                QStringLiteral("the backup file %1 could not be copied into the data folder as "
                               "%2: %3")
                    .arg(shown(step.source), shown(step.incoming), sentence(e.message())));
        }
    }
    reached(QStringLiteral("restore copied"));
    // The tables' latest changes are in their files before the files are recorded.
    RestoreRecord record;
    record.from = shown(WKFOLDER);
    for (RestoreStep& step : steps) {
        try {
            if (step.table->Active())
                step.table->SaveToFile();
        } catch (const DataSetError& e) {
            throw givenUp(QStringLiteral("the latest changes of the table file %1 could not be "
                                         "saved before it was replaced: %2")
                              .arg(shown(step.live), sentence(e.message())));
        }
        step.hadLive = QFileInfo::exists(step.live);
        record.tables.append({step.row, relativeToRoot(step.live), step.hadLive});
    }
    const QString recordPath = restoreRecordPath();
    try {
        writeDurably(recordPath, encodeRecord(record));
    } catch (const DataSetError& e) {
        throw givenUp(QStringLiteral("the restore's progress could not be recorded in %1: %2")
                          .arg(shown(recordPath), sentence(e.message())));
    }
    reached(QStringLiteral("restore recorded"));

    for (int i = 0; i < steps.size(); ++i) {
        try {
            SwapInBackup(steps[i]);
        } catch (const DataSetError& e) {
            markUndoing(record, recordPath);
            QStringList stuck; // tables that could not be put back
            for (int j = i; j >= 0; --j)
                if (!PutBackLiveFile(steps[j]))
                    stuck.append(shownName(steps.at(j).live));
            const DataSetError nothing = givenUp(e.message());
            if (stuck.isEmpty()) {
                for (const RestoreStep& step : steps)
                    if (!step.previous.isEmpty())
                        QFile::remove(step.previous);
                QFile::remove(recordPath);
                throw nothing;
            }
            QFile::remove(recordPath);
            throw DataSetError(
                QStringLiteral("The restore stopped: %1 It was undone except for these tables, "
                               "which now hold the backup's data: %2. Every other table is as it "
                               "was before the restore.")
                    .arg(sentence(e.message()), stuck.join(QStringLiteral(", "))));
        }
        reached(QStringLiteral("restore swapped %1").arg(i + 1));
    }
    for (const RestoreStep& step : steps)
        QFile::remove(step.previous);
    syncPath(Globals->ROOTPATH, true);
    syncPath(Globals->CURRENT_PATH, true);
    QFile::remove(recordPath);
    syncPath(Globals->ROOTPATH, true);
}

void TSetOptn1::CheckBackupFile(const RestoreStep& step) {
    // Read whole, as the table reads its live file, with the live table's fields: a file that
    // passes here opens as the live table.
    TClientDataSet scratch;
    scratch.setFieldDefs(step.table->FieldDefs());
    scratch.LoadFromFile(step.source);
    scratch.CloseWithoutSaving();
}

void TSetOptn1::SwapInBackup(RestoreStep& step) {
    step.wasOpen = step.table->Active();
    try {
        step.table->Close(); // writes what it still held unsaved into the old file
    } catch (const DataSetError& e) {
        throw DataSetError(QStringLiteral("the table file %1 could not be closed: %2")
                               .arg(shown(step.live), sentence(e.message())));
    }
    // The old file stays reachable under a second name until the restore is complete: a hard
    // link, so that the table's name always holds a file; where the file system has no hard
    // links (FAT, exFAT, some network shares) the file itself moves to that name, and until the
    // copy takes its place the restore's record lets the next start finish or undo the step.
    step.previous = previousOf(step.live);
    QFile::remove(step.previous);
    if (step.hadLive) {
        const QByteArray live = QFile::encodeName(step.live);
        const QByteArray previous = QFile::encodeName(step.previous);
        int err = ::link(live.constData(), previous.constData()) == 0 ? 0 : errno;
        if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK) {
            err = ::rename(live.constData(), previous.constData()) == 0 ? 0 : errno;
            step.swapped = err == 0; // the live name no longer holds the old file
            if (err == 0)
                reached(QStringLiteral("restore kept aside %1").arg(step.row + 1));
        }
        if (err != 0)
            throw DataSetError(QStringLiteral("the table file %1 could not be kept under the name "
                                              "%2 while it is replaced: %3")
                                   .arg(shown(step.live), shownName(step.previous),
                                        sentence(systemError(err))));
    }
    if (!renamePath(step.incoming, step.live))
        throw DataSetError(QStringLiteral("the copy of the backup file %1 could not take the "
                                          "place of the table file %2: %3")
                               .arg(shown(step.incoming), shown(step.live),
                                    sentence(systemError(errno))));
    step.swapped = true;
    if (step.wasOpen) {
        try {
            step.table->Open(); // reads the restored file whole
        } catch (const DataSetError& e) {
            throw DataSetError(QStringLiteral("the restored table file %1 could not be opened: %2")
                                   .arg(shown(step.live), sentence(e.message())));
        }
    }
}

bool TSetOptn1::PutBackLiveFile(RestoreStep& step) {
    bool back = true;
    if (step.swapped) {
        step.table->CloseWithoutSaving(); // it holds the backup's data, nothing of its own
        const QByteArray live = QFile::encodeName(step.live);
        back = step.hadLive ? renamePath(step.previous, step.live)
                            : ::unlink(live.constData()) == 0;
        step.swapped = !back;
    }
    if (step.wasOpen && !step.table->Active()) {
        try {
            step.table->Open();
        } catch (const DataSetError&) {
            back = false; // left closed until the next log-in
        }
    }
    return back;
}

void TSetOptn1::FinishInterruptedRestore() {
    const QString recordPath = restoreRecordPath();
    const QFileInfo info(recordPath);
    if (!info.exists() && !info.isSymLink())
        return;
    QStringList lines;
    RestoreRecord record;
    if (!readRecord(recordPath, &lines) || !decodeRecord(lines, &record)) {
        const QString kept = recordPath + QStringLiteral(".damaged");
        QFile::remove(kept);
        QFile::rename(recordPath, kept);
        MessageDlg(QStringLiteral("Vantrel found the record of a restore that was cut short, %1, "
                                  "but cannot read it, so the restore was neither finished nor "
                                  "undone: some tables may hold the backup's data and others "
                                  "not. The record was kept as %2.")
                       .arg(shown(recordPath), shown(kept)),
                   TMsgDlgType::mtWarning, mbOK);
        return;
    }
    const QString delim = Corvel1->FILE_DELIM;
    auto livePath = [&](const RestoreRecord::Table& t) {
        return Globals->ROOTPATH + delim + t.live;
    };
    // Finished when every table not yet swapped has its copy of the backup, and it reads.
    bool finish = !record.undoing;
    for (const RestoreRecord::Table& t : record.tables) {
        const QString incoming = incomingOf(livePath(t));
        if (finish && QFileInfo::exists(incoming) && !readsAsTable(t.row, incoming))
            finish = false;
    }
    QStringList failed;
    if (finish) {
        for (const RestoreRecord::Table& t : record.tables) {
            const QString incoming = incomingOf(livePath(t));
            if (QFileInfo::exists(incoming) && !renamePath(incoming, livePath(t)))
                failed.append(shown(livePath(t)));
        }
        if (failed.isEmpty())
            for (const RestoreRecord::Table& t : record.tables)
                QFile::remove(previousOf(livePath(t)));
    } else {
        if (!record.undoing)
            markUndoing(record, recordPath);
        for (const RestoreRecord::Table& t : record.tables)
            if (!putBackAtStart(t, livePath(t)))
                failed.append(shown(livePath(t)));
    }
    for (const RestoreRecord::Table& t : record.tables)
        syncPath(QFileInfo(livePath(t)).absolutePath(), true);
    const QString from = shown(record.from);
    if (!failed.isEmpty()) {
        MessageDlg(QStringLiteral("Vantrel was ended during a restore from the backup folder %1, "
                                  "and the restore could not be %2 now. These table files could "
                                  "not be replaced: %3. Vantrel tries again at its next start.")
                       .arg(from, finish ? QStringLiteral("finished") : QStringLiteral("undone"),
                            failed.join(QStringLiteral(", "))),
                   TMsgDlgType::mtWarning, mbOK);
        return;
    }
    QFile::remove(recordPath);
    syncPath(Globals->ROOTPATH, true);
    MessageDlg(finish ? QStringLiteral("Vantrel was ended during a restore from the backup "
                                       "folder %1. The restore has now been finished: every "
                                       "table chosen for it holds the backup's data.")
                                .arg(from)
                      : QStringLiteral("Vantrel was ended during a restore from the backup "
                                       "folder %1. The restore could not be finished, so it has "
                                       "been undone: every table is as it was before the "
                                       "restore.")
                            .arg(from),
               TMsgDlgType::mtWarning, mbOK);
}
