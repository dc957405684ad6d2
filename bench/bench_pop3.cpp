// Header listing of a 1,000-message mailbox over POP3: our session against the curl command
// line tool doing the same over one connection (log-in, STAT, TOP n 0 for every message,
// QUIT). A private Dovecot on 127.0.0.1 (plain port only) holds the mailbox; it is started
// and stopped here. Needs root, as the Dovecot peer does.
// Usage: bench_pop3   prints: pop3_headers_1000_ms, curl_headers_1000_ms (medians of 3)

#include "platform/mail/MailMessage.h"

#include "bench/Pop3Bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 1000;

// The same with one curl invocation: a STAT without body, then one TOP per message, all
// given as successive URLs so that curl reuses the connection.
QString writeCurlConfig(const QString& folder, int port) {
    const QString path = folder + QStringLiteral("/curl-top.conf");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    const QByteArray url = QStringLiteral("url = \"pop3://127.0.0.1:%1/\"\n").arg(port).toLatin1();
    const QByteArray user = QByteArray("user = \"") + kBenchUser + ":" + kBenchPassword + "\"\n";
    f.write(url + user + "request = \"STAT\"\nhead\noutput = \"/dev/null\"\n");
    for (int n = 1; n <= kMessages; ++n) {
        f.write("next\n" + url + user);
        f.write(
            QStringLiteral("request = \"TOP %1 0\"\noutput = \"/dev/null\"\n").arg(n).toLatin1());
    }
    return path;
}

// Milliseconds of one curl run, -1 on failure; connections counts the connections it opened.
double curlRun(const QString& config, int* connections = nullptr) {
    QProcess p;
    QStringList args{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-K"), config};
    if (connections)
        args.prepend(QStringLiteral("-v"));
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("curl"), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "curl: %s\n", p.readAllStandardError().right(500).constData());
        return -1;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (connections)
        *connections = int(p.readAllStandardError().count("* Connected to "));
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int port = StartGeneratedDovecot(dir, kMessages, "bench_pop3");
    if (port <= 0)
        return 1;

    int status = 1;
    const QString config = writeCurlConfig(dir.path(), port);
    int connections = 0;
    // One run of each first: Dovecot builds its index of the mailbox on the first visit.
    if (port > 0 && !config.isEmpty() && SessionHeadersRun(port, kMessages) >= 0 && curlRun(config, &connections) >= 0) {
        if (connections != 1)
            std::fprintf(stderr, "note: curl opened %d connections\n", connections);
        std::vector<double> ours, theirs;
        for (int i = 0; i < 3; ++i) {
            ours.push_back(SessionHeadersRun(port, kMessages));
            theirs.push_back(curlRun(config));
        }
        if (printPair("pop3_headers_1000_ms", ours, "curl_headers_1000_ms", theirs))
            status = 0;
    }
    if (!StopDovecot(dir))
        status = 1;
    return status;
}
