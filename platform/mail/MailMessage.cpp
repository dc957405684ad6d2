#include "platform/mail/MailMessage.h"

// GLib names a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include "platform/mail/GMimeLibrary.h"
#include "platform/system/Clock.h"
#include "platform/system/FreeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <memory>
#include <mutex>

MailError::MailError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}

namespace {

void ensureGMime() {
    static const bool opened = OpenGMimeLibrary();
    if (!opened)
        throw MailError(MailError::Kind::File,
                        QStringLiteral("The mail library (GMime) could not be loaded; reinstall "
                                       "the program's libraries."));
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owning pointers for the GObject and GLib values used below.
struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p)
            g_object_unref(p);
    }
};
template <class T> using GRef = std::unique_ptr<T, GObjectUnref>;
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

// Parser settings that accept what real mail programs send, broken or not.
GMimeParserOptions* looseOptions() {
    static GMimeParserOptions* options = [] {
        ensureGMime();
        GMimeParserOptions* o = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        return o;
    }();
    return options;
}

QString fromC(const char* s) {
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

// Text that claims to be UTF-8 (after GMime's conversion) but is not, most likely was never
// converted: an unknown or missing character set. Latin-1 then shows every byte as something.
QString textFromBytes(const char* bytes, gsize length) {
    if (g_utf8_validate(bytes, gssize(length), nullptr))
        return QString::fromUtf8(bytes, qsizetype(length));
    return QString::fromLatin1(bytes, qsizetype(length));
}

QString normaliseLineEnds(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// GMime reads an address with a parser that goes one call deeper for each group a header
// opens ("a:a:a:..." nests without end), so a header of a few hundred KB would use up the
// stack. A ";" in a comment or a quoted string closes no group, and its rules for both are its
// own: every ":" is counted as one that may open a group, and a text with more of them than
// this is not handed to it.
constexpr qsizetype kMaxOpenGroups = 200;

bool opensTooManyGroups(QByteArrayView text) {
    return std::count(text.begin(), text.end(), ':') > kMaxOpenGroups;
}

// The header fields GMime reads as addresses.
bool isAddressField(QByteArrayView name) {
    static const char* const names[] = {
        "from",        "sender",        "reply-to",        "to",        "cc",        "bcc",
        "resent-from", "resent-sender", "resent-reply-to", "resent-to", "resent-cc", "resent-bcc"};
    for (const char* n : names)
        if (name.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A line of the raw message that reads as an address field opening too many groups, with its
// continuation lines; it may as well be a line of a body or of an attachment.
struct DeepField {
    qsizetype start = 0, stop = 0, nameStart = 0;
    QByteArray name;
};

QList<DeepField> deepAddressLines(const QByteArray& raw) {
    QList<DeepField> found;
    const qsizetype end = raw.size();
    for (qsizetype at = 0; at < end;) {
        qsizetype next = at;
        do {
            const qsizetype eol = raw.indexOf('\n', next);
            next = eol < 0 || eol >= end ? end : eol + 1;
        } while (next < end && (raw[next] == ' ' || raw[next] == '\t'));
        const QByteArrayView field(raw.constData() + at, next - at);
        const qsizetype colon = field.indexOf(':');
        if (colon > 0) {
            const QByteArrayView name = field.first(colon).trimmed();
            if (isAddressField(name) && opensTooManyGroups(field.sliced(colon + 1)))
                found.append({at, next, at + field.indexOf(name), name.toByteArray()});
        }
        at = next;
    }
    return found;
}

void noteHeaderOffset(GMimeParser*, const char*, const char*, gint64 offset, gpointer offsets) {
    static_cast<QSet<qint64>*>(offsets)->insert(offset);
}

// The raw message with every address field that opens too many groups left out, in its own
// header or in that of a message it carries; notes gets a sentence for each one left out. The
// raw bytes come back untouched when there is none, and a body or an attachment always does.
QByteArray withoutDeepAddressFields(const QByteArray& raw, QStringList& notes) {
    const QList<DeepField> lines = deepAddressLines(raw);
    if (lines.isEmpty())
        return raw;
    // Which of those lines are header fields is what GMime makes of the message's structure.
    // It reads a copy in which each is renamed ("To" becomes "Xo", of the same length), so that
    // none is read as addresses, and tells where each renamed field it finds in a header begins.
    QByteArray renamed = raw;
    for (const DeepField& f : lines)
        renamed[f.nameStart] = 'X';
    QSet<qint64> headerOffsets;
    {
        GRef<GMimeStream> stream(
            g_mime_stream_mem_new_with_buffer(renamed.constData(), size_t(renamed.size())));
        GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        g_mime_parser_set_header_regex(parser.get(), "^x", noteHeaderOffset, &headerOffsets);
        GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), looseOptions()));
    }
    QByteArray kept;
    kept.reserve(raw.size());
    qsizetype from = 0;
    for (const DeepField& f : lines) {
        if (!headerOffsets.contains(f.start) && !headerOffsets.contains(f.nameStart))
            continue;
        kept.append(raw.constData() + from, f.start - from);
        from = f.stop;
        notes.append(
            QStringLiteral("The %1 header opens more than %2 address groups; "
                           "it was not read.")
                .arg(QString::fromLatin1(f.name.first(std::min<qsizetype>(f.name.size(), 40))))
                .arg(kMaxOpenGroups));
    }
    if (from == 0)
        return raw;
    kept.append(raw.constData() + from, raw.size() - from);
    return kept;
}

void appendAddresses(InternetAddressList* list, QList<MailAddress>& out) {
    if (!list)
        return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            appendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            MailAddress a{fromC(internet_address_get_name(ia)),
                          fromC(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)))};
            if (!a.isEmpty())
                out.append(a);
        }
    }
}

