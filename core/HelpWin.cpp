/*
 * Runs the one help window: Memo2 holds the whole help text, and the chosen topic's line range is
 * copied from it into the visible Memo1. SetUpWin picks the topic from the main window's active
 * tab, or from the help flags a dialog sets before calling ShowHelpWindow, and then clears those
 * flags. For a dialog, the window becomes one of the dialog's own windows so it takes input while
 * the dialog runs modally, and it is placed beside that dialog. When that dialog hides, the event
 * filter turns it back into a free window that keeps its topic. m_justShown stops the activation
 * that follows a showing from choosing the topic a second time.
 */
#include "core/HelpWin.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpText.h"
#include "core/Vantrel.h"
#include "platform/ui/DoubleClickWatch.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/ScreenPlacement.h"

#include <QFontInfo>
#include <QScreen>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>

// The destructor resets this to null only while it still points at the window being destroyed.
THelpWin1* HelpWin1 = nullptr;

namespace {
// Rows 0 to 7 open topics 1 to 8, row 8 toggles the icon legend instead of opening a topic, and
// row 9 opens topic 15.
const char* const kContents[] = {"Overview",    "Web Pages", "Passwords", "Lists",        "EMail",
                                 "Saved EMail", "Reports",   "Options",   "Icon Display", "About"};
constexpr int kIconDisplayEntry = 8;
constexpr int kAboutEntry = 9;
constexpr int kAboutTopic = 15;

// The pictures the editors' tool buttons show, in the order of the legend.
const QStyle::StandardPixmap kLegendPictures[] = {
    QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView, QStyle::SP_TrashIcon,
    QStyle::SP_DialogSaveButton,    QStyle::SP_DialogResetButton,      QStyle::SP_FileIcon,
    QStyle::SP_MediaPlay,           QStyle::SP_BrowserReload};

// Rounds halves to the even number, as the window's layout arithmetic does.
int roundEven(double value) {
    // nearbyint uses the current rounding mode, which by default rounds halves to even: 2.5 gives
    // 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}
} // namespace

THelpWin1::THelpWin1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->HELPWIN_FLG = true;
    // The full text stays in Memo2 so that SetHelp can cut any topic's lines out of it with
    // LinesOf.
    Memo2->setPlainText(HelpText::HelpLines().join(QLatin1Char('\n')));
    QTextOption centred(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->document()->setDefaultTextOption(centred);
    for (const char* entry : kContents)
        ListBox1->addItem(QString::fromLatin1(entry));
    ListBox1->setCurrentRow(0);

    Image9->setCursor(Qt::PointingHandCursor);
    Image9->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    // A double-click on the text makes its font one point larger.
    new DoubleClickWatch(Memo1->viewport(), [this] { Guarded([this] { Memo1DblClick(); }); });

    connect(ContentBtn, &QPushButton::clicked, this, guard(this, &THelpWin1::ContentBtnClick));
    connect(NextBtn, &QPushButton::clicked, this, guard(this, &THelpWin1::NextBtnClick));
    connect(PreviousBtn, &QPushButton::clicked, this, guard(this, &THelpWin1::PreviousBtnClick));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { Guarded([this] { ListBox1DblClick(); }); });
    // This gives the first pane 335 pixels and the second 153.
    Splitter1->setSizes({335, 528 - 40 - 335});
}

// Stops watching the owner so that the owner's events no longer reach a destroyed filter.
THelpWin1::~THelpWin1() {
    if (m_owner)
        m_owner->removeEventFilter(this);
    if (HelpWin1 == this)
        HelpWin1 = nullptr; // gone with the dialog it belonged to
}

void THelpWin1::SetOwner(QWidget* owner) {
    // Returning early matters because setParent hides the window; calling again with the same
    // owner leaves it shown.
    if (owner == m_owner)
        return;
    if (m_owner)
        m_owner->removeEventFilter(this);
    // A window of owner's takes input while owner runs modally. Changing the parent hides the
    // window; the caller shows it again, which chooses the topic.
    setParent(owner, windowFlags());
    m_owner = owner;
    if (owner)
        owner->installEventFilter(this);
}

