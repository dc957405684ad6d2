// Composing and sending mail on the "Email" tab: the "New"/"Send" button and the modes it
// walks through, sending over SMTP, reply and forward, and the attachment list with its zip
// file (made for sending, unpacked on a double click).

#include "core/Corvel.h"

#include "platform/mail/MailCompose.h"
#include "platform/mail/SmtpSession.h"
#include "platform/system/Clock.h"
#include "platform/system/FreeName.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DoubleClickWatch.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/zip/ZipArchive.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSet>
#include <QToolButton>
#include <algorithm>

namespace {
const QString kSend = QStringLiteral("Send");

const QString kAttachFilter =
    QStringLiteral("All Files|*.*|Photo Files|*.Jpg;*.jpeg;*.j2k;*.gif;*.tif;*.tiff;*.bmp;*.ico;"
                   "*.tga|Media Files|*.avi;*.mpg;*.mp3;*.mp4;*.flv;*.wma;*.wmv|Wave Files|*.wav");

// The selected attachment item, or none.
QListWidgetItem* selectedItem(QListWidget* list) {
    QListWidgetItem* item = list->count() > 0 ? list->currentItem() : nullptr;
    return item && item->isSelected() ? item : nullptr;
}

// The attachment items as what to send, in list order.
QList<OutgoingAttachment> listedAttachments(const QListWidget* list, const MailMessage& shown) {
    QList<OutgoingAttachment> out;
    const QList<MailPart> received = shown.attachments();
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const QString path = item->data(TCorvel1::AttachmentPathRole).toString();
        if (!path.isEmpty()) {
            out.append({path, {}});
            continue;
        }
        // A received attachment goes out from the message it came with, never from a file
        // that happens to carry its name.
        const int part = item->data(TCorvel1::AttachmentPartRole).toInt();
        if (!item->data(TCorvel1::AttachmentPartRole).isValid() || part < 0 ||
            part >= received.size())
            throw MailError(MailError::Kind::File,
                            QStringLiteral("The attachment \"%1\" is no longer in the message "
                                           "shown; the message was not sent.")
                                .arg(item->text()));
        out.append({QString(), received[part]});
    }
    return out;
}

// The name an entry gets in the zip file: its file name, or "name (2).ext" and so on when an
// earlier entry has it (in any mix of case, for the folders it is unpacked into); counters
// holds, for each name, the number its last copy got.
QString distinctEntryName(const QString& name, QSet<QString>& used, QHash<QString, int>& counters) {
    const QString candidate = FreeFileName(
        name, [&used](const QString& n) { return used.contains(n.toLower()); },
        &counters[name.toLower()]);
    used.insert(candidate.toLower());
    return candidate;
}

} // namespace

void TCorvel1::ConnectSend() {
    connect(MSendBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::MSendBtnClick));
    connect(MReplyBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::MReplyBtnClick));
    connect(MFrwdBtn, &QToolButton::clicked, this, guard(this, &TCorvel1::MFrwdBtnClick));
    connect(AttachBtn, &QPushButton::clicked, this, guard(this, &TCorvel1::AttachBtnClick));
    connect(DellAttBtn, &QPushButton::clicked, this, guard(this, &TCorvel1::DellAttBtnClick));
    connect(SaveAttBtn, &QPushButton::clicked, this, guard(this, &TCorvel1::SaveAttBtnClick));
    connect(ListBox2, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { Guarded([this] { ListBox2DblClick(); }); });
    new DoubleClickWatch(Edit17, [this] { Guarded([this] { Edit17DblClick(); }); });
}

QStringList TCorvel1::ComposedMail() const {
    QStringList fields{Edit22->text(), Edit23->text(), Edit24->text(), Memo4->toPlainText()};
    for (int i = 0; i < ListBox2->count(); ++i)
        fields.append(ListBox2->item(i)->text());
    return fields;
}

void TCorvel1::ComposeStarted() {
    m_composeStart = ComposedMail();
}

bool TCorvel1::MailBeingWritten() const {
    if (EMAIL_MODE != QLatin1String("N"))
        return false; // received, or sent: nothing typed would be lost
    const QStringList fields = ComposedMail();
    const bool empty = std::all_of(fields.begin(), fields.end(),
                                   [](const QString& field) { return field.isEmpty(); });
    return !empty && fields != m_composeStart;
}

