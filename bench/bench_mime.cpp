// Parsing a 10 MB message of tiny parts (about 100,000 attachments of a few bytes), beside a
// 10 MB message of one text part, and 5 MB of the same tiny parts, so that the growth with the
// number of parts shows: the time MailMessage::parse takes for each (the median of three).
// Usage: bench_mime   prints: mime_parse_10mb_parts_ms, mime_parse_10mb_text_ms,
//                             mime_parse_5mb_parts_ms

#include "platform/mail/MailMessage.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr qsizetype kMb = 1024 * 1024;

const QByteArray kHead = "From: Frank <frank@example.com>\r\nTo: alice@example.com\r\n"
                         "Subject: Many parts\r\nDate: Mon, 10 Jan 2022 09:15:00 +0000\r\n"
                         "MIME-Version: 1.0\r\n";

// Attachments of two bytes each, until the message is size bytes.
QByteArray tinyParts(qsizetype size) {
    QByteArray raw = kHead + "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    raw.reserve(size + 1024);
    const QByteArray part = "--b\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=\"p.bin\"\r\n\r\nxy\r\n";
    while (raw.size() < size)
        raw += part;
    return raw + "--b--\r\n";
}

// One text part of 10 MB in lines of words.
QByteArray oneText() {
    QByteArray raw = kHead + "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    raw.reserve(10 * kMb + 1024);
    const QByteArray line = "the quick brown fox jumps over the lazy dog, again and again\r\n";
    while (raw.size() < 10 * kMb)
        raw += line;
    return raw;
}

double parseMs(const QByteArray& raw, qsizetype expectParts) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        const MailMessage m = MailMessage::parse(raw);
        runs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (m.parts().size() < expectParts) {
            std::fprintf(stderr, "the message parsed into %lld parts\n",
                         static_cast<long long>(m.parts().size()));
            return -1;
        }
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
} // namespace

int main() {
    const QByteArray parts = tinyParts(10 * kMb), half = tinyParts(5 * kMb), text = oneText();
    std::printf("mime_parse_10mb_parts_ms %.0f ms\n", parseMs(parts, 90000));
    std::printf("mime_parse_10mb_text_ms %.0f ms\n", parseMs(text, 1));
    std::printf("mime_parse_5mb_parts_ms %.0f ms\n", parseMs(half, 45000));
    return 0;
}
