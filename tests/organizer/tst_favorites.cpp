// The favorites folder on the Internet tab, the search engines made by a drop, and the import
// and export between the favorites folder and the bookmarks, driven through the main window.

#include "core/Corvel.h"
#include "organizer/AddFolder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {
using Row = QVariantList;
const QVariant kNull;

// A bookmark row of "Urls.cds": name, address, parent folder and folder.
Row bookmark(const QString& name, const QString& url, const QString& parent,
             const QString& folder) {
    // Fourteen cells, each a null QVariant until set. Only the name, the address and the parent
    // and folder cells at 9 and 10 are filled, and an empty parent or folder leaves its cell null
    // rather than holding an empty string.
    Row r(14);
    r[0] = name;
    r[1] = url;
    if (!parent.isEmpty())
        r[9] = parent;
    if (!folder.isEmpty())
        r[10] = folder;
    return r;
}

// A folder row of "FavFolders.cds".
Row folder(const QString& parent, const QString& name, int parentId, const QString& kind = "B") {
    // Five cells: the parent's name (null for a top-level folder), the folder's name, the parent's
    // number, an empty cell and the kind. The kind is "B" unless given;
    // exportWritesFoldersAndShortcuts passes "P" for one folder and still expects its directory.
    return {parent.isEmpty() ? kNull : QVariant(parent), name, parentId, kNull, kind};
}

// The exact text the export writes for a shortcut: the address as BASEURL under [Default] and
// again as URL under [InternetShortcut], each line ending in a bare newline. Tests use it both to
// build input files and to compare written files byte for byte.
QString fourLines(const QString& url) {
    return "[Default]\nBASEURL=" + url + "\n[InternetShortcut]\nURL=" + url + "\n";
}

// Parent directories are made first, so one call can place a file many levels deep. A failed open
// fails the test through QVERIFY and returns from this helper only.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// content rather than failing here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file and folder under dir, as paths relative to it, sorted.
QStringList tree(const QString& dir) {
    QStringList found;
    // Hidden entries are included so that a file whose name starts with a dot would show up in a
    // comparison. Sorting makes the result independent of the order the file system lists entries
    // in.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(dir).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// The rows of a table as the window's component holds them, without moving its cursor.
QStringList column(TClientDataSet* table, const QString& field) {
    // Reads through ViewText by row number, so the values follow the table's current index order
    // and its active filter. Callers switch filtering off, and set an index where order matters,
    // before reading.
    QStringList values;
    const int f = table->FieldByName(field)->Index();
    for (int row = 0; row < table->RecordCount(); ++row)
        values.append(table->ViewText(row, f));
    return values;
}

void answerQuestions(int reply) {
    // Any message that offers a Yes button gets `reply`; every other message is dismissed with OK.
    // This lets one call decide the import's and export's confirmation questions while plain
    // notices still close.
    DialogSeam::setMessageAnswer(
        [reply](const QString&, int buttons) { return (buttons & mbYes) ? reply : int(mrOk); });
}

// A picture shipped beside the program.
QString icon(const QString& file) {
    // Built from the program's own directory, so the expected path matches the one the tile view
    // is given for a bitmap.
    return QCoreApplication::applicationDirPath() + "/Bmps/" + file;
}

// Takes the list by value and returns the sorted copy, so a list read from a widget can be
// compared without depending on its order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Every folder of the folder table as its path of names, found by following each folder's
// parent number up to the top; sorted.
QStringList folderPaths(TClientDataSet* folders) {
    // Filtering is switched off so that every folder row is counted, not only those of the current
    // view.
    folders->setFiltered(false);
    const QStringList ids = column(folders, "ID");
    const QStringList parents = column(folders, "PrntFolderID");
    const QStringList names = column(folders, "Folder");
    QStringList paths;
    for (int i = 0; i < ids.size(); ++i) {
        // Climbs from each folder to its parent by looking the parent number up among the IDs. For
        // example, with IDs {1, 2}, parents {0, 1} and names {Alpha, BeTa}, row two becomes
        // "Alpha/BeTa" and stops because no ID is 0. The length cap ends the climb when parent
        // numbers form a cycle.
        QString path = names.at(i);
        for (int up = ids.indexOf(parents.at(i)); up >= 0 && path.size() < 1000;
             up = ids.indexOf(parents.at(up)))
            path = names.at(up) + "/" + path;
        paths.append(path);
    }
    paths.sort();
    return paths;
}
} // namespace

// Qt Test class for the favorites folder, its import and export against the bookmark tables, the
// folder view and its menu, and search engines added by a drop. Each private slot is one test
// driven through the main window Corvel1, and each _data slot supplies rows for the slot of the
// same name.
class FavoritesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after every test function and every data row, so each
    // run begins and ends its own m_session.
    void init() { m_session.begin(); }
    void cleanup() { m_session.end(); }

    // Each slot ending in _data adds the columns and rows; Qt Test then runs the slot without the
    // suffix once per row, fetching the values with QFETCH.
    void shortcutFilesRead_data();
    void shortcutFilesRead();
    void shortcutFilesWritten();
    void exportWritesFoldersAndShortcuts();
    void exportRefusesNamesThatLeaveTheFolder();
    void exportErrorLeavesNoBusyState();
    void exportGivesEachBookmarkAFile_data();
    void exportGivesEachBookmarkAFile();
    void exportWritesOnlyPathsTheImportReads();
    void missingFavoritesFolderIsNamed();
    void importBuildsFoldersAndBookmarks();
    void importBadTrees();
    void importExportImportKeepsOneTree();
    void aNameLongerThanItsFieldIsImportedOnce();
    void foldersOfOneNameKeepTheirParents_data();
    void foldersOfOneNameKeepTheirParents();
    void importKeepsTwinShortcuts();
    void exportMakesParentsBeforeChildren();
    void walkStopsAtItsLimit();
    void viewDescendsGoesBackAndOpens();
    void shortcutWithoutAddressSaysSo();
    void popupAddsAndDeletes();
    void enginesByDropAndDoubleClick();

private:
    QString root() const { return m_session.root(); }
    // The favorites folder sits directly under the session's root, and the user's tables sit under
    // Samples.
    QString favorites() const { return m_session.root() + "/Favorites"; }
    QString user(const QString& file) const { return m_session.root() + "/Samples/" + file; }
    // Samples is made before logging in, so the session finds the directory even when a test wrote
    // no table into it.
    bool logIn() {
        QDir().mkpath(root() + "/Samples");
        return m_session.logIn();
    }
    SessionPerTest m_session;
};

// ---------------------------------------------------------------------------------------------
// Shortcut files

void FavoritesTest::shortcutFilesRead_data() {
    // Each row gives a file name, its raw bytes and the address GetFavorites should return; an
    // empty address means nothing is read from that file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("url");
    // A file in the program's own four-line format holds both BASEURL and URL; the address read is
    // the one both lines carry.
    QTest::newRow("own file: the BASEURL line")
        << "a.Url" << fourLines("http://a.example/").toUtf8() << "http://a.example/";
    QTest::newRow("lower-case extension")
        << "b.url" << QByteArray("[x]\nURL=http://b.example\n") << "http://b.example";
    QTest::newRow("blanks around the line")
        << "c.URL" << QByteArray("URL=http://c.example  \n") << "http://c.example";
    // The same content under a .txt name reads as no address, so the extension decides whether a
    // file counts as a shortcut; ".url", ".Url" and ".URL" all do.
    QTest::newRow("text file") << "d.txt" << fourLines("http://d.example/").toUtf8() << "";
    QTest::newRow("no URL line") << "e.url" << QByteArray("[InternetShortcut]\nIcon=x\n") << "";
    // A leading blank before "URL=" keeps the line from matching, while trailing blanks after the
    // address are trimmed, as the row before shows.
    QTest::newRow("line not at its start") << "f.url" << QByteArray(" URL=http://f\n") << "";
    // The two control bytes inside the address are removed and the characters around them are
    // joined.
    QTest::newRow("control characters dropped")
        << "h.url" << QByteArray("URL=http://h\x0b.example/\x01x\n") << "http://h.example/x";
    // The carriage return of a Windows line end does not become part of the address.
    QTest::newRow("windows line ends")
        << "g.url" << QByteArray("[Default]\r\nURL=http://g\r\n") << "http://g";
}

