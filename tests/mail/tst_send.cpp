// Composing and sending on the "Email" tab against the SMTP sink of tests/peers (plain on a
// free port, implicit TLS on 465 with a test authority) and a private Dovecot for the messages
// replied to and forwarded. What the sink received is parsed back and compared; every refusal
// leaves the message as composed, in mode "N", with nothing delivered.

#include "core/Corvel.h"
#include "platform/mail/MailMessage.h"
#include "platform/ui/Dialogs.h"
#include "platform/zip/ZipArchive.h"
#include "support/mailfixture.h"
#include "support/mailpeers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <unistd.h>

namespace {

// Drives the mail tab of the running program through new messages, replies, forwards, zipped sends
// and refused sends, then parses what the SMTP sink received and compares sender, recipients,
// subject, body and attachment bytes. Each case calls fixture(), which logs in against the mailbox
// peer, points SMTP_PORT at the sink and routes the program's file questions to m_chosenFile, so
// compose() and addAttachment() can fill the form without a dialog; only zippedSend lets the real
// QFileDialog open and answers it through RealChooser. Both peers start once in initTestCase and
// are shared by every case, so each send is checked by counting deliveries before and after. When
// the process is not root, init() skips every case.
const QString kPassword = QStringLiteral("secret");

// Builds 70000 bytes from a fixed formula, so two calls give identical data and a later call can
// serve as the expected value. Each byte is the low byte of (i*13) XOR (i>>8): i = 256 gives 3328
// XOR 1 = 3329, kept as 1. Because 13 is odd, the first 256 values already cover every byte value,
// so any byte changed on the way through the mail shows as a mismatch.
QByteArray binaryBytes() {
    QByteArray b;
    for (int i = 0; i < 70000; ++i)
        b.append(char((i * 13) ^ (i >> 8)));
    return b;
}

// The path is returned whether or not the open succeeded; callers use it straight away as an
// attachment or archive name.
QString writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

// The original of the third fixture message's first attachment.
QByteArray everyByte() {
    QByteArray b;
    // Four runs of 0 to 255 in order, 1024 bytes in all; replyAndForward expects exactly these
    // bytes for the first forwarded attachment, whatever file of that name lies beside the
    // program.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

// Answers the real file dialog that opens next: types the path into its name field and
// presses Enter. A box the dialog raises instead (a refusal of the name) is noted and closed,
// and the dialog is then cancelled.
class RealChooser : public QObject {
public:
    // Polling starts in the constructor, so the object must exist before the action that opens the
    // dialog; the first look finds no modal widget and only schedules the next one.
    explicit RealChooser(const QString& path) : m_path(path) { poll(); }
    // Text of the message box the dialog raised, empty while none has been seen; once set, the
    // next look at the file dialog cancels it instead of typing.
    QString refusal;

private:
    // Runs every 20 ms from the event loop, which keeps turning while the dialog's exec() blocks
    // the test. It stops rescheduling only once the name has been typed and no modal widget
    // remains; until then each look either records and closes a message box, rejects the file
    // dialog after a refusal, or types the path once.
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_typed && !modal)
            return; // answered
        // The next look is due before acting: accepting may open a box of its own.
        QTimer::singleShot(20, this, [this] { poll(); });
        // The box is answered No, which leaves the file dialog open; the following look sees
        // refusal set and rejects the dialog, so the test never hangs on it.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            refusal = box->text();
            box->done(QMessageBox::No);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (!refusal.isEmpty()) {
                dialog->reject();
            } else if (!m_typed) {
                m_typed = true;
                // fileNameEdit is the object name of the name field in the widget-based
                // QFileDialog; if it is absent QVERIFY records a failure and returns from this
                // look.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(m_path);
                // Return accepts the typed name; a box the dialog raises in answer is caught on a
                // later look, after the rescheduling above.
                QTest::keyClick(name, Qt::Key_Return);
            }
        }
    }
    QString m_path;
    // Set before typing, so the path is entered only once even if the dialog stays open across
    // several looks.
    bool m_typed = false;
};

} // namespace

