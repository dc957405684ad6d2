#pragma once
// Requests to the cloud mail service: bounded in time and in the size of the answer, redirects
// not followed. One call is waited for (the user's input waits meanwhile, as for any blocking
// call); requests made by others (the sign-in's token exchange) are bounded by the access
// manager that sends them.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

class QNetworkReply;
class QNetworkRequest;

struct CloudHttpReply {
    int status = 0; // the HTTP status
    QByteArray body;
};

namespace CloudHttp {
// Why a reply was ended before its end.
enum class Cut { None, TooLarge, TimedOut };

// Watches a reply under way: an answer larger than maxBytes (told by its length or by what
// came) or no end within timeoutMs aborts it at once; CutOf tells which.
void Bound(QNetworkReply* reply, qint64 maxBytes, int timeoutMs);
Cut CutOf(const QNetworkReply* reply);
// "64 KB", "4 MB": a size limit as the messages name it.
QString SizeText(qint64 bytes);

// Sends the request (verb "GET", "POST"...; body sent when not empty) and returns the answer
// whatever its status. No answer within timeoutMs, an answer larger than maxBytes, a connection
// that fails or a program that ends meanwhile throw MailError naming what.
CloudHttpReply Exchange(QNetworkAccessManager* http, const QNetworkRequest& request,
                        const QByteArray& verb, const QByteArray& body, int timeoutMs,
                        qint64 maxBytes);
// The "error" and "error_description" of a JSON error answer, or the status, as a short text.
QString ErrorText(const CloudHttpReply& reply);
} // namespace CloudHttp

// An access manager whose every request is bounded (CloudHttp::Bound) and follows no redirect.
class BoundedNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT
public:
    BoundedNetworkAccess(qint64 maxBytes, QObject* parent = nullptr)
        : QNetworkAccessManager(parent), maxBytes(maxBytes) {}
    qint64 maxBytes;
    int timeoutMs = 30000;

    // Ends every request under way.
    void abortAll();

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* data) override;
};
