// The options dialog's Share tab: this computer's pairing code and the device's, the peer
// list, the folders and lists to send, and sending them as the two transfer files.

#include "core/SetOptions.h"

#include "core/Corvel.h"
#include "forms/TableCatalogue.h"
#include "organizer/LiteTransfer.h"
#include "platform/table/Dataset.h"
#include "platform/tether/TetherConfig.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

namespace {
// These are bare file names. OpenDataFile2 and OpenDataFile3 place them under ROOTPATH, and
// SendFiles reads them from there and names each resource after its file.
const QString kBookmarkFile = QStringLiteral("TranBookMrks.cds");
const QString kListFile = QStringLiteral("TranLists.cds");

// Returns the texts of the checked rows in list order; when nothing is checked, the list is empty.
QStringList CheckedItems(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out.append(list->item(i)->text());
    return out;
}

// Fills the lists of the tab each time the dialog is shown.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(TSetOptn1* dialog) : QObject(dialog), m_dialog(dialog) {}
    // Returns false, so the Show event still reaches the dialog's own showEvent and FormShow after
    // the lists are filled.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && event->type() == QEvent::Show)
            Guarded([this] { m_dialog->LoadTetherLists(); });
        return false;
    }

private:
    TSetOptn1* m_dialog;
};
} // namespace

void TSetOptn1::ConnectShareTab() {
    // Two transfer tables are created as children of the dialog, each with its catalogue field
    // layout and bare file name. They are opened only when a send prepares them.
    for (auto [table, name, file] : {std::tuple{&ClientDataSet2, "ClientDataSet2", kBookmarkFile},
                                     std::tuple{&ClientDataSet3, "ClientDataSet3", kListFile}}) {
        *table = new TClientDataSet(this);
        (*table)->setObjectName(QLatin1String(name));
        (*table)->setFieldDefs(TableCatalogue::Fields(file));
        (*table)->setFileName(file);
    }
    // The pairing codes: this computer's for the device, the device's typed here.
    auto* layout = qobject_cast<QGridLayout*>(TabItem4->layout());
    OwnCodeLabel = new QLabel(TabItem4);
    OwnCodeLabel->setObjectName(QStringLiteral("OwnCodeLabel"));
    OwnCodeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PeerCodeEdit = new QLineEdit(TabItem4);
    PeerCodeEdit->setObjectName(QStringLiteral("PeerCodeEdit"));
    PeerCodeEdit->setPlaceholderText(QStringLiteral("Pairing code shown by the device"));
    PeerCodeEdit->setMaxLength(16);
    // Wide enough for its placeholder, whatever the look's margins.
    PeerCodeEdit->setMinimumWidth(
        PeerCodeEdit->fontMetrics().horizontalAdvance(PeerCodeEdit->placeholderText()) + 24);
    auto* peerLabel = new QLabel(QStringLiteral("Device's Pairing Code"), TabItem4);
    peerLabel->setBuddy(PeerCodeEdit);
    // When the tab's layout is not a grid, the new label and edit are created but never placed.
    if (layout) {
        // Above the Send button, which stays last.
        int row = 0, column = 0, rows = 0, columns = 0;
        // The code label takes Send's old row across both columns, the peer label and edit take
        // the next row, and Send moves down two rows. For example, Send at row 4 ends at row 6.
        layout->getItemPosition(layout->indexOf(SendBtn), &row, &column, &rows, &columns);
        layout->removeWidget(SendBtn);
        layout->addWidget(OwnCodeLabel, row, 0, 1, 2);
        layout->addWidget(peerLabel, row + 1, 0);
        layout->addWidget(PeerCodeEdit, row + 1, 1);
        layout->addWidget(SendBtn, row + 2, 0, 1, 2);
    }
    // editingFinished fires on Enter and again on loss of focus. isModified limits storing to real
    // typing, and StorePeerCode clears it, so the second signal neither stores nor warns again.
    connect(PeerCodeEdit, &QLineEdit::editingFinished, this, [this] {
        Guarded([this] {
            if (PeerCodeEdit->isModified())
                StorePeerCode();
        });
    });
    connect(ConnectBtn, &QPushButton::clicked, this, guard(this, &TSetOptn1::ConnectBtnClick));
    connect(SendBtn, &QPushButton::clicked, this, guard(this, &TSetOptn1::SendBtnClick));
    connect(CMBUSERS, &QComboBox::currentIndexChanged, this,
            [this](int) { Guarded([this] { CMBUSERSChange(); }); });
    installEventFilter(new ShowWatch(this));
}

