// The link to the Lite edition through the real main window: a peer on the loopback address
// plays the device. What the device sends (transfer files, an address, a mail account) and the
// Share tab's and account dialog's sends, with the bad cases each must refuse.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "mail/EMailSetup.h"
#include "platform/system/Clock.h"
#include "platform/tether/TetherConfig.h"
#include "platform/ui/Dialogs.h"
#include "forms/TableCatalogue.h"
#include "platform/ui/ErrorReporter.h"
#include "support/testsupport.h"
#include "support/tetherpeer.h"

#include "core/SetOptions.h"
#include "organizer/LiteTransfer.h"

#include <QComboBox>
#include <QDirIterator>
#include <QListWidget>
#include <QPushButton>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <utility>

namespace {
// Drives the program's link to the Lite edition from end to end. Each test builds a Fixture, which
// writes sample tables into a data root of its own, starts and logs in the program, and answers
// its message boxes. Deliveries go through deviceSends, where a fresh TetherPeer pairs by the
// program's code and sends resources. Sends from the program first call pairWith, which points the
// program's discovery at the peers, and then click a Send button on the Share tab or in the
// account dialog. Results are read back from the table files, from what the peers received, and
// from the status line and the recorded errors.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30, 0));
// The code the program is given for the device; a peer built with it and pairWith's default use
// the same one, so they pair unless a test passes another code.
const QString kDeviceCode = QStringLiteral("4455667788");
// The message shown before a delivery is merged; tests compare the recorded questions with it to
// count how often it was asked.
const QString kQuestion = QStringLiteral("Do You want to Replace all Data with Data just Sent ?");

// A logged-in program in a data root of its own with a few bookmarks, folders, lists, pages and
// accounts; message boxes recorded and answered with `yes`.
class Fixture {
public:
    // The rows of a table given replace the fixture's.
    explicit Fixture(const QMap<QString, QList<QVariantList>>& tables = {}) {
        // The clock is fixed for the fixture's lifetime so that the times the program stores agree
        // with the kNow values in the sample rows.
        Clock::setNow(kNow);
        // The sample tables are written into this folder of the data root; user() builds paths
        // into it.
        QDir().mkpath(root.file("Samples"));
        // Default tables: the top folder Work with Tools below it, one bookmark in Tools, the list
        // Alpha with one page, and the mail account Work.
        QMap<QString, QList<QVariantList>> rows{
            {"FavFolders.cds", {{QVariant(), "Work", 0, kNow, "B"}, {"Work", "Tools", 1, kNow, "B"}}},
            {"Urls.cds",
             {{"Old name", "http://tools.example/", "d", QVariant(), "Internet", "05-Keep", "old",
               "s2", "memo", "Work", "Tools", 2, "2020"}}},
            {"Lists.cds",
             {{"Alpha", "Alpha's own", QVariant(), QVariant(), "Internet", "05-Keep", " 8:00 AM",
               " 1 Minute", true, false, "2020"}}},
            {"ListDetl.cds", {{"Alpha", "a.example", "http://a.example/", "2020"}}},
            {"EMailCfg.cds",
             {{"Work", "pop.work", 995, "me", "stored1", "me@work", "smtp.work", 465,
               "Simple Login", "me", "stored2", "x"}}}};
        // QMap::insert with a map replaces the value of each key present in both, so a table
        // passed by the test takes the place of the default one and the others stay.
        rows.insert(tables);
        for (auto table = rows.cbegin(); table != rows.cend(); ++table)
            writeTable(user(table.key()), table.key(), table.value());
        // Created after the tables are written, so the program finds them when it logs in.
        program = std::make_unique<ProgramUnderTest>();
        // The answer hook records each message, runs duringQuestion while the box is still open (a
        // test can act in that window), and answers Yes or No by `yes` only when Yes is offered;
        // any other box gets Ok.
        DialogSeam::setMessageAnswer([this](const QString& text, int buttons) {
            asked.append(text);
            if (duringQuestion)
                duringQuestion();
            return (buttons & mbYes) ? int(yes ? mrYes : mrNo) : int(mrOk);
        });
        // Tests check loggedIn first, because nothing afterwards means anything if the login
        // failed.
        loggedIn = program->showAndLogIn();
    }
    ~Fixture() {
        // The program is destroyed while the fixed clock is still set; only then is the clock
        // reset to an empty QDateTime.
        program.reset();
        Clock::setNow(QDateTime());
    }
    QString user(const QString& name) const { return root.file(QStringLiteral("Samples/") + name); }
    // Read from the settings in the data root each time, so it reflects the code the program
    // actually uses.
    QString code() const { return TetherSettings::Load(root.path()).code; }
    // A device that pairs with the program by its code and sends the resources.
    void deviceSends(const QList<QPair<QString, QByteArray>>& resources) {
        // A new peer for each call; it goes out of scope at the end, after its resources have been
        // sent.
        TetherPeer device(kDeviceCode);
        // The device must know the program's own code, or the pairing fails.
        device.peerCode = code();
        // The peer looks for the program at the program's discovery port on the loopback address.
        device.looksAt(Corvel1->TethMangr1->DiscoveryPort());
        device.sendToFirst(resources);
        // The resources are taken from the event loop, so the wait lets the program merge or
        // refuse them before the test reads the tables.
        QTest::qWait(50); // delivered from the event loop
    }
    // The program pairs with the devices (by their code) and lists them on the Share tab.
    void pairWith(const QList<const TetherPeer*>& devices, const QString& deviceCode = kDeviceCode) {
        // A copy of the manager's config is edited and set back; only the targets and the interval
        // change.
        TetherConfig c = Corvel1->TethMangr1->config();
        c.discoveryTargets.clear();
        for (const TetherPeer* d : devices)
            c.discoveryTargets.append({QHostAddress::LocalHost, d->manager.DiscoveryPort()});
        // A short discovery time keeps each pairing round quick.
        c.discoveryMs = 200;
        Corvel1->TethMangr1->setConfig(c);
        // Stored as the code typed for the device; a test passes another code to make the pairing
        // fail.
        TetherSettings::SetPeerCode(root.path(), deviceCode);
        // The status line is captured before FindList, so the wait below ends on any change: a
        // listed peer on success or a new text on failure.
        const QString status = Corvel1->Label1->text();
        Corvel1->FindList();
        // Discovery, then pairing one device after the other, then the peer list.
        waitFor([&] { return SetOptn1->CMBUSERS->count() > 0 || Corvel1->Label1->text() != status; });
        // Leaves time for the rest of the pairing round after the first sign of it.
        QTest::qWait(100);
    }
    QStringList column(const QString& table, const QString& field) const {
        // The user's table file is read back from disk, so what is checked is what was saved, not
        // what the window shows.
        return readColumn(user(table), field);
    }
    // Every column of a table file of the user's folder.
    QList<QStringList> rows(const QString& table) const {
        QList<QStringList> columns;
        // The columns follow the catalogue's field order, so two snapshots of one table compare
        // column by column.
        for (const FieldDef& def : TableCatalogue::Fields(table))
            columns.append(column(table, def.name));
        return columns;
    }

    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    bool loggedIn = false;
    // Answer given to Yes/No questions; false makes the fixture decline the merge.
    bool yes = true;
    QStringList asked;
    // Run inside the answer hook while a message box is open; empty by default.
    std::function<void()> duringQuestion;
};

// The bytes of a transfer file of the catalogue's layout with these rows.
QByteArray transferFile(const QString& name, const QList<QVariantList>& rows) {
    // The temporary directory and the file in it are removed when the function returns; only the
    // bytes are kept.
    QTemporaryDir dir;
    // The name selects the catalogue's layout for the table, so the bytes have the same form as a
    // transfer file the device sends.
    writeTable(dir.filePath(name), name, rows);
    QFile f(dir.filePath(name));
    // An empty array if the file cannot be opened; the tests that use it then see an empty or
    // refused delivery.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Columns are parent folder, folder, bookmark name and address.
const QList<QVariantList> kBookmarkRows{
    {"Work", "Tools", "Tools page", "http://tools.example/"},      // updates the existing one
    {"Work", "Tools", "Second", "http://second.example/"},          // new in an existing folder
    {"Work", "Reading", "A book", "http://book.example/"},          // new folder
    {"Work", "Reading", "Another", "http://another.example/"}};
// Columns are list name, description and page address; the first Alpha row's description does not
// replace the existing list's, and Beta is new, so its description comes from its first row.
const QList<QVariantList> kListRows{{"Alpha", "ignored", "http://a.example/"},
                                    {"Alpha", "ignored", "http://b.example/"},
                                    {"Beta", "Beta list", "http://c.example/"}};

QList<QPair<QString, QByteArray>> transferPair() {
    // Each description is "File" followed by the table name, which is the form the program accepts
    // for a transfer file.
    return {{QStringLiteral("FileTranBookMrks.cds"), transferFile("TranBookMrks.cds", kBookmarkRows)},
            {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", kListRows)}};
}

QStringList filesUnder(const QString& dir) {
    QStringList out;
    // Hidden files and subfolders are included, so any file written anywhere under the root shows
    // up.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    // Sorted so that two listings compare equal regardless of the order in which the iterator
    // visits the files.
    out.sort();
    return out;
}

// A received transfer file's column.
QStringList receivedColumn(const TetherResource& r, const QString& field) {
    QTemporaryDir dir;
    // The bytes are written to a file so that readColumn can read them like any table file.
    QFile f(dir.filePath("t.cds"));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(r.Value);
    f.close();
    return readColumn(f.fileName(), field);
}

void check(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    // The item must be found exactly once; on failure only this helper returns, but QTest still
    // marks the test as failed.
    QVERIFY2(items.size() == 1, qPrintable(text));
    items.first()->setCheckState(Qt::Checked);
}

// Takes a copy and sorts it, for comparisons where the order of the rows does not matter.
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
        // Each test starts from a new Fixture, so no test depends on the tables or pairings of
        // another.
        QVERIFY(f.loggedIn);
        // A filter of the tabs hides the existing bookmark; it still counts as present.
        Corvel1->ClientDataSet2->setFilter(QStringLiteral("[Folder] = 'Nothing'"));
        f.deviceSends(transferPair());
        // One delivery of the two files asks the question exactly once.
        QCOMPARE(f.asked, QStringList{kQuestion});
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        // WKRECV_COUNT is back at 0 and SKIP_FLG is cleared once the merge is done.
        QCOMPARE(Corvel1->WKRECV_COUNT, 0);
        QVERIFY(!Corvel1->SKIP_FLG);

        const QStringList urls{"http://another.example/", "http://book.example/",
                               "http://second.example/", "http://tools.example/"};
        // Sorted because the order of the merged rows is not what is checked here, only that each
        // address is present once.
        QCOMPARE(sorted(f.column("Urls.cds", "URL")), urls);
        // The existing tools.example row took the delivered name instead of gaining a second row.
        QCOMPARE(f.column("Urls.cds", "LocationName").first(), QStringLiteral("Tools page"));
        QCOMPARE(f.column("Urls.cds", "Search2").first(), QStringLiteral("s2")); // kept
        // The description is the delivered name followed by " Description", which replaces the old
        // value "d".
        QCOMPARE(f.column("Urls.cds", "Description").first(), QStringLiteral("Tools page Description"));
        // The existing folders keep their places and the new folder Reading comes after them.
        QCOMPARE(f.column("FavFolders.cds", "Folder"), (QStringList{"Work", "Tools", "Reading"}));
        // The new folder hangs below "Work" and its bookmarks carry its own ID.
        QCOMPARE(f.column("FavFolders.cds", "PrntFolderID").last(), QStringLiteral("1"));
        QCOMPARE(f.column("FavFolders.cds", "BookOrEMail").last(), QStringLiteral("B"));
        // Tools has ID 2; Reading is the third folder and gets 3, and each of the two new
        // bookmarks there carries 3.
        QCOMPARE(f.column("Urls.cds", "FolderID"), (QStringList{"2", "2", "3", "3"}));
        QCOMPARE(f.column("Lists.cds", "ListName"), (QStringList{"Alpha", "Beta"}));
        QCOMPARE(f.column("Lists.cds", "ListDescription"), (QStringList{"Alpha's own", "Beta list"}));
        // The existing Alpha keeps its start time; Beta, created by the merge, has none.
        QCOMPARE(f.column("Lists.cds", "StartTime"), (QStringList{" 8:00 AM", ""}));
        QCOMPARE(sorted(f.column("ListDetl.cds", "URLLocation")),
                 (QStringList{"http://a.example/", "http://b.example/", "http://c.example/"}));
        QCOMPARE(f.column("ListDetl.cds", "URLName").last(), QStringLiteral("c.example"));

        // The same data again asks again and adds nothing twice.
        f.asked.clear();
        // The second delivery is identical, so any growth in the row counts below would mean a
        // duplicate.
        f.deviceSends(transferPair());
        QCOMPARE(f.asked, QStringList{kQuestion});
        QCOMPARE(f.column("Urls.cds", "URL").size(), 4);
        QCOMPARE(f.column("FavFolders.cds", "Folder").size(), 3);
        QCOMPARE(f.column("Lists.cds", "ListName").size(), 2);
        QCOMPARE(f.column("ListDetl.cds", "URLLocation").size(), 3);
        QVERIFY(f.program->errors().isEmpty());
    }

    // Values with blanks at either end are looked up and stored trimmed (blanks only are
    // empty): the user's records are found, and a second delivery changes no table.
    void blanksAroundValuesAreMergedOnce() {
        // Covers leading and trailing blanks in folder names, in list names and in addresses.
        Fixture f;
        QVERIFY(f.loggedIn);
        const QList<QPair<QString, QByteArray>> files{
            {QStringLiteral("FileTranBookMrks.cds"),
             transferFile("TranBookMrks.cds",
                          {{" Work", "Tools ", "Tools page", " http://tools.example/"},
                           {"Work ", " Reading ", "A book", "http://book.example/ "},
                           {"   ", " Top", "Up", " http://top.example/"},
                           {"Work", "Tools", "Evil", "http://evil.example/\nIconFile=x"}})},
            {QStringLiteral("FileTranLists.cds"),
             transferFile("TranLists.cds", {{" Alpha ", "x", "http://a.example/ "},
                                            {"Beta ", "Beta list", " http://c.example/"}})}};
        // The row with only blanks as its parent is stored with an empty parent, so Top ends up at
        // the top level.
        f.deviceSends(files);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        // The line break inside the last address is removed and the two parts are joined; the
        // blanks around the other addresses are gone.
        QCOMPARE(sorted(f.column("Urls.cds", "URL")),
                 (QStringList{"http://book.example/", "http://evil.example/IconFile=x",
                              "http://tools.example/", "http://top.example/"}));
        QCOMPARE(f.column("FavFolders.cds", "Folder"), (QStringList{"Work", "Tools", "Reading", "Top"}));
        // Reading hangs under Work although it was sent as "Work " and " Reading ".
        QCOMPARE(f.column("FavFolders.cds", "ParentFldr"), (QStringList{"", "Work", "Work", ""}));
        QCOMPARE(f.column("Lists.cds", "ListName"), (QStringList{"Alpha", "Beta"}));
        QCOMPARE(sorted(f.column("ListDetl.cds", "URLLocation")),
                 (QStringList{"http://a.example/", "http://c.example/"}));
        // A snapshot of every column of the four tables after the first delivery.
        const QStringList tables{"Urls.cds", "FavFolders.cds", "Lists.cds", "ListDetl.cds"};
        QList<QList<QStringList>> first;
        for (const QString& table : tables)
            first.append(f.rows(table));

        // The same bytes again must leave each table exactly as in the snapshot.
        f.deviceSends(files);
        QVERIFY(f.program->errors().isEmpty());
        // The table name is the failure message, so a failing run shows which table changed.
        for (qsizetype i = 0; i < tables.size(); ++i)
            QVERIFY2(f.rows(tables.at(i)) == first.at(i), qPrintable(tables.at(i)));
    }

    // A page of a new list before pages of an existing list: the merge sees every page whatever
    // the Lists tab shows meanwhile, and the same files again add nothing, in either order.
    void pagesAfterANewListAreFoundAgain_data() {
        // Each row is a list name, a description and a page address, in delivery order.
        QTest::addColumn<QList<QVariantList>>("rows");
        // The new list Gamma comes first, then pages of Alpha and of the new list Delta.
        QTest::newRow("new list first")
            << QList<QVariantList>{{"Gamma", "Gamma list", "http://g.example/"},
                                   {"Alpha", "", "http://a.example/"},
                                   {"Delta", "", "http://d.example/"},
                                   {"Alpha", "", "http://b.example/"}};
        // The same pages in the opposite order, with Gamma last.
        QTest::newRow("existing list first")
            << QList<QVariantList>{{"Alpha", "", "http://b.example/"},
                                   {"Delta", "", "http://d.example/"},
                                   {"Alpha", "", "http://a.example/"},
                                   {"Gamma", "Gamma list", "http://g.example/"}};
    }
    void pagesAfterANewListAreFoundAgain() {
        QFETCH(QList<QVariantList>, rows);
        Fixture f;
        QVERIFY(f.loggedIn);
        const QList<QPair<QString, QByteArray>> files{
            {QStringLiteral("FileTranBookMrks.cds"), transferFile("TranBookMrks.cds", {})},
            {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", rows)}};
        const QStringList pages{"http://a.example/", "http://b.example/", "http://d.example/",
                                "http://g.example/"};
        // The same checks after each delivery; the second pass proves that no page or list is
        // added twice.
        for (int delivery = 1; delivery <= 2; ++delivery) {
            f.deviceSends(files);
            QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
            QCOMPARE(sorted(f.column("ListDetl.cds", "URLLocation")), pages);
            QCOMPARE(sorted(f.column("Lists.cds", "ListName")),
                     (QStringList{"Alpha", "Delta", "Gamma"}));
        }
    }

    void answeringNoKeepsTheFilesAndChangesNothing() {
        Fixture f;
        QVERIFY(f.loggedIn);
        // The merge question is answered with No.
        f.yes = false;
        // Hashes of the user's tables, to prove below that No leaves the files byte for byte as
        // they were.
        const QByteArray urls = fileHash(f.user("Urls.cds"));
        const QByteArray lists = fileHash(f.user("Lists.cds"));
        f.deviceSends(transferPair());
        QCOMPARE(f.asked, QStringList{kQuestion});
        QCOMPARE(fileHash(f.user("Urls.cds")), urls);
        QCOMPARE(fileHash(f.user("Lists.cds")), lists);
        // The received transfer files stay in the data root with all their rows: 4 bookmarks and 3
        // pages.
        QCOMPARE(readColumn(f.root.file("TranBookMrks.cds"), "URL").size(), 4);
        QCOMPARE(readColumn(f.root.file("TranLists.cds"), "URL").size(), 3);
        QCOMPARE(Corvel1->WKRECV_COUNT, 0);
    }

    // Files that are not the two transfer files of their layout are refused whole: nothing is
    // written outside the data root, nothing counts, no table changes.
    void badFilesAreRefused_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("bytes");
        // Valid transfer-file bytes, so that in the first three rows only the description is at
        // fault.
        const QByteArray good = transferFile("TranBookMrks.cds", kBookmarkRows);
        // A name that climbs out of the data root.
        QTest::newRow("climbing name") << "File../../litelink-escape" << good;
        // A name carrying an absolute path.
        QTest::newRow("path") << "File/tmp/TranBookMrks.cds" << good;
        // The name of a user table instead of a transfer file.
        QTest::newRow("other name") << "FileUrls.cds" << good;
        // Bytes that are no table file at all.
        QTest::newRow("not a table") << "FileTranBookMrks.cds" << QByteArray("hello, world");
        // The first half of a valid file.
        QTest::newRow("truncated") << "FileTranBookMrks.cds" << good.left(good.size() / 2);
        // A valid bookmark file sent under the list file's name.
        QTest::newRow("other layout") << "FileTranLists.cds" << good;
        // No bytes at all.
        QTest::newRow("empty") << "FileTranLists.cds" << QByteArray();
    }
    void badFilesAreRefused() {
        QFETCH(QString, description);
        QFETCH(QByteArray, bytes);
        Fixture f;
        QVERIFY(f.loggedIn);
        // A listing of every file under the data root before the delivery.
        const QStringList before = filesUnder(f.root.path());
        const QByteArray urls = fileHash(f.user("Urls.cds"));
        // The bad file is sent twice, so that two errors prove each copy was refused on its own.
        f.deviceSends({{description, bytes}, {description, bytes}});
        QCOMPARE(f.program->errors().size(), 2);
        QVERIFY2(f.program->errors().first().contains(QLatin1String("refused")),
                 qPrintable(f.program->errors().first()));
        // A refusal happens before the merge question is asked.
        QVERIFY(f.asked.isEmpty());
        QCOMPARE(Corvel1->WKRECV_COUNT, 0);
        // No file was added to or removed from anywhere under the data root.
        QCOMPARE(filesUnder(f.root.path()), before);
        // The climbing name must not have produced a file one or two levels above the root.
        QVERIFY(!QFile::exists(f.root.file("../litelink-escape")));
        QVERIFY(!QFile::exists(f.root.file("../../litelink-escape")));
        QCOMPARE(fileHash(f.user("Urls.cds")), urls);
    }

    // A transfer file of another layout already in the data root stops the merge before any
    // table changes.
    void aForeignTransferFileStopsTheMerge() {
        Fixture f;
        QVERIFY(f.loggedIn);
        // The list transfer file is written with the layout of Urls.cds; the merge must not read
        // it as a list file.
        writeTable(f.root.file("TranLists.cds"), "Urls.cds", {{"x", "http://x.example/"}});
        const QByteArray pages = fileHash(f.user("ListDetl.cds"));
        // AddListURLs is called directly, without a delivery; Guarded must report the failure.
        QVERIFY(!Guarded([] { Corvel1->AddListURLs(); }));
        QVERIFY(f.program->errors().first().contains(QLatin1String("was not taken over")));
        QCOMPARE(fileHash(f.user("ListDetl.cds")), pages);
        // After the stop, ClientDataSet14 is closed and ClientDataSet5 is left open.
        QVERIFY(!Corvel1->ClientDataSet14->Active());
        QVERIFY(Corvel1->ClientDataSet5->Active());
    }

    void anAddressOpensOnlyWhenItIsAWebAddress_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("opened");
        // Only the first line is used; the carriage return and the line feed are cut off.
        QTest::newRow("http") << QByteArray("http://example.com/page?a=1\r\n") << true;
        // The second line is ignored.
        QTest::newRow("https") << QByteArray("https://example.com/\nsecond line\n") << true;
        // Schemes other than http and https are refused.
        QTest::newRow("file") << QByteArray("file:///etc/passwd\n") << false;
        QTest::newRow("javascript") << QByteArray("javascript:alert(1)\n") << false;
        // Without a scheme the text is not taken as a web address.
        QTest::newRow("no scheme") << QByteArray("example.com\n") << false;
        // An empty text is refused too, with the same single error.
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void anAddressOpensOnlyWhenItIsAWebAddress() {
        QFETCH(QByteArray, text);
        QFETCH(bool, opened);
        Fixture f;
        QVERIFY(f.loggedIn);
        // The pages the program opens are collected in pages.urls while this object lives.
        OpenedPages pages;
        f.deviceSends({{QStringLiteral("Text"), text}});
        if (opened) {
            QCOMPARE(pages.urls.size(), 1);
            // The expected address is the first line of the text with its blanks and carriage
            // return trimmed.
            QCOMPARE(pages.urls.first().toString(), QString::fromUtf8(text).section('\n', 0, 0).trimmed());
            QVERIFY(f.program->errors().isEmpty());
        } else {
            QVERIFY(pages.urls.isEmpty());
            // One error for each refused text.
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
        // The POP port line was empty, so the stored 995 stays.
        QCOMPARE(f.column("EMailCfg.cds", "POPPort"), QStringList{"995"});
        QCOMPARE(f.column("EMailCfg.cds", "POPPassword"), QStringList{"storedX"});
        QCOMPARE(f.column("EMailCfg.cds", "SMTPPort"), QStringList{"2525"});
        // The SMTP password line was empty, so stored2 stays.
        QCOMPARE(f.column("EMailCfg.cds", "SMTPPassword"), QStringList{"stored2"});
        QCOMPARE(Corvel1->Label1->text(), QStringLiteral("EMail Account - Work Added to Vantrel"));

        // A new name with CRLF line ends and all eleven fields filled is appended as a second
        // account.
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
        // One field short: ten lines after the marker.
        QTest::newRow("eleven lines") << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\n25\nNone\na\n");
        // One field too many: twelve lines after the marker.
        QTest::newRow("thirteen lines") << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\n25\nNone\na\np\nx\n");
        // A POP port above 65535.
        QTest::newRow("port 70000") << QByteArray("|##|\nWork\npop\n70000\na\np\ne\ns\n25\nNone\na\np\n");
        // A port of 0 is refused; ports start at 1.
        QTest::newRow("POP port 0") << QByteArray("|##|\nWork\npop\n0\na\np\ne\ns\n25\nNone\na\np\n");
        QTest::newRow("SMTP port 65536")
            << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\n65536\nNone\na\np\n");
        // A port that is not a number.
        QTest::newRow("port text") << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\nabc\nNone\na\np\n");
        // The first line must be exactly the marker.
        QTest::newRow("no marker") << QByteArray("####\nWork\npop\n110\na\np\ne\ns\n25\nNone\na\np\n");
        // A name that is blank after trimming.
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
        // A single error, whose text names the account as not taken.
        QCOMPARE(f.program->errors().size(), 1);
        QVERIFY2(f.program->errors().first().contains(QLatin1String("was not taken")),
                 qPrintable(f.program->errors().first()));
        // The account table file is unchanged.
        QCOMPARE(fileHash(f.user("EMailCfg.cds")), before);
        // The setup's table is not left open after a refusal.
        QVERIFY(!EMailSet1->ClientDataSet11->Active());
    }

    // Any port from 1 to 65535 is taken; above 32767 it is stored as the negative number of the
    // same 16 bits, as the setup dialog stores it.
    void aHighPortIsTaken_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("popStored");
        QTest::addColumn<QString>("smtpStored");
        QTest::newRow("POP port 40000")
            << QByteArray("|##|\nWork\npop\n40000\na\np\ne\ns\n25\nNone\na\np\n") << "-25536"
            << "25";
        QTest::newRow("SMTP port 65535")
            << QByteArray("|##|\nWork\npop\n110\na\np\ne\ns\n65535\nNone\na\np\n") << "110"
            << "-1";
    }
    void aHighPortIsTaken() {
        QFETCH(QByteArray, text);
        QFETCH(QString, popStored);
        QFETCH(QString, smtpStored);
        Fixture f;
        QVERIFY(f.loggedIn);
        f.deviceSends({{QStringLiteral("EMail"), text}});
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        // Appended as the last row, because the fixture's account has the same name but the check
        // reads the last row.
        QCOMPARE(f.column("EMailCfg.cds", "AccountName").last(), QStringLiteral("Work"));
        QCOMPARE(f.column("EMailCfg.cds", "POPPort").last(), popStored);
        QCOMPARE(f.column("EMailCfg.cds", "SMTPPort").last(), smtpStored);
    }

    // An account that arrives while the user types in the e-mail setup does not take its table.
    void anAccountWaitsForTheOpenSetup() {
        Fixture f;
        QVERIFY(f.loggedIn);
        // The setup is shown and the user's edit is simulated; its table is then open for editing.
        EMailSet1->show();
        EMailSet1->POPServer->setText(QStringLiteral("typed.example"));
        const QByteArray before = fileHash(f.user("EMailCfg.cds"));
        f.deviceSends({{QStringLiteral("EMail"), "|##|\nHome\np\n110\na\np\ne\ns\n25\nNone\na\np\n"}});
        QCOMPARE(f.program->errors().size(), 1);
        QVERIFY(f.program->errors().first().contains(QLatin1String("setup is open")));
        // The typed text is still in the field, so the delivery did not reload the form.
        QCOMPARE(EMailSet1->POPServer->text(), QStringLiteral("typed.example"));
        // The setup's table is left open for the user's edit.
        QVERIFY(EMailSet1->ClientDataSet11->Active());
        QCOMPARE(fileHash(f.user("EMailCfg.cds")), before);
        EMailSet1->hide();
    }

    // Resources that arrive while the question is open wait for it; past a bound the rest are
    // refused with one message.
    void shareTabSendsTheCheckedFoldersAndLists();
    void theChosenDeviceGetsTheSend();
    void aWrongCodeListsNoDevice();
    void theProfileTextCarriesTheUserName_data();
    void theProfileTextCarriesTheUserName();
    void anUndeletableTransferFileStopsTheSend();
    void folderItemsSplitAroundTheDelimiter_data();
    void folderItemsSplitAroundTheDelimiter();
    void rowsTooLongForTheDeviceAreLeftOut_data();
    void rowsTooLongForTheDeviceAreLeftOut();
    void aListNameCutAtABlankKeepsNoBlank_data();
    void aListNameCutAtABlankKeepsNoBlank();
    void aNewFolderHangsUnderTheFirstOfItsParentsName();
    void twoBookmarksOfOneAddressStayTwo_data();
    void twoBookmarksOfOneAddressStayTwo();
    void aReturningBookmarkKeepsItsFolder();
    void foldersWithoutTheirParentCanBeOpened_data();
    void foldersWithoutTheirParentCanBeOpened();
    void aDeviceThatComesBackIsPairedAgain();
    void sendTakesWhatIsStored_data();
    void sendTakesWhatIsStored();
    void eachSendWritesItsOwnNote();
    void aDeliveryTakesWhatIsStored_data();
    void aDeliveryTakesWhatIsStored();
    void aStrangerAtTheDevicesPlaceLeavesItPaired_data();
    void aStrangerAtTheDevicesPlaceLeavesItPaired();

    // An address longer than any address is refused to the device before it reaches a control;
    // while the question is open, what the queue has no room for is refused to the device
    // instead of being taken and dropped.
    void tooMuchIsRefusedToTheDevice() {
        Fixture f;
        QVERIFY(f.loggedIn);
        OpenedPages pages;
        Corvel1->Memo10->setPlainText(QStringLiteral("before"));
        QString refusal;
        // A refusal reaches the device as a TetherError thrown by the send, so it is caught here
        // instead of being reported by the program.
        try {
            // The address has more than 100000 characters after the prefix.
            f.deviceSends({{QStringLiteral("Text"), "http://long.example/" + QByteArray(100000, 'a')}});
        } catch (const TetherError& e) {
            refusal = QString::fromUtf8(e.what());
        }
        QVERIFY2(refusal.contains(QLatin1String("refused")), qPrintable(refusal));
        // The refused address never reached the memo.
        QCOMPARE(Corvel1->Memo10->toPlainText(), QStringLiteral("before"));

        refusal.clear();
        int sent = 0;
        // The merge question is declined, so that afterwards only the queued addresses act.
        f.yes = false;
        bool burstSent = false;
        f.duringQuestion = [&] {
            // std::exchange returns the old value, so the burst is sent only while the first
            // question is open.
            if (std::exchange(burstSent, true))
                return;
            QList<QPair<QString, QByteArray>> burst;
            for (int i = 0; i < 20; ++i)
                burst.append({QStringLiteral("Text"), "http://burst.example/" + QByteArray::number(i)});
            // A second device pairs and connects while the question is still open in the program.
            TetherPeer device(kDeviceCode);
            device.peerCode = f.code();
            device.looksAt(Corvel1->TethMangr1->DiscoveryPort());
            const QList<TetherProfileInfo> profiles = device.pairAll();
            // Without a paired profile or a connection no burst is sent, and the check on `sent`
            // then fails.
            if (profiles.isEmpty() || !device.profile.Connect(profiles.first()))
                return;
            try {
                for (const auto& [description, bytes] : burst) {
                    // Each send that returns counts; the first one the program refuses throws and
                    // ends the loop.
                    device.profile.SendStream(profiles.first(), description, bytes);
                    ++sent;
                }
            } catch (const TetherError& e) {
                refusal = QString::fromUtf8(e.what());
            }
        };
        f.deviceSends(transferPair());
        // Sixteen are queued; the seventeenth is refused to the device.
        QCOMPARE(sent, 16);
        QVERIFY2(refusal.contains(QLatin1String("more than the program can take")), qPrintable(refusal));
        // After the No, the queue is worked off and each of the 16 addresses is opened.
        QVERIFY(waitFor([&] { return pages.urls.size() == 16; }));
        QCOMPARE(pages.urls.last().toString(), QStringLiteral("http://burst.example/15"));
        // What the queue had no room for was refused to the device, not reported as an error of
        // the program.
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    }

    void resourcesDuringTheQuestionWait() {
        Fixture f;
        QVERIFY(f.loggedIn);
        OpenedPages pages;
        f.yes = false;
        f.duringQuestion = [&] {
            // The handler is called directly 1000 times while the question is open, without a
            // peer.
            for (int i = 0; i < 1000; ++i)
                Corvel1->TetheringAppProfile1ResourceReceived(
                    {QStringLiteral("Text"), "http://burst.example/" + QByteArray::number(i), {}});
            // Nothing is opened while the question is open; a failure here ends only this lambda,
            // but it is still recorded.
            QVERIFY(pages.urls.isEmpty());
        };
        f.deviceSends(transferPair());
        QCOMPARE(f.asked, QStringList{kQuestion});
        // After the question closes, only the 16 queued addresses are opened, starting with the
        // first one sent.
        QCOMPARE(pages.urls.size(), 16);
        QCOMPARE(pages.urls.first().toString(), QStringLiteral("http://burst.example/0"));
        // The 984 that did not fit are reported with a single message.
        QCOMPARE(f.program->errors().size(), 1);
        QVERIFY(f.program->errors().first().contains(QLatin1String("more than the program can take")));
    }
};

void TstLiteLink::shareTabSendsTheCheckedFoldersAndLists() {
    Fixture f;
    QVERIFY(f.loggedIn);
    // Bookmarks of three folders, one with a name longer than the transfer keeps.
    const QString longFolder = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcd");
    // A folder below Work whose 30-character name is over the 20 the transfer keeps.
    Corvel1->ClientDataSet13->Append();
    Corvel1->ClientDataSet13->Fields(1)->setAsString(QStringLiteral("Work"));
    Corvel1->ClientDataSet13->Fields(2)->setAsString(longFolder);
    Corvel1->ClientDataSet13->Fields(5)->setAsString(QStringLiteral("B"));
    Corvel1->ClientDataSet13->Post();
    // One bookmark in the long-named folder, with a 51-character name and a long address, and one
    // new bookmark in Tools.
    for (const auto& [folder, name, url] :
         {std::tuple{longFolder, QString(51, 'n'), QStringLiteral("http://long.example/") + QString(200, 'x')},
          std::tuple{QStringLiteral("Tools"), QStringLiteral("Second"), QStringLiteral("http://second.example/")}}) {
        Corvel1->ClientDataSet2->Append();
        Corvel1->ClientDataSet2->Fields(1)->setAsString(name);
        Corvel1->ClientDataSet2->Fields(2)->setAsString(url);
        Corvel1->ClientDataSet2->Fields(10)->setAsString(QStringLiteral("Work"));
        Corvel1->ClientDataSet2->Fields(11)->setAsString(folder);
        // SKIP_FLG is raised only around each Post and lowered right after it.
        Corvel1->SKIP_FLG = true;
        Corvel1->ClientDataSet2->Post();
        Corvel1->SKIP_FLG = false;
    }
    // The folders are loaded again, so the new folder is offered on the Share tab.
    Corvel1->LoadFavFolders();
    // The list "Alpha" is hidden by the list table's filter: its pages go with a blank.
    Corvel1->ClientDataSet4->setFilter(QStringLiteral("[ListName] = 'none'"));
    // The page table's filter is saved, to check below that the send restores it.
    const QString pageFilter = Corvel1->ClientDataSet5->Filter();

    TetherPeer otherApp(kDeviceCode);
    // A profile of another name, which must not be listed.
    otherApp.profile.Text = QStringLiteral("VantrelLiteApp2:x"); // not listed
    TetherPeer phone(kDeviceCode);
    phone.profile.Text = QStringLiteral("VantrelLiteApp1:Phone");
    // A profile text in other letter case; it is not paired.
    TetherPeer wrongCase(kDeviceCode, QStringLiteral("vantrellite")); // not paired
    int requests = 0;
    QObject::connect(Corvel1->TethMangr1, &TetherManager::RequestManagerPassword, Corvel1,
                     [&](const QString&, QString&) { ++requests; });
    f.pairWith({&otherApp, &phone, &wrongCase});
    // Only two passwords are requested: for the other program and the phone; the peer whose text
    // differs only in case is not asked.
    QCOMPARE(requests, 2);
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }));
    // Of the three peers, only the phone is listed.
    QCOMPARE(SetOptn1->CMBUSERS->currentText(), QStringLiteral("VantrelLiteApp1:Phone"));
    QVERIFY(SetOptn1->SendBtn->isEnabled());
    QVERIFY(EMailSet1->SendBtn->isEnabled());
    QCOMPARE(Corvel1->Label1->text(), QStringLiteral("Sucessfully Connected to Mobile Device"));

