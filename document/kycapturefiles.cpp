#include "document/kycapturefiles.h"

#include "core/fileutility.h"
#include "core/ldir.h"
#include "core/systemsettings.h"
#include "platform/folderhandle.h"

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

const QString kTiffSuffix = QStringLiteral(".tif");

QString markerSuffix()
{
    return SystemSettings::instance()->stringValue(QStringLiteral("Marker_GrayImageSuffix"));
}

QString overlaySuffix()
{
    return SystemSettings::instance()->stringValue(QStringLiteral("Marker_OverlaidImageSuffix"));
}

// The stems an image of that name may belong to, the most particular first: the name itself
// without ".tif" (a single image), that without the marker suffix (a marker image), and that
// without its last "-" part (a channel image). None for a name that is no TIFF.
QStringList stemsOf(const QString &inImageName, const QString &inMarkerSuffix)
{
    if (!inImageName.endsWith(kTiffSuffix) || inImageName.size() == kTiffSuffix.size())
        return QStringList();
    const QString name = inImageName.chopped(kTiffSuffix.size());
    QStringList stems{name};
    if (!inMarkerSuffix.isEmpty() && name.size() > inMarkerSuffix.size() && name.endsWith(inMarkerSuffix))
        stems << name.chopped(inMarkerSuffix.size());
    const qsizetype minus = name.lastIndexOf(QLatin1Char('-'));
    if (minus > 0 && minus + 1 < name.size())
        stems << name.left(minus);
    return stems;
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

QStringList CaptureFileNames(const platform::FolderHandle &inFolder)
{
    QStringList names;
    for (const QString &name : inFolder.names().value_or(QStringList())) {
        if (name.endsWith(kTiffSuffix, Qt::CaseInsensitive)
            && inFolder.entry(name).kind == platform::FolderHandle::Entry::kRegular)
            names.append(name);
    }
    sortNames(names);
    return FirstCapture(names);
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

QStringList SaveStems(const QStringList &inImageNames)
{
    if (inImageNames.isEmpty())
        return QStringList();
    const QString marker = markerSuffix();
    QStringList shared;
    for (const QString &stem : stemsOf(inImageNames.first(), marker)) {
        const bool everyImage = std::all_of(inImageNames.cbegin(), inImageNames.cend(), [&](const QString &inName) {
            return stemsOf(inName, marker).contains(stem);
        });
        if (everyImage && !shared.contains(stem))
            shared << stem;
    }
    return shared;
}

bool IsSaveFileName(const QString &inName, const QStringList &inImageNames)
{
    const QStringList stems = SaveStems(inImageNames);
    if (stems.isEmpty())
        return false;
    if (inImageNames.contains(inName))
        return true;
    const QString markerPhoto = markerSuffix() + QStringLiteral(".jpg");
    const QString overlay = overlaySuffix() + QStringLiteral(".jpg");
    return std::any_of(stems.cbegin(), stems.cend(), [&](const QString &inStem) {
        return inName == inStem + QStringLiteral(".jpg") || inName == inStem + markerPhoto || inName == inStem + overlay
               || inName == inStem + QStringLiteral(".csv") || inName == inStem + QStringLiteral(".pdf");
    });
}

} // namespace KyCaptureFiles
