#include "core/kysafefile.h"

#include "core/fileutility.h"
#include "core/kysha256.h"
#include "core/lfile.h"
#include "platform/accesslist.h"
#include "platform/fileaccess.h"
#include "platform/filesync.h"
#include "platform/regularfile.h"
#include "platform/writeaccess.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <utility>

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

// A name for the temporary file of a whole-file replacement of the file inFinalName: inFinalName
// with a dot and six letters, chosen as isSaveFileOf knows them, so that the removal of stale
// temporary files finds it once its write was cut off.
QString temporaryNameOf(const QString &inFinalName)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (;;) {
        QString name = inFinalName + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(52)]);
        if (isSaveFileOf(name, inFinalName) || inFinalName.contains(QLatin1String("XXXXXX")))
            return name;
    }
}

// Makes a new temporary file with inCreate (given a name from temporaryNameOf; a descriptor, or -1
// with errno set), trying other names while one is taken. An open descriptor for writing, or -1
// with errno set.
int createTemporary(const QString &inFinalName, const std::function<int(const QString &)> &inCreate,
                    QString &outName)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString name = temporaryNameOf(inFinalName);
        const int fd = inCreate(name);
        if (fd >= 0) {
            outName = name;
            return fd;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    errno = error;
    return -1;
}

} // namespace

Replacement::Replacement(const QString &inPath)
    : mName(FileUtility::Slashed(inPath).section(QLatin1Char('/'), -1)), mKeepsAccess(true)
{
    // The folder is held before anything is written: all of the write happens in the folder the
    // path led to then, and whatever it meets there, the old file is either kept or replaced.
    const QFileInfo replaced(ReplacedFile(FileUtility::Slashed(inPath)));
    mTarget = replaced.fileName();
    mFolder = platform::FolderHandle::OpenResolvedToWrite(replaced.absolutePath());
    if (!mFolder.isValid())
        mFolderError = errno;
}

Replacement::Replacement(const platform::FolderHandle &inFolder, const QString &inName, int inMode)
    : mFolder(platform::FolderHandle::Duplicate(inFolder.fd(), inFolder.path())), mName(inName), mTarget(inName),
      mMode(inMode)
{
    if (!mFolder.isValid())
        mFolderError = errno;
}

Replacement::~Replacement()
{
    cancel();
    if (mKept >= 0)
        ::close(mKept);
}

void Replacement::keepAccessOf(const platform::FolderHandle &inFolder, const QString &inName, const QStringList &inModels)
{
    mKeepsAccess = true;
    mAccessFolder = &inFolder;
    mAccessOf = inName;
    mAccessModels = inModels;
}

QString Replacement::fileName() const
{
    return mName;
}

