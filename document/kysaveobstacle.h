#pragma once

#include <QString>

// An entry of a capture folder that stands where a save must write and that the save will not
// touch: the save is refused and the entry stays as it is. The user is told its name and why, so
// that they can move it away; a refusal for a reason the system gives (no permission, a full disk)
// carries none.
class KySaveObstacle
{
public:
    enum Kind {
        kNone,
        // A FIFO, a device, a folder or a dangling link where a file of the save goes.
        kNotAFile,
        // A link to a file outside the capture folder: replacing it would write outside the folder,
        // or turn the link into a file behind the back of whoever made it.
        kLinkOut,
        // Something other than a folder where the save keeps its staged files.
        kNotAFolder,
        // A folder where the save keeps its staged files that holds what the save may not remove:
        // somebody else's files (content() names one), or files it has no permission to remove.
        kFolderInUse,
        // The capture folder itself (its name): moved away or replaced while it was being saved.
        kFolderMoved,
        // A save that was to make its folder (nobody agreed to overwrite one) found a folder at its
        // name, made meanwhile: nothing was written into it.
        kFolderTaken,
        // A file of another account in a folder with the sticky bit, where only its owner may
        // replace or remove it (content(): the account's name).
        kOthersEntry,
        // A file the save replaces that is read-only for the saving account, in a folder it may
        // write (content(): the file's owner's name): a colleague's report in a lab folder, say.
        kReadOnlyFile,
        // A file the save replaces that is the saving account's own, whose mode lets it write,
        // and that the system still will not let it replace (made immutable, say); error() says
        // why.
        kNotReplaceable,
    };

    KySaveObstacle() = default;
    KySaveObstacle(const QString &inName, Kind inKind, const QString &inContent = QString(), int inError = 0)
        : mName(inName), mContent(inContent), mKind(inKind), mError(inError)
    {
    }

    // What stands at inPath, where a save puts a file into inFolder: kNone for nothing, a regular
    // file, or a link to a regular file in the folder, unless that file is read-only for this
    // account where its folder is not (kReadOnlyFile, or kNotReplaceable for a file of its own
    // that its mode lets it write). Only the entry's kind and rights are looked
    // at (lstat, stat and access, never an open): a FIFO there must not hold the save.
    static KySaveObstacle AtFile(const QString &inFolder, const QString &inPath);

    bool isEmpty() const { return mKind == kNone; }
    // The entry's name in the capture folder.
    QString name() const { return mName; }
    Kind kind() const { return mKind; }
    // For a folder in use: the entry in it that made it somebody's; empty when none was seen (its
    // files may not be removed, or it cannot be read). For another account's entry or a read-only
    // file: its owner's name.
    QString content() const { return mContent; }
    // For a file that is not replaceable: the system's reason (an errno value).
    int error() const { return mError; }

private:
    QString mName;
    QString mContent;
    Kind mKind = kNone;
    int mError = 0;
};
