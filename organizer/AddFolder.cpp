/*
 * Asks for the name of a new favorites folder and answers through the main window's CANCEL_FLG.
 * Each showing clears the name and names the target list in Label2. It also sets the flag to true
 * and loads the style sheet. Only OK with a non-blank name clears the flag, so Close, the title
 * bar and Escape all leave it true.
 */
#include "organizer/AddFolder.h"

#include "core/Corvel.h"
#include "core/HelpWin.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QFile>
#include <QShowEvent>

TAddFolder1* AddFolder1 = nullptr;

TAddFolder1::TAddFolder1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TAddFolder1::OKBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, guard(this, &TAddFolder1::CloseBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TAddFolder1::HelpBtnClick));
}

void TAddFolder1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events from the window system, such as restoring a minimized window, skip FormShow.
    // This keeps them from wiping a half-typed name.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TAddFolder1::FormShow() {
    Edit1->clear();
    Edit1->setFocus();
    Label2->setText(QStringLiteral("Add Folder Name Entered Above to ") +
                    Corvel1->FavoritesShown());
    // Closing the window any other way than with OK counts as Close.
    Corvel1->CANCEL_FLG = true;
    QFile style(Corvel1->STYLE_PATH + Corvel1->STYLE_NAME);
    // If the style file is missing or unreadable, the current style sheet stays.
    if (style.exists() && style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
}

void TAddFolder1::OKBtnClick() {
    // A name made only of spaces counts as empty, and the dialog stays open with focus back on the
    // edit.
    if (Edit1->text().trimmed().isEmpty()) {
        MessageDlg(QStringLiteral(" You Must Enter a BookMark Folder Name."),
                   TMsgDlgType::mtWarning, mbOK);
        Edit1->setFocus();
        return;
    }
    Corvel1->CANCEL_FLG = false;
    accept();
}

void TAddFolder1::CloseBtnClick() {
    Corvel1->CANCEL_FLG = true;
    reject();
}

void TAddFolder1::HelpBtnClick() {
    HelpWin1->show();
}
