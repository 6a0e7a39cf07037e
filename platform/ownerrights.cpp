#include "platform/ownerrights.h"

#include "platform/folderhandle.h"
#include "platform/logcategories.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

bool hasFileOwnerCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // The calling thread's own set (pid 0): credentials are a thread's.
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The id the kernel shows for every account or group a user namespace does not map (its
// overflowuid and overflowgid); 65534 where it cannot be read, as the kernel sets it by default.
quint64 overflowId(const char *inPath)
{
    QFile file(QString::fromLatin1(inPath));
    bool read = false;
    const quint64 id = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toULongLong(&read) : 0;
    return read ? id : 65534;
}

// Whether a line "inside outside count" of the map file inMapPath takes in inId (as the namespace
// sees it). A map that cannot be read is taken for the whole range, as outside any namespace.
// Where the map leaves some id out, the overflow id (inOverflowPath) is what every id left out
// shows: it stands for no account, whatever the map says of it.
bool mapped(const char *inMapPath, const char *inOverflowPath, quint64 inId)
{
    QFile map(QString::fromLatin1(inMapPath));
    if (!map.open(QIODevice::ReadOnly))
        return true;
    // Every id but (uid_t)-1, which names nobody.
    constexpr quint64 kWholeRange = 0xffffffffULL;
    const QList<QByteArray> lines = map.readAll().split('\n');
    bool inside = false;
    quint64 covered = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool firstRead = false;
        bool countRead = false;
        const quint64 first = fields.value(0).toULongLong(&firstRead);
        const quint64 count = fields.value(2).toULongLong(&countRead);
        if (fields.size() != 3 || !firstRead || !countRead)
            continue;
        // The kernel lets no two lines overlap.
        covered += count;
        if (inId >= first && inId - first < count)
            inside = true;
    }
    return inside && (covered >= kWholeRange || inId != overflowId(inOverflowPath));
}

} // namespace

bool mapsAccount(uid_t inAccount)
{
    return mapped("/proc/self/uid_map", "/proc/sys/kernel/overflowuid", inAccount);
}

bool mapsGroup(gid_t inGroup)
{
    return mapped("/proc/self/gid_map", "/proc/sys/kernel/overflowgid", inGroup);
}

bool overridesOwnerOf(uid_t inOwner, gid_t inGroup)
{
    return hasFileOwnerCapability() && mapsAccount(inOwner) && mapsGroup(inGroup);
}

bool showsOneOwner(const FolderHandle &inFolder, const QString &inProbeName)
{
    int fd = ::openat(inFolder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool named = fd < 0;
    if (named) {
        // No unnamed files here (exFAT, FAT, most file systems in user space).
        inFolder.remove(inProbeName);
        fd = inFolder.createFile(inProbeName);
    }
    if (fd < 0)
        return false;
    struct stat status {};
    const bool seen = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (named && !inFolder.remove(inProbeName))
        qCDebug(lcPlatform).noquote() << QStringLiteral("owners: cannot remove %1").arg(inFolder.pathOf(inProbeName));
    return seen && status.st_uid != ::geteuid();
}

QString entryNotItsToChange(const FolderHandle &inFolder, uid_t inAccount, const QStringList &inNames,
                            bool inCallersRights)
{
    using Entry = FolderHandle::Entry;
    const Entry folder = inFolder.status();
    if (folder.kind == Entry::kFolder && ((folder.mode & S_ISVTX) == 0 || folder.owner == inAccount))
        return QString();
    for (const QString &name : inNames) {
        const Entry entry = inFolder.entry(name);
        if (entry.kind == Entry::kAbsent || (entry.kind != Entry::kUnknown && entry.owner == inAccount))
            continue;
        if (entry.kind == Entry::kUnknown || !inCallersRights || !overridesOwnerOf(entry.owner, entry.group))
            return name;
    }
    return QString();
}

} // namespace platform
