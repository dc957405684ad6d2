// One copy of the program per data folder, and the signals that end a session (SIGTERM at a
// log-out, SIGHUP when the terminal closes, SIGINT for Ctrl-C in it) closing it the way the
// user does, with nobody there to answer.
//
// These need separate processes. Besides the real program, this test runs itself as a copy of
// the program ("--copy"): the same program block (RunVantrel), with the log-in answered and
// message boxes printed on its output (with "--boxes", real boxes once logged in), and lines on
// its input that act as a user does:
//   "post <text>"        stores the text in the bookmark's second search word and posts it
//                        with the Save button;
//   "post <signal> <text>" the same, with the signal arriving while the Save posts;
//   "type <text>"        types the text at the end of the bookmark's description, unsaved;
//   "compose <subject>|<text>"  New on the Email tab, the subject and the text typed;
//   "folder <name>"      a new folder's name typed on the Internet tab, unsaved;
//   "close"              closes the main window as its close button does.
// Each line but "close" is answered "posted" or "typed" once done.

#include "core/Corvel.h"
#include "core/Vantrel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
const char* const kCopyArgument = "--copy";
const QString kRefusal = QStringLiteral("Vantrel is already running on this data folder.");

// ---- the copy's side ---------------------------------------------------------------------

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The signal (0: none) arrives while the Save button's post is under way.
void postSearchWord(const QString& text, int signalNumber = 0) {
    Corvel1->TUEditBtn->click();
    Corvel1->ClientDataSet2->FieldByName(QStringLiteral("Search2"))->setAsString(text);
    if (signalNumber != 0) {
        auto* once = new QObject(qApp);
        QObject::connect(Corvel1->ClientDataSet2, &TClientDataSet::stateChanged, once,
                         [once, signalNumber] {
                             delete once;
                             ::raise(signalNumber);
                         });
    }
    Corvel1->TUSaveBtn->click();
    // Said once the handler has returned and the event loop has taken up what it left queued
    // (the table's save among it): "right after the handler", as a kill may come.
    QMetaObject::invokeMethod(qApp, [] { say(QStringLiteral("posted")); }, Qt::QueuedConnection);
}

void typeInto(QWidget* tab, QWidget* control, const QString& text) {
    Corvel1->TabControl1->setCurrentWidget(tab);
    if (auto* combo = qobject_cast<QComboBox*>(control))
        control = combo->lineEdit();
    control->setFocus();
    QTest::keyClicks(control, text);
}

void typeCommand(const QString& line) {
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString text = line.section(QLatin1Char(' '), 1);
    auto* w = Corvel1;
    if (command == QLatin1String("type")) {
        typeInto(w->findChild<QWidget*>("TabItem2"), w->findChild<QWidget*>("Edit6"), text);
    } else if (command == QLatin1String("compose")) {
        w->TabControl1->setCurrentWidget(w->findChild<QWidget*>("TabItem5"));
        w->findChild<QToolButton*>("MSendBtn")->click();
        typeInto(w->findChild<QWidget*>("TabItem5"), w->findChild<QWidget*>("Edit24"),
                 text.section(QLatin1Char('|'), 0, 0));
        typeInto(w->findChild<QWidget*>("TabItem5"), w->findChild<QWidget*>("Memo4"),
                 text.section(QLatin1Char('|'), 1));
    } else if (command == QLatin1String("close")) {
        w->close();
        return;
    } else if (command == QLatin1String("folder")) {
        w->TabControl1->setCurrentWidget(w->findChild<QWidget*>("TabItem1"));
        w->findChild<QToolButton*>("TIAddBtn")->click();
        typeInto(w->findChild<QWidget*>("TabItem1"), w->findChild<QWidget*>("CMBEdit1"), text);
    } else {
        return;
    }
    say(QStringLiteral("typed"));
}

bool g_realBoxes = false; // "--boxes": real message boxes once logged in

