// The Internet tab's editor of folders, groups and search engines: the mode selector, the six
// tool buttons, the folder save and the deletes, the group loaders and the priority loader,
// and the search engine list with its save.

#include "core/Corvel.h"

#include "core/SetOptions.h"
#include "platform/table/DataBinding.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

#include <functional>

namespace {
enum EditorMode { kFolderMode = 0, kGroupMode = 1, kSearchMode = 2 };

constexpr int kEntryHeight = 25;
constexpr int kEngineIconSize = 22;

const QString kFolderNameRefused =
    QStringLiteral("You cannot use Backslash or Period or Blanks in Folder Name");
const QString kFolderInUse =
    QStringLiteral("You cannot Delete Parent / Folder Name. Folder Present in Url Database");
const QString kGroupInUse =
    QStringLiteral("You cannot Delete Group Name. Group Present in Url Databases.");
const QString kGroupExists =
    QStringLiteral("You cannot Save Group Name. Group Name already Present.");
const QString kFolderExists =
    QStringLiteral("You cannot Save Folder Name. Folder already Present in Parent Folder");
const QString kFolderGone =
    QStringLiteral("You cannot Save Folder Name. Folder no longer Present in Folder Database");

// The two icon choosers' filters; they differ in the blank after the first "Icons".
const QString kEngineIconFilter =
    QStringLiteral("Bitmaps|*.bmp|Icons |*.ico;*.icns|Other Picture "
                   "Files|*.jpg;*.png;*.tif;*.tiff;*.Jp2;*.pds;*.gif;*.wmf");
const QString kEngineIconButtonFilter =
    QStringLiteral("Bitmaps|*.bmp|Icons|*.ico;*.icns|Other Picture "
                   "Files|*.jpg;*.png;*.tif;*.tiff;*.Jp2;*.pds;*.gif;*.wmf");

// The built-in engine icons: a word looked for in an engine's name, and the stem of its icon.
struct EngineIcon {
    const char* word;
    const char* stem;
};
const EngineIcon kEngineIcons[] = {
    {"google.com", "google"}, {"bing.com", "bing"}, {"yahoo.com", "yahoo"}};

bool editing(const TClientDataSet* table) {
    return table->State() == DataSetState::Edit || table->State() == DataSetState::Insert;
}

// Clears SKIP_FLG on every way out of a scope that set it.
class SkipFlagScope {
public:
    explicit SkipFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~SkipFlagScope() { m_flag = false; }
    SkipFlagScope(const SkipFlagScope&) = delete;
    SkipFlagScope& operator=(const SkipFlagScope&) = delete;

private:
    bool& m_flag;
};

// The panel's focus and double-click events, handed to the window's handlers.
class InternetTabEvents : public QObject {
public:
    using Handler = std::function<void()>;
    explicit InternetTabEvents(QObject* parent) : QObject(parent) {}

    void onEnter(QWidget* widget, Handler handler) { add(widget, QEvent::FocusIn, handler); }
    void onExit(QWidget* widget, Handler handler) { add(widget, QEvent::FocusOut, handler); }
    void onDoubleClick(QWidget* widget, Handler handler) {
        add(widget, QEvent::MouseButtonDblClick, handler);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto found = m_handlers.constFind({watched, event->type()});
        if (found != m_handlers.constEnd())
            Guarded(found.value());
        return QObject::eventFilter(watched, event);
    }

private:
    void add(QWidget* widget, QEvent::Type type, const Handler& handler) {
        // An editable combo's line edit gets the events of typing into it.
        QList<QObject*> targets{widget};
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
            targets.append(combo->lineEdit());
        for (QObject* target : targets) {
            target->installEventFilter(this);
            m_handlers.insert({target, type}, handler);
        }
    }
    QHash<std::pair<QObject*, int>, Handler> m_handlers;
};

// Refills a selector and puts the selection back where its data-binding link says.
void refill(QComboBox* combo, const QStringList& items) {
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    for (DataLink* link : combo->findChildren<DataLink*>(Qt::FindDirectChildrenOnly))
        if (!link->isDirty())
            link->refresh();
}
} // namespace

