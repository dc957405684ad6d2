#pragma once
// Where a tethering manager looks for its peers and what it takes from them.
//
// Each install keeps its own random pairing code and the network settings in an owner-only
// settings file in the data root. The discovery address and ports are settings, so that two
// copies on one machine (or a test) can meet on the loopback address.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

struct TetherConfig {
    QString code;                                     // this install's pairing code
    QHostAddress listenAddress = QHostAddress::AnyIPv4;  // where the discovery and transfer sockets listen
    quint16 discoveryPort = 47631;                    // UDP port of this manager's discovery socket
    quint16 transferPort = 0;                         // TCP port of the transfer server (0: any free one)
    QList<QPair<QHostAddress, quint16>> discoveryTargets{{QHostAddress::Broadcast, 47631}};
    int discoveryMs = 1500;           // how long a discovery waits for answers
    int connectTimeoutMs = 10000;     // reaching a peer and the handshake
    int transferTimeoutMs = 60000;    // one resource, sent and acknowledged
    int idleTimeoutMs = 30000;        // a link that says nothing this long is dropped
    qint64 maxResourceBytes = 64ll * 1024 * 1024;
    int maxResourcesPerLink = 64;     // more on one link are refused and the link dropped
    int maxPeers = 32;                // managers kept from one discovery
};

namespace TetherSettings {
// The settings file's name in the data root.
QString FileName();
// Reads the settings file in dataRoot (with VANTREL_TETHER_LOOPBACK set in the environment the
// defaults are the loopback address, a free discovery port and no targets), making it (owner-only, with a new random code of ten
// digits) when it is missing or holds no usable code. Throws std::runtime_error when the file
// cannot be written.
TetherConfig Load(const QString& dataRoot);
// The code typed for the peer (kept beside this install's own), or empty.
QString PeerCode(const QString& dataRoot);
void SetPeerCode(const QString& dataRoot, const QString& code);
// A pairing code as the program takes it: 8 to 16 digits.
bool ValidCode(const QString& code);
} // namespace TetherSettings
