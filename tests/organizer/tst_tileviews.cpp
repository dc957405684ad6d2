// What the bookmark, password and list tabs show as tiles, view by view.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace {

// Folders: Projects (A) with Work (B) under it, and one top-level folder of every other kind.
void writeFolders(const QString& root) {
    // One timestamp for every folder row, so foldersShowOnTheirTabs can rebuild the same value and
    // compare its formatted text exactly.
    const QDateTime made(QDate(2024, 5, 6), QTime(7, 8, 9));
    // Each row gives parent, name, a number, creation time and a kind letter; a null parent puts
    // the folder at the top. The tab tests show which kinds land where: A on tabs 2, 3 and 5; B on
    // 2; P on 3; E on 5; C on 2 and 3; D on 3 and 5; X on none.
    writeTable(root + "/Samples/FavFolders.cds", "FavFolders.cds",
               {{QVariant(), "Projects", 0, made, "A"},
                {"Projects", "Work", 1, made, "B"},
                {QVariant(), "OnlyB", 0, made, "B"},
                {QVariant(), "OnlyP", 0, made, "P"},
                {QVariant(), "OnlyE", 0, made, "E"},
                {QVariant(), "BandP", 0, made, "C"},
                {QVariant(), "PandE", 0, made, "D"},
                {QVariant(), "Odd", 0, made, "X"}});
}

// LocationName, URL, Description, URLIconLoct, Group, Priority, Search1, Search2, URLMemo,
// ParentFldr, Folder
void writeBookmarks(const QString& root) {
    // Only top.com and the nameless noname.com have no folder, so they are the top-level
    // bookmarks. work.com sits inside Projects/Work. The last row has neither name nor URL and
    // shows on no tab.
    writeTable(root + "/Samples/Urls.cds", "Urls.cds",
               {{"top.com", "https://top.com/", QVariant(), QVariant(), "Art", "05-Keep", "x"},
                {"work.com", "https://work.com/", QVariant(), QVariant(), "News", "05-Keep", "y",
                 QVariant(), QVariant(), "Projects", "Work"},
                {QVariant(), "https://noname.com/", QVariant(), QVariant(), "Art", QVariant(), "x"},
                {QVariant(), QVariant(), "nothing to show"}});
}
} // namespace

// Each test builds its own data root and program. Qt calls cleanup after every test function,
// which moves the working directory back to the system temp path so no test inherits the one the
// last test left.
class TileViewsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void foldersShowOnTheirTabs();
    void subFolderViewStartsWithBackTile();
    void groupAndPriorityViews();
    void searchWordsOneTilePerWord();
    void passwordSearchWords();
    void listTilesAndListNames();
    void passwordWithoutIconGetsDefault();
    void bookmarkIconByFile();
    void customizeColoursByKind();
};

void TileViewsTest::foldersShowOnTheirTabs() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    writeFolders(root.path());
    writeBookmarks(root.path());
    ProgramUnderTest program;
    // Login has to succeed before the tile lists are read, since the expected tiles are already
    // there right after it.
    QVERIFY(program.showAndLogIn());
    // Folder tiles first (table order by parent, then name), then the top-level bookmarks.
    QCOMPARE(tileCaptions(Corvel1->TileList2),
             (QStringList{"BandP", "OnlyB", "Projects", "top.com", ""}));
    // The password tab takes kinds P, C, D and A, so OnlyB and OnlyE are absent.
    QCOMPARE(tileCaptions(Corvel1->TileList3),
             (QStringList{"BandP", "OnlyP", "PandE", "Projects"}));
    // The third tab takes kinds E, D and A.
    QCOMPARE(tileCaptions(Corvel1->TileList5), (QStringList{"OnlyE", "PandE", "Projects"}));
    // A folder tile's second line is its creation time; a bookmark tile keeps its address.
    const QString made = TCorvel1::DateTimeToStr(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    // Tile 0 is the folder BandP; its detail line holds the creation time, formatted the same way
    // as made.
    QCOMPARE(Corvel1->TileList2->DetailNotes(0), made);
    QVERIFY(Corvel1->TileList2->Badge(0).isEmpty());
    // Tile 3 is top.com, the first bookmark after the three folder tiles.
    QCOMPARE(Corvel1->TileList2->Badge(3), QString("URL"));
    QCOMPARE(Corvel1->TileList2->Notes(3), QString("https://top.com/"));
    // Tile 4 has an empty caption, yet its notes still carry the URL.
    QCOMPARE(Corvel1->TileList2->Notes(4), QString("https://noname.com/"));
    // The row has no icon location, so the default bookmark icon is used.
    QCOMPARE(Corvel1->TileList2->BitmapFile(3), Globals->ICONURL_FILE);
    // The loaders leave the tables as the editors expect them.
    QCOMPARE(Corvel1->ClientDataSet2->IndexFieldNames(), QString("URL"));
    QVERIFY(Corvel1->ClientDataSet2->Filter().isEmpty());
    QVERIFY(Corvel1->ClientDataSet13->Filter().isEmpty());
}

