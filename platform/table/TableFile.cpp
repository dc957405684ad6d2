// The table files: one SQLite file per table (see the README's table file format).

#include "platform/table/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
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

QString quoted(const QString& identifier) {
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString describe(const FieldDef& d) {
    QString s = QStringLiteral("%1 %2").arg(d.name, QLatin1String(typeName(d.type)));
    if (d.type == FieldType::String)
        s += QStringLiteral("(%1)").arg(d.size);
    return s;
}

// The first difference between two layouts, for messages.
QString layoutDifference(const QList<FieldDef>& expected, const QList<FieldDef>& found) {
    for (int i = 0; i < std::min(expected.size(), found.size()); ++i) {
        if (!sameFieldDefs({expected.at(i)}, {found.at(i)}))
            return QStringLiteral("field %1 is %2, expected %3")
                .arg(i + 1)
                .arg(describe(found.at(i)), describe(expected.at(i)));
    }
    return QStringLiteral("%1 fields, expected %2").arg(found.size()).arg(expected.size());
}

} // namespace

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

// ---------------------------------------------------------------------------------------------
// Table files

const QLatin1String kFormatMarker("vantrel-table");
constexpr int kFormatVersion = 1;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void sqlFail(const QString& path, const QString& doing, const QSqlError& e) {
    const int code = e.nativeErrorCode().toInt() & 0xff;
    if (code == 26) // SQLITE_NOTADB
        throw DataSetError(
            QStringLiteral("%1 is not a table file (%2)").arg(shown(path), e.databaseText()));
    if (code == 11) // SQLITE_CORRUPT
        throw DataSetError(QStringLiteral("Table file %1 is damaged (truncated or corrupt): %2")
                               .arg(shown(path), e.databaseText()));
    throw DataSetError(
        QStringLiteral("Cannot %1 table file %2: %3").arg(doing, shown(path), e.text()));
}

// One connection to one file under a name of its own, closed and removed with the object.
class SqlFile {
public:
    enum Mode { Inspect, Write };

    SqlFile(const QString& path, Mode mode) : m_path(path) {
        static std::atomic<quint64> counter{0};
        m_name = QStringLiteral("vantrel-table-%1").arg(++counter);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        // An interrupted save leaves a journal that SQLite rolls back on the next read, which
        // needs a writable connection; anything else is only looked at.
        if (mode == Inspect && !QFile::exists(path + QLatin1String("-journal")))
            options += QLatin1String(";QSQLITE_OPEN_READONLY");
        m_db.setConnectOptions(options);
        if (!m_db.open()) {
            const QSqlError e = m_db.lastError();
            close();
            sqlFail(path, QStringLiteral("open"), e);
        }
    }
    ~SqlFile() { close(); }
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    QSqlQuery query() const {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        return q;
    }
    void exec(const QString& sql, const QString& doing) const {
        QSqlQuery q = query();
        if (!q.exec(sql))
            sqlFail(m_path, doing, q.lastError());
    }
    void prepare(QSqlQuery& q, const QString& sql, const QString& doing) const {
        if (!q.prepare(sql))
            sqlFail(m_path, doing, q.lastError());
    }
    void run(QSqlQuery& q, const QString& doing) const {
        if (!q.exec())
            sqlFail(m_path, doing, q.lastError());
    }

private:
    void close() {
        if (m_name.isEmpty())
            return;
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }
    QString m_path;
    QString m_name;
    QSqlDatabase m_db;
};

struct FileLayout {
    QList<FieldDef> defs;
    qint64 autoInc = 0;
};

