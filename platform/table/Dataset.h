#pragma once
// The table engine: an in-memory table with a cursor, kept in one SQLite file per table.
//
// The program is written against a client dataset: it opens a table file, walks it with a
// cursor (First/Next/Eof), edits the current record in a buffer (Edit/Append ... Post/Cancel),
// narrows the visible rows with a filter text and orders them with IndexFieldNames. All rows
// live in memory; the file is written at Close/SaveToFile, by delta when it is the table's own
// file and wholesale (temp file + rename) otherwise. Posted changes and deletes also reach the
// own file as soon as the handler that made them returns to the event loop.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QByteArrayView>

#include "platform/table/BigAlloc.h"

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <ctime>
#include <sys/types.h>

enum class FieldType {
    AutoInc,
    String,
    Memo,
    FmtMemo,
    Boolean,
    SmallInt,
    Integer,
    LargeInt,
    DateTime
};

struct FieldDef {
    QString name;
    FieldType type;
    int size = 0; // String only: at most this many characters are stored (0 = no limit)
};

// Same layout: names (ignoring case), types, and sizes of String fields.
bool sameFieldDefs(const QList<FieldDef>& a, const QList<FieldDef>& b);

// Every error of the engine. The message names the file, field or text at fault.
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A table file whose contents no longer read as a table (cut short, overwritten in part); the
// message names it.
class DamagedTableFile : public DataSetError {
public:
    DamagedTableFile(const QString& path, const QString& message)
        : DataSetError(message), m_path(path) {}
    QString path() const { return m_path; }

private:
    QString m_path;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using LocateOptions = int;

// Engine internals. A file as it was seen: the same file, its size and the times of its last
// change (the content's, which a copy can set back, and the inode's, which it cannot). A file
// that is missing (or not a plain file) has the null stamp.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool exists() const { return size >= 0; }
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
    static FileStamp of(const QString& path);
};

class TClientDataSet;
class FilterExpr;
class TableFile;
class OwnDigest;
struct TableRows;

// Keeps a table's linked controls still for the life of the object.
class DisabledControls {
public:
    explicit DisabledControls(TClientDataSet* table);
    ~DisabledControls();
    DisabledControls(const DisabledControls&) = delete;
    DisabledControls& operator=(const DisabledControls&) = delete;

private:
    TClientDataSet* m_table;
};

// One field of a table. Reads and writes go to the current record (the edit buffer while the
// table is in Edit/Insert). Owned by its table; the pointer stays valid as long as the table
// keeps the same definitions, across Close and Open.
class TField {
public:
    QString FieldName() const;
    FieldType DataType() const;
    int Size() const;
    int Index() const { return m_index; }
    TClientDataSet* DataSet() const { return m_ds; }

    QVariant Value() const; // null = invalid QVariant
    void setValue(const QVariant& value);
    QString AsString() const;
    void setAsString(const QString& value); // "" stores null
    int AsInteger() const;
    void setAsInteger(int value);
    qint64 AsLargeInt() const;
    void setAsLargeInt(qint64 value);
    bool AsBoolean() const;
    void setAsBoolean(bool value);
    QDateTime AsDateTime() const;
    void setAsDateTime(const QDateTime& value);
    bool IsNull() const;
    void Clear();

    bool ReadOnly = false; // an assignment to a read-only field raises

private:
    friend class TClientDataSet;
    TField(TClientDataSet* ds, int index) : m_ds(ds), m_index(index) {}
    TClientDataSet* m_ds;
    int m_index;
};

// The rows of a table, column by column: text as UTF-8 in one buffer per column, everything
// else as 64-bit integers (booleans 0/1, date-times as in TableCell). A row is a slot number.
// Engine internals, shared with the filter.
class TableStore {
public:
    static constexpr qint64 kNull = std::numeric_limits<qint64>::min(); // null integer cell

    void reset(const QList<FieldDef>& defs);
    int slotCount() const { return m_slots; }
    bool isText(int field) const { return m_cols[size_t(field)].text; }

