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
} // namespace Clock
