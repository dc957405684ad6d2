/*
 * DeferredIconStyle answers each standardIcon request that has no style option with an icon whose
 * engine holds only the picture's enum. On the first paint, pixmap or size query, the engine asks
 * the application's style again with g_reading set, so the proxy passes the request to its base
 * style. The engine then keeps the real icon it gets back. A request that has an option goes
 * straight to the base style.
 */
#include "platform/ui/StandardIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

namespace {
// Set while a deferred picture is being read, so the style hands out the real one.
bool g_reading = false;

class StandardIconEngine : public QIconEngine {
public:
    explicit StandardIconEngine(QStyle::StandardPixmap picture) : m_picture(picture) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // The copy carries m_loaded and m_icon, so a clone made after first use reads nothing again.
    QIconEngine* clone() const override { return new StandardIconEngine(*this); }
    QString key() const override { return QStringLiteral("StandardIconEngine"); }

private:
    const QIcon& icon() {
        if (!m_loaded) {
            // Restoring the earlier value, not false, keeps the flag set for an outer read that is
            // still in progress when one read leads to another.
            const bool outer = g_reading;
            g_reading = true;
            // Only DeferredIconStyle reads the flag; any other application style answers here
            // directly.
            m_icon = QApplication::style()->standardIcon(m_picture);
            g_reading = outer;
            m_loaded = true;
        }
        return m_icon;
    }
    QStyle::StandardPixmap m_picture;
    QIcon m_icon;
    bool m_loaded = false;
};
} // namespace

QIcon StandardIcon(QStyle::StandardPixmap picture) {
    return QIcon(new StandardIconEngine(picture));
}

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap picture, const QStyleOption* option,
                                      const QWidget* widget) const {
    // A picture asked for with an option depends on it: read it now.
    if (g_reading || option)
        return QProxyStyle::standardIcon(picture, option, widget);
    return StandardIcon(picture);
}
