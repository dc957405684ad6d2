// The reference for start_to_login_ms: a minimal Qt Widgets window, from process start to drawn.
// Usage: VANTREL_BENCH_T0=<ns> bench_hello   prints: hello_window_ms

#include "bench/StartClock.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    StartClock clock("hello_window_ms", [&](QWidget* w) { return w == &window; });
    app.installEventFilter(&clock);
    window.show();
    return app.exec();
}
