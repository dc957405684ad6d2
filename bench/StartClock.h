#pragma once
// Time from process start to a window drawn: bench/run puts the wall-clock time in nanoseconds
// into VANTREL_BENCH_T0 just before it starts the process; the first paint of the watched
// window stops the clock, once that paint is over.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

class StartClock : public QObject {
public:
    // Watches every widget: `watched` says whether it is the window whose drawing counts.
    // Prints "name value ms" and ends the process.
    StartClock(const char* name, std::function<bool(QWidget*)> watched)
        : m_name(name), m_watched(std::move(watched)) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done && object->isWidgetType() &&
            m_watched(static_cast<QWidget*>(object))) {
            m_done = true;
            QTimer::singleShot(0, [this] { stop(); });
        }
        return false;
    }

private:
    void stop() const {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double start = qEnvironmentVariable("VANTREL_BENCH_T0").toDouble();
        const double ns = double(now.tv_sec) * 1e9 + double(now.tv_nsec);
        std::printf("%s %.1f ms\n", m_name, start > 0 ? (ns - start) / 1e6 : -1.0);
        std::fflush(stdout);
        std::_Exit(0);
    }
    const char* m_name;
    std::function<bool(QWidget*)> m_watched;
    bool m_done = false;
};
