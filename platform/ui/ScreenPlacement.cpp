#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
QMargins marginsOf(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window's frame: its own once the window system has framed it, else that of another
// framed window of the program (the frame comes after the window is shown, and the placing
// happens before).
QMargins frameMargins(const QWidget* window) {
    const QMargins own = marginsOf(window);
    if (!own.isNull() || window->isVisible())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() ||
            other->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        const QMargins m = marginsOf(other);
        if (!m.isNull())
            return m;
    }
    return own;
}

const QScreen* screenOf(const QWidget* window) {
    const QRect frame(window->pos(), window->size());
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen;
}
} // namespace

void KeepOnScreen(QWidget* window) {
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins m = frameMargins(window);
    const QSize frame(m.left() + m.right(), m.top() + m.bottom());
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QSize outer = size + frame;
    // The right and bottom edges first, so a window larger than the screen keeps its top-left
    // corner (and its title and first controls) on the screen.
    QPoint at = window->pos(); // the frame's top-left corner
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    if (at != window->pos())
        window->move(at);
}

void MoveOnScreen(QWidget* window, QPoint wanted) {
    window->move(wanted);
    KeepOnScreen(window);
}
