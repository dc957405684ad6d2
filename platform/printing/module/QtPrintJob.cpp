// The printing module: print jobs drawn with QPainter on a QPrinter and handed to the default
// CUPS queue.

#include "platform/printing/PrintJob.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cups/cups.h>
#include <future>
#include <memory>
#include <optional>

namespace {

// Units of the canvas per inch.
constexpr double kUnitsPerInch = 72.0;

// The default print queue as the print server names it.
struct QueueLookUp {
    QString name;        // empty when no printer is set up
    bool silent = false; // the server took the whole wait without answering
};

// The print server as the calling thread sees it (CUPS keeps these per thread).
struct PrintServer {
    QByteArray host = cupsServer();
    int port = ippPort();
    http_encryption_t encryption = cupsEncryption();
};

// Asks the print server for its default queue, giving up after waitMs. Runs on a thread of its
// own: everything it uses is its own.
QueueLookUp askDefaultQueue(const PrintServer& server, int waitMs) {
    QueueLookUp found;
    QElapsedTimer clock;
    clock.start();
    int cancel = 0;
    http_t* http = httpConnect2(server.host.constData(), server.port, nullptr, AF_UNSPEC,
                                server.encryption, 1, waitMs, &cancel);
    if (!http) {
        found.silent = clock.elapsed() >= waitMs;
        return found;
    }
    // Called when the server has said nothing for the rest of the wait: stop waiting.
    bool gaveUp = false;
    httpSetTimeout(
        http, qMax<qint64>(waitMs - clock.elapsed(), 100) / 1000.0,
        [](http_t*, void* flag) {
            *static_cast<bool*>(flag) = true;
            return 0;
        },
        &gaveUp);
    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (dest) {
        found.name = QString::fromUtf8(dest->name);
        cupsFreeDests(1, dest);
    }
    httpClose(http);
    found.silent = found.name.isEmpty() && gaveUp;
    return found;
}

// The default queue, asked on a thread of its own while this thread goes on handling its
// events, so the program's windows keep drawing. Silent when no answer came within waitMs.
QueueLookUp defaultQueue(int waitMs) {
    std::packaged_task<QueueLookUp()> ask(
        [server = PrintServer(), waitMs] { return askDefaultQueue(server, waitMs); });
    std::future<QueueLookUp> answer = ask.get_future();
    QThread* asker = QThread::create(std::move(ask));
    QEventLoop waiting;
    QObject::connect(asker, &QThread::finished, &waiting, &QEventLoop::quit);
    // A thread that outlives the wait (a server that trickles) removes itself when it ends.
    QObject::connect(asker, &QThread::finished, asker, &QObject::deleteLater);
    QTimer::singleShot(waitMs + 1000, &waiting, &QEventLoop::quit);
    asker->start();
    waiting.exec();
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {QString(), true};
    return answer.get();
}

class QtPrintJob : public PrintJob {
public:
    // Empty when the job has begun, else the reason it could not.
    QString begin(const QString& title, const QString& pdfOutput, int serverWaitMs) {
        m_title = title;
        m_pdfOutput = pdfOutput;
        if (pdfOutput.isEmpty()) {
            // Asked before any QPrinter is made, since making one asks the server too, with no
            // limit on the wait.
            const QueueLookUp queue = defaultQueue(serverWaitMs);
            if (queue.silent)
                return QStringLiteral("The print server did not answer");
            if (queue.name.isEmpty())
                return QStringLiteral(
                    "No printer is set up. Set up a default printer and print the report again.");
            m_queue = queue.name;
        }
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setFullPage(true);
        printer->setDocName(title);
        printer->setCreator(QStringLiteral("Vantrel"));
        QPageSize paper(QPageSize::A4);
        if (pdfOutput.isEmpty()) {
            // The job is drawn into a file of its own and handed to the queue whole at the end,
            // so a job that fails half way never reaches the printer.
            const QPageSize queuePaper = QPrinterInfo::printerInfo(m_queue).defaultPageSize();
            if (queuePaper.isValid())
                paper = queuePaper;
            m_spool = std::make_unique<QTemporaryDir>();
            if (!m_spool->isValid())
                return QStringLiteral("The print job could not be prepared: ") +
                       m_spool->errorString();
            printer->setOutputFileName(m_spool->filePath(QStringLiteral("job.pdf")));
        } else {
            printer->setOutputFileName(pdfOutput);
        }
        printer->setPageSize(paper);
        printer->setPageMargins(QMarginsF(0, 0, 0, 0));

        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(printer.get())) {
            m_spool.reset();
            return QStringLiteral("The print job \"%1\" could not begin.").arg(title);
        }
        m_printer = std::move(printer);
        m_painter = std::move(painter);
        const double scale = m_printer->resolution() / kUnitsPerInch;
        m_painter->scale(scale, scale);
        return QString();
    }

