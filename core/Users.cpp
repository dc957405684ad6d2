#include "core/Users.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/NewUser.h"
#include "core/StyleFile.h"
#include "core/UserUpd.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QDir>
#include <QFileInfo>
#include <QHideEvent>
#include <QLocale>
#include <QShowEvent>

TUsers1* Users1 = nullptr;

TUsers1::TUsers1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    Globals->USERS_FLG = true;
    connect(OKBtn, &QPushButton::clicked, this, guard(this, &TUsers1::OKBtnClick));
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { Guarded([this] { OKBtnClick(); }); });
    connect(ChgBtn, &QPushButton::clicked, this, guard(this, &TUsers1::ChgBtnClick));
    connect(DelBtn, &QPushButton::clicked, this, guard(this, &TUsers1::DelBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guard(this, &TUsers1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guard(this, &TUsers1::HelpBtnClick));
}

void TUsers1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TUsers1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->USERS_FLG = false;
    QDialog::hideEvent(event);
}

void TUsers1::FormShow() {
    ApplyStyleFile(this);
    LoadTreeView1();
}

void TUsers1::LoadTreeView1() {
    TreeView1->clear();
    AttachUsersTable();
    TClientDataSet* users = Corvel1->ClientDataSet1;
    const QIcon icon(Globals->ROOTPATH + Corvel1->FILE_DELIM + QStringLiteral("Bmps") +
                     Corvel1->FILE_DELIM + QStringLiteral("User.gif"));
    const bool hasIcon = QFileInfo::exists(Globals->ROOTPATH + Corvel1->FILE_DELIM +
                                           QStringLiteral("Bmps/User.gif"));
    TreeView1->setUpdatesEnabled(false);
    users->First();
    while (!users->Eof()) {
        const QString uses = users->Fields(3)->AsBoolean() ? QStringLiteral(" Uses Password ")
                                                           : QStringLiteral(" No Password ");
        const QString date =
            QLocale().toString(users->Fields(4)->AsDateTime().date(), QLocale::ShortFormat);
        auto* item = new QTreeWidgetItem(TreeView1);
        item->setText(0, users->Fields(1)->AsString() + QStringLiteral(" - ") + uses +
                             QStringLiteral(" - ") + date);
        if (hasIcon)
            item->setIcon(0, icon);
        item->setSizeHint(0, QSize(0, 32));
        item->setData(0, Qt::UserRole, users->Fields(0)->AsInteger());
        users->Next();
    }
    TreeView1->setUpdatesEnabled(true);
}

QString TUsers1::SelectedUser() const {
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item || !item->isSelected())
        item = TreeView1->selectedItems().value(0);
    if (!item)
        return {};
    const QString text = item->text(0);
    const int cut = text.indexOf(QStringLiteral(" - "));
    return cut < 0 ? text : text.left(cut);
}

void TUsers1::OKBtnClick() {
    const QString name = SelectedUser();
    if (name.isEmpty())
        return;
    if (name != Globals->USER_ID) {
        Globals->USER_ID = name;
        Corvel1->ChangeUsers();
    }
    accept();
}

bool TUsers1::LogInAsSelected(QString& name) {
    name = SelectedUser();
    if (name.isEmpty())
        return false;
    Globals->USER_ID = name;
    Corvel1->ChangeUsers();
    return !Corvel1->ProgramEnded();
}

void TUsers1::ChgBtnClick() {
    // The user must log in first, also the one logged in now.
    QString name;
    if (!LogInAsSelected(name))
        return;
    if (!Globals->CHGUSER_FLG)
        UserUpd1 = new TUserUpd1; // the hidden earlier one stays until the program ends
    ShowModal(UserUpd1);
}

void TUsers1::DelBtnClick() {
    // Only a user who can log in may be deleted; a cancelled log-in ends the program.
    QString name;
    if (!LogInAsSelected(name))
        return;
    if (MessageDlg(QStringLiteral("Do You want to Delete User: ") + name + QStringLiteral("?"),
                   TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
        return;
    // The folder goes only when it is empty; a folder that holds files stays as it is.
    QDir().rmdir(Globals->CURRENT_PATH);
    AttachUsersTable();
    if (Corvel1->ClientDataSet1->Locate(QStringLiteral("UserName"), name))
        Corvel1->ClientDataSet1->Delete();
}

void TUsers1::HelpBtnClick() {
    HelpWin1->show();
}

void TUsers1::CancelBtnClick() {
    reject();
}
