// Receiving mail on the "Email" tab: the POP3 receive into the message list, showing a chosen
// message with its attachment names, deleting it on the server, and the tab's receive mode.

#include "core/Corvel.h"

#include "mail/MailGrid.h"

#include "platform/system/Clock.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/MemoText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QToolButton>
#include <optional>

namespace {
const QString kReceiveMode = QStringLiteral(" - Receive Mode - ");
const QString kMarkedForDeletion =
    QStringLiteral("Message marked for Deletion. It is removed from the Server at the next Receive.");
const QString kConnectionEndedFirst =
    QStringLiteral("The connection to the mail server ended first.");
const QString kGoneFromServer = QStringLiteral(
    "This message is no longer on the mail server: it was deleted there since the list was made.");

// A listed message without a date of its own: what finds its first-listing time again.
constexpr int kUndatedKeyRole = Qt::UserRole + 8;

// The grid shows the date as day, short month name, year and the time; the date line of a
// shown message as month, day and year in digits and the time. Both in the local time.
QString gridDate(const QDateTime& date) {
    return date.isValid()
               ? QLocale().toString(date.toLocalTime(), QStringLiteral("dd MMM yyyy HH:mm:ss"))
               : QString();
}

QString dateLine(const QDateTime& date) {
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("MM dd yyyy HH:mm:ss"))
                          : QString();
}

// Headers fetched in one call off the window's thread: as many as come within a quarter of a
// second, so that the list grows visibly on a slow server and costs few calls on a fast one.
struct HeaderBatch {
    QList<QByteArray> headers;
    std::optional<MailError> error; // what stopped the batch short
};
constexpr int kBatchMs = 250;
constexpr int kBatchMax = 2000;
} // namespace

void TCorvel1::MRecvBtnClick() {
    REPLYFORWRD_FLG.clear();
    // The busy look ends with the receive, whether it worked or not.
    const auto busyEnds = qScopeGuard([this] {
        Panel5->unsetCursor();
        StringGrid1->unsetCursor();
        AniIndicator1->hide();
    });
    {
        const MailCallScope busy(this);
        if (USEGMAIL_FLG)
            ReceiveGMail();
        else
            StartReceive();
    }
    EMAIL_MODE = QStringLiteral("R");
}

void TCorvel1::StartReceive() {
    AttachBtn->setEnabled(false);
    DellAttBtn->setEnabled(false);
    SaveAttBtn->setEnabled(false);
    FMsgCount = 0;
    EndPOPConnection();

    const MailCallScope busy(this); // one look and one set of controls off for the whole receive
    FMsgCount = ConnectPOP();

    // The rows must stand for the messages the mailbox holds now. Whenever its messages are not
    // those listed (other ids, or without ids another count or other sizes), the list is made
    // again, so that a click or a delete never reaches another message than its row's.
    if (FMsgCount != m_listedMessages || m_mailbox != m_listedMailbox ||
        (m_mailbox.ids.isEmpty() && m_rowsMoved))
        RetrievePOPHeaders(FMsgCount);
    Label36->setText(kReceiveMode);
}

int TCorvel1::ConnectPOP() {
    // Implicit TLS on port 995, a plain connection on any other; certificates are checked.
    Pop3Options options;
    options.caFile = MailCAFile;
    options.connectTimeoutMs = MailConnectTimeoutMs;
    options.transferTimeoutMs = MailTransferTimeoutMs;
    options.idleLimitSeconds = MailIdleLimitSeconds;
    // Each log-in reads what tells the mailbox's messages apart, so that the rows can be
    // checked against the messages the server holds now.
    const auto logIn = [&] {
        POP.connect(POP_SERVER, POP_PORT, POP_ACCOUNT, POP_PASSWORD, options);
        POP.noop();
        const int count = POP.messageCount();
        return std::pair{count, POP.mailbox()};
    };
    m_mailbox = {};
    auto [count, box] = MailCall(logIn);
    m_mailbox = box;
    if (m_markedDeletions.isEmpty())
        return count;
    // Marks left from a connection that was lost: the messages they stand for are found by
    // their unique ids (the numbers may have moved) and removed before anything is listed.
    const QStringList ids = m_markedDeletions.values();
    if (m_markedAccount != MailAccountKey() || ids.contains(QString()) || box.ids.isEmpty()) {
        DropMarkedDeletions(kConnectionEndedFirst);
        return count;
    }
    m_mailbox = {};
    std::tie(count, box) = MailCall([&] {
        for (const QString& id : ids)
            if (const int number = box.numberOf(id))
                POP.remove(number);
        POP.quit();
        return logIn();
    });
    m_mailbox = box;
    MarkedDeletionsDone();
    return count;
}

