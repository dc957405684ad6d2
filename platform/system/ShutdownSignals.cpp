/*
 * The constructor makes a non-blocking socket pair before it installs onSignal, so the handler
 * writes only to a live descriptor. readPending drains the other end on the event loop and emits
 * received once per byte. The destructor restores the default actions before it closes the pair.
 */
#include "platform/system/ShutdownSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// [0] written by the handler, [1] read by the event loop.
int g_pair[2] = {-1, -1};

extern "C" void onSignal(int signalNumber) {
    const int savedErrno = errno;
    // A signal number fits in one byte, so each signal is a single write.
    const char number = char(signalNumber);
    // Non-blocking: with the socket full a signal is already pending, so one can be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &number, 1);
    errno = savedErrno;
}

void setAction(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
}
} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0)
        return; // the default actions stay
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readPending);
    setAction(onSignal);
}

ShutdownSignals::~ShutdownSignals() {
    if (!m_notifier)
        return;
    setAction(SIG_DFL);
    delete m_notifier;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void ShutdownSignals::readPending() {
    char numbers[16];
    ssize_t count;
    // Loops until read returns 0 or fails with anything but EINTR, such as EAGAIN once the socket
    // is empty.
    while ((count = ::read(g_pair[1], numbers, sizeof numbers)) > 0 ||
           (count < 0 && errno == EINTR))
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(numbers[i]));
}
