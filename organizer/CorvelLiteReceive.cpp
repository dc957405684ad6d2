// What a paired Lite device sends: an address to open, the two transfer files that are merged
// into the bookmarks, folders, lists and pages on the user's word, and a mail account.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "forms/AccountFields.h"
#include "forms/TableCatalogue.h"
#include "mail/EMailSetup.h"
#include "mail/LiteAccountText.h"
#include "organizer/UrlText.h"
#include "platform/system/Clock.h"
#include "platform/table/KeptView.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {
const QString kBookmarkFile = QStringLiteral("TranBookMrks.cds");
const QString kListFile = QStringLiteral("TranLists.cds");
constexpr int kMaxQueued = 16; // resources that wait while one is handled
// A "Text" resource is an address: none is longer than this.
constexpr qint64 kLongestAddress = 8 * 1024;
const QString kQueueFull =
    QStringLiteral("The device sent more than the program can take at once; the rest was refused.");

bool IsAddressText(const QString& description) {
    return description.left(4) == QLatin1String("Text");
}
QString AddressTooLong(qint64 size) {
    return QStringLiteral("An address of %1 bytes sent from the device was refused: an address "
                          "is at most %2 bytes.")
        .arg(size)
        .arg(kLongestAddress);
}

[[noreturn]] void Refuse(const QString& message) { throw std::runtime_error(message.toStdString()); }

// A table looked at whole for the life of the object: no filter, the given index; its own
// filter switch and index come back afterwards.
class UnfilteredView {
public:
    UnfilteredView(TClientDataSet* table, const QString& index)
        : m_table(table), m_index(table->IndexFieldNames()), m_filtered(table->Filtered()) {
        m_table->setFiltered(false);
        m_table->setIndexFieldNames(index);
    }
    ~UnfilteredView() {
        Guarded([this] {
            if (!m_table->Active())
                return;
            if (m_table->State() != DataSetState::Browse)
                m_table->Cancel();
            m_table->setIndexFieldNames(m_index);
            m_table->setFiltered(m_filtered);
        });
    }
    UnfilteredView(const UnfilteredView&) = delete;
    UnfilteredView& operator=(const UnfilteredView&) = delete;

private:
    TClientDataSet* m_table;
    QString m_index;
    bool m_filtered;
};

// A value of the transfer files as the merge looks it up and stores it: without blanks at either
// end (the program's own editors keep none, so the user's records are found again), and no
// longer than the field keeps, without the blanks such a cut leaves at its end. A value of
// blanks only is empty.
QString Stored(const QString& value, const TClientDataSet* table, int field) {
    const int size = table->Fields(field)->Size();
    const QString key = value.trimmed();
    return size > 0 && key.size() > size ? key.left(size).trimmed() : key;
}
} // namespace

QString TCorvel1::LiteAdmission(const QString& description, qint64 size) {
    if (IsAddressText(description) && size > kLongestAddress)
        return AddressTooLong(size);
    if (!m_liteBusy)
        return QString();
    // A question or a merge is under way: the resource is taken only when it has a place in
    // the queue.
    if (m_liteQueue.size() + m_liteAdmitted >= kMaxQueued)
        return kQueueFull;
    ++m_liteAdmitted;
    return QString();
}

void TCorvel1::TetheringAppProfile1ResourceReceived(const TetherResource& resource) {
    if (m_liteBusy) {
        if (m_liteAdmitted > 0)
            --m_liteAdmitted;
        // A question or a merge is under way: the resource waits its turn.
        if (m_liteQueue.size() < kMaxQueued) {
            m_liteQueue.append(resource);
        } else if (!m_liteQueueFullReported) {
            m_liteQueueFullReported = true;
            ErrorReporter::Report(kQueueFull);
        }
        return;
    }
    m_liteBusy = true;
    const auto done = qScopeGuard([this] {
        m_liteBusy = false;
        m_liteAdmitted = 0;
        m_liteQueueFullReported = false;
    });
    Guarded([&] { ReceiveLiteResource(resource); });
    while (!m_liteQueue.isEmpty()) {
        const TetherResource next = m_liteQueue.takeFirst();
        Guarded([&] { ReceiveLiteResource(next); });
    }
}

