// The table engine: record states, text storage, Locate, index order, filters, AutoInc, the
// file (delta and full saves, bad files) and a save killed at random moments.

#include "platform/table/Dataset.h"
#include "platform/table/FilterExpr.h"
#include "platform/table/TableFile.h"
#include "support/testsupport.h"

#include <QDir>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The fields most cases use. Name holds at most 10 characters, so longer text is cut: textStorage
// turns "Alexandrina" into "Alexandrin". Created is plain text of 8 characters that holds yyyymmdd
// dates. Notes is a memo and is not cut. badFiles sets Name's size to 30 to ask for a layout the
// file does not have.
const QList<FieldDef> kPeople = {{"ID", FieldType::AutoInc},        {"Name", FieldType::String, 10},
                                 {"Group", FieldType::String, 20},  {"Index", FieldType::Integer},
                                 {"Active", FieldType::Boolean},    {"Born", FieldType::DateTime},
                                 {"Created", FieldType::String, 8}, {"Notes", FieldType::Memo}};

// Appends one record, assigns each value by field name, posts it and leaves the cursor on that
// record. A key that names no field makes FieldByName raise DataSetError. QVariantMap walks its
// keys in sorted order, so the values are assigned alphabetically by field name, not in the order
// they are written.
void add(TClientDataSet& ds, const QVariantMap& values) {
    ds.Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        ds.FieldByName(it.key())->setValue(it.value());
    ds.Post();
}

// An in-memory table (no file) with the given rows.
void makeTable(TClientDataSet& ds, const QList<QVariantMap>& rows,
               const QList<FieldDef>& defs = kPeople) {
    // The defs must be set before CreateDataSet, and the table must exist before Append. Ending on
    // First starts every case on record 1. An empty row list gives an active, empty table.
    ds.setFieldDefs(defs);
    ds.CreateDataSet();
    for (const QVariantMap& r : rows)
        add(ds, r);
    ds.First();
}

// Walks the visible records from First until Eof and collects Index, with -1 for null. It moves
// the cursor and leaves it past the last record. With Filtered on, it sees only the rows the
// filter lets through.
QList<int> indexes(TClientDataSet& ds) {
    QList<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.append(ds.FieldByName("Index")->IsNull() ? -1 : ds.FieldByName("Index")->AsInteger());
    return out;
}

// The same walk as indexes, for any field, read as text.
QStringList texts(TClientDataSet& ds, const char* field) {
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.append(ds.FieldByName(field)->AsString());
    return out;
}

// Gives 0 when stat fails, for example on a removed file. An unchanged inode shows that a save
// wrote into the same file instead of putting a new file in its place.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A connection of the test's own to a table file, as a user's sqlite3 would see it.
class RawDb {
public:
    // The static counter gives each connection its own name (raw-1, raw-2, ...), so several RawDb
    // objects can be open together on the same or different files, including temporaries inside
    // one expression. Opening read-only keeps the checks from writing to the file; badFiles passes
    // false to build its files. A failed open is not reported here, so the queries then fail.
    explicit RawDb(const QString& path, bool readOnly = true) {
        static int n = 0;
        m_name = QStringLiteral("raw-%1").arg(++n);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
    }
    // database(m_name, false) fetches the connection without opening it again. It is closed before
    // its name is removed from Qt's list of connections.
    ~RawDb() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Every row as its values' text ("NULL" for null), keyed by the first column.
    QMap<qint64, QStringList> rows(const QString& sql) const {
        // Column 0 of each row is the key and the other columns become text. For "SELECT rowid, *
        // FROM records" the key is the rowid, and each list starts with ID, then Name. A later row
        // with the same key replaces the earlier one.
        QMap<qint64, QStringList> out;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // A bad statement only logs a warning and yields an empty map, so the caller's comparison
        // fails instead of the run stopping here.
        if (!q.exec(sql))
            qWarning() << q.lastError().text();
        while (q.next()) {
            QStringList values;
            // Starts at 1 because column 0 is the key, not a value.
            for (int i = 1; i < q.record().count(); ++i)
                values.append(q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            out.insert(q.value(0).toLongLong(), values);
        }
        return out;
    }
    // Returns the first column of the first row, or an invalid QVariant when the statement fails
    // or finds no row; toInt() of that gives 0.
    QVariant value(const QString& sql) const {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    // True when the statement ran; badFiles uses it to build files by hand.
    bool exec(const QString& sql) const {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql);
    }

private:
    // The connection's name in QSqlDatabase's registry, the only state a RawDb keeps.
    QString m_name;
};

// A table file of n people, written and closed.
void writePeopleFile(const QString& path, int n) {
    // Writes a fresh table file in which record i gets ID i, Name "P<i>" and Index i. arg()
    // replaces every %1 of the repeated text, so Notes for i = 3 is "note 3 " five times. Close
    // writes the file and leaves its autoinc counter at n.
    TClientDataSet ds;
    ds.setFieldDefs(kPeople);
    ds.setFileName(path);
    ds.CreateDataSet();
    for (int i = 1; i <= n; ++i)
        add(ds, {{"Name", QStringLiteral("P%1").arg(i)},
                 {"Index", i},
                 {"Notes", QStringLiteral("note %1 ").repeated(5).arg(i)}});
    ds.Close();
}

// The table of people attached to its file and opened.
void openPeople(TClientDataSet& ds, const QString& path) {
    // With FieldDefs set, Open reads the file and checks it against them; badFiles shows that a
    // file with other defs is refused.
    ds.setFieldDefs(kPeople);
    ds.setFileName(path);
    ds.Open();
}

// ---- the crash test's writer, run as a child process of the test itself -------------------

const QList<FieldDef> kCrashDefs = {{"ID", FieldType::AutoInc},
                                    {"Seq", FieldType::Integer},
                                    {"Val", FieldType::Integer},
                                    {"Payload", FieldType::String, 40}};
// All original rows carry Seq 0, and checkCrashFile counts on this number.
constexpr int kCrashRows = 3000;

// Each round: 20 transfers between random rows (the sum of Val stays 0), one appended row with
// the next Seq, every fifth round one original row deleted; then a delta save, and every third
// round a backup. Runs until killed.
int crashWriter(const QString& path, const QString& backup) {
    // Runs in the child process that main starts for "--crash-writer". Seq continues from the
    // highest value in the file, so a writer started after a kill numbers its rounds after the
    // last round that reached the file.
    TClientDataSet ds;
    ds.setFieldDefs(kCrashDefs);
    ds.setFileName(path);
    ds.Open();
    TField* seqField = ds.FieldByName("Seq");
    TField* val = ds.FieldByName("Val");
    int seq = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        seq = std::max(seq, seqField->AsInteger());
    // Seeding by the process id gives each child its own sequence of transfers.
    QRandomGenerator rng(quint32(QCoreApplication::applicationPid()));
    // The loop has no exit of its own. It ends when the parent kills the process, or through an
    // exception, which main reports on stderr.
    for (;;) {
        ++seq;
        for (int t = 0; t < 20; ++t) {
            // d lies in 1..999, because bounded's upper end is exclusive.
            const int d = int(rng.bounded(1, 1000));
            // A random record in 1..RecordCount receives +d.
            ds.setRecNo(int(rng.bounded(ds.RecordCount())) + 1);
            ds.Edit();
            val->setAsInteger(val->AsInteger() + d);
            // Moving to another record posts the pending edit, as leavingRecord checks. The second
            // record then receives -d, so each transfer leaves the sum of Val at 0.
            ds.setRecNo(int(rng.bounded(ds.RecordCount())) + 1); // posts
            ds.Edit();
            val->setAsInteger(val->AsInteger() - d);
            ds.Post();
        }
        // The new row starts with Val 0, so appending keeps the sum at 0.
        ds.Append();
        seqField->setAsInteger(seq);
        val->setAsInteger(0);
        ds.FieldByName("Payload")->setAsString(QStringLiteral("round %1").arg(seq));
        ds.Post();
        // On every fifth round the first original row (Seq 0) is deleted and its Val is added to a
        // random row, which keeps the sum. If no original is left, Locate fails and nothing is
        // deleted. After maxSeq rounds this gives kCrashRows + maxSeq - maxSeq/5 rows: for maxSeq
        // 12, 3000 + 12 - 2 = 3010.
        if (seq % 5 == 0 && ds.Locate("Seq", 0)) {
            const int v = val->AsInteger();
            ds.Delete();
            ds.setRecNo(int(rng.bounded(ds.RecordCount())) + 1);
            ds.Edit();
            val->setAsInteger(val->AsInteger() + v);
            ds.Post();
        }
        // Each round reaches the own file as one delta save. The backup path gets the whole table
        // on rounds 3, 6, 9 and so on.
        ds.SaveToFile();
        if (seq % 3 == 0)
            ds.SaveToFile(backup);
        // The parent waits for this first line before it starts the delay that ends in its kill.
        // The flush sends the line at once instead of leaving it in stdout's buffer while stdout
        // is a pipe.
        std::printf("saved %d\n", seq);
        std::fflush(stdout);
    }
}

// Loads a file the writer was killed over and checks it is one of its saved states.
void checkCrashFile(const QString& path, int* lastSeq) {
    TClientDataSet ds;
    ds.setFieldDefs(kCrashDefs);
    ds.setFileName(path);
    ds.Open();
    // The sum is a qint64 so the total over thousands of rows has room.
    qint64 sum = 0;
    int maxSeq = 0, maxId = 0;
    QSet<int> seqs;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        sum += ds.FieldByName("Val")->AsInteger();
        const int s = ds.FieldByName("Seq")->AsInteger();
        maxId = std::max(maxId, ds.FieldByName("ID")->AsInteger());
        // Original rows (Seq 0) are left out of the Seq checks.
        if (s > 0) {
            // A failed QVERIFY2 returns only from this helper; callers check
            // QTest::currentTestFailed() afterwards.
            QVERIFY2(!seqs.contains(s), qPrintable(QStringLiteral("Seq %1 twice").arg(s)));
            seqs.insert(s);
            maxSeq = std::max(maxSeq, s);
        }
    }
    // A transfer saved halfway would show up as a sum other than 0.
    QCOMPARE(sum, qint64(0));
    // Every positive Seq is distinct and none is above maxSeq, so a set of maxSeq of them holds
    // exactly 1..maxSeq: no round was lost or kept in part.
    QCOMPARE(seqs.size(), maxSeq); // 1..maxSeq, no gaps
    // Matches the writer's delete on every fifth round: maxSeq 7 gives 3000 + 7 - 1 = 3006.
    QCOMPARE(ds.RecordCount(), kCrashRows + maxSeq - maxSeq / 5);
    ds.Close();
    RawDb raw(path);
    // The stored counter is at least the highest ID in the file, which is what autoIncNeverReused
    // expects of IDs after a reload.
    QVERIFY(raw.value("SELECT value FROM meta WHERE key = 'autoinc'").toInt() >= maxId);
    *lastSeq = maxSeq;
}

} // namespace