    SetOptn1->show();
    // At least Work, Work / Tools and Work with the long folder are listed.
    QVERIFY(SetOptn1->ListBox2->count() >= 3);
    check(SetOptn1->ListBox2, QStringLiteral("Work / Tools"));
    check(SetOptn1->ListBox2, QStringLiteral("Work / ") + longFolder);
    check(SetOptn1->ListBox3, QStringLiteral("Alpha"));
    QCOMPARE(SetOptn1->OwnCodeLabel->text(),
             QStringLiteral("This Computer's Pairing Code: ") + f.code());
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QVERIFY(waitFor([&] { return phone.received.size() == 2; }));
    QVERIFY(otherApp.received.isEmpty());
    QCOMPARE(phone.received[0].Description, QStringLiteral("FileTranBookMrks.cds"));
    QCOMPARE(phone.received[1].Description, QStringLiteral("FileTranLists.cds"));
    // Files arrive in this order: the bookmarks first, then the list pages.
    const TetherResource& books = phone.received[0];
    // The bookmark too long for the device is left out, not cut, and the user is told.
    QCOMPARE(receivedColumn(books, "Folder"), (QStringList{"Tools", "Tools"}));
    QCOMPARE(receivedColumn(books, "ParentFldr"), (QStringList{"Work", "Work"}));
    QCOMPARE(Corvel1->Label1->toolTip(),
             QStringLiteral("Sent to Mobile Device - 1 left out as too long for the device: 1 "
                            "bookmark with a folder name over 20 characters"));
    // Alpha's single page arrives, although Alpha is hidden by the list filter.
    QCOMPARE(receivedColumn(phone.received[1], "URL"), QStringList{"http://a.example/"});
    // The description of a list hidden by the filter goes as a single blank.
    QCOMPARE(receivedColumn(phone.received[1], "ListDesc"), QStringList{" "});
    // The tables are left with the window's filters, and the files stay in the data root.
    QCOMPARE(Corvel1->ClientDataSet2->Filter(), QString());
    QCOMPARE(Corvel1->ClientDataSet4->Filter(), QStringLiteral("[ListName] = 'none'"));
    QCOMPARE(Corvel1->ClientDataSet5->Filter(), pageFilter);
    // The Share tab's own tables are closed after the send.
    QVERIFY(!SetOptn1->ClientDataSet2->Active() && !SetOptn1->ClientDataSet3->Active());
    // The bookmark transfer file in the data root holds the two rows that were sent.
    QCOMPARE(readColumn(f.root.file("TranBookMrks.cds"), "URL").size(), 2);

