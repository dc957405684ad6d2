#pragma once
// Plain-text memos that stay responsive whatever text they are given.
//
// A memo wraps its lines at word boundaries. Qt looks for the next word boundary from every
// line it breaks, so a line of a megabyte without a blank (a page's source on one line, an
// encoded block in a mail) costs time that grows with the square of its length: the window
// froze for most of a minute. While a memo holds such a run of text it wraps anywhere instead,
// which lays the same text out in a fraction of a second; ordinary text wraps as before.

class QPlainTextEdit;
class QString;

namespace MemoText {
// Characters without a blank past which a memo wraps anywhere.
constexpr int kLongRun = 5000;

// Makes the memo choose its wrapping by what it holds, from now on, for what the user types or
// pastes. Text set by the program goes through SetText.
void KeepLongLinesFast(QPlainTextEdit* memo);
// Shows text in the memo, its wrapping chosen before Qt lays the text out (setPlainText lays
// it out once before any signal would tell).
void SetText(QPlainTextEdit* memo, const QString& text);
} // namespace MemoText
