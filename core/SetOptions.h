#pragma once

#include "ui_SetOptions.h"

#include <QDialog>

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

protected:
    void hideEvent(QHideEvent* event) override;
};

extern TSetOptn1* SetOptn1;