    bool isNull(int slot, int field) const;
    QByteArrayView text(int slot, int field) const; // UTF-8; empty for null
    qint64 integer(int slot, int field) const { return m_cols[size_t(field)].ints[size_t(slot)]; }
    QVariant cell(int slot, int field) const; // QString / qlonglong, invalid for null
    void setCell(int slot, int field, const QVariant& cell);
    void setText(int slot, int field, QByteArrayView utf8); // empty = null
    void setInteger(int slot, int field, qint64 value);
    // Nulls first, text in code point order (UTF-8 byte order), integers by value.
    int compare(int a, int b, int field) const;
    // Sorts slots by the fields, each compared as compare() does, ties by slot number.
    void sortSlots(std::vector<int>& order, const QList<int>& fields) const;

    int appendSlot(); // a row of nulls
    // Room for this many slots; text buffers grow in proportion to what the slots so far hold.
    void reserve(int count);
    // The memory of what reserve set aside and the load did not fill goes back to the system
    // (the room stays reserved).
    void releaseSlack();
    void clearSlot(int slot);
    // Keeps the slots whose remap entry is >= 0, renumbered to that entry.
    void compact(const std::vector<int>& remap, int newCount);

private:
    struct TextRef {
        quint32 offset = 0;
        quint32 length = kNullLength;
    };
    static constexpr quint32 kNullLength = 0xffffffffu;
    struct Column {
        bool text = false;
        std::vector<qint64, BigAlloc<qint64>> ints;
        std::vector<TextRef, BigAlloc<TextRef>> refs;
        std::vector<char, BigAlloc<char>> bytes;
        size_t garbage = 0; // bytes no longer referenced
    };
    static QByteArrayView utf8(const QString& text);
    void dropText(Column& c, int slot);
    void packText(Column& c);
    std::vector<Column> m_cols;
    int m_slots = 0;
};

class TClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* parent = nullptr);
    ~TClientDataSet() override; // an open table is closed (and written) first

    // Layout. Setting definitions while the table is open raises.
    void setFieldDefs(const QList<FieldDef>& defs);
    const QList<FieldDef>& FieldDefs() const { return m_defs; }

    void setFileName(const QString& fileName);
    QString FileName() const { return m_fileName; }

    void
    CreateDataSet(); // an empty table from FieldDefs, open; the file is written at Close/SaveToFile
    void Open();     // loads FileName; raises if missing, not a table file, or of another layout
    void Close(); // drops an unposted edit, writes the file when it has unsaved changes, inactive
    // Closes without writing: posted changes not yet in the file are dropped (the user chose to
    // quit without changes that could not be written).
    void CloseWithoutSaving();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void LoadFromFile(const QString& path);
    // Own file (empty or same path): writes what changed since the last save in one transaction.
    // Another path: writes the whole table to it (a backup); the own file is not affected.
    void SaveToFile(const QString& path = QString());
    // Starts reading the table files at paths on threads of their own: a table that opens one
    // of them later takes what was read (if the file is unchanged) instead of reading it again.
    static void ReadAhead(const QStringList& paths);
    // Drops what was read ahead and not taken by an open.
    static void DropReadAhead();
    // The layout of a table file without opening it; raises on a file that is not a table file.
    static QList<FieldDef> ReadFileFieldDefs(const QString& path, bool readOnly = false);
    // A table file copied whole to another path, which it replaces only once complete
    // (owner-only). durable: the copy is on the disk before it replaces anything.
    static void CopyTableFile(const QString& from, const QString& to, bool durable);

    DataSetState State() const { return m_state; }
    void Append();
    void Insert(); // like Append: the new record takes its place by index (or at the end)
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    int RecNo() const; // 1-based in the visible rows; -1 when there is no current row or inserting
    void setRecNo(int recNo);
    int RecordCount() const; // visible rows (through the filter)
    bool IsEmpty() const;
    // keyFields "A;B" with a QVariantList of values; moves only on a hit.
    bool Locate(const QString& keyFields, const QVariant& values, LocateOptions options = 0);

    QString IndexFieldNames() const { return m_indexNames; }
    void setIndexFieldNames(const QString& names); // "ParentFldr;Folder", ascending
    QString Filter() const { return m_filterText; }
    void setFilter(const QString& text); // raises on a syntax error or an unknown field
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool on);

    TField* Fields(int i) const;
    int FieldCount() const { return int(m_fields.size()); }
    TField* FieldByName(const QString& name) const; // raises for an unknown name
    TField* FindField(const QString& name) const;   // nullptr for an unknown name

    // While disabled (calls nest), the linked controls are not told of moves and changes, so a
    // walk over many records stays fast; enabling them again brings them up to date at once.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_controlsDisabled > 0; }

    bool Modified() const { return m_modified; } // the edit buffer was assigned to
    // Posted changes not yet in the own file, or an own file that another program removed
    // (with its folder, say), replaced, cut or wrote into since this table last read or wrote
    // it: the table is then written whole at the next save of any table, or at its close, and
    // what the other program had put in the file is kept beside it (<file>.changed-<time>).
    bool HasUnsavedChanges() const;

    // Called before anything is written to a table's own file; it raises DataSetError to keep
    // the files as they are (another copy of the program writes to them now).
    static void setWriteCheck(std::function<void()> check);
    static void checkWrite();
    // Where the engine tells the user which of its files it wrote again from memory because
    // they had been removed or changed by another program, and per file where the other
    // version was kept ("" when there was nothing to keep): one box unless a test takes them.
    static void setReplacedFilesHook(
        std::function<void(const QStringList& paths, const QStringList& kept)> hook);

    // The visible rows without moving the cursor (row 0-based, as the grids show them).
    QVariant ViewValue(int row, int field) const;
    QString ViewText(int row, int field) const;

    std::function<void(TClientDataSet*)> OnNewRecord, BeforePost, AfterPost, AfterScroll,
        BeforeDelete, AfterDelete;
    // The AutoInc value the last Post of a new record gave it (0 before any).
    qint64 LastInsertedId() const { return m_lastInsertedId; }

