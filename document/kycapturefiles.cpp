#include "document/kycapturefiles.h"

#include "core/fileutility.h"
#include "core/ldir.h"

#include <QFileInfo>

#include <algorithm>

namespace {

void sortNames(QStringList &ioNames)
{
    std::sort(ioNames.begin(), ioNames.end(), [](const QString &inA, const QString &inB) {
        const int folded = inA.compare(inB, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : inA < inB;
    });
}

} // namespace

namespace KyCaptureFiles {

QStringList TiffFileNames(const QString &inFolder)
{
    // QDir("") is the current folder: an empty path must list nothing.
    if (inFolder.isEmpty())
        return QStringList();
    const LDir dir(FileUtility::Slashed(inFolder));
    QStringList names = dir.entryList(QStringList{QStringLiteral("*.tif")},
                                      QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    sortNames(names);
    return names;
}

QString CapturePrefix(const QString &inName)
{
    const qsizetype minus = inName.lastIndexOf(QLatin1Char('-'));
    if (minus >= 0)
        return inName.left(minus);
    const qsizetype dot = inName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? inName.left(dot) : inName;
}

QStringList FirstCapture(const QStringList &inNames)
{
    if (inNames.isEmpty())
        return QStringList();
    const QString prefix = CapturePrefix(inNames.first());
    QStringList names;
    for (const QString &name : inNames) {
        if (name.startsWith(prefix))
            names.append(name);
    }
    return names;
}

QStringList CaptureFileNames(const QString &inFolder)
{
    return FirstCapture(TiffFileNames(inFolder));
}

QStringList LeftOutFileNames(const QString &inFolder)
{
    const QStringList capture = CaptureFileNames(inFolder);
    if (capture.isEmpty())
        return QStringList();
    const QString prefix = CapturePrefix(capture.first());
    const LDir dir(FileUtility::Slashed(inFolder));
    // System: FIFOs, devices, sockets and dangling links; folders are no image of anyone's.
    const QFileInfoList entries = dir.entryInfoList(QStringList{QStringLiteral("*.tif")},
                                                    QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList names;
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(prefix) && (entry.isSymLink() || !entry.isFile()) && !entry.isDir())
            names.append(entry.fileName());
    }
    sortNames(names);
    return names;
}

} // namespace KyCaptureFiles
