#pragma once
// What the POP3 benchmarks share: a private Dovecot (plain port only) holding generated
// messages, and the POP3 session alone reading every header (log-in, STAT, TOP n 0 for each
// message, QUIT).

#include "platform/mail/Pop3Session.h"

#include "bench/PeerScript.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

// Starts Dovecot in dir with messages generated messages for "alice" (password "secret");
// returns its plain port, 0 on failure (with the reason printed). Needs root.
// The log-in of the generated mailbox.
inline constexpr const char* kBenchUser = "alice";
inline constexpr const char* kBenchPassword = "secret";

inline int StartGeneratedDovecot(const QTemporaryDir& dir, int messages, const char* bench) {
    if (::geteuid() != 0) {
        std::fprintf(stderr, "%s needs root: the Dovecot peer gives its mailbox to uid 65534.\n",
                     bench);
        return 0;
    }
    QByteArray started;
    if (!dir.isValid() || !runPeerScript(QStringLiteral("dovecot.py"),
                                         {QStringLiteral("start"), dir.path(),
                                          QStringLiteral("--tls-port"), QStringLiteral("0"),
                                          QStringLiteral("--generate"), QString::number(messages)},
                                         &started))
        return 0;
    return startedPort(started);
}

inline bool StopDovecot(const QTemporaryDir& dir) {
    return runPeerScript(QStringLiteral("dovecot.py"), {QStringLiteral("stop"), dir.path()});
}

// The session alone over the generated mailbox; the milliseconds, or -1 on failure.
inline double SessionHeadersRun(int port, int expected) {
    QElapsedTimer clock;
    clock.start();
    try {
        Pop3Session pop;
        pop.connect(QStringLiteral("127.0.0.1"), port, QString::fromLatin1(kBenchUser),
                    QString::fromLatin1(kBenchPassword));
        const int count = pop.messageCount();
        qint64 bytes = 0;
        for (int n = 1; n <= count; ++n)
            bytes += pop.headers(n).size();
        pop.quit();
        if (count != expected || bytes < count * 100) {
            std::fprintf(stderr, "unexpected mailbox: %d messages, %lld bytes\n", count,
                         static_cast<long long>(bytes));
            return -1;
        }
    } catch (const MailError& e) {
        std::fprintf(stderr, "pop3 session: %s\n", e.what());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}
