/*
 * Loads the chosen style file into one window's style sheet; a missing or unreadable file changes
 * nothing.
 */
#include "core/StyleFile.h"

#include "core/Corvel.h"

#include <QFile>
#include <QWidget>

void ApplyStyleFile(QWidget* window) {
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    if (style.exists() && style.open(QIODevice::ReadOnly))
        window->setStyleSheet(QString::fromUtf8(style.readAll()));
}
