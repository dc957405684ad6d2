#include "platform/system/BlockingCall.h"

#include <QEventLoop>
#include <QList>
#include <QThread>
#include <atomic>
#include <exception>
#include <memory>

namespace {
QList<QThread*> g_running; // touched by the calling (GUI) thread only
// AbandonRunning() counts up; a call started at an earlier count than the current one was
// given up.
std::atomic<int> g_abandons{0};
thread_local int t_startedAt = -1; // the count when this thread's call started
} // namespace

namespace BlockingCall {

void Run(const std::function<void()>& call) {
    std::exception_ptr error;
    const int startedAt = g_abandons.load();
    std::unique_ptr<QThread> thread(QThread::create([&call, &error, startedAt] {
        t_startedAt = startedAt;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    g_running.append(thread.get());
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    // The loop also ends when the application is asked to quit (and would not run again); the
    // call still uses what the caller owns, so it is waited for to its end.
    thread->wait();
    g_running.removeOne(thread.get());
    if (error)
        std::rethrow_exception(error);
}

void WaitForAll() {
    for (QThread* thread : g_running)
        thread->wait();
}

bool Running() {
    return !g_running.isEmpty();
}

void AbandonRunning() {
    ++g_abandons;
}

bool Abandoned() {
    return t_startedAt >= 0 && t_startedAt != g_abandons.load();
}

} // namespace BlockingCall
