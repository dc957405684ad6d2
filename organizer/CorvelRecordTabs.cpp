// What the bookmark and password tabs do alike: links dropped on their controls, the hidden ID
// edit that reports a change of record, the steps that complete a posted record, the folder list
// that follows the record, the delete question and the icon choice. The list tab takes its drops,
// its name edit's changes and its way back to a record from here too, and every icon chooser
// its file filter.

#include "core/Corvel.h"

#include "core/Globals.h"
#include "organizer/UrlText.h"
#include "platform/system/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorReporter.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

namespace {
// Takes a drag as a link where the source offers that.
void takeAsLink(QDropEvent* event) {
    if (event->possibleActions() & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

// Drag over and drop on a control that is not a tile list: the control's own handling of a
// drag (inserting the text) never runs.
class LinkDropFilter : public QObject {
public:
    LinkDropFilter(QObject* parent, std::function<bool(const QMimeData*)> accepts,
                   std::function<void(const QMimeData*)> drop)
        : QObject(parent), m_accepts(std::move(accepts)), m_drop(std::move(drop)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (m_accepts(drag->mimeData()))
                takeAsLink(drag);
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!m_accepts(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            takeAsLink(drop);
            m_drop(drop->mimeData());
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<bool(const QMimeData*)> m_accepts;
    std::function<void(const QMimeData*)> m_drop;
};

// Turns a change of an edit's text made by the data-binding link (which shows values without
// the edit's own change signal) into a call of the edit's change handler.
class TextChangeWatch : public QObject {
public:
    TextChangeWatch(QLineEdit* edit, TClientDataSet* table, std::function<void()> changed)
        : QObject(edit), m_edit(edit), m_shown(edit->text()), m_changed(std::move(changed)) {
        // Connected after the links, so the edit already shows the new value when this runs.
        for (auto signal : {&TClientDataSet::currentChanged, &TClientDataSet::recordDataChanged,
                            &TClientDataSet::stateChanged, &TClientDataSet::layoutChanged})
            connect(table, signal, this, &TextChangeWatch::check);
        connect(edit, &QLineEdit::textChanged, this, &TextChangeWatch::check);
    }

private:
    void check() {
        if (m_edit->text() == m_shown)
            return;
        m_shown = m_edit->text();
        Guarded(m_changed);
    }
    QLineEdit* m_edit;
    QString m_shown;
    std::function<void()> m_changed;
};
} // namespace

void TCorvel1::RunTabHandler(const std::function<void()>& handler) {
    Guarded([&] {
        try {
            handler();
        } catch (const EntryRefused& refused) {
            MessageDlg(QString::fromUtf8(refused.what()), TMsgDlgType::mtWarning, mbOK);
        }
    });
}

void TCorvel1::AcceptLinkDrops(QWidget* target, std::function<void(const QMimeData*)> drop) {
    target->setAcceptDrops(true);
    target->installEventFilter(new LinkDropFilter(
        target, [this](const QMimeData* data) { return AcceptLinkDrag(data); },
        [this, drop = std::move(drop)](const QMimeData* data) {
            RunTabHandler([&] { drop(data); });
        }));
}

void TCorvel1::WatchRecordChange(QLineEdit* edit, TClientDataSet* table,
                                 std::function<void()> changed) {
    new TextChangeWatch(edit, table, std::move(changed));
}

void TCorvel1::AddDroppedURLs(const QMimeData* data, int maxLength,
                              const std::function<bool(const QString&)>& present,
                              const std::function<void(const QString&)>& add) {
    // An address longer than the field would be cut when stored, and the record would lead
    // elsewhere: it is refused with a message instead, after the others are added.
    QStringList tooLong;
    auto fits = [&](const QString& url) {
        if (maxLength > 0 && url.size() > maxLength) {
            tooLong.append(url.size() > 100 ? url.left(100) + QStringLiteral("...") : url);
            return false;
        }
        return true;
    };
    const QList<QUrl> files = data->urls();
    if (!files.isEmpty()) {
        for (const QUrl& file : files) {
            // One file name that cannot be checked or added does not stop the others. A refused
            // entry in the editor stops them all: it keeps the table from taking any record.
            try {
                const QString url = WithoutControlCharacters(
                    file.isLocalFile() ? file.toLocalFile() : file.toString(QUrl::FullyEncoded));
                if (fits(url) && !present(url))
                    add(url);
            } catch (const EntryRefused&) {
                throw;
            } catch (...) {
            }
        }
    } else {
        const QString url = WithoutControlCharacters(data->text());
        if (fits(url) && !present(url))
            add(url);
    }
    if (!tooLong.isEmpty())
        throw EntryRefused(
            QStringLiteral("An address can have at most %1 characters; not added:\n%2")
                .arg(QString::number(maxLength), tooLong.join(QLatin1Char('\n')))
                .toStdString());
}

QString TCorvel1::DialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

bool TCorvel1::BackToRecord(TClientDataSet* table, const QVariant& id) {
    if (!id.isValid() || !table->Active())
        return false;
    const TField* current = table->Fields(0);
    if (!current->IsNull() && current->AsLargeInt() == id.toLongLong())
        return true;
    return table->Locate(QStringLiteral("ID"), id);
}

void TCorvel1::SaveAddedRecord(const RecordTab& tab, const std::function<void()>& reloadTiles) {
    TClientDataSet* t = tab.table;
    t->Post();
    const QVariant id = t->Fields(0)->Value();
    t->SaveToFile();
    reloadTiles();
    // The new record stays open in the editor for completion.
    t->Locate(QStringLiteral("ID"), id);
    t->Edit();
}

void TCorvel1::CompleteRecord(const RecordTab& tab) {
    TClientDataSet* t = tab.table;
    if (tab.groupBox->currentIndex() >= 0)
        t->Fields(tab.group)->setAsString(tab.groupBox->itemText(tab.groupBox->currentIndex()));
    if (tab.priorityBox->currentIndex() >= 0)
        t->Fields(tab.priority)
            ->setAsString(tab.priorityBox->itemText(tab.priorityBox->currentIndex()));
    if (t->Fields(tab.icon)->AsString().isEmpty())
        t->Fields(tab.icon)->setAsString(Globals->ICONURL_FILE);

    // The entry picked stands for its folder by ID; with none picked the record stays where
    // it is (or in no folder).
    const QList<QListWidgetItem*> selected = tab.folderList->selectedItems();
    if (!selected.isEmpty()) {
        const QListWidgetItem* entry = selected.first();
        t->Fields(tab.parentFolder)->setAsString(entry->data(ParentNameRole).toString());
        t->Fields(tab.folder)->setAsString(entry->data(FolderNameRole).toString());
        t->Fields(tab.folderId)->setAsLargeInt(entry->data(FolderIDRole).toLongLong());
    }
    t->Fields(tab.lastUpdated)->setAsDateTime(Clock::Now());
}

void TCorvel1::ShowRecordFolder(const RecordTab& tab) {
    if (!tab.table->Active())
        return;
    const TField* folderId = tab.table->Fields(tab.folderId);
    // A record being added keeps the folder picked for it.
    if (tab.table->State() == DataSetState::Insert && folderId->IsNull())
        return;
    // A stored record shows its own folder, or none when the list does not have it: a save
    // then leaves it where it is.
    QListWidget* list = tab.folderList;
    if (!folderId->IsNull()) {
        const qint64 id = folderId->AsLargeInt();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(FolderIDRole).toLongLong() == id) {
                list->setCurrentRow(i);
                return;
            }
        }
    }
    list->clearSelection();
    list->setCurrentRow(-1);
}

void TCorvel1::DeleteAskedRecord(const RecordTab& tab) {
    TClientDataSet* t = tab.table;
    // The answer is for the record named in the question, wherever the cursor is by then.
    const QVariant id = t->Fields(0)->Value();
    const bool inserting = t->State() == DataSetState::Insert;
    const QString question = QStringLiteral("Do You want to Delete URL: ") +
                             t->Fields(tab.name)->AsString() + QStringLiteral("?");
    if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
        return;
    if (inserting && !id.isValid()) {
        // A new record not yet posted: deleting it drops it, if it is still pending.
        if (t->State() == DataSetState::Insert)
            t->Delete();
        return;
    }
    if (id.isValid() && !BackToRecord(t, id))
        return; // gone meanwhile
    t->Delete();
}

QString TCorvel1::PromptIconFile(const QString& pairs, int entry) {
    const QString filters = DialogFilter(pairs);
    return PromptOpenFileName(this, QStringLiteral("Select Icon or Picture"), QString(), filters,
                              filters.split(QStringLiteral(";;")).value(entry));
}

void TCorvel1::ChooseRecordIcon(const RecordTab& tab, const QString& filter, int entry) {
    TClientDataSet* t = tab.table;
    if (t->State() == DataSetState::Browse)
        t->Edit();
    // The icon goes to the record that was open when the dialog opened.
    const QVariant id = t->Fields(0)->Value();
    const QString picked = PromptIconFile(filter, entry);
    if (id.isValid()) {
        if (!BackToRecord(t, id))
            return;
    } else if (t->State() != DataSetState::Insert) {
        return; // the new record was dropped meanwhile
    }
    if (t->State() == DataSetState::Browse)
        t->Edit();
    t->Fields(tab.icon)->setAsString(picked.trimmed());
}