// Each private slot is one case. A slot ending in _data supplies rows for the slot of the same
// name, which QtTest runs once per row.
class TstDataset : public QObject {
    Q_OBJECT
private slots:
    void leavingRecord_data();
    void leavingRecord();
    void newRecordDefaultsAreNoChange();
    void editRules();
    void textStorage_data();
    void textStorage();
    void locate_data();
    void locate();
    void indexOrder_data();
    void indexOrder();
    void postKeepsSortedPlace();
    void keptOrdersFollowChanges();
    void filter_data();
    void filter();
    void deepFilter_data();
    void deepFilter();
    void autoIncNeverReused();
    void deltaAndFullSave();
    void fileFormat();
    void badFiles_data();
    void badFiles();
    void crashDuringSave();
    void savedWhenHandlerReturns();
    void readAhead_data();
    void readAhead();
    void largeTableOutgrowsItsRoom_data();
    void largeTableOutgrowsItsRoom();
    void linksRefused_data();
    void linksRefused();
    void staleTempFilesRemoved();
    void failedWriteKeepsChanges_data();
    void failedWriteKeepsChanges();
    void fileChangedUnderTable_data();
    void fileChangedUnderTable();
    void changedFileWrittenBackWithoutSave_data();
    void changedFileWrittenBackWithoutSave();
    void removedFolderWritesEveryTable();
    void newTableOnReadOnlyDisk();
};

// Leaving a record posts it when modified and drops it otherwise, however the cursor leaves.
void TstDataset::leavingRecord_data() {
    // Builds 9 × 2 × 2 = 36 rows, named for example "Next edit modified" or "Locate append
    // untouched".
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<bool>("touched");
    for (const char* action :
         {"First", "Next", "Prior", "Last", "RecNo", "Locate", "Filter", "Index", "Append"}) {
        for (bool inserting : {false, true}) {
            for (bool touched : {false, true}) {
                QTest::addRow("%s %s %s", action, inserting ? "append" : "edit",
                              touched ? "modified" : "untouched")
                    << QString::fromLatin1(action) << inserting << touched;
            }
        }
    }
}

void TstDataset::leavingRecord() {
    QFETCH(QString, action);
    QFETCH(bool, inserting);
    QFETCH(bool, touched);
    TClientDataSet ds;
    makeTable(ds, {{{"Name", "Ann"}}, {{"Name", "Bob"}}, {{"Name", "Cid"}}});
    // The filter lets every row through and is not yet applied. Only the Filter action turns it
    // on, and that still counts as leaving the record.
    ds.setFilter("[Name] <> 'zzz'");
    int posts = 0;
    ds.AfterPost = [&](TClientDataSet*) { ++posts; };
    // Record 2 is Bob. Append adds a new record; Edit works on Bob.
    ds.setRecNo(2);
    if (inserting)
        ds.Append();
    else
        ds.Edit();
    if (touched)
        ds.FieldByName("Name")->setAsString(inserting ? "Dan" : "Bobby");
    // Modified turns true only through an assignment; Append or Edit alone leaves it false.
    QCOMPARE(ds.Modified(), touched);

    if (action == "First")
        ds.First();
    else if (action == "Next")
        ds.Next();
    else if (action == "Prior")
        ds.Prior();
    else if (action == "Last")
        ds.Last();
    else if (action == "RecNo")
        ds.setRecNo(1);
    else if (action == "Locate")
        QVERIFY(ds.Locate("Name", "Ann"));
    else if (action == "Filter")
        ds.setFiltered(true);
    else if (action == "Index")
        ds.setIndexFieldNames("Name");
    else if (action == "Append")
        ds.Append();
    // Each way of leaving ends the edit, so the state is Browse. Append is the exception: it opens
    // a new Insert, the Cancel then drops that fresh record, and the earlier post stays.
    QCOMPARE(ds.State(), action == "Append" ? DataSetState::Insert : DataSetState::Browse);
    ds.Cancel();

    // Exactly one post when the record was touched, whatever the action.
    QCOMPARE(posts, touched ? 1 : 0);
    const QStringList names = texts(ds, "Name");
    // An appended, touched record adds Dan as a fourth name. An edited, touched record turns Bob
    // into Bobby. An untouched one leaves the three names as they were.
    QCOMPARE(names.size(), inserting && touched ? 4 : 3);
    QCOMPARE(names.contains("Dan"), inserting && touched);
    QCOMPARE(names.contains("Bobby"), !inserting && touched);
    QCOMPARE(names.contains("Bob"), inserting || !touched);
}

void TstDataset::newRecordDefaultsAreNoChange() {
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    writePeopleFile(path, 2);
    TClientDataSet ds;
    ds.setFieldDefs(kPeople);
    ds.setFileName(path);
    // The default set in OnNewRecord is not a user change: the new record stays unmodified and is
    // dropped like an empty one.
    ds.OnNewRecord = [](TClientDataSet* t) { t->FieldByName("Group")->setAsString("Default"); };
    ds.Open();

    ds.Append();
    QCOMPARE(ds.FieldByName("Group")->AsString(), QString("Default"));
    QVERIFY(!ds.Modified());
    ds.Next(); // untouched: dropped
    QCOMPARE(ds.RecordCount(), 2);

    ds.Append(); // left at Close: dropped too, nothing written
    // fileHash comes from testsupport. Equal hashes show that Close wrote nothing for the dropped
    // record.
    const QByteArray before = fileHash(path);
    ds.Close();
    QCOMPARE(fileHash(path), before);

    ds.Open();
    QCOMPARE(ds.RecordCount(), 2);
    ds.Append();
    ds.FieldByName("Name")->setAsString("Eve");
    QVERIFY(ds.Modified());
    // With Name set, leaving posts the record, and the posted record keeps the default Group.
    ds.First(); // a real change: posted, with the default
    QCOMPARE(ds.RecordCount(), 3);
    QVERIFY(ds.Locate("Name", "Eve"));
    QCOMPARE(ds.FieldByName("Group")->AsString(), QString("Default"));
}

void TstDataset::editRules() {
    TClientDataSet ds;
    makeTable(ds, {});
    // Edit on an empty table starts an append. The AutoInc ID stays null until Post assigns it.
    ds.Edit(); // an empty table appends
    QCOMPARE(ds.State(), DataSetState::Insert);
    QVERIFY(ds.FieldByName("ID")->IsNull());
    ds.FieldByName("Name")->setAsString("Ann");
    ds.Edit(); // already editing: nothing happens, the buffer stays
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Ann"));
    ds.Post();
    // The first Post hands out ID 1.
    QCOMPARE(ds.FieldByName("ID")->AsInteger(), 1);

    // In Browse, Post and field assignments raise. An unknown field name raises from FieldByName
    // but gives null from FindField.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.Post());
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("Name")->setAsString("x"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("NoSuchField"));
    QVERIFY(!ds.FindField("NoSuchField"));
    // Repeats the lookup to read the message, which names the missing field; the throw itself is
    // proven just above.
    try {
        ds.FieldByName("NoSuchField");
    } catch (const DataSetError& e) {
        QVERIFY(e.message().contains("NoSuchField"));
    }

    // BeforePost may refuse: the record stays in edit with its values.
    int afterPost = 0;
    ds.AfterPost = [&](TClientDataSet*) { ++afterPost; };
    // A handler refuses by throwing. The exception leaves Post, the record stays in Insert with
    // its values, and AfterPost is not called.
    ds.BeforePost = [](TClientDataSet* t) {
        if (t->FieldByName("Group")->IsNull())
            throw DataSetError("Group is required");
    };
    ds.Append();
    ds.FieldByName("Name")->setAsString("Bob");
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.Post());
    QCOMPARE(ds.State(), DataSetState::Insert);
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Bob"));
    QCOMPARE(afterPost, 0);
    ds.FieldByName("Group")->setAsString("Art");
    ds.Post();
    QCOMPARE(afterPost, 1);
    // ID 2 for the record that was refused once shows that the refused Post used up no number.
    QCOMPARE(ds.FieldByName("ID")->AsInteger(), 2);

    // Cancel restores the record; a read-only field refuses assignments.
    ds.Edit();
    ds.FieldByName("Name")->setAsString("Robert");
    ds.Cancel();
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Bob"));
    // ReadOnly is a plain flag on the field. Assignments then raise, even in Edit.
    ds.FieldByName("Group")->ReadOnly = true;
    ds.Edit();
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("Group")->setAsString("Sci"));
    ds.Cancel();

    // Values that do not fit their field raise, naming it.
    ds.Edit();
    // Text that does not convert to the field's type raises. Date text in "yyyy-MM-dd
    // HH:mm:ss.zzz" form is taken with its milliseconds, including 29 February of a leap year.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("Index")->setAsString("abc"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.FieldByName("Born")->setAsString("not a date"));
    ds.FieldByName("Born")->setAsString("2024-02-29 13:45:10.250");
    QCOMPARE(ds.FieldByName("Born")->AsDateTime(),
             QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 250)));
    ds.Cancel();

    // After deleting until the table is empty, one more Delete raises.
    while (!ds.IsEmpty())
        ds.Delete();
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.Delete());
}

// Each row gives the field, the text assigned and the stored value, where an invalid QVariant
// means null. Name holds 10 characters; Notes is a memo.
void TstDataset::textStorage_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("cut to size") << "Name"
                                 << "Alexandrina" << QVariant("Alexandrin");
    QTest::newRow("exact size") << "Name"
                                << "Alexandrin" << QVariant("Alexandrin");
    QTest::newRow("short") << "Name"
                           << "Al" << QVariant("Al");
    QTest::newRow("empty is null") << "Name"
                                   << "" << QVariant();
    QTest::newRow("memo not cut") << "Notes" << QString(5000, 'x') << QVariant(QString(5000, 'x'));
    QTest::newRow("empty memo is null") << "Notes"
                                        << "" << QVariant();
}

