// The Internet tab's editor: folders and their lists on every tab, groups, priorities and
// search engines, driven through the real main window.

#include "core/Corvel.h"
#include "core/SetOptions.h"
#include "forms/TableCatalogue.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>

namespace {
using Row = QVariantMap;

// Writes a table of the user "Samples" with its fields given by name.
void seed(const QString& root, const QString& file, const QList<Row>& rows) {
    // Builds the table from the catalogue's field definitions for that file name, appends one
    // record per map with its fields set by name, and saves it into the Samples folder.
    QDir().mkpath(root + "/Samples");
    TClientDataSet table;
    table.setFieldDefs(TableCatalogue::Fields(file));
    table.setFileName(root + "/Samples/" + file);
    table.CreateDataSet();
    for (const Row& row : rows) {
        table.Append();
        for (auto it = row.begin(); it != row.end(); ++it)
            table.FieldByName(it.key())->setValue(it.value());
        table.Post();
    }
    table.SaveToFile();
    table.Close();
}

// ParentFldr is set only for a nested folder, so a top-level folder leaves it unset, and it reads
// back as "". The kind letters are B, P and E for one tab each, C for bookmarks and passwords, D
// for passwords and mail, and A for all three.
Row folder(const QString& parent, const QString& name, int parentId, const QString& kind) {
    Row r{{"Folder", name}, {"PrntFolderID", parentId}, {"BookOrEMail", kind}};
    if (!parent.isEmpty())
        r.insert("ParentFldr", parent);
    return r;
}

// Looks the widget up by object name anywhere under the main window. A missing name calls qFatal,
// which ends the whole run rather than failing one test.
template <class T> T* widget(const char* name) {
    T* w = Corvel1->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// QAbstractButton::click runs the clicked handlers at once, so the button's effects are done when
// this returns.
void click(const char* button) {
    widget<QToolButton>(button)->click();
}

// As these tests use it, index 0 of TICMBMODE edits folders, 1 groups and 2 search engines; Add,
// Save, Delete, Edit and Undo act on the mode chosen.
void setMode(int mode) {
    widget<QComboBox>("TICMBMODE")->setCurrentIndex(mode);
}

QStringList texts(const QListWidget* list) {
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t.append(list->item(i)->text());
    return t;
}

// Collects a combo's item texts in order, for comparing whole selector contents.
QStringList items(const QComboBox* combo) {
    QStringList t;
    for (int i = 0; i < combo->count(); ++i)
        t.append(combo->itemText(i));
    return t;
}

// Questions get this answer, refusals their OK.
void answerQuestions(int reply) {
    // A dialog offering Yes gets the given reply; any other dialog is taken as a notice and gets
    // OK, so refusals never block.
    DialogSeam::setMessageAnswer(
        [reply](const QString&, int buttons) { return (buttons & mbYes) ? reply : int(mrOk); });
}

// The rows of a table as the window's component holds them, without moving its cursor.
QStringList column(TClientDataSet* table, const QString& field) {
    // ViewText reads a row by its index, so the dataset's current record, and any edit state on
    // it, is left alone.
    QStringList values;
    const int f = table->FieldByName(field)->Index();
    for (int row = 0; row < table->RecordCount(); ++row)
        values.append(table->ViewText(row, f));
    return values;
}

// What the user does when choosing an entry from a combo box's list.
void pick(QComboBox* combo, const QString& text) {
    // setCurrentIndex alone does not emit activated, which Qt emits only for user choices. The
    // signal is emitted here so the handlers for a user's choice run.
    const int i = combo->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

void focusOut(QWidget* w) {
    // The focus-out event is sent straight to the widget, so its handling runs even when it never
    // had focus; nothing else gains focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// The 13 groups a fresh login holds, in the sorted order in which the group table lists them.
const QStringList kDefaultGroups = {"Art",          "Business", "Computers", "Downloads", "Finance",
                                    "Games",        "Health",   "Internet",  "Music",     "News",
                                    "Social Media", "Travel",   "Videos"};
} // namespace

class InternetTest : public QObject {
    Q_OBJECT
private slots:
    // Each test function and each data row starts a new session, so the seeded tables and the
    // login belong to that run alone.
    void init() { m_session.begin(); }
    void cleanup() { m_session.end(); }

    void folderListsByKind_data();
    void folderListsByKind();
    void enteringAFieldSetsTheMode_data();
    void enteringAFieldSetsTheMode();
    void saveFolderKinds_data();
    void saveFolderKinds();
    void saveUnderParentAfterPickingName();
    void saveUnderOneOfTwinParents_data();
    void saveUnderOneOfTwinParents();
    void deleteOneOfTwins_data();
    void deleteOneOfTwins();
    void editorActsOnTheFolderShown();
    void folderNamesTakenAsTyped();
    void folderSaveRefused_data();
    void folderSaveRefused();
    void deleteClearsEditorAndGroupSelectors();
    void folderNameRefused_data();
    void folderNameRefused();
    void folderDelete_data();
    void folderDelete();
    void longFolderNameSavedTwice();
    void deleteActsOnTheFolderShown_data();
    void deleteActsOnTheFolderShown();
    void undoAfterRefusedRename();
    void nothingToActOn();
    void groupAddedAndSelectorsRefilled_data();
    void groupAddedAndSelectorsRefilled();
    void choosingGroupsRenamesNothing();
    void groupSaveKeepsItCurrent_data();
    void groupSaveKeepsItCurrent();
    void groupDelete_data();
    void groupDelete();
    void groupOfAnExistingNameRefused_data();
    void groupOfAnExistingNameRefused();
    void prioritiesFillFourSelectors();
    void searchEngineListSaveAndDelete();
    void searchEngineIcons();
    void droppedEngineIsOneLine_data();
    void droppedEngineIsOneLine();

private:
    QString root() const { return m_session.root(); }
    bool logIn() {
        return m_session.logIn();
    }
    SessionPerTest m_session;
};

// ---------------------------------------------------------------------------------------------
// Folders

void InternetTest::folderListsByKind_data() {
    // Each row gives a folder kind and the tabs whose folder lists must show it. Unknown letters
    // and the empty kind show on no tab.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("bookmarks");
    QTest::addColumn<bool>("passwords");
    QTest::addColumn<bool>("email");
    QTest::newRow("B") << "B" << true << false << false;
    QTest::newRow("P") << "P" << false << true << false;
    QTest::newRow("E") << "E" << false << false << true;
    QTest::newRow("C") << "C" << true << true << false;
    QTest::newRow("D") << "D" << false << true << true;
    QTest::newRow("A") << "A" << true << true << true;
    QTest::newRow("none") << "" << false << false << false;
    QTest::newRow("other letter") << "X" << false << false << false;
}

void InternetTest::folderListsByKind() {
    QFETCH(QString, kind);
    QFETCH(bool, bookmarks);
    QFETCH(bool, passwords);
    QFETCH(bool, email);
    // Projects gets ID 1 and Work, nested under it, ID 2. The third row has an empty name and
    // shows in no list or combo, though its kind is A.
    seed(root(), "FavFolders.cds",
         {folder("", "Projects", 0, kind), folder("Projects", "Work", 1, kind),
          folder("", "", 0, "A")});
    QVERIFY(logIn());

    // Entries read "parent / name", with an empty parent for top-level folders, after the root
    // entry ".".
    const QStringList shown = {".", " / Projects", "Projects / Work"};
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    QCOMPARE(texts(parents), shown);
    QCOMPARE(items(widget<QComboBox>("CMBEdit1")), (QStringList{"Projects", "Work"}));
    // The item data carries ID, parent ID, name and kind, so later code can tell entries apart
    // even when their texts match. The root entry has ID 0 and the name ".".
    QCOMPARE(parents->item(0)->data(TCorvel1::FolderIDRole).toInt(), 0);
    QCOMPARE(parents->item(0)->data(TCorvel1::FolderNameRole).toString(), QString("."));
    QCOMPARE(parents->item(2)->data(TCorvel1::FolderIDRole).toInt(), 2);
    QCOMPARE(parents->item(2)->data(TCorvel1::ParentIDRole).toInt(), 1);
    QCOMPARE(parents->item(2)->data(TCorvel1::FolderNameRole).toString(), QString("Work"));
    QCOMPARE(parents->item(2)->data(TCorvel1::FolderKindRole).toString(), kind);

    const QStringList rootOnly = {"."};
    // The folder list of a tab that the kind does not include holds only the root entry.
    QCOMPARE(texts(widget<QListWidget>("LISTUFLDR")), bookmarks ? shown : rootOnly);
    QCOMPARE(texts(widget<QListWidget>("LISTPASFLDR")), passwords ? shown : rootOnly);
    QCOMPARE(texts(widget<QListWidget>("LSTEMFLDR")), email ? shown : rootOnly);

    // Each lookup gives the folder ID for an entry's exact text on its own tab, or -1 when that
    // tab does not list it. "Projects/Work" without the spaces matches no entry.
    QCOMPARE(Corvel1->GetBKFolderInfo("Projects / Work"), bookmarks ? 2 : -1);
    QCOMPARE(Corvel1->GetPSFolderInfo("Projects / Work"), passwords ? 2 : -1);
    QCOMPARE(Corvel1->GetEMFolderInfo("Projects / Work"), email ? 2 : -1);
    QCOMPARE(Corvel1->GetparentID(" / Projects"), 1);
    QCOMPARE(Corvel1->GetparentID("Projects/Work"), -1);
}

void InternetTest::enteringAFieldSetsTheMode_data() {
    // Each row gives the field entered, whether typing was under way, and the mode it must leave.
    // "Parent list while typing" keeps the preset mode 2, and group fields give 1 either way.
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("typing"); // a name is being typed in the folder name combo
    QTest::addColumn<int>("mode");
    QTest::newRow("folder name") << "CMBEdit1" << false << 0;
    QTest::newRow("parent list") << "LISTPTFLDR" << false << 0;
    QTest::newRow("parent list while typing") << "LISTPTFLDR" << true << 2;
    QTest::newRow("group name") << "CMBGROUP1" << false << 1;
    QTest::newRow("group name while typing") << "CMBGROUP1" << true << 1;
    QTest::newRow("group description") << "Edit2" << false << 1;
    QTest::newRow("engine list") << "CMBSEARCHENG" << false << 2;
    QTest::newRow("engine description") << "Edit3" << false << 2;
    QTest::newRow("engine icon") << "Edit30" << false << 2;
    QTest::newRow("kind box") << "CHKBOOK" << false << 0;
}

void InternetTest::enteringAFieldSetsTheMode() {
    QFETCH(QString, field);
    QFETCH(bool, typing);
    QFETCH(int, mode);
    seed(root(), "FavFolders.cds", {folder("", "Projects", 0, "A")});
    QVERIFY(logIn());
    // Setting focus only delivers focus-in events to an active window, so the window must be
    // active first.
    Corvel1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Corvel1));
    QWidget* w = Corvel1->findChild<QWidget*>(field);
    // For the kind box, a folder is picked so that the box has a record to edit. Cancel then
    // undoes the edit state that picking left, so only the box click below can put the table in
    // Edit.
    if (qobject_cast<QCheckBox*>(w)) {
        // The box edits the folder the editor shows.
        pick(widget<QComboBox>("CMBEdit1"), "Projects");
        Corvel1->ClientDataSet13->Cancel();
    }
    // The preset mode is one the field must change: 0 before group fields, 2 before all others.
    setMode(field.startsWith("CMBGROUP") ? 0 : 2);
    // SKIP_FLG is set by hand to stand for a name being typed; saveUnderParentAfterPickingName
    // shows keystrokes set it the same way.
    Corvel1->SKIP_FLG = typing;

    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        box->click();
        QCOMPARE(Corvel1->ClientDataSet13->State(), DataSetState::Edit);
    } else {
        w->setFocus();
        QVERIFY(waitFor([w] { return w->hasFocus(); }));
    }
    QCOMPARE(widget<QComboBox>("TICMBMODE")->currentIndex(), mode);
}