class SendTest : public QObject {
    Q_OBJECT

private:
    // m_sinkDir also holds the authority certificates that fixture() and the certificate failure
    // row read by name: ca.crt and other-ca.crt.
    QTemporaryDir m_peer, m_sinkDir;
    // Non-empty only when the effective user is not root; init() then skips each case with this
    // text.
    QString m_skipReason;
    DovecotPeer m_dovecot;
    SmtpSinkPeer m_sink;
    // Read by the lambda that fixture() installs, at the moment the program asks for a file, so it
    // must be set before the click that asks.
    QString m_chosenFile; // what the file dialog answers next

    // The program logged in, its SMTP account on the sink (plain or implicit TLS).
    std::unique_ptr<MailTabFixture> fixture(bool tls = false) {
        // The account logs in on the mailbox peer's plain port with the shared password and is
        // given the sink's ca.crt path. SMTP_PORT and the file answer are set only after a
        // successful log-in; callers follow with QVERIFY(loggedIn), which ends the case otherwise.
        // Passing tls picks the sink's implicit-TLS port.
        auto f = std::make_unique<MailTabFixture>("alice", m_dovecot.plainPort(), kPassword,
                                                  m_sinkDir.filePath("ca.crt"));
        if (f->loggedIn) {
            SMTP_PORT = tls ? m_sink.tlsPort() : m_sink.plainPort();
            DialogSeam::setFileAnswer(
                [this](const QString&, const QString&) { return m_chosenFile; });
        }
        return f;
    }
    void addAttachment(const QString& path) {
        // The answer is stored before the click because the seam's lambda reads m_chosenFile when
        // the attach button asks for a path.
        m_chosenFile = path;
        Corvel1->AttachBtn->click();
    }
    // New, then the fields typed and the files attached; nothing sent yet.
    void compose(const QString& to, const QStringList& files) {
        // The first click on MSendBtn opens a new message, which assumes the tab is in receive
        // mode; the fields are then overwritten, so whatever New pre-filled, such as the bare
        // sender address, is replaced. The dot line and the accented characters let later
        // comparisons catch any change of encoding or dot stuffing.
        Corvel1->MSendBtn->click();
        Corvel1->Edit21->setText("Alice Example <alice@example.com>");
        Corvel1->Edit22->setText(to);
        Corvel1->Edit23->setText("carol@example.net");
        Corvel1->Edit24->setText(QStringLiteral("Grüße with files"));
        Corvel1->Memo4->setPlainText(QStringLiteral("Hello,\n.dot line\nbientôt\n"));
        for (const QString& file : files)
            addAttachment(file);
    }
    // Compares the count first, then names and bytes in order; a byte mismatch reports only the
    // file name, since printing binary data would be unreadable.
    static void checkAttachments(const MailMessage& m,
                                 const QList<std::pair<QString, QByteArray>>& expected) {
        QCOMPARE(m.attachmentCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(m.attachments()[i].fileName, expected[i].first);
            QVERIFY2(m.attachments()[i].data == expected[i].second, qPrintable(expected[i].first));
        }
    }
    // Idle means neither Panel5 nor StringGrid1 carries a set cursor and AniIndicator1 is hidden;
    // every send, whether it succeeds or fails, is expected to end in this state.
    bool idle() const {
        return !Corvel1->Panel5->testAttribute(Qt::WA_SetCursor) &&
               !Corvel1->StringGrid1->testAttribute(Qt::WA_SetCursor) &&
               !Corvel1->AniIndicator1->isVisible();
    }

private slots:
    void initTestCase() {
        // Pins the process time zone so time-dependent output is the same on every host.
        qputenv("TZ", "UTC");
        if (::geteuid() != 0) {
            m_skipReason = QStringLiteral("The sending cases need root (the sink on port 465, "
                                          "Dovecot's mailbox owner); run as root to include them.");
            return;
        }
        // The QVERIFY2 message carries the peer's own failure text, so a start-up problem is
        // reported with its cause.
        QVERIFY2(m_dovecot.start(m_peer.path(), 1, 5, {"--tls-port", "0"}),
                 qPrintable(m_dovecot.failure()));
        QVERIFY2(m_sink.start(m_sinkDir.path(), 12, 5), qPrintable(m_sink.failure()));
        // The TLS rows of newThenSend depend on the sink holding port 465 itself, the standard
        // implicit-TLS port.
        QCOMPARE(m_sink.tlsPort(), 465);
    }
    void cleanupTestCase() {
        QVERIFY2(m_sink.stop(), qPrintable(m_sink.failure()));
        QVERIFY2(m_dovecot.stop(), qPrintable(m_dovecot.failure()));
    }
    void init() {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
    }
    // Restores the working directory so relative names in the next case do not depend on where
    // this one left it.
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void newThenSend_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("implicit TLS on 465") << true;
    }
    void newThenSend() {
        QFETCH(bool, tls);
        auto f = fixture(tls);
        QVERIFY(f->loggedIn);
        // Leftovers in the To field and the attachment list must both be cleared by New.
        Corvel1->Edit22->setText("left over");
        Corvel1->ListBox2->addItem("left over.bin");
        Corvel1->MSendBtn->click();
        QCOMPARE(Corvel1->Label36->text(), QString(" - Compose New - "));
        QCOMPARE(Corvel1->MSendBtn->text(), QString("Send"));
        // New fills the sender with the bare address; compose() later replaces it with the display
        // form.
        QCOMPARE(Corvel1->Edit21->text(), QString("alice@example.com"));
        QVERIFY(Corvel1->Edit22->text().isEmpty() && Corvel1->ListBox2->count() == 0);
        QVERIFY(Corvel1->AttachBtn->isEnabled() && Corvel1->DellAttBtn->isEnabled());

        const QByteArray binary = binaryBytes();
        const QString bin = writeFile(f->root.file("photo.raw"), binary);
        const QString txt = writeFile(f->root.file(QStringLiteral("notes é.txt")), "two\nlines\n");
        const QString spare = writeFile(f->root.file("spare.txt"), "removed again");
        Corvel1->EMAIL_MODE = "R"; // as the click left it: compose again with the files
        compose("bob@example.org; \"Dave, D.\" <dave@example.org>", {bin, spare, txt});
        // Attaching goes through the chooser titled for icons or pictures, so that is the last
        // dialog recorded.
        QCOMPARE(DialogSeam::records().last().text, QString("Select Icon or Picture"));
        // Row 1 is spare.txt; deleting it must leave photo.raw and the accented text file in their
        // order.
        Corvel1->ListBox2->setCurrentRow(1);
        Corvel1->DellAttBtn->click();
        QCOMPARE(f->attachments(), QStringList({bin, txt}));

        // Deliveries are counted before and after, so earlier cases on the shared sink do not
        // matter.
        const int before = m_sink.received().size();
        Corvel1->MSendBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        QCOMPARE(Corvel1->Label36->text(), QString(" - New Message Sent - "));
        QCOMPARE(Corvel1->MSendBtn->text(), QString("Send"));
        QCOMPARE(Corvel1->EMAIL_MODE, QString("S"));
        // The display name is taken from the sender field typed in compose(), without the address.
        QCOMPARE(Corvel1->MSG_SENDER_NAME, QString("Alice Example"));
        QVERIFY(idle());
        const QList<SinkDelivery> got = m_sink.received();
        QCOMPARE(got.size(), before + 1);
        // The sink records the authentication mechanism the program used; LOGIN is expected.
        QCOMPARE(got.last().auth, QString("LOGIN"));
        // Envelope recipients are the To entries in order, then Cc; the quoted display name
        // holding a comma must not split the second address into two.
        QCOMPARE(got.last().recipients,
                 QStringList({"bob@example.org", "dave@example.org", "carol@example.net"}));
        const MailMessage m = MailMessage::parse(got.last().raw);
        QCOMPARE(m.from().text(), QString("Alice Example <alice@example.com>"));
        // Reply-To repeats the sender field, display name included.
        QCOMPARE(MailMessage::addressListText(m.replyTo()),
                 QString("Alice Example <alice@example.com>"));
        QCOMPARE(MailMessage::addressListText(m.to()),
                 QString("bob@example.org; \"Dave, D.\" <dave@example.org>"));
        QCOMPARE(MailMessage::addressListText(m.cc()), QString("carol@example.net"));
        QCOMPARE(m.subject(), QStringLiteral("Grüße with files"));
        // The line starting with a dot arrives unchanged, so the dot stuffing on the wire was
        // undone, and the accented word keeps its characters.
        QCOMPARE(m.textBody(), QStringLiteral("Hello,\n.dot line\nbientôt\n"));
        checkAttachments(m,
                         {{"photo.raw", binary}, {QStringLiteral("notes é.txt"), "two\nlines\n"}});

        // A click after a send returns to receive mode, and the button reads New again.
        Corvel1->MSendBtn->click();
        QCOMPARE(Corvel1->Label36->text(), QString(" - Receive Mode - "));
        QCOMPARE(Corvel1->MSendBtn->text(), QString("New"));
        QCOMPARE(Corvel1->EMAIL_MODE, QString("R"));
    }

    // A saved message attached as a file goes out in a form MIME allows, its bytes unchanged
    // (bare line ends and all).
    void messageFileAttached() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        // The saved file mixes bare LF with one CRLF and has a line starting with a dot, so any
        // normalising of line ends or dot stuffing would change its bytes.
        const QByteArray saved = "From: Erin <erin@example.com>\nSubject: Kept as it is\n\n"
                                 "A line\r\n.a dot line\n";
        const QString eml = writeFile(f->root.file("kept.eml"), saved);
        compose("bob@example.org", {eml});
        Corvel1->MSendBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        const QByteArray raw = m_sink.received().last().raw;
        // The raw text is lowered so no spelling of the rfc822 type slips past; the attachment
        // must go out as octet-stream with its bytes identical.
        QVERIFY2(!raw.toLower().contains("message/rfc822"), raw.constData());
        QVERIFY(raw.contains("Content-Type: application/octet-stream"));
        checkAttachments(MailMessage::parse(raw), {{"kept.eml", saved}});
    }

    void replyAndForward_data() {
        QTest::addColumn<bool>("forward");
        QTest::newRow("reply") << false;
        QTest::newRow("forward") << true;
    }
    void replyAndForward() {
        QFETCH(bool, forward);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        // A file beside the program under an attachment's name must never be what is sent.
        writeFile(f->root.file(QStringLiteral("résumé.bin")), "decoy");
        // Receiving lists the peer's messages; the one titled Report attached carries two
        // attachments.
        f->receive();
        f->select(f->rowOf("Report attached"));
        QCOMPARE(f->attachments().size(), 2);
        // Copied before Reply or Forward, so the second attachment's expected bytes are those the
        // server delivered rather than anything on disk.
        const QList<MailPart> shown = Corvel1->Msg.attachments(); // as the server delivered them
        (forward ? Corvel1->MFrwdBtn : Corvel1->MReplyBtn)->click();
        QCOMPARE(Corvel1->Edit21->text(), QString("alice@example.com"));
        QCOMPARE(Corvel1->Edit22->text(),
                 forward ? QString() : QString("Frank <frank@example.com>"));
        QCOMPARE(Corvel1->Label36->text(),
                 forward ? QString(" - Forward Message - ") : QString(" - Compose Reply - "));
        QCOMPARE(Corvel1->MSendBtn->text(), QString("Send"));
        QCOMPARE(Corvel1->Edit24->text(), QString("Report attached"));
        // A reply drops the original's attachments; a forward carries both.
        QCOMPARE(f->attachments().size(), forward ? 2 : 0);
        if (forward)
            Corvel1->Edit22->setText("erin@example.com");
        Corvel1->Memo4->setPlainText("My answer.\n");

        const int before = m_sink.received().size();
        Corvel1->MSendBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        QCOMPARE(Corvel1->Label36->text(), forward ? QString(" - Forward Message Sent - ")
                                                   : QString(" - Reply Message Sent - "));
        // Unlike a new message, a sent reply or forward leaves EMAIL_MODE "R" while the button
        // still reads Send.
        QCOMPARE(Corvel1->EMAIL_MODE, QString("R"));
        QCOMPARE(Corvel1->MSendBtn->text(), QString("Send"));
        const QList<SinkDelivery> got = m_sink.received();
        QCOMPARE(got.size(), before + 1);
        const MailMessage m = MailMessage::parse(got.last().raw);
        QCOMPARE(m.from().address, QString("alice@example.com"));
        QCOMPARE(got.last().recipients,
                 QStringList({forward ? "erin@example.com" : "frank@example.com"}));
        QCOMPARE(m.subject(), QString("Report attached"));
        QCOMPARE(m.textBody(), QString("My answer.\n"));
        // The sent message must carry a Message-ID of its own, not that of the message answered.
        QVERIFY(m.messageId() != QLatin1String("attach-3@example.com"));
        if (forward) {
            // The first attachment must equal the 1024 bytes of everyByte, not the five-byte decoy
            // written beside the program under the same name.
            checkAttachments(m, {{QStringLiteral("résumé.bin"), everyByte()},
                                 {QStringLiteral("notes à lire.txt"), shown.value(1).data}});
        } else
            QCOMPARE(m.attachmentCount(), 0);
    }

    // The zip field's chooser is the real file dialog: a new name is taken, ".zip" is added
    // only when missing, and two attachments of one name both go into the zip file.
    void zippedSend_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("new name") << "bundle";
        QTest::newRow("new name ending in .zip") << "bundle.zip";
    }
    void zippedSend() {
        QFETCH(QString, typed);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        const QByteArray binary = binaryBytes();
        const QString bin = writeFile(f->root.file("photo.raw"), binary);
        // Two folders each holding notes.txt give two attachments of one name, both of which must
        // reach the archive.
        QVERIFY(QDir().mkpath(f->root.file("a")) && QDir().mkpath(f->root.file("b")));
        const QString txt = writeFile(f->root.file("a/notes.txt"), "two\nlines\n");
        const QString other = writeFile(f->root.file("b/notes.txt"), "other notes\n");
        compose("bob@example.org", {bin, txt, other});
        // An empty answer function lets the real file dialog open for the zip field, where
        // RealChooser answers it.
        DialogSeam::setFileAnswer({});
        // Built before the double click, since it starts polling on construction.
        RealChooser chooser(f->root.file(typed));
        QTest::mouseDClick(Corvel1->Edit17, Qt::LeftButton);
        QVERIFY2(chooser.refusal.isEmpty(), qPrintable(chooser.refusal));
        // Both rows end as bundle.zip: ".zip" is added to the bare name and not doubled on the
        // name that has it.
        QCOMPARE(Corvel1->Edit17->text(), f->root.file("bundle.zip"));
        Corvel1->CHKZIP->setChecked(true);
        const int before = m_sink.received().size();
        Corvel1->MSendBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        QCOMPARE(Corvel1->Label36->text(), QString(" - New Message Sent - "));
        const QList<SinkDelivery> got = m_sink.received();
        QCOMPARE(got.size(), before + 1);
        const MailMessage m = MailMessage::parse(got.last().raw);
        QCOMPARE(m.attachmentCount(), 1);
        QCOMPARE(m.attachments()[0].fileName, QString("bundle.zip"));
        // The received archive is written out and unpacked to compare each entry with its source
        // file.
        const QString zip = writeFile(f->root.file("came.zip"), m.attachments()[0].data);
        // Entries come out in attachment order; the second notes.txt is stored as "notes (2).txt"
        // so neither is lost.
        QCOMPARE(ZipArchive::extractAll(zip, f->root.file("out")),
                 QStringList({"photo.raw", "notes.txt", "notes (2).txt"}));
        QVERIFY(readFile(f->root.file("out/photo.raw")) == binary);
        QCOMPARE(readFile(f->root.file("out/notes.txt")), QByteArray("two\nlines\n"));
        QCOMPARE(readFile(f->root.file("out/notes (2).txt")), QByteArray("other notes\n"));
    }

    // A server that never answers: while the send waits the window goes on, busy, with no
    // second call to be started; then the time-out is told and the message stays composed.
    void silentServerKeepsWindowGoing() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        ScriptedPop3Server silent({}); // accepts the connection and never says a word
        SMTP_PORT = silent.port();
        // One-second limits keep the wait short; the single error must then name the time-out
        // rather than a refused connection.
        Corvel1->MailConnectTimeoutMs = 1000;
        Corvel1->MailTransferTimeoutMs = 1000;
        compose("bob@example.org", {});
        {
            // The watch must count at least five busy looks while the click runs, showing the
            // window kept being drawn during the wait, and the controls must stay off meanwhile so
            // no second call can start.
            const MailCallWatch watch;
            Corvel1->MSendBtn->click();
            QVERIFY2(watch.busyLooks() >= 5, qPrintable(QString::number(watch.busyLooks())));
            QVERIFY(watch.controlsOffWhileBusy());
        }
        // Exactly one error naming the time-out; afterwards the message is still composed in mode
        // "N" and both buttons are usable again.
        QCOMPARE(f->errors().size(), 1);
        QVERIFY2(f->errors().first().contains("did not answer in time"),
                 qPrintable(f->errors().first()));
        QCOMPARE(Corvel1->EMAIL_MODE, QString("N"));
        QVERIFY(Corvel1->MSendBtn->isEnabled());
        QVERIFY(Corvel1->MRecvBtn->isEnabled());
        QVERIFY(idle());
    }

    // A send ends the receiving connection; a listed message clicked afterwards is still shown
    // (the connection is opened again), without a word of complaint.
    void messageShownAfterSend() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        f->receive();
        const int report = f->rowOf("Report attached");
        // report > 0, so selecting row 0 first leaves a different message shown before the send.
        QVERIFY(report > 0);
        f->select(0);
        compose("bob@example.org", {});
        Corvel1->MSendBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        // The send has closed the receiving connection.
        QVERIFY(!Corvel1->POP.isConnected());
        Corvel1->MSendBtn->click(); // back to receiving
        // Selecting a listed message must reopen the connection and show it without any error.
        f->select(report);
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        QCOMPARE(Corvel1->Edit24->text(), QString("Report attached"));
        QCOMPARE(f->attachments().size(), 2);
    }

    // Each failure: told to the user, nothing delivered, the message still composed in mode
    // "N", the busy look gone.
    void failures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("told");
        // Each row names the failure set up in failures() and a fragment the single error must
        // contain; an empty fragment marks the zip row, which is reported on Label35 instead of as
        // an error.
        QTest::newRow("log-in refused") << "password"
                                        << "refused the user name or password";
        QTest::newRow("recipient refused") << "recipient"
                                           << "refused the recipient refused@example.org";
        QTest::newRow("connection dropped") << "drop"
                                            << "was lost";
        QTest::newRow("unknown certificate") << "certificate"
                                             << "could not be verified";
        QTest::newRow("attachment vanished") << "vanished"
                                             << "no longer exists";
        QTest::newRow("attachments too large") << "large" << "larger than 50 MB";
        QTest::newRow("zip file without a folder") << "zip"
                                                   << "";
    }
    void failures() {
        QFETCH(QString, failure);
        QFETCH(QString, told);
        // Only the certificate row uses implicit TLS, so that an authority other than the sink's
        // own is consulted.
        auto f = fixture(failure == "certificate");
        QVERIFY(f->loggedIn);
        const QString file = writeFile(f->root.file("file.txt"), "contents");
        // Addresses are chosen per row; the recipient row's error must name the refused address.
        compose(failure == "recipient" ? "bob@example.org; refused@example.org"
                : failure == "drop"    ? "drop@example.org"
                                       : "bob@example.org",
                {file});
        if (failure == "password")
            SMTP_PASSWORD = "wrong";
        if (failure == "certificate")
            Corvel1->MailCAFile = m_sinkDir.filePath("other-ca.crt");
        if (failure == "large") // sparse: refused by its size, before anything is read
            QVERIFY(QFile(file).resize(qint64(51) * 1024 * 1024));
        if (failure == "vanished")
            QVERIFY(QFile::remove(file));
        if (failure == "zip") {
            Corvel1->CHKZIP->setChecked(true);
            // A bare name with no folder part is what the zip step refuses.
            Corvel1->Edit17->setText("bundle.zip");
        }
        // Kept to show the To field is untouched by the refusal.
        const QString to = Corvel1->Edit22->text();
        const int before = m_sink.received().size();
        Corvel1->MSendBtn->click();
        if (told.isEmpty()) {
            QVERIFY(f->errors().isEmpty());
            QCOMPARE(Corvel1->Label35->text(), QString("Could Not Create Zip File - Invalid Folder "
                                                       "Location - Double Click to Locate"));
            QVERIFY(Corvel1->Label35->isVisible());
        } else {
            QCOMPARE(f->errors().size(), 1);
            QVERIFY2(f->errors().first().contains(told), qPrintable(f->errors().first()));
            QVERIFY(!f->errors().first().contains("wrong"));
        }
        // Whatever the failure, nothing is delivered and the form stays exactly as compose()
        // filled it.
        QCOMPARE(m_sink.received().size(), before);
        QCOMPARE(Corvel1->EMAIL_MODE, QString("N"));
        QCOMPARE(Corvel1->Label36->text(), QString(" - Compose New - "));
        QCOMPARE(Corvel1->MSendBtn->text(), QString("Send"));
        QCOMPARE(Corvel1->Edit22->text(), to);
        QCOMPARE(Corvel1->Edit24->text(), QStringLiteral("Grüße with files"));
        QCOMPARE(Corvel1->Memo4->toPlainText(), QStringLiteral("Hello,\n.dot line\nbientôt\n"));
        QCOMPARE(f->attachments(), QStringList({file}));
        QVERIFY(idle());
    }

    // A double click opens an attachment: a received one is saved into the attachment folder
    // first, a zip file (any case of ".zip") is unpacked there and its entries listed.
    void doubleClickOpens() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        // opened.urls collects the local files the program asks to open, compared below.
        OpenedPages opened;
        f->receive();
        f->select(f->rowOf("Report attached"));
        Corvel1->ListBox2->setCurrentRow(0);
        emit Corvel1->ListBox2->itemDoubleClicked(Corvel1->ListBox2->item(0));
        // A received attachment is first saved under EMailAttm in the fixture root, then opened
        // from there.
        const QString saved = f->root.file(QStringLiteral("EMailAttm/résumé.bin"));
        QCOMPARE(readFile(saved), everyByte());
        QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(saved)}));

        // The mixed-case extension checks that ".zip" is matched in any letter case.
        const QString zip = f->root.file("Pack.ZiP");
        ZipArchive::create(zip, {{"a.txt", {}, "first"}, {"sub/b.bin", {}, binaryBytes()}});
        Corvel1->MSendBtn->click(); // New
        addAttachment(zip);
        Corvel1->ListBox2->setCurrentRow(0);
        emit Corvel1->ListBox2->itemDoubleClicked(Corvel1->ListBox2->item(0));
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        // The archive unpacks into a folder named after it without the extension, keeping the
        // subfolder of its second entry.
        const QString folder = f->root.file("EMailAttm/Pack");
        // The attachment list is replaced by the extracted entries.
        QCOMPARE(f->attachments(), QStringList({folder + "/a.txt", folder + "/sub/b.bin"}));
        QVERIFY(readFile(folder + "/sub/b.bin") == binaryBytes());
        Corvel1->ListBox2->setCurrentRow(0);
        // Double-clicking an extracted entry opens that file itself.
        emit Corvel1->ListBox2->itemDoubleClicked(Corvel1->ListBox2->item(0));
        QCOMPARE(opened.urls.last(), QUrl::fromLocalFile(folder + "/a.txt"));
    }

    void unsafeZipRefused() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        // Written by hand: an entry that climbs out of the folder.
        const QString zip = f->root.file("evil.zip");
        // The placeholder has ten characters, as many as the climbing name swapped in below, so
        // replacing the bytes in place keeps the archive's lengths and offsets valid.
        ZipArchive::create(zip, {{"x_________", {}, "outside"}});
        QByteArray bytes = readFile(zip);
        bytes.replace("x_________", "../../evil");
        writeFile(zip, bytes);
        Corvel1->MSendBtn->click();
        addAttachment(zip);
        Corvel1->ListBox2->setCurrentRow(0);
        emit Corvel1->ListBox2->itemDoubleClicked(Corvel1->ListBox2->item(0));
        // One error naming the entry; nothing is written above the root or inside EMailAttm, and
        // the list still holds only the archive.
        QCOMPARE(f->errors().size(), 1);
        QVERIFY2(f->errors().first().contains("../../evil"), qPrintable(f->errors().first()));
        QVERIFY(!QFileInfo::exists(f->root.file("evil")));
        QVERIFY(!QFileInfo::exists(f->root.file("EMailAttm/evil")));
        QCOMPARE(f->attachments(), QStringList({zip}));
    }
};

QTEST_MAIN(SendTest)
#include "tst_send.moc"
