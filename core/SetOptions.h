#pragma once

#include "organizer/LiteTransfer.h"
#include "ui_SetOptions.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class TClientDataSet;

class TSetOptn1 : public QDialog, public Ui::TSetOptn1 {
    Q_OBJECT
public:
    explicit TSetOptn1(QWidget* parent = nullptr);

    // ---- Share tab: sending bookmarks and lists to the Lite edition (SetOptionsShare.cpp) ----
    TClientDataSet* ClientDataSet2 = nullptr; // "TranBookMrks.cds"
    TClientDataSet* ClientDataSet3 = nullptr; // "TranLists.cds"
    QLabel* OwnCodeLabel = nullptr;           // this computer's pairing code, for the device
    QLineEdit* PeerCodeEdit = nullptr;        // the code the device shows
    void ConnectShareTab();
    void LoadTetherLists();
    void CMBUSERSChange();
    void ConnectBtnClick();
    void SendBtnClick();
    void PrePareTransferBookMarks();
    void PrePareTransferList();
    void OpenDataFile2();
    void OpenDataFile3();
    void SendFiles();
    // Keeps the typed code of the device; false (and said so) when it is not 8 to 16 digits.
    bool StorePeerCode();
    // The folder chosen for a backup or restore, without a trailing delimiter.
    QString WKFOLDER;

    void SetListBox1();
    void BackupDatabase();
    void RestoreDatabase();
    // At start, before any table is opened: a restore that the program's end cut short is
    // finished, or undone when it cannot be finished, and the user is told which.
    static void FinishInterruptedRestore();
    // Told each step of a backup or restore that changes files ("backup recorded", "restore
    // swapped 3"...), so that tests can end the program there.
    static std::function<void(const QString& step)> StepSeam;
    // Empties the fields that show one user's options, so another user never sees them.
    void ClearUserFields();

    void FormShow();
    void ListBox1ItemClick(QListWidgetItem* item);
    void CMBGROUPChange(int index);
    void CMBPRIORITYChange(int index);
    void ColorPanel1Change();
    void ColorPanel2Change();
    void SpinBox1Change(int value);
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the transfer files written last left out, for the status line after the send.
    QList<LiteTransfer::LeftOut> m_leftOutBookmarks, m_leftOutPages;
    void FormCreate();
    void ChooseIcon(QLineEdit* field, const QString& title);
    // One table of a restore: its backup file, its live file and how far it got.
    struct RestoreStep {
        TClientDataSet* table = nullptr;
        QString source;
        QString live;
        QString incoming; // the backup's copy beside the live file
        QString previous; // the live file's second name while the restore runs
        int row = 0;      // in the backup file set
        bool wasOpen = false;
        bool hadLive = false;
        bool swapped = false;
    };
    // Raises when the backup file cannot become the table (damaged, another layout).
    static void CheckBackupFile(const RestoreStep& step);
    // The table closed (its unsaved changes written), the backup's copy put in the live file's
    // place, the table opened again from it.
    static void SwapInBackup(RestoreStep& step);
    // Undoes SwapInBackup as far as it went; false when the old file could not be put back.
    static bool PutBackLiveFile(RestoreStep& step);
    // The folder part of a chosen file name (the whole name when it holds no delimiter).
    static QString FolderOf(const QString& fileName);
    QString m_openTitle; // the open dialog keeps the title an icon chooser gave it
};

extern TSetOptn1* SetOptn1;
