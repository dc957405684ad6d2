// The editor panels follow the window's size.

#include "core/Corvel.h"
#include "support/testsupport.h"

#include <QScrollArea>
#include <QTest>
#include <cmath>

namespace {
// The width each of two side-by-side controls gets from a shared width: width / 2.0 rounded by
// std::nearbyint in the current rounding mode (ties to even by default), then one less so the pair
// plus a 2-pixel gap fits. So 200 gives 99, 301 gives 150.5 → 150 → 149, and 303 gives 151.5 → 152
// → 151.
int half(int width) {
    return int(std::nearbyint(width / 2.0)) - 1;
}

// The y just past the widget's lower edge, in its parent's coordinates, so a control placed g
// pixels under it has a y of bottom plus g.
int bottom(const QWidget* w) {
    return w->y() + w->height();
}

// Every control of the panel has a size; the names of those that have none.
QStringList withoutSize(QWidget* panel) {
    // Only direct children are checked. isHidden reads each child's own hidden flag, so a control
    // not explicitly hidden still counts when its panel is off screen. The list stays empty when
    // every such child has a positive width and height.
    QStringList names;
    for (QWidget* child : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden() && (child->width() <= 0 || child->height() <= 0))
            names.append(child->objectName());
    return names;
}
} // namespace

// One program, logged in once in initTestCase, serves every test. Each test picks a tab and a
// window size through showTabAt. Most tests end by going back to tab 0 at 1031x585, so the next
// test starts from the start size.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void panelsFollowWindow_data();
    void panelsFollowWindow();
    void halvingRule_data();
    void halvingRule();
    void tinyWindowKeepsMinimum();
    void memosStretchWithWindow_data();
    void memosStretchWithWindow();
    void emailTabControlsApart_data();
    void emailTabControlsApart();
    void pageListTakesRoom_data();
    void pageListTakesRoom();
    void zipErrorInsideWindow_data();
    void zipErrorInsideWindow();

private:
    // Switches the tab before resizing the window. The two passes of processEvents let events
    // posted while the first pass runs be handled too, before the caller measures anything.
    void showTabAt(int tab, const QSize& size);
    // The data root is declared before m_program, so it is destroyed after it. cleanupTestCase
    // also resets the program first, so the data root still exists while the program shuts down.
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<ProgramUnderTest> m_program;
};

void LayoutTest::initTestCase() {
    // The data root is made before the program, so the program starts against it. A failed log-in
    // fails the whole class, since no test here can run without the main window.
    m_root = std::make_unique<TempDataRoot>();
    m_program = std::make_unique<ProgramUnderTest>();
    QVERIFY(m_program->showAndLogIn());
}

void LayoutTest::cleanupTestCase() {
    m_program.reset();
    // The current directory is moved to the system temp folder before the data root is removed, so
    // the root is not the working directory while it is deleted.
    QDir::setCurrent(QDir::tempPath());
    m_root.reset();
}

void LayoutTest::showTabAt(int tab, const QSize& size) {
    Corvel1->TabControl1->setCurrentIndex(tab);
    Corvel1->resize(size);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void LayoutTest::panelsFollowWindow_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QSize>("size");
    // Three window sizes for each of the six tabs make 18 rows, named with one-based tab numbers.
    const QList<QSize> sizes = {{1031, 585}, {1366, 768}, {1211, 901}};
    for (int tab = 0; tab < 6; ++tab)
        for (const QSize& size : sizes)
            QTest::addRow("tab %d at %dx%d", tab + 1, size.width(), size.height()) << tab << size;
}

