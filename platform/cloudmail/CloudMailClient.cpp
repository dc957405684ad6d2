/*
 * Holds the mail service's settings and tokens and turns each mailbox operation into calls of
 * CloudMailApi. Configure must come first: it names the token file and gives the sign-in its
 * settings and time limits, and LoadTokens then reads that file. Every operation runs through
 * Call, which takes the address and a usable access token from Endpoint, renewing the token first
 * when needed, and forgets the tokens when the service refuses them. Tokens from a browser sign-in
 * arrive by the signedIn signal and stay in memory until SaveTokens writes them.
 */
#include "platform/cloudmail/CloudMailClient.h"

#include "platform/system/Clock.h"

#include <QNetworkAccessManager>

namespace {
MailError notSignedIn() {
    return MailError(MailError::Kind::LoginRefused,
                     QStringLiteral("There is no sign-in to the mail service: click \"GMail\" "
                                    "to sign in."));
}
} // namespace

CloudMailClient::CloudMailClient(QObject* parent)
    : QObject(parent), m_http(new QNetworkAccessManager(this)),
      m_auth(new CloudAuth(m_http, this)) {
    connect(m_auth, &CloudAuth::signedIn, this, [this](const CloudTokens& tokens) {
        m_tokens = tokens;
        emit ReceivedAccessToken();
    });
    connect(m_auth, &CloudAuth::failed, this, &CloudMailClient::SignInFailed);
}

void CloudMailClient::Configure(const CloudMailSettings& settings, const QString& tokenFile) {
    m_settings = settings;
    m_tokenFile = tokenFile;
    m_auth->setSettings(settings);
    // The limits are copied now, so a later change of timeoutMs or signInTimeoutMs reaches the
    // sign-in only at the next Configure, while Endpoint reads timeoutMs afresh on every call.
    m_auth->timeoutMs = timeoutMs;
    m_auth->signInTimeoutMs = signInTimeoutMs;
}

void CloudMailClient::LoadTokens() {
    m_tokens = CloudTokenStore::Load(m_tokenFile);
}

void CloudMailClient::SaveTokens() {
    CloudTokenStore::Save(m_tokenFile, m_tokens);
}

bool CloudMailClient::TestTokens() const {
    return m_tokens.usable(Clock::Now());
}

bool CloudMailClient::RefreshAccess() {
    if (m_tokens.refresh.isEmpty()) {
        ForgetTokens();
        return false;
    }
    try {
        m_tokens = m_auth->refresh(m_tokens.refresh);
    } catch (const MailError& e) {
        // Only a refusal counts as a lost sign-in; a timeout or connection failure passes on and
        // the tokens stay, to be tried again.
        if (e.kind() != MailError::Kind::LoginRefused)
            throw;
        ForgetTokens();
        return false;
    }
    // Save may throw MailError (File or Format); the renewed tokens are then already in memory but
    // not in the file.
    SaveTokens();
    return true;
}

void CloudMailClient::ForgetTokens() {
    m_auth->cancel();
    m_tokens = CloudTokens();
    if (!m_tokenFile.isEmpty())
        CloudTokenStore::Remove(m_tokenFile);
}

void CloudMailClient::StartAuthorization() {
    m_auth->startSignIn();
}

CloudMailEndpoint CloudMailClient::Endpoint() {
    const QString problem = m_settings.addressProblem();
    if (!problem.isEmpty())
        throw MailError(MailError::Kind::Protocol, problem);
    if (m_tokens.access.isEmpty() && m_tokens.refresh.isEmpty())
        throw notSignedIn();
    // A token with a minute or less left is renewed first; a refused renewal has already deleted
    // the file, and a failure to reach the service propagates from RefreshAccess as it is.
    if (!TestTokens() && !RefreshAccess())
        throw notSignedIn();
    return {m_http, m_settings.apiUrl, m_tokens.access, timeoutMs};
}

template <class F> auto CloudMailClient::Call(F&& f) -> decltype(f(CloudMailEndpoint{})) {
    try {
        return f(Endpoint());
    } catch (const MailError& e) {
        // The file never keeps a sign-in the service has turned down.
        if (e.kind() == MailError::Kind::LoginRefused)
            ForgetTokens();
        throw;
    }
}

void CloudMailClient::ListInbox(int count) {
    QList<CloudMail> listed;
    Call([&](const CloudMailEndpoint& at) {
        for (const QString& id : CloudMailApi::ListInbox(at, count)) {
            CloudMail mail{id, {}, {}};
            try {
                mail.message = MailMessage::parse(CloudMailApi::GetRaw(at, id));
            } catch (const MailError& e) {
                if (e.kind() != MailError::Kind::Format)
                    throw;
                // A message that cannot be read keeps its row; showing it tells why.
                mail.problem = e.message();
            }
            listed.append(mail);
        }
    });
    // Mails is replaced only once every message was fetched; any error other than an unreadable
    // message leaves the previous list as it was.
    Mails = listed;
}

QString CloudMailClient::Send(const MailMessage& message) {
    const QByteArray raw = message.toBytes();
    return Call([&](const CloudMailEndpoint& at) { return CloudMailApi::Send(at, raw); });
}

void CloudMailClient::Trash(int index) {
    const QString id = Mails.value(index).id;
    Call([&](const CloudMailEndpoint& at) { CloudMailApi::Trash(at, id); });
    // The row goes only after the service moved the message; a failed call throws first and Mails
    // keeps it.
    Mails.removeAt(index);
}
