#include "platform/accesslist.h"

#include "platform/logcategories.h"
#include "platform/ownerrights.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <acl/libacl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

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

// False, with *outError (where given) set to inError: a step that failed.
bool failWith(int *outError, int inError)
{
    if (outError)
        *outError = inError;
    return false;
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
    if (!keepsNoModes(error))
        return failWith(outError, error);
    qCDebug(lcPlatform).noquote() << QStringLiteral("access: the file system keeps no mode here (error %1)").arg(error);
    return true;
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

// An access list's entries as read, each named one on its own: two of one id are two accounts or
// groups the user namespace shows as one (its overflow id).
struct Entries
{
    unsigned owner = 0;
    unsigned group = 0;
    unsigned other = 0;
    int mask = -1; // none
    std::vector<std::pair<uid_t, unsigned>> accounts;
    std::vector<std::pair<gid_t, unsigned>> groups;
};

bool readEntries(acl_t inList, Entries &outEntries)
{
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(inList, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        unsigned bits = 0;
        if (::acl_get_tag_type(entry, &tag) != 0 || !bitsOf(entry, bits))
            return false;
        switch (tag) {
        case ACL_USER_OBJ:
            outEntries.owner = bits;
            break;
        case ACL_GROUP_OBJ:
            outEntries.group = bits;
            break;
        case ACL_OTHER:
            outEntries.other = bits;
            break;
        case ACL_MASK:
            outEntries.mask = int(bits);
            break;
        case ACL_USER:
        case ACL_GROUP: {
            void *qualifier = ::acl_get_qualifier(entry);
            if (!qualifier)
                return false;
            if (tag == ACL_USER)
                outEntries.accounts.emplace_back(*static_cast<uid_t *>(qualifier), bits);
            else
                outEntries.groups.emplace_back(*static_cast<gid_t *>(qualifier), bits);
            ::acl_free(qualifier);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// The rights a list gives as the kernel enforces them: where its mask is empty, the kernel looks at
// none of its entries (fs/namei.c), and its owner, group and everybody get what the mode gives
// them (the group nothing). Two entries of one id count as the narrower for both.
Rights rightsOf(const Entries &inEntries)
{
    Rights rights;
    rights.owner = inEntries.owner;
    rights.other = inEntries.other;
    if (inEntries.mask == 0)
        return rights;
    rights.group = inEntries.group;
    rights.mask = inEntries.mask;
    for (const auto &[account, bits] : inEntries.accounts) {
        if (const auto [entry, added] = rights.accounts.try_emplace(account, bits); !added)
            entry->second &= bits;
    }
    for (const auto &[group, bits] : inEntries.groups) {
        if (const auto [entry, added] = rights.groups.try_emplace(group, bits); !added)
            entry->second &= bits;
    }
    return rights;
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
    // What an entry gave is what the mask let it give.
    const unsigned mask = ioRights.mask < 0 ? kAll : unsigned(ioRights.mask);
    unsigned accountsLeftOut = kAll;
    unsigned groupsLeftOut = kAll;
    std::erase_if(ioRights.accounts, [&](const auto &inEntry) {
        if (inKeepsAccount(inEntry.first))
            return false;
        accountsLeftOut &= inEntry.second & mask;
        return true;
    });
    std::erase_if(ioRights.groups, [&](const auto &inEntry) {
        if (inKeepsGroup(inEntry.first))
            return false;
        groupsLeftOut &= inEntry.second & mask;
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

// The mask of inRights as a list: the one they name, else one that lets every named entry have
// what it names. Where that gives nothing while everybody gets something, the kernel would look
// at none of the entries (fs/namei.c) and give those it names everybody's rights: the mask is then
// everybody's, and gives nothing to the entries, which hold nothing.
int maskOf(Rights &ioRights)
{
    if (ioRights.accounts.empty() && ioRights.groups.empty())
        return ioRights.mask;
    unsigned mask = ioRights.group;
    for (const auto &entry : ioRights.accounts)
        mask |= entry.second;
    for (const auto &entry : ioRights.groups)
        mask |= entry.second;
    if (ioRights.mask >= 0)
        mask &= unsigned(ioRights.mask);
    if (mask != 0 || ioRights.other == 0)
        return int(mask);
    ioRights.group = 0;
    for (auto &entry : ioRights.accounts)
        entry.second = 0;
    for (auto &entry : ioRights.groups)
        entry.second = 0;
    return int(ioRights.other);
}

// inRights as a list (its mask as maskOf gives it), and *outMode the mode the system gives an entry
// of that list; nullptr with errno set when it cannot be built.
acl_t listOf(Rights inRights, mode_t *outMode)
{
    const int mask = maskOf(inRights);
    *outMode = mode_t(inRights.owner << 6) | mode_t((mask >= 0 ? unsigned(mask) : inRights.group) << 3)
               | mode_t(inRights.other);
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
    if (built && mask >= 0)
        built = addEntry(list, ACL_MASK, nullptr, unsigned(mask));
    if (!built || ::acl_valid(list) != 0) {
        const int error = errno != 0 ? errno : EINVAL;
        ::acl_free(list);
        errno = error;
        return nullptr;
    }
    return list;
}

// Accounts and groups as the kernel tells them apart when it meets them at an entry: an id the
// user namespace maps is that one account or group, and a group's the entry's own group where
// that is its group; every entry of an id it does not map is one of its own (the id stands for
// each account the namespace leaves out). Keys count from 0, the entry's own group's key.
class Keys
{
public:
    Keys(uid_t inOwner, gid_t inGroup) : mOwner(inOwner), mGroup(inGroup) {}
    // -1 for the entry's owner, whom the kernel meets as such first.
    int account(uid_t inId)
    {
        if (!mapsAccount(inId))
            return mAccounts++;
        if (inId == mOwner)
            return -1;
        return mMappedAccounts.try_emplace(inId, mAccounts).second ? mAccounts++ : mMappedAccounts[inId];
    }
    int group(gid_t inId)
    {
        if (!mapsGroup(inId))
            return mGroups++;
        if (inId == mGroup)
            return 0;
        return mMappedGroups.try_emplace(inId, mGroups).second ? mGroups++ : mMappedGroups[inId];
    }
    int accounts() const { return mAccounts; }
    int groups() const { return mGroups; }

private:
    uid_t mOwner;
    gid_t mGroup;
    int mAccounts = 0;
    int mGroups = 1;
    std::map<uid_t, int> mMappedAccounts;
    std::map<gid_t, int> mMappedGroups;
};

// What an entry lets each account do, as the kernel decides (acl_permission_check in fs/namei.c,
// posix_acl_permission in fs/posix_acl.c): its owner gets the owner's rights. Where the entry has a
// list and its group bits (the mask) are not empty, the list is looked at (checked): an account it
// names gets its entry, a member of groups it names (the entry's own group among them) what one of
// their entries gives, and of none, anybody else's; each named entry as the mask leaves it.
// Otherwise a member of the entry's group gets the group bits, anybody else everybody's.
struct Met
{
    unsigned owner = 0;
    unsigned group = 0; // unchecked: the group bits
    unsigned other = 0;
    bool checked = false;
    // Checked: by Keys::account, the named entry's rights (-1: none); by Keys::group, the rights
    // wanted (a bit for each of 1 to 7) that one of the group's entries gives (-1: it has none).
    std::vector<int> accounts;
    std::vector<int> groups;

    void name(int inAccount, unsigned inBits)
    {
        if (inAccount < 0)
            return;
        if (std::size_t(inAccount) >= accounts.size())
            accounts.resize(std::size_t(inAccount) + 1, -1);
        accounts[std::size_t(inAccount)] = int(inBits);
    }
    void nameGroup(int inGroup, unsigned inBits)
    {
        if (std::size_t(inGroup) >= groups.size())
            groups.resize(std::size_t(inGroup) + 1, -1);
        int &gives = groups[std::size_t(inGroup)];
        gives = std::max(gives, 0);
        for (unsigned wanted = 1; wanted <= kAll; ++wanted) {
            if ((inBits & wanted) == wanted)
                gives |= 1 << wanted;
        }
    }
    int namedAccount(int inAccount) const
    {
        return inAccount >= 0 && std::size_t(inAccount) < accounts.size() ? accounts[std::size_t(inAccount)] : -1;
    }
    int namedGroup(int inGroup) const
    {
        return std::size_t(inGroup) < groups.size() ? groups[std::size_t(inGroup)] : -1;
    }
};

// A list's entries with their accounts and groups as Keys tell them apart: looked up once, however
// many modes the list is then met with.
struct Keyed
{
    unsigned group = 0;
    unsigned other = 0;
    int mask = -1; // none
    std::vector<std::pair<int, unsigned>> accounts;
    std::vector<std::pair<int, unsigned>> groups;
};

Keyed keyedOf(const Entries &inEntries, Keys &ioKeys)
{
    Keyed keyed;
    keyed.group = inEntries.group;
    keyed.other = inEntries.other;
    keyed.mask = inEntries.mask;
    for (const auto &[account, bits] : inEntries.accounts)
        keyed.accounts.emplace_back(ioKeys.account(account), bits);
    for (const auto &[group, bits] : inEntries.groups)
        keyed.groups.emplace_back(ioKeys.group(group), bits);
    return keyed;
}

// The entry of mode inMode, with the list inEntries (no list where it has no mask), as the kernel
// meets accounts.
Met metAtEntry(const Keyed &inEntries, mode_t inMode)
{
    Met met;
    met.owner = (inMode >> 6) & 07;
    met.checked = inEntries.mask >= 0 && (inMode & S_IRWXG) != 0;
    if (!met.checked) {
        met.group = (inMode >> 3) & 07;
        met.other = inMode & 07;
        return met;
    }
    const unsigned mask = unsigned(inEntries.mask);
    met.other = inEntries.other;
    met.nameGroup(0, inEntries.group & mask);
    // Two entries of one mapped id (a list no system call would set) give what either gives.
    for (const auto &[key, bits] : inEntries.accounts)
        met.name(key, (bits & mask) | unsigned(std::max(met.namedAccount(key), 0)));
    for (const auto &[key, bits] : inEntries.groups)
        met.nameGroup(key, bits & mask);
    return met;
}

// The rights inRights as their list reads: each named entry as its mask leaves it.
Met metAsRead(const Rights &inRights, Keys &ioKeys)
{
    Met met;
    const unsigned mask = inRights.mask < 0 ? kAll : unsigned(inRights.mask);
    met.owner = inRights.owner;
    met.other = inRights.other;
    met.checked = true;
    met.nameGroup(0, inRights.group & mask);
    for (const auto &[account, bits] : inRights.accounts)
        met.name(ioKeys.account(account), bits & mask);
    for (const auto &[group, bits] : inRights.groups)
        met.nameGroup(ioKeys.group(group), bits & mask);
    return met;
}

// What the entries of one group do with a right wanted: kNoEntry, kGivesNot or kGives.
enum Gives { kNoEntry = -1, kGivesNot = 0, kGives = 1 };

// What the entries of the group inGroup (a key) of inMet do with inWanted.
Gives givesOf(const Met &inMet, int inGroup, unsigned inWanted)
{
    const int gives = inMet.namedGroup(inGroup);
    return gives < 0 ? kNoEntry : (gives >> inWanted) & 1 ? kGives : kGivesNot;
}

// Whether inMet lets the account inWho (-1: one no entry names, else its key; never the owner) do
// all of inWanted, where it is a member of two groups (or one, or none: kNoEntry stands for
// none) whose entries do inFirst and inSecond with it, and inOwn says whether the entry's own
// group is one of them.
bool lets(const Met &inMet, int inWho, Gives inFirst, Gives inSecond, bool inOwn, unsigned inWanted)
{
    const auto has = [inWanted](unsigned inBits) { return (inBits & inWanted) == inWanted; };
    if (!inMet.checked)
        return has(inOwn ? inMet.group : inMet.other);
    if (const int named = inMet.namedAccount(inWho); named >= 0)
        return has(unsigned(named));
    if (inFirst == kGives || inSecond == kGives)
        return true;
    return inFirst == kNoEntry && inSecond == kNoEntry && has(inMet.other);
}

// Whether some account may do with inNow what inMeant does not let it. Besides the owner, each
// account either names, and one neither names, is asked as a member of no group, of one, or of
// two of the groups either names: a case where it may do more asks at most for one group that
// gives and one that is found but gives not, so that is every case. Groups whose entries do
// alike in both count as one.
bool letsMore(const Met &inNow, const Met &inMeant, const Keys &inKeys)
{
    for (unsigned wanted = 1; wanted <= kAll; ++wanted) {
        const auto has = [wanted](unsigned inBits) { return (inBits & wanted) == wanted; };
        if (has(inNow.owner) && !has(inMeant.owner))
            return true;
        struct Group
        {
            Gives now;
            Gives meant;
            bool own;
            bool operator==(const Group &) const = default;
        };
        std::vector<Group> kinds;
        for (int group = 0; group < inKeys.groups(); ++group) {
            const Group kind{givesOf(inNow, group, wanted), givesOf(inMeant, group, wanted), group == 0};
            if (std::find(kinds.cbegin(), kinds.cend(), kind) == kinds.cend())
                kinds.push_back(kind);
        }
        const Group none{kNoEntry, kNoEntry, false};
        for (int who = -1; who < inKeys.accounts(); ++who) {
            const auto more = [&](const Group &inFirst, const Group &inSecond) {
                const bool own = inFirst.own || inSecond.own;
                return lets(inNow, who, inFirst.now, inSecond.now, own, wanted)
                       && !lets(inMeant, who, inFirst.meant, inSecond.meant, own, wanted);
            };
            if (more(none, none))
                return true;
            for (std::size_t first = 0; first < kinds.size(); ++first) {
                for (std::size_t second = first; second < kinds.size(); ++second) {
                    if (more(kinds[first], second == first ? none : kinds[second]))
                        return true;
                }
            }
        }
    }
    return false;
}

// What the entry open as inFd has now: its mode and its list (none where the file system keeps
// none). False with errno set where they cannot be read.
bool readNow(int inFd, struct stat &outStatus, Entries &outEntries)
{
    if (::fstat(inFd, &outStatus) != 0)
        return false;
    const acl_t list = getList(inFd);
    if (!list)
        return keepsNoAccessLists(errno);
    const bool read = readEntries(list, outEntries);
    ::acl_free(list);
    if (!read)
        errno = EINVAL;
    return read;
}

// An entry's rights, its owner and group inStatus, weighed against the rights meant for it: each
// mode it may be given is asked of the same keys, so that the maps are looked at once.
class Weighed
{
public:
    Weighed(const Entries &inEntries, const struct stat &inStatus, const Rights &inMeant)
        : mKeys(inStatus.st_uid, inStatus.st_gid), mEntries(keyedOf(inEntries, mKeys)), mMeant(metAsRead(inMeant, mKeys))
    {
    }
    // Whether the entry as it is, its mode inMode, lets an account do more than it is meant to.
    bool letsMore(mode_t inMode) const { return platform::letsMore(metAtEntry(mEntries, inMode), mMeant, mKeys); }
    // The same once it is given inMode: a change of the mode makes its group bits the list's mask,
    // and its everybody's bits the list's.
    bool letsMoreGiven(mode_t inMode) const
    {
        Keyed changed = mEntries;
        changed.other = inMode & 07;
        if (changed.mask >= 0)
            changed.mask = int((inMode >> 3) & 07);
        return platform::letsMore(metAtEntry(changed, inMode), mMeant, mKeys);
    }

private:
    Keys mKeys;
    Keyed mEntries;
    Met mMeant;
};

// Reads back the rights the entry open as inToFd has now, as the kernel meets accounts with them.
// Where one may do more than inMeant gives it (a list the file system made of its own, or the one
// the entry took from its folder, which the mode given opened), the group and everybody's bits
// of its mode are narrowed, each as little as keeps every account within inMeant. inGiven is
// the mode just given: where the entry shows another and no list, the file system keeps no mode
// of the writer's own, and nothing is narrowed (nothing is private there); one that shows a list
// as well is judged by what it shows. False, with *outError set, where the rights cannot be read,
// or no mode keeps them within inMeant.
bool keptWithin(int inToFd, const Rights &inMeant, mode_t inSpecial, mode_t inGiven, int *outError)
{
    struct stat now {};
    Entries entries;
    if (!readNow(inToFd, now, entries))
        return failWith(outError, errno);
    const bool showsList = entries.mask >= 0 || !entries.accounts.empty() || !entries.groups.empty();
    if ((now.st_mode & 0777) != (inGiven & 0777) && !showsList) {
        qCDebug(lcPlatform).noquote() << QStringLiteral("access: the file system keeps no mode here (%1 given, %2 shown)")
                                             .arg(inGiven & 0777, 0, 8)
                                             .arg(now.st_mode & 0777, 0, 8);
        return true;
    }
    const Weighed weighed(entries, now, inMeant);
    if (!weighed.letsMore(now.st_mode))
        return true;
    // The widest group and everybody's bits within those given (everybody's first where two are
    // as wide), the owner's as given: the narrowest, which give nobody but the owner anything,
    // keep within wherever the mode is kept.
    const unsigned owner = (inGiven >> 6) & 07;
    const unsigned group = (inGiven >> 3) & 07;
    const unsigned other = inGiven & 07;
    std::vector<std::pair<unsigned, unsigned>> choices;
    for (unsigned groupBits = 0; groupBits <= kAll; ++groupBits) {
        for (unsigned otherBits = 0; otherBits <= kAll; ++otherBits) {
            if ((groupBits & ~group) == 0 && (otherBits & ~other) == 0)
                choices.emplace_back(groupBits, otherBits);
        }
    }
    const auto width = [](const std::pair<unsigned, unsigned> &inChoice) {
        return std::tuple(std::popcount(inChoice.first) + std::popcount(inChoice.second), std::popcount(inChoice.second),
                          inChoice.second, inChoice.first);
    };
    std::sort(choices.begin(), choices.end(), [&](const auto &inOne, const auto &inOther) { return width(inOne) > width(inOther); });
    for (const auto &[groupBits, otherBits] : choices) {
        const mode_t mode = mode_t(owner << 6) | mode_t(groupBits << 3) | mode_t(otherBits);
        if (weighed.letsMoreGiven(mode))
            continue;
        qCDebug(lcPlatform).noquote() << QStringLiteral("access: %1 would let an account do more than the rights kept; "
                                                        "narrowed to %2")
                                             .arg(now.st_mode & 0777, 0, 8)
                                             .arg(mode, 0, 8);
        bool kept = false;
        if (!giveModeKept(inToFd, inSpecial | mode, outError, &kept))
            return false;
        // As it is now, which the file system may not have made of the mode as the kernel does.
        if (!kept || !readNow(inToFd, now, entries) || (now.st_mode & 0777) != mode
            || Weighed(entries, now, inMeant).letsMore(now.st_mode))
            break;
        return true;
    }
    qCDebug(lcPlatform).noquote() << QStringLiteral("access: no mode keeps the rights of the file system's list");
    return failWith(outError, ENOTSUP);
}

// Gives the entry open as inToFd inRights and the special bits inSpecial: as a list (inAsList)
// where the file system keeps one, else as the mode made of them (modeOf), whose named entries
// cannot be kept and are left out as leaveOut does; where it keeps no mode of the writer's own,
// nothing. What was given is read back (keptWithin): the entry may hold a list of its own (the
// one it took from its folder), which a mode opens as far as its mask. False, with *outError set,
// when a step fails.
bool giveAsRights(int inToFd, const Rights &inRights, mode_t inSpecial, bool inAsList, int *outError)
{
    const auto byMode = [&] {
        const mode_t mode = modeOf(inRights);
        bool kept = false;
        if (!giveModeKept(inToFd, inSpecial | mode, outError, &kept))
            return false;
        return !kept || keptWithin(inToFd, rightsOfMode(mode), inSpecial, mode, outError);
    };
    if (!inAsList)
        return byMode();
    mode_t mode = 0;
    const acl_t list = listOf(inRights, &mode);
    if (!list)
        return failWith(outError, errno);
    const int set = setList(inToFd, list);
    const int error = errno;
    ::acl_free(list);
    // A file system that keeps no lists, or none of the caller's (EPERM), keeps the mode.
    if (set != 0)
        return keepsNoAccessLists(error) || error == EPERM ? byMode() : failWith(outError, error);
    // The special bits after the list, which sets the rest of the mode: a mode set first would open
    // the group class to whatever a list the entry inherited names.
    struct stat now {};
    if (::fstat(inToFd, &now) != 0)
        return failWith(outError, errno);
    if ((now.st_mode & 07000) != inSpecial && !giveModeKept(inToFd, inSpecial | (now.st_mode & 0777), outError))
        return false;
    return keptWithin(inToFd, inRights, inSpecial, mode, outError);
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
    const bool file = inKind == Kind::kFile;
    const unsigned keep = file ? kAll : kReadSearch;
    const unsigned ownerRights = file ? (inFrom.st_mode >> 6) & 07 : kAll;
    struct stat to {};
    if (::fstat(inToFd, &to) != 0)
        return failWith(outError, errno);
    // An id the user namespace does not map is given to nobody: the id it shows stands for every
    // account and group outside the map, and a chown to it would give the entry one of them.
    const bool groupMapped = mapsGroup(inFrom.st_gid);
    if (file && to.st_uid != inFrom.st_uid && mapsAccount(inFrom.st_uid)) {
        if (changeOwner(inToFd, inFrom.st_uid, groupMapped ? inFrom.st_gid : gid_t(-1)) == 0) {
            to.st_uid = inFrom.st_uid;
            if (groupMapped)
                to.st_gid = inFrom.st_gid;
        } else if (!cannotBeGiven(errno)) {
            return failWith(outError, errno);
        }
    }
    if (to.st_gid != inFrom.st_gid && groupMapped) {
        if (changeOwner(inToFd, uid_t(-1), inFrom.st_gid) == 0)
            to.st_gid = inFrom.st_gid;
        else if (!cannotBeGiven(errno))
            return failWith(outError, errno);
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
    // Where the old entry keeps no list, the new one is given the mode of its rights: a file
    // system in user space may still answer a read with the list its mode makes, and refuse only
    // the write.
    const acl_t fromList = getList(inFromFd);
    if (!fromList) {
        if (!keepsNoAccessLists(errno))
            return failWith(outError, errno);
        return giveAsRights(inToFd, translated(rightsOfMode(inFrom.st_mode), fromOwners, toOwners, keep, ownerRights),
                            special, false, outError);
    }
    Entries read;
    const bool readWhole = readEntries(fromList, read);
    ::acl_free(fromList);
    if (!readWhole)
        return failWith(outError, EINVAL);
    return giveAsRights(inToFd, translated(rightsOf(read), fromOwners, toOwners, keep, ownerRights), special, true, outError);
}

} // namespace

bool giveMode(int inFd, mode_t inMode, int *outError)
{
    return giveAsRights(inFd, rightsOfMode(inMode & 0777), inMode & 07000, false, outError);
}

acl_t systemAccessList(int inFd)
{
    return ::acl_get_file(procPath(inFd).constData(), ACL_TYPE_ACCESS);
}

bool openFolderToReaders(int inFromFd, int inToFd, int *outError)
{
    struct stat from {};
    struct stat to {};
    if (::fstat(inFromFd, &from) != 0 || ::fstat(inToFd, &to) != 0)
        return failWith(outError, errno);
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
    if (::fstat(inFromFd, &from) != 0)
        return failWith(outError, errno);
    return giveRights(inFromFd, from, inToFd, Kind::kFile, outError);
}

bool giveNewFileRights(int inFolderFd, int inToFd, int *outError)
{
    const auto byUmask = [&] { return giveAsRights(inToFd, rightsOfMode(0666 & ~processUmask()), 0, false, outError); };
    const acl_t defaults = ::acl_get_file(procPath(inFolderFd).constData(), ACL_TYPE_DEFAULT);
    if (!defaults)
        return keepsNoAccessLists(errno) ? byUmask() : failWith(outError, errno);
    Entries entries;
    const bool read = readEntries(defaults, entries);
    const bool none = ::acl_entries(defaults) <= 0;
    ::acl_free(defaults);
    if (none)
        return byUmask();
    if (!read)
        return failWith(outError, EINVAL);
    // As the system makes a file of mode 0666 there: the mode caps the owner, the group class (the
    // mask where there is one) and everybody, and the kernel then meets accounts as rightsOf says.
    constexpr unsigned kReadWrite = 06;
    entries.owner &= kReadWrite;
    entries.other &= kReadWrite;
    if (entries.mask >= 0)
        entries.mask &= int(kReadWrite);
    else
        entries.group &= kReadWrite;
    Rights rights = rightsOf(entries);
    // An account or group the user namespace does not map cannot be named.
    leaveOut(rights, mapsAccount, mapsGroup);
    // Where the list cannot be set, the mode made of its rights, its named entries left out: the
    // umask's mode may give what the list keeps from a group or an account.
    return giveAsRights(inToFd, rights, 0, true, outError);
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
