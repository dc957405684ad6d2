// The "Source" button against a real web server on 127.0.0.1 (tests/peers/http_server.py):
// the page's source, title and keywords land in the record; every failure reaches the error
// reporter quickly, names the address and its cause, and changes nothing that was stored.

#include "core/Corvel.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// The text is 102 characters long, so the checks below expect the bookmark's Search1 and Search2
// to keep its first 100 characters in two parts of 50 each, and the password's to keep only 75 (50
// plus 25).
const QString kKeywords = QStringLiteral(
    "news weather sports travel recipes gardening music films books science history art "
    "photography cooking");

// Runs the program in dir and waits at most 30 seconds for it. False on a timeout or a nonzero
// exit code. Output and error text are merged so that the warning shows both.
bool run(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

// A test CA, a server certificate it signed and one it did not, in dir.
bool makeCertificates(const QString& dir) {
    // Each certificate gets a fresh P-256 key, is written without a passphrase (-nodes) and is
    // valid for two days.
    const QStringList key{"-newkey", "ec",    "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes",  "-days", "2"};
    const QStringList san{"-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-addext",
                          "basicConstraints=critical,CA:FALSE"};
    // The three runs are chained with &&, so the first failure stops the rest. ca.crt is
    // self-signed. server.crt is signed by ca.key through -CA/-CAkey. other.crt is self-signed
    // with the same names, so only the issuer sets it apart.
    return run("openssl",
               QStringList{"req", "-x509"} + key +
                   QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-subj",
                               "/CN=Vantrel Test CA", "-addext",
                               "basicConstraints=critical,CA:TRUE", "-addext",
                               "keyUsage=critical,keyCertSign,cRLSign"},
               dir) &&
           run("openssl",
               QStringList{"req", "-x509"} + key +
                   QStringList{"-keyout", "server.key", "-out", "server.crt", "-subj",
                               "/CN=localhost", "-CA", "ca.crt", "-CAkey", "ca.key"} +
                   san,
               dir) &&
           run("openssl",
               QStringList{"req", "-x509"} + key +
                   QStringList{"-keyout", "other.key", "-out", "other.crt", "-subj",
                               "/CN=localhost"} +
                   san,
               dir);
}

// A port on which nothing listens.
quint16 closedPort() {
    // Port 0 lets the system pick a free port. Closing the listener right away leaves a port where
    // connections are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// One bookmark and one site password whose URLs and names the test gives.
void writeRecords(const QString& root, const QString& url, const QString& name) {
    // The Samples folder must exist before writeTable can write into it.
    QDir().mkpath(root + "/Samples");
    writeTable(root + "/Samples/Urls.cds", "Urls.cds", {{name, url, url}});
    // CompanyName, URLPassName, URLPassLoct
    writeTable(root + "/Samples/Passwords.cds", "Passwords.cds", {{"Co", name, url}});
}
} // namespace

class PageFetchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void bookmarkSource_data();
    void bookmarkSource();
    void passwordSource();
    void sourceWithCursorInNameField();
    void requestHeadersAndCookies();
    void failureReported_data();
    void failureReported();

private:
    // "%https" must be replaced before "%http", because "%http" is a prefix of it. With m_https
    // 8443, ":%https/" becomes ":8443/". Done the other way round, it would become the http port
    // followed by a stray "s".
    QString address(QString text) const {
        return text.replace("%https", QString::number(m_https))
            .replace("%http", QString::number(m_http))
            .replace("%untrusted", QString::number(m_untrusted))
            .replace("%closed", QString::number(m_closed));
    }
    // Logs in with the records, shows the tab and clicks "Source".
    void fetchOn(QWidget* tab);

    // Holds ca.crt, server.crt and other.crt for the whole run, because the server script is given
    // this directory.
    QTemporaryDir m_certs;
    QProcess m_server;
    // m_closed is a port with no listener behind it. The other three ports are the ones read from
    // the server's first line.
    int m_http = 0, m_https = 0, m_untrusted = 0, m_closed = 0;
};

// This runs once before all tests. A failure in any step here leaves every test without a server.
void PageFetchTest::initTestCase() {
    QVERIFY(m_certs.isValid());
    QVERIFY(makeCertificates(m_certs.path()));
    // The program keeps the system's CAs; the test adds its own.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_certs.filePath("ca.crt"));
    QSslConfiguration::setDefaultConfiguration(tls);

    const QString script =
        qEnvironmentVariable("VANTREL_SOURCE_DIR") + "/tests/peers/http_server.py";
    m_server.start("/usr/bin/python3", {script, m_certs.path()});
    QVERIFY(m_server.waitForStarted());
    // Waits up to 10 seconds for the server's first output, which must be a single line of four
    // blank-separated tokens.
    QVERIFY(m_server.waitForReadyRead(10000));
    // Token 0 is not used. Tokens 1 to 3 are the http, https and untrusted ports. The last token
    // still carries the line break, hence trimmed().
    const QStringList ports = QString::fromLatin1(m_server.readLine()).split(' ');
    QCOMPARE(ports.size(), 4);
    m_http = ports[1].toInt();
    m_https = ports[2].toInt();
    m_untrusted = ports[3].trimmed().toInt();
    m_closed = closedPort();
}

