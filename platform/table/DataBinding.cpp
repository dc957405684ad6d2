/*
 * Ties Qt controls to the current record of a TClientDataSet in both directions. A DataLink
 * redraws its control through the subclass's show() when the table signals, unless the user has a
 * change pending. The control's change signals call userChanged(), which puts the table into Edit;
 * writeBack() later hands the control's value to the subclass's store(). m_busy is up while a link
 * drives the table itself, so the signals its own calls raise are ignored. GridLink mirrors the
 * visible rows into a QTableWidget or, through DataSetModel, a QTableView, and moves the cursor
 * when the user picks a row; m_syncing keeps the grid's own selection changes from counting as
 * clicks.
 */
#include "platform/table/DataBinding.h"

#include "platform/ui/MemoText.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>

// ---------------------------------------------------------------------------------------------
// DataLink

DataLink::DataLink(QWidget* control, TClientDataSet* ds, const QString& fieldName, bool tracking)
    : QObject(control), m_ds(ds), m_fieldName(fieldName), m_tracking(tracking) {
    // A link without a table makes no connections: field() then returns nullptr and refresh()
    // shows nothing.
    if (!ds)
        return;
    // Reaching another record drops a pending change. The change has been written already, because
    // leaveRecord emits updateRecord, which runs writeBack, before the cursor moves.
    connect(ds, &TClientDataSet::currentChanged, this, [this] { follow(true); });
    // In Edit or Insert the state change is the link's own or another control's start of editing,
    // so a pending change in this control must survive it.
    connect(ds, &TClientDataSet::stateChanged, this, [this] {
        // Post, Cancel and Close end whatever the user had pending.
        follow(!m_ds || m_ds->State() == DataSetState::Browse ||
               m_ds->State() == DataSetState::Inactive);
    });
    // Another field's assignment or a post: a control with a pending change keeps the user's text,
    // and an untouched control shows the new value.
    connect(ds, &TClientDataSet::recordDataChanged, this, [this] { follow(false); });
    connect(ds, &TClientDataSet::layoutChanged, this, [this] { follow(false); });
    // Post and leaveRecord emit updateRecord before they read the edit buffer, so a pending change
    // lands in the record that is being posted.
    connect(ds, &TClientDataSet::updateRecord, this, &DataLink::writeBack);
    // The table is going away: the control is emptied with m_busy up, as refresh would do it, and
    // any pending change is forgotten.
    connect(ds, &QObject::destroyed, this, [this] {
        m_dirty = false;
        m_busy = true;
        show(nullptr);
        m_busy = false;
    });
}

// The field is looked up by name on each call, so the link still works after setFieldDefs rebuilds
// the TField objects. m_ds is a QPointer, so a destroyed table also yields nullptr here.
TField* DataLink::field() const {
    return m_ds ? m_ds->FindField(m_fieldName) : nullptr;
}

// The callers follow this with refresh(), so after a refused change the control shows the table's
// value again.
void DataLink::report(const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    qWarning("%s", qUtf8Printable(message));
    emit error(message);
}

// Example: the user types into a plain edit (dirty), and a tracking check box writes its field,
// which raises recordDataChanged. follow(false) then leaves the typed text alone. A move to
// another record calls follow(true), which clears the flag and redraws.
void DataLink::follow(bool recordChanged) {
    if (m_busy)
        return;
    if (recordChanged)
        m_dirty = false;
    if (!m_dirty)
        refresh();
}

// The earlier m_busy is restored rather than cleared, so a refresh made while the flag is up
// leaves it up. Reading the field can throw, for instance AsBoolean on a text that is no boolean;
// that is reported instead of escaping into the table's signal. A closed table shows nothing.
void DataLink::refresh() {
    const bool busy = m_busy;
    m_busy = true;
    try {
        show(m_ds && m_ds->Active() ? field() : nullptr);
    } catch (const std::exception& e) {
        report(e);
    }
    m_busy = busy;
}

