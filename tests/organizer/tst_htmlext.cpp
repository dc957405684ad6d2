// The link-extraction window: the links of the current bookmark's stored page, sorted by kind,
// opening a web link, fetching a picture link from a local web server and taking the picture
// as the bookmark's icon.

#include "core/Corvel.h"
#include "organizer/HTMLExt.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

namespace {
// Collects the item texts in row order so that a whole list can be checked with one QCOMPARE; an
// empty list gives an empty QStringList.
QStringList texts(const QListWidget* list) {
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t.append(list->item(i)->text());
    return t;
}

// Clicks the entry with this text like a user.
void clickEntry(QListWidget* list, const QString& text) {
    // Exact, case-sensitive match. The check below needs exactly one hit, so a missing or repeated
    // text fails with that text as the message. QVERIFY2 only returns from this helper, and the
    // calling test then goes on.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    // The entry is scrolled into view first. visualItemRect is in viewport coordinates, and a
    // rectangle outside the viewport would make the click below miss.
    list->scrollToItem(found.first());
    const QRect r = list->visualItemRect(found.first());
    // A real press and release on the viewport runs the same click handlers a user would, which
    // setCurrentRow alone does not.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Encodes a solid w x h picture as PNG bytes in memory. pictureFetchAndSelect hashes the saved
// file against a fresh call, so it relies on the same size giving the same bytes each time.
QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 3 x 2 GIF: a format Qt reads but does not write.
const QByteArray kGif = QByteArray::fromHex("47494638396103000200f00000ff00000000ff21f90400000000002c"
                                            "0000000003000200000203841150003b");

// Whether only the owner may read or write the file.
bool ownerOnly(const QString& path) {
    // Only the read and write bits of group and others count; execute bits are ignored. A file
    // that does not exist gives false, so a missing file never passes.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    return QFileInfo::exists(path) && !(QFile::permissions(path) & others);
}

// A web server on 127.0.0.1 in the test's own thread: "/pic.png", "/other/pic.png", "/.png",
// "/other/.png" and "/anim.gif" are pictures, "/sound.mp3" is no picture, "/huge.png" announces 200 MB, anything else is 404.
class PictureServer : public QTcpServer {
public:
    // listen() with no port takes a free port on the loopback address; tests check isListening()
    // before using base().
    PictureServer() {
        listen(QHostAddress::LocalHost);
        // Every waiting connection gets its own readyRead handler. The sockets come from
        // nextPendingConnection and are children of the server, so they go away with the server at
        // the end of the test.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [s] { answer(s); });
        });
    }
    QString base() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

private:
    // Takes the second space-separated word of whatever has arrived as the path, e.g. "GET
    // /pic.png HTTP/1.1" gives "/pic.png". A request with no space gives an empty path, which ends
    // in the 404 branch.
    static void answer(QTcpSocket* s) {
        const QByteArray request = s->readAll();
        const QByteArray path = request.split(' ').value(1);
        // The announced length is a separate argument, so Content-Length can differ from the body
        // actually written.
        auto reply = [s](const QByteArray& status, const QByteArray& type, const QByteArray& body,
                         qint64 length) {
            s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                     "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" + body);
        };
        // Each known path gets a fixed answer. The 17 and 24 are the byte lengths of the two
        // literal bodies, so those replies are complete.
        if (path == "/anim.gif")
            reply("200 OK", "image/gif", kGif, kGif.size());
        else if (path == "/pic.png" || path == "/other/pic.png" || path == "/.png" ||
                 path == "/other/.png")
            reply("200 OK", "image/png", pngOf(40, 20), pngOf(40, 20).size());
        else if (path == "/sound.mp3")
            reply("200 OK", "audio/mpeg", "ID3 not a picture", 17);
        else if (path == "/huge.png")
            reply("200 OK", "image/png", QByteArray(65536, 'x'), 200LL * 1024 * 1024);
        else
            reply("404 Not Found", "text/html", "<title>Not Found</title>", 24);
    }
};
} // namespace