void PageFetchTest::cleanupTestCase() {
    m_server.closeWriteChannel(); // the server ends when its input closes
    // If the server is still running 3 seconds after its input closes, it is killed.
    if (!m_server.waitForFinished(3000))
        m_server.kill();
}

// The callers check results right after this call, so the click must return only when the fetch is
// over. The second check requires the button to be enabled again by then.
void PageFetchTest::fetchOn(QWidget* tab) {
    Corvel1->TabControl1->setCurrentWidget(tab);
    QVERIFY(Corvel1->THTMLBtn->isEnabled());
    Corvel1->THTMLBtn->click();
    QVERIFY(Corvel1->THTMLBtn->isEnabled());
}

// name is the record's name before the fetch and newName the expected name after it. keywords says
// whether Search1 and Search2 are filled, and inMemo is text the page source must contain.
void PageFetchTest::bookmarkSource_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("keywords");
    QTest::addColumn<QString>("inMemo");
    // The placeholder %http is turned into the port by address() inside the test itself.
    const QString page = "http://127.0.0.1:%http/page.html";
    QTest::newRow("name is an address: page title")
        << page << "http://old"
        << "Example Page" << true << "Hello from the test server";
    QTest::newRow("empty name: page title") << page << ""
                                            << "Example Page" << true << "Hello";
    QTest::newRow("typed name stays") << page << "My Site"
                                      << "My Site" << true << "Hello";
    QTest::newRow("no http: http:// in front") << "127.0.0.1:%http/page.html"
                                               << ""
                                               << "Example Page" << true << "Hello";
    QTest::newRow("blanks around are trimmed") << "  " + page + "  "
                                               << ""
                                               << "Example Page" << true << "Hello";
    QTest::newRow("redirect within http is followed") << "http://127.0.0.1:%http/redirect"
                                                      << ""
                                                      << "Example Page" << true << "Hello";
    QTest::newRow("redirects in a row are followed") << "http://127.0.0.1:%http/hops/5"
                                                     << ""
                                                     << "Example Page" << true << "Hello";
    QTest::newRow("sent back to itself once, with a cookie") << "http://127.0.0.1:%http/bounce"
                                                             << ""
                                                             << "Example Page" << true << "Hello";
    QTest::newRow("https with a trusted certificate") << "https://127.0.0.1:%https/page.html"
                                                      << ""
                                                      << "Example Page" << true << "Hello";
    QTest::newRow("no title, no keywords") << "http://127.0.0.1:%http/notitle.html"
                                           << ""
                                           << "" << false << "No title here";
    // A title whose end lies past 150 characters is not taken. The old name stays, and the raw
    // "<title>xxx" text still lands in the memo.
    QTest::newRow("title end beyond 150 characters") << "http://127.0.0.1:%http/longtitle.html"
                                                     << "http://old"
                                                     << "http://old" << false << "<title>xxx";
    // Only a lowercase title tag gives a name here. The capitalised one yields none.
    QTest::newRow("title tag in capitals") << "http://127.0.0.1:%http/capstitle.html"
                                           << ""
                                           << "" << false << "Shouting";
    QTest::newRow("packed by gzip") << "http://127.0.0.1:%http/gzip.html"
                                    << ""
                                    << "Example Page" << true << "Hello";
    QTest::newRow("character set from the header") << "http://127.0.0.1:%http/latin1.html"
                                                   << ""
                                                   << "Caf\u00e9" << false << "Caf\u00e9";
    QTest::newRow("character set from a meta tag") << "http://127.0.0.1:%http/meta-latin1.html"
                                                   << "" << "Caf\u00e9 Cr\u00e8me" << false
                                                   << "Caf\u00e9 Cr\u00e8me";
    QTest::newRow("character set from http-equiv")
        << "http://127.0.0.1:%http/equiv-latin1.html"
        << "" << "Caf\u00e9 Cr\u00e8me" << false << "Caf\u00e9 Cr\u00e8me";
}

