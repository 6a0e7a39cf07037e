/*
 * Decides which TIFF files of a folder form one capture, and which names a save of it writes.
 * Listings come from LDir or an open FolderHandle, are put in a fixed order by sortNames, and are
 * narrowed by FirstCapture to the names sharing the CapturePrefix of the first. LeftOutFileNames
 * lists again with non-regular entries included, to find the ones the capture skipped. SaveStem,
 * which IsSaveFileName builds on, derives a stem from the image names and the marker suffix in
 * SystemSettings.
 */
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
    // Ties under case folding fall back to exact comparison, so the order is total: "A.tif" sorts
    // before "a.tif" because 'A' is below 'a'.
    std::sort(ioNames.begin(), ioNames.end(), [](const QString &inA, const QString &inB) {
        const int folded = inA.compare(inB, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : inA < inB;
    });
}

const QString kTiffSuffix = QStringLiteral(".tif");

QString markerSuffix()
{
    // Read from the settings on each call, so a changed suffix takes effect at the next check.
    return SystemSettings::instance()->stringValue(QStringLiteral("Marker_GrayImageSuffix"));
}

QString overlaySuffix()
{
    return SystemSettings::instance()->stringValue(QStringLiteral("Marker_OverlaidImageSuffix"));
}

// The name without ".tif"; empty for a name that is no TIFF.
QString tiffStem(const QString &inName)
{
    return inName.endsWith(kTiffSuffix) ? inName.chopped(kTiffSuffix.size()) : QString();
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
    // "Cells-Blue.tif" gives "Cells", "a-b-c.tif" gives "a-b" and "Cells.tif" gives "Cells"; a
    // name with neither character is its own prefix.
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
    // A folder whose names cannot be read yields an empty list; here the suffix test ignores case,
    // and only entries of kind kRegular stay.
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
        // Symbolic links count even when they lead to a regular file, since TiffFileNames drops
        // all of them; anything isDir reports as a folder is excluded.
        if (entry.fileName().startsWith(prefix) && (entry.isSymLink() || !entry.isFile()) && !entry.isDir())
            names.append(entry.fileName());
    }
    sortNames(names);
    return names;
}

QString SaveStem(const QStringList &inImageNames)
{
    QStringList stems;
    for (const QString &name : inImageNames) {
        // One name that is not "<something>.tif", with the suffix in lower case, makes the whole
        // list no capture's; an empty list gives an empty stem through value(0).
        stems << tiffStem(name);
        if (stems.last().isEmpty())
            return QString();
    }
    if (stems.size() <= 1)
        return stems.value(0);
    const QString marker = markerSuffix();
    if (stems.size() == 2 && !marker.isEmpty()) {
        // The marker image may come first or second: stems "A" and "A" followed by the marker
        // suffix give "A" in either order.
        for (int i = 0; i < 2; ++i) {
            if (stems.at(1 - i) == stems.at(i) + marker)
                return stems.at(i);
        }
    }
    const qsizetype minus = stems.first().lastIndexOf(QLatin1Char('-'));
    // Zero also fails: a first name whose only "-" is its first character would give an empty
    // stem.
    if (minus <= 0)
        return QString();
    const QString stem = stems.first().left(minus);
    const bool channels = std::all_of(stems.cbegin(), stems.cend(), [&stem](const QString &inName) {
        // Each stem needs a non-empty channel after the "-" and no further "-": ["Cells-Blue",
        // "Cells-Red"] gives "Cells", while ["Cells-Blue", "Cells-Red-2"] gives an empty stem.
        return inName.size() > stem.size() + 1 && inName.startsWith(stem) && inName.at(stem.size()) == QLatin1Char('-')
               && inName.indexOf(QLatin1Char('-'), stem.size() + 1) < 0;
    });
    return channels ? stem : QString();
}

bool IsSaveFileName(const QString &inName, const QStringList &inImageNames)
{
    const QString stem = SaveStem(inImageNames);
    if (stem.isEmpty())
        return false;
    if (inImageNames.contains(inName))
        return true;
    const QStringList others{stem + QStringLiteral(".jpg"), stem + markerSuffix() + QStringLiteral(".jpg"),
                             stem + overlaySuffix() + QStringLiteral(".jpg"), stem + QStringLiteral(".csv"),
                             stem + QStringLiteral(".pdf")};
    return others.contains(inName);
}

} // namespace KyCaptureFiles
