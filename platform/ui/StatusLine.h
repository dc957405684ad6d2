#pragma once
// The main window's status line: a label whose tip belongs to the note that set it. A note cut
// to the line's width keeps its whole text as the tip (setNote); any other text written over it
// (setText) takes the tip away with the note, so no earlier note's tip stays behind.

#include <QLabel>

class StatusLine : public QLabel {
public:
    using QLabel::QLabel;
    // Written through the status line (not as a plain QLabel): the earlier note's tip goes.
    void setText(const QString& text) {
        setToolTip(QString());
        QLabel::setText(text);
    }
    // The shown text with the whole note as its tip.
    void setNote(const QString& shown, const QString& whole) {
        QLabel::setText(shown);
        setToolTip(whole);
    }
};
