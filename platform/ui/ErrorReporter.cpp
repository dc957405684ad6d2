/*
 * Report first appends each message to a list that tests read and clear, then sends it to one
 * outlet: WriteForNobody when NobodyToAnswer() holds, else the test hook when one is set, else a
 * modal box.
 */
#include "platform/ui/ErrorReporter.h"

#include "platform/ui/Dialogs.h"

#include <QMessageBox>
#include <stdexcept>

namespace {
std::function<void(const QString&)> g_hook;
QStringList g_reported;
// True while a box's nested event loop runs, so a handler inside it that reports again adds no
// second box.
bool g_showing = false;
} // namespace

namespace ErrorReporter {
void Report(const QString& message) {
    g_reported.append(message);
    if (NobodyToAnswer()) {
        WriteForNobody(message);
        return;
    }
    if (g_hook) {
        g_hook(message);
        return;
    }
    if (g_showing) // an error raised while the box for another is up: keep it in the list only
        return;
    g_showing = true;
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Vantrel"));
    box.setTextFormat(Qt::PlainText); // error texts carry what servers and pages sent
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    g_showing = false;
}

QString Describe(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& s) {
        return s;
    } catch (...) {
    }
    // A null pointer, or a thrown value that is neither a std::exception nor a QString, ends here.
    return QStringLiteral("An unexpected error occurred.");
}

void setHook(std::function<void(const QString&)> hook) {
    g_hook = std::move(hook);
}
const QStringList& reported() {
    return g_reported;
}
void clear() {
    g_reported.clear();
}
} // namespace ErrorReporter

VantrelApplication::VantrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VantrelApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // handled stays false when Guarded caught a throw, so the event counts as unhandled.
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
