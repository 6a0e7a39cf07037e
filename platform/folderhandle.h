#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

#include <sys/types.h>

struct stat;

namespace platform {

// An open folder, for work that must stay in that very folder whatever becomes of the path that
// led to it: moved away, replaced, a copy put in its place. Every entry is reached through the
// folder's descriptor, by its name in the folder; nothing follows a link. The path it was opened
// by is kept only to name it in messages and to the sync observer.
class FolderHandle
{
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle &&inOther) noexcept;
    FolderHandle &operator=(FolderHandle &&inOther) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    // The folder at inPath; a link in its last name is not followed. Invalid, with errno set, when
    // it cannot be opened.
    static FolderHandle Open(const QString &inPath);
    // The folder a path somebody chose leads to, links and all (a "Gels" link to a stick): the
    // path is theirs, and is resolved this once. What is made inside it is opened with Open's
    // rule. Invalid, with errno set, when it cannot be opened.
    static FolderHandle OpenResolved(const QString &inPath);
    // The same, for making and replacing entries in it: a folder that may be written and searched
    // but not read (a drop folder, mode 1733) is held all the same, by a handle that reaches its
    // entries but can neither list nor sync it (sync() then syncs nothing, and says so in the log).
    static FolderHandle OpenResolvedToWrite(const QString &inPath);
    // The folder an open descriptor refers to, through a descriptor of its own.
    static FolderHandle Duplicate(int inFd, const QString &inPath);

    bool isValid() const { return mFd >= 0; }
    int fd() const { return mFd; }
    QString path() const { return mPath; }
    // The path of an entry of the folder, for messages.
    QString pathOf(const QString &inName) const;

    // Whether inPath leads to this very folder now (links followed, and through the spelling its
    // file system stores, as this folder was opened through it): same device and inode.
    bool isAt(const QString &inPath) const;

    // What lies at a name, seen without following a link.
    struct Entry
    {
        enum Kind {
            kAbsent,
            kRegular,
            kFolder,
            // A link, a FIFO, a device, a socket.
            kOther,
            // It cannot be looked at (no permission, an I/O error): nothing may be assumed of it.
            kUnknown,
        };
        Kind kind = kAbsent;
        qint64 size = -1;
        quint64 links = 0;
        quint64 inode = 0;
        dev_t device = 0;
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
    };
    Entry entry(const QString &inName) const;
    // What the folder itself is now (through its descriptor): kUnknown when it cannot be looked at.
    Entry status() const;
    // Whether the two are one file: the same device and inode, both looked at.
    static bool IsSame(const Entry &inOne, const Entry &inOther);
    // What the open file inFd is now: kUnknown when it cannot be looked at. A file removed while
    // open has no links.
    static Entry DescriptorStatus(int inFd);
    // The same of a path (relative to the working folder).
    static Entry EntryAt(const QString &inPath);
    // Tests cannot make an entry that root cannot look at: a stand-in answers the fstatat call of
    // entry() and EntryAt() while it is set (0, or -1 with errno set, as the call does). Returns the
    // one it replaces; nullptr restores the system call.
    using StatCall = int (*)(int inFolderFd, const char *inName, struct stat *outStatus, int inFlags);
    static StatCall SetStatCall(StatCall inCall);

    // The sub-folder inName; invalid for a link or anything but a folder.
    FolderHandle openFolder(const QString &inName) const;
    // Makes the sub-folder inName (never through a link, never over an entry) with inMode less the
    // umask (the sticky bit kept). False with errno set.
    bool makeFolder(const QString &inName, mode_t inMode = 0777) const;
    // A plain file of the folder, opened as platform::openPlainFile opens one.
    int openFile(const QString &inName, int inFlags, bool inOneLink = false, struct stat *outStatus = nullptr) const;
    // Makes the new file inName, open for writing (never through a link, never over an entry; inMode
    // less the umask: by default its maker's alone, until its maker gives it its rights). The
    // descriptor (close-on-exec), or -1 with errno set.
    int createFile(const QString &inName, mode_t inMode = 0600) const;
    // The names of the folder's entries (no "." or ".."), in the file system's order; none when the
    // folder cannot be read.
    std::optional<QStringList> names() const;

    // unlinkat: a file or link, or (inFolder) an empty sub-folder. False with errno set.
    bool remove(const QString &inName, bool inFolder = false) const;
    // Renames the entry inName of this folder to inToName in inTo, replacing what is there
    // (rename(2)). False with *outError set.
    bool renameTo(const QString &inName, const FolderHandle &inTo, const QString &inToName, int *outError = nullptr) const;
    // The same, never replacing an entry (platform::renameNoReplaceAt).
    bool renameNoReplace(const QString &inName, const FolderHandle &inTo, const QString &inToName,
                         int *outError = nullptr) const;
    // Forces the folder's entries onto the disk (fsync), told to the sync observers as its path.
    // False with *outError set when the sync failed (EIO: new names may not be on the disk); a
    // file system that syncs no folders (EINVAL, EOPNOTSUPP) has nothing to fail, and answers true,
    // as does a folder held without being read (OpenResolvedToWrite), which cannot be synced.
    bool sync(int *outError = nullptr) const;

private:
    FolderHandle(int inFd, const QString &inPath) : mFd(inFd), mPath(inPath) {}
    static FolderHandle openPath(const QString &inPath, int inFlags);

    int mFd = -1;
    QString mPath;
};

} // namespace platform
