#pragma once

#include "document/kysaveobstacle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class CaptureLock;
}

// One save of a capture folder, installed as a whole: whoever opens the capture next finds every
// file of the save or none of them, whenever the save is cut off (a kill, a crash, a power cut).
//
// Each file the save writes goes to a staging place first (stagedPath) and is written whole there.
// install() then puts them all in place:
// - into a capture folder that exists: the staged files lie in its hidden folder ".ky-saving". A
//   journal naming every rename (and every stale file to remove) is written there and synced
//   first, then the renames follow, and the staging folder with its journal goes last. A save cut
//   off after the journal was written is rolled forward by the next open or save (Recover); one
//   cut off before it leaves the capture as it was, and its staging folder is removed.
//   The journal names each staged file with its size and the SHA-256 of its bytes, which survive
//   a copy of the folder, a move to another file system and a remount (inode numbers do not; the
//   inode number is written as well, for the program's earlier versions).
// - into a folder that does not exist yet: the staged files lie in the hidden folder
//   ".<name>.ky-saving" beside it, which is renamed into place last; until then there is no
//   folder of that name, and a leftover staging folder is removed by the next open or save.
// Neither hidden folder holds anything the open path takes for a capture file, and neither opens
// as a capture (IsStagingPath). A staging folder is removed only when it holds nothing but plain
// files of the names a save writes: anything else in it is somebody else's and is left alone.
//
// The capture lock (platform::CaptureLock, keyed by the folder's canonical path) is held from
// start() until the save is installed or dropped: one save of a capture at a time across every
// process, and no recovery ever meets a save that is running.
class KyCaptureSave
{
public:
    // How long a save or an open waits for another process's save of the same capture.
    static constexpr int kLockWaitMs = 2000;

    // A save into inFolder (either separator style; relative to the working folder).
    explicit KyCaptureSave(const QString &inFolder);
    // Drops what was not installed.
    ~KyCaptureSave();
    KyCaptureSave(const KyCaptureSave &) = delete;
    KyCaptureSave &operator=(const KyCaptureSave &) = delete;

    enum Start {
        kStarted,
        // Another save of the capture held the lock for the whole wait; nothing was touched.
        kBusy,
        // The capture lock cannot be taken at all (its file cannot be made or opened, or what is
        // at its path is a link or no plain file): the save must not run; nothing was touched.
        kLockFailed,
        // An earlier save that was cut off could not be completed (kRecovery_Unfinished): the
        // capture may hold a mix of two saves, and a save now would make that permanent.
        kUnfinished,
    };
    // Takes the capture lock (waiting up to inWaitMs) and finishes or removes what an earlier save
    // that was cut off left behind; then removes what saves into new folders beside it, cut off
    // before their folder took its name, left in the same parent folder (unless those saves run).
    Start start(int inWaitMs = kLockWaitMs);
    // The capture lock's file, and after kLockFailed why it could not be used (an errno value).
    QString lockFilePath() const;
    int lockError() const { return mLockError; }

    QString folder() const { return mFolder; }

    // Where the file the save installs at inPath is written meanwhile; empty when the save cannot
    // stage it: not started, a path outside the capture folder (after following a link), or a
    // staging folder that cannot be made. Asking twice for one path gives the same place.
    QString stagedPath(const QString &inPath);
    // The entry of the capture folder that made stagedPath or install refuse the save (a link out
    // of the folder, something other than a file where one goes, something other than a folder
    // where the staged files go); empty when nothing did.
    KySaveObstacle obstacle() const { return mObstacle; }
    // A file at inPath (in the capture folder) that no longer belongs to the capture: it goes when
    // the save is installed.
    void removeOnInstall(const QString &inPath);

    // Puts every staged file in place and removes the stale ones. False when that failed: a save
    // refused before its journal or folder rename changed nothing (its staging is dropped); one
    // that failed part-way keeps its journal, so that the next open or save completes it. The lock
    // is released either way.
    bool install();
    // Removes whatever was staged and releases the lock.
    void drop();

    // What Recover found.
    enum Recovery {
        // Nothing of an earlier save was there, or what was there is completed or removed: the
        // folder holds one whole capture.
        kRecovery_Clean,
        // Another process's save of the capture held the lock for the whole wait; the folder was
        // left alone and may be mid-install: it must not be read as a capture now.
        kRecovery_Busy,
        // A save that was cut off could not be completed (a read-only medium, no permission, a
        // staged file that is gone or altered, a journal that is not the program's own):
        // everything it left is kept, and the folder may hold a mix of old and new files.
        kRecovery_Unfinished,
    };
    // What the next open does before it reads a capture folder: rolls forward a save whose journal
    // names complete files, removes a staging folder without a journal that is the program's own.
    // It waits up to inWaitMs for a save that is running and leaves the folder alone when that one
    // does not end.
    static Recovery Recover(const QString &inFolder, int inWaitMs = kLockWaitMs);
    // The same for an operation on the whole capture folder (the browser's rename, copy, move and
    // delete): on kRecovery_Clean, outLock holds the capture's lock until the caller drops it, so
    // that no save starts meanwhile; otherwise outLock is empty and the operation must not run.
    static Recovery RecoverAndLock(const QString &inFolder, std::unique_ptr<platform::CaptureLock> &outLock,
                                   int inWaitMs = kLockWaitMs);

    // Test seam: called at each step of an installation (after the journal is on the disk, after
    // each rename or removal, before the staging folder is renamed into place), so that a test can
    // stop the process there as a kill would. Returns the hook it replaces; nullptr removes it.
    enum Step {
        kStep_Journal,
        kStep_Rename,
        kStep_Remove,
        kStep_FolderRename,
    };
    using StepHook = void (*)(Step inStep, const QString &inPath);
    static StepHook SetStepHook(StepHook inHook);

    // The staging folder inside an existing capture folder, and the one beside a new folder.
    static QString StagingFolderIn(const QString &inFolder);
    static QString StagingFolderBeside(const QString &inFolder);
    // Whether the path is a staging folder or lies in one: never a capture.
    static bool IsStagingPath(const QString &inPath);
    // Whether a folder of this name would be taken for a staging folder: one that ends in
    // ".ky-saving" in any letter case (the instrument's sticks ignore case). No capture may take it.
    static bool IsReservedName(const QString &inName);

private:
    struct Rename
    {
        QString staged; // full path
        QString target; // file name in the capture folder
    };

    bool makeStagingFolder();
    // Removes the staging folder this save made, if any.
    void removeStaging();
    bool installIntoNewFolder();
    bool installIntoFolder();
    void release();
    void removeLeftoversBeside() const;

    QString mFolder;
    std::unique_ptr<platform::CaptureLock> mLock;
    int mLockError = 0;
    bool mStarted = false;
    bool mNewFolder = false;
    // The staging folder was made by this save: one found there is not written into.
    bool mStagingMade = false;
    // Set once the journal is written: from then on the staging belongs to the roll-forward.
    bool mJournalWritten = false;
    QString mStaging;
    QList<Rename> mRenames;
    QStringList mRemovals; // file names in the capture folder
    KySaveObstacle mObstacle;
};
