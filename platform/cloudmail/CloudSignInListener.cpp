#include "platform/cloudmail/CloudSignInListener.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QVariantMap>

CloudSignInListener::CloudSignInListener(quint16 port, QObject* parent)
    : QAbstractOAuthReplyHandler(parent) {
    m_server.setMaxPendingConnections(kMaxConnections);
    connect(&m_server, &QTcpServer::newConnection, this, &CloudSignInListener::accept);
    m_server.listen(QHostAddress::LocalHost, port);
}

QString CloudSignInListener::callback() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

void CloudSignInListener::networkReplyFinished(QNetworkReply* reply) {
    emit tokenReplyFinished(reply);
}

void CloudSignInListener::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // At the limit the oldest connection still without an answer makes room: connections
        // that send nothing (or send slowly) never keep the browser's return out.
        const QList<QTcpSocket*> open = findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
        int waiting = 0;
        for (QTcpSocket* other : open)
            if (!other->property("answered").toBool())
                ++waiting;
        for (QTcpSocket* other : open) {
            if (waiting < kMaxConnections)
                break;
            if (other->property("answered").toBool())
                continue;
            other->setProperty("answered", true);
            other->abort();
            other->deleteLater();
            --waiting;
        }
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // No more than the limit is ever taken from the connection; a request that does not
        // end within it, or in time, is refused.
        socket->setReadBufferSize(kMaxRequestBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            socket->setProperty("answered", true);
            socket->abort();
            socket->deleteLater();
        });
    }
}

void CloudSignInListener::read(QTcpSocket* socket) {
    if (socket->property("answered").toBool())
        return;
    const QByteArray head = socket->peek(kMaxRequestBytes);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= kMaxRequestBytes)
            answer(socket, "431 Request Header Fields Too Large",
                   QStringLiteral("The request is too large."));
        return;
    }
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET" || !words[1].startsWith('/')) {
        answer(socket, "400 Bad Request", QStringLiteral("The request was not understood."));
        return;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(words[1]));
    if (url.path() != QLatin1String("/")) {
        answer(socket, "404 Not Found", QStringLiteral("Not found."));
        return;
    }
    QVariantMap values;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [key, value] : items)
        values.insert(key, value);
    // Whoever handles the values may let events run (a message box); the connection can end
    // meanwhile, and is answered only when it is still there.
    const QPointer<QTcpSocket> alive(socket);
    socket->setProperty("answered", true);
    emit callbackReceived(values);
    if (alive)
        answer(alive, "200 OK", m_callbackText);
}

void CloudSignInListener::answer(QTcpSocket* socket, const QByteArray& status,
                                 const QString& text) {
    socket->setProperty("answered", true);
    const QByteArray body = text.toUtf8();
    socket->write("HTTP/1.1 " + status +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
    socket->flush();
    socket->disconnectFromHost();
}