    // Nothing checked: two empty files. Then the account dialog sends the account shown.
    phone.received.clear();
    // The lists are loaded again with nothing checked.
    SetOptn1->LoadTetherLists();
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    QVERIFY(waitFor([&] { return phone.received.size() == 2; }));
    QVERIFY(receivedColumn(phone.received[0], "URL").isEmpty());
    QVERIFY(receivedColumn(phone.received[1], "URL").isEmpty());

    phone.received.clear();
    EMailSet1->OpenDataSet10();
    // An empty SMTP port is sent as an empty line.
    EMailSet1->ClientDataSet11SMTPPort->Clear();
    // −4611 + 65536 = 60925, the number that appears in the sent text below.
    EMailSet1->ClientDataSet11POPPort->setAsInteger(-4611); // port 60925 as stored
    QTest::mouseClick(EMailSet1->SendBtn, Qt::LeftButton);
    QVERIFY(waitFor([&] { return phone.received.size() == 1; }));
    QCOMPARE(phone.received[0].Description, QStringLiteral("EMail"));
    QCOMPARE(QString::fromUtf8(phone.received[0].Value),
             QStringLiteral("|##|\nWork\npop.work\n60925\nme\nstored1\nme@work\nsmtp.work\n\n"
                            "Simple Login\nme\nstored2\n"));
    // The test's changes to the account are dropped and the table is closed, so the stored account
    // stays as it was.
    EMailSet1->ClientDataSet11->Cancel();
    EMailSet1->ClientDataSet11->Close();

