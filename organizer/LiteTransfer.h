#pragma once
// The two transfer files the Share tab sends to the Lite edition: bookmarks of the checked
// folders and pages of the checked lists, each in a table file of its own layout.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class TClientDataSet;

namespace LiteTransfer {
// Points the table at path and makes the file afresh: an existing file is deleted first
// (closing the table when open), then an empty table of the table's layout is created and
// opened. Throws when the old file cannot be deleted, so no old rows are sent again.
void CreateTransferFile(TClientDataSet* transfer, const QString& path);
// The parent and folder names of a folder item of the Share tab ("parent / folder" around the
// delimiter); without a delimiter the whole trimmed text is the folder.
std::pair<QString, QString> SplitFolderItem(const QString& item, const QString& delim);
// Rows left out of a transfer file because a value is longer than the file's field for it: the
// device reads the fixed fields, and a cut address or name would lead elsewhere or come back as
// another record. Counted by the first field that was too long, in field order.
struct LeftOut {
    QString field; // the transfer file's field
    int size = 0;  // the longest it keeps
    int rows = 0;
};
// One transfer row for each bookmark of each checked folder item, in order, but for those with
// a value too long for its field, which are counted instead. The bookmark table's filter, index
// and current record (by its id) come back afterwards, so its editor stays on its record.
QList<LeftOut> WriteBookmarks(TClientDataSet* transfer, TClientDataSet* bookmarks,
                              const QStringList& checkedFolders, const QString& delim);
// One transfer row for each page of each checked list, in order, but for those with a value too
// long for its field, which are counted instead; the description from the list record the list
// table's filter lets through, else one blank. Both tables' filters and current records come
// back afterwards.
QList<LeftOut> WriteListPages(TClientDataSet* transfer, TClientDataSet* lists,
                              TClientDataSet* pages, const QStringList& checkedLists);
// What the status line says after a send that left rows out (empty when none was): how many
// and why, bookmarks and list pages apart.
QString LeftOutNote(const QList<LeftOut>& bookmarks, const QList<LeftOut>& pages);
} // namespace LiteTransfer
