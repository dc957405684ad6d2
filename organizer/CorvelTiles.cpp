// The tiles of the bookmark, password and list tabs: the tile builders, one loader per tab
// and view, and the colours of the tiles.
//
// A tile with an empty badge is a navigation tile (folder, group, priority, search word, list,
// or the back tile "."); a record tile has the badge "URL" and keeps its record's address in
// its notes, by which a click finds the record again.

#include "core/Corvel.h"

#include "core/Globals.h"

#include <QFileInfo>
#include <functional>

namespace {
// Passed as both the first and the second text of the back tile, so it shows "." whichever way
// fillTile places them.
const QString kBack = QStringLiteral(".");
// Only fillTile sets this badge, and only in detail mode, so a non-empty badge on a bookmark,
// password or list tile means a record tile. TileList2CustomizeTile colours tiles by that badge.
const QString kUrlBadge = QStringLiteral("URL");

// The folder kinds (field 5 of the folder table) that the bookmark tab lists. "A" is in all three
// sets and "C" in two, so a folder of such a kind appears on more than one tab.
bool isBookmarkKind(const QString& k) {
    return k == QLatin1String("A") || k == QLatin1String("B") || k == QLatin1String("C");
}
bool isPasswordKind(const QString& k) {
    return k == QLatin1String("A") || k == QLatin1String("C") || k == QLatin1String("D") ||
           k == QLatin1String("P");
}
bool isEMailKind(const QString& k) {
    return k == QLatin1String("A") || k == QLatin1String("D") || k == QLatin1String("E");
}

// Whether picture files exist. While tiles are being rebuilt each path is asked of the disk
// once (100,000 record tiles name a handful of pictures); outside a rebuild, every time.
class PictureFiles {
public:
    // Outside a rebuild this asks the disk on every call. Inside one, the first ask for a path
    // stores the answer, and later asks return it even if the file has since appeared or gone.
    static bool exists(const QString& path) {
        if (!s_known)
            return QFileInfo::exists(path);
        auto it = s_known->constFind(path);
        if (it == s_known->constEnd())
            it = s_known->insert(path, QFileInfo::exists(path));
        return *it;
    }
    // A counter rather than a flag, so nested rebuilds share one cache. LoadTileList235 holds
    // three TileUpdates at once, and only the first of them creates the hash.
    static void beginRebuild() {
        if (s_rebuilds++ == 0)
            s_known = new QHash<QString, bool>;
    }
    // The last endRebuild deletes the cache and brings exists back to asking the disk. Each call
    // must match an earlier beginRebuild; TileUpdate pairs them in its constructor and destructor.
    static void endRebuild() {
        if (--s_rebuilds == 0) {
            delete s_known;
            s_known = nullptr;
        }
    }

private:
    // Null outside a rebuild; exists tests this to decide whether to cache.
    static inline QHash<QString, bool>* s_known = nullptr;
    static inline int s_rebuilds = 0;
};

// Brackets a batch of additions so that the list repaints once.
class TileUpdate {
public:
    // Starts the picture cache before the list's update, and the destructor ends them in the
    // reverse order. The loaders of folder, group, priority and search tiles pass clear=true. The
    // record and message loaders pass false, so their tiles follow whatever is already there.
    explicit TileUpdate(TTileList* list, bool clear) : m_list(list) {
        PictureFiles::beginRebuild();
        m_list->BeginUpdate();
        if (clear)
            m_list->Clear();
    }
    ~TileUpdate() {
        m_list->EndUpdate();
        PictureFiles::endRebuild();
    }
    // A copy would end the list's update and the rebuild twice.
    TileUpdate(const TileUpdate&) = delete;
    TileUpdate& operator=(const TileUpdate&) = delete;

private:
    TTileList* m_list;
};

// The part of a tile common to every tab: a new tile at the end, its picture when the file
// exists, automatic sizes, an empty badge.
int newTile(TTileList* list, const QString& icon, bool clearDetailCaption) {
    // AddTile appends, so the returned index is the new last tile, which every setter below
    // addresses.
    const int i = list->AddTile();
    // AddTileItem2 passes false, so bookmark tiles keep whatever detail caption AddTile gives
    // them; the other tabs blank it.
    if (clearDetailCaption)
        list->setDetailCaption(i, QString());
    // The existence check goes through PictureFiles, so during a rebuild each distinct icon path
    // costs one disk query however many tiles name it.
    if (!icon.isEmpty() && PictureFiles::exists(icon))
        list->setBitmapFile(i, icon); // a picture that fails to load is simply left out
    list->setRowHeight(0);
    list->setColumnWidth(0);
    // Every tile starts as a navigation tile; only fillTile in detail mode or AddTileItem5 gives
    // it a badge.
    list->setBadge(i, QString());
    return i;
}

// In detail mode first is the caption and second goes to both notes fields. Otherwise second is
// the caption and first the detail notes. For a folder tile from addFolderTiles, first is the date
// and second the folder name, so the name shows and the date stays in the detail notes.
void fillTile(TTileList* list, int i, bool detail, const QString& first, const QString& second) {
    if (detail) {
        list->setBadge(i, kUrlBadge);
        list->setCaption(i, first);
        list->setNotes(i, second);
        list->setDetailNotes(i, second);
    } else {
        list->setCaption(i, second);
        list->setDetailNotes(i, first);
    }
}
} // namespace

