// The fifteen table files keep the layout that stored files and the mobile companion expect:
// every field's name, type, size and position, checked against a hand-written description
// (tests/fixtures/table-layouts.txt) in the catalogue, on the program's components, and in
// the files the program writes.

#include "core/Corvel.h"
#include "forms/TableCatalogue.h"
#include "mail/EMailSetup.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// One table as the fixture describes it: its file, whether it sits in the data root rather than
// under Samples/, the component that holds it, its index name (empty when the fixture gives "-"),
// whether the component is filtered, and its fields in position order.
struct Layout {
    QString file;
    bool inRoot = false;
    QString component;
    QString index;
    bool filtered = false;
    QList<FieldDef> fields;
};

// Renders a field as "name type", adding the size only for text fields, so a size is compared only
// where it matters; a type missing from the table shows as "?" and so can never match. For
// example, a text field Name of size 40 gives "Name text 40".
QString describe(const FieldDef& d) {
    static const QHash<FieldType, QString> names = {
        {FieldType::AutoInc, "autoinc"},  {FieldType::String, "text"},
        {FieldType::Memo, "memo"},        {FieldType::FmtMemo, "fmtmemo"},
        {FieldType::Boolean, "boolean"},  {FieldType::SmallInt, "smallint"},
        {FieldType::Integer, "integer"},  {FieldType::LargeInt, "largeint"},
        {FieldType::DateTime, "datetime"}};
    QString s = d.name + ' ' + names.value(d.type, "?");
    if (d.type == FieldType::String)
        s += ' ' + QString::number(d.size);
    return s;
}

// One line per field, so a difference names the field and its position.
QStringList describe(const QList<FieldDef>& defs) {
    // Each line starts with the field's position, so the first field of an autoinc ID reads "0 ID
    // autoinc".
    QStringList lines;
    for (int i = 0; i < defs.size(); ++i)
        lines.append(QString::number(i) + ' ' + describe(defs.at(i)));
    return lines;
}

// Reads the fixture from under VANTREL_SOURCE_DIR. A missing file or a bad line stops the whole
// run with qFatal rather than failing one row. A "table" line opens a layout and each later line
// adds a field to it.
QList<Layout> readLayouts() {
    QFile file(qEnvironmentVariable("VANTREL_SOURCE_DIR") + "/tests/fixtures/table-layouts.txt");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("table-layouts.txt not found");
    static const QHash<QString, FieldType> types = {
        {"autoinc", FieldType::AutoInc},  {"text", FieldType::String},
        {"memo", FieldType::Memo},        {"fmtmemo", FieldType::FmtMemo},
        {"boolean", FieldType::Boolean},  {"smallint", FieldType::SmallInt},
        {"integer", FieldType::Integer},  {"largeint", FieldType::LargeInt},
        {"datetime", FieldType::DateTime}};
    QList<Layout> layouts;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        // A table line has exactly six words: "root" places the file in the data root (any other
        // word means Samples/), "-" means no index, and only "yes" marks it as filtered.
        if (w.first() == "table" && w.size() == 6) {
            layouts.append(
                {w[1], w[2] == "root", w[3], w[4] == "-" ? QString() : w[4], w[5] == "yes", {}});
            continue;
        }
        // position, name, type[, size]: positions must count up from 0 with no gap.
        const bool sized = w.size() == 4 && w[2] == "text";
        if (layouts.isEmpty() || !(w.size() == 3 || sized) || !types.contains(w[2]) ||
            w[0].toInt() != layouts.last().fields.size())
            qFatal("table-layouts.txt line %d is malformed", lineNo);
        // Fields of any type other than text get a size of 0, which describe never shows.
        layouts.last().fields.append({w[1], types.value(w[2]), sized ? w[3].toInt() : 0});
    }
    return layouts;
}
} // namespace

// The program and data root are made once for the whole class, so every row of layout reads the
// files that a single log-in wrote.
class TableLayoutsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTableOnce();
    void layout_data();
    void layout();

private:
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<ProgramUnderTest> m_program;
};

void TableLayoutsTest::initTestCase() {
    // A log-in on a fresh data root creates the user's files; the transfer files are created
    // by their own openers.
    m_root = std::make_unique<TempDataRoot>();
    m_program = std::make_unique<ProgramUnderTest>();
    QVERIFY(m_program->showAndLogIn());
    // Without these two openers, the on-disk check in layout would find no file for the two
    // transfer tables.
    Corvel1->OpenDataFile14();
    Corvel1->OpenDataFile15();
}

