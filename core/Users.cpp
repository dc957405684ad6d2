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
    // The user picture: the data folder's own "Bmps/User.gif" when there is one, else the one
    // that comes with the program.
    QString picture = Globals->ROOTPATH + Corvel1->FILE_DELIM + QStringLiteral("Bmps") +
                      Corvel1->FILE_DELIM + QStringLiteral("User.gif");
    if (!QFileInfo::exists(picture))
        picture = Corvel1->BMP_PATH + QStringLiteral("User.gif");
    const bool hasIcon = QFileInfo::exists(picture);
    const QIcon icon(picture);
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
        if (!Corvel1->SettleUnsavedEdits())
            return; // the user stays, and so does this window
        Globals->USER_ID = name;
        Corvel1->ChangeUsers();
    }
    accept();
}

bool TUsers1::LogInAsSelected(QString& name) {
    name = SelectedUser();
    if (name.isEmpty() || !Corvel1->SettleUnsavedEdits())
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
    const QString selected = SelectedUser();
    if (selected.isEmpty())
        return;
    // Without a user no log-in could ever succeed again: the last one stays.
    AttachUsersTable();
    if (Corvel1->ClientDataSet1->RecordCount() <= 1) {
        MessageDlg(QStringLiteral("User ID - ") + selected +
                       QStringLiteral(" is the only User and cannot be Deleted."),
                   TMsgDlgType::mtWarning, mbOK);
        return;
    }
    // Only a user who can log in may be deleted; a cancelled log-in ends the program.
    const QString previous = Globals->USER_ID;
    QString name;
    if (!LogInAsSelected(name))
        return;
    if (MessageDlg(QStringLiteral("Do You want to Delete User: ") + name + QStringLiteral("?"),
                   TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
        return;
    // The user's tables are closed and their folder set aside under a dated name: nothing of
    // it is lost, and the name is free for a new user, who starts with none of its tables.
    for (TClientDataSet* table : Corvel1->UserTables())
        if (table->Active())
            table->Close();
    if (QFileInfo(Globals->CURRENT_PATH).isDir())
        SetUserFolderAside(Globals->CURRENT_PATH);
    AttachUsersTable();
    if (Corvel1->ClientDataSet1->Locate(QStringLiteral("UserName"), name))
        Corvel1->ClientDataSet1->Delete();
    LoadTreeView1();
    // The deleted user's session ends: the user logged in before (or the first one) logs in.
    AttachUsersTable();
    TClientDataSet* users = Corvel1->ClientDataSet1;
    if (previous == name || !users->Locate(QStringLiteral("UserName"), previous)) {
        users->First();
        Globals->USER_ID = users->Fields(1)->AsString();
    } else {
        Globals->USER_ID = previous;
    }
    Globals->PASSWORD.clear();
    Corvel1->ChangeUsers();
}

void TUsers1::HelpBtnClick() {
    ShowHelpWindow(this);
}

void TUsers1::CancelBtnClick() {
    reject();
}
