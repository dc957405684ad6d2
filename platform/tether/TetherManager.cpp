/*
 * Finds other managers, pairs with them and moves resources between app profiles over TLS links
 * with pre-shared keys. Discovery uses compact JSON datagrams on one UDP socket: "q" asks, "a"
 * answers, and "bye" tells peers this manager is going. Pairing derives a key from the code typed
 * for the peer and a fresh salt, then opens a TetherLink to the peer's transfer server. A Hello
 * there returns the peer's profiles, and the result is kept as a Pairing. On the accepting side,
 * pskForSession derives the same key from this install's own code and the salt named in the
 * identity. Each encrypted socket accepted becomes a TetherSession, which answers Hello and
 * delivers Resource frames to local profiles. TetherLink blocks its caller in nested event loops
 * until an answer, a failure or the timeout.
 */
#include "platform/tether/TetherManager.h"

#include "platform/tether/TetherProtocol.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

using namespace TetherProtocol;

namespace {
// readDatagrams asks for at most this many bytes, so a datagram of this size may have been cut
// short and is dropped.
constexpr int kMaxDatagram = 2048;
// pump keeps at most this much queued in the socket and tops it up as encrypted bytes go out. A 64
// MiB resource is therefore never handed to the socket at once.
constexpr qint64 kWriteWindow = 256 * 1024; // bytes handed to the socket ahead of the wire
constexpr int kWritePiece = 16 * 1024;
// Derived keys are cached by salt. When the cache reaches this count, it is emptied as a whole
// rather than losing a single entry.
constexpr int kMaxSessionKeys = 32;
// Compared with m_sessions in acceptLinks.
constexpr int kMaxSessions = 8; // links taken at once

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QJsonObject parseObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

QString addressKey(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

// ---- one link from this end to a peer's transfer server ------------------------------------
class TetherLink : public QObject {
public:
    // The reader's limit is kControlLimit because this end only ever reads answers, never
    // resources.
    explicit TetherLink(const TetherConfig& config)
        : m_config(config), m_reader(kControlLimit) {
        m_socket.setSslConfiguration(LinkConfiguration(false));
        connect(&m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
                [this](QSslPreSharedKeyAuthenticator* auth) {
                    // The identity and key are those given to open(), which stores them before the
                    // handshake can ask for them.
                    auth->setIdentity(m_identity);
                    auth->setPreSharedKey(m_key);
                });
        connect(&m_socket, &QSslSocket::encrypted, this, [this] { wake(); });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] {
            // Bytes are only buffered here. Frames are taken out by the condition that waitUntil
            // checks.
            m_reader.feed(m_socket.readAll());
            wake();
        });
        connect(&m_socket, &QSslSocket::encryptedBytesWritten, this, [this] {
            // Each chunk leaving the socket makes room in the write window, and pump fills it
            // again.
            pump();
            wake();
        });
        connect(&m_socket, &QAbstractSocket::disconnected, this, [this] {
            // Marking the link closed makes waitUntil return false instead of waiting out the
            // timeout.
            m_closed = true;
            wake();
        });
        connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            // Only the first error is kept, so the cause of a failure is not replaced by its
            // aftermath.
            if (m_error.isEmpty())
                m_error = m_socket.errorString();
            m_closed = true;
            wake();
        });
    }
    // Aborting sends no Bye. close() is the orderly ending.
    ~TetherLink() override { m_socket.abort(); }

    void open(const QHostAddress& host, quint16 port, const QByteArray& identity,
              const QByteArray& key) {
        m_identity = identity;
        m_key = key;
        m_socket.connectToHostEncrypted(host.toString(), port);
        // A wrong code makes the handshake fail, which sets m_closed, so this returns early with
        // the socket's error in the message.
        if (!waitUntil([this] { return m_socket.isEncrypted(); }, m_config.connectTimeoutMs))
            throw TetherError(problem(QStringLiteral("The device could not be reached or did "
                                                     "not accept the pairing code typed for the "
                                                     "device")));
    }

    // Sends one frame and waits for the peer's one answer.
    QByteArray exchange(Frame type, const QByteArray& payload, int timeoutMs) {
        // Only one frame is in flight at a time. pump writes what fits now, and the rest follows
        // from encryptedBytesWritten while waitUntil runs the event loop.
        m_out = Encode(type, payload);
        m_outPos = 0;
        pump();
        Frame reply{};
        QByteArray answer;
        if (!waitUntil([&] { return m_reader.next(&reply, &answer); }, timeoutMs))
            throw TetherError(problem(QStringLiteral("The peer did not answer")));
        if (reply == Frame::Refused)
            throw TetherError(QStringLiteral("The peer refused it: ") +
                              QString::fromUtf8(answer.left(500)));
        // Ack answers a Resource and Profiles answers a Hello, but either is accepted for either
        // request.
        if (reply != Frame::Ack && reply != Frame::Profiles)
            throw TetherError(QStringLiteral("The peer answered with something unexpected."));
        return answer;
    }

    void close() {
        // A Bye is only sent on a link that finished its handshake. Any other link is cut off.
        if (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.isEncrypted()) {
            m_socket.write(Encode(Frame::Bye, {}));
            m_socket.flush();
            m_socket.disconnectFromHost();
        } else {
            m_socket.abort();
        }
    }

