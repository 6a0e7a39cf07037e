/*
 * Wraps QFile so that each change is followed by a flush through FileUtility. open() records the
 * mode it really used, and close() checks that mode to decide whether to flush the file by name.
 * The mutating operations, member and static alike, call QFile first and flush only when it
 * succeeded; only copies let the flush decide the result, through flushCopy.
 */
#include "core/lfile.h"

#include "core/fileutility.h"
#include "platform/logcategories.h"

#include <QDebug>

namespace {

// ReadWrite contains the WriteOnly bit, so a file opened for both reading and writing counts as
// written.
bool isWriteMode(QIODevice::OpenMode mode)
{
    return mode.testFlag(QIODevice::WriteOnly);
}

// The end of a copy that was written: true once it is on the disk, name and all; otherwise the copy
// goes again, as a failed QFile::copy leaves none.
bool flushCopy(const QString &inNewName)
{
    if (FileUtility::FlushFile(inNewName))
        return true;
    qCDebug(lcCore).noquote() << QStringLiteral("LFile::copy: %1 did not reach the disk; removed").arg(inNewName);
    QFile::remove(inNewName);
    return false;
}

} // namespace

LFile::LFile(const QString &inName)
    : QFile(inName)
{
}

LFile::~LFile() = default;

bool LFile::open(QIODevice::OpenMode inMode)
{
    // Kept for close(): the flush there depends on the mode, not on whether any byte was written.
    lastMode = inMode;
    if (isWriteMode(lastMode))
        lastMode |= QIODevice::Unbuffered;
    return QFile::open(lastMode);
}

void LFile::close()
{
    QFile::close();
    if (isWriteMode(lastMode))
        FileUtility::FlushFileAfter(fileName(), "LFile::close");
}

bool LFile::remove()
{
    // Taken before the removal, so the folder flush is told the path the file had.
    const QString name = fileName();
    if (!QFile::remove())
        return false;
    FileUtility::FlushDriveAfter(name, "LFile::remove");
    return true;
}

bool LFile::copy(const QString &inNewName)
{
    if (!QFile::copy(inNewName))
        return false;
    // Unlike the other operations, the flush decides what is returned, and a failed flush has
    // already removed the new copy.
    return flushCopy(inNewName);
}

bool LFile::rename(const QString &inNewName)
{
    if (!QFile::rename(inNewName))
        return false;
    FileUtility::FlushFileAfter(inNewName, "LFile::rename");
    return true;
}

bool LFile::resize(qint64 inSize)
{
    if (!QFile::resize(inSize))
        return false;
    FileUtility::FlushFileAfter(fileName(), "LFile::resize");
    return true;
}

bool LFile::copy(const QString &inFileName, const QString &inNewName)
{
    if (!QFile::copy(inFileName, inNewName))
        return false;
    return flushCopy(inNewName);
}

bool LFile::rename(const QString &inOldName, const QString &inNewName)
{
    if (!QFile::rename(inOldName, inNewName))
        return false;
    FileUtility::FlushFileAfter(inNewName, "LFile::rename");
    return true;
}

bool LFile::resize(const QString &inFileName, qint64 inSize)
{
    if (!QFile::resize(inFileName, inSize))
        return false;
    FileUtility::FlushFileAfter(inFileName, "LFile::resize");
    return true;
}

bool LFile::remove(const QString &inFileName)
{
    if (!QFile::remove(inFileName))
        return false;
    FileUtility::FlushDriveAfter(inFileName, "LFile::remove");
    return true;
}
