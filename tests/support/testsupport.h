#pragma once
// Helpers shared by the tests: a data root of its own per test, and the program's windows.

#include <QDir>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QListWidget;
class QWidget;
class TTileList;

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

// Message boxes answered with OK (or No where there is no OK), modal windows confirmed with
// their OK button, errors collected instead of shown; the records cleared.
void answerDialogsForTests();
// The answer given to a message box with these buttons.
int defaultAnswer(int buttons);

// A small file system of its own (tmpfs, mounted for the object's life) that a test can fill
// or make read-only. isMounted() is false where mounting is not allowed (not root).
class SmallDisk {
public:
    explicit SmallDisk(const QString& size = QStringLiteral("1m"));
    ~SmallDisk();
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    bool fill();   // a file takes every byte left
    void unfill(); // and is removed again
    bool setReadOnly(bool on);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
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

// For a suite whose every test function gets a new data root, and the program logged in on it
// when the test asks: begin() from init(), end() from cleanup().
class SessionPerTest {
public:
    void begin();
    // Ends the program, then removes the data root.
    void end();
    // Starts the program on the data root and logs in as ProgramUnderTest::showAndLogIn does.
    bool logIn();
    QString root() const { return m_root->path(); }
    ProgramUnderTest* program() const { return m_program.get(); }

private:
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<ProgramUnderTest> m_program;
};

// Writes a table file of the catalogue's layout with the given rows; each row lists the values
// of the fields from position 1 on (an invalid QVariant leaves a field null).
void writeTable(const QString& path, const QString& catalogueName, const QList<QVariantList>& rows);
// A digest of a file's bytes (empty when it cannot be read), to see that it did not change.
QByteArray fileHash(const QString& path);
// The values of one field of a table file, in stored order.
QStringList readColumn(const QString& path, const QString& field);
// Every row of a table file in index-free (stored) order, all fields as text joined by '|'.
QStringList tableRows(const QString& path);

// The captions of a tile list's tiles, in order.
QStringList tileCaptions(TTileList* list);

// Waits up to timeoutMs for cond, processing events.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 5000);

// Changes the program's user to the one named, typed into the log-in dialog as a user does
// (a user without a password).
void changeUserTo(const QString& user);

// Clicks the tile with the caption like a user, on the tile list's own tab.
void clickTile(TTileList* list, const QString& caption);

// Catches every page the program opens, in order, for the object's life: as the address and
// as its text.
class OpenedPages : public QObject {
    Q_OBJECT
public:
    OpenedPages();
    ~OpenedPages() override;
    QList<QUrl> urls;
    QStringList opened;
public slots:
    void open(const QUrl& url);
};

// A drag entering the widget and dropped on it, as the window system delivers it; the drop
// action taken, or Qt::IgnoreAction where the widget refused the drag or the drop.
Qt::DropAction dropOn(QWidget* target, const QMimeData* data);
// A link dragged as text.
std::unique_ptr<QMimeData> linkAsText(const QString& url);
// Links dragged as file names, with a text beside them that the drop must ignore.
std::unique_ptr<QMimeData> linksAsFiles(const QList<QUrl>& urls);

// Makes the entry with this text the selected one of a list box (none where it is absent).
void selectEntry(QListWidget* list, const QString& text);
// The text of the first selected entry of a list box, or empty.
QString selectedEntry(const QListWidget* list);

// The texts of the message boxes shown so far, in order.
QStringList messages();
// The last file dialog asked for: its kind, title, filter and the filter it starts with.
QStringList lastFileDialog();


// The process's peak memory over a stretch of a test: the kernel's peak mark is reset at
// construction, so growth() is how far the resident size rose above where it stood then.
class MemoryWatch {
public:
    MemoryWatch();
    qint64 growth() const; // bytes
    // The "Vm..." line of /proc/self/status in bytes (VmRSS, VmHWM), -1 where absent.
    static qint64 status(const char* key);

private:
    qint64 m_start = 0;
};