    // A typed text in the peer list chooses no device: the files are written, nothing is sent.
    phone.received.clear();
    // Text typed into the peer list that names no listed device.
    SetOptn1->CMBUSERS->setEditText(QStringLiteral("someone"));
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    QCOMPARE(f.program->errors().size(), 1);
    QVERIFY(f.program->errors().first().contains(QLatin1String("No device is chosen")));
    // A pause long enough for a send to arrive, so that the empty check below means something.
    QTest::qWait(100);
    QVERIFY(phone.received.isEmpty());
    SetOptn1->hide();
}

// Of two devices, the one chosen in the peer list gets the send, not the first listed.
void TstLiteLink::theChosenDeviceGetsTheSend() {
    Fixture f;
    QVERIFY(f.loggedIn);
    TetherPeer first(kDeviceCode), second(kDeviceCode);
    first.profile.Text = QStringLiteral("VantrelLiteApp1:First");
    second.profile.Text = QStringLiteral("VantrelLiteApp1:Second");
    f.pairWith({&first, &second});
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 2; }));
    // The second entry is chosen, so a send that went to the first listed device would fail the
    // checks.
    SetOptn1->CMBUSERS->setCurrentIndex(SetOptn1->CMBUSERS->findText("VantrelLiteApp1:Second"));
    EMailSet1->OpenDataSet10();
    QTest::mouseClick(EMailSet1->SendBtn, Qt::LeftButton);
    // The table is closed right after the click; the send is not waited for.
    EMailSet1->ClientDataSet11->Close();
    QVERIFY(waitFor([&] { return second.received.size() == 1; }));
    // A pause so that a stray send to the first device would have arrived before the check.
    QTest::qWait(100);
    QVERIFY(first.received.isEmpty());
    QVERIFY(f.program->errors().isEmpty());
}

