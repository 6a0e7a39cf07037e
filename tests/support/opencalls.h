#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace kytest {

// opencalls.cpp, linked into an executable, stands in for the C library's open and openat (and
// their 64-bit names) for every caller in the process, Qt's own included.

// Called before each open while set, with the folder's descriptor (AT_FDCWD for a path), the path
// and the flags, as something else on the machine could act right before the open. Returns the
// hook it replaces; nullptr removes it.
using BeforeOpen = void (*)(int inFolder, const char *inPath, int inFlags);
BeforeOpen setBeforeOpen(BeforeOpen inHook);

// While a RefusedOpen lives, every open of inPath (as the call is given it) fails with inError, as
// a file the system will not let the process read (/proc in a sandbox) would. A few RefusedOpen
// and RedirectedOpen may live at once, each for a path of its own.
class RefusedOpen
{
public:
    RefusedOpen(const char *inPath, int inError);
    ~RefusedOpen();
    RefusedOpen(const RefusedOpen &) = delete;
    RefusedOpen &operator=(const RefusedOpen &) = delete;

private:
    int mSlot;
};

// While a RedirectedOpen lives, every open of inPath (as the call is given it) opens
// inReplacementPath instead, as though the file had what that one has: a test shows the process a
// file of /proc it cannot write (a user namespace's maps). The same number of them as RefusedOpen.
class RedirectedOpen
{
public:
    RedirectedOpen(const char *inPath, const QString &inReplacementPath);
    ~RedirectedOpen();
    RedirectedOpen(const RedirectedOpen &) = delete;
    RedirectedOpen &operator=(const RedirectedOpen &) = delete;

private:
    int mSlot;
};

// The mode each file had as it was made, seen right after the call that made it and before its
// maker could change it: while a CreatedFiles lives, every file an open with O_CREAT or O_TMPFILE
// makes anywhere in the process is noted (an unnamed one by its folder's path). One at a time.
class CreatedFiles
{
public:
    struct File
    {
        QString name; // as the open was given it
        mode_t mode = 0;
    };
    CreatedFiles();
    ~CreatedFiles();
    CreatedFiles(const CreatedFiles &) = delete;
    CreatedFiles &operator=(const CreatedFiles &) = delete;

    QList<File> files() const;
    // "name: mode" (octal) of each file made with a group or other right to write.
    QStringList writableByOthers() const;
};

} // namespace kytest
