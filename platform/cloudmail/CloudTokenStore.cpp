/*
 * Reads and writes the token file: a [tokens] section with AccessToken, RefreshToken and Expires
 * lines. Load is forgiving: an unreadable or oversized file, other sections, unknown keys and
 * lines without a key give empty fields rather than an error. Save checks the tokens, writes the
 * whole file to a .new file beside it with owner-only permissions and renames that over the old
 * one.
 */
#include "platform/cloudmail/CloudTokenStore.h"

#include "platform/mail/MailMessage.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {
const QString kSection = QStringLiteral("[tokens]");
constexpr qint64 kMaxFileBytes = 64 * 1024; // far more than three tokens ever take

// Token values are plain printable text; anything that would break a line of the file is
// refused rather than written.
bool fitsOnALine(const QString& value) {
    // A carriage return or newline inside a token would split its line, so any control character
    // is refused.
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}
} // namespace

bool CloudTokens::usable(const QDateTime& now) const {
    // More than 60 seconds must remain: a token expiring in exactly 60 seconds, or with no known
    // expiry, counts as unusable and gets renewed.
    return !access.isEmpty() && expires.isValid() && now.secsTo(expires) > 60;
}

namespace CloudTokenStore {

CloudTokens Load(const QString& file) {
    CloudTokens tokens;
    QFile f(file);
    // A missing file has size 0 and then fails to open; a file over 64 KB is not read at all.
    if (f.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return tokens;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header turns reading off until a [tokens] header comes again; lines before
            // any header are skipped.
            inSection = line.compare(kSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 skips lines without '=' and lines starting with it, which have no key.
        if (!inSection || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("AccessToken"))
            tokens.access = value;
        else if (key == QLatin1String("RefreshToken"))
            tokens.refresh = value;
        else if (key == QLatin1String("Expires"))
            tokens.expires = QDateTime::fromString(value, Qt::ISODate);
    }
    return tokens;
}

void Save(const QString& file, const CloudTokens& tokens) {
    if (!tokens.fit() || !fitsOnALine(tokens.access) || !fitsOnALine(tokens.refresh))
        throw MailError(MailError::Kind::Format,
                        QStringLiteral("The mail service sent a token that cannot be kept."));
    const QString text = kSection + QLatin1Char('\n') + QStringLiteral("AccessToken=") +
                         tokens.access + QLatin1Char('\n') + QStringLiteral("RefreshToken=") +
                         tokens.refresh + QLatin1Char('\n') + QStringLiteral("Expires=") +
                         tokens.expires.toUTC().toString(Qt::ISODate) + QLatin1Char('\n');
    // Written beside the file, owner-only from its creation, then put in its place in one step,
    // so the file is never half written nor readable by others for a moment.
    const QString temp = file + QStringLiteral(".new");
    // A leftover .new file would make the NewOnly open fail.
    QFile::remove(temp);
    QFile f(temp);
    const bool written = f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         f.write(text.toUtf8()) == text.toUtf8().size() && f.flush();
    f.close();
    // On any failure the temporary file is removed and the old token file stays as it was.
    if (!written || std::rename(QFile::encodeName(temp).constData(),
                                QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temp);
        throw MailError(MailError::Kind::File,
                        QStringLiteral("The sign-in could not be kept in \"%1\".").arg(file));
    }
}

bool Remove(const QString& file) {
    // A file that is already gone counts as removed.
    return !QFile::exists(file) || QFile::remove(file);
}

} // namespace CloudTokenStore
