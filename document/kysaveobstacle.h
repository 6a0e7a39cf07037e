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
        // replace or remove it (content(): the account's name, empty where the user namespace
        // does not show it).
        kOthersEntry,
        // A file the save replaces that is read-only for the saving account, in a folder it may
        // write (content(): the file's owner's name, empty where the user namespace does not show
        // it): a colleague's report in a lab folder, say.
        kReadOnlyFile,
        // A file the save replaces that the system will not let it replace although its rights
        // would let it write the file, or that the system lets no account change (immutable or
        // append-only, whoever's it is); error() says why.
        kNotReplaceable,
        // A file the save removes (a stale report) that the system will not let it remove (made
        // immutable, say); error() says why.
        kNotRemovable,
        // A file the save replaces or removes in a folder with the sticky bit, where only a file's
        // owner may, while the program runs under an account its user namespace does not show
        // (every account it leaves out shows as one id): whose the files are cannot be told, so
        // none counts as the saver's.
        kAccountNotShown,
        // An entry the save had to read to know it may change the files (the user namespace's
        // maps, or one of the files) that could not be read for want of a descriptor or of
        // memory; error() says which.
        kNotReadable,
    };

    KySaveObstacle() = default;
    KySaveObstacle(const QString &inName, Kind inKind, const QString &inContent = QString(), int inError = 0)
        : mName(inName), mContent(inContent), mKind(inKind), mError(inError)
    {
    }

    // What stands at inPath, where a save puts a file into inFolder: kNone for nothing, a regular
    // file, or a link to a regular file in the folder, unless the system lets nobody change that
    // file (kNotReplaceable), or it is read-only for this account where its folder is not
    // (kReadOnlyFile, or kNotReplaceable for a file of its own that its mode lets it write). Only
    // the entry's kind, attributes and rights are looked at (lstat, stat, statx and access, never
    // an open): a FIFO there must not hold the save. Whether the saver may move what is in the
    // way is looked at too (mayMove()).
    static KySaveObstacle AtFile(const QString &inFolder, const QString &inPath);
    // Whether the calling thread may move or rename the entry inName of inFolder out of a save's
    // way: it may write the folder, and where the folder has the sticky bit, the entry or the
    // folder is its own (or its privileges override the entry's owner).
    static bool MayMoveFrom(const QString &inFolder, const QString &inName);

    // What is known of what a folder in the way holds (kFolderInUse).
    enum Holding {
        // content() names an entry in it that made it somebody's, or it holds files the save may
        // not remove.
        kHoldsFiles,
        // It holds nothing: it is another account's (account()), which the save may not remove.
        kHoldsNothing,
        // It cannot be looked into.
        kNotKnown,
    };

    bool isEmpty() const { return mKind == kNone; }
    // The entry's name in the capture folder.
    QString name() const { return mName; }
    Kind kind() const { return mKind; }
    // For a folder in use: the entry in it that made it somebody's; empty when none was seen (its
    // files may not be removed, or it cannot be read). For another account's entry or a read-only
    // file: its owner's name.
    QString content() const { return mContent; }
    // For a file that is not replaceable or not removable, or an entry not readable: the system's
    // reason (an errno value).
    int error() const { return mError; }
    // For a folder in use: what it holds, and whose it is where it holds nothing (the account's
    // name, empty where the user namespace does not show it).
    Holding holding() const { return mHolding; }
    QString account() const { return mAccount; }
    KySaveObstacle &holding(Holding inHolding, const QString &inAccount = QString())
    {
        mHolding = inHolding;
        mAccount = inAccount;
        return *this;
    }
    // Whether the saving account may move or rename what is in the way (a file or folder where
    // the save puts one): not in a folder with the sticky bit, where only its owner may.
    bool mayMove() const { return mMayMove; }
    KySaveObstacle &mayMove(bool inMayMove)
    {
        mMayMove = inMayMove;
        return *this;
    }

private:
    QString mName;
    QString mContent;
    QString mAccount;
    Kind mKind = kNone;
    Holding mHolding = kHoldsFiles;
    int mError = 0;
    bool mMayMove = true;
};
