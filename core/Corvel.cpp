// The main window's frame: creation, first show, closing, the clock, the tabs and the
// top tool bar.

#include "core/Corvel.h"

#include "core/DBLogin.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "core/QuikStart.h"
#include "core/SetOptions.h"
#include "core/Users.h"
#include "core/Vantrel.h"
#include "forms/TableCatalogue.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/FirstPaintWatch.h"
#include "platform/ui/StandardIcon.h"
#include "reports/PrntRept.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTextStream>
#include <QToolButton>

// Global pointer to the main window; it starts null.
TCorvel1* Corvel1 = nullptr;

namespace {
// FormCreate copies these into PRIORITY_ARR[1] to PRIORITY_ARR[10]; each label starts with its
// two-digit rank, so sorting the texts keeps rank order.
const char* const kPriorityLabels[10] = {"01-Must Delete",
                                         "02-Need to Delete",
                                         "03-Keep, but seldom use",
                                         "04-Keep, of little Value",
                                         "05-Keep",
                                         "06-Keep, more Valuable",
                                         "07-Valuable",
                                         "08-Considerable Valuable",
                                         "09-Very Valuable",
                                         "10-Extremely Valuable"};

// The editor panels' tool buttons: they show a picture, their text is their hint.
const char* const kPanelButtons[] = {
    "TIAddBtn",  "TIEditBtn", "TISaveBtn", "TIDelBtn",   "TIUndoBtn",  "TISrhIconBtn", "TUAddBtn",
    "TUEditBtn", "TUSaveBtn", "TUDelBtn",  "TUUndoBtn",  "TUIconBtn",  "TPAddBtn",     "TPPassBtn",
    "TPSaveBtn", "TPDelBtn",  "TPUndoBtn", "TPIconBtn",  "TLAddBtn",   "TLEditBtn",    "TLSaveBtn",
    "TLDelBtn",  "TLUndoBtn", "TLIconBtn", "TSFirstBtn", "TSPriorBtn", "TSNextBtn",    "TSLastBtn",
    "TSDelBtn",  "TSUndoBtn", "TSSortBtn", "TSIconBtn",  "TSEMRngBtn", "TSEMSaveBtn"};

// Tool buttons that show a picture and keep the hint of the layout.
const char* const kHintedButtons[] = {"TUBackBtn",   "TUNextBtn", "TUPictBtn",  "TUSortBtn",
                                      "TUToggleBtn", "TPSortBtn", "TPFoldrBtn", "TLSortBtn"};

// The first word found in the name, tested in this order, picks the picture, so the order decides
// any name holding two of them: "TSEMSaveBtn" gets the save picture, "TPPassBtn" the detailed-view
// one, and a name with none of the words, such as "TUIconBtn", the desktop picture.
QStyle::StandardPixmap pictureFor(const QString& name) {
    if (name.contains(QLatin1String("First")))
        return QStyle::SP_MediaSkipBackward;
    if (name.contains(QLatin1String("Prior")))
        return QStyle::SP_MediaSeekBackward;
    if (name.contains(QLatin1String("Next")))
        return QStyle::SP_MediaSeekForward;
    if (name.contains(QLatin1String("Last")))
        return QStyle::SP_MediaSkipForward;
    if (name.contains(QLatin1String("Add")))
        return QStyle::SP_FileDialogNewFolder;
    if (name.contains(QLatin1String("Edit")) || name.contains(QLatin1String("Pass")))
        return QStyle::SP_FileDialogDetailedView;
    if (name.contains(QLatin1String("Save")))
        return QStyle::SP_DialogSaveButton;
    if (name.contains(QLatin1String("Del")))
        return QStyle::SP_TrashIcon;
    if (name.contains(QLatin1String("Undo")))
        return QStyle::SP_DialogResetButton;
    if (name.contains(QLatin1String("Back")))
        return QStyle::SP_ArrowLeft;
    if (name.contains(QLatin1String("Toggle")) || name.contains(QLatin1String("Foldr")))
        return QStyle::SP_DirHomeIcon;
    if (name.contains(QLatin1String("Pict")))
        return QStyle::SP_FileDialogInfoView;
    if (name.contains(QLatin1String("Sort")))
        return QStyle::SP_FileDialogListView;
    if (name.contains(QLatin1String("Rng")))
        return QStyle::SP_FileDialogContentsView;
    return QStyle::SP_DesktopIcon;
}

} // namespace