void TileViewsTest::subFolderViewStartsWithBackTile() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    writeFolders(root.path());
    writeBookmarks(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // Navigation state: the current folder, the depth, and the parent held at each depth. Projects
    // is entered at depth 1 with the top ("") as its parent, then Work at depth 2 with Projects as
    // its parent.
    Corvel1->CURPARENT_FLDR2 = "Projects";
    Corvel1->PARENT_CNT2 = 1;
    Corvel1->HLDPARENT_FLDR2[1] = "";
    Corvel1->LoadTileList2();
    Corvel1->CURPARENT_FLDR2 = "Work";
    Corvel1->PARENT_CNT2 = 2;
    Corvel1->HLDPARENT_FLDR2[2] = "Projects";
    Corvel1->LoadTileList2();
    // Work has no subfolders, so after the back tile only its one bookmark, work.com, is appended.
    Corvel1->LoadTileList2URLs(QString());
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "work.com"}));
    QCOMPARE(Corvel1->TileList2->DetailNotes(0), QString("."));
    QCOMPARE(Corvel1->TileList2->BitmapFile(0), Corvel1->IconFile("Arrow-up"));

    // A folder saved elsewhere: each tab shows the children of its own current folder.
    Corvel1->CURPARENT_FLDR2 = "Projects";
    // Only tab 2's current folder changed. Tab 2 shows Projects' child Work behind a back tile,
    // while tab 3 still shows the top level.
    Corvel1->LoadTileList235();
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "Work"}));
    QCOMPARE(tileCaptions(Corvel1->TileList3),
             (QStringList{"BandP", "OnlyP", "PandE", "Projects"}));
}

// No sample tables are written here, so groups and priorities come from the program's own
// defaults: 13 groups and 10 priorities.
void TileViewsTest::groupAndPriorityViews() {
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    Corvel1->LoadTileList2Groups();
    QCOMPARE(Corvel1->TileList2->Count(), 13);
    QCOMPARE(Corvel1->TileList2->Caption(0), QString("Art"));
    // Groups are ordered by name, so the last of the 13 is Videos.
    QCOMPARE(Corvel1->TileList2->Caption(12), QString("Videos")); // by name
    QCOMPARE(Corvel1->TileList2->DetailNotes(0), QString("Art Description"));
    // The list tab's group view puts a back tile first, which gives 13 + 1 = 14 tiles.
    Corvel1->LoadTileList4Groups();
    QCOMPARE(Corvel1->TileList4->Caption(0), QString("."));
    QCOMPARE(Corvel1->TileList4->Count(), 14);
    Corvel1->LoadTileList3Priorities();
    QCOMPARE(Corvel1->TileList3->Count(), 10);
    // A priority tile's caption and detail line are both the priority label, from 01 up to 10.
    QCOMPARE(Corvel1->TileList3->Caption(0), QString("01-Must Delete"));
    QCOMPARE(Corvel1->TileList3->DetailNotes(9), QString("10-Extremely Valuable"));

    // The password tab's groups start with a back tile only below the top folder.
    Corvel1->LoadTileList3Groups();
    // At the starting folder no back tile is added, so the count stays at 13 groups.
    QCOMPARE(Corvel1->TileList3->Count(), 13);
    QCOMPARE(Corvel1->TileList3->Caption(0), QString("Art"));
    QCOMPARE(Corvel1->TileList3->DetailNotes(0), QString("Art Description"));
    QCOMPARE(Corvel1->TileList3->BitmapFile(0), Corvel1->IconFile("Group2"));
    QVERIFY(Corvel1->TileList3->Badge(0).isEmpty());
    // A folder name that is not in any table is enough to add the back tile, which gives 14 tiles.
    Corvel1->CURPARENT_FLDR3 = "Vault";
    Corvel1->LoadTileList3Groups();
    QCOMPARE(Corvel1->TileList3->Count(), 14);
    QCOMPARE(tileCaptions(Corvel1->TileList3).mid(0, 2), (QStringList{".", "Art"}));
    QCOMPARE(Corvel1->TileList3->BitmapFile(0), Corvel1->IconFile("Arrow-up"));

    // The list tab's priorities: the labels of its own priority box, never a back tile, also
    // right after record tiles were loaded.
    Corvel1->LoadTileList4URLs();
    // Record tiles are loaded first, so the priority loader has to replace them rather than append
    // after them.
    Corvel1->LoadTileList4Priorities();
    QStringList labels;
    // The expected captions are read from the tab's own priority combo box, so the tiles must
    // match it item for item.
    for (int i = 0; i < Corvel1->CMBPRIORTY3->count(); ++i)
        labels.append(Corvel1->CMBPRIORTY3->itemText(i));
    QCOMPARE(labels.size(), 10);
    QCOMPARE(tileCaptions(Corvel1->TileList4), labels);
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(Corvel1->TileList4->DetailNotes(i), labels[i]);
        QVERIFY(Corvel1->TileList4->Badge(i).isEmpty());
        QCOMPARE(Corvel1->TileList4->BitmapFile(i), Corvel1->IconFile("List"));
    }
}

