/*
 * Supplies the pieces both ends of a link use: random salts, PBKDF2 keys, the pre-shared-key
 * identity and its parser, a TLS configuration limited to DHE-PSK ciphers, frame and resource
 * encoding, and a reader that cuts frames out of a stream. A connecting side builds its identity
 * from NewSalt, and both sides call DeriveKey with the accepting side's code and that salt.
 * FrameReader is fed whatever bytes arrive, and next() is called in a loop until it returns false.
 */
#include "platform/tether/TetherProtocol.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslSocket>
#include <QtEndian>
#include <cctype>

namespace TetherProtocol {

QByteArray NewSalt() {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

// PBKDF2 with HMAC-SHA256 gives the same kKeyBytes for the same code and salt on both ends, so a
// matching code yields matching keys without the code being sent.
QByteArray DeriveKey(const QString& code, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt,
                                              kKdfIterations, kKeyBytes);
}

QByteArray Identity(const QString& managerId, const QByteArray& salt) {
    // The salt goes out as hex, which doubles its length: 16 bytes become 32 characters.
    return "VT1:" + managerId.toLatin1() + ':' + salt.toHex();
}

bool ParseIdentity(const QByteArray& identity, QString* managerId, QByteArray* salt) {
    const QList<QByteArray> parts = identity.split(':');
    // Splitting on ':' means an identifier that itself contained ':' gives more than three parts
    // and is rejected; the identifier must hold 1 to 64 characters.
    if (parts.size() != 3 || parts[0] != "VT1" || parts[1].isEmpty() || parts[1].size() > 64)
        return false;
    // Only letters, digits, '-', '{' and '}' are allowed in the identifier.
    for (char c : parts[1])
        if (!(QChar::isLetterOrNumber(uchar(c)) || c == '-' || c == '{' || c == '}'))
            return false;
    // The salt part must be exactly kSaltBytes * 2 hex characters, so that it decodes to exactly
    // kSaltBytes bytes.
    if (parts[2].size() != kSaltBytes * 2)
        return false;
    for (char c : parts[2])
        if (!std::isxdigit(uchar(c)))
            return false;
    // The outputs are written only after every check has passed, so on false the caller's values
    // are left as they were.
    const QByteArray raw = QByteArray::fromHex(parts[2]);
    *managerId = QString::fromLatin1(parts[1]);
    *salt = raw;
    return true;
}

QSslConfiguration LinkConfiguration(bool server) {
    // The server starts from an empty configuration and the client from the application default;
    // both then get the same protocol, verify mode and ciphers.
    QSslConfiguration config = server ? QSslConfiguration() : QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    QList<QSslCipher> psk;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers())
        // Forward secrecy: the key exchanges that add (EC)DHE to the shared key.
        if (cipher.name().contains(QLatin1String("DHE-PSK")))
            psk.append(cipher);
    // If the TLS backend offers no DHE-PSK cipher, the cipher list is left unchanged.
    if (!psk.isEmpty())
        config.setCiphers(psk);
    return config;
}

QByteArray Encode(Frame type, const QByteArray& payload) {
    QByteArray out(kHeaderBytes, Qt::Uninitialized);
    out[0] = char(type);
    // Byte 0 is the type and bytes 1 to 4 the big-endian length; a 300-byte Resource payload gets
    // the header 03 00 00 01 2C.
    qToBigEndian(quint32(payload.size()), out.data() + 1);
    out.append(payload);
    return out;
}

QByteArray EncodeResource(const QString& description, const QByteArray& bytes) {
    // The description is cut to 1024 UTF-8 bytes, the same cap DecodeResource enforces, so its
    // length always fits the 2-byte field.
    const QByteArray desc = description.toUtf8().left(1024);
    QByteArray out(2, Qt::Uninitialized);
    qToBigEndian(quint16(desc.size()), out.data());
    out.append(desc);
    out.append(bytes);
    return out;
}

bool DecodeResource(const QByteArray& payload, QString* description, QByteArray* bytes) {
    if (payload.size() < 2)
        return false;
    const int length = qFromBigEndian<quint16>(payload.constData());
    // A length over 1024, or one running past the payload, is rejected; everything after the
    // description is the resource's bytes, possibly none.
    if (length > 1024 || payload.size() < 2 + length)
        return false;
    *description = QString::fromUtf8(payload.mid(2, length));
    *bytes = payload.mid(2 + length);
    return true;
}

bool FrameReader::next(Frame* type, QByteArray* payload) {
    // Once an error is set the reader stays stopped; every later call returns false.
    if (failed() || m_buffer.size() < kHeaderBytes)
        return false;
    const quint8 kind = quint8(m_buffer[0]);
    const qint64 length = qFromBigEndian<quint32>(m_buffer.constData() + 1);
    // The type and length are checked as soon as the 5 header bytes are present, so an unknown or
    // oversized frame is refused before its payload is buffered.
    if (kind < quint8(Frame::Hello) || kind > quint8(Frame::Bye)) {
        m_error = QStringLiteral("The peer sent something that is not part of the protocol.");
        return false;
    }
    const qint64 limit = Frame(kind) == Frame::Resource ? m_resourceLimit : kControlLimit;
    if (length > limit) {
        m_error = QStringLiteral("The peer sent %1 bytes at once; at most %2 are taken.")
                      .arg(length)
                      .arg(limit);
        return false;
    }
    // An incomplete frame returns false without an error; the caller feeds more bytes and calls
    // again.
    if (m_buffer.size() < kHeaderBytes + length)
        return false;
    *type = Frame(kind);
    *payload = m_buffer.mid(kHeaderBytes, length);
    // The consumed frame is removed, so the next call starts at the following header.
    m_buffer.remove(0, kHeaderBytes + length);
    return true;
}

} // namespace TetherProtocol