// A single record with Index 1 and every other field null is edited, assigned and posted, then
// Value and IsNull are compared. The filter "[field] = ''" keeps the record only when it was
// stored as null, because an empty comparison matches null.
void TstDataset::textStorage() {
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QVariant, stored);
    TClientDataSet ds;
    makeTable(ds, {{{"Index", 1}}});
    ds.Edit();
    ds.FieldByName(field)->setAsString(input);
    ds.Post();
    QCOMPARE(ds.FieldByName(field)->Value(), stored);
    QCOMPARE(ds.FieldByName(field)->IsNull(), !stored.isValid());
    ds.setFilter(QStringLiteral("[%1] = ''").arg(field));
    ds.setFiltered(true);
    QCOMPARE(ds.RecordCount(), stored.isValid() ? 0 : 1);
}

// found is the Index of the record Locate should land on, which is also its place in the table; 0
// means no hit.
void TstDataset::locate_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QVariant>("values");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("found"); // Index of the record found, 0 = no hit
    // The table holds Ann, bob, Bob, Bobby and a nameless record. "BOB" without options finds
    // nothing; case-insensitive it finds bob (2) first. The partial key "Bo" matches,
    // case-sensitively, Bob (3) before Bobby. "Bobb" is only a prefix, so an exact search misses.
    // "" finds the record with a null Name (5), and "3" is converted and matches Index 3.
    QTest::newRow("exact") << "Name" << QVariant("Bob") << 0 << 3;
    QTest::newRow("case differs") << "Name" << QVariant("BOB") << 0 << 0;
    QTest::newRow("case-insensitive") << "Name" << QVariant("BOB") << int(loCaseInsensitive) << 2;
    QTest::newRow("partial") << "Name" << QVariant("Bo") << int(loPartialKey) << 3;
    QTest::newRow("partial, no case")
        << "Name" << QVariant("BO") << int(loCaseInsensitive | loPartialKey) << 2;
    QTest::newRow("prefix is not exact") << "Name" << QVariant("Bobb") << 0 << 0;
    // Several fields are named with ';', and their values are given as one QVariantList in the
    // same order.
    QTest::newRow("two fields") << "Group;Index" << QVariant(QVariantList{"Sci", 4}) << 0 << 4;
    QTest::newRow("two fields, no hit")
        << "Name;Group" << QVariant(QVariantList{"Bob", "Art"}) << 0 << 0;
    QTest::newRow("two fields, no case")
        << "Name;Group" << QVariant(QVariantList{"BOB", "sci"}) << int(loCaseInsensitive) << 3;
    QTest::newRow("empty finds null") << "Name" << QVariant("") << 0 << 5;
    QTest::newRow("number as text") << "Index" << QVariant("3") << 0 << 3;
}

// Starting on record 1 lets the check tell a move from staying put: after a miss the cursor must
// still show Index 1.
void TstDataset::locate() {
    QFETCH(QString, keys);
    QFETCH(QVariant, values);
    QFETCH(int, options);
    QFETCH(int, found);
    TClientDataSet ds;
    makeTable(ds, {{{"Name", "Ann"}, {"Group", "Art"}, {"Index", 1}},
                   {{"Name", "bob"}, {"Group", "Art"}, {"Index", 2}},
                   {{"Name", "Bob"}, {"Group", "Sci"}, {"Index", 3}},
                   {{"Name", "Bobby"}, {"Group", "Sci"}, {"Index", 4}},
                   {{"Group", "Sci"}, {"Index", 5}}});
    ds.setRecNo(1);
    QCOMPARE(ds.Locate(keys, values, options), found != 0);
    QCOMPARE(ds.FieldByName("Index")->AsInteger(), found ? found : 1); // moves only on a hit
}

// Each row holds the Index values in the expected walk order. For Name: null first (2), then by
// code point B (3), Z (7) and a (4), then the three b records in insertion order (1, 5, 8), then é
// (6), whose code point is above every ASCII letter.
void TstDataset::indexOrder_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("none: insertion order") << "" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("text: nulls first, code point order, ties by insertion")
        << "Name" << QList<int>{2, 3, 7, 4, 1, 5, 8, 6};
    // Group;Name: the null Group first (4), then a (5), then the x group ordered by Name as B, Z,
    // b, b, é (3, 7, 1, 8, 6), then y (2).
    QTest::newRow("two fields") << "Group;Name" << QList<int>{4, 5, 3, 7, 1, 8, 6, 2};
    QTest::newRow("two fields, other way") << "Name;Group" << QList<int>{2, 3, 7, 4, 5, 1, 8, 6};
    // Active;Born: null (2) first, then false before true. Within false: null Born (4), then day
    // (6), then day+1 (8). Within true: null (7), day-1 (5), day minus a minute (3), then day (1).
    QTest::newRow("boolean then date") << "Active;Born" << QList<int>{2, 4, 6, 8, 7, 5, 3, 1};
    // The Notes values share a long prefix: null (3), the bare prefix (8), then the suffixes B, a,
    // a, b, c, c give 6, 2, 5, 4, 1, 7.
    QTest::newRow("long shared prefix") << "Notes" << QList<int>{3, 8, 6, 2, 5, 4, 1, 7};
}

void TstDataset::indexOrder() {
    QFETCH(QString, index);
    QFETCH(QList<int>, order);
    // A non-C default locale checks that sorting does not follow it. The guard puts the C locale
    // back even when a QCOMPARE returns early.
    QLocale::setDefault(QLocale(QLocale::Swedish)); // must not matter
    const auto restoreLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    TClientDataSet ds;
    const QDateTime day(QDate(2024, 5, 1), QTime(12, 0));
    const QString url = "https://example.org/";
    makeTable(
        ds, {{{"Index", 1},
              {"Name", "b"},
              {"Group", "x"},
              {"Active", true},
              {"Born", day},
              {"Notes", url + "c"}},
             {{"Index", 2}, {"Group", "y"}, {"Notes", url + "a"}},
             {{"Index", 3},
              {"Name", "B"},
              {"Group", "x"},
              {"Active", true},
              {"Born", day.addSecs(-60)}},
             {{"Index", 4}, {"Name", "a"}, {"Active", false}, {"Notes", url + "b"}},
             {{"Index", 5},
              {"Name", "b"},
              {"Group", "a"},
              {"Active", true},
              {"Born", day.addDays(-1)},
              {"Notes", url + "a"}},
             {{"Index", 6},
              {"Name", QString::fromUtf8("é")},
              {"Group", "x"},
              {"Active", false},
              {"Born", day},
              {"Notes", url + "B"}},
             {{"Index", 7}, {"Name", "Z"}, {"Group", "x"}, {"Active", true}, {"Notes", url + "c"}},
             {{"Index", 8},
              {"Name", "b"},
              {"Group", "x"},
              {"Active", false},
              {"Born", day.addDays(1)},
              {"Notes", url}}});
    // Setting the index reorders the walk at once; "" keeps insertion order.
    ds.setIndexFieldNames(index);
    QCOMPARE(indexes(ds), order);
}

void TstDataset::postKeepsSortedPlace() {
    TClientDataSet ds;
    makeTable(ds, {{{"Name", "c"}, {"Index", 1}}, {{"Name", "a"}}, {{"Name", "e"}}});
    // The records are a, c and e under the Name index. Appending d puts it between c and e at
    // RecNo 3. A second c goes after the older c, again at RecNo 3. Editing only Notes keeps c(1)
    // at 2. After c(2) is deleted, renaming a to f moves it to the end at RecNo 4, giving c, d, e,
    // f.
    ds.setIndexFieldNames("Name");
    ds.Append();
    ds.FieldByName("Name")->setAsString("d");
    ds.Post();
    QCOMPARE(ds.RecNo(), 3);
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("d"));
    ds.Append(); // equal keys: after the older records
    ds.FieldByName("Name")->setAsString("c");
    ds.FieldByName("Index")->setAsInteger(2);
    ds.Post();
    QCOMPARE(ds.RecNo(), 3);
    QCOMPARE(ds.FieldByName("Index")->AsInteger(), 2);
    QVERIFY(ds.Locate("Index", 1)); // an edit that keeps the key keeps the place
    ds.Edit();
    ds.FieldByName("Notes")->setAsString("x");
    ds.Post();
    QCOMPARE(ds.RecNo(), 2);
    ds.Locate("Index", 2);
    ds.Delete();
    ds.First();
    ds.Edit();
    ds.FieldByName("Name")->setAsString("f");
    ds.Post();
    QCOMPARE(ds.RecNo(), 4);
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("f"));
    QCOMPARE(texts(ds, "Name"), QStringList({"c", "d", "e", "f"}));
}

namespace {
// A row's place by an index as a plain comparison would give it: field by field, nulls first,
// text by code point (UTF-8 bytes), then the oldest record (lowest ID) first.
bool rowBefore(const QVariantList& a, const QVariantList& b) {
    // Compares every field but the last, which holds the ID. Text goes by UTF-8 bytes, which order
    // as code points do, so "Z" < "b" < "é" and a leading NUL comes first. Other types use
    // QVariant::compare. Rows equal on all fields fall back to the lower ID, so with distinct IDs
    // this is a strict order, and adjacent rows can be checked with it alone.
    for (qsizetype i = 0; i + 1 < a.size(); ++i) {
        const QVariant &x = a.at(i), &y = b.at(i);
        // A null sorts before any value; two nulls are equal at this field.
        if (x.isNull() != y.isNull())
            return x.isNull();
        if (x.isNull())
            continue;
        if (x.typeId() == QMetaType::QString) {
            const QByteArray u = x.toString().toUtf8(), v = y.toString().toUtf8();
            if (u != v)
                return u < v;
        } else if (x != y) {
            // Both values are non-null here, for example false before true, or -20 before 19.
            return QVariant::compare(x, y) == QPartialOrdering::Less;
        }
    }
    // Reached only when all fields are equal.
    return a.last().toLongLong() < b.last().toLongLong();
}

// The visible rows: the index's fields and the ID of each.
QList<QVariantList> indexedRows(TClientDataSet& ds, const QStringList& fields) {
    QList<QVariantList> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QVariantList r;
        for (const QString& f : fields)
            r.append(ds.FieldByName(f)->Value());
        r.append(ds.FieldByName("ID")->Value());
        rows.append(r);
    }
    return rows;
}
} // namespace

