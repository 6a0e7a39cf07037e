// The journal read back from a capture folder is untrusted: its shape, its names and its sizes are
// held against what a save of the capture writes before anything acts on it.

#include "fifostandin.h"
#include "testmain.h"

#include "document/kysavejournal.h"
#include "platform/folderhandle.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Builds one rename entry in the shape a save writes: staged and target are both inName, size and
// identity are quoted strings, and the digest is 64 'a' characters. The size defaults to 5 and can
// be overridden so a negative size can be tried.
QString entry(const QString &inName, qint64 inSize = 5)
{
    return QStringLiteral(R"({"staged":"%1","target":"%1","size":"%2","identity":"7","digest":"%3"})")
        .arg(inName)
        .arg(inSize)
        .arg(QString(64, QLatin1Char('a')));
}

// Succeeds only when the file opens for writing and every byte is written, so a short write fails
// the setup row rather than leaving a partial file behind.
bool write(const QString &inPath, const QByteArray &inBytes)
{
    QFile file(inPath);
    return file.open(QIODevice::WriteOnly) && file.write(inBytes) == inBytes.size();
}

} // namespace

// Exercises the journal in three stages: parsing raw bytes, checking a parsed journal against a
// real folder, and committing it to disk through a rename.
class TestKySaveJournal : public QObject
{
    Q_OBJECT

private slots:
    // Shapes no save writes are refused whole.
    void parse_data()
    {
        // Each row pairs raw journal bytes with whether Parse must accept them.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("parsed");
        // The only accepted row has both keys, one complete rename and one removal of a report.
        QTest::newRow("as written") << QStringLiteral(R"({"renames":[%1],"removals":["X.pdf"]})").arg(entry("X.tif")).toUtf8() << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not an object") << QByteArray("[]") << false;
        // The removals key is required even when it would be empty, which is why every other
        // refused row carries "removals":[].
        QTest::newRow("no removals") << QStringLiteral(R"({"renames":[%1]})").arg(entry("X.tif")).toUtf8() << false;
        // The same entry twice names one file twice, and that alone refuses the journal.
        QTest::newRow("a name twice")
            << QStringLiteral(R"({"renames":[%1,%1],"removals":[]})").arg(entry("X.tif")).toUtf8() << false;
        // An entry staged under the name journal is refused even though it carries a size and an
        // identity.
        QTest::newRow("staged as the journal")
            << QByteArray(R"({"renames":[{"staged":"journal","target":"X.tif","size":"1","identity":"1"}],"removals":[]})") << false;
        QTest::newRow("negative size") << QStringLiteral(R"({"renames":[%1],"removals":[]})").arg(entry("X.tif", -1)).toUtf8() << false;
        // An entry with a size but with neither a digest nor an identity is refused.
        QTest::newRow("neither digest nor identity")
            << QByteArray(R"({"renames":[{"staged":"X.tif","target":"X.tif","size":"1"}],"removals":[]})") << false;
        // Removals are held to what a save removes, so an image name or more than one report
        // refuses the journal.
        QTest::newRow("removes an image") << QByteArray(R"({"renames":[],"removals":["X.tif"]})") << false;
        QTest::newRow("removes two reports") << QByteArray(R"({"renames":[],"removals":["X.csv","Y.csv"]})") << false;
        QString many;
        // The loop runs from 0 through kMaxRenames inclusive, so the list holds exactly one entry
        // more than the limit. No comma is written before the first entry.
        for (int i = 0; i <= KySaveJournal::kMaxRenames; ++i)
            many += (i ? QStringLiteral(",") : QString()) + entry(QStringLiteral("X-%1.tif").arg(i));
        QTest::newRow("more files than a save writes") << QStringLiteral(R"({"renames":[%1],"removals":[]})").arg(many).toUtf8() << false;
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, parsed);
        KySaveJournal journal;
        // Only Parse's boolean result is compared; what it fills into the journal is not inspected
        // here.
        QCOMPARE(KySaveJournal::Parse(bytes, journal), parsed);
    }

    // Held against the capture folder: the names of one capture, whose images the folder holds when
    // anything there is replaced or removed, and sizes no capture exceeds. Nothing is read.
    void check_data()
    {
        // For example, "X.csv:1073741824" is a rename of X.csv with that size, and "X.csv" alone
        // has size 5.
        QTest::addColumn<QString>("renames");   // names, comma-separated, size 5 each unless "name:size"
        QTest::addColumn<QString>("removals");
        QTest::addColumn<QStringList>("present"); // files already in the folder
        QTest::addColumn<bool>("accepted");
        // The present files are created beforehand, each holding the five bytes "files".
        QTest::newRow("a save in place") << "X-Blue.tif,X-Red.tif,X.jpg,X.csv" << "" << QStringList{"X-Blue.tif", "X.csv"} << true;
        QTest::newRow("a save into a folder of other files") << "X-Blue.tif,X-Red.tif,X.csv" << "" << QStringList{"notes.pdf"} << true;
        QTest::newRow("removing the stale report")
            << "X-Blue.tif,X-Red.tif" << "X.csv,X.pdf" << QStringList{"X-Blue.tif", "X.csv"} << true;
        // With no image among the renames, the journal is refused even though its removals name
        // files that exist.
        QTest::newRow("no image") << "" << "notes.csv,notes.pdf" << QStringList{"notes.csv", "notes.pdf"} << false;
        QTest::newRow("a file of another capture") << "X-Blue.tif,X-Red.tif,notes.pdf" << "" << QStringList{"X-Blue.tif"} << false;
        QTest::newRow("replacing a backup with the capture's one image")
            << "X.tif,X-original.tif" << "" << QStringList{"X.tif", "X-original.tif"} << false;
        QTest::newRow("replacing a file of no capture held")
            << "notes.tif,notes.csv" << "" << QStringList{"notes.csv"} << false;
        // The names X-Marker.jpg and X+Marker.jpg both belong to the capture X, so the '+' form is
        // accepted alongside the '-' forms.
        QTest::newRow("a marker capture's photo and overlay")
            << "X.tif,X-Marker.tif,X-Marker.jpg,X+Marker.jpg,X.csv" << "" << QStringList{"X.tif", "X+Marker.jpg"} << true;
        QTest::newRow("removing notes named after the capture")
            << "X-Blue.tif,X-Red.tif" << "X-mynotes.csv,X-mynotes.pdf"
            << QStringList{"X-Blue.tif", "X-Red.tif", "X-mynotes.csv", "X-mynotes.pdf"} << false;
        QTest::newRow("replacing a backup beside the capture's images")
            << "X-Blue.tif,X-Red.tif,X-Blue-original.tif" << ""
            << QStringList{"X-Blue.tif", "X-Red.tif", "X-Blue-original.tif"} << false;
        // The size alone refuses these last two rows; the folder is empty and no file of that size
        // exists.
        QTest::newRow("an image larger than any capture's") << "X-Blue.tif:4294967296" << "" << QStringList{} << false;
        QTest::newRow("a report larger than any capture's") << "X-Blue.tif,X-Red.tif,X.csv:1073741824" << "" << QStringList{} << false;
    }

    void check()
    {
        QFETCH(QString, renames);
        QFETCH(QString, removals);
        QFETCH(QStringList, present);
        QFETCH(bool, accepted);
        // Each row gets its own fresh, empty temporary folder, which is deleted when the row ends.
        QTemporaryDir folder;
        for (const QString &name : present)
            QVERIFY(write(folder.filePath(name), "files"));
        KySaveJournal journal;
        for (const QString &item : renames.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            KySaveJournal::Rename rename;
            // The text before any ':' becomes both the staged and the target name.
            rename.staged = rename.target = item.section(QLatin1Char(':'), 0, 0);
            rename.size = item.contains(QLatin1Char(':')) ? item.section(QLatin1Char(':'), 1).toLongLong() : 5;
            // Only the digest is set, and the identity keeps its default. Parse would accept that
            // combination, as the row built by entry shows.
            rename.digest = QString(64, QLatin1Char('a'));
            journal.renames.append(rename);
        }
        journal.removals = removals.split(QLatin1Char(','), Qt::SkipEmptyParts);
        // check returns an empty string on acceptance and otherwise a reason, which is printed if
        // the outcome does not match the row.
        const QString why = journal.check(platform::FolderHandle::Open(folder.path()));
        QVERIFY2(why.isEmpty() == accepted, qPrintable(why));
    }

    // Committed by a rename: until then only the uncommitted name exists, and what is read back is
    // what was written.
    void commitAndReadBack()
    {
        QTemporaryDir staging;
        KySaveJournal journal;
        journal.renames.append(KySaveJournal::Rename{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Blue.tif"), 5,
                                                     QString(64, QLatin1Char('b')), 9});
        journal.removals << QStringLiteral("X.pdf");
        bool seenUncommitted = false;
        const platform::FolderHandle stagingFolder = platform::FolderHandle::Open(staging.path());
        // The callback is where the test looks at the folder mid-commit. At that moment the
        // uncommitted name must exist and the final name must not yet exist.
        QVERIFY(journal.commit(stagingFolder, [&] {
            seenUncommitted = QFile::exists(staging.filePath(KySaveJournal::kUncommittedName))
                              && !QFile::exists(staging.filePath(KySaveJournal::kFileName));
        }));
        QVERIFY(seenUncommitted);
        // Afterwards the folder holds only the final name, so the uncommitted file did not survive
        // alongside it.
        QCOMPARE(QDir(staging.path()).entryList(QDir::Files), QStringList{KySaveJournal::kFileName});
        QByteArray bytes;
        // ReadFile fills bytes and reports kRead when the committed file was read.
        QCOMPARE(KySaveJournal::ReadFile(stagingFolder, bytes), KySaveJournal::kRead);
        KySaveJournal read;
        QVERIFY(KySaveJournal::Parse(bytes, read));
        // Comparing the serialized bytes checks the full round trip without comparing each field.
        QCOMPARE(read.toBytes(), journal.toBytes());
    }

    // Its uncommitted name is the journal's own plain file: something else put there (another
    // user of a shared folder, during the save) refuses the commit at once, and is left as it is.
    void commitWritesOnlyItsOwnFile_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a FIFO nobody reads") << "fifo";
        QTest::newRow("a FIFO somebody reads") << "read fifo";
        QTest::newRow("a second name of somebody's file") << "hard link";
        QTest::newRow("a link to somebody's file") << "symlink";
    }

    void commitWritesOnlyItsOwnFile()
    {
        QFETCH(QString, planted);
        QTemporaryDir temp;
        // Staging is a subfolder, so somebody's file sits outside the folder the commit works in.
        const QString staging = temp.filePath(QStringLiteral("staging"));
        QVERIFY(QDir().mkpath(staging));
        const QString somebodys = temp.filePath(QStringLiteral("thesis.txt"));
        QVERIFY(write(somebodys, "somebody's thesis"));
        const QString uncommitted = staging + QLatin1Char('/') + KySaveJournal::kUncommittedName;
        int reader = -1;
        // Both FIFO rows plant a FIFO; only the second also opens it for reading.
        if (planted.endsWith(QLatin1String("fifo")))
            QVERIFY(kytest::makeFifo(uncommitted));
        if (planted == QLatin1String("read fifo"))
            QVERIFY((reader = ::open(QFile::encodeName(uncommitted).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) >= 0);
        // The captured value is taken after the open above, and the guard closes it on every exit,
        // including an early return from a failed check.
        const auto closeReader = qScopeGuard([reader] {
            if (reader >= 0)
                ::close(reader);
        });
        if (planted == QLatin1String("hard link"))
            QCOMPARE(::link(QFile::encodeName(somebodys).constData(), QFile::encodeName(uncommitted).constData()), 0);
        if (planted == QLatin1String("symlink"))
            QVERIFY(QFile::link(somebodys, uncommitted));

        KySaveJournal journal;
        journal.renames.append(KySaveJournal::Rename{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Blue.tif"), 5,
                                                     QString(64, QLatin1Char('b')), 9});
        const platform::FolderHandle stagingFolder = platform::FolderHandle::Open(staging);
        bool committed = true;
        // The helper runs the commit and fails the row if the commit is blocked in open() on the
        // planted FIFO.
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(uncommitted, [&] { committed = journal.commit(stagingFolder); }),
                 "the commit waited in open()");
        QVERIFY(!committed);
        QVERIFY(!QFileInfo::exists(staging + QLatin1Char('/') + KySaveJournal::kFileName));
        // isSymLink covers the symlink row, so the planted entry is shown to be left in place
        // whatever its kind.
        QVERIFY(QFileInfo(uncommitted).exists() || QFileInfo(uncommitted).isSymLink());
        QFile thesis(somebodys);
        QVERIFY(thesis.open(QIODevice::ReadOnly));
        // The thesis still holds its original bytes, so nothing was written through the planted
        // name.
        QCOMPARE(thesis.readAll(), QByteArray("somebody's thesis"));
    }
};

KY_TEST_MAIN(TestKySaveJournal)
#include "tst_kysavejournal.moc"