// Each row gives the three kind boxes and the letter saved. Bookmarks with mail has no letter of
// its own, and like no box at all it is saved as A.
void InternetTest::saveFolderKinds_data() {
    QTest::addColumn<bool>("book");
    QTest::addColumn<bool>("pass");
    QTest::addColumn<bool>("email");
    QTest::addColumn<QString>("kind");
    QTest::newRow("bookmark") << true << false << false << "B";
    QTest::newRow("passwords") << false << true << false << "P";
    QTest::newRow("email") << false << false << true << "E";
    QTest::newRow("bookmark, passwords") << true << true << false << "C";
    QTest::newRow("passwords, email") << false << true << true << "D";
    QTest::newRow("all three") << true << true << true << "A";
    QTest::newRow("none") << false << false << false << "A";
    QTest::newRow("bookmark, email") << true << false << true << "A";
}

void InternetTest::saveFolderKinds() {
    QFETCH(bool, book);
    QFETCH(bool, pass);
    QFETCH(bool, email);
    QFETCH(QString, kind);
    QVERIFY(logIn());
    setMode(0);
    click("TIAddBtn");
    // keyClicks types into the combo's line edit key by key, as a user would, so the typing
    // handlers run too.
    QTest::keyClicks(widget<QComboBox>("CMBEdit1")->lineEdit(), "Projects");
    // The root entry as parent gives an empty ParentFldr and a parent ID of 0.
    widget<QListWidget>("LISTPTFLDR")->setCurrentRow(0);
    widget<QCheckBox>("CHKBOOK")->setChecked(book);
    widget<QCheckBox>("CHKPASS")->setChecked(pass);
    widget<QCheckBox>("CHKEMAIL")->setChecked(email);
    click("TISaveBtn");
    // A successful save ends the typing state.
    QVERIFY(!Corvel1->SKIP_FLG);

    const QString file = root() + "/Samples/FavFolders.cds";
    QCOMPARE(readColumn(file, "Folder"), QStringList{"Projects"});
    QCOMPARE(readColumn(file, "ParentFldr"), QStringList{""});
    QCOMPARE(readColumn(file, "PrntFolderID"), QStringList{"0"});
    QCOMPARE(readColumn(file, "BookOrEMail"), QStringList{kind});
    QVERIFY(!readColumn(file, "DateCreated").first().isEmpty());
    QCOMPARE(texts(widget<QListWidget>("LISTPTFLDR")), (QStringList{".", " / Projects"}));

    // A second Save has no pending record to write.
    click("TISaveBtn");
    QCOMPARE(Corvel1->ClientDataSet13->RecordCount(), 1);
    QVERIFY(messages().isEmpty());
    QVERIFY(!Corvel1->SKIP_FLG);
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::saveUnderParentAfterPickingName() {
    // Projects gets ID 1, Misc ID 2, and Work ID 3 under Projects, each with a different kind, so
    // the boxes show which folder the editor is on.
    seed(root(), "FavFolders.cds",
         {folder("", "Projects", 0, "B"), folder("", "Misc", 0, "E"),
          folder("Projects", "Work", 1, "P")});
    QVERIFY(logIn());
    auto* name = widget<QComboBox>("CMBEdit1");
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    // The parent list starts with no selection, so any move of it below is visible.
    parents->setCurrentRow(-1);

    // Typing a folder's name does not move the editor to it.
    QTest::keyClicks(name->lineEdit(), "Work");
    QVERIFY(Corvel1->SKIP_FLG);
    QCOMPARE(parents->currentRow(), -1);
    focusOut(name);
    QVERIFY(!Corvel1->SKIP_FLG);

    // Choosing names from the list does: the parent entry and the kind follow the folder.
    name->setCurrentIndex(name->findText("Misc"));
    QCOMPARE(parents->currentItem()->text(), QString("."));
    QVERIFY(!widget<QCheckBox>("CHKBOOK")->isChecked());
    QVERIFY(widget<QCheckBox>("CHKEMAIL")->isChecked());
    name->setCurrentIndex(name->findText("Work"));
    QCOMPARE(parents->currentItem()->text(), QString(" / Projects"));
    QVERIFY(!widget<QCheckBox>("CHKBOOK")->isChecked());
    QVERIFY(widget<QCheckBox>("CHKPASS")->isChecked());
    QVERIFY(!widget<QCheckBox>("CHKEMAIL")->isChecked());

    // A save keeps it where it is; the changed box gives its new kind.
    widget<QCheckBox>("CHKBOOK")->setChecked(true);
    click("TISaveBtn");
    const QString file = root() + "/Samples/FavFolders.cds";
    QCOMPARE(readColumn(file, "Folder"), (QStringList{"Projects", "Misc", "Work"}));
    QCOMPARE(readColumn(file, "ParentFldr"), (QStringList{"", "", "Projects"}));
    QCOMPARE(readColumn(file, "PrntFolderID"), (QStringList{"0", "0", "1"}));
    QCOMPARE(readColumn(file, "BookOrEMail"), (QStringList{"B", "E", "C"}));

    // An empty name puts the parent list on its root entry.
    name->setEditText(QString());
    QCOMPARE(parents->currentRow(), 0);
}

// Of two empty folders that read alike in the parent list, Delete removes the one picked.
void InternetTest::deleteOneOfTwins_data() {
    // Seeded IDs: Home 1, Work 2, Misc 3 under Home, Misc 4 under Work, and Deep 5 and 6 under
    // those. Picking the first "Misc / Deep" must delete 5, and picking the second must delete 6.
    QTest::addColumn<int>("alike");
    QTest::addColumn<QStringList>("left"); // IDs
    QTest::newRow("the first") << 0 << QStringList{"1", "2", "3", "4", "6"};
    QTest::newRow("the second") << 1 << QStringList{"1", "2", "3", "4", "5"};
}

void InternetTest::deleteOneOfTwins() {
    QFETCH(int, alike);
    QFETCH(QStringList, left);
    seed(root(), "FavFolders.cds",
         {folder("", "Home", 0, "B"), folder("", "Work", 0, "B"), folder("Home", "Misc", 1, "B"),
          folder("Work", "Misc", 2, "B"), folder("Misc", "Deep", 3, "B"),
          folder("Misc", "Deep", 4, "B")});
    QVERIFY(logIn());
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    const auto twins = parents->findItems("Misc / Deep", Qt::MatchExactly);
    QCOMPARE(twins.size(), 2);
    parents->setCurrentItem(twins.at(alike));
    setMode(0);
    answerQuestions(mrYes);
    DialogSeam::clearRecords();
    click("TIDelBtn");
    // The question joins parent and name with "/" and no spaces, so it alone cannot show which
    // twin goes.
    QCOMPARE(messages(), QStringList{"Do You want to Delete Parent / Folder Name: Misc/Deep ?"});
    // The IDs are sorted first, so the check does not depend on the table's row order after the
    // delete.
    QStringList ids = column(Corvel1->ClientDataSet13, "ID");
    ids.sort();
    QCOMPARE(ids, left);
    QVERIFY(m_session.program()->errors().isEmpty());
}

// Types a new folder's name after Add, with the keyboard, as the user does.
void addFolder(const QString& name) {
    // selectAll makes the typing replace whatever the combo showed after Add. The focus-out ends
    // the typing, as leaving the field does.
    setMode(0);
    click("TIAddBtn");
    auto* edit = widget<QComboBox>("CMBEdit1")->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, name);
    focusOut(widget<QComboBox>("CMBEdit1"));
}