// init and cleanup give every test function, and every data row, a fresh session, so files written
// by one test never reach the next.
class HtmlExtTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_session.begin(); }
    void cleanup() { m_session.end(); }

    void fixturePageListsByKind();
    void workingDomain_data();
    void workingDomain();
    void boundsOfTheScan_data();
    void boundsOfTheScan();
    void openingWebLinks_data();
    void openingWebLinks();
    void pictureFetchAndSelect();
    void aPictureNamedByItsDotOnly();
    void aPictureThatCannotBeFetched_data();
    void aPictureThatCannotBeFetched();
    void pressedAgainForAnotherBookmark();

private:
    // Logs in with one bookmark holding the page address and source, and shows the window
    // with the editor's "Add Icon to Url" button.
    void showFor(const QString& address, const QString& source) {
        // The Samples folder must exist before writeTable can create Urls.cds in it.
        QDir().mkpath(m_session.root() + "/Samples");
        // A bookmark row of 14 columns: column 0 is its name, 1 its address and 8 the stored page
        // source that the window scans; the rest stay null.
        QVariantList row(14);
        row[0] = QStringLiteral("Page");
        row[1] = address;
        row[8] = source;
        writeTable(m_session.root() + "/Samples/Urls.cds", "Urls.cds", {row});
        // The bookmark must be current in the editor, which Edit5 showing its address confirms,
        // before TUPictBtn opens the window for it.
        QVERIFY(m_session.logIn());
        Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem2);
        QCOMPARE(Corvel1->Edit5->text(), address);
        Corvel1->TUPictBtn->click();
        QVERIFY(HtmlExt1->isVisible());
    }
    SessionPerTest m_session;
};

// Each link kind lands in its own list: web pages in ListBox1, ftp links in ListBox2 and pictures
// in ListBox3. Relative links get the working domain put in front.
void HtmlExtTest::fixturePageListsByKind() {
    const QString page = "<html><head><title>Fixture</title></head><body>\n"
                         "<a href=\"/docs/Page.hTm\">a relative page</a>\n"
                         "<img src=\"img/pic.gif?size=2\">\n"
                         "<a href=\"ftp://ftp.example.org/file.zip\">ftp</a>\n"
                         "<A HREF=\"FTP://FTP.EXAMPLE.ORG/UP.ZIP\">FTP</A>\n"
                         "<a href=\"//cdn.example.net/lib\">cdn</a>\n"
                         "<a href=\"/files/report.pdf\">no kind</a>\n"
                         "<a href=\"/docs/Page.hTm\">the same again</a>\n"
                         "<a href=index.html>unquoted</a>\n"
                         "<img SRC='Photos/Big.JPG'>\n"
                         "<a href=\"https://secure.example.com/\">secure</a>\n"
                         "<img src=\"img/stra\u00dfe.gif?x=1\">\n"
                         "</body></html>";
    showFor("http://www.example.org", page);
    // The working domain is the host part of the bookmark's address, without the scheme.
    QCOMPARE(HtmlExt1->WKDOMAIN, QString("www.example.org"));
    // A relative page gets the domain in front; "//" and https links stay as written. The
    // extension matches in any case ("hTm"), the repeated /docs/Page.hTm is listed once, and
    // report.pdf has no kind, so it is listed nowhere.
    QCOMPARE(texts(HtmlExt1->ListBox1),
             (QStringList{"www.example.org/docs/Page.hTm", "//cdn.example.net/lib",
                          "www.example.org/ndex.html", "https://secure.example.com/"}));
    // The ftp scheme matches in either case, and the text keeps the case it had in the page.
    QCOMPARE(texts(HtmlExt1->ListBox2),
             (QStringList{"ftp://ftp.example.org/file.zip", "FTP://FTP.EXAMPLE.ORG/UP.ZIP"}));
    // Query strings are cut from picture links ("?size=2", "?x=1"). SRC in capitals with single
    // quotes still counts, and a non-ASCII file name is kept as it stands.
    QCOMPARE(texts(HtmlExt1->ListBox3),
             (QStringList{"www.example.org/img/pic.gif", "www.example.org/Photos/Big.JPG",
                          QString::fromUtf8("www.example.org/img/stra\u00dfe.gif")}));
    // Every distinct raw link takes a slot, listed or not.
    QCOMPARE(HtmlExt1->HTTP[5], QString("/files/report.pdf"));
    QCOMPARE(HtmlExt1->HTTP[6], QString("ndex.html"));
    // Ten distinct raw links fill slots 0 to 9 in page order, with the query strings still on
    // them; the repeated /docs/Page.hTm takes no slot of its own, so slot 10 stays empty.
    QVERIFY(HtmlExt1->HTTP[10].isEmpty());
    // FindType also sets CUTLENGTHMEDIA as a side effect, and a path of no kind resets it to 0, so
    // the field only holds the last call's outcome.
    QCOMPARE(HtmlExt1->FindType("A/B.MP3?X.HTM"), QString("MEDIA"));
    QCOMPARE(HtmlExt1->CUTLENGTHMEDIA, 4);
    QCOMPARE(HtmlExt1->FindType("/FILES/REPORT.PDF"), QString());
    QCOMPARE(HtmlExt1->CUTLENGTHMEDIA, 0);
    // InStr counts from 1: searching "a<b<c" from position 3 finds the "<" at position 4, and from
    // position 5 nothing remains, which gives 0.
    QCOMPARE(THtmlExt1::InStr(3, "a<b<c", "<"), 4);
    QCOMPARE(THtmlExt1::InStr(5, "a<b<c", "<"), 0);

    // Shown again for an empty page: three empty lists.
    HtmlExt1->hide();
    // Memo1 holds the source that the window reads again each time it is shown, so clearing it and
    // showing the window again must empty all three lists.
    Corvel1->Memo1->setPlainText(QString());
    HtmlExt1->show();
    QCOMPARE(
        HtmlExt1->ListBox1->count() + HtmlExt1->ListBox2->count() + HtmlExt1->ListBox3->count(), 0);
}

