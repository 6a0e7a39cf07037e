#include "document/kycutoffsave.h"

#include "core/fileutility.h"
#include "core/kysha256.h"
#include "document/kycapturesave.h"
#include "document/kysavejournal.h"
#include "document/kystagedfiles.h"
#include "platform/accountname.h"
#include "platform/logcategories.h"
#include "platform/ownerrights.h"
#include "platform/writeaccess.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FolderHandle;
using Entry = platform::FolderHandle::Entry;

namespace {

// The staging folder inStaging's name in the capture folder (".ky-saving").
QString nameOf(const FolderHandle &inStaging)
{
    return inStaging.path().section(QLatin1Char('/'), -1);
}

// The name of an entry of the staging folder inStaging, as the capture folder sees it
// (".ky-saving/X.tif").
QString stagingEntry(const FolderHandle &inStaging, const QString &inName)
{
    return nameOf(inStaging) + QLatin1Char('/') + inName;
}

QString systemText(int inError)
{
    return QString::fromLocal8Bit(std::strerror(inError));
}

// The SHA-256 of the bytes of the open file inFd (read from where it stands), in lower-case hex;
// empty when it cannot be read whole.
QByteArray digestOf(int inFd)
{
    KySha256 hash;
    return hash.addDescriptor(inFd) ? hash.resultHex() : QByteArray();
}

// Answers of the system that say nothing of the entry itself: it could not be read now.
bool couldNotRead(int inError)
{
    return inError == EMFILE || inError == ENFILE || inError == EIO || inError == EACCES || inError == EPERM
           || inError == ENOMEM;
}

// A file of the journal as it was found: held open (fd) where it is still to be renamed, not held
// where it is in its place already; or why it cannot be taken for the save's.
struct CheckedFile
{
    int fd = -1;
    KySafeFile::Written written;
    std::optional<KySaveFinding> refusal;
};

// The file of inRename that cannot be taken as the save's: inError is what the system answered
// (0: its bytes differ). A second name of the file (the open takes a staged file only with one
// link), or a system that would not let it be read, is told for what it is.
CheckedFile notTheSaves(const FolderHandle &inStaging, const KySaveJournal::Rename &inRename, int inError)
{
    const KySaveFinding::Kind kind = inError == EMLINK       ? KySaveFinding::kStagedFileLinked
                                     : couldNotRead(inError) ? KySaveFinding::kCannotBeRead
                                                             : KySaveFinding::kStagedFileAltered;
    CheckedFile checked;
    checked.refusal = KySaveFinding::Of(kind, stagingEntry(inStaging, inRename.staged),
                                        kind == KySaveFinding::kCannotBeRead ? inError : 0);
    qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 cannot be taken as staged (%2)")
                                         .arg(checked.refusal->entry, inError != 0 ? systemText(inError)
                                                                                   : QStringLiteral("its bytes differ"));
    return checked;
}

// Whether the file of inRename at inName of inWhere holds the bytes the journal names: its size, and
// the digest of its bytes (a journal of an earlier version has none: the inode it names instead).
// The file is opened as a staged one is with inOneLink, and left open in *outFd where given and
// it does; outDigest gets the digest read. nullopt, with outError set, where it cannot be opened
// or read.
std::optional<bool> holdsTheJournalsBytes(const FolderHandle &inWhere, const QString &inName,
                                          const KySaveJournal::Rename &inRename, bool inOneLink, struct stat &outStatus,
                                          QByteArray &outDigest, int &outError, int *outFd = nullptr)
{
    errno = 0;
    const int fd = inWhere.openFile(inName, O_RDONLY, inOneLink, &outStatus);
    if (fd < 0) {
        outError = errno;
        return std::nullopt;
    }
    if (!inRename.digest.isEmpty()) {
        outDigest = digestOf(fd);
        if (outDigest.isEmpty()) {
            outError = errno != 0 ? errno : EIO;
            ::close(fd);
            return std::nullopt;
        }
    }
    const bool same = qint64(outStatus.st_size) == inRename.size
                      && (inRename.digest.isEmpty() ? quint64(outStatus.st_ino) == inRename.inode
                                                    : QString::fromLatin1(outDigest) == inRename.digest);
    if (same && outFd)
        *outFd = fd;
    else
        ::close(fd);
    return same;
}

// The file of inRename, still staged (inStillStaged) or in its place, checked against the journal
// (holdsTheJournalsBytes). One still staged stays open for its rename.
CheckedFile checkedFile(const FolderHandle &inFolder, const FolderHandle &inStaging,
                        const KySaveJournal::Rename &inRename, bool inStillStaged)
{
    // An earlier version's file in its place was known by its inode when it was looked at.
    if (!inStillStaged && inRename.digest.isEmpty())
        return CheckedFile();
    struct stat status {};
    QByteArray digest;
    int error = 0;
    int fd = -1;
    const std::optional<bool> same =
        inStillStaged ? holdsTheJournalsBytes(inStaging, inRename.staged, inRename, true, status, digest, error, &fd)
                      : holdsTheJournalsBytes(inFolder, inRename.target, inRename, false, status, digest, error);
    if (!same || !*same)
        return notTheSaves(inStaging, inRename, same ? 0 : error);
    if (!inStillStaged)
        return CheckedFile();
    CheckedFile checked;
    checked.fd = fd;
    checked.written.digestHex = digest;
    checked.written.size = qint64(status.st_size);
    checked.written.device = status.st_dev;
    checked.written.inode = quint64(status.st_ino);
    return checked;
}

// The journal's files as they are: each one still to be renamed held open from the check of its
// bytes until it is in its place (outFiles), one already in its place not held. False when one of
// its files is neither whole where it was staged nor in its place, or cannot be read: outFinding
// says which and why. Sizes and kinds are all looked at before a byte is read: a journal naming
// huge files costs nothing to refuse.
bool pendingRenames(const FolderHandle &inFolder, const FolderHandle &inStaging, const KySaveJournal &inJournal,
                    KyStagedFiles &outFiles, KySaveFinding &outFinding)
{
    outFiles.clear();
    QList<bool> stillStaged;
    for (const KySaveJournal::Rename &rename : inJournal.renames) {
        errno = 0;
        const Entry stagedEntry = inStaging.entry(rename.staged);
        if (stagedEntry.kind == Entry::kUnknown) {
            outFinding = KySaveFinding::Of(KySaveFinding::kCannotBeRead, stagingEntry(inStaging, rename.staged), errno);
            return false;
        }
        const bool isStaged = stagedEntry.kind != Entry::kAbsent;
        const Entry entry = isStaged ? stagedEntry : inFolder.entry(rename.target);
        // Still staged, it must be the save's own file: nothing else's bytes, and no other name
        // (the open takes it only with one link, seen on the very file it holds). A journal of an
        // earlier version has no digest: its promise holds only where its files still are the
        // inodes it names, in the folder it was written in.
        const bool whole = entry.kind == Entry::kRegular && entry.size == rename.size
                           && (!rename.digest.isEmpty() || entry.inode == rename.inode);
        if (!whole) {
            // Either way it is the staged file that is missing: gone, or not what was staged.
            outFinding = KySaveFinding::Of(KySaveFinding::kStagedFileAltered, stagingEntry(inStaging, rename.staged));
            qCDebug(lcDocument).noquote()
                << QStringLiteral("KyCaptureSave: %1 is neither staged whole nor in its place").arg(rename.target);
            return false;
        }
        stillStaged << isStaged;
        outFiles.append(rename.staged, rename.target);
    }
    for (qsizetype i = 0; i < inJournal.renames.size(); ++i) {
        const CheckedFile checked = checkedFile(inFolder, inStaging, inJournal.renames.at(i), stillStaged.at(i));
        if (checked.refusal) {
            outFinding = *checked.refusal;
            return false;
        }
        if (checked.fd >= 0)
            outFiles.hold(i, checked.fd, checked.written);
    }
    return true;
}

// Where the user namespace's maps cannot be read for now (no descriptor or memory left), whose an
// entry is cannot be told yet: the finding that says so, none otherwise.
std::optional<KySaveFinding> mapsNotReadNow()
{
    const int error = platform::mapsReadError();
    if (!platform::isShortOfResources(error))
        return std::nullopt;
    return KySaveFinding::Of(KySaveFinding::kCannotBeRead, QStringLiteral("/proc/self/uid_map"), error);
}

// Where the staging folder's owner shows the opening account's own id and the maps cannot be read
// for now, whose the save is cannot be told yet: it is never told as another account's then.
std::optional<KySaveFinding> ownerNotToldNow(uid_t inOwner)
{
    return inOwner == ::geteuid() ? mapsNotReadNow() : std::nullopt;
}

// Whether the opening account, which its user namespace does not show, cannot tell whether a save
// of inAccount is its own: that account is not shown either, and may be any the namespace leaves
// out.
bool whoseNotKnown(uid_t inAccount)
{
    return !platform::callerIsShown() && !platform::mapsAccount(inAccount);
}

// The targets of the held files (those still to be renamed).
QStringList heldTargets(const KyStagedFiles &inFiles)
{
    QStringList targets;
    for (qsizetype i = 0; i < inFiles.size(); ++i) {
        if (inFiles.isHeld(i))
            targets << inFiles.at(i).target;
    }
    return targets;
}

// Whether inAccount's own open could make each change of inNames (the names still to be replaced
// and the removals) in inFolder: a staging folder gets into the folder only through an account
// that may write it, however that right was given, and such an account may rename over and remove
// any of its entries but where the sticky bit keeps it to its own
// (platform::entryNotItsToChange). ioFinding gets the entry in its way and that entry's owner.
KySaveFinding::Finisher accountFinishes(const FolderHandle &inFolder, uid_t inAccount, const QStringList &inNames,
                                        KySaveFinding &ioFinding)
{
    const QString name = platform::entryNotItsToChange(inFolder, inAccount, inNames);
    if (name.isEmpty())
        return KySaveFinding::kCanFinish;
    // An account the user namespace does not show has no entry known for its own, nor one known
    // for another's: its id is every unmapped account's. What privileges the superuser's account
    // has where it opens is not seen from here.
    if (!platform::mapsAccount(inAccount) || inAccount == 0)
        return KySaveFinding::kNotKnown;
    const Entry entry = inFolder.entry(name);
    ioFinding.inTheWay = name;
    if (entry.kind == Entry::kUnknown)
        return KySaveFinding::kNotKnown;
    ioFinding.inTheWayOwner = platform::shownAccountName(entry.owner);
    return KySaveFinding::kCannotFinish;
}

// Whether the file of inRename is in its place in inFolder: the entry at its target holds the very
// bytes the journal names (holdsTheJournalsBytes). nullopt where that cannot be told (it cannot be
// read).
std::optional<bool> isInItsPlace(const FolderHandle &inFolder, const KySaveJournal::Rename &inRename)
{
    const Entry entry = inFolder.entry(inRename.target);
    if (entry.kind == Entry::kUnknown)
        return std::nullopt;
    if (entry.kind != Entry::kRegular || entry.size != inRename.size)
        return false;
    if (inRename.digest.isEmpty())
        return entry.inode == inRename.inode;
    struct stat status {};
    QByteArray digest;
    int error = 0;
    const std::optional<bool> same = holdsTheJournalsBytes(inFolder, inRename.target, inRename, false, status, digest, error);
    // Something else at the name (a FIFO put there since) is no file of the save.
    return same || couldNotRead(error) ? same : std::optional<bool>(false);
}

// Records in ioFinding whether some of the capture's files are already the save of inJournal (a
// valid journal of this capture): a file in its place is the very one the journal names. A staged
// file gone from the staging folder says nothing by itself: it went into the capture, or nowhere
// (a staging folder moved in from a copy of the capture lacks what the copy took). A file gone
// says nothing of whose save removed it; a save renames every file (its journal names images)
// before it removes any, so one with a file in its place tells of itself that way.
// outPending gets the targets still to be replaced.
void recordProgress(const FolderHandle &inFolder, const FolderHandle &inStaging, const KySaveJournal &inJournal,
                    KySaveFinding &ioFinding, QStringList *outPending = nullptr)
{
    bool known = true;
    bool done = false;
    for (const KySaveJournal::Rename &rename : inJournal.renames) {
        const Entry::Kind staged = inStaging.entry(rename.staged).kind;
        if (staged == Entry::kUnknown) {
            known = false;
        } else if (staged == Entry::kAbsent) {
            const std::optional<bool> inPlace = isInItsPlace(inFolder, rename);
            if (!inPlace)
                known = false;
            else if (*inPlace)
                done = true;
        } else if (outPending) {
            *outPending << rename.target;
        }
    }
    // One file known to be the save's is enough to say so.
    ioFinding.partlyDone = done;
    ioFinding.progressKnown = known || done;
}

// Whether the calling thread may remove the staging folder inStaging of inFolder with what it
// holds: the capture folder lets it remove that entry, the staging folder lets it remove each of
// its own, and the system lets every one of them be changed.
bool openerMayRemove(const FolderHandle &inFolder, const FolderHandle &inStaging)
{
    const QString name = nameOf(inStaging);
    const std::optional<QStringList> names = inStaging.names();
    if (!names || !platform::mayWrite(inFolder.path()) || !platform::mayWrite(inStaging.path())
        || !platform::entryNotItsToChange(inFolder, ::geteuid(), {name}, true).isEmpty()
        || !platform::entryNotItsToChange(inStaging, ::geteuid(), *names, true).isEmpty()
        || platform::refusesEveryChange(inFolder.fd(), name))
        return false;
    return std::none_of(names->cbegin(), names->cend(),
                        [&inStaging](const QString &inName) { return platform::refusesEveryChange(inStaging.fd(), inName); });
}

// Another account's save, which the opening account does not carry out: whose it is, and as far as
// its journal (inJournalBytes, none where it could not be read) tells without holding its files,
// whether some of it is in place and whether that account could finish it.
KySaveFinding anotherAccountsSave(const FolderHandle &inFolder, const FolderHandle &inStaging, uid_t inAccount,
                                  const QByteArray *inJournalBytes)
{
    KySaveFinding finding = KySaveFinding::Of(KySaveFinding::kAnotherAccountsSave, inStaging.path());
    finding.account = platform::shownAccountName(inAccount);
    finding.whoseNotKnown = whoseNotKnown(inAccount);
    finding.openerMayRemove = openerMayRemove(inFolder, inStaging);
    KySaveJournal journal;
    if (!inJournalBytes || !KySaveJournal::Parse(*inJournalBytes, journal) || !journal.check(inFolder).isEmpty())
        return finding;
    QStringList pending;
    recordProgress(inFolder, inStaging, journal, finding, &pending);
    finding.accountFinishes = accountFinishes(inFolder, inAccount, pending + journal.removals, finding);
    return finding;
}

// What of inTargets (to be replaced) and inRemovals in inFolder the calling thread may not replace
// or remove: in a folder with the sticky bit, another account's entry (kOthersEntry), one that
// cannot be looked at (kCannotBeRead, never known replaced), or, where the thread's own account
// is one its user namespace does not show, one whose owner it does not show either
// (kAccountNotShown: it may be anybody's); anywhere, one the system lets no account change
// (kRefusedRename, kRefusedRemoval). A finding of no kind where there is none.
KySaveFinding entryInTheWay(const FolderHandle &inFolder, const QStringList &inTargets, const QStringList &inRemovals)
{
    const QString name = platform::entryNotItsToChange(inFolder, ::geteuid(), inTargets + inRemovals, true);
    if (name.isEmpty()) {
        for (const QString &target : inTargets) {
            if (platform::refusesEveryChange(inFolder.fd(), target))
                return KySaveFinding::Of(KySaveFinding::kRefusedRename, target, EPERM);
        }
        for (const QString &removal : inRemovals) {
            if (platform::refusesEveryChange(inFolder.fd(), removal))
                return KySaveFinding::Of(KySaveFinding::kRefusedRemoval, removal, EPERM);
        }
        return KySaveFinding();
    }
    errno = 0;
    const Entry entry = inFolder.entry(name);
    if (entry.kind == Entry::kUnknown)
        return KySaveFinding::Of(KySaveFinding::kCannotBeRead, name, errno);
    if (!platform::callerIsShown() && !platform::mapsAccount(entry.owner)) {
        // Not shown for want of a descriptor now: that is what is told, as the open tells it.
        if (const std::optional<KySaveFinding> notRead = mapsNotReadNow())
            return *notRead;
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: whose %1 is cannot be told in a folder with the "
                                                        "sticky bit: the program's own account is not shown here")
                                             .arg(inFolder.pathOf(name));
        return KySaveFinding::Of(KySaveFinding::kAccountNotShown, name);
    }
    KySaveFinding finding = KySaveFinding::Of(KySaveFinding::kOthersEntry, name);
    finding.account = platform::shownAccountName(entry.owner);
    qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is the entry of %2 in a folder with the sticky bit")
                                         .arg(inFolder.pathOf(name), platform::accountName(entry.owner));
    return finding;
}