void FavoritesTest::shortcutFilesRead() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, url);
    QVERIFY(logIn());
    // The shortcut is written straight into the favorites folder and read back by its full path.
    writeFile(favorites() + "/" + name, content);
    QCOMPARE(Corvel1->GetFavorites(favorites() + "/" + name), url);
}

void FavoritesTest::shortcutFilesWritten() {
    QVERIFY(logIn());
    const QString dir = favorites() + "/";
    // A name without an extension gets ".Url" appended, and the status line names the favorite
    // just added.
    QVERIFY(Corvel1->CreateNewFavorite(dir, "Plain", "http://plain.example/"));
    QCOMPARE(QString::fromUtf8(readAll(dir + "Plain.Url")), fourLines("http://plain.example/"));
    QCOMPARE(Corvel1->Label1->text(), QString("Added to Favorites - Plain"));
    QCOMPARE(Corvel1->GetFavorites(dir + "Plain.Url"), QString("http://plain.example/"));

    // A name that already ends in a shortcut extension keeps it as written, so no second extension
    // is added.
    QVERIFY(Corvel1->CreateNewFavorite(dir, "Report.URL", "http://r"));
    QVERIFY(QFileInfo::exists(dir + "Report.URL"));
    // A name holding a slash is cut at it: "News/Daily" gives the file News.Url in the same folder
    // and makes no subfolder.
    QVERIFY(Corvel1->CreateNewFavorite(dir, "News/Daily", "http://n"));
    QVERIFY(QFileInfo::exists(dir + "News.Url"));

    // An existing file stays as it was; a missing folder gets nothing.
    QVERIFY(!Corvel1->CreateNewFavorite(dir, "Plain", "http://other.example/"));
    // Writing over an existing name returns false, and the old address stays in the file.
    QCOMPARE(Corvel1->GetFavorites(dir + "Plain.Url"), QString("http://plain.example/"));
    QVERIFY(!Corvel1->CreateNewFavorite(dir + "Missing/", "X", "http://x"));
    QVERIFY(!QFileInfo::exists(dir + "Missing"));
    // An address with a line break stays on its line: it adds no line of its own.
    QVERIFY(Corvel1->CreateNewFavorite(dir, "Evil", "http://evil.example/\r\nIconFile=x.ico"));
    QCOMPARE(QString::fromUtf8(readAll(dir + "Evil.Url")),
             fourLines("http://evil.example/IconFile=x.ico"));
    // A name that is no plain file name is not written.
    QVERIFY(!Corvel1->CreateNewFavorite(dir, "a\\b", "http://x"));
    // Only the four accepted files exist, so the refused names, the duplicate and the missing
    // folder left nothing behind.
    QCOMPARE(sorted(QDir(dir).entryList(QDir::Files)),
             (QStringList{"Evil.Url", "News.Url", "Plain.Url", "Report.URL"}));
}

// ---------------------------------------------------------------------------------------------
// Export

void FavoritesTest::exportWritesFoldersAndShortcuts() {
    // Work and Empty are top-level folders and Sub lies under Work; Empty holds no bookmark but
    // must still get its directory.
    writeTable(user("FavFolders.cds"), "FavFolders.cds",
               {folder("", "Work", 0), folder("Work", "Sub", 1, "P"), folder("", "Empty", 0)});
    // "News/Daily" in Work becomes Work/News.Url, Deep goes into Work/Sub, and the two top-level
    // bookmarks go straight into the favorites folder, Report.URL keeping its own extension.
    writeTable(user("Urls.cds"), "Urls.cds",
               {bookmark("News/Daily", "http://news.example/daily", "", "Work"),
                bookmark("Deep", "http://deep.example/", "Work", "Sub"),
                bookmark("Top", "http://top.example/", "", ""),
                bookmark("Report.URL", "http://report.example/", "", "")});
    QVERIFY(logIn());
    TClientDataSet* urls = Corvel1->ClientDataSet2;
    // A filter and index of the user's own are set here, so that the checks below can show the
    // export leaves both exactly as it found them.
    urls->setFilter("[Group] = 'x' OR [Group] <> 'x' OR [Group] = ''");
    const QString filter = urls->Filter();
    const QString index = urls->IndexFieldNames();

    // No: nothing is written.
    answerQuestions(mrNo);
    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), QStringList());

    answerQuestions(mrYes);
    Corvel1->ExpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    QCOMPARE(tree(favorites()), (QStringList{"Empty", "Report.URL", "Top.Url", "Work",
                                             "Work/News.Url", "Work/Sub", "Work/Sub/Deep.Url"}));
    QCOMPARE(QString::fromUtf8(readAll(favorites() + "/Work/News.Url")),
             fourLines("http://news.example/daily"));
    QCOMPARE(Corvel1->GetFavorites(favorites() + "/Work/Sub/Deep.Url"),
             QString("http://deep.example/"));
    QCOMPARE(Corvel1->Label1->text(), QString("Url Files added to Favorites"));
    // After the export the window shows the first tab, and no busy cursor is left behind.
    QCOMPARE(Corvel1->TabControl1->currentWidget(), Corvel1->TabItem1);
    QCOMPARE(urls->Filter(), filter);
    QCOMPARE(urls->IndexFieldNames(), index);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The view shows the favorites folder again.
    QCOMPARE(sorted(tileCaptions(Corvel1->TileList1)),
             (QStringList{"Empty", "Report.URL", "Top.Url", "Work"}));

    // A second export changes nothing.
    QHash<QString, QByteArray> before;
    for (const QString& f : tree(favorites()))
        before.insert(f, fileHash(favorites() + "/" + f));
    Corvel1->ExpFavBtn->click();
    QStringList files = before.keys();
    files.sort();
    QCOMPARE(tree(favorites()), files);
    for (auto it = before.begin(); it != before.end(); ++it)
        QCOMPARE(fileHash(favorites() + "/" + it.key()), it.value());
}

void FavoritesTest::exportRefusesNamesThatLeaveTheFolder() {
    // The folders include names that would climb out (".."), hold a backslash, repeat their
    // parent's name (Loop under Loop), form a cycle with no top (A under B, B under A), and a
    // folder under "..". Only Fine and the Loop pair are plain and reachable.
    writeTable(user("FavFolders.cds"), "FavFolders.cds",
               {folder("", "..", 0), folder("", "a\\b", 0), folder("", "Loop", 0),
                folder("Loop", "Loop", 3), folder("B", "A", 0), folder("A", "B", 0),
                folder("..", "Inner", 1), folder("", "Fine", 0)});
    // Up sits in the ".." folder and In under "../Inner", so both are skipped with their folders;
    // Looped lands in Loop/Loop.
    writeTable(user("Urls.cds"), "Urls.cds",
               {bookmark("Up", "http://up.example/", "", ".."),
                bookmark("..", "http://dots.example/", "", "Fine"),
                bookmark("ok", "http://ok.example/", "", "Fine"),
                bookmark("Looped", "http://loop.example/", "Loop", "Loop"),
                bookmark("In", "http://in.example/", "..", "Inner")});
    QVERIFY(logIn());
    // The whole root is listed before the export, so any entry written outside the favorites
    // folder would show up in the comparison.
    const QStringList outside = tree(root());
    answerQuestions(mrYes);
    Corvel1->ExpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    // Only plain names, all inside the favorites folder; the loops end.
    QStringList expected = outside;
    // A bookmark named "..", which would be the hidden "...Url", is named after its host.
    expected << "Favorites/Fine"
             << "Favorites/Fine/dots.example.Url"
             << "Favorites/Fine/ok.Url"
             << "Favorites/Loop"
             << "Favorites/Loop/Loop"
             << "Favorites/Loop/Loop/Looped.Url";
    expected.sort();
    QStringList now = tree(root());
    // Entries under Samples are dropped from both lists, so only changes elsewhere in the root are
    // compared.
    now.removeIf([](const QString& p) { return p.startsWith("Samples/"); });
    expected.removeIf([](const QString& p) { return p.startsWith("Samples/"); });
    QCOMPARE(now, expected);
    QVERIFY2(Corvel1->Label1->text().startsWith("Url Files added to Favorites - "),
             qPrintable(Corvel1->Label1->text()));
    // The status line counts the names it skipped, after the usual message.
    QVERIFY(Corvel1->Label1->text().contains("names skipped"));
    // The A–B cycle is followed once and then stops, giving "B/A" instead of looping.
    QCOMPARE(Corvel1->GetParentPath("A"), QString("B/A"));
    // A folder named like its parent gives just its own name here; the lookup ends instead of
    // repeating "Loop".
    QCOMPARE(Corvel1->GetParentPath("Loop"), QString("Loop"));
}

