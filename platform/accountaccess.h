#pragma once

#include "platform/folderhandle.h"

#include <sys/types.h>

namespace platform {

// Whether the account inAccount could itself, by the folder's mode and the owners alone, make,
// replace or remove the entry inEntry of the folder inFolder (an entry of kind kAbsent: make it),
// as the system judges such a call: it may write and search the folder, as its owner, a member of
// its group or anybody else; and where the folder has the sticky bit, an entry that is there must
// be its own (one that cannot be looked at is nobody's known), or the folder must be. The
// superuser may always. Access control lists are not looked at: where one grants more, this
// answers as the mode does.
bool accountMayChange(uid_t inAccount, const FolderHandle::Entry &inFolder, const FolderHandle::Entry &inEntry);

// Whether the account is a member of the group: its own group or one of its further groups, as the
// system's account database lists them. An account the database does not know is in no group.
bool accountIsInGroup(uid_t inAccount, gid_t inGroup);

} // namespace platform
