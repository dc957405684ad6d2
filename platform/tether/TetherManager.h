#pragma once
// The tethering layer: a manager that finds other managers on the local network, pairs with
// them, lists their app profiles and carries described byte streams between profiles.
//
// Discovery runs over UDP (TetherConfig's targets and port). Pairing and every transfer go
// over a TLS link keyed by the accepting side's pairing code (TetherProtocol). A manager takes
// resources only over such a link, with limits on size, count and time. All events are raised
// on the thread the objects live in (the GUI thread). Connect and SendStream wait for their
// answer while events keep being processed.

#include "platform/tether/TetherConfig.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QIODevice;
class QSslServer;
class QSslSocket;
class QTimer;
class QUdpSocket;
class TetherAppProfile;
class TetherLink;
class TetherSession;

struct TetherManagerInfo {
    QString ManagerIdentifier;
    QString ManagerText;
    QHostAddress Address;
    quint16 TransferPort = 0;
    quint16 DiscoveryPort = 0;
};

struct TetherProfileInfo {
    QString ProfileIdentifier;
    QString ProfileText;
    QString ManagerIdentifier;
};

struct TetherResource {
    QString Description;
    QByteArray Value;
    QString ManagerIdentifier; // the paired manager it came from
};

// A transfer that did not complete; the message says why.
class TetherError : public std::runtime_error {
public:
    explicit TetherError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit TetherError(const char* message) : std::runtime_error(message) {}
};

class TetherManager : public QObject {
    Q_OBJECT
public:
    explicit TetherManager(QObject* parent = nullptr);
    ~TetherManager() override; // tells the paired managers that it shuts down

    // Takes effect at the next enabling.
    void setConfig(const TetherConfig& config);
    const TetherConfig& config() const { return m_config; }

    QString Text;
    QString Identifier() const { return m_id; }
    bool Enabled() const { return m_enabled; }
    // Starts (or stops) answering discoveries and taking links. Throws TetherError when the
    // sockets cannot be opened.
    void setEnabled(bool on);
    quint16 DiscoveryPort() const;
    quint16 TransferPort() const;

    // Asks the network for managers; EndManagersDiscovery follows after the discovery time.
    void DiscoverManagers();
    QList<TetherManagerInfo> PairedManagers() const;
    void UnPairManager(const TetherManagerInfo& manager);
    // Pairs with a discovered manager: RequestManagerPassword asks for its code, then a link
    // proves it. On success the profiles are fetched and EndProfilesDiscovery follows; on
    // failure PairingFailed says why and nothing is retried.
    void PairManager(const TetherManagerInfo& manager);
    QList<TetherProfileInfo> RemoteProfiles() const;

signals:
    void EndManagersDiscovery(const QList<TetherManagerInfo>& managers);
    void RequestManagerPassword(const QString& remoteIdentifier, QString& password);
    void EndProfilesDiscovery(const QList<TetherProfileInfo>& profiles);
    void RemoteManagerShutdown(const QString& managerIdentifier);
    // A manager that is looking for peers made itself known (a peer that started, or whose
    // user looks again); it is not paired by that.
    void ManagerAnnounced(const TetherManagerInfo& manager);
    void PairingFailed(const QString& managerIdentifier, const QString& message);
    // Something a peer sent was refused at this end (wrong code, too much, malformed).
    void LinkRefused(const QString& message);

private:
    friend class TetherAppProfile;
    friend class TetherSession;
    struct Pairing {
        TetherManagerInfo info;
        QByteArray salt;
        QByteArray key;
        QList<TetherProfileInfo> profiles;
    };

    void readDatagrams();
    void sendDatagram(const QByteArray& json, const QHostAddress& to, quint16 port);
    QByteArray announcement(const char* type) const;
    void finishDiscovery();
    void sayGoodbye();
    void acceptLinks();
    void pskForSession(QSslSocket* socket, class QSslPreSharedKeyAuthenticator* auth);
    void linkFailed(QSslSocket* socket);
    QByteArray profilesPayload() const;
    // A link to a paired manager, handshake and greeting done; throws TetherError.
    std::unique_ptr<TetherLink> openLink(const Pairing& pairing, const QString& targetProfile);
    const Pairing* pairingOfProfile(const QString& profileId) const;
    TetherAppProfile* profileById(const QString& id) const;

    TetherConfig m_config;
    QString m_id;
    bool m_enabled = false;
    QUdpSocket* m_udp = nullptr;
    QSslServer* m_server = nullptr;
    QTimer* m_discoveryTimer = nullptr;
    bool m_discovering = false;
    QList<TetherManagerInfo> m_found;
    QList<Pairing> m_paired;
    QList<QPointer<TetherAppProfile>> m_profiles;
    QHash<QByteArray, QByteArray> m_sessionKeys; // salt -> key derived from the own code
    QHash<QString, qint64> m_blockedUntil;       // peer address -> time its links are taken again
    QHash<QString, int> m_failures;              // peer address -> failed handshakes in a row
    QSet<QString> m_contacts; // "address port" of the managers that opened links here
    int m_sessions = 0; // links peers have open here
    bool m_profilesEventQueued = false;
};

class TetherAppProfile : public QObject {
    Q_OBJECT
public:
    explicit TetherAppProfile(QObject* parent = nullptr);
    ~TetherAppProfile() override;

    void setManager(TetherManager* manager);
    TetherManager* Manager() const { return m_manager; }
    QString Text;
    bool Enabled = false;
    QString Identifier() const { return m_id; }
    // Asked before a resource is acknowledged: an empty answer takes it; any other text refuses
    // it, and the sender is told that text.
    std::function<QString(const QString& description, qint64 size)> Admission;

    // Opens a link to the remote profile; false when it could not be made.
    bool Connect(const TetherProfileInfo& profile);
    void Disconnect(const TetherProfileInfo& profile);
    // Sends the bytes with the description over the profile's link and waits until the peer
    // took them. Throws TetherError when it did not.
    void SendStream(const TetherProfileInfo& profile, const QString& description, QIODevice* stream);
    void SendStream(const TetherProfileInfo& profile, const QString& description,
                    const QByteArray& bytes);

signals:
    void ResourceReceived(const TetherResource& resource);

private:
    QPointer<TetherManager> m_manager;
    QString m_id;
    QHash<QString, TetherLink*> m_links; // remote profile -> open link
};
