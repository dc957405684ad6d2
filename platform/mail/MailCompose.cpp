/*
 * Builds an outgoing MailMessage from the typed fields, with the sender doubling as Reply-To and
 * the attachments in the given order. Each attachment's size is added to a running total and
 * checked against kMaxAttachmentBytes before a file is read, so files past the limit are never
 * loaded.
 */
#include "platform/mail/MailCompose.h"

#include <QDir>
#include <QFileInfo>

namespace MailCompose {

MailMessage compose(const ComposedFields& fields, const QList<OutgoingAttachment>& attachments) {
    MailMessage m;
    m.setFrom(fields.from);
    m.setReplyTo(fields.from);
    m.setTo(fields.to);
    m.setCc(fields.cc);
    m.setSubject(fields.subject);
    m.setTextBody(fields.body);
    qint64 total = 0;
    const auto count = [&total](qint64 size, const QString& name) {
        total += size;
        // Example: files of 30 MB and 25 MB reach 55 MB at the second file, and the error names
        // that file.
        if (total > kMaxAttachmentBytes)
            throw MailError(MailError::Kind::File,
                            QStringLiteral("The attachments are larger than %1 MB together (at "
                                           "\"%2\"); the message was not sent.")
                                .arg(kMaxAttachmentBytes / (1024 * 1024))
                                .arg(name));
    };
    for (const OutgoingAttachment& a : attachments) {
        if (a.path.isEmpty()) {
            count(a.part.size(), a.part.fileName);
            m.addAttachment(a.part.fileName, a.part.data, a.part.contentType);
            continue;
        }
        const QFileInfo info(a.path);
        // A path that has gone, or that is a folder, fails here, before its size is counted.
        if (!info.isFile())
            throw MailError(MailError::Kind::File,
                            QStringLiteral("The attachment \"%1\" no longer exists; the message "
                                           "was not sent.")
                                .arg(QDir::toNativeSeparators(a.path)));
        count(info.size(), QDir::toNativeSeparators(a.path));
        m.addAttachmentFile(a.path);
    }
    return m;
}

} // namespace MailCompose
