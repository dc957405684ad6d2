// Controls linked to a table's current record: they follow the cursor, a user's change puts
// the table in Edit and is written back, and showing a value is never a change.

#include "platform/table/DataBinding.h"
#include "platform/ui/MemoText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace {

const QList<FieldDef> kDefs = {{"ID", FieldType::AutoInc},
                               {"Name", FieldType::String, 8},
                               {"Group", FieldType::String, 10},
                               {"Done", FieldType::Boolean},
                               {"Notes", FieldType::Memo}};

void fill(TClientDataSet& ds) {
    ds.setFieldDefs(kDefs);
    ds.CreateDataSet();
    const QList<QStringList> rows = {{"Ann", "Art"}, {"Bob", "Sci"}, {"Cid", "Art"}};
    for (const QStringList& r : rows) {
        ds.Append();
        ds.FieldByName("Name")->setAsString(r.at(0));
        ds.FieldByName("Group")->setAsString(r.at(1));
        ds.FieldByName("Done")->setAsBoolean(r.at(0) == "Bob");
        ds.FieldByName("Notes")->setAsString("about " + r.at(0));
        ds.Post();
    }
    ds.First();
}

} // namespace

class TstDataBinding : public QObject {
    Q_OBJECT
private slots:
    void controlsFollowTheRecord();
    void typingWritesBackOnLeaving();
    void typingIntoAnEmptyTableAppends();
    void postTakesPendingText();
    void trackingComboWritesEveryChange();
    void showingIsNotAChange();
    void grid_data();
    void grid();
    void linkDiesWithItsControl();
    void disabledControlsCatchUpOnce();
    void labelShowsDateTimeAsTheLocaleWrites();
    void memoWithALongLine_data();
    void memoWithALongLine();
};

void TstDataBinding::controlsFollowTheRecord() {
    TClientDataSet ds;
    QLineEdit edit;
    QPlainTextEdit memo;
    QComboBox combo;
    combo.addItems({"Art", "Sci"});
    QCheckBox check;
    QLabel label;
    BindEdit(&edit, &ds, "Name");
    BindMemo(&memo, &ds, "Notes");
    BindCombo(&combo, &ds, "Group", true, false);
    BindCheck(&check, &ds, "Done");
    BindLabelText(&label, &ds, "Name");
    fill(ds);
    QCOMPARE(edit.text(), QString("Ann"));
    ds.Next();
    QCOMPARE(edit.text(), QString("Bob"));
    QCOMPARE(memo.toPlainText(), QString("about Bob"));
    QCOMPARE(combo.currentText(), QString("Sci"));
    QVERIFY(check.isChecked());
    QCOMPARE(label.text(), QString("Bob"));

    ds.Edit(); // a change by code shows at once, Cancel restores it
    ds.FieldByName("Name")->setAsString("Robert");
    QCOMPARE(edit.text(), QString("Robert"));
    ds.Cancel();
    QCOMPARE(edit.text(), QString("Bob"));

    ds.Close(); // an inactive table shows nothing, and typing changes nothing
    QCOMPARE(edit.text(), QString());
    QCOMPARE(combo.currentIndex(), -1);
    QTest::keyClicks(&edit, "x");
    QVERIFY(!ds.Active());
}

void TstDataBinding::typingWritesBackOnLeaving() {
    TClientDataSet ds;
    fill(ds);
    QLineEdit edit;
    BindEdit(&edit, &ds, "Name");
    ds.Next();
    QTest::keyClicks(&edit, "bie-Joe");
    QCOMPARE(ds.State(), DataSetState::Edit);
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Bob"));      // not yet: still typing
    QTest::keyClick(&edit, Qt::Key_Return);                            // editingFinished
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Bobbie-J")); // cut to its size
    QCOMPARE(edit.text(), QString("Bobbie-J"));
    QVERIFY(ds.Modified());
    ds.Next(); // leaving posts
    QCOMPARE(ds.State(), DataSetState::Browse);
    QVERIFY(ds.Locate("Name", "Bobbie-J"));
}

void TstDataBinding::typingIntoAnEmptyTableAppends() {
    TClientDataSet ds;
    ds.setFieldDefs(kDefs);
    ds.CreateDataSet();
    QLineEdit edit;
    QLineEdit other;
    BindEdit(&edit, &ds, "Name");
    BindEdit(&other, &ds, "Group");
    QTest::keyClicks(&edit, "Eve");
    QCOMPARE(ds.State(), DataSetState::Insert);
    QCOMPARE(edit.text(), QString("Eve")); // the append did not wipe the first keystroke
    QTest::keyClick(&edit, Qt::Key_Return);
    ds.Post();
    QCOMPARE(ds.RecordCount(), 1);
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Eve"));
    QCOMPARE(ds.FieldByName("ID")->AsInteger(), 1);
}

