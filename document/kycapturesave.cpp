#include "document/kycapturesave.h"

#include "core/fileutility.h"
#include "core/kysafefile.h"
#include "document/kycapturefiles.h"
#include "document/kycutoffsave.h"
#include "document/kysavejournal.h"
#include "document/kystagedfiles.h"
#include "document/kystagingrecord.h"
#include "platform/accesslist.h"
#include "platform/accountname.h"
#include "platform/capturelock.h"
#include "platform/ownerrights.h"
#include "platform/pathnames.h"
#include "platform/safefileops.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FolderHandle;
using platform::parentOf;
using Entry = platform::FolderHandle::Entry;

namespace {

const QString kStagingName = QStringLiteral(".ky-saving");

std::atomic<KyCaptureSave::StepHook> g_stepHook{nullptr};

void reached(KyCaptureSave::Step inStep, const QString &inPath)
{
    if (const KyCaptureSave::StepHook hook = g_stepHook.load())
        hook(inStep, inPath);
}

// Something (a folder, a file, a link) is at the path, or it cannot be looked at: either way it
// is not ours to assume away.
bool occupied(const QString &inPath)
{
    return FolderHandle::EntryAt(inPath).kind != Entry::kAbsent;
}

QString nameOf(const QString &inPath)
{
    return inPath.section(QLatin1Char('/'), -1);
}

// A staging folder holds one file per file of a save and their temporaries.
constexpr int kMaxStagingEntries = 256;

// The name a staged file has, or a whole-file temporary of one (the name and six letters; on a
// medium without unnamed temporary files a write cut off leaves one).
bool isStagedName(const QString &inName, QString *outFileName = nullptr)
{
    static const QRegularExpression staged(QRegularExpression::anchoredPattern(
        QStringLiteral("([^/]+\\.(tif|jpg|csv|pdf))(\\.[A-Za-z0-9]{6})?")));
    const QRegularExpressionMatch match = staged.match(inName);
    if (match.hasMatch() && outFileName)
        *outFileName = match.captured(1);
    return match.hasMatch();
}

// Which staging folders may go, and what in them: a staging folder is provably one a save of this
// program made by its record (KyStagingRecord); for a folder beside a capture (beside) it must name
// that capture (capture, compared as exFAT and vfat compare names), and with saveId set it must be
// that save's. A staging folder inside a capture that an earlier version left has no record: it
// is the program's only when every file in it is one a save of that capture writes (legacyImages:
// the capture's images) or a temporary of one or of its journal.
struct StagingProof
{
    QString capture;
    bool beside = false;
    QByteArray saveId;
    QStringList legacyImages;
};

// Why the open staging folder inStaging is not provably a save's, with only files such a save
// writes into it (its record, its journal, committed or not, the staged files its record lists and
// their temporaries); empty when it is. outNames gets its entries, outRecord its record's state,
// and outEntry (when given) the entry that showed it somebody's: empty where none did (it cannot
// be read).
QString whyNotTheSaves(const FolderHandle &inStaging, const StagingProof &inProof, QStringList &outNames,
                       KyStagingRecord::State &outRecord, QString *outEntry = nullptr)
{
    const auto foreign = [outEntry](const QString &inName, const QString &inWhy) {
        if (outEntry)
            *outEntry = inName;
        return inWhy;
    };
    const std::optional<QStringList> listing = inStaging.names();
    if (!listing)
        return QStringLiteral("it cannot be read");
    outNames = *listing;
    const QStringList &names = outNames;
    if (names.size() > kMaxStagingEntries)
        return QStringLiteral("%1 entries").arg(names.size());
    QString capture;
    QByteArray saveId;
    QStringList listed;
    outRecord = KyStagingRecord::Read(inStaging, &capture, &saveId, &listed);
    switch (outRecord) {
    case KyStagingRecord::kValid:
        if (inProof.beside && capture.compare(inProof.capture, Qt::CaseInsensitive) != 0)
            return foreign(KyStagingRecord::kFileName, QStringLiteral("the record names \"%1\"").arg(capture));
        if (!inProof.saveId.isEmpty() && saveId != inProof.saveId)
            return foreign(KyStagingRecord::kFileName, QStringLiteral("the record is another save's"));
        break;
    case KyStagingRecord::kEmpty:
        // Cut off between making the record and writing it: nothing else was made yet.
        if (names.size() != 1 || !inProof.saveId.isEmpty())
            return foreign(KyStagingRecord::kFileName, QStringLiteral("an empty record"));
        break;
    case KyStagingRecord::kAbsent:
        if (inProof.beside || !inProof.saveId.isEmpty() || (!names.isEmpty() && inProof.legacyImages.isEmpty()))
            return foreign(names.value(0), QStringLiteral("no record"));
        break;
    case KyStagingRecord::kForeign:
        return foreign(KyStagingRecord::kFileName, QStringLiteral("a record the program did not write"));
    }
    static const QRegularExpression legacyJournal(
        QRegularExpression::anchoredPattern(QStringLiteral("journal\\.[A-Za-z0-9]{6}")));
    for (const QString &name : names) {
        const Entry entry = inStaging.entry(name);
        if (entry.kind != Entry::kRegular || entry.links > 1)
            return foreign(name, name);
        QString fileName;
        const bool bookkeeping = name == KyStagingRecord::kFileName || name == KySaveJournal::kFileName
                                 || name == KySaveJournal::kUncommittedName;
        // An open that looked at whose the save is may have been cut off before its entry went.
        const bool ownerProbe = name == KyCutOffSave::kOwnerProbeName && entry.size == 0;
        const bool ours =
            ownerProbe
            || (outRecord == KyStagingRecord::kAbsent
                    ? (isStagedName(name, &fileName) && KyCaptureFiles::IsSaveFileName(fileName, inProof.legacyImages))
                          || legacyJournal.match(name).hasMatch() || name == KySaveJournal::kFileName
                    : bookkeeping || (isStagedName(name, &fileName) && listed.contains(fileName)));
        if (!ours)
            return foreign(name, name);
    }
    return QString();
}

// Removes the staging folder inName of inParent only when it is provably one a save of this
// program made (inProof), and then only the files such a save writes into it. An empty folder goes
// whatever made it: removing it removes nothing of anyone's (a save cut off between making its
// staging folder and writing the record leaves one). Anything else there (another folder, a link,
// a FIFO, a file of another name) is somebody's, and the folder is left as it is. True when
// nothing is left at the name.
bool removeStagingFolder(const FolderHandle &inParent, const QString &inName, const StagingProof &inProof)
{
    const Entry::Kind kind = inParent.entry(inName).kind;
    if (kind == Entry::kAbsent)
        return true;
    const QString path = inParent.pathOf(inName);
    const auto refuse = [&path](const QString &inWhy) {
        qCDebug(lcDocument).noquote()
            << QStringLiteral("KyCaptureSave: %1 is not a staging folder of the program (%2); left alone").arg(path, inWhy);
        return false;
    };
    if (kind != Entry::kFolder)
        return refuse(QStringLiteral("no folder"));
    if (inParent.remove(inName, true))
        return true;
    const FolderHandle staging = inParent.openFolder(inName);
    QStringList names;
    KyStagingRecord::State record = KyStagingRecord::kAbsent;
    const QString why = whyNotTheSaves(staging, inProof, names, record);
    if (!why.isEmpty())
        return refuse(why);
    // The record goes last: a removal cut off half-way leaves a folder that still proves itself.
    for (const QString &name : std::as_const(names)) {
        if (name != KyStagingRecord::kFileName && !staging.remove(name))
            return refuse(QStringLiteral("%1 cannot be removed").arg(name));
    }
    if (record != KyStagingRecord::kAbsent && !staging.remove(KyStagingRecord::kFileName))
        return refuse(QStringLiteral("its record cannot be removed"));
    if (!inParent.remove(inName, true)) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(path);
        return false;
    }
    return true;
}

