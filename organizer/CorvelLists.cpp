// The "Lists" tab: the list editor and its page box, links dropped on it as pages, running a
// list page by page, and the quarter-hour schedule that starts lists by themselves.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/StandardIcon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <iterator>

namespace {
// List fields by position.
enum ListField {
    lID,
    lListName,
    lListDescription,
    lListIcon,
    lListComment,
    lGroup,
    lPriority,
    lStartTime,
    lRunTime,
    lRepeat,
    lAutoRun,
    lDateCreated,
    lLastUpdated
};

// Page fields by position.
enum PageField { pID, pListName, pURLName, pURLLocation, pDateCreated };

// The schedule arrays and a run's captured pages hold this many entries.
constexpr int kArraySize = 211;

constexpr int kIdleInterval = 1000;     // the runner's tick while no list runs
constexpr int kDefaultRunTime = 60000;  // a list whose run time is no item pauses a minute
constexpr int kDefaultTimeItem = 32;    // " 8:00 AM"
constexpr int kDefaultDurationItem = 1; // " 1 Minute"

const QString kNewStartTime = QStringLiteral(" 8:00 AM");
const QString kNewRunTime = QStringLiteral(" 1 Minute");

const QString kIconFilter =
    QStringLiteral("Bitmaps|*.bmp|Icons|*.ico;*.icns|Other Picture Files|*.jpg;*.png;*.tif");

// The pause after each page of a run, by duration item.
int runTimeMs(int durationItem) {
    static const int kMs[] = {30000,  60000,  120000, 180000, 240000, 300000,  360000, 420000,
                              480000, 540000, 600000, 720000, 900000, 1200000, 1800000};
    if (durationItem < 0 || durationItem >= int(std::size(kMs)))
        return kDefaultRunTime;
    return kMs[durationItem];
}

// The position of a start time among the time items, each compared trimmed; -1 for none.
int timeItemIndex(const QString& startTime) {
    const QString wanted = startTime.trimmed();
    if (wanted.isEmpty())
        return -1;
    const QStringList& items = TCorvel1::ListTimeItems();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).trimmed() == wanted)
            return i;
    return -1;
}

// The quarter hour nearest to a clock time, by whole minutes: minutes 53 to 59 belong to the
// next hour (and 11:53 PM to the next day).
QDateTime nearestQuarter(const QDateTime& now) {
    // The quarters begin at minutes 8, 23, 38 and 53.
    const int quarter = (now.time().minute() + 7) / 15;
    return QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(qint64(quarter) * 15 * 60);
}

// The time item of a quarter hour; the 6 o'clock item counts as 6:00 AM although it is written
// without its blank.
int quarterItem(const QDateTime& quarter) {
    return quarter.time().hour() * 4 + quarter.time().minute() / 15;
}

// The position of a run time among the duration items, each compared trimmed; -1 for none.
int durationItemIndex(const QString& runTime) {
    const QString wanted = runTime.trimmed();
    const QStringList& items = TCorvel1::ListDurationItems();
    for (int i = 0; !wanted.isEmpty() && i < items.size(); ++i)
        if (items.at(i).trimmed() == wanted)
            return i;
    return -1;
}

// Lets through the pages of one list, as the page box shows them.
void filterPagesOf(TClientDataSet* pages, const QString& listName) {
    const QString filter = QStringLiteral("[ListName] = ") + TCorvel1::QuotedStr(listName);
    if (pages->Filter() != filter)
        pages->setFilter(filter);
    pages->setFiltered(true);
}

// The record of the lists the schedule started, kept beside the user's tables so that a
// restart or a change of user inside a quarter hour does not start a list again: one line per
// list, its ID and the quarter hour it was started for ("2024-03-04T09:30").
const QString kStartsFile = QStringLiteral("ListStarts.txt");
constexpr qint64 kStartsFileLimit = 64 * 1024; // far above 211 lines
const QString kQuarterFormat = QStringLiteral("yyyy-MM-ddTHH:mm");

QString startsPath(const TClientDataSet* lists) {
    return QFileInfo(lists->FileName()).dir().filePath(kStartsFile);
}

