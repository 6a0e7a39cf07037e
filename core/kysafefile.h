#pragma once

#include "platform/folderhandle.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

class KySha256;

// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary file
// beside the target, which is synced and then renamed over it, and the folder is synced after the
// rename. A failure before the rename leaves the old file (if any) unchanged and the temporary file
// gone; a failed sync of the folder after it fails the write too (see commit). A path
// that is a symbolic link stays one: the file it names is replaced. A write by path holds that
// file's folder from before its first byte, and goes on as one into a folder held open (a save's
// staging folder): in that very folder, following nothing at its name.
// Each write tells what it put on the disk (Replacement::written): the digest of the bytes it
// wrote and the file they went into, so that a save names its files by digest without reading
// back what it has just written.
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

// What a whole-file write put on the disk, as its commit saw it through the file's descriptor:
// the SHA-256 of every byte written (lower-case hex; empty when the writer gave none) and the file
// that holds them.
struct Written
{
    QByteArray digestHex;
    qint64 size = -1;
    dev_t device = 0;
    quint64 inode = 0;
};

// A whole-file replacement being written: the bytes go to a new temporary file beside the file
// being replaced, which commit() forces onto the disk, renames over that file, and whose folder it
// then syncs. The old file is either as it was or wholly replaced. Until commit, and when the
// write is given up (cancel, or the replacement destroyed uncommitted), the old file stays and the
// temporary goes. Both forms treat the folder's sync alike: one the disk refuses fails the write,
// a file system that syncs no folders fails nothing.
// The file is synced once, and that sync's result is checked: QSaveFile ignores the result of its
// own and would need a second one, which costs the disk a flush for nothing.
class Replacement
{
public:
    // The file inPath names (links followed, as the replacement happens in that file's folder),
    // with the access of the file it replaces (as keepAccessOf gives it). The folder is opened
    // here, before anything is written; one that may be written and searched but not read (a drop
    // folder, mode 1733) is written all the same, and counts as one that syncs nothing. One that
    // cannot be opened at all fails open(), with the old file untouched.
    explicit Replacement(const QString &inPath);
    // The entry inName of a folder held open (the replacement keeps a descriptor of its own): the
    // temporary is made in that folder, never through a link, given inMode (unless -1) through
    // its descriptor, and renamed over whatever is at inName (a link there is replaced, never
    // followed).
    Replacement(const platform::FolderHandle &inFolder, const QString &inName, int inMode = -1);
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Asked before open: the file is given the access of the file it replaces, the entry inName of
    // inFolder (where that is a regular file), in place of a mode: its permissions, its group and
    // its access control list, with what its owner and group could do kept theirs, as far as the
    // writer may give them (platform::carryFileAccess). Where nothing is at inName, the first of
    // inModels that is there stands in for it (the files a new one joins). inFolder is looked in
    // by open(), and must stay open until then.
    void keepAccessOf(const platform::FolderHandle &inFolder, const QString &inName, const QStringList &inModels = {});

    // Makes the temporary file and opens file() on it, write-only and unbuffered. The file is made
    // open to the writer alone (mode 0600) and given its rights before a byte is written: those it
    // is to keep, the mode it was asked for, or else those a new file of its folder gets (its
    // default access list, or 0666 less the umask); nobody else can open it for writing before
    // its rights say so. False, with the system's reason noted (FileUtility::NoteWriteError), when
    // it cannot be made, or given the access it is to keep.
    bool open();
    QFile &file() { return mFile; }
    // The name the file is written as, without its folder (a link's own name, not its target's).
    QString fileName() const;
    // Completes the replacement. False, with the old file untouched, when the flush, the sync or
    // the rename fails. False as well when the sync of the folder after the rename fails (EIO):
    // the name holds the new file then, the old one is gone, and the new name may not survive a
    // power cut, so the write is reported as failed for the caller to make again; written() tells
    // what went there. inWritten, when given, is asked once the data is on the disk for the
    // digest of every byte written to file(), in order (a digest taken on another thread
    // meanwhile is waited for there); it may answer nullptr.
    bool commit(const char *inOperation, const std::function<const KySha256 *()> &inWritten = {});
    void cancel();
    // After a commit: what went onto the disk (no digest unless inWritten gave one).
    const Written &written() const { return mWritten; }
    // Asked before the commit: the file written stays open past it, for takeOpenFile. A name is
    // known to hold the very file written only by a comparison with the open file (an inode
    // number, once freed, may be given to another file). A commit that cannot keep it open (no
    // descriptor left: EMFILE, noted) fails before the rename, as a failed sync does.
    void keepOpen();
    // After a commit that renamed the file into place, with keepOpen asked: the written file, open
    // (close-on-exec), for the caller to close. -1 otherwise, and after the first call.
    int takeOpenFile();

private:
    // Gives the new file open as inFd its rights (see open()); false with outError set.
    bool giveAccess(int inFd, int &outError) const;

    // The folder the file lies in, held from the start.
    platform::FolderHandle mFolder;
    int mFolderError = 0;
    // The name the file is written as, and the entry of mFolder it replaces (for a path, the file a
    // link there names).
    QString mName;
    QString mTarget;
    int mMode = -1;
    // The access is that of the file replaced (a write by path) or of the entry mAccessOf of
    // *mAccessFolder (keepAccessOf), rather than mMode.
    bool mKeepsAccess = false;
    const platform::FolderHandle *mAccessFolder = nullptr;
    QString mAccessOf;
    QStringList mAccessModels;
    bool mKeepOpen = false;
    int mKept = -1;
    // The temporary file's name in mFolder.
    QString mTemporary;
    QFile mFile;
    Written mWritten;
};

// Writes inBytes whole through a replacement not yet opened, with their digest.
bool Write(Replacement &ioFile, const QByteArray &inBytes);

// The file a whole-file replacement of inPath replaces: symbolic links followed to the file they
// name, as QSaveFile does. Its temporary file and the rename lie in that file's folder.
QString ReplacedFile(const QString &inPath);

// Removes what an interrupted whole-file replacement of inPath left beside the file it replaces:
// QSaveFile's temporary files, named like that file with a dot and six letters appended. Nothing
// else is touched; a name with a run of six "X" in it is left alone, as QSaveFile would place the
// letters elsewhere. False when a leftover could not be removed.
bool RemoveStaleSaveFiles(const QString &inPath);

} // namespace KySafeFile
