#include "platform/system/DataFolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const char* const kLockFile = ".vantrel.lock";
}

DataFolderLock::DataFolderLock(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(kLockFile)));
    // Read-only and created only when missing: a refused copy writes nothing in the folder.
    // Close-on-exec, so a browser the program starts never inherits (and keeps) the lock.
    do {
        m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return;
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return;
    m_heldByAnother = errno == EWOULDBLOCK;
    ::close(m_fd);
    m_fd = -1;
}

DataFolderLock::~DataFolderLock() {
    // The file stays: removing it could let a third copy lock a new file while a second one
    // still waits on the old.
    if (m_fd >= 0)
        ::close(m_fd);
}
