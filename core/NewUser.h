#pragma once

#include "ui_NewUser.h"

#include <QDialog>
#include <array>

class TNewUser1 : public QDialog, public Ui::TNewUser1 {
    Q_OBJECT
public:
    explicit TNewUser1(QWidget* parent = nullptr);

    // The pair of alphabets that turns a typed password into its stored form and back.
    // Entries 1 to 92 are used.
    std::array<QString, 93> ALPHA_ARR;
    std::array<QString, 93> ALPHCNV_ARR;

    void FormCreate();
    QString ConvertPassword(QString typed) const;
    QString UnConvertPassword(QString stored) const;
    // The first character of text that the plain alphabet does not hold, or a null QChar.
    QChar FirstUnconvertible(const QString& text) const;

    // Log-in passwords are only ever checked, so the users table keeps a salted, slow hash
    // of them that fits the 25 characters of its password field.
    static QString HashLoginPassword(const QString& typed);
    static bool CheckLoginPassword(const QString& typed, const QString& stored);

    // Creating a user.
    bool ValidateUser();
    void OKBtnClick();
    void CHKUSEPASSWORDChange();
    void HelpBtnClick();
    void CancelBtnClick();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

// The users table (ClientDataSet1) open, without the caption the log-in check shows meanwhile.
void AttachUsersTable();
// True when the users table holds a record of this name, compared ignoring case.
bool UserRecordExists(const QString& name);
// Renames a user folder to its name + "-deleted-" + date and time (a name no user can take),
// so that nothing in it is lost and the name is free again; returns the new path. Throws when
// the folder cannot be renamed.
QString SetUserFolderAside(const QString& folder);
// A folder that once held a user's tables ("Urls.cds", which every log-in makes).
bool IsUserFolder(const QString& folder);

extern TNewUser1* NewUser1;