// Many indexes over a table that changes under them (edits of key fields, appends, deletes
// enough to compact the storage): each index, filtered or not, shows every row in order, and
// Locate on the index's first field, or on all its fields, finds the first row a walk would.
void TstDataset::keptOrdersFollowChanges() {
    // A fixed seed makes every run build the same table and make the same edits.
    QRandomGenerator rng(11);
    const QStringList stems = {"https://www.example.org/",
                               "https://www.example.org/pages/",
                               "b",
                               QString::fromUtf8("é"),
                               "Z",
                               QString(QChar(0)) + "x"};
    // One value in six is null (empty text, which the table stores as null). The rest are a stem
    // plus a number repeated 0 to 2 times: "b" with 7 twice gives "b77", and with 0 repeats just
    // "b". The stem that starts with a NUL character puts a 0 byte into keys.
    auto text = [&]() -> QString {
        if (rng.bounded(6) == 0)
            return {};
        return stems.at(rng.bounded(stems.size())) +
               QString::number(rng.bounded(30)).repeated(rng.bounded(3));
    };
    auto fill = [&](TClientDataSet& t) {
        // Cutting Name to 3 characters (the URLs become "htt") makes many equal keys, so the ID
        // tie-break is used often. Index is null one time in five, and otherwise in -20..19.
        t.FieldByName("Name")->setAsString(text().left(3));
        t.FieldByName("Group")->setAsString(text());
        t.FieldByName("Notes")->setAsString(text());
        if (rng.bounded(5))
            t.FieldByName("Index")->setAsInteger(rng.bounded(40) - 20);
        else
            t.FieldByName("Index")->Clear();
        t.FieldByName("Active")->setAsBoolean(rng.bounded(2));
    };
    TClientDataSet ds;
    makeTable(ds, {});
    // 3000 records to start with.
    for (int i = 0; i < 3000; ++i) {
        ds.Append();
        fill(ds);
        ds.Post();
    }
    // More indexes than the table keeps orders of, so orders are dropped and made again.
    const QStringList indexes = {"Name",         "Notes",       "Group;Name",
                                 "Active;Notes", "Index;Group", "Notes;Index"};
    // Each round makes one of the first four indexes current, so the round's edits happen while
    // that order is in use.
    for (int round = 0; round < 4; ++round) {
        ds.setIndexFieldNames(indexes.at(round % indexes.size()));
        const int edits = round == 2 ? 2200 : 300; // round 2 deletes most rows: compaction
        for (int i = 0; i < edits && !ds.IsEmpty(); ++i) {
            // A random visible record. what is 0 for delete, 1 for edit and 2 for append; in round
            // 2 it is 0 every time.
            ds.setRecNo(1 + int(rng.bounded(ds.RecordCount())));
            const int what = round == 2 ? 0 : int(rng.bounded(3));
            if (what == 0) {
                ds.Delete();
            } else {
                if (what == 1)
                    ds.Edit();
                else
                    ds.Append();
                fill(ds);
                ds.Post();
            }
        }
        // Each of the six indexes is made current and checked unfiltered, filtered, and through
        // Locate.
        for (const QString& index : indexes) {
            const QStringList fields = index.split(';');
            ds.setIndexFieldNames(index);
            const QList<QVariantList> all = indexedRows(ds, fields);
            // The walk must see every record exactly once.
            QCOMPARE(all.size(), ds.RecordCount());
            for (qsizetype i = 1; i < all.size(); ++i)
                QVERIFY2(rowBefore(all.at(i - 1), all.at(i)),
                         qPrintable(QStringLiteral("%1: rows %2 and %3 out of order")
                                        .arg(index)
                                        .arg(i)
                                        .arg(i + 1)));
            // The filtered walk must equal the unfiltered one with inactive rows removed, in the
            // same order.
            QList<QVariantList> expected;
            qsizetype row = 0;
            for (ds.First(); !ds.Eof(); ds.Next(), ++row)
                if (ds.FieldByName("Active")->AsBoolean())
                    expected.append(all.at(row));
            ds.setFilter("[Active] = TRUE");
            ds.setFiltered(true);
            QCOMPARE(indexedRows(ds, fields), expected);
            // Locate on the first field of the index, exact and as a prefix.
            for (int probe = 0; probe < 5 && !expected.isEmpty(); ++probe) {
                // Keys come from visible rows, so each probe has a hit. Odd probes of a text key
                // search for its first two characters as a prefix.
                const QVariant key = expected.at(rng.bounded(expected.size())).first();
                const bool partial = probe % 2 && key.typeId() == QMetaType::QString;
                const QVariant value = partial ? QVariant(key.toString().left(2)) : key;
                qsizetype first = 0;
                // Finds the first visible row that matches, as a walk from First would meet it.
                // The loop ends because the key came from this list.
                while (!(partial
                             ? expected.at(first).first().toString().startsWith(value.toString())
                             : expected.at(first).first() == key))
                    ++first;
                // Starting from Last shows that Locate searches from the first record, not onward
                // from the cursor.
                ds.Last();
                QVERIFY(ds.Locate(fields.first(), value, partial ? loPartialKey : 0));
                QCOMPARE(ds.RecNo(), int(first) + 1);
                // On all the index's fields at once.
                if (fields.size() < 2)
                    continue;
                // The values of all the index's fields (without the ID) of a random visible row,
                // passed as one list with the index text as the key list.
                const QVariantList whole =
                    expected.at(rng.bounded(expected.size())).first(fields.size());
                first = 0;
                while (expected.at(first).first(fields.size()) != whole)
                    ++first;
                ds.Last();
                QVERIFY(ds.Locate(index, QVariant(whole)));
                QCOMPARE(ds.RecNo(), int(first) + 1);
            }
            // The filter is turned off and cleared, so the next index is first checked unfiltered.
            ds.setFiltered(false);
            ds.setFilter(QString());
        }
    }
}

// rows gives the Index values of the visible records in table order; error rows expect setFilter
// to raise.
void TstDataset::filter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows"); // Index values of the visible rows
    QTest::addColumn<bool>("error");
    auto rows = [](const char* name, const char* text, QList<int> r) {
        QTest::newRow(name) << QString::fromUtf8(text) << r << false;
    };
    auto error = [](const char* name, const char* text) {
        QTest::newRow(name) << QString::fromUtf8(text) << QList<int>() << true;
    };
    // The records are 10 (O'Brien, Top, active), 20 (Smith, Top, inactive), 30 (no Name, Art, null
    // Active, no dates), 40 (smith, Art, active) and -5 (Jones, no Group, inactive).
    rows("equal", "[Group] = 'Art'", {30, 40});
    rows("quote in text", "[Group] = 'Top' AND [Name] = 'O''Brien'", {10});
    rows("text date range", "[Created] >= '20240101' AND [Created] <= '20241231'", {10, 40});
    // Born is compared with 'yyyymmdd' text. 40, born 2024-12-31 00:00, passes; -5, born on
    // 2025-01-01, fails the strict bound.
    rows("date range", "[Born] >= '20240101' AND [Born] < '20250101'", {10, 40});
    rows("empty matches null", "[Name] = ''", {30});
    rows("not empty", "[Name] <> ''", {10, 20, 40, -5});
    rows("IS NULL", "[Name] IS NULL", {30});
    rows("= NULL", "[Group] = NULL", {-5});
    rows("case-sensitive", "[Name] = 'smith'", {40});
    // Case-sensitive, by code point: "Smith" and "smith" come after "S", while "O'Brien" and
    // "Jones" come before it.
    rows("text order", "[Name] > 'S'", {20, 40});
    // A comparison with null is false, so NOT of it is true. 30 has a null Active, so NOT [Active]
    // = TRUE holds for it, and with Index above 15 the rows are 20 and 30.
    rows("null compares false", "[Index] > 15 AND NOT [Active] = TRUE", {20, 30});
    rows("bare names, parentheses", "Index < 0 OR (Group = 'Top' AND Active = 1)", {10, -5});
    // NOT of a false comparison lets in -5, whose Group is null.
    rows("lower-case keywords", "not [Group] = 'Top' or [Index] = 10", {10, 30, 40, -5});
    rows("literal first", "'Art' = [Group]", {30, 40});
    rows("real number", "[Index] >= 10.5", {20, 30, 40});
    rows("negative number", "[Index] = -5", {-5});
    rows("boolean as text", "[Active] = 'True'", {10, 40});
    rows("not equal skips null", "[Index] <> 30", {10, 20, 40, -5});
    rows("empty filter", "", {10, 20, 30, 40, -5});
    error("unterminated text", "[Group] = 'Art");
    error("unknown field", "[Nope] = 1");
    error("missing value", "[Group] = ");
    error("missing operator", "[Group] 'Art'");
    error("missing parenthesis", "([Group] = 'Art'");
    error("dangling AND", "[Group] = 'Art' AND");
    error("doubled operator", "[Group] == 'Art'");
    // A text literal is checked against the field's type as setFilter parses, so 'abc' for Index
    // raises before any row is tested.
    error("text for a number", "[Index] = 'abc'");
    error("not a date", "[Born] >= 'yesterday'");
    error("missing bracket", "[Group = 'Art'");
}

