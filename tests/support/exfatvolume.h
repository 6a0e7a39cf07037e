#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace kytest {

namespace exfatdetail {

// Runs a program to its end; its standard output, or a null array with why in outWhy.
inline QByteArray run(const QString &inProgram, const QStringList &inArguments, QString *outWhy)
{
    QProcess process;
    process.start(inProgram, inArguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *outWhy = QStringLiteral("%1 %2 failed: %3")
                      .arg(inProgram, inArguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(process.readAllStandardError()).trimmed() + process.errorString());
        process.kill();
        process.waitForFinished(5000);
        return QByteArray();
    }
    const QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

inline QString program(const QString &inName)
{
    return QStandardPaths::findExecutable(inName, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                   QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

} // namespace exfatdetail

// A real exFAT volume for the life of the object: a 64 MiB image file, formatted with mkfs.exfat,
// attached to a loop device and mounted through the FUSE driver (the kernel here has no exFAT
// driver). Names on it ignore letter case, inode numbers are the FUSE driver's. It needs root
// and the programs of exfatprogs and exfat-fuse; without them, or where the loop device or the
// mount is refused, isMounted() is false and skipReason() says why ("no exFAT: ...") for QSKIP.
// Whatever was set up is taken down by the destructor, also after a failure half-way.
// inOptions go to the mount (e.g. "allow_other,umask=0": every account may use it, and every entry
// is root's with mode 0777, as a stick mounted for everybody); the folder it is mounted in may then
// be searched by every account.
class ExfatVolume
{
public:
    explicit ExfatVolume(const QString &inOptions = QString())
    {
        if (::geteuid() != 0) {
            mWhy = QStringLiteral("no exFAT: a loop device and a mount need root");
            return;
        }
        const QString losetup = exfatdetail::program(QStringLiteral("losetup"));
        const QString mkfs = exfatdetail::program(QStringLiteral("mkfs.exfat"));
        const QString mountFuse = exfatdetail::program(QStringLiteral("mount.exfat-fuse"));
        if (losetup.isEmpty() || mkfs.isEmpty() || mountFuse.isEmpty()) {
            mWhy = QStringLiteral("no exFAT: losetup, mkfs.exfat (exfatprogs) or mount.exfat-fuse (exfat-fuse) is missing");
            return;
        }
        if (!mWork.isValid() || !QDir(mWork.path()).mkdir(QStringLiteral("volume"))) {
            mWhy = QStringLiteral("no exFAT: no temporary folder");
            return;
        }
        const QString image = mWork.filePath(QStringLiteral("exfat.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 20)) {
            mWhy = QStringLiteral("no exFAT: cannot make the image file");
            return;
        }
        file.close();
        QString why;
        if (exfatdetail::run(mkfs, {image}, &why).isNull()) {
            mWhy = QStringLiteral("no exFAT: ") + why;
            return;
        }
        mLoop = QString::fromLocal8Bit(exfatdetail::run(losetup, {QStringLiteral("-f"), QStringLiteral("--show"), image}, &why))
                    .trimmed();
        if (mLoop.isEmpty()) {
            mWhy = QStringLiteral("no exFAT: ") + why;
            return;
        }
        QStringList arguments{mLoop, path()};
        if (!inOptions.isEmpty()) {
            arguments = QStringList{QStringLiteral("-o"), inOptions} + arguments;
            QFile::setPermissions(mWork.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        }
        if (exfatdetail::run(mountFuse, arguments, &why).isNull()) {
            mWhy = QStringLiteral("no exFAT: ") + why;
            return;
        }
        mMounted = true;
    }
    ~ExfatVolume()
    {
        QString why;
        if (mMounted) {
            // The FUSE driver writes its last changes back when it is unmounted; a lazy unmount
            // only when something still holds the volume.
            if (::umount(QFile::encodeName(path()).constData()) != 0)
                ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
        }
        if (!mLoop.isEmpty())
            exfatdetail::run(exfatdetail::program(QStringLiteral("losetup")), {QStringLiteral("-d"), mLoop}, &why);
    }
    ExfatVolume(const ExfatVolume &) = delete;
    ExfatVolume &operator=(const ExfatVolume &) = delete;

    bool isMounted() const { return mMounted; }
    QString skipReason() const { return mWhy; }
    // The volume's root folder.
    QString path() const { return mWork.filePath(QStringLiteral("volume")); }

private:
    QTemporaryDir mWork;
    QString mLoop;
    QString mWhy;
    bool mMounted = false;
};

// A second path to a folder for the life of the object: inFolder bind-mounted on inMountPoint (an
// empty folder). Needs the right to mount (root); otherwise isMounted() is false and skipReason()
// says why.
class BindMount
{
public:
    BindMount(const QString &inFolder, const QString &inMountPoint) : mPoint(inMountPoint)
    {
        if (::mount(QFile::encodeName(inFolder).constData(), QFile::encodeName(inMountPoint).constData(), nullptr,
                    MS_BIND, nullptr)
            == 0) {
            mMounted = true;
        } else {
            mWhy = QStringLiteral("no bind mount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~BindMount()
    {
        if (mMounted && ::umount(QFile::encodeName(mPoint).constData()) != 0)
            ::umount2(QFile::encodeName(mPoint).constData(), MNT_DETACH);
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;

    bool isMounted() const { return mMounted; }
    QString skipReason() const { return mWhy; }

private:
    QString mPoint;
    QString mWhy;
    bool mMounted = false;
};

} // namespace kytest
