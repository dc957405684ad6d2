// Changes typed into the tabs' editors and not saved yet: before a change of user or the end of
// the program closes the tables (which drops an unposted record), the user is asked once.

#include "core/Corvel.h"

#include "platform/table/DataBinding.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

namespace {
bool editing(const TClientDataSet* table) {
    return table->State() == DataSetState::Edit || table->State() == DataSetState::Insert;
}

// "the BookMarks tab", "the BookMarks and Passwords tabs", "the Lists, Email and Internet tabs".
QString tabsText(const QStringList& tabs) {
    if (tabs.size() == 1)
        return QStringLiteral("the %1 tab").arg(tabs.first());
    return QStringLiteral("the %1 and %2 tabs")
        .arg(tabs.mid(0, tabs.size() - 1).join(QStringLiteral(", ")), tabs.last());
}
} // namespace

QList<TCorvel1::TabEditor> TCorvel1::TabEditors() const {
    return {{ClientDataSet2, TabItem2}, {ClientDataSet3, TabItem3},  {ClientDataSet4, TabItem4},
            {ClientDataSet6, TabItem6}, {ClientDataSet13, TabItem1}, {ClientDataSet8, TabItem1},
            {ClientDataSet12, TabItem1}};
}

bool TCorvel1::EditUnderWay(const TClientDataSet* table) const {
    if (!table->Active() || !editing(table))
        return false; // an append or edit without a change is not one: nothing would be lost
    if (table->Modified())
        return true;
    if (table == ClientDataSet13)
        return FolderEditorChanged();
    // Typed into a bound control and not written back yet.
    for (const DataLink* link : findChildren<DataLink*>())
        if (link->dataSet() == table && link->isDirty())
            return true;
    return false;
}

bool TCorvel1::SettleUnsavedEdits() {
    QList<TClientDataSet*> pending;
    QStringList tabs;
    for (const TabEditor& editor : TabEditors()) {
        if (!EditUnderWay(editor.table))
            continue;
        pending.append(editor.table);
        const QString tab = TabControl1->tabText(TabControl1->indexOf(editor.tab));
        if (!tabs.contains(tab))
            tabs.append(tab);
    }
    if (pending.isEmpty())
        return true;

    const int answer = MessageDlg(
        QStringLiteral("There are changes on %1 that are not saved yet.\n\nSave them? Choose No "
                       "to drop them, or Cancel to go back to them.")
            .arg(tabsText(tabs)),
        TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel);
    if (answer == mrNo) {
        for (TClientDataSet* table : pending)
            Guarded([table] { table->Cancel(); });
        return true;
    }
    if (answer != mrYes)
        return false; // Cancel, or the box closed another way: everything stays as it is

    for (TClientDataSet* table : pending) {
        // Each is saved as its editor's Save button saves it.
        const bool saved = Guarded([&] {
            if (table == ClientDataSet13)
                SaveFolderEntry();
            else if (table == ClientDataSet12)
                SaveSearchEntry();
            else
                table->Post();
        });
        // A change that could not be saved (refused with a message) keeps the user where it is.
        if (!saved || EditUnderWay(table)) {
            for (const TabEditor& editor : TabEditors())
                if (editor.table == table)
                    TabControl1->setCurrentWidget(editor.tab);
            return false;
        }
    }
    return true;
}
