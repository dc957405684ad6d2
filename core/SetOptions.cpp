// The options dialog: the user's style, switches, start page and list, icons, defaults of new
// records, tile colours, mail addresses, and the start of a backup or restore.

#include "core/SetOptions.h"

#include "core/Corvel.h"
#include "core/Globals.h"
#include "core/HelpWin.h"
#include "core/StylePalettes.h"
#include "platform/table/Dataset.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DoubleClickWatch.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/ScreenPlacement.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHideEvent>
#include <QMimeData>
#include <QShowEvent>

TSetOptn1* SetOptn1 = nullptr;

namespace {
// Pairs of a description and its patterns, split by '|'. ChooseIcon passes this through
// TCorvel1::DialogFilter before the open dialog gets it.
const QString kIconFilter = QStringLiteral(
    "Bitmaps|*.bmp|Icons |*.ico|Other Picture Files|*.jpg;*.png;*.tif;*.tiff;*.Jp2;*.pds;*.gif;"
    "*.wmf");
} // namespace

// The Share tab is built first, and its tables and widgets exist before any wiring or FormCreate
// runs. Edit12 is filtered by this dialog's own eventFilter, which handles links dropped on it.
TSetOptn1::TSetOptn1(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    ConnectShareTab();
    Edit12->installEventFilter(this);

    connect(ListBox1, &QListWidget::itemClicked, this, guard(this, &TSetOptn1::ListBox1ItemClick));
    connect(CMBGROUP, &QComboBox::activated, this, guard(this, &TSetOptn1::CMBGROUPChange));
    connect(CMBPRIORITY, &QComboBox::activated, this, guard(this, &TSetOptn1::CMBPRIORITYChange));
    connect(ColorPanel1, &TColorPanel::colorChanged, this,
            [this] { Guarded([this] { ColorPanel1Change(); }); });
    connect(ColorPanel2, &TColorPanel::colorChanged, this,
            [this] { Guarded([this] { ColorPanel2Change(); }); });
    connect(SpinBox1, &QSpinBox::valueChanged, this, guard(this, &TSetOptn1::SpinBox1Change));
    connect(OKBtn, &QPushButton::clicked, this, [this] { Guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { CancelBtnClick(); }); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { Guarded([this] { HelpBtnClick(); }); });

    const std::pair<QLineEdit*, QString> choosers[] = {
        {Edit14, QStringLiteral("Select Icon for URLs")},
        {Edit15, QStringLiteral("Select con for Passwords")},
        {Edit16, QStringLiteral("Select Icon for Lists")},
        {Edit17, QStringLiteral("Select Icon for Saved EMails")},
        {Edit18, QStringLiteral("Select Icon for Sent EMails")}};
    // The structured bindings refer into the local array, which ends with the constructor. The
    // field and title are therefore copied into each double-click callback instead of captured by
    // reference.
    for (const auto& [field, title] : choosers) {
        QLineEdit* edit = field;
        const QString caption = title;
        new DoubleClickWatch(edit, [this, edit, caption] {
            Guarded([&] { ChooseIcon(edit, caption); });
        });
    }
    FormCreate();
}

void TSetOptn1::FormCreate() {
    // Set when the dialog is created and cleared by hideEvent, so it is true only while the dialog
    // is open.
    Globals->OPTIONS_FLG = true;
    if (Corvel1) {
        MoveOnScreen(this, Corvel1->pos() + QPoint(0, 150));
        // On a MAC_FLG system, style rows 27 to 30 are hidden. The count check keeps a shorter
        // list from being read past its end.
        if (Corvel1->MAC_FLG)
            for (int row = 27; row <= 30 && row < ListBox1->count(); ++row)
                ListBox1->item(row)->setHidden(true);
    }
}

void TSetOptn1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

// Spontaneous hides come from the window system, such as minimising, and leave the flag set. Only
// a hide made by the program, through close() or hide(), counts as closing.
void TSetOptn1::hideEvent(QHideEvent* event) {
    // A hidden window counts as closed.
    if (!event->spontaneous())
        Globals->OPTIONS_FLG = false;
    QDialog::hideEvent(event);
}

