/*
 * A contacts dialog over the main window's address table (ClientDataSet7): two edits and a grid
 * are bound to the table, and Select appends the entry's Edit2 text to the main window's To field
 * and closes. Globals->EMAILADDR_FLG is set on construction and on every showing, and cleared by a
 * hide the program causes. Add, Save and Delete act directly on the table's current record.
 */
#include "mail/EMailAddr.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "platform/table/DataBinding.h"
#include "platform/ui/ErrorReporter.h"

#include <QFile>
#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>

// Starts null; nothing in this file sets it.
TEMailAddr1* EMailAddr1 = nullptr;

TEMailAddr1::TEMailAddr1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->EMAILADDR_FLG = true;
    connect(SelectBtn, &QPushButton::clicked, this, guard(this, &TEMailAddr1::SelectBtnClick));
    connect(AddBtn, &QPushButton::clicked, this, guard(this, &TEMailAddr1::AddBtnClick));
    connect(SaveBtn, &QPushButton::clicked, this, guard(this, &TEMailAddr1::SaveBtnClick));
    connect(DelBtn, &QPushButton::clicked, this, guard(this, &TEMailAddr1::DelBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TEMailAddr1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TEMailAddr1::HelpBtnClick));
}

void TEMailAddr1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the program causes reruns FormShow; a window-system restore does not.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TEMailAddr1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->EMAILADDR_FLG = false;
    QDialog::hideEvent(event);
}

void TEMailAddr1::FormShow() {
    Globals->EMAILADDR_FLG = true;
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    if (style.exists() && style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    TClientDataSet* t = Corvel1->ClientDataSet7;
    // FormShow runs at every showing, but m_bound keeps the binding to the first one.
    if (!m_bound) {
        // Stored address books keep the address under the name's label and the name under the
        // address's: the bindings follow them.
        BindEdit(Edit1, t, QStringLiteral("EMailAddr"));
        BindEdit(Edit2, t, QStringLiteral("EMailName"));
        BindGrid(Grid1, t);
        m_bound = true;
    }
    // An empty table gets a record to type into, and a browsing one is put into Edit so typing can
    // be posted. A table already in Edit or Insert is left as it is.
    if (t->IsEmpty())
        t->Append();
    else if (t->State() == DataSetState::Browse)
        t->Edit();
    // Columns 0 to 3 are addressed, so the layout is set only on a grid with at least five
    // columns.
    if (Grid1->columnCount() >= 5) {
        Grid1->setColumnHidden(0, true);
        Grid1->setColumnHidden(3, true);
        Grid1->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("EMail Name")));
        Grid1->setHorizontalHeaderItem(2, new QTableWidgetItem(QStringLiteral("EMail Address")));
        Grid1->setColumnWidth(1, 150);
        Grid1->setColumnWidth(2, 150);
    }
    Edit1->setFocus();
}

void TEMailAddr1::AddBtnClick() {
    Corvel1->ClientDataSet7->Append();
}

void TEMailAddr1::SaveBtnClick() {
    TClientDataSet* t = Corvel1->ClientDataSet7;
    if (t->State() == DataSetState::Edit || t->State() == DataSetState::Insert)
        t->Post();
}

void TEMailAddr1::DelBtnClick() {
    TClientDataSet* t = Corvel1->ClientDataSet7;
    // A record still being inserted is cancelled rather than deleted. On an empty table nothing
    // happens.
    if (t->State() == DataSetState::Insert)
        t->Cancel();
    else if (!t->IsEmpty())
        t->Delete();
}

void TEMailAddr1::SelectBtnClick() {
    Globals->SELECT_EMAILADDR = Edit2->text();
    QLineEdit* to = Corvel1->Edit22;
    const QString existing = to->text();
    to->setText(existing.trimmed().isEmpty()
                    ? existing + Globals->SELECT_EMAILADDR
                    : existing + QLatin1Char(';') + Globals->SELECT_EMAILADDR);
    close();
}

void TEMailAddr1::CancelBtnClick() {
    close();
}

void TEMailAddr1::HelpBtnClick() {
    Globals->FRMEMLADDR_FLG = true;
    // A new help window is made only while HELPWIN_FLG is false.
    if (!Globals->HELPWIN_FLG)
        HelpWin1 = new THelpWin1; // owned by the application; an earlier one stays until the end
    ShowHelpWindow(this);
}