void FavoritesTest::exportErrorLeavesNoBusyState() {
    writeTable(user("FavFolders.cds"), "FavFolders.cds", {folder("", "Work", 0)});
    writeTable(user("Urls.cds"), "Urls.cds", {bookmark("W", "http://w.example/", "", "Work")});
    QVERIFY(logIn());
    // A file where the folder should go: the folder cannot be made.
    writeFile(favorites() + "/Work", "not a folder");
    answerQuestions(mrYes);
    Corvel1->ExpFavBtn->click();
    // Exactly one error is reported, and it names the path that could not be made.
    QCOMPARE(m_session.program()->errors().size(), 1);
    QVERIFY(m_session.program()->errors().first().contains(favorites() + "/Work"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The busy flag is cleared and ClientDataSet13b is closed again even though the run stopped
    // with an error.
    QVERIFY(!Corvel1->SKIP_FLG);
    QVERIFY(!Corvel1->ClientDataSet13b->Active());

    // The next export runs again.
    QFile::remove(favorites() + "/Work");
    DialogSeam::clearRecords();
    Corvel1->ExpFavBtn->click();
    QCOMPARE(DialogSeam::records().size(), 1);
    QVERIFY(QFileInfo::exists(favorites() + "/Work/W.Url"));
}

// Bookmarks whose files would collide, or whose name makes no visible file name, each get a
// file of their own; what is still left out is counted with its reason. A second export
// writes nothing more, and an import afterwards finds every bookmark it wrote.
void FavoritesTest::exportGivesEachBookmarkAFile_data() {
    // Each row gives the folder and bookmark tables, the sorted entries expected under the
    // favorites folder, the address each shortcut in that list holds, and the status line.
    QTest::addColumn<QList<Row>>("folders");
    QTest::addColumn<QList<Row>>("bookmarks");
    QTest::addColumn<QStringList>("files");
    // The address each shortcut file of `files` holds, in the same order.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("status");
    // The first page gets the plain name and the others " (2)" and " (3)". In the sorted list the
    // numbered files come first, because a space sorts before the dot of ".Url".
    QTest::newRow("three pages named after one site address")
        << QList<Row>{}
        << QList<Row>{bookmark("127.0.0.1:8080", "http://127.0.0.1:8080/a", "", ""),
                      bookmark("127.0.0.1:8080", "http://127.0.0.1:8080/b", "", ""),
                      bookmark("127.0.0.1:8080", "http://127.0.0.1:8080/c", "", "")}
        << QStringList{"127.0.0.1:8080 (2).Url", "127.0.0.1:8080 (3).Url", "127.0.0.1:8080.Url"}
        << QStringList{"http://127.0.0.1:8080/b", "http://127.0.0.1:8080/c",
                       "http://127.0.0.1:8080/a"}
        << "Url Files added to Favorites";
    // The "%2" in the name comes through unchanged in both files, the plain one and the one
    // numbered " (2)".
    QTest::newRow("a name holding a percent sign twice")
        << QList<Row>{}
        << QList<Row>{bookmark("Rabatt 50%2", "http://r.example/a", "", ""),
                      bookmark("Rabatt 50%2", "http://r.example/b", "", "")}
        << QStringList{"Rabatt 50%2 (2).Url", "Rabatt 50%2.Url"}
        << QStringList{"http://r.example/b", "http://r.example/a"}
        << "Url Files added to Favorites";
    // Two bookmarks with the same name and the same address are still two files, so the numbering
    // does not depend on the address.
    QTest::newRow("one name and one address twice, in a folder")
        << QList<Row>{folder("", "Work", 0)}
        << QList<Row>{bookmark("Long address", "http://long.example/", "", "Work"),
                      bookmark("Long address", "http://long.example/", "", "Work")}
        << QStringList{"Work", "Work/Long address (2).Url", "Work/Long address.Url"}
        << QStringList{"http://long.example/", "http://long.example/"}
        << "Url Files added to Favorites";
    // Each name is 71 characters long, 70 copies of one character plus A or B. Both are cut to the
    // same 66 characters, so B's file gets the counter as well.
    QTest::newRow("two long names cut to one, in a folder")
        << QList<Row>{folder("", "Work", 0)}
        << QList<Row>{bookmark(QString(70, u'東') + "A", "http://a.example/", "", "Work"),
                      bookmark(QString(70, u'東') + "B", "http://b.example/", "", "Work")}
        << QStringList{"Work", "Work/" + QString(66, u'東') + " (2).Url",
                       "Work/" + QString(66, u'東') + ".Url"}
        << QStringList{"http://b.example/", "http://a.example/"}
        << "Url Files added to Favorites";
    // The bookmark named "Page" takes Page.Url, and the one named "Page.Url", whose own file name
    // would be the same, is given "Page (2).Url".
    QTest::newRow("a name that is another's file name")
        << QList<Row>{}
        << QList<Row>{bookmark("Page.Url", "http://b.example/", "", ""),
                      bookmark("Page", "http://a.example/", "", "")}
        << QStringList{"Page (2).Url", "Page.Url"}
        << QStringList{"http://b.example/", "http://a.example/"} << "Url Files added to Favorites";
    // The empty name becomes "Url.Url", the path name "home me page.html.Url" and ".hidden" loses
    // its dot. "Url.Url" sorts first because the upper-case letter comes before the lower-case
    // ones.
    QTest::newRow("file addresses and names of no visible file")
        << QList<Row>{}
        << QList<Row>{bookmark("", "file:///", "", ""),
                      bookmark("/home/me/page.html", "file:///home/me/page.html", "", ""),
                      bookmark(".hidden", "http://hidden.example/", "", "")}
        << QStringList{"Url.Url", "hidden.Url", "home me page.html.Url"}
        << QStringList{"file:///", "http://hidden.example/", "file:///home/me/page.html"}
        << "Url Files added to Favorites";
    // Orphan's parent "Gone" is no folder, so Orphan is skipped and its bookmark counted as
    // "folder skipped". Nowhere names a folder that does not exist and is counted as "no folder";
    // only Top is written.
    QTest::newRow("a folder without its parent, a bookmark without its folder")
        << QList<Row>{folder("Gone", "Orphan", 99)}
        << QList<Row>{bookmark("In orphan", "http://o.example/", "Gone", "Orphan"),
                      bookmark("Nowhere", "http://n.example/", "X", "Y"),
                      bookmark("Top", "http://t.example/", "", "")}
        << QStringList{"Top.Url"} << QStringList{"http://t.example/"}
        << "Url Files added to Favorites - 1 folders skipped: no parent - 2 bookmarks left "
           "out: 1 folder skipped, 1 no folder";
}

void FavoritesTest::exportGivesEachBookmarkAFile() {
    QFETCH(QList<Row>, folders);
    QFETCH(QList<Row>, bookmarks);
    QFETCH(QStringList, files);
    QFETCH(QStringList, urls);
    QFETCH(QString, status);
    writeTable(user("FavFolders.cds"), "FavFolders.cds", folders);
    writeTable(user("Urls.cds"), "Urls.cds", bookmarks);
    QVERIFY(logIn());
    answerQuestions(mrYes);
    Corvel1->ExpFavBtn->click();
    // Every shortcut written is read back and compared in list order, so each file is checked
    // against the exact address the row gives for it.
    QCOMPARE(m_session.program()->errors(), QStringList());
    QCOMPARE(tree(favorites()), files);
    QStringList written;
    for (const QString& f : files)
        if (f.endsWith(".Url"))
            written.append(QString::fromUtf8(readAll(favorites() + "/" + f)));
    QStringList expected;
    for (const QString& url : urls)
        expected.append(fourLines(url));
    QCOMPARE(written, expected);
    QCOMPARE(Corvel1->Label1->text(), status);

    // A second export adds nothing, and the import after it finds each written file among the
    // existing bookmarks, so the row count stays at the table's size.
    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), files);
    Corvel1->ImpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    Corvel1->ClientDataSet2->setFiltered(false);
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), bookmarks.size());
    // An export after that import still writes nothing new, so the import added no bookmark that
    // would need a file of its own.
    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), files);
}

