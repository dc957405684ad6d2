// Moving through folders, groups, priorities, search words and lists by clicking tiles, and
// the sort menus that switch a tab's view.

#include "core/Corvel.h"
#include "support/testsupport.h"

#include <QAction>
#include <QTest>

namespace {

// Folders A (top) and B (in A); bookmarks at the top, in A, and in A/B.
void writeTree(const QString& root) {
    QDir().mkpath(root + "/Samples");
    const QDateTime made(QDate(2024, 1, 2), QTime(3, 4, 5));
    writeTable(root + "/Samples/FavFolders.cds", "FavFolders.cds",
               {{QVariant(), "A", 0, made, "A"}, {"A", "B", 1, made, "A"}});
    // LocationName, URL, Description, URLIconLoct, Group, Priority, Search1, Search2, URLMemo,
    // ParentFldr, Folder, FolderID, DateCreated
    writeTable(root + "/Samples/Urls.cds", "Urls.cds",
               {{"zeta top", "https://top.example/a b;c", QVariant(), QVariant(), "Art", "05-Keep",
                 "w1", QVariant(), QVariant(), QVariant(), QVariant(), 0, "20240301000"},
                {"alpha in A", "https://a.example/", QVariant(), QVariant(), "News", "07-Valuable",
                 "w2", QVariant(), QVariant(), QVariant(), "A", 1, "20240101000"},
                {"mid in B", "https://b.example/", QVariant(), QVariant(), "Art", "05-Keep", "w1",
                 QVariant(), QVariant(), "A", "B", 2, "20240201000"}});
}
} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void folderDescentAndBack();
    void sortAndReturnToSameFolder();
    void sortViews_data();
    void sortViews();
    void recordTileOpensItsAddress();
    void groupContentsAndBack();
    void listGroupShowsPagesOfItsLists();
    void passwordFolderNameTrimmed();
};

void NavigationTest::folderDescentAndBack() {
    TempDataRoot root;
    writeTree(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    TTileList* tiles = Corvel1->TileList2;
    QCOMPARE(tileCaptions(tiles), (QStringList{"A", "zeta top"}));
    clickTile(tiles, "A");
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

void NavigationTest::sortAndReturnToSameFolder() {
    TempDataRoot root;
    writeTree(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    clickTile(Corvel1->TileList2, "A");
    Corvel1->PopupMenu1->findChild<QAction*>("MenuItem1")->trigger();
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{"alpha in A", "mid in B", "zeta top"}));
    Corvel1->PopupMenu1->findChild<QAction*>("MenuItem7")->trigger();
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "B", "alpha in A"}));
    QCOMPARE(Corvel1->URL_INDEX, QString("F"));
}

void NavigationTest::sortViews_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("name") << "PopupMenu1"
                          << "MenuItem1"
                          << "A" << 2 << 5 << "URL"
                          << QStringList{"alpha in A", "mid in B", "zeta top"};
    QTest::newRow("date") << "PopupMenu1"
                          << "MenuItem15"
                          << "D" << 2 << 5 << "URL"
                          << QStringList{"alpha in A", "mid in B", "zeta top"};
    QTest::newRow("group") << "PopupMenu1"
                           << "MenuItem2"
                           << "G" << 3 << 3 << "Group"
                           << QStringList{"Art", "Business", "Computers"};
    QTest::newRow("priority") << "PopupMenu1"
                              << "MenuItem3"
                              << "P" << 2 << 4 << "Priority"
                              << QStringList{"01-Must Delete", "02-Need to Delete"};
    QTest::newRow("word 1") << "PopupMenu1"
                            << "MenuItem4"
                            << "S1" << 2 << 4 << "Search1" << QStringList{".", "w1", "w2"};
    QTest::newRow("word 2") << "PopupMenu1"
                            << "MenuItem5"
                            << "S2" << 2 << 4 << "Search2" << QStringList{"."};
    QTest::newRow("lists by name") << "PopupMenu3"
                                   << "MenuItem17"
                                   << "A" << 3 << 4 << "ListName" << QStringList{};
}