// Removes the committed journal of a save that changed nothing, so that its staging may go; false
// (logged) where it stays.
bool takeBackJournal(const FolderHandle &inStaging)
{
    int error = 0;
    if (inStaging.remove(KySaveJournal::kFileName) && inStaging.sync(&error))
        return true;
    qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot take back %1; the next open finds it")
                                         .arg(inStaging.pathOf(KySaveJournal::kFileName));
    return false;
}

// Renames the held files of inFiles that are still staged into inFolder, then removes the
// journal's removals (inRemovals); removals done before a cut-off are skipped. Each staged file is
// renamed only while its name still holds the very file that was checked (the open one), and
// what arrived is looked at again: anything else put there meanwhile stops the roll-forward. A
// removal counts as done only where the entry is known to be gone. True when all are done;
// otherwise outRefusal names the refused one (kRefusedRename or kRefusedRemoval) and the system's
// answer (0 where it gave none), and outChanged says whether anything in inFolder was changed
// before.
bool rollForward(const FolderHandle &inFolder, const FolderHandle &inStaging, const KyStagedFiles &inFiles,
                 const QStringList &inRemovals, const KyCutOffSave::Reached &inReached, KySaveFinding &outRefusal,
                 bool &outChanged)
{
    outChanged = false;
    KySaveFinding::Kind kind = KySaveFinding::kRefusedRename;
    const auto refused = [&](const QString &inEntry, int inError) {
        outRefusal = KySaveFinding::Of(kind, inEntry, inError);
        return false;
    };
    const auto reached = [&inReached](KyCaptureSave::Step inStep, const QString &inPath) {
        if (inReached)
            inReached(inStep, inPath);
    };
    for (qsizetype i = 0; i < inFiles.size(); ++i) {
        if (!inFiles.isHeld(i))
            continue;
        const KyStagedFiles::File &file = inFiles.at(i);
        if (!inFiles.isStagedWhole(i, inStaging.entry(file.staged))) {
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no longer the file that was checked")
                                                 .arg(inStaging.pathOf(file.staged));
            return refused(stagingEntry(inStaging, file.staged), 0);
        }
        int error = 0;
        if (!inStaging.renameTo(file.staged, inFolder, file.target, &error)) {
            FileUtility::NoteWriteError(error);
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot rename %1 to %2: %3")
                                                 .arg(inStaging.pathOf(file.staged), inFolder.pathOf(file.target),
                                                      systemText(error));
            return refused(file.target, error);
        }
        outChanged = true;
        // Nothing ties the rename to the look before it: a file put at the staged name in between
        // (by whoever may write the staging folder) went in instead. It goes back where it came
        // from, and the journal stays: the save's own file is gone, and the capture is not whole.
        if (!inFiles.isHeldFile(i, inFolder.entry(file.target))) {
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 took another file's place; taken back")
                                                 .arg(inFolder.pathOf(file.target));
            if (!inFolder.renameNoReplace(file.target, inStaging, file.staged, &error))
                qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot take %1 back: %2")
                                                     .arg(inFolder.pathOf(file.target), systemText(error));
            return refused(stagingEntry(inStaging, file.staged), 0);
        }
        reached(KyCaptureSave::kStep_Rename, inFolder.pathOf(file.target));
    }
    kind = KySaveFinding::kRefusedRemoval;
    for (const QString &name : inRemovals) {
        const Entry::Kind there = inFolder.entry(name).kind;
        if (there == Entry::kAbsent)
            continue;
        if (there == Entry::kUnknown || !inFolder.remove(name)) {
            const int error = there == Entry::kUnknown ? 0 : errno;
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1: %2")
                                                 .arg(inFolder.pathOf(name), systemText(error));
            return refused(name, error);
        }
        outChanged = true;
        reached(KyCaptureSave::kStep_Remove, inFolder.pathOf(name));
    }
    return true;
}