// Runs as the application object is made: waits for the log-in, then takes commands.
void driveCopy() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (!Corvel1 || !Corvel1->windowTitle().contains(QStringLiteral(" - ")))
            return;
        poll->stop();
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(input, &QSocketNotifier::activated, input, [input] {
            char buffer[256];
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                input->setEnabled(false);
                return;
            }
            for (const QByteArray& line : QByteArray(buffer, int(count)).split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (line.startsWith("post ") && words.size() > 2 && words[1].startsWith("SIG"))
                    postSearchWord(QString::fromUtf8(words.mid(2).join(' ')),
                                   words[1] == "SIGINT"    ? SIGINT
                                   : words[1] == "SIGTERM" ? SIGTERM
                                                           : SIGHUP);
                else if (line.startsWith("post "))
                    postSearchWord(QString::fromUtf8(line.mid(5)));
                else if (!line.isEmpty())
                    typeCommand(QString::fromUtf8(line));
            }
        });
        if (g_realBoxes) {
            DialogSeam::setMessageAnswer({});
            ErrorReporter::setHook({});
        }
        say(QStringLiteral("logged in"));
    });
    poll->start(20);
}

int runCopy(int argc, char** argv) {
    answerDialogsForTests();
    DialogSeam::setMessageAnswer([](const QString& text, int buttons) {
        say(QStringLiteral("message: ") + text);
        return defaultAnswer(buttons);
    });
    ErrorReporter::setHook([](const QString& text) { say(QStringLiteral("error: ") + text); });
    g_realBoxes = argc > 2 && qstrcmp(argv[2], "--boxes") == 0;
    qAddPreRoutine(driveCopy);
    return RunVantrel(argc, argv);
}

// ---- the test's side ---------------------------------------------------------------------

// A copy of the program (or the real program) running in a data root.
class Copy {
public:
    explicit Copy(const QString& root,
                  const QString& program = QCoreApplication::applicationFilePath(),
                  const QStringList& arguments = {QLatin1String(kCopyArgument)}) {
        m_process.setWorkingDirectory(root);
        m_process.start(program, arguments);
    }
    ~Copy() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits for the line on the copy's output; false when it ended or timed out first.
    bool waitForLine(const QString& line) {
        waitFor(
            [&] {
                read();
                return m_lines.contains(line) || m_process.state() == QProcess::NotRunning;
            },
            20000);
        return m_lines.contains(line);
    }
    void send(const QString& command) { m_process.write((command + QLatin1Char('\n')).toUtf8()); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // Waits for the end; true when it ended by itself (not by a signal) with this code.
    bool endedWith(int code) {
        m_process.waitForFinished(20000);
        read();
        return m_process.state() == QProcess::NotRunning &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }
    bool waitForEnd() { return m_process.waitForFinished(20000); }
    QStringList lines() {
        read();
        return m_lines;
    }
    QString errors() {
        return lines().filter(QRegularExpression(QStringLiteral("^error: "))).join('\n');
    }
    // What the copy wrote to its standard error output.
    QString standardError() {
        read();
        return QString::fromLocal8Bit(m_standardError);
    }

private:
    void read() {
        const QByteArray error = m_process.readAllStandardError();
        std::fputs(error.constData(), stderr); // seen where the test runs, as before
        m_standardError += error;
        m_pending += m_process.readAllStandardOutput();
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }
    QProcess m_process;
    QByteArray m_standardError;
    QByteArray m_pending;
    QStringList m_lines;
};

// A data root with one bookmark whose second search word is empty.
QString seedBookmark(const TempDataRoot& root) {
    QDir().mkpath(root.file(QStringLiteral("Samples")));
    const QString file = root.file(QStringLiteral("Samples/Urls.cds"));
    writeTable(file, QStringLiteral("Urls.cds"),
               {{"example.com", "https://example.com/", "https://example.com/", QVariant(), "Art",
                 "05-Keep"}});
    return file;
}

// Every file and folder under root with its size, time of change and content.
QStringList snapshot(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString entry = info.filePath() + QLatin1Char(' ') + QString::number(info.size()) +
                        QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
        QFile file(info.filePath());
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            entry += QLatin1Char(' ') +
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        entries.append(entry);
    }
    entries.sort();
    return entries;
}
} // namespace

class InstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondCopyRefused();
    void removedLockTakenAgain();
    void copyStartedOnRemovedLockStopsTheFirst();
    void endedSecondCopysRecordKept();
    void lockPlaceTaken_data();
    void lockPlaceTaken();
    void signalEndsThroughClose_data();
    void signalEndsThroughClose();
    void signalSavesWhatWasTyped_data();
    void signalSavesWhatWasTyped();
    void signalDuringASaveKeepsIt_data();
    void signalDuringASaveKeepsIt();
    void signalWritesTheCloseMessageOut_data();
    void signalWritesTheCloseMessageOut();
    void signalOnAReadOnlyTableSaysWhatWasDropped_data();
    void signalOnAReadOnlyTableSaysWhatWasDropped();
    void realProgramEndsAtLogIn_data();
    void realProgramEndsAtLogIn();
};

namespace {
void addSignalRows() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}
} // namespace

void InstanceTest::secondCopyRefused() {
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy first(root.path());
    QVERIFY(first.waitForLine(QStringLiteral("logged in")));
    const QStringList before = snapshot(root.path());

    Copy second(root.path());
    QVERIFY2(second.endedWith(1), qPrintable(second.lines().join('\n')));
    QVERIFY(second.lines().contains(QStringLiteral("message: ") + kRefusal));
    QVERIFY(!second.lines().contains(QStringLiteral("logged in")));
    QCOMPARE(snapshot(root.path()), before); // nothing made, written or removed

    // The first copy goes on working and keeps what it saves.
    first.send(QStringLiteral("post kept"));
    QVERIFY(first.waitForLine(QStringLiteral("posted")));
    first.signal(SIGTERM);
    QVERIFY(first.endedWith(0));
    QCOMPARE(first.errors(), QString());
    QCOMPARE(readColumn(urls, QStringLiteral("Search2")), QStringList{"kept"});
}

// The lock file removed under a running copy: its next save takes the folder again, so a
// second copy is still refused.
void InstanceTest::removedLockTakenAgain() {
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy first(root.path());
    QVERIFY(first.waitForLine(QStringLiteral("logged in")));
    QVERIFY(QFile::remove(root.file(QStringLiteral(".vantrel.lock"))));
    first.send(QStringLiteral("post kept"));
    QVERIFY(first.waitForLine(QStringLiteral("posted")));

    Copy second(root.path());
    QVERIFY2(second.endedWith(1), qPrintable(second.lines().join('\n')));
    QVERIFY(second.lines().contains(QStringLiteral("message: ") + kRefusal));
    first.signal(SIGTERM);
    QVERIFY(first.endedWith(0));
    QCOMPARE(first.errors(), QString());
    QCOMPARE(readColumn(urls, QStringLiteral("Search2")), QStringList{"kept"});
}

// A second copy that got in while the lock file was gone: the first stops writing for good,
// says so in plain words, and what the second saved stays, even once the second has ended.
void InstanceTest::copyStartedOnRemovedLockStopsTheFirst() {
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy first(root.path());
    QVERIFY(first.waitForLine(QStringLiteral("logged in")));
    QVERIFY(QFile::remove(root.file(QStringLiteral(".vantrel.lock"))));
    Copy second(root.path());
    QVERIFY2(second.waitForLine(QStringLiteral("logged in")), qPrintable(second.lines().join('\n')));
    second.send(QStringLiteral("post second"));
    QVERIFY(second.waitForLine(QStringLiteral("posted")));

    first.send(QStringLiteral("post first"));
    QVERIFY(first.waitForLine(QStringLiteral("posted")));
    const QString stopped = QStringLiteral("error: Another copy of Vantrel has started on this "
                                           "data folder, so this copy no longer saves anything");
    QVERIFY2(first.lines().filter(stopped).size() == 1, qPrintable(first.lines().join('\n')));
    QCOMPARE(readColumn(urls, QStringLiteral("Search2")), QStringList{"second"});

    second.signal(SIGTERM);
    QVERIFY(second.endedWith(0));
    QCOMPARE(second.errors(), QString());
    first.signal(SIGTERM); // asked whether to try again, and answered No
    QVERIFY(first.endedWith(0));
    QCOMPARE(readColumn(urls, QStringLiteral("Search2")), QStringList{"second"});
    QVERIFY(!first.errors().contains(QStringLiteral("UNIQUE")));
}

