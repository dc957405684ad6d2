#pragma once
// The main window: the hub that holds the tables, the run-time state and the tabs.
// Its member functions live in several files, one topic each.

#include "ui_Corvel.h"

#include "platform/Dataset.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <array>

class TCorvel1 : public QMainWindow, public Ui::TCorvel1 {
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

    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* Timer3;

    // Frame.
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void Timer1Timer();
    void TabControl1Change();
    void TNewUserBtnClick();
    void TUserBtnClick();
    void TOptionBtnClick();
    void THelpBtnClick();
    bool MakeOptions();
    bool GetOption();

    // Sortable date text and reverse searches (positions are 1-based, -1 when absent).
    static QString FlopDate(const QDateTime& when);
    static QString UnFlopDate(const QString& text);
    static int InStrRev(const QString& text, QChar c);
    static int InStrRev2(const QString& text, const QString& search);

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

    // Groups.
    void ClientDataSet8NewRecord(TClientDataSet* table);

    // The current mail account.
    void GetConfigRecord(const QString& accountName);

    // True once the window has been closed: the program ends with its event loop.
    bool ProgramEnded() const { return m_ended; }

signals:
    void programEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TClientDataSet* makeTable(const QString& fileName, const QString& name);
    bool m_shown = false;
    bool m_ended = false;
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