QString TCorvel1::MailAccountKey() const {
    return QStringLiteral("%1:%2:%3").arg(POP_SERVER).arg(POP_PORT).arg(POP_ACCOUNT);
}

bool TCorvel1::ListStillShowsMailbox() {
    // A listing cut off short (-1) stands for the messages of the count it began with.
    const int listed = m_listedMessages < 0 ? FMsgCount : m_listedMessages;
    if (POP.isConnected() || listed <= 0)
        return true;
    // The connection ended (a send ends it, a server may cut it): a new one is opened. When
    // the mailbox no longer holds what the rows stand for (deletions took effect, mail came),
    // the list is made afresh and the user chooses again.
    const MailCallScope busy(this);
    FMsgCount = ConnectPOP();
    // Rows that carry ids find their messages by them, wherever these are now.
    if (!m_listedMailbox.ids.isEmpty() && !m_mailbox.ids.isEmpty())
        return true;
    // Without ids only an unchanged mailbox keeps the numbers the rows stand for.
    if (FMsgCount == listed && m_mailbox == m_listedMailbox && !m_rowsMoved)
        return true;
    RetrievePOPHeaders(FMsgCount);
    return false;
}

std::optional<int> TCorvel1::MessageNumberOfRow(int row) const {
    const QString id = m_listedMailbox.ids.value(row);
    if (id.isEmpty())
        return row + 1;
    if (const int number = m_mailbox.numberOf(id))
        return number;
    return std::nullopt;
}

QDateTime TCorvel1::DateOfShownMessage(int row) const {
    if (Msg.date().isValid())
        return Msg.date();
    // Dated once, the same way each time: by the server that took the message in, else by
    // when it was first listed here.
    if (Msg.receivedDate().isValid())
        return Msg.receivedDate();
    const QTableWidgetItem* cell = StringGrid1->item(row, 0);
    return cell ? m_firstListed.value(cell->data(kUndatedKeyRole).toString()) : QDateTime();
}

void TCorvel1::RetrievePOPHeaders(int count) {
    StringGrid1->setCursor(Qt::WaitCursor);
    Panel5->setCursor(Qt::WaitCursor);
    AniIndicator1->show();

    // The loop lets events through; nothing that would use the connection may run meanwhile.
    const MailCallScope busy(this);

    m_listedMessages = -1; // until the listing is complete
    m_listedMailbox = m_mailbox;
    // A note that a listed message went from the server no longer holds for the new list.
    if (Label1->text() == kGoneFromServer)
        Label1->clear();
    const int generation = m_mailGeneration;
    {
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->clearContents();
        StringGrid1->setRowCount(1);
    }
    int next = 1; // the next message to list; row next - 1
    while (next <= count) {
        QCoreApplication::processEvents();
        if (generation != m_mailGeneration || m_ended)
            return; // the tab was emptied meanwhile (a change of user) or the program ends
        HeaderBatch batch = MailCall([&] {
            HeaderBatch b;
            QElapsedTimer clock;
            clock.start();
            try {
                for (int i = next; i <= count && b.headers.size() < kBatchMax &&
                                   (b.headers.isEmpty() || clock.elapsed() < kBatchMs);
                     ++i)
                    b.headers.append(POP.headers(i));
            } catch (const MailError& e) {
                b.error = e;
            }
            return b;
        });
        if (m_ended)
            return; // the window closed meanwhile: the call was given up
        // The batch's rows are filled at once, and the list is drawn once they all stand.
        StringGrid1->setUpdatesEnabled(false);
        {
            const QSignalBlocker quiet(StringGrid1);
            StringGrid1->setRowCount(next + int(batch.headers.size()));
            for (const QByteArray& header : std::as_const(batch.headers)) {
                Msg.clear();
                try {
                    Msg = MailMessage::parse(header);
                } catch (const MailError&) {
                    // A header that cannot be read at all still gets its row, so that the rows
                    // keep standing for the mailbox's messages; showing it tells what is wrong.
                }
                MailGrid::SetCell(StringGrid1, next - 1, 0, gridDate(Msg.date()));
                // A header left unread is told in the row, after what could be read.
                MailGrid::SetCell(StringGrid1, next - 1, 1,
                                  (Msg.from().text() + QLatin1Char(' ') +
                                   Msg.notes().join(QLatin1Char(' ')))
                                      .trimmed());
                MailGrid::SetCell(StringGrid1, next - 1, 2, Msg.subject());
                if (!Msg.date().isValid() && !Msg.receivedDate().isValid()) {
                    // Ids are the server's own: another account's may be the same.
                    const QString id = m_listedMailbox.ids.value(next - 1);
                    const QString key =
                        !id.isEmpty() ? MailAccountKey() + QLatin1Char('\n') + id
                                      : QString::fromLatin1(QCryptographicHash::hash(
                                                                header, QCryptographicHash::Sha1)
                                                                .toHex());
                    if (!m_firstListed.contains(key))
                        m_firstListed.insert(key, Clock::Now());
                    StringGrid1->item(next - 1, 0)->setData(kUndatedKeyRole, key);
                }
                ++next;
            }
        }
        StringGrid1->setUpdatesEnabled(true);
        if (batch.error)
            throw *batch.error;
    }
    m_listedMessages = count;
    m_rowsMoved = false;
}

