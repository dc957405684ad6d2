// The tile list: compact storage, batching, shared pictures, paint-time customizing, clicks,
// pages and drops.

#include "platform/tiles/TileList.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Pictures are looked up in a Bmps folder beside the test executable, so that folder has to sit
// next to the built binary for the picture tests to find web.icns and List.icns.
QString bmp(const QString& name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Bmps/") + name;
}

// A list shown at a known size.
std::unique_ptr<TTileList> shownList(QSize size = QSize(1000, 700)) {
    auto list = std::make_unique<TTileList>();
    list->resize(size);
    list->show();
    // Grabbing and clicking need a mapped window; a failure here only warns, so the later pixel or
    // click checks report it instead.
    if (!QTest::qWaitForWindowExposed(list.get()))
        qWarning("tile list window not exposed");
    return list;
}

// The whole fill sits inside one BeginUpdate/EndUpdate and starts with Clear, so a second call
// replaces the contents rather than appending. Odd tiles get the badge "URL" and even ones none;
// for example, tile 1 reads "URL" and tile 0 reads empty, which the later tests use to tell the
// two kinds apart.
void fill(TTileList& list, int count) {
    list.BeginUpdate();
    list.Clear();
    for (int k = 0; k < count; ++k) {
        const int i = list.AddTile();
        list.setCaption(i, QStringLiteral("tile %1").arg(k));
        list.setBadge(i, k % 2 ? QStringLiteral("URL") : QString());
    }
    list.EndUpdate();
}

// Each colour channel may differ by up to 2 from the expected value; alpha is not compared.
bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
           qAbs(a.blue() - b.blue()) <= 2;
}

// A point inside tile i that only its fill covers: left edge, halfway down.
QPoint fillPoint(const TTileList& list, int i) {
    // Three pixels in from the left edge, at the vertical centre, stays clear of any caption or
    // picture drawn inside the tile.
    const QRect r = list.TileRect(i);
    return QPoint(r.left() + 3, r.center().y());
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name.
class TilesTest : public QObject {
    Q_OBJECT
private slots:
    void textsRoundTrip_data();
    void textsRoundTrip();
    void equalNotesAreStoredOnceAndChangeApart();
    void clearEmptiesTheList();
    void updateBatchesIntoOneReset();
    void largeListCostsItsText();
    void picturesAreLoadedOncePerPath();
    void unusablePicturesGiveNoBitmap_data();
    void unusablePicturesGiveNoBitmap();
    void customizeSeesPaintedTilesAndSticks();
    void clickReportsTheTile_data();
    void clickReportsTheTile();
    void pagesShowTheirTiles();
    void dropsGoToTheCallbacks_data();
    void dropsGoToTheCallbacks();
};

// The long row is meant to stress field sizes: 70000 characters of detail notes exceed 65535, and
// the tag 0x123456789a needs more than 32 bits, so both survive only if lengths and tags are
// stored wider than that.
void TilesTest::textsRoundTrip_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("detailCaption");
    QTest::addColumn<QString>("detailNotes");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<qint64>("tag");
    QTest::newRow("record") << "example.com"
                            << "https://www.example.com/" << QString() << "https://www.example.com/"
                            << "URL" << qint64(0);
    QTest::newRow("folder") << "Work" << QString() << QString() << QString() << QString()
                            << qint64(0);
    QTest::newRow("back tile") << "." << QString() << QString() << QString() << QString()
                               << qint64(0);
    QTest::newRow("non-ASCII") << QString::fromUtf8("Café ☕ Zürich 𝄞")
                               << QString::fromUtf8("https://例え.jp/パス") << "Détail"
                               << QString::fromUtf8("ünïcödé") << QString::fromUtf8("Ω")
                               << qint64(-1);
    QTest::newRow("all different, long, tagged")
        << QString(300, u'c') << QString(5000, u'n') << "dc" << QString(70000, u'd') << "EMail"
        << qint64(0x123456789aLL);
}

