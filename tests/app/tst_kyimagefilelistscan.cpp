/*
 * Checks how KyImageFileListModel scans a folder into its list: which entries count, how a filter
 * matches file names or image descriptions, how many filtered captures are kept, how selection
 * survives a rescan, which row signals a rescan sends on each page, when the folder watch triggers
 * rescans in each view mode, and what happens when the model goes while its scan still waits on
 * the pool. Each test builds captures in a folder of its own from freshFolder. It sets sort,
 * folder and filter first, and only then runs scan and reads names, Items or the spied signals.
 */
#include "browsertest.h"

#include "core/kyviewmode.h"
#include "image/imagefile.h"
#include "image/tiffcodec.h"
#include "widgets/kyitemroles.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/time.h>

using namespace browsertest;

class TestKyImageFileListScan : public QObject
{
    Q_OBJECT

private:
    // Root of the test folders; each freshFolder call adds f1, f2 and so on below it, so no test
    // sees another's captures.
    QTemporaryDir dir;
    // Grows by one per freshFolder call and is never reset, so the data rows of one test also get
    // distinct folders.
    int serial = 0;

    QString freshFolder()
    {
        const QString folder = dir.path() + QStringLiteral("/f%1").arg(++serial);
        QDir().mkpath(folder);
        return folder;
    }

    // Sets both the access and the modification time (times[0] and times[1]) to whole seconds,
    // dropping any fraction; a failing QCOMPARE only ends this helper, and the calling test goes
    // on.
    static void setModified(const QString &inPath, const QDateTime &inTime)
    {
        // QFile cannot open a folder to set its time.
        const timeval times[2] = {{time_t(inTime.toSecsSinceEpoch()), 0}, {time_t(inTime.toSecsSinceEpoch()), 0}};
        QCOMPARE(::utimes(QFile::encodeName(inPath).constData(), times), 0);
    }

