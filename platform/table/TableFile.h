#pragma once
// Engine internals shared by the table and its file layer.

#include "platform/table/Dataset.h"

namespace TableFormat {
// A cell of the edit buffer (see TableCell): text fields hold a QString, the others a qlonglong.
inline const QString& textOf(const QVariant& v) {
    return *static_cast<const QString*>(v.constData());
}
inline qint64 intOf(const QVariant& v) {
    return *static_cast<const qlonglong*>(v.constData());
}
enum class Conv { Ok, Bad, Range };
// A value as its field keeps it in memory (see TableCell).
QVariant toCell(const FieldDef& def, const QVariant& v, Conv* conv);
// Raises on an empty or repeated field name or a negative size.
void checkDefs(const QList<FieldDef>& defs, const QString& where);
} // namespace TableFormat
