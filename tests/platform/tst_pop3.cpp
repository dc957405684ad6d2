// The POP3 session against a private Dovecot on 127.0.0.1 (plain on a free port, implicit TLS
// on 995, certificates of a test authority made for the run), and against a scripted server
// in this file for what Dovecot will not do: go silent, drop a message half way, talk
// nonsense.

#include "platform/MailMessage.h"
#include "platform/Pop3Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("secret");

QString peersDir() {
    const QString source = qEnvironmentVariable("VANTREL_SOURCE_DIR");
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/peers");
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../peers"));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray withCrlf(QByteArray text) {
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

// A POP3 server on 127.0.0.1 that follows a script for one client, then closes.
class ScriptedServer {
public:
    enum class Script {
        SilentGreeting,   // accepts, never says a word
        SilentAfterLogin, // logs in, then leaves STAT unanswered
        SilentOnRetr,     // answers everything but RETR
        DropMidMessage,   // starts RETR's reply and closes half way
        DropAfterLogin,   // closes once the log-in's STAT is answered
        MalformedStat,    // "+OK many"
        RefuseRetr,       // "-ERR ..." to RETR
        CloseOnQuit,      // closes without answering QUIT
    };

    explicit ScriptedServer(Script script) : m_script(script) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    // Waits for fd to be readable; false once stopped.
    bool waitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    void send(int fd, const char* text) { (void)::send(fd, text, strlen(text), MSG_NOSIGNAL); }
    void silence() {
        while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void serve() {
        if (!waitReadable(m_listener))
            return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        converse(fd);
        ::close(fd);
    }

    void converse(int fd) {
        using S = Script;
        if (m_script == S::SilentGreeting)
            return silence();
        send(fd, "+OK scripted server ready\r\n");
        QByteArray pending;
        char buf[512];
        while (waitReadable(fd)) {
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got <= 0)
                return;
            pending.append(buf, got);
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray command = pending.left(end).trimmed().toUpper();
                pending.remove(0, end + 1);
                if (command.startsWith("CAPA")) {
                    send(fd, "+OK\r\nUSER\r\n.\r\n");
                } else if (command.startsWith("STAT")) {
                    if (m_script == S::SilentAfterLogin)
                        return silence();
                    send(fd, m_script == S::MalformedStat ? "+OK many\r\n" : "+OK 1 120\r\n");
                    if (m_script == S::DropAfterLogin)
                        return;
                } else if (command.startsWith("RETR")) {
                    if (m_script == S::SilentOnRetr)
                        return silence();
                    if (m_script == S::RefuseRetr) {
                        send(fd, "-ERR message is locked by the scripted server\r\n");
                    } else if (m_script == S::DropMidMessage) {
                        send(fd, "+OK 120 octets\r\nSubject: cut\r\n\r\nThe first half of a bo");
                        return;
                    } else {
                        send(fd, "+OK 120 octets\r\nSubject: whole\r\n\r\nBody\r\n.\r\n");
                    }
                } else if (command.startsWith("QUIT")) {
                    if (m_script != S::CloseOnQuit)
                        send(fd, "+OK bye\r\n");
                    return;
                } else {
                    send(fd, "+OK\r\n");
                }
            }
        }
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestPop3 : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_skipReason; // why the Dovecot cases cannot run, empty when they can
    bool m_started = false;
    int m_plainPort = 0;
    int m_tlsPort = 0;

    Pop3Options options(const QString& caFile = QString()) const {
        Pop3Options o;
        o.caFile = caFile.isNull() ? m_dir.filePath(QStringLiteral("ca.crt")) : caFile;
        o.connectTimeoutMs = 5000;
        o.transferTimeoutMs = 5000;
        return o;
    }
    int port(const QString& kind) const {
        return kind == QLatin1String("tls") ? m_tlsPort : m_plainPort;
    }
    QString fixture(const QString& name) const {
        return m_dir.filePath(QStringLiteral("fixtures/") + name);
    }
    void addPortRows(const std::function<void(const char* kind)>& rows) {
        rows("plain");
        rows("tls");
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void headers_data();
    void headers();
    void retrieveAndRead_data();
    void retrieveAndRead();
    void savedAttachmentMatches();
    void numbersOutsideTheMailbox();
    void removeTakesEffectAtQuit();
    void refused_data();
    void refused();
    void scriptedServer_data();
    void scriptedServer();
    void closedPort();
    void quitReportsLostDeletions();
};

#define REQUIRE_DOVECOT()                                                                          \
    do {                                                                                           \
        if (!m_skipReason.isEmpty())                                                               \
            QSKIP(qPrintable(m_skipReason));                                                       \
    } while (0)

void TestPop3::initTestCase() {
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("The Dovecot cases need root (port 995, mailbox owner "
                                      "65534); run as root to include them.");
        return;
    }
    QVERIFY(m_dir.isValid());
    QProcess start;
    start.start(QStringLiteral("/usr/bin/python3"), {peersDir() + QStringLiteral("/dovecot.py"),
                                                     QStringLiteral("start"), m_dir.path()});
    QVERIFY(start.waitForFinished(60000));
    QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
    m_started = true;
    for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "ports") {
            m_plainPort = words[1].toInt();
            m_tlsPort = words[2].toInt();
        }
    }
    QVERIFY(m_plainPort > 0);
    QCOMPARE(m_tlsPort, 995);
}