void LayoutTest::panelsFollowWindow() {
    QFETCH(int, tab);
    QFETCH(QSize, size);
    showTabAt(tab, size);
    auto* c = Corvel1;
    // Indexed by the zero-based tab, so tab 0 is measured on Panel1 and tab 5 on Panel6.
    const QFrame* panels[] = {c->Panel1, c->Panel2, c->Panel3, c->Panel4, c->Panel5, c->Panel6};
    const int w = panels[tab]->width();
    QVERIFY(w > 320);
    // From the second tab on, every child visible to the panel must end inside the panel's height,
    // and a failure names the child that sticks out. The first tab is checked only for widths.
    if (tab >= 1) {
        for (QWidget* child :
             panels[tab]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(panels[tab]))
                QVERIFY2(bottom(child) <= panels[tab]->height(), qPrintable(child->objectName()));
    }
    switch (tab) {
    case 0:
        // First tab: the edit, list and caption controls are 72 narrower than the panel, and the
        // two lines are 8 narrower. A panel 400 wide gives 328 and 392.
        for (QWidget* x : std::initializer_list<QWidget*>{c->CMBEdit1, c->LISTPTFLDR, c->Edit30,
                                                          c->Label3, c->Label45})
            QCOMPARE(x->width(), w - 72);
        QCOMPARE(c->Line1->width(), w - 8);
        QCOMPARE(c->Line2->width(), w - 8);
        break;
    case 1:
        // Second tab: the editor column is the panel width less 200, and paired controls each take
        // half of it with a 2-pixel gap. A panel 500 wide gives Edit6 300, CMBGROUP and Edit7 149
        // each, and each right-hand partner starting 151 further right.
        QCOMPARE(c->Edit6->width(), w - 200);
        QCOMPARE(c->CMBGROUP->width(), half(w - 200));
        QCOMPARE(c->CMBPRIORTY->x(), c->CMBGROUP->x() + c->CMBGROUP->width() + 2);
        QCOMPARE(c->Edit8->x(), c->Edit7->x() + half(w - 200) + 2);
        // The controls stack down the panel 2 pixels apart: the edits under Memo1, then the folder
        // list at a fixed 100 high. Label13 sits 2 below the list's top and Label47 2 below the
        // list's foot.
        QCOMPARE(c->Edit7->y(), bottom(c->Memo1) + 2);
        QCOMPARE(c->LISTUFLDR->y(), bottom(c->Edit7) + 2);
        QCOMPARE(c->LISTUFLDR->height(), 100);
        QCOMPARE(c->Label13->y(), c->LISTUFLDR->y() + 2);
        QCOMPARE(c->Label47->y(), bottom(c->LISTUFLDR) + 2);
        break;
    case 2:
        // Third tab: the same column and halving rule as the second tab. The folder list is fixed
        // at 110 high, with Label48 under it spanning the editor column.
        QCOMPARE(c->Edit12->width(), w - 200);
        QCOMPARE(c->Edit13->width(), half(w - 200));
        QCOMPARE(c->Edit16->x(), c->Edit13->x() + c->Edit13->width() + 2);
        QCOMPARE(c->Edit15->y(), bottom(c->Memo2) + 2);
        QCOMPARE(c->LISTPASFLDR->height(), 110);
        QCOMPARE(c->Label48->y(), bottom(c->LISTPASFLDR) + 2);
        QCOMPARE(c->Label48->width(), w - 200);
        break;
    case 3:
        // Fourth tab: the time and duration combos share the column in halves under Memo3. The
        // page list, the autorun switch and Label24 follow with gaps of 2, 2 and 6.
        QCOMPARE(c->Memo3->width(), w - 200);
        QCOMPARE(c->CMBTIME->width(), half(w - 200));
        QCOMPARE(c->CMBDURT->x(), c->CMBTIME->x() + half(w - 200) + 2);
        QCOMPARE(c->CMBTIME->y(), bottom(c->Memo3) + 2);
        QCOMPARE(c->ListBox1->y(), bottom(c->CMBTIME) + 2);
        QCOMPARE(c->CHKAUTORUN->y(), bottom(c->ListBox1) + 2);
        QCOMPARE(c->Label24->y(), bottom(c->CHKAUTORUN) + 6);
        break;
    case 4:
        QCOMPARE(c->Memo4->width(), w - 200);
        QVERIFY(c->ListBox2->height() >= 101); // room for its three buttons beside it
        // Fifth tab: the attachment list, Edit17 and CHKZIP follow Memo4 with gaps of 2, 2 and 5.
        // Label35 sits 2 below the switch, left-aligned with Label27 and ending where Edit17 ends.
        // The attach button is 50 below the list's top, and the delete button 3 below the save
        // button.
        QCOMPARE(c->ListBox2->y(), bottom(c->Memo4) + 2);
        QCOMPARE(c->Edit17->y(), bottom(c->ListBox2) + 2);
        QCOMPARE(c->CHKZIP->y(), bottom(c->Edit17) + 5);
        QCOMPARE(c->Label35->pos(), QPoint(c->Label27->x(), bottom(c->CHKZIP) + 2));
        QCOMPARE(c->Label35->x() + c->Label35->width(), c->Edit17->x() + c->Edit17->width());
        QCOMPARE(c->AttachBtn->y(), c->ListBox2->y() + 50);
        QCOMPARE(c->DellAttBtn->y(), bottom(c->SaveAttBtn) + 3);
        break;
    case 5:
        QCOMPARE(c->Memo5->width(), w - 200);
        QCOMPARE(c->LSTEMFLDR->y(), bottom(c->Memo5) + 5);
        // Never below 80, never longer than the rule gives, and the attachments under it.
        QVERIFY(c->LSTEMFLDR->height() >= 80);
        // The upper bound is the window height, less the top of Splitter6 in window coordinates,
        // less 150. A window 585 high with the splitter at 100 lets the list be at most 335 high.
        QVERIFY(c->LSTEMFLDR->height() <= c->height() - c->Splitter6->mapTo(c, QPoint()).y() - 150);
        // The attachments grid follows the folder list with a 6-pixel gap, and its caption is
        // aligned 2 below the list's top.
        QCOMPARE(c->Grid7->y(), bottom(c->LSTEMFLDR) + 6);
        QCOMPARE(c->Label38->y(), c->LSTEMFLDR->y() + 2);
        break;
    }
}

