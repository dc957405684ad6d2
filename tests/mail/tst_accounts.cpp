// Mail accounts: the e-mail setup dialog behind the "SetUp" button, the passwords it stores,
// and the account box that makes an account current, driven through the real windows.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "mail/EMailSetup.h"
#include "platform/ui/Dialogs.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QTest>
#include <sys/stat.h>

namespace {

// Accounts as rows of "EMailCfg.cds" (fields from position 1); passwords given typed.
struct Account {
    // Fields follow the column order that writeAccounts writes, so the positional initializers of
    // kAlpha, kBeta and gamma fill them in this order: name, POP server, POP port, POP user, POP
    // password, address, SMTP server, SMTP port, SMTP kind, SMTP user and SMTP password.
    QString name, popServer;
    // The defaults of 110 and 25 are the ports that the dialog itself offers for a new record, as
    // newAccountDefaultsAndSslBox checks.
    int popPort = 110;
    QString popAccount, popPassword, address, smtpServer;
    int smtpPort = 25;
    // writeAccounts turns an empty kind into a null, as the gamma account in
    // accountBoxMakesAccountCurrent uses.
    QString smtpType = QStringLiteral("Simple Login");
    QString smtpAccount, smtpPassword;
};

// Empty text becomes an invalid QVariant rather than an empty string, so each blank field reaches
// writeTable as an absent value. Examples are Gamma's passwords and SMTP server.
QVariant orNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Builds one row per account, in list order, in the column order of Account. Both passwords go
// through TNewUser1::ConvertPassword first, so the file holds the stored form that the program
// reads back, not the typed text. Ports go in as plain ints.
void writeAccounts(const QString& path, const QList<Account>& accounts) {
    // One converter serves every password of every row.
    TNewUser1 conv;
    QList<QVariantList> rows;
    for (const Account& a : accounts)
        rows.append({a.name, a.popServer, a.popPort, orNull(a.popAccount),
                     orNull(conv.ConvertPassword(a.popPassword)), a.address, orNull(a.smtpServer),
                     a.smtpPort, orNull(a.smtpType), orNull(a.smtpAccount),
                     orNull(conv.ConvertPassword(a.smtpPassword))});
    // Replaces the table in the user's folder. The Fixture calls this before the program starts,
    // so the log-in sees these rows.
    writeTable(path, "EMailCfg.cds", rows);
}

// Alpha has SMTP kind "None" and SMTP user and password that differ from its POP ones, so the
// tests can tell which side a value came from. Its POP port of 110 shows the SSL box unchecked.
const Account kAlpha{"Alpha",
                     "pop.alpha.example",
                     110,
                     "al",
                     "alpha-pw",
                     "al@alpha.example",
                     "smtp.alpha.example",
                     587,
                     "None",
                     "al-out",
                     "alpha-out"};
// Beta has POP port 995, so it is shown with the SSL box checked. Its SMTP password equals its POP
// password.
const Account kBeta{
    "Beta", "pop.beta.example", 995,  "be",     "beta-pw", "be@beta.example", "smtp.beta.example",
    587,    "Simple Login",     "be", "beta-pw"};

// Returns only the permission bits, for example 0600. It returns -1 when stat fails, so a missing
// file fails a comparison with 0600 instead of matching.
int fileMode(const QString& path) {
    struct stat st {};
    // encodeName gives the local 8-bit form of the path that ::stat expects.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Sends a focus-out event straight to the control, so the dialog's on-exit handling runs without
// moving real focus or needing an active window. Tests call it after typing into a server or
// password box whose exit handler they check.
void leave(QWidget* control) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(control, &out);
}

// A data root holding the accounts, logged in as "Samples"; the dialog is run by the "SetUp"
// button with a script, other modal windows are confirmed with OK.
class Fixture {
public:
    // The order matters. The accounts file is written before the program exists, and the modal
    // driver is installed before showAndLogIn, so any modal window raised during log-in is already
    // answered.
    explicit Fixture(const QList<Account>& accounts = {}) {
        // Without accounts the log-in makes the user's folder itself.
        if (!accounts.isEmpty()) {
            // The user's folder is made first so the accounts file has a directory to be written
            // into.
            QDir().mkpath(root.file("Samples"));
            writeAccounts(accountsFile(), accounts);
        }
        program = std::make_unique<ProgramUnderTest>();
        // Every modal dialog ends up here. The setup dialog runs the current script, if one is
        // set, and returns without further action. Any other dialog has its child named "OKBtn"
        // clicked, and a dialog without one is left to itself.
        DialogSeam::setModalDriver([this](QDialog* dialog) {
            if (auto* setup = qobject_cast<TEMailSet1*>(dialog)) {
                // m_script is only set during setUp; a setup dialog shown at any other time runs
                // no script.
                if (m_script)
                    m_script(setup);
                return;
            }
            if (auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("OKBtn")))
                ok->click();
        });
        // Each test checks this first, since nothing else is meaningful if the log-in failed.
        loggedIn = program->showAndLogIn();
    }
    // Clicks "SetUp" and runs script on the shown dialog; a dialog left open is cancelled.
    // False when the dialog was not shown.
    bool setUp(std::function<void(TEMailSet1*)> script) {
        // The wrapper captures ran and script by reference. That holds only because
        // MSetUpBtn->click() returns after the modal dialog and its script have run, inside this
        // call.
        bool ran = false;
        m_script = [&ran, &script](TEMailSet1* d) {
            ran = true;
            script(d);
        };
        // The click opens the dialog modally, and the driver above calls m_script on it before
        // click() returns.
        Corvel1->MSetUpBtn->click();
        // Cleared so that a later setup dialog cannot call a wrapper whose captured locals are
        // gone.
        m_script = nullptr;
        return ran;
    }
    // The data root lays out files per user; "Samples" is the user the fixture logs in as.
    QString accountsFile() const { return root.file("Samples/EMailCfg.cds"); }
    // Collects the text of every "message" record in order. The records build up over a test, so
    // two refusals give two entries, as refusedPortKeepsTyping expects.
    QStringList warnings() const {
        QStringList out;
        // Records of any other kind are ignored, so only message boxes count as warnings.
        for (const auto& r : DialogSeam::records())
            if (r.kind == QLatin1String("message"))
                out.append(r.text);
        return out;
    }
    // Items come back in display order; the tests expect accounts in name order.
    QStringList accountBox() const {
        QStringList items;
        for (int i = 0; i < Corvel1->CMBACCOUNTS->count(); ++i)
            items.append(Corvel1->CMBACCOUNTS->itemText(i));
        return items;
    }

