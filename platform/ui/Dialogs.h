#pragma once
// Message boxes, file dialogs and modal windows go through here, so that tests can
// answer them and read what the program asked.

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons of a message box, combined with |.
enum TMsgDlgBtn { mbOK = 0x1, mbYes = 0x2, mbNo = 0x4, mbCancel = 0x8 };

// Which button closed a box or modal window.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Shows a message box and returns the button that closed it (mrCancel when closed otherwise).
// Once nobody is there to answer (below), the text goes to the standard error output instead
// and the box returns answerWhenNobody; mrNone there stands for the safe answer: No where the
// box offers it, else OK, else Cancel.
int MessageDlg(const QString& text, TMsgDlgType type, int buttons, int answerWhenNobody = mrNone);

// From a signal that ends the program on, nobody answers a box any more: boxes open now are
// closed with the answer they would get, modal windows are cancelled, and what the program
// says is written to the standard error output, so nothing keeps the program waiting.
void SetNobodyToAnswer(bool on);
bool NobodyToAnswer();
// What would have been shown, written to the standard error output for nobody there.
void WriteForNobody(const QString& text);

// filter is "Name (*.a *.b);;..."; selectedFilter, one of its filters, is the one the dialog
// starts with (the first when empty).
QString PromptOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                           const QString& filter = QString(),
                           const QString& selectedFilter = QString());
QString PromptSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                           const QString& filter = QString());
QString PromptExistingDirectory(QWidget* parent, const QString& caption,
                                const QString& dir = QString());

// Runs a dialog modally and returns its result.
int ShowModal(QDialog* dialog);

// The hook a test installs in place of the real boxes. Every call is recorded.
namespace DialogSeam {
struct Record {
    QString kind; // "message", "open", "save", "folder", "modal"
    QString text; // message text, dialog caption or window name
    int buttons = 0;
    QString filter;         // a file dialog's filter list
    QString selectedFilter; // the filter a file dialog starts with
};

using MessageAnswer = std::function<int(const QString& text, int buttons)>;
using FileAnswer = std::function<QString(const QString& kind, const QString& caption)>;
// Called while the modal window runs its own loop; it may type and click, and should close it.
using ModalDriver = std::function<void(QDialog* dialog)>;

void setMessageAnswer(MessageAnswer answer); // empty function = real boxes again
void setFileAnswer(FileAnswer answer);
void setModalDriver(ModalDriver driver);
void reset();                   // real dialogs, record cleared
const QList<Record>& records(); // what was asked since the last reset
void clearRecords();
} // namespace DialogSeam
