// SQLite opened when the first table file is opened: the program's start draws the log-in
// window without it. Every SQLite function the program calls is listed here.

#include "platform/table/SqliteLibrary.h"

#ifdef VANTREL_LAZY_LIBRARIES
#include "platform/system/LazyLibrary.h"

#include <sqlite3.h>

namespace {
// The library's name, given both to LazyLibrary::open and to every LAZY_LIBRARY_FUNCTION line
// below, so all of them refer to the same library.
constexpr char kSqlite[] = "libsqlite3.so.0";
} // namespace

// openDb in TableFile.cpp calls this before sqlite3_open_v2. When it returns false, openDb throws
// a DataSetError asking the user to reinstall the libraries.
bool OpenSqliteLibrary() {
    return LazyLibrary::open(kSqlite);
}

// A SQLite call added to the table code needs its own line in this list, naming kSqlite.
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_bind_int)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_bind_int64)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_bind_text)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_busy_timeout)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_clear_bindings)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_close_v2)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_column_blob)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_column_bytes)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_column_double)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_column_int)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_column_int64)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_column_text)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_column_type)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_errmsg)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_errstr)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_exec)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_extended_result_codes)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_finalize)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_get_autocommit)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_open_v2)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_prepare_v2)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_prepare_v3)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_reset)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_step)
LAZY_LIBRARY_FUNCTION(kSqlite, sqlite3_system_errno)

#else

bool OpenSqliteLibrary() {
    // In this build openDb's library check never throws, and its failure message can never appear.
    return true;
}

#endif
