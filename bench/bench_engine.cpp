// The table engine on a generated bookmark table of VANTREL_BENCH_ROWS records (100,000 unless
// set): open, filter, index change, locate, a one-record save and the same save written in full.
// Usage: bench_engine <folder>   prints engine_* figures, one per line.

#include "bench/sqlite_reference.h"
#include "forms/TableCatalogue.h"
#include "platform/table/Dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cstdio>

namespace {
double rssMb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

const char* const kWords[] = {"news", "shop",  "docs",  "blog",   "wiki",   "mail", "maps",
                              "code", "music", "video", "photos", "travel", "bank", "health"};

// The number of records of the generated table.
int benchRows() {
    bool ok = false;
    const int rows = qEnvironmentVariableIntValue("VANTREL_BENCH_ROWS", &ok);
    return ok && rows > 0 ? rows : 100000;
}

void generate(const QString& path) {
    QRandomGenerator rng(7);
    TClientDataSet ds;
    ds.setFieldDefs(TableCatalogue::Fields(QStringLiteral("Urls.cds")));
    ds.setFileName(path);
    ds.CreateDataSet();
    const QString memo =
        QStringLiteral("<html><head><title>Page</title></head><body>") +
        QStringLiteral("<p>Some text of the page, kept with its bookmark.</p>").repeated(36) +
        QStringLiteral("</body></html>");
    const QDateTime base(QDate(2021, 1, 1), QTime(9, 0));
    const int rows = benchRows();
    for (int i = 0; i < rows; ++i) {
        const QString w = QString::fromLatin1(kWords[rng.bounded(14)]);
        const QString host =
            QStringLiteral("www.%1%2.example.com").arg(w).arg(rng.bounded(1000000));
        ds.Append();
        ds.Fields(1)->setAsString(host.mid(4));
        ds.Fields(2)->setAsString(QStringLiteral("https://") + host + QStringLiteral("/articles/") +
                                  QString::number(i) + QStringLiteral("/index.html"));
        ds.Fields(3)->setAsString(QStringLiteral("https://") + host + QStringLiteral("/"));
        ds.Fields(4)->setAsString(
            QStringLiteral("/Applications/Vantrel.app/Contents/MacOS/Bmps/web.icns"));
        ds.Fields(5)->setAsString(QStringLiteral("Internet"));
        ds.Fields(6)->setAsString(QStringLiteral("06-Keep, more Valuable"));
        ds.Fields(7)->setAsString(w);
        if (i % 10 == 0)
            ds.Fields(9)->setAsString(memo);
        ds.Fields(10)->setAsString(i % 3 ? QStringLiteral("Work") : QString());
        ds.Fields(11)->setAsString(QStringLiteral("Folder%1").arg(i % 200));
        ds.Fields(12)->setAsLargeInt(i % 200 + 1);
        const QDateTime t = base.addSecs(qint64(i) * 61);
        ds.Fields(13)->setAsString(t.toString(QStringLiteral("yyyyMMddHmms")));
        ds.Fields(14)->setAsDateTime(t);
        ds.Post();
    }
    ds.SaveToFile();
    ds.Close();
}

template <class F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

template <class F> double medianMs(int runs, F&& f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(timeMs(f));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 10,000 bookmarks appended to a copy of the table in one handler, and the save that follows
// once control is back in the event loop (one transaction).
double flushPostsMs(const QString& path) {
    const QString copy = path + QStringLiteral(".posts");
    QFile::remove(copy);
    QFile::copy(path, copy);
    TClientDataSet ds;
    ds.setFieldDefs(TableCatalogue::Fields(QStringLiteral("Urls.cds")));
    ds.setFileName(copy);
    ds.Open();
    // The values as a handler holds them (the reference, too, binds rows made beforehand).
    std::vector<std::array<QString, 5>> rows;
    rows.reserve(kReferenceRows);
    for (int i = 0; i < kReferenceRows; ++i) {
        const ReferenceRow r = referenceRow(i);
        rows.push_back({QString::fromUtf8(r.name), QString::fromUtf8(r.url),
                        QString::fromUtf8(r.description), QString::fromUtf8(r.group),
                        QString::fromUtf8(r.priority)});
    }
    const double ms = timeMs([&] {
        for (const std::array<QString, 5>& r : rows) {
            ds.Append();
            ds.Fields(1)->setAsString(r[0]);
            ds.Fields(2)->setAsString(r[1]);
            ds.Fields(3)->setAsString(r[2]);
            ds.Fields(5)->setAsString(r[3]);
            ds.Fields(6)->setAsString(r[4]);
            ds.Post();
        }
        QCoreApplication::processEvents(); // the handler has returned: the save runs
    });
    if (ds.HasUnsavedChanges())
        std::fprintf(stderr, "the posts were not saved\n");
    ds.Close();
    QFile::remove(copy);
    return ms;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Urls.cds");
    if (!QFile::exists(path))
        generate(path);
    const double baseRss = rssMb("VmRSS:");

    TClientDataSet ds;
    ds.setFieldDefs(TableCatalogue::Fields(QStringLiteral("Urls.cds")));
    ds.setFileName(path);
    // Opening, and its reference read by plain SQLite, taken in turns so that both see the
    // same load of the machine.
    std::vector<double> opens, reads;
    for (int i = 0; i < 5; ++i) {
        opens.push_back(timeMs([&] {
            ds.Close();
            ds.Open();
        }));
        reads.push_back(sqliteReadAllMs(path));
    }
    const double openMs = median(opens);
    ds.setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
    ds.First();

    const double filterMs = medianMs(5, [&] {
        ds.setFilter(QStringLiteral("[ParentFldr] = 'Work'"));
        ds.setFiltered(true);
        ds.First();
        (void)ds.RecordCount();
        ds.setFiltered(false);
        ds.setFilter(QString());
    });
    // The first use of an index sorts the rows; a change back to it reuses that order.
    const double indexSortMs = timeMs([&] {
        ds.setIndexFieldNames(QStringLiteral("URL"));
        ds.First();
    });
    const double indexMs = medianMs(5,
                                    [&] {
                                        ds.setIndexFieldNames(QStringLiteral("LocationName"));
                                        ds.First();
                                        ds.setIndexFieldNames(QStringLiteral("URL"));
                                        ds.First();
                                    }) /
                           2;
    ds.setRecNo(ds.RecordCount() * 3 / 4);
    const QString target = ds.Fields(2)->AsString();
    ds.First();
    const double locateMs = medianMs(5, [&] {
        ds.First();
        ds.Locate(QStringLiteral("URL"), target);
    });

    const double peak = rssMb("VmHWM:"); // before the reference holds its copy of the rows

    // The saves, each taken in turns with its reference so that both see the same load.
    SqliteReference ref(path);
    std::vector<double> saveOne, updateOne, saveFull, writeAll, flushPosts, insertRows;
    ds.setIndexFieldNames(QString());
    for (int i = 0; i < 9; ++i) { // one record changed: the row the reference updates
        ds.setRecNo(kSavedRow);
        saveOne.push_back(timeMs([&] {
            ds.Edit();
            ds.Fields(3)->setAsString(QStringLiteral("https://www.new%1.example.com/").arg(i));
            ds.Post();
            ds.SaveToFile();
        }));
        updateOne.push_back(ref.updateOneMs());
    }
    const QString copy = path + QStringLiteral(".full");
    for (int i = 0; i < 5; ++i) {
        if (i < 3) {
            // A change not yet in the table's own file, so every row is written out rather than
            // the file copied as it is.
            ds.setRecNo(kSavedRow);
            ds.Edit();
            ds.Fields(3)->setAsString(QStringLiteral("https://www.full%1.example.com/").arg(i));
            ds.Post();
            saveFull.push_back(timeMs([&] { ds.SaveToFile(copy); }));
            writeAll.push_back(ref.writeAllMs());
        }
        flushPosts.push_back(flushPostsMs(path));
        insertRows.push_back(ref.insertRowsMs());
    }
    QFile::remove(copy);
    ds.Close();

    const double fileMb = QFileInfo(path).size() / 1048576.0;
    std::printf("engine_open_ms %.1f ms\n", openMs);
    std::printf("sqlite_read_all_ms %.1f ms\n", median(reads));
    std::printf("engine_filter_ms %.3f ms\n", filterMs);
    std::printf("engine_index_ms %.4f ms\n", indexMs);
    std::printf("engine_index_sort_ms %.1f ms\n", indexSortMs);
    std::printf("engine_locate_ms %.4f ms\n", locateMs);
    std::printf("engine_save_one_ms %.2f ms\n", median(saveOne));
    std::printf("sqlite_update_one_ms %.2f ms\n", median(updateOne));
    std::printf("engine_save_full_ms %.1f ms\n", median(saveFull));
    std::printf("sqlite_write_all_ms %.1f ms\n", median(writeAll));
    std::printf("flush_10k_posts_ms %.1f ms\n", median(flushPosts));
    std::printf("sqlite_10k_rows_ms %.1f ms\n", median(insertRows));
    std::printf("engine_peak_rss_mb %.1f MB\n", peak);
    std::printf("engine_table_rss_mb %.1f MB\n", peak - baseRss);
    std::printf("engine_file_mb %.1f MB\n", fileMb);
    return 0;
}
