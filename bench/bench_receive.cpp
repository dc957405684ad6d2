// Receive of a 10,000-message mailbox: the "Email" tab's Receive (the click until the list
// stands) beside the POP3 session alone reading the same headers (log-in, STAT, TOP n 0 for
// every message, QUIT), on one private Dovecot on 127.0.0.1 (plain port only), in the same run.
// It is started and stopped here. Needs root, as the Dovecot peer does.
// Usage: bench_receive   prints: receive_list_10k_ms, pop3_headers_10k_ms (medians of 3)

#include "core/Corvel.h"
#include "support/mailfixture.h"

#include "bench/Pop3Bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 10000;

// The program logged in with an account on the server (outside the clock), then Receive
// clicked; -1 on failure.
double receiveRun(int port) {
    MailTabFixture f(QString::fromLatin1(kBenchUser), port,
                     QString::fromLatin1(kBenchPassword), QString());
    if (!f.loggedIn) {
        std::fprintf(stderr, "the program did not log in\n");
        return -1;
    }
    Corvel1->MailTransferTimeoutMs = 60000;
    QCoreApplication::processEvents(); // the window drawn and idle
    QElapsedTimer clock;
    clock.start();
    f.receive();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!f.errors().isEmpty() || Corvel1->StringGrid1->rowCount() != kMessages + 1) {
        std::fprintf(stderr, "receive: %d rows; %s\n", Corvel1->StringGrid1->rowCount(),
                     qPrintable(f.errors().join(QLatin1Char('\n'))));
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const int port = StartGeneratedDovecot(dir, kMessages, "bench_receive");
    if (port <= 0)
        return 1;

    int status = 1;
    // One run of the session first: Dovecot builds its index of the mailbox on the first visit.
    if (port > 0 && SessionHeadersRun(port, kMessages) >= 0) {
        std::vector<double> receives, sessions;
        for (int i = 0; i < 3; ++i) {
            receives.push_back(receiveRun(port));
            sessions.push_back(SessionHeadersRun(port, kMessages));
        }
        if (printPair("receive_list_10k_ms", receives, "pop3_headers_10k_ms", sessions))
            status = 0;
    }
    if (!StopDovecot(dir))
        status = 1;
    return status;
}
