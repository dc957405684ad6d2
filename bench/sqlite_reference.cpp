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

struct Cell {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    std::string text;
};
using Row = std::vector<Cell>; // rowid first, then the columns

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

sqlite3* openDb(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
        sqlite3_free(error);
    }
}

void settings(sqlite3* db) {
    exec(db, "PRAGMA journal_mode=DELETE");
    exec(db, "PRAGMA synchronous=FULL");
}

void step(sqlite3* db, sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE)
        std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
    sqlite3_reset(st);
}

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
                bytes += size_t(sqlite3_column_int64(st, c) & 1);
            } else {
                sqlite3_column_text(st, c);
                bytes += size_t(sqlite3_column_bytes(st, c));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes;
}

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
    if (sink == 0)
        std::fprintf(stderr, "nothing read\n");
    return ms;
}

void printSqliteReferences(const QString& path) {
    // The layout and rows of the file, in memory, for the writes below.
    sqlite3* src = openDb(path);
    const std::vector<Row> schema =
        readAll(src, "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    const std::vector<Row> fielddefs = readAll(src, "SELECT * FROM fielddefs");
    const std::vector<Row> meta = readAll(src, "SELECT * FROM meta");
    const std::vector<Row> rows = readAll(src, "SELECT rowid, * FROM records ORDER BY rowid");
    sqlite3_close(src);
    const int columns = rows.empty() ? 0 : int(rows.front().size()) - 1;

    // Writing the whole table to a new file beside the target that then replaces it.
    const QString target = path + QStringLiteral(".ref");
    const QString folder = QFileInfo(path).absolutePath();
    int round = 0;
    const double writeMs = medianMs(3, [&] {
        const QString tmp = target + QStringLiteral(".tmp-%1").arg(round++);
        const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL,
                              0600);
        ::close(fd);
        sqlite3* db = openDb(tmp);
        settings(db);
        exec(db, "BEGIN");
        for (const Row& r : schema)
            exec(db, r[0].text);
        for (const auto& [table, content] :
             {std::pair{"fielddefs", &fielddefs}, std::pair{"meta", &meta}}) {
            const int n = content->empty() ? 0 : int(content->front().size());
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               (std::string("INSERT INTO ") + table + " VALUES (" +
                                placeholders(n) + ")")
                                   .c_str(),
                               -1, &st, nullptr);
            for (const Row& r : *content) {
                for (int c = 0; c < n; ++c)
                    bindCell(st, c + 1, r[size_t(c)]);
                step(db, st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           ("INSERT INTO records VALUES (" + placeholders(columns) + ")").c_str(),
                           -1, &st, nullptr);
        for (const Row& r : rows) {
            for (int c = 0; c < columns; ++c)
                bindCell(st, c + 1, r[size_t(c) + 1]);
            step(db, st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData());
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        ::fsync(dir);
        ::close(dir);
    });

    // One row updated in its own transaction on a connection kept open.
    QFile::remove(target);
    QFile::copy(path, target);
    double updateMs = 0;
    {
        sqlite3* db = openDb(target);
        settings(db);
        std::string sets;
        sqlite3_stmt* names = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('records')", -1, &names,
                           nullptr);
        int c = 0;
        while (sqlite3_step(names) == SQLITE_ROW) {
            sets += (c ? ", \"" : "\"") +
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(names, 0))) +
                    "\" = ?" + std::to_string(c + 1);
            ++c;
        }
        sqlite3_finalize(names);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db, ("UPDATE records SET " + sets + " WHERE rowid = ?" + std::to_string(columns + 1))
                    .c_str(),
            -1, &st, nullptr);
        Row row = rows.at(size_t(kSavedRow - 1));
        int n = 0;
        updateMs = medianMs(7, [&] {
            row[4].type = SQLITE_TEXT; // the description, as the engine's save changes it
            row[4].text = "https://www.new" + std::to_string(n++) + ".example.com/";
            exec(db, "BEGIN IMMEDIATE");
            for (int f = 0; f < columns; ++f)
                bindCell(st, f + 1, row[size_t(f) + 1]);
            sqlite3_bind_int64(st, columns + 1, row[0].integer);
            step(db, st);
            exec(db, "COMMIT");
        });
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // 10,000 new rows in one transaction with one prepared statement.
    QFile::remove(target);
    QFile::copy(path, target);
    double insertMs = 0;
    {
        std::vector<ReferenceRow> added;
        for (int i = 0; i < kReferenceRows; ++i)
            added.push_back(referenceRow(i));
        sqlite3* db = openDb(target);
        settings(db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           ("INSERT INTO records VALUES (" + placeholders(columns) + ")").c_str(),
                           -1, &st, nullptr);
        const sqlite3_int64 firstId = rows.empty() ? 1 : rows.back()[1].integer + 1;
        QElapsedTimer t;
        t.start();
        exec(db, "BEGIN IMMEDIATE");
        for (int i = 0; i < kReferenceRows; ++i) {
            const ReferenceRow& r = added[size_t(i)];
            sqlite3_clear_bindings(st);
            sqlite3_bind_int64(st, 1, firstId + i);
            const QByteArray* texts[] = {&r.name, &r.url, &r.description, nullptr, &r.group,
                                         &r.priority};
            for (int f = 0; f < 6; ++f)
                if (texts[f])
                    sqlite3_bind_text(st, f + 2, texts[f]->constData(), int(texts[f]->size()),
                                      SQLITE_STATIC);
            step(db, st);
        }
        exec(db, "COMMIT");
        insertMs = t.nsecsElapsed() / 1e6;
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    QFile::remove(target);

    std::printf("sqlite_write_all_ms %.1f ms\n", writeMs);
    std::printf("sqlite_update_one_ms %.2f ms\n", updateMs);
    std::printf("sqlite_10k_rows_ms %.1f ms\n", insertMs);
    std::fflush(stdout);
}
