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
        // A rename or removal the journal names was refused (a read-only medium, an entry in
        // the way).
        kRefusedRename,
        // The save is another account's: it is left for that account to finish (entry: the
        // staging folder's path).
        kAnotherAccountsSave,
        // A staged file the journal names has a second name (a link made to it elsewhere): its
        // bytes are not the save's alone.
        kStagedFileLinked,
        // An entry of the save could not be read (error: too many open files, an I/O error, no
        // permission); nothing is known to be wrong with it.
        kCannotBeRead,
    };
    Kind kind = kNone;
    QString entry;
    // kAnotherAccountsSave: whose save it is (the account's name, or its number where the system
    // has none).
    QString account;
    // Whether some of the capture's files are already that save's (a file of its journal in its
    // place, or one of its removals done): known only where its journal could be read and is one
    // of the program's for this capture.
    bool partlyDone = false;
    bool progressKnown = false;
    // kAnotherAccountsSave: whether that account's own open could finish it as far as the capture
    // folder shows (in a folder with the sticky bit, only its owner may replace a file).
    bool accountCanFinish = true;
    // kCannotBeRead, kRefusedRename, kLockUnavailable: what the system answered (an errno value),
    // where known.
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
