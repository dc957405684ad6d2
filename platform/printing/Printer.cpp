/*
 * Gives the program one TPrinter whose jobs come from a printing module loaded with dlopen on the
 * first BeginDoc. beginPrintJob() searches the candidate paths and, once it succeeds, keeps the
 * entry for every later job; each TPrinter call then forwards to the PrintJob it made. The PDF
 * output path and the server wait are function statics shared by every TPrinter and read at each
 * BeginDoc. A job lives from BeginDoc until EndDoc or Abort; NewPage and FillText throw without
 * one, while the measuring calls give 0 or the text unchanged.
 */
#include "platform/printing/Printer.h"

#include "platform/printing/PrintJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtMath>
#include <dlfcn.h>

namespace {
QString& pdfOutputPath() {
    static QString path;
    return path;
}

// Made on first use with 10000 ms, until setServerWait changes it.
int& serverWaitMs() {
    static int ms = 10000;
    return ms;
}

constexpr char kModuleFile[] = "libvantrel_printing.so";

// The printing module lies beside the program; tests and benchmarks run from folders below the
// build folder, which holds it too.
QStringList moduleCandidates() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QStringList candidates{programFolder.filePath(QLatin1String(kModuleFile)),
                           programFolder.filePath(QLatin1String("../") + kModuleFile)};
#ifdef VANTREL_BUILD_DIR
    candidates << QDir(QStringLiteral(VANTREL_BUILD_DIR)).filePath(QLatin1String(kModuleFile));
#endif
    return candidates;
}

// The module's entry, opened on the first job; throws PrinterError when it cannot be opened.
BeginPrintJobFunction beginPrintJob() {
    // Kept only on success, so a failed search is tried again at the next BeginDoc.
    static BeginPrintJobFunction entry = nullptr;
    if (entry)
        return entry;
    QString why = QStringLiteral("it was not found beside the program");
    for (const QString& candidate : moduleCandidates()) {
        if (!QFile::exists(candidate))
            continue;
        // RTLD_NOW resolves every symbol at load, so a module missing a library fails here with
        // dlerror's text rather than mid-job.
        void* module = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // Only the last failure is reported, since each candidate overwrites why.
            why = QString::fromLocal8Bit(dlerror());
            continue;
        }
        entry = reinterpret_cast<BeginPrintJobFunction>(dlsym(module, "VantrelBeginPrintJob"));
        if (entry)
            return entry;
        why = QStringLiteral("%1 is not the program's printing module").arg(candidate);
    }
    throw PrinterError(QStringLiteral("Printing is not available: %1.").arg(why));
}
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

void TPrinter::setServerWait(int ms) {
    serverWaitMs() = ms;
}

int TPrinter::serverWait() {
    return serverWaitMs();
}

void TPrinter::BeginDoc() {
    if (Printing())
        throw PrinterError(QStringLiteral("A print job is still running."));
    QString error;
    // The job takes the title and font size set before BeginDoc.
    m_job.reset(beginPrintJob()(m_title, pdfOutput(), serverWait(), &error));
    if (!m_job)
        throw PrinterError(error);
    m_job->setFontSize(m_fontSize);
}

void TPrinter::NewPage() {
    if (!Printing())
        throw PrinterError(QStringLiteral("No print job is running."));
    if (!m_job->newPage())
        throw PrinterError(QStringLiteral("The printer could not begin a new page."));
}

void TPrinter::EndDoc() {
    if (!Printing())
        throw PrinterError(QStringLiteral("No print job is running."));
    // Moved out first, so Printing() is false even when finish() fails, and the job is released
    // when EndDoc returns or throws.
    const std::unique_ptr<PrintJob> job = std::move(m_job);
    const QString failure = job->finish();
    if (!failure.isEmpty())
        throw PrinterError(failure);
}

void TPrinter::Abort() {
    if (m_job) {
        m_job->abort();
        m_job.reset();
    }
}

int TPrinter::PageWidth() const {
    return m_job ? qRound(m_job->paper().width()) : 0;
}

int TPrinter::PageHeight() const {
    return m_job ? qRound(m_job->paper().height()) : 0;
}

int TPrinter::PrintableRight() const {
    // Rounded down so the edge stays inside the printable part: 566.9 gives 566.
    return m_job ? qFloor(m_job->printable().right()) : 0;
}

void TPrinter::setFontSize(int size) {
    m_fontSize = size;
    if (m_job)
        m_job->setFontSize(size);
}

double TPrinter::TextWidth(const QString& text) const {
    return m_job ? m_job->textWidth(text) : 0.0;
}

QString TPrinter::ElidedText(const QString& text, double width) const {
    return m_job ? m_job->elidedText(text, width) : text;
}

// The line height of the current font, whatever the text.
double TPrinter::TextHeight(const QString& /*text*/) const {
    return m_job ? m_job->lineHeight() : 0.0;
}

void TPrinter::FillText(double x, double y, const QString& text) {
    if (!Printing())
        throw PrinterError(QStringLiteral("No print job is running."));
    m_job->drawText(x, y, text);
}

// Made on first use; at program exit its destructor aborts any job still open.
TPrinter* Printer() {
    static TPrinter printer;
    return &printer;
}
