#pragma once
// A small colour picker that sits inside a form: a saturation/value square, a hue bar and an
// opacity bar. The colour is an alpha-red-green-blue value; every change by the user emits
// colorChanged.

#include <QColor>
#include <QWidget>

class TColorPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit TColorPanel(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // Sets the colour without counting as the user's change (no colorChanged).
    void setColor(const QColor& color);
    quint32 argb() const { return m_color.rgba(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Part { None, Square, Hue, Alpha };
    QRect squareRect() const;
    QRect hueRect() const;
    QRect alphaRect() const;
    void pick(const QPoint& at);
    void commit(const QColor& color);

    QColor m_color{Qt::white};
    int m_hue = 0; // kept apart so that a grey keeps the hue the user chose
    Part m_dragging = Part::None;
};