void TSetOptn1::FormShow() {
    KeepOnScreen(this); // its frame is known now
    Edit1->setText(Globals->FROM_EMAIL);
    // Only the quick-tips box is cleared first. The two grid boxes are checked when their flag is
    // on; otherwise they keep whatever state the last showing or ClearUserFields left them in.
    CHKDSPQCKTIPS->setChecked(false);
    if (Corvel1->VGRIDLINES_FLG)
        CHKVERTGRID->setChecked(true);
    if (Corvel1->HGRIDLINES_FLG)
        CHKHORZGRID->setChecked(true);
    if (Corvel1->DSPQCKTPS_FLG)
        CHKDSPQCKTIPS->setChecked(true);

    // ClientDataSet10's row holds the stored options by field position. Field 11 is the sender
    // address, 12 to 21 are the ten To fields, 4 and 5 go to Edit12 and Edit13, 6 to 10 are the
    // five icon paths, 22 and 27 are the two switches, and 30 is Edit19. A null field leaves its
    // edit as it was.
    TClientDataSet* t = Corvel1->ClientDataSet10;
    if (t->Active() && !t->IsEmpty()) {
        auto show = [t](int position, QLineEdit* edit) {
            if (!t->Fields(position)->IsNull())
                edit->setText(t->Fields(position)->AsString());
        };
        // Field 11 replaces the Globals->FROM_EMAIL just shown only when it holds text.
        if (!t->Fields(11)->IsNull() && !t->Fields(11)->AsString().isEmpty())
            Edit1->setText(t->Fields(11)->AsString());
        QLineEdit* toEdits[] = {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10,
                                Edit11};
        // For example, i = 0 puts field 12 in Edit2, and i = 9 puts field 21 in Edit11.
        for (int i = 0; i < 10; ++i)
            show(12 + i, toEdits[i]);
        show(4, Edit12);
        show(5, Edit13);
        QLineEdit* iconEdits[] = {Edit14, Edit15, Edit16, Edit17, Edit18};
        for (int i = 0; i < 5; ++i)
            show(6 + i, iconEdits[i]);
        if (!t->Fields(22)->IsNull())
            CHKTOEMAIL->setChecked(t->Fields(22)->AsBoolean());
        if (!t->Fields(27)->IsNull())
            CHKRUNLIST->setChecked(t->Fields(27)->AsBoolean());
        show(30, Edit19);
    }
    // The colour panels and the spin box show the values in use, which their own handlers set.
    {
        // The blockers end at the closing brace, so changes the user makes later do reach the
        // handlers.
        const QSignalBlocker b1(ColorPanel1), b2(ColorPanel2), b3(SpinBox1);
        // The tile colours are kept as ARGB values; fromRgba keeps their alpha, and argb() in the
        // handlers gives it back.
        ColorPanel1->setColor(QColor::fromRgba(Corvel1->FOLDERTILE_CLR));
        ColorPanel2->setColor(QColor::fromRgba(Corvel1->DETAILTILE_CLR));
        SpinBox1->setValue(Corvel1->NUMEMAIL_READ);
    }
    TabControl1->setCurrentWidget(TabItem1);
}

// This covers all nineteen edits and four of the check boxes. CHKDSPQCKTIPS is left out here
// because FormShow clears it on each showing.
void TSetOptn1::ClearUserFields() {
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10,
                            Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18, Edit19})
        edit->clear();
    for (QCheckBox* box : {CHKTOEMAIL, CHKRUNLIST, CHKVERTGRID, CHKHORZGRID})
        box->setChecked(false);
}

bool TSetOptn1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit12) {
        // The start-page field takes a dragged link as its whole text; dropped files are not
        // links and are ignored.
        const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
        if (drag || event->type() == QEvent::Drop) {
            // Qt's drag-enter and drag-move events derive from QDropEvent, so this cast fits all
            // three event types handled here.
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* data = drop->mimeData();
            bool files = false;
            // One local-file URL is enough to refuse the whole drop, even when web links come with
            // it.
            for (const QUrl& url : data->urls())
                files = files || url.isLocalFile();
            if (files || !data->hasText()) {
                drop->ignore();
                return true;
            }
            // While dragging, the event is only accepted, so the cursor shows the drop is allowed.
            // The text is replaced only on the drop itself.
            if (!drag)
                Edit12->setText(data->text());
            drop->acceptProposedAction();
            return true;
        }
    }
    // Events for other watched objects, and other events on Edit12, go on to the base class.
    return QDialog::eventFilter(watched, event);
}

void TSetOptn1::ChooseIcon(QLineEdit* field, const QString& title) {
    // The restore's open dialog in OKBtnClick reuses this title, so it shows the title of the last
    // icon chooser.
    m_openTitle = title;
    const QString file = PromptOpenFileName(this, title, QString(),
                                            TCorvel1::DialogFilter(kIconFilter));
    if (!file.isEmpty())
        field->setText(QFileInfo(file).absoluteFilePath());
}

void TSetOptn1::ListBox1ItemClick(QListWidgetItem* item) {
    if (!item)
        return;
    // The item text is appended to STYLE_PATH with no delimiter added. A click only previews the
    // style; STYLE_NAME changes only when OK is pressed.
    const QString path = Corvel1->STYLE_PATH + item->text();
    if (QFileInfo::exists(path))
        Corvel1->ApplyStyleFile(path);
}

void TSetOptn1::CMBGROUPChange(int index) {
    // activated fires only on a user's pick. An index of -1 means no item, and it changes nothing.
    if (index >= 0)
        Corvel1->SETCURGROUP = CMBGROUP->itemText(index);
}

