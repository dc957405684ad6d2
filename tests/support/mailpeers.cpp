/*
 * Drives the mail test servers. Free helpers find the peer scripts and report which process holds
 * a port. ScriptPeer starts and stops a server through a Python script and reads its ports from
 * the output. DovecotPeer edits a user's Maildir files directly between sessions, and SmtpSinkPeer
 * reads the sink's saved messages together with their envelope files. ScriptedPop3Server binds a
 * loopback port in its constructor and then serves on its own thread, answering by the script. Its
 * destructor raises m_stop, which every wait loop checks every 20 or 50 ms, and then joins the
 * thread.
 */
#include "support/mailpeers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A source directory set in the environment wins. Otherwise the path is taken relative to this
// file's own path as given by __FILE__.
QString peersDir() {
    const QString source = qEnvironmentVariable("VANTREL_SOURCE_DIR");
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/peers");
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../peers"));
}

QString portHolder(int port) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {peersDir() + QStringLiteral("/peerprocess.py"), QStringLiteral("holder"),
             QString::number(port)});
    // If the script runs past 30 s, a message naming the port comes back in place of a holder
    // line, so the caller still gets a non-empty answer.
    if (!p.waitForFinished(30000))
        return QStringLiteral("peerprocess.py holder %1 did not finish").arg(port);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString DovecotPeer::maildir(const QString& user) const {
    return dir() + QStringLiteral("/mail/") + user + QStringLiteral("/Maildir");
}

bool DovecotPeer::deliver(const QString& user, const QByteArray& message) {
    // The counter is static, so it is shared by every peer and user in the process and only
    // increases. The first call writes "1700000001.M1700000001P1.vantrel-test", so names sort in
    // delivery order.
    static int stamp = 1700000000; // file names in the order of delivery
    ++stamp;
    const QString path =
        maildir(user) + QStringLiteral("/new/%1.M%2P1.vantrel-test").arg(stamp).arg(stamp);
    QFile f(path);
    // A failed open or a short write returns false before the ownership change is attempted.
    if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size())
        return false;
    f.close();
    // Ownership changes only after the content is complete. If chown fails, the delivery counts as
    // failed even though the file exists.
    constexpr uid_t kMailOwner = 65534; // Dovecot gives the mailboxes to this user
    return ::chown(QFile::encodeName(path).constData(), kMailOwner, kMailOwner) == 0;
}

bool DovecotPeer::resetMailbox(const QString& user, const QList<QByteArray>& messages) {
    // Only cur and new are emptied. The first file that cannot be removed stops the reset, leaving
    // the mailbox partly cleared.
    for (const char* sub : {"/cur", "/new"}) {
        QDir folder(maildir(user) + QLatin1String(sub));
        for (const QString& name : folder.entryList(QDir::Files))
            if (!folder.remove(name))
                return false;
    }
    // Messages are delivered in list order, so their increasing stamps keep that order in the file
    // names.
    for (const QByteArray& m : messages)
        if (!deliver(user, m))
            return false;
    return true;
}

bool DovecotPeer::removeMessage(const QString& user, const QByteArray& marker) {
    // The server may already have moved and renamed the file, so it is found by content, searching
    // every subfolder but accepting only paths under cur or new. Only the first match is removed.
    // False comes back when nothing matches or the removal fails.
    QDirIterator it(maildir(user), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if ((path.contains(QLatin1String("/cur/")) || path.contains(QLatin1String("/new/"))) &&
            readFile(path).contains(marker))
            return QFile::remove(path);
    }
    return false;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ScriptPeer::run(QProcess& process, const QString& command, int timeoutMs,
                     const QStringList& args) {
    // The command line is "<peersDir>/<script> <command> <dir> [args]", so stop() passes the same
    // folder that start() recorded.
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{peersDir() + QLatin1Char('/') + m_script, command, m_dir} + args);
    return process.waitForFinished(timeoutMs);
}

bool ScriptPeer::start(const QString& dir, int attempts, int pauseSeconds,
                       const QStringList& args) {
    m_dir = dir;
    m_failure.clear();
    // Once the peer has started, no attempt runs and true comes back at once. Attempts of zero or
    // less return false with no run. A script that times out ends the loop at once, while a
    // nonzero exit pauses and tries again.
    for (int attempt = 0; attempt < attempts && !m_started; ++attempt) {
        if (attempt > 0)
            QThread::sleep(pauseSeconds);
        QProcess start;
        if (!run(start, QStringLiteral("start"), 60000, args)) {
            m_failure = m_script + QStringLiteral(" start did not finish");
            return false;
        }
        // m_failure keeps the last attempt's stderr even when that attempt succeeded.
        m_failure = QString::fromUtf8(start.readAllStandardError());
        if (start.exitCode() != 0)
            continue;
        m_started = true;
        for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            // Only a line of exactly three words beginning with "ports" sets the ports. For
            // example, "ports 40110 40995" gives plain 40110 and TLS 40995. Without such a line
            // the ports keep their earlier values, 0 at first.
            if (words.size() == 3 && words[0] == "ports") {
                m_plainPort = words[1].toInt();
                m_tlsPort = words[2].toInt();
            }
        }
    }
    return m_started;
}