// Calls made while the link drives the table come from its own redraws and are ignored. A
// read-only field, or a closed or missing table, never goes into Edit.
void DataLink::userChanged() {
    if (m_busy)
        return;
    TClientDataSet* ds = m_ds;
    TField* f = field();
    if (!ds || !ds->Active() || !f)
        return;
    // The user's edit is undone at once by showing the stored value again.
    if (f->ReadOnly) {
        refresh();
        return;
    }
    // The flag is set before Edit, because Edit raises stateChanged, and on an empty table Append
    // raises currentChanged. With m_busy up those signals are ignored, so they cannot clear the
    // flag.
    m_dirty = true;
    if (ds->State() == DataSetState::Browse) {
        m_busy = true;
        try {
            ds->Edit(); // appends on an empty table
        } catch (const std::exception& e) {
            m_busy = false;
            m_dirty = false;
            report(e);
            refresh();
            return;
        }
        m_busy = false;
    }
    // Tracking links write on every change; the others wait for focus-out, editingFinished or the
    // table's updateRecord.
    if (m_tracking)
        writeBack();
}

// Nothing is pending, or the link is already inside its own write, so an updateRecord raised by
// its own call does not re-enter.
void DataLink::writeBack() {
    if (!m_dirty || m_busy)
        return;
    // The flag is cleared before the write, whatever its outcome, so afterwards the control
    // follows the table again. On a refused value the control shows the stored one.
    m_dirty = false;
    TClientDataSet* ds = m_ds;
    TField* f = field();
    if (!ds || !ds->Active() || !f)
        return;
    m_busy = true;
    try {
        // The record may have been posted or cancelled since userChanged put it into Edit, so it
        // is reopened here.
        if (ds->State() == DataSetState::Browse)
            ds->Edit();
        // store() throws when the table refuses the value (read-only field, a value out of range
        // or not convertible). Its false result, meaning the value was unchanged, needs no action.
        store(f);
    } catch (const std::exception& e) {
        m_busy = false;
        report(e);
        refresh();
        return;
    }
    m_busy = false;
    refresh(); // shows what was stored, e.g. cut to the field's size
}

// The filter only watches the event: it returns the base result, so the control still receives its
// focus-out.
bool DataLink::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        writeBack();
    return QObject::eventFilter(watched, event);
}

void DataLink::watchFocus(QObject* object) {
    if (object)
        object->installEventFilter(this);
}

namespace {

// EditLink is a plain link: textEdited fires only for the user's typing, not for setText, and
// editingFinished writes the pending change.
class EditLink : public DataLink {
public:
    EditLink(QLineEdit* edit, TClientDataSet* ds, const QString& fieldName)
        : DataLink(edit, ds, fieldName, false), m_edit(edit) {
        connect(edit, &QLineEdit::textEdited, this, [this] { userChanged(); });
        connect(edit, &QLineEdit::editingFinished, this, [this] { writeBack(); });
    }

protected:
    // Signals are blocked and the text is set only when it differs, so a redraw of the same value
    // leaves the cursor and selection where the user had them.
    void show(TField* f) override {
        const QSignalBlocker blocker(m_edit);
        const QString text = f ? f->AsString() : QString();
        if (m_edit->text() != text)
            m_edit->setText(text);
    }
    // An unchanged text is not assigned, so m_modified stays false. Example: the user types a
    // letter and deletes it again; writeBack stores nothing, and leaving the record cancels the
    // edit instead of posting it.
    bool store(TField* f) override {
        const QString text = m_edit->text();
        if (text == f->AsString())
            return false;
        f->setAsString(text);
        return true;
    }

private:
    QLineEdit* m_edit;
};

// A plain link for multi-line text. textChanged also fires for programmatic changes, hence the
// signal blocker in show(); the focus filter writes the change on leaving.
class PlainMemoLink : public DataLink {
public:
    PlainMemoLink(QPlainTextEdit* memo, TClientDataSet* ds, const QString& fieldName)
        : DataLink(memo, ds, fieldName, false), m_memo(memo) {
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { userChanged(); });
        watchFocus(memo);
        MemoText::KeepLongLinesFast(memo);
    }

protected:
    // Only a differing text replaces the memo's content.
    void show(TField* f) override {
        const QSignalBlocker blocker(m_memo);
        const QString text = f ? f->AsString() : QString();
        if (m_memo->toPlainText() != text)
            MemoText::SetText(m_memo, text);
    }
    bool store(TField* f) override {
        const QString text = m_memo->toPlainText();
        if (text == f->AsString())
            return false;
        f->setAsString(text);
        return true;
    }

private:
    QPlainTextEdit* m_memo;
};

