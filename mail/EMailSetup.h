#pragma once
// The e-mail setup dialog: adds, edits, deletes and browses the user's mail accounts through a
// table component of its own on "EMailCfg.cds", and makes the shown account current on OK.
// User names, passwords and ports pass through code only; the other fields are bound to their
// edits.

#include "ui_EMailSetup.h"

#include "forms/AccountFields.h"
#include "platform/table/Dataset.h"

#include <QDialog>
#include <QString>
#include <stdexcept>

class QPlainTextEdit;

class TEMailSet1 : public QDialog, public Ui::TEMailSet1, public TAccountFields {
    Q_OBJECT
public:
    explicit TEMailSet1(QWidget* parent = nullptr);

    // The dialog's own component on the account table, with its named field objects.
    TClientDataSet* ClientDataSet11;

    // The address of a public page that lists the POP3 and SMTP servers of mail providers.
    static const QString ServerListPage;

    void FormCreate();
    void FormShow();
    void FormClose();
    void OpenDataSet10();
    void ClientDataSet11NewRecord(TClientDataSet* table);
    void ClientDataSet11BeforePost(TClientDataSet* table);
    void SetCHKSecure();
    bool ValidateEntry();

    void CHKSECUREChange();
    void POPServerExit();
    void POPPasswordExit();
    void EMailBtnClick();
    void AddBtnClick();
    void EditBtnClick();
    void SaveBtnClick();
    void DeleteBtnClick();
    void NextBtnClick();
    void PriorBtnClick();
    void PasswordBtnClick();
    void PasswordBtn2Click();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    void GoBtnClick();
    void GoToWebPOP3Page();

    // Sending the shown account to the paired device: the button and the hidden memo that holds
    // the account text while it is sent (made with the dialog).
    QPushButton* SendBtn = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    void MakeSendControls();
    void SendBtnClick();
    void SendRecordRemote();

    // Why a typed password cannot be stored (too long for its field, or holding a character
    // the stored form cannot carry); empty when it can. which is "POP" or "SMTP".
    QString PasswordProblem(const QString& which, const QString& typed) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A password, an account name or a port the record cannot take: the post is refused and
    // the user told why.
    class PasswordRefused : public std::runtime_error {
    public:
        explicit PasswordRefused(const QString& text)
            : std::runtime_error(text.toStdString()), message(text) {}
        QString message;
    };

    // Runs a record step that may post the shown record; a refused password is shown as a
    // warning and the record stays as it is.
    template <class F> bool PostFromDialog(F&& step);
    // Step 2 to 5 of moving to another record: the code-only fields from the record.
    void ShowCodeOnlyFields();
    // The code-only fields emptied, for a new account.
    void ClearCodeOnlyFields();
    // The port boxes from the record (empty where it holds none), and a typed port putting the
    // record into Edit.
    void ShowPorts();
    void PortEdited();
    // Why a port box cannot be stored (not a whole number from 1 to 65535), or empty.
    QString PortEditsProblem() const;
    // The first refused password of the two edits, or empty.
    QString PasswordEditsProblem() const;

    bool m_dialogPost = false; // the post under way comes from the dialog's own buttons
};

extern TEMailSet1* EMailSet1;