// What proves a staging folder beside the capture folder named inCapture a save's into it.
StagingProof besideProof(const QString &inCapture)
{
    return StagingProof{inCapture, true, {}, {}};
}

// What proves the staging folder inside the capture folder inFolder a save's.
StagingProof insideProof(const FolderHandle &inFolder)
{
    return StagingProof{nameOf(inFolder.path()), false, {}, KyCaptureFiles::CaptureFileNames(inFolder)};
}

QString stagingNameBeside(const QString &inCapture)
{
    return QLatin1Char('.') + inCapture + kStagingName;
}

// Removes the staging folder beside the capture folder inCapture of inParent that a save into a
// new folder of that name left, when it is provably that.
void removeStagingBeside(const FolderHandle &inParent, const QString &inCapture)
{
    const QString name = stagingNameBeside(inCapture);
    if (!inCapture.isEmpty() && inParent.isValid() && inParent.entry(name).kind != Entry::kAbsent)
        removeStagingFolder(inParent, name, besideProof(inCapture));
}

// The same for a capture folder's path: its parent is opened only when something is beside it.
void removeStagingBeside(const QString &inFolder)
{
    const QString beside = KyCaptureSave::StagingFolderBeside(inFolder);
    if (beside.isEmpty() || !occupied(beside))
        return;
    removeStagingBeside(FolderHandle::OpenResolved(parentOf(beside)), nameOf(inFolder));
}


// Removes the record a save into a new folder brought along when its staging folder took the
// capture's name: only a record of this program naming that capture (and, with inSaveId set,
// made by that save).
void removeOwnRecord(const FolderHandle &inFolder, const QString &inCapture, const QByteArray &inSaveId = QByteArray())
{
    QString capture;
    QByteArray saveId;
    if (KyStagingRecord::Read(inFolder, &capture, &saveId) != KyStagingRecord::kValid
        || capture.compare(inCapture, Qt::CaseInsensitive) != 0 || (!inSaveId.isEmpty() && saveId != inSaveId))
        return;
    if (!inFolder.remove(KyStagingRecord::kFileName))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove the record in %1").arg(inFolder.path());
}