void TestPop3::cleanupTestCase() {
    if (!m_started)
        return;
    QProcess stop;
    stop.start(QStringLiteral("/usr/bin/python3"),
               {peersDir() + QStringLiteral("/dovecot.py"), QStringLiteral("stop"), m_dir.path()});
    QVERIFY(stop.waitForFinished(30000));
    QCOMPARE(stop.exitCode(), 0);
}

void TestPop3::headers_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("subject");
    addPortRows([](const char* kind) {
        auto row = [kind](int n, const char* name) -> QTestData& {
            return QTest::addRow("%s %d %s", kind, n, name) << QString::fromLatin1(kind) << n;
        };
        row(1, "plain") << QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9), Qt::UTC)
                        << "alice@example.com"
                        << "Plain hello";
        row(2, "encoded") << QDateTime(QDate(2021, 11, 16), QTime(7, 30, 0), Qt::UTC)
                          << "rene@example.com" << QStringLiteral("Grüße aus Köln");
        row(3, "attachment") << QDateTime(QDate(2022, 1, 10), QTime(9, 15, 0), Qt::UTC)
                             << "frank@example.com"
                             << "Report attached";
        row(4, "alternative") << QDateTime(QDate(2022, 6, 2), QTime(6, 59, 59), Qt::UTC)
                              << "erin@example.com"
                              << "Alternative parts";
    });
}

void TestPop3::headers() {
    REQUIRE_DOVECOT();
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(QDateTime, date);
    QFETCH(QString, sender);
    QFETCH(QString, subject);

    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), port(kind), QStringLiteral("alice"), kPassword,
                options());
    QVERIFY(pop.isConnected());
    QCOMPARE(pop.messageCount(), 4);
    const QByteArray raw = pop.headers(number);
    QVERIFY2(raw.endsWith("\r\n\r\n"), raw.right(20).constData()); // the header block only
    const MailMessage header = MailMessage::parse(raw);
    QCOMPARE(header.date().toUTC(), date);
    QCOMPARE(header.from().address, sender);
    QCOMPARE(header.subject(), subject);
    QVERIFY(header.textBody().trimmed().isEmpty());
    pop.quit();
    QVERIFY(!pop.isConnected());
}

void TestPop3::retrieveAndRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("attachments");
    addPortRows(
        [](const char* kind) {
            auto row = [kind](int n, const char* file) -> QTestData& {
                return QTest::addRow("%s %s", kind, file)
                       << QString::fromLatin1(kind) << n << QString::fromLatin1(file);
            };
            // The dot line comes back unstuffed.
            row(1, "01-plain.eml") << "Hello Bob,\n.a line that starts with a dot\nThe end.\n"
                                   << QStringList();
            row(2, "02-encoded.eml")
                << QStringLiteral("Chère amie, voilà un très long paragraphe qui est coupé en deux "
                                  "par une coupure douce.\nPrix: 10=10\n")
                << QStringList();
            row(3, "03-attachment.eml")
                << QStringLiteral("Please find the résumé attached.\n")
                << QStringList{QStringLiteral("résumé.bin"), QStringLiteral("notes à lire.txt")};
            row(4, "04-alternative.eml") << QStringLiteral("Plain version € 5") << QStringList();
        });
}

