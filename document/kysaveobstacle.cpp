#include "document/kysaveobstacle.h"

#include "core/fileutility.h"
#include "core/kysafefile.h"
#include "platform/accountname.h"
#include "platform/folderhandle.h"
#include "platform/ownerrights.h"
#include "platform/writeaccess.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The file inFile (named inName in the capture folder) where nobody may replace it, or where it is
// read-only for this account in a folder it may write: the system's "no permission" would tell of
// the folder. A file the system lets no account change (immutable, append-only) is told with the
// system's reason, whoever's it is and whatever its rights: the reason is that, not its rights. A
// file of this very account that its mode lets it write is not read-only for it either: the system
// refuses it for a reason of its own, which is told instead.
KySaveObstacle readOnlyFile(const QString &inName, const QFileInfo &inFile)
{
    if (platform::refusesEveryChange(AT_FDCWD, inFile.filePath()))
        return KySaveObstacle(inName, KySaveObstacle::kNotReplaceable, QString(), EPERM);
    int error = 0;
    if (platform::mayWrite(inFile.filePath(), &error) || !platform::mayWrite(inFile.absolutePath()))
        return KySaveObstacle();
    if (platform::isCallersOwn(inFile.ownerId()) && inFile.permissions().testFlag(QFileDevice::WriteOwner))
        return KySaveObstacle(inName, KySaveObstacle::kNotReplaceable, QString(), error);
    return KySaveObstacle(inName, KySaveObstacle::kReadOnlyFile, platform::shownAccountName(inFile.ownerId()));
}

} // namespace

KySaveObstacle KySaveObstacle::AtFile(const QString &inFolder, const QString &inPath)
{
    const QFileInfo entry(FileUtility::Slashed(inPath));
    const QString name = entry.fileName();
    if (!entry.exists() && !entry.isSymLink())
        return KySaveObstacle();
    const bool mayMove = MayMoveFrom(entry.absolutePath(), name);
    if (!entry.isSymLink())
        return entry.isFile() ? readOnlyFile(name, entry) : KySaveObstacle(name, kNotAFile).mayMove(mayMove);
    // A whole-file write replaces the file a link names, in that file's folder.
    const QFileInfo replaced(KySafeFile::ReplacedFile(entry.filePath()));
    const QString folder = QFileInfo(FileUtility::Slashed(inFolder)).canonicalFilePath();
    const QString replacedFolder = QFileInfo(replaced.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || replacedFolder != folder)
        return KySaveObstacle(name, kLinkOut).mayMove(mayMove);
    return replaced.isFile() && !replaced.isSymLink() ? readOnlyFile(name, replaced)
                                                      : KySaveObstacle(name, kNotAFile).mayMove(mayMove);
}

bool KySaveObstacle::MayMoveFrom(const QString &inFolder, const QString &inName)
{
    if (!platform::mayWrite(inFolder))
        return false;
    const platform::FolderHandle folder = platform::FolderHandle::OpenResolvedToWrite(inFolder);
    return folder.isValid() && platform::entryNotItsToChange(folder, ::geteuid(), {inName}, true).isEmpty();
}
