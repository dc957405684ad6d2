// Internet Shortcut files and the transfer between the favorites folder and the bookmarks:
// the shortcut writer and reader, the breadth-first walk of the favorites folder, the import of
// its directories and shortcuts as bookmark folders and bookmarks, and the export of the
// bookmark folders and bookmarks as directories and shortcut files.
//
// Every name taken from the tables or the disk becomes exactly one path component inside the
// favorites folder; a name that cannot is skipped and counted, and the status line says how
// many were.

#include "core/Corvel.h"

#include "organizer/UrlText.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <stdexcept>

namespace {
const QString kShortcutMasks = QStringLiteral("*.URL");
constexpr int kLongestListedPath = 250;      // a longer directory path is not walked
constexpr int kLongestFilePath = 255;        // a shortcut of a longer path is not imported
constexpr qint64 kShortcutReach = 64 * 1024; // a shortcut is a few lines: no more is read

// A bookmark as the export writes it.
struct ExportedBookmark {
    QString name, url;
};
// The bookmarks of each (parent, folder) pair, in the table's order.
using BookmarkGroups = QHash<QString, QList<ExportedBookmark>>;
QString groupKey(const QString& parent, const QString& folder) {
    return parent + QChar(0) + folder;
}
// The groups of the export under way; AddURLFiles on its own reads the table.
const BookmarkGroups* s_exportGroups = nullptr;

// Puts a table's index, filter and current record back when the scope ends.
class KeptView {
public:
    explicit KeptView(TClientDataSet* table)
        : m_table(table), m_index(table->IndexFieldNames()), m_filter(table->Filter()),
          m_filtered(table->Filtered()),
          m_id(table->IsEmpty() ? QVariant() : table->Fields(0)->Value()) {}
    ~KeptView() {
        try {
            if (m_table->IndexFieldNames() != m_index)
                m_table->setIndexFieldNames(m_index);
            if (m_table->Filter() != m_filter)
                m_table->setFilter(m_filter);
            m_table->setFiltered(m_filtered);
            if (m_id.isValid())
                m_table->Locate(QStringLiteral("ID"), m_id);
        } catch (...) {
            // the table was closed meanwhile: nothing to put back
        }
    }
    KeptView(const KeptView&) = delete;
    KeptView& operator=(const KeptView&) = delete;

private:
    TClientDataSet* m_table;
    QString m_index, m_filter;
    bool m_filtered;
    QVariant m_id;
};

// The hour-glass for the life of the object.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Lets the window repaint during a long run. Pending events are processed at most every 100
// ms: each round would also write the records posted since the last one in a transaction of
// their own, and thousands of those would take far longer than the run itself.
QElapsedTimer s_lastRound; // invalid: the next call processes the events at once
void keepWindowAlive() {
    if (!s_lastRound.isValid() || s_lastRound.elapsed() >= 100) {
        QCoreApplication::processEvents();
        s_lastRound.restart();
    }
}

BookmarkGroups groupBookmarks(TClientDataSet* bookmarks) {
    const KeptView kept(bookmarks);
    bookmarks->setFiltered(false);
    const int name = bookmarks->FieldByName(QStringLiteral("LocationName"))->Index();
    const int url = bookmarks->FieldByName(QStringLiteral("URL"))->Index();
    const int parent = bookmarks->FieldByName(QStringLiteral("ParentFldr"))->Index();
    const int folder = bookmarks->FieldByName(QStringLiteral("Folder"))->Index();
    BookmarkGroups groups;
    for (int row = 0; row < bookmarks->RecordCount(); ++row)
        groups[groupKey(bookmarks->ViewText(row, parent), bookmarks->ViewText(row, folder))].append(
            {bookmarks->ViewText(row, name), bookmarks->ViewText(row, url)});
    return groups;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Shortcut files

bool TCorvel1::CreateNewFavorite(const QString& dir, const QString& name, const QString& url) {
    QString shown = name;
    const qsizetype delim = shown.indexOf(FILE_DELIM);
    if (delim >= 0)
        shown = shown.left(delim) + QStringLiteral(".Url");
    QString fileName = shown.trimmed();
    // A name that already ends in the shortcut extension, in any case (as an imported file's
    // name does), is the file's own name: the export writes back to that file.
    if (!fileName.endsWith(QLatin1String(".url"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".Url");
    if (!IsPlainName(fileName)) {
        RefuseName(name);
        return false;
    }
    const QString path = dir + fileName;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    if (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
        RefuseName(name); // its folder could not be made
        return false;
    }
    if (!InsideFavorites(QFileInfo(path).absolutePath())) {
        RefuseName(name);
        return false;
    }
    QFile file(path);
    // One line each: an address can never add lines of its own to the file.
    const QString line = WithoutControlCharacters(url);
    const QByteArray content =
        (QStringLiteral("[Default]\nBASEURL=") + line +
         QStringLiteral("\n[InternetShortcut]\nURL=") + line + QStringLiteral("\n"))
            .toLocal8Bit();
    // A new file only: an existing one, or a link put there meanwhile, is never written through.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
        file.write(content) == content.size() && file.flush()) {
        file.close();
        Label1->setText(QStringLiteral("Added to Favorites - ") + shown);
        return true;
    }
    file.close();
    Label1->setText(QStringLiteral("Did Not Add to Favorites - ") + shown);
    return false;
}

QString TCorvel1::GetFavorites(const QString& path) {
    const QString fileName = path.mid(path.lastIndexOf(FILE_DELIM) + 1);
    const qsizetype period = fileName.lastIndexOf(QLatin1Char('.'));
    if (period < 0 || fileName.mid(period).trimmed().toUpper() != QLatin1String(".URL"))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            (QStringLiteral("Cannot open the shortcut file ") + path).toStdString());
    const QByteArray head = file.read(kShortcutReach);
    for (const QByteArray& bytes : head.split('\n')) {
        const QString line = QString::fromLocal8Bit(bytes);
        if (line.startsWith(QLatin1String("URL")) || line.startsWith(QLatin1String("BASEURL"))) {
            const QString trimmed = WithoutControlCharacters(line).trimmed();
            const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
            return equals < 0 ? QString() : trimmed.mid(equals + 1);
        }
    }
    return QString();
}

bool TCorvel1::FilterFiles(const QString& name) {
    const qsizetype period = name.lastIndexOf(QLatin1Char('.'));
    if (period < 0)
        return false;
    const QString extension = name.mid(period).toUpper();
    const QStringList masks = kShortcutMasks.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < masks.size() && i < 26; ++i)
        if (masks.at(i).mid(1).toUpper() == extension)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The walk

void TCorvel1::BldFavTree() {
    DoDir(STARTPATH);
    std::fill(FIND_ARR.begin(), FIND_ARR.end(), QString());
    FINDARR_POS = 0;
    FINDARR_CTN = 0;
    m_findPaths.clear();
    m_findSet.clear();
    BldFindArr(STARTPATH);
    while (FINDARR_CTN > FINDARR_POS && FINDARR_CTN < TOTFINDARR) {
        if (!FIND_ARR[size_t(FINDARR_POS)].isEmpty())
            BldFindArr(m_findPaths.at(FINDARR_POS));
        ++FINDARR_POS;
    }
}

void TCorvel1::BldFindArr(const QString& path) {
    if (!QFileInfo(path).isDir())
        return;
    // Linked directories are not followed: the walk stays inside the favorites folder.
    QDirIterator folders(path, {QStringLiteral("*")},
                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (folders.hasNext() && FINDARR_CTN < TOTFINDARR && FINDARR_CTN < int(FIND_ARR.size())) {
        const QString full = folders.next();
        // A path cut short would name another directory: a long one is left out.
        if (full.size() > kLongestListedPath)
            continue;
        const QString lower = full.toLower();
        if (ChkDupFindArr(lower))
            continue;
        FIND_ARR[size_t(FINDARR_CTN)] = lower;
        m_findPaths.append(full);
        m_findSet.insert(lower);
        ++FINDARR_CTN;
    }
    keepWindowAlive();
}

bool TCorvel1::ChkDupFindArr(const QString& path) {
    return m_findSet.contains(path);
}

// ---------------------------------------------------------------------------------------------
// Import

int TCorvel1::GetParentRecID(const QString& parent, const QString& folder) {
    ClientDataSet13->setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
    if (ClientDataSet13->Locate(QStringLiteral("ParentFldr;Folder"), QVariantList{parent, folder}))
        return ClientDataSet13->Fields(0)->AsInteger();
    ClientDataSet13->setIndexFieldNames(QStringLiteral("Folder"));
    if (ClientDataSet13->Locate(QStringLiteral("Folder"), parent))
        return ClientDataSet13->Fields(0)->AsInteger();
    return -1;
}

void TCorvel1::AddtoBKMFolders(const QString& parent, const QString& folder, int parentId) {
    if (ClientDataSet13->Locate(QStringLiteral("ParentFldr;Folder"), QVariantList{parent, folder}))
        return;
    {
        SKIP_FLG = true;
        const auto clearSkip = qScopeGuard([this] { SKIP_FLG = false; });
        ClientDataSet13->Append();
        ClientDataSet13->Fields(1)->setAsString(parent);
        ClientDataSet13->Fields(2)->setAsString(folder);
        ClientDataSet13->Fields(3)->setAsInteger(parentId);
        ClientDataSet13->Fields(5)->setAsString(QStringLiteral("B"));
        ClientDataSet13->Post(); // the table writes what was posted at the next event round
    }
    Label1->setText(QStringLiteral("Added Folder - ") + folder + QStringLiteral(" to ") + parent);
    keepWindowAlive();
}

void TCorvel1::GetFavoriteURLs(const QString& parentName, const QString& dir) {
    QString folder = dir.mid(dir.lastIndexOf(FILE_DELIM2) + 1);
    if (dir == STARTPATH && parentName.trimmed().isEmpty())
        folder.clear();
    ImportDirectory(parentName, folder, dir);
}

void TCorvel1::ImportDirectory(const QString& parentName, const QString& folder,
                               const QString& dir) {
    // Every shortcut of the directory goes to the same folder.
    const int folderId = GetParentRecID(parentName, folder);
    const int longestUrl = ClientDataSet2->FieldByName(QStringLiteral("URL"))->Size();
    QDirIterator files(dir, {QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (files.hasNext()) {
        const QString full = files.next();
        if (full.size() >= kLongestFilePath || !FilterFiles(full))
            continue;
        const QString fileName = files.fileName();
        const QString url = GetFavorites(dir + FILE_DELIM2 + fileName);
        if (url.size() > longestUrl) { // it would be cut, and lead elsewhere
            RefuseName(fileName);
            continue;
        }
        AddURLstoBKMFolders(parentName, folder, fileName, url, folderId);
    }
}

void TCorvel1::AddURLstoBKMFolders(const QString& parentName, const QString& folder,
                                   const QString& fileName, const QString& url, int folderId) {
    // A shortcut imported before (or written by an export) is there already: the same address
    // in the same folder (a shortcut without an address, the same name too).
    if (m_transferring &&
        (url.isEmpty() ? ClientDataSet2->Locate(QStringLiteral("ParentFldr;Folder;URL;LocationName"),
                                                QVariantList{parentName, folder, url, fileName})
                       : ClientDataSet2->Locate(QStringLiteral("ParentFldr;Folder;URL"),
                                                QVariantList{parentName, folder, url})))
        return;
    {
        SKIP_FLG = true;
        const auto clearSkip = qScopeGuard([this] { SKIP_FLG = false; });
        TClientDataSet* t = ClientDataSet2;
        t->Append();
        t->FieldByName(QStringLiteral("LocationName"))->setAsString(fileName);
        t->FieldByName(QStringLiteral("URL"))->setAsString(url);
        t->FieldByName(QStringLiteral("Description"))
            ->setAsString(fileName + QStringLiteral(" Description"));
        t->FieldByName(QStringLiteral("URLIconLoct"))->setAsString(QString());
        t->FieldByName(QStringLiteral("Group"))->setAsString(SETCURGROUP);
        t->FieldByName(QStringLiteral("Priority"))->setAsString(SETCURPRIORITY);
        t->FieldByName(QStringLiteral("Search1"))->setAsString(fileName);
        t->FieldByName(QStringLiteral("ParentFldr"))->setAsString(parentName);
        t->FieldByName(QStringLiteral("Folder"))->setAsString(folder);
        t->FieldByName(QStringLiteral("FolderID"))->setAsLargeInt(folderId);
        t->FieldByName(QStringLiteral("DateCreated"))->setAsString(FlopDate(Clock::Now()));
        t->Post();
    }
    Label1->setText(QStringLiteral("Added URL - ") + fileName + QStringLiteral(" to ") +
                    parentName + QStringLiteral(" / ") + folder);
    keepWindowAlive();
}

void TCorvel1::RefuseName(const QString&) {
    ++m_refusedNames;
}

namespace {
// Whether an import or export may start: none runs, both tables are open and the user answers
// the question with Yes.
bool mayStart(bool running, const TClientDataSet* bookmarks, const TClientDataSet* folders,
              const QString& question) {
    return !running && bookmarks->Active() && folders->Active() &&
           MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes;
}

// One import or export under way: marked as running, its skipped names counted from 0, the
// hour-glass shown and the window repainted at once; undone however the run ends.
class TransferRun {
public:
    TransferRun(bool& running, int& refused) : m_running(running) {
        running = true;
        refused = 0;
        s_lastRound.invalidate();
    }
    ~TransferRun() { m_running = false; }
    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;

private:
    bool& m_running;
    const BusyCursor m_busy;
};

// What the status line adds when names were skipped.
QString skippedNote(int count) {
    return count == 0 ? QString()
                      : QStringLiteral(" - %1 names skipped: not a plain file or folder name, "
                                       "or too long")
                            .arg(count);
}
} // namespace

void TCorvel1::ImpFavBtnClick() {
    if (!mayStart(m_transferring, ClientDataSet2, ClientDataSet13,
                  QStringLiteral("Do You want to Add Windows Favorites to Your Url and Password "
                                 "Bookmarks ?")))
        return;
    const TransferRun run(m_transferring, m_refusedNames);
    {
        {
            const KeptView keptBookmarks(ClientDataSet2);
            const DisabledControls stillBookmarks(ClientDataSet2);
            const DisabledControls stillFolders(ClientDataSet13);
            // Every bookmark counts when a shortcut is looked up, whatever the tab shows.
            ClientDataSet2->setFiltered(false);
            ClientDataSet2->setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
            const int prefix = int(STARTPATH.size()) + 1;
            for (int i = 0; i < FINDARR_CTN && i < m_findPaths.size(); ++i) {
                const QString& onDisk = m_findPaths.at(i);
                // Folder names as they are on disk: the export writes back to these folders.
                const QStringList names =
                    onDisk.mid(prefix).split(FILE_DELIM, Qt::KeepEmptyParts);
                const int longest = ClientDataSet13->Fields(2)->Size();
                bool plain = true;
                for (const QString& n : names)
                    plain = plain && IsPlainName(n) && n.size() <= longest;
                if (!plain) {
                    RefuseName(onDisk);
                    continue;
                }
                AddtoBKMFolders(QString(), names.first(), 0);
                for (int j = 1; j < names.size(); ++j) {
                    try {
                        AddtoBKMFolders(names.at(j - 1), names.at(j),
                                        GetParentRecID(names.at(j - 1), names.at(j)));
                    } catch (const std::exception&) {
                        // this step is skipped; the import goes on
                    }
                }
                try {
                    ImportDirectory(names.size() > 1 ? names.at(names.size() - 2) : QString(),
                                    names.last(), onDisk);
                } catch (const std::exception&) {
                    // the rest of this directory is skipped
                }
            }
            GetFavoriteURLs(QString(), STARTPATH);
        }
        ClientDataSet13->Close();
        OpenDataFile13();
        LoadFavFolders();
        Label1->setText(QStringLiteral("Folder and Urls Added to Bookmarks") +
                        skippedNote(m_refusedNames));
        Label1->setVisible(true);
        QCoreApplication::processEvents();
    }
    TabControl1->setCurrentWidget(TabItem2);
}

// ---------------------------------------------------------------------------------------------
// Export

QString TCorvel1::GetParentPath(const QString& name) {
    QString path = name;
    QString current = name;
    QSet<QString> met{name};
    while (ClientDataSet13->Locate(QStringLiteral("Folder"), current)) {
        const QString parent = ClientDataSet13->Fields(1)->AsString();
        // A folder that is its own ancestor ends the path where the name comes round again.
        if (parent.isEmpty() || met.contains(parent))
            break;
        met.insert(parent);
        current = parent;
        path = current + FILE_DELIM + path;
    }
    return path;
}

namespace {
// Whether every name of a folder path is a plain name.
bool plainPath(const QString& path, const QString& delim) {
    if (path.isEmpty())
        return true;
    for (const QString& name : path.split(delim, Qt::KeepEmptyParts))
        if (!TCorvel1::IsPlainName(name))
            return false;
    return true;
}
} // namespace

void TCorvel1::CreateFoldersFrBookMarks(const QString& base, const QString& folder) {
    if (!plainPath(base, FILE_DELIM) || (!folder.isEmpty() && !IsPlainName(folder))) {
        RefuseName(folder);
        return;
    }
    const QString dir = base.isEmpty() ? STARTPATH : STARTPATH + FILE_DELIM + base;
    if (folder.isEmpty())
        return;
    if (!QFileInfo(dir).isDir()) {
        RefuseName(folder); // the folder above could not be made
        return;
    }
    const QString made = dir + FILE_DELIM + folder;
    if (QFileInfo(made).isDir())
        return;
    if (!InsideFavorites(dir)) {
        RefuseName(folder);
        return;
    }
    if (!QDir().mkdir(made))
        throw std::runtime_error(
            (QStringLiteral("Cannot create the folder ") + made).toStdString());
}

void TCorvel1::AddURLFiles(const QString& base, const QString& parentName,
                           const QString& folderName) {
    if (!plainPath(base, FILE_DELIM) || (!folderName.isEmpty() && !IsPlainName(folderName))) {
        RefuseName(folderName);
        return;
    }
    QString dir = STARTPATH + FILE_DELIM;
    if (!base.isEmpty())
        dir += base + FILE_DELIM;
    if (!folderName.isEmpty())
        dir += folderName + FILE_DELIM;
    const BookmarkGroups own = s_exportGroups ? BookmarkGroups() : groupBookmarks(ClientDataSet2);
    const BookmarkGroups& groups = s_exportGroups ? *s_exportGroups : own;
    for (const ExportedBookmark& b : groups.value(groupKey(parentName, folderName)))
        CreateNewFavorite(dir, b.name, b.url);
}

void TCorvel1::ExpFavBtnClick() {
    if (!mayStart(m_transferring, ClientDataSet2, ClientDataSet13,
                  QStringLiteral("Do You want to Add Your Url Bookkmarks to Windows and Internet "
                                 "Explorer Favorites ?")))
        return;
    const TransferRun run(m_transferring, m_refusedNames);
    {
        const KeptView keptFolders(ClientDataSet13);
        const DisabledControls stillFolders(ClientDataSet13);
        const BookmarkGroups groups = groupBookmarks(ClientDataSet2);
        s_exportGroups = &groups;
        const auto forgetGroups = qScopeGuard([] { s_exportGroups = nullptr; });

        // The second cursor reads the file: what the folder table holds is written first.
        ClientDataSet13->SaveToFile();
        ClientDataSet13b->setFileName(ClientDataSet13->FileName());
        ClientDataSet13b->Open();
        const auto closeSecond = qScopeGuard([this] { ClientDataSet13b->CloseWithoutSaving(); });
        ClientDataSet13b->setIndexFieldNames(ClientDataSet13->IndexFieldNames());
        ClientDataSet13b->setFiltered(false);
        ClientDataSet13b->First();
        ClientDataSet13->setFiltered(false);
        ClientDataSet13->First();
        struct ExportedFolder {
            QString parent, folder, base;
            qsizetype depth;
        };
        QList<ExportedFolder> walk;
        for (; !ClientDataSet13b->Eof(); ClientDataSet13b->Next()) {
            const QString parent = ClientDataSet13b->Fields(1)->AsString();
            const QString folder = ClientDataSet13b->Fields(2)->AsString();
            const QString base = parent.isEmpty() ? QString() : GetParentPath(parent);
            walk.append({parent, folder, base, base.isEmpty() ? 0 : base.count(FILE_DELIM) + 1});
        }
        // A folder's directory is made after its parent's, whatever order the names sort in.
        std::stable_sort(walk.begin(), walk.end(),
                         [](const ExportedFolder& a, const ExportedFolder& b) {
                             return a.depth < b.depth;
                         });
        for (const ExportedFolder& f : walk) {
            CreateFoldersFrBookMarks(f.base, f.folder);
            if (!f.folder.isEmpty())
                AddURLFiles(f.base, f.parent.trimmed(), f.folder.trimmed());
        }
        AddURLFiles(QString(), QString(), QString());
    }
    BldFavTree();
    Label1->setText(QStringLiteral("Url Files added to Favorites") + skippedNote(m_refusedNames));
    Label1->setVisible(true);
    TabControl1->setCurrentWidget(TabItem1);
}
