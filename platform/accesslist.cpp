#include "platform/accesslist.h"

#include "platform/logcategories.h"
#include "platform/ownerrights.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <acl/libacl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<acl_t (*)(int)> g_getList{nullptr};
std::atomic<int (*)(int, acl_t)> g_setList{nullptr};
std::atomic<int (*)(int, uid_t, gid_t)> g_chown{nullptr};
std::atomic<int (*)(int, mode_t)> g_chmod{nullptr};

// The path through which the system reaches the entry open as inFd, whatever kind of descriptor.
QByteArray procPath(int inFd)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", inFd);
    return QByteArray(path);
}

acl_t getList(int inFd)
{
    const auto call = g_getList.load();
    return call ? call(inFd) : systemAccessList(inFd);
}

int setList(int inFd, acl_t inList)
{
    const auto call = g_setList.load();
    return call ? call(inFd, inList) : ::acl_set_fd(inFd, inList);
}

int changeOwner(int inFd, uid_t inOwner, gid_t inGroup)
{
    const auto call = g_chown.load();
    return call ? call(inFd, inOwner, inGroup) : ::fchown(inFd, inOwner, inGroup);
}

int changeMode(int inFd, mode_t inMode)
{
    const auto call = g_chmod.load();
    return call ? call(inFd, inMode) : ::fchmod(inFd, inMode);
}

// An owner or group the caller may not give: it is no member (EPERM), or its user namespace does
// not map that id (EINVAL).
bool cannotBeGiven(int inError)
{
    return inError == EPERM || inError == EINVAL;
}

// How a file system that keeps no mode or owner of the caller's own answers a change of the mode
// of an entry the caller just made (every entry one owner and mode: FAT or exFAT mounted for
// everybody); nothing can be made private there, and nothing needs to be.
bool keepsNoModes(int inError)
{
    return inError == EPERM || keepsNoAccessLists(inError);
}

// giveMode; *outKept (when given) says whether the mode took.
bool giveModeKept(int inFd, mode_t inMode, int *outError, bool *outKept = nullptr)
{
    const bool kept = changeMode(inFd, inMode) == 0;
    if (outKept)
        *outKept = kept;
    if (kept)
        return true;
    const int error = errno;
    if (!keepsNoModes(error)) {
        if (outError)
            *outError = error;
        return false;
    }
    qCDebug(lcPlatform).noquote() << QStringLiteral("access: the file system keeps no mode here (error %1)").arg(error);
    return true;
}

// Sets inList (freed here) as the access list of the entry open as inFd. Where the file system
// keeps no lists, or none of the caller's (EPERM), inByMode gives what the mode can. False, with
// *outError set, when the list cannot be set otherwise.
template <typename ByMode>
bool giveList(int inFd, acl_t inList, const ByMode &inByMode, int *outError)
{
    const int set = setList(inFd, inList);
    const int error = errno;
    ::acl_free(inList);
    if (set == 0)
        return true;
    if (keepsNoAccessLists(error) || error == EPERM)
        return inByMode();
    if (outError)
        *outError = error;
    return false;
}

mode_t processUmask()
{
    // Read, not set and reset: umask() is the whole process's, and other threads create files.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool read = false;
                const uint mask = line.mid(6).trimmed().toUInt(&read, 8);
                if (read)
                    return mode_t(mask & 0777);
            }
        }
    }
    // Not known: the narrowest rights, which a file may be given more of, never taken back from.
    return 077;
}

constexpr unsigned kAll = 07;
// Reading and searching, never writing: the rights a folder that only its owner changes may give.
constexpr unsigned kReadSearch = 05;

// An access list as sets of rights (r=4, w=2, x=1) by whom they are for.
struct Rights
{
    unsigned owner = 0;
    unsigned group = 0;
    unsigned other = 0;
    int mask = -1; // none
    std::map<uid_t, unsigned> accounts;
    std::map<gid_t, unsigned> groups;
};

Rights rightsOfMode(mode_t inMode)
{
    Rights rights;
    rights.owner = (inMode >> 6) & 07;
    rights.group = (inMode >> 3) & 07;
    rights.other = inMode & 07;
    return rights;
}

