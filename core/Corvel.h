#pragma once
// The main window: the hub that holds the tables, the run-time state and the tabs.
// Its member functions live in several files, one topic each.

#include "ui_Corvel.h"

#include "forms/AccountFields.h"

#include "platform/mail/MailCompose.h"
#include "platform/mail/Pop3Session.h"
#include "platform/system/BlockingCall.h"
#include "platform/table/Dataset.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/tether/TetherManager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <array>
#include <optional>

class QNetworkAccessManager;
class CloudMailClient;

class TCorvel1 : public QMainWindow, public Ui::TCorvel1, public TAccountFields {
    Q_OBJECT
public:
    explicit TCorvel1(QWidget* parent = nullptr);
    ~TCorvel1() override;

    // Paths and platform.
    bool MAC_FLG = false;
    QString ROOTPATH;
    QString FILE_DELIM;
    QChar FILE_DELIM2;
    QString ICON_TYPE;
    QString STYLE_PATH;
    QString BMP_PATH;
    QString STARTPATH;
    QString PARENTDIR;
    QString START_CAPTION; // the caption the platform branch sets; the log-in appends the user

    // Run-time defaults.
    QString STYLE_NAME;
    QString SETCURGROUP;
    QString SETCURPRIORITY;
    quint32 FOLDERTILE_CLR = 0;
    quint32 DETAILTILE_CLR = 0;
    int NUMEMAIL_READ = 0;
    bool DSPQCKTPS_FLG = false;
    int WINLEFT = 0, WINTOP = 0, WINHEIGHT = 0, WINWIDTH = 0;
    QString URL_INDEX, PAS_INDEX, LST_INDEX, EML_INDEX;
    QString EMAIL_MODE;
    QString FOCUSEDCONTROL;
    int TOTFINDARR = 0;
    bool FIRST_TIME_FLG = false;

    // Cleared at creation; owned by the tabs that use them.
    QString REPLYFORWRD_FLG, MSG_SENDER_NAME, MSG_RECP_NAME, CURWIN_URLNAME, CURWIN_URL;
    QString CURPARENT_FLDR2, CURPARENT_FLDR3, CURPARENT_FLDR4, CURPARENT_FLDR5;
    QString FROM_EMAIL, IPUSER_NAME;
    int FINDARR_POS = 0, FINDARR_CTN = 0, PARENT_CNT2 = 0, PARENT_CNT3 = 0, PARENT_CNT5 = 0;
    int LIST_COUNT = 0, WKRECV_COUNT = 0;
    bool SKIP_FLG = false, DETAIL_FLG = false, LISTRUNG_FLG = false, SKIPLISTMSG_FLG = false;
    bool USEGMAIL_FLG = false, EMSETUP_FLG = false;
    bool CANCEL_FLG = false; // answer of the add-URL and add-folder dialogs

    std::array<QString, 11> PRIORITY_ARR;
    std::array<QString, 211> LISTURL_ARR, LISTNAME_ARR, LISTTIME_ARR;
    std::vector<QString> FIND_ARR = std::vector<QString>(10001);
    std::array<QString, 101> HLDPARENT_FLDR2, HLDPARENT_FLDR3, HLDPARENT_FLDR5;

    // The table components, one per table file, and a second cursor on the folders.
    TClientDataSet* ClientDataSet1;
    TClientDataSet* ClientDataSet2;
    TClientDataSet* ClientDataSet3;
    TClientDataSet* ClientDataSet4;
    TClientDataSet* ClientDataSet5;
    TClientDataSet* ClientDataSet6;
    TClientDataSet* ClientDataSet7;
    TClientDataSet* ClientDataSet8;
    TClientDataSet* ClientDataSet9;
    TClientDataSet* ClientDataSet10;
    TClientDataSet* ClientDataSet11;
    TClientDataSet* ClientDataSet12;
    TClientDataSet* ClientDataSet13;
    TClientDataSet* ClientDataSet13b;
    TClientDataSet* ClientDataSet14;
    TClientDataSet* ClientDataSet15;

    // Data-binding links between the editors and the current records, and the handlers of
    // each tab's controls.
    void BindControls();
    void ConnectInternetTab();
    void ConnectTileLists();
    // Every tab's handlers are connected once the window's tables and links exist.

    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* Timer3;

    // Frame.
    void FormCreate();
    // Lets the window be drawn; at start it waits for the log-in window to be on screen.
    void AllowDrawing();
    void FormShow();
    bool FormCloseQuery();
    void Timer1Timer();
    void TabControl1Change();
    void TNewUserBtnClick();
    void TUserBtnClick();
    void TOptionBtnClick();
    void THelpBtnClick();
    void TRptBtnClick();
    bool MakeOptions();
    bool GetOption();

    // A value as a quoted text of a filter: in single quotes, single quotes inside doubled.
    static QString QuotedStr(const QString& value);
    // The platform's default date-time text: short date and the time with seconds.
    static QString DateTimeToStr(const QDateTime& when);

    // Sortable date text and reverse searches (positions are 1-based, -1 when absent).
    // FlopDate writes year, month, day, hour, minute and second, each but the year with two
    // digits (20240305070809). UnFlopDate shows such a text as "03/05/2024 07:08"; a text of
    // the older form, whose time was written without leading zeros (20240305789 for 07:08:09),
    // shows its time only when its digits allow one reading, else the date alone.
    static QString FlopDate(const QDateTime& when);
    static QString UnFlopDate(const QString& text);
    // The older form of FlopDate, for finding records stored before the time was padded.
    static QString FlopDateUnpadded(const QDateTime& when);
    static int InStrRev(const QString& text, QChar c);
    static int InStrRev2(const QString& text, const QString& search);