bool Replacement::open()
{
    cancel();
    if (!mFolder.isValid()) {
        FileUtility::NoteWriteError(mFolderError != 0 ? mFolderError : EBADF);
        return false;
    }
    // Open to the writer alone until its rights are given: whoever may reach the folder could
    // otherwise open it for writing in between and keep the descriptor.
    const int fd = createTemporary(
        mTarget, [this](const QString &inName) { return mFolder.createFile(inName, S_IRUSR | S_IWUSR); }, mTemporary);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    int error = 0;
    if (!giveAccess(fd, error)) {
        ::close(fd);
        cancel();
        FileUtility::NoteWriteError(error);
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

bool Replacement::giveAccess(int inFd, int &outError) const
{
    if (mKeepsAccess) {
        // The file replaced, or else the first model there.
        const platform::FolderHandle &from = mAccessFolder ? *mAccessFolder : mFolder;
        const QStringList names = mAccessFolder ? QStringList{mAccessOf} + mAccessModels : QStringList{mTarget};
        for (const QString &name : names) {
            if (from.entry(name).kind == platform::FolderHandle::Entry::kAbsent)
                continue;
            if (platform::carryFileAccess(from.fd(), name, inFd, &outError))
                return true;
            qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile: access of %1 not kept (error %2)")
                                             .arg(from.pathOf(name))
                                             .arg(outError);
            return false;
        }
    } else if (mMode >= 0) {
        // A file system that keeps no permissions refuses them, and the file is written all the
        // same; any other refusal fails the write.
        if (platform::giveMode(inFd, mode_t(mMode) & 07777, &outError))
            return true;
        qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile: %1 cannot be given its permissions (error %2)")
                                         .arg(mFolder.pathOf(mTarget))
                                         .arg(outError);
        return false;
    }
    if (platform::giveNewFileRights(mFolder.fd(), inFd, &outError))
        return true;
    qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile: %1 cannot be given the rights of a new file (error %2)")
                                     .arg(mFolder.pathOf(mTarget))
                                     .arg(outError);
    return false;
}

void Replacement::cancel()
{
    mFile.close();
    if (!mTemporary.isEmpty())
        mFolder.remove(mTemporary);
    mTemporary.clear();
}

void Replacement::keepOpen()
{
    mKeepOpen = true;
}

int Replacement::takeOpenFile()
{
    return std::exchange(mKept, -1);
}

bool Replacement::commit(const char *inOperation, const std::function<const KySha256 *()> &inWritten)
{
    if (!mFile.isOpen())
        return false;
    const QString replaced = mFolder.pathOf(mTarget);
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
        qCDebug(lcCore, "error: %d fsync() in %s: %s", error, inOperation, QFile::encodeName(replaced).constData());
        cancel();
        return false;
    }
    // Seen through the descriptor the bytes went to, whatever its name leads to later.
    struct stat status;
    Written written;
    if (::fstat(mFile.handle(), &status) == 0) {
        written.size = qint64(status.st_size);
        written.device = status.st_dev;
        written.inode = quint64(status.st_ino);
        const KySha256 *digest = inWritten ? inWritten() : nullptr;
        if (digest && digest->size() == written.size)
            written.digestHex = digest->resultHex();
    }
    // Whoever asked to keep the file knows it by that descriptor alone: without it (no descriptor
    // left), the file renamed into place could not be told from one put at its name later, and
    // the write fails while the old file is still there.
    const int kept = mKeepOpen ? ::fcntl(mFile.handle(), F_DUPFD_CLOEXEC, 0) : -1;
    if (mKeepOpen && kept < 0) {
        error = errno;
        FileUtility::NoteWriteError(error);
        qCDebug(lcCore).noquote() << QStringLiteral("%1: %2 cannot be kept open (error %3)")
                                         .arg(QLatin1String(inOperation), mFolder.pathOf(mTemporary))
                                         .arg(error);
        cancel();
        return false;
    }
    mFile.close();
    if (!mFolder.renameTo(mTemporary, mFolder, mTarget, &error)) {
        if (kept >= 0)
            ::close(kept);
        FileUtility::NoteWriteError(error);
        qCDebug(lcCore).noquote() << QStringLiteral("%1: %2 not renamed to %3 (error %4)")
                                         .arg(QLatin1String(inOperation), mFolder.pathOf(mTemporary), replaced)
                                         .arg(error);
        cancel();
        return false;
    }
    mTemporary.clear();
    mWritten = written;
    if (mKept >= 0)
        ::close(mKept);
    mKept = kept;
    // The new name is durable only once its folder is on the disk too.
    if (!mFolder.sync(&error)) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcCore).noquote() << QStringLiteral("%1: cannot flush %2 (error %3)")
                                         .arg(QLatin1String(inOperation), mFolder.path())
                                         .arg(error);
        return false;
    }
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
    return Write(file, inBytes);
}

bool Write(Replacement &ioFile, const QByteArray &inBytes)
{
    if (!ioFile.open())
        return false;
    errno = 0;
    if (ioFile.file().write(inBytes) != inBytes.size()) {
        FileUtility::NoteWriteError(errno);
        ioFile.cancel();
        return false;
    }
    KySha256 digest;
    digest.addData(inBytes);
    return ioFile.commit("KySafeFile::Write", [&digest] { return &digest; });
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
        // An append-only file may be written, and still be replaced by nobody: the rename over it
        // would be refused only once the save is part-way in.
        if (platform::refusesEveryChange(AT_FDCWD, replaced.filePath()))
            return blocked(EPERM);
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

} // namespace KySafeFile