// Completes or removes what earlier saves of the capture folder inFolder left, all of it in that
// very folder (and beside it, in inParent when given, else in the parent its path names); the
// caller holds its capture lock.
KyCaptureSave::Recovery recoverLocked(const FolderHandle &inFolder, KyCaptureSave::Finding *outFinding,
                                      const FolderHandle *inParent = nullptr)
{
    KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Clean;
    const QString capture = nameOf(inFolder.path());
    const auto unfinished = [&inFolder, outFinding, &recovery](const KyCaptureSave::Finding &inFinding) {
        // Kept: what is staged may be the only whole copy of the save.
        qCDebug(lcDocument).noquote()
            << QStringLiteral("KyCaptureSave: the save in %1 cannot be completed (finding %2, %3); everything is kept")
                   .arg(inFolder.path())
                   .arg(int(inFinding.kind))
                   .arg(inFinding.entry);
        if (outFinding)
            *outFinding = inFinding;
        recovery = KyCaptureSave::kRecovery_Unfinished;
    };
    const Entry::Kind kind = inFolder.entry(kStagingName).kind;
    if (kind == Entry::kFolder) {
        const FolderHandle staging = inFolder.openFolder(kStagingName);
        KyCaptureSave::Finding finding;
        // A staging folder that cannot be read may hold a journal: never taken for nothing.
        if (!staging.isValid())
            unfinished(KyCutOffSave::Unreadable(inFolder, kStagingName, errno));
        else {
            switch (KyCutOffSave::Finish(inFolder, staging, reached, finding)) {
            case KyCutOffSave::kTakenBack:
                // Whole, as it was before that save: the open goes on, and says what refused it.
                qCDebug(lcDocument).noquote()
                    << QStringLiteral("KyCaptureSave: the save in %1 was refused before any of its files was in place "
                                      "(finding %2, %3); taken back")
                           .arg(inFolder.path())
                           .arg(int(finding.kind))
                           .arg(finding.entry);
                if (outFinding)
                    *outFinding = finding;
                removeStagingFolder(inFolder, kStagingName, insideProof(inFolder));
                break;
            case KyCutOffSave::kNoJournal:
            case KyCutOffSave::kFinished:
                removeStagingFolder(inFolder, kStagingName, insideProof(inFolder));
                break;
            case KyCutOffSave::kFinishedJournalKept:
                break;
            case KyCutOffSave::kUnfinished:
                unfinished(finding);
                break;
            }
        }
    } else if (kind != Entry::kAbsent) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no folder; left alone")
                                             .arg(inFolder.pathOf(kStagingName));
    }
    if (inParent)
        removeStagingBeside(*inParent, capture);
    else
        removeStagingBeside(inFolder.path());
    removeOwnRecord(inFolder, capture);
    return recovery;
}

} // namespace

KyCaptureSave::KyCaptureSave(const QString &inFolder, Target inTarget)
    : mFolder(inFolder.isEmpty() ? QString() : FileUtility::AbsolutePath(inFolder)), mTarget(inTarget),
      mSaveId(KyStagingRecord::NewSaveId())
{
}

KyCaptureSave::~KyCaptureSave()
{
    drop();
}

QString KyCaptureSave::StagingFolderIn(const QString &inFolder)
{
    return FileUtility::AbsolutePath(inFolder) + QLatin1Char('/') + kStagingName;
}

QString KyCaptureSave::StagingFolderBeside(const QString &inFolder)
{
    const QString folder = FileUtility::AbsolutePath(inFolder);
    const QString name = nameOf(folder);
    if (name.isEmpty())
        return QString();
    const QString parent = parentOf(folder);
    return (parent == QLatin1String("/") ? QString() : parent) + QStringLiteral("/.") + name + kStagingName;
}

