#pragma once
// Links between the current record of a table and the controls that show it.
//
// A link shows the value of its field of the current record and follows the table as it
// moves, edits, posts, cancels, opens and closes. When the user changes the control, the
// table goes into Edit (on an empty table that appends a record) and the new value is written
// to the field: on leaving the control, for plain links, or on every change, for tracking
// links; a pending change is also written when the table posts or leaves the record. Showing
// a value never counts as a user's change. A link is a child of its control and dies with it.

#include "platform/table/Dataset.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractTableModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTableWidget;
class QTextEdit;
class QWidget;

class DataLink : public QObject {
    Q_OBJECT
public:
    DataLink(QWidget* control, TClientDataSet* ds, const QString& fieldName, bool tracking);

    TClientDataSet* dataSet() const { return m_ds; }
    QString fieldName() const { return m_fieldName; }
    TField* field() const; // nullptr while the table has no such field
    bool tracking() const { return m_tracking; }
    bool isDirty() const { return m_dirty; } // a user's change not yet written

    void refresh();   // shows the current value
    void writeBack(); // writes a pending user's change

signals:
    void error(const QString& message); // a user's change the table refused

protected:
    virtual void show(TField* field) = 0;  // nullptr: the table shows nothing
    virtual bool store(TField* field) = 0; // writes the control's value; false: unchanged
    void userChanged();                    // called by the control's change signals
    bool eventFilter(QObject* watched, QEvent* event) override; // focus-out writes back
    void watchFocus(QObject* object);

private:
    void follow(bool recordChanged);
    void report(const std::exception& e);

    QPointer<TClientDataSet> m_ds;
    QString m_fieldName;
    bool m_tracking;
    bool m_dirty = false;
    bool m_busy = false; // the link itself is talking to the table
};

// The grid: one column per field in position order, one row per visible record (plus the
// record being inserted), the current row following the cursor; clicking a row moves it.
class GridLink : public QObject {
    Q_OBJECT
public:
    GridLink(QTableWidget* grid, TClientDataSet* ds);
    GridLink(QTableView* grid, TClientDataSet* ds);
    TClientDataSet* dataSet() const { return m_ds; }

signals:
    void error(const QString& message);

private:
    void connectTable();
    int rowCount() const;
    int currentRow() const;
    void rebuild();
    void refreshCurrentRow();
    void selectCurrent();
    void rowClicked(int row);

    QPointer<TClientDataSet> m_ds;
    QTableWidget* m_widget = nullptr;
    QTableView* m_view = nullptr;
    QAbstractTableModel* m_model = nullptr;
    bool m_syncing = false;
    int m_shownRows = 0;
};

DataLink* BindEdit(QLineEdit* edit, TClientDataSet* ds, const QString& fieldName);
DataLink* BindMemo(QPlainTextEdit* memo, TClientDataSet* ds, const QString& fieldName);
DataLink* BindMemo(QTextEdit* memo, TClientDataSet* ds, const QString& fieldName);
// The program fills the combo's items itself (fill says so; the item list is never touched
// here). The link selects the item equal to the value (or sets the text of an editable
// combo) and writes back the current text; tracking writes on every change.
DataLink* BindCombo(QComboBox* combo, TClientDataSet* ds, const QString& fieldName,
                    bool fill = true, bool tracking = false);
DataLink* BindCheck(QCheckBox* check, TClientDataSet* ds, const QString& fieldName);
DataLink* BindLabelText(QLabel* label, TClientDataSet* ds, const QString& fieldName);
GridLink* BindGrid(QTableWidget* grid, TClientDataSet* ds);
GridLink* BindGrid(QTableView* grid, TClientDataSet* ds);