// Post (e.g. from a toolbar button that never takes the focus) writes what is still pending.
void TstDataBinding::postTakesPendingText() {
    TClientDataSet ds;
    fill(ds);
    QLineEdit edit;
    QComboBox combo; // a plain link: writes on leaving
    combo.addItems({"Art", "Sci", "Geo"});
    BindEdit(&edit, &ds, "Name");
    BindCombo(&combo, &ds, "Group", true, false);
    edit.clear();
    QTest::keyClicks(&edit, "Ada");
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(combo.currentText(), QString("Sci"));
    QCOMPARE(ds.FieldByName("Group")->AsString(), QString("Art"));
    ds.Post();
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Ada"));
    QCOMPARE(ds.FieldByName("Group")->AsString(), QString("Sci"));
}

void TstDataBinding::trackingComboWritesEveryChange() {
    TClientDataSet ds;
    fill(ds);
    QComboBox pick;
    pick.addItems({"Art", "Sci", "Geo"});
    QComboBox typed;
    typed.setEditable(true);
    typed.setCompleter(nullptr);
    BindCombo(&pick, &ds, "Group", true, true);
    BindCombo(&typed, &ds, "Name", false, true);

    QTest::keyClick(&pick, Qt::Key_Down);
    QCOMPARE(ds.State(), DataSetState::Edit);
    QCOMPARE(ds.FieldByName("Group")->AsString(), QString("Sci"));
    QTest::keyClick(&pick, Qt::Key_Down);
    QCOMPARE(ds.FieldByName("Group")->AsString(), QString("Geo"));

    QTest::keyClicks(typed.lineEdit(), "ie");
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Annie"));
    QTest::keyClick(typed.lineEdit(), Qt::Key_Backspace);
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Anni"));
    ds.Cancel();
    QCOMPARE(pick.currentText(), QString("Art"));
    QCOMPARE(typed.currentText(), QString("Ann"));
}

// Refreshing controls on moves, edits and layout changes never marks the record modified,
// so an untouched Edit is dropped, not posted.
void TstDataBinding::showingIsNotAChange() {
    TClientDataSet ds;
    QLineEdit edit;
    QPlainTextEdit memo;
    QComboBox combo;
    combo.setEditable(true);
    QCheckBox check;
    QTableView grid;
    BindEdit(&edit, &ds, "Name");
    BindMemo(&memo, &ds, "Notes");
    BindCombo(&combo, &ds, "Group", true, true);
    BindCheck(&check, &ds, "Done");
    BindGrid(&grid, &ds);
    fill(ds);
    int posts = 0;
    ds.AfterPost = [&](TClientDataSet*) { ++posts; };
    for (int i = 0; i < 3; ++i) {
        ds.Edit();
        QVERIFY(!ds.Modified());
        ds.setIndexFieldNames(i % 2 ? "Name" : "Group");
        ds.Next();
        ds.Last();
        ds.Edit();
        ds.Prior();
        QCOMPARE(ds.State(), DataSetState::Browse);
    }
    ds.setFilter("[Group] = 'Art'");
    ds.setFiltered(true);
    QCOMPARE(posts, 0);
    QVERIFY(!ds.Modified());
}

void TstDataBinding::grid_data() {
    QTest::addColumn<bool>("widget");
    QTest::newRow("QTableView") << false;
    QTest::newRow("QTableWidget") << true;
}

void TstDataBinding::grid() {
    QFETCH(bool, widget);
    TClientDataSet ds;
    fill(ds);
    QTableView view;
    QTableWidget table;
    QAbstractItemView* grid = widget ? static_cast<QAbstractItemView*>(&table) : &view;
    if (widget)
        BindGrid(&table, &ds);
    else
        BindGrid(&view, &ds);
    grid->resize(500, 300);
    grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid));
    QAbstractItemModel* model = grid->model();
    auto cellText = [&](int row, int col) { return model->index(row, col).data().toString(); };

    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 5);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(cellText(1, 1), QString("Bob"));
    QCOMPARE(grid->currentIndex().row(), 0);

    ds.Last(); // the current row follows the cursor
    QCOMPARE(grid->currentIndex().row(), 2);

    // A click moves the cursor.
    const QRect cell = grid->visualRect(model->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(ds.RecNo(), 2);
    QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Bob"));

    ds.Edit(); // the edited values show in the current row
    ds.FieldByName("Name")->setAsString("Bo");
    QCOMPARE(cellText(1, 1), QString("Bo"));
    ds.Append(); // a new record is a row of its own until posted or dropped
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(grid->currentIndex().row(), 3);
    ds.Cancel();
    QCOMPARE(model->rowCount(), 3);

    ds.setIndexFieldNames("Name"); // rows follow the order and the filter
    QCOMPARE(cellText(0, 1), QString("Ann"));
    QCOMPARE(cellText(1, 1), QString("Bo"));
    ds.setFilter("[Group] = 'Art'");
    ds.setFiltered(true);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(cellText(1, 1), QString("Cid"));
    ds.Close();
    QCOMPARE(model->rowCount(), 0);
}

