/*
 * Reads and writes the tether settings, an INI file in the data root that is created owner-only
 * before anything goes into it. Load makes sure a valid pairing code is stored, making and saving
 * a new ten-digit one when the stored code is missing or unusable. It then lays the file's network
 * values over TetherConfig's defaults. The loopback environment switch is applied before those
 * values, so the file can still override it. PeerCode and SetPeerCode use the same file. Each call
 * opens the file afresh, and every write is synced and checked.
 */
#include "platform/tether/TetherConfig.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <stdexcept>

namespace TetherSettings {
namespace {
QString path(const QString& dataRoot) { return QDir(dataRoot).filePath(FileName()); }

// The settings file, created owner-only before anything is written into it.
std::unique_ptr<QSettings> open(const QString& dataRoot) {
    const QString file = path(dataRoot);
    // The empty file is made first so that the owner-only mode below is in place before QSettings
    // writes any values.
    if (!QFile::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("The link settings \"%1\" cannot be written: %2")
                                         .arg(file, f.errorString())
                                         .toStdString());
    }
    // Applied on every open, so an existing file whose mode was widened is narrowed again.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// Ten digits from the system generator, each 0 to 9, which falls within ValidCode's range of 8 to
// 16.
QString newCode() {
    QString code;
    for (int i = 0; i < 10; ++i)
        code += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return code;
}

// sync pushes pending values to disk, and status then reports a failed write, which becomes an
// exception.
void check(QSettings& s) {
    s.sync();
    if (s.status() != QSettings::NoError)
        throw std::runtime_error(
            QStringLiteral("The link settings \"%1\" cannot be written.").arg(s.fileName()).toStdString());
}
} // namespace

QString FileName() { return QStringLiteral("Tether.ini"); }

bool ValidCode(const QString& code) {
    // Anchored at both ends, so "1234567" (seven digits) and any code holding a non-digit fail,
    // while "12345678" passes.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{8,16}$"));
    return digits.match(code).hasMatch();
}

TetherConfig Load(const QString& dataRoot) {
    auto s = open(dataRoot);
    TetherConfig config;
    QString code = s->value(QStringLiteral("Code")).toString();
    // A code is written only when the stored one fails ValidCode, so a valid code stays the same
    // across loads.
    if (!ValidCode(code)) {
        code = newCode();
        s->setValue(QStringLiteral("Code"), code);
        check(*s);
    }
    config.code = code;
    // Test runs keep the link on this machine: nothing goes out to the network and nothing
    // from another run answers, unless the settings file says otherwise.
    if (qEnvironmentVariableIsSet("VANTREL_TETHER_LOOPBACK")) {
        config.listenAddress = QHostAddress::LocalHost;
        config.discoveryPort = 0;
        config.discoveryTargets.clear();
    }
    // An absent or unparsable value gives a null address, which keeps the current one.
    const QHostAddress listen(s->value(QStringLiteral("ListenAddress")).toString());
    if (!listen.isNull())
        config.listenAddress = listen;
    auto port = [&](const char* key, quint16 fallback) {
        bool ok = false;
        const uint value = s->value(QLatin1String(key)).toUInt(&ok);
        // "70000" converts but is over 65535, and an absent key fails to convert: both keep the
        // fallback. "0" is taken as it stands.
        return ok && value <= 65535 ? quint16(value) : fallback;
    };
    config.discoveryPort = port("DiscoveryPort", config.discoveryPort);
    config.transferPort = port("TransferPort", config.transferPort);
    // "host:port host:port ..."
    const QString targets = s->value(QStringLiteral("DiscoveryTargets")).toString().trimmed();
    if (!targets.isEmpty()) {
        QList<QPair<QHostAddress, quint16>> list;
        for (const QString& entry : targets.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int colon = entry.lastIndexOf(QLatin1Char(':'));
            const QHostAddress host(entry.left(colon));
            const uint p = entry.mid(colon + 1).toUInt();
            if (colon > 0 && !host.isNull() && p > 0 && p <= 65535)
                list.append({host, quint16(p)});
        }
        // When no entry is usable, the targets set so far (the default, or none under loopback)
        // are kept.
        if (!list.isEmpty())
            config.discoveryTargets = list;
    }
    return config;
}

QString PeerCode(const QString& dataRoot) {
    return open(dataRoot)->value(QStringLiteral("PeerCode")).toString();
}

void SetPeerCode(const QString& dataRoot, const QString& code) {
    auto s = open(dataRoot);
    s->setValue(QStringLiteral("PeerCode"), code);
    check(*s);
}
} // namespace TetherSettings
