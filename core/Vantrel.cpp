#include "core/Vantrel.h"

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "core/QuikStart.h"
#include "core/SetOptions.h"
#include "core/UserUpd.h"
#include "core/Users.h"
#include "mail/EMailAddr.h"
#include "mail/EMailRng.h"
#include "mail/EMailSetup.h"
#include "organizer/AddFolder.h"
#include "organizer/AddURL.h"
#include "organizer/HTMLExt.h"
#include "platform/system/DataFolderLock.h"
#include "platform/table/Dataset.h"
#include "platform/system/ShutdownSignals.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/ImageFormatsWarmUp.h"
#include "platform/ui/StandardIcon.h"
#include "reports/PrntRept.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSessionManager>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {
template <class T> void make(T*& instance) {
    if (!instance)
        instance = new T;
}
template <class T> void destroy(T*& instance) {
    delete instance;
    instance = nullptr;
}

// The event loop ends once no message is open: one the close itself gave (the files it wrote
// again, say) would otherwise vanish unread with the loop. After a signal nobody reads it
// there: it went to the standard error output.
void quitOnceAnswered() {
    if (!NobodyToAnswer() && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        QTimer::singleShot(100, qApp, quitOnceAnswered);
        return;
    }
    QCoreApplication::quit();
}
} // namespace

void CreateForms() {
    make(Corvel1);
    make(NewUser1);
    make(DBLogin1);
}

void CreateOtherForms() {
    if (!Corvel1)
        return; // the program's windows are gone (or not made yet)
    make(EMailSet1);
    make(EMailAddr1);
    make(EMailRng1);
    make(HelpWin1);
    make(SetOptn1);
    make(Users1);
    make(UserUpd1);
    make(PrntRpt1);
    make(HtmlExt1);
    make(AddFolder1);
    make(ADDUrl1);
    make(QuikStart1);
}

void DestroyForms() {
    destroy(QuikStart1);
    destroy(ADDUrl1);
    destroy(AddFolder1);
    destroy(HtmlExt1);
    destroy(PrntRpt1);
    destroy(UserUpd1);
    destroy(Users1);
    destroy(SetOptn1);
    destroy(HelpWin1);
    destroy(EMailRng1);
    destroy(EMailAddr1);
    destroy(EMailSet1);
    destroy(DBLogin1);
    destroy(NewUser1);
    destroy(Corvel1); // last: its tables write what is unsaved as they close
}

int RunVantrel(int argc, char** argv) {
    VantrelApplication app(argc, argv);
    VantrelApplication::setApplicationName(QStringLiteral("Vantrel"));
    VantrelApplication::setStyle(new DeferredIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // The program ends when the main window closes, whatever other windows are open.
    VantrelApplication::setQuitOnLastWindowClosed(false);

    // One copy per data folder, decided before anything in the folder is made or opened.
    DataFolderLock lock(QDir::currentPath());
    if (lock.heldByAnother()) {
        MessageDlg(QStringLiteral("Vantrel is already running on this data folder."),
                   TMsgDlgType::mtWarning, mbOK);
        return 1;
    }
    if (lock.notLockable()) {
        MessageDlg(QStringLiteral("Vantrel cannot start on this data folder: its lock file\n\n%1\n\n"
                                  "is a folder, a link or a file Vantrel may not open, so Vantrel "
                                  "cannot keep a second copy of itself off the folder. Quit any "
                                  "other copy of Vantrel, remove the lock file and start Vantrel "
                                  "again.")
                       .arg(QDir::toNativeSeparators(lock.path())),
                   TMsgDlgType::mtWarning, mbOK);
        return 1;
    }
    // The lock file can be removed under the program: each save checks that the folder is
    // still this copy's before it writes.
    TClientDataSet::setWriteCheck([&lock] {
        if (!lock.stillHeld())
            throw DataSetError(QStringLiteral(
                "Another copy of Vantrel has started on this data folder, so this copy no longer "
                "saves anything, to keep from overwriting what the other copy saves. Your latest "
                "changes here are not saved: quit this copy and go on working in the other one."));
    });
    const auto forgetLock = qScopeGuard([] { TClientDataSet::setWriteCheck({}); });
    // Caught from here to the end, so they never cut the final writes short.
    const ShutdownSignals shutdownSignals;
    const ImageFormatsWarmUp imageFormats;

    CreateForms();
    int rc = 0;
    bool closing = false;
    {
        // What is connected to this acts only while the event loop runs.
        const QObject running;
        QObject::connect(
            Corvel1, &TCorvel1::programEnded, &running, [] { quitOnceAnswered(); },
            Qt::QueuedConnection);
        // A log-out, a closed terminal, Ctrl-C in it or the end of the desktop session closes
        // the main window as the user would, so the tables are closed and written on the way
        // out. After a signal nobody may be there to answer: what was typed is saved as Yes
        // would save it, and what the close says goes to the standard error output, so no box
        // keeps the program (and its data folder) waiting. The session manager lets the user
        // answer.
        auto closeMainWindow = [&closing](bool attended) {
            if (closing || !Corvel1->isVisible())
                return;
            closing = true;
            if (attended)
                Corvel1->close();
            else
                Corvel1->CloseUnattended();
            closing = false;
        };
        QObject::connect(&shutdownSignals, &ShutdownSignals::received, &running,
                         [closeMainWindow](int) {
                             SetNobodyToAnswer(true);
                             closeMainWindow(false);
                         });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &running,
                         [closeMainWindow](QSessionManager&) { closeMainWindow(true); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &running,
                         [closeMainWindow] { closeMainWindow(false); });
        Corvel1->show();
        rc = app.exec();
    }
    Guarded([] { DestroyForms(); });
    return rc;
}