void PageFetchTest::bookmarkSource() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, newName);
    QFETCH(bool, keywords);
    QFETCH(QString, inMemo);
    TempDataRoot root;
    writeRecords(root.path(), address(url), name);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TClientDataSet* urls = Corvel1->ClientDataSet2;

    fetchOn(Corvel1->TabItem2);

    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    QVERIFY(urls->FieldByName("URLMemo")->AsString().contains(inMemo));
    QCOMPARE(urls->FieldByName("LocationName")->AsString(), newName);
    QCOMPARE(Corvel1->Edit4->text(), newName);
    // Keywords go into Search1 and Search2 in pieces of 50 characters.
    QCOMPARE(urls->FieldByName("Search1")->AsString(), keywords ? kKeywords.left(50) : "");
    QCOMPARE(urls->FieldByName("Search2")->AsString(), keywords ? kKeywords.mid(50, 50) : "");
    // A page with neither title nor keywords is left in edit for the user to save or undo.
    const bool posted = keywords || newName != name;
    QCOMPARE(urls->State(), posted ? DataSetState::Browse : DataSetState::Edit);
    // Nothing is written to the file here.
    QCOMPARE(readColumn(root.file("Samples/Urls.cds"), "URLMemo"), QStringList{""});
}

// The name cleared in its field, Source pressed while the cursor is still there: the title
// is taken, as it is after the cursor has left.
void PageFetchTest::sourceWithCursorInNameField() {
    TempDataRoot root;
    writeRecords(root.path(), address("http://127.0.0.1:%http/page.html"), "Old name");
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem2);
    Corvel1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Corvel1));
    QLineEdit* name = Corvel1->Edit4;
    name->setFocus();
    // Focus changes arrive through the event loop, so the test waits for them instead of checking
    // at once.
    QVERIFY(waitFor([name] { return name->hasFocus(); }));
    name->selectAll();
    // The name is cleared through a key press, so the field's own editing path runs, not a direct
    // setText.
    QTest::keyClick(name, Qt::Key_Delete);
    Corvel1->THTMLBtn->click();
    // click() does not move focus, so the press happens while the cursor is still in the name
    // field.
    QVERIFY(name->hasFocus());
    // The cursor leaves the field, and whatever is pending is saved.
    Corvel1->Edit5->setFocus();
    QVERIFY(waitFor([] { return Corvel1->Edit5->hasFocus(); }));
    // The save only runs if leaving the field did not already post the record. Either path must
    // end with the page title as the name.
    if (Corvel1->ClientDataSet2->State() != DataSetState::Browse)
        Corvel1->TUSaveBtn->click();

    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    QCOMPARE(Corvel1->ClientDataSet2->FieldByName("LocationName")->AsString(),
             QString("Example Page"));
    QCOMPARE(name->text(), QString("Example Page"));
}

void PageFetchTest::passwordSource() {
    TempDataRoot root;
    // The same https address is written for both the bookmark and the password, so the check at
    // the end catches a fetch that writes into the wrong record.
    writeRecords(root.path(), address("https://127.0.0.1:%https/page.html"), "http://old");
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TClientDataSet* passwords = Corvel1->ClientDataSet3;

    fetchOn(Corvel1->TabItem3);

    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    QVERIFY(passwords->FieldByName("PassMemo")->AsString().contains("Hello"));
    QCOMPARE(passwords->FieldByName("URLPassName")->AsString(), QString("Example Page"));
    QCOMPARE(passwords->FieldByName("Search1")->AsString(), kKeywords.left(50));
    // Only 75 keyword characters are kept here, against 100 for a bookmark. For this text, mid(50,
    // 25) is " films books science hist".
    QCOMPARE(passwords->FieldByName("Search2")->AsString(), kKeywords.mid(50, 25));
    // The bookmark with the same address is not touched.
    QVERIFY(Corvel1->ClientDataSet2->FieldByName("URLMemo")->IsNull());
}

void PageFetchTest::requestHeadersAndCookies() {
    TempDataRoot root;
    // The first page sets a cookie. The second request, made within the same run of the program,
    // must send it back.
    writeRecords(root.path(), address("http://127.0.0.1:%http/setcookie.html"), "");
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    fetchOn(Corvel1->TabItem2);
    // The user types the next address over the first.
    Corvel1->Edit5->selectAll();
    QTest::keyClicks(Corvel1->Edit5, address("http://127.0.0.1:%http/echo.html"));
    Corvel1->THTMLBtn->click();

    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join('\n')));
    const QString memo = Corvel1->ClientDataSet2->FieldByName("URLMemo")->AsString();
    // The page echo.html answers with the request headers in the form Name=[value], so the memo
    // shows exactly what the program sent.
    QVERIFY2(
        memo.contains("Accept=[text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8]"),
        qPrintable(memo));
    QVERIFY2(memo.contains("User-Agent=[Mozilla/3.0 (compatible; Indy Library)]"),
             qPrintable(memo));
    QVERIFY2(memo.contains("Cookie=[visit=yes]"), qPrintable(memo));
}