    // Declared before program, so the data root is built first and outlives the program during
    // destruction.
    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    bool loggedIn = false;

private:
    // Holds the wrapper built by setUp, and is null outside it.
    std::function<void(TEMailSet1*)> m_script;
};

} // namespace

// Each test slot builds its own Fixture, so every test starts with a fresh data root and program.
class AccountsTest : public QObject {
    Q_OBJECT
private slots:
    // After each test the working directory goes back to the temp folder, so no test starts in a
    // folder the previous one left as current.
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }
    void newAccountDefaultsAndSslBox();
    void sslBoxFollowsShownPort_data();
    void sslBoxFollowsShownPort();
    void smtpServerFromPopServer_data();
    void smtpServerFromPopServer();
    void popPasswordCopiedToSmtp();
    void savedAccountStoresConvertedPasswords();
    void refusedPasswords_data();
    void refusedPasswords();
    void refusedPasswordKeepsRecordOnNext();
    void portsUpTo65535Kept_data();
    void portsUpTo65535Kept();
    void refusedPortKeepsTyping_data();
    void refusedPortKeepsTyping();
    void accountNameTakenRefused();
    void secondAccountLogInChanged_data();
    void secondAccountLogInChanged();
    void okValidatesVisibleTabOnly();
    void okMakesShownAccountCurrentUntilClosed();
    void deleteAndBrowse();
    void deletingLastAccountLeavesNoneCurrent();
    void accountBoxMakesAccountCurrent_data();
    void accountBoxMakesAccountCurrent();
    void helpAndServerList();
};

// On an empty data root the dialog opens a new record. Checking the SSL box switches to the ports
// 995 and 465, and unchecking switches back to 110 and 25.
void AccountsTest::newAccountDefaultsAndSslBox() {
    Fixture f;
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QCOMPARE(d->windowTitle(), QString("EMail Setup"));
        QCOMPARE(d->TabControl1->currentWidget(), d->TabItem1);
        // Insert state means the dialog opened on a new record, because there is no account to
        // show.
        QCOMPARE(d->ClientDataSet11->State(), DataSetState::Insert);
        QCOMPARE(d->POPPort->text(), QString("110"));
        QCOMPARE(d->SMTPPort->text(), QString("25"));
        QCOMPARE(d->cboAuthType->currentText(), QString("Simple Login"));
        // "None" is the first entry and "Simple Login" is preselected.
        QCOMPARE(d->cboAuthType->itemText(0), QString("None"));
        QVERIFY(!d->CHKSECURE->isChecked());
        d->CHKSECURE->click();
        QCOMPARE(d->POPPort->text(), QString("995"));
        QCOMPARE(d->SMTPPort->text(), QString("465"));
        d->CHKSECURE->click();
        QCOMPARE(d->POPPort->text(), QString("110"));
        QCOMPARE(d->SMTPPort->text(), QString("25"));
        d->CancelBtn->click();
    }));
    // Cancel closes the dialog's data set.
    QVERIFY(!EMailSet1->ClientDataSet11->Active());
    // The untouched new record was not kept.
    QCOMPARE(readColumn(f.accountsFile(), "AccountName"), QStringList());
    QVERIFY(f.program->errors().isEmpty());
}

// Each row gives the stored POP port and the SSL state it should show. The port pair set by the
// box is the same for every row, so the shown port only decides the starting state.
void AccountsTest::sslBoxFollowsShownPort_data() {
    QTest::addColumn<int>("popPort");
    QTest::addColumn<bool>("shownChecked");
    QTest::addColumn<QString>("checkedPorts");
    QTest::addColumn<QString>("uncheckedPorts");
    QTest::newRow("110") << 110 << false << "995 465"
                         << "110 25";
    QTest::newRow("995") << 995 << true << "995 465"
                         << "110 25";
    // 2110 is neither 110 nor 995 and shows unchecked. Checking gives "995 465" and unchecking
    // gives "110 25", so 2110 is not brought back.
    QTest::newRow("other port") << 2110 << false << "995 465"
                                << "110 25";
}