    ~QtPrintJob() override { abort(); }

    bool newPage() override { return m_printer && m_printer->newPage(); }

    QString finish() override {
        const bool written = m_painter && m_painter->end();
        m_painter.reset();
        m_printer.reset();
        if (!written) {
            abort();
            return QStringLiteral("The print job \"%1\" could not be written.").arg(m_title);
        }
        if (!m_spool)
            return QString();
        const QByteArray file = QFile::encodeName(m_spool->filePath(QStringLiteral("job.pdf")));
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, m_queue.toUtf8().constData(),
                                       file.constData(), m_title.toUtf8().constData(), 0, nullptr);
        m_spool.reset();
        if (job == 0)
            return QStringLiteral("The printer \"%1\" did not take the job: %2")
                .arg(m_queue, QString::fromUtf8(cupsLastErrorString()));
        return QString();
    }

    void abort() override {
        const bool open = m_painter != nullptr;
        if (open) {
            m_painter->end();
            m_painter.reset();
        }
        m_printer.reset();
        if (m_spool)
            m_spool.reset(); // the drawn pages go with their folder
        else if (open && !m_pdfOutput.isEmpty())
            QFile::remove(m_pdfOutput);
    }

    QSizeF paper() const override {
        return m_printer ? m_printer->paperRect(QPrinter::Point).size() : QSizeF();
    }

    QRectF printable() const override {
        if (!m_printer)
            return {};
        QPageLayout layout = m_printer->pageLayout();
        layout.setUnits(QPageLayout::Point);
        return layout.fullRect(QPageLayout::Point) - layout.minimumMargins();
    }

    void setFontSize(int size) override {
        if (!m_painter)
            return;
        QFont font = m_painter->font();
        font.setPixelSize(size); // device pixels before the scale: printer units after it
        m_painter->setFont(font);
        m_metrics.emplace(font, m_printer.get());
    }

    double textWidth(const QString& text) const override {
        return m_metrics ? m_metrics->horizontalAdvance(text) : 0.0;
    }

    QString elidedText(const QString& text, double width) const override {
        return m_metrics ? m_metrics->elidedText(text, Qt::ElideRight, width) : text;
    }

    double lineHeight() const override { return m_metrics ? m_metrics->height() : 0.0; }

    void drawText(double x, double y, const QString& text) override {
        if (m_painter && m_metrics)
            m_painter->drawText(QPointF(x, y + m_metrics->ascent()), text);
    }

private:
    QString m_title;
    QString m_pdfOutput;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    std::optional<QFontMetricsF> m_metrics; // of the current font on the job's printer
    QString m_queue;                        // the print queue of the job begun
    std::unique_ptr<QTemporaryDir> m_spool; // where its pages wait until the job is complete
};

} // namespace

extern "C" Q_DECL_EXPORT PrintJob* VantrelBeginPrintJob(const QString& title,
                                                        const QString& pdfOutput, int serverWaitMs,
                                                        QString* error) {
    auto job = std::make_unique<QtPrintJob>();
    const QString failure = job->begin(title, pdfOutput, serverWaitMs);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return job.release();
}