void TilesTest::textsRoundTrip() {
    QFETCH(QString, caption);
    QFETCH(QString, notes);
    QFETCH(QString, detailCaption);
    QFETCH(QString, detailNotes);
    QFETCH(QString, badge);
    QFETCH(qint64, tag);
    TTileList list;
    // With two tiles already present, the tested tile gets index 2 and its texts sit after stored
    // neighbours.
    fill(list, 2); // neighbours before and after, so offsets are not all zero
    const int i = list.AddTile();
    list.setCaption(i, caption);
    list.setNotes(i, notes);
    list.setDetailCaption(i, detailCaption);
    list.setDetailNotes(i, detailNotes);
    list.setBadge(i, badge);
    // A tag of 0 is never set, so those rows also check that a new tile's tag reads 0.
    if (tag)
        list.setTag(i, tag);
    const int after = list.AddTile();
    list.setCaption(after, QStringLiteral("after"));

    // The count is 4: two tiles from fill, the tested tile, and the one added after it.
    QCOMPARE(list.Count(), 4);
    QCOMPARE(list.Caption(i), caption);
    QCOMPARE(list.Notes(i), notes);
    QCOMPARE(list.DetailCaption(i), detailCaption);
    QCOMPARE(list.DetailNotes(i), detailNotes);
    QCOMPARE(list.Badge(i), badge);
    QCOMPARE(list.Tag(i), tag);
    // Tile 1 from fill still reads its own caption and badge, so writing tile 2's texts did not
    // disturb a neighbour.
    QCOMPARE(list.Caption(1), QStringLiteral("tile 1"));
    QCOMPARE(list.Badge(1), QStringLiteral("URL"));
    QCOMPARE(list.Caption(after), QStringLiteral("after"));
    QCOMPARE(list.Caption(99), QString()); // out of range reads as empty
    // The model's default role for column 0 gives the caption, which is what the view displays.
    QCOMPARE(list.model()->data(list.model()->index(i, 0)).toString(), caption);
}

void TilesTest::equalNotesAreStoredOnceAndChangeApart() {
    TTileList list;
    const QString url = QStringLiteral("https://www.example.com/some/where/on/the/site.html");
    const int i = list.AddTile();
    list.setCaption(i, QStringLiteral("example.com"));
    list.setNotes(i, url);
    list.setDetailNotes(i, url);
    // With equal notes and detail notes, the text cost is the caption's 11 characters plus the URL
    // once; a second copy of the URL would double its share.
    QCOMPARE(list.tileModel()->textBytes(),
             qint64(QStringLiteral("example.com").size() + url.size()));

    // Changing one of the shared notes must leave the other holding the old URL; the next block
    // checks the same in the other direction.
    list.setDetailNotes(i, QStringLiteral("elsewhere"));
    QCOMPARE(list.Notes(i), url);
    QCOMPARE(list.DetailNotes(i), QStringLiteral("elsewhere"));

    list.setDetailNotes(i, url); // shared again, then the other side changes
    list.setNotes(i, QStringLiteral("changed"));
    QCOMPARE(list.DetailNotes(i), url);
    QCOMPARE(list.Notes(i), QStringLiteral("changed"));
}

void TilesTest::clearEmptiesTheList() {
    TTileList list;
    fill(list, 5);
    list.setBitmapFile(0, bmp(QStringLiteral("web.icns")));
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.model()->rowCount(), 0);
    // An empty list still reports one page.
    QCOMPARE(list.PageCount(), 1);
    // A tile added after Clear reuses index 0, so it must not pick up the old first tile's
    // caption, badge, picture or fill.
    const int i = list.AddTile(); // a fresh tile carries nothing of the old first tile
    QCOMPARE(i, 0);
    QCOMPARE(list.Caption(0), QString());
    QCOMPARE(list.Badge(0), QString());
    QVERIFY(!list.HasBitmap(0));
    QCOMPARE(list.FillColor(0), TTileModel::defaultFill());
}

