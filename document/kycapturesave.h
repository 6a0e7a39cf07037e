#pragma once

#include "core/kysafefile.h"
#include "document/kysavefinding.h"
#include "document/kysaveobstacle.h"
#include "document/kystagedfiles.h"
#include "platform/folderhandle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {
class CaptureLock;
}

// One save of a capture folder, installed as a whole: whoever opens the capture next finds every
// file of the save or none of them, whenever the save is cut off (a kill, a crash, a power cut).
//
// Each file the save writes goes to a staging place first (stageFile) and is written whole there,
// through the staging folder's descriptor: made there anew under a temporary name (never through a
// link), synced, and renamed over its name in that folder (a link put there is replaced, never
// followed). The digest of the bytes written and the file they went into are what the journal
// names; the install renames those very files.
// The staging folder is made with a record of its own first (KyStagingRecord): the capture it
// stages for and which save made it. install() then puts the files in place:
// - into a capture folder that exists: the staged files lie in its hidden folder ".ky-saving". A
//   journal naming every rename (and every stale file to remove) is written there and committed
//   (KySaveJournal), then the renames follow, and the staging folder with its journal goes last. A
//   save cut off after the journal was committed is rolled forward by the next open or save
//   (Recover); one cut off before it leaves the capture as it was, and its staging folder is
//   removed. The journal names each staged file with its size and the SHA-256 of its bytes, which
//   survive a copy of the folder, a move to another file system and a remount. What the system is
//   known to refuse (in a folder with the sticky bit, another account's file to replace or remove:
//   KySaveObstacle::kOthersEntry, or any file where the program's own account is not shown:
//   kAccountNotShown, or kNotReadable where the user namespace's maps that would show it cannot
//   be read for want of a descriptor; anywhere, a file nobody may change: kNotReplaceable,
//   kNotRemovable) is found before the journal is committed, and a rename the
//   system refuses before anything is in place takes the journal back: such a save leaves nothing.
//   Finishing a cut-off save is KyCutOffSave's, and goes the same way (KyCutOffSave::Install): it
//   is one account's, its staging folder's owner's, and only that account's own open or that of
//   one who may override that account carries it out (Finding::kAnotherAccountsSave otherwise).
// - into a folder that does not exist yet: the staged files lie in the hidden folder
//   ".<name>.ky-saving" beside it, which is renamed into place last; until then there is no
//   folder of that name, and a leftover staging folder is removed by the next open or save.
// Neither hidden folder holds anything the open path takes for a capture file, and neither opens
// as a capture (IsStagingPath). A capture folder is untrusted input: a staging folder is removed
// only when its record proves it the program's (a save's own failure removes only the staging that
// save made), and then only the files a save writes into it, or when it is empty (a save cut off
// before its record leaves one); a journal is acted on only as far as it names the capture's own
// files (KySaveJournal::check). Anything else is left alone and told: a staging folder in the way
// of a save names what in it is somebody's (KySaveObstacle::content).
//
// The capture lock (platform::CaptureLock::ForFolder: the folder's own, whatever spelling, link or
// mount reaches it; that of the name while no folder has it) is held from start() until the save
// is installed or dropped: one save of a capture at a time across every process, and no recovery
// ever meets a save that is running. A save into a folder that is there works in the folder it
// locked: its staging folder, staged files, journal, renames and removals go through the folder's
// descriptor, never its path, and it never makes the capture folder. A folder moved away or
// replaced during the save fails it (KySaveObstacle::kFolderMoved) before another file is staged
// or its journal is committed; once committed, the save completes in the folder it locked. A save
// into a new folder works the same way in the folder that is to hold it: the path the user chose
// is resolved once (links and all), and only what the save makes is never followed. The folder
// that takes the chosen name is the one the save made, holding just the files its writers wrote:
// anything else found there by the time of its rename (the staging folder or a staged file
// swapped for something else) fails the save, and is moved back out of the chosen name.
// A save that is to make its folder (kNewFolderOnly: nobody agreed to overwrite one) writes into
// no folder that is at the name by the time it has its lock, nor puts its own over one that
// appears before the rename (KySaveObstacle::kFolderTaken).
// The staging folder in a capture folder is its saver's alone to change: made open to its owner
// alone, it is then opened to reading as far as the capture folder is
// (platform::openFolderToReaders), whatever default list or umask would give it, so nobody else
// can put a file at a staged name, take its journal away or move it into another capture. A list
// that cannot be read or set fails the save; a right the file system cannot keep (one that gives
// every entry one owner and mode) is skipped. Each staged file is made open to its saver alone and
// given the rights of the file it replaces (those of the capture's images for a report the save
// adds) before a byte of it is written. Each staged file is held open from its write until the save
// ends (KyStagedFiles), and the install compares each staged name before its rename, and what
// arrived after it, with that open file: a file put there meanwhile, even one made anew that got
// the old inode number, is never installed as the save's (taken back out of the capture, it fails
// the save).
// Every sync of a folder counts: one that fails (EIO) may have left new names off the disk, and
// fails the save; before the journal's commit the capture stays as it was, after it the journal
// stays for the next open to finish. A file system that syncs no folders fails nothing.
class KyCaptureSave
{
public:
    // How long a save or an open waits for another process's save of the same capture.
    static constexpr int kLockWaitMs = 2000;