// Each file is fitted to the room its folder's path leaves, its counter included, so that the
// import reads every file the export writes; a folder the walk would not list is not made,
// and a bookmark no name fits is counted.
void FavoritesTest::exportWritesOnlyPathsTheImportReads() {
    // A chain of folders whose directory path is 230 characters long.
    QList<Row> folders;
    QStringList chain;
    // Builds folder names of up to 100 characters, each step adding its name plus a slash. The
    // last name is sized to 230 − length − 1, so the directory path comes to exactly 230
    // characters.
    int length = int(favorites().size());
    while (length < 230) {
        const int size = std::min(100, 230 - length - 1);
        // Each level is filled with its own letter, 'a' for the first, 'b' for the next and so on,
        // so no two folders share a name.
        const QString name(size, QLatin1Char('a' + char(chain.size())));
        folders.append(folder(chain.isEmpty() ? QString() : chain.last(), name,
                              int(chain.size())));
        chain.append(name);
        length += size + 1;
    }
    QCOMPARE(length, 230);
    const QString deep = chain.last();
    const QString tight(11, 'd');   // its directory is 242 long: no name fits in it
    const QString tooDeep(30, 'c'); // its directory would be 261 long
    // Both extra folders lie under the deepest link. Its bookmark "Page" would need 242 + 1 + 4 +
    // 4 = 251 characters, and the second folder's directory already passes 250.
    folders << folder(deep, tight, int(chain.size())) << folder(deep, tooDeep, int(chain.size()));
    writeTable(user("FavFolders.cds"), "FavFolders.cds", folders);
    // A 50-character name in the deep folder is cut to 11 characters. The counted file is then 230
    // + 1 + 11 + 8 (" (2).Url") = 250 long, and the uncounted one is cut to the same length so the
    // two stay apart by the counter only.
    const QString longName(50, 'x');
    const QList<Row> bookmarks{bookmark(longName, "http://a.example/", chain.value(chain.size() - 2), deep),
                               bookmark(longName, "http://b.example/", chain.value(chain.size() - 2), deep),
                               bookmark("Page", "http://t.example/", deep, tight),
                               bookmark("Page", "http://c.example/", deep, tooDeep)};
    writeTable(user("Urls.cds"), "Urls.cds", bookmarks);
    QVERIFY(logIn());
    answerQuestions(mrYes);
    Corvel1->ExpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    // The expected tree is every prefix of the chain, the two shortcuts and the tight folder. The
    // folder past 250 characters is not made.
    const QString dir = chain.join('/') + "/";
    QStringList expected;
    for (int i = 1; i <= chain.size(); ++i)
        expected.append(QStringList(chain.mid(0, i)).join('/'));
    expected << dir + QString(11, 'x') + " (2).Url" << dir + QString(11, 'x') + ".Url"
             << dir + tight;
    expected.sort();
    QCOMPARE(tree(favorites()), expected);
    QCOMPARE(QString::fromUtf8(readAll(favorites() + "/" + dir + QString(11, 'x') + " (2).Url")),
             fourLines("http://b.example/"));
    // The folder too deep is the one name skipped. Its bookmark is left out as "folder skipped",
    // and the Page with no room is left out as "path too long".
    QCOMPARE(Corvel1->Label1->text(),
             QString("Url Files added to Favorites - 1 names skipped: not a plain file or folder "
                     "name, or too long - 2 bookmarks left out: 1 folder skipped, 1 path too "
                     "long"));

    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), expected);
    // The import afterwards reads every file the export wrote and matches each to an existing
    // bookmark, so the count stays at four.
    Corvel1->ImpFavBtn->click();
    QCOMPARE(Corvel1->Label1->text(), QString("Folder and Urls Added to Bookmarks"));
    Corvel1->ClientDataSet2->setFiltered(false);
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), bookmarks.size());
    QCOMPARE(m_session.program()->errors(), QStringList());
}

// Without the favorites folder the import says where it looked and does nothing; the export
// makes the folder again, or says it could not.
void FavoritesTest::missingFavoritesFolderIsNamed() {
    writeTable(user("FavFolders.cds"), "FavFolders.cds", {folder("", "Work", 0)});
    writeTable(user("Urls.cds"), "Urls.cds", {bookmark("W", "http://w.example/", "", "Work")});
    // A bookmark and an old shortcut exist, then the whole favorites folder is removed after
    // login.
    writeFile(favorites() + "/Work/old.url", fourLines("http://old.example/").toUtf8());
    QVERIFY(logIn());
    QVERIFY(QDir(favorites()).removeRecursively());
    answerQuestions(mrYes);
    // The import names the folder it looked for, keeps the one existing bookmark, and does not
    // make the folder.
    Corvel1->ImpFavBtn->click();
    QCOMPARE(Corvel1->Label1->text(),
             "No Favorites folder at " + favorites() + " - nothing imported");
    Corvel1->ClientDataSet2->setFiltered(false);
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), 1);
    QVERIFY(!QFileInfo::exists(favorites()));

    // The export makes the favorites folder again and writes the bookmark into it; the old
    // shortcut is not restored.
    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), (QStringList{"Work", "Work/W.Url"}));
    QCOMPARE(Corvel1->Label1->text(), QString("Url Files added to Favorites"));

    QVERIFY(QDir(favorites()).removeRecursively());
    // A file now takes the favorites folder's place. The export says it could not make the folder,
    // leaves the file as it was and reports no error.
    writeFile(favorites(), "not a folder");
    Corvel1->ExpFavBtn->click();
    QCOMPARE(Corvel1->Label1->text(), "No Favorites folder at " + favorites() +
                                          " and it could not be made - nothing exported");
    QCOMPARE(readAll(favorites()), QByteArray("not a folder"));
    QCOMPARE(m_session.program()->errors(), QStringList());
}

// ---------------------------------------------------------------------------------------------
// Import

