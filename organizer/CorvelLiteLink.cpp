// The link to the Lite edition: the own profile made known at every log-in, discovery and
// pairing with the devices, the peer list of the options dialog and the send step both of its
// Send buttons share.

#include "core/Corvel.h"

#include "mail/EMailSetup.h"
#include "core/SetOptions.h"
#include "platform/tether/TetherConfig.h"
#include "platform/ui/ErrorReporter.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace {
const QString kManagerText = QStringLiteral("VantrelLite");
const QString kProfilePrefix = QStringLiteral("VantrelLiteApp1");
// A device that comes back is paired again at most this often at one place.
constexpr qint64 kReturnWaitMs = 2000;

// Where a manager listens for other managers: its address and discovery port. A program that
// starts again there is the device that was there before.
QString PlaceOf(const TetherManagerInfo& manager) {
    bool v4 = false;
    const quint32 ip = manager.Address.toIPv4Address(&v4);
    return (v4 ? QHostAddress(ip).toString() : manager.Address.toString()) + QLatin1Char(' ') +
           QString::number(manager.DiscoveryPort);
}
} // namespace

void TCorvel1::ShowLinkStatus(const QString& text) {
    StatusLine* label = Label1;
    if (!label->isVisible())
        label->setVisible(true);
    const int room = label->maximumWidth() < QWIDGETSIZE_MAX ? label->maximumWidth()
                                                              : label->width();
    label->setNote(label->fontMetrics().elidedText(text, Qt::ElideRight, room), text);
}

void TCorvel1::ConnectLiteLink() {
    TethMangr1 = new TetherManager(this);
    TethMangr1->setObjectName(QStringLiteral("TethMangr1"));
    TethMangr1->Text = kManagerText;
    TetheringAppProfile1 = new TetherAppProfile(this);
    TetheringAppProfile1->setObjectName(QStringLiteral("TetheringAppProfile1"));
    TetheringAppProfile1->Text = QStringLiteral("VantrelLiteApp1");
    TetheringAppProfile1->setManager(TethMangr1);
    Memo10 = new QPlainTextEdit(this);
    Memo10->setObjectName(QStringLiteral("Memo10"));
    Memo10->setVisible(false);

    connect(TethMangr1, &TetherManager::EndManagersDiscovery, this,
            [this](const QList<TetherManagerInfo>& managers) {
                Guarded([&] { TethMangr1EndManagersDiscovery(managers); });
            });
    // Answered at once: the password is filled in before the manager goes on.
    connect(TethMangr1, &TetherManager::RequestManagerPassword, this,
            [this](const QString& remote, QString& password) {
                Guarded([&] { TethMangr1RequestManagerPassword(remote, password); });
            },
            Qt::DirectConnection);
    connect(TethMangr1, &TetherManager::EndProfilesDiscovery, this,
            [this](const QList<TetherProfileInfo>& profiles) {
                Guarded([&] { TethMangr1EndProfilesDiscovery(profiles); });
            });
    connect(TethMangr1, &TetherManager::RemoteManagerShutdown, this,
            [this](const QString& id) { Guarded([&] { TethMangr1RemoteManagerShutdown(id); }); });
    // Paired from the event loop: pairing waits for the device, the datagrams are read first.
    connect(TethMangr1, &TetherManager::ManagerAnnounced, this,
            [this](const TetherManagerInfo& manager) {
                QTimer::singleShot(0, this, [this, manager] {
                    Guarded([&] { TethMangr1ManagerAnnounced(manager); });
                });
            });
    m_liteClock.start();
    connect(TethMangr1, &TetherManager::PairingFailed, this,
            [this](const QString&, const QString& message) {
                ShowLinkStatus(QStringLiteral("A device was not paired: ") + message);
            });
    connect(TethMangr1, &TetherManager::LinkRefused, this,
            [this](const QString& message) { ShowLinkStatus(message); });
    TetheringAppProfile1->Admission = [this](const QString& description, qint64 size) {
        return LiteAdmission(description, size);
    };
    connect(TetheringAppProfile1, &TetherAppProfile::ResourceReceived, this,
            &TCorvel1::TetheringAppProfile1ResourceReceived);
}

void TCorvel1::SetOptions2() {
    const QString number = QString::number(QRandomGenerator::global()->bounded(150));
    const QString suffix =
        IPUSER_NAME.trimmed().isEmpty() ? number : IPUSER_NAME + QLatin1Char(' ') + number;
    TetheringAppProfile1->Text = kProfilePrefix + QLatin1Char(':') + suffix;
    TetheringAppProfile1->Enabled = true;
    if (!TethMangr1->Enabled()) {
        TethMangr1->setConfig(TetherSettings::Load(ROOTPATH));
        TethMangr1->setEnabled(true);
    }
    FindList();
}

void TCorvel1::FindList() {
    if (QComboBox* peers = PeerList())
        peers->clear();
    const QList<TetherManagerInfo> paired = TethMangr1->PairedManagers();
    for (qsizetype i = paired.size() - 1; i >= 0; --i)
        TethMangr1->UnPairManager(paired.at(i));
    TethMangr1->DiscoverManagers();
}

void TCorvel1::TethMangr1EndManagersDiscovery(const QList<TetherManagerInfo>& managers) {
    for (const TetherManagerInfo& manager : managers)
        if (manager.ManagerText == kManagerText)
            PairLiteDevice(manager);
}

