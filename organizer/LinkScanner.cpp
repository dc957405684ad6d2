/*
 * Pulls links out of HTML text: Scan walks from each '<' to the next '>', takes the tag's link
 * after a scheme marker, src= or href=, and keeps each distinct link once. FindType sorts links by
 * what their upper-cased form contains. Media links are cut after their extension, and links
 * without "//" are joined to the working domain. Positions follow InStr: 1-based, with 0 for not
 * found.
 */
#include "organizer/LinkScanner.h"

#include <QSet>

namespace LinkScanner {
namespace {
const QStringList kWebExtensions = {".HTM", ".SHTM", ".XML", ".COM",
                                    ".ORG", ".NET",  ".ASP", ".BIZ"};
// Each entry is a dot and three letters, so when Scan keeps cut + 3 characters, a media link ends
// right after its extension.
const QStringList kMediaExtensions = {".GIF", ".JPG", ".JPE", ".ASX", ".MP3", ".PNG",
                                      ".WMA", ".WAV", ".AIF", ".WAX", ".BMP", ".SND",
                                      ".MP4", ".ASF", ".WMV", ".PSD", ".J2K"};

// The text in capitals, character for character: a position in it is the same position in the
// text ("ß" stays one character, where a full upper-casing makes it "SS").
QString UpperInPlace(const QString& text) {
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

// Where the link of a tag begins (0-based in the tag), -1 for a tag without one.
qsizetype linkStart(const QString& tag) {
    for (const char* marker : {"tp://", "TP://", "tps://", "TPS://"}) {
        const qsizetype at = tag.indexOf(QLatin1String(marker));
        if (at < 0)
            continue;
        // "ftp" begins one character before the marker, "http" and "https" two.
        if (at >= 1 && tag.mid(at - 1, 3).toUpper() == QLatin1String("FTP"))
            return at - 1;
        return at - 2;
    }
    for (const char* marker : {"SRC=", "src="}) {
        const qsizetype at = tag.indexOf(QLatin1String(marker));
        if (at >= 0)
            return at + 5; // past the marker and its opening quote
    }
    const qsizetype at = tag.indexOf(QLatin1String("href="));
    return at >= 0 ? at + 6 : -1;
}

// The link of a tag, or empty.
QString linkOf(const QString& tag) {
    const qsizetype start = linkStart(tag);
    if (start < 0 || start >= tag.size())
        return QString();
    qsizetype end = -1;
    // Terminators go by priority, not nearness: a double quote after the start ends the link even
    // when a single quote comes first.
    for (QChar c : {QLatin1Char('"'), QLatin1Char('\''), QLatin1Char('>'), QLatin1Char('<')}) {
        end = tag.indexOf(c, start);
        if (end >= 0)
            break;
    }
    return end < 0 ? QString() : tag.mid(start, end - start);
}

// Joins with one slash: "x.org/" with "/a" and "x.org" with "a" both give "x.org/a".
QString absolute(const QString& domain, const QString& link) {
    const bool domainSlash = domain.endsWith(QLatin1Char('/'));
    const bool linkSlash = link.startsWith(QLatin1Char('/'));
    if (domainSlash && linkSlash)
        return domain + link.mid(1);
    if (domainSlash || linkSlash)
        return domain + link;
    return domain + QLatin1Char('/') + link;
}
} // namespace

const QStringList& WebExtensions() {
    return kWebExtensions;
}

const QStringList& MediaExtensions() {
    return kMediaExtensions;
}

// A start of 1 or less searches from the beginning; InStr(1, "a<b", "<") gives 2.
int InStr(int start, const QString& text, const QString& sought) {
    const qsizetype at = text.indexOf(sought, qMax(0, start - 1));
    return at < 0 ? 0 : int(at + 1);
}

QString FindType(const QString& upperLink, int& cutLength) {
    cutLength = 0;
    if (upperLink.contains(QLatin1String("FTP:")))
        return QStringLiteral("FTP");
    for (const QString& extension : kMediaExtensions) {
        // The first extension in list order wins, at its last occurrence: for "A/B.GIF?X"
        // cutLength is 4, the dot's 1-based position, and Scan keeps the first 7 characters.
        const qsizetype at = upperLink.lastIndexOf(extension);
        if (at >= 0) {
            cutLength = int(at + 1);
            return QStringLiteral("MEDIA");
        }
    }
    for (const QString& extension : kWebExtensions)
        if (upperLink.contains(extension))
            return QStringLiteral("HTTP");
    return QString();
}

QString WorkingDomain(const QString& address) {
    QString text = address.trimmed();
    const QString localPage = QStringLiteral("file:///");
    const qsizetype local = text.indexOf(localPage);
    if (local >= 0)
        text = QStringLiteral("File://") + text.mid(local + localPage.size());
    // The host begins three characters after the scheme's ":"; an address without a scheme
    // begins with its host.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        text = text.mid(colon + 3);
    const int slash = InStr(3, text, QStringLiteral("/"));
    return slash > 0 ? text.left(slash - 1) : text;
}

Result Scan(const QString& source, const QString& workingDomain) {
    Result result;
    QSet<QString> seen;
    const int limit = int(qMin<qsizetype>(source.size(), kScanLimit));
    const QString open = QStringLiteral("<"), close = QStringLiteral(">");
    int position = 1;
    for (;;) {
        const int tagStart = InStr(position, source, open);
        if (tagStart == 0)
            break;
        // A tag that is never closed ends the scan.
        const int tagEnd = InStr(tagStart, source, close);
        if (tagEnd == 0)
            break;
        QString link = linkOf(source.mid(tagStart - 1, tagEnd - tagStart + 1));
        // Duplicates are judged on the raw link, before cutting or joining; links of no kind stay
        // in raw but appear in no list.
        if (!link.isEmpty() && !seen.contains(link)) {
            // Once there are kSlots distinct links, the next new one sets full and ends the scan.
            if (result.raw.size() >= kSlots) {
                result.full = true;
                break;
            }
            seen.insert(link);
            result.raw.append(link);
            int cut = 0;
            const QString kind = FindType(UpperInPlace(link), cut);
            const bool relative = !link.contains(QLatin1String("//"));
            if (kind == QLatin1String("MEDIA"))
                link = link.left(cut + 3);
            if (relative)
                link = absolute(workingDomain, link);
            if (kind == QLatin1String("HTTP")) {
                // A web link ending with m and a double quote loses the quote.
                if (link.endsWith(QLatin1String("m\"")))
                    link.chop(1);
                result.http.append(link);
            } else if (kind == QLatin1String("FTP")) {
                result.ftp.append(link);
            } else if (kind == QLatin1String("MEDIA")) {
                result.media.append(link);
            }
        }
        // The first tag beginning past the limit is still read, and then the scan stops.
        if (tagStart > limit)
            break;
        position = tagEnd + 1;
    }
    return result;
}
} // namespace LinkScanner
