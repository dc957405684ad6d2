// The SMTP session against the SMTP sink of tests/peers on 127.0.0.1 (plain on a free port,
// implicit TLS on 465 with a test authority): what arrives is parsed back and compared, and
// every refusal leaves nothing delivered.

#include "platform/mail/MailMessage.h"
#include "platform/mail/SmtpSession.h"
#include "support/mailpeers.h"

#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// One sink serves every test in the class and its deliveries accumulate, so each test compares
// counts taken before and after its send rather than totals.
class TestSmtp : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Set when not running as root; each test that needs the sink checks it and skips.
    QString m_skipReason;
    SmtpSinkPeer m_sink;

    // The "tls" kind picks the sink's TLS port, and any other kind picks its plain port. The user
    // is always alice, and the password defaults to "secret"; the refused rows pass "wrong" to
    // test the login.
    SmtpAccount account(const QString& kind, SmtpAccount::Auth auth,
                        const QString& password = QStringLiteral("secret")) const {
        return {QStringLiteral("127.0.0.1"),
                kind == QLatin1String("tls") ? m_sink.tlsPort() : m_sink.plainPort(), auth,
                QStringLiteral("alice"), password};
    }
    // The CA file is looked up in the temporary directory; the second value stays at 5000, while
    // the refused rows lower transferMs to 1500 so the slow-server row fails quickly.
    SmtpOptions options(const QString& ca = QStringLiteral("ca.crt"), int transferMs = 5000) const {
        return {m_dir.filePath(ca), 5000, transferMs};
    }
    // The sample exercises encoding: a non-ASCII subject containing "=" and "?Q?" that is too long
    // for one header line, a body line starting with a dot, and a binary attachment. Because 7 is
    // odd, (i * 7) & 0xff runs through all 256 byte values in every 256 steps, so 4096 bytes cover
    // each value 16 times. The text attachment mixes CRLF and bare LF endings.
    static MailMessage sample(const QString& to) {
        MailMessage m;
        m.setFrom(QStringLiteral("Alice Example <alice@example.com>"));
        m.setReplyTo(QStringLiteral("alice@example.com"));
        m.setTo(to);
        m.setCc(QStringLiteral("carol@example.net"));
        m.setSubject(QStringLiteral(
            "Grüße, über = ?Q? and a long subject that must be folded into more than one line"));
        m.setTextBody(QStringLiteral("Hello,\n.a line that starts with a dot\nÀ bientôt\n"));
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 7) & 0xff));
        m.addAttachment(QStringLiteral("every byte.bin"), binary);
        m.addAttachment(QStringLiteral("notes.txt"), "two\r\nlines\n",
                        QStringLiteral("text/plain"));
        return m;
    }