void TstLiteLink::aWrongCodeListsNoDevice() {
    Fixture f;
    QVERIFY(f.loggedIn);
    TetherPeer phone(kDeviceCode);
    // The code typed for the device differs from the code the phone answers with.
    f.pairWith({&phone}, QStringLiteral("12345678"));
    QCOMPARE(SetOptn1->CMBUSERS->count(), 0);
    QVERIFY(!SetOptn1->SendBtn->isEnabled());
    QVERIFY(Corvel1->Label1->text().startsWith(QLatin1String("A device was not paired")));
    // The code that failed is the one typed for the device, and the text fits the status line
    // (725 pixels at most); the whole of it is the line's tip.
    const QString whole = Corvel1->Label1->toolTip();
    QVERIFY2(whole.contains(QLatin1String("pairing code typed for the device")), qPrintable(whole));
    QVERIFY2(!whole.contains(QLatin1String("this computer's")), qPrintable(whole));
    // The status text is measured with the label's own font.
    QVERIFY(Corvel1->Label1->fontMetrics().horizontalAdvance(Corvel1->Label1->text()) <= 725);
    // The phone itself saw the pairing refused.
    QVERIFY(waitFor([&] { return !phone.refusals.isEmpty(); }));
}

void TstLiteLink::theProfileTextCarriesTheUserName_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pattern");
    // An empty user name leaves only a number of one to three digits after the prefix.
    QTest::newRow("empty") << "" << "^VantrelLiteApp1:[0-9]{1,3}$";
    // A name of blanks counts as empty.
    QTest::newRow("blank") << "   " << "^VantrelLiteApp1:[0-9]{1,3}$";
    QTest::newRow("one word") << "Bob" << "^VantrelLiteApp1:Bob [0-9]{1,3}$";
    // A leading blank of the name is kept as it is.
    QTest::newRow("kept untrimmed") << " Bob" << "^VantrelLiteApp1: Bob [0-9]{1,3}$";
}

void TstLiteLink::theProfileTextCarriesTheUserName() {
    QFETCH(QString, user);
    QFETCH(QString, pattern);
    Fixture f;
    QVERIFY(f.loggedIn);
    Corvel1->IPUSER_NAME = user;
    // The profile text is built again from IPUSER_NAME.
    Corvel1->SetOptions2();
    const QString text = Corvel1->TetheringAppProfile1->Text;
    QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(text));
    // The last word after the colon is the number; for "Bob 42" that is 42, which must be below
    // 150.
    QVERIFY(text.section(':', 1).section(' ', -1).toInt() < 150);
}

// Old rows are never sent again: a transfer file that cannot be made afresh stops the send.
void TstLiteLink::anUndeletableTransferFileStopsTheSend() {
    QTemporaryDir dir;
    // A directory with a child stands at the path of the transfer file, so the file can be neither
    // removed nor written.
    QVERIFY(QDir().mkpath(dir.filePath("TranBookMrks.cds/inside")));
    TClientDataSet table;
    table.setFieldDefs(TableCatalogue::Fields("TranBookMrks.cds"));
    // CreateTransferFile must throw std::runtime_error instead of reusing the old contents.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             LiteTransfer::CreateTransferFile(&table, dir.filePath("TranBookMrks.cds")));
    // The table is not left open after the failure.
    QVERIFY(!table.Active());
}

void TstLiteLink::folderItemsSplitAroundTheDelimiter_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("folder");
    // A blank part before the delimiter gives an empty parent.
    QTest::newRow("blank parent") << " / Tools" << "" << "Tools";
    QTest::newRow("two names") << "Work / Tools" << "Work" << "Tools";
    // Without a delimiter the trimmed item is the folder and the parent is empty.
    QTest::newRow("no delimiter") << "  Tools  " << "" << "Tools";
    // Only the first delimiter splits; the rest stays in the folder name.
    QTest::newRow("first delimiter") << "a / b / c" << "a" << "b / c";
}

void TstLiteLink::folderItemsSplitAroundTheDelimiter() {
    QFETCH(QString, item);
    QFETCH(QString, parent);
    QFETCH(QString, folder);
    // The delimiter is passed in; the tests use "/" with blanks around it in the items.
    const auto [p, f] = LiteTransfer::SplitFolderItem(item, QStringLiteral("/"));
    QCOMPARE(p, parent);
    QCOMPARE(f, folder);
}

