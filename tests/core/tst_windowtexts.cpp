// Every window the program shows, opened the way a user opens it: no caption of a button, box,
// label, group or tab is cut off at the default font, on any of the window's tabs.
// With VANTREL_SHOT_DIR set, each window (and each of its tabs) is also saved there as a picture.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/StylePalettes.h"
#include "core/Users.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// What a widget's own text needs beyond the room it has, as "name "text" needs w x h, has
// w x h"; empty when it fits.
QString cutText(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    auto overflow = [&](const QString& text, QSize need, QSize has) {
        if (need.width() <= has.width() && need.height() <= has.height())
            return QString();
        return QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
            .arg(w->objectName(), text)
            .arg(need.width())
            .arg(need.height())
            .arg(has.width())
            .arg(has.height());
    };
    auto textSize = [&](const QString& text) {
        return QSize(fm.horizontalAdvance(QString(text).remove(QLatin1Char('&'))), fm.height());
    };
    auto withIcon = [](QSize text, const QIcon& icon, QSize iconSize) {
        if (icon.isNull())
            return text;
        return QSize(text.width() + iconSize.width() + 4, qMax(text.height(), iconSize.height()));
    };

    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty())
            return QString();
        if (label->wordWrap()) {
            const int height = label->heightForWidth(label->width());
            return overflow(label->text(), QSize(label->width(), height), label->size());
        }
        return overflow(label->text(), label->sizeHint(), label->size());
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty())
            return QString();
        // The room inside the frame and the padding the style puts around the caption.
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        if (button->autoDefault() || button->isDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        return overflow(button->text(),
                        withIcon(textSize(button->text()), button->icon(), button->iconSize()),
                        room.size());
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* button = static_cast<QAbstractButton*>(w);
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const QRect room = button->style()->subElementRect(qobject_cast<QCheckBox*>(w)
                                                               ? QStyle::SE_CheckBoxContents
                                                               : QStyle::SE_RadioButtonContents,
                                                           &opt, button);
        return overflow(button->text(), textSize(button->text()), room.size());
    }
    if (auto* button = qobject_cast<QToolButton*>(w)) {
        if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return QString();
        return overflow(button->text(), button->sizeHint(), button->size());
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty())
            return QString();
        return overflow(box->title(), QSize(box->minimumSizeHint().width(), 0), box->size());
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->currentText().isEmpty() || combo->isEditable())
            return QString();
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.currentText = combo->currentText();
        opt.frame = combo->hasFrame();
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                          QStyle::SC_ComboBoxEditField, combo);
        return overflow(combo->currentText(),
                        withIcon(textSize(combo->currentText()),
                                 combo->itemIcon(combo->currentIndex()), combo->iconSize()),
                        room.size());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (!edit->text().isEmpty() || edit->placeholderText().isEmpty())
            return QString();
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        return overflow(edit->placeholderText(), QSize(textSize(edit->placeholderText()).width() + 4, 0),
                        QSize(room.width(), 1));
    }
    if (auto* bar = qobject_cast<QTabBar*>(w)) {
        QStringList cut;
        for (int i = 0; i < bar->count(); ++i) {
            const QString one =
                overflow(bar->tabText(i), textSize(bar->tabText(i)), bar->tabRect(i).size());
            if (!one.isEmpty())
                cut.append(one);
        }
        return cut.join(QStringLiteral("; "));
    }
    return QString();
}

QString g_shotDir;

// The texts cut off in the window as it is shown now, and on each page of each of its tab
// widgets; the window's picture is saved per page when asked for.
QStringList cutTexts(QWidget* window, const QString& name) {
    QStringList cut;
    auto inspect = [&](const QString& shot) {
        // A style sheet set while the window is shown resizes it in a few rounds of layout.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* w : widgets) {
            if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
                continue;
            const QString one = cutText(w);
            if (!one.isEmpty() && !cut.contains(one))
                cut.append(one);
        }
        if (!g_shotDir.isEmpty())
            window->grab().save(QDir(g_shotDir).filePath(shot + QStringLiteral(".png")));
    };
    inspect(name);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown || !tabs->isVisible())
                continue;
            tabs->setCurrentIndex(i);
            inspect(name + QLatin1Char('-') + tabs->objectName() + QString::number(i));
        }
        tabs->setCurrentIndex(shown);
    }
    return cut;
}