// The domain is taken after trimming the spaces around the address and cutting at the first "/"
// after the scheme. A file address gives its first path segment, and an address with no scheme
// starts with its host.
void HtmlExtTest::workingDomain_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("domain");
    QTest::newRow("scheme and host") << "http://www.example.org"
                                     << "www.example.org";
    QTest::newRow("with a path") << "  https://www.example.org/a/b.htm "
                                 << "www.example.org";
    QTest::newRow("local page") << "file:///home/user/page.htm"
                                << "home";
    QTest::newRow("no scheme") << "www.example.org/path/x.htm"
                               << "www.example.org";
}

void HtmlExtTest::workingDomain() {
    QFETCH(QString, address);
    QFETCH(QString, domain);
    // A single relative page link shows that each address's domain is also the prefix put in front
    // of relative links.
    showFor(address, "<a href=\"x.htm\">");
    QCOMPARE(HtmlExt1->WKDOMAIN, domain);
    QCOMPARE(texts(HtmlExt1->ListBox1), QStringList{domain + "/x.htm"});
}

// Each row gives a page, how many web links ListBox1 must hold and the text of its last entry.
void HtmlExtTest::boundsOfTheScan_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("last");
    QString many;
    for (int i = 0; i < 600; ++i)
        many += QString("<a href=\"/p%1.htm\">").arg(i);
    QTest::newRow("600 links: the 501 slots") << many << 501 << "h/p500.htm";
    QString big;
    // Room for the whole page is reserved up front, since the loop below appends about 5 million
    // characters in small pieces.
    big.reserve(5 * 1024 * 1024 + 100);
    // Each chunk is a paragraph of 200 "w" followed by one link, so links recur throughout the
    // page and many lie past the scan limit.
    for (int i = 0; big.size() < 5 * 1024 * 1024; ++i)
        big += QString("<p>%1</p><a href=\"/q%2.htm\">x</a>").arg(QString(200, 'w')).arg(i);
    // Every link tag up to the first tag that begins past the 64,000th character.
    int linksInReach = 0;
    // Counts the links independently of the window. It walks each "<", counts those starting "<a",
    // and stops after the first tag whose 1-based position is over 64,000; that tag is still
    // counted when it is a link.
    for (qsizetype at = big.indexOf('<'); at >= 0; at = big.indexOf('<', at + 1)) {
        if (big.mid(at, 2) == "<a")
            ++linksInReach;
        if (at + 1 > 64000)
            break;
    }
    // The links are numbered from q0, so the last one listed is q(linksInReach - 1).
    QTest::newRow("5 MB page: as far as the limit")
        << big << linksInReach << QString("h/q%1.htm").arg(linksInReach - 1);
    // The second tag never closes with ">", so the scan stops there and only a.htm is listed.
    QTest::newRow("unterminated tag ends the scan")
        << "<a href=\"/a.htm\"> <a href=\"/b.htm\"" << 1 << "h/a.htm";
    QTest::newRow("lone < at the end") << "<a href=\"/a.htm\"><" << 1 << "h/a.htm";
    // With nothing between "src=" and ">", no link is listed, and the last-entry check is skipped
    // because the count is 0.
    QTest::newRow("marker with nothing after it") << "<img src=>" << 0 << "";
}