private:
    // Only quits a loop that waitUntil is running. Socket signals at other times just update
    // state.
    void wake() {
        if (m_loop)
            m_loop->quit();
    }
    void pump() {
        // With a 64 MiB frame and an empty socket, up to sixteen 16 KiB pieces are written per
        // call before the 256 KiB window is full.
        while (m_outPos < m_out.size() &&
               m_socket.encryptedBytesToWrite() + m_socket.bytesToWrite() < kWriteWindow) {
            const qsizetype n = std::min<qsizetype>(kWritePiece, m_out.size() - m_outPos);
            m_socket.write(m_out.constData() + m_outPos, n);
            m_outPos += n;
        }
        // Once the whole frame is handed over, the buffer is released.
        if (m_outPos >= m_out.size() && !m_out.isEmpty()) {
            m_out.clear();
            m_outPos = 0;
        }
    }
    // Processes events until done() holds, the link fails or the time is up.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // The condition is tested before the closed flag, so an answer already read is
            // returned even if the peer hung up right after sending it.
            if (done())
                return true;
            if (m_closed || m_reader.failed() || deadline.hasExpired())
                return false;
            QEventLoop loop;
            m_loop = &loop;
            // The timer ends each nested loop at the deadline, with at least 1 ms so a nearly
            // spent deadline still arms it.
            QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop,
                               &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
    }
    // With no socket error on a link still open, the failure is a timeout: "The peer did not
    // answer" becomes "The peer did not answer in time.".
    QString problem(const QString& what) const {
        QString text = what;
        if (!m_error.isEmpty())
            text += QStringLiteral(" (") + m_error + QLatin1Char(')');
        else if (!m_closed)
            text += QStringLiteral(" in time");
        return text + QLatin1Char('.');
    }

    const TetherConfig& m_config;
    QSslSocket m_socket;
    FrameReader m_reader;
    QByteArray m_identity, m_key;
    QByteArray m_out;
    qsizetype m_outPos = 0;
    QEventLoop* m_loop = nullptr;
    bool m_closed = false;
    QString m_error;
};

// ---- one link a peer opened to this end ----------------------------------------------------
class TetherSession : public QObject {
public:
    TetherSession(TetherManager* manager, QSslSocket* socket, const QString& peerManager)
        : QObject(manager), m_manager(manager), m_socket(socket), m_peer(peerManager),
          m_reader(manager->m_config.maxResourceBytes + 2 + 1024) {
        // The session owns the socket, so the socket is deleted with the session.
        socket->setParent(this);
        // The count rises here and falls in the destructor, so acceptLinks sees exactly the
        // sessions still alive.
        ++m_manager->m_sessions;
        m_idle.setSingleShot(true);
        m_idle.setInterval(manager->m_config.idleTimeoutMs);
        // A link left open and unused ends quietly; the peer connects again when it sends.
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (m_socket)
                m_socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::readyRead, this, &TetherSession::read);
        // A disconnect, from either end or from the idle timer, deletes the session and with it
        // the socket.
        connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
        m_idle.start();
        // Handles bytes that arrived before the readyRead connection was made.
        read();
    }

    ~TetherSession() override { --m_manager->m_sessions; }

