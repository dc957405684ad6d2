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

// The table file of the row as the user knows it.
QString shownName(const QString& path) {
    return QFileInfo(path).fileName();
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

// A restore of several tables is all or nothing: every chosen backup file is read and checked
// and copied beside its live file before any live file is touched; the live files are then
// swapped one by one, and a failure puts back every table already swapped.
void TSetOptn1::RestoreDatabase() {
    const QString delim = Corvel1->FILE_DELIM;
    const QList<TClientDataSet*> tables = backupTables();
    QList<RestoreStep> steps;
    for (int row = 0; row < tables.size(); ++row) {
        const QString name = QLatin1String(kBackupNames[row]);
        const QString source = WKFOLDER + delim + name + QStringLiteral(".CDS");
        if (!QFileInfo::exists(source))
            continue;
        const QString live = liveFolder(row) + delim + name + QStringLiteral(".cds");
        if (QFileInfo::exists(live) &&
            !replaceAllowed(liveFolder(row) + delim + name + QStringLiteral(".CDS")))
            continue;
        RestoreStep step;
        step.table = tables.at(row);
        step.source = source;
        step.live = live;
        steps.append(step);
    }
    if (steps.isEmpty())
        return;
    TClientDataSet::checkWrite(); // the data folder is still this copy's

    auto nothingRestored = [](const RestoreStep& step, const QString& reason) {
        return DataSetError(
            QStringLiteral("Nothing was restored, because of the backup file %1: %2 Every table "
                           "is as it was before the restore.")
                .arg(QDir::toNativeSeparators(step.source), reason));
    };
    for (const RestoreStep& step : steps) {
        try {
            CheckBackupFile(step);
        } catch (const DataSetError& e) {
            throw nothingRestored(step, e.message());
        }
    }
    for (RestoreStep& step : steps) {
        try {
            // Copied beside the live file, so that the live file is replaced in one step.
            step.incoming = step.live + QStringLiteral(".restoring");
            QFile::remove(step.incoming);
            TClientDataSet::CopyTableFile(step.source, step.incoming, true);
        } catch (const DataSetError& e) {
            for (const RestoreStep& copied : steps)
                if (!copied.incoming.isEmpty())
                    QFile::remove(copied.incoming);
            throw nothingRestored(step, e.message());
        }
    }
    for (int i = 0; i < steps.size(); ++i) {
        try {
            SwapInBackup(steps[i]);
        } catch (const DataSetError& e) {
            QStringList stuck; // tables that could not be put back
            for (int j = i; j >= 0; --j)
                if (!PutBackLiveFile(steps[j]))
                    stuck.append(shownName(steps.at(j).live));
            for (const RestoreStep& step : steps)
                QFile::remove(step.incoming);
            if (stuck.isEmpty())
                throw nothingRestored(steps.at(i), e.message());
            throw DataSetError(
                QStringLiteral("The restore stopped at the backup file %1: %2 It was undone "
                               "except for these tables, which now hold the backup's data: %3. "
                               "Every other table is as it was before the restore.")
                    .arg(QDir::toNativeSeparators(steps.at(i).source), e.message(),
                         stuck.join(QStringLiteral(", "))));
        }
    }
    for (const RestoreStep& step : steps)
        QFile::remove(step.previous);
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
    step.table->Close(); // writes what it still held unsaved into the old file
    // The old file stays reachable under a second name until the restore is complete.
    step.previous = step.live + QStringLiteral(".before-restore");
    QFile::remove(step.previous);
    step.hadLive = QFileInfo::exists(step.live);
    if (step.hadLive && ::link(QFile::encodeName(step.live).constData(),
                               QFile::encodeName(step.previous).constData()) != 0)
        throw DataSetError(QString::fromLocal8Bit(std::strerror(errno)));
    if (::rename(QFile::encodeName(step.incoming).constData(),
                 QFile::encodeName(step.live).constData()) != 0)
        throw DataSetError(QString::fromLocal8Bit(std::strerror(errno)));
    step.swapped = true;
    if (step.wasOpen)
        step.table->Open(); // reads the restored file whole
}

bool TSetOptn1::PutBackLiveFile(RestoreStep& step) {
    bool back = true;
    if (step.swapped) {
        step.table->CloseWithoutSaving(); // it holds the backup's data, nothing of its own
        const QByteArray live = QFile::encodeName(step.live);
        back = step.hadLive
                   ? ::rename(QFile::encodeName(step.previous).constData(), live.constData()) == 0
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
