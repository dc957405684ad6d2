// Receiving mail on the "Email" tab: the POP3 receive into the message list, showing a chosen
// message with its attachment names, deleting it on the server, and the tab's receive mode.

#include "core/Corvel.h"

#include "platform/ui/ErrorReporter.h"
#include "platform/ui/MemoText.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QToolButton>

namespace {
const QString kReceiveMode = QStringLiteral(" - Receive Mode - ");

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

void setCell(QTableWidget* grid, int row, int column, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, column)) {
        item->setText(text);
        return;
    }
    grid->setItem(row, column, new QTableWidgetItem(text));
}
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

    // The rows must stand for the messages of this connection: row r for message r + 1.
    // Whenever the mailbox holds another number of messages than the list shows, the list is
    // made again, so that a click or a delete never reaches another message than its row's.
    if (FMsgCount != m_listedMessages || m_rowsMoved)
        RetrievePOPHeaders(FMsgCount);
    Label36->setText(kReceiveMode);
}

int TCorvel1::ConnectPOP() {
    // Implicit TLS on port 995, a plain connection on any other; certificates are checked.
    Pop3Options options;
    options.caFile = MailCAFile;
    options.connectTimeoutMs = MailConnectTimeoutMs;
    options.transferTimeoutMs = MailTransferTimeoutMs;
    return MailCall([&] {
        POP.connect(POP_SERVER, POP_PORT, POP_ACCOUNT, POP_PASSWORD, options);
        POP.noop();
        return POP.messageCount();
    });
}

bool TCorvel1::ListStillShowsMailbox() {
    if (POP.isConnected() || m_listedMessages <= 0)
        return true;
    // The connection ended (a send ends it): a new one is opened. When the mailbox no longer
    // holds what the rows stand for (deletions took effect, mail came), the list is made
    // afresh and the user chooses again.
    const MailCallScope busy(this);
    FMsgCount = ConnectPOP();
    if (FMsgCount == m_listedMessages && !m_rowsMoved)
        return true;
    RetrievePOPHeaders(FMsgCount);
    return false;
}

void TCorvel1::RetrievePOPHeaders(int count) {
    StringGrid1->setCursor(Qt::WaitCursor);
    Panel5->setCursor(Qt::WaitCursor);
    AniIndicator1->show();

    // The loop lets events through; nothing that would use the connection may run meanwhile.
    const MailCallScope busy(this);

    m_listedMessages = -1; // until the listing is complete
    const int generation = m_mailGeneration;
    {
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->clearContents();
        StringGrid1->setRowCount(1);
    }
    for (int i = 1; i <= count; ++i) {
        QCoreApplication::processEvents();
        if (generation != m_mailGeneration || m_ended)
            return; // the tab was emptied meanwhile (a change of user) or the program ends
        Msg.clear();
        const QByteArray header = MailCall([&] { return POP.headers(i); });
        try {
            Msg = MailMessage::parse(header);
        } catch (const MailError&) {
            // A header that cannot be read at all still gets its row, so that the rows keep
            // standing for the mailbox's messages; showing it tells what is wrong.
        }
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->setRowCount(i + 1);
        setCell(StringGrid1, i - 1, 0, gridDate(Msg.date()));
        // A header left unread is told in the row, after what could be read.
        setCell(StringGrid1, i - 1, 1,
                (Msg.from().text() + QLatin1Char(' ') + Msg.notes().join(QLatin1Char(' ')))
                    .trimmed());
        setCell(StringGrid1, i - 1, 2, Msg.subject());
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
    if (RowMarkedForDeletion(StringGrid1->currentRow())) {
        ClearShownPOPMessage(); // the server no longer gives it out
        return;
    }
    const int n = StringGrid1->currentRow() + 1;
    if (!ListStillShowsMailbox())
        return;
    Msg.clear();
    SaveAttBtn->setEnabled(false);
    try {
        ShowPOPMessage(n);
    } catch (const MailError& e) {
        // The empty last row (or no row) stands for no message: nothing is shown. Any other
        // failure is told; the fields keep what was shown before.
        if (e.kind() == MailError::Kind::NoSuchMessage && (n < 1 || n > FMsgCount))
            return;
        throw;
    }
}

void TCorvel1::ShowPOPMessage(int n) {
    Msg = MailMessage::parse(MailCall([&] { return POP.retrieve(n); }));
    Memo4->clear();
    MemoText::SetText(Memo4, Msg.textBody());
    Edit23->setText(MailMessage::addressListText(Msg.cc()));
    MSG_DATE = Msg.date();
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
    MailCall([&] { POP.remove(row + 1); });
    ++m_markedDeletions;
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
    Label1->setText(QStringLiteral(
        "Message marked for Deletion. It is removed from the Server at the next Receive."));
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
    // A connection that died meanwhile is simply replaced; but messages the user chose to
    // delete are then still on the server, and that must not pass unnoticed.
    const int marked = m_markedDeletions;
    m_markedDeletions = 0;
    const QString notDeleted = QStringLiteral("The messages marked for deletion were not deleted.");
    if (!POP.isConnected()) {
        if (marked > 0) // the connection failed after they were marked
            ErrorReporter::Report(
                notDeleted + QStringLiteral(" The connection to the mail server ended first."));
        return;
    }
    try {
        MailCall([this] { POP.quit(); });
        if (marked > 0)
            m_rowsMoved = true; // the messages after a deleted one moved up
    } catch (const MailError& e) {
        if (marked > 0)
            ErrorReporter::Report(notDeleted + QLatin1Char(' ') + e.message());
    }
}

void TCorvel1::ClearReceivedMail() {
    ++m_mailGeneration;
    // A call still waiting for its server (the user changed meanwhile) uses the connection:
    // it ends first, and its answer is set aside.
    BlockingCall::WaitForAll();
    EndPOPConnection();
    ForgetCloudMail();
    FMsgCount = 0;
    m_listedMessages = 0;
    m_rowsMoved = false;
    Msg.clear();
    MSG_DATE = QDateTime();
    MSG_SENDER_NAME.clear();
    {
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->clearContents();
        StringGrid1->setRowCount(0);
    }
    ClearShownPOPMessage();
}
