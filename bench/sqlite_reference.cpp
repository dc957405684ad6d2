/*
 * Times the table file's reads and writes when done by SQLite's C API. The constructor reads the
 * schema, the fielddefs and meta rows and every records row into memory once, and keeps a second
 * connection open on a ".upd" copy with a prepared UPDATE. writeAllMs rebuilds a whole file from
 * those rows, updateOneMs rewrites one saved record on the kept connection, and insertRowsMs adds
 * the rows built by referenceRow to a fresh copy. Each method times its work once through
 * medianMs. The ".upd" copy and the ".ref" target are removed by the destructor, and insertRowsMs
 * also removes its target when done.
 */
#include "bench/sqlite_reference.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// One column value as read from a statement: integers go to integer, any other non-null type is
// kept as its text bytes, and type keeps the SQLite type code so bindCell can write the value back
// the same way.
struct Cell {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    std::string text;
};
using Row = std::vector<Cell>; // rowid first, then the columns

// Runs f the given number of times and returns the middle timing after sorting, in milliseconds;
// every caller passes 1, so the result is that single run's time, and with an even count it would
// take the upper of the two middle values.
template <class F> double medianMs(int runs, F&& f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        v.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Opens read-write without SQLITE_OPEN_CREATE, so the file must already exist; on failure only a
// message is printed and the handle is returned to the caller as it is.
sqlite3* openDb(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
    return db;
}

// Runs the SQL with no row callback; a failure prints the SQL and SQLite's message, frees that
// message, and the caller carries on.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
        sqlite3_free(error);
    }
}

// Rollback journal and full sync, applied to every connection that writes, as the header states
// for the engine's figures.
void settings(sqlite3* db) {
    exec(db, "PRAGMA journal_mode=DELETE");
    exec(db, "PRAGMA synchronous=FULL");
}

// For statements that return no rows: anything but SQLITE_DONE is reported, and the reset lets the
// same prepared statement be bound and stepped again.
void step(sqlite3* db, sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE)
        std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
    sqlite3_reset(st);
}

// Text is bound with SQLITE_STATIC, so SQLite does not copy it: the Cell must stay alive and
// unchanged until the statement has been stepped, which holds for the rows kept in Data.
void bindCell(sqlite3_stmt* st, int p, const Cell& c) {
    if (c.type == SQLITE_INTEGER)
        sqlite3_bind_int64(st, p, c.integer);
    else if (c.type == SQLITE_NULL)
        sqlite3_bind_null(st, p);
    else
        sqlite3_bind_text(st, p, c.text.data(), int(c.text.size()), SQLITE_STATIC);
}

// Every row and column of a query, read as the engine reads them.
std::vector<Row> readAll(sqlite3* db, const std::string& sql) {
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    // The statement's column count sizes every row, so all rows of one query have the same number
    // of cells.
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            Cell& cell = r[size_t(c)];
            cell.type = sqlite3_column_type(st, c);
            if (cell.type == SQLITE_INTEGER)
                cell.integer = sqlite3_column_int64(st, c);
            else if (cell.type != SQLITE_NULL)
                cell.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                 size_t(sqlite3_column_bytes(st, c)));
        }
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
}

// Reads every row and column and keeps nothing: the cost of getting the table off the file.
size_t readAllOnce(const QString& path) {
    sqlite3* db = openDb(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM records ORDER BY rowid", -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_INTEGER) {
                // Integers add only their lowest bit and texts their byte length; the total is
                // returned so the caller can tell an empty read, and no value is kept.
                bytes += size_t(sqlite3_column_int64(st, c) & 1);
            } else {
                // Fetching the text first makes the following byte count that of the value's text
                // form, the order SQLite's column API gives for text and bytes.
                sqlite3_column_text(st, c);
                bytes += size_t(sqlite3_column_bytes(st, c));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes;
}

// Numbered parameters for n columns: placeholders(3) gives "?1, ?2, ?3", and n = 0 gives an empty
// string.
std::string placeholders(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return s;
}

} // namespace

