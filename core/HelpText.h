#pragma once
// The text of the help window and of the start-up tips, and the lines each topic and tip takes.

#include <QStringList>

class QPlainTextEdit;

namespace HelpText {
struct LineRange {
    int first; // line numbers from 0, both ends included
    int last;
};
// Topic N (1 to 15) is kHelpTopics[N - 1]; tip N (1 to 6) is kTips[N - 1].
extern const LineRange kHelpTopics[15];
extern const LineRange kTips[6];
const QStringList& HelpLines();
const QStringList& TipLines();
// The lines of a range of a memo's text, as one text.
QString LinesOf(const QPlainTextEdit* memo, LineRange range);
} // namespace HelpText