void TCorvel1::SaveComposedMail() {
    TSaveMailBtnClick();
    ComposeStarted(); // saved as it stands: asked about again only once typed into again
}

void TCorvel1::MSendBtnClick() {
    if (EMAIL_MODE == QLatin1String("R")) {
        REPLYFORWRD_FLG.clear();
        MSendBtn->setText(kSend);
        AttachBtn->setEnabled(true);
        DellAttBtn->setEnabled(true);
        EMAIL_MODE = QStringLiteral("N");
        Label36->setText(QStringLiteral(" - Compose New - "));
        Edit21->setText(FROM_EMAIL);
        Edit22->clear();
        Edit23->clear();
        Edit24->clear();
        Memo4->clear();
        ListBox2->clear();
        Msg.clearBody();
        Msg.clearAttachments();
        ComposeStarted();
        Edit22->setFocus();
    } else if (EMAIL_MODE == QLatin1String("N")) {
        MSendBtn->setText(kSend);
        // The busy look ends with the send, whether the server took the message or not.
        const auto busyEnds = qScopeGuard([this] {
            Panel5->unsetCursor();
            StringGrid1->unsetCursor();
            AniIndicator1->hide();
        });
        // A send that did not go through keeps the message as composed, in mode "N".
        {
            const MailCallScope busy(this);
            if (!(USEGMAIL_FLG ? SendMessage2() : SendMessage()))
                return;
        }
        EMAIL_MODE = QStringLiteral("S");
        MSG_DATE = Clock::Now(); // the sent message's date, which saving it keeps
        m_msgDateListed = false;
        if (REPLYFORWRD_FLG.isEmpty()) {
            Label36->setText(QStringLiteral(" - New Message Sent - "));
        } else if (REPLYFORWRD_FLG == QLatin1String("R")) {
            Label36->setText(QStringLiteral(" - Reply Message Sent - "));
            EMAIL_MODE = QStringLiteral("R");
        } else if (REPLYFORWRD_FLG == QLatin1String("F")) {
            Label36->setText(QStringLiteral(" - Forward Message Sent - "));
            EMAIL_MODE = QStringLiteral("R");
        }
    } else if (EMAIL_MODE == QLatin1String("S")) {
        REPLYFORWRD_FLG.clear();
        EMAIL_MODE = QStringLiteral("R");
        MSendBtn->setText(QStringLiteral("New"));
        Label36->setText(QStringLiteral(" - Receive Mode - "));
        Label35->setText(QLocale().toString(Clock::Now().date(), QLocale::ShortFormat));
        Label36->repaint();
    } else {
        Label36->repaint();
    }
}

bool TCorvel1::SendMessage() {
    Panel5->setCursor(Qt::WaitCursor);
    StringGrid1->setCursor(Qt::WaitCursor);
    AniIndicator1->show();

    QList<OutgoingAttachment> attachments;
    if (ListBox2->count() > 0) {
        if (CHKZIP->isChecked()) {
            // The user asked for the files in one zip file: without it nothing is sent.
            if (!CreateZipFile()) {
                Label35->setText(QStringLiteral("Could Not Create Zip File - Invalid Folder "
                                                "Location - Double Click to Locate"));
                Label35->show();
                Edit17->setFocus();
                return false;
            }
            attachments.append({Edit17->text(), {}});
        } else {
            attachments = listedAttachments(ListBox2, Msg);
        }
    }
    const MailMessage outgoing = MailCompose::compose(
        {Edit21->text(), Edit22->text(), Edit23->text(), Edit24->text(), Memo4->toPlainText()},
        attachments);

    if (SMTP_AUTHTYPE == 0)
        m_smtpLogin = false;
    else if (SMTP_AUTHTYPE == 1)
        m_smtpLogin = true;
    const SmtpAccount account{SMTP_SERVER, SMTP_PORT,
                              m_smtpLogin ? SmtpAccount::Auth::Login : SmtpAccount::Auth::None,
                              SMTP_ACCOUNT, SMTP_PASSWORD};
    // Deletions marked in the receiving connection take effect before the send.
    EndPOPConnection();
    const SmtpOptions options{MailCAFile, MailConnectTimeoutMs, MailTransferTimeoutMs};
    MailCall([&] { SmtpSession::send(account, outgoing, options); });
    MSG_SENDER_NAME = outgoing.from().name;
    Msg = outgoing;
    return true;
}

