#pragma once
// The style's standard pictures, read when they are first drawn rather than when the button is
// made, so that making the windows reads no picture file.

#include <QIcon>
#include <QStyle>

// An icon that asks the application's style for the picture on its first use.
QIcon StandardIcon(QStyle::StandardPixmap picture);
