#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>

namespace kytest {

// Every entry below a folder, relative and sorted, hidden ones and links included.
inline QStringList entriesBelow(const QString &inFolder)
{
    QStringList entries;
    QDirIterator it(inFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(inFolder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace kytest
