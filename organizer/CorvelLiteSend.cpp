// The transfer files of the Share tab, written through the options dialog's own components.

#include "organizer/LiteTransfer.h"

#include "core/Corvel.h"
#include "platform/table/Dataset.h"

#include <QFile>
#include <QScopeGuard>
#include <stdexcept>

namespace LiteTransfer {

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

std::pair<QString, QString> SplitFolderItem(const QString& item, const QString& delim) {
    const qsizetype at = item.indexOf(delim);
    if (at < 0)
        return {QString(), item.trimmed()};
    return {item.left(at).trimmed(), item.mid(at + delim.size()).trimmed()};
}

void WriteBookmarks(TClientDataSet* transfer, TClientDataSet* bookmarks,
                    const QStringList& checkedFolders, const QString& delim) {
    const QString index = bookmarks->IndexFieldNames();
    const auto restore = qScopeGuard([&] {
        bookmarks->setFilter(QString());
        bookmarks->setIndexFieldNames(index);
    });
    for (const QString& item : checkedFolders) {
        const auto [parent, folder] = SplitFolderItem(item, delim);
        bookmarks->setIndexFieldNames(QStringLiteral("ParentFldr;Folder"));
        bookmarks->setFilter(QStringLiteral("[ParentFldr] = ") + TCorvel1::QuotedStr(parent) +
                             QStringLiteral(" AND ") + QStringLiteral("[Folder] = ") +
                             TCorvel1::QuotedStr(folder));
        for (bookmarks->First(); !bookmarks->Eof(); bookmarks->Next()) {
            transfer->Append();
            transfer->Fields(1)->setAsString(bookmarks->Fields(10)->AsString()); // ParentFldr
            transfer->Fields(2)->setAsString(bookmarks->Fields(11)->AsString()); // Folder
            transfer->Fields(3)->setAsString(bookmarks->Fields(1)->AsString());  // URLName
            transfer->Fields(4)->setAsString(bookmarks->Fields(2)->AsString());  // URL
            transfer->Post();
        }
    }
    transfer->SaveToFile();
    transfer->Close();
}

void WriteListPages(TClientDataSet* transfer, TClientDataSet* lists, TClientDataSet* pages,
                    const QStringList& checkedLists) {
    const auto restore = qScopeGuard([&] { pages->setFilter(QString()); });
    for (const QString& item : checkedLists) {
        const QString name = item.trimmed();
        QString description = QStringLiteral(" ");
        if (lists->Locate(QStringLiteral("ListName"), name))
            description = lists->Fields(2)->AsString();
        pages->setFilter(QStringLiteral("[ListName] = ") + TCorvel1::QuotedStr(name));
        for (pages->First(); !pages->Eof(); pages->Next()) {
            transfer->Append();
            transfer->Fields(1)->setAsString(pages->Fields(1)->AsString()); // ListName
            transfer->Fields(2)->setAsString(description);                  // ListDesc
            transfer->Fields(3)->setAsString(pages->Fields(3)->AsString()); // URL
            transfer->Post();
        }
    }
    transfer->SaveToFile();
    transfer->Close();
}

} // namespace LiteTransfer
