#pragma once

#include <QString>

// What kept a save of a capture that was cut off from being completed, and the entry that showed
// it (relative to the capture folder, e.g. ".ky-saving/journal"; the lock's path for
// kLockUnavailable, the staging folder's for kAnotherAccountsSave).
struct KySaveFinding
{
    enum Kind {
        kNone,
        // The lock cannot be taken while what a cut-off save left is there.
        kLockUnavailable,
        // The journal is not one a save of this capture writes.
        kForeignJournal,
        // A staged file the journal names is gone or holds other bytes.
        kStagedFileAltered,
        // A rename the journal names was refused (a read-only medium, a file the system lets
        // nobody replace).
        kRefusedRename,
        // The save is another account's: it is left for that account to finish (entry: the
        // staging folder's path).
        kAnotherAccountsSave,
        // A staged file the journal names has a second name (a link made to it elsewhere): its
        // bytes are not the save's alone.
        kStagedFileLinked,
        // An entry of the save could not be read (error: too many open files, an I/O error, no
        // permission); nothing is known to be wrong with it. "/proc/self/uid_map": the user
        // namespace's maps, without which whose the files are cannot be told.
        kCannotBeRead,
        // A file the save replaces or removes is another account's (account: its name), in a
        // folder with the sticky bit, where only its owner may.
        kOthersEntry,
        // A removal the journal names was refused (a stale report made immutable, say).
        kRefusedRemoval,
        // A file the save replaces or removes in a folder with the sticky bit, while the opening
        // account is one its user namespace does not show: whose the file is cannot be told.
        kAccountNotShown,
    };
    // Whether an account could finish its own save.
    enum Finisher {
        kNotKnown,
        kCanFinish,
        kCannotFinish,
    };
    Kind kind = kNone;
    QString entry;
    // kAnotherAccountsSave: whose save it is; kOthersEntry: whose file it is (the account's name, or
    // its number where the system has none; empty where the user namespace does not show that
    // account: its id stands for any account the namespace leaves out).
    QString account;
    // Whether some of the capture's files are already that save's: a file in the capture is the
    // very one its journal names (its size and digest). Known only where its journal could be
    // read and is one of the program's for this capture.
    bool partlyDone = false;
    bool progressKnown = false;
    // kAnotherAccountsSave: whether that account's own open could finish it as far as the capture
    // folder shows (in a folder with the sticky bit, only its owner may replace a file); not known
    // where its journal cannot be read or is none of this capture's, or an entry cannot be looked
    // at.
    Finisher accountFinishes = kNotKnown;
    // kAnotherAccountsSave, kCannotFinish: the capture's entry in that account's way, and its
    // owner's name (empty where the user namespace does not show that owner); kNotKnown: the entry
    // that cannot be looked at, where one is why (its owner empty).
    QString inTheWay;
    QString inTheWayOwner;
    // kAnotherAccountsSave: the opening account may override its owner, and would have carried it
    // out if that account could have made each change itself (an administrator's open).
    bool byAdministrator = false;
    // kAnotherAccountsSave: the opening account may remove that save's staging folder with what it
    // holds (the capture folder and the staging folder let it), which keeps the capture as it is.
    bool openerMayRemove = false;
    // kAnotherAccountsSave: neither the opening account nor that save's is one the user namespace
    // shows (a sandbox that runs its user as "nobody"): the save may be the opening account's own
    // as well as any other's, which is not told.
    bool whoseNotKnown = false;
    // The save was refused before any of its files was in place, and its journal taken back: the
    // capture is as it was before it, and nothing of it is left (the open went on).
    bool takenBack = false;
    // kCannotBeRead, kRefusedRename, kRefusedRemoval, kLockUnavailable: what the system answered
    // (an errno value), where known.
    int error = 0;

    static KySaveFinding Of(Kind inKind, const QString &inEntry, int inError = 0)
    {
        KySaveFinding finding;
        finding.kind = inKind;
        finding.entry = inEntry;
        finding.error = inError;
        return finding;
    }
};