// Alpha's SMTP port is 587, so the first comparison reads, for example, "995 587". The test then
// flips the box away from its shown state and back, checking the fixed port pair each time.
void AccountsTest::sslBoxFollowsShownPort() {
    QFETCH(int, popPort);
    QFETCH(bool, shownChecked);
    QFETCH(QString, checkedPorts);
    QFETCH(QString, uncheckedPorts);
    Account a = kAlpha;
    a.popPort = popPort;
    Fixture f({a});
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        auto ports = [d] { return d->POPPort->text() + " " + d->SMTPPort->text(); };
        QCOMPARE(d->CHKSECURE->isChecked(), shownChecked);
        // Showing an account leaves its ports as they are.
        QCOMPARE(ports(), QString::number(popPort) + " 587");
        // Not modified means showing the stored state in the box wrote nothing into the record.
        QVERIFY(!d->ClientDataSet11->Modified());
        d->CHKSECURE->setChecked(!shownChecked);
        QCOMPARE(ports(), shownChecked ? uncheckedPorts : checkedPorts);
        d->CHKSECURE->setChecked(shownChecked);
        QCOMPARE(ports(), shownChecked ? checkedPorts : uncheckedPorts);
        d->CancelBtn->click();
    }));
    QVERIFY(f.program->errors().isEmpty());
}

// The rule these rows pin down: a lower-case "pop" in the POP server becomes "smtp", as in
// "mail.pop3.example" turning into "mail.smtp3.example". This happens only while the SMTP server
// is empty. Upper-case "POP" and servers without "pop" give nothing.
void AccountsTest::smtpServerFromPopServer_data() {
    QTest::addColumn<QString>("popServer");
    QTest::addColumn<QString>("smtpBefore");
    QTest::addColumn<QString>("smtpAfter");
    QTest::newRow("pop and a dot") << "pop.mail.example"
                                   << ""
                                   << "smtp.mail.example";
    QTest::newRow("pop3 inside") << "mail.pop3.example"
                                 << ""
                                 << "mail.smtp3.example";
    QTest::newRow("upper case POP") << "POP.mail.example"
                                    << ""
                                    << "";
    QTest::newRow("no pop") << "mail.example"
                            << ""
                            << "";
    QTest::newRow("smtp already set") << "pop.mail.example"
                                      << "out.example"
                                      << "out.example";
}

// The SMTP box is typed and left first, so its value is in place before the POP exit handler
// decides whether to fill it. The table reads afterwards show the derived server was saved.
void AccountsTest::smtpServerFromPopServer() {
    QFETCH(QString, popServer);
    QFETCH(QString, smtpBefore);
    QFETCH(QString, smtpAfter);
    Fixture f;
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        // An account name is typed so the new record has a name when Save stores it.
        QTest::keyClicks(d->AccountName, "Home");
        // With an empty smtpBefore, nothing is typed and the SMTP server stays empty.
        QTest::keyClicks(d->SMTPServer, smtpBefore);
        leave(d->SMTPServer);
        QTest::keyClicks(d->POPServer, popServer);
        leave(d->POPServer);
        QCOMPARE(d->SMTPServer->text(), smtpAfter);
        // Save stores the record; the Cancel that follows closes the dialog without undoing it.
        d->SaveBtn->click();
        d->CancelBtn->click();
    }));
    QCOMPARE(readColumn(f.accountsFile(), "POPServer"), QStringList{popServer});
    QCOMPARE(readColumn(f.accountsFile(), "SMTPServer"), QStringList{smtpAfter});
}

// Leaving the POP password copies it into an empty SMTP password only. The second exit finds
// "first" already there and leaves it.
void AccountsTest::popPasswordCopiedToSmtp() {
    Fixture f;
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->POPPassword->setText("first");
        leave(d->POPPassword);
        QCOMPARE(d->SMTPPassword->text(), QString("first"));
        d->POPPassword->setText("second");
        leave(d->POPPassword);
        QCOMPARE(d->SMTPPassword->text(), QString("first"));
        d->CancelBtn->click();
    }));
}

