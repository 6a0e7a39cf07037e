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
std::atomic<bool> g_armed{false};
QMutex g_mutex;
QList<kytest::CreatedFiles::File> g_files;

// A path whose opens a RefusedOpen or a RedirectedOpen answers. Its other members are written
// before the path is published and only after it is withdrawn, so an open that sees the path sees
// them whole.
struct StandIn
{
    std::atomic<bool> taken{false};
    std::atomic<const char *> path{nullptr};
    QByteArray pathBytes;
    int error = 0;
    QByteArray replacement; // empty: the open is refused with error
};
constexpr int kStandIns = 8;
StandIn g_standIns[kStandIns];

int takeStandIn(const char *inPath, int inError, const QByteArray &inReplacement)
{
    for (int slot = 0; slot < kStandIns; ++slot) {
        StandIn &standIn = g_standIns[slot];
        bool taken = false;
        if (!standIn.taken.compare_exchange_strong(taken, true))
            continue;
        standIn.pathBytes = QByteArray(inPath);
        standIn.error = inError;
        standIn.replacement = inReplacement;
        standIn.path = standIn.pathBytes.constData();
        return slot;
    }
    qFatal("opencalls: more than %d paths stood in for at once", kStandIns);
}

void releaseStandIn(int inSlot)
{
    g_standIns[inSlot].path = nullptr;
    g_standIns[inSlot].taken = false;
}

// The stand-in for inPath, or nullptr where its opens are the system's.
const StandIn *standInFor(const char *inPath)
{
    if (!inPath)
        return nullptr;
    for (const StandIn &standIn : g_standIns) {
        const char *path = standIn.path.load();
        if (path && std::strcmp(path, inPath) == 0)
            return &standIn;
    }
    return nullptr;
}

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
    const char *path = inPath;
    if (const StandIn *standIn = standInFor(inPath)) {
        if (standIn->replacement.isEmpty()) {
            errno = standIn->error;
            return -1;
        }
        path = standIn->replacement.constData();
    }
    const int fd = int(::syscall(SYS_openat, inFolder, path, inFlags, mode));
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
    : mSlot(takeStandIn(inPath, inError, QByteArray()))
{
}

RefusedOpen::~RefusedOpen()
{
    releaseStandIn(mSlot);
}

RedirectedOpen::RedirectedOpen(const char *inPath, const QString &inReplacementPath)
    : mSlot(takeStandIn(inPath, 0, QFile::encodeName(inReplacementPath)))
{
}

RedirectedOpen::~RedirectedOpen()
{
    releaseStandIn(mSlot);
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
