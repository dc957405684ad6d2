#pragma once
// The logged-in user's state and the flags that windows pass to each other.

#include <QString>

class TGlobals {
public:
    QString ROOTPATH;
    QString USER_ID;
    QString CURRENT_PATH;
    QString PASSWORD;
    QString CNVPASSWORD;
    QString LAST_USER;
    bool CANCEL_FLG = false;
    bool OPTIONS_FLG = false;
    bool EMSETUP_FLG = false;
    bool USETOEMAIL_FLG = false;
    bool USERS_FLG = false;
    bool CHGUSER_FLG = false;
    bool EMAILADDR_FLG = false;
    bool REPORTS_FLG = false;
    bool EMLRNG_FLG = false;
    bool HELPWIN_FLG = false;
    bool RUNLIST_FLG = false;
    bool FRMPRNT_FLG = false;
    bool FRMOPTNS_FLG = false;
    bool FRMRANGE_FLG = false;
    bool FRMEMLSET_FLG = false;
    bool FRMLOGIN_FLG = false;
    bool FRMEMLADDR_FLG = false;
    bool FRMNEWUSER_FLG = false;
    bool FRMCHGUSER_FLG = false;
    bool FINDURL_FLG = false;
    bool FRMFIND_FLG = false;
    QString FROM_EMAIL;
    QString SELECT_USER;
    QString SELECT_EMAILADDR;
    QString ICONURL_FILE;
    QString ICONPASS_FILE;
    QString ICONLIST_FILE;
    QString ICONEMLR_FILE;
    QString ICONEMLR2_FILE;
    QString ICONEMLS_FILE;
    QString ICONSEARCH_FILE;
    qint32 TOTCNV_COUNT = 0;
};

// Created before any window and kept until the process ends.
extern TGlobals* Globals;

// A user name becomes a folder name: 1 to 25 letters or digits, nothing else.
bool IsValidUserName(const QString& name);