ReferenceRow referenceRow(int i) {
    const QByteArray host = "www.bulk" + QByteArray::number(i) + ".example.org";
    return {host.mid(4), "https://" + host + "/page/" + QByteArray::number(i) + ".html",
            "https://" + host + "/", "Internet", "06-Keep, more Valuable"};
}

double sqliteReadAllMs(const QString& path) {
    size_t sink = 0;
    const double ms = medianMs(1, [&] { sink = readAllOnce(path); });
    // A zero total is reported, but the time is still returned.
    if (sink == 0)
        std::fprintf(stderr, "nothing read\n");
    return ms;
}

// Each Row of rows starts with its rowid and columns counts the record columns without it; round
// numbers the temporary files and the new descriptions; updateDb and its prepared update belong to
// the ".upd" copy.
struct SqliteReference::Data {
    QString path, target, folder;
    std::vector<Row> schema, fielddefs, meta, rows;
    int columns = 0;
    int round = 0;
    sqlite3* updateDb = nullptr;
    sqlite3_stmt* update = nullptr;
    Row updated;
};

SqliteReference::SqliteReference(const QString& path) : d(new Data) {
    d->path = path;
    d->target = path + QStringLiteral(".ref");
    d->folder = QFileInfo(path).absolutePath();
    sqlite3* src = openDb(path);
    d->schema = readAll(src, "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    d->fielddefs = readAll(src, "SELECT * FROM fielddefs");
    d->meta = readAll(src, "SELECT * FROM meta");
    d->rows = readAll(src, "SELECT rowid, * FROM records ORDER BY rowid");
    sqlite3_close(src);
    // The first row's length less the rowid gives the column count; an empty records table gives
    // 0.
    d->columns = d->rows.empty() ? 0 : int(d->rows.front().size()) - 1;

    // The update timing works on its own copy, so it never changes the source file that the other
    // timings read.
    const QString copy = path + QStringLiteral(".upd");
    QFile::remove(copy);
    QFile::copy(path, copy);
    d->updateDb = openDb(copy);
    settings(d->updateDb);
    std::string sets;
    // Builds the SET list from the records table's column names in cid order, such as "\"first\" =
    // ?1, \"second\" = ?2", so parameter c + 1 is column c, the same order in which SELECT * read
    // the rows.
    for (int c = 0; c < d->columns; ++c) {
        sqlite3_stmt* names = nullptr;
        sqlite3_prepare_v2(d->updateDb,
                           "SELECT name FROM pragma_table_info('records') WHERE cid = ?1", -1,
                           &names, nullptr);
        sqlite3_bind_int(names, 1, c);
        if (sqlite3_step(names) == SQLITE_ROW)
            sets += (c ? ", \"" : "\"") +
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(names, 0))) +
                    "\" = ?" + std::to_string(c + 1);
        sqlite3_finalize(names);
    }
    // The rowid is the last parameter, number columns + 1, after all column values.
    sqlite3_prepare_v2(
        d->updateDb,
        ("UPDATE records SET " + sets + " WHERE rowid = ?" + std::to_string(d->columns + 1))
            .c_str(),
        -1, &d->update, nullptr);
    // A copy of the record at position kSavedRow in file order; at() throws std::out_of_range when
    // the table holds fewer than kSavedRow rows.
    d->updated = d->rows.at(size_t(kSavedRow - 1));
}

// The statement is finalized before its connection is closed, then both files named after the
// source are removed.
SqliteReference::~SqliteReference() {
    sqlite3_finalize(d->update);
    sqlite3_close(d->updateDb);
    QFile::remove(d->path + QStringLiteral(".upd"));
    QFile::remove(d->target);
    delete d;
}

