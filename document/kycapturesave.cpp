#include "document/kycapturesave.h"

#include "core/fileutility.h"
#include "core/kyconcurrent.h"
#include "core/lfile.h"
#include "core/kysafefile.h"
#include "core/kysha256.h"
#include "platform/capturelock.h"
#include "platform/safefileops.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStagingName = QStringLiteral(".ky-saving");
const QString kJournalName = QStringLiteral("journal");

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

// A name the journal may carry: one entry of the folder it lies in, nothing that leads elsewhere.
// The journal is read from the disk and is trusted no further than that.
bool isPlainName(const QString &inName)
{
    return !inName.isEmpty() && inName != QLatin1String(".") && inName != QLatin1String("..")
           && !inName.contains(QLatin1Char('/')) && !inName.contains(QChar(0));
}

// A journal is a few hundred bytes; one far larger is nobody's journal and is not read.
constexpr qint64 kMaxJournalBytes = qint64(1) << 20;
// A staging folder holds one file per file of a save and their temporaries.
constexpr int kMaxStagingEntries = 256;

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
    return entry;
}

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
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    bool ended = false;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ended = count == 0;
            break;
        }
        hash.addData(QByteArrayView(buffer.constData(), count));
        total += count;
    }
    ::close(fd);
    if (!ended)
        return QByteArray();
    if (outSize)
        *outSize = total;
    return hash.result().toHex();
}

bool isDigest(const QString &inText)
{
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return hex.match(inText).hasMatch();
}

// The only files a save ever removes: the report and the summary PDF of an analysis that is gone.
bool isReportName(const QString &inName)
{
    return inName.endsWith(QLatin1String(".csv"));
}

bool isSummaryName(const QString &inName)
{
    return inName.endsWith(QLatin1String(".pdf"));
}

struct JournalRename
{
    QString staged; // name in the staging folder
    QString target; // name in the capture folder
    qint64 size;
    // The SHA-256 of the staged file's bytes in hex, which the target has once the rename is
    // done. Empty in the journals of earlier versions, which name the file by its identity.
    QString digest;
    // The staged file's inode number: what earlier versions judge by (0 when not written).
    quint64 identity;
};

struct Journal
{
    QList<JournalRename> renames;
    QStringList removals;
};