// The program is let go while its data root still exists, and the root goes last.
void TableLayoutsTest::cleanupTestCase() {
    m_program.reset();
    m_root.reset();
}

// Both lists are sorted before the comparison, so order does not matter, but a table listed twice,
// or missing from either side, makes them differ.
void TableLayoutsTest::everyTableOnce() {
    QStringList described, catalogued;
    for (const Layout& l : readLayouts())
        described.append(l.file);
    for (const TableEntry& e : TableCatalogue::Entries())
        catalogued.append(e.fileName);
    described.sort();
    catalogued.sort();
    QCOMPARE(described.size(), 15);
    QCOMPARE(catalogued, described);
}

// Each row carries only its index into the fixture, named after the table's file. Layout itself
// never has to travel as test data.
void TableLayoutsTest::layout_data() {
    QTest::addColumn<int>("which");
    const QList<Layout> layouts = readLayouts();
    for (int i = 0; i < layouts.size(); ++i)
        QTest::newRow(qPrintable(layouts[i].file)) << i;
}

void TableLayoutsTest::layout() {
    QFETCH(int, which);
    // The fixture is read again for each row. The index matches because every read parses the same
    // file in the same way.
    const Layout expected = readLayouts().at(which);
    const QStringList fields = describe(expected.fields);

    const TableEntry& entry = TableCatalogue::Entry(expected.file);
    QCOMPARE(describe(entry.fields), fields);
    QCOMPARE(entry.inRoot, expected.inRoot);
    QCOMPARE(entry.component, expected.component);
    QCOMPARE(entry.index, expected.index);
    QCOMPARE(entry.filtered, expected.filtered);

    // The component is looked up among the main window's children by the object name the fixture
    // gives, so a renamed component fails here.
    auto* component = Corvel1->findChild<TClientDataSet*>(expected.component);
    QVERIFY(component);
    QCOMPARE(describe(component->FieldDefs()), fields);
    QCOMPARE(component->Filtered(), expected.filtered);
    // Only the file's last path part is compared here; the full path is checked against the data
    // root further down.
    QCOMPARE(QFileInfo(component->FileName()).fileName(), expected.file);
    // The mail account table is also held by the mail setup window in a data set of its own, which
    // must have the same fields.
    if (expected.file == "EMailCfg.cds") {
        QCOMPARE(describe(EMailSet1->ClientDataSet11->FieldDefs()), fields);
        // Both windows name one field object per field, in position order; the ID is read-only.
        const std::pair<TAccountFields*, TClientDataSet*> holders[] = {
            {Corvel1, Corvel1->ClientDataSet11}, {EMailSet1, EMailSet1->ClientDataSet11}};
        // For each window, every field object must belong to that window's own data set and sit at
        // its array position, and only the first one may be read-only. The definitions rebuilt
        // from the objects must then match the fixture as well.
        for (const auto& [f, table] : holders) {
            const TField* objects[] = {
                f->ClientDataSet11ID,           f->ClientDataSet11AccountName,
                f->ClientDataSet11POPServer,    f->ClientDataSet11POPPort,
                f->ClientDataSet11POPAccount,   f->ClientDataSet11POPPassword,
                f->ClientDataSet11EMailAddress, f->ClientDataSet11SMTPServer,
                f->ClientDataSet11SMTPPort,     f->ClientDataSet11SMTPType,
                f->ClientDataSet11SMTPAccount,  f->ClientDataSet11SMTPPassword,
                f->ClientDataSet11LastUpdated};
            QList<FieldDef> defs;
            for (int i = 0; i < int(std::size(objects)); ++i) {
                QCOMPARE(objects[i]->DataSet(), table);
                QCOMPARE(objects[i]->Index(), i);
                QCOMPARE(objects[i]->ReadOnly, i == 0);
                defs.append({objects[i]->FieldName(), objects[i]->DataType(), objects[i]->Size()});
            }
            QCOMPARE(describe(defs), fields);
        }
    }

    // The file the program wrote, read back as it stands on disk.
    const QString path = m_root->file((expected.inRoot ? "" : "Samples/") + expected.file);
    QCOMPARE(component->FileName(), path);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // The fields are read from the file itself, so a file written with another layout fails even
    // when the component's definitions match.
    QCOMPARE(describe(TClientDataSet::ReadFileFieldDefs(path)), fields);
}

// Runs the tests above in a Qt test application.
QTEST_MAIN(TableLayoutsTest)
#include "tst_tablelayouts.moc"