bool KyCaptureSave::IsStagingPath(const QString &inPath)
{
    // exFAT and vfat sticks take any case of the name for the same folder.
    const QStringList sections = FileUtility::AbsolutePath(inPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(sections.cbegin(), sections.cend(), [](const QString &inSection) {
        return inSection.endsWith(kStagingName, Qt::CaseInsensitive);
    });
}

KyCaptureSave::StepHook KyCaptureSave::SetStepHook(StepHook inHook)
{
    return g_stepHook.exchange(inHook);
}

QString KyCaptureSave::lockFilePath() const
{
    // The lock that failed names what failed: the folder or the lock file standing in for it.
    return mLock ? mLock->path() : platform::CaptureLock::ForFolder(mFolder)->path();
}

KyCaptureSave::Start KyCaptureSave::start(int inWaitMs)
{
    if (mStarted || mFolder.isEmpty())
        return kStarted;
    mFinding = Finding();
    mLock = platform::CaptureLock::ForFolder(mFolder);
    // A lock that cannot be had at all stops the save: run unlocked, two windows saving the
    // capture together could mix their files, and each would believe its own save went in.
    const platform::CaptureLock::Result locked = mLock->lock(inWaitMs);
    if (locked != platform::CaptureLock::kHeld) {
        mLockError = mLock->error();
        // Kept, unheld, after a failure so that lockFilePath() names what could not be locked.
        if (locked == platform::CaptureLock::kBusy)
            mLock.reset();
        return locked == platform::CaptureLock::kBusy ? kBusy : kLockFailed;
    }
    // A folder that is there is locked itself, and the save works in that very folder from here
    // on, through the descriptor the lock holds; the lock of a name means no folder has it yet.
    mNewFolder = mLock->folderDescriptor() < 0;
    if (!mNewFolder && mTarget == kNewFolderOnly) {
        // Made while the save waited for its lock (by another save into the same name, say):
        // nobody agreed to overwrite it, and nothing of it is touched, not even to recover it.
        mObstacle = KySaveObstacle(nameOf(mFolder), KySaveObstacle::kFolderTaken);
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: a folder was made at %1 meanwhile; not saved into")
                                             .arg(mFolder);
        release();
        return kFolderTaken;
    }
    if (!mNewFolder) {
        mCapture = FolderHandle::Duplicate(mLock->folderDescriptor(), mFolder);
        if (!mCapture.isValid()) {
            mLockError = errno;
            mLock->unlock();
            return kLockFailed;
        }
    }
    // The folder it lies in (or is to be made in), as the path leads there now: what the save does
    // beside the capture folder goes through this one descriptor. One that is not there yet is
    // made once the first file of a new folder is staged.
    mParent = FolderHandle::OpenResolved(parentOf(mFolder));
    if (!mNewFolder) {
        if (recoverLocked(mCapture, &mFinding, &mParent) == kRecovery_Unfinished) {
            release();
            return kUnfinished;
        }
    } else {
        removeStagingBeside(mParent, nameOf(mFolder));
    }
    removeLeftoversBeside();
    mStaging = mNewFolder ? StagingFolderBeside(mFolder) : StagingFolderIn(mFolder);
    mStagingMade = false;
    mStarted = true;
    return kStarted;
}

void KyCaptureSave::removeLeftoversBeside() const
{
    // A save into a new folder that was cut off before the folder took its name left its staging
    // beside it. Its own next save would remove it; most names are never saved again.
    if (!mParent.isValid())
        return;
    const QString parent = parentOf(mFolder);
    const QString ownStaging = stagingNameBeside(nameOf(mFolder));
    const QStringList names = mParent.names().value_or(QStringList());
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(kStagingName, Qt::CaseInsensitive))
            continue;
        const QString capture = name.mid(1, name.size() - 1 - kStagingName.size());
        if (capture.isEmpty() || name.compare(ownStaging, Qt::CaseInsensitive) == 0)
            continue;
        // A save of that name that runs holds its capture's lock: its staging is left to it, as
        // is one whose lock cannot be taken. It took the lock of the name, the folder not being
        // there then; a folder of that name that is there now has a lock of its own, which a
        // save that began after it appeared holds.
        const QString folder = platform::joinedPath(parent, capture);
        const auto named = platform::CaptureLock::ForNewFolder(folder);
        if (named->lock(0) != platform::CaptureLock::kHeld)
            continue;
        const auto own = QFileInfo(folder).isDir() ? platform::CaptureLock::ForFolder(folder) : nullptr;
        if (own && own->lock(0) != platform::CaptureLock::kHeld)
            continue;
        removeStagingFolder(mParent, name, besideProof(capture));
    }
}

bool KyCaptureSave::inPlace()
{
    // A folder moved away (or replaced) during the save: its path leads elsewhere or nowhere, and
    // the capture the user sees there is not the one being saved.
    if (mNewFolder || (mCapture.isAt(mFolder) && (!mStagingMade || mStagingFolder.isAt(mStaging))))
        return true;
    if (mObstacle.isEmpty())
        mObstacle = KySaveObstacle(nameOf(mFolder), KySaveObstacle::kFolderMoved);
    qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 no longer leads to the folder being saved").arg(mFolder);
    return false;
}

const FolderHandle &KyCaptureSave::stagingHolder() const
{
    return mNewFolder ? mParent : mCapture;
}

bool KyCaptureSave::openNewFolderParent()
{
    if (mParent.isValid())
        return true;
    const QString parent = parentOf(mFolder);
    if (!FileUtility::MakePathFor(parent))
        return false;
    mParent = FolderHandle::OpenResolved(parent);
    if (!mParent.isValid()) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    return true;
}