// Joins the three parts with nothing added between them; for example, "List" becomes BMP_PATH,
// then "List", then ICON_TYPE.
QString TCorvel1::IconFile(const QString& name) const {
    return BMP_PATH + name + ICON_TYPE;
}

// The layout of the tile follows DETAIL_FLG as it stands at this call, which is why every loader
// sets the flag before adding.
void TCorvel1::AddTileItem2(const QString& first, const QString& second, const QString& icon) {
    fillTile(TileList2, newTile(TileList2, icon, false), DETAIL_FLG, first, second);
}

void TCorvel1::AddTileItem3(const QString& first, const QString& second, const QString& icon) {
    fillTile(TileList3, newTile(TileList3, icon, true), DETAIL_FLG, first, second);
}

// An empty icon becomes the list picture here too, so callers passing no icon still get one.
void TCorvel1::AddTileItem4(const QString& first, const QString& second, const QString& icon) {
    const QString picture = icon.isEmpty() ? IconFile(QStringLiteral("List")) : icon;
    fillTile(TileList4, newTile(TileList4, picture, true), DETAIL_FLG, first, second);
}

// Unlike the other tabs, a message tile gets the badge "EMail" and its record ID as tag. Outside
// detail mode only the caption is set, from second; first is not stored.
void TCorvel1::AddTileItem5(const QString& first, const QString& second, const QString& icon,
                            qint64 id) {
    const int i = newTile(TileList5, icon, true);
    if (DETAIL_FLG) {
        TileList5->setBadge(i, QStringLiteral("EMail"));
        TileList5->setCaption(i, first);
        TileList5->setNotes(i, second);
        TileList5->setDetailCaption(i, first);
        TileList5->setDetailNotes(i, second);
        TileList5->setTag(i, id);
    } else {
        TileList5->setCaption(i, second);
    }
}

// Folder tiles of one tab: the children of its current folder whose kind the tab shows.
// The folder table's filter is cleared by the caller.
namespace {
// Filters the folder table to the children of parent, then adds one tile per child whose kind
// passes accepts. Field 4, as text, is the first argument and field 2 the second. The filter stays
// on the table when this returns.
template <class Add>
void addFolderTiles(TClientDataSet* folders, const QString& parent, bool (*accepts)(const QString&),
                    const QString& icon, Add add) {
    DisabledControls quiet(folders);
    folders->setFilter(QStringLiteral("[ParentFldr] = ") + TCorvel1::QuotedStr(parent));
    folders->setFiltered(true);
    for (folders->First(); !folders->Eof(); folders->Next()) {
        if (accepts(folders->Fields(5)->AsString()))
            add(TCorvel1::DateTimeToStr(folders->Fields(4)->AsDateTime()),
                folders->Fields(2)->AsString(), icon);
    }
}
} // namespace

