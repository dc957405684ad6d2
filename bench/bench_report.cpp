// The bookmark report of the large "Bench" user's 100,000 bookmarks, printed to PDF through the
// report dialog, in a process of its own so that its peak memory is the report's and the
// log-in's before it.
// Usage: bench_report <data root> <pdf file>   prints: report_10k_pages_ms, report_pages,
// report_peak_rss_mb

#include "BenchUser.h"
#include "platform/printing/Printer.h"
#include "reports/PrntRept.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    VantrelApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    const QString pdf = QString::fromLocal8Bit(argv[2]);
    LogInAsBench();
    ErrorReporter::clear();

    TPrinter::setPdfOutput(pdf);
    PrntRpt1->show();
    PrntRpt1->RDURL->click();
    PrntRpt1->CalendarEdit1->setDate(QDate(2000, 1, 1));
    PrntRpt1->CalendarEdit2->setDate(QDate(2099, 12, 31));
    QElapsedTimer t;
    t.start();
    PrntRpt1->OKBtn->click();
    const qint64 ms = t.elapsed();
    const qsizetype errors = ErrorReporter::reported().size();
    std::fprintf(stderr, "bookmarks: %d, errors: %lld, pdf: %lld bytes\n",
                 Corvel1->ClientDataSet2->RecordCount(), static_cast<long long>(errors),
                 static_cast<long long>(QFileInfo(pdf).size()));
    if (errors == 0) {
        std::printf("report_10k_pages_ms %lld ms\n", static_cast<long long>(ms));
        std::printf("report_peak_rss_mb %.1f MB\n", PeakRssMb());
    }
    std::fflush(stdout);
    PrntRpt1->close();
    DialogSeam::reset();
    DestroyForms();
    return errors == 0 ? 0 : 1;
}
