/*
 * Now() gives the pinned moment while it is valid, otherwise the system time; StampedName stamps
 * names with it.
 */
#include "platform/system/Clock.h"

namespace {
QDateTime g_pinned;
}

namespace Clock {
QDateTime Now() {
    return g_pinned.isValid() ? g_pinned : QDateTime::currentDateTime();
}
void setNow(const QDateTime& pinned) {
    g_pinned = pinned;
}
QString StampedName(const QString& base, int n) {
    const QString name = base + Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // An n of 1 or less adds no suffix; n = 3 appends "-3" to the stamp.
    return n > 1 ? name + QLatin1Char('-') + QString::number(n) : name;
}
} // namespace Clock
