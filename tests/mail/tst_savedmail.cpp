// Saving mail and the "Saved EMail" tab: a message received from a private Dovecot (and one
// sent through the SMTP sink) is saved with its attachments, shown as tiles, sorted and browsed.

#include "core/Corvel.h"
#include "core/Globals.h"
#include "mail/EMailAddr.h"
#include "mail/EMailRng.h"
#include "platform/mail/MailMessage.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/zip/ZipArchive.h"
#include "support/localzone.h"
#include "support/mailfixture.h"
#include "support/mailpeers.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <unistd.h>

namespace {
const QString kPassword = QStringLiteral("secret");

// The messages of the saved-mail table as "from|subject|date" texts, in table order.
QStringList savedMessages() {
    QStringList out;
    TClientDataSet* t = Corvel1->ClientDataSet6;
    for (t->First(); !t->Eof(); t->Next())
        out.append(t->Fields(2)->AsString() + '|' + t->Fields(7)->AsString() + '|' +
                   t->Fields(8)->AsString());
    return out;
}

QStringList tileTexts(bool messagesOnly) {
    QStringList out;
    TTileList* list = Corvel1->TileList5;
    for (int i = 0; i < list->Count(); ++i)
        if (!messagesOnly || !list->Badge(i).isEmpty())
            out.append(list->Caption(i) + '|' + list->Notes(i));
    return out;
}

// The attachment rows of the table, unfiltered, as their file locations.
QStringList attachmentRows() {
    TClientDataSet* a = Corvel1->ClientDataSet9;
    a->setFilter(QString());
    QStringList out;
    for (a->First(); !a->Eof(); a->Next())
        out.append(a->Fields(2)->AsString());
    return out;
}

// A folder of saved mail, made in the folder table and the folder lists; its ID.
int addFolder(const QString& name, const QString& parent = QString(), int parentId = 0) {
    TClientDataSet* f = Corvel1->ClientDataSet13;
    f->Append();
    f->Fields(1)->setAsString(parent);
    f->Fields(2)->setAsString(name);
    f->Fields(3)->setAsLargeInt(parentId);
    f->Fields(5)->setAsString("E");
    f->Post();
    const int id = f->Fields(0)->AsInteger();
    Corvel1->LoadFavFolders();
    return id;
}

QStringList mailFolderEntries() {
    QStringList texts;
    for (int i = 0; i < Corvel1->LSTEMFLDR->count(); ++i)
        texts.append(Corvel1->LSTEMFLDR->item(i)->text());
    return texts;
}

// The entry highlighted in the saved-mail folder list; empty when none.
QString highlightedMailFolder() {
    const QList<QListWidgetItem*> selected = Corvel1->LSTEMFLDR->selectedItems();
    return Corvel1->LSTEMFLDR->currentRow() < 0 || selected.isEmpty() ? QString()
                                                                       : selected.first()->text();
}

// The folder fields of the saved message from this sender: "parent|folder|id", the id "null"
// when it has none.
QString storedFolderOf(const QString& from) {
    TClientDataSet* t = Corvel1->ClientDataSet6;
    for (t->First(); !t->Eof(); t->Next())
        if (t->Fields(2)->AsString() == from)
            return t->Fields(16)->AsString() + '|' + t->Fields(17)->AsString() + '|' +
                   (t->Fields(18)->IsNull() ? QString("null") : t->Fields(18)->AsString());
    return "missing";
}

void selectFolder(const QString& text) {
    const auto found = Corvel1->LSTEMFLDR->findItems(text, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    Corvel1->LSTEMFLDR->setCurrentItem(found.first());
}

// The "Email" tab showing a message of this sender, kind and date, saved at once.
void saveShown(const QString& from, const QString& mode, const QString& date) {
    Corvel1->ListBox2->clear();
    Corvel1->Edit21->setText(from);
    Corvel1->Edit22->setText("alice@example.com");
    Corvel1->Edit24->setText("About " + date);
    if (Corvel1->Memo4->toPlainText().isEmpty())
        Corvel1->Memo4->setPlainText("text");
    Corvel1->EMAIL_MODE = mode;
    Corvel1->MSG_DATE = QDateTime::fromString(date, Qt::ISODate);
    Corvel1->TSaveMailBtn->click();
}
} // namespace

class SavedMailTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_peer, m_sinkDir;
    QString m_skipReason;
    DovecotPeer m_dovecot;
    SmtpSinkPeer m_sink;