void TstDataset::filter() {
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    QFETCH(bool, error);
    TClientDataSet ds;
    makeTable(ds, {{{"Index", 10},
                    {"Name", "O'Brien"},
                    {"Group", "Top"},
                    {"Active", true},
                    {"Born", QDateTime(QDate(2024, 1, 15), QTime(10, 0))},
                    {"Created", "20240115"}},
                   {{"Index", 20},
                    {"Name", "Smith"},
                    {"Group", "Top"},
                    {"Active", false},
                    {"Born", QDateTime(QDate(2023, 12, 31), QTime(23, 59))},
                    {"Created", "20231231"}},
                   {{"Index", 30}, {"Group", "Art"}},
                   {{"Index", 40},
                    {"Name", "smith"},
                    {"Group", "Art"},
                    {"Active", true},
                    {"Born", QDateTime(QDate(2024, 12, 31), QTime(0, 0))},
                    {"Created", "20241231"}},
                   {{"Index", -5},
                    {"Name", "Jones"},
                    {"Active", false},
                    {"Born", QDateTime(QDate(2025, 1, 1), QTime(0, 0))},
                    {"Created", "20250101"}}});
    if (error) {
        // A bad filter raises from setFilter with a message that quotes the filter text, and the
        // previous Filter (empty here) stays.
        try {
            ds.setFilter(text);
            QFAIL("no error raised");
        } catch (const DataSetError& e) {
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        QCOMPARE(ds.Filter(), QString());
        return;
    }
    ds.setFilter(text);
    // Without Filtered, indexes still walks all five records.
    QCOMPARE(indexes(ds).size(), 5); // only applies when Filtered
    ds.setFiltered(true);
    QCOMPARE(indexes(ds), rows);
}

// Nesting without end is refused with the engine's error instead of running out of stack;
// a long flat chain of AND or OR is no nesting and works.
void TstDataset::deepFilter_data() {
    // nested(3, "(", t, ")") gives "(((t)))". flat(3, t, u, " AND ") gives "t AND t AND u", a
    // single operator level however long. The flat OR ends with [Index] = 20, so both 10 and 20
    // pass.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QList<int>>("rows"); // when accepted
    const QString term = QStringLiteral("[Index] = 10");
    const QString other = QStringLiteral("[Index] = 20");
    auto nested = [](int depth, const QString& open, const QString& inner, const QString& close) {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    auto flat = [](int terms, const QString& t, const QString& last, const QString& joiner) {
        return QStringList(terms - 1, t).join(joiner) + joiner + last;
    };
    // At 50,000 levels every form of nesting is refused; at FilterExpr::kMaxDepth, brackets and
    // NOTs are still accepted.
    QTest::newRow("brackets 50,000 deep") << nested(50000, "(", term, ")") << true << QList<int>();
    QTest::newRow("NOT 50,000 deep") << nested(50000, "NOT ", term, "") << true << QList<int>();
    QTest::newRow("AND in brackets 50,000 deep")
        << nested(50000, term + " AND (", term, ")") << true << QList<int>();
    QTest::newRow("brackets at the limit")
        << nested(FilterExpr::kMaxDepth, "(", term, ")") << false << QList<int>{10};
    QTest::newRow("NOT at the limit")
        << nested(FilterExpr::kMaxDepth, "NOT ", term, "") << false << QList<int>{10};
    QTest::newRow("flat AND of 50,000")
        << flat(50000, term, term, " AND ") << false << QList<int>{10};
    QTest::newRow("flat OR of 50,000")
        << flat(50000, term, other, " OR ") << false << QList<int>{10, 20};
}

void TstDataset::deepFilter() {
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QFETCH(QList<int>, rows);
    TClientDataSet ds;
    makeTable(ds, {{{"Index", 10}}, {{"Index", 20}}, {{"Index", 30}}});
    // Filtered is on first, so an accepted filter applies at once, and a refused one must leave
    // all rows visible.
    ds.setFiltered(true);
    try {
        ds.setFilter(text);
        QVERIFY2(!refused, "a filter nested past the limit was taken");
    } catch (const DataSetError& e) {
        QVERIFY2(refused, qPrintable(e.message().left(300)));
        // The message names the limit yet stays under 1000 characters, while each filter here runs
        // to at least 100,000 characters, so the message cannot quote the filter whole.
        QVERIFY2(e.message().contains("nested deeper than"), qPrintable(e.message().left(300)));
        QVERIFY(e.message().size() < 1000);
        QCOMPARE(ds.Filter(), QString());
        QCOMPARE(indexes(ds), (QList<int>{10, 20, 30}));
        return;
    }
    QCOMPARE(indexes(ds), rows);
}

// IDs 1..3 come from the file. After deleting 3 and reopening, the next append gets 4. After
// deleting everything, saving and reopening, it gets 5, so the counter is kept in the file rather
// than taken from the highest ID present.
void TstDataset::autoIncNeverReused() {
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    writePeopleFile(path, 3);
    TClientDataSet ds;
    ds.setFieldDefs(kPeople);
    ds.setFileName(path);
    ds.Open();
    ds.Last();
    QCOMPARE(ds.FieldByName("ID")->AsInteger(), 3);
    ds.Delete();
    ds.Close();
    ds.Open();
    add(ds, {{"Name", "New"}});
    QCOMPARE(ds.FieldByName("ID")->AsInteger(), 4);
    while (!ds.IsEmpty())
        ds.Delete();
    ds.SaveToFile();
    ds.Close();
    ds.Open();
    add(ds, {{"Name", "Newer"}});
    QCOMPARE(ds.FieldByName("ID")->AsInteger(), 5);
}

void TstDataset::deltaAndFullSave() {
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    const QString backup = dir.filePath("Backup/People.cds");
    writePeopleFile(path, 50);
    // Rows are keyed by SQLite's rowid, so a changed row shows up as a different value list under
    // the same key.
    const QString all = QStringLiteral("SELECT rowid, * FROM records");
    QMap<qint64, QStringList> before = RawDb(path).rows(all);
    QCOMPARE(before.size(), 50);
    const ino_t inode = inodeOf(path);

    TClientDataSet ds;
    ds.setFieldDefs(kPeople);
    ds.setFileName(path);
    ds.Open();
    ds.Close(); // nothing changed: the file is not touched
    QCOMPARE(RawDb(path).rows(all), before);
    QCOMPARE(inodeOf(path), inode);

    ds.Open();
    QVERIFY(ds.Locate("Index", 10));
    ds.Edit();
    ds.FieldByName("Name")->setAsString("Changed");
    ds.Post();
    ds.SaveToFile(); // delta: same file, one row differs
    QCOMPARE(inodeOf(path), inode);
    QMap<qint64, QStringList> after = RawDb(path).rows(all);
    QCOMPARE(after.size(), 50);
    int differing = 0;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (after.value(it.key()) != it.value()) {
            // at(0) is ID, so at(1) is Name.
            ++differing;
            QCOMPARE(after.value(it.key()).at(1), QString("Changed"));
        }
    }
    QCOMPARE(differing, 1);

    QVERIFY(ds.Locate("Index", 20));
    ds.Delete();
    // One row is deleted and one added: still 50 rows, and still the same inode.
    add(ds, {{"Name", "Added"}, {"Index", 51}});
    ds.SaveToFile();
    QCOMPARE(inodeOf(path), inode);
    after = RawDb(path).rows(all);
    QCOMPARE(after.size(), 50);
    // "Index" and "Group" are SQL keywords, so the queries quote them.
    QCOMPARE(RawDb(path).value("SELECT count(*) FROM records WHERE \"Index\" = 20").toInt(), 0);
    QCOMPARE(RawDb(path).value("SELECT \"Name\" FROM records WHERE \"Index\" = 51").toString(),
             QString("Added"));

    // Another path gets the whole table (in a new owner-only folder); the own file stays.
    const QByteArray own = fileHash(path);
    ds.SaveToFile(backup);
    QCOMPARE(fileHash(path), own);
    QCOMPARE(RawDb(backup).rows(all), after);
    // st_mode & 0777 keeps only the permission bits for the check.
    QCOMPARE(QFileInfo(backup).absoluteDir().exists(), true);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(backup).absolutePath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    // The own file gone: the next save writes it in full.
    QVERIFY(QFile::remove(path));
    // With the file gone, Close writes all 50 rows into a new file.
    ds.Edit();
    ds.FieldByName("Name")->setAsString("Again");
    ds.Post();
    ds.Close();
    QCOMPARE(RawDb(path).rows(all).size(), 50);
}

void TstDataset::fileFormat() {
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    {
        TClientDataSet ds;
        ds.setFieldDefs(kPeople);
        ds.setFileName(path);
        ds.CreateDataSet();
        add(ds, {{"Name", "Ann"},
                 {"Group", "Art"},
                 {"Index", 7},
                 {"Active", true},
                 {"Born", QDateTime(QDate(2024, 1, 15), QTime(10, 5, 7, 42))}});
        add(ds, {{"Name", "Bob"}, {"Active", false}});
        ds.Close();
    }
    // Owner read and write only; no group or other bits.
    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    RawDb raw(path);
    // SQLite's rollback journal in delete mode: a -journal file exists only while a write is under
    // way, which the crash and failed-write cases look for.
    QCOMPARE(raw.value("PRAGMA journal_mode").toString(), QString("delete"));
    // Keyed by cid, so the values are the column name and declared type in column order. String,
    // DateTime and Memo become TEXT; Integer, Boolean and AutoInc become INTEGER.
    QCOMPARE(raw.rows("SELECT cid, name, type FROM pragma_table_info('records')").values(),
             QList<QStringList>({{"ID", "INTEGER"},
                                 {"Name", "TEXT"},
                                 {"Group", "TEXT"},
                                 {"Index", "INTEGER"},
                                 {"Active", "INTEGER"},
                                 {"Born", "TEXT"},
                                 {"Created", "TEXT"},
                                 {"Notes", "TEXT"}}));
    // Keyed by ID: 1 is Ann and 2 is Bob. Active is stored as 1 and 0, Born as ISO text with
    // milliseconds, and unset fields as NULL; false stays 0, not NULL. Notes was never assigned,
    // so typeof gives "null".
    QCOMPARE(
        raw.rows("SELECT \"ID\", \"Group\", \"Index\", \"Active\", \"Born\", typeof(\"Notes\") "
                 "FROM records")
            .values(),
        QList<QStringList>({{"Art", "7", "1", "2024-01-15T10:05:07.042", "null"},
                            {"NULL", "NULL", "0", "NULL", "null"}}));
    // Keyed by pos. Pos 1 is the second field, so positions count from 0, and the type is stored
    // by name.
    QCOMPARE(raw.rows("SELECT pos, name, type, size FROM fielddefs").value(1),
             QStringList({"Name", "String", "10"}));
    // Two appends leave the counter at 2.
    QCOMPARE(raw.value("SELECT value FROM meta WHERE key = 'autoinc'").toInt(), 2);
    // ReadFileFieldDefs reads the defs without opening a table; sameFieldDefs comes from
    // testsupport.
    QVERIFY(sameFieldDefs(TClientDataSet::ReadFileFieldDefs(path), kPeople));

    // Read back as written.
    TClientDataSet ds;
    ds.setFileName(path); // no FieldDefs: taken from the file
    ds.Open();
    QVERIFY(sameFieldDefs(ds.FieldDefs(), kPeople));
    QCOMPARE(ds.FieldByName("Born")->AsDateTime(),
             QDateTime(QDate(2024, 1, 15), QTime(10, 5, 7, 42)));
    QCOMPARE(ds.FieldByName("Active")->Value(), QVariant(true));
    QCOMPARE(ds.FieldByName("Index")->Value(), QVariant(7));
    ds.Next();
    QVERIFY(ds.FieldByName("Group")->IsNull());
    QVERIFY(!ds.FieldByName("Active")->AsBoolean());
}

void TstDataset::badFiles_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind :
         {"text file", "empty file", "foreign database", "no format marker", "newer version",
          "truncated", "corrupted pages", "corrupted header", "other fields"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TstDataset::badFiles() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("Bad.cds");
    auto writeBytes = [&](const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (kind == "text file") {
        // A plain text file, not an SQLite database.
        writeBytes("AccountName,POPServer\nme,pop.example.com\n");
    } else if (kind == "empty file") {
        writeBytes({});
    } else if (kind == "foreign database" || kind == "no format marker") {
        RawDb raw(path, false);
        QVERIFY(raw.exec("CREATE TABLE people (a, b)"));
        if (kind == "no format marker") {
            QVERIFY(raw.exec("CREATE TABLE records (x)"));
            QVERIFY(raw.exec("CREATE TABLE fielddefs (pos, name, type, size)"));
            QVERIFY(raw.exec("CREATE TABLE meta (key, value)"));
        }
    } else {
        // A real table file: 3 rows where only meta changes, 2000 rows where bytes are damaged, so
        // the damage reaches record pages.
        writePeopleFile(path, kind == "newer version" || kind == "other fields" ? 3 : 2000);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        if (kind == "truncated") {
            // Cuts the file to half its length.
            QVERIFY(f.resize(size / 2));
        } else if (kind == "corrupted pages") {
            // Overwrites the middle third with one repeated byte.
            f.seek(size / 3);
            f.write(QByteArray(int(size / 3), '\xa5'));
        } else if (kind == "corrupted header") {
            // An SQLite file starts with an identifying header string in its first 16 bytes; here
            // those bytes become 'x'.
            f.write(QByteArray(16, 'x'));
        } else if (kind == "newer version") {
            f.close();
            RawDb raw(path, false);
            // Raises the stored version to one that Open refuses.
            QVERIFY(raw.exec("UPDATE meta SET value = '99' WHERE key = 'version'"));
        }
    }
    // For "other fields", the expected Name size of 30 differs from the file's 10.
    QList<FieldDef> expected = kPeople;
    if (kind == "other fields")
        expected[1].size = 30;

    // Every refused attempt must leave the file byte for byte as it was, with no journal and no
    // other file beside it. QDir::Hidden also lists dot-named temp files.
    const QByteArray before = fileHash(path);
    TClientDataSet ds;
    ds.setFieldDefs(expected);
    ds.setFileName(path);
    try {
        ds.Open();
        QFAIL("opened");
    } catch (const DataSetError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        qDebug() << e.message();
    }
    // A failed Open leaves the table inactive, still holding the defs it was given.
    QVERIFY(!ds.Active());
    QVERIFY(sameFieldDefs(ds.FieldDefs(), expected));
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.LoadFromFile(path));
    if (kind != "other fields" && kind != "corrupted pages") // those have a readable layout
        QVERIFY_THROWS_EXCEPTION(DataSetError, TClientDataSet::ReadFileFieldDefs(path));
    QCOMPARE(fileHash(path), before);
    QVERIFY(!QFile::exists(path + "-journal"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Bad.cds"});
}

// A writer process is killed at random moments while it edits and saves; every time, the
// file must load and hold one of the states the writer saved.
void TstDataset::crashDuringSave() {
    // 3000 original rows with Seq 0 and Val 0.
    QTemporaryDir dir;
    const QString path = dir.filePath("Crash.cds");
    const QString backup = dir.filePath("CrashBackup.cds");
    {
        TClientDataSet ds;
        ds.setFieldDefs(kCrashDefs);
        ds.setFileName(path);
        ds.CreateDataSet();
        for (int i = 0; i < kCrashRows; ++i)
            add(ds, {{"Seq", 0}, {"Val", 0}, {"Payload", QStringLiteral("row %1").arg(i)}});
        ds.Close();
    }
    int lastSeq = 0;
    int journals = 0;
    // Eight kills. Each round starts a new writer on the file the previous one left.
    for (int round = 0; round < 8; ++round) {
        QProcess writer;
        // Runs this same executable; main sees "--crash-writer" and becomes the writer.
        writer.start(QCoreApplication::applicationFilePath(), {"--crash-writer", path, backup});
        QVERIFY(writer.waitForStarted());
        // Waits up to 30 s for the writer's first "saved" line, so the kill comes after at least
        // one save. On a timeout, stderr shows why.
        QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());
        // Kills the writer 5 to 249 ms later, at a random point of whatever it is doing.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 250));
        // A writer that stopped by itself shows its error in stderr instead of being killed.
        QVERIFY2(writer.state() == QProcess::Running, writer.readAllStandardError().constData());
        // QProcess::kill sends SIGKILL on Unix, so nothing in the writer runs after it.
        writer.kill();
        QVERIFY(writer.waitForFinished());
        // Counts kills that came in the middle of a write and left SQLite's -journal beside the
        // file; checkCrashFile then loads the file with that journal present.
        journals += QFile::exists(path + "-journal");

        int seq = 0;
        checkCrashFile(path, &seq);
        // checkCrashFile's Q macros return only from it, so this stops the case after its first
        // failure.
        if (QTest::currentTestFailed())
            return;
        // Each later load must hold at least as many rounds as the one before.
        QVERIFY2(seq >= lastSeq, "a saved state was lost");
        lastSeq = seq;
        // The backup exists from round 3 onward and must be just as consistent.
        if (QFile::exists(backup)) {
            int backupSeq = 0;
            checkCrashFile(backup, &backupSeq);
            if (QTest::currentTestFailed())
                return;
        }
    }
    // Fails if no save reached the file in all eight rounds.
    QVERIFY(lastSeq > 0);
    qDebug() << "saves:" << lastSeq << "kills that left a journal:" << journals;
}

// Posts and deletes of one handler reach the file in one transaction once control is back in
// the event loop, before any Close.
void TstDataset::savedWhenHandlerReturns() {
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    writePeopleFile(path, 3);
    TClientDataSet ds;
    openPeople(ds, path);
    // A process-wide count of write transactions; the difference counts only those made here.
    const quint64 before = TableFile::transactions();
    // 10,000 appends and a delete with no return to the event loop, that is, inside one handler.
    for (int i = 0; i < 10000; ++i)
        add(ds, {{"Name", "Bulk"}, {"Index", 100 + i}});
    QVERIFY(ds.Locate("Index", 2));
    ds.Delete();
    QCoreApplication::processEvents(); // the handler has returned
    // Exactly one transaction covers all of them.
    QCOMPARE(TableFile::transactions() - before, quint64(1));
    QVERIFY(!ds.HasUnsavedChanges());
    RawDb raw(path);
    QCOMPARE(raw.value("SELECT count(*) FROM records WHERE \"Name\" = 'Bulk'").toInt(), 10000);
    QCOMPARE(raw.value("SELECT count(*) FROM records WHERE \"Index\" = 2").toInt(), 0);
    // 3 records from the file plus 10,000 appends leave the counter at 10003; the delete does not
    // lower it.
    QCOMPARE(raw.value("SELECT value FROM meta WHERE key = 'autoinc'").toInt(), 10003);

    // One more post: one more transaction of its own, and nothing left for Close.
    QVERIFY(ds.Locate("Index", 1));
    ds.Edit();
    ds.FieldByName("Name")->setAsString("Edited");
    ds.Post();
    QCoreApplication::processEvents();
    QCOMPARE(TableFile::transactions() - before, quint64(2));
    QCOMPARE(raw.value("SELECT \"Name\" FROM records WHERE \"Index\" = 1").toString(),
             QString("Edited"));
    ds.Close();
    // Close finds nothing left to write.
    QCOMPARE(TableFile::transactions() - before, quint64(2));
}

void TstDataset::readAhead_data() {
    QTest::addColumn<QString>("between"); // what happens between the read ahead and the open
    QTest::newRow("nothing") << "";
    QTest::newRow("file written") << "write";
    QTest::newRow("file replaced") << "replace";
    QTest::newRow("read ahead dropped") << "drop";
    QTest::newRow("not a table file") << "garbage";
}

// A table opened from a file read ahead holds what the file holds when it is opened: a file
// written or replaced since the read is read again, and a bad file is refused as without it.
void TstDataset::readAhead() {
    QFETCH(QString, between);
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    writePeopleFile(path, 3);
    QList<int> expected{1, 2, 3};
    // Starts reading the file before any table opens it; the row decides what happens to the file
    // in between.
    TClientDataSet::ReadAhead({path});
    if (between == "write") {
        // Another table adds Index 4 and closes, writing the file after it was read ahead.
        TClientDataSet other;
        openPeople(other, path);
        add(other, {{"Name", "Added"}, {"Index", 4}});
        other.Close();
        expected.append(4);
    } else if (between == "replace") {
        // A 2-row file is renamed over the path, so the path holds a new file, not the old one
        // written into.
        const QString next = dir.filePath("Next.cds");
        writePeopleFile(next, 2);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(next, path));
        expected = {1, 2};
    } else if (between == "drop") {
        TClientDataSet::DropReadAhead();
    } else if (between == "garbage") {
        // Drops the read of the old file, writes 4096 'x' bytes over it and reads ahead again, so
        // the read-ahead itself holds a bad file.
        TClientDataSet::DropReadAhead();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
        TClientDataSet::ReadAhead({path});
    }
    TClientDataSet ds;
    if (between == "garbage") {
        // Open raises as it would without a read-ahead, and the table stays inactive.
        QVERIFY_THROWS_EXCEPTION(DataSetError, openPeople(ds, path));
        QVERIFY(!ds.Active());
        return;
    }
    openPeople(ds, path);
    QCOMPARE(indexes(ds), expected);
    // Notes of record 1 is "note 1 " five times, as writePeopleFile wrote it.
    QCOMPARE(texts(ds, "Notes").first(), QStringLiteral("note 1 ").repeated(5));
    // The table writes to its file as one that was read on the spot.
    ds.First();
    ds.Edit();
    ds.FieldByName("Name")->setAsString("Edited");
    ds.Post();
    // The post's save runs once the event loop gets control.
    QCoreApplication::processEvents();
    RawDb raw(path);
    QCOMPARE(raw.value("SELECT \"Name\" FROM records WHERE \"Index\" = 1").toString(),
             QString("Edited"));
}

void TstDataset::largeTableOutgrowsItsRoom_data() {
    QTest::addColumn<bool>("readAhead"); // read on another thread, freed on this one
    QTest::newRow("read on opening") << false;
    QTest::newRow("read ahead") << true;
}

// A table large enough that its buffers are laid out together when it is read keeps every value
// when it then grows well past the room it was read with (its buffers move and the first ones
// are freed), and is read back equal after it is saved and closed.
void TstDataset::largeTableOutgrowsItsRoom() {
    QFETCH(bool, readAhead);
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    // 40,000 rows are read, and 20,000 with longer notes are appended.
    constexpr int kRows = 40000, kAdded = 20000;
    writePeopleFile(path, kRows);
    if (readAhead)
        TClientDataSet::ReadAhead({path});
    {
        TClientDataSet ds;
        openPeople(ds, path);
        QCOMPARE(ds.RecordCount(), kRows);
        for (int i = kRows + 1; i <= kRows + kAdded; ++i)
            add(ds, {{"Name", QStringLiteral("P%1").arg(i)},
                     {"Index", i},
                     {"Notes", QStringLiteral("a longer note %1 ").repeated(9).arg(i)}});
        // Record 1 is among the rows read at open; its edit must also survive the growth.
        ds.First();
        ds.Edit();
        ds.FieldByName("Notes")->setAsString(QStringLiteral("edited"));
        ds.Post();
        ds.Close();
    }
    TClientDataSet ds;
    // Reopened from the saved file, it must show every Index from 1 to 60000 in order, and each
    // Notes as written: "edited" for 1, and "a longer note 40001 " nine times for 40001.
    openPeople(ds, path);
    QCOMPARE(ds.RecordCount(), kRows + kAdded);
    const QList<int> index = indexes(ds);
    const QStringList notes = texts(ds, "Notes");
    for (int i = 1; i <= kRows + kAdded; ++i) {
        QCOMPARE(index.at(i - 1), i);
        const QString expected =
            i == 1 ? QStringLiteral("edited")
                   : (i <= kRows ? QStringLiteral("note %1 ").repeated(5).arg(i)
                                 : QStringLiteral("a longer note %1 ").repeated(9).arg(i));
        QCOMPARE(notes.at(i - 1), expected);
    }
}

void TstDataset::linksRefused_data() {
    QTest::addColumn<bool>("linkedBeforeOpen");
    QTest::newRow("table file is a link") << true;
    QTest::newRow("table file replaced by a link while open") << false;
}

// A table file that is a symbolic link is neither read nor written through.
void TstDataset::linksRefused() {
    // Two temporary folders put the link's target outside the table's folder.
    QFETCH(bool, linkedBeforeOpen);
    QTemporaryDir dir, outside;
    const QString path = dir.filePath("People.cds");
    const QString target = outside.filePath("People.cds");
    // In the link case only the target is written, and the path becomes a link to it. In the other
    // case both files are written, the table opens the real one, and the path is replaced by a
    // link after a row is added.
    writePeopleFile(linkedBeforeOpen ? target : path, 3);
    if (!linkedBeforeOpen)
        writePeopleFile(target, 3);
    const QByteArray targetBefore = fileHash(target);
    TClientDataSet ds;
    ds.setFieldDefs(kPeople);
    ds.setFileName(path);
    if (linkedBeforeOpen) {
        QVERIFY(QFile::link(target, path));
    } else {
        ds.Open();
        // Adds a row that a later save has to write.
        add(ds, {{"Name", "New"}});
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(target, path));
    }
    try {
        // Open raises for a link made before opening, and the explicit save raises for a link put
        // in place while open; both messages name the path.
        linkedBeforeOpen ? ds.Open() : ds.SaveToFile();
        QFAIL("the link was followed");
    } catch (const DataSetError& e) {
        QVERIFY2(e.message().contains(path) && e.message().contains("symbolic link"),
                 qPrintable(e.message()));
    }
    // A failed Open leaves the table inactive; a failed save leaves it open with its changes.
    QCOMPARE(ds.Active(), !linkedBeforeOpen);
    QCOMPARE(fileHash(target), targetBefore);
    if (!linkedBeforeOpen) {
        QVERIFY(ds.HasUnsavedChanges());
        // Close also refuses to write through the link and raises, still holding the changes.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.Close());
        QCOMPARE(fileHash(target), targetBefore);
        QVERIFY(QFile::remove(path));
        ds.Close(); // the link gone: the own file is written again, in full
        // The 3 rows plus New.
        QCOMPARE(RawDb(path).value("SELECT count(*) FROM records").toInt(), 4);
    }
}

