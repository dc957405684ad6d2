#include "platform/mail/Pop3Session.h"
#include "platform/mail/CurlTransport.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <curl/curl.h>
#include <sys/socket.h>
#include <utility>

namespace {

// Starting libcurl, the checks every connection gets and closing are CurlTransport's.

// The reply's body, up to a limit: past it the transfer is broken off (curl ends it with
// CURLE_WRITE_ERROR), so a server that keeps sending never fills the memory.
struct BodyCollector {
    QByteArray data;
    qint64 limit = 0;
    bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<BodyCollector*>(target);
    const qint64 n = qint64(size * count);
    if (body->data.size() + n > body->limit) {
        body->tooLarge = true;
        return 0;
    }
    body->data.append(data, qsizetype(n));
    return size * count;
}

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024 * 1024), 'f', bytes % (1024 * 1024) ? 1 : 0);
}

// Every reply line of the server reaches this callback (curl treats them as headers).
size_t collectReplyLine(char* data, size_t size, size_t count, void* target) {
    auto* lines = static_cast<QList<QByteArray>*>(target);
    lines->append(QByteArray(data, qsizetype(size * count)).trimmed());
    if (lines->size() > 64) // the log-in's capability list is the longest; keep the end
        lines->removeFirst();
    return size * count;
}

} // namespace

struct Pop3Session::Impl {
    CURL* curl = nullptr;
    bool connected = false;
    QString where; // "host:port" for messages
    QString host;
    int port = 0;
    QByteArray password; // only to keep it out of messages
    Pop3Options options;
    int count = 0; // the mailbox's message count, from the last STAT
    bool hasUidl = false; // the server's capabilities at log-in name UIDL
    QSet<int> deleted;
    BodyCollector body;
    QList<QByteArray> replies;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Impl() { close(); }

    // Drops the handle and with it the connection. curl would send QUIT on a connection it
    // still holds and wait for the answer; the socket is shut first so that neither happens
    // (quit() has sent its own QUIT by then, and after a failure nobody waits for a server
    // that may have gone silent).
    void close() {
        CurlTransport::close(curl);
        connected = false;
        deleted.clear();
    }

    // The server's refusal ("-ERR ...") among the replies to the last command, if any. The
    // text is for messages; it never holds our own password.
    QString refusal() const {
        for (const QByteArray& line : replies) {
            if (line.startsWith("-ERR"))
                return redacted(QString::fromUtf8(line));
        }
        return {};
    }

    QString lastReply() const {
        return replies.isEmpty() ? QString() : redacted(QString::fromUtf8(replies.last()));
    }

    QString redacted(QString text) const {
        if (!password.isEmpty())
            text.replace(QString::fromUtf8(password), QStringLiteral("***"));
        return text;
    }