    // The editor panels follow the window's size.
    void ConnectLayout();
    void ResizePanel1();
    void ResizePanel2();
    void ResizePanel3();
    void ResizePanel4();
    void ResizePanel5();
    void ResizePanel6();
    void FormResize();

    // Options: the user's options record and the run-time values it feeds.
    bool VGRIDLINES_FLG = false;
    bool HGRIDLINES_FLG = false;
    void GetOptions();
    // Opens the start page and the start list's pages that GetOptions chose, once the log-in
    // has completed; a page that cannot be opened is reported in one message, the rest open.
    void OpenStartPages();
    QStringList START_PAGES; // chosen by GetOptions, opened by OpenStartPages
    void UpDateOptionsFile();
    void UpDatePositions();
    void SetGridColor();
    // Puts every value the options record can set back to its start-up default.
    void ResetOptionDefaults();
    // Loads a style file and applies it to the whole program; false when it could not be read.
    bool ApplyStyleFile(const QString& path);
    friend class TSetOptn1; // its file choosers use the same filter lists as the tabs

    // Log-in and the user's tables.
    void ChangeUsers();
    bool OpenDataFile();
    void OpenDataFile2();
    void OpenDataFile3();
    void OpenDataFile4();
    void OpenDataFile5();
    void OpenDataFile6();
    void OpenDataFile7();
    void OpenDataFile8();
    void OpenDataFile9();
    void OpenDataFile10();
    void OpenDataFile11();
    void OpenDataFile12();
    void OpenDataFile13();
    void OpenDataFile14();
    void OpenDataFile15();
    // The tables of the user's folder, in the order a change of user closes them.
    QList<TClientDataSet*> UserTables() const;
    // Writes every table's unsaved changes before the program ends. When one cannot be
    // written the user chooses to try again or to quit without them; false keeps the program.
    bool SaveTablesBeforeQuit();
    // Changes typed into the tabs' editors and not saved yet, and a mail being written, are
    // asked about, once for all tabs: Yes saves them (the mail as a draft), No drops them.
    // False (Cancel, or a change that could not be saved) when the user and the window are to
    // stay as they are.
    bool SettleUnsavedEdits();
    // The same question about the editors of these tables only (no mail).
    bool SettleUnsavedEdits(const QList<TClientDataSet*>& tables);
    // Saves what the question's Yes saves, without asking: nobody is there to answer. A change
    // that is refused is dropped; the others are saved all the same.
    void SaveUnsavedEditsUnattended();
    // Closes the window without asking about unsaved edits: nobody is there to answer (the
    // program was told to end by the system). What was typed is saved as Yes would.
    void CloseUnattended();

    // Folder tree: the folder lists of every tab and the folder editor's position.
    void LoadFavFolders();
    int GetBKFolderInfo(const QString& text);
    int GetPSFolderInfo(const QString& text);
    int GetEMFolderInfo(const QString& text);
    int GetparentID(const QString& text);
    void SetFolderRec();
    void SetFolderType();
    bool ChkFoldersinDatabases(const QString& parent, const QString& folder);
    void ClientDataSet13NewRecord(TClientDataSet* table);
    void LISTPTFLDREnter();

    // The Internet tab's editor of folders, groups and search engines.
    void TIAddBtnClick();
    void TIEditBtnClick();
    void TISaveBtnClick();
    void TIDelBtnClick();
    void TIUndoBtnClick();
    void TISrhIconBtnClick();
    void SaveFolderEntry();
    bool ChkGroupinDatabases(const QString& group);
    void CMBEdit1Enter();
    void CMBGROUP1Enter();
    void Edit2Enter();
    void Edit3Enter();
    void Edit30Enter();
    void CMBSEARCHENGEnter();
    void CHKBOOKChange();
    void CHKPASSChange();
    void CHKEMAILChange();
    void CMBEdit1ChangeTracking();
    void CMBEdit1Typing();
    void CMBEdit1Exit();
    void CMBGROUP1ChangeTracking();
    void ClientDataSet8NewRecord(TClientDataSet* table);
    void ClientDataSet8AfterPost(TClientDataSet* table);
    void Edit30DblClick();
    void LoadGroups();
    void LoadPriorities();

    // The table each tab's editor works on, with its tab.
    struct TabEditor {
        TClientDataSet* table;
        QWidget* tab;
    };
    QList<TabEditor> TabEditors() const;
    // A change in the table's editor that closing the table would lose.
    bool EditUnderWay(const TClientDataSet* table) const;
    bool SettleEdits(const QList<TClientDataSet*>& tables, bool withMail, bool unattended);

    // A mail being written on the "Email" tab: composing, and To, Cc, Subject, the text or the
    // attachments changed since the composing began (or since its last save as a draft).
    bool MailBeingWritten() const;
    // What the composing began with, so that a mail nobody typed into is not asked about.
    void ComposeStarted();
    // Saves the mail being written as the tab's Save button does (a draft, mode "N").
    void SaveComposedMail();
    QStringList ComposedMail() const;

