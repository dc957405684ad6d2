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

    // True only when another running process holds the folder. A folder where no lock file can
    // be made at all (read-only) or that has no locks (some network file systems) is not
    // refused: see the end of this header.
    bool heldByAnother() const { return m_heldByAnother; }
    // True when the lock file's place holds something this copy cannot lock: a folder, a
    // symbolic link (never followed), a pipe, or a file it may not open. No copy can hold the
    // folder through it, so none may start on it.
    bool notLockable() const { return m_notLockable; }
    QString path() const;

    // Whether the lock file in the folder is still the one held. One that was removed, or with
    // another file, a folder or a link put in its place, is taken again: what is in its place is
    // cleared away first (a link removed without following it, an empty folder removed, a
    // folder with something in it moved aside whole), and the folder is made again if it went
    // too. False when another process holds the lock by then, and from then on.
    //
    // What this does not prevent: while the lock file was gone, a second copy may have started,
    // saved and ended before this copy's next save. This copy then holds the folder again; what
    // the second copy wrote is kept by the tables themselves, which set the other version of a
    // file beside it before they write their own over it (see TClientDataSet::SaveToFile).
    // A folder without locks is not guarded at all.
    bool stillHeld();

private:
    // The lock file at m_path opened (made when missing) and locked; -1 when another process
    // holds it (heldByAnother), when something else is in its place (notLockable) or when no
    // lock can be made there.
    int take();
    // Anything but a plain file at m_path taken out of its way.
    void clearPlace();
    QByteArray m_path;
    int m_fd = -1;
    bool m_heldByAnother = false;
    bool m_notLockable = false;
    bool m_lost = false;
};
