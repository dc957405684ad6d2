#pragma once
// One mail message: read from the raw bytes a server delivered, or put together for sending.
//
// Reading decodes what a person would want to see: the header words of other character sets,
// the transfer encodings (quoted-printable, base64) and the body's character set, all to
// Unicode. The parts keep their order; text parts carry their text, attachments their decoded
// bytes and a file name that is always a bare name (no folder), so it can be listed and used
// inside a folder of our choosing without ever reaching outside it.
//
// Building writes an RFC 5322 message with CRLF line ends: a text part, and the attachments as
// base64 parts of a multipart/mixed message.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Every failure of the mail layer: connection, log-in, certificates, protocol, files.
// The message is meant for the user; it never holds a password.
class MailError : public std::runtime_error {
public:
    enum class Kind {
        Connection,     // the server could not be reached
        Timeout,        // the server did not answer in time
        LoginRefused,   // the server refused the user name or password
        Certificate,    // the server's certificate could not be verified
        ConnectionLost, // the connection ended while a command was under way
        Protocol,       // the server's reply made no sense, or it refused a command
        NotConnected,   // a command was asked for without an open connection
        NoSuchMessage,  // a message number outside the mailbox
        File,           // a file could not be read or written
        Format,         // a message could not be read at all
        TooLarge,       // a message or reply past the size limit, not received
    };
    MailError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

struct MailAddress {
    QString name;    // display name, decoded; may be empty
    QString address; // user@domain

    // "Name <user@domain>", or the bare address when there is no name.
    QString text() const;
    bool isEmpty() const { return address.isEmpty() && name.isEmpty(); }
    bool operator==(const MailAddress&) const = default;
};

struct MailPart {
    enum class Kind { Text, Attachment };
    Kind kind = Kind::Text;
    QString contentType; // "text/plain", "image/png"... lower case
    QString text;        // a text part's content (Unicode)
    QString fileName;    // an attachment's bare file name, never empty for an attachment
    QByteArray data;     // an attachment's decoded bytes

    bool isAttachment() const { return kind == Kind::Attachment; }
    qint64 size() const { return data.size(); }
};

class MailMessage {
public:
    MailMessage() = default;

    // Reads a message. A damaged message gives whatever could be made of it; bytes that hold
    // no message at all (empty, or no header) throw MailError (Format).
    static MailMessage parse(const QByteArray& raw);

    // Empties everything / only the text parts / only the attachments.
    void clear();
    void clearBody();
    void clearAttachments();

    MailAddress from() const { return m_from; }
    QList<MailAddress> to() const { return m_to; }
    QList<MailAddress> cc() const { return m_cc; }
    QList<MailAddress> replyTo() const { return m_replyTo; }
    QString subject() const { return m_subject; }
    QDateTime date() const { return m_date; }         // invalid when absent or unreadable
    QString dateText() const { return m_dateText; }   // the Date header as written
    QString messageId() const { return m_messageId; } // without the angle brackets
    // The date of the topmost Received header (when the receiving server took the message in);
    // invalid when there is none or it cannot be read.
    QDateTime receivedDate() const { return m_receivedDate; }
    // What could not be read of a message that was read all the same (a header left out), a
    // sentence each; empty for a sound message.
    QStringList notes() const { return m_notes; }

    // "Name" <a@b> forms and bare addresses; several separated by ";" or ",".
    void setFrom(const QString& text);
    void setFrom(const MailAddress& address) { m_from = address; }
    void setTo(const QString& text) { m_to = parseAddressList(text); }
    void setTo(const QList<MailAddress>& list) { m_to = list; }
    void setCc(const QString& text) { m_cc = parseAddressList(text); }
    void setCc(const QList<MailAddress>& list) { m_cc = list; }
    void setReplyTo(const QString& text) { m_replyTo = parseAddressList(text); }
    void setSubject(const QString& subject) { m_subject = subject; }
    void setDate(const QDateTime& date) { m_date = date; }

    // The text to show: the first plain text part, else the first HTML part (as HTML), else
    // empty. setTextBody replaces all text parts by one plain text part.
    QString textBody() const;
    QString htmlBody() const; // the first HTML part, empty when none
    void setTextBody(const QString& text);

    // All parts in message order, text parts and attachments.
    const QList<MailPart>& parts() const { return m_parts; }
    QList<MailPart> attachments() const;
    int attachmentCount() const;

    // Adds the file as an attachment under its own name; throws MailError (File) when it
    // cannot be read. The content type follows from the file's name and contents.
    void addAttachmentFile(const QString& path);
    // Adds bytes as an attachment; the name is reduced to a bare file name.
    void addAttachment(const QString& fileName, const QByteArray& data,
                       const QString& contentType = QString());

    // Writes attachment i (0-based, in the order of attachments()) into folder under its
    // file name and returns the path written; throws MailError (File) on failure. With
    // keepExisting a file already there stays, and the attachment gets the name with " (2)",
    // " (3)"... before its extension; counter, when given, is the free-name counter of that
    // name (see FreeName), for many attachments of one name saved into one folder.
    QString saveAttachment(int index, const QString& folder, bool keepExisting = false,
                           int* counter = nullptr) const;

    // The message as RFC 5322 bytes with CRLF line ends. A missing date becomes the present
    // moment and a missing Message-ID a new one.
    QByteArray toBytes() const;

    // Helpers shared with the rest of the mail code.
    // Addresses separated by ";" or "," (quoted names may hold either); empty pieces dropped.
    static QList<MailAddress> parseAddressList(const QString& text);
    // The list's addresses as text, separated by "; ".
    static QString addressListText(const QList<MailAddress>& list);
    // A name from a message made safe to use as a file name inside a folder: only the last
    // path component, no control characters, never "", "." or "..".
    static QString safeFileName(const QString& name);

private:
    MailAddress m_from;
    QList<MailAddress> m_to, m_cc, m_replyTo;
    QString m_subject;
    QDateTime m_date;
    QString m_dateText;
    QString m_messageId;
    QDateTime m_receivedDate;
    QStringList m_notes;
    QList<MailPart> m_parts;
};
