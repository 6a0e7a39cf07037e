#pragma once

// The save probe (capturesaveprobe, whose path the programs that run it get as
// KY_CAPTURE_SAVE_PROBE) run as a save of its own process: one the test can kill at any step, run
// as another account, or in a user namespace of its own; and what it left when it ended, with what
// a sanitizer said on its way out, so that no row takes a sanitizer's abort for a kill.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace capturesavetest {

// Runs a program as another account.
const QString kSetpriv = QStringLiteral("/usr/bin/setpriv");

struct ProbeRun
{
    bool killed = false;
    QString out;
};

// UBSan's vptr check (as clang 14 has it) makes a pipe to learn whether it may read a vtable: in
// a process with no descriptor left it takes every object for a broken one. A probe that runs out
// of descriptors runs without that check (suppressed through this file); every other check stays.
inline QString g_vptrSuppressions;

// What a sanitizer said on the way out of a process, from its standard error: the lines that tell
// what went wrong, or nothing. A tracer that crashed in the leak check at the exit is told as such:
// it says nothing of the code the process ran.
inline QString sanitizerReport(const QByteArray &inErrors)
{
    QStringList told;
    for (const QByteArray &line : inErrors.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (text.contains(QLatin1String("Tracer caught signal")))
            return QStringLiteral("LeakSanitizer's tracer crashed at the exit: ") + text;
        if (told.size() < 3
            && (text.contains(QLatin1String("ERROR: ")) || text.contains(QLatin1String("runtime error:"))
                || text.startsWith(QLatin1String("Direct leak of")) || text.startsWith(QLatin1String("Indirect leak of"))))
            told << text;
    }
    return told.join(QStringLiteral("; "));
}

// What a finished probe left: whether it was killed, and what it printed, with what a sanitizer
// that ended it said (it aborts on its report): never taken for a kill or an empty result.
inline ProbeRun probeRunOf(QProcess &inProcess)
{
    ProbeRun run;
    run.killed = inProcess.exitStatus() == QProcess::CrashExit;
    run.out = QString::fromLocal8Bit(inProcess.readAllStandardOutput()).trimmed();
    if (const QString report = sanitizerReport(inProcess.readAllStandardError()); !report.isEmpty()) {
        run.killed = false;
        run.out += QStringLiteral("\n<%1>").arg(report);
    }
    return run;
}

// The maps of a user namespace of the probe's own, "inside outside count" lines, which the test
// (the superuser) writes as a rootless container's runtime does: any account and group of the
// machine may be mapped, a subordinate range too.
struct UserNamespaceMaps
{
    QByteArray uidMap;
    QByteArray gidMap;
};

// Runs inProgram in a user namespace of its own made by setpriv's inAccount, with the maps
// inMaps: the namespace's first process waits on its standard input until they are written.
// False, with the process killed, where they cannot be.
inline bool startInUserNamespace(QProcess &ioProcess, const QStringList &inAccount, const UserNamespaceMaps &inMaps,
                                 const QString &inProgram, const QStringList &inArguments)
{
    ioProcess.start(kSetpriv, inAccount
                                  + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("--user"),
                                                QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                QStringLiteral("echo unmapped; read line && exec \"$0\" \"$@\""), inProgram}
                                  + inArguments);
    // setpriv, unshare and the shell are one process: the namespace's.
    const QDeadlineTimer deadline(60000);
    while (ioProcess.state() != QProcess::NotRunning && !ioProcess.canReadLine() && !deadline.hasExpired())
        ioProcess.waitForReadyRead(1000);
    // A map is taken in one write, or not at all.
    const auto writeMap = [&ioProcess](const char *inName, const QByteArray &inMap) {
        const QByteArray path = QStringLiteral("/proc/%1/%2").arg(ioProcess.processId()).arg(QLatin1String(inName)).toLocal8Bit();
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, inMap.constData(), size_t(inMap.size())) == inMap.size();
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    const bool mapped = ioProcess.readLine().trimmed() == "unmapped" && writeMap("uid_map", inMaps.uidMap)
                        && writeMap("gid_map", inMaps.gidMap) && ioProcess.write("\n") == 1;
    if (!mapped) {
        ioProcess.kill();
        ioProcess.waitForFinished();
    }
    return mapped;
}

// Runs the save probe on a capture: its comment and lanes, and where it is stopped; as the account
// inAccount gives setpriv, where given, in a user namespace of its own where inMaps are given.
inline ProbeRun runProbe(const QString &inFolder, const QString &inTarget, const QString &inComment, int inLanes,
                         const QString &inStop = QString(), const QStringList &inAccount = {},
                         const std::optional<UserNamespaceMaps> &inMaps = std::nullopt)
{
    QProcess process;
    QStringList arguments{inFolder, inTarget, inComment, QString::number(inLanes)};
    if (!inStop.isEmpty())
        arguments << inStop;
    if (inStop.startsWith(QLatin1String("files:")) || inStop.startsWith(QLatin1String("recover:"))) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString options = environment.value(QStringLiteral("UBSAN_OPTIONS"));
        environment.insert(QStringLiteral("UBSAN_OPTIONS"), (options.isEmpty() ? QString() : options + QLatin1Char(':'))
                                                                + QStringLiteral("suppressions=") + g_vptrSuppressions);
        process.setProcessEnvironment(environment);
    }
    ProbeRun run;
    if (inMaps) {
        if (!startInUserNamespace(process, inAccount, *inMaps, QStringLiteral(KY_CAPTURE_SAVE_PROBE), arguments)) {
            run.out = QStringLiteral("<no user namespace with its maps>");
            return run;
        }
    } else if (inAccount.isEmpty()) {
        process.start(QStringLiteral(KY_CAPTURE_SAVE_PROBE), arguments);
    } else {
        process.start(kSetpriv, inAccount + QStringList{QStringLiteral(KY_CAPTURE_SAVE_PROBE)} + arguments);
    }
    // A save held for its summary PDF is killed there.
    if (inStop.startsWith(QLatin1String("hold:"))) {
        while (!process.canReadLine() && process.waitForReadyRead(60000)) {
        }
        process.kill();
    }
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.out = QStringLiteral("<no end>");
        return run;
    }
    return probeRunOf(process);
}

// Why the save probe cannot run as the account setpriv is given inAccount for: the build tree (or the
// sanitizers' suppressions) closed to it; empty when it can.
inline QString whyProbeCannotRunAs(const QStringList &inAccount)
{
    if (::geteuid() != 0 || !QFileInfo(kSetpriv).isExecutable())
        return QStringLiteral("another account's save needs root and setpriv to run");
    QStringList check{QStringLiteral("/usr/bin/test"), QStringLiteral("-x"), QStringLiteral(KY_CAPTURE_SAVE_PROBE)};
    const QString suppressions =
        QString::fromLocal8Bit(qgetenv("LSAN_OPTIONS")).section(QStringLiteral("suppressions="), 1).section(QLatin1Char(':'), 0, 0);
    if (!suppressions.isEmpty())
        check << QStringLiteral("-a") << QStringLiteral("-r") << suppressions;
    QProcess test;
    test.start(kSetpriv, inAccount + check);
    if (!test.waitForFinished(30000) || test.exitStatus() != QProcess::NormalExit || test.exitCode() != 0)
        return QStringLiteral("the save probe cannot be run by another account here");
    return QString();
}

} // namespace capturesavetest