QByteArray journalBytes(const Journal &inJournal)
{
    QJsonArray renames;
    for (const JournalRename &rename : inJournal.renames) {
        renames.append(QJsonObject{{QStringLiteral("staged"), rename.staged},
                                   {QStringLiteral("target"), rename.target},
                                   {QStringLiteral("size"), QString::number(rename.size)},
                                   {QStringLiteral("identity"), QString::number(rename.identity)},
                                   {QStringLiteral("digest"), rename.digest}});
    }
    QJsonObject root{{QStringLiteral("renames"), renames},
                     {QStringLiteral("removals"), QJsonArray::fromStringList(inJournal.removals)}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// False for anything the program does not write: a name that leads out of its folder, a file
// named twice, a removal other than the report and the summary PDF of one analysis.
bool parseJournal(const QByteArray &inBytes, Journal &outJournal)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(inBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    if (!root.value(QStringLiteral("renames")).isArray() || !root.value(QStringLiteral("removals")).isArray())
        return false;
    QSet<QString> staged;
    QSet<QString> targets;
    for (const QJsonValue &value : root.value(QStringLiteral("renames")).toArray()) {
        const QJsonObject rename = value.toObject();
        JournalRename entry;
        entry.staged = rename.value(QStringLiteral("staged")).toString();
        entry.target = rename.value(QStringLiteral("target")).toString();
        entry.digest = rename.value(QStringLiteral("digest")).toString();
        bool sized = false;
        entry.size = rename.value(QStringLiteral("size")).toString().toLongLong(&sized);
        entry.identity = rename.value(QStringLiteral("identity")).toString().toULongLong();
        if (!isPlainName(entry.staged) || !isPlainName(entry.target) || entry.staged == kJournalName || !sized
            || entry.size < 0 || (entry.digest.isEmpty() ? entry.identity == 0 : !isDigest(entry.digest))
            || staged.contains(entry.staged) || targets.contains(entry.target))
            return false;
        staged.insert(entry.staged);
        targets.insert(entry.target);
        outJournal.renames.append(entry);
    }
    QString report;
    QString summary;
    for (const QJsonValue &value : root.value(QStringLiteral("removals")).toArray()) {
        const QString name = value.toString();
        if (!isPlainName(name) || targets.contains(name))
            return false;
        QString &slot = isReportName(name) ? report : summary;
        if ((!isReportName(name) && !isSummaryName(name)) || !slot.isEmpty())
            return false;
        slot = name;
        outJournal.removals.append(name);
    }
    // Both name the analysis's files: one stem.
    return report.isEmpty() || summary.isEmpty() || report.chopped(4) == summary.chopped(4);
}

enum class JournalRead {
    kAbsent,
    kRead,
    // Something that is no journal of this program: not a plain file, or far too large to be one.
    kRefused,
};

JournalRead readJournal(const QString &inPath, QByteArray &outBytes)
{
    if (entryAt(inPath).kind == Entry::kAbsent)
        return JournalRead::kAbsent;
    qint64 size = 0;
    const int fd = openPlainFile(inPath, false, size);
    if (fd < 0)
        return JournalRead::kRefused;
    bool read = size <= kMaxJournalBytes;
    if (read) {
        // Read up to one byte past the cap: a file that grew meanwhile is refused as well.
        outBytes.resize(kMaxJournalBytes + 1);
        qint64 total = 0;
        for (;;) {
            const ssize_t count = ::read(fd, outBytes.data() + total, size_t(outBytes.size() - total));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                read = false;
            if (count <= 0)
                break;
            total += count;
            if (total == outBytes.size())
                break;
        }
        outBytes.resize(total);
        read = read && total <= kMaxJournalBytes;
    }
    ::close(fd);
    if (!read) {
        outBytes.clear();
        return JournalRead::kRefused;
    }
    return JournalRead::kRead;
}

// Which of the journal's renames are still to be done. False when one of its files is neither
// whole where it was staged (a plain file of one link, the journal's size and digest) nor in its
// place: then the save cannot be completed.
bool pendingRenames(const QString &inFolder, const QString &inStaging, const Journal &inJournal,
                    QList<bool> &outPending)
{
    outPending.clear();
    for (const JournalRename &rename : inJournal.renames) {
        const QString staged = inStaging + QLatin1Char('/') + rename.staged;
        const QString target = inFolder + QLatin1Char('/') + rename.target;
        const Entry stagedEntry = entryAt(staged);
        bool whole = false;
        if (stagedEntry.kind != Entry::kAbsent) {
            // Still staged: it must be the save's own file. An earlier version's journal without a
            // digest is judged by the size, as the inode number does not survive a copy.
            whole = stagedEntry.kind == Entry::kRegular && stagedEntry.links <= 1 && stagedEntry.size == rename.size
                    && (rename.digest.isEmpty() || QString::fromLatin1(digestOf(staged, true)) == rename.digest);
            outPending << true;
        } else {
            const Entry targetEntry = entryAt(target);
            whole = targetEntry.kind == Entry::kRegular && targetEntry.size == rename.size
                    && (rename.digest.isEmpty() ? platform::fileIdentity(target) == rename.identity
                                                : QString::fromLatin1(digestOf(target, false)) == rename.digest);
            outPending << false;
        }
        if (!whole) {
            qCDebug(lcDocument).noquote()
                << QStringLiteral("KyCaptureSave: %1 is neither staged whole nor in its place").arg(rename.target);
            return false;
        }
    }
    return true;
}

// The journal's renames still to be done and its removals; removals done before a cut-off are
// skipped. True when all are done and on the disk.
bool rollForward(const QString &inFolder, const QString &inStaging, const Journal &inJournal,
                 const QList<bool> &inPending)
{
    for (qsizetype i = 0; i < inJournal.renames.size(); ++i) {
        if (!inPending.value(i))
            continue;
        const JournalRename &rename = inJournal.renames.at(i);
        const QString staged = inStaging + QLatin1Char('/') + rename.staged;
        const QString target = inFolder + QLatin1Char('/') + rename.target;
        int error = 0;
        if (!platform::renameReplacing(staged, target, &error)) {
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

// A name a save gives a file in its staging folder: the journal, a file of a capture (images,
// composite, report, summary PDF), or the whole-file temporary of one.
bool isStagedName(const QString &inName)
{
    static const QRegularExpression staged(QRegularExpression::anchoredPattern(
        QStringLiteral("[^/]+\\.(tif|jpg|csv|pdf)(\\.[A-Za-z0-9]{6})?")));
    return inName == kJournalName || staged.match(inName).hasMatch();
}

// Removes a staging folder when it is provably the program's own: a folder (not a link to one)
// holding nothing but plain files of one link with the names a save gives them. Anything else
// there (another folder, a link, a FIFO, a file of another name) is somebody's, and the folder is
// left as it is. True when nothing is left at the path.
bool removeOwnStaging(const QString &inFolder)
{
    if (!occupied(inFolder))
        return true;
    const auto refuse = [&inFolder](const QString &inWhy) {
        qCDebug(lcDocument).noquote()
            << QStringLiteral("KyCaptureSave: %1 is not a staging folder of the program (%2); left alone").arg(inFolder, inWhy);
        return false;
    };
    if (!isRealFolder(inFolder))
        return refuse(QStringLiteral("no folder"));
    const QStringList names =
        QDir(inFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.size() > kMaxStagingEntries)
        return refuse(QStringLiteral("%1 entries").arg(names.size()));
    for (const QString &name : names) {
        const Entry entry = entryAt(inFolder + QLatin1Char('/') + name);
        if (!isStagedName(name) || entry.kind != Entry::kRegular || entry.links > 1)
            return refuse(name);
    }
    for (const QString &name : names) {
        if (!QFile::remove(inFolder + QLatin1Char('/') + name))
            break;
    }
    if (!QDir().rmdir(inFolder)) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(inFolder);
        return false;
    }
    return true;
}

// Completes or removes what earlier saves of the folder left; the caller holds the capture lock.
KyCaptureSave::Recovery recoverLocked(const QString &inFolder)
{
    KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Clean;
    const QString staging = KyCaptureSave::StagingFolderIn(inFolder);
    const QString journalFile = staging + QLatin1Char('/') + kJournalName;
    const auto unfinished = [&inFolder](const QString &inWhy) {
        // Kept: what is staged may be the only whole copy of the save.
        qCDebug(lcDocument).noquote()
            << QStringLiteral("KyCaptureSave: the save in %1 cannot be completed (%2); everything is kept").arg(inFolder, inWhy);
        return KyCaptureSave::kRecovery_Unfinished;
    };
    if (isRealFolder(staging)) {
        QByteArray bytes;
        Journal journal;
        QList<bool> pending;
        switch (readJournal(journalFile, bytes)) {
        case JournalRead::kAbsent:
            // Cut off before its journal: nothing was renamed, the capture is as it was.
            removeOwnStaging(staging);
            break;
        case JournalRead::kRefused:
            recovery = unfinished(QStringLiteral("a journal that is no journal"));
            break;
        case JournalRead::kRead:
            if (!parseJournal(bytes, journal))
                recovery = unfinished(QStringLiteral("a journal the program did not write"));
            else if (!pendingRenames(inFolder, staging, journal, pending))
                recovery = unfinished(QStringLiteral("a staged file is gone or altered"));
            else if (!rollForward(inFolder, staging, journal, pending))
                recovery = unfinished(QStringLiteral("a rename or removal was refused"));
            else if (!QFile::remove(journalFile))
                qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(journalFile);
            else
                removeOwnStaging(staging);
            break;
        }
    } else if (occupied(staging)) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is no folder; left alone").arg(staging);
    }
    const QString beside = KyCaptureSave::StagingFolderBeside(inFolder);
    if (!beside.isEmpty())
        removeOwnStaging(beside);
    return recovery;
}

} // namespace

KyCaptureSave::KyCaptureSave(const QString &inFolder) : mFolder(inFolder.isEmpty() ? QString() : cleanPath(inFolder))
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
    const QStringList sections = cleanPath(inPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(sections.cbegin(), sections.cend(),
                       [](const QString &inSection) { return inSection.endsWith(kStagingName); });
}

KyCaptureSave::StepHook KyCaptureSave::SetStepHook(StepHook inHook)
{
    return g_stepHook.exchange(inHook);
}

QString KyCaptureSave::lockFilePath() const
{
    return platform::CaptureLock::lockFilePath(FileUtility::ResolvedPath(mFolder));
}

KyCaptureSave::Start KyCaptureSave::start(int inWaitMs)
{
    if (mStarted || mFolder.isEmpty())
        return kStarted;
    mLock = std::make_unique<platform::CaptureLock>(FileUtility::ResolvedPath(mFolder));
    // A lock that cannot be had at all stops the save: run unlocked, two windows saving the
    // capture together could mix their files, and each would believe its own save went in.
    const platform::CaptureLock::Result locked = mLock->lock(inWaitMs);
    if (locked != platform::CaptureLock::kHeld) {
        mLockError = mLock->error();
        mLock.reset();
        return locked == platform::CaptureLock::kBusy ? kBusy : kLockFailed;
    }
    if (recoverLocked(mFolder) == kRecovery_Unfinished) {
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
        if (capture.isEmpty() || staging == own)
            continue;
        // A save of that name that runs holds its capture's lock: its staging is left to it, as
        // is one whose lock cannot be taken.
        platform::CaptureLock lock(FileUtility::ResolvedPath(parentOf(staging) + QLatin1Char('/') + capture));
        if (lock.lock(0) != platform::CaptureLock::kHeld)
            continue;
        removeOwnStaging(staging);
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
    mStagingMade = FileUtility::MakePathFor(mStaging);
    return mStagingMade;
}

void KyCaptureSave::removeStaging()
{
    if (mStagingMade && occupied(mStaging) && !FileUtility::RemoveDirectory(mStaging))
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: cannot remove %1").arg(mStaging);
    mStagingMade = false;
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
    if (!makeStagingFolder())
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

    Journal journal;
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
        journal.renames.append(JournalRename{rename.staged.section(QLatin1Char('/'), -1), rename.target, size,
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
    if (!makeStagingFolder() || !KySafeFile::Write(mStaging + QLatin1Char('/') + kJournalName, journalBytes(journal)))
        return false;
    mJournalWritten = true;
    reached(kStep_Journal, mStaging + QLatin1Char('/') + kJournalName);
    if (!rollForward(mFolder, mStaging, journal, QList<bool>(journal.renames.size(), true)))
        return false;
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

KyCaptureSave::Recovery KyCaptureSave::Recover(const QString &inFolder, int inWaitMs)
{
    if (inFolder.isEmpty())
        return kRecovery_Clean;
    const QString folder = cleanPath(inFolder);
    const QString beside = StagingFolderBeside(folder);
    if (!occupied(StagingFolderIn(folder)) && (beside.isEmpty() || !occupied(beside)))
        return kRecovery_Clean;
    std::unique_ptr<platform::CaptureLock> lock;
    return RecoverAndLock(folder, lock, inWaitMs);
}

KyCaptureSave::Recovery KyCaptureSave::RecoverAndLock(const QString &inFolder,
                                                      std::unique_ptr<platform::CaptureLock> &outLock, int inWaitMs)
{
    outLock.reset();
    if (inFolder.isEmpty())
        return kRecovery_Clean;
    const QString folder = cleanPath(inFolder);
    auto lock = std::make_unique<platform::CaptureLock>(FileUtility::ResolvedPath(folder));
    const platform::CaptureLock::Result locked = lock->lock(inWaitMs);
    if (locked == platform::CaptureLock::kBusy) {
        qCDebug(lcDocument).noquote() << QStringLiteral("KyCaptureSave: %1 is being saved; left as it is").arg(folder);
        return kRecovery_Busy;
    }
    if (locked != platform::CaptureLock::kHeld) {
        // Without the lock a save of the capture may be running: what a cut-off one left is not
        // touched. With nothing left there the folder is whole, and no save of it can start while
        // its lock file cannot be used (a save refuses then), so the operation may go on unlocked.
        const QString beside = StagingFolderBeside(folder);
        if (occupied(StagingFolderIn(folder)) || (!beside.isEmpty() && occupied(beside))) {
            qCDebug(lcDocument).noquote()
                << QStringLiteral("KyCaptureSave: the lock of %1 cannot be taken; its staging is left as it is").arg(folder);
            return kRecovery_Unfinished;
        }
        return kRecovery_Clean;
    }
    const Recovery recovery = recoverLocked(folder);
    if (recovery == kRecovery_Clean)
        outLock = std::move(lock);
    return recovery;
}
