#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
class FolderHandle;
}

// The journal a save of a capture folder writes into its staging folder before its first rename:
// every staged file it puts in place and every stale file it removes. Whoever opens the capture
// next rolls the save forward from it.
//
// A journal is read back from a folder anybody may have written to, copied or forged: it is
// untrusted input. Reading it is bounded (ReadFile), parsing checks its shape (Parse), and Check
// holds it against what a save of the capture can write before a byte of a staged file is read:
// only the capture's own files (its images, its composite JPEG, its report and its summary PDF:
// KyCaptureFiles::IsSaveFileName), each no larger than the instrument's captures make them.
class KySaveJournal
{
public:
    struct Rename
    {
        QString staged; // name in the staging folder
        QString target; // name in the capture folder
        qint64 size = 0;
        // The SHA-256 of the staged file's bytes in lower-case hex, which the target has once the
        // rename is done. Empty in the journals of earlier versions, which name the file by its
        // identity alone.
        QString digest;
        // The staged file's inode number (0 when not written; stored as its "identity"). Earlier
        // versions judge by it; a journal without digests is trusted only while it still holds.
        quint64 inode = 0;
    };

    QList<Rename> renames;
    QStringList removals; // names in the capture folder

    // The journal's file in a staging folder, and the name it is written under first: a journal
    // is committed by the rename, so one found only under the second was never committed.
    static const QString kFileName;
    static const QString kUncommittedName;

    // A journal is a few hundred bytes: one larger than this is nobody's journal and is not read.
    static constexpr qint64 kMaxBytes = qint64(1) << 20;
    // The most files one save writes: three channel images and a marker image or two, the
    // composite JPEG, the report and the summary PDF, with room to spare.
    static constexpr int kMaxRenames = 16;

    QByteArray toBytes() const;

    enum Read {
        kAbsent,
        kRead,
        // Something that is no journal of this program: not a plain file, or far too large.
        kRefused,
    };
    // Reads the journal of a staging folder without following a link and without waiting on a
    // FIFO, at most kMaxBytes.
    static Read ReadFile(const platform::FolderHandle &inStagingFolder, QByteArray &outBytes);

    // False for anything the program does not write: not the journal's shape, a name that leads
    // out of its folder, a file named twice, a removal of something else than a report or a PDF.
    static bool Parse(const QByteArray &inBytes, KySaveJournal &outJournal);

    // Why a save of the capture in inFolder cannot have written this journal; empty when it can.
    // Only names and sizes are looked at (nothing is read): its images are one capture's, every
    // other name is one a save of that capture writes (KyCaptureFiles::IsSaveFileName), no file is
    // larger than such a file gets, and a journal that replaces or removes files of the folder
    // belongs to a capture whose images the folder holds. A journal without digests is only
    // trusted where its staged files still are the inodes it names.
    QString check(const platform::FolderHandle &inFolder) const;

    // Writes the journal into the staging folder: under kUncommittedName, synced, then renamed to
    // kFileName and the folder synced. Needs no unnamed temporary file, which exFAT, vfat and many
    // network file systems refuse, and writes nothing but a plain file of its own (a FIFO or a link
    // at its name refuses the commit). inBeforeCommit runs between the write and the rename (a
    // test stops the process there). False when any step fails; nothing is committed then.
    bool commit(const platform::FolderHandle &inStagingFolder, const std::function<void()> &inBeforeCommit = {}) const;

    // The largest file of that name a save of a capture writes.
    static qint64 MaxFileSize(const QString &inName);
};
