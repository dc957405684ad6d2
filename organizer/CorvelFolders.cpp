// The folder tree shared by bookmarks, passwords and saved mail: the folder lists of every tab,
// the lookups behind their entries, the folder editor's position, and the use of a folder in
// the other tables.

#include "core/Corvel.h"

#include "platform/system/Clock.h"
#include "platform/table/Dataset.h"

#include <QHash>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {
// The kind letters each tab's folder list takes.
const QString kBookmarkKinds = QStringLiteral("ABC");
const QString kPasswordKinds = QStringLiteral("ACDP");
const QString kEMailKinds = QStringLiteral("ADE");

bool kindIn(const QString& kind, const QString& accepted) {
    return kind.size() == 1 && accepted.contains(kind);
}

constexpr int kEntryHeight = 25;

// Position of the first entry of list with this display text whose kind is accepted, or -1.
int findEntry(const QListWidget* list, const QString& text, const QString& accepted) {
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->text() == text &&
            kindIn(item->data(TCorvel1::FolderKindRole).toString(), accepted))
            return i;
    }
    return -1;
}

// A folder as the lists show it.
struct FolderRow {
    qint64 id = 0, parentId = 0;
    QString parent, name, kind;
};

// The texts of one folder list's entries (rows, in order): "parent / name", and where two
// entries would read alike, the names of the folders above put in front, one at a time, until
// they read apart or the top is reached. The folders above are followed by their IDs.
QStringList entryTexts(const QList<FolderRow>& rows, const QHash<qint64, FolderRow>& byId,
                       const QString& delimiter) {
    const QString between = QLatin1Char(' ') + delimiter + QLatin1Char(' ');
    QStringList texts;
    QList<qint64> above; // the folder whose parent's name goes in front next; 0: none
    for (const FolderRow& row : rows) {
        texts.append(row.parent + between + row.name);
        above.append(row.parent.isEmpty() ? 0 : row.parentId);
    }
    // Each round puts one more name in front of every entry that still reads like another;
    // parents that lead round in a loop stop with the rounds.
    for (qsizetype round = 0; round <= byId.size(); ++round) {
        QHash<QString, int> seen;
        for (const QString& text : std::as_const(texts))
            ++seen[text];
        bool grown = false;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const auto next = byId.constFind(above.at(i));
            if (seen.value(texts.at(i)) < 2 || above.at(i) == 0)
                continue;
            if (next == byId.cend() || next->parent.isEmpty()) {
                above[i] = 0; // the parent is at the top: nothing more to put in front
                continue;
            }
            texts[i] = next->parent + between + texts.at(i);
            above[i] = next->parentId;
            grown = true;
        }
        if (!grown)
            break;
    }
    return texts;
}

// Fills a tab's folder list: the root entry, then rows under their texts, each entry carrying
// its folder's ID, name and parent name so that a pick stands for that one folder.
void fillFolderList(QListWidget* list, const QList<FolderRow>& rows,
                    const QHash<qint64, FolderRow>& byId, const QString& delimiter) {
    auto add = [list](const QString& text, const FolderRow& row) {
        auto* item = new QListWidgetItem(text);
        item->setData(TCorvel1::FolderIDRole, row.id);
        item->setData(TCorvel1::FolderNameRole, row.name);
        item->setData(TCorvel1::ParentNameRole, row.parent);
        list->addItem(item);
    };
    add(QStringLiteral("."), FolderRow{});
    const QStringList texts = entryTexts(rows, byId, delimiter);
    for (qsizetype i = 0; i < rows.size(); ++i)
        add(texts.at(i), rows.at(i));
}
} // namespace

