// The table files: one SQLite file per table (see the README's table file format), read and
// written through SQLite's C API: text goes between the store and the file as UTF-8 bytes.

#include "platform/table/TableFile.h"

#include "platform/system/FreeName.h"
#include "platform/system/RenameNoReplace.h"
#include "platform/table/SqliteLibrary.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace TableFormat;

namespace {

const char* typeName(FieldType t) {
    switch (t) {
    case FieldType::AutoInc:
        return "AutoInc";
    case FieldType::String:
        return "String";
    case FieldType::Memo:
        return "Memo";
    case FieldType::FmtMemo:
        return "FmtMemo";
    case FieldType::Boolean:
        return "Boolean";
    case FieldType::SmallInt:
        return "SmallInt";
    case FieldType::Integer:
        return "Integer";
    case FieldType::LargeInt:
        return "LargeInt";
    case FieldType::DateTime:
        return "DateTime";
    }
    return "";
}

bool typeFromName(const QString& name, FieldType* type) {
    static const FieldType all[] = {FieldType::AutoInc, FieldType::String,   FieldType::Memo,
                                    FieldType::FmtMemo, FieldType::Boolean,  FieldType::SmallInt,
                                    FieldType::Integer, FieldType::LargeInt, FieldType::DateTime};
    for (FieldType t : all) {
        if (name == QLatin1String(typeName(t))) {
            *type = t;
            return true;
        }
    }
    return false;
}

const char* columnType(FieldType t) {
    return TableCell::isText(t) || t == FieldType::DateTime ? "TEXT" : "INTEGER";
}

QByteArray quoted(const QString& identifier) {
    QByteArray s = identifier.toUtf8();
    s.replace('"', "\"\"");
    return '"' + s + '"';
}

QString describe(const FieldDef& d) {
    QString s = QStringLiteral("%1 %2").arg(d.name, QLatin1String(typeName(d.type)));
    if (d.type == FieldType::String)
        s += QStringLiteral("(%1)").arg(d.size);
    return s;
}

} // namespace

QString TableFormat::layoutDifference(const QList<FieldDef>& expected,
                                      const QList<FieldDef>& found) {
    for (int i = 0; i < std::min(expected.size(), found.size()); ++i) {
        if (!sameFieldDefs({expected.at(i)}, {found.at(i)}))
            return QStringLiteral("field %1 is %2, expected %3")
                .arg(i + 1)
                .arg(describe(found.at(i)), describe(expected.at(i)));
    }
    return QStringLiteral("%1 fields, expected %2").arg(found.size()).arg(expected.size());
}

void TableFormat::checkDefs(const QList<FieldDef>& defs, const QString& where) {
    QSet<QString> seen;
    for (const FieldDef& d : defs) {
        const QString key = d.name.toLower();
        if (d.name.trimmed().isEmpty())
            throw DataSetError(QStringLiteral("%1: a field has an empty name").arg(where));
        if (seen.contains(key))
            throw DataSetError(QStringLiteral("%1: field %2 is defined twice").arg(where, d.name));
        if (d.size < 0)
            throw DataSetError(
                QStringLiteral("%1: field %2 has a negative size").arg(where, d.name));
        seen.insert(key);
    }
}

namespace {

const char* const kFormatMarker = "vantrel-table";
constexpr int kFormatVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

std::atomic<quint64> g_transactions{0};

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

enum class Doing { Open, Read, Write };

// A write the disk refused, for want of room or of permission. The message says so in the
// user's words; a save of a table's own file adds that the changes are kept for the next save
// when there are changes to keep.
class WriteRefused : public DataSetError {
public:
    enum Kind { Full, ReadOnly };
    WriteRefused(Kind kind, const QString& name)
        : DataSetError(text(kind, name, false)), m_kind(kind), m_name(name) {}
    QString withChangesKept() const { return text(m_kind, m_name, true); }

private:
    static QString text(Kind kind, const QString& name, bool kept) {
        if (kind == Full)
            return kept ? QStringLiteral("The disk holding %1 is full; your changes are kept and "
                                         "will be saved when there is room.")
                              .arg(name)
                        : QStringLiteral("The disk holding %1 is full.").arg(name);
        return kept ? QStringLiteral("%1 cannot be written because it or its folder is "
                                     "read-only; your changes are kept and will be saved when it "
                                     "can be written.")
                          .arg(name)
                    : QStringLiteral("%1 cannot be written because it or its folder is read-only.")
                          .arg(name);
    }
    Kind m_kind;
    QString m_name;
};

// SQLite's failure as a message that names the file.
[[noreturn]] void fail(sqlite3* db, int rc, const QString& path, Doing doing) {
    const int primary = rc & 0xff;
    const int sys = db ? sqlite3_system_errno(db) : 0;
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (primary == SQLITE_NOTADB)
        throw DamagedTableFile(
            path, QStringLiteral("%1 is not a table file (%2)").arg(shown(path), detail));
    if (primary == SQLITE_CORRUPT)
        throw DamagedTableFile(path,
                               QStringLiteral("Table file %1 is damaged (truncated or corrupt): %2")
                                   .arg(shown(path), detail));
    const QString name = QFileInfo(path).fileName();
    if (doing == Doing::Write) {
        if (primary == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT)
            throw WriteRefused(WriteRefused::Full, name);
        if (primary == SQLITE_READONLY || primary == SQLITE_PERM || sys == EROFS || sys == EACCES ||
            sys == EPERM)
            throw WriteRefused(WriteRefused::ReadOnly, name);
    }
    const char* verb = doing == Doing::Open ? "open" : (doing == Doing::Read ? "read" : "write");
    throw DataSetError(QStringLiteral("Cannot %1 table file %2: %3")
                           .arg(QLatin1String(verb), shown(path), detail));
}

// The same for a failed system call on a file of the table (errno).
[[noreturn]] void failErrno(int err, const QString& path, const QString& what) {
    const QString name = QFileInfo(path).fileName();
    if (err == ENOSPC || err == EDQUOT)
        throw WriteRefused(WriteRefused::Full, name);
    if (err == EROFS || err == EACCES || err == EPERM)
        throw WriteRefused(WriteRefused::ReadOnly, name);
    throw DataSetError(
        QStringLiteral("%1 %2: %3").arg(what, shown(path), QString::fromLocal8Bit(strerror(err))));
}

sqlite3* openDb(const QString& path, bool readOnly = false) {
    // SQLite is opened with the first table file.
    if (!OpenSqliteLibrary())
        throw DataSetError(QStringLiteral("%1 cannot be opened: the SQLite library could not be "
                                          "loaded; reinstall the program's libraries.")
                               .arg(shown(path)));
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(encoded(path).constData(), &db,
                                   (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                                       SQLITE_OPEN_NOFOLLOW |
                                       SQLITE_OPEN_NOMUTEX, // one thread per connection
                                   nullptr);
    if (rc != SQLITE_OK) {
        try {
            fail(db, rc, path, Doing::Open);
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// A connection closed with the object (for files written once).
struct Db {
    explicit Db(const QString& p) : path(p), db(openDb(p)) {}
    ~Db() { sqlite3_close_v2(db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    QString path;
    sqlite3* db;
};

void exec(sqlite3* db, const char* sql, const QString& path, Doing doing) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, path, doing);
}

QString cellText(sqlite3_stmt* st, int col) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                             sqlite3_column_bytes(st, col));
}

// A prepared statement, finalized with the object.
class Stmt {
public:
    Stmt(sqlite3* db, const QByteArray& sql, const QString& path, Doing doing)
        : m_db(db), m_path(path), m_doing(doing) {
        const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_st, nullptr);
        if (rc != SQLITE_OK)
            fail(db, rc, path, doing);
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return m_st; }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(m_db, rc, m_path, m_doing);
        return false;
    }
    QString text(int col) const { return cellText(m_st, col); }

private:
    sqlite3* m_db;
    QString m_path;
    Doing m_doing;
    sqlite3_stmt* m_st = nullptr;
};

void run(sqlite3* db, sqlite3_stmt* st, const QString& path) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        fail(db, rc, path, Doing::Write);
}

