/*
 * Runs a browser sign-in and a separate token renewal against the token service. startSignIn first
 * gives up any sign-in under way, then opens the loopback listener and builds an OAuth2 code flow
 * that sends through m_signInHttp, the bounded manager. The PKCE challenge and verifier are added
 * through the flow's parameter hook, and the flow is granted. The listener passes the browser's
 * return to callbackReceived and the token answer to tokenReplyFinished; tokensOf turns that
 * answer into CloudTokens. Every failure goes through fail, and cancel clears m_flow, m_listener,
 * m_state and m_verifier together, so a null m_flow means no sign-in is under way. refresh does
 * not use the flow: it waits on one CloudHttp::Exchange over the shared m_http.
 */
#include "platform/cloudmail/CloudAuth.h"

#include "platform/cloudmail/CloudHttp.h"
#include "platform/cloudmail/CloudSignInListener.h"
#include "platform/mail/MailMessage.h"
#include "platform/system/Clock.h"
#include "platform/ui/Launcher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {
// What the program asks to do with the account: read the user's name and address, read,
// change, compose and send mail.
const QStringList kScopes{QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                          QStringLiteral("https://www.googleapis.com/auth/userinfo.email"),
                          QStringLiteral("https://www.googleapis.com/auth/gmail.send"),
                          QStringLiteral("https://mail.google.com/"),
                          QStringLiteral("https://www.googleapis.com/auth/gmail.modify"),
                          QStringLiteral("https://www.googleapis.com/auth/gmail.compose"),
                          QStringLiteral("https://www.googleapis.com/auth/gmail.readonly")};
constexpr int kDefaultLifeSeconds = 3600; // an access token whose life the service did not tell

// Base64url text of the given number of random bytes from the system generator, without padding.
// Thus 24 bytes give 32 characters and 32 bytes give 43, the fewest a PKCE verifier may have.
QString randomText(int bytes) {
    // Left uninitialised because generate overwrites every byte.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The S256 challenge: the SHA-256 of the verifier, base64url-encoded without padding. The verifier
// is itself base64url text, so its Latin-1 bytes are exact.
QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The tokens of the token service's answer; the refresh token is kept when it sends none.
// Throws MailError (Protocol) when the answer is no token answer or its tokens cannot be kept.
CloudTokens tokensOf(const QByteArray& body, const QString& keptRefresh) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw MailError(MailError::Kind::Protocol,
                        QStringLiteral("The answer of the token service is not a token answer; "
                                       "the sign-in was not completed."));
    const QJsonObject o = document.object();
    CloudTokens tokens;
    tokens.access = o.value(QLatin1String("access_token")).toString();
    // toString(keptRefresh) falls back to the kept token when the field is absent or not a string.
    // For a first sign-in nothing is kept, and the value is then empty.
    tokens.refresh = o.value(QLatin1String("refresh_token")).toString(keptRefresh);
    // toInt falls back when expires_in is absent or not an integer. For example, 3599 makes the
    // expiry 3599 seconds after the answer was read, in UTC.
    const int life = o.value(QLatin1String("expires_in")).toInt(kDefaultLifeSeconds);
    tokens.expires = Clock::Now().toUTC().addSecs(life);
    if (tokens.access.isEmpty())
        throw MailError(MailError::Kind::Protocol,
                        QStringLiteral("The token service sent no access token."));
    // A token that does not fit is refused whole rather than stored cut; the message names
    // CloudTokens::kMaxChars as the limit.
    if (!tokens.fit())
        throw MailError(MailError::Kind::Protocol,
                        QStringLiteral("The token service sent a token longer than %1 "
                                       "characters; it was not kept.")
                            .arg(CloudTokens::kMaxChars));
    return tokens;
}
} // namespace

// m_signInHttp is a child capped at kMaxReplyBytes per answer; its time limit is copied from
// timeoutMs at each startSignIn.
CloudAuth::CloudAuth(QNetworkAccessManager* http, QObject* parent)
    : QObject(parent), m_http(http), m_signInHttp(new BoundedNetworkAccess(kMaxReplyBytes, this)),
      m_deadline(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    // A sign-in that has already ended leaves m_flow null, so a timeout arriving then fails
    // nothing. For example, 300000 ms is reported as 300 seconds.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (m_flow)
            fail(QStringLiteral("The sign-in was not completed: the browser did not come back "
                                "within %1 seconds. Click \"GMail\" to sign in again.")
                     .arg(signInTimeoutMs / 1000.0));
    });
}

// Closes the listener and aborts a code exchange before the child objects are destroyed.
CloudAuth::~CloudAuth() {
    cancel();
}