bool KyCaptureSave::makeStagingFolder()
{
    if (mStagingMade)
        return mStagingFolder.isValid();
    if (mNewFolder ? !openNewFolderParent() : !inPlace())
        return false;
    // Whatever is there already (a folder recovery left alone, a file, a link) is not ours to
    // write into. A capture folder is never made here: into a folder that is there, the staging
    // folder goes right into it, and a new one is made by its staging folder's rename.
    // A new folder's name taken since the save began is left to the no-replace rename that puts
    // the folder in place, which refuses it whenever it was taken.
    const FolderHandle &holder = stagingHolder();
    const QString name = nameOf(mStaging);
    const Entry::Kind there = holder.entry(name).kind;
    if (there == Entry::kFolder) {
        // Left by the start's clearing up (an empty one went there): what in it is somebody's.
        QStringList names;
        KyStagingRecord::State record = KyStagingRecord::kAbsent;
        QString content;
        const FolderHandle inUse = holder.openFolder(name);
        whyNotTheSaves(inUse, mNewFolder ? besideProof(nameOf(mFolder)) : insideProof(mCapture), names, record, &content);
        mObstacle = KySaveObstacle(name, KySaveObstacle::kFolderInUse, content).mayMove(KySaveObstacle::MayMoveFrom(holder.path(), name));
        // Told for what it is: an empty folder holds no files, and one that cannot be read may.
        if (const std::optional<QStringList> held = inUse.names(); !held)
            mObstacle.holding(KySaveObstacle::kNotKnown);
        else if (held->isEmpty())
            mObstacle.holding(KySaveObstacle::kHoldsNothing, platform::shownAccountName(holder.entry(name).owner));
        return false;
    }
    if (there != Entry::kAbsent) {
        mObstacle = KySaveObstacle(name, KySaveObstacle::kNotAFolder).mayMove(KySaveObstacle::MayMoveFrom(holder.path(), name));
        return false;
    }
    // Inside a capture folder, the staging folder is its saver's alone to change: made open to its
    // owner alone, whatever a default list or a umask would give, it is then opened to reading as
    // far as the capture folder is. Nobody else may put a file at a staged name, take the journal
    // away or move the folder into another capture; whoever may read the capture folder may read
    // what its unfinished save holds. A new folder's staging folder becomes the folder, made as
    // any new folder is.
    const mode_t mode = mNewFolder ? mode_t(0777) : mode_t(S_IRWXU);
    if (!holder.makeFolder(name, mode)) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    // Its name goes onto the disk before anything staged in it.
    int error = 0;
    const bool synced = holder.sync(&error);
    mStagingFolder = synced ? holder.openFolder(name) : FolderHandle();
    // Out of descriptors (EMFILE), say: the reason is the one the person is told.
    if (synced && !mStagingFolder.isValid())
        FileUtility::NoteWriteError(errno);
    int accessError = 0;
    if (!mNewFolder && mStagingFolder.isValid()
        && !platform::openFolderToReaders(mCapture.fd(), mStagingFolder.fd(), &accessError)) {
        FileUtility::NoteWriteError(accessError);
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: the rights of %1 cannot be given to %2 (%3)")
                                             .arg(mFolder, mStaging, QString::fromLocal8Bit(std::strerror(accessError)));
        mStagingFolder = FolderHandle();
        holder.remove(name, true);
        return false;
    }
    // The record comes first: whatever the save leaves from here on proves itself the save's.
    if (!synced || !mStagingFolder.isValid() || !KyStagingRecord::Write(mStagingFolder, nameOf(mFolder), mSaveId)) {
        if (!synced) {
            FileUtility::NoteWriteError(error);
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot flush %1").arg(holder.path());
        }
        mStagingFolder = FolderHandle();
        holder.remove(name, true);
        return false;
    }
    mStagingMade = true;
    reached(kStep_Staging, mStaging);
    return true;
}

void KyCaptureSave::removeStaging()
{
    // What the save staged is no longer its business once it goes: the files are let go first,
    // as a file system in user space keeps a removed file that is open under a hidden name.
    mStaged.clear();
    // Only the folder this save made goes: whatever was put at its name since is somebody's.
    const QString name = nameOf(mStaging);
    if (mStagingMade && !FolderHandle::IsSame(stagingHolder().entry(name), mStagingFolder.status()))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no longer the staging folder the save made; left alone")
                                             .arg(mStaging);
    else if (mStagingMade && !removeStagingFolder(stagingHolder(), name, StagingProof{nameOf(mFolder), mNewFolder, mSaveId, {}}))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(mStaging);
    mStagingFolder = FolderHandle();
    mStagingMade = false;
}

KyCaptureSave::Finding KyCaptureSave::finding() const
{
    return mFinding;
}

qsizetype KyCaptureSave::listFile(const QString &inPath)
{
    if (!mStarted || mJournalWritten || inPath.isEmpty() || mStaging.isEmpty())
        return -1;
    const QString path = FileUtility::AbsolutePath(inPath);
    if (parentOf(path) != mFolder || !inPlace())
        return -1;
    const QString name = nameOf(path);
    const qsizetype listed = mStaged.indexOf(name);
    if (listed >= 0)
        return listed;
    QString target = name;
    if (!mNewFolder) {
        // Through a link the file it names is replaced, as by every whole-file write; the rename
        // stays inside the capture folder.
        const QString replaced = KySafeFile::ReplacedFile(path);
        if (replaced != path) {
            const QFileInfo info(replaced);
            const QString canonicalFolder = QFileInfo(mFolder).canonicalFilePath();
            if (canonicalFolder.isEmpty() || QFileInfo(info.absolutePath()).canonicalFilePath() != canonicalFolder) {
                mObstacle = KySaveObstacle(name, KySaveObstacle::kLinkOut);
                return -1;
            }
            target = info.fileName();
        }
    }
    // Listed in the record before it exists: a staged file the record does not list is not ours.
    if (!makeStagingFolder() || !KyStagingRecord::AddName(mStagingFolder, name))
        return -1;
    return mStaged.append(name, target);
}

