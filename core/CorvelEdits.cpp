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
    QList<TClientDataSet*> tables;
    for (const TabEditor& editor : TabEditors())
        tables.append(editor.table);
    return SettleEdits(tables, true, false);
}

bool TCorvel1::SettleUnsavedEdits(const QList<TClientDataSet*>& tables) {
    return SettleEdits(tables, false, false);
}

void TCorvel1::SaveUnsavedEditsUnattended() {
    QList<TClientDataSet*> tables;
    for (const TabEditor& editor : TabEditors())
        tables.append(editor.table);
    SettleEdits(tables, true, true);
}

bool TCorvel1::SettleEdits(const QList<TClientDataSet*>& tables, bool withMail, bool unattended) {
    QList<TClientDataSet*> pending;
    QStringList tabs;
    auto addTab = [&](QWidget* page) {
        const QString tab = TabControl1->tabText(TabControl1->indexOf(page));
        if (!tabs.contains(tab))
            tabs.append(tab);
    };
    for (const TabEditor& editor : TabEditors()) {
        if (!tables.contains(editor.table) || !EditUnderWay(editor.table))
            continue;
        pending.append(editor.table);
        addTab(editor.tab);
    }
    const bool mail = withMail && MailBeingWritten();
    if (mail)
        addTab(TabItem5);
    if (pending.isEmpty() && !mail)
        return true;

    // After a signal the box is answered Yes for the user, who is not there.
    const int answer =
        unattended
            ? int(mrYes)
            : MessageDlg(QStringLiteral("There are changes on %1 that are not saved yet.\n\nSave "
                                        "them? Choose No to drop them, or Cancel to go back to "
                                        "them.")
                             .arg(tabsText(tabs)),
                         TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel, mrYes);
    if (answer == mrNo) {
        for (TClientDataSet* table : pending)
            Guarded([table] { table->Cancel(); });
        return true; // the mail goes with the user or the window that the caller ends
    }
    if (answer != mrYes)
        return false; // Cancel, or the box closed another way: everything stays as it is

    // Nobody can go back to a change that is refused once the program was told to end: that
    // change is dropped (its message written out), and everything else is still saved.
    const bool dropRefused = unattended || NobodyToAnswer();
    auto stayOn = [this](QWidget* page) {
        TabControl1->setCurrentWidget(page);
        return false;
    };
    for (TClientDataSet* table : pending) {
        if (!EditUnderWay(table))
            continue; // saved meanwhile (a signal's close while the question was open)
        // Each is saved as its editor's Save button saves it.
        const bool saved = Guarded([&] {
            if (table == ClientDataSet13)
                SaveFolderEntry();
            else if (table == ClientDataSet12)
                SaveSearchEntry();
            else
                table->Post();
        });
        if (saved && !EditUnderWay(table))
            continue;
        if (dropRefused) {
            Guarded([table] { table->Cancel(); });
            continue;
        }
        // A change that could not be saved (refused with a message) keeps the user where it is.
        for (const TabEditor& editor : TabEditors())
            if (editor.table == table)
                return stayOn(editor.tab);
        return false;
    }
    if (mail && MailBeingWritten() && !Guarded([this] { SaveComposedMail(); }) && !dropRefused)
        return stayOn(TabItem5);
    return true;
}