// setupUi makes the named widgets that the later steps look up, and the tables and timers exist
// before the binding and Connect steps run; Timer1Timer is called once by hand so the clock label
// shows the time at once, not one interval later.
TCorvel1::TCorvel1(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);

    ClientDataSet1 = makeTable(QStringLiteral("Users.cds"), QStringLiteral("ClientDataSet1"));
    ClientDataSet2 = makeTable(QStringLiteral("Urls.cds"), QStringLiteral("ClientDataSet2"));
    ClientDataSet3 = makeTable(QStringLiteral("Passwords.cds"), QStringLiteral("ClientDataSet3"));
    ClientDataSet4 = makeTable(QStringLiteral("Lists.cds"), QStringLiteral("ClientDataSet4"));
    ClientDataSet5 = makeTable(QStringLiteral("ListDetl.cds"), QStringLiteral("ClientDataSet5"));
    ClientDataSet6 = makeTable(QStringLiteral("EMail.cds"), QStringLiteral("ClientDataSet6"));
    ClientDataSet7 = makeTable(QStringLiteral("EMailAddr.cds"), QStringLiteral("ClientDataSet7"));
    ClientDataSet8 = makeTable(QStringLiteral("Group.cds"), QStringLiteral("ClientDataSet8"));
    ClientDataSet9 = makeTable(QStringLiteral("EMailAtth.cds"), QStringLiteral("ClientDataSet9"));
    ClientDataSet10 = makeTable(QStringLiteral("Options.cds"), QStringLiteral("ClientDataSet10"));
    ClientDataSet11 = makeTable(QStringLiteral("EMailCfg.cds"), QStringLiteral("ClientDataSet11"));
    ClientDataSet12 = makeTable(QStringLiteral("Search.cds"), QStringLiteral("ClientDataSet12"));
    ClientDataSet13 =
        makeTable(QStringLiteral("FavFolders.cds"), QStringLiteral("ClientDataSet13"));
    // A second, separate table object on the same file name as ClientDataSet13.
    ClientDataSet13b =
        makeTable(QStringLiteral("FavFolders.cds"), QStringLiteral("ClientDataSet13b"));
    ClientDataSet14 = makeTable(QStringLiteral("TranLists.cds"), QStringLiteral("ClientDataSet14"));
    ClientDataSet15 =
        makeTable(QStringLiteral("TranBookMrks.cds"), QStringLiteral("ClientDataSet15"));

    // Only the groups table gets a new-record handler here; it passes the table to
    // ClientDataSet8NewRecord.
    ClientDataSet8->OnNewRecord = [this](TClientDataSet* t) { ClientDataSet8NewRecord(t); };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 ticks every second and is the only one of the three timers connected here.
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(300000);
    connect(Timer1, &QTimer::timeout, this, guard(this, &TCorvel1::Timer1Timer));

    connect(TabControl1, &QTabWidget::currentChanged, this,
            [this](int) { Guarded([this] { TabControl1Change(); }); });
    connect(TNewUserBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TNewUserBtnClick(); }); });
    connect(TUserBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TUserBtnClick(); }); });
    connect(TOptionBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { TOptionBtnClick(); }); });
    connect(THelpBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { THelpBtnClick(); }); });
    connect(TRptBtn, &QToolButton::clicked, this, [this] { Guarded([this] { TRptBtnClick(); }); });

    // Both name lists get their pictures from pictureFor; a name with no such button in the layout
    // is skipped.
    for (const char* name : kPanelButtons) {
        if (auto* button = findChild<QToolButton*>(QLatin1String(name)))
            button->setIcon(StandardIcon(pictureFor(QLatin1String(name))));
    }
    for (const char* name : kHintedButtons) {
        if (auto* button = findChild<QToolButton*>(QLatin1String(name)))
            button->setIcon(StandardIcon(pictureFor(QLatin1String(name))));
    }
    StringGrid1->setColumnCount(3);
    ConnectLayout();
    // The tile lists (the mail grid on "Email") keep their width; the editor panels take the rest.
    for (QSplitter* splitter : {Splitter1, Splitter2, Splitter3, Splitter4, Splitter6, Splitter7}) {
        // With stretch factor 0 on the left pane and 1 on the right, resizing the window changes
        // only the editor panel's width; width() is the window's width at construction.
        const int left = splitter == Splitter7 ? 400 : 450;
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({left, width() - left});
    }

    BindControls();
    ConnectInternetTab();
    ConnectTileLists();
    ConnectBookmarks();
    ConnectNavigation();
    ConnectLists();
    ConnectPasswords();
    ConnectMail();
    ConnectSend();
    ConnectSavedMail();
    ConnectLiteLink();
    ConnectFavorites();

    // FormCreate sets the paths and globals before the clock starts.
    FormCreate();
    Timer1->start();
    Timer1Timer();
}

