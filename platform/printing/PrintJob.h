#pragma once
// What the program asks of one print job, and the one entry of the printing module that makes
// jobs. The module (QPrinter and CUPS behind it, built as libvantrel_printing) is opened on the
// first print, so the printing libraries cost the program's start nothing.
// Positions and sizes are in printer units of 1/72 inch from the paper's top-left corner.

#include <QRectF>
#include <QSizeF>
#include <QString>

class PrintJob {
public:
    virtual ~PrintJob() = default;
    // False when the printer could not begin a new page.
    virtual bool newPage() = 0;
    // Finishes the job and hands it to the printer: empty, or the message for what failed.
    // Nothing of a job that failed is printed.
    virtual QString finish() = 0;
    // Drops the job: nothing of it is printed.
    virtual void abort() = 0;
    virtual QSizeF paper() const = 0;
    // The part of the paper the printer can print on.
    virtual QRectF printable() const = 0;
    virtual void setFontSize(int size) = 0;
    virtual double textWidth(const QString& text) const = 0;
    // The text as it is, or its longest start that fits width with an ellipsis after it.
    virtual QString elidedText(const QString& text, double width) const = 0;
    virtual double lineHeight() const = 0;
    // Draws text, without wrapping, with its top-left corner at (x, y).
    virtual void drawText(double x, double y, const QString& text) = 0;
};

// Begins a job titled title on the system's default printer, or as PDF into pdfOutput when it is
// not empty. The print server gets serverWaitMs to name its default printer; meanwhile the
// caller's thread goes on handling its events. Returns nullptr with *error set when the job
// cannot begin.
extern "C" PrintJob* VantrelBeginPrintJob(const QString& title, const QString& pdfOutput,
                                          int serverWaitMs, QString* error);
using BeginPrintJobFunction = decltype(&VantrelBeginPrintJob);
