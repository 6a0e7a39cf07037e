#include "entriesbelow.h"
#include "heldcoarseclock.h"
#include "syncedpaths.h"
#include "testmain.h"

#include "core/kysafefile.h"
#include "core/kysha256.h"
#include "platform/filesync.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using kytest::entriesBelow;
using kytest::readFile;
using kytest::SyncedPaths;
using kytest::writeFile;

// Every sync of a file or folder this process asks for, whoever asks (Qt's own included): the
// executable's definitions stand in for the C library's.
std::atomic<int> g_syncCalls{0};

extern "C" int fsync(int inFd)
{
    ++g_syncCalls;
    return int(::syscall(SYS_fsync, inFd));
}

extern "C" int fdatasync(int inFd)
{
    ++g_syncCalls;
    return int(::syscall(SYS_fdatasync, inFd));
}

namespace {

// The reference digest: coreutils' sha256sum of the file, in lower-case hex.
QByteArray sha256sumOf(const QString &inPath)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {inPath});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput().left(64);
}

// Bytes that differ all along, of a size a save's channel image has (several megabytes: a note of
// a file that large is always made, waiting for the file's time to settle where it must).
QByteArray channelBytes(char inSeed)
{
    QByteArray bytes(5 * 1024 * 1024 + 333, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + (i >> 12) + inSeed);
    return bytes;
}

enum class Writer { Write, CommitWithDigest, CommitWithoutDigest, Install };

// Writes inBytes to inPath whole, through the writer named.
bool writeThrough(Writer inWriter, const QString &inPath, const QByteArray &inBytes)
{
    switch (inWriter) {
    case Writer::Write:
        return KySafeFile::Write(inPath, inBytes);
    case Writer::CommitWithDigest:
    case Writer::CommitWithoutDigest: {
        KySafeFile::Replacement file(inPath);
        if (!file.open())
            return false;
        KySha256 digest;
        // In two writes, as a writer that makes a header and then the rest does.
        for (const QByteArrayView part : {QByteArrayView(inBytes).first(100), QByteArrayView(inBytes).sliced(100)}) {
            if (file.file().write(part.data(), part.size()) != part.size())
                return false;
            digest.addData(part);
        }
        return file.commit("test", [&]() -> const KySha256 * {
            return inWriter == Writer::CommitWithDigest ? &digest : nullptr;
        });
    }
    case Writer::Install: {
        // Another program (a printer) writes the temporary file by its name.
        const QString temporary = KySafeFile::CreateTemporary(inPath);
        QFile file(temporary);
        if (temporary.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(inBytes) != inBytes.size())
            return false;
        file.close();
        return KySafeFile::Install(temporary, inPath);
    }
    }
    return false;
}

} // namespace

class TestKySafeFile : public QObject
{
    Q_OBJECT

private slots:
    // A replacement reaches the disk before the rename, synced once (a second sync of the same
    // bytes costs the disk a flush for nothing), then its folder; one whose bytes cannot all be
    // written (here a file-size limit, as a full disk would) or whose sync fails leaves the old
    // file as it was, and no temporary file.
    void replacement_data()
    {
        QTest::addColumn<qint64>("sizeLimit");
        QTest::addColumn<int>("syncError");
        QTest::addColumn<bool>("committed");
        QTest::newRow("written whole") << qint64(0) << 0 << true;
        QTest::newRow("bytes refused by a size limit") << qint64(50) << 0 << false;
        QTest::newRow("sync refused by the disk") << qint64(0) << EIO << false;
    }

    void replacement()
    {
        QFETCH(qint64, sizeLimit);
        QFETCH(int, syncError);
        QFETCH(bool, committed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.csv"));
        writeFile(path, "old");
        const QByteArray bytes(100, 'n');

        bool result = false;
        int syncCalls = 0;
        {
            KySafeFile::Replacement file(path);
            QVERIFY(file.open());
            rlimit previous{};
            void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &previous);
            if (sizeLimit > 0) {
                rlimit limit = previous;
                limit.rlim_cur = rlim_t(sizeLimit);
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
            }
            const bool written = file.file().write(bytes) == bytes.size();
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
            static int s_syncError = 0;
            s_syncError = syncError;
            const platform::SyncFailure previousFailure =
                platform::setSyncFailure([](const QString &) { return s_syncError; });
            const int callsBefore = g_syncCalls.load();
            result = written && file.commit("test");
            syncCalls = g_syncCalls.load() - callsBefore;
            platform::setSyncFailure(previousFailure);
        }
        QCOMPARE(result, committed);
        QCOMPARE(readFile(path), committed ? bytes : QByteArray("old"));
        if (committed)
            QCOMPARE(syncCalls, 2); // the file, then its folder
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.csv")});
    }