// Home/Misc/Deep and Work/Misc/Deep (as a favorites import makes them) read alike in the parent
// list; the folder saved hangs under the entry picked, and a folder saved again stays where it is.
void InternetTest::saveUnderOneOfTwinParents_data() {
    // Each row says whether Sub already exists, which "Misc / Deep" entry is picked (-1: none),
    // and the parent ID Sub must end with.
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("alike"); // which of the two "Misc / Deep" entries is picked
    QTest::addColumn<QString>("parentId");
    QTest::newRow("new under the first") << false << 0 << "5";
    QTest::newRow("new under the second") << false << 1 << "6";
    QTest::newRow("saved again under the second") << true << -1 << "6";
}

void InternetTest::saveUnderOneOfTwinParents() {
    QFETCH(bool, existing);
    QFETCH(int, alike);
    QFETCH(QString, parentId);
    QList<Row> tree{folder("", "Home", 0, "B"),     folder("", "Work", 0, "B"),
                    folder("Home", "Misc", 1, "B"), folder("Work", "Misc", 2, "B"),
                    folder("Misc", "Deep", 3, "B"), folder("Misc", "Deep", 4, "B")};
    // An existing Sub already hangs under Deep with ID 6. The CHKPASS click gives its save a
    // change, and the save must keep parent 6, though both Deep entries read alike.
    if (existing)
        tree.append(folder("Deep", "Sub", 6, "B"));
    seed(root(), "FavFolders.cds", tree);
    QVERIFY(logIn());
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    if (existing) {
        pick(widget<QComboBox>("CMBEdit1"), "Sub");
        widget<QCheckBox>("CHKPASS")->click();
    } else {
        addFolder("Sub");
        const auto twins = parents->findItems("Misc / Deep", Qt::MatchExactly);
        QCOMPARE(twins.size(), 2);
        parents->setCurrentItem(twins.at(alike));
    }
    click("TISaveBtn");
    const QString file = root() + "/Samples/FavFolders.cds";
    // Sub was appended last, so the last row holds it in every case.
    QCOMPARE(readColumn(file, "Folder").last(), QString("Sub"));
    QCOMPARE(readColumn(file, "PrntFolderID").last(), parentId);
    QVERIFY(messages().isEmpty());
}

