// Moving through folders, groups, priorities, search words and lists by clicking tiles, and
// the sort menus that switch a tab's view.

#include "core/Corvel.h"
#include "platform/ui/Launcher.h"
#include "support/testsupport.h"

#include <QAction>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace {

// Folders A (top) and B (in A); bookmarks and site passwords at the top, in A, and in A/B;
// three lists. On every tab the order by creation date differs from the order by name.
void writeTree(const QString& root) {
    // Every table is written under Samples; the logged-in program then shows these records, and
    // changeOfUserStartsAtTop lists the same folder name as a user in Users.cds.
    QDir().mkpath(root + "/Samples");
    // Both folders get the same creation time, so only the bookmark, password and list rows tell
    // the date order apart.
    const QDateTime made(QDate(2024, 1, 2), QTime(3, 4, 5));
    // A null QVariant is written wherever a column is left empty.
    const QVariant n;
    // Each folder row gives parent, name, id, creation time and a last column; A has no parent, so
    // it sits at the top, and B names A as its parent.
    writeTable(root + "/Samples/FavFolders.cds", "FavFolders.cds",
               {{n, "A", 0, made, "A"}, {"A", "B", 1, made, "A"}});
    // LocationName, URL, Description, URLIconLoct, Group, Priority, Search1, Search2, URLMemo,
    // ParentFldr, Folder, FolderID, DateCreated
    writeTable(root + "/Samples/Urls.cds", "Urls.cds",
               {{"zeta top", "https://top.example/a b;c", n, n, "Art", "05-Keep", "w1", n, n, n, n,
                 0, "20240101123456"},
                {"alpha in A", "https://a.example/", n, n, "News", "07-Valuable", "w2", "o'clock",
                 n, n, "A", 1, "20240301000"},
                {"mid in B", "https://b.example/", n, n, "Art", "05-Keep", "w1", n, n, "A", "B", 2,
                 "20240201000"}});
    // CompanyName, URLPassName, URLPassLoct, PassDescrp, UserID, Password, PassIconLoct, Group,
    // Priority, Search1, Search2, PassMemo, ParentFolder, Folder, FolderID, DateCreated
    writeTable(root + "/Samples/Passwords.cds", "Passwords.cds",
               {{"Co", "yak pass", "https://yak/", n, n, n, n, "Art", "05-Keep", "k1", "k9", n, n,
                 n, 0, "20240105000"},
                {"Co", "bee pass", "https://bee/", n, n, n, n, "News", "07-Valuable", "k2", n, n, n,
                 "A", 1, "20240301000"},
                {"Co", "cat pass", "https://cat/", n, n, n, n, "Art", "07-Valuable", "k1", n, n,
                 "A", "B", 2, "20240201000"}});
    // ListName, ListDescription, ListIcon, ListComment, Group, Priority, StartTime, RunTime,
    // Repeat, AutoRun, DateCreated
    writeTable(
        root + "/Samples/Lists.cds", "Lists.cds",
        {{"Zed", "last by name", n, n, "News", "05-Keep", n, n, false, false, "20240101000"},
         {"Alpha", "first by name", n, n, "Art", "07-Valuable", n, n, false, false, "20240301000"},
         {"Mid", "between", n, n, "Art", "05-Keep", n, n, false, false, "20240201000"}});
    // Each page row gives its list, its name and its address; Alpha's pages are a1 then a2 in this
    // order, which listPagesOpenTheirAddress expects to see on Alpha's tiles.
    writeTable(root + "/Samples/ListDetl.cds", "ListDetl.cds",
               {{"Zed", "z1", "https://z1.example/"},
                {"Alpha", "a1", "https://a1.example/"},
                {"Mid", "m1", "https://m1.example/"},
                {"Alpha", "a2", "https://a2.example/"}});
}

// A data root holding the tree above, the program started on it and logged in.
struct LoggedInOnTree {
    // Members are built in declaration order: the root must exist before writeTree fills it, and
    // the tables must exist before the program starts and logs in.
    TempDataRoot root;
    // writeTree returns void, so the comma expression lets it run inside a default member
    // initializer; the bool itself is never read.
    bool written = (writeTree(root.path()), true);
    ProgramUnderTest program;
    // The result of the login is kept so that each test can check it with QVERIFY in its own body.
    bool loggedIn = program.showAndLogIn();
};