void FavoritesTest::importBuildsFoldersAndBookmarks() {
    writeFile(favorites() + "/Alpha/one.url", fourLines("http://one.example/").toUtf8());
    writeFile(favorites() + "/Alpha/BeTa/Two.URL", fourLines("http://two.example/").toUtf8());
    writeFile(favorites() + "/top.Url", fourLines("http://top.example/").toUtf8());
    // A text file among the shortcuts is ignored by the import.
    writeFile(favorites() + "/Alpha/notes.txt", "not a shortcut");
    QVERIFY(logIn());
    // The walk done at login found the two directories, Alpha and Alpha/BeTa.
    QCOMPARE(Corvel1->FINDARR_CTN, 2);
    TClientDataSet* urls = Corvel1->ClientDataSet2;
    const QString filter = urls->Filter();

    // Answering No imports nothing.
    answerQuestions(mrNo);
    Corvel1->ImpFavBtn->click();
    QCOMPARE(urls->RecordCount(), 0);

    answerQuestions(mrYes);
    Corvel1->ImpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    QCOMPARE(Corvel1->Label1->text(), QString("Folder and Urls Added to Bookmarks"));
    // After the import the window shows the second tab.
    QCOMPARE(Corvel1->TabControl1->currentWidget(), Corvel1->TabItem2);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!Corvel1->SKIP_FLG);
    QCOMPARE(urls->Filter(), filter);

    TClientDataSet* folders = Corvel1->ClientDataSet13;
    folders->setFiltered(false);
    // Alpha is top level with parent number 0, and BeTa lies under Alpha with parent number 1;
    // both are of kind "B".
    QCOMPARE(column(folders, "ParentFldr"), (QStringList{"", "Alpha"}));
    QCOMPARE(column(folders, "Folder"), (QStringList{"Alpha", "BeTa"}));
    QCOMPARE(column(folders, "BookOrEMail"), (QStringList{"B", "B"}));
    QCOMPARE(column(folders, "PrntFolderID"), (QStringList{"0", "1"}));
    // The folder lists of the editors know the new folders.
    QVERIFY(Corvel1->GetBKFolderInfo("Alpha / BeTa") >= 0);

    urls->setFiltered(false);
    urls->setIndexFieldNames("LocationName");
    // The location name keeps the file's extension and case as found on disk.
    QCOMPARE(column(urls, "LocationName"), (QStringList{"Two.URL", "one.url", "top.Url"}));
    QCOMPARE(column(urls, "URL"),
             (QStringList{"http://two.example/", "http://one.example/", "http://top.example/"}));
    // The top-level shortcut gets no folder and the folder number -1. Description, search name and
    // group are filled from the file name and the fixed group "Internet".
    QCOMPARE(column(urls, "ParentFldr"), (QStringList{"Alpha", "", ""}));
    QCOMPARE(column(urls, "Folder"), (QStringList{"BeTa", "Alpha", ""}));
    QCOMPARE(column(urls, "FolderID"), (QStringList{"2", "1", "-1"}));
    QCOMPARE(column(urls, "Description"),
             (QStringList{"Two.URL Description", "one.url Description", "top.Url Description"}));
    QCOMPARE(column(urls, "Search1"), (QStringList{"Two.URL", "one.url", "top.Url"}));
    QCOMPARE(column(urls, "Group"), (QStringList{"Internet", "Internet", "Internet"}));

    // Again: no second folder and no second bookmark. The export clicked while the import runs
    // does not start.
    DialogSeam::clearRecords();
    const QStringList onDisk = tree(favorites());
    // The answer hook also queues a click on the export button. processEvents below delivers the
    // click if the import has not already run it, and either way the export must not start.
    DialogSeam::setMessageAnswer([](const QString&, int) {
        QTimer::singleShot(0, Corvel1->ExpFavBtn, &QToolButton::click);
        return int(mrYes);
    });
    Corvel1->ImpFavBtn->click();
    QCoreApplication::processEvents();
    // Only one dialog, belonging to the import, is recorded, and the tree on disk is unchanged, so
    // the queued export did not run.
    QCOMPARE(DialogSeam::records().size(), 1);
    QCOMPARE(tree(favorites()), onDisk);
    folders->setFiltered(false);
    QCOMPARE(folders->RecordCount(), 2);
    urls->setFiltered(false);
    QCOMPARE(urls->RecordCount(), 3);
    // The saved folder table on disk also holds the two folders only once.
    QCOMPARE(readColumn(user("FavFolders.cds"), "Folder"), (QStringList{"Alpha", "BeTa"}));
}

// Folders and shortcuts of mixed case: the export writes back to the same folders and files,
// and the next import finds everything it took before.
void FavoritesTest::importExportImportKeepsOneTree() {
    writeFile(favorites() + "/Tech/News.url", fourLines("http://news.example/").toUtf8());
    writeFile(favorites() + "/Tech/Deep Dive/Post.URL", fourLines("http://post.example/").toUtf8());
    writeFile(favorites() + "/Root.Url", fourLines("http://root.example/").toUtf8());
    // "Misc" twice, under different parents.
    writeFile(favorites() + "/Tech/Misc/Deep/Page.url", fourLines("http://page.example/").toUtf8());
    writeFile(favorites() + "/Home/Misc/Other/Note.url",
              fourLines("http://note.example/").toUtf8());
    const QStringList onDisk{
        "Home",      "Home/Misc",      "Home/Misc/Other",         "Home/Misc/Other/Note.url",
        "Root.Url",  "Tech",           "Tech/Deep Dive",          "Tech/Deep Dive/Post.URL",
        "Tech/Misc", "Tech/Misc/Deep", "Tech/Misc/Deep/Page.url", "Tech/News.url"};
    // Checks the starting tree, so a later difference can only come from the import or the export.
    QCOMPARE(tree(favorites()), onDisk);
    QVERIFY(logIn());
    answerQuestions(mrYes);
    // Import, then export: the export writes into the existing mixed-case folders and files, such
    // as News.url and Post.URL, rather than making new ones.
    Corvel1->ImpFavBtn->click();
    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), onDisk);
    Corvel1->ImpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    // The second import finds each folder once, and both Misc folders stay under their own
    // parents.
    QCOMPARE(folderPaths(Corvel1->ClientDataSet13),
             (QStringList{"Home", "Home/Misc", "Home/Misc/Other", "Tech", "Tech/Deep Dive",
                          "Tech/Misc", "Tech/Misc/Deep"}));
    TClientDataSet* urls = Corvel1->ClientDataSet2;
    urls->setFiltered(false);
    urls->setIndexFieldNames("LocationName");
    QCOMPARE(column(urls, "LocationName"),
             (QStringList{"News.url", "Note.url", "Page.url", "Post.URL", "Root.Url"}));
    // The folder column holds only the nearest folder's name; the top-level shortcut has none.
    QCOMPARE(column(urls, "Folder"), (QStringList{"Tech", "Other", "Deep", "Deep Dive", ""}));
    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), onDisk);
}

// A shortcut whose name is longer than a bookmark's name field is imported once, under the
// name cut to the field; exports and imports afterwards add no file and no bookmark. The
// favorites folder lies on a short path, so the name fits its folder whole.
void FavoritesTest::aNameLongerThanItsFieldIsImportedOnce() {
    QVERIFY(logIn());
    // A temporary directory directly under /tmp keeps the favorites path short enough for a
    // 203-character file name to fit.
    QTemporaryDir shortRoot(QDir::rootPath() + "tmp/fXXXXXX");
    QVERIFY(shortRoot.isValid());
    // From here the import and export work on the short directory, as the checks on its tree show.
    Corvel1->STARTPATH = shortRoot.path();
    // 199 characters plus ".url" makes a 203-character file name.
    const QString name = QString(199, 'x') + ".url";
    writeFile(shortRoot.path() + "/" + name, fourLines("http://long.example/").toUtf8());
    answerQuestions(mrYes);
    TClientDataSet* urls = Corvel1->ClientDataSet2;
    for (int round = 0; round < 3; ++round) {
        Corvel1->ImpFavBtn->click();
        urls->setFiltered(false);
        // The bookmark name is cut to its first 200 characters, 199 x's and the dot, and stays a
        // single row in every round.
        QCOMPARE(column(urls, "LocationName"), QStringList{QString(199, 'x') + "."});
        Corvel1->ExpFavBtn->click();
        // The export recognises the cut name as the existing file and writes no second file, round
        // after round.
        QCOMPARE(tree(shortRoot.path()), QStringList{name});
    }
    QCOMPARE(m_session.program()->errors(), QStringList());
}