void TestPop3::retrieveAndRead() {
    REQUIRE_DOVECOT();
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(QString, file);
    QFETCH(QString, body);
    QFETCH(QStringList, attachments);

    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), port(kind), QStringLiteral("alice"), kPassword,
                options());
    const QByteArray raw = pop.retrieve(number);
    QCOMPARE(raw, withCrlf(readFile(fixture(file))));
    const MailMessage message = MailMessage::parse(raw);
    QCOMPARE(message.textBody(), body);
    QStringList names;
    for (const MailPart& p : message.attachments())
        names.append(p.fileName);
    QCOMPARE(names, attachments);
}

void TestPop3::savedAttachmentMatches() {
    REQUIRE_DOVECOT();
    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), m_tlsPort, QStringLiteral("alice"), kPassword,
                options());
    const MailMessage message = MailMessage::parse(pop.retrieve(3));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    QByteArray expected;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 256; ++b)
            expected.append(char(b));
    const QString binary = message.saveAttachment(0, folder.path());
    QCOMPARE(QFileInfo(binary).fileName(), QStringLiteral("résumé.bin"));
    QCOMPARE(readFile(binary), expected);
    QCOMPARE(readFile(message.saveAttachment(1, folder.path())),
             QByteArray("two lines\r\nof notes")); // the last line end belongs to the boundary
}

void TestPop3::numbersOutsideTheMailbox() {
    REQUIRE_DOVECOT();
    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), m_plainPort, QStringLiteral("alice"), kPassword,
                options());
    for (int n : {0, 5, -1}) {
        try {
            pop.retrieve(n);
            QFAIL(qPrintable(QStringLiteral("message %1 was retrieved").arg(n)));
        } catch (const MailError& e) {
            QCOMPARE(e.kind(), MailError::Kind::NoSuchMessage);
        }
    }
    // The session survives: a show of the grid's empty row must not cost the connection.
    QVERIFY(pop.isConnected());
    QVERIFY(pop.retrieve(4).contains("Alternative parts"));
}

void TestPop3::removeTakesEffectAtQuit() {
    REQUIRE_DOVECOT();
    // bob's mailbox is the one that may change.
    const QString user = QStringLiteral("bob");
    {
        Pop3Session pop;
        pop.connect(QStringLiteral("127.0.0.1"), m_tlsPort, user, kPassword, options());
        QCOMPARE(pop.messageCount(), 4);
        pop.remove(2);
        QVERIFY_THROWS_EXCEPTION(MailError, pop.retrieve(2)); // marked
        pop.quit();
    }
    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), m_plainPort, user, kPassword, options());
    QCOMPARE(pop.messageCount(), 3);
    QStringList subjects;
    for (int n = 1; n <= 3; ++n)
        subjects.append(MailMessage::parse(pop.headers(n)).subject());
    QCOMPARE(subjects, (QStringList{"Plain hello", "Report attached", "Alternative parts"}));
    QCOMPARE(pop.list().size(), 3);
    QCOMPARE(pop.uidl().size(), 3);
}

void TestPop3::refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("caFile"); // "" = the system's authorities; "ca" / "other"
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    const int login = int(MailError::Kind::LoginRefused);
    const int certificate = int(MailError::Kind::Certificate);
    QTest::newRow("wrong password, plain") << "plain"
                                           << "Secret!"
                                           << "ca" << login << "refused the user name or password";
    QTest::newRow("wrong password, TLS") << "tls"
                                         << "Secret!"
                                         << "ca" << login << "refused the user name or password";
    QTest::newRow("certificate of another authority")
        << "tls" << kPassword << "other" << certificate << "certificate";
    QTest::newRow("test authority unknown to the system")
        << "tls" << kPassword << "" << certificate << "certificate";
}

void TestPop3::refused() {
    REQUIRE_DOVECOT();
    QFETCH(QString, kind);
    QFETCH(QString, password);
    QFETCH(QString, caFile);
    QFETCH(int, error);
    QFETCH(QString, text);

    const QString ca =
        caFile.isEmpty() ? QString("") : m_dir.filePath(caFile == "ca" ? "ca.crt" : "other-ca.crt");
    Pop3Session pop;
    try {
        pop.connect(QStringLiteral("127.0.0.1"), port(kind), QStringLiteral("alice"), password,
                    options(ca));
        QFAIL("connected");
    } catch (const MailError& e) {
        QCOMPARE(int(e.kind()), error);
        QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        QVERIFY(!e.message().contains(password));
    }
    QVERIFY(!pop.isConnected());
    QVERIFY_THROWS_EXCEPTION(MailError, pop.messageCount());
}