void LayoutTest::halvingRule_data() {
    QTest::addColumn<int>("editorWidth");
    QTest::addColumn<int>("halfWidth");
    // halfWidth is half(editorWidth). 300 and 301 both come to 149, because 150.5 ties to the even
    // 150.
    QTest::newRow("301: 150.5 rounds to 150") << 301 << 149;
    QTest::newRow("303: 151.5 rounds to 152") << 303 << 151;
    QTest::newRow("300") << 300 << 149;
}

void LayoutTest::halvingRule() {
    QFETCH(int, editorWidth);
    QFETCH(int, halfWidth);
    showTabAt(1, {1031, 585});
    // The splitter's two sizes keep their sum, and the panel side is set to editorWidth + 200. The
    // editor column, 200 narrower than Panel2, then comes out at exactly editorWidth; with 301 the
    // panel is 501 wide.
    const QList<int> sizes = Corvel1->Splitter2->sizes();
    Corvel1->Splitter2->setSizes({sizes[0] + sizes[1] - editorWidth - 200, editorWidth + 200});
    QCoreApplication::processEvents();
    // The panel must take the width exactly; otherwise the half widths below would be measured
    // against some other column.
    QCOMPARE(Corvel1->Panel2->width(), editorWidth + 200);
    QCOMPARE(Corvel1->Edit6->width(), editorWidth);
    QCOMPARE(Corvel1->CMBGROUP->width(), halfWidth);
    QCOMPARE(Corvel1->Edit7->width(), halfWidth);
}

// At 100x100 each panel must keep its 320 minimum width and give every shown control a size. It
// must scroll inside its QScrollArea rather than shrink.
void LayoutTest::tinyWindowKeepsMinimum() {
    for (int tab = 0; tab < 6; ++tab) {
        showTabAt(tab, {100, 100});
        QFrame* const panels[] = {Corvel1->Panel1, Corvel1->Panel2, Corvel1->Panel3,
                                  Corvel1->Panel4, Corvel1->Panel5, Corvel1->Panel6};
        QFrame* panel = panels[tab];
        QVERIFY(panel->width() >= 320);
        QVERIFY2(withoutSize(panel).isEmpty(), qPrintable(withoutSize(panel).join(' ')));
        // The panel scrolls in its place.
        auto* scroller = qobject_cast<QScrollArea*>(panel->parentWidget()->parentWidget());
        // The scroll area is two parents up from the panel. A panel with a minimum height must be
        // larger than the viewport in at least one direction, which is what makes the area scroll.
        QVERIFY(scroller);
        if (panel->minimumHeight() > 0)
            QVERIFY(scroller->viewport()->height() < panel->height() ||
                    scroller->viewport()->width() < panel->width());
    }
    // No error may be reported while shrinking through all six tabs.
    QVERIFY(m_program->errors().isEmpty());
    showTabAt(0, {1031, 585});
}

