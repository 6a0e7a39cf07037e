#pragma once

#include "document/kysavefinding.h"
#include "platform/folderhandle.h"

#include <QString>
#include <QStringList>

class KyStagedFiles;

// A save in place of a capture folder that was cut off after its journal was committed: the next
// open (or save) finishes it, holding the capture's lock. What it does is decided in one pass, each
// finding ending it:
// - whose save it is: its staging folder's owner's. Another account's is only looked at, never
//   carried out, unless the superuser opens it (nobody else may rename out of a staging folder
//   that is its owner's alone); a staging folder that cannot be read is such a save too;
// - its journal: one a save of this capture wrote (KySaveJournal::check), of the same owner;
// - its files: each one still to be renamed whole (the size and digest the journal names, no
//   second link, the save's owner's), held open from that check until it is in its place;
// - for the superuser's open of another account's save: whether the capture folder shows that
//   account could have made each change itself (it got a staging folder in, so it may write the
//   folder, and without the sticky bit replace and remove any entry; with it only its own, or all
//   in a folder of its own);
// - the roll-forward: the renames, then the removals, and a sync of the folder, before the journal
//   goes.
class KyCutOffSave
{
public:
    enum Outcome {
        // No journal: cut off before its commit, nothing was renamed. Its staging folder may go.
        kNoJournal,
        // Every file of the save is in place and its journal is gone: its staging folder may go.
        kFinished,
        // Every file is in place, but the journal stays until the new names are known to be on
        // the disk (the folder's sync failed): the next open syncs again.
        kFinishedJournalKept,
        // Not finished; outFinding says why, and everything it left is kept.
        kUnfinished,
    };
    // Finishes the save whose staging folder inStaging lies in the capture folder inFolder.
    static Outcome Finish(const platform::FolderHandle &inFolder, const platform::FolderHandle &inStaging,
                          KySaveFinding &outFinding);
    // What the staging folder inName of inFolder that cannot be opened (inError) stands for: a save
    // of another account, or one of the opening account's own whose folder the system would not
    // let it read.
    static KySaveFinding Unreadable(const platform::FolderHandle &inFolder, const QString &inName, int inError);

    // Renames the held files of inFiles that are still staged into inFolder, then removes the
    // journal's removals (inRemovals); removals done before a cut-off are skipped. Each staged file
    // is renamed only while its name still holds the very file that was checked (the open one),
    // and what arrived is looked at again: anything else put there meanwhile stops the
    // roll-forward. A removal counts as done only where the entry is known to be gone. True when
    // all are done; otherwise outEntry names the refused one, *outError (when given) the system's
    // answer, and *outChanged (when given) whether anything in inFolder was changed before.
    // The new names are the caller's to sync.
    static bool RollForward(const platform::FolderHandle &inFolder, const platform::FolderHandle &inStaging,
                            const KyStagedFiles &inFiles, const QStringList &inRemovals, QString &outEntry,
                            int *outError = nullptr, bool *outChanged = nullptr);
    // Syncs the folder a roll-forward changed; false (noted, logged) when the new names may not be
    // on the disk: the journal must stay.
    static bool SyncRolledForward(const platform::FolderHandle &inFolder);
};