void HtmlExtTest::boundsOfTheScan() {
    QFETCH(QString, source);
    QFETCH(int, listed);
    QFETCH(QString, last);
    showFor("http://h", source);
    QCOMPARE(HtmlExt1->ListBox1->count(), listed);
    if (listed > 0)
        QCOMPARE(HtmlExt1->ListBox1->item(listed - 1)->text(), last);
}

// Each row gives the text of a ListBox1 entry and the address that a click must open.
void HtmlExtTest::openingWebLinks_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("opened"); // empty: refused
    QTest::newRow("relative") << "www.example.org/docs/Page.HTM"
                              << "http://www.example.org/docs/Page.HTM";
    QTest::newRow("two slashes") << "//cdn.example.net/lib"
                                 << "http://cdn.example.net/lib";
    QTest::newRow("https") << "https://secure.example.com/"
                           << "https://secure.example.com/";
    QTest::newRow("httpx scheme") << "httpx://evil.example.com/a.htm"
                                  << "";
}

void HtmlExtTest::openingWebLinks() {
    QFETCH(QString, entry);
    QFETCH(QString, opened);
    showFor("http://www.example.org", "<a href=\"" + entry.mid(entry.indexOf('/')) + "\">");
    HtmlExt1->ListBox1->clear();
    HtmlExt1->ListBox1->addItem(entry);
    // pages.opened collects the addresses opened while this object exists; here that covers the
    // click only.
    OpenedPages pages;
    clickEntry(HtmlExt1->ListBox1, entry);
    if (opened.isEmpty()) {
        QCOMPARE(pages.opened, QStringList());
        QCOMPARE(m_session.program()->errors().size(), 1);
        QVERIFY(m_session.program()->errors().first().contains(entry));
    } else {
        QCOMPARE(pages.opened, QStringList{opened});
        QCOMPARE(m_session.program()->errors(), QStringList());
    }
}