void TCorvel1::ConnectInternetTab() {
    connect(TIAddBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TIAddBtnClick(); }); });
    connect(TIEditBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TIEditBtnClick(); }); });
    connect(TISaveBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TISaveBtnClick(); }); });
    connect(TIDelBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TIDelBtnClick(); }); });
    connect(TIUndoBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TIUndoBtnClick(); }); });
    connect(TISrhIconBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TISrhIconBtnClick(); }); });

    auto* events = new InternetTabEvents(this);
    events->onEnter(CMBEdit1, [this] { CMBEdit1Enter(); });
    events->onExit(CMBEdit1, [this] { CMBEdit1Exit(); });
    events->onEnter(LISTPTFLDR, [this] { LISTPTFLDREnter(); });
    events->onEnter(CMBGROUP1, [this] { CMBGROUP1Enter(); });
    events->onEnter(Edit2, [this] { Edit2Enter(); });
    events->onEnter(CMBSEARCHENG, [this] { CMBSEARCHENGEnter(); });
    events->onEnter(Edit3, [this] { Edit3Enter(); });
    events->onEnter(Edit30, [this] { Edit30Enter(); });
    events->onDoubleClick(Edit30, [this] { Edit30DblClick(); });

    connect(CHKBOOK, &QCheckBox::toggled, this, [this] { Guarded([this] { CHKBOOKChange(); }); });
    connect(CHKPASS, &QCheckBox::toggled, this, [this] { Guarded([this] { CHKPASSChange(); }); });
    connect(CHKEMAIL, &QCheckBox::toggled, this, [this] { Guarded([this] { CHKEMAILChange(); }); });

    // Typing marks the name as typed before the change itself arrives.
    connect(CMBEdit1->lineEdit(), &QLineEdit::textEdited, this,
            [this] { Guarded([this] { CMBEdit1Typing(); }); });
    connect(CMBEdit1, &QComboBox::editTextChanged, this,
            [this] { Guarded([this] { CMBEdit1ChangeTracking(); }); });
    // A group is chosen from the list (or by its exact name and Return); typing a name that
    // another group's name begins with must not move the editor to that group.
    connect(CMBGROUP1, &QComboBox::activated, this,
            [this] { Guarded([this] { CMBGROUP1ChangeTracking(); }); });

    CMBSEARCHENG->setIconSize(QSize(kEngineIconSize, kEngineIconSize));
    // New names are typed in these two: completing them into an existing name would save
    // a second folder or group of that name.
    CMBEdit1->setCompleter(nullptr);
    CMBGROUP1->setCompleter(nullptr);
    // Names are cut to their field as they are typed, so that the checks and the editor see
    // the name that is stored.
    CMBEdit1->lineEdit()->setMaxLength(
        ClientDataSet13->FieldByName(QStringLiteral("Folder"))->Size());
    CMBGROUP1->lineEdit()->setMaxLength(
        ClientDataSet8->FieldByName(QStringLiteral("GroupName"))->Size());

    ClientDataSet13->OnNewRecord = [this](TClientDataSet* t) { ClientDataSet13NewRecord(t); };
    ClientDataSet8->AfterPost = [this](TClientDataSet* t) { ClientDataSet8AfterPost(t); };
}

// ---------------------------------------------------------------------------------------------
// Tool buttons

void TCorvel1::TIAddBtnClick() {
    if (TICMBMODE->currentIndex() == kFolderMode) {
        ClientDataSet13->Append();
        m_shownFolder = {};
        CMBEdit1->clearEditText(); // a new folder starts without a name
        CMBEdit1->setFocus();
    }
    if (TICMBMODE->currentIndex() == kGroupMode) {
        ClientDataSet8->Append();
        Edit2->setFocus();
    }
    if (TICMBMODE->currentIndex() == kSearchMode) {
        ClientDataSet12->Append();
        CMBSEARCHENG->setFocus();
    }
}

void TCorvel1::TIEditBtnClick() {
    if (TICMBMODE->currentIndex() == kFolderMode) {
        EditShownFolder();
        CMBEdit1->setFocus();
    }
    if (TICMBMODE->currentIndex() == kGroupMode) {
        ClientDataSet8->Edit();
        Edit2->setFocus();
    }
    if (TICMBMODE->currentIndex() == kSearchMode) {
        ClientDataSet12->Edit();
        Edit3->setFocus();
    }
}

