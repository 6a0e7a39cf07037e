#include "platform/ownerrights.h"

#include "platform/folderhandle.h"

#include <QByteArray>
#include <QFile>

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

// Whether a line "inside outside count" of the map file inPath takes in inId (as the namespace
// sees it). A map that cannot be read is taken for the whole range, as outside any namespace.
bool mapped(const char *inPath, quint64 inId)
{
    QFile map(QString::fromLatin1(inPath));
    if (!map.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> lines = map.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool insideRead = false;
        bool countRead = false;
        const quint64 inside = fields.value(0).toULongLong(&insideRead);
        const quint64 count = fields.value(2).toULongLong(&countRead);
        if (fields.size() == 3 && insideRead && countRead && inId >= inside && inId - inside < count)
            return true;
    }
    return false;
}

} // namespace

bool mapsAccount(uid_t inAccount)
{
    return mapped("/proc/self/uid_map", inAccount);
}

bool mapsGroup(gid_t inGroup)
{
    return mapped("/proc/self/gid_map", inGroup);
}

bool overridesOwnerOf(uid_t inOwner, gid_t inGroup)
{
    return hasFileOwnerCapability() && mapsAccount(inOwner) && mapsGroup(inGroup);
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