// A second copy that got in while the lock file was gone, saved and ended before the first
// saves again: the first writes its own version, and what the second saved is kept beside the
// file and named.
void InstanceTest::endedSecondCopysRecordKept() {
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy first(root.path());
    QVERIFY(first.waitForLine(QStringLiteral("logged in")));
    QVERIFY(QFile::remove(root.file(QStringLiteral(".vantrel.lock"))));
    {
        Copy second(root.path());
        QVERIFY2(second.waitForLine(QStringLiteral("logged in")),
                 qPrintable(second.lines().join('\n')));
        second.send(QStringLiteral("post second"));
        QVERIFY(second.waitForLine(QStringLiteral("posted")));
        second.signal(SIGTERM);
        QVERIFY(second.endedWith(0));
    }
    first.send(QStringLiteral("post first"));
    QVERIFY(first.waitForLine(QStringLiteral("posted")));
    first.signal(SIGTERM);
    QVERIFY(first.endedWith(0));
    QCOMPARE(first.errors(), QString());

    QCOMPARE(readColumn(urls, QStringLiteral("Search2")), QStringList{"first"});
    const QStringList kept =
        QDir(root.file(QStringLiteral("Samples"))).entryList({"Urls.cds.changed-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = root.file(QStringLiteral("Samples/") + kept.first());
    QCOMPARE(readColumn(keptPath, QStringLiteral("Search2")), QStringList{"second"});
    const QString said = first.lines().join('\n');
    QVERIFY2(said.contains(QStringLiteral("changed by another program")) && said.contains(urls) &&
                 said.contains(keptPath),
             qPrintable(said));
}

void InstanceTest::lockPlaceTaken_data() {
    QTest::addColumn<QString>("what");  // in the lock file's place
    QTest::addColumn<bool>("running"); // put there while a copy runs, or before any starts
    QTest::newRow("a folder before start") << "folder" << false;
    QTest::newRow("a link before start") << "link" << false;
    QTest::newRow("a folder while running") << "folder" << true;
    QTest::newRow("a folder with a file in it while running") << "full folder" << true;
    QTest::newRow("a link while running") << "link" << true;
}

// A folder or a link in the lock file's place lets no copy start; a copy that runs takes the
// place back at its next save (a link is never followed), so the next copy is refused again.
void InstanceTest::lockPlaceTaken() {
    QFETCH(QString, what);
    QFETCH(bool, running);
    TempDataRoot root;
    QTemporaryDir elsewhere;
    const QString urls = seedBookmark(root);
    const QString lock = root.file(QStringLiteral(".vantrel.lock"));
    const QString target = elsewhere.filePath(QStringLiteral("target")); // what a link points to
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a lock");
    }
    const QByteArray targetHash = fileHash(target);
    auto takePlace = [&] {
        QFile::remove(lock);
        if (what == QLatin1String("link"))
            return QFile::link(target, lock);
        if (!QDir().mkdir(lock))
            return false;
        QFile inside(lock + QStringLiteral("/inside"));
        return what == QLatin1String("folder") || inside.open(QIODevice::WriteOnly);
    };
    const QString refused = QStringLiteral("message: Vantrel cannot start on this data folder: its "
                                           "lock file");
    if (!running) {
        QVERIFY(takePlace());
        Copy copy(root.path());
        QVERIFY2(copy.endedWith(1), qPrintable(copy.lines().join('\n')));
        QCOMPARE(copy.lines().filter(refused).size(), 1);
        QVERIFY(copy.lines().contains(lock));
        QVERIFY(!copy.lines().contains(QStringLiteral("logged in")));
        QCOMPARE(fileHash(target), targetHash);
        return;
    }
    Copy first(root.path());
    QVERIFY(first.waitForLine(QStringLiteral("logged in")));
    QVERIFY(takePlace());
    {
        Copy second(root.path());
        QVERIFY2(second.endedWith(1), qPrintable(second.lines().join('\n')));
        QCOMPARE(second.lines().filter(refused).size(), 1);
    }
    first.send(QStringLiteral("post kept"));
    QVERIFY(first.waitForLine(QStringLiteral("posted")));
    const QFileInfo place(lock);
    QVERIFY(place.isFile() && !place.isSymLink());
    QCOMPARE(fileHash(target), targetHash);
    if (what == QLatin1String("full folder")) { // moved aside whole
        const QStringList aside = QDir(root.path()).entryList(
            {".vantrel.lock.moved-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QFileInfo::exists(root.file(aside.first() + QStringLiteral("/inside"))));
    }
    {
        Copy third(root.path());
        QVERIFY2(third.endedWith(1), qPrintable(third.lines().join('\n')));
        QVERIFY(third.lines().contains(QStringLiteral("message: ") + kRefusal));
    }
    first.signal(SIGTERM);
    QVERIFY(first.endedWith(0));
    QCOMPARE(first.errors(), QString());
    QCOMPARE(readColumn(urls, QStringLiteral("Search2")), QStringList{"kept"});
}

void InstanceTest::signalEndsThroughClose_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
    // Killed right after the handler that posted: the lock it leaves must not keep the next
    // start out, and the posted change is written by then only once posts reach the file as
    // they are made.
    QTest::newRow("SIGKILL") << SIGKILL;
}

void InstanceTest::signalEndsThroughClose() {
    QFETCH(int, signalNumber);
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    {
        Copy copy(root.path());
        QVERIFY(copy.waitForLine(QStringLiteral("logged in")));
        copy.send(QStringLiteral("post kept"));
        QVERIFY(copy.waitForLine(QStringLiteral("posted")));
        copy.signal(signalNumber);
        if (signalNumber == SIGKILL)
            QVERIFY(copy.waitForEnd());
        else
            QVERIFY(copy.endedWith(0));
        QCOMPARE(copy.errors(), QString());
    }
    const QStringList stored = readColumn(urls, QStringLiteral("Search2"));

    Copy next(root.path());
    QVERIFY2(next.waitForLine(QStringLiteral("logged in")), qPrintable(next.lines().join('\n')));
    next.signal(SIGTERM);
    QVERIFY(next.endedWith(0));

    QCOMPARE(stored, QStringList{"kept"});
}

void InstanceTest::signalSavesWhatWasTyped_data() {
    addSignalRows();
}

// Nobody is there to answer after a signal: what was typed is saved as the question's Yes
// saves it (a mail being written as a draft), a change a check refuses is dropped with its
// message written out, and the program ends.
void InstanceTest::signalSavesWhatWasTyped() {
    QFETCH(int, signalNumber);
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy copy(root.path());
    QVERIFY(copy.waitForLine(QStringLiteral("logged in")));
    copy.send(QStringLiteral("type  and more"));
    copy.send(QStringLiteral("compose Trip plans|See you at 9"));
    copy.send(QStringLiteral("folder Bad.Name"));
    QVERIFY(waitFor([&] { return copy.lines().count(QStringLiteral("typed")) == 3; }, 20000));
    copy.signal(signalNumber);
    QVERIFY2(copy.endedWith(0), qPrintable(copy.standardError()));
    QCOMPARE(copy.errors(), QString());

    QCOMPARE(readColumn(urls, "Description"), QStringList{"https://example.com/ and more"});
    const QString mail = root.file("Samples/EMail.cds");
    QCOMPARE(readColumn(mail, "Subject"), QStringList{"Trip plans"});
    QCOMPARE(readColumn(mail, "Message"), QStringList{"See you at 9"});
    QCOMPARE(readColumn(mail, "SentReceived"), QStringList{"N"});
    QVERIFY(!readColumn(root.file("Samples/FavFolders.cds"), "Folder").contains("Bad.Name"));
    QVERIFY2(copy.standardError().contains(
                 "You cannot use Backslash or Period or Blanks in Folder Name"),
             qPrintable(copy.standardError()));
}

void InstanceTest::signalDuringASaveKeepsIt_data() {
    addSignalRows();
}

// The signal arrives while the Save button posts: the save goes through, then the program ends.
void InstanceTest::signalDuringASaveKeepsIt() {
    QFETCH(int, signalNumber);
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy copy(root.path());
    QVERIFY(copy.waitForLine(QStringLiteral("logged in")));
    copy.send(QStringLiteral("post %1 kept")
                  .arg(signalNumber == SIGINT    ? "SIGINT"
                       : signalNumber == SIGTERM ? "SIGTERM"
                                                 : "SIGHUP"));
    QVERIFY2(copy.endedWith(0), qPrintable(copy.standardError()));
    QCOMPARE(copy.errors(), QString());
    QCOMPARE(readColumn(urls, QStringLiteral("Search2")), QStringList{"kept"});
}

void InstanceTest::signalWritesTheCloseMessageOut_data() {
    addSignalRows();
}

// A message the close gives (here: a table another copy wrote meanwhile) is written to the
// standard error output after a signal: a box would keep the program and its data folder
// waiting for a click that never comes. This copy shows real boxes once logged in.
void InstanceTest::signalWritesTheCloseMessageOut() {
    QFETCH(int, signalNumber);
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy first(root.path(), QCoreApplication::applicationFilePath(),
               {QLatin1String(kCopyArgument), QStringLiteral("--boxes")});
    QVERIFY(first.waitForLine(QStringLiteral("logged in")));
    QVERIFY(QFile::remove(root.file(QStringLiteral(".vantrel.lock"))));
    {
        Copy second(root.path());
        QVERIFY(second.waitForLine(QStringLiteral("logged in")));
        second.send(QStringLiteral("post second"));
        QVERIFY(second.waitForLine(QStringLiteral("posted")));
        second.signal(SIGTERM);
        QVERIFY(second.endedWith(0));
    }
    first.send(QStringLiteral("type  and first"));
    QVERIFY(first.waitForLine(QStringLiteral("typed")));
    first.signal(signalNumber);
    QVERIFY2(first.endedWith(0), qPrintable(first.standardError()));
    QVERIFY2(first.standardError().contains("changed by another program"),
             qPrintable(first.standardError()));
    QCOMPARE(readColumn(urls, "Description"), QStringList{"https://example.com/ and first"});
}

void InstanceTest::signalOnAReadOnlyTableSaysWhatWasDropped_data() {
    addSignalRows();
}

// A table file made read-only refuses the close's save after a signal. Nobody can make it
// writable then: the program ends without that change, leaves the file as the user set it, and
// says on the standard error output that the change was not saved (not only that it is kept).
void InstanceTest::signalOnAReadOnlyTableSaysWhatWasDropped() {
    QFETCH(int, signalNumber);
    TempDataRoot root;
    const QString urls = seedBookmark(root);
    Copy copy(root.path(), QCoreApplication::applicationFilePath(),
              {QLatin1String(kCopyArgument), QStringLiteral("--boxes")});
    QVERIFY(copy.waitForLine(QStringLiteral("logged in")));
    QVERIFY(QFile::setPermissions(urls, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    copy.send(QStringLiteral("type  and more"));
    QVERIFY(copy.waitForLine(QStringLiteral("typed")));
    copy.signal(signalNumber);
    QVERIFY2(copy.endedWith(0), qPrintable(copy.standardError()));
    QVERIFY2(copy.standardError().contains("Urls.cds cannot be written"),
             qPrintable(copy.standardError()));
    QVERIFY2(copy.standardError().contains("Vantrel quit without these changes."),
             qPrintable(copy.standardError()));
    QCOMPARE(QFileInfo(urls).permissions() &
                 (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(readColumn(urls, "Description"), QStringList{"https://example.com/"});
}

void InstanceTest::realProgramEndsAtLogIn_data() {
    addSignalRows();
}

// The program itself, waiting at the log-in dialog: it ends as if the log-in were cancelled.
void InstanceTest::realProgramEndsAtLogIn() {
    QFETCH(int, signalNumber);
    TempDataRoot root;
    Copy program(root.path(), qEnvironmentVariable("VANTREL_BUILD_DIR") + "/vantrel", {});
    // The program's folders are made as the main window is created, before the log-in.
    QVERIFY(waitFor([&] { return QFileInfo(root.file("Favorites")).isDir(); }, 20000));
    program.signal(signalNumber);
    QVERIFY(program.endedWith(0));
    QVERIFY(!QFileInfo::exists(root.file("Users.cds"))); // nobody logged in
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], kCopyArgument) == 0)
        return runCopy(argc, argv);
    QCoreApplication app(argc, argv);
    InstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instance.moc"
