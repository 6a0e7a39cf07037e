#include "platform/pathnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

QString joinedPath(const QString &inFolder, const QString &inName)
{
    return inFolder == QLatin1String("/") ? QLatin1Char('/') + inName : inFolder + QLatin1Char('/') + inName;
}

namespace {

// The name of the entry inName of inFolder as the file system stores it. Where the file system
// tells letter case apart, the name given is that entry; where it does not (exFAT, vfat), the
// name given may differ in case from the stored one, and the folder's listing tells which it is.
// The listing is read only where the name given and one that differs in case both lead
// somewhere. A name that leads nowhere is not matched by case: on a file system that tells case
// apart, "cap" renamed to "Cap" is gone, not another spelling of "Cap".
QString storedName(const QString &inFolder, const QString &inName)
{
    QString other = inName;
    for (qsizetype i = 0; i < other.size(); ++i) {
        const QChar upper = other.at(i).toUpper();
        const QChar lower = other.at(i).toLower();
        if (upper != lower) {
            other[i] = other.at(i) == upper ? lower : upper;
            break;
        }
    }
    struct stat status {};
    if (other == inName || ::lstat(QFile::encodeName(joinedPath(inFolder, inName)).constData(), &status) != 0
        || ::lstat(QFile::encodeName(joinedPath(inFolder, other)).constData(), &status) != 0)
        return inName;
    DIR *listing = ::opendir(QFile::encodeName(inFolder).constData());
    if (!listing)
        return inName;
    QString stored;
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == inName) {
            stored = inName;
            break;
        }
        if (stored.isEmpty() && name.compare(inName, Qt::CaseInsensitive) == 0)
            stored = name;
    }
    ::closedir(listing);
    return stored.isEmpty() ? inName : stored;
}

} // namespace

QString storedSpelling(const QString &inPath)
{
    const QByteArray real = QFile::encodeName(inPath);
    char *resolved = ::realpath(real.constData(), nullptr);
    const QString path = resolved ? QFile::decodeName(resolved) : inPath;
    std::free(resolved);
    QString spelled = QStringLiteral("/");
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        spelled = joinedPath(spelled, storedName(spelled, name));
    return spelled;
}

QString parentOf(const QString &inPath)
{
    const qsizetype slash = inPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : inPath.left(slash);
}

QString absoluteCleanPath(const QString &inPath)
{
    return QDir::cleanPath(QFileInfo(inPath).absoluteFilePath());
}

} // namespace platform
