#pragma once
// Mail servers the mail tests talk to on 127.0.0.1: the private Dovecot and the SMTP sink of
// tests/peers (started and stopped through their scripts) and a scripted POP3 server on a thread of
// its own for what Dovecot will not do: go silent, drop a message half way, talk nonsense.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

// The folder of the test peers (tests/peers of the source tree).
QString peersDir();

// One line saying which process listens on a TCP port of this computer (tests/peers/peerprocess.py
// holder); empty when the port is free.
QString portHolder(int port);

// A file's contents, or empty where it cannot be read.
QByteArray readFile(const QString& path);

// Skips the current test function where the test class's m_skipReason says why Dovecot cannot
// run (empty when it can).
#define REQUIRE_DOVECOT()                                                                          \
    do {                                                                                           \
        if (!m_skipReason.isEmpty())                                                               \
            QSKIP(qPrintable(m_skipReason));                                                       \
    } while (0)

// A test server run by a script of tests/peers ("<script> start <dir> [args]" prints
// "ports <plain> <TLS>"; "<script> stop <dir>" ends it by the process id it recorded).
class ScriptPeer {
public:
    explicit ScriptPeer(QString script) : m_script(std::move(script)) {}
    // Starts the server in dir. Where the script fails, tries again up to attempts times in
    // all, pauseSeconds apart (a fixed port may still be held by another test's server for a
    // moment); a script that does not finish ends the attempts. False with failure() set when
    // it did not start.
    bool start(const QString& dir, int attempts = 1, int pauseSeconds = 5,
               const QStringList& args = {});
    // Stops the server this object started; true when there was none. False with failure()
    // set when the script did not finish or failed.
    bool stop();

    bool started() const { return m_started; }
    int plainPort() const { return m_plainPort; }
    int tlsPort() const { return m_tlsPort; }
    QString failure() const { return m_failure; }
    QString dir() const { return m_dir; }

private:
    bool run(QProcess& process, const QString& command, int timeoutMs, const QStringList& args);

    QString m_script;
    QString m_dir;
    QString m_failure;
    bool m_started = false;
    int m_plainPort = 0;
    int m_tlsPort = 0;
};

// A private Dovecot with its files in a folder of the caller's (dovecot.py).
class DovecotPeer : public ScriptPeer {
public:
    DovecotPeer() : ScriptPeer(QStringLiteral("dovecot.py")) {}

    // A user's mailbox changed as another mail program would change it, between sessions.
    // Dovecot renames the files it has seen, so a message is found by its contents. False where
    // a file could not be written or removed.
    bool deliver(const QString& user, const QByteArray& message); // after those there
    bool resetMailbox(const QString& user, const QList<QByteArray>& messages);
    bool removeMessage(const QString& user, const QByteArray& marker); // the first holding it

private:
    QString maildir(const QString& user) const;
};

// One message the SMTP sink accepted.
struct SinkDelivery {
    QString auth; // the log-in's mechanism, "-" for none
    QString from; // the envelope's sender
    QStringList recipients;
    QByteArray raw; // the message as the client sent it
};

// The SMTP sink of tests/peers (smtp_sink.py): plain on a free port, implicit TLS on 465 unless
// told otherwise; account "alice", password "secret".
class SmtpSinkPeer : public ScriptPeer {
public:
    SmtpSinkPeer() : ScriptPeer(QStringLiteral("smtp_sink.py")) {}
    // Everything accepted so far, in order of arrival.
    QList<SinkDelivery> received() const;
};

// A POP3 server on 127.0.0.1 that follows a script for one client, then closes.
class ScriptedPop3Server {
public:
    // What the server does once it has answered a command.
    enum class Then {
        Continue,    // reads the next command
        Close,       // closes the connection
        FallSilent,  // keeps the connection open and never says another word
        SendForever, // goes on sending lines of text until the client closes the connection
    };
    struct Answer {
        QByteArray text; // sent as it is (nothing where empty)
        Then then = Then::Continue;
    };
    // The answer to one command, given trimmed and upper-cased.
    using Script = std::function<Answer(const QByteArray& command)>;

    // The server greets and answers each command by the script; with no script it accepts the
    // client and never says a word. It serves that many connections, one after another.
    explicit ScriptedPop3Server(Script script, int connections = 1);
    ~ScriptedPop3Server();
    ScriptedPop3Server(const ScriptedPop3Server&) = delete;
    ScriptedPop3Server& operator=(const ScriptedPop3Server&) = delete;

    // The port it listens on, 0 where it could not listen.
    int port() const { return m_port; }

private:
    bool waitReadable(int fd);
    void silence();
    void sendForever(int fd);
    void serve();
    void converse(int fd);

    Script m_script;
    int m_connections = 1;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
