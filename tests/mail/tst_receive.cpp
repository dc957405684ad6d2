// Receiving mail on the "Email" tab against a private Dovecot on 127.0.0.1 (plain on a free
// port, implicit TLS on 995 with a test authority), and against a scripted server in this file
// for a server that goes silent or drops a message half way: the message list, showing a
// message with its attachments, deleting on the server, the recount before a delete, the
// failures the user must be told about, and the change of user.

#include "core/Corvel.h"
#include "core/NewUser.h"
#include "platform/ui/Dialogs.h"
#include "support/mailfixture.h"
#include "support/mailpeers.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("secret");

// A POP3 server for one client: it either never says a word, or answers the log-in, the
// headers of two messages and the first message, and then drops the connection half way
// through the second, or gives the second as 60 MB (and refuses it, should it be asked for).
enum class Script { Silent, DropMidMessage, HugeSecond };

ScriptedPop3Server::Script answers(Script script) {
    using Then = ScriptedPop3Server::Then;
    if (script == Script::Silent)
        return {};
    return [script](const QByteArray& command) -> ScriptedPop3Server::Answer {
        if (command == "LIST")
            return {script == Script::HugeSecond ? "+OK\r\n1 120\r\n2 62914560\r\n.\r\n"
                                                 : "+OK\r\n1 120\r\n2 120\r\n.\r\n"};
        if (command == "LIST 1")
            return {"+OK 1 120\r\n"};
        if (command == "LIST 2" && script == Script::HugeSecond)
            return {"+OK 2 62914560\r\n"};
        if (command == "RETR 2" && script == Script::HugeSecond)
            return {"-ERR the size given by LIST was not looked at\r\n"};
        if (command.startsWith("CAPA"))
            return {"+OK\r\nUSER\r\n.\r\n"};
        if (command.startsWith("STAT"))
            return {"+OK 2 240\r\n"};
        if (command.startsWith("TOP"))
            return {"+OK\r\nFrom: whole@example.com\r\nSubject: Whole header\r\n\r\n.\r\n"};
        if (command == "RETR 1")
            return {"+OK 120 octets\r\nFrom: whole@example.com\r\nSubject: Whole\r\n\r\n"
                    "All of it.\r\n.\r\n"};
        if (command.startsWith("RETR"))
            return {"+OK 120 octets\r\nFrom: cut@example.com\r\nSubject: Cut short\r\n\r\n"
                    "The first half of a bo",
                    Then::Close};
        if (command.startsWith("QUIT"))
            return {"+OK bye\r\n", Then::Close};
        return {"+OK\r\n"};
    };
}

using Row = MailRow;

// A message of the mailbox that changes behind the program's back, told by its subject.
QByteArray numbered(const QByteArray& subject, int minute) {
    return "From: Sender <sender@example.com>\nTo: bob@example.org\nSubject: " + subject +
           "\nDate: Tue, 03 Jan 2023 10:" + QByteArray::number(minute).rightJustified(2, '0') +
           ":00 +0000\nMessage-ID: <" + QByteArray::number(minute) + "@example.com>\n\nBody of " +
           subject + "\n";
}

const QString kGone = QStringLiteral(
    "This message is no longer on the mail server: it was deleted there since the list was made.");

const Row kPlain{"05 Mar 2021 14:07:09", "Alice Example <alice@example.com>", "Plain hello"};
const Row kEncoded{"16 Nov 2021 07:30:00", QStringLiteral("René Dürr <rene@example.com>"),
                   QStringLiteral("Grüße aus Köln")};
const Row kAttached{"10 Jan 2022 09:15:00", "Frank <frank@example.com>", "Report attached"};
const Row kAlternative{"02 Jun 2022 06:59:59", "\"Erin, Sales\" <erin@example.com>",
                       "Alternative parts"};
const Row kEmpty{};

} // namespace

namespace QTest {
template <> char* toString(const Row& row) {
    return qstrdup(
        qPrintable(QStringLiteral("(%1 | %2 | %3)").arg(row.date, row.from, row.subject)));
}
} // namespace QTest

class ReceiveTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_peer;
    QString m_skipReason;
    DovecotPeer m_dovecot;
    QTemporaryDir m_sinkDir;
    SmtpSinkPeer m_sink; // where a send goes, which ends the receiving connection
    int m_plainPort = 0;

    QString fixture(const QString& name) const { return m_peer.filePath("fixtures/" + name); }
    QList<QByteArray> fixtures() const {
        return {readFile(fixture("01-plain.eml")), readFile(fixture("02-encoded.eml")),
                readFile(fixture("03-attachment.eml")), readFile(fixture("04-alternative.eml"))};
    }
    // Puts a message into the user's mailbox, after those already there.
    void deliver(const QString& user, const QByteArray& message) {
        QVERIFY(m_dovecot.deliver(user, message));
    }
    // Empties the user's mailbox and fills it with messages, in order.
    void resetMailbox(const QString& user, const QList<QByteArray>& messages) {
        QVERIFY(m_dovecot.resetMailbox(user, messages));
    }
    // A message sent to the SMTP sink, which ends the receiving connection; then back to
    // receiving.
    void sendBetweenClicks(MailTabFixture& f) {
        SMTP_PORT = m_sink.plainPort();
        SMTP_ACCOUNT = "alice";
        Corvel1->MSendBtn->click(); // compose
        Corvel1->Edit22->setText("carol@example.net");
        Corvel1->Edit24->setText("Between two clicks");
        Corvel1->MSendBtn->click(); // send
        QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
        QVERIFY(!Corvel1->POP.isConnected());
        Corvel1->MSendBtn->click(); // back to receiving
    }
    // Takes the message holding marker out of the mailbox behind the program's back.
    void removeBehindTheBack(const QString& user, const QByteArray& marker) {
        QVERIFY2(m_dovecot.removeMessage(user, marker), "message not found in the mailbox");
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void receiveListsMessages_data();
    void receiveListsMessages();
    void showMessage_data();
    void showMessage();
    void deleteRemovesOnServer();
    void listedAgainWhenCountChanged_data();
    void listedAgainWhenCountChanged();
    void listingKeepsSessionStill();
    void rowKeepsItsMessage_data();
    void rowKeepsItsMessage();
    void changedMailboxWithoutIds_data();
    void changedMailboxWithoutIds();
    void idleConnection_data();
    void idleConnection();
    void clickAfterListingCutOff();
    void longSubjectCut();
    void closeDuringCall_data();
    void closeDuringCall();
    void receiveFailures_data();
    void receiveFailures();
    void brokenServer();
    void tooLargeMessage();
    void silentServer();
    void malformedMessage();
    void deepAddressGroups();
    void changeOfUserClearsMail();
};

using Fixture = MailTabFixture;

void ReceiveTest::initTestCase() {
    // Dates read in UTC with English month names, whatever the machine's settings.
    qputenv("TZ", "UTC");
    ::tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("The receiving cases need root (Dovecot on port 995, "
                                      "mailbox owner 65534); run as root to include them.");
        return;
    }
    QVERIFY(m_peer.isValid());
    // Port 995 may still be held by another test's server for a moment: try again a while.
    QVERIFY2(m_dovecot.start(m_peer.path(), 12, 5), qPrintable(m_dovecot.failure()));
    m_plainPort = m_dovecot.plainPort();
    QVERIFY(m_plainPort > 0);
    QVERIFY2(m_sink.start(m_sinkDir.path(), 1, 5, {"--tls-port", "0"}),
             qPrintable(m_sink.failure()));
}

void ReceiveTest::cleanupTestCase() {
    QVERIFY2(m_sink.stop(), qPrintable(m_sink.failure()));
    QVERIFY2(m_dovecot.stop(), qPrintable(m_dovecot.failure()));
}

void ReceiveTest::cleanup() {
    QDir::setCurrent(QDir::tempPath());
}

void ReceiveTest::receiveListsMessages_data() {
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("implicit TLS on 995") << true;
}

void ReceiveTest::receiveListsMessages() {
    REQUIRE_DOVECOT();
    QFETCH(bool, tls);
    Fixture f("alice", tls ? 995 : m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    QCOMPARE(Corvel1->Label36->text(), QString(" - Receive Mode - "));
    Corvel1->Label36->setText("before");
    Corvel1->REPLYFORWRD_FLG = "R";
    Corvel1->EMAIL_MODE = "N";
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    // Row r is message r + 1; the list ends with an empty row.
    QCOMPARE(f.rows(), (QList<Row>{kPlain, kEncoded, kAttached, kAlternative, kEmpty}));
    QCOMPARE(Corvel1->FMsgCount, 4);
    QCOMPARE(Corvel1->Label36->text(), QString(" - Receive Mode - "));
    QCOMPARE(Corvel1->EMAIL_MODE, QString("R"));
    QVERIFY(Corvel1->REPLYFORWRD_FLG.isEmpty());
    QVERIFY(Corvel1->POP.isConnected());
    QVERIFY(!Corvel1->AniIndicator1->isVisible());
    QVERIFY(!Corvel1->Panel5->testAttribute(Qt::WA_SetCursor));

    // The same mailbox again: the list stays as it is.
    f.select(1);
    f.receive();
    QCOMPARE(f.rows().size(), 5);
    QCOMPARE(Corvel1->StringGrid1->currentRow(), 1);
    QVERIFY(f.errors().isEmpty());
}

void ReceiveTest::showMessage_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<QString>("dateLine");
    QTest::newRow("plain") << 0 << kPlain.from << "bob@example.org"
                           << "carol@example.net" << kPlain.subject
                           << "Hello Bob,\n.a line that starts with a dot\nThe end.\n"
                           << QStringList() << "03 05 2021 14:07:09";
    QTest::newRow("encoded") << 1 << kEncoded.from
                             << QStringLiteral("Björn <bjorn@example.org>; dave@example.org") << ""
                             << kEncoded.subject
                             << QStringLiteral(
                                    "Chère amie, voilà un très long paragraphe qui est "
                                    "coupé en deux par une coupure douce.\nPrix: 10=10\n")
                             << QStringList() << "11 16 2021 07:30:00";
    QTest::newRow("attachments") << 2 << kAttached.from << "bob@example.org"
                                 << "" << kAttached.subject
                                 << QStringLiteral("Please find the résumé attached.\n")
                                 << QStringList{QStringLiteral("résumé.bin"),
                                                QStringLiteral("notes à lire.txt")}
                                 << "01 10 2022 09:15:00";
    // The last text part is the one the body shows.
    QTest::newRow("alternative") << 3 << kAlternative.from << "bob@example.org"
                                 << "" << kAlternative.subject
                                 << QStringLiteral(
                                        "<html><body><p>HTML version &euro; 5</p></body></html>")
                                 << QStringList() << "06 02 2022 06:59:59";
}

