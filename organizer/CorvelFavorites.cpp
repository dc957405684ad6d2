// The Internet tab's favorites view: the favorites folder on disk as tiles (its subfolders and
// its Internet Shortcut files), the popup menu that adds and removes folders and shortcut
// files, and the search engines made by dropping an address on the engine list.
//
// A tile with a badge is a shortcut; the back tile "." and the folder tiles have none. Every
// tile keeps its full path as its detail caption.

#include "core/Corvel.h"

#include "organizer/AddFolder.h"
#include "organizer/UrlText.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QScopeGuard>
#include <stdexcept>

namespace {
// Serves as both the path and the caption of the back tile, so TileList1TileClick recognises it by
// comparing a tile's detail caption with this value.
const QString kBack = QStringLiteral(".");
// DoDir skips any folder or file whose full path is this many characters or more.
constexpr int kLongestPath = 255;

// The menu handlers throw this to report a disk operation that failed or was refused.
std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}
} // namespace

void TCorvel1::ConnectFavorites() {
    TileList1->setRows(4);
    TileList1->setColumns(4);
    // Tile colours come from TileList1CustomizeTile, which picks them by whether the tile has a
    // badge.
    TileList1->OnCustomizeTile = [this](TTileList* s, int t, TTileShape& sh) {
        TileList1CustomizeTile(s, t, sh);
    };
    connect(TileList1, &TTileList::tileClicked, this,
            [this](int tile) { Guarded([&] { TileList1TileClick(tile); }); });

    PopupMenu5 = new QMenu(this);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    // Creates a named action on PopupMenu5. A null handler leaves the action unconnected, which is
    // how the dashed "N1" separator entry is made.
    auto item = [this](const char* name, const QString& caption, void (TCorvel1::*handler)()) {
        QAction* action = PopupMenu5->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (handler)
            connect(action, &QAction::triggered, this, guard(this, handler));
    };
    item("pmnuAddFldr", QStringLiteral("Add Folder"), &TCorvel1::pmnuAddFldrClick);
    item("pmnuDelFldr", QStringLiteral("Delete Folder"), &TCorvel1::pmnuDelFldrClick);
    item("N1", QStringLiteral("----------------"), nullptr);
    // "Delete Url" runs the same handler as "Delete Folder". That handler checks the current
    // tile's badge to choose between removing a shortcut file and removing the listed folder.
    item("pmnuDelUrl", QStringLiteral("Delete Url"), &TCorvel1::pmnuDelFldrClick);
    TileList1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TileList1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The tile under the pointer is the one the menu acts on.
        const int tile = TileList1->TileAt(pos);
        // A right-click away from every tile leaves the current tile as it was, so the menu acts
        // on the last tile chosen.
        if (tile >= 0)
            TileList1->setCurrentIndex(TileList1->tileModel()->index(tile));
        PopupMenu5->popup(TileList1->viewport()->mapToGlobal(pos));
    });
    connect(PopUp5, &QToolButton::clicked, this, guard(this, &TCorvel1::PopUp5Click));

    connect(CMBSEARCHENG, &QListWidget::itemClicked, this,
            [this] { Guarded([this] { CMBSEARCHENGItemClick(); }); });
    connect(CMBSEARCHENG, &QListWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { CMBSEARCHENGDblClick(); }); });
    AcceptLinkDrops(CMBSEARCHENG, [this](const QMimeData* d) { CMBSEARCHENGDragDrop(d); });
    AcceptLinkDrops(Edit3, [this](const QMimeData* d) { Edit3DragDrop(d); });

    connect(ImpFavBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::ImpFavBtnClick));
    connect(ExpFavBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::ExpFavBtnClick));
}

// Accepts only a single path component. For example, "News" passes, while "", ".", "..", "a/b",
// "a\\b" and any name holding a NUL are refused.
bool TCorvel1::IsPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