// The reloads after a save or delete move the folder table's cursor; the kind boxes, Edit and
// Save still act on the folder the editor shows.
void InternetTest::editorActsOnTheFolderShown() {
    QVERIFY(logIn());
    const QString file = root() + "/Samples/FavFolders.cds";
    // Two folders are added and saved in turn, so each save reloads the table and moves its cursor
    // before the next action.
    addFolder("Alpha");
    click("TISaveBtn");
    addFolder("Zeta");
    click("TISaveBtn");
    // The EMail click acts on Zeta, the folder just saved, which then holds E while Alpha keeps A.
    widget<QCheckBox>("CHKEMAIL")->click();
    click("TISaveBtn");
    QCOMPARE(readColumn(file, "Folder"), (QStringList{"Alpha", "Zeta"}));
    QCOMPARE(readColumn(file, "BookOrEMail"), (QStringList{"A", "E"}));

    // Picked again from the list, edited and renamed: that folder, and only it, changes.
    auto* name = widget<QComboBox>("CMBEdit1");
    // Zeta's E plus the bookmark box gives A, since bookmarks with mail has no letter of its own.
    // Alpha is then renamed to Beta with its kind kept.
    pick(name, "Zeta");
    widget<QCheckBox>("CHKBOOK")->click();
    click("TISaveBtn");
    pick(name, "Alpha");
    setMode(0);
    click("TIEditBtn");
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), "Beta");
    focusOut(name);
    click("TISaveBtn");
    QCOMPARE(readColumn(file, "Folder"), (QStringList{"Beta", "Zeta"}));
    QCOMPARE(readColumn(file, "BookOrEMail"), (QStringList{"A", "A"}));

    // A nested folder keeps its parent through a kind change after its save.
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    // Child is saved under Beta, and a bookmark-box click then leaves passwords and mail, which
    // gives D; ParentFldr stays "Beta".
    addFolder("Child");
    parents->setCurrentItem(parents->findItems(" / Beta", Qt::MatchExactly).first());
    click("TISaveBtn");
    widget<QCheckBox>("CHKBOOK")->click();
    click("TISaveBtn");
    QCOMPARE(readColumn(file, "Folder"), (QStringList{"Beta", "Zeta", "Child"}));
    QCOMPARE(readColumn(file, "ParentFldr"), (QStringList{"", "", "Beta"}));
    QCOMPARE(readColumn(file, "BookOrEMail"), (QStringList{"A", "A", "D"}));
    QVERIFY(messages().isEmpty());
    QVERIFY(m_session.program()->errors().isEmpty());
}

// What is typed is saved: no completion into an existing name, and Add starts empty.
void InternetTest::folderNamesTakenAsTyped() {
    // One existing folder "Projects" gives a completion target for "Pro" if the combo completed
    // names.
    seed(root(), "FavFolders.cds", {folder("", "Projects", 0, "A")});
    QVERIFY(logIn());
    auto* name = widget<QComboBox>("CMBEdit1");
    setMode(0);
    // Each Add must start with an empty name. "Pro" is saved as typed, though it begins
    // "Projects".
    for (const char* typed : {"Pro", "Work"}) {
        click("TIAddBtn");
        QCOMPARE(name->currentText(), QString());
        QTest::keyClicks(name->lineEdit(), typed);
        click("TISaveBtn");
    }
    const QString file = root() + "/Samples/FavFolders.cds";
    QCOMPARE(readColumn(file, "Folder"), (QStringList{"Projects", "Pro", "Work"}));

    // A rename to the beginning of its own name.
    focusOut(name);
    pick(name, "Work");
    click("TIEditBtn");
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), "Wo");
    click("TISaveBtn");
    QCOMPARE(readColumn(file, "Folder"), (QStringList{"Projects", "Pro", "Wo"}));
    QVERIFY(messages().isEmpty());
}

void InternetTest::folderSaveRefused_data() {
    // Each row gives the folder picked (empty for Add), the parent entry chosen, the name typed,
    // the one message expected (empty: none), and the folder names stored afterwards.
    QTest::addColumn<QString>("picked"); // the folder chosen and edited; none for Add
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("folders");
    const QString exists = "You cannot Save Folder Name. Folder already Present in Parent Folder";
    const QString inUse = "You cannot Delete Parent / Folder Name. Folder Present in Url Database";
    const QStringList seeded = {"Projects", "Work", "Spare", "Used", "Bob's", "Mailed"};
    QTest::newRow("add, top-level name taken") << "" << "." << "Projects" << exists << seeded;
    QTest::newRow("add, nested name taken") << "" << " / Projects" << "Work" << exists << seeded;
    // Work already exists under Projects, so adding another Work at the top level is allowed and
    // is appended.
    QTest::newRow("add, name taken elsewhere")
        << "" << "." << "Work" << "" << seeded + QStringList{"Work"};
    QTest::newRow("rename onto a sibling") << "Spare" << "." << "Used" << exists << seeded;
    QTest::newRow("rename, bookmark in it") << "Used" << "." << "Other" << inUse << seeded;
    QTest::newRow("rename, password in it") << "Bob's" << "." << "Other" << inUse << seeded;
    QTest::newRow("rename, mail in it") << "Mailed" << "." << "Other" << inUse << seeded;
    QTest::newRow("rename, subfolder in it") << "Projects" << "." << "Other" << inUse << seeded;
    // "Used" is moved under Spare with its name kept; the bookmark in it refuses the move with the
    // same in-use message as a rename.
    QTest::newRow("move, bookmark in it") << "Used" << " / Spare" << "Used" << inUse << seeded;
    QTest::newRow("rename, empty folder")
        << "Spare" << "." << "Other" << ""
        << QStringList{"Projects", "Work", "Other", "Used", "Bob's", "Mailed"};
}

void InternetTest::folderSaveRefused() {
    QFETCH(QString, picked);
    QFETCH(QString, parent);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QStringList, folders);
    seed(root(), "FavFolders.cds",
         {folder("", "Projects", 0, "A"), folder("Projects", "Work", 1, "A"),
          folder("", "Spare", 0, "A"), folder("", "Used", 0, "A"), folder("", "Bob's", 0, "A"),
          folder("", "Mailed", 0, "A")});
    // The bookmark, password and mail each name their folder by name alone, which makes Used,
    // Bob's and Mailed in use. Projects is in use through its subfolder Work.
    seed(root(), "Urls.cds", {{{"URL", "https://used.example/"}, {"Folder", "Used"}}});
    seed(root(), "Passwords.cds", {{{"URLPassLoct", "https://bob.example/"}, {"Folder", "Bob's"}}});
    seed(root(), "EMail.cds", {{{"Subject", "kept"}, {"Folder", "Mailed"}}});
    QVERIFY(logIn());
    auto* name = widget<QComboBox>("CMBEdit1");
    setMode(0);
    if (picked.isEmpty()) {
        click("TIAddBtn");
    } else {
        pick(name, picked);
        // The mail box clear: a rename must not strand saved mail either.
        widget<QCheckBox>("CHKEMAIL")->setChecked(false);
        click("TIEditBtn");
        name->lineEdit()->selectAll();
    }
    QTest::keyClicks(name->lineEdit(), typed);
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    // The parent is chosen after the typing, so the save sees both the typed name and this parent.
    parents->setCurrentItem(parents->findItems(parent, Qt::MatchExactly).first());
    DialogSeam::clearRecords();
    click("TISaveBtn");

    // A refusal shows one message and leaves the stored names as seeded; an accepted save shows
    // none. In both cases typing ends and nothing is logged.
    QCOMPARE(messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(readColumn(root() + "/Samples/FavFolders.cds", "Folder"), folders);
    QVERIFY(!Corvel1->SKIP_FLG);
    QVERIFY(m_session.program()->errors().isEmpty());
}

