// Opening the user's tables: each opener attaches its table to its file, creates the file
// from the table's field definitions when it is missing, opens it and sets its index.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "forms/TableCatalogue.h"
#include "platform/system/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {
// Names seeded into the group table by OpenDataFile8 when it is empty, one record per name in this
// order.
const char* const kDefaultGroups[13] = {"Art",       "Business", "Computers",   "Finance", "Games",
                                        "Downloads", "Health",   "Internet",    "Travel",  "Music",
                                        "Videos",    "News",     "Social Media"};

// Attaches the table to the file in folder; a missing file gives an empty, open table.
// Returns true when the file existed and was opened.
bool attach(TClientDataSet* table, const QString& folder, const QString& delim,
            const QString& fileName) {
    // Every opener gets its file name set here, so FileName() is current before the existence
    // check below.
    table->setFileName(folder + delim + fileName);
    // A missing file is made from the table's field definitions. CreateDataSet runs only on a
    // closed table, so an already open table keeps its records, and those are what gets saved.
    if (!QFileInfo::exists(table->FileName())) {
        if (!table->Active())
            table->CreateDataSet();
        table->SaveToFile(); // the new, empty file is on disk from the start
        // False tells the caller the table is new and empty, and most openers then skip setting an
        // index.
        return false;
    }
    // An existing file is opened only when the table is closed; an open table is left as it is,
    // without rereading the file.
    if (!table->Active())
        table->Open();
    return true;
}
} // namespace

void TCorvel1::OpenDataFile2() {
    // The URL index is set only when Urls.cds already existed; a freshly created table stays
    // without an index.
    if (attach(ClientDataSet2, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("Urls.cds")))
        ClientDataSet2->setIndexFieldNames(QStringLiteral("URL"));
}

void TCorvel1::OpenDataFile3() {
    // The result of attach is ignored here, so the index is set whether the file was found or just
    // created.
    attach(ClientDataSet3, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("Passwords.cds"));
    ClientDataSet3->setIndexFieldNames(QStringLiteral("URLPassLoct"));
}

void TCorvel1::OpenDataFile4() {
    if (attach(ClientDataSet4, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("Lists.cds")))
        ClientDataSet4->setIndexFieldNames(QStringLiteral("ListName"));
}

void TCorvel1::OpenDataFile5() {
    if (attach(ClientDataSet5, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("ListDetl.cds")))
        ClientDataSet5->setIndexFieldNames(QStringLiteral("ListName"));
}

void TCorvel1::OpenDataFile6() {
    // Both outcomes set an index: an existing EMail file is ordered by SentReceived, a new one by
    // Index.
    if (attach(ClientDataSet6, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("EMail.cds"))) {
        ClientDataSet6->setIndexFieldNames(QStringLiteral("SentReceived"));
        // The label appears only for a file that existed and holds at least one record. If no
        // child is named Label37, nothing happens.
        if (!ClientDataSet6->IsEmpty())
            if (auto* label = findChild<QLabel*>(QStringLiteral("Label37")))
                label->setVisible(true);
    } else {
        ClientDataSet6->setIndexFieldNames(QStringLiteral("Index"));
    }
}

void TCorvel1::OpenDataFile7() {
    if (attach(ClientDataSet7, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("EMailAddr.cds")))
        ClientDataSet7->setIndexFieldNames(QStringLiteral("ID"));
}

void TCorvel1::OpenDataFile8() {
    // The return value is ignored, so the GroupName index is set on a found file and on a new one
    // alike.
    attach(ClientDataSet8, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("Group.cds"));
    ClientDataSet8->setIndexFieldNames(QStringLiteral("GroupName"));
    // An empty table, whether new or found empty on disk, is filled with the default groups; a
    // table with any record is left alone.
    if (ClientDataSet8->IsEmpty()) {
        // SKIP_FLG stays raised while the groups are appended and the table is reloaded, and drops
        // back to false only after that.
        SKIP_FLG = true;
        for (const char* group : kDefaultGroups) {
            const QString name = QString::fromLatin1(group);
            ClientDataSet8->Append();
            // Field 1 takes the group name and field 2 the name plus " Description", so "Art"
            // gives "Art" and "Art Description".
            ClientDataSet8->Fields(1)->setAsString(name);
            ClientDataSet8->Fields(2)->setAsString(name + QStringLiteral(" Description"));
            ClientDataSet8->Post();
        }
        // The posted records are written to the file, then the table is closed and opened again
        // from that file.
        ClientDataSet8->SaveToFile();
        ClientDataSet8->Close();
        ClientDataSet8->Open();
        SKIP_FLG = false;
    }
}

void TCorvel1::OpenDataFile9() {
    // SKIP_FLG is cleared only when EMailAtth.cds already existed; after a new file is created it
    // is left true.
    SKIP_FLG = true;
    if (attach(ClientDataSet9, Globals->CURRENT_PATH, FILE_DELIM,
               QStringLiteral("EMailAtth.cds"))) {
        ClientDataSet9->setIndexFieldNames(QStringLiteral("EMailID"));
        SKIP_FLG = false;
    }
}

