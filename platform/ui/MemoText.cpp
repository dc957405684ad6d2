#include "platform/ui/MemoText.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariant>

namespace MemoText {
namespace {

// The wrapping the memo had before it was first given a long run.
const char* const kUsualWrap = "usualWrapMode";
// Set while SetText runs: the wrapping is chosen already, and the document passes through
// states (emptied, then filled) that must not change it.
const char* const kSettingText = "settingText";

// Whether text holds a run without a blank longer than kLongRun.
bool holdsLongRun(QStringView text) {
    if (text.size() <= kLongRun)
        return false;
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongRun)
            return true;
    }
    return false;
}

bool holdsLongRun(const QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.length() > kLongRun && holdsLongRun(block.text()))
            return true;
    }
    return false;
}

QTextOption::WrapMode usualWrap(const QPlainTextEdit* memo) {
    const QVariant usual = memo->property(kUsualWrap);
    return usual.isValid() ? QTextOption::WrapMode(usual.toInt()) : memo->wordWrapMode();
}

QTextOption::WrapMode wrapFor(const QPlainTextEdit* memo, bool longRun) {
    return longRun ? QTextOption::WrapAnywhere : usualWrap(memo);
}

} // namespace

void KeepLongLinesFast(QPlainTextEdit* memo) {
    memo->setProperty(kUsualWrap, int(memo->wordWrapMode()));
    // Runs before the document lays out the change. Only a change that can have brought such a
    // run (a paste) or ended it (any change while one is held) is looked at; typing in
    // ordinary text costs nothing.
    QObject::connect(
        memo->document(), &QTextDocument::contentsChange, memo, [memo](int, int, int added) {
            if (memo->property(kSettingText).toBool() ||
                (added <= kLongRun && memo->wordWrapMode() == usualWrap(memo)))
                return;
            const QTextOption::WrapMode wanted = wrapFor(memo, holdsLongRun(memo->document()));
            if (memo->wordWrapMode() != wanted)
                memo->setWordWrapMode(wanted);
        });
}

void SetText(QPlainTextEdit* memo, const QString& text) {
    const QTextOption::WrapMode wanted = wrapFor(memo, holdsLongRun(text));
    memo->setProperty(kSettingText, true);
    if (memo->wordWrapMode() != wanted) {
        memo->clear(); // what it shows now is not laid out again in the other way
        memo->setWordWrapMode(wanted);
    }
    memo->setPlainText(text);
    memo->setProperty(kSettingText, false);
}
} // namespace MemoText
