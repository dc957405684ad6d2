#pragma once
// A tethering manager with one app profile on the loopback address, as a test's own peer: it
// plays the Lite device (or another desktop), answers pairing with the code it is given and
// keeps what it receives.

#include "platform/tether/TetherManager.h"

#include <QList>
#include <QString>
#include <QStringList>

// A configuration on 127.0.0.1 with free ports, no discovery targets and short waits.
TetherConfig loopbackTetherConfig(const QString& code);

class TetherPeer {
public:
    explicit TetherPeer(const QString& code, const QString& text = QStringLiteral("VantrelLite"));
    // Discovery goes to the manager listening on this discovery port of 127.0.0.1.
    void looksAt(quint16 discoveryPort);
    void looksAt(const TetherPeer& other) { looksAt(other.manager.DiscoveryPort()); }
    QList<TetherManagerInfo> discover();
    // Discovers and pairs with every manager found; the remote profiles afterwards.
    QList<TetherProfileInfo> pairAll();
    // Pairs, connects to the first remote profile and sends each resource in turn.
    void sendToFirst(const QList<QPair<QString, QByteArray>>& resources);

    TetherManager manager;
    TetherAppProfile profile;
    QString peerCode; // the code answered when pairing asks for the peer's
    int passwordRequests = 0;
    QList<TetherResource> received;
    QStringList refusals;
};
