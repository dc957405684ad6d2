#pragma once
// Keeps a second copy of the program off a data folder that a running copy holds.
//
// The lock is the kernel's lock on a file in the folder, held for the life of the object:
// it goes with the process however the process ends, so a copy that crashed or was killed
// never keeps the next one out.

#include <QString>

class DataFolderLock {
public:
    // Takes the lock on folder, or finds it held by another process.
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // False only when another running process holds the folder. A folder where no lock can be
    // made at all (read-only, a file system without locks) is not refused: nothing can be
    // written there, so two copies cannot overwrite each other.
    bool heldByAnother() const { return m_heldByAnother; }

    // Whether the lock file in the folder is still the one held. One that was removed or put
    // in another file's place is taken again (the folder made again if it went too); false when
    // another process holds it by then, and from then on: what the other copy saved meanwhile
    // must not be overwritten by this one, even after the other has ended.
    bool stillHeld();

private:
    // The lock file at m_path opened (made when missing) and locked; -1 when another process
    // holds it (heldByAnother) or no lock can be made there.
    int take();
    QByteArray m_path;
    int m_fd = -1;
    bool m_heldByAnother = false;
    bool m_lost = false;
};