// The IDs recorded for the quarter hour; an unreadable, oversized or foreign file holds none.
QSet<qint64> readStarts(const QString& path, const QString& quarter) {
    QSet<qint64> ids;
    QFile file(path);
    if (file.size() > kStartsFileLimit || !file.open(QIODevice::ReadOnly))
        return ids;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        bool ok = false;
        const qint64 id = parts.size() == 2 ? parts.at(0).toLongLong(&ok) : 0;
        if (ok && QString::fromLatin1(parts.at(1)) == quarter)
            ids.insert(id);
    }
    return ids;
}

// Writes the IDs started in the quarter hour, replacing the record whole (owner-only).
void writeStarts(const QString& path, const QString& quarter, const QSet<qint64>& ids) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const qint64 id : ids)
        file.write(QByteArray::number(id) + ' ' + quarter.toLatin1() + '\n');
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

// Files the pages with these IDs under the list name given.
void setPagesList(TClientDataSet* pages, const QList<QVariant>& ids, const QString& listName) {
    const DisabledControls quiet(pages);
    pages->setFilter(QString());
    for (const QVariant& pageId : ids) {
        if (!pages->Locate(QStringLiteral("ID"), pageId))
            continue;
        pages->Edit();
        pages->Fields(pListName)->setAsString(listName);
        pages->Post();
    }
}

// Calls a handler when the user leaves a control; a window that loses its activation or a
// popup that opens does not count as leaving.
class ExitWatch : public QObject {
public:
    ExitWatch(QWidget* control, std::function<void()> exited)
        : QObject(control), m_exited(std::move(exited)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                Guarded(m_exited);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_exited;
};
} // namespace

const QStringList& TCorvel1::ListTimeItems() {
    static const QStringList items = [] {
        QStringList all;
        for (int hour = 0; hour < 24; ++hour) {
            const int shown = hour % 12 == 0 ? 12 : hour % 12;
            const QString half = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            for (int minute = 0; minute < 60; minute += 15)
                all.append(QStringLiteral("%1:%2 %3")
                               .arg(shown, 2, 10, QLatin1Char(' '))
                               .arg(minute, 2, 10, QLatin1Char('0'))
                               .arg(half));
        }
        all[24] = QStringLiteral(" 6:00AM"); // stored lists carry it so
        return all;
    }();
    return items;
}

const QStringList& TCorvel1::ListDurationItems() {
    static const QStringList items = {
        QStringLiteral("30 Seconds"), QStringLiteral(" 1 Minute"),  QStringLiteral(" 2 Minutes"),
        QStringLiteral(" 3 Minutes"), QStringLiteral(" 4 Minutes"), QStringLiteral(" 5 Minutes"),
        QStringLiteral(" 6 Minutes"), QStringLiteral(" 7 Minutes"), QStringLiteral(" 8 Minutes"),
        QStringLiteral(" 9 Minutes"), QStringLiteral("10 Minutes"), QStringLiteral("12 Minutes"),
        QStringLiteral("15 Minutes"), QStringLiteral("20 Minutes"), QStringLiteral("30 Minutes")};
    return items;
}

