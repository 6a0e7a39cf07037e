#include "document/kycutoffsave.h"

#include "core/fileutility.h"
#include "core/kysha256.h"
#include "document/kycapturesave.h"
#include "document/kysavejournal.h"
#include "document/kystagedfiles.h"
#include "platform/accountname.h"
#include "platform/logcategories.h"
#include "platform/ownerrights.h"

#include <QDebug>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FolderHandle;
using Entry = platform::FolderHandle::Entry;

namespace {

QString stagingEntry(const QString &inName)
{
    return KyCaptureSave::StagingName() + QLatin1Char('/') + inName;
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
            outFinding = KySaveFinding::Of(KySaveFinding::kCannotBeRead, stagingEntry(rename.staged), errno);
            return false;
        }
        const bool isStaged = stagedEntry.kind != Entry::kAbsent;
        const Entry entry = isStaged ? stagedEntry : inFolder.entry(rename.target);
        // Still staged, it must be the save's own file: nothing else's bytes, and no other name
        // (the open below takes it only with one link, seen on the very file it holds). A journal
        // of an earlier version has no digest: its promise holds only where its files still are
        // the inodes it names, in the folder it was written in.
        const bool whole = entry.kind == Entry::kRegular && entry.size == rename.size
                           && (!rename.digest.isEmpty() || entry.inode == rename.inode);
        if (!whole) {
            // Either way it is the staged file that is missing: gone, or not what was staged.
            outFinding = KySaveFinding::Of(KySaveFinding::kStagedFileAltered, stagingEntry(rename.staged));
            qCDebug(lcDocument).noquote()
                << QStringLiteral("KyCaptureSave: %1 is neither staged whole nor in its place").arg(rename.target);
            return false;
        }
        stillStaged << isStaged;
        outFiles.append(rename.staged, rename.target);
    }
    for (qsizetype i = 0; i < inJournal.renames.size(); ++i) {
        const KySaveJournal::Rename &rename = inJournal.renames.at(i);
        struct stat status {};
        errno = 0;
        const int fd = stillStaged.at(i) ? inStaging.openFile(rename.staged, O_RDONLY, true, &status)
                       : rename.digest.isEmpty() ? -1
                                                 : inFolder.openFile(rename.target, O_RDONLY, false, &status);
        const int openError = fd < 0 ? errno : 0;
        QByteArray digest;
        if (fd >= 0 && !rename.digest.isEmpty())
            digest = digestOf(fd);
        const int readError = fd >= 0 && !rename.digest.isEmpty() && digest.isEmpty() ? (errno != 0 ? errno : EIO) : 0;
        const bool checked = (fd < 0 && !stillStaged.at(i) && rename.digest.isEmpty())
                             || (fd >= 0 && qint64(status.st_size) == rename.size
                                 && (rename.digest.isEmpty() ? quint64(status.st_ino) == rename.inode
                                                             : QString::fromLatin1(digest) == rename.digest));
        if (!checked) {
            if (fd >= 0)
                ::close(fd);
            // A second name of the file (the open takes a staged file only with one link), or a
            // system that would not let it be read, is told for what it is.
            const int error = openError != 0 ? openError : readError;
            const KySaveFinding::Kind kind = error == EMLINK       ? KySaveFinding::kStagedFileLinked
                                             : couldNotRead(error) ? KySaveFinding::kCannotBeRead
                                                                   : KySaveFinding::kStagedFileAltered;
            outFinding = KySaveFinding::Of(kind, stagingEntry(rename.staged), kind == KySaveFinding::kCannotBeRead ? error : 0);
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 cannot be taken as staged (%2)")
                                                 .arg(outFinding.entry, error != 0 ? systemText(error)
                                                                                   : QStringLiteral("its bytes differ"));
            return false;
        }
        if (!stillStaged.at(i)) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        KySafeFile::Written written;
        written.digestHex = digest;
        written.size = qint64(status.st_size);
        written.device = status.st_dev;
        written.inode = quint64(status.st_ino);
        outFiles.hold(i, fd, written);
    }
    return true;
}

