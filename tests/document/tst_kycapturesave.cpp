// A save of a capture as one whole: saves stopped by SIGKILL at each step leave the capture with
// one analysis (all old or all new) and nothing the open takes for a capture file; a save into a
// new folder leaves the folder whole or absent; what a cut-off save left is rolled forward or
// removed; one save of a capture at a time across processes; reports of an analysis that is gone
// go with it.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "exfatvolume.h"
#include "fifostandin.h"
#include "immutablefile.h"
#include "lockholder.h"
#include "multifixtures.h"
#include "accesslists.h"
#include "accessstandins.h"
#include "opencalls.h"
#include "otheraccount.h"
#include "processortime.h"
#include "savedfiles.h"
#include "renamestandin.h"
#include "stagedbytes.h"
#include "tmpfsmount.h"
#include "testmain.h"

#include "core/fileutility.h"
#include "core/kysafefile.h"
#include "document/kycapturefiles.h"
#include "document/kycapturesave.h"
#include "document/kycutoffsave.h"
#include "document/kysavejournal.h"
#include "document/kystagingrecord.h"
#include "document/kydocument.h"
#include "platform/capturelock.h"
#include "platform/filesync.h"
#include "platform/accesslist.h"
#include "platform/folderhandle.h"
#include "platform/safefileops.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <functional>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace multitest;
using namespace capturesavetest;

namespace {

// Whether this build's processes check for leaks at their exit (the sanitizers' build).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kLeaksChecked = true;
#else
constexpr bool kLeaksChecked = false;
#endif
#else
constexpr bool kLeaksChecked = false;
#endif

// Where a save of two channels goes: the capture folder "X" whose X-Blue.tif and X-Green.tif hold
// "old", or a new folder "out/X" whose parent is there; empty when it cannot be made.
QString twoChannelTarget(const QTemporaryDir &inTemp, bool inNewFolder)
{
    if (inNewFolder)
        return QDir().mkpath(inTemp.filePath(QStringLiteral("out"))) ? inTemp.filePath(QStringLiteral("out/X")) : QString();
    const QString folder = inTemp.filePath(QStringLiteral("X"));
    for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")}) {
        if (!kytest::writeBytes(folder + QLatin1Char('/') + name, "old"))
            return QString();
    }
    return folder;
}

// What the journal said of the staged files that their bytes did not bear out, seen when the
// journal had just been written: "name: size" or "name: digest" for each file that differs.
QStringList g_journalMismatches;
int g_journalsSeen = 0;

void checkJournal(KyCaptureSave::Step inStep, const QString &inPath)
{
    if (inStep != KyCaptureSave::kStep_Journal)
        return;
    ++g_journalsSeen;
    const QString staging = QFileInfo(inPath).absolutePath();
    const QJsonArray renames = QJsonDocument::fromJson(kytest::readBytes(inPath)).object().value(QStringLiteral("renames")).toArray();
    for (const QJsonValue &value : renames) {
        const QJsonObject rename = value.toObject();
        const QString name = rename.value(QStringLiteral("staged")).toString();
        const QByteArray bytes = kytest::readBytes(staging + QLatin1Char('/') + name);
        if (rename.value(QStringLiteral("size")).toString() != QString::number(bytes.size()))
            g_journalMismatches << name + QStringLiteral(": size");
        if (rename.value(QStringLiteral("digest")).toString()
            != QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
            g_journalMismatches << name + QStringLiteral(": digest");
    }
}

// The ids a file names: its owner, its group, and each account and group of its access list.
QList<quint64> idsOf(const QString &inPath)
{
    QList<quint64> ids;
    struct stat status {};
    if (::stat(QFile::encodeName(inPath).constData(), &status) != 0)
        return ids;
    ids << status.st_uid << status.st_gid;
    const acl_t list = ::acl_get_file(QFile::encodeName(inPath).constData(), ACL_TYPE_ACCESS);
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; list && ::acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (::acl_get_tag_type(entry, &tag) != 0 || (tag != ACL_USER && tag != ACL_GROUP))
            continue;
        if (void *qualifier = ::acl_get_qualifier(entry)) {
            ids << (tag == ACL_USER ? quint64(*static_cast<uid_t *>(qualifier)) : quint64(*static_cast<gid_t *>(qualifier)));
            ::acl_free(qualifier);
        }
    }
    if (list)
        ::acl_free(list);
    return ids;
}

} // namespace

class TestKyCaptureSave : public CaptureSaveTestCase
{
    Q_OBJECT

private:
    // One exFAT volume for every row that needs one, made on first use.
    std::unique_ptr<kytest::ExfatVolume> mExfat;
    int mExfatFolders = 0;

    // A folder tree reached through two paths: a new folder of the exFAT volume, whose names the
    // second path spells in lower case, or a folder and its bind mount.
    struct TwoPaths
    {
        QString root;
        QString otherRoot;
        std::unique_ptr<kytest::BindMount> bind;
        QString skipReason; // the paths cannot be had here
        // inName's path below the second root.
        QString other(const QString &inName) const
        {
            return otherRoot + QLatin1Char('/') + (bind ? inName : inName.toLower());
        }
    };
    // via: "spelling" or "bind". The root is made; what is put below it shows through either path.
    std::unique_ptr<TwoPaths> twoPaths(const QString &via, const QTemporaryDir &temp)
    {
        auto paths = std::make_unique<TwoPaths>();
        if (via == QLatin1String("spelling")) {
            if (!mExfat)
                mExfat = std::make_unique<kytest::ExfatVolume>();
            if (!mExfat->isMounted()) {
                paths->skipReason = mExfat->skipReason();
                return paths;
            }
            paths->root = paths->otherRoot = mExfat->path() + QLatin1Char('/') + QString::number(++mExfatFolders);
            if (!QDir().mkpath(paths->root))
                paths->skipReason = QStringLiteral("cannot make a folder on the exFAT volume");
            return paths;
        }
        paths->root = temp.filePath(QStringLiteral("volume"));
        paths->otherRoot = temp.filePath(QStringLiteral("bound"));
        if (!QDir().mkpath(paths->root) || !QDir().mkpath(paths->otherRoot)) {
            paths->skipReason = QStringLiteral("cannot make the folders to bind");
            return paths;
        }
        paths->bind = std::make_unique<kytest::BindMount>(paths->root, paths->otherRoot);
        if (!paths->bind->isMounted())
            paths->skipReason = paths->bind->skipReason();
        return paths;
    }

private slots:
    // The sanitizers' leak check at a probe's exit still runs, for a probe run as the suite runs
    // it and for one run as another account: a leak planted there is reported, after the result
    // line, which is out before the check. Whatever a sanitizer says on the way out reaches the
    // row that ran the probe: a tracer that crashed in the leak check is told as such, never as an
    // empty result or a kill.
    void sanitizersAtAProbesExit_data()
    {
        QTest::addColumn<QString>("run"); // "leak", "leak as another account", "crashed tracer"
        QTest::addColumn<QString>("told");
        const QString leak = QStringLiteral("Direct leak of 77 byte(s)");
        QTest::newRow("a leak planted in the probe") << "leak" << leak;
        QTest::newRow("a leak planted in the probe of another account") << "leak as another account" << leak;
        QTest::newRow("a tracer that crashed at the exit")
            << "crashed tracer" << "<LeakSanitizer's tracer crashed at the exit: Tracer caught signal 11";
    }

