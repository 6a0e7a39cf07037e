#include "core/kysafefile.h"

#include "core/fileutility.h"
#include "core/kysha256.h"
#include "core/lfile.h"
#include "platform/filesync.h"
#include "platform/regularfile.h"
#include "platform/safefileops.h"
#include "platform/writeaccess.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KySafeFile {

namespace {

// The temporary names of whole-file writes (and of QSaveFile's, which earlier versions used): the
// final name with ".XXXXXX" appended, the X replaced by random
// letters of both cases. A name that already holds a run of six X gets its letters there instead;
// such a name is never matched. A user's own copy beside the file ("X.tif.backup", ".BACKUP",
// ".Backup") has the same length, so suffixes that read as a word (all lower case, all upper case,
// or capitalised) are kept: leaving a rare leftover costs less than deleting somebody's file.
bool isSaveFileOf(const QString &inName, const QString &inFinalName)
{
    constexpr qsizetype kLetters = 6;
    if (inFinalName.contains(QLatin1String("XXXXXX")) || inName.size() != inFinalName.size() + 1 + kLetters
        || !inName.startsWith(inFinalName) || inName.at(inFinalName.size()) != QLatin1Char('.'))
        return false;
    int upperAfterFirst = 0;
    int lower = 0;
    for (qsizetype i = inFinalName.size() + 1; i < inName.size(); ++i) {
        const char16_t c = inName.at(i).unicode();
        const bool isUpper = c >= u'A' && c <= u'Z';
        if (!isUpper && !(c >= u'a' && c <= u'z'))
            return false;
        if (isUpper && i > inFinalName.size() + 1)
            ++upperAfterFirst;
        lower += isUpper ? 0 : 1;
    }
    return upperAfterFirst > 0 && lower > 0;
}

// A file this process wrote whole, as it was once written.
struct WrittenFile
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    timespec modified{};
    QByteArray digestHex;
    quint64 order = 0;
};

// Enough for every file of a few saves; the oldest notes go first (a file without one is read).
constexpr qsizetype kMaxWrittenFiles = 256;

QMutex g_writtenMutex;
QHash<QString, WrittenFile> g_written;
quint64 g_writtenOrder = 0;

qint64 nanoseconds(const timespec &inTime)
{
    return qint64(inTime.tv_sec) * 1'000'000'000 + inTime.tv_nsec;
}

bool sameTime(const timespec &inA, const timespec &inB)
{
    return inA.tv_sec == inB.tv_sec && inA.tv_nsec == inB.tv_nsec;
}

timespec systemCoarseClock(const timespec &)
{
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return timespec{};
    return now;
}

std::atomic<CoarseClock> g_coarseClock{&systemCoarseClock};

// Whether every later change of the file will give it another modification time than inFile's.
// A change takes its time from the kernel's coarse clock, which moves a tick (a few milliseconds)
// at a time, cut to what the file system keeps: until that clock has passed the file's time, a
// change leaves the time as it was. Right after a write the clock mostly still reads the very
// time the write gave the file. A time in whole milliseconds is taken for one of a file system
// that keeps no finer (FAT keeps two seconds), and is not waited for. A large file is worth
// waiting a few ticks for: reading it back would take longer.
bool timeSettled(const struct stat &inFile)
{
    constexpr qint64 kWorthWaiting = qint64(4) << 20;
    // Each wait lasts until the clock should have passed the file's time by a tick; a clock that
    // still has not after a few of them (a machine too busy to tick) is given up on.
    constexpr int kWaits = 4;
    const qint64 settledAfter =
        nanoseconds(inFile.st_mtim) + (inFile.st_mtim.tv_nsec % 1'000'000 == 0 ? qint64(2'000'000'000) : 0);
    timespec resolution{};
    const bool mayWait =
        qint64(inFile.st_size) >= kWorthWaiting && ::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0;
    const qint64 tick = std::max<qint64>(nanoseconds(resolution), 1'000'000);
    const CoarseClock clock = g_coarseClock.load();
    for (int wait = 0;; ++wait) {
        const qint64 left = settledAfter - nanoseconds(clock(inFile.st_mtim));
        if (left < 0)
            return true;
        if (!mayWait || wait >= kWaits || left >= 3 * tick)
            return false;
        const qint64 pause = left + tick;
        const timespec duration{time_t(pause / 1'000'000'000), long(pause % 1'000'000'000)};
        ::nanosleep(&duration, nullptr);
    }
}

// Notes inDigest as the digest of the file at inPath, which inFile describes as it was once the
// last byte was written; a note the file could outlive unchanged in time is not made.
void noteWritten(const QString &inPath, const struct stat &inFile, const KySha256 &inDigest, bool inSettled)
{
    const QString key = FileUtility::AbsolutePath(inPath);
    const QByteArray digest = inDigest.resultHex();
    const bool usable = inSettled && S_ISREG(inFile.st_mode) && qint64(inFile.st_size) == inDigest.size()
                        && !digest.isEmpty();
    const QMutexLocker locker(&g_writtenMutex);
    if (!usable) {
        g_written.remove(key);
        return;
    }
    if (!g_written.contains(key) && g_written.size() >= kMaxWrittenFiles) {
        auto oldest = g_written.begin();
        for (auto it = g_written.begin(); it != g_written.end(); ++it) {
            if (it->order < oldest->order)
                oldest = it;
        }
        g_written.erase(oldest);
    }
    g_written.insert(key, WrittenFile{inFile.st_dev, inFile.st_ino, qint64(inFile.st_size), inFile.st_mtim, digest,
                                      ++g_writtenOrder});
}

// A new temporary file for a whole-file replacement of inReplaced (its own path, links followed),
// beside it: its name is inReplaced's with a dot and six letters, chosen as isSaveFileOf knows
// them, so that the removal of stale temporary files finds it once its write was cut off. Made as
// the file itself would be (the umask decides), not owner-only as a temporary file, and with the
// permissions of the file it replaces. An open descriptor for writing, or -1 with errno set.
int createTemporary(const QString &inReplaced, QString &outName)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const QString finalName = inReplaced.section(QLatin1Char('/'), -1);
    int error = EEXIST;
    for (int attempt = 0; attempt < 64; ++attempt) {
        QString name = inReplaced + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(52)]);
        if (!isSaveFileOf(name.section(QLatin1Char('/'), -1), finalName) && !finalName.contains(QLatin1String("XXXXXX")))
            continue;
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            break;
        }
        // A file system that keeps no permissions refuses them, and the file is written all the same.
        struct stat old;
        if (::stat(QFile::encodeName(inReplaced).constData(), &old) == 0 && S_ISREG(old.st_mode)
            && ::fchmod(fd, old.st_mode & 07777) != 0)
            qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile: permissions of %1 not kept").arg(inReplaced);
        outName = name;
        return fd;
    }
    errno = error;
    return -1;
}

} // namespace