    std::unique_ptr<MailTabFixture> fixture() {
        auto f = std::make_unique<MailTabFixture>("alice", m_dovecot.plainPort(), kPassword,
                                                  m_sinkDir.filePath("ca.crt"));
        if (f->loggedIn)
            SMTP_PORT = m_sink.plainPort();
        return f;
    }
    // The fixture message with two attachments, shown on the "Email" tab.
    static void showReport(MailTabFixture& f) {
        f.receive();
        f.select(f.rowOf("Report attached"));
        QCOMPARE(f.attachments().size(), 2);
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "UTC");
        if (::geteuid() != 0) {
            m_skipReason = QStringLiteral("Dovecot needs root for its mailbox owner.");
            return;
        }
        QVERIFY2(m_dovecot.start(m_peer.path(), 1, 5, {"--tls-port", "0"}),
                 qPrintable(m_dovecot.failure()));
        QVERIFY2(m_sink.start(m_sinkDir.path(), 12, 5, {"--tls-port", "0"}),
                 qPrintable(m_sink.failure()));
    }
    void cleanupTestCase() {
        QVERIFY2(m_sink.stop(), qPrintable(m_sink.failure()));
        QVERIFY2(m_dovecot.stop(), qPrintable(m_dovecot.failure()));
    }
    void init() {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
    }

    // Saving a received message into a chosen folder: one tile there, every attachment written
    // into EMailAttm under a name of its own with one row each; a second save adds nothing.
    void saveReceivedIntoFolder() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        const QString attm = f->root.file("EMailAttm");
        // A file already there under an attachment's name is kept.
        QFile old(attm + "/résumé.bin");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older file");
        old.close();
        addFolder("Work");
        showReport(*f);
        selectFolder(" / Work");
        Corvel1->ListBox2->setCurrentRow(1);
        Corvel1->TSaveMailBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        Corvel1->TSaveMailBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));

        QCOMPARE(savedMessages(), QStringList({"Frank <frank@example.com>|Report attached|R"}));
        TClientDataSet* t = Corvel1->ClientDataSet6;
        t->First();
        QCOMPARE(t->Fields(17)->AsString(), QString("Work"));
        QCOMPARE(t->Fields(11)->AsString(), QString("résumé.bin\nnotes à lire.txt"));
        QCOMPARE(t->Fields(12)->AsString(), Globals->ICONEMLR2_FILE);
        QCOMPARE(attachmentRows(),
                 QStringList({attm + "/résumé (2).bin", attm + "/notes à lire.txt"}));
        QFile kept(attm + "/résumé.bin");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("older file"));
        QCOMPARE(QFileInfo(attm + "/résumé (2).bin").size(), 1024);

        // The top-level view shows the folder; entering it shows the message, and the back
        // tile returns.
        Corvel1->PopupMenu4->findChild<QAction*>("pmnuEMFolders")->trigger();
        QCOMPARE(tileTexts(true), QStringList());
        clickTile(Corvel1->TileList5, "Work");
        QCOMPARE(tileTexts(true), QStringList({"Frank <frank@example.com>|Report attached"}));
        // Showing the message shows its folder and attachments, without moving the message.
        clickTile(Corvel1->TileList5, "Frank <frank@example.com>");
        QCOMPARE(Corvel1->LSTEMFLDR->currentItem()->text(), QString(" / Work"));
        QCOMPARE(Corvel1->ClientDataSet6->State(), DataSetState::Browse);
        QCOMPARE(Corvel1->ClientDataSet6->Fields(17)->AsString(), QString("Work"));
        QVERIFY(Corvel1->TSIcon2Btn->isEnabled());
        clickTile(Corvel1->TileList5, ".");
        QCOMPARE(tileTexts(true), QStringList());
        QVERIFY(tileCaptions(Corvel1->TileList5).contains("Work"));
    }

    // Each entry of the folder list stands for one folder: of Home/Misc/Deep and
    // Work/Misc/Deep, a message saved into the one picked is stored with its ID and highlights
    // it when shown again, also after a message moved into the other; a message of no folder
    // highlights none.
    void twinFoldersKeepTheMessage_data() {
        QTest::addColumn<QString>("picked"); // the entry picked before the save; empty: none
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("other"); // the entry another message is moved into
        QTest::addColumn<QString>("moved");
        QTest::newRow("second twin") << "Work / Misc / Deep"
                                     << "Misc|Deep|6"
                                     << "Home / Misc / Deep"
                                     << "Misc|Deep|3";
        QTest::newRow("first twin") << "Home / Misc / Deep"
                                    << "Misc|Deep|3"
                                    << "Work / Misc / Deep"
                                    << "Misc|Deep|6";
        QTest::newRow("root") << "."
                              << "||0"
                              << "Work / Misc / Deep"
                              << "Misc|Deep|6";
        QTest::newRow("no folder") << ""
                                   << "||null"
                                   << "Work / Misc"
                                   << "Work|Misc|5";
    }
    void twinFoldersKeepTheMessage() {
        QFETCH(QString, picked);
        QFETCH(QString, stored);
        QFETCH(QString, other);
        QFETCH(QString, moved);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        QCOMPARE(addFolder("Home"), 1);
        QCOMPARE(addFolder("Misc", "Home", 1), 2);
        QCOMPARE(addFolder("Deep", "Misc", 2), 3);
        QCOMPARE(addFolder("Work"), 4);
        QCOMPARE(addFolder("Misc", "Work", 4), 5);
        QCOMPARE(addFolder("Deep", "Misc", 5), 6);
        // The two alike entries show the folder above their parent.
        QCOMPARE(mailFolderEntries(),
                 (QStringList{".", " / Home", " / Work", "Home / Misc", "Home / Misc / Deep",
                              "Work / Misc / Deep", "Work / Misc"}));
        Corvel1->PopupMenu4->findChild<QAction*>("pmnuEMSubj")->trigger();

        if (!picked.isEmpty())
            selectFolder(picked);
        saveShown("ann@example.com", "R", "2024-03-01T10:00:00");
        saveShown("bob@example.com", "R", "2024-03-02T10:00:00");
        // The other message, shown, is moved into another entry.
        clickTile(Corvel1->TileList5, "bob@example.com");
        selectFolder(other);
        clickTile(Corvel1->TileList5, "ann@example.com");
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));

        QCOMPARE(highlightedMailFolder(), picked);
        QCOMPARE(Corvel1->ClientDataSet6->State(), DataSetState::Browse);
        QCOMPARE(storedFolderOf("ann@example.com"), stored);
        QCOMPARE(storedFolderOf("bob@example.com"), moved);
        clickTile(Corvel1->TileList5, "bob@example.com");
        QCOMPARE(highlightedMailFolder(), other);
    }

    // The folder stack holds a hundred levels: a deeper folder is not entered, and the back
    // tile climbs all the way to the top.
    void hundredLevelsDeep() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        for (int k = 1; k <= 101; ++k)
            addFolder(QString("L%1").arg(k), k == 1 ? QString() : QString("L%1").arg(k - 1));
        Corvel1->PopupMenu4->findChild<QAction*>("pmnuEMFolders")->trigger();
        for (int k = 1; k <= 100; ++k)
            clickTile(Corvel1->TileList5, QString("L%1").arg(k));
        QCOMPARE(Corvel1->PARENT_CNT5, 100);
        QCOMPARE(Corvel1->CURPARENT_FLDR5, QString("L100"));
        clickTile(Corvel1->TileList5, "L101");
        QCOMPARE(Corvel1->PARENT_CNT5, 100);
        QCOMPARE(Corvel1->CURPARENT_FLDR5, QString("L100"));
        for (int k = 0; k < 100; ++k)
            clickTile(Corvel1->TileList5, ".");
        QCOMPARE(Corvel1->CURPARENT_FLDR5, QString());
        QCOMPARE(Corvel1->PARENT_CNT5, 0);
        QVERIFY(tileCaptions(Corvel1->TileList5).contains("L1"));
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
    }

    // Attachment names that try to leave the attachment folder, in a message without a date,
    // stay inside it; no other table or file is touched.
    void badNamesStayInside_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("parent") << "../Users.cds"
                                << "Users.cds";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "passwd";
        QTest::newRow("drive") << "C:\\x\\y"
                               << "C:xy"; // MIME quoting takes the backslashes
        QTest::newRow("no name") << ""
                                 << "attachment-1";
    }
    void badNamesStayInside() {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        const QByteArray disposition = name.isEmpty()
                                           ? QByteArray("attachment")
                                           : "attachment; filename=\"" + name.toUtf8() + "\"";
        Corvel1->Msg = MailMessage::parse(
            "From: Mallory <m@example.com>\r\nTo: alice@example.com\r\nSubject: Names\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
            "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
            "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: " +
            disposition + "\r\n\r\npayload\r\n--b--\r\n");
        Corvel1->EMAIL_MODE = "R";
        Corvel1->MSG_DATE = Corvel1->Msg.date();
        Corvel1->Edit21->setText("Mallory <m@example.com>");
        Corvel1->Edit24->setText("Names");
        Corvel1->ListBox2->clear();
        auto* item = new QListWidgetItem(Corvel1->Msg.attachments().value(0).fileName);
        item->setData(TCorvel1::AttachmentPartRole, 0);
        Corvel1->ListBox2->addItem(item);
        const QByteArray users = [&] {
            QFile u(f->root.file("Users.cds"));
            return u.open(QIODevice::ReadOnly) ? u.readAll() : QByteArray();
        }();
        Corvel1->TSaveMailBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        const QString attm = f->root.file("EMailAttm");
        QCOMPARE(attachmentRows(), QStringList{attm + '/' + saved});
        QFile written(attm + '/' + saved);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("payload"));
        QFile u(f->root.file("Users.cds"));
        QVERIFY(u.open(QIODevice::ReadOnly));
        QCOMPARE(u.readAll(), users);
        QCOMPARE(savedMessages(), QStringList({"Mallory <m@example.com>|Names|R"}));
    }

    // Two messages sent to one address are both kept, as sent mail, with their send times.
    void twoSentMessagesKept() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        for (const char* when : {"2026-03-01T10:00:00Z", "2026-03-01T10:05:00Z"}) {
            Clock::setNow(QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate));
            Corvel1->MSendBtn->click(); // compose
            Corvel1->Edit22->setText("bob@example.org");
            Corvel1->Edit24->setText(QString("Sent at ") + when);
            Corvel1->Memo4->setPlainText("Hello");
            Corvel1->MSendBtn->click(); // send
            QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
            QCOMPARE(Corvel1->EMAIL_MODE, QString("S"));
            Corvel1->TSaveMailBtn->click();
            Corvel1->MSendBtn->click(); // back to receiving
        }
        Clock::setNow(QDateTime());
        QCOMPARE(savedMessages(),
                 QStringList({"alice@example.com|Sent at 2026-03-01T10:00:00Z|S",
                              "alice@example.com|Sent at 2026-03-01T10:05:00Z|S"}));
        Corvel1->ClientDataSet6->First();
        QCOMPARE(Corvel1->ClientDataSet6->Fields(12)->AsString(), Globals->ICONEMLS_FILE);
    }

    // A message typed in compose mode right after the start (none shown or sent before) is
    // dated when it is saved.
    void draftSavedAtStart() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        Clock::setNow(QDateTime(QDate(2026, 4, 2), QTime(9, 30, 15)));
        Corvel1->MSendBtn->click(); // compose
        Corvel1->Edit22->setText("bob@example.org");
        Corvel1->Edit24->setText("Draft");
        Corvel1->Memo4->setPlainText("Not sent yet");
        Corvel1->TSaveMailBtn->click();
        Clock::setNow(QDateTime());
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        TClientDataSet* t = Corvel1->ClientDataSet6;
        t->First();
        QCOMPARE(t->Fields(7)->AsString(), QString("Draft"));
        QCOMPARE(t->Fields(15)->AsString(), QString("20260402093015"));
    }

    // The sort menu: the date sort shows the dates, the others the subjects; "Return to EMail
    // Folders" restores the folder view.
    void sortAndReturn() {
        const LocalZone tokyo("Asia/Tokyo"); // the report's 09:15 UTC is 18:15 there
        auto f = fixture();
        QVERIFY(f->loggedIn);
        f->receive();
        for (const char* subject : {"Report attached", "Plain hello"}) {
            QVERIFY2(f->rowOf(subject) >= 0, subject);
            f->select(f->rowOf(subject));
            Corvel1->TSaveMailBtn->click();
        }
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        const auto action = [](const char* name) {
            return Corvel1->PopupMenu4->findChild<QAction*>(QLatin1String(name));
        };
        action("pmnuEMDate")->trigger();
        QCOMPARE(Corvel1->EML_INDEX, QString("A"));
        const QStringList byDate = tileTexts(true);
        QCOMPARE(byDate.size(), 2);
        QVERIFY2(byDate.contains("Frank <frank@example.com>|10 Jan 2022 18:15:00"),
                 qPrintable(byDate.join('\n')));
        action("pmnuEMSubj")->trigger();
        QVERIFY(tileTexts(true).contains("Frank <frank@example.com>|Report attached"));
        action("pmnuEMFolders")->trigger();
        QCOMPARE(Corvel1->EML_INDEX, QString("F"));
        // Saved with the root selected: listed in the top-level folder view.
        QCOMPARE(tileTexts(true).size(), byDate.size());
    }

    // After every save and every delete each saved message has one tile, in the folder view
    // and in a sorted view alike; saving a message again adds none.
    void eachSavedMessageOneTile_data() {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("folder view") << false;
        QTest::newRow("sorted by subject") << true;
    }
    void eachSavedMessageOneTile() {
        QFETCH(bool, sorted);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        if (sorted)
            Corvel1->PopupMenu4->findChild<QAction*>("pmnuEMSubj")->trigger();
        f->receive();
        const QStringList shown{"Alice Example <alice@example.com>|Plain hello",
                                "Frank <frank@example.com>|Report attached",
                                "René Dürr <rene@example.com>|Grüße aus Köln"};
        QStringList expected;
        const auto same = [](QStringList a, QStringList b) {
            a.sort();
            b.sort();
            return a == b;
        };
        for (const QString& tile : shown) {
            const QString subject = tile.section('|', 1);
            QVERIFY2(f->rowOf(subject) >= 0, qPrintable(subject));
            f->select(f->rowOf(subject));
            expected.append(tile);
            Corvel1->TSaveMailBtn->click();
            QVERIFY2(same(tileTexts(true), expected), qPrintable(tileTexts(true).join('\n')));
        }
        Corvel1->TSaveMailBtn->click(); // the same message again
        QVERIFY2(same(tileTexts(true), expected), qPrintable(tileTexts(true).join('\n')));
        if (!sorted) // the folder tiles stay once too
            QCOMPARE(tileCaptions(Corvel1->TileList5).size(), tileTexts(true).size());

        DialogSeam::setMessageAnswer([](const QString&, int) { return int(mrYes); });
        clickTile(Corvel1->TileList5, "Frank <frank@example.com>");
        Corvel1->TSDelBtn->click();
        expected.removeAll("Frank <frank@example.com>|Report attached");
        QVERIFY2(same(tileTexts(true), expected), qPrintable(tileTexts(true).join('\n')));
        QCOMPARE(savedMessages().size(), 2);
    }

    // A received attachment opened (double click) or saved under the name of a file a saved
    // message points to gets a free name; the saved message's file stays as it was.
    void openedBesideSavedMessage_data() {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("opened") << true;
        QTest::newRow("saved") << false;
    }
    void openedBesideSavedMessage() {
        QFETCH(bool, doubleClick);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        OpenedPages opened;
        const QString attm = f->root.file("EMailAttm");
        showReport(*f);
        Corvel1->TSaveMailBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        QCOMPARE(attachmentRows(), QStringList({attm + "/résumé.bin", attm + "/notes à lire.txt"}));
        // The saved message's file: bytes of its own (another message's "notes à lire.txt").
        {
            QFile saved(attm + "/notes à lire.txt");
            QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
            saved.write("the saved message's notes");
        }
        f->select(f->rowOf("Plain hello"));
        f->select(f->rowOf("Report attached"));
        Corvel1->ListBox2->setCurrentRow(1);
        QCOMPARE(Corvel1->ListBox2->item(1)->text(), QString("notes à lire.txt"));
        if (doubleClick)
            emit Corvel1->ListBox2->itemDoubleClicked(Corvel1->ListBox2->item(1));
        else
            Corvel1->SaveAttBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        QCOMPARE(readFile(attm + "/notes à lire.txt"), QByteArray("the saved message's notes"));
        QVERIFY(QFileInfo(attm + "/notes à lire (2).txt").size() > 0);
        if (doubleClick)
            QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(attm + "/notes à lire (2).txt")}));
        else
            QCOMPARE(opened.urls, QList<QUrl>());
    }

    // A zip attachment is unpacked into the attachment folder under its own name; when a saved
    // message points to a file in that folder, another message's zip file of the same name is
    // unpacked into a folder of a free name ("docs (2)"), and the saved file keeps its bytes.
    void zipUnpackedBesideSavedMessage_data() {
        QTest::addColumn<bool>("saveFirst");
        QTest::addColumn<QString>("secondFolder");
        QTest::newRow("first message saved") << true << "docs (2)";
        QTest::newRow("first message not saved") << false << "docs";
    }
    void zipUnpackedBesideSavedMessage() {
        QFETCH(bool, saveFirst);
        QFETCH(QString, secondFolder);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        const QString attm = f->root.file("EMailAttm");
        // The message shown with docs.zip (report.txt holding text) as its one attachment.
        auto showInvoice = [&](const QString& subject, const QByteArray& text) {
            const QString zip = f->root.file("made.zip");
            ZipArchive::create(zip, {{"report.txt", {}, text}});
            MailMessage m;
            m.setFrom("billing@example.com");
            m.setTo("alice@example.com");
            m.setSubject(subject);
            m.setTextBody("see the zip file");
            m.addAttachment("docs.zip", readFile(zip), "application/zip");
            Corvel1->Msg = MailMessage::parse(m.toBytes());
            Corvel1->Edit21->setText("billing@example.com");
            Corvel1->Edit22->setText("alice@example.com");
            Corvel1->Edit24->setText(subject);
            Corvel1->Memo4->setPlainText("see the zip file");
            Corvel1->EMAIL_MODE = "R";
            Corvel1->MSG_DATE = QDateTime::fromString(subject == "January invoice"
                                                          ? "2026-01-05T09:00:00Z"
                                                          : "2026-02-05T09:00:00Z",
                                                      Qt::ISODate);
            Corvel1->ListBox2->clear();
            auto* item = new QListWidgetItem("docs.zip");
            item->setData(TCorvel1::AttachmentPartRole, 0);
            Corvel1->ListBox2->addItem(item);
            Corvel1->ListBox2->setCurrentRow(0);
            emit Corvel1->ListBox2->itemDoubleClicked(item);
            QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        };
        showInvoice("January invoice", "January's bytes");
        QCOMPARE(f->attachments(), QStringList{attm + "/docs/report.txt"});
        if (saveFirst) {
            Corvel1->TSaveMailBtn->click();
            QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
            QCOMPARE(attachmentRows(), QStringList{attm + "/docs/report.txt"});
        }
        showInvoice("February invoice", "February's bytes");
        QCOMPARE(f->attachments(), QStringList{attm + "/" + secondFolder + "/report.txt"});
        QCOMPARE(readFile(attm + "/" + secondFolder + "/report.txt"), QByteArray("February's bytes"));
        if (saveFirst)
            QCOMPARE(readFile(attm + "/docs/report.txt"), QByteArray("January's bytes"));
    }

    // Delete asks and deletes only on Yes; the attachment grid opens a file only on activation.
    void deleteAsksAndGridOpensOnActivation() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        showReport(*f);
        Corvel1->TSaveMailBtn->click();
        Corvel1->TileList5TileClick(0);
        OpenedPages pages;
        Corvel1->Grid7->selectRow(1);
        QCOMPARE(pages.urls.size(), 0);
        const QModelIndex cell = Corvel1->Grid7->model()->index(1, 2);
        emit Corvel1->Grid7->activated(cell);
        QCOMPARE(pages.urls.size(), 1);
        QVERIFY2(pages.urls.first().toLocalFile().startsWith(f->root.file("EMailAttm")),
                 qPrintable(pages.urls.first().toString()));

        int answer = mrNo;
        QString asked;
        DialogSeam::setMessageAnswer([&](const QString& text, int) {
            asked = text;
            return answer;
        });
        Corvel1->TSDelBtn->click();
        QCOMPARE(asked, QString("Do You want to Delete EMail: Frank <frank@example.com> - "
                                "Report attached?"));
        QCOMPARE(savedMessages().size(), 1);
        answer = mrCancel; // the box closed
        Corvel1->TSDelBtn->click();
        QCOMPARE(savedMessages().size(), 1);
        answer = mrYes;
        Corvel1->TSDelBtn->click();
        QCOMPARE(savedMessages().size(), 0);
    }
    // The range dialog narrows the tiles by date (the To day whole), kind and sender range.
    void rangeFilter_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("received");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("senders");
        const QDate d10(2022, 1, 10), d12(2022, 1, 12);
        QTest::newRow("days, To day included") << d10 << d12 << true << true << ""
                                               << "" << QStringList{"frank@x", "alice@x"};
        QTest::newRow("received only") << d10 << d12 << true << false << ""
                                       << "" << QStringList{"frank@x"};
        QTest::newRow("sent only") << d10 << d12 << false << true << ""
                                   << "" << QStringList{"alice@x"};
        QTest::newRow("neither box: both kinds") << d10 << d12 << false << false << ""
                                                 << "" << QStringList{"frank@x", "alice@x"};
        QTest::newRow("sender range") << d10 << d12 << true << true << "b"
                                      << "g" << QStringList{"frank@x"};
        QTest::newRow("only a begin address: no sender range")
            << d10 << d12 << true << true << "b"
            << "" << QStringList{"frank@x", "alice@x"};
        QTest::newRow("quote in a sender") << d10 << d12 << true << true << "o'b"
                                           << "z'" << QStringList{};
        QTest::newRow("From after To") << d12 << d10 << true << true << ""
                                       << "" << QStringList{};
    }
    void rangeFilter() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, received);
        QFETCH(bool, sent);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QStringList, senders);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        saveShown("frank@x", "R", "2022-01-10T00:00:00Z");
        saveShown("alice@x", "S", "2022-01-12T23:59:59Z");
        saveShown("zed@x", "R", "2022-01-13T00:00:00Z");
        saveShown("early@x", "R", "2022-01-09T23:59:59Z");
        Corvel1->PopupMenu4->findChild<QAction*>("pmnuEMRange")->trigger();
        QVERIFY(EMailRng1->isVisible());
        EMailRng1->Calendar1->setSelectedDate(from);
        EMailRng1->Calendar2->setSelectedDate(to);
        EMailRng1->CHKRECVD->setChecked(received);
        EMailRng1->CHKSENT->setChecked(sent);
        EMailRng1->Edit1->setText(begin);
        EMailRng1->Edit2->setText(end);
        for (int press = 0; press < 2; ++press) { // a second press gives the same tiles
            EMailRng1->OKBtn->click();
            QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
            QCOMPARE(Corvel1->EML_INDEX, QString("R"));
            QStringList shown;
            for (const QString& tile : tileTexts(true))
                shown.append(tile.section('|', 0, 0));
            QCOMPARE(shown, senders);
            QCOMPARE(Corvel1->ClientDataSet6->Filter(), QString());
        }
        QVERIFY(EMailRng1->isVisible());
        EMailRng1->CancelBtn->click();
    }

    // A message is saved in the local time the window shows, not in the sender's clock: sent at
    // 14:59 on 11 Jan in a zone 8 hours behind UTC, it came at 07:59 on 12 Jan in Tokyo, and
    // the range of 12 Jan finds it.
    void savedInLocalTime_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("senders");
        QTest::newRow("the day it came here") << QDate(2022, 1, 12) << QStringList{"frank@x"};
        QTest::newRow("the sender's day") << QDate(2022, 1, 11) << QStringList{};
    }
    void savedInLocalTime() {
        QFETCH(QDate, day);
        QFETCH(QStringList, senders);
        const LocalZone tokyo("Asia/Tokyo");
        auto f = fixture();
        QVERIFY(f->loggedIn);
        saveShown("frank@x", "R", "2022-01-11T14:59:00-08:00");
        TClientDataSet* t = Corvel1->ClientDataSet6;
        t->First();
        QCOMPARE(t->Fields(9)->AsString(), QString("12 Jan 2022 07:59:00"));  // MsgDate
        QCOMPARE(t->Fields(15)->AsString(), QString("20220112075900")); // MsgDateFlop
        Corvel1->PopupMenu4->findChild<QAction*>("pmnuEMRange")->trigger();
        EMailRng1->Calendar1->setSelectedDate(day);
        EMailRng1->Calendar2->setSelectedDate(day);
        EMailRng1->OKBtn->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        QStringList found;
        for (const QString& tile : tileTexts(true))
            found.append(tile.section('|', 0, 0));
        QCOMPARE(found, senders);
        EMailRng1->CancelBtn->click();
    }

    // Two messages of one sender to one address on one day, 18:00 and 10:00 UTC, with the
    // program in US Pacific time: neither is taken for the other, whether the table holds rows
    // in local time or a row an older version saved in the sender's clock; the message of such
    // a row is still found.
    void sameDayAcrossZones_data() {
        QTest::addColumn<bool>("olderRow");
        QTest::addColumn<QStringList>("dates"); // MsgDateFlop of the rows, in table order
        QTest::newRow("rows in local time") << false
                                            << QStringList{"20230103100000", "20230103020000"};
        // The 10:00 UTC message saved by an older version: "10:00", as 18:00 UTC is here.
        QTest::newRow("a row in the sender's clock")
            << true << QStringList{"20230103100000", "20230103100000"};
    }
    void sameDayAcrossZones() {
        QFETCH(bool, olderRow);
        QFETCH(QStringList, dates);
        const LocalZone pacific("America/Los_Angeles");
        const auto message = [](const QByteArray& time, const QByteArray& body) {
            return "From: Frank <frank@example.com>\nTo: bob@example.org\nSubject: Figures\n"
                   "Date: Tue, 03 Jan 2023 " +
                   time + " +0000\n\n" + body + "\n";
        };
        QVERIFY(m_dovecot.resetMailbox("bob", {message("18:00:00", "Evening figures"),
                                               message("10:00:00", "Morning figures")}));
        MailTabFixture f("bob", m_dovecot.plainPort(), kPassword, QString());
        QVERIFY(f.loggedIn);
        TClientDataSet* t = Corvel1->ClientDataSet6;
        if (olderRow) {
            t->Open();
            t->Append();
            t->Fields(2)->setAsString("Frank <frank@example.com>");
            t->Fields(4)->setAsString("bob@example.org");
            t->Fields(7)->setAsString("Figures");
            t->Fields(8)->setAsString("R");
            t->Fields(9)->setAsString("03 Jan 2023 10:00:00");
            t->Fields(10)->setAsString("Morning figures\n");
            t->Fields(15)->setAsString("20230103100000");
            t->Post();
        }
        f.receive();
        for (int row : {0, 1, 0, 1}) {
            f.select(row);
            Corvel1->TSaveMailBtn->click();
        }
        QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
        QStringList saved;
        for (t->First(); !t->Eof(); t->Next())
            saved.append(t->Fields(15)->AsString());
        QCOMPARE(saved, dates);
    }

    // A received message without a Date is dated once, the same way at every save: by its
    // Received header, else when it was first listed. A second save finds it, also after the
    // program was started again and listed the message anew.
    void undatedSavedOnce_data() {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QString>("date");
        QTest::newRow("by its Received header")
            << QByteArray("Received: from mx.example.net by pop.example.org; "
                          "Wed, 04 Jan 2023 08:30:00 +0100\n")
            << "20230104073000";
        QTest::newRow("when first listed") << QByteArray() << "20260501120000";
    }
    void undatedSavedOnce() {
        QFETCH(QByteArray, received);
        QFETCH(QString, date);
        QVERIFY(m_dovecot.resetMailbox(
            "bob", {received + "From: Nodate <nodate@example.com>\nTo: bob@example.org\n"
                               "Subject: No date\n\nUndated.\n",
                    "From: Other <other@example.com>\nSubject: Other\n"
                    "Date: Tue, 03 Jan 2023 10:00:00 +0000\n\nOther.\n"}));
        MailTabFixture f("bob", m_dovecot.plainPort(), kPassword, QString());
        QVERIFY(f.loggedIn);
        Clock::setNow(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
        f.receive();
        for (int minute : {5, 10}) {
            Clock::setNow(QDateTime(QDate(2026, 5, 1), QTime(12, minute)));
            f.select(1);
            f.select(0);
            Corvel1->TSaveMailBtn->click();
        }
        QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
        f.program.reset();
        f.program = std::make_unique<ProgramUnderTest>();
        QVERIFY(f.program->showAndLogIn());
        Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem5);
        POP_PORT = m_dovecot.plainPort();
        Clock::setNow(QDateTime(QDate(2026, 5, 1), QTime(13, 0)));
        f.receive();
        f.select(0);
        Corvel1->TSaveMailBtn->click();
        Clock::setNow(QDateTime());
        QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
        QCOMPARE(savedMessages(), QStringList{"Nodate <nodate@example.com>|No date|R"});
        Corvel1->ClientDataSet6->First();
        QCOMPARE(Corvel1->ClientDataSet6->Fields(15)->AsString(), date);
    }

    // Delete empties the shown message: a Save then has nothing to store.
    void saveAfterDeleteStoresNothing() {
        QVERIFY(m_dovecot.resetMailbox(
            "bob", {"From: Frank <frank@example.com>\nSubject: To be deleted\n"
                    "Date: Tue, 03 Jan 2023 10:00:00 +0000\n\nGone soon.\n"}));
        MailTabFixture f("bob", m_dovecot.plainPort(), kPassword, QString());
        QVERIFY(f.loggedIn);
        f.receive();
        f.select(0);
        QCOMPARE(Corvel1->Edit24->text(), QString("To be deleted"));
        Corvel1->DellMsgBtn->click();
        Corvel1->TSaveMailBtn->click();
        QVERIFY2(f.errors().isEmpty(), qPrintable(f.errors().join('\n')));
        QCOMPARE(savedMessages(), QStringList());
        QCOMPARE(tileTexts(true), QStringList());
    }

    // The address book's Select appends the chosen address to the "To" field.
    void addressBookSelect_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "carol@example.net";
        QTest::newRow("blanks") << "  "
                                << "  carol@example.net";
        QTest::newRow("existing") << "bob@example.org"
                                  << "bob@example.org;carol@example.net";
    }
    void addressBookSelect() {
        QFETCH(QString, to);
        QFETCH(QString, expected);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        Corvel1->Edit22->setText(to);
        bool modal = false;
        DialogSeam::setModalDriver([&](QDialog* dialog) {
            modal = dialog == EMailAddr1 && dialog->isModal();
            EMailAddr1->Edit2->setText("carol@example.net");
            EMailAddr1->SelectBtn->click();
        });
        Corvel1->TEMailAddr->click();
        DialogSeam::setModalDriver({});
        QVERIFY(modal);
        QCOMPARE(Corvel1->Edit22->text(), expected);
        QVERIFY(!EMailAddr1->isVisible());
    }

    // The address book's New, Save and Delete reach its file, and its grid keeps the headings
    // "EMail Name" and "EMail Address" through them.
    void addressBookReachesFile() {
        auto f = fixture();
        QVERIFY(f->loggedIn);
        const auto type = [](QLineEdit* edit, const QString& text) {
            edit->clear();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return); // the edit is done: the field takes it
        };
        QStringList headings;
        DialogSeam::setModalDriver([&](QDialog*) {
            const auto heading = [](int column) {
                QTableWidgetItem* item = EMailAddr1->Grid1->horizontalHeaderItem(column);
                return item ? item->text() : QString();
            };
            for (const auto& [name, address] :
                 {std::pair<QString, QString>{"Carol", "carol@example.net"},
                  std::pair<QString, QString>{"Dave", "dave@example.org"}}) {
                EMailAddr1->AddBtn->click();
                type(EMailAddr1->Edit2, name); // under "To EMail Address": the name
                type(EMailAddr1->Edit1, address);
                EMailAddr1->SaveBtn->click();
                headings << heading(1) + '|' + heading(2);
            }
            EMailAddr1->DelBtn->click(); // Dave, the current one
            headings << heading(1) + '|' + heading(2);
            EMailAddr1->CancelBtn->click();
        });
        Corvel1->TEMailAddr->click();
        DialogSeam::setModalDriver({});
        QCOMPARE(headings, QStringList(3, "EMail Name|EMail Address"));
        const QString file = f->root.file("Samples/EMailAddr.cds");
        // Changes reach the file once the handler that made them is done.
        QTRY_COMPARE(readColumn(file, "EMailName"), QStringList({"Carol"}));
        QCOMPARE(readColumn(file, "EMailAddr"), QStringList({"carol@example.net"}));
    }

    // "View" writes the body into a.htm after a line that forbids scripts and opens that file.
    // Both tabs: the "Email" tab's body, and the saved message's body on "Saved EMail".
    // A body in HTML is written as it is; a plain-text body escaped, its lines kept.
    void viewWritesPage_data() {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("lines");
        const QString html = "Grüße <script>alert(1)</script>\nsecond line";
        const QStringList asIs = {"Grüße <script>alert(1)</script>", "second line"};
        const QString plain = "Dear Bob,\nis 1 < 2 & 3 > 2?\n\n  Alice";
        const QStringList escaped = {"<pre style=\"white-space: pre-wrap\">Dear Bob,",
                                     "is 1 &lt; 2 &amp; 3 &gt; 2?", "", "  Alice", "</pre>"};
        QTest::newRow("Email, HTML") << false << html << asIs;
        QTest::newRow("Saved EMail, HTML") << true << html << asIs;
        QTest::newRow("Email, plain text") << false << plain << escaped;
        QTest::newRow("Saved EMail, plain text") << true << plain << escaped;
    }
    void viewWritesPage() {
        QFETCH(bool, saved);
        QFETCH(QString, body);
        QFETCH(QStringList, lines);
        auto f = fixture();
        QVERIFY(f->loggedIn);
        Corvel1->Memo4->setPlainText(body);
        if (saved) {
            saveShown("frank@x", "R", "2022-01-10T00:00:00Z");
            Corvel1->Memo4->setPlainText("not this one");
        }
        OpenedPages pages;
        (saved ? Corvel1->ViewMsgBtn : Corvel1->ViewBtn)->click();
        QVERIFY2(f->errors().isEmpty(), qPrintable(f->errors().join('\n')));
        const QString path = f->root.file("a.htm");
        QCOMPARE(pages.urls.size(), 1);
        QCOMPARE(pages.urls.first().toLocalFile(), path);
        QFile page(path);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QStringList written = QString::fromUtf8(page.readAll()).split('\n');
        QVERIFY2(written.value(0).startsWith("<meta http-equiv=\"Content-Security-Policy\"") &&
                     written.value(0).contains("script-src 'none'"),
                 qPrintable(written.value(0)));
        QCOMPARE(written.mid(2), lines + QStringList{""});
        QCOMPARE(page.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
};

QTEST_MAIN(SavedMailTest)
#include "tst_savedmail.moc"
