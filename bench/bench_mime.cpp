// Parsing a 10 MB message of tiny parts, beside a 10 MB message of one text part: the time
// MailMessage::parse takes for each (the median of three). The parts are 1 KB attachments
// (about 10,000 of them); mime_parse_10mb_100k_parts_ms shows 100-byte parts (about 100,000),
// where GMime's own work for each part, linear too, outweighs the rest.
// Usage: bench_mime   prints: mime_parse_10mb_parts_ms, mime_parse_10mb_text_ms,
//                             mime_parse_10mb_100k_parts_ms

#include "platform/mail/MailMessage.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr qsizetype kSize = 10 * 1024 * 1024;

const QByteArray kHead = "From: Frank <frank@example.com>\r\nTo: alice@example.com\r\n"
                         "Subject: Many parts\r\nDate: Mon, 10 Jan 2022 09:15:00 +0000\r\n"
                         "MIME-Version: 1.0\r\n";

// Attachments of bodyBytes each, until the message is 10 MB.
QByteArray tinyParts(qsizetype bodyBytes) {
    QByteArray raw = kHead + "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    raw.reserve(kSize + 1024);
    const QByteArray part = "--b\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=\"p.bin\"\r\n\r\n" +
                            QByteArray(bodyBytes, 'x') + "\r\n";
    while (raw.size() < kSize)
        raw += part;
    return raw + "--b--\r\n";
}

// One text part of 10 MB in lines of words.
QByteArray oneText() {
    QByteArray raw = kHead + "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    raw.reserve(kSize + 1024);
    const QByteArray line = "the quick brown fox jumps over the lazy dog, again and again\r\n";
    while (raw.size() < kSize)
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
    const QByteArray parts = tinyParts(1024), text = oneText(), many = tinyParts(2);
    std::printf("mime_parse_10mb_parts_ms %.0f ms\n", parseMs(parts, 9000));
    std::printf("mime_parse_10mb_text_ms %.0f ms\n", parseMs(text, 1));
    std::printf("mime_parse_10mb_100k_parts_ms %.0f ms\n", parseMs(many, 90000));
    return 0;
}