// A full new account is saved: passwords become current in plain form right away, are stored
// converted, and come back plain when shown again. The file and the user's folder are made private
// to the owner.
void AccountsTest::savedAccountStoresConvertedPasswords() {
    Fixture f;
    QVERIFY(f.loggedIn);
    const QString popTyped = "Pa55!word~20chars_xy"; // 20 characters: the field's size
    const QString smtpTyped = "out{going}";
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QTest::keyClicks(d->Email, "me@home.example");
        // EMailBtn copies the address into both user names; plain typing does not, as
        // deleteAndBrowse checks.
        d->EMailBtn->click();
        QCOMPARE(d->POPAccount->text(), QString("me@home.example"));
        QCOMPARE(d->SMTPAccount->text(), QString("me@home.example"));
        QTest::keyClicks(d->AccountName, "Home");
        QTest::keyClicks(d->POPServer, "pop.home.example");
        leave(d->POPServer);
        QCOMPARE(d->POPPassword->echoMode(), QLineEdit::Password);
        d->POPPassword->setText(popTyped);
        d->SMTPPassword->setText(smtpTyped);
        d->SaveBtn->click();
        // Save alone already made the typed passwords current, before OK.
        QCOMPARE(POP_PASSWORD, popTyped);
        QCOMPARE(SMTP_PASSWORD, smtpTyped);
        d->OKBtn->click();
    }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QVERIFY(f.warnings().isEmpty());

    // On disk the passwords are in their stored form, which the Lite edition reads as well.
    const QString popStored = readColumn(f.accountsFile(), "POPPassword").value(0);
    // Both stored forms keep the typed length, 20 and 10 characters. "beta-pw" is stored the same
    // way in other tests, so this conversion matches writeAccounts.
    QCOMPARE(popStored, QString("5znn*[_2yA,r3Oz2-=LN"));
    QCOMPARE(readColumn(f.accountsFile(), "SMTPPassword"), QStringList{"_Q@M(_R^(~"});
    QCOMPARE(readColumn(f.accountsFile(), "POPAccount"), QStringList{"me@home.example"});
    QCOMPARE(readColumn(f.accountsFile(), "SMTPServer"), QStringList{"smtp.home.example"});
    // Saving also fills LastUpdated.
    QVERIFY(!readColumn(f.accountsFile(), "LastUpdated").value(0).isEmpty());
    // 0600 gives read and write to the owner only; 0700 does the same for the folder, plus entry.
    QCOMPARE(fileMode(f.accountsFile()), 0600);
    QCOMPARE(fileMode(f.root.file("Samples")), 0700);

    // After the dialog the first account by name is current, with its plain passwords.
    QCOMPARE(f.accountBox(), QStringList{"Home"});
    QCOMPARE(POP_SERVER, QString("pop.home.example"));
    QCOMPARE(POP_PORT, 110);
    QCOMPARE(POP_PASSWORD, popTyped);
    QCOMPARE(SMTP_PASSWORD, smtpTyped);
    QCOMPARE(Corvel1->FROM_EMAIL, QString("me@home.example"));

    // Shown again, the dialog gives the plain passwords back.
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        // An existing account opens in Edit state, not Insert.
        QCOMPARE(d->ClientDataSet11->State(), DataSetState::Edit);
        QCOMPARE(d->AccountName->text(), QString("Home"));
        QCOMPARE(d->POPPassword->text(), popTyped);
        QCOMPARE(d->SMTPPassword->text(), smtpTyped);
        // PasswordBtn toggles the echo mode between Password and Normal.
        d->PasswordBtn->click();
        QCOMPARE(d->POPPassword->echoMode(), QLineEdit::Normal);
        d->PasswordBtn->click();
        QCOMPARE(d->POPPassword->echoMode(), QLineEdit::Password);
        d->CancelBtn->click();
    }));
}

// The rows give one refusal each: more than 20 characters, a letter outside the allowed set, and a
// blank. The message names the password and the character. The third row shows the SMTP password
// is checked even when the POP one is fine.
void AccountsTest::refusedPasswords_data() {
    QTest::addColumn<QString>("popTyped");
    QTest::addColumn<QString>("smtpTyped");
    QTest::addColumn<QString>("warning");
    QTest::newRow("21 characters") << "abcdefghij0123456789K"
                                   << ""
                                   << "The POP password may hold at most 20 characters.";
    QTest::newRow("letter outside")
        << QStringLiteral("pässwort") << ""
        << QStringLiteral("The POP password may not hold the character \"ä\".");
    QTest::newRow("blank inside, smtp") << "fine"
                                        << "two words"
                                        << "The SMTP password may not hold the character \" \".";
}

// A refused Save keeps the dialog open, leaves the current account's plain password as it was, and
// writes nothing. The stored column is compared with the one read before the dialog.
void AccountsTest::refusedPasswords() {
    QFETCH(QString, popTyped);
    QFETCH(QString, smtpTyped);
    QFETCH(QString, warning);
    Fixture f({kAlpha});
    QVERIFY(f.loggedIn);
    const QStringList before = readColumn(f.accountsFile(), "POPPassword");
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->POPPassword->setText(popTyped);
        d->SMTPPassword->setText(smtpTyped);
        d->SaveBtn->click();
        QCOMPARE(f.warnings(), QStringList{warning});
        QVERIFY(d->isVisible());
        QCOMPARE(POP_PASSWORD, QString("alpha-pw")); // the current account was not touched
        d->CancelBtn->click();
    }));
    QVERIFY(f.program->errors().isEmpty());
    QCOMPARE(readColumn(f.accountsFile(), "POPPassword"), before);
}

// A refused password also blocks moving to the next record. Once shortened, Next posts Alpha and
// moves to Beta, and Prior shows the posted values again. The SSL box follows each record's port:
// Beta's 995 is checked, Alpha's 110 is not.
void AccountsTest::refusedPasswordKeepsRecordOnNext() {
    Fixture f({kAlpha, kBeta});
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QCOMPARE(d->AccountName->text(), QString("Alpha"));
        QTest::keyClicks(d->POPServer, "x");
        leave(d->POPServer);
        // 21 characters is one more than the allowed 20.
        d->POPPassword->setText(QString(21, QLatin1Char('p')));
        d->NextBtn->click();
        QCOMPARE(f.warnings(), QStringList{"The POP password may hold at most 20 characters."});
        QCOMPARE(d->AccountName->text(), QString("Alpha")); // still on the refused record
        d->POPPassword->setText("shorter");
        d->NextBtn->click();
        QCOMPARE(d->AccountName->text(), QString("Beta"));
        QCOMPARE(d->POPPassword->text(), QString("beta-pw"));
        // Beta's stored POP port of 995 shows checked.
        QVERIFY(d->CHKSECURE->isChecked());
        d->PriorBtn->click();
        QCOMPARE(d->AccountName->text(), QString("Alpha"));
        QCOMPARE(d->POPPassword->text(), QString("shorter"));
        QVERIFY(!d->CHKSECURE->isChecked());
        d->CancelBtn->click();
    }));
    QVERIFY(f.program->errors().isEmpty());
    // The moves posted the record; closing wrote it.
    QCOMPARE(readColumn(f.accountsFile(), "POPServer"),
             (QStringList{"pop.alpha.examplex", "pop.beta.example"}));
    // Alpha's row now holds "shorter" in stored form; Beta's row is unchanged.
    QCOMPARE(
        readColumn(f.accountsFile(), "POPPassword"),
        (QStringList{"-O_2@.2", "E.@zCt["})); // "shorter" and "beta-pw" as stored
}