void TCorvel1::ConnectLists() {
    CMBTIME->clear();
    CMBTIME->addItems(ListTimeItems());
    CMBTIME->setCurrentIndex(kDefaultTimeItem);
    CMBDURT->clear();
    CMBDURT->addItems(ListDurationItems());
    CMBDURT->setCurrentIndex(kDefaultDurationItem);
    // A name is cut to its field as it is typed: the page box, the drops and the schedule
    // find the list by the name as stored.
    Edit29->setMaxLength(ClientDataSet4->FieldByName(QStringLiteral("ListName"))->Size());

    ClientDataSet4->OnNewRecord = [this](TClientDataSet* t) { ClientDataSet4NewRecord(t); };
    ClientDataSet4->BeforePost = [this](TClientDataSet* t) { ClientDataSet4BeforePost(t); };
    ClientDataSet4->AfterPost = [this](TClientDataSet* t) { ClientDataSet4AfterPost(t); };
    // A list deleted is no longer started by the schedule.
    ClientDataSet4->BeforeDelete = [this](TClientDataSet* t) {
        const qint64 id = t->Fields(lID)->AsLargeInt();
        for (StoredList& list : m_storedLists)
            if (list.id == id)
                list.id = 0;
    };

    // The buttons that step through the lists and run one, after the layout's buttons.
    auto makeButton = [this](const char* name, const QString& text, int x,
                             QStyle::StandardPixmap picture) {
        auto* button = new QToolButton(Panel4);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(text);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setGeometry(x, 4, 34, 34);
        button->setIcon(StandardIcon(picture));
        return button;
    };
    TLPriorBtn =
        makeButton("TLPriorBtn", QStringLiteral("Prior"), 270, QStyle::SP_MediaSeekBackward);
    TLNextBtn = makeButton("TLNextBtn", QStringLiteral("Next"), 308, QStyle::SP_MediaSeekForward);
    TLRunBtn = makeButton("TLRunBtn", QStringLiteral("Run Url"), 346, QStyle::SP_MediaPlay);
    ShowRunPicture(false);

    const std::pair<QToolButton*, void (TCorvel1::*)()> buttons[] = {
        {TLAddBtn, &TCorvel1::TLAddBtnClick},   {TLEditBtn, &TCorvel1::TLEditBtnClick},
        {TLSaveBtn, &TCorvel1::TLSaveBtnClick}, {TLDelBtn, &TCorvel1::TLDelBtnClick},
        {TLUndoBtn, &TCorvel1::TLUndoBtnClick}, {TLIconBtn, &TCorvel1::TLIconBtnClick},
        {TLNextBtn, &TCorvel1::TLNextBtnClick}, {TLPriorBtn, &TCorvel1::TLPriorBtnClick},
        {TLRunBtn, &TCorvel1::TLRunBtnClick}};
    for (const auto& [button, handler] : buttons)
        connect(button, &QToolButton::clicked, this,
                [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });

    // Links dropped on the panel, the page box or the memo become pages of the current list.
    for (QWidget* target : {static_cast<QWidget*>(Panel4), ListBox1->viewport(), Memo3->viewport()})
        AcceptLinkDrops(target, [this](const QMimeData* data) { AddDragDropToListURLs(data); });

    WatchRecordChange(Edit29, ClientDataSet4, [this] { Edit29Change(); });
    new ExitWatch(Edit29, [this] { Edit29Exit(); });
    new ExitWatch(Edit18, [this] { Edit18Exit(); });
    new ExitWatch(Memo3, [this] { Memo3Exit(); });
    connect(ListBox1, &QListWidget::itemClicked, this, guard(this, &TCorvel1::ListBox1ItemClick));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            guard(this, &TCorvel1::ListBox1DblClick));

    connect(Timer2, &QTimer::timeout, this, guard(this, &TCorvel1::Timer2Timer));
    connect(Timer3, &QTimer::timeout, this, guard(this, &TCorvel1::Timer3Timer));
    Timer2->setInterval(kIdleInterval);
    Timer2->start();
    Timer3->start();
}