// Checks that the file is a table file and reads its layout; writes nothing.
FileLayout readLayout(sqlite3* db, const QString& path) {
    QSet<QString> tables;
    {
        Stmt q(db, "SELECT name FROM sqlite_master WHERE type = 'table'", path, Doing::Read);
        while (q.step())
            tables.insert(q.text(0));
    }
    for (const char* t : {"records", "fielddefs", "meta"}) {
        if (!tables.contains(QLatin1String(t)))
            throw DamagedTableFile(path,
                                   QStringLiteral("%1 is not a table file (it has no %2 table)")
                                       .arg(shown(path), QLatin1String(t)));
    }
    FileLayout layout;
    QHash<QString, QString> meta;
    {
        Stmt q(db, "SELECT key, value FROM meta", path, Doing::Read);
        while (q.step())
            meta.insert(q.text(0), q.text(1));
    }
    if (meta.value(QStringLiteral("format")) != QLatin1String(kFormatMarker))
        throw DamagedTableFile(
            path,
            QStringLiteral("%1 is not a table file (format marker missing)").arg(shown(path)));
    bool ok = false;
    const int version = meta.value(QStringLiteral("version")).toInt(&ok);
    if (!ok || version < 1)
        throw DamagedTableFile(
            path, QStringLiteral("Table file %1 is damaged: bad version").arg(shown(path)));
    if (version > kFormatVersion)
        throw DataSetError(
            QStringLiteral("Table file %1 was written by a newer version (format %2)")
                .arg(shown(path))
                .arg(version));
    layout.autoInc = meta.value(QStringLiteral("autoinc"), QStringLiteral("0")).toLongLong(&ok);
    if (!ok)
        throw DamagedTableFile(
            path, QStringLiteral("Table file %1 is damaged: bad AutoInc counter").arg(shown(path)));
    layout.generation =
        meta.value(QStringLiteral("generation"), QStringLiteral("0")).toLongLong(&ok);
    if (!ok)
        throw DamagedTableFile(
            path, QStringLiteral("Table file %1 is damaged: bad generation").arg(shown(path)));
    {
        Stmt q(db, "SELECT pos, name, type, size FROM fielddefs ORDER BY pos", path, Doing::Read);
        while (q.step()) {
            FieldDef d{q.text(1), FieldType::String, sqlite3_column_int(q.get(), 3)};
            if (sqlite3_column_int(q.get(), 0) != layout.defs.size() ||
                !typeFromName(q.text(2), &d.type))
                throw DamagedTableFile(
                    path, QStringLiteral("Table file %1 is damaged: bad field definition %2")
                              .arg(shown(path), d.name));
            layout.defs.append(d);
        }
    }
    if (layout.defs.isEmpty())
        throw DamagedTableFile(
            path,
            QStringLiteral("Table file %1 is damaged: no field definitions").arg(shown(path)));
    try {
        checkDefs(layout.defs, shown(path));
    } catch (const DataSetError& e) {
        throw DamagedTableFile(
            path, QStringLiteral("Table file %1 is damaged: %2").arg(shown(path), e.message()));
    }
    QStringList columns;
    {
        Stmt q(db, "PRAGMA table_info(records)", path, Doing::Read);
        while (q.step())
            columns.append(q.text(1));
    }
    QStringList names;
    for (const FieldDef& d : layout.defs)
        names.append(d.name);
    if (columns != names)
        throw DamagedTableFile(
            path, QStringLiteral("Table file %1 is damaged: its columns do not match its fields")
                      .arg(shown(path)));
    return layout;
}

QByteArray columnList(const QList<FieldDef>& defs) {
    QByteArray cols;
    for (const FieldDef& d : defs) {
        if (!cols.isEmpty())
            cols += ", ";
        cols += quoted(d.name);
    }
    return cols;
}

QByteArray marks(int n) {
    QByteArray m;
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            m += ", ";
        m += '?' + QByteArray::number(i);
    }
    return m;
}

