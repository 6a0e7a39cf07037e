#include "exfatvolume.h"
#include "fifostandin.h"
#include "lockholder.h"
#include "testmain.h"

#include "platform/capturelock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::CaptureLock;

class TestCaptureLock : public QObject
{
    Q_OBJECT

private slots:
    void lockFilesAreNamedByTheirKey()
    {
        QTemporaryDir folder;
        const QString a = CaptureLock::lockFilePath(QStringLiteral("/data/run 1/capture_Ch"), folder.path());
        QCOMPARE(CaptureLock::lockFilePath(QStringLiteral("/data/run 1/capture_Ch"), folder.path()), a);
        QVERIFY(a != CaptureLock::lockFilePath(QStringLiteral("/data/run 1/capture_Fl"), folder.path()));
        QCOMPARE(QFileInfo(a).absolutePath(), folder.path());
        QVERIFY(QFileInfo(a).fileName().startsWith(QLatin1String("capture-")));
        QVERIFY(QFileInfo(a).fileName().endsWith(QLatin1String(".lock")));
    }

    // One folder reached by two paths has one lock: another spelling on a volume that ignores
    // letter case (a FUSE driver gives each spelling a node of its own), a bind mount, a link. A
    // folder not made yet too (a save into a new folder): its lock file is the same whatever
    // spelling or mount names it. Two folders whose names differ only in case are two where the
    // file system tells them apart.
    void onePerFolderWhateverThePath_data()
    {
        QTest::addColumn<QString>("volume"); // "tmp" (the machine's own disk) or "exfat"
        QTest::addColumn<bool>("made");      // the capture folder is there
        QTest::addColumn<QString>("second"); // the path the second lock names, below the volume
        QTest::addColumn<QString>("via");    // "", "bind" (a bind mount of the volume) or "link"
        QTest::addColumn<bool>("shared");
        const QString capture = QStringLiteral("Run 1/Fluor 2024.03.15_10.33.33_Fl");
        QTest::newRow("same path twice") << "tmp" << true << capture << "" << true;
        QTest::newRow("through a link to the folder") << "tmp" << true << "link" << "link" << true;
        QTest::newRow("through a bind mount") << "tmp" << true << capture << "bind" << true;
        QTest::newRow("new folder through a bind mount") << "tmp" << false << capture << "bind" << true;
        QTest::newRow("names that differ in case are two folders on a disk that tells them apart")
            << "tmp" << true << "Run 1/fluor 2024.03.15_10.33.33_fl" << "" << false;
        QTest::newRow("exFAT, another spelling") << "exfat" << true << "Run 1/fluor 2024.03.15_10.33.33_fl" << ""
                                                 << true;
        QTest::newRow("exFAT, every name spelled otherwise")
            << "exfat" << true << "RUN 1/FLUOR 2024.03.15_10.33.33_FL" << "" << true;
        QTest::newRow("exFAT, new folder under another spelling")
            << "exfat" << false << "run 1/fluor 2024.03.15_10.33.33_fl" << "" << true;
        QTest::newRow("exFAT, through a bind mount under another spelling")
            << "exfat" << true << "run 1/fluor 2024.03.15_10.33.33_fl" << "bind" << true;
    }