// Syncs the folder a roll-forward changed; false (noted, logged) when the new names may not be on
// the disk: the journal must stay.
bool syncRolledForward(const FolderHandle &inFolder)
{
    int error = 0;
    if (inFolder.sync(&error))
        return true;
    FileUtility::NoteWriteError(error);
    qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot flush %1 (%2); its journal stays")
                                         .arg(inFolder.path(), systemText(error));
    return false;
}

} // namespace

const QString KyCutOffSave::kOwnerProbeName = QStringLiteral("owner.probe");

KySaveFinding KyCutOffSave::Unreadable(const FolderHandle &inFolder, const QString &inName, int inError)
{
    // Whose it is by its owner alone: nothing can be made in a folder that cannot be opened to see
    // whether the file system keeps one owner (where every account could open it anyway).
    const Entry staging = inFolder.entry(inName);
    if (staging.kind == Entry::kFolder && !platform::isCallersOwn(staging.owner) && !ownerNotToldNow(staging.owner)) {
        KySaveFinding finding = KySaveFinding::Of(KySaveFinding::kAnotherAccountsSave, inFolder.pathOf(inName));
        finding.account = platform::shownAccountName(staging.owner);
        finding.whoseNotKnown = whoseNotKnown(staging.owner);
        return finding;
    }
    return KySaveFinding::Of(KySaveFinding::kCannotBeRead, inName, inError);
}

