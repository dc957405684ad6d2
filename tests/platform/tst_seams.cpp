// The seams the tests answer through, and the reporter that keeps errors out of the event loop.

#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/Launcher.h"

#include <QDesktopServices>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

// Registered through QDesktopServices::setUrlHandler under the slot name "open", so every URL the
// launcher hands to the desktop is appended to urls and goes no further; the method must stay a
// slot because it is called by that name.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class SeamsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and every data row, so dialog answers, recorded
    // calls, the error hook and the reported messages of one test never carry into the next.
    void cleanup() {
        DialogSeam::reset();
        ErrorReporter::setHook(nullptr);
        ErrorReporter::clear();
    }
    void messageAnswerIsRecorded();
    void modalDriverRunsInsideTheDialogsLoop();
    void modalDriverThatForgetsToCloseDoesNotHang();
    void errorsEscapingHandlersAreReported();
    void launcherHandsOverOneUrl_data();
    void launcherHandsOverOneUrl();
    void launcherOpensOnlyKnownSchemes_data();
    void launcherOpensOnlyKnownSchemes();
    void clockCanBePinned();
    void messageBoxesShowPlainText_data();
    void messageBoxesShowPlainText();
};

// The answer callbacks stand in for the dialogs, and every call is recorded in order: the message
// box, the open prompt and the save prompt give records 0, 1 and 2. The file answer builds its
// path from the kind it is given, so an open prompt returns "/tmp/open" and a save prompt
// "/tmp/save".
void SeamsTest::messageAnswerIsRecorded() {
    DialogSeam::setMessageAnswer([](const QString&, int) { return int(mrYes); });
    QCOMPARE(MessageDlg("Delete it?", TMsgDlgType::mtWarning, mbYes | mbNo), int(mrYes));
    DialogSeam::setFileAnswer([](const QString& kind, const QString&) { return "/tmp/" + kind; });
    QCOMPARE(PromptOpenFileName(nullptr, "Pick", QString(), "A (*.a);;B (*.b)", "B (*.b)"),
             QString("/tmp/open"));
    QCOMPARE(PromptSaveFileName(nullptr, "Keep", QString(), "A (*.a);;B (*.b)"),
             QString("/tmp/save"));
    QCOMPARE(DialogSeam::records().size(), 3);
    QCOMPARE(DialogSeam::records()[0].text, QString("Delete it?"));
    QCOMPARE(DialogSeam::records()[0].buttons, mbYes | mbNo);
    // A copy of the second record, the open prompt, whose filter and chosen filter are passed
    // through unchanged.
    const DialogSeam::Record open = DialogSeam::records()[1];
    QCOMPARE(open.kind, QString("open"));
    QCOMPARE(open.text, QString("Pick"));
    QCOMPARE(open.filter, QString("A (*.a);;B (*.b)"));
    QCOMPARE(open.selectedFilter, QString("B (*.b)"));
    // Without a choice the dialog starts on the first filter.
    QCOMPARE(DialogSeam::records()[2].text, QString("Keep"));
    QCOMPARE(DialogSeam::records()[2].selectedFilter, QString("A (*.a)"));
}

// The driver is called while ShowModal has the dialog on screen, so it sees the dialog visible and
// modal. Clicking the one button runs accept, which gives ShowModal its Accepted result. The
// record of a modal dialog carries its object name as its text, here "Probe".
void SeamsTest::modalDriverRunsInsideTheDialogsLoop() {
    QDialog dialog;
    dialog.setObjectName("Probe");
    auto* ok = new QPushButton("OK", &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    bool wasVisible = false;
    DialogSeam::setModalDriver([&](QDialog* d) {
        wasVisible = d->isVisible() && d->isModal();
        // findChild returns the first QPushButton child, and the dialog holds only the OK button.
        d->findChild<QPushButton*>()->click();
    });
    QCOMPARE(ShowModal(&dialog), int(QDialog::Accepted));
    QVERIFY(wasVisible);
    QCOMPARE(DialogSeam::records().last().text, QString("Probe"));
}

// A driver that returns without closing the dialog must not leave ShowModal waiting, and the
// result is then Rejected.
void SeamsTest::modalDriverThatForgetsToCloseDoesNotHang() {
    QDialog dialog;
    DialogSeam::setModalDriver([](QDialog*) {});
    QCOMPARE(ShowModal(&dialog), int(QDialog::Rejected));
}

// Guarded returns false when its callable throws and true when it returns normally. Each message
// it reports also goes to the hook, which collects them in seen.
void SeamsTest::errorsEscapingHandlersAreReported() {
    QStringList seen;
    ErrorReporter::setHook([&](const QString& m) { seen.append(m); });
    // The exception text reaches the hook unchanged, embedded quotes included, as seen[0] shows
    // below.
    QVERIFY(!Guarded([] { throw std::runtime_error("Cannot open file \"x.cds\""); }));
    QVERIFY(Guarded([] {}));

    // A handler connected through guard() reports and the loop goes on.
    QTimer timer;
    timer.setSingleShot(true);
    // guard wraps the member function so that an exception thrown from the slot is caught and
    // reported, not left to escape into the event loop.
    struct Thrower : QObject {
        void fire() { throw std::runtime_error("from a timer"); }
    } thrower;
    QObject::connect(&timer, &QTimer::timeout, &thrower, guard(&thrower, &Thrower::fire));
    // A zero interval fires on the next pass of the event loop; QTRY_COMPARE keeps that loop
    // running until the second message arrives or the wait times out.
    timer.start(0);
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen[0], QString("Cannot open file \"x.cds\""));
    QCOMPARE(seen[1], QString("from a timer"));
    // reported() keeps the same messages as the hook, in the same order; cleanup empties it
    // afterwards.
    QCOMPARE(ErrorReporter::reported(), seen);
}