TCorvel1::~TCorvel1() {
    // Tables write what is still unsaved as they close.
    for (TClientDataSet* table : findChildren<TClientDataSet*>()) {
        // Each table closes inside its own Guarded call, and only open tables are closed.
        Guarded([table] {
            if (table->Active())
                table->Close();
        });
    }
}

// The window is the table's parent, which is how findChildren in the destructor and in
// SaveTablesBeforeQuit finds it; its field list and whether it is filtered come from the catalogue
// entry for the file.
TClientDataSet* TCorvel1::makeTable(const QString& fileName, const QString& name) {
    auto* table = new TClientDataSet(this);
    table->setObjectName(name);
    table->setFieldDefs(TableCatalogue::Fields(fileName));
    // The layout's default file name; the openers replace it with the full path.
    table->setFileName(fileName);
    table->setFiltered(TableCatalogue::Entry(fileName).filtered);
    return table;
}

void TCorvel1::FormCreate() {
    // The flag set here decides every platform branch below: with it true, paths use "/", pictures
    // end in ".icns", STARTPATH becomes the root's Favorites folder and GetOption is not called.
    MAC_FLG = true;

    // The root is the working folder at start, and the first user is "Samples" with no password.
    Globals->ROOTPATH = QDir::currentPath();
    Globals->USER_ID = QStringLiteral("Samples");
    Globals->PASSWORD.clear();
    Globals->CNVPASSWORD.clear();
    Globals->LAST_USER.clear();
    ROOTPATH = Globals->ROOTPATH;
    STARTPATH = ROOTPATH;

    // The platform branch. Styles and pictures sit beside the program.
    const QString bundle = QCoreApplication::applicationDirPath();
    if (MAC_FLG) {
        FILE_DELIM = QStringLiteral("/");
        FILE_DELIM2 = QLatin1Char('/');
        ICON_TYPE = QStringLiteral(".icns");
        START_CAPTION = QStringLiteral("Vantrel " VANTREL_VERSION " for Macintosh");
        STYLE_PATH = bundle + QStringLiteral("/Styles/");
        BMP_PATH = bundle + QStringLiteral("/Bmps/");
        STARTPATH = ROOTPATH + FILE_DELIM + QStringLiteral("Favorites");
    } else {
        FILE_DELIM = QStringLiteral("\\");
        FILE_DELIM2 = QLatin1Char('\\');
        ICON_TYPE = QStringLiteral(".ico");
        BMP_PATH = Globals->ROOTPATH + QStringLiteral("\\Bmps\\");
        STYLE_PATH = Globals->ROOTPATH + QStringLiteral("\\Styles\\");
        START_CAPTION = QStringLiteral("Vantrel " VANTREL_VERSION " for Windows");
    }
    setWindowTitle(START_CAPTION);

    // CURRENT_PATH is the root, FILE_DELIM and the user folder; it is set before LAST_USER may
    // replace USER_ID, so it keeps the first user's folder.
    Globals->CURRENT_PATH = Globals->ROOTPATH + FILE_DELIM + Globals->USER_ID;
    Globals->LAST_USER.clear();
    if (!MAC_FLG)
        GetOption();
    if (!Globals->LAST_USER.isEmpty())
        Globals->USER_ID = Globals->LAST_USER;

    // Run-time defaults.
    URL_INDEX = QStringLiteral("F");
    PAS_INDEX = QStringLiteral("F");
    LST_INDEX = QStringLiteral("A");
    EML_INDEX = QStringLiteral("F");
    EMAIL_MODE = QStringLiteral("R");
    TOTFINDARR = 10000;
    FIRST_TIME_FLG = true;
    REPLYFORWRD_FLG.clear();
    MSG_SENDER_NAME.clear();
    MSG_RECP_NAME.clear();
    CURWIN_URLNAME.clear();
    CURWIN_URL.clear();
    StartAtTopFolders();
    FROM_EMAIL.clear();
    FINDARR_POS = FINDARR_CTN = 0;
    LIST_COUNT = WKRECV_COUNT = 0;
    SKIP_FLG = DETAIL_FLG = LISTRUNG_FLG = SKIPLISTMSG_FLG = USEGMAIL_FLG = EMSETUP_FLG = false;

    // The favorites folder of a network or per-user root (paths with backslashes only).
    const QString twoBackslashes = QStringLiteral("\\\\");
    // With backslash delimiters, "\\srv\pub\docs" gives rest "srv\pub\docs", the second delimiter
    // after "pub", and STARTPATH "\\srv\pub\Favorites"; when rest holds fewer than two delimiters,
    // all of it is kept as the server part.
    if (STARTPATH.startsWith(twoBackslashes)) {
        const QString rest = STARTPATH.mid(2);
        const int first = rest.indexOf(FILE_DELIM);
        const int second = first < 0 ? -1 : rest.indexOf(FILE_DELIM, first + 1);
        const QString serverShare = second < 0 ? rest : rest.left(second);
        STARTPATH = twoBackslashes + serverShare + FILE_DELIM + QStringLiteral("Favorites");
    }
    const QString usersPart = QStringLiteral("\\Users\\");
    const int users = STARTPATH.indexOf(usersPart);
    // Keeps the path up to the folder right after "\Users\": "C:\Users\name\Docs" gives
    // "C:\Users\name" plus FILE_DELIM and "Favorites", and PARENTDIR takes the same value; this
    // test looks for backslashes whatever FILE_DELIM is.
    if (users >= 0) {
        const int nameStart = users + usersPart.size();
        const int nameEnd = STARTPATH.indexOf(QLatin1Char('\\'), nameStart);
        const QString upToName = nameEnd < 0 ? STARTPATH : STARTPATH.left(nameEnd);
        STARTPATH = upToName + FILE_DELIM + QStringLiteral("Favorites");
        PARENTDIR = STARTPATH;
    }

    Globals->TOTCNV_COUNT = 92;
    // Each picture path is BMP_PATH, the name and ICON_TYPE, such as BMP_PATH plus "Find2.icns"
    // under the flag set above.
    Globals->ICONEMLR2_FILE = BMP_PATH + QStringLiteral("Email-Attachment") + ICON_TYPE;
    Globals->ICONSEARCH_FILE = BMP_PATH + QStringLiteral("Find2") + ICON_TYPE;

    WINLEFT = 0;
    WINTOP = 0;
    WINHEIGHT = 520;
    WINWIDTH = 720;
    // Every window flag in the list starts false.
    for (bool* flag : {&Globals->CANCEL_FLG, &Globals->OPTIONS_FLG, &Globals->EMSETUP_FLG,
                       &Globals->USETOEMAIL_FLG, &Globals->USERS_FLG, &Globals->CHGUSER_FLG,
                       &Globals->EMAILADDR_FLG, &Globals->REPORTS_FLG, &Globals->EMLRNG_FLG,
                       &Globals->HELPWIN_FLG, &Globals->RUNLIST_FLG, &Globals->FRMPRNT_FLG,
                       &Globals->FRMOPTNS_FLG, &Globals->FRMRANGE_FLG, &Globals->FRMEMLSET_FLG,
                       &Globals->FRMLOGIN_FLG, &Globals->FRMEMLADDR_FLG, &Globals->FRMNEWUSER_FLG,
                       &Globals->FRMCHGUSER_FLG})
        *flag = false;

    // The program's folders; the first one that cannot be made ends the list.
    const QStringList folders =
        MAC_FLG ? QStringList{QStringLiteral("/Favorites"), QStringLiteral("/EMailAttm"),
                              QStringLiteral("/Samples"), QStringLiteral("/Bmps"),
                              QStringLiteral("/Images")}
                : QStringList{QStringLiteral("\\Styles"), QStringLiteral("\\EMailAttm"),
                              QStringLiteral("\\Samples"), QStringLiteral("\\Bmps"),
                              QStringLiteral("\\Images")};
    // Folders that already exist are skipped; each folder that is made gets read, write and enter
    // rights for its owner only.
    for (const QString& folder : folders) {
        const QString path = Globals->ROOTPATH + folder;
        if (QFileInfo(path).isDir())
            continue;
        if (!QDir().mkdir(path))
            break;
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }

    // Rank n sits at index n; slot 0 of PRIORITY_ARR is not set here.
    for (int i = 0; i < 10; ++i)
        PRIORITY_ARR[i + 1] = QString::fromLatin1(kPriorityLabels[i]);

    if (auto* label9 = findChild<QWidget*>(QStringLiteral("Label9")))
        label9->setVisible(true);
    FOCUSEDCONTROL = QStringLiteral("Edit29");
    // The style, icons, defaults of new records, tile colours and the rest the options set.
    ResetOptionDefaults();
    // FIRST_TIME_FLG is true from its default above through ResetOptionDefaults and false after
    // it.
    FIRST_TIME_FLG = false;

    // Every start begins without stored mail-service tokens.
    const QString tokens = ROOTPATH + FILE_DELIM + QStringLiteral("google.ini");
    if (QFile::exists(tokens))
        QFile::remove(tokens);
}

