#pragma once
// Calls a handler on every double click on a control that has no double-click signal of its
// own (an edit, a label).

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

class DoubleClickWatch : public QObject {
public:
    DoubleClickWatch(QWidget* control, std::function<void()> handler)
        : QObject(control), m_handler(std::move(handler)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick)
            m_handler();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};