    // ---- Internet tab: search engines and the entry data of its lists ----------------------
    // What the entries of LISTPTFLDR and CMBSEARCHENG carry besides their display text.
    enum EntryRole : int {
        FolderIDRole = Qt::UserRole + 1, // folder lists: the folder's ID (0 for the root entry)
        ParentIDRole,                    // LISTPTFLDR: PrntFolderID
        FolderNameRole,                  // folder lists: the folder's own name ("." for the root)
        FolderKindRole,                  // LISTPTFLDR: the kind letter (none for the root)
        SearchIDRole,                    // CMBSEARCHENG: the engine's ID
        SearchURLRole,                   // CMBSEARCHENG: the engine's SearchURL
        ParentNameRole                   // LISTUFLDR, LISTPASFLDR: the folder's ParentFldr
    };
    void LoadSearchList();
    void SaveSearchEntry();
    void SaveSearchIcon();

private:
    // The number of records of table that pass filter under the index fields given; the
    // table's own index, filter text and filter switch are restored afterwards.
    int CountFiltered(TClientDataSet* table, const QString& indexFields, const QString& filter);
    // The selected entry of LISTPTFLDR, or nullptr.
    QListWidgetItem* SelectedFolderEntry() const;
    // The folder the editor shows (chosen from the name list or last saved), by parent and
    // name; the reloads move the folder table's cursor, so every edit locates it first, by its
    // record's ID: folders of one name may hang under parents of one name.
    struct ShownFolder {
        bool shown = false;
        QString parent, name;
        qint64 id = -1;
    };
    ShownFolder m_shownFolder;
    // Puts the shown folder into edit (an append stays as it is); false when there is none.
    bool EditShownFolder();
    // What the folder editor would save: the parent's name and the kind letter of the boxes.
    QString ChosenParentName() const;
    QString ChosenFolderKind() const;
    // A folder added or edited whose name, parent or kind differs from the record's.
    bool FolderEditorChanged() const;
    // Whether a folder holds subfolders, bookmarks, site passwords or saved mail.
    bool FolderInUse(const QString& parent, const QString& folder);
    // Whether folders are filed under a folder of this name.
    bool HasSubfolders(const QString& folder) const;
    // The editor shows the shown folder as stored (name, parent entry, kind boxes), or an
    // empty name when there is none.
    void ShowStoredFolder();
    // Whether a folder record other than exceptId has this parent and name.
    bool FolderExists(const QString& parent, const QString& folder, qint64 exceptId);
    // Whether bookmarks, site passwords or (withMail) saved mail are filed in the folder.
    bool FolderFiledIn(const QString& parent, const QString& folder, bool withMail);
    // Selects in LISTPTFLDR the entry of the parent folder given by name and ID.
    void SelectParentEntry(const QString& parent, qint64 parentId);

public:
    // ---- end of the Internet tab block ------------------------------------------------------

    // Tile views of the bookmark, password and list tabs.
    void AddTileItem2(const QString& first, const QString& second, const QString& icon);
    void AddTileItem3(const QString& first, const QString& second, const QString& icon);
    void AddTileItem4(const QString& first, const QString& second, const QString& icon);
    void AddTileItem5(const QString& first, const QString& second, const QString& icon, qint64 id);
    void LoadTileList235();
    void LoadTileList2();
    void LoadTileList3();
    void LoadTileList4();
    void LoadTileList2URLs(const QString& group);
    void LoadTileList3URLs(const QString& group);
    void LoadTileList4URLs();
    void LoadTileList2Groups();
    void LoadTileList3Groups();
    void LoadTileList4Groups();
    void LoadTileList2Priorities();
    void LoadTileList3Priorities();
    void LoadTileList4Priorities();
    void LoadTileList2Search();
    void LoadTileList3Search();
    void TileList2CustomizeTile(TTileList* sender, int tile, TTileShape& shape);
    void TileList3CustomizeTile(TTileList* sender, int tile, TTileShape& shape);
    void TileList4CustomizeTile(TTileList* sender, int tile, TTileShape& shape);
    // Bookmarks: drops, the editor's buttons, the add-URL dialog and the record-change steps.
    void ConnectBookmarks();
    bool AcceptLinkDrag(const QMimeData* data);
    void AddDragDropToURLs(const QMimeData* data);
    bool ChkURLInDatabase(const QString& url);
    void AddURLToDatabase(const QString& url);
    // The display name of a URL as a page of a list gets it (GetNameFrURL), or "ERROR Adding
    // URL" where that leaves nothing.
    static QString URLDisplayName(const QString& url);
    void ClientDataSet2BeforePost(TClientDataSet* table);
    void EditURLChange();
    void Edit1Change();
    void URLRecordChange();
    void TUAddBtnClick();
    void TUEditBtnClick();
    void TUSaveBtnClick();
    void TUDelBtnClick();
    void TUUndoBtnClick();
    void TUIconBtnClick();
    void TUBackBtnClick();
    void TUNextBtnClick();
    void TUPictBtnClick();
    void TAddBtnClick();

    // Opening pages and fetching a page's source.
    void RunBrowser(const QString& target);
    // Opens the target as RunBrowser does, without a message: false when nothing opened it.
    // A kind of address that is never opened throws.
    bool OpenInBrowser(const QString& target);
    static QString NoBrowserMessage(const QString& target);
    void THTMLBtnClick();
    void GetHTMLPage2();
    void GetHTMLPage3();

    // ---- Bookmarks and the page fetch: the HTTP client and their helpers -------------------
    QNetworkAccessManager* HTTP1 = nullptr; // the page fetch's HTTP client
    int HTTPTimeoutMs = 20000;              // a page fetch that takes longer fails

private:
    // Creates HTTP1 and connects the "Source" button.
    void ConnectPageFetch();
    // Makes a control a drop target for links: the drag is taken as a link, the drop added.
    void AcceptLinkDrops(QWidget* target);
    // A GET of an http or https address, its body as text; throws on any failure.
    QString GetPageText(const QString& address);
    // The page fetch on one tab's table: where its URL, name, memo and search words are.
    struct PageFields {
        TClientDataSet* table;
        QLineEdit* urlEdit;
        QLineEdit* nameEdit;
        int name, memo, search1, search2;
    };
    void GetHTMLPage(const PageFields& page);

public:
    // ---- end of the bookmarks and page fetch block ------------------------------------------

