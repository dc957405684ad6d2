#pragma once
// The program's client of the cloud mail service: its settings, the signed-in account's
// tokens and their file, the sign-in, and the messages last listed from the inbox.

#include "platform/cloudmail/CloudAuth.h"
#include "platform/cloudmail/CloudMailApi.h"
#include "platform/cloudmail/CloudMailSettings.h"
#include "platform/cloudmail/CloudTokenStore.h"
#include "platform/mail/MailMessage.h"

#include <QList>
#include <QObject>

class QNetworkAccessManager;

// One listed message: its identifier at the service and the message read from its raw form.
struct CloudMail {
    QString id;
    MailMessage message;
    QString problem; // why the raw message could not be read; empty when it could
};

class CloudMailClient : public QObject {
    Q_OBJECT
public:
    explicit CloudMailClient(QObject* parent = nullptr);

    // The settings to use and the file that keeps the tokens.
    void Configure(const CloudMailSettings& settings, const QString& tokenFile);
    const CloudMailSettings& Settings() const { return m_settings; }
    QString TokenFile() const { return m_tokenFile; }

    // The tokens of the token file, and back into it.
    void LoadTokens();
    void SaveTokens();
    // True when the access token can still be used for a while.
    bool TestTokens() const;
    // Renews the access token from the refresh token and keeps the result in the file. False
    // (the tokens forgotten, file deleted) when there is none or the service refused it;
    // throws MailError when the service could not be asked.
    bool RefreshAccess();
    // Forgets the tokens and deletes the file; a sign-in under way is given up.
    void ForgetTokens();
    // Starts a sign-in in the browser; ReceivedAccessToken or SignInFailed follows.
    void StartAuthorization();
    bool SigningIn() const { return m_auth->signingIn(); }

    // Lists up to count newest messages of the inbox into Mails.
    void ListInbox(int count);
    // Sends the message; returns the identifier the service gave it.
    QString Send(const MailMessage& message);
    // Moves message index of Mails to the bin at the service and takes it out of Mails.
    void Trash(int index);

    QList<CloudMail> Mails;
    int timeoutMs = 30000;               // every call to the service
    int signInTimeoutMs = 5 * 60 * 1000; // the browser's return after a sign-in started

signals:
    // A sign-in brought tokens (not yet in the file).
    void ReceivedAccessToken();
    void SignInFailed(const QString& message);

private:
    // Where to call, with an access token renewed first when it has run out. Throws
    // MailError (LoginRefused) when there is no usable sign-in.
    CloudMailEndpoint Endpoint();
    // Runs a call; a sign-in the service no longer accepts is forgotten.
    template <class F> auto Call(F&& f) -> decltype(f(CloudMailEndpoint{}));

    QNetworkAccessManager* m_http;
    CloudAuth* m_auth;
    CloudMailSettings m_settings;
    QString m_tokenFile;
    CloudTokens m_tokens;
};
