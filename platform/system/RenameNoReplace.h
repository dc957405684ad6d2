#pragma once
// Moves a file or folder to a new name only where nothing is: never over anything.

#include <QString>

// True when `from` now stands at `to`. False with errno set otherwise; EEXIST when something
// is at `to` already. Where the file system cannot refuse to replace by itself, `to` is
// checked first.
bool RenameNoReplace(const QString& from, const QString& to);