QList<MailAddress> addresses(GMimeMessage* message, GMimeAddressType type) {
    QList<MailAddress> out;
    appendAddresses(g_mime_message_get_addresses(message, type), out);
    return out;
}

QByteArray decodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

QString mimeTypeOf(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("text/plain");
    GCharPtr text(g_mime_content_type_get_mime_type(type));
    return fromC(text.get()).toLower();
}

QByteArray writeObject(GMimeObject* object) {
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

// A file name for an attachment that arrived without one: "attachment-2.png".
QString fallbackName(int attachmentNumber, const QString& contentType) {
    QString name = QStringLiteral("attachment-%1").arg(attachmentNumber);
    if (contentType == QLatin1String("message/rfc822"))
        return name + QStringLiteral(".eml");
    const QString suffix = QMimeDatabase().mimeTypeForName(contentType).preferredSuffix();
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

// attachments counts the attachments collected so far, so that each part costs the same
// however many came before it.
void collectParts(GMimeObject* object, QList<MailPart>& parts, int& attachments) {
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < n; ++i)
            collectParts(g_mime_multipart_get_part(multipart, i), parts, attachments);
        // A multipart whose boundary never shows up holds all its text in the prologue.
        const char* prologue = g_mime_multipart_get_prologue(multipart);
        if (n == 0 && prologue && *prologue) {
            MailPart part;
            part.contentType = QStringLiteral("text/plain");
            part.text = normaliseLineEnds(textFromBytes(prologue, strlen(prologue)));
            parts.append(part);
        }
        return;
    }
    const int attachmentNumber = attachments + 1;
    MailPart part;
    part.contentType = mimeTypeOf(object);
    if (GMIME_IS_MESSAGE_PART(object)) { // a message forwarded as a whole
        part.kind = MailPart::Kind::Attachment;
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner)
            part.data = writeObject(GMIME_OBJECT(inner));
        QString name = fromC(g_mime_object_get_content_disposition_parameter(object, "filename"));
        if (name.isEmpty() && inner && g_mime_message_get_subject(inner))
            name = fromC(g_mime_message_get_subject(inner)) + QStringLiteral(".eml");
        part.fileName = name.isEmpty() ? fallbackName(attachmentNumber, part.contentType)
                                       : MailMessage::safeFileName(name);
        parts.append(part);
        ++attachments;
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* mimePart = GMIME_PART(object);
    const QString fileName = fromC(g_mime_part_get_filename(mimePart));
    const bool isText = part.contentType == QLatin1String("text/plain") ||
                        part.contentType == QLatin1String("text/html");
    if (isText && fileName.isEmpty() && !g_mime_part_is_attachment(mimePart) &&
        GMIME_IS_TEXT_PART(object)) {
        GCharPtr text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
        part.kind = MailPart::Kind::Text;
        if (text)
            part.text = normaliseLineEnds(textFromBytes(text.get(), strlen(text.get())));
    } else {
        part.kind = MailPart::Kind::Attachment;
        part.data = decodedContent(mimePart);
        part.fileName = fileName.isEmpty() ? fallbackName(attachmentNumber, part.contentType)
                                           : MailMessage::safeFileName(fileName);
        ++attachments;
    }
    parts.append(part);
}