// Replaces the text of a port box by typing.
void typePort(QLineEdit* box, const QString& text) {
    // Selecting all and deleting first makes the typed text replace the box's content instead of
    // adding to it, going through the box as keystrokes do.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Ports above 32767 sit in the 16-bit fields as the negative numbers of the same 16 bits.
void AccountsTest::portsUpTo65535Kept_data() {
    // Stored value = port - 65536 when the port is above 32767. For example, 60925 - 65536 =
    // -4611, 65535 gives -1, and 32768 gives -32768. 32767 and smaller are stored as typed.
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("popStored");
    QTest::addColumn<QString>("smtpStored");
    QTest::newRow("60925, 65535") << "60925" << "65535" << "-4611" << "-1";
    QTest::newRow("32768, 2525") << "32768" << "2525" << "-32768" << "2525";
    QTest::newRow("1, 32767") << "1" << "32767" << "1" << "32767";
}

// After OK the ports are stored in their 16-bit form. Both the globals and the dialog shown again
// turn them back, so -4611 reads as 60925.
void AccountsTest::portsUpTo65535Kept() {
    QFETCH(QString, pop);
    QFETCH(QString, smtp);
    QFETCH(QString, popStored);
    QFETCH(QString, smtpStored);
    Fixture f({kAlpha});
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        typePort(d->POPPort, pop);
        typePort(d->SMTPPort, smtp);
        d->SaveBtn->click();
        // Save leaves the typed text in the port boxes rather than showing the stored negative
        // numbers.
        QCOMPARE(d->POPPort->text(), pop);
        QCOMPARE(d->SMTPPort->text(), smtp);
        d->OKBtn->click();
    }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QVERIFY(f.warnings().isEmpty());
    QCOMPARE(readColumn(f.accountsFile(), "POPPort"), QStringList{popStored});
    QCOMPARE(readColumn(f.accountsFile(), "SMTPPort"), QStringList{smtpStored});
    // The account made current after the dialog, and the dialog shown again, read them back.
    QCOMPARE(QString::number(POP_PORT), pop);
    QCOMPARE(QString::number(SMTP_PORT), smtp);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QCOMPARE(d->POPPort->text(), pop);
        QCOMPARE(d->SMTPPort->text(), smtp);
        d->CancelBtn->click();
    }));
}

// A port that is no whole number from 1 to 65535 is refused on Save with a plain message;
// everything typed stays, and once mended it is saved.
void AccountsTest::refusedPortKeepsTyping_data() {
    // The rows cover zero, one past the top, non-digits, empty and a negative number. Each must
    // give exactly the message for its own port.
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("warning");
    const QString popWarning = "The POP3 port must be a number from 1 to 65535.";
    const QString smtpWarning = "The SMTP port must be a number from 1 to 65535.";
    QTest::newRow("pop 0") << "0" << "25" << popWarning;
    QTest::newRow("pop 65536") << "65536" << "25" << popWarning;
    QTest::newRow("pop abc") << "abc" << "25" << popWarning;
    QTest::newRow("pop empty") << "" << "25" << popWarning;
    QTest::newRow("smtp 65536") << "110" << "65536" << smtpWarning;
    QTest::newRow("smtp -1") << "110" << "-1" << smtpWarning;
}

// Several fields are edited, then Save is refused with one message. Everything typed stays, and
// the file still holds the old row. Next is refused the same way, adding a second message. Once
// mended, Save passes without a third message, and the mended port 40000 is stored as 40000 -
// 65536 = -25536.
void AccountsTest::refusedPortKeepsTyping() {
    QFETCH(QString, pop);
    QFETCH(QString, smtp);
    QFETCH(QString, warning);
    Fixture f({kAlpha});
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QTest::keyClicks(d->POPServer, "x");
        leave(d->POPServer);
        typePort(d->POPPort, pop);
        typePort(d->SMTPPort, smtp);
        QTest::keyClicks(d->Email, "m");
        d->SaveBtn->click();
        QCOMPARE(f.warnings(), QStringList{warning});
        QVERIFY(d->isVisible());
        QCOMPARE(d->POPServer->text(), QString("pop.alpha.examplex"));
        QCOMPARE(d->Email->text(), QString("al@alpha.examplem"));
        QCOMPARE(d->POPPort->text(), pop);
        QCOMPARE(d->SMTPPort->text(), smtp);
        // While refused, the file still holds the server as it was before the dialog.
        QCOMPARE(readColumn(f.accountsFile(), "POPServer"), QStringList{"pop.alpha.example"});
        // Moving on posts the record: refused the same way.
        d->NextBtn->click();
        QCOMPARE(f.warnings(), (QStringList{warning, warning}));
        QCOMPARE(d->POPPort->text(), pop);
        typePort(d->POPPort, "40000");
        typePort(d->SMTPPort, "587");
        d->SaveBtn->click();
        // Still two: the mended Save raised no message.
        QCOMPARE(f.warnings().size(), 2);
        d->CancelBtn->click();
    }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QCOMPARE(readColumn(f.accountsFile(), "POPServer"), QStringList{"pop.alpha.examplex"});
    QCOMPARE(readColumn(f.accountsFile(), "EMailAddress"), QStringList{"al@alpha.examplem"});
    QCOMPARE(readColumn(f.accountsFile(), "POPPort"), QStringList{"-25536"});
    QCOMPARE(readColumn(f.accountsFile(), "SMTPPort"), QStringList{"587"});
}

