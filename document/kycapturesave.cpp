#include "document/kycapturesave.h"

#include "core/fileutility.h"
#include "core/kyconcurrent.h"
#include "core/kysafefile.h"
#include "core/kysha256.h"
#include "document/kycapturefiles.h"
#include "document/kysavejournal.h"
#include "document/kystagingrecord.h"
#include "platform/capturelock.h"
#include "platform/pathnames.h"
#include "platform/safefileops.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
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

// The SHA-256 of the bytes of the plain file inName of inFolder, in lower-case hex, and its size;
// empty when it is not a plain file (or has other links when inOneLink) or cannot be read whole.
QByteArray digestOf(const FolderHandle &inFolder, const QString &inName, bool inOneLink, qint64 *outSize = nullptr)
{
    const int fd = inFolder.openFile(inName, O_RDONLY, inOneLink);
    if (fd < 0)
        return QByteArray();
    KySha256 hash;
    const bool ended = hash.addDescriptor(fd);
    ::close(fd);
    if (!ended)
        return QByteArray();
    if (outSize)
        *outSize = hash.size();
    return hash.resultHex();
}

QString stagingEntry(const QString &inName)
{
    return kStagingName + QLatin1Char('/') + inName;
}

// Which of the journal's renames are still to be done. False when one of its files is neither
// whole where it was staged nor in its place: then the save cannot be completed, and outEntry
// names it. Sizes and kinds are all looked at before a byte is read: a journal naming huge files
// costs nothing to refuse.
bool pendingRenames(const FolderHandle &inFolder, const FolderHandle &inStaging, const KySaveJournal &inJournal,
                    QList<bool> &outPending, QString &outEntry)
{
    outPending.clear();
    for (const KySaveJournal::Rename &rename : inJournal.renames) {
        const Entry stagedEntry = inStaging.entry(rename.staged);
        const bool isStaged = stagedEntry.kind != Entry::kAbsent;
        const Entry entry = isStaged ? stagedEntry : inFolder.entry(rename.target);
        // Still staged, it must be the save's own file: one link, nothing else's bytes. A journal
        // of an earlier version has no digest: its promise holds only where its files still are
        // the inodes it names, in the folder it was written in.
        const bool whole = entry.kind == Entry::kRegular && entry.size == rename.size
                           && (!isStaged || entry.links <= 1)
                           && (!rename.digest.isEmpty() || entry.inode == rename.inode);
        if (!whole) {
            // Either way it is the staged file that is missing: gone, or not what was staged.
            outEntry = stagingEntry(rename.staged);
            qCDebug(lcDocument).noquote()
                << QStringLiteral("KyCaptureSave: %1 is neither staged whole nor in its place").arg(rename.target);
            return false;
        }
        outPending << isStaged;
    }
    for (qsizetype i = 0; i < inJournal.renames.size(); ++i) {
        const KySaveJournal::Rename &rename = inJournal.renames.at(i);
        if (rename.digest.isEmpty())
            continue;
        const bool isStaged = outPending.at(i);
        const QByteArray digest = isStaged ? digestOf(inStaging, rename.staged, true) : digestOf(inFolder, rename.target, false);
        if (QString::fromLatin1(digest) != rename.digest) {
            outEntry = stagingEntry(rename.staged);
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 was altered").arg(outEntry);
            return false;
        }
    }
    return true;
}

