#pragma once
// The printer the reports print on: one job at a time, its pages, and a canvas that measures
// and draws single lines of text. Every position and size is in printer units of 1/72 inch,
// counted from the top-left corner of the paper; a font size is the font's height in them.

#include <QString>
#include <memory>
#include <stdexcept>

class PrintJob;

// A printer that cannot begin, go on with or finish a job; the text names the cause.
class PrinterError : public std::runtime_error {
public:
    explicit PrinterError(const QString& message);
};

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Title of the next job, as the print queue shows it.
    void setTitle(const QString& title) { m_title = title; }
    QString Title() const { return m_title; }

    // Begins a job on the system's default printer (or the PDF file of the output seam). The
    // print server gets serverWait() to answer, while the windows keep drawing. Throws
    // PrinterError when the server did not answer, no printer is set up or the job cannot begin.
    void BeginDoc();
    void NewPage();
    // Finishes the job and hands it to the printer; throws PrinterError when that fails.
    void EndDoc();
    // Drops the job begun: nothing of it is printed. Harmless when no job is open.
    void Abort();
    bool Printing() const { return m_job != nullptr; }

    // Size of the paper of the job begun.
    int PageWidth() const;
    int PageHeight() const;
    // The right edge of the part of the paper the printer can print on.
    int PrintableRight() const;

    // The canvas: the font of the following texts and the single-line texts themselves.
    void setFontSize(int size);
    int FontSize() const { return m_fontSize; }
    double TextWidth(const QString& text) const;
    // The text as it is where it fits width, else its longest start that fits with an ellipsis.
    QString ElidedText(const QString& text, double width) const;
    double TextHeight(const QString& text) const;
    // Draws text, without wrapping, with its top-left corner at (x, y).
    void FillText(double x, double y, const QString& text);

    // Output seam: while a file is named here, jobs are written to it as PDF on A4 paper
    // instead of going to a printer. Empty names the default printer again.
    static void setPdfOutput(const QString& path);
    static QString pdfOutput();
    // How long the print server may take to name the default printer, in milliseconds.
    static void setServerWait(int ms);
    static int serverWait();

private:
    QString m_title;
    int m_fontSize = 12;
    std::unique_ptr<PrintJob> m_job; // the job begun, made by the printing module
};

// The one printer of the program.
TPrinter* Printer();
