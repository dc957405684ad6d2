// The cloud mail service on the "Email" tab against a local stand-in of the provider
// (tests/peers/cloudmail_fake.py): the sign-in in the browser (answered by following the address
// the launcher was given, as a browser would), the token file, listing, showing, deleting and
// sending, a change of user, and every way the sign-in or the service can fail.

#include "core/Corvel.h"
#include "platform/cloudmail/CloudMailClient.h"
#include "platform/mail/MailMessage.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "support/localzone.h"
#include "support/mailfixture.h"
#include "support/mailpeers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kClientId = QStringLiteral("test-client.apps.example");
const QString kSecret = QStringLiteral("test-secret");

QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// One key of the token file's [tokens] section.
QString tokenValue(const QString& path, const QString& key) {
    for (const QString& line : fileLines(path))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return QString();
}

// The memory this process holds (VmRSS), in MB.
qint64 residentMb() {
    for (const QString& line : fileLines("/proc/self/status"))
        if (line.startsWith("VmRSS:"))
            return line.section(':', 1).trimmed().section(' ', 0, 0).toLongLong() / 1024;
    return -1;
}
} // namespace

class CloudMailTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_fakeDir;
    QProcess m_fake;
    int m_port = 0;
    QNetworkAccessManager m_net;
    std::unique_ptr<MailTabFixture> m_tab;
    std::unique_ptr<OpenedPages> m_pages;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString tokenFile() const { return m_tab->root.file("google.ini"); }

    QNetworkReply* wait(QNetworkReply* reply) {
        waitFor([reply] { return reply->isFinished(); }, 10000);
        reply->deleteLater();
        return reply;
    }
    void control(const QJsonObject& switches) {
        QNetworkRequest request(QUrl(base() + "/control"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        wait(m_net.post(request, QJsonDocument(switches).toJson()));
    }
    QJsonObject counts() {
        QNetworkReply* reply = wait(m_net.get(QNetworkRequest(QUrl(base() + "/control"))));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    void writeSettings(const QString& clientId, const QString& api = QString()) {
        QFile f(m_tab->root.file("cloudmail.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("ClientId=%1\nClientSecret=%2\nAuthorizationUrl=%3/auth\n"
                               "TokenUrl=%3/token\nApiUrl=%4\n")
                    .arg(clientId, kSecret, base(), api.isEmpty() ? base() + "/api" : api)
                    .toUtf8());
    }
    // The user's browser: follows the sign-in page the launcher was given, and the service's
    // answer back to the program's listener; the page the listener answered lands in page.
    void answerSignIn(QString* page = nullptr) {
        QVERIFY(waitFor([this] { return !m_pages->urls.isEmpty(); }));
        const QUrl signInPage = m_pages->urls.takeLast();
        QVERIFY2(signInPage.toString().startsWith(base() + "/auth?"),
                 qPrintable(signInPage.toString()));
        QNetworkReply* reply = m_net.get(QNetworkRequest(signInPage));
        waitFor([reply] { return reply->isFinished(); }, 10000);
        reply->deleteLater();
        if (page) {
            QCOMPARE(reply->url().port(), 8888);
            QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                     QString("text/plain; charset=utf-8"));
            *page = QString::fromUtf8(reply->readAll());
        }
    }
    // The state of the sign-in page the launcher was given (the page is not followed).
    QString signInState() {
        if (!waitFor([this] { return !m_pages->urls.isEmpty(); }))
            return QString();
        return QUrlQuery(m_pages->urls.takeLast()).queryItemValue("state");
    }
    // A browser's return to the listener, sent as it is; the connection stays open until the
    // listener closes it.
    std::unique_ptr<QTcpSocket> returnToListener(const QByteArray& target) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, 8888);
        if (!socket->waitForConnected(5000))
            return nullptr;
        socket->write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8888\r\n\r\n");
        socket->flush();
        return socket;
    }
    // The first click of a run: the sign-in in the browser, then the inbox listed.
    void signIn() {
        Corvel1->MGMailBtn->click();
        answerSignIn();
        QVERIFY2(
            waitFor([] { return Corvel1->USEGMAIL_FLG && Corvel1->StringGrid1->rowCount() > 1; }),
            qPrintable(m_tab->errors().join('\n')));
        QVERIFY2(m_tab->errors().isEmpty(), qPrintable(m_tab->errors().join('\n')));
    }
    // The token file says the access token ran out long ago.
    void expireStoredToken() {
        const QString access = tokenValue(tokenFile(), "AccessToken");
        const QString refresh = tokenValue(tokenFile(), "RefreshToken");
        QFile f(tokenFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[tokens]\nAccessToken=%1\nRefreshToken=%2\n"
                               "Expires=2001-01-01T00:00:00Z\n")
                    .arg(access, refresh)
                    .toUtf8());
    }
    int rowOf(const QString& subject) const { return m_tab->rowOf(subject); }
    void expectNoTokenFile() {
        QVERIFY(!QFile::exists(tokenFile()));
        QVERIFY(!QFile::exists(tokenFile() + ".new"));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_fakeDir.isValid());
        // The sign-in's listener needs port 8888 of this computer.
        const QString holder = portHolder(8888);
        QVERIFY2(holder.isEmpty(), qPrintable(holder));
    }

    void init() {
        const QString script =
            qEnvironmentVariable("VANTREL_SOURCE_DIR") + "/tests/peers/cloudmail_fake.py";
        QDir(m_fakeDir.filePath("sent")).removeRecursively();
        m_fake.start("/usr/bin/python3", {script, m_fakeDir.path(), "--client-id", kClientId,
                                          "--client-secret", kSecret});
        QVERIFY(m_fake.waitForStarted());
        QVERIFY(m_fake.waitForReadyRead(10000));
        m_port = QString::fromLatin1(m_fake.readLine()).split(' ').value(1).trimmed().toInt();
        QVERIFY(m_port > 0);
        m_pages = std::make_unique<OpenedPages>();
        m_tab = std::make_unique<MailTabFixture>("alice", 110, "secret", QString());
        QVERIFY(m_tab->loggedIn);
        Corvel1->TMSFMXCloudGMail1->timeoutMs = 5000;
        writeSettings(kClientId);
    }

    void cleanup() {
        m_tab.reset();
        m_pages.reset();
        DialogSeam::reset();
        m_fake.closeWriteChannel(); // the fake ends when its input closes
        if (!m_fake.waitForFinished(5000))
            m_fake.kill();
    }

    // The first click signs in with PKCE and a state, keeps the tokens owner-only and lists
    // the inbox once the tokens came, following the service's pages.
    void signInAndList_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("ten, over four pages") << 10;
        QTest::newRow("two, one page") << 2;
    }
    void signInAndList() {
        QFETCH(int, count);
        // The dates are shown in local time: 14:07:09 UTC on 5 March 2021 is 06:07:09 there.
        const LocalZone pacific("America/Los_Angeles");
        Corvel1->NUMEMAIL_READ = count;
        signIn();

        const QJsonObject c = counts();
        const QJsonObject auth = c["last_auth"].toObject();
        QCOMPARE(auth["code_challenge_method"].toString(), QString("S256"));
        QCOMPARE(auth["code_challenge"].toString().size(), 43);
        QVERIFY(auth["state"].toString().size() >= 22);
        QCOMPARE(auth["redirect_uri"].toString(), QString("http://127.0.0.1:8888/"));
        QCOMPARE(c["authorizations"].toInt(), 1);
        QCOMPARE(c["code_grants"].toInt(), 1); // the fake checked the verifier against it

        QCOMPARE(QFile::permissions(tokenFile()) & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
        QCOMPARE(fileLines(tokenFile()).value(0), QString("[tokens]"));
        QVERIFY(!tokenValue(tokenFile(), "AccessToken").isEmpty());
        QVERIFY(!tokenValue(tokenFile(), "RefreshToken").isEmpty());

        const QList<MailRow> rows = m_tab->rows();
        QCOMPARE(rows.size(), count + 1);
        QCOMPARE(rows[0], (MailRow{"Date", "From", "Subject"}));
        QCOMPARE(rows[1], (MailRow{"5 Mar 2021 06:07:09", "Alice Example <alice@example.com>",
                                   "Plain hello"}));
        QCOMPARE(rows[2].subject, QString::fromUtf8("Grüße aus Köln"));
        if (count == 10)
            QCOMPARE(rows[10].subject, QString("Generated message 6"));
        // Row 1 is selected and shown.
        QCOMPARE(Corvel1->StringGrid1->currentRow(), 1);
        QCOMPARE(Corvel1->Edit24->text(), QString("Plain hello"));
        QCOMPARE(Corvel1->EMAIL_MODE, QString("R"));
        QCOMPARE(Corvel1->Label1->text(), QString("GMail Account Selected."));
        QVERIFY(Corvel1->MGMailBtn->styleSheet().contains("ff0000"));
        QVERIFY(!Corvel1->AniIndicator1->isVisible());
    }

    // A second click uses the stored token; one that ran out is renewed, never a new sign-in.
    void storedAndRenewedTokens() {
        signIn();
        const QString first = tokenValue(tokenFile(), "AccessToken");
        Corvel1->NUMEMAIL_READ = 4;
        Corvel1->MGMailBtn->click();
        QCOMPARE(m_tab->rows().size(), 5);
        QCOMPARE(counts()["authorizations"].toInt(), 1);
        QCOMPARE(counts()["refreshes"].toInt(), 0);
        QCOMPARE(tokenValue(tokenFile(), "AccessToken"), first);

        // The access token runs out, here and at the service.
        expireStoredToken();
        control({{"expire", true}});
        Corvel1->NUMEMAIL_READ = 3;
        Corvel1->MGMailBtn->click();
        QVERIFY2(m_tab->errors().isEmpty(), qPrintable(m_tab->errors().join('\n')));
        QCOMPARE(m_tab->rows().size(), 4);
        QCOMPARE(counts()["refreshes"].toInt(), 1);
        QCOMPARE(counts()["authorizations"].toInt(), 1);
        QVERIFY(m_pages->urls.isEmpty());
        QVERIFY(tokenValue(tokenFile(), "AccessToken") != first);
        QVERIFY(QDateTime::fromString(tokenValue(tokenFile(), "Expires"), Qt::ISODate) >
                QDateTime::currentDateTimeUtc());
    }

    // A click shows the message: addresses joined by ";", the body, the attachment names of this
    // message only.
    void showMessages() {
        signIn();
        m_tab->select(rowOf("Report attached"));
        QCOMPARE(Corvel1->Edit21->text(), QString("Frank <frank@example.com>"));
        QCOMPARE(Corvel1->Memo4->toPlainText().trimmed(),
                 QString::fromUtf8("Please find the résumé attached."));
        QCOMPARE(m_tab->attachments(), QStringList({QString::fromUtf8("résumé.bin"),
                                                    QString::fromUtf8("notes à lire.txt")}));
        m_tab->select(rowOf(QString::fromUtf8("Grüße aus Köln")));
        QCOMPARE(Corvel1->Edit22->text(),
                 QString::fromUtf8("Björn <bjorn@example.org>;dave@example.org"));
        QVERIFY(Corvel1->Memo4->toPlainText().startsWith(QString::fromUtf8("Chère amie")));
        QCOMPARE(m_tab->attachments(), QStringList());
        m_tab->select(rowOf("Plain hello"));
        QCOMPARE(Corvel1->Edit23->text(), QString("carol@example.net"));
        QVERIFY(m_tab->errors().isEmpty());
    }

    // A saved cloud message keeps its own date and sender name, not those of a message shown
    // before, and its attachments are written where its rows point, as for a POP3 message.
    void savedWithOwnDateSenderAndFiles() {
        const LocalZone tokyo("Asia/Tokyo"); // the message's 09:15 UTC is 18:15 there
        signIn();
        Corvel1->MSG_DATE = QDateTime(QDate(2020, 2, 2), QTime(2, 2), Qt::UTC);
        Corvel1->MSG_SENDER_NAME = "Somebody Else";
        m_tab->select(rowOf("Report attached"));
        Corvel1->TSaveMailBtn->click();
        QVERIFY2(m_tab->errors().isEmpty(), qPrintable(m_tab->errors().join('\n')));
        TClientDataSet* t = Corvel1->ClientDataSet6;
        QCOMPARE(t->RecordCount(), 1);
        t->First();
        QCOMPARE(t->Fields(3)->AsString(), QString("Frank")); // FrmName
        QCOMPARE(t->Fields(9)->AsString(), QString("10 Jan 2022 18:15:00")); // MsgDate
        TClientDataSet* a = Corvel1->ClientDataSet9;
        a->setFilter(QString());
        const QString attm = m_tab->root.file("EMailAttm");
        QStringList rows;
        for (a->First(); !a->Eof(); a->Next())
            rows.append(a->Fields(2)->AsString());
        QCOMPARE(rows, QStringList({attm + QString::fromUtf8("/résumé.bin"),
                                    attm + QString::fromUtf8("/notes à lire.txt")}));
        QCOMPARE(QFileInfo(rows[0]).size(), 1024);
        QVERIFY(QFileInfo(rows[1]).size() > 0);
    }

    // Sends deliver a raw message with the fields typed: the recipients split at ";", the files
    // of this message only; a reply goes to the sender of the message shown.
    void sendNewAndReply() {
        signIn();
        m_tab->select(rowOf("Report attached")); // attachments that must not go along
        const QString file = m_tab->root.file("notes.txt");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("attached notes\n");
        }
        Corvel1->MSendBtn->click();
        QCOMPARE(Corvel1->ListBox2->count(), 0);
        Corvel1->Edit21->setText("alice@example.com");
        Corvel1->Edit22->setText("dan@example.org;;erin@example.org");
        Corvel1->Edit23->setText("carol@example.net");
        Corvel1->Edit24->setText("Cloud hello");
        Corvel1->Memo4->setPlainText("line one\nline two");
        DialogSeam::setFileAnswer([file](const QString&, const QString&) { return file; });
        Corvel1->AttachBtn->click();
        Corvel1->MSendBtn->click();
        QVERIFY2(m_tab->errors().isEmpty(), qPrintable(m_tab->errors().join('\n')));
        QCOMPARE(Corvel1->Label36->text(), QString(" - New Message Sent - "));
        QCOMPARE(Corvel1->EMAIL_MODE, QString("S"));
        QCOMPARE(Corvel1->Label1->text(), QString("Email was sent"));
        QCOMPARE(Corvel1->Edit22->text(), QString("dan@example.org;;erin@example.org;"));
        QCOMPARE(Corvel1->Edit23->text(), QString("carol@example.net;"));

        const MailMessage sent = MailMessage::parse(readFile(m_fakeDir.filePath("sent/0001.eml")));
        QCOMPARE(sent.from().address, QString("alice@example.com"));
        QCOMPARE(sent.to().size(), 2);
        QCOMPARE(sent.to()[0].address, QString("dan@example.org"));
        QCOMPARE(sent.to()[1].address, QString("erin@example.org"));
        QCOMPARE(sent.cc().size(), 1);
        QCOMPARE(sent.subject(), QString("Cloud hello"));
        QCOMPARE(sent.textBody().remove('\r'), QString("line one\nline two\n"));
        QCOMPARE(sent.attachments().size(), 1);
        QCOMPARE(sent.attachments()[0].fileName, QString("notes.txt"));
        QCOMPARE(sent.attachments()[0].data, QByteArray("attached notes\n"));

        // Back to receiving, then a reply to the plain message.
        Corvel1->MSendBtn->click();
        m_tab->select(rowOf("Plain hello"));
        Corvel1->MReplyBtn->click();
        QCOMPARE(Corvel1->Edit22->text(), QString("Alice Example <alice@example.com>"));
        QCOMPARE(Corvel1->Edit21->text(), QString("bob@example.org"));
        Corvel1->Memo4->setPlainText("Thanks");
        Corvel1->MSendBtn->click();
        QCOMPARE(Corvel1->Label36->text(), QString(" - Reply Message Sent - "));
        const MailMessage reply = MailMessage::parse(readFile(m_fakeDir.filePath("sent/0002.eml")));
        QCOMPARE(reply.to().value(0).address, QString("alice@example.com"));
        QCOMPARE(reply.from().address, QString("bob@example.org"));
        QCOMPARE(reply.subject(), QString("Plain hello"));
        QCOMPARE(reply.attachments().size(), 0);

        // A forward carries the attachments of the message shown.
        QCOMPARE(Corvel1->EMAIL_MODE, QString("R")); // a reply sent is back in receive mode
        m_tab->select(rowOf("Report attached"));
        Corvel1->MFrwdBtn->click();
        QCOMPARE(Corvel1->Label36->text(), QString(" - Forward Message - "));
        QCOMPARE(Corvel1->Edit21->text(), QString("bob@example.org"));
        QVERIFY(Corvel1->Edit22->text().isEmpty());
        Corvel1->Edit22->setText("dan@example.org");
        Corvel1->MSendBtn->click();
        QVERIFY2(m_tab->errors().isEmpty(), qPrintable(m_tab->errors().join('\n')));
        const MailMessage forward =
            MailMessage::parse(readFile(m_fakeDir.filePath("sent/0003.eml")));
        QCOMPARE(forward.attachments().size(), 2);
        QCOMPARE(forward.attachments()[0].fileName, QString::fromUtf8("résumé.bin"));
        QCOMPARE(forward.attachments()[0].data.size(), 1024);
    }

    // A send that does not go through stays as composed, in mode "N", with the error told and
    // the busy look gone.
    void sendRefused_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("apiStatus");
        QTest::addColumn<QString>("error");
        QTest::newRow("no recipient") << "" << 0 << "no recipient";
        QTest::newRow("only separators") << ";;" << 0 << "no recipient";
        QTest::newRow("service fails") << "dan@example.org" << 500 << "HTTP 500";
        QTest::newRow("sign-in refused") << "dan@example.org" << 401 << "no longer accepts";
    }
    void sendRefused() {
        QFETCH(QString, to);
        QFETCH(int, apiStatus);
        QFETCH(QString, error);
        signIn();
        Corvel1->MSendBtn->click();
        Corvel1->Edit22->setText(to);
        Corvel1->Edit24->setText("Not going");
        if (apiStatus)
            control({{"api_status", apiStatus}});
        Corvel1->MSendBtn->click();
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains(error), qPrintable(m_tab->errors()[0]));
        QCOMPARE(Corvel1->EMAIL_MODE, QString("N"));
        QCOMPARE(Corvel1->Label36->text(), QString(" - Compose New - "));
        QCOMPARE(Corvel1->Label1->text(), QString("Error sending email"));
        QCOMPARE(Corvel1->Edit24->text(), QString("Not going"));
        QVERIFY(!Corvel1->AniIndicator1->isVisible());
        QVERIFY(Corvel1->Panel5->cursor().shape() != Qt::WaitCursor);
        QCOMPARE(counts()["sent"].toInt(), 0);
        QCOMPARE(QFile::exists(tokenFile()), apiStatus != 401);
    }

    // Delete takes the message out of the mailbox only after a Yes.
    void deleteAsks() {
        signIn();
        const int row = rowOf("Alternative parts");
        QStringList asked;
        int answer = mrNo;
        DialogSeam::setMessageAnswer([&](const QString& text, int) {
            asked.append(text);
            return answer;
        });
        m_tab->select(row);
        Corvel1->DellMsgBtn->click();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].contains("Alternative parts"));
        QCOMPARE(counts()["trashed"].toInt(), 0);
        QCOMPARE(rowOf("Alternative parts"), row);

        answer = mrYes;
        Corvel1->DellMsgBtn->click();
        QCOMPARE(counts()["trashed"].toInt(), 1);
        QVERIFY(!counts()["inbox"].toVariant().toStringList().contains("m04"));
        QCOMPARE(rowOf("Alternative parts"), -1);
        QCOMPARE(m_tab->rows().size(), 11); // the next message moved up
        QVERIFY(m_tab->errors().isEmpty());
        QVERIFY(!Corvel1->AniIndicator1->isVisible());
        QVERIFY(Corvel1->Panel5->cursor().shape() != Qt::WaitCursor);
    }

    // The next user never sees the previous user's mail or uses the sign-in.
    void changeOfUser() {
        signIn();
        QVERIFY(QFile::exists(tokenFile()));
        MailTabFixture::changeUserTo("Bob");
        QVERIFY(Corvel1->windowTitle().endsWith(" - Bob"));
        expectNoTokenFile();
        QVERIFY(!Corvel1->USEGMAIL_FLG);
        QCOMPARE(Corvel1->StringGrid1->rowCount(), 0);
        QVERIFY(Corvel1->Edit24->text().isEmpty());
        QVERIFY(Corvel1->Memo4->toPlainText().isEmpty());
        QVERIFY(Corvel1->TMSFMXCloudGMail1->Mails.isEmpty());
        // Bob's click starts a sign-in of his own.
        Corvel1->MGMailBtn->click();
        QVERIFY(waitFor([this] { return !m_pages->urls.isEmpty(); }));
        QCOMPARE(m_tab->rows().size(), 0);
    }

    // A sign-in that fails tells why and keeps nothing.
    // The browser that came back is answered with a short plain page either way.
    void signInRefused_data() {
        QTest::addColumn<QString>("switchName");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("page");
        const QString refused = "The sign-in was not completed. You may close this page.";
        QTest::newRow("wrong state") << "wrong_state"
                                     << "did not belong" << refused;
        QTest::newRow("denied") << "deny"
                                << "declined" << refused;
        // The code came back as asked; its exchange fails only after the browser's answer.
        QTest::newRow("code refused") << "reject_code"
                                      << "HTTP 400"
                                      << "The sign-in is complete. You may close this page.";
    }
    void signInRefused() {
        QFETCH(QString, switchName);
        QFETCH(QString, error);
        QFETCH(QString, page);
        control({{switchName, true}});
        Corvel1->MGMailBtn->click();
        QString shown;
        answerSignIn(&shown);
        QCOMPARE(shown, page);
        QVERIFY(waitFor([this] { return !m_tab->errors().isEmpty(); }));
        QVERIFY2(m_tab->errors()[0].contains(error), qPrintable(m_tab->errors()[0]));
        expectNoTokenFile();
        QVERIFY(!Corvel1->USEGMAIL_FLG);
        QCOMPARE(m_tab->rows().size(), 0);
        QCOMPARE(counts()["code_grants"].toInt(), 0);
        QVERIFY(Corvel1->Label1->text() != "GMail Account Selected.");

        // The port is free again and the next sign-in works.
        control({{switchName, false}});
        ErrorReporter::clear();
        signIn();
    }

    // The user declines in the browser, which keeps its connection open; the message stays up
    // past the listener's limit for a connection. The browser was answered before the message,
    // and the program goes on: the next sign-in works.
    void declinedWithMessageUp() {
        Corvel1->MGMailBtn->click();
        const QString state = signInState();
        QVERIFY(!state.isEmpty());
        QStringList shown;
        ErrorReporter::setHook([&shown](const QString& message) {
            shown.append(message);
            QTest::qWait(11000); // the box is up
        });
        const auto browser = returnToListener("/?error=access_denied&state=" + state.toLatin1());
        QVERIFY(browser);
        QByteArray page;
        QVERIFY(waitFor(
            [&] {
                page += browser->readAll();
                return !shown.isEmpty();
            },
            20000));
        page += browser->readAll();
        QVERIFY2(page.startsWith("HTTP/1.1 200 OK\r\n"), page.constData());
        QVERIFY2(page.endsWith("\r\n\r\nThe sign-in was not completed. You may close this page."),
                 page.constData());
        QCOMPARE(shown, QStringList{"The sign-in to the mail service was declined."});
        ErrorReporter::setHook([](const QString&) {});
        ErrorReporter::clear();
        expectNoTokenFile();
        signIn();
    }

    // Returns to the listener with the sign-in's state and escapes that stand for nothing or
    // for a NUL: refused with a message or taken as written, never a crash; the next sign-in
    // works.
    void badEscapesInReturn_data() {
        QTest::addColumn<QByteArray>("query"); // STATE: the sign-in's state
        QTest::newRow("in the code") << QByteArray("code=%ZZ%00&state=STATE");
        QTest::newRow("after the state") << QByteArray("state=STATE%ZZ%00");
        QTest::newRow("after the state, as a key") << QByteArray("state=STATE&%ZZ%00");
        QTest::newRow("in the error") << QByteArray("error=%ZZ%00&state=STATE");
    }
    void badEscapesInReturn() {
        QFETCH(QByteArray, query);
        Corvel1->MGMailBtn->click();
        const QString state = signInState();
        QVERIFY(!state.isEmpty());
        QStringList shown;
        ErrorReporter::setHook([&shown](const QString& message) {
            shown.append(message);
            QTest::qWait(1000); // the box is up
        });
        const auto browser =
            returnToListener("/?" + query.replace("STATE", state.toLatin1()));
        QVERIFY(browser);
        QVERIFY(waitFor([&] { return !shown.isEmpty(); }, 20000));
        QTest::qWait(1500);
        QVERIFY(!Corvel1->USEGMAIL_FLG);
        expectNoTokenFile();
        ErrorReporter::setHook([](const QString&) {});
        ErrorReporter::clear();
        signIn();
    }

    // Connections to the listener that send nothing never keep the browser's return out; a
    // sign-in whose browser never comes back says so in the end.
    void slowConnectionsToListener() {
        Corvel1->MGMailBtn->click();
        QVERIFY(waitFor([this] { return !m_pages->urls.isEmpty(); }));
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 8; ++i) {
            slow.push_back(std::make_unique<QTcpSocket>());
            slow.back()->connectToHost(QHostAddress::LocalHost, 8888);
            QVERIFY(slow.back()->waitForConnected(5000));
            slow.back()->write("GET /?sta");
        }
        QTest::qWait(200);
        answerSignIn();
        QVERIFY2(waitFor([] { return Corvel1->USEGMAIL_FLG; }),
                 qPrintable(m_tab->errors().join('\n')));
        QVERIFY2(m_tab->errors().isEmpty(), qPrintable(m_tab->errors().join('\n')));
    }
    void signInTimesOut() {
        Corvel1->TMSFMXCloudGMail1->signInTimeoutMs = 1500;
        Corvel1->MGMailBtn->click();
        QVERIFY(waitFor([this] { return !m_pages->urls.isEmpty(); }));
        QVERIFY(waitFor([this] { return !m_tab->errors().isEmpty(); }, 20000));
        QCOMPARE(m_tab->errors(),
                 QStringList{"The sign-in was not completed: the browser did not come back "
                             "within 1.5 seconds. Click \"GMail\" to sign in again."});
        QVERIFY(!Corvel1->TMSFMXCloudGMail1->SigningIn());
        // The port is free again.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 8888));
    }

    // A service that refuses or talks nonsense: a clear message, nothing shown as a success, and
    // a refused sign-in never left in the token file.
    void serviceFails_data() {
        QTest::addColumn<QJsonObject>("switches");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("tokensKept");
        QTest::newRow("sign-in revoked")
            << QJsonObject{{"revoke", true}} << "no longer accepts" << false;
        QTest::newRow("server error") << QJsonObject{{"api_status", 500}} << "HTTP 500" << true;
        QTest::newRow("malformed list")
            << QJsonObject{{"malformed_list", true}} << "could not be read" << true;
    }
    void serviceFails() {
        QFETCH(QJsonObject, switches);
        QFETCH(QString, error);
        QFETCH(bool, tokensKept);
        signIn();
        const QList<MailRow> before = m_tab->rows();
        control(switches);
        Corvel1->MRecvBtn->click();
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains(error), qPrintable(m_tab->errors()[0]));
        QCOMPARE(m_tab->rows(), before);
        QCOMPARE(QFile::exists(tokenFile()), tokensKept);
        QVERIFY(!Corvel1->AniIndicator1->isVisible());
        QVERIFY(Corvel1->Panel5->cursor().shape() != Qt::WaitCursor);
    }

    // A token that ran out and a refresh token the service turned down: the tokens are
    // forgotten and the user signs in again.
    void refreshRefused() {
        signIn();
        expireStoredToken();
        control({{"revoke", true}});
        Corvel1->MGMailBtn->click();
        QVERIFY2(m_tab->errors().isEmpty(), qPrintable(m_tab->errors().join('\n')));
        expectNoTokenFile();
        QCOMPARE(m_pages->urls.size(), 1); // a new sign-in in the browser
        answerSignIn();
        QVERIFY(waitFor([this] { return QFile::exists(tokenFile()); }));
        QCOMPARE(counts()["code_grants"].toInt(), 2);
    }

    // A message whose raw form is no message keeps its row; showing it says so and shows nothing.
    void unreadableMessage() {
        control({{"bad_raw", "m01"}});
        Corvel1->MGMailBtn->click();
        answerSignIn();
        QVERIFY(waitFor([] { return Corvel1->StringGrid1->rowCount() > 1; }));
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains("could not be read"), qPrintable(m_tab->errors()[0]));
        QCOMPARE(m_tab->rows().size(), 11);
        QVERIFY(Corvel1->Edit21->text().isEmpty());
        QVERIFY(Corvel1->Edit24->text().isEmpty());
        m_tab->select(2);
        QCOMPARE(Corvel1->Edit24->text(), QString::fromUtf8("Grüße aus Köln"));
        QCOMPARE(m_tab->errors().size(), 1);
    }

    // A service that does not answer in time, and a sign-in whose port is taken: told, and
    // nothing kept or shown.
    void slowServiceAndBusyPort() {
        signIn();
        const QList<MailRow> before = m_tab->rows();
        Corvel1->TMSFMXCloudGMail1->timeoutMs = 1000;
        control({{"api_delay", 3}});
        Corvel1->MRecvBtn->click();
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains("did not answer within 1 seconds"),
                 qPrintable(m_tab->errors()[0]));
        QCOMPARE(m_tab->rows(), before);
        QVERIFY(QFile::exists(tokenFile()));

        ErrorReporter::clear();
        QFile::remove(tokenFile());
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 8888));
        Corvel1->MGMailBtn->click();
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains("port 8888"), qPrintable(m_tab->errors()[0]));
        QVERIFY(m_pages->urls.isEmpty());
    }

    // Hostile answers of the token service, to the renewal of a stored sign-in and to the code
    // exchange of a new one: each is refused at once with what was wrong, the request is cut off
    // (the memory stays bounded) and no token of it reaches the token file.
    void hostileTokenAnswers_data() {
        QTest::addColumn<QJsonObject>("switches");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("streamed"); // the service goes on sending until cut off
        // The program's limit for the service's answer: room enough for a stand-in that is slow
        // to make a large answer on a busy machine, but for the answer that trickles.
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("endless answer")
            << QJsonObject{{"token_reply", "endless"}} << "larger than 64 KB" << true << 60000;
        QTest::newRow("10 MB token") << QJsonObject{{"token_reply", "huge_token"},
                                                    {"token_size", 10 * 1024 * 1024}}
                                     << "larger than 64 KB" << false << 60000;
        QTest::newRow("20 KB token")
            << QJsonObject{{"token_reply", "huge_token"}, {"token_size", 20 * 1024}}
            << "token longer than 8192 characters" << false << 60000;
        QTest::newRow("not a token answer")
            << QJsonObject{{"token_reply", "garbage"}} << "not a token answer" << false << 60000;
        QTest::newRow("trickling answer") << QJsonObject{{"token_reply", "slow"}}
                                          << "did not answer within 2 seconds" << true << 2000;
    }
    void hostileTokenAnswers() {
        QFETCH(QJsonObject, switches);
        QFETCH(QString, error);
        QFETCH(bool, streamed);
        QFETCH(int, timeoutMs);
        Corvel1->TMSFMXCloudGMail1->timeoutMs = timeoutMs;
        signIn();
        const QString access = tokenValue(tokenFile(), "AccessToken");
        const qint64 before = residentMb();
        QVERIFY(before > 0);

        // The renewal of a stored sign-in whose access token ran out.
        expireStoredToken();
        control(switches);
        Corvel1->MGMailBtn->click();
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains(error), qPrintable(m_tab->errors()[0]));
        QCOMPARE(tokenValue(tokenFile(), "AccessToken"), access);
        QVERIFY(m_pages->urls.isEmpty());

        // A new sign-in whose code exchange gets the same answer.
        ErrorReporter::clear();
        QVERIFY(QFile::remove(tokenFile()));
        Corvel1->USEGMAIL_FLG = false;
        Corvel1->MGMailBtn->click();
        answerSignIn();
        QVERIFY(waitFor([this] { return !m_tab->errors().isEmpty(); }, 2 * timeoutMs));
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains(error), qPrintable(m_tab->errors()[0]));
        expectNoTokenFile();
        QVERIFY(!Corvel1->USEGMAIL_FLG);
        QVERIFY(!Corvel1->AniIndicator1->isVisible());
        if (streamed) // both requests were cut off, and the service saw it
            QVERIFY2(waitFor([this] { return counts()["token_streams_cut"].toInt() == 2; }, 60000),
                     qPrintable(QString::number(counts()["token_streams_cut"].toInt())));
        QTest::qWait(500); // anything still arriving would show in the memory now
        const qint64 after = residentMb();
        QVERIFY2(after - before < 64, qPrintable(QString("%1 MB -> %2 MB").arg(before).arg(after)));
    }

    // The sign-in's listener takes a few KB of a request that never ends, answers and closes;
    // the memory stays bounded and the browser's real return is still answered.
    void endlessRequestToListener() {
        Corvel1->MGMailBtn->click();
        QVERIFY(waitFor([this] { return !m_pages->urls.isEmpty(); }));
        const qint64 before = residentMb();
        constexpr qint64 kOffered = 256 * 1024 * 1024;
        std::atomic<qint64> sent{0};
        std::atomic<bool> done{false};
        std::atomic<int> ended{0}; // the error that ended the sending
        std::thread sender([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(8888);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const timeval stuck{5, 0}; // a listener that neither reads nor closes ends it too
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &stuck, sizeof stuck);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                const QByteArray block = "GET /?code=" + QByteArray(64 * 1024, 'a');
                while (sent < kOffered) {
                    const ssize_t n =
                        ::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
                    if (n <= 0) {
                        ended = errno;
                        break;
                    }
                    sent += n;
                }
            }
            ::close(fd);
            done = true;
        });
        const bool finished = waitFor([&] { return done.load(); }, 120000);
        sender.join();
        QVERIFY(finished);
        QVERIFY2(sent < kOffered, qPrintable(QString("%1 bytes taken").arg(sent.load())));
        // Closed by the listener, not merely left unread.
        QVERIFY2(ended == EPIPE || ended == ECONNRESET, qPrintable(QString::number(ended)));
        const qint64 after = residentMb();
        QVERIFY2(after - before < 64, qPrintable(QString("%1 MB -> %2 MB").arg(before).arg(after)));
        QVERIFY(m_tab->errors().isEmpty());

        answerSignIn();
        QVERIFY2(waitFor([] { return Corvel1->USEGMAIL_FLG; }),
                 qPrintable(m_tab->errors().join('\n')));
    }

    // Without a client identifier the button says so; an address that would send tokens over
    // the network in clear is not used.
    void settingsRefused() {
        writeSettings(QString());
        QStringList asked;
        DialogSeam::setMessageAnswer([&](const QString& text, int) {
            asked.append(text);
            return int(mrOk);
        });
        Corvel1->MGMailBtn->click();
        // The second sentence says where the identifier goes.
        QCOMPARE(asked, QStringList{"Please provide a valid application ID for the client "
                                    "component. Put it as ClientId into cloudmail.ini in the "
                                    "data folder (" +
                                    m_tab->root.file("cloudmail.ini") +
                                    "); the README's section on the cloud mail service tells "
                                    "how."});
        QVERIFY(m_pages->urls.isEmpty());

        writeSettings(kClientId, "http://mail.example.com/api");
        Corvel1->MGMailBtn->click();
        QCOMPARE(m_tab->errors().size(), 1);
        QVERIFY2(m_tab->errors()[0].contains("only https"), qPrintable(m_tab->errors()[0]));
        QVERIFY(m_pages->urls.isEmpty());
        QCOMPARE(counts()["authorizations"].toInt(), 0);
    }
};

QTEST_MAIN(CloudMailTest)
#include "tst_cloudmail.moc"
