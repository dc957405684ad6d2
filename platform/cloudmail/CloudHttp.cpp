/*
 * Limits network replies in size and time and waits for one request to end. Bound attaches the
 * size checks and a single-shot timer to a reply. cut records the reason in a dynamic property
 * before aborting, and CutOf reads that reason back. Exchange runs a local event loop until its
 * reply finishes and turns cuts and connection failures into MailError. BoundedNetworkAccess
 * applies Bound to every request its manager creates.
 */
#include "platform/cloudmail/CloudHttp.h"

#include "platform/mail/MailMessage.h"

#include <QBuffer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace CloudHttp {

namespace {
const char* const kCutProperty = "cloudHttpCut";

void cut(QNetworkReply* reply, Cut why) {
    // After the abort the reply is finished, so a later check or timeout returns here and the
    // first reason recorded stays.
    if (reply->isFinished())
        return;
    reply->setProperty(kCutProperty, int(why));
    reply->abort();
}
} // namespace

void Bound(QNetworkReply* reply, qint64 maxBytes, int timeoutMs) {
    // What came is left in the reply for its reader; checked as it comes, so no more than one
    // network read past the limit is ever held.
    auto check = [reply, maxBytes] {
        // Content-Length is 0 when absent, so only what was buffered counts then.
        if (reply->bytesAvailable() > maxBytes ||
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            cut(reply, Cut::TooLarge);
    };
    // Checking on metaDataChanged lets an announced length over the limit abort the reply before
    // any body arrives.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] { cut(reply, Cut::TimedOut); });
    // The timer is a child of the reply and is destroyed with it; stopping it on finished keeps it
    // from firing after the end.
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(std::max(timeoutMs, 0));
}

// The property is unset on a reply that was never cut, and an unset property converts to 0, which
// is Cut::None.
Cut CutOf(const QNetworkReply* reply) {
    return Cut(reply->property(kCutProperty).toInt());
}

// Integer division: 65536 gives "64 KB", 4194304 gives "4 MB", and 1.5 MB gives "1 MB".
QString SizeText(qint64 bytes) {
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KB").arg(bytes / 1024);
}

CloudHttpReply Exchange(QNetworkAccessManager* http, const QNetworkRequest& request,
                        const QByteArray& verb, const QByteArray& body, int timeoutMs,
                        qint64 maxBytes) {
    QNetworkRequest r(request);
    // With manual redirects a 3xx answer comes back as the status instead of being followed.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Declared before the reply, so the reply is aborted and released before its upload buffer
    // goes away.
    QBuffer upload;
    upload.setData(body);
    upload.open(QIODevice::ReadOnly);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        http->sendCustomRequest(r, verb, body.isEmpty() ? nullptr : &upload), [](QNetworkReply* p) {
            // Not disconnected first: the abort must still reach the connection's own thread,
            // or the service goes on sending into it.
            p->abort();
            p->deleteLater();
        });
    QNetworkReply* p = reply.get();
    // Query and user info are left out of the address the messages show.
    const QString where = request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    Bound(p, maxBytes, timeoutMs);

    QEventLoop loop;
    QObject::connect(p, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that had already finished would never emit finished to this loop, which would then
    // wait for ever.
    if (!p->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Still unfinished means the loop was ended by something else, such as the program quitting.
    if (!p->isFinished())
        throw MailError(MailError::Kind::ConnectionLost,
                        QStringLiteral("The request to %1 was broken off.").arg(where));
    switch (CutOf(p)) {
    case Cut::TooLarge:
        throw MailError(MailError::Kind::TooLarge,
                        QStringLiteral("The answer of %1 is larger than %2; it was not used.")
                            .arg(where, SizeText(maxBytes)));
    case Cut::TimedOut:
        throw MailError(MailError::Kind::Timeout,
                        QStringLiteral("%1 did not answer within %2 seconds.")
                            .arg(where)
                            .arg(timeoutMs / 1000.0));
    case Cut::None:
        break;
    }
    CloudHttpReply got;
    got.body = p->readAll();
    got.status = p->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (got.status == 0)
        throw MailError(MailError::Kind::Connection,
                        QStringLiteral("%1 could not be reached: %2").arg(where, p->errorString()));
    return got;
}

// Reads both error shapes: a string "error" with "error_description", or an "error" object with
// "message". A body that is not JSON gives just "HTTP 500". For example,
// {"error":"invalid_grant","error_description":"Bad Request"} gives "HTTP 400, invalid_grant: Bad
// Request"; each part is cut to 200 characters.
QString ErrorText(const CloudHttpReply& reply) {
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    QString error;
    if (o.value(QLatin1String("error")).isString())
        error = o.value(QLatin1String("error")).toString();
    else if (o.value(QLatin1String("error")).isObject())
        error =
            o.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
    const QString description = o.value(QLatin1String("error_description")).toString();
    QString text = QStringLiteral("HTTP %1").arg(reply.status);
    if (!error.isEmpty())
        text += QStringLiteral(", ") + error.left(200);
    if (!description.isEmpty())
        text += QStringLiteral(": ") + description.left(200);
    return text;
}

} // namespace CloudHttp

void BoundedNetworkAccess::abortAll() {
    // The replies this manager creates are its direct children.
    for (QNetworkReply* reply : findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        reply->abort();
}

// Every request passes through here, including the token request of the OAuth flow.
QNetworkReply* BoundedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* data) {
    QNetworkRequest r(request);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, r, data);
    CloudHttp::Bound(reply, maxBytes, timeoutMs);
    return reply;
}
