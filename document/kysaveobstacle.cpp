#include "document/kysaveobstacle.h"

#include "core/fileutility.h"
#include "core/kysafefile.h"

#include <QDir>
#include <QFileInfo>

KySaveObstacle KySaveObstacle::AtFile(const QString &inFolder, const QString &inPath)
{
    const QFileInfo entry(FileUtility::Slashed(inPath));
    const QString name = entry.fileName();
    if (!entry.isSymLink())
        return !entry.exists() || entry.isFile() ? KySaveObstacle() : KySaveObstacle(name, kNotAFile);
    // A whole-file write replaces the file a link names, in that file's folder.
    const QFileInfo replaced(KySafeFile::ReplacedFile(entry.filePath()));
    const QString folder = QFileInfo(FileUtility::Slashed(inFolder)).canonicalFilePath();
    const QString replacedFolder = QFileInfo(replaced.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || replacedFolder != folder)
        return KySaveObstacle(name, kLinkOut);
    return replaced.isFile() && !replaced.isSymLink() ? KySaveObstacle() : KySaveObstacle(name, kNotAFile);
}
