/*
 * Routes every message box, file dialog and modal window through one place. Each request is first
 * recorded in g_records and is then answered by the first of three routes that applies: in
 * nobody-to-answer mode a fixed answer is given without showing anything, otherwise a hook
 * installed by a test answers, otherwise the real Qt dialog runs. The hooks and the mode are
 * file-wide state set through DialogSeam and SetNobodyToAnswer. SetNobodyToAnswer also closes
 * boxes that are already open, using the answer each box stored in a property when MessageDlg
 * showed it.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {
DialogSeam::MessageAnswer g_messageAnswer;
DialogSeam::FileAnswer g_fileAnswer;
DialogSeam::ModalDriver g_modalDriver;
QList<DialogSeam::Record> g_records;
bool g_nobodyToAnswer = false;

// The property that carries the answer an open box gets once nobody is there to answer.
const char* const kAnswerWhenNobody = "answerWhenNobody";

// An explicit answer wins. Otherwise the choice is No when offered, then OK when offered or when
// neither Yes nor Cancel is, then Cancel. For example, mbYes|mbNo gives mrNo, mbYes|mbCancel gives
// mrCancel, and 0 gives mrOk.
int safeAnswer(int buttons, int answerWhenNobody) {
    if (answerWhenNobody != mrNone)
        return answerWhenNobody;
    if (buttons & mbNo)
        return mrNo;
    if ((buttons & mbOK) || !(buttons & (mbYes | mbCancel)))
        return mrOk;
    return mrCancel;
}

// This maps an answer back to the button that done() expects. Any other value, mrCancel included,
// gives Cancel.
QMessageBox::StandardButton boxButton(int answer) {
    switch (answer) {
    case mrOk:
        return QMessageBox::Ok;
    case mrYes:
        return QMessageBox::Yes;
    case mrNo:
        return QMessageBox::No;
    default:
        return QMessageBox::Cancel;
    }
}

void record(const QString& kind, const QString& text, int buttons = 0) {
    g_records.append({kind, text, buttons, QString(), QString()});
}

QString askFile(const QString& kind, const QString& caption, const QString& filter,
                const QString& selectedFilter, const std::function<QString()>& realDialog) {
    // With no selectedFilter, the first filter of the ";;" list is recorded; for example, "Text
    // (*.txt);;All (*)" records "Text (*.txt)".
    const QString startsWith =
        selectedFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : selectedFilter;
    // The request is recorded before it is answered, so calls answered in nobody mode or by a hook
    // are recorded too.
    g_records.append({kind, caption, 0, filter, startsWith});
    if (g_nobodyToAnswer)
        return {}; // as if cancelled
    if (g_fileAnswer)
        return g_fileAnswer(kind, caption);
    // The lambda captures the caller's arguments by reference, which holds because it runs before
    // askFile returns.
    return realDialog();
}
} // namespace

int MessageDlg(const QString& text, TMsgDlgType type, int buttons, int answerWhenNobody) {
    record(QStringLiteral("message"), text, buttons);
    if (g_nobodyToAnswer) {
        WriteForNobody(text);
        return safeAnswer(buttons, answerWhenNobody);
    }
    // The hook's return value is passed through unchecked.
    if (g_messageAnswer)
        return g_messageAnswer(text, buttons);

    QMessageBox box(QApplication::activeWindow());
    switch (type) {
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QObject::tr("Warning"));
        break;
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QObject::tr("Error"));
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QObject::tr("Information"));
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QObject::tr("Confirm"));
        break;
    }
    box.setTextFormat(Qt::PlainText); // text from outside (server replies, errors) is never markup
    box.setText(text);
    QMessageBox::StandardButtons std;
    // Each mb flag adds its button. A call with no flags shows OK alone, matching safeAnswer's
    // mrOk for 0.
    if (buttons & mbOK)
        std |= QMessageBox::Ok;
    if (buttons & mbYes)
        std |= QMessageBox::Yes;
    if (buttons & mbNo)
        std |= QMessageBox::No;
    if (buttons & mbCancel)
        std |= QMessageBox::Cancel;
    if (!std)
        std = QMessageBox::Ok;
    box.setStandardButtons(std);
    // The answer is stored on the box, so SetNobodyToAnswer can close this box while exec is still
    // running.
    box.setProperty(kAnswerWhenNobody, safeAnswer(buttons, answerWhenNobody));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

QString PromptOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, const QString& selectedFilter) {
    return askFile(QStringLiteral("open"), caption, filter, selectedFilter, [&] {
        // The filter is copied because the dialog writes the user's choice through this pointer. A
        // null pointer is passed when it is empty.
        QString selected = selectedFilter;
        return QFileDialog::getOpenFileName(parent, caption, dir, filter,
                                            selected.isEmpty() ? nullptr : &selected);
    });
}

QString PromptSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) {
    return askFile(QStringLiteral("save"), caption, filter, QString(),
                   [&] { return QFileDialog::getSaveFileName(parent, caption, dir, filter); });
}

QString PromptExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
    return askFile(QStringLiteral("folder"), caption, QString(), QString(),
                   [&] { return QFileDialog::getExistingDirectory(parent, caption, dir); });
}

int ShowModal(QDialog* dialog) {
    // A modal window is recorded by its objectName, so windows without one are recorded with empty
    // text.
    record(QStringLiteral("modal"), dialog->objectName());
    if (g_nobodyToAnswer) {
        dialog->reject(); // as its Cancel button: the window's own way out
        // After reject() the dialog's result is Rejected, and that is what the caller sees.
        return dialog->result();
    }
    if (g_modalDriver) {
        // The driver acts once the dialog's own loop runs, so the window behaves as for a user.
        QPointer<QDialog> guard(dialog);
        auto driver = g_modalDriver;
        QTimer::singleShot(0, dialog, [guard, driver] {
            if (!guard)
                return;
            driver(guard);
            // A driver that leaves the window open would hang the test: close it as cancelled.
            if (guard && guard->isVisible())
                guard->reject();
        });
    }
    return dialog->exec();
}

void SetNobodyToAnswer(bool on) {
    g_nobodyToAnswer = on;
    // Turning the mode off only clears the flag; boxes that were closed stay closed.
    if (!on)
        return;
    // Each open box or modal window ends its own loop; what called it goes on from there.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || !dialog->isVisible() || !dialog->isModal())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            // Boxes not opened through MessageDlg lack the property and are closed with OK.
            const QVariant answer = box->property(kAnswerWhenNobody);
            WriteForNobody(box->text());
            // done() with a standard button makes the running exec return that button, which
            // MessageDlg maps back to an mr value.
            box->done(boxButton(answer.isValid() ? answer.toInt() : mrOk));
        } else {
            dialog->reject();
        }
    }
}

bool NobodyToAnswer() {
    return g_nobodyToAnswer;
}

void WriteForNobody(const QString& text) {
    // The text is converted to the locale encoding and flushed at once, so it appears even if the
    // program ends straight after.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

namespace DialogSeam {
void setMessageAnswer(MessageAnswer answer) {
    // An empty function makes the check in MessageDlg fail, so real boxes return.
    g_messageAnswer = std::move(answer);
}
void setFileAnswer(FileAnswer answer) {
    g_fileAnswer = std::move(answer);
}
void setModalDriver(ModalDriver driver) {
    g_modalDriver = std::move(driver);
}
// This does not turn off nobody-to-answer mode.
void reset() {
    g_messageAnswer = nullptr;
    g_fileAnswer = nullptr;
    g_modalDriver = nullptr;
    g_records.clear();
}
const QList<Record>& records() {
    return g_records;
}
void clearRecords() {
    g_records.clear();
}
} // namespace DialogSeam
