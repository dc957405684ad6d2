// The tethering layer with two managers on the loopback address, one playing the companion
// device: discovery, pairing with the right code only, profiles, transfers and their limits,
// links that break or lie, and the settings file that holds this install's code.

#include "platform/tether/TetherConfig.h"
#include "platform/tether/TetherManager.h"
#include "platform/tether/TetherProtocol.h"

#include "support/testsupport.h"
#include "support/tetherpeer.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

using Side = TetherPeer;

// A link opened by hand with the given code, bypassing the manager's own protocol steps.
std::unique_ptr<QSslSocket> rawLink(quint16 port, const QString& code) {
    auto raw = std::make_unique<QSslSocket>();
    raw->setSslConfiguration(TetherProtocol::LinkConfiguration(false));
    const QByteArray salt = TetherProtocol::NewSalt();
    const QByteArray key = TetherProtocol::DeriveKey(code, salt);
    QObject::connect(raw.get(), &QSslSocket::preSharedKeyAuthenticationRequired, raw.get(),
                     [salt, key](QSslPreSharedKeyAuthenticator* a) {
                         a->setIdentity(TetherProtocol::Identity(QStringLiteral("rogue"), salt));
                         a->setPreSharedKey(key);
                     });
    raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return raw;
}

} // namespace

Q_DECLARE_METATYPE(QList<TetherManagerInfo>)
Q_DECLARE_METATYPE(TetherManagerInfo)