// Compares canonical paths, so links and ".." parts are resolved first. The check against top plus
// '/' keeps "/fav2" from counting as inside "/fav". When STARTPATH does not exist, top is empty
// and every path is refused.
bool TCorvel1::InsideFavorites(const QString& path) const {
    const QString top = QFileInfo(STARTPATH).canonicalFilePath();
    // A path that does not exist yet is judged by its folder.
    QFileInfo info(path);
    QString real = info.canonicalFilePath();
    if (real.isEmpty())
        real = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !top.isEmpty() && !real.isEmpty() &&
           (real == top || real.startsWith(top + QLatin1Char('/')));
}

// ---------------------------------------------------------------------------------------------
// The folder view

void TCorvel1::DoDir(const QString& path) {
    // With DETAIL_FLG false, AddTileItem gives folder tiles no badge. It is set to true only
    // before the file pass, and the guard sets it back to false on any exit.
    DETAIL_FLG = false;
    TileList1->setCursor(Qt::WaitCursor);
    TileList1->BeginUpdate();
    const auto done = qScopeGuard([this] {
        TileList1->unsetCursor();
        TileList1->EndUpdate();
        DETAIL_FLG = false;
    });
    TileList1->Clear();
    m_favoritesShown = path;
    // This is a plain string comparison, so any listed folder other than STARTPATH gets a back
    // tile.
    if (path != STARTPATH)
        AddTileItem(kBack, kBack, IconFile(QStringLiteral("Arrow-up")));

    // Linked folders are not followed: the view stays inside the favorites folder.
    const QDir::Filters listed = QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks;
    const bool exists = QFileInfo(path).isDir();
    if (exists) {
        QDirIterator folders(path, {QStringLiteral("*")}, QDir::Dirs | listed);
        while (folders.hasNext()) {
            const QString full = folders.next();
            if (full.size() >= kLongestPath ||
                full == FILE_DELIM + QStringLiteral("Documents and Settings"))
                continue;
            AddTileItem(full, folders.fileName(), IconFile(QStringLiteral("Closed")));
        }
    }
    Label1->setText(path);
    Label1->setVisible(true);

    // From here on, each tile added gets a badge made from its extension.
    DETAIL_FLG = true;
    if (exists) {
        QDirIterator files(path, {QStringLiteral("*")}, QDir::Files | listed);
        while (files.hasNext()) {
            const QString full = files.next();
            if (full.size() >= kLongestPath)
                continue;
            const QString name = files.fileName();
            const qsizetype period = name.lastIndexOf(QLatin1Char('.'));
            // The extension check ignores case, so "a.url" and "a.URL" both become shortcut tiles;
            // other files are never shown.
            if (period >= 0 && name.mid(period + 1).toUpper() == QLatin1String("URL"))
                AddTileItem(full, name, IconFile(QStringLiteral("IntExplorer")));
        }
    }
}

void TCorvel1::AddTileItem(const QString& path, const QString& caption, const QString& icon) {
    const int i = TileList1->AddTile();
    TileList1->setDetailCaption(i, path);
    TileList1->setCaption(i, caption);
    TileList1->setRowHeight(0);
    TileList1->setColumnWidth(0);
    QString badge;
    if (DETAIL_FLG) {
        const qsizetype period = caption.lastIndexOf(QLatin1Char('.'));
        // For the caption "News.url" the badge is ".URL". Only shortcut files are added in this
        // pass, so every badged tile is a shortcut.
        badge = period < 0 ? QString() : caption.mid(period).toUpper();
    }
    TileList1->setBadge(i, badge);
    // An icon file that is missing leaves the tile without a bitmap rather than failing.
    if (!icon.isEmpty() && QFileInfo::exists(icon))
        TileList1->setBitmapFile(i, icon);
}