// The tile list, view code and table of the tab a sort menu belongs to.
struct Tab {
    TTileList* tiles;
    // A reference to Corvel1's member, so a comparison reads the view code as it is at that
    // moment, not as it was when tabOf was called.
    const QString& view;
    TClientDataSet* table;
};
// Any name other than PopupMenu2 or PopupMenu3, PopupMenu1 included, maps to the bookmark tab.
Tab tabOf(const QString& menu) {
    if (menu == "PopupMenu2")
        return {Corvel1->TileList3, Corvel1->PAS_INDEX, Corvel1->ClientDataSet3};
    if (menu == "PopupMenu3")
        return {Corvel1->TileList4, Corvel1->LST_INDEX, Corvel1->ClientDataSet4};
    return {Corvel1->TileList2, Corvel1->URL_INDEX, Corvel1->ClientDataSet2};
}

// Looks up the menu and then the item by object name and triggers the action directly, without
// showing the menu; a failed QVERIFY only returns from choose, so the calling test goes on after
// the failure is recorded.
void choose(const QString& menu, const QString& item) {
    auto* popup = Corvel1->findChild<QMenu*>(menu);
    QVERIFY(popup);
    auto* action = popup->findChild<QAction*>(item);
    // QVERIFY2 puts the missing item's name in the failure message.
    QVERIFY2(action, qPrintable(item));
    action->trigger();
}
} // namespace

// Each test builds its own data root and program, so no view state carries over from one test
// function or data row to the next.
class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls cleanup after every test function and every data row, so a directory made
    // current during one test does not stay current for the next.
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void folderDescentAndBack();
    void sortAndReturnToSameFolder();
    // QTest runs sortViews once for each row added here, fetching the columns by name.
    void sortViews_data();
    void sortViews();
    void sortMenus_data();
    void sortMenus();
    void passwordSortAndBackToFolder_data();
    void passwordSortAndBackToFolder();
    void valueTileAndBack_data();
    void valueTileAndBack();
    void listPagesOpenTheirAddress_data();
    void listPagesOpenTheirAddress();
    void backOnValueTilesStays_data();
    void backOnValueTilesStays();
    void descentStopsAtHundredLevels();
    void recordTileOpensItsAddress();
    void refusedOpenSaysSo();
    void changeOfUserStartsAtTop();
    void groupContentsAndBack();
    void listGroupShowsPagesOfItsLists();
    void folderNameTrimmedOnPasswordTabOnly();
};

// PARENT_CNT2 counts the levels below the top: 2 inside A/B, 0 again after two back clicks, when
// CURPARENT_FLDR2 is empty as well.
void NavigationTest::folderDescentAndBack() {
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    TTileList* tiles = Corvel1->TileList2;
    // At the top there is no back tile; folder tiles come before record tiles.
    QCOMPARE(tileCaptions(tiles), (QStringList{"A", "zeta top"}));
    clickTile(tiles, "A");
    // Inside a folder the back tile "." comes first, then the subfolders, then the records of that
    // folder only.
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "B", "alpha in A"}));
    clickTile(tiles, "B");
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "mid in B"}));
    QCOMPARE(Corvel1->PARENT_CNT2, 2);
    clickTile(tiles, ".");
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "B", "alpha in A"}));
    clickTile(tiles, ".");
    QCOMPARE(tileCaptions(tiles), (QStringList{"A", "zeta top"}));
    QCOMPARE(Corvel1->PARENT_CNT2, 0);
    QVERIFY(Corvel1->CURPARENT_FLDR2.isEmpty());
}

// MenuItem1 is "Sort by Name" and MenuItem7 is "Return to Folders", as sortMenus_data lists them.
void NavigationTest::sortAndReturnToSameFolder() {
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    clickTile(Corvel1->TileList2, "A");
    Corvel1->PopupMenu1->findChild<QAction*>("MenuItem1")->trigger();
    // The name view holds bookmarks from every folder, not only those in A, and has no back tile.
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{"alpha in A", "mid in B", "zeta top"}));
    Corvel1->PopupMenu1->findChild<QAction*>("MenuItem7")->trigger();
    // Returning puts folder A back in view, not the top, and sets the view code to "F".
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "B", "alpha in A"}));
    QCOMPARE(Corvel1->URL_INDEX, QString("F"));
}