void TileViewsTest::searchWordsOneTilePerWord() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    writeBookmarks(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // S1 picks the first search field. Words are x for top.com and noname.com, and y for work.com;
    // the repeated x yields a single tile.
    Corvel1->URL_INDEX = "S1";
    Corvel1->LoadTileList2Search();
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "x", "y"}));
    // A word tile's detail line is the name of a record holding that word: y gives work.com.
    QCOMPARE(Corvel1->TileList2->DetailNotes(2), QString("work.com"));
    Corvel1->URL_INDEX = "S2";
    // No bookmark has a second search word, so only the back tile remains.
    Corvel1->LoadTileList2Search();
    QCOMPARE(tileCaptions(Corvel1->TileList2), QStringList{"."});
}

void TileViewsTest::passwordSearchWords() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    // CompanyName, URLPassName, URLPassLoct, PassDescrp, UserID, Password, PassIconLoct, Group,
    // Priority, Search1, Search2
    const QVariant n;
    // The rows give S1 words x, y, x, z and S2 words q, none, "", none.
    writeTable(root.file("Samples/Passwords.cds"), "Passwords.cds",
               {{"Co", "bank", "https://bank/", n, n, n, n, "Art", n, "x", "q"},
                {"Co", "mail", "https://mail/", n, n, n, n, "Art", n, "y"},
                {"Co", "shop", "https://shop/", n, n, n, n, "Art", n, "x", ""},
                {"Co", n, "https://noname/", n, n, n, n, "Art", n, "z"}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TTileList* tiles = Corvel1->TileList3;
    Corvel1->PAS_INDEX = "S1";
    Corvel1->LoadTileList3Search();
    // x appears once although two records hold it. z comes from the record that has no name.
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "x", "y", "z"}));
    QCOMPARE(tiles->DetailNotes(1), QString("bank")); // the first record of the word
    // z's only record has no name, so its detail line is empty.
    QCOMPARE(tiles->DetailNotes(3), QString());
    // Word tiles use the search icon from the program's bitmap path.
    QCOMPARE(tiles->BitmapFile(1), Corvel1->BMP_PATH + "FInd.icns");
    QVERIFY(tiles->Badge(1).isEmpty());
    QVERIFY(Corvel1->ClientDataSet3->Filter().isEmpty());
    Corvel1->PAS_INDEX = "S2";
    Corvel1->LoadTileList3Search();
    // The empty S2 of shop adds no tile; only q does.
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "q"}));
    // An index other than S1 or S2 yields only the back tile.
    Corvel1->PAS_INDEX = "F";
    Corvel1->LoadTileList3Search();
    QCOMPARE(tileCaptions(tiles), QStringList{"."});
}

