#pragma once
// The one place that says what time it is, so that the clock, the schedule and the
// dates written into records can be checked at a chosen moment.

#include <QDateTime>

namespace Clock {
QDateTime Now();
// Tests pin the clock; an invalid value lets it run with the system again.
void setNow(const QDateTime& pinned);
// A name for something kept aside, stamped with the time: "<base>yyyyMMdd-HHmmss", and for
// the n-th try within one second "<base>yyyyMMdd-HHmmss-n".
QString StampedName(const QString& base, int n = 1);
} // namespace Clock