// Columns: the menu and item to trigger, the view code expected afterwards, the grid size, the
// table's index fields, and the captions expected first.
void NavigationTest::sortViews_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("shown");
    const QString m1 = "PopupMenu1", m2 = "PopupMenu2", m3 = "PopupMenu3";
    // The priority and group rows expect values that no record holds, such as 01-Must Delete or
    // Business, so those views do not come from the records alone.
    const QStringList priorities{"01-Must Delete", "02-Need to Delete"};
    // The name and date rows list every record, so sortViews checks them for an exact match; the
    // value views are checked only on their first captions.
    QTest::newRow("name") << m1 << "MenuItem1"
                          << "A" << 2 << 5 << "URL"
                          << QStringList{"alpha in A", "mid in B", "zeta top"};
    QTest::newRow("date") << m1 << "MenuItem15"
                          << "D" << 2 << 5 << "URL"
                          << QStringList{"zeta top", "mid in B", "alpha in A"};
    QTest::newRow("group") << m1 << "MenuItem2"
                           << "G" << 3 << 3 << "Group"
                           << QStringList{"Art", "Business", "Computers"};
    QTest::newRow("priority") << m1 << "MenuItem3"
                              << "P" << 2 << 4 << "Priority" << priorities;
    // w1 is held by two bookmarks but shows as one tile; the search-word views begin with a "."
    // tile.
    QTest::newRow("word 1") << m1 << "MenuItem4"
                            << "S1" << 2 << 4 << "Search1" << QStringList{".", "w1", "w2"};
    // Only alpha in A has a second search word, so the view shows "." and o'clock and no tile for
    // the empty words.
    QTest::newRow("word 2") << m1 << "MenuItem5"
                            << "S2" << 2 << 4 << "Search2" << QStringList{".", "o'clock"};
    // The password name and date views both expect URLPassLoct as the index, while the view code
    // tells them apart.
    QTest::newRow("passwords by name")
        << m2 << "MenuItem8"
        << "A" << 2 << 5 << "URLPassLoct" << QStringList{"bee pass", "cat pass", "yak pass"};
    QTest::newRow("passwords by date")
        << m2 << "MenuItem16"
        << "D" << 2 << 5 << "URLPassLoct" << QStringList{"yak pass", "cat pass", "bee pass"};
    QTest::newRow("password groups")
        << m2 << "MenuItem9"
        << "G" << 3 << 3 << "Group" << QStringList{"Art", "Business", "Computers"};
    QTest::newRow("password priorities") << m2 << "MenuItem10"
                                         << "P" << 2 << 4 << "Priority" << priorities;
    QTest::newRow("password word 1") << m2 << "MenuItem11"
                                     << "S1" << 2 << 4 << "Search1" << QStringList{".", "k1", "k2"};
    QTest::newRow("password word 2") << m2 << "MenuItem12"
                                     << "S2" << 2 << 4 << "Search2" << QStringList{".", "k9"};
    // The list name view has a 3 by 4 grid, while the date view has 3 by 3 and is indexed on
    // DateCreated.
    QTest::newRow("lists by name")
        << m3 << "MenuItem17"
        << "A" << 3 << 4 << "ListName" << QStringList{"Alpha", "Mid", "Zed"};
    QTest::newRow("lists by date")
        << m3 << "MenuItem19"
        << "D" << 3 << 3 << "DateCreated" << QStringList{"Zed", "Mid", "Alpha"};
    // Unlike the bookmark and password group views, the list group view begins with a "." tile.
    QTest::newRow("list groups") << m3 << "MenuItem18"
                                 << "G" << 3 << 3 << "Group" << QStringList{".", "Art", "Business"};
    QTest::newRow("list priorities") << m3 << "MenuItem20"
                                     << "P" << 2 << 4 << "Priority" << priorities;
}

// A fresh tree and program for each row, so every sort starts from the folder view at the top.
void NavigationTest::sortViews() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, code);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, index);
    QFETCH(QStringList, shown);
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    choose(menu, item);
    const Tab tab = tabOf(menu);
    QCOMPARE(tab.view, code);
    QCOMPARE(tab.tiles->Columns(), columns);
    QCOMPARE(tab.tiles->Rows(), rows);
    QCOMPARE(tab.table->IndexFieldNames(), index);
    // Sorted views start from the first record: no folder and no back tile.
    const QStringList captions = tileCaptions(tab.tiles);
    // Only the leading captions are compared, as value views may hold more tiles than the row
    // lists.
    QCOMPARE(captions.mid(0, shown.size()), shown);
    // The name and date views must show exactly the three records, with no folder or back tile.
    if (code == "A" || code == "D")
        QCOMPARE(captions.size(), shown.size());
    // Every view switch must leave the program's error list empty.
    QVERIFY(tree.program.errors().isEmpty());
}

