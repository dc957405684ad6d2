// The bookmark tab: links dropped on it, the editor's buttons, the step that completes every
// posted bookmark, and the "Add" button with its dialog, driven through the real main window.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "organizer/AddURL.h"
#include "organizer/HTMLExt.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>

namespace {
// Exercises the bookmark tab of the main window and its data set ClientDataSet2: display names
// derived from URLs, links dropped as text or as file names on every drop target, the folder
// fields a save writes, the editor's buttons, the delete question, the icon chooser and the Add
// button with its dialog. Most cases build a Fixture, which writes folder, bookmark and list
// tables under a temporary data root, pins Clock to kNow and logs in through ProgramUnderTest; its
// destructor closes the program before unpinning the clock. Results are read both from the open
// data set, which may hold unposted changes, and from the table files on disk. Dialog answers come
// from DialogSeam, set before the click that asks.
const QDateTime kNow(QDate(2024, 3, 4), QTime(5, 6, 7));
const QString kExample = QStringLiteral("https://www.example.com/");

// Folders: Projects (all tabs, ID 1) with Work (bookmarks, ID 2) under it, and MailOnly (ID 3),
// which the bookmark tab does not list.
void writeFolders(const QString& root) {
    // Columns are parent name, folder name, the parent's ID (0 at the top), a timestamp and a
    // letter code; IDs follow row order, so Work's parent ID 1 ties it to Projects.
    writeTable(root + "/Samples/FavFolders.cds", "FavFolders.cds",
               {{QVariant(), "Projects", 0, kNow, "A"},
                {"Projects", "Work", 1, kNow, "B"},
                {QVariant(), "MailOnly", 0, kNow, "E"}});
}

// Home/Misc/Deep (IDs 1, 2, 3) and Work/Misc/Deep (IDs 4, 5, 6): two folders of one parent
// name and one name, listed on every tab.
const QList<QVariantList> kTwinFolders{
    {QVariant(), "Home", 0, kNow, "A"}, {"Home", "Misc", 1, kNow, "A"},
    {"Misc", "Deep", 2, kNow, "A"},     {QVariant(), "Work", 0, kNow, "A"},
    {"Work", "Misc", 4, kNow, "A"},     {"Misc", "Deep", 5, kNow, "A"}};

struct Bookmark {
    // Unset parent, folder and folder ID stay null in the table, which the tab shows as a bookmark
    // outside every listed folder.
    QString name, url;
    QVariant parent = QVariant(), folder = QVariant(), folderId = QVariant();
};

void writeBookmarks(const QString& root, const QList<Bookmark>& marks) {
    // Each bookmark fills twelve columns: the URL twice, group "Art" and priority "05-Keep" for
    // every row, and the folder triple last.
    QList<QVariantList> rows;
    for (const Bookmark& b : marks)
        rows.append({b.name, b.url, b.url, QVariant(), "Art", "05-Keep", QVariant(), QVariant(),
                     QVariant(), b.parent, b.folder, b.folderId});
    writeTable(root + "/Samples/Urls.cds", "Urls.cds", rows);
}

// A data root with the folders, the given bookmarks and lists (without pages), logged in as
// "Samples".
class Fixture {
public:
    explicit Fixture(std::initializer_list<Bookmark> marks = {}, const QStringList& lists = {},
                     const QList<QVariantList>& folders = {}) {
        // The clock is pinned before any table is written and before log-in, so start-up
        // timestamps use it as well.
        Clock::setNow(kNow);
        QDir().mkpath(root.file("Samples"));
        // The default folders are written only when no folder rows are given; bookmark and list
        // tables only when rows are given, so a bare Fixture starts without Urls.cds.
        if (folders.isEmpty())
            writeFolders(root.path());
        else
            writeTable(root.file("Samples/FavFolders.cds"), "FavFolders.cds", folders);
        if (marks.size() > 0)
            writeBookmarks(root.path(), QList<Bookmark>(marks));
        if (!lists.isEmpty()) {
            QList<QVariantList> rows;
            for (const QString& list : lists)
                rows.append({list, list + " pages"});
            writeTable(root.file("Samples/Lists.cds"), "Lists.cds", rows);
        }
        program = std::make_unique<ProgramUnderTest>();
        loggedIn = program->showAndLogIn();
    }
    ~Fixture() {
        // The program is destroyed first, while the clock is still pinned, so anything written on
        // close carries kNow.
        program.reset();
        Clock::setNow(QDateTime());
    }
    QString urlsFile() const { return root.file("Samples/Urls.cds"); }
    // The live bookmark data set; field() reads its current record, which may be in Edit or Insert
    // state.
    TClientDataSet* urls() const { return Corvel1->ClientDataSet2; }
    QString field(const QString& name) const { return urls()->FieldByName(name)->AsString(); }
    // The current record's ParentFldr, Folder and FolderID.
    QStringList folderFields() const {
        return {field("ParentFldr"), field("Folder"), field("FolderID")};
    }

    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    bool loggedIn = false;
};

QWidget* dropTarget(const QString& name) {
    // Tiles and memo take drops on their viewports; any other name is looked up as a child widget
    // of the main window.
    if (name == "tiles")
        return Corvel1->TileList2->viewport();
    if (name == "memo")
        return Corvel1->Memo1->viewport();
    return Corvel1->findChild<QWidget*>(name);
}

void selectFolderEntry(const QString& text) {
    selectEntry(Corvel1->LISTUFLDR, text);
}

QString selectedFolderEntry() {
    return selectedEntry(Corvel1->LISTUFLDR);
}

QStringList folderEntries() {
    QStringList texts;
    for (int i = 0; i < Corvel1->LISTUFLDR->count(); ++i)
        texts.append(Corvel1->LISTUFLDR->item(i)->text());
    return texts;
}

// The user picks a group in the Internet tab's group box (-1: none).
void chooseGroup(int index) {
    QComboBox* box = Corvel1->CMBGROUP1;
    // Index -1 clears the box with signals blocked, so no group handler runs.
    if (index < 0) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(-1);
        return;
    }
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted by hand as a user's pick would.
    emit box->activated(index);
}
} // namespace

class BookmarksTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void displayName_data();
    void displayName();
    void dropOnEveryTarget_data();
    void dropOnEveryTarget();
    void dropIntoChosenFolderAndGroup();
    void dropOfPresentUrl();
    void dropOfSeveralFiles();
    void dropOfTooLongUrl_data();
    void dropOfTooLongUrl();
    void beforePostFolderRule_data();
    void beforePostFolderRule();
    void folderListFollowsRecord();
    void twinFoldersKeepTheRecord_data();
    void twinFoldersKeepTheRecord();
    void recordWithoutFolderStaysWithout_data();
    void recordWithoutFolderStaysWithout();
    void deleteAsks_data();
    void deleteAsks();
    void iconChoice_data();
    void iconChoice();
    void editorButtons();
    void addButtonAndDialog();
    void addButtonFilesIntoCurrentList();
};

void BookmarksTest::displayName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("host after www, final slash cut") << kExample << "example.com";
    QTest::newRow("host after scheme") << "https://example.com/"
                                       << "example.com";
    QTest::newRow("path loses its last character") << "http://site.org/docs/page.html"
                                                   << "site.org/docs/page.htm";
    QTest::newRow("www. anywhere wins") << "https://host.net/www.tips/"
                                        << "tips";
    QTest::newRow("neither www. nor ://") << "example.com"
                                          << "example.com";
    QTest::newRow("scheme and one character") << "https://x"
                                              << "ERROR Adding URL";
    QTest::newRow("empty") << ""
                           << "ERROR Adding URL";
}

void BookmarksTest::displayName() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(TCorvel1::URLDisplayName(url), name);
}

void BookmarksTest::dropOnEveryTarget_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("asFile");
    QTest::newRow("tiles, text") << "tiles" << false;
    QTest::newRow("panel, file name") << "Panel2" << true;
    QTest::newRow("name field, text") << "Edit4" << false;
    QTest::newRow("URL field, file name") << "Edit5" << true;
    QTest::newRow("memo, text") << "memo" << false;
}