    // ---- Site passwords, and what the bookmark and password tabs share ---------------------
    // Drops, the editor's buttons, the new-record and before-post steps, the record change.
    void ConnectPasswords();
    void AddDragDropToPassURLs(const QMimeData* data);
    bool ChkURLInPassDatabase(const QString& url);
    void AddURLToPassDatabase(const QString& url);
    void ClientDataSet3NewRecord(TClientDataSet* table);
    void ClientDataSet3BeforePost(TClientDataSet* table);
    void Edit31Change();
    void PassRecordChange();
    void Edit14DblClick();
    void TPAddBtnClick();
    void TPPassBtnClick();
    void TPSaveBtnClick();
    void TPDelBtnClick();
    void TPUndoBtnClick();
    void TPIconBtnClick();
    void TPPriorBtnClick();
    void TPNextBtnClick();
    // Made with the tab's editor: stepping through the site passwords.
    QToolButton* TPPriorBtn = nullptr;
    QToolButton* TPNextBtn = nullptr;

    // An entry the program will not store; its text is the warning the user sees.
    class EntryRefused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

private:
    // What the steps shared by the bookmark and password tabs need of a tab: its table, the
    // editor's boxes, its folder list and the positions of its fields.
    struct RecordTab {
        TClientDataSet* table;
        QComboBox* groupBox;
        QComboBox* priorityBox;
        QListWidget* folderList; // entries carry their folder's ID, name and parent name
        int name;                                    // named by the delete question
        int icon, group, priority, parentFolder, folder, folderId, lastUpdated;
    };
    RecordTab BookmarkTab();
    RecordTab PasswordTab();
    // Runs a handler of a record tab: a refused entry is shown as a warning, any other error
    // goes to the error reporter.
    void RunTabHandler(const std::function<void()>& handler);
    // Makes a control a drop target for links: the drag is taken as a link, the drop handed on.
    void AcceptLinkDrops(QWidget* target, std::function<void(const QMimeData*)> drop);
    // Calls changed whenever the text of edit changes, also when its data-binding link shows
    // another record.
    void WatchRecordChange(QLineEdit* edit, TClientDataSet* table, std::function<void()> changed);
    // Adds the URLs of a drop that present does not find: the file names, or else the text.
    // URLs longer than maxLength (the size of the field that keeps them) are not added, and
    // EntryRefused names them at the end.
    void AddDroppedURLs(const QMimeData* data, int maxLength,
                        const std::function<bool(const QString&)>& present,
                        const std::function<void(const QString&)>& add);
    // Posts the record just filled, saves the table, rebuilds the tiles and leaves the new
    // record open in edit.
    void SaveAddedRecord(const RecordTab& tab, const std::function<void()>& reloadTiles);
    // The before-post steps both tabs take: group and priority from the editor's boxes, the
    // default icon, the folder from the folder list and the time of the post.
    void CompleteRecord(const RecordTab& tab);
    // Selects the current record's folder in the tab's folder list.
    void ShowRecordFolder(const RecordTab& tab);
    // Asks before deleting the current record and deletes that record only on Yes.
    void DeleteAskedRecord(const RecordTab& tab);
    // The picked icon file (nothing on cancel) into the icon field of the record in edit.
    // entry is the position of the filter the dialog starts with.
    void ChooseRecordIcon(const RecordTab& tab, const QString& filter, int entry);
    // Puts table on the record with this ID unless it is there already; false when it is gone.
    // The list tab takes its lists and pages back so as well.
    static bool BackToRecord(TClientDataSet* table, const QVariant& id);
    // "Name|*.a;*.b|..." as the file dialog's filter list "Name (*.a *.b);;...". The icon
    // choosers of every tab use it.
    static QString DialogFilter(const QString& pairs);
    // The icon file picked in the file dialog "Select Icon or Picture" with the filter pairs,
    // starting on the filter at position entry; empty when cancelled.
    QString PromptIconFile(const QString& pairs, int entry);

public:
    // ---- end of the site passwords block ---------------------------------------------------

    // Tile navigation and the sort menus.
    void ConnectNavigation();
    void TileList2TileClick(int tile);
    void TileList3TileClick(int tile);
    void TileList4TileClick(int tile);
    void MenuItem1Click();
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void MenuItem5Click();
    void MenuItem7Click();
    void MenuItem8Click();
    void MenuItem9Click();
    void MenuItem10Click();
    void MenuItem11Click();
    void MenuItem12Click();
    void MenuItem14Click();
    void MenuItem15Click();
    void MenuItem16Click();
    void MenuItem17Click();
    void MenuItem18Click();
    void MenuItem19Click();
    void MenuItem20Click();
    void TUSortBtnClick();
    void TPSortBtnClick();
    void TLSortBtnClick();
    void TUToggleBtnClick();
    void TPFoldrBtnClick();
    // Every foldered tab back at its top folder, with no way back above it; the bookmark and
    // password tabs in their folder view. A new user starts here.
    void StartAtTopFolders();
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PopupMenu3 = nullptr;

