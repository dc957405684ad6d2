// Opening a page or a file with the system's default application.

#include "core/Corvel.h"

#include "platform/ui/Launcher.h"

#include <QApplication>
#include <QScopeGuard>

void TCorvel1::RunBrowser(const QString& target) {
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursorBack = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The target goes over whole, as one argument; nothing of it is run as a command. A
        // kind of address that is not opened is refused with a message.
        Launcher::Open(target);
    }
    if (!Label1->isVisible())
        Label1->setVisible(true);
    Label1->setText(target);
    Label1->repaint();
}

void TCorvel1::THTMLBtnClick() {
    if (TabControl1->currentWidget() == TabItem2)
        GetHTMLPage2();
    else if (TabControl1->currentWidget() == TabItem3)
        GetHTMLPage3();
}