// Whether the capture folder shows that inAccount could make each change the journal names
// itself: a staging folder gets into the folder only through an account that may write it,
// however that right was given, and such an account may rename over and remove any of its
// entries but where the sticky bit keeps it to its own (platform::entryNotItsToChange). inTargets
// are the names still to be replaced.
bool folderShowsItsRight(const FolderHandle &inFolder, uid_t inAccount, const QStringList &inTargets,
                         const QStringList &inRemovals)
{
    return platform::entryNotItsToChange(inFolder, inAccount, inTargets + inRemovals).isEmpty();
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

// Records in ioFinding whether some of the capture's files are already the save of inJournal (a
// valid journal of this capture): a staged file gone from the staging folder went into its place,
// a removal that is done is gone. outPending gets the targets still to be replaced.
void recordProgress(const FolderHandle &inFolder, const FolderHandle &inStaging, const KySaveJournal &inJournal,
                    KySaveFinding &ioFinding, QStringList *outPending = nullptr)
{
    bool known = true;
    bool done = false;
    for (const KySaveJournal::Rename &rename : inJournal.renames) {
        const Entry::Kind staged = inStaging.entry(rename.staged).kind;
        if (staged == Entry::kUnknown)
            known = false;
        else if (staged == Entry::kAbsent)
            done = true;
        else if (outPending)
            *outPending << rename.target;
    }
    for (const QString &name : inJournal.removals) {
        const Entry::Kind kind = inFolder.entry(name).kind;
        if (kind == Entry::kUnknown)
            known = false;
        else if (kind == Entry::kAbsent)
            done = true;
    }
    // One file known to be the save's is enough to say so.
    ioFinding.partlyDone = done;
    ioFinding.progressKnown = known || done;
}

// Another account's save, which the opening account does not carry out: whose it is, and as far as
// its journal (inJournalBytes, none where it could not be read) tells without holding its files,
// whether some of it is in place and whether that account could finish it.
KySaveFinding anotherAccountsSave(const FolderHandle &inFolder, const FolderHandle &inStaging, uid_t inAccount,
                                  const QByteArray *inJournalBytes)
{
    KySaveFinding finding = KySaveFinding::Of(KySaveFinding::kAnotherAccountsSave, inFolder.pathOf(KyCaptureSave::StagingName()));
    finding.account = platform::accountName(inAccount);
    KySaveJournal journal;
    if (!inJournalBytes || !KySaveJournal::Parse(*inJournalBytes, journal) || !journal.check(inFolder).isEmpty())
        return finding;
    QStringList pending;
    recordProgress(inFolder, inStaging, journal, finding, &pending);
    finding.accountCanFinish = inAccount == 0 || folderShowsItsRight(inFolder, inAccount, pending, journal.removals);
    return finding;
}

} // namespace

KySaveFinding KyCutOffSave::Unreadable(const FolderHandle &inFolder, const QString &inName, int inError)
{
    const Entry staging = inFolder.entry(inName);
    if (staging.kind == Entry::kFolder && staging.owner != ::geteuid()) {
        KySaveFinding finding = KySaveFinding::Of(KySaveFinding::kAnotherAccountsSave, inFolder.pathOf(inName));
        finding.account = platform::accountName(staging.owner);
        return finding;
    }
    return KySaveFinding::Of(KySaveFinding::kCannotBeRead, inName, inError);
}

KyCutOffSave::Outcome KyCutOffSave::Finish(const FolderHandle &inFolder, const FolderHandle &inStaging,
                                           KySaveFinding &outFinding)
{
    const auto unfinished = [&outFinding](const KySaveFinding &inFinding) {
        outFinding = inFinding;
        return kUnfinished;
    };
    // Whose save it is: its staging folder's owner's, as nobody but its owner may rename out of it.
    const Entry staging = inStaging.status();
    if (staging.kind != Entry::kFolder)
        return unfinished(KySaveFinding::Of(KySaveFinding::kCannotBeRead, KyCaptureSave::StagingName(), errno));
    const uid_t account = staging.owner;
    const bool own = account == ::geteuid();

    // Its journal. Without one it was cut off before its commit, and changed nothing of the capture.
    QByteArray bytes;
    errno = 0;
    const KySaveJournal::Read read = KySaveJournal::ReadFile(inStaging, bytes);
    const int readError = errno;
    if (read == KySaveJournal::kAbsent)
        return kNoJournal;
    // Another account's, opened by anybody but the superuser, is only looked at.
    if (!own && ::geteuid() != 0)
        return unfinished(anotherAccountsSave(inFolder, inStaging, account, read == KySaveJournal::kRead ? &bytes : nullptr));
    if (read == KySaveJournal::kRefused) {
        if (couldNotRead(readError))
            return unfinished(KySaveFinding::Of(KySaveFinding::kCannotBeRead, stagingEntry(KySaveJournal::kFileName), readError));
        return unfinished(KySaveFinding::Of(KySaveFinding::kForeignJournal, stagingEntry(KySaveJournal::kFileName)));
    }
    KySaveJournal journal;
    if (!KySaveJournal::Parse(bytes, journal) || !journal.check(inFolder).isEmpty()) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is not a journal of a save of %2")
                                             .arg(inStaging.pathOf(KySaveJournal::kFileName), inFolder.path());
        return unfinished(KySaveFinding::Of(KySaveFinding::kForeignJournal, stagingEntry(KySaveJournal::kFileName)));
    }
    const Entry journalEntry = inStaging.entry(KySaveJournal::kFileName);
    if (journalEntry.kind != Entry::kRegular || journalEntry.owner != account)
        return unfinished(KySaveFinding::Of(KySaveFinding::kForeignJournal, stagingEntry(KySaveJournal::kFileName)));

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
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!files.isHeld(i))
            continue;
        // The superuser's save gives each file the owner of the file it replaces; nobody else's
        // staged file is of another owner than its staging folder.
        const Entry staged = files.heldStatus(i);
        if (staged.kind != Entry::kRegular || (staged.owner != account && account != 0))
            return unfinishedSave(KySaveFinding::Of(KySaveFinding::kStagedFileAltered, stagingEntry(files.at(i).staged)));
    }

    // Another account's save, opened by the superuser: only as far as that account could have made
    // each change itself.
    if (!own && !folderShowsItsRight(inFolder, account, heldTargets(files), journal.removals)) {
        KySaveFinding finding = KySaveFinding::Of(KySaveFinding::kAnotherAccountsSave, inFolder.pathOf(KyCaptureSave::StagingName()));
        finding.account = platform::accountName(account);
        finding.accountCanFinish = false;
        return unfinishedSave(finding);
    }

    // The roll-forward.
    QString entry;
    int error = 0;
    if (!RollForward(inFolder, inStaging, files, journal.removals, entry, &error))
        return unfinishedSave(KySaveFinding::Of(KySaveFinding::kRefusedRename, entry, error));
    // Every file is in its place: the capture is whole, and its journal stays only until the new
    // names are known to be on the disk.
    if (!SyncRolledForward(inFolder))
        return kFinishedJournalKept;
    if (!inStaging.remove(KySaveJournal::kFileName)) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1")
                                             .arg(inStaging.pathOf(KySaveJournal::kFileName));
        return kFinishedJournalKept;
    }
    return kFinished;
}