    void onePerFolderWhateverThePath()
    {
        QFETCH(QString, volume);
        QFETCH(bool, made);
        QFETCH(QString, second);
        QFETCH(QString, via);
        QFETCH(bool, shared);
        QTemporaryDir temp;
        QString root = temp.filePath(QStringLiteral("volume"));
        if (volume == QLatin1String("exfat")) {
            if (!mExfat)
                mExfat = std::make_unique<kytest::ExfatVolume>();
            if (!mExfat->isMounted())
                QSKIP(qPrintable(mExfat->skipReason()));
            root = mExfat->path() + QStringLiteral("/") + QString::number(++mExfatFolders);
        }
        const QString first = root + QStringLiteral("/Run 1/Fluor 2024.03.15_10.33.33_Fl");
        QVERIFY(QDir().mkpath(made ? first : QFileInfo(first).absolutePath()));
        if (!shared)
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + second));
        QString secondRoot = root;
        std::unique_ptr<kytest::BindMount> bind;
        if (via == QLatin1String("bind")) {
            secondRoot = temp.filePath(QStringLiteral("bound"));
            QVERIFY(QDir().mkpath(secondRoot));
            bind = std::make_unique<kytest::BindMount>(root, secondRoot);
            if (!bind->isMounted())
                QSKIP(qPrintable(bind->skipReason()));
        } else if (via == QLatin1String("link")) {
            QVERIFY(QFile::link(first, root + QStringLiteral("/link")));
        }

        const auto held = CaptureLock::ForFolder(first, temp.path());
        QCOMPARE(held->lock(0), CaptureLock::kHeld);
        const auto other = CaptureLock::ForFolder(secondRoot + QLatin1Char('/') + second, temp.path());
        QCOMPARE(other->lock(0), shared ? CaptureLock::kBusy : CaptureLock::kHeld);
        QCOMPARE(other->identity() == held->identity(), shared);
        // An error box names the folder as the disk spells it.
        if (made && shared && via != QLatin1String("bind"))
            QCOMPARE(other->path(), held->path());
        // Let go, it is the other path's to take.
        held->unlock();
        QCOMPARE(other->lock(0), CaptureLock::kHeld);
        bind.reset();
    }

    // Another process holds the lock (as a save of the capture in another window would): the
    // lock is waited for, taken once the holder has ended or was killed (the kernel drops a dead
    // holder's flock), and given up on after the wait. For a folder that is there, the folder is
    // what is locked; for one not made yet, a lock file.
    void waitsForAnotherHolder_data()
    {
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("result");
        QTest::newRow("no other holder") << true << "none" << int(CaptureLock::kHeld);
        QTest::newRow("holder ends during the wait") << true << "brief" << int(CaptureLock::kHeld);
        QTest::newRow("holder killed during the wait") << true << "killed" << int(CaptureLock::kHeld);
        QTest::newRow("held for longer than the wait") << true << "long" << int(CaptureLock::kBusy);
        QTest::newRow("new folder, no other holder") << false << "none" << int(CaptureLock::kHeld);
        QTest::newRow("new folder, holder killed during the wait") << false << "killed" << int(CaptureLock::kHeld);
        QTest::newRow("new folder, held for longer than the wait") << false << "long" << int(CaptureLock::kBusy);
    }

    void waitsForAnotherHolder()
    {
        QFETCH(bool, made);
        QFETCH(QString, other);
        QFETCH(int, result);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("data/capture_Fl"));
        QVERIFY(QDir().mkpath(made ? folder : temp.filePath(QStringLiteral("data"))));
        const QString locked = CaptureLock::ForFolder(folder, temp.path())->path();
        QCOMPARE(locked == folder, made);
        // The other holder lets go 100 ms into the wait, by the wait's own clock: one that let go
        // after a time of its own could be gone before the wait began, when this process was held
        // up after it saw the lock taken. "brief" ends by itself once a file is there.
        const QString gate = temp.filePath(QStringLiteral("gate"));
        std::unique_ptr<kytest::LockHolder> holder;
        QProcess brief;
        if (other == QLatin1String("long") || other == QLatin1String("killed")) {
            holder = std::make_unique<kytest::LockHolder>(locked);
            QVERIFY(holder->started());
        } else if (other == QLatin1String("brief")) {
            brief.start(QStringLiteral("flock"), {locked, QStringLiteral("sh"), QStringLiteral("-c"),
                                                  QStringLiteral("while [ ! -e \"$0\" ]; do sleep 0.01; done"), gate});
            QVERIFY(brief.waitForStarted(5000));
        }
        if (other != QLatin1String("none")) {
            QVERIFY(kytest::waitUntil([&] { return CaptureLock::ForFolder(folder, temp.path())->lock(0) == CaptureLock::kBusy; }));
        }
        const auto lock = CaptureLock::ForFolder(folder, temp.path());
        QElapsedTimer waited;
        waited.start();
        std::jthread lettingGo;
        if (other == QLatin1String("brief") || other == QLatin1String("killed")) {
            lettingGo = std::jthread([&waited, gate, killed = holder ? pid_t(holder->processId()) : pid_t(0)] {
                while (waited.elapsed() < 100)
                    QThread::msleep(5);
                if (killed > 0)
                    ::kill(killed, SIGKILL);
                else
                    ::close(::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            });
        }
        QCOMPARE(int(lock->lock(2000)), result);
        QCOMPARE(lock->isHeld(), result == CaptureLock::kHeld);
        QCOMPARE(lock->path(), locked);
        if (result == CaptureLock::kBusy)
            QVERIFY(waited.elapsed() >= 2000);
        else if (other != QLatin1String("none"))
            QVERIFY(waited.elapsed() >= 100);
        brief.waitForFinished(5000);

        // Held here, it keeps every other open file out, also one of this process; let go, it
        // is free again.
        if (lock->isHeld()) {
            const auto second = CaptureLock::ForFolder(folder, temp.path());
            QCOMPARE(second->lock(0), CaptureLock::kBusy);
            lock->unlock();
            QCOMPARE(second->lock(0), CaptureLock::kHeld);
        }
    }

    // A save into a new folder holds the lock of the name and makes the folder last, while it
    // still holds it. A lock that waited for that save and finds the folder there once it has the
    // name's lock takes the folder's own instead: a later lock of the folder, which takes that,
    // must find it held.
    void aFolderThatAppearsDuringTheWaitIsLockedItself()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("copy_Fl"));
        const QString name = CaptureLock::ForFolder(folder, temp.path())->path();
        QVERIFY(name != folder);
        // The save makes the folder once a file is there, which this test puts there 100 ms into
        // its wait, by the wait's own clock: a save that made it after a time of its own could
        // have made it before the wait began.
        const QString gate = temp.filePath(QStringLiteral("gate"));
        QProcess save;
        save.start(QStringLiteral("flock"), {name, QStringLiteral("sh"), QStringLiteral("-c"),
                                             QStringLiteral("while [ ! -e \"$0\" ]; do sleep 0.01; done; mkdir \"$1\""), gate,
                                             folder});
        QVERIFY(save.waitForStarted(5000));
        QVERIFY(kytest::waitUntil([&] { return CaptureLock::ForFolder(folder, temp.path())->lock(0) == CaptureLock::kBusy; }));
        QVERIFY(!QFileInfo::exists(folder));

        const auto lock = CaptureLock::ForFolder(folder, temp.path());
        QElapsedTimer waited;
        waited.start();
        std::jthread making([&waited, gate] {
            while (waited.elapsed() < 100)
                QThread::msleep(5);
            ::close(::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        });
        QCOMPARE(lock->lock(5000), CaptureLock::kHeld);
        QVERIFY(save.waitForFinished(5000));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(lock->path(), folder);
        QCOMPARE(CaptureLock::ForFolder(folder, temp.path())->lock(0), CaptureLock::kBusy);
        // Whoever checks whether that save still runs (ForNewFolder) finds the name free.
        QCOMPARE(CaptureLock::ForNewFolder(folder, temp.path())->lock(0), CaptureLock::kHeld);
    }

    // A folder that is there needs no lock file; a new folder's lock cannot be had without a
    // folder for lock files, and the caller learns why.
    void noLockFolder_data()
    {
        QTest::addColumn<bool>("made");
        QTest::newRow("folder that is there") << true;
        QTest::newRow("new folder") << false;
    }

    void noLockFolder()
    {
        QFETCH(bool, made);
        QTemporaryDir folder;
        const QString capture = folder.filePath(QStringLiteral("capture_Fl"));
        if (made)
            QVERIFY(QDir().mkdir(capture));
        const auto lock = CaptureLock::ForFolder(capture, folder.filePath(QStringLiteral("missing")));
        QCOMPARE(lock->lock(100), made ? CaptureLock::kHeld : CaptureLock::kUnavailable);
        QCOMPARE(lock->isHeld(), made);
        QCOMPARE(lock->error(), made ? 0 : ENOENT);
    }

    // The lock folder is shared by every user and the names of lock files are predictable. A
    // folder that is there is locked itself: nothing put at the path of its lock file of earlier
    // versions, nor where a lock file would stand in for it, nor at the lock file of its name
    // stops its lock from being taken.
    void plantedEntriesDoNotStopTheLockOfAFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("folder") << "folder";
        QTest::newRow("another user's file only they can read") << "private";
    }

    void plantedEntriesDoNotStopTheLockOfAFolder()
    {
        QFETCH(QString, planted);
        QTemporaryDir locks;
        QTemporaryDir data;
        const QString folder = data.filePath(QStringLiteral("capture_Fl"));
        QVERIFY(QDir().mkdir(folder));
        const QString identity = CaptureLock::ForFolder(folder, locks.path())->identity();
        const QStringList paths{CaptureLock::lockFilePath(QFileInfo(folder).canonicalFilePath(), locks.path()),
                                CaptureLock::lockFilePath(identity, locks.path()),
                                CaptureLock::ForNewFolder(folder, locks.path())->path()};
        QCOMPARE(QSet<QString>(paths.cbegin(), paths.cend()).size(), 3);
        const QString target = data.filePath(QStringLiteral("target"));
        for (const QString &path : paths) {
            if (planted == QLatin1String("fifo")) {
                QVERIFY(kytest::makeFifo(path));
            } else if (planted == QLatin1String("folder")) {
                QVERIFY(QDir().mkdir(path));
            } else if (planted == QLatin1String("private")) {
                kytest::writeFile(path, "theirs");
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0, ::geteuid() == 0);
                QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            } else {
                QVERIFY(QFile::link(target, path));
            }
        }
        if (planted == QLatin1String("link"))
            kytest::writeFile(target, "another user's file");

        const auto lock = CaptureLock::ForFolder(folder, locks.path());
        CaptureLock::Result result = CaptureLock::kUnavailable;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(paths.first(), [&] { result = lock->lock(100); }), "the lock waited in open()");
        QCOMPARE(result, CaptureLock::kHeld);
        QCOMPARE(lock->path(), folder);
        QCOMPARE(lock->error(), 0);
        if (planted == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(target));
        if (planted == QLatin1String("link"))
            QCOMPARE(kytest::readFile(target), QByteArray("another user's file"));
    }

    // A folder not made yet is locked by a lock file in the shared lock folder: whatever another
    // user puts at its path is refused at once, and nothing makes the lock wait in open().
    void plantedEntryAtTheLockOfANewFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<int>("error");
        QTest::newRow("FIFO at the lock path") << "fifo" << EINVAL;
        QTest::newRow("link to a file at the lock path") << "link" << ELOOP;
        QTest::newRow("dangling link at the lock path") << "dangling" << ELOOP;
        QTest::newRow("folder at the lock path") << "folder" << EINVAL;
    }

    void plantedEntryAtTheLockOfANewFolder()
    {
        QFETCH(QString, planted);
        QFETCH(int, error);
        QTemporaryDir folder;
        const QString capture = folder.filePath(QStringLiteral("data/capture_Fl"));
        const QString path = CaptureLock::ForFolder(capture, folder.path())->path();
        QCOMPARE(QFileInfo(path).absolutePath(), folder.path());
        const QString target = folder.filePath(QStringLiteral("target"));
        if (planted == QLatin1String("fifo"))
            QVERIFY(kytest::makeFifo(path));
        else if (planted == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(QFile::link(target, path));
        if (planted == QLatin1String("link"))
            kytest::writeFile(target, "another user's file");

        const auto lock = CaptureLock::ForFolder(capture, folder.path());
        CaptureLock::Result result = CaptureLock::kHeld;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(path, [&] { result = lock->lock(100); }), "the lock waited in open()");
        QCOMPARE(result, CaptureLock::kUnavailable);
        QVERIFY(!lock->isHeld());
        QCOMPARE(lock->error(), error);
        QCOMPARE(lock->path(), path);
        // A link is not followed: its target is neither made nor changed.
        if (planted == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(target));
        if (planted == QLatin1String("link"))
            QCOMPARE(kytest::readFile(target), QByteArray("another user's file"));
    }

    void cleanupTestCase() { mExfat.reset(); }

private:
    // One exFAT volume for every row that needs one, made on first use.
    std::unique_ptr<kytest::ExfatVolume> mExfat;
    int mExfatFolders = 0;
};

KY_TEST_MAIN(TestCaptureLock)
#include "tst_capturelock.moc"