// Binds the fields of one row from the store, text straight from its UTF-8 bytes. A null cell
// is left as the caller's sqlite3_clear_bindings left it: new records hold mostly nulls, and
// one call clears them all faster than one bind each.
void bindRow(sqlite3_stmt* st, int first, const TableRows& rows, int slot) {
    const int nf = int(rows.defs.size());
    for (int f = 0; f < nf; ++f) {
        const int p = first + f;
        if (rows.store.isNull(slot, f))
            continue;
        if (rows.store.isText(f)) {
            const QByteArrayView t = rows.store.text(slot, f);
            sqlite3_bind_text(st, p, t.data(), int(t.size()), SQLITE_STATIC);
        } else if (rows.defs.at(f).type == FieldType::DateTime) {
            char buf[TableFormat::kIsoChars];
            const int n = TableFormat::isoChars(rows.store.integer(slot, f), buf);
            sqlite3_bind_text(st, p, buf, n, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(st, p, rows.store.integer(slot, f));
        }
    }
}

// A cell read from the file into the store; false when it does not fit the field.
bool storeFromFile(TableStore& store, int slot, int field, const FieldDef& def, sqlite3_stmt* st,
                   int col) {
    if (TableCell::isText(def.type)) { // as stored (a BLOB's bytes too); null stays null
        if (const unsigned char* p = sqlite3_column_text(st, col))
            store.setText(
                slot, field,
                QByteArrayView(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st, col)));
        return true;
    }
    const int type = sqlite3_column_type(st, col);
    if (type == SQLITE_NULL)
        return true; // slots start as nulls
    if (def.type == FieldType::DateTime) {
        if (type != SQLITE_TEXT)
            return false;
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const int n = sqlite3_column_bytes(st, col);
        qint64 ms = 0;
        if (!TableFormat::parseIsoChars(p, n, &ms) &&
            !TableCell::parseDateTime(QString::fromUtf8(p, n), &ms))
            return false;
        store.setInteger(slot, field, ms);
        return true;
    }
    qint64 n = 0;
    if (type == SQLITE_INTEGER) {
        n = sqlite3_column_int64(st, col);
    } else {
        QVariant v;
        if (type == SQLITE_FLOAT)
            v = sqlite3_column_double(st, col);
        else if (type == SQLITE_TEXT)
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                  sqlite3_column_bytes(st, col));
        else
            v = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, col)),
                           sqlite3_column_bytes(st, col));
        Conv conv;
        const QVariant c = toCell(def, v, &conv);
        if (conv != Conv::Ok)
            return false;
        if (!c.isValid())
            return true;
        n = intOf(c);
    }
    if (def.type == FieldType::Boolean && n != 0)
        n = 1;
    store.setInteger(slot, field, n == TableStore::kNull ? TableStore::kNull + 1 : n);
    return true;
}