    MailError errorFor(CURLcode code) const {
        using K = MailError::Kind;
        if (code == CURLE_LOGIN_DENIED)
            return MailError(K::LoginRefused,
                             QStringLiteral("Log-in to the mail server %1 failed: the server "
                                            "refused the user name or password.")
                                 .arg(where));
        if (const QString refused = refusal(); !refused.isEmpty())
            return MailError(K::Protocol, QStringLiteral("The mail server %1 refused the "
                                                         "request: %2")
                                              .arg(where, refused));
        if (auto error = CurlTransport::connectionError(code, {host, port, options.caFile}))
            return *error;
        const QString detail =
            redacted(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)));
        return MailError(K::Protocol,
                         QStringLiteral("Mail server %1: %2").arg(where, detail.trimmed()));
    }

    // Whether the connection curl keeps for us is still open. A reply curl took as complete
    // while the server had in fact closed the connection (curl ends a POP3 transfer at the
    // end of the stream as well as at the terminating line) shows up here as end of stream.
    bool socketOpen() const {
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
            socket == CURL_SOCKET_BAD)
            return false;
        char byte;
        const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0)
            return false;
        return got > 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }

    [[noreturn]] void fail(const MailError& error) {
        close();
        throw error;
    }

    // Sends one command; withBody says whether a multi-line reply follows the status line.
    // A reply past the size limit ends the connection with tooLarge as the error (a generic
    // one when empty).
    void run(const char* command, bool withBody, bool loggingIn = false,
             const QString& tooLarge = QString()) {
        if (!curl || (!connected && !loggingIn))
            throw MailError(MailError::Kind::NotConnected,
                            QStringLiteral("There is no open connection to the mail server."));
        if (!loggingIn && !socketOpen())
            fail(MailError(
                MailError::Kind::ConnectionLost,
                QStringLiteral("The connection to the mail server %1 was lost.").arg(where)));
        long timeout = options.transferTimeoutMs;
        if (loggingIn)
            timeout += options.connectTimeoutMs;
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(curl, CURLOPT_NOBODY, withBody ? 0L : 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
        body.data.clear();
        body.limit = options.maxMessageBytes;
        body.tooLarge = false;
        replies.clear();
        errorText[0] = 0;
        const CURLcode code = curl_easy_perform(curl);
        if (code == CURLE_WRITE_ERROR && body.tooLarge) {
            body.data.clear();
            // The rest of the reply is still on its way: the connection cannot go on.
            fail(
                MailError(MailError::Kind::TooLarge,
                          !tooLarge.isEmpty()
                              ? tooLarge
                              : QStringLiteral("The mail server %1 sent a reply larger than %2 MB; "
                                               "it was broken off.")
                                    .arg(where, megabytes(options.maxMessageBytes))));
        }
        if (code != CURLE_OK)
            fail(errorFor(code));
        // curl opens a new connection by itself when the old one died between two commands;
        // the mailbox numbering and the deletion marks belong to the old one, so that is an
        // error too.
        long connects = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
        if (!loggingIn && connects > 0)
            fail(MailError(
                MailError::Kind::ConnectionLost,
                QStringLiteral("The connection to the mail server %1 was lost.").arg(where)));
        if (withBody && !socketOpen())
            fail(MailError(MailError::Kind::ConnectionLost,
                           QStringLiteral("The connection to the mail server %1 was lost while "
                                          "a reply was being received.")
                               .arg(where)));
    }

    Pop3Status parseStatus() {
        // "+OK <count> <octets>"
        const QList<QByteArray> words =
            replies.isEmpty() ? QList<QByteArray>() : replies.last().simplified().split(' ');
        bool countOk = false, octetsOk = false;
        Pop3Status s;
        if (words.size() >= 3 && words[0] == "+OK") {
            s.count = words[1].toInt(&countOk);
            s.octets = words[2].toLongLong(&octetsOk);
        }
        if (!countOk || !octetsOk || s.count < 0)
            fail(MailError(MailError::Kind::Protocol,
                           QStringLiteral("The mail server %1 gave a message count that could "
                                          "not be understood: %2")
                               .arg(where, lastReply())));
        return s;
    }

    void checkNumber(int n) const {
        if (!connected)
            throw MailError(MailError::Kind::NotConnected,
                            QStringLiteral("There is no open connection to the mail server."));
        if (n < 1 || n > count)
            throw MailError(
                MailError::Kind::NoSuchMessage,
                QStringLiteral("There is no message number %1 on the mail server.").arg(n));
        if (deleted.contains(n))
            throw MailError(MailError::Kind::NoSuchMessage,
                            QStringLiteral("Message number %1 is marked for deletion.").arg(n));
    }

    // The "<number> <word>" lines of LIST and UIDL.
    QList<std::pair<int, QByteArray>> numberedLines(const char* command) {
        QList<std::pair<int, QByteArray>> out;
        for (const QByteArray& line : body.data.split('\n')) {
            const QByteArray t = line.trimmed();
            if (t.isEmpty())
                continue;
            const QList<QByteArray> words = t.simplified().split(' ');
            bool ok = false;
            const int number = words.size() == 2 ? words[0].toInt(&ok) : 0;
            if (!ok)
                fail(MailError(MailError::Kind::Protocol,
                               QStringLiteral("The mail server %1 gave a %2 reply that could not "
                                              "be understood.")
                                   .arg(where, QString::fromLatin1(command))));
            out.append({number, words[1]});
        }
        return out;
    }
};