    // ---- Lists tab: the list editor, its pages, running a list and the schedule ------------
    // Connects the editor's buttons, drops, focus marks and the two list timers.
    void ConnectLists();
    void TLAddBtnClick();
    void TLEditBtnClick();
    void TLSaveBtnClick();
    void TLDelBtnClick();
    void TLUndoBtnClick();
    void TLIconBtnClick();
    void TLNextBtnClick();
    void TLPriorBtnClick();
    void TLRunBtnClick();
    void ClientDataSet4NewRecord(TClientDataSet* table);
    void ClientDataSet4BeforePost(TClientDataSet* table);
    void ClientDataSet4AfterPost(TClientDataSet* table);
    void Edit29Change();
    void Edit29Exit();
    void Edit18Exit();
    void Memo3Exit();
    void ListBox1ItemClick();
    void ListBox1DblClick();
    void AddDragDropToListURLs(const QMimeData* data);
    void AddURLToListDatabase(const QString& url);
    // The display name of a page: after "www." or "://", less the last character.
    static QString GetNameFrURL(const QString& url);
    void SetListDetail();
    void LoadListArrays();
    void CompareSchedule();
    void Timer2Timer();
    void Timer3Timer();
    // The start-time items of CMBTIME (96) and the run-time items of CMBDURT (15), in order.
    static const QStringList& ListTimeItems();
    static const QStringList& ListDurationItems();

    int CURLST_INDEX = 0;  // the next captured page of the running list to open
    int LISTURL_COUNT = 0; // the number of pages captured when the run started
    // Made with the tab's editor: stepping through the lists and running the current one.
    QToolButton* TLPriorBtn = nullptr;
    QToolButton* TLNextBtn = nullptr;
    QToolButton* TLRunBtn = nullptr;

private:
    // The run button's picture: "Item13" while no list runs, "Item14" while one runs.
    void ShowRunPicture(bool running);
    // The ID of the page of listName at location (the page box's filter is set), or null.
    QVariant FindListPage(const QString& listName, const QString& location);
    // The locations of a list's pages in table order; the pages table's filter is put back.
    QStringList ListPageLocations(const QString& listName);
    // Starts running these pages (at least one), pausing after each as the duration item says.
    void StartListRun(const QStringList& pages, int durationItem);
    // The quarter hour each scheduled list was last started in, by lists file and list ID: a
    // list starts once in its window, also when a post loads the schedule arrays again.
    QHash<QString, QDateTime> m_scheduledStarts;
    // Every stored list as the schedule arrays were last loaded, in their order (entry i
    // belongs to entry i of the arrays); a deleted list keeps its place with ID 0.
    struct StoredList {
        qint64 id = 0;
        QString name; // as stored
        bool autoRun = false;
        QString runTime;
    };
    std::vector<StoredList> m_storedLists;
    // Gives the pages of a list their list's new name in memory; the IDs of the pages renamed.
    QList<QVariant> RenameListPages(const QString& from, const QString& to);
    // Whether the schedule started the list in this quarter hour, in this run of the program
    // or in an earlier one (the record kept in the user's folder); noteScheduledStart records it.
    bool StartedInQuarter(qint64 listId, const QDateTime& quarter);
    void NoteScheduledStart(qint64 listId, const QDateTime& quarter);

public:
    // ---- end of the Lists tab block ---------------------------------------------------------

    // An icon of the bitmap folder by its name ("Arrow-up" and the like).
    QString IconFile(const QString& name) const;

    // ---- Mail: the current account, the account box and receiving over POP3 ---------------
    // Names the account table's field objects and connects the "Email" tab's controls.
    void ConnectMail();
    // Makes the named account current: the nine account variables, FROM_EMAIL and Edit21.
    void GetConfigRecord(const QString& accountName);
    // No account is current: the account variables, FROM_EMAIL and Edit21 are emptied.
    void NoCurrentAccount();
    void CMBACCOUNTSChange();
    void MSetUpBtnClick();
    void MRecvBtnClick();
    void StartReceive();
    void RetrievePOPHeaders(int count);
    void StringGrid1Click();
    void MGMailBtnClick();
    void ReceiveGMail();
    void ShowGMessage();
    void DellMsgBtnClick();
    // A row whose message Delete marked; the fields of a shown POP3 message emptied.
    bool RowMarkedForDeletion(int row) const;
    void ClearShownPOPMessage();
    // Ends the mail connection and empties the message list and the shown message, so that
    // nothing of one user's mail stays on screen or in use for the next.
    void ClearReceivedMail();

    Pop3Session POP;    // the POP3 connection; a receive leaves it open for showing and deleting
    MailMessage Msg;    // the last message or header retrieved; shared with sending and saving
    int FMsgCount = 0;  // messages in the mailbox at the last receive
    QDateTime MSG_DATE; // date of the POP3 message last shown
    // The mail servers' certificates are checked against these authorities (a PEM file);
    // empty: the system's.
    QString MailCAFile;
    int MailConnectTimeoutMs = 15000;  // reaching the server and logging in
    int MailTransferTimeoutMs = 60000; // any one command with its reply
    int MailIdleLimitSeconds = 24 * 3600; // an unused POP3 connection kept by the library

    // Runs one exchange with a mail server (a blocking libcurl call) off the window's thread:
    // the window keeps drawing and, while it waits, shows the busy look with the controls that
    // would start another exchange off. The result or the error comes back as if run here; a
    // change of user meanwhile sets the answer aside (MailError).
    // Closing the window gives the call up at once; the handler then ends without a word.
    template <class F> auto MailCall(F&& call) -> std::invoke_result_t<F&> {
        const MailCallScope busy(this);
        const int generation = m_mailGeneration;
        const auto run = [&] {
            try {
                return RunBlockingCall(call);
            } catch (const MailError&) {
                if (m_ended)
                    throw ErrorReporter::Abandoned();
                throw;
            }
        };
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            run();
            CheckMailGeneration(generation);
        } else {
            auto result = run();
            CheckMailGeneration(generation);
            return result;
        }
    }