void TCorvel1::ReceiveLiteResource(const TetherResource& resource) {
    const QString& description = resource.Description;
    if (IsAddressText(description)) {
        // Checked before it reaches any control.
        if (resource.Value.size() > kLongestAddress)
            Refuse(AddressTooLong(resource.Value.size()));
        Memo10->setPlainText(LiteAccountText::Load(resource.Value).join(QLatin1Char('\n')));
        const QString first = Memo10->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed();
        const QUrl url(first, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            Refuse(QStringLiteral("The address \"%1\" sent from the device was not opened: only "
                                  "http and https addresses are opened.")
                       .arg(first.left(200)));
        RunBrowser(first);
    } else if (description.left(4) == QLatin1String("File")) {
        StoreTransferFile(description.mid(4), resource.Value);
        ++WKRECV_COUNT;
        if (WKRECV_COUNT == 2) {
            const auto reset = qScopeGuard([this] { WKRECV_COUNT = 0; });
            // The merge reopens the tables: a bookmark or list being edited is saved or dropped
            // first, as at a Send (Cancel goes back to it, unmerged), and the editors stay on
            // their records.
            if (MessageDlg(QStringLiteral("Do You want to Replace all Data with Data just Sent ?"),
                           TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes &&
                SettleUnsavedEdits({ClientDataSet2, ClientDataSet4})) {
                const KeptView keptBookmark(ClientDataSet2);
                const KeptView keptList(ClientDataSet4);
                AddTranBookMarks();
                AddListURLs();
            }
        }
    } else if (description.left(5) == QLatin1String("EMail")) {
        Memo10->setPlainText(LiteAccountText::Load(resource.Value).join(QLatin1Char('\n')));
        AddTransferToEMailCfg();
    }
}

void TCorvel1::StoreTransferFile(const QString& name, const QByteArray& bytes) {
    // Only the two transfer files, and only directly in the data root.
    if (name != kBookmarkFile && name != kListFile)
        Refuse(QStringLiteral("A file named \"%1\" sent from the device was refused: only \"%2\" "
                              "and \"%3\" are taken.")
                   .arg(name.left(100), kBookmarkFile, kListFile));
    const QString path = ROOTPATH + FILE_DELIM + name;
    // Written beside its place and checked there; only a whole file of the transfer layout
    // takes the name.
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        Refuse(QStringLiteral("\"%1\" sent from the device could not be stored: %2")
                   .arg(name, temp.errorString()));
    temp.close();
    QList<FieldDef> layout;
    try {
        layout = TClientDataSet::ReadFileFieldDefs(temp.fileName());
    } catch (const DataSetError&) {
    }
    if (!sameFieldDefs(layout, TableCatalogue::Fields(name)))
        Refuse(QStringLiteral("\"%1\" sent from the device was refused: it is not a transfer file "
                              "of the expected layout, or it is damaged.")
                   .arg(name));
    TClientDataSet* table = name == kBookmarkFile ? ClientDataSet15 : ClientDataSet14;
    if (table->Active())
        table->Close();
    QFile::remove(path);
    if (!temp.rename(path))
        Refuse(QStringLiteral("\"%1\" sent from the device could not be stored: %2")
                   .arg(name, temp.errorString()));
    temp.setAutoRemove(false);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace {
// The rows of a transfer file in the data root (fields from position 1 on), read whole before
// anything is merged. A missing file gives none; a file of another layout is refused.
QList<QStringList> ReadTransferRows(TCorvel1* main, TClientDataSet* table, const QString& name,
                                    void (TCorvel1::*opener)()) {
    const QString path = main->ROOTPATH + main->FILE_DELIM + name;
    if (!QFileInfo::exists(path))
        return {};
    QList<FieldDef> layout;
    try {
        layout = TClientDataSet::ReadFileFieldDefs(path);
    } catch (const DataSetError&) {
    }
    if (!sameFieldDefs(layout, TableCatalogue::Fields(name)))
        Refuse(QStringLiteral("\"%1\" was not taken over: it is not a transfer file of the "
                              "expected layout, or it is damaged.")
                   .arg(name));
    const auto closeAfter = qScopeGuard([table] {
        Guarded([table] {
            if (table->Active())
                table->Close();
        });
    });
    (main->*opener)();
    QList<QStringList> rows;
    for (table->First(); !table->Eof(); table->Next()) {
        QStringList row;
        for (int i = 1; i < table->FieldCount(); ++i)
            row.append(table->Fields(i)->AsString());
        rows.append(row);
    }
    return rows;
}

// The names of the folders that can be opened from the top: those at the top, and below each
// the folders of its name's children.
void MarkReachable(const QString& from, const QHash<QString, QStringList>& childrenOf,
                   QSet<QString>& reached) {
    QStringList open{from};
    while (!open.isEmpty()) {
        const QString name = open.takeLast();
        for (const QString& child : childrenOf.value(name))
            if (!reached.contains(child)) {
                reached.insert(child);
                open.append(child);
            }
    }
}

// For each folder of added (parent and name, in order) that cannot be opened from the top, its
// parent is made at the top level by makeAtTop (which gives the new folder's ID and adds it to
// childrenOf, and may add to the list given). The IDs of the parents so made, by name.
QHash<QString, qint64> HangUnreachable(const QList<std::pair<QString, QString>> added,
                                       const QHash<QString, QStringList>& childrenOf,
                                       const std::function<qint64(const QString&)>& makeAtTop) {
    QSet<QString> reached;
    MarkReachable(QString(), childrenOf, reached);
    QHash<QString, qint64> made;
    for (const auto& [parent, folder] : added) {
        if (parent.isEmpty() || reached.contains(parent))
            continue;
        made.insert(parent, makeAtTop(parent));
        reached.insert(parent);
        MarkReachable(parent, childrenOf, reached);
    }
    return made;
}
} // namespace

void TCorvel1::AddTranBookMarks() {
    const QList<QStringList> rows =
        ReadTransferRows(this, ClientDataSet15, kBookmarkFile, &TCorvel1::OpenDataFile15);
    SKIP_FLG = true;
    const auto skipOff = qScopeGuard([this] { SKIP_FLG = false; });
    enum { tParent, tFolder, tName, tURL };
    // Bookmark fields by position.
    enum { bName = 1, bURL, bDescription, bIcon, bGroup, bPriority, bSearch1, bParent = 10,
           bFolder, bFolderID, bDateCreated };
    // Folder fields by position.
    enum { fID = 0, fParent, fFolder, fParentID, fDateCreated, fKind };
    TClientDataSet* urls = ClientDataSet2;
    TClientDataSet* folders = ClientDataSet13;
    bool bookmarkPosted = false, folderAdded = false;
    {
        // The tabs' controls and watches catch up once, after the merge.
        const DisabledControls quietBookmarks(urls);
        const DisabledControls quietFolders(folders);
        // Every record counts, whatever the tabs show; a bookmark is gone to by its ID.
        UnfilteredView urlView(urls, QStringLiteral("ID"));
        UnfilteredView folderView(folders, QStringLiteral("ParentFldr;Folder"));
        // The folder above a new folder: the first folder, in name order, named like the parent
        // (a later folder of that name never takes its place).
        QHash<QString, qint64> firstOfName;
        auto knowFolder = [&firstOfName](const QString& name, qint64 id) {
            if (!firstOfName.contains(name))
                firstOfName.insert(name, id);
        };
        // The names of the folders below each parent name: a folder is opened from a folder of
        // its parent's name, so these say which folders can be reached from the top.
        QHash<QString, QStringList> childrenOf;
        folders->setIndexFieldNames(QStringLiteral("Folder"));
        for (folders->First(); !folders->Eof(); folders->Next()) {
            knowFolder(folders->Fields(fFolder)->AsString(), folders->Fields(fID)->AsLargeInt());
            childrenOf[folders->Fields(fParent)->AsString()].append(
                folders->Fields(fFolder)->AsString());
        }
        folders->setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
        // Folders made here, and those of them whose parent was not known when they were made.
        QList<std::pair<QString, QString>> added, withoutParent;
        auto addFolder = [&](const QString& parent, const QString& folder) {
            folders->Append();
            folders->Fields(fParent)->setAsString(parent);
            folders->Fields(fFolder)->setAsString(folder);
            folders->Fields(fParentID)->setAsLargeInt(firstOfName.value(parent, 0));
            folders->Fields(fDateCreated)->setAsDateTime(Clock::Now());
            folders->Fields(fKind)->setAsString(QStringLiteral("B"));
            folders->Post();
            folderAdded = true;
            if (!parent.isEmpty() && !firstOfName.contains(parent))
                withoutParent.append({parent, folder});
            added.append({parent, folder});
            childrenOf[parent].append(folder);
            const qint64 id = folders->Fields(fID)->AsLargeInt();
            knowFolder(folders->Fields(fFolder)->AsString(), id);
            return id;
        };
        // The bookmarks stored before the merge, by address and folder names, and by those and
        // the name. A row takes one no row before took: one of its name first, else any (the
        // device may have renamed it), so two bookmarks of one address stay two and a renamed
        // one is not added again. Each list is passed over once, whatever the rows.
        struct Candidates {
            QList<qint64> ids;
            qsizetype next = 0; // the ids before it are taken
        };
        QHash<QStringList, Candidates> byAddress, byName;
        for (urls->First(); !urls->Eof(); urls->Next()) {
            const QStringList key{urls->Fields(bURL)->AsString(),
                                  urls->Fields(bParent)->AsString(),
                                  urls->Fields(bFolder)->AsString()};
            const qint64 id = urls->Fields(0)->AsLargeInt();
            byAddress[key].ids.append(id);
            byName[key + QStringList{urls->Fields(bName)->AsString()}].ids.append(id);
        }
        QSet<qint64> merged; // the bookmarks this delivery wrote
        auto untaken = [&merged](QHash<QStringList, Candidates>& from, const QStringList& key) {
            const auto found = from.find(key);
            if (found == from.end())
                return qint64(-1);
            Candidates& c = *found;
            while (c.next < c.ids.size() && merged.contains(c.ids.at(c.next)))
                ++c.next;
            return c.next < c.ids.size() ? c.ids.at(c.next) : qint64(-1);
        };
        QString lastParent, lastFolder = QStringLiteral("^");
        qint64 folderId = 0;
        bool firstRow = true;
        for (const QStringList& row : rows) {
            const QString parent = Stored(row[tParent], folders, fParent);
            const QString folder = Stored(row[tFolder], folders, fFolder);
            if (firstRow || parent != lastParent || folder != lastFolder) {
                firstRow = false;
                lastParent = parent;
                lastFolder = folder;
                if (folders->Locate(QStringLiteral("ParentFldr;Folder"),
                                    QVariantList{parent, folder})) {
                    folderId = folders->Fields(fID)->AsLargeInt();
                } else {
                    // The new folder's own ID goes with its bookmarks.
                    folderId = addFolder(parent, folder);
                }
            }
            const QString url = Stored(WithoutControlCharacters(row[tURL]), urls, bURL);
            const QString urlParent = Stored(row[tParent], urls, bParent);
            const QString urlFolder = Stored(row[tFolder], urls, bFolder);
            const QStringList key{url, urlParent, urlFolder};
            const QString urlName = row[tName].left(urls->Fields(bName)->Size());
            qint64 id = untaken(byName, key + QStringList{urlName});
            if (id < 0)
                id = untaken(byAddress, key);
            const bool stored = id >= 0 && urls->Locate(QStringLiteral("ID"), id);
            if (stored)
                urls->Edit();
            else
                urls->Append();
            urls->Fields(bName)->setAsString(row[tName]);
            urls->Fields(bURL)->setAsString(url);
            urls->Fields(bDescription)->setAsString(row[tName] + QStringLiteral(" Description"));
            urls->Fields(bIcon)->setAsString(QString());
            urls->Fields(bGroup)->setAsString(SETCURGROUP);
            urls->Fields(bPriority)->setAsString(SETCURPRIORITY);
            urls->Fields(bSearch1)->setAsString(row[tName]);
            urls->Fields(bParent)->setAsString(urlParent);
            urls->Fields(bFolder)->setAsString(urlFolder);
            // A bookmark that comes back stays in its own folder (another may have its parent's
            // and its own name); a new one goes to the folder found or made for the row.
            if (!stored || urls->Fields(bFolderID)->IsNull())
                urls->Fields(bFolderID)->setAsLargeInt(folderId);
            urls->Fields(bDateCreated)->setAsString(FlopDate(Clock::Now()));
            urls->Post();
            merged.insert(urls->Fields(0)->AsLargeInt());
            bookmarkPosted = true;
        }
        // Every folder sent can be opened from the top: a parent the device did not send (or
        // that hangs nowhere itself) is made at the top level, and a parent sent after its
        // folders takes them.
        const QHash<QString, qint64> madeAtTop =
            HangUnreachable(added, childrenOf, [&](const QString& parent) {
                return addFolder(QString(), parent);
            });
        for (const auto& [parent, folder] : std::as_const(withoutParent)) {
            if (folders->Locate(QStringLiteral("ParentFldr;Folder"), QVariantList{parent, folder})) {
                folders->Edit();
                folders->Fields(fParentID)->setAsLargeInt(
                    madeAtTop.value(parent, firstOfName.value(parent)));
                folders->Post();
            }
        }
    }
    if (folderAdded)
        folders->SaveToFile();
    if (bookmarkPosted)
        urls->SaveToFile();
    folders->Close();
    urls->Close();
    OpenDataFile2();
    OpenDataFile13();
    LoadFavFolders();
    SKIP_FLG = false;
    LoadTileList2();
    LoadTileList2URLs(QString());
}

void TCorvel1::AddListURLs() {
    const QList<QStringList> rows =
        ReadTransferRows(this, ClientDataSet14, kListFile, &TCorvel1::OpenDataFile14);
    enum { tList, tDesc, tURL };
    enum { pList = 1, pName, pURL, pDateCreated };
    enum { lName = 1, lDescription, lIcon, lGroup = 5, lPriority, lStart, lRun, lRepeat, lAuto,
           lDateCreated };
    TClientDataSet* pages = ClientDataSet5;
    TClientDataSet* lists = ClientDataSet4;
    bool pagePosted = false, listAdded = false;
    {
        // The Lists tab's watches (which filter the page table by the current list) and
        // controls catch up once, after the merge: the merge sees every page.
        const DisabledControls quietPages(pages);
        const DisabledControls quietLists(lists);
        // The list arrays are loaded once, after the merge, not at every new list.
        const auto afterPost = std::exchange(lists->AfterPost, nullptr);
        const auto restoreAfterPost = qScopeGuard([&] { lists->AfterPost = afterPost; });
        UnfilteredView pageView(pages, QStringLiteral("URLLocation"));
        UnfilteredView listView(lists, QStringLiteral("ListName"));
        QString lastList = QStringLiteral("^");
        for (const QStringList& row : rows) {
            const QString list = Stored(row[tList], pages, pList);
            const QString url = Stored(WithoutControlCharacters(row[tURL]), pages, pURL);
            if (pages->Locate(QStringLiteral("URLLocation;ListName"), QVariantList{url, list}))
                pages->Edit();
            else
                pages->Append();
            pages->Fields(pList)->setAsString(list);
            pages->Fields(pName)->setAsString(GetNameFrURL(url));
            pages->Fields(pURL)->setAsString(url);
            pages->Fields(pDateCreated)->setAsString(FlopDate(Clock::Now()));
            pages->Post();
            pagePosted = true;

            const QString listKey = Stored(row[tList], lists, lName);
            if (listKey != lastList) {
                lastList = listKey;
                if (!lists->Locate(QStringLiteral("ListName"), listKey)) {
                    lists->Append();
                    lists->Fields(lName)->setAsString(listKey);
                    lists->Fields(lDescription)->setAsString(row[tDesc]);
                    lists->Fields(lIcon)->setAsString(QString());
                    lists->Fields(lGroup)->setAsString(SETCURGROUP);
                    lists->Fields(lPriority)->setAsString(SETCURPRIORITY);
                    lists->Fields(lStart)->setAsString(QString());
                    lists->Fields(lRun)->setAsString(QString());
                    lists->Fields(lRepeat)->setAsBoolean(false);
                    lists->Fields(lAuto)->setAsBoolean(false);
                    lists->Fields(lDateCreated)->setAsString(FlopDate(Clock::Now()));
                    lists->Post();
                    listAdded = true;
                }
            }
        }
    }
    if (pagePosted)
        pages->SaveToFile();
    if (listAdded)
        lists->SaveToFile();
    pages->Close();
    lists->Close();
    OpenDataFile4();
    OpenDataFile5();
    if (listAdded)
        LoadListArrays();
    LoadTileList4();
}

void TCorvel1::AddTransferToEMailCfg() {
    const QStringList lines = Memo10->toPlainText().split(QLatin1Char('\n'));
    // The e-mail setup's table holds what the user is typing there: it is not taken from them.
    if (EMailSet1->isVisible())
        Refuse(QStringLiteral("The mail account sent from the device was not taken: the e-mail "
                              "setup is open. Close it and send the account again."));
    TClientDataSet* accounts = EMailSet1->ClientDataSet11;
    EMailSet1->OpenDataSet10();
    const auto closeAfter = qScopeGuard([accounts] {
        Guarded([accounts] {
            if (accounts->State() != DataSetState::Browse && accounts->Active())
                accounts->Cancel();
            accounts->Close();
        });
    });
    // The whole text is checked before the record is touched.
    const QString problem = LiteAccountText::Problem(lines, accounts);
    if (!problem.isEmpty())
        Refuse(QStringLiteral("The mail account sent from the device was not taken: ") + problem +
               QLatin1Char('.'));
    const QString name = lines.at(1).trimmed();
    if (accounts->State() != DataSetState::Browse)
        accounts->Cancel();
    if (accounts->Locate(QStringLiteral("AccountName"), name))
        accounts->Edit();
    else
        accounts->Append();
    accounts->Fields(1)->setAsString(name);
    for (int n = 2; n < LiteAccountText::kLines; ++n) {
        if (lines.at(n).trimmed().isEmpty())
            continue;
        if (n == 3 || n == 8)
            AccountPort::Write(accounts->Fields(n), AccountPort::Parse(lines.at(n)));
        else
            accounts->Fields(n)->setAsString(lines.at(n));
    }
    accounts->Post();
    accounts->SaveToFile();
    if (!Label1->isVisible())
        Label1->setVisible(true);
    Label1->setText(QStringLiteral("EMail Account - ") + name + QStringLiteral(" Added to Vantrel"));
}