// One page lists six picture links on the local server: two good PNGs of the same file name, a
// 404, an oversized one, a non-picture and a GIF.
void HtmlExtTest::pictureFetchAndSelect() {
    PictureServer server;
    QVERIFY(server.isListening());
    const QString base = server.base();
    const QString pic = "http://" + base + "/pic.png";
    const QString other = "http://" + base + "/other/pic.png";
    const QString missing = "http://" + base + "/missing.png";
    const QString huge = "http://" + base + "/huge.png";
    // "/sound.mp3" is relative in the page, so it is listed as the working domain, which is
    // host:port, plus the path, with no scheme.
    const QString sound = base + "/sound.mp3";
    const QString gif = "http://" + base + "/anim.gif";
    showFor("http://" + base + "/index.htm",
            "<img src=\"" + pic + "\"><img src=\"" + other + "\"><img src=\"" + missing +
                "\"><img src=\"" + huge + "\"><img src=\"/sound.mp3\"><img src=\"" + gif + "\">");
    // The pictures stay in page order. Links that will fail to fetch are listed too, since listing
    // does not fetch them.
    QCOMPARE(texts(HtmlExt1->ListBox3), (QStringList{pic, other, missing, huge, sound, gif}));
    const QString images = m_session.root() + "/Images/";
    const QString urls = m_session.root() + "/Samples/Urls.cds";

    // Select before any picture was fetched: nothing saved, and the user is told why.
    const QString notShown = QStringLiteral("not the one of the highlighted link");
    // Highlighting a row only selects it. Select then has no fetched picture to save and reports
    // exactly one error.
    HtmlExt1->ListBox3->setCurrentRow(0);
    HtmlExt1->SelectBtn->click();
    QCOMPARE(QDir(images).entryList(QDir::Files), QStringList());
    QCOMPARE(m_session.program()->errors().size(), 1);
    QVERIFY(m_session.program()->errors().first().contains(notShown));

    // A click fetches the picture: the window title becomes the link and the picture is shown
    // fitted to the window; a double click on it turns fitting off.
    clickEntry(HtmlExt1->ListBox3, pic);
    QCOMPARE(HtmlExt1->windowTitle(), pic);
    QVERIFY(!HtmlExt1->Image1->pixmap().isNull());
    QVERIFY(HtmlExt1->PictureFitted());
    QTest::mouseDClick(HtmlExt1->Image1, Qt::LeftButton);
    QVERIFY(!HtmlExt1->PictureFitted());
    // Select saves the file under the Images folder, records its path in the bookmark's
    // URLIconLoct and hides the window. The file decodes to 40 x 20, matches the server's bytes
    // and is readable by the owner only.
    HtmlExt1->SelectBtn->click();
    QVERIFY(!HtmlExt1->isVisible());
    QCOMPARE(readColumn(urls, "URLIconLoct"), QStringList{images + "pic.png"});
    QCOMPARE(QImage(images + "pic.png").size(), QSize(40, 20));
    QCOMPARE(fileHash(images + "pic.png"), QCryptographicHash::hash(pngOf(40, 20), QCryptographicHash::Sha256));
    QVERIFY(ownerOnly(images + "pic.png"));

    // The same file name again: a name of its own; the first picture stays.
    const QByteArray first = fileHash(images + "pic.png");
    // The window is opened again for the same bookmark. other/pic.png has the same file name, so
    // it is saved as "pic (2).png", and the bookmark's icon path moves to that file.
    Corvel1->TUPictBtn->click();
    clickEntry(HtmlExt1->ListBox3, other);
    HtmlExt1->SelectBtn->click();
    QCOMPARE(readColumn(urls, "URLIconLoct"), QStringList{images + "pic (2).png"});
    QCOMPARE(fileHash(images + "pic.png"), first);

    // A link whose content is no picture: the caption changes, the error is reported.
    Corvel1->TUPictBtn->click();
    // The caption follows the link even though the content is not a picture. The error count goes
    // from 1 to 2, and the stored icon path is unchanged.
    clickEntry(HtmlExt1->ListBox3, sound);
    QCOMPARE(HtmlExt1->windowTitle(), sound);
    QCOMPARE(m_session.program()->errors().size(), 2);
    QCOMPARE(readColumn(urls, "URLIconLoct"), QStringList{images + "pic (2).png"});

    // A GIF (read, not written, by the toolkit) is kept byte for byte under its own name.
    clickEntry(HtmlExt1->ListBox3, gif);
    QCOMPARE(HtmlExt1->PictureLink(), gif);
    HtmlExt1->SelectBtn->click();
    QVERIFY2(!HtmlExt1->isVisible(), qPrintable(m_session.program()->errors().join('\n')));
    QCOMPARE(readColumn(urls, "URLIconLoct"), QStringList{images + "anim.gif"});
    QFile saved(images + "anim.gif");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), kGif);
    QCOMPARE(QImage(images + "anim.gif").size(), QSize(3, 2));
    QVERIFY(ownerOnly(images + "anim.gif"));
    QCOMPARE(m_session.program()->errors().size(), 2);
}

