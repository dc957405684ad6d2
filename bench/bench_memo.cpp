// A memo shown a page's source of 1 MB on one line, and 1 MB of ordinary words beside it: the
// time from setting the text to the memo painted, as a bound memo shows a record.
// Usage: bench_memo   prints: memo_long_line_ms, memo_1mb_words_ms

#include "platform/ui/MemoText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double showMs(const QString& text) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QPlainTextEdit memo;
        memo.resize(400, 300);
        MemoText::KeepLongLinesFast(&memo);
        MemoText::SetText(&memo, QStringLiteral("about the page"));
        memo.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        MemoText::SetText(&memo, text);
        memo.repaint();
        QApplication::processEvents();
        runs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::printf("memo_long_line_ms %.0f ms\n", showMs(QString(1024 * 1024, QLatin1Char('x'))));
    std::printf("memo_1mb_words_ms %.0f ms\n",
                showMs(QStringLiteral("word ").repeated(200 * 1024 + 1024 / 5)));
    return 0;
}