QDateTime toQDateTime(GDateTime* date) {
    if (!date)
        return {};
    const qint64 seconds = g_date_time_to_unix(date);
    const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(offset));
}

// GLib's date for a QDateTime, keeping its offset from UTC.
GDateTime* toGDateTime(const QDateTime& date) {
    GDateTime* utc = g_date_time_new_from_unix_utc(date.toSecsSinceEpoch());
    GTimeZone* zone = g_time_zone_new_offset(date.offsetFromUtc());
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    g_time_zone_unref(zone);
    g_date_time_unref(utc);
    return local;
}

void addMailboxes(GMimeMessage* message, GMimeAddressType type, const QList<MailAddress>& list) {
    for (const MailAddress& a : list) {
        const QByteArray name = a.name.toUtf8(), address = a.address.toUtf8();
        g_mime_message_add_mailbox(message, type, name.isEmpty() ? nullptr : name.constData(),
                                   address.constData());
    }
}

GMimeObject* textPart(const char* subtype, QString text) {
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    // Text is CRLF in its canonical form, which is what a base64 encoding must carry.
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    g_mime_text_part_set_text(part, text.toUtf8().constData());
    return GMIME_OBJECT(part);
}

GMimeObject* attachmentPart(const MailPart& attachment) {
    QString type = attachment.contentType;
    if (!type.contains(QLatin1Char('/')))
        type = QStringLiteral("application/octet-stream");
    const QByteArray major = type.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray minor = type.section(QLatin1Char('/'), 1).toUtf8();
    GMimePart* part = g_mime_part_new_with_type(major.constData(), minor.constData());
    g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part, attachment.fileName.toUtf8().constData());
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(attachment.data.constData(),
                                                               size_t(attachment.data.size())));
    GRef<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

} // namespace

QString MailAddress::text() const {
    if (name.isEmpty())
        return address;
    QString shown = name;
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    if (std::any_of(shown.begin(), shown.end(), [](QChar c) { return specials.contains(c); })) {
        shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        shown.replace(QLatin1Char('"'), QLatin1String("\\\""));
        shown = QLatin1Char('"') + shown + QLatin1Char('"');
    }
    return address.isEmpty() ? shown : shown + QStringLiteral(" <") + address + QLatin1Char('>');
}