signals:
    void currentChanged();        // another current record (or opened/closed/filter/index changed)
    void recordDataChanged();     // a value of the current record changed, or Cancel restored it
    void fieldChanged(int index); // the value of one field of the current record was assigned
    void stateChanged();
    void layoutChanged(); // the visible rows or their order changed
    void updateRecord();  // about to post or leave the record: linked controls write back now

private:
    friend class TField;
    enum RowStatus : quint8 { Clean = 0, Inserted = 1, Updated = 2 };

    // storage
    int addSlot();
    void compactStorage();
    void clearData();

    // view
    void markViewDirty(bool goFirst) const;
    void ensureView() const;
    bool rowVisible(int slot) const;
    bool slotLess(int a, int b, const QList<int>& fields) const;
    struct IndexOrder;
    IndexOrder& indexOrder() const;
    std::vector<IndexOrder*> ordersOn(const QList<int>& changedFields) const;
    void unorderSlot(int slot, const QList<int>& changedFields);
    void orderSlot(int slot, const QList<int>& changedFields);
    void placeInView(int slot, int oldPos);
    int currentSlot() const;
    QVariant viewCell(int row, int field) const;

    // layout
    void rebuildFields();
    int fieldIndex(const QString& name) const;
    QList<int> resolveIndex(const QString& names, const QList<FieldDef>& defs) const;
    void prepareView(const QList<FieldDef>& defs, QList<int>* indexFields) const;

    // notifications, in this order, unless the controls are disabled
    enum Notify { NotifyLayout = 1, NotifyState = 2, NotifyCurrent = 4, NotifyData = 8 };
    void notify(int what);
    bool deferNotify(); // true (and remembered) while the controls are disabled
    int m_controlsDisabled = 0;
    bool m_notifyPending = false;

    // state
    void requireActive(const char* action) const;
    void leaveRecord();
    void discardEdit();
    void scrolled();
    void moveTo(int pos, bool bof, bool eof);
    void opened();
    int findInView(const std::function<bool(int slot)>& match,
                   const std::function<int(int slot)>& order) const;
    QString tableName() const;

    // field access
    QVariant cell(int field) const;
    void assign(int field, const QVariant& value);

    // files
    void loadFrom(const QString& path);
    // Posted changes and deletes reach the own file once control is back in the event loop:
    // everything one handler did, in one transaction.
    void scheduleSave();
    void savePending();
    bool isOwnPath(const QString& path) const;
    void markSaved();
    // The own file is as this table last read or wrote it.
    bool ownFileIntact() const;
    // The own file removed, replaced or written into since this table last read or wrote it,
    // and not by another table of this program.
    bool changedElsewhere() const;
    // The own file, whose stamp moved to now (a change of its mode, a link, a tag, a touch, the
    // same bytes written back), still holds the bytes this table last read or wrote: now is
    // then the table's stamp of it.
    bool ownBytesUnder(const FileStamp& now) const;
    // Writes the whole table to its own file, which is then the table's.
    void saveWhole(const TableRows& rows);
    // The own file as written by this table (before: as it was just before).
    void noteOwnWrite(const FileStamp& before);
    // The file at path copied beside it under a new name (owner-only); that name, or "" when
    // there is nothing in it to keep.
    static QString keepOtherVersion(const QString& path);
    // Writes every open table whose own file changed elsewhere (its folder removed, an older
    // copy put in its place, say) in full.
    static void rewriteChangedFiles();
    static void registerTable(TClientDataSet* table, bool add);
    void closeTable(bool save);
    static void tellReplaced(const QString& path, const QString& kept);

    QList<FieldDef> m_defs;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, int> m_fieldByName; // lower-case name -> index
    QString m_fileName;

    int m_nf = 0;
    TableStore m_store;               // slot order is insertion (ID) order
    std::vector<qint64> m_rowIds;     // per slot; 0 marks a deleted slot
    std::vector<quint8> m_status;     // per slot, changes since the last save
    std::vector<qint64> m_deletedIds; // saved rows deleted since the last save
    int m_deadSlots = 0;
    qint64 m_lastRowId = 0;
    qint64 m_autoInc = 0;              // last AutoInc value handed out
    qint64 m_lastInsertedId = 0;       // its value in the record last inserted by this object
    qint64 m_savedAutoInc = 0;         // as in the own file
    bool m_synced = false;             // the own file holds the last saved state (deltas apply)
    bool m_pendingSave = false;        // posted changes not yet written
    bool m_saveQueued = false;         // a save of the pending changes waits in the event loop
    std::unique_ptr<TableFile> m_file; // the own file's connection, kept while open
    mutable FileStamp m_ownStamp;      // the own file as this table last read or wrote it
    std::unique_ptr<OwnDigest> m_ownDigest; // the digest of its bytes then
    mutable FileStamp m_otherBytes;         // the own file when its bytes were found changed
    qint64 m_generation = 0;           // its count of saves then

    mutable std::vector<int> m_view; // visible slots in order
    mutable bool m_viewDirty = false;
    mutable bool m_viewGoFirst = false;
    mutable int m_keepSlot = -1;
    mutable int m_pos = -1; // index into m_view
    mutable bool m_bof = true;
    mutable bool m_eof = true;

    DataSetState m_state = DataSetState::Inactive;
    std::vector<QVariant> m_buf; // edit buffer
    int m_editSlot = -1;
    int m_insertReturnPos = -1;
    bool m_modified = false;
    bool m_inNewRecord = false;

    QString m_indexNames;
    QList<int> m_indexFields;
    QString m_filterText;
    bool m_filtered = false;
    std::shared_ptr<FilterExpr> m_filter;

    // The live slots in the order of each index used lately, most recent first, kept up to
    // date by Post and Delete, so that a filter or a change back to an index reuses it. The
    // order of the current index is lent to the view while no filter applies (the view then
    // holds its rows and keeps them in order itself) and taken back when the view is rebuilt.
    struct IndexOrder {
        QList<int> fields;
        std::vector<int> rows;
        bool lent = false;
    };
    mutable std::vector<IndexOrder> m_orders;
};

// How values are handed around inside the engine (edit buffer, conversions): text fields as a
// non-empty QString, every other type as a qlonglong (booleans 0/1, date-times as milliseconds
// of the wall-clock time counted from 1970-01-01 00:00 as if it were UTC); null is an invalid
// QVariant.
namespace TableCell {
bool isText(FieldType type);
qint64 fromDateTime(const QDateTime& dt); // local wall-clock time of dt
QDateTime toDateTime(qint64 msecs);       // a local QDateTime
QString isoText(qint64 msecs);            // yyyy-MM-ddTHH:mm:ss.zzz
// Accepts ISO 8601 (date or date and time), yyyyMMdd[HHmm[ss]] and the locale's short formats.
bool parseDateTime(const QString& text, qint64* msecs);
} // namespace TableCell
