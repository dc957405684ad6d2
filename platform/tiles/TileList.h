#pragma once
// The tile list: tiles in rows and columns, one page of rows x columns at a time.
//
// The tiles' texts live in one UTF-8 arena per list (a tile holds offsets into it, equal texts
// of one tile share their bytes, badges are interned, pictures are indexes into one table of
// icons shared by all lists), so a list of 100,000 tiles costs little more than its text.
// TTileModel exposes that storage to the view; TTileDelegate draws one tile; TTileList lays the
// tiles out in pages and paints only the tiles of the page on screen.

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <memory>

class QMimeData;
class TTileList;

// How one tile is drawn; OnCustomizeTile may change it just before the tile is painted.
struct TTileShape {
    QColor fill;
    bool enableDetail = false;
    int detailSizePercentage = 100;
};

// The tiles' data: one record per tile, texts in a shared byte arena.
class TTileModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NotesRole = Qt::UserRole + 1,
        DetailCaptionRole,
        DetailNotesRole,
        BadgeRole,
        IconIdRole, // int: the shared icon's id, -1 for none
        FillRole,   // QColor
        EnableDetailRole,
        DetailSizeRole, // int: detail text's share of the tile, in percent
    };
    enum Text { Caption, Notes, DetailCaption, DetailNotes, TextCount };

    explicit TTileModel(QObject* parent = nullptr);
    ~TTileModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Changes are announced per call, or once by endUpdate() when made inside an update.
    void beginUpdate();
    void endUpdate();
    bool updating() const { return m_updateDepth > 0; }

    int count() const { return int(m_count); }
    void clear();
    int addTile();

    QString text(int tile, Text which) const;
    void setText(int tile, Text which, QStringView value);
    QString badge(int tile) const;
    void setBadge(int tile, const QString& value);
    int iconId(int tile) const;
    void setIconId(int tile, int id);
    QColor fill(int tile) const;
    void setFill(int tile, const QColor& color);
    bool enableDetail(int tile) const;
    void setEnableDetail(int tile, bool on);
    int detailSize(int tile) const;
    qint64 tag(int tile) const;
    void setTag(int tile, qint64 tag);

    TTileShape shape(int tile) const;
    // Stores what was drawn without announcing it (the view calls this while painting).
    void storeShape(int tile, const TTileShape& shape);

    static QColor defaultFill();
    // Bytes held by the list's storage (records plus arena), and the text bytes in use.
    qint64 storageBytes() const;
    qint64 textBytes() const;

private:
    struct TextRef {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Tile {
        TextRef text[TextCount];
        QRgb fill = 0;
        std::int32_t icon = -1;
        std::uint16_t badge = 0; // index into m_badges, 0 is ""
        std::uint8_t flags = 0;
        std::uint8_t detailSize = 100;
        std::uint32_t tagLow = 0;  // the caller's number for the tile, in two halves to keep
        std::uint32_t tagHigh = 0; // the record 4-byte aligned
    };
    enum Flag : std::uint8_t { HasFill = 1, DetailOn = 2 };

    bool valid(int tile) const { return tile >= 0 && std::size_t(tile) < m_count; }
    void changed(int tile);
    void setTileCapacity(std::size_t n);
    void setArenaCapacity(std::size_t bytes);
    char* reserveArena(std::size_t extra);
    void compactArena();
    bool excess() const; // much more memory held than the tiles need
    void trim();
    QString decode(const TextRef& ref) const;

    Tile* m_tiles = nullptr;
    std::size_t m_count = 0;
    std::size_t m_capacity = 0;  // in tiles
    std::size_t m_tileBytes = 0; // the block's size
    char* m_arena = nullptr;
    std::size_t m_arenaSize = 0;
    std::size_t m_arenaCapacity = 0;
    std::size_t m_arenaWaste = 0; // bytes no tile refers to any more
    int m_published = 0;          // the row count the view has been told about
    int m_updateDepth = 0;
    QStringList m_badges;
    QHash<QString, std::uint16_t> m_badgeIds;
};

// Draws one tile: rounded box in the fill colour, picture, bold caption, detail text, badge.
struct TileFonts;

