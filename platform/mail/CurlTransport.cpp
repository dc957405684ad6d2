/*
 * Helpers the mail sessions share around their libcurl handles. A session calls ensureStarted
 * before its first handle, passes each new handle through secure, turns the code of a failed
 * transfer into a MailError naming the server through connectionError, and ends the handle with
 * close. Peer carries the server's host, port and certificate file into those messages and into
 * URLs.
 */
#include "platform/mail/CurlTransport.h"

#include "platform/system/BlockingCall.h"

#include <sys/socket.h>

namespace {
// Ends a transfer whose call was given up (the program ends) instead of waiting for its
// server or its time limit.
int giveUpWhenAbandoned(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Returning non-zero makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // connectionError reports as an ended exchange.
    return BlockingCall::Abandoned() ? 1 : 0;
}
} // namespace

namespace CurlTransport {

void ensureStarted() {
    // The static keeps the first result: curl_global_init runs once per process, and a failure is
    // thrown again on every later call without a new attempt.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw MailError(MailError::Kind::Connection,
                        QStringLiteral("The network library could not be started."));
}

void secure(CURL* curl, const QString& caFile, int connectTimeoutMs) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl check that the certificate names the host; the line before makes
    // it check the certificate chain.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which a program with several
    // threads needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, giveUpWhenAbandoned);
    // Unless NOPROGRESS is 0, libcurl never calls the progress function, and the abandon check
    // would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

void close(CURL*& curl) {
    if (!curl)
        return;
    curl_socket_t socket = CURL_SOCKET_BAD;
    // When the handle still holds a connection, its socket is shut down in both directions before
    // the handle is freed.
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
        socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
    curl_easy_cleanup(curl);
    // The caller's pointer is cleared, so a second close on it does nothing.
    curl = nullptr;
}

QString Peer::where() const {
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString Peer::urlHost() const {
    // An IPv6 literal such as ::1 becomes [::1], the form a URL needs so its colons are not read
    // as the port separator.
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

std::optional<MailError> connectionError(CURLcode code, const Peer& peer) {
    using K = MailError::Kind;
    const QString where = peer.where();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return MailError(
            K::Connection,
            QStringLiteral("The mail server \"%1\" could not be found.").arg(peer.host));
    case CURLE_COULDNT_CONNECT:
        return MailError(K::Connection, QStringLiteral("The mail server %1 could not be reached: "
                                                       "the connection was refused.")
                                            .arg(where));
    case CURLE_OPERATION_TIMEDOUT:
        return MailError(K::Timeout,
                         QStringLiteral("The mail server %1 did not answer in time.").arg(where));
    case CURLE_PEER_FAILED_VERIFICATION:
        return MailError(K::Certificate,
                         QStringLiteral("The certificate of the mail server %1 could not be "
                                        "verified; the connection was not made.")
                             .arg(where));
    // The message names the file when one was given, otherwise the system's own certificate store.
    case CURLE_SSL_CACERT_BADFILE:
        return MailError(K::Certificate,
                         peer.caFile.isEmpty()
                             ? QStringLiteral("The system's trusted certificates could not be "
                                              "read.")
                             : QStringLiteral("The certificate file \"%1\" could not be read.")
                                   .arg(peer.caFile));
    case CURLE_SSL_CONNECT_ERROR:
        return MailError(K::Connection, QStringLiteral("A secure connection to the mail server %1 "
                                                       "could not be made.")
                                            .arg(where));
    case CURLE_WEIRD_SERVER_REPLY:
        return MailError(
            K::Protocol,
            QStringLiteral("The reply of the mail server %1 could not be understood.").arg(where));
    case CURLE_ABORTED_BY_CALLBACK:
        return MailError(
            K::Connection,
            QStringLiteral("The exchange with the mail server %1 was ended.").arg(where));
    // All four mean the connection ended in the middle of an exchange, so they share
    // ConnectionLost.
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return MailError(
            K::ConnectionLost,
            QStringLiteral("The connection to the mail server %1 was lost.").arg(where));
    // Other codes, such as a refused login, give no error here and are left to the caller's own
    // message.
    default:
        return std::nullopt;
    }
}

} // namespace CurlTransport