void TCorvel1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_shown limits the set-up to the first show; later shows only run the base handler.
    if (m_shown)
        return;
    m_shown = true;
    // The log-in window is what the user needs first: this window, with its many controls, is
    // drawn once that one is on screen (or once the log-in is over), not before it, and the
    // other windows are made then.
    setUpdatesEnabled(false);
    // AllowDrawing may run twice, from this watcher and from FormShow, and its early return makes
    // the second call do nothing; CreateOtherForms runs only from this watcher.
    new FirstPaintWatch(DBLogin1, [this] {
        AllowDrawing();
        CreateOtherForms();
    });
    // Runs once the window is on screen, so the log-in dialog shows above it.
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormShow(); }); });
}

// Returns at once when drawing is already on, so only the first of its callers repaints.
void TCorvel1::AllowDrawing() {
    if (updatesEnabled())
        return;
    setUpdatesEnabled(true);
    repaint(); // the window is on screen already: it is drawn now, not at its next change
}

// Runs once, from the timer started at the first show; the panels are sized before the log-in
// inside ChangeUsers, and the favorites tree and the grid columns follow it.
void TCorvel1::FormShow() {
    ResizePanel1();
    ResizePanel2();
    ResizePanel3();
    ResizePanel4();
    ResizePanel5();
    ResizePanel6();
    // A restore cut short by the program's end is finished or undone before a table is read.
    Guarded([] { TSetOptn1::FinishInterruptedRestore(); });
    // The log-in opens the user's tables; a cancelled log-in has closed the window.
    ChangeUsers();
    // Drawing is switched on even after a cancelled log-in; m_ended, set by closeEvent, then stops
    // the rest of the set-up.
    AllowDrawing();
    if (m_ended)
        return;
    BldFavTree();

    StringGrid1->setColumnWidth(0, 120);
    StringGrid1->setColumnWidth(1, 130);
    StringGrid1->setColumnWidth(2, 150);

    // The hints are copied from each button's text as it stands after the log-in.
    for (const char* name : kPanelButtons) {
        if (auto* button = findChild<QToolButton*>(QLatin1String(name)))
            button->setToolTip(button->text());
    }
    // setCurrentWidget emits currentChanged only when the tab actually changes, so
    // TabControl1Change is called directly to set the HTML button for the first tab either way.
    TabControl1->setCurrentWidget(TabItem1);
    TabControl1Change();

    // The quick tips open only when their option flag is set and the window exists.
    if (DSPQCKTPS_FLG && QuikStart1)
        QuikStart1->show();
}