void PageFetchTest::failureReported_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    // timeoutMs is put into HTTPTimeoutMs before the fetch. It also sets the time limit checked in
    // failureReported.
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("HTTP error status") << "http://127.0.0.1:%http/missing.html"
                                       << "404 Not Found" << 500;
    QTest::newRow("nothing listens") << "http://127.0.0.1:%closed/page.html"
                                     << "refused" << 500;
    QTest::newRow("no answer in time") << "http://127.0.0.1:%http/slow.html"
                                       << "no answer within 0.5 seconds" << 500;
    QTest::newRow("too slow") << "http://127.0.0.1:%http/trickle.html"
                              << "too slow" << 500;
    QTest::newRow("certificate of an unknown CA") << "https://127.0.0.1:%untrusted/page.html"
                                                  << "SSL" << 500;
    QTest::newRow("redirect to another scheme")
        << "http://127.0.0.1:%http/toftp"
        << "answered 302 and sent it on to ftp://127.0.0.1/page.html" << 500;
    // Loops and long chains make many requests, so these rows get 5 seconds instead of 500 ms.
    QTest::newRow("redirect loop") << "http://127.0.0.1:%http/loop"
                                   << "answered 302 and sent it on in a loop" << 5000;
    QTest::newRow("redirects without end")
        << "http://127.0.0.1:%http/chain/1"
        << "answered 301 and sent it on more than 10 times" << 5000;
    QTest::newRow("neither http nor https") << "httpx://127.0.0.1:%http/page.html"
                                            << "only http and https" << 500;
    QTest::newRow("local file") << "file:///tmp/page.html" << "only http and https" << 500;
    QTest::newRow("http inside, no scheme") << "127.0.0.1:%http/http.html"
                                            << "only http and https" << 500;
    // Time enough to read far past the limit: it is the size that stops them.
    QTest::newRow("200 MB page") << "http://127.0.0.1:%http/big.html"
                                 << "larger than 10 MB" << 20000;
    QTest::newRow("endless page") << "http://127.0.0.1:%http/endless.html"
                                  << "larger than 10 MB" << 20000;
    QTest::newRow("gzip bomb") << "http://127.0.0.1:%http/bomb.html"
                               << "larger than 10 MB" << 20000;
}

void PageFetchTest::failureReported() {
    QFETCH(QString, url);
    QFETCH(QString, reason);
    QFETCH(int, timeoutMs);
    TempDataRoot root;
    writeRecords(root.path(), address(url), "Kept Name");
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // Every row starts from a record named "Kept Name", which must survive the failure.
    Corvel1->HTTPTimeoutMs = timeoutMs;
    TClientDataSet* urls = Corvel1->ClientDataSet2;
    QElapsedTimer clock;
    clock.start();
    // While a request is under way the button cannot start a second one.
    bool enabledMeanwhile = false;
    QTimer peek;
    peek.setSingleShot(true);
    connect(&peek, &QTimer::timeout, [&] { enabledMeanwhile = Corvel1->THTMLBtn->isEnabled(); });
    peek.start(200);
    // Memory growth is measured across the fetch. A 200 MB page or a gzip bomb read in whole would
    // pass the 100 MB bound checked below.
    const MemoryWatch memory;

    fetchOn(Corvel1->TabItem2);

    // For example, a 500 ms timeout must fail within 5 seconds.
    QVERIFY(clock.elapsed() < timeoutMs + 4500);
    QVERIFY2(memory.growth() < 100 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes more").arg(memory.growth())));
    // Only this row is sure to still be under way at 200 ms. Other failures can end before the
    // timer fires.
    if (QByteArray(QTest::currentDataTag()) == "no answer in time")
        QVERIFY(!enabledMeanwhile);
    // Exactly one error is expected, so a failure that is reported twice also fails the test.
    QCOMPARE(program.errors().size(), 1);
    const QString error = program.errors().first();
    // The message must name the address as it was entered, without surrounding blanks.
    QVERIFY2(error.contains(address(url).trimmed()), qPrintable(error));
    QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
    // The record stays in edit with nothing fetched.
    QCOMPARE(urls->State(), DataSetState::Edit);
    QVERIFY(urls->FieldByName("URLMemo")->IsNull());
    QCOMPARE(urls->FieldByName("LocationName")->AsString(), QString("Kept Name"));
}

QTEST_MAIN(PageFetchTest)
#include "tst_pagefetch.moc"
