/*
 * Tests how the program starts and ends. Instance slots are lock files in a temporary folder; the
 * tests cover the message and exit code once every slot is taken, how a slot is claimed and given
 * back around the main window's life, and how the end copes with an open still running. Some cases
 * call runApplication in this process on TeskApp::instance(). Others start a separate probe
 * program, pointed at the same folder through KY_INSTANCE_LOCK_DIR, which reports on standard
 * output with lines such as "window", "refused", "opening", "open: <path>" and "home: <path>".
 * Slots are held by LockHolder processes that stay in mHolders until cleanup.
 */
#include "fifostandin.h"
#include "lockholder.h"
#include "testmain.h"

#include "app/startup.h"
#include "app/teskapp.h"
#include "platform/instanceslots.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>
#include <thread>
#include <vector>

using kytest::LockHolder;
using kytest::waitUntil;
using platform::InstanceSlots;

class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Made anew by init for each test function, so no lock left by an earlier case is counted.
    std::unique_ptr<QTemporaryDir> mFolder;
    // Each holder keeps its slot's lock only while it lives, so they stay here until cleanup.
    std::vector<std::unique_ptr<LockHolder>> mHolders;

    // Returns false at the first holder that fails to start. A started holder may not hold its
    // lock yet, so it then waits until the running count matches, e.g. 2 for {0, 2}.
    bool hold(const InstanceSlots &instances, const QList<int> &held)
    {
        for (int slot : held) {
            mHolders.push_back(std::make_unique<LockHolder>(instances.lockFilePath(slot)));
            if (!mHolders.back()->started())
                return false;
        }
        return waitUntil([&] { return instances.countRunning() == held.size(); });
    }

    // The process is parented to the test object, so it is deleted with it, and it is started
    // without waiting; each caller waits for it. An empty releaseFile leaves KY_PROBE_RELEASE_FILE
    // unset.
    QProcess *startProbe(const QStringList &arguments, const QString &releaseFile = QString(),
                         bool stalledOpen = false)
    {
        auto *probe = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KY_INSTANCE_LOCK_DIR"), mFolder->path());
        if (!releaseFile.isEmpty())
            env.insert(QStringLiteral("KY_PROBE_RELEASE_FILE"), releaseFile);
        if (stalledOpen)
            env.insert(QStringLiteral("KY_PROBE_STALLED_OPEN"), QStringLiteral("1"));
        probe->setProcessEnvironment(env);
        probe->start(QStringLiteral(KY_STARTUP_PROBE), arguments);
        return probe;
    }

    // Takes only what is buffered so far; Qt::SkipEmptyParts drops the empty piece after the last
    // newline, so "window\n" gives one line.
    static QStringList lines(QProcess *probe)
    {
        return QString::fromLocal8Bit(probe->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        mFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(mFolder->isValid());
    }

    // The holders end before the folder their lock files are in is removed.
    void cleanup()
    {
        mHolders.clear();
        mFolder.reset();
    }

    void limitMessage()
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        // Starts as a non-null marker, so a nullptr at the end shows the callback really ran and
        // found the box without a parent.
        QWidget *parent = reinterpret_cast<QWidget *>(1);
        // Runs inside the box's modal loop; clicking Ok is what lets showInstanceLimitMessage
        // return.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            parent = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        showInstanceLimitMessage();
        QCOMPARE(title, QStringLiteral("Brevik Ziredo 410 Analysis Software"));
        QCOMPARE(text, QStringLiteral("Maximum number of images have been opened."));
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(parent, nullptr);
    }

    void refusedAtTheLimit()
    {
        InstanceSlots instances(mFolder->path());
        QVERIFY(hold(instances, {0, 1, 2, 3, 4}));
        int windows = 0;
        int notices = 0;
        // With slots 0 to 4 all held, the notice callback must run once, no window may be made,
        // and no slot may stay claimed.
        const int result = runApplication(
            *TeskApp::instance(), instances,
            [&] {
                ++windows;
                return std::make_unique<QWidget>();
            },
            [&] { ++notices; });
        QCOMPARE(result, kInstanceLimitExitCode);
        QCOMPARE(notices, 1);
        QCOMPARE(windows, 0);
        QCOMPARE(instances.claimedSlot(), -1);
    }

    void runsInTheFreeSlotAndGivesItBack()
    {
        InstanceSlots instances(mFolder->path());
        // Slots 0 and 2 are taken, so the free slot the start must pick is 1.
        QVERIFY(hold(instances, {0, 2}));
        QPointer<QWidget> made;
        bool registered = false;
        bool visible = false;
        int claimed = -1;
        bool slotFreeAtTearDown = false;
        const auto createWindow = [&] {
            auto window = std::make_unique<QWidget>();
            made = window.get();
            // Fires inside runApplication's event loop; closing the window there is what ends the
            // run.
            QTimer::singleShot(50, window.get(), [&] {
                registered = TeskApp::mainWindow() == made;
                visible = made->isVisible();
                claimed = instances.claimedSlot();
                made->close();
            });
            // The slot goes back before the window is torn down.
            connect(window.get(), &QObject::destroyed, this, [&] { slotFreeAtTearDown = !instances.isInUse(1); });
            return window;
        };
        int notices = 0;
        QCOMPARE(runApplication(*TeskApp::instance(), instances, createWindow, [&] { ++notices; }), 0);
        QCOMPARE(notices, 0);
        QVERIFY(registered);
        QVERIFY(visible);
        QCOMPARE(claimed, 1);
        QVERIFY(!made);
        QVERIFY(slotFreeAtTearDown);
        QCOMPARE(instances.claimedSlot(), -1);
        // The two slots the holders keep are still counted after the program gave its own back.
        QCOMPARE(instances.countRunning(), 2);
        // Drops the registration so later tests do not get this window back.
        TeskApp::instance()->setMainWindow(nullptr);
    }

    void countAndClaimWaitForAnotherStartsGuard()
    {
        // Another start holds the guard, between its count and its claim, until this one has
        // waited for it for 300 ms. (Let go after a time of its own, it could be gone before this
        // start began to wait, when this process was held up after it saw the guard taken.)
        InstanceSlots instances(mFolder->path());
        LockHolder other(instances.guardFilePath());
        QVERIFY(other.started());
        // Waits until the holder really has the guard, seen here as a try that does not wait
        // failing.
        QVERIFY(waitUntil([&] { return !instances.lockGuard(0).isHeld(); }));
        QElapsedTimer waited;
        waited.start();
        // Killing the holder frees its guard lock, 300 ms after waited started; the claim cannot
        // come before that, so claimedAfter must be at least 300.
        std::thread lettingGo([&waited, otherId = pid_t(other.processId())] {
            while (waited.elapsed() < 300)
                QThread::msleep(5);
            ::kill(otherId, SIGKILL);
        });
        qint64 claimedAfter = -1;
        int claimed = -1;
        const int result = runApplication(*TeskApp::instance(), instances, [&] {
            claimedAfter = waited.elapsed();
            claimed = instances.claimedSlot();
            return std::unique_ptr<QWidget>();
        });
        lettingGo.join();
        QCOMPARE(result, 0);
        QCOMPARE(claimed, 0);
        QVERIFY2(claimedAfter >= 300, qPrintable(QString::number(claimedAfter)));
    }

    void withoutAWindowTheStartEnds()
    {
        InstanceSlots instances(mFolder->path());
        // Without a window the start returns 0 and leaves no slot claimed.
        QCOMPARE(runApplication(*TeskApp::instance(), instances, [] { return std::unique_ptr<QWidget>(); }), 0);
        QCOMPARE(instances.countRunning(), 0);
    }

    // The window closes while an open hangs in a read that never returns: the program still ends,
    // with its exit code, and gives its instance slot back.
    void endsDespiteAStalledOpen()
    {
        InstanceSlots instances(mFolder->path());
        QProcess *probe = startProbe({}, QString(), true);
        // A probe still running after 20 s is killed, so a failure does not leave it behind.
        const bool ended = probe->waitForFinished(20000);
        if (!ended) {
            probe->kill();
            probe->waitForFinished();
        }
        QStringList said = lines(probe);
        // The probe names a home folder it made; it is removed whether or not the case passes.
        for (const QString &line : said) {
            if (line.startsWith(QLatin1String("home: ")))
                QDir(line.mid(6)).removeRecursively();
        }
        QVERIFY2(ended, "the program waited for the open");
        QCOMPARE(probe->exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe->exitCode(), 0);
        // Those lines vary from run to run, so they are dropped before the output is compared.
        said.removeIf([](const QString &line) { return line.startsWith(QLatin1String("home: ")); });
        QCOMPARE(said, (QStringList{QStringLiteral("window"), QStringLiteral("opening")}));
        QCOMPARE(instances.countRunning(), 0);
    }

    // An open still running at the close but ending soon after is waited for: the program ends
    // through its teardown (here, runApplication returns). The open ends when the window has
    // closed, not after a time of its own, which a process held up could see pass before the close.
    void waitsForAnOpenThatEnds()
    {
        InstanceSlots instances(mFolder->path());
        TeskApp *app = TeskApp::instance();
        QSemaphore closed;
        // The open blocks until the semaphore is released, and that happens only in the scope
        // guard after the window has closed.
        app->setOpener([&closed](const QString &) -> KyDocument * {
            closed.acquire();
            return nullptr;
        });
        const auto restore = qScopeGuard([app] { app->setOpener(nullptr); });
        const int result = runApplication(*app, instances, [app, &closed] {
            auto window = std::make_unique<QWidget>();
            QTimer::singleShot(0, window.get(), [app, &closed, shown = window.get()] {
                const auto endOpen = qScopeGuard([&closed] { closed.release(); });
                QVERIFY(app->openImage(QDir::currentPath()));
                // The open is given up before the close, as a closing window does.
                app->abandonOpen();
                shown->close();
            });
            return window;
        });
        QCOMPARE(result, 0);
        // runApplication already waited, so the open is over and a zero wait succeeds.
        QVERIFY(app->waitForOpen(0));
        QTRY_VERIFY(!app->isOpening());
        QCOMPARE(instances.countRunning(), 0);
    }

    void exitCodeAtTheLimit()
    {
        InstanceSlots instances(mFolder->path());
        QVERIFY(hold(instances, {0, 1, 2, 3, 4}));
        QProcess *probe = startProbe({});
        QVERIFY(probe->waitForFinished(30000));
        QCOMPARE(probe->exitStatus(), QProcess::NormalExit);
        // -999 as the system passes exit codes on: its low byte.
        QCOMPARE(probe->exitCode(), 25);
        QCOMPARE(lines(probe), QStringList{QStringLiteral("refused")});
    }

    void simultaneousStartsStayWithinTheLimit()
    {
        // Seven whole programs starting at once: five run, each in a slot of its own, two are
        // refused.
        const QString release = mFolder->filePath(QStringLiteral("release"));
        // Each probe is given the same release file; writing it later lets all of them end
        // together.
        std::vector<QProcess *> probes;
        for (int i = 0; i < 7; ++i)
            probes.push_back(startProbe({}, release));
        QMap<QProcess *, QString> said;
        // A probe has settled once it has said "window" or has exited; one still starting holds up
        // the wait.
        const auto settled = [&] {
            for (QProcess *probe : probes) {
                said[probe] += QString::fromLocal8Bit(probe->readAllStandardOutput());
                if (!said[probe].contains(QStringLiteral("window")) && probe->state() != QProcess::NotRunning)
                    return false;
            }
            return true;
        };
        const bool allSettled = waitUntil(settled, 60000);
        const InstanceSlots instances(mFolder->path());
        // Counted before the release is written, while the five windowed probes still hold their
        // slots.
        const int running = instances.countRunning();
        kytest::writeFile(release, QByteArray());
        for (QProcess *probe : probes)
            probe->waitForFinished(30000);
        // Checked only after every probe has been waited for, so a failure leaves none running.
        QVERIFY(allSettled);

        int windows = 0;
        int refused = 0;
        for (QProcess *probe : probes) {
            said[probe] += QString::fromLocal8Bit(probe->readAllStandardOutput());
            if (said[probe].contains(QStringLiteral("window"))) {
                ++windows;
                QCOMPARE(probe->exitCode(), 0);
            } else {
                QVERIFY2(said[probe].contains(QStringLiteral("refused")), qPrintable(said[probe]));
                QCOMPARE(probe->exitCode(), 25);
                ++refused;
            }
        }
        QCOMPARE(windows, 5);
        QCOMPARE(refused, 2);
        QCOMPARE(running, 5);
        QCOMPARE(instances.countRunning(), 0);
    }

    // Another user put FIFOs where the guard and the first slot's lock files go in the shared
    // lock folder: the program neither waits in open() for ever nor goes without its window; it
    // runs in the next slot.
    void fifoAtAnInstanceSlotStartContinues()
    {
        InstanceSlots instances(mFolder->path());
        QVERIFY(kytest::makeFifo(instances.guardFilePath()));
        QVERIFY(kytest::makeFifo(instances.lockFilePath(0)));
        const QString release = mFolder->filePath(QStringLiteral("release"));
        QProcess *probe = startProbe({}, release);
        QString said;
        // Waits for the window or the probe's exit, at most 20 s.
        const bool shown = waitUntil(
            [&] {
                said += QString::fromLocal8Bit(probe->readAllStandardOutput());
                return said.contains(QStringLiteral("window")) || probe->state() == QProcess::NotRunning;
            },
            20000);
        // Slot 0 is not probed from here: on a fault that open would hang this process too.
        QList<int> inUse;
        // Starts at 1 because slot 0's lock file is a FIFO.
        for (int slot = 1; slot < InstanceSlots::kSlotCount; ++slot) {
            if (instances.isInUse(slot))
                inUse << slot;
        }
        kytest::writeFile(release, QByteArray());
        // If the probe is still running after 20 s, its open() on a FIFO is let go so the kill can
        // end it.
        if (!probe->waitForFinished(20000)) {
            // Stuck in open(): let it go, then end it.
            kytest::releaseFifoReaders(instances.guardFilePath());
            kytest::releaseFifoReaders(instances.lockFilePath(0));
            probe->kill();
            probe->waitForFinished(5000);
        }
        QVERIFY2(shown && said.contains(QStringLiteral("window")), qPrintable(said));
        // Slot 0 is passed over, so the probe must be in slot 1 and no other.
        QCOMPARE(inUse, QList<int>{1});
        QCOMPARE(probe->exitCode(), 0);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("no argument") << QStringList() << QStringList();
        QTest::newRow("one folder") << QStringList{QStringLiteral("/captures/a")}
                                    << QStringList{QStringLiteral("open: /captures/a")};
        // Only the first argument is opened; a second one is ignored.
        QTest::newRow("only the first of two")
            << QStringList{QStringLiteral("/captures/a"), QStringLiteral("/captures/b")}
            << QStringList{QStringLiteral("open: /captures/a")};
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, opened);
        QProcess *probe = startProbe(arguments);
        QVERIFY(probe->waitForFinished(30000));
        QCOMPARE(probe->exitCode(), 0);
        QStringList said = lines(probe);
        // The window is always reported before any open line.
        QCOMPARE(said.takeFirst(), QStringLiteral("window"));
        QCOMPARE(said, opened);
    }
};

// The application object is a TeskApp, which runApplication and TeskApp::instance() need.
KY_TEST_MAIN_WITH(TeskApp, TestStartup)
#include "tst_startup.moc"
