#include "platform/system/DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kLockFile = ".vantrel.lock";
}

DataFolderLock::DataFolderLock(const QString& folder)
    : m_path(QFile::encodeName(QDir(folder).absoluteFilePath(QLatin1String(kLockFile)))) {
    m_fd = take();
}

int DataFolderLock::take() {
    // Read-only and created only when missing: a refused copy writes nothing in the folder.
    // Close-on-exec, so a browser the program starts never inherits (and keeps) the lock.
    int fd;
    do {
        fd = ::open(m_path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    m_heldByAnother = false;
    if (fd < 0)
        return -1;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return fd;
    m_heldByAnother = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
}

bool DataFolderLock::stillHeld() {
    if (m_lost)
        return false;
    if (m_fd < 0 && !m_heldByAnother)
        return true; // no lock can be made here (nothing can be written either)
    struct stat held {}, now {};
    if (m_fd >= 0 && ::fstat(m_fd, &held) == 0 && ::lstat(m_path.constData(), &now) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino)
        return true;
    // Removed, or another file in its place: whoever locks the file at the path now owns the
    // folder. The folder itself may have gone with it.
    const QString folder = QFileInfo(QFile::decodeName(m_path)).absolutePath();
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int fd = take();
    if (fd < 0 && m_heldByAnother) {
        m_lost = true;
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

DataFolderLock::~DataFolderLock() {
    // The file stays: removing it could let a third copy lock a new file while a second one
    // still waits on the old.
    if (m_fd >= 0)
        ::close(m_fd);
}