// The rights of an entry; false when they cannot be read.
bool bitsOf(acl_entry_t inEntry, unsigned &outBits)
{
    acl_permset_t permissions = nullptr;
    if (::acl_get_permset(inEntry, &permissions) != 0)
        return false;
    const int read = ::acl_get_perm(permissions, ACL_READ);
    const int write = ::acl_get_perm(permissions, ACL_WRITE);
    const int search = ::acl_get_perm(permissions, ACL_EXECUTE);
    if (read < 0 || write < 0 || search < 0)
        return false;
    outBits = (read ? 4u : 0u) | (write ? 2u : 0u) | (search ? 1u : 0u);
    return true;
}

bool readRights(acl_t inList, Rights &outRights)
{
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(inList, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        unsigned bits = 0;
        if (::acl_get_tag_type(entry, &tag) != 0 || !bitsOf(entry, bits))
            return false;
        switch (tag) {
        case ACL_USER_OBJ:
            outRights.owner = bits;
            break;
        case ACL_GROUP_OBJ:
            outRights.group = bits;
            break;
        case ACL_OTHER:
            outRights.other = bits;
            break;
        case ACL_MASK:
            outRights.mask = int(bits);
            break;
        case ACL_USER:
        case ACL_GROUP: {
            void *qualifier = ::acl_get_qualifier(entry);
            if (!qualifier)
                return false;
            // Two entries of one id are two accounts or groups the user namespace shows as one
            // (its overflow id): the narrower counts for both.
            if (tag == ACL_USER) {
                if (const auto [entry, added] = outRights.accounts.try_emplace(*static_cast<uid_t *>(qualifier), bits); !added)
                    entry->second &= bits;
            } else if (const auto [entry, added] = outRights.groups.try_emplace(*static_cast<gid_t *>(qualifier), bits);
                       !added) {
                entry->second &= bits;
            }
            ::acl_free(qualifier);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool addEntry(acl_t &ioList, acl_tag_t inTag, const void *inQualifier, unsigned inBits)
{
    acl_entry_t entry = nullptr;
    acl_permset_t permissions = nullptr;
    if (::acl_create_entry(&ioList, &entry) != 0 || ::acl_set_tag_type(entry, inTag) != 0
        || (inQualifier && ::acl_set_qualifier(entry, inQualifier) != 0) || ::acl_get_permset(entry, &permissions) != 0
        || ::acl_clear_perms(permissions) != 0)
        return false;
    if (((inBits & 4) && ::acl_add_perm(permissions, ACL_READ) != 0) || ((inBits & 2) && ::acl_add_perm(permissions, ACL_WRITE) != 0)
        || ((inBits & 1) && ::acl_add_perm(permissions, ACL_EXECUTE) != 0))
        return false;
    return ::acl_set_permset(entry, permissions) == 0;
}

// Whose an entry is: its owner and group.
struct Owners
{
    uid_t owner;
    gid_t group;
};

// Leaves out of ioRights the named entries of the accounts inKeepsAccount refuses and of the groups
// inKeepsGroup refuses, so that nobody they named may do more than before: a named entry decided
// alone for its account, and a group's entries for its members, however little they gave. An
// account left out now falls to any group the rights give where it is a member, which cannot be
// known, else to everybody: none of them may give it more than it had. The members of a group left
// out fall to everybody where they are in no group the rights give (one they are in gave them at
// least as much before): everybody may give them no more than they had.
template <typename KeepsAccount, typename KeepsGroup>
void leaveOut(Rights &ioRights, const KeepsAccount &inKeepsAccount, const KeepsGroup &inKeepsGroup)
{
    unsigned accountsLeftOut = kAll;
    unsigned groupsLeftOut = kAll;
    std::erase_if(ioRights.accounts, [&](const auto &inEntry) {
        if (inKeepsAccount(inEntry.first))
            return false;
        accountsLeftOut &= inEntry.second;
        return true;
    });
    std::erase_if(ioRights.groups, [&](const auto &inEntry) {
        if (inKeepsGroup(inEntry.first))
            return false;
        groupsLeftOut &= inEntry.second;
        return true;
    });
    ioRights.group &= accountsLeftOut;
    for (auto &entry : ioRights.groups)
        entry.second &= accountsLeftOut;
    ioRights.other &= accountsLeftOut & groupsLeftOut;
}

// The mode that gives what inRights give, where no named entry can be kept: each one left out as
// leaveOut does, and the owning group's entry capped by the mask it had.
mode_t modeOf(Rights inRights)
{
    if (inRights.mask >= 0)
        inRights.group &= unsigned(inRights.mask);
    leaveOut(inRights, [](uid_t) { return false; }, [](gid_t) { return false; });
    return mode_t(inRights.owner << 6) | mode_t(inRights.group << 3) | mode_t(inRights.other);
}

// What an entry of inTo is to give each account and group, given what inFrom, the rights of an
// entry of inFromOwners, gives them, as far as inKeep lets (r-x for a folder opened to reading):
// each named entry what the mask let it have; the owner's rights go to that account, the owning
// group's to that group, by name where inTo is not known to be theirs. inTo's own group gets what
// inFrom gave it (as its owning group, or by name), else everybody's, but no more than any named
// group gets; its owner inOwnerRights. An account or group the user namespace does not map cannot
// be named, and is left out as leaveOut does.
Rights translated(const Rights &inFrom, const Owners &inFromOwners, const Owners &inTo, unsigned inKeep,
                  unsigned inOwnerRights)
{
    const auto effective = [&inFrom, inKeep](unsigned inBits) {
        return inKeep & (inFrom.mask < 0 ? inBits : inBits & unsigned(inFrom.mask));
    };
    Rights to;
    to.owner = inOwnerRights;
    to.other = inKeep & inFrom.other;
    for (const auto &[account, bits] : inFrom.accounts)
        to.accounts[account] = effective(bits);
    // The owner's own entry is the one that counts for it, named or not. An id the namespace does
    // not map may be another account's than a named entry of that id: both are left out below,
    // and the narrower counts. Such an id is not known to be the new owner's either.
    const unsigned ownerBits = inKeep & inFrom.owner;
    if (const auto [owner, added] = to.accounts.try_emplace(inFromOwners.owner, ownerBits); !added)
        owner->second = mapsAccount(inFromOwners.owner) ? ownerBits : owner->second & ownerBits;
    if (mapsAccount(inTo.owner))
        to.accounts.erase(inTo.owner);
    for (const auto &[group, bits] : inFrom.groups)
        to.groups[group] = effective(bits);
    // A member of several matching groups gets what any of them gives; an id the namespace does
    // not map may be several groups, and the narrower counts, as for the owner.
    const unsigned groupBits = effective(inFrom.group);
    if (const auto [group, added] = to.groups.try_emplace(inFromOwners.group, groupBits); !added)
        group->second = mapsGroup(inFromOwners.group) ? group->second | groupBits : group->second & groupBits;
    // A group with an entry of its own gets what its entries give, never everybody's: that is how
    // a list keeps a group out of what everybody may do (an id the namespace does not map is not
    // known to be the group an entry named). Only a group without one was everybody, and a member
    // of it that a named group matched got only what its groups gave.
    const auto own = mapsGroup(inTo.group) ? to.groups.find(inTo.group) : to.groups.end();
    if (own != to.groups.end()) {
        to.group = own->second;
        to.groups.erase(own);
    } else {
        to.group = to.other;
        for (const auto &[group, bits] : to.groups)
            to.group &= bits;
    }
    leaveOut(to, mapsAccount, mapsGroup);
    return to;
}

// inRights as a list, its mask the one they name, or else one that lets every named entry have
// what it names; nullptr with errno set when it cannot be built.
acl_t listOf(const Rights &inRights)
{
    acl_t list = ::acl_init(int(4 + inRights.accounts.size() + inRights.groups.size()));
    if (!list)
        return nullptr;
    bool built = addEntry(list, ACL_USER_OBJ, nullptr, inRights.owner)
                 && addEntry(list, ACL_GROUP_OBJ, nullptr, inRights.group)
                 && addEntry(list, ACL_OTHER, nullptr, inRights.other);
    for (const auto &[account, bits] : inRights.accounts)
        built = built && addEntry(list, ACL_USER, &account, bits);
    for (const auto &[group, bits] : inRights.groups)
        built = built && addEntry(list, ACL_GROUP, &group, bits);
    if (built && inRights.mask >= 0)
        built = addEntry(list, ACL_MASK, nullptr, unsigned(inRights.mask));
    else if (built && (!inRights.accounts.empty() || !inRights.groups.empty()))
        built = ::acl_calc_mask(&list) == 0;
    if (!built || ::acl_valid(list) != 0) {
        const int error = errno != 0 ? errno : EINVAL;
        ::acl_free(list);
        errno = error;
        return nullptr;
    }
    return list;
}

enum class Kind {
    // A folder its owner alone changes, opened to reading.
    kFolderToRead,
    // A file that replaces another.
    kFile,
};

// Gives the entry open as inToFd the rights of inFrom (the entry open as inFromFd), translated as
// translated() does: for a folder opened to reading, reading and searching, its owner everything;
// for a file everything, its owner the old owner's rights. The group (for a file the superuser's
// owner too) is given first, so that the owning group's entry speaks of the same group in both
// wherever the caller may give it.
bool giveRights(int inFromFd, const struct stat &inFrom, int inToFd, Kind inKind, int *outError)
{
    const auto failed = [outError](int inError) {
        if (outError)
            *outError = inError;
        return false;
    };
    const bool file = inKind == Kind::kFile;
    const unsigned keep = file ? kAll : kReadSearch;
    const unsigned ownerRights = file ? (inFrom.st_mode >> 6) & 07 : kAll;
    struct stat to {};
    if (::fstat(inToFd, &to) != 0)
        return failed(errno);
    // An id the user namespace does not map is given to nobody: the id it shows stands for every
    // account and group outside the map, and a chown to it would give the entry one of them.
    const bool groupMapped = mapsGroup(inFrom.st_gid);
    if (file && to.st_uid != inFrom.st_uid && mapsAccount(inFrom.st_uid)) {
        if (changeOwner(inToFd, inFrom.st_uid, groupMapped ? inFrom.st_gid : gid_t(-1)) == 0) {
            to.st_uid = inFrom.st_uid;
            if (groupMapped)
                to.st_gid = inFrom.st_gid;
        } else if (!cannotBeGiven(errno)) {
            return failed(errno);
        }
    }
    if (to.st_gid != inFrom.st_gid && groupMapped) {
        if (changeOwner(inToFd, uid_t(-1), inFrom.st_gid) == 0)
            to.st_gid = inFrom.st_gid;
        else if (!cannotBeGiven(errno))
            return failed(errno);
    }
    // A file's set-user and set-group bits stay only with an owner and a group known to be the
    // same; a folder keeps the other's sticky bit and the set-group bit it inherited.
    mode_t special = inFrom.st_mode & S_ISVTX;
    if (!file)
        special |= to.st_mode & S_ISGID;
    if (file && isSameAccount(to.st_uid, inFrom.st_uid))
        special |= inFrom.st_mode & S_ISUID;
    if (file && isSameGroup(to.st_gid, inFrom.st_gid))
        special |= inFrom.st_mode & S_ISGID;
    const Owners fromOwners{inFrom.st_uid, inFrom.st_gid};
    const Owners toOwners{to.st_uid, to.st_gid};
    // Where the new entry keeps no list, the mode is all there is: the owner, group and everybody
    // of the rights to give, whose named entries cannot be kept and are left out as leaveOut does.
    // A file system in user space may still answer a read with the list its mode makes, and refuse
    // only the write.
    const auto byMode = [&](const Rights &inRights) { return giveModeKept(inToFd, special | modeOf(inRights), outError); };
    const acl_t fromList = getList(inFromFd);
    if (!fromList) {
        if (!keepsNoAccessLists(errno))
            return failed(errno);
        return byMode(translated(rightsOfMode(inFrom.st_mode), fromOwners, toOwners, keep, ownerRights));
    }
    Rights read;
    const bool readWhole = readRights(fromList, read);
    ::acl_free(fromList);
    if (!readWhole)
        return failed(EINVAL);
    // The group bits of a mode with a list are its mask, not the group's rights: the mode a list
    // that cannot be set falls back to is made of the rights read.
    const Rights rights = translated(read, fromOwners, toOwners, keep, ownerRights);
    const acl_t list = listOf(rights);
    if (!list)
        return failed(errno);
    if (!giveList(inToFd, list, [&] { return byMode(rights); }, outError))
        return false;
    // The special bits after the list, which sets the rest of the mode: a mode set first would open
    // the group class to whatever a list the entry inherited names.
    struct stat now {};
    if (::fstat(inToFd, &now) != 0)
        return failed(errno);
    return (now.st_mode & 07000) == special || giveModeKept(inToFd, special | (now.st_mode & 0777), outError);
}

} // namespace

bool giveMode(int inFd, mode_t inMode, int *outError)
{
    return giveModeKept(inFd, inMode, outError);
}

acl_t systemAccessList(int inFd)
{
    return ::acl_get_file(procPath(inFd).constData(), ACL_TYPE_ACCESS);
}

bool openFolderToReaders(int inFromFd, int inToFd, int *outError)
{
    struct stat from {};
    struct stat to {};
    if (::fstat(inFromFd, &from) != 0 || ::fstat(inToFd, &to) != 0) {
        if (outError)
            *outError = errno;
        return false;
    }
    const mode_t kept = (from.st_mode & S_ISVTX) | (to.st_mode & S_ISGID);
    // Closed first, whatever a default list or a umask made of it: nothing below opens it to more
    // than reading. A file system that lets nobody keep a mode of their own has nothing to close.
    bool closed = false;
    if (!giveModeKept(inToFd, S_IRWXU | kept, outError, &closed))
        return false;
    return !closed || giveRights(inFromFd, from, inToFd, Kind::kFolderToRead, outError);
}

bool giveFileRightsOf(int inFromFd, int inToFd, int *outError)
{
    struct stat from {};
    if (::fstat(inFromFd, &from) != 0) {
        if (outError)
            *outError = errno;
        return false;
    }
    return giveRights(inFromFd, from, inToFd, Kind::kFile, outError);
}

bool giveNewFileRights(int inFolderFd, int inToFd, int *outError)
{
    const auto failed = [outError](int inError) {
        if (outError)
            *outError = inError;
        return false;
    };
    const auto byMode = [&] { return giveModeKept(inToFd, 0666 & ~processUmask(), outError); };
    const acl_t defaults = ::acl_get_file(procPath(inFolderFd).constData(), ACL_TYPE_DEFAULT);
    if (!defaults)
        return keepsNoAccessLists(errno) ? byMode() : failed(errno);
    Rights rights;
    const bool read = readRights(defaults, rights);
    const bool none = ::acl_entries(defaults) <= 0;
    ::acl_free(defaults);
    if (none)
        return byMode();
    if (!read)
        return failed(EINVAL);
    // As the system makes a file of mode 0666 there: the mode caps the owner, the group class (the
    // mask where there is one) and everybody.
    constexpr unsigned kReadWrite = 06;
    rights.owner &= kReadWrite;
    rights.other &= kReadWrite;
    if (rights.mask >= 0)
        rights.mask &= int(kReadWrite);
    else
        rights.group &= kReadWrite;
    // An account or group the user namespace does not map cannot be named.
    leaveOut(rights, mapsAccount, mapsGroup);
    // Where the list cannot be set, the mode made of its rights, its named entries left out: the
    // umask's mode may give what the list keeps from a group or an account.
    const acl_t list = listOf(rights);
    return list ? giveList(inToFd, list, [&] { return giveModeKept(inToFd, modeOf(rights), outError); }, outError)
                : failed(errno);
}

bool keepsNoAccessLists(int inError)
{
    return inError == ENOTSUP || inError == EOPNOTSUPP || inError == ENOSYS;
}

AccessListCalls setAccessListCalls(const AccessListCalls &inCalls)
{
    return AccessListCalls{g_getList.exchange(inCalls.get), g_setList.exchange(inCalls.set),
                           g_chown.exchange(inCalls.chown), g_chmod.exchange(inCalls.chmod)};
}

} // namespace platform