void BookmarksTest::dropOnEveryTarget() {
    QFETCH(QString, target);
    QFETCH(bool, asFile);
    // A bookmark that sorts first: the rebuilt tiles leave it current, not the new one.
    Fixture f({{"aaa.org", "https://aaa.org/"}});
    QVERIFY(f.loggedIn);
    chooseGroup(-1);
    // The same link as plain text or as a one-entry file list, by row.
    const auto data = asFile ? linksAsFiles({QUrl(kExample)}) : linkAsText(kExample);

    const Qt::DropAction action = dropOn(dropTarget(target), data.get());

    QCOMPARE(action, Qt::LinkAction); // the tiles too
    QVERIFY(f.program->errors().isEmpty());
    // The drop writes the file itself; the new URL comes after the bookmark that sorts first.
    QCOMPARE(readColumn(f.urlsFile(), "URL"), (QStringList{"https://aaa.org/", kExample}));
    // The new record is the one open in the editor.
    QCOMPARE(f.urls()->State(), DataSetState::Edit);
    QCOMPARE(f.field("URL"), kExample);
    QCOMPARE(f.field("LocationName"), QString("example.com"));
    QCOMPARE(f.field("Description"), kExample);
    QCOMPARE(f.field("Search1"), QString("example.com"));
    QVERIFY(f.urls()->FieldByName("Search2")->IsNull());
    QCOMPARE(f.field("Group"), QString("Art")); // no group chosen: the first
    // A dropped bookmark gets this priority, not the "05-Keep" of the written rows.
    QCOMPARE(f.field("Priority"), QString("06-Keep, more Valuable"));
    QCOMPARE(f.field("URLIconLoct"), Globals->ICONURL_FILE);
    // DateCreated holds the pinned clock as fourteen digits, year first down to seconds.
    QCOMPARE(f.field("DateCreated"), QString("20240304050607"));
    QCOMPARE(f.urls()->FieldByName("LastUpdated")->AsDateTime(), kNow);
    QCOMPARE(Corvel1->Edit4->text(), QString("example.com"));
    bool tileShown = false;
    // Tiles are searched by their notes, which hold the URL.
    for (int i = 0; i < Corvel1->TileList2->Count(); ++i)
        tileShown = tileShown || Corvel1->TileList2->Notes(i) == kExample;
    QVERIFY(tileShown);
}

void BookmarksTest::dropIntoChosenFolderAndGroup() {
    Fixture f;
    QVERIFY(f.loggedIn);
    // Entries read "parent / folder"; picking Projects / Work must file the drop under folder ID
    // 2.
    selectFolderEntry("Projects / Work");
    // The group name is read back from the box rather than written into the test.
    chooseGroup(3);
    const QString group = Corvel1->CMBGROUP1->itemText(3);

    dropOn(dropTarget("tiles"), linkAsText(kExample).get());

    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(f.field("URL"), kExample);
    QCOMPARE(f.field("Group"), group);
    QCOMPARE(f.field("ParentFldr"), QString("Projects"));
    QCOMPARE(f.field("Folder"), QString("Work"));
    QCOMPARE(f.urls()->FieldByName("FolderID")->AsInteger(), 2);
    QCOMPARE(readColumn(f.urlsFile(), "Folder"), QStringList{"Work"});
}

void BookmarksTest::dropOfPresentUrl() {
    Fixture f({{"example.com", kExample}, {"zzz.org", "https://zzz.org/"}});
    QVERIFY(f.loggedIn);
    // Making the other bookmark current shows that the drop moves the cursor to the existing one.
    QVERIFY(f.urls()->Locate("URL", "https://zzz.org/"));

    dropOn(dropTarget("Edit5"), linkAsText(kExample).get());
    QCOMPARE(readColumn(f.urlsFile(), "URL").size(), 2);
    QCOMPARE(f.field("URL"), kExample); // the present bookmark became current

    // The look-up is exact: another letter case is another bookmark.
    const QString other = "https://www.Example.com/";
    dropOn(dropTarget("Edit5"), linkAsText(other).get());
    // The URL differing only in case is appended after the two present ones.
    QCOMPARE(readColumn(f.urlsFile(), "URL"), (QStringList{kExample, "https://zzz.org/", other}));
    // Its display name keeps the capital letter.
    QCOMPARE(f.field("LocationName"), QString("Example.com"));
    QVERIFY(f.program->errors().isEmpty());
}