// Draws one tile: rounded box in the fill colour, picture, bold caption, detail text, badge.
class TTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TTileDelegate(QObject* parent = nullptr);
    ~TTileDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Dark text on light fills, white text on dark fills.
    static QColor textColorFor(const QColor& fill);

private:
    const TileFonts& fontsFor(const QFont& base) const;
    mutable std::unique_ptr<TileFonts> m_fonts; // fonts and metrics for the view's font
};

class TTileList : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TTileList(QWidget* parent = nullptr);
    ~TTileList() override;

    // Batches changes: no signal and no repaint until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    void Clear();
    int AddTile(); // appends an empty tile, returns its index
    int Count() const;

    QString Caption(int i) const;
    void setCaption(int i, const QString& text);
    QString Notes(int i) const;
    void setNotes(int i, const QString& text);
    QString DetailCaption(int i) const;
    void setDetailCaption(int i, const QString& text);
    QString DetailNotes(int i) const;
    void setDetailNotes(int i, const QString& text);
    QString Badge(int i) const;
    void setBadge(int i, const QString& text);

    // Loads the picture (once per path for the whole program); false and no picture when the
    // file is missing or cannot be read.
    bool setBitmapFile(int i, const QString& path);
    QString BitmapFile(int i) const;
    bool HasBitmap(int i) const;
    int BitmapId(int i) const; // the shared picture's id, -1 for none

    // A number of the caller's own per tile (e.g. a record id); 0 until set.
    qint64 Tag(int i) const;
    void setTag(int i, qint64 tag);

    bool EnableDetail(int i) const;
    void setEnableDetail(int i, bool on);
    QColor FillColor(int i) const;
    void setFillColor(int i, const QColor& color);

    // Layout: 0 = automatic for all four (a new list has 4 rows, the rest automatic).
    int Rows() const { return m_rows; }
    void setRows(int rows);
    int Columns() const { return m_columns; }
    void setColumns(int columns);
    int RowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    int ColumnWidth() const { return m_columnWidth; }
    void setColumnWidth(int width);
    int VisibleRows() const;    // rows on a page at the present size
    int VisibleColumns() const; // columns on a page at the present size
    int TilesPerPage() const;

    int PageIndex() const;
    void setPageIndex(int page);
    int PageCount() const;

    int TileAt(const QPoint& viewportPos) const; // -1 when no tile is there
    QRect TileRect(int i) const;                 // in viewport coordinates

    TTileModel* tileModel() const { return m_model; }

    // The number of picture files read from disk so far, by all lists together.
    static int IconFileLoads();

    std::function<void(TTileList* sender, int tile, TTileShape& shape)> OnCustomizeTile;
    std::function<bool(TTileList* sender, const QMimeData* data)> OnDragOver;
    std::function<void(TTileList* sender, const QMimeData* data, QPoint pos)> OnDragDrop;
    // The operation an accepted drag is taken as, where its source offers it.
    Qt::DropAction DropAction = Qt::CopyAction;

    // QAbstractItemView
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void tileClicked(int index);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Layout {
        int rows = 1, columns = 1, tileWidth = 1, tileHeight = 1;
        int perPage() const { return rows * columns; }
        int pageHeight() const { return rows * tileHeight; }
    };
    Layout layout() const;
    int pageCountFor(const Layout& l) const;
    QRect cellRect(int i, const Layout& l) const;
    void relayout();
    void setHoverTile(int tile);
    void onScrollValue(int value);
    void acceptDrop(QDropEvent* event) const;

    TTileModel* m_model = nullptr;
    int m_rows = 4;
    int m_columns = 0;
    int m_rowHeight = 0;
    int m_columnWidth = 0;
    int m_page = 0;
    int m_anchorTile = 0; // first tile of the page the user chose; kept across resizes
    int m_hoverTile = -1;
    int m_pressedTile = -1;
    int m_wheelDelta = 0;
    bool m_inGeometry = false;
    bool m_geometryAgain = false;
    bool m_settingScroll = false;
    QString m_lastIconPath; // the last picture asked for and its id: the common case of a run
    int m_lastIconId = -1;  // of tiles with the same picture skips the table look-up
};
