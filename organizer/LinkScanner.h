#pragma once
// Finds the links in a page's source and sorts them into web, FTP and media links, as the
// link-extraction window lists them. No widgets: the window hands in the text and the page's
// working domain and shows what comes back.

#include <QString>
#include <QStringList>

namespace LinkScanner {
// Every distinct raw link of one scan takes a slot; a scan stores at most this many.
constexpr int kSlots = 501;
// The scan ends after the first tag that begins past this many characters.
constexpr int kScanLimit = 64000;

struct Result {
    QStringList http;  // "HTTP/HTTPS Links"
    QStringList ftp;   // "FTP Links"
    QStringList media; // "MultiMedia Links"
    QStringList raw;   // every distinct raw link, in the order found (listed or not)
    bool full = false; // the slots ran out before the scan was over
};

// The extensions of web pages and of media, each in its order of trial.
const QStringList& WebExtensions();
const QStringList& MediaExtensions();

// The 1-based position of the first sought at or after the 1-based start, 0 when absent.
int InStr(int start, const QString& text, const QString& sought);

// The kind of a link given in capitals: "FTP", "MEDIA", "HTTP" or empty. cutLength is the
// 1-based position of the media extension found (0 for any other kind).
QString FindType(const QString& upperLink, int& cutLength);

// The host of a page address without scheme or path; for a "file:///" page the first folder.
QString WorkingDomain(const QString& address);

// Scans source from its start.
Result Scan(const QString& source, const QString& workingDomain);
} // namespace LinkScanner