    // Makes captures cap<inFrom> up to cap<inTo - 1>, zero-padded to two digits so that name order
    // matches number order below 100; for example (3, 5) makes cap03 and cap04, and inFrom >= inTo
    // makes nothing.
    static void makeNumbered(const QString &inFolder, int inFrom, int inTo)
    {
        for (int i = inFrom; i < inTo; ++i)
            makeCapture(inFolder, QStringLiteral("cap%1").arg(i, 2, 10, QLatin1Char('0')));
    }

private slots:
    // The folder holds a capture with default files, a capture with none, a hidden capture, a
    // loose .tif file and a link to a capture; only the two plain folders may be listed, with
    // absolute paths, and "A" sorts before "b".
    void unfilteredScanListsSubfoldersOnly()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("b"));
        makeCapture(folder, QStringLiteral("A"), {});
        makeCapture(folder, QStringLiteral(".hidden"));
        kytest::writeFile(folder + QStringLiteral("/loose.tif"), "x");
        QVERIFY(QFile::link(folder + QStringLiteral("/b"), folder + QStringLiteral("/link")));
        // The last argument is 1 here, yet two names are expected: with no filter set, the scan
        // lists every qualifying subfolder.
        KyImageFileListModel model(nullptr, 10, 10, 1);
        model.SetSortType(kSortType_Name, Qt::AscendingOrder);
        model.SetFolder(folder, false);
        QVERIFY(scan(model));
        QCOMPARE(names(model), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
        for (const ImageFileInfoItem &item : model.Items())
            QVERIFY(QFileInfo(item.Path()).isAbsolute());
    }

    void emptyFolderListsNothing()
    {
        // The working folder has sub-folders, and QDir("") would list them.
        const QString work = freshFolder();
        makeCapture(work, QStringLiteral("workcap"));
        const QString previous = QDir::currentPath();
        // Without this the working folder would be wherever the runner started, and it might hold
        // nothing that could be wrongly listed.
        QDir::setCurrent(work);
        KyImageFileListModel model(nullptr, 10, 10, 10);
        model.SetFolder(QString(), false);
        QVERIFY(scan(model));
        // The working folder is restored before the count is compared, so a failing compare does
        // not leave later tests running in it.
        QDir::setCurrent(previous);
        QCOMPARE(model.TotalCount(), 0);
    }

    // Three ways to meet "gel": byname holds Gel_01.tif, matched by file name whatever the letter
    // case; notiff's gel.txt is not a .tif and does not count; bydescription holds a TIFF whose
    // description contains the text; other matches neither way.
    void filterByNameAndDescription()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("byname"), {QStringLiteral("Gel_01.tif")});
        makeCapture(folder, QStringLiteral("other"), {QStringLiteral("blot.tif")});
        makeCapture(folder, QStringLiteral("notiff"), {QStringLiteral("gel.txt")});
        const QString described = makeCapture(folder, QStringLiteral("bydescription"), {});
        ImageFile image;
        image.Resize(4, 4);
        image.SetComment(QStringLiteral("Western GEL 3"));
        // writeTiffFile adds the .tif suffix to the given path, as the next check opens x.tif.
        QVERIFY(writeTiffFile(described + QStringLiteral("/x"), image));
        // The description match ignores letter case: "gel 3" finds "Western GEL 3".
        QVERIFY(KyImageFileListModel::MatchImageDescription(described + QStringLiteral("/x.tif"),
                                                            QStringLiteral("gel 3")));
        // Only the value after '=' of the first line: the key itself does not match.
        QVERIFY(!KyImageFileListModel::MatchImageDescription(described + QStringLiteral("/x.tif"),
                                                             QStringLiteral("Comment")));
        // A TIFF without such a description does not match by description, even when its file name
        // holds the text.
        QVERIFY(!KyImageFileListModel::MatchImageDescription(folder + QStringLiteral("/byname/Gel_01.tif"),
                                                             QStringLiteral("Gel")));

        KyImageFileListModel model(nullptr, 10, 10, 10);
        model.SetSortType(kSortType_Name, Qt::AscendingOrder);
        model.SetFolder(folder, false);
        // SetFilter accepts the text; the scan that follows applies it.
        QVERIFY(model.SetFilter(QStringLiteral("gel"), false));
        QVERIFY(scan(model));
        QCOMPARE(names(model), (QStringList{QStringLiteral("bydescription"), QStringLiteral("byname")}));
    }

    // Five matching captures, m0 to m4, are stamped a minute apart with m4 the newest, and the
    // model keeps three of them.
    void maxCountKeepsTheNewestByModification()
    {
        const QString folder = freshFolder();
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < 5; ++i) {
            const QString path = makeCapture(folder, QStringLiteral("m%1").arg(i), {QStringLiteral("m.tif")});
            // Stamped only after makeCapture has written m.tif, since writing into the folder
            // would move its time again.
            setModified(path, base.addSecs(60 * i));
        }
        // With the filter set, the last argument 3 caps the list: of five matches the three
        // newest, m2 to m4, stay, and are then shown in name order.
        KyImageFileListModel model(nullptr, 10, 10, 3);
        model.SetSortType(kSortType_Name, Qt::AscendingOrder);
        model.SetFolder(folder, false);
        model.SetFilter(QStringLiteral("m"), false);
        QVERIFY(scan(model));
        // QDir::Time lists the newest first.
        QCOMPARE(names(model), (QStringList{QStringLiteral("m2"), QStringLiteral("m3"), QStringLiteral("m4")}));
    }

    // A rescan keeps the selection of captures whose folder did not change and drops it for the
    // one that did.
    void selectionCarriesOverUnchangedCaptures()
    {
        const QString folder = freshFolder();
        makeNumbered(folder, 0, 3);
        KyImageFileListModel model(nullptr, 10, 10, 10);
        model.SetSortType(kSortType_Name, Qt::AscendingOrder);
        model.SetFolder(folder, false);
        QVERIFY(scan(model));
        model.SelectAll();
        // A file added to cap01 changes its folder's modification time.
        kytest::writeFile(folder + QStringLiteral("/cap01/new.tif"), "n");
        // Stamped five seconds ahead, so cap01's time surely differs from the first scan's even
        // when the write lands in the same second.
        setModified(folder + QStringLiteral("/cap01"), QDateTime::currentDateTime().addSecs(5));
        // Spied only after the first scan and SelectAll, so last() holds the count the rescan
        // sent: two of three.
        QSignalSpy count(&model, &KyImageFileListModel::selectedCountChanged);
        QVERIFY(scan(model));
        QCOMPARE(count.last().at(0).toInt(), 2);
        QVERIFY(model.Items().at(0).IsSelected());
        QVERIFY(!model.Items().at(1).IsSelected());
        QVERIFY(model.Items().at(2).IsSelected());
    }

    // Page size 10; the list grows or shrinks from `before` to `after` captures while `page` is
    // shown. The tester checks every announcement against the row counts views see.
    void rowAnnouncements_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("inserted"); // rows announced as inserted, -1 none
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("pageAfter");
        QTest::addColumn<int>("rowsAfter");
        // With 10 rows a page, page 2 of 23 captures shows cap20 to cap22; at 25 captures it shows
        // five, so two rows are sent as inserted.
        QTest::newRow("last page grows") << 23 << 2 << 25 << 2 << -1 << 2 << 5;
        QTest::newRow("first page of a shorter list") << 23 << 0 << 15 << -1 << -1 << 0 << 10;
        QTest::newRow("last page shown, list shrinks to one page") << 25 << 2 << 8 << -1 << 2 << 0 << 8;
        // Page 2 of 35 captures shows ten rows; 12 captures leave no page 2, so the model falls
        // back to page 1, which shows cap10 and cap11, and the other eight rows are sent as
        // removed.
        QTest::newRow("middle page past the new end") << 35 << 2 << 12 << -1 << 8 << 1 << 2;
        QTest::newRow("emptied") << 4 << 0 << 0 << -1 << 4 << 0 << 0;
    }
    void rowAnnouncements()
    {
        QFETCH(int, before);
        QFETCH(int, page);
        QFETCH(int, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, pageAfter);
        QFETCH(int, rowsAfter);
        const QString folder = freshFolder();
        makeNumbered(folder, 0, before);
        KyImageFileListModel model(nullptr, 100, 10, 100);
        // The first tester checks every signal and row count of the model, and selectedTester
        // those of SelectedModel, which SelectAll fills so that it too has rows to drop.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester selectedTester(model.SelectedModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetSortType(kSortType_Name, Qt::AscendingOrder);
        model.SetFolder(folder, false);
        QVERIFY(scan(model));
        model.SelectAll();
        if (page > 0)
            QVERIFY(model.SetPageIndex(page));
        // Shrinking removes cap<after> to cap<before - 1>; growing instead runs the next line,
        // which adds cap<before> to cap<after - 1>; each loop is empty in the other direction.
        for (int i = after; i < before; ++i)
            QVERIFY(QDir(folder + QStringLiteral("/cap%1").arg(i, 2, 10, QLatin1Char('0'))).removeRecursively());
        makeNumbered(folder, before, after);

        // Every announcement comes from the GUI thread, never from the pool scan.
        int offThread = 0;
        // With a direct connection the lambda runs on whatever thread emits, so comparing with the
        // test object's thread catches any signal sent from the pool.
        const auto onGuiThread = [&] { offThread += QThread::currentThread() != thread(); };
        connect(&model, &QAbstractItemModel::dataChanged, this, onGuiThread, Qt::DirectConnection);
        connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, onGuiThread, Qt::DirectConnection);
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, onGuiThread, Qt::DirectConnection);
        // The spies attach after the first scan, so they count only what the rescan sends.
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(scan(model));
        QCOMPARE(model.PageIndex(), pageAfter);
        QCOMPARE(model.rowCount(), rowsAfter);
        // In the data, -1 means no signal at all; a positive count means exactly one signal whose
        // span, last - first + 1 from its (parent, first, last) arguments, equals that count.
        QCOMPARE(insertions.size(), inserted < 0 ? 0 : 1);
        if (inserted > 0) {
            const int first = insertions.at(0).at(1).toInt();
            QCOMPARE(insertions.at(0).at(2).toInt() - first + 1, inserted);
        }
        QCOMPARE(removals.size(), removed < 0 ? 0 : 1);
        if (removed > 0)
            QCOMPARE(removals.at(0).at(2).toInt() - removals.at(0).at(1).toInt() + 1, removed);
        // No row left on the page may point at a capture that is gone.
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.index(row, 0).data().isValid());
        QCOMPARE(offThread, 0);
        // The lambdas hold offThread by reference, and offThread is destroyed before model, so no
        // emission while the model is destroyed may reach them.
        disconnect(&model, nullptr, this, nullptr);
    }

    // Folder changes are handled by view mode: in the image view a change is only reported, in the
    // library view it triggers one busy rescan, and a network folder waits while its updates are
    // deferred.
    void folderChangePerViewMode()
    {
        KyViewMode *mode = KyViewMode::instance();
        const QString folder = freshFolder();
        makeNumbered(folder, 0, 2);
        KyImageFileListModel model(nullptr, 10, 10, 10);
        model.SetFolder(folder, false);
        QVERIFY(scan(model));
        QSignalSpy changed(&model, &KyImageFileListModel::folderChanged);
        QSignalSpy begin(&model, &KyImageFileListModel::beginUpdate);
        QSignalSpy end(&model, &KyImageFileListModel::endUpdate);

        mode->setViewMode(KyViewMode::kView_Image, true);
        makeNumbered(folder, 2, 3);
        // The watch reports the new cap02 within five seconds, yet no update begins and the list
        // keeps two captures.
        QVERIFY(changed.wait(5000));
        QCOMPARE(begin.size(), 0);
        QCOMPARE(model.TotalCount(), 2);

        mode->setViewMode(KyViewMode::kView_Library, true);
        // Cleared after the mode switch, so the wait below can only end on the change that cap03
        // causes.
        changed.clear();
        QSignalSpy busy(mode, &KyViewMode::toBusyView);
        makeNumbered(folder, 3, 4);
        QVERIFY(changed.wait(5000));
        QCOMPARE(begin.size(), 1);
        QCOMPARE(end.size(), 1);
        // Four captures: cap02 from the image view and cap03 both arrive in the one rescan.
        QCOMPARE(model.TotalCount(), 4);
        QCOMPARE(busy.size(), 1);
        // The rescan is over: the window must not stay busy.
        QVERIFY(!mode->isBusy());

        // A network folder waits for the next scan while updates are deferred.
        model.SetFolder(QStringLiteral("//server/share/images"), false);
        changed.clear();
        // Called by name on the model's own thread, the slot runs at once, so the counts can be
        // compared without waiting.
        QMetaObject::invokeMethod(&model, "OnImageFolderChanged");
        QCOMPARE(changed.size(), 1);
        // The change is reported, yet begin stays at 1: the network folder's update waits.
        QCOMPARE(begin.size(), 1);
        // With deferral off, the same slot begins an update at once.
        model.SetDeferNetworkUpdate(false);
        QMetaObject::invokeMethod(&model, "OnImageFolderChanged");
        QCOMPARE(begin.size(), 2);
        QVERIFY(!mode->isBusy());
        // KyViewMode has one instance for the whole run, so its mode is put back for the tests
        // that follow.
        mode->setViewMode(KyViewMode::kView_Opening, true);
    }

    // The watch outlives the folder: once it is made again, new captures come into the list.
    void watchFollowsTheFolderBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder removed and made again") << "folder";
        QTest::newRow("folder above removed too") << "parent";
        QTest::newRow("folder missing when set") << "missing";
    }

    // The folder lies two levels below parent, so the "parent" row also removes day; the "missing"
    // row sets the folder before it exists and runs no scan first.
    void watchFollowsTheFolderBack()
    {
        QFETCH(QString, how);
        KyViewMode *mode = KyViewMode::instance();
        mode->setViewMode(KyViewMode::kView_Library, true);
        // Puts the shared view mode back even when a check returns early.
        const auto restore = qScopeGuard([mode] { mode->setViewMode(KyViewMode::kView_Opening, true); });
        const QString parent = freshFolder();
        const QString folder = parent + QStringLiteral("/day/run");
        KyImageFileListModel model(nullptr, 10, 10, 10);
        if (how == QLatin1String("missing")) {
            model.SetFolder(folder, false);
        } else {
            makeNumbered(folder, 0, 2);
            model.SetFolder(folder, false);
            QVERIFY(scan(model));
            QCOMPARE(model.TotalCount(), 2);
            QVERIFY(QDir(how == QLatin1String("parent") ? parent + QStringLiteral("/day") : folder).removeRecursively());
            // The model must notice the removal on its own and empty its list.
            QTRY_COMPARE_WITH_TIMEOUT(model.TotalCount(), 0, 5000);
        }
        QVERIFY(QDir().mkpath(folder));
        makeNumbered(folder, 0, 3);
        QTRY_COMPARE_WITH_TIMEOUT(model.TotalCount(), 3, 5000);
        makeNumbered(folder, 3, 4);
        // A fourth capture shows that the watch kept working after the folder came back, beyond a
        // single rescan.
        QTRY_COMPARE_WITH_TIMEOUT(model.TotalCount(), 4, 5000);

        // A watch that was stopped stays stopped, whatever comes and goes.
        model.StopWatching();
        QVERIFY(QDir(folder).removeRecursively());
        // Gives any change notice time to arrive; the list must still hold its four captures.
        QTest::qWait(200);
        QCOMPARE(model.TotalCount(), 4);
    }

    // 300 captures of two files each give the scan work to do; the filter matches none of them, so
    // the list ends empty whenever the scan runs.
    void destructionDuringAScanWaits()
    {
        const QString folder = freshFolder();
        for (int i = 0; i < 300; ++i)
            makeCapture(folder, QStringLiteral("d%1").arg(i), {QStringLiteral("a.tif"), QStringLiteral("b.tif")});
        // Every thread of the pool is kept busy until the model is about to go, or has gone, so
        // that its scan is still to come when the model goes, however soon the scan would end: the
        // model then waits for it to run on the pool, or runs it itself.
        QThreadPool *pool = QThreadPool::globalInstance();
        // One blocking task goes to each pool thread, so the model's scan has to queue behind
        // them.
        const int threads = pool->maxThreadCount();
        // Even rounds keep the gate shut until the model is gone, so its scan has not started when
        // it is destroyed; odd rounds open the gate just before, so the scan may be starting or
        // running at that moment.
        for (int round = 0; round < 6; ++round) {
            QSemaphore gate;
            QList<QFuture<void>> busy;
            bool opened = false;
            const auto open = [&] {
                // exchange makes open release the threads permits only once, though both the odd
                // round and the guard call it.
                if (!std::exchange(opened, true))
                    gate.release(threads);
            };
            // Also runs when a QVERIFY returns early, so the blocked tasks are always let go and
            // awaited before the next round or a later test uses the pool.
            const auto done = qScopeGuard([&] {
                open();
                for (QFuture<void> &task : busy)
                    task.waitForFinished();
            });
            for (int thread = 0; thread < threads; ++thread)
                busy << QtConcurrent::run(pool, [&gate] { gate.acquire(); });
            auto model = std::make_unique<KyImageFileListModel>(nullptr, 10, 10, 1000);
            model->SetFolder(folder, false);
            model->SetFilter(QStringLiteral("nothing matches"), false);
            model->Update();
            // Update has queued a scan, and it cannot have finished, since no pool thread is free.
            QVERIFY(model->IsScanning());
            if (round % 2 == 1)
                open();
            model.reset();
        }
        // Nothing of a destroyed model may arrive later.
        QTest::qWait(50);
    }
};

KY_TEST_MAIN(TestKyImageFileListScan)
#include "tst_kyimagefilelistscan.moc"
