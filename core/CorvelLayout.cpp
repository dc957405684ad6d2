// The editor panels of the six tabs: their controls stretch and move with the panel's size.

#include "core/Corvel.h"

#include "platform/ui/ErrorReporter.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <cmath>

namespace {
// Below these sizes the rules would leave controls without room: a panel keeps at least this
// size, and its tab scrolls it.
constexpr int kMinPanelWidth = 320;
constexpr int kMinPanelHeight[6] = {0, 360, 400, 320, 415, 405};
// The lists tab's panel height its controls were drawn for, and the page list's height there.
constexpr int kListsDrawnHeight = 488;
constexpr int kPageListHeight = 50;

// A control's half: its width halved, rounded to the nearest whole number (halves to the
// even one), less 1.
int half(const QWidget* control) {
    return int(std::nearbyint(control->width() / 2.0)) - 1;
}

void setWidth(QWidget* control, int width) {
    control->resize(qMax(1, width), control->height());
}

void setHeight(QWidget* control, int height) {
    control->resize(control->width(), qMax(1, height));
}

void setX(QWidget* control, int x) {
    control->move(x, control->y());
}

void setY(QWidget* control, int y) {
    control->move(control->x(), y);
}

int bottom(const QWidget* control) {
    return control->y() + control->height();
}

// Two controls side by side, each width wide, 2 apart.
void sideBySide(QWidget* left, QWidget* right, int width) {
    setWidth(left, width);
    setWidth(right, width);
    setX(right, left->x() + left->width() + 2);
}

// Two controls in one row at y.
void rowAt(QWidget* first, QWidget* second, int y) {
    setY(first, y);
    setY(second, y);
}

// The lowest bottom of the panel's shown controls.
int lowestBottom(const QWidget* panel) {
    int lowest = 0;
    for (const QWidget* child :
         panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(panel))
            lowest = qMax(lowest, bottom(child));
    return lowest;
}

// Lays out a panel by rules written against its height. The controls above the stretching
// ones sit lower in this window than the rules' constants allow for, so the rules get the
// height less that difference and the lowest control ends just inside the panel; the panel
// keeps room for the rules' smallest height.
void fitRules(QWidget* panel, int minHeight, const std::function<void(int w, int h)>& rules) {
    const int w = qMax(panel->width(), kMinPanelWidth);
    const int h = qMax(panel->height(), minHeight);
    rules(w, h);
    const int over = lowestBottom(panel) + 4 - panel->height();
    if (over > 0) {
        panel->setMinimumHeight(qMax(panel->minimumHeight(), minHeight + over));
        rules(w, qMax(h - over, minHeight));
    }
}

// Runs a panel's layout routine whenever the panel changes size, or (showing) whenever the
// control watched is shown or hidden.
class PanelResizeWatch : public QObject {
public:
    PanelResizeWatch(QWidget* watched, std::function<void()> layout, bool showing = false)
        : QObject(watched), m_layout(std::move(layout)), m_showing(showing) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (m_showing ? type == QEvent::Show || type == QEvent::Hide : type == QEvent::Resize)
            Guarded(m_layout);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_layout;
    bool m_showing;
};
} // namespace

void TCorvel1::ConnectLayout() {
    QFrame* const panels[] = {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6};
    void (TCorvel1::*const routines[])() = {&TCorvel1::ResizePanel1, &TCorvel1::ResizePanel2,
                                            &TCorvel1::ResizePanel3, &TCorvel1::ResizePanel4,
                                            &TCorvel1::ResizePanel5, &TCorvel1::ResizePanel6};
    for (int i = 0; i < 6; ++i) {
        QFrame* panel = panels[i];
        // The panel sits in a scroller in its splitter's place.
        auto* splitter = qobject_cast<QSplitter*>(panel->parentWidget());
        if (splitter) {
            const int index = splitter->indexOf(panel);
            auto* scroller = new QScrollArea;
            scroller->setObjectName(panel->objectName() + QStringLiteral("Scroller"));
            scroller->setFrameShape(QFrame::NoFrame);
            scroller->setWidgetResizable(true);
            splitter->insertWidget(index, scroller);
            scroller->setWidget(panel);
        }
        panel->setMinimumSize(kMinPanelWidth, kMinPanelHeight[i]);
        new PanelResizeWatch(panel, [this, routine = routines[i]] { (this->*routine)(); });
    }
    // The date line and the zip error text are hidden until there is something to tell: when
    // they appear the rules make room for them.
    new PanelResizeWatch(Label35, [this] { ResizePanel5(); }, true);
}

