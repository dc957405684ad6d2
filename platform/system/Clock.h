#pragma once
// The one place that says what time it is, so that the clock, the schedule and the
// dates written into records can be checked at a chosen moment.

#include <QDateTime>

namespace Clock {
QDateTime Now();
// Tests pin the clock; an invalid value lets it run with the system again.
void setNow(const QDateTime& pinned);
} // namespace Clock
