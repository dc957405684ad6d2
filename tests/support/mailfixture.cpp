/*
 * Builds a mail test session: it writes a data root with two users and one mail account, starts
 * the program, logs in, switches to the Email tab and points the mail code at a test server. The
 * grid and attachment list are read back as plain values, and receiving and selection go through
 * the window's own controls. MailCallWatch looks at the window on a timer while a call runs. It
 * counts the looks that find the busy indicator shown and notes whether the call-starting controls
 * were off during every such look. All of these reach the window through the global Corvel1, so
 * the fixture's program must exist while they are used.
 */
#include "support/mailfixture.h"
#include "support/testsupport.h"

#include "core/Corvel.h"
#include "core/DBLogin.h"
#include "core/NewUser.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

MailTabFixture::MailTabFixture(const QString& user, int port, const QString& password,
                               const QString& caFile) {
    // The Samples folder must exist before its EMailCfg table is written into it.
    QDir().mkpath(root.file("Samples"));
    // QVariant() leaves that field unset, because writeTable skips invalid values.
    writeTable(root.file("Users.cds"), "Users.cds",
               {{"Samples", QVariant(), false}, {"Bob", QVariant(), false}});
    TNewUser1 conv;
    // The table keeps a port as a small integer; the test servers' free ports lie above
    // that range, so those are made current after the log-in.
    const bool storable = port <= 32767;
    // The account row follows the EMailCfg field order. For example, port 40123 is not storable,
    // so 110 is written and POP_PORT becomes 40123 after the log-in.
    writeTable(root.file("Samples/EMailCfg.cds"), "EMailCfg.cds",
               {{"Test", "127.0.0.1", storable ? port : 110, user, conv.ConvertPassword(password),
                 user + "@example.com", "127.0.0.1", 25, "Simple Login", user,
                 conv.ConvertPassword(password)}});
    program = std::make_unique<ProgramUnderTest>();
    // A log-in only counts when POP_SERVER reads back as the loopback address, which shows that
    // the account row was loaded.
    loggedIn = program->showAndLogIn() && POP_SERVER == "127.0.0.1";
    if (loggedIn) {
        Corvel1->TabControl1->setCurrentWidget(Corvel1->TabItem5); // the "Email" tab
        // The stored port is overridden here so that ports above 32767 work too. The 5 s timeouts
        // stop a silent server from holding a test for long.
        POP_PORT = port;
        Corvel1->MailCAFile = caFile;
        Corvel1->MailConnectTimeoutMs = 5000;
        Corvel1->MailTransferTimeoutMs = 5000;
    }
}

void MailTabFixture::changeUserTo(const QString& user) {
    ::changeUserTo(user);
}

void MailTabFixture::receive() {
    Corvel1->MRecvBtn->click();
}

QList<MailRow> MailTabFixture::rows() const {
    QList<MailRow> out;
    QTableWidget* grid = Corvel1->StringGrid1;
    // Empty cells have no item, so they read as empty strings and no null item is dereferenced.
    auto cell = [grid](int r, int c) {
        return grid->item(r, c) ? grid->item(r, c)->text() : QString();
    };
    for (int r = 0; r < grid->rowCount(); ++r)
        out.append({cell(r, 0), cell(r, 1), cell(r, 2)});
    return out;
}

void MailTabFixture::select(int row) {
    Corvel1->StringGrid1->selectRow(row);
}

// Returns the first row whose subject matches exactly, so the earliest of several duplicates wins,
// or -1 when none matches.
int MailTabFixture::rowOf(const QString& subject) const {
    const QList<MailRow> all = rows();
    for (int r = 0; r < all.size(); ++r)
        if (all[r].subject == subject)
            return r;
    return -1;
}

QStringList MailTabFixture::attachments() const {
    QStringList out;
    for (int i = 0; i < Corvel1->ListBox2->count(); ++i)
        out.append(Corvel1->ListBox2->item(i)->text());
    return out;
}

MailCallWatch::MailCallWatch() : m_timer(new QTimer) {
    // This runs on the window's thread at each tick, and looks made while the indicator is hidden
    // count for nothing. m_allOff only goes from true to false, so a single busy look with any
    // control enabled decides the result for good. With zero busy looks it stays true, so callers
    // need busyLooks as well.
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        if (!Corvel1->AniIndicator1->isVisible())
            return;
        ++m_busyLooks;
        for (QWidget* control : {static_cast<QWidget*>(Corvel1->MRecvBtn),
                                 static_cast<QWidget*>(Corvel1->MSendBtn),
                                 static_cast<QWidget*>(Corvel1->MGMailBtn),
                                 static_cast<QWidget*>(Corvel1->DellMsgBtn),
                                 static_cast<QWidget*>(Corvel1->StringGrid1),
                                 static_cast<QWidget*>(Corvel1->CMBACCOUNTS)})
            m_allOff = m_allOff && !control->isEnabled();
    });
    m_timer->start(50);
}

// The timer has no parent, so deleting it here is what stops the looks before the counters they
// write go away.
MailCallWatch::~MailCallWatch() {
    delete m_timer;
}