private:
    void read() {
        // Any traffic restarts the idle countdown.
        m_idle.start();
        m_reader.feed(m_socket->readAll());
        Frame type{};
        QByteArray payload;
        // m_socket becomes null when a refusal closes the link, which stops the frames left in the
        // reader.
        while (m_socket && m_reader.next(&type, &payload)) {
            switch (type) {
            case Frame::Hello: hello(payload); break;
            case Frame::Resource: resource(payload); break;
            case Frame::Bye: m_socket->disconnectFromHost(); return;
            // Only Hello, Resource and Bye are valid from a connecting peer. Anything else ends
            // the link.
            default: drop(QStringLiteral("A peer sent something out of order; its link was closed.")); return;
            }
        }
        if (m_reader.failed())
            drop(QStringLiteral("A peer's link was closed: ") + m_reader.error());
    }
    void hello(const QByteArray& payload) {
        const QJsonObject o = parseObject(payload);
        // Each Hello replaces the target profile for the resources that follow on this link.
        m_target = o.value(QLatin1String("target")).toString();
        // Told when this manager shuts down, like the managers it paired with.
        const int dport = o.value(QLatin1String("dport")).toInt();
        // The peer's discovery port is recorded as "address port" (the form sayGoodbye splits), up
        // to maxPeers contacts.
        if (dport > 0 && dport <= 65535 && m_manager->m_contacts.size() < m_manager->m_config.maxPeers)
            m_manager->m_contacts.insert(addressKey(m_socket->peerAddress()) + QLatin1Char(' ') +
                                         QString::number(dport));
        m_socket->write(Encode(Frame::Profiles, m_manager->profilesPayload()));
    }
    void resource(const QByteArray& payload) {
        QString description;
        QByteArray bytes;
        if (!DecodeResource(payload, &description, &bytes))
            return refuse(QStringLiteral("The resource is malformed."), true);
        // Every resource counts, even refused ones. The one after maxResourcesPerLink closes the
        // link.
        if (++m_resources > m_manager->m_config.maxResourcesPerLink)
            return refuse(QStringLiteral("Too many resources were sent at once; the rest were "
                                         "refused."),
                          true);
        // Without a Hello, the target is empty and no profile matches.
        TetherAppProfile* profile = m_manager->profileById(m_target);
        if (!profile || !profile->Enabled)
            return refuse(QStringLiteral("No profile here takes resources under that name."),
                          false);
        if (profile->Admission) {
            // An empty answer from Admission admits the resource. Any text refuses it and is sent
            // back as the reason.
            const QString why = profile->Admission(description, bytes.size());
            if (!why.isEmpty())
                return refuse(why, false);
        }
        // The Ack goes out before delivery, so the sender's transfer timeout does not include the
        // handler.
        m_socket->write(Encode(Frame::Ack, {}));
        // Delivered once this read is over, so a handler that waits does not hold the link.
        QPointer<TetherAppProfile> target(profile);
        TetherResource r{description, bytes, m_peer};
        // Queued for the next event loop pass, with a guard in case the profile is gone by then.
        QTimer::singleShot(0, profile, [target, r] {
            if (target)
                emit target->ResourceReceived(r);
        });
    }
    void refuse(const QString& why, bool close) {
        m_socket->write(Encode(Frame::Refused, why.toUtf8()));
        emit m_manager->LinkRefused(why);
        // Closing refusals (malformed data, too many resources) end the link. Others leave it open
        // for further resources.
        if (close) {
            m_socket->disconnectFromHost();
            m_socket = nullptr;
        }
    }
    // Used for protocol failures: the socket is cut without a reply and the session is deleted.
    void drop(const QString& why) {
        emit m_manager->LinkRefused(why);
        if (m_socket)
            m_socket->abort();
        deleteLater();
    }

    TetherManager* m_manager;
    QPointer<QSslSocket> m_socket;
    QString m_peer;
    QString m_target;
    FrameReader m_reader;
    QTimer m_idle;
    int m_resources = 0;
};

// ---- the manager ----------------------------------------------------------------------------
TetherManager::TetherManager(QObject* parent) : QObject(parent), m_id(newId()) {
    m_discoveryTimer = new QTimer(this);
    // The timer ends a discovery after discoveryMs through finishDiscovery.
    m_discoveryTimer->setSingleShot(true);
    connect(m_discoveryTimer, &QTimer::timeout, this, &TetherManager::finishDiscovery);
}

TetherManager::~TetherManager() {
    // Peers learn of the shutdown only if the sockets are still up.
    if (m_enabled)
        sayGoodbye();
}