void TCorvel1::ShowRunPicture(bool running) {
    const QString picture = running ? QStringLiteral("Item14") : QStringLiteral("Item13");
    if (!TLRunBtn || TLRunBtn->property("picture").toString() == picture)
        return;
    TLRunBtn->setProperty("picture", picture);
    TLRunBtn->setIcon(StandardIcon(running ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

// ---------------------------------------------------------------------------------------------
// The list record

void TCorvel1::ClientDataSet4NewRecord(TClientDataSet* table) {
    table->Fields(lGroup)->setAsString(SETCURGROUP);
    table->Fields(lPriority)->setAsString(SETCURPRIORITY);
    table->Fields(lStartTime)->setAsString(kNewStartTime);
    table->Fields(lRunTime)->setAsString(kNewRunTime);
    table->Fields(lDateCreated)->setAsString(FlopDate(Clock::Now()));
}

void TCorvel1::ClientDataSet4BeforePost(TClientDataSet* table) {
    table->Fields(lLastUpdated)->setAsDateTime(Clock::Now());
}

void TCorvel1::ClientDataSet4AfterPost(TClientDataSet*) {
    // The schedule sees the change at its next check.
    LoadListArrays();
}

void TCorvel1::TLAddBtnClick() {
    ClientDataSet4->Append();
    Edit29->setFocus();
}

void TCorvel1::TLEditBtnClick() {
    ClientDataSet4->Edit();
}

void TCorvel1::TLSaveBtnClick() {
    TClientDataSet* lists = ClientDataSet4;
    TClientDataSet* pages = ClientDataSet5;
    // The list is kept by its ID: one renamed or regrouped out of the tile view it was picked
    // in is no longer the current row after the post.
    const bool inserting = lists->State() == DataSetState::Insert;
    qint64 id = inserting ? 0 : lists->Fields(lID)->AsLargeInt();
    auto stored = [this](qint64 listId) {
        for (const StoredList& list : m_storedLists)
            if (list.id == listId)
                return &list;
        return static_cast<const StoredList*>(nullptr);
    };
    const bool known = stored(id) != nullptr;
    const QString oldName = known ? stored(id)->name : QString();
    lists->Post();
    // A new list is known by the ID its post gave it.
    if (inserting)
        id = lists->LastInsertedId();
    const bool kept = stored(id) != nullptr;
    const QString newName = kept ? stored(id)->name : QString();

    // The pages follow a renamed list, unless another list keeps the old name (and them).
    QList<QVariant> renamed;
    const bool nameShared =
        std::any_of(m_storedLists.begin(), m_storedLists.end(), [&](const StoredList& list) {
            return list.id != id && list.name.trimmed() == oldName.trimmed();
        });
    if (!inserting && known && kept && oldName.trimmed() != newName.trimmed() && !nameShared)
        renamed = RenameListPages(oldName.trimmed(), newName.trimmed());

    bool listsWritten = false;
    try {
        lists->SaveToFile();
        listsWritten = true;
        if (!renamed.isEmpty())
            pages->SaveToFile();
    } catch (...) {
        if (renamed.isEmpty())
            throw;
        // Neither file keeps the new name: the pages and the list take the old one back (the
        // list file too, when it was written), and the name typed waits in the editor.
        MenuItem17Click();
        setPagesList(pages, renamed, oldName.trimmed());
        if (BackToRecord(lists, id)) {
            lists->Edit();
            lists->Fields(lListName)->setAsString(oldName);
            lists->Post();
            if (listsWritten) {
                try {
                    lists->SaveToFile();
                } catch (...) {
                    // Written with the next save of the table.
                }
            }
            lists->Edit();
            lists->Fields(lListName)->setAsString(newName);
        }
        throw;
    }
    MenuItem17Click();
    // The tiles' walk leaves the cursor on the last list: the list saved stays in the editor.
    BackToRecord(lists, id);
    SetListDetail();
}

void TCorvel1::TLUndoBtnClick() {
    ClientDataSet4->Cancel();
}

void TCorvel1::TLNextBtnClick() {
    ClientDataSet4->Next();
}

void TCorvel1::TLPriorBtnClick() {
    ClientDataSet4->Prior();
}

void TCorvel1::TLIconBtnClick() {
    TClientDataSet* lists = ClientDataSet4;
    if (lists->State() == DataSetState::Browse)
        lists->Edit();
    // The icon goes to the list that was current when the dialog opened, even if the schedule
    // moved the cursor meanwhile.
    const QVariant id = lists->Fields(lID)->Value();
    const QString picked = PromptIconFile(kIconFilter, 0);
    if (id.isValid() && !BackToRecord(lists, id))
        return;
    if (lists->State() == DataSetState::Browse)
        lists->Edit();
    lists->Fields(lListIcon)->setAsString(picked.trimmed());
}

void TCorvel1::TLDelBtnClick() {
    TClientDataSet* lists = ClientDataSet4;
    const QString listName = lists->Fields(lListName)->AsString();
    const bool pageBoxMarked = FOCUSEDCONTROL == QLatin1String("ListBox1");

    if (pageBoxMarked && ListBox1->count() > 0) {
        const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
        if (selected.isEmpty())
            return;
        const QString location = selected.first()->text();
        const int row = ListBox1->row(selected.first());
        const QString shownList = Edit29->text().trimmed();
        // The page is noted before asking: the schedule may change the page box meanwhile.
        const QVariant pageId = FindListPage(shownList, location.trimmed());
        const QString question =
            QStringLiteral("Do You want to Delete URL: ") + location + QStringLiteral("?");
        if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
            return;
        if (!pageId.isValid())
            return; // no such page: it stays where it is
        TClientDataSet* pages = ClientDataSet5;
        filterPagesOf(pages, shownList); // the page box may have moved to another list
        if (!BackToRecord(pages, pageId))
            return;
        pages->Delete();
        if (Edit29->text().trimmed() == shownList && row < ListBox1->count() &&
            ListBox1->item(row)->text() == location) {
            delete ListBox1->takeItem(row);
        } else {
            SetListDetail(); // the page box shows another list by now
        }
        return;
    }

    if (!pageBoxMarked && ListBox1->count() > 0) {
        MessageDlg(QStringLiteral("You Cannot Delete ") + listName +
                       QStringLiteral(" since URLs are attached to List. Please Delete the URLs "
                                      "on the List below first."),
                   TMsgDlgType::mtWarning, mbOK);
        return;
    }

    // A list without pages: the list itself.
    const bool inserting = lists->State() == DataSetState::Insert;
    const QVariant id = lists->Fields(lID)->Value();
    const QString question =
        QStringLiteral("Do You want to Delete URL: ") + listName + QStringLiteral("?");
    if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
        return;
    if (inserting) {
        // A new list that was never posted is simply dropped.
        if (lists->State() == DataSetState::Insert)
            lists->Cancel();
        return;
    }
    if (!BackToRecord(lists, id))
        return;
    lists->Delete();
}

// ---------------------------------------------------------------------------------------------
// The page box and its pages

void TCorvel1::Edit29Change() {
    const DataSetState state = ClientDataSet5->State();
    if (state == DataSetState::Browse || state == DataSetState::Edit)
        SetListDetail();
}

void TCorvel1::Edit29Exit() {
    FOCUSEDCONTROL = QStringLiteral("Edit29");
}

void TCorvel1::Edit18Exit() {
    FOCUSEDCONTROL = QStringLiteral("Edit18");
}

void TCorvel1::Memo3Exit() {
    FOCUSEDCONTROL = QStringLiteral("Memo3");
}

void TCorvel1::ListBox1ItemClick() {
    FOCUSEDCONTROL = QStringLiteral("ListBox1");
}

void TCorvel1::ListBox1DblClick() {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    RunBrowser(selected.first()->text());
}

void TCorvel1::SetListDetail() {
    ListBox1->clear();
    TClientDataSet* pages = ClientDataSet5;
    pages->setFilter(QStringLiteral("[ListName] = ") + QuotedStr(Edit29->text().trimmed()));
    pages->setFiltered(true);
    for (pages->First(); !pages->Eof(); pages->Next())
        ListBox1->addItem(pages->Fields(pURLLocation)->AsString());
}

QList<QVariant> TCorvel1::RenameListPages(const QString& from, const QString& to) {
    TClientDataSet* pages = ClientDataSet5;
    const DisabledControls quiet(pages);
    // The pages the page box shows for the list.
    filterPagesOf(pages, from);
    QList<QVariant> ids;
    for (int row = 0; row < pages->RecordCount(); ++row)
        ids.append(pages->ViewValue(row, pID));
    setPagesList(pages, ids, to);
    return ids;
}

QVariant TCorvel1::FindListPage(const QString& listName, const QString& location) {
    TClientDataSet* pages = ClientDataSet5;
    filterPagesOf(pages, listName);
    if (!pages->Locate(QStringLiteral("URLLocation"), location))
        return {};
    return pages->Fields(pID)->Value();
}

QStringList TCorvel1::ListPageLocations(const QString& listName) {
    TClientDataSet* pages = ClientDataSet5;
    const QString oldFilter = pages->Filter();
    const bool oldFiltered = pages->Filtered();
    QStringList locations;
    filterPagesOf(pages, listName);
    for (int row = 0; row < pages->RecordCount(); ++row)
        locations.append(pages->ViewText(row, pURLLocation));
    pages->setFilter(oldFilter);
    pages->setFiltered(oldFiltered);
    return locations;
}

QString TCorvel1::GetNameFrURL(const QString& url) {
    // The part after the marker, up to but not including the URL's last character.
    auto after = [&url](qsizetype marker, qsizetype markerLength) {
        const qsizetype start = marker + markerLength;
        return url.mid(start, std::max<qsizetype>(0, url.size() - 1 - start));
    };
    const qsizetype www = url.indexOf(QLatin1String("www."));
    if (www >= 0)
        return after(www, 4);
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        return after(scheme, 3);
    return url;
}

void TCorvel1::AddDragDropToListURLs(const QMimeData* data) {
    // Every dropped name is added, also one the list holds already; one that cannot be added
    // does not stop the others.
    AddDroppedURLs(
        data, ClientDataSet5->Fields(pURLLocation)->Size(), [](const QString&) { return false; },
        [this](const QString& url) { AddURLToListDatabase(url); });
}

void TCorvel1::AddURLToListDatabase(const QString& url) {
    TClientDataSet* pages = ClientDataSet5;
    pages->Append();
    pages->Fields(pListName)->setAsString(Edit29->text());
    pages->Fields(pURLName)->setAsString(GetNameFrURL(url));
    pages->Fields(pURLLocation)->setAsString(url);
    pages->Fields(pDateCreated)->setAsString(FlopDate(Clock::Now()));
    const QString listName = Edit29->text().trimmed();
    pages->Post();
    pages->SaveToFile();

    LoadTileList4();
    ClientDataSet4->Locate(QStringLiteral("ListName"), listName);
    // The page box follows the list also when the same list stayed current throughout.
    Edit29Change();
}

// ---------------------------------------------------------------------------------------------
// Running a list

void TCorvel1::TLRunBtnClick() {
    if (LISTRUNG_FLG) {
        LISTRUNG_FLG = false;
        ShowRunPicture(false);
        return;
    }
    // A list without pages has nothing to open: no run starts.
    auto nothingToRun = [this] {
        if (ListBox1->count() > 0)
            return false;
        LISTRUNG_FLG = false;
        ShowRunPicture(false);
        return true;
    };
    if (nothingToRun())
        return;
    if (!SKIPLISTMSG_FLG) {
        TClientDataSet* lists = ClientDataSet4;
        // The list is noted before asking: the schedule may move the cursor meanwhile.
        const QVariant id = lists->Fields(lID)->Value();
        const QString question = QStringLiteral("Do You want to Run List - ") +
                                 lists->Fields(lListName)->AsString() + QStringLiteral("?");
        if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
            return;
        if (id.isValid() && !BackToRecord(lists, id))
            return;
        if (nothingToRun())
            return;
    }

    QStringList pages;
    for (int i = 0; i < ListBox1->count(); ++i)
        pages.append(ListBox1->item(i)->text());
    StartListRun(pages, CMBDURT->currentIndex());
}

void TCorvel1::StartListRun(const QStringList& pages, int durationItem) {
    LISTRUNG_FLG = true;
    ShowRunPicture(true);
    LISTURL_COUNT = std::min(int(pages.size()), kArraySize);
    for (int i = 0; i < LISTURL_COUNT; ++i)
        LISTURL_ARR[size_t(i)] = pages.at(i);
    Timer2->setInterval(runTimeMs(durationItem));
    CURLST_INDEX = 0;
    RunBrowser(LISTURL_ARR[0]);
    CURLST_INDEX = 1;

    if (pages.size() > kArraySize)
        MessageDlg(QStringLiteral("This List has %1 URLs. Only the first %2 URLs will be opened.")
                       .arg(pages.size())
                       .arg(kArraySize),
                   TMsgDlgType::mtWarning, mbOK);
}

void TCorvel1::Timer2Timer() {
    if (LISTRUNG_FLG && CURLST_INDEX < LISTURL_COUNT) {
        RunBrowser(LISTURL_ARR[size_t(CURLST_INDEX)]);
        ++CURLST_INDEX;
    } else {
        Timer2->setInterval(kIdleInterval);
    }
    if (CURLST_INDEX >= LISTURL_COUNT) {
        LISTRUNG_FLG = false;
        ShowRunPicture(false);
    }
}

// ---------------------------------------------------------------------------------------------
// The schedule

void TCorvel1::LoadListArrays() {
    for (int i = 0; i < kArraySize; ++i) {
        LISTNAME_ARR[size_t(i)].clear();
        LISTTIME_ARR[size_t(i)].clear();
    }
    TClientDataSet* lists = ClientDataSet4;
    const DisabledControls quiet(lists); // the editor is told of the walk once, at its end
    // The list shown before the walk is shown after it.
    const QVariant shown =
        lists->State() == DataSetState::Browse ? lists->Fields(lID)->Value() : QVariant();
    const QString filter = lists->Filter();
    lists->setFilter(QString());
    int walked = 0;
    m_storedLists.clear();
    for (lists->First(); !lists->Eof(); lists->Next()) {
        m_storedLists.push_back({lists->Fields(lID)->AsLargeInt(),
                                 lists->Fields(lListName)->AsString(),
                                 lists->Fields(lAutoRun)->AsBoolean(),
                                 lists->Fields(lRunTime)->AsString()});
        if (walked < kArraySize) {
            LISTNAME_ARR[size_t(walked)] = lists->Fields(lListName)->AsString().trimmed();
            LISTTIME_ARR[size_t(walked)] = lists->Fields(lStartTime)->AsString().trimmed();
        }
        ++walked;
    }
    LIST_COUNT = std::min(walked, kArraySize);
    lists->setFilter(filter);
    BackToRecord(lists, shown);

    if (walked > kArraySize)
        MessageDlg(QStringLiteral("There are %1 Lists. Only the first %2 Lists can Run "
                                  "Automatically at their Preset Time.")
                       .arg(walked)
                       .arg(kArraySize),
                   TMsgDlgType::mtWarning, mbOK);
}

void TCorvel1::Timer3Timer() {
    if (Globals->RUNLIST_FLG)
        CompareSchedule();
}

void TCorvel1::CompareSchedule() {
    // Between users (the log-in dialog is open) there are no lists to start.
    TClientDataSet* lists = ClientDataSet4;
    if (!lists->Active())
        return;
    // The schedule looks at every stored list, as the arrays were loaded, whatever the tile
    // view lets through; it never moves the cursor: a list being added or edited in the editor
    // is neither posted nor left, and the editor keeps showing it.
    const QDateTime quarter = nearestQuarter(Clock::Now());
    const int now = quarterItem(quarter);
    for (int i = 0; i < LIST_COUNT && i < kArraySize && i < int(m_storedLists.size()); ++i) {
        const int start = timeItemIndex(LISTTIME_ARR[size_t(i)]);
        if (start < 0 || start != now)
            continue;
        const StoredList list = m_storedLists[size_t(i)];
        if (list.id == 0)
            continue; // deleted since
        // Due again only when the arrays are loaded again.
        LISTNAME_ARR[size_t(i)].clear();
        LISTTIME_ARR[size_t(i)].clear();
        if (!list.autoRun || StartedInQuarter(list.id, quarter))
            continue;
        // A list without pages has nothing to open; a run going on is left to go on.
        const QStringList pages = ListPageLocations(list.name.trimmed());
        if (pages.isEmpty())
            continue;
        NoteScheduledStart(list.id, quarter);
        // In place of any list that was running.
        StartListRun(pages, durationItemIndex(list.runTime));
    }
}

bool TCorvel1::StartedInQuarter(qint64 listId, const QDateTime& quarter) {
    TClientDataSet* lists = ClientDataSet4;
    const QString key = lists->FileName() + QLatin1Char('|') + QString::number(listId);
    if (m_scheduledStarts.value(key) == quarter)
        return true;
    return readStarts(startsPath(lists), quarter.toString(kQuarterFormat)).contains(listId);
}

void TCorvel1::NoteScheduledStart(qint64 listId, const QDateTime& quarter) {
    TClientDataSet* lists = ClientDataSet4;
    m_scheduledStarts.insert(lists->FileName() + QLatin1Char('|') + QString::number(listId),
                             quarter);
    // The record keeps the starts of this quarter hour only.
    const QString path = startsPath(lists);
    const QString text = quarter.toString(kQuarterFormat);
    QSet<qint64> ids = readStarts(path, text);
    ids.insert(listId);
    try {
        writeStarts(path, text, ids);
    } catch (const std::exception& e) {
        // The list starts all the same; this run of the program remembers the start.
        qWarning("Cannot record the start of a scheduled list in %s: %s", qPrintable(path),
                 e.what());
    }
}
