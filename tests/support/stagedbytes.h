#pragma once

#include "core/kysafefile.h"
#include "document/kycapturesave.h"

#include <QByteArray>
#include <QString>

namespace kytest {

// Stages inBytes as the file the save installs at inPath, as the save's own writers write one.
inline bool stageBytes(KyCaptureSave &ioSave, const QString &inPath, const QByteArray &inBytes)
{
    return ioSave.stageFile(inPath, [&inBytes](KySafeFile::Replacement &ioFile) { return KySafeFile::Write(ioFile, inBytes); });
}

} // namespace kytest