private:
    // From its start to its end a mail call (or a run of them) holds the busy look and keeps
    // the controls that would start another off; scopes may nest.
    class MailCallScope {
    public:
        explicit MailCallScope(TCorvel1* window) : m_window(window) { m_window->BeginMailCall(); }
        ~MailCallScope() { m_window->EndMailCall(); }
        MailCallScope(const MailCallScope&) = delete;
        MailCallScope& operator=(const MailCallScope&) = delete;

    private:
        TCorvel1* m_window;
    };
    void BeginMailCall();
    void EndMailCall();
    void CheckMailGeneration(int generation) const;
    int m_mailCalls = 0;                      // mail call scopes open
    QList<QPointer<QWidget>> m_mailCallsOff;  // the controls they turned off
    bool m_mailCallCursors = false;           // the busy look is theirs to end

    // Connects and logs in to the current account's POP3 server; returns the message count.
    int ConnectPOP();
    // Before a listed message is shown: reconnects when the connection has ended. False when
    // the rows no longer stand for the mailbox's messages, and were listed afresh.
    bool ListStillShowsMailbox();
    // Shows message n of the open connection, listed in row, in the tab's fields (the protected
    // steps of a click in the message list).
    void ShowPOPMessage(int n, int row);
    // The row's message is no longer on the server: nothing is shown, and the status line says
    // why.
    void TellMessageGone();
    // Ends the open POP3 connection, so that its deletions take effect. When that fails while
    // messages were marked for deletion, the user is told they were not deleted.
    void EndPOPConnection();
    int m_listedMessages = 0;  // message rows of the last POP3 listing; -1 while unknown
    // Messages marked for deletion and not yet removed: number (row + 1) to unique id, empty
    // when the server gives none. When the connection is lost first, marks with ids are
    // applied after the next log-in to the same account; the others are dropped and told.
    QMap<int, QString> m_markedDeletions;
    QString m_markedAccount; // server, port and user the marks were made on
    QString MailAccountKey() const;
    // The marks took effect: forgotten, and the status line no longer promises them.
    void MarkedDeletionsDone();
    // The marks cannot take effect: their rows lose the mark and the user is told why.
    void DropMarkedDeletions(const QString& reason);
    bool m_rowsMoved = false;  // deletions took effect since the last listing
    // The messages of the open connection, read at each log-in, and those of the connection the
    // list was made on: row r stands for the listing's message r + 1, found again by its id.
    Pop3Mailbox m_mailbox, m_listedMailbox;
    // The message number in the open connection of the message row stands for; none when that
    // message is gone from the server. A row outside the listing gives row + 1.
    std::optional<int> MessageNumberOfRow(int row) const;
    // When a received message without a date was first listed, by its id (or its header's hash
    // where the server gives no ids): its date at every save.
    QHash<QString, QDateTime> m_firstListed;
    // MSG_DATE is such a first-listing time: another run of the program gives the message
    // another one, so saving it looks for it by what it says.
    bool m_msgDateListed = false;
    // The date of the message just retrieved for row: its own, else the one it is given here.
    QDateTime DateOfShownMessage(int row) const;
    QString m_savedMailRange;  // the range filter of the saved-mail view "R", for its reloads
    int m_mailGeneration = 0;  // counts ClearReceivedMail, so a listing under way can stop

public:
    // ---- end of the mail block --------------------------------------------------------------

    // ---- Mail: composing and sending ---------------------------------------------------------
    // Connects the "New"/"Send", "Reply" and "Forward" buttons and the attachment controls.
    void ConnectSend();
    void MSendBtnClick();
    void MReplyBtnClick();
    void MFrwdBtnClick();
    // Sends the composed message over SMTP; true when the server accepted it. Anything that
    // stops the send (an attachment that cannot be read, a zip file that cannot be made, a
    // refusal of the server) leaves the message as it was composed.
    bool SendMessage();
    // Sends it through the cloud mail service; true when the service accepted it. A message
    // without a recipient or one the service refused stays as composed, with the error told.
    bool SendMessage2();
    bool CreateZipFile();
    void AttachBtnClick();
    void DellAttBtnClick();
    void Edit17DblClick();
    void ListBox2DblClick();
    void SaveAttBtnClick();

    // An attachment item holds, besides its text, where its contents come from: the path of
    // a file on this computer (chosen in the file dialog, or unpacked here), or the position of
    // a part among the attachments of the message shown (Msg).
    static constexpr int AttachmentPathRole = Qt::UserRole;
    static constexpr int AttachmentPartRole = Qt::UserRole + 1;

private:
    // The folder received attachments are written into and unpacked under.
    QString AttachmentFolder() const;
    // The log-in the SMTP client uses; an account's unknown type leaves it as it was.
    bool m_smtpLogin = true;

    // The attachment items as what to send, in list order.
    QList<OutgoingAttachment> ListedAttachments() const;

