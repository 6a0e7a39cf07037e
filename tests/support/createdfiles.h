#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace kytest {

// The mode each file had as it was made, seen right after the call that made it and before its
// maker could change it: createdfiles.cpp, linked into the executable, stands in for the C
// library's open and openat, and while a CreatedFiles lives it notes every file an open with
// O_CREAT makes anywhere in the process. One at a time.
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