// Each candidate is a frame rectangle tried in this order: right of owner, left, below, above. The
// first one that lies wholly within the available area wins, and the window is then moved by the
// frame's left and top margins. Example: owner's frame right edge 799 and help frame width 400
// give the candidate x 800, which fits only if the available right edge is at least 1199.
void THelpWin1::PlaceBeside(QWidget* owner) {
    const QScreen* screen = owner->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QRect asker = owner->frameGeometry();
    const QMargins frame(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    const QSize size = frameGeometry().size();
    const QPoint beside[] = {{asker.right() + 1, asker.top()},
                             {asker.left() - size.width(), asker.top()},
                             {asker.left(), asker.bottom() + 1},
                             {asker.left(), asker.top() - size.height()}};
    for (const QPoint& at : beside) {
        const QRect place(at, size);
        if (avail.contains(place)) {
            move(place.topLeft() + QPoint(frame.left(), frame.top()));
            KeepOnScreen(this); // a frame the window system adds later is counted too
            return;
        }
    }
    // No room beside it: the dialog and the help window side by side, as far as the screen goes.
    const int left =
        avail.left() + std::max(0, (avail.width() - asker.width() - size.width()) / 2);
    // std::max keeps the clamp's upper bound at or above its lower bound when the window is taller
    // than the available area; std::clamp needs lo <= hi.
    const int askerTop = std::clamp(asker.top(), avail.top(),
                                    std::max(avail.top(), avail.bottom() + 1 - asker.height()));
    const int helpTop = std::clamp(askerTop, avail.top(),
                                   std::max(avail.top(), avail.bottom() + 1 - size.height()));
    owner->move(left, askerTop);
    // The help window sits just right of the owner, but never past the screen's right edge, even
    // if that means overlapping the owner.
    move(QPoint(std::min(left + asker.width(), avail.right() + 1 - size.width()), helpTop) +
         QPoint(frame.left(), frame.top()));
    KeepOnScreen(owner);
    KeepOnScreen(this);
}

void ShowHelpWindow(QWidget* asker) {
    CreateOtherForms();
    if (!HelpWin1)
        return;
    QWidget* owner = asker ? asker->window() : nullptr;
    // Help asked for by the main window gets no owner, so the window stays a window of its own.
    if (owner == Corvel1)
        owner = nullptr;
    HelpWin1->SetOwner(owner);
    // When the window is already visible, show() runs the setVisible override, which chooses the
    // topic again. A first showing goes through showEvent and FormShow instead.
    HelpWin1->show();
    if (owner)
        HelpWin1->PlaceBeside(owner);
}

void THelpWin1::SetHelp(int n) {
    // The text is cleared before the range check, so an n outside 1 to 15 leaves an empty text.
    Memo1->clear();
    if (n < 1 || n > 15)
        return;
    Memo1->setPlainText(HelpText::LinesOf(Memo2, HelpText::kHelpTopics[n - 1]));
}

// Tabs 1 to 6 give topics 1 to 6, and 0 if none matches. Any set dialog flag overrides the tab;
// with both FRMOPTNS_FLG and FRMLOGIN_FLG set, the topic is 11. Every flag is then cleared, so the
// next request falls back to the tab.
void THelpWin1::SetUpWin() {
    int topic = 0;
    QWidget* const tabs[] = {Corvel1->TabItem1, Corvel1->TabItem2, Corvel1->TabItem3,
                             Corvel1->TabItem4, Corvel1->TabItem5, Corvel1->TabItem6};
    for (int i = 0; i < 6; ++i)
        if (Corvel1->TabControl1->currentWidget() == tabs[i])
            topic = i + 1;
    // The last set flag in this order wins.
    const std::pair<bool*, int> flags[] = {
        {&Globals->FRMPRNT_FLG, 7},     {&Globals->FRMOPTNS_FLG, 8},
        {&Globals->FRMRANGE_FLG, 9},    {&Globals->FRMEMLSET_FLG, 10},
        {&Globals->FRMLOGIN_FLG, 11},   {&Globals->FRMNEWUSER_FLG, 12},
        {&Globals->FRMCHGUSER_FLG, 13}, {&Globals->FRMEMLADDR_FLG, 14}};
    for (const auto& [flag, flagTopic] : flags)
        if (*flag)
            topic = flagTopic;
    SetHelp(topic);
    for (const auto& [flag, flagTopic] : flags)
        *flag = false;
    Memo1Paint();
}

void THelpWin1::setVisible(bool visible) {
    // Only a request to show while already visible is handled here; hiding and first showings go
    // to QDialog.
    if (visible && isVisible()) {
        // Asked for again, by a dialog's Help button for instance: the topic is chosen again
        // and the activation that follows keeps it.
        Guarded([this] { SetUpWin(); });
        m_justShown = true;
        raise();
        activateWindow();
        return;
    }
    QDialog::setVisible(visible);
}

void THelpWin1::showEvent(QShowEvent* event) {
    // The legend's pictures are read when the window first shows, not at program start.
    if (!m_picturesLoaded) {
        m_picturesLoaded = true;
        QLabel* const images[] = {Image1, Image2, Image3, Image4, Image5, Image6, Image7, Image8};
        for (int i = 0; i < 8; ++i)
            images[i]->setPixmap(style()->standardIcon(kLegendPictures[i]).pixmap(24, 24));
        Image9->setPixmap(style()->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(20, 20));
    }
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring from minimised, keep the topic, and so does a re-show
    // from the owner-closed path, which sets m_keepTopic.
    if (!event->spontaneous() && !m_keepTopic)
        Guarded([this] { FormShow(); });
}

void THelpWin1::FormShow() {
    // Places the window 20 pixels up and left of the main window before the topic is chosen.
    MoveOnScreen(this, Corvel1->pos() - QPoint(20, 20));
    SetUpWin();
    m_justShown = true;
}

void THelpWin1::FormActivate() {
    // The activation right after a showing only consumes the flag; later activations choose the
    // topic again, but only while MAC_FLG is set.
    if (m_justShown) {
        m_justShown = false;
        return;
    }
    if (Corvel1->MAC_FLG)
        SetUpWin();
}

bool THelpWin1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        Guarded([this] { FormActivate(); });
    return QDialog::event(event);
}

