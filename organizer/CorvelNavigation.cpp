// Moving through the tiles of the bookmark, password and list tabs: folders, groups,
// priorities, search words and lists; the sort menus that switch a tab's view.

#include "core/Corvel.h"

#include "platform/ui/ErrorReporter.h"

#include <QAction>

namespace {
// The deepest folder level the navigation stacks can hold.
constexpr int kMaxDepth = 100;

// A back tile is the one captioned "." that the tile loaders add. Surrounding spaces are ignored.
bool isBack(const QString& caption) {
    return caption.trimmed() == QLatin1String(".");
}
} // namespace

void TCorvel1::ConnectNavigation() {
    // Each tile click runs through Guarded, the same way the menu and button handlers run through
    // guard.
    connect(TileList2, &TTileList::tileClicked, this,
            [this](int tile) { Guarded([&] { TileList2TileClick(tile); }); });
    connect(TileList3, &TTileList::tileClicked, this,
            [this](int tile) { Guarded([&] { TileList3TileClick(tile); }); });
    connect(TileList4, &TTileList::tileClicked, this,
            [this](int tile) { Guarded([&] { TileList4TileClick(tile); }); });

    // Creates a menu action with a fixed object name and connects it only when a handler is given.
    // An action without a handler does nothing when clicked.
    auto item = [this](QMenu* menu, const char* name, const QString& caption,
                       void (TCorvel1::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (handler)
            connect(action, &QAction::triggered, this, guard(this, handler));
    };
    // The separator is a plain, unconnected action whose caption is a drawn line. Choosing it does
    // nothing.
    auto separator = [](QMenu* menu, const char* name) {
        QAction* line = menu->addAction(QStringLiteral("________________________"));
        line->setObjectName(QLatin1String(name));
    };

    // PopupMenu1 switches the views of TileList2, PopupMenu2 those of TileList3, and PopupMenu3
    // those of TileList4.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    item(PopupMenu1, "MenuItem1", QStringLiteral("Sort by Name"), &TCorvel1::MenuItem1Click);
    item(PopupMenu1, "MenuItem2", QStringLiteral("Sort by Group"), &TCorvel1::MenuItem2Click);
    item(PopupMenu1, "MenuItem3", QStringLiteral("Sort by Priority"), &TCorvel1::MenuItem3Click);
    item(PopupMenu1, "MenuItem4", QStringLiteral("Sort by Search Word 1"),
         &TCorvel1::MenuItem4Click);
    item(PopupMenu1, "MenuItem5", QStringLiteral("Sort by Search Word 2"),
         &TCorvel1::MenuItem5Click);
    item(PopupMenu1, "MenuItem15", QStringLiteral("Sort by Date Added"),
         &TCorvel1::MenuItem15Click);
    separator(PopupMenu1, "MenuItem6");
    item(PopupMenu1, "MenuItem7", QStringLiteral("Return to Folders"), &TCorvel1::MenuItem7Click);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    item(PopupMenu2, "MenuItem8", QStringLiteral("Sort by Name"), &TCorvel1::MenuItem8Click);
    item(PopupMenu2, "MenuItem9", QStringLiteral("Sort by Group"), &TCorvel1::MenuItem9Click);
    item(PopupMenu2, "MenuItem10", QStringLiteral("Sort by Priority"), &TCorvel1::MenuItem10Click);
    item(PopupMenu2, "MenuItem11", QStringLiteral("Sort by Search Word 1"),
         &TCorvel1::MenuItem11Click);
    item(PopupMenu2, "MenuItem12", QStringLiteral("Sort by Search Word 2"),
         &TCorvel1::MenuItem12Click);
    item(PopupMenu2, "MenuItem16", QStringLiteral("Sort by Date Added"),
         &TCorvel1::MenuItem16Click);
    separator(PopupMenu2, "MenuItem13");
    item(PopupMenu2, "MenuItem14", QStringLiteral("Return to Folders"), &TCorvel1::MenuItem14Click);

    // The list menu has no search-word views and no way back to folders, because
    // TileList4TileClick handles only the A, D, G and P views.
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    item(PopupMenu3, "MenuItem17", QStringLiteral("Sort by Name"), &TCorvel1::MenuItem17Click);
    item(PopupMenu3, "MenuItem18", QStringLiteral("Sort by Group"), &TCorvel1::MenuItem18Click);
    item(PopupMenu3, "MenuItem20", QStringLiteral("Sort by Priorities"),
         &TCorvel1::MenuItem20Click);
    item(PopupMenu3, "MenuItem19", QStringLiteral("Sort by Date Created"),
         &TCorvel1::MenuItem19Click);

    connect(TUSortBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::TUSortBtnClick));
    connect(TPSortBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::TPSortBtnClick));
    connect(TLSortBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::TLSortBtnClick));
    connect(TUToggleBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::TUToggleBtnClick));
    connect(TPFoldrBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::TPFoldrBtnClick));
}