void TCorvel1::StringGrid1Click() {
    MRecvBtn->setCursor(Qt::WaitCursor);
    setCursor(Qt::WaitCursor);
    const auto cursorsBack = qScopeGuard([this] {
        MRecvBtn->unsetCursor();
        unsetCursor();
    });
    if (USEGMAIL_FLG) {
        ShowGMessage();
        return;
    }
    const int row = StringGrid1->currentRow();
    if (RowMarkedForDeletion(row)) {
        ClearShownPOPMessage(); // the server no longer gives it out
        return;
    }
    if (!ListStillShowsMailbox())
        return;
    const std::optional<int> number = MessageNumberOfRow(row);
    if (!number) {
        TellMessageGone();
        return;
    }
    const int n = *number;
    Msg.clear();
    SaveAttBtn->setEnabled(false);
    try {
        ShowPOPMessage(n, row);
    } catch (const MailError& e) {
        // The empty last row (or no row) stands for no message: nothing is shown. Any other
        // failure is told; the fields keep what was shown before.
        if (e.kind() == MailError::Kind::NoSuchMessage && (n < 1 || n > FMsgCount))
            return;
        throw;
    }
}

void TCorvel1::TellMessageGone() {
    // Nothing of another message may stay shown as if it were the row's.
    ClearShownPOPMessage();
    Label1->setVisible(true);
    Label1->setText(kGoneFromServer);
}

void TCorvel1::ShowPOPMessage(int n, int row) {
    Msg = MailMessage::parse(MailCall([&] { return POP.retrieve(n); }));
    if (Label1->text() == kGoneFromServer)
        Label1->clear();
    Memo4->clear();
    MemoText::SetText(Memo4, Msg.textBody());
    Edit23->setText(MailMessage::addressListText(Msg.cc()));
    MSG_DATE = DateOfShownMessage(row);
    m_msgDateListed = !Msg.date().isValid() && !Msg.receivedDate().isValid();
    ListBox2->clear();
    // Each text part replaces the body shown, so the last one is what the body shows.
    int attachment = 0; // the item's attachment among the message's, for saving and forwarding
    for (const MailPart& part : Msg.parts()) {
        if (part.isAttachment()) {
            auto* item = new QListWidgetItem(part.fileName);
            item->setData(AttachmentPartRole, attachment++);
            ListBox2->addItem(item);
            SaveAttBtn->setEnabled(true);
        } else {
            Memo4->clear();
            MemoText::SetText(Memo4, part.text);
        }
    }
    MSG_SENDER_NAME = Msg.from().name;
    Edit21->setText(Msg.from().text());
    Edit22->setText(MailMessage::addressListText(Msg.to()));
    Edit24->setText(Msg.subject());
    Label35->setText(dateLine(Msg.date()));
    Label35->show();
    if (Memo4->toPlainText().isEmpty())
        MemoText::SetText(Memo4, Msg.textBody());
}

