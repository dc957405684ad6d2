#pragma once
// Sending one message to a mail server over SMTP, on libcurl: one connection per send, opened,
// used and closed within send(), whatever happens.
//
// Port 465 means implicit TLS (smtps); any other port a plain connection. The server's
// certificate and host name are always checked. The log-in is either none or AUTH LOGIN with
// the account's user name and password. Every failure throws MailError with a message for the
// user (never holding the password); a message counts as sent only when send() returns.

#include "platform/mail/MailMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct SmtpOptions {
    QString caFile;               // trusted authorities (PEM file); empty = the system's
    int connectTimeoutMs = 15000; // reaching the server, TLS handshake and log-in
    // Any one reply of the server, and any stall of the upload; the whole send may take this
    // plus a second for every 64 KB of the message.
    int transferTimeoutMs = 60000;
};

struct SmtpAccount {
    enum class Auth { None, Login };
    QString host;
    int port = 25;
    Auth auth = Auth::Login;
    QString user;
    QString password;
};

namespace SmtpSession {

// Sends the message to its To and Cc addresses, from its From address. Throws MailError:
// Connection, Timeout, Certificate, LoginRefused, ConnectionLost, or Protocol (a refused
// sender or recipient, named in the message; then nothing was sent).
void send(const SmtpAccount& account, const MailMessage& message, const SmtpOptions& options = {});

// Sends prepared RFC 5322 bytes (CRLF line ends) to the recipients given.
void sendRaw(const SmtpAccount& account, const QString& sender, const QStringList& recipients,
             const QByteArray& message, const SmtpOptions& options = {});

} // namespace SmtpSession
