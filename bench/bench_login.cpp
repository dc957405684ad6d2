// Log-in to a ready window for the large "Bench" user, in a process of its own so that its
// peak memory is the log-in's.
// Usage: bench_login <data root> [--login-only]   prints: login_ready_ms, login_peak_rss_mb, then the bookmark
// tiles: tiles_rebuild_ms (the program's rebuild), tiles_list_only_ms (the same tiles put straight
// into the tile list), tiles_paint_ms; then the saved mail: savedmail_tiles_ms (the tiles of the
// largest folder rebuilt), savedmail_filter_ms (a one-month range applied in the range dialog)

#include "BenchUser.h"
#include "mail/EMailRng.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// The tile list filled with the tiles it now shows, as the program fills it but with the texts
// and pictures already at hand: the part of a rebuild that is the list's own.
double listOnlyMs(TTileList* list) {
    struct Tile {
        QString caption, notes, detailNotes, badge, picture;
    };
    std::vector<Tile> tiles;
    tiles.reserve(size_t(list->Count()));
    for (int i = 0; i < list->Count(); ++i)
        tiles.push_back({list->Caption(i), list->Notes(i), list->DetailNotes(i), list->Badge(i),
                         list->BitmapFile(i)});
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        list->BeginUpdate();
        list->Clear();
        for (const Tile& tile : tiles) {
            const int i = list->AddTile();
            if (!tile.picture.isEmpty())
                list->setBitmapFile(i, tile.picture);
            list->setRowHeight(0);
            list->setColumnWidth(0);
            list->setBadge(i, tile.badge);
            list->setCaption(i, tile.caption);
            list->setNotes(i, tile.notes);
            list->setDetailNotes(i, tile.detailNotes);
        }
        list->EndUpdate();
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    VantrelApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer clock;
    LogInAsBench([&clock] { clock.start(); }); // from the click on OK
    const qint64 ms = clock.elapsed();
    std::printf("login_ready_ms %lld ms\n", static_cast<long long>(ms));
    std::printf("login_peak_rss_mb %.1f MB\n", PeakRssMb());
    std::fflush(stdout);
    if (argc > 2 && qstrcmp(argv[2], "--login-only") == 0) {
        DialogSeam::reset();
        DestroyForms();
        return 0;
    }

    // The bookmark tab's tiles with every bookmark shown: the folder tiles of the three tabs
    // and the 100,000 bookmark tiles, then one repaint of what is on screen.
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem2);
    QCoreApplication::processEvents();
    Corvel1->URL_INDEX = QStringLiteral("A");
    std::vector<double> rebuild, paint;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        Corvel1->LoadTileList235();
        Corvel1->LoadTileList2URLs(QString());
        rebuild.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("tiles_shown %d tiles, %d on a page of %dx%d\n", Corvel1->TileList2->Count(),
                Corvel1->TileList2->TilesPerPage(), Corvel1->TileList2->viewport()->width(),
                Corvel1->TileList2->viewport()->height());
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer t;
        t.start();
        (void)Corvel1->TileList2->viewport()->grab(); // paints every visible tile
        paint.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(rebuild.begin(), rebuild.end());
    std::sort(paint.begin(), paint.end());
    std::printf("tiles_rebuild_ms %.1f ms\n", rebuild[rebuild.size() / 2]);
    std::printf("tiles_list_only_ms %.1f ms\n", listOnlyMs(Corvel1->TileList2));
    std::printf("tiles_paint_ms %.2f ms\n", paint[paint.size() / 2]);
    std::fflush(stdout);

    // The saved mail: the top folder holds the most messages (a tenth of them).
    Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem6);
    QCoreApplication::processEvents();
    auto median = [](std::vector<double> runs) {
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    };
    std::vector<double> mailTiles, mailFilter;
    Corvel1->EML_INDEX = QStringLiteral("F");
    Corvel1->CURPARENT_FLDR5.clear();
    Corvel1->PARENT_CNT5 = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        Corvel1->LoadTileList5();
        Corvel1->LoadTileList5EMails();
        mailTiles.push_back(t.nsecsElapsed() / 1e6);
    }
    std::fprintf(stderr, "saved-mail folder tiles: %d\n", Corvel1->TileList5->Count());
    EMailRng1->Calendar1->setSelectedDate(QDate(2020, 1, 15));
    EMailRng1->Calendar2->setSelectedDate(QDate(2020, 2, 14));
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        EMailRng1->OKBtn->click();
        mailFilter.push_back(t.nsecsElapsed() / 1e6);
    }
    std::fprintf(stderr, "saved-mail range tiles: %d\n", Corvel1->TileList5->Count());
    std::printf("savedmail_tiles_ms %.1f ms\n", median(mailTiles));
    std::printf("savedmail_filter_ms %.1f ms\n", median(mailFilter));
    std::fflush(stdout);
    DialogSeam::reset();
    DestroyForms();
    return 0;
}