class TstTether : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qRegisterMetaType<QList<TetherManagerInfo>>();
        qRegisterMetaType<TetherManagerInfo>();
        qRegisterMetaType<QList<TetherProfileInfo>>();
    }

    void discoveryPairingAndTransfer() {
        Side desktop(QStringLiteral("11112222"), QStringLiteral("VantrelLite"));
        Side device(QStringLiteral("33334444"), QStringLiteral("VantrelLite"));
        desktop.looksAt(device);
        desktop.peerCode = QStringLiteral("33334444"); // the device's code, typed on this side

        const QList<TetherManagerInfo> found = desktop.discover();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].ManagerIdentifier, device.manager.Identifier());
        QCOMPARE(found[0].ManagerText, QStringLiteral("VantrelLite"));

        const QList<TetherProfileInfo> profiles = desktop.pairAll();
        QCOMPARE(desktop.passwordRequests, 1);
        QCOMPARE(desktop.manager.PairedManagers().size(), 1);
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles[0].ProfileText, device.profile.Text);

        QVERIFY(desktop.profile.Connect(profiles[0]));
        QByteArray big(3 * 1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        QBuffer stream(&big);
        stream.open(QIODevice::ReadOnly);
        desktop.profile.SendStream(profiles[0], QStringLiteral("FileTranBookMrks.cds"), &stream);
        desktop.profile.SendStream(profiles[0], QStringLiteral("EMail"), QByteArray("|##|\n"));
        desktop.profile.Disconnect(profiles[0]);
        QVERIFY(waitFor([&] { return device.received.size() == 2; }));
        QCOMPARE(device.received[0].Description, QStringLiteral("FileTranBookMrks.cds"));
        QVERIFY(device.received[0].Value == big);
        QCOMPARE(device.received[0].ManagerIdentifier, desktop.manager.Identifier());
        QCOMPARE(device.received[1].Value, QByteArray("|##|\n"));

        // Unpairing forgets the device's profiles; a send without a link says so.
        desktop.manager.UnPairManager(found[0]);
        QVERIFY(desktop.manager.RemoteProfiles().isEmpty());
        QVERIFY(!desktop.profile.Connect(profiles[0]));
        QVERIFY_THROWS_EXCEPTION(TetherError, desktop.profile.SendStream(profiles[0], "Text", "x"));
    }

    // Pairing only with the code the device holds; a wrong or missing one is refused once and
    // not tried again, and the refusing side says so.
    void pairingNeedsTheDevicesCode_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paired");
        QTest::newRow("right") << "33334444" << true;
        QTest::newRow("wrong") << "33334445" << false;
        QTest::newRow("own code") << "11112222" << false;
        QTest::newRow("none") << "" << false;
        QTest::newRow("too short") << "1234" << false;
    }
    void pairingNeedsTheDevicesCode() {
        QFETCH(QString, typed);
        QFETCH(bool, paired);
        Side desktop(QStringLiteral("11112222"));
        Side device(QStringLiteral("33334444"));
        desktop.looksAt(device);
        desktop.peerCode = typed;
        QSignalSpy failed(&desktop.manager, &TetherManager::PairingFailed);
        desktop.pairAll();
        QCOMPARE(desktop.manager.PairedManagers().size(), paired ? 1 : 0);
        QCOMPARE(failed.size(), paired ? 0 : 1);
        QTest::qWait(300);
        QCOMPARE(desktop.passwordRequests, 1);
        if (!paired && typed.size() >= 8)
            QVERIFY(waitFor([&] { return !device.refusals.isEmpty(); }));
        QVERIFY(device.received.isEmpty());
    }

    // A device may talk to a manager only with the code it shows; links with a guessed code
    // from one address are slowed down after each failure.
    void guessedCodesAreSlowedDown() {
        Side device(QStringLiteral("33334444"));
        Side attacker(QStringLiteral("55556666"));
        attacker.looksAt(device);
        attacker.peerCode = QStringLiteral("00000001");
        const QList<TetherManagerInfo> found = attacker.discover();
        QCOMPARE(found.size(), 1);
        QSignalSpy failed(&attacker.manager, &TetherManager::PairingFailed);
        attacker.manager.PairManager(found[0]);
        attacker.peerCode = QStringLiteral("33334444"); // even the right code waits its turn
        attacker.manager.PairManager(found[0]);
        QCOMPARE(failed.size(), 2);
        QVERIFY(attacker.manager.PairedManagers().isEmpty());
    }

    void oversizedAndBurstResourcesAreRefused() {
        Side desktop(QStringLiteral("11112222"));
        Side device(QStringLiteral("33334444"));
        TetherConfig small = device.manager.config();
        small.maxResourceBytes = 1000;
        small.maxResourcesPerLink = 5;
        device.manager.setEnabled(false);
        device.manager.setConfig(small);
        device.manager.setEnabled(true);
        desktop.looksAt(device);
        desktop.peerCode = QStringLiteral("33334444");
        const QList<TetherProfileInfo> profiles = desktop.pairAll();
        QCOMPARE(profiles.size(), 1);

        // Too large: the device drops the link and takes nothing.
        QVERIFY(desktop.profile.Connect(profiles[0]));
        QVERIFY_THROWS_EXCEPTION(TetherError, desktop.profile.SendStream(
                                                  profiles[0], "FileTranLists.cds", QByteArray(5000, 'x')));
        QVERIFY(waitFor([&] { return !device.refusals.isEmpty(); }));

        // A burst: the first five are taken, the sixth is refused and ends the link.
        QVERIFY(desktop.profile.Connect(profiles[0]));
        int sent = 0;
        QString error;
        try {
            for (; sent < 1000; ++sent)
                desktop.profile.SendStream(profiles[0], QStringLiteral("Text"), "http://a.example/");
        } catch (const TetherError& e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(sent, 5);
        QVERIFY2(error.contains(QLatin1String("Too many resources")), qPrintable(error));
        QVERIFY(waitFor([&] { return device.received.size() == 5; }));
        QTest::qWait(100);
        QCOMPARE(device.received.size(), 5);
    }

    // Links that pass the handshake but then break the protocol: a stream cut short, a frame of
    // an unknown kind, a length past the limit. Nothing is delivered and the device goes on.
    void brokenLinksDeliverNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray hello =
            TetherProtocol::Encode(TetherProtocol::Frame::Hello, R"({"target":""})");
        QByteArray cut = TetherProtocol::Encode(TetherProtocol::Frame::Resource,
                                                TetherProtocol::EncodeResource("Text", QByteArray(500, 'a')));
        cut.chop(100);
        QTest::newRow("cut short") << hello + cut;
        QTest::newRow("unknown kind") << hello + QByteArray("\x09\0\0\0\0", 5);
        QTest::newRow("too long") << hello + QByteArray("\x03\x7f\xff\xff\xff", 5);
        QTest::newRow("malformed resource")
            << hello + TetherProtocol::Encode(TetherProtocol::Frame::Resource, "\xff");
    }
    void brokenLinksDeliverNothing() {
        QFETCH(QByteArray, bytes);
        Side device(QStringLiteral("33334444"));
        auto raw = rawLink(device.manager.TransferPort(), QStringLiteral("33334444"));
        QVERIFY(waitFor([&] { return raw->isEncrypted(); }));
        raw->write(bytes);
        raw->flush();
        QTest::qWait(200);
        raw->abort();
        QTest::qWait(100);
        QVERIFY(device.received.isEmpty());

        // The device still pairs and takes a resource afterwards.
        Side desktop(QStringLiteral("11112222"));
        desktop.looksAt(device);
        desktop.peerCode = QStringLiteral("33334444");
        const QList<TetherProfileInfo> profiles = desktop.pairAll();
        QCOMPARE(profiles.size(), 1);
        QVERIFY(desktop.profile.Connect(profiles[0]));
        desktop.profile.SendStream(profiles[0], QStringLiteral("Text"), "http://b.example/");
        QVERIFY(waitFor([&] { return device.received.size() == 1; }));
    }

    // Each link may hold a resource in memory, so only eight are taken at once.
    void linksAtOnceAreBounded() {
        Side device(QStringLiteral("33334444"));
        std::vector<std::unique_ptr<QSslSocket>> links;
        for (int i = 0; i < 8; ++i) {
            links.push_back(rawLink(device.manager.TransferPort(), QStringLiteral("33334444")));
            QVERIFY(waitFor([&] { return links.back()->isEncrypted(); }));
        }
        QTest::qWait(50);
        links.push_back(rawLink(device.manager.TransferPort(), QStringLiteral("33334444")));
        QVERIFY(waitFor([&] { return !device.refusals.isEmpty(); }));
        QVERIFY(waitFor([&] { return links.back()->state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(links.front()->state(), QAbstractSocket::ConnectedState);
        QVERIFY(device.refusals.join(' ').contains(QLatin1String("more links")));
    }

    // A manager that announces itself is placed at the port its datagram came from, whatever
    // port the datagram names.
    void anAnnouncementIsPlacedWhereItCameFrom() {
        Side desktop(QStringLiteral("11112222"));
        Side device(QStringLiteral("33334444"));
        QSignalSpy announced(&desktop.manager, &TetherManager::ManagerAnnounced);
        device.looksAt(desktop);
        QCOMPARE(device.discover().size(), 1);
        QCOMPARE(announced.size(), 1);
        auto info = announced.takeFirst().first().value<TetherManagerInfo>();
        QCOMPARE(info.ManagerIdentifier, device.manager.Identifier());
        QCOMPARE(info.DiscoveryPort, device.manager.DiscoveryPort());

        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        other.writeDatagram(QStringLiteral(R"({"t":"q","id":"other","port":4000,"dport":%1})")
                                .arg(device.manager.DiscoveryPort())
                                .toUtf8(),
                            QHostAddress::LocalHost, desktop.manager.DiscoveryPort());
        QVERIFY(announced.wait(2000));
        info = announced.takeFirst().first().value<TetherManagerInfo>();
        QCOMPARE(info.ManagerIdentifier, QStringLiteral("other"));
        QCOMPARE(info.DiscoveryPort, other.localPort());
    }

    void shutdownOfAPairedManagerIsReported() {
        Side desktop(QStringLiteral("11112222"));
        auto device = std::make_unique<Side>(QStringLiteral("33334444"));
        desktop.looksAt(*device);
        desktop.peerCode = QStringLiteral("33334444");
        QCOMPARE(desktop.pairAll().size(), 1);
        const QString id = device->manager.Identifier();
        QSignalSpy shutdown(&desktop.manager, &TetherManager::RemoteManagerShutdown);
        device.reset();
        QVERIFY(shutdown.wait(2000));
        QCOMPARE(shutdown.first().first().toString(), id);
        QVERIFY(desktop.manager.PairedManagers().isEmpty());
    }

    // Each install makes its own code once and keeps it owner-only; a damaged code is replaced.
    void settingsKeepTheInstallsCode() {
        QTemporaryDir root;
        const TetherConfig first = TetherSettings::Load(root.path());
        QVERIFY(TetherSettings::ValidCode(first.code));
        QCOMPARE(TetherSettings::Load(root.path()).code, first.code);
        const QString file = root.filePath(TetherSettings::FileName());
        QCOMPARE(QFile::permissions(file) & 0x0077, QFileDevice::Permissions());
        QTemporaryDir other;
        QVERIFY(TetherSettings::Load(other.path()).code != first.code);

        TetherSettings::SetPeerCode(root.path(), QStringLiteral("98765432"));
        QCOMPARE(TetherSettings::PeerCode(root.path()), QStringLiteral("98765432"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nCode=12\nDiscoveryPort=5000\nDiscoveryTargets=127.0.0.1:5001 bad 10.0.0.1:70000\n");
        f.close();
        const TetherConfig reread = TetherSettings::Load(root.path());
        QVERIFY(TetherSettings::ValidCode(reread.code));
        QCOMPARE(reread.discoveryPort, quint16(5000));
        QCOMPARE(reread.discoveryTargets.size(), 1);
        QCOMPARE(reread.discoveryTargets[0].second, quint16(5001));
    }

    // The identity that opens a link: the manager's name and a salt of 32 hex digits, nothing else.
    void identitiesAreParsedStrictly_data() {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<bool>("taken");
        const QByteArray hex = "00112233445566778899aabbccddeeff";
        QTest::newRow("well formed") << "VT1:{abc-1}:" + hex << true;
        QTest::newRow("salt with a sign") << QByteArray("VT1:abc:+0112233445566778899aabbccddeeff") << false;
        QTest::newRow("salt with blanks") << QByteArray("VT1:abc: 0112233445566778899aabbccddeef ") << false;
        QTest::newRow("salt not hex") << QByteArray("VT1:abc:zz112233445566778899aabbccddeeff") << false;
        QTest::newRow("short salt") << "VT1:abc:" + hex.left(30) << false;
        QTest::newRow("other version") << "VT2:abc:" + hex << false;
        QTest::newRow("name with a colon") << "VT1:a:b:" + hex << false;
    }
    void identitiesAreParsedStrictly() {
        QFETCH(QByteArray, identity);
        QFETCH(bool, taken);
        QString id;
        QByteArray salt;
        QCOMPARE(TetherProtocol::ParseIdentity(identity, &id, &salt), taken);
        if (taken) {
            QCOMPARE(id, QStringLiteral("{abc-1}"));
            QCOMPARE(salt, QByteArray::fromHex("00112233445566778899aabbccddeeff"));
        }
    }
};

QTEST_MAIN(TstTether)
#include "tst_tether.moc"
