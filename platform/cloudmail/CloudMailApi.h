#pragma once
// The mailbox calls of the cloud mail service: the newest messages of the inbox, one message
// in raw form, sending a raw message and moving a message to the bin. Each call waits for its
// answer and throws MailError when it fails: LoginRefused when the service no longer accepts
// the access token, Protocol for any other refusal or an answer that makes no sense.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

struct CloudMailEndpoint {
    QNetworkAccessManager* http = nullptr;
    QUrl api;            // <api>/messages...
    QString accessToken; // sent as the bearer token
    int timeoutMs = 30000;
};

namespace CloudMailApi {
// A raw message of the service may be at most this large (its own limit for a message).
inline constexpr qint64 kMaxMessageBytes = qint64(36) * 1024 * 1024;

// The identifiers of up to count newest messages of the inbox, newest first. Pages of the
// service's own size are followed until count are listed or there are no more.
QStringList ListInbox(const CloudMailEndpoint& at, int count);
// The message with this identifier as RFC 822 bytes.
QByteArray GetRaw(const CloudMailEndpoint& at, const QString& id);
// Sends the RFC 822 message; returns the identifier the service gave it.
QString Send(const CloudMailEndpoint& at, const QByteArray& raw);
// Moves the message to the bin of the mailbox (the service empties it later).
void Trash(const CloudMailEndpoint& at, const QString& id);
} // namespace CloudMailApi