void TilesTest::updateBatchesIntoOneReset() {
    TTileList list;
    fill(list, 3);
    // The spies are attached after the first fill, so that fill's own reset is not counted.
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(list.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(list.model(), &QAbstractItemModel::dataChanged);

    list.BeginUpdate();
    list.BeginUpdate(); // nested: only the outer EndUpdate announces
    list.Clear();
    for (int k = 0; k < 1000; ++k) {
        const int i = list.AddTile();
        list.setCaption(i, QStringLiteral("c"));
        list.setFillColor(i, Qt::red);
    }
    // Inside an update the model still reports the row count from before it began, so views are
    // never shown rows that were not announced.
    QCOMPARE(list.model()->rowCount(), 3); // the view still sees the old rows
    list.EndUpdate();
    // Only the outer EndUpdate announces anything; the inner one leaves the reset count at 0.
    QCOMPARE(resets.count(), 0);
    list.EndUpdate();
    QCOMPARE(resets.count(), 1);
    // The 1000 additions and their caption and fill changes are covered by the single reset, with
    // no per-row signals.
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(list.model()->rowCount(), 1000);

    // Outside an update, one added tile gives one rowsInserted and one caption change gives one
    // dataChanged, and no further reset.
    list.AddTile(); // outside an update each change is announced on its own
    QCOMPARE(inserts.count(), 1);
    list.setCaption(1000, QStringLiteral("new"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(resets.count(), 1);
}

void TilesTest::largeListCostsItsText() {
    TTileList list;
    const QString icon = bmp(QStringLiteral("web.icns"));
    list.BeginUpdate();
    for (int k = 0; k < 100000; ++k) {
        const int i = list.AddTile();
        const QString url =
            QStringLiteral("https://www.example-%1.com/a/path/to/a/page.html").arg(k);
        list.setCaption(i, QStringLiteral("Bookmark number %1 here").arg(k));
        list.setNotes(i, url);
        list.setDetailNotes(i, url);
        list.setDetailCaption(i, QString());
        list.setBadge(i, QStringLiteral("URL"));
        list.setBitmapFile(i, icon);
    }
    list.EndUpdate();
    // Integer division over 100000 tiles. At k = 99999 the caption is 26 characters and the URL
    // 51, and each tile's notes and detail notes hold that same URL.
    const qint64 perTile = list.tileModel()->storageBytes() / 100000;
    QVERIFY2(perTile < 200, qPrintable(QStringLiteral("%1 bytes per tile").arg(perTile)));
    QCOMPARE(list.Caption(99999), QStringLiteral("Bookmark number 99999 here"));
    // Every tile names the same icon path, so the first and the last tile share one picture id.
    QCOMPARE(list.BitmapId(0), list.BitmapId(99999));
}

void TilesTest::picturesAreLoadedOncePerPath() {
    QTemporaryDir dir;
    // Copying to a fresh temporary path gives a file no earlier test has loaded, so the load
    // counter must see its first load.
    const QString path = dir.filePath(QStringLiteral("fresh.icns"));
    QVERIFY(QFile::copy(bmp(QStringLiteral("web.icns")), path));
    // IconFileLoads is read through the class rather than a list, so the count is shared by every
    // list; that is why `other` below can reuse a loaded picture.
    const int loadsBefore = TTileList::IconFileLoads();

    TTileList list, other;
    fill(list, 1000);
    for (int i = 0; i < 1000; ++i) {
        // Alternating between two paths on the same tile 1000 times must not reload either file
        // each time it is switched back.
        list.setBitmapFile(i, bmp(QStringLiteral("List.icns"))); // interleaved with another path
        QVERIFY(list.setBitmapFile(i, path));
    }
    other.AddTile();
    QVERIFY(other.setBitmapFile(0, path)); // another list shares the same picture

    const int id = list.BitmapId(0);
    QVERIFY(id >= 0);
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(list.BitmapId(i), id);
    QCOMPARE(other.BitmapId(0), id);
    QVERIFY(list.HasBitmap(999));
    QCOMPARE(list.BitmapFile(999), path);
    // At most two loads for 2001 picture assignments: fresh.icns once, and List.icns once if no
    // earlier test loaded it.
    QVERIFY(TTileList::IconFileLoads() - loadsBefore <= 2); // fresh.icns, maybe List.icns
    const int loadsAfter = TTileList::IconFileLoads();
    list.setBitmapFile(5, path);
    other.setBitmapFile(0, bmp(QStringLiteral("List.icns")));
    // With both paths already loaded, assigning them again costs no load at all.
    QCOMPARE(TTileList::IconFileLoads(), loadsAfter);
}

void TilesTest::unusablePicturesGiveNoBitmap_data() {
    QTest::addColumn<QString>("name");
    // A null QByteArray means no file is written; an empty name gives a null path as well.
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::newRow("missing") << "missing.icns" << QByteArray();
    QTest::newRow("corrupt icns") << "corrupt.icns" << QByteArray("icns\0\0\0\x20garbage", 15);
    QTest::newRow("not a picture") << "notes.png" << QByteArray("just some text");
    QTest::newRow("no path") << "" << QByteArray();
}

void TilesTest::unusablePicturesGiveNoBitmap() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    TTileList list;
    const int i = list.AddTile();
    // A good picture is set first so the failing call has to replace it rather than start from
    // none.
    QVERIFY(list.setBitmapFile(i, bmp(QStringLiteral("web.icns"))));
    QVERIFY(!list.setBitmapFile(i, path)); // replaces the earlier picture with none
    QVERIFY(!list.HasBitmap(i));
    // A second request for the same unusable path still fails, so a failed load is not remembered
    // as a usable picture.
    QVERIFY(!list.setBitmapFile(i, path)); // asked again: still none
}

void TilesTest::customizeSeesPaintedTilesAndSticks() {
    auto list = shownList();
    fill(*list, 6); // all on the first page
    list->setPageIndex(0);
    QList<int> seen;
    // The callback is installed after fill, so only painting triggers it; the grab below forces a
    // paint of the first page.
    list->OnCustomizeTile = [&](TTileList* sender, int tile, TTileShape& shape) {
        QCOMPARE(sender, list.get());
        seen << tile;
        if (sender->Badge(tile) == QLatin1String("URL")) {
            shape.fill = QColor(200, 40, 40);
            shape.enableDetail = true;
        } else {
            shape.fill = QColor(250, 240, 200);
        }
    };
    QImage image = list->viewport()->grab().toImage();
    // Tiles can be customized in any order, so the seen list is sorted before it is compared.
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, QList<int>({0, 1, 2, 3, 4, 5}));
    // Tile 1 has the "URL" badge and gets the red fill, while tile 0 has none and gets the cream
    // fill.
    QVERIFY(near(image.pixelColor(fillPoint(*list, 1)), QColor(200, 40, 40)));
    QVERIFY(near(image.pixelColor(fillPoint(*list, 0)), QColor(250, 240, 200)));

    // Later paints that leave record tiles alone keep what the callback set last.
    seen.clear();
    // This callback only changes tiles without a badge; each shape it receives must already carry
    // the detail flag the first callback set, so shapes start from the stored values.
    list->OnCustomizeTile = [&](TTileList* sender, int tile, TTileShape& shape) {
        seen << tile;
        QCOMPARE(shape.enableDetail, sender->Badge(tile) == QLatin1String("URL"));
        if (sender->Badge(tile).isEmpty())
            shape.fill = QColor(30, 60, 140);
    };
    image = list->viewport()->grab().toImage();
    QCOMPARE(seen.size(), 6);
    QVERIFY(near(image.pixelColor(fillPoint(*list, 1)), QColor(200, 40, 40)));
    QVERIFY(near(image.pixelColor(fillPoint(*list, 0)), QColor(30, 60, 140)));
    // What the callback set is also stored on the tile, as FillColor and EnableDetail read it back
    // outside painting.
    QCOMPARE(list->FillColor(1), QColor(200, 40, 40));
    QVERIFY(list->EnableDetail(1));
    QVERIFY(!list->EnableDetail(0));
}

void TilesTest::clickReportsTheTile_data() {
    // The -1 position is 3 px right of tile 0's right edge, at its centre height; TileAt there
    // must return -1.
    QTest::addColumn<int>("tile"); // where to click; -1: in the gap after tile 0
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("first") << 0 << Qt::LeftButton << 0;
    QTest::newRow("later row") << 7 << Qt::LeftButton << 7;
    QTest::newRow("gap between tiles") << -1 << Qt::LeftButton << -1;
    // A right-button click on a tile reports nothing.
    QTest::newRow("right button") << 3 << Qt::RightButton << -1;
}

void TilesTest::clickReportsTheTile() {
    QFETCH(int, tile);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, expected);
    auto list = shownList();
    fill(*list, 12);
    QSignalSpy clicked(list.get(), &TTileList::tileClicked);
    const QPoint at = tile >= 0
                          ? list->TileRect(tile).center()
                          : QPoint(list->TileRect(0).right() + 3, list->TileRect(0).center().y());
    // The position is checked against TileAt before clicking, so a failure separates hit-testing
    // from click handling.
    QCOMPARE(list->TileAt(at), tile);
    QTest::mouseClick(list->viewport(), button, {}, at);
    if (expected < 0) {
        QCOMPARE(clicked.count(), 0);
    } else {
        QCOMPARE(clicked.count(), 1);
        // The first argument of the first emission is the clicked tile index.
        QCOMPARE(clicked.first().first().toInt(), expected);
    }
}

