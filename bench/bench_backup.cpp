// Backup and restore of the large "Bench" user's thirteen tables through the options dialog's
// routines, beside a plain cp of the same files in the same run.
// Usage: bench_backup <data root>   (a copy: the restore writes over its tables)
// prints: backup_ms, restore_ms, cp_tables_ms (medians of five runs each)

#include "BenchUser.h"
#include "core/Globals.h"
#include "core/SetOptions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <vector>

namespace {
double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

template <class F> double timed(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    VantrelApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    QDir::setCurrent(root);
    LogInAsBench({}, mrYes);

    QStringList live{root + QStringLiteral("/Users.cds")};
    for (const QString& name : QDir(Globals->CURRENT_PATH).entryList({QStringLiteral("*.cds")}))
        live.append(Globals->CURRENT_PATH + QLatin1Char('/') + name);

    std::vector<double> backup, restore, cp;
    for (int run = 0; run < 5; ++run) {
        const QString copyFolder = root + QStringLiteral("/cp-%1").arg(run);
        QDir().mkpath(copyFolder);
        cp.push_back(timed([&] {
            QProcess::execute(QStringLiteral("cp"), live + QStringList{copyFolder});
        }));
        QDir(copyFolder).removeRecursively();

        SetOptn1->WKFOLDER = root + QStringLiteral("/backup-%1").arg(run);
        QDir().mkpath(SetOptn1->WKFOLDER);
        backup.push_back(timed([] { SetOptn1->BackupDatabase(); }));
        restore.push_back(timed([] { SetOptn1->RestoreDatabase(); }));
        QDir(SetOptn1->WKFOLDER).removeRecursively();
    }
    std::printf("backup_ms %.0f ms\n", median(backup));
    std::printf("restore_ms %.0f ms\n", median(restore));
    std::printf("cp_tables_ms %.0f ms\n", median(cp));
    std::fflush(stdout);
    Corvel1->close();
    DestroyForms();
    return 0;
}