void TSetOptn1::CMBPRIORITYChange(int index) {
    if (index >= 0)
        Corvel1->SETCURPRIORITY = CMBPRIORITY->itemText(index);
}

void TSetOptn1::ColorPanel1Change() {
    Corvel1->FOLDERTILE_CLR = ColorPanel1->argb();
}

void TSetOptn1::ColorPanel2Change() {
    Corvel1->DETAILTILE_CLR = ColorPanel2->argb();
}

void TSetOptn1::SpinBox1Change(int value) {
    Corvel1->NUMEMAIL_READ = value;
}

// The match is exact and case-sensitive. When no row matches, the current selection stays.
void TSetOptn1::SetListBox1() {
    for (int row = 0; row < ListBox1->count(); ++row) {
        if (ListBox1->item(row)->text() == Corvel1->STYLE_NAME) {
            ListBox1->setCurrentRow(row);
            return;
        }
    }
}

// InStrRev's result is used as a 1-based position, with 0 meaning not found. For example,
// "C:\Data\Backup.cds" with "\" at position 8 gives left(7), which is "C:\Data".
QString TSetOptn1::FolderOf(const QString& fileName) {
    const int last = TCorvel1::InStrRev(fileName, Corvel1->FILE_DELIM2);
    return last > 0 ? fileName.left(last - 1) : fileName;
}

void TSetOptn1::OKBtnClick() {
    // A style is stored only when OK is pressed on the style tab with a row selected. STYLE_NAME
    // is kept even when the file is missing and nothing was applied.
    if (TabControl1->currentWidget() == TabItem1 && ListBox1->currentItem()) {
        const QString name = ListBox1->currentItem()->text();
        const QString path = Corvel1->STYLE_PATH + name;
        if (QFileInfo::exists(path))
            Corvel1->ApplyStyleFile(path);
        Corvel1->STYLE_NAME = name;
        SetListBox1();
        Corvel1->SetGridColor();
    }

    // On the backup tab, cancelling the file dialog does not stop OK: the code falls through,
    // stores the other options and closes.
    if (TabControl1->currentWidget() == TabItem5) {
        const bool backup = RDBACKREST1->isChecked();
        const QString chosen =
            backup ? PromptSaveFileName(this, QStringLiteral("Save Vantrel's Database Tables"),
                                        QStringLiteral("Backup"),
                                        TCorvel1::DialogFilter(QStringLiteral("CDS Files |*.CDS")))
                   : PromptOpenFileName(this, m_openTitle, QStringLiteral("Restore"),
                                        TCorvel1::DialogFilter(QStringLiteral("CDS Files|*.CDS")));
        if (!chosen.isEmpty()) {
            WKFOLDER = FolderOf(chosen);
            Panel1->show();
            Panel1->repaint();
            // The guard hides Panel1 when the backup or restore returns, and also when it throws.
            const auto hidePanel = qScopeGuard([this] { Panel1->hide(); });
            if (backup)
                BackupDatabase();
            else
                RestoreDatabase();
            return; // the dialog stays open and nothing else is stored
        }
    }

    Corvel1->VGRIDLINES_FLG = CHKVERTGRID->isChecked();
    Corvel1->HGRIDLINES_FLG = CHKHORZGRID->isChecked();
    Corvel1->DSPQCKTPS_FLG = CHKDSPQCKTIPS->isChecked();
    // A blank icon field keeps the icon in use, as at log-in.
    const std::pair<QString*, QLineEdit*> icons[] = {{&Globals->ICONURL_FILE, Edit14},
                                                     {&Globals->ICONPASS_FILE, Edit15},
                                                     {&Globals->ICONLIST_FILE, Edit16},
                                                     {&Globals->ICONEMLR_FILE, Edit17},
                                                     {&Globals->ICONEMLS_FILE, Edit18}};
    // Each path points at its Globals string, which the loop overwrites in place.
    for (const auto& [path, field] : icons)
        if (!field->text().trimmed().isEmpty())
            *path = field->text();
    // The sender address is filled only while it is empty. Editing an address that already exists
    // does not change it here.
    if (Globals->FROM_EMAIL.isEmpty() && !Edit1->text().isEmpty())
        Globals->FROM_EMAIL = Edit1->text();
    Corvel1->IPUSER_NAME = Edit19->text();
    // The options file is written once, after every value above has been set in memory.
    Corvel1->UpDateOptionsFile();
    close();
}

void TSetOptn1::CancelBtnClick() {
    close();
}

void TSetOptn1::HelpBtnClick() {
    // The flag is set before the help window opens, so that window can see the request came from
    // the options dialog.
    Globals->FRMOPTNS_FLG = true;
    ShowHelpWindow(this);
}
