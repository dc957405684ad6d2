#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
DialogSeam::MessageAnswer g_messageAnswer;
DialogSeam::FileAnswer g_fileAnswer;
DialogSeam::ModalDriver g_modalDriver;
QList<DialogSeam::Record> g_records;

void record(const QString& kind, const QString& text, int buttons = 0) {
    g_records.append({kind, text, buttons, QString(), QString()});
}

QString askFile(const QString& kind, const QString& caption, const QString& filter,
                const QString& selectedFilter, const std::function<QString()>& realDialog) {
    const QString startsWith =
        selectedFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : selectedFilter;
    g_records.append({kind, caption, 0, filter, startsWith});
    if (g_fileAnswer)
        return g_fileAnswer(kind, caption);
    return realDialog();
}
} // namespace

int MessageDlg(const QString& text, TMsgDlgType type, int buttons) {
    record(QStringLiteral("message"), text, buttons);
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
    record(QStringLiteral("modal"), dialog->objectName());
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

namespace DialogSeam {
void setMessageAnswer(MessageAnswer answer) {
    g_messageAnswer = std::move(answer);
}
void setFileAnswer(FileAnswer answer) {
    g_fileAnswer = std::move(answer);
}
void setModalDriver(ModalDriver driver) {
    g_modalDriver = std::move(driver);
}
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
