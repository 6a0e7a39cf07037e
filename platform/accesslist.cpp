#include "platform/accesslist.h"

#include <acl/libacl.h>

#include <atomic>
#include <cerrno>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<acl_t (*)(int)> g_getList{nullptr};
std::atomic<int (*)(int, acl_t)> g_setList{nullptr};

acl_t getList(int inFd)
{
    const auto call = g_getList.load();
    return call ? call(inFd) : ::acl_get_fd(inFd);
}

int setList(int inFd, acl_t inList)
{
    const auto call = g_setList.load();
    return call ? call(inFd, inList) : ::acl_set_fd(inFd, inList);
}

// Reading and searching, never writing: the rights a folder that only its owner changes may give.
constexpr unsigned kReadSearch = 05; // r-x of one class

unsigned readSearchOf(unsigned inBits)
{
    return inBits & kReadSearch;
}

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
            if (tag == ACL_USER)
                outRights.accounts[*static_cast<uid_t *>(qualifier)] = bits;
            else
                outRights.groups[*static_cast<gid_t *>(qualifier)] = bits;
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

// The list of a folder of inOwner and inGroup that gives the reading and searching inFrom gives a
// folder of inFromOwner and inFromGroup, and leaves every change to its owner.
acl_t readersList(const Rights &inFrom, uid_t inFromOwner, gid_t inFromGroup, uid_t inOwner, gid_t inGroup)
{
    // What each entry grants once the mask has had its say.
    const auto effective = [&inFrom](unsigned inBits) {
        return readSearchOf(inFrom.mask < 0 ? inBits : inBits & unsigned(inFrom.mask));
    };
    std::map<uid_t, unsigned> accounts;
    for (const auto &[account, bits] : inFrom.accounts)
        accounts[account] = effective(bits);
    // The owner's own entry is the one that counts for it, named or not.
    accounts[inFromOwner] = readSearchOf(inFrom.owner);
    accounts.erase(inOwner);
    std::map<gid_t, unsigned> groups;
    for (const auto &[group, bits] : inFrom.groups)
        groups[group] = effective(bits);
    // A member of several matching groups gets what any of them gives.
    groups[inFromGroup] |= effective(inFrom.group);
    // The folder's own group entry speaks of its own group: that group gets what it got there, by
    // name, or else as everybody did.
    unsigned ownGroup = readSearchOf(inFrom.other);
    if (const auto own = groups.find(inGroup); own != groups.end()) {
        ownGroup = own->second;
        groups.erase(own);
    }
    acl_t list = ::acl_init(int(3 + accounts.size() + groups.size() + 1));
    if (!list)
        return nullptr;
    bool built = addEntry(list, ACL_USER_OBJ, nullptr, 07) && addEntry(list, ACL_GROUP_OBJ, nullptr, ownGroup)
                 && addEntry(list, ACL_OTHER, nullptr, readSearchOf(inFrom.other));
    for (const auto &[account, bits] : accounts)
        built = built && addEntry(list, ACL_USER, &account, bits);
    for (const auto &[group, bits] : groups)
        built = built && addEntry(list, ACL_GROUP, &group, bits);
    if (built && (!accounts.empty() || !groups.empty()))
        built = ::acl_calc_mask(&list) == 0;
    if (!built || ::acl_valid(list) != 0) {
        ::acl_free(list);
        return nullptr;
    }
    return list;
}

} // namespace

bool openFolderToReaders(int inFromFd, int inToFd, int *outError)
{
    const auto failed = [outError](int inError) {
        if (outError)
            *outError = inError;
        return false;
    };
    struct stat from {};
    struct stat to {};
    if (::fstat(inFromFd, &from) != 0 || ::fstat(inToFd, &to) != 0)
        return failed(errno);
    const mode_t kept = (from.st_mode & S_ISVTX) | (to.st_mode & S_ISGID);
    // Closed first, whatever a default list or a umask made of it: nothing below opens it to more
    // than reading.
    if (::fchmod(inToFd, S_IRWXU | kept) != 0)
        return failed(errno);
    // The other folder's group, where the caller may give it (it is a member, or the superuser):
    // then its group entry speaks of the same group in both.
    if (to.st_gid != from.st_gid) {
        if (::fchown(inToFd, uid_t(-1), from.st_gid) == 0)
            to.st_gid = from.st_gid;
        else if (errno != EPERM)
            return failed(errno);
    }
    // Where the file system keeps no lists, the mode is all there is (a file system in user space
    // may still answer a read with the list its mode makes, and refuse only the write).
    const auto byMode = [&] {
        const mode_t group = to.st_gid == from.st_gid ? (from.st_mode & (S_IRGRP | S_IXGRP))
                                                      : ((from.st_mode & (S_IROTH | S_IXOTH)) << 3);
        return ::fchmod(inToFd, S_IRWXU | group | (from.st_mode & (S_IROTH | S_IXOTH)) | kept) == 0 || failed(errno);
    };
    const acl_t fromList = getList(inFromFd);
    if (!fromList)
        return keepsNoAccessLists(errno) ? byMode() : failed(errno);
    Rights rights;
    const bool read = readRights(fromList, rights);
    ::acl_free(fromList);
    if (!read)
        return failed(EINVAL);
    const acl_t list = readersList(rights, from.st_uid, from.st_gid, to.st_uid, to.st_gid);
    if (!list)
        return failed(errno != 0 ? errno : EINVAL);
    const int set = setList(inToFd, list);
    const int error = errno;
    ::acl_free(list);
    if (set == 0)
        return true;
    return keepsNoAccessLists(error) ? byMode() : failed(error);
}

bool keepsNoAccessLists(int inError)
{
    return inError == ENOTSUP || inError == EOPNOTSUPP || inError == ENOSYS;
}

AccessListCalls setAccessListCalls(const AccessListCalls &inCalls)
{
    return AccessListCalls{g_getList.exchange(inCalls.get), g_setList.exchange(inCalls.set)};
}

} // namespace platform
