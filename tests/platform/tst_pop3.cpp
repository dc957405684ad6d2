// The POP3 session against a private Dovecot on 127.0.0.1 (plain on a free port, implicit TLS
// on 995, certificates of a test authority made for the run), and against a scripted server
// in this file for what Dovecot will not do: go silent, drop a message half way, talk
// nonsense.

#include "platform/mail/MailMessage.h"
#include "platform/mail/Pop3Session.h"
#include "support/mailpeers.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <functional>
#include <unistd.h>

namespace {

// The one password every log-in here uses; the error checks look for it so that no failure message
// ever repeats it. The wrong-password rows use "Secret!" instead.
const QString kPassword = QStringLiteral("secret");

// Collapses every CRLF to LF first and then turns every LF into CRLF, so a fixture stored with
// either line end matches what arrives on the wire: "a\r\nb\n" becomes "a\nb\n" and then
// "a\r\nb\r\n". Without the first step an existing CRLF would turn into "\r\r\n".
QByteArray withCrlf(QByteArray text) {
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

// How the scripted server misbehaves.
enum class Script {
    SilentGreeting,   // accepts, never says a word
    SilentAfterLogin, // logs in, then leaves STAT unanswered
    SilentOnRetr,     // answers everything but RETR
    DropMidMessage,   // starts RETR's reply and closes half way
    DropAfterLogin,   // closes once the log-in's STAT is answered
    MalformedStat,    // "+OK many"
    RefuseRetr,       // "-ERR ..." to RETR
    CloseOnQuit,      // closes without answering QUIT
    HugeMessage,      // LIST gives message 1 as 60 MB; RETR is refused, it must not be asked
    EndlessMessage,   // LIST gives 120 bytes, RETR then sends without end
};

// Builds the responder for ScriptedPop3Server: it gets each command line and returns the reply
// text together with what the server does next. SilentGreeting gets an empty script, the server
// that accepts and never speaks.
ScriptedPop3Server::Script answers(Script script) {
    using S = Script;
    using Then = ScriptedPop3Server::Then;
    if (script == S::SilentGreeting)
        return {};
    // The script is captured by value, so the responder stays valid after this function returns.
    // Commands are matched by their prefix and checked in order. Any command that no branch claims
    // falls through to the plain "+OK" at the end.
    return [script](const QByteArray& command) -> ScriptedPop3Server::Answer {
        // A multi-line reply ended by the dot line, naming USER as the only capability.
        if (command.startsWith("CAPA"))
            return {"+OK\r\nUSER\r\n.\r\n"};
        // STAT is the command that log-in ends with, so the STAT scripts make connect() itself
        // fail, or, for DropAfterLogin, let it pass and close right after. "+OK 1 120" means one
        // message of 120 bytes.
        if (command.startsWith("STAT")) {
            if (script == S::SilentAfterLogin)
                return {{}, Then::FallSilent};
            return {script == S::MalformedStat ? "+OK many\r\n" : "+OK 1 120\r\n",
                    script == S::DropAfterLogin ? Then::Close : Then::Continue};
        }
        // 62914560 is 60 * 1024 * 1024, above the 50 MB limit of 52428800. Only the two size
        // scripts answer LIST 1 specially; the others get the default "+OK".
        if (command.startsWith("LIST 1") && script == S::HugeMessage)
            return {"+OK 1 62914560\r\n"};
        if (command.startsWith("LIST 1") && script == S::EndlessMessage)
            return {"+OK 1 120\r\n"};
        if (command.startsWith("RETR")) {
            if (script == S::HugeMessage)
                return {"-ERR the size given by LIST was not looked at\r\n"};
            if (script == S::EndlessMessage)
                return {"+OK\r\n", Then::SendForever};
            if (script == S::SilentOnRetr)
                return {{}, Then::FallSilent};
            if (script == S::RefuseRetr)
                return {"-ERR message is locked by the scripted server\r\n"};
            // Headers and half a body with no terminating dot line, then a close: the message can
            // never be complete.
            if (script == S::DropMidMessage)
                return {"+OK 120 octets\r\nSubject: cut\r\n\r\nThe first half of a bo",
                        Then::Close};
            // A complete reply whose terminating ".\r\n" ends the multi-line response.
            return {"+OK 120 octets\r\nSubject: whole\r\n\r\nBody\r\n.\r\n"};
        }
        // CloseOnQuit closes without any reply; every other script says goodbye first and then
        // closes.
        if (command.startsWith("QUIT"))
            return {script == S::CloseOnQuit ? QByteArray() : QByteArray("+OK bye\r\n"),
                    Then::Close};
        // USER, PASS, DELE and anything else unlisted simply succeed.
        return {"+OK\r\n"};
    };
}

} // namespace

// Qt Test cases for Pop3Session. The Dovecot cases share one server started in initTestCase, and
// the scripted cases each start their own server. Data-driven cases take their rows from the
// matching _data slot.
class TestPop3 : public QObject {
    Q_OBJECT

private:
    // Holds ca.crt, other-ca.crt and fixtures/, and is the directory passed to DovecotPeer::start.
    QTemporaryDir m_dir;
    QString m_skipReason; // why the Dovecot cases cannot run, empty when they can
    DovecotPeer m_dovecot;
    // Both ports stay 0 until initTestCase has started Dovecot.
    int m_plainPort = 0;
    int m_tlsPort = 0;