// A picture whose name is all extension (".png") is numbered after it, as any file name whose
// only dot leads is: ".png (2)".
void HtmlExtTest::aPictureNamedByItsDotOnly() {
    // The first ".png" is saved under its own name. The second file of the same name gets " (2)"
    // after the whole name, because its only dot leads it.
    PictureServer server;
    QVERIFY(server.isListening());
    const QString first = "http://" + server.base() + "/.png";
    const QString second = "http://" + server.base() + "/other/.png";
    showFor("http://" + server.base() + "/index.htm",
            "<img src=\"" + first + "\"><img src=\"" + second + "\">");
    const QString images = m_session.root() + "/Images/";
    const QString urls = m_session.root() + "/Samples/Urls.cds";
    clickEntry(HtmlExt1->ListBox3, first);
    HtmlExt1->SelectBtn->click();
    QCOMPARE(readColumn(urls, "URLIconLoct"), QStringList{images + ".png"});
    Corvel1->TUPictBtn->click();
    clickEntry(HtmlExt1->ListBox3, second);
    HtmlExt1->SelectBtn->click();
    QVERIFY2(!HtmlExt1->isVisible(), qPrintable(m_session.program()->errors().join('\n')));
    QCOMPARE(readColumn(urls, "URLIconLoct"), QStringList{images + ".png (2)"});
    QCOMPARE(QImage(images + ".png").size(), QSize(40, 20));
}

// A picture that cannot be fetched changes nothing shown; each click says why, and Select says
// that the highlighted link's picture could not be fetched (not that it is still to be fetched).
void HtmlExtTest::aPictureThatCannotBeFetched_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("why");
    QTest::newRow("not found") << "/missing.png" << "the server answered 404 Not Found";
    // The server announces 200 MB but sends 64 KB, so this row depends on the announced length
    // being over 10 MB.
    QTest::newRow("too large") << "/huge.png" << "the page is larger than 10 MB; nothing was kept";
}

// A good picture is fetched first, so each failure must leave it shown. Then the failing link is
// clicked twice, and Select is pressed after each click.
void HtmlExtTest::aPictureThatCannotBeFetched() {
    QFETCH(QString, path);
    QFETCH(QString, why);
    PictureServer server;
    QVERIFY(server.isListening());
    const QString pic = "http://" + server.base() + "/pic.png";
    const QString failing = "http://" + server.base() + path;
    showFor("http://" + server.base() + "/index.htm",
            "<img src=\"" + pic + "\"><img src=\"" + failing + "\">");
    clickEntry(HtmlExt1->ListBox3, pic);
    // Reads the error list again on each call, so every check sees the errors logged so far.
    auto errors = [this] { return m_session.program()->errors(); };
    QCOMPARE(errors(), QStringList());

    const QString reason = "Could not get the page " + failing + ": " + why;
    // Errors grow by one per click and one per Select: 1 and 2 in the first round, 3 and 4 in the
    // second. The title and PictureLink stay on the good picture, and the window stays open.
    for (int click = 1; click <= 2; ++click) {
        clickEntry(HtmlExt1->ListBox3, failing);
        QCOMPARE(errors().size(), 2 * click - 1);
        QCOMPARE(errors().last(), "The picture could not be fetched: " + reason);
        QCOMPARE(HtmlExt1->windowTitle(), pic);
        QCOMPARE(HtmlExt1->PictureLink(), pic);
        HtmlExt1->SelectBtn->click();
        QVERIFY(HtmlExt1->isVisible());
        QCOMPARE(errors().size(), 2 * click);
        QCOMPARE(errors().last(),
                 "The picture of the highlighted link could not be fetched: " + reason);
    }
    // No file was written and the bookmark's single icon path is still empty, since no Select
    // succeeded.
    QCOMPARE(QDir(m_session.root() + "/Images").entryList(QDir::Files), QStringList());
    QCOMPARE(readColumn(m_session.root() + "/Samples/Urls.cds", "URLIconLoct"), QStringList{""});

    // The picture that was fetched is still the one Select takes for its own link.
    clickEntry(HtmlExt1->ListBox3, pic);
    HtmlExt1->SelectBtn->click();
    QVERIFY(!HtmlExt1->isVisible());
    QCOMPARE(readColumn(m_session.root() + "/Samples/Urls.cds", "URLIconLoct"),
             QStringList{m_session.root() + "/Images/pic.png"});
}