void NavigationTest::sortViews() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, code);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, index);
    QFETCH(QStringList, shown);
    TempDataRoot root;
    writeTree(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    auto* popup = Corvel1->findChild<QMenu*>(menu);
    popup->findChild<QAction*>(item)->trigger();
    TTileList* tiles = menu == "PopupMenu3" ? Corvel1->TileList4 : Corvel1->TileList2;
    const QString& view = menu == "PopupMenu3" ? Corvel1->LST_INDEX : Corvel1->URL_INDEX;
    QCOMPARE(view, code);
    QCOMPARE(tiles->Columns(), columns);
    QCOMPARE(tiles->Rows(), rows);
    TClientDataSet* table =
        menu == "PopupMenu3" ? Corvel1->ClientDataSet4 : Corvel1->ClientDataSet2;
    QCOMPARE(table->IndexFieldNames(), index);
    QCOMPARE(tileCaptions(tiles).mid(0, shown.size()), shown);
}

void NavigationTest::recordTileOpensItsAddress() {
    TempDataRoot root;
    writeTree(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    OpenedPages catcher;
    clickTile(Corvel1->TileList2, "zeta top");
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl("https://top.example/a b;c")});
    QCOMPARE(Corvel1->ClientDataSet2->Fields(1)->AsString(), QString("zeta top"));
    QCOMPARE(Corvel1->Label1->text(), QString("https://top.example/a b;c"));
    QVERIFY(Corvel1->Label1->isVisible());
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{"A", "zeta top"})); // view unchanged
}

void NavigationTest::groupContentsAndBack() {
    TempDataRoot root;
    writeTree(root.path());
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    Corvel1->PopupMenu1->findChild<QAction*>("MenuItem2")->trigger();
    clickTile(Corvel1->TileList2, "Art");
    QCOMPARE(tileCaptions(Corvel1->TileList2), (QStringList{".", "zeta top", "mid in B"}));
    QVERIFY(Corvel1->TileList2->Badge(0).isEmpty());
    // The password tab's records leave the detail flag on; the back tile stays a navigation tile.
    Corvel1->LoadTileList3URLs(QString());
    clickTile(Corvel1->TileList2, ".");
    QCOMPARE(Corvel1->TileList2->Count(), 13);
    QCOMPARE(Corvel1->TileList2->Caption(0), QString("Art"));
}

void NavigationTest::listGroupShowsPagesOfItsLists() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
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
    clickTile(Corvel1->TileList4, "News");
    QCOMPARE(tileCaptions(Corvel1->TileList4),
             (QStringList{".", "m1", "e1"})); // list by list, in the table's order
    clickTile(Corvel1->TileList4, ".");
    QCOMPARE(Corvel1->TileList4->Caption(0), QString("."));
    QCOMPARE(Corvel1->TileList4->Count(), 14);
}

void NavigationTest::passwordFolderNameTrimmed() {
    TempDataRoot root;
    QDir().mkpath(root.file("Samples"));
    const QDateTime made(QDate(2024, 1, 2), QTime(3, 4, 5));
    writeTable(root.file("Samples/FavFolders.cds"), "FavFolders.cds",
               {{QVariant(), " Work ", 0, made, "P"}});
    // CompanyName .. ParentFolder, Folder
    writeTable(root.file("Samples/Passwords.cds"), "Passwords.cds",
               {{"Co", "bank", "https://bank/", QVariant(), QVariant(), QVariant(), QVariant(),
                 QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), "Work"}});
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    clickTile(Corvel1->TileList3, " Work ");
    QCOMPARE(Corvel1->CURPARENT_FLDR3, QString("Work"));
    QCOMPARE(tileCaptions(Corvel1->TileList3), (QStringList{".", "bank"}));
}

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
