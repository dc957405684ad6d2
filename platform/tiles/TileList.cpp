/*
 * Implements a paged tile list widget with a compact storage model. TTileModel keeps its tiles in
 * one trivially copyable array and their texts as UTF-8 in one byte arena; badges are kept once
 * each in a table, and pictures are ids into an IconTable shared by the whole process.
 * TTileDelegate paints one tile from the model's roles, and TTileList is a QAbstractItemView that
 * lays tiles out in pages of rows times columns, with the vertical scroll bar counting pages.
 * Between beginUpdate and endUpdate, changes are not announced; the outermost endUpdate compacts
 * the arena, publishes the new count with one model reset, and queues a trim of spare capacity.
 * Views see only m_published tiles, which can lag behind m_count while a batch is open.
 */
#include "platform/tiles/TileList.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Pictures, shared by every tile list of the program: each path is read once; a scaled pixmap
// is made once per size.

constexpr int kMaxStoredIcon = 128; // larger pictures are kept at this size

// scaled holds one pixmap per side in device pixels, so each size is scaled only once.
struct IconEntry {
    QString path;
    QImage image; // null when the file was missing or unreadable
    QHash<int, QPixmap> scaled;
};

// An id is an index into m_entries, and entries are never removed, so an id stays valid and keeps
// meaning the same path until the table is dropped. A missing or unreadable file also gets an id,
// with a null image, so it is not read again.
class IconTable {
public:
    // Repeated paths cost only a hash lookup: the first call for a path reads the file and returns
    // the next index, and later calls return that same index without reading.
    int idFor(const QString& path) {
        const auto found = m_ids.constFind(path);
        if (found != m_ids.cend())
            return found.value();
        IconEntry entry;
        entry.path = path;
        entry.image = load(path);
        // Counts file reads; TTileList::IconFileLoads reports it.
        ++m_loads;
        m_entries.push_back(std::move(entry));
        const int id = int(m_entries.size()) - 1;
        m_ids.insert(path, id);
        return id;
    }
    bool loaded(int id) const { return valid(id) && !m_entries[std::size_t(id)].image.isNull(); }
    QString path(int id) const { return valid(id) ? m_entries[std::size_t(id)].path : QString(); }
    // Scaling keeps the aspect ratio, so a 128x64 picture asked for at 40 device pixels gives a
    // 40x20 pixmap; callers centre it in the square.
    QPixmap pixmap(int id, int devicePixels) {
        if (!loaded(id) || devicePixels <= 0)
            return QPixmap();
        IconEntry& entry = m_entries[std::size_t(id)];
        auto found = entry.scaled.constFind(devicePixels);
        if (found != entry.scaled.cend())
            return found.value();
        QPixmap pm = QPixmap::fromImage(entry.image.scaled(
            devicePixels, devicePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        entry.scaled.insert(devicePixels, pm);
        return pm;
    }
    int loads() const { return m_loads; }

private:
    bool valid(int id) const { return id >= 0 && std::size_t(id) < m_entries.size(); }

    // Reads every image of a multi-image file, such as an icon file holding several sizes, and
    // keeps the one that suits tiles best.
    static QImage load(const QString& path) {
        QImageReader reader(path);
        QImage best;
        // imageCount() can return 0 for formats that do not report a count, so at least one image
        // is always read.
        const int count = std::max(1, reader.imageCount());
        for (int k = 0; k < count; ++k) {
            if (k > 0 && !reader.jumpToImage(k))
                break;
            const QImage img = reader.read();
            if (img.isNull())
                continue;
            // The smallest picture that is still sharp at tile size, else the largest.
            const int side = std::max(img.width(), img.height());
            const int bestSide = best.isNull() ? 0 : std::max(best.width(), best.height());
            // Sides of 16, 32, 48, 256 and 64 in that order give: 16 first, then 32 and 48 because
            // nothing sharp was found yet, then 256 as the first of at least 64, then 64 as a
            // smaller sharp one; 64 is kept.
            const bool better = best.isNull() ||
                                (side >= 64 && (bestSide < 64 || side < bestSide)) ||
                                (bestSide < 64 && side > bestSide);
            if (better)
                best = img;
        }
        if (best.isNull())
            return best;
        // Larger pictures are stored at no more than 128 pixels a side, which bounds the memory
        // each entry holds.
        if (best.width() > kMaxStoredIcon || best.height() > kMaxStoredIcon)
            best = best.scaled(kMaxStoredIcon, kMaxStoredIcon, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
        // Every stored image ends up premultiplied ARGB32, whatever the file's own format.
        return best.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    std::vector<IconEntry> m_entries;
    QHash<QString, int> m_ids;
    int m_loads = 0;
};

// Created on first use and freed by dropIcons, not by static destruction.
IconTable* g_icons = nullptr;

// Registered through qAddPostRoutine, so it runs while the QCoreApplication object is being
// destroyed.
void dropIcons() {
    delete g_icons; // pixmaps go before the application object does
    g_icons = nullptr;
}

IconTable& icons() {
    if (!g_icons) {
        g_icons = new IconTable;
        qAddPostRoutine(dropIcons);
    }
    return *g_icons;
}

// ---------------------------------------------------------------------------------------------
// Storage blocks. Large ones are pages mapped for them alone: growing one moves no bytes and
// leaves no freed copy behind in the heap, and capacity not yet written costs no memory.

constexpr std::size_t kMapFrom = 256 * 1024;

// Below kMapFrom the size is returned as asked; from there up, on Linux, it is rounded up to whole
// pages, so 300000 bytes with 4096-byte pages become 303104. Callers must store the returned size,
// because resizeBlock chooses heap or mapping from the sizes it is given.
std::size_t blockBytes(std::size_t want) {
#ifdef __linux__
    if (want >= kMapFrom) {
        // The page size is read once, on the first large request.
        static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        return (want + page - 1) / page * page;
    }
#endif
    return want;
}

// Resizes a block from oldBytes to newBytes (0: none), both sizes as given by blockBytes().
void* resizeBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
#ifdef __linux__
    // A block counts as mapped exactly when its size is at least kMapFrom; this only holds if
    // callers pass back the sizes blockBytes returned.
    const bool wasMapped = block && oldBytes >= kMapFrom;
    const bool mapped = newBytes >= kMapFrom;
    // Four cases follow: mapped to nothing unmaps; mapped to mapped uses mremap; heap to mapped
    // maps new pages and copies; mapped to heap allocates, copies and unmaps.
    if (wasMapped || mapped) {
        if (newBytes == 0) {
            munmap(block, oldBytes);
            return nullptr;
        }
        void* resized = MAP_FAILED;
        if (wasMapped && mapped) {
            // MREMAP_MAYMOVE lets the kernel move the mapping instead of failing when it cannot
            // grow in place.
            resized = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
        } else if (mapped) {
            resized =
                mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            // A null block is a first allocation, so there is nothing to copy or free.
            if (resized != MAP_FAILED && block) {
                std::memcpy(resized, block, std::min(oldBytes, newBytes));
                std::free(block);
            }
        } else {
            // Shrinking below the threshold moves the live bytes back onto the heap.
            resized = std::malloc(newBytes);
            if (!resized)
                throw std::bad_alloc();
            std::memcpy(resized, block, std::min(oldBytes, newBytes));
            munmap(block, oldBytes);
        }
        // Both mmap and mremap report failure as MAP_FAILED, which becomes bad_alloc like a failed
        // malloc.
        if (resized == MAP_FAILED)
            throw std::bad_alloc();
        return resized;
    }
#else
    // Without mappings the old size is not needed, since realloc tracks it.
    Q_UNUSED(oldBytes);
#endif
    if (newBytes == 0) {
        std::free(block);
        return nullptr;
    }
    // If realloc fails the old block stays allocated, and because this throws before returning,
    // the caller's pointer and size are left unchanged.
    void* resized = std::realloc(block, newBytes);
    if (!resized)
        throw std::bad_alloc();
    return resized;
}

// ---------------------------------------------------------------------------------------------
// Layout and look.

constexpr int kTileGap = 3;        // on each side of a tile, so 6 px between tiles
// With a 800-pixel viewport this gives 4 automatic columns of 200 pixels.
constexpr int kAutoMinWidth = 180; // automatic columns: as many of at least this width as fit
constexpr int kAutoRowHeight = 80; // automatic rows without a row count
constexpr int kMinTileWidth = 48;
constexpr int kMinTileHeight = 24;
// One notch of a common mouse wheel reports 120 units in angleDelta; each full 120 turns one page.
constexpr int kWheelNotch = 120;

// Mixes each colour channel linearly: t 0 gives a, t 1 gives b, and alpha is always kept from a.
QColor blend(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), a.alphaF());
}

// Relative luminance: the sRGB channels are linearised, then weighted, giving 0 for black and 1
// for white.
qreal luminance(const QColor& c) {
    auto lin = [](float v) {
        return v <= 0.04045f ? v / 12.92 : std::pow((double(v) + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The dark text colour; the delegate also compares against it to tell which ink a tile got.
const QColor kDarkInk(0x1c, 0x1f, 0x24);

// Fonts sized in points keep fractional sizes; fonts sized in pixels are rounded and kept at 6
// pixels or more; the weight is always replaced.
QFont scaledFont(const QFont& base, qreal factor, int weight) {
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        f.setPixelSize(std::max(6, int(std::lround(base.pixelSize() * factor))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Up to maxLines lines of at most width pixels; the last line elided.
QStringList wrapText(const QString& text, const QFont& font, const QFontMetrics& fm, int width,
                     int maxLines) {
    QStringList lines;
    if (maxLines <= 0 || text.isEmpty() || width <= 0)
        return lines;
    // When only one line is allowed, or the whole text fits, a single line is returned, elided if
    // needed.
    if (maxLines == 1 || fm.horizontalAdvance(text) <= width) {
        lines << fm.elidedText(text, Qt::ElideRight, width);
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // Addresses and other texts without spaces fill each line; prose breaks between words.
    option.setWrapMode(text.contains(u' ') ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                           : QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int next = 0;
    // At most maxLines - 1 lines are broken normally; whatever text is left, however long, goes
    // into one last elided line.
    while (lines.size() < maxLines - 1 && next < text.size()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Trimming removes the space left at a word break.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        next = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // If the loop used up all the text, no extra line is added.
    if (next < text.size())
        lines << fm.elidedText(text.mid(next).trimmed(), Qt::ElideRight, width);
    return lines;
}

QString oneLine(QString text) {
    // Tiles show texts on their own lines; breaks inside a text become spaces.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    return text;
}

} // namespace

// =============================================================================================
// TTileModel

TTileModel::TTileModel(QObject* parent) : QAbstractListModel(parent) {
    // Badge id 0 is the empty string; setBadge uses it for an empty value and keeps it when the
    // table is full.
    m_badges << QString();
    m_badgeIds.insert(QString(), 0);
}

// Both blocks are released through resizeBlock with the sizes they were made with, so mapped and
// heap blocks each go back the right way.
TTileModel::~TTileModel() {
    resizeBlock(m_tiles, m_tileBytes, 0);
    resizeBlock(m_arena, m_arenaCapacity, 0);
}

int TTileModel::rowCount(const QModelIndex& parent) const {
    // Views are told m_published, which stays at the last announced count while a batch is open.
    return parent.isValid() ? 0 : m_published;
}

QVariant TTileModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // Tiles added inside an open batch are not served until endUpdate publishes them.
    if (!index.isValid() || row >= m_published || !valid(row))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return text(row, Caption);
    case Qt::ToolTipRole: {
        const QString caption = text(row, Caption);
        const QString where = text(row, DetailNotes);
        return where.isEmpty() ? caption : caption + u'\n' + where;
    }
    case Qt::DecorationRole:
        // The decoration is a 32-device-pixel picture, made once and then taken from the shared
        // cache.
        return icons().pixmap(iconId(row), 32);
    case NotesRole:
        return text(row, Notes);
    case DetailCaptionRole:
        return text(row, DetailCaption);
    case DetailNotesRole:
        return text(row, DetailNotes);
    case BadgeRole:
        return badge(row);
    case IconIdRole:
        return iconId(row);
    case FillRole:
        return fill(row);
    case EnableDetailRole:
        return enableDetail(row);
    case DetailSizeRole:
        return detailSize(row);
    default:
        return QVariant();
    }
}

// Batches nest by depth; only the outermost endUpdate publishes.
void TTileModel::beginUpdate() {
    ++m_updateDepth;
}

void TTileModel::endUpdate() {
    // An endUpdate without a matching beginUpdate is ignored, and inner ones only lower the depth.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    // The arena is compacted before publishing, so views read the packed texts.
    if (m_arenaWaste > 0)
        compactArena();
    // What a larger earlier fill left behind is given back once the caller's handler is over:
    // a rebuild often empties the list in one batch and refills it in the next.
    if (excess())
        QMetaObject::invokeMethod(
            this, [this] { trim(); }, Qt::QueuedConnection);
    // One reset instead of per-row signals: views re-read the whole list once.
    beginResetModel();
    m_published = int(m_count);
    endResetModel();
}

// Spare capacity counts as excess beyond a quarter plus a fixed slack: with 1000 tiles, capacity
// over 1314; with 100000 text bytes, arena capacity over 129096.
bool TTileModel::excess() const {
    return m_capacity > m_count + m_count / 4 + 64 ||
           m_arenaCapacity > m_arenaSize + m_arenaSize / 4 + 4096;
}

void TTileModel::trim() {
    if (updating() || !excess())
        return;
    // Both setters raise the target to what is in use, so trimming never drops tiles or text.
    setTileCapacity(m_count);
    setArenaCapacity(m_arenaSize);
}

void TTileModel::clear() {
    // Inside a batch, clear only forgets the contents: capacity stays for the coming refill, and
    // announcing is left to endUpdate.
    const bool announce = !updating();
    if (announce)
        beginResetModel();
    m_count = 0;
    m_arenaSize = 0;
    m_arenaWaste = 0;
    if (announce) {
        // Outside a batch nothing is about to be refilled: give the memory back.
        setTileCapacity(0);
        setArenaCapacity(0);
        m_published = 0;
        endResetModel();
    }
}

void TTileModel::setTileCapacity(std::size_t n) {
    // The block may be moved by realloc, mremap or memcpy, which is only sound for trivially
    // copyable tiles.
    static_assert(std::is_trivially_copyable_v<Tile>, "tiles are moved as bytes");
    // A target below m_count is raised to m_count.
    const std::size_t bytes = blockBytes(std::max(n, m_count) * sizeof(Tile));
    m_tiles = static_cast<Tile*>(resizeBlock(m_tiles, m_tileBytes, bytes));
    m_tileBytes = bytes;
    // Capacity is worked out from the rounded byte size, so page rounding adds usable slots
    // instead of wasting them.
    m_capacity = bytes / sizeof(Tile);
}

void TTileModel::setArenaCapacity(std::size_t bytes) {
    bytes = blockBytes(std::max(bytes, m_arenaSize));
    m_arena = static_cast<char*>(resizeBlock(m_arena, m_arenaCapacity, bytes));
    m_arenaCapacity = bytes;
}

int TTileModel::addTile() {
    // Rows are ints, so no tile is added beyond INT_MAX and -1 is returned instead.
    if (m_count >= std::size_t(std::numeric_limits<int>::max()))
        return -1;
    if (m_count == m_capacity)
        setTileCapacity(m_capacity + m_capacity / 2 + 64);
    const int row = int(m_count);
    const bool announce = !updating();
    if (announce)
        beginInsertRows(QModelIndex(), row, row);
    // The tile is built in raw block memory with placement new and value-initialised.
    new (&m_tiles[m_count]) Tile();
    ++m_count;
    if (announce) {
        // Outside a batch each added tile is announced at once as one inserted row.
        m_published = int(m_count);
        endInsertRows();
    }
    return row;
}

// Returns the free tail of the arena without claiming it; the caller advances m_arenaSize only for
// bytes it keeps. A pointer returned earlier is invalid after a later growth, since the arena may
// move.
char* TTileModel::reserveArena(std::size_t extra) {
    if (m_arenaSize + extra > m_arenaCapacity)
        setArenaCapacity(
            std::max(m_arenaSize + extra, m_arenaCapacity + m_arenaCapacity / 2 + 4096));
    return m_arena + m_arenaSize;
}

// Copies every live text into a fresh block in tile order, dropping the bytes that replaced texts
// left behind.
void TTileModel::compactArena() {
    // The new block is sized for live bytes only; min keeps the subtraction from wrapping if waste
    // exceeds the size.
    const std::size_t liveBytes = blockBytes(m_arenaSize - std::min(m_arenaWaste, m_arenaSize));
    // resizeBlock with no old block allocates a new one, on the heap or mapped depending on size.
    char* packed = static_cast<char*>(resizeBlock(nullptr, 0, liveBytes));
    std::size_t size = 0;
    for (std::size_t t = 0; t < m_count; ++t) {
        Tile& tile = m_tiles[t];
        TextRef old[TextCount];
        // The old references are copied first because tile.text is rewritten inside the loop,
        // while the sharing check must compare old offsets.
        std::copy(std::begin(tile.text), std::end(tile.text), old);
        for (int k = 0; k < TextCount; ++k) {
            if (old[k].length == 0)
                continue;
            // Texts of one tile that shared bytes keep sharing after packing, the same rule
            // setText uses.
            int shared = -1;
            for (int j = 0; j < k && shared < 0; ++j)
                if (old[j].offset == old[k].offset && old[j].length == old[k].length)
                    shared = j;
            if (shared >= 0) {
                tile.text[k] = tile.text[shared];
                continue;
            }
            std::memcpy(packed + size, m_arena + old[k].offset, old[k].length);
            tile.text[k] = {std::uint32_t(size), old[k].length};
            size += old[k].length;
        }
    }
    // The old block is freed only after all texts have been copied out of it.
    resizeBlock(m_arena, m_arenaCapacity, 0);
    m_arena = packed;
    m_arenaSize = size;
    m_arenaCapacity = liveBytes;
    m_arenaWaste = 0;
}

// A zero length means no text; its offset is never read.
QString TTileModel::decode(const TextRef& ref) const {
    if (ref.length == 0)
        return QString();
    return QString::fromUtf8(m_arena + ref.offset, qsizetype(ref.length));
}

QString TTileModel::text(int tile, Text which) const {
    return valid(tile) ? decode(m_tiles[tile].text[which]) : QString();
}

// Encodes the value straight into the arena's free tail and then either claims those bytes or,
// when an equal text is found, leaves them unclaimed to be overwritten later.
void TTileModel::setText(int tile, Text which, QStringView value) {
    if (!valid(tile) || which < 0 || which >= TextCount)
        return;
    Tile& t = m_tiles[tile];
    const TextRef old = t.text[which];
    TextRef ref;
    if (!value.isEmpty()) {
        QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        // requiredSpace is an upper bound on the UTF-8 size of value.size() UTF-16 units. The
        // arena is read through m_arena only after reserveArena, because reserving may move it.
        char* out = reserveArena(std::size_t(utf8.requiredSpace(value.size())));
        const std::size_t length = std::size_t(utf8.appendToBuffer(out, value) - out);
        bool found = false;
        // Equal texts of one tile (typically Notes and DetailNotes) share their bytes.
        for (int k = 0; k < TextCount && !found; ++k) {
            const TextRef& other = t.text[k];
            if (other.length == length && std::memcmp(m_arena + other.offset, out, length) == 0) {
                ref = other;
                found = true;
            }
        }
        if (!found) {
            // Offsets and lengths are 32-bit; a text that would pass 4 GiB of storage is refused
            // and the old text stays.
            if (m_arenaSize + length > std::numeric_limits<std::uint32_t>::max()) {
                qWarning("TTileModel: text storage full");
                return;
            }
            ref = {std::uint32_t(m_arenaSize), std::uint32_t(length)};
            m_arenaSize += length;
        }
    }
    // Nothing changed: no waste is counted and no signal is sent.
    if (ref.offset == old.offset && ref.length == old.length)
        return;
    // The replaced bytes count as waste only when no other text of this tile still points at them.
    if (old.length > 0) {
        bool stillUsed = false;
        for (int k = 0; k < TextCount; ++k)
            if (k != which && t.text[k].offset == old.offset && t.text[k].length == old.length)
                stillUsed = true;
        if (!stillUsed)
            m_arenaWaste += old.length;
    }
    t.text[which] = ref;
    // Outside a batch, compaction waits until waste is over 64 KiB and over half the arena: size
    // 200000 with waste 120000 compacts, waste 60000 does not. Inside a batch, endUpdate compacts
    // any waste.
    if (!updating() && m_arenaWaste > 65536 && m_arenaWaste > m_arenaSize / 2)
        compactArena();
    changed(tile);
}

QString TTileModel::badge(int tile) const {
    return valid(tile) ? m_badges.value(m_tiles[tile].badge) : QString();
}

// Badges are stored once each in m_badges and tiles hold a 16-bit id; ids are never freed, even
// when no tile uses them any more.
void TTileModel::setBadge(int tile, const QString& value) {
    if (!valid(tile))
        return;
    Tile& t = m_tiles[tile];
    if (m_badges.at(t.badge) == value)
        return;
    std::uint16_t id = 0;
    const auto found = m_badgeIds.constFind(value);
    if (found != m_badgeIds.cend()) {
        id = found.value();
    } else if (m_badges.size() < std::numeric_limits<std::uint16_t>::max()) {
        id = std::uint16_t(m_badges.size());
        m_badges << value;
        m_badgeIds.insert(value, id);
    } else {
        qWarning("TTileModel: too many different badges");
    }
    t.badge = id;
    changed(tile);
}

// -1 means no picture; the icon table treats any invalid id as not loaded.
int TTileModel::iconId(int tile) const {
    return valid(tile) ? m_tiles[tile].icon : -1;
}

void TTileModel::setIconId(int tile, int id) {
    if (!valid(tile) || m_tiles[tile].icon == id)
        return;
    m_tiles[tile].icon = id;
    changed(tile);
}

QColor TTileModel::defaultFill() {
    return QColor(0x55, 0x63, 0x75);
}

// Without the HasFill flag the tile uses the default fill, so any stored colour, transparent black
// included, is kept apart from having no fill.
QColor TTileModel::fill(int tile) const {
    if (!valid(tile) || !(m_tiles[tile].flags & HasFill))
        return defaultFill();
    return QColor::fromRgba(m_tiles[tile].fill);
}

void TTileModel::setFill(int tile, const QColor& color) {
    if (!valid(tile))
        return;
    Tile& t = m_tiles[tile];
    // An invalid colour clears the flag and stores 0, going back to the default fill.
    const std::uint8_t flags = color.isValid() ? (t.flags | HasFill) : (t.flags & ~HasFill);
    const QRgb rgba = color.isValid() ? color.rgba() : 0;
    if (flags == t.flags && rgba == t.fill)
        return;
    t.flags = flags;
    t.fill = rgba;
    changed(tile);
}

bool TTileModel::enableDetail(int tile) const {
    return valid(tile) && (m_tiles[tile].flags & DetailOn);
}

void TTileModel::setEnableDetail(int tile, bool on) {
    if (!valid(tile) || enableDetail(tile) == on)
        return;
    Tile& t = m_tiles[tile];
    t.flags = on ? (t.flags | DetailOn) : (t.flags & ~DetailOn);
    changed(tile);
}

// Rows that do not exist report a full 100 percent.
int TTileModel::detailSize(int tile) const {
    return valid(tile) ? m_tiles[tile].detailSize : 100;
}

// The 64-bit tag is kept as two 32-bit halves; -1 is stored as two all-ones halves and read back
// as -1.
qint64 TTileModel::tag(int tile) const {
    if (!valid(tile))
        return 0;
    const Tile& t = m_tiles[tile];
    return qint64((std::uint64_t(t.tagHigh) << 32) | t.tagLow);
}

// No change signal: the tag is not shown on the tile.
void TTileModel::setTag(int tile, qint64 tag) {
    if (!valid(tile))
        return;
    m_tiles[tile].tagLow = std::uint32_t(std::uint64_t(tag) & 0xffffffffu);
    m_tiles[tile].tagHigh = std::uint32_t(std::uint64_t(tag) >> 32);
}

// Snapshot of the paint-related fields handed to OnCustomizeTile.
TTileShape TTileModel::shape(int tile) const {
    TTileShape s;
    s.fill = fill(tile);
    s.enableDetail = enableDetail(tile);
    s.detailSizePercentage = detailSize(tile);
    return s;
}

// Writes the shape without a change signal, so storing it while the list paints does not ask for
// another paint.
void TTileModel::storeShape(int tile, const TTileShape& shape) {
    if (!valid(tile))
        return;
    Tile& t = m_tiles[tile];
    if (shape.fill.isValid()) {
        t.fill = shape.fill.rgba();
        t.flags |= HasFill;
    } else {
        t.flags &= ~HasFill;
    }
    t.flags = shape.enableDetail ? (t.flags | DetailOn) : (t.flags & ~DetailOn);
    // The percentage is clamped to 0 to 255 to fit the byte field; the delegate clamps it again to
    // 0 to 100.
    t.detailSize = std::uint8_t(std::clamp(shape.detailSizePercentage, 0, 255));
}

// No signal inside a batch, where endUpdate resets the whole model, nor for rows views have not
// been told about.
void TTileModel::changed(int tile) {
    if (updating() || tile >= m_published)
        return;
    const QModelIndex at = index(tile);
    emit dataChanged(at, at);
}

// Counts whole capacities, unused space and page rounding included.
qint64 TTileModel::storageBytes() const {
    return qint64(m_tileBytes + m_arenaCapacity);
}

// Live text only: bytes claimed minus bytes left behind by replaced texts.
qint64 TTileModel::textBytes() const {
    return qint64(m_arenaSize - m_arenaWaste);
}

// =============================================================================================
// TTileDelegate

struct TileFonts {
    // All fonts and metrics derived from one base font, built together so paint does not remake
    // them for each tile.
    explicit TileFonts(const QFont& base)
        : base(base), caption(scaledFont(base, 1.1, QFont::Bold)),
          detail(scaledFont(base, 0.9, QFont::Normal)),
          detailCaption(scaledFont(base, 0.9, QFont::DemiBold)),
          badge(scaledFont(base, 0.72, QFont::Bold)), captionMetrics(caption),
          detailMetrics(detail), detailCaptionMetrics(detailCaption), badgeMetrics(badge) {}
    QFont base, caption, detail, detailCaption, badge;
    QFontMetrics captionMetrics, detailMetrics, detailCaptionMetrics, badgeMetrics;
};

TTileDelegate::TTileDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
TTileDelegate::~TTileDelegate() = default;

// Rebuilt only when the view's font changes; consecutive paints with the same font reuse it.
const TileFonts& TTileDelegate::fontsFor(const QFont& base) const {
    if (!m_fonts || m_fonts->base != base)
        m_fonts = std::make_unique<TileFonts>(base);
    return *m_fonts;
}

// Compares contrast ratios, (lighter + 0.05) / (darker + 0.05): a white fill has luminance 1,
// giving 1 with white ink and more than 1 with dark ink, so it gets dark ink; a black fill gets
// white, at 21.
QColor TTileDelegate::textColorFor(const QColor& fill) {
    // Whichever of white and dark ink contrasts more with the fill.
    const qreal l = luminance(fill);
    const qreal withWhite = 1.05 / (l + 0.05);
    const qreal withDark = (l + 0.05) / (luminance(kDarkInk) + 0.05);
    return withWhite >= withDark ? QColor(Qt::white) : kDarkInk;
}

// The view sets the rect to the tile's cell; without one, a 200-pixel-wide automatic row is
// hinted.
QSize TTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return option.rect.isValid() ? option.rect.size() : QSize(200, kAutoRowHeight);
}

void TTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const TileFonts& f = fontsFor(option.font);
    const QRect r = option.rect;
    // Tiles too small to hold anything are not drawn.
    if (r.width() <= 2 || r.height() <= 2)
        return;

    QColor fill = index.data(TTileModel::FillRole).value<QColor>();
    if (!fill.isValid())
        fill = TTileModel::defaultFill();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & QStyle::State_HasFocus;
    // Text colour from the tile's own fill, so a highlight never flips it.
    const QColor ink = textColorFor(fill);
    QColor face = fill;
    if (selected || hovered) {
        const qreal amount = selected ? 0.12 : 0.08;
        // Highlighted tiles with dark ink are darkened, by 70 percent of the amount; those with
        // white ink are lightened; selection changes the face more than hover does.
        face =
            ink == kDarkInk ? blend(fill, Qt::black, amount * 0.7) : blend(fill, Qt::white, amount);
    }
    QColor softInk = ink;
    // Slightly transparent ink, used for the notes lines below the caption.
    softInk.setAlphaF(0.82f);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset puts the antialiased edge on pixel centres; the radius is at most 8 and
    // at most a quarter of the height.
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(8.0, box.height() / 4);
    painter->setPen(Qt::NoPen);
    painter->setBrush(face);
    painter->drawRoundedRect(box, radius, radius);
    if (selected || focused) {
        QColor ring = ink;
        ring.setAlphaF(selected ? 0.85f : 0.5f);
        painter->setPen(QPen(ring, selected ? 2.0 : 1.0));
        painter->setBrush(Qt::NoBrush);
        const qreal in = selected ? 1.0 : 0.5;
        // The ring is inset by its half width so a 2-pixel stroke stays inside the tile's rounded
        // shape.
        painter->drawRoundedRect(box.adjusted(in, in, -in, -in), radius - in, radius - in);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);

    // Padding grows with the tile within limits: a 200x80 tile gets 12 and 8.
    const int padX = std::clamp(r.width() / 16, 6, 12);
    const int padY = std::clamp(r.height() / 10, 3, 12);
    const QRect inner = r.adjusted(padX, padY, -padX, -padY);

    // Badge: a small pill in the bottom right corner, clear of the caption.
    const QString badge = index.data(TTileModel::BadgeRole).toString();
    QRect badgeRect;
    if (!badge.isEmpty()) {
        const int h = f.badgeMetrics.height() + 2;
        const int w = std::min(f.badgeMetrics.horizontalAdvance(badge) + h, r.width() / 2);
        const int margin = std::min(6, r.height() / 8);
        // The pill is anchored at the bottom right and at most half the tile wide; its text is
        // elided to fit between the rounded ends.
        badgeRect = QRect(r.right() - margin - w + 1, r.bottom() - margin - h + 1, w, h);
        QColor pill = ink;
        pill.setAlphaF(ink == kDarkInk ? 0.12f : 0.22f);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(pill);
        painter->drawRoundedRect(QRectF(badgeRect), h / 2.0, h / 2.0);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setFont(f.badge);
        painter->setPen(ink);
        painter->drawText(badgeRect, Qt::AlignCenter | Qt::TextSingleLine,
                          f.badgeMetrics.elidedText(badge, Qt::ElideRight, w - h / 2));
    }

    // Picture: at the left of the text, or above it on narrow tiles.
    const int iconId = index.data(TTileModel::IconIdRole).toInt();
    const bool hasIcon = icons().loaded(iconId);
    int iconSide = 0;
    bool iconOnTop = false;
    if (hasIcon) {
        iconSide = std::min(40, inner.height());
        // On an inner area of 100x70 the 40-pixel icon stays at the left, since 70 is under 80,
        // but shrinks to 33 because 100 is under three icon widths.
        if (inner.width() < iconSide + 90 && inner.height() >= 2 * iconSide) {
            iconOnTop = true;
            iconSide = std::min({40, inner.width(), inner.height() / 2});
        } else if (iconSide > 16 && inner.width() < 3 * iconSide) {
            iconSide = std::max(16, inner.width() / 3);
        }
    }
    // The text starts 10 pixels right of a side icon, or at the left edge when the icon is on top
    // or absent.
    const int textLeft = inner.left() + (hasIcon && !iconOnTop ? iconSide + 10 : 0);
    const int textWidth = inner.right() + 1 - textLeft;
    const int textRoom = inner.height() - (iconOnTop ? iconSide + 4 : 0);

    // Which lines fit: one caption line, the detail notes, and with the detail switched on the
    // detail caption and as many notes lines as its share of the tile allows.
    const QString caption = oneLine(index.data(Qt::DisplayRole).toString());
    const QString where = oneLine(index.data(TTileModel::DetailNotesRole).toString());
    const bool detailOn = index.data(TTileModel::EnableDetailRole).toBool();
    const QString detailCaption =
        detailOn ? oneLine(index.data(TTileModel::DetailCaptionRole).toString()) : QString();
    const int capH = f.captionMetrics.height();
    const int detH = f.detailMetrics.height();
    const int dcapH = f.detailCaptionMetrics.height();
    const int gap = 2;

    // Lines are budgeted top down: the caption takes one line, then the detail part takes its
    // share, then leftover room adds a second caption or notes line.
    int captionLines = caption.isEmpty() ? 0 : 1;
    int detailCaptionLines = 0;
    int whereLines = 0;
    int left = textRoom - captionLines * capH;
    if (detailOn) {
        const int pct = std::clamp(index.data(TTileModel::DetailSizeRole).toInt(), 0, 100);
        // With the detail on, the detail caption and up to four notes lines share the given
        // percentage of the room left after the caption and gap.
        int share = (left - gap) * pct / 100;
        if (!detailCaption.isEmpty() && share >= dcapH) {
            detailCaptionLines = 1;
            share -= dcapH;
        }
        if (!where.isEmpty())
            whereLines = std::clamp(share / detH, 0, 4);
    } else if (!where.isEmpty() && left - gap >= detH) {
        whereLines = 1;
    }
    left -= (detailCaptionLines || whereLines ? gap : 0) + detailCaptionLines * dcapH +
            whereLines * detH;
    // Spare room: a second caption line when the caption is long, else a second notes line.
    if (captionLines && left >= capH && f.captionMetrics.horizontalAdvance(caption) > textWidth) {
        captionLines = 2;
        left -= capH;
    }
    if (!detailOn && whereLines == 1 && left >= detH &&
        f.detailMetrics.horizontalAdvance(where) > textWidth)
        whereLines = 2;

    const int textH = captionLines * capH + (detailCaptionLines || whereLines ? gap : 0) +
                      detailCaptionLines * dcapH + whereLines * detH;
    // The icon and text are centred as one block; max with 0 keeps the top edge in place when the
    // content is taller than the tile.
    const int blockH = iconOnTop ? iconSide + 4 + textH : std::max(iconSide, textH);
    const int blockTop = inner.top() + std::max(0, (inner.height() - blockH) / 2);

    if (hasIcon) {
        // The pixmap is fetched at device pixels and tagged with the ratio, so it is sharp on
        // high-density screens yet drawn at its logical size.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = icons().pixmap(iconId, int(std::lround(iconSide * dpr)));
        pm.setDevicePixelRatio(dpr);
        const QSizeF logical = QSizeF(pm.size()) / dpr;
        const int iconTop = iconOnTop ? blockTop : blockTop + (blockH - iconSide) / 2;
        // Centred in the icon square, since a non-square picture comes back narrower or shorter
        // than the side asked for.
        const QPointF at(inner.left() + (iconSide - logical.width()) / 2,
                         iconTop + (iconSide - logical.height()) / 2);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawPixmap(at, pm);
    }

    int y = iconOnTop ? blockTop + iconSide + 4 : blockTop + (blockH - textH) / 2;
    // Lines that run beside the badge stop short of it.
    auto widthAt = [&](int top, int height) {
        if (badgeRect.isNull() || top > badgeRect.bottom() + 1 || top + height < badgeRect.top())
            return textWidth;
        return std::max(0, std::min(textWidth, badgeRect.left() - 6 - textLeft));
    };
    // Clipping keeps text that does not fit from spilling into the neighbouring tiles.
    painter->setClipRect(r);
    if (captionLines) {
        const int captionWidth = widthAt(y, capH * captionLines);
        painter->setFont(f.caption);
        painter->setPen(ink);
        for (const QString& line :
             wrapText(caption, f.caption, f.captionMetrics, captionWidth, captionLines)) {
            painter->drawText(QRect(textLeft, y, captionWidth, capH),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += capH;
        }
    }
    if (detailCaptionLines || whereLines)
        y += gap;
    if (detailCaptionLines) {
        const int w = widthAt(y, dcapH);
        painter->setFont(f.detailCaption);
        painter->setPen(ink);
        painter->drawText(QRect(textLeft, y, w, dcapH),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          f.detailCaptionMetrics.elidedText(detailCaption, Qt::ElideRight, w));
        y += dcapH;
    }
    if (whereLines) {
        painter->setFont(f.detail);
        painter->setPen(softInk);
        const int w = widthAt(y, detH * whereLines);
        for (const QString& line : wrapText(where, f.detail, f.detailMetrics, w, whereLines)) {
            painter->drawText(QRect(textLeft, y, w, detH),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += detH;
        }
    }
    // Restores the pen, brush, font, clip and hints the caller had.
    painter->restore();
}

// =============================================================================================
// TTileList

TTileList::TTileList(QWidget* parent) : QAbstractItemView(parent) {
    // The list owns its model, and a delegate drawn from the same file paints every tile.
    m_model = new TTileModel(this);
    setModel(m_model);
    setItemDelegate(new TTileDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAutoScroll(false);
    setDropIndicatorShown(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The vertical bar counts pages; its moves drive page changes through onScrollValue.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TTileList::onScrollValue);
}

TTileList::~TTileList() = default;

void TTileList::BeginUpdate() {
    m_model->beginUpdate();
}

void TTileList::EndUpdate() {
    // Unmatched calls are ignored; layout and repaint follow only the outermost end, because
    // relayout does nothing while a batch is open.
    if (!m_model->updating())
        return;
    m_model->endUpdate();
    if (!m_model->updating()) {
        relayout();
        viewport()->update();
    }
}

void TTileList::Clear() {
    // Hover and press indices are dropped first, because they would otherwise point at tiles that
    // no longer exist.
    m_hoverTile = m_pressedTile = -1;
    m_model->clear();
}

int TTileList::AddTile() {
    return m_model->addTile();
}
int TTileList::Count() const {
    return m_model->count();
}

QString TTileList::Caption(int i) const {
    return m_model->text(i, TTileModel::Caption);
}
void TTileList::setCaption(int i, const QString& text) {
    m_model->setText(i, TTileModel::Caption, text);
}
QString TTileList::Notes(int i) const {
    return m_model->text(i, TTileModel::Notes);
}
void TTileList::setNotes(int i, const QString& text) {
    m_model->setText(i, TTileModel::Notes, text);
}
QString TTileList::DetailCaption(int i) const {
    return m_model->text(i, TTileModel::DetailCaption);
}
void TTileList::setDetailCaption(int i, const QString& text) {
    m_model->setText(i, TTileModel::DetailCaption, text);
}
QString TTileList::DetailNotes(int i) const {
    return m_model->text(i, TTileModel::DetailNotes);
}
void TTileList::setDetailNotes(int i, const QString& text) {
    m_model->setText(i, TTileModel::DetailNotes, text);
}
QString TTileList::Badge(int i) const {
    return m_model->badge(i);
}
void TTileList::setBadge(int i, const QString& text) {
    m_model->setBadge(i, text);
}

// Returns whether the picture could be read; an empty path sets -1, and an unreadable file still
// stores its id. Remembering the last path skips the table lookup when consecutive tiles use the
// same file.
bool TTileList::setBitmapFile(int i, const QString& path) {
    if (i < 0 || i >= Count())
        return false;
    int id = -1;
    if (!path.isEmpty()) {
        if (m_lastIconId >= 0 && path == m_lastIconPath) {
            id = m_lastIconId;
        } else {
            id = icons().idFor(path);
            m_lastIconPath = path;
            m_lastIconId = id;
        }
    }
    m_model->setIconId(i, id);
    return icons().loaded(id);
}

QString TTileList::BitmapFile(int i) const {
    return icons().path(m_model->iconId(i));
}
bool TTileList::HasBitmap(int i) const {
    return icons().loaded(m_model->iconId(i));
}
int TTileList::BitmapId(int i) const {
    return m_model->iconId(i);
}
// Counts file reads of the table shared by every list in the process.
int TTileList::IconFileLoads() {
    return icons().loads();
}

qint64 TTileList::Tag(int i) const {
    return m_model->tag(i);
}
void TTileList::setTag(int i, qint64 tag) {
    m_model->setTag(i, tag);
}

bool TTileList::EnableDetail(int i) const {
    return m_model->enableDetail(i);
}
void TTileList::setEnableDetail(int i, bool on) {
    m_model->setEnableDetail(i, on);
}
QColor TTileList::FillColor(int i) const {
    return m_model->fill(i);
}
void TTileList::setFillColor(int i, const QColor& color) {
    m_model->setFill(i, color);
}

// A negative value becomes 0, which means automatic; each setter lays the list out again.
void TTileList::setRows(int rows) {
    m_rows = std::max(0, rows);
    relayout();
}
void TTileList::setColumns(int columns) {
    m_columns = std::max(0, columns);
    relayout();
}
void TTileList::setRowHeight(int height) {
    m_rowHeight = std::max(0, height);
    relayout();
}
void TTileList::setColumnWidth(int width) {
    m_columnWidth = std::max(0, width);
    relayout();
}

// Works out tile size and grid from the settings, with 0 meaning automatic: an 800x300 viewport
// with nothing set gives 80-pixel rows, 3 rows and 4 columns of 200 pixels. A fixed column width
// with a fixed column count can be wider than the viewport, which the horizontal bar then scrolls.
TTileList::Layout TTileList::layout() const {
    const QSize vp = viewport()->size();
    const int w = std::max(1, vp.width());
    const int h = std::max(1, vp.height());
    Layout l;
    l.tileHeight = m_rowHeight > 0 ? m_rowHeight : (m_rows > 0 ? h / m_rows : kAutoRowHeight);
    // Tiles never go below 48x24, whatever the settings ask.
    l.tileHeight = std::max(kMinTileHeight, l.tileHeight);
    l.rows = m_rows > 0 ? m_rows : std::max(1, h / l.tileHeight);
    if (m_columnWidth > 0) {
        l.tileWidth = m_columnWidth;
        l.columns = m_columns > 0 ? m_columns : std::max(1, w / m_columnWidth);
    } else if (m_columns > 0) {
        l.columns = m_columns;
        l.tileWidth = w / m_columns;
    } else {
        l.columns = std::max(1, w / kAutoMinWidth);
        l.tileWidth = w / l.columns;
    }
    l.tileWidth = std::max(kMinTileWidth, l.tileWidth);
    return l;
}

int TTileList::VisibleRows() const {
    return layout().rows;
}
int TTileList::VisibleColumns() const {
    return layout().columns;
}
int TTileList::TilesPerPage() const {
    return layout().perPage();
}

// Ceiling division over the published count, at least one page even when the list is empty.
int TTileList::pageCountFor(const Layout& l) const {
    const int n = m_model->rowCount();
    return std::max(1, (n + l.perPage() - 1) / l.perPage());
}

int TTileList::PageCount() const {
    return pageCountFor(layout());
}
int TTileList::PageIndex() const {
    return m_page;
}

// The page is clamped, and its first tile becomes the anchor that later relayouts keep on screen.
void TTileList::setPageIndex(int page) {
    const Layout l = layout();
    m_page = std::clamp(page, 0, pageCountFor(l) - 1);
    m_anchorTile = m_page * l.perPage();
    relayout();
    setHoverTile(-1);
    viewport()->update();
}

// The anchor is the first tile of the shown page; after any layout change the page becomes the one
// holding that tile, so with an anchor of 24 and 10 tiles per page the list shows page 2.
void TTileList::relayout() {
    if (m_model->updating())
        return; // EndUpdate lays out once
    // Setting the scroll ranges can show or hide a bar and resize the viewport, which re-enters
    // here through updateGeometries; the flag makes the loop run again with the new size.
    if (m_inGeometry) {
        m_geometryAgain = true; // the scroll bars changed the viewport while we were at it
        return;
    }
    m_inGeometry = true;
    const int pageBefore = m_page;
    do {
        m_geometryAgain = false;
        const Layout l = layout();
        const int pages = pageCountFor(l);
        m_page = std::clamp(m_anchorTile / l.perPage(), 0, pages - 1);
        // When the list has shrunk below the anchor's page, the anchor moves to the first tile of
        // the last page.
        if (m_anchorTile / l.perPage() > m_page)
            m_anchorTile = m_page * l.perPage();
        // Stops onScrollValue from treating these programmatic changes as the user's.
        m_settingScroll = true;
        QScrollBar* v = verticalScrollBar();
        v->setRange(0, pages - 1);
        v->setSingleStep(1);
        v->setPageStep(1);
        v->setValue(m_page);
        QScrollBar* h = horizontalScrollBar();
        const int width = viewport()->width();
        // The horizontal range is how far the full grid width overruns the viewport, or 0 when it
        // fits.
        h->setRange(0, std::max(0, l.columns * l.tileWidth - width));
        h->setPageStep(std::max(1, width));
        h->setSingleStep(20);
        m_settingScroll = false;
    } while (m_geometryAgain);
    m_inGeometry = false;
    if (m_page != pageBefore)
        viewport()->update();
}

// A user move of the vertical bar selects that page; the hover tile is recomputed, since a
// different tile is now under the cursor.
void TTileList::onScrollValue(int value) {
    if (m_settingScroll)
        return;
    m_page = value;
    m_anchorTile = value * layout().perPage();
    setHoverTile(TileAt(viewport()->mapFromGlobal(QCursor::pos())));
    viewport()->update();
}

void TTileList::updateGeometries() {
    relayout();
    QAbstractItemView::updateGeometries();
}

// Only a repaint is needed when the inserted range touches the page on screen.
void TTileList::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    relayout(); // a new tile may open a new page
    const Layout l = layout();
    const int first = m_page * l.perPage();
    if (start < first + l.perPage() && end >= first)
        viewport()->update();
}

void TTileList::scrollContentsBy(int, int) {
    // The vertical bar counts pages, so a move is a new page: draw it anew.
    viewport()->update();
}

// Cell position in the grid minus the horizontal scroll and the shown page's offset, so cells of
// other pages fall outside the viewport.
QRect TTileList::cellRect(int i, const Layout& l) const {
    const int row = i / l.columns;
    const int column = i % l.columns;
    return QRect(column * l.tileWidth - horizontalScrollBar()->value(),
                 row * l.tileHeight - m_page * l.pageHeight(), l.tileWidth, l.tileHeight);
}

QRect TTileList::TileRect(int i) const {
    if (i < 0 || i >= m_model->rowCount())
        return QRect();
    return cellRect(i, layout()).adjusted(kTileGap, kTileGap, -kTileGap, -kTileGap);
}

// Points in the gaps around tiles, past the grid, or past the last tile give -1.
int TTileList::TileAt(const QPoint& pos) const {
    if (!viewport()->rect().contains(pos))
        return -1;
    const Layout l = layout();
    const int column = (pos.x() + horizontalScrollBar()->value()) / l.tileWidth;
    const int row = pos.y() / l.tileHeight;
    if (column >= l.columns || row >= l.rows)
        return -1;
    const int i = m_page * l.perPage() + row * l.columns + column;
    // Uses the smaller of published and stored counts, so tiles added or removed inside an open
    // batch are never hit.
    if (i >= std::min(m_model->rowCount(), m_model->count()))
        return -1;
    const QRect tile = cellRect(i, l).adjusted(kTileGap, kTileGap, -kTileGap, -kTileGap);
    return tile.contains(pos) ? i : -1;
}

QRect TTileList::visualRect(const QModelIndex& index) const {
    return index.isValid() && index.model() == m_model ? TileRect(index.row()) : QRect();
}

// Switches to the tile's page when needed, then scrolls the horizontal bar just far enough to show
// the whole cell.
void TTileList::scrollTo(const QModelIndex& index, ScrollHint) {
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    const Layout l = layout();
    const int page = index.row() / l.perPage();
    if (page != m_page)
        setPageIndex(page);
    const QRect cell = cellRect(index.row(), l);
    QScrollBar* h = horizontalScrollBar();
    if (cell.left() < 0)
        h->setValue(h->value() + cell.left());
    else if (cell.right() >= viewport()->width())
        h->setValue(h->value() + cell.right() + 1 - viewport()->width());
}

QModelIndex TTileList::indexAt(const QPoint& point) const {
    const int tile = TileAt(point);
    return tile >= 0 ? m_model->index(tile) : QModelIndex();
}

QModelIndex TTileList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = std::min(m_model->rowCount(), m_model->count());
    if (n == 0)
        return QModelIndex();
    const Layout l = layout();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // Without a current tile, the first tile of the shown page is chosen, whatever the action.
    if (current < 0)
        return m_model->index(std::min(n - 1, m_page * l.perPage()));
    int next = current;
    switch (action) {
    case MoveLeft:
    case MovePrevious:
        next = current - 1;
        break;
    case MoveRight:
    case MoveNext:
        next = current + 1;
        break;
    case MoveUp:
        next = current - l.columns;
        break;
    case MoveDown:
        next = current + l.columns;
        break;
    case MovePageUp:
        next = current - l.perPage();
        break;
    case MovePageDown:
        next = current + l.perPage();
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = n - 1;
        break;
    }
    // Moves past either end stop at the first or last tile: with 4 columns, moving up from tile 2
    // lands on tile 0. Actions not listed keep the current tile.
    return m_model->index(std::clamp(next, 0, n - 1));
}

int TTileList::horizontalOffset() const {
    return horizontalScrollBar()->value();
}
// Pixel offset of the shown page, as the base view expects.
int TTileList::verticalOffset() const {
    return m_page * layout().pageHeight();
}
bool TTileList::isIndexHidden(const QModelIndex&) const {
    return false;
}

// Only tiles on the shown page can be selected; a zero-size rectangle from a click still selects
// the tile under its corner through contains.
void TTileList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const Layout l = layout();
    const int first = m_page * l.perPage();
    const int last = std::min(first + l.perPage(), m_model->rowCount());
    const QRect area = rect.normalized();
    QItemSelection selection;
    for (int i = first; i < last; ++i) {
        const QRect tile = cellRect(i, l).adjusted(kTileGap, kTileGap, -kTileGap, -kTileGap);
        if (tile.intersects(area) || tile.contains(area.topLeft()))
            selection.select(m_model->index(i), m_model->index(i));
    }
    selectionModel()->select(selection, command);
}

// Whole cells, gaps included, and only those on the shown page.
QRegion TTileList::visualRegionForSelection(const QItemSelection& selection) const {
    const Layout l = layout();
    const int first = m_page * l.perPage();
    const int last = std::min(first + l.perPage(), m_model->rowCount()) - 1;
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        for (int i = std::max(first, range.top()); i <= std::min(last, range.bottom()); ++i)
            region += cellRect(i, l);
    }
    return region;
}

// Paints only the shown page's tiles that meet the dirty rectangle.
void TTileList::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const Layout l = layout();
    const int n = std::min(m_model->rowCount(), m_model->count());
    const int first = m_page * l.perPage();
    const int last = std::min(n, first + l.perPage());
    if (first >= last)
        return;
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() && current.isValid();
    QItemSelectionModel* selection = selectionModel();
    QAbstractItemDelegate* delegate = itemDelegate();
    const QRect dirty = event->rect();
    for (int i = first; i < last; ++i) {
        const QRect tile = cellRect(i, l).adjusted(kTileGap, kTileGap, -kTileGap, -kTileGap);
        if (!tile.intersects(dirty))
            continue;
        if (OnCustomizeTile) {
            TTileShape shape = m_model->shape(i);
            OnCustomizeTile(this, i, shape);
            // OnCustomizeTile runs each time a tile is painted, and its changes are stored back so
            // the delegate reads them through the model's roles.
            m_model->storeShape(i, shape);
        }
        const QModelIndex index = m_model->index(i);
        QStyleOptionViewItem option = base;
        option.rect = tile;
        option.index = index;
        // Selection, hover and focus come from this list's own state, not from the base option.
        option.state &=
            ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (i == m_hoverTile)
            option.state |= QStyle::State_MouseOver;
        if (focus && current.row() == i)
            option.state |= QStyle::State_HasFocus;
        delegate->paint(&painter, option, index);
    }
}

// Tile sizes follow the viewport, so the whole viewport is repainted.
void TTileList::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    viewport()->update();
}

void TTileList::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.y()) < std::abs(delta.x())) {
        QAbstractItemView::wheelEvent(event); // sideways: the horizontal bar, if any
        return;
    }
    // Units pile up until a full notch is reached, and a change of direction drops the leftover:
    // 40, 40 and 50 make one page with 10 kept. Turning the wheel away from the user goes to
    // earlier pages.
    if ((delta.y() > 0) != (m_wheelDelta > 0))
        m_wheelDelta = 0;
    m_wheelDelta += delta.y();
    const int steps = m_wheelDelta / kWheelNotch;
    if (steps != 0) {
        m_wheelDelta -= steps * kWheelNotch;
        setPageIndex(m_page - steps);
    }
    event->accept();
}