void LayoutTest::memosStretchWithWindow_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("memoGain"); // from 768 to 901 high
    // 133 is 901 - 768, and all of it goes to the memo where no list below shares it.
    QTest::newRow("BookMarks") << 1 << "Memo1" << 133;
    QTest::newRow("Passwords") << 2 << "Memo2" << 133;
    // The page list below takes (800 - 488) / 2 - (667 - 488) / 2 = 67 of it.
    QTest::newRow("Lists") << 3 << "Memo3" << 66;
    QTest::newRow("Email") << 4 << "Memo4" << 133;
    QTest::newRow("Saved EMail") << 5 << "Memo5" << 133;
}

// The tab's memo takes what the window gains in height: 183 more from 585 to 768 high, 133
// more from 768 to 901 (less what a list below it shares); and the panel's controls end at its
// foot at each size.
void LayoutTest::memosStretchWithWindow() {
    QFETCH(int, tab);
    QFETCH(QString, memo);
    QFETCH(int, memoGain);
    QFrame* const panels[] = {Corvel1->Panel1, Corvel1->Panel2, Corvel1->Panel3,
                              Corvel1->Panel4, Corvel1->Panel5, Corvel1->Panel6};
    // Heights at the three sizes in the order 585, 768 and 901 high, so index 0 is the start size.
    QList<int> memoHeights, panelHeights;
    for (const QSize& size : {QSize(1031, 585), QSize(1366, 768), QSize(1211, 901)}) {
        showTabAt(tab, size);
        auto* m = Corvel1->findChild<QWidget*>(memo);
        QVERIFY(m);
        memoHeights.append(m->height());
        panelHeights.append(panels[tab]->height());
        int lowest = 0;
        for (QWidget* child :
             panels[tab]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(panels[tab]))
                lowest = qMax(lowest, bottom(child));
        // The lowest visible control must end within the panel and no more than 12 above its foot.
        // A panel 808 high allows 796 to 808.
        QVERIFY2(lowest <= panels[tab]->height() && lowest >= panels[tab]->height() - 12,
                 qPrintable(QString("%1 of %2").arg(lowest).arg(panels[tab]->height())));
    }
    // The panel gains exactly the 133 the window gains from 768 to 901 high.
    QCOMPARE(panelHeights[2] - panelHeights[1], 133);
    QCOMPARE(memoHeights[2] - memoHeights[1], memoGain);
    // From the start size to 768 high the memo must grow, by at most the window's 183.
    QVERIFY2(memoHeights[1] > memoHeights[0], qPrintable(QString::number(memoHeights[0])));
    QVERIFY(memoHeights[1] - memoHeights[0] <= 183);
    showTabAt(0, {1031, 585});
}

void LayoutTest::emailTabControlsApart_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("start size") << QSize(1031, 585);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1211x901") << QSize(1211, 901);
}

// No control of the Email tab lies over another: the caption "Attachments:" is clear of the
// buttons beside the message, the date line and the zip error text clear of the zip switch.
void LayoutTest::emailTabControlsApart() {
    QFETCH(QSize, size);
    auto* c = Corvel1;
    // Label35 gets its error text and is shown before the layout runs, so the overlap check sees
    // it at that size. It is cleared and hidden again before the check, so a failure does not
    // leave it showing for later tests.
    c->Label35->setText("Could Not Create Zip File - Invalid Folder");
    c->Label35->show();
    showTabAt(4, size);
    QList<QWidget*> shown;
    for (QWidget* child : c->Panel5->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(c->Panel5))
            shown.append(child);
    // The controls that could collide must all be on show; otherwise an empty overlap list would
    // prove nothing.
    QVERIFY(shown.contains(c->Label32) && shown.contains(c->TEMailAddr) &&
            shown.contains(c->CHKZIP) && shown.contains(c->Label35));
    QStringList overlaps;
    // Each unordered pair of shown children is compared once, in panel coordinates.
    // QRect::intersects needs a shared pixel, so controls that merely touch edge to edge are not
    // counted.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                overlaps.append(shown[i]->objectName() + " over " + shown[j]->objectName());
    c->Label35->clear();
    c->Label35->hide();
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(", ")));
    showTabAt(0, {1031, 585});
}

