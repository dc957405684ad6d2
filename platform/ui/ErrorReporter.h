#pragma once
// The one place where an error that escaped an event handler is shown to the user.
// Handlers run through Guarded(), so no exception ever crosses Qt's event loop.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <utility>

namespace ErrorReporter {
// Shows the message in a box (or hands it to the test hook) and returns.
void Report(const QString& message);
// Turns whatever was thrown into a readable message.
QString Describe(std::exception_ptr error);

// Tests read what was reported instead of seeing boxes.
void setHook(std::function<void(const QString&)> hook); // empty function = real boxes
const QStringList& reported();
void clear();

// Thrown by a handler whose work was given up because the program ends: nothing is reported.
struct Abandoned {};
} // namespace ErrorReporter

// Runs fn and reports anything it throws. Returns false when it threw.
template <class F> bool Guarded(F&& fn) {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (const ErrorReporter::Abandoned&) {
        return false;
    } catch (...) {
        ErrorReporter::Report(ErrorReporter::Describe(std::current_exception()));
        return false;
    }
}

// Wraps a member handler for connect(): the handler's errors are reported, not thrown on.
template <class Obj, class... Args> auto guard(Obj* obj, void (Obj::*handler)(Args...)) {
    return [obj, handler](Args... args) { Guarded([&] { (obj->*handler)(args...); }); };
}

// The application object: catches what escapes any event delivery as a last line.
class VantrelApplication : public QApplication {
public:
    VantrelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
