#pragma once

#include "core/kysafefile.h"
#include "platform/folderhandle.h"

#include <QList>
#include <QString>

// The files a save of a capture puts in place, each held open from the moment it is known (its
// write, or for a cut-off save the check of its bytes) until it is in its place. What lies at a
// name is known for that file only by a comparison with the open file: an open file keeps its
// inode, and one removed shows no links, whereas an inode number, once freed, may be given to the
// next file made (on ext4 mostly so), which the number alone would take for the save's.
class KyStagedFiles
{
public:
    struct File
    {
        QString staged; // name in the staging folder
        QString target; // name in the capture folder
        // What went into it: the digest, size and inode its write saw (none until it was written
        // whole); for a cut-off save, the size and digest its journal names.
        KySafeFile::Written written;
    };

    KyStagedFiles() = default;
    ~KyStagedFiles();
    KyStagedFiles(const KyStagedFiles &) = delete;
    KyStagedFiles &operator=(const KyStagedFiles &) = delete;

    qsizetype size() const { return mFiles.size(); }
    bool isEmpty() const { return mFiles.isEmpty(); }
    const File &at(qsizetype inIndex) const { return mFiles.at(inIndex).file; }
    // The index of the file staged as inStaged; -1 for none.
    qsizetype indexOf(const QString &inStaged) const;
    // Lists a file, not yet held; its index.
    qsizetype append(const QString &inStaged, const QString &inTarget);

    // The file inIndex is the open file inFd (taken over, closed here) holding inWritten.
    void hold(qsizetype inIndex, int inFd, const KySafeFile::Written &inWritten);
    // Forgets what was held for the file inIndex.
    void release(qsizetype inIndex);
    bool isHeld(qsizetype inIndex) const { return mFiles.at(inIndex).fd >= 0; }
    // The held file inIndex as it is now (its owner, its links); kUnknown when not held.
    platform::FolderHandle::Entry heldStatus(qsizetype inIndex) const;

    // Whether inEntry is the held file inIndex, which still has a name.
    bool isHeldFile(qsizetype inIndex, const platform::FolderHandle::Entry &inEntry) const;
    // Whether inEntry, found at the staged name, is the held file inIndex as it was written: that
    // file, no other name of it, its size.
    bool isStagedWhole(qsizetype inIndex, const platform::FolderHandle::Entry &inEntry) const;

    void clear();

private:
    struct Held
    {
        File file;
        int fd = -1;
    };
    QList<Held> mFiles;
};