    // A null caFile means the test authority's ca.crt. A non-null empty string passes through
    // unchanged, and refused() depends on that difference to reach the system's authorities. The 5
    // s timeouts apply to both connecting and transfers.
    Pop3Options options(const QString& caFile = QString()) const {
        Pop3Options o;
        o.caFile = caFile.isNull() ? m_dir.filePath(QStringLiteral("ca.crt")) : caFile;
        o.connectTimeoutMs = 5000;
        o.transferTimeoutMs = 5000;
        return o;
    }
    // Any kind other than "tls" gives the plain port.
    int port(const QString& kind) const {
        return kind == QLatin1String("tls") ? m_tlsPort : m_plainPort;
    }
    QString fixture(const QString& name) const {
        return m_dir.filePath(QStringLiteral("fixtures/") + name);
    }
    // Calls the row builder once per kind, so each data row exists twice: first for plain, then
    // for TLS.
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
    void messageSizeLimit_data();
    void messageSizeLimit();
    void closedPort();
    void quitReportsLostDeletions();
    void mailboxIds_data();
    void mailboxIds();
};

// Without root the slot returns early rather than failing, and it leaves the ports at 0. Binding
// port 995 needs root because it is below 1024.
void TestPop3::initTestCase() {
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("The Dovecot cases need root (port 995, mailbox owner "
                                      "65534); run as root to include them.");
        return;
    }
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_dovecot.start(m_dir.path()), qPrintable(m_dovecot.failure()));
    m_plainPort = m_dovecot.plainPort();
    m_tlsPort = m_dovecot.tlsPort();
    QVERIFY(m_plainPort > 0);
    QCOMPARE(m_tlsPort, 995);
}

void TestPop3::cleanupTestCase() {
    QVERIFY2(m_dovecot.stop(), qPrintable(m_dovecot.failure()));
}

// Each row lambda names its row after the kind, the number and the name, for example "tls 2
// encoded". It returns the QTestData, and the caller appends date, sender and subject in column
// order.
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
        // The expected subject is the decoded Unicode text, so header decoding is part of what
        // this row checks.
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

// Reads only the header block of each of alice's four messages and parses it as a message on its
// own.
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
    // The headers call must stop at the empty line that ends the header block. On failure the last
    // 20 bytes are printed.
    QVERIFY2(raw.endsWith("\r\n\r\n"), raw.right(20).constData()); // the header block only
    const MailMessage header = MailMessage::parse(raw);
    // Converting to UTC makes a date written with another offset compare equal to the expected UTC
    // time.
    QCOMPARE(header.date().toUTC(), date);
    QCOMPARE(header.from().address, sender);
    QCOMPARE(header.subject(), subject);
    // A header block has no body, so a parsed body with any text would mean part of the body came
    // back too.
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
            // The expected body is the decoded text: one unbroken paragraph line and a literal
            // equals sign.
            row(2, "02-encoded.eml")
                << QStringLiteral("Chère amie, voilà un très long paragraphe qui est coupé en deux "
                                  "par une coupure douce.\nPrix: 10=10\n")
                << QStringList();
            row(3, "03-attachment.eml")
                << QStringLiteral("Please find the résumé attached.\n")
                << QStringList{QStringLiteral("résumé.bin"), QStringLiteral("notes à lire.txt")};
            // From the alternative parts, only the plain version is expected as the text body,
            // with no trailing newline.
            row(4, "04-alternative.eml") << QStringLiteral("Plain version € 5") << QStringList();
        });
}