public:
    // ---- end of the sending block -------------------------------------------------------------

    // ---- Mail: the cloud mail service --------------------------------------------------------
    // Makes the service's client and connects its sign-in events.
    void ConnectCloudMail();
    void TMSFMXCloudGMail1ReceivedAccessToken();
    // Delete in the cloud mode: the selected message goes to the service's bin after a Yes.
    void DeleteGMessage();
    // The settings file of the service (client identifier and secret, addresses) and the file
    // that keeps the signed-in account's tokens, both in the data root.
    QString CloudMailSettingsFile() const;
    QString CloudTokenFile() const;
    CloudMailClient* TMSFMXCloudGMail1 = nullptr;

private:
    // The cloud mode on: the inbox listed, the status line and the button's colour.
    void EnterGMailMode();
    // The position in the client's Mails of the selected row's message; throws for the
    // heading row or no row.
    int SelectedGMail() const;
    // The address a reply or forward goes from: the account's.
    QString AccountAddress() const;
    // The sign-in, its token file and the listed messages are forgotten and the mode left.
    void ForgetCloudMail();

public:
    // ---- end of the cloud mail block -----------------------------------------------------------

    // ---- Mail: saved mail ----------------------------------------------------------------------
    // Makes the saved-mail editor and the "Email" tab's save, view and contacts buttons and
    // connects the "Saved EMail" tab.
    void ConnectSavedMail();
    void TSaveMailBtnClick();
    void SaveMailToDatabase();
    bool ChkDupEMail();
    void ClientDataSet6BeforePost(TClientDataSet* table);
    void UpDateEMailFldrInfo();
    void LSTEMFLDRChange();
    void Edit19Change();
    void SavedEMailRecChange();
    // Shows the shown message's own folder in LSTEMFLDR (by ID), or none.
    void ShowSavedEMailFolder();
    void LoadTileList5();
    void LoadTileList5EMails();
    void TileList5TileClick(int tile);
    void pmnuEMFromClick();
    void pmnuEMToClick();
    void pmnuEMDateClick();
    void pmnuEMSentClick();
    void pmnuEMSubjClick();
    void pmnuEMCCClick();
    void pmnuEMFoldersClick();
    void TSFirstBtnClick();
    void TSPriorBtnClick();
    void TSNextBtnClick();
    void TSLastBtnClick();
    void TSDelBtnClick();
    void TSUndoBtnClick();
    void TSSortBtnClick();
    void TSIconBtnClick();
    void TSIcon2BtnClick();
    void TSEMSaveBtnClick();
    void Grid7DblClick();
    // The message page, the address book and the range of saved mail.
    void ViewBtnClick();
    void ViewMsgBtnClick();
    void MakeHTML2(const QString& path);
    void MakeHTML3(const QString& path);
    void TEMailAddrClick();
    void TSEMRngBtnClick();
    void ClientDataSet7NewRecord(TClientDataSet* table);
    void ClientDataSet7BeforePost(TClientDataSet* table);
    QPushButton* ViewBtn = nullptr;
    QToolButton* TEMailAddr = nullptr;
    QMenu* PopupMenu4 = nullptr;
    // Made with the tab's editor.
    QToolButton* TSaveMailBtn = nullptr;
    QLineEdit *Edit25 = nullptr, *Edit26 = nullptr, *Edit27 = nullptr, *Edit28 = nullptr;
    QLineEdit* Edit19 = nullptr;
    QPlainTextEdit* Memo5 = nullptr;
    QPlainTextEdit* Memo6 = nullptr;
    QLabel* Label37 = nullptr;
    QTableWidget* Grid7 = nullptr;
    QPushButton* TSIcon2Btn = nullptr;
    QPushButton* ViewMsgBtn = nullptr;

private:
    // One sort of the saved mail: the view code, the tile grid and the order, then the tiles.
    void SortSavedMail(const QString& view, int columns, int rows, const QString& index);
    // Writes every attachment of the message shown into the attachment folder, each under a
    // name of its own, and returns the paths written in the order of the attachment list.
    QStringList WriteShownAttachments();
    // Writes the lines of a message body as the page a.htm shows; nothing is reported.
    static void WriteMessagePage(const QString& path, const QString& body);

public:
    // ---- end of the saved mail block -----------------------------------------------------------

    // ---- Link to the Lite edition: pairing, the peer list and what the device sends -----------
    // Makes the tethering manager, its app profile and the hidden memo, and connects their events.
    void ConnectLiteLink();
    void SetOptions2();
    void FindList();
    void TethMangr1EndManagersDiscovery(const QList<TetherManagerInfo>& managers);
    void TethMangr1RequestManagerPassword(const QString& remoteIdentifier, QString& password);
    void TethMangr1EndProfilesDiscovery(const QList<TetherProfileInfo>& profiles);
    void TethMangr1RemoteManagerShutdown(const QString& managerIdentifier);
    // A manager looking for peers made itself known: a device paired before that comes back
    // (its program started again) is paired again.
    void TethMangr1ManagerAnnounced(const TetherManagerInfo& manager);
    void RefreshList();
    void TetheringAppProfile1ResourceReceived(const TetherResource& resource);
    void AddTranBookMarks();
    void AddListURLs();
    void AddTransferToEMailCfg();
    // The remote profile that the chosen entry of the peer list stands for; throws with a
    // message for the user when none is chosen or it is gone.
    TetherProfileInfo ChosenPeer() const;
    // Connects to the peer, sends the bytes with the description and disconnects again, also
    // when the send fails (its error is thrown on).
    void SendToPeer(const TetherProfileInfo& peer, const QString& description,
                    const QByteArray& bytes);
    // The options dialog's peer list, where the dialog has one.
    QComboBox* PeerList() const;
    // Shows what the link has to say on the status line: cut with an ellipsis when longer than
    // the line, the whole text as the line's tip.
    void ShowLinkStatus(const QString& text);

    TetherManager* TethMangr1 = nullptr;
    TetherAppProfile* TetheringAppProfile1 = nullptr;
    QPlainTextEdit* Memo10 = nullptr; // hidden: the lines of a received URL or account text

