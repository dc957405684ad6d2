#include "platform/printing/Printer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <cups/cups.h>

namespace {
QString& pdfOutputPath() {
    static QString path;
    return path;
}

// Units of the canvas per inch.
constexpr double kUnitsPerInch = 72.0;

// The system's default print queue, or nothing when none is set up.
struct DefaultQueue {
    cups_dest_t* dest = nullptr;
    DefaultQueue() : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {}
    ~DefaultQueue() {
        if (dest)
            cupsFreeDests(1, dest);
    }
    DefaultQueue(const DefaultQueue&) = delete;
    DefaultQueue& operator=(const DefaultQueue&) = delete;
};
} // namespace

PrinterError::PrinterError(const QString& message) : std::runtime_error(message.toStdString()) {}

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
    Abort();
}

void TPrinter::setPdfOutput(const QString& path) {
    pdfOutputPath() = path;
}

QString TPrinter::pdfOutput() {
    return pdfOutputPath();
}

void TPrinter::BeginDoc() {
    if (Printing())
        throw PrinterError(QStringLiteral("A print job is still running."));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setFullPage(true);
    printer->setDocName(m_title);
    printer->setCreator(QStringLiteral("Vantrel"));
    QPageSize paper(QPageSize::A4);
    if (pdfOutput().isEmpty()) {
        // The job is drawn into a file of its own and handed to the queue whole at the end,
        // so a job that fails half way never reaches the printer.
        const DefaultQueue queue;
        if (!queue.dest)
            throw PrinterError(QStringLiteral(
                "No printer is set up. Set up a default printer and print the report again."));
        m_queue = QString::fromUtf8(queue.dest->name);
        const QPageSize queuePaper = QPrinterInfo::printerInfo(m_queue).defaultPageSize();
        if (queuePaper.isValid())
            paper = queuePaper;
        m_spool = std::make_unique<QTemporaryDir>();
        if (!m_spool->isValid())
            throw PrinterError(QStringLiteral("The print job could not be prepared: ") +
                               m_spool->errorString());
        printer->setOutputFileName(m_spool->filePath(QStringLiteral("job.pdf")));
    } else {
        printer->setOutputFileName(pdfOutput());
    }
    printer->setPageSize(paper);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));

    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer.get())) {
        m_spool.reset();
        throw PrinterError(QStringLiteral("The print job \"%1\" could not begin.").arg(m_title));
    }
    m_printer = std::move(printer);
    m_painter = std::move(painter);
    m_scale = m_printer->resolution() / kUnitsPerInch;
    m_painter->scale(m_scale, m_scale);
    applyFont();
}

void TPrinter::NewPage() {
    if (!Printing())
        throw PrinterError(QStringLiteral("No print job is running."));
    if (!m_printer->newPage())
        throw PrinterError(QStringLiteral("The printer could not begin a new page."));
}

void TPrinter::EndDoc() {
    if (!Printing())
        throw PrinterError(QStringLiteral("No print job is running."));
    const bool written = m_painter->end();
    m_painter.reset();
    m_printer.reset();
    if (!written) {
        Abort();
        throw PrinterError(
            QStringLiteral("The print job \"%1\" could not be written.").arg(m_title));
    }
    if (!m_spool)
        return;
    const QByteArray file = QFile::encodeName(m_spool->filePath(QStringLiteral("job.pdf")));
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, m_queue.toUtf8().constData(),
                                   file.constData(), m_title.toUtf8().constData(), 0, nullptr);
    m_spool.reset();
    if (job == 0)
        throw PrinterError(QStringLiteral("The printer \"%1\" did not take the job: %2")
                               .arg(m_queue, QString::fromUtf8(cupsLastErrorString())));
}

void TPrinter::Abort() {
    const bool open = m_painter != nullptr;
    if (open) {
        m_painter->end();
        m_painter.reset();
    }
    m_printer.reset();
    if (m_spool)
        m_spool.reset(); // the drawn pages go with their folder
    else if (open && !pdfOutput().isEmpty())
        QFile::remove(pdfOutput());
}

int TPrinter::PageWidth() const {
    return m_printer ? qRound(m_printer->paperRect(QPrinter::Point).width()) : 0;
}

int TPrinter::PageHeight() const {
    return m_printer ? qRound(m_printer->paperRect(QPrinter::Point).height()) : 0;
}

void TPrinter::setFontSize(int size) {
    m_fontSize = size;
    applyFont();
}

void TPrinter::applyFont() {
    if (!m_painter)
        return;
    QFont font = m_painter->font();
    font.setPixelSize(m_fontSize); // device pixels before the scale: printer units after it
    m_painter->setFont(font);
    m_metrics.emplace(font, m_printer.get());
}

double TPrinter::TextWidth(const QString& text) const {
    return m_metrics ? m_metrics->horizontalAdvance(text) : 0.0;
}

double TPrinter::TextHeight(const QString& /*text*/) const {
    return m_metrics ? m_metrics->height() : 0.0;
}

void TPrinter::FillText(double x, double y, const QString& text) {
    if (!Printing())
        throw PrinterError(QStringLiteral("No print job is running."));
    m_painter->drawText(QPointF(x, y + m_metrics->ascent()), text);
}

TPrinter* Printer() {
    static TPrinter printer;
    return &printer;
}
