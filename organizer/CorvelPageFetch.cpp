// The "Source" button: fetches the page of the current bookmark or site password, keeps its
// source in the record's memo and takes the name from the page title and the search words
// from the page's keywords.

#include "core/Corvel.h"

#include "platform/table/DataBinding.h"
#include "platform/ui/ErrorReporter.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {
const QByteArray kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const QByteArray kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
const QString kTitleTag = QStringLiteral("<title>");
const QString kTitleEnd = QStringLiteral("</title>");
const QString kKeywordsTag = QStringLiteral("<META NAME=\"keywords\" CONTENT=");
constexpr int kTitleReach = 150;
constexpr int kSearchWordLength = 50;
// A page is kept in a memo field: more than this is no page anybody keeps, and is refused.
constexpr qint64 kMaxPageBytes = 10 * 1024 * 1024;
constexpr qint64 kReadBuffer = 256 * 1024;
constexpr int kMaxRedirects = 10;

std::runtime_error fetchError(const QString& address, const QString& reason) {
    return std::runtime_error(
        QStringLiteral("Could not get the page %1: %2").arg(address, reason).toStdString());
}

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The character set named in a Content-Type header, or empty.
QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            return p.mid(8).trimmed().replace('"', QByteArray()).replace('\'', QByteArray());
    }
    return QByteArray();
}

// Keeps a button disabled for the life of the object, then restores it.
class DisabledWhile {
public:
    explicit DisabledWhile(QWidget* widget) : m_widget(widget), m_was(widget->isEnabled()) {
        widget->setEnabled(false);
    }
    ~DisabledWhile() {
        if (m_widget)
            m_widget->setEnabled(m_was);
    }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QPointer<QWidget> m_widget;
    bool m_was;
};

// What one GET brought back.
struct Response {
    int status = 0;
    QString reason;
    QByteArray body, location, contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool answered = false; // the server said something: a slow page, not a silent server
    bool timedOut = false;
    bool tooLarge = false;
    bool brokenOff = false; // the program is ending
    bool packed = false;    // sent compressed (gzip, deflate...), unpacked as it is read
};

// One GET of url, without following redirects (the caller looks at each), within timeoutMs.
// The body is taken as it comes, so the client holds no more than a small buffer of it, and a
// page past the limit is broken off at once however long it would go on.
Response getOnce(QNetworkAccessManager* http, const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", kAccept);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(http->get(request),
                                                                   [](QNetworkReply* r) {
                                                                       r->disconnect();
                                                                       r->deleteLater();
                                                                   });
    QNetworkReply* r = reply.get();
    r->setReadBufferSize(kReadBuffer);
    Response got;
    auto breakOffIfTooLarge = [&got, r](qint64 size) {
        if (size > kMaxPageBytes && !got.tooLarge) {
            got.tooLarge = true;
            r->abort();
        }
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&got, r, breakOffIfTooLarge] {
        got.answered = true;
        breakOffIfTooLarge(r->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&got, r, breakOffIfTooLarge] {
        got.answered = true;
        if (got.tooLarge)
            return;
        got.body += r->read(kMaxPageBytes + 1 - got.body.size());
        breakOffIfTooLarge(got.body.size() + r->bytesAvailable());
    });

    // The window is not frozen without end: the request has a time limit, and the user's input
    // waits until it is over, as it would for any blocking call.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [&got, r] {
        got.timedOut = true;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(std::max(timeoutMs, 0));
    if (!r->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    if (!r->isFinished()) { // the program is ending and left every event loop
        r->abort();
        got.brokenOff = true;
        return got;
    }
    if (!got.tooLarge)
        got.body += r->read(kMaxPageBytes + 1 - got.body.size());
    breakOffIfTooLarge(got.body.size());
    got.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    got.reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    got.location = r->rawHeader("Location");
    got.contentType = r->rawHeader("Content-Type");
    const QByteArray encoding = r->rawHeader("Content-Encoding").trimmed().toLower();
    got.packed = !encoding.isEmpty() && encoding != "identity";
    got.error = r->error();
    got.errorString = r->errorString();
    return got;
}
} // namespace

void TCorvel1::ConnectPageFetch() {
    HTTP1 = new QNetworkAccessManager(this);
    HTTP1->setObjectName(QStringLiteral("HTTP1"));
    HTTP1->setCookieJar(new QNetworkCookieJar(HTTP1));
    connect(THTMLBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::THTMLBtnClick));
}