void BookmarksTest::dropOfSeveralFiles() {
    Fixture f({{"b.org", "https://b.org/"}});
    QVERIFY(f.loggedIn);
    const auto data =
        linksAsFiles({QUrl("https://c.org/"), QUrl("https://b.org/"), QUrl("https://a.org/"),
                      QUrl::fromLocalFile("/home/me/page.html")});

    dropOn(dropTarget("memo"), data.get());

    // One bookmark per file name not yet present, in the order given; a local file by its path.
    QCOMPARE(
        readColumn(f.urlsFile(), "URL"),
        (QStringList{"https://b.org/", "https://c.org/", "https://a.org/", "/home/me/page.html"}));
    QVERIFY(f.program->errors().isEmpty());
}

void BookmarksTest::dropOfTooLongUrl_data() {
    QTest::addColumn<QStringList>("dropped"); // as text when one, else as file names
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("refused");
    const QString base = "https://long.example.com/";
    // The base has 25 characters, so 230 a's make fits exactly 255 and 231 b's make over 256.
    const QString fits = base + QString(255 - base.size(), 'a');
    const QString over = base + QString(256 - base.size(), 'b');
    // 100,000 characters on top of the base, far past the limit, to check the message is not
    // printed whole.
    const QString huge = base + QString(100000, 'c');
    QTest::newRow("255 characters: added") << QStringList{fits} << QStringList{fits} << false;
    QTest::newRow("256 characters: refused") << QStringList{over} << QStringList{} << true;
    QTest::newRow("100,000 characters: refused") << QStringList{huge} << QStringList{} << true;
    // Three URLs, so they are dropped as a file list; only the middle one is too long.
    QTest::newRow("among files: the others added")
        << QStringList{"https://a.org/", over, "https://c.org/"}
        << QStringList{"https://a.org/", "https://c.org/"} << true;
    // Control characters never reach the table (nor a shortcut file written from it later).
    QTest::newRow("line break: kept on one line")
        << QStringList{"https://a.org/x\r\nIconFile=y"} << QStringList{"https://a.org/xIconFile=y"}
        << false;
}

// The URL field holds 255 characters: a longer address is refused with a message, never stored
// cut short (a bookmark that would lead elsewhere).
void BookmarksTest::dropOfTooLongUrl() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, stored);
    QFETCH(bool, refused);
    Fixture f;
    QVERIFY(f.loggedIn);
    QList<QUrl> files;
    for (const QString& url : dropped)
        files.append(QUrl(url));
    const auto data = dropped.size() == 1 ? linkAsText(dropped.first()) : linksAsFiles(files);

    dropOn(dropTarget("tiles"), data.get());

    QCOMPARE(readColumn(f.urlsFile(), "URL"), stored);
    QVERIFY(f.program->errors().isEmpty());
    // Exactly one message even when only one of several URLs is refused.
    QCOMPARE(messages().size(), refused ? 1 : 0);
    if (refused) {
        QVERIFY2(messages().first().contains("at most 255 characters"),
                 qPrintable(messages().first()));
        // The message quotes the start of the URL but stays under 400 characters, so the
        // 100,000-character row is not echoed.
        QVERIFY2(messages().first().contains("https://long.example.com/"),
                 qPrintable(messages().first()));
        QVERIFY(messages().first().size() < 400);
    }
}

void BookmarksTest::beforePostFolderRule_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("folderId");
    // "." is the top entry, saved as empty names and ID 0; an empty entry selects nothing, and the
    // old folder triple must survive the save.
    QTest::newRow("top entry") << "."
                               << ""
                               << "" << 0;
    QTest::newRow("top-level folder") << " / Projects"
                                      << ""
                                      << "Projects" << 1;
    QTest::newRow("nested folder") << "Projects / Work"
                                   << "Projects"
                                   << "Work" << 2;
    QTest::newRow("nothing selected") << ""
                                      << "Old"
                                      << "Gone" << 9;
}