// A plain link over a rich-text editor. FmtMemo fields exchange markup with it; every other field
// is shown and stored as plain text.
class TextMemoLink : public DataLink {
public:
    TextMemoLink(QTextEdit* memo, TClientDataSet* ds, const QString& fieldName)
        : DataLink(memo, ds, fieldName, false), m_memo(memo) {
        connect(memo, &QTextEdit::textChanged, this, [this] { userChanged(); });
        watchFocus(memo);
    }

protected:
    static bool rich(TField* f) { return f->DataType() == FieldType::FmtMemo; }
    // A formatted field whose text Qt judges to be markup is reloaded as HTML on each redraw. Any
    // other text is set as plain text, and only when it differs.
    void show(TField* f) override {
        const QSignalBlocker blocker(m_memo);
        const QString text = f ? f->AsString() : QString();
        if (f && rich(f) && Qt::mightBeRichText(text))
            m_memo->setHtml(text);
        else if (m_memo->toPlainText() != text)
            m_memo->setPlainText(text);
    }
    // An emptied editor stores an empty string rather than the HTML of an empty document; toCell
    // turns that into a null cell.
    bool store(TField* f) override {
        // Formatted memos keep the markup; a plain text stays plain.
        const QString text =
            rich(f) && !m_memo->toPlainText().isEmpty() ? m_memo->toHtml() : m_memo->toPlainText();
        if (text == f->AsString())
            return false;
        f->setAsString(text);
        return true;
    }

private:
    QTextEdit* m_memo;
};

// activated fires only when the user picks an item. Typed text counts only in an editable combo.
// Both the combo and its line edit are watched, because focus can leave either one.
class ComboLink : public DataLink {
public:
    ComboLink(QComboBox* combo, TClientDataSet* ds, const QString& fieldName, bool tracking)
        : DataLink(combo, ds, fieldName, tracking), m_combo(combo) {
        connect(combo, &QComboBox::activated, this, [this] { userChanged(); });
        connect(combo, &QComboBox::editTextChanged, this, [this] {
            if (m_combo->isEditable())
                userChanged();
        });
        watchFocus(combo);
        if (combo->lineEdit())
            watchFocus(combo->lineEdit());
    }

protected:
    // Example: the items are Blue and Red, and the value Red selects index 1. An empty value, or a
    // value not in the list, gives -1, which clears a non-editable combo. An editable combo still
    // shows that value as its edit text.
    void show(TField* f) override {
        const QSignalBlocker blocker(m_combo);
        const QString text = f ? f->AsString() : QString();
        const int i = text.isEmpty()
                          ? -1
                          : m_combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (m_combo->isEditable()) {
            if (i >= 0 && m_combo->currentIndex() != i)
                m_combo->setCurrentIndex(i);
            if (m_combo->currentText() != text)
                m_combo->setEditText(text);
        } else if (m_combo->currentIndex() != i) {
            m_combo->setCurrentIndex(i);
        }
    }
    // The current text is stored, so an editable combo can write a value that is not one of its
    // items.
    bool store(TField* f) override {
        const QString text = m_combo->currentText();
        if (text == f->AsString())
            return false;
        f->setAsString(text);
        return true;
    }

private:
    QComboBox* m_combo;
};

