#pragma once
// The style's standard pictures, read when they are first drawn rather than when the button is
// made, so that making the windows reads no picture file.

#include <QIcon>
#include <QProxyStyle>
#include <QStyle>

// An icon that asks the application's style for the picture on its first use.
QIcon StandardIcon(QStyle::StandardPixmap picture);

// Wraps a style so that the standard pictures it hands out (to calendars, message boxes, our own
// buttons) are read when first drawn. Reading the first picture makes the image reader load every
// image-format plugin, which would otherwise happen while the windows are made, before the
// log-in window can show.
class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit DeferredIconStyle(QStyle* base);
    QIcon standardIcon(StandardPixmap picture, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
