#include "platform/pathnames.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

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
