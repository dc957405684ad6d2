#pragma once
// Where the browser comes back after a sign-in: a listener on this computer's loopback address
// that reads the browser's request line (a few KB at most, for a short time), hands its query to
// the sign-in and answers the browser with a short plain page. It also passes the token
// service's answer on to the sign-in, which reads it.

#include <QAbstractOAuthReplyHandler>
#include <QTcpServer>

class QTcpSocket;

class CloudSignInListener : public QAbstractOAuthReplyHandler {
    Q_OBJECT
public:
    static constexpr qint64 kMaxRequestBytes = 8 * 1024;
    static constexpr int kRequestTimeoutMs = 10000;
    static constexpr int kMaxConnections = 8;

    CloudSignInListener(quint16 port, QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    void close() { m_server.close(); }
    // The page the browser gets for the request being handed on; set it while handling
    // callbackReceived to answer that request otherwise.
    void setCallbackText(const QString& text) { m_callbackText = text; }

    QString callback() const override;
    void networkReplyFinished(QNetworkReply* reply) override;

signals:
    // The token service's answer to the code exchange, to be read before control returns.
    void tokenReplyFinished(QNetworkReply* reply);

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QString& text);

    QTcpServer m_server;
    QString m_callbackText;
};