// The hint column is the sort button's tooltip; items and captions give the menu's actions in
// display order.
void NavigationTest::sortMenus_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("captions");
    // The bookmark and password menus read the same.
    const QStringList captions{"Sort by Name",
                               "Sort by Group",
                               "Sort by Priority",
                               "Sort by Search Word 1",
                               "Sort by Search Word 2",
                               "Sort by Date Added",
                               "________________________",
                               "Return to Folders"};
    // MenuItem6 and MenuItem13 are the separator lines captioned with underscores.
    QTest::newRow("bookmarks") << "TUSortBtn"
                               << "Sort Records"
                               << "PopupMenu1"
                               << QStringList{"MenuItem1", "MenuItem2",  "MenuItem3", "MenuItem4",
                                              "MenuItem5", "MenuItem15", "MenuItem6", "MenuItem7"}
                               << captions;
    QTest::newRow("passwords") << "TPSortBtn"
                               << "Sort Passwords"
                               << "PopupMenu2"
                               << QStringList{"MenuItem8",  "MenuItem9",  "MenuItem10",
                                              "MenuItem11", "MenuItem12", "MenuItem16",
                                              "MenuItem13", "MenuItem14"}
                               << captions;
    // On the lists menu MenuItem20, the priorities item, stands before MenuItem19, the date item,
    // so object names do not follow the display order.
    QTest::newRow("lists") << "TLSortBtn"
                           << "Sort List Data Records"
                           << "PopupMenu3"
                           << QStringList{"MenuItem17", "MenuItem18", "MenuItem20", "MenuItem19"}
                           << QStringList{"Sort by Name", "Sort by Group", "Sort by Priorities",
                                          "Sort by Date Created"};
}

// Each tab's sort button opens its menu, whose items stand in this order.
void NavigationTest::sortMenus() {
    QFETCH(QString, button);
    QFETCH(QString, hint);
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, captions);
    // An empty data root is enough, since only the menus and buttons are checked, not any tiles.
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    auto* popup = Corvel1->findChild<QMenu*>(menu);
    QVERIFY(popup);
    QStringList names, texts;
    // actions() gives the menu's actions in display order, so both the names and the texts are
    // compared in that order.
    for (QAction* a : popup->actions()) {
        names.append(a->objectName());
        texts.append(a->text());
    }
    QCOMPARE(names, items);
    QCOMPARE(texts, captions);
    auto* sortButton = Corvel1->findChild<QToolButton*>(button);
    QCOMPARE(sortButton->toolTip(), hint);
    // Clicking the button must open the menu; waitFor polls until the popup is visible.
    sortButton->click();
    QVERIFY(waitFor([popup] { return popup->isVisible(); }));
    // Closed so the test ends with no popup shown.
    popup->close();
}

// Leaving the password folder view through the sort menu and coming back with the folder
// button or "Return to Folders" finds the folder that was current.
void NavigationTest::passwordSortAndBackToFolder_data() {
    // How the test goes back: the folder button by its name, or the menu's "Return to Folders"
    // item.
    QTest::addColumn<QString>("back");
    QTest::newRow("folder button") << "TPFoldrBtn";
    QTest::newRow("menu") << "MenuItem14";
}

void NavigationTest::passwordSortAndBackToFolder() {
    QFETCH(QString, back);
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    TTileList* tiles = Corvel1->TileList3;
    // The password tab shows the same folder layout as the bookmarks: folder A, then the top
    // record.
    QCOMPARE(tileCaptions(tiles), (QStringList{"A", "yak pass"}));
    clickTile(tiles, "A");
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "B", "bee pass"}));
    // MenuItem10 sorts passwords by priority and leaves folder A's view.
    choose("PopupMenu2", "MenuItem10");
    QCOMPARE(Corvel1->PAS_INDEX, QString("P"));
    // In the sorted view the folder button carries this tooltip, as it stands.
    QCOMPARE(Corvel1->TPFoldrBtn->toolTip(), QString("Add Icon to Url"));
    if (back == "TPFoldrBtn")
        Corvel1->TPFoldrBtn->click();
    else
        choose("PopupMenu2", back);
    // Either way back must restore all of the folder view: view code, 3 by 3 grid, folder A at
    // depth 1, name index and no filter left over from the sorted view.
    QCOMPARE(Corvel1->PAS_INDEX, QString("F"));
    QCOMPARE(tiles->Columns(), 3);
    QCOMPARE(tiles->Rows(), 3);
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "B", "bee pass"}));
    QCOMPARE(Corvel1->CURPARENT_FLDR3, QString("A"));
    QCOMPARE(Corvel1->PARENT_CNT3, 1);
    QCOMPARE(Corvel1->ClientDataSet3->IndexFieldNames(), QString("URLPassLoct"));
    QVERIFY(Corvel1->ClientDataSet3->Filter().isEmpty());
}

