#pragma once

#include "image/imagetag.h"

#include <QMap>
#include <QString>

class ImageFile;
namespace KySafeFile {
class Replacement;
}

// The instrument's TIFF files: one 16-bit greyscale little-endian image in one uncompressed strip,
// with its metadata items in the image description and an optional private block.

// Writes inPath + ".tif".
bool writeTiffFile(const QString &inPath, const ImageFile &inImage);
// Writes the file through a whole-file replacement not yet opened (the file's name, which the file
// carries, is the replacement's), with the digest of its bytes.
bool writeTiffFile(KySafeFile::Replacement &ioFile, const ImageFile &inImage);
bool readTiffFile(const QString &inPath, ImageFile &ioImage);
bool readTiffTags(const QString &inPath, QMap<QString, QString> &ioItems);
bool readTiffDirectory(const QString &inPath, ImageTagList &outItems, int *outWidth, int *outHeight,
                       quint32 *outPixelOffset);
