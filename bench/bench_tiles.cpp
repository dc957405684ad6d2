// The tile list with 100,000 bookmark tiles: the time to rebuild it, the time to paint the
// page on screen, and what a tile costs in memory.
// Usage: bench_tiles   prints: tiles_rebuild_ms, tiles_paint_ms, tiles_bytes_per_tile

#include "platform/tiles/TileList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kTiles = 100000;

long long residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QDir bmps(QCoreApplication::applicationDirPath() + QStringLiteral("/../Bmps/"));
    QStringList icons;
    for (const QString& name : bmps.entryList({QStringLiteral("*.icns")}, QDir::Files, QDir::Name))
        if (icons.size() < 7)
            icons << bmps.filePath(name);
    if (icons.isEmpty()) {
        std::fprintf(stderr, "no .icns pictures in %s\n", qPrintable(bmps.path()));
        return 2;
    }

    // The texts exist before the list does, as the records' texts do in the program.
    static const char* const sites[] = {"Travel",  "Recipes", "Weather", "Football",
                                        "Finance", "Science", "Gardens", "Music"};
    QStringList captions, urls;
    captions.reserve(kTiles);
    urls.reserve(kTiles);
    for (int k = 0; k < kTiles; ++k) {
        const QString site = QString::fromLatin1(sites[k % 8]);
        captions << QStringLiteral("%1 daily digest #%2").arg(site).arg(k, 6, 10, QLatin1Char('0'));
        urls << QStringLiteral("https://www.%1-corner.example.org/pages/%2.html")
                    .arg(site.toLower())
                    .arg(k, 6, 10, QLatin1Char('0'));
    }

    TTileList list;
    list.resize(1000, 700);
    list.setRows(4);
    list.show();
    int painted = 0;
    list.OnCustomizeTile = [&painted](TTileList* sender, int tile, TTileShape& shape) {
        ++painted;
        if (sender->Badge(tile).isEmpty()) {
            shape.fill = QColor(0xE8, 0xA3, 0x3D);
            shape.enableDetail = false;
        }
        shape.detailSizePercentage = 85;
    };
    for (int k = 0; k < 20; ++k)
        QCoreApplication::processEvents();

    auto rebuild = [&] {
        list.BeginUpdate();
        list.Clear();
        for (int k = 0; k < kTiles; ++k) {
            const int i = list.AddTile();
            list.setDetailCaption(i, QString());
            list.setBitmapFile(i, icons.at(k % icons.size()));
            list.setRowHeight(0);
            list.setColumnWidth(0);
            list.setBadge(i, QStringLiteral("URL"));
            list.setCaption(i, captions.at(k));
            list.setNotes(i, urls.at(k));
            list.setDetailNotes(i, urls.at(k));
        }
        list.EndUpdate();
    };

    // Memory: the first fill, drawn once, against the list before it. What the process pays
    // once whatever the number of tiles (the shared pictures and the code that reads them, the
    // fonts and the text shaping code, the window's paint buffer) is paid first, by a small
    // list of one tile per picture drawn once, so the growth is what the tiles cost.
    {
        TTileList warmUp;
        warmUp.resize(1000, 700);
        warmUp.OnCustomizeTile = list.OnCustomizeTile;
        for (int k = 0; k < icons.size(); ++k) {
            const int i = warmUp.AddTile();
            warmUp.setBitmapFile(i, icons.at(k));
            warmUp.setCaption(i, captions.at(k));
            warmUp.setDetailNotes(i, urls.at(k));
            warmUp.setBadge(i, k % 2 ? QStringLiteral("URL") : QString());
        }
        warmUp.grab(); // draws whether or not the window is on screen yet
    }
    list.viewport()->repaint();
    QCoreApplication::processEvents();
    const long long before = residentBytes();
    rebuild();
    list.setPageIndex(0);
    list.viewport()->repaint();
    QCoreApplication::processEvents();
    const long long after = residentBytes();

    QSet<int> pictures;
    for (int i = 0; i < list.Count(); ++i)
        pictures.insert(list.BitmapId(i));
    std::fprintf(stderr, "%d tiles share %lld pictures (%d files read); storage %lld bytes\n",
                 list.Count(), static_cast<long long>(pictures.size()), TTileList::IconFileLoads(),
                 static_cast<long long>(list.tileModel()->storageBytes()));

    std::vector<double> rebuildMs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        rebuild();
        rebuildMs.push_back(clock.nsecsElapsed() / 1e6);
        list.setPageIndex(0);
        QCoreApplication::processEvents();
    }

    std::vector<double> paintMs;
    const int pages = list.PageCount();
    for (int run = 0; run < 20; ++run) {
        list.setPageIndex((run * 997) % pages);
        painted = 0;
        QElapsedTimer clock;
        clock.start();
        list.viewport()->repaint();
        paintMs.push_back(clock.nsecsElapsed() / 1e6);
        if (painted != list.TilesPerPage())
            std::fprintf(stderr, "paint %d drew %d tiles of %d\n", run, painted,
                         list.TilesPerPage());
    }

    std::printf("tiles_rebuild_ms %.1f ms\n", median(rebuildMs));
    std::printf("tiles_paint_ms %.2f ms\n", median(paintMs));
    std::printf("tiles_bytes_per_tile %.0f bytes\n", double(after - before) / kTiles);
    std::fflush(stdout);
    return 0;
}
