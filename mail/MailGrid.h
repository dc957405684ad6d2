#pragma once
// A cell of the "Email" tab's message list. A header may hold any length of text (a subject of a
// megabyte); the cell shows its start only, so that laying out and drawing the list stays cheap.
// The whole text is shown with the message.

#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace MailGrid {

constexpr int kCellChars = 256;

inline QString CellText(const QString& text) {
    if (text.size() <= kCellChars)
        return text;
    QString start = text.left(kCellChars - 1);
    if (start.back().isHighSurrogate())
        start.chop(1); // never half of a character
    return start + QChar(0x2026); // "…"
}

inline void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, column)) {
        item->setText(CellText(text));
        return;
    }
    grid->setItem(row, column, new QTableWidgetItem(CellText(text)));
}

} // namespace MailGrid
