// Opens a capture, gives it a comment and lanes of its own and saves it, in a process of its own
// so that the save can be stopped by SIGKILL at a chosen point, as a kill or a crash would stop it:
//
//   capturesaveprobe FOLDER TARGET COMMENT LANES
//                    [progress:N | step:NAME:N | hold:PDF-BYTES | files:N | leak:N | recover:N | obstacle
//                     | obstacle:maps]
//
// TARGET is the base path of the save ("-" saves in place). progress:N kills the process when the
// document reports its N-th save step; step:NAME:N when the installation reaches its N-th step of
// that kind (staging: the staging folder made; uncommitted: the journal written, not yet committed;
// journal: committed; rename, remove, folder). hold:... saves with the files held back, adds a
// summary PDF of those bytes and waits for a line on standard input before it installs them.
// files:N lets the save open N descriptors more than are open right before it (the soft limit of
// RLIMIT_NOFILE), and prints "error <errno>", the reason its failed write noted (0: none).
// Prints "result <code>" once the save is done; each line goes out as it is printed, so that a
// check the process runs at its exit (a leak check) cannot take it along. leak:N saves as a plain
// run does and then leaks N bytes, for the leak check to find. recover:N saves nothing: it opens
// FOLDER as the next open would (KyCaptureSave::Recover), allowed N more descriptors, and prints
// "finding <kind> <errno> <finisher> "<account>" <whose not known>" of what it found (kind 0: the
// capture is whole; the last 1 where whose the save is cannot be told from where it opens).
// obstacle saves as a plain run does and prints "result <code> obstacle <kind> "<content>" "<name>"
// <errno>", what the entry that refused the save is (kind 0: none) and what the save said of it;
// obstacle:maps the same where the user namespace's maps cannot be opened for want of a
// descriptor, as in a process that had none left when it first looked at them.

#include "core/analysissettings.h"
#include "core/fileutility.h"
#include "core/systemsettings.h"
#include "core/kysafefile.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "opencalls.h"

#include <QGuiApplication>
#include <QObject>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include <dirent.h>
#include <sys/resource.h>

namespace {

KyCaptureSave::Step gKillStep;
int gKillCount = 0;

void killAtStep(KyCaptureSave::Step inStep, const QString &)
{
    if (inStep == gKillStep && --gKillCount == 0)
        std::raise(SIGKILL);
}

bool stepNamed(const QString &inName, KyCaptureSave::Step &outStep)
{
    const QStringList names{QStringLiteral("journal"), QStringLiteral("rename"),  QStringLiteral("remove"),
                            QStringLiteral("folder"),  QStringLiteral("staging"), QStringLiteral("uncommitted")};
    const qsizetype index = names.indexOf(inName);
    if (index < 0)
        return false;
    outStep = KyCaptureSave::Step(index);
    return true;
}

// Lets the process open inMore descriptors besides those open now: a new descriptor takes the
// lowest free number, and the limit bounds the numbers, so the open ones all lie below it.
// outPrevious gets the limit it replaces.
bool allowMoreFiles(int inMore, rlimit &outPrevious)
{
    DIR *listing = ::opendir("/proc/self/fd");
    if (!listing)
        return false;
    int open = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(listing))
            ++open;
    }
    ::closedir(listing);
    if (::getrlimit(RLIMIT_NOFILE, &outPrevious) != 0)
        return false;
    rlimit limit = outPrevious;
    limit.rlim_cur = rlim_t(open + inMore);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// What leak:N leaks: no pointer to it is left anywhere. Made on a thread of its own, whose stack
// is no longer looked at by the exit: a stale copy of the pointer there would keep it reachable.
void leakBytes(int inCount)
{
    std::thread([inCount] {
        char *volatile bytes = new char[std::size_t(inCount)];
        bytes[0] = 1;
        bytes = nullptr;
    }).join();
}

} // namespace