// The device reads fields of fixed length: a row with a longer value is left out whole (a cut
// address leads elsewhere, a cut name comes back as another record), and the status line says
// how many and why. Values at the limits travel whole.
void TstLiteLink::rowsTooLongForTheDeviceAreLeftOut_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("bookmarkSent");
    QTest::addColumn<bool>("pageSent");
    QTest::addColumn<QString>("note"); // the status line's whole text; empty: a clean send's
    // Exactly 20 characters.
    const QString folder20 = "Reiseberichte und Ta";
    // 23 characters of prefix and 127 x's: exactly 150.
    const QString url150 = "http://long.example/?q=" + QString(127, 'x');
    // 23 + 128 = 151, one over the limit.
    const QString url151 = "http://long.example/?q=" + QString(128, 'x');
    const QString name50(50, 'n');
    const QString description100(100, 'd');
    const QString lead = "Sent to Mobile Device - 1 left out as too long for the device: ";
    QTest::newRow("all at the limits") << folder20 << name50 << url150 << description100 << url150
                                       << true << true << QString();
    QTest::newRow("address over 150")
        << folder20 << name50 << url151 << description100 << url150 << false << true
        << lead + "1 bookmark with an address over 150 characters";
    // 28 characters, over 20; the umlaut counts as one character.
    QTest::newRow("folder name over 20")
        << QString::fromUtf8("Reiseberichte und Tageb\u00fccher") << name50 << url150
        << description100 << url150 << false << true
        << lead + "1 bookmark with a folder name over 20 characters";
    QTest::newRow("name over 50") << folder20 << QString(51, 'n') << url150 << description100
                                  << url150 << false << true
                                  << lead + "1 bookmark with a name over 50 characters";
    QTest::newRow("page address over 150")
        << folder20 << name50 << url150 << description100 << url151 << true << false
        << lead + "1 list page with an address over 150 characters";
    QTest::newRow("list description over 100")
        << folder20 << name50 << url150 << QString(101, 'd') << url150 << true << false
        << lead + "1 list page with a list description over 100 characters";
    // Both rows are left out; the note counts them together and lists the two reasons, separated
    // by a comma.
    QTest::newRow("both addresses over 150")
        << folder20 << name50 << url151 << description100 << url151 << false << false
        << "Sent to Mobile Device - 2 left out as too long for the device: 1 bookmark with an "
           "address over 150 characters, 1 list page with an address over 150 characters";
}

void TstLiteLink::rowsTooLongForTheDeviceAreLeftOut() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, description);
    QFETCH(QString, page);
    QFETCH(bool, bookmarkSent);
    QFETCH(bool, pageSent);
    QFETCH(QString, note);
    // Each table holds one row made of the row's values; the folder sits below Work.
    Fixture f({{"FavFolders.cds", {{QVariant(), "Work", 0, kNow, "B"}, {"Work", folder, 1, kNow, "B"}}},
               {"Urls.cds",
                {{name, url, "d", QVariant(), "Internet", "05-Keep", "s", QVariant(), QVariant(),
                  "Work", folder, 2, "2020"}}},
               {"Lists.cds",
                {{"Alpha", description, QVariant(), QVariant(), "Internet", "05-Keep", QVariant(),
                  QVariant(), false, false, "2020"}}},
               {"ListDetl.cds", {{"Alpha", "long.example", page, "2020"}}}});
    QVERIFY(f.loggedIn);
    TetherPeer phone(kDeviceCode);
    f.pairWith({&phone});
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }));
    QCOMPARE(Corvel1->Label1->text(), QStringLiteral("Sucessfully Connected to Mobile Device"));
    SetOptn1->show();
    // The folder item as the Share tab shows it: parent, " / ", folder.
    check(SetOptn1->ListBox2, "Work / " + folder);
    check(SetOptn1->ListBox3, QStringLiteral("Alpha"));
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    SetOptn1->hide();
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QVERIFY(waitFor([&] { return phone.received.size() == 2; }));
    // A row that was left out makes the received column empty.
    QCOMPARE(receivedColumn(phone.received[0], "URL"), bookmarkSent ? QStringList{url} : QStringList{});
    QCOMPARE(receivedColumn(phone.received[0], "Folder"),
             bookmarkSent ? QStringList{folder} : QStringList{});
    QCOMPARE(receivedColumn(phone.received[0], "URLName"),
             bookmarkSent ? QStringList{name} : QStringList{});
    QCOMPARE(receivedColumn(phone.received[1], "URL"), pageSent ? QStringList{page} : QStringList{});
    QCOMPARE(receivedColumn(phone.received[1], "ListDesc"),
             pageSent ? QStringList{description} : QStringList{});
    if (note.isEmpty()) {
        QCOMPARE(Corvel1->Label1->text(), QStringLiteral("Sent to Mobile Device"));
    } else {
        QCOMPARE(Corvel1->Label1->toolTip(), note);
        // A note is written to the label's tooltip, and the label stays visible.
        QVERIFY(Corvel1->Label1->isVisible());
    }
}

// A list name longer than the list's field is cut, and a blank the cut leaves at its end goes:
// the name is stored and found again as the user would type it.
void TstLiteLink::aListNameCutAtABlankKeepsNoBlank_data() {
    QTest::addColumn<QString>("sent");
    // The 25th character of this name is a blank; the stored name is the first 24.
    QTest::newRow("blank at the cut") << "Reiseberichte aus Island und Norwegen";
    // The blanks around the name are trimmed before the cut, so the result is the same.
    QTest::newRow("blanks around too") << "  Reiseberichte aus Island und Norwegen ";
}

void TstLiteLink::aListNameCutAtABlankKeepsNoBlank() {
    QFETCH(QString, sent);
    Fixture f;
    QVERIFY(f.loggedIn);
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("FileTranBookMrks.cds"), transferFile("TranBookMrks.cds", {})},
        {QStringLiteral("FileTranLists.cds"),
         transferFile("TranLists.cds", {{sent, "Travel", "http://r.example/"}})}};
    // The second delivery must find the cut name again instead of adding a second list.
    for (int delivery = 1; delivery <= 2; ++delivery) {
        f.deviceSends(files);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        QCOMPARE(f.column("Lists.cds", "ListName"), (QStringList{"Alpha", "Reiseberichte aus Island"}));
        // The page table carries the same cut name, so the page stays tied to its list.
        QCOMPARE(f.column("ListDetl.cds", "ListName"),
                 (QStringList{"Alpha", "Reiseberichte aus Island"}));
    }
}

