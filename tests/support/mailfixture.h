#pragma once
// The program logged in with a data root whose user "Samples" has one mail account on the test
// servers ("Simple Login", the user's name and password for both POP3 and SMTP, the address
// <user>@example.com), the "Email" tab shown and the test authority trusted. A further user is
// "Bob" (no account).

#include "support/testsupport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QTimer;

// One row of the message list.
struct MailRow {
    QString date, from, subject;
    bool operator==(const MailRow&) const = default;
};

class MailTabFixture {
public:
    MailTabFixture(const QString& user, int port, const QString& password, const QString& caFile);

    void receive();
    // Logs in again as another user without a password (the log-in dialog answered with it).
    static void changeUserTo(const QString& user);
    QList<MailRow> rows() const;
    void select(int row);
    int rowOf(const QString& subject) const;
    QStringList attachments() const; // the attachment list's texts
    QStringList errors() const { return program->errors(); }

    TempDataRoot root;
    std::unique_ptr<ProgramUnderTest> program;
    bool loggedIn = false;
};

// Watches the window while a mail call waits for its server: a timer of the window's thread
// looks every 50 ms whether the busy look shows and whether the controls that would start
// another call are off. Where the call blocks the thread, the timer never runs meanwhile.
class MailCallWatch {
public:
    MailCallWatch();
    ~MailCallWatch();
    int busyLooks() const { return m_busyLooks; }  // looks that found the busy look shown
    bool controlsOffWhileBusy() const { return m_allOff; }

private:
    QTimer* m_timer;
    int m_busyLooks = 0;
    bool m_allOff = true;
};