// What an interrupted full save left beside a table goes at the next open of that table.
void TstDataset::staleTempFilesRemoved() {
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    writePeopleFile(path, 3);
    const QStringList stale = {".People.cds.tmp-0123456789abcdef",
                               ".People.cds.tmp-0123456789abcdef-journal"};
    const QStringList kept = {"People.cds", ".Other.cds.tmp-0123456789abcdef",
                              ".People.cds.tmp-notes.txt"};
    // kept.mid(1) skips People.cds, which was written above as the real table.
    for (const QString& name : stale + kept.mid(1)) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("left over");
    }
    TClientDataSet ds;
    openPeople(ds, path);
    QCOMPARE(ds.RecordCount(), 3);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = kept;
    expected.sort();
    // Only ".People.cds.tmp-" followed by 16 hex digits, and its "-journal", are removed. Another
    // table's temp file and a name not in that form stay.
    QCOMPARE(left, expected);
}

void TstDataset::failedWriteKeepsChanges_data() {
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full") << true
                               << "The disk holding People.cds is full; your changes are kept and "
                                  "will be saved when there is room.";
    QTest::newRow("read-only") << false
                               << "People.cds cannot be written because it or its folder is "
                                  "read-only; your changes are kept and will be saved when it can "
                                  "be written.";
}

