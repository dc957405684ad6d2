#pragma once
// Helpers shared by the tests: a data root of its own per test, and the program's windows.

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// A temporary data root made the working directory for the object's life.
class TempDataRoot {
public:
    TempDataRoot();
    ~TempDataRoot();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The fifteen windows, created in a data root and destroyed again; message boxes and modal
// windows answered through the seams, errors collected instead of shown.
class ProgramUnderTest {
public:
    ProgramUnderTest();
    ~ProgramUnderTest();
    QStringList errors() const;
};

// Waits up to timeoutMs for cond, processing events.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 5000);
