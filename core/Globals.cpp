#include "core/Globals.h"

// Never freed: it outlives every window.
TGlobals* Globals = new TGlobals;

bool IsValidUserName(const QString& name) {
    if (name.isEmpty() || name.size() > 25)
        return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}