// The retrieved bytes must equal the fixture exactly once line ends are normalised, with the
// transport's dot stuffing and terminator removed. The parsed body and the attachment names are
// then checked against the row.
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

// Uses message 3 over TLS and writes both of its attachments into a fresh directory.
void TestPop3::savedAttachmentMatches() {
    REQUIRE_DOVECOT();
    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), m_tlsPort, QStringLiteral("alice"), kPassword,
                options());
    const MailMessage message = MailMessage::parse(pop.retrieve(3));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    // 1024 bytes that hold every byte value from 0 to 255 four times, so any text or charset
    // conversion during decoding or saving would change the file.
    QByteArray expected;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 256; ++b)
            expected.append(char(b));
    // saveAttachment returns the path it wrote, and the file is named after the attachment's
    // decoded non-ASCII name.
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
    // 0 and -1 are below the first message number and 5 is above alice's four messages; each must
    // throw NoSuchMessage rather than reach the server as a bad RETR.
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
    // A real retrieve after the three errors proves the session still answers.
    QVERIFY(pop.retrieve(4).contains("Alternative parts"));
}

void TestPop3::removeTakesEffectAtQuit() {
    REQUIRE_DOVECOT();
    // bob's mailbox is the one that may change.
    const QString user = QStringLiteral("bob");
    {
        // The first session marks message 2 for deletion. A marked message can no longer be
        // retrieved, but it is only removed when quit() ends the session.
        Pop3Session pop;
        pop.connect(QStringLiteral("127.0.0.1"), m_tlsPort, user, kPassword, options());
        QCOMPARE(pop.messageCount(), 4);
        pop.remove(2);
        QVERIFY_THROWS_EXCEPTION(MailError, pop.retrieve(2)); // marked
        pop.quit();
    }
    Pop3Session pop;
    // A new session over the other port sees three messages, renumbered: the former messages 3 and
    // 4 are now 2 and 3, as the subjects show.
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

    // The kinds are stored as ints because the column holds int.
    const int login = int(MailError::Kind::LoginRefused);
    const int certificate = int(MailError::Kind::Certificate);
    // The wrong password differs from kPassword only in case and punctuation. It must be refused
    // over both transports with the same wording.
    QTest::newRow("wrong password, plain") << "plain"
                                           << "Secret!"
                                           << "ca" << login << "refused the user name or password";
    QTest::newRow("wrong password, TLS") << "tls"
                                         << "Secret!"
                                         << "ca" << login << "refused the user name or password";
    // other-ca.crt belongs to an authority that did not sign Dovecot's certificate.
    QTest::newRow("certificate of another authority")
        << "tls" << kPassword << "other" << certificate << "certificate";
    // An empty caFile leaves only the system's authorities, which do not know the test authority
    // made for the run.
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

    // QString("") is empty but not null, so options() keeps it instead of substituting ca.crt; a
    // null QString here would turn the last row into a valid connection.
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
        // A refused log-in must not echo the password it was given.
        QVERIFY(!e.message().contains(password));
    }
    // A failed connect leaves the session closed, and any later call throws instead of using a
    // half-open connection.
    QVERIFY(!pop.isConnected());
    QVERIFY_THROWS_EXCEPTION(MailError, pop.messageCount());
}