private slots:
    void initTestCase() {
        // Port 465 is below 1024, so without root the sink cannot bind it; the reason is recorded
        // rather than failing the whole class.
        if (::geteuid() != 0) {
            m_skipReason = QStringLiteral("The SMTP sink listens on port 465: run as root.");
            return;
        }
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_sink.start(m_dir.path(), 3), qPrintable(m_sink.failure()));
        QCOMPARE(m_sink.tlsPort(), 465);
    }
    void cleanupTestCase() { QVERIFY2(m_sink.stop(), qPrintable(m_sink.failure())); }

    void delivers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("login");
        QTest::newRow("plain, no log-in") << "plain" << false;
        QTest::newRow("plain, AUTH LOGIN") << "plain" << true;
        QTest::newRow("implicit TLS on 465, AUTH LOGIN") << "tls" << true;
    }
    // The To field uses ";" as a separator and a quoted name containing a comma. The envelope must
    // list bare addresses, first those in To and then Cc, and auth reads "-" when no login took
    // place.
    void delivers() {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(QString, kind);
        QFETCH(bool, login);
        const int before = m_sink.received().size();
        const MailMessage sent =
            sample(QStringLiteral("bob@example.org; \"Dave, D.\" <dave@example.org>"));
        SmtpSession::send(account(kind, login ? SmtpAccount::Auth::Login : SmtpAccount::Auth::None),
                          sent, options());
        const QList<SinkDelivery> got = m_sink.received();
        QCOMPARE(got.size(), before + 1);
        const SinkDelivery& d = got.last();
        QCOMPARE(d.auth, login ? QStringLiteral("LOGIN") : QStringLiteral("-"));
        QCOMPARE(d.from, QStringLiteral("alice@example.com"));
        QCOMPARE(d.recipients,
                 QStringList({"bob@example.org", "dave@example.org", "carol@example.net"}));
        // What the sink received is parsed back and compared field by field, so headers, the dot
        // line and the attachment bytes must all survive encoding unchanged.
        const MailMessage back = MailMessage::parse(d.raw);
        QCOMPARE(back.from(), sent.from());
        QCOMPARE(back.to(), sent.to());
        QCOMPARE(back.cc(), sent.cc());
        QCOMPARE(back.replyTo(), sent.replyTo());
        QCOMPARE(back.subject(), sent.subject());
        QCOMPARE(back.textBody(), sent.textBody());
        QCOMPARE(back.attachmentCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(back.attachments()[i].fileName, sent.attachments()[i].fileName);
            QCOMPARE(back.attachments()[i].data, sent.attachments()[i].data);
        }
    }

    void refused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("mentions");
        using K = MailError::Kind;
        QTest::newRow("wrong password")
            << "plain"
            << "wrong"
            << "bob@example.org"
            << "ca.crt" << int(K::LoginRefused) << "refused the user name";
        QTest::newRow("wrong password, TLS")
            << "tls"
            << "wrong"
            << "bob@example.org"
            << "ca.crt" << int(K::LoginRefused) << "refused the user name";
        // As these rows expect, the sink refuses the address refused@, cuts the link for drop@ and
        // answers slowly for slow@.
        QTest::newRow("refused recipient among good ones")
            << "plain"
            << "secret"
            << "bob@example.org; refused@example.org"
            << "ca.crt" << int(K::Protocol) << "refused the recipient refused@example.org";
        QTest::newRow("connection cut after DATA")
            << "tls"
            << "secret"
            << "drop@example.org"
            << "ca.crt" << int(K::ConnectionLost) << "was lost";
        QTest::newRow("unknown certificate")
            << "tls"
            << "secret"
            << "bob@example.org"
            << "other-ca.crt" << int(K::Certificate) << "could not be verified";
        QTest::newRow("server too slow") << "plain"
                                         << "secret"
                                         << "slow@example.org"
                                         << "ca.crt" << int(K::Timeout) << "did not answer in time";
    }
    void refused() {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(QString, kind);
        QFETCH(QString, password);
        QFETCH(QString, to);
        QFETCH(QString, ca);
        QFETCH(int, error);
        QFETCH(QString, mentions);
        const int before = m_sink.received().size();
        try {
            SmtpSession::send(account(kind, SmtpAccount::Auth::Login, password), sample(to),
                              options(ca, 1500));
            QFAIL("the send did not fail");
        } catch (const MailError& e) {
            QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
            QCOMPARE(int(e.kind()), error);
            // The password "wrong" from two of the rows must never be echoed in an error message.
            QVERIFY(!e.message().contains(QLatin1String("wrong")));
        }
        // Every refusal leaves the delivery count unchanged, including the row where the other
        // recipients were accepted.
        QCOMPARE(m_sink.received().size(), before);
    }

    // The sender's refusal names the sender's address alone, whatever parameters the command
    // carried after it (curl adds the message's size).
    void refusedSenderNamed() {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        MailMessage m = sample(QStringLiteral("bob@example.org"));
        m.setFrom(QStringLiteral("Refused <refused@example.com>"));
        try {
            SmtpSession::send(account("plain", SmtpAccount::Auth::Login, "secret"), m, options());
            QFAIL("the send did not fail");
        } catch (const MailError& e) {
            // The message names the bare sender address, followed by the server's reply code and
            // text.
            QVERIFY2(e.message().contains(
                         "refused the sender refused@example.com: 553 5.7.1 Sender refused"),
                     qPrintable(e.message()));
        }
    }

    // Nothing is expected to listen on port 1, so this test runs without the sink or root and uses
    // the default options.
    void closedPort() {
        SmtpAccount a{QStringLiteral("127.0.0.1"), 1, SmtpAccount::Auth::None, {}, {}};
        try {
            SmtpSession::send(a, sample(QStringLiteral("bob@example.org")));
            QFAIL("the send did not fail");
        } catch (const MailError& e) {
            QCOMPARE(e.kind(), MailError::Kind::Connection);
        }
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSmtp)
#include "tst_smtp.moc"
