// One save of a capture at a time, across windows, processes and the paths that reach its folder:
// a second save waits for the first and gives up with nothing changed when it does not end;
// racing saves never mix; a lock that cannot be taken stops a save before it writes, and an open
// that cannot take the lock of a new folder's name leaves its staging, as a save may still run
// there; of two Save As into one new name, only the one whose person agreed to overwrite goes
// into the other's folder; a Save As goes where the path its person chose leads, links and all.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "exfatvolume.h"
#include "fifostandin.h"
#include "lockholder.h"
#include "multifixtures.h"
#include "savedfiles.h"
#include "stagedbytes.h"
#include "testmain.h"

#include "core/fileutility.h"
#include "document/kycapturefiles.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "platform/capturelock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace capturesavetest;

class TestKyCaptureSaveLock : public CaptureSaveTestCase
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
};

KY_TEST_MAIN_WITH(QGuiApplication, TestKyCaptureSaveLock)
#include "tst_kycapturesavelock.moc"