CoarseClock SetCoarseClock(CoarseClock inClock)
{
    return g_coarseClock.exchange(inClock ? inClock : &systemCoarseClock);
}

bool WrittenDigest(const QString &inPath, QByteArray *outDigestHex, qint64 *outSize, const struct stat *inSeen)
{
    const QString key = FileUtility::AbsolutePath(inPath);
    struct stat now;
    const bool present = inSeen ? S_ISREG(inSeen->st_mode)
                                : ::lstat(QFile::encodeName(key).constData(), &now) == 0 && S_ISREG(now.st_mode);
    const struct stat &seen = inSeen ? *inSeen : now;
    const QMutexLocker locker(&g_writtenMutex);
    const auto it = g_written.constFind(key);
    if (it == g_written.cend())
        return false;
    if (!present || seen.st_dev != it->device || seen.st_ino != it->inode || qint64(seen.st_size) != it->size
        || !sameTime(seen.st_mtim, it->modified)) {
        // A file seen another way than through its path may be another file of that name: the
        // note stays for the one it describes.
        if (!inSeen)
            g_written.erase(it);
        return false;
    }
    if (outDigestHex)
        *outDigestHex = it->digestHex;
    if (outSize)
        *outSize = it->size;
    return true;
}

Replacement::Replacement(const QString &inPath) : mReplaced(ReplacedFile(FileUtility::Slashed(inPath)))
{
}

Replacement::~Replacement()
{
    cancel();
}

bool Replacement::open()
{
    cancel();
    const int fd = createTemporary(mReplaced, mTemporary);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    if (!mFile.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cancel();
        FileUtility::NoteWriteError(EBADF);
        return false;
    }
    return true;
}

void Replacement::cancel()
{
    mFile.close();
    if (!mTemporary.isEmpty())
        QFile::remove(mTemporary);
    mTemporary.clear();
}

bool Replacement::commit(const char *inOperation, const std::function<const KySha256 *()> &inWritten)
{
    if (!mFile.isOpen())
        return false;
    // The file's one sync, before its rename, and its result decides: a size limit or a full disk
    // met late, or a write error the disk reports only at the sync, leaves the old file as it was
    // and fails the write.
    int error = 0;
    errno = 0;
    if (!mFile.flush()) {
        FileUtility::NoteWriteError(errno);
        cancel();
        return false;
    }
    if (!platform::syncDescriptor(mFile.handle(), &error)) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcCore, "error: %d fsync() in %s: %s", error, inOperation, QFile::encodeName(mReplaced).constData());
        cancel();
        return false;
    }
    // Seen while it is still open. The sync took the time a change needs to show in the file's
    // time, mostly.
    struct stat written;
    const KySha256 *digest = inWritten ? inWritten() : nullptr;
    const bool seen = digest && ::fstat(mFile.handle(), &written) == 0;
    const bool settled = seen && timeSettled(written);
    mFile.close();
    if (!platform::renameReplacing(mTemporary, mReplaced, &error)) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcCore).noquote() << QStringLiteral("%1: %2 not renamed to %3 (error %4)")
                                         .arg(QLatin1String(inOperation), mTemporary, mReplaced)
                                         .arg(error);
        cancel();
        return false;
    }
    mTemporary.clear();
    if (seen)
        noteWritten(mReplaced, written, *digest, settled);
    // The new name is durable only once its folder is on the disk too.
    FileUtility::FlushDriveAfter(mReplaced, inOperation);
    return true;
}

