#pragma once
// Signing in to the cloud mail service as an installed program: the user signs in in the
// system's browser, the service sends the browser back to a listener of this program on the
// loopback address, and the code it brings is exchanged for tokens. The code is bound to this
// sign-in by a one-time state and a PKCE verifier (S256), so an answer that was not asked for
// here is refused. Renewing an access token from a refresh token is a call of its own.

#include "platform/cloudmail/CloudMailSettings.h"
#include "platform/cloudmail/CloudTokenStore.h"

#include <QObject>

class BoundedNetworkAccess;
class CloudSignInListener;
class QNetworkAccessManager;
class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;
class QTimer;

class CloudAuth : public QObject {
    Q_OBJECT
public:
    CloudAuth(QNetworkAccessManager* http, QObject* parent = nullptr);
    ~CloudAuth() override;

    void setSettings(const CloudMailSettings& settings) { m_settings = settings; }
    int timeoutMs = 30000;                              // the token service's answer
    static constexpr qint64 kMaxReplyBytes = 64 * 1024; // the token service's answer
    static constexpr quint16 kCallbackPort = 8888;      // where the browser is sent back
    int signInTimeoutMs = 5 * 60 * 1000; // the browser's return, from the start of a sign-in

    // Starts a sign-in: listens for the browser's return and opens the service's sign-in page
    // in the browser. signedIn or failed follows (failed also at once, when it cannot start).
    // A sign-in still under way is given up first.
    void startSignIn();
    // Gives up a sign-in under way; nothing more is signalled for it.
    void cancel();
    bool signingIn() const { return m_flow != nullptr; }

    // New tokens for the refresh token, waited for. Throws MailError: LoginRefused when the
    // service no longer accepts the refresh token, another kind when it could not be asked.
    CloudTokens refresh(const QString& refreshToken);

signals:
    void signedIn(const CloudTokens& tokens);
    void failed(const QString& message);

private:
    void callbackReceived(const QVariantMap& values);
    void tokenReplyFinished(QNetworkReply* reply);
    void fail(const QString& message);
    // Ends the sign-in with the message once control is back in the event loop: the browser
    // that brought the answer is answered first.
    void failSoon(const QString& message);

    QNetworkAccessManager* m_http;
    BoundedNetworkAccess* m_signInHttp; // the sign-in's code exchange
    CloudMailSettings m_settings;
    QOAuth2AuthorizationCodeFlow* m_flow = nullptr;
    CloudSignInListener* m_listener = nullptr;
    QTimer* m_deadline; // the whole sign-in
    QString m_state, m_verifier;
};
