#include "platform/ownerrights.h"

#include "platform/folderhandle.h"
#include "platform/logcategories.h"

#include <QByteArray>
#include <QDebug>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>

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

// The whole of a small file of /proc, read through one descriptor; nullopt with errno set where it
// cannot be read.
std::optional<QByteArray> procFile(const char *inPath)
{
    int fd;
    do {
        fd = ::open(inPath, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = errno;
            ::close(fd);
            if (count < 0) {
                errno = error;
                return std::nullopt;
            }
            return bytes;
        }
        bytes.append(buffer, qsizetype(count));
    }
}

// procFile for the files that tell which ids the user namespace maps. Those do not change for a
// running program (a map is written once, and no thread of a process of many may move it to
// another namespace): what was read last stands in where a read fails for want of descriptors or
// memory, which says nothing of the namespace. A refusal (a sandbox's /proc) is never covered so.
std::optional<QByteArray> idFile(const char *inPath)
{
    static std::mutex s_mutex;
    static std::map<std::string, QByteArray> s_lastRead;
    std::optional<QByteArray> bytes = procFile(inPath);
    const int error = errno;
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (bytes) {
        s_lastRead[inPath] = *bytes;
        return bytes;
    }
    if (isShortOfResources(error)) {
        if (const auto last = s_lastRead.find(inPath); last != s_lastRead.end())
            return last->second;
    }
    errno = error;
    return std::nullopt;
}

// The id the kernel shows for every account or group a user namespace does not map (its
// overflowuid and overflowgid); nullopt where it cannot be read.
std::optional<quint64> overflowId(const char *inPath)
{
    const std::optional<QByteArray> text = idFile(inPath);
    bool read = false;
    const quint64 id = text ? text->trimmed().toULongLong(&read) : 0;
    return read ? std::optional<quint64>(id) : std::nullopt;
}

// Whether a line "inside outside count" of the map file inMapPath takes in inId (as the namespace
// sees it). Where the map leaves some id out, the overflow id (inOverflowPath) is what every id
// left out shows: it stands for no account, whatever the map says of it, and where it cannot be
// read any id may be it. A map that cannot be read shows nothing for certain; only a kernel
// without user namespaces has none (/proc there, the map not), and maps every id.
bool mapped(const char *inMapPath, const char *inOverflowPath, quint64 inId)
{
    const std::optional<QByteArray> map = idFile(inMapPath);
    if (!map)
        return errno == ENOENT && ::access("/proc/self/status", F_OK) == 0;
    // Every id but (uid_t)-1, which names nobody.
    constexpr quint64 kWholeRange = 0xffffffffULL;
    bool inside = false;
    quint64 covered = 0;
    for (const QByteArray &line : map->split('\n')) {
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
    if (!inside)
        return false;
    if (covered >= kWholeRange)
        return true;
    const std::optional<quint64> overflow = overflowId(inOverflowPath);
    return overflow && inId != *overflow;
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

bool isSameAccount(uid_t inOne, uid_t inOther)
{
    return inOne == inOther && mapsAccount(inOne);
}

bool isSameGroup(gid_t inOne, gid_t inOther)
{
    return inOne == inOther && mapsGroup(inOne);
}

bool isCallersOwn(uid_t inOwner)
{
    return isSameAccount(inOwner, ::geteuid());
}

bool callerIsShown()
{
    return mapsAccount(::geteuid());
}

bool isShortOfResources(int inError)
{
    return inError == EMFILE || inError == ENFILE || inError == ENOMEM;
}

int mapsReadError()
{
    for (const char *path : {"/proc/self/uid_map", "/proc/self/gid_map"}) {
        if (!idFile(path))
            return errno != 0 ? errno : EIO;
    }
    return 0;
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
    if (folder.kind == Entry::kFolder && ((folder.mode & S_ISVTX) == 0 || isSameAccount(folder.owner, inAccount)))
        return QString();
    for (const QString &name : inNames) {
        const Entry entry = inFolder.entry(name);
        if (entry.kind == Entry::kAbsent || (entry.kind != Entry::kUnknown && isSameAccount(entry.owner, inAccount)))
            continue;
        if (entry.kind == Entry::kUnknown || !inCallersRights || !overridesOwnerOf(entry.owner, entry.group))
            return name;
    }
    return QString();
}

} // namespace platform
