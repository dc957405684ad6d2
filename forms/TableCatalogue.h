#pragma once
// The fifteen table files: where each lives, which component holds it, the index its opener
// sets, whether its component is filtered, and its fields in position order. The field order
// is part of each file's format.

#include "platform/table/Dataset.h"

#include <QList>
#include <QString>

struct TableEntry {
    QString fileName;  // name on disk
    QString component; // the main window's component that holds it
    bool inRoot;       // data root (true) or the user's folder
    QString index;     // index field names set by its opener ("" = none)
    bool filtered;     // the component's filter switch is on
    QList<FieldDef> fields;
};

namespace TableCatalogue {
const QList<TableEntry>& Entries();
// The entry of a file name as written on disk ("Urls.cds"); throws for an unknown name.
const TableEntry& Entry(const QString& fileName);
const QList<FieldDef>& Fields(const QString& fileName);
} // namespace TableCatalogue