void ReceiveTest::showMessage() {
    REQUIRE_DOVECOT();
    QFETCH(int, row);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QStringList, attachments);
    QFETCH(QString, dateLine);
    Fixture f("alice", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    QCOMPARE(f.rows().size(), 5);
    // Something else shown first, so that every field is seen to change.
    f.select(row == 2 ? 0 : 2);
    QVERIFY(Corvel1->SaveAttBtn->isEnabled() == (row != 2));
    f.select(row);
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(Corvel1->Edit21->text(), from);
    QCOMPARE(Corvel1->Edit22->text(), to);
    QCOMPARE(Corvel1->Edit23->text(), cc);
    QCOMPARE(Corvel1->Edit24->text(), subject);
    QCOMPARE(Corvel1->Memo4->toPlainText(), body);
    QCOMPARE(f.attachments(), attachments);
    QCOMPARE(Corvel1->SaveAttBtn->isEnabled(), !attachments.isEmpty());
    QVERIFY(Corvel1->Label35->isVisible());
    QCOMPARE(Corvel1->Label35->text(), dateLine);
    QCOMPARE(Corvel1->MSG_SENDER_NAME, Corvel1->Msg.from().name);
    QVERIFY(Corvel1->MSG_DATE.isValid());

    // The empty last row stands for no message: nothing changes and nothing is reported.
    f.select(4);
    QVERIFY(f.errors().isEmpty());
    QCOMPARE(Corvel1->Edit24->text(), subject);
    QCOMPARE(Corvel1->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!Corvel1->MRecvBtn->testAttribute(Qt::WA_SetCursor));
}

