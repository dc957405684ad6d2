// The link to the Lite edition through the real main window: a peer on the loopback address
// plays the device. What the device sends (transfer files, an address, a mail account) and the
// Share tab's and account dialog's sends, with the bad cases each must refuse.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "mail/EMailSetup.h"
#include "platform/system/Clock.h"
#include "platform/tether/TetherConfig.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "support/testsupport.h"
#include "support/tetherpeer.h"

#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

namespace {
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30, 0));
const QString kDeviceCode = QStringLiteral("4455667788");
const QString kQuestion = QStringLiteral("Do You want to Replace all Data with Data just Sent ?");

// A logged-in program in a data root of its own with a few bookmarks, folders, lists, pages and
// accounts; message boxes recorded and answered with `yes`.
class Fixture {
public:
    Fixture() {
        Clock::setNow(kNow);
        QDir().mkpath(root.file("Samples"));
        writeTable(user("FavFolders.cds"), "FavFolders.cds",
                   {{QVariant(), "Work", 0, kNow, "B"}, {"Work", "Tools", 1, kNow, "B"}});
        writeTable(user("Urls.cds"), "Urls.cds",
                   {{"Old name", "http://tools.example/", "d", QVariant(), "Internet", "05-Keep",
                     "old", "s2", "memo", "Work", "Tools", 2, "2020"}});
        writeTable(user("Lists.cds"), "Lists.cds",
                   {{"Alpha", "Alpha's own", QVariant(), QVariant(), "Internet", "05-Keep",
                     " 8:00 AM", " 1 Minute", true, false, "2020"}});
        writeTable(user("ListDetl.cds"), "ListDetl.cds",
                   {{"Alpha", "a.example", "http://a.example/", "2020"}});
        writeTable(user("EMailCfg.cds"), "EMailCfg.cds",
                   {{"Work", "pop.work", 995, "me", "stored1", "me@work", "smtp.work", 465,
                     "Simple Login", "me", "stored2", "x"}});
        program = std::make_unique<ProgramUnderTest>();
        DialogSeam::setMessageAnswer([this](const QString& text, int buttons) {
            asked.append(text);
            if (duringQuestion)
                duringQuestion();
            return (buttons & mbYes) ? int(yes ? mrYes : mrNo) : int(mrOk);
        });
        loggedIn = program->showAndLogIn();
    }
    ~Fixture() {
        program.reset();
        Clock::setNow(QDateTime());
    }
    QString user(const QString& name) const { return root.file(QStringLiteral("Samples/") + name); }
    QString code() const { return TetherSettings::Load(root.path()).code; }
    // A device that pairs with the program by its code and sends the resources.
    void deviceSends(const QList<QPair<QString, QByteArray>>& resources) {
        TetherPeer device(kDeviceCode);
        device.peerCode = code();
        device.looksAt(Corvel1->TethMangr1->DiscoveryPort());
        device.sendToFirst(resources);
        QTest::qWait(50); // delivered from the event loop
    }
    QStringList column(const QString& table, const QString& field) const {
        return readColumn(user(table), field);
    }

    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    bool loggedIn = false;
    bool yes = true;
    QStringList asked;
    std::function<void()> duringQuestion;
};

