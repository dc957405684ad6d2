#include "platform/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void MoveOnScreen(QWidget* window, QPoint wanted) {
    const QScreen* screen = QGuiApplication::screenAt(wanted);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = window->frameGeometry().size();
        // The right and bottom edges first, so a window larger than the screen keeps its
        // top-left corner (and its title and first controls) on the screen.
        wanted.setX(qMax(area.left(), qMin(wanted.x(), area.right() + 1 - size.width())));
        wanted.setY(qMax(area.top(), qMin(wanted.y(), area.bottom() + 1 - size.height())));
    }
    window->move(wanted);
}
