#include "platform/ui/StandardIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

namespace {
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
    QIconEngine* clone() const override { return new StandardIconEngine(*this); }
    QString key() const override { return QStringLiteral("StandardIconEngine"); }

private:
    const QIcon& icon() {
        if (!m_loaded) {
            m_icon = QApplication::style()->standardIcon(m_picture);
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