KyCutOffSave::Outcome KyCutOffSave::Finish(const FolderHandle &inFolder, const FolderHandle &inStaging,
                                           const Reached &inReached, KySaveFinding &outFinding)
{
    const auto unfinished = [&outFinding](const KySaveFinding &inFinding) {
        outFinding = inFinding;
        return kUnfinished;
    };
    // Whose save it is: its staging folder's owner's, as nobody but its owner, or who may override
    // that owner, may rename out of it.
    const Entry staging = inStaging.status();
    if (staging.kind != Entry::kFolder)
        return unfinished(
            KySaveFinding::Of(KySaveFinding::kCannotBeRead, nameOf(inStaging), errno));
    const uid_t account = staging.owner;

    // Its journal. Without one it was cut off before its commit, and changed nothing of the capture.
    QByteArray bytes;
    errno = 0;
    const KySaveJournal::Read read = KySaveJournal::ReadFile(inStaging, bytes);
    const int readError = errno;
    if (read == KySaveJournal::kAbsent)
        return kNoJournal;
    // On a file system that keeps no entry's maker as owner, every entry shows the one owner:
    // there owners tell nothing of whose an entry is, and every account may do what it may.
    const bool callersOwn = platform::isCallersOwn(staging.owner);
    const bool oneOwner = !callersOwn && platform::showsOneOwner(inStaging, kOwnerProbeName);
    const bool own = callersOwn || oneOwner;
    if (!own) {
        if (const std::optional<KySaveFinding> notTold = ownerNotToldNow(staging.owner))
            return unfinished(*notTold);
    }
    const auto isTheSavers = [&](uid_t inOwner) { return oneOwner || platform::isSameAccount(inOwner, account); };
    // Another account's, opened by one who may not override that account, is only looked at.
    if (!own && !platform::overridesOwnerOf(staging.owner, staging.group))
        return unfinished(anotherAccountsSave(inFolder, inStaging, account, read == KySaveJournal::kRead ? &bytes : nullptr));
    const QString journalEntry = stagingEntry(inStaging, KySaveJournal::kFileName);
    if (read == KySaveJournal::kRefused) {
        if (couldNotRead(readError))
            return unfinished(KySaveFinding::Of(KySaveFinding::kCannotBeRead, journalEntry, readError));
        return unfinished(KySaveFinding::Of(KySaveFinding::kForeignJournal, journalEntry));
    }
    KySaveJournal journal;
    if (!KySaveJournal::Parse(bytes, journal) || !journal.check(inFolder).isEmpty()) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is not a journal of a save of %2")
                                             .arg(inStaging.pathOf(KySaveJournal::kFileName), inFolder.path());
        return unfinished(KySaveFinding::Of(KySaveFinding::kForeignJournal, journalEntry));
    }
    const Entry journalFile = inStaging.entry(KySaveJournal::kFileName);
    if (journalFile.kind != Entry::kRegular || !isTheSavers(journalFile.owner))
        return unfinished(KySaveFinding::Of(KySaveFinding::kForeignJournal, journalEntry));

    // From here on the journal is the save's: what is found says how much of it is in place.
    const auto unfinishedSave = [&](KySaveFinding inFinding) {
        recordProgress(inFolder, inStaging, journal, inFinding);
        return unfinished(inFinding);
    };

    // Its files, held from here until they are in their places.
    KyStagedFiles files;
    KySaveFinding found;
    if (!pendingRenames(inFolder, inStaging, journal, files, found))
        return unfinishedSave(found);
    // A file of the journal not held is in its place already, its bytes checked.
    const bool someInPlace = heldTargets(files).size() < files.size();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!files.isHeld(i))
            continue;
        // The superuser's save gives each file the owner of the file it replaces; nobody else's
        // staged file is of another owner than its staging folder.
        const Entry staged = files.heldStatus(i);
        if (staged.kind != Entry::kRegular || (!isTheSavers(staged.owner) && !platform::isSameAccount(account, 0)))
            return unfinishedSave(
                KySaveFinding::Of(KySaveFinding::kStagedFileAltered, stagingEntry(inStaging, files.at(i).staged)));
    }

    // Another account's save, opened by one who may override it: only as far as that account could
    // have made each change itself.
    if (!own) {
        KySaveFinding finding = KySaveFinding::Of(KySaveFinding::kAnotherAccountsSave, inStaging.path());
        finding.account = platform::shownAccountName(account);
        finding.openerMayRemove = openerMayRemove(inFolder, inStaging);
        finding.accountFinishes = accountFinishes(inFolder, account, heldTargets(files) + journal.removals, finding);
        finding.byAdministrator = true;
        if (finding.accountFinishes != KySaveFinding::kCanFinish)
            return unfinishedSave(finding);
    }

    // The rest as a save does it.
    KySaveFinding refusal;
    switch (Install(inFolder, inStaging, files, journal.removals, someInPlace, {}, inReached, refusal)) {
    case kInPlace:
        break;
    case kInPlaceNotSynced:
        return kFinishedJournalKept;
    case kLeftAsItWas:
        refusal.takenBack = true;
        refusal.progressKnown = true;
        outFinding = refusal;
        return kTakenBack;
    case kStopped:
        return unfinishedSave(refusal);
    }
    // Every file is in its place and on the disk: the capture is whole.
    if (!inStaging.remove(KySaveJournal::kFileName)) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1")
                                             .arg(inStaging.pathOf(KySaveJournal::kFileName));
        return kFinishedJournalKept;
    }
    return kFinished;
}

