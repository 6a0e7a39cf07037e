#include "testmain.h"

#include "core/kyconcurrent.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

class TestKyConcurrent : public QObject
{
    Q_OBJECT

private slots:
    void mapFromAPoolTaskOnAFullPool_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
    }

    // The open, save and analysis jobs are pool tasks that split image work over the same pool;
    // with every thread taken by such jobs the map must still finish.
    void mapFromAPoolTaskOnAFullPool()
    {
        QFETCH(int, threads);
        QThreadPool *pool = KyConcurrent::pool();
        const int saved = pool->maxThreadCount();
        pool->setMaxThreadCount(threads);

        std::atomic<int> done{0};
        QList<QFuture<void>> jobs;
        for (int j = 0; j < threads; ++j) {
            jobs << KyConcurrent::run([&done] {
                QVector<int> pieces(16, 1);
                KyConcurrent::blockingMap(pieces, [&done](int &piece) {
                    piece = 2;
                    ++done;
                });
            });
        }
        QDeadlineTimer deadline(20000);
        for (QFuture<void> &job : jobs) {
            while (!job.isFinished() && !deadline.hasExpired())
                QThread::msleep(5);
        }
        const bool finished = std::all_of(jobs.begin(), jobs.end(), [](const QFuture<void> &f) { return f.isFinished(); });
        pool->setMaxThreadCount(saved);
        QVERIFY2(finished, "the map waited for itself");
        QCOMPARE(done.load(), 16 * threads);
    }

    // The program's work keeps off Qt's global pool, which Qt's own image scaling and conversion
    // wait for on the painting thread: the jobs and the map's pieces run on the program's pool.
    void workKeepsOffQtsPool()
    {
        QThreadPool *ours = KyConcurrent::pool();
        QVERIFY(ours != QThreadPool::globalInstance());
        QCOMPARE(ours->maxThreadCount(), std::max(1, QThread::idealThreadCount()));

        std::atomic<int> onOurs{0};
        std::atomic<int> onQts{0};
        const auto where = [&] {
            if (ours->contains(QThread::currentThread()))
                ++onOurs;
            if (QThreadPool::globalInstance()->contains(QThread::currentThread()))
                ++onQts;
        };
        QVector<int> pieces(32, 0);
        // Polled rather than waited for: waiting may run the job on this thread.
        const QFuture<void> job = KyConcurrent::run([&] {
            where();
            KyConcurrent::blockingMap(pieces, [&](int &) { where(); });
        });
        QDeadlineTimer deadline(20000);
        while (!job.isFinished() && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY(job.isFinished());
        QCOMPARE(onQts.load(), 0);
        QCOMPARE(onOurs.load(), 1 + 32);
    }

    // The pool's threads end where the application object goes, as those of Qt's own pool do, so
    // that what a thread keeps for itself goes while Qt is still there; a later application's
    // tasks get threads anew, which end with it in turn.
    void threadsEndWithTheApplication()
    {
        const kytest::ProgramRun run = kytest::runCaptured(QStringLiteral(KY_POOL_END_PROBE), {}, 60000);
        QCOMPARE(run.exitCode, 0);
        static const QRegularExpression line(QStringLiteral("^application (\\d): (\\d+) threads started, (\\d+) ended$"));
        const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        int startedBefore = 0;
        for (const QString &text : lines) {
            const QRegularExpressionMatch match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const int started = match.captured(2).toInt();
            QVERIFY2(started > startedBefore, qPrintable(text));
            QCOMPARE(match.captured(3).toInt(), started);
            startedBefore = started;
        }
    }
};

KY_TEST_MAIN(TestKyConcurrent)
#include "tst_kyconcurrent.moc"