// DETAIL_FLG is cleared before any tile is added, so folder tiles take the navigation layout. The
// back tile appears only below the top level, where CURPARENT_FLDR2 is non-empty.
void TCorvel1::LoadTileList2() {
    DETAIL_FLG = false;
    {
        TileUpdate update(TileList2, true);
        if (!CURPARENT_FLDR2.isEmpty())
            AddTileItem2(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));
        addFolderTiles(ClientDataSet13, CURPARENT_FLDR2, isBookmarkKind,
                       IconFile(QStringLiteral("FolderWorld")),
                       std::bind_front(&TCorvel1::AddTileItem2, this));
    }
    // Runs after the inner block has closed the update, so the folder table's filter is cleared
    // only once the tiles are built and the cache is gone.
    ClientDataSet13->setFilter(QString());
}

void TCorvel1::LoadTileList3() {
    DETAIL_FLG = false;
    {
        TileUpdate update(TileList3, true);
        if (!CURPARENT_FLDR3.isEmpty())
            AddTileItem3(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));
        addFolderTiles(ClientDataSet13, CURPARENT_FLDR3, isPasswordKind,
                       IconFile(QStringLiteral("Password")),
                       std::bind_front(&TCorvel1::AddTileItem3, this));
    }
    ClientDataSet13->setFilter(QString());
}

// Rebuilds three tabs in one pass. Each addFolderTiles call replaces the folder table's filter
// with its own, so the three calls do not disturb one another. The updates end in reverse order
// (5, 3, 2) when the block closes.
void TCorvel1::LoadTileList235() {
    DETAIL_FLG = false;
    {
        TileUpdate update2(TileList2, true);
        TileUpdate update3(TileList3, true);
        TileUpdate update5(TileList5, true);
        const QString back = IconFile(QStringLiteral("Arrow-up"));
        if (!CURPARENT_FLDR2.isEmpty())
            AddTileItem2(kBack, kBack, back);
        if (!CURPARENT_FLDR3.isEmpty())
            AddTileItem3(kBack, kBack, back);
        // A back tile carries the tag 0, as does every folder tile on this tab.
        if (!CURPARENT_FLDR5.isEmpty())
            AddTileItem5(kBack, kBack, back, 0);
        addFolderTiles(ClientDataSet13, CURPARENT_FLDR2, isBookmarkKind,
                       IconFile(QStringLiteral("FolderWorld")),
                       std::bind_front(&TCorvel1::AddTileItem2, this));
        addFolderTiles(ClientDataSet13, CURPARENT_FLDR3, isPasswordKind,
                       IconFile(QStringLiteral("Password")),
                       std::bind_front(&TCorvel1::AddTileItem3, this));
        addFolderTiles(ClientDataSet13, CURPARENT_FLDR5, isEMailKind,
                       IconFile(QStringLiteral("FolderWorld")),
                       [this](const QString& a, const QString& b, const QString& c) {
                           AddTileItem5(a, b, c, 0);
                       });
    }
    ClientDataSet13->setFilter(QString());
    // Only when there is a tile; an empty list is left on its current page.
    if (TileList5->Count() > 0)
        TileList5->setPageIndex(0);
}

void TCorvel1::LoadTileList5() {
    DETAIL_FLG = false;
    {
        TileUpdate update(TileList5, true);
        if (!CURPARENT_FLDR5.isEmpty())
            AddTileItem5(kBack, kBack, IconFile(QStringLiteral("Arrow-up")), 0);
        addFolderTiles(ClientDataSet13, CURPARENT_FLDR5, isEMailKind,
                       IconFile(QStringLiteral("FolderWorld")),
                       [this](const QString& a, const QString& b, const QString& c) {
                           AddTileItem5(a, b, c, 0);
                       });
    }
    ClientDataSet13->setFilter(QString());
}

