#pragma once

#include <QString>

#include <memory>

class QElapsedTimer;

namespace platform {

// The lock that lets one save of a capture run at a time, across every process of the machine.
// A process holds it by an flock; the kernel drops that when the holder exits or crashes, so a
// killed save never blocks the next one. Everything is opened close-on-exec: a program the
// holder starts does not keep the lock alive. Locks of one process are taken on separate open
// files, so two holders in one process exclude each other as two processes do.
//
// The lock of a capture folder (ForFolder) belongs to the folder, not to the path that names it:
// - a folder that is there is locked by an flock on the folder itself. A bind mount reaches the
//   same inode. A file system that ignores letter case (exFAT, vfat) is reached through the
//   name it stores: FUSE drivers of it give each spelling of a name a node of its own, whose
//   flocks do not exclude each other. No file is needed, so nothing another user puts anywhere
//   can refuse the lock. Where the file system keeps no flock on folders (some network ones),
//   a lock file named by the folder's device and inode number stands in, the folder kept open
//   meanwhile so that the number stays its own.
// - a name no folder has yet (a save into a new folder) is locked by a lock file named by the
//   file system's device and the path within that file system, case-folded: the same for every
//   mount and spelling that reaches it, and for every missing folder on the way. Two names that
//   differ only in case share it on a file system that keeps them apart: that costs a wait.
// Once taken, the lock is checked against the path again: when the folder appeared, went or was
// replaced during the wait, the lock is let go and that of what is there now is taken.
//
// Lock files lie in the folder of the program's lock files (InstanceSlots::defaultFolder()) and
// stay there once made: removing one while another process waits on it would hand out the lock
// twice.
class CaptureLock
{
public:
    // The lock of the capture folder at inFolderPath (relative to the working folder), whatever
    // spelling, link or mount reaches it.
    static std::unique_ptr<CaptureLock> ForFolder(const QString &inFolderPath,
                                                  const QString &inLockFolder = defaultFolder());
    // The lock a save into a new folder at inFolderPath holds: that of the name, also once a
    // folder is there. Whoever removes what such a save left checks it.
    static std::unique_ptr<CaptureLock> ForNewFolder(const QString &inFolderPath,
                                                     const QString &inLockFolder = defaultFolder());
    // Releases a held lock.
    ~CaptureLock();
    CaptureLock(const CaptureLock &) = delete;
    CaptureLock &operator=(const CaptureLock &) = delete;

    static QString defaultFolder();

    // Test seam: called on the waiting thread each time a lock finds another holder and is about
    // to wait for it, before it tries again. A test lets the other holder go from there, so that
    // the wait is known to be under way and cannot run out first. Returns the hook it replaces;
    // nullptr removes it.
    using WaitHook = void (*)();
    static WaitHook SetWaitHook(WaitHook inHook);
    // The lock file of a key: "capture-<SHA-1 of the key in hex>.lock" in the folder. Earlier
    // versions keyed a capture's lock by its folder's canonical path.
    static QString lockFilePath(const QString &key, const QString &folder = defaultFolder());

    enum Result {
        kHeld,
        // Another holder kept it for the whole wait.
        kBusy,
        // The folder or the lock file could not be opened or locked: the lock folder is missing
        // or closed to this user, or the lock file's path holds a link or something other than a
        // plain file (see openLockFile). error() gives the cause. The lock protects nothing then,
        // so a holder that needs it must not go on as if it held it.
        kUnavailable,
    };
    // Waits up to waitMs for the lock; a held lock answers kHeld at once.
    Result lock(int waitMs);
    bool isHeld() const { return mFd >= 0; }
    void unlock();

    // The locked folder, held open while the lock is held: whatever becomes of its path, a holder
    // that works through it works in the folder it locked. -1 for the lock of a name no folder has,
    // and while the lock is not held.
    int folderDescriptor() const { return mPinFd >= 0 ? mPinFd : mFolderLocked ? mFd : -1; }

    // What is locked: the folder (in the spelling its file system stores) or the lock file. Set
    // when the lock is made, brought up to date by lock().
    QString path() const { return mPath; }
    // What tells two locks apart: equal for two paths of one folder.
    QString identity() const { return mIdentity; }
    // The errno value of the last kUnavailable; 0 before one.
    int error() const { return mError; }

private:
    CaptureLock(const QString &inFolderPath, bool inNewFolder, const QString &inLockFolder);

    Result lockFolder(const QString &inFolder, const QElapsedTimer &inWaited, int inWaitMs);
    Result lockFile(const QElapsedTimer &inWaited, int inWaitMs);
    Result unavailable(int inError, const char *inWhat);

    QString mFolderPath;
    bool mNewFolder = false;
    QString mLockFolder;
    QString mPath;
    QString mIdentity;
    int mFd = -1;
    // The folder whose identity names the lock file, kept open while that is held.
    int mPinFd = -1;
    // mFd is the locked folder itself.
    bool mFolderLocked = false;
    int mError = 0;
};

} // namespace platform