void TCorvel1::TUSortBtnClick() {
    // QMenu::popup takes global screen coordinates, so each menu opens at the same screen spot
    // wherever the window is.
    PopupMenu1->popup(QPoint(350, 100));
}
void TCorvel1::TPSortBtnClick() {
    PopupMenu2->popup(QPoint(350, 100));
}
void TCorvel1::TLSortBtnClick() {
    PopupMenu3->popup(QPoint(350, 100));
}

// Returns the bookmark tab to its 3×3 folder view under view code "F". It then reloads the folder
// tiles and the records of the current folder. MenuItem7 does the same.
void TCorvel1::TUToggleBtnClick() {
    TileList2->setColumns(3);
    TileList2->setRows(3);
    URL_INDEX = QStringLiteral("F");
    LoadTileList2();
    LoadTileList2URLs(QString());
}

void TCorvel1::TPFoldrBtnClick() {
    TileList3->setColumns(3);
    TileList3->setRows(3);
    PAS_INDEX = QStringLiteral("F");
    LoadTileList3();
    LoadTileList3URLs(QString());
}

// Resets every folder position to the top and empties the back stacks, so the first back click
// from a subfolder returns to the top level. It loads no tiles itself.
void TCorvel1::StartAtTopFolders() {
    CURPARENT_FLDR2.clear();
    CURPARENT_FLDR3.clear();
    CURPARENT_FLDR4.clear();
    CURPARENT_FLDR5.clear();
    PARENT_CNT2 = PARENT_CNT3 = PARENT_CNT5 = 0;
    for (auto* stack : {&HLDPARENT_FLDR2, &HLDPARENT_FLDR3, &HLDPARENT_FLDR5})
        stack->fill(QString());
    // The tiles a log-in builds are folder tiles: the tabs show them in the folder view's shape.
    for (auto [list, view] : {std::pair{TileList2, &URL_INDEX}, std::pair{TileList3, &PAS_INDEX}}) {
        // A tab already in the folder view keeps its tile shape.
        if (*view == QLatin1String("F"))
            continue;
        list->setColumns(3);
        list->setRows(3);
        *view = QStringLiteral("F");
    }
}

// The sort menus: view code, a fresh tile list of the given shape, the table's index, a loader.
namespace {
// Shared by every sort item. It sets the view code that tile clicks dispatch on, empties the
// tiles, sets the grid shape and sets the table's sort index. Callers then run the loader for the
// new view.
void switchView(QString& viewCode, const char* code, TTileList* list, int columns, int rows,
                TClientDataSet* table, const char* index) {
    viewCode = QLatin1String(code);
    list->Clear();
    list->setColumns(columns);
    list->setRows(rows);
    table->setIndexFieldNames(QLatin1String(index));
}
} // namespace

void TCorvel1::MenuItem1Click() {
    // The bookmark views are A (by name, 2×5), G (3×3), P, S1 and S2 (each 2×4) and D (2×5). The
    // password items below follow the same pattern.
    switchView(URL_INDEX, "A", TileList2, 2, 5, ClientDataSet2, "LocationName");
    LoadTileList2URLs(QString());
}
void TCorvel1::MenuItem2Click() {
    switchView(URL_INDEX, "G", TileList2, 3, 3, ClientDataSet2, "Group");
    LoadTileList2Groups();
}
void TCorvel1::MenuItem3Click() {
    switchView(URL_INDEX, "P", TileList2, 2, 4, ClientDataSet2, "Priority");
    LoadTileList2Priorities();
}
void TCorvel1::MenuItem4Click() {
    switchView(URL_INDEX, "S1", TileList2, 2, 4, ClientDataSet2, "Search1");
    LoadTileList2Search();
}
void TCorvel1::MenuItem5Click() {
    switchView(URL_INDEX, "S2", TileList2, 2, 4, ClientDataSet2, "Search2");
    LoadTileList2Search();
}
void TCorvel1::MenuItem15Click() {
    switchView(URL_INDEX, "D", TileList2, 2, 5, ClientDataSet2, "DateCreated");
    LoadTileList2URLs(QString());
}
void TCorvel1::MenuItem7Click() {
    TUToggleBtnClick();
}

