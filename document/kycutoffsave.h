#pragma once

#include "document/kycapturesave.h"
#include "document/kysavefinding.h"
#include "platform/folderhandle.h"

#include <QString>
#include <QStringList>

#include <functional>

class KyStagedFiles;

// A save in place of a capture folder that was cut off after its journal was committed: the next
// open (or save) finishes it, holding the capture's lock. What it does is decided in one pass, each
// finding ending it:
// - whose save it is: its staging folder's owner's, the opening account's own only where it shows
//   the account's id (platform::isCallersOwn: never where the user namespace does not show the
//   opening account, whose id every account it leaves out shows), or where the file system shows
//   that it keeps no entry's maker as owner (platform::showsOneOwner), where every account may do
//   whatever the staging folder's owner may; a mode or an owner that another account can set never
//   makes it so. Another account's is only looked at, never carried out, unless the opening account
//   may override that owner (nobody else may rename out of a staging folder that is its owner's
//   alone); a staging folder that cannot be read is such a save too;
// - its journal: one a save of this capture wrote (KySaveJournal::check), of the same owner;
// - its files: each one still to be renamed whole (the size and digest the journal names, no
//   second link, the save's owner's), held open from that check until it is in its place;
// - for an open of another account's save by one who may override its owner: whether the capture
//   folder shows that account could have made each change itself (it got a staging folder in, so
//   it may write the folder, and without the sticky bit replace and remove any entry; with it only
//   its own, or all in a folder of its own);
// - the rest as a save does it (Install): what the opening account may not change is found before
//   the first rename, and a refusal before any file of the save is in place takes it back.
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
        // Refused before any of its files was in place: its journal was taken back, the capture
        // is as it was before it, and its staging folder may go. outFinding says what refused it
        // (takenBack set).
        kTakenBack,
        // Not finished; outFinding says why, and everything it left is kept.
        kUnfinished,
    };
    // Told after each rename and each removal that puts a save in place (the test seam).
    using Reached = std::function<void(KyCaptureSave::Step, const QString &)>;
    // Finishes the save whose staging folder inStaging lies in the capture folder inFolder.
    static Outcome Finish(const platform::FolderHandle &inFolder, const platform::FolderHandle &inStaging,
                          const Reached &inReached, KySaveFinding &outFinding);
    // The name under which the look at whose a save is makes and removes its entry in the staging
    // folder where it cannot make an unnamed one: a staging folder may hold it.
    static const QString kOwnerProbeName;
    // What the staging folder inName of inFolder that cannot be opened (inError) stands for: a save
    // of another account, or one of the opening account's own whose folder the system would not
    // let it read.
    static KySaveFinding Unreadable(const platform::FolderHandle &inFolder, const QString &inName, int inError);

    enum Installed {
        // Every file is in place and the folder synced: the journal may go.
        kInPlace,
        // Every file is in place, but the new names may not be on the disk: the journal stays.
        kInPlaceNotSynced,
        // Refused before any file of the save was in place: the capture is as it was, and no
        // journal is left (none was committed, or it was taken back).
        kLeftAsItWas,
        // Stopped with the journal kept: some of the save may be in place.
        kStopped,
    };
    // Puts a save in place, at a save and at the open that finishes a cut-off one alike: the held
    // files of inFiles that are still staged in inStaging are renamed into inFolder, then the
    // journal's removals (inRemovals) go; removals done before a cut-off are skipped. Before the
    // first rename, whatever in inFolder the calling thread may not replace or remove (in a folder
    // with the sticky bit, another account's entry, one that cannot be looked at, or any entry
    // where the program's own account is not shown; anywhere, an entry the system lets nobody
    // change) refuses it;
    // then inCommit (where given: a save's, which may make inStaging) commits the journal. A
    // refusal while nothing of the save is in place (inSomeInPlace: an earlier part of a cut-off
    // save is) takes the journal back: a journal that only the system's consent could finish would
    // leave the capture mixed.
    // outRefusal says what refused or stopped it: kOthersEntry, kAccountNotShown, kCannotBeRead for
    // an entry that cannot be looked at, kRefusedRename or kRefusedRemoval with the entry and the
    // system's answer (none where what was at a name was not the file that was checked); kNone
    // where inCommit failed.
    static Installed Install(const platform::FolderHandle &inFolder, const platform::FolderHandle &inStaging,
                             const KyStagedFiles &inFiles, const QStringList &inRemovals, bool inSomeInPlace,
                             const std::function<bool()> &inCommit, const Reached &inReached,
                             KySaveFinding &outRefusal);
};