bool TSetOptn1::StorePeerCode() {
    const QString code = PeerCodeEdit->text().trimmed();
    // The modified flag is cleared before the check, so a rejected code warns once and is not
    // stored. A later Connect then uses the stored code.
    PeerCodeEdit->setModified(false);
    // An empty field skips the check and is stored as it is.
    if (!code.isEmpty() && !TetherSettings::ValidCode(code)) {
        MessageDlg(QStringLiteral("The device's pairing code has 8 to 16 digits."),
                   TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    TetherSettings::SetPeerCode(Corvel1->ROOTPATH, code);
    return true;
}

void TSetOptn1::LoadTetherLists() {
    // Each showing reloads both codes and rebuilds both lists, so ticks from an earlier showing
    // are dropped.
    OwnCodeLabel->setText(QStringLiteral("This Computer's Pairing Code: ") +
                          TetherSettings::Load(Corvel1->ROOTPATH).code);
    PeerCodeEdit->setText(TetherSettings::PeerCode(Corvel1->ROOTPATH));
    ListBox2->setUpdatesEnabled(false);
    ListBox3->setUpdatesEnabled(false);
    // The guard turns painting back on even if a list read throws partway.
    const auto endUpdate = qScopeGuard([this] {
        ListBox2->setUpdatesEnabled(true);
        ListBox3->setUpdatesEnabled(true);
    });
    ListBox2->clear();
    ListBox3->clear();
    auto addUnchecked = [](QListWidget* list, const QString& text) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    };
    // ListBox2 copies the main window's folder list and ListBox3 copies its list names, both
    // unticked.
    for (int i = 0; i < Corvel1->LISTPTFLDR->count(); ++i)
        addUnchecked(ListBox2, Corvel1->LISTPTFLDR->item(i)->text());
    for (int i = 0; i < Corvel1->CMBLIST->count(); ++i)
        addUnchecked(ListBox3, Corvel1->CMBLIST->itemText(i));
}

void TSetOptn1::CMBUSERSChange() {
    // The choice is read when sending.
}

void TSetOptn1::ConnectBtnClick() {
    // A code typed but not yet stored is saved first, and a rejected code stops the connect.
    if (PeerCodeEdit->isModified() && !StorePeerCode())
        return;
    Corvel1->FindList();
}

void TSetOptn1::SendBtnClick() {
    // What is sent is what is stored: a bookmark or list being edited is saved or dropped
    // first, as at a change of user, or nothing is sent.
    if (!Corvel1->SettleUnsavedEdits({Corvel1->ClientDataSet2, Corvel1->ClientDataSet4}))
        return;
    // Both files are written to disk before SendFiles reads them back. Each Prepare call also sets
    // the left-out list that is read below.
    PrePareTransferBookMarks();
    PrePareTransferList();
    SendFiles();
    // Each send says how it went; rows too long for the device's fields were not cut but left
    // out, and the user is told.
    const QString note = LiteTransfer::LeftOutNote(m_leftOutBookmarks, m_leftOutPages);
    Corvel1->ShowLinkStatus(note.isEmpty() ? QStringLiteral("Sent to Mobile Device") : note);
}

void TSetOptn1::OpenDataFile2() {
    LiteTransfer::CreateTransferFile(ClientDataSet2,
                                     Corvel1->ROOTPATH + Corvel1->FILE_DELIM + kBookmarkFile);
}

void TSetOptn1::OpenDataFile3() {
    LiteTransfer::CreateTransferFile(ClientDataSet3,
                                     Corvel1->ROOTPATH + Corvel1->FILE_DELIM + kListFile);
}

void TSetOptn1::PrePareTransferBookMarks() {
    OpenDataFile2();
    // The rows that are too long for the device are returned, not written.
    m_leftOutBookmarks = LiteTransfer::WriteBookmarks(ClientDataSet2, Corvel1->ClientDataSet2, CheckedItems(ListBox2),
                                 Corvel1->FILE_DELIM);
}

void TSetOptn1::PrePareTransferList() {
    OpenDataFile3();
    m_leftOutPages = LiteTransfer::WriteListPages(ClientDataSet3, Corvel1->ClientDataSet4, Corvel1->ClientDataSet5,
                                 CheckedItems(ListBox3));
}

void TSetOptn1::SendFiles() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Whether the send succeeds or throws, the cursor is restored and both transfer tables are
    // closed.
    const auto done = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        for (TClientDataSet* table : {ClientDataSet2, ClientDataSet3})
            if (table->Active())
                table->Close();
    });
    const TetherProfileInfo peer = Corvel1->ChosenPeer();
    const qint64 limit = Corvel1->TethMangr1->config().maxResourceBytes;
    for (const QString& name : {kBookmarkFile, kListFile}) {
        QFile file(Corvel1->ROOTPATH + Corvel1->FILE_DELIM + name);
        // Files go in order. If the list file fails after the bookmark file was sent, the bookmark
        // file has already reached the peer.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("\"%1\" could not be read: %2")
                                         .arg(file.fileName(), file.errorString())
                                         .toStdString());
        if (file.size() > limit)
            throw std::runtime_error(
                QStringLiteral("\"%1\" is too large to send.").arg(name).toStdString());
        // The resource name is "File" plus the file name, for example "FileTranBookMrks.cds".
        Corvel1->SendToPeer(peer, QStringLiteral("File") + name, file.readAll());
    }
}