QString TCorvel1::GetPageText(const QString& address) {
    const DisabledWhile noSecondFetch(THTMLBtn);
    QByteArray contentType;
    const QByteArray body = GetPageBytes(address, &contentType);
    // The header's character set, else the page's own <meta> declaration, else UTF-8.
    const QByteArray charset = charsetOf(contentType);
    QStringDecoder decoder(charset.constData());
    if (charset.isEmpty() || !decoder.isValid())
        decoder = QStringDecoder::decoderForHtml(body);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

QByteArray TCorvel1::GetPageBytes(const QString& address, QByteArray* contentType) {
    QUrl current(address);
    if (!current.isValid() || !isWebScheme(current.scheme().toLower()) || current.host().isEmpty())
        throw fetchError(address, QStringLiteral("only http and https addresses are fetched"));

    // One time limit for the page, redirects included.
    const QDeadlineTimer deadline(HTTPTimeoutMs);
    const QString seconds = QString::number(HTTPTimeoutMs / 1000.0);
    QSet<QUrl> visited{current};
    int hops = 0;
    for (;;) {
        const Response got = getOnce(HTTP1, current, int(deadline.remainingTime()));
        if (got.brokenOff)
            throw fetchError(address, QStringLiteral("the request was broken off"));
        if (got.tooLarge)
            throw fetchError(address,
                             QStringLiteral("the page is larger than %1 MB; nothing was kept")
                                 .arg(kMaxPageBytes / (1024 * 1024)));
        if (got.timedOut && !got.answered)
            throw fetchError(address, QStringLiteral("no answer within %1 seconds").arg(seconds));
        if (got.timedOut)
            throw fetchError(address,
                             QStringLiteral("the server was too slow: the page was not complete "
                                            "within %1 seconds")
                                 .arg(seconds));
        if (got.status >= 300 && got.status < 400 && !got.location.isEmpty()) {
            // Sent on: only to http and https, and never from https to http.
            const QUrl next = current.resolved(QUrl(QString::fromUtf8(got.location)));
            const QString scheme = next.scheme().toLower();
            if (scheme != QLatin1String("https") &&
                (scheme != QLatin1String("http") || current.scheme().toLower() != scheme))
                throw fetchError(address, QStringLiteral("the server answered %1 and sent it on "
                                                         "to %2, which is not followed")
                                              .arg(QString::number(got.status), next.toString()));
            // A server may send a page back to itself once (setting a cookie on the way), so an
            // address seen before ends the fetch only when the hops run out.
            if (++hops > kMaxRedirects)
                throw fetchError(
                    address,
                    QStringLiteral("the server answered %1 and sent it on %2")
                        .arg(QString::number(got.status),
                             visited.contains(next)
                                 ? QStringLiteral("in a loop")
                                 : QStringLiteral("more than %1 times").arg(kMaxRedirects)));
            visited.insert(next);
            current = next;
            continue;
        }
        if (got.status != 0 && (got.status < 200 || got.status >= 300))
            throw fetchError(address, QStringLiteral("the server answered %1 %2")
                                          .arg(QString::number(got.status), got.reason)
                                          .trimmed());
        // Qt's unpacking gives up on a page that unpacks to far more than its packed size (a
        // "zip bomb") before the page limit is reached here; it says only that it failed.
        if (got.error != QNetworkReply::NoError && got.packed &&
            got.errorString.startsWith(QLatin1String("Decompression failed")))
            throw fetchError(address,
                             QStringLiteral("the page is larger than %1 MB once unpacked, or its "
                                            "packing is damaged; nothing was kept")
                                 .arg(kMaxPageBytes / (1024 * 1024)));
        if (got.error != QNetworkReply::NoError)
            throw fetchError(address, got.errorString);

        if (contentType)
            *contentType = got.contentType;
        return got.body;
    }
}

void TCorvel1::GetHTMLPage(const PageFields& page) {
    TClientDataSet* t = page.table;
    // What was typed in a field the cursor is still in counts as typed.
    for (QLineEdit* edit : {page.nameEdit, page.urlEdit})
        for (DataLink* link : edit->findChildren<DataLink*>(Qt::FindDirectChildrenOnly))
            link->writeBack();
    t->Edit();
    const QString text = page.urlEdit->text();
    // An address of another scheme ("file:///...") is taken as it is, and refused like any
    // address that is not http or https; only one without a scheme gets "http://".
    const bool ownScheme = text.contains(QLatin1String("http")) ||
                           (!QUrl(text.trimmed()).scheme().isEmpty() &&
                            text.contains(QLatin1String("://")));
    const QString address =
        ownScheme ? text.trimmed() : QStringLiteral("http://") + text.trimmed();
    t->Fields(page.memo)->setAsString(GetPageText(address));
    const QString source = t->Fields(page.memo)->AsString();

    const qsizetype title = source.indexOf(kTitleTag);
    if (title >= 0) {
        const QString reach = source.mid(title + kTitleTag.size(), kTitleReach);
        const qsizetype end = reach.indexOf(kTitleEnd);
        if (end >= 0) {
            // A name the user typed stays; one that is empty or an address gives way.
            const QString name = page.nameEdit->text();
            if (name.trimmed().isEmpty() || name.left(4) == QLatin1String("http")) {
                t->Edit();
                t->Fields(page.name)->setAsString(reach.left(end));
                t->Post();
            }
        }
    }

    const qsizetype keywords = source.indexOf(kKeywordsTag);
    if (keywords >= 0) {
        // Past the tag and the opening quote.
        const qsizetype start = keywords + kKeywordsTag.size() + 1;
        t->Edit();
        t->Fields(page.search1)->setAsString(source.mid(start, kSearchWordLength));
        t->Fields(page.search2)
            ->setAsString(source.mid(start + kSearchWordLength, kSearchWordLength));
        t->Post();
    }
}

void TCorvel1::GetHTMLPage2() {
    GetHTMLPage({ClientDataSet2, Edit5, Edit4, 1, 9, 7, 8});
}

void TCorvel1::GetHTMLPage3() {
    GetHTMLPage({ClientDataSet3, Edit11, Edit10, 2, 12, 10, 11});
}