// With the message table closed the flag is still raised and the tiles are left as they are.
void TCorvel1::LoadTileList5EMails() {
    TClientDataSet* t = ClientDataSet6;
    if (!t->Active()) {
        DETAIL_FLG = true;
        return;
    }
    // The message tiles follow the folder tiles (or stand alone outside the folder view). A
    // reload, as after a save or a delete, makes them afresh instead of adding them again.
    const int count = TileList5->Count();
    // A badge on the last tile means messages were loaded already. Example: the folder view with 3
    // folder tiles and 10 messages ends on an "EMail" tile. LoadTileList5 then rebuilds the 3
    // folder tiles and the messages are appended again. In the other views the list is cleared. If
    // the last tile is a folder tile, nothing is removed.
    if (count > 0 && !TileList5->Badge(count - 1).isEmpty()) {
        if (EML_INDEX == QLatin1String("F"))
            LoadTileList5();
        else
            TileList5->Clear();
    }
    // Must follow the reload above, because LoadTileList5 clears DETAIL_FLG.
    DETAIL_FLG = true;
    DisabledControls quiet(t); // a walk over every message: the editors catch up once
    {
        TileUpdate update(TileList5, false);
        // SKIP_FLG is raised only while the filter changes and the cursor moves to the first
        // message, not during the walk below.
        SKIP_FLG = true;
        if (EML_INDEX == QLatin1String("F")) {
            // The folder view shows the messages whose parent is the held parent at PARENT_CNT5
            // and whose folder is the current one.
            t->setFilter(QStringLiteral("[ParentFolder] = ") +
                         QuotedStr(HLDPARENT_FLDR5[size_t(PARENT_CNT5)]) +
                         QStringLiteral(" AND [Folder] = ") + QuotedStr(CURPARENT_FLDR5));
            t->setFiltered(true);
        } else if (EML_INDEX == QLatin1String("A")) {
            t->setFilter(QString());
        } else if (EML_INDEX == QLatin1String("R")) {
            // The range stays the view's until another view is chosen: a reload keeps it.
            if (t->Filter().isEmpty() && !m_savedMailRange.isEmpty()) {
                t->setFilter(m_savedMailRange);
                t->setFiltered(true);
            } else {
                // A filter set from elsewhere becomes the saved range. Example: an empty filter
                // with a saved range brings the range back; a non-empty filter replaces the saved
                // one.
                m_savedMailRange = t->Filter();
            }
        }
        t->First();
        SKIP_FLG = false;
        // Outside the folder view, a date order shows field 9 as the second text instead of field
        // 7.
        const bool byDate = t->IndexFieldNames() == QLatin1String("MsgDate") ||
                            t->IndexFieldNames() == QLatin1String("MsgDateFlop");
        const bool folderView = EML_INDEX == QLatin1String("F");
        for (; !t->Eof(); t->Next()) {
            // A message's own icon (field 12) comes first. A blank one is chosen by field 8 and,
            // for "R", by whether field 11 is blank. Any choice whose file is missing, own or
            // default, falls back to ICONEMLR_FILE.
            QString icon = t->Fields(12)->AsString();
            if (icon.trimmed().isEmpty()) {
                if (t->Fields(8)->AsString() == QLatin1String("R"))
                    icon = t->Fields(11)->AsString().trimmed().isEmpty()
                               ? Globals->ICONEMLR_FILE
                               : Globals->ICONEMLR2_FILE;
                else
                    icon = Globals->ICONEMLS_FILE;
            }
            if (!PictureFiles::exists(icon))
                icon = Globals->ICONEMLR_FILE;
            const QString second =
                !folderView && byDate ? t->Fields(9)->AsString() : t->Fields(7)->AsString();
            AddTileItem5(t->Fields(2)->AsString(), second, icon, t->Fields(0)->AsLargeInt());
        }
    }
    // Only the filter is reset; the message table keeps its index order.
    t->setFilter(QString());
    if (TileList5->Count() > 0)
        TileList5->setPageIndex(0);
}

namespace {
// The icon of a record tile: its own icon file when it has one that exists, else the default.
QString recordIcon(const TField* field) {
    // Trimmed before the check, so an icon path of spaces counts as none and gets the default.
    const QString own = field->AsString().trimmed();
    if (own.isEmpty() || !PictureFiles::exists(own))
        return Globals->ICONURL_FILE;
    return own;
}
} // namespace