// A second account of a name already used is refused; the typed record stays to be mended.
void AccountsTest::accountNameTakenRefused() {
    // AddBtn starts a new record. Its name clashes with Beta, so Save is refused and the typed
    // server stays. Renamed to Gamma, it saves. Saving Gamma again in Edit state raises no second
    // message, since an account's own name does not count as taken.
    Fixture f({kAlpha, kBeta});
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->AddBtn->click();
        QTest::keyClicks(d->AccountName, "Beta");
        QTest::keyClicks(d->POPServer, "pop.third.example");
        d->SaveBtn->click();
        QCOMPARE(f.warnings(), QStringList{"An Account named Beta is already Present."});
        QCOMPARE(d->POPServer->text(), QString("pop.third.example"));
        // Selecting all first lets the typed "Gamma" replace "Beta".
        d->AccountName->selectAll();
        QTest::keyClicks(d->AccountName, "Gamma");
        d->SaveBtn->click();
        // Its own name is no clash when an account is saved again.
        d->EditBtn->click();
        d->SaveBtn->click();
        QCOMPARE(f.warnings().size(), 1);
        d->CancelBtn->click();
    }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QCOMPARE(readColumn(f.accountsFile(), "AccountName"), (QStringList{"Alpha", "Beta", "Gamma"}));
}

// Only the user name or only the password of the second account changed: stored as typed.
void AccountsTest::secondAccountLogInChanged_data() {
    // Each row changes one of the two log-in values and keeps the other at Beta's stored one: "be"
    // or "beta-pw".
    QTest::addColumn<QString>("popAccount");
    QTest::addColumn<QString>("popPassword");
    QTest::newRow("password") << "be"
                              << "beta-new";
    QTest::newRow("user name") << "beta-user"
                               << "beta-pw";
}

// The first showing moves to Beta, changes the log-in and saves. The second checks that Alpha
// still shows its own password, and that Beta shows exactly what was typed.
void AccountsTest::secondAccountLogInChanged() {
    QFETCH(QString, popAccount);
    QFETCH(QString, popPassword);
    Fixture f({kAlpha, kBeta});
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->NextBtn->click();
        QCOMPARE(d->AccountName->text(), QString("Beta"));
        d->POPAccount->setText(popAccount);
        d->POPPassword->setText(popPassword);
        d->SaveBtn->click();
        d->CancelBtn->click();
    }));
    QVERIFY2(f.program->errors().isEmpty(), qPrintable(f.program->errors().join('\n')));
    QVERIFY2(f.warnings().isEmpty(), qPrintable(f.warnings().join('\n')));
    // Rows are in file order, Alpha then Beta, so the change landed on the second row only.
    QCOMPARE(readColumn(f.accountsFile(), "POPAccount"), (QStringList{"al", popAccount}));
    // Shown again as typed; the first account kept its own.
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QCOMPARE(d->POPPassword->text(), QString("alpha-pw"));
        d->NextBtn->click();
        QCOMPARE(d->POPAccount->text(), popAccount);
        QCOMPARE(d->POPPassword->text(), popPassword);
        d->CancelBtn->click();
    }));
}

// OK only checks the fields of the visible tab. A missing required field gets focus and no message
// box, and the dialog stays open. Once the SMTP tab is complete, OK closes even though the POP
// port on the other tab holds "11O". Nothing is saved, but OK still makes the visible values
// current.
void AccountsTest::okValidatesVisibleTabOnly() {
    Fixture f;
    QVERIFY(f.loggedIn);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->activateWindow();
        QTest::keyClicks(d->Email, "me@x.example");
        d->OKBtn->click();
        QVERIFY(d->isVisible()); // the account name is missing on the visible tab
        // Focus goes to the first missing field, here the account name.
        QCOMPARE(d->focusWidget(), d->AccountName);
        QVERIFY(f.warnings().isEmpty());

        // On the other tab only its own fields count; the account name may stay empty.
        d->TabControl1->setCurrentWidget(d->TabItem2);
        QTest::keyClicks(d->SMTPServer, "smtp.x.example");
        d->SMTPAccount->setText("me");
        d->OKBtn->click();
        QVERIFY(d->isVisible());
        // On the SMTP tab the missing password is the field that gets focus.
        QCOMPARE(d->focusWidget(), d->SMTPPassword);
        d->SMTPPassword->setText("pw");
        d->POPPort->setText("11O"); // not a whole number
        d->OKBtn->click();
        QVERIFY(!d->isVisible());
    }));
    // No account was stored, so what OK made current stays.
    QCOMPARE(readColumn(f.accountsFile(), "AccountName"), QStringList());
    // POP_PORT stays 110 although "11O" was typed.
    QCOMPARE(POP_PORT, 110);
    QCOMPARE(SMTP_PORT, 25);
    QCOMPARE(SMTP_SERVER, QString("smtp.x.example"));
    QCOMPARE(SMTP_PASSWORD, QString("pw"));
    // 1 goes with the preselected "Simple Login"; accountBoxMakesAccountCurrent shows 0 for
    // Alpha's "None".
    QCOMPARE(SMTP_AUTHTYPE, 1);
    QCOMPARE(Corvel1->FROM_EMAIL, QString("me@x.example"));
}

