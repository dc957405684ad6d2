#pragma once
// What two tethering managers say to each other: the frames on the encrypted link, the
// identity that opens it and the key behind it.
//
// The link is TLS 1.2 with a pre-shared key. The client names itself and a fresh random salt
// in the identity; both ends derive the key from the accepting side's pairing code and that
// salt through PBKDF2, so the code never travels and a wrong code fails the handshake.

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

namespace TetherProtocol {

enum class Frame : quint8 {
    Hello = 1,    // client: who it is and which profile it addresses (JSON)
    Profiles = 2, // server: its manager and profiles (JSON)
    Resource = 3, // client: a described byte stream
    Ack = 4,      // server: the resource was taken
    Refused = 5,  // server: the request was refused; the payload says why (UTF-8)
    Bye = 6       // client: the link ends
};

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kKdfIterations = 100000;
constexpr int kHeaderBytes = 5; // type, then the payload's length (4 bytes, big-endian)
constexpr qint64 kControlLimit = 64 * 1024;

// A fresh random salt for one pairing session.
QByteArray NewSalt();
// The link key for a pairing code and a salt (slow on purpose).
QByteArray DeriveKey(const QString& code, const QByteArray& salt);
// "VT1:" + manager identifier + ":" + salt in hex; false on anything else.
QByteArray Identity(const QString& managerId, const QByteArray& salt);
bool ParseIdentity(const QByteArray& identity, QString* managerId, QByteArray* salt);

// TLS 1.2 with pre-shared keys only; the client checks no certificate (there is none).
QSslConfiguration LinkConfiguration(bool server);

QByteArray Encode(Frame type, const QByteArray& payload);
// A resource's payload: the description's length (2 bytes), the description, the bytes.
QByteArray EncodeResource(const QString& description, const QByteArray& bytes);
bool DecodeResource(const QByteArray& payload, QString* description, QByteArray* bytes);

// Cuts frames out of a byte stream. A frame longer than its type allows, or of an unknown
// type, stops the reader with an error.
class FrameReader {
public:
    explicit FrameReader(qint64 resourceLimit) : m_resourceLimit(resourceLimit) {}
    void feed(const QByteArray& bytes) { m_buffer.append(bytes); }
    // True and the next frame when one is complete.
    bool next(Frame* type, QByteArray* payload);
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QByteArray m_buffer;
    qint64 m_resourceLimit;
    QString m_error;
};

} // namespace TetherProtocol