void TCorvel1::TileList1TileClick(int tile) {
    // Guards against a click signal carrying a tile index that no longer exists after the list was
    // rebuilt.
    if (TileList1->Count() == 0 || tile < 0 || tile >= TileList1->Count())
        return;
    const QString path = TileList1->DetailCaption(tile);
    if (!TileList1->Badge(tile).isEmpty()) {
        // The displayed name is the file name after the last delimiter. If there is no delimiter,
        // the whole path is used.
        const QString name = path.mid(path.lastIndexOf(FILE_DELIM) + 1);
        const QString url = GetFavorites(path);
        if (url.isEmpty()) {
            // Nothing to open: the page shown before stays the current one.
            Label1->setText(QStringLiteral("No address in the shortcut - ") + name);
            Label1->setVisible(true);
            return;
        }
        // The address and name are stored before the browser opens, so TAddBtn can act on this
        // page even when no browser starts.
        CURWIN_URL = url;
        TAddBtn->setEnabled(true);
        CURWIN_URLNAME = name;
        RunBrowser(CURWIN_URL);
        return;
    }
    if (path == kBack) {
        // One level up from the folder listed, never above the favorites folder.
        const qsizetype delim = m_favoritesShown.lastIndexOf(FILE_DELIM);
        // For example, a listed "/fav/a/b" gives "/fav/a". A listed STARTPATH would give its own
        // parent, which the next check turns back into STARTPATH.
        PARENTDIR = delim < 0 ? STARTPATH : m_favoritesShown.left(delim);
        if (PARENTDIR.size() < STARTPATH.size() || !PARENTDIR.startsWith(STARTPATH))
            PARENTDIR = STARTPATH;
        SETFOLDER = PARENTDIR;
    } else {
        // A folder tile's detail caption is its full path, which becomes both the folder to list
        // and the new parent.
        SETFOLDER = path.trimmed();
        PARENTDIR = SETFOLDER;
    }
    if (SETFOLDER.isEmpty())
        SETFOLDER = STARTPATH;
    DoDir(SETFOLDER);
    // After each listing, the view returns to its first page.
    TileList1->setPageIndex(0);
}

void TCorvel1::TileList1CustomizeTile(TTileList* sender, int tile, TTileShape& shape) {
    // Folder tiles and the back tile share FOLDERTILE_CLR; shortcut tiles use DETAILTILE_CLR.
    shape.fill = QColor::fromRgba(sender->Badge(tile).isEmpty() ? FOLDERTILE_CLR : DETAILTILE_CLR);
    shape.enableDetail = false;
    shape.detailSizePercentage = 0;
}

void TCorvel1::PopUp5Click() {
    PopupMenu5->popup(QPoint(100, 100));
}

void TCorvel1::pmnuAddFldrClick() {
    ShowModal(AddFolder1);
    // If the dialog leaves CANCEL_FLG set, nothing is created.
    if (CANCEL_FLG)
        return;
    const QString name = AddFolder1->Edit1->text().trimmed();
    if (!IsPlainName(name)) {
        Label1->setText(QStringLiteral("Folder name refused - ") + name);
        Label1->setVisible(true);
        return;
    }
    // The new folder goes into the folder being listed, not into the tile under the pointer.
    const QString folder = (m_favoritesShown + FILE_DELIM + name).trimmed();
    // An existing file or folder of that name makes the command do nothing, with no message.
    if (QFileInfo::exists(folder))
        return;
    // mkdir makes one level only, so it fails when the listed folder itself has gone.
    if (!InsideFavorites(m_favoritesShown) || !QDir().mkdir(folder))
        throw failure(QStringLiteral("Cannot create the folder ") + folder);
}

void TCorvel1::pmnuDelFldrClick() {
    const QModelIndex current = TileList1->currentIndex();
    if (!current.isValid() || current.row() >= TileList1->Count())
        return; // no tile to act on
    const int tile = current.row();
    if (!TileList1->Badge(tile).isEmpty()) {
        const QString file = TileList1->DetailCaption(tile);
        // A link is removed as the link itself. A badged tile whose file has gone leaves the
        // handler without an error.
        if (QFileInfo(file).isFile() || QFileInfo(file).isSymLink()) {
            if (!InsideFavorites(QFileInfo(file).absolutePath()) || !QFile::remove(file))
                throw failure(QStringLiteral("Cannot delete the file ") + file);
        }
        return;
    }
    // For a folder or back tile, the folder acted on is the one being listed, not the tile's
    // folder.
    const QString folder = m_favoritesShown;
    if (!QFileInfo(folder).isDir())
        return;
    // The favorites folder itself stays: the view and the export need it.
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(STARTPATH).canonicalFilePath())
        throw failure(QStringLiteral("The favorites folder itself cannot be removed: ") + folder);
    QDir::setCurrent(ROOTPATH);
    // rmdir succeeds only on an empty folder; a folder that still holds entries gives the error
    // below.
    if (!InsideFavorites(folder) || !QDir().rmdir(folder))
        throw failure(QStringLiteral("Cannot remove the folder ") + folder +
                      QStringLiteral(": only an empty folder can be removed"));
}

