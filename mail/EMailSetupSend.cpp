// The account dialog's Send: the shown account as the twelve-line account text to the device
// chosen on the Share tab.

#include "mail/EMailSetup.h"

#include "core/Corvel.h"
#include "mail/LiteAccountText.h"
#include "platform/ui/ErrorReporter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

void TEMailSet1::MakeSendControls() {
    SendBtn = new QPushButton(QStringLiteral("Send"), this);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    SendBtn->setAutoDefault(false);
    if (auto* buttons = findChild<QGridLayout*>(QStringLiteral("ButtonsLayout")))
        buttons->addWidget(SendBtn, 0, 4);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVisible(false);
    connect(SendBtn, &QPushButton::clicked, this, guard(this, &TEMailSet1::SendBtnClick));
}

void TEMailSet1::SendBtnClick() {
    Memo1->setPlainText(LiteAccountText::Build(ClientDataSet11).join(QLatin1Char('\n')));
    SendRecordRemote();
}

void TEMailSet1::SendRecordRemote() {
    const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    const QComboBox* peers = Corvel1->PeerList();
    if (lines.isEmpty() || !peers || peers->count() == 0)
        return;
    // The device chosen on the Share tab, as for the transfer files.
    Corvel1->SendToPeer(Corvel1->ChosenPeer(), QStringLiteral("EMail"),
                        LiteAccountText::Save(lines));
}
