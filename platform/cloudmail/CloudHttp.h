#pragma once
// One request to the cloud mail service, waited for: bounded in time and in the size of the
// answer, redirects not followed. The user's input waits meanwhile, as for any blocking call.

#include <QByteArray>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

struct CloudHttpReply {
    int status = 0; // the HTTP status
    QByteArray body;
};

namespace CloudHttp {
// Sends the request (verb "GET", "POST"...; body sent when not empty) and returns the answer
// whatever its status. No answer within timeoutMs, an answer larger than maxBytes, a connection
// that fails or a program that ends meanwhile throw MailError naming what.
CloudHttpReply Exchange(QNetworkAccessManager* http, const QNetworkRequest& request,
                        const QByteArray& verb, const QByteArray& body, int timeoutMs,
                        qint64 maxBytes);
// The "error" and "error_description" of a JSON error answer, or the status, as a short text.
QString ErrorText(const CloudHttpReply& reply);
} // namespace CloudHttp
