#pragma once

#include <QStringList>

#include <memory>
#include <vector>

namespace platform {
class CaptureLock;
}

// The capture locks one operation of the image-file browser holds for its whole run: that of each
// capture folder it renames, copies, moves or removes, and that of each name it fills. No save of
// those captures starts meanwhile, and none is met half-way: a capture's lock is taken only after
// what a save cut off there left is completed, as the next open would complete it, so that the
// operation takes one whole capture along, never a save's staging that no longer fits it.
class CaptureHold
{
public:
    CaptureHold();
    // Releases every lock taken.
    ~CaptureHold();
    CaptureHold(const CaptureHold &) = delete;
    CaptureHold &operator=(const CaptureHold &) = delete;

    // Takes the lock of the capture folder at inPath, or of a name nothing holds yet, waiting as
    // long as an open waits for a save that runs. A file is no capture: nothing to hold. Returns
    // kFileResult_Ok; or kFileResult_CaptureBusy (another save runs) or _UnfinishedSave (a save
    // cut off there cannot be completed), each with a warning naming the capture: then the
    // operation must not run, and nothing was changed.
    int Take(const QString &inPath);

private:
    QStringList mKeys;
    std::vector<std::unique_ptr<platform::CaptureLock>> mLocks;
};
