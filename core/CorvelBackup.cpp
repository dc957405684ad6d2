// Backup and restore of the users table and the logged-in user's twelve tables, one file per
// table in a folder the user chose.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "core/SetOptions.h"
#include "platform/table/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// The file set, in the order it is always handled; the n-th name belongs to the main window's
// n-th table component.
const char* const kBackupNames[] = {"Users",    "Urls",      "Passwords", "Lists",  "ListDetl",
                                    "EMail",    "EMailAddr", "Group",     "EMailAtth", "Options",
                                    "EMailCfg", "Search",    "FavFolders"};

QList<TClientDataSet*> backupTables() {
    return QList<TClientDataSet*>{Corvel1->ClientDataSet1} + Corvel1->UserTables();
}

// The users table is shared by every user and lies in the data root; the others in the user's
// folder.
QString liveFolder(int row) {
    return row == 0 ? Globals->ROOTPATH : Globals->CURRENT_PATH;
}

DataSetError notRestored(const QString& source, const QString& live, const DataSetError& e) {
    return DataSetError(QStringLiteral("The backup file %1 was not restored; %2 is unchanged. %3")
                            .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(live),
                                 e.message()));
}

bool replaceAllowed(const QString& shownPath) {
    return MessageDlg(QStringLiteral("File: ") + shownPath +
                          QStringLiteral(" AlreadyExists. Do you want to Replace the File ?"),
                      TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes;
}
} // namespace

void TSetOptn1::BackupDatabase() {
    const QString delim = Corvel1->FILE_DELIM;
    const QList<TClientDataSet*> tables = backupTables();
    for (int row = 0; row < tables.size(); ++row) {
        const QString target =
            WKFOLDER + delim + QLatin1String(kBackupNames[row]) + QStringLiteral(".CDS");
        if (QFileInfo::exists(target) && !replaceAllowed(target))
            continue;
        // What the table holds in memory, posted changes included; written whole to a
        // temporary file that then takes the target's place, readable by the owner only.
        try {
            tables.at(row)->SaveToFile(target);
        } catch (const DataSetError&) {
            throw DataSetError(
                QStringLiteral("The backup file %1 could not be written: its folder is read-only "
                               "or full, or the name belongs to something else. The files before "
                               "it in the backup were written.")
                    .arg(QDir::toNativeSeparators(target)));
        }
    }
}

void TSetOptn1::RestoreDatabase() {
    const QString delim = Corvel1->FILE_DELIM;
    const QList<TClientDataSet*> tables = backupTables();
    for (int row = 0; row < tables.size(); ++row) {
        const QString name = QLatin1String(kBackupNames[row]);
        const QString source = WKFOLDER + delim + name + QStringLiteral(".CDS");
        if (!QFileInfo::exists(source))
            continue;
        const QString live = liveFolder(row) + delim + name + QStringLiteral(".cds");
        if (QFileInfo::exists(live) &&
            !replaceAllowed(liveFolder(row) + delim + name + QStringLiteral(".CDS")))
            continue;
        RestoreTable(tables.at(row), source, live);
    }
}

void TSetOptn1::RestoreTable(TClientDataSet* table, const QString& source, const QString& live) {
    // The backup file is only read. Its fields must be the live table's.
    try {
        if (!sameFieldDefs(TClientDataSet::ReadFileFieldDefs(source, true), table->FieldDefs()))
            throw DataSetError(QStringLiteral("Its fields are not those of this table."));
    } catch (const DataSetError& e) {
        throw notRestored(source, live, e);
    }
    // Copied beside the live file first, so that the live file is replaced in one step.
    const QString incoming = live + QStringLiteral(".restoring");
    const QString previous = live + QStringLiteral(".before-restore");
    QFile::remove(incoming);
    QFile::remove(previous);
    try {
        TClientDataSet::CopyTableFile(source, incoming, true);
    } catch (const DataSetError& e) {
        throw notRestored(source, live, e);
    }
    try {
        table->Close(); // writes what it still held unsaved into the old file
    } catch (...) {
        QFile::remove(incoming);
        throw;
    }
    // The old file stays reachable under a second name until the restored one has opened.
    const bool kept = ::link(QFile::encodeName(live).constData(),
                             QFile::encodeName(previous).constData()) == 0;
    if (!kept || ::rename(QFile::encodeName(incoming).constData(),
                          QFile::encodeName(live).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(incoming);
        QFile::remove(previous);
        table->Open();
        throw notRestored(source, live, DataSetError(reason));
    }
    try {
        table->Open(); // reads the restored file whole: a damaged one is refused here
    } catch (const DataSetError& e) {
        ::rename(QFile::encodeName(previous).constData(), QFile::encodeName(live).constData());
        table->Open();
        throw notRestored(source, live, e);
    }
    QFile::remove(previous);
}
