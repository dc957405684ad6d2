// Internet Shortcut files and the transfer between the favorites folder and the bookmarks:
// the shortcut writer and reader, the breadth-first walk of the favorites folder, the import of
// its directories and shortcuts as bookmark folders and bookmarks, and the export of the
// bookmark folders and bookmarks as directories and shortcut files.
//
// Every name taken from the tables or the disk becomes exactly one path component inside the
// favorites folder; a folder name that cannot is skipped and counted, and the status line says
// how many were. Each bookmark gets a visible file of its own ("Name (2).Url" when the name is
// taken); what an export still leaves out is counted in the status line with its reason.

#include "core/Corvel.h"

#include "organizer/UrlText.h"
#include "platform/system/Clock.h"
#include "platform/system/FreeName.h"
#include "platform/table/KeptView.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

namespace {
const QString kShortcutMasks = QStringLiteral("*.URL");
constexpr int kLongestListedPath = 250;      // a longer directory path is not walked
constexpr int kLongestFilePath = 255;        // a shortcut of a longer path is not imported
constexpr qint64 kShortcutReach = 64 * 1024; // a shortcut is a few lines: no more is read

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

// The folder table as the transfers see it. A folder hangs under the folder its PrntFolderID
// names when that folder bears its ParentFldr name; otherwise (a row written without the ID)
// under the first folder of that name. A folder that has a ParentFldr name and no folder of
// that name, or that is its own ancestor, cannot be reached from the top.
class FolderTree {
public:
    static constexpr qint64 kTop = 0;      // the favorites folder itself
    static constexpr qint64 kNowhere = -1; // no folder fits

    explicit FolderTree(TClientDataSet* folders) {
        const KeptView kept(folders);
        folders->setFiltered(false);
        const int id = folders->FieldByName(QStringLiteral("ID"))->Index();
        const int parent = folders->FieldByName(QStringLiteral("ParentFldr"))->Index();
        const int name = folders->FieldByName(QStringLiteral("Folder"))->Index();
        const int parentId = folders->FieldByName(QStringLiteral("PrntFolderID"))->Index();
        for (int row = 0; row < folders->RecordCount(); ++row)
            remember(folders->ViewText(row, id).toLongLong(), folders->ViewText(row, parent),
                     folders->ViewText(row, name), folders->ViewText(row, parentId).toLongLong());
        for (auto it = m_byId.cbegin(); it != m_byId.cend(); ++it)
            keepLowest(m_children, childKey(parentOf(it.value()), it.value().name), it.key());
    }

    // The folder named name directly under the folder parent, or kNowhere.
    qint64 child(qint64 parent, const QString& name) const {
        return m_children.value(childKey(parent, name), kNowhere);
    }

    // A folder just added under parent (which bears the name parentName).
    void add(qint64 id, const QString& parentName, const QString& name, qint64 parent) {
        remember(id, parentName, name, parent);
        keepLowest(m_children, childKey(parent, name), id);
    }

    // The folder a bookmark of these names and folder number lies in: kTop for none named,
    // the numbered folder when it bears these names, else the first folder of these names.
    qint64 holder(const QString& parentName, const QString& name, qint64 folderId) const {
        if (parentName.trimmed().isEmpty() && name.trimmed().isEmpty())
            return kTop;
        const auto numbered = m_byId.constFind(folderId);
        if (numbered != m_byId.cend() && numbered->parentName == parentName &&
            numbered->name == name)
            return folderId;
        return m_firstOfPair.value(pairKey(parentName.trimmed(), name.trimmed()), kNowhere);
    }

