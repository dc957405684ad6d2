// Sending a message with a 5 MB attachment over SMTP to the local sink: our path (the message
// put together from the fields and the file, encoded, and sent through our session) beside the
// curl command line tool sending the same message, prepared once, over one connection. The
// sink of tests/peers (plain port only) is started and stopped here.
// Usage: bench_smtp   prints: smtp_send_5mb_ms, curl_send_5mb_ms (medians of 5)

#include "platform/mail/MailCompose.h"
#include "platform/mail/SmtpSession.h"

#include "bench/PeerScript.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const ComposedFields kFields{QStringLiteral("Alice <alice@example.com>"),
                             QStringLiteral("bob@example.org"), QString(),
                             QStringLiteral("Five megabytes"), QStringLiteral("See attached.\n")};

double ourRun(const SmtpAccount& account, const QString& file) {
    QElapsedTimer clock;
    clock.start();
    try {
        SmtpSession::send(account, MailCompose::compose(kFields, {{file, {}}}));
    } catch (const MailError& e) {
        std::fprintf(stderr, "smtp session: %s\n", e.what());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

double curlRun(int port, const QString& prepared) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--url"),
             QStringLiteral("smtp://127.0.0.1:%1/").arg(port), QStringLiteral("--user"),
             QStringLiteral("alice:secret"), QStringLiteral("--login-options"),
             QStringLiteral("AUTH=LOGIN"), QStringLiteral("--mail-from"),
             QStringLiteral("<alice@example.com>"), QStringLiteral("--mail-rcpt"),
             QStringLiteral("<bob@example.org>"), QStringLiteral("--upload-file"), prepared});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "curl: %s\n", p.readAllStandardError().right(500).constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QByteArray started;
    if (!dir.isValid() || !runPeerScript(QStringLiteral("smtp_sink.py"),
                                         {QStringLiteral("start"), dir.path(),
                                          QStringLiteral("--tls-port"), QStringLiteral("0")},
                                         &started))
        return 1;
    const int port = startedPort(started);

    // 5 MB that do not compress, the attachment of both.
    QByteArray data(5 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(5);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const QString file = dir.filePath(QStringLiteral("photo.raw"));
    const QString prepared = dir.filePath(QStringLiteral("prepared.eml"));
    QFile f(file), m(prepared);
    int status = 1;
    if (port > 0 && f.open(QIODevice::WriteOnly) && f.write(data) == data.size() &&
        (f.close(), true) && m.open(QIODevice::WriteOnly)) {
        m.write(MailCompose::compose(kFields, {{file, {}}}).toBytes());
        m.close();
        const SmtpAccount account{QStringLiteral("127.0.0.1"), port, SmtpAccount::Auth::Login,
                                  QStringLiteral("alice"), QStringLiteral("secret")};
        std::vector<double> ours, theirs;
        for (int i = 0; i < 5; ++i) {
            ours.push_back(ourRun(account, file));
            theirs.push_back(curlRun(port, prepared));
        }
        if (printPair("smtp_send_5mb_ms", ours, "curl_send_5mb_ms", theirs))
            status = 0;
    }
    if (!runPeerScript(QStringLiteral("smtp_sink.py"), {QStringLiteral("stop"), dir.path()}))
        status = 1;
    return status;
}