void syncFolder(const QString& dir) {
    const int fd = ::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates the missing folders of dir, owner-only.
void makeFolder(const QString& dir) {
    QStringList missing;
    QString d = QDir::cleanPath(dir);
    while (!d.isEmpty() && !QFileInfo::exists(d)) {
        missing.prepend(d);
        const QString up = QFileInfo(d).path();
        if (up == d)
            break;
        d = up;
    }
    for (const QString& m : missing) {
        if (!QDir().mkdir(m) && !QFileInfo(m).isDir())
            throw DataSetError(QStringLiteral("Cannot create folder %1").arg(shown(m)));
        QFile::setPermissions(m, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A journal beside a file that is about to be replaced belongs to the old file: let SQLite
// settle it now, so that it can never be applied to the new one.
void settleJournal(const QString& path) {
    const QString journal = path + QLatin1String("-journal");
    if (!QFile::exists(journal))
        return;
    if (QFileInfo::exists(path)) {
        try {
            Db db(path);
            exec(db.db, "SELECT count(*) FROM sqlite_master", path, Doing::Read);
        } catch (const DataSetError&) {
        }
    }
    QFile::remove(journal);
}

const char kTempInfix[] = ".tmp-";
// What another program had put in a table file, kept beside it as <file>.changed-<time>.
const char kChangedInfix[] = ".changed-";

// A new temporary name beside a table file, in its folder (made when missing), that the
// table's next open clears away if it was left behind.
QString tempBeside(const QFileInfo& file) {
    const QString folder = file.absolutePath();
    makeFolder(folder);
    return QStringLiteral("%1/.%2%3%4")
        .arg(folder, file.fileName(), QLatin1String(kTempInfix))
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TableFile

TableFile::TableFile(const QString& path, bool readOnly) : m_path(path) {
    checkNotLink(path);
    m_db = openDb(path, readOnly);
    try {
        m_layout = readLayout(m_db, path);
        // Once SQLite has settled what a killed writer left, before the rows are read: a
        // change made while they are read shows at the next save.
        m_stamp = FileStamp::of(path);
    } catch (...) {
        close();
        throw;
    }
}

TableFile::~TableFile() {
    close();
}

void TableFile::close() {
    for (sqlite3_stmt** st :
         {&m_insert, &m_update, &m_delete, &m_counter, &m_generation, &m_readGeneration}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

qint64 TableFile::storedGeneration() {
    sqlite3_stmt* read = prepare(
        &m_readGeneration, QByteArrayLiteral("SELECT value FROM meta WHERE key = 'generation'"));
    qint64 found = 0;
    const int rc = sqlite3_step(read);
    if (rc == SQLITE_ROW)
        found = sqlite3_column_int64(read, 0);
    sqlite3_reset(read);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(m_db, rc, m_path, Doing::Read);
    return found;
}

quint64 TableFile::transactions() {
    return g_transactions.load();
}

void TableFile::checkNotLink(const QString& path) {
    if (QFileInfo(path).isSymLink())
        throw DataSetError(
            QStringLiteral("Table file %1 is a symbolic link; Vantrel opens and writes only "
                           "table files that are inside its data folder.")
                .arg(shown(path)));
}

void TableFile::copyFile(const QString& from, const QString& to, bool durable) {
    copyTable(from, to, durable, true);
}

bool TableFile::copyFileAsNew(const QString& from, const QString& to, bool durable) {
    return copyTable(from, to, durable, false);
}

namespace {
// Puts tmp in to's place; with replace false only where nothing is: false then, with tmp
// removed, when something is there.
bool putInPlace(const QString& tmp, const QString& to, bool replace) {
    const QByteArray source = encoded(tmp), target = encoded(to);
    int rc = 0;
    if (replace) {
        rc = ::rename(source.constData(), target.constData());
    } else {
        rc = RenameNoReplace(tmp, to) ? 0 : -1;
    }
    if (rc == 0)
        return true;
    const int err = errno;
    QFile::remove(tmp);
    if (!replace && err == EEXIST)
        return false;
    failErrno(err, to, QStringLiteral("Cannot replace table file"));
}
} // namespace

bool TableFile::copyTable(const QString& from, const QString& to, bool durable, bool replace) {
    checkNotLink(from);
    const QFileInfo info(to);
    const QString folder = info.absolutePath();
    const QString tmp = tempBeside(info);
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        failErrno(errno, from, QStringLiteral("Cannot read table file"));
    const int out = ::open(encoded(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        failErrno(err, to, QStringLiteral("Cannot write table file"));
    }
    auto fail = [&](int err, const QString& path, const QString& what) {
        ::close(in);
        ::close(out);
        QFile::remove(tmp);
        failErrno(err, path, what);
    };
    bool inKernel = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n = -1;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                inKernel = false; // this pair of file systems copies through the buffer
                continue;
            }
        } else {
            buffer.resize(std::size_t(1) << 20);
            n = ::read(in, buffer.data(), buffer.size());
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, std::size_t(n - done));
                if (w < 0 && errno != EINTR)
                    fail(errno, to, QStringLiteral("Cannot write table file"));
                done += std::max<ssize_t>(w, 0);
            }
        }
        if (n == 0)
            break;
        if (n < 0 && errno != EINTR)
            fail(errno, inKernel ? to : from, QStringLiteral("Cannot copy table file"));
    }
    if (durable && ::fsync(out) != 0)
        fail(errno, to, QStringLiteral("Cannot write table file"));
    ::close(in);
    if (::close(out) != 0) {
        const int err = errno;
        QFile::remove(tmp);
        failErrno(err, to, QStringLiteral("Cannot write table file"));
    }
    if (replace)
        settleJournal(to);
    if (!putInPlace(tmp, to, replace))
        return false;
    if (durable)
        syncFolder(folder);
    return true;
}

void TableFile::removeStaleTemps(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1String(kTempInfix);
    QDir dir(info.absolutePath());
    const QStringList found =
        dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found) {
        // Only what writeFull names: the prefix, 16 hex digits, perhaps SQLite's "-journal".
        QString rest = name.mid(prefix.size());
        if (rest.endsWith(QLatin1String("-journal")))
            rest.chop(8);
        bool hex = rest.size() == 16;
        for (const QChar c : rest)
            hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
        if (hex)
            dir.remove(name);
    }
}

void TableFile::readRows(TableStore& store, std::vector<qint64>& ids) {
    const QList<FieldDef>& defs = m_layout.defs;
    const int nf = int(defs.size());
    store.reset(defs);
    // Every page is read once, in order: a few pages of cache serve as well as many, and the
    // connection's memory is not built up for nothing (its usual cache is back for the saves).
    qint64 cache = -2000; // SQLite's own default, should the question go unanswered
    {
        Stmt q(m_db, "PRAGMA cache_size", m_path, Doing::Read);
        if (q.step())
            cache = sqlite3_column_int64(q.get(), 0);
    }
    exec(m_db, "PRAGMA cache_size = 16", m_path, Doing::Read);
    struct RestoreCache {
        sqlite3* db;
        qint64 pages;
        ~RestoreCache() {
            const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(pages);
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        }
    } restoreCache{m_db, cache};
    // The rows to expect, without a pass over the file: the highest row id (rows are numbered
    // in order), bounded by what a file of this size can hold.
    qint64 expected = 0;
    {
        Stmt q(m_db,
               "SELECT max(rowid), (SELECT page_count * page_size FROM pragma_page_count, "
               "pragma_page_size) / 16 FROM records",
               m_path, Doing::Read);
        if (q.step())
            expected = std::min(sqlite3_column_int64(q.get(), 0), sqlite3_column_int64(q.get(), 1));
    }
    expected = std::clamp<qint64>(expected, 0, std::numeric_limits<int>::max() / 4);
    // With room for the records the user adds next, so that they do not move the table.
    const int room = int(expected + expected / 8);
    store.reserve(room);
    ids.reserve(size_t(room));
    Stmt q(m_db, "SELECT rowid, " + columnList(defs) + " FROM records ORDER BY rowid", m_path,
           Doing::Read);
    sqlite3_stmt* st = q.get();
    constexpr int kSample = 1024; // rows read before the text buffers are sized for the rest
    while (q.step()) {
        ids.push_back(sqlite3_column_int64(st, 0));
        const int slot = store.appendSlot();
        for (int f = 0; f < nf; ++f) {
            if (!storeFromFile(store, slot, f, defs.at(f), st, f + 1))
                throw DamagedTableFile(
                    m_path, QStringLiteral("Table file %1 is damaged: bad value '%2' in field %3")
                                .arg(shown(m_path), cellText(st, f + 1), defs.at(f).name));
        }
        if (slot + 1 == kSample && expected > 2 * kSample)
            store.reserve(room);
    }
    store.releaseSlack();
}

namespace {
FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    if (S_ISREG(st.st_mode)) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.modified = st.st_mtim;
        s.changed = st.st_ctim;
    }
    return s;
}
} // namespace

FileStamp FileStamp::of(const QString& path) {
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0 ? stampOf(st) : FileStamp();
}

bool TableFile::hasOtherNames(const QString& path) {
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_nlink > 1;
}

void TableFile::checkWritable(const QString& path) {
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return; // written new
    // By its mode, which holds for every user: an administrator's writes pass the check of
    // the system.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        (::access(encoded(path).constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS)))
        throw WriteRefused(WriteRefused::ReadOnly, QFileInfo(path).fileName());
}

QByteArray TableFile::digestOf(const QString& path, const FileStamp& stamp,
                               const std::atomic<bool>* stop) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    // The same file with the same content's time: a change of its mode, links or tags alone
    // (the inode's time) while it is read changes no byte.
    const auto same = [&stamp](const FileStamp& s) {
        return s.dev == stamp.dev && s.ino == stamp.ino && s.size == stamp.size &&
               s.modified.tv_sec == stamp.modified.tv_sec &&
               s.modified.tv_nsec == stamp.modified.tv_nsec;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !same(stampOf(st)))
        return {};
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return {};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        hash.addData(QByteArrayView(buffer.data(), n));
    }
    // Still the file it was, unchanged while it was read.
    if (::fstat(fd, &st) != 0 || !same(stampOf(st)) || !same(FileStamp::of(path)))
        return {};
    return hash.result();
}

