// The "Source" button: fetches the page of the current bookmark or site password, keeps its
// source in the record's memo and takes the name from the page title and the search words
// from the page's keywords.

#include "core/Corvel.h"

#include "platform/ui/ErrorReporter.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>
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
} // namespace

void TCorvel1::ConnectPageFetch() {
    HTTP1 = new QNetworkAccessManager(this);
    HTTP1->setObjectName(QStringLiteral("HTTP1"));
    HTTP1->setCookieJar(new QNetworkCookieJar(HTTP1));
    connect(THTMLBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::THTMLBtnClick));
}

QString TCorvel1::GetPageText(const QString& address) {
    QUrl current(address);
    if (!current.isValid() || !isWebScheme(current.scheme().toLower()) || current.host().isEmpty())
        throw fetchError(address, QStringLiteral("only http and https addresses are fetched"));

    QNetworkRequest request(current);
    request.setRawHeader("Accept", kAccept);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    // Every redirect is looked at below: only http and https, and never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);

    const DisabledWhile noSecondFetch(THTMLBtn);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(HTTP1->get(request),
                                                                   [](QNetworkReply* r) {
                                                                       r->disconnect();
                                                                       r->deleteLater();
                                                                   });
    QString refusedRedirect;
    bool timedOut = false;
    QNetworkReply* r = reply.get();
    connect(r, &QNetworkReply::redirected, r, [&, r](const QUrl& target) {
        const QUrl next = current.resolved(target);
        const QString scheme = next.scheme().toLower();
        if (scheme == QLatin1String("https") ||
            (scheme == QLatin1String("http") && current.scheme().toLower() == scheme)) {
            current = next;
            emit r->redirectAllowed();
        } else {
            refusedRedirect = next.toString();
            r->abort();
        }
    });

    // The window is not frozen without end: the request has a time limit, and the user's input
    // waits until it is over, as it would for any blocking call.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, r, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(HTTPTimeoutMs);
    if (!r->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    if (!r->isFinished()) { // the program is ending and left every event loop
        r->abort();
        throw fetchError(address, QStringLiteral("the request was broken off"));
    }

    if (timedOut)
        throw fetchError(address, QStringLiteral("no answer within %1 seconds")
                                      .arg(QString::number(HTTPTimeoutMs / 1000.0)));
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect to a scheme other than http and https is refused before it reaches us.
    if (refusedRedirect.isEmpty() && status >= 300 && status < 400 &&
        r->error() == QNetworkReply::ProtocolUnknownError)
        refusedRedirect =
            current.resolved(QUrl(QString::fromUtf8(r->rawHeader("Location")))).toString();
    if (!refusedRedirect.isEmpty())
        throw fetchError(address,
                         QStringLiteral("the server sent it on to %1, which is not followed")
                             .arg(refusedRedirect));
    if (r->error() != QNetworkReply::NoError) {
        if (status >= 400)
            throw fetchError(
                address,
                QStringLiteral("the server answered %1 %2")
                    .arg(QString::number(status),
                         r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        throw fetchError(address, r->errorString());
    }

    const QByteArray body = r->readAll();
    const QByteArray charset = charsetOf(r->rawHeader("Content-Type"));
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

void TCorvel1::GetHTMLPage(const PageFields& page) {
    TClientDataSet* t = page.table;
    t->Edit();
    const QString text = page.urlEdit->text();
    const QString address = text.contains(QLatin1String("http"))
                                ? text.trimmed()
                                : QStringLiteral("http://") + text.trimmed();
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