bool ScriptPeer::stop() {
    // On failure m_started stays true, so a later stop() can try again.
    if (!m_started)
        return true;
    QProcess stop;
    if (!run(stop, QStringLiteral("stop"), 30000, {})) {
        m_failure = m_script + QStringLiteral(" stop did not finish");
        return false;
    }
    if (stop.exitCode() != 0) {
        m_failure = QStringLiteral("%1 stop exited with %2: %3")
                        .arg(m_script)
                        .arg(stop.exitCode())
                        .arg(QString::fromUtf8(stop.readAllStandardError()));
        return false;
    }
    m_started = false;
    return true;
}

QList<SinkDelivery> SmtpSinkPeer::received() const {
    QList<SinkDelivery> out;
    const QDir mail(dir() + QStringLiteral("/mail"));
    // The *.eml files are taken in name order, and each is paired with the .env file of the same
    // stem ("3.eml" with "3.env"). A missing .env leaves auth, from and recipients empty, and
    // unknown envelope keys are ignored.
    for (const QString& name : mail.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        SinkDelivery d;
        d.raw = readFile(mail.filePath(name));
        const QString envelope =
            QString::fromUtf8(readFile(mail.filePath(name.chopped(4) + QStringLiteral(".env"))));
        for (const QString& line : envelope.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString key = line.section(QLatin1Char(' '), 0, 0);
            // The value is everything after the first space, so a value that contains spaces stays
            // whole.
            const QString value = line.section(QLatin1Char(' '), 1);
            if (key == QLatin1String("auth"))
                d.auth = value;
            else if (key == QLatin1String("from"))
                d.from = value;
            else if (key == QLatin1String("rcpt"))
                d.recipients.append(value);
        }
        out.append(d);
    }
    return out;
}

namespace {

// MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE in the test process. The result is
// ignored, and partial sends are not retried.
void sendText(int fd, const QByteArray& text) {
    if (!text.isEmpty())
        (void)::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL);
}

} // namespace

ScriptedPop3Server::ScriptedPop3Server(Script script, int connections)
    : m_script(std::move(script)), m_connections(connections) {
    // If socket, bind, listen or getsockname fails, the constructor returns with m_port 0 and no
    // thread, and the destructor then skips the join.
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays 0 from the value-initialisation, so the system picks a free port, which
    // getsockname reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
}

ScriptedPop3Server::~ScriptedPop3Server() {
    // The flag is set first so that the serving thread's poll or sleep loops notice it within one
    // period. The listener is closed only after the join, once the thread no longer uses it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

// Waits for fd to be readable; false once stopped.
bool ScriptedPop3Server::waitReadable(int fd) {
    // poll runs in 50 ms slices so m_stop is checked between them. A hang-up also counts as
    // readable, and the following recv then returns 0.
    pollfd p{fd, POLLIN, 0};
    while (!m_stop) {
        if (::poll(&p, 1, 50) > 0)
            return true;
    }
    return false;
}

void ScriptedPop3Server::silence() {
    while (!m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void ScriptedPop3Server::sendForever(int fd) {
    // Each line is 998 bytes plus CRLF, 1000 in all, so the block is 64000 bytes. The send does
    // not block, and it waits on POLLOUT so that a full socket buffer never keeps the thread from
    // seeing m_stop.
    const QByteArray line = QByteArray(998, 'x') + "\r\n";
    QByteArray block;
    for (int i = 0; i < 64; ++i)
        block += line;
    pollfd p{fd, POLLOUT, 0};
    while (!m_stop) {
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN && errno != EWOULDBLOCK)
            return; // the client has gone
    }
}

void ScriptedPop3Server::serve() {
    // Connections are served strictly one after another. After m_connections of them the thread
    // exits, and later clients are never answered.
    for (int served = 0; served < m_connections; ++served) {
        if (!waitReadable(m_listener))
            return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // With no script, the first client is held in silence until the destructor runs, so only
        // one connection is ever served.
        if (m_script)
            converse(fd);
        else
            silence();
        ::close(fd);
    }
}

void ScriptedPop3Server::converse(int fd) {
    sendText(fd, "+OK scripted server ready\r\n");
    QByteArray pending;
    // Received bytes collect in pending, because one command can arrive over several reads or
    // several commands in one read.
    char buf[512];
    while (waitReadable(fd)) {
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0)
            return;
        pending.append(buf, got);
        qsizetype end;
        // Each complete line is handled in order, and trimming removes the CR, so "user bob\r\n"
        // reaches the script as "USER BOB". Text after the last newline waits for more data. Close
        // or FallSilent ends the connection even when more commands are pending.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed().toUpper();
            pending.remove(0, end + 1);
            const Answer answer = m_script(command);
            sendText(fd, answer.text);
            if (answer.then == Then::Close)
                return;
            if (answer.then == Then::FallSilent)
                return silence();
            if (answer.then == Then::SendForever)
                return sendForever(fd);
        }
    }
}