// Each row names a misbehaving server, whether connect() should survive it, the error expected and
// the time allowed. The 1500 ms slack absorbs scheduling delays. "silent after log-in" allows 700
// + 700 + 1500 = 2900 ms because the clock is not restarted during connect(), and the log-in
// passes through both a connect and a transfer wait. The drop and refusal rows wait on no timeout,
// so only the slack applies.
void TestPop3::scriptedServer_data() {
    using S = Script;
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

// Runs without Dovecot. The clock covers connect() for rows that fail there and only retrieve()
// for the others.
void TestPop3::scriptedServer() {
    QFETCH(int, script);
    QFETCH(bool, connects);
    QFETCH(int, error);
    QFETCH(int, withinMs);

    // The script travels as an int in the data table and is cast back here.
    ScriptedPop3Server server{answers(Script(script))};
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
        // The count comes from the log-in's STAT, so it is 1 even for DropAfterLogin, whose server
        // has already closed; the following retrieve then meets the lost connection.
        QCOMPARE(pop.messageCount(), 1);
        // Restarting the clock leaves the log-in out of the time a retrieve failure is measured
        // against.
        clock.restart();
        const QByteArray message = pop.retrieve(1);
        QFAIL(qPrintable("retrieved: " + QString::fromLatin1(message)));
    } catch (const MailError& e) {
        QCOMPARE(int(e.kind()), error);
        QVERIFY(!e.message().contains(kPassword));
    }
    // The limit is checked after both paths, so a failure inside connect() must also arrive within
    // its budget.
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
    // Every failure in this table, whether a timeout, a lost connection or a protocol error,
    // leaves the session disconnected.
    QVERIFY(!pop.isConnected());
}

void TestPop3::messageSizeLimit_data() {
    QTest::addColumn<int>("script");
    QTest::addColumn<QString>("message");     // in the error
    QTest::addColumn<bool>("staysConnected"); // a message never asked for leaves the connection
    // The error must quote the size from LIST in bytes and in MB. Since RETR is never sent, the
    // connection stays usable.
    QTest::newRow("60 MB by LIST, not asked for")
        << int(Script::HugeMessage) << "Message number 1 is 62914560 bytes (60 MB)" << true;
    // 52428800 is 50 * 1024 * 1024, the default maxMessageBytes. A transfer broken off in the
    // middle leaves the stream unusable, so the session is expected to close.
    QTest::newRow("endless message broken off")
        << int(Script::EndlessMessage) << "Message number 1 is more than 52428800 bytes" << false;
}

// The 50 MB limit: a message given as larger is refused before RETR, one that grows past it is
// broken off as it comes, and memory never grows much past the limit.
void TestPop3::messageSizeLimit() {
    QFETCH(int, script);
    QFETCH(QString, message);
    QFETCH(bool, staysConnected);
    ScriptedPop3Server server{answers(Script(script))};
    QVERIFY(server.port() > 0);
    Pop3Options o;
    o.connectTimeoutMs = 5000;
    o.transferTimeoutMs = 30000; // time enough to receive far past the limit
    QCOMPARE(o.maxMessageBytes, 50 * 1024 * 1024);
    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("alice"), kPassword, o);
    // Taken after connect(), so only the growth caused by retrieve() is measured.
    const MemoryWatch memory;
    try {
        const QByteArray got = pop.retrieve(1);
        QFAIL(qPrintable(QStringLiteral("retrieved %1 bytes").arg(got.size())));
    } catch (const MailError& e) {
        QCOMPARE(e.kind(), MailError::Kind::TooLarge);
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains("larger than the 50 MB"), qPrintable(e.message()));
    }
    // Allows 20 MB of headroom over the limit, so growth must stay below 73400320 bytes even while
    // the server keeps sending.
    QVERIFY2(memory.growth() < o.maxMessageBytes + 20 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes more").arg(memory.growth())));
    QCOMPARE(pop.isConnected(), staysConnected);
    // Still answering after the refusal shows that the connection was not damaged.
    if (staysConnected)
        QCOMPARE(pop.messageCount(), 1);
}