void TCorvel1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Guarded([this] { FormResize(); });
}

void TCorvel1::FormResize() {
    QWidget* const tabs[] = {TabItem1, TabItem2, TabItem3, TabItem4, TabItem5, TabItem6};
    void (TCorvel1::*const routines[])() = {&TCorvel1::ResizePanel1, &TCorvel1::ResizePanel2,
                                            &TCorvel1::ResizePanel3, &TCorvel1::ResizePanel4,
                                            &TCorvel1::ResizePanel5, &TCorvel1::ResizePanel6};
    for (int i = 0; i < 6; ++i)
        if (TabControl1->currentWidget() == tabs[i])
            (this->*routines[i])();
}

void TCorvel1::ResizePanel1() {
    const int w = qMax(Panel1->width(), kMinPanelWidth);
    for (QWidget* c : std::initializer_list<QWidget*>{CMBEdit1, LISTPTFLDR, CMBGROUP1, Edit2,
                                                      CMBSEARCHENG, Edit3, Edit30, Label3, Label4,
                                                      Label5, Label8, Label43, Label44, Label45})
        setWidth(c, w - 72);
    setWidth(Line1, w - 8);
    setWidth(Line2, w - 8);
}

void TCorvel1::ResizePanel2() {
    fitRules(Panel2, kMinPanelHeight[1], [this](int w, int h) {
        for (QWidget* c : {Edit4, Edit5, Edit6})
            setWidth(c, w - 200);
        sideBySide(CMBGROUP, CMBPRIORTY, half(Edit6));
        for (QWidget* c : std::initializer_list<QWidget*>{LISTUFLDR, Label47, Memo1})
            setWidth(c, w - 200);
        sideBySide(Edit7, Edit8, half(Edit6));
        setHeight(Memo1, h - 300);
        rowAt(Edit7, Edit8, bottom(Memo1) + 2);
        setY(LISTUFLDR, bottom(Edit8) + 2);
        setHeight(LISTUFLDR, h - Memo1->height() - 200);
        setY(Label12, Edit7->y() + 2);
        setY(LISTUFLDR, bottom(Edit7) + 2);
        setY(Label13, LISTUFLDR->y() + 2);
        setY(Label47, bottom(LISTUFLDR) + 2);
    });
}

void TCorvel1::ResizePanel3() {
    fitRules(Panel3, kMinPanelHeight[2], [this](int w, int h) {
        for (QWidget* c : {Edit9, Edit10, Edit11, Edit12})
            setWidth(c, w - 200);
        sideBySide(CMBGROUP2, CMBPRIORTY2, half(Edit9));
        setWidth(LISTPASFLDR, w - 200);
        setWidth(Memo2, w - 200);
        sideBySide(Edit13, Edit14, half(Edit9));
        setWidth(Edit15, half(Edit9));
        setWidth(Edit16, half(Edit9));
        setX(Edit16, Edit14->x());
        setHeight(Memo2, h - 340);
        rowAt(Edit15, Edit16, bottom(Memo2) + 2);
        setY(LISTPASFLDR, bottom(Edit15) + 2);
        setHeight(LISTPASFLDR, h - Memo2->height() - 230);
        setY(Label28, Memo2->y() + 2);
        setY(Label20, Edit15->y() + 2);
        setY(Label21, LISTPASFLDR->y() + 2);
        setY(Label48, bottom(LISTPASFLDR) + 2);
        setWidth(Label48, LISTPASFLDR->width());
    });
}

