// Opening a page or a file with the system's default application.

#include "core/Corvel.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Launcher.h"

#include <QApplication>
#include <QScopeGuard>

QString TCorvel1::NoBrowserMessage(const QString& target) {
    return QStringLiteral("No web browser could be started to open %1.").arg(target);
}

bool TCorvel1::OpenInBrowser(const QString& target) {
    bool opened = false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursorBack = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The target goes over whole, as one argument; nothing of it is run as a command. A
        // kind of address that is not opened is refused with a message.
        opened = Launcher::Open(target);
    }
    if (!Label1->isVisible())
        Label1->setVisible(true);
    Label1->setText(target);
    Label1->repaint();
    // Nothing to open is not a failure.
    return opened || target.trimmed().isEmpty();
}

void TCorvel1::RunBrowser(const QString& target) {
    // A click that opens nothing says so.
    if (!OpenInBrowser(target))
        MessageDlg(NoBrowserMessage(target), TMsgDlgType::mtWarning, mbOK);
}

void TCorvel1::THTMLBtnClick() {
    if (TabControl1->currentWidget() == TabItem2)
        GetHTMLPage2();
    else if (TabControl1->currentWidget() == TabItem3)
        GetHTMLPage3();
}