bool KyCaptureSave::reserveFile(const QString &inPath)
{
    return listFile(inPath) >= 0;
}

bool KyCaptureSave::stageFile(const QString &inPath, const Writer &inWrite)
{
    const qsizetype index = inWrite ? listFile(inPath) : -1;
    if (index < 0)
        return false;
    mStaged.release(index);
    const KyStagedFiles::File &staged = mStaged.at(index);
    // As in every whole-file write, a replaced file keeps its permissions, group and access list
    // (where the file system keeps them): the staged file is given them as it is made. A file the
    // save adds to the capture (its first report) takes those of the capture's images, so that
    // whoever may save the images may save it too.
    KySafeFile::Replacement file(mStagingFolder, staged.staged);
    if (!mNewFolder)
        file.keepAccessOf(mCapture, staged.target, KyCaptureFiles::CaptureFileNames(mCapture));
    // Held from its write until after its rename: the install knows it by the open file.
    file.keepOpen();
    if (!inWrite(file)) {
        inPlace();
        return false;
    }
    mStaged.hold(index, file.takeOpenFile(), file.written());
    // A writer that answered true without a file the save holds, or without the digest the
    // journal names it by, wrote nothing the install can put in place: the save would go in
    // without it.
    if (!mStaged.isHeld(index) || mStaged.at(index).written.digestHex.isEmpty()) {
        mStaged.release(index);
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 was not staged whole")
                                             .arg(mStagingFolder.pathOf(staged.staged));
        return false;
    }
    return true;
}

void KyCaptureSave::removeOnInstall(const QString &inPath)
{
    if (!mStarted || mNewFolder || inPath.isEmpty())
        return;
    const QString path = FileUtility::AbsolutePath(inPath);
    const QString name = nameOf(path);
    if (parentOf(path) == mFolder && !mRemovals.contains(name))
        mRemovals.append(name);
}

bool KyCaptureSave::install()
{
    if (!mStarted)
        return false;
    const bool installed = mNewFolder ? installIntoNewFolder() : installIntoFolder();
    if (!installed && !mJournalWritten)
        removeStaging();
    release();
    return installed;
}

KySaveObstacle KyCaptureSave::takenName() const
{
    const QString name = nameOf(mFolder);
    const Entry::Kind there = mParent.entry(name).kind;
    return KySaveObstacle(name, there == Entry::kFolder || there == Entry::kAbsent ? KySaveObstacle::kFolderTaken
                                                                                  : KySaveObstacle::kNotAFolder);
}

bool KyCaptureSave::stagedWhole(qsizetype inIndex) const
{
    const KyStagedFiles::File &file = mStaged.at(inIndex);
    return !file.written.digestHex.isEmpty() && mStaged.isStagedWhole(inIndex, mStagingFolder.entry(file.staged));
}

bool KyCaptureSave::holdsOnlyItsOwn() const
{
    const std::optional<QStringList> names = mStagingFolder.names();
    if (!names)
        return false;
    const Entry record = mStagingFolder.entry(KyStagingRecord::kFileName);
    if (record.kind != Entry::kRegular || record.links > 1)
        return false;
    for (const QString &name : *names) {
        if (name == KyStagingRecord::kFileName)
            continue;
        const qsizetype index = mStaged.indexOf(name);
        if (index < 0 || !stagedWhole(index)) {
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is not a file the save staged")
                                                 .arg(mStagingFolder.pathOf(name));
            return false;
        }
    }
    for (qsizetype i = 0; i < mStaged.size(); ++i) {
        if (!mStaged.at(i).written.digestHex.isEmpty() && !names->contains(mStaged.at(i).staged))
            return false;
    }
    return true;
}