// ---------------------------------------------------------------------------------------------
// Search engines made by a drop, and opening one

void TCorvel1::SaveSearchList(const QString& url, const QString& name, const QString& icon) {
    // SKIP_FLG stays set for the whole append, and the guard clears it on every exit, including
    // the early return for a duplicate.
    SKIP_FLG = true;
    const auto clearSkip = qScopeGuard([this] { SKIP_FLG = false; });
    // An address already in the list adds nothing and skips the reload below.
    if (ClientDataSet12->Locate(QStringLiteral("SearchURL"), url))
        return;
    try {
        ClientDataSet12->Append();
        // Fields are set by position: 1 is the name, 2 the address, 3 the icon, 4 the description
        // and 5 the creation date.
        ClientDataSet12->Fields(1)->setAsString(name);
        ClientDataSet12->Fields(2)->setAsString(url);
        ClientDataSet12->Fields(3)->setAsString(icon);
        ClientDataSet12->Fields(4)->setAsString(name + QStringLiteral(" Description"));
        ClientDataSet12->Fields(5)->setAsString(FlopDate(Clock::Now()));
        ClientDataSet12->Post();
        ClientDataSet12->SaveToFile();
    } catch (const std::exception&) {
        // A failed append is cancelled only while the record is still being inserted. The error is
        // swallowed and the list is reloaded anyway.
        if (ClientDataSet12->State() == DataSetState::Insert)
            ClientDataSet12->Cancel();
    }
    LoadSearchList();
}

void TCorvel1::CMBSEARCHENGDragDrop(const QMimeData* data) {
    // One line, as every dropped address: the name and the address carry no line break.
    const QString text = WithoutControlCharacters(data->text());
    // The address is the engine's key: one longer than its field would be cut and no longer
    // be found again.
    const int longest = ClientDataSet12->Fields(2)->Size();
    if (text.trimmed().isEmpty())
        return;
    // For example, with a 100-character address field, a 120-character drop is refused, while one
    // of exactly 100 is saved.
    if (text.size() > longest)
        throw EntryRefused(QStringLiteral("The address is longer than %1 characters and was not "
                                          "added as a search engine.")
                               .arg(longest)
                               .toStdString());
    // The dropped text serves as both the engine's name and its address. The icon comes from
    // Edit30.
    SaveSearchList(text, text, Edit30->text());
}

void TCorvel1::Edit3DragDrop(const QMimeData* data) {
    // A drop on Edit3 creates an engine exactly as a drop on the list does.
    CMBSEARCHENGDragDrop(data);
}

void TCorvel1::CMBSEARCHENGItemClick() {
    const QListWidgetItem* entry = CMBSEARCHENG->currentItem();
    if (!entry)
        return;
    // The engine is found by the ID kept on the item, and its record is put in edit mode for
    // Edit3.
    if (ClientDataSet12->Locate(QStringLiteral("ID"), entry->data(SearchIDRole))) {
        ClientDataSet12->Edit();
        Edit3->setFocus();
    }
}

void TCorvel1::CMBSEARCHENGDblClick() {
    const QListWidgetItem* entry = CMBSEARCHENG->currentItem();
    // A current item that is not selected counts as no engine.
    if (!entry || !entry->isSelected())
        return; // no engine to open
    // The address is taken from the list item itself, not from the dataset record.
    RunBrowser(entry->data(SearchURLRole).toString());
}