int main(int argc, char *argv[])
{
    // Line by line, whatever stdout is (a pipe would hold the lines until the exit).
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    // Made on this thread, as the program makes them at start-up.
    SystemSettings::instance();
    AnalysisSettings::instance();
    if (args.value(5).startsWith(QLatin1String("recover:"))) {
        rlimit previousLimit{};
        if (!allowMoreFiles(args.value(5).section(QLatin1Char(':'), 1).toInt(), previousLimit))
            return 6;
        KyCaptureSave::Finding finding;
        const KyCaptureSave::Recovery recovery = KyCaptureSave::Recover(args.at(1), KyCaptureSave::kLockWaitMs, &finding);
        ::setrlimit(RLIMIT_NOFILE, &previousLimit);
        std::printf("finding %d %d %d \"%s\" %d\n", recovery == KyCaptureSave::kRecovery_Clean ? 0 : int(finding.kind),
                    finding.error, int(finding.accountFinishes), finding.account.toLocal8Bit().constData(),
                    int(finding.whoseNotKnown));
        return 0;
    }
    // From before the process first looks at them.
    std::optional<kytest::RefusedOpen> uidMap;
    std::optional<kytest::RefusedOpen> gidMap;
    if (args.value(5) == QLatin1String("obstacle:maps")) {
        uidMap.emplace("/proc/self/uid_map", EMFILE);
        gidMap.emplace("/proc/self/gid_map", EMFILE);
    }
    std::unique_ptr<KyDocument> document(KyDocument::Create(args.at(1)));
    if (!document)
        return 3;
    if (!document->SetComment(args.at(3)))
        return 4;
    document->SetDefaultLanes(args.at(4).toInt(), 0.8);
    document->ExtractLaneProfiles();

    const QString how = args.value(5);
    int steps = 0;
    if (how.startsWith(QLatin1String("progress:"))) {
        const int killAt = how.section(QLatin1Char(':'), 1).toInt();
        QObject::connect(document.get(), &KyDocument::SaveProgress, [&steps, killAt] {
            if (++steps == killAt)
                std::raise(SIGKILL);
        });
    } else if (how.startsWith(QLatin1String("step:"))) {
        if (!stepNamed(how.section(QLatin1Char(':'), 1, 1), gKillStep))
            return 2;
        gKillCount = how.section(QLatin1Char(':'), 2).toInt();
        KyCaptureSave::SetStepHook(&killAtStep);
    }
    const bool hold = how.startsWith(QLatin1String("hold:"));
    if (hold)
        document->HoldNextSave();

    QString target = args.at(2);
    if (target == QLatin1String("-")) {
        const QString first = document->FilePathOfFirstImage();
        target = first.left(first.lastIndexOf(QLatin1Char('.')));
    }
    const bool limited = how.startsWith(QLatin1String("files:"));
    rlimit previousLimit{};
    FileUtility::TakeWriteError();
    if (limited && !allowMoreFiles(how.section(QLatin1Char(':'), 1).toInt(), previousLimit))
        return 6;
    int result = document->SaveAs(target);
    // The limit is the save's alone: what ends the process (a leak check) may need descriptors.
    if (limited) {
        ::setrlimit(RLIMIT_NOFILE, &previousLimit);
        std::printf("error %d\n", FileUtility::TakeWriteError());
    }
    if (hold) {
        const KyDocument::SaveFileWriter pdf = document->StagedSaveWriter(target + QStringLiteral(".pdf"));
        const QByteArray bytes = how.section(QLatin1Char(':'), 1).toLatin1();
        const bool written = pdf && pdf([&bytes](KySafeFile::Replacement &ioFile) { return KySafeFile::Write(ioFile, bytes); });
        std::printf("held\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 5;
        if (!document->FinishHeldSave(written && result == 0) && result == 0)
            result = -1;
    }
    if (how.startsWith(QLatin1String("obstacle"))) {
        const KySaveObstacle obstacle = document->SaveObstacle();
        std::printf("result %d obstacle %d \"%s\" \"%s\" %d\n", result, int(obstacle.kind()),
                    obstacle.content().toLocal8Bit().constData(), obstacle.name().toLocal8Bit().constData(),
                    obstacle.error());
    } else {
        std::printf("result %d\n", result);
    }
    if (how.startsWith(QLatin1String("leak:")))
        leakBytes(how.section(QLatin1Char(':'), 1).toInt());
    return 0;
}