// The journal's renames still to be done and its removals; removals done before a cut-off are
// skipped. A removal counts as done only where the entry is known to be gone: one that cannot be
// looked at stops the roll-forward as a refused one does, and the journal stays. True when all are
// done; otherwise outEntry names the refused one.
bool rollForward(const FolderHandle &inFolder, const FolderHandle &inStaging, const KySaveJournal &inJournal,
                 const QList<bool> &inPending, QString &outEntry)
{
    for (qsizetype i = 0; i < inJournal.renames.size(); ++i) {
        if (!inPending.value(i))
            continue;
        const KySaveJournal::Rename &rename = inJournal.renames.at(i);
        int error = 0;
        if (!inStaging.renameTo(rename.staged, inFolder, rename.target, &error)) {
            FileUtility::NoteWriteError(error);
            outEntry = rename.target;
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot rename %1 to %2: %3")
                                      .arg(inStaging.pathOf(rename.staged), inFolder.pathOf(rename.target),
                                           QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        reached(KyCaptureSave::kStep_Rename, inFolder.pathOf(rename.target));
    }
    for (const QString &name : inJournal.removals) {
        const Entry::Kind kind = inFolder.entry(name).kind;
        if (kind == Entry::kAbsent)
            continue;
        if (kind == Entry::kUnknown || !inFolder.remove(name)) {
            outEntry = name;
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1: %2")
                                                 .arg(inFolder.pathOf(name), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        reached(KyCaptureSave::kStep_Remove, inFolder.pathOf(name));
    }
    // The new names go onto the disk before the journal that could repeat them goes. A flush that
    // fails is only logged: the files are in their places by then, as after any whole-file write.
    if (!inFolder.sync())
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot flush %1").arg(inFolder.path());
    return true;
}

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

// Removes the staging folder inName of inParent only when it is provably one a save of this
// program made, and then only the files such a save writes into it: its record, its journal
// (committed or not), the staged files its record lists and their temporaries. Proof is the record
// (KyStagingRecord); for a folder beside a capture it must name that capture (inCapture, compared
// as exFAT and vfat compare names), and with inSaveId set it must be that save's. A staging folder
// inside a capture that an earlier version left has no record: it goes only when every file in it
// is one a save of that capture writes (inLegacyImages: the capture's images) or a temporary of one
// or of its journal. Anything else there (another folder, a link, a FIFO, a file of another name)
// is somebody's, and the folder is left as it is. True when nothing is left at the name.
bool removeStagingFolder(const FolderHandle &inParent, const QString &inName, const QString &inCapture, bool inBeside,
                         const QByteArray &inSaveId = QByteArray(), const QStringList &inLegacyImages = QStringList())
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
    const FolderHandle staging = inParent.openFolder(inName);
    const std::optional<QStringList> listing = staging.names();
    if (!listing)
        return refuse(QStringLiteral("it cannot be read"));
    const QStringList &names = *listing;
    if (names.size() > kMaxStagingEntries)
        return refuse(QStringLiteral("%1 entries").arg(names.size()));
    QString capture;
    QByteArray saveId;
    QStringList listed;
    const KyStagingRecord::State record = KyStagingRecord::Read(staging, &capture, &saveId, &listed);
    switch (record) {
    case KyStagingRecord::kValid:
        if (inBeside && capture.compare(inCapture, Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("the record names \"%1\"").arg(capture));
        if (!inSaveId.isEmpty() && saveId != inSaveId)
            return refuse(QStringLiteral("the record is another save's"));
        break;
    case KyStagingRecord::kEmpty:
        // Cut off between making the record and writing it: nothing else was made yet.
        if (names.size() != 1 || !inSaveId.isEmpty())
            return refuse(QStringLiteral("an empty record"));
        break;
    case KyStagingRecord::kAbsent:
        if (inBeside || !inSaveId.isEmpty() || (!names.isEmpty() && inLegacyImages.isEmpty()))
            return refuse(QStringLiteral("no record"));
        break;
    case KyStagingRecord::kForeign:
        return refuse(QStringLiteral("a record the program did not write"));
    }
    static const QRegularExpression legacyJournal(
        QRegularExpression::anchoredPattern(QStringLiteral("journal\\.[A-Za-z0-9]{6}")));
    for (const QString &name : names) {
        const Entry entry = staging.entry(name);
        if (entry.kind != Entry::kRegular || entry.links > 1)
            return refuse(name);
        QString fileName;
        const bool bookkeeping = name == KyStagingRecord::kFileName || name == KySaveJournal::kFileName
                                 || name == KySaveJournal::kUncommittedName;
        const bool ours = record == KyStagingRecord::kAbsent
                              ? (isStagedName(name, &fileName) && KyCaptureFiles::IsSaveFileName(fileName, inLegacyImages))
                                    || legacyJournal.match(name).hasMatch() || name == KySaveJournal::kFileName
                              : bookkeeping || (isStagedName(name, &fileName) && listed.contains(fileName));
        if (!ours)
            return refuse(name);
    }
    // The record goes last: a removal cut off half-way leaves a folder that still proves itself.
    for (const QString &name : names) {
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

// Removes the staging folder beside a capture folder that a save into a new folder of that name
// left, when it is provably that.
void removeStagingBeside(const QString &inFolder)
{
    const QString beside = KyCaptureSave::StagingFolderBeside(inFolder);
    if (beside.isEmpty() || !occupied(beside))
        return;
    const FolderHandle parent = FolderHandle::Open(parentOf(beside));
    if (parent.isValid())
        removeStagingFolder(parent, nameOf(beside), nameOf(inFolder), true);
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
// very folder; the caller holds its capture lock.
KyCaptureSave::Recovery recoverLocked(const FolderHandle &inFolder, KyCaptureSave::Finding *outFinding)
{
    KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Clean;
    const QString capture = nameOf(inFolder.path());
    const auto unfinished = [&inFolder, outFinding](KyCaptureSave::Finding::Kind inKind, const QString &inEntry,
                                                    const QString &inWhy) {
        // Kept: what is staged may be the only whole copy of the save.
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: the save in %1 cannot be completed (%2); everything is kept")
                                             .arg(inFolder.path(), inWhy);
        if (outFinding)
            *outFinding = KyCaptureSave::Finding{inKind, inEntry};
        return KyCaptureSave::kRecovery_Unfinished;
    };
    const Entry::Kind kind = inFolder.entry(kStagingName).kind;
    const FolderHandle staging = kind == Entry::kFolder ? inFolder.openFolder(kStagingName) : FolderHandle();
    if (staging.isValid()) {
        QByteArray bytes;
        KySaveJournal journal;
        QList<bool> pending;
        QString entry;
        QString why;
        switch (KySaveJournal::ReadFile(staging, bytes)) {
        case KySaveJournal::kAbsent:
            // Never committed (cut off before its journal took its name): nothing was renamed,
            // the capture is as it was.
            removeStagingFolder(inFolder, kStagingName, capture, false, QByteArray(),
                                KyCaptureFiles::CaptureFileNames(inFolder));
            break;
        case KySaveJournal::kRefused:
            recovery = unfinished(KyCaptureSave::Finding::kForeignJournal, stagingEntry(KySaveJournal::kFileName),
                                  QStringLiteral("a journal that is no journal"));
            break;
        case KySaveJournal::kRead:
            if (!KySaveJournal::Parse(bytes, journal))
                why = QStringLiteral("a journal the program did not write");
            else
                why = journal.check(inFolder);
            if (!why.isEmpty())
                recovery = unfinished(KyCaptureSave::Finding::kForeignJournal, stagingEntry(KySaveJournal::kFileName), why);
            else if (!pendingRenames(inFolder, staging, journal, pending, entry))
                recovery = unfinished(KyCaptureSave::Finding::kStagedFileAltered, entry,
                                      QStringLiteral("a staged file is gone or altered"));
            else if (!rollForward(inFolder, staging, journal, pending, entry))
                recovery = unfinished(KyCaptureSave::Finding::kRefusedRename, entry,
                                      QStringLiteral("a rename or removal was refused"));
            else if (!staging.remove(KySaveJournal::kFileName))
                qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1")
                                                     .arg(staging.pathOf(KySaveJournal::kFileName));
            else
                removeStagingFolder(inFolder, kStagingName, capture, false, QByteArray(),
                                    KyCaptureFiles::CaptureFileNames(inFolder));
            break;
        }
    } else if (kind != Entry::kAbsent) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no folder; left alone")
                                             .arg(inFolder.pathOf(kStagingName));
    }
    removeStagingBeside(inFolder.path());
    removeOwnRecord(inFolder, capture);
    return recovery;
}

} // namespace

KyCaptureSave::KyCaptureSave(const QString &inFolder)
    : mFolder(inFolder.isEmpty() ? QString() : FileUtility::AbsolutePath(inFolder)), mSaveId(KyStagingRecord::NewSaveId())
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
    if (!mNewFolder) {
        mCapture = FolderHandle::Duplicate(mLock->folderDescriptor(), mFolder);
        if (!mCapture.isValid()) {
            mLockError = errno;
            mLock->unlock();
            return kLockFailed;
        }
        if (recoverLocked(mCapture, &mFinding) == kRecovery_Unfinished) {
            release();
            return kUnfinished;
        }
    } else {
        removeStagingBeside(mFolder);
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
    const QString parent = parentOf(mFolder);
    const QString own = StagingFolderBeside(mFolder);
    const FolderHandle parentFolder = FolderHandle::Open(parent);
    const QStringList names = QDir(parent).entryList({QStringLiteral(".*") + kStagingName},
                                                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString capture = name.mid(1, name.size() - 1 - kStagingName.size());
        const QString staging = platform::joinedPath(parent, name);
        if (capture.isEmpty() || staging.compare(own, Qt::CaseInsensitive) == 0)
            continue;
        // A save of that name that runs holds its capture's lock: its staging is left to it, as
        // is one whose lock cannot be taken. It took the lock of the name, the folder not being
        // there then; a folder of that name that is there now has a lock of its own, which a
        // save that began after it appeared holds.
        const QString folder = parentOf(staging) + QLatin1Char('/') + capture;
        const auto named = platform::CaptureLock::ForNewFolder(folder);
        if (named->lock(0) != platform::CaptureLock::kHeld)
            continue;
        const auto own = QFileInfo(folder).isDir() ? platform::CaptureLock::ForFolder(folder) : nullptr;
        if (own && own->lock(0) != platform::CaptureLock::kHeld)
            continue;
        removeStagingFolder(parentFolder, name, capture, true);
    }
}

bool KyCaptureSave::inPlace()
{
    // A folder moved away (or replaced) during the save: its path leads elsewhere or nowhere, and
    // what the save's writers write by path would not reach the folder it locked.
    if (mNewFolder || (mCapture.isAt(mFolder) && (!mStagingMade || mStagingFolder.isAt(mStaging))))
        return true;
    if (mObstacle.isEmpty())
        mObstacle = KySaveObstacle(nameOf(mFolder), KySaveObstacle::kFolderMoved);
    qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 no longer leads to the folder being saved").arg(mFolder);
    return false;
}

bool KyCaptureSave::makeStagingFolder()
{
    if (mStagingMade)
        return mStagingFolder.isValid();
    // Whatever is there already (a folder recovery left alone, a file, a link) is not ours to
    // write into. A capture folder is never made here: into a folder that is there, the staging
    // folder goes right into it, and a new one is made by its staging folder's rename.
    const Entry::Kind there = mNewFolder ? FolderHandle::EntryAt(mStaging).kind : mCapture.entry(kStagingName).kind;
    if (there != Entry::kAbsent) {
        mObstacle = KySaveObstacle(nameOf(mStaging), there == Entry::kFolder ? KySaveObstacle::kFolderInUse
                                                                              : KySaveObstacle::kNotAFolder);
        return false;
    }
    FolderHandle parent;
    if (mNewFolder) {
        if (!FileUtility::MakePathFor(mStaging))
            return false;
        parent = FolderHandle::Open(parentOf(mStaging));
        mStagingFolder = parent.openFolder(nameOf(mStaging));
    } else {
        if (!inPlace())
            return false;
        if (!mCapture.makeFolder(kStagingName)) {
            FileUtility::NoteWriteError(errno);
            return false;
        }
        mStagingFolder = mCapture.openFolder(kStagingName);
        // Its name goes onto the disk before anything staged in it.
        if (!mCapture.sync())
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot flush %1").arg(mFolder);
    }
    const FolderHandle &holder = mNewFolder ? parent : mCapture;
    // The record comes first: whatever the save leaves from here on proves itself the save's.
    if (!mStagingFolder.isValid() || !KyStagingRecord::Write(mStagingFolder, nameOf(mFolder), mSaveId)) {
        mStagingFolder = FolderHandle();
        holder.remove(nameOf(mStaging), true);
        return false;
    }
    mStagingMade = true;
    reached(kStep_Staging, mStaging);
    return true;
}

void KyCaptureSave::removeStaging()
{
    if (mStagingMade) {
        const bool removed = mNewFolder ? removeStagingFolder(FolderHandle::Open(parentOf(mStaging)), nameOf(mStaging),
                                                              nameOf(mFolder), true, mSaveId)
                                        : removeStagingFolder(mCapture, kStagingName, nameOf(mFolder), false, mSaveId);
        if (!removed)
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(mStaging);
    }
    mStagingFolder = FolderHandle();
    mStagingMade = false;
}

KyCaptureSave::Finding KyCaptureSave::finding() const
{
    return mFinding;
}

QString KyCaptureSave::stageFile(const QString &inPath)
{
    if (!mStarted || mJournalWritten || inPath.isEmpty() || mStaging.isEmpty())
        return QString();
    const QString path = FileUtility::AbsolutePath(inPath);
    if (parentOf(path) != mFolder || !inPlace())
        return QString();
    const QString name = nameOf(path);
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
                return QString();
            }
            target = info.fileName();
        }
    }
    const QString staged = mStaging + QLatin1Char('/') + name;
    for (const Rename &rename : std::as_const(mRenames)) {
        if (rename.staged == name)
            return staged;
    }
    // Listed in the record before it exists: a staged file the record does not list is not ours.
    if (!makeStagingFolder() || !KyStagingRecord::AddName(mStagingFolder, name))
        return QString();
    mRenames.append(Rename{name, target});
    return staged;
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

bool KyCaptureSave::installIntoNewFolder()
{
    // Nothing written, nothing to make.
    if (mRenames.isEmpty())
        return true;
    reached(kStep_FolderRename, mFolder);
    int error = 0;
    bool renamed = platform::renameNoReplace(mStaging, mFolder, &error);
    // A file system that knows no rename without replacing (some network and FUSE ones): a folder
    // that appeared meanwhile is looked for first, and a plain rename refuses one with files in it.
    if (!renamed && (error == EINVAL || error == ENOSYS) && !occupied(mFolder))
        renamed = platform::renameReplacing(mStaging, mFolder, &error);
    if (!renamed) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot rename %1 to %2: %3")
                                  .arg(mStaging, mFolder, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // The folder's new name is on the disk once its parent is.
    FileUtility::FlushFileAfter(mFolder, "KyCaptureSave::install");
    // The staging's record came along; one left by a cut-off here goes at the next open or save.
    removeOwnRecord(mStagingFolder, nameOf(mFolder), mSaveId);
    return true;
}

bool KyCaptureSave::installIntoFolder()
{
    if (!inPlace())
        return false;
    // What the journal says of each file is what survives a copy of the folder: its size and the
    // digest of its bytes, as noted when they were written, else read back from the disk. Each is
    // the file in the staging folder this save made, whatever its path leads to now. Read one
    // after the other, the channel images of a large capture held the save for seconds: they are
    // read side by side.
    struct Digest
    {
        QString name;
        QString path;
        QByteArray digest;
        qint64 size = 0;
        quint64 inode = 0;
    };
    QList<Digest> digests;
    for (const Rename &rename : std::as_const(mRenames))
        digests.append(Digest{rename.staged, mStaging + QLatin1Char('/') + rename.staged, QByteArray(), 0, 0});
    const FolderHandle &staging = mStagingFolder;
    KyConcurrent::blockingMap(digests, [&staging](Digest &ioDigest) {
        struct stat status;
        const int fd = staging.openFile(ioDigest.name, O_RDONLY, false, &status);
        if (fd < 0)
            return;
        ioDigest.inode = quint64(status.st_ino);
        if (!KySafeFile::WrittenDigest(ioDigest.path, &ioDigest.digest, &ioDigest.size, &status)) {
            KySha256 hash;
            if (hash.addDescriptor(fd)) {
                ioDigest.digest = hash.resultHex();
                ioDigest.size = hash.size();
            }
        }
        ::close(fd);
    });

    KySaveJournal journal;
    // Whatever could refuse a rename is seen before the first one: after it, the capture is only
    // whole again once every rename is done.
    for (qsizetype i = 0; i < mRenames.size(); ++i) {
        const Rename &rename = mRenames.at(i);
        const Digest &digest = digests.at(i);
        if (digest.digest.isEmpty() || digest.inode == 0) {
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 was not staged whole").arg(digest.path);
            return false;
        }
        if (KySafeFile::IsBlocked(mFolder + QLatin1Char('/') + rename.target)) {
            mObstacle = KySaveObstacle::AtFile(mFolder, mFolder + QLatin1Char('/') + rename.target);
            return false;
        }
        // As in every whole-file write, a replaced file's permissions stay (where the file system
        // keeps any).
        const Entry replaced = mCapture.entry(rename.target);
        if (replaced.kind == Entry::kRegular
            && ::fchmodat(mStagingFolder.fd(), QFile::encodeName(rename.staged).constData(), replaced.mode & 07777, 0) != 0)
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: permissions of %1 not kept")
                                                 .arg(mCapture.pathOf(rename.target));
        journal.renames.append(
            KySaveJournal::Rename{rename.staged, rename.target, digest.size, QString::fromLatin1(digest.digest), digest.inode});
    }
    for (const QString &name : std::as_const(mRemovals)) {
        // A folder of that name is nobody's report; a file the save writes anew stays.
        const bool written = std::any_of(mRenames.cbegin(), mRenames.cend(),
                                         [&name](const Rename &inRename) { return inRename.target == name; });
        const Entry::Kind stale = mCapture.entry(name).kind;
        if (written || stale == Entry::kAbsent || stale == Entry::kFolder)
            continue;
        // One that cannot be looked at could never be known removed.
        if (stale == Entry::kUnknown) {
            mObstacle = KySaveObstacle(name, KySaveObstacle::kNotAFile);
            return false;
        }
        journal.removals.append(name);
    }
    if (journal.renames.isEmpty() && journal.removals.isEmpty()) {
        removeStaging();
        return true;
    }
    // The last look before the journal makes the save's renames the folder's business: from here
    // on they are made in the folder the save locked, through its descriptor, wherever it is.
    if (!makeStagingFolder() || !inPlace()
        || !journal.commit(mStagingFolder, [this] {
               reached(kStep_JournalWritten, mStaging + QLatin1Char('/') + KySaveJournal::kUncommittedName);
           }))
        return false;
    mJournalWritten = true;
    reached(kStep_Journal, mStaging + QLatin1Char('/') + KySaveJournal::kFileName);
    QString refused;
    if (!rollForward(mCapture, mStagingFolder, journal, QList<bool>(journal.renames.size(), true), refused))
        return false;
    // The save is whole once every file is in place: the journal goes, then the staging.
    if (!mStagingFolder.remove(KySaveJournal::kFileName))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1")
                                             .arg(mStagingFolder.pathOf(KySaveJournal::kFileName));
    removeStaging();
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
    mLock.reset();
    mStarted = false;
    mJournalWritten = false;
    mStagingMade = false;
    mRenames.clear();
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
                *outFinding = Finding{Finding::kLockUnavailable, lock->path()};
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
                *outFinding = Finding{Finding::kLockUnavailable, lock->path()};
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