// A tracking link: clicked fires only for the user's clicks, never for setChecked, and each click
// is written at once.
class CheckLink : public DataLink {
public:
    CheckLink(QCheckBox* check, TClientDataSet* ds, const QString& fieldName)
        : DataLink(check, ds, fieldName, true), m_check(check) {
        connect(check, &QCheckBox::clicked, this, [this] { userChanged(); });
    }

protected:
    // A null field shows unchecked.
    void show(TField* f) override {
        const QSignalBlocker blocker(m_check);
        const bool on = f && !f->IsNull() && f->AsBoolean();
        if (m_check->isChecked() != on)
            m_check->setChecked(on);
    }
    // A null field is written even when the box matches false. Example: for a null field the user
    // checks and unchecks the box, and the field becomes False rather than staying null.
    bool store(TField* f) override {
        const bool on = m_check->isChecked();
        if (!f->IsNull() && f->AsBoolean() == on)
            return false;
        f->setAsBoolean(on);
        return true;
    }

private:
    QCheckBox* m_check;
};

// A display-only link: nothing connects the label to userChanged, and store() never writes.
class LabelLink : public DataLink {
public:
    LabelLink(QLabel* label, TClientDataSet* ds, const QString& fieldName)
        : DataLink(label, ds, fieldName, false), m_label(label) {}

protected:
    // Unlike the table's own display text, which drops a midnight time, a date and time here
    // always shows its time, 00:00:00 included.
    void show(TField* f) override {
        QString text;
        if (f && f->DataType() == FieldType::DateTime && !f->IsNull()) {
            // A date and time reads as the user's locale writes it, to the second.
            const QLocale locale;
            const QDateTime when = f->AsDateTime();
            text = locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                   when.time().toString(QStringLiteral("HH:mm:ss"));
        } else if (f) {
            text = f->AsString();
        }
        if (m_label->text() != text)
            m_label->setText(text);
    }
    bool store(TField*) override { return false; }

private:
    QLabel* m_label;
};

// The table's visible rows for a QTableView. Row and column counts change only in reset(), so
// a view never sees them move between the table's signals.
class DataSetModel : public QAbstractTableModel {
public:
    // The model keeps a guarded pointer to the table and takes its row count from GridLink, which
    // counts the row being inserted.
    DataSetModel(TClientDataSet* ds, QObject* parent) : QAbstractTableModel(parent), m_ds(ds) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_cols;
    }
    // Display and tooltip both show the text of the visible row. ViewText gives the edit buffer
    // for the record being edited or inserted.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!m_ds || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return m_ds->ViewText(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Rows are numbered from 1.
        if (orientation == Qt::Vertical)
            return section + 1;
        if (m_ds && section >= 0 && section < m_ds->FieldCount())
            return m_ds->Fields(section)->FieldName();
        return {};
    }
    // Cells can be selected but never edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    // The column count is read from the table only here, together with the row count.
    void reset(int rows) {
        beginResetModel();
        m_rows = rows;
        m_cols = m_ds ? m_ds->FieldCount() : 0;
        endResetModel();
    }
    // All the columns of one row are redrawn; rows outside the shown count are ignored.
    void rowChanged(int row) {
        if (row >= 0 && row < m_rows && m_cols > 0)
            emit dataChanged(index(row, 0), index(row, m_cols - 1));
    }

private:
    // It goes null when the table is destroyed, after which data() and headerData() return
    // nothing.
    QPointer<TClientDataSet> m_ds;
    int m_rows = 0;
    int m_cols = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// GridLink

GridLink::GridLink(QTableWidget* grid, TClientDataSet* ds)
    : QObject(grid), m_ds(ds), m_widget(grid) {
    // One row at a time is selected, and cells cannot be edited in the grid.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // currentCellChanged also fires when only the column changes; only a change of row moves the
    // table.
    connect(grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (row != previousRow)
                    rowClicked(row);
            });
    connectTable();
}