void TCorvel1::TISaveBtnClick() {
    if (TICMBMODE->currentIndex() == kFolderMode)
        SaveFolderEntry();
    // Without a pending append or edit there is nothing to save.
    if (TICMBMODE->currentIndex() == kGroupMode && editing(ClientDataSet8)) {
        // Two groups of one name could not be told apart by the selectors or by a delete.
        const QString name = CMBGROUP1->currentText();
        const QString id = ClientDataSet8->State() == DataSetState::Edit
                               ? ClientDataSet8->Fields(0)->AsString()
                               : QString();
        for (int row = 0; row < ClientDataSet8->RecordCount(); ++row)
            if (ClientDataSet8->ViewText(row, 1) == name && ClientDataSet8->ViewText(row, 0) != id) {
                MessageDlg(kGroupExists, TMsgDlgType::mtWarning, mbOK);
                return;
            }
        ClientDataSet8->Post();
    }
    if (TICMBMODE->currentIndex() == kSearchMode)
        SaveSearchEntry();
}

void TCorvel1::TIUndoBtnClick() {
    if (TICMBMODE->currentIndex() == kFolderMode) {
        ClientDataSet13->Cancel();
        ShowStoredFolder();
    }
    if (TICMBMODE->currentIndex() == kGroupMode)
        ClientDataSet8->Cancel();
    if (TICMBMODE->currentIndex() == kSearchMode)
        ClientDataSet12->Cancel();
}

