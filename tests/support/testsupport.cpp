/*
 * Shared test helpers for the program. A temporary data root becomes the current directory, and a
 * small tmpfs covers the disk-full and read-only cases. Dialogs are answered automatically, and a
 * wrapper creates the forms and waits for the log-in. Further helpers write and read tables, act
 * on the UI (tile clicks, drops, list selection), capture opened URLs and read back recorded
 * dialogs. Memory growth is measured from /proc. ProgramUnderTest installs the dialog answers
 * before the forms exist, and SessionPerTest pairs a fresh data root with one program for each
 * test.
 */
#include "support/testsupport.h"

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/Vantrel.h"
#include "forms/TableCatalogue.h"
#include "platform/tiles/TileList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <algorithm>

TempDataRoot::TempDataRoot() : m_previous(QDir::currentPath()) {
    // The program finds its data files relative to the current directory, so the root is made
    // current for the object's life. The destructor restores the previous directory.
    QDir::setCurrent(m_dir.path());
}

TempDataRoot::~TempDataRoot() {
    QDir::setCurrent(m_previous);
}

SmallDisk::SmallDisk(const QString& size) {
    // The mount counts only when the folder was created and mount exits with 0. Otherwise
    // m_mounted stays false and the folder remains an ordinary directory.
    m_mounted = m_dir.isValid() && QProcess::execute(QStringLiteral("mount"),
                                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                      QStringLiteral("-o"),
                                                      QStringLiteral("size=%1,mode=0700").arg(size),
                                                      QStringLiteral("tmpfs"), m_dir.path()}) == 0;
}

SmallDisk::~SmallDisk() {
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
}

// Unbuffered 4096-byte writes go on until one comes up short, which means the disk is full. The
// file is opened for append, so repeated calls keep growing it. False comes back only when the
// file cannot be opened.
bool SmallDisk::fill() {
    QFile filler(file(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    return true;
}

void SmallDisk::unfill() {
    QFile::remove(file(QStringLiteral(".filler")));
}

bool SmallDisk::setReadOnly(bool on) {
    // A remount flips the whole tmpfs, so this only has an effect on a mount made by the
    // constructor.
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-o"),
                              on ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                              m_dir.path()}) == 0;
}

void answerDialogsForTests() {
    // The seam is reset first, then the reporter's hook swallows each error so that none is shown,
    // and message boxes get defaultAnswer.
    DialogSeam::reset();
    ErrorReporter::clear();
    ErrorReporter::setHook([](const QString&) {});
    DialogSeam::setMessageAnswer(
        [](const QString&, int buttons) { return defaultAnswer(buttons); });
    // Unless a test answers them itself, modal windows are confirmed with their OK button
    // (the log-in then takes the user it offers).
    DialogSeam::setModalDriver([](QDialog* dialog) {
        // Dialogs without a child named OKBtn are left untouched by this driver.
        if (auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("OKBtn")))
            ok->click();
    });
}

int defaultAnswer(int buttons) {
    // A box with an OK button gets mrOk. Any other box, such as Yes/No, gets mrNo.
    return (buttons & mbOK) ? int(mrOk) : int(mrNo);
}

ProgramUnderTest::ProgramUnderTest() {
    // The answers are installed before CreateForms, so dialogs raised while the forms are built,
    // such as the log-in, are already answered.
    answerDialogsForTests();
    CreateForms();
}

ProgramUnderTest::~ProgramUnderTest() {
    // The forms go before the seams are reset, so dialogs raised during teardown are still
    // answered.
    DestroyForms();
    DialogSeam::reset();
    ErrorReporter::setHook(nullptr);
}

bool ProgramUnderTest::showAndLogIn() {
    Corvel1->show();
    // The log-in is done once the title contains " - ". A program that ended while waiting gives
    // false, even if the title matched, and so does a timeout.
    return waitFor([] {
               return Corvel1->ProgramEnded() ||
                      Corvel1->windowTitle().contains(QStringLiteral(" - "));
           }) &&
           !Corvel1->ProgramEnded();
}

void SessionPerTest::begin() {
    m_root = std::make_unique<TempDataRoot>();
}

void SessionPerTest::end() {
    // The program is released before the root, so it closes its files while its data folder still
    // exists. The current directory then moves to the temp path.
    m_program.reset();
    m_root.reset();
    QDir::setCurrent(QDir::tempPath());
}

bool SessionPerTest::logIn() {
    m_program = std::make_unique<ProgramUnderTest>();
    return m_program->showAndLogIn();
}

QStringList ProgramUnderTest::errors() const {
    return ErrorReporter::reported();
}