    void sanitizersAtAProbesExit()
    {
        QFETCH(QString, run);
        QFETCH(QString, told);
        ProbeRun result;
        if (run == QLatin1String("crashed tracer")) {
            // As the runtime ends a process whose tracer crashed: its message, then an abort.
            QProcess process;
            process.start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("echo result 0; echo 'Tracer caught signal 11: addr=0x0 "
                                                                "pc=0x0 sp=0x0' >&2; kill -ABRT $$")});
            QVERIFY(process.waitForFinished(30000));
            result = probeRunOf(process);
        } else {
            if (!kLeaksChecked)
                QSKIP("the leak check runs in the sanitizers' build");
            const bool another = run.endsWith(QLatin1String("another account"));
            const QStringList account = another ? QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                              QStringLiteral("--clear-groups")}
                                                : QStringList();
            if (another) {
                if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
                    QSKIP(qPrintable(why));
            }
            QTemporaryDir temp;
            const QString folder = savedCaptureOthersReach(temp);
            QVERIFY(!folder.isEmpty());
            for (const QString &entry : QStringList{QString()} + QDir(folder).entryList(QDir::Files))
                QVERIFY(chownPath(folder + QLatin1Char('/') + entry, kytest::kOtherAccount, kytest::kOtherAccountGroup));
            result = runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("leak:77"), account);
        }
        QVERIFY2(result.out.startsWith(QLatin1String("result 0\n")), qPrintable(result.out));
        QVERIFY2(result.out.contains(told), qPrintable(result.out));
        QVERIFY(!result.killed);
    }

    // A save in place stopped anywhere: the capture reopens with one analysis in every channel and
    // in the report, the file names it had, and no staging left once it has been opened.
    void killedSaveInPlace_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("after the first channel") << "progress:1" << kOld;
        QTest::newRow("after the second channel") << "progress:2" << kOld;
        QTest::newRow("after the third channel") << "progress:3" << kOld;
        QTest::newRow("after the composite") << "progress:4" << kOld;
        QTest::newRow("after the report") << "progress:5" << kNew;
        // Steps that need no unnamed temporary file, which exFAT and vfat sticks refuse: the
        // staging folder with its record, the journal written but not yet committed.
        QTest::newRow("staging folder made") << "step:staging:1" << kOld;
        QTest::newRow("journal written, not committed") << "step:uncommitted:1" << kOld;
        QTest::newRow("journal written") << "step:journal:1" << kNew;
        QTest::newRow("first file renamed") << "step:rename:1" << kNew;
        QTest::newRow("fourth file renamed") << "step:rename:4" << kNew;
        QTest::newRow("while its summary PDF is written") << "hold:%PDF- new summary" << kOld;
        QTest::newRow("not stopped") << "" << kNew;
    }

    void killedSaveInPlace()
    {
        QFETCH(QString, stop);
        QFETCH(QString, expected);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QStringList names = KyCaptureFiles::CaptureFileNames(folder);
        QCOMPARE(names.size(), 3);
        QCOMPARE(commentsIn(folder).size(), 4);
        QCOMPARE(commentsIn(folder), allSay(commentsIn(folder), kOld));

        const QStringList reports = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        const QString pdf = QDir(folder).filePath(reports.first().chopped(3) + QStringLiteral("pdf"));
        QVERIFY(kytest::writeBytes(pdf, "%PDF- old summary"));

        const ProbeRun run = runProbe(folder, QStringLiteral("-"), kNew, 3, stop);
        QCOMPARE(run.killed, !stop.isEmpty());
        // Cut off while it put its files in place: the open completes it.
        if (stop.startsWith(QLatin1String("step:")))
            QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder)));

        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(folder));
        QVERIFY(reopened);
        QCOMPARE(reopened->ValidImageCount(), 3);
        QCOMPARE(reopened->Comment(), expected);
        QCOMPARE(reopened->LaneFrame().laneCount(), expected == kOld ? 2 : 3);
        QCOMPARE(KyCaptureFiles::CaptureFileNames(folder), names);
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, expected));
        // A save with an analysis leaves the summary PDF to the window; the one held with its new
        // summary PDF was killed before anything went in.
        QCOMPARE(kytest::readBytes(pdf), QByteArray("%PDF- old summary"));
        QCOMPARE(leftoversIn(temp.path()), QStringList());
        // And the next save goes through with nothing done by hand.
        QCOMPARE(runProbe(folder, QStringLiteral("-"), kOld, 2).out, QStringLiteral("result 0"));
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }

    // A save-as into a new folder stopped anywhere: the folder is whole or not there at all, and
    // the next save-as to it goes through.
    void killedSaveAsIntoANewFolder_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("made");
        QTest::newRow("after the first channel") << "progress:1" << false;
        QTest::newRow("after the third channel") << "progress:3" << false;
        QTest::newRow("after the composite") << "progress:4" << false;
        QTest::newRow("before the folder takes its name") << "step:folder:1" << false;
        QTest::newRow("after the report") << "progress:5" << true;
    }

    void killedSaveAsIntoANewFolder()
    {
        QFETCH(QString, stop);
        QFETCH(bool, made);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("out/copy_Fl"));
        const QString target = copy + QStringLiteral("/copy_Fl");

        QVERIFY(runProbe(folder, target, kNew, 3, stop).killed);
        QCOMPARE(QFileInfo::exists(copy), made);
        // What the open lists of the folder beside: the saved capture, or nothing.
        QCOMPARE(QDir(temp.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 made ? QStringList{QStringLiteral("copy_Fl")} : QStringList());
        if (made) {
            const std::unique_ptr<KyDocument> reopened(KyDocument::Create(copy));
            QVERIFY(reopened);
            QCOMPARE(reopened->ValidImageCount(), 3);
            QCOMPARE(reopened->Comment(), kNew);
            return;
        }
        QCOMPARE(runProbe(folder, target, kNew, 3).out, QStringLiteral("result 0"));
        const std::unique_ptr<KyDocument> saved(KyDocument::Create(copy));
        QVERIFY(saved);
        QCOMPARE(saved->ValidImageCount(), 3);
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }

    // Another save of the capture holds its lock: a second save waits, goes on when the first one
    // ends, and gives up with its own code when it does not end in time, having changed nothing
    // (not even the first save's temporary files).
    void secondSaveWaits_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("released");
        QTest::newRow("lock held, released soon") << "lock" << true;
        QTest::newRow("lock held for longer than the wait") << "lock" << false;
        QTest::newRow("another process's save held for its PDF") << "save" << false;
        QTest::newRow("another process's save held for its PDF, then done") << "save" << true;
    }

    void secondSaveWaits()
    {
        QFETCH(QString, holder);
        QFETCH(bool, released);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString channel = QDir(folder).filePath(KyCaptureFiles::CaptureFileNames(folder).first());
        QVERIFY(kytest::writeBytes(channel + QStringLiteral(".AbCdEf"), "another save's file in the making"));

        std::unique_ptr<kytest::LockHolder> lock;
        QProcess save;
        if (holder == QLatin1String("lock")) {
            lock = std::make_unique<kytest::LockHolder>(lockedPathOf(folder));
            QVERIFY(lock->started());
        } else {
            save.start(QStringLiteral(KY_CAPTURE_SAVE_PROBE),
                       {folder, QStringLiteral("-"), QStringLiteral("first save"), QStringLiteral("4"),
                        QStringLiteral("hold:%PDF- first")});
            QVERIFY(save.waitForReadyRead(20000));
            QCOMPARE(save.readLine().trimmed(), QByteArray("held"));
        }
        QVERIFY(kytest::waitUntil([&] { return isLocked(folder); }));
        const QMap<QString, QByteArray> before = visibleFiles(folder);

        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        // A holder that lets go does so while the second save is known to wait for it, the wait
        // held meanwhile: however long this takes, the wait cannot run out first.
        static QSemaphore s_waiting;
        static QSemaphore s_letGo;
        static std::atomic<bool> s_told;
        s_waiting.acquire(s_waiting.available());
        s_letGo.acquire(s_letGo.available());
        s_told = false;
        const platform::CaptureLock::WaitHook previous = platform::CaptureLock::SetWaitHook(released ? [] {
            if (!s_told.exchange(true)) {
                s_waiting.release();
                s_letGo.acquire();
            }
        } : platform::CaptureLock::WaitHook(nullptr));
        const auto restore = qScopeGuard([previous] { platform::CaptureLock::SetWaitHook(previous); });
        QElapsedTimer waited;
        waited.start();
        QFuture<int> second = QtConcurrent::run([&doc] { return doc.SaveAs(basePathOf(doc)); });
        if (released) {
            QVERIFY(s_waiting.tryAcquire(1, 60000));
            if (lock) {
                lock->end();
            } else {
                save.write("\n");
                QVERIFY(save.waitForBytesWritten(5000));
                // The first save's end, its lock let go, comes before the second one tries again.
                QVERIFY(kytest::waitUntil([&] { return !isLocked(folder); }, 60000));
            }
            s_letGo.release();
        }
        second.waitForFinished();
        if (!released) {
            QCOMPARE(second.result(), KyDocument::kSaveBusy);
            QVERIFY(waited.elapsed() >= KyCaptureSave::kLockWaitMs - 50);
            QVERIFY(doc.IsSaveRefusedAsBusy());
            QVERIFY(doc.IsDirty());
            QCOMPARE(visibleFiles(folder), before);
            if (!lock) {
                save.write("\n");
                QVERIFY(save.waitForFinished(20000));
                QCOMPARE(save.readAll().trimmed(), QByteArray("result 0"));
                const QStringList comments = commentsIn(folder);
                QCOMPARE(comments, allSay(comments, QStringLiteral("first save")));
            }
            return;
        }
        QCOMPARE(second.result(), 0);
        QVERIFY(!doc.IsSaveRefusedAsBusy());
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kNew));
        if (!lock) {
            QVERIFY(save.waitForFinished(20000));
            QCOMPARE(save.readAll().trimmed(), QByteArray("result 0"));
            // The first save's summary PDF is there; the second save had an analysis and left it.
            QCOMPARE(kytest::readBytes(basePathOf(doc) + QStringLiteral(".pdf")), QByteArray("%PDF- first"));
        }
    }

    // Two windows of one capture, each with its own change, saving at the same moment: both saves
    // succeed one after the other, and every file holds the same one of the two.
    void racingSavesNeverMix()
    {
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        for (int round = 0; round < 6; ++round) {
            ProbeMultiDocument first(folder);
            ProbeMultiDocument second(folder);
            QVERIFY(first.SetComment(QStringLiteral("first")));
            QVERIFY(second.SetComment(QStringLiteral("second")));
            first.SetDefaultLanes(3, 0.8);
            first.ExtractLaneProfiles();
            const QString base = basePathOf(first);
            QFuture<int> a = QtConcurrent::run([&first, base] { return first.SaveAs(base); });
            QFuture<int> b = QtConcurrent::run([&second, base] { return second.SaveAs(base); });
            QCOMPARE(a.result(), 0);
            QCOMPARE(b.result(), 0);
            const QStringList comments = commentsIn(folder);
            QVERIFY2(comments == allSay(comments, QStringLiteral("first"))
                         || comments == allSay(comments, QStringLiteral("second")),
                     qPrintable(comments.join(QStringLiteral("; "))));
            QCOMPARE(leftoversIn(folder), QStringList());
        }
    }

    // A save without an analysis removes the report and the summary PDF of the analysis the
    // capture had; one that keeps its analysis writes the report anew and leaves the PDF to the
    // window.
    void reportsFollowTheAnalysis_data()
    {
        QTest::addColumn<bool>("clearAnalysis");
        QTest::newRow("analysis cleared") << true;
        QTest::newRow("analysis kept") << false;
    }

    void reportsFollowTheAnalysis()
    {
        QFETCH(bool, clearAnalysis);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.HasAnalysis());
        const QString base = basePathOf(doc);
        QVERIFY(QFileInfo(base + QStringLiteral(".csv")).isFile());
        QVERIFY(kytest::writeBytes(base + QStringLiteral(".pdf"), "%PDF- old summary"));
        if (clearAnalysis)
            doc.SetLaneCount(5);
        else
            QVERIFY(doc.SetComment(kNew));
        QCOMPARE(doc.HasAnalysis(), !clearAnalysis);

        QCOMPARE(doc.SaveAs(base), 0);
        QCOMPARE(QFileInfo::exists(base + QStringLiteral(".csv")), !clearAnalysis);
        QCOMPARE(QFileInfo::exists(base + QStringLiteral(".pdf")), !clearAnalysis);
        if (!clearAnalysis) {
            QCOMPARE(commentsIn(folder).last(), QFileInfo(base).fileName() + QStringLiteral(".csv: ") + kNew);
            QCOMPARE(kytest::readBytes(base + QStringLiteral(".pdf")), QByteArray("%PDF- old summary"));
        }
        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(folder));
        QVERIFY(reopened);
        QCOMPARE(reopened->LaneFrame().laneCount(), clearAnalysis ? 5 : 2);
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The files a save replaces keep their permissions, as with every whole-file write.
    void replacedFilesKeepTheirPermissions()
    {
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString channel = QDir(folder).filePath(KyCaptureFiles::CaptureFileNames(folder).last());
        QVERIFY(QFile::setPermissions(channel, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions before = QFile::permissions(channel);
        QCOMPARE(runProbe(folder, QStringLiteral("-"), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(QFile::permissions(channel), before);
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kNew));
    }

    // The files a save replaces keep their group where the saving account may give it (it is a
    // member), and their access control list (named entries, mask) as their owners set it, with
    // the old owner's rights kept that account's by name: in a group's folder one member's save
    // leaves the capture the group's, and the next member's save goes through. Where the account
    // may not give the group, that group keeps its rights by name, and the account's own group
    // gets what everybody gets: the group's rights never go to the account's own group.
    void replacedFilesKeepTheirGroupAndAccessList_data()
    {
        QTest::addColumn<bool>("member"); // the savers are members of the files' group
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("fileList"); // empty: none
        QTest::addColumn<int>("savedMode");
        QTest::addColumn<QString>("savedList"); // entries the saved files' lists hold; empty: as the mode
        const QString named = QStringLiteral("u::rw-,u:65530:rw-,g::rw-,g:65529:r--,m::rw-,o::r--");
        QTest::newRow("members of the group") << true << 0664 << QString() << 0664 << "u::rw-,u:0:rw-,g::rw-,m::rw-,o::r--";
        QTest::newRow("members of the group, named entries")
            << true << 0664 << named << 0664 << "u::rw-,u:0:rw-,u:65530:rw-,g::rw-,g:65529:r--,m::rw-,o::r--";
        QTest::newRow("no member of the group") << false << 0666 << QString() << 0666
                                                << "u::rw-,u:0:rw-,g::rw-,g:65531:rw-,m::rw-,o::rw-";
        QTest::newRow("no member of the group, named entries")
            << false << 0664 << "u::rw-,u:65534:rw-,g::rw-,m::rw-,o::r--" << 0664 << "u::rw-,u:0:rw-,g::r--,g:65531:rw-,m::rw-,o::r--";
    }

    void replacedFilesKeepTheirGroupAndAccessList()
    {
        QFETCH(bool, member);
        QFETCH(int, fileMode);
        QFETCH(QString, fileList);
        QFETCH(int, savedMode);
        QFETCH(QString, savedList);
        // The files' group, which no account lists: the members have it from their login. Each
        // saver's own group is its number; the second saves over the first's files.
        const gid_t group = 65531;
        const QList<uid_t> savers = member ? QList<uid_t>{kytest::kOtherAccount, 65533} : QList<uid_t>{kytest::kOtherAccount};
        const auto accountOf = [&](uid_t inSaver) {
            return QStringList{QStringLiteral("--reuid=%1").arg(inSaver), QStringLiteral("--regid=%1").arg(inSaver),
                               member ? QStringLiteral("--groups=%1").arg(group) : QStringLiteral("--clear-groups")};
        };
        for (const uid_t saver : savers) {
            if (const QString why = whyProbeCannotRunAs(accountOf(saver)); !why.isEmpty())
                QSKIP(qPrintable(why));
        }
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        QVERIFY(chownPath(folder, 0, group));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), member ? 0775 : 0777) == 0);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(files.size() >= 4);
        for (const QString &name : files) {
            const QString path = folder + QLatin1Char('/') + name;
            QVERIFY(chownPath(path, 0, group));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
            if (!fileList.isEmpty() && !kytest::setAccessList(path, fileList.toLatin1().constData()))
                QSKIP("the file system keeps no access control lists");
        }

        for (const uid_t saver : savers) {
            const QString comment = QStringLiteral("saved by %1").arg(saver);
            QCOMPARE(runProbe(folder, QStringLiteral("-"), comment, 3, QString(), accountOf(saver)).out,
                     QStringLiteral("result 0"));
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, comment));
            for (const QString &name : files) {
                const QString path = folder + QLatin1Char('/') + name;
                struct stat status {};
                QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
                const QByteArray at = QStringLiteral("%1, saved by %2").arg(name).arg(saver).toLocal8Bit();
                QVERIFY2(status.st_uid == saver, at.constData());
                QCOMPARE(status.st_gid, member ? group : gid_t(saver));
                QCOMPARE(QString::number(status.st_mode & 07777, 8), QString::number(savedMode, 8));
                // A saver before keeps its rights by name too.
                const QStringList list = kytest::accessListOf(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString &entry : kytest::accessListText(savedList.toLatin1().constData()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    QVERIFY2(list.contains(entry), qPrintable(at + ": " + list.join(QLatin1Char(' '))));
            }
        }
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // What each account could do with a capture's files stays its own whoever saves: a save of a
    // collaborator whom the lists let write keeps the owner's rights the owner's, the superuser's
    // keeps the owner and the group, one of an account that may not give the files' group keeps
    // that group's rights that group's, and a report a save adds for the first time takes the
    // rights of the capture's images. The next save of each account goes in.
    void nextSaveOfEachAccountGoesIn_data()
    {
        QTest::addColumn<uint>("owner"); // of the folder and its files
        QTest::addColumn<uint>("group");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("folderList"); // empty: none
        QTest::addColumn<int>("filesMode");
        QTest::addColumn<QString>("filesList");
        QTest::addColumn<bool>("reports"); // the capture holds its reports before the first save
        QTest::addColumn<QStringList>("savers"); // in turn: "root", or "uid:gid" with ":group" where
                                                 // the account is a member of another group
        QTest::newRow("a collaborator the lists let write, then the owner, then the collaborator")
            << kSaver << kStaff << 0755 << "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x" << 0644
            << "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--" << true << QStringList{"65534:65534", "65533:1002", "65534:65534"};
        QTest::newRow("the superuser, then the owner") << kSaver << kStaff << 0755 << QString() << 0644 << QString() << true
                                                       << QStringList{"root", "65533:1002"};
        QTest::newRow("an account that may not give the files' group, then a member of it, then the owner")
            << kSaver << kLab << 0777 << QString() << 0664 << "u::rw-,u:65534:rw-,g::rw-,m::rw-,o::r--" << true
            << QStringList{"65534:65534", "65532:65532:1001", "65533:1002"};
        QTest::newRow("a lab's folder without the set-group bit, the first member's reports, then another member")
            << 0u << kLab << 0775 << QString() << 0664 << QString() << false << QStringList{"65534:65534:1001", "65533:1002:1001"};
    }

    void nextSaveOfEachAccountGoesIn()
    {
        QFETCH(uint, owner);
        QFETCH(uint, group);
        QFETCH(int, folderMode);
        QFETCH(QString, folderList);
        QFETCH(int, filesMode);
        QFETCH(QString, filesList);
        QFETCH(bool, reports);
        QFETCH(QStringList, savers);
        const auto accountOf = [](const QString &inSaver) {
            if (inSaver == QLatin1String("root"))
                return QStringList();
            const QStringList ids = inSaver.split(QLatin1Char(':'));
            return QStringList{QStringLiteral("--reuid=") + ids.at(0), QStringLiteral("--regid=") + ids.at(1),
                               ids.size() > 2 ? QStringLiteral("--groups=") + ids.at(2) : QStringLiteral("--clear-groups")};
        };
        for (const QString &saver : savers) {
            if (const QStringList account = accountOf(saver); !account.isEmpty()) {
                if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
                    QSKIP(qPrintable(why));
            }
        }
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        if (!reports) {
            for (const QString &name : QDir(folder).entryList({QStringLiteral("*.csv"), QStringLiteral("*.pdf")}, QDir::Files))
                QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
        }
        QVERIFY(chownPath(folder, owner, group));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        if (!folderList.isEmpty() && !kytest::setAccessList(folder, folderList.toLatin1().constData()))
            QSKIP("the file system keeps no access control lists");
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString path = folder + QLatin1Char('/') + name;
            QVERIFY(chownPath(path, owner, group));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(filesMode)) == 0);
            if (!filesList.isEmpty())
                QVERIFY(kytest::setAccessList(path, filesList.toLatin1().constData()));
        }
        for (const QString &saver : savers) {
            const QString comment = QStringLiteral("saved by ") + saver;
            QCOMPARE(runProbe(folder, QStringLiteral("-"), comment, 3, QString(), accountOf(saver)).out,
                     QStringLiteral("result 0"));
            const QStringList comments = commentsIn(folder);
            QVERIFY2(comments.size() >= 4, qPrintable(comments.join(QLatin1Char('\n'))));
            QCOMPARE(comments, allSay(comments, comment));
            // The superuser's save leaves the files their owner's; anybody else's makes them its own.
            const uint savedBy = saver == QLatin1String("root") ? owner : saver.section(QLatin1Char(':'), 0, 0).toUInt();
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                QCOMPARE(QFileInfo(folder + QLatin1Char('/') + name).ownerId(), savedBy);
        }
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // No file of a save is ever made open to anybody but its saver: in a lab's group folder with
    // umask 002, where a new file would be the lab's to write, whoever may reach the folder could
    // open a file of the save for writing before it had its rights, and keep the descriptor to
    // write into the file once it is in place. Each file gets its rights before a byte is
    // written: those of the file it replaces, or in a new folder those a new file there gets.
    void filesOfASaveAreItsSaversAloneFromTheirFirstMoment_data()
    {
        QTest::addColumn<bool>("newFolder");
        addRowForEachTarget("");
    }

    void filesOfASaveAreItsSaversAloneFromTheirFirstMoment()
    {
        QFETCH(bool, newFolder);
        QTemporaryDir temp;
        const QString parent = temp.filePath(QStringLiteral("lab"));
        const QString folder = savedCapture(parent);
        QVERIFY(!folder.isEmpty());
        for (const QString &path : {parent, folder}) {
            QVERIFY(chownPath(path, 0, kLab));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 02775) == 0);
        }
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, 0, kLab));
            QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0664) == 0);
        }
        const mode_t umask = ::umask(002);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString base = basePathOf(doc);
        const QString target = newFolder ? parent + QStringLiteral("/copy/") + QFileInfo(base).fileName() : base;
        int result = -1;
        QStringList open;
        qsizetype made = 0;
        {
            const kytest::CreatedFiles created;
            result = doc.SaveAs(target);
            open = created.writableByOthers();
            made = created.files().size();
        }
        QCOMPARE(result, 0);
        QCOMPARE(open, QStringList());
        QVERIFY(made >= 4);
        // Once in place, each file has its rights: the lab's, as the files it replaced had them
        // or as a new file in that folder gets them.
        const QString saved = QFileInfo(target).absolutePath();
        const QStringList names = QDir(saved).entryList(QDir::Files);
        QVERIFY(names.size() >= 4);
        for (const QString &name : names) {
            struct stat status {};
            QVERIFY(::stat(QFile::encodeName(saved + QLatin1Char('/') + name).constData(), &status) == 0);
            QCOMPARE(QString::number(status.st_mode & 07777, 8), QStringLiteral("664"));
            QCOMPARE(status.st_gid, kLab);
        }
        const QStringList comments = commentsIn(saved);
        QCOMPARE(comments, allSay(comments, kNew));
    }

    // A file system that gives every entry one owner and mode (an exFAT stick mounted for every
    // account: each entry root's, mode 0777) keeps no rights of the saver's own: nothing can be
    // made private there, and nothing needs to be. An account's save in place goes in there, and
    // so does its Save As over another capture; one cut off after its first rename is finished by
    // the account's next open, although its staging folder shows another owner.
    void saveOnAFileSystemThatKeepsOneOwner_data()
    {
        QTest::addColumn<bool>("overAnother");
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("a save in place") << false << false;
        QTest::newRow("a Save As over another capture") << true << false;
        QTest::newRow("a save in place cut off after its first rename") << false << true;
    }

    void saveOnAFileSystemThatKeepsOneOwner()
    {
        QFETCH(bool, overAnother);
        QFETCH(bool, cutOff);
        const QStringList account{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"), QStringLiteral("--clear-groups")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        const kytest::ExfatVolume volume(QStringLiteral("allow_other,umask=0"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        const QString folder = savedCapture(volume.path() + QStringLiteral("/in"));
        QVERIFY(!folder.isEmpty());
        QString saved = folder;
        QString target = QStringLiteral("-");
        if (overAnother) {
            saved = volume.path() + QStringLiteral("/other");
            QVERIFY(QDir().mkpath(saved));
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                QVERIFY(QFile::copy(folder + QLatin1Char('/') + name, saved + QLatin1Char('/') + name));
            // The capture's name: its first image's without the channel.
            const QString first = QFileInfo(KyCaptureFiles::CaptureFileNames(folder).value(0)).completeBaseName();
            target = saved + QLatin1Char('/') + first.section(QLatin1Char('-'), 0, -2);
        }
        if (cutOff) {
            QVERIFY(runProbe(folder, target, kNew, 3, QStringLiteral("step:rename:1"), account).killed);
            // The account's next open, on a thread of its own credentials.
            KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
            QVERIFY(kytest::runAsAccount(65533, 1002, [&] { recovery = KyCaptureSave::Recover(folder); }));
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        } else {
            QCOMPARE(runProbe(folder, target, kNew, 3, QString(), account).out, QStringLiteral("result 0"));
        }
        const QStringList comments = commentsIn(saved);
        QVERIFY(comments.size() >= 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(volume.path()), QStringList());
    }

    // A sandboxed desktop runs the program in a user namespace that maps only its user's own ids:
    // there it can neither give an entry another group nor name an account the namespace does not
    // map (the system answers EINVAL), and the superuser's privilege of its namespace counts only
    // over entries whose owners it maps. A save there goes in where its account may write, the
    // rights it cannot give left out; one over another account's file in a shared folder with the
    // sticky bit is refused before anything changes, and leaves nothing.
    void saveInAUserNamespace_data()
    {
        QTest::addColumn<bool>("asRoot"); // the saver is the root of its namespace
        QTest::addColumn<bool>("saved");
        QTest::newRow("its own ids mapped, a lab's folder, files that name an account") << false << true;
        QTest::newRow("the root of its namespace, another account's file in a shared folder with the sticky bit")
            << true << false;
    }

    void saveInAUserNamespace()
    {
        QFETCH(bool, asRoot);
        QFETCH(bool, saved);
        const QStringList account{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"),
                                  asRoot ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=1001"),
                                  QStringLiteral("/usr/bin/unshare"), QStringLiteral("--user"),
                                  asRoot ? QStringLiteral("--map-root-user") : QStringLiteral("--map-current-user")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why + QStringLiteral(" in a user namespace of its own")));
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        const QStringList images = KyCaptureFiles::CaptureFileNames(folder);
        QVERIFY(images.size() == 3);
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            if (asRoot) {
                // The saver's own files but for the last channel's image, which is root's.
                QVERIFY(chownPath(path, name == images.last() ? 0 : kSaver, kStaff));
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
            } else {
                QVERIFY(chownPath(path, 0, kLab));
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0);
                if (!kytest::setAccessList(path, "u::rw-,u:65530:rw-,g::rw-,m::rw-,o::r--"))
                    QSKIP("the file system keeps no access control lists");
            }
        }
        QVERIFY(chownPath(folder, 0, asRoot ? 0 : kLab));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), asRoot ? 01777 : 0775) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        const ProbeRun run = runProbe(folder, QStringLiteral("-"), kNew, 3, QString(), account);
        QCOMPARE(run.out == QLatin1String("result 0"), saved);
        if (saved) {
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, kNew));
        } else {
            QCOMPARE(kytest::filesBelow(folder), before);
        }
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // A rootless container maps its user to its root and a subordinate range to its other ids,
    // 65534 among them: every account and group the maps leave out shows inside as that same
    // overflow id, which therefore stands for nobody. Its root's save gives no file to it and
    // names it in no list (outside, it is an id of the subordinate range), and claims no right
    // over an entry it shows (nor over one whose owner is mapped and group is not): in a shared
    // folder with the sticky bit, where the system refuses that entry's rename, the save is
    // refused before anything changes.
    void saveInAContainer_data()
    {
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("filesOwner");
        QTest::addColumn<uint>("filesGroup");
        QTest::addColumn<QString>("filesList"); // empty: none
        QTest::addColumn<uint>("reportOwner"); // of the capture's report
        QTest::addColumn<uint>("reportGroup");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("othersRights"); // what everybody may do with each saved file; -1: not looked at
        // An account and a group of the machine that the maps leave out, and an account of the
        // subordinate range.
        const uint colleague = 1003;
        const uint mapped = 100005;
        QTest::newRow("a colleague's report in a shared folder with the sticky bit")
            << 0u << 0u << 01777 << uint(kSaver) << uint(kStaff) << QString() << colleague << colleague << false << -1;
        QTest::newRow("a report of an account it maps in a group it does not, a shared folder with the sticky bit")
            << 0u << 0u << 01777 << uint(kSaver) << uint(kStaff) << QString() << mapped << uint(kLab) << false << -1;
        QTest::newRow("the owner's own files of a lab's group, a colleague named in their lists")
            << uint(kSaver) << uint(kLab) << 0775 << uint(kSaver) << uint(kLab) << "u::rw-,u:1003:rw-,g::rw-,m::rw-,o::r--"
            << uint(kSaver) << uint(kLab) << true << 04;
        QTest::newRow("another account's files in the owner's folder")
            << uint(kSaver) << uint(kStaff) << 0755 << 0u << 0u << QString() << 0u << 0u << true << -1;
        // Two groups it leaves out show inside as one id: the one kept out of what everybody may
        // read stays out, whatever the other may.
        QTest::newRow("the owner's own files, two groups it leaves out named in their lists, one kept out")
            << uint(kSaver) << uint(kStaff) << 0755 << uint(kSaver) << uint(kStaff)
            << "u::rw-,g::rw-,g:1003:---,g:1004:rw-,m::rw-,o::r--" << uint(kSaver) << uint(kStaff) << true << 0;
        QTest::newRow("the owner's own files, two accounts it leaves out named in their lists, one kept out")
            << uint(kSaver) << uint(kStaff) << 0755 << uint(kSaver) << uint(kStaff)
            << "u::rw-,u:1003:---,u:1004:rw-,g::rw-,m::rw-,o::r--" << uint(kSaver) << uint(kStaff) << true << 0;
    }

    void saveInAContainer()
    {
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(uint, filesOwner);
        QFETCH(uint, filesGroup);
        QFETCH(QString, filesList);
        QFETCH(uint, reportOwner);
        QFETCH(uint, reportGroup);
        QFETCH(bool, saved);
        QFETCH(int, othersRights);
        // The container's root is the capture's owner outside.
        const QStringList account{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"), QStringLiteral("--clear-groups")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        constexpr quint64 kSubordinate = 100000;
        constexpr quint64 kSubordinateCount = 65536;
        const UserNamespaceMaps maps{"0 65533 1\n1 100000 65536\n", "0 1002 1\n1 100000 65536\n"};
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString path = folder + QLatin1Char('/') + name;
            const bool report = name.endsWith(QLatin1String(".csv"));
            QVERIFY(chownPath(path, report ? reportOwner : filesOwner, report ? reportGroup : filesGroup));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), filesList.isEmpty() ? 0666 : 0664) == 0);
            if (!filesList.isEmpty() && !kytest::setAccessList(path, filesList.toLatin1().constData()))
                QSKIP("the file system keeps no access control lists");
        }
        QVERIFY(chownPath(folder, folderOwner, folderGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        const ProbeRun run = runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("obstacle"), account, maps);
        if (run.out.startsWith(QLatin1String("<no user namespace")))
            QSKIP("no user namespace with a container's maps can be made here");
        QCOMPARE(leftoversIn(folder), QStringList());
        if (!saved) {
            // The report's owner named as the container shows it: one it leaves out as none, never
            // as the "nobody" its id is there; one it maps by the id it shows inside.
            const uid_t inside = uid_t(reportOwner - kSubordinate + 1);
            const passwd *shown = reportOwner >= kSubordinate ? ::getpwuid(inside) : nullptr;
            const QString named = reportOwner < kSubordinate ? QString()
                                  : shown                    ? QString::fromLocal8Bit(shown->pw_name)
                                                             : QString::number(inside);
            QCOMPARE(run.out.section(QLatin1Char(' '), 2),
                     QStringLiteral("obstacle %1 \"%2\"").arg(int(KySaveObstacle::kOthersEntry)).arg(named));
            QCOMPARE(kytest::filesBelow(folder), before);
            return;
        }
        QCOMPARE(run.out, QStringLiteral("result 0 obstacle 0 \"\""));
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kNew));
        // Nothing of the capture went to an id of the subordinate range: the file is the saver's
        // where its owner is left out, and an id left out is named nowhere.
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString path = folder + QLatin1Char('/') + name;
            QCOMPARE(QFileInfo(path).ownerId(), uint(kSaver));
            struct stat status {};
            QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
            if (othersRights >= 0)
                QCOMPARE(int(status.st_mode & 07), othersRights);
            for (const quint64 id : idsOf(path))
                QVERIFY2(id < kSubordinate || id >= kSubordinate + kSubordinateCount,
                         qPrintable(QStringLiteral("%1 names %2").arg(name).arg(id)));
        }
    }

    // A user namespace that does not show its user's own account (one that maps nothing, or maps
    // the user to the overflow id, as a sandbox that runs a user as "nobody" does) shows every
    // account it leaves out as that same id: no entry there is known to be the saver's. In a
    // shared folder with the sticky bit, where only a file's owner may replace it, a save in place
    // is refused before anything changes, and says why; elsewhere it goes in as it does outside.
    void saveWhereItsAccountIsNotShown_data()
    {
        QTest::addColumn<bool>("mappedNowhere"); // else the user is mapped to the overflow id
        QTest::addColumn<QString>("folder"); // "shared, a colleague's report", "shared, all its own", "its own"
        QTest::addColumn<bool>("saved");
        for (const bool nowhere : {true, false}) {
            const char *how = nowhere ? "a namespace that maps nothing" : "a namespace that shows it as the overflow id";
            QTest::addRow("%s, a shared folder with the sticky bit, a colleague's report", how)
                << nowhere << "shared, a colleague's report" << false;
            QTest::addRow("%s, a shared folder with the sticky bit, all files its own", how)
                << nowhere << "shared, all its own" << false;
            QTest::addRow("%s, its own folder", how) << nowhere << "its own" << true;
        }
    }

    void saveWhereItsAccountIsNotShown()
    {
        QFETCH(bool, mappedNowhere);
        QFETCH(QString, folder);
        QFETCH(bool, saved);
        const QStringList owner{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"), QStringLiteral("--clear-groups")};
        const QStringList account =
            mappedNowhere ? owner + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("--user")} : owner;
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir temp;
        const QString capture = savedCaptureOthersReach(temp);
        QVERIFY(!capture.isEmpty());
        const bool shared = folder.startsWith(QLatin1String("shared"));
        for (const QString &name : QDir(capture).entryList(QDir::Files)) {
            const QString path = capture + QLatin1Char('/') + name;
            const bool colleagues = folder.endsWith(QLatin1String("report")) && name.endsWith(QLatin1String(".csv"));
            QVERIFY(chownPath(path, colleagues ? kytest::kOtherAccount : kSaver,
                              colleagues ? kytest::kOtherAccountGroup : kStaff));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        }
        QVERIFY(chownPath(capture, shared ? 0 : kSaver, shared ? 0 : kStaff));
        QVERIFY(::chmod(QFile::encodeName(capture).constData(), shared ? 01777 : 0755) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(capture);

        const ProbeRun run =
            mappedNowhere ? runProbe(capture, QStringLiteral("-"), kNew, 3, QStringLiteral("obstacle"), account)
                          : runProbe(capture, QStringLiteral("-"), kNew, 3, QStringLiteral("obstacle"), account,
                                     UserNamespaceMaps{"65534 65533 1\n", "65534 1002 1\n"});
        if (run.out.startsWith(QLatin1String("<no user namespace")))
            QSKIP("no user namespace with these maps can be made here");
        QCOMPARE(leftoversIn(capture), QStringList());
        if (!saved) {
            QVERIFY2(!run.out.startsWith(QLatin1String("result 0 ")), qPrintable(run.out));
            QCOMPARE(run.out.section(QLatin1Char(' '), 3, 3), QString::number(KySaveObstacle::kAccountNotShown));
            QCOMPARE(kytest::filesBelow(capture), before);
            return;
        }
        QCOMPARE(run.out, QStringLiteral("result 0 obstacle 0 \"\""));
        const QStringList comments = commentsIn(capture);
        QCOMPARE(comments, allSay(comments, kNew));
        for (const QString &name : QDir(capture).entryList(QDir::Files))
            QCOMPARE(QFileInfo(capture + QLatin1Char('/') + name).ownerId(), uint(kSaver));
    }

    // A save held for the caller's own file (the summary PDF): nothing is in place and the capture
    // stays locked until the caller installs the lot, or drops it.
    void heldSaveGoesInWhole_data()
    {
        QTest::addColumn<bool>("install");
        QTest::newRow("installed") << true;
        QTest::newRow("dropped") << false;
    }

    void heldSaveGoesInWhole()
    {
        QFETCH(bool, install);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        const QString base = basePathOf(doc);
        const QString pdf = base + QStringLiteral(".pdf");
        QVERIFY(kytest::writeBytes(pdf, "%PDF- old summary"));
        const QMap<QString, QByteArray> before = visibleFiles(folder);
        QVERIFY(doc.SetComment(kNew));

        doc.HoldNextSave();
        QCOMPARE(doc.SaveAs(base), 0);
        QCOMPARE(visibleFiles(folder), before);
        QVERIFY(isLocked(folder));
        const KyDocument::SaveFileWriter staged = doc.StagedSaveWriter(pdf);
        QVERIFY(staged);
        QVERIFY(staged([](KySafeFile::Replacement &ioFile) { return KySafeFile::Write(ioFile, "%PDF- new summary"); }));
        QCOMPARE(visibleFiles(folder), before);

        QCOMPARE(doc.FinishHeldSave(install), install);
        QVERIFY(!isLocked(folder));
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, install ? kNew : kOld));
        QCOMPARE(kytest::readBytes(pdf), QByteArray(install ? "%PDF- new summary" : "%PDF- old summary"));
        QCOMPARE(leftoversIn(folder), QStringList());
        // The hold is over: the caller's file goes where it belongs, and the next save puts its
        // files in place by itself.
        const KyDocument::SaveFileWriter unheld = doc.StagedSaveWriter(pdf);
        QVERIFY(unheld && unheld([](KySafeFile::Replacement &ioFile) { return KySafeFile::Write(ioFile, "%PDF- written"); }));
        QCOMPARE(kytest::readBytes(pdf), QByteArray("%PDF- written"));
        QCOMPARE(doc.SaveAs(base), 0);
        QCOMPARE(commentsIn(folder), allSay(comments, kNew));
    }

    // The journal names each staged file by the size and digest of the bytes its writer wrote,
    // without reading them back: what the file's bytes bear out when the journal is written. A
    // file staged twice is named by its second write.
    void journalHoldsTheStagedFilesDigests_data()
    {
        QTest::addColumn<bool>("stagedTwice");
        QTest::newRow("as written") << false;
        QTest::newRow("summary staged twice") << true;
    }

    void journalHoldsTheStagedFilesDigests()
    {
        QFETCH(bool, stagedTwice);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        const QString base = basePathOf(doc);
        const QString pdf = base + QStringLiteral(".pdf");
        QVERIFY(doc.SetComment(kNew));
        doc.HoldNextSave();
        QCOMPARE(doc.SaveAs(base), 0);
        const KyDocument::SaveFileWriter staged = doc.StagedSaveWriter(pdf);
        QVERIFY(staged);
        QByteArray summary(5 * 1024 * 1024, 's');
        summary.prepend("%PDF- new summary");
        const auto write = [&summary](KySafeFile::Replacement &ioFile) { return KySafeFile::Write(ioFile, summary); };
        QVERIFY(staged(write));
        if (stagedTwice) {
            summary.replace(summary.size() / 2, 7, "changed");
            summary.append("longer");
            QVERIFY(staged(write));
        }

        g_journalMismatches.clear();
        g_journalsSeen = 0;
        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook(checkJournal);
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        QVERIFY(doc.FinishHeldSave(true));
        QCOMPARE(g_journalsSeen, 1);
        QCOMPARE(g_journalMismatches, QStringList());
        QCOMPARE(kytest::readBytes(pdf), summary);
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kNew));
    }

    // The lock of a capture folder that is there is an flock on the folder itself: whatever
    // another user put where lock files go (at the lock file of earlier versions, or where one
    // would stand in for a folder that takes no flock) and a missing lock folder are no matter,
    // and the save goes ahead. A save into a new folder locks the lock file of the name: one
    // that cannot be made or opened stops the save before anything is written, without waiting
    // in open(), and tells what and why.
    void lockThatCannotBeTakenStopsTheSave_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<int>("error"); // 0: the save goes ahead
        QTest::newRow("FIFO where lock files of the capture went: saved") << "fifo" << false << 0;
        QTest::newRow("symlink where lock files of the capture went: saved") << "link" << false << 0;
        QTest::newRow("folder where lock files of the capture went: saved") << "folder" << false << 0;
        QTest::newRow("no lock folder, save in place: saved") << "no folder" << false << 0;
        QTest::newRow("FIFO at the lock of a new folder") << "fifo" << true << EINVAL;
        QTest::newRow("symlink at the lock of a new folder") << "link" << true << ELOOP;
        QTest::newRow("folder at the lock of a new folder") << "folder" << true << EINVAL;
        QTest::newRow("no lock folder, save as a new folder") << "no folder" << true << ENOENT;
    }

    void lockThatCannotBeTakenStopsTheSave()
    {
        QFETCH(QString, planted);
        QFETCH(bool, newFolder);
        QFETCH(int, error);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("out/copy_Fl"));
        QTemporaryDir locks;
        const QString lockFolder = planted == QLatin1String("no folder") ? locks.filePath(QStringLiteral("gone"))
                                                                         : locks.path();
        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(lockFolder));
        const auto restore = qScopeGuard([this] { qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(mLocks.path())); });

        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = newFolder ? copy + QStringLiteral("/copy_Fl") : basePathOf(doc);
        const QStringList locksAt =
            newFolder ? QStringList{lockedPathOf(copy)}
                      : QStringList{platform::CaptureLock::lockFilePath(FileUtility::ResolvedPath(folder)),
                                    platform::CaptureLock::lockFilePath(platform::CaptureLock::ForFolder(folder)->identity())};
        const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
        for (const QString &lock : locksAt) {
            if (planted == QLatin1String("fifo"))
                QVERIFY(kytest::makeFifo(lock));
            else if (planted == QLatin1String("link"))
                QVERIFY(QFile::link(elsewhere, lock));
            else if (planted == QLatin1String("folder"))
                QVERIFY(QDir().mkdir(lock));
        }
        const QMap<QString, QByteArray> before = visibleFiles(folder);

        int result = 0;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(locksAt.first(), [&] { result = doc.SaveAs(target); }),
                 "the save waited in open()");
        QVERIFY(!QFileInfo::exists(elsewhere));
        if (error == 0) {
            QCOMPARE(result, 0);
            QVERIFY(doc.SaveLockFailurePath().isEmpty());
            QVERIFY(!doc.IsDirty());
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(temp.path()), QStringList());
            return;
        }
        QCOMPARE(result, KyDocument::kSaveLockFailed);
        QCOMPARE(doc.SaveLockFailurePath(), locksAt.first());
        QCOMPARE(doc.SaveLockFailureError(), error);
        QVERIFY(!doc.IsSaveRefusedAsBusy());
        QVERIFY(doc.IsDirty());
        QCOMPARE(visibleFiles(folder), before);
        QCOMPARE(leftoversIn(temp.path()), QStringList());
        QVERIFY(!QFileInfo::exists(copy));

        // Once the lock folder is sound again, the same document saves.
        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(mLocks.path()));
        QCOMPARE(doc.SaveAs(target), 0);
        QVERIFY(doc.SaveLockFailurePath().isEmpty());
        QCOMPARE(doc.SaveLockFailureError(), 0);
    }

    // What a save that was cut off left in a capture folder, as the next open finds it: a journal
    // whose files are all there, staged or already in their places, is rolled forward and a staging
    // folder without a journal is removed. Anything else may hold the only whole copy of the save,
    // or is not the program's at all: everything is kept and the recovery says it is unfinished.
    // The journal is read from the disk: names in it never reach outside the folder, and it never
    // removes more than an analysis's report and summary PDF.
    void leftoversOfACutOffSave_data()
    {
        QTest::addColumn<QString>("journal");       // see below
        QTest::addColumn<QStringList>("renamed");   // staged files already in their places
        QTest::addColumn<QStringList>("gone");      // staged files that vanished
        QTest::addColumn<QStringList>("expected");  // the capture folder's files after the open
        QTest::addColumn<bool>("finished");         // the staging folder is gone, the recovery clean

        const QStringList oldFiles{"cap.csv=old c", "cap.jpg=old b", "cap.tif=old a"};
        const QStringList newFiles{"cap.jpg=new b", "cap.tif=new a"};
        const QStringList mixed{"cap.csv=old c", "cap.jpg=old b", "cap.tif=new a"};
        QTest::newRow("journal, nothing renamed yet") << "complete" << QStringList{} << QStringList{} << newFiles << true;
        QTest::newRow("journal, one file renamed") << "complete" << QStringList{"cap.tif"} << QStringList{} << newFiles << true;
        QTest::newRow("journal, every file renamed")
            << "complete" << QStringList{"cap.tif", "cap.jpg"} << QStringList{} << newFiles << true;
        QTest::newRow("journal of an earlier version, one file renamed")
            << "earlier version" << QStringList{"cap.tif"} << QStringList{} << newFiles << true;
        QTest::newRow("staged files, no journal") << "none" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("staged file gone") << "complete" << QStringList{} << QStringList{"cap.jpg"} << oldFiles << false;
        QTest::newRow("one file renamed, the other staged file gone")
            << "complete" << QStringList{"cap.tif"} << QStringList{"cap.jpg"} << mixed << false;
        QTest::newRow("staged file of another size") << "wrong size" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("one file renamed, the other staged file damaged")
            << "damaged" << QStringList{"cap.tif"} << QStringList{} << mixed << false;
        QTest::newRow("staged file a hard link to a file elsewhere")
            << "hard link" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal cut short") << "cut short" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal leading out of the folder") << "outside" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal removing the images") << "removes images" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal of 6 GiB (sparse)") << "huge" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal a FIFO") << "fifo" << QStringList{} << QStringList{} << oldFiles << false;
        // Only the capture's own files, and only as a save of it writes them.
        QTest::newRow("journal removing a report and a PDF of no capture")
            << "removes notes" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal replacing a PDF of no capture")
            << "replaces notes" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal replacing a text file") << "replaces readme" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal of an earlier version, its staged file copied")
            << "earlier version, copied" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal naming a staged file of 4 GiB (sparse)")
            << "huge staged file" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal naming files of no capture") << "other names" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal removing notes named after the capture")
            << "removes the capture's notes" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal replacing a backup beside the capture's image")
            << "replaces a backup" << QStringList{} << QStringList{} << oldFiles << false;
        // What a save cut off before its journal was committed leaves, also where whole-file
        // writes need a named temporary file.
        QTest::newRow("staged files with their record, no journal")
            << "record" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("journal written, not committed") << "uncommitted" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("journal temporary of an earlier version") << "earlier temporary" << QStringList{} << QStringList{}
                                                                 << oldFiles << true;
        QTest::newRow("staged files and somebody's PDF, no journal")
            << "somebody's" << QStringList{} << QStringList{} << oldFiles << false;
        // An open that looked at whose a save is, cut off before its entry went.
        QTest::newRow("staged files with their record and an open's entry, no journal")
            << "record, owner probe" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("staged files with their record and somebody's file of that entry's name, no journal")
            << "somebody's owner probe" << QStringList{} << QStringList{} << oldFiles << false;
    }

    void leftoversOfACutOffSave()
    {
        QFETCH(QString, journal);
        QFETCH(QStringList, renamed);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, expected);
        QFETCH(bool, finished);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const QString beside = KyCaptureSave::StagingFolderBeside(folder);
        const QString journalFile = staging + QStringLiteral("/journal");
        // Files of the capture "cap", as a save names them: its image, its JPEG and its report,
        // told apart in their bytes as a, b and c.
        const auto letter = [](const QString &inName) -> QByteArray {
            return inName.endsWith(QLatin1String(".tif")) ? "a" : inName.endsWith(QLatin1String(".jpg")) ? "b" : "c";
        };
        for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg"), QStringLiteral("cap.csv")})
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old " + letter(name)));
        for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg")})
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + name, "new " + letter(name)));
        QVERIFY(kytest::writeBytes(temp.filePath(QStringLiteral("outside.tif")), "outside"));
        QVERIFY(kytest::writeBytes(temp.filePath(QStringLiteral("outside.csv")), "outside"));
        // Somebody's files beside the capture's.
        QStringList canaries{QStringLiteral("notes.csv"), QStringLiteral("notes.pdf"), QStringLiteral("readme.txt"),
                             QStringLiteral("cap-mynotes.csv"), QStringLiteral("cap-mynotes.pdf")};
        // A backup beside the image is taken for an image of the folder's capture by the open:
        // only where the journal names it.
        if (journal == QLatin1String("replaces a backup"))
            canaries << QStringLiteral("cap-original.tif");
        for (const QString &name : canaries)
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "mine"));
        if (journal.startsWith(QLatin1String("record")) || journal == QLatin1String("uncommitted")
            || journal == QLatin1String("somebody's owner probe")) {
            const platform::FolderHandle stagingFolder = platform::FolderHandle::Open(staging);
            QVERIFY(KyStagingRecord::Write(stagingFolder, QStringLiteral("capture"), KyStagingRecord::NewSaveId()));
            for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg"), QStringLiteral("cap.csv")})
                QVERIFY(KyStagingRecord::AddName(stagingFolder, name));
        }
        if (journal == QLatin1String("record"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/cap.csv.AbCdEf"), "cut short"));
        if (journal == QLatin1String("somebody's"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/thesis.pdf"), "somebody's"));
        if (journal.endsWith(QLatin1String("owner probe")))
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + KyCutOffSave::kOwnerProbeName,
                                       journal.startsWith(QLatin1String("somebody's")) ? "somebody's" : ""));
        if (journal == QLatin1String("earlier temporary"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal.AbC1x9"), "{\"renames\":["));
        if (journal == QLatin1String("replaces notes") || journal == QLatin1String("replaces readme")
            || journal == QLatin1String("other names") || journal == QLatin1String("replaces a backup")) {
            for (const QString &name : {QStringLiteral("notes.pdf"), QStringLiteral("readme.txt"), QStringLiteral("z0.tif"),
                                        QStringLiteral("z1.tif"), QStringLiteral("cap-original.tif")})
                QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + name, "staged"));
        }
        if (journal == QLatin1String("hard link")) {
            QVERIFY(QFile::remove(staging + QStringLiteral("/cap.tif")));
            QCOMPARE(::link(QFile::encodeName(temp.filePath(QStringLiteral("outside.tif"))).constData(),
                            QFile::encodeName(staging + QStringLiteral("/cap.tif")).constData()),
                     0);
        }
        // An entry as the program writes it (digest and inode number), or as its earlier versions
        // did (the inode number alone).
        const auto entry = [&](const QString &inName, const QString &inTarget, const QString &inSize) {
            const QString staged = staging + QLatin1Char('/') + inName;
            const QString digest =
                QString::fromLatin1(QCryptographicHash::hash(kytest::readBytes(staged), QCryptographicHash::Sha256).toHex());
            return QStringLiteral(R"({"staged":"%1","target":"%2","size":"%3","identity":"%4"%5})")
                .arg(inName, inTarget, inSize)
                .arg(platform::fileInode(staged))
                .arg(journal.startsWith(QLatin1String("earlier version")) ? QString()
                                                                          : QStringLiteral(R"(,"digest":"%1")").arg(digest));
        };
        const QString size = journal == QLatin1String("hard link") ? QStringLiteral("7") : QStringLiteral("5");
        const QString complete = QStringLiteral(R"({"renames":[%1,%2],"removals":["cap.csv"]})")
                                     .arg(entry("cap.tif", "cap.tif", size), entry("cap.jpg", "cap.jpg", "5"));
        QString text;
        if (journal == QLatin1String("complete") || journal.startsWith(QLatin1String("earlier version"))
            || journal == QLatin1String("damaged") || journal == QLatin1String("hard link"))
            text = complete;
        else if (journal == QLatin1String("removes notes"))
            text = QStringLiteral(R"({"renames":[],"removals":["notes.csv","notes.pdf"]})");
        else if (journal == QLatin1String("replaces notes"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("notes.pdf", "notes.pdf", "6"));
        else if (journal == QLatin1String("replaces readme"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("readme.txt", "readme.txt", "6"));
        else if (journal == QLatin1String("removes the capture's notes"))
            text = QStringLiteral(R"({"renames":[%1],"removals":["cap-mynotes.csv","cap-mynotes.pdf"]})")
                       .arg(entry("cap.tif", "cap.tif", "5"));
        else if (journal == QLatin1String("replaces a backup"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("cap-original.tif", "cap-original.tif", "6"));
        else if (journal == QLatin1String("other names"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("z0.tif", "z0.tif", "6"), entry("z1.tif", "z1.tif", "6"));
        else if (journal == QLatin1String("huge staged file"))
            text = QStringLiteral(R"({"renames":[{"staged":"cap.tif","target":"cap.tif","size":"4294967296","identity":"1","digest":"%1"}],"removals":[]})")
                       .arg(QString(64, QLatin1Char('0')));
        else if (journal == QLatin1String("uncommitted"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal.new"), complete.toUtf8()));
        else if (journal == QLatin1String("wrong size"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":["cap.csv"]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("cap.jpg", "cap.jpg", "9"));
        else if (journal == QLatin1String("cut short"))
            text = complete.left(complete.size() - 20);
        else if (journal == QLatin1String("outside"))
            text = QStringLiteral(R"({"renames":[%1],"removals":["../outside.csv"]})")
                       .arg(entry("cap.tif", "../outside.tif", "5"));
        else if (journal == QLatin1String("removes images"))
            text = QStringLiteral(R"({"renames":[],"removals":["cap.tif","cap.jpg","cap.csv"]})");
        if (!text.isEmpty())
            QVERIFY(kytest::writeBytes(journalFile, text.toUtf8()));
        if (journal == QLatin1String("huge")) {
            QFile huge(journalFile);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.write(complete.toUtf8()) > 0);
            QVERIFY(huge.resize(qint64(6) << 30));
        }
        if (journal == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(journalFile).constData(), 0600), 0);
        if (journal == QLatin1String("huge staged file"))
            QVERIFY(QFile::resize(staging + QStringLiteral("/cap.tif"), qint64(4) << 30));
        // A copy gives the staged file another inode number than the journal names.
        if (journal == QLatin1String("earlier version, copied")) {
            const QString staged = staging + QStringLiteral("/cap.jpg");
            QVERIFY(QFile::copy(staged, staged + QStringLiteral(".copy")));
            QVERIFY(renameOver(staged + QStringLiteral(".copy"), staged));
        }
        // Altered after the journal named it: the same size, other bytes.
        if (journal == QLatin1String("damaged"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/cap.jpg"), "NEW b"));
        for (const QString &name : renamed)
            QVERIFY(renameOver(staging + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
        for (const QString &name : gone)
            QVERIFY(QFile::remove(staging + QLatin1Char('/') + name));
        const QStringList stagedBefore = kytest::treeOf(staging);
        // And the staging of a save-as whose folder never took its name, with its record.
        QVERIFY(QDir().mkpath(beside));
        const platform::FolderHandle besideFolder = platform::FolderHandle::Open(beside);
        QVERIFY(KyStagingRecord::Write(besideFolder, QStringLiteral("capture"), KyStagingRecord::NewSaveId()));
        QVERIFY(KyStagingRecord::AddName(besideFolder, QStringLiteral("cap.tif")));
        QVERIFY(kytest::writeBytes(beside + QStringLiteral("/cap.tif"), "new a"));

        // No capture in these files: the open finds nothing to open, and clears up all the same.
        // Without waiting on a FIFO, and without reading what no journal can name: the open's work
        // is a few milliseconds of the processor's time, and a read of gigabytes takes seconds.
        kytest::ProcessorTime took;
        KyDocument *opened = nullptr;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(journalFile, [&] { opened = KyDocument::Create(folder); }),
                 "the open waited in open()");
        QVERIFY(!std::unique_ptr<KyDocument>(opened));
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QStringList files;
        const QMap<QString, QByteArray> found = visibleFiles(folder);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (canaries.contains(it.key()))
                QCOMPARE(it.value(), QByteArray("mine"));
            else
                files << it.key() + QLatin1Char('=') + QString::fromLatin1(it.value());
        }
        QCOMPARE(files, expected);
        QCOMPARE(found.keys().size(), expected.size() + canaries.size());
        // Somebody's staging folder without a journal is left alone; the capture is whole.
        const bool somebodys = journal.startsWith(QLatin1String("somebody's"));
        QCOMPARE(KyCaptureSave::Recover(folder), finished || somebodys ? KyCaptureSave::kRecovery_Clean
                                                                       : KyCaptureSave::kRecovery_Unfinished);
        // What may be the only whole copy of the save stays as it was.
        QCOMPARE(kytest::treeOf(staging), finished ? QStringList() : stagedBefore);
        QVERIFY(!QFileInfo::exists(beside));
        QCOMPARE(kytest::readBytes(temp.filePath(QStringLiteral("outside.tif"))), QByteArray("outside"));
        QCOMPARE(kytest::readBytes(temp.filePath(QStringLiteral("outside.csv"))), QByteArray("outside"));
    }

    // A removal the journal names counts as done only once the entry is known to be gone: one that
    // cannot be looked at (an I/O error) stops the roll-forward with the journal kept, as a refused
    // one does, and the next recovery that can look completes it.
    void removalThatCannotBeLookedAt()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/cap.tif"), "old a"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/cap.csv"), "old c"));
        QVERIFY(kytest::writeBytes(staging + QStringLiteral("/cap.tif"), "new a"));
        const QString digest = QString::fromLatin1(QCryptographicHash::hash("new a", QCryptographicHash::Sha256).toHex());
        QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal"),
                                   QStringLiteral(R"({"renames":[{"staged":"cap.tif","target":"cap.tif","size":"5","identity":"%1","digest":"%2"}],"removals":["cap.csv"]})")
                                       .arg(platform::fileInode(staging + QStringLiteral("/cap.tif")))
                                       .arg(digest)
                                       .toUtf8()));
        const platform::FolderHandle::StatCall previous =
            platform::FolderHandle::SetStatCall([](int inFd, const char *inName, struct stat *outStatus, int inFlags) {
                if (std::strcmp(inName, "cap.csv") == 0) {
                    errno = EIO;
                    return -1;
                }
                return ::fstatat(inFd, inName, outStatus, inFlags);
            });
        auto restore = qScopeGuard([previous] { platform::FolderHandle::SetStatCall(previous); });
        KyCaptureSave::Finding finding;
        QCOMPARE(KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding), KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kRefusedRemoval);
        QCOMPARE(finding.entry, QStringLiteral("cap.csv"));
        QVERIFY(QFileInfo::exists(staging + QStringLiteral("/journal")));
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/cap.csv")), QByteArray("old c"));

        restore.dismiss();
        platform::FolderHandle::SetStatCall(previous);
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Clean);
        QCOMPARE(kytest::treeOf(folder), QStringList{QStringLiteral("cap.tif")});
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/cap.tif")), QByteArray("new a"));
    }

    // Every staged file a cut-off save names is judged whole before the first of its renames: one
    // with a second link (through which its bytes may change) stops the open with the capture as
    // it was, whichever of them it is, rather than half-way with a mix of two saves.
    void cutOffSaveWithAStagedFileLinkedElsewhere_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("the first staged file") << "cap.tif";
        QTest::newRow("the second staged file") << "cap.jpg";
    }

    void cutOffSaveWithAStagedFileLinkedElsewhere()
    {
        QFETCH(QString, linked);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        QVERIFY(writeCutOffSave(folder));
        const QString staged = KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + linked;
        QCOMPARE(::link(QFile::encodeName(staged).constData(),
                        QFile::encodeName(temp.filePath(QStringLiteral("elsewhere"))).constData()),
                 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        KyCaptureSave::Finding finding;
        QCOMPARE(KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding), KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.csv"), "old c"},
                                                                  {QStringLiteral("cap.jpg"), "old b"},
                                                                  {QStringLiteral("cap.tif"), "old a"}}));
        QCOMPARE(kytest::filesBelow(folder), before);
        // Told for what it is: a second name, not other bytes.
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kStagedFileLinked);
        QCOMPARE(finding.entry, QStringLiteral(".ky-saving/") + linked);
    }

    // A save in place cut off after its first rename, its capture then copied elsewhere with its
    // hidden entries (a copy or a move to another file system), or given new inode numbers (the
    // remount of a stick whose file system has none of its own): the open of the copy completes
    // the save from what survives, and every file holds the new analysis.
    void cutOffSaveCopiedOrRemounted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("copied elsewhere") << "copy";
        QTest::newRow("remounted") << "remount";
    }

    void cutOffSaveCopiedOrRemounted()
    {
        QFETCH(QString, how);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:rename:1")).killed);
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder)));

        QString opened = folder;
        if (how == QLatin1String("copy")) {
            opened = temp.filePath(QStringLiteral("elsewhere/") + QFileInfo(folder).fileName());
            QVERIFY(QDir().mkpath(QFileInfo(opened).absolutePath()));
            QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), folder, opened}), 0);
        } else {
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            QStringList paths;
            while (it.hasNext())
                paths << it.next();
            for (const QString &path : std::as_const(paths)) {
                const quint64 before = platform::fileInode(path);
                QVERIFY(QFile::copy(path, path + QStringLiteral(".moved")));
                QVERIFY(renameOver(path + QStringLiteral(".moved"), path));
                QVERIFY(platform::fileInode(path) != before);
            }
        }

        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(opened));
        QVERIFY(reopened);
        QVERIFY(!reopened->HoldsUnfinishedSave());
        QCOMPARE(reopened->Comment(), kNew);
        QCOMPARE(reopened->LaneFrame().laneCount(), 3);
        const QStringList comments = commentsIn(opened);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(opened), QStringList());
    }

    // A save cut off part-way, then opened while a lock file it could use cannot be (a FIFO
    // planted at its path). A capture folder that is there is locked itself: a FIFO where its lock
    // file of earlier versions went is no matter, and the open completes the save. A save into a
    // new folder, cut off before the folder took its name, is guarded by the lock file of the
    // name: without that lock a save may be running, so its staging is left as it is and the
    // name holds an unfinished save; with the lock sound again the next open removes it.
    void cutOffSaveOpenedWithoutItsLock_data()
    {
        QTest::addColumn<bool>("newFolder");
        addRowForEachTarget("a FIFO at its lock file");
    }

    void cutOffSaveOpenedWithoutItsLock()
    {
        QFETCH(bool, newFolder);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("in/copy_Fl"));
        const QString opened = newFolder ? copy : folder;
        if (newFolder)
            QVERIFY(runProbe(folder, copy + QStringLiteral("/copy_Fl"), kNew, 3, QStringLiteral("step:folder:1")).killed);
        else
            QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:rename:1")).killed);
        const QString staging =
            newFolder ? KyCaptureSave::StagingFolderBeside(copy) : KyCaptureSave::StagingFolderIn(folder);
        const QStringList stagedBefore = kytest::treeOf(staging);
        QVERIFY(!stagedBefore.isEmpty());

        QTemporaryDir locks;
        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(locks.path()));
        const auto restore = qScopeGuard([this] { qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(mLocks.path())); });
        const QString lock = newFolder ? lockedPathOf(copy)
                                       : platform::CaptureLock::lockFilePath(FileUtility::ResolvedPath(folder));
        QVERIFY(kytest::makeFifo(lock));
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Clean;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(lock, [&] { recovery = KyCaptureSave::Recover(opened); }),
                 "the recovery waited in open()");
        if (!newFolder) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(kytest::treeOf(staging), stagedBefore);

        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(mLocks.path()));
        QCOMPARE(KyCaptureSave::Recover(copy), KyCaptureSave::kRecovery_Clean);
        QVERIFY(!QFileInfo::exists(staging));
        QVERIFY(!QFileInfo::exists(copy));
    }

    // A save in place works in the folder it locked. Moved away during the save (as a file manager
    // renames it), the folder is never made again at its old path: until its journal is committed
    // the save fails, says the folder was moved, and leaves the moved folder as it was, without its
    // staging; a copy put in its place (cp -a) is never saved into. Once its journal is committed,
    // the save completes in the folder it locked, wherever that is now.
    void folderMovedDuringASaveInPlace_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("copyInPlace");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("movedTo");
        const QString away = QStringLiteral("moved");
        // On a file system that tells letter case apart, that is another name as well.
        const QString recased = QStringLiteral("fluor 2024.03.15_10.33.33_Fl");
        QTest::newRow("moved before anything was staged") << "before staging" << false << false << away;
        QTest::newRow("moved after its staging folder was made") << "after staging" << false << false << away;
        QTest::newRow("moved after its staging folder was made, a copy in its place") << "after staging" << true << false << away;
        QTest::newRow("moved with every file staged") << "before install" << false << false << away;
        QTest::newRow("moved with every file staged, a copy in its place") << "before install" << true << false << away;
        QTest::newRow("moved once its journal was committed") << "after the journal" << false << true << away;
        QTest::newRow("moved once its journal was committed, a copy in its place") << "after the journal" << true << true << away;
        QTest::newRow("renamed in letter case only before anything was staged") << "before staging" << false << false << recased;
        QTest::newRow("renamed in letter case only with every file staged") << "before install" << false << false << recased;
        QTest::newRow("renamed in letter case only once its journal was committed")
            << "after the journal" << false << true << recased;
    }

    void folderMovedDuringASaveInPlace()
    {
        QFETCH(QString, when);
        QFETCH(bool, copyInPlace);
        QFETCH(bool, installed);
        QFETCH(QString, movedTo);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        const QString moved = temp.filePath(movedTo);
        const QStringList names{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif"), QStringLiteral("X.csv")};
        QMap<QString, QByteArray> oldFiles;
        QMap<QString, QByteArray> newFiles;
        for (const QString &name : names) {
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old " + name.toLatin1()));
            oldFiles.insert(name, "old " + name.toLatin1());
            newFiles.insert(name, "new " + name.toLatin1());
        }
        static std::function<void()> s_move;
        s_move = [&] {
            QVERIFY(QFile::rename(folder, moved));
            if (copyInPlace)
                QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), moved, folder}), 0);
        };

        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        if (when == QLatin1String("before staging"))
            s_move();
        for (const QString &name : names) {
            const bool stages = when == QLatin1String("before install") || when == QLatin1String("after the journal")
                                || (when == QLatin1String("after staging") && name == names.first());
            QCOMPARE(kytest::stageBytes(save, folder + QLatin1Char('/') + name, newFiles.value(name)), stages);
            if (when == QLatin1String("after staging") && name == names.first())
                s_move();
        }
        if (when == QLatin1String("before install"))
            s_move();
        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_Journal)
                s_move();
        });
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        if (when != QLatin1String("after the journal"))
            KyCaptureSave::SetStepHook(previous);
        QCOMPARE(save.install(), installed);
        if (!installed)
            QCOMPARE(save.obstacle().kind(), KySaveObstacle::kFolderMoved);

        // The folder it locked holds the whole save or none of it, and nothing of the save's own.
        QCOMPARE(visibleFiles(moved), installed ? newFiles : oldFiles);
        QCOMPARE(leftoversIn(moved), QStringList());
        // Nothing was made at the old path; a copy put there is nobody's to save into.
        QCOMPARE(QFileInfo::exists(folder), copyInPlace);
        if (copyInPlace)
            QCOMPARE(visibleFiles(folder), oldFiles);
    }

    // The record of a save's staging folder is the save's own plain file: a FIFO put there during
    // the save (another user of a shared folder) stops the save at once instead of holding it in
    // an open() for good; the capture stays as it was.
    void fifoAtTheRecordDuringASave_data()
    {
        QTest::addColumn<bool>("read");
        QTest::newRow("a FIFO nobody reads") << false;
        QTest::newRow("a FIFO somebody reads") << true;
    }

    void fifoAtTheRecordDuringASave()
    {
        QFETCH(bool, read);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")})
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
        const QMap<QString, QByteArray> before = visibleFiles(folder);
        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        const QString record = KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + KyStagingRecord::kFileName;
        QVERIFY(QFile::remove(record));
        QVERIFY(kytest::makeFifo(record));
        const int reader = read ? ::open(QFile::encodeName(record).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const auto closeReader = qScopeGuard([reader] {
            if (reader >= 0)
                ::close(reader);
        });
        bool second = true;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(
                     record, [&] { second = kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"); }),
                 "the save waited in open()");
        QVERIFY(!second);
        // The document gives up a save whose file could not be staged.
        save.drop();
        QCOMPARE(visibleFiles(folder), before);
    }

    // One capture folder reached by two paths (another spelling on an exFAT volume, a bind mount)
    // is saved by one save at a time: a second save through the other path is told another save
    // runs, also for a save into a new folder.
    void secondSaveThroughAnotherPathIsBusy_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<QString>("via"); // "spelling" (on exFAT) or "bind"
        addRowForEachTarget("exFAT, another spelling", "spelling");
        addRowForEachTarget("bind mount", "bind");
    }

    void secondSaveThroughAnotherPathIsBusy()
    {
        QFETCH(bool, newFolder);
        QFETCH(QString, via);
        QTemporaryDir temp;
        const std::unique_ptr<TwoPaths> paths = twoPaths(via, temp);
        if (!paths->skipReason.isEmpty())
            QSKIP(qPrintable(paths->skipReason));
        const QString name = QStringLiteral("Fluor 2024.03.15_10.33.33_Fl");
        const QString root = paths->root;
        if (!newFolder)
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + name));
        const QString other = paths->other(name);

        std::optional<KyCaptureSave> first(std::in_place, root + QLatin1Char('/') + name);
        QCOMPARE(first->start(), KyCaptureSave::kStarted);
        KyCaptureSave second(other);
        QCOMPARE(second.start(100), KyCaptureSave::kBusy);
        first.reset();
        QCOMPARE(second.start(100), KyCaptureSave::kStarted);
        second.drop();
    }

    // A save in place through another path of the folder (another spelling on an exFAT volume,
    // whose driver gives each spelling a node of its own, or a bind mount) works in the folder
    // it locked and completes: the folder is where that path leads.
    void saveInPlaceThroughAnotherPath_data()
    {
        QTest::addColumn<QString>("via"); // "spelling" (on exFAT) or "bind"
        QTest::newRow("exFAT, another spelling") << "spelling";
        QTest::newRow("bind mount") << "bind";
    }

    void saveInPlaceThroughAnotherPath()
    {
        QFETCH(QString, via);
        QTemporaryDir temp;
        const std::unique_ptr<TwoPaths> paths = twoPaths(via, temp);
        if (!paths->skipReason.isEmpty())
            QSKIP(qPrintable(paths->skipReason));
        const QString root = paths->root;
        const QString name = QStringLiteral("Fluor 2024.03.15_10.33.33_Fl");
        const QStringList files{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")};
        for (const QString &file : files)
            QVERIFY(kytest::writeBytes(root + QLatin1Char('/') + name + QLatin1Char('/') + file, "old"));
        const QString other = paths->other(name);

        KyCaptureSave save(other);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        for (const QString &file : files)
            QVERIFY2(kytest::stageBytes(save, other + QLatin1Char('/') + file, "new"), qPrintable(save.obstacle().name()));
        QVERIFY(save.install());
        for (const QString &file : files)
            QCOMPARE(kytest::readBytes(root + QLatin1Char('/') + name + QLatin1Char('/') + file), QByteArray("new"));
        QCOMPARE(leftoversIn(root), QStringList());
    }

    // A save cut off after its first rename whose recovery cannot finish (a rename is refused, as
    // on a read-only medium, or a staged file is gone): the capture opens with every file kept,
    // says what it found, and refuses to be saved into its folder, so that the mix never becomes
    // permanent there; a Save As into a new folder keeps the analysis. Once the rename goes
    // through, the next open completes the save.
    void unfinishedSaveIsKeptAndNotSavedOver_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("a rename refused") << true;
        QTest::newRow("a staged file gone") << false;
    }

    void unfinishedSaveIsKeptAndNotSavedOver()
    {
        QFETCH(bool, refused);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:rename:1")).killed);
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        // The report's rename is the last one; a folder in its place refuses it.
        const QStringList reports = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        const QString report = folder + QLatin1Char('/') + reports.first();
        if (refused) {
            QVERIFY(QFile::remove(report));
            QVERIFY(QDir().mkdir(report));
        } else {
            const QStringList staged = QDir(staging).entryList({QStringLiteral("*.tif")}, QDir::Files);
            QVERIFY(!staged.isEmpty());
            QVERIFY(QFile::remove(staging + QLatin1Char('/') + staged.last()));
        }
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        std::unique_ptr<KyDocument> reopened(KyDocument::Create(folder));
        QVERIFY(reopened);
        QVERIFY(reopened->HoldsUnfinishedSave());
        // What was found, and where.
        const KyCaptureSave::Finding finding = reopened->UnfinishedSaveFinding();
        if (refused) {
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kRefusedRename);
            QCOMPARE(finding.entry, reports.first());
        } else {
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kStagedFileAltered);
            QVERIFY2(finding.entry.startsWith(QLatin1String(".ky-saving/")) && finding.entry.endsWith(QLatin1String(".tif")),
                     qPrintable(finding.entry));
        }
        // The renames before the refused one are done; nothing is lost.
        if (!refused)
            QCOMPARE(kytest::filesBelow(folder), before);
        const QMap<QString, QByteArray> opened = kytest::filesBelow(folder);
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder) + QStringLiteral("/journal")));

        QVERIFY(reopened->SetComment(QStringLiteral("saved over the mix")));
        QCOMPARE(reopened->SaveAs(basePathOf(*reopened)), KyDocument::kSaveUnfinished);
        QVERIFY(reopened->IsSaveRefusedAsUnfinished());
        QVERIFY(reopened->IsDirty());
        // Nor under another spelling of its path, as a stick that ignores letter case takes it.
        const QString folderName = QFileInfo(folder).fileName();
        const QString otherSpelling = QFileInfo(folder).absolutePath() + QLatin1Char('/') + folderName.toUpper();
        QCOMPARE(reopened->SaveAs(otherSpelling + QLatin1Char('/') + QFileInfo(basePathOf(*reopened)).fileName()),
                 KyDocument::kSaveUnfinished);
        QCOMPARE(kytest::filesBelow(folder), opened);
        // Into a new folder it writes a whole capture of what the window holds: the way to keep
        // the analysis. The capture with the mix stays as it was.
        const QString other = temp.filePath(QStringLiteral("other/other_Fl"));
        QCOMPARE(reopened->SaveAs(other + QStringLiteral("/other_Fl")), 0);
        QVERIFY(!reopened->HoldsUnfinishedSave());
        QVERIFY(!reopened->IsDirty());
        const QStringList saved = commentsIn(other);
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved, allSay(saved, QStringLiteral("saved over the mix")));
        QCOMPARE(leftoversIn(temp.filePath(QStringLiteral("other"))), QStringList());
        QCOMPARE(kytest::filesBelow(folder), opened);
        reopened.reset();
        const std::unique_ptr<KyDocument> copy(KyDocument::Create(other));
        QVERIFY(copy);
        QVERIFY(!copy->HoldsUnfinishedSave());

        if (refused)
            QVERIFY(QDir().rmdir(report));
        reopened.reset(KyDocument::Create(folder));
        QVERIFY(reopened);
        QCOMPARE(reopened->HoldsUnfinishedSave(), !refused);
        if (refused) {
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(folder), QStringList());
        }
    }

    // An open of a capture whose lock another process holds (its save runs, or is stopped after
    // its first rename) waits, then refuses to read the folder: it may be mid-install.
    void openWhileSavedElsewhere_data()
    {
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("lock held") << false;
        QTest::newRow("lock held over a save stopped after its first rename") << true;
    }

    void openWhileSavedElsewhere()
    {
        QFETCH(bool, cutOff);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        if (cutOff)
            QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:rename:1")).killed);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        kytest::LockHolder lock(lockedPathOf(folder));
        QVERIFY(lock.started());
        QVERIFY(kytest::waitUntil([&] { return isLocked(folder); }));

        KyDocument::OpenRefusal refusal = KyDocument::kOpenRefusal_None;
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!std::unique_ptr<KyDocument>(KyDocument::Create(folder, nullptr, &refusal)));
        QCOMPARE(refusal, KyDocument::kOpenRefusal_BeingSaved);
        QVERIFY(waited.elapsed() >= KyCaptureSave::kLockWaitMs - 50);
        QCOMPARE(kytest::filesBelow(folder), before);

        lock.end();
        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(folder, nullptr, &refusal));
        QVERIFY(reopened);
        QCOMPARE(refusal, KyDocument::kOpenRefusal_None);
        QCOMPARE(reopened->Comment(), cutOff ? kNew : kOld);
    }

    // The staging folders of saves never open as captures, whatever they hold.
    void stagingFolderNeverOpens_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("which"); // beside: of a save-as; inside: of a save in place
        QTest::newRow("save-as stopped before its folder took its name") << "step:folder:1" << "beside";
        QTest::newRow("save in place stopped after its journal") << "step:journal:1" << "inside";
    }

    void stagingFolderNeverOpens()
    {
        QFETCH(QString, stop);
        QFETCH(QString, which);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("out/copy_Fl"));
        const bool beside = which == QLatin1String("beside");
        QVERIFY(runProbe(folder, beside ? copy + QStringLiteral("/copy_Fl") : QStringLiteral("-"), kNew, 3, stop).killed);
        const QString staging = beside ? KyCaptureSave::StagingFolderBeside(copy) : KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(!QDir(staging).entryList({QStringLiteral("*.tif")}, QDir::Files | QDir::Hidden).isEmpty());
        const QMap<QString, QByteArray> before = kytest::filesBelow(staging);

        for (const QString &path : {staging, staging + QLatin1Char('/'),
                                    staging + QLatin1Char('/') + QDir(staging).entryList({QStringLiteral("*.tif")}).first()}) {
            KyDocument::OpenRefusal refusal = KyDocument::kOpenRefusal_None;
            QVERIFY2(!std::unique_ptr<KyDocument>(KyDocument::Create(path, nullptr, &refusal)), qPrintable(path));
            QCOMPARE(refusal, KyDocument::kOpenRefusal_StagingFolder);
        }
        QCOMPARE(kytest::filesBelow(staging), before);
    }

    // Staging folders beside captures: one of the program's own that a save-as cut off before its
    // folder took its name is removed when a save goes into the same parent folder (unless its own
    // save still runs), and when its capture is opened; one that holds anything else is
    // somebody's and stays.
    void stagingBesideACapture_data()
    {
        QTest::addColumn<QString>("extra");   // what else lies in the staging folder
        QTest::addColumn<bool>("locked");     // its save still holds its lock
        QTest::addColumn<bool>("removed");
        QTest::newRow("save-as leftover") << "" << false << true;
        QTest::newRow("save-as leftover of a save that runs") << "" << true << false;
        QTest::newRow("with a canary file") << "canary" << false << false;
        QTest::newRow("with a folder") << "folder" << false << false;
        QTest::newRow("with a link") << "link" << false << false;
        QTest::newRow("with a FIFO") << "fifo" << false << false;
    }

    void stagingBesideACapture()
    {
        QFETCH(QString, extra);
        QFETCH(bool, locked);
        QFETCH(bool, removed);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("in/copy_Fl"));
        QVERIFY(runProbe(folder, copy + QStringLiteral("/copy_Fl"), kNew, 3, QStringLiteral("step:folder:1")).killed);
        const QString staging = KyCaptureSave::StagingFolderBeside(copy);
        QVERIFY(QFileInfo(staging).isDir());
        if (extra == QLatin1String("canary"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/canary"), "somebody's"));
        else if (extra == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(staging + QStringLiteral("/notes")));
        else if (extra == QLatin1String("link"))
            QVERIFY(QFile::link(temp.path(), staging + QStringLiteral("/elsewhere.tif")));
        else if (extra == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(staging + QStringLiteral("/pipe.tif")).constData(), 0600), 0);
        const QStringList before = kytest::treeOf(staging);
        std::unique_ptr<kytest::LockHolder> lock;
        if (locked) {
            lock = std::make_unique<kytest::LockHolder>(lockedPathOf(copy));
            QVERIFY(lock->started());
            QVERIFY(kytest::waitUntil([&] { return isLocked(copy); }));
        }

        // A save of the capture beside it, into the same parent folder.
        QCOMPARE(runProbe(folder, QStringLiteral("-"), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(kytest::treeOf(staging), removed ? QStringList() : before);
        QCOMPARE(QFileInfo::exists(staging), !removed);
        if (removed)
            return;
        lock.reset();
        // Nor does an open of the capture of that name remove it.
        QVERIFY(!std::unique_ptr<KyDocument>(KyDocument::Create(copy)));
        QCOMPARE(kytest::treeOf(staging), locked ? QStringList() : before);
    }

    // Hidden folders named as staging folders that no save of the program made: their names
    // prove nothing, and neither an open nor a save of a capture beside them touches them.
    void othersStagingIsLeftAlone_data()
    {
        QTest::addColumn<QString>("name");    // of the folder beside the capture; %1: the capture's name
        QTest::addColumn<QString>("record");  // the record in it: none, the capture's, another's
        QTest::newRow("named after the capture, holding a PDF and a report") << ".%1.ky-saving" << "none";
        QTest::newRow("of no capture, holding a PDF") << ".Backup.ky-saving" << "none";
        QTest::newRow("with a record naming another capture") << ".%1.ky-saving" << "another";
        QTest::newRow("with the program's record and somebody's PDF") << ".%1.ky-saving" << "capture";
    }

    void othersStagingIsLeftAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, record);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString captureName = QFileInfo(folder).fileName();
        const QString others = QFileInfo(folder).absolutePath() + QLatin1Char('/') + name.arg(captureName);
        QVERIFY(QDir().mkpath(others));
        if (record != QLatin1String("none"))
            QVERIFY(KyStagingRecord::Write(platform::FolderHandle::Open(others),
                                           record == QLatin1String("capture") ? captureName : QStringLiteral("other"),
                                           KyStagingRecord::NewSaveId()));
        QVERIFY(kytest::writeBytes(others + QStringLiteral("/thesis.pdf"), "%PDF- somebody's thesis"));
        QVERIFY(kytest::writeBytes(others + QStringLiteral("/data.csv"), "somebody's data"));
        const QMap<QString, QByteArray> before = kytest::filesBelow(others);

        const std::unique_ptr<KyDocument> opened(KyDocument::Create(folder));
        QVERIFY(opened);
        QCOMPARE(kytest::filesBelow(others), before);
        QCOMPARE(runProbe(folder, QStringLiteral("-"), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(kytest::filesBelow(others), before);
        // Nor a save into a new folder beside them.
        QCOMPARE(runProbe(folder, temp.filePath(QStringLiteral("in/copy_Fl/copy_Fl")), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(kytest::filesBelow(others), before);
    }

    // On the medium the instrument saves to: an exFAT stick, which has no unnamed temporary files
    // (whole-file writes leave named ones when cut off), ignores letter case and gives new inode
    // numbers at every mount. A save stopped before any of its steps leaves the capture whole, and
    // the next save goes through with nothing done by hand.
    void killedSaveOnExfat_data()
    {
        QTest::addColumn<QString>("target"); // "-": in place; else a new folder beside the capture
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("staging folder made") << "-" << "step:staging:1" << kOld;
        QTest::newRow("after the first channel") << "-" << "progress:1" << kOld;
        QTest::newRow("after the report") << "-" << "progress:5" << kNew;
        QTest::newRow("journal written, not committed") << "-" << "step:uncommitted:1" << kOld;
        QTest::newRow("journal committed") << "-" << "step:journal:1" << kNew;
        QTest::newRow("first file renamed") << "-" << "step:rename:1" << kNew;
        QTest::newRow("save as: staging folder made") << "copy_Fl" << "step:staging:1" << QString();
        QTest::newRow("save as: before the folder takes its name") << "copy_Fl" << "step:folder:1" << QString();
    }

    void killedSaveOnExfat()
    {
        QFETCH(QString, target);
        QFETCH(QString, stop);
        QFETCH(QString, expected);
        kytest::ExfatVolume volume;
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        const QString folder = savedCapture(volume.path() + QStringLiteral("/in"));
        QVERIFY(!folder.isEmpty());
        const bool inPlace = target == QLatin1String("-");
        const QString copy = volume.path() + QStringLiteral("/in/") + target;
        const QString saveTo = inPlace ? QStringLiteral("-") : copy + QLatin1Char('/') + target;
        QVERIFY(runProbe(folder, saveTo, kNew, 3, stop).killed);

        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(inPlace ? folder : copy));
        if (inPlace) {
            QVERIFY(reopened);
            QVERIFY(!reopened->HoldsUnfinishedSave());
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments.size(), 4);
            QCOMPARE(comments, allSay(comments, expected));
        } else {
            QVERIFY(!reopened);
            QVERIFY(!QFileInfo::exists(copy));
        }
        QCOMPARE(runProbe(folder, saveTo, kOld, 2).out, QStringLiteral("result 0"));
        QCOMPARE(leftoversIn(volume.path()), QStringList());
        const QStringList comments = commentsIn(inPlace ? folder : copy);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kOld));
    }

    // The entries of a save's staging folder are the save's own: a link put at the name of a file
    // it stages (by anybody who may write the capture folder) is replaced by the staged file,
    // never written through, whatever it leads to, also in the staging folder of a new folder.
    void linkAtAStagedName_data()
    {
        QTest::addColumn<bool>("newFolder");
        addRowForEachTarget("");
    }

    void linkAtAStagedName()
    {
        QFETCH(bool, newFolder);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = newFolder ? temp.filePath(QStringLiteral("out/copy_Fl/copy_Fl")) : basePathOf(doc);
        const QString stem = lastSection(target);
        static QStringList s_names;
        static QString s_outside;
        s_names = QStringList{stem + QStringLiteral("-Blue.tif"), stem + QStringLiteral("-Green.tif"),
                              stem + QStringLiteral("-Red.tif"), stem + QStringLiteral(".jpg"), stem + QStringLiteral(".csv")};
        s_outside = temp.filePath(QStringLiteral("outside"));
        for (const QString &name : std::as_const(s_names))
            QVERIFY(kytest::writeBytes(s_outside + QLatin1Char('/') + name, "precious " + name.toUtf8()));
        const QMap<QString, QByteArray> outsideBefore = kytest::filesBelow(s_outside);

        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &inPath) {
            if (inStep != KyCaptureSave::kStep_Staging)
                return;
            for (const QString &name : std::as_const(s_names))
                QFile::link(s_outside + QLatin1Char('/') + name, inPath + QLatin1Char('/') + name);
        });
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        QCOMPARE(doc.SaveAs(target), 0);

        QCOMPARE(kytest::filesBelow(s_outside), outsideBefore);
        const QString saved = QFileInfo(target).absolutePath();
        for (const QString &name : std::as_const(s_names))
            QVERIFY2(!QFileInfo(saved + QLatin1Char('/') + name).isSymLink(), qPrintable(name));
        const QStringList comments = commentsIn(saved);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }

    // A capture folder moved away right after the save made its staging folder, and something put
    // at its old path: a copy of it (cp -a), or a link to another capture whose own save was cut
    // off once its journal was committed. The save fails as moved, nothing of it reaches what is
    // at the old path, and the other capture's save still completes when it is opened.
    void folderReplacedRightAfterItsStagingWasMade_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("a copy at the old path") << "copy";
        QTest::newRow("a link at the old path to another capture with a save to complete") << "link";
    }

    void folderReplacedRightAfterItsStagingWasMade()
    {
        QFETCH(QString, replacement);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        const QString other = savedCapture(temp.filePath(QStringLiteral("other")));
        QVERIFY(!folder.isEmpty() && !other.isEmpty());
        QVERIFY(runProbe(other, QStringLiteral("-"), kNew, 3, QStringLiteral("step:journal:1")).killed);
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QMap<QString, QByteArray> before = visibleFiles(folder);
        static QString s_folder;
        static QString s_moved;
        static QString s_other;
        static QString s_replacement;
        static QMap<QString, QByteArray> s_atOldPath;
        s_folder = folder;
        s_moved = temp.filePath(QStringLiteral("moved"));
        s_other = other;
        s_replacement = replacement;
        s_atOldPath.clear();
        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep != KyCaptureSave::kStep_Staging || QFileInfo::exists(s_moved))
                return;
            QVERIFY(QFile::rename(s_folder, s_moved));
            if (s_replacement == QLatin1String("copy"))
                QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), s_moved, s_folder}), 0);
            else
                QVERIFY(QFile::link(s_other, s_folder));
            s_atOldPath = kytest::filesBelow(s_folder);
        });
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        QVERIFY(doc.SaveAs(basePathOf(doc)) != 0);
        QCOMPARE(doc.SaveObstacle().kind(), KySaveObstacle::kFolderMoved);
        QVERIFY(doc.IsDirty());
        KyCaptureSave::SetStepHook(previous);

        QVERIFY(!s_atOldPath.isEmpty());
        QCOMPARE(kytest::filesBelow(s_folder), s_atOldPath);
        QCOMPARE(visibleFiles(s_moved), before);
        QCOMPARE(leftoversIn(s_moved), QStringList());
        if (replacement == QLatin1String("link")) {
            const std::unique_ptr<KyDocument> completed(KyDocument::Create(other));
            QVERIFY(completed);
            QVERIFY(!completed->HoldsUnfinishedSave());
            const QStringList comments = commentsIn(other);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(other), QStringList());
        }
    }

    // The install renames the very files its journal names: a link swapped in for a staged file
    // at the install (where the mode of the file it replaces was once given by the file's name)
    // neither gives what it leads to the capture's mode nor goes into the capture.
    void linkSwappedInAtTheInstall()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        static QString s_staging;
        static QString s_outside;
        static bool s_armed;
        s_staging = KyCaptureSave::StagingFolderIn(folder);
        s_outside = temp.filePath(QStringLiteral("precious.txt"));
        s_armed = false;
        for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")}) {
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
            QVERIFY(QFile::setPermissions(folder + QLatin1Char('/') + name,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
        }
        QVERIFY(kytest::writeBytes(s_outside, "precious"));
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                   | QFileDevice::WriteUser;
        QVERIFY(QFile::setPermissions(s_outside, ownerOnly));

        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"));
        // The first time the install looks at the name, the staged file has become a link.
        const platform::FolderHandle::StatCall previous =
            platform::FolderHandle::SetStatCall([](int inFolder, const char *inName, struct stat *outStatus, int inFlags) {
                if (s_armed && std::strcmp(inName, "X-Green.tif") == 0) {
                    s_armed = false;
                    const QString staged = s_staging + QStringLiteral("/X-Green.tif");
                    QFile::remove(staged);
                    QFile::link(s_outside, staged);
                }
                return ::fstatat(inFolder, inName, outStatus, inFlags);
            });
        const auto restore = qScopeGuard([previous] { platform::FolderHandle::SetStatCall(previous); });
        s_armed = true;
        save.install();
        platform::FolderHandle::SetStatCall(previous);

        QVERIFY(!s_armed);
        QCOMPARE(kytest::readBytes(s_outside), QByteArray("precious"));
        QCOMPARE(QFileInfo(s_outside).permissions() & 0x7777, ownerOnly);
        QVERIFY(!QFileInfo(folder + QStringLiteral("/X-Green.tif")).isSymLink());
        // Whole either way: both files old, or both new.
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X-Green.tif")), kytest::readBytes(folder + QStringLiteral("/X-Blue.tif")));
    }

    // Two windows save "as" into one new name at about the same moment: the second one's Save As
    // began while no folder had the name, so nobody agreed to overwrite one. It waits for the
    // lock of the name while the first stages; once the first folder has taken the name, the
    // second writes nothing into it and says the name was taken meanwhile. A second save whose
    // person did agree to overwrite the folder saves into it, as before.
    void twoSaveAsIntoOneNewName_data()
    {
        QTest::addColumn<bool>("agreedToOverwrite");
        QTest::addColumn<bool>("onExfat");
        QTest::addColumn<QString>("expected"); // the comment the folder opens with
        QTest::newRow("nobody agreed to overwrite") << false << false << QStringLiteral("first");
        QTest::newRow("nobody agreed to overwrite, on exFAT") << false << true << QStringLiteral("first");
        QTest::newRow("the second agreed to overwrite") << true << false << QStringLiteral("second");
    }

    void twoSaveAsIntoOneNewName()
    {
        QFETCH(bool, agreedToOverwrite);
        QFETCH(bool, onExfat);
        QFETCH(QString, expected);
        QTemporaryDir temp;
        const std::unique_ptr<TwoPaths> volume = onExfat ? twoPaths(QStringLiteral("spelling"), temp) : nullptr;
        if (volume && !volume->skipReason.isEmpty())
            QSKIP(qPrintable(volume->skipReason));
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString out = volume ? volume->root + QStringLiteral("/out") : temp.filePath(QStringLiteral("out"));
        const QString target = out + QStringLiteral("/copy_Fl/copy_Fl");
        const QString copy = QFileInfo(target).absolutePath();
        QVERIFY(QDir().mkpath(out));
        ProbeMultiDocument first(folder);
        ProbeMultiDocument second(folder);
        QVERIFY(first.SetComment(QStringLiteral("first")));
        QVERIFY(second.SetComment(QStringLiteral("second")));

        // The first save is held once its staging folder is made, until the second is known to
        // wait for the lock of the name; the second's wait is held until the first has ended.
        static QSemaphore s_firstStaging;
        static QSemaphore s_firstGoesOn;
        static QSemaphore s_secondWaits;
        static QSemaphore s_firstEnded;
        static std::atomic<bool> s_stagingSeen;
        static std::atomic<bool> s_waitSeen;
        for (QSemaphore *semaphore : {&s_firstStaging, &s_firstGoesOn, &s_secondWaits, &s_firstEnded})
            semaphore->acquire(semaphore->available());
        s_stagingSeen = false;
        s_waitSeen = false;
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_Staging && !s_stagingSeen.exchange(true)) {
                s_firstStaging.release();
                s_firstGoesOn.acquire();
            }
        });
        const platform::CaptureLock::WaitHook previousWait = platform::CaptureLock::SetWaitHook([] {
            if (!s_waitSeen.exchange(true)) {
                s_secondWaits.release();
                s_firstEnded.acquire();
            }
        });
        const auto restore = qScopeGuard([previousStep, previousWait] {
            KyCaptureSave::SetStepHook(previousStep);
            platform::CaptureLock::SetWaitHook(previousWait);
        });

        QFuture<int> a = QtConcurrent::run([&first, &target] { return first.SaveAsNewFolder(target); });
        QVERIFY(s_firstStaging.tryAcquire(1, 60000));
        QFuture<int> b = QtConcurrent::run([&second, &target, agreedToOverwrite] {
            return agreedToOverwrite ? second.SaveAs(target) : second.SaveAsNewFolder(target);
        });
        QVERIFY(s_secondWaits.tryAcquire(1, 60000));
        s_firstGoesOn.release();
        QCOMPARE(a.result(), 0);
        s_firstEnded.release();
        const int secondResult = b.result();
        KyCaptureSave::SetStepHook(previousStep);
        platform::CaptureLock::SetWaitHook(previousWait);

        QVERIFY(!first.IsDirty());
        if (agreedToOverwrite) {
            QCOMPARE(secondResult, 0);
        } else {
            QCOMPARE(secondResult, KyDocument::kSaveFolderTaken);
            QCOMPARE(second.SaveObstacle().kind(), KySaveObstacle::kFolderTaken);
            QCOMPARE(second.SaveObstacle().name(), QStringLiteral("copy_Fl"));
            QVERIFY(second.IsDirty());
            QCOMPARE(QFileInfo(second.FilePathOfFirstImage()).absolutePath(), folder);
        }
        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(copy));
        QVERIFY(reopened);
        QCOMPARE(reopened->Comment(), expected);
        const QStringList comments = commentsIn(copy);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, expected));
        QCOMPARE(leftoversIn(temp.path()), QStringList());
        QCOMPARE(leftoversIn(out), QStringList());
    }

    // The folder that takes the chosen name of a Save As is the one the save made, holding just
    // the files its writers wrote. Swapped for something else (its staging folder for a link to
    // a person's folder or for another folder, a staged file for a link, or a file added to it) at
    // the last step before the rename, or between the install's last look and the rename itself:
    // the save fails, nothing foreign stays at the chosen name, and what was swapped in (or added)
    // is left as it was.
    void newFolderTakesOnlyItsOwn_data()
    {
        QTest::addColumn<QString>("swap"); // "link", "folder", "copy" (cp -a), "file" or "added"
        QTest::addColumn<bool>("atTheRename"); // false: at the step before it
        for (const bool atTheRename : {false, true}) {
            const char *when = atTheRename ? "between the last look and the rename" : "at the step before the rename";
            QTest::addRow("staging folder swapped for a link to a person's folder, %s", when) << "link" << atTheRename;
            QTest::addRow("staging folder swapped for another folder, %s", when) << "folder" << atTheRename;
            QTest::addRow("staging folder swapped for a copy of it, %s", when) << "copy" << atTheRename;
            QTest::addRow("a staged file swapped for a link, %s", when) << "file" << atTheRename;
            QTest::addRow("a file added to the staging folder, %s", when) << "added" << atTheRename;
        }
    }

    void newFolderTakesOnlyItsOwn()
    {
        QFETCH(QString, swap);
        QFETCH(bool, atTheRename);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = temp.filePath(QStringLiteral("out/copy_Fl/copy_Fl"));
        const QString copy = QFileInfo(target).absolutePath();
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("out"))));
        static QString s_staging;
        static QString s_theirs;
        static QString s_moved;
        static QString s_swap;
        static bool s_armed;
        static QMap<QString, QByteArray> s_copied;
        s_copied.clear();
        s_staging = KyCaptureSave::StagingFolderBeside(copy);
        s_theirs = temp.filePath(QStringLiteral("theirs"));
        s_moved = temp.filePath(QStringLiteral("moved"));
        s_swap = swap;
        s_armed = true;
        QVERIFY(kytest::writeBytes(s_theirs + QStringLiteral("/notes.txt"), "their notes"));
        QVERIFY(kytest::writeBytes(s_theirs + QStringLiteral("/copy_Fl-Blue.tif"), "their image"));
        const QMap<QString, QByteArray> theirsBefore = kytest::filesBelow(s_theirs);
        const auto swapIn = [] {
            if (!s_armed)
                return;
            s_armed = false;
            if (s_swap == QLatin1String("file")) {
                const QString staged = s_staging + QStringLiteral("/copy_Fl-Blue.tif");
                QFile::remove(staged);
                QFile::link(s_theirs + QStringLiteral("/notes.txt"), staged);
                return;
            }
            if (s_swap == QLatin1String("added")) {
                QFile::copy(s_theirs + QStringLiteral("/notes.txt"), s_staging + QStringLiteral("/notes.txt"));
                return;
            }
            QFile::rename(s_staging, s_moved);
            if (s_swap == QLatin1String("link")) {
                QFile::link(s_theirs, s_staging);
            } else if (s_swap == QLatin1String("copy")) {
                QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), s_moved, s_staging});
                s_copied = kytest::filesBelow(s_staging);
            } else {
                QFile::rename(s_theirs, s_staging);
            }
        };
        static void (*s_swapIn)() = nullptr;
        s_swapIn = swapIn;
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook(
            atTheRename ? KyCaptureSave::StepHook(nullptr) : [](KyCaptureSave::Step inStep, const QString &) {
                if (inStep == KyCaptureSave::kStep_FolderRename)
                    s_swapIn();
            });
        // Every rename into the chosen name is counted; the swap is made right before one.
        static bool s_atTheRename;
        static int s_renamedIntoTheName;
        s_atTheRename = atTheRename;
        s_renamedIntoTheName = 0;
        std::optional<kytest::RenameStandIn> standIn;
        standIn.emplace([](int inFrom, const char *inFromName, int inTo, const char *inToName, unsigned int inFlags) {
            if (std::strcmp(inToName, "copy_Fl") == 0) {
                ++s_renamedIntoTheName;
                if (s_atTheRename)
                    s_swapIn();
            }
            return platform::systemRenameCall(inFrom, inFromName, inTo, inToName, inFlags);
        });
        const auto restore = qScopeGuard([previousStep] { KyCaptureSave::SetStepHook(previousStep); });
        const int result = doc.SaveAsNewFolder(target);
        standIn.reset();
        KyCaptureSave::SetStepHook(previousStep);

        QVERIFY(!s_armed);
        // Seen before the rename, nothing was moved into the chosen name at all.
        QCOMPARE(s_renamedIntoTheName, atTheRename ? 1 : 0);
        QVERIFY(result != 0);
        QVERIFY(doc.IsDirty());
        QCOMPARE(QFileInfo(doc.FilePathOfFirstImage()).absolutePath(), folder);
        if (swap != QLatin1String("file") && swap != QLatin1String("added"))
            QCOMPARE(doc.SaveObstacle().kind(), KySaveObstacle::kFolderMoved);
        // An added file stays where it was put.
        if (swap == QLatin1String("added"))
            QCOMPARE(kytest::readBytes(s_staging + QStringLiteral("/notes.txt")), QByteArray("their notes"));
        // Nothing at the chosen name: no link, no folder of somebody else's.
        QVERIFY(!QFileInfo(copy).exists() && !QFileInfo(copy).isSymLink());
        // What was swapped in is as it was, where it was put.
        const QString theirsNow = swap == QLatin1String("folder") ? s_staging : s_theirs;
        QCOMPARE(kytest::filesBelow(theirsNow), theirsBefore);
        if (swap == QLatin1String("link"))
            QCOMPARE(QFileInfo(s_staging).symLinkTarget(), s_theirs);
        // A copy bears the save's own record, and is somebody's all the same.
        if (swap == QLatin1String("copy")) {
            QVERIFY(!s_copied.isEmpty());
            QCOMPARE(kytest::filesBelow(s_staging), s_copied);
        }
        // The capture it came from is as it was.
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kOld));
    }

    // Each staged file is renamed into the capture only while its name still holds the file the
    // install checked, whole (no other link to it, its size), and what arrived is looked at again:
    // a file put at a staged name before the install's last look stops the install there (the
    // capture's file stays as it was), one put there between that look and the rename is taken
    // back out. Either way the save fails with its journal kept, and the capture never holds the
    // other file. The staged file may still be linked elsewhere (renamed aside, not replaced): only
    // a comparison with the held file tells the one at its name from it. A second link to it, or
    // bytes added through its name, leave the same file, no longer the one written.
    // In a shared folder where other accounts may add files but not replace somebody's (the
    // sticky bit), with a umask that opens new folders to everybody, the staging folder is no more
    // open than the capture folder and keeps its sticky bit: another account that renames its own
    // file onto a staged name at the install cannot, and the save goes in whole.
    void stagedNameReplacedAtTheInstall_data()
    {
        QTest::addColumn<QString>("how"); // "over", "aside", "link" or "grown": see below
        QTest::addColumn<bool>("otherAccount");
        QTest::addColumn<int>("folderMode"); // with the umask 0; -1: as made, with the umask as it is
        QTest::addColumn<bool>("betweenLookAndRename"); // false: before the install's last look
        QTest::addColumn<bool>("installed");
        for (const bool between : {false, true}) {
            const char *when = between ? "between the install's last look and the rename" : "before the install's last look";
            // Their file renamed over the staged one, as rename(2) does.
            QTest::addRow("their file renamed over it, %s", when) << "over" << false << -1 << between << false;
            // The staged file renamed aside, still linked there, and a file of its size made at
            // its name.
            QTest::addRow("renamed aside, a file of its size put at its name, %s", when)
                << "aside" << false << -1 << between << false;
        }
        QTest::newRow("a second link made to it, before the install's last look") << "link" << false << -1 << false << false;
        QTest::newRow("grown through its name, before the install's last look") << "grown" << false << -1 << false << false;
        // The staging folder is its saver's alone to change, wherever others may write.
        QTest::newRow("another account, a shared folder with the sticky bit") << "over" << true << 01777 << true << true;
        QTest::newRow("another account, a folder anybody may write") << "over" << true << 0777 << true << true;
    }

    void stagedNameReplacedAtTheInstall()
    {
        QFETCH(QString, how);
        QFETCH(bool, otherAccount);
        QFETCH(int, folderMode);
        QFETCH(bool, betweenLookAndRename);
        QFETCH(bool, installed);
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (otherAccount && (::geteuid() != 0 || setpriv.isEmpty()))
            QSKIP("another account's file needs root and setpriv to make and to rename as that account");
        QTemporaryDir temp;
        // The other account must reach the folder: the temporary folder is root's alone.
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")})
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
        if (folderMode >= 0)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        static QString s_how;
        static QString s_setpriv;
        static QString s_staging;
        static QString s_theirs;
        static QString s_aside;
        static bool s_betweenLookAndRename;
        static bool s_armed;
        static int s_tried;
        s_how = how;
        s_setpriv = otherAccount ? setpriv : QString();
        s_staging = KyCaptureSave::StagingFolderIn(folder);
        s_theirs = folder + QStringLiteral("/theirs.tif");
        s_aside = temp.filePath(QStringLiteral("aside.tif"));
        s_betweenLookAndRename = betweenLookAndRename;
        s_armed = false;
        s_tried = 0;
        QVERIFY(kytest::writeBytes(s_theirs, "theirs"));
        if (otherAccount)
            QVERIFY(::chown(QFile::encodeName(s_theirs).constData(), 65534, 65534) == 0);
        // What is at the staged name once it is replaced, when it is not the save's own "new".
        const QByteArray foreign = how == QLatin1String("over")    ? QByteArray("theirs")
                                   : how == QLatin1String("aside") ? QByteArray("bad")
                                   : how == QLatin1String("grown") ? QByteArray("new!")
                                                                   : QByteArray();
        const auto swapIn = [] {
            ++s_tried;
            const QString staged = s_staging + QStringLiteral("/X-Green.tif");
            const QByteArray stagedName = QFile::encodeName(staged);
            if (s_how == QLatin1String("aside")) {
                ::rename(stagedName.constData(), QFile::encodeName(s_aside).constData());
                kytest::writeBytes(staged, "bad");
                return;
            }
            if (s_how == QLatin1String("link")) {
                ::link(stagedName.constData(), QFile::encodeName(s_aside).constData());
                return;
            }
            if (s_how == QLatin1String("grown")) {
                QFile grown(staged);
                if (grown.open(QIODevice::Append))
                    grown.write("!");
                return;
            }
            // Their file goes over the staged file, as rename(2) does (QFile::rename replaces nothing).
            if (s_setpriv.isEmpty()) {
                ::rename(QFile::encodeName(s_theirs).constData(), stagedName.constData());
                return;
            }
            // Refused where it may not replace the file: what mv says of that is no news here.
            QProcess mv;
            mv.setStandardErrorFile(QProcess::nullDevice());
            mv.start(s_setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                 QStringLiteral("--clear-groups"), QStringLiteral("mv"), QStringLiteral("-f"), s_theirs,
                                 staged});
            mv.waitForFinished();
        };
        static void (*s_swapIn)() = nullptr;
        s_swapIn = swapIn;

        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        if (folderMode < 0)
            ::umask(umask);
        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"));
        struct stat staging {};
        QVERIFY(::stat(QFile::encodeName(s_staging).constData(), &staging) == 0);
        if (folderMode >= 0)
            QCOMPARE(staging.st_mode & 07777, mode_t(folderMode) & ~mode_t(S_IWGRP | S_IWOTH));
        // Once the journal is committed: at once, or right after the install has looked at the
        // staged name.
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep != KyCaptureSave::kStep_Journal)
                return;
            if (s_betweenLookAndRename)
                s_armed = true;
            else
                s_swapIn();
        });
        const platform::FolderHandle::StatCall previousStat =
            platform::FolderHandle::SetStatCall([](int inFolder, const char *inName, struct stat *outStatus, int inFlags) {
                const int looked = ::fstatat(inFolder, inName, outStatus, inFlags);
                if (s_armed && std::strcmp(inName, "X-Green.tif") == 0) {
                    s_armed = false;
                    s_swapIn();
                }
                return looked;
            });
        const auto restore = qScopeGuard([previousStep, previousStat] {
            KyCaptureSave::SetStepHook(previousStep);
            platform::FolderHandle::SetStatCall(previousStat);
        });
        QCOMPARE(save.install(), installed);
        KyCaptureSave::SetStepHook(previousStep);
        platform::FolderHandle::SetStatCall(previousStat);

        QCOMPARE(s_tried, 1);
        const QMap<QString, QByteArray> files = visibleFiles(folder);
        QVERIFY2(foreign.isEmpty() || files.value(QStringLiteral("X-Green.tif")) != foreign, "the other file was installed");
        QCOMPARE(files.value(QStringLiteral("X-Blue.tif")), QByteArray("new"));
        if (installed) {
            QCOMPARE(files.value(QStringLiteral("X-Green.tif")), QByteArray("new"));
            QCOMPARE(files.value(QStringLiteral("theirs.tif")), QByteArray("theirs"));
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        // Stopped before its rename, the capture's own file is still there.
        if (!betweenLookAndRename)
            QCOMPARE(files.value(QStringLiteral("X-Green.tif")), QByteArray("old"));
        // The journal stays: the capture is not whole, and the next open says so.
        QVERIFY(QFileInfo::exists(s_staging + QLatin1Char('/') + KySaveJournal::kFileName));
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Unfinished);
        QVERIFY(foreign.isEmpty() || !visibleFiles(folder).values().contains(foreign));
    }

    // A cut-off save is one account's: its staging folder's owner's, whose journal and staged files
    // must be that account's too. The opening account's own save goes as far as the system lets it.
    // Another account's is carried out only where the capture folder shows that account could have
    // made each change itself: its staging folder got into the folder, so it may write it, and may
    // replace and remove any entry there unless the folder has the sticky bit; then only the entries
    // it owns, or all of them in a folder of its own. Anything else is left as it is, the capture's
    // files first, and the recovery says whose save it is, where it lies and whether part of it is
    // in place already. Opened here by the superuser, who counts as any other account.
    void cutOffSaveOfAnotherAccount_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<uint>("filesOwner");  // of the capture's image and picture
        QTest::addColumn<uint>("reportOwner"); // of the report the save removes
        QTest::addColumn<uint>("stagingOwner"); // of the staging folder and the staged image
        QTest::addColumn<uint>("journalOwner");
        QTest::addColumn<uint>("pictureOwner"); // of the staged picture
        QTest::addColumn<bool>("imageInPlace"); // cut off after the image's rename
        QTest::addColumn<bool>("reportGone");   // the report it removes is gone already
        QTest::addColumn<bool>("pictureNew");   // the capture has no picture: the save adds it
        QTest::addColumn<int>("found");         // a Finding kind; kNone: finished
        // The capture's owner, and the account whose save it is (a member of the group 65534).
        const uint a = 65533;
        const uint b = kytest::kOtherAccount;
        const uint group = kytest::kOtherAccountGroup;
        const int finished = KyCaptureSave::Finding::kNone;
        const int another = KyCaptureSave::Finding::kAnotherAccountsSave;
        QTest::newRow("another account's save, a shared folder with the sticky bit")
            << 01777 << 0u << 0u << a << b << b << b << b << false << false << false << another;
        QTest::newRow("the same, cut off after its image was in place")
            << 01777 << 0u << 0u << a << b << b << b << b << true << false << false << another;
        // A file gone says nothing of whose save took it: that one never came to its removals.
        QTest::newRow("the same, the report it removes gone, none of its files in place")
            << 01777 << 0u << 0u << a << b << b << b << b << false << true << false << another;
        QTest::newRow("another account's save over its own files, a shared folder with the sticky bit")
            << 01777 << 0u << 0u << b << b << b << b << b << false << false << false << finished;
        QTest::newRow("the same, removing a report it does not own")
            << 01777 << 0u << 0u << b << a << b << b << b << false << false << false << another;
        QTest::newRow("the same, adding a file the capture has not had")
            << 01777 << 0u << 0u << b << b << b << b << b << false << false << true << finished;
        QTest::newRow("another account's save, in its own folder with the sticky bit")
            << 01777 << b << 0u << a << a << b << b << b << false << false << false << finished;
        QTest::newRow("another account's save, a folder without the sticky bit")
            << 0777 << 0u << 0u << a << a << b << b << b << false << false << false << finished;
        // However that account was let write the folder (an access list, a group given at login),
        // its staging folder shows that it was.
        QTest::newRow("another account's save, a folder whose mode alone lets it only read")
            << 0755 << 0u << 0u << a << a << b << b << b << false << false << false << finished;
        QTest::newRow("a group member's save, a group folder (2775)")
            << 02775 << 0u << group << 0u << 0u << b << b << b << false << false << false << finished;
        QTest::newRow("the opening account's own save, another account's shared folder with the sticky bit")
            << 01777 << a << 0u << a << a << 0u << 0u << 0u << false << false << false << finished;
        QTest::newRow("another account's journal in its staging folder")
            << 0777 << 0u << 0u << a << a << b << a << b << false << false << false << int(KyCaptureSave::Finding::kForeignJournal);
        QTest::newRow("another account's file in its staging folder")
            << 0777 << 0u << 0u << a << a << b << b << a << false << false << false << int(KyCaptureSave::Finding::kStagedFileAltered);
        QTest::newRow("another account's journal in the opening account's staging folder")
            << 0777 << 0u << 0u << a << a << 0u << b << 0u << false << false << false << int(KyCaptureSave::Finding::kForeignJournal);
        // The superuser's save keeps each replaced file's owner: its staged files are of others.
        QTest::newRow("the superuser's own save, a staged file of another owner")
            << 0777 << 0u << 0u << a << a << 0u << 0u << a << false << false << false << finished;
    }

    void cutOffSaveOfAnotherAccount()
    {
        QFETCH(int, folderMode);
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderGroup);
        QFETCH(uint, filesOwner);
        QFETCH(uint, reportOwner);
        QFETCH(uint, stagingOwner);
        QFETCH(uint, journalOwner);
        QFETCH(uint, pictureOwner);
        QFETCH(bool, imageInPlace);
        QFETCH(bool, reportGone);
        QFETCH(bool, pictureNew);
        QFETCH(int, found);
        if (::geteuid() != 0)
            QSKIP("the files of other accounts need root to make");
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        if (pictureNew)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.jpg")));
        if (reportGone)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.csv")));
        for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg"), QStringLiteral("cap.csv")}) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + name))
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, name == QLatin1String("cap.csv") ? reportOwner : filesOwner,
                                  name == QLatin1String("cap.csv") ? reportOwner : filesOwner));
        }
        for (const QString &name : {QString(), QStringLiteral("/cap.tif")})
            QVERIFY(chownPath(staging + name, stagingOwner, stagingOwner));
        QVERIFY(chownPath(staging + QStringLiteral("/journal"), journalOwner, journalOwner));
        QVERIFY(chownPath(staging + QStringLiteral("/cap.jpg"), pictureOwner, pictureOwner));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        QVERIFY(chownPath(folder, folderOwner, folderGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        KyCaptureSave::Finding finding;
        QCOMPARE(KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding),
                 found == KyCaptureSave::Finding::kNone ? KyCaptureSave::kRecovery_Clean
                                                        : KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(int(finding.kind), found);
        if (found == KyCaptureSave::Finding::kNone) {
            QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.jpg"), "new b"},
                                                                      {QStringLiteral("cap.tif"), "new a"}}));
            // The files that went in are the save's own, its account's still.
            QCOMPARE(QFileInfo(folder + QStringLiteral("/cap.tif")).ownerId(), stagingOwner);
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        // Nothing of it is carried out, and nothing of it is removed.
        QCOMPARE(kytest::filesBelow(folder), before);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/cap.jpg")).ownerId(), filesOwner);
        if (found == KyCaptureSave::Finding::kAnotherAccountsSave) {
            QCOMPARE(finding.entry, staging);
            const passwd *account = ::getpwuid(stagingOwner);
            QCOMPARE(finding.account, account ? QString::fromLocal8Bit(account->pw_name) : QString::number(stagingOwner));
            QCOMPARE(finding.partlyDone, imageInPlace);
            QVERIFY(finding.progressKnown);
        }
        // Nor by the next open.
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(kytest::filesBelow(folder), before);
    }

    // An account whose right to write a capture folder comes from elsewhere than the folder's mode
    // (an access control list, a group its process was given at login that the account database
    // does not list, or plain group membership) saves there, is cut off, and has that save finished
    // by its own next open and by the superuser's, whether cut off before its first rename or after
    // its second. Where the system no longer lets the account make the renames, its own save is
    // never told as another account's: taken back where nothing of it is in place yet, left as it
    // is where some is.
    void cutOffSaveOfAnAccountWithOtherRights_data()
    {
        QTest::addColumn<QString>("right"); // "access list", "process group" or "group member"
        QTest::addColumn<QString>("cutAt"); // the probe's step
        QTest::addColumn<QString>("opener"); // "its account", "the superuser", "its account, its right taken"
        for (const char *right : {"access list", "process group"}) {
            for (const char *cutAt : {"step:journal:1", "step:rename:2"}) {
                for (const char *opener : {"its account", "the superuser"})
                    QTest::addRow("%s, cut off at %s, opened by %s", right, cutAt + 5, opener) << right << cutAt << opener;
            }
        }
        QTest::newRow("access list, cut off at journal:1, its right taken since")
            << "access list" << "step:journal:1" << "its account, its right taken";
        QTest::newRow("access list, cut off at rename:2, its right taken since")
            << "access list" << "step:rename:2" << "its account, its right taken";
        QTest::newRow("group member (2775, umask 002), cut off at rename:2, opened by its account")
            << "group member" << "step:rename:2" << "its account";
    }

    void cutOffSaveOfAnAccountWithOtherRights()
    {
        QFETCH(QString, right);
        QFETCH(QString, cutAt);
        QFETCH(QString, opener);
        // The folder's owner, the saving account, and a group that no account lists.
        const uid_t owner = 65533;
        const uid_t saver = kytest::kOtherAccount;
        const gid_t saverGroup = kytest::kOtherAccountGroup;
        const gid_t loginGroup = 65530;
        QStringList account{QStringLiteral("--reuid=%1").arg(saver), QStringLiteral("--regid=%1").arg(saverGroup)};
        account << (right == QLatin1String("process group") ? QStringLiteral("--groups=%1").arg(loginGroup)
                                                             : QStringLiteral("--clear-groups"));
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        const QStringList files = QDir(folder).entryList(QDir::Files);
        std::vector<gid_t> groups;
        if (right == QLatin1String("access list")) {
            QVERIFY(chownPath(folder, owner, owner));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            if (!kytest::setAccessList(folder, "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x"))
                QSKIP("the file system keeps no access control lists");
            for (const QString &name : files) {
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, owner, owner));
                QVERIFY(kytest::setAccessList(folder + QLatin1Char('/') + name, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--"));
            }
        } else {
            const gid_t group = right == QLatin1String("process group") ? loginGroup : saverGroup;
            if (group == loginGroup)
                groups.push_back(loginGroup);
            QVERIFY(chownPath(folder, owner, group));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), right == QLatin1String("group member") ? 02775 : 0775) == 0);
            for (const QString &name : files) {
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, owner, group));
                QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0664) == 0);
            }
        }
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kOld));

        // The save, made and cut off by the account itself.
        const mode_t umask = ::umask(right == QLatin1String("group member") ? 002 : 022);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        const ProbeRun cut = runProbe(folder, QStringLiteral("-"), kNew, 3, cutAt, account);
        ::umask(umask);
        QVERIFY2(cut.killed, qPrintable(QStringLiteral("not cut off: ") + cut.out));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(QFileInfo::exists(staging + QLatin1Char('/') + KySaveJournal::kFileName));
        QCOMPARE(QFileInfo(staging).ownerId(), saver);
        if (right == QLatin1String("group member"))
            QCOMPARE(QFileInfo(staging).groupId(), saverGroup);

        if (opener == QLatin1String("its account, its right taken")) {
            QVERIFY(kytest::setAccessList(folder, "u::rwx,u:65534:r-x,g::r-x,m::r-x,o::r-x"));
            const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
            const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);
            KyCaptureSave::Finding finding;
            KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
            QVERIFY(kytest::runAsAccount(saver, saverGroup, groups,
                                         [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); }));
            // The system refused the rename: the save is the account's own, not another's.
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kRefusedRename);
            if (cutAt == QLatin1String("step:journal:1")) {
                // Nothing of it was in place: the open takes it back, as the save would have, and
                // the capture is whole, as it was before it.
                QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
                QVERIFY(finding.takenBack);
                QCOMPARE(visibleFiles(folder), visibleBefore);
                QVERIFY(!QFileInfo::exists(staging + QLatin1Char('/') + KySaveJournal::kFileName));
                return;
            }
            // Part of it was: the journal stays, with everything else.
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
            QVERIFY(!finding.takenBack);
            QCOMPARE(kytest::filesBelow(folder), before);
            return;
        }
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Unfinished;
        if (opener == QLatin1String("the superuser"))
            recovery = KyCaptureSave::Recover(folder);
        else
            QVERIFY(kytest::runAsAccount(saver, saverGroup, groups, [&] { recovery = KyCaptureSave::Recover(folder); }));
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        const QStringList saved = commentsIn(folder);
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved, allSay(saved, kNew));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The staging folder is its saver's alone to change: nobody else may add a file to it, take a
    // staged file, the journal or the record out of it, or move it into another folder, however
    // the capture folder lets others write (its mode, an access list, a default list that would
    // give every folder made there more). Whoever may read the capture folder may read it, also
    // its owner where the saver is another account, and no group but the capture folder's gets
    // more than everybody does: an entry of the capture folder's mode or list speaks of its owner
    // and group, not of the saver and the saver's group. The save goes in.
    void stagingFolderIsItsSaversAlone_data()
    {
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("accessList"); // empty: none
        QTest::addColumn<QString>("defaultList");
        QTest::addColumn<uint>("saverGroup"); // its primary group; it is a member of kLab too where
        QTest::addColumn<bool>("saverInLab");   // this says so
        QTest::addColumn<uint>("otherGroup"); // the other account's (primary) group
        QTest::addColumn<bool>("otherReads"); // the other account may list the staging folder
        QTest::addColumn<uint>("stagingGroup");
        const uint saver = kSaver;
        const uint other = kytest::kOtherAccount;
        const uint lab = kLab;
        const uint staff = kStaff;
        QTest::newRow("a group folder of another group than the saver's, a member of the saver's group")
            << 0u << lab << 0775 << QString() << QString() << staff << true << staff << true << lab;
        QTest::newRow("the saver's own folder of a group it is no member of, a member of the saver's group")
            << saver << lab << 0775 << QString() << QString() << staff << false << staff << true << staff;
        QTest::newRow("the same, the folder closed to everybody else, a member of the folder's group")
            << saver << lab << 0770 << QString() << QString() << staff << false << lab << true << staff;
        QTest::newRow("the same, a member of the saver's group")
            << saver << lab << 0770 << QString() << QString() << staff << false << staff << false << staff;
        QTest::newRow("a private folder shared with the saver through an access list, its owner")
            << other << other << 0700 << "u::rwx,u:65533:rwx,g::---,m::rwx,o::---" << QString() << staff << false << other
            << true << staff;
        QTest::newRow("a folder of another account that only an access list lets the saver write, its owner")
            << other << other << 0555 << "u::r-x,u:65533:rwx,g::r-x,m::rwx,o::r-x" << QString() << staff << false << other
            << true << staff;
        QTest::newRow("an access list that takes write away from an account")
            << 0u << lab << 0777 << "u::rwx,u:65534:r-x,g::rwx,m::rwx,o::rwx" << QString() << staff << true << other << true
            << lab;
        QTest::newRow("a default list that gives an account write in every folder made there")
            << 0u << lab << 0775 << QString() << "u::rwx,u:65534:rwx,g::rwx,m::rwx,o::r-x" << staff << true << other << true
            << lab;
        QTest::newRow("a shared folder with the sticky bit") << 0u << 0u << 01777 << QString() << QString() << staff << false
                                                             << other << true << staff;
        QTest::newRow("a folder anybody may write") << 0u << 0u << 0777 << QString() << QString() << staff << false << other
                                                    << true << staff;
    }

    void stagingFolderIsItsSaversAlone()
    {
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(QString, accessList);
        QFETCH(QString, defaultList);
        QFETCH(uint, saverGroup);
        QFETCH(bool, saverInLab);
        QFETCH(uint, otherGroup);
        QFETCH(bool, otherReads);
        QFETCH(uint, stagingGroup);
        if (::geteuid() != 0)
            QSKIP("other accounts' saves and writes need root to try");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        // The saver's own file: in a shared folder with the sticky bit, nobody else's is its to replace.
        QVERIFY(chownPath(folder + QStringLiteral("/X.tif"), kSaver, kStaff));
        QVERIFY(chownPath(folder, folderOwner, folderGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        if ((!accessList.isEmpty() && !kytest::setAccessList(folder, accessList.toLatin1().constData()))
            || (!defaultList.isEmpty() && !kytest::setAccessList(folder, defaultList.toLatin1().constData(), true)))
            QSKIP("the file system keeps no access control lists");
        // Another capture folder that anybody may write, where the staging folder could be moved.
        const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0777) == 0);
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const std::vector<gid_t> saverGroups = saverInLab ? std::vector<gid_t>{kLab} : std::vector<gid_t>{};

        // The save runs on threads of the saver's, with a umask that takes nothing away.
        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        KyCaptureSave save(folder);
        bool staged = false;
        QString stagingList;
        gid_t stagingGroupSeen = gid_t(-1);
        QVERIFY(kytest::runAsAccount(kSaver, saverGroup, saverGroups, [&] {
            staged = save.start() == KyCaptureSave::kStarted
                     && kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new");
            stagingList = kytest::accessListOf(staging);
            struct stat status {};
            if (::stat(QFile::encodeName(staging).constData(), &status) == 0)
                stagingGroupSeen = status.st_gid;
        }));
        QVERIFY(staged);
        QCOMPARE(uint(stagingGroupSeen), stagingGroup);
        // No entry but its owner's may write.
        for (const QString &entry : stagingList.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!entry.startsWith(QLatin1String("user::")))
                QVERIFY2(!entry.section(QLatin1Char(':'), -1).contains(QLatin1Char('w')), qPrintable(stagingList));
        }
        // What the other account manages to do to it; each would be the save's undoing.
        QStringList done;
        bool read = false;
        QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, otherGroup, [&] {
            const auto path = [](const QString &inPath) { return QFile::encodeName(inPath); };
            const int made = ::open(path(staging + QStringLiteral("/theirs.tif")).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (made >= 0) {
                ::close(made);
                done << QStringLiteral("added a file");
            }
            if (::rename(path(staging + QStringLiteral("/X.tif")).constData(), path(elsewhere + QStringLiteral("/X.tif")).constData()) == 0)
                done << QStringLiteral("renamed a staged file out");
            if (::unlink(path(staging + QLatin1Char('/') + KyStagingRecord::kFileName).constData()) == 0)
                done << QStringLiteral("removed the record");
            if (::rename(path(staging).constData(), path(elsewhere + QStringLiteral("/.ky-saving")).constData()) == 0)
                done << QStringLiteral("moved the staging folder");
            read = QDir(staging).entryList(QDir::Files).contains(QStringLiteral("X.tif"));
        }));
        bool installed = false;
        QVERIFY(kytest::runAsAccount(kSaver, saverGroup, saverGroups, [&] { installed = save.install(); }));
        QCOMPARE(done, QStringList());
        QCOMPARE(read, otherReads);
        QVERIFY(installed);
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X.tif")), QByteArray("new"));
        QCOMPARE(leftoversIn(folder), QStringList());
        QCOMPARE(QFileInfo(folder + QStringLiteral("/X.tif")).ownerId(), kSaver);
    }

    // Whose a cut-off save is decides who carries it out: the opening account's own where its
    // staging folder is that account's, or where the file system shows that it keeps no entry's
    // maker as owner (an exFAT stick mounted for every account, where whoever opens the capture
    // finishes the save as its saver would). Never from a mode that another account can set: a
    // colleague who saves a copy of a person's capture, cut off, opens its staging folder to
    // everybody and moves it into the person's shared folder (a new name there, which the sticky
    // bit allows, where it refuses the colleague's rename over the person's image) has that save
    // reported at the person's open, and at the superuser's too, as the colleague could not have
    // made its changes itself. The capture stays the person's, as it was, and none of its files is
    // said to be that save's, even where the copy's save had renamed some of its files into the
    // copy. Inside a user namespace that does not show the person's own account (one that maps
    // nothing, or maps the person to the overflow id, as a sandbox that runs a user as "nobody"
    // does), every account it leaves out shows as that same id: no staging folder is known for the
    // person's own there, so the colleague's save is reported as it is outside, and so is the
    // person's own (whose it is cannot be told), for the person's open outside to finish.
    void whoseCutOffSaveItIs_data()
    {
        QTest::addColumn<QString>("fileSystem"); // "temporary folder", "tmpfs", "exFAT for every account"
        QTest::addColumn<QString>("save"); // "own", "colleague's" (moved in), "colleague's, partly in the copy"
        QTest::addColumn<QString>("opener"); // "owner", "colleague", "superuser", or the owner in a
                                             // namespace: "owner, mapped nowhere", "owner as the overflow id"
        QTest::addColumn<bool>("finished");
        for (const char *fileSystem : {"temporary folder", "tmpfs"}) {
            for (const char *opener : {"owner", "superuser"}) {
                QTest::addRow("the owner's own save, the %s's file system, opened by the %s", fileSystem, opener)
                    << fileSystem << "own" << opener << true;
                QTest::addRow("a colleague's save moved in, open to all, the %s's file system, opened by the %s",
                              fileSystem, opener)
                    << fileSystem << "colleague's" << opener << false;
            }
        }
        QTest::newRow("a colleague's save moved in, one of its files renamed into the copy, opened by the owner")
            << "temporary folder" << "colleague's, partly in the copy" << "owner" << false;
        // Its group and set-group bit are any member's to set: they tell nothing of whose it is.
        QTest::newRow("a colleague's save moved in, its staging folder set-group to the owner's group, opened by the owner")
            << "temporary folder" << "colleague's, the owner's group" << "owner" << false;
        for (const char *opener : {"owner, mapped nowhere", "owner as the overflow id"}) {
            QTest::addRow("a colleague's save moved in, opened by the %s in a user namespace", opener)
                << "temporary folder" << "colleague's" << opener << false;
            QTest::addRow("the owner's own save, opened by the %s in a user namespace", opener)
                << "temporary folder" << "own" << opener << false;
        }
        for (const char *opener : {"owner", "colleague", "superuser"})
            QTest::addRow("the owner's own save on an exFAT stick mounted for every account, opened by the %s", opener)
                << "exFAT for every account" << "own" << opener << true;
        // The stick's one owner is an account the namespace leaves out: every entry shows the same
        // id, and owners tell nothing there, of whose journal it is neither.
        QTest::newRow("the same, opened by the owner in a user namespace that maps it alone")
            << "exFAT for every account" << "own" << "owner, mapped alone" << true;
        // What an open cut off while it looked at whose the save is left there.
        QTest::newRow("the same, the entry of an open cut off in its staging folder, opened by the colleague")
            << "exFAT for every account, an open's entry left" << "own" << "colleague" << true;
    }

    void whoseCutOffSaveItIs()
    {
        QFETCH(QString, fileSystem);
        QFETCH(QString, save);
        QFETCH(QString, opener);
        QFETCH(bool, finished);
        const bool colleagues = save != QLatin1String("own");
        const QStringList ownerAccount{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"),
                                       QStringLiteral("--clear-groups")};
        const QStringList colleagueAccount{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                           QStringLiteral("--clear-groups")};
        // The owner in a user namespace of its own that maps nothing (unshare's first process), or
        // its own ids alone.
        const QStringList ownerMappedNowhere =
            ownerAccount + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("--user")};
        const QStringList ownerMappedAlone = ownerMappedNowhere + QStringList{QStringLiteral("--map-current-user")};
        for (const QStringList &account : {ownerAccount, colleagueAccount, ownerMappedNowhere, ownerMappedAlone}) {
            if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
                QSKIP(qPrintable(why));
        }
        QTemporaryDir temp;
        std::optional<kytest::TmpfsMount> tmpfs;
        std::optional<kytest::ExfatVolume> exfat;
        QString root = temp.path();
        if (fileSystem == QLatin1String("tmpfs")) {
            tmpfs.emplace(65536);
            if (!tmpfs->isMounted())
                QSKIP("no tmpfs can be mounted here");
            root = tmpfs->path();
        } else if (fileSystem.startsWith(QLatin1String("exFAT"))) {
            exfat.emplace(QStringLiteral("allow_other,umask=0"));
            if (!exfat->isMounted())
                QSKIP(qPrintable(exfat->skipReason()));
            root = exfat->path();
        }
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0 || exfat);
        const QString folder = savedCapture(root + QStringLiteral("/in"));
        QVERIFY(!folder.isEmpty());
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        QVERIFY(names.size() >= 4);
        if (!exfat) {
            // A shared folder with the sticky bit, the capture's files the owner's.
            QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/in")).constData(), 0755) == 0);
            for (const QString &name : names)
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kStaff));
            QVERIFY(chownPath(folder, 0, 0));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        }
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        if (!colleagues) {
            QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:journal:1"), ownerAccount).killed);
            if (fileSystem.endsWith(QLatin1String("left")))
                QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + KyCutOffSave::kOwnerProbeName, QByteArray()));
        } else {
            // The colleague's copy of the capture, in a folder of its own.
            const QString theirs = root + QStringLiteral("/theirs");
            const QString copy = theirs + QLatin1Char('/') + QFileInfo(folder).fileName();
            QVERIFY(QDir().mkpath(copy));
            for (const QString &name : names) {
                QVERIFY(QFile::copy(folder + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
                QVERIFY(chownPath(copy + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
            }
            for (const QString &path : {theirs, copy})
                QVERIFY(chownPath(path, kytest::kOtherAccount, kytest::kOtherAccountGroup));
            const QString cutOffAt = save.endsWith(QLatin1String("copy")) ? QStringLiteral("step:rename:1")
                                                                           : QStringLiteral("step:journal:1");
            QVERIFY(runProbe(copy, QStringLiteral("-"), kNew, 3, cutOffAt, colleagueAccount).killed);
            QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(copy) + QStringLiteral("/journal")));
            bool replacedImage = true;
            bool movedIn = false;
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, [&] {
                const QByteArray from = QFile::encodeName(KyCaptureSave::StagingFolderIn(copy));
                const QString image = QLatin1Char('/') + names.first();
                replacedImage = renameOver(copy + image, folder + image);
                movedIn = ::chmod(from.constData(), 0777) == 0
                          && ::rename(from.constData(), QFile::encodeName(staging).constData()) == 0;
            }));
            QVERIFY(!replacedImage);
            QVERIFY(movedIn);
            if (save.endsWith(QLatin1String("group"))) {
                QVERIFY(chownPath(staging, kytest::kOtherAccount, kStaff));
                QVERIFY(::chmod(QFile::encodeName(staging).constData(), 02777) == 0);
            }
        }
        const QMap<QString, QByteArray> before = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
        const auto open = [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); };
        if (opener == QLatin1String("superuser")) {
            open();
        } else if (opener == QLatin1String("owner")) {
            QVERIFY(kytest::runAsAccount(kSaver, kStaff, open));
        } else if (opener.startsWith(QLatin1String("owner"))) {
            // The open of a process of its own in the namespace: what it found is all it tells.
            const QString recover = QStringLiteral("recover:64");
            const ProbeRun run =
                opener.endsWith(QLatin1String("nowhere"))
                    ? runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, recover, ownerMappedNowhere)
                : opener.endsWith(QLatin1String("alone"))
                    ? runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, recover, ownerMappedAlone)
                    : runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, recover, ownerAccount,
                               UserNamespaceMaps{"65534 65533 1\n", "65534 1002 1\n"});
            if (run.out.startsWith(QLatin1String("<no user namespace")))
                QSKIP("no user namespace with these maps can be made here");
            QVERIFY2(run.out.startsWith(QLatin1String("finding ")), qPrintable(run.out));
            finding.kind = KyCaptureSave::Finding::Kind(run.out.section(QLatin1Char(' '), 1, 1).toInt());
            recovery = finding.kind == KyCaptureSave::Finding::kNone ? KyCaptureSave::kRecovery_Clean
                                                                     : KyCaptureSave::kRecovery_Unfinished;
            // Its account, and whether it could finish the save, are not known there: never
            // "nobody", never that it cannot.
            if (!finished)
                QCOMPARE(run.out.section(QLatin1Char(' '), 3),
                         QStringLiteral("%1 \"\"").arg(int(KyCaptureSave::Finding::kNotKnown)));
        } else {
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, open));
        }
        if (finished) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
            const QStringList comments = commentsIn(folder);
            QVERIFY(comments.size() >= 4);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kAnotherAccountsSave);
        QCOMPARE(finding.byAdministrator, opener == QLatin1String("superuser"));
        if (finding.byAdministrator)
            QCOMPARE(finding.accountFinishes, KyCaptureSave::Finding::kCannotFinish);
        // None of the person's files is that save's: what the copy's save renamed went into the copy.
        if (opener == QLatin1String("owner")) {
            QVERIFY(finding.progressKnown);
            QVERIFY(!finding.partlyDone);
        }
        QCOMPARE(visibleFiles(folder), before);
        for (const QString &name : names)
            QCOMPARE(QFileInfo(folder + QLatin1Char('/') + name).ownerId(), uint(kSaver));
    }

    // On a file system that keeps one owner for every entry, owners tell nothing of whose a save
    // is, and an open carries out the save it finds there as its own (where the namespace does not
    // show that one owner, it takes no journal's owner for another's either). A colleague who
    // mounts such a file system of its own at the staging folder's name in a person's shared
    // folder, holding a cut-off save of a copy of the person's capture, gets nothing in: the
    // renames cross file systems and are refused before any is done, and the person's files stay
    // theirs, as they were.
    void stagingFolderOnAFileSystemOfItsOwn_data()
    {
        QTest::addColumn<bool>("inNamespace"); // the person opens in a namespace that maps it alone
        QTest::newRow("opened by the person") << false;
        QTest::newRow("opened by the person in a user namespace that maps it alone") << true;
    }

    void stagingFolderOnAFileSystemOfItsOwn()
    {
        QFETCH(bool, inNamespace);
        const QStringList mappedAlone{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"),
                                      QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/unshare"),
                                      QStringLiteral("--user"), QStringLiteral("--map-current-user")};
        if (const QString why = whyProbeCannotRunAs(mappedAlone); !why.isEmpty())
            QSKIP(qPrintable(why));
        kytest::ExfatVolume exfat(QStringLiteral("allow_other,umask=0"));
        if (!exfat.isMounted())
            QSKIP(qPrintable(exfat.skipReason()));
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        // The colleague's file system holds the save; its mount point is the colleague's folder.
        for (const QString &name : QDir(staging).entryList(QDir::Files)) {
            QVERIFY(QFile::copy(staging + QLatin1Char('/') + name, exfat.path() + QLatin1Char('/') + name));
            QVERIFY(QFile::remove(staging + QLatin1Char('/') + name));
        }
        QVERIFY(chownPath(staging, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kStaff));
        QVERIFY(chownPath(folder, 0, 0));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const kytest::BindMount mounted(exfat.path(), staging);
        if (!mounted.isMounted())
            QSKIP(qPrintable(mounted.skipReason()));
        const QMap<QString, QByteArray> before = visibleFiles(folder);

        if (inNamespace) {
            const ProbeRun run =
                runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("recover:64"), mappedAlone);
            QVERIFY2(run.out.startsWith(QLatin1String("finding ")), qPrintable(run.out));
        } else {
            QVERIFY(kytest::runAsAccount(kSaver, kStaff, [&] { KyCaptureSave::Recover(folder); }));
        }
        QCOMPARE(visibleFiles(folder), before);
        for (const QString &name : before.keys())
            QCOMPARE(QFileInfo(folder + QLatin1Char('/') + name).ownerId(), uint(kSaver));
    }

    // Another account's cut-off save, opened by an account that is not the superuser: nobody but
    // its saver may rename out of its staging folder, so the open carries nothing of it out, and
    // says whose it is and, where its journal can be read, whether part of it is in place already.
    // A staging folder or journal the opener cannot read is such a save too, never nothing. One
    // cut off before its journal changed nothing: the capture is whole. Its account is said to
    // finish it only where the capture folder shows that it could: not where another account's
    // file is in its way in a shared folder with the sticky bit (its own open then takes it back),
    // nor where that cannot be told.
    void cutOffSaveOpenedByAnotherAccount_data()
    {
        QTest::addColumn<int>("stagingMode");
        QTest::addColumn<int>("journalMode"); // -1: cut off before its journal, -2: no journal of the program
        QTest::addColumn<bool>("imageInPlace");
        QTest::addColumn<bool>("progressKnown");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("openersFolder"); // the capture folder is the opener's, else root's
        QTest::addColumn<int>("finisher");
        QTest::addColumn<bool>("openerMayRemove"); // the staging folder with what it holds
        const int can = KyCaptureSave::Finding::kCanFinish;
        const int notKnown = KyCaptureSave::Finding::kNotKnown;
        const int cannot = KyCaptureSave::Finding::kCannotFinish;
        QTest::newRow("its staging folder open to reading") << 0755 << 0644 << false << true << 0777 << false << can << false;
        QTest::newRow("the same, its image in place already") << 0755 << 0644 << true << true << 0777 << false << can << false;
        QTest::newRow("its staging folder closed to the opener")
            << 0700 << 0644 << false << false << 0777 << false << notKnown << false;
        QTest::newRow("its journal closed to the opener") << 0755 << 0600 << true << false << 0777 << false << notKnown << false;
        QTest::newRow("cut off before its journal") << 0755 << -1 << false << true << 0777 << false << notKnown << false;
        QTest::newRow("its journal no journal of the program")
            << 0755 << -2 << false << false << 0777 << false << notKnown << false;
        QTest::newRow("its staging folder open to all") << 0777 << 0644 << false << true << 0777 << false << can << true;
        // Nobody's open finishes it, an administrator's neither; whether the opener may remove it
        // is the folders' to say.
        QTest::newRow("a shared folder with the sticky bit, another account's file in its way")
            << 0755 << 0644 << false << true << 01777 << false << cannot << false;
        QTest::newRow("the same, its staging folder open to all")
            << 0777 << 0644 << false << true << 01777 << false << cannot << false;
        QTest::newRow("the opener's own folder with the sticky bit, the staging folder open to all")
            << 0777 << 0644 << false << true << 01777 << true << cannot << true;
        QTest::newRow("the opener's own folder with the sticky bit, the staging folder open to reading")
            << 0755 << 0644 << false << true << 01777 << true << cannot << false;
    }

    void cutOffSaveOpenedByAnotherAccount()
    {
        QFETCH(int, stagingMode);
        QFETCH(int, journalMode);
        QFETCH(bool, imageInPlace);
        QFETCH(bool, progressKnown);
        QFETCH(int, folderMode);
        QFETCH(bool, openersFolder);
        QFETCH(int, finisher);
        QFETCH(bool, openerMayRemove);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        if (openersFolder)
            QVERIFY(chownPath(folder, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        if (journalMode == -1)
            QVERIFY(QFile::remove(staging + QStringLiteral("/journal")));
        if (journalMode == -2)
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal"), "not a journal"));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        for (const QString &entry : kytest::treeOf(staging))
            QVERIFY(chownPath(staging + QLatin1Char('/') + entry, kSaver, kSaver));
        QVERIFY(chownPath(staging, kSaver, kSaver));
        if (journalMode >= 0)
            QVERIFY(::chmod(QFile::encodeName(staging + QStringLiteral("/journal")).constData(), mode_t(journalMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(staging).constData(), mode_t(stagingMode)) == 0);
        // A folder the opener may write: without the sticky bit the folder alone keeps it from
        // nothing; with it, the capture's files (the superuser's) are in the saver's way.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
        QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup,
                                     [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); }));
        QCOMPARE(kytest::filesBelow(folder), before);
        if (journalMode == -1) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kAnotherAccountsSave);
        QCOMPARE(finding.entry, staging);
        const passwd *account = ::getpwuid(kSaver);
        QCOMPARE(finding.account, account ? QString::fromLocal8Bit(account->pw_name) : QString::number(kSaver));
        QCOMPARE(finding.progressKnown, progressKnown);
        if (progressKnown)
            QCOMPARE(finding.partlyDone, imageInPlace);
        QCOMPARE(int(finding.accountFinishes), finisher);
        QCOMPARE(finding.openerMayRemove, openerMayRemove);
        QVERIFY(!finding.byAdministrator);
        if (finisher == KyCaptureSave::Finding::kCannotFinish) {
            QCOMPARE(finding.inTheWay, QStringLiteral("cap.tif"));
            QCOMPARE(finding.inTheWayOwner, QStringLiteral("root"));
        }
        // Its own account finishes it where it can; takes it back where it cannot and nothing of
        // it is in place; and finds a journal that is none for what it is.
        KyCaptureSave::Finding own;
        QVERIFY(kytest::runAsAccount(kSaver, kSaver,
                                     [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &own); }));
        if (journalMode == -2) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
            QCOMPARE(own.kind, KyCaptureSave::Finding::kForeignJournal);
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        QCOMPARE(own.takenBack, finisher == KyCaptureSave::Finding::kCannotFinish);
        const QMap<QString, QByteArray> saved{{QStringLiteral("cap.jpg"), "new b"}, {QStringLiteral("cap.tif"), "new a"}};
        QCOMPARE(visibleFiles(folder), own.takenBack ? visibleBefore : saved);
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // A save the system would refuse leaves nothing behind. In a shared folder with the sticky
    // bit, where only a file's owner may replace or remove it, another account's file the save
    // would replace or remove is found before its journal is committed, and named with its owner
    // (one that cannot be looked at there is refused as such);
    // a refusal nothing foresaw (a file made immutable after the save looked) that comes before
    // anything is in place takes the save back. Either way the capture is as it was, nothing of the save is left, and the next
    // save of an account that may make it goes in.
    void refusedSaveLeavesNothing_data()
    {
        QTest::addColumn<QString>("refused"); // "another's file", "another's report", "unseen", "immutable",
                                              // "append-only image", "append-only report", "immutable report"
        QTest::addColumn<QString>("obstacle"); // the entry named, empty: none
        QTest::addColumn<int>("obstacleKind");
        QTest::addColumn<int>("journals");     // journals committed
        const int others = KySaveObstacle::kOthersEntry;
        const int notReplaceable = KySaveObstacle::kNotReplaceable;
        QTest::newRow("another account's file it would replace, a shared folder with the sticky bit")
            << "another's file" << "X-Blue.tif" << others << 0;
        QTest::newRow("another account's report it would remove, a shared folder with the sticky bit")
            << "another's report" << "X.csv" << others << 0;
        QTest::newRow("a file that cannot be looked at, a shared folder with the sticky bit")
            << "unseen" << "X-Green.tif" << int(KySaveObstacle::kNotAFile) << 0;
        QTest::newRow("a file made immutable after the last look, its first rename refused")
            << "immutable" << "X-Blue.tif" << notReplaceable << 1;
        // The system lets nobody replace or remove such a file, the superuser neither, whatever its
        // rights: known before anything changes, as a file of another account is.
        QTest::newRow("an append-only image it would replace")
            << "append-only image" << "X-Blue.tif" << notReplaceable << 0;
        QTest::newRow("an append-only report it would remove")
            << "append-only report" << "X.csv" << int(KySaveObstacle::kNotRemovable) << 0;
        QTest::newRow("an immutable report it would remove")
            << "immutable report" << "X.csv" << int(KySaveObstacle::kNotRemovable) << 0;
    }

    void refusedSaveLeavesNothing()
    {
        QFETCH(QString, refused);
        QFETCH(QString, obstacle);
        QFETCH(int, obstacleKind);
        QFETCH(int, journals);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        const QStringList images{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")};
        for (const QString &name : images + QStringList{QStringLiteral("X.csv")}) {
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
            QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0666) == 0);
            // The saver's own images where the report is what it may not touch, all its own files
            // where one cannot be looked at.
            if ((refused == QLatin1String("another's report") && name != QLatin1String("X.csv"))
                || refused == QLatin1String("unseen"))
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        static QByteArray s_immutable;
        s_immutable = refused == QLatin1String("immutable") ? QFile::encodeName(folder + QStringLiteral("/X-Blue.tif"))
                                                            : QByteArray();
        if (!s_immutable.isEmpty()) {
            if (!kytest::setImmutable(s_immutable, true))
                QSKIP("the file system keeps no immutable files");
            QVERIFY(kytest::setImmutable(s_immutable, false));
        }
        const auto mutableAgain = qScopeGuard([] {
            if (!s_immutable.isEmpty())
                kytest::setImmutable(s_immutable, false);
        });
        // Flagged before the save begins.
        const bool appendOnly = refused.startsWith(QLatin1String("append-only"));
        const QByteArray flagged =
            !appendOnly && refused != QLatin1String("immutable report") ? QByteArray()
            : refused.endsWith(QLatin1String("image"))                  ? QFile::encodeName(folder + QStringLiteral("/X-Blue.tif"))
                                                                        : QFile::encodeName(folder + QStringLiteral("/X.csv"));
        const int flag = appendOnly ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (!flagged.isEmpty() && !kytest::setFileFlag(flagged, flag, true))
            QSKIP("the file system keeps no such file attribute");
        const auto unflag = qScopeGuard([&flagged, flag] {
            if (!flagged.isEmpty())
                kytest::setFileFlag(flagged, flag, false);
        });
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        static int s_journals;
        s_journals = 0;
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_JournalWritten && !s_immutable.isEmpty() && s_journals == 0)
                kytest::setImmutable(s_immutable, true);
            if (inStep == KyCaptureSave::kStep_Journal)
                ++s_journals;
        });
        const auto restoreStep = qScopeGuard([previousStep] { KyCaptureSave::SetStepHook(previousStep); });

        // The superuser saves where the immutable file stops it; another account where the
        // folder's owners do.
        const auto save = [&folder, &images](const QByteArray &inBytes, KySaveObstacle &outObstacle, int &outError) {
            KyCaptureSave save(folder);
            bool saved = save.start() == KyCaptureSave::kStarted;
            for (const QString &name : images)
                saved = saved && kytest::stageBytes(save, folder + QLatin1Char('/') + name, inBytes);
            save.removeOnInstall(folder + QStringLiteral("/X.csv"));
            FileUtility::TakeWriteError();
            saved = saved && save.install();
            outError = FileUtility::TakeWriteError();
            outObstacle = save.obstacle();
            return saved;
        };
        // The capture folder's picture cannot be looked at; the staged one can.
        static ino_t s_captureFolder;
        s_captureFolder = ino_t(platform::fileInode(folder));
        std::optional<platform::FolderHandle::StatCall> previousStat;
        if (refused == QLatin1String("unseen"))
            previousStat = platform::FolderHandle::SetStatCall([](int inFd, const char *inName, struct stat *outStatus, int inFlags) {
                struct stat folderStatus {};
                if (std::strcmp(inName, "X-Green.tif") == 0 && ::fstat(inFd, &folderStatus) == 0
                    && folderStatus.st_ino == s_captureFolder) {
                    errno = EIO;
                    return -1;
                }
                return ::fstatat(inFd, inName, outStatus, inFlags);
            });
        const auto restoreStat = qScopeGuard([&previousStat] {
            if (previousStat)
                platform::FolderHandle::SetStatCall(*previousStat);
        });
        bool saved = true;
        KySaveObstacle found;
        int error = 0;
        if (refused == QLatin1String("immutable") || !flagged.isEmpty())
            saved = save("new", found, error);
        else
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup,
                                         [&] { saved = save("new", found, error); }));
        if (previousStat)
            platform::FolderHandle::SetStatCall(*std::exchange(previousStat, std::nullopt));
        QVERIFY(!saved);
        QCOMPARE(s_journals, journals);
        QCOMPARE(kytest::filesBelow(folder), before);
        QCOMPARE(leftoversIn(folder), QStringList());
        if (obstacle.isEmpty()) {
            QVERIFY(found.isEmpty());
            QCOMPARE(error, EPERM);
        } else {
            QCOMPARE(int(found.kind()), obstacleKind);
            QCOMPARE(found.name(), obstacle);
            if (obstacleKind == KySaveObstacle::kOthersEntry)
                QCOMPARE(found.content(), QStringLiteral("root"));
            if (obstacleKind == KySaveObstacle::kNotReplaceable || obstacleKind == KySaveObstacle::kNotRemovable)
                QCOMPARE(found.error(), EPERM);
        }
        // The files' owner saves next, and the save goes in.
        if (!s_immutable.isEmpty())
            QVERIFY(kytest::setImmutable(s_immutable, false));
        if (!flagged.isEmpty())
            QVERIFY(kytest::setFileFlag(flagged, flag, false));
        s_immutable.clear();
        QVERIFY(save("newer", found, error));
        for (const QString &name : images)
            QCOMPARE(kytest::readBytes(folder + QLatin1Char('/') + name), QByteArray("newer"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/X.csv")));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The saver's own open of its cut-off save goes as the save would have: what the system is
    // known to refuse (in a shared folder with the sticky bit, another account's file, also one put
    // at a name the save adds) is found before the first rename, and a refusal while nothing of the
    // save is in place takes the save back, so that the capture stays whole, as it was before it,
    // and the open says what refused it. Once some of it is in place, before the open or by it,
    // the journal stays with everything else, and the open after the refusal is gone finishes it.
    void cutOffSaveRefusedAtItsOwnOpen_data()
    {
        QTest::addColumn<QString>("refusal"); // "another's file" at the picture the save adds, or
                                              // "immutable image", "immutable picture",
                                              // "append-only picture", "immutable report"
        QTest::addColumn<bool>("imageInPlace"); // cut off after its image's rename
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("takenBack");
        const int others = KyCaptureSave::Finding::kOthersEntry;
        const int refused = KyCaptureSave::Finding::kRefusedRename;
        QTest::newRow("another account's file at a name the save adds, a shared folder with the sticky bit")
            << "another's file" << false << others << "cap.jpg" << true;
        QTest::newRow("the same, cut off after its image was in place")
            << "another's file" << true << others << "cap.jpg" << false;
        // A file the system lets nobody change is known before the first rename, wherever it
        // comes in the save: the open says so, with the system's reason.
        QTest::newRow("an immutable file its first rename replaces") << "immutable image" << false << refused << "cap.tif" << true;
        QTest::newRow("an immutable file its second rename replaces")
            << "immutable picture" << false << refused << "cap.jpg" << true;
        QTest::newRow("an append-only file its second rename replaces")
            << "append-only picture" << false << refused << "cap.jpg" << true;
        QTest::newRow("an immutable report it removes")
            << "immutable report" << false << int(KyCaptureSave::Finding::kRefusedRemoval) << "cap.csv" << true;
        QTest::newRow("an immutable file, cut off after its image was in place")
            << "immutable picture" << true << refused << "cap.jpg" << false;
    }

    void cutOffSaveRefusedAtItsOwnOpen()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, imageInPlace);
        QFETCH(int, kind);
        QFETCH(QString, entry);
        QFETCH(bool, takenBack);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const QString journal = staging + QLatin1Char('/') + KySaveJournal::kFileName;
        QVERIFY(writeCutOffSave(folder));
        const bool othersFile = refusal == QLatin1String("another's file");
        // The save adds the picture the capture has not had.
        if (othersFile)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.jpg")));
        for (const QString &name : kytest::treeOf(folder))
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kSaver));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        if (othersFile) {
            QVERIFY(kytest::writeBytes(folder + QStringLiteral("/cap.jpg"), "theirs"));
            QVERIFY(chownPath(folder + QStringLiteral("/cap.jpg"), kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), othersFile ? 01777 : 0777) == 0);
        const QString flaggedName = refusal.endsWith(QLatin1String("image"))    ? QStringLiteral("/cap.tif")
                                    : refusal.endsWith(QLatin1String("report")) ? QStringLiteral("/cap.csv")
                                                                                : QStringLiteral("/cap.jpg");
        const QByteArray immutable = othersFile ? QByteArray() : QFile::encodeName(folder + flaggedName);
        const int flag = refusal.startsWith(QLatin1String("append-only")) ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (!immutable.isEmpty() && !kytest::setFileFlag(immutable, flag, true))
            QSKIP("the file system keeps no such file attribute");
        const auto mutableAgain = qScopeGuard([&immutable, flag] {
            if (!immutable.isEmpty())
                kytest::setFileFlag(immutable, flag, false);
        });
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
        QVERIFY(kytest::runAsAccount(kSaver, kSaver,
                                     [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); }));
        QCOMPARE(int(finding.kind), kind);
        QCOMPARE(finding.entry, entry);
        QCOMPARE(finding.takenBack, takenBack);
        if (!othersFile)
            QCOMPARE(finding.error, EPERM);
        if (othersFile) {
            const passwd *account = ::getpwuid(kytest::kOtherAccount);
            QCOMPARE(finding.account,
                     account ? QString::fromLocal8Bit(account->pw_name) : QString::number(kytest::kOtherAccount));
        }
        if (takenBack) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
            QCOMPARE(visibleFiles(folder), visibleBefore);
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
        QVERIFY(finding.progressKnown);
        QVERIFY(finding.partlyDone);
        QVERIFY(QFileInfo::exists(journal));
        if (imageInPlace)
            QCOMPARE(kytest::filesBelow(folder), before);
        else
            QCOMPARE(kytest::readBytes(folder + QStringLiteral("/cap.tif")), QByteArray("new a"));
        // With the refusal gone, the next open finishes it.
        if (othersFile)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.jpg")));
        else
            QVERIFY(kytest::setFileFlag(immutable, flag, false));
        QVERIFY(kytest::runAsAccount(kSaver, kSaver, [&] { recovery = KyCaptureSave::Recover(folder); }));
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.jpg"), "new b"},
                                                                  {QStringLiteral("cap.tif"), "new a"}}));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // A save whose rename the system refuses after one of its files went in keeps its journal:
    // the capture is mixed until the next open finishes the save, and that open does.
    void saveRefusedAfterARenameKeepsItsJournal()
    {
        if (::geteuid() != 0)
            QSKIP("an immutable file needs root to make");
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("X"));
        const QStringList images{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")};
        for (const QString &name : images)
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
        // The second file the save renames, made immutable right before the journal's commit: the
        // first rename goes in, the second is refused.
        static QByteArray s_immutable;
        s_immutable = QFile::encodeName(folder + QStringLiteral("/X-Green.tif"));
        if (!kytest::setImmutable(s_immutable, true))
            QSKIP("the file system keeps no immutable files");
        QVERIFY(kytest::setImmutable(s_immutable, false));
        const auto mutableAgain = qScopeGuard([] { kytest::setImmutable(s_immutable, false); });
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_JournalWritten)
                kytest::setImmutable(s_immutable, true);
        });
        const auto restoreStep = qScopeGuard([previousStep] { KyCaptureSave::SetStepHook(previousStep); });

        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        for (const QString &name : images)
            QVERIFY(kytest::stageBytes(save, folder + QLatin1Char('/') + name, "new"));
        FileUtility::TakeWriteError();
        QVERIFY(!save.install());
        QCOMPARE(FileUtility::TakeWriteError(), EPERM);
        KyCaptureSave::SetStepHook(previousStep);
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X-Blue.tif")), QByteArray("new"));
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X-Green.tif")), QByteArray("old"));
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + KySaveJournal::kFileName));

        QVERIFY(kytest::setImmutable(s_immutable, false));
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Clean);
        for (const QString &name : images)
            QCOMPARE(kytest::readBytes(folder + QLatin1Char('/') + name), QByteArray("new"));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The superuser may replace and remove other accounts' files in a shared folder with the
    // sticky bit: its save goes in there, and its open finishes its own cut-off save there. Another
    // account, which cannot see what the superuser's privileges reach, leaves it and does not say
    // whether it can finish it.
    void superuserOverOthersFilesInASharedFolder_data()
    {
        QTest::addColumn<bool>("cutOff"); // false: a save, true: the open of its cut-off save
        QTest::addColumn<bool>("seenFirstByAnother");
        QTest::newRow("a save") << false << false;
        QTest::newRow("the open of its cut-off save") << true << false;
        QTest::newRow("the same, after another account's open") << true << true;
    }

    void superuserOverOthersFilesInASharedFolder()
    {
        QFETCH(bool, cutOff);
        QFETCH(bool, seenFirstByAnother);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("cap"));
        QVERIFY(writeCutOffSave(folder));
        if (!cutOff)
            QVERIFY(QDir(KyCaptureSave::StagingFolderIn(folder)).removeRecursively());
        for (const QString &name : QDir(folder).entryList(QDir::Files) + QStringList{QString()})
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        if (seenFirstByAnother) {
            KyCaptureSave::Finding finding;
            KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
            QVERIFY(kytest::runAsAccount(kSaver, kSaver, [&] {
                recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding);
            }));
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kAnotherAccountsSave);
            QCOMPARE(finding.accountFinishes, KyCaptureSave::Finding::kNotKnown);
        }
        if (cutOff) {
            QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Clean);
        } else {
            KyCaptureSave save(folder);
            QCOMPARE(save.start(), KyCaptureSave::kStarted);
            QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/cap.tif"), "new a"));
            QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/cap.jpg"), "new b"));
            save.removeOnInstall(folder + QStringLiteral("/cap.csv"));
            QVERIFY(save.install());
        }
        QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.jpg"), "new b"},
                                                                  {QStringLiteral("cap.tif"), "new a"}}));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // An entry of a cut-off save that cannot be looked at is never taken for anything: in a shared
    // folder with the sticky bit, a capture's file that shows nothing is never known to be the
    // opener's to replace (its own save is taken back, another account's left with whether that
    // account could finish it not known), and a staged file that shows nothing is told as one that
    // cannot be read. One file of the save known to be in place is enough to say some of it is.
    void cutOffSaveWithAnEntryThatCannotBeLookedAt_data()
    {
        QTest::addColumn<QString>("opener"); // "its account" (the superuser's own save), "the superuser", "a third account"
        QTest::addColumn<QString>("unseen"); // "cap.jpg" (the capture's) or ".ky-saving/cap.jpg"
        QTest::addColumn<bool>("imageInPlace");
        QTest::addColumn<int>("recovery");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("takenBack");
        QTest::addColumn<int>("finisher"); // -1: not looked at
        QTest::addColumn<bool>("progressKnown");
        QTest::addColumn<bool>("partlyDone");
        using Finding = KyCaptureSave::Finding;
        const int clean = KyCaptureSave::kRecovery_Clean;
        const int unfinished = KyCaptureSave::kRecovery_Unfinished;
        const int another = Finding::kAnotherAccountsSave;
        QTest::newRow("its own save, a file of the capture")
            << "its account" << "cap.jpg" << false << clean << int(Finding::kCannotBeRead) << true << -1 << true << false;
        QTest::newRow("its own save, a staged file")
            << "its account" << ".ky-saving/cap.jpg" << false << unfinished << int(Finding::kCannotBeRead) << false << -1
            << false << false;
        QTest::newRow("another account's save opened by the superuser, a file of the capture")
            << "the superuser" << "cap.jpg" << false << unfinished << another << false << int(Finding::kNotKnown) << true
            << false;
        QTest::newRow("another account's save opened by a third account, a file of the capture")
            << "a third account" << "cap.jpg" << false << unfinished << another << false << int(Finding::kNotKnown) << true
            << false;
        QTest::newRow("another account's save opened by a third account, a staged file, its image in place")
            << "a third account" << ".ky-saving/cap.jpg" << true << unfinished << another << false << -1 << true << true;
    }

    void cutOffSaveWithAnEntryThatCannotBeLookedAt()
    {
        QFETCH(QString, opener);
        QFETCH(QString, unseen);
        QFETCH(bool, imageInPlace);
        QFETCH(int, recovery);
        QFETCH(int, kind);
        QFETCH(bool, takenBack);
        QFETCH(int, finisher);
        QFETCH(bool, progressKnown);
        QFETCH(bool, partlyDone);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        // Another account's save over its own files; the superuser's own over the files of others.
        const bool own = opener == QLatin1String("its account");
        for (const QString &name : kytest::treeOf(folder)) {
            if (!own)
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kSaver));
            else if (!name.startsWith(QLatin1String(".ky-saving")))
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        // Nobody's own folder but another account's: the sticky bit binds the saver and the superuser.
        QVERIFY(chownPath(folder, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        static ino_t s_unseenIn;
        static QByteArray s_unseen;
        s_unseen = QFile::encodeName(unseen.section(QLatin1Char('/'), -1));
        s_unseenIn = ino_t(platform::fileInode(unseen.contains(QLatin1Char('/')) ? staging : folder));
        const platform::FolderHandle::StatCall previousStat =
            platform::FolderHandle::SetStatCall([](int inFd, const char *inName, struct stat *outStatus, int inFlags) {
                struct stat folderStatus {};
                if (s_unseen == inName && ::fstat(inFd, &folderStatus) == 0 && folderStatus.st_ino == s_unseenIn) {
                    errno = EIO;
                    return -1;
                }
                return ::fstatat(inFd, inName, outStatus, inFlags);
            });
        const auto restoreStat = qScopeGuard([previousStat] { platform::FolderHandle::SetStatCall(previousStat); });
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovered = KyCaptureSave::kRecovery_Busy;
        const auto recover = [&] { recovered = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); };
        if (opener == QLatin1String("a third account"))
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, recover));
        else
            recover();
        QCOMPARE(int(recovered), recovery);
        QCOMPARE(int(finding.kind), kind);
        QCOMPARE(finding.takenBack, takenBack);
        QCOMPARE(finding.progressKnown, progressKnown);
        QCOMPARE(finding.partlyDone, partlyDone);
        if (finisher >= 0)
            QCOMPARE(int(finding.accountFinishes), finisher);
        if (kind == KyCaptureSave::Finding::kCannotBeRead) {
            QCOMPARE(finding.entry, unseen);
            QCOMPARE(finding.error, EIO);
        }
        QCOMPARE(finding.byAdministrator, opener == QLatin1String("the superuser"));
        QCOMPARE(visibleFiles(folder), visibleBefore);
    }

    // A file the save replaces that is read-only for the saving account, in a folder it may write
    // (a colleague's report in a lab folder, as umask 022 makes it): the save changes nothing and
    // names the file and its owner, not the folder. A file the system lets nobody change (immutable
    // or append-only) is told with the system's reason, whoever's it is and whoever saves: a lab
    // member or the superuser, whose rights would let them write it, is never told it is read-only
    // for them; an append-only one, which may still be written, is found before anything changes as
    // an immutable one is.
    void readOnlyFileInAFolderTheSaverMayWrite_data()
    {
        QTest::addColumn<uint>("fileOwner");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("attribute"); // "immutable", "append-only", or none
        QTest::addColumn<bool>("superuser"); // saves, else the saver, a lab member
        QTest::addColumn<int>("kind");
        const uint colleague = kytest::kOtherAccount;
        const int readOnly = KySaveObstacle::kReadOnlyFile;
        const int notReplaceable = KySaveObstacle::kNotReplaceable;
        QTest::newRow("a colleague's report in a lab folder") << colleague << 0644 << QString() << false << readOnly;
        QTest::newRow("the saver's own report made read-only") << uint(kSaver) << 0444 << QString() << false << readOnly;
        QTest::newRow("the saver's own report made immutable")
            << uint(kSaver) << 0644 << "immutable" << false << notReplaceable;
        QTest::newRow("a colleague's report the lab may write, made immutable")
            << colleague << 0664 << "immutable" << false << notReplaceable;
        QTest::newRow("a colleague's report the lab may write, made append-only")
            << colleague << 0664 << "append-only" << false << notReplaceable;
        QTest::newRow("a colleague's report made immutable, the superuser's save")
            << colleague << 0664 << "immutable" << true << notReplaceable;
        QTest::newRow("a colleague's report made append-only, the superuser's save")
            << colleague << 0644 << "append-only" << true << notReplaceable;
    }

    void readOnlyFileInAFolderTheSaverMayWrite()
    {
        QFETCH(uint, fileOwner);
        QFETCH(int, fileMode);
        QFETCH(QString, attribute);
        QFETCH(bool, superuser);
        QFETCH(int, kind);
        if (::geteuid() != 0)
            QSKIP("another account's save needs root to run");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.csv"), "old"));
        QVERIFY(chownPath(folder + QStringLiteral("/X.tif"), kSaver, kLab));
        QVERIFY(chownPath(folder + QStringLiteral("/X.csv"), fileOwner, kLab));
        QVERIFY(::chmod(QFile::encodeName(folder + QStringLiteral("/X.csv")).constData(), mode_t(fileMode)) == 0);
        QVERIFY(chownPath(folder, 0, kLab));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 02775) == 0);
        const QByteArray report = QFile::encodeName(folder + QStringLiteral("/X.csv"));
        const int flag = attribute == QLatin1String("append-only") ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (!attribute.isEmpty() && !kytest::setFileFlag(report, flag, true))
            QSKIP("the file system keeps no such file attribute");
        const auto unflag = qScopeGuard([&] {
            if (!attribute.isEmpty())
                kytest::setFileFlag(report, flag, false);
        });
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        bool installed = true;
        KySaveObstacle obstacle;
        const auto saveAll = [&] {
            KyCaptureSave save(folder);
            installed = save.start() == KyCaptureSave::kStarted
                        && kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new")
                        && kytest::stageBytes(save, folder + QStringLiteral("/X.csv"), "new") && save.install();
            obstacle = save.obstacle();
        };
        if (superuser)
            saveAll();
        else
            QVERIFY(kytest::runAsAccount(kSaver, kStaff, {kLab}, saveAll));
        QVERIFY(!installed);
        QCOMPARE(obstacle.name(), QStringLiteral("X.csv"));
        QCOMPARE(int(obstacle.kind()), kind);
        if (kind == KySaveObstacle::kNotReplaceable) {
            QCOMPARE(obstacle.error(), EPERM);
        } else {
            const passwd *owner = ::getpwuid(fileOwner);
            QCOMPARE(obstacle.content(), owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(fileOwner));
        }
        QCOMPARE(kytest::filesBelow(folder), before);
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The rights of the staging folder cannot always be given: a file system that keeps no access
    // lists (or one that reads a list made of the mode but keeps none) gives the mode, read and
    // search as the capture folder's and nothing more (another group's folder: what everybody
    // gets); one that keeps no mode of the saver's own (every entry one owner's) and a group the
    // user namespace does not map are skipped, and the save goes in; a list that cannot be read
    // or set fails the save, which leaves the capture as it was and nothing behind.
    void stagingFolderWhoseRightsCannotBeGiven_data()
    {
        QTest::addColumn<QList<int>>("failures"); // what reading and setting a list, giving a group
                                                  // and a mode answer (0: the system's answer)
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("stagingMode"); // -1: the save fails
        QTest::newRow("a file system that keeps no lists") << QList<int>{ENOTSUP, 0, 0, 0} << 0u << 0777 << 0755;
        QTest::newRow("one that reads a list of the mode but keeps none") << QList<int>{0, EOPNOTSUPP, 0, 0} << 0u << 0777
                                                                          << 0755;
        QTest::newRow("no lists, another group's folder")
            << QList<int>{ENOTSUP, 0, EPERM, 0} << uint(kLab) << 0750 << 0700;
        QTest::newRow("a file system that keeps no mode of the saver's own") << QList<int>{0, 0, EPERM, EPERM} << uint(kLab)
                                                                             << 0777 << 0700;
        QTest::newRow("a group the user namespace does not map") << QList<int>{0, 0, EINVAL, 0} << uint(kLab) << 0775
                                                                 << 0755;
        QTest::newRow("a list that cannot be read") << QList<int>{EIO, 0, 0, 0} << 0u << 0777 << -1;
        QTest::newRow("a list that cannot be set") << QList<int>{0, EIO, 0, 0} << 0u << 0777 << -1;
    }

    void stagingFolderWhoseRightsCannotBeGiven()
    {
        QFETCH(QList<int>, failures);
        QFETCH(uint, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(int, stagingMode);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("X"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        QVERIFY(chownPath(folder, ::geteuid(), folderGroup) || folderGroup == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        const bool saved = stagingMode >= 0;

        const kytest::AccessFailures standIns(failures.at(0), failures.at(1), failures.at(2), failures.at(3));
        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        FileUtility::TakeWriteError();
        QCOMPARE(kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new"), saved);
        if (!saved) {
            QCOMPARE(FileUtility::TakeWriteError(), EIO);
            save.drop();
            QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X.tif")), QByteArray("old"));
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        struct stat staging {};
        QVERIFY(::stat(QFile::encodeName(KyCaptureSave::StagingFolderIn(folder)).constData(), &staging) == 0);
        QCOMPARE(QString::number(staging.st_mode & 07777, 8), QString::number(stagingMode, 8));
        QVERIFY(save.install());
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X.tif")), QByteArray("new"));
    }

    // An open short of descriptors finishes a cut-off save or says so, never as a staged file that
    // is gone or altered: with any number of spare descriptors it either finishes the save whole or
    // leaves everything as it was and tells that too many files are open.
    void openOutOfDescriptors()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        QVERIFY(writeCutOffSave(folder));
        const QMap<QString, QByteArray> old{{QStringLiteral("cap.csv"), "old c"},
                                            {QStringLiteral("cap.jpg"), "old b"},
                                            {QStringLiteral("cap.tif"), "old a"}};
        const QMap<QString, QByteArray> saved{{QStringLiteral("cap.jpg"), "new b"}, {QStringLiteral("cap.tif"), "new a"}};
        QStringList findings;
        for (int spare = 0; spare < 64; ++spare) {
            const ProbeRun run = runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0,
                                          QStringLiteral("recover:%1").arg(spare));
            QVERIFY2(run.out.startsWith(QLatin1String("finding ")), qPrintable(run.out));
            const int kind = run.out.section(QLatin1Char(' '), 1, 1).toInt();
            const int error = run.out.section(QLatin1Char(' '), 2, 2).toInt();
            findings << QStringLiteral("%1 spare: %2 %3").arg(spare).arg(kind).arg(error);
            if (kind == KyCaptureSave::Finding::kNone) {
                QCOMPARE(visibleFiles(folder), saved);
                QCOMPARE(leftoversIn(folder), QStringList());
                return;
            }
            QVERIFY2(kind == KyCaptureSave::Finding::kCannotBeRead || kind == KyCaptureSave::Finding::kLockUnavailable,
                     qPrintable(findings.join(QLatin1Char('\n'))));
            QVERIFY2(error == EMFILE, qPrintable(findings.join(QLatin1Char('\n'))));
            QCOMPARE(visibleFiles(folder), old);
        }
        QFAIL(qPrintable(QStringLiteral("never finished:\n") + findings.join(QLatin1Char('\n'))));
    }

    // A capture folder anybody may write but whose access list takes write away from account B:
    // A's save there is cut off after its journal, and B tries to put its own image and a journal
    // naming it in place of A's. B cannot, and A's next open finishes A's save with A's files.
    void cutOffSaveInAFolderThatKeepsAnAccountOut()
    {
        const uid_t saver = 65533;
        const QStringList account{QStringLiteral("--reuid=%1").arg(saver), QStringLiteral("--regid=%1").arg(saver),
                                  QStringLiteral("--clear-groups")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        const uid_t kept = kytest::kOtherAccount;
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        if (!kytest::setAccessList(folder, "u::rwx,u:65534:r-x,g::rwx,m::rwx,o::rwx"))
            QSKIP("the file system keeps no access control lists");
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0666) == 0);

        // A's save, with a umask that opens every folder it makes to everybody.
        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        const ProbeRun cut = runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:journal:1"), account);
        ::umask(umask);
        QVERIFY2(cut.killed, qPrintable(QStringLiteral("not cut off: ") + cut.out));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const QString journal = staging + QLatin1Char('/') + KySaveJournal::kFileName;
        QVERIFY(QFileInfo::exists(journal));

        // B's image, and a journal that names it where A's names A's image.
        const QString image = QDir(staging).entryList({QStringLiteral("*-Blue.tif")}, QDir::Files).value(0);
        QVERIFY(!image.isEmpty());
        const QString theirs = temp.filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkpath(theirs));
        QByteArray bytes = kytest::readBytes(staging + QLatin1Char('/') + image);
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x55);
        QVERIFY(kytest::writeBytes(theirs + QLatin1Char('/') + image, bytes));
        QByteArray theirJournal = kytest::readBytes(journal);
        const QByteArray ours =
            QCryptographicHash::hash(kytest::readBytes(staging + QLatin1Char('/') + image), QCryptographicHash::Sha256).toHex();
        theirJournal.replace(ours, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QVERIFY(kytest::writeBytes(theirs + QStringLiteral("/journal"), theirJournal));
        for (const QString &path : {theirs, theirs + QLatin1Char('/') + image, theirs + QStringLiteral("/journal")})
            QVERIFY(chownPath(path, kept, kept));
        bool swapped = true;
        QVERIFY(kytest::runAsAccount(kept, kept, [&] {
            swapped = renameOver(theirs + QLatin1Char('/') + image, staging + QLatin1Char('/') + image)
                      | renameOver(theirs + QStringLiteral("/journal"), journal);
        }));

        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Unfinished;
        QVERIFY(kytest::runAsAccount(saver, saver, [&] { recovery = KyCaptureSave::Recover(folder); }));
        QVERIFY2(kytest::readBytes(folder + QLatin1Char('/') + image) != bytes, "the image of the account kept out was installed");
        QVERIFY2(!swapped, "the account kept out of the capture folder wrote into its staging folder");
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        const QStringList saved = commentsIn(folder);
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved, allSay(saved, kNew));
        QCOMPARE(QFileInfo(folder + QLatin1Char('/') + image).ownerId(), saver);
    }

    // Each staged file is held open from its write until after its rename, and what is at its name
    // is compared with that open file: a staged file removed and made again at its name with the
    // same size, even one that got the freed inode number back (as on ext4), is another file,
    // found before the install or after the rename that took it in, and never installed as the
    // save's.
    void stagedFileMadeAgain_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<bool>("betweenLookAndRename"); // false: before the install
        addRowForEachTarget("before the install", false);
        addRowForEachTarget("between the install's last look and the rename", true);
    }

    void stagedFileMadeAgain()
    {
        QFETCH(bool, newFolder);
        QFETCH(bool, betweenLookAndRename);
        QTemporaryDir temp;
        const QString folder = twoChannelTarget(temp, newFolder);
        QVERIFY(!folder.isEmpty());
        static QString s_staged;
        static bool s_armed;
        static quint64 s_inodeBefore;
        static quint64 s_inodeAfter;
        s_staged = (newFolder ? KyCaptureSave::StagingFolderBeside(folder) : KyCaptureSave::StagingFolderIn(folder))
                   + QStringLiteral("/X-Green.tif");
        s_armed = false;
        s_inodeBefore = s_inodeAfter = 0;
        // Removed, and made again with other bytes of the same size.
        static const auto madeAgain = [] {
            s_inodeBefore = platform::fileInode(s_staged);
            QFile::remove(s_staged);
            kytest::writeBytes(s_staged, "bad");
            s_inodeAfter = platform::fileInode(s_staged);
        };
        KyCaptureSave save(folder, newFolder ? KyCaptureSave::kNewFolderOnly : KyCaptureSave::kFolderOrNew);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"));
        if (!betweenLookAndRename)
            madeAgain();
        // Or right after the install has looked at the staged name, once the journal is committed
        // (or the new folder is about to take its name).
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook(
            !betweenLookAndRename ? KyCaptureSave::StepHook(nullptr) : [](KyCaptureSave::Step inStep, const QString &) {
                if (inStep == KyCaptureSave::kStep_Journal || inStep == KyCaptureSave::kStep_FolderRename)
                    s_armed = true;
            });
        // The file made again shows the number of the one it replaced, as ext4 mostly gives it, so
        // that no row depends on where the file system puts it.
        const platform::FolderHandle::StatCall previousStat =
            platform::FolderHandle::SetStatCall([](int inFolder, const char *inName, struct stat *outStatus, int inFlags) {
                const int looked = ::fstatat(inFolder, inName, outStatus, inFlags);
                if (s_armed && std::strcmp(inName, "X-Green.tif") == 0) {
                    s_armed = false;
                    madeAgain();
                }
                if (looked == 0 && s_inodeAfter != 0 && quint64(outStatus->st_ino) == s_inodeAfter)
                    outStatus->st_ino = ino_t(s_inodeBefore);
                return looked;
            });
        const auto restore = qScopeGuard([previousStep, previousStat] {
            KyCaptureSave::SetStepHook(previousStep);
            platform::FolderHandle::SetStatCall(previousStat);
        });
        const bool installed = save.install();
        KyCaptureSave::SetStepHook(previousStep);
        platform::FolderHandle::SetStatCall(previousStat);

        QVERIFY(s_inodeAfter != 0);
        QVERIFY(!installed);
        const QMap<QString, QByteArray> files = visibleFiles(folder);
        QVERIFY2(files.value(QStringLiteral("X-Green.tif")) != "bad", "the file made again was installed");
        if (newFolder) {
            QVERIFY(!QFileInfo::exists(folder));
            return;
        }
        if (!betweenLookAndRename) {
            QCOMPARE(files, (QMap<QString, QByteArray>{{QStringLiteral("X-Blue.tif"), "old"},
                                                       {QStringLiteral("X-Green.tif"), "old"}}));
            return;
        }
        // Taken back after its rename: the journal stays, and the next open says the save is unfinished.
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + KySaveJournal::kFileName));
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Unfinished);
        QVERIFY(!visibleFiles(folder).values().contains("bad"));
    }

    // A writer that answers true staged nothing unless the save holds the file it wrote, with the
    // digest of its bytes: the install could not put it in place, and a save that went on would go
    // in without it. The file counts as failed, and the save given up leaves everything as it was.
    void writerThatLeftNoStagedFile_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<bool>("committed"); // the writer committed its file, without a digest
        addRowForEachTarget("a file committed without its digest", true);
        addRowForEachTarget("nothing written", false);
    }

    void writerThatLeftNoStagedFile()
    {
        QFETCH(bool, newFolder);
        QFETCH(bool, committed);
        QTemporaryDir temp;
        const QString folder = twoChannelTarget(temp, newFolder);
        QVERIFY(!folder.isEmpty());
        const QStringList before = kytest::treeOf(temp.path());
        {
            KyCaptureSave save(folder, newFolder ? KyCaptureSave::kNewFolderOnly : KyCaptureSave::kFolderOrNew);
            QCOMPARE(save.start(), KyCaptureSave::kStarted);
            QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
            const KyCaptureSave::Writer wroteNoStagedFile = [committed](KySafeFile::Replacement &ioFile) {
                return !committed || (ioFile.open() && ioFile.file().write("new") == 3 && ioFile.commit("test"));
            };
            const bool staged = save.stageFile(folder + QStringLiteral("/X-Green.tif"), wroteNoStagedFile);
            QVERIFY(!staged);
            save.drop();
        }
        QCOMPARE(kytest::treeOf(temp.path()), before);
        if (!newFolder)
            QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("X-Blue.tif"), "old"},
                                                                      {QStringLiteral("X-Green.tif"), "old"}}));
    }

    // Each staged file is held open from its write until its rename, a descriptor each: a save
    // that runs out of descriptors (EMFILE) fails at whichever step finds none, as a failed write
    // does, and nothing of it goes in: the capture stays as it was, no folder takes the new name,
    // and what the save left goes at the next open. Allowed ever more descriptors, from none, the
    // first save that goes through holds every file of the new analysis.
    void saveOutOfDescriptors_data()
    {
        QTest::addColumn<bool>("newFolder");
        addRowForEachTarget("");
    }

    void saveOutOfDescriptors()
    {
        QFETCH(bool, newFolder);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("out/copy_Fl"));
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("out"))));
        const QString target = newFolder ? copy + QStringLiteral("/copy_Fl") : QStringLiteral("-");
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        const auto kindsOf = [](const QString &inFolder) {
            // The names without the folder's own before them: a copy's are those of the capture.
            const QString name = QFileInfo(inFolder).fileName();
            QStringList kinds;
            for (const QString &file : visibleFiles(inFolder).keys())
                kinds << (file.startsWith(name) ? file.mid(name.size()) : file);
            return kinds;
        };
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);
        const QStringList kindsBefore = kindsOf(folder);

        // Far more than a save needs: the sweep ends at the first allowance that is enough.
        constexpr int kMostFiles = 64;
        int enough = -1;
        QList<int> errors;
        QList<int> results;
        for (int files = 0; files <= kMostFiles && enough < 0; ++files) {
            const ProbeRun run = runProbe(folder, target, kNew, 3, QStringLiteral("files:%1").arg(files));
            const QStringList lines = run.out.split(QLatin1Char('\n'));
            QVERIFY2(!run.killed && lines.size() == 2 && lines.at(0).startsWith(QLatin1String("error "))
                         && lines.at(1).startsWith(QLatin1String("result ")),
                     qPrintable(run.out));
            const int result = lines.at(1).section(QLatin1Char(' '), 1).toInt();
            if (result == 0) {
                enough = files;
                break;
            }
            errors << lines.at(0).section(QLatin1Char(' '), 1).toInt();
            results << result;
            const QByteArray at = QStringLiteral("%1 more descriptors, result %2").arg(files).arg(result).toLocal8Bit();
            QVERIFY2(!QFileInfo::exists(copy) && !QFileInfo(copy).isSymLink(), at.constData());
            QVERIFY2(visibleFiles(folder) == visibleBefore, at.constData());
            QVERIFY2(KyCaptureSave::Recover(folder) == KyCaptureSave::kRecovery_Clean, at.constData());
            QVERIFY2(KyCaptureSave::Recover(copy) == KyCaptureSave::kRecovery_Clean, at.constData());
            const QStringList leftovers = leftoversIn(temp.path());
            QVERIFY2(leftovers.isEmpty(),
                     qPrintable(QString::fromLocal8Bit(at) + QStringLiteral(": ") + leftovers.join(QLatin1Char(' '))));
            QVERIFY2(kytest::filesBelow(folder) == before, at.constData());
        }
        QVERIFY2(enough > 0, qPrintable(QStringLiteral("enough: %1").arg(enough)));
        // What each failed save returned and the reason it noted, by the descriptors it had.
        QStringList failed;
        for (qsizetype i = 0; i < errors.size(); ++i)
            failed << QStringLiteral("%1: %2/%3").arg(i).arg(results.at(i)).arg(errors.at(i));
        qInfo().noquote() << QStringLiteral("saved with %1 more descriptors; before (result/errno): %2")
                                 .arg(enough)
                                 .arg(failed.join(QStringLiteral(", ")));
        // Each failure is told: out of descriptors, or (with none to spare at all) a capture lock that
        // cannot be taken, which has its own reason (KyCaptureSave::lockError).
        for (qsizetype i = 0; i < errors.size(); ++i)
            QVERIFY2(errors.at(i) == EMFILE || results.at(i) == KyDocument::kSaveLockFailed,
                     qPrintable(failed.join(QStringLiteral(", "))));
        QVERIFY2(errors.contains(EMFILE), qPrintable(failed.join(QStringLiteral(", "))));

        // Every file the capture had, each of the new analysis.
        const QString saved = newFolder ? copy : folder;
        QCOMPARE(kindsOf(saved), kindsBefore);
        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(saved));
        QVERIFY(reopened);
        QCOMPARE(reopened->ValidImageCount(), 3);
        QCOMPARE(reopened->Comment(), kNew);
        QCOMPARE(reopened->LaneFrame().laneCount(), 3);
        const QStringList comments = commentsIn(saved);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }

    // A save cut off between making its staging folder and writing its record leaves an empty
    // folder: removing an empty folder removes nothing of anyone's, so the next save removes it
    // and goes on, beside a new name as inside a capture. A staging folder the save may not clear
    // stays, and the save says what it holds.
    void stagingFolderLeftEmpty_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<QString>("content"); // a file put in it; empty: none
        addRowForEachTarget("left empty", QString());
        addRowForEachTarget("holding somebody's file", QStringLiteral("notes.txt"));
    }

    void stagingFolderLeftEmpty()
    {
        QFETCH(bool, newFolder);
        QFETCH(QString, content);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = newFolder ? temp.filePath(QStringLiteral("out/copy_Fl/copy_Fl")) : basePathOf(doc);
        const QString capture = QFileInfo(target).absolutePath();
        const QString staging =
            newFolder ? KyCaptureSave::StagingFolderBeside(capture) : KyCaptureSave::StagingFolderIn(capture);
        QVERIFY(QDir().mkpath(staging));
        if (!content.isEmpty())
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + content, "somebody's"));
        const QMap<QString, QByteArray> before = kytest::filesBelow(staging);

        const int result = newFolder ? doc.SaveAsNewFolder(target) : doc.SaveAs(target);
        if (content.isEmpty()) {
            QCOMPARE(result, 0);
            QVERIFY(!doc.IsDirty());
            const QStringList comments = commentsIn(capture);
            QCOMPARE(comments.size(), 4);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(temp.path()), QStringList());
            return;
        }
        QVERIFY(result != 0);
        QVERIFY(doc.IsDirty());
        QCOMPARE(doc.SaveObstacle().kind(), KySaveObstacle::kFolderInUse);
        QCOMPARE(doc.SaveObstacle().name(), QFileInfo(staging).fileName());
        QCOMPARE(doc.SaveObstacle().content(), content);
        QCOMPARE(kytest::filesBelow(staging), before);
        if (newFolder)
            QVERIFY(!QFileInfo::exists(capture));
    }

    // Another account's staging folder that the save may not clear, in a shared folder with the
    // sticky bit: the save changes nothing and tells it for what it is (empty, or holding what),
    // whose it is, and whether the saver may move it away: only where the capture folder is its
    // own, as the sticky bit lets nobody else rename another's entry.
    void othersStagingFolderInTheWay_data()
    {
        QTest::addColumn<QString>("content"); // a file in it; empty: none
        QTest::addColumn<bool>("saversFolder"); // the capture folder is the saver's, else root's
        QTest::addColumn<int>("holding");
        QTest::addColumn<bool>("mayMove");
        QTest::newRow("empty, a shared folder") << QString() << false << int(KySaveObstacle::kHoldsNothing) << false;
        QTest::newRow("holding a file, a shared folder") << "notes.txt" << false << int(KySaveObstacle::kHoldsFiles) << false;
        QTest::newRow("holding a file, the saver's own folder with the sticky bit")
            << "notes.txt" << true << int(KySaveObstacle::kHoldsFiles) << true;
    }

    void othersStagingFolderInTheWay()
    {
        QFETCH(QString, content);
        QFETCH(bool, saversFolder);
        QFETCH(int, holding);
        QFETCH(bool, mayMove);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        QVERIFY(chownPath(folder + QStringLiteral("/X.tif"), kSaver, kStaff));
        QVERIFY(QDir().mkpath(staging));
        if (!content.isEmpty()) {
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + content, "somebody's"));
            QVERIFY(chownPath(staging + QLatin1Char('/') + content, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        QVERIFY(chownPath(staging, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        QVERIFY(::chmod(QFile::encodeName(staging).constData(), 0755) == 0);
        QVERIFY(chownPath(folder, saversFolder ? kSaver : 0, saversFolder ? kStaff : 0));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        bool installed = true;
        KySaveObstacle obstacle;
        QVERIFY(kytest::runAsAccount(kSaver, kStaff, [&] {
            KyCaptureSave save(folder);
            installed = save.start() == KyCaptureSave::kStarted
                        && kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new") && save.install();
            obstacle = save.obstacle();
        }));
        QVERIFY(!installed);
        QCOMPARE(obstacle.kind(), KySaveObstacle::kFolderInUse);
        QCOMPARE(obstacle.name(), QStringLiteral(".ky-saving"));
        QCOMPARE(obstacle.content(), content);
        QCOMPARE(int(obstacle.holding()), holding);
        if (holding == KySaveObstacle::kHoldsNothing) {
            const passwd *owner = ::getpwuid(kytest::kOtherAccount);
            QCOMPARE(obstacle.account(), owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(kytest::kOtherAccount));
        }
        QCOMPARE(obstacle.mayMove(), mayMove);
        QCOMPARE(kytest::filesBelow(folder), before);
    }

    // The path a user chose is theirs, links and all: a Save As into a new folder whose parent is
    // reached through a link (a "Gels" link to a stick) is made there, and leaves nothing beside it.
    void saveAsUnderALinkedFolder_data()
    {
        QTest::addColumn<QString>("via");
        QTest::newRow("the folder it goes in a link") << "Gels";
        QTest::newRow("a folder above it a link") << "Gels/sub";
    }

    void saveAsUnderALinkedFolder()
    {
        QFETCH(QString, via);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString real = temp.filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(real + QStringLiteral("/sub")));
        QVERIFY(QFile::link(real, temp.filePath(QStringLiteral("Gels"))));
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = temp.filePath(via + QStringLiteral("/copy_Fl/copy_Fl"));
        QCOMPARE(doc.SaveAs(target), 0);
        QVERIFY(!doc.IsDirty());
        QVERIFY(QFileInfo(temp.filePath(QStringLiteral("Gels"))).isSymLink());
        const QString saved = real + via.mid(4) + QStringLiteral("/copy_Fl");
        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(saved));
        QVERIFY(reopened);
        QCOMPARE(reopened->Comment(), kNew);
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }

    // Every sync of a folder counts: one the disk refuses (EIO) fails the save, whose capture is
    // whole when it is next opened: as it was when the sync came before the journal's commit, the
    // new one when it came after the renames (the journal stays for the open to finish and sync).
    // A file system that syncs no folders (EINVAL, EOPNOTSUPP) fails nothing.
    void folderSyncThatFails_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<QString>("which"); // "capture", "staging" or "parent" (of a new folder)
        QTest::addColumn<int>("nth"); // 0: every one
        QTest::addColumn<int>("armedAt"); // a step, or -1 from the start
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected"); // the comment the capture opens with; empty: no capture
        QTest::addColumn<bool>("saved");
        const int start = -1;
        QTest::newRow("the capture folder after its staging folder was made")
            << false << "capture" << 1 << start << EIO << kOld << false;
        QTest::newRow("the staging folder after its record") << false << "staging" << 1 << start << EIO << kOld << false;
        QTest::newRow("the staging folder after a staged file") << false << "staging" << 2 << start << EIO << kOld << false;
        QTest::newRow("the staging folder after the journal's commit")
            << false << "staging" << 1 << int(KyCaptureSave::kStep_JournalWritten) << EIO << kOld << false;
        QTest::newRow("the capture folder after the renames")
            << false << "capture" << 1 << int(KyCaptureSave::kStep_Journal) << EIO << kNew << false;
        QTest::newRow("the folder a new one goes in, after its staging folder was made")
            << true << "parent" << 1 << start << EIO << QString() << false;
        QTest::newRow("the staging folder of a new one, after a staged file")
            << true << "staging" << 2 << start << EIO << QString() << false;
        QTest::newRow("the folder a new one goes in, after the new one took its name")
            << true << "parent" << 2 << start << EIO << kNew << false;
        QTest::newRow("no folder sync known (EINVAL)") << false << "any" << 0 << start << EINVAL << kNew << true;
        QTest::newRow("no folder sync known (EOPNOTSUPP)") << false << "any" << 0 << start << EOPNOTSUPP << kNew << true;
        QTest::newRow("no folder sync known (EINVAL), a new folder") << true << "any" << 0 << start << EINVAL << kNew << true;
    }

    void folderSyncThatFails()
    {
        QFETCH(bool, newFolder);
        QFETCH(QString, which);
        QFETCH(int, nth);
        QFETCH(int, armedAt);
        QFETCH(int, error);
        QFETCH(QString, expected);
        QFETCH(bool, saved);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = newFolder ? temp.filePath(QStringLiteral("out/copy_Fl/copy_Fl")) : basePathOf(doc);
        const QString capture = QFileInfo(target).absolutePath();
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("out"))));

        struct Failing
        {
            QStringList paths;
            int nth = 0;
            int armedAt = -1;
            int error = 0;
            bool armed = false;
            int seen = 0;
            int failed = 0;
        };
        static Failing s_failing;
        s_failing = Failing();
        if (which == QLatin1String("capture") || which == QLatin1String("any"))
            s_failing.paths << capture;
        if (which == QLatin1String("staging") || which == QLatin1String("any"))
            s_failing.paths << (newFolder ? KyCaptureSave::StagingFolderBeside(capture) : KyCaptureSave::StagingFolderIn(capture));
        if (which == QLatin1String("parent") || which == QLatin1String("any"))
            s_failing.paths << temp.filePath(QStringLiteral("out"));
        s_failing.nth = nth;
        s_failing.armedAt = armedAt;
        s_failing.error = error;
        s_failing.armed = armedAt < 0;
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (int(inStep) == s_failing.armedAt)
                s_failing.armed = true;
        });
        const platform::SyncFailure previousFailure = platform::setSyncFailure([](const QString &inPath) {
            if (!s_failing.armed || !s_failing.paths.contains(inPath))
                return 0;
            if (s_failing.nth != 0 && ++s_failing.seen != s_failing.nth)
                return 0;
            ++s_failing.failed;
            return s_failing.error;
        });
        const auto restore = qScopeGuard([previousStep, previousFailure] {
            KyCaptureSave::SetStepHook(previousStep);
            platform::setSyncFailure(previousFailure);
        });
        const int result = doc.SaveAs(target);
        KyCaptureSave::SetStepHook(previousStep);
        platform::setSyncFailure(previousFailure);

        QVERIFY(s_failing.failed > 0);
        QCOMPARE(result == 0, saved);
        QCOMPARE(doc.IsDirty(), !saved);
        if (!saved && !newFolder)
            QCOMPARE(QFileInfo::exists(KyCaptureSave::StagingFolderIn(capture)), expected == kNew);
        if (expected.isEmpty()) {
            QVERIFY(!QFileInfo::exists(capture));
        } else {
            const std::unique_ptr<KyDocument> reopened(KyDocument::Create(capture));
            QVERIFY(reopened);
            QVERIFY(!reopened->HoldsUnfinishedSave());
            QCOMPARE(reopened->Comment(), expected);
            const QStringList comments = commentsIn(capture);
            QCOMPARE(comments.size(), 4);
            QCOMPARE(comments, allSay(comments, expected));
        }
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }
};

KY_TEST_MAIN_WITH(QGuiApplication, TestKyCaptureSave)
#include "tst_kycapturesave.moc"
