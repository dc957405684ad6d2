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

CloudHttpReply Exchange(QNetworkAccessManager* http, const QNetworkRequest& request,
                        const QByteArray& verb, const QByteArray& body, int timeoutMs,
                        qint64 maxBytes) {
    QNetworkRequest r(request);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QBuffer upload;
    upload.setData(body);
    upload.open(QIODevice::ReadOnly);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        http->sendCustomRequest(r, verb, body.isEmpty() ? nullptr : &upload), [](QNetworkReply* p) {
            p->disconnect();
            p->abort();
            p->deleteLater();
        });
    QNetworkReply* p = reply.get();
    const QString where = request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);

    CloudHttpReply got;
    bool tooLarge = false, timedOut = false;
    auto take = [&] {
        if (tooLarge)
            return;
        got.body += p->read(maxBytes + 1 - got.body.size());
        if (got.body.size() > maxBytes ||
            p->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes) {
            tooLarge = true;
            p->abort();
        }
    };
    QObject::connect(p, &QNetworkReply::readyRead, p, take);
    QObject::connect(p, &QNetworkReply::metaDataChanged, p, take);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, p, [&] {
        timedOut = true;
        p->abort();
    });
    QObject::connect(p, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(std::max(timeoutMs, 0));
    if (!p->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    if (!p->isFinished())
        throw MailError(MailError::Kind::ConnectionLost,
                        QStringLiteral("The request to %1 was broken off.").arg(where));
    take();
    if (tooLarge)
        throw MailError(MailError::Kind::TooLarge,
                        QStringLiteral("The answer of %1 is larger than %2 MB; it was not used.")
                            .arg(where)
                            .arg(maxBytes / (1024 * 1024)));
    if (timedOut)
        throw MailError(MailError::Kind::Timeout,
                        QStringLiteral("%1 did not answer within %2 seconds.")
                            .arg(where)
                            .arg(timeoutMs / 1000.0));
    got.status = p->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (got.status == 0)
        throw MailError(MailError::Kind::Connection,
                        QStringLiteral("%1 could not be reached: %2").arg(where, p->errorString()));
    return got;
}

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