// "Add Icon to Url" pressed for a second bookmark while the window is open lists the second
// bookmark's page, and Select gives the second bookmark the picture of its own page.
void HtmlExtTest::pressedAgainForAnotherBookmark() {
    // Two bookmarks with their own pages: the first holds only a PNG, the second a relative page
    // link and a GIF. The first row stays current after login.
    PictureServer server;
    QVERIFY(server.isListening());
    const QString first = "http://" + server.base() + "/a.htm";
    const QString second = "http://" + server.base() + "/b.htm";
    const QString pic = "http://" + server.base() + "/pic.png";
    const QString gif = "http://" + server.base() + "/anim.gif";
    QDir().mkpath(m_session.root() + "/Samples");
    QVariantList a(14), b(14);
    a[0] = QStringLiteral("First");
    a[1] = first;
    a[8] = "<img src=\"" + pic + "\">";
    b[0] = QStringLiteral("Second");
    b[1] = second;
    b[8] = "<a href=\"/b/next.htm\"><img src=\"" + gif + "\">";
    const QString urls = m_session.root() + "/Samples/Urls.cds";
    writeTable(urls, "Urls.cds", {a, b});
    QVERIFY(m_session.logIn());
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem2);
    QCOMPARE(Corvel1->Edit5->text(), first);
    Corvel1->TUPictBtn->click();
    QVERIFY(HtmlExt1->isVisible());
    QCOMPARE(texts(HtmlExt1->ListBox3), QStringList{pic});
    QCOMPARE(texts(HtmlExt1->ListBox1), QStringList());
    // The first bookmark's picture is fetched, and the window is left open on purpose.
    clickEntry(HtmlExt1->ListBox3, pic);

    // TUNextBtn makes the second bookmark current. Pressing TUPictBtn again while the window is
    // visible must list the second page, with the domain taken from its address.
    Corvel1->TUNextBtn->click();
    QCOMPARE(Corvel1->Edit5->text(), second);
    Corvel1->TUPictBtn->click();
    QVERIFY(HtmlExt1->isVisible());
    QCOMPARE(HtmlExt1->WKDOMAIN, server.base());
    QCOMPARE(texts(HtmlExt1->ListBox1), QStringList{server.base() + "/b/next.htm"});
    QCOMPARE(texts(HtmlExt1->ListBox3), QStringList{gif});
    clickEntry(HtmlExt1->ListBox3, gif);
    // Select gives the GIF to the second row only: the first row's icon path stays empty, the URL
    // order is unchanged, and no error was logged on the way.
    HtmlExt1->SelectBtn->click();
    QVERIFY2(!HtmlExt1->isVisible(), qPrintable(m_session.program()->errors().join('\n')));
    QCOMPARE(readColumn(urls, "URL"), (QStringList{first, second}));
    QCOMPARE(readColumn(urls, "URLIconLoct"),
             (QStringList{"", m_session.root() + "/Images/anim.gif"}));
    QFile saved(m_session.root() + "/Images/anim.gif");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), kGif);
    QCOMPARE(m_session.program()->errors(), QStringList());
}

// Builds a main() that starts a QApplication and runs every private slot above, including the
// data-driven rows.
QTEST_MAIN(HtmlExtTest)
#include "tst_htmlext.moc"
