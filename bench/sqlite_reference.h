#pragma once
// The table engine's file work done by plain SQLite through its C API, on the same file and
// with the same settings (rollback journal, full sync), as the references for its figures.

#include <QByteArray>
#include <QString>

constexpr int kSavedRow = 1000;       // record number (in file order) of the one-record save
constexpr int kReferenceRows = 10000; // rows of the bulk insert

// The bookmark added as the i-th of the bulk insert (the fields a new bookmark fills).
struct ReferenceRow {
    QByteArray name, url, description, group, priority;
};
ReferenceRow referenceRow(int i);

// Reads every row and column of the table file once, as plain SQLite does (milliseconds).
double sqliteReadAllMs(const QString& path);

// The writes, each timed once per call, on copies of the table file that go with the object.
class SqliteReference {
public:
    explicit SqliteReference(const QString& path); // reads the file's layout and rows
    ~SqliteReference();
    SqliteReference(const SqliteReference&) = delete;
    SqliteReference& operator=(const SqliteReference&) = delete;
    // The whole table to a new file that then replaces the target.
    double writeAllMs();
    // Record kSavedRow updated in its own transaction, on a connection kept open.
    double updateOneMs();
    // kReferenceRows new rows in one transaction with one prepared statement.
    double insertRowsMs();

private:
    struct Data;
    Data* d;
};
