#include "opencalls.h"

#include <QFile>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<kytest::BeforeOpen> g_beforeOpen{nullptr};
std::atomic<const char *> g_refusedPath{nullptr};
std::atomic<int> g_refusedError{0};
std::atomic<bool> g_armed{false};
QMutex g_mutex;
QList<kytest::CreatedFiles::File> g_files;

// Whether an open with inFlags makes a file, and so was passed a mode: O_CREAT, or O_TMPFILE,
// whose bits include O_DIRECTORY's (a plain open of a folder passes none).
bool makesAFile(int inFlags)
{
    return (inFlags & O_CREAT) != 0 || (inFlags & O_TMPFILE) == O_TMPFILE;
}

int openAt(int inFolder, const char *inPath, int inFlags, va_list inRest)
{
    const bool making = makesAFile(inFlags);
    const mode_t mode = making ? mode_t(va_arg(inRest, int)) : 0;
    if (const kytest::BeforeOpen hook = g_beforeOpen.load())
        hook(inFolder, inPath, inFlags);
    if (const char *refused = g_refusedPath.load(); refused && inPath && std::strcmp(refused, inPath) == 0) {
        errno = g_refusedError.load();
        return -1;
    }
    const int fd = int(::syscall(SYS_openat, inFolder, inPath, inFlags, mode));
    if (fd >= 0 && making && g_armed.load()) {
        const int error = errno;
        struct stat status {};
        if (::fstat(fd, &status) == 0) {
            const QMutexLocker locker(&g_mutex);
            g_files.append({QFile::decodeName(inPath), status.st_mode & 07777});
        }
        errno = error;
    }
    return fd;
}

} // namespace

// The executable's definitions come before the C library's for every caller in the process.
extern "C" int open(const char *inPath, int inFlags, ...)
{
    va_list rest;
    va_start(rest, inFlags);
    const int fd = openAt(AT_FDCWD, inPath, inFlags, rest);
    va_end(rest);
    return fd;
}

extern "C" int openat(int inFolder, const char *inPath, int inFlags, ...)
{
    va_list rest;
    va_start(rest, inFlags);
    const int fd = openAt(inFolder, inPath, inFlags, rest);
    va_end(rest);
    return fd;
}

extern "C" int open64(const char *inPath, int inFlags, ...) __attribute__((alias("open")));
extern "C" int openat64(int inFolder, const char *inPath, int inFlags, ...) __attribute__((alias("openat")));

namespace kytest {

BeforeOpen setBeforeOpen(BeforeOpen inHook)
{
    return g_beforeOpen.exchange(inHook);
}

RefusedOpen::RefusedOpen(const char *inPath, int inError)
{
    g_refusedError = inError;
    g_refusedPath = inPath;
}

RefusedOpen::~RefusedOpen()
{
    g_refusedPath = nullptr;
}

CreatedFiles::CreatedFiles()
{
    const QMutexLocker locker(&g_mutex);
    g_files.clear();
    g_armed = true;
}

CreatedFiles::~CreatedFiles()
{
    g_armed = false;
}

QList<CreatedFiles::File> CreatedFiles::files() const
{
    const QMutexLocker locker(&g_mutex);
    return g_files;
}

QStringList CreatedFiles::writableByOthers() const
{
    QStringList found;
    for (const File &file : files()) {
        if (file.mode & (S_IWGRP | S_IWOTH))
            found << QStringLiteral("%1: %2").arg(file.name, QString::number(file.mode, 8));
    }
    return found;
}

} // namespace kytest
