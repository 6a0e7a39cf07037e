#include "testmain.h"

#include "core/kysha256.h"

#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes that differ from block to block, so that a block fed twice or skipped changes the digest.
QByteArray patternBytes(qsizetype inSize)
{
    QByteArray bytes(inSize, Qt::Uninitialized);
    quint32 state = 0x9e3779b9u;
    for (qsizetype i = 0; i < inSize; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The reference: coreutils' sha256sum over the same bytes, in lower-case hex.
QByteArray sha256sum(const QByteArray &inBytes)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {QStringLiteral("-")});
    if (!process.waitForStarted())
        return QByteArray();
    process.write(inBytes);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput().left(64);
}

} // namespace

class TestKySha256 : public QObject
{
    Q_OBJECT

private slots:
    // The sizes around the 64-byte block and its 8-byte length field (55 fits in one block with
    // the padding, 56 needs a second), and a buffer of several megabytes fed in odd pieces that
    // cross every block boundary at other offsets.
    void digest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("piece");
        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("abc") << QByteArray("abc") << 1;
        for (const int size : {55, 56, 63, 64, 65})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes whole").arg(size))) << patternBytes(size) << size;
        QTest::newRow("65 bytes one at a time") << patternBytes(65) << 1;
        QTest::newRow("5 MB in pieces of 4099") << patternBytes(5 * 1024 * 1024 + 13) << 4099;
        QTest::newRow("5 MB in pieces of 1 MB + 7") << patternBytes(5 * 1024 * 1024 + 13) << (1 << 20) + 7;
    }

    void digest()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, piece);
        const QByteArray reference = sha256sum(bytes);
        QCOMPARE(reference.size(), 64);

        KySha256 hash;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            hash.addData(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(piece, bytes.size() - at)));
            // Taken part-way, the result leaves the hash to go on.
            if (at == 0)
                QCOMPARE(hash.resultHex(), sha256sum(bytes.left(std::min<qsizetype>(piece, bytes.size()))));
        }
        QCOMPARE(hash.size(), qint64(bytes.size()));
        QCOMPARE(hash.resultHex(), reference);
        QCOMPARE(hash.result(), QByteArray::fromHex(reference));
    }

    // From an open descriptor: everything from its position to the end, in reads of the helper's
    // own size; a descriptor that cannot be read says so.
    void descriptor()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("channel.tif"));
        const QByteArray bytes = patternBytes(3 * 1024 * 1024 + 1001);
        kytest::writeFile(path, bytes);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);

        KySha256 whole;
        QVERIFY(whole.addDescriptor(fd));
        QCOMPARE(whole.size(), qint64(bytes.size()));
        QCOMPARE(whole.resultHex(), sha256sum(bytes));

        QCOMPARE(::lseek(fd, 1001, SEEK_SET), off_t(1001));
        KySha256 rest;
        QVERIFY(rest.addDescriptor(fd));
        QCOMPARE(rest.resultHex(), sha256sum(bytes.mid(1001)));
        ::close(fd);

        const int writeOnly = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(writeOnly >= 0);
        KySha256 refused;
        QVERIFY(!refused.addDescriptor(writeOnly));
        ::close(writeOnly);
    }

    // A process whose pool thread took a digest and is still ending when the process ends leaves
    // nothing of libcrypto's behind (in a sanitizer build LeakSanitizer checks at that end and
    // fails the process).
    void aThreadStillEndingAtExitLeavesNothing()
    {
        const kytest::ProgramRun run = kytest::runCaptured(QStringLiteral(KY_DIGEST_EXIT_PROBE), {}, 60000);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QString::fromLatin1(sha256sum("abc")) + QLatin1Char('\n'));
    }
};

KY_TEST_MAIN(TestKySha256)
#include "tst_kysha256.moc"
