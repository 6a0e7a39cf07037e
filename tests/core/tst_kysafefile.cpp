#include "entriesbelow.h"
#include "syncedpaths.h"
#include "testmain.h"

#include "core/kysafefile.h"
#include "platform/filesync.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using kytest::entriesBelow;
using kytest::readFile;
using kytest::SyncedPaths;
using kytest::writeFile;

class TestKySafeFile : public QObject
{
    Q_OBJECT

private slots:
    // A replacement reaches the disk before the rename; one whose last buffered bytes cannot be
    // written (here a file-size limit, as a full disk would) leaves the old file as it was.
    void commitSaveFile_data()
    {
        QTest::addColumn<qint64>("sizeLimit");
        QTest::addColumn<bool>("committed");
        QTest::newRow("no limit") << qint64(0) << true;
        QTest::newRow("last buffered bytes refused") << qint64(50) << false;
    }

    void commitSaveFile()
    {
        QFETCH(qint64, sizeLimit);
        QFETCH(bool, committed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.csv"));
        writeFile(path, "old");
        const QByteArray replacement(100, 'n');

        const quint64 syncsBefore = platform::syncCount();
        bool result = false;
        {
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            rlimit previous{};
            void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &previous);
            if (sizeLimit > 0) {
                rlimit limit = previous;
                limit.rlim_cur = rlim_t(sizeLimit);
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
            }
            QCOMPARE(file.write(replacement), qint64(replacement.size())); // still in the buffer
            result = KySafeFile::CommitSaveFile(file, "test");
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        }
        QCOMPARE(result, committed);
        QCOMPARE(readFile(path), committed ? replacement : QByteArray("old"));
        // The data and then its folder were synced; nothing but the target is left.
        QCOMPARE(platform::syncCount() - syncsBefore >= 2, committed);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.csv")});
    }

    // A target that is a link stays one: the file it names gets the new content, and the folder
    // synced after the rename is that file's, where the rename happened.
    void commitSaveFileThroughALink()
    {
        QTemporaryDir dir;
        const QString real = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/real");
        writeFile(real + QStringLiteral("/x.csv"), "old");
        const QString link = dir.filePath(QStringLiteral("links/x.csv"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("links"))));
        QVERIFY(QFile::link(real + QStringLiteral("/x.csv"), link));
        QCOMPARE(KySafeFile::ReplacedFile(link), real + QStringLiteral("/x.csv"));
        QCOMPARE(KySafeFile::ReplacedFile(real + QStringLiteral("/x.csv")), real + QStringLiteral("/x.csv"));

        const SyncedPaths synced;
        QSaveFile file(link);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("new"), qint64(3));
        QVERIFY(KySafeFile::CommitSaveFile(file, "test"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real + QStringLiteral("/x.csv")), QByteArray("new"));
        QCOMPARE(synced.list(), QStringList{real});
        QCOMPARE(entriesBelow(real), QStringList{QStringLiteral("x.csv")});
    }

    // What an interrupted replacement leaves is named by Qt's rule for temporary files; only such
    // names of the target's own go, beside the file a link names when the target is a link.
    void removeStaleSaveFiles()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("2026.12.10_12.00.00_Ch.tif"));
        writeFile(target, "image");
        // Leftovers as QSaveFile names them (mixed-case letters), written whole.
        const QStringList stray{QStringLiteral("2026.12.10_12.00.00_Ch.tif.qAzWsX"),
                                QStringLiteral("2026.12.10_12.00.00_Ch.tif.MnBvCx"),
                                QStringLiteral("2026.12.10_12.00.00_Ch.tif.aBcdef")};
        for (const QString &name : stray)
            writeFile(dir.filePath(name), "complete new image");
        // The user's own copies read as words and are kept whatever their case.
        const QStringList kept{QStringLiteral("2026.12.10_12.00.00_Ch.tif"), QStringLiteral("2026.12.10_12.00.00_Ch.tif.bak"),
                               QStringLiteral("2026.12.10_12.00.00_Ch.tif.ABCDEFG"), QStringLiteral("2026.12.10_12.00.00_Ch.tif.ABC1EF"),
                               QStringLiteral("2026.12.10_12.00.00_Ch.tif.ABCDE"), QStringLiteral("2026.12.10_12.00.00_Ch.tifABCDEF"),
                               QStringLiteral("2026.12.10_12.00.00_Ch.jpg.ABCDEF"), QStringLiteral("2026.12.10_12.00.00_Ch.tif.backup"),
                               QStringLiteral("2026.12.10_12.00.00_Ch.tif.BACKUP"), QStringLiteral("2026.12.10_12.00.00_Ch.tif.Backup"),
                               QStringLiteral("2026.12.10_12.00.00_Ch.tif.QwErTy"), QStringLiteral("2026.12.10_12.00.00_Ch.tif.ZxCvBn")};
        for (const QString &name : kept.mid(1, 9))
            writeFile(dir.filePath(name), "keep");
        QVERIFY(QDir().mkpath(dir.filePath(kept.at(10))));                     // a folder
        QVERIFY(QFile::link(dir.filePath(kept.at(1)), dir.filePath(kept.at(11)))); // a link
        QStringList all = kept + stray;
        all.sort();
        QCOMPARE(entriesBelow(dir.path()), all);

        QVERIFY(KySafeFile::RemoveStaleSaveFiles(target));
        QStringList sorted = kept;
        sorted.sort();
        QCOMPARE(entriesBelow(dir.path()), sorted);

        // Through a link: the leftovers lie beside the file it names.
        QTemporaryDir other;
        const QString link = other.filePath(QStringLiteral("link.tif"));
        QVERIFY(QFile::link(target, link));
        const QString leftover = target + QStringLiteral(".pLoKiJ");
        writeFile(leftover, "complete new image");
        QVERIFY(KySafeFile::RemoveStaleSaveFiles(link));
        QVERIFY(!QFileInfo::exists(leftover));
        QCOMPARE(entriesBelow(dir.path()), sorted);
    }
};

KY_TEST_MAIN(TestKySafeFile)
#include "tst_kysafefile.moc"
