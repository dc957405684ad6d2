// The reference for login_ready_ms: SQLite's C API reading every row and column of every table
// in the given files, as plainly as it can be done.
// Usage: bench_sqlite_read FILE...   prints: sqlite_read_user_ms

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Reads every table of one file; returns the bytes seen (so that nothing is optimised away).
long long readFile(const char* path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path);
        sqlite3_close(db);
        return -1;
    }
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    long long seen = 0;
    for (const std::string& table : tables) {
        const std::string sql = "SELECT * FROM \"" + table + "\"";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_INTEGER) {
                    seen += sqlite3_column_int64(st, c) & 1;
                } else {
                    const void* bytes = sqlite3_column_blob(st, c);
                    seen += sqlite3_column_bytes(st, c) + (bytes ? 1 : 0);
                }
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return seen;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<double> runs;
    long long seen = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i < argc; ++i)
            seen += readFile(argv[i]);
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(runs.begin(), runs.end());
    std::fprintf(stderr, "%lld bytes seen\n", seen);
    std::printf("sqlite_read_user_ms %.1f ms\n", runs[runs.size() / 2]);
    return 0;
}
