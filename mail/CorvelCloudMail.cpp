// The cloud mail service on the "Email" tab: the "GMail" button that signs in and enters its
// mode, the sign-in's token event, listing the inbox's newest messages into the message list,
// showing, deleting and sending them. A change of user forgets the sign-in and its mail.

#include "core/Corvel.h"

#include "mail/MailGrid.h"

#include "platform/cloudmail/CloudMailClient.h"
#include "platform/mail/MailCompose.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/MemoText.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QToolButton>

namespace {
constexpr quint32 kRed = 0xFFFF0000;
constexpr quint32 kGreen = 0xFF008000;

void setTextColour(QWidget* widget, quint32 argb) {
    widget->setStyleSheet(
        QStringLiteral("color: #%1;").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

QString joined(const QList<MailAddress>& list) {
    QStringList texts;
    for (const MailAddress& a : list)
        texts.append(a.text());
    return texts.join(QLatin1Char(';'));
}

// The addresses of a recipient field: a ";" is put at its end where missing (the user sees
// it), then each ";" ends one address, empty pieces included.
QStringList splitRecipients(QLineEdit* edit) {
    QString text = edit->text();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) {
        text += QLatin1Char(';');
        edit->setText(text);
    }
    QStringList out;
    QString piece;
    for (const QChar c : text) {
        if (c == QLatin1Char(';')) {
            out.append(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return out;
}

// The tab's busy look (hour-glass cursors and the busy indicator) ends.
void endBusyLook(TCorvel1* w) {
    w->Panel5->unsetCursor();
    w->StringGrid1->unsetCursor();
    w->AniIndicator1->hide();
}

using MailGrid::SetCell;
} // namespace

void TCorvel1::ConnectCloudMail() {
    TMSFMXCloudGMail1 = new CloudMailClient(this);
    TMSFMXCloudGMail1->setObjectName(QStringLiteral("TMSFMXCloudGMail1"));
    connect(TMSFMXCloudGMail1, &CloudMailClient::ReceivedAccessToken, this,
            guard(this, &TCorvel1::TMSFMXCloudGMail1ReceivedAccessToken));
    connect(TMSFMXCloudGMail1, &CloudMailClient::SignInFailed, this, [this](const QString& why) {
        endBusyLook(this);
        ErrorReporter::Report(why);
    });
}

QString TCorvel1::CloudMailSettingsFile() const {
    return ROOTPATH + FILE_DELIM + QStringLiteral("cloudmail.ini");
}

QString TCorvel1::CloudTokenFile() const {
    return ROOTPATH + FILE_DELIM + QStringLiteral("google.ini");
}

void TCorvel1::MGMailBtnClick() {
    const CloudMailSettings settings = CloudMailSettings::Load(CloudMailSettingsFile());
    if (settings.clientId.isEmpty()) {
        MessageDlg(QStringLiteral("Please provide a valid application ID for the client component. "
                                  "Put it as ClientId into cloudmail.ini in the data folder "
                                  "(%1); the README's section on the cloud mail service tells "
                                  "how.")
                       .arg(QDir::toNativeSeparators(CloudMailSettingsFile())),
                   TMsgDlgType::mtInformation, mbOK);
        return;
    }
    TMSFMXCloudGMail1->Configure(settings, CloudTokenFile());
    TMSFMXCloudGMail1->LoadTokens();
    // A stored access token that still runs is used as it is; one that ran out is renewed.
    // Without either the user signs in in the browser, and the token event goes on from there.
    if (!TMSFMXCloudGMail1->TestTokens() && !TMSFMXCloudGMail1->RefreshAccess()) {
        TMSFMXCloudGMail1->StartAuthorization();
        return;
    }
    EnterGMailMode();
}

void TCorvel1::TMSFMXCloudGMail1ReceivedAccessToken() {
    TMSFMXCloudGMail1->SaveTokens();
    USEGMAIL_FLG = true;
    EnterGMailMode();
}

void TCorvel1::EnterGMailMode() {
    USEGMAIL_FLG = true;
    EMAIL_MODE = QStringLiteral("R");
    MRecvBtnClick();
    Label1->setVisible(true);
    Label1->setStyleSheet(QString()); // the status line's own colour
    Label1->setText(QStringLiteral("GMail Account Selected."));
    setTextColour(MGMailBtn, kRed); // marks the mode
}

void TCorvel1::ReceiveGMail() {
    Panel5->setCursor(Qt::WaitCursor);
    StringGrid1->setCursor(Qt::WaitCursor);
    AniIndicator1->show();
    // Also when a delete lists the inbox again, and whether the listing worked or not.
    const auto busyEnds = qScopeGuard([this] { endBusyLook(this); });
    const int generation = m_mailGeneration;
    TMSFMXCloudGMail1->ListInbox(NUMEMAIL_READ);
    if (generation != m_mailGeneration)
        return; // the tab was emptied meanwhile (a change of user)

    // A POP3 receive after this lists its messages afresh.
    m_listedMessages = -1;
    m_listedMailbox = {};
    const QList<CloudMail>& mails = TMSFMXCloudGMail1->Mails;
    {
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->clearContents();
        StringGrid1->setRowCount(1);
        SetCell(StringGrid1, 0, 0, QStringLiteral("Date"));
        SetCell(StringGrid1, 0, 1, QStringLiteral("From"));
        SetCell(StringGrid1, 0, 2, QStringLiteral("Subject"));
        StringGrid1->setRowCount(int(mails.size()) + 1);
        for (int i = 0; i < mails.size(); ++i) {
            const MailMessage& m = mails[i].message;
            SetCell(StringGrid1, i + 1, 0,
                    m.date().isValid() ? DateTimeToStr(m.date().toLocalTime()) : m.dateText());
            SetCell(StringGrid1, i + 1, 1, m.from().text());
            SetCell(StringGrid1, i + 1, 2, m.subject());
        }
        if (StringGrid1->currentRow() != 1 && StringGrid1->rowCount() > 1) {
            StringGrid1->selectRow(1);
            StringGrid1->scrollToItem(StringGrid1->item(1, 0));
        }
    }
    StringGrid1Click();
}

int TCorvel1::SelectedGMail() const {
    const int index = StringGrid1->currentRow() - 1;
    if (index < 0 || index >= TMSFMXCloudGMail1->Mails.size())
        throw std::runtime_error("No message is selected: the first row of the list is its "
                                 "heading and stands for no message.");
    return index;
}

void TCorvel1::ShowGMessage() {
    if (StringGrid1->rowCount() < 2)
        return;
    const CloudMail& mail = TMSFMXCloudGMail1->Mails[SelectedGMail()];
    ListBox2->clear();
    SaveAttBtn->setEnabled(false);
    if (!mail.problem.isEmpty()) {
        // Nothing of the message shown before may pass for this one.
        Msg.clear();
        MSG_DATE = QDateTime();
        m_msgDateListed = false;
        MSG_SENDER_NAME.clear();
        for (QLineEdit* edit : {Edit21, Edit22, Edit23, Edit24})
            edit->clear();
        Memo4->clear();
        throw MailError(MailError::Kind::Format,
                        QStringLiteral("This message could not be read: %1").arg(mail.problem));
    }
    // The message object holds the message shown, so that a reply or a forward starts from it.
    Msg = mail.message;
    // Saving it keeps its own date and sender, as for a POP3 message. One without a date is
    // dated once, by the server that took it in, else by when it was first shown.
    MSG_DATE = Msg.date().isValid() ? Msg.date() : Msg.receivedDate();
    m_msgDateListed = !MSG_DATE.isValid();
    if (!MSG_DATE.isValid() && !mail.id.isEmpty()) {
        const QString key = QStringLiteral("cloud:") + mail.id;
        if (!m_firstListed.contains(key))
            m_firstListed.insert(key, Clock::Now());
        MSG_DATE = m_firstListed.value(key);
    }
    MSG_SENDER_NAME = Msg.from().name;
    Edit21->setText(Msg.from().text());
    Edit22->setText(joined(Msg.to()));
    Edit23->setText(joined(Msg.cc()));
    Edit24->setText(Msg.subject());
    Memo4->clear();
    MemoText::SetText(Memo4, Msg.textBody());
    // The attachment list belongs to this message alone.
    int attachment = 0;
    for (const MailPart& part : Msg.parts()) {
        if (!part.isAttachment())
            continue;
        auto* item = new QListWidgetItem(part.fileName);
        item->setData(AttachmentPartRole, attachment++);
        ListBox2->addItem(item);
    }
}

void TCorvel1::DeleteGMessage() {
    const int index = SelectedGMail();
    const QString question = QStringLiteral("Delete the message \"%1\" from the mail service?")
                                 .arg(TMSFMXCloudGMail1->Mails[index].message.subject());
    if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
        return;
    TMSFMXCloudGMail1->Trash(index);
    {
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->setRowCount(1);
    }
    ReceiveGMail();
}

bool TCorvel1::SendMessage2() {
    Panel5->setCursor(Qt::WaitCursor);
    StringGrid1->setCursor(Qt::WaitCursor);
    AniIndicator1->show();
    auto failed = [this](const QString& why) {
        Label1->setVisible(true);
        Label1->setText(QStringLiteral("Error sending email"));
        setTextColour(Label1, kRed);
        ErrorReporter::Report(why);
        return false;
    };
    const QString noRecipient =
        QStringLiteral("The message has no recipient (To or Cc); it was not sent.");
    if (Edit22->text().isEmpty() && Edit23->text().isEmpty())
        return failed(noRecipient);
    const QStringList to = splitRecipients(Edit22);
    const QStringList cc = splitRecipients(Edit23);
    QString body;
    for (const QString& line : Memo4->toPlainText().split(QLatin1Char('\n')))
        body += line + QLatin1Char('\n');
    try {
        // Empty pieces between two ";" name nobody and are left out of the message.
        const MailMessage outgoing =
            MailCompose::compose({Edit21->text(), to.join(QLatin1Char(';')),
                                  cc.join(QLatin1Char(';')), Edit24->text(), body},
                                 ListedAttachments());
        if (outgoing.to().isEmpty() && outgoing.cc().isEmpty())
            return failed(noRecipient);
        TMSFMXCloudGMail1->Send(outgoing);
        MSG_SENDER_NAME = outgoing.from().name;
        Msg = outgoing;
    } catch (const MailError& e) {
        return failed(e.message());
    }
    Label1->setVisible(true);
    Label1->setText(QStringLiteral("Email was sent"));
    setTextColour(Label1, kGreen);
    return true;
}

QString TCorvel1::AccountAddress() const {
    // In the cloud mode the account is the one the message shown was sent to.
    return USEGMAIL_FLG ? joined(Msg.to()) : FROM_EMAIL;
}

void TCorvel1::ForgetCloudMail() {
    USEGMAIL_FLG = false;
    if (TMSFMXCloudGMail1) {
        TMSFMXCloudGMail1->ForgetTokens();
        TMSFMXCloudGMail1->Mails.clear();
    }
    QFile::remove(CloudTokenFile());
    MGMailBtn->setStyleSheet(QString());
}