// Disconnects before anything is closed or aborted, because an abort finishes its reply at once
// and would otherwise reach tokenReplyFinished. The flow and listener are deleted with deleteLater
// because cancel can run inside one of their own signals.
void CloudAuth::cancel() {
    m_deadline->stop();
    if (m_flow)
        m_flow->disconnect(this);
    if (m_listener) {
        m_listener->disconnect(this);
        m_listener->close();
    }
    // A code exchange under way ends here, while the listener it reports to is still there.
    m_signInHttp->abortAll();
    if (m_flow) {
        m_flow->deleteLater();
        m_flow = nullptr;
    }
    if (m_listener) {
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    // Cleared so the next sign-in starts with none, and a late answer can never match an old
    // state.
    m_state.clear();
    m_verifier.clear();
}

// Cancels before emitting, so a handler of failed sees signingIn() false and may call startSignIn
// at once.
void CloudAuth::fail(const QString& message) {
    cancel();
    emit failed(message);
}

// Reached only from callbackReceived after m_flow was checked. m_listener is set whenever m_flow
// is, because both are made in startSignIn and cleared together.
void CloudAuth::failSoon(const QString& message) {
    const QPointer<QOAuth2AuthorizationCodeFlow> flow(m_flow);
    // Nothing more of this sign-in is taken meanwhile.
    m_listener->disconnect(this);
    m_flow->disconnect(this);
    // The zero delay lets the current callback handler return first, so the listener can answer
    // the browser. If cancel or a new sign-in came in between, the QPointer is null or differs
    // from m_flow, and nothing is reported for the old sign-in.
    QTimer::singleShot(0, this, [this, flow, message] {
        if (flow && flow == m_flow)
            fail(message);
    });
}

// A settings problem is reported without fail because nothing has been opened yet; the earlier
// cancel already ended any previous sign-in.
void CloudAuth::startSignIn() {
    cancel();
    const QString problem = m_settings.addressProblem();
    if (!problem.isEmpty()) {
        emit failed(problem);
        return;
    }
    // The browser comes back to this computer only, never to the network.
    m_listener = new CloudSignInListener(kCallbackPort, this);
    // The listener is not listening when another program holds the port; fail then closes it and
    // clears m_listener.
    if (!m_listener->isListening()) {
        fail(QStringLiteral("The sign-in cannot start: port %1 of this computer is in use by "
                            "another program.")
                 .arg(kCallbackPort));
        return;
    }
    m_listener->setCallbackText(
        QStringLiteral("The sign-in is complete. You may close this page."));
    // Copied at every sign-in, so a change to timeoutMs made between sign-ins applies to the next
    // code exchange.
    m_signInHttp->timeoutMs = timeoutMs;
    // Built over m_signInHttp so that the flow's token request is bounded by
    // BoundedNetworkAccess::createRequest.
    m_flow = new QOAuth2AuthorizationCodeFlow(m_signInHttp, this);
    m_flow->setAuthorizationUrl(m_settings.authorizationUrl);
    m_flow->setAccessTokenUrl(m_settings.tokenUrl);
    m_flow->setClientIdentifier(m_settings.clientId);
    m_flow->setClientIdentifierSharedKey(m_settings.clientSecret);
    m_flow->setScope(kScopes.join(QLatin1Char(' ')));
    // The listener receives both the browser's return and the token service's answer for the flow.
    m_flow->setReplyHandler(m_listener);
    // A fresh state and verifier for every sign-in.
    m_state = randomText(24);
    m_verifier = randomText(32);
    m_flow->setState(m_state);
    // Captured by value so that the hook never reads m_verifier, which cancel clears.
    const QString verifier = m_verifier;
    m_flow->setModifyParametersFunction(
        [verifier](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            // The challenge goes with the authorisation request and the verifier with the token
            // request. access_type=offline asks the service to issue a refresh token.
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("code_challenge"), challengeOf(verifier));
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                parameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert(QStringLiteral("code_verifier"), verifier);
            }
        });
    connect(m_listener, &QAbstractOAuthReplyHandler::callbackReceived, this,
            &CloudAuth::callbackReceived);
    connect(m_listener, &CloudSignInListener::tokenReplyFinished, this,
            &CloudAuth::tokenReplyFinished);
    // An exception from Launcher::Open counts as not opened. fail then runs inside the flow's own
    // signal, which the deleteLater in cancel allows.
    connect(m_flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
        bool opened = false;
        try {
            opened = Launcher::Open(url.toString(QUrl::FullyEncoded));
        } catch (const std::exception&) {
        }
        if (!opened)
            fail(QStringLiteral("The sign-in page could not be opened in the browser."));
    });
    // A negative setting is clamped to zero, so the deadline fires on the next pass of the event
    // loop.
    m_deadline->start(std::max(signInTimeoutMs, 0));
    // grant starts the flow; it emits authorizeWithBrowser, handled above.
    m_flow->grant();
}