// The same in every look of the options dialog's list, each cut text named with its look.
QStringList cutTextsInEveryLook(QWidget* window, const QString& name) {
    QStringList cut;
    for (const StylePalette& look : StylePalettes::Table()) {
        const QString lookName = QString::fromLatin1(look.name);
        if (!StylePalettes::ApplyFile(Corvel1->STYLE_PATH + lookName)) {
            cut.append(lookName + ": not applied");
            continue;
        }
        for (const QString& one : cutTexts(window, name + QLatin1Char('-') + lookName))
            cut.append(lookName + ": " + one);
    }
    StylePalettes::ApplyStartLook();
    return cut;
}

} // namespace

class WindowTextsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { g_shotDir = qEnvironmentVariable("VANTREL_SHOT_DIR"); }
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void textsFit_data();
    void textsFit();
};

void WindowTextsTest::textsFit_data() {
    QTest::addColumn<QString>("window"); // the window's object name
    QTest::addColumn<QString>("opener"); // the main window's button that opens it
    // Shown by the start and the log-in themselves.
    QTest::newRow("log-in") << "TDBLogin1"
                            << "";
    QTest::newRow("main window") << "TCorvel1"
                                 << "";
    QTest::newRow("getting started") << "TQuikStart1"
                                     << "";
    QTest::newRow("new user") << "TNewUser1"
                              << "TNewUserBtn";
    QTest::newRow("users") << "TUsers1"
                           << "TUserBtn";
    QTest::newRow("change password") << "TUserUpd1"
                                     << "TUserBtn";
    QTest::newRow("options") << "TSetOptn1"
                             << "TOptionBtn";
    QTest::newRow("help") << "THelpWin1"
                          << "THelpBtn";
    QTest::newRow("add URL") << "TADDUrl1"
                             << "TAddBtn";
    QTest::newRow("HTML extract") << "THtmlExt1"
                                  << "TUPictBtn";
    QTest::newRow("EMail setup") << "TEMailSet1"
                                 << "MSetUpBtn";
    QTest::newRow("address book") << "TEMailAddr1"
                                  << "TEMailAddr";
    QTest::newRow("saved mail range") << "TEMailRng1"
                                      << "TSEMRngBtn";
    QTest::newRow("add folder") << "TAddFolder1"
                                << ""; // no control opens it yet
}

void WindowTextsTest::textsFit() {
    QFETCH(QString, window);
    QFETCH(QString, opener);
    const QString name = QTest::currentDataTag();
    TempDataRoot root;
    ProgramUnderTest program;
    QStringList cut;
    bool inspected = false;
    // A modal window is looked at inside its own loop, then closed as cancelled; the log-in
    // dialog is confirmed so that the log-in goes on.
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        if (dialog->objectName() == window) {
            cut = cutTextsInEveryLook(dialog, name);
            inspected = true;
        }
        if (auto* users = qobject_cast<TUsers1*>(dialog); users && window == "TUserUpd1") {
            // Change on the logged-in user: the log-in, then the change-password dialog.
            users->TreeView1->setCurrentItem(users->TreeView1->topLevelItem(0));
            users->TreeView1->topLevelItem(0)->setSelected(true);
            users->ChgBtn->click();
        }
        if (dialog == DBLogin1)
            DBLogin1->OKBtn->click();
        else
            dialog->reject();
    });
    QVERIFY(program.showAndLogIn());

    if (!inspected) {
        if (!opener.isEmpty()) {
            auto* button = Corvel1->findChild<QAbstractButton*>(opener);
            QVERIFY(button);
            button->setEnabled(true); // "Add" is enabled once a page was opened from favorites
            button->click();
        }
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == window)
                shown = top;
        QVERIFY(shown);
        if (!inspected) {
            if (opener.isEmpty())
                shown->show();
            QVERIFY(shown->isVisible());
            cut = cutTextsInEveryLook(shown, name);
            inspected = true;
        }
    }
    QVERIFY(inspected);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors().join(QLatin1Char('\n'))));
}

QTEST_MAIN(WindowTextsTest)
#include "tst_windowtexts.moc"