void TetherManager::setConfig(const TetherConfig& config) { m_config = config; }

// Reports the bound ports, so a configured 0 shows the port the system picked. Both are 0 while
// disabled.
quint16 TetherManager::DiscoveryPort() const { return m_udp ? m_udp->localPort() : 0; }
quint16 TetherManager::TransferPort() const { return m_server ? m_server->serverPort() : 0; }

void TetherManager::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    if (!on) {
        // The goodbye goes out before the UDP socket is deleted, because sendDatagram needs it.
        sayGoodbye();
        delete m_udp;
        m_udp = nullptr;
        delete m_server;
        m_server = nullptr;
        m_discoveryTimer->stop();
        m_discovering = false;
        m_enabled = false;
        return;
    }
    if (!TetherSettings::ValidCode(m_config.code))
        throw TetherError("The link has no valid pairing code of its own.");
    // Until both sockets are set up, the unique_ptrs delete them if a later step throws. They are
    // released into members only at the end.
    auto udp = std::make_unique<QUdpSocket>(this);
    // Shared binding lets two managers on one machine listen on the same discovery port.
    if (!udp->bind(m_config.listenAddress, m_config.discoveryPort,
                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw TetherError(QStringLiteral("The link cannot listen for other devices on port %1: %2")
                              .arg(m_config.discoveryPort)
                              .arg(udp->errorString()));
    auto server = std::make_unique<QSslServer>(this);
    server->setSslConfiguration(LinkConfiguration(true));
    server->setHandshakeTimeout(m_config.connectTimeoutMs);
    server->setMaxPendingConnections(8);
    if (!server->listen(m_config.listenAddress, m_config.transferPort))
        throw TetherError(QStringLiteral("The link cannot take transfers on port %1: %2")
                              .arg(m_config.transferPort)
                              .arg(server->errorString()));
    connect(udp.get(), &QUdpSocket::readyRead, this, &TetherManager::readDatagrams);
    connect(server.get(), &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* s) {
        const QString key = addressKey(s->peerAddress());
        // A peer still inside its wait from linkFailed is cut off before any key is derived.
        if (m_blockedUntil.value(key) > QDateTime::currentMSecsSinceEpoch())
            s->abort(); // a peer that just failed waits before it may try again
    });
    connect(server.get(), &QSslServer::preSharedKeyAuthenticationRequired, this,
            &TetherManager::pskForSession);
    connect(server.get(), &QSslServer::errorOccurred, this,
            [this](QSslSocket* s, QAbstractSocket::SocketError error) {
                // Only a failed handshake, which is how a wrong code shows, counts as a failure
                // for the address.
                if (error == QAbstractSocket::SslHandshakeFailedError)
                    linkFailed(s);
            });
    connect(server.get(), &QSslServer::pendingConnectionAvailable, this, &TetherManager::acceptLinks);
    m_udp = udp.release();
    m_server = server.release();
    m_enabled = true;
}

void TetherManager::pskForSession(QSslSocket* socket, QSslPreSharedKeyAuthenticator* auth) {
    QString peer;
    QByteArray salt;
    if (!ParseIdentity(auth->identity(), &peer, &salt))
        return; // no key: the handshake fails
    // A pairing reuses its salt on every link, so its key is derived only once here.
    QByteArray key = m_sessionKeys.value(salt);
    if (key.isEmpty()) {
        // The key comes from this install's own code: it matches only if the peer typed that code.
        key = DeriveKey(m_config.code, salt);
        if (m_sessionKeys.size() >= kMaxSessionKeys)
            m_sessionKeys.clear();
        m_sessionKeys.insert(salt, key);
    }
    // The peer's name travels on the socket to acceptLinks, which gives it to the session.
    socket->setProperty("tetherPeer", peer);
    auth->setPreSharedKey(key);
}

void TetherManager::linkFailed(QSslSocket* socket) {
    // Wrong code or no code: the peer's next links wait a little longer each time.
    const QString key = addressKey(socket->peerAddress());
    const int failures = ++m_failures[key];
    // Each failure adds a second to the wait, up to 30: the third failure blocks the address for 3
    // s, and the 40th for 30 s.
    m_blockedUntil[key] = QDateTime::currentMSecsSinceEpoch() + std::min(failures, 30) * 1000;
    emit LinkRefused(QStringLiteral("A device at %1 tried to connect with a wrong pairing code "
                                    "and was refused.")
                         .arg(key));
}