// Appends record tiles after whatever the tab already shows. URL_INDEX "F" filters to the current
// folder, "A" and "D" clear the filter, and "G" filters to group. Any other code leaves the
// table's filter as it was.
void TCorvel1::LoadTileList2URLs(const QString& group) {
    DETAIL_FLG = true;
    TClientDataSet* t = ClientDataSet2;
    DisabledControls quiet(t); // a walk over every record: the editors catch up once
    {
        TileUpdate update(TileList2, false);
        if (URL_INDEX == QLatin1String("F")) {
            t->setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
            t->setFilter(QStringLiteral("[ParentFldr] = ") +
                         QuotedStr(HLDPARENT_FLDR2[PARENT_CNT2]) +
                         QStringLiteral(" AND [Folder] = ") + QuotedStr(CURPARENT_FLDR2));
        } else if (URL_INDEX == QLatin1String("A") || URL_INDEX == QLatin1String("D")) {
            t->setFilter(QString());
        } else if (URL_INDEX == QLatin1String("G")) {
            t->setFilter(QStringLiteral("[Group] = ") + QuotedStr(group));
        }
        for (t->First(); !t->Eof(); t->Next()) {
            // A record is listed when either field 1 or field 2 has a value; a record with neither
            // gets no tile.
            if (!t->Fields(1)->IsNull() || !t->Fields(2)->IsNull())
                AddTileItem2(t->Fields(1)->AsString(), t->Fields(2)->AsString(),
                             recordIcon(t->Fields(4)));
        }
    }
    // Whatever view ran, the table is left ordered by address and unfiltered.
    t->setIndexFieldNames(QStringLiteral("URL"));
    t->setFilter(QString());
    TileList2->setPageIndex(0);
}

// The same views as LoadTileList2URLs, over the password table. A tile needs pURLPassName (field
// 2); its first text is that name, and its second text is pURLPassLoct (field 3), the address kept
// in its notes. Its icon comes from pPassIconLoct.
void TCorvel1::LoadTileList3URLs(const QString& group) {
    DETAIL_FLG = true;
    TClientDataSet* t = ClientDataSet3;
    DisabledControls quiet(t); // a walk over every record: the editors catch up once
    {
        TileUpdate update(TileList3, false);
        if (PAS_INDEX == QLatin1String("F")) {
            t->setIndexFieldNames(QStringLiteral("ParentFolder;Folder"));
            t->setFilter(QStringLiteral("[ParentFolder] = ") +
                         QuotedStr(HLDPARENT_FLDR3[PARENT_CNT3]) +
                         QStringLiteral(" AND [Folder] = ") + QuotedStr(CURPARENT_FLDR3));
        } else if (PAS_INDEX == QLatin1String("A") || PAS_INDEX == QLatin1String("D")) {
            t->setFilter(QString());
        } else if (PAS_INDEX == QLatin1String("G")) {
            t->setFilter(QStringLiteral("[Group] = ") + QuotedStr(group));
        }
        for (t->First(); !t->Eof(); t->Next()) {
            if (!t->Fields(2)->IsNull())
                AddTileItem3(t->Fields(2)->AsString(), t->Fields(3)->AsString(),
                             recordIcon(t->Fields(7)));
        }
    }
    // The password table is left ordered by address, the field ChkURLInPassDatabase locates.
    t->setIndexFieldNames(QStringLiteral("URLPassLoct"));
    t->setFilter(QString());
    TileList3->setPageIndex(0);
}

// CMBLIST is refilled in the same walk as the tiles.
void TCorvel1::LoadTileList4() {
    DETAIL_FLG = false;
    CMBLIST->clear();
    TClientDataSet* t = ClientDataSet4;
    DisabledControls quiet(t);
    {
        TileUpdate update(TileList4, true);
        t->setFilter(QString());
        for (t->First(); !t->Eof(); t->Next()) {
            const QString ownIcon = t->Fields(3)->AsString().trimmed();
            const QString icon = ownIcon.isEmpty() ? IconFile(QStringLiteral("List")) : ownIcon;
            // A list without a description gets its tile under its name.
            if (!t->Fields(1)->IsNull())
                AddTileItem4(t->Fields(2)->AsString(), t->Fields(1)->AsString(), icon);
            // Added for every list record, also those that got no tile above, so the combo can
            // hold more entries than the tab has tiles.
            CMBLIST->addItem(t->Fields(1)->AsString());
        }
    }
    t->setFilter(QString());
    TileList4->setPageIndex(0);
}

