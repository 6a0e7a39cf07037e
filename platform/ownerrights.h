#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace platform {

class FolderHandle;

// Whether the calling thread may replace and remove the entries of other accounts in a folder
// with the sticky bit, where every other account may touch only its own (the superuser's
// CAP_FOWNER). A thread that took another account's credentials has lost it.
bool overridesFileOwners();

// The first of inNames in inFolder that inAccount, which may write the folder, may not replace or
// remove: in a folder with the sticky bit, an entry of another account, or one that cannot be
// looked at (it shows nothing). Empty where there is none: the folder has no sticky bit, or is
// inAccount's own, or every name is its own entry or free (a free name is anybody's who may write
// the folder). A folder that cannot be looked at is taken for one with the sticky bit. What the
// account's privileges (overridesFileOwners) allow is the caller's to add.
QString entryNotItsToChange(const FolderHandle &inFolder, uid_t inAccount, const QStringList &inNames);

} // namespace platform