// The bytes of a transfer file of the catalogue's layout with these rows.
QByteArray transferFile(const QString& name, const QList<QVariantList>& rows) {
    QTemporaryDir dir;
    writeTable(dir.filePath(name), name, rows);
    QFile f(dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QList<QVariantList> kBookmarkRows{
    {"Work", "Tools", "Tools page", "http://tools.example/"},      // updates the existing one
    {"Work", "Tools", "Second", "http://second.example/"},          // new in an existing folder
    {"Work", "Reading", "A book", "http://book.example/"},          // new folder
    {"Work", "Reading", "Another", "http://another.example/"}};
const QList<QVariantList> kListRows{{"Alpha", "ignored", "http://a.example/"},
                                    {"Alpha", "ignored", "http://b.example/"},
                                    {"Beta", "Beta list", "http://c.example/"}};

QList<QPair<QString, QByteArray>> transferPair() {
    return {{QStringLiteral("FileTranBookMrks.cds"), transferFile("TranBookMrks.cds", kBookmarkRows)},
            {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", kListRows)}};
}

QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    out.sort();
    return out;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}
} // namespace

class TstLiteLink : public QObject {
    Q_OBJECT
private slots:
    void receivedFilesAreMergedOnceOnYes() {
        Fixture f;
        QVERIFY(f.loggedIn);
        // A filter of the tabs hides the existing bookmark; it still counts as present.
        Corvel1->ClientDataSet2->setFilter(QStringLiteral("[Folder] = 'Nothing'"));
        f.deviceSends(transferPair());
        QCOMPARE(f.asked, QStringList{kQuestion});
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        QCOMPARE(Corvel1->WKRECV_COUNT, 0);
        QVERIFY(!Corvel1->SKIP_FLG);

        const QStringList urls{"http://another.example/", "http://book.example/",
                               "http://second.example/", "http://tools.example/"};
        QCOMPARE(sorted(f.column("Urls.cds", "URL")), urls);
        QCOMPARE(f.column("Urls.cds", "LocationName").first(), QStringLiteral("Tools page"));
        QCOMPARE(f.column("Urls.cds", "Search2").first(), QStringLiteral("s2")); // kept
        QCOMPARE(f.column("Urls.cds", "Description").first(), QStringLiteral("Tools page Description"));
        QCOMPARE(f.column("FavFolders.cds", "Folder"), (QStringList{"Work", "Tools", "Reading"}));
        // The new folder hangs below "Work" and its bookmarks carry its own ID.
        QCOMPARE(f.column("FavFolders.cds", "PrntFolderID").last(), QStringLiteral("1"));
        QCOMPARE(f.column("FavFolders.cds", "BookOrEMail").last(), QStringLiteral("B"));
        QCOMPARE(f.column("Urls.cds", "FolderID"), (QStringList{"2", "2", "3", "3"}));
        QCOMPARE(f.column("Lists.cds", "ListName"), (QStringList{"Alpha", "Beta"}));
        QCOMPARE(f.column("Lists.cds", "ListDescription"), (QStringList{"Alpha's own", "Beta list"}));
        QCOMPARE(f.column("Lists.cds", "StartTime"), (QStringList{" 8:00 AM", ""}));
        QCOMPARE(sorted(f.column("ListDetl.cds", "URLLocation")),
                 (QStringList{"http://a.example/", "http://b.example/", "http://c.example/"}));
        QCOMPARE(f.column("ListDetl.cds", "URLName").last(), QStringLiteral("c.example"));

        // The same data again asks again and adds nothing twice.
        f.asked.clear();
        f.deviceSends(transferPair());
        QCOMPARE(f.asked, QStringList{kQuestion});
        QCOMPARE(f.column("Urls.cds", "URL").size(), 4);
        QCOMPARE(f.column("FavFolders.cds", "Folder").size(), 3);
        QCOMPARE(f.column("Lists.cds", "ListName").size(), 2);
        QCOMPARE(f.column("ListDetl.cds", "URLLocation").size(), 3);
        QVERIFY(f.program->errors().isEmpty());
    }

    void answeringNoKeepsTheFilesAndChangesNothing() {
        Fixture f;
        QVERIFY(f.loggedIn);
        f.yes = false;
        const QByteArray urls = fileHash(f.user("Urls.cds"));
        const QByteArray lists = fileHash(f.user("Lists.cds"));
        f.deviceSends(transferPair());
        QCOMPARE(f.asked, QStringList{kQuestion});
        QCOMPARE(fileHash(f.user("Urls.cds")), urls);
        QCOMPARE(fileHash(f.user("Lists.cds")), lists);
        QCOMPARE(readColumn(f.root.file("TranBookMrks.cds"), "URL").size(), 4);
        QCOMPARE(readColumn(f.root.file("TranLists.cds"), "URL").size(), 3);
        QCOMPARE(Corvel1->WKRECV_COUNT, 0);
    }

    // Files that are not the two transfer files of their layout are refused whole: nothing is
    // written outside the data root, nothing counts, no table changes.
    void badFilesAreRefused_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = transferFile("TranBookMrks.cds", kBookmarkRows);
        QTest::newRow("climbing name") << "File../../litelink-escape" << good;
        QTest::newRow("path") << "File/tmp/TranBookMrks.cds" << good;
        QTest::newRow("other name") << "FileUrls.cds" << good;
        QTest::newRow("not a table") << "FileTranBookMrks.cds" << QByteArray("hello, world");
        QTest::newRow("truncated") << "FileTranBookMrks.cds" << good.left(good.size() / 2);
        QTest::newRow("other layout") << "FileTranLists.cds" << good;
        QTest::newRow("empty") << "FileTranLists.cds" << QByteArray();
    }
    void badFilesAreRefused() {
        QFETCH(QString, description);
        QFETCH(QByteArray, bytes);
        Fixture f;
        QVERIFY(f.loggedIn);
        const QStringList before = filesUnder(f.root.path());
        const QByteArray urls = fileHash(f.user("Urls.cds"));
        f.deviceSends({{description, bytes}, {description, bytes}});
        QCOMPARE(f.program->errors().size(), 2);
        QVERIFY2(f.program->errors().first().contains(QLatin1String("refused")),
                 qPrintable(f.program->errors().first()));
        QVERIFY(f.asked.isEmpty());
        QCOMPARE(Corvel1->WKRECV_COUNT, 0);
        QCOMPARE(filesUnder(f.root.path()), before);
        QVERIFY(!QFile::exists(f.root.file("../litelink-escape")));
        QVERIFY(!QFile::exists(f.root.file("../../litelink-escape")));
        QCOMPARE(fileHash(f.user("Urls.cds")), urls);
    }

    // A transfer file of another layout already in the data root stops the merge before any
    // table changes.
    void aForeignTransferFileStopsTheMerge() {
        Fixture f;
        QVERIFY(f.loggedIn);
        writeTable(f.root.file("TranLists.cds"), "Urls.cds", {{"x", "http://x.example/"}});
        const QByteArray pages = fileHash(f.user("ListDetl.cds"));
        QVERIFY(!Guarded([] { Corvel1->AddListURLs(); }));
        QVERIFY(f.program->errors().first().contains(QLatin1String("was not taken over")));
        QCOMPARE(fileHash(f.user("ListDetl.cds")), pages);
        QVERIFY(!Corvel1->ClientDataSet14->Active());
        QVERIFY(Corvel1->ClientDataSet5->Active());
    }

    void anAddressOpensOnlyWhenItIsAWebAddress_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << QByteArray("http://example.com/page?a=1\r\n") << true;
        QTest::newRow("https") << QByteArray("https://example.com/\nsecond line\n") << true;
        QTest::newRow("file") << QByteArray("file:///etc/passwd\n") << false;
        QTest::newRow("javascript") << QByteArray("javascript:alert(1)\n") << false;
        QTest::newRow("no scheme") << QByteArray("example.com\n") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void anAddressOpensOnlyWhenItIsAWebAddress() {
        QFETCH(QByteArray, text);
        QFETCH(bool, opened);
        Fixture f;
        QVERIFY(f.loggedIn);
        OpenedPages pages;
        f.deviceSends({{QStringLiteral("Text"), text}});
        if (opened) {
            QCOMPARE(pages.urls.size(), 1);
            QCOMPARE(pages.urls.first().toString(), QString::fromUtf8(text).section('\n', 0, 0).trimmed());
            QVERIFY(f.program->errors().isEmpty());
        } else {
            QVERIFY(pages.urls.isEmpty());
            QCOMPARE(f.program->errors().size(), 1);
            QVERIFY(f.program->errors().first().contains(QLatin1String("was not opened")));
        }
    }

    void anAccountUpdatesOrAppends() {
        Fixture f;
        QVERIFY(f.loggedIn);
        // Empty lines leave the old values; the name is trimmed; ports become numbers.
        f.deviceSends({{QStringLiteral("EMail"),
                        "|##|\n Work \npop.new\n\n\nstoredX\n\n\n2525\n\n\n\n"}});
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        QCOMPARE(f.column("EMailCfg.cds", "AccountName"), QStringList{"Work"});
        QCOMPARE(f.column("EMailCfg.cds", "POPServer"), QStringList{"pop.new"});
        QCOMPARE(f.column("EMailCfg.cds", "POPPort"), QStringList{"995"});
        QCOMPARE(f.column("EMailCfg.cds", "POPPassword"), QStringList{"storedX"});
        QCOMPARE(f.column("EMailCfg.cds", "SMTPPort"), QStringList{"2525"});
        QCOMPARE(f.column("EMailCfg.cds", "SMTPPassword"), QStringList{"stored2"});
        QCOMPARE(Corvel1->Label1->text(), QStringLiteral("EMail Account - Work Added to Vantrel"));

        f.deviceSends({{QStringLiteral("EMail"),
                        "|##|\r\nHome\r\npop.home\r\n110\r\nhome\r\npw\r\nme@home\r\nsmtp.home\r\n25\r\n"
                        "None\r\nhome\r\npw2\r\n"}});
        QCOMPARE(f.column("EMailCfg.cds", "AccountName"), (QStringList{"Work", "Home"}));
        QCOMPARE(f.column("EMailCfg.cds", "SMTPType").last(), QStringLiteral("None"));
        QCOMPARE(f.column("EMailCfg.cds", "SMTPPassword").last(), QStringLiteral("pw2"));
        QCOMPARE(Corvel1->Label1->text(), QStringLiteral("EMail Account - Home Added to Vantrel"));
    }

    void aBadAccountTextChangesNothing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("eleven lines") << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\n25\nNone\na\n");
        QTest::newRow("thirteen lines") << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\n25\nNone\na\np\nx\n");
        QTest::newRow("port 70000") << QByteArray("|##|\nWork\npop\n70000\na\np\ne\ns\n25\nNone\na\np\n");
        QTest::newRow("port text") << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\nabc\nNone\na\np\n");
        QTest::newRow("no marker") << QByteArray("####\nWork\npop\n110\na\np\ne\ns\n25\nNone\na\np\n");
        QTest::newRow("no name") << QByteArray("|##|\n  \npop\n110\na\np\ne\ns\n25\nNone\na\np\n");
        QTest::newRow("long password")
            << QByteArray("|##|\nWork\npop\n110\na\n" + QByteArray(21, 'p') + "\ne\ns\n25\nNone\na\np\n");
    }
    void aBadAccountTextChangesNothing() {
        QFETCH(QByteArray, text);
        Fixture f;
        QVERIFY(f.loggedIn);
        const QByteArray before = fileHash(f.user("EMailCfg.cds"));
        f.deviceSends({{QStringLiteral("EMail"), text}});
        QCOMPARE(f.program->errors().size(), 1);
        QVERIFY2(f.program->errors().first().contains(QLatin1String("was not taken")),
                 qPrintable(f.program->errors().first()));
        QCOMPARE(fileHash(f.user("EMailCfg.cds")), before);
        QVERIFY(!EMailSet1->ClientDataSet11->Active());
    }

    // Resources that arrive while the question is open wait for it; past a bound the rest are
    // refused with one message.
    void resourcesDuringTheQuestionWait() {
        Fixture f;
        QVERIFY(f.loggedIn);
        OpenedPages pages;
        f.yes = false;
        f.duringQuestion = [&] {
            for (int i = 0; i < 1000; ++i)
                Corvel1->TetheringAppProfile1ResourceReceived(
                    {QStringLiteral("Text"), "http://burst.example/" + QByteArray::number(i), {}});
            QVERIFY(pages.urls.isEmpty());
        };
        f.deviceSends(transferPair());
        QCOMPARE(f.asked, QStringList{kQuestion});
        QCOMPARE(pages.urls.size(), 16);
        QCOMPARE(pages.urls.first().toString(), QStringLiteral("http://burst.example/0"));
        QCOMPARE(f.program->errors().size(), 1);
        QVERIFY(f.program->errors().first().contains(QLatin1String("more than the program can take")));
    }
};

QTEST_MAIN(TstLiteLink)
#include "tst_litelink.moc"
