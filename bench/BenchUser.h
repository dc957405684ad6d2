#pragma once
// What the benchmarks on the large "Bench" user share: the program's windows logged in as that
// user in the current data root, with errors and messages written to stderr instead of shown,
// and the process's peak memory.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Vantrel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <functional>

// Creates the windows and logs in as "Bench"; clicked runs just before the log-in's OK is
// clicked, and every message box is answered with answer. Returns once the window is ready for
// the user.
inline void LogInAsBench(const std::function<void()>& clicked = {}, int answer = mrOk) {
    ErrorReporter::setHook(
        [](const QString& m) { std::fprintf(stderr, "error: %s\n", qPrintable(m)); });
    DialogSeam::setMessageAnswer([answer](const QString& m, int) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
        return answer;
    });
    DialogSeam::setModalDriver([clicked](QDialog* d) {
        if (auto* login = qobject_cast<TDBLogin1*>(d)) {
            // Clicked as a user would: once the log-in window is on screen.
            QElapsedTimer shown;
            shown.start();
            while (!Corvel1->updatesEnabled() && shown.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            login->UserID->setText(QStringLiteral("Bench"));
            if (clicked)
                clicked();
            login->OKBtn->click();
        }
    });
    CreateForms();
    Corvel1->show();
    while (!Corvel1->windowTitle().endsWith(QStringLiteral(" - Bench")) && !Corvel1->ProgramEnded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(); // the window is drawn and idle
}

// The process's peak resident size so far, in MB (-1 where it cannot be read).
inline double PeakRssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}
