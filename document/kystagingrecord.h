#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {
class FolderHandle;
}

// The record a save writes into its staging folder before anything else: that the folder is a
// staging folder of this program, the capture folder it stages for, which save made it, and the
// name of every file the save stages there, each added before its file is made.
// A staging folder is removed only on such proof: the names of its files alone prove nothing (a
// user's ".X.ky-saving" folder of PDFs and reports is the user's), and a save removes only the
// staging it made itself.
//
// The record is one small write into a new file, synced, made before the first staged file: a
// staging folder of this program holds a whole record, or is empty but for an empty record file
// (cut off between the two), never a staged file without one.
namespace KyStagingRecord {

// The record's file in a staging folder.
extern const QString kFileName;

// A new save's identity: random, never repeated.
QByteArray NewSaveId();

// Makes the record in inStagingFolder (which must be new and empty): the capture folder's name
// and the save's identity. False, with errno-style cause noted, when it cannot be written whole.
bool Write(const platform::FolderHandle &inStagingFolder, const QString &inCaptureName, const QByteArray &inSaveId);

enum State {
    kAbsent,
    // An empty record file: its save was cut off before writing it.
    kEmpty,
    kValid,
    // Anything else at its name: not this program's record.
    kForeign,
};
// Adds the name of a file the save is about to stage to the record, on the disk before the file.
// Nothing but the plain file the record is is written to (no link followed, no FIFO waited on).
bool AddName(const platform::FolderHandle &inStagingFolder, const QString &inName);

// Reads the record of inStagingFolder (no link followed, no FIFO waited on, 64 KiB at most): the
// names it lists go to outNames (a name whose line was cut short is not listed).
State Read(const platform::FolderHandle &inStagingFolder, QString *outCaptureName = nullptr,
           QByteArray *outSaveId = nullptr, QStringList *outNames = nullptr);

} // namespace KyStagingRecord
