#pragma once
// The table engine's file work done by plain SQLite through its C API, on the same file and
// with the same settings (rollback journal, full sync), as the references for its figures.

#include <QByteArray>
#include <QString>

constexpr int kSavedRow = 1000;      // record number (in file order) of the one-record save
constexpr int kReferenceRows = 10000; // rows of the bulk insert

// The bookmark added as the i-th of the bulk insert (the fields a new bookmark fills).
struct ReferenceRow {
    QByteArray name, url, description, group, priority;
};
ReferenceRow referenceRow(int i);

// Reads every row and column of the table file once, as plain SQLite does (milliseconds).
double sqliteReadAllMs(const QString& path);

// Prints sqlite_write_all_ms, sqlite_update_one_ms and sqlite_10k_rows_ms
// for the table file at path (which is left as it was).
void printSqliteReferences(const QString& path);