// Folders bearing one name under different parents: the import files each under its own
// parent, and the export into an empty favorites folder writes each back where it was.
void FavoritesTest::foldersOfOneNameKeepTheirParents_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    // Two Misc folders lie under Home and under Work, each with its own subfolder.
    QTest::newRow("the parent's name twice")
        << QStringList{"Home/Misc/Other/Note.url", "Work/Misc/Deep/Page.url"}
        << QStringList{"Home", "Home/Misc", "Home/Misc/Other",
                       "Work", "Work/Misc", "Work/Misc/Deep"};
    // Here even the subfolders share the name Deep, so only the parents tell them apart.
    QTest::newRow("the parent's and the folder's names twice")
        << QStringList{"Home/Misc/Deep/Note.url", "Work/Misc/Deep/Page.url"}
        << QStringList{"Home", "Home/Misc", "Home/Misc/Deep",
                       "Work", "Work/Misc", "Work/Misc/Deep"};
    // The same shortcut name lies in both Deep folders, which must still give two bookmarks.
    QTest::newRow("one shortcut in both")
        << QStringList{"Home/Misc/Deep/Page.url", "Work/Misc/Deep/Page.url"}
        << QStringList{"Home", "Home/Misc", "Home/Misc/Deep",
                       "Work", "Work/Misc", "Work/Misc/Deep"};
}

void FavoritesTest::foldersOfOneNameKeepTheirParents() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    for (const QString& f : files)
        writeFile(favorites() + "/" + f, fourLines("http://page.example/").toUtf8());
    const QStringList onDisk = tree(favorites());
    QVERIFY(logIn());
    answerQuestions(mrYes);
    Corvel1->ImpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    QCOMPARE(folderPaths(Corvel1->ClientDataSet13), folders);
    Corvel1->ClientDataSet2->setFiltered(false);
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), files.size());

    // The favorites folder is emptied so that the export has to write every folder and shortcut
    // back from the tables alone.
    QVERIFY(QDir(favorites()).removeRecursively());
    QVERIFY(QDir().mkpath(favorites()));
    Corvel1->ExpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    QCOMPARE(tree(favorites()), onDisk);
    QCOMPARE(Corvel1->Label1->text(), QString("Url Files added to Favorites"));
    // Imported again: nothing new.
    Corvel1->ImpFavBtn->click();
    QCOMPARE(folderPaths(Corvel1->ClientDataSet13), folders);
    Corvel1->ClientDataSet2->setFiltered(false);
    QCOMPARE(Corvel1->ClientDataSet2->RecordCount(), files.size());
}

// Two shortcuts of different names to one address are two bookmarks, through every round.
void FavoritesTest::importKeepsTwinShortcuts() {
    writeFile(favorites() + "/Tech/Twin A.url", fourLines("http://twin.example/").toUtf8());
    writeFile(favorites() + "/Tech/Twin B.url", fourLines("http://twin.example/").toUtf8());
    const QStringList onDisk{"Tech", "Tech/Twin A.url", "Tech/Twin B.url"};
    QVERIFY(logIn());
    answerQuestions(mrYes);
    TClientDataSet* urls = Corvel1->ClientDataSet2;
    // The second import round must find both twins already present, even though they share one
    // address.
    for (int round = 0; round < 2; ++round) {
        Corvel1->ImpFavBtn->click();
        urls->setFiltered(false);
        urls->setIndexFieldNames("LocationName");
        QCOMPARE(column(urls, "LocationName"), (QStringList{"Twin A.url", "Twin B.url"}));
        QCOMPARE(column(urls, "URL"),
                 (QStringList{"http://twin.example/", "http://twin.example/"}));
    }
    // Exporting into an empty folder writes both names back, so twins by address are not merged.
    QVERIFY(QDir(favorites()).removeRecursively());
    QVERIFY(QDir().mkpath(favorites()));
    Corvel1->ExpFavBtn->click();
    QCOMPARE(tree(favorites()), onDisk);
    Corvel1->ImpFavBtn->click();
    urls->setFiltered(false);
    QCOMPARE(urls->RecordCount(), 2);
    QCOMPARE(m_session.program()->errors(), QStringList());
}

// A folder whose name sorts before its parent's still gets its directory and shortcuts.
void FavoritesTest::exportMakesParentsBeforeChildren() {
    // Alpha lies under Mid, and Mid under Zeta, so Alpha's name sorts before both of its parents'.
    writeTable(user("FavFolders.cds"), "FavFolders.cds",
               {folder("", "Zeta", 0), folder("Zeta", "Mid", 1), folder("Mid", "Alpha", 2)});
    writeTable(user("Urls.cds"), "Urls.cds",
               {bookmark("Deep", "http://deep.example/", "Mid", "Alpha"),
                bookmark("Middle", "http://mid.example/", "Zeta", "Mid")});
    QVERIFY(logIn());
    answerQuestions(mrYes);
    Corvel1->ExpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    // Both shortcuts land in the right directories with nothing left out.
    QCOMPARE(tree(favorites()), (QStringList{"Zeta", "Zeta/Mid", "Zeta/Mid/Alpha",
                                             "Zeta/Mid/Alpha/Deep.Url", "Zeta/Mid/Middle.Url"}));
    QCOMPARE(Corvel1->Label1->text(), QString("Url Files added to Favorites"));
}

void FavoritesTest::importBadTrees() {
    // 30 levels deep, a shortcut at the bottom.
    QString deep = favorites();
    for (int i = 0; i < 30; ++i)
        deep += "/d";
    writeFile(deep + "/bottom.url", fourLines("http://bottom.example/").toUtf8());
    // A path longer than 250 characters is not walked, nor cut short into another.
    const QString longName(100, QLatin1Char('x'));
    const QString tooLong = favorites() + "/" + longName + "/" + longName + "/" + longName;
    // The directory path alone passes 250 characters, so the shortcut inside it is never reached.
    writeFile(tooLong + "/far.url", fourLines("http://far.example/").toUtf8());
    // A shortcut without an address line, and a binary file of 1 MB named like a shortcut.
    writeFile(favorites() + "/Odd/empty.url", "[InternetShortcut]\n");
    // One MiB of random bytes, none of it a readable address line.
    QByteArray noise(1 << 20, '\0');
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    writeFile(favorites() + "/Odd/binary.url", noise);
    // Shortcuts whose paths are 254 and 255 characters long: the second is not read.
    const int room = 255 - int(favorites().size()) - int(QString("/Odd/.url").size());
    const QString readable = QString(room - 1, 't') + ".url";
    const QString unread = QString(room, 's') + ".url";
    writeFile(favorites() + "/Odd/" + readable, fourLines("http://read.example/").toUtf8());
    writeFile(favorites() + "/Odd/" + unread, fourLines("http://unread.example/").toUtf8());
    QVERIFY(logIn());
    const QStringList before = tree(root());

    answerQuestions(mrYes);
    Corvel1->ImpFavBtn->click();
    QCOMPARE(m_session.program()->errors(), QStringList());
    // Every path the walk stored is at most 250 characters long.
    for (const QString& p : Corvel1->FIND_ARR)
        QVERIFY(p.size() <= 250);

    TClientDataSet* urls = Corvel1->ClientDataSet2;
    urls->setFiltered(false);
    urls->setIndexFieldNames("LocationName");
    QStringList names = column(urls, "LocationName");
    // The deep shortcut and the one without an address are imported; the one past the path limit
    // is not.
    QVERIFY(names.contains("bottom.url"));
    QVERIFY(!names.contains("far.url"));
    QVERIFY(names.contains("empty.url"));
    QVERIFY(column(urls, "URL").contains("http://read.example/"));
    QVERIFY(!column(urls, "URL").contains("http://unread.example/"));
    // Each shortcut or directory left out is named.
    const QString status = Corvel1->Label1->text();
    // The status line ends by naming both entries left out: the long directory with a trailing
    // slash and the too-long file with its path under the favorites folder.
    QVERIFY2(status.endsWith(" - 2 left out, path too long: " + longName + "/" + longName + "/" +
                             longName + "/, Odd/" + unread),
             qPrintable(status));
    // The tooltip holds the same text, so the full list can be read even where the status line is
    // cut off.
    QCOMPARE(Corvel1->Label1->toolTip(), status);
    // The shortcut without an address becomes a bookmark with an empty address. If it is missing,
    // "missing" is compared instead and the check fails.
    QCOMPARE(urls->Locate("LocationName", "empty.url") ? urls->FieldByName("URL")->AsString()
                                                       : QString("missing"),
             QString());
    // Each level is a folder of its own, under the one above it; the bottom shortcut lies in
    // the last.
    QVERIFY(urls->Locate("LocationName", "bottom.url"));
    // The bottom shortcut's parent folder and folder are both named "d", the last two of the 30
    // levels.
    QCOMPARE(urls->FieldByName("ParentFldr")->AsString(), QString("d"));
    QCOMPARE(urls->FieldByName("Folder")->AsString(), QString("d"));
    TClientDataSet* folders = Corvel1->ClientDataSet13;
    // All 30 levels exist as folders made only of "d", each under the one above.
    QCOMPARE(folderPaths(folders).filter(QRegularExpression("^d(/d)*$")).size(), 30);
    const QString bottom = urls->FieldByName("FolderID")->AsString();
    QVERIFY(column(folders, "ID").contains(bottom));
    // No folder has the bottom one as its parent, so the shortcut lies in the deepest level.
    QVERIFY(!column(folders, "PrntFolderID").contains(bottom)); // no folder below it
    QVERIFY(folderPaths(folders).contains("d" + QString("/d").repeated(29)));
    // Nothing was written on disk.
    QStringList after = tree(root());
    after.removeIf([](const QString& p) { return p.startsWith("Samples/"); });
    QStringList expected = before;
    expected.removeIf([](const QString& p) { return p.startsWith("Samples/"); });
    QCOMPARE(after, expected);
}