// close() sends the close event at once, so FormCloseQuery sees m_unattended true; the flag is
// cleared again whether the window closed or stayed open.
void TCorvel1::CloseUnattended() {
    m_unattended = true;
    close();
    m_unattended = false;
}

bool TCorvel1::FormCloseQuery() {
    // Typed changes not saved yet: the user saves or drops them, or stays in the program.
    // Nobody to answer: they are saved as Yes would.
    if (m_unattended)
        SaveUnsavedEditsUnattended();
    else if (!SettleUnsavedEdits())
        return false;
    // The geometry is stored only after the unsaved edits are settled, so a refused close leaves
    // the stored values as they were.
    WINLEFT = x();
    WINTOP = y();
    WINHEIGHT = height();
    WINWIDTH = width();
    // UpDatePositions runs only when the options table is open and its file exists.
    if (ClientDataSet10->Active() && QFileInfo::exists(ClientDataSet10->FileName()))
        Guarded([this] { UpDatePositions(); }); // the tables are still saved below
    // The result of MakeOptions is not checked; the answer comes from saving the tables.
    MakeOptions();
    return SaveTablesBeforeQuit();
}

// A failing save is retried while the user answers Yes, dropped on No, and ends the quit on any
// other answer; givenUp holds the message of the last failure given up on, so a later table
// failing with the same message is closed without saving and without a new question.
bool TCorvel1::SaveTablesBeforeQuit() {
    QString givenUp; // the failure the user chose to quit without: asked once, not per table
    for (TClientDataSet* table : findChildren<TClientDataSet*>()) {
        while (table->HasUnsavedChanges() && !table->FileName().isEmpty()) {
            try {
                table->SaveToFile();
            } catch (const DataSetError& e) {
                if (e.message() == givenUp) {
                    table->CloseWithoutSaving();
                    continue;
                }
                if (NobodyToAnswer()) {
                    // Nobody can make the file writable or free the disk now: the program ends
                    // without these changes and says so, not only that they are kept.
                    WriteForNobody(e.message() +
                                   QStringLiteral("\n\nVantrel quit without these changes."));
                    table->CloseWithoutSaving();
                    givenUp = e.message();
                    continue;
                }
                const int answer = MessageDlg(
                    e.message() +
                        QStringLiteral("\n\nTry to save again? Choose No to quit without these "
                                       "changes."),
                    TMsgDlgType::mtWarning, mbYes | mbNo);
                if (answer == mrNo) {
                    table->CloseWithoutSaving();
                    givenUp = e.message();
                } else if (answer != mrYes) {
                    return false; // the box was closed: the program stays open
                }
            }
        }
    }
    return true;
}

