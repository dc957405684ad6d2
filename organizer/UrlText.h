#pragma once
// Addresses that come from outside (a drop, a paired device, a shortcut file): what is kept of
// them before they are stored or written.

#include <QString>

// The address without control characters (line breaks, tabs, NUL...): one line, so it can
// never become extra lines of a shortcut file.
QString WithoutControlCharacters(const QString& url);