// The file lists Beta before Alpha, yet the dialog opens on Alpha and Next reaches Beta, so
// records are shown in name order. OK makes Beta current only until the dialog closes. Then Alpha,
// first by name, is current again, and USEGMAIL_FLG is cleared.
void AccountsTest::okMakesShownAccountCurrentUntilClosed() {
    Fixture f({kBeta, kAlpha});
    QVERIFY(f.loggedIn);
    // Set beforehand so the test can see that closing the dialog clears it.
    Corvel1->USEGMAIL_FLG = true;
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->NextBtn->click();
        QCOMPARE(d->AccountName->text(), QString("Beta"));
        d->OKBtn->click();
        QVERIFY(!d->isVisible());
        // OK made the shown account current...
        QCOMPARE(POP_SERVER, QString("pop.beta.example"));
        QCOMPARE(POP_PORT, 995);
        QCOMPARE(POP_PASSWORD, QString("beta-pw"));
        QCOMPARE(Corvel1->FROM_EMAIL, QString("be@beta.example"));
        QCOMPARE(SMTP_AUTHTYPE, 1);
    }));
    // ...until the dialog closed: then the first account by name is current again.
    QCOMPARE(POP_SERVER, QString("pop.alpha.example"));
    QCOMPARE(POP_PASSWORD, QString("alpha-pw"));
    QCOMPARE(SMTP_AUTHTYPE, 0);
    QVERIFY(!Corvel1->USEGMAIL_FLG);
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QCOMPARE(d->AccountName->text(), QString("Alpha")); // the first by name again
        d->CancelBtn->click();
    }));
}

// Delete removes the shown account without asking and moves to the next record. The file, account
// box and globals then follow the remaining account. A new account sorts before it by name and
// becomes current.
void AccountsTest::deleteAndBrowse() {
    Fixture f({kAlpha, kBeta});
    QVERIFY(f.loggedIn);
    QCOMPARE(f.accountBox(), (QStringList{"Alpha", "Beta"}));
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->DeleteBtn->click();
        QCOMPARE(d->AccountName->text(), QString("Beta"));
        d->CancelBtn->click();
    }));
    QVERIFY(f.warnings().isEmpty()); // no question asked
    QCOMPARE(readColumn(f.accountsFile(), "AccountName"), QStringList{"Beta"});
    QCOMPARE(f.accountBox(), QStringList{"Beta"});
    QCOMPARE(POP_SERVER, QString("pop.beta.example"));

    // A second account added through the dialog lists in name order.
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QCOMPARE(d->POPPassword->text(), QString("beta-pw"));
        d->AddBtn->click();
        QCOMPARE(d->POPPort->text(), QString("110"));
        // Nothing of the shown account is offered for the new one.
        for (QLineEdit* edit : {d->POPAccount, d->POPPassword, d->SMTPAccount, d->SMTPPassword})
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        // Typing the address leaves the user names as typed; "EMail" copies it on request.
        d->POPAccount->setText("aa");
        QTest::keyClicks(d->Email, "aa@aa.example");
        QCOMPARE(d->POPAccount->text(), QString("aa"));
        QCOMPARE(d->SMTPAccount->text(), QString());
        QTest::keyClicks(d->AccountName, "Aardvark");
        QTest::keyClicks(d->POPServer, "pop.aa.example");
        // setText without leave() means the copy into the SMTP password never runs, so
        // SMTP_PASSWORD stays empty below.
        d->POPPassword->setText("aa-pw");
        d->SaveBtn->click();
        d->CancelBtn->click();
    }));
    // Aardvark sorts before Beta and, being first by name, becomes current.
    QCOMPARE(f.accountBox(), (QStringList{"Aardvark", "Beta"}));
    QCOMPARE(POP_SERVER, QString("pop.aa.example"));
    QCOMPARE(POP_ACCOUNT, QString("aa"));
    QCOMPARE(POP_PASSWORD, QString("aa-pw"));
    QCOMPARE(SMTP_PASSWORD, QString());
    // The file keeps insertion order: Beta's row first, then Aardvark's with no SMTP password.
    QCOMPARE(readColumn(f.accountsFile(), "SMTPPassword"),
             (QStringList{"E.@zCt[", QString()})); // "beta-pw" as stored
    QVERIFY(f.program->errors().isEmpty());
}