// Each row pairs a target with the one URL the handler must receive. The web row keeps its blank
// and semicolon inside a single URL, a "File:" prefix becomes a local file URL of the rest, and a
// bare path becomes a file URL.
void SeamsTest::launcherHandsOverOneUrl_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("web") << "https://www.example.com/a b?q=1;rm -rf"
                         << QUrl("https://www.example.com/a b?q=1;rm -rf");
    QTest::newRow("file prefix") << "File:/tmp/a.htm" << QUrl::fromLocalFile("/tmp/a.htm");
    QTest::newRow("plain path") << "/tmp/x y.txt" << QUrl::fromLocalFile("/tmp/x y.txt");
}

void SeamsTest::launcherHandsOverOneUrl() {
    QFETCH(QString, target);
    QFETCH(QUrl, expected);
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    QVERIFY(Launcher::Open(target));
    // The handlers are removed before the comparison, because a failing QCOMPARE returns early and
    // would otherwise leave the stack object catcher registered.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(scheme);
    // Exactly one URL, equal to the expected one, so the target is neither split nor opened twice.
    QCOMPARE(catcher.urls, QList<QUrl>{expected});
}

// A refused scheme is named in lower case even when the target writes it in capitals or after
// blanks; a target with no scheme is still opened.
void SeamsTest::launcherOpensOnlyKnownSchemes_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("refused"); // the scheme named in the refusal, empty when opened
    QTest::newRow("http") << "http://example.com/"
                          << "";
    QTest::newRow("https") << "https://example.com/"
                           << "";
    QTest::newRow("ftp") << "ftp://ftp.example.com/pub/"
                         << "";
    QTest::newRow("mailto") << "mailto:someone@example.com"
                            << "";
    QTest::newRow("file") << "file:///tmp/a.htm"
                          << "";
    QTest::newRow("capitals") << "HTTPS://example.com/"
                              << "";
    QTest::newRow("no scheme: the web") << "www.example.com"
                                        << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "javascript";
    QTest::newRow("javascript in capitals") << "JavaScript:alert(1)"
                                            << "javascript";
    QTest::newRow("javascript after blanks") << "  javascript:alert(1)"
                                             << "javascript";
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>"
                          << "data";
    QTest::newRow("vbscript") << "vbscript:msgbox(1)"
                              << "vbscript";
    QTest::newRow("ssh") << "ssh://host/"
                         << "ssh";
    QTest::newRow("smb") << "smb://server/share"
                         << "smb";
    QTest::newRow("about") << "about:blank"
                           << "about";
}

void SeamsTest::launcherOpensOnlyKnownSchemes() {
    QFETCH(QString, target);
    QFETCH(QString, refused);
    UrlCatcher catcher;
    // Every scheme of the table is caught, so nothing reaches the desktop either way.
    const QStringList schemes{"http", "https",    "ftp", "mailto", "file", "javascript",
                              "data", "vbscript", "ssh", "smb",    "about"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    QString error;
    // Open either returns true after handing the URL over or throws runtime_error naming the
    // scheme; error stays empty when it opened.
    try {
        QVERIFY(Launcher::Open(target));
    } catch (const std::runtime_error& e) {
        error = QString::fromStdString(e.what());
    }
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // Opened rows end with no error and exactly one URL caught, so a target without a scheme must
    // also become a URL of one of the caught schemes.
    if (refused.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(catcher.urls.size(), 1);
        return;
    }
    QVERIFY(catcher.urls.isEmpty());
    // A refused row reaches no handler, and the message quotes the scheme with its colon; the row
    // "JavaScript:alert(1)" must therefore mention "javascript:" in quotes.
    QVERIFY2(error.contains('"' + refused + ":\""), qPrintable(error));
}

void SeamsTest::clockCanBePinned() {
    const QDateTime at(QDate(2026, 1, 2), QTime(9, 25));
    // setNow pins the clock; passing a null QDateTime releases it, after which Now is again within
    // five seconds of the real time.
    Clock::setNow(at);
    QCOMPARE(Clock::Now(), at);
    Clock::setNow(QDateTime());
    QVERIFY(qAbs(Clock::Now().secsTo(QDateTime::currentDateTime())) < 5);
}


// Texts from outside (a sign-in return, a server's reply) reach the boxes: markup in them is
// shown as the characters it is, never drawn.
void SeamsTest::messageBoxesShowPlainText_data() {
    QTest::addColumn<bool>("reporter");
    QTest::newRow("message box") << false;
    QTest::newRow("error reporter") << true;
}

void SeamsTest::messageBoxesShowPlainText() {
    QFETCH(bool, reporter);
    const QString text = QStringLiteral("The sign-in was refused: <b>access_denied</b>");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Queued before the box opens, the zero-delay timer fires inside the box's own modal loop. It
    // finds the active QMessageBox, keeps the label whose text equals the input, and closes the
    // box with done so the blocking call returns. text() returns the source string under any
    // format, so the recorded format is what shows the markup was not drawn.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == text) {
                shown = label->text();
                format = label->textFormat();
            }
        }
        box->done(QMessageBox::Ok);
    });
    if (reporter)
        ErrorReporter::Report(text);
    else
        MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(SeamsTest)
#include "tst_seams.moc"
