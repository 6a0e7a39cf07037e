#include "entriesbelow.h"
#include "syncedpaths.h"
#include "testmain.h"

#include "core/fileutility.h"
#include "platform/cabinetextractor.h"
#include "platform/filesync.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <QTemporaryFile>


using kytest::entriesBelow;
using kytest::readFile;
using kytest::SyncedPaths;
using kytest::writeFile;

class TestFileUtility : public QObject
{
    Q_OBJECT

private slots:
    // Every row is relative to a fresh temporary folder holding a/sub, ab, b and a link named link
    // that points to a. The link row expects containment to be judged on resolved paths. The ab
    // row shows that sharing a's name as a prefix is not enough.
    void liesWithin_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("within");
        QTest::newRow("itself") << "a" << "a" << true;
        QTest::newRow("below") << "a/sub" << "a" << true;
        // The path need not exist: a/sub/new/deeper counts as within a even though only a/sub was
        // made.
        QTest::newRow("below, not yet made") << "a/sub/new/deeper" << "a" << true;
        QTest::newRow("through dot dot") << "b/../a/sub" << "a" << true;
        QTest::newRow("through a link") << "link/sub" << "a" << true;
        QTest::newRow("name prefix only") << "ab" << "a" << false;
        // "." resolves to the temporary folder itself, which is a's parent, so it lies outside a.
        QTest::newRow("parent") << "." << "a" << false;
        QTest::newRow("empty path") << "" << "a" << false;
        QTest::newRow("empty folder") << "a" << "" << false;
    }
    void liesWithin()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, within);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/sub")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ab")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("link"))));
        // An empty name stays empty, so the last two rows pass an empty string rather than the
        // temporary folder's own path.
        const auto inDir = [&](const QString &name) {
            return name.isEmpty() ? name : dir.path() + QLatin1Char('/') + name;
        };
        QCOMPARE(FileUtility::LiesWithin(inDir(path), inDir(folder)), within);
    }

    void flushFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.tif"));
        writeFile(path, "abc");
        QVERIFY(FileUtility::FlushFile(path));
        // An empty path fails without logging anything; only the missing file below is expected to
        // log.
        QVERIFY(!FileUtility::FlushFile(QString()));
        // Declares the debug line that the failed flush of a missing file must print. Without it,
        // that output would count as an unexpected message.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^error: 2 CreateFile\\(\\) in FileUtiity::FlushFile\\(\\): .*missing$")));
        QVERIFY(!FileUtility::FlushFile(dir.filePath(QStringLiteral("missing"))));
    }

    void flushDrive_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("flushed");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("relative") << QStringLiteral("data/x.tif") << false;
        // '@' becomes the temporary folder's path in flushDrive, so this row and the next are
        // absolute. Only the relative and empty rows are expected to fail.
        QTest::newRow("absolute file") << QStringLiteral("@/x.tif") << true;
        QTest::newRow("backslashes") << QStringLiteral("@\\x.tif") << true;
        QTest::newRow("root") << QStringLiteral("/") << true;
    }

    void flushDrive()
    {
        QFETCH(QString, path);
        QFETCH(bool, flushed);
        QTemporaryDir dir;
        // Replacing '@' here keeps the data rows independent of where the temporary folder lies.
        path.replace(QLatin1Char('@'), dir.path());
        QCOMPARE(FileUtility::FlushDrive(path), flushed);
    }

    void makePathFor_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("created");
        // A trailing slash still makes the last name a folder: c is created, not only a/b.
        QTest::newRow("nested, trailing slash") << QStringLiteral("@/a/b/c/") << QStringLiteral("@/a/b/c");
        QTest::newRow("nested, no trailing slash") << QStringLiteral("@/a/b") << QStringLiteral("@/a/b");
        QTest::newRow("backslashes") << QStringLiteral("@\\d\\e") << QStringLiteral("@/d/e");
        // Relative rows are resolved against the working folder, which makePathFor sets to the
        // temporary folder; rel/x therefore lands at @/rel/x.
        QTest::newRow("relative") << QStringLiteral("rel/x") << QStringLiteral("@/rel/x");
        QTest::newRow("single relative name") << QStringLiteral("single") << QStringLiteral("@/single");
    }

    void makePathFor()
    {
        QFETCH(QString, path);
        QFETCH(QString, created);
        QTemporaryDir dir;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        path.replace(QLatin1Char('@'), dir.path());
        created.replace(QLatin1Char('@'), dir.path());
        QVERIFY(FileUtility::MakePathFor(path));
        QVERIFY(QFileInfo(created).isDir());
        // An existing folder is success too.
        QVERIFY(FileUtility::MakePathFor(path));
        QDir::setCurrent(cwd);
    }

    // Each folder made is named in its parent; that name survives a power cut only once the
    // parent is synced. Folders that were there already cost nothing.
    void makePathForSyncsTheParentOfEachNewFolder()
    {
        QTemporaryDir dir;
        // a exists beforehand, so only b, c and d are new.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
        // The synced paths are compared by canonical path, so the root is resolved before the
        // expected list is built.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        {
            const SyncedPaths synced;
            QVERIFY(FileUtility::MakePathFor(root + QStringLiteral("/a/b/c/d/")));
            // Each new folder's parent is synced in the order made: a for b, a/b for c and a/b/c
            // for d. The temporary folder is not synced because a was not made.
            QCOMPARE(synced.list(), (QStringList{root + QStringLiteral("/a"), root + QStringLiteral("/a/b"),
                                                 root + QStringLiteral("/a/b/c")}));
        }
        {
            const SyncedPaths synced;
            QVERIFY(FileUtility::MakePathFor(root + QStringLiteral("/a/b/c/d")));
            // With every folder already present, the second call syncs nothing and still succeeds,
            // without a trailing slash this time.
            QCOMPARE(synced.list(), QStringList());
        }
        // Relative to the working folder, the same.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(root);
        {
            const SyncedPaths synced;
            QVERIFY(FileUtility::MakePathFor(QStringLiteral("rel/x")));
            // rel and x are both new, so root (rel's parent) and root/rel are synced. The relative
            // path is resolved against the working folder before syncing.
            QCOMPARE(synced.list(), (QStringList{root, root + QStringLiteral("/rel")}));
        }
        QDir::setCurrent(cwd);
    }

    // A folder whose name the disk refuses to sync (EIO) may be lost: it is not reported made. A
    // file system that syncs no folders (EINVAL, EOPNOTSUPP) has lost nothing.
    void makePathForWhereTheParentsSyncFails_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("made");
        QTest::newRow("refused by the disk") << EIO << false;
        QTest::newRow("no folder sync (EINVAL)") << EINVAL << true;
        QTest::newRow("no folder sync (EOPNOTSUPP)") << EOPNOTSUPP << true;
    }

    void makePathForWhereTheParentsSyncFails()
    {
        QFETCH(int, error);
        QFETCH(bool, made);
        QTemporaryDir dir;
        // The hook takes a function pointer, so the lambda cannot capture. The row's errno reaches
        // it through this static instead.
        static int s_error = 0;
        s_error = error;
        const platform::SyncFailure previous = platform::setSyncFailure([](const QString &) { return s_error; });
        const bool result = FileUtility::MakePathFor(dir.filePath(QStringLiteral("a/b")));
        // The previous hook is restored straight after the call, so the injected failure cannot
        // reach later tests.
        platform::setSyncFailure(previous);
        QCOMPARE(result, made);
    }

    void makePathForTopLevelStaysOutOfWorkingFolder()
    {
        QTemporaryDir dir;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // A process-id suffix keeps the name unique, so neither a concurrent run nor an existing
        // folder at the root decides the result.
        const QString name = QStringLiteral("kytest-top-level-%1").arg(QCoreApplication::applicationPid());
        const bool made = FileUtility::MakePathFor(QLatin1Char('/') + name);
        // The working folder is the temporary folder, so a leading slash dropped and the path read
        // as relative would show up here.
        QVERIFY(!QFileInfo::exists(dir.filePath(name)));
        // Making a folder at the root may be refused without privileges. Either way, the reported
        // result must match what exists.
        QCOMPARE(made, QFileInfo(QLatin1Char('/') + name).isDir());
        if (made)
            QDir(QLatin1String("/")).rmdir(name);
        QDir::setCurrent(cwd);
    }

    void directorySizeAgreesWithFind()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.tif")), QByteArray(1000, 'a'));
        writeFile(dir.filePath(QStringLiteral("sub/b.tif")), QByteArray(2345, 'b'));
        writeFile(dir.filePath(QStringLiteral("sub/deeper/c.txt")), QByteArray(17, 'c'));
        writeFile(dir.filePath(QStringLiteral("sub/empty")), QByteArray());
        // Hidden entries and links are not part of a capture's size.
        writeFile(dir.filePath(QStringLiteral(".hidden")), QByteArray(50000, 'h'));
        writeFile(dir.filePath(QStringLiteral(".hiddendir/x")), QByteArray(777, 'x'));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.tif")), dir.filePath(QStringLiteral("link.tif"))));

        // find prints the byte size of each regular file below the folder. It prunes any name
        // starting with a dot together with its subtree, and -type f skips the link.
        const QString found = kytest::runProgram(QStringLiteral("find"),
            {dir.path(), QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("("), QStringLiteral("-name"), QStringLiteral(".*"),
             QStringLiteral("-prune"), QStringLiteral(")"), QStringLiteral("-o"), QStringLiteral("-type"), QStringLiteral("f"),
             QStringLiteral("-printf"), QStringLiteral("%s\\n")});
        qint64 expected = 0;
        for (const QString &line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            expected += line.toLongLong();
        // The expected total is 1000 + 2345 + 17 = 3362 bytes. The 50000 and 777 hidden bytes and
        // the linked a.tif are not counted.
        QCOMPARE(expected, qint64(1000 + 2345 + 17));
        QCOMPARE(FileUtility::DirectorySize(dir.path()), expected);
        // A missing folder has size zero rather than failing.
        QCOMPARE(FileUtility::DirectorySize(dir.filePath(QStringLiteral("missing"))), qint64(0));
    }

    void freeDiskSpaceAgreesWithDf()
    {
        QTemporaryDir dir;
        const quint64 ours = FileUtility::FreeDiskSpace(dir.path());
        const QStringList lines = kytest::runProgram(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=avail"), dir.path()})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // With -B1 and --output=avail, df prints a header line and then the available bytes, so
        // the second line is the one parsed.
        QCOMPARE(lines.size(), 2);
        const quint64 theirs = lines.at(1).trimmed().toULongLong();
        // 64 << 20 is 67108864 bytes (64 MiB). This slack allows for other writers on the same
        // file system between the two readings.
        const quint64 slack = 64ull << 20;
        QVERIFY(ours + slack >= theirs && theirs + slack >= ours);

        QTest::ignoreMessage(QtDebugMsg, "error: GetDiskFreeSpaceEx() -> 2");
        // A folder that does not exist reports zero free bytes and logs the error line declared
        // just above.
        QCOMPARE(FileUtility::FreeDiskSpace(QStringLiteral("/no/such/folder")), quint64(0));
    }

    void removeDirectoryRemovesHiddenFilesAndNeverFollowsLinks()
    {
        QTemporaryDir outside;
        const QString keptFile = outside.filePath(QStringLiteral("kept.tif"));
        writeFile(keptFile, "keep me");
        writeFile(outside.filePath(QStringLiteral("keptdir/inner.tif")), "keep me too");

        QTemporaryDir dir;
        const QString tree = dir.filePath(QStringLiteral("tree"));
        // The tree holds hidden files, a hidden folder, a link to a file outside, a link to a
        // folder outside and a dangling link. All of them must go, while kept.tif and
        // keptdir/inner.tif keep their bytes.
        writeFile(tree + QStringLiteral("/.dotfile"), "hidden");
        writeFile(tree + QStringLiteral("/sub/.hidden/x"), "hidden too");
        writeFile(tree + QStringLiteral("/sub/a.tif"), "a");
        QVERIFY(QFile::link(keptFile, tree + QStringLiteral("/link-to-file")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("keptdir")), tree + QStringLiteral("/sub/link-to-dir")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("gone")), tree + QStringLiteral("/dangling")));

        QVERIFY(FileUtility::RemoveDirectory(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(readFile(keptFile), QByteArray("keep me"));
        QCOMPARE(readFile(outside.filePath(QStringLiteral("keptdir/inner.tif"))), QByteArray("keep me too"));

        // Removing a folder that is not there counts as success.
        QVERIFY(FileUtility::RemoveDirectory(dir.filePath(QStringLiteral("missing"))));
    }

    void removeDirectoryOfALinkRemovesOnlyTheLink()
    {
        QTemporaryDir outside, dir;
        writeFile(outside.filePath(QStringLiteral("inner.tif")), "keep");
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(outside.path(), link));
        QVERIFY(FileUtility::RemoveDirectory(link));
        // The link itself is gone, and the folder it named keeps its contents.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(readFile(outside.filePath(QStringLiteral("inner.tif"))), QByteArray("keep"));
    }

    void copyDirectory_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::newRow("recursive") << true;
        QTest::newRow("flat") << false;
    }

    void copyDirectory()
    {
        QFETCH(bool, recursive);
        QTemporaryDir dir;
        // dst's parent folder new does not exist yet; the copy must make it.
        const QString src = dir.filePath(QStringLiteral("src")), dst = dir.filePath(QStringLiteral("new/dst"));
        writeFile(src + QStringLiteral("/a.tif"), "a");
        writeFile(src + QStringLiteral("/.settings"), "hidden");
        writeFile(src + QStringLiteral("/sub/b.tif"), "b");
        // sub/loop points back at src. A copy that followed it would never end, so a recursive
        // copy must reproduce it as a link.
        QVERIFY(QFile::link(src, src + QStringLiteral("/sub/loop")));

        QVERIFY(FileUtility::CopyDirectory(src, dst, recursive));
        QCOMPARE(readFile(dst + QStringLiteral("/a.tif")), QByteArray("a"));
        // Hidden files are copied, unlike in DirectorySize's count.
        QCOMPARE(readFile(dst + QStringLiteral("/.settings")), QByteArray("hidden"));
        QCOMPARE(QFileInfo::exists(dst + QStringLiteral("/sub/b.tif")), recursive);
        if (recursive)
            QVERIFY(QFileInfo(dst + QStringLiteral("/sub/loop")).isSymLink());

        // A second copy meets existing files and stops.
        QVERIFY(!FileUtility::CopyDirectory(src, dst, recursive));
        // A missing source fails as well.
        QVERIFY(!FileUtility::CopyDirectory(dir.filePath(QStringLiteral("missing")), dst, recursive));
    }

    // A destination that is the source, or lies inside it by any path, would be listed while it is
    // filled and copied into itself without end: refused before anything is made.
    void copyDirectoryRefusesADestinationInsideTheSource_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("copied");
        QTest::newRow("the source") << QStringLiteral("@/src") << false;
        QTest::newRow("the source, trailing slash") << QStringLiteral("@/src/") << false;
        QTest::newRow("a new folder inside") << QStringLiteral("@/src/copy") << false;
        QTest::newRow("new folders deeper inside") << QStringLiteral("@/src/sub/x/y") << false;
        QTest::newRow("inside, by backslashes") << QStringLiteral("@\\src\\copy") << false;
        // other/.. resolves to the temporary folder, so this destination is src/copy.
        QTest::newRow("inside, through dot-dot") << QStringLiteral("@/other/../src/copy") << false;
        QTest::newRow("inside, through a link") << QStringLiteral("@/into-src/copy") << false;
        // sub/up links to the temporary folder, so sub/up/src is src again.
        QTest::newRow("inside, through a link to a parent") << QStringLiteral("@/src/sub/up/src/copy") << false;
        QTest::newRow("a sibling sharing the name's start") << QStringLiteral("@/src2") << true;
        // src/.. is the temporary folder, so copy lies beside src and the copy is allowed.
        QTest::newRow("beside, through dot-dot") << QStringLiteral("@/src/../copy") << true;
    }

    void copyDirectoryRefusesADestinationInsideTheSource()
    {
        QFETCH(QString, destination);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        writeFile(src + QStringLiteral("/a.tif"), "a");
        writeFile(src + QStringLiteral("/sub/b.tif"), "b");
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
        QVERIFY(QFile::link(src, dir.filePath(QStringLiteral("into-src"))));
        QVERIFY(QFile::link(dir.path(), src + QStringLiteral("/sub/up")));
        destination.replace(QLatin1Char('@'), dir.path());
        // This snapshot of src's entries shows that a refusal made nothing inside the source, and
        // that an allowed copy left the source unchanged.
        const QStringList before = entriesBelow(src);

        QCOMPARE(FileUtility::CopyDirectory(src, destination, true), copied);
        if (copied) {
            QCOMPARE(entriesBelow(src), before);
            QCOMPARE(readFile(FileUtility::Slashed(destination) + QStringLiteral("/sub/b.tif")), QByteArray("b"));
        } else {
            QCOMPARE(entriesBelow(src), before);
        }
        // The source through a link is the source as well.
        QVERIFY(!FileUtility::CopyDirectory(dir.filePath(QStringLiteral("into-src")), src + QStringLiteral("/copy"), true));
        QCOMPARE(entriesBelow(src), before);
    }

    void isWritableFolder()
    {
        QTemporaryDir dir;
        // The probe must leave the existing file t as it was and leave no tt behind.
        writeFile(dir.filePath(QStringLiteral("t")), "occupied");
        QVERIFY(FileUtility::IsWritableFolder(dir.path()));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("t"))), QByteArray("occupied"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("tt"))));
        QVERIFY(!FileUtility::IsWritableFolder(dir.filePath(QStringLiteral("missing"))));
    }

    void driveLetterFromMask_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QChar>("letter");
        // Bit n of the mask stands for the letter 'A' + n. 0x4 is bit 2, which is C. 0x5 holds
        // bits 0 and 2, so the lowest, A, wins. 1 << 25 is Z. No bit, or bit 26 beyond Z, gives
        // '0'.
        QTest::newRow("C") << quint32(0x4) << QChar(u'C');
        QTest::newRow("none") << quint32(0) << QChar(u'0');
        QTest::newRow("A and C: lowest wins") << quint32(0x5) << QChar(u'A');
        QTest::newRow("Z") << quint32(1u << 25) << QChar(u'Z');
        QTest::newRow("beyond Z") << quint32(1u << 26) << QChar(u'0');
    }

    void driveLetterFromMask()
    {
        QFETCH(quint32, mask);
        QFETCH(QChar, letter);
        QCOMPARE(FileUtility::DriveLetterFromMask(mask), letter);
    }

    void extractCabinet_data()
    {
        QTest::addColumn<QString>("cabinet");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("output");
        // Expected codes: 1 for an empty argument, 2 for a missing cabinet, 3 when no extractor
        // program exists, 0 on success and 7 when the extractor exits non-zero. Output is what the
        // extractor printed, and the echo row shows its arguments are -d, the destination and the
        // cabinet.
        QTest::newRow("empty destination") << QStringLiteral("@/a.cab") << QString() << QStringLiteral("exit 0") << 1 << QString();
        QTest::newRow("empty cabinet") << QString() << QStringLiteral("@/out") << QStringLiteral("exit 0") << 1 << QString();
        QTest::newRow("missing cabinet") << QStringLiteral("@/missing.cab") << QStringLiteral("@/out") << QStringLiteral("exit 0") << 2 << QString();
        QTest::newRow("no extractor") << QStringLiteral("@/a.cab") << QStringLiteral("@/out") << QString() << 3 << QString();
        QTest::newRow("success, arguments") << QStringLiteral("@/a.cab") << QStringLiteral("@/out")
                                            << QStringLiteral("echo \"$1|$2|$3\"") << 0 << QStringLiteral("-d|@/out|@/a.cab\n");
        QTest::newRow("failure exit code") << QStringLiteral("@/a.cab") << QStringLiteral("@/out")
                                           << QStringLiteral("echo partial; exit 3") << 7 << QStringLiteral("partial\n");
    }

    void extractCabinet()
    {
        QFETCH(QString, cabinet);
        QFETCH(QString, destination);
        QFETCH(QString, script);
        QFETCH(int, code);
        QFETCH(QString, output);

        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.cab")), "MSCF");
        const QString program = dir.filePath(QStringLiteral("extractor.sh"));
        if (!script.isEmpty()) {
            writeFile(program, "#!/bin/sh\n" + script.toUtf8() + "\n");
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        platform::CabinetExtractor::setProgram(program);
        // The expected output contains the temporary path through the echoed arguments, so '@' is
        // replaced there too.
        for (QString *s : {&cabinet, &destination, &output})
            s->replace(QLatin1Char('@'), dir.path());

        // Starting from "stale" shows that the text is cleared even when extraction fails before
        // anything runs.
        QString text = QStringLiteral("stale");
        QCOMPARE(FileUtility::ExtractCabinet(cabinet, destination, text), code);
        QCOMPARE(text, output);
        // Resetting the program keeps later tests from using a script in a folder that is about to
        // be removed.
        platform::CabinetExtractor::setProgram(QString());
    }
};

KY_TEST_MAIN(TestFileUtility)
#include "tst_fileutility.moc"