void TilesTest::pagesShowTheirTiles() {
    auto list = shownList();
    list->setRows(4);
    fill(*list, 500); // several pages: the scroll bar is in place before the page is measured
    QCOMPARE(list->VisibleRows(), 4);
    const int perPage = list->TilesPerPage();
    // A page holds the fixed 4 rows times however many columns fit the width.
    QCOMPARE(perPage, 4 * list->VisibleColumns());
    QVERIFY(list->VisibleColumns() >= 4); // about 200 px wide in 1000 px
    // The tile height plus 6 equals a quarter of the viewport height within 1 px, so the four rows
    // share the height evenly with a 6 px step between rows.
    QVERIFY(qAbs(list->TileRect(0).height() + 6 - list->viewport()->height() / 4) <= 1);
    // 3 * perPage + 1 tiles fill three pages and leave one tile alone on a fourth.
    fill(*list, 3 * perPage + 1);
    QCOMPARE(list->PageCount(), 4);
    // This point lies inside the first slot of whichever page is shown.
    const QPoint topLeft = list->TileRect(0).topLeft() + QPoint(2, 2);

    list->setPageIndex(1);
    QCOMPARE(list->PageIndex(), 1);
    // On page 1 the first slot shows tile perPage, both through TileAt and through the view's
    // indexAt.
    QCOMPARE(list->TileAt(topLeft), perPage);
    QCOMPARE(list->indexAt(topLeft).row(), perPage);
    list->setPageIndex(0);
    QCOMPARE(list->PageIndex(), 0);
    QCOMPARE(list->TileAt(topLeft), 0);

    list->setPageIndex(99); // clamped to the last page, which holds one tile
    QCOMPARE(list->PageIndex(), 3);
    QCOMPARE(list->TileAt(topLeft), 3 * perPage);
    // The lone last tile leaves the slot to its right empty.
    QCOMPARE(list->TileAt(list->TileRect(3 * perPage).topRight() + QPoint(10, 2)), -1);

    // A tile added on its own that opens a new page makes the page reachable.
    QCOMPARE(list->verticalScrollBar()->maximum(), 3);
    // Adding perPage tiles one at a time gives 4 * perPage + 1 tiles, which is 5 pages, and the
    // scroll range has to grow without a batch reset.
    for (int k = 1; k < perPage + 1; ++k)
        list->AddTile();
    QCOMPARE(list->PageCount(), 5);
    QCOMPARE(list->verticalScrollBar()->maximum(), 4);

    // The wheel turns pages, one per notch.
    list->setPageIndex(1);
    // An angle delta of -120 is one notch of wheel scrolling down, which turns to the next page.
    QWheelEvent down(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &down);
    QCOMPARE(list->PageIndex(), 2);
    QCOMPARE(list->verticalScrollBar()->value(), 2);

    // A narrower window keeps the first tile of the page on screen.
    const int firstShown = list->TileAt(topLeft);
    // Halving the width changes TilesPerPage; the page index must be recomputed so the tile that
    // was in the first slot is still on the current page.
    list->resize(500, 700);
    QCoreApplication::processEvents();
    const int first = list->PageIndex() * list->TilesPerPage();
    QVERIFY(firstShown >= first && firstShown < first + list->TilesPerPage());
}

