#pragma once
// Keeps the program's windows on the screen: a window placed at a wanted point, or sized, is
// shifted (and, when larger than the screen, made smaller) so that its whole frame, title bar
// included, lies inside the screen's available area.

#include <QPoint>

class QWidget;

// Moves the window's frame to the wanted point, then keeps it on the screen there.
void MoveOnScreen(QWidget* window, QPoint wanted);
// Keeps the window's frame inside the available area of the screen it is on (the screen under
// its centre, else the primary one): moved as little as needed, made smaller (never below its
// minimum size) when it is larger than that area.
void KeepOnScreen(QWidget* window);