void TCorvel1::ResizePanel4() {
    fitRules(Panel4, kMinPanelHeight[3], [this](int w, int h) {
        setWidth(Edit29, w - 200);
        setWidth(Edit18, w - 200);
        sideBySide(CMBGROUP3, CMBPRIORTY3, half(Edit29));
        // What the panel has beyond the height its controls were drawn for is shared: the
        // page list takes half of it, the description the rest.
        const int pagesGain = qMax(0, h - kListsDrawnHeight) / 2;
        setWidth(Memo3, w - 200);
        setHeight(Memo3, h - 260 - pagesGain);
        sideBySide(CMBTIME, CMBDURT, half(Edit29));
        rowAt(CMBDURT, CMBTIME, bottom(Memo3) + 2);
        setWidth(ListBox1, w - 200);
        setHeight(ListBox1, kPageListHeight + pagesGain);
        setY(ListBox1, bottom(CMBTIME) + 2);
        setY(CHKAUTORUN, bottom(ListBox1) + 2);
        setY(Label24, bottom(CHKAUTORUN) + 6);
        // Their labels stay beside them.
        setY(Label29, CMBTIME->y() + 2);
        setY(Label30, ListBox1->y() + 2);
        setWidth(Label24, w - 200);
    });
}

void TCorvel1::ResizePanel5() {
    fitRules(Panel5, kMinPanelHeight[4], [this](int w, int h) {
        for (QWidget* c :
             std::initializer_list<QWidget*>{Edit17, Edit21, Edit22, Edit23, Edit24, Memo4})
            setWidth(c, w - 200);
        // The message ends no higher than the buttons beside it, so that the attachments'
        // caption below starts clear of them.
        int besideMessage = 0;
        for (const QWidget* c : std::initializer_list<const QWidget*>{DellMsgBtn, TSaveMailBtn,
                                                                      ViewBtn, TEMailAddr})
            if (c && c->isVisibleTo(Panel5))
                besideMessage = qMax(besideMessage, bottom(c));
        setHeight(Memo4, qMax(h - 355, besideMessage - Memo4->y()));
        setWidth(ListBox2, w - 200);
        setY(ListBox2, bottom(Memo4) + 2);
        rowAt(AttachBtn, SaveAttBtn, ListBox2->y() + 50);
        setY(DellAttBtn, bottom(SaveAttBtn) + 3);
        // The attachment list is as tall as its buttons beside it, at least.
        setHeight(ListBox2, qMax(h - Memo4->height() - 200, bottom(DellAttBtn) - ListBox2->y()));
        setY(Edit17, bottom(ListBox2) + 2);
        setY(Label32, ListBox2->y() + 5);
        setY(CHKZIP, bottom(Edit17) + 5);
        // The date line and the zip error text go under the check box, clear of its caption:
        // one line from the column of captions (free there) to the fields' right edge, so that
        // they show inside the panel at the start size too, where the rules have no room left.
        Label35->setGeometry(Label27->x(), bottom(CHKZIP) + 2,
                             Edit17->x() + Edit17->width() - Label27->x(),
                             Label35->fontMetrics().height() + 2);
        setY(Label27, Edit17->y() + 5);
    });
}

void TCorvel1::ResizePanel6() {
    // The editor's fields are made with the saved-mail tab; until then there is nothing to lay out.
    if (!Memo5)
        return;
    fitRules(Panel6, kMinPanelHeight[5], [this](int w, int h) {
        for (QWidget* c : std::initializer_list<QWidget*>{Edit25, Edit26, Edit27, Edit28, Memo5})
            setWidth(c, w - 200);
        setHeight(Memo5, h - 345);
        setY(LSTEMFLDR, bottom(Memo5) + 5);
        setWidth(LSTEMFLDR, w - 200);
        setY(Label38, LSTEMFLDR->y() + 2); // its label stays beside it
        // The attachments follow the folder list, which ends where they still fit in the panel.
        const int splitterY = Splitter6->mapTo(this, QPoint(0, 0)).y();
        const int room = Panel6->height() - 4 - Grid7->height() - 6 - LSTEMFLDR->y();
        setHeight(LSTEMFLDR, qMax(80, qMin(height() - splitterY - 150, room)));
        setY(Grid7, bottom(LSTEMFLDR) + 6);
        setWidth(Grid7, w - 200);
        setY(TSIcon2Btn, Grid7->y());
        setY(ViewMsgBtn, bottom(TSIcon2Btn) + 4);
    });
}
