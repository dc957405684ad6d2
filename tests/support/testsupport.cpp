#include "support/testsupport.h"

#include "core/Vantrel.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReporter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>

TempDataRoot::TempDataRoot() : m_previous(QDir::currentPath()) {
    QDir::setCurrent(m_dir.path());
}

TempDataRoot::~TempDataRoot() {
    QDir::setCurrent(m_previous);
}

ProgramUnderTest::ProgramUnderTest() {
    DialogSeam::reset();
    ErrorReporter::clear();
    ErrorReporter::setHook([](const QString&) {});
    DialogSeam::setMessageAnswer(
        [](const QString&, int buttons) { return (buttons & mbOK) ? int(mrOk) : int(mrNo); });
    // Unless a test answers them itself, modal windows are confirmed with their OK button
    // (the log-in then takes the user it offers).
    DialogSeam::setModalDriver([](QDialog* dialog) {
        if (auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("OKBtn")))
            ok->click();
    });
    CreateForms();
}

ProgramUnderTest::~ProgramUnderTest() {
    DestroyForms();
    DialogSeam::reset();
    ErrorReporter::setHook(nullptr);
}

QStringList ProgramUnderTest::errors() const {
    return ErrorReporter::reported();
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}