    // The names from the top folder down to the folder id, or nothing when it cannot be
    // reached from the top.
    QStringList path(qint64 id) const {
        QStringList names;
        QSet<qint64> met;
        while (id != kTop) {
            const auto f = m_byId.constFind(id);
            if (f == m_byId.cend() || met.contains(id))
                return {};
            met.insert(id);
            names.prepend(f->name);
            id = parentOf(*f);
        }
        return names;
    }

private:
    struct Folder {
        QString parentName, name;
        qint64 parentId = 0;
    };
    static QString pairKey(const QString& parentName, const QString& name) {
        return parentName + QChar(0) + name;
    }
    static QString childKey(qint64 parent, const QString& name) {
        return QString::number(parent) + QChar(0) + name;
    }
    static void keepLowest(QHash<QString, qint64>& hash, const QString& key, qint64 id) {
        const auto it = hash.find(key);
        if (it == hash.end())
            hash.insert(key, id);
        else if (id < *it)
            *it = id;
    }
    void remember(qint64 id, const QString& parentName, const QString& name, qint64 parentId) {
        m_byId.insert(id, {parentName, name, parentId});
        keepLowest(m_firstOfName, name.trimmed(), id);
        keepLowest(m_firstOfPair, pairKey(parentName.trimmed(), name.trimmed()), id);
    }
    qint64 parentOf(const Folder& f) const {
        if (f.parentName.trimmed().isEmpty())
            return kTop;
        const auto own = m_byId.constFind(f.parentId);
        if (own != m_byId.cend() && own->name == f.parentName)
            return f.parentId;
        return m_firstOfName.value(f.parentName.trimmed(), kNowhere);
    }