void THelpWin1::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Guarded([this] { FormResize(); });
}

void THelpWin1::FormResize() {
    ContentBtn->move(width() - ContentBtn->width() - 30, ContentBtn->y());
    // Example: width 600 and button width 80 give 300 - 40 - 9 = 251; width 601 gives 300.5, which
    // rounds to 300.
    NextBtn->move(roundEven(width() / 2.0) - roundEven(NextBtn->width() / 2.0) - 9, NextBtn->y());
    // The contents list lies over the left part of the text.
    Panel2->setGeometry(0, Splitter1->y(), Panel2->width(), Memo1->height());
}

void THelpWin1::ContentBtnClick() {
    if (Panel2->isVisible()) {
        Panel2->hide();
        ContentBtn->setText(QStringLiteral("Contents"));
    } else {
        ContentBtn->setText(QStringLiteral("Contents Off"));
        // The contents panel is sized to the text's current height before it appears.
        FormResize();
        Panel2->show();
        Panel2->raise();
    }
}

void THelpWin1::ListBox1DblClick() {
    const QListWidgetItem* item = ListBox1->currentItem();
    // A current row that is not selected counts as no choice.
    if (!item || !item->isSelected())
        return;
    const int entry = ListBox1->currentRow();
    if (entry == kIconDisplayEntry)
        Image9Click();
    else if (entry == kAboutEntry)
        SetHelp(kAboutTopic);
    else
        SetHelp(entry + 1);
}

void THelpWin1::NextBtnClick() {
    const QListWidgetItem* item = ListBox1->currentItem();
    // With no selected entry, Next starts at the first entry; at the last entry it does nothing.
    if (!item || !item->isSelected()) {
        ListBox1->setCurrentRow(0);
        ListBox1DblClick();
        return;
    }
    if (ListBox1->currentRow() >= ListBox1->count() - 1)
        return;
    ListBox1->setCurrentRow(ListBox1->currentRow() + 1);
    ListBox1DblClick();
}

void THelpWin1::PreviousBtnClick() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (!item || !item->isSelected() || ListBox1->currentRow() <= 0)
        return;
    ListBox1->setCurrentRow(ListBox1->currentRow() - 1);
    ListBox1DblClick();
}

void THelpWin1::Image9Click() {
    if (Panel1->isVisible()) {
        Panel1->hide();
        // Hiding the legend gives the whole splitter to the text; showing it gives the legend 250
        // pixels and the rest, less the handle, to the text.
        Splitter1->setSizes({height(), 0});
    } else {
        Panel1->show();
        Splitter1->setSizes({250, qMax(0, Splitter1->height() - 250 - Splitter1->handleWidth())});
    }
    FormResize();
}

void THelpWin1::Memo1DblClick() {
    QFont font = Memo1->font();
    // pointSizeF is -1 for a font sized in pixels, so the point size actually used is taken from
    // QFontInfo.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    font.setPointSizeF(size + 1);
    Memo1->setFont(font);
}

void THelpWin1::Memo1Paint() {
    const QColor colour = Corvel1->Edit2->palette().color(QPalette::Text);
    // This runs on every paint of Memo1's viewport, and setPalette would schedule another paint,
    // so the palette is set only when the colour differs.
    if (Memo1->palette().color(QPalette::Text) == colour)
        return;
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Text, colour);
    Memo1->setPalette(palette);
}

bool THelpWin1::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the owner through SetOwner(nullptr) hides this window because setParent does. It is
    // shown again with m_keepTopic set so that showEvent keeps the topic, and moved back to where
    // it was. Returning false lets the owner handle its own hide.
    if (watched == m_owner && event->type() == QEvent::Hide && !event->spontaneous()) {
        // Its dialog is closed: the window stays where it is, a window of its own again, with
        // the topic it shows.
        const bool shown = isVisible();
        const QPoint at = pos();
        SetOwner(nullptr);
        if (shown) {
            m_keepTopic = true;
            QDialog::setVisible(true);
            m_keepTopic = false;
            move(at);
        }
        return false;
    }
    if (watched == Image9 && event->type() == QEvent::MouseButtonRelease)
        Guarded([this] { Image9Click(); });
    else if (watched == Memo1->viewport() && event->type() == QEvent::Paint)
        Guarded([this] { Memo1Paint(); });
    return QDialog::eventFilter(watched, event);
}