// A priority, search-word or group tile shows a back tile and the records of that value; the
// back tile there shows the value tiles again.
void NavigationTest::valueTileAndBack_data() {
    // Columns: the sort to choose, the value tile to click, the records it must show, the captions
    // expected first after going back, and the tile count after going back.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("again");
    QTest::addColumn<int>("count");
    const QStringList priorities{"01-Must Delete", "02-Need to Delete"};
    // Both zeta top and mid in B hold 05-Keep, and they show in that order after the back tile.
    QTest::newRow("bookmark priority")
        << "PopupMenu1"
        << "MenuItem3"
        << "05-Keep" << QStringList{"zeta top", "mid in B"} << priorities << 10;
    QTest::newRow("bookmark word 1")
        << "PopupMenu1"
        << "MenuItem4"
        << "w1" << QStringList{"zeta top", "mid in B"} << QStringList{".", "w1", "w2"} << 3;
    // A quote inside the word is doubled in the filter, not taken as its end.
    QTest::newRow("bookmark word 2")
        << "PopupMenu1"
        << "MenuItem5"
        << "o'clock" << QStringList{"alpha in A"} << QStringList{".", "o'clock"} << 2;
    // The password group view starts straight with Art, with no back tile, and holds 13 tiles
    // after going back.
    QTest::newRow("password group")
        << "PopupMenu2"
        << "MenuItem9"
        << "Art" << QStringList{"yak pass", "cat pass"} << QStringList{"Art", "Business"} << 13;
    QTest::newRow("password priority")
        << "PopupMenu2"
        << "MenuItem10"
        << "07-Valuable" << QStringList{"bee pass", "cat pass"} << priorities << 10;
    QTest::newRow("password word 1")
        << "PopupMenu2"
        << "MenuItem11"
        << "k1" << QStringList{"yak pass", "cat pass"} << QStringList{".", "k1", "k2"} << 3;
    QTest::newRow("password word 2")
        << "PopupMenu2"
        << "MenuItem12"
        << "k9" << QStringList{"yak pass"} << QStringList{".", "k9"} << 2;
    // On the lists tab a priority tile shows the pages of the lists holding it, Zed's z1 and Mid's
    // m1, not the list names.
    QTest::newRow("list priority") << "PopupMenu3"
                                   << "MenuItem20"
                                   << "05-Keep" << QStringList{"z1", "m1"} << priorities << 10;
}

void NavigationTest::valueTileAndBack() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, tile);
    QFETCH(QStringList, records);
    QFETCH(QStringList, again);
    QFETCH(int, count);
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    choose(menu, item);
    const Tab tab = tabOf(menu);
    // Reads each tile's second line; it captures tab by reference, so each call sees the tiles as
    // they are now.
    auto secondLines = [&tab] {
        QStringList lines;
        for (int i = 0; i < tab.tiles->Count(); ++i)
            lines.append(tab.tiles->DetailNotes(i));
        return lines;
    };
    // Taken before any value tile is clicked, to compare with the lines after going back.
    const QStringList valueLines = secondLines();
    clickTile(tab.tiles, tile);
    QCOMPARE(tileCaptions(tab.tiles), QStringList{"."} + records);
    // The back tile carries no badge, while every record tile carries "URL".
    QVERIFY(tab.tiles->Badge(0).isEmpty());
    for (int i = 1; i < tab.tiles->Count(); ++i)
        QCOMPARE(tab.tiles->Badge(i), QString("URL"));
    clickTile(tab.tiles, ".");
    QCOMPARE(tileCaptions(tab.tiles).mid(0, again.size()), again);
    QCOMPARE(tab.tiles->Count(), count);
    // A word tile names the first record of its word again, as before the records were shown.
    QCOMPARE(secondLines(), valueLines);
    QVERIFY(tree.program.errors().isEmpty());
}

// The lists tab by name: a list tile shows its pages, a page tile opens its address and makes
// that page current, the back tile shows the lists again.
void NavigationTest::listPagesOpenTheirAddress_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("lists");
    // An empty item triggers no menu: the lists tab starts in the name view.
    QTest::newRow("by name, the start view") << QString() << QStringList{"Alpha", "Mid", "Zed"};
    QTest::newRow("by date") << "MenuItem19" << QStringList{"Zed", "Mid", "Alpha"};
}

