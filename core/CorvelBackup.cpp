// Backup and restore of the users table and the logged-in user's twelve tables, one file per
// table in a folder the user chose.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "core/SetOptions.h"
#include "platform/table/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>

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
        TClientDataSet* table = tables.at(row);

        // The backup is read whole, and its fields checked against the live table's, before
        // the live table is touched: a bad file leaves the table open and as it was.
        ClientDataSet1->Close();
        ClientDataSet1->setFieldDefs(table->FieldDefs());
        try {
            ClientDataSet1->LoadFromFile(source);
        } catch (const DataSetError& e) {
            throw notRestored(source, live, e);
        }
        table->Close();
        try {
            // Written to a temporary file that takes the live file's place only when complete.
            ClientDataSet1->SaveToFile(live);
        } catch (const DataSetError& e) {
            ClientDataSet1->Close();
            table->Open();
            throw notRestored(source, live, e);
        }
        ClientDataSet1->Close();
        table->Open();
    }
}
