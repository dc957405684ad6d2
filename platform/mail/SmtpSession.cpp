/*
 * Sends one message per call through a fresh libcurl handle. send() gathers the To and Cc
 * addresses and passes them, with the message bytes, to sendRaw(). sendRaw() checks the server,
 * port, certificate file and addresses before any network step, then sets up curl with the
 * envelope, the upload and two callbacks. readMessage feeds the bytes from an Upload cursor, while
 * collectReplyLine and watchCommands fill one Exchange with the server's replies and the last
 * envelope command. After a failed transfer, errorFor turns that Exchange into a MailError, and
 * done() then releases the handle, with curl_easy_cleanup only after success.
 */
#include "platform/mail/SmtpSession.h"
#include "platform/mail/CurlTransport.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

// A read cursor over the message: data must outlive the transfer, and offset counts the bytes
// already handed to curl.
struct Upload {
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
};

// Copies at most size * count bytes and advances the cursor; once offset reaches the end it
// returns 0, which curl takes as the end of the upload. Example: a 102400-byte message read
// through a 65536-byte buffer gives 65536, then 36864, then 0.
size_t readMessage(char* buffer, size_t size, size_t count, void* source) {
    auto* upload = static_cast<Upload*>(source);
    const size_t n = std::min(size * count, size_t(upload->data->size() - upload->offset));
    memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

// The exchange as far as it tells what went wrong: the server's replies (curl hands them to
// the header callback) and the last envelope command sent.
struct Exchange {
    QList<QByteArray> replies;
    QByteArray lastCommand; // "MAIL FROM:<...>", "RCPT TO:<...>" or "DATA"; never a log-in
};

// Keeps each reply line trimmed and holds only the newest 64, dropping the oldest when a 65th
// arrives, so a long reply cannot grow the list without bound; returning the full length tells
// curl the data was taken.
size_t collectReplyLine(char* data, size_t size, size_t count, void* target) {
    auto* exchange = static_cast<Exchange*>(target);
    exchange->replies.append(QByteArray(data, qsizetype(size * count)).trimmed());
    if (exchange->replies.size() > 64)
        exchange->replies.removeFirst();
    return size * count;
}

// Sees each line curl sends (HEADER_OUT) and keeps only the last MAIL FROM, RCPT TO or DATA, so no
// other command, log-in included, is stored.
int watchCommands(CURL*, curl_infotype type, char* data, size_t size, void* target) {
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (line.startsWith("MAIL FROM:") || line.startsWith("RCPT TO:") || line == "DATA")
        static_cast<Exchange*>(target)->lastCommand = line;
    return 0;
}

// An address fit for the envelope: one mailbox, nothing that could end the command early.
QByteArray envelopeAddress(const QString& address) {
    const QString a = address.trimmed();
    // After trimming, allows up to 254 characters with no control character, space, DEL or angle
    // bracket; "a b@x" or "x>y" throws a Format error quoting the address as given.
    const bool fit =
        !a.isEmpty() && a.size() <= 254 && std::none_of(a.begin(), a.end(), [](QChar c) {
            return c.unicode() < 0x21 || c.unicode() == 0x7f || c == QLatin1Char('<') ||
                   c == QLatin1Char('>');
        });
    if (!fit)
        throw MailError(MailError::Kind::Format,
                        QStringLiteral("\"%1\" is not a mail address the message can be sent "
                                       "to or from.")
                            .arg(address));
    return '<' + a.toUtf8() + '>';
}

// The server's answer to the last command curl sent before it gave up (curl may have said
// good-bye since: the "221" to its QUIT does not count).
QByteArray lastAnswer(const Exchange& exchange) {
    // Walks from the newest reply back past every 221 line; empty when nothing was collected or
    // every line was a 221.
    for (auto it = exchange.replies.crbegin(); it != exchange.replies.crend(); ++it)
        if (!it->startsWith("221"))
            return *it;
    return {};
}

// Chooses in order: a refused log-in, a 4xx or 5xx reply matched to the envelope command it
// answered, a connection error from CurlTransport, and last a Protocol error in the server's words
// or curl's.
MailError errorFor(CURLcode code, const CurlTransport::Peer& peer, const Exchange& exchange,
                   const char* errorText) {
    using K = MailError::Kind;
    const QString where = peer.where();
    if (code == CURLE_LOGIN_DENIED)
        return MailError(K::LoginRefused, QStringLiteral("Log-in to the mail server %1 failed: the "
                                                         "server refused the user name or "
                                                         "password.")
                                              .arg(where));
    // A refusal the server stated in words: which envelope command it answered.
    const QByteArray answer = lastAnswer(exchange);
    const QString reply = QString::fromUtf8(answer);
    const bool refused = answer.startsWith('4') || answer.startsWith('5');
    if (refused && code != CURLE_OPERATION_TIMEDOUT) {
        const QByteArray& c = exchange.lastCommand;
        // The address between the brackets; parameters may follow them ("SIZE=28088").
        const qsizetype open = c.indexOf('<'), close = c.indexOf('>', open + 1);
        const QString address =
            open < 0 || close < 0 ? QString() : QString::fromUtf8(c.mid(open + 1, close - open - 1));
        if (c.startsWith("RCPT"))
            return MailError(K::Protocol, QStringLiteral("The mail server %1 refused the "
                                                         "recipient %2: %3. The message was not "
                                                         "sent.")
                                              .arg(where, address, reply));
        if (c.startsWith("MAIL"))
            return MailError(K::Protocol, QStringLiteral("The mail server %1 refused the sender "
                                                         "%2: %3. The message was not sent.")
                                              .arg(where, address, reply));
        if (c == "DATA")
            return MailError(K::Protocol, QStringLiteral("The mail server %1 refused the "
                                                         "message: %2. It was not sent.")
                                              .arg(where, reply));
    }
    if (auto error = CurlTransport::connectionError(code, peer))
        return MailError(error->kind(),
                         error->message() + QStringLiteral(" The message was not sent."));
    // curl fills the error buffer only for some failures; when it is empty, curl's generic text
    // for the code stands in.
    const QString detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    return MailError(K::Protocol, QStringLiteral("Mail server %1: %2. The message was not sent.")
                                      .arg(where, refused ? reply : detail.trimmed()));
}

} // namespace

