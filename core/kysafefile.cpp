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
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KySafeFile {

namespace {

// QSaveFile's temporary names: the final name with ".XXXXXX" appended, the X replaced by random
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

QString writtenKey(const QString &inPath)
{
    return QDir::cleanPath(QFileInfo(FileUtility::Slashed(inPath)).absoluteFilePath());
}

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
    const QString key = writtenKey(inPath);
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

} // namespace

CoarseClock SetCoarseClock(CoarseClock inClock)
{
    return g_coarseClock.exchange(inClock ? inClock : &systemCoarseClock);
}

bool WrittenDigest(const QString &inPath, QByteArray *outDigestHex, qint64 *outSize)
{
    const QString key = writtenKey(inPath);
    struct stat now;
    const bool present = ::lstat(QFile::encodeName(key).constData(), &now) == 0 && S_ISREG(now.st_mode);
    const QMutexLocker locker(&g_writtenMutex);
    const auto it = g_written.constFind(key);
    if (it == g_written.cend())
        return false;
    if (!present || now.st_dev != it->device || now.st_ino != it->inode || qint64(now.st_size) != it->size
        || !sameTime(now.st_mtim, it->modified)) {
        g_written.erase(it);
        return false;
    }
    if (outDigestHex)
        *outDigestHex = it->digestHex;
    if (outSize)
        *outSize = it->size;
    return true;
}

bool CommitSaveFile(QSaveFile &ioFile, const char *inOperation, const std::function<const KySha256 *()> &inWritten)
{
    // QSaveFile (Qt 6.4) ignores the results of the flush and the fsync it makes in commit(): a
    // size limit or a full disk met in the last buffered bytes, or a write error the disk reports
    // only at the sync, would rename a cut-off file over the old one and report success.
    int error = 0;
    errno = 0;
    if (!ioFile.flush()) {
        FileUtility::NoteWriteError(errno);
        ioFile.cancelWriting();
        return false;
    }
    if (!platform::syncDescriptor(ioFile.handle(), &error)) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcCore, "error: %d fsync() in %s: %s", error, inOperation, QFile::encodeName(ioFile.fileName()).constData());
        ioFile.cancelWriting();
        return false;
    }
    // Seen while it is still open: the descriptor is closed by the commit. The sync before took
    // the time a change needs to show in the file's time, mostly.
    struct stat written;
    const KySha256 *digest = inWritten ? inWritten() : nullptr;
    const bool seen = digest && ::fstat(ioFile.handle(), &written) == 0;
    const bool settled = seen && timeSettled(written);
    // QSaveFile writes through a link: the rename happens beside the file the link names.
    const QString replaced = ReplacedFile(ioFile.fileName());
    errno = 0;
    if (!ioFile.commit()) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    if (seen)
        noteWritten(replaced, written, *digest, settled);
    // The new name is durable only once its folder is on the disk too.
    FileUtility::FlushDriveAfter(replaced, inOperation);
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
    QSaveFile file(inPath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    if (file.write(inBytes) != inBytes.size()) {
        FileUtility::NoteWriteError(errno);
        file.cancelWriting();
        return false;
    }
    KySha256 digest;
    digest.addData(inBytes);
    return CommitSaveFile(file, "KySafeFile::Write", [&digest] { return &digest; });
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
    const QString replaced = ReplacedFile(FileUtility::Slashed(inPath));
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Made as the file itself would be (the umask decides), not owner-only as a temporary file.
    for (int attempt = 0; attempt < 64; ++attempt) {
        QString name = replaced + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(52)]);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        // As in every whole-file write, the new file gets the permissions of the one it replaces;
        // a file system that keeps no permissions refuses that, and the file is written all the same.
        const QFileInfo old(replaced);
        if (old.isFile() && !file.setPermissions(old.permissions()))
            qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile::CreateTemporary(): permissions of %1 not kept").arg(replaced);
        return name;
    }
    return QString();
}

bool Install(const QString &inTemporary, const QString &inPath)
{
    const QString replaced = ReplacedFile(FileUtility::Slashed(inPath));
    int error = 0;
    bool installed = platform::syncFile(inTemporary, &error);
    // Another program wrote the file: its digest takes one read, after the sync (so that the file's
    // time has most likely settled), of bytes that are still in the page cache. The file is seen
    // before and after the read, so that a change meanwhile keeps the note from being made.
    KySha256 digest;
    struct stat before;
    struct stat after;
    bool settled = false;
    bool digested = false;
    const int fd = installed ? ::open(QFile::encodeName(inTemporary).constData(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                             : -1;
    if (fd >= 0) {
        if (::fstat(fd, &before) == 0) {
            settled = timeSettled(before);
            digested = digest.addDescriptor(fd) && ::fstat(fd, &after) == 0 && after.st_size == before.st_size
                       && sameTime(after.st_mtim, before.st_mtim);
        }
        ::close(fd);
    }
    installed = installed && platform::renameReplacing(inTemporary, replaced, &error);
    if (!installed) {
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
