#include "document/kycapturesave.h"

#include "core/fileutility.h"
#include "core/kyconcurrent.h"
#include "core/lfile.h"
#include "core/kysafefile.h"
#include "core/kysha256.h"
#include "document/kycapturefiles.h"
#include "document/kysavejournal.h"
#include "document/kystagingrecord.h"
#include "platform/capturelock.h"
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

namespace {

const QString kStagingName = QStringLiteral(".ky-saving");

std::atomic<KyCaptureSave::StepHook> g_stepHook{nullptr};

void reached(KyCaptureSave::Step inStep, const QString &inPath)
{
    if (const KyCaptureSave::StepHook hook = g_stepHook.load())
        hook(inStep, inPath);
}

// An absolute, clean path with "/" separators and no trailing "/".
QString cleanPath(const QString &inPath)
{
    return QDir::cleanPath(QFileInfo(FileUtility::Slashed(inPath)).absoluteFilePath());
}

QString parentOf(const QString &inPath)
{
    const qsizetype slash = inPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : inPath.left(slash);
}

// Something (a folder, a file, a link) is at the path.
bool occupied(const QString &inPath)
{
    const QFileInfo info(inPath);
    return info.exists() || info.isSymLink();
}

bool isRealFolder(const QString &inPath)
{
    const QFileInfo info(inPath);
    return info.isDir() && !info.isSymLink();
}

// What lies at a path, seen without following a link.
struct Entry
{
    enum Kind {
        kAbsent,
        kRegular,
        // A folder, a link, a FIFO, a device, or something that cannot be looked at.
        kOther,
    };
    Kind kind = kAbsent;
    qint64 size = -1;
    quint64 links = 0;
    quint64 identity = 0;
};

Entry entryAt(const QString &inPath)
{
    Entry entry;
    struct stat st;
    if (::lstat(QFile::encodeName(inPath).constData(), &st) != 0) {
        entry.kind = errno == ENOENT || errno == ENOTDIR ? Entry::kAbsent : Entry::kOther;
        return entry;
    }
    entry.kind = S_ISREG(st.st_mode) ? Entry::kRegular : Entry::kOther;
    entry.size = qint64(st.st_size);
    entry.links = quint64(st.st_nlink);
    entry.identity = quint64(st.st_ino);
    return entry;
}

// A staging folder holds one file per file of a save and their temporaries.
constexpr int kMaxStagingEntries = 256;

// A plain file opened for reading: no link is followed and no FIFO keeps the open waiting. -1
// for anything else, or for a file with other links to it when inOneLink (a file system that
// counts no links says 0).
int openPlainFile(const QString &inPath, bool inOneLink, qint64 &outSize)
{
    const int fd = ::open(QFile::encodeName(inPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (inOneLink && st.st_nlink > 1)) {
        ::close(fd);
        return -1;
    }
    outSize = qint64(st.st_size);
    return fd;
}

// The SHA-256 of a plain file's bytes, in lower-case hex, and its size; empty when it is not a
// plain file (or has other links when inOneLink) or cannot be read whole.
QByteArray digestOf(const QString &inPath, bool inOneLink, qint64 *outSize = nullptr)
{
    qint64 size = 0;
    const int fd = openPlainFile(inPath, inOneLink, size);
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
bool pendingRenames(const QString &inFolder, const QString &inStaging, const KySaveJournal &inJournal,
                    QList<bool> &outPending, QString &outEntry)
{
    outPending.clear();
    QStringList toDigest;
    for (const KySaveJournal::Rename &rename : inJournal.renames) {
        const QString staged = inStaging + QLatin1Char('/') + rename.staged;
        const QString target = inFolder + QLatin1Char('/') + rename.target;
        const Entry stagedEntry = entryAt(staged);
        const bool isStaged = stagedEntry.kind != Entry::kAbsent;
        const Entry entry = isStaged ? stagedEntry : entryAt(target);
        // Still staged, it must be the save's own file: one link, nothing else's bytes. A journal
        // of an earlier version has no digest: its promise holds only where its files still are
        // the inodes it names, in the folder it was written in.
        bool whole = entry.kind == Entry::kRegular && entry.size == rename.size
                     && (!isStaged || entry.links <= 1)
                     && (!rename.digest.isEmpty() || entry.identity == rename.identity);
        if (!whole) {
            // Either way it is the staged file that is missing: gone, or not what was staged.
            outEntry = stagingEntry(rename.staged);
            qCDebug(lcDocument).noquote()
                << QStringLiteral("KyCaptureSave: %1 is neither staged whole nor in its place").arg(rename.target);
            return false;
        }
        outPending << isStaged;
        toDigest << (rename.digest.isEmpty() ? QString() : isStaged ? staged : target);
    }
    for (qsizetype i = 0; i < toDigest.size(); ++i) {
        const KySaveJournal::Rename &rename = inJournal.renames.at(i);
        if (toDigest.at(i).isEmpty())
            continue;
        if (QString::fromLatin1(digestOf(toDigest.at(i), outPending.at(i))) != rename.digest) {
            outEntry = stagingEntry(rename.staged);
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 was altered").arg(outEntry);
            return false;
        }
    }
    return true;
}

// The journal's renames still to be done and its removals; removals done before a cut-off are
// skipped. True when all are done and on the disk; otherwise outEntry names the refused one.
bool rollForward(const QString &inFolder, const QString &inStaging, const KySaveJournal &inJournal,
                 const QList<bool> &inPending, QString &outEntry)
{
    for (qsizetype i = 0; i < inJournal.renames.size(); ++i) {
        if (!inPending.value(i))
            continue;
        const KySaveJournal::Rename &rename = inJournal.renames.at(i);
        const QString staged = inStaging + QLatin1Char('/') + rename.staged;
        const QString target = inFolder + QLatin1Char('/') + rename.target;
        int error = 0;
        if (!platform::renameReplacing(staged, target, &error)) {
            FileUtility::NoteWriteError(error);
            outEntry = rename.target;
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot rename %1 to %2: %3")
                                      .arg(staged, target, QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        reached(KyCaptureSave::kStep_Rename, target);
    }
    for (const QString &name : inJournal.removals) {
        const QString path = inFolder + QLatin1Char('/') + name;
        if (!occupied(path))
            continue;
        if (!LFile::remove(path)) {
            outEntry = name;
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(path);
            return false;
        }
        reached(KyCaptureSave::kStep_Remove, path);
    }
    // The new names go onto the disk before the journal that could repeat them goes. A flush that
    // fails is only logged: the files are in their places by then, as after any whole-file write.
    FileUtility::FlushDriveAfter(inFolder, "KyCaptureSave");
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

// The prefix of the names of the capture the folder holds; empty when it holds none.
QString capturePrefixIn(const QString &inFolder)
{
    const QStringList names = KyCaptureFiles::CaptureFileNames(inFolder);
    return names.isEmpty() ? QString() : KyCaptureFiles::CapturePrefix(names.first());
}

// Removes a staging folder only when it is provably one a save of this program made, and then
// only the files such a save writes into it: its record, its journal (committed or not), the
// staged files its record lists and their temporaries. Proof is the record (KyStagingRecord); for
// a folder beside a capture it must name that capture (inCapture, compared as exFAT and vfat
// compare names), and with inSaveId set it must be that save's. A staging folder inside a
// capture that an earlier version left has no record: it goes only when every file in it is one
// of that capture's own (inLegacyPrefix) or a temporary of one or of its journal. Anything else
// there (another folder, a link, a FIFO, a file of another name) is somebody's, and the folder is
// left as it is. True when nothing is left at the path.
bool removeStagingFolder(const QString &inStaging, const QString &inCapture, bool inBeside,
                         const QByteArray &inSaveId = QByteArray(), const QString &inLegacyPrefix = QString())
{
    if (!occupied(inStaging))
        return true;
    const auto refuse = [&inStaging](const QString &inWhy) {
        qCDebug(lcDocument).noquote()
            << QStringLiteral("KyCaptureSave: %1 is not a staging folder of the program (%2); left alone").arg(inStaging, inWhy);
        return false;
    };
    if (!isRealFolder(inStaging))
        return refuse(QStringLiteral("no folder"));
    const QStringList names =
        QDir(inStaging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.size() > kMaxStagingEntries)
        return refuse(QStringLiteral("%1 entries").arg(names.size()));
    QString capture;
    QByteArray saveId;
    QStringList listed;
    const KyStagingRecord::State record = KyStagingRecord::Read(inStaging, &capture, &saveId, &listed);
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
        if (inBeside || !inSaveId.isEmpty() || (!names.isEmpty() && inLegacyPrefix.isEmpty()))
            return refuse(QStringLiteral("no record"));
        break;
    case KyStagingRecord::kForeign:
        return refuse(QStringLiteral("a record the program did not write"));
    }
    static const QRegularExpression legacyJournal(
        QRegularExpression::anchoredPattern(QStringLiteral("journal\\.[A-Za-z0-9]{6}")));
    for (const QString &name : names) {
        const Entry entry = entryAt(inStaging + QLatin1Char('/') + name);
        if (entry.kind != Entry::kRegular || entry.links > 1)
            return refuse(name);
        QString fileName;
        const bool bookkeeping = name == KyStagingRecord::kFileName || name == KySaveJournal::kFileName
                                 || name == KySaveJournal::kUncommittedName;
        const bool ours = record == KyStagingRecord::kAbsent
                              ? (isStagedName(name, &fileName) && KySaveJournal::IsCaptureFileName(fileName, inLegacyPrefix))
                                    || legacyJournal.match(name).hasMatch() || name == KySaveJournal::kFileName
                              : bookkeeping || (isStagedName(name, &fileName) && listed.contains(fileName));
        if (!ours)
            return refuse(name);
    }
    // The record goes last: a removal cut off half-way leaves a folder that still proves itself.
    for (const QString &name : names) {
        if (name != KyStagingRecord::kFileName && !QFile::remove(inStaging + QLatin1Char('/') + name))
            return refuse(QStringLiteral("%1 cannot be removed").arg(name));
    }
    if (record != KyStagingRecord::kAbsent && !QFile::remove(inStaging + QLatin1Char('/') + KyStagingRecord::kFileName))
        return refuse(QStringLiteral("its record cannot be removed"));
    if (!QDir().rmdir(inStaging)) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(inStaging);
        return false;
    }
    return true;
}

// Removes the record a save into a new folder brought along when its staging folder took the
// capture's name: only a record of this program naming that capture (and, with inSaveId set,
// made by that save).
void removeOwnRecord(const QString &inFolder, const QString &inCapture, const QByteArray &inSaveId = QByteArray())
{
    QString capture;
    QByteArray saveId;
    if (KyStagingRecord::Read(inFolder, &capture, &saveId) != KyStagingRecord::kValid
        || capture.compare(inCapture, Qt::CaseInsensitive) != 0 || (!inSaveId.isEmpty() && saveId != inSaveId))
        return;
    if (!QFile::remove(inFolder + QLatin1Char('/') + KyStagingRecord::kFileName))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove the record in %1").arg(inFolder);
}

// Completes or removes what earlier saves of the folder left; the caller holds the capture lock.
KyCaptureSave::Recovery recoverLocked(const QString &inFolder, KyCaptureSave::Finding *outFinding)
{
    KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Clean;
    const QString staging = KyCaptureSave::StagingFolderIn(inFolder);
    const QString journalFile = staging + QLatin1Char('/') + KySaveJournal::kFileName;
    const auto unfinished = [&inFolder, outFinding](KyCaptureSave::Finding::Kind inKind, const QString &inEntry,
                                                    const QString &inWhy) {
        // Kept: what is staged may be the only whole copy of the save.
        qCDebug(lcDocument).noquote()
            << QStringLiteral("KyCaptureSave: the save in %1 cannot be completed (%2); everything is kept").arg(inFolder, inWhy);
        if (outFinding)
            *outFinding = KyCaptureSave::Finding{inKind, inEntry};
        return KyCaptureSave::kRecovery_Unfinished;
    };
    if (isRealFolder(staging)) {
        QByteArray bytes;
        KySaveJournal journal;
        QList<bool> pending;
        QString entry;
        QString why;
        switch (KySaveJournal::ReadFile(journalFile, bytes)) {
        case KySaveJournal::kAbsent:
            // Never committed (cut off before its journal took its name): nothing was renamed,
            // the capture is as it was.
            removeStagingFolder(staging, inFolder.section(QLatin1Char('/'), -1), false, QByteArray(),
                                capturePrefixIn(inFolder));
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
            else if (!QFile::remove(journalFile))
                qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(journalFile);
            else
                removeStagingFolder(staging, inFolder.section(QLatin1Char('/'), -1), false, QByteArray(),
                                    capturePrefixIn(inFolder));
            break;
        }
    } else if (occupied(staging)) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no folder; left alone").arg(staging);
    }
    const QString beside = KyCaptureSave::StagingFolderBeside(inFolder);
    if (!beside.isEmpty())
        removeStagingFolder(beside, inFolder.section(QLatin1Char('/'), -1), true);
    removeOwnRecord(inFolder, inFolder.section(QLatin1Char('/'), -1));
    return recovery;
}

} // namespace

KyCaptureSave::KyCaptureSave(const QString &inFolder)
    : mFolder(inFolder.isEmpty() ? QString() : cleanPath(inFolder)), mSaveId(KyStagingRecord::NewSaveId())
{
}

KyCaptureSave::~KyCaptureSave()
{
    drop();
}

QString KyCaptureSave::StagingFolderIn(const QString &inFolder)
{
    return cleanPath(inFolder) + QLatin1Char('/') + kStagingName;
}

QString KyCaptureSave::StagingFolderBeside(const QString &inFolder)
{
    const QString folder = cleanPath(inFolder);
    const QString name = folder.section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return QString();
    const QString parent = parentOf(folder);
    return (parent == QLatin1String("/") ? QString() : parent) + QStringLiteral("/.") + name + kStagingName;
}

bool KyCaptureSave::IsStagingPath(const QString &inPath)
{
    // exFAT and vfat sticks take any case of the name for the same folder.
    const QStringList sections = cleanPath(inPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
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
    if (recoverLocked(mFolder, &mFinding) == kRecovery_Unfinished) {
        mLock.reset();
        return kUnfinished;
    }
    removeLeftoversBeside();
    mNewFolder = !occupied(mFolder);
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
    const QStringList names = QDir(parent).entryList({QStringLiteral(".*") + kStagingName},
                                                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString capture = name.mid(1, name.size() - 1 - kStagingName.size());
        const QString staging = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + name;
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
        removeStagingFolder(staging, capture, true);
    }
}

bool KyCaptureSave::makeStagingFolder()
{
    if (mStagingMade)
        return isRealFolder(mStaging);
    // Whatever is there already (a folder recovery left alone, a file, a link) is not ours to
    // write into.
    if (occupied(mStaging)) {
        mObstacle = KySaveObstacle(mStaging.section(QLatin1Char('/'), -1), isRealFolder(mStaging)
                                                                             ? KySaveObstacle::kFolderInUse
                                                                             : KySaveObstacle::kNotAFolder);
        return false;
    }
    if (!FileUtility::MakePathFor(mStaging))
        return false;
    // The record comes first: whatever the save leaves from here on proves itself the save's.
    if (!KyStagingRecord::Write(mStaging, mFolder.section(QLatin1Char('/'), -1), mSaveId)) {
        QDir().rmdir(mStaging);
        return false;
    }
    mStagingMade = true;
    reached(kStep_Staging, mStaging);
    return true;
}

void KyCaptureSave::removeStaging()
{
    if (mStagingMade && !removeStagingFolder(mStaging, mFolder.section(QLatin1Char('/'), -1), mNewFolder, mSaveId))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(mStaging);
    mStagingMade = false;
}

KyCaptureSave::Finding KyCaptureSave::finding() const
{
    return mFinding;
}

QString KyCaptureSave::stagedPath(const QString &inPath)
{
    if (!mStarted || mJournalWritten || inPath.isEmpty() || mStaging.isEmpty())
        return QString();
    const QString path = cleanPath(inPath);
    if (parentOf(path) != mFolder)
        return QString();
    const QString name = path.section(QLatin1Char('/'), -1);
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
        if (rename.staged == staged)
            return staged;
    }
    // Listed in the record before it exists: a staged file the record does not list is not ours.
    if (!makeStagingFolder() || !KyStagingRecord::AddName(mStaging, name))
        return QString();
    mRenames.append(Rename{staged, target});
    return staged;
}

void KyCaptureSave::removeOnInstall(const QString &inPath)
{
    if (!mStarted || mNewFolder || inPath.isEmpty())
        return;
    const QString path = cleanPath(inPath);
    const QString name = path.section(QLatin1Char('/'), -1);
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
    removeOwnRecord(mFolder, mFolder.section(QLatin1Char('/'), -1), mSaveId);
    return true;
}

bool KyCaptureSave::installIntoFolder()
{
    // What the journal says of each file is what survives a copy of the folder: its size and the
    // digest of its bytes, as noted when they were written, else read back from the disk. Read one
    // after the other, the channel images of a large capture held the save for seconds: they are
    // read side by side.
    struct Digest
    {
        QString path;
        QByteArray digest;
        qint64 size = 0;
    };
    QList<Digest> digests;
    for (const Rename &rename : std::as_const(mRenames))
        digests.append(Digest{rename.staged, QByteArray(), 0});
    KyConcurrent::blockingMap(digests, [](Digest &ioDigest) {
        if (!KySafeFile::WrittenDigest(ioDigest.path, &ioDigest.digest, &ioDigest.size))
            ioDigest.digest = digestOf(ioDigest.path, false, &ioDigest.size);
    });

    KySaveJournal journal;
    // Whatever could refuse a rename is seen before the first one: after it, the capture is only
    // whole again once every rename is done.
    for (qsizetype i = 0; i < mRenames.size(); ++i) {
        const Rename &rename = mRenames.at(i);
        const quint64 identity = platform::fileIdentity(rename.staged);
        const QByteArray &digest = digests.at(i).digest;
        const qint64 size = digests.at(i).size;
        if (digest.isEmpty() || identity == 0)
            return false;
        if (KySafeFile::IsBlocked(mFolder + QLatin1Char('/') + rename.target)) {
            mObstacle = KySaveObstacle::AtFile(mFolder, mFolder + QLatin1Char('/') + rename.target);
            return false;
        }
        // As in every whole-file write, a replaced file's permissions stay (where the file system
        // keeps any).
        const QFileInfo replaced(mFolder + QLatin1Char('/') + rename.target);
        if (replaced.isFile() && !QFile::setPermissions(rename.staged, replaced.permissions()))
            qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: permissions of %1 not kept").arg(replaced.filePath());
        journal.renames.append(KySaveJournal::Rename{rename.staged.section(QLatin1Char('/'), -1), rename.target, size,
                                                     QString::fromLatin1(digest), identity});
    }
    for (const QString &name : std::as_const(mRemovals)) {
        const QFileInfo stale(mFolder + QLatin1Char('/') + name);
        // A folder of that name is nobody's report; a file the save writes anew stays.
        const bool written = std::any_of(mRenames.cbegin(), mRenames.cend(),
                                         [&name](const Rename &inRename) { return inRename.target == name; });
        if (!written && (stale.exists() || stale.isSymLink()) && (!stale.isDir() || stale.isSymLink()))
            journal.removals.append(name);
    }
    if (journal.renames.isEmpty() && journal.removals.isEmpty()) {
        removeStaging();
        return true;
    }
    const QString journalFile = mStaging + QLatin1Char('/') + KySaveJournal::kFileName;
    if (!makeStagingFolder()
        || !journal.commit(mStaging, [this] { reached(kStep_JournalWritten, mStaging + QLatin1Char('/') + KySaveJournal::kUncommittedName); }))
        return false;
    mJournalWritten = true;
    reached(kStep_Journal, journalFile);
    QString refused;
    if (!rollForward(mFolder, mStaging, journal, QList<bool>(journal.renames.size(), true), refused))
        return false;
    // The save is whole once every file is in place: the journal goes, then the staging.
    if (!QFile::remove(journalFile))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(journalFile);
    removeStaging();
    FileUtility::FlushDriveAfter(mFolder, "KyCaptureSave::install");
    return true;
}

void KyCaptureSave::drop()
{
    if (mStarted && !mJournalWritten)
        removeStaging();
    release();
}

void KyCaptureSave::release()
{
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
    const QString folder = cleanPath(inFolder);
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
    const QString folder = cleanPath(inFolder);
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
    const Recovery recovery = recoverLocked(folder, outFinding);
    if (recovery == kRecovery_Clean)
        outLock = std::move(lock);
    return recovery;
}

bool KyCaptureSave::IsReservedName(const QString &inName)
{
    return inName.endsWith(kStagingName, Qt::CaseInsensitive);
}
