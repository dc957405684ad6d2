#pragma once
// The program's looks. Every style name of the options dialog's list has one row in a table of
// palettes; its style file is a Qt style sheet written from that row, and the same row gives the
// application palette. The "FMX.Platform" rows draw with one of Qt's own widget styles and no
// style sheet.

#include <QList>
#include <QRgb>
#include <QString>

struct StylePalette {
    const char* name;          // the style file name shown in the list
    const char* platformStyle; // a Qt widget style key for the platform looks, else nullptr
    QRgb window, text;         // window background and its text
    QRgb base, baseText;       // edits, lists, grids
    QRgb button, buttonText;   // buttons and tabs
    QRgb highlight, highlightText;
    QRgb accent;               // the selected tab's text, on base
    QRgb border;
    QRgb panel, panelText;     // tool bar and status bar
    int radius;                // corner radius of buttons and edits
    bool gradient;             // buttons shaded from light to their colour
};

namespace StylePalettes {
const QList<StylePalette>& Table();
// The row of a style name (exact, case-sensitive), nullptr when the name is not in the list.
const StylePalette* Find(const QString& name);
// The style sheet of a row: what its style file holds.
QString SheetFor(const StylePalette& palette);
// The message grid's "white" text on a style's grid background: white where white reads,
// the grid's own text colour otherwise.
QRgb WhiteGridText(const StylePalette& palette);
// WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double Contrast(QRgb a, QRgb b);

// Applies a style file to the whole program: its sheet, and the palette and widget style of its
// row. A file larger than a style sheet can be, or unreadable, is not applied (false).
bool ApplyFile(const QString& path);
// Back to the look the program starts with (no sheet, the start widget style and palette).
void ApplyStartLook();
// The row of the style applied last, nullptr for the start look.
const StylePalette* Current();
// The key of the Qt widget style in use ("Fusion", "Windows").
QString WidgetStyle();
} // namespace StylePalettes