// Of two folders named like the parent of a new folder, the first (in name order, as the
// favorites import takes it) is the new folder's parent.
void TstLiteLink::aNewFolderHangsUnderTheFirstOfItsParentsName() {
    // Rows are numbered from 1 in order: A 1, B 2, Sub under A 3, Sub under B 4.
    Fixture f({{"FavFolders.cds",
                {{QVariant(), "A", 0, kNow, "B"},
                 {QVariant(), "B", 0, kNow, "B"},
                 {"A", "Sub", 1, kNow, "B"},
                 {"B", "Sub", 2, kNow, "B"}}}});
    QVERIFY(f.loggedIn);
    f.deviceSends({{QStringLiteral("FileTranBookMrks.cds"),
                    transferFile("TranBookMrks.cds", {{"Sub", "New", "n", "http://new.example/"}})},
                   {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", {})}});
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    // The new folder New is added after the four existing folders.
    QCOMPARE(f.column("FavFolders.cds", "Folder"), (QStringList{"A", "B", "Sub", "Sub", "New"}));
    // New's parent is 3, the Sub below A, which comes first.
    QCOMPARE(f.column("FavFolders.cds", "PrntFolderID"), (QStringList{"0", "0", "1", "2", "3"}));
}

// Two bookmarks of different names and one address in a folder arrive as two; a second
// delivery takes them again, one row each, also when the device renamed one.
void TstLiteLink::twoBookmarksOfOneAddressStayTwo_data() {
    QTest::addColumn<QStringList>("again"); // the names of the second delivery
    QTest::newRow("the same again") << QStringList{"Twin B", "Twin A"};
    QTest::newRow("the second renamed") << QStringList{"Twin B", "Twin C"};
}

void TstLiteLink::twoBookmarksOfOneAddressStayTwo() {
    QFETCH(QStringList, again);
    Fixture f;
    QVERIFY(f.loggedIn);
    // Every row is put in the folder Tech at the top, with the same address.
    auto files = [](const QStringList& names) {
        QList<QVariantList> rows;
        for (const QString& name : names)
            rows.append({"", "Tech", name, "http://twin.example/"});
        return QList<QPair<QString, QByteArray>>{
            {QStringLiteral("FileTranBookMrks.cds"), transferFile("TranBookMrks.cds", rows)},
            {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", {})}};
    };
    // The bookmark names before any delivery, so the checks below need not know the fixture's
    // names.
    const QStringList fixtureNames = f.column("Urls.cds", "LocationName");
    f.deviceSends(files({"Twin B", "Twin A"}));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    // Two rows with one address and two names: neither was taken as the other.
    QCOMPARE(f.column("Urls.cds", "LocationName"), fixtureNames + (QStringList{"Twin B", "Twin A"}));
    f.deviceSends(files(again));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    // The renamed row replaced Twin A in place; no third row was added.
    QCOMPARE(f.column("Urls.cds", "LocationName"), fixtureNames + again);
}

// Home/Misc/Deep and Work/Misc/Deep: a bookmark that comes back stays in its own folder of the
// two; a new one goes to the first of them.
void TstLiteLink::aReturningBookmarkKeepsItsFolder() {
    // Rows are numbered from 1: Home 1, Misc 2, Deep 3, Work 4, Misc 5, Deep 6; both Deep folders
    // are below a Misc.
    Fixture f({{"FavFolders.cds",
                {{QVariant(), "Home", 0, kNow, "B"},
                 {"Home", "Misc", 1, kNow, "B"},
                 {"Misc", "Deep", 2, kNow, "B"},
                 {QVariant(), "Work", 0, kNow, "B"},
                 {"Work", "Misc", 4, kNow, "B"},
                 {"Misc", "Deep", 5, kNow, "B"}}},
               {"Urls.cds",
                {{"Home page", "http://home.example/", "d", QVariant(), "Internet", "05-Keep",
                  "s", QVariant(), QVariant(), "Misc", "Deep", 3, "2020"},
                 {"Work page", "http://work.example/", "d", QVariant(), "Internet", "05-Keep",
                  "s", QVariant(), QVariant(), "Misc", "Deep", 6, "2020"}}}});
    QVERIFY(f.loggedIn);
    f.deviceSends({{QStringLiteral("FileTranBookMrks.cds"),
                    transferFile("TranBookMrks.cds",
                                 {{"Misc", "Deep", "Home page", "http://home.example/"},
                                  {"Misc", "Deep", "Work page", "http://work.example/"},
                                  {"Misc", "Deep", "New page", "http://new.example/"}})},
                   {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", {})}});
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QCOMPARE(f.column("Urls.cds", "LocationName"),
             (QStringList{"Home page", "Work page", "New page"}));
    // Each returning bookmark keeps its own Deep (3 or 6); New page goes to 3, the first Deep.
    QCOMPARE(f.column("Urls.cds", "FolderID"), (QStringList{"3", "6", "3"}));
    // No folder was added.
    QCOMPARE(f.column("FavFolders.cds", "Folder").size(), 6);
}

// A folder is opened from a folder of its parent's name: a parent the device never sent is made
// at the top level, and a parent sent after its folder becomes that folder's parent. The
// folders then show from the top of the bookmark folders.
void TstLiteLink::foldersWithoutTheirParentCanBeOpened_data() {
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("parentIds");
    QTest::addColumn<QStringList>("top"); // the folder tiles at the top, in name order
    // The fixture has Work (1) and Tools (2). Child is row 3, and Ghost, made at the top, is row 4
    // and Child's parent.
    QTest::newRow("parent never sent")
        << QList<QVariantList>{{"Ghost", "Child", "c", "http://c.example/"}}
        << QStringList{"", "Work", "Ghost", ""} << QStringList{"Work", "Tools", "Child", "Ghost"}
        << QStringList{"0", "1", "4", "0"} << QStringList{"Ghost", "Work"};
    // Leaf (3) is opened under Mid; Mid then arrives as row 4 below Work (1).
    QTest::newRow("parent sent after its folder")
        << QList<QVariantList>{{"Mid", "Leaf", "l", "http://l.example/"},
                               {"Work", "Mid", "m", "http://m.example/"}}
        << QStringList{"", "Work", "Mid", "Work"} << QStringList{"Work", "Tools", "Leaf", "Mid"}
        << QStringList{"0", "1", "4", "1"} << QStringList{"Work"};
    // A folder sent as its own parent: a second Loop is made at the top as the parent of the first
    // one.
    QTest::newRow("folder under its own name")
        << QList<QVariantList>{{"Loop", "Loop", "l", "http://loop.example/"}}
        << QStringList{"", "Work", "Loop", ""} << QStringList{"Work", "Tools", "Loop", "Loop"}
        << QStringList{"0", "1", "4", "0"} << QStringList{"Loop", "Work"};
    // Work exists already, so Reading hangs directly under it with parent ID 1.
    QTest::newRow("parent at the top already")
        << QList<QVariantList>{{"Work", "Reading", "r", "http://r.example/"}}
        << QStringList{"", "Work", "Work"} << QStringList{"Work", "Tools", "Reading"}
        << QStringList{"0", "1", "1"} << QStringList{"Work"};
}

void TstLiteLink::foldersWithoutTheirParentCanBeOpened() {
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QStringList, parents);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, parentIds);
    QFETCH(QStringList, top);
    Fixture f;
    QVERIFY(f.loggedIn);
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("FileTranBookMrks.cds"), transferFile("TranBookMrks.cds", rows)},
        {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", {})}};
    // A second delivery must leave all three columns as they were after the first.
    for (int delivery = 1; delivery <= 2; ++delivery) {
        f.deviceSends(files);
        QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
        QCOMPARE(f.column("FavFolders.cds", "ParentFldr"), parents);
        QCOMPARE(f.column("FavFolders.cds", "Folder"), folders);
        QCOMPARE(f.column("FavFolders.cds", "PrntFolderID"), parentIds);
    }
    QStringList shown;
    for (int i = 0; i < Corvel1->TileList2->Count(); ++i)
        if (Corvel1->TileList2->Badge(i).isEmpty())
            shown.append(Corvel1->TileList2->Caption(i));
    QCOMPARE(shown, top);
}

// When the program of a paired device ends and starts again, the device leaves the list and
// the status line says so; when it looks for its peers again, it is paired and listed again
// without the user's pressing Connect, and a send reaches it.
void TstLiteLink::aDeviceThatComesBackIsPairedAgain() {
    Fixture f;
    QVERIFY(f.loggedIn);
    auto phone = std::make_unique<TetherPeer>(kDeviceCode);
    phone->profile.Text = QStringLiteral("VantrelLiteApp1:Phone");
    f.pairWith({phone.get()});
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }));
    QCOMPARE(Corvel1->Label1->text(), QStringLiteral("Sucessfully Connected to Mobile Device"));

    // The port is kept so that the restarted device can listen there again.
    const quint16 port = phone->manager.DiscoveryPort();
    // Destroying the peer ends its program and tells the program that it left.
    phone.reset(); // its program ends and says so
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 0; }));
    QVERIFY(!SetOptn1->SendBtn->isEnabled());
    QCOMPARE(Corvel1->Label1->toolTip(),
             QStringLiteral("Mobile Device Disconnected - it is connected again when it comes back"));

    // Started again where it listened before, under a new identity.
    TetherPeer again(kDeviceCode);
    // The manager is disabled before the config is changed and enabled afterwards, so the new peer
    // listens at the old port.
    TetherConfig c = again.manager.config();
    c.discoveryPort = port;
    again.manager.setEnabled(false);
    again.manager.setConfig(c);
    again.manager.setEnabled(true);
    again.profile.Text = QStringLiteral("VantrelLiteApp1:Phone again");
    // The restarted device knows the program's code, as the first one did.
    again.peerCode = f.code();
    again.looksAt(Corvel1->TethMangr1->DiscoveryPort());
    // The device's own search pairs it; nothing is done on the program's side.
    QCOMPARE(again.pairAll().size(), 1); // the device looks for its peers at its start
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }));
    QCOMPARE(SetOptn1->CMBUSERS->currentText(), QStringLiteral("VantrelLiteApp1:Phone again"));
    QCOMPARE(Corvel1->Label1->text(), QStringLiteral("Sucessfully Connected to Mobile Device"));
    QVERIFY(SetOptn1->SendBtn->isEnabled());
    SetOptn1->show();
    // A send after the reconnection reaches the new peer.
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    SetOptn1->hide();
    QVERIFY(waitFor([&] { return again.received.size() == 2; }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));

    // A device never paired (here one at another port) that looks for its peers is not paired
    // by that.
    TetherPeer stranger(kDeviceCode);
    stranger.profile.Text = QStringLiteral("VantrelLiteApp1:Stranger");
    stranger.looksAt(Corvel1->TethMangr1->DiscoveryPort());
    // The program answers the stranger's search, but that answer does not pair it.
    QVERIFY(!stranger.discover().isEmpty());
    // Time enough for a pairing to show up in the list if one had happened.
    QTest::qWait(300);
    QCOMPARE(SetOptn1->CMBUSERS->count(), 1);
}

namespace {
// Three bookmarks of one folder, for a Send while one of them is open in the editor.
QMap<QString, QList<QVariantList>> threeBookmarks() {
    QList<QVariantList> rows;
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        rows.append({name, QStringLiteral("http://%1.example/").arg(QString(name).toLower()), "d",
                     QVariant(), "Internet", "05-Keep", QVariant(), QVariant(), QVariant(),
                     "Work", "Tools", 2, "2020"});
    return {{"Urls.cds", rows}};
}

// The address on the bookmark tile the user's click left highlighted.
QString highlightedTileAddress() {
    const int tile = Corvel1->TileList2->currentIndex().row();
    // The tile's notes hold its address; with no current tile the result is empty.
    return tile < 0 ? QString() : Corvel1->TileList2->Notes(tile);
}
// Opens the bookmark Beta in the editor and types into its name without saving.
void typeIntoBeta() {
    // The clicks go from the top folder into Tools, then open Beta in the editor.
    clickTile(Corvel1->TileList2, "Work");
    clickTile(Corvel1->TileList2, "Tools");
    clickTile(Corvel1->TileList2, "Beta");
    QCOMPARE(Corvel1->Edit4->text(), QStringLiteral("Beta"));
    Corvel1->Edit4->setFocus();
    // The cursor moves to the end, so the typed text is appended to the name.
    QTest::keyClick(Corvel1->Edit4, Qt::Key_End);
    QTest::keyClicks(Corvel1->Edit4, " and more");
}
} // namespace

void TstLiteLink::sendTakesWhatIsStored_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("sentNames"); // empty: nothing sent
    QTest::addColumn<QStringList>("storedNames");
    QTest::addColumn<QString>("inTheEditor");
    // Yes saves the edit first, so the send and the table have the new name and the editor keeps
    // it.
    QTest::newRow("Yes") << int(mrYes) << QStringList{"Alpha", "Beta and more", "Gamma"}
                         << QStringList{"Alpha", "Beta and more", "Gamma"} << "Beta and more";
    // No drops the edit: the stored names are sent and the editor shows Beta again.
    QTest::newRow("No") << int(mrNo) << QStringList{"Alpha", "Beta", "Gamma"}
                        << QStringList{"Alpha", "Beta", "Gamma"} << "Beta";
    // Cancel sends nothing and leaves the typed text in the editor.
    QTest::newRow("Cancel") << int(mrCancel) << QStringList{}
                            << QStringList{"Alpha", "Beta", "Gamma"} << "Beta and more";
}