// Repaints only the old and new hover cells.
void TTileList::setHoverTile(int tile) {
    if (tile == m_hoverTile)
        return;
    const Layout l = layout();
    if (m_hoverTile >= 0 && m_hoverTile < m_model->rowCount())
        viewport()->update(cellRect(m_hoverTile, l));
    m_hoverTile = tile;
    if (tile >= 0)
        viewport()->update(cellRect(tile, l));
}

void TTileList::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A click needs the release on the same tile as the left-button press.
    m_pressedTile = event->button() == Qt::LeftButton ? TileAt(pos) : -1;
    QAbstractItemView::mousePressEvent(event);
}

void TTileList::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressedTile;
    m_pressedTile = -1;
    QAbstractItemView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed >= 0 &&
        TileAt(event->position().toPoint()) == pressed)
        emit tileClicked(pressed); // last: the receiver may well refill the list
}

void TTileList::mouseMoveEvent(QMouseEvent* event) {
    setHoverTile(TileAt(event->position().toPoint()));
    QAbstractItemView::mouseMoveEvent(event);
}

// Return or Enter on the current tile counts as a click on it.
void TTileList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        event->accept();
        emit tileClicked(currentIndex().row());
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

bool TTileList::viewportEvent(QEvent* event) {
    // Leaving the viewport clears the hover highlight.
    if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave)
        setHoverTile(-1);
    return QAbstractItemView::viewportEvent(event);
}

void TTileList::acceptDrop(QDropEvent* event) const {
    // DropAction is used when the source offers it; otherwise the source's proposed action is
    // accepted.
    if (event->possibleActions() & DropAction) {
        event->setDropAction(DropAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

// Without an OnDragOver handler every drag is ignored.
void TTileList::dragEnterEvent(QDragEnterEvent* event) {
    if (OnDragOver && OnDragOver(this, event->mimeData()))
        acceptDrop(event);
    else
        event->ignore();
}

void TTileList::dragMoveEvent(QDragMoveEvent* event) {
    if (OnDragOver && OnDragOver(this, event->mimeData()))
        acceptDrop(event);
    else
        event->ignore();
}

void TTileList::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void TTileList::dropEvent(QDropEvent* event) {
    // A drop needs an OnDragDrop handler, and OnDragOver, when set, is asked again; the handler
    // gets the drop point in viewport coordinates.
    if (!OnDragDrop || (OnDragOver && !OnDragOver(this, event->mimeData()))) {
        event->ignore();
        return;
    }
    acceptDrop(event);
    OnDragDrop(this, event->mimeData(), event->position().toPoint());
}