struct OwnDigest::Job {
    std::atomic<bool> stop{false};
    std::promise<QByteArray> promise;
    std::shared_future<QByteArray> result = promise.get_future().share();
};

namespace {
// Digests are taken one or two at a time, when the processors have nothing else to do.
QThreadPool& digestThreads() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setThreadPriority(QThread::IdlePriority);
        return p;
    }();
    return *pool;
}
} // namespace

OwnDigest::OwnDigest(const QString& path, const FileStamp& stamp)
    : m_job(std::make_shared<Job>()) {
    // A small file, just read or written and still in memory, costs a few milliseconds: its
    // digest is taken at once, so that a tool writing the same bytes back right away is never
    // faster than it. Only a large one waits for the processors to be free.
    constexpr qint64 kTakenAtOnce = qint64(4) << 20;
    if (stamp.size <= kTakenAtOnce) {
        m_job->promise.set_value(TableFile::digestOf(path, stamp, nullptr));
        return;
    }
    digestThreads().start([job = m_job, path, stamp] {
        job->promise.set_value(TableFile::digestOf(path, stamp, &job->stop));
    });
}

OwnDigest::~OwnDigest() {
    m_job->stop = true;
}

QByteArray OwnDigest::value() const {
    return m_job->result.get();
}

namespace {
struct ReadAhead {
    FileStamp stamp;
    std::unique_ptr<TableFile::Preloaded> read; // null when the read failed
};
std::mutex g_preloadLock;
std::map<QString, std::future<ReadAhead>> g_preloads;
} // namespace

void TableFile::preload(const QStringList& paths) {
    const std::lock_guard<std::mutex> lock(g_preloadLock);
    for (const QString& path : paths) {
        if (g_preloads.count(path) || !QFileInfo(path).isFile())
            continue;
        g_preloads[path] = std::async(std::launch::async, [path] {
            ReadAhead r;
            r.stamp = FileStamp::of(path);
            try {
                auto read = std::make_unique<Preloaded>();
                read->file = std::make_unique<TableFile>(path);
                read->file->readRows(read->store, read->ids);
                r.read = std::move(read);
            } catch (...) {
                // The table's own open reads it again and reports what is wrong.
            }
            if (!(FileStamp::of(path) == r.stamp))
                r.read.reset(); // written while it was read
            return r;
        });
    }
}

std::unique_ptr<TableFile::Preloaded> TableFile::takePreloaded(const QString& path) {
    std::future<ReadAhead> pending;
    {
        const std::lock_guard<std::mutex> lock(g_preloadLock);
        const auto it = g_preloads.find(path);
        if (it == g_preloads.end())
            return nullptr;
        pending = std::move(it->second);
        g_preloads.erase(it);
    }
    ReadAhead r = pending.get();
    if (!r.read || !(FileStamp::of(path) == r.stamp))
        return nullptr;
    return std::move(r.read);
}

void TableFile::dropPreloaded() {
    std::map<QString, std::future<ReadAhead>> dropped;
    {
        const std::lock_guard<std::mutex> lock(g_preloadLock);
        dropped.swap(g_preloads);
    }
    // Each read still running is waited for as its future goes.
}

sqlite3_stmt* TableFile::prepare(sqlite3_stmt** slot, const QByteArray& sql) {
    if (!*slot) {
        const int rc = sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, slot, nullptr);
        if (rc != SQLITE_OK)
            fail(m_db, rc, m_path, Doing::Write);
    }
    return *slot;
}