void FavoritesTest::walkStopsAtItsLimit() {
    // Twelve top-level folders, each with a folder g inside, give 24 directories in all.
    for (int i = 0; i < 12; ++i)
        QVERIFY(QDir().mkpath(favorites() + QString("/f%1/g").arg(i)));
    QVERIFY(logIn());
    QCOMPARE(Corvel1->FINDARR_CTN, 24);
    // Breadth first: the folders of the top level, then theirs.
    for (int i = 0; i < 12; ++i)
        QVERIFY(!Corvel1->FIND_ARR[size_t(i)].endsWith("/g"));
    for (int i = 12; i < 24; ++i)
        QVERIFY(Corvel1->FIND_ARR[size_t(i)].endsWith("/g"));
    // Lowering the limit to 10 and walking again stores only ten directories. The entry at index
    // 10, which held a directory after the first walk, is empty afterwards.
    Corvel1->TOTFINDARR = 10;
    Corvel1->BldFavTree();
    QCOMPARE(Corvel1->FINDARR_CTN, 10);
    QVERIFY(Corvel1->FIND_ARR[10].isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The folder view

void FavoritesTest::viewDescendsGoesBackAndOpens() {
    writeFile(favorites() + "/Sub/inner.url", fourLines("http://inner.example/").toUtf8());
    writeFile(favorites() + "/Sub/Deeper/x.url", fourLines("http://x.example/").toUtf8());
    writeFile(favorites() + "/page.url", fourLines("http://page.example/").toUtf8());
    // A file ending in a bare dot, a text file and a file without an extension are all left out of
    // the view.
    writeFile(favorites() + "/odd.", "");
    writeFile(favorites() + "/notes.txt", "");
    writeFile(favorites() + "/noperiod", "");
    // A directory whose full path is exactly 255 characters is also left out of the view; the
    // shortcut after it is still shown.
    QVERIFY(QDir().mkpath(favorites() + "/" + QString(255 - favorites().size() - 1, 'y')));
    writeFile(favorites() + "/last.url", fourLines("http://last.example/").toUtf8());
    QVERIFY(logIn());
    OpenedPages pages;
    TTileList* tiles = Corvel1->TileList1;
    Corvel1->BldFavTree();
    QCOMPARE(sorted(tileCaptions(tiles)), (QStringList{"Sub", "last.url", "page.url"}));
    // The status line shows the folder being listed.
    QCOMPARE(Corvel1->Label1->text(), favorites());
    const int page = tileCaptions(tiles).indexOf("page.url");
    // A shortcut's badge is its extension in upper case, and its detail line is its full path;
    // folders get no badge.
    QCOMPARE(tiles->Badge(page), QString(".URL"));
    QCOMPARE(tiles->DetailCaption(page), favorites() + "/page.url");
    QCOMPARE(tiles->Badge(tileCaptions(tiles).indexOf("Sub")), QString());
    // Shortcuts and folders each get a picture from Bmps, and that picture is loaded.
    QCOMPARE(tiles->BitmapFile(page), icon("IntExplorer.icns"));
    QVERIFY(tiles->HasBitmap(page));
    QCOMPARE(tiles->BitmapFile(tileCaptions(tiles).indexOf("Sub")), icon("Closed.icns"));
    QVERIFY(tiles->HasBitmap(tileCaptions(tiles).indexOf("Sub")));

    clickTile(tiles, "Sub");
    // Below the top level a "." tile comes first, with an up-arrow picture, to go back to the
    // parent.
    QCOMPARE(sorted(tileCaptions(tiles)), (QStringList{".", "Deeper", "inner.url"}));
    QCOMPARE(tileCaptions(tiles).first(), QString("."));
    QCOMPARE(tiles->DetailCaption(0), QString("."));
    QCOMPARE(tiles->BitmapFile(0), icon("Arrow-up.icns"));
    QCOMPARE(Corvel1->FavoritesShown(), favorites() + "/Sub");
    clickTile(tiles, "Deeper");
    QCOMPARE(sorted(tileCaptions(tiles)), (QStringList{".", "x.url"}));

    // A page opened sets the status line to its address; the view still knows its folder.
    Corvel1->TAddBtn->setEnabled(false);
    clickTile(tiles, "x.url");
    // Opening the shortcut opens its address once and records both the address and the file name
    // as the current page.
    QCOMPARE(pages.opened, QStringList{"http://x.example/"});
    QCOMPARE(Corvel1->CURWIN_URL, QString("http://x.example/"));
    QCOMPARE(Corvel1->CURWIN_URLNAME, QString("x.url"));
    QVERIFY(Corvel1->TAddBtn->isEnabled());

    // Each "." climbs one level, from Deeper to Sub and then to the top, where no "." tile is
    // shown.
    clickTile(tiles, ".");
    QCOMPARE(Corvel1->FavoritesShown(), favorites() + "/Sub");
    clickTile(tiles, ".");
    QCOMPARE(Corvel1->FavoritesShown(), favorites());
    QVERIFY(!tileCaptions(tiles).contains("."));
    QCOMPARE(m_session.program()->errors(), QStringList());
}

// A shortcut without an address opens nothing and says so; the page shown before stays.
void FavoritesTest::shortcutWithoutAddressSaysSo() {
    writeFile(favorites() + "/Blank.url", "[InternetShortcut]\nIconIndex=0\n");
    writeFile(favorites() + "/Page.url", fourLines("http://page.example/").toUtf8());
    QVERIFY(logIn());
    OpenedPages pages;
    Corvel1->BldFavTree();
    clickTile(Corvel1->TileList1, "Page.url");
    // The shortcut without an address opens nothing and reports it in the status line. The current
    // page stays the one opened before.
    clickTile(Corvel1->TileList1, "Blank.url");
    QCOMPARE(pages.opened, QStringList{"http://page.example/"});
    QCOMPARE(Corvel1->Label1->text(), QString("No address in the shortcut - Blank.url"));
    QCOMPARE(Corvel1->CURWIN_URL, QString("http://page.example/"));
    QCOMPARE(Corvel1->CURWIN_URLNAME, QString("Page.url"));
    QCOMPARE(m_session.program()->errors(), QStringList());
}

void FavoritesTest::popupAddsAndDeletes() {
    writeFile(favorites() + "/Full/keep.url", fourLines("http://keep.example/").toUtf8());
    writeFile(favorites() + "/Sub/gone.url", fourLines("http://gone.example/").toUtf8());
    QVERIFY(logIn());
    TTileList* tiles = Corvel1->TileList1;
    // Finds a menu item by object name. A missing item stops the run with qFatal instead of
    // failing later on a null pointer.
    auto action = [](const char* name) {
        QAction* a = Corvel1->PopupMenu5->findChild<QAction*>(name);
        if (!a)
            qFatal("no menu item %s", name);
        return a;
    };
    QCOMPARE(Corvel1->PopupMenu5->actions().size(), 4);
    QCOMPARE(action("pmnuDelUrl")->text(), QString("Delete Url"));

    QString typed;
    QString shownInDialog;
    // Drives each modal dialog shown by the menu: it records the dialog's label, types the current
    // `typed`, and closes the dialog when nothing was typed. Otherwise it presses OK and closes
    // the dialog if it is still open, which means the name was refused.
    DialogSeam::setModalDriver([&](QDialog* d) {
        auto* dialog = qobject_cast<TAddFolder1*>(d);
        QVERIFY(dialog);
        shownInDialog = dialog->Label2->text();
        dialog->Edit1->clear();
        QTest::keyClicks(dialog->Edit1, typed);
        if (typed.isEmpty()) {
            dialog->CloseBtn->click();
            return;
        }
        dialog->OKBtn->click();
        if (dialog->isVisible()) // the name was refused
            dialog->CloseBtn->click();
    });

    // Into the folder listed, even after a page has set the status line.
    clickTile(tiles, "Sub");
    // The status line now holds an address, yet the new folder must still go into the folder being
    // listed.
    Corvel1->Label1->setText("http://somewhere.example/");
    // The blanks around the name are trimmed, so the folder made is "New".
    typed = "  New  ";
    action("pmnuAddFldr")->trigger();
    QCOMPARE(shownInDialog, "Add Folder Name Entered Above to " + favorites() + "/Sub");
    QVERIFY(QFileInfo(favorites() + "/Sub/New").isDir());
    // ".." is refused, and the status line says so.
    typed = "..";
    action("pmnuAddFldr")->trigger();
    QVERIFY(Corvel1->Label1->text().contains("refused"));
    typed.clear(); // closed without OK
    action("pmnuAddFldr")->trigger();
    // Blanks only: the dialog says a name is needed and stays open.
    DialogSeam::clearRecords();
    typed = "   ";
    action("pmnuAddFldr")->trigger();
    QVERIFY(std::any_of(DialogSeam::records().begin(), DialogSeam::records().end(),
                        [](const DialogSeam::Record& r) {
                            return r.text == " You Must Enter a BookMark Folder Name.";
                        }));
    // Only New exists, so the refused name, the closed dialog and the blank name added nothing.
    QCOMPARE(sorted(QDir(favorites() + "/Sub").entryList(QDir::Dirs | QDir::NoDotAndDotDot)),
             QStringList{"New"});

    // "Delete Url" on the selected shortcut.
    Corvel1->DoDir(favorites() + "/Sub");
    tiles->setCurrentIndex(tiles->tileModel()->index(tileCaptions(tiles).indexOf("gone.url")));
    action("pmnuDelUrl")->trigger();
    QVERIFY(!QFileInfo::exists(favorites() + "/Sub/gone.url"));

    // "Delete Folder" removes the folder listed only when it is empty.
    Corvel1->DoDir(favorites() + "/Full");
    // Full still holds keep.url, so the delete is refused with one error and the file stays.
    tiles->setCurrentIndex(tiles->tileModel()->index(0));
    action("pmnuDelFldr")->trigger();
    QCOMPARE(m_session.program()->errors().size(), 1);
    QVERIFY(QFileInfo::exists(favorites() + "/Full/keep.url"));
    // The empty New folder is deleted.
    Corvel1->DoDir(favorites() + "/Sub/New");
    tiles->setCurrentIndex(tiles->tileModel()->index(0));
    action("pmnuDelFldr")->trigger();
    QVERIFY(!QFileInfo::exists(favorites() + "/Sub/New"));
    // Never the favorites folder itself.
    QVERIFY(QDir(favorites() + "/Sub").removeRecursively());
    QVERIFY(QDir(favorites() + "/Full").removeRecursively());
    // Only an empty folder is left, and it is removed outside the view. Delete Folder then acts on
    // the favorites folder itself, which stays and raises a second error.
    Corvel1->DoDir(favorites());
    QVERIFY(QDir().mkpath(favorites() + "/Only"));
    Corvel1->DoDir(favorites());
    tiles->setCurrentIndex(tiles->tileModel()->index(0));
    QDir(favorites() + "/Only").removeRecursively();
    action("pmnuDelFldr")->trigger();
    QVERIFY(QFileInfo(favorites()).isDir());
    QCOMPARE(m_session.program()->errors().size(), 2);
}

void FavoritesTest::enginesByDropAndDoubleClick() {
    QVERIFY(logIn());
    OpenedPages pages;
    // The engine list is found by its object name.
    auto* engines = Corvel1->findChild<QListWidget*>("CMBSEARCHENG");
    const QString url = "https://find.example/?q=";
    // The same address dropped twice on the list and once on Edit3 gives a single entry.
    QVERIFY(dropOn(engines, linkAsText(url).get()) != Qt::IgnoreAction);
    QVERIFY(dropOn(engines, linkAsText(url).get()) != Qt::IgnoreAction);
    QVERIFY(dropOn(Corvel1->Edit3, linkAsText(url).get()) != Qt::IgnoreAction);
    QCOMPARE(engines->count(), 1);
    // The list shows the address after ten spaces.
    QCOMPARE(engines->item(0)->text(), "          " + url);
    // The engine is saved to Search.cds with a description made from the address.
    QCOMPARE(readColumn(user("Search.cds"), "SearchURL"), QStringList{url});
    QCOMPARE(readColumn(user("Search.cds"), "Description"), QStringList{url + " Description"});

    // An address longer than its field is refused, not cut.
    QVERIFY(dropOn(engines, linkAsText("https://long.example/" + QString(200, 'q')).get()) !=
            Qt::IgnoreAction);
    QCOMPARE(engines->count(), 1);
    // A 221-character address is refused with a message naming the 200 limit, and the list keeps
    // its one entry.
    QVERIFY(messages().last().contains("longer than 200"));

    engines->setCurrentRow(0);
    const QRect r = engines->visualItemRect(engines->item(0));
    QTest::mouseClick(engines->viewport(), Qt::LeftButton, {}, r.center());
    // A double-click opens the stored address without the leading spaces shown in the list.
    QTest::mouseDClick(engines->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(pages.opened, QStringList{url});

    // A well-known engine, saved on the Internet tab, takes the icon shipped for it.
    const QString bing = "https://www.bing.com/search?q=";
    QVERIFY(dropOn(engines, linkAsText(bing).get()) != Qt::IgnoreAction);
    // The item is matched by its end because the text shown starts with spaces.
    const QList<QListWidgetItem*> found = engines->findItems(bing, Qt::MatchEndsWith);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(engines->viewport(), Qt::LeftButton, {},
                      engines->visualItemRect(found.first()).center());
    // Saving in "Add Search Engine Urls" mode stores the selected engine on the Internet tab.
    auto* mode = Corvel1->findChild<QComboBox*>("TICMBMODE");
    mode->setCurrentIndex(mode->findText("Add Search Engine Urls"));
    QCOMPARE(mode->currentText(), QString("Add Search Engine Urls"));
    Corvel1->findChild<QToolButton*>("TISaveBtn")->click();
    // The icon path is BMP_PATH, then "bing", then ICON_TYPE.
    const QString icon = Corvel1->BMP_PATH + "bing" + Corvel1->ICON_TYPE;
    TClientDataSet* search = Corvel1->ClientDataSet12;
    QVERIFY(search->Locate("SearchURL", bing));
    // The fourth field of the engine's row holds that icon path, and the file loads as an image.
    QCOMPARE(search->Fields(3)->AsString(), icon);
    QVERIFY(!QImage(icon).isNull());
    QCOMPARE(m_session.program()->errors(), QStringList());
}

// Creates the application object and runs every test slot of FavoritesTest in order.
QTEST_MAIN(FavoritesTest)
#include "tst_favorites.moc"