// Checks that the file is a table file and reads its layout; writes nothing.
FileLayout readLayout(const SqlFile& db, const QString& path) {
    const QString reading = QStringLiteral("read");
    QSet<QString> tables;
    {
        QSqlQuery q = db.query();
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            sqlFail(path, reading, q.lastError());
        while (q.next())
            tables.insert(q.value(0).toString());
        if (q.lastError().isValid())
            sqlFail(path, reading, q.lastError());
    }
    for (const char* t : {"records", "fielddefs", "meta"}) {
        if (!tables.contains(QLatin1String(t)))
            throw DataSetError(QStringLiteral("%1 is not a table file (it has no %2 table)")
                                   .arg(shown(path), QLatin1String(t)));
    }
    FileLayout layout;
    QHash<QString, QString> meta;
    {
        QSqlQuery q = db.query();
        if (!q.exec(QStringLiteral("SELECT key, value FROM meta")))
            sqlFail(path, reading, q.lastError());
        while (q.next())
            meta.insert(q.value(0).toString(), q.value(1).toString());
        if (q.lastError().isValid())
            sqlFail(path, reading, q.lastError());
    }
    if (meta.value(QStringLiteral("format")) != kFormatMarker)
        throw DataSetError(
            QStringLiteral("%1 is not a table file (format marker missing)").arg(shown(path)));
    bool ok = false;
    const int version = meta.value(QStringLiteral("version")).toInt(&ok);
    if (!ok || version < 1)
        throw DataSetError(
            QStringLiteral("Table file %1 is damaged: bad version").arg(shown(path)));
    if (version > kFormatVersion)
        throw DataSetError(
            QStringLiteral("Table file %1 was written by a newer version (format %2)")
                .arg(shown(path))
                .arg(version));
    layout.autoInc = meta.value(QStringLiteral("autoinc"), QStringLiteral("0")).toLongLong(&ok);
    if (!ok)
        throw DataSetError(
            QStringLiteral("Table file %1 is damaged: bad AutoInc counter").arg(shown(path)));
    {
        QSqlQuery q = db.query();
        if (!q.exec(QStringLiteral("SELECT pos, name, type, size FROM fielddefs ORDER BY pos")))
            sqlFail(path, reading, q.lastError());
        while (q.next()) {
            FieldDef d{q.value(1).toString(), FieldType::String, q.value(3).toInt()};
            if (q.value(0).toInt() != layout.defs.size() ||
                !typeFromName(q.value(2).toString(), &d.type))
                throw DataSetError(
                    QStringLiteral("Table file %1 is damaged: bad field definition %2")
                        .arg(shown(path), d.name));
            layout.defs.append(d);
        }
        if (q.lastError().isValid())
            sqlFail(path, reading, q.lastError());
    }
    if (layout.defs.isEmpty())
        throw DataSetError(
            QStringLiteral("Table file %1 is damaged: no field definitions").arg(shown(path)));
    try {
        checkDefs(layout.defs, shown(path));
    } catch (const DataSetError& e) {
        throw DataSetError(
            QStringLiteral("Table file %1 is damaged: %2").arg(shown(path), e.message()));
    }
    QStringList columns;
    {
        QSqlQuery q = db.query();
        if (!q.exec(QStringLiteral("PRAGMA table_info(records)")))
            sqlFail(path, reading, q.lastError());
        while (q.next())
            columns.append(q.value(1).toString());
        if (q.lastError().isValid())
            sqlFail(path, reading, q.lastError());
    }
    QStringList names;
    for (const FieldDef& d : layout.defs)
        names.append(d.name);
    if (columns != names)
        throw DataSetError(
            QStringLiteral("Table file %1 is damaged: its columns do not match its fields")
                .arg(shown(path)));
    return layout;
}

QString columnList(const QList<FieldDef>& defs) {
    QStringList cols;
    for (const FieldDef& d : defs)
        cols.append(quoted(d.name));
    return cols.join(QLatin1String(", "));
}

// A stored cell as it is written to the file.
QVariant fileValue(const TableStore& store, int slot, int field, FieldType type) {
    if (store.isNull(slot, field))
        return QVariant();
    if (store.isText(field)) {
        const QByteArrayView t = store.text(slot, field);
        return QString::fromUtf8(t.data(), t.size());
    }
    if (type == FieldType::DateTime)
        return TableCell::isoText(store.integer(slot, field));
    return qlonglong(store.integer(slot, field));
}

// A value read from the file into the store; false when it does not fit the field. Text
// comes as UTF-8 bytes (read as BLOB), everything else as the driver gives it.
bool storeFromFile(TableStore& store, int slot, int field, const FieldDef& def, const QVariant& v) {
    if (v.isNull())
        return true; // slots start as nulls
    const int tid = v.typeId();
    if (TableCell::isText(def.type)) {
        if (tid == QMetaType::QByteArray) {
            const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
            store.setText(slot, field, bytes);
        } else {
            store.setText(slot, field, v.toString().toUtf8());
        }
        return true;
    }
    if (def.type == FieldType::DateTime) {
        qint64 ms = 0;
        if (tid == QMetaType::QString && TableCell::parseDateTime(textOf(v), &ms)) {
            store.setInteger(slot, field, ms);
            return true;
        }
        return false;
    }
    qint64 n = 0;
    if (tid == QMetaType::LongLong) {
        n = intOf(v);
    } else {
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
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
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
    if (!QFileInfo::exists(path)) {
        QFile::remove(journal);
        return;
    }
    try {
        SqlFile db(path, SqlFile::Write);
        db.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"), QStringLiteral("read"));
    } catch (const DataSetError&) {
    }
    QFile::remove(journal);
}

} // namespace

