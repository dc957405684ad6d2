#pragma once
// The program's windows made in the current folder and the large "Bench" user logged in, with
// errors and messages printed to stderr (messages answered with answer).

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Vantrel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QCoreApplication>
#include <cstdio>

inline void LogInAsBench(int answer) {
    ErrorReporter::setHook(
        [](const QString& m) { std::fprintf(stderr, "error: %s\n", qPrintable(m)); });
    DialogSeam::setMessageAnswer([answer](const QString& m, int) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
        return answer;
    });
    DialogSeam::setModalDriver([](QDialog* d) {
        if (auto* login = qobject_cast<TDBLogin1*>(d)) {
            login->UserID->setText(QStringLiteral("Bench"));
            login->OKBtn->click();
        }
    });
    CreateForms();
    Corvel1->show();
    while (!Corvel1->windowTitle().endsWith(QStringLiteral(" - Bench")) && !Corvel1->ProgramEnded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}
