/*
 * Paints and edits one colour in three areas laid out from the right edge: an opacity bar, a hue
 * bar, and a saturation/value square that fills the remaining width. A press decides which area a
 * drag belongs to. Each move with the left button held sends the point to pick, which changes only
 * what that area controls. commit then stores the colour, repaints, and emits colorChanged only
 * when the ARGB value changed. The hue is also kept in m_hue, so dragging to grey or black does
 * not lose it.
 */
#include "platform/ui/ColorPanel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
// These are the width of each bar and the gap before each bar. At the 170-pixel hinted width the
// square is 170 - 2*14 - 2*4 = 134 pixels wide.
constexpr int kBar = 14;
constexpr int kGap = 4;
} // namespace

TColorPanel::TColorPanel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TColorPanel::sizeHint() const { return {170, 100}; }
QSize TColorPanel::minimumSizeHint() const { return {100, 100}; }

void TColorPanel::setColor(const QColor& color) {
    if (!color.isValid())
        return;
    m_color = color;
    // hsvHue() is -1 for greys, so setting a grey keeps the previous hue for the square's gradient
    // and the hue marker.
    if (color.hsvHue() >= 0)
        m_hue = color.hsvHue();
    update();
}

QRect TColorPanel::alphaRect() const { return {width() - kBar, 0, kBar, height()}; }
QRect TColorPanel::hueRect() const { return {width() - 2 * kBar - kGap, 0, kBar, height()}; }
QRect TColorPanel::squareRect() const {
    // The square is kept at least one pixel wide when the widget is narrower than the two bars and
    // their gaps.
    return {0, 0, std::max(1, width() - 2 * kBar - 2 * kGap), height()};
}

void TColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect sq = squareRect();
    // Saturation left to right over value top to bottom, at the chosen hue.
    QLinearGradient sat(sq.topLeft(), sq.topRight());
    sat.setColorAt(0, Qt::white);
    sat.setColorAt(1, QColor::fromHsv(m_hue, 255, 255));
    p.fillRect(sq, sat);
    QLinearGradient val(sq.topLeft(), sq.bottomLeft());
    // This transparent-to-black gradient is laid over the white-to-hue one, so the top row is full
    // value and the bottom row is black.
    val.setColorAt(0, QColor(0, 0, 0, 0));
    val.setColorAt(1, Qt::black);
    p.fillRect(sq, val);

    const QRect hue = hueRect();
    QLinearGradient hues(hue.topLeft(), hue.bottomLeft());
    // Seven stops sit 60 degrees apart, and the last one wraps to hue 0, so the bar ends on the
    // colour it starts with.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(hue, hues);

    const QRect alpha = alphaRect();
    // A checkerboard of 7-by-5 cells is drawn under the opacity gradient so that transparency can
    // be seen.
    for (int y = 0; y < alpha.height(); y += 5)
        for (int x = 0; x < 2; ++x)
            p.fillRect(alpha.x() + x * kBar / 2, y, kBar / 2, 5,
                       ((y / 5 + x) % 2) ? QColor(200, 200, 200) : Qt::white);
    QColor opaque = m_color;
    opaque.setAlpha(255);
    QColor clear = m_color;
    clear.setAlpha(0);
    QLinearGradient alphas(alpha.topLeft(), alpha.bottomLeft());
    alphas.setColorAt(0, opaque);
    alphas.setColorAt(1, clear);
    p.fillRect(alpha, alphas);

    // Markers: a ring on the square, a line on each bar.
    p.setRenderHint(QPainter::Antialiasing);
    // Saturation 0..255 maps to the first through last pixel column. In a 134-pixel square,
    // saturation 255 gives sx = 133.
    const int sx = sq.left() + m_color.hsvSaturation() * (sq.width() - 1) / 255;
    const int sy = sq.top() + (255 - m_color.value()) * (sq.height() - 1) / 255;
    p.setPen(QPen(m_color.value() > 128 ? Qt::black : Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(sx, sy), 4, 4);
    p.setPen(QPen(Qt::black, 2));
    // Hue 0..359 maps to the bar's height, so hue 359 lands on the bottom pixel, matching pick's
    // 359 * fraction.
    const int hy = hue.top() + m_hue * (hue.height() - 1) / 359;
    p.drawLine(hue.left(), hy, hue.right(), hy);
    // Opacity is inverted: alpha 255 sits at the top, where the gradient is opaque.
    const int ay = alpha.top() + (255 - m_color.alpha()) * (alpha.height() - 1) / 255;
    p.drawLine(alpha.left(), ay, alpha.right(), ay);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(sq.adjusted(0, 0, -1, -1));
}

void TColorPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A press outside all three areas sets None, so moves are ignored until the next press inside
    // one.
    if (squareRect().contains(at))
        m_dragging = Part::Square;
    else if (hueRect().contains(at))
        m_dragging = Part::Hue;
    else if (alphaRect().contains(at))
        m_dragging = Part::Alpha;
    else
        m_dragging = Part::None;
    pick(at);
}

void TColorPanel::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        pick(event->position().toPoint());
}

void TColorPanel::mouseReleaseEvent(QMouseEvent*) { m_dragging = Part::None; }

void TColorPanel::pick(const QPoint& at) {
    auto fraction = [](int v, int from, int length) {
        // The divisor is length - 1 so that the last pixel gives exactly 1; for example, in a
        // height of 100, y = 99 gives 99/99. std::max(1, ...) avoids dividing by zero in a
        // one-pixel area.
        return std::clamp(double(v - from) / std::max(1, length - 1), 0.0, 1.0);
    };
    QColor next = m_color;
    switch (m_dragging) {
    case Part::Square: {
        const QRect sq = squareRect();
        const int s = qRound(255 * fraction(at.x(), sq.left(), sq.width()));
        // Value is inverted, so the top gives 255. The chosen hue and the current alpha are kept.
        const int v = qRound(255 * (1 - fraction(at.y(), sq.top(), sq.height())));
        next = QColor::fromHsv(m_hue, s, v, m_color.alpha());
        break;
    }
    case Part::Hue: {
        const QRect hue = hueRect();
        // Only the hue changes; saturation, value and alpha come from the current colour.
        m_hue = qRound(359 * fraction(at.y(), hue.top(), hue.height()));
        next = QColor::fromHsv(m_hue, m_color.hsvSaturation(), m_color.value(), m_color.alpha());
        break;
    }
    case Part::Alpha: {
        const QRect alpha = alphaRect();
        next.setAlpha(qRound(255 * (1 - fraction(at.y(), alpha.top(), alpha.height()))));
        break;
    }
    case Part::None:
        return;
    }
    commit(next);
}

void TColorPanel::commit(const QColor& color) {
    // Comparing ARGB values means a move that lands on the same colour still repaints but does not
    // emit.
    const bool changed = color.rgba() != m_color.rgba();
    m_color = color;
    update();
    if (changed)
        emit colorChanged(m_color);
}
