#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ctime>
#include <functional>

class KySha256;
struct stat;

// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary file
// beside the target, which is synced and then renamed over it, and the folder is synced after the
// rename. On any failure the old file (if any) is unchanged and the temporary file is gone. A path
// that is a symbolic link stays one: the file it names is replaced.
// Files written by other means (a printer that takes a file name) get the same guarantee through
// CreateTemporary and Install.
// Every file written whole (Write, a Replacement given the bytes' digest, Install) has its size
// and digest noted, so that a save that names its files by digest need not read back what it has
// just written (WrittenDigest).
// Whole-file reads report a read that fails part-way, so that a cut-off file is never taken for
// the whole one (and written back as it).
namespace KySafeFile {

// False when the file cannot be opened, a write falls short, or the commit fails; the system's reason
// is noted (FileUtility::NoteWriteError).
bool Write(const QString &inPath, const QByteArray &inBytes);

// The file's bytes; false (and outBytes empty) when it cannot be opened, is no regular file, or a
// read fails.
bool Read(const QString &inPath, QByteArray &outBytes);

// Whether no file can be written at inPath at all: the path names something other than a file (a
// folder, a dangling link), an existing file that may not be written or whose folder may not be, or
// a new file whose nearest existing folder is not a writable folder. A save asks this of each of its
// targets before it replaces the first file, so that a failure it can foresee changes nothing.
// When blocked, the reason is noted as a failed write's is (FileUtility::NoteWriteError).
bool IsBlocked(const QString &inPath);

// A new, empty temporary file for a replacement of inPath, beside the file it replaces (links
// followed), named as a whole-file write names its own (so that the removal of stale temporary
// files finds it); its path, or empty when it cannot be made.
QString CreateTemporary(const QString &inPath);

// Puts the finished file inTemporary in inPath's place: its data is synced, it is renamed over the
// file inPath names (a link stays a link) and the folder is synced. False when that fails; the
// temporary file is then removed and inPath is as it was. Its bytes are read once, for its digest:
// another program wrote them.
bool Install(const QString &inTemporary, const QString &inPath);

// A whole-file replacement being written: the bytes go to a new temporary file beside the file
// the path names (links followed, as the replacement happens in that file's folder), which
// commit() forces onto the disk, renames over that file, and whose folder it then syncs. The old
// file is either as it was or wholly replaced. Until commit, and when the write is given up
// (cancel, or the replacement destroyed uncommitted), the old file stays and the temporary goes.
// The file is synced once, and that sync's result is checked: QSaveFile ignores the result of its
// own and would need a second one, which costs the disk a flush for nothing.
class Replacement
{
public:
    explicit Replacement(const QString &inPath);
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Makes the temporary file, with the permissions of the file it replaces, and opens file() on
    // it, write-only and unbuffered. False, with the system's reason noted
    // (FileUtility::NoteWriteError), when it cannot be made.
    bool open();
    QFile &file() { return mFile; }
    // Completes the replacement. False, with the old file untouched, when the flush, the sync or
    // the rename fails; the flush of the folder after the rename is only logged (the replacement
    // has happened by then). inWritten, when given, is asked once the data is on the disk for the
    // digest of every byte written to file(), in order (a digest taken on another thread
    // meanwhile is waited for there); it is noted as the new file's digest. It may answer nullptr.
    bool commit(const char *inOperation, const std::function<const KySha256 *()> &inWritten = {});
    void cancel();

private:
    QString mReplaced;
    QString mTemporary;
    QFile mFile;
};

// The lower-case hex SHA-256 and the size of the plain file at inPath (no link followed) as this
// process wrote it whole, when it is still that file: the same file (device and inode), size and
// modification time. inSeen, when given, is the file's status as seen another way than through
// its path (through a folder held open): the note must describe that very file. False for any other file, or when the file system's clock had not moved on
// from the file's time when it was written (a change within the same tick would leave the time
// as it was): then only a read of the file tells its digest.
bool WrittenDigest(const QString &inPath, QByteArray *outDigestHex, qint64 *outSize,
                   const struct stat *inSeen = nullptr);

// Test seam: the coarse clock whose ticks give files their modification times, as the check
// before a note reads it, given the time of the file the note is for (a test makes it read that
// very time for a while, as it does right after a write). nullptr restores the system's clock.
// Returns the clock it replaces.
using CoarseClock = timespec (*)(const timespec &inFileTime);
CoarseClock SetCoarseClock(CoarseClock inClock);

// The file a whole-file replacement of inPath replaces: symbolic links followed to the file they
// name, as QSaveFile does. Its temporary file and the rename lie in that file's folder.
QString ReplacedFile(const QString &inPath);

// Removes what an interrupted whole-file replacement of inPath left beside the file it replaces:
// QSaveFile's temporary files, named like that file with a dot and six letters appended. Nothing
// else is touched; a name with a run of six "X" in it is left alone, as QSaveFile would place the
// letters elsewhere. False when a leftover could not be removed.
bool RemoveStaleSaveFiles(const QString &inPath);

} // namespace KySafeFile