void TileViewsTest::listTilesAndListNames() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    // Rows give a list name and its description; Empty has none.
    writeTable(root.file("Samples/Lists.cds"), "Lists.cds",
               {{"Morning", "News to read"}, {"Empty", QVariant()}});
    // Rows give the list name, a caption and a URL; the second row has no caption.
    writeTable(root.file("Samples/ListDetl.cds"), "ListDetl.cds",
               {{"Morning", "a.com", "https://a.com/"}, {"Morning", QVariant(), "https://b.com/"}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // A list without a description has its tile under its name.
    QCOMPARE(tileCaptions(Corvel1->TileList4), (QStringList{"Empty", "Morning"}));
    QCOMPARE(Corvel1->TileList4->DetailNotes(1), QString("News to read"));
    QCOMPARE(Corvel1->TileList4->BitmapFile(1), Corvel1->IconFile("List"));
    // The list combo box holds the same names in the same order.
    QCOMPARE(Corvel1->CMBLIST->count(), 2);
    QCOMPARE(Corvel1->CMBLIST->itemText(0), QString("Empty"));

    // Record tiles are appended after the list tiles. The record with no caption, b.com, gets no
    // tile.
    Corvel1->LoadTileList4URLs();
    QCOMPARE(tileCaptions(Corvel1->TileList4), (QStringList{"Empty", "Morning", "a.com"}));
    QCOMPARE(Corvel1->TileList4->Notes(2), QString("https://a.com/"));
    // The loader leaves the detail table without a filter.
    QVERIFY(Corvel1->ClientDataSet5->Filter().isEmpty());
}

void TileViewsTest::passwordWithoutIconGetsDefault() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    // CompanyName, URLPassName, URLPassLoct, PassDescrp, UserID, Password, PassIconLoct
    writeTable(root.file("Samples/Passwords.cds"), "Passwords.cds",
               {{"Co", "bank.com", "https://bank.com/", QVariant(), "me", QVariant(), QVariant()},
                {"Co", "gone.com", "https://gone.com/", QVariant(), "me", QVariant(),
                 "/no/such/icon.icns"},
                {"Co", QVariant(), "https://hidden.com/"}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // hidden.com has no name and gets no tile.
    QCOMPARE(tileCaptions(Corvel1->TileList3), (QStringList{"bank.com", "gone.com"}));
    // Both a blank icon location and a path to a file that does not exist fall back to the default
    // bookmark icon.
    QCOMPARE(Corvel1->TileList3->BitmapFile(0), Globals->ICONURL_FILE);
    QCOMPARE(Corvel1->TileList3->BitmapFile(1), Globals->ICONURL_FILE);
    // Loading leaves the password table indexed by URLPassLoct.
    QCOMPARE(Corvel1->ClientDataSet3->IndexFieldNames(), QString("URLPassLoct"));
}

void TileViewsTest::bookmarkIconByFile() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    // A real picture, copied from the program's own bitmap folder, serves as a custom icon.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/Bmps/Group2.icns",
                        root.file("own.icns")));
    // A file that exists but holds text instead of a picture.
    QFile broken(root.file("broken.icns"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // LocationName, URL, Description, URLIconLoct
    writeTable(root.file("Samples/Urls.cds"), "Urls.cds",
               {{"own", "https://a.own/", QVariant(), "  " + root.file("own.icns") + " "},
                {"lost", "https://b.lost/", QVariant(), root.file("missing.icns")},
                {"broken", "https://c.broken/", QVariant(), root.file("broken.icns")},
                {"blank", "https://d.blank/", QVariant(), "   "}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TTileList* tiles = Corvel1->TileList2;
    QCOMPARE(tileCaptions(tiles), (QStringList{"own", "lost", "broken", "blank"}));
    // The spaces around the stored path are trimmed, and the tile points at the copied file.
    QCOMPARE(tiles->BitmapFile(0), root.file("own.icns"));
    QVERIFY(tiles->HasBitmap(0));
    // A missing file falls back to the default bookmark icon, as does a blank one.
    QCOMPARE(tiles->BitmapFile(1), Globals->ICONURL_FILE);
    QVERIFY(tiles->HasBitmap(1));
    // The location made only of spaces, tile 3, is treated like a missing file.
    QCOMPARE(tiles->BitmapFile(3), Globals->ICONURL_FILE);
    // A file that is there but no picture leaves the tile without one, and nothing is said.
    QVERIFY(!tiles->HasBitmap(2));
    // The unreadable picture raises neither a program error nor a message box.
    QVERIFY(program.errors().isEmpty());
    QVERIFY(messages().isEmpty());
}

void TileViewsTest::customizeColoursByKind() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    writeFolders(root.path());
    writeBookmarks(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TTileList* list = Corvel1->TileList2;
    // Brace order sets fill colour, enableDetail and detailSizePercentage, all given values the
    // customizer is expected to change.
    TTileShape folder{QColor(Qt::black), true, 100};
    // Tile 0 is the folder BandP; a folder gets the folder colour, loses its detail line and has
    // its detail size set to 85.
    Corvel1->TileList2CustomizeTile(list, 0, folder);
    QCOMPARE(folder.fill, QColor::fromRgba(0xFFCD5C5C));
    QVERIFY(!folder.enableDetail);
    QCOMPARE(folder.detailSizePercentage, 85);

    TTileShape record{QColor(Qt::black), false, 100};
    Corvel1->DETAIL_FLG = false; // a navigation loader ran last: record tiles keep their look
    // Tile 3 is the bookmark top.com. With DETAIL_FLG false its fill stays black, and only after
    // the flag is set does it get the record colour with the detail line on.
    Corvel1->TileList2CustomizeTile(list, 3, record);
    QCOMPARE(record.fill, QColor(Qt::black));
    Corvel1->DETAIL_FLG = true;
    Corvel1->TileList2CustomizeTile(list, 3, record);
    QCOMPARE(record.fill, QColor::fromRgba(0xFFF0F8FF));
    QVERIFY(record.enableDetail);
}

// Generates main, which creates the application object and runs the private slots as tests.
QTEST_MAIN(TileViewsTest)
#include "tst_tileviews.moc"