void writeTable(const QString& path, const QString& catalogueName,
                const QList<QVariantList>& rows) {
    TClientDataSet table;
    // The field definitions come from the named catalogue entry. Value i of a row goes to Fields(i
    // + 1), so the rows never set field 0. Invalid values and fields past a row's length keep
    // their defaults.
    table.setFieldDefs(TableCatalogue::Fields(catalogueName));
    table.setFileName(path);
    table.CreateDataSet();
    for (const QVariantList& row : rows) {
        table.Append();
        for (int i = 0; i < row.size(); ++i)
            if (row[i].isValid())
                table.Fields(i + 1)->setValue(row[i]);
        table.Post();
    }
    table.SaveToFile();
    table.Close();
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty array, so two missing files compare equal.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList readColumn(const QString& path, const QString& field) {
    TClientDataSet table;
    table.setFileName(path);
    table.Open();
    QStringList values;
    for (table.First(); !table.Eof(); table.Next())
        values.append(table.FieldByName(field)->AsString());
    table.Close();
    return values;
}

QStringList tableRows(const QString& path) {
    TClientDataSet table;
    table.setFileName(path);
    table.Open();
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList fields;
        for (int i = 0; i < table.FieldCount(); ++i)
            fields.append(table.Fields(i)->IsNull() ? "<null>" : table.Fields(i)->AsString());
        rows.append(fields.join('|'));
    }
    table.Close();
    return rows;
}

QStringList tileCaptions(TTileList* list) {
    QStringList captions;
    for (int i = 0; i < list->Count(); ++i)
        captions.append(list->Caption(i));
    return captions;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested first, so one that is already true returns without waiting. The
    // deadline is checked only after a false result, between short slices of event processing.
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

void changeUserTo(const QString& user) {
    // This replaces the OK-clicking driver for every later modal window. Only the log-in dialog
    // gets an answer; any other modal window is no longer confirmed.
    DialogSeam::setModalDriver([user](QDialog* dialog) {
        if (dialog != DBLogin1)
            return;
        DBLogin1->UserID->setText(user);
        DBLogin1->OKBtn->click();
    });
    Corvel1->ChangeUsers();
}

void clickTile(TTileList* list, const QString& caption) {
    QWidget* tab = list->parentWidget();
    // The walk goes up to the enclosing page whose name begins with "TabItem", which is then shown
    // so the tiles can be laid out.
    while (tab && !tab->objectName().startsWith("TabItem"))
        tab = tab->parentWidget();
    Corvel1->TabControl1->setCurrentWidget(tab);
    const int i = tileCaptions(list).indexOf(caption);
    // On failure QVERIFY2 returns from this helper only, so the calling test goes on unless it
    // checks for the failure.
    QVERIFY2(i >= 0, qPrintable(caption));
    // For example, with 10 tiles per page, index 23 is on page 2. qMax keeps a count of 0 from
    // dividing by zero. processEvents then lays out the new page before TileRect is read.
    list->setPageIndex(i / qMax(1, list->TilesPerPage()));
    QCoreApplication::processEvents();
    const QRect r = list->TileRect(i);
    QVERIFY(r.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

OpenedPages::OpenedPages() {
    // openUrl calls for these three schemes go to this object's open slot and are recorded instead
    // of opened. The destructor unregisters them so later tests get the defaults.
    for (const char* s : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(s, this, "open");
}

OpenedPages::~OpenedPages() {
    for (const char* s : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(s);
}

void OpenedPages::open(const QUrl& url) {
    urls.append(url);
    opened.append(url.toString());
}

Qt::DropAction dropOn(QWidget* target, const QMimeData* data) {
    const QPoint pos(5, 5);
    const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;
    // The drop is sent only when the enter event was accepted, at the same point with the same
    // offered actions. The result is the action the target chose, or IgnoreAction.
    QDragEnterEvent enter(pos, offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(QPointF(pos), offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

std::unique_ptr<QMimeData> linkAsText(const QString& url) {
    auto data = std::make_unique<QMimeData>();
    data->setText(url);
    return data;
}

std::unique_ptr<QMimeData> linksAsFiles(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    data->setText(QStringLiteral("ignored when there are file names"));
    return data;
}

void selectEntry(QListWidget* list, const QString& text) {
    list->clearSelection();
    const auto found = list->findItems(text, Qt::MatchExactly);
    if (!found.isEmpty())
        list->setCurrentItem(found.first());
}

QString selectedEntry(const QListWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

QStringList messages() {
    QStringList texts;
    for (const DialogSeam::Record& r : DialogSeam::records())
        if (r.kind == "message")
            texts.append(r.text);
    return texts;
}

QStringList lastFileDialog() {
    const QList<DialogSeam::Record>& records = DialogSeam::records();
    // The search runs from the newest record back. The last open, save or folder dialog gives its
    // kind, text, filter and selected filter, and an empty list means there was none.
    for (auto r = records.crbegin(); r != records.crend(); ++r)
        if (r->kind == "open" || r->kind == "save" || r->kind == "folder")
            return {r->kind, r->text, r->filter, r->selectedFilter};
    return {};
}

qint64 MemoryWatch::status(const char* key) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    // The values are in kB, so "VmRSS: 13540 kB" gives 13540 × 1024 = 13864960 bytes. A missing
    // file or key gives -1.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) // "VmRSS:     13540 kB"
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

MemoryWatch::MemoryWatch() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) // "5" resets the peak resident size
        clear.write("5");
    // The baseline is taken right after the peak reset, so the peak counts only from here.
    m_start = status("VmRSS");
}

qint64 MemoryWatch::growth() const {
    // Taking the larger of peak and current keeps a spike freed before this call. For example, a
    // start of 10 MB, a peak of 25 MB and a current 12 MB give 15 MB.
    return std::max(status("VmHWM"), status("VmRSS")) - m_start;
}
