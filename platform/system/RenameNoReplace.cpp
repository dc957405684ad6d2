/*
 * renameat2 refuses to replace by itself; where the flag or the call is unsupported (EINVAL,
 * ENOSYS), the target is checked and plain rename is used.
 */
#include "platform/system/RenameNoReplace.h"
#include "platform/system/FreeName.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Not on this file system.
    if (PathTaken(to)) {
        // Set by hand so that callers such as clearPlace can tell a taken name from another
        // failure.
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}
