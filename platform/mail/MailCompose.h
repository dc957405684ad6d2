#pragma once
// Putting together a message to send from what the user typed and chose.

#include "platform/mail/MailMessage.h"

#include <QList>
#include <QString>

struct ComposedFields {
    QString from;   // "Name <user@domain>" or a bare address; also the Reply-To
    QString to, cc; // addresses separated by ";" (or ",")
    QString subject;
    QString body; // plain text
};

// One attachment to send: the file at path (chosen by the user), or a part taken over from a
// received message (forwarding) when path is empty.
struct OutgoingAttachment {
    QString path;
    MailPart part;
};

namespace MailCompose {

// The attachments together may not be larger than this.
inline constexpr qint64 kMaxAttachmentBytes = qint64(50) * 1024 * 1024;

// A new message (its own date and Message-ID) from the fields, with the attachments in order
// as base64 parts. A file that cannot be read, or attachments past the limit, throw MailError
// (File) naming the file; nothing is read past the limit.
MailMessage compose(const ComposedFields& fields, const QList<OutgoingAttachment>& attachments);

} // namespace MailCompose