void TClientDataSet::loadFrom(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw DataSetError(QStringLiteral("Table file %1 not found").arg(shown(path)));
    // Everything is read and checked before the table changes, so a bad file leaves it as it was.
    FileLayout layout;
    TableStore store;
    std::vector<qint64> ids;
    {
        SqlFile db(path, SqlFile::Inspect);
        layout = readLayout(db, path);
        if (!m_defs.isEmpty() && !sameFieldDefs(m_defs, layout.defs))
            throw DataSetError(
                QStringLiteral("Table file %1 does not have the fields %2 expects: %3")
                    .arg(shown(path), tableName(), layoutDifference(m_defs, layout.defs)));
        const QList<FieldDef>& defs = layout.defs;
        const int nf = int(defs.size());
        store.reset(defs);
        // Text as BLOB: the UTF-8 bytes as stored, without a detour through UTF-16.
        QStringList columns;
        for (const FieldDef& d : defs)
            columns.append(TableCell::isText(d.type)
                               ? QStringLiteral("CAST(%1 AS BLOB)").arg(quoted(d.name))
                               : quoted(d.name));
        QSqlQuery q = db.query();
        if (!q.exec(QStringLiteral("SELECT rowid, %1 FROM records ORDER BY rowid")
                        .arg(columns.join(QLatin1String(", ")))))
            sqlFail(path, QStringLiteral("read"), q.lastError());
        while (q.next()) {
            ids.push_back(q.value(0).toLongLong());
            const int slot = store.appendSlot();
            for (int f = 0; f < nf; ++f) {
                const QVariant v = q.value(f + 1);
                if (!storeFromFile(store, slot, f, defs.at(f), v))
                    throw DataSetError(
                        QStringLiteral("Table file %1 is damaged: bad value '%2' in field %3")
                            .arg(shown(path), v.toString(), defs.at(f).name));
            }
        }
        if (q.lastError().isValid())
            sqlFail(path, QStringLiteral("read"), q.lastError());
        for (int f = 0; f < nf; ++f) {
            if (defs.at(f).type != FieldType::AutoInc)
                continue;
            for (int r = 0; r < store.slotCount(); ++r)
                layout.autoInc = std::max(layout.autoInc, store.integer(r, f));
        }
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
    m_status.assign(m_rowIds.size(), Clean);
    m_lastRowId = m_rowIds.empty() ? 0 : m_rowIds.back();
    m_autoInc = layout.autoInc;
    m_savedAutoInc = layout.autoInc;
    m_synced = isOwnPath(path);
    opened();
}

QList<FieldDef> TClientDataSet::ReadFileFieldDefs(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw DataSetError(QStringLiteral("Table file %1 not found").arg(shown(path)));
    SqlFile db(path, SqlFile::Inspect);
    return readLayout(db, path).defs;
}

void TClientDataSet::writeFull(const QString& path) const {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    makeFolder(folder);
    const QString tmp =
        QStringLiteral("%1/.%2.tmp-%3")
            .arg(folder, info.fileName())
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw DataSetError(
                QStringLiteral("Cannot write table file %1: %2").arg(shown(path), f.errorString()));
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString writing = QStringLiteral("write");
    try {
        {
            SqlFile db(tmp, SqlFile::Write);
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"), writing);
            db.exec(QStringLiteral("PRAGMA synchronous=FULL"), writing);
            db.exec(QStringLiteral("BEGIN"), writing);
            QStringList columns;
            for (const FieldDef& d : m_defs)
                columns.append(quoted(d.name) + QLatin1Char(' ') +
                               QLatin1String(columnType(d.type)));
            db.exec(
                QStringLiteral("CREATE TABLE records (%1)").arg(columns.join(QLatin1String(", "))),
                writing);
            db.exec(QStringLiteral("CREATE TABLE fielddefs (pos INTEGER NOT NULL, name TEXT NOT "
                                   "NULL, type TEXT NOT NULL, size INTEGER NOT NULL)"),
                    writing);
            db.exec(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)"),
                    writing);
            QSqlQuery q = db.query();
            db.prepare(q, QStringLiteral("INSERT INTO fielddefs VALUES (?, ?, ?, ?)"), writing);
            for (int i = 0; i < m_defs.size(); ++i) {
                q.bindValue(0, i);
                q.bindValue(1, m_defs.at(i).name);
                q.bindValue(2, QString::fromLatin1(typeName(m_defs.at(i).type)));
                q.bindValue(3, m_defs.at(i).size);
                db.run(q, writing);
            }
            db.prepare(q, QStringLiteral("INSERT INTO meta VALUES (?, ?)"), writing);
            const QList<QPair<QString, QString>> meta = {
                {QStringLiteral("format"), kFormatMarker},
                {QStringLiteral("version"), QString::number(kFormatVersion)},
                {QStringLiteral("autoinc"), QString::number(m_autoInc)}};
            for (const auto& [key, value] : meta) {
                q.bindValue(0, key);
                q.bindValue(1, value);
                db.run(q, writing);
            }
            QStringList marks(m_nf + 1, QStringLiteral("?"));
            db.prepare(q,
                       QStringLiteral("INSERT INTO records (rowid, %1) VALUES (%2)")
                           .arg(columnList(m_defs), marks.join(QLatin1String(", "))),
                       writing);
            for (size_t s = 0; s < m_rowIds.size(); ++s) {
                if (!m_rowIds[s])
                    continue;
                q.bindValue(0, qlonglong(m_rowIds[s]));
                for (int f = 0; f < m_nf; ++f)
                    q.bindValue(f + 1, fileValue(m_store, int(s), f, m_defs.at(f).type));
                db.run(q, writing);
            }
            q.finish();
            db.exec(QStringLiteral("COMMIT"), writing);
        }
        settleJournal(path);
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
            throw DataSetError(QStringLiteral("Cannot replace table file %1: %2")
                                   .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno))));
        syncFolder(folder);
    } catch (...) {
        QFile::remove(tmp);
        QFile::remove(tmp + QLatin1String("-journal"));
        throw;
    }
}