void BookmarksTest::beforePostFolderRule() {
    QFETCH(QString, entry);
    QFETCH(QString, parent);
    QFETCH(QString, folder);
    QFETCH(int, folderId);
    // A bookmark filed under a folder that no longer exists: the list keeps no selection.
    Fixture f({{"kept.org", "https://kept.org/", "Old", "Gone", 9}});
    QVERIFY(f.loggedIn);
    // Edit, pick an entry, Save: the folder triple is taken from the list in the step before the
    // post.
    Corvel1->TUEditBtn->click();
    selectFolderEntry(entry);
    Corvel1->TUSaveBtn->click();

    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(f.urls()->State(), DataSetState::Browse);
    QCOMPARE(f.folderFields(), (QStringList{parent, folder, QString::number(folderId)}));
    // The save also stamps LastUpdated with the pinned clock.
    QCOMPARE(f.urls()->FieldByName("LastUpdated")->AsDateTime(), kNow);
}

void BookmarksTest::folderListFollowsRecord() {
    // In URL order: in Work, in a lost folder, in a folder the tab does not list, at the top.
    Fixture f({{"a", "https://a.org/", "Projects", "Work", 2},
               {"b", "https://b.org/", QVariant(), "Gone", 99},
               {"c", "https://c.org/", QVariant(), "MailOnly", 3},
               {"d", "https://d.org/", QVariant(), QVariant(), 0}});
    QVERIFY(f.loggedIn);
    // Records follow URL order, so the first one is current after log-in.
    QCOMPARE(f.field("URL"), QString("https://a.org/"));
    QStringList seen;
    // Three steps forward to the last record, three back to the first, two forward again,
    // recording the selected entry after each.
    for (QToolButton* step :
         {Corvel1->TUNextBtn, Corvel1->TUNextBtn, Corvel1->TUNextBtn, Corvel1->TUBackBtn,
          Corvel1->TUBackBtn, Corvel1->TUBackBtn, Corvel1->TUNextBtn, Corvel1->TUNextBtn}) {
        step->click();
        seen.append(selectedFolderEntry());
    }
    // b, c, d, c, b, a, b, c: a record without a listed folder shows none, so a save keeps it
    // there.
    QCOMPARE(seen, (QStringList{"", "", ".", "", "", "Projects / Work", "", ""}));
}

void BookmarksTest::twinFoldersKeepTheRecord_data() {
    QTest::addColumn<bool>("icon");      // an icon chosen before the save
    QTest::addColumn<QString>("picked"); // the entry picked before the save; empty: none
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("folderId");
    // Every row starts from the one bookmark in Work/Misc/Deep, ID 6.
    QTest::newRow("saved as shown") << false << ""
                                    << "Misc"
                                    << "Deep" << 6;
    QTest::newRow("icon chosen, saved") << true << ""
                                        << "Misc"
                                        << "Deep" << 6;
    QTest::newRow("the other twin picked") << false << "Home / Misc / Deep"
                                           << "Misc"
                                           << "Deep" << 3;
    QTest::newRow("its parent picked") << false << "Work / Misc"
                                       << "Work"
                                       << "Misc" << 5;
}

// Each entry stands for one folder: a bookmark in Work/Misc/Deep stays there when saved, and
// goes to Home/Misc/Deep only when that entry is picked.
void BookmarksTest::twinFoldersKeepTheRecord() {
    QFETCH(bool, icon);
    QFETCH(QString, picked);
    QFETCH(QString, parent);
    QFETCH(QString, folder);
    QFETCH(int, folderId);
    Fixture f({{"deep", "https://deep.org/", "Misc", "Deep", 6}}, {}, kTwinFolders);
    QVERIFY(f.loggedIn);
    // The two alike entries show the folder above their parent.
    QCOMPARE(folderEntries(), (QStringList{".", " / Home", " / Work", "Home / Misc",
                                           "Home / Misc / Deep", "Work / Misc / Deep",
                                           "Work / Misc"}));
    // Selected at log-in is the Work twin, matching the record's ID 6, not the Home entry of the
    // same names.
    QCOMPARE(selectedFolderEntry(), QString("Work / Misc / Deep"));

    Corvel1->TUEditBtn->click();
    if (icon) {
        // Choosing an icon between Edit and Save must not reset the folder selection.
        DialogSeam::setFileAnswer([](const QString&, const QString&) { return "/pics/deep.png"; });
        Corvel1->TUIconBtn->click();
    }
    if (!picked.isEmpty())
        selectFolderEntry(picked);
    Corvel1->TUSaveBtn->click();

    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(f.urls()->State(), DataSetState::Browse);
    QCOMPARE(f.folderFields(), (QStringList{parent, folder, QString::number(folderId)}));
}