QList<OutgoingAttachment> TCorvel1::ListedAttachments() const {
    return listedAttachments(ListBox2, Msg);
}

bool TCorvel1::CreateZipFile() {
    const QString path = Edit17->text();
    const int p = InStrRev(path, FILE_DELIM2);
    if (p <= 0)
        return false;
    const QString folder = p == 1 ? FILE_DELIM : path.left(p - 1);
    if (!QFileInfo(folder).isDir())
        return false;
    QList<ZipInput> inputs;
    QSet<QString> used;
    QHash<QString, int> counters;
    for (const OutgoingAttachment& a : listedAttachments(ListBox2, Msg)) {
        // Two files of one name (from two folders) both go in, the second under a name of
        // its own.
        const QString name = distinctEntryName(
            a.path.isEmpty() ? a.part.fileName : QFileInfo(a.path).fileName(), used, counters);
        if (a.path.isEmpty())
            inputs.append({name, QString(), a.part.data});
        else
            inputs.append({name, a.path, {}});
    }
    ZipArchive::create(path, inputs);
    return true;
}

void TCorvel1::MReplyBtnClick() {
    if (StringGrid1->rowCount() < 2)
        return;
    // The reply goes from this account to the sender of the message shown.
    Edit21->setText(AccountAddress());
    Edit22->setText(Msg.from().text());
    if (EMAIL_MODE != QLatin1String("R"))
        return;
    MSendBtn->setText(kSend);
    EMAIL_MODE = QStringLiteral("N");
    Label36->setText(QStringLiteral(" - Compose Reply - "));
    REPLYFORWRD_FLG = QStringLiteral("R");
    Msg.clearBody();
    Msg.clearAttachments();
    ListBox2->clear();
    Memo4->clear();
    ComposeStarted();
    Memo4->setFocus();
}

void TCorvel1::MFrwdBtnClick() {
    // The forward goes from this account; the attachments of the message shown go along.
    Edit21->setText(AccountAddress());
    Msg.clearBody();
    if (EMAIL_MODE != QLatin1String("R"))
        return;
    Edit22->clear();
    MSendBtn->setText(kSend);
    EMAIL_MODE = QStringLiteral("N");
    Label36->setText(QStringLiteral(" - Forward Message - "));
    REPLYFORWRD_FLG = QStringLiteral("F");
    ComposeStarted();
    Edit22->setFocus();
}

void TCorvel1::AttachBtnClick() {
    const QString file = PromptOpenFileName(this, QStringLiteral("Select Icon or Picture"),
                                            QString(), DialogFilter(kAttachFilter));
    if (file.isEmpty())
        return;
    auto* item = new QListWidgetItem(file);
    item->setData(AttachmentPathRole, file);
    ListBox2->addItem(item);
}

void TCorvel1::DellAttBtnClick() {
    if (QListWidgetItem* item = selectedItem(ListBox2))
        delete item;
}

void TCorvel1::Edit17DblClick() {
    // The zip file is made by the send: the chooser names a new file as well as one to replace.
    const QString file =
        PromptSaveFileName(this, QStringLiteral("Select Icon or Picture"), QString(),
                           DialogFilter(QStringLiteral("Zip Files|*.zip")));
    if (file.isEmpty())
        return;
    Edit17->setText(file.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)
                        ? file
                        : file + QStringLiteral(".zip"));
}

