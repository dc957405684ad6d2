/*
 * Shows one of six tips at a time in a dialog kept above other windows. The constructor loads
 * every tip line into Memo2, and SetHelp copies the lines of the chosen tip from there into Memo1.
 * WkIndex holds the tip on view; each showing by the program resets it to 1, and the Next and Prev
 * buttons move it.
 */
#include "core/QuikStart.h"

#include "core/Corvel.h"
#include "core/HelpText.h"
#include "core/StyleFile.h"
#include "platform/ui/ErrorReporter.h"

#include <QShowEvent>

TQuikStart1* QuikStart1 = nullptr;

TQuikStart1::TQuikStart1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // The tips stay above the other windows.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Memo2->setPlainText(HelpText::TipLines().join(QLatin1Char('\n')));
    QTextOption centred(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->document()->setDefaultTextOption(centred);
    connect(NextBtn, &QPushButton::clicked, this, guard(this, &TQuikStart1::NextBtnClick));
    connect(PrevBtn, &QPushButton::clicked, this, guard(this, &TQuikStart1::PrevBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, guard(this, &TQuikStart1::CloseBtnClick));
}

void TQuikStart1::SetHelp(int n) {
    Memo1->clear();
    if (n < 1 || n > 6)
        return;
    // kTips counts from 0, so tip n reads entry n - 1; the range check above keeps that entry
    // between 0 and 5.
    Memo1->setPlainText(HelpText::LinesOf(Memo2, HelpText::kTips[n - 1]));
}

void TQuikStart1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TQuikStart1::FormShow() {
    ApplyStyleFile(this);
    // The tip keeps its large print under the style's own font size.
    Memo1->setStyleSheet(QStringLiteral("font-size: 16pt;"));
    WkIndex = 1;
    SetHelp(WkIndex);
}

void TQuikStart1::NextBtnClick() {
    // Next wraps from tip 6 back to tip 1, while Prev below stops at tip 1.
    WkIndex = WkIndex < 6 ? WkIndex + 1 : 1;
    SetHelp(WkIndex);
}

void TQuikStart1::PrevBtnClick() {
    if (WkIndex > 1)
        --WkIndex;
    SetHelp(WkIndex);
}

void TQuikStart1::CloseBtnClick() {
    hide();
}