void BookmarksTest::recordWithoutFolderStaysWithout_data() {
    QTest::addColumn<QVariant>("folder");
    QTest::addColumn<QVariant>("folderId");
    QTest::newRow("no folder") << QVariant() << QVariant();
    QTest::newRow("a folder no longer there") << QVariant("Gone") << QVariant(99);
}

// A bookmark outside the listed folders shows none after a record that has one, and a save
// leaves it where it was.
void BookmarksTest::recordWithoutFolderStaysWithout() {
    QFETCH(QVariant, folder);
    QFETCH(QVariant, folderId);
    Fixture f({{"a", "https://a.org/", QVariant(), folder, folderId},
               {"b", "https://b.org/", "Projects", "Work", 2}});
    QVERIFY(f.loggedIn);
    // No entry is selected for a bookmark outside the listed folders.
    QCOMPARE(selectedFolderEntry(), QString());
    Corvel1->TUNextBtn->click();
    QCOMPARE(selectedFolderEntry(), QString("Projects / Work"));
    // Stepping back from a record with a folder must clear the selection again.
    Corvel1->TUBackBtn->click();
    QCOMPARE(f.field("URL"), QString("https://a.org/"));
    QCOMPARE(selectedFolderEntry(), QString());

    Corvel1->TUEditBtn->click();
    Corvel1->TUSaveBtn->click();

    QVERIFY(f.program->errors().isEmpty());
    // Nulls, or a lost folder's name and ID, both survive the save unchanged.
    QCOMPARE(f.urls()->FieldByName("Folder")->Value(), folder);
    QCOMPARE(f.urls()->FieldByName("FolderID")->Value(), folderId);
}

void BookmarksTest::deleteAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");
    // Only Yes deletes; No and a closed box, answered as Cancel, keep both records.
    QTest::newRow("yes") << int(mrYes) << 1;
    QTest::newRow("no") << int(mrNo) << 2;
    QTest::newRow("box closed") << int(mrCancel) << 2;
}

void BookmarksTest::deleteAsks() {
    QFETCH(int, answer);
    QFETCH(int, left);
    Fixture f({{"First Site", "https://a.org/"}, {"Second", "https://b.org/"}});
    QVERIFY(f.loggedIn);
    f.urls()->First();
    // Earlier records are cleared so the single record left is the delete question.
    DialogSeam::clearRecords();
    DialogSeam::setMessageAnswer([answer](const QString&, int) { return answer; });

    Corvel1->TUDelBtn->click();

    QCOMPARE(DialogSeam::records().size(), 1);
    QCOMPARE(DialogSeam::records().first().text, QString("Do You want to Delete URL: First Site?"));
    QCOMPARE(DialogSeam::records().first().buttons, int(mbYes | mbNo));
    QCOMPARE(f.urls()->RecordCount(), left);
    // The file is written when the table is closed, not here.
    QCOMPARE(readColumn(f.urlsFile(), "URL").size(), 2);
}

void BookmarksTest::iconChoice_data() {
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("inEdit");
    QTest::addColumn<bool>("posted");
    QTest::newRow("picked, blanks trimmed") << "  /pics/site.png "
                                            << "/pics/site.png" << true;
    QTest::newRow("cancelled clears, post restores default") << ""
                                                             << "" << false;
}

