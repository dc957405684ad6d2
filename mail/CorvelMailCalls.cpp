// Calls to the mail servers from the "Email" tab: while one waits for its server the window
// keeps drawing, the busy look shows, and the controls that would start another call are off.

#include "core/Corvel.h"

#include "platform/mail/MailMessage.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

void TCorvel1::BeginMailCall() {
    if (m_mailCalls++ > 0)
        return;
    // The busy look may already be a handler's own (a send ends it itself).
    m_mailCallCursors = !Panel5->testAttribute(Qt::WA_SetCursor);
    Panel5->setCursor(Qt::WaitCursor);
    StringGrid1->setCursor(Qt::WaitCursor);
    AniIndicator1->show();
    const QList<QWidget*> starters = {MRecvBtn,    MGMailBtn,   MSendBtn,   MReplyBtn,
                                      MFrwdBtn,    DellMsgBtn,  StringGrid1, CMBACCOUNTS,
                                      MSetUpBtn,   TSaveMailBtn};
    for (QWidget* control : starters) {
        if (control && control->isEnabled()) {
            control->setEnabled(false);
            m_mailCallsOff.append(control);
        }
    }
}

void TCorvel1::EndMailCall() {
    if (--m_mailCalls > 0)
        return;
    for (const QPointer<QWidget>& control : std::as_const(m_mailCallsOff))
        if (control)
            control->setEnabled(true);
    m_mailCallsOff.clear();
    if (m_mailCallCursors) {
        Panel5->unsetCursor();
        StringGrid1->unsetCursor();
        AniIndicator1->hide();
    }
}

void TCorvel1::CheckMailGeneration(int generation) const {
    if (generation != m_mailGeneration)
        throw MailError(MailError::Kind::NotConnected,
                        QStringLiteral("The mail server answered after the change of user; "
                                       "its answer was set aside."));
}