// Deleting the only account clears every current server, user, password and address, including the
// text in the main window's Edit21. Both ports become 0.
void AccountsTest::deletingLastAccountLeavesNoneCurrent() {
    Fixture f({kAlpha});
    QVERIFY(f.loggedIn);
    QCOMPARE(POP_PASSWORD, QString("alpha-pw"));
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        d->DeleteBtn->click();
        d->CancelBtn->click();
    }));
    QCOMPARE(readColumn(f.accountsFile(), "AccountName"), QStringList());
    QCOMPARE(f.accountBox(), QStringList());
    // Receiving and sending find no server, user name or password of the deleted account.
    for (const QString& left : {POP_SERVER, POP_ACCOUNT, POP_PASSWORD, SMTP_SERVER, SMTP_ACCOUNT,
                                SMTP_PASSWORD, Corvel1->FROM_EMAIL, Corvel1->Edit21->text()})
        QCOMPARE(left, QString());
    QCOMPARE(POP_PORT, 0);
    QCOMPARE(SMTP_PORT, 0);
    QVERIFY(f.program->errors().isEmpty());
}

// Each row names the account chosen in the box and the values that must become current. The kind
// "None" gives auth type 0, and "Simple Login" or an empty kind gives 1.
void AccountsTest::accountBoxMakesAccountCurrent_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("popServer");
    QTest::addColumn<QString>("popPassword");
    QTest::addColumn<QString>("smtpPassword");
    QTest::addColumn<int>("authType");
    QTest::newRow("with passwords") << "Beta"
                                    << "pop.beta.example"
                                    << "beta-pw"
                                    << "beta-pw" << 1;
    // An account without stored passwords never uses the previous account's.
    QTest::newRow("without passwords") << "Gamma"
                                       << "pop.gamma.example"
                                       << ""
                                       << "" << 1;
    QTest::newRow("authentication None") << "Alpha"
                                         << "pop.alpha.example"
                                         << "alpha-pw"
                                         << "alpha-out" << 0;
}

// The box is first set to some other account that has passwords. Choosing the wanted one must then
// replace every value, so Gamma's empty passwords cannot carry the previous ones over. Choosing
// also resets USEGMAIL_FLG, EMAIL_MODE and SKIP_FLG, and puts FROM_EMAIL into Edit21.
void AccountsTest::accountBoxMakesAccountCurrent() {
    QFETCH(QString, chosen);
    QFETCH(QString, popServer);
    QFETCH(QString, popPassword);
    QFETCH(QString, smtpPassword);
    QFETCH(int, authType);
    // No stored passwords, and an empty kind, which counts as "Simple Login".
    const Account gamma{
        "Gamma", "pop.gamma.example", 110, "ga", "", "ga@gamma.example", "", 25, "", "ga", ""};
    Fixture f({kAlpha, kBeta, gamma});
    QVERIFY(f.loggedIn);
    // Start from another account than the chosen one, with passwords.
    Corvel1->CMBACCOUNTS->setCurrentIndex(chosen == "Beta" ? 0 : 1);
    QVERIFY(!POP_PASSWORD.isEmpty());
    // Both flags are set to values that choosing an account must change, to "R" and false.
    Corvel1->USEGMAIL_FLG = true;
    Corvel1->EMAIL_MODE = "N";
    Corvel1->CMBACCOUNTS->setCurrentIndex(Corvel1->CMBACCOUNTS->findText(chosen));
    QCOMPARE(POP_SERVER, popServer);
    QCOMPARE(POP_PASSWORD, popPassword);
    QCOMPARE(SMTP_PASSWORD, smtpPassword);
    QCOMPARE(SMTP_AUTHTYPE, authType);
    QCOMPARE(Corvel1->Edit21->text(), Corvel1->FROM_EMAIL);
    QVERIFY(!Corvel1->USEGMAIL_FLG);
    QCOMPARE(Corvel1->EMAIL_MODE, QString("R"));
    QVERIFY(!Corvel1->SKIP_FLG);
}

namespace {
// Registers itself as the handler for https URLs. QDesktopServices then calls open() with each
// such URL instead of starting a browser, and opened records them in order. The destructor removes
// the handler so it never outlives the test.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }
};
} // namespace

// GoBtn opens the server list page shown in Label12. HelpBtn shows the help window on the account
// topic. The window is hidden at the end so the shared help window is not left showing.
void AccountsTest::helpAndServerList() {
    Fixture f;
    QVERIFY(f.loggedIn);
    UrlCatcher urls;
    QVERIFY(f.setUp([&](TEMailSet1* d) {
        QCOMPARE(d->Label12->text(), TEMailSet1::ServerListPage);
        d->GoBtn->click();
        d->HelpBtn->click();
        d->CancelBtn->click();
    }));
    QCOMPARE(urls.opened, QStringList{TEMailSet1::ServerListPage});
    // The help window took the flag and shows the account topic.
    QVERIFY(!Globals->FRMEMLSET_FLG);
    QVERIFY(HelpWin1->isVisible());
    QVERIFY(HelpWin1->Memo1->toPlainText().startsWith("Setting up an EMail Account"));
    HelpWin1->hide();
}

// QTEST_MAIN builds the application and runs every private slot of AccountsTest. The moc include
// is needed because both Q_OBJECT classes are declared in this file.
QTEST_MAIN(AccountsTest)
#include "tst_accounts.moc"