void ReceiveTest::deleteRemovesOnServer() {
    REQUIRE_DOVECOT();
    resetMailbox("bob", fixtures());
    Fixture f("bob", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    QCOMPARE(f.rows(), (QList<Row>{kPlain, kEncoded, kAttached, kAlternative, kEmpty}));
    f.select(1);
    QVERIFY(!Corvel1->Edit24->text().isEmpty());
    Corvel1->DellMsgBtn->click();
    // Marked only: the list stays until the connection ends, the row shows the mark, the
    // message is no longer shown and the status line says what happened.
    QCOMPARE(f.rows().size(), 5);
    QVERIFY(Corvel1->StringGrid1->item(1, 0)->font().strikeOut());
    QVERIFY(!Corvel1->StringGrid1->item(0, 0)->font().strikeOut());
    QVERIFY(Corvel1->Edit24->text().isEmpty());
    QVERIFY(Corvel1->Memo4->toPlainText().isEmpty());
    QCOMPARE(Corvel1->Label1->text(),
             QString("Message marked for Deletion. It is removed from the Server at the next "
                     "Receive."));
    // Chosen again, the marked row shows nothing and a second delete marks nothing more.
    f.select(0);
    f.select(1);
    QVERIFY(Corvel1->Edit24->text().isEmpty());
    Corvel1->DellMsgBtn->click();
    QVERIFY(f.errors().isEmpty());
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(f.rows(), (QList<Row>{kPlain, kAttached, kAlternative, kEmpty}));
    // Done: the status line no longer promises it.
    QVERIFY(!Corvel1->Label1->text().contains("at the next Receive"));

    // With no row to stand for a message, the delete is refused and said so.
    f.select(3);
    Corvel1->DellMsgBtn->click();
    QCOMPARE(f.errors().size(), 1);
    f.receive();
    QCOMPARE(f.rows().size(), 4);
}

void ReceiveTest::listedAgainWhenCountChanged_data() {
    QTest::addColumn<bool>("grown");
    QTest::newRow("one message fewer") << false;
    QTest::newRow("one message more") << true;
}

void ReceiveTest::listedAgainWhenCountChanged() {
    REQUIRE_DOVECOT();
    QFETCH(bool, grown);
    resetMailbox("bob", fixtures());
    Fixture f("bob", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    QCOMPARE(f.rows().size(), 5);

    // Another client changes the mailbox between two receives.
    const QByteArray extra = "From: New <new@example.com>\nSubject: Arrived later\n"
                             "Date: Tue, 03 Jan 2023 10:00:00 +0000\n\nHello\n";
    if (grown)
        deliver("bob", extra);
    else
        removeBehindTheBack("bob", "<plain-1@example.com>");
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    const QList<Row> expected =
        grown ? QList<Row>{kPlain,
                           kEncoded,
                           kAttached,
                           kAlternative,
                           {"03 Jan 2023 10:00:00", "New <new@example.com>", "Arrived later"},
                           kEmpty}
              : QList<Row>{kEncoded, kAttached, kAlternative, kEmpty};
    QCOMPARE(f.rows(), expected);

    // So the delete reaches the message its row shows.
    f.select(f.rowOf("Report attached"));
    Corvel1->DellMsgBtn->click();
    f.receive();
    QVERIFY(f.errors().isEmpty());
    QCOMPARE(f.rowOf("Report attached"), -1);
    QCOMPARE(f.rows().size(), expected.size() - 1);
    QVERIFY(f.rowOf("Alternative parts") >= 0);
}

void ReceiveTest::listingKeepsSessionStill() {
    REQUIRE_DOVECOT();
    Fixture f("alice", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    QList<bool> enabledDuring;
    bool busyShown = false;
    // Runs while the listing lets events through: the user clicks around.
    QTimer::singleShot(0, Corvel1, [&] {
        enabledDuring = {Corvel1->MRecvBtn->isEnabled(), Corvel1->DellMsgBtn->isEnabled(),
                         Corvel1->MGMailBtn->isEnabled(), Corvel1->StringGrid1->isEnabled()};
        busyShown = Corvel1->AniIndicator1->isVisible();
        Corvel1->MRecvBtn->click();
        Corvel1->DellMsgBtn->click();
        QTest::mouseClick(Corvel1->StringGrid1->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    });
    f.receive();
    QCOMPARE(enabledDuring, (QList<bool>{false, false, false, false}));
    QVERIFY(busyShown);
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(f.rows(), (QList<Row>{kPlain, kEncoded, kAttached, kAlternative, kEmpty}));
    QVERIFY(Corvel1->Edit24->text().isEmpty()); // no message was shown meanwhile
    QVERIFY(Corvel1->MRecvBtn->isEnabled());
    QVERIFY(Corvel1->DellMsgBtn->isEnabled());
    QVERIFY(Corvel1->StringGrid1->isEnabled());
    QVERIFY(!Corvel1->AniIndicator1->isVisible());
}

void ReceiveTest::rowKeepsItsMessage_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("a click after a send shows the row's message") << "click";
    QTest::newRow("a Delete after a send reaches the row's message") << "delete";
    QTest::newRow("a row whose message is gone says so") << "gone";
    QTest::newRow("a Receive lists the changed mailbox") << "receive";
    QTest::newRow("a mark dropped unmarks its own row") << "dropped";
}

// Another mail program deletes message 2 and a new message arrives, so the count stays; the
// receiving connection ends (a send ends it). A row still stands for its own message: a click
// shows it or says it is gone, a Delete reaches it alone, and a Receive lists the mailbox anew.
void ReceiveTest::rowKeepsItsMessage() {
    REQUIRE_DOVECOT();
    QFETCH(QString, step);
    resetMailbox("bob", {numbered("Plain message 001", 1), numbered("Plain message 002", 2),
                         numbered("Plain message 003", 3), numbered("Plain message 004", 4),
                         numbered("Photo 5", 5), numbered("Plain message 006", 6)});
    Fixture f("bob", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    QCOMPARE(f.rows().size(), 7);
    QCOMPARE(f.rowOf("Photo 5"), 4);
    f.select(step == "delete" ? 4 : 0); // shown before the change

    removeBehindTheBack("bob", "Subject: Plain message 002");
    deliver("bob", numbered("New arrival 7", 7));
    if (step != "receive") {
        sendBetweenClicks(f);
    }
    const Row changed[] = {
        {"03 Jan 2023 10:01:00", "Sender <sender@example.com>", "Plain message 001"},
        {"03 Jan 2023 10:03:00", "Sender <sender@example.com>", "Plain message 003"},
        {"03 Jan 2023 10:04:00", "Sender <sender@example.com>", "Plain message 004"},
        {"03 Jan 2023 10:05:00", "Sender <sender@example.com>", "Photo 5"},
        {"03 Jan 2023 10:06:00", "Sender <sender@example.com>", "Plain message 006"},
        {"03 Jan 2023 10:07:00", "Sender <sender@example.com>", "New arrival 7"},
        kEmpty};
    if (step == "click") {
        f.select(4);
        QCOMPARE(Corvel1->Edit24->text(), QString("Photo 5"));
        QCOMPARE(Corvel1->Memo4->toPlainText(), QString("Body of Photo 5\n"));
    } else if (step == "delete") {
        Corvel1->DellMsgBtn->click();
        QVERIFY(Corvel1->StringGrid1->item(4, 0)->font().strikeOut());
        QVERIFY(!Corvel1->StringGrid1->item(5, 0)->font().strikeOut());
        f.receive();
        QCOMPARE(f.rows(), (QList<Row>{changed[0], changed[1], changed[2], changed[4],
                                       changed[5], kEmpty}));
    } else if (step == "gone") {
        f.select(1);
        QCOMPARE(Corvel1->Label1->text(), kGone);
        QVERIFY(Corvel1->Edit21->text().isEmpty());
        QVERIFY(Corvel1->Edit24->text().isEmpty());
        QVERIFY(Corvel1->Memo4->toPlainText().isEmpty());
        Corvel1->DellMsgBtn->click(); // marks nothing
        QVERIFY(!Corvel1->StringGrid1->item(1, 0)->font().strikeOut());
        f.select(2);
        QCOMPARE(Corvel1->Edit24->text(), QString("Plain message 003"));
        QVERIFY(Corvel1->Label1->text().isEmpty());
        f.select(1);
        QCOMPARE(Corvel1->Label1->text(), kGone);
        f.receive(); // the new list holds no gone message: the note goes with the old one
        QVERIFY(Corvel1->Label1->text().isEmpty());
        QCOMPARE(f.rows(), QList<Row>(std::begin(changed), std::end(changed)));
    } else if (step == "dropped") {
        // Marked under its number now (4), then the connection is lost and the account changed:
        // the mark is dropped, and the row it struck out is the one shown plain again.
        resetMailbox("alice", fixtures());
        Corvel1->MailIdleLimitSeconds = 1;
        f.select(4);
        Corvel1->DellMsgBtn->click();
        QVERIFY(Corvel1->StringGrid1->item(4, 0)->font().strikeOut());
        QTest::qWait(2200);
        f.select(0); // finds the connection gone
        POP_ACCOUNT = "alice";
        f.select(1);
        QVERIFY2(f.errors().join("\n").contains("not deleted"), qPrintable(f.errors().join("|")));
        QVERIFY(!Corvel1->StringGrid1->item(4, 0)->font().strikeOut());
        QVERIFY(!Corvel1->StringGrid1->item(3, 0)->font().strikeOut());
        return;
    } else {
        f.receive();
        QCOMPARE(f.rows(), QList<Row>(std::begin(changed), std::end(changed)));
    }
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
}

void ReceiveTest::changedMailboxWithoutIds_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QList<int>>("sizes"); // of the messages after the change
    QTest::addColumn<QStringList>("listed");
    const QStringList three{"First", "Third", "Fourth", ""};
    QTest::newRow("a click, other sizes") << "click" << QList<int>{100, 300, 400} << three;
    QTest::newRow("a Delete, other sizes") << "delete" << QList<int>{100, 300, 400} << three;
    QTest::newRow("a Delete, one message fewer")
        << "delete" << QList<int>{100, 300} << QStringList{"First", "Third", ""};
}

// A server that gives no ids: the mailbox changes between two connections (message 2 deleted,
// another arrived). The rows no longer stand for the numbers they were listed with, so after
// the send the list is made afresh and nothing is shown or deleted by a number that may now
// mean another message.
void ReceiveTest::changedMailboxWithoutIds() {
    QFETCH(QString, step);
    QFETCH(QList<int>, sizes);
    QFETCH(QStringList, listed);
    using Then = ScriptedPop3Server::Then;
    struct Mailbox {
        QList<QByteArray> subjects;
        QList<int> sizes;
    };
    const QList<QByteArray> after{"First", "Third", "Fourth"};
    const auto boxes = std::make_shared<QList<Mailbox>>(QList<Mailbox>{
        {{"First", "Second", "Third"}, {100, 200, 300}}, {after.mid(0, sizes.size()), sizes}});
    const auto connections = std::make_shared<int>(0);
    const auto deletions = std::make_shared<QList<QByteArray>>();
    ScriptedPop3Server server(
        [=](const QByteArray& command) -> ScriptedPop3Server::Answer {
            if (command.startsWith("CAPA")) {
                ++*connections;
                return {"+OK\r\nUSER\r\n.\r\n"};
            }
            const Mailbox& box = (*boxes)[*connections > 1 ? 1 : 0];
            const int n = command.split(' ').value(1).toInt();
            const QByteArray subject = box.subjects.value(n - 1);
            if (command.startsWith("STAT"))
                return {"+OK " + QByteArray::number(box.subjects.size()) + " 800\r\n"};
            if (command == "LIST") {
                QByteArray text = "+OK\r\n";
                for (int i = 0; i < box.sizes.size(); ++i)
                    text += QByteArray::number(i + 1) + ' ' + QByteArray::number(box.sizes[i]) +
                            "\r\n";
                return {text + ".\r\n"};
            }
            if (command.startsWith("LIST"))
                return {"+OK " + QByteArray::number(n) + " 100\r\n"};
            if (command.startsWith("TOP") || command.startsWith("RETR"))
                return {"+OK\r\nFrom: s@example.com\r\nSubject: " + subject + "\r\n\r\n" +
                        subject + " body\r\n.\r\n"};
            if (command.startsWith("DELE"))
                deletions->append(command);
            if (command.startsWith("QUIT"))
                return {"+OK bye\r\n", Then::Close};
            return {"+OK\r\n"};
        },
        3);
    Fixture f("alice", server.port(), kPassword, QString());
    QVERIFY(f.loggedIn);
    f.receive();
    QCOMPARE(f.rowOf("Second"), 1);
    f.select(step == "delete" ? 1 : 0);
    QCOMPARE(Corvel1->Edit24->text(), step == "delete" ? QString("Second") : QString("First"));

    sendBetweenClicks(f);
    if (step == "click")
        f.select(1);
    else
        Corvel1->DellMsgBtn->click();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(*deletions, QList<QByteArray>());
    QVERIFY(!Corvel1->StringGrid1->item(1, 0)->font().strikeOut());
    // No other message is shown: the fields keep the message sent.
    QCOMPARE(Corvel1->Edit24->text(), QString("Between two clicks"));
    QStringList subjects;
    for (const Row& row : f.rows())
        subjects.append(row.subject);
    QCOMPARE(subjects, listed);
}

void ReceiveTest::idleConnection_data() {
    QTest::addColumn<bool>("markedBeforeIdle");
    QTest::newRow("idle, then a click and a Delete") << false;
    QTest::newRow("marked, then idle") << true;
}

// The network library replaces a connection left unused past its age limit (shortened here
// from minutes to a second): the session on it is over. The user is told once, and a message
// marked for deletion is still deleted at the next Receive.
void ReceiveTest::idleConnection() {
    REQUIRE_DOVECOT();
    QFETCH(bool, markedBeforeIdle);
    resetMailbox("bob", fixtures());
    Fixture f("bob", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    Corvel1->MailIdleLimitSeconds = 1;
    f.receive();
    QCOMPARE(f.rows().size(), 5);
    if (markedBeforeIdle) {
        f.select(1);
        Corvel1->DellMsgBtn->click();
        QVERIFY(Corvel1->StringGrid1->item(1, 0)->font().strikeOut());
    }
    QTest::qWait(2200);
    if (!markedBeforeIdle) {
        f.select(1);
        QVERIFY2(f.errors().size() <= 1, qPrintable(f.errors().join('\n')));
        Corvel1->DellMsgBtn->click();
        QVERIFY(Corvel1->StringGrid1->item(1, 0)->font().strikeOut());
    }
    const int errorsBefore = f.errors().size();
    f.receive();
    QCOMPARE(f.errors().size(), errorsBefore);
    for (const QString& error : f.errors())
        QCOMPARE(error.count("lost"), 1);
    QCOMPARE(f.rows(), (QList<Row>{kPlain, kAttached, kAlternative, kEmpty}));
    QVERIFY(!Corvel1->StringGrid1->item(1, 0)->font().strikeOut());
    QVERIFY(!Corvel1->Label1->text().contains("at the next Receive"));
}

// The server ends the connection half way through the listing: a click on a row it listed
// opens a new connection, as after a send, and shows the message.
void ReceiveTest::clickAfterListingCutOff() {
    using Then = ScriptedPop3Server::Then;
    auto cuts = std::make_shared<int>(1);
    const ScriptedPop3Server::Script normal = answers(Script::DropMidMessage);
    ScriptedPop3Server server(
        [cuts, normal](const QByteArray& command) -> ScriptedPop3Server::Answer {
            if (command == "TOP 2 0" && (*cuts)-- > 0)
                return {"", Then::Close};
            return normal(command);
        },
        2);
    Fixture f("alice", server.port(), kPassword, QString());
    QVERIFY(f.loggedIn);
    f.receive();
    QCOMPARE(f.errors().size(), 1);
    QVERIFY2(f.errors().first().contains("lost"), qPrintable(f.errors().first()));
    QCOMPARE(f.rows().value(0).subject, QString("Whole header"));
    f.select(0);
    QVERIFY2(f.errors().size() == 1, qPrintable(f.errors().join('\n')));
    QCOMPARE(Corvel1->Edit24->text(), QString("Whole"));
}

// A subject of a megabyte: the list cell shows its start, the message its whole.
void ReceiveTest::longSubjectCut() {
    REQUIRE_DOVECOT();
    const QByteArray subject = "Long " + QByteArray(1024 * 1024, 'x');
    resetMailbox("bob", {"From: Long <long@example.com>\nSubject: " + subject +
                         "\nDate: Tue, 03 Jan 2023 10:00:00 +0000\n\nHello\n"});
    Fixture f("bob", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(f.rows().value(0).subject, QString("Long ") + QString(250, 'x') + QChar(0x2026));
    f.select(0);
    QVERIFY(Corvel1->Msg.subject().startsWith("Long xxx"));
    QCOMPARE(Corvel1->Msg.subject().size(), subject.size());
}

void ReceiveTest::closeDuringCall_data() {
    QTest::addColumn<bool>("loggedInFirst");
    QTest::newRow("waiting for the greeting") << false;
    QTest::newRow("waiting for a header") << true;
}

// Closing the window while a mail call waits for a server that keeps silent ends the call at
// once: the program does not wait for the call's time limit, and no error is shown on the way
// out.
void ReceiveTest::closeDuringCall() {
    QFETCH(bool, loggedInFirst);
    using Then = ScriptedPop3Server::Then;
    const ScriptedPop3Server::Script normal = answers(Script::DropMidMessage);
    ScriptedPop3Server server(
        loggedInFirst ? ScriptedPop3Server::Script(
                            [normal](const QByteArray& command) -> ScriptedPop3Server::Answer {
                                if (command == "TOP 1 0")
                                    return {"", Then::FallSilent};
                                return normal(command);
                            })
                      : answers(Script::Silent));
    Fixture f("alice", server.port(), kPassword, QString());
    QVERIFY(f.loggedIn);
    // The call's own time limit is an hour: only giving the call up ends it (the test's own
    // time limit ends the test otherwise).
    Corvel1->MailConnectTimeoutMs = 3600 * 1000;
    Corvel1->MailTransferTimeoutMs = 3600 * 1000;
    bool closed = false;
    QTimer::singleShot(500, Corvel1, [&closed] { closed = Corvel1->close(); });
    f.receive();
    QVERIFY(closed);
    QVERIFY(Corvel1->ProgramEnded());
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QVERIFY(!Corvel1->POP.isConnected());
}

void ReceiveTest::receiveFailures_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("told");
    QTest::newRow("wrong authority") << "995" << kPassword << "other-ca.crt"
                                     << "certificate";
    QTest::newRow("system authorities only") << "995" << kPassword << ""
                                             << "certificate";
    QTest::newRow("wrong password") << "plain"
                                    << "Wr0ngPassw0rd"
                                    << "ca.crt"
                                    << "refused the user name or password";
    QTest::newRow("wrong password, TLS") << "995"
                                         << "Wr0ngPassw0rd"
                                         << "ca.crt"
                                         << "refused the user name or password";
    QTest::newRow("nobody listening") << "closed" << kPassword << "ca.crt"
                                      << "could not be reached";
}

void ReceiveTest::receiveFailures() {
    REQUIRE_DOVECOT();
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(QString, caFile);
    QFETCH(QString, told);
    int number = port == "995" ? 995 : m_plainPort;
    if (port == "closed") {
        ScriptedPop3Server gone(answers(Script::Silent));
        number = gone.port(); // free once the server is gone
    }
    Fixture f("alice", number, password, caFile.isEmpty() ? QString() : m_peer.filePath(caFile));
    QVERIFY(f.loggedIn);
    Corvel1->Label36->setText("before");
    Corvel1->EMAIL_MODE = "N";
    f.receive();
    QCOMPARE(f.errors().size(), 1);
    QVERIFY2(f.errors().first().contains(told), qPrintable(f.errors().first()));
    QVERIFY(!f.errors().first().contains(password));
    // Nothing looks like a receive that worked, and nothing stays busy.
    QCOMPARE(f.rows(), QList<Row>());
    QCOMPARE(Corvel1->Label36->text(), QString("before"));
    QCOMPARE(Corvel1->EMAIL_MODE, QString("N"));
    QVERIFY(!Corvel1->POP.isConnected());
    QVERIFY(!Corvel1->AniIndicator1->isVisible());
    QVERIFY(!Corvel1->Panel5->testAttribute(Qt::WA_SetCursor));
    QVERIFY(Corvel1->MRecvBtn->isEnabled());
}

void ReceiveTest::brokenServer() {
    ScriptedPop3Server server(answers(Script::DropMidMessage));
    Fixture f("alice", server.port(), kPassword, QString());
    QVERIFY(f.loggedIn);
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(f.rows().value(1).subject, QString("Whole header"));
    f.select(0);
    QCOMPARE(Corvel1->Edit24->text(), QString("Whole"));
    Corvel1->DellMsgBtn->click(); // to be deleted when the connection ends
    QVERIFY(Corvel1->Edit24->text().isEmpty()); // the message marked is no longer shown
    f.select(1);
    QVERIFY2(f.errors().size() == 1, qPrintable(f.errors().join('\n')));
    QVERIFY2(f.errors().first().contains("lost"), qPrintable(f.errors().first()));
    // The half message is not shown as if it had come.
    QVERIFY(Corvel1->Edit24->text().isEmpty());
    QVERIFY(Corvel1->Memo4->toPlainText().isEmpty());

    // The connection ended without its QUIT: the next receive says the message is still there
    // (and then finds the server gone).
    Corvel1->MailConnectTimeoutMs = 1000;
    Corvel1->MailTransferTimeoutMs = 1000;
    f.receive();
    QVERIFY(f.errors().size() >= 2);
    QVERIFY2(f.errors().at(1).startsWith("The messages marked for deletion were not deleted."),
             qPrintable(f.errors().at(1)));
    QCOMPARE(f.errors().at(1).count("not deleted"), 1);
    // Its row no longer shows a mark that nothing will carry out.
    QVERIFY(!Corvel1->StringGrid1->item(0, 0)->font().strikeOut());
    QVERIFY(!Corvel1->Label1->text().contains("at the next Receive"));
}

// A message larger than the limit is refused with its number and size; the connection and the
// message shown before stay.
void ReceiveTest::tooLargeMessage() {
    ScriptedPop3Server server(answers(Script::HugeSecond));
    Fixture f("alice", server.port(), kPassword, QString());
    QVERIFY(f.loggedIn);
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    f.select(0);
    QCOMPARE(Corvel1->Edit24->text(), QString("Whole"));
    f.select(1);
    QVERIFY2(f.errors().size() == 1, qPrintable(f.errors().join('\n')));
    QVERIFY2(f.errors().first().contains("Message number 2 is 62914560 bytes (60 MB)"),
             qPrintable(f.errors().first()));
    QCOMPARE(Corvel1->Edit24->text(), QString("Whole"));
    QVERIFY(Corvel1->POP.isConnected());
    f.select(0);
    QCOMPARE(f.errors().size(), 1);
    QCOMPARE(Corvel1->Memo4->toPlainText(), QString("All of it.\n"));
}

void ReceiveTest::silentServer() {
    ScriptedPop3Server server(answers(Script::Silent));
    Fixture f("alice", server.port(), kPassword, QString());
    QVERIFY(f.loggedIn);
    Corvel1->MailConnectTimeoutMs = 1000;
    Corvel1->MailTransferTimeoutMs = 1000;
    QElapsedTimer clock;
    clock.start();
    {
        // The second the server keeps silent, the window goes on: busy, with no second call
        // to be started.
        const MailCallWatch watch;
        f.receive();
        QVERIFY2(watch.busyLooks() >= 5, qPrintable(QString::number(watch.busyLooks())));
        QVERIFY(watch.controlsOffWhileBusy());
    }
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(f.errors().size(), 1);
    QVERIFY2(f.errors().first().contains("did not answer in time"), qPrintable(f.errors().first()));
    QCOMPARE(f.rows(), QList<Row>());
    QVERIFY(Corvel1->MRecvBtn->isEnabled());
    QVERIFY(Corvel1->StringGrid1->isEnabled());
    QVERIFY(!Corvel1->AniIndicator1->isVisible());
}

void ReceiveTest::malformedMessage() {
    REQUIRE_DOVECOT();
    const QList<QByteArray> all = fixtures();
    resetMailbox("bob", {all[0], "garbage that holds no header at all", all[2]});
    Fixture f("bob", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    // The unreadable message keeps its row, so the rows after it still match the mailbox.
    QCOMPARE(f.rows(), (QList<Row>{kPlain, kEmpty, kAttached, kEmpty}));
    f.select(1);
    QCOMPARE(f.errors().size(), 1);
    QVERIFY2(f.errors().first().contains("could not be read"), qPrintable(f.errors().first()));
    f.select(2);
    QCOMPARE(f.errors().size(), 1);
    QCOMPARE(Corvel1->Edit24->text(), kAttached.subject);
}

// A To header of 50,000 open groups (100 KB): the message is listed with a note, shown, and
// deleted on the server; the messages around it are listed as ever.
void ReceiveTest::deepAddressGroups() {
    REQUIRE_DOVECOT();
    const QList<QByteArray> all = fixtures();
    QByteArray deep = "From: deep@example.com\r\nTo: ";
    for (int i = 0; i < 50000; ++i)
        deep += "a:";
    deep += "\r\nSubject: Deep groups\r\nDate: Fri, 05 Mar 2021 14:07:09 +0000\r\n\r\nStill "
            "here.\r\n";
    resetMailbox("bob", {all[0], deep, all[2]});
    Fixture f("bob", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    const Row noted{"05 Mar 2021 14:07:09",
                    "deep@example.com The To header opens more than 200 address groups; it was "
                    "not read.",
                    "Deep groups"};
    QCOMPARE(f.rows(), (QList<Row>{kPlain, noted, kAttached, kEmpty}));
    f.select(1);
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(Corvel1->Edit24->text(), QString("Deep groups"));
    QCOMPARE(Corvel1->Memo4->toPlainText().trimmed(), QString("Still here."));
    QVERIFY(Corvel1->Edit22->text().isEmpty());
    Corvel1->DellMsgBtn->click();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    f.receive();
    QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
    QCOMPARE(f.rows(), (QList<Row>{kPlain, kAttached, kEmpty}));
}

void ReceiveTest::changeOfUserClearsMail() {
    REQUIRE_DOVECOT();
    Fixture f("alice", m_plainPort, kPassword, m_peer.filePath("ca.crt"));
    QVERIFY(f.loggedIn);
    f.receive();
    f.select(2);
    QCOMPARE(Corvel1->Edit24->text(), kAttached.subject);
    QCOMPARE(f.attachments().size(), 2);

    // The log-in dialog is answered with "Bob", who has no account.
    MailTabFixture::changeUserTo("Bob");
    QVERIFY(Corvel1->windowTitle().endsWith(" - Bob"));
    QVERIFY(!Corvel1->POP.isConnected());
    QCOMPARE(Corvel1->StringGrid1->rowCount(), 0);
    for (QLineEdit* edit : {Corvel1->Edit21, Corvel1->Edit22, Corvel1->Edit23, Corvel1->Edit24})
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    QVERIFY(Corvel1->Memo4->toPlainText().isEmpty());
    QCOMPARE(Corvel1->ListBox2->count(), 0);
    QVERIFY(!Corvel1->SaveAttBtn->isEnabled());
    QVERIFY(!Corvel1->Label35->isVisible());
    QCOMPARE(Corvel1->CMBACCOUNTS->count(), 0);
    QVERIFY(POP_SERVER.isEmpty());
    QVERIFY(POP_PASSWORD.isEmpty());

    // Bob's receive has no account to use, certainly not the previous user's.
    f.receive();
    QCOMPARE(f.errors().size(), 1);
    QVERIFY2(f.errors().first().contains("No mail server"), qPrintable(f.errors().first()));
    QCOMPARE(Corvel1->StringGrid1->rowCount(), 0);
}

QTEST_MAIN(ReceiveTest)
#include "tst_receive.moc"
