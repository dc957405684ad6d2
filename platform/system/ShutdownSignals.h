#pragma once
// Turns the signals that ask a program to end (SIGTERM at a log-out, SIGHUP when its
// terminal closes, SIGINT for Ctrl-C in that terminal) into a Qt signal delivered by the event loop, so the program can close
// the way the user closes it instead of dying with its changes unwritten.
//
// The signal handler only writes the signal's number into a socket pair; a socket notifier
// reads it on the event loop. Nothing else runs inside the handler.

#include <QObject>

class QSocketNotifier;

class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    // Catches SIGTERM, SIGHUP and SIGINT from now on. One object per process.
    explicit ShutdownSignals(QObject* parent = nullptr);
    // Gives the signals their default action again.
    ~ShutdownSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();
    QSocketNotifier* m_notifier = nullptr;
};