// Appends one tile per page of each list, grouped in list order. Pages are matched by ListName
// against the list's trimmed name, and every page tile gets the default address icon.
void TCorvel1::LoadTileList4URLs() {
    DETAIL_FLG = true;
    TClientDataSet* lists = ClientDataSet4;
    TClientDataSet* pages = ClientDataSet5;
    {
        DisabledControls quietLists(lists);
        DisabledControls quietPages(pages);
        TileUpdate update(TileList4, false);
        for (lists->First(); !lists->Eof(); lists->Next()) {
            pages->setFilter(QStringLiteral("[ListName] = ") +
                             QuotedStr(lists->Fields(1)->AsString().trimmed()));
            pages->setFiltered(true);
            for (pages->First(); !pages->Eof(); pages->Next()) {
                if (!pages->Fields(2)->IsNull())
                    AddTileItem4(pages->Fields(2)->AsString(), pages->Fields(3)->AsString(),
                                 Globals->ICONURL_FILE);
            }
        }
    }
    // Cleared after the block, so the last list's page filter stays while the tiles are built.
    pages->setFilter(QString());
    TileList4->setPageIndex(0);
}

namespace {
// Field 2 is the first text and field 1 the second, so outside detail mode a group tile's caption
// is field 1.
template <class Add> void addGroupTiles(TClientDataSet* groups, const QString& icon, Add add) {
    DisabledControls quiet(groups);
    // Every group, in the order the group table holds them, unfiltered.
    for (groups->First(); !groups->Eof(); groups->Next())
        add(groups->Fields(2)->AsString(), groups->Fields(1)->AsString(), icon);
}
} // namespace

// The update here lasts to the end of the function, so the page is reset before the list repaints.
void TCorvel1::LoadTileList2Groups() {
    DETAIL_FLG = false;
    TileUpdate update(TileList2, true);
    if (!CURPARENT_FLDR2.isEmpty())
        AddTileItem2(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));
    addGroupTiles(ClientDataSet8, IconFile(QStringLiteral("Group2")),
                  std::bind_front(&TCorvel1::AddTileItem2, this));
    TileList2->setPageIndex(0);
}

void TCorvel1::LoadTileList3Groups() {
    DETAIL_FLG = false;
    TileUpdate update(TileList3, true);
    if (!CURPARENT_FLDR3.isEmpty())
        AddTileItem3(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));
    addGroupTiles(ClientDataSet8, IconFile(QStringLiteral("Group2")),
                  std::bind_front(&TCorvel1::AddTileItem3, this));
    TileList3->setPageIndex(0);
}

// Unlike the bookmark and password tabs, the list tab's group view always starts with a back tile.
void TCorvel1::LoadTileList4Groups() {
    DETAIL_FLG = false;
    TileUpdate update(TileList4, true);
    AddTileItem4(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));
    addGroupTiles(ClientDataSet8, IconFile(QStringLiteral("Group2")),
                  std::bind_front(&TCorvel1::AddTileItem4, this));
    TileList4->setPageIndex(0);
}

// One tile per entry of the priority box, its text as both caption and detail notes. There is no
// back tile and the page is not reset here.
void TCorvel1::LoadTileList2Priorities() {
    DETAIL_FLG = false;
    TileUpdate update(TileList2, true);
    for (int i = 0; i < CMBPRIORTY->count(); ++i)
        AddTileItem2(CMBPRIORTY->itemText(i), CMBPRIORTY->itemText(i),
                     IconFile(QStringLiteral("List")));
}

void TCorvel1::LoadTileList3Priorities() {
    DETAIL_FLG = false;
    TileUpdate update(TileList3, true);
    for (int i = 0; i < CMBPRIORTY2->count(); ++i)
        AddTileItem3(CMBPRIORTY2->itemText(i), CMBPRIORTY2->itemText(i),
                     IconFile(QStringLiteral("List")));
}

void TCorvel1::LoadTileList4Priorities() {
    DETAIL_FLG = false;
    TileUpdate update(TileList4, true);
    for (int i = 0; i < CMBPRIORTY3->count(); ++i)
        AddTileItem4(CMBPRIORTY3->itemText(i), CMBPRIORTY3->itemText(i),
                     IconFile(QStringLiteral("List")));
}