    // Where the save may go.
    enum Target {
        // Into the folder at the path when there is one (whoever chose it agreed to overwrite it),
        // else into a new folder of that name.
        kFolderOrNew,
        // Into a new folder only: nobody agreed to overwrite a folder. One at the name by the time
        // the save has its lock gives kFolderTaken; one that appears later refuses the install.
        kNewFolderOnly,
    };
    // A save into inFolder (either separator style; relative to the working folder).
    explicit KyCaptureSave(const QString &inFolder, Target inTarget = kFolderOrNew);
    // Drops what was not installed.
    ~KyCaptureSave();
    KyCaptureSave(const KyCaptureSave &) = delete;
    KyCaptureSave &operator=(const KyCaptureSave &) = delete;

    enum Start {
        kStarted,
        // Another save of the capture held the lock for the whole wait; nothing was touched.
        kBusy,
        // The capture lock cannot be taken at all (the folder cannot be opened, or the lock file
        // of a new folder cannot be made or opened: a link or no plain file is at its path): the
        // save must not run; nothing was touched.
        kLockFailed,
        // An earlier save that was cut off could not be completed (kRecovery_Unfinished): the
        // capture may hold a mix of two saves, and a save now would make that permanent.
        kUnfinished,
        // A save into a new folder only (kNewFolderOnly) found a folder at its name, made while it
        // waited (another save's, say): nothing was touched, and obstacle() names it.
        kFolderTaken,
    };
    // Takes the capture lock (waiting up to inWaitMs) and finishes or removes what an earlier save
    // that was cut off left behind; then removes what saves into new folders beside it, cut off
    // before their folder took its name, left in the same parent folder (unless those saves run).
    // The parent folder is opened once, here, as the path leads now: all the save does beside the
    // capture folder goes through it.
    Start start(int inWaitMs = kLockWaitMs);
    // What the capture lock locks (the folder, or the lock file of a new folder), and after
    // kLockFailed why it could not be used (an errno value).
    QString lockFilePath() const;
    int lockError() const { return mLockError; }

    QString folder() const { return mFolder; }

    // Writes a file of the save: opens, writes and commits the replacement it is given (ImageFile,
    // KySafeFile::Write, a summary report), true when it did.
    using Writer = std::function<bool(KySafeFile::Replacement &ioFile)>;
    // Stages the file the save installs at inPath: makes the staging folder with its record on the
    // first call, lists the file in the record, and lets inWrite write it through a replacement
    // in the staging folder, given the permissions of the file it replaces. False when the save
    // cannot stage it: not started, a path outside the capture folder (after following a link), a
    // staging folder that cannot be made, a capture folder that was moved away (obstacle()), or a
    // write that failed: also one whose writer answered true but left no file the save holds open
    // with the digest of its bytes. A path staged again is written anew. Any thread, one at a time.
    bool stageFile(const QString &inPath, const Writer &inWrite);
    // Lists the file at inPath as stageFile does, before it is written: what would refuse it is
    // known (obstacle()) before its writer runs. False as stageFile.
    bool reserveFile(const QString &inPath);
    // The entry of the capture folder that made stageFile or install refuse the save (a link out
    // of the folder, something other than a file where one goes, something other than a folder
    // where the staged files go); empty when nothing did.
    KySaveObstacle obstacle() const { return mObstacle; }
    // Whether the capture folder's path (and its staging folder's) still lead to the folder the
    // save locked: always for a save into a new folder. When not (the folder was moved away or
    // replaced), obstacle() says so.
    bool inPlace();