namespace SmtpSession {

// Only To and Cc, in that order and with duplicates kept, become recipients; the envelope sender
// is the From address.
void send(const SmtpAccount& account, const MailMessage& message, const SmtpOptions& options) {
    QStringList recipients;
    for (const QList<MailAddress>& list : {message.to(), message.cc()})
        for (const MailAddress& a : list)
            recipients.append(a.address);
    sendRaw(account, message.from().address, recipients, message.toBytes(), options);
}

void sendRaw(const SmtpAccount& account, const QString& sender, const QStringList& recipients,
             const QByteArray& message, const SmtpOptions& options) {
    // Every check up to the envelope addresses runs before curl is touched, so bad input never
    // opens a connection.
    const CurlTransport::Peer peer{account.host.trimmed(), account.port, options.caFile};
    if (peer.host.isEmpty())
        throw MailError(MailError::Kind::Connection, QStringLiteral("No mail server is set."));
    if (peer.port < 1 || peer.port > 65535)
        throw MailError(
            MailError::Kind::Connection,
            QStringLiteral("The port %1 of the mail server is not valid.").arg(peer.port));
    if (!options.caFile.isEmpty() && !QFileInfo(options.caFile).isReadable())
        throw MailError(
            MailError::Kind::Certificate,
            QStringLiteral("The certificate file \"%1\" could not be read.").arg(options.caFile));
    if (recipients.isEmpty())
        throw MailError(MailError::Kind::Format,
                        QStringLiteral("The message has no recipient; it was not sent."));
    const QByteArray from = envelopeAddress(sender);
    QList<QByteArray> to;
    // One unfit recipient stops the whole send, since envelopeAddress throws.
    for (const QString& r : recipients)
        to.append(envelopeAddress(r));
    CurlTransport::ensureStarted();

    CURL* curl = curl_easy_init();
    if (!curl)
        throw MailError(MailError::Kind::Connection,
                        QStringLiteral("The network library could not be started."));
    curl_slist* rcpt = nullptr;
    for (const QByteArray& r : to)
        rcpt = curl_slist_append(rcpt, r.constData());
    // The recipient list is freed only here, after the transfer, because curl reads it during
    // perform rather than copying it.
    const auto done = [&](bool cleanly) {
        curl_slist_free_all(rcpt);
        if (cleanly)
            curl_easy_cleanup(curl); // says good-bye (QUIT)
        else
            CurlTransport::close(curl);
    };

    const QByteArray url =
        QStringLiteral("%1://%2:%3/")
            .arg(peer.port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                 peer.urlHost())
            .arg(peer.port)
            .toUtf8();
    // Clamped to at least 1 ms, because curl treats a timeout of 0 as none.
    const int connectMs = std::max(1, options.connectTimeoutMs);
    const int transferMs = std::max(1, options.transferTimeoutMs);
    Upload upload{&message, 0};
    Exchange exchange;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_NONE)); // 465 is TLS from the start
    CurlTransport::secure(curl, options.caFile, connectMs);
    // Each reply of the server, and any stall of the upload, is bounded by the transfer time;
    // the whole send by that time plus one second for every 64 KB of the message, so that a
    // large attachment on a slow line still goes while a server that trickles does not hold
    // the window for ever.
    const long transferSeconds = long((transferMs + 999) / 1000);
    // Rounded up to whole seconds: 60000 ms gives 60, and 1500 ms gives 2.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, transferSeconds);
    // Together with the next line, curl stops when fewer than 1024 bytes per second move for
    // transferSeconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, transferSeconds);
    // Example: the default 15000 + 60000 ms plus a 6,400,000-byte message (6,400,000 / 64 = 100000
    // ms) allows 175000 ms in all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     long(connectMs) + transferMs + long(message.size() / 64));
    if (account.auth == SmtpAccount::Auth::Login) {
        // curl copies string options, so the temporary byte arrays from toUtf8 may end with the
        // statement.
        curl_easy_setopt(curl, CURLOPT_USERNAME, account.user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, account.password.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // The exact length lets curl know where the upload ends.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectReplyLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchCommands);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // feeds watchCommands; nothing is printed
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        // The error is built from the collected exchange before the handle is closed, so nothing
        // the close does can alter it.
        const MailError error = errorFor(code, peer, exchange, errorText);
        done(false);
        throw error;
    }
    done(true);
}

} // namespace SmtpSession