bool TCorvel1::PairLiteDevice(const TetherManagerInfo& manager) {
    TethMangr1->PairManager(manager);
    const QList<TetherManagerInfo> paired = TethMangr1->PairedManagers();
    const bool done = std::any_of(paired.begin(), paired.end(), [&](const TetherManagerInfo& m) {
        return m.ManagerIdentifier == manager.ManagerIdentifier;
    });
    if (done && m_litePairedAt.size() < TethMangr1->config().maxPeers)
        m_litePairedAt.insert(PlaceOf(manager));
    return done;
}

void TCorvel1::TethMangr1ManagerAnnounced(const TetherManagerInfo& manager) {
    if (manager.ManagerText != kManagerText || !TethMangr1->Enabled())
        return;
    const QString where = PlaceOf(manager);
    if (!m_litePairedAt.contains(where))
        return; // a device never paired waits for the user's Connect
    QList<TetherManagerInfo> paired = TethMangr1->PairedManagers();
    for (const TetherManagerInfo& m : paired)
        if (m.ManagerIdentifier == manager.ManagerIdentifier)
            return; // still paired: its user only looks again
    // Once in a while at most for one place, however often it asks.
    const auto last = m_liteReturnedAt.constFind(where);
    if (last != m_liteReturnedAt.constEnd() && m_liteClock.elapsed() - *last < kReturnWaitMs)
        return;
    m_liteReturnedAt.insert(where, m_liteClock.elapsed());
    // The program that listened there before has gone without a word once the one there now
    // proves the device's code; until then the pairing before stays.
    if (!PairLiteDevice(manager))
        return;
    for (const TetherManagerInfo& m : paired)
        if (PlaceOf(m) == where)
            TethMangr1->UnPairManager(m);
}

void TCorvel1::TethMangr1RequestManagerPassword(const QString&, QString& password) {
    // The code the device shows, as typed on the Share tab.
    password = TetherSettings::PeerCode(ROOTPATH);
}

void TCorvel1::TethMangr1EndProfilesDiscovery(const QList<TetherProfileInfo>&) { RefreshList(); }

void TCorvel1::TethMangr1RemoteManagerShutdown(const QString&) {
    RefreshList();
    // The status line no longer says a device is connected once none is left.
    const QList<TetherProfileInfo> profiles = TethMangr1->RemoteProfiles();
    if (std::none_of(profiles.begin(), profiles.end(), [](const TetherProfileInfo& p) {
            return p.ProfileText.startsWith(kProfilePrefix);
        }))
        ShowLinkStatus(QStringLiteral("Mobile Device Disconnected - it is connected again when it "
                                      "comes back"));
}

QComboBox* TCorvel1::PeerList() const {
    return SetOptn1 ? SetOptn1->findChild<QComboBox*>(QStringLiteral("CMBUSERS")) : nullptr;
}

void TCorvel1::RefreshList() {
    QComboBox* peers = PeerList();
    auto* optionsSend =
        SetOptn1 ? SetOptn1->findChild<QPushButton*>(QStringLiteral("SendBtn")) : nullptr;
    auto* accountSend =
        EMailSet1 ? EMailSet1->findChild<QPushButton*>(QStringLiteral("SendBtn")) : nullptr;
    if (peers)
        peers->clear();
    for (QPushButton* button : {optionsSend, accountSend})
        if (button)
            button->setEnabled(false);
    if (!peers)
        return;
    // Each entry keeps the identifier of its profile, so a send reaches the profile it shows.
    for (const TetherProfileInfo& profile : TethMangr1->RemoteProfiles())
        if (profile.ProfileText.startsWith(kProfilePrefix))
            peers->addItem(profile.ProfileText, profile.ProfileIdentifier);
    if (peers->count() == 0)
        return;
    peers->setCurrentIndex(0);
    const bool connected = TetheringAppProfile1->Connect(ChosenPeer());
    for (QPushButton* button : {optionsSend, accountSend})
        if (button)
            button->setEnabled(true);
    if (connected)
        ShowLinkStatus(QStringLiteral("Sucessfully Connected to Mobile Device"));
}

TetherProfileInfo TCorvel1::ChosenPeer() const {
    const QComboBox* peers = PeerList();
    const int index = peers ? peers->currentIndex() : -1;
    if (index < 0 || peers->itemText(index) != peers->currentText())
        throw std::runtime_error("No device is chosen to send to: choose one in the list of "
                                 "devices on the Share tab.");
    const QString id = peers->itemData(index).toString();
    for (const TetherProfileInfo& profile : TethMangr1->RemoteProfiles())
        if (profile.ProfileIdentifier == id)
            return profile;
    throw std::runtime_error("The chosen device is no longer paired: press Connect to look for "
                             "it again.");
}

void TCorvel1::SendToPeer(const TetherProfileInfo& peer, const QString& description,
                          const QByteArray& bytes) {
    if (!TetheringAppProfile1->Connect(peer))
        throw std::runtime_error(
            QStringLiteral("\"%1\" could not be reached.").arg(peer.ProfileText).toStdString());
    try {
        TetheringAppProfile1->SendStream(peer, description, bytes);
    } catch (...) {
        TetheringAppProfile1->Disconnect(peer);
        throw;
    }
    TetheringAppProfile1->Disconnect(peer);
}
