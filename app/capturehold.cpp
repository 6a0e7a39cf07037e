/*
 * Locks capture folders for one operation and keeps each lock until the CaptureHold is destroyed.
 * Take lets plain files through and keys each folder by its lock's identity, so a folder already
 * held is not locked again. Otherwise it completes any cut-off save through
 * KyCaptureSave::RecoverAndLock and keeps the lock, or it warns and refuses.
 */
#include "app/capturehold.h"

#include "app/copytask.h"
#include "document/kycapturesave.h"
#include "platform/capturelock.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

CaptureHold::CaptureHold() = default;

CaptureHold::~CaptureHold() = default;

int CaptureHold::Take(const QString &inPath)
{
    const QFileInfo info(inPath);
    // A dangling link, which exists() denies, also counts as a file. A missing path falls through,
    // so its name gets locked.
    if ((info.exists() || info.isSymLink()) && !info.isDir())
        return kFileResult_Ok;
    // One capture under two names (a link, another letter case, a bind mount) is held once: a
    // second lock of this process would wait for the first.
    QString key = platform::CaptureLock::ForFolder(inPath)->identity();
    if (key.isEmpty())
        key = inPath;
    // Without this check, a second lock by this process on the same capture would block.
    if (mKeys.contains(key))
        return kFileResult_Ok;
    std::unique_ptr<platform::CaptureLock> lock;
    switch (KyCaptureSave::RecoverAndLock(inPath, lock)) {
    case KyCaptureSave::kRecovery_Clean:
        // The key and the lock are appended together, so mKeys and mLocks stay in step.
        mKeys.append(key);
        mLocks.push_back(std::move(lock));
        return kFileResult_Ok;
    case KyCaptureSave::kRecovery_Busy:
        qWarning().noquote() << QStringLiteral("%1 is being saved: try again once that save is done. Nothing was changed.")
                                    .arg(QDir::toNativeSeparators(inPath));
        return kFileResult_CaptureBusy;
    // Falls through to the shared warning below.
    case KyCaptureSave::kRecovery_Unfinished:
        break;
    }
    qWarning().noquote()
        << QStringLiteral("%1 holds an unfinished save that cannot be completed here (the medium may refuse changes): "
                          "it was left as it is, and nothing was changed.")
               .arg(QDir::toNativeSeparators(inPath));
    return kFileResult_UnfinishedSave;
}
