// A save of a capture as one whole: saves stopped by SIGKILL at each step leave the capture with
// one analysis (all old or all new) and nothing the open takes for a capture file; a save into a
// new folder leaves the folder whole or absent; a save held for the caller's own file goes in
// whole or not at all; the journal names the bytes that were written and a folder sync the disk
// refuses fails the save, so that the next open knows what it finishes; reports of an analysis
// that is gone go with it. What a sanitizer says at a probe's exit is never taken for a kill.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "multifixtures.h"
#include "otheraccount.h"
#include "savedfiles.h"
#include "testmain.h"

#include "core/kysafefile.h"
#include "document/kycapturefiles.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "platform/filesync.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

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

} // namespace

class TestKyCaptureSave : public CaptureSaveTestCase
{
    Q_OBJECT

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