private:
    // Handles one resource; those that arrive meanwhile wait in m_liteQueue.
    void ReceiveLiteResource(const TetherResource& resource);
    // Stores a received transfer file in the data root; throws with a message when refused.
    void StoreTransferFile(const QString& name, const QByteArray& bytes);
    // Pairs with the device and keeps its place when that worked; whether it did.
    bool PairLiteDevice(const TetherManagerInfo& manager);
    // Whether a resource the device offers is taken now; empty when it is, else why not.
    QString LiteAdmission(const QString& description, qint64 size);
    QList<TetherResource> m_liteQueue;
    int m_liteAdmitted = 0; // taken while busy, on their way to the queue
    bool m_liteBusy = false;
    bool m_liteQueueFullReported = false;
    // Where the devices paired since start listen (address and discovery port), and when a
    // device coming back at each place was last paired again (on m_liteClock).
    QSet<QString> m_litePairedAt;
    QHash<QString, qint64> m_liteReturnedAt;
    QElapsedTimer m_liteClock;

public:
    // ---- end of the Lite link block ------------------------------------------------------------
    // ---- Internet tab: the favorites folder view, engines made by a drop, favorites transfer --
    // Connects the favorites view, its popup menu, the engine list's clicks and drops and the
    // import and export buttons.
    void ConnectFavorites();
    void DoDir(const QString& path);
    void AddTileItem(const QString& path, const QString& caption, const QString& icon);
    void TileList1TileClick(int tile);
    void TileList1CustomizeTile(TTileList* sender, int tile, TTileShape& shape);
    void pmnuAddFldrClick();
    void pmnuDelFldrClick();
    void PopUp5Click();
    void SaveSearchList(const QString& url, const QString& name, const QString& icon);
    void CMBSEARCHENGItemClick();
    void CMBSEARCHENGDblClick();
    void CMBSEARCHENGDragDrop(const QMimeData* data);
    void Edit3DragDrop(const QMimeData* data);
    QString SETFOLDER;
    QMenu* PopupMenu5 = nullptr;
    // The folder the favorites view lists (the status line only shows it).
    QString FavoritesShown() const { return m_favoritesShown; }

    // Internet Shortcut files and the transfer between them and the bookmarks.
    bool CreateNewFavorite(const QString& dir, const QString& name, const QString& url);
    QString GetFavorites(const QString& path);
    void BldFavTree();
    void BldFindArr(const QString& path);
    bool ChkDupFindArr(const QString& path);
    bool FilterFiles(const QString& name);
    int GetParentRecID(const QString& parent, const QString& folder);
    void AddtoBKMFolders(const QString& parent, const QString& folder, int parentId);
    void GetFavoriteURLs(const QString& parentName, const QString& dir);
    void AddURLstoBKMFolders(const QString& parentName, const QString& folder,
                             const QString& fileName, const QString& url, int folderId);
    void ImpFavBtnClick();
    void ExpFavBtnClick();
    QString GetParentPath(const QString& name);
    void CreateFoldersFrBookMarks(const QString& base, const QString& folder);
    void AddURLFiles(const QString& base, const QString& parentName, const QString& folderName);
    // A name that is one path component: not empty, not "." or "..", without "/", "\\" or NUL.
    static bool IsPlainName(const QString& name);
    // A GET of an http or https address (10 MB at most), its body; throws on any failure.
    QByteArray GetPageBytes(const QString& address, QByteArray* contentType = nullptr);

private:
    // Whether path lies inside the favorites folder (or is it), after links are resolved.
    bool InsideFavorites(const QString& path) const;
    // Imports the shortcuts of the directory dir, filed under (parentName, folder) of the
    // number folderId.
    void ImportDirectory(const QString& parentName, const QString& folder, const QString& dir,
                         int folderId);
    // Notes a name refused by a transfer; the end of the transfer reports how many.
    void RefuseName(const QString& name);
    QString m_favoritesShown;
    QStringList m_findPaths;     // the walk's directories as the disk spells them (FIND_ARR)
    QSet<QString> m_findSet;     // and the lower-case paths already listed
    QStringList m_findTooLong;   // directories the walk left out: their path is too long
    int m_refusedNames = 0;      // names a transfer skipped
    bool m_transferring = false; // an import or export runs

public:
    // ---- end of the favorites block --------------------------------------------------------

    // True once the window has been closed: the program ends with its event loop.
    bool ProgramEnded() const { return m_ended; }

signals:
    void programEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TClientDataSet* makeTable(const QString& fileName, const QString& name);
    bool m_shown = false;
    bool m_ended = false;
    bool m_unattended = false; // closing at the system's request: nobody to ask
    QStringList m_composeStart; // To, Cc, Subject, text and attachments as composing began
};

extern TCorvel1* Corvel1;

// The current mail account: filled at log-in with the first account by name, when an account
// is chosen, and by the account dialog.
extern QString POP_SERVER;
extern int POP_PORT;
extern QString POP_ACCOUNT;
extern QString POP_PASSWORD;
extern QString SMTP_SERVER;
extern int SMTP_PORT;
extern QString SMTP_ACCOUNT;
extern QString SMTP_PASSWORD;
extern int SMTP_AUTHTYPE;
// Forgets the current account (a change of user must not carry it over).
void ClearCurrentAccount();
