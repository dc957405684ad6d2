#pragma once
// A POP3 conversation with one mail server over one connection, on libcurl.
//
// Port 995 means implicit TLS (pop3s); any other port a plain connection. The server's
// certificate and host name are always checked. Every call is bounded by the timeouts in
// Pop3Options; every failure throws MailError with a message for the user (never holding the
// password). A command asked for after a failure or after quit() throws NotConnected: the
// caller connects again.
//
// Message numbers are those of this connection's mailbox (1 to the count). Numbers outside
// it, and messages marked for deletion, are refused here without asking the server.

#include "platform/mail/MailMessage.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

struct Pop3Options {
    QString caFile;                // trusted authorities (PEM file); empty = the system's
    int connectTimeoutMs = 15000;  // reaching the server, TLS handshake and log-in
    int transferTimeoutMs = 60000; // any one command with its whole reply
    // The largest message received, and the largest reply to any command: a message the
    // server's LIST gives as larger is not asked for, and a reply that grows past it is broken
    // off (and the connection with it).
    qint64 maxMessageBytes = 50 * 1024 * 1024;
    // How long the network library keeps an unused connection before it gives it up and opens
    // another (which is no longer this session). The server's own idle limit is what should
    // end a session: a connection the server closed is found lost at the next command.
    int idleLimitSeconds = 24 * 3600;
};

struct Pop3Status {
    int count = 0;     // messages in the mailbox
    qint64 octets = 0; // their total size
};

struct Pop3Listing {
    int number = 0;
    qint64 octets = 0;
};

struct Pop3UniqueId {
    int number = 0;
    QString uid;
};

// What tells the messages of a mailbox apart, in number order (entry n - 1 for message n):
// their unique ids where the server gives them (UIDL), else only their sizes (LIST).
struct Pop3Mailbox {
    QStringList ids;     // empty where the server gives none
    QList<qint64> sizes; // only where there are no ids
    // The number of the message with this unique id; 0 when the mailbox does not hold it.
    int numberOf(const QString& id) const;
    bool operator==(const Pop3Mailbox&) const = default;
};

class Pop3Session {
public:
    Pop3Session();
    // Ends an open connection as quit() does, without throwing.
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Connects and logs in. An open connection is ended first (with quit(); its errors do not
    // stop the new connection).
    void connect(const QString& host, int port, const QString& user, const QString& password,
                 const Pop3Options& options = {});
    // Whether the session holds a logged-in connection; one the server has closed since the
    // last command counts until the next command finds out.
    bool isConnected() const;

    void noop();               // keep-alive
    Pop3Status status();       // STAT
    int messageCount();        // STAT's count
    QByteArray headers(int n); // TOP n 0: the header block of message n, raw
    // RETR n: the whole message n, raw. A message larger than the limit (by LIST n first, or
    // as it arrives) throws MailError (TooLarge) naming its number and size.
    QByteArray retrieve(int n);
    QList<Pop3Listing> list();  // LIST
    QList<Pop3UniqueId> uidl(); // UIDL
    // UIDL n: the unique id of message n; empty when the server gives none (its capabilities
    // do not name UIDL, or it answers without an id).
    QString uniqueId(int n);
    // The mailbox's ids (UIDL) where the server names UIDL among its capabilities and gives one
    // id, used once, for each message; else its sizes (LIST). Asked for at the start of a
    // connection, before any deletion.
    Pop3Mailbox mailbox();
    // DELE n: marks message n; the server removes it when the connection ends with quit().
    void remove(int n);
    // QUIT: the server carries out the deletions and the connection closes. Throws only when
    // deletions were marked and the server did not confirm them (a refusal or a connection
    // that had already ended; the error's own message, the caller tells what became of the
    // deletions); does nothing when not connected.
    void quit();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