bool KyCutOffSave::RollForward(const FolderHandle &inFolder, const FolderHandle &inStaging, const KyStagedFiles &inFiles,
                               const QStringList &inRemovals, QString &outEntry, int *outError, bool *outChanged)
{
    bool changed = false;
    const auto refused = [&](const QString &inEntry, int inError) {
        outEntry = inEntry;
        if (outError)
            *outError = inError;
        if (outChanged)
            *outChanged = changed;
        return false;
    };
    for (qsizetype i = 0; i < inFiles.size(); ++i) {
        if (!inFiles.isHeld(i))
            continue;
        const KyStagedFiles::File &file = inFiles.at(i);
        if (!inFiles.isStagedWhole(i, inStaging.entry(file.staged))) {
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no longer the file that was checked")
                                                 .arg(inStaging.pathOf(file.staged));
            return refused(stagingEntry(file.staged), 0);
        }
        int error = 0;
        if (!inStaging.renameTo(file.staged, inFolder, file.target, &error)) {
            FileUtility::NoteWriteError(error);
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot rename %1 to %2: %3")
                                                 .arg(inStaging.pathOf(file.staged), inFolder.pathOf(file.target),
                                                      systemText(error));
            return refused(file.target, error);
        }
        changed = true;
        // Nothing ties the rename to the look before it: a file put at the staged name in between
        // (by whoever may write the staging folder) went in instead. It goes back where it came
        // from, and the journal stays: the save's own file is gone, and the capture is not whole.
        if (!inFiles.isHeldFile(i, inFolder.entry(file.target))) {
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 took another file's place; taken back")
                                                 .arg(inFolder.pathOf(file.target));
            if (!inFolder.renameNoReplace(file.target, inStaging, file.staged, &error))
                qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot take %1 back: %2")
                                                     .arg(inFolder.pathOf(file.target), systemText(error));
            return refused(stagingEntry(file.staged), 0);
        }
        KyCaptureSave::Reached(KyCaptureSave::kStep_Rename, inFolder.pathOf(file.target));
    }
    for (const QString &name : inRemovals) {
        const Entry::Kind kind = inFolder.entry(name).kind;
        if (kind == Entry::kAbsent)
            continue;
        if (kind == Entry::kUnknown || !inFolder.remove(name)) {
            const int error = kind == Entry::kUnknown ? 0 : errno;
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1: %2")
                                                 .arg(inFolder.pathOf(name), systemText(error));
            return refused(name, error);
        }
        changed = true;
        KyCaptureSave::Reached(KyCaptureSave::kStep_Remove, inFolder.pathOf(name));
    }
    if (outChanged)
        *outChanged = changed;
    return true;
}

bool KyCutOffSave::SyncRolledForward(const FolderHandle &inFolder)
{
    int error = 0;
    if (inFolder.sync(&error))
        return true;
    FileUtility::NoteWriteError(error);
    qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot flush %1 (%2); its journal stays")
                                         .arg(inFolder.path(), systemText(error));
    return false;
}