namespace {
// True when a saved message's attachment row (in the table a) points to a path (made
// absolute) for which points(path) holds.
template <typename Points> bool savedMailPointsTo(TClientDataSet* a, Points points) {
    // Without the table at hand every file there is taken for one of a saved message.
    if (!a->Active())
        return true;
    // The grid shows one message's rows: all rows are looked at, and the view put back.
    const bool filtered = a->Filtered();
    const int recNo = a->RecNo();
    a->DisableControls();
    const auto back = qScopeGuard([&] {
        a->setFiltered(filtered);
        if (recNo > 0 && recNo <= a->RecordCount())
            a->setRecNo(recNo);
        a->EnableControls();
    });
    a->setFiltered(false);
    for (int row = 0; row < a->RecordCount(); ++row)
        if (points(QFileInfo(a->ViewText(row, 2)).absoluteFilePath()))
            return true;
    return false;
}

// True when a saved message's attachment row points to path.
bool savedMailKeepsFile(TClientDataSet* a, const QString& path) {
    const QString wanted = QFileInfo(path).absoluteFilePath();
    return savedMailPointsTo(a, [&wanted](const QString& p) { return p == wanted; });
}

// True when a saved message's attachment row points to a file in folder or below it.
bool savedMailKeepsFileIn(TClientDataSet* a, const QString& folder) {
    const QString inside = QFileInfo(folder).absoluteFilePath() + QLatin1Char('/');
    return savedMailPointsTo(a, [&inside](const QString& p) { return p.startsWith(inside); });
}

// Writes the received attachment of the item (of the message shown) into folder and returns
// the path written; empty for an item that is a file here. A file a saved message points to
// (saved) is never replaced: the attachment then gets a free name ("notes (2).txt").
QString writeShownAttachment(const MailMessage& shown, const QListWidgetItem* item,
                             const QString& folder, TClientDataSet* saved) {
    // Only an attachment of the message shown is written; a file of this computer already is one.
    const QVariant part = item->data(TCorvel1::AttachmentPartRole);
    if (!part.isValid() || !item->data(TCorvel1::AttachmentPathRole).toString().isEmpty())
        return QString();
    const QString path =
        folder + QLatin1Char('/') +
        MailMessage::safeFileName(shown.attachments().value(part.toInt()).fileName);
    const bool keep = QFileInfo::exists(path) && savedMailKeepsFile(saved, path);
    return shown.saveAttachment(part.toInt(), folder, keep);
}

} // namespace

QString TCorvel1::AttachmentFolder() const {
    return ROOTPATH + FILE_DELIM + QStringLiteral("EMailAttm");
}

void TCorvel1::SaveAttBtnClick() {
    const QListWidgetItem* item = selectedItem(ListBox2);
    if (!item || USEGMAIL_FLG)
        return;
    writeShownAttachment(Msg, item, AttachmentFolder(), ClientDataSet9);
}

void TCorvel1::ListBox2DblClick() {
    const QListWidgetItem* item = selectedItem(ListBox2);
    if (!item)
        return;
    const QString written = USEGMAIL_FLG ? QString()
                                         : writeShownAttachment(Msg, item, AttachmentFolder(),
                                                                ClientDataSet9);
    const QString t = item->text();
    const int dot = t.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : t.mid(dot).toUpper();
    // A received attachment lives in the attachment folder (under its bare name, or the free
    // name it was written under); any other item is the path of a file here.
    QString path = item->data(TCorvel1::AttachmentPathRole).toString();
    QString name;
    if (!written.isEmpty()) {
        path = written;
        name = QFileInfo(path).fileName();
    } else if (path.isEmpty()) {
        name = MailMessage::safeFileName(t);
        path = AttachmentFolder() + FILE_DELIM + name;
    } else {
        name = QFileInfo(path).fileName().trimmed();
    }
    if (ext != QLatin1String(".ZIP")) {
        RunBrowser(path);
        return;
    }
    const int nameDot = name.lastIndexOf(QLatin1Char('.'));
    const QString base =
        MailMessage::safeFileName((nameDot < 0 ? name : name.left(nameDot)).trimmed());
    // The entries never replace a file a saved message points to: the zip file then goes into
    // a folder of a free name ("docs (2)").
    QString folder = AttachmentFolder() + FILE_DELIM + base;
    if (savedMailKeepsFileIn(ClientDataSet9, folder))
        folder = AttachmentFolder() + FILE_DELIM +
                 FreeName(base, QString(), [this](const QString& n) {
                     const QString p = AttachmentFolder() + FILE_DELIM + n;
                     return PathTaken(p);
                 });
    const QStringList entries = ZipArchive::extractAll(path, folder);
    ListBox2->clear();
    for (const QString& entry : entries) {
        const QString unpacked = folder + FILE_DELIM + entry;
        auto* unpackedItem = new QListWidgetItem(unpacked);
        unpackedItem->setData(AttachmentPathRole, unpacked);
        ListBox2->addItem(unpackedItem);
    }
}
