/*
 * Keeps the list of staged files, each with at most one open descriptor that this list owns. hold
 * takes over a new descriptor after closing any earlier one, while release and clear close them.
 * The status checks judge what lies at a name by comparing it with the held descriptor's current
 * status, never with an inode number kept from before.
 */
#include "document/kystagedfiles.h"

#include <unistd.h>

using Entry = platform::FolderHandle::Entry;

KyStagedFiles::~KyStagedFiles()
{
    clear();
}

qsizetype KyStagedFiles::indexOf(const QString &inStaged) const
{
    for (qsizetype i = 0; i < mFiles.size(); ++i) {
        if (mFiles.at(i).file.staged == inStaged)
            return i;
    }
    return -1;
}

qsizetype KyStagedFiles::append(const QString &inStaged, const QString &inTarget)
{
    mFiles.append(Held{File{inStaged, inTarget, {}}, -1});
    return mFiles.size() - 1;
}

void KyStagedFiles::hold(qsizetype inIndex, int inFd, const KySafeFile::Written &inWritten)
{
    // Closing the earlier descriptor first keeps one descriptor per file. A negative inFd leaves
    // the file unheld and without a written record.
    release(inIndex);
    Held &held = mFiles[inIndex];
    held.fd = inFd;
    held.file.written = inFd >= 0 ? inWritten : KySafeFile::Written();
}

void KyStagedFiles::release(qsizetype inIndex)
{
    Held &held = mFiles[inIndex];
    if (held.fd >= 0)
        ::close(held.fd);
    held.fd = -1;
    held.file.written = KySafeFile::Written();
}

Entry KyStagedFiles::heldStatus(qsizetype inIndex) const
{
    return platform::FolderHandle::DescriptorStatus(mFiles.at(inIndex).fd);
}

bool KyStagedFiles::isHeldFile(qsizetype inIndex, const Entry &inEntry) const
{
    const Entry held = heldStatus(inIndex);
    // Both sides must be regular files. A held file whose last name was removed shows zero links
    // and so matches nothing, even when a new file has been given its old inode.
    return held.kind == Entry::kRegular && held.links > 0 && inEntry.kind == Entry::kRegular
           && platform::FolderHandle::IsSame(held, inEntry);
}

bool KyStagedFiles::isStagedWhole(qsizetype inIndex, const Entry &inEntry) const
{
    // More than one link means the file also has some other name, so it is rejected. The size must
    // equal the size its write recorded, so a file cut short at the staged name does not count as
    // whole.
    return isHeldFile(inIndex, inEntry) && inEntry.links <= 1 && inEntry.size == at(inIndex).written.size;
}

void KyStagedFiles::clear()
{
    for (Held &held : mFiles) {
        if (held.fd >= 0)
            ::close(held.fd);
    }
    mFiles.clear();
}
