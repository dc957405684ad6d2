#pragma once
// Helpers shared by the tests: a data root of its own per test, and the program's windows.

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class TTileList;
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
    // Shows the main window and logs in as the user the log-in dialog offers ("Samples" on a
    // fresh data root). False when the window did not reach the logged-in state.
    bool showAndLogIn();
};

// Writes a table file of the catalogue's layout with the given rows; each row lists the values
// of the fields from position 1 on (an invalid QVariant leaves a field null).
void writeTable(const QString& path, const QString& catalogueName, const QList<QVariantList>& rows);
// The values of one field of a table file, in stored order.
QStringList readColumn(const QString& path, const QString& field);

// The captions of a tile list's tiles, in order.
QStringList tileCaptions(TTileList* list);

// Waits up to timeoutMs for cond, processing events.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 5000);