void CloudAuth::callbackReceived(const QVariantMap& values) {
    if (!m_flow)
        return;
    // The flow itself goes on only when the state matches; everything else ends here with a
    // message instead of silence, and the browser is told the sign-in did not go through.
    QString problem;
    // The service's own error is checked before the state; an error text is cut to 100 characters,
    // and access_denied gets a message of its own.
    const QString error = values.value(QStringLiteral("error")).toString();
    if (!error.isEmpty())
        problem = error == QLatin1String("access_denied")
                      ? QStringLiteral("The sign-in to the mail service was declined.")
                      : QStringLiteral("The mail service refused the sign-in (%1).")
                            .arg(error.left(100));
    else if (values.value(QStringLiteral("state")).toString() != m_state)
        problem = QStringLiteral("The answer of the sign-in did not belong to the sign-in "
                                 "started here; it was refused.");
    else if (values.value(QStringLiteral("code")).toString().isEmpty())
        problem = QStringLiteral("The mail service sent no sign-in code.");
    if (!problem.isEmpty()) {
        m_listener->setCallbackText(
            QStringLiteral("The sign-in was not completed. You may close this page."));
        failSoon(problem);
        return;
    }
    // From here, the code exchange is bounded only by m_signInHttp's timeoutMs.
    m_deadline->stop(); // the browser came back; the code exchange has a limit of its own
}

void CloudAuth::tokenReplyFinished(QNetworkReply* reply) {
    if (!m_flow)
        return;
    // A cut reply was aborted, so its status is checked only after the cut reason has been ruled
    // out.
    switch (CloudHttp::CutOf(reply)) {
    case CloudHttp::Cut::TooLarge:
        fail(QStringLiteral("The sign-in was not completed: the answer of the token service is "
                            "larger than %1; it was not used.")
                 .arg(CloudHttp::SizeText(kMaxReplyBytes)));
        return;
    case CloudHttp::Cut::TimedOut:
        fail(QStringLiteral("The sign-in was not completed: the token service did not answer "
                            "within %1 seconds.")
                 .arg(timeoutMs / 1000.0));
        return;
    case CloudHttp::Cut::None:
        break;
    }
    // The status is 0 when no HTTP answer came at all; errorString then says why.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300) {
        fail(status == 0 ? QStringLiteral("The token service could not be reached: %1")
                               .arg(reply->errorString())
                         : QStringLiteral("The token service refused the sign-in (HTTP %1).")
                               .arg(status));
        return;
    }
    CloudTokens tokens;
    try {
        // An empty kept refresh token, because a first sign-in has none to fall back on.
        tokens = tokensOf(reply->readAll(), QString());
    } catch (const MailError& e) {
        fail(e.message());
        return;
    }
    // Cancels before emitting, so a handler of signedIn sees no sign-in under way.
    cancel();
    emit signedIn(tokens);
}

// Blocks until answered. Exchange bounds the request itself, so the unbounded m_http can be used.
CloudTokens CloudAuth::refresh(const QString& refreshToken) {
    const QString problem = m_settings.addressProblem();
    if (!problem.isEmpty())
        throw MailError(MailError::Kind::Protocol, problem);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
    form.addQueryItem(QStringLiteral("client_id"), m_settings.clientId);
    form.addQueryItem(QStringLiteral("client_secret"), m_settings.clientSecret);
    QNetworkRequest request(m_settings.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    const CloudHttpReply reply =
        CloudHttp::Exchange(m_http, request, "POST", form.toString(QUrl::FullyEncoded).toUtf8(),
                            timeoutMs, kMaxReplyBytes);
    // 400 is included because the token service reports a refresh token it no longer accepts
    // (invalid_grant) with 400.
    if (reply.status == 400 || reply.status == 401)
        throw MailError(MailError::Kind::LoginRefused,
                        QStringLiteral("The mail service did not renew the sign-in (%1).")
                            .arg(CloudHttp::ErrorText(reply)));
    if (reply.status < 200 || reply.status >= 300)
        throw MailError(MailError::Kind::Protocol,
                        QStringLiteral("The token service refused the request (%1).")
                            .arg(CloudHttp::ErrorText(reply)));
    // The old refresh token is passed so it is kept when the answer brings no new one.
    return tokensOf(reply.body, refreshToken);
}
