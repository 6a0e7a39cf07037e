/*
 * Copies a list of captures into a destination folder, one per call. Check runs the checks before
 * any copying starts, and CopyNext copies the capture at mNextIndex while holding capture locks.
 * The index moves on only after a copy succeeds, so a refused or failed copy can be retried.
 */
#include "app/copytask.h"

#include "app/capturehold.h"
#include "app/imagefiletree.h"
#include "core/fileutility.h"
#include "core/ldir.h"

#include <QFileInfo>

CopyTask::CopyTask(const QStringList &inPaths, const QString &inDestination)
    : mPaths(inPaths)
    , mDestination(inDestination)
{
}

int CopyTask::Check() const
{
    const bool anySource = std::any_of(mPaths.cbegin(), mPaths.cend(), [](const QString &path) {
        return IsUsablePath(path);
    });
    if (!anySource)
        return kFileResult_NoSource;
    // QDir("") is the working folder, whose parent always exists.
    LDir parent(mDestination);
    if (!IsUsablePath(mDestination) || !parent.cdUp())
        return kFileResult_NoParent;
    const LDir destination(mDestination);
    qint64 total = 0;
    bool sameName = false;
    for (const QString &path : mPaths) {
        if (!IsUsablePath(path))
            continue;
        const QFileInfo info(path);
        // Folders count with their whole tree, files with their own size.
        total += info.isDir() ? FileUtility::DirectorySize(path) : info.size();
        if (destination.exists(info.fileName()))
            sameName = true;
    }
    // Keeps 100000 bytes spare: 2000000 bytes of sources need at least 2100000 bytes free. This
    // runs before the name check, so NoSpace wins over NameExists.
    if (FileUtility::FreeDiskSpace(mDestination) < quint64(total) + 100000)
        return kFileResult_NoSpace;
    return sameName ? kFileResult_NameExists : kFileResult_Ok;
}

int CopyTask::CopyNext()
{
    if (IsDone())
        return kFileResult_Ok;
    const QString source = mPaths.at(mNextIndex);
    // The index stays put, so a later call meets the same unusable path again.
    if (!IsUsablePath(source))
        return kFileResult_NotFound;
    // Its destructor releases every lock when CopyNext returns, including on early returns.
    CaptureHold hold;
    // Locks the source and the name it fills. For example, copying /a/cap into /b also locks
    // /b/cap.
    for (const QString &capture : {source, LDir(mDestination).absoluteFilePath(QFileInfo(source).fileName())}) {
        if (const int refused = hold.Take(capture))
            return refused;
    }
    const bool ok = QFileInfo(source).isDir() ? CopyFolderTree(source, mDestination)
                                              : CopyFileInto(source, mDestination);
    if (!ok)
        return kFileResult_CopyFailed;
    ++mNextIndex;
    return kFileResult_Ok;
}