void TestPop3::scriptedServer_data() {
    using S = ScriptedServer::Script;
    QTest::addColumn<int>("script");
    QTest::addColumn<bool>("connects"); // whether connect() succeeds
    QTest::addColumn<int>("error");     // the kind of the error that follows
    QTest::addColumn<int>("withinMs");  // the failing call's time limit
    const int slack = 1500;
    // Timeouts below: connect 700 ms, transfer 700 ms.
    QTest::newRow("silent from the start")
        << int(S::SilentGreeting) << false << int(MailError::Kind::Timeout) << 700 + slack;
    QTest::newRow("silent after log-in")
        << int(S::SilentAfterLogin) << false << int(MailError::Kind::Timeout) << 1400 + slack;
    QTest::newRow("silent on retrieve")
        << int(S::SilentOnRetr) << true << int(MailError::Kind::Timeout) << 700 + slack;
    QTest::newRow("dropped mid-message")
        << int(S::DropMidMessage) << true << int(MailError::Kind::ConnectionLost) << slack;
    QTest::newRow("dropped between commands")
        << int(S::DropAfterLogin) << true << int(MailError::Kind::ConnectionLost) << slack;
    QTest::newRow("malformed count")
        << int(S::MalformedStat) << false << int(MailError::Kind::Protocol) << slack;
    QTest::newRow("retrieve refused")
        << int(S::RefuseRetr) << true << int(MailError::Kind::Protocol) << slack;
}

void TestPop3::scriptedServer() {
    QFETCH(int, script);
    QFETCH(bool, connects);
    QFETCH(int, error);
    QFETCH(int, withinMs);

    ScriptedServer server{ScriptedServer::Script(script)};
    QVERIFY(server.port() > 0);
    Pop3Options o;
    o.connectTimeoutMs = 700;
    o.transferTimeoutMs = 700;
    Pop3Session pop;
    QElapsedTimer clock;
    clock.start();
    try {
        pop.connect(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("alice"), kPassword,
                    o);
        QVERIFY2(connects, "connected to a server that should have failed the log-in");
        QThread::msleep(50); // a dropped connection has closed by now
        QCOMPARE(pop.messageCount(), 1);
        clock.restart();
        const QByteArray message = pop.retrieve(1);
        QFAIL(qPrintable("retrieved: " + QString::fromLatin1(message)));
    } catch (const MailError& e) {
        QCOMPARE(int(e.kind()), error);
        QVERIFY(!e.message().contains(kPassword));
    }
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!pop.isConnected());
}

void TestPop3::closedPort() {
    int port = 0;
    { // a port that was free a moment ago, with nobody listening now
        ScriptedServer probe{ScriptedServer::Script::SilentGreeting};
        port = probe.port();
    }
    QVERIFY(port > 0);
    Pop3Session pop;
    QElapsedTimer clock;
    clock.start();
    try {
        pop.connect(QStringLiteral("127.0.0.1"), port, QStringLiteral("alice"), kPassword);
        QFAIL("connected to a closed port");
    } catch (const MailError& e) {
        QCOMPARE(e.kind(), MailError::Kind::Connection);
        QVERIFY2(e.message().contains(QString::number(port)), qPrintable(e.message()));
    }
    QVERIFY(clock.elapsed() < 1000);
}

void TestPop3::quitReportsLostDeletions() {
    Pop3Options o;
    o.connectTimeoutMs = 700;
    o.transferTimeoutMs = 700;
    for (bool deleting : {false, true}) {
        ScriptedServer server{ScriptedServer::Script::CloseOnQuit};
        Pop3Session pop;
        pop.connect(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("alice"), kPassword,
                    o);
        if (deleting)
            pop.remove(1);
        try {
            pop.quit();
            QVERIFY2(!deleting, "a deletion the server never confirmed passed as done");
        } catch (const MailError& e) {
            QVERIFY2(deleting, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("not deleted")), qPrintable(e.message()));
        }
        QVERIFY(!pop.isConnected());
    }
}

QTEST_GUILESS_MAIN(TestPop3)
#include "tst_pop3.moc"