// A port that refuses at once must give a Connection error that names the port, well within a
// second, without waiting for any timeout. Default options are used.
void TestPop3::closedPort() {
    int port = 0;
    { // a port that was free a moment ago, with nobody listening now
        // The probe binds a free port, and leaving the block destroys it, so nobody is listening
        // on that port afterwards.
        ScriptedPop3Server probe{answers(Script::SilentGreeting)};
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
    // A fresh server and session for each pass. Without a pending deletion, a QUIT that gets no
    // reply still counts as a normal end; with one, the missing confirmation must surface as an
    // error.
    for (bool deleting : {false, true}) {
        ScriptedPop3Server server{answers(Script::CloseOnQuit)};
        Pop3Session pop;
        pop.connect(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("alice"), kPassword,
                    o);
        if (deleting)
            pop.remove(1);
        try {
            pop.quit();
            QVERIFY2(!deleting, "a deletion the server never confirmed passed as done");
        } catch (const MailError& e) {
            // The caller tells what became of the deletions (they may be kept for the next
            // connection); the session says what happened to this one.
            QVERIFY2(deleting, qPrintable(e.message()));
            QCOMPARE(e.kind(), MailError::Kind::ConnectionLost);
        }
        QVERIFY(!pop.isConnected());
    }
}

// Rows give the CAPA reply and the body of the UIDL listing. When the ids are usable, the sizes
// are expected to be empty; otherwise there are no ids and the sizes from LIST are expected
// instead.
void TestPop3::mailboxIds_data() {
    QTest::addColumn<QByteArray>("capabilities");
    QTest::addColumn<QByteArray>("uidl");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<qint64>>("sizes");
    const QByteArray withUidl = "+OK\r\nUSER\r\nUIDL\r\n.\r\n";
    const QList<qint64> listed{100, 200, 300};
    // Three messages with three distinct ids: the ids are used.
    QTest::newRow("one id each") << withUidl << QByteArray("1 a1\r\n2 b2\r\n3 c3\r\n")
                                 << QStringList{"a1", "b2", "c3"} << QList<qint64>();
    // CAPA does not name UIDL, so the session is expected to fall back to the sizes.
    QTest::newRow("no UIDL named") << QByteArray("+OK\r\nUSER\r\n.\r\n") << QByteArray()
                                   << QStringList() << listed;
    // Messages 1 and 2 share the id a1, so the ids cannot tell them apart.
    QTest::newRow("an id given twice") << withUidl << QByteArray("1 a1\r\n2 a1\r\n3 c3\r\n")
                                       << QStringList() << listed;
    // Message 2 has no id, so the ids do not cover the mailbox.
    QTest::newRow("a message without id") << withUidl << QByteArray("1 a1\r\n3 c3\r\n")
                                          << QStringList() << listed;
}

// The ids stand for the messages only when each message has one of its own; else the sizes.
void TestPop3::mailboxIds() {
    QFETCH(QByteArray, capabilities);
    QFETCH(QByteArray, uidl);
    QFETCH(QStringList, ids);
    QFETCH(QList<qint64>, sizes);
    ScriptedPop3Server server(
        [=](const QByteArray& command) -> ScriptedPop3Server::Answer {
            if (command.startsWith("CAPA"))
                return {capabilities};
            if (command.startsWith("STAT"))
                return {"+OK 3 600\r\n"};
            // Exact matches, so only the bare form that covers every message gets the listing; any
            // form with a number falls through to "+OK".
            if (command == "UIDL")
                return {"+OK\r\n" + uidl + ".\r\n"};
            if (command == "LIST")
                return {"+OK\r\n1 100\r\n2 200\r\n3 300\r\n.\r\n"};
            if (command.startsWith("QUIT"))
                return {"+OK bye\r\n", ScriptedPop3Server::Then::Close};
            return {"+OK\r\n"};
        });
    Pop3Session pop;
    pop.connect(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("alice"), kPassword,
                options(QStringLiteral(""))); // a plain connection: no authority needed
    const Pop3Mailbox box = pop.mailbox();
    QCOMPARE(box.ids, ids);
    QCOMPARE(box.sizes, sizes);
    // numberOf maps an id to its message number and gives 0 when the ids are not in use or the id
    // is unknown.
    QCOMPARE(box.numberOf(QStringLiteral("c3")), ids.isEmpty() ? 0 : 3);
    QCOMPARE(box.numberOf(QStringLiteral("zz")), 0);
    pop.quit();
}

// Runs the test object without a GUI application object.
QTEST_GUILESS_MAIN(TestPop3)
#include "tst_pop3.moc"