bool KyCaptureSave::installIntoNewFolder()
{
    // Nothing written, nothing to make.
    if (mStaged.isEmpty())
        return true;
    reached(kStep_FolderRename, mFolder);
    const QString stagingName = nameOf(mStaging);
    const QString name = nameOf(mFolder);
    // A file whose write failed (a summary PDF, say) does not go in with the others.
    for (qsizetype i = 0; i < mStaged.size(); ++i) {
        const KyStagedFiles::File &file = mStaged.at(i);
        if (file.written.digestHex.isEmpty() && mStagingFolder.entry(file.staged).kind != Entry::kAbsent)
            mStagingFolder.remove(file.staged);
    }
    // What takes the chosen name is the folder the save made, holding just the files its writers
    // wrote: a staging folder or a staged file swapped for something else stops it here.
    const Entry own = mStagingFolder.status();
    const Entry atStagingName = mParent.entry(stagingName);
    if (atStagingName.kind != Entry::kFolder || !FolderHandle::IsSame(atStagingName, own)) {
        mObstacle = KySaveObstacle(name, KySaveObstacle::kFolderMoved);
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no longer the staging folder the save made")
                                             .arg(mStaging);
        return false;
    }
    if (!holdsOnlyItsOwn())
        return false;
    int error = 0;
    if (!mParent.renameNoReplace(stagingName, mParent, name, &error)) {
        // Made meanwhile, by another save of that name or anybody: not the save's to replace.
        if (error == EEXIST || error == ENOTEMPTY)
            mObstacle = takenName();
        FileUtility::NoteWriteError(error);
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot rename %1 to %2: %3")
                                  .arg(mStaging, mFolder, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // The rename went by name, and nothing ties it to the looks before it: what took the name is
    // looked at again, and anything but the save's own folder with its own files goes back out.
    const bool ownFolder = FolderHandle::IsSame(mParent.entry(name), own);
    if (!ownFolder || !holdsOnlyItsOwn()) {
        if (!ownFolder)
            mObstacle = KySaveObstacle(name, KySaveObstacle::kFolderMoved);
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is not the folder the save made; moved back")
                                             .arg(mFolder);
        if (!mParent.renameNoReplace(name, mParent, stagingName, &error))
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot move %1 back: %2")
                                                 .arg(mFolder, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // The staging's record came along; one left by a cut-off here goes at the next open or save.
    removeOwnRecord(mStagingFolder, name, mSaveId);
    // The folder's new name is on the disk once its parent is.
    if (!mParent.sync(&error)) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot flush %1").arg(mParent.path());
        return false;
    }
    return true;
}

bool KyCaptureSave::installIntoFolder()
{
    if (!inPlace())
        return false;
    // The journal names each staged file by the digest of the bytes its write wrote, and the
    // install renames those very files: each name in the staging folder must still hold the file
    // the write made and the save holds open (no other link to it, its size), until its rename.
    // Whatever could refuse a rename is seen before the first one: after it, the capture is only
    // whole again once every rename is done.
    KySaveJournal journal;
    for (qsizetype i = 0; i < mStaged.size(); ++i) {
        const KyStagedFiles::File &file = mStaged.at(i);
        if (!stagedWhole(i)) {
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 was not staged whole")
                                                 .arg(mStagingFolder.pathOf(file.staged));
            return false;
        }
        if (KySafeFile::IsBlocked(mFolder + QLatin1Char('/') + file.target)) {
            mObstacle = KySaveObstacle::AtFile(mFolder, mFolder + QLatin1Char('/') + file.target);
            return false;
        }
        journal.renames.append(KySaveJournal::Rename{file.staged, file.target, file.written.size,
                                                     QString::fromLatin1(file.written.digestHex), file.written.inode});
    }
    for (const QString &name : std::as_const(mRemovals)) {
        // A folder of that name is nobody's report; a file the save writes anew stays.
        const bool written = std::any_of(journal.renames.cbegin(), journal.renames.cend(),
                                         [&name](const KySaveJournal::Rename &inRename) { return inRename.target == name; });
        const Entry::Kind stale = mCapture.entry(name).kind;
        if (written || stale == Entry::kAbsent || stale == Entry::kFolder)
            continue;
        // One that cannot be looked at could never be known removed.
        if (stale == Entry::kUnknown) {
            mObstacle = KySaveObstacle(name, KySaveObstacle::kNotAFile).mayMove(KySaveObstacle::MayMoveFrom(mFolder, name));
            return false;
        }
        journal.removals.append(name);
    }
    if (journal.renames.isEmpty() && journal.removals.isEmpty()) {
        removeStaging();
        return true;
    }
    // What the system is known to refuse is found before the journal; one refusal nothing
    // foresaw, before anything is in place, takes it back. The last look before the journal makes
    // the save's renames the folder's business: from here on they are made in the folder the
    // save locked, through its descriptor, wherever it is.
    const auto commit = [this, &journal] {
        if (!makeStagingFolder() || !inPlace()
            || !journal.commit(mStagingFolder, [this] {
                   reached(kStep_JournalWritten, mStaging + QLatin1Char('/') + KySaveJournal::kUncommittedName);
               }))
            return false;
        mJournalWritten = true;
        reached(kStep_Journal, mStaging + QLatin1Char('/') + KySaveJournal::kFileName);
        return true;
    };
    KySaveFinding refusal;
    switch (KyCutOffSave::Install(mCapture, mStagingFolder, mStaged, journal.removals, false, commit, reached, refusal)) {
    case KyCutOffSave::kInPlace:
        break;
    case KyCutOffSave::kLeftAsItWas:
        mJournalWritten = false;
        switch (refusal.kind) {
        case KySaveFinding::kOthersEntry:
            mObstacle = KySaveObstacle(refusal.entry, KySaveObstacle::kOthersEntry, refusal.account);
            break;
        case KySaveFinding::kAccountNotShown:
            mObstacle = KySaveObstacle(refusal.entry, KySaveObstacle::kAccountNotShown);
            break;
        // One that cannot be looked at is refused as a removal of one is: never known replaced.
        // Where only a descriptor or memory was wanting, that is what is told.
        case KySaveFinding::kCannotBeRead:
            if (platform::isShortOfResources(refusal.error))
                mObstacle = KySaveObstacle(refusal.entry, KySaveObstacle::kNotReadable, QString(), refusal.error);
            else
                mObstacle = KySaveObstacle(refusal.entry, KySaveObstacle::kNotAFile)
                                .mayMove(KySaveObstacle::MayMoveFrom(mFolder, refusal.entry));
            break;
        case KySaveFinding::kRefusedRename:
            mObstacle = KySaveObstacle(refusal.entry, KySaveObstacle::kNotReplaceable, QString(), refusal.error);
            break;
        case KySaveFinding::kRefusedRemoval:
            mObstacle = KySaveObstacle(refusal.entry, KySaveObstacle::kNotRemovable, QString(), refusal.error);
            break;
        default:
            break;
        }
        return false;
    case KyCutOffSave::kInPlaceNotSynced:
    case KyCutOffSave::kStopped:
        return false;
    }
    // The save is whole once every file is in place: the journal goes, then the staging.
    if (!mStagingFolder.remove(KySaveJournal::kFileName))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1")
                                             .arg(mStagingFolder.pathOf(KySaveJournal::kFileName));
    removeStaging();
    // A staging folder whose removal a power cut undid is removed by the next open: nothing the
    // capture depends on waits for this sync.
    if (!mCapture.sync())
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot flush %1").arg(mFolder);
    return true;
}

void KyCaptureSave::drop()
{
    if (mStarted && !mJournalWritten) {
        inPlace();
        removeStaging();
    }
    release();
}

void KyCaptureSave::release()
{
    mStagingFolder = FolderHandle();
    mCapture = FolderHandle();
    mParent = FolderHandle();
    mLock.reset();
    mStarted = false;
    mJournalWritten = false;
    mStagingMade = false;
    mStaged.clear();
    mRemovals.clear();
}

KyCaptureSave::Recovery KyCaptureSave::Recover(const QString &inFolder, int inWaitMs, Finding *outFinding)
{
    if (inFolder.isEmpty())
        return kRecovery_Clean;
    const QString folder = FileUtility::AbsolutePath(inFolder);
    const QString beside = StagingFolderBeside(folder);
    if (!occupied(StagingFolderIn(folder)) && (beside.isEmpty() || !occupied(beside)))
        return kRecovery_Clean;
    std::unique_ptr<platform::CaptureLock> lock;
    return RecoverAndLock(folder, lock, inWaitMs, outFinding);
}

KyCaptureSave::Recovery KyCaptureSave::RecoverAndLock(const QString &inFolder,
                                                      std::unique_ptr<platform::CaptureLock> &outLock, int inWaitMs,
                                                      Finding *outFinding)
{
    outLock.reset();
    if (inFolder.isEmpty())
        return kRecovery_Clean;
    const QString folder = FileUtility::AbsolutePath(inFolder);
    auto lock = platform::CaptureLock::ForFolder(folder);
    const platform::CaptureLock::Result locked = lock->lock(inWaitMs);
    if (locked == platform::CaptureLock::kBusy) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is being saved; left as it is").arg(folder);
        return kRecovery_Busy;
    }
    if (locked != platform::CaptureLock::kHeld) {
        // Without the lock a save of the capture may be running: what a cut-off one left is not
        // touched. With nothing left there the folder is whole, and no save of it can start while
        // its lock cannot be taken (a save refuses then), so the operation may go on unlocked.
        const QString beside = StagingFolderBeside(folder);
        if (occupied(StagingFolderIn(folder)) || (!beside.isEmpty() && occupied(beside))) {
            qCDebug(lcDocument).noquote()
                << QStringLiteral("KyCaptureSave: the lock of %1 cannot be taken; its staging is left as it is").arg(folder);
            if (outFinding)
                *outFinding = Finding::Of(Finding::kLockUnavailable, lock->path(), lock->error());
            return kRecovery_Unfinished;
        }
        return kRecovery_Clean;
    }
    Recovery recovery = kRecovery_Clean;
    if (lock->folderDescriptor() >= 0) {
        // The recovery works in the folder the lock holds, whatever its path leads to meanwhile.
        const FolderHandle captureFolder = FolderHandle::Duplicate(lock->folderDescriptor(), folder);
        if (!captureFolder.isValid()) {
            if (outFinding)
                *outFinding = Finding::Of(Finding::kLockUnavailable, lock->path(), errno);
            return kRecovery_Unfinished;
        }
        recovery = recoverLocked(captureFolder, outFinding);
    } else {
        removeStagingBeside(folder);
    }
    if (recovery == kRecovery_Clean)
        outLock = std::move(lock);
    return recovery;
}

bool KyCaptureSave::IsReservedName(const QString &inName)
{
    return inName.endsWith(kStagingName, Qt::CaseInsensitive);
}