void TCorvel1::TIDelBtnClick() {
    if (TICMBMODE->currentIndex() == kFolderMode) {
        // The folder the editor shows, as for a save; else the one picked in the parent list.
        QString parent = m_shownFolder.parent;
        QString folder = m_shownFolder.name;
        // The entry picked stands for its own folder: two may read alike.
        QVariant pickedId = m_shownFolder.shown ? QVariant(m_shownFolder.id) : QVariant();
        if (!m_shownFolder.shown) {
            const QListWidgetItem* entry = SelectedFolderEntry();
            if (!entry)
                return; // no folder chosen
            pickedId = entry->data(FolderIDRole);
            const QString text = entry->text();
            folder = entry->data(FolderNameRole).toString();
            parent = text.trimmed();
            const int delim = text.indexOf(FILE_DELIM);
            if (delim >= 0)
                parent = text.left(delim).trimmed();
        }
        // Subfolders of a deleted folder could no longer be reached.
        if (HasSubfolders(folder) || ChkFoldersinDatabases(parent, folder)) {
            MessageDlg(kFolderInUse, TMsgDlgType::mtWarning, mbOK);
            return;
        }
        if (MessageDlg(QStringLiteral("Do You want to Delete Parent / Folder Name: ") + parent +
                           FILE_DELIM + folder + QStringLiteral(" ?"),
                       TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
            return;
        if (ClientDataSet13->Locate(QStringLiteral("ID"), pickedId))
            ClientDataSet13->Delete();
        // The editor no longer shows the folder deleted.
        m_shownFolder = {};
        {
            const QSignalBlocker blocker(CMBEdit1);
            CMBEdit1->clearEditText();
        }
        LoadFavFolders();
        LoadTileList235();
        LISTPTFLDR->setCurrentRow(0);
    }
    if (TICMBMODE->currentIndex() == kGroupMode) {
        const int index = CMBGROUP1->currentIndex();
        if (index < 0)
            return; // no group chosen
        const QString name = CMBGROUP1->itemText(index);
        if (ChkGroupinDatabases(name)) {
            MessageDlg(kGroupInUse, TMsgDlgType::mtWarning, mbOK);
            return;
        }
        if (MessageDlg(QStringLiteral("Do You want to Group Name: ") + name + QStringLiteral(" ?"),
                       TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
            return;
        // The group named in the question, whichever record happens to be current.
        if (ClientDataSet8->Locate(QStringLiteral("GroupName"), name))
            ClientDataSet8->Delete();
        LoadGroups(); // no selector may offer the group deleted
    }
    if (TICMBMODE->currentIndex() == kSearchMode) {
        if (ClientDataSet12->IsEmpty())
            return; // no engine to delete
        if (MessageDlg(QStringLiteral("Do You want to Delete Search URL: ") +
                           ClientDataSet12->Fields(1)->AsString() + QStringLiteral("?"),
                       TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
            return;
        ClientDataSet12->Delete();
    }
}

void TCorvel1::TISrhIconBtnClick() {
    const QListWidgetItem* entry = CMBSEARCHENG->currentItem();
    if (CMBSEARCHENG->count() == 0 || !entry || !entry->isSelected())
        return;
    const QString path = PromptIconFile(kEngineIconButtonFilter, 0);
    if (path.isEmpty())
        return;
    if (ClientDataSet12->Locate(QStringLiteral("SearchURL"), entry->data(SearchURLRole))) {
        ClientDataSet12->Edit();
        ClientDataSet12->Fields(3)->setAsString(path);
        ClientDataSet12->Post();
    }
    LoadSearchList();
}

// ---------------------------------------------------------------------------------------------
// Folders

void TCorvel1::SaveFolderEntry() {
    const SkipFlagScope skip(SKIP_FLG);
    if (!editing(ClientDataSet13))
        return; // no folder added or being edited
    // The reloads since the edit began may have moved the cursor: save the folder shown.
    const bool shown = m_shownFolder.shown;
    if (!EditShownFolder()) {
        if (shown)
            MessageDlg(kFolderGone, TMsgDlgType::mtWarning, mbOK);
        return;
    }

    const QString name = CMBEdit1->currentText();
    for (const QChar c : name) {
        if (QString(c) == FILE_DELIM || c == QLatin1Char('/') || c == QLatin1Char('.') ||
            c == QLatin1Char(' ')) {
            MessageDlg(kFolderNameRefused, TMsgDlgType::mtWarning, mbOK);
            return;
        }
    }
    const QListWidgetItem* parent = SelectedFolderEntry();
    const bool topLevel = !parent || LISTPTFLDR->row(parent) == 0;
    const QString parentName = ChosenParentName();

    // The tree is held by names: two folders of one name under one parent could not be told
    // apart, and records and subfolders filed by the old name would be left behind by a rename.
    const qint64 id = ClientDataSet13->State() == DataSetState::Edit
                          ? ClientDataSet13->Fields(0)->AsLargeInt()
                          : -1;
    if (FolderExists(parentName, name, id)) {
        MessageDlg(kFolderExists, TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (ClientDataSet13->State() == DataSetState::Edit &&
        (ClientDataSet13->Fields(1)->AsString() != parentName ||
         ClientDataSet13->Fields(2)->AsString() != name) &&
        FolderInUse(ClientDataSet13->Fields(1)->AsString(), ClientDataSet13->Fields(2)->AsString())) {
        MessageDlg(kFolderInUse, TMsgDlgType::mtWarning, mbOK);
        return;
    }

    ClientDataSet13->Fields(2)->setAsString(name);
    ClientDataSet13->Fields(1)->setAsString(parentName);
    // The entry picked stands for its own folder: two parents may read alike.
    ClientDataSet13->Fields(3)->setAsLargeInt(topLevel ? 0
                                                       : parent->data(FolderIDRole).toLongLong());

    ClientDataSet13->Fields(5)->setAsString(ChosenFolderKind());

    const QString savedParent = ClientDataSet13->Fields(1)->AsString();
    const qint64 savedParentId = ClientDataSet13->Fields(3)->AsLargeInt();
    ClientDataSet13->Post();
    const qint64 savedId = ClientDataSet13->Fields(0)->AsLargeInt();
    ClientDataSet13->SaveToFile();
    m_shownFolder = {true, savedParent, name, savedId};
    LoadFavFolders();
    LoadTileList235();
    // The editor goes on showing the folder saved, under its parent.
    SelectParentEntry(savedParent, savedParentId);
}

QString TCorvel1::ChosenParentName() const {
    const QListWidgetItem* parent = SelectedFolderEntry();
    const bool topLevel = !parent || LISTPTFLDR->row(parent) == 0;
    return topLevel ? QString() : parent->data(FolderNameRole).toString();
}

QString TCorvel1::ChosenFolderKind() const {
    const bool book = CHKBOOK->isChecked();
    const bool pass = CHKPASS->isChecked();
    const bool email = CHKEMAIL->isChecked();
    QString kind = QStringLiteral("A");
    if (book && !email && !pass)
        kind = QStringLiteral("B");
    if (book && pass && !email)
        kind = QStringLiteral("C");
    if (email && !book && !pass)
        kind = QStringLiteral("E");
    if (pass && !book && !email)
        kind = QStringLiteral("P");
    if (pass && email && !book)
        kind = QStringLiteral("D");
    return kind;
}

bool TCorvel1::FolderEditorChanged() const {
    const TClientDataSet* t = ClientDataSet13;
    if (t->State() == DataSetState::Insert)
        return !CMBEdit1->currentText().isEmpty(); // a new folder with a name typed
    if (t->State() != DataSetState::Edit)
        return false;
    return t->Modified() || CMBEdit1->currentText() != t->Fields(2)->AsString() ||
           ChosenParentName() != t->Fields(1)->AsString() ||
           ChosenFolderKind() != t->Fields(5)->AsString();
}

void TCorvel1::CMBEdit1Enter() {
    if (!SKIP_FLG)
        TICMBMODE->setCurrentIndex(kFolderMode);
}

void TCorvel1::CMBEdit1Typing() {
    SKIP_FLG = true;
}

void TCorvel1::CMBEdit1Exit() {
    SKIP_FLG = false;
}

void TCorvel1::CMBEdit1ChangeTracking() {
    if (!SKIP_FLG && ClientDataSet13->State() != DataSetState::Insert)
        SetFolderRec();
}

void TCorvel1::CHKBOOKChange() {
    if (SKIP_FLG)
        return;
    TICMBMODE->setCurrentIndex(kFolderMode);
    EditShownFolder();
}

void TCorvel1::CHKPASSChange() {
    if (SKIP_FLG)
        return;
    TICMBMODE->setCurrentIndex(kFolderMode);
    EditShownFolder();
}

void TCorvel1::CHKEMAILChange() {
    if (SKIP_FLG)
        return;
    TICMBMODE->setCurrentIndex(kFolderMode);
    EditShownFolder();
}

// ---------------------------------------------------------------------------------------------
// Groups and priorities

bool TCorvel1::ChkGroupinDatabases(const QString& group) {
    const QString index = QStringLiteral("Group");
    const QString filter = QStringLiteral("[Group] = ") + QuotedStr(group);
    for (TClientDataSet* table : {ClientDataSet2, ClientDataSet3, ClientDataSet4})
        if (CountFiltered(table, index, filter) > 0)
            return true;
    return false;
}

void TCorvel1::CMBGROUP1Enter() {
    TICMBMODE->setCurrentIndex(kGroupMode);
}

void TCorvel1::Edit2Enter() {
    TICMBMODE->setCurrentIndex(kGroupMode);
}

void TCorvel1::CMBGROUP1ChangeTracking() {
    if (SKIP_FLG)
        return;
    const SkipFlagScope skip(SKIP_FLG);
    const QString name = CMBGROUP1->currentText();
    bool exists = false;
    for (int row = 0; !exists && row < ClientDataSet8->RecordCount(); ++row)
        exists = ClientDataSet8->ViewText(row, 1) == name;
    if (!exists)
        return;
    // Choosing a group moves the editor to it: the record being left keeps its own name.
    if (editing(ClientDataSet8)) {
        const QSignalBlocker blocker(CMBGROUP1);
        CMBGROUP1->setEditText(ClientDataSet8->Fields(1)->AsString());
    }
    if (ClientDataSet8->Locate(QStringLiteral("GroupName"), name))
        ClientDataSet8->Edit();
}

void TCorvel1::ClientDataSet8AfterPost(TClientDataSet*) {
    if (SKIP_FLG)
        return;
    SKIP_FLG = true;
    LoadGroups();
    SKIP_FLG = false;
}

void TCorvel1::LoadGroups() {
    SKIP_FLG = true;
    // The group shown before the walk (the one just saved, say) is shown after it.
    const QVariant shown = ClientDataSet8->State() == DataSetState::Browse
                               ? ClientDataSet8->Fields(0)->Value()
                               : QVariant();
    QStringList groups;
    for (ClientDataSet8->First(); !ClientDataSet8->Eof(); ClientDataSet8->Next())
        groups.append(ClientDataSet8->Fields(1)->AsString());
    BackToRecord(ClientDataSet8, shown);
    refill(CMBGROUP, groups);
    refill(SetOptn1 ? SetOptn1->CMBGROUP : nullptr, groups);
    refill(CMBGROUP1, groups);
    refill(CMBGROUP2, groups);
    refill(CMBGROUP3, groups);
    SKIP_FLG = false;
}

void TCorvel1::LoadPriorities() {
    QStringList priorities;
    for (int i = 1; i <= 10; ++i)
        priorities.append(PRIORITY_ARR[size_t(i)]);
    refill(CMBPRIORTY, priorities);
    refill(CMBPRIORTY2, priorities);
    refill(CMBPRIORTY3, priorities);
    refill(SetOptn1 ? SetOptn1->CMBPRIORITY : nullptr, priorities);
}

// ---------------------------------------------------------------------------------------------
// Search engines

void TCorvel1::Edit3Enter() {
    TICMBMODE->setCurrentIndex(kSearchMode);
}

void TCorvel1::Edit30Enter() {
    TICMBMODE->setCurrentIndex(kSearchMode);
}

void TCorvel1::CMBSEARCHENGEnter() {
    TICMBMODE->setCurrentIndex(kSearchMode);
}

void TCorvel1::Edit30DblClick() {
    const QString path = PromptIconFile(kEngineIconFilter, 0);
    if (path.isEmpty())
        return;
    // As if typed: the link carries it into SearchIcon when the record is posted.
    Edit30->setText(path);
    emit Edit30->textEdited(path);
}

void TCorvel1::LoadSearchList() {
    CMBSEARCHENG->setUpdatesEnabled(false);
    CMBSEARCHENG->clear();
    const int entryWidth = CMBSEARCHENG->viewport()->width();
    const QString indent(10, QLatin1Char(' '));
    for (ClientDataSet12->First(); !ClientDataSet12->Eof(); ClientDataSet12->Next()) {
        const QString url = ClientDataSet12->Fields(2)->AsString();
        if (url.isEmpty())
            continue;
        auto* item = new QListWidgetItem(indent + ClientDataSet12->Fields(1)->AsString());
        item->setData(SearchIDRole, ClientDataSet12->Fields(0)->AsLargeInt());
        item->setData(SearchURLRole, url);
        item->setSizeHint(QSize(entryWidth, kEntryHeight));
        const QString icon = ClientDataSet12->Fields(3)->AsString();
        if (!icon.isEmpty() && QFileInfo(icon).isFile()) {
            const QPixmap picture(icon);
            if (!picture.isNull())
                item->setIcon(
                    QIcon(picture.scaled(kEngineIconSize, kEngineIconSize, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation)));
        }
        CMBSEARCHENG->addItem(item);
    }
    CMBSEARCHENG->setUpdatesEnabled(true);
    for (int i = 0; i < 3 && i < CMBSEARCHENG->count(); ++i)
        CMBSEARCHENG->setCurrentRow(i);
}

void TCorvel1::SaveSearchEntry() {
    if (!editing(ClientDataSet12))
        return; // no engine added or being edited
    // The selected entry names the record: a new one, or the engine it stands for. An entry
    // of another engine must not rename this one.
    const QListWidgetItem* entry = CMBSEARCHENG->currentItem();
    if (entry && entry->isSelected() &&
        (ClientDataSet12->State() == DataSetState::Insert ||
         entry->data(SearchIDRole).toLongLong() == ClientDataSet12->Fields(0)->AsLargeInt())) {
        ClientDataSet12->Fields(1)->setAsString(entry->text().trimmed());
        SaveSearchIcon();
    }
    ClientDataSet12->Post();
}

void TCorvel1::SaveSearchIcon() {
    const QListWidgetItem* entry = CMBSEARCHENG->currentItem();
    if (!entry || !entry->isSelected())
        return;
    const QString text = entry->text();
    for (const EngineIcon& icon : kEngineIcons) {
        if (!text.contains(QLatin1String(icon.word)))
            continue;
        if (ClientDataSet12->State() == DataSetState::Browse)
            ClientDataSet12->Edit();
        const QString file = BMP_PATH + QLatin1String(icon.stem) + ICON_TYPE;
        if (QFileInfo::exists(file))
            ClientDataSet12->Fields(3)->setAsString(file);
    }
}