Pop3Session::Pop3Session() : d(std::make_unique<Impl>()) {}

Pop3Session::~Pop3Session() {
    try {
        quit();
    } catch (const MailError&) {
    }
}

void Pop3Session::connect(const QString& host, int port, const QString& user,
                          const QString& password, const Pop3Options& options) {
    if (isConnected()) {
        try {
            quit();
        } catch (const MailError&) {
            // The old connection is over either way; the new one is what was asked for.
        }
    }
    d->close();
    if (host.trimmed().isEmpty())
        throw MailError(MailError::Kind::Connection, QStringLiteral("No mail server is set."));
    if (port < 1 || port > 65535)
        throw MailError(MailError::Kind::Connection,
                        QStringLiteral("The port %1 of the mail server is not valid.").arg(port));
    if (!options.caFile.isEmpty() && !QFileInfo(options.caFile).isReadable())
        throw MailError(
            MailError::Kind::Certificate,
            QStringLiteral("The certificate file \"%1\" could not be read.").arg(options.caFile));
    CurlTransport::ensureStarted();

    d->host = host.trimmed();
    d->port = port;
    d->where = QStringLiteral("%1:%2").arg(d->host).arg(port);
    d->password = password.toUtf8();
    d->options = options;
    d->options.connectTimeoutMs = std::max(1, options.connectTimeoutMs);
    d->options.transferTimeoutMs = std::max(1, options.transferTimeoutMs);
    d->options.maxMessageBytes = std::max<qint64>(1, options.maxMessageBytes);
    d->count = 0;

    const QString hostPart = d->host.contains(QLatin1Char(':'))
                                 ? QLatin1Char('[') + d->host + QLatin1Char(']')
                                 : d->host;
    const QByteArray url =
        QStringLiteral("%1://%2:%3/")
            .arg(port == 995 ? QStringLiteral("pop3s") : QStringLiteral("pop3"), hostPart)
            .arg(port)
            .toUtf8();
    d->curl = curl_easy_init();
    if (!d->curl)
        throw MailError(MailError::Kind::Connection,
                        QStringLiteral("The network library could not be started."));
    CURL* c = d->curl;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, d->password.constData());
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE)); // 995 is TLS from the start
    CurlTransport::secure(c, options.caFile, d->options.connectTimeoutMs);
    // Bounds the wait for the reply to the QUIT that curl sends when it closes a connection.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     long((d->options.transferTimeoutMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    // Left to itself curl replaces a connection unused for two minutes, and the session with
    // it; the server decides when an idle session ends.
    curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, long(std::max(1, options.idleLimitSeconds)));
    curl_easy_setopt(c, CURLOPT_MAXLIFETIME_CONN, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d->body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectReplyLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &d->replies);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorText);

    // The first command opens the connection and logs in; STAT also gives the mailbox size.
    d->hasUidl = false;
    d->run("STAT", false, true);
    d->hasUidl = d->replies.contains("UIDL");
    d->count = d->parseStatus().count;
    d->connected = true;
}

bool Pop3Session::isConnected() const {
    return d->connected;
}

void Pop3Session::noop() {
    d->run("NOOP", false);
}

Pop3Status Pop3Session::status() {
    d->run("STAT", false);
    const Pop3Status s = d->parseStatus();
    d->count = s.count;
    return s;
}

int Pop3Session::messageCount() {
    return status().count;
}

QByteArray Pop3Session::headers(int n) {
    d->checkNumber(n);
    d->run(QStringLiteral("TOP %1 0").arg(n).toLatin1().constData(), true);
    return std::exchange(d->body.data, QByteArray());
}