void TCorvel1::OpenDataFile10() {
    const QString path = Globals->CURRENT_PATH + FILE_DELIM + QStringLiteral("Options.cds");
    ClientDataSet10->setFileName(path);
    // Used on two paths below: when the file is missing, and after a file of another layout has
    // been deleted.
    auto createEmpty = [this] {
        ClientDataSet10->CreateDataSet();
        ClientDataSet10->Close(); // writes the new file
        ClientDataSet10->Open();
    };
    // There are three cases: no file, a file whose stored field definitions differ from the
    // table's, or a matching file that only needs opening.
    if (!QFileInfo::exists(path)) {
        createEmpty();
    } else if (!sameFieldDefs(TClientDataSet::ReadFileFieldDefs(path),
                              ClientDataSet10->FieldDefs())) {
        // An options file of another layout is thrown away; the defaults stay in force.
        if (ClientDataSet10->Active())
            ClientDataSet10->Close();
        // When the delete fails, the method returns before createEmpty and before the index is
        // set.
        if (!QFile::remove(path))
            return; // left closed; the log-in goes on without stored options
        createEmpty();
    } else if (!ClientDataSet10->Active()) {
        ClientDataSet10->Open();
    }
    // Reached on every path except the failed delete, so the ID index is set only on an open
    // table.
    ClientDataSet10->setIndexFieldNames(QStringLiteral("ID"));
}

void TCorvel1::OpenDataFile11() {
    const QString path = Globals->CURRENT_PATH + FILE_DELIM + QStringLiteral("EMailCfg.cds");
    ClientDataSet11->setFileName(path);
    CMBACCOUNTS->clear(); // lists the accounts of this file only
    // A new file is created, saved and indexed, and the accounts combo stays empty.
    if (!QFileInfo::exists(path)) {
        if (!ClientDataSet11->Active())
            ClientDataSet11->CreateDataSet();
        ClientDataSet11->SaveToFile();
        ClientDataSet11->setIndexFieldNames(QStringLiteral("AccountName"));
        // A pending record with nothing assigned: dropped at the next move, so no account.
        ClientDataSet11->Append();
        return;
    }
    if (!ClientDataSet11->Active())
        ClientDataSet11->Open();
    ClientDataSet11->setIndexFieldNames(QStringLiteral("AccountName"));
    // An empty file leaves the combo empty and loads no account configuration.
    if (ClientDataSet11->IsEmpty())
        return;
    // Walks the records in the order of the AccountName index just set, adding field 1 of each to
    // the combo.
    for (ClientDataSet11->First(); !ClientDataSet11->Eof(); ClientDataSet11->Next())
        CMBACCOUNTS->addItem(ClientDataSet11->Fields(1)->AsString());
    // Going back to the first record makes the current record, combo item 0 and the name passed
    // below the same account. With records Home and Work, the combo lists Home then Work, Home is
    // selected, and GetConfigRecord("Home") runs.
    ClientDataSet11->First();
    CMBACCOUNTS->setCurrentIndex(0);
    GetConfigRecord(ClientDataSet11->Fields(1)->AsString().trimmed());
}

void TCorvel1::OpenDataFile12() {
    if (attach(ClientDataSet12, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("Search.cds")))
        ClientDataSet12->setIndexFieldNames(QStringLiteral("SearchURL"));
}

void TCorvel1::OpenDataFile13() {
    attach(ClientDataSet13, Globals->CURRENT_PATH, FILE_DELIM, QStringLiteral("FavFolders.cds"));
    // This is a compound index: records sort by ParentFldr first, then by Folder within each
    // parent.
    ClientDataSet13->setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
    // The tile lists load only after the folder table is open and indexed; the empty-string
    // arguments pass no folder name.
    LoadTileList235();
    LoadTileList2URLs(QString());
    LoadTileList3URLs(QString());
    LoadTileList5EMails();
    // setPageIndex(0) is skipped when TileList2 holds no items.
    if (TileList2->Count() > 0)
        TileList2->setPageIndex(0);
}

void TCorvel1::OpenDataFile14() {
    ClientDataSet14->setFileName(ROOTPATH + FILE_DELIM + QStringLiteral("TranLists.cds"));
    // Closing first makes attach open the table again, so the file on disk is reread rather than
    // kept as loaded. This file lives under ROOTPATH, not under the user's CURRENT_PATH.
    if (ClientDataSet14->Active())
        ClientDataSet14->Close();
    attach(ClientDataSet14, ROOTPATH, FILE_DELIM, QStringLiteral("TranLists.cds"));
}

void TCorvel1::OpenDataFile15() {
    ClientDataSet15->setFileName(ROOTPATH + FILE_DELIM + QStringLiteral("TranBookMrks.cds"));
    // Same as TranLists: closing forces attach to reopen and reread TranBookMrks.cds from
    // ROOTPATH.
    if (ClientDataSet15->Active())
        ClientDataSet15->Close();
    attach(ClientDataSet15, ROOTPATH, FILE_DELIM, QStringLiteral("TranBookMrks.cds"));
}

// Fills field 3 of the record with the current time, as formatted by FlopDate.
void TCorvel1::ClientDataSet8NewRecord(TClientDataSet* table) {
    table->Fields(3)->setAsString(FlopDate(Clock::Now()));
}