void TCorvel1::closeEvent(QCloseEvent* event) {
    // allow starts true, and only the value FormCloseQuery returns changes it.
    bool allow = true;
    Guarded([&] { allow = FormCloseQuery(); });
    if (!allow) {
        event->ignore();
        return;
    }
    event->accept();
    // m_ended, which stops a pending FormShow, is set only once the close is accepted.
    m_ended = true;
    // A mail call still waiting for its server would hold the program (and its data folder)
    // until its time limit.
    BlockingCall::AbandonRunning();
    emit programEnded();
}

// The time takes the locale's short format with seconds added after the minutes if missing: "h:mm
// AP" becomes "h:mm:ss AP", and a format without "mm" stays as it is.
QString TCorvel1::DateTimeToStr(const QDateTime& when) {
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QLatin1String("ss"))) {
        const int minutes = timeFormat.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            timeFormat.insert(minutes + 2, QLatin1String(":ss"));
    }
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat);
}

// Doubles each single quote and wraps the result in single quotes: it's becomes 'it''s', and an
// empty string becomes ''.
QString TCorvel1::QuotedStr(const QString& value) {
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void TCorvel1::Timer1Timer() {
    // Runs every second from Timer1 and once from the constructor.
    Label2->setText(DateTimeToStr(Clock::Now()));
}

void TCorvel1::TabControl1Change() {
    QWidget* active = TabControl1->currentWidget();
    // On any tab other than TabItem2 and TabItem3 the HTML button is disabled.
    THTMLBtn->setEnabled(active == TabItem2 || active == TabItem3);
}

void TCorvel1::TNewUserBtnClick() {
    NewUser1->show();
}

void TCorvel1::TUserBtnClick() {
    // With USERS_FLG false each click makes a new TUsers1; with it true the existing Users1 is
    // shown again.
    if (!Globals->USERS_FLG)
        Users1 = new TUsers1; // the hidden earlier one stays until the program ends
    ShowModal(Users1);
}

void TCorvel1::TOptionBtnClick() {
    SetOptn1->show();
}

void TCorvel1::THelpBtnClick() {
    ShowHelpWindow(this);
}

void TCorvel1::TRptBtnClick() {
    ShowModal(PrntRpt1);
}

// Writes the last user's name as the only line of Options.ini at the root, replacing its old
// content; it returns false without writing under MAC_FLG or when the file cannot be opened, and
// true only when the stream and the flush both succeed.
bool TCorvel1::MakeOptions() {
    if (MAC_FLG)
        return false;
    QFile file(Globals->ROOTPATH + FILE_DELIM + QStringLiteral("Options.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << Globals->LAST_USER << '\n';
    return out.status() == QTextStream::Ok && file.flush();
}

// Reads only the first line into LAST_USER; a missing or unreadable file returns false and leaves
// LAST_USER as it was, and an empty file sets it empty.
bool TCorvel1::GetOption() {
    QFile file(Globals->ROOTPATH + FILE_DELIM + QStringLiteral("Options.ini"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    Globals->LAST_USER = in.readLine();
    return true;
}
