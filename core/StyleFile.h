#pragma once

class QWidget;

// Gives a window the style sheet of the main window's style file, when that file exists.
void ApplyStyleFile(QWidget* window);