// Send takes what is stored: a bookmark being edited is asked about as at a change of user,
// and the editor stays on its record, the one whose tile is highlighted.
void TstLiteLink::sendTakesWhatIsStored() {
    QFETCH(int, answer);
    QFETCH(QStringList, sentNames);
    QFETCH(QStringList, storedNames);
    QFETCH(QString, inTheEditor);
    Fixture f(threeBookmarks());
    QVERIFY(f.loggedIn);
    TetherPeer phone(kDeviceCode);
    phone.profile.Text = QStringLiteral("VantrelLiteApp1:Phone");
    f.pairWith({&phone});
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }));

    typeIntoBeta();
    QStringList asked;
    // The fixture's answer hook is replaced: the three-button question gets the row's answer and
    // any other box gets defaultAnswer.
    DialogSeam::setMessageAnswer([&](const QString& text, int buttons) {
        asked.append(text);
        // Only the question about unsaved changes offers Cancel here.
        return (buttons & mbCancel) ? answer : defaultAnswer(buttons);
    });

    SetOptn1->show();
    check(SetOptn1->ListBox2, QStringLiteral("Work / Tools"));
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    SetOptn1->hide();
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    // The question about unsaved changes is the only message of the send.
    QCOMPARE(asked, QStringList{"There are changes on the BookMarks tab that are not saved yet.\n\n"
                                "Save them? Choose No to drop them, or Cancel to go back to them."});
    if (sentNames.isEmpty()) {
        // A pause long enough for a send to arrive, so that the empty check means something.
        QTest::qWait(200);
        QVERIFY(phone.received.isEmpty());
    } else {
        QVERIFY(waitFor([&] { return phone.received.size() == 2; }));
        QCOMPARE(receivedColumn(phone.received[0], "URLName"), sentNames);
    }
    QCOMPARE(f.column("Urls.cds", "LocationName"), storedNames);
    QCOMPARE(Corvel1->Edit4->text(), inTheEditor);
    // The editor's record is still Beta after the send in each of the three cases.
    QCOMPARE(Corvel1->ClientDataSet2->FieldByName("URL")->AsString(),
             QStringLiteral("http://beta.example/"));
    QCOMPARE(highlightedTileAddress(), QStringLiteral("http://beta.example/"));
}

void TstLiteLink::aDeliveryTakesWhatIsStored_data() {
    // The same three answers with the same expectations as for a Send.
    sendTakesWhatIsStored_data();
}

// A delivery merged while a bookmark is being edited: the edit is asked about as at a Send
// (Cancel goes back to it and leaves the delivery unmerged), and the editor stays on its
// record.
void TstLiteLink::aDeliveryTakesWhatIsStored() {
    QFETCH(int, answer);
    QFETCH(QStringList, sentNames);
    QFETCH(QStringList, storedNames);
    QFETCH(QString, inTheEditor);
    Fixture f(threeBookmarks());
    QVERIFY(f.loggedIn);
    typeIntoBeta();
    QStringList asked;
    DialogSeam::setMessageAnswer([&](const QString& text, int buttons) {
        asked.append(text);
        // The merge question gets Yes so that the merge goes ahead; the answer for the unsaved
        // edit comes from the row.
        return (buttons & mbCancel) ? answer : int(mrYes); // the merge is wanted
    });

    f.deviceSends({{QStringLiteral("FileTranBookMrks.cds"),
                    transferFile("TranBookMrks.cds",
                                 {{"Work", "Tools", "Delta", "http://delta.example/"}})},
                   {QStringLiteral("FileTranLists.cds"), transferFile("TranLists.cds", {})}});
    // Two questions: first the merge question, then the one about the unsaved edit.
    QVERIFY(waitFor([&] { return asked.size() == 2; }));
    QTest::qWait(100);
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QCOMPARE(asked, (QStringList{kQuestion,
                                 "There are changes on the BookMarks tab that are not saved yet.\n\n"
                                 "Save them? Choose No to drop them, or Cancel to go back to them."}));
    QCOMPARE(f.column("Urls.cds", "LocationName"),
             sentNames.isEmpty() ? storedNames : storedNames + QStringList{"Delta"});
    QCOMPARE(Corvel1->Edit4->text(), inTheEditor);
    QCOMPARE(Corvel1->ClientDataSet2->FieldByName("URL")->AsString(),
             QStringLiteral("http://beta.example/"));
    // The tiles are loaded again with the merged bookmarks: none of them claims another record.
    const QString highlighted = highlightedTileAddress();
    // Either no tile is highlighted or it is Beta's.
    QVERIFY2(highlighted.isEmpty() || highlighted == "http://beta.example/", qPrintable(highlighted));
}

// Each Send writes its own note in the status line, and a message written over a note takes
// the note's tip with it.
void TstLiteLink::eachSendWritesItsOwnNote() {
    QMap<QString, QList<QVariantList>> tables = threeBookmarks();
    // A fourth bookmark with a 163-character address (23 + 140) in the top folder Work (ID 1),
    // which is too long for the device.
    tables["Urls.cds"].append({"Long", "http://long.example/?q=" + QString(140, 'x'), "d",
                               QVariant(), "Internet", "05-Keep", QVariant(), QVariant(),
                               QVariant(), QVariant(), "Work", 1, "2020"});
    Fixture f(tables);
    QVERIFY(f.loggedIn);
    TetherPeer phone(kDeviceCode);
    phone.profile.Text = QStringLiteral("VantrelLiteApp1:Phone");
    f.pairWith({&phone});
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }));
    const QString leftOut = "Sent to Mobile Device - 1 left out as too long for the device: 1 "
                            "bookmark with an address over 150 characters";

    SetOptn1->show();
    // A top-level folder is listed with a blank parent before the delimiter.
    check(SetOptn1->ListBox2, QStringLiteral(" / Work"));
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    QVERIFY(waitFor([&] { return phone.received.size() == 2; }));
    QCOMPARE(Corvel1->Label1->toolTip(), leftOut);

    // After the lists are loaded again nothing is checked, so nothing is left out.
    SetOptn1->LoadTetherLists(); // nothing checked: nothing left out
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    SetOptn1->hide();
    QVERIFY(waitFor([&] { return phone.received.size() == 4; }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QCOMPARE(Corvel1->Label1->text(), QStringLiteral("Sent to Mobile Device"));
    // The clean send replaced the tooltip of the earlier note.
    QCOMPARE(Corvel1->Label1->toolTip(), QStringLiteral("Sent to Mobile Device"));

    // A note that goes with its tip, then an Export's message over it.
    SetOptn1->show();
    check(SetOptn1->ListBox2, QStringLiteral(" / Work"));
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    SetOptn1->hide();
    QVERIFY(waitFor([&] { return phone.received.size() == 6; }));
    // The note and its tooltip are back with this send.
    QCOMPARE(Corvel1->Label1->toolTip(), leftOut);
    // The export writes its own message over the note.
    Corvel1->ExpFavBtn->click();
    QVERIFY2(Corvel1->Label1->text().startsWith("Url Files added to Favorites"),
             qPrintable(Corvel1->Label1->text()));
    // The note's tooltip went with the note.
    QCOMPARE(Corvel1->Label1->toolTip(), QString());
}

// A program on this computer that is not the device announces itself under a new name at the
// device's place, where only the device listened; it knows no code. The device stays paired and
// a send still reaches it.
void TstLiteLink::aStrangerAtTheDevicesPlaceLeavesItPaired_data() {
    QTest::addColumn<bool>("fromTheDevicesPort");
    QTest::newRow("from a port of its own, naming the device's") << false;
    QTest::newRow("from the device's own port") << true;
}

void TstLiteLink::aStrangerAtTheDevicesPlaceLeavesItPaired() {
    QFETCH(bool, fromTheDevicesPort);
    Fixture f;
    QVERIFY(f.loggedIn);
    TetherPeer phone(kDeviceCode);
    phone.profile.Text = QStringLiteral("VantrelLiteApp1:Phone");
    phone.peerCode = f.code();
    f.pairWith({&phone});
    QVERIFY(waitFor([] { return SetOptn1->CMBUSERS->count() == 1; }));

    // A free port is taken and closed again, so a connection there gets no answer.
    QTcpServer closed; // a transfer port where nothing answers
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 nowhere = closed.serverPort();
    closed.close();
    QUdpSocket stranger;
    // ShareAddress and ReuseAddressHint allow binding to the phone's discovery port while the
    // phone still holds it.
    QVERIFY(stranger.bind(QHostAddress::LocalHost,
                          fromTheDevicesPort ? phone.manager.DiscoveryPort() : 0,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    // The query claims the phone's discovery port as its own, gives the dead transfer port, and
    // knows no code.
    const QByteArray query = QStringLiteral(R"({"t":"q","id":"stranger","text":"VantrelLite",)"
                                            R"("port":%1,"dport":%2})")
                                 .arg(nowhere)
                                 .arg(phone.manager.DiscoveryPort())
                                 .toUtf8();
    stranger.writeDatagram(query, QHostAddress::LocalHost, Corvel1->TethMangr1->DiscoveryPort());
    // The query is handled from the event loop, so the test waits before it closes the socket.
    QTest::qWait(500);
    stranger.close();

    // Still exactly one paired manager, and it is the phone's.
    const QList<TetherManagerInfo> paired = Corvel1->TethMangr1->PairedManagers();
    QCOMPARE(paired.size(), 1);
    QCOMPARE(paired.first().ManagerIdentifier, phone.manager.Identifier());
    QCOMPARE(SetOptn1->CMBUSERS->count(), 1);
    SetOptn1->show();
    // A send after the stranger's query still reaches the phone.
    QTest::mouseClick(SetOptn1->SendBtn, Qt::LeftButton);
    SetOptn1->hide();
    QVERIFY(waitFor([&] { return phone.received.size() == 2; }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
}

// QTEST_MAIN creates the application object and runs each private slot of TstLiteLink in turn,
// each _data slot first.
QTEST_MAIN(TstLiteLink)
#include "tst_litelink.moc"