void BookmarksTest::iconChoice() {
    QFETCH(QString, picked);
    QFETCH(QString, inEdit);
    QFETCH(bool, posted);
    Fixture f({{"a", "https://a.org/"}});
    QVERIFY(f.loggedIn);
    // An old icon is posted first, so the cancelled row shows the field cleared rather than never
    // set.
    f.urls()->Edit();
    f.urls()->FieldByName("URLIconLoct")->setAsString("/old/icon.png");
    f.urls()->Post();
    DialogSeam::clearRecords();
    DialogSeam::setFileAnswer([picked](const QString&, const QString&) { return picked; });

    Corvel1->TUIconBtn->click();

    // The chooser opens with this title and filter list, the icon filter preselected.
    QCOMPARE(lastFileDialog(),
             (QStringList{"open", "Select Icon or Picture",
                          "Bitmaps (*.bmp);;Icons (*.ico *.icns);;Other Picture Files "
                          "(*.jpg *.png *.tif *.tiff *.Jp2 *.pds *.gif *.wmf *.icns)",
                          "Icons (*.ico *.icns)"}));
    QCOMPARE(f.urls()->State(), DataSetState::Edit); // nothing posted
    QCOMPARE(f.field("URLIconLoct"), inEdit);
    Corvel1->TUSaveBtn->click();
    QCOMPARE(f.field("URLIconLoct"), posted ? inEdit : Globals->ICONURL_FILE);
    QVERIFY(f.program->errors().isEmpty());
}

void BookmarksTest::editorButtons() {
    Fixture f({{"a", "https://a.org/"}, {"b", "https://b.org/"}});
    QVERIFY(f.loggedIn);
    f.urls()->First();
    Corvel1->TUNextBtn->click();
    QCOMPARE(f.field("URL"), QString("https://b.org/"));
    Corvel1->TUBackBtn->click();
    QCOMPARE(f.field("URL"), QString("https://a.org/"));

    // Add and Undo: a new record with the default group and priority, then dropped again.
    Corvel1->TUAddBtn->click();
    QCOMPARE(f.urls()->State(), DataSetState::Insert);
    // Group and priority come from the current settings, not from the record shown before.
    QCOMPARE(f.field("Group"), Corvel1->SETCURGROUP);
    QCOMPARE(f.field("Priority"), Corvel1->SETCURPRIORITY);
    QCOMPARE(f.field("DateCreated"), QString("20240304050607"));
    Corvel1->TUUndoBtn->click();
    QCOMPARE(f.urls()->State(), DataSetState::Browse);
    QCOMPARE(f.urls()->RecordCount(), 2);

    // Edit and Save post the record; the file has it once the click is handled.
    Corvel1->TUEditBtn->click();
    QCOMPARE(f.urls()->State(), DataSetState::Edit);
    f.urls()->FieldByName("Search2")->setAsString("kept");
    Corvel1->TUSaveBtn->click();
    QCOMPARE(f.urls()->State(), DataSetState::Browse);
    QCOMPARE(f.field("Search2"), QString("kept"));
    QCoreApplication::processEvents();
    // Only the first record, the one edited, has Search2 in the file.
    QCOMPARE(readColumn(f.urlsFile(), "Search2"), (QStringList{"kept", ""}));

    // A record made with Add and Save is shown at once: its tile, and the record itself.
    const int tiles = tileCaptions(Corvel1->TileList2).size();
    Corvel1->TUAddBtn->click();
    // Typed with key clicks so the editor's fields feed the record the way a user's typing does.
    QTest::keyClicks(Corvel1->Edit5, "https://c.org/");
    QTest::keyClicks(Corvel1->Edit4, "c");
    Corvel1->TUSaveBtn->click();
    QCOMPARE(tileCaptions(Corvel1->TileList2).size(), tiles + 1);
    QVERIFY(tileCaptions(Corvel1->TileList2).contains("c"));
    QCOMPARE(f.field("URL"), QString("https://c.org/"));

    Corvel1->TUPictBtn->click();
    // The picture button shows HtmlExt1 without making it modal.
    QVERIFY(HtmlExt1->isVisible());
    QVERIFY(!HtmlExt1->isModal());
    QVERIFY(f.program->errors().isEmpty());
}