// The model is a child of the grid and is destroyed with it.
GridLink::GridLink(QTableView* grid, TClientDataSet* ds) : QObject(grid), m_ds(ds), m_view(grid) {
    m_model = new DataSetModel(ds, grid);
    grid->setModel(m_model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection model exists only once setModel has run above.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { rowClicked(current.row()); });
    connectTable();
}

// A change of row count, when a record is inserted or its insertion is cancelled, needs a full
// rebuild. Otherwise a state or cursor change only redraws or reselects one row.
void GridLink::connectTable() {
    if (m_ds) {
        connect(m_ds, &TClientDataSet::layoutChanged, this, &GridLink::rebuild);
        connect(m_ds, &TClientDataSet::stateChanged, this, [this] {
            if (rowCount() != m_shownRows)
                rebuild(); // the record being inserted came or went
            else
                refreshCurrentRow();
        });
        connect(m_ds, &TClientDataSet::currentChanged, this, [this] {
            if (rowCount() != m_shownRows)
                rebuild();
            else
                selectCurrent();
        });
        // A field assignment or post touches only the current record, so only its row is redrawn.
        connect(m_ds, &TClientDataSet::recordDataChanged, this, &GridLink::refreshCurrentRow);
        connect(m_ds, &QObject::destroyed, this, &GridLink::rebuild);
    }
    // The first fill. It also runs without a table, giving an empty grid.
    rebuild();
}

// Example: five visible records in Browse give five rows; after Append there are six, the new
// record being row 5.
int GridLink::rowCount() const {
    if (!m_ds || !m_ds->Active())
        return 0;
    return m_ds->RecordCount() + (m_ds->State() == DataSetState::Insert ? 1 : 0);
}

// In Insert the current row is the extra row after the records. Otherwise it is RecNo minus one,
// which gives -2 when there is no current record; callers treat any negative row as none.
int GridLink::currentRow() const {
    if (!m_ds || !m_ds->Active())
        return -1;
    if (m_ds->State() == DataSetState::Insert)
        return m_ds->RecordCount();
    return m_ds->RecNo() - 1;
}

// m_syncing is up while the rows are rebuilt, so the selection changes that clearing and resetting
// cause are not read as the user's clicks.
void GridLink::rebuild() {
    m_syncing = true;
    m_shownRows = rowCount();
    if (m_model) {
        static_cast<DataSetModel*>(m_model)->reset(m_shownRows);
    } else {
        const int cols = m_ds ? m_ds->FieldCount() : 0;
        m_widget->clearContents();
        // A column is headed by its field's name until the program gives it a title of its
        // own, which then stays through every rebuild.
        if (m_widget->columnCount() != cols) {
            // A new column count gets every header from its field.
            m_widget->setColumnCount(cols);
            QStringList headers;
            for (int c = 0; c < cols; ++c)
                headers.append(m_ds->Fields(c)->FieldName());
            m_widget->setHorizontalHeaderLabels(headers);
        } else {
            // Only columns without a header item get one, so titles the program set survive.
            for (int c = 0; c < cols; ++c)
                if (!m_widget->horizontalHeaderItem(c))
                    m_widget->setHorizontalHeaderItem(
                        c, new QTableWidgetItem(m_ds->Fields(c)->FieldName()));
        }
        m_widget->setRowCount(m_shownRows);
        // Each cell gets a read-only item with the row's display text, so a rebuild costs one item
        // per cell.
        for (int r = 0; r < m_shownRows; ++r) {
            for (int c = 0; c < cols; ++c) {
                auto* item = new QTableWidgetItem(m_ds->ViewText(r, c));
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                m_widget->setItem(r, c, item);
            }
        }
    }
    m_syncing = false;
    // The selection is restored to the table's current row after the rebuild.
    selectCurrent();
}