void NavigationTest::listPagesOpenTheirAddress() {
    QFETCH(QString, item);
    QFETCH(QStringList, lists);
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    TTileList* tiles = Corvel1->TileList4;
    if (!item.isEmpty())
        choose("PopupMenu3", item);
    QCOMPARE(tileCaptions(tiles), lists);
    clickTile(tiles, "Alpha");
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "a1", "a2"}));
    // Opening a list filters the list table on its name, quote-delimited, so exactly one record,
    // Alpha, stays current.
    QCOMPARE(Corvel1->ClientDataSet4->Filter(), QString("[ListName] = 'Alpha'"));
    QCOMPARE(Corvel1->ClientDataSet4->RecordCount(), 1);
    QCOMPARE(Corvel1->ClientDataSet4->FieldByName("ListName")->AsString(), QString("Alpha"));

    // catcher.urls collects the addresses the program asks to open from here on.
    OpenedPages catcher;
    clickTile(tiles, "a2");
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl("https://a2.example/")});
    // Opening a page makes it current in the pages table as well.
    QCOMPARE(Corvel1->ClientDataSet5->FieldByName("URLName")->AsString(), QString("a2"));
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "a1", "a2"})); // view unchanged

    clickTile(tiles, ".");
    QCOMPARE(tileCaptions(tiles), lists);
    // Going back clears the list filter and opens nothing more: the address count stays at 1.
    QVERIFY(Corvel1->ClientDataSet4->Filter().isEmpty());
    QCOMPARE(catcher.urls.size(), 1);
    QVERIFY(tree.program.errors().isEmpty());
}

void NavigationTest::recordTileOpensItsAddress() {
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    OpenedPages catcher;
    clickTile(Corvel1->TileList2, "zeta top");
    // The address is opened as stored, space and semicolon included.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl("https://top.example/a b;c")});
    // Clicking a record tile also moves the bookmark table to that record, whose name is read from
    // Fields(1).
    QCOMPARE(Corvel1->ClientDataSet2->Fields(1)->AsString(), QString("zeta top"));
    // The status label shows the opened address and is visible.
    QCOMPARE(Corvel1->Label1->text(), QString("https://top.example/a b;c"));
    QVERIFY(Corvel1->Label1->isVisible());
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{"A", "zeta top"})); // view unchanged
    QVERIFY(messages().isEmpty());

    // A bookmark gone since the tiles were built: the table stays on the current record (the
    // last in address order, so neither the first nor past the end), and the address is
    // opened all the same.
    Corvel1->TileList2->setNotes(1, "https://gone.example/");
    clickTile(Corvel1->TileList2, "zeta top");
    QCOMPARE(catcher.urls.last(), QUrl("https://gone.example/"));
    QCOMPARE(Corvel1->ClientDataSet2->Fields(1)->AsString(), QString("zeta top"));
    QVERIFY(tree.program.errors().isEmpty());
}

// With no browser to take it, a record tile's click says so, once; the status line still
// shows the address.
void NavigationTest::refusedOpenSaysSo() {
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    QList<QUrl> offered;
    // The opener records each offered address and returns false, as if no browser could take it.
    Launcher::SetOpenerForTests([&offered](const QUrl& url) {
        offered.append(url);
        return false;
    });
    // The scope guard restores the system opener when the test returns, early failure included.
    const auto systemOpener = qScopeGuard([] { Launcher::SetOpenerForTests({}); });
    // Messages shown before the click are counted so that only the new ones are compared; exactly
    // one must follow.
    const int before = int(messages().size());
    clickTile(Corvel1->TileList2, "zeta top");
    QCOMPARE(offered, QList<QUrl>{QUrl("https://top.example/a b;c")});
    QCOMPARE(messages().mid(before),
             QStringList{"No web browser could be started to open https://top.example/a b;c."});
    QCOMPARE(Corvel1->Label1->text(), QString("https://top.example/a b;c"));
    QVERIFY(tree.program.errors().isEmpty());
}

