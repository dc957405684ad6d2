// Log-in and change of user: the log-in dialog, the check against the users table, and the
// opening of the user's tables in their fixed order.

#include "core/Corvel.h"

#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/NewUser.h"
#include "core/Vantrel.h"
#include "platform/system/Clock.h"
#include "platform/system/FreeName.h"
#include "platform/system/RenameNoReplace.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace {
const QString kLoginWarning =
    QStringLiteral("You must Enter a Valid User ID or Samples to Continue.");

// A user's tables live in a real folder inside the data folder: a folder that is a symbolic
// link, or whose real path leaves the data folder, is refused.
void checkUserFolder(const QString& root, const QString& path) {
    const QFileInfo folder(path);
    if (folder.isSymLink())
        throw std::runtime_error(
            QStringLiteral("The user folder %1 is a symbolic link; Vantrel keeps a user's tables "
                           "only in a folder inside its data folder.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
    const QString real = folder.canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (!real.isEmpty() && !real.startsWith(realRoot + QLatin1Char('/')))
        throw std::runtime_error(
            QStringLiteral("The user folder %1 leads outside the data folder; Vantrel keeps a "
                           "user's tables only in a folder inside its data folder.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
}

// The name a damaged table file is kept under beside its place: "<file>.damaged-<time>", the
// first that nothing holds.
QString damagedAsideName(const QString& path) {
    return PutUnderStampedName(path + QStringLiteral(".damaged-"),
                               [](const QString& name) { return !PathTaken(name); });
}

// Runs open as Guarded does, reporting what it throws; true when it ran through. A table file
// of the log-in found damaged is not only reported: the user may have it set aside (renamed,
// never removed) so that its table opens empty, the log-in goes on and the table can be
// restored from a backup. closeOpened then closes what open had opened, and open runs again.
bool openOfferingAside(const std::function<void()>& open,
                       const std::function<void()>& closeOpened) {
    for (;;) {
        QString damaged, text;
        if (!Guarded([&] {
                try {
                    open();
                } catch (const DamagedTableFile& e) {
                    bool ours = false;
                    for (TClientDataSet* table :
                         QList<TClientDataSet*>{Corvel1->ClientDataSet1} + Corvel1->UserTables())
                        ours = ours || (!table->Active() && table->FileName() == e.path());
                    if (!ours)
                        throw;
                    damaged = e.path();
                    text = e.message();
                }
            }))
            return false;
        if (damaged.isEmpty())
            return true;
        closeOpened();
        const QString aside = damagedAsideName(damaged);
        if (aside.isEmpty()) {
            ErrorReporter::Report(text);
            return false;
        }
        const QString question =
            QStringLiteral("\n\nYes sets the damaged file aside as %1, where it is kept, and opens "
                           "the table empty, so that you can log in and restore your tables from "
                           "a backup (Options, Backup tab, Restore All Vantrel Files). No leaves "
                           "the file as it is.")
                .arg(QDir::toNativeSeparators(aside));
        if (MessageDlg(text + question, TMsgDlgType::mtError, mbYes | mbNo) != mrYes)
            return false;
        // Never over anything: a file that took the name meanwhile fails as a refusal, and the
        // next try offers another name.
        if (!RenameNoReplace(damaged, aside)) {
            ErrorReporter::Report(QStringLiteral("The damaged table file %1 could not be set aside "
                                                 "as %2: %3")
                                      .arg(QDir::toNativeSeparators(damaged),
                                           QDir::toNativeSeparators(aside),
                                           QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
}

void makeOwnerOnlyFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return;
    if (QDir().mkpath(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
}
} // namespace

QList<TClientDataSet*> TCorvel1::UserTables() const {
    return {ClientDataSet2,  ClientDataSet3,  ClientDataSet4,  ClientDataSet5,
            ClientDataSet6,  ClientDataSet7,  ClientDataSet8,  ClientDataSet9,
            ClientDataSet10, ClientDataSet11, ClientDataSet12, ClientDataSet13};
}

void TCorvel1::ChangeUsers() {
    SKIP_FLG = true;
    for (TClientDataSet* table : UserTables())
        if (table->Active())
            table->Close();
    // Nothing of the previous user's mail account or mail stays in use or on screen.
    NoCurrentAccount();
    CMBACCOUNTS->clear();
    ClearReceivedMail();

    auto endProgram = [this] {
        MessageDlg(kLoginWarning, TMsgDlgType::mtWarning, mbOK);
        close();
    };

    DBLogin1->UserID->setText(Globals->SELECT_USER);
    DBLogin1->Password->clear();
    DBLogin1->UserID->setFocus();

    for (;;) {
        ShowModal(DBLogin1);
        CreateOtherForms(); // if the log-in window was never drawn
        if (Globals->CANCEL_FLG) {
            endProgram();
            return;
        }
        bool accepted = false;
        bool failed = !openOfferingAside([&] { accepted = OpenDataFile(); }, [] {});
        if (failed) {
            SKIP_FLG = true;
            continue; // the users table could not be read: the error is shown, ask again
        }
        if (!accepted) {
            if (MessageDlg(kLoginWarning, TMsgDlgType::mtWarning, mbOK) != mrOk) {
                // The warning was closed some other way: treat it as a cancelled log-in.
                close();
                return;
            }
            continue;
        }

        Globals->CURRENT_PATH = Globals->ROOTPATH + FILE_DELIM + Globals->USER_ID;
        // Each user starts from the default options; nothing of the previous user's stays.
        ResetOptionDefaults();
        // Nor does the previous user's place in the tiles: the tabs start at their top.
        StartAtTopFolders();
        Globals->LAST_USER = Globals->USER_ID;
        setWindowTitle(START_CAPTION + QStringLiteral(" - ") + Globals->USER_ID);
        makeOwnerOnlyFolder(Globals->CURRENT_PATH);

        // Closes what was opened, leaving every file as it is.
        auto closeUserTables = [this] {
            for (TClientDataSet* table : UserTables()) {
                Guarded([table] {
                    if (table->Active())
                        table->Close();
                });
            }
        };
        auto openUserTables = [&] {
            checkUserFolder(Globals->ROOTPATH, Globals->CURRENT_PATH);
            // The tables that can grow large are read side by side while the others open.
            QStringList large;
            for (const char* name : {"Urls.cds", "EMail.cds", "Passwords.cds", "ListDetl.cds"})
                large.append(Globals->CURRENT_PATH + FILE_DELIM + QLatin1String(name));
            TClientDataSet::ReadAhead(large);
            OpenDataFile2();
            OpenDataFile3();
            OpenDataFile4();
            LoadTileList4();
            OpenDataFile5();
            try {
                if (!ClientDataSet4->Fields(1)->IsNull())
                    SetListDetail();
            } catch (...) {
                // The page box may stay empty; the log-in goes on.
            }
            LoadListArrays();
            OpenDataFile6();
            OpenDataFile7();
            OpenDataFile8();
            OpenDataFile9();
            LoadGroups();
            LoadPriorities();
            OpenDataFile11();
            OpenDataFile10();
            if (!ClientDataSet10->IsEmpty())
                GetOptions();
            OpenDataFile12();
            LoadSearchList();
            OpenDataFile13();
            LoadFavFolders();
            SetFolderRec();
        };
        const bool opened = openOfferingAside(openUserTables, [&] {
            TClientDataSet::DropReadAhead();
            closeUserTables();
        });
        TClientDataSet::DropReadAhead();
        if (opened)
            break;
        START_PAGES.clear();
        // A table of this user could not be opened: its error is shown; ask again.
        closeUserTables();
        NoCurrentAccount();
        CMBACCOUNTS->clear();
        SKIP_FLG = false;
        setWindowTitle(START_CAPTION);
    }

    FIRST_TIME_FLG = false;
    SKIP_FLG = false;
    if (!ClientDataSet2->IsEmpty())
        URLRecordChange();
    if (!ClientDataSet3->IsEmpty())
        PassRecordChange();
    if (ClientDataSet6->Active() && ClientDataSet13->Active() && ClientDataSet9->Active())
        SavedEMailRecChange();
    Guarded([this] { SetOptions2(); });
    // The log-in is complete: a start page that cannot be opened is only reported.
    OpenStartPages();
}

bool TCorvel1::OpenDataFile() {
    bool result = false;
    const QString path = Globals->ROOTPATH + FILE_DELIM + QStringLiteral("Users.cds");
    ClientDataSet1->setFileName(path);
    setWindowTitle(path);

    if (!QFileInfo::exists(path)) {
        if (Globals->USER_ID.isEmpty())
            Globals->USER_ID = QStringLiteral("Samples");
        if (!IsValidUserName(Globals->USER_ID))
            return false;
        if (ClientDataSet1->Active())
            ClientDataSet1->Close();
        ClientDataSet1->CreateDataSet();
        ClientDataSet1->setIndexFieldNames(QStringLiteral("UserName"));
        ClientDataSet1->Append();
        const QDateTime now = Clock::Now();
        ClientDataSet1->Fields(1)->setAsString(Globals->USER_ID);
        ClientDataSet1->Fields(2)->setAsString(QString());
        ClientDataSet1->Fields(3)->setAsBoolean(false);
        ClientDataSet1->Fields(4)->setAsDateTime(now);
        ClientDataSet1->Fields(5)->setAsString(FlopDate(now));
        ClientDataSet1->Post();
        ClientDataSet1->Close();
        ClientDataSet1->Open();
        return true;
    }

    if (!ClientDataSet1->Active())
        ClientDataSet1->Open();
    ClientDataSet1->setIndexFieldNames(QStringLiteral("UserName"));
    if (!IsValidUserName(Globals->USER_ID))
        return false;
    if (ClientDataSet1->Locate(QStringLiteral("UserName"), Globals->USER_ID)) {
        if (ClientDataSet1->Fields(3)->AsBoolean())
            result = TNewUser1::CheckLoginPassword(Globals->PASSWORD,
                                                   ClientDataSet1->Fields(2)->AsString());
        else
            result = true;
    }
    return result;
}
