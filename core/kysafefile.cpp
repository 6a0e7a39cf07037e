#include "core/kysafefile.h"

#include "core/fileutility.h"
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
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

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

} // namespace

bool CommitSaveFile(QSaveFile &ioFile, const char *inOperation)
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
    // QSaveFile writes through a link: the rename happens beside the file the link names.
    const QString replaced = ReplacedFile(ioFile.fileName());
    errno = 0;
    if (!ioFile.commit()) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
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
    return CommitSaveFile(file, "KySafeFile::Write");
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
    if (!platform::syncFile(inTemporary, &error) || !platform::renameReplacing(inTemporary, replaced, &error)) {
        qCDebug(lcCore).noquote() << QStringLiteral("KySafeFile::Install(): %1 not installed as %2 (error %3)")
                                  .arg(inTemporary, replaced)
                                  .arg(error);
        QFile::remove(inTemporary);
        return false;
    }
    FileUtility::FlushDriveAfter(replaced, "KySafeFile::Install");
    return true;
}

} // namespace KySafeFile