// The next user starts at the top of the bookmark and password folders, in the folder view:
// nothing of where the last user had gone stays, not even the way back.
void NavigationTest::changeOfUserStartsAtTop() {
    TempDataRoot root;
    writeTree(root.path());
    QDir().mkpath(root.file("Other"));
    // The second user gets a copy of every Samples table, so both users see the same tree.
    for (const QString& name : QDir(root.file("Samples")).entryList(QDir::Files))
        QVERIFY(QFile::copy(root.file("Samples/" + name), root.file("Other/" + name)));
    // Users.cds names both data folders, so changeUserTo can switch from Samples to Other.
    writeTable(root.file("Users.cds"), "Users.cds",
               {{"Samples", QVariant(), false}, {"Other", QVariant(), false}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TTileList* bookmarks = Corvel1->TileList2;
    // The first user goes down to A/B on bookmarks, into A on passwords, and then to the password
    // name view, leaving state to be cleared.
    clickTile(bookmarks, "A");
    clickTile(bookmarks, "B");
    QCOMPARE(tileCaptions(bookmarks), (QStringList{".", "mid in B"}));
    clickTile(Corvel1->TileList3, "A");
    choose("PopupMenu2", "MenuItem8"); // passwords by name

    changeUserTo("Other");
    QVERIFY(Corvel1->windowTitle().endsWith(" - Other"));

    // After the switch the bookmarks are back at the top on their first page.
    QCOMPARE(tileCaptions(bookmarks), (QStringList{"A", "zeta top"}));
    QCOMPARE(bookmarks->PageIndex(), 0);
    // The password tab is back in the folder view with its 3 by 3 grid and the top tiles.
    QCOMPARE(Corvel1->PAS_INDEX, QString("F"));
    QCOMPARE(Corvel1->TileList3->Columns(), 3);
    QCOMPARE(Corvel1->TileList3->Rows(), 3);
    QCOMPARE(tileCaptions(Corvel1->TileList3), (QStringList{"A", "yak pass"}));
    // Into a folder and back leads to the top again.
    clickTile(bookmarks, "A");
    QCOMPARE(tileCaptions(bookmarks), (QStringList{".", "B", "alpha in A"}));
    clickTile(bookmarks, ".");
    QCOMPARE(tileCaptions(bookmarks), (QStringList{"A", "zeta top"}));
    QVERIFY(program.errors().isEmpty());
}

// The back tile on the group or search-word tiles themselves shows the same tiles again and
// leaves the folder the view was left from as it was.
void NavigationTest::backOnValueTilesStays_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("bookmark groups") << "PopupMenu1"
                                     << "MenuItem2" << QStringList{".", "Art", "Business"};
    QTest::newRow("bookmark words") << "PopupMenu1"
                                    << "MenuItem4" << QStringList{".", "w1", "w2"};
    QTest::newRow("password groups") << "PopupMenu2"
                                     << "MenuItem9" << QStringList{".", "Art", "Business"};
    QTest::newRow("password words") << "PopupMenu2"
                                    << "MenuItem11" << QStringList{".", "k1", "k2"};
}

// The test enters folder A first, so there is a current folder and a depth of 1 that the value
// view must leave alone.
void NavigationTest::backOnValueTilesStays() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QStringList, shown);
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    const Tab tab = tabOf(menu);
    clickTile(tab.tiles, "A");
    choose(menu, item);
    const QStringList before = tileCaptions(tab.tiles);
    QCOMPARE(before.mid(0, shown.size()), shown);
    clickTile(tab.tiles, ".");
    // Back on the value tiles redraws exactly the same captions, not the folder.
    QCOMPARE(tileCaptions(tab.tiles), before);
    const bool bookmarks = menu == "PopupMenu1";
    // The bookmark tab keeps its folder in CURPARENT_FLDR2 and PARENT_CNT2, the password tab in
    // the fields ending in 3.
    QCOMPARE(bookmarks ? Corvel1->CURPARENT_FLDR2 : Corvel1->CURPARENT_FLDR3, QString("A"));
    QCOMPARE(bookmarks ? Corvel1->PARENT_CNT2 : Corvel1->PARENT_CNT3, 1);
}

// The navigation stacks hold a hundred levels below the top; a folder one deeper is not
// entered, and the way back still works.
void NavigationTest::descentStopsAtHundredLevels() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    const QDateTime made(QDate(2024, 1, 2), QTime(3, 4, 5));
    QList<QVariantList> chain;
    // Builds 102 folders, F0 to F101, each inside the one before it, with F0 at the top.
    for (int i = 0; i <= 101; ++i)
        chain.append({i == 0 ? QVariant() : QVariant(QString("F%1").arg(i - 1)),
                      QString("F%1").arg(i), i, made, "A"});
    writeTable(root.file("Samples/FavFolders.cds"), "FavFolders.cds", chain);
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TTileList* tiles = Corvel1->TileList2;
    for (int i = 0; i < 100; ++i)
        Corvel1->TileList2TileClick(tileCaptions(tiles).indexOf(QString("F%1").arg(i)));
    QCOMPARE(Corvel1->PARENT_CNT2, 100);
    QCOMPARE(Corvel1->CURPARENT_FLDR2, QString("F99"));
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "F100"}));
    // Entering F100 would reach depth 101, so the click changes neither the depth nor the current
    // folder.
    clickTile(tiles, "F100");
    QCOMPARE(Corvel1->PARENT_CNT2, 100);
    QCOMPARE(Corvel1->CURPARENT_FLDR2, QString("F99"));
    // One back step gives depth 99 with F98 current, showing the back tile and F99.
    clickTile(tiles, ".");
    QCOMPARE(Corvel1->PARENT_CNT2, 99);
    QCOMPARE(Corvel1->CURPARENT_FLDR2, QString("F98"));
    QCOMPARE(tileCaptions(tiles), (QStringList{".", "F99"}));
    QVERIFY(program.errors().isEmpty());
}