QByteArray Pop3Session::retrieve(int n) {
    d->checkNumber(n);
    const qint64 limit = d->options.maxMessageBytes;
    auto tooLarge = [&](const QString& size) {
        return QStringLiteral("Message number %1 is %2, larger than the %3 MB a message may "
                              "have; it was not received.")
            .arg(QString::number(n), size, megabytes(limit));
    };
    // The size the server gives ("+OK n octets") is looked at before the message is asked for.
    // A server whose answer cannot be read is still bounded while the message arrives.
    d->run(QStringLiteral("LIST %1").arg(n).toLatin1().constData(), false);
    const QList<QByteArray> words =
        d->replies.isEmpty() ? QList<QByteArray>() : d->replies.last().simplified().split(' ');
    bool ok = false;
    const qint64 octets = words.size() >= 3 && words[0] == "+OK" ? words[2].toLongLong(&ok) : 0;
    if (ok && octets > limit)
        throw MailError(MailError::Kind::TooLarge,
                        tooLarge(QStringLiteral("%1 bytes (%2 MB)")
                                     .arg(QString::number(octets), megabytes(octets))));
    d->run(QStringLiteral("RETR %1").arg(n).toLatin1().constData(), true, false,
           tooLarge(QStringLiteral("more than %1 bytes").arg(QString::number(limit))));
    return std::exchange(d->body.data, QByteArray());
}

QList<Pop3Listing> Pop3Session::list() {
    d->run("LIST", true);
    QList<Pop3Listing> out;
    for (const auto& [number, size] : d->numberedLines("LIST")) {
        bool ok = false;
        const qint64 octets = size.toLongLong(&ok);
        if (!ok)
            d->fail(MailError(MailError::Kind::Protocol,
                              QStringLiteral("The mail server %1 gave a LIST reply that could "
                                             "not be understood.")
                                  .arg(d->where)));
        out.append({number, octets});
    }
    return out;
}

QList<Pop3UniqueId> Pop3Session::uidl() {
    d->run("UIDL", true);
    QList<Pop3UniqueId> out;
    for (const auto& [number, uid] : d->numberedLines("UIDL"))
        out.append({number, QString::fromLatin1(uid)});
    return out;
}

QString Pop3Session::uniqueId(int n) {
    d->checkNumber(n);
    // Asked only of a server that names UIDL among its capabilities: curl ends the
    // connection after a refusal.
    if (!d->hasUidl)
        return {};
    d->run(QStringLiteral("UIDL %1").arg(n).toLatin1().constData(), false);
    // "+OK <n> <id>"
    const QList<QByteArray> words =
        d->replies.isEmpty() ? QList<QByteArray>() : d->replies.last().simplified().split(' ');
    if (words.size() != 3 || words[0] != "+OK" || words[1].toInt() != n)
        return {};
    return QString::fromLatin1(words[2]);
}

int Pop3Mailbox::numberOf(const QString& id) const {
    return id.isEmpty() ? 0 : int(ids.indexOf(id)) + 1;
}

Pop3Mailbox Pop3Session::mailbox() {
    Pop3Mailbox box;
    if (d->hasUidl) {
        // Only a full set of ids, each naming one message, can stand for the messages.
        QStringList ids(d->count);
        QSet<QString> seen;
        bool whole = true;
        for (const Pop3UniqueId& message : uidl()) {
            if (message.number < 1 || message.number > d->count || message.uid.isEmpty() ||
                !ids[message.number - 1].isEmpty() || seen.contains(message.uid)) {
                whole = false;
                break;
            }
            seen.insert(message.uid);
            ids[message.number - 1] = message.uid;
        }
        if (whole && seen.size() == d->count) {
            box.ids = ids;
            return box;
        }
    }
    for (const Pop3Listing& message : list())
        box.sizes.append(message.octets);
    return box;
}

void Pop3Session::remove(int n) {
    d->checkNumber(n);
    d->run(QStringLiteral("DELE %1").arg(n).toLatin1().constData(), false);
    d->deleted.insert(n);
}

void Pop3Session::quit() {
    if (!d->connected) {
        d->close();
        return;
    }
    const bool deletionsPending = !d->deleted.isEmpty();
    try {
        d->run("QUIT", false);
    } catch (const MailError&) {
        // A connection that ended by itself has nothing left to lose, unless deletions were
        // waiting for this QUIT: the server drops them.
        if (deletionsPending)
            throw;
    }
    d->close();
}
