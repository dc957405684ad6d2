// Dropping links on the bookmark tab of the large "Bench" user (100,000 bookmarks): the time
// from the drop to the rebuilt tiles and the saved file, and the file save alone.
// Works on a copy of the user's tables, so the data root stays as it was.
// Usage: bench_drop <data root>   prints: drop_to_saved_ms, drop_save_ms

#include "BenchUser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kDrops = 20;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool copyUser(const QString& from, const QString& to) {
    if (!QFile::copy(from + QStringLiteral("/Users.cds"), to + QStringLiteral("/Users.cds")))
        return false;
    const QDir source(from + QStringLiteral("/Bench"));
    QDir().mkpath(to + QStringLiteral("/Bench"));
    for (const QString& name : source.entryList(QDir::Files))
        if (!QFile::copy(source.filePath(name), to + QStringLiteral("/Bench/") + name))
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv) {
    VantrelApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QTemporaryDir work;
    if (!work.isValid() || !copyUser(QString::fromLocal8Bit(argv[1]), work.path())) {
        std::fprintf(stderr, "cannot copy the Bench user from %s\n", argv[1]);
        return 2;
    }
    QDir::setCurrent(work.path());
    LogInAsBench();

    // The save lies between the end of the post and the first touch of the folder table, where
    // the tiles start to be rebuilt.
    QElapsedTimer clock;
    qint64 posted = -1, saved = -1;
    Corvel1->ClientDataSet2->AfterPost = [&](TClientDataSet*) { posted = clock.nsecsElapsed(); };
    auto folderTouched = [&] {
        if (posted >= 0 && saved < 0)
            saved = clock.nsecsElapsed();
    };
    QObject::connect(Corvel1->ClientDataSet13, &TClientDataSet::currentChanged, folderTouched);
    QObject::connect(Corvel1->ClientDataSet13, &TClientDataSet::layoutChanged, folderTouched);

    const int before = Corvel1->ClientDataSet2->RecordCount();
    std::vector<double> total, save;
    for (int i = 0; i < kDrops; ++i) {
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("https://www.dropped-%1.example.net/").arg(i))});
        posted = saved = -1;
        clock.start();
        Corvel1->AddDragDropToURLs(&data);
        total.push_back(clock.nsecsElapsed() / 1e6);
        if (posted >= 0 && saved >= 0)
            save.push_back((saved - posted) / 1e6);
        QCoreApplication::processEvents(); // the tiles are painted before the next drop
    }
    if (Corvel1->ClientDataSet2->RecordCount() != before + kDrops || save.size() != kDrops) {
        std::fprintf(stderr, "the drops did not add %d bookmarks\n", kDrops);
        return 1;
    }
    std::printf("drop_to_saved_ms %.1f ms\n", median(total));
    std::printf("drop_save_ms %.2f ms\n", median(save));
    std::fflush(stdout);
    Corvel1->ClientDataSet2->AfterPost = nullptr;
    DialogSeam::reset();
    DestroyForms();
    return 0;
}
