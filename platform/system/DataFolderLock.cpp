#include "platform/system/DataFolderLock.h"

#include "platform/system/FreeName.h"
#include "platform/system/RenameNoReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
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

QString DataFolderLock::path() const {
    return QFile::decodeName(m_path);
}

int DataFolderLock::take() {
    // Read-only and created only when missing: a refused copy writes nothing in the folder.
    // Close-on-exec, so a browser the program starts never inherits (and keeps) the lock.
    // Never through a link; without waiting, should a pipe be in its place.
    int fd;
    do {
        fd = ::open(m_path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                    0600);
    } while (fd < 0 && errno == EINTR);
    m_heldByAnother = false;
    m_notLockable = false;
    struct stat st {};
    if (fd < 0) {
        // Something is there that cannot be opened as a plain file; nothing there at all is a
        // folder where no file can be made.
        m_notLockable = ::lstat(m_path.constData(), &st) == 0;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_notLockable = true;
        ::close(fd);
        return -1;
    }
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

void DataFolderLock::clearPlace() {
    struct stat st {};
    if (::lstat(m_path.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(m_path.constData()); // a link (not what it points to), a pipe, a socket
        return;
    }
    if (::rmdir(m_path.constData()) == 0)
        return;
    // A folder with something in it: kept whole under a new name, never over anything.
    PutUnderStampedName(QFile::decodeName(m_path + ".moved-"), [this](const QString& aside) {
        return RenameNoReplace(QFile::decodeName(m_path), aside) || errno != EEXIST;
    });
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
    // Removed, or something else in its place: whoever locks a file at the path now owns the
    // folder. The folder itself may have gone with it.
    const QString folder = QFileInfo(QFile::decodeName(m_path)).absolutePath();
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    clearPlace();
    const int fd = take();
    if (fd < 0 && m_heldByAnother) {
        m_lost = true;
        return false;
    }
    if (fd < 0) {
        // Nothing could be locked in its place (put back faster than it was cleared, say). No
        // other copy can start on a place that is not a lockable file, so this copy goes on
        // holding the folder and tries again at the next write.
        m_notLockable = false;
        return true;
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