void TstDataBinding::linkDiesWithItsControl() {
    TClientDataSet ds;
    fill(ds);
    auto* edit = new QLineEdit;
    QPointer<DataLink> link = BindEdit(edit, &ds, "Name");
    QVERIFY(link);
    delete edit;
    QVERIFY(link.isNull());
    ds.Next(); // no one left to tell
    QCOMPARE(ds.RecNo(), 2);

    auto* table = new TClientDataSet; // and a table may go first
    fill(*table);
    QLineEdit other;
    BindEdit(&other, table, "Name");
    QCOMPARE(other.text(), QString("Ann"));
    delete table;
    QCOMPARE(other.text(), QString());
}

void TstDataBinding::disabledControlsCatchUpOnce() {
    TClientDataSet ds;
    fill(ds);
    QLineEdit edit;
    BindEdit(&edit, &ds, "Name");
    QCOMPARE(edit.text(), QString("Ann"));
    {
        DisabledControls quiet(&ds);
        {
            DisabledControls nested(&ds);
            for (ds.First(); !ds.Eof(); ds.Next())
                ;
        }
        ds.Prior();
        QCOMPARE(edit.text(), QString("Ann")); // still while disabled
    }
    QCOMPARE(edit.text(), QString("Bob")); // the record the walk ended on
}

void TstDataBinding::labelShowsDateTimeAsTheLocaleWrites() {
    TClientDataSet ds;
    ds.setFieldDefs({{"ID", FieldType::AutoInc}, {"When", FieldType::DateTime}});
    ds.CreateDataSet();
    QLabel label;
    BindLabelText(&label, &ds, "When");
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 3, 220));
    ds.Append();
    ds.Fields(1)->setAsDateTime(when);
    ds.Post();
    QCOMPARE(label.text(), QLocale().toString(when.date(), QLocale::ShortFormat) + " 09:05:03");
    ds.Append(); // a new record without a time shows nothing
    QCOMPARE(label.text(), QString());
}

void TstDataBinding::memoWithALongLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("anywhere"); // whether the memo wraps anywhere while it shows it
    const QString longLine(1024 * 1024, QLatin1Char('x'));
    const QString words = QStringLiteral("word ").repeated(200 * 1024);
    QTest::newRow("1 MB on one line") << longLine << true;
    QTest::newRow("1 MB on one line, after a line") << "first line\n" + longLine << true;
    QTest::newRow("1 MB of words") << words << false;
    QTest::newRow("a run just short") << QString(MemoText::kLongRun, QLatin1Char('x')) << false;
    QTest::newRow("ordinary notes") << QStringLiteral("about Bob") << false;
}

// A line of a megabyte without a blank froze the window in the text layout for most of a
// minute: while a memo shows one it wraps anywhere, which lays it out at once; other texts wrap
// at word boundaries as always. Shown by the record, typed in, and gone again.
void TstDataBinding::memoWithALongLine() {
    QFETCH(QString, text);
    QFETCH(bool, anywhere);
    TClientDataSet ds;
    QPlainTextEdit memo;
    memo.resize(300, 200);
    const QTextOption::WrapMode usual = memo.wordWrapMode();
    QCOMPARE(usual, QTextOption::WrapAtWordBoundaryOrAnywhere);
    BindMemo(&memo, &ds, "Notes");
    fill(ds);
    memo.show();
    ds.Edit();
    ds.FieldByName("Notes")->setAsString(text);
    ds.Post();
    QCOMPARE(memo.toPlainText(), text);
    QCOMPARE(memo.wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : usual);
    ds.Next(); // another record: ordinary wrapping again
    QCOMPARE(memo.wordWrapMode(), usual);

    // Pasted by the user, and then removed.
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(text);
    QCOMPARE(memo.wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : usual);
    memo.selectAll();
    QTest::keyClick(&memo, Qt::Key_Delete);
    QCOMPARE(memo.wordWrapMode(), usual);
}

QTEST_MAIN(TstDataBinding)
#include "tst_databinding.moc"
