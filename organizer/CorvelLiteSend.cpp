// The transfer files of the Share tab, written through the options dialog's own components.

#include "organizer/LiteTransfer.h"

#include "core/Corvel.h"
#include "platform/table/Dataset.h"
#include "platform/table/KeptView.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace LiteTransfer {

// Closes an open dataset before its file name changes, then deletes any file already at the path
// so that CreateDataSet starts a new transfer file rather than adding to an old one. If the old
// file cannot be removed, it throws with the path and the system's reason, and the file name has
// already been set by then. WriteBookmarks and WriteListPages expect a dataset prepared here,
// because they save to this file name.
void CreateTransferFile(TClientDataSet* transfer, const QString& path) {
    if (transfer->Active())
        transfer->Close();
    transfer->setFileName(path);
    if (QFile::exists(path)) {
        QFile old(path);
        if (!old.remove())
            throw std::runtime_error(
                QStringLiteral("\"%1\" could not be made afresh (%2); nothing was sent.")
                    .arg(path, old.errorString())
                    .toStdString());
    }
    transfer->CreateDataSet();
}

// Splits only at the first delimiter and trims both sides. For example, "Work > Tools" with
// delimiter ">" gives {"Work", "Tools"}. An item without the delimiter gives an empty parent and
// the whole item, trimmed, as the folder.
std::pair<QString, QString> SplitFolderItem(const QString& item, const QString& delim) {
    const qsizetype at = item.indexOf(delim);
    if (at < 0)
        return {QString(), item.trimmed()};
    return {item.left(at).trimmed(), item.mid(at + delim.size()).trimmed()};
}

namespace {
// Appends one row of these values (fields from position 1 on), unless a value is longer than
// its field: then the row is counted under that field instead.
void AppendRow(TClientDataSet* transfer, const QStringList& values, QList<LeftOut>& leftOut) {
    // values[i] goes into field i + 1, so field 0 is never written here. The checks all run before
    // anything is appended.
    for (int i = 0; i < values.size(); ++i) {
        const TField* field = transfer->Fields(i + 1);
        // Only fields with a declared size are checked. For example, a 300-character value in a
        // field of size 255 keeps the whole row out.
        if (field->Size() > 0 && values.at(i).size() > field->Size()) {
            const QString name = field->FieldName();
            // Keeps one entry per field name, so repeated overflows in the same field add to its
            // row count instead of adding entries.
            auto counted = std::find_if(leftOut.begin(), leftOut.end(),
                                        [&](const LeftOut& l) { return l.field == name; });
            if (counted == leftOut.end())
                leftOut.append({name, field->Size(), 1});
            else
                ++counted->rows;
            // Returning before Append means no partial row is written. A row with several values
            // that are too long is counted only under the first of them.
            return;
        }
    }
    transfer->Append();
    for (int i = 0; i < values.size(); ++i)
        transfer->Fields(i + 1)->setAsString(values.at(i));
    transfer->Post();
}

// The value of a transfer field as the user knows it, with its article.
QString WhatWasTooLong(const QString& field) {
    static const QHash<QString, QString> names{
        {QStringLiteral("URL"), QStringLiteral("an address")},
        {QStringLiteral("URLName"), QStringLiteral("a name")},
        {QStringLiteral("Folder"), QStringLiteral("a folder name")},
        {QStringLiteral("ParentFldr"), QStringLiteral("a parent folder name")},
        {QStringLiteral("ListName"), QStringLiteral("a list name")},
        {QStringLiteral("ListDesc"), QStringLiteral("a list description")}};
    // A field without an entry in the table is named by its own field name.
    return names.value(field, field);
}
} // namespace

QList<LeftOut> WriteBookmarks(TClientDataSet* transfer, TClientDataSet* bookmarks,
                              const QStringList& checkedFolders, const QString& delim) {
    // Held until the function returns, so it outlives the loop, SaveToFile and Close.
    const KeptView place(bookmarks);
    QList<LeftOut> leftOut;
    for (const QString& item : checkedFolders) {
        const auto [parent, folder] = SplitFolderItem(item, delim);
        // The index is set again for each checked item, before that item's filter is applied.
        bookmarks->setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
        bookmarks->setFilter(QStringLiteral("[ParentFldr] = ") + TCorvel1::QuotedStr(parent) +
                             QStringLiteral(" AND ") + QStringLiteral("[Folder] = ") +
                             TCorvel1::QuotedStr(folder));
        // Table positions 10, 11, 1 and 2 go into transfer fields 1 to 4 in that order. A folder
        // checked twice sends its bookmarks twice.
        for (bookmarks->First(); !bookmarks->Eof(); bookmarks->Next())
            AppendRow(transfer,
                      {bookmarks->Fields(10)->AsString(),  // ParentFldr
                       bookmarks->Fields(11)->AsString(),  // Folder
                       bookmarks->Fields(1)->AsString(),   // URLName
                       bookmarks->Fields(2)->AsString()},  // URL
                      leftOut);
    }
    // Saves to the file name set by CreateTransferFile. The counts are returned for LeftOutNote.
    transfer->SaveToFile();
    transfer->Close();
    return leftOut;
}

QList<LeftOut> WriteListPages(TClientDataSet* transfer, TClientDataSet* lists,
                              TClientDataSet* pages, const QStringList& checkedLists) {
    const KeptView listPlace(lists);
    const KeptView pagePlace(pages);
    QList<LeftOut> leftOut;
    for (const QString& item : checkedLists) {
        // A list that Locate does not find is still sent, with a description of a single space.
        const QString name = item.trimmed();
        QString description = QStringLiteral(" ");
        if (lists->Locate(QStringLiteral("ListName"), name))
            description = lists->Fields(2)->AsString();
        // Each checked list replaces the filter, so only that list's pages are walked.
        pages->setFilter(QStringLiteral("[ListName] = ") + TCorvel1::QuotedStr(name));
        for (pages->First(); !pages->Eof(); pages->Next())
            AppendRow(transfer,
                      {pages->Fields(1)->AsString(),  // ListName
                       description,                   // ListDesc
                       pages->Fields(3)->AsString()}, // URL
                      leftOut);
    }
    // Saves and closes as WriteBookmarks does. The two functions expect separate transfer
    // datasets.
    transfer->SaveToFile();
    transfer->Close();
    return leftOut;
}

QString LeftOutNote(const QList<LeftOut>& bookmarks, const QList<LeftOut>& pages) {
    QStringList parts;
    int total = 0;
    // Each group carries its singular and plural nouns. For example, rows == 1 gives "1 bookmark",
    // and 3 gives "3 bookmarks".
    for (const auto& [counts, one, many] :
         {std::tuple{&bookmarks, "bookmark", "bookmarks"}, std::tuple{&pages, "list page", "list pages"}})
        for (const LeftOut& l : *counts) {
            total += l.rows;
            parts.append(QStringLiteral("%1 %2 with %3 over %4 characters")
                             .arg(QString::number(l.rows),
                                  QLatin1String(l.rows == 1 ? one : many),
                                  WhatWasTooLong(l.field), QString::number(l.size)));
        }
    // An empty string tells the caller that nothing was left out, so no note needs to be shown.
    if (total == 0)
        return QString();
    return QStringLiteral("Sent to Mobile Device - %1 left out as too long for the device: ")
               .arg(total) +
           parts.join(QStringLiteral(", "));
}

} // namespace LiteTransfer