void TilesTest::dropsGoToTheCallbacks_data() {
    QTest::addColumn<bool>("overSet");
    QTest::addColumn<bool>("overAccepts");
    QTest::addColumn<bool>("dropSet");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("action");
    QTest::newRow("both callbacks, accepted")
        << true << true << true << true << int(Qt::CopyAction);
    QTest::newRow("taken as a link") << true << true << true << true << int(Qt::LinkAction);
    QTest::newRow("drag over refuses") << true << false << true << false << int(Qt::CopyAction);
    QTest::newRow("no callbacks") << false << false << false << false << int(Qt::CopyAction);
    // A drag-over that accepts is not enough: without a drop callback the drop itself is refused.
    QTest::newRow("no drop callback") << true << true << false << false << int(Qt::CopyAction);
}

void TilesTest::dropsGoToTheCallbacks() {
    QFETCH(bool, overSet);
    QFETCH(bool, overAccepts);
    QFETCH(bool, dropSet);
    QFETCH(bool, accepted);
    QFETCH(int, action);
    auto list = shownList();
    // DropAction is the action the list reports on accepting, both for the enter event and for the
    // drop.
    list->DropAction = Qt::DropAction(action);
    fill(*list, 4);
    // Drops reach the viewport, so both the list and its viewport must accept them.
    QVERIFY(list->acceptDrops());
    QVERIFY(list->viewport()->acceptDrops());
    int overCalls = 0;
    QList<QUrl> dropped;
    QPoint droppedAt;
    if (overSet)
        list->OnDragOver = [&](TTileList*, const QMimeData* data) {
            ++overCalls;
            // The drag-over callback accepts only when the row allows it and the data carries
            // URLs.
            return overAccepts && data->hasUrls();
        };
    if (dropSet)
        list->OnDragDrop = [&](TTileList* sender, const QMimeData* data, QPoint pos) {
            QCOMPARE(sender, list.get());
            dropped = data->urls();
            droppedAt = pos;
        };

    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://www.example.com/page"))});
    mime.setText(QStringLiteral("https://www.example.com/page"));
    const QPoint at = list->TileRect(2).center();
    // The enter event offers copy, move and link, so whichever DropAction the row chose is on
    // offer.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                          Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), overSet && overAccepts);
    if (enter.isAccepted())
        QCOMPARE(int(enter.dropAction()), action);
    QCOMPARE(overCalls > 0, overSet);

    // The drop offers copy and link, covering both actions used in the rows.
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    if (accepted) {
        QCOMPARE(int(drop.dropAction()), action);
        QCOMPARE(dropped, mime.urls());
        QCOMPARE(droppedAt, at);
        // The reported drop position is in viewport coordinates, the same ones TileAt uses, so it
        // maps back to tile 2.
        QCOMPARE(list->TileAt(droppedAt), 2);
    } else {
        QVERIFY(dropped.isEmpty());
    }
}

QTEST_MAIN(TilesTest)
#include "tst_tiles.moc"