void BookmarksTest::addButtonAndDialog() {
    Fixture f;
    QVERIFY(f.loggedIn);
    // CURWIN_URL is the address the Add button files.
    Corvel1->CURWIN_URL = "https://www.added.org/";
    // Bookmarks is the dialog's choice before any run.
    QVERIFY(ADDUrl1->RDBOOKMRK->isChecked());
    QCOMPARE(ADDUrl1->windowTitle(), QString("Add Url To..."));
    QCOMPARE(ADDUrl1->GroupBox1->title(), QString(" Select Place to Add Url"));

    // How the dialog is left, and where the choice stands at that moment.
    QString choice, leave;
    QStringList shownChoices;
    // Runs for each shown dialog: it records the checked choice, clicks the radio button named in
    // choice, then leaves by OK, Cancel or closing the window.
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        auto* add = qobject_cast<TADDUrl1*>(dialog);
        if (!add)
            return;
        shownChoices.append(add->RDBOOKMRK->isChecked()    ? "BookMarks"
                            : add->RDPASSWORD->isChecked() ? "Passwords"
                                                           : "Lists");
        if (!choice.isEmpty())
            add->findChild<QRadioButton*>(choice)->click();
        if (leave == "OK")
            add->OKBtn->click();
        else if (leave == "Cancel")
            add->CancelBtn->click();
        else
            add->close();
    });
    auto run = [&](const QString& pick, const QString& how) {
        choice = pick;
        leave = how;
        // Enabled before every click so each run reaches the dialog whatever state the previous
        // one left.
        Corvel1->TAddBtn->setEnabled(true);
        Corvel1->TAddBtn->click();
        return readColumn(f.urlsFile(), "URL");
    };

    // Cancel and closing add nothing; OK adds once and sets the display name; a second OK finds
    // the URL present and skips it.
    QCOMPARE(run("", "Cancel"), QStringList{});
    QCOMPARE(run("", "close"), QStringList{});
    QCOMPARE(run("", "OK"), QStringList{"https://www.added.org/"});
    QCOMPARE(f.field("LocationName"), QString("added.org"));
    QCOMPARE(run("", "OK"), QStringList{"https://www.added.org/"}); // present: skipped
    // After Lists was picked and cancelled, the next opening shows Lists: the dialog keeps its
    // last choice.
    QCOMPARE(run("RDLIST", "Cancel"), QStringList{"https://www.added.org/"});
    run("", "Cancel");
    QCOMPARE(shownChoices, (QStringList{"BookMarks", "BookMarks", "BookMarks", "BookMarks",
                                        "BookMarks", "Lists"}));
    QVERIFY(f.program->errors().isEmpty());
}

void BookmarksTest::addButtonFilesIntoCurrentList() {
    Fixture f({}, {"Morning"});
    QVERIFY(f.loggedIn);
    // After log-in the current list is the only one written, shown in Edit29.
    QCOMPARE(Corvel1->Edit29->text(), QString("Morning"));
    Corvel1->CURWIN_URL = "https://www.added.org/";
    QString leave;
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        auto* add = qobject_cast<TADDUrl1*>(dialog);
        if (!add)
            return;
        // Lists is picked in every opening, so OK files the page into the current list.
        add->RDLIST->click();
        if (leave == "OK")
            add->OKBtn->click();
        else
            add->CancelBtn->click();
    });
    const QString pagesFile = f.root.file("Samples/ListDetl.cds");
    auto run = [&](const QString& how) {
        leave = how;
        Corvel1->TAddBtn->setEnabled(true);
        Corvel1->TAddBtn->click();
        return readColumn(pagesFile, "URLLocation");
    };

    QCOMPARE(run("Cancel"), QStringList{});
    QCOMPARE(run("OK"), QStringList{"https://www.added.org/"});
    // A page the list holds already is filed again.
    QCOMPARE(run("OK"), (QStringList{"https://www.added.org/", "https://www.added.org/"}));
    // Each page is filed under the current list with its display name; ListBox1 shows both, and
    // the bookmark table stays empty.
    QCOMPARE(readColumn(pagesFile, "ListName"), (QStringList{"Morning", "Morning"}));
    QCOMPARE(readColumn(pagesFile, "URLName"), (QStringList{"added.org", "added.org"}));
    QCOMPARE(Corvel1->ListBox1->count(), 2);
    QCOMPARE(readColumn(f.urlsFile(), "URL"), QStringList{});
    QVERIFY(f.program->errors().isEmpty());
}

QTEST_MAIN(BookmarksTest)
#include "tst_bookmarks.moc"
