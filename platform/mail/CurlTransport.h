#pragma once
// What the mail sessions on libcurl have in common: starting the library, the security and
// time limits every connection gets, closing a handle without waiting on the server, and the
// messages for failures of the connection itself.

#include "platform/mail/MailMessage.h"

#include <QString>
#include <curl/curl.h>
#include <optional>

namespace CurlTransport {

// Starts libcurl once per process; throws MailError (Connection) when it cannot.
void ensureStarted();

// The server's certificate and host name are always checked, against caFile when given (a PEM
// file of trusted authorities) or the system's; reaching the server is bounded by
// connectTimeoutMs. No signals (the program's threads stay undisturbed). A transfer whose
// blocking call was given up (BlockingCall::AbandonRunning) ends within about a second.
void secure(CURL* curl, const QString& caFile, int connectTimeoutMs);

// Drops the handle and its connection without a last exchange with the server: the socket is
// shut first, so curl neither sends its own good-bye nor waits for a server gone silent.
void close(CURL*& curl);

// The server "host:port" as messages name it, and the host in a URL (IPv6 in brackets).
struct Peer {
    QString host;
    int port = 0;
    QString caFile; // as passed to secure()
    QString where() const;
    QString urlHost() const;
};

// A message for a failure of the connection (not found, refused, timed out, certificate,
// TLS, lost, nonsense); nothing for codes that are the protocol's own business.
std::optional<MailError> connectionError(CURLcode code, const Peer& peer);

} // namespace CurlTransport
