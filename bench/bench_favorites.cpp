// The favorites transfer and the link scan on large inputs, in a data root of their own:
// import of a favorites tree of 1,000 folders holding 10,000 shortcut files, export of the
// 10,000 bookmarks so made back into an empty favorites folder, and the link scan of a 5 MB
// page with 20,000 links (the median of five). With "one_folder N": the import of one folder
// holding N shortcut files.
// Usage: bench_favorites               prints: import_10k_ms, export_10k_ms, parse_links_5mb_ms
//        bench_favorites one_folder N  prints: favorites_import_<N/1000>k_one_folder_ms

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Vantrel.h"
#include "organizer/HTMLExt.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Each top folder holds shortcut files as well as its subfolders, so there are kTop * (kSub + 1) =
// 100 * 10 = 1,000 folders, and main checks the program's folder count and the bookmark count
// against these products.
constexpr int kTop = 100, kSub = 9, kFilesPerFolder = 10; // 1,000 folders, 10,000 files

// The same URL goes under both BASEURL and URL, and n makes each host distinct. It returns false
// when the file cannot be opened or nothing was written.
bool writeShortcut(const QString& path, int n) {
    QFile f(path);
    const QByteArray url = "http://site" + QByteArray::number(n) + ".example.com/page.htm";
    return f.open(QIODevice::WriteOnly) &&
           f.write("[Default]\nBASEURL=" + url + "\n[InternetShortcut]\nURL=" + url + "\n") > 0;
}

// n runs on across every folder, so the 10,000 shortcuts get hosts site0 to site9999 with no
// duplicate. The first file that fails stops the whole build.
bool makeTree(const QString& favorites) {
    int n = 0;
    for (int t = 0; t < kTop; ++t) {
        const QString top = favorites + QStringLiteral("/Top%1").arg(t);
        QStringList folders{top};
        for (int s = 0; s < kSub; ++s)
            folders.append(top + QStringLiteral("/Sub%1").arg(s));
        for (const QString& folder : folders) {
            if (!QDir().mkpath(folder))
                return false;
            for (int f = 0; f < kFilesPerFolder; ++f)
                if (!writeShortcut(folder + QStringLiteral("/Link%1.url").arg(f), n++))
                    return false;
        }
    }
    return true;
}

bool makeOneFolder(const QString& favorites, int files) {
    const QString folder = favorites + QStringLiteral("/One");
    if (!QDir().mkpath(folder))
        return false;
    for (int f = 0; f < files; ++f)
        if (!writeShortcut(folder + QStringLiteral("/Link%1.url").arg(f), f))
            return false;
    return true;
}

// This counts regular files in every subfolder but not the folders themselves, so it can be
// compared with one file per exported bookmark.
int countFiles(const QString& dir) {
    int n = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}
// Imports what the program found and prints the time under the name given; false when the
// import did not make the bookmarks expected.
bool timedImport(int expected, const char* name) {
    QElapsedTimer clock;
    clock.start();
    Corvel1->ImpFavBtnClick();
    const double importMs = clock.nsecsElapsed() / 1e6;
    // The filter is switched off so that RecordCount counts every bookmark the import made, not
    // only those that pass a filter.
    Corvel1->ClientDataSet2->setFiltered(false);
    if (Corvel1->ClientDataSet2->RecordCount() != expected) {
        std::fprintf(stderr, "the import made %d bookmarks\n",
                     Corvel1->ClientDataSet2->RecordCount());
        return false;
    }
    std::printf("%s %.0f ms\n", name, importMs);
    std::fflush(stdout);
    return true;
}

