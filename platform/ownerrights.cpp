#include "platform/ownerrights.h"

#include "platform/folderhandle.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool overridesFileOwners()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // The calling thread's own set (pid 0): credentials are a thread's.
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

QString entryNotItsToChange(const FolderHandle &inFolder, uid_t inAccount, const QStringList &inNames)
{
    using Entry = FolderHandle::Entry;
    const Entry folder = inFolder.status();
    if (folder.kind == Entry::kFolder && ((folder.mode & S_ISVTX) == 0 || folder.owner == inAccount))
        return QString();
    for (const QString &name : inNames) {
        const Entry entry = inFolder.entry(name);
        if (entry.kind != Entry::kAbsent && (entry.kind == Entry::kUnknown || entry.owner != inAccount))
            return name;
    }
    return QString();
}

} // namespace platform