KyCutOffSave::Installed KyCutOffSave::Install(const FolderHandle &inFolder, const FolderHandle &inStaging,
                                              const KyStagedFiles &inFiles, const QStringList &inRemovals,
                                              bool inSomeInPlace, const std::function<bool()> &inCommit,
                                              const Reached &inReached, KySaveFinding &outRefusal)
{
    bool committed = !inCommit;
    // Refused while nothing of the save is in place: the capture is as it was, and a journal would
    // leave a save that no open can finish. The save takes itself back.
    const auto refused = [&](const KySaveFinding &inRefusal, bool inNothingChanged) {
        outRefusal = inRefusal;
        if (!committed)
            return kLeftAsItWas;
        return inNothingChanged && !inSomeInPlace && takeBackJournal(inStaging) ? kLeftAsItWas : kStopped;
    };
    // What the system is known to refuse is found before the first rename: a rename refused
    // part-way would leave the capture mixed.
    if (const KySaveFinding inTheWay = entryInTheWay(inFolder, heldTargets(inFiles), inRemovals);
        inTheWay.kind != KySaveFinding::kNone)
        return refused(inTheWay, true);
    if (inCommit && !inCommit())
        return refused(KySaveFinding(), true);
    committed = true;
    KySaveFinding refusal;
    bool changed = false;
    if (!rollForward(inFolder, inStaging, inFiles, inRemovals, inReached, refusal, changed))
        // Only the system's refusal is known to have left the file where it was.
        return refused(refusal, !changed && refusal.error != 0);
    return syncRolledForward(inFolder) ? kInPlace : kInPlaceNotSynced;
}