// The import of the one folder the program found.
int importOneFolder(int files) {
    // A count other than 1 means the program did not find the single folder that makeOneFolder
    // built, so the timing would not measure that import.
    if (Corvel1->FINDARR_CTN != 1) {
        std::fprintf(stderr, "the walk listed %d folders\n", Corvel1->FINDARR_CTN);
        return 1;
    }
    // The division truncates: for files = 2500 the name is favorites_import_2k_one_folder_ms.
    const QByteArray name =
        "favorites_import_" + QByteArray::number(files / 1000) + "k_one_folder_ms";
    if (!timedImport(files, name.constData()))
        return 1;
    DialogSeam::reset();
    DestroyForms();
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    VantrelApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        return 2;
    QDir::setCurrent(work.path());
    const QString favorites = work.path() + QStringLiteral("/Favorites");
    // One-folder mode needs exactly two arguments. Any other command line runs the full tree, and
    // a non-numeric N gives 0, which the usage check below rejects.
    const bool oneFolder = argc == 3 && qstrcmp(argv[1], "one_folder") == 0;
    const int oneFolderFiles = oneFolder ? QByteArray(argv[2]).toInt() : 0;
    if (oneFolder && oneFolderFiles <= 0) {
        std::fprintf(stderr, "usage: bench_favorites [one_folder N]\n");
        return 2;
    }
    if (!(oneFolder ? makeOneFolder(favorites, oneFolderFiles) : makeTree(favorites))) {
        std::fprintf(stderr, "cannot make the favorites tree\n");
        return 2;
    }
    ErrorReporter::setHook(
        [](const QString& m) { std::fprintf(stderr, "error: %s\n", qPrintable(m)); });
    // Every message box is answered Yes when it offers a Yes button, and OK otherwise.
    DialogSeam::setMessageAnswer(
        [](const QString&, int buttons) { return (buttons & mbYes) ? int(mrYes) : int(mrOk); });
    DialogSeam::setModalDriver([](QDialog* d) {
        if (auto* login = qobject_cast<TDBLogin1*>(d))
            login->OKBtn->click();
    });
    CreateForms();
    Corvel1->show();
    // The loop waits for the title to gain its " - " part, or for the program to end, so that a
    // failed start cannot spin forever.
    while (!Corvel1->windowTitle().contains(QStringLiteral(" - ")) && !Corvel1->ProgramEnded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    if (oneFolder)
        return importOneFolder(oneFolderFiles);
    if (Corvel1->FINDARR_CTN != kTop * (kSub + 1)) {
        std::fprintf(stderr, "the walk listed %d folders\n", Corvel1->FINDARR_CTN);
        return 1;
    }

    if (!timedImport(kTop * (kSub + 1) * kFilesPerFolder, "import_10k_ms"))
        return 1;

    QElapsedTimer clock;
    // The tree is removed and made again empty, so countFiles below counts only the files the
    // export wrote.
    QDir(favorites).removeRecursively();
    QDir().mkpath(favorites);
    clock.start();
    Corvel1->ExpFavBtnClick();
    const double exportMs = clock.nsecsElapsed() / 1e6;
    if (countFiles(favorites) != kTop * (kSub + 1) * kFilesPerFolder) {
        std::fprintf(stderr, "the export wrote %d files\n", countFiles(favorites));
        return 1;
    }
    std::printf("export_10k_ms %.0f ms\n", exportMs);
    std::fflush(stdout);

    QString page;
    for (int i = 0; page.size() < 5 * 1024 * 1024 || i < 20000; ++i)
        page += QStringLiteral("<p>%1</p><a href=\"/docs/page%2.htm\">link %2</a>\n")
                    .arg(QString(220, QLatin1Char('w')))
                    .arg(i);
    Corvel1->Memo1->setPlainText(page);
    HtmlExt1->WKDOMAIN = QStringLiteral("www.example.org");
    std::vector<double> parses;
    for (int i = 0; i < 5; ++i) {
        clock.restart();
        HtmlExt1->ParseHTML();
        parses.push_back(clock.nsecsElapsed() / 1e6);
    }
    // After sorting, parses[2] is the median of the five runs.
    std::sort(parses.begin(), parses.end());
    std::printf("parse_links_5mb_ms %.1f ms\n", parses[2]);
    std::fflush(stdout);

    DialogSeam::reset();
    DestroyForms();
    return 0;
}
