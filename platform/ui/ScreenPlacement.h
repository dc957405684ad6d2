#pragma once
// Places a window at a wanted point, shifted just enough that it stays on the screen there.

#include <QPoint>

class QWidget;

void MoveOnScreen(QWidget* window, QPoint wanted);