double SqliteReference::writeAllMs() {
    return medianMs(1, [&] {
        // Each call writes to a new name ending in ".tmp-" and the round number, so no earlier
        // name is reused.
        const QString tmp = d->target + QStringLiteral(".tmp-%1").arg(d->round++);
        // O_EXCL creates the file empty and fails if the name exists; openDb then opens it, since
        // openDb does not create files.
        const int fd =
            ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ::close(fd);
        sqlite3* db = openDb(tmp);
        settings(db);
        exec(db, "BEGIN");
        for (const Row& r : d->schema)
            exec(db, r[0].text);
        // fielddefs and meta are copied with one INSERT per row, the placeholder count taken from
        // their first row; their rows hold no rowid, so every cell is bound.
        for (const auto& [table, content] :
             {std::pair{"fielddefs", &d->fielddefs}, std::pair{"meta", &d->meta}}) {
            const int n = content->empty() ? 0 : int(content->front().size());
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db,
                (std::string("INSERT INTO ") + table + " VALUES (" + placeholders(n) + ")").c_str(),
                -1, &st, nullptr);
            for (const Row& r : *content) {
                for (int c = 0; c < n; ++c)
                    bindCell(st, c + 1, r[size_t(c)]);
                step(db, st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db, ("INSERT INTO records VALUES (" + placeholders(d->columns) + ")").c_str(), -1, &st,
            nullptr);
        // Record rows skip their leading rowid: cell c + 1 is bound to parameter c + 1.
        for (const Row& r : d->rows) {
            for (int c = 0; c < d->columns; ++c)
                bindCell(st, c + 1, r[size_t(c) + 1]);
            step(db, st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(d->target).constData());
        // After rename has replaced the target, syncing the folder makes the new directory entry
        // durable as well as the file's own content.
        const int dir = ::open(QFile::encodeName(d->folder).constData(), O_RDONLY | O_DIRECTORY);
        ::fsync(dir);
        ::close(dir);
    });
}

// Each call changes the kept copy of record kSavedRow and writes every column of it back in one
// immediate transaction on the connection opened by the constructor.
double SqliteReference::updateOneMs() {
    Row& row = d->updated;
    return medianMs(1, [&] {
        // Index 4 is the fourth column after the rowid; a new round number on each call makes
        // every update write a different text.
        row[4].type = SQLITE_TEXT; // the description, as the engine's save changes it
        row[4].text = "https://www.new" + std::to_string(d->round++) + ".example.com/";
        exec(d->updateDb, "BEGIN IMMEDIATE");
        for (int f = 0; f < d->columns; ++f)
            bindCell(d->update, f + 1, row[size_t(f) + 1]);
        // The saved record's rowid selects the row, bound after the columns as the WHERE
        // parameter.
        sqlite3_bind_int64(d->update, d->columns + 1, row[0].integer);
        step(d->updateDb, d->update);
        exec(d->updateDb, "COMMIT");
    });
}

// The rows are built and the statement prepared before the clock starts, on a fresh copy of the
// source as target, so only the inserts and their one transaction are timed; the target is removed
// afterwards.
double SqliteReference::insertRowsMs() {
    QFile::remove(d->target);
    QFile::copy(d->path, d->target);
    std::vector<ReferenceRow> added;
    for (int i = 0; i < kReferenceRows; ++i)
        added.push_back(referenceRow(i));
    sqlite3* db = openDb(d->target);
    settings(db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       ("INSERT INTO records VALUES (" + placeholders(d->columns) + ")").c_str(),
                       -1, &st, nullptr);
    // New ids continue after the first column of the last row read, and an empty table starts at
    // 1; if the last row's first column holds 100000, the new rows get 100001 onward.
    const sqlite3_int64 firstId = d->rows.empty() ? 1 : d->rows.back()[1].integer + 1;
    const double ms = medianMs(1, [&] {
        exec(db, "BEGIN IMMEDIATE");
        for (int i = 0; i < kReferenceRows; ++i) {
            const ReferenceRow& r = added[size_t(i)];
            // Clearing makes every parameter not bound below NULL: the null entry in texts leaves
            // parameter 5 unbound, and all columns after the seventh stay unbound too.
            sqlite3_clear_bindings(st);
            sqlite3_bind_int64(st, 1, firstId + i);
            const QByteArray* texts[] = {&r.name, &r.url,   &r.description,
                                         nullptr, &r.group, &r.priority};
            for (int f = 0; f < 6; ++f)
                if (texts[f])
                    sqlite3_bind_text(st, f + 2, texts[f]->constData(), int(texts[f]->size()),
                                      SQLITE_STATIC);
            step(db, st);
        }
        exec(db, "COMMIT");
    });
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile::remove(d->target);
    return ms;
}