    // A file at inPath (in the capture folder) that no longer belongs to the capture: it goes when
    // the save is installed.
    void removeOnInstall(const QString &inPath);

    // Puts every staged file in place and removes the stale ones. False when that failed: a save
    // refused before its journal or folder rename changed nothing (its staging is dropped); one
    // that failed part-way keeps its journal, so that the next open or save completes it. The lock
    // is released either way. A new folder whose name was taken meanwhile, or whose staging
    // folder or files are not what the save made, fails with obstacle() set where it can be named.
    bool install();
    // Removes whatever was staged and releases the lock. A save given up because a write failed
    // notes, as inPlace() does, a capture folder that was moved away meanwhile.
    void drop();

    // What made a recovery unfinished.
    using Finding = KySaveFinding;
    // After start() answered kUnfinished: what the recovery found.
    Finding finding() const;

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
    static Recovery Recover(const QString &inFolder, int inWaitMs = kLockWaitMs, Finding *outFinding = nullptr);
    // The same for an operation on the whole capture folder (the browser's rename, copy, move and
    // delete): on kRecovery_Clean, outLock holds the capture's lock until the caller drops it, so
    // that no save starts meanwhile; otherwise outLock is empty and the operation must not run.
    static Recovery RecoverAndLock(const QString &inFolder, std::unique_ptr<platform::CaptureLock> &outLock,
                                   int inWaitMs = kLockWaitMs, Finding *outFinding = nullptr);

    // Test seam: called at each step of an installation (after the journal is on the disk, after
    // each rename or removal, before the staging folder is renamed into place), so that a test can
    // stop the process there as a kill would. Returns the hook it replaces; nullptr removes it.
    enum Step {
        kStep_Journal,
        kStep_Rename,
        kStep_Remove,
        kStep_FolderRename,
        // After the staging folder and its record are made, before the first staged file.
        kStep_Staging,
        // After the journal is written and synced, before it is committed by its rename.
        kStep_JournalWritten,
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
    // The index in mStaged of the file at inPath, listed in the staging record on its first call;
    // -1 when it cannot be staged.
    qsizetype listFile(const QString &inPath);
    bool makeStagingFolder();
    // What stands at the name of the new folder: a folder made meanwhile, or something else.
    KySaveObstacle takenName() const;
    // Whether the staged file inIndex is the one its write made and the save holds, untouched: no
    // other link to it, its size, and a digest of what was written.
    bool stagedWhole(qsizetype inIndex) const;
    // Whether the staging folder holds just what the save made: its record and its staged files,
    // each whole.
    bool holdsOnlyItsOwn() const;
    // The folder that holds the staging folder: the capture folder, or for a new folder the one it
    // is to be made in (opened when the save starts, or once made when it was not there yet).
    const platform::FolderHandle &stagingHolder() const;
    bool openNewFolderParent();
    // Removes the staging folder this save made, if any, and nothing it did not write; nothing at
    // all when its name no longer leads to that folder.
    void removeStaging();
    bool installIntoNewFolder();
    bool installIntoFolder();
    void release();
    void removeLeftoversBeside() const;

    QString mFolder;
    Target mTarget = kFolderOrNew;
    std::unique_ptr<platform::CaptureLock> mLock;
    // The capture folder the lock holds (a save in place), the folder that holds it (or the one a
    // new one is made in), and the staging folder this save made.
    platform::FolderHandle mCapture;
    platform::FolderHandle mParent;
    platform::FolderHandle mStagingFolder;
    int mLockError = 0;
    bool mStarted = false;
    bool mNewFolder = false;
    // The staging folder was made by this save: one found there is not written into.
    bool mStagingMade = false;
    // Set once the journal is written: from then on the staging belongs to the roll-forward.
    bool mJournalWritten = false;
    QString mStaging;
    // This save's identity, written into the record of the staging it makes.
    QByteArray mSaveId;
    Finding mFinding;
    // The files staged, each held open from its write until the save ends.
    KyStagedFiles mStaged;
    QStringList mRemovals; // file names in the capture folder
    KySaveObstacle mObstacle;
};