void TetherManager::acceptLinks() {
    while (m_server && m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        // Only sockets that finished the handshake, and so hold the right key, become sessions.
        if (!socket->isEncrypted()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A successful handshake resets the failure count. The block already set still expires on
        // its own.
        m_failures.remove(addressKey(socket->peerAddress()));
        if (m_sessions >= kMaxSessions) {
            // Each link may hold a resource in memory: only so many at once.
            emit LinkRefused(QStringLiteral("A device opened more links than are taken at once; "
                                            "one was closed."));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Parented to the manager, the session deletes itself when its socket disconnects.
        new TetherSession(this, socket, socket->property("tetherPeer").toString());
    }
}

QByteArray TetherManager::profilesPayload() const {
    QJsonArray profiles;
    // Only enabled profiles are offered, and null entries are skipped.
    for (const auto& p : m_profiles)
        if (p && p->Enabled)
            profiles.append(QJsonObject{{"id", p->Identifier()}, {"text", p->Text}});
    return QJsonDocument(QJsonObject{{"id", m_id}, {"text", Text}, {"profiles", profiles}})
        .toJson(QJsonDocument::Compact);
}

// Both ports are the bound ones, which tells peers where to answer and where to connect.
QByteArray TetherManager::announcement(const char* type) const {
    return QJsonDocument(QJsonObject{{"t", QLatin1String(type)},
                                     {"id", m_id},
                                     {"text", Text},
                                     {"port", int(TransferPort())},
                                     {"dport", int(DiscoveryPort())}})
        .toJson(QJsonDocument::Compact);
}

void TetherManager::sendDatagram(const QByteArray& json, const QHostAddress& to, quint16 port) {
    if (m_udp)
        m_udp->writeDatagram(json, to, port);
}

void TetherManager::DiscoverManagers() {
    if (!m_enabled)
        throw TetherError("The link is not enabled.");
    // Answers from an earlier discovery are dropped, and new ones gather until the timer fires.
    m_found.clear();
    m_discovering = true;
    const QByteArray query = announcement("q");
    for (const auto& [host, port] : m_config.discoveryTargets)
        sendDatagram(query, host, port);
    m_discoveryTimer->start(m_config.discoveryMs);
}

void TetherManager::readDatagrams() {
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_udp->receiveDatagram(kMaxDatagram);
        if (!d.isValid() || d.data().size() >= kMaxDatagram)
            continue;
        const QJsonObject o = parseObject(d.data());
        const QString type = o.value(QLatin1String("t")).toString();
        const QString id = o.value(QLatin1String("id")).toString();
        // This manager's own broadcasts come back to it and are skipped by their id. Overlong ids
        // are skipped too.
        if (id.isEmpty() || id.size() > 64 || id == m_id)
            continue;
        TetherManagerInfo info;
        info.ManagerIdentifier = id;
        info.ManagerText = o.value(QLatin1String("text")).toString().left(200);
        info.Address = d.senderAddress();
        info.TransferPort = quint16(o.value(QLatin1String("port")).toInt());
        // A manager sends from the port it listens on; the port a datagram names is only its
        // sender's word, and any program may name another's.
        info.DiscoveryPort = quint16(d.senderPort());
        if (type == QLatin1String("q")) {
            // Every query gets a direct answer to the sending address and port. The querier is
            // also reported, if it gave a transfer port.
            sendDatagram(announcement("a"), d.senderAddress(), quint16(d.senderPort()));
            if (info.TransferPort != 0)
                emit ManagerAnnounced(info);
        } else if (type == QLatin1String("a") && m_discovering && info.TransferPort != 0) {
            // One entry per manager id, even if it answers on several targets, and at most
            // maxPeers.
            const bool known = std::any_of(m_found.begin(), m_found.end(), [&](const auto& m) {
                return m.ManagerIdentifier == id;
            });
            if (!known && m_found.size() < m_config.maxPeers)
                m_found.append(info);
        } else if (type == QLatin1String("bye")) {
            for (int i = 0; i < m_paired.size(); ++i) {
                const Pairing& p = m_paired[i];
                // Only the address the manager was paired at can end its pairing.
                if (p.info.ManagerIdentifier == id &&
                    addressKey(p.info.Address) == addressKey(d.senderAddress())) {
                    m_paired.removeAt(i);
                    emit RemoteManagerShutdown(id);
                    break;
                }
            }
        }
    }
}

void TetherManager::finishDiscovery() {
    m_discovering = false;
    emit EndManagersDiscovery(m_found);
}

void TetherManager::sayGoodbye() {
    const QByteArray bye = announcement("bye");
    for (const auto& [host, port] : m_config.discoveryTargets)
        sendDatagram(bye, host, port);
    // Goodbyes go to the discovery targets, each paired manager's discovery port and each contact
    // recorded from a Hello. A peer may therefore get several.
    for (const Pairing& p : m_paired)
        if (p.info.DiscoveryPort)
            sendDatagram(bye, p.info.Address, p.info.DiscoveryPort);
    for (const QString& contact : std::as_const(m_contacts)) {
        // Contacts are stored as "address port" by TetherSession::hello, so both parts are
        // present.
        const QStringList parts = contact.split(QLatin1Char(' '));
        sendDatagram(bye, QHostAddress(parts[0]), quint16(parts[1].toUInt()));
    }
    if (m_udp)
        m_udp->flush();
}

QList<TetherManagerInfo> TetherManager::PairedManagers() const {
    QList<TetherManagerInfo> out;
    for (const Pairing& p : m_paired)
        out.append(p.info);
    return out;
}

void TetherManager::UnPairManager(const TetherManagerInfo& manager) {
    // Matches by id alone, so every pairing with that manager goes.
    m_paired.removeIf(
        [&](const Pairing& p) { return p.info.ManagerIdentifier == manager.ManagerIdentifier; });
}

std::unique_ptr<TetherLink> TetherManager::openLink(const Pairing& pairing,
                                                    const QString& targetProfile) {
    auto link = std::make_unique<TetherLink>(m_config);
    // The identity names this manager and the pairing's salt, from which the peer derives the same
    // key.
    link->open(pairing.info.Address, pairing.info.TransferPort, Identity(m_id, pairing.salt),
               pairing.key);
    const QByteArray hello =
        QJsonDocument(QJsonObject{{"id", m_id},
                                {"text", Text},
                                {"target", targetProfile},
                                {"dport", int(DiscoveryPort())}})
            .toJson(QJsonDocument::Compact);
    const QJsonObject answer =
        parseObject(link->exchange(Frame::Hello, hello, m_config.connectTimeoutMs));
    // A different manager answering at the paired address is refused, even though it accepted the
    // key.
    if (answer.value(QLatin1String("id")).toString() != pairing.info.ManagerIdentifier)
        throw TetherError("The peer is not the device that was paired.");
    // The peer's profile list is kept on the link as a property for PairManager to read.
    link->setProperty("profiles", answer.value(QLatin1String("profiles")).toArray().toVariantList());
    return link;
}

void TetherManager::PairManager(const TetherManagerInfo& manager) {
    QString code;
    // Receivers fill code through the reference during the emit. With none, code stays empty and
    // pairing fails below.
    emit RequestManagerPassword(manager.ManagerIdentifier, code);
    auto fail = [&](const QString& why) { emit PairingFailed(manager.ManagerIdentifier, why); };
    if (!TetherSettings::ValidCode(code))
        return fail(QStringLiteral("No pairing code of 8 to 16 digits was given for the device."));
    Pairing pairing;
    pairing.info = manager;
    // A new salt per pairing gives each pairing its own key, even with the same code.
    pairing.salt = NewSalt();
    pairing.key = DeriveKey(code, pairing.salt);
    try {
        // An empty target only asks for profiles. The link is closed as soon as they are read.
        std::unique_ptr<TetherLink> link = openLink(pairing, QString());
        const QVariantList profiles = link->property("profiles").toList();
        link->close();
        for (const QVariant& v : profiles) {
            const QVariantMap m = v.toMap();
            const QString id = m.value(QStringLiteral("id")).toString();
            // At most 16 profiles are kept, with their text cut to 200 characters.
            if (!id.isEmpty() && pairing.profiles.size() < 16)
                pairing.profiles.append(
                    {id, m.value(QStringLiteral("text")).toString().left(200), manager.ManagerIdentifier});
        }
    } catch (const TetherError& e) {
        return fail(QString::fromStdString(e.what()));
    }
    // Pairing again with a manager replaces the earlier pairing, salt and key included.
    UnPairManager(manager);
    m_paired.append(pairing);
    // Pairings finished in one event loop pass raise a single EndProfilesDiscovery.
    if (!m_profilesEventQueued) {
        m_profilesEventQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_profilesEventQueued = false;
            emit EndProfilesDiscovery(RemoteProfiles());
        });
    }
}