// Only the current record can change without a layout signal, so only its row is redrawn. An
// edited or inserted record shows its edit buffer.
void GridLink::refreshCurrentRow() {
    const int row = currentRow();
    if (row < 0 || row >= m_shownRows)
        return;
    if (m_model) {
        static_cast<DataSetModel*>(m_model)->rowChanged(row);
        return;
    }
    for (int c = 0; c < m_widget->columnCount(); ++c) {
        if (QTableWidgetItem* item = m_widget->item(row, c))
            item->setText(m_ds->ViewText(row, c));
    }
}

void GridLink::selectCurrent() {
    m_syncing = true;
    const int row = currentRow();
    if (m_model) {
        if (row >= 0 && row < m_shownRows) {
            // The column the user was in is kept, clamped to the model's columns; with no current
            // index it falls back to column 0.
            const int col = std::max(0, m_view->currentIndex().column());
            const QModelIndex index =
                m_model->index(row, std::min(col, m_model->columnCount() - 1));
            if (m_view->currentIndex() != index)
                m_view->setCurrentIndex(index);
            m_view->scrollTo(index);
        } else {
            // With no current record, the selection is cleared.
            m_view->setCurrentIndex(QModelIndex());
        }
    } else if (row >= 0 && row < m_shownRows && m_widget->columnCount() > 0) {
        // The current column is clamped, so -1 (none) becomes 0.
        const int col = std::clamp(m_widget->currentColumn(), 0, m_widget->columnCount() - 1);
        if (m_widget->currentRow() != row)
            m_widget->setCurrentCell(row, col);
        if (QTableWidgetItem* item = m_widget->item(row, col))
            m_widget->scrollToItem(item);
    } else {
        m_widget->setCurrentCell(-1, -1);
    }
    m_syncing = false;
}

// Clicks made while the grid sets its own selection are ignored. So are the insert row, which lies
// past RecordCount, and a click on the row that is already current.
void GridLink::rowClicked(int row) {
    if (m_syncing || !m_ds || !m_ds->Active() || row < 0)
        return;
    if (row >= m_ds->RecordCount() || row == currentRow())
        return;
    try {
        // RecNo counts from 1. The move first leaves the current record, and that can throw from
        // Post or BeforePost; the grid then goes back to the table's row.
        m_ds->setRecNo(row + 1);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        qWarning("%s", qUtf8Printable(message));
        emit error(message);
        selectCurrent();
    }
}

// ---------------------------------------------------------------------------------------------

namespace {
// Every link shows the current value as soon as it is bound.
template <typename Link> Link* shown(Link* link) {
    link->refresh();
    return link;
}
} // namespace

// The link is a child of the edit, so the control owns it and destroys it.
DataLink* BindEdit(QLineEdit* edit, TClientDataSet* ds, const QString& fieldName) {
    return shown(new EditLink(edit, ds, fieldName));
}

DataLink* BindMemo(QPlainTextEdit* memo, TClientDataSet* ds, const QString& fieldName) {
    return shown(new PlainMemoLink(memo, ds, fieldName));
}

DataLink* BindMemo(QTextEdit* memo, TClientDataSet* ds, const QString& fieldName) {
    return shown(new TextMemoLink(memo, ds, fieldName));
}

DataLink* BindCombo(QComboBox* combo, TClientDataSet* ds, const QString& fieldName, bool fill,
                    bool tracking) {
    Q_UNUSED(fill); // the program owns the item list either way
    return shown(new ComboLink(combo, ds, fieldName, tracking));
}

DataLink* BindCheck(QCheckBox* check, TClientDataSet* ds, const QString& fieldName) {
    return shown(new CheckLink(check, ds, fieldName));
}

DataLink* BindLabelText(QLabel* label, TClientDataSet* ds, const QString& fieldName) {
    return shown(new LabelLink(label, ds, fieldName));
}

// The grid owns the GridLink it is given.
GridLink* BindGrid(QTableWidget* grid, TClientDataSet* ds) {
    return new GridLink(grid, ds);
}

GridLink* BindGrid(QTableView* grid, TClientDataSet* ds) {
    return new GridLink(grid, ds);
}
