// The program from process start to its log-in window drawn, started as the program starts.
// Usage: VANTREL_BENCH_T0=<ns> bench_start (in a data root)   prints: start_to_login_ms

#include "bench/StartClock.h"
#include "core/DBLogin.h"
#include "core/Vantrel.h"

#include <QApplication>

namespace {
StartClock* g_clock = nullptr;
// Watches from the moment the application object exists, before any window is made.
void watchStart() {
    g_clock = new StartClock("start_to_login_ms", [](QWidget* w) {
        return qobject_cast<TDBLogin1*>(w->window()) != nullptr;
    });
    QCoreApplication::instance()->installEventFilter(g_clock);
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(watchStart)

int main(int argc, char** argv) {
    return RunVantrel(argc, argv);
}