// A save that cannot be written says why in plain words, leaves the file as it was and keeps
// the changes; the next save, once the disk allows it, writes them.
void TstDataset::failedWriteKeepsChanges() {
    QFETCH(bool, full);
    QFETCH(QString, message);
    // SmallDisk comes from testsupport and mounts a small file system; the case is skipped where
    // that cannot be done.
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("cannot mount a small file system here (needs root)");
    const QString path = disk.file("People.cds");
    writePeopleFile(path, 20);
    const QByteArray before = fileHash(path);
    TClientDataSet ds;
    ds.setFieldDefs(kPeople);
    ds.setFileName(path);
    if (!full) // a file system with files open for writing cannot become read-only
        QVERIFY(disk.setReadOnly(true));
    ds.Open();
    // The disk is filled only after Open, so the table opens normally first.
    if (full)
        QVERIFY(disk.fill());
    // 200 rows with 400-character notes, plus a delete, give the save real data to write.
    for (int i = 0; i < 200; ++i)
        add(ds, {{"Name", "Kept"}, {"Notes", QString(400, QChar('n'))}});
    QVERIFY(ds.Locate("Index", 5));
    ds.Delete();
    // Both attempts must fail the same way: same message, file unchanged, changes still held.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ds.SaveToFile();
            QFAIL("saved on a disk that cannot take it");
        } catch (const DataSetError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(fileHash(path), before);
        QVERIFY(ds.HasUnsavedChanges());
    }
    // The comma expression lets the full case pass once unfill() is called; in the read-only case
    // setReadOnly(false) must succeed.
    QVERIFY(full ? (disk.unfill(), true) : disk.setReadOnly(false));
    ds.SaveToFile();
    QVERIFY(!ds.HasUnsavedChanges());
    RawDb raw(path);
    QCOMPARE(raw.value("SELECT count(*) FROM records WHERE \"Name\" = 'Kept'").toInt(), 200);
    QCOMPARE(raw.value("SELECT count(*) FROM records WHERE \"Index\" = 5").toInt(), 0);
    // The successful save leaves no journal behind.
    QVERIFY(!QFile::exists(path + "-journal"));
}

void TstDataset::fileChangedUnderTable_data() {
    QTest::addColumn<QString>("how"); // how the older copy takes the file's place
    QTest::newRow("written into the same file") << "into";
    QTest::newRow("written into it, time put back") << "into, same time";
    QTest::newRow("put in its place") << "renamed";
    QTest::newRow("removed") << "removed";
}