QList<TetherProfileInfo> TetherManager::RemoteProfiles() const {
    QList<TetherProfileInfo> out;
    for (const Pairing& p : m_paired)
        out.append(p.profiles);
    return out;
}

// Returns the first pairing offering that profile. The pointer is into m_paired and holds only
// until that list changes.
const TetherManager::Pairing* TetherManager::pairingOfProfile(const QString& profileId) const {
    for (const Pairing& p : m_paired)
        for (const TetherProfileInfo& profile : p.profiles)
            if (profile.ProfileIdentifier == profileId)
                return &p;
    return nullptr;
}

TetherAppProfile* TetherManager::profileById(const QString& id) const {
    for (const auto& p : m_profiles)
        if (p && p->Identifier() == id)
            return p;
    return nullptr;
}

// ---- the app profile ------------------------------------------------------------------------
TetherAppProfile::TetherAppProfile(QObject* parent) : QObject(parent), m_id(newId()) {}

TetherAppProfile::~TetherAppProfile() {
    // Links still open are deleted here without a Bye.
    for (TetherLink* link : std::as_const(m_links))
        delete link;
}

void TetherAppProfile::setManager(TetherManager* manager) {
    // Leaves the previous manager's list, so a profile is registered with one manager at most.
    if (m_manager)
        m_manager->m_profiles.removeAll(this);
    m_manager = manager;
    if (manager)
        manager->m_profiles.append(this);
}