MailMessage MailMessage::parse(const QByteArray& raw) {
    if (raw.trimmed().isEmpty())
        throw MailError(MailError::Kind::Format, QStringLiteral("The message is empty."));
    GMimeParserOptions* options = looseOptions();
    QStringList notes;
    const QByteArray readable = withoutDeepAddressFields(raw, notes);
    GRef<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(readable.constData(), size_t(readable.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    if (!message)
        throw MailError(MailError::Kind::Format, QStringLiteral("The message could not be read."));

    MailMessage m;
    m.m_notes = notes;
    GMimeMessage* msg = message.get();
    const QList<MailAddress> from = addresses(msg, GMIME_ADDRESS_TYPE_FROM);
    if (!from.isEmpty())
        m.m_from = from.first();
    m.m_to = addresses(msg, GMIME_ADDRESS_TYPE_TO);
    m.m_cc = addresses(msg, GMIME_ADDRESS_TYPE_CC);
    m.m_replyTo = addresses(msg, GMIME_ADDRESS_TYPE_REPLY_TO);
    m.m_subject = fromC(g_mime_message_get_subject(msg));
    m.m_date = toQDateTime(g_mime_message_get_date(msg));
    m.m_dateText = fromC(g_mime_object_get_header(GMIME_OBJECT(msg), "Date"));
    m.m_messageId = fromC(g_mime_message_get_message_id(msg));
    // The topmost Received header is the one the receiving server wrote; its date follows the
    // last ";".
    const QString received = fromC(g_mime_object_get_header(GMIME_OBJECT(msg), "Received"));
    if (const qsizetype semicolon = received.lastIndexOf(QLatin1Char(';')); semicolon >= 0) {
        const QByteArray date = received.mid(semicolon + 1).trimmed().toLatin1();
        GDateTime* when = g_mime_utils_header_decode_date(date.constData());
        m.m_receivedDate = toQDateTime(when);
        if (when)
            g_date_time_unref(when);
    }
    if (GMimeObject* body = g_mime_message_get_mime_part(msg)) {
        int attachments = 0;
        collectParts(body, m.m_parts, attachments);
    }
    return m;
}

void MailMessage::clear() {
    *this = MailMessage();
}

void MailMessage::clearBody() {
    m_parts.removeIf([](const MailPart& p) { return !p.isAttachment(); });
}

void MailMessage::clearAttachments() {
    m_parts.removeIf([](const MailPart& p) { return p.isAttachment(); });
}

void MailMessage::setFrom(const QString& text) {
    const QList<MailAddress> list = parseAddressList(text);
    m_from = list.isEmpty() ? MailAddress() : list.first();
}

QString MailMessage::textBody() const {
    for (const MailPart& p : m_parts)
        if (!p.isAttachment() && p.contentType == QLatin1String("text/plain"))
            return p.text;
    return htmlBody();
}

QString MailMessage::htmlBody() const {
    for (const MailPart& p : m_parts)
        if (!p.isAttachment() && p.contentType == QLatin1String("text/html"))
            return p.text;
    return {};
}

void MailMessage::setTextBody(const QString& text) {
    clearBody();
    MailPart part;
    part.contentType = QStringLiteral("text/plain");
    part.text = normaliseLineEnds(text);
    m_parts.prepend(part);
}

QList<MailPart> MailMessage::attachments() const {
    QList<MailPart> out;
    for (const MailPart& p : m_parts)
        if (p.isAttachment())
            out.append(p);
    return out;
}

int MailMessage::attachmentCount() const {
    return int(std::count_if(m_parts.begin(), m_parts.end(),
                             [](const MailPart& p) { return p.isAttachment(); }));
}

void MailMessage::addAttachmentFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MailError(MailError::Kind::File,
                        QStringLiteral("The attachment \"%1\" could not be read: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MailError(MailError::Kind::File,
                        QStringLiteral("The attachment \"%1\" could not be read: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    addAttachment(QFileInfo(path).fileName(), data,
                  QMimeDatabase().mimeTypeForFileNameAndData(path, data).name());
}

void MailMessage::addAttachment(const QString& fileName, const QByteArray& data,
                                const QString& contentType) {
    MailPart part;
    part.kind = MailPart::Kind::Attachment;
    part.fileName = safeFileName(fileName);
    part.data = data;
    // An attachment goes out in base64, which MIME allows for no composite type (a message
    // file is message/rfc822, and could only go as 7bit, 8bit or binary, where lines may be
    // changed on the way): those are sent as plain bytes, kept exactly as they are.
    const QString type = contentType.toLower();
    part.contentType = type.isEmpty() || type.startsWith(QLatin1String("message/")) ||
                               type.startsWith(QLatin1String("multipart/"))
                           ? QStringLiteral("application/octet-stream")
                           : type;
    m_parts.append(part);
}

QString MailMessage::saveAttachment(int index, const QString& folder, bool keepExisting,
                                   int* counter) const {
    // Found without copying the list: a message of many attachments saves each in turn.
    const MailPart* attachment = nullptr;
    for (int seen = 0; const MailPart& p : m_parts)
        if (p.isAttachment() && seen++ == index) {
            attachment = &p;
            break;
        }
    if (!attachment)
        throw MailError(MailError::Kind::File,
                        QStringLiteral("The message has no attachment number %1.").arg(index + 1));
    const QFileInfo dir(folder);
    if (!dir.isDir())
        throw MailError(MailError::Kind::File, QStringLiteral("The folder \"%1\" does not exist.")
                                                   .arg(QDir::toNativeSeparators(folder)));
    // The path is the folder and the bare name joined as text: QDir::filePath would take a name
    // such as ":x.txt" for a resource path and leave the folder. Whatever the name, the file's
    // folder must then be the folder itself.
    const QString folderPath = dir.absoluteFilePath();
    const QString name = safeFileName(attachment->fileName);
    QString path = folderPath + QLatin1Char('/') + name;
    if (keepExisting) {
        path = folderPath + QLatin1Char('/') +
               FreeFileName(
                   name,
                   [&folderPath](const QString& n) {
                       const QString p = folderPath + QLatin1Char('/') + n;
                       return PathTaken(p);
                   },
                   counter);
    }
    if (QFileInfo(path).absoluteDir().canonicalPath() != QDir(folderPath).canonicalPath())
        throw MailError(
            MailError::Kind::File,
            QStringLiteral("\"%1\" is not inside the folder \"%2\"; the attachment "
                           "was not saved.")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folderPath)));
    // A link placed there could still lead elsewhere, so none is written through.
    if (QFileInfo(path).isSymLink())
        throw MailError(MailError::Kind::File,
                        QStringLiteral("\"%1\" is a link; the attachment was not saved.")
                            .arg(QDir::toNativeSeparators(path)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(attachment->data) != attachment->size() ||
        !file.commit())
        throw MailError(MailError::Kind::File,
                        QStringLiteral("The attachment could not be saved as \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    return path;
}

QByteArray MailMessage::toBytes() const {
    ensureGMime();
    GRef<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeMessage* msg = message.get();
    if (!m_from.isEmpty())
        addMailboxes(msg, GMIME_ADDRESS_TYPE_FROM, {m_from});
    addMailboxes(msg, GMIME_ADDRESS_TYPE_REPLY_TO, m_replyTo);
    addMailboxes(msg, GMIME_ADDRESS_TYPE_TO, m_to);
    addMailboxes(msg, GMIME_ADDRESS_TYPE_CC, m_cc);
    g_mime_message_set_subject(msg, m_subject.toUtf8().constData(), nullptr);

    GDateTime* date = toGDateTime(m_date.isValid() ? m_date : Clock::Now());
    g_mime_message_set_date(msg, date);
    g_date_time_unref(date);

    if (!m_messageId.isEmpty()) {
        g_mime_message_set_message_id(msg, m_messageId.toUtf8().constData());
    } else {
        QByteArray domain = m_from.address.section(QLatin1Char('@'), 1).toUtf8();
        if (domain.isEmpty())
            domain = "localhost";
        GCharPtr id(g_mime_utils_generate_message_id(domain.constData()));
        g_mime_message_set_message_id(msg, id.get());
    }

    auto firstText = [this](const char* type) -> const MailPart* {
        for (const MailPart& p : m_parts)
            if (!p.isAttachment() && p.contentType == QLatin1String(type))
                return &p;
        return nullptr;
    };
    const MailPart* plainPart = firstText("text/plain");
    const MailPart* htmlPart = firstText("text/html");
    const QString plain = plainPart ? plainPart->text : QString();
    const QString html = htmlPart ? htmlPart->text : QString();
    GMimeObject* body = nullptr;
    if (plainPart && htmlPart) {
        GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
        GRef<GMimeObject> a(textPart("plain", plain)), b(textPart("html", html));
        g_mime_multipart_add(alternative, a.get());
        g_mime_multipart_add(alternative, b.get());
        body = GMIME_OBJECT(alternative);
    } else {
        body = htmlPart && !plainPart ? textPart("html", html) : textPart("plain", plain);
    }
    GRef<GMimeObject> top(body);
    if (attachmentCount() > 0) {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, body);
        for (const MailPart& p : m_parts) {
            if (p.isAttachment()) {
                GRef<GMimeObject> part(attachmentPart(p));
                g_mime_multipart_add(mixed, part.get());
            }
        }
        top.reset(GMIME_OBJECT(mixed));
    }
    g_mime_message_set_mime_part(msg, top.get());
    g_mime_object_encode(GMIME_OBJECT(msg), GMIME_ENCODING_CONSTRAINT_7BIT);

    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(msg), format, stream.get());
    g_mime_format_options_free(format);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

QList<MailAddress> MailMessage::parseAddressList(const QString& text) {
    // Split at ";" and "," outside quotes, comments and angle brackets; GMime reads each piece.
    QStringList pieces;
    QString current;
    bool quoted = false;
    int angle = 0, comment = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                current += c;
                current += text[++i];
                continue;
            }
            if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('<')) {
            ++angle;
        } else if (c == QLatin1Char('>') && angle > 0) {
            --angle;
        } else if (c == QLatin1Char('(')) {
            ++comment;
        } else if (c == QLatin1Char(')') && comment > 0) {
            --comment;
        } else if ((c == QLatin1Char(';') || c == QLatin1Char(',')) && angle == 0 && comment == 0) {
            pieces.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    pieces.append(current);

    GMimeParserOptions* options = looseOptions();
    QList<MailAddress> out;
    for (const QString& raw : std::as_const(pieces)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        const QByteArray bytes = piece.toUtf8();
        QList<MailAddress> found;
        if (!opensTooManyGroups(bytes)) {
            GRef<InternetAddressList> list(internet_address_list_parse(options, bytes.constData()));
            appendAddresses(list.get(), found);
        }
        if (found.isEmpty())
            found.append(MailAddress{QString(), piece});
        out.append(found);
    }
    return out;
}

QString MailMessage::addressListText(const QList<MailAddress>& list) {
    QStringList texts;
    for (const MailAddress& a : list)
        texts.append(a.text());
    return texts.join(QStringLiteral("; "));
}

namespace {

// The longest start of text whose UTF-8 form fits in limit bytes, never splitting a character.
QString leftBytes(QStringView text, qsizetype limit) {
    qsizetype bytes = 0, i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text[i + 1].unicode());
        const qsizetype width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + width > limit)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return text.left(i).toString();
}

} // namespace

QString MailMessage::safeFileName(const QString& name) {
    // Keep names within what file systems take (255 bytes), extension included.
    constexpr qsizetype kMaxBytes = 255;
    constexpr qsizetype kMaxExtension = 16;
    QString bare = name;
    bare.replace(QLatin1Char('\\'), QLatin1Char('/'));
    bare = bare.section(QLatin1Char('/'), -1);
    bare.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    bare = bare.trimmed();
    // One cut, not a character at a time: a name of a few hundred thousand characters takes no
    // longer than its reading. A short extension is kept and the part before it shortened.
    if (bare.size() * 3 > kMaxBytes && bare.toUtf8().size() > kMaxBytes) {
        const qsizetype dot = bare.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && bare.size() - dot <= kMaxExtension) {
            const QString extension = bare.mid(dot);
            bare = leftBytes(QStringView(bare).left(dot), kMaxBytes - extension.toUtf8().size()) +
                   extension;
        } else {
            bare = leftBytes(bare, kMaxBytes);
        }
    }
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QStringLiteral("attachment");
    return bare;
}