namespace {
// One tile per distinct search word, in word order, with the name of its first record.
template <class Add>
void addSearchTiles(TClientDataSet* t, const QString& viewCode, int word1, int word2, int name,
                    const QString& icon, Add add) {
    // Only the view codes "S1" and "S2" pick a word field. Any other code adds no tiles, leaving
    // the tab with just its back tile.
    int wordField = -1;
    if (viewCode == QLatin1String("S1"))
        wordField = word1;
    else if (viewCode == QLatin1String("S2"))
        wordField = word2;
    if (wordField < 0)
        return;
    DisabledControls quiet(t);
    t->setFilter(QString());
    // Ordering by the word field puts equal words next to each other, so comparing each word with
    // the previous one keeps exactly one tile per distinct word.
    t->setIndexFieldNames(t->Fields(wordField)->FieldName());
    QString last = QStringLiteral("#@#");
    for (t->First(); !t->Eof(); t->Next()) {
        const QString word = t->Fields(wordField)->AsString();
        // Example: words "b", "", "a", "a" are read as "", "a", "a", "b" and give two tiles, "a"
        // and "b". Blank words never get a tile.
        if (word.isEmpty() || word == last)
            continue;
        // The name is taken from the first record in word order carrying this word.
        add(t->Fields(name)->AsString(), word, icon);
        last = word;
    }
}
} // namespace

void TCorvel1::LoadTileList2Search() {
    DETAIL_FLG = false;
    {
        TileUpdate update(TileList2, true);
        AddTileItem2(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));
        // MAC_FLG picks the search picture's file.
        const QString icon = MAC_FLG ? BMP_PATH + QStringLiteral("FInd.icns")
                                     : BMP_PATH + QStringLiteral("Find2.ico");
        addSearchTiles(ClientDataSet2, URL_INDEX, 7, 8, 1, icon,
                       std::bind_front(&TCorvel1::AddTileItem2, this));
    }
    ClientDataSet2->setFilter(QString());
}

void TCorvel1::LoadTileList3Search() {
    DETAIL_FLG = false;
    {
        TileUpdate update(TileList3, true);
        AddTileItem3(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));
        const QString icon = MAC_FLG ? BMP_PATH + QStringLiteral("FInd.icns")
                                     : BMP_PATH + QStringLiteral("Find2.ico");
        // For the password table the words are pSearch1 and pSearch2 (fields 10 and 11), and the
        // name is pURLPassName (field 2).
        addSearchTiles(ClientDataSet3, PAS_INDEX, 10, 11, 2, icon,
                       std::bind_front(&TCorvel1::AddTileItem3, this));
    }
    ClientDataSet3->setFilter(QString());
}

// Runs when a tile is drawn, so it follows DETAIL_FLG as it is then, not as it was when the tile
// was built. A badged tile drawn while the flag is false keeps the fill and detail setting the
// shape arrived with. Every tile gets the 85 percent detail size.
void TCorvel1::TileList2CustomizeTile(TTileList* sender, int tile, TTileShape& shape) {
    if (sender->Badge(tile).isEmpty()) {
        // The stored colour is read as a value with its alpha channel.
        shape.fill = QColor::fromRgba(FOLDERTILE_CLR);
        shape.enableDetail = false;
    } else if (DETAIL_FLG) {
        shape.enableDetail = true;
        shape.fill = QColor::fromRgba(DETAILTILE_CLR);
    }
    shape.detailSizePercentage = 85;
}

void TCorvel1::TileList3CustomizeTile(TTileList* sender, int tile, TTileShape& shape) {
    TileList2CustomizeTile(sender, tile, shape);
}

void TCorvel1::TileList4CustomizeTile(TTileList* sender, int tile, TTileShape& shape) {
    TileList2CustomizeTile(sender, tile, shape);
}

// The bookmark, password and list tabs each route to their own handler, but those handlers and the
// message tab all end in TileList2CustomizeTile, so a change there recolours all four lists.
void TCorvel1::ConnectTileLists() {
    TileList2->OnCustomizeTile = [this](TTileList* s, int t, TTileShape& sh) {
        TileList2CustomizeTile(s, t, sh);
    };
    TileList3->OnCustomizeTile = [this](TTileList* s, int t, TTileShape& sh) {
        TileList3CustomizeTile(s, t, sh);
    };
    TileList4->OnCustomizeTile = [this](TTileList* s, int t, TTileShape& sh) {
        TileList4CustomizeTile(s, t, sh);
    };
    // The saved-mail tiles are coloured the same way.
    TileList5->OnCustomizeTile = [this](TTileList* s, int t, TTileShape& sh) {
        TileList2CustomizeTile(s, t, sh);
    };
}