    QHash<qint64, Folder> m_byId;
    QHash<QString, qint64> m_firstOfName, m_firstOfPair, m_children;
};

// An address as a shortcut file gives it back: one line, without blanks around it.
QString shortcutUrl(const QString& url) {
    return WithoutControlCharacters(url).trimmed();
}

bool endsInShortcutExtension(const QString& name) {
    return name.endsWith(QLatin1String(".url"), Qt::CaseInsensitive);
}

// A name as a visible file name: without control characters, not empty, not hidden.
bool visibleStem(const QString& stem) {
    return !stem.isEmpty() && !stem.startsWith(QLatin1Char('.')) &&
           TCorvel1::IsPlainName(stem + QStringLiteral(".Url"));
}

// A name's trailing counters, " (2)" and the like, as an export adds them to a taken name.
QString withoutCounters(const QString& stem) {
    static const QRegularExpression counters(QStringLiteral("(?: \\([0-9]+\\))+$"));
    QString kept = stem;
    kept.remove(counters);
    return kept.trimmed();
}

// The characters a file's stem may take in dir (ending in a delimiter): room is kept for a
// counter and the extension, so that the whole path stays shorter than the import reads.
int stemRoom(const QString& dir) {
    constexpr int kCounterRoom = 8; // " (99999)"
    constexpr int kExtensionRoom = 4;
    return kLongestFilePath - 1 - int(dir.size()) - kCounterRoom - kExtensionRoom;
}

// The stem as it fits room characters and a length every file system takes. A stem that must
// be cut loses its trailing counters first, so that a counter added to the cut stem is never
// cut off again; nothing is left when even one character does not fit.
QString cappedStem(const QString& stem, int room) {
    constexpr int kLongestStem = 200; // bytes, of the 255 a file name may have
    auto fits = [room](const QString& s) {
        return s.size() <= room && s.toUtf8().size() <= kLongestStem;
    };
    if (fits(stem))
        return stem;
    QString cut = withoutCounters(stem);
    if (cut.size() > room) {
        cut.truncate(std::max(room, 0));
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    while (!cut.isEmpty() && !fits(cut))
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
    return cut.trimmed();
}

// The file name, without its extension, that a bookmark of this name and address is exported
// under before it is fitted to its folder: the name up to its first folder delimiter and
// without its shortcut extension; a name that would leave no visible file name gives its other
// characters, else the address's host, else the address's last part.
QString fileStem(const QString& name, const QString& url, const QString& delim) {
    QString stem = WithoutControlCharacters(name.left(name.indexOf(delim))).trimmed();
    if (endsInShortcutExtension(stem))
        stem = stem.chopped(4).trimmed();
    if (visibleStem(stem))
        return stem;
    QString whole = WithoutControlCharacters(name);
    whole.replace(QLatin1Char('/'), QLatin1Char(' ')).replace(QLatin1Char('\\'), QLatin1Char(' '));
    whole = whole.simplified();
    if (endsInShortcutExtension(whole))
        whole = whole.chopped(4).trimmed();
    while (whole.startsWith(QLatin1Char('.')) || whole.startsWith(QLatin1Char(' ')))
        whole.remove(0, 1);
    if (visibleStem(whole))
        return whole;
    const QUrl address(shortcutUrl(url));
    for (QString other : {address.host(), address.fileName()}) {
        while (other.startsWith(QLatin1Char('.')))
            other.remove(0, 1);
        if (visibleStem(other))
            return other;
    }
    return QStringLiteral("Url");
}

// The extension a bookmark's file takes: its own when its name has one, else ".Url".
QString fileExtension(const QString& name, const QString& delim) {
    const QString kept = name.left(name.indexOf(delim)).trimmed();
    return endsInShortcutExtension(kept) ? kept.right(4) : QStringLiteral(".Url");
}

// What a shortcut in a folder of this stem room and a bookmark have in common when one was
// made from the other: the stem as fitted to the room, without the counters an export adds to
// a repeated name (" (2)"), and the address.
QString twinKey(const QString& name, const QString& url, const QString& delim, int room) {
    return withoutCounters(cappedStem(withoutCounters(fileStem(name, url, delim)), room)) +
           QChar(0) + shortcutUrl(url);
}

// The import under way: the folder tree, how many bookmarks each folder holds of each
// (name, address) that no shortcut of this import has matched yet, the stem room of the
// directory being read, and the shortcuts and directories left out as too long, as paths
// inside the favorites folder.
struct ImportRun {
    FolderTree folders;
    QHash<QString, int> unmatched;
    int room = 0;
    QStringList tooLong;
};
ImportRun* s_import = nullptr;

QString holderKey(qint64 holder, const QString& twin) {
    return QString::number(holder) + QChar(0) + twin;
}

// The export under way: what it left out, by reason.
struct ExportRun {
    int unreachableFolders = 0; // no way up to the top: their parent folder is missing
    int inSkippedFolders = 0;   // bookmarks of a folder skipped
    int withoutFolder = 0;      // bookmarks whose folder is not in the folder table
    int notWritten = 0;         // bookmarks whose file could not be written
    int pathTooLong = 0;        // bookmarks whose folder leaves no room for a file name
};
ExportRun* s_export = nullptr;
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
    if (PathTaken(path))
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
    m_findTooLong.clear();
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
        // A path cut short would name another directory: a long one is left out, and the
        // import says so.
        if (full.size() > kLongestListedPath) {
            if (m_findTooLong.size() < TOTFINDARR)
                m_findTooLong.append(full);
            continue;
        }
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
    // Within an import a folder is told apart by its own parent, whose name may be borne by
    // other folders too.
    if (s_import ? s_import->folders.child(parent.isEmpty() ? FolderTree::kTop : parentId,
                                           folder) != FolderTree::kNowhere
                 : ClientDataSet13->Locate(QStringLiteral("ParentFldr;Folder"),
                                           QVariantList{parent, folder}))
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
        if (s_import)
            s_import->folders.add(ClientDataSet13->Fields(0)->AsLargeInt(), parent, folder,
                                  parent.isEmpty() ? FolderTree::kTop : parentId);
    }
    Label1->setText(QStringLiteral("Added Folder - ") + folder + QStringLiteral(" to ") + parent);
    keepWindowAlive();
}

void TCorvel1::GetFavoriteURLs(const QString& parentName, const QString& dir) {
    QString folder = dir.mid(dir.lastIndexOf(FILE_DELIM2) + 1);
    if (dir == STARTPATH && parentName.trimmed().isEmpty())
        folder.clear();
    // The favorites folder's own shortcuts get the folder number -1.
    ImportDirectory(parentName, folder, dir,
                    folder.isEmpty() && parentName.isEmpty() ? -1
                                                             : GetParentRecID(parentName, folder));
}