QString ReplacedFile(const QString &inPath)
{
    // QSaveFile's own rule: links are followed to a depth of 127; past that the name is used as given.
    QFileInfo file(inPath);
    int depth = 128;
    while (--depth && file.isSymLink())
        file.setFile(file.symLinkTarget());
    return depth > 0 ? file.filePath() : inPath;
}

bool RemoveStaleSaveFiles(const QString &inPath)
{
    const QFileInfo target(ReplacedFile(FileUtility::Slashed(inPath)));
    const QString finalName = target.fileName();
    if (finalName.isEmpty())
        return true;
    bool removed = true;
    // No name filter: a name may hold the filter's own wildcard characters.
    const QFileInfoList entries =
        QDir(target.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !isSaveFileOf(entry.fileName(), finalName))
            continue;
        if (!LFile::remove(entry.absoluteFilePath())) {
            qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile::RemoveStaleSaveFiles(): failed to remove %1")
                                             .arg(entry.absoluteFilePath());
            removed = false;
        }
    }
    return removed;
}


bool Write(const QString &inPath, const QByteArray &inBytes)
{
    Replacement file(inPath);
    if (!file.open())
        return false;
    errno = 0;
    if (file.file().write(inBytes) != inBytes.size()) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    KySha256 digest;
    digest.addData(inBytes);
    return file.commit("KySafeFile::Write", [&digest] { return &digest; });
}

bool Read(const QString &inPath, QByteArray &outBytes)
{
    QFile file(inPath);
    outBytes.clear();
    // A FIFO or a device would keep the reader waiting, or never end.
    if (!platform::openRegularForReading(file))
        return false;
    outBytes = file.readAll();
    if (file.error() == QFileDevice::NoError)
        return true;
    outBytes.clear();
    return false;
}

bool IsBlocked(const QString &inPath)
{
    // A replacement renames a new file over the old one in the old one's folder (a link's target's
    // folder), and refuses an old file it may not write: both must allow it.
    // The cause goes where a failed write's would (FileUtility::NoteWriteError).
    const auto blocked = [](int inError) {
        FileUtility::NoteWriteError(inError);
        return true;
    };
    int error = 0;
    const QFileInfo target(inPath);
    if (target.exists() || target.isSymLink()) {
        if (!target.isFile())
            return blocked(target.isDir() ? EISDIR : 0);
        const QFileInfo replaced(ReplacedFile(inPath));
        if (!platform::mayWrite(replaced.filePath(), &error) || !platform::mayWrite(replaced.absolutePath(), &error))
            return blocked(error);
        return false;
    }
    QString folder = inPath;
    for (;;) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            folder = QStringLiteral(".");
        else
            folder.truncate(std::max<qsizetype>(slash, 1));
        const QFileInfo info(folder);
        if (info.exists()) {
            if (!info.isDir())
                return blocked(ENOTDIR);
            return !platform::mayWrite(folder, &error) && blocked(error);
        }
        if (slash <= 0)
            return false;
    }
}

QString CreateTemporary(const QString &inPath)
{
    if (inPath.isEmpty())
        return QString();
    QString name;
    const int fd = createTemporary(ReplacedFile(FileUtility::Slashed(inPath)), name);
    if (fd < 0)
        return QString();
    ::close(fd);
    return name;
}

bool Install(const QString &inTemporary, const QString &inPath)
{
    const QString replaced = ReplacedFile(FileUtility::Slashed(inPath));
    int error = 0;
    // Another program wrote the file: it is synced, and its digest takes one read of bytes that
    // are still in the page cache, after the sync (so that the file's time has most likely
    // settled). The file is seen before and after the read, so that a change meanwhile keeps the
    // note from being made.
    KySha256 digest;
    struct stat before;
    struct stat after;
    bool settled = false;
    bool digested = false;
    const int fd = platform::openPlainFile(inTemporary, O_RDONLY, false, &before);
    bool installed = fd >= 0 && platform::syncDescriptor(fd, &error);
    if (installed) {
        settled = timeSettled(before);
        digested = digest.addDescriptor(fd) && ::fstat(fd, &after) == 0 && after.st_size == before.st_size
                   && sameTime(after.st_mtim, before.st_mtim);
    }
    if (fd >= 0)
        ::close(fd);
    else
        error = errno;
    installed = installed && platform::renameReplacing(inTemporary, replaced, &error);
    if (!installed) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile::Install(): %1 not installed as %2 (error %3)")
                                  .arg(inTemporary, replaced)
                                  .arg(error);
        QFile::remove(inTemporary);
        return false;
    }
    if (digested)
        noteWritten(replaced, before, digest, settled);
    FileUtility::FlushDriveAfter(replaced, "KySafeFile::Install");
    return true;
}

} // namespace KySafeFile
