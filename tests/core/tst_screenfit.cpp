// Windows on a 1366x768 screen: every window the program places stays inside the screen's
// available area, and the file dialog's tool buttons have room for their pictures in every look.

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/HelpWin.h"
#include "core/SetOptions.h"
#include "core/StylePalettes.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QFileDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

namespace {
QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The part of a button that its picture changes: the button drawn with and without it.
QRect pictureRect(QToolButton* button) {
    const QIcon icon = button->icon();
    const QImage with = button->grab().toImage();
    button->setIcon(QIcon());
    const QImage without = button->grab().toImage();
    button->setIcon(icon);
    QRect changed;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}
} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void screenIs1366x768();
    void helpBesideLogInStaysOnScreen_data();
    void helpBesideLogInStaysOnScreen();
    void optionsDialogStaysOnScreen_data();
    void optionsDialogStaysOnScreen();
    void fileDialogButtonsShowTheirPictures_data();
    void fileDialogButtonsShowTheirPictures();
};

void ScreenFitTest::screenIs1366x768() {
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
}

void ScreenFitTest::helpBesideLogInStaysOnScreen_data() {
    QTest::addColumn<QPoint>("mainAt");
    QTest::newRow("top left") << QPoint(0, 0);
    QTest::newRow("middle") << QPoint(300, 150);
    QTest::newRow("low right") << QPoint(700, 400);
}

// The log-in's Help: the help window beside the log-in dialog, both wholly on the screen.
void ScreenFitTest::helpBesideLogInStaysOnScreen() {
    QFETCH(QPoint, mainAt);
    TempDataRoot root;
    ProgramUnderTest program;
    QRect help, login;
    DialogSeam::setModalDriver([&](QDialog* dialog) {
        if (dialog != DBLogin1)
            return;
        DBLogin1->HelpBtn->click();
        QTest::qWait(50);
        help = HelpWin1->frameGeometry();
        login = DBLogin1->frameGeometry();
        DBLogin1->OKBtn->click();
    });
    Corvel1->move(mainAt);
    QVERIFY(program.showAndLogIn());
    QVERIFY(help.isValid());
    QVERIFY2(available().contains(help), qPrintable(QString("help %1,%2 %3x%4")
                                                        .arg(help.x())
                                                        .arg(help.y())
                                                        .arg(help.width())
                                                        .arg(help.height())));
    QVERIFY(available().contains(login));
    QVERIFY(!help.intersects(login));
}

void ScreenFitTest::optionsDialogStaysOnScreen_data() {
    QTest::addColumn<QPoint>("mainAt");
    QTest::newRow("top left") << QPoint(0, 0);
    QTest::newRow("middle") << QPoint(200, 120);
    QTest::newRow("low") << QPoint(100, 300);
}

void ScreenFitTest::optionsDialogStaysOnScreen() {
    QFETCH(QPoint, mainAt);
    TempDataRoot root;
    ProgramUnderTest program;
    QVERIFY(program.showAndLogIn());
    Corvel1->move(mainAt);
    QTest::qWait(20);
    // The dialog is made when first asked for, beside where the main window stands then.
    delete SetOptn1;
    SetOptn1 = new TSetOptn1;
    Corvel1->TOptionBtn->click();
    QVERIFY(SetOptn1->isVisible());
    QTest::qWait(20);
    const QRect frame = SetOptn1->frameGeometry();
    QVERIFY2(available().contains(frame), qPrintable(QString("options %1,%2 %3x%4")
                                                         .arg(frame.x())
                                                         .arg(frame.y())
                                                         .arg(frame.width())
                                                         .arg(frame.height())));
    // Its buttons at the bottom are reachable.
    QVERIFY(
        available().contains(SetOptn1->OKBtn->mapToGlobal(SetOptn1->OKBtn->rect().bottomRight())));
}

void ScreenFitTest::fileDialogButtonsShowTheirPictures_data() {
    QTest::addColumn<QString>("look");
    for (const StylePalette& p : StylePalettes::Table())
        QTest::newRow(p.name) << QString(p.name);
}

// Back, forward, parent folder, new folder and the two view buttons beside "Look in:".
void ScreenFitTest::fileDialogButtonsShowTheirPictures() {
    QFETCH(QString, look);
    QVERIFY(StylePalettes::ApplyFile(QCoreApplication::applicationDirPath() + "/Styles/" + look));
    const auto startLook = qScopeGuard([] { StylePalettes::ApplyStartLook(); });
    QFileDialog dialog(nullptr, "Select Icon or Picture", QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    int buttons = 0;
    for (QToolButton* button : dialog.findChildren<QToolButton*>()) {
        if (!button->isVisible() || button->icon().isNull())
            continue;
        ++buttons;
        const QRect picture = pictureRect(button);
        // A 16-pixel picture keeps most of its size (the arrows leave a margin of their own).
        QVERIFY2(picture.width() >= 10 && picture.height() >= 10,
                 qPrintable(QString("%1: %2x%3 in %4x%5")
                                .arg(button->objectName())
                                .arg(picture.width())
                                .arg(picture.height())
                                .arg(button->width())
                                .arg(button->height())));
    }
    QCOMPARE(buttons, 6);
}

// A screen of 1366x768 on the offscreen platform.
int main(int argc, char** argv) {
    QTemporaryFile config(QDir::tempPath() + "/screenfit-XXXXXX.json");
    if (!config.open())
        return 2;
    config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,
                   "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