void TCorvel1::MenuItem8Click() {
    switchView(PAS_INDEX, "A", TileList3, 2, 5, ClientDataSet3, "URLPassName");
    LoadTileList3URLs(QString());
}
void TCorvel1::MenuItem9Click() {
    switchView(PAS_INDEX, "G", TileList3, 3, 3, ClientDataSet3, "Group");
    LoadTileList3Groups();
}
void TCorvel1::MenuItem10Click() {
    switchView(PAS_INDEX, "P", TileList3, 2, 4, ClientDataSet3, "Priority");
    LoadTileList3Priorities();
}
void TCorvel1::MenuItem11Click() {
    switchView(PAS_INDEX, "S1", TileList3, 2, 4, ClientDataSet3, "Search1");
    LoadTileList3Search();
}
void TCorvel1::MenuItem12Click() {
    switchView(PAS_INDEX, "S2", TileList3, 2, 4, ClientDataSet3, "Search2");
    LoadTileList3Search();
}
void TCorvel1::MenuItem16Click() {
    switchView(PAS_INDEX, "D", TileList3, 2, 5, ClientDataSet3, "DateCreated");
    LoadTileList3URLs(QString());
}
void TCorvel1::MenuItem14Click() {
    TPFoldrBtnClick();
}

void TCorvel1::MenuItem17Click() {
    // A and D both load the full list and differ only in the table's sort index.
    switchView(LST_INDEX, "A", TileList4, 3, 4, ClientDataSet4, "ListName");
    LoadTileList4();
}
void TCorvel1::MenuItem18Click() {
    switchView(LST_INDEX, "G", TileList4, 3, 3, ClientDataSet4, "Group");
    LoadTileList4Groups();
}
void TCorvel1::MenuItem20Click() {
    switchView(LST_INDEX, "P", TileList4, 2, 4, ClientDataSet4, "Priority");
    LoadTileList4Priorities();
}
void TCorvel1::MenuItem19Click() {
    switchView(LST_INDEX, "D", TileList4, 3, 3, ClientDataSet4, "DateCreated");
    LoadTileList4();
}

// A click on a tile of the bookmark or password tab. The two tabs differ only in their
// table, fields, loaders and navigation state, which the caller hands over.
namespace {
// The members are references to the window's own state, so a copy of this struct still updates the
// tab's view, current folder, stack and depth. The stack has 101 slots, for levels 0 to kMaxDepth.
struct FolderedTab {
    TTileList* tiles;
    TClientDataSet* table;
    const char* locateField; // the address field a record tile is found by
    QString& view;
    QString& current;
    std::array<QString, 101>& stack;
    int& depth;
    bool trimName;
    std::function<void()> loadFolders, loadGroups, loadPriorities, loadSearch;
    std::function<void(const QString&)> loadRecords;
    std::function<void(const QString&, const QString&, const QString&)> addTile;
};
} // namespace

static void folderedTileClick(TCorvel1* w, FolderedTab tab, int index) {
    // Ignores clicks that do not land on an existing tile.
    if (tab.tiles->Count() == 0 || index < 0 || index >= tab.tiles->Count())
        return;
    // A tile with a badge is a record tile. Its notes hold the address, and Locate moves the
    // table's cursor to that record before the browser opens it.
    if (!tab.tiles->Badge(index).isEmpty()) {
        const QString location = tab.tiles->Notes(index);
        tab.table->Locate(QLatin1String(tab.locateField), location);
        w->RunBrowser(location);
        return;
    }
    const QString caption = tab.tiles->Caption(index);
    // The password tab trims the clicked caption before using it as a folder or filter value, and
    // the bookmark tab uses it unchanged.
    const QString name = tab.trimName ? caption.trimmed() : caption;
    const QString& view = tab.view;
    // In the folder view, a back click pops one level and does not go below depth 0. In a category
    // view, it reloads the category tiles and stops there.
    if (isBack(caption)) {
        if (view == QLatin1String("F")) {
            // Example: at depth 2 in folder "B", with stack[2] = "A", a back click gives current
            // "A" and depth 1. Then both the folders and the records reload.
            tab.current = tab.stack[tab.depth];
            tab.depth = qMax(0, tab.depth - 1);
        } else if (view == QLatin1String("G")) {
            tab.loadGroups();
            return;
        } else if (view == QLatin1String("P")) {
            tab.loadPriorities();
            return;
        } else if (view == QLatin1String("S1") || view == QLatin1String("S2")) {
            tab.loadSearch();
            return;
        }
    } else if (view == QLatin1String("F")) {
        // The stacks hold a hundred levels below the top; a deeper folder is not entered.
        if (tab.depth >= kMaxDepth)
            return;
        // Pushes the folder being left, then enters the clicked one. Example: at depth 0 in the
        // top folder, clicking "Work" gives stack[1] = the top folder name, depth 1 and current
        // "Work".
        ++tab.depth;
        tab.stack[tab.depth] = tab.current;
        tab.current = name;
    }

    // The empty argument asks for the records of the current folder rather than of a category
    // value.
    if (view == QLatin1String("F")) {
        tab.loadFolders();
        tab.loadRecords(QString());
    } else {
        // Views A and D leave the field empty. A click there that is not on a record tile only
        // resets the page.
        QString field;
        if (view == QLatin1String("G"))
            field = QStringLiteral("Group");
        else if (view == QLatin1String("P"))
            field = QStringLiteral("Priority");
        else if (view == QLatin1String("S1"))
            field = QStringLiteral("Search1");
        else if (view == QLatin1String("S2"))
            field = QStringLiteral("Search2");
        if (!field.isEmpty() && !isBack(caption)) {
            w->DETAIL_FLG = false;
            tab.tiles->Clear();
            // The back tile is added before any record, so it is always the first tile of a
            // filtered view.
            tab.addTile(QStringLiteral("."), QStringLiteral("."),
                        w->IconFile(QStringLiteral("Arrow-up")));
            // The table is filtered to records whose category field equals the clicked caption,
            // quoted by QuotedStr.
            tab.table->setFilter(QLatin1Char('[') + field + QStringLiteral("] = ") +
                                 TCorvel1::QuotedStr(name));
            tab.table->setFiltered(true);
            tab.loadRecords(name);
        }
    }
    // Every navigation that gets this far shows the first page of tiles.
    tab.tiles->setPageIndex(0);
}

