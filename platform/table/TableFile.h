#pragma once
// Engine internals shared by the table and its file layer: one SQLite file per table (see the
// README's table file format), read and written through SQLite's C API.

#include "platform/table/Dataset.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace TableFormat {
// A cell of the edit buffer (see TableCell): text fields hold a QString, the others a qlonglong.
inline const QString& textOf(const QVariant& v) {
    return *static_cast<const QString*>(v.constData());
}
inline qint64 intOf(const QVariant& v) {
    return *static_cast<const qlonglong*>(v.constData());
}
enum class Conv { Ok, Bad, Range };
// A value as its field keeps it in memory (see TableCell).
QVariant toCell(const FieldDef& def, const QVariant& v, Conv* conv);
// Raises on an empty or repeated field name or a negative size.
void checkDefs(const QList<FieldDef>& defs, const QString& where);
// yyyy-MM-ddTHH:mm:ss.zzz into buf, as the files hold date-times; returns its length.
constexpr int kIsoChars = 40;
int isoChars(qint64 msecs, char* buf);
// That form read back; false for anything else.
bool parseIsoChars(const char* s, int n, qint64* out);
// The first difference between two layouts, for messages.
QString layoutDifference(const QList<FieldDef>& expected, const QList<FieldDef>& found);
} // namespace TableFormat

struct FileLayout {
    QList<FieldDef> defs;
    qint64 autoInc = 0;
    // Counts the saves that wrote the file (0 in files written before it was kept), so that an
    // older copy put in the file's place is told from the file this program last wrote.
    qint64 generation = 0;
};

// What a save writes: the rows of a table and what changed since its last save.
struct TableRows {
    const QList<FieldDef>& defs;
    const TableStore& store;
    const std::vector<qint64>& ids;        // per slot; 0 marks a deleted slot
    const std::vector<quint8>& status;     // per slot: 0 unchanged, 1 inserted, 2 updated
    const std::vector<qint64>& deletedIds; // saved rows deleted since
    qint64 autoInc;
    bool autoIncChanged;
    qint64 generation; // what the file holds after this save
};

// One table file, with its connection kept open while the table is open, so that a save of a
// few records costs one transaction and nothing more.
class TableFile {
public:
    // Opens the file and checks that it is a table file (its layout is read); writes nothing.
    // Refuses a symbolic link. Raises DataSetError naming the file.
    // A read-only file is opened so that nothing can write to it (a backup being restored).
    explicit TableFile(const QString& path, bool readOnly = false);
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    const FileLayout& layout() const { return m_layout; }
    // Every row into store (reset to the layout), with its row id.
    void readRows(TableStore& store, std::vector<qint64>& ids);
    // The file as it was when this connection was opened.
    const FileStamp& stamp() const { return m_stamp; }
    // The count of saves the file holds now.
    qint64 storedGeneration();
    // The changed and inserted rows, the deletes and the counters, in one transaction, when the
    // file still holds the generation before rows.generation; otherwise writes nothing and
    // returns false (another program wrote the file since).
    bool writeDelta(const TableRows& rows);
    // The whole table to path: written to a new file beside it that replaces it in one step.
    static void writeFull(const QString& path, const TableRows& rows);
    // A table file copied byte for byte to path: into a temporary file beside it (owner-only)
    // that takes the path's place when complete. durable: the copy is on the disk before that.
    static void copyFile(const QString& from, const QString& to, bool durable);
    // The same to a path that nothing holds yet; false, with nothing written, when something
    // is there already.
    static bool copyFileAsNew(const QString& from, const QString& to, bool durable);
    // Refuses a table file that is a symbolic link.
    static void checkNotLink(const QString& path);
    // The file has more than one name (hard links).
    static bool hasOtherNames(const QString& path);
    // Refuses a save into a table file that its owner made read-only (no write permission
    // for anyone): the file stays as it is, with its mode.
    static void checkWritable(const QString& path);
    // The digest of the bytes of the file at path, which must be the file of stamp, of its size
    // and content's time, while it is read; empty when it is not there, cannot be read, or
    // was written meanwhile (or when stop is set).
    static QByteArray digestOf(const QString& path, const FileStamp& stamp,
                               const std::atomic<bool>* stop = nullptr);
    // Removes what an interrupted full save of the file at path left beside it.
    static void removeStaleTemps(const QString& path);
    // How many transactions wrote to table files in this process (for tests and benchmarks).
    static quint64 transactions();

    // Reads the files at paths on threads of their own while the caller goes on; a table opened
    // later from one of them takes what was read, if the file has not changed since. A file
    // that cannot be read is left to the table's own open (which then reports it).
    static void preload(const QStringList& paths);
    // What preload read from path, if anything and the file is still as it was read.
    struct Preloaded;
    static std::unique_ptr<Preloaded> takePreloaded(const QString& path);
    // Drops what was read ahead and not taken.
    static void dropPreloaded();

private:
    static bool copyTable(const QString& from, const QString& to, bool durable, bool replace);
    void close();
    sqlite3_stmt* prepare(sqlite3_stmt** slot, const QByteArray& sql);
    QString m_path;
    sqlite3* m_db = nullptr;
    FileLayout m_layout;
    FileStamp m_stamp;
    bool m_writeReady = false;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_counter = nullptr;
    sqlite3_stmt* m_generation = nullptr;
    sqlite3_stmt* m_readGeneration = nullptr;
};

// The digest of a table file as this program last read or wrote it, taken on a thread of its
// own so that neither the open nor the save waits for it: only a file whose stamp has moved
// since is compared with it, by its bytes.
class OwnDigest {
public:
    OwnDigest(const QString& path, const FileStamp& stamp);
    ~OwnDigest(); // a digest still being taken is given up
    OwnDigest(const OwnDigest&) = delete;
    OwnDigest& operator=(const OwnDigest&) = delete;
    // Waits for the digest; empty when the file changed before it was taken.
    QByteArray value() const;

private:
    struct Job;
    std::shared_ptr<Job> m_job;
};

struct TableFile::Preloaded {
    std::unique_ptr<TableFile> file;
    TableStore store;
    std::vector<qint64> ids;
};