    // A target that is a link stays one: the file it names gets the new content, and the folder
    // synced after the rename is that file's, where the rename happened.
    void replacementThroughALink()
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
        KySafeFile::Replacement file(link);
        QVERIFY(file.open());
        QCOMPARE(file.file().write("new"), qint64(3));
        QVERIFY(file.commit("test"));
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

    // Each whole-file writer notes the digest of what it wrote, equal to the file's as read by
    // another program; a commit not given the bytes' digest notes none. Right after a write the
    // clock mostly still reads the time it gave the file: a file as large as a channel image is
    // noted all the same, once the clock has moved on; a small one is not waited for (a read of it
    // costs less than the wait), and only a read tells its digest then.
    void writtenDigest_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<int>("ticksHeld");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("noted");
        const qsizetype large = channelBytes(0).size();
        QTest::newRow("Write") << Writer::Write << 0 << large << true;
        QTest::newRow("Write, the clock at the file's time for two ticks") << Writer::Write << 2 << large << true;
        QTest::newRow("A replacement with the digest") << Writer::CommitWithDigest << 0 << large << true;
        QTest::newRow("A replacement with the digest, the clock at the file's time for two ticks")
            << Writer::CommitWithDigest << 2 << large << true;
        QTest::newRow("A replacement without a digest") << Writer::CommitWithoutDigest << 0 << large << false;
        QTest::newRow("Install of a file another program wrote") << Writer::Install << 0 << large << true;
        QTest::newRow("Install of a file another program wrote, the clock at the file's time for two ticks")
            << Writer::Install << 2 << large << true;
        QTest::newRow("Write of a small file") << Writer::Write << 0 << qsizetype(4096) << true;
        QTest::newRow("Write of a small file, the clock at the file's time") << Writer::Write << 2 << qsizetype(4096)
                                                                             << false;
    }

    void writtenDigest()
    {
        QFETCH(Writer, writer);
        QFETCH(int, ticksHeld);
        QFETCH(qsizetype, size);
        QFETCH(bool, noted);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("channel-1.tif"));
        // Over an earlier file, noted when it was written: the note goes with the file it describes.
        QVERIFY(KySafeFile::Write(path, "earlier"));
        const QByteArray bytes = channelBytes(1).left(size);
        {
            const kytest::HeldCoarseClock clock(ticksHeld);
            QVERIFY(writeThrough(writer, path, bytes));
        }

        QByteArray digest;
        qint64 writtenSize = -1;
        QCOMPARE(KySafeFile::WrittenDigest(path, &digest, &writtenSize), noted);
        if (noted) {
            QCOMPARE(digest, sha256sumOf(path));
            QCOMPARE(writtenSize, qint64(bytes.size()));
            // Asked by another spelling of the same path.
            QVERIFY(KySafeFile::WrittenDigest(dir.path() + QStringLiteral("/./channel-1.tif"), &digest, nullptr));
        }
    }

    // A note answers only for the file as it was written: a file changed in place (even to other
    // bytes of the same size, at once), replaced, grown, or asked for through a link is read.
    void writtenDigestOfAChangedFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("noted");
        QTest::newRow("unchanged") << QString() << true;
        QTest::newRow("other bytes of the same size, through another open") << QStringLiteral("overwrite") << false;
        QTest::newRow("replaced by a copy of the same bytes") << QStringLiteral("replace") << false;
        QTest::newRow("a byte appended") << QStringLiteral("append") << false;
        QTest::newRow("asked through a link") << QStringLiteral("link") << false;
        QTest::newRow("removed") << QStringLiteral("remove") << false;
    }

    void writtenDigestOfAChangedFile()
    {
        QFETCH(QString, change);
        QFETCH(bool, noted);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("channel-2.tif"));
        const QByteArray bytes = channelBytes(2);
        QVERIFY(KySafeFile::Write(path, bytes));
        QString asked = path;
        if (change == QLatin1String("overwrite")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(1000));
            QCOMPARE(file.write("other"), qint64(5));
        } else if (change == QLatin1String("replace")) {
            const QString copy = dir.filePath(QStringLiteral("copy"));
            QVERIFY(QFile::copy(path, copy));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(copy, path));
        } else if (change == QLatin1String("append")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write("x"), qint64(1));
        } else if (change == QLatin1String("link")) {
            asked = dir.filePath(QStringLiteral("link.tif"));
            QVERIFY(QFile::link(path, asked));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        }
        QByteArray digest;
        QCOMPARE(KySafeFile::WrittenDigest(asked, &digest, nullptr), noted);
        if (noted)
            QCOMPARE(digest, sha256sumOf(path));
    }
};

KY_TEST_MAIN(TestKySafeFile)
#include "tst_kysafefile.moc"