void TCorvel1::TileList2TileClick(int tile) {
    // Bookmark tiles are found by the URL field, and their captions are not trimmed.
    folderedTileClick(this,
                      {TileList2, ClientDataSet2, "URL", URL_INDEX, CURPARENT_FLDR2,
                       HLDPARENT_FLDR2, PARENT_CNT2, false, [this] { LoadTileList2(); },
                       [this] { LoadTileList2Groups(); }, [this] { LoadTileList2Priorities(); },
                       [this] { LoadTileList2Search(); },
                       [this](const QString& g) { LoadTileList2URLs(g); },
                       std::bind_front(&TCorvel1::AddTileItem2, this)},
                      tile);
}

void TCorvel1::TileList3TileClick(int tile) {
    // Password tiles are found by URLPassLoct, and their captions are trimmed.
    folderedTileClick(this,
                      {TileList3, ClientDataSet3, "URLPassLoct", PAS_INDEX, CURPARENT_FLDR3,
                       HLDPARENT_FLDR3, PARENT_CNT3, true, [this] { LoadTileList3(); },
                       [this] { LoadTileList3Groups(); }, [this] { LoadTileList3Priorities(); },
                       [this] { LoadTileList3Search(); },
                       [this](const QString& g) { LoadTileList3URLs(g); },
                       std::bind_front(&TCorvel1::AddTileItem3, this)},
                      tile);
}

// The list tab has no folder stack. Its record tiles are pages in ClientDataSet5, and a list or
// category tile filters ClientDataSet4.
void TCorvel1::TileList4TileClick(int tile) {
    if (TileList4->Count() == 0 || tile < 0 || tile >= TileList4->Count())
        return;
    if (!TileList4->Badge(tile).isEmpty()) {
        const QString location = TileList4->Notes(tile);
        ClientDataSet5->Locate(QStringLiteral("URLLocation"), location);
        RunBrowser(location);
        return;
    }
    const QString name = TileList4->Caption(tile);
    const bool allView = LST_INDEX == QLatin1String("A") || LST_INDEX == QLatin1String("D");
    // A back click reloads the tiles of the current view. In any other view it only ends the
    // click.
    if (isBack(name)) {
        if (allView)
            LoadTileList4();
        else if (LST_INDEX == QLatin1String("G"))
            LoadTileList4Groups();
        else if (LST_INDEX == QLatin1String("P"))
            LoadTileList4Priorities();
        return;
    }
    QString field;
    // In views A and D the clicked tile is a list, so its records are filtered by ListName.
    if (allView)
        field = QStringLiteral("ListName");
    else if (LST_INDEX == QLatin1String("G"))
        field = QStringLiteral("Group");
    else if (LST_INDEX == QLatin1String("P"))
        field = QStringLiteral("Priority");
    if (!field.isEmpty()) {
        DETAIL_FLG = false;
        TileList4->Clear();
        AddTileItem4(QStringLiteral("."), QStringLiteral("."),
                     IconFile(QStringLiteral("Arrow-up")));
        ClientDataSet4->setFilter(QLatin1Char('[') + field + QStringLiteral("] = ") +
                                  QuotedStr(name));
        ClientDataSet4->setFiltered(true);
        // Loads the list's records into the cleared tile list after the back tile.
        LoadTileList4URLs();
    }
    TileList4->setPageIndex(0);
}