void TClientDataSet::writeDelta(const QString& path) const {
    const QString writing = QStringLiteral("write");
    SqlFile db(path, SqlFile::Write);
    const FileLayout layout = readLayout(db, path); // still ours? (nothing written yet)
    if (!sameFieldDefs(m_defs, layout.defs))
        throw DataSetError(
            QStringLiteral("Table file %1 does not have the fields %2 expects: %3")
                .arg(shown(path), tableName(), layoutDifference(m_defs, layout.defs)));
    db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"), writing);
    db.exec(QStringLiteral("PRAGMA synchronous=FULL"), writing);
    db.exec(QStringLiteral("BEGIN IMMEDIATE"), writing);
    try {
        QSqlQuery q = db.query();
        if (!m_deletedIds.empty()) {
            db.prepare(q, QStringLiteral("DELETE FROM records WHERE rowid = ?"), writing);
            for (qint64 id : m_deletedIds) {
                q.bindValue(0, qlonglong(id));
                db.run(q, writing);
            }
        }
        QStringList sets;
        for (const FieldDef& d : m_defs)
            sets.append(quoted(d.name) + QLatin1String(" = ?"));
        QSqlQuery update = db.query();
        db.prepare(update,
                   QStringLiteral("UPDATE records SET %1 WHERE rowid = ?")
                       .arg(sets.join(QLatin1String(", "))),
                   writing);
        QStringList marks(m_nf + 1, QStringLiteral("?"));
        QSqlQuery insert = db.query();
        db.prepare(insert,
                   QStringLiteral("INSERT INTO records (rowid, %1) VALUES (%2)")
                       .arg(columnList(m_defs), marks.join(QLatin1String(", "))),
                   writing);
        for (size_t s = 0; s < m_rowIds.size(); ++s) {
            const quint8 st = m_status[s];
            if (st == Clean || !m_rowIds[s])
                continue;
            const int slot = int(s);
            if (st == Updated) {
                for (int f = 0; f < m_nf; ++f)
                    update.bindValue(f, fileValue(m_store, slot, f, m_defs.at(f).type));
                update.bindValue(m_nf, qlonglong(m_rowIds[s]));
                db.run(update, writing);
            } else {
                insert.bindValue(0, qlonglong(m_rowIds[s]));
                for (int f = 0; f < m_nf; ++f)
                    insert.bindValue(f + 1, fileValue(m_store, slot, f, m_defs.at(f).type));
                db.run(insert, writing);
            }
        }
        db.prepare(q, QStringLiteral("INSERT OR REPLACE INTO meta VALUES ('autoinc', ?)"), writing);
        q.bindValue(0, QString::number(m_autoInc));
        db.run(q, writing);
        q.finish();
        update.finish();
        insert.finish();
        db.exec(QStringLiteral("COMMIT"), writing);
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"), writing);
        } catch (const DataSetError&) {
        }
        throw;
    }
}
