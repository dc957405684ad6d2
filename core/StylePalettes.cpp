/*
 * Holds a fixed table of looks, each a set of colours with a corner radius, a gradient switch and
 * sometimes a platform widget style, and turns a row into a QPalette and a generated style sheet.
 * ApplyFile reads a sheet file, matches its file name to a row, switches the widget style when
 * needed, and sets the application palette and sheet together. ApplyStartLook goes back to the
 * widget style and palette the program started with. g_startStyle, g_widgetStyle and g_current
 * carry that state between calls, and rememberStartStyle runs before any style is switched.
 */
#include "core/StylePalettes.h"

#include "platform/ui/StandardIcon.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>

#include <QStyleFactory>
#include <cmath>

namespace {
// name, platform style, window, text, base, base text, button, button text, highlight,
// highlight text, accent, border, panel, panel text, radius, gradient
const QList<StylePalette> kTable = {
    {"Air.Style", nullptr, 0xf4f7fa, 0x202830, 0xffffff, 0x1a1f26, 0xffffff, 0x202830, 0x1f5fa8,
     0xffffff, 0x1f5fa8, 0xb8c4d0, 0xe3eaf1, 0x202830, 4, true},
    {"Amakrits.Style", nullptr, 0x2b2a33, 0xece7df, 0x1f1e25, 0xf3efe8, 0x3a3844, 0xf3efe8,
     0xd9822b, 0x1a1a1a, 0xf0a35a, 0x55525f, 0x34323d, 0xece7df, 6, false},
    {"AquaGraphite.style", nullptr, 0xd9dde2, 0x1c2228, 0xf4f6f8, 0x14191e, 0xc7cdd4, 0x14191e,
     0x3d6e99, 0xffffff, 0x2c5a82, 0x8f99a4, 0xb9c1ca, 0x14191e, 8, true},
    {"Blend.Style", nullptr, 0x263238, 0xe6edf0, 0x1c252a, 0xeef3f5, 0x37474f, 0xeef3f5, 0x4fc3f7,
     0x0d1a20, 0x80d8ff, 0x4a5b63, 0x2e3c43, 0xe6edf0, 3, false},
    {"Dark.style", nullptr, 0x1e1e1e, 0xe4e4e4, 0x121212, 0xf0f0f0, 0x2d2d2d, 0xf0f0f0, 0x2f65b0,
     0xffffff, 0x8ab4f8, 0x3c3c3c, 0x252526, 0xe4e4e4, 2, false},
    {"FMX.Platform.iOS.style", "Fusion", 0xf2f2f7, 0x1c1c1e, 0xffffff, 0x000000, 0xffffff,
     0x0a58c2, 0x0a58c2, 0xffffff, 0x0a58c2, 0xc6c6c8, 0xf9f9f9, 0x1c1c1e, 8, false},
    {"FMX.Platform.Mac.style", "Fusion", 0xececec, 0x1d1d1f, 0xffffff, 0x000000, 0xffffff,
     0x1d1d1f, 0x0058d0, 0xffffff, 0x0058d0, 0xc0c0c0, 0xe2e2e2, 0x1d1d1f, 5, false},
    {"FMX.Platform.Win.style", "Windows", 0xf0f0f0, 0x000000, 0xffffff, 0x000000, 0xe1e1e1,
     0x000000, 0x0063b1, 0xffffff, 0x0063b1, 0xadadad, 0xf0f0f0, 0x000000, 0, false},
    {"GoldenGraphite.style", nullptr, 0x2a2926, 0xefe6cf, 0x1d1c1a, 0xf5eedc, 0x3a3833, 0xf5eedc,
     0xc9a227, 0x1d1c1a, 0xe0c060, 0x5a5548, 0x33312d, 0xefe6cf, 4, true},
    {"iOS.Style", nullptr, 0xefeff4, 0x111111, 0xffffff, 0x111111, 0xffffff, 0x0b5fcc, 0x0b5fcc,
     0xffffff, 0x0b5fcc, 0xc8c7cc, 0xf7f7f7, 0x111111, 10, false},
    {"iOSNative.Style", nullptr, 0xfafafa, 0x1b1b1b, 0xffffff, 0x1b1b1b, 0xf0f0f0, 0x1b1b1b,
     0x1c7c3c, 0xffffff, 0x1c7c3c, 0xd1d1d6, 0xf2f2f2, 0x1b1b1b, 12, false},
    {"Light.Style", nullptr, 0xffffff, 0x222222, 0xffffff, 0x222222, 0xf3f3f3, 0x222222, 0x6a3fb5,
     0xffffff, 0x5b2fa8, 0xcccccc, 0xf7f7f7, 0x222222, 2, false},
    {"Mac.Style", nullptr, 0xe8e8e8, 0x262626, 0xffffff, 0x111111, 0xfdfdfd, 0x262626, 0x2f5fd0,
     0xffffff, 0x2f5fd0, 0xb5b5b5, 0xd6d6d6, 0x262626, 6, true},
    {"MacBlue.Style", nullptr, 0xdde6f0, 0x102040, 0xf7faff, 0x0c1830, 0xc9d8ea, 0x0c1830,
     0x1d4f91, 0xffffff, 0x1d4f91, 0x8aa3c2, 0xb8cce4, 0x0c1830, 6, true},
    {"MacGraphite.Style", nullptr, 0xd4d4d8, 0x1e1e22, 0xf2f2f4, 0x111114, 0xbfc0c6, 0x111114,
     0x4b4f5c, 0xffffff, 0x3b3f4a, 0x8d8f98, 0xb3b4ba, 0x111114, 6, true},
    {"RubyGraphite.style", nullptr, 0x2a2528, 0xeee3e6, 0x1e1a1c, 0xf5ecef, 0x3b3337, 0xf5ecef,
     0xa3213f, 0xffffff, 0xf08aa0, 0x5c4d53, 0x342d31, 0xeee3e6, 4, true},
    {"Windows7.Style", nullptr, 0xeef3fa, 0x1e1e1e, 0xffffff, 0x000000, 0xe8eef7, 0x1e1e1e,
     0x2a62b8, 0xffffff, 0x1d4f9a, 0x8ea4c2, 0xdae6f4, 0x1e1e1e, 3, true},
    {"CoralCrystal.Style", nullptr, 0xfff5f2, 0x3a1f1a, 0xffffff, 0x2e1813, 0xffe1d8, 0x3a1f1a,
     0xb5412a, 0xffffff, 0xa8391f, 0xe8a797, 0xffd8cc, 0x3a1f1a, 8, true},
    {"CoralDark.Style", nullptr, 0x2b1f1d, 0xf7e4df, 0x1f1615, 0xfbece8, 0x43302c, 0xfbece8,
     0xff7f61, 0x1f1615, 0xff9f86, 0x6a4a43, 0x362724, 0xf7e4df, 8, false},
    {"EmeraldCrystal.Style", nullptr, 0xf0faf5, 0x12301f, 0xffffff, 0x0d2618, 0xd3f0e0, 0x12301f,
     0x137a46, 0xffffff, 0x0f6b3c, 0x8fcfae, 0xc6eada, 0x12301f, 8, true},
    {"EmeraldDark.Style", nullptr, 0x15261e, 0xdff3e8, 0x0f1c16, 0xe8f8ef, 0x22392d, 0xe8f8ef,
     0x2ecc71, 0x0f1c16, 0x5fe39a, 0x365a47, 0x1b3027, 0xdff3e8, 8, false},
    {"Diamond.Style", nullptr, 0xf4f6fb, 0x1b2233, 0xffffff, 0x111827, 0xe6eaf4, 0x1b2233,
     0x4338ca, 0xffffff, 0x3730a3, 0xb7bfd6, 0xdde3f0, 0x1b2233, 10, true},
    {"Jet.Style", nullptr, 0x101010, 0xe8e8e8, 0x000000, 0xf2f2f2, 0x242424, 0xf2f2f2, 0xf2c200,
     0x000000, 0xffd633, 0x3a3a3a, 0x1a1a1a, 0xe8e8e8, 0, false},
    {"Radiant.Style", nullptr, 0xfffbea, 0x2b2300, 0xffffff, 0x221c00, 0xffefb0, 0x2b2300,
     0x8a5a00, 0xffffff, 0x7a4f00, 0xe0c866, 0xffe88a, 0x2b2300, 6, true},
    {"Sterling.Style", nullptr, 0xe6e8eb, 0x202326, 0xfafbfc, 0x16181a, 0xd0d4d9, 0x16181a,
     0x50596b, 0xffffff, 0x3d4452, 0x9aa1ab, 0xc4c9cf, 0x16181a, 3, true},
    {"Vapor.Style", nullptr, 0x1b1530, 0xefe6ff, 0x120e22, 0xf5efff, 0x2c2350, 0xf5efff, 0xff4fd8,
     0x120e22, 0x6ef3ff, 0x4b3d80, 0x241c40, 0xefe6ff, 6, false},
    {"Transparent.Style", nullptr, 0xf7f7f7, 0x1f1f1f, 0xfcfcfc, 0x1f1f1f, 0xf7f7f7, 0x1f1f1f,
     0x005a9e, 0xffffff, 0x005a9e, 0x8a8a8a, 0xefefef, 0x1f1f1f, 4, false},
    {"Gray.Style", nullptr, 0x7a7a7a, 0x000000, 0xd6d6d6, 0x000000, 0x9a9a9a, 0x000000, 0x303030,
     0xffffff, 0x000000, 0x555555, 0x8a8a8a, 0x000000, 0, false},
    {"Green.Style", nullptr, 0x2e5e3a, 0xffffff, 0xe8f5ec, 0x0f2a17, 0x3f7a4e, 0xffffff, 0x1b4d2a,
     0xffffff, 0x1b4d2a, 0x204a2c, 0x244c2f, 0xffffff, 3, false},
    {"Blue.Style", nullptr, 0x1f3a68, 0xffffff, 0xe9f0fb, 0x0b1c3a, 0x2c5596, 0xffffff, 0x0d2a5c,
     0xffffff, 0x0d2a5c, 0x142c55, 0x18305a, 0xffffff, 3, false},
    {"Purple.Style", nullptr, 0x3d2364, 0xffffff, 0xf2ecfb, 0x221038, 0x5a3791, 0xffffff,
     0x2a1350, 0xffffff, 0x2a1350, 0x2a1646, 0x321d52, 0xffffff, 3, false},
};

// Gives "#rrggbb" and drops alpha; for example, 0x1f5fa8 becomes "#1f5fa8".
QString hex(QRgb c) {
    return QColor(c).name();
}

// Converts an 8-bit sRGB channel to linear light. 255 gives 1.0. Low values take the straight
// branch: 10 gives 0.0392 / 12.92, about 0.00304.
double channel(int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// Relative luminance from 0 for black to 1 for white, with green weighted most.
double luminance(QRgb c) {
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// t = 0 gives a and t = 1 gives b, each channel rounded. For example, black mixed toward white at
// 0.45 gives 255 × 0.45 = 114.75, which rounds to 115, so the result is 0x737373.
QRgb mix(QRgb a, QRgb b, double t) {
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return qRgb(m(qRed(a), qRed(b)), m(qGreen(a), qGreen(b)), m(qBlue(a), qBlue(b)));
}

QPalette paletteFor(const StylePalette& p) {
    // The two-colour constructor fills the roles that are not set below, such as Light, Mid and
    // Shadow, from the button and window colours.
    QPalette pal(QColor(p.button), QColor(p.window));
    auto set = [&pal](QPalette::ColorRole role, QRgb c) { pal.setColor(role, QColor(c)); };
    set(QPalette::Window, p.window);
    set(QPalette::WindowText, p.text);
    set(QPalette::Base, p.base);
    set(QPalette::AlternateBase, mix(p.base, p.window, 0.5));
    set(QPalette::Text, p.baseText);
    set(QPalette::Button, p.button);
    set(QPalette::ButtonText, p.buttonText);
    set(QPalette::Highlight, p.highlight);
    set(QPalette::HighlightedText, p.highlightText);
    set(QPalette::ToolTipBase, p.base);
    set(QPalette::ToolTipText, p.baseText);
    set(QPalette::PlaceholderText, mix(p.baseText, p.base, 0.4));
    set(QPalette::Link, p.accent);
    set(QPalette::BrightText, p.highlightText);
    // This runs after the sets because set() writes every colour group. It then replaces only the
    // disabled text roles, moving each 45% toward the window colour. For example, black text on
    // 0xf0f0f0 becomes 0x6c6c6c.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, mix(pal.color(role).rgb(), p.window, 0.45));
    return pal;
}

QString g_startStyle;  // the widget style the program started with
QString g_widgetStyle; // the widget style in use (the sheet hides its name)

// An empty key or the style already in use does nothing. An unknown key, for which create returns
// null, leaves both the style and g_widgetStyle unchanged. QApplication takes ownership of the new
// style object.
void useWidgetStyle(const QString& key) {
    if (key.isEmpty() || g_widgetStyle.compare(key, Qt::CaseInsensitive) == 0)
        return;
    if (QStyle* style = QStyleFactory::create(key)) {
        QApplication::setStyle(new DeferredIconStyle(style));
        g_widgetStyle = key;
    }
}

// This runs once. It takes the style's name, else its object name, else "Fusion", so g_startStyle
// is never empty afterwards.
void rememberStartStyle() {
    if (!g_startStyle.isEmpty())
        return;
    const QStyle* style = QApplication::style();
    g_startStyle = style->name().isEmpty() ? style->objectName() : style->name();
    if (g_startStyle.isEmpty())
        g_startStyle = QStringLiteral("Fusion");
    g_widgetStyle = g_startStyle;
}
const StylePalette* g_current = nullptr;
// 256 KiB, which is 262144 bytes; larger sheet files are refused.
constexpr qint64 kLargestSheet = 256 * 1024;
} // namespace

namespace StylePalettes {
const QList<StylePalette>& Table() {
    return kTable;
}

// A linear scan. The pointer it returns points into kTable, which is never changed, so it stays
// valid for the life of the program.
const StylePalette* Find(const QString& name) {
    for (const StylePalette& p : kTable)
        if (name == QLatin1String(p.name))
            return &p;
    return nullptr;
}

// Gives the ratio from 1 for equal luminance to 21 for white against black: (1 + 0.05) / (0 +
// 0.05).
double Contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// For example, Dark.style's base 0x121212 has a luminance of about 0.006, giving a ratio of about
// 18.7, so the text is white. Air.Style's white base gives a ratio of 1, so its baseText is used
// instead.
QRgb WhiteGridText(const StylePalette& p) {
    const QRgb white = qRgb(255, 255, 255);
    return Contrast(white, p.base) >= 4.5 ? white : p.baseText;
}

// Rows with a platform style get only the grid rule. Each other row gets a full sheet built from
// its palette, with each arg() list filling %1 onward in order.
QString SheetFor(const StylePalette& p) {
    QString s = QStringLiteral("/* %1: a Vantrel look, written from its palette. */\n")
                    .arg(QLatin1String(p.name));
    if (p.platformStyle) {
        // Drawn by the platform's own widget style; only the message grid's white text is set.
        s += QStringLiteral("QTableWidget#StringGrid1[gridText=\"white\"] { color: %1; }\n")
                 .arg(hex(WhiteGridText(p)));
        return s;
    }
    const QString r = QString::number(p.radius);
    // With the gradient switch on, buttons fade from the button colour lightened 35% toward white
    // at the top to the plain button colour at the bottom.
    const QString buttonFill =
        p.gradient ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                         .arg(hex(mix(p.button, 0xffffff, 0.35)), hex(p.button))
                   : hex(p.button);
    // Hovered buttons move 18% from the button colour toward the highlight colour.
    const QString hover = hex(mix(p.button, p.highlight, 0.18));
    s += QStringLiteral(
             "QWidget { color: %1; }\n"
             "QMainWindow, QDialog, QTabWidget > QWidget { background-color: %2; }\n"
             "QLabel, QCheckBox, QRadioButton, QGroupBox { background: transparent; }\n"
             "QFrame#ToolBar1, QFrame#StatusBar1 { background-color: %3; border: 1px solid %4; }\n"
             "QFrame#ToolBar1 QLabel, QFrame#StatusBar1 QLabel { color: %5; }\n"
             "QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px;"
             " border: 1px solid %1; background-color: %6; }\n"
             "QRadioButton::indicator { border-radius: 7px; }\n"
             "QCheckBox::indicator:checked, QRadioButton::indicator:checked {"
             " background-color: %7; }\n"
             "QCheckBox:disabled, QRadioButton:disabled, QLabel:disabled { color: %8; }\n")
             .arg(hex(p.text), hex(p.window), hex(p.panel), hex(p.border), hex(p.panelText),
                  hex(p.base), hex(p.highlight), hex(mix(p.text, p.window, 0.45)));
    // One radius r is shared by fields, buttons and push panels. The combo box's drop-down list is
    // then set back to square corners.
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QAbstractItemView { background-color: %1; color: %2; border: 1px solid %3;"
             " border-radius: %4px; selection-background-color: %5; selection-color: %6; }\n"
             "QComboBox QAbstractItemView { border-radius: 0px; }\n"
             "QHeaderView::section { background-color: %7; color: %8; border: 1px solid %3;"
             " padding: 1px 4px; }\n"
             "QTableCornerButton::section { background-color: %7; border: 1px solid %3; }\n")
             .arg(hex(p.base), hex(p.baseText), hex(p.border), r, hex(p.highlight),
                  hex(p.highlightText), hex(p.button), hex(p.buttonText));
    s += QStringLiteral(
             "QPushButton, QToolButton { background: %1; color: %2; border: 1px solid %3;"
             " border-radius: %4px; padding: 2px 6px; }\n"
             "QPushButton:hover, QToolButton:hover { background: %5; }\n"
             "QPushButton:pressed, QToolButton:pressed, QToolButton:checked { background: %6;"
             " color: %7; }\n"
             "QPushButton:default { border: 2px solid %6; }\n"
             "QPushButton:disabled, QToolButton:disabled { color: %8; }\n")
             .arg(buttonFill, hex(p.buttonText), hex(p.border), r, hover, hex(p.highlight),
                  hex(p.highlightText), hex(mix(p.buttonText, p.button, 0.45)));
    s += QStringLiteral(
             "QTabWidget::pane { border: 1px solid %1; background-color: %2; }\n"
             "QTabBar::tab { background: %3; color: %4; border: 1px solid %1; padding: 3px 10px; }\n"
             "QTabBar::tab:selected { background: %5; color: %6; }\n"
             "QToolTip { background-color: %5; color: %7; border: 1px solid %1; }\n"
             "QMenu { background-color: %5; color: %7; border: 1px solid %1; }\n"
             "QMenu::item:selected { background-color: %8; color: %9; }\n")
             .arg(hex(p.border), hex(p.window), hex(p.button), hex(p.buttonText), hex(p.base),
                  hex(p.accent), hex(p.baseText), hex(p.highlight), hex(p.highlightText));
    s += QStringLiteral(
             "QFrame[styleLookup=\"pushpanel\"] { border: 2px solid %1; border-radius: %2px; }\n"
             "QTableWidget#StringGrid1[gridText=\"white\"] { color: %3; }\n")
             .arg(hex(p.highlight), r, hex(WhiteGridText(p)));
    // The file dialog gives its tool buttons a fixed square the height of a text line: the
    // buttons' padding would leave their pictures no room there.
    s += QStringLiteral("QFileDialog QToolButton { padding: 0px; }\n");
    // The file dialog's tool buttons show the widget style's dark pictures: on a dark button
    // they would be black squares, so they get a light face there.
    if (luminance(p.button) < 0.2)
        s += QStringLiteral("QFileDialog QToolButton { background: %1; }\n")
                 .arg(hex(mix(p.button, 0xffffff, 0.8)));
    return s;
}

bool ApplyFile(const QString& path) {
    QFile file(path);
    // The size is checked before opening, and the read is capped at the same size. A missing file
    // has size 0, fails to open, and returns false with nothing changed.
    if (QFileInfo(path).size() > kLargestSheet || !file.open(QIODevice::ReadOnly))
        return false;
    const QString sheet = QString::fromUtf8(file.read(kLargestSheet));
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no sheet to set, so nothing changes.
    if (!app)
        return false;
    rememberStartStyle();
    // A file with no matching row gets the start widget style and that style's standard palette,
    // but its sheet is still applied.
    const StylePalette* row = Find(QFileInfo(path).fileName());
    useWidgetStyle(row && row->platformStyle ? QLatin1String(row->platformStyle) : g_startStyle);
    // The palette is taken after useWidgetStyle, so the standard palette comes from the style just
    // set.
    QApplication::setPalette(row ? paletteFor(*row) : QApplication::style()->standardPalette());
    app->setStyleSheet(sheet);
    // Stays null for a sheet file with no row, which ApplyStartLook still undoes because the
    // application sheet is not empty.
    g_current = row;
    return true;
}

void ApplyStartLook() {
    if (g_startStyle.isEmpty())
        return; // no style was applied yet
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // With no row and no sheet, there is nothing to undo.
    if (!app || (!g_current && app->styleSheet().isEmpty()))
        return; // already the start look
    useWidgetStyle(g_startStyle);
    // The start style is in use by now, so this is its standard palette.
    QApplication::setPalette(QApplication::style()->standardPalette());
    app->setStyleSheet(QString());
    g_current = nullptr;
}

const StylePalette* Current() {
    return g_current;
}

QString WidgetStyle() {
    // Records the start style on the first call if ApplyFile has not run yet, so the result is
    // never empty.
    rememberStartStyle();
    return g_widgetStyle;
}
} // namespace StylePalettes