// Another program puts an older copy of a table file in its place (a sync tool, a restore by
// hand) or removes it: the next save writes the whole table from memory, and says once which
// file it wrote again. Later saves go back to writing only what changed.
void TstDataset::fileChangedUnderTable() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    const QString older = dir.filePath("older.cds");
    writePeopleFile(path, 3);
    QVERIFY(QFile::copy(path, older));
    QCoreApplication::processEvents(); // what earlier tests left to say
    QStringList told;
    QStringList kept;
    // The hook receives the paths written again and where the copy found at each was kept, or ""
    // when there was nothing to keep.
    TClientDataSet::setReplacedFilesHook([&](const QStringList& paths, const QStringList& beside) {
        told += paths;
        kept += beside;
    });
    const auto unhook = qScopeGuard([] { TClientDataSet::setReplacedFilesHook({}); });
    TClientDataSet ds;
    openPeople(ds, path);
    add(ds, {{"Name", "First"}, {"Index", 10}});
    // The file now holds 4 rows: P1–P3 and First.
    ds.SaveToFile();
    QCoreApplication::processEvents();

    // The size and times of the file as this save left it.
    struct stat saved {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &saved), 0);
    if (how == "renamed") {
        QCOMPARE(::rename(QFile::encodeName(older).constData(), QFile::encodeName(path).constData()), 0);
    } else if (how == "removed") {
        QVERIFY(QFile::remove(path));
    } else {
        QFile in(older), out(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        out.write(in.readAll());
        out.close();
        if (how == "into, same time") {
            QCOMPARE(QFileInfo(path).size(), qint64(saved.st_size)); // only the content differs
            // Puts back the saved access and modification times, so size and time both match the
            // saved file, yet the next save is still expected to notice the change.
            const timespec times[2] = {saved.st_atim, saved.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
    }
    // This is the save that finds the file changed.
    add(ds, {{"Name", "Second"}, {"Index", 11}});
    ds.SaveToFile();
    QCoreApplication::processEvents();
    // Exactly one message, and it names this file.
    QCOMPARE(told.join('\n'), path);
    // The older copy is kept beside the file, owner-only; a removed file left nothing to keep.
    const QStringList beside = QDir(dir.path()).entryList({"People.cds.changed-*"}, QDir::Files);
    if (how == "removed") {
        // There was nothing to keep: one empty path is reported and no copy exists.
        QCOMPARE(kept, QStringList{""});
        QCOMPARE(beside, QStringList());
    } else {
        QCOMPARE(beside.size(), 1);
        QCOMPARE(kept, QStringList{dir.filePath(beside.first())});
        // The kept copy is the older 3-row file, and it has mode 0600.
        QCOMPARE(RawDb(kept.first()).value("SELECT count(*) FROM records").toInt(), 3);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(kept.first()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }
    const QString names = "SELECT group_concat(\"Name\", ',') FROM records WHERE \"Index\" >= 10";
    // Written in full from memory: P1–P3, First and Second, 5 rows.
    QCOMPARE(RawDb(path).value(names).toString(), QString("First,Second"));
    QCOMPARE(RawDb(path).value("SELECT count(*) FROM records").toInt(), 5);

    // The following save is a single transaction again and adds no message.
    const quint64 before = TableFile::transactions();
    add(ds, {{"Name", "Third"}, {"Index", 12}});
    ds.SaveToFile();
    QCoreApplication::processEvents();
    QCOMPARE(told.size(), 1);
    QCOMPARE(TableFile::transactions() - before, quint64(1));
    QCOMPARE(RawDb(path).value(names).toString(), QString("First,Second,Third"));
    ds.Close();
    TClientDataSet again;
    openPeople(again, path);
    // The 3 original rows plus First, Second and Third.
    QCOMPARE(again.RecordCount(), 6);
}

void TstDataset::changedFileWrittenBackWithoutSave_data() {
    QTest::addColumn<QString>("how");  // what another program does to the file
    QTest::addColumn<QString>("when"); // what the user does next: no save into this table
    QTest::addColumn<bool>("keeps");   // the other version is kept beside the file
    // 4 changes × 2 follow-ups give 8 rows.
    for (const char* when : {"closed", "another table saved"}) {
        QTest::addRow("older copy written into it, %s", when) << "older" << when << true;
        QTest::addRow("older copy put in its place, %s", when) << "renamed" << when << true;
        QTest::addRow("cut to half, %s", when) << "cut" << when << true;
        QTest::addRow("emptied, %s", when) << "emptied" << when << false;
    }
}

// A file changed under an open table that is not saved into again: the table writes it back
// from memory at the save of any other table, or at the latest as it closes, and keeps what
// the other program left in it beside it.
void TstDataset::changedFileWrittenBackWithoutSave() {
    QFETCH(QString, how);
    QFETCH(QString, when);
    QFETCH(bool, keeps);
    QTemporaryDir dir;
    const QString path = dir.filePath("People.cds");
    const QString older = dir.filePath("older.cds");
    const QString otherPath = dir.filePath("Other.cds");
    writePeopleFile(path, 3);
    writePeopleFile(otherPath, 1);
    QVERIFY(QFile::copy(path, older));
    QCoreApplication::processEvents(); // what earlier tests left to say
    QStringList told, kept;
    TClientDataSet::setReplacedFilesHook([&](const QStringList& paths, const QStringList& beside) {
        told += paths;
        kept += beside;
    });
    const auto unhook = qScopeGuard([] { TClientDataSet::setReplacedFilesHook({}); });
    TClientDataSet ds, other;
    openPeople(ds, path);
    // other is a second table on its own file; saving it must also write back ds's changed file.
    openPeople(other, otherPath);
    add(ds, {{"Name", "Shown"}, {"Index", 10}});
    ds.SaveToFile();
    QCOMPARE(RawDb(path).value("SELECT count(*) FROM records").toInt(), 4);

    QByteArray left; // what the other program leaves in the file
    // left holds the bytes the other program leaves at the path, which the kept copy must equal.
    if (how == "renamed") {
        QFile in(older);
        QVERIFY(in.open(QIODevice::ReadOnly));
        left = in.readAll();
        QCOMPARE(::rename(QFile::encodeName(older).constData(), QFile::encodeName(path).constData()), 0);
    } else {
        // "older" writes the 3-row copy into the file; "cut" keeps the first half of the current
        // file; "emptied" writes nothing and leaves it at zero bytes.
        QFile in(how == "older" ? older : path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        left = in.readAll();
        in.close();
        if (how == "cut")
            left.truncate(left.size() / 2);
        else if (how == "emptied")
            left.clear();
        QFile out(path);
        QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(out.write(left), qint64(left.size()));
    }
    // Neither branch saves ds itself.
    if (when == "closed") {
        ds.Close();
    } else {
        add(other, {{"Name", "Elsewhere"}});
        other.SaveToFile();
    }
    QCoreApplication::processEvents(); // what it has to say
    // The file again holds what the table has in memory: P1–P3 and Shown.
    QCOMPARE(RawDb(path).value("SELECT group_concat(\"Name\", ',') FROM records").toString(),
             QString("P1,P2,P3,Shown"));
    QCOMPARE(told, QStringList{path});
    const QStringList beside = QDir(dir.path()).entryList({"People.cds.changed-*"}, QDir::Files);
    // An emptied file left nothing to keep: no copy, and "" as the kept path.
    if (!keeps) {
        QCOMPARE(beside, QStringList());
        QCOMPARE(kept, QStringList{""});
        return;
    }
    QCOMPARE(beside.size(), 1);
    QCOMPARE(kept, QStringList{dir.filePath(beside.first())});
    QFile copy(kept.first());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy is byte for byte what the other program left.
    QCOMPARE(copy.readAll(), left);
}

// The folder of several open tables removed: the next save of any of them writes every one
// whose file went, in full, and one message names them all.
void TstDataset::removedFolderWritesEveryTable() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("user");
    QVERIFY(QDir().mkpath(folder));
    QCoreApplication::processEvents(); // what earlier tests left to say
    QStringList told;
    TClientDataSet::setReplacedFilesHook(
        [&](const QStringList& paths, const QStringList&) { told += paths; });
    const auto unhook = qScopeGuard([] { TClientDataSet::setReplacedFilesHook({}); });
    QStringList paths;
    std::vector<std::unique_ptr<TClientDataSet>> tables;
    // Three tables, T0 to T2, with 1, 2 and 3 rows, each open on a file in the folder.
    for (int t = 0; t < 3; ++t) {
        paths.append(folder + QString("/T%1.cds").arg(t));
        writePeopleFile(paths.last(), t + 1);
        tables.push_back(std::make_unique<TClientDataSet>());
        openPeople(*tables.back(), paths.last());
    }
    const QString closedPath = folder + "/Closed.cds"; // no open table's file
    writePeopleFile(closedPath, 1);

    // Removes the folder with all four files.
    QVERIFY(QDir(folder).removeRecursively());
    // Posting to T1 puts its save in line for the event loop.
    add(*tables[1], {{"Name", "After"}});
    QCoreApplication::processEvents(); // the handler's save
    QCoreApplication::processEvents(); // then what it has to say
    // T1, whose save ran, comes first, then the other tables in opening order.
    QCOMPARE(told, (QStringList{paths.at(1), paths.at(0), paths.at(2)}));
    // Each file holds its table again, and T1 has its extra row.
    for (int t = 0; t < 3; ++t)
        QCOMPARE(RawDb(paths.at(t)).value("SELECT count(*) FROM records").toInt(),
                 t + 1 + (t == 1 ? 1 : 0));
    // Closed.cds belonged to no open table, so nothing writes it back.
    QVERIFY(!QFile::exists(closedPath));
    // The recreated folder has no group or other permissions.
    QCOMPARE(QFileInfo(folder).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
}

// A new table's first file on a disk that cannot take it (a read-only data root at the log-in):
// the message says why, and claims no kept changes where nothing was changed.
void TstDataset::newTableOnReadOnlyDisk() {
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("cannot mount a small file system here (needs root)");
    QVERIFY(disk.setReadOnly(true));
    const auto writable = qScopeGuard([&] { disk.setReadOnly(false); });
    TClientDataSet ds;
    ds.setFieldDefs(kPeople);
    ds.setFileName(disk.file("People.cds"));
    ds.CreateDataSet();
    add(ds, {{"Name", "First"}}); // as the log-in adds a new user's record
    try {
        ds.SaveToFile();
        QFAIL("written on a read-only disk");
    } catch (const DataSetError& e) {
        // The message ends after the reason, without the kept-changes clause that
        // failedWriteKeepsChanges expects.
        QCOMPARE(e.message(),
                 QString("People.cds cannot be written because it or its folder is read-only."));
    }
    // Closes without trying to write again; the guard then makes the disk writable.
    ds.CloseWithoutSaving();
}

// A hand-written main instead of QTEST_MAIN lets the same executable act as the crash writer.
int main(int argc, char** argv) {
    // Child mode needs the flag and two paths: the file and the backup.
    if (argc >= 4 && std::strcmp(argv[1], "--crash-writer") == 0) {
        QCoreApplication app(argc, argv);
        try {
            // crashWriter runs until killed. An exception's text goes to stderr, which the parent
            // prints when the writer stops early.
            return crashWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    // In test mode, a QCoreApplication provides the event loop that the deferred saves and
    // messages need.
    QCoreApplication app(argc, argv);
    TstDataset test;
    // QTEST_SET_MAIN_SOURCE_PATH records the source folder as QTEST_MAIN would; qExec then runs
    // every slot.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataset.moc"
