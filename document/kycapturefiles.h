#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class FolderHandle;
}

// Which TIFF files of a folder make up one capture. A folder may hold several captures (copied
// together, or saved under another name beside the original); a document opens the files of one
// only, the capture of the folder's first image.
//
// Listings are sorted by name ignoring case (ties by exact name): the file system's own order is
// arbitrary, and the first name decides which capture opens.
namespace KyCaptureFiles {

// The names of the folder's "*.tif" files (any case of the suffix), regular files only, no
// symbolic links, sorted.
QStringList TiffFileNames(const QString &inFolder);

// The name prefix shared by every file of the capture inName belongs to: the name up to its last
// "-", or, without one, up to its last ".".
QString CapturePrefix(const QString &inName);

// The names of sorted inNames that belong to the capture of the first one: those starting with its
// prefix. A plain prefix test, so that names holding "[", "*" or "?" need no escaping.
QStringList FirstCapture(const QStringList &inNames);

// FirstCapture of TiffFileNames: the file names (without folder) of the folder's first capture.
QStringList CaptureFileNames(const QString &inFolder);
// The same of an open folder, read through its descriptor.
QStringList CaptureFileNames(const platform::FolderHandle &inFolder);

// The "*.tif" entries of the folder that CaptureFileNames leaves out although they carry the first
// capture's prefix: links, FIFOs, devices. A capture opened without them is missing an image it
// names, which the user must be told. Sorted; only the entries' kinds are looked at, none is opened.
QStringList LeftOutFileNames(const QString &inFolder);

// The stem a save of the capture whose images are inImageNames names its other files by (its
// composite JPEG, the marker's photo and overlay, its report and its summary PDF), as a capture's
// images are made of it: one image "<stem>.tif"; an image and its marker image, "<stem>.tif" and
// "<stem><marker suffix>.tif"; or two or more channel images "<stem>-<channel>.tif", the channel
// without a "-". Empty when the images are not one capture's.
QString SaveStem(const QStringList &inImageNames);

// Whether a save of the capture whose images are inImageNames writes a file of that name: one of
// those images, or "<stem>.jpg", "<stem><marker suffix>.jpg", "<stem><overlay suffix>.jpg",
// "<stem>.csv" or "<stem>.pdf" of their stem. Nothing else, however much it looks like them
// ("<stem>-notes.csv", "<stem>-Blue-original.tif"): a save never writes it.
bool IsSaveFileName(const QString &inName, const QStringList &inImageNames);

} // namespace KyCaptureFiles