// After a delete, neither the editor nor any group selector offers what was deleted.
void InternetTest::deleteClearsEditorAndGroupSelectors() {
    // Old is picked and then deleted while its parent entry is selected. The name box must then be
    // empty.
    seed(root(), "FavFolders.cds", {folder("", "Old", 0, "A"), folder("", "Keep", 0, "B")});
    QVERIFY(logIn());
    answerQuestions(mrYes);
    auto* name = widget<QComboBox>("CMBEdit1");
    pick(name, "Old");
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    parents->setCurrentItem(parents->findItems(" / Old", Qt::MatchExactly).first());
    click("TIDelBtn");
    QCOMPARE(name->currentText(), QString());
    QCOMPARE(column(Corvel1->ClientDataSet13, "Folder"), QStringList{"Keep"});
    // With no folder shown, the EMail click and Save change nothing: Old does not come back, and
    // Keep keeps kind B.
    widget<QCheckBox>("CHKEMAIL")->click();
    click("TISaveBtn");
    QCOMPARE(column(Corvel1->ClientDataSet13, "Folder"), QStringList{"Keep"});
    QCOMPARE(column(Corvel1->ClientDataSet13, "BookOrEMail"), QStringList{"B"});

    // The group is picked, then deleted in mode 1 with Yes. All five selectors, one of them on the
    // options form, must drop it.
    pick(widget<QComboBox>("CMBGROUP1"), "Music");
    setMode(1);
    click("TIDelBtn");
    for (QComboBox* selector :
         {widget<QComboBox>("CMBGROUP"), SetOptn1->CMBGROUP, widget<QComboBox>("CMBGROUP1"),
          widget<QComboBox>("CMBGROUP2"), widget<QComboBox>("CMBGROUP3")})
        QCOMPARE(selector->findText("Music"), -1);
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::folderNameRefused_data() {
    // A space, a period or a slash anywhere in the name is refused with the same message.
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << "My Folder";
    QTest::newRow("period") << "a.b";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("several") << "a b.c/d e";
}

void InternetTest::folderNameRefused() {
    QFETCH(QString, name);
    QVERIFY(logIn());
    setMode(0);
    click("TIAddBtn");
    // setEditText puts the whole name in at once, without key events.
    widget<QComboBox>("CMBEdit1")->setEditText(name);
    click("TISaveBtn");
    QCOMPARE(messages(),
             QStringList{"You cannot use Backslash or Period or Blanks in Folder Name"});
    QVERIFY(!Corvel1->SKIP_FLG);
    // After the refusal the new record is still in Insert and nothing is written, so the corrected
    // name below goes into that same record.
    QCOMPARE(Corvel1->ClientDataSet13->State(), DataSetState::Insert);
    QVERIFY(readColumn(root() + "/Samples/FavFolders.cds", "Folder").isEmpty());

    // Corrected, the same pending record is saved.
    widget<QComboBox>("CMBEdit1")->setEditText("Fixed");
    click("TISaveBtn");
    QCOMPARE(readColumn(root() + "/Samples/FavFolders.cds", "Folder"), QStringList{"Fixed"});
}

void InternetTest::folderDelete_data() {
    // Each row gives the parent list entry picked, the EMail box state, the answer given, the one
    // message expected and the sorted folder names left.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("emailBox");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left");
    const QStringList all = {"Bob's", "Mailed", "Projects", "Spare", "Used", "Work"};
    const QString inUse = "You cannot Delete Parent / Folder Name. Folder Present in Url Database";
    const QString ask = "Do You want to Delete Parent / Folder Name: ";
    // A top-level folder is named "/Spare" in the question, with an empty parent before the slash.
    QTest::newRow("top-level, yes") << " / Spare" << true << int(mrYes) << ask + "/Spare ?"
                                    << QStringList{"Bob's", "Mailed", "Projects", "Used", "Work"};
    QTest::newRow("subfolder in it") << " / Projects" << true << int(mrYes) << inUse << all;
    // A bookmark with the folder name Work exists, but under the parent Other, so it does not keep
    // Projects / Work from being deleted.
    QTest::newRow("nested, yes") << "Projects / Work" << true << int(mrYes)
                                 << ask + "Projects/Work ?"
                                 << QStringList{"Bob's", "Mailed", "Projects", "Spare", "Used"};
    QTest::newRow("nested, no") << "Projects / Work" << true << int(mrNo) << ask + "Projects/Work ?"
                                << all;
    // The root entry is asked about as "./.", but even with Yes no folder goes.
    QTest::newRow("root entry") << "." << true << int(mrYes) << ask + "./. ?" << all;
    QTest::newRow("bookmark in it") << " / Used" << true << int(mrYes) << inUse << all;
    QTest::newRow("password in it, quote in name")
        << " / Bob's" << true << int(mrYes) << inUse << all;
    QTest::newRow("mail in it") << " / Mailed" << true << int(mrYes) << inUse << all;
    // With the EMail box clear, the mail filed in Mailed does not keep the folder from being
    // deleted.
    QTest::newRow("mail in it, EMail box clear")
        << " / Mailed" << false << int(mrYes) << ask + "/Mailed ?"
        << QStringList{"Bob's", "Projects", "Spare", "Used", "Work"};
}

void InternetTest::folderDelete() {
    QFETCH(QString, entry);
    QFETCH(bool, emailBox);
    QFETCH(int, reply);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    seed(root(), "FavFolders.cds",
         {folder("", "Projects", 0, "A"), folder("Projects", "Work", 1, "A"),
          folder("", "Used", 0, "A"), folder("", "Bob's", 0, "A"), folder("", "Mailed", 0, "A"),
          folder("", "Spare", 0, "A")});
    // A bookmark in Used, and one in a folder Work elsewhere that must not count.
    seed(root(), "Urls.cds",
         {{{"URL", "https://used.example/"}, {"Folder", "Used"}},
          {{"URL", "https://other.example/"}, {"ParentFldr", "Other"}, {"Folder", "Work"}}});
    seed(root(), "Passwords.cds", {{{"URLPassLoct", "https://bob.example/"}, {"Folder", "Bob's"}}});
    seed(root(), "EMail.cds", {{{"Subject", "kept"}, {"Folder", "Mailed"}}});
    QVERIFY(logIn());
    // The bookmark table's index, filter and filter switch are recorded, so the check below shows
    // that the in-use test leaves them as they were.
    auto* urls = Corvel1->ClientDataSet2;
    const QString urlIndex = urls->IndexFieldNames();
    const QString urlFilter = urls->Filter();
    const bool urlFiltered = urls->Filtered();

    widget<QCheckBox>("CHKEMAIL")->setChecked(emailBox);
    auto* parents = widget<QListWidget>("LISTPTFLDR");
    const auto found = parents->findItems(entry, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    parents->setCurrentItem(found.first());
    setMode(0);
    answerQuestions(reply);
    DialogSeam::clearRecords();
    click("TIDelBtn");

    QCOMPARE(messages(), QStringList{message});
    QStringList names = column(Corvel1->ClientDataSet13, "Folder");
    names.sort();
    QCOMPARE(names, left);
    // The parent list holds one entry per folder left, plus the root entry.
    QCOMPARE(texts(parents).size(), left.size() + 1);
    QCOMPARE(urls->IndexFieldNames(), urlIndex);
    QCOMPARE(urls->Filter(), urlFilter);
    QCOMPARE(urls->Filtered(), urlFiltered);
    QVERIFY(m_session.program()->errors().isEmpty());
}

// A name longer than the field is cut as it is typed: saved twice under one parent, the second
// save is refused, and the editor goes on acting on the folder saved.
void InternetTest::longFolderNameSavedTwice() {
    QVERIFY(logIn());
    const QString file = root() + "/Samples/FavFolders.cds";
    // 120 characters are typed and 100 are kept: the name box stops taking keys at the field's
    // width.
    const QString typed = QString("abcdefghij").repeated(12);
    const QString stored = QString("abcdefghij").repeated(10);
    addFolder(typed);
    QCOMPARE(widget<QComboBox>("CMBEdit1")->currentText(), stored);
    click("TISaveBtn");
    QCOMPARE(readColumn(file, "Folder"), QStringList{stored});
    // The EMail click after the save acts on the folder just saved, which gets kind E.
    widget<QCheckBox>("CHKEMAIL")->click();
    click("TISaveBtn");
    QCOMPARE(readColumn(file, "BookOrEMail"), QStringList{"E"});

    // The same 120 characters typed again are cut to the same 100, under the same parent, so the
    // save is refused and only one row exists.
    addFolder(typed);
    DialogSeam::clearRecords();
    click("TISaveBtn");
    QCOMPARE(messages(),
             QStringList{"You cannot Save Folder Name. Folder already Present in Parent Folder"});
    QCOMPARE(readColumn(file, "Folder"), QStringList{stored});
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::deleteActsOnTheFolderShown_data() {
    // Each row gives the folder picked, whether a bookmark sits in Kid, the parent entry that
    // picking selects, the one message expected and the folders left.
    QTest::addColumn<QString>("picked");
    QTest::addColumn<bool>("bookmarkInKid");
    QTest::addColumn<QString>("parentEntry"); // selected when the folder is picked
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left");
    const QString inUse = "You cannot Delete Parent / Folder Name. Folder Present in Url Database";
    // Kid is empty, so the question names it as "Emptyparent/Kid" and Yes deletes it.
    QTest::newRow("empty subfolder") << "Kid" << false << " / Emptyparent"
                                     << "Do You want to Delete Parent / Folder Name: Emptyparent/Kid ?"
                                     << QStringList{"Emptyparent"};
    QTest::newRow("subfolder with a bookmark")
        << "Kid" << true << " / Emptyparent" << inUse << QStringList{"Emptyparent", "Kid"};
    // Emptyparent holds Kid, so the delete is refused even though no bookmark sits in either.
    QTest::newRow("parent of a subfolder")
        << "Emptyparent" << false << "." << inUse << QStringList{"Emptyparent", "Kid"};
}

void InternetTest::deleteActsOnTheFolderShown() {
    QFETCH(QString, picked);
    QFETCH(bool, bookmarkInKid);
    QFETCH(QString, parentEntry);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    seed(root(), "FavFolders.cds",
         {folder("", "Emptyparent", 0, "A"), folder("Emptyparent", "Kid", 1, "A")});
    if (bookmarkInKid)
        seed(root(), "Urls.cds",
             {{{"URL", "https://kid.example/"}, {"ParentFldr", "Emptyparent"}, {"Folder", "Kid"}}});
    QVERIFY(logIn());
    // Picking the folder selects its parent entry. Delete must act on the picked folder, not on
    // the folder the parent entry names.
    pick(widget<QComboBox>("CMBEdit1"), picked);
    QCOMPARE(widget<QListWidget>("LISTPTFLDR")->currentItem()->text(), parentEntry);
    setMode(0);
    answerQuestions(mrYes);
    DialogSeam::clearRecords();
    click("TIDelBtn");

    QCOMPARE(messages(), QStringList{message});
    QCOMPARE(column(Corvel1->ClientDataSet13, "Folder"), left);
    QVERIFY(m_session.program()->errors().isEmpty());
}

// Undo after a refused rename shows the folder as stored, so that its next change is saved.
void InternetTest::undoAfterRefusedRename() {
    // Used has a bookmark in it, so renaming it to Other is refused.
    seed(root(), "FavFolders.cds", {folder("", "Spare", 0, "A"), folder("", "Used", 0, "A")});
    seed(root(), "Urls.cds", {{{"URL", "https://used.example/"}, {"Folder", "Used"}}});
    QVERIFY(logIn());
    auto* name = widget<QComboBox>("CMBEdit1");
    pick(name, "Used");
    setMode(0);
    click("TIEditBtn");
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), "Other");
    focusOut(name);
    DialogSeam::clearRecords();
    click("TISaveBtn");
    QCOMPARE(messages(),
             QStringList{"You cannot Delete Parent / Folder Name. Folder Present in Url Database"});

    // Undo shows Used again, under the root, with its stored kind A, so the bookmark box reads
    // checked.
    click("TIUndoBtn");
    QCOMPARE(name->currentText(), QString("Used"));
    QCOMPARE(widget<QListWidget>("LISTPTFLDR")->currentItem()->text(), QString("."));
    QVERIFY(widget<QCheckBox>("CHKBOOK")->isChecked());
    DialogSeam::clearRecords();
    // Clearing the bookmark box leaves passwords and mail, which gives D. The save goes through
    // without a message, and the name stays Used.
    widget<QCheckBox>("CHKBOOK")->click();
    click("TISaveBtn");
    QVERIFY(messages().isEmpty());
    const QString file = root() + "/Samples/FavFolders.cds";
    QCOMPARE(readColumn(file, "Folder"), (QStringList{"Spare", "Used"}));
    QCOMPARE(readColumn(file, "BookOrEMail"), (QStringList{"A", "D"}));
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::nothingToActOn() {
    QVERIFY(logIn());
    answerQuestions(mrYes);
    // Nothing is selected in the parent list or the group combo.
    widget<QListWidget>("LISTPTFLDR")->setCurrentRow(-1);
    auto* groups = widget<QComboBox>("CMBGROUP1");
    {
        // The blocker keeps the group combo's index-change handlers from running while it is
        // cleared.
        const QSignalBlocker quiet(groups);
        groups->setCurrentIndex(-1);
    }
    // Delete in every mode and Save in the group and engine modes find nothing to act on: nothing
    // is asked, all 13 default groups remain, and nothing is logged.
    for (int mode = 0; mode < 3; ++mode) {
        setMode(mode);
        click("TIDelBtn");
    }
    setMode(1);
    click("TISaveBtn");
    setMode(2);
    click("TISaveBtn");
    QVERIFY(messages().isEmpty());
    QCOMPARE(Corvel1->ClientDataSet8->RecordCount(), 13);
    QVERIFY(!Corvel1->SKIP_FLG);
    QVERIFY(m_session.program()->errors().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Groups and priorities

void InternetTest::groupAddedAndSelectorsRefilled_data() {
    // Names that begin with an existing group's name, or that one begins, must still be added as
    // groups of their own.
    QTest::addColumn<QString>("name");
    QTest::newRow("new name") << "Zoo";
    QTest::newRow("begins with another group's name") << "Arts";
    QTest::newRow("another group's name begins with it") << "Mus";
}

void InternetTest::groupAddedAndSelectorsRefilled() {
    QFETCH(QString, name);
    QVERIFY(logIn());
    setMode(1);
    click("TIAddBtn");
    QTest::keyClicks(widget<QComboBox>("CMBGROUP1")->lineEdit(), name);
    QTest::keyClicks(widget<QLineEdit>("Edit2"), "Added here");
    // Save adds the group with its description and refills every group selector.
    click("TISaveBtn");

    QStringList expected = kDefaultGroups;
    expected.append(name);
    expected.sort();
    // The new name sits in sorted place in all five selectors, the one on the options form
    // included.
    for (QComboBox* selector :
         {widget<QComboBox>("CMBGROUP"), SetOptn1->CMBGROUP, widget<QComboBox>("CMBGROUP1"),
          widget<QComboBox>("CMBGROUP2"), widget<QComboBox>("CMBGROUP3")})
        QCOMPARE(items(selector), expected);
    // Locate makes the new group current, so Fields(2) is its description; Fields(3) must have
    // been filled by the save.
    QVERIFY(Corvel1->ClientDataSet8->Locate("GroupName", name));
    QCOMPARE(Corvel1->ClientDataSet8->Fields(2)->AsString(), QString("Added here"));
    QVERIFY(!Corvel1->ClientDataSet8->Fields(3)->AsString().isEmpty());
    QVERIFY(!Corvel1->SKIP_FLG);
}

void InternetTest::choosingGroupsRenamesNothing() {
    QVERIFY(logIn());
    auto* groups = widget<QComboBox>("CMBGROUP1");
    // Picking a group puts the group table in Edit on that group.
    pick(groups, "Art");
    QCOMPARE(Corvel1->ClientDataSet8->Fields(1)->AsString(), QString("Art"));
    QCOMPARE(Corvel1->ClientDataSet8->State(), DataSetState::Edit);
    // Picking a second group must not write the first one's name over it.
    pick(groups, "Music");
    QCOMPARE(Corvel1->ClientDataSet8->Fields(1)->AsString(), QString("Music"));
    setMode(1);
    click("TISaveBtn");
    // Save after the picks leaves the group names exactly as seeded.
    QCOMPARE(column(Corvel1->ClientDataSet8, "GroupName"), kDefaultGroups);
}

void InternetTest::groupSaveKeepsItCurrent_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("short name") << "Kunst"
                                << "Kunst";
    // 27 characters are typed and the first 25 are kept.
    QTest::newRow("longer than the field") << "KunstUndKulturDerGegenwart2"
                                           << "KunstUndKulturDerGegenwar";
}

// After a save the editor shows the group saved: Edit and Save change that group.
void InternetTest::groupSaveKeepsItCurrent() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QVERIFY(logIn());
    auto* groups = widget<QComboBox>("CMBGROUP1");
    auto* description = widget<QLineEdit>("Edit2");
    setMode(1);
    click("TIAddBtn");
    QTest::keyClicks(groups->lineEdit(), typed);
    QTest::keyClicks(description, "Bilder");
    // After the save the name box shows the stored, possibly cut, name.
    click("TISaveBtn");
    QCOMPARE(groups->currentText(), stored);
    QCOMPARE(description->text(), QString("Bilder"));

    // Edit and Save change the description of the group just saved, not of some other row.
    click("TIEditBtn");
    description->selectAll();
    QTest::keyClicks(description, "Gemaelde");
    click("TISaveBtn");
    QStringList names = kDefaultGroups;
    names.append(stored);
    names.sort();
    QCOMPARE(column(Corvel1->ClientDataSet8, "GroupName"), names);
    // The new group's row is found by its sorted place. The Videos row keeps its default
    // description, so only the new group changed.
    const int kunst = int(names.indexOf(stored));
    QCOMPARE(column(Corvel1->ClientDataSet8, "Description").at(kunst), QString("Gemaelde"));
    QCOMPARE(column(Corvel1->ClientDataSet8, "Description").last(), QString("Videos Description"));
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::groupDelete_data() {
    // Each row gives the group, the answer given, the one message expected and whether the group
    // goes. Art, Business and Computers are in use by a bookmark, a password and a list.
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("deleted");
    const QString inUse = "You cannot Delete Group Name. Group Present in Url Databases.";
    QTest::newRow("used by a bookmark") << "Art" << int(mrYes) << inUse << false;
    QTest::newRow("used by a password") << "Business" << int(mrYes) << inUse << false;
    QTest::newRow("used by a list") << "Computers" << int(mrYes) << inUse << false;
    QTest::newRow("no") << "Music" << int(mrNo) << "Do You want to Group Name: Music ?" << false;
    QTest::newRow("yes") << "Music" << int(mrYes) << "Do You want to Group Name: Music ?" << true;
}

void InternetTest::groupDelete() {
    QFETCH(QString, group);
    QFETCH(int, reply);
    QFETCH(QString, message);
    QFETCH(bool, deleted);
    // One record in each of three tables refers to a group by name; each makes that group in use.
    seed(root(), "Urls.cds", {{{"URL", "https://a.example/"}, {"Group", "Art"}}});
    seed(root(), "Passwords.cds", {{{"URLPassLoct", "https://b.example/"}, {"Group", "Business"}}});
    seed(root(), "Lists.cds", {{{"ListName", "Daily"}, {"Group", "Computers"}}});
    QVERIFY(logIn());
    pick(widget<QComboBox>("CMBGROUP1"), group);
    // A new record becomes current; the box still names the chosen group.
    setMode(1);
    click("TIAddBtn");
    QCOMPARE(Corvel1->ClientDataSet8->State(), DataSetState::Insert);
    answerQuestions(reply);
    DialogSeam::clearRecords();
    click("TIDelBtn");

    QCOMPARE(messages(), QStringList{message});
    QStringList expected = kDefaultGroups;
    if (deleted)
        expected.removeOne(group);
    QCOMPARE(column(Corvel1->ClientDataSet8, "GroupName"), expected);
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::groupOfAnExistingNameRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("a default group's name") << "Music";
    // The 33 typed characters are cut to 25, which gives the name of the group saved first.
    QTest::newRow("cut to the field, a group's name") << "Gruppe_mit_sehr_langem_Namen_0123";
}

// Two groups of one name could not be told apart in the selectors, nor by a delete.
void InternetTest::groupOfAnExistingNameRefused() {
    QFETCH(QString, typed);
    QVERIFY(logIn());
    auto* groups = widget<QComboBox>("CMBGROUP1");
    setMode(1);
    click("TIAddBtn");
    // The first save stores the name cut to its first 25 characters, as expected below.
    QTest::keyClicks(groups->lineEdit(), "Gruppe_mit_sehr_langem_Namen_0123");
    click("TISaveBtn");
    QStringList expected = kDefaultGroups;
    expected.append("Gruppe_mit_sehr_langem_Na");
    expected.sort();
    QCOMPARE(column(Corvel1->ClientDataSet8, "GroupName"), expected);

    DialogSeam::clearRecords();
    // A second group of the same name is refused with one message, and the table stays as it was.
    click("TIAddBtn");
    QTest::keyClicks(groups->lineEdit(), typed);
    click("TISaveBtn");
    QCOMPARE(messages(),
             QStringList{"You cannot Save Group Name. Group Name already Present."});
    QCOMPARE(column(Corvel1->ClientDataSet8, "GroupName"), expected);
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::prioritiesFillFourSelectors() {
    QVERIFY(logIn());
    // The ten labels in order, each with a two-digit number in front, so text order is number
    // order.
    const QStringList labels = {"01-Must Delete",
                                "02-Need to Delete",
                                "03-Keep, but seldom use",
                                "04-Keep, of little Value",
                                "05-Keep",
                                "06-Keep, more Valuable",
                                "07-Valuable",
                                "08-Considerable Valuable",
                                "09-Very Valuable",
                                "10-Extremely Valuable"};
    // All four selectors get the same list, one of them on the options form.
    for (QComboBox* selector : {widget<QComboBox>("CMBPRIORTY"), widget<QComboBox>("CMBPRIORTY2"),
                                widget<QComboBox>("CMBPRIORTY3"), SetOptn1->CMBPRIORITY})
        QCOMPARE(items(selector), labels);
}

// ---------------------------------------------------------------------------------------------
// Search engines

void InternetTest::searchEngineListSaveAndDelete() {
    // The engines get IDs 1 to 3 in row order: Beta, one with no address, and Alpha.
    seed(root(), "Search.cds",
         {{{"SearchName", "Beta"}, {"SearchURL", "https://beta.example/?q="}},
          {{"SearchName", "No address"}},
          {{"SearchName", "Alpha"}, {"SearchURL", "https://alpha.example/?q="}}});
    QVERIFY(logIn());
    // The list is sorted by name, each name padded with ten spaces, and the engine with no address
    // is left out. The roles carry each engine's address and ID, and Beta's row starts current.
    Corvel1->LoadSearchList();
    auto* engines = widget<QListWidget>("CMBSEARCHENG");
    QCOMPARE(texts(engines), (QStringList{"          Alpha", "          Beta"}));
    QCOMPARE(engines->item(0)->data(TCorvel1::SearchURLRole).toString(),
             QString("https://alpha.example/?q="));
    QCOMPARE(engines->item(0)->data(TCorvel1::SearchIDRole).toInt(), 3);
    QCOMPARE(engines->currentRow(), 1);

    // The entry and its record chosen, a new description saved; the name is stored trimmed.
    auto* search = Corvel1->ClientDataSet12;
    // The list entry and the record are both set to Alpha, since Save writes the table's current
    // record.
    engines->setCurrentRow(0);
    QVERIFY(search->Locate("ID", 3));
    setMode(2);
    click("TIEditBtn");
    QTest::keyClicks(widget<QLineEdit>("Edit3"), "Finds things");
    click("TISaveBtn");
    // The name is stored without the list's padding (field 1), and the new description goes into
    // field 4.
    QCOMPARE(search->State(), DataSetState::Browse);
    QCOMPARE(search->Fields(1)->AsString(), QString("Alpha"));
    QCOMPARE(search->Fields(4)->AsString(), QString("Finds things"));

    // Another engine's entry selected does not rename the record being saved.
    engines->setCurrentRow(1);
    click("TIEditBtn");
    click("TISaveBtn");
    QCOMPARE(search->Fields(1)->AsString(), QString("Alpha"));

    // Delete asks about the current record, without a blank before the question mark.
    answerQuestions(mrNo);
    click("TIDelBtn");
    QCOMPARE(messages(), QStringList{"Do You want to Delete Search URL: Alpha?"});
    QCOMPARE(search->RecordCount(), 3);
    answerQuestions(mrYes);
    click("TIDelBtn");
    QCOMPARE(column(search, "SearchName"), (QStringList{"No address", "Beta"}));
    QVERIFY(m_session.program()->errors().isEmpty());
}

void InternetTest::searchEngineIcons() {
    // Two engines and a 32 x 32 red picture on disk. The file-dialog hook always answers with its
    // path.
    seed(root(), "Search.cds",
         {{{"SearchName", "Alpha"}, {"SearchURL", "https://alpha.example/?q="}},
          {{"SearchName", "Beta"}, {"SearchURL", "https://beta.example/?q="}}});
    const QString picture = root() + "/engine.png";
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    QVERIFY(logIn());
    Corvel1->LoadSearchList();
    DialogSeam::setFileAnswer([picture](const QString&, const QString&) { return picture; });

    // The icon button stores the file for the selected engine and refills the list.
    auto* engines = widget<QListWidget>("CMBSEARCHENG");
    // Row 0 is Alpha, because the list is sorted by name.
    engines->setCurrentRow(0);
    click("TISrhIconBtn");
    auto* search = Corvel1->ClientDataSet12;
    QVERIFY(search->Locate("SearchURL", "https://alpha.example/?q="));
    // Field 3 holds the picture's path for Alpha only. The refilled list shows an icon for Alpha
    // alone.
    QCOMPARE(search->Fields(3)->AsString(), picture);
    QVERIFY(search->Locate("SearchURL", "https://beta.example/?q="));
    QVERIFY(search->Fields(3)->IsNull());
    QVERIFY(!engines->item(0)->icon().isNull());
    QVERIFY(engines->item(1)->icon().isNull());

    // A double click on the icon field fills it; the record takes it when saved.
    auto* iconField = widget<QLineEdit>("Edit30");
    // A double click on the field asks for a file and puts the answer in it. Save then writes it
    // into the current record.
    QTest::mouseDClick(iconField, Qt::LeftButton);
    QCOMPARE(iconField->text(), picture);
    setMode(2);
    click("TISaveBtn");
    QCOMPARE(search->Fields(3)->AsString(), picture);
    // The button's filter and the field's differ in the blank after the first "Icons".
    const QString others =
        ";;Other Picture Files (*.jpg *.png *.tif *.tiff *.Jp2 *.pds *.gif *.wmf)";
    const QStringList filters{"Bitmaps (*.bmp);;Icons (*.ico *.icns)" + others,
                              "Bitmaps (*.bmp);;Icons  (*.ico *.icns)" + others};
    QStringList asked;
    // Only the open-file requests are compared: both use the same caption and preselected filter,
    // and they come in order, button first.
    for (const auto& r : DialogSeam::records()) {
        if (r.kind != "open")
            continue;
        QCOMPARE(r.text, QString("Select Icon or Picture"));
        QCOMPARE(r.selectedFilter, QString("Bitmaps (*.bmp)"));
        asked.append(r.filter);
    }
    QCOMPARE(asked, filters);
    QVERIFY(m_session.program()->errors().isEmpty());
}

// An engine dragged from a page often comes with a line break or a tab: the name and the
// address are kept on one line, as any dropped address.
void InternetTest::droppedEngineIsOneLine_data() {
    // Each row gives the dropped text and the address stored, which must also be the name. Text of
    // line breaks only stores nothing.
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QStringList>("stored"); // the address, which is the name too
    QTest::newRow("line break at the end") << "https://find.example/?q=\r\n"
                                           << QStringList{"https://find.example/?q="};
    QTest::newRow("line break inside") << "https://find.exa\nmple/?q="
                                       << QStringList{"https://find.example/?q="};
    QTest::newRow("tab before") << "\thttps://find.example/?q=" << QStringList{"https://find.example/?q="};
    QTest::newRow("line breaks only") << "\r\n\n" << QStringList{};
}

void InternetTest::droppedEngineIsOneLine() {
    QFETCH(QString, dropped);
    QFETCH(QStringList, stored);
    QVERIFY(logIn());
    auto* engines = widget<QListWidget>("CMBSEARCHENG");
    // The text is wrapped as a dropped link. Any action other than IgnoreAction means the drop was
    // taken, even in the row that stores nothing.
    auto data = linkAsText(dropped);
    QVERIFY(dropOn(engines, data.get()) != Qt::IgnoreAction);
    const QString file = root() + "/Samples/Search.cds";
    QCOMPARE(readColumn(file, "SearchURL"), stored);
    QCOMPARE(readColumn(file, "SearchName"), stored);
    QCOMPARE(m_session.program()->errors(), QStringList());
    // The same engine dropped again without the line break is the same engine.
    if (!stored.isEmpty()) {
        // Dropping the clean address again matches the stored engine, so the table and the list
        // still hold one.
        QVERIFY(dropOn(engines, linkAsText(stored.first()).get()) != Qt::IgnoreAction);
        QCOMPARE(readColumn(file, "SearchURL"), stored);
        QCOMPARE(engines->count(), 1);
    }
}

QTEST_MAIN(InternetTest)
#include "tst_internet.moc"