void NavigationTest::groupContentsAndBack() {
    LoggedInOnTree tree;
    QVERIFY(tree.loggedIn);
    // MenuItem2 is the bookmark group view; clicking Art shows a back tile and the two Art
    // bookmarks.
    Corvel1->PopupMenu1->findChild<QAction*>("MenuItem2")->trigger();
    clickTile(Corvel1->TileList2, "Art");
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "zeta top", "mid in B"}));
    QVERIFY(Corvel1->TileList2->Badge(0).isEmpty());
    // The password tab's records leave the detail flag on; the back tile stays a navigation tile.
    Corvel1->LoadTileList3URLs(QString());
    clickTile(Corvel1->TileList2, ".");
    // The group view comes back whole: 13 tiles, beginning with Art.
    QCOMPARE(Corvel1->TileList2->Count(), 13);
    QCOMPARE(Corvel1->TileList2->Caption(0), QString("Art"));
}

void NavigationTest::listGroupShowsPagesOfItsLists() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    // Only five columns are given; the fifth is the group, so Morning and Evening are in News.
    writeTable(root.file("Samples/Lists.cds"), "Lists.cds",
               {{"Morning", "read", QVariant(), QVariant(), "News"},
                {"Evening", "more", QVariant(), QVariant(), "News"},
                {"Other", "else", QVariant(), QVariant(), "Art"}});
    writeTable(root.file("Samples/ListDetl.cds"), "ListDetl.cds",
               {{"Morning", "m1", "https://m1/"},
                {"Evening", "e1", "https://e1/"},
                {"Other", "o1", "https://o1/"}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    Corvel1->PopupMenu3->findChild<QAction*>("MenuItem18")->trigger();
    // A list group tile shows the pages of every list in that group, not the lists.
    clickTile(Corvel1->TileList4, "News");
    QCOMPARE(tileCaptions(Corvel1->TileList4),
             (QStringList{".", "m1", "e1"})); // list by list, in the table's order
    clickTile(Corvel1->TileList4, ".");
    QCOMPARE(Corvel1->TileList4->Caption(0), QString("."));
    // Back shows the list group view, which begins with "." and holds 14 tiles.
    QCOMPARE(Corvel1->TileList4->Count(), 14);
}

void NavigationTest::folderNameTrimmedOnPasswordTabOnly() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    const QDateTime made(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QVariant n;
    // The folder's name has spaces at both ends.
    writeTable(root.file("Samples/FavFolders.cds"), "FavFolders.cds",
               {{n, " Work ", 0, made, "A"}});
    // CompanyName .. ParentFolder, Folder
    writeTable(root.file("Samples/Passwords.cds"), "Passwords.cds",
               {{"Co", "bank", "https://bank/", n, n, n, n, n, n, n, n, n, n, "Work"},
                {"Co", "spaced", "https://spaced/", n, n, n, n, n, n, n, n, n, n, " Work "}});
    // LocationName .. ParentFldr, Folder
    writeTable(root.file("Samples/Urls.cds"), "Urls.cds",
               {{"trimmed", "https://trimmed/", n, n, n, n, n, n, n, n, "Work"},
                {"as named", "https://as-named/", n, n, n, n, n, n, n, n, " Work "}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    // The password tab trims the clicked name, so it finds "bank" and not "spaced".
    clickTile(Corvel1->TileList3, " Work ");
    QCOMPARE(Corvel1->CURPARENT_FLDR3, QString("Work"));
    QCOMPARE(tileCaptions(Corvel1->TileList3), (QStringList{".", "bank"}));
    // The bookmark tab takes the folder's name as it stands.
    clickTile(Corvel1->TileList2, " Work ");
    QCOMPARE(Corvel1->CURPARENT_FLDR2, QString(" Work "));
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "as named"}));
}

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