// The "List Pages:" box takes half of the room the lists panel has beyond the 488 its controls
// were drawn for, the description above it the other half. The panel is 492, 675 and 808 high
// at these sizes and its rules work with 8 less (484, 667, 800): the box keeps its 50 at the
// start size, and gets (667 - 488) / 2 = 89 and (800 - 488) / 2 = 156 more at the others.
void LayoutTest::pageListTakesRoom_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pagesHeight");
    QTest::addColumn<int>("memoHeight");
    QTest::newRow("start size") << QSize(1031, 585) << 50 << 224;
    QTest::newRow("1366x768") << QSize(1366, 768) << 139 << 318;
    QTest::newRow("1211x901") << QSize(1211, 901) << 206 << 384;
}

void LayoutTest::pageListTakesRoom() {
    QFETCH(QSize, size);
    QFETCH(int, pagesHeight);
    QFETCH(int, memoHeight);
    showTabAt(3, size);
    auto* c = Corvel1;
    QCOMPARE(c->ListBox1->height(), pagesHeight);
    QCOMPARE(c->Memo3->height(), memoHeight);
    // The page list's top is the memo's top plus its height, a 2-pixel gap, the time combo's
    // height and another 2-pixel gap, so the combo row sits between them.
    QCOMPARE(c->ListBox1->y(), c->Memo3->y() + memoHeight + 2 + c->CMBTIME->height() + 2);
    QVERIFY(bottom(c->Label24) <= c->Panel4->height());
    // At the start size the page list has exactly the geometry the form gives it.
    if (size == QSize(1031, 585)) // where the form put them
        QCOMPARE(c->ListBox1->geometry(), QRect(150, 386, 369, 50));
    // A page takes one text line: more than six of them show at 1366x768.
    if (size.height() > 585)
        QVERIFY(c->ListBox1->height() > 6 * c->ListBox1->fontMetrics().height());
    showTabAt(0, {1031, 585});
}

void LayoutTest::zipErrorInsideWindow_data() {
    // The zip error is checked at the same three window sizes.
    emailTabControlsApart_data();
}

// A send whose zip file cannot be made says so under the zip switch, inside the window, at the
// start size too (the text is hidden until then).
void LayoutTest::zipErrorInsideWindow() {
    QFETCH(QSize, size);
    auto* c = Corvel1;
    showTabAt(4, size);
    // EMAIL_MODE is set to "R" before composing and set back to "R" after the check. The first
    // MSendBtn click composes and the second sends.
    c->EMAIL_MODE = "R";
    c->MSendBtn->click(); // compose
    c->Edit22->setText("bob@example.org");
    c->ListBox2->addItem(m_root->file("notes.txt"));
    c->CHKZIP->setChecked(true);
    c->Edit17->setText("bundle.zip"); // no folder: the zip file cannot be made
    c->MSendBtn->click();
    QCoreApplication::processEvents();
    // The error must be shown with its full text, which is longer than the one
    // emailTabControlsApart lays out.
    QVERIFY(c->Label35->isVisible());
    QCOMPARE(c->Label35->text(), QString("Could Not Create Zip File - Invalid Folder Location - "
                                         "Double Click to Locate"));
    auto* scroller = c->findChild<QScrollArea*>("Panel5Scroller");
    QVERIFY(scroller);
    // Positions are taken before the clean-up below hides Label35. The label must lie inside the
    // scroll area's viewport and inside the main window's rectangle, each worked out in its own
    // coordinates.
    const QRect shownAt(c->Label35->mapTo(scroller->viewport(), QPoint(0, 0)),
                        c->Label35->size());
    const QRect inWindow(c->Label35->mapTo(c, QPoint(0, 0)), c->Label35->size());
    const QRect window = c->rect();
    // The Email tab is reset and the start size restored before the checks. A failure here still
    // leaves later tests without the zip switch, attachment or error text.
    c->CHKZIP->setChecked(false);
    c->Edit17->clear();
    c->ListBox2->clear();
    c->Label35->clear();
    c->Label35->hide();
    c->EMAIL_MODE = "R";
    showTabAt(0, {1031, 585});
    QVERIFY2(scroller->viewport()->rect().contains(shownAt),
             qPrintable(QStringLiteral("%1,%2 %3x%4 in a view of height %5")
                            .arg(shownAt.x())
                            .arg(shownAt.y())
                            .arg(shownAt.width())
                            .arg(shownAt.height())
                            .arg(scroller->viewport()->height())));
    QVERIFY(window.contains(inWindow));
}

// QTEST_MAIN builds the application object and runs LayoutTest's private slots in declaration
// order. The included moc file supplies the Q_OBJECT code for the class defined in this .cpp.
QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