int TCorvel1::CountFiltered(TClientDataSet* table, const QString& indexFields,
                            const QString& filter) {
    const QString oldIndex = table->IndexFieldNames();
    const QString oldFilter = table->Filter();
    const bool oldFiltered = table->Filtered();
    auto restore = [&] {
        table->setFilter(oldFilter);
        table->setFiltered(oldFiltered);
        table->setIndexFieldNames(oldIndex);
    };
    int count = 0;
    try {
        table->setIndexFieldNames(indexFields);
        table->setFilter(filter);
        table->setFiltered(true);
        table->First();
        count = table->RecordCount();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return count;
}

QListWidgetItem* TCorvel1::SelectedFolderEntry() const {
    const QList<QListWidgetItem*> selected = LISTPTFLDR->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TCorvel1::LoadFavFolders() {
    SKIP_FLG = true;

    // The name combo keeps what was typed in it; only its items are replaced.
    const QString typedName = CMBEdit1->currentText();
    {
        const QSignalBlocker blockName(CMBEdit1);
        CMBEdit1->clear();
    }
    LISTPTFLDR->setUpdatesEnabled(false);
    LISTPTFLDR->clear();
    LISTUFLDR->clear();
    LISTPASFLDR->clear();
    LSTEMFLDR->clear();

    const int entryWidth = LISTPTFLDR->viewport()->width();
    auto addFolderEntry = [&](const QString& text, qint64 id, qint64 parentId,
                              const QString& folder, const QString& kind) {
        auto* item = new QListWidgetItem(text);
        item->setData(FolderIDRole, id);
        item->setData(ParentIDRole, parentId);
        item->setData(FolderNameRole, folder);
        item->setData(FolderKindRole, kind);
        item->setSizeHint(QSize(entryWidth, kEntryHeight));
        LISTPTFLDR->addItem(item);
    };

    const QString root = QStringLiteral(".");
    addFolderEntry(root, 0, 0, root, QString());

    QStringList names;
    QList<FolderRow> bookmarkRows, passwordRows, emailRows;
    QHash<qint64, FolderRow> byId;
    for (ClientDataSet13->First(); !ClientDataSet13->Eof(); ClientDataSet13->Next()) {
        const FolderRow row{ClientDataSet13->Fields(0)->AsLargeInt(),
                            ClientDataSet13->Fields(3)->AsLargeInt(),
                            ClientDataSet13->Fields(1)->AsString(),
                            ClientDataSet13->Fields(2)->AsString(),
                            ClientDataSet13->Fields(5)->AsString()};
        byId.insert(row.id, row);
        if (row.name.isEmpty())
            continue;
        const QString text = row.parent + QLatin1Char(' ') + FILE_DELIM + QLatin1Char(' ') +
                             row.name;
        addFolderEntry(text, row.id, row.parentId, row.name, row.kind);
        names.append(row.name);
        if (kindIn(row.kind, kBookmarkKinds))
            bookmarkRows.append(row);
        if (kindIn(row.kind, kPasswordKinds))
            passwordRows.append(row);
        if (kindIn(row.kind, kEMailKinds))
            emailRows.append(row);
    }
    fillFolderList(LISTUFLDR, bookmarkRows, byId, FILE_DELIM);
    fillFolderList(LISTPASFLDR, passwordRows, byId, FILE_DELIM);
    fillFolderList(LSTEMFLDR, emailRows, byId, FILE_DELIM);
    // The editors' lists show their records' folders again.
    ShowRecordFolder(BookmarkTab());
    ShowRecordFolder(PasswordTab());
    ShowSavedEMailFolder();

    {
        const QSignalBlocker blockName(CMBEdit1);
        CMBEdit1->addItems(names);
        CMBEdit1->setCurrentIndex(-1);
        CMBEdit1->setEditText(typedName);
    }
    LISTPTFLDR->setUpdatesEnabled(true);
    SKIP_FLG = false;
}

int TCorvel1::GetBKFolderInfo(const QString& text) {
    return findEntry(LISTPTFLDR, text, kBookmarkKinds);
}

int TCorvel1::GetPSFolderInfo(const QString& text) {
    return findEntry(LISTPTFLDR, text, kPasswordKinds);
}

int TCorvel1::GetEMFolderInfo(const QString& text) {
    return findEntry(LISTPTFLDR, text, kEMailKinds);
}

int TCorvel1::GetparentID(const QString& text) {
    for (int i = 0; i < LISTPTFLDR->count(); ++i) {
        const QListWidgetItem* item = LISTPTFLDR->item(i);
        if (item->text() == text)
            return item->data(FolderIDRole).toInt();
    }
    return -1;
}

void TCorvel1::SetFolderRec() {
    const QString name = CMBEdit1->currentText();
    const bool found = ClientDataSet13->Locate(QStringLiteral("Folder"), name);
    m_shownFolder = {};

    // The parent list shows the parent of the folder found, so that a save keeps it there.
    if (name.isEmpty()) {
        LISTPTFLDR->setCurrentRow(0);
    } else if (found) {
        const QString parent = ClientDataSet13->Fields(1)->AsString();
        m_shownFolder = {true, parent, name, ClientDataSet13->Fields(0)->AsLargeInt()};
        SelectParentEntry(parent, ClientDataSet13->Fields(3)->AsLargeInt());
    }
    SetFolderType();
}

void TCorvel1::SelectParentEntry(const QString& parent, qint64 parentId) {
    int row = parent.isEmpty() ? 0 : -1;
    for (int i = 1; row < 0 && i < LISTPTFLDR->count(); ++i) {
        const QListWidgetItem* item = LISTPTFLDR->item(i);
        if (item->data(FolderNameRole).toString() == parent &&
            item->data(FolderIDRole).toLongLong() == parentId)
            row = i;
    }
    // A parent written without its ID (imports): the first folder of that name.
    for (int i = 1; row < 0 && i < LISTPTFLDR->count(); ++i)
        if (LISTPTFLDR->item(i)->data(FolderNameRole).toString() == parent)
            row = i;
    if (row >= 0)
        LISTPTFLDR->setCurrentRow(row);
}

bool TCorvel1::EditShownFolder() {
    if (ClientDataSet13->State() == DataSetState::Insert)
        return true;
    if (!m_shownFolder.shown)
        return false;
    const bool onShown = ClientDataSet13->RecordCount() > 0 &&
                         ClientDataSet13->Fields(0)->AsLargeInt() == m_shownFolder.id;
    if (!onShown && !ClientDataSet13->Locate(QStringLiteral("ID"), m_shownFolder.id)) {
        ClientDataSet13->Cancel();
        m_shownFolder = {};
        return false;
    }
    if (ClientDataSet13->State() != DataSetState::Edit)
        ClientDataSet13->Edit();
    return true;
}

void TCorvel1::ShowStoredFolder() {
    // Put back as stored, not changed: the kind boxes do not put the folder into edit.
    const auto restoreSkip = qScopeGuard([this, skip = SKIP_FLG] { SKIP_FLG = skip; });
    SKIP_FLG = true;
    const QSignalBlocker blockName(CMBEdit1);
    if (!m_shownFolder.shown ||
        !ClientDataSet13->Locate(QStringLiteral("ID"), m_shownFolder.id)) {
        m_shownFolder = {};
        CMBEdit1->clearEditText();
        return;
    }
    CMBEdit1->setEditText(m_shownFolder.name);
    SelectParentEntry(m_shownFolder.parent, ClientDataSet13->Fields(3)->AsLargeInt());
    SetFolderType();
}

void TCorvel1::SetFolderType() {
    const QString kind = ClientDataSet13->Fields(5)->AsString();
    CHKBOOK->setChecked(false);
    CHKPASS->setChecked(false);
    CHKEMAIL->setChecked(false);
    if (kindIn(kind, kBookmarkKinds))
        CHKBOOK->setChecked(true);
    if (kindIn(kind, kPasswordKinds))
        CHKPASS->setChecked(true);
    if (kindIn(kind, kEMailKinds))
        CHKEMAIL->setChecked(true);
}

bool TCorvel1::ChkFoldersinDatabases(const QString& parent, const QString& folder) {
    return FolderFiledIn(parent, folder, CHKEMAIL->isChecked());
}

bool TCorvel1::HasSubfolders(const QString& folder) const {
    const int parentField = ClientDataSet13->FieldByName(QStringLiteral("ParentFldr"))->Index();
    for (int row = 0; row < ClientDataSet13->RecordCount(); ++row)
        if (ClientDataSet13->ViewText(row, parentField) == folder)
            return true;
    return false;
}

bool TCorvel1::FolderInUse(const QString& parent, const QString& folder) {
    return HasSubfolders(folder) || FolderFiledIn(parent, folder, true);
}

bool TCorvel1::FolderExists(const QString& parent, const QString& folder, qint64 exceptId) {
    for (int row = 0; row < ClientDataSet13->RecordCount(); ++row)
        if (ClientDataSet13->ViewText(row, 1) == parent &&
            ClientDataSet13->ViewText(row, 2) == folder &&
            ClientDataSet13->ViewText(row, 0).toLongLong() != exceptId)
            return true;
    return false;
}

bool TCorvel1::FolderFiledIn(const QString& parent, const QString& folder, bool withMail) {
    const QString folderClause = QStringLiteral(" AND [Folder] = ") + QuotedStr(folder);
    if (CountFiltered(ClientDataSet2, QStringLiteral("ParentFldr;Folder"),
                      QStringLiteral("[ParentFldr] = ") + QuotedStr(parent) + folderClause) > 0)
        return true;
    const QString byParentFolder =
        QStringLiteral("[ParentFolder] = ") + QuotedStr(parent) + folderClause;
    if (CountFiltered(ClientDataSet3, QStringLiteral("ParentFolder;Folder"), byParentFolder) > 0)
        return true;
    if (withMail &&
        CountFiltered(ClientDataSet6, QStringLiteral("ParentFolder;Folder"), byParentFolder) > 0)
        return true;
    return false;
}

void TCorvel1::ClientDataSet13NewRecord(TClientDataSet* table) {
    table->Fields(4)->setAsDateTime(Clock::Now());
}

void TCorvel1::LISTPTFLDREnter() {
    if (!SKIP_FLG)
        TICMBMODE->setCurrentIndex(0);
}