void TCorvel1::DellMsgBtnClick() {
    if (USEGMAIL_FLG) {
        DeleteGMessage();
        return;
    }
    // Marks the selected row's message; the server removes it when the connection ends.
    const int row = StringGrid1->currentRow();
    if (RowMarkedForDeletion(row))
        return;
    if (!ListStillShowsMailbox())
        return; // listed afresh: the row chosen may stand for another message now
    const std::optional<int> number = MessageNumberOfRow(row);
    if (!number) {
        TellMessageGone();
        return;
    }
    // The mark carries the message's id, so that it reaches this message alone even when the
    // connection is lost first.
    const int n = *number;
    const QString id = m_listedMailbox.ids.value(row);
    MailCall([&] { POP.remove(n); });
    if (m_markedDeletions.isEmpty())
        m_markedAccount = MailAccountKey();
    m_markedDeletions.insert(n, id);
    // The row stays (rows stand for the connection's message numbers) but shows the mark, and
    // the message is no longer shown.
    for (int column = 0; column < StringGrid1->columnCount(); ++column) {
        if (QTableWidgetItem* cell = StringGrid1->item(row, column)) {
            QFont font = cell->font();
            font.setStrikeOut(true);
            cell->setFont(font);
            cell->setForeground(QBrush(Qt::gray));
        }
    }
    ClearShownPOPMessage();
    Label1->setVisible(true);
    Label1->setText(kMarkedForDeletion);
}

bool TCorvel1::RowMarkedForDeletion(int row) const {
    const QTableWidgetItem* cell = StringGrid1->item(row, 0);
    return cell && cell->font().strikeOut();
}

void TCorvel1::ClearShownPOPMessage() {
    Msg.clear();
    Edit21->clear();
    Edit22->clear();
    Edit23->clear();
    Edit24->clear();
    Memo4->clear();
    ListBox2->clear();
    SaveAttBtn->setEnabled(false);
    Label35->clear();
    Label35->hide();
}

void TCorvel1::EndPOPConnection() {
    // A connection that died meanwhile is simply replaced. Marks it held that carry a unique
    // id are applied after the next log-in; the others are lost, and that must not pass
    // unnoticed.
    const bool keepable = !m_markedDeletions.values().contains(QString());
    if (!POP.isConnected()) {
        if (!m_markedDeletions.isEmpty() && !keepable)
            DropMarkedDeletions(kConnectionEndedFirst);
        return;
    }
    try {
        MailCall([this] { POP.quit(); });
        if (!m_markedDeletions.isEmpty())
            MarkedDeletionsDone();
    } catch (const MailError& e) {
        if (!m_markedDeletions.isEmpty() && !keepable)
            DropMarkedDeletions(e.message());
    }
}

void TCorvel1::MarkedDeletionsDone() {
    m_markedDeletions.clear();
    m_rowsMoved = true; // the messages after a deleted one moved up
    if (Label1->text() == kMarkedForDeletion)
        Label1->clear();
}

void TCorvel1::DropMarkedDeletions(const QString& reason) {
    for (auto mark = m_markedDeletions.cbegin(); mark != m_markedDeletions.cend(); ++mark) {
        // The key is the message's number when it was marked; numbers may have moved since
        // the list was made, so a mark with an id finds its row by that id.
        const int row = mark.value().isEmpty() || m_listedMailbox.ids.isEmpty()
                            ? mark.key() - 1
                            : int(m_listedMailbox.ids.indexOf(mark.value()));
        for (int column = 0; column < StringGrid1->columnCount(); ++column) {
            if (QTableWidgetItem* cell = StringGrid1->item(row, column)) {
                QFont font = cell->font();
                font.setStrikeOut(false);
                cell->setFont(font);
                cell->setData(Qt::ForegroundRole, QVariant());
            }
        }
    }
    m_markedDeletions.clear();
    if (Label1->text() == kMarkedForDeletion)
        Label1->clear();
    // The session's own message may say it already.
    const QString notDeleted = QStringLiteral("The messages marked for deletion were not deleted.");
    ErrorReporter::Report(reason.contains(notDeleted) ? reason
                                                      : notDeleted + QLatin1Char(' ') + reason);
}

void TCorvel1::ClearReceivedMail() {
    ++m_mailGeneration;
    // A call still waiting for its server (the user changed meanwhile) uses the connection:
    // it ends first, and its answer is set aside.
    BlockingCall::WaitForAll();
    EndPOPConnection();
    if (!m_markedDeletions.isEmpty()) // kept from a lost connection: never for the next user
        DropMarkedDeletions(kConnectionEndedFirst);
    ForgetCloudMail();
    FMsgCount = 0;
    m_listedMessages = 0;
    m_rowsMoved = false;
    m_mailbox = {};
    m_listedMailbox = {};
    m_firstListed.clear();
    Msg.clear();
    MSG_DATE = QDateTime();
    m_msgDateListed = false;
    MSG_SENDER_NAME.clear();
    {
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->clearContents();
        StringGrid1->setRowCount(0);
    }
    ClearShownPOPMessage();
}