bool TetherAppProfile::Connect(const TetherProfileInfo& profile) {
    // Any earlier link to the profile is closed first, so a failed Connect leaves no link.
    Disconnect(profile);
    if (!m_manager || !Enabled)
        return false;
    const TetherManager::Pairing* pairing = m_manager->pairingOfProfile(profile.ProfileIdentifier);
    if (!pairing)
        return false;
    try {
        m_links.insert(profile.ProfileIdentifier,
                       m_manager->openLink(*pairing, profile.ProfileIdentifier).release());
        return true;
    } catch (const TetherError&) {
        // The error text is dropped. The caller learns only that no link was made.
        return false;
    }
}

void TetherAppProfile::Disconnect(const TetherProfileInfo& profile) {
    if (TetherLink* link = m_links.take(profile.ProfileIdentifier)) {
        link->close();
        // deleteLater, because this may run inside a signal from the link's own socket.
        link->deleteLater();
    }
}

void TetherAppProfile::SendStream(const TetherProfileInfo& profile, const QString& description,
                                  QIODevice* stream) {
    if (!m_manager)
        throw TetherError("The link is not enabled.");
    const qint64 limit = m_manager->config().maxResourceBytes;
    // Rejects early when the device knows its size.
    if (stream->size() > limit)
        throw TetherError(QStringLiteral("\"%1\" is too large to send (%2 bytes; at most %3).")
                              .arg(description)
                              .arg(stream->size())
                              .arg(limit));
    // Reads one byte past the limit, so a stream that reported a smaller size but holds more is
    // caught by the byte overload's size check.
    SendStream(profile, description, stream->read(limit + 1));
}

void TetherAppProfile::SendStream(const TetherProfileInfo& profile, const QString& description,
                                  const QByteArray& bytes) {
    TetherLink* link = m_links.value(profile.ProfileIdentifier);
    if (!link || !m_manager)
        throw TetherError(QStringLiteral("Not connected to \"%1\".").arg(profile.ProfileText));
    if (bytes.size() > m_manager->config().maxResourceBytes)
        throw TetherError(QStringLiteral("\"%1\" is too large to send.").arg(description));
    try {
        link->exchange(Frame::Resource, EncodeResource(description, bytes),
                       m_manager->config().transferTimeoutMs);
    } catch (const TetherError& e) {
        // A link that failed once is not used again.
        m_links.remove(profile.ProfileIdentifier);
        link->deleteLater();
        throw TetherError(QStringLiteral("\"%1\" was not sent to \"%2\": %3")
                              .arg(description, profile.ProfileText, QString::fromStdString(e.what())));
    }
}