void TCorvel1::ImportDirectory(const QString& parentName, const QString& folder, const QString& dir,
                               int folderId) {
    // Every shortcut of the directory goes to the same folder.
    const int longestUrl = ClientDataSet2->FieldByName(QStringLiteral("URL"))->Size();
    if (s_import)
        s_import->room = stemRoom(dir + FILE_DELIM2);
    QDirIterator files(dir, {QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (files.hasNext()) {
        const QString full = files.next();
        if (!FilterFiles(full))
            continue;
        if (full.size() >= kLongestFilePath) {
            if (s_import)
                s_import->tooLong.append(full);
            continue;
        }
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
    // A shortcut imported before (or written by an export) is there already: a bookmark of
    // the same folder, name and address that no other shortcut of this import matched.
    if (s_import) {
        // Keyed by the name as the bookmark keeps it: a long one is cut to its field.
        const int longestName = ClientDataSet2->FieldByName(QStringLiteral("LocationName"))->Size();
        const auto unmatched = s_import->unmatched.find(
            holderKey(folderId < 0 ? FolderTree::kTop : folderId,
                      twinKey(fileName.left(longestName), url, FILE_DELIM, s_import->room)));
        if (unmatched != s_import->unmatched.end() && *unmatched > 0) {
            --*unmatched;
            return;
        }
    }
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
// The status line's word for a favorites folder that is not there.
QString missingFavoritesNote(const QString& path) {
    return QStringLiteral("No Favorites folder at ") + path;
}

QString skippedNote(int count) {
    return count == 0 ? QString()
                      : QStringLiteral(" - %1 names skipped: not a plain file or folder name, "
                                       "or too long")
                            .arg(count);
}

// Calls visit(holder, name, url) for every bookmark of the table, whatever it shows, with
// the folder that holds it (FolderTree::kNowhere for none).
template <typename Visit>
void eachBookmark(TClientDataSet* bookmarks, const FolderTree& folders, Visit visit) {
    const KeptView kept(bookmarks);
    bookmarks->setFiltered(false);
    const int name = bookmarks->FieldByName(QStringLiteral("LocationName"))->Index();
    const int url = bookmarks->FieldByName(QStringLiteral("URL"))->Index();
    const int parent = bookmarks->FieldByName(QStringLiteral("ParentFldr"))->Index();
    const int folder = bookmarks->FieldByName(QStringLiteral("Folder"))->Index();
    const int folderId = bookmarks->FieldByName(QStringLiteral("FolderID"))->Index();
    for (int row = 0; row < bookmarks->RecordCount(); ++row)
        visit(folders.holder(bookmarks->ViewText(row, parent), bookmarks->ViewText(row, folder),
                             bookmarks->ViewText(row, folderId).toLongLong()),
              bookmarks->ViewText(row, name), bookmarks->ViewText(row, url));
}

// How many bookmarks of each folder bear each (name, address), for the presence check; the
// names fitted to the room their folder's directory under top leaves.
QHash<QString, int> bookmarksByFolder(TClientDataSet* bookmarks, const FolderTree& folders,
                                      const QString& top, const QString& delim) {
    QHash<QString, int> counts;
    QHash<qint64, int> rooms;
    eachBookmark(bookmarks, folders, [&](qint64 holder, const QString& name, const QString& url) {
        if (holder == FolderTree::kNowhere)
            return;
        auto room = rooms.constFind(holder);
        if (room == rooms.cend()) {
            QStringList dir = folders.path(holder);
            dir.prepend(top);
            room = rooms.insert(holder, stemRoom(dir.join(delim) + delim));
        }
        ++counts[holderKey(holder, twinKey(name, url, delim, *room))];
    });
    return counts;
}

// What the status line adds for the shortcuts and directories an import left out as too long:
// their paths inside the favorites folder, a directory's with a delimiter at its end.
QString tooLongNote(const QStringList& files, const QStringList& dirs, const QString& top,
                    const QString& delim) {
    if (files.isEmpty() && dirs.isEmpty())
        return QString();
    QStringList names;
    for (const QString& dir : dirs)
        names.append(dir.mid(top.size() + 1) + delim);
    for (const QString& file : files)
        names.append(file.mid(top.size() + 1));
    return QStringLiteral(" - %1 left out, path too long: ").arg(names.size()) +
           names.join(QStringLiteral(", "));
}
} // namespace

void TCorvel1::ImpFavBtnClick() {
    if (!mayStart(m_transferring, ClientDataSet2, ClientDataSet13,
                  QStringLiteral("Do You want to Add Windows Favorites to Your Url and Password "
                                 "Bookmarks ?")))
        return;
    if (!QFileInfo(STARTPATH).isDir()) {
        Label1->setText(missingFavoritesNote(STARTPATH) + QStringLiteral(" - nothing imported"));
        Label1->setVisible(true);
        return;
    }
    const TransferRun run(m_transferring, m_refusedNames);
    {
        QString leftOut;
        {
            const KeptView keptBookmarks(ClientDataSet2);
            const KeptView keptFolders(ClientDataSet13);
            const DisabledControls stillBookmarks(ClientDataSet2);
            const DisabledControls stillFolders(ClientDataSet13);
            // Every bookmark and folder counts when a shortcut is looked up, whatever the tabs
            // show.
            ClientDataSet2->setFiltered(false);
            ClientDataSet13->setFiltered(false);
            ImportRun state{FolderTree(ClientDataSet13), {}, 0, {}};
            state.unmatched =
                bookmarksByFolder(ClientDataSet2, state.folders, STARTPATH, FILE_DELIM);
            s_import = &state;
            const auto forgetState = qScopeGuard([] { s_import = nullptr; });
            const int prefix = int(STARTPATH.size()) + 1;
            const int longest = ClientDataSet13->Fields(2)->Size();
            for (int i = 0; i < FINDARR_CTN && i < m_findPaths.size(); ++i) {
                const QString& onDisk = m_findPaths.at(i);
                // Folder names as they are on disk: the export writes back to these folders.
                const QStringList names = onDisk.mid(prefix).split(FILE_DELIM, Qt::KeepEmptyParts);
                bool plain = true;
                for (const QString& n : names)
                    plain = plain && IsPlainName(n) && n.size() <= longest;
                if (!plain) {
                    RefuseName(onDisk);
                    continue;
                }
                // The chain of folders, each found or made under the one above it.
                AddtoBKMFolders(QString(), names.first(), 0);
                qint64 folderId = state.folders.child(FolderTree::kTop, names.first());
                for (int j = 1; j < names.size() && folderId != FolderTree::kNowhere; ++j) {
                    try {
                        AddtoBKMFolders(names.at(j - 1), names.at(j), int(folderId));
                        folderId = state.folders.child(folderId, names.at(j));
                    } catch (const std::exception&) {
                        folderId = FolderTree::kNowhere; // the folders below it are skipped
                    }
                }
                if (folderId == FolderTree::kNowhere)
                    continue;
                try {
                    ImportDirectory(names.size() > 1 ? names.at(names.size() - 2) : QString(),
                                    names.last(), onDisk, int(folderId));
                } catch (const std::exception&) {
                    // the rest of this directory is skipped
                }
            }
            GetFavoriteURLs(QString(), STARTPATH);
            leftOut = tooLongNote(state.tooLong, m_findTooLong, STARTPATH, FILE_DELIM);
        }
        ClientDataSet13->Close();
        OpenDataFile13();
        LoadFavFolders();
        Label1->setText(QStringLiteral("Folder and Urls Added to Bookmarks") +
                        skippedNote(m_refusedNames) + leftOut);
        // The names left out may be more than the status line shows.
        Label1->setToolTip(leftOut.isEmpty() ? QString() : Label1->text());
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

namespace {
// A bookmark as the export writes it.
struct ExportedBookmark {
    QString name, url;
};
using ExportedBookmarks = QList<ExportedBookmark>;

// Writes the shortcut files of bookmarks into dir (ending in a delimiter), each in a file of
// its own: a file already there for a bookmark (the same name, less a counter, and address)
// is kept; a name taken by another file gets a counter, "Name (2).Url".
void writeShortcuts(TCorvel1& window, const QString& dir, const ExportedBookmarks& bookmarks) {
    if (bookmarks.isEmpty())
        return;
    const QString& delim = window.FILE_DELIM;
    const int room = stemRoom(dir);
    // A file's name is keyed as an import would store it in a bookmark.
    const int longestName =
        window.ClientDataSet2->FieldByName(QStringLiteral("LocationName"))->Size();
    QSet<QString> taken; // lower case: a file system may not tell the cases apart
    QHash<QString, QStringList> ownFiles;
    QDirIterator entries(dir,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString name = entries.fileName();
        taken.insert(name.toLower());
        if (!entries.fileInfo().isFile() || entries.fileInfo().isSymLink() ||
            !window.FilterFiles(name))
            continue;
        try {
            ownFiles[twinKey(name.left(longestName), window.GetFavorites(path), delim, room)]
                .append(name);
        } catch (const std::exception&) {
            // unreadable: it is no bookmark's file, and its name stays taken
        }
    }
    QHash<QString, int> nextCounter;
    for (const ExportedBookmark& b : bookmarks) {
        const auto own = ownFiles.find(twinKey(b.name, b.url, delim, room));
        if (own != ownFiles.end() && !own->isEmpty()) {
            own->removeFirst(); // written by an earlier export
            continue;
        }
        // The name is cut to its room first; a counter then goes into the room kept for it.
        const QString stem = cappedStem(fileStem(b.name, b.url, delim), room);
        const QString extension = fileExtension(b.name, delim);
        const QString fileName =
            stem.isEmpty()
                ? QString()
                : FreeName(
                      stem, extension,
                      [&taken](const QString& n) { return taken.contains(n.toLower()); },
                      &nextCounter[stem.toLower()]);
        if (fileName.isEmpty() || dir.size() + fileName.size() >= kLongestFilePath) {
            if (s_export)
                ++s_export->pathTooLong; // the import would not read it
            continue;
        }
        taken.insert(fileName.toLower());
        if (!window.CreateNewFavorite(dir, fileName, b.url) && s_export)
            ++s_export->notWritten;
    }
}

// The bookmarks of the table, each under the folder that holds it; those of no folder are
// counted.
QHash<qint64, ExportedBookmarks> bookmarksOfFolders(TClientDataSet* bookmarks,
                                                    const FolderTree& folders, int& homeless) {
    QHash<qint64, ExportedBookmarks> held;
    eachBookmark(bookmarks, folders, [&](qint64 holder, const QString& name, const QString& url) {
        if (holder == FolderTree::kNowhere)
            ++homeless;
        else
            held[holder].append({name, url});
    });
    return held;
}

// What the status line adds for what an export left out.
QString leftOutNote(const ExportRun& run) {
    QString note;
    if (run.unreachableFolders > 0)
        note += QStringLiteral(" - %1 folders skipped: no parent").arg(run.unreachableFolders);
    QStringList why;
    if (run.inSkippedFolders > 0)
        why << QStringLiteral("%1 folder skipped").arg(run.inSkippedFolders);
    if (run.withoutFolder > 0)
        why << QStringLiteral("%1 no folder").arg(run.withoutFolder);
    if (run.notWritten > 0)
        why << QStringLiteral("%1 not written").arg(run.notWritten);
    if (run.pathTooLong > 0)
        why << QStringLiteral("%1 path too long").arg(run.pathTooLong);
    const int bookmarks =
        run.inSkippedFolders + run.withoutFolder + run.notWritten + run.pathTooLong;
    if (bookmarks > 0)
        note += QStringLiteral(" - %1 bookmarks left out: ").arg(bookmarks) +
                why.join(QStringLiteral(", "));
    return note;
}
} // namespace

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
    const KeptView kept(ClientDataSet2);
    ClientDataSet2->setFiltered(false);
    const int name = ClientDataSet2->FieldByName(QStringLiteral("LocationName"))->Index();
    const int url = ClientDataSet2->FieldByName(QStringLiteral("URL"))->Index();
    const int parent = ClientDataSet2->FieldByName(QStringLiteral("ParentFldr"))->Index();
    const int folder = ClientDataSet2->FieldByName(QStringLiteral("Folder"))->Index();
    ExportedBookmarks bookmarks;
    for (int row = 0; row < ClientDataSet2->RecordCount(); ++row)
        if (ClientDataSet2->ViewText(row, parent) == parentName &&
            ClientDataSet2->ViewText(row, folder) == folderName)
            bookmarks.append(
                {ClientDataSet2->ViewText(row, name), ClientDataSet2->ViewText(row, url)});
    writeShortcuts(*this, dir, bookmarks);
}

void TCorvel1::ExpFavBtnClick() {
    if (!mayStart(m_transferring, ClientDataSet2, ClientDataSet13,
                  QStringLiteral("Do You want to Add Your Url Bookkmarks to Windows and Internet "
                                 "Explorer Favorites ?")))
        return;
    // Made again when it is gone, as at the start.
    if (!QFileInfo(STARTPATH).isDir()) {
        if (!QDir().mkdir(STARTPATH)) {
            Label1->setText(missingFavoritesNote(STARTPATH) +
                            QStringLiteral(" and it could not be made - nothing exported"));
            Label1->setVisible(true);
            return;
        }
        QFile::setPermissions(STARTPATH, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
    }
    const TransferRun run(m_transferring, m_refusedNames);
    ExportRun leftOut;
    {
        s_export = &leftOut;
        const auto forgetRun = qScopeGuard([] { s_export = nullptr; });
        const KeptView keptFolders(ClientDataSet13);
        const DisabledControls stillFolders(ClientDataSet13);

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
        // Each folder goes under its own parent, whatever other folders bear the same names.
        const FolderTree folders(ClientDataSet13b);
        QHash<qint64, ExportedBookmarks> held =
            bookmarksOfFolders(ClientDataSet2, folders, leftOut.withoutFolder);
        struct ExportedFolder {
            qint64 id;
            QString base, folder;
            qsizetype depth;
        };
        QList<ExportedFolder> walk;
        const int idField = ClientDataSet13b->FieldByName(QStringLiteral("ID"))->Index();
        for (int row = 0; row < ClientDataSet13b->RecordCount(); ++row) {
            const qint64 id = ClientDataSet13b->ViewText(row, idField).toLongLong();
            QStringList path = folders.path(id);
            if (path.isEmpty()) {
                ++leftOut.unreachableFolders;
                leftOut.inSkippedFolders += int(held.take(id).size());
                continue;
            }
            const QString folder = path.takeLast();
            walk.append({id, path.join(FILE_DELIM), folder, path.size()});
        }
        // A folder's directory is made after its parent's, whatever order the names sort in.
        std::stable_sort(
            walk.begin(), walk.end(),
            [](const ExportedFolder& a, const ExportedFolder& b) { return a.depth < b.depth; });
        for (const ExportedFolder& f : walk) {
            const ExportedBookmarks bookmarks = held.take(f.id);
            const QString dir = STARTPATH + FILE_DELIM +
                                (f.base.isEmpty() ? QString() : f.base + FILE_DELIM) + f.folder;
            // A directory the walk would not list is not made: the import would not read it.
            if (dir.size() > kLongestListedPath) {
                RefuseName(f.folder);
                leftOut.inSkippedFolders += int(bookmarks.size());
                continue;
            }
            CreateFoldersFrBookMarks(f.base, f.folder);
            if (f.folder.isEmpty() || !IsPlainName(f.folder) || !plainPath(f.base, FILE_DELIM) ||
                !QFileInfo(dir).isDir()) {
                leftOut.inSkippedFolders += int(bookmarks.size());
                continue;
            }
            writeShortcuts(*this, dir + FILE_DELIM, bookmarks);
        }
        writeShortcuts(*this, STARTPATH + FILE_DELIM, held.take(FolderTree::kTop));
    }
    BldFavTree();
    Label1->setText(QStringLiteral("Url Files added to Favorites") + skippedNote(m_refusedNames) +
                    leftOutNote(leftOut));
    Label1->setVisible(true);
    TabControl1->setCurrentWidget(TabItem1);
}
