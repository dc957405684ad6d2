/*
 * Calls the mail service's REST interface for one endpoint. at joins a path to the endpoint's base
 * address, and call sends with the bearer token through CloudHttp::Exchange. call turns 401 into
 * LoginRefused and any other non-2xx status into Protocol, and object parses the answer as a JSON
 * object. ListInbox follows pages of inbox ids, GetRaw decodes one raw message, Send encodes one,
 * and Trash moves one to the trash. Every message id is checked by checkedId before it goes into a
 * path.
 */
#include "platform/cloudmail/CloudMailApi.h"

#include "platform/cloudmail/CloudHttp.h"
#include "platform/mail/MailMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
// The cap for message lists and for the short answers of Send and Trash.
constexpr qint64 kMaxListBytes = 4 * 1024 * 1024;
constexpr int kMaxPages = 1000; // a service that pages without end is not followed for ever

// An identifier goes into the address as one path segment: only the characters the service
// uses for them.
QString checkedId(const QString& id) {
    // Letters, digits, underscore and hyphen only, so an id can hold no slash, dot or percent sign
    // that would change the path.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,256}$"));
    if (!allowed.match(id).hasMatch())
        throw MailError(MailError::Kind::Protocol,
                        QStringLiteral("The mail service named a message in a form that is not "
                                       "used: \"%1\".")
                            .arg(id.left(80)));
    return id;
}

// Trailing slashes are dropped so the joined path has no double slash: a base path "/a/b/" with
// "/messages" gives "/a/b/messages".
QUrl at(const CloudMailEndpoint& e, const QString& path) {
    QUrl url = e.api;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

CloudHttpReply call(const CloudMailEndpoint& e, const QUrl& url, const QByteArray& verb,
                    const QByteArray& json, qint64 maxBytes) {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + e.accessToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (!json.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const CloudHttpReply reply =
        CloudHttp::Exchange(e.http, request, verb, json, e.timeoutMs, maxBytes);
    if (reply.status == 401)
        throw MailError(MailError::Kind::LoginRefused,
                        QStringLiteral("The mail service no longer accepts the sign-in (%1). "
                                       "Click \"GMail\" to sign in again.")
                            .arg(CloudHttp::ErrorText(reply)));
    if (reply.status < 200 || reply.status >= 300)
        throw MailError(MailError::Kind::Protocol,
                        QStringLiteral("The mail service refused the request (%1).")
                            .arg(CloudHttp::ErrorText(reply)));
    return reply;
}

QJsonObject object(const CloudHttpReply& reply, const QString& what) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw MailError(
            MailError::Kind::Protocol,
            QStringLiteral("The mail service sent %1 that could not be read.").arg(what));
    return doc.object();
}

// Returned rather than thrown, so callers write throw malformed(...).
MailError malformed(const QString& what) {
    return MailError(MailError::Kind::Protocol,
                     QStringLiteral("The mail service sent %1 that could not be read.").arg(what));
}
} // namespace

namespace CloudMailApi {

// Returns at most count ids, in the order served. Paging stops at count, when no next page is
// named, after an empty page, or after kMaxPages pages. A count of 0 or less returns an empty list
// without any request.
QStringList ListInbox(const CloudMailEndpoint& e, int count) {
    QStringList ids;
    QString pageToken;
    const QString what = QStringLiteral("a message list");
    for (int page = 0; page < kMaxPages && ids.size() < count; ++page) {
        QUrl url = at(e, QStringLiteral("/messages"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("labelIds"), QStringLiteral("INBOX"));
        // Only the ids still wanted are asked for: with count 50 and 30 ids already received, the
        // next page asks for 20.
        query.addQueryItem(QStringLiteral("maxResults"), QString::number(count - ids.size()));
        if (!pageToken.isEmpty())
            query.addQueryItem(QStringLiteral("pageToken"), pageToken);
        url.setQuery(query);
        const QJsonObject o = object(call(e, url, "GET", {}, kMaxListBytes), what);
        const QJsonValue messages = o.value(QLatin1String("messages"));
        // An absent list (an empty inbox) is allowed; toArray of an undefined value is empty.
        if (!messages.isUndefined() && !messages.isArray())
            throw malformed(what);
        for (const QJsonValue& m : messages.toArray()) {
            const QJsonValue id = m.toObject().value(QLatin1String("id"));
            if (!id.isString())
                throw malformed(what);
            // Guards against a page holding more ids than maxResults asked for.
            if (ids.size() < count)
                ids.append(checkedId(id.toString()));
        }
        const QJsonValue next = o.value(QLatin1String("nextPageToken"));
        if (!next.isUndefined() && !next.isString())
            throw malformed(what);
        // A page that adds nothing while promising more would go round for ever.
        if (next.toString().isEmpty() || messages.toArray().isEmpty())
            break;
        pageToken = next.toString();
    }
    return ids;
}

QByteArray GetRaw(const CloudMailEndpoint& e, const QString& id) {
    QUrl url = at(e, QStringLiteral("/messages/") + checkedId(id));
    url.setQuery(QStringLiteral("format=raw"));
    // The raw message comes base64url-encoded inside the JSON answer: a third larger.
    const QString what = QStringLiteral("a message");
    // Base64 makes n bytes into 4n/3 characters, and 64 KB covers the rest of the JSON. For
    // example, a 3 MB limit gives 4 MB + 64 KB.
    const QJsonObject o =
        object(call(e, url, "GET", {}, kMaxMessageBytes / 3 * 4 + 64 * 1024), what);
    const QJsonValue raw = o.value(QLatin1String("raw"));
    if (!raw.isString())
        throw malformed(what);
    // With AbortOnBase64DecodingErrors a bad character leaves the result empty, and it tests
    // false.
    const auto decoded = QByteArray::fromBase64Encoding(
        raw.toString().toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw malformed(what);
    return *decoded;
}

QString Send(const CloudMailEndpoint& e, const QByteArray& raw) {
    // Checked on the raw bytes before encoding; the message shows the limit in whole MB.
    if (raw.size() > kMaxMessageBytes)
        throw MailError(MailError::Kind::TooLarge,
                        QStringLiteral("The message is larger than the mail service takes (%1 "
                                       "MB); it was not sent.")
                            .arg(kMaxMessageBytes / (1024 * 1024)));
    QJsonObject body;
    // The service takes the message in its raw field as base64url without padding.
    body.insert(QStringLiteral("raw"),
                QString::fromLatin1(
                    raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    const QJsonObject o =
        object(call(e, at(e, QStringLiteral("/messages/send")), "POST",
                    QJsonDocument(body).toJson(QJsonDocument::Compact), kMaxListBytes),
               QStringLiteral("an answer"));
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        throw malformed(QStringLiteral("an answer"));
    return id.toString();
}

void Trash(const CloudMailEndpoint& e, const QString& id) {
    // The "{}" body is not empty, so Exchange sends it with a JSON content type. The answer's body
    // is not read; call still checks its status.
    call(e, at(e, QStringLiteral("/messages/") + checkedId(id) + QStringLiteral("/trash")), "POST",
         "{}", kMaxListBytes);
}

} // namespace CloudMailApi
