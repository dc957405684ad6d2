#include "support/mailpeers.h"

#include <QDir>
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

QString peersDir() {
    const QString source = qEnvironmentVariable("VANTREL_SOURCE_DIR");
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/peers");
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../peers"));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {

// Runs "dovecot.py <command> <dir>"; false where it did not finish within timeoutMs.
bool runDovecotPy(QProcess& process, const QString& command, const QString& dir, int timeoutMs) {
    process.start(QStringLiteral("/usr/bin/python3"),
                  {peersDir() + QStringLiteral("/dovecot.py"), command, dir});
    return process.waitForFinished(timeoutMs);
}

} // namespace

bool DovecotPeer::start(const QString& dir, int attempts, int pauseSeconds) {
    m_dir = dir;
    m_failure.clear();
    for (int attempt = 0; attempt < attempts && !m_started; ++attempt) {
        if (attempt > 0)
            QThread::sleep(pauseSeconds);
        QProcess start;
        if (!runDovecotPy(start, QStringLiteral("start"), dir, 60000)) {
            m_failure = QStringLiteral("dovecot.py start did not finish");
            return false;
        }
        m_failure = QString::fromUtf8(start.readAllStandardError());
        if (start.exitCode() != 0)
            continue;
        m_started = true;
        for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words[0] == "ports") {
                m_plainPort = words[1].toInt();
                m_tlsPort = words[2].toInt();
            }
        }
    }
    return m_started;
}

bool DovecotPeer::stop() {
    if (!m_started)
        return true;
    QProcess stop;
    if (!runDovecotPy(stop, QStringLiteral("stop"), m_dir, 30000)) {
        m_failure = QStringLiteral("dovecot.py stop did not finish");
        return false;
    }
    if (stop.exitCode() != 0) {
        m_failure = QStringLiteral("dovecot.py stop exited with %1: %2")
                        .arg(stop.exitCode())
                        .arg(QString::fromUtf8(stop.readAllStandardError()));
        return false;
    }
    m_started = false;
    return true;
}

namespace {

void sendText(int fd, const QByteArray& text) {
    if (!text.isEmpty())
        (void)::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL);
}

} // namespace

ScriptedPop3Server::ScriptedPop3Server(Script script) : m_script(std::move(script)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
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
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

// Waits for fd to be readable; false once stopped.
bool ScriptedPop3Server::waitReadable(int fd) {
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
    if (!waitReadable(m_listener))
        return;
    const int fd = ::accept(m_listener, nullptr, nullptr);
    if (fd < 0)
        return;
    if (m_script)
        converse(fd);
    else
        silence();
    ::close(fd);
}

void ScriptedPop3Server::converse(int fd) {
    sendText(fd, "+OK scripted server ready\r\n");
    QByteArray pending;
    char buf[512];
    while (waitReadable(fd)) {
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0)
            return;
        pending.append(buf, got);
        qsizetype end;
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