bool TableFile::writeDelta(const TableRows& rows) {
    if (!m_writeReady) {
        exec(m_db, "PRAGMA journal_mode=DELETE", m_path, Doing::Write);
        exec(m_db, "PRAGMA synchronous=FULL", m_path, Doing::Write);
        m_writeReady = true;
    }
    const int nf = int(rows.defs.size());
    exec(m_db, "BEGIN IMMEDIATE", m_path, Doing::Write);
    try {
        // The file is the one this table last wrote, not an older or other copy in its place.
        if (storedGeneration() != rows.generation - 1) {
            exec(m_db, "ROLLBACK", m_path, Doing::Write);
            return false;
        }
        if (!rows.deletedIds.empty()) {
            sqlite3_stmt* del =
                prepare(&m_delete, QByteArrayLiteral("DELETE FROM records WHERE rowid = ?1"));
            for (qint64 id : rows.deletedIds) {
                sqlite3_bind_int64(del, 1, id);
                run(m_db, del, m_path);
            }
        }
        for (size_t s = 0; s < rows.ids.size(); ++s) {
            const quint8 st = rows.status[s];
            if (st == 0 || !rows.ids[s])
                continue;
            if (st == 2) {
                if (!m_update) {
                    QByteArray sets;
                    for (int f = 0; f < nf; ++f) {
                        if (f)
                            sets += ", ";
                        sets += quoted(rows.defs.at(f).name) + " = ?" + QByteArray::number(f + 1);
                    }
                    prepare(&m_update, "UPDATE records SET " + sets + " WHERE rowid = ?" +
                                           QByteArray::number(nf + 1));
                }
                sqlite3_clear_bindings(m_update);
                bindRow(m_update, 1, rows, int(s));
                sqlite3_bind_int64(m_update, nf + 1, rows.ids[s]);
                run(m_db, m_update, m_path);
            } else {
                if (!m_insert)
                    prepare(&m_insert, "INSERT INTO records (rowid, " + columnList(rows.defs) +
                                           ") VALUES (" + marks(nf + 1) + ")");
                sqlite3_clear_bindings(m_insert);
                sqlite3_bind_int64(m_insert, 1, rows.ids[s]);
                bindRow(m_insert, 2, rows, int(s));
                run(m_db, m_insert, m_path);
            }
        }
        if (rows.autoIncChanged) {
            prepare(&m_counter,
                    QByteArrayLiteral("INSERT OR REPLACE INTO meta VALUES ('autoinc', ?1)"));
            const QByteArray n = QByteArray::number(rows.autoInc);
            sqlite3_bind_text(m_counter, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            run(m_db, m_counter, m_path);
        }
        prepare(&m_generation,
                QByteArrayLiteral("INSERT OR REPLACE INTO meta VALUES ('generation', ?1)"));
        sqlite3_bind_int64(m_generation, 1, rows.generation);
        run(m_db, m_generation, m_path);
        exec(m_db, "COMMIT", m_path, Doing::Write);
        ++g_transactions;
        m_layout.generation = rows.generation;
        return true;
    } catch (...) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

namespace {
// The file written in place of one (of a snapshot's hard link, say) keeps the mode the user gave
// that one and the tags that taggers and sync clients set on it (its extended attributes of the
// user's own kind); a new file is its owner's only.
void keepModeAndTags(const QString& path, int fd) {
    const QByteArray name = encoded(path);
    struct stat old {};
    if (::lstat(name.constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    ::fchmod(fd, old.st_mode & 0777);
    const ssize_t length = ::llistxattr(name.constData(), nullptr, 0);
    if (length <= 0)
        return;
    QByteArray names(length, '\0');
    if (::llistxattr(name.constData(), names.data(), std::size_t(names.size())) != length)
        return;
    for (const QByteArray& tag : names.split('\0')) {
        if (!tag.startsWith("user."))
            continue;
        const ssize_t size = ::lgetxattr(name.constData(), tag.constData(), nullptr, 0);
        if (size < 0 || size > 65536)
            continue;
        QByteArray value(size, '\0');
        if (::lgetxattr(name.constData(), tag.constData(), value.data(), std::size_t(size)) == size)
            ::fsetxattr(fd, tag.constData(), value.constData(), std::size_t(size), 0);
    }
}
} // namespace

void TableFile::writeFull(const QString& path, const TableRows& rows) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString tmp = tempBeside(info);
    const int fd = ::open(encoded(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        failErrno(errno, path, QStringLiteral("Cannot write table file"));
    keepModeAndTags(path, fd);
    ::close(fd);
    try {
        {
            Db db(tmp);
            sqlite3* d = db.db;
            exec(d, "PRAGMA journal_mode=DELETE", path, Doing::Write);
            exec(d, "PRAGMA synchronous=FULL", path, Doing::Write);
            exec(d, "BEGIN", path, Doing::Write);
            QByteArray columns;
            for (const FieldDef& f : rows.defs) {
                if (!columns.isEmpty())
                    columns += ", ";
                columns += quoted(f.name) + ' ' + columnType(f.type);
            }
            exec(d, QByteArray("CREATE TABLE records (" + columns + ")").constData(), path,
                 Doing::Write);
            exec(d,
                 "CREATE TABLE fielddefs (pos INTEGER NOT NULL, name TEXT NOT NULL, type TEXT NOT "
                 "NULL, size INTEGER NOT NULL);"
                 "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)",
                 path, Doing::Write);
            {
                Stmt q(d, "INSERT INTO fielddefs VALUES (?1, ?2, ?3, ?4)", path, Doing::Write);
                for (int i = 0; i < rows.defs.size(); ++i) {
                    const QByteArray name = rows.defs.at(i).name.toUtf8();
                    sqlite3_bind_int(q.get(), 1, i);
                    sqlite3_bind_text(q.get(), 2, name.constData(), int(name.size()),
                                      SQLITE_TRANSIENT);
                    sqlite3_bind_text(q.get(), 3, typeName(rows.defs.at(i).type), -1,
                                      SQLITE_STATIC);
                    sqlite3_bind_int(q.get(), 4, rows.defs.at(i).size);
                    run(d, q.get(), path);
                }
            }
            {
                Stmt q(d, "INSERT INTO meta VALUES (?1, ?2)", path, Doing::Write);
                const QByteArray version = QByteArray::number(kFormatVersion);
                const QByteArray counter = QByteArray::number(rows.autoInc);
                const QByteArray generation = QByteArray::number(rows.generation);
                const std::pair<const char*, const QByteArray> meta[] = {
                    {"format", QByteArray(kFormatMarker)},
                    {"version", version},
                    {"autoinc", counter},
                    {"generation", generation}};
                for (const auto& [key, value] : meta) {
                    sqlite3_bind_text(q.get(), 1, key, -1, SQLITE_STATIC);
                    sqlite3_bind_text(q.get(), 2, value.constData(), int(value.size()),
                                      SQLITE_STATIC);
                    run(d, q.get(), path);
                }
            }
            const int nf = int(rows.defs.size());
            Stmt q(d,
                   "INSERT INTO records (rowid, " + columnList(rows.defs) + ") VALUES (" +
                       marks(nf + 1) + ")",
                   path, Doing::Write);
            for (size_t s = 0; s < rows.ids.size(); ++s) {
                if (!rows.ids[s])
                    continue;
                sqlite3_clear_bindings(q.get());
                sqlite3_bind_int64(q.get(), 1, rows.ids[s]);
                bindRow(q.get(), 2, rows, int(s));
                run(d, q.get(), path);
            }
            exec(d, "COMMIT", path, Doing::Write);
            ++g_transactions;
        }
        settleJournal(path);
        if (::rename(encoded(tmp).constData(), encoded(path).constData()) != 0)
            failErrno(errno, path, QStringLiteral("Cannot replace table file"));
        syncFolder(folder);
    } catch (...) {
        QFile::remove(tmp);
        QFile::remove(tmp + QLatin1String("-journal"));
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// TClientDataSet: its file

void TClientDataSet::loadFrom(const QString& path) {
    TableFile::checkNotLink(path);
    if (!QFileInfo(path).isFile())
        throw DataSetError(QStringLiteral("Table file %1 not found").arg(shown(path)));
    const bool own = isOwnPath(path);
    if (own)
        TableFile::removeStaleTemps(path);
    // Everything is read and checked before the table changes, so a bad file leaves it as it was.
    std::unique_ptr<TableFile> file;
    TableStore store;
    std::vector<qint64> ids;
    std::unique_ptr<TableFile::Preloaded> ahead = TableFile::takePreloaded(path);
    if (ahead)
        file = std::move(ahead->file);
    else
        file = std::make_unique<TableFile>(path, !own); // another table's file is only read
    FileLayout layout = file->layout();
    if (!m_defs.isEmpty() && !sameFieldDefs(m_defs, layout.defs))
        throw DataSetError(
            QStringLiteral("Table file %1 does not have the fields %2 expects: %3")
                .arg(shown(path), tableName(), layoutDifference(m_defs, layout.defs)));
    if (ahead) {
        store = std::move(ahead->store);
        ids = std::move(ahead->ids);
    } else {
        file->readRows(store, ids);
    }
    for (int f = 0; f < layout.defs.size(); ++f) {
        if (layout.defs.at(f).type != FieldType::AutoInc)
            continue;
        for (int r = 0; r < store.slotCount(); ++r)
            layout.autoInc = std::max(layout.autoInc, store.integer(r, f));
    }
    QList<int> indexFields;
    prepareView(layout.defs, &indexFields);

    if (Active())
        discardEdit();
    if (m_defs.isEmpty() || !sameFieldDefs(m_defs, layout.defs)) {
        m_defs = layout.defs;
        rebuildFields();
    }
    clearData();
    m_indexFields = indexFields;
    m_store = std::move(store);
    m_rowIds = std::move(ids);
    m_status.reserve(m_rowIds.capacity());
    m_status.assign(m_rowIds.size(), Clean);
    m_lastRowId = m_rowIds.empty() ? 0 : m_rowIds.back();
    m_autoInc = layout.autoInc;
    m_savedAutoInc = layout.autoInc;
    m_synced = own;
    m_ownStamp = own ? file->stamp() : FileStamp();
    m_ownDigest = own ? std::make_unique<OwnDigest>(path, m_ownStamp) : nullptr;
    m_generation = own ? layout.generation : 0;
    m_file = own ? std::move(file) : nullptr;
    opened();
}

void TClientDataSet::ReadAhead(const QStringList& paths) {
    TableFile::preload(paths);
}

void TClientDataSet::DropReadAhead() {
    TableFile::dropPreloaded();
}

QList<FieldDef> TClientDataSet::ReadFileFieldDefs(const QString& path, bool readOnly) {
    TableFile::checkNotLink(path);
    if (!QFileInfo(path).isFile())
        throw DataSetError(QStringLiteral("Table file %1 not found").arg(shown(path)));
    return TableFile(path, readOnly).layout().defs;
}

void TClientDataSet::CopyTableFile(const QString& from, const QString& to, bool durable) {
    TableFile::copyFile(from, to, durable);
}

void TClientDataSet::SaveToFile(const QString& path) {
    requireActive("save");
    const QString target = path.isEmpty() ? m_fileName : path;
    if (target.isEmpty())
        throw DataSetError(QStringLiteral("Cannot save %1: no file name").arg(tableName()));
    const TableRows rows{m_defs,     m_store,   m_rowIds,
                         m_status,   m_deletedIds, m_autoInc,
                         m_autoInc != m_savedAutoInc, m_generation + 1};
    if (!isOwnPath(target)) {
        // A table that matches its own file, as this table last wrote it, is copied from it,
        // byte for byte.
        if (!m_pendingSave && m_autoInc == m_savedAutoInc && m_file && ownFileIntact() &&
            m_file->storedGeneration() == m_generation)
            TableFile::copyFile(m_fileName, target, false);
        else
            TableFile::writeFull(target, rows);
        return;
    }
    TableFile::checkNotLink(target);
    // The own file as this table left it takes only what changed since; one that another
    // program removed, replaced or wrote into is written whole from what the table holds.
    const bool intact = ownFileIntact();
    if (intact && !m_pendingSave && m_autoInc == m_savedAutoInc)
        return;
    checkWrite();
    const bool known = m_synced; // the table read or wrote the file before
    bool delta = false;
    bool linked = false;
    QString kept; // the other version of the file, set beside it
    try {
        TableFile::checkWritable(target);
        // A file that has other names as well (a snapshot's hard link) is written anew, so
        // that those keep the bytes they have.
        linked = intact && TableFile::hasOtherNames(target);
        if (intact && !linked) {
            // The same bytes under a new file (written back whole, say): the connection
            // still reads and writes the file that was there before.
            if (m_file && !(m_file->stamp().dev == m_ownStamp.dev &&
                            m_file->stamp().ino == m_ownStamp.ino))
                m_file.reset();
            if (!m_file)
                m_file = std::make_unique<TableFile>(target);
            if (!sameFieldDefs(m_defs, m_file->layout().defs))
                throw DataSetError(
                    QStringLiteral("Table file %1 does not have the fields %2 expects: %3")
                        .arg(shown(target), tableName(),
                             layoutDifference(m_defs, m_file->layout().defs)));
            const FileStamp before = FileStamp::of(target);
            delta = m_file->writeDelta(rows);
            if (delta) {
                m_generation = rows.generation;
                noteOwnWrite(before);
            }
        }
        if (!delta) {
            // What another program (or another copy of this one) put in the file since this
            // table last read or wrote it is kept beside it before the table writes its own.
            if (known && !linked)
                kept = keepOtherVersion(target);
            saveWhole(rows);
        }
    } catch (const WriteRefused& e) {
        m_file.reset(); // the next save starts from a new connection
        // Changes are kept for a file the table has: a new table's first file (a new user's
        // at the log-in, say) or one written again holds nothing the user changed there.
        if (m_pendingSave && known)
            throw DataSetError(e.withChangesKept());
        throw;
    } catch (...) {
        m_file.reset();
        throw;
    }
    markSaved();
    if (known && !delta && !linked)
        tellReplaced(target, kept);
    rewriteChangedFiles();
}

namespace {
// The table files as this program last wrote them, by file: a file that one of its tables
// wrote after another read it is not another program's change.
std::map<std::pair<dev_t, ino_t>, FileStamp> g_written;

void noteWritten(const FileStamp& before, const FileStamp& after) {
    if (before.exists() && !(before.dev == after.dev && before.ino == after.ino))
        g_written.erase({before.dev, before.ino}); // replaced: gone from the folder
    if (after.exists())
        g_written[{after.dev, after.ino}] = after;
}

bool writtenHere(const FileStamp& stamp) {
    const auto it = g_written.find({stamp.dev, stamp.ino});
    return stamp.exists() && it != g_written.end() && it->second == stamp;
}
} // namespace

void TClientDataSet::noteOwnWrite(const FileStamp& before) {
    m_ownStamp = FileStamp::of(m_fileName);
    m_ownDigest = std::make_unique<OwnDigest>(m_fileName, m_ownStamp);
    noteWritten(before, m_ownStamp);
}

void TClientDataSet::saveWhole(const TableRows& rows) {
    m_file.reset();
    const FileStamp before = FileStamp::of(m_fileName);
    TableFile::writeFull(m_fileName, rows);
    m_generation = rows.generation;
    noteOwnWrite(before);
}

bool TClientDataSet::ownFileIntact() const {
    if (!m_synced || m_fileName.isEmpty())
        return false;
    const FileStamp now = FileStamp::of(m_fileName);
    return now == m_ownStamp || ownBytesUnder(now);
}

bool TClientDataSet::changedElsewhere() const {
    if (!m_synced || m_fileName.isEmpty())
        return false;
    const FileStamp now = FileStamp::of(m_fileName);
    return !(now == m_ownStamp) && !writtenHere(now) && !ownBytesUnder(now);
}

bool TClientDataSet::ownBytesUnder(const FileStamp& now) const {
    // Only the stamp says when to look; the bytes decide.
    if (!m_ownDigest || !now.exists() || now.size != m_ownStamp.size || now == m_otherBytes)
        return false;
    const QByteArray own = m_ownDigest->value();
    if (own.isEmpty() || TableFile::digestOf(m_fileName, now) != own) {
        m_otherBytes = now; // not read again while it stays so
        return false;
    }
    noteWritten(m_ownStamp, now);
    m_ownStamp = now;
    return true;
}

QString TClientDataSet::keepOtherVersion(const QString& path) {
    const FileStamp found = FileStamp::of(path);
    if (found.size <= 0)
        return QString(); // missing, emptied, or not a plain file: nothing in it to keep
    // A version kept before with the same bytes is kept already.
    const QFileInfo info(path);
    const QString base = info.fileName() + QLatin1String(kChangedInfix);
    QByteArray digest;
    for (const QFileInfo& kept : QDir(info.absolutePath())
                                     .entryInfoList({base + QLatin1Char('*')},
                                                    QDir::Files | QDir::Hidden | QDir::System)) {
        if (kept.isSymLink() || kept.size() != found.size)
            continue;
        if (digest.isEmpty())
            digest = TableFile::digestOf(path, found);
        const QString keptPath = kept.absoluteFilePath();
        if (!digest.isEmpty() && TableFile::digestOf(keptPath, FileStamp::of(keptPath)) == digest)
            return keptPath;
    }
    // Byte for byte, owner-only, on the disk before the table's own version replaces it.
    const QString beside = PutUnderStampedName(path + QLatin1String(kChangedInfix),
                                               [&path](const QString& name) {
                                                   return TableFile::copyFileAsNew(path, name,
                                                                                   true);
                                               });
    if (beside.isEmpty())
        throw DataSetError(QStringLiteral("Cannot keep the other version of %1 beside it: too "
                                          "many copies of it were kept this second")
                               .arg(shown(path)));
    return beside;
}

namespace {
std::function<void()> g_writeCheck;
std::function<void(const QStringList&, const QStringList&)> g_replacedHook;
QStringList g_replaced; // written again, not yet told
QStringList g_kept;     // per file written again: its other version kept beside it, or ""
// Every table object, for the tables whose files are written again together.
QList<TClientDataSet*>& allTables() {
    static QList<TClientDataSet*> tables;
    return tables;
}
} // namespace

void TClientDataSet::setWriteCheck(std::function<void()> check) {
    g_writeCheck = std::move(check);
}

void TClientDataSet::checkWrite() {
    if (g_writeCheck)
        g_writeCheck();
}

void TClientDataSet::setReplacedFilesHook(
    std::function<void(const QStringList& paths, const QStringList& kept)> hook) {
    g_replacedHook = std::move(hook);
}

void TClientDataSet::registerTable(TClientDataSet* table, bool add) {
    if (add)
        allTables().append(table);
    else
        allTables().removeAll(table);
}

void TClientDataSet::rewriteChangedFiles() {
    // Once per save: the saves made here come back to this.
    static bool running = false;
    if (running)
        return;
    running = true;
    const auto done = qScopeGuard([] { running = false; });
    // A copy: a write may report an error, and the report may run the event loop.
    const QList<TClientDataSet*> tables = allTables();
    for (TClientDataSet* t : tables) {
        if (!allTables().contains(t) || !t->Active() || !t->changedElsewhere())
            continue;
        try {
            t->SaveToFile();
        } catch (const DataSetError& e) {
            // Still in memory: the table's next save or its close tries again.
            if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                ErrorReporter::Report(e.message());
            else
                qWarning("%s", e.what());
        }
    }
}

void TClientDataSet::tellReplaced(const QString& path, const QString& kept) {
    const qsizetype at = g_replaced.indexOf(path);
    if (at < 0) {
        g_replaced.append(path);
        g_kept.append(kept);
    } else if (!kept.isEmpty()) {
        g_kept[at] = kept; // written again twice before the message: the latest other version
    }
    // One message for the files of one event (a removed folder takes several), once the
    // handler that saved them is done.
    if (g_replaced.size() > 1 || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            const QStringList paths = std::exchange(g_replaced, {});
            const QStringList kept = std::exchange(g_kept, {});
            if (paths.isEmpty())
                return;
            if (g_replacedHook) {
                g_replacedHook(paths, kept);
                return;
            }
            QStringList shownPaths, shownKept;
            for (const QString& p : paths)
                shownPaths.append(shown(p));
            for (const QString& k : kept)
                if (!k.isEmpty())
                    shownKept.append(shown(k));
            const bool one = paths.size() == 1;
            const QString text =
                (one ? QStringLiteral("This file was removed or changed by another program while "
                                      "Vantrel had it open:")
                     : QStringLiteral("These files were removed or changed by another program "
                                      "while Vantrel had them open:")) +
                QStringLiteral("\n\n") + shownPaths.join(QLatin1Char('\n')) +
                (one ? QStringLiteral("\n\nVantrel wrote it again with everything it shows, so "
                                      "nothing you saved is lost. ")
                     : QStringLiteral("\n\nVantrel wrote them again with everything it shows, "
                                      "so nothing you saved is lost. ")) +
                (shownKept.isEmpty()
                     ? (one ? QStringLiteral("What the other program put in it is not kept.")
                            : QStringLiteral("What the other program put in them is not kept."))
                     : (one ? QStringLiteral("What the other program put in it is kept in:")
                            : QStringLiteral("What the other program put in them is kept in:")) +
                           QStringLiteral("\n\n") + shownKept.join(QLatin1Char('\n')));
            if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
            else
                qWarning("%s", qPrintable(text));
        },
        Qt::QueuedConnection);
}
