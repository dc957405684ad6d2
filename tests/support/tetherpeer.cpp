/*
 * Builds a test peer from a tethering manager and one app profile on the loopback address, wired
 * so pairing requests are answered from peerCode and every received resource and refused link is
 * recorded. Discovery is made synchronous by waiting on the end-of-discovery signal. pairAll
 * builds on discover, and sendToFirst builds on pairAll, then connects, sends and disconnects.
 */
#include "tetherpeer.h"

#include <QSignalSpy>
#include <QTest>

TetherConfig loopbackTetherConfig(const QString& code) {
    TetherConfig c;
    c.code = code;
    c.listenAddress = QHostAddress::LocalHost;
    c.discoveryPort = 0;
    c.transferPort = 0;
    c.discoveryTargets.clear();
    // A 150 ms discovery window ends well inside the 3000 ms that discover waits.
    c.discoveryMs = 150;
    c.connectTimeoutMs = 5000;
    c.transferTimeoutMs = 20000;
    return c;
}

TetherPeer::TetherPeer(const QString& code, const QString& text) {
    manager.Text = text;
    manager.setConfig(loopbackTetherConfig(code));
    profile.Text = QStringLiteral("VantrelLiteApp1:") + text;
    profile.setManager(&manager);
    profile.Enabled = true;
    QObject::connect(&manager, &TetherManager::RequestManagerPassword, &manager,
                     [this](const QString&, QString& password) {
                         ++passwordRequests;
                         password = peerCode;
                     });
    QObject::connect(&profile, &TetherAppProfile::ResourceReceived, &profile,
                     [this](const TetherResource& r) { received.append(r); });
    QObject::connect(&manager, &TetherManager::LinkRefused, &manager,
                     [this](const QString& m) { refusals.append(m); });
    // Enabled last, so the config and every handler are in place first.
    manager.setEnabled(true);
}

void TetherPeer::looksAt(quint16 discoveryPort) {
    TetherConfig c = manager.config();
    // Replaces any earlier targets, so discovery reaches only this one port.
    c.discoveryTargets = {{QHostAddress::LocalHost, discoveryPort}};
    manager.setConfig(c);
}

QList<TetherManagerInfo> TetherPeer::discover() {
    QList<TetherManagerInfo> found;
    bool done = false;
    // The lambda writes to locals by reference, so it is disconnected before discover returns.
    const auto c = QObject::connect(&manager, &TetherManager::EndManagersDiscovery, &manager,
                                    [&](const QList<TetherManagerInfo>& managers) {
                                        found = managers;
                                        done = true;
                                    });
    manager.DiscoverManagers();
    const bool ended = QTest::qWaitFor([&] { return done; }, 3000);
    QObject::disconnect(c);
    // A timeout gives an empty list rather than a partial one.
    if (!ended)
        found.clear();
    return found;
}

QList<TetherProfileInfo> TetherPeer::pairAll() {
    for (const TetherManagerInfo& m : discover())
        manager.PairManager(m);
    QTest::qWait(50); // the end of profile discovery is raised from the event loop
    return manager.RemoteProfiles();
}

void TetherPeer::sendToFirst(const QList<QPair<QString, QByteArray>>& resources) {
    const QList<TetherProfileInfo> profiles = pairAll();
    // Both failures throw TetherError instead of returning, so the calling test stops there.
    if (profiles.isEmpty())
        throw TetherError("The peer found no profile to send to.");
    if (!profile.Connect(profiles.first()))
        throw TetherError("The peer could not connect.");
    // Every resource goes to the same first profile, in list order.
    for (const auto& [description, bytes] : resources)
        profile.SendStream(profiles.first(), description, bytes);
    profile.Disconnect(profiles.first());
}
