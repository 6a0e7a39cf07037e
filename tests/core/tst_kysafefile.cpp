#include "accesslists.h"
#include "accessstandins.h"
#include "opencalls.h"
#include "entriesbelow.h"
#include "otheraccount.h"
#include "synccalls.h"
#include "syncedpaths.h"
#include "testmain.h"

#include "core/kysafefile.h"
#include "core/kysha256.h"
#include "core/fileutility.h"
#include "platform/filesync.h"
#include "platform/folderhandle.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using kytest::entriesBelow;
using kytest::readFile;
using kytest::SyncedPaths;
using kytest::writeFile;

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

// Bytes that differ all along, of a size a save's channel image has.
QByteArray channelBytes(char inSeed)
{
    QByteArray bytes(5 * 1024 * 1024 + 333, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + (i >> 12) + inSeed);
    return bytes;
}

enum class Writer { Write, CommitWithDigest, CommitWithoutDigest };

// Writes inBytes whole through the replacement, by the writer named.
bool writeThrough(Writer inWriter, KySafeFile::Replacement &ioFile, const QByteArray &inBytes)
{
    if (inWriter == Writer::Write)
        return KySafeFile::Write(ioFile, inBytes);
    if (!ioFile.open())
        return false;
    KySha256 digest;
    // In two writes, as a writer that makes a header and then the rest does.
    for (const QByteArrayView part : {QByteArrayView(inBytes).first(100), QByteArrayView(inBytes).sliced(100)}) {
        if (ioFile.file().write(part.data(), part.size()) != part.size())
            return false;
        digest.addData(part);
    }
    return ioFile.commit("test", [&]() -> const KySha256 * {
        return inWriter == Writer::CommitWithDigest ? &digest : nullptr;
    });
}

// The fsync of folders by path fails with the errno given while one lives (0: every sync is the
// disk's); files synced by their descriptor are left alone.
class FolderSyncsFail
{
public:
    explicit FolderSyncsFail(int inError)
    {
        error() = inError;
        mPrevious = platform::setSyncFailure([](const QString &inPath) { return inPath.isEmpty() ? 0 : error(); });
    }
    ~FolderSyncsFail() { platform::setSyncFailure(mPrevious); }
    FolderSyncsFail(const FolderSyncsFail &) = delete;
    FolderSyncsFail &operator=(const FolderSyncsFail &) = delete;

private:
    static int &error()
    {
        static int failure = 0;
        return failure;
    }
    platform::SyncFailure mPrevious = nullptr;
};

} // namespace

class TestKySafeFile : public QObject
{
    Q_OBJECT

private slots:
    // A replacement reaches the disk before the rename, synced once (a second sync of the same
    // bytes costs the disk a flush for nothing), then its folder; one whose bytes cannot all be
    // written (here a file-size limit, as a full disk would) or whose sync fails leaves the old
    // file as it was, and no temporary file. The folder's sync after the rename counts as in a
    // held folder: one the disk refuses fails the write (the file is replaced by then), a file
    // system that syncs no folders fails nothing.
    void replacement_data()
    {
        QTest::addColumn<qint64>("sizeLimit");
        QTest::addColumn<int>("syncError");
        QTest::addColumn<int>("folderSyncError");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("written whole") << qint64(0) << 0 << 0 << true << true;
        QTest::newRow("bytes refused by a size limit") << qint64(50) << 0 << 0 << false << false;
        QTest::newRow("sync refused by the disk") << qint64(0) << EIO << EIO << false << false;
        QTest::newRow("the folder's sync refused by the disk") << qint64(0) << 0 << EIO << false << true;
        QTest::newRow("a file system that syncs no folders") << qint64(0) << 0 << EINVAL << true << true;
    }

    void replacement()
    {
        QFETCH(qint64, sizeLimit);
        QFETCH(int, syncError);
        QFETCH(int, folderSyncError);
        QFETCH(bool, committed);
        QFETCH(bool, replaced);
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
            static int s_folderSyncError = 0;
            s_syncError = syncError;
            s_folderSyncError = folderSyncError;
            const platform::SyncFailure previousFailure = platform::setSyncFailure(
                [](const QString &inPath) { return inPath.isEmpty() ? s_syncError : s_folderSyncError; });
            const int callsBefore = kytest::syncCalls();
            FileUtility::TakeWriteError();
            result = written && file.commit("test");
            syncCalls = kytest::syncCalls() - callsBefore;
            platform::setSyncFailure(previousFailure);
        }
        QCOMPARE(result, committed);
        if (!committed && sizeLimit == 0)
            QCOMPARE(FileUtility::TakeWriteError(), syncError != 0 ? syncError : folderSyncError);
        QCOMPARE(readFile(path), replaced ? bytes : QByteArray("old"));
        if (committed && folderSyncError == 0)
            QCOMPARE(syncCalls, 2); // the file, then its folder
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.csv")});
    }

    // A replacement kept open past its commit (a save's staged file) is known by that descriptor
    // alone: one that cannot have it (no descriptor left) fails before its rename, as a failed
    // sync does: the old file as it was, no temporary left, EMFILE noted, nothing handed on.
    void keptOpen_data()
    {
        QTest::addColumn<bool>("descriptorLeft");
        QTest::newRow("a descriptor left") << true;
        QTest::newRow("no descriptor left") << false;
    }

    void keptOpen()
    {
        QFETCH(bool, descriptorLeft);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("channel-1.tif"));
        writeFile(path, "old");
        const platform::FolderHandle folder = platform::FolderHandle::Open(dir.path());
        QVERIFY(folder.isValid());
        KySafeFile::Replacement file(folder, QStringLiteral("channel-1.tif"));
        file.keepOpen();
        QVERIFY(file.open());
        QCOMPARE(file.file().write("new"), qint64(3));

        rlimit previous{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &previous), 0);
        if (!descriptorLeft) {
            // Every number below the lowest free one is taken.
            const int lowest = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
            QVERIFY(lowest >= 0);
            ::close(lowest);
            rlimit limit = previous;
            limit.rlim_cur = rlim_t(lowest);
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        }
        FileUtility::TakeWriteError();
        const bool committed = file.commit("test");
        const int error = FileUtility::TakeWriteError();
        ::setrlimit(RLIMIT_NOFILE, &previous);
        const int kept = file.takeOpenFile();
        const auto closeKept = qScopeGuard([kept] {
            if (kept >= 0)
                ::close(kept);
        });

        QCOMPARE(committed, descriptorLeft);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("channel-1.tif")});
        if (descriptorLeft) {
            QCOMPARE(readFile(path), QByteArray("new"));
            QVERIFY(platform::FolderHandle::IsSame(platform::FolderHandle::DescriptorStatus(kept),
                                                   folder.entry(QStringLiteral("channel-1.tif"))));
            return;
        }
        QCOMPARE(error, EMFILE);
        QCOMPARE(kept, -1);
        QCOMPARE(readFile(path), QByteArray("old"));
    }

    // A whole-file write by path opens the folder of its file before it writes anything, as a write
    // into a held folder does. In a drop folder that its other users may write and search but not
    // list (1733), the folder cannot be opened for reading, so not synced: the write goes through,
    // says so, and the folder counts as one that syncs nothing. Where the write cannot be made (a
    // folder that may not be searched), it fails before the file is touched. Either way its result
    // says what became of the file. Written by another account, so that the folder's mode bites.
    void writeByPathInAFolderOfOthers_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("folderSynced");
        QTest::newRow("written and searched, not listed (1733)") << 01733 << true << false;
        QTest::newRow("listed, written and searched (1777)") << 01777 << true << true;
        QTest::newRow("written, not searched (1776)") << 01776 << false << false;
    }

    void writeByPathInAFolderOfOthers()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, written);
        QFETCH(bool, folderSynced);
        if (::geteuid() != 0)
            QSKIP("another account's write needs root to take its credentials");
        QTemporaryDir dir;
        // The other account must reach the folder: the temporary folder is root's alone.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString folder = dir.filePath(QStringLiteral("drop"));
        const QString path = folder + QStringLiteral("/report.csv");
        // Their own file of an earlier write, which the sticky bit lets them replace.
        writeFile(path, "old");
        QVERIFY(::chown(QFile::encodeName(path).constData(), kytest::kOtherAccount, kytest::kOtherAccountGroup) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);

        bool result = !written;
        int error = -1;
        const SyncedPaths synced;
        QVERIFY2(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, [&] {
                     FileUtility::TakeWriteError();
                     result = KySafeFile::Write(path, "new");
                     error = FileUtility::TakeWriteError();
                 }),
                 "the other account's credentials cannot be taken");
        QCOMPARE(result, written);
        QCOMPARE(error, written ? 0 : EACCES);
        QCOMPARE(readFile(path), written ? QByteArray("new") : QByteArray("old"));
        QCOMPARE(synced.list().contains(folder), folderSynced);
        // The replaced file's permissions and owner are the new one's; no temporary is left.
        const QFileInfo file(path);
        QCOMPARE(file.ownerId(), uint(kytest::kOtherAccount));
        QCOMPARE(file.permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                     | QFileDevice::ReadGroup);
        QCOMPARE(entriesBelow(folder), QStringList{QStringLiteral("report.csv")});
    }

    // A whole-file write by path keeps the group of the file it replaces where the writer may give
    // it (a member of it), and its access control list; where it may not, the new file's group
    // class gets no rights, so that the writer's own group never gets the other group's.
    // A file written by path is its writer's alone from its first moment, whatever the umask or
    // the folder would give a new file: nobody who may reach the folder (a lab member, in a lab's
    // group folder with umask 002) can open it for writing before it has its rights, and keep the
    // descriptor to write into the file once it is in place. Then it gets its rights: those of the
    // file it replaces, or those a new file of the folder gets.
    void writeByPathIsTheWritersAloneFromItsFirstMoment_data()
    {
        QTest::addColumn<bool>("replaces");
        QTest::addColumn<int>("mode"); // the file's once written
        QTest::newRow("a new file") << false << 0664;
        QTest::newRow("a file it replaces") << true << 0644;
    }

    void writeByPathIsTheWritersAloneFromItsFirstMoment()
    {
        QFETCH(bool, replaces);
        QFETCH(int, mode);
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 02775) == 0);
        const QString path = dir.filePath(QStringLiteral("report.csv"));
        if (replaces) {
            writeFile(path, "old");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        const mode_t umask = ::umask(002);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        bool written = false;
        QStringList open;
        QList<kytest::CreatedFiles::File> made;
        {
            const kytest::CreatedFiles created;
            written = KySafeFile::Write(path, "new");
            open = created.writableByOthers();
            made = created.files();
        }
        QVERIFY(written);
        QCOMPARE(open, QStringList());
        QCOMPARE(made.size(), 1);
        QCOMPARE(readFile(path), QByteArray("new"));
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QCOMPARE(QString::number(status.st_mode & 07777, 8), QString::number(mode, 8));
    }

    // A file whose rights cannot be given is not written: a mode change the disk refuses (an I/O
    // error, a file system gone read-only) fails the write, the target as it was and no temporary
    // left, whether the file is new, replaces another (on a file system without lists, where the
    // mode is all there is), or is given a mode. Only a file system that keeps no mode of the
    // writer's own (every entry one owner and mode) lets the file be written as it was made.
    void writeWhoseRightsCannotBeGiven_data()
    {
        QTest::addColumn<QString>("file"); // "new", "replaced" or "a mode asked for"
        QTest::addColumn<int>("chmodError");
        QTest::addColumn<bool>("written");
        for (const char *file : {"new", "replaced", "a mode asked for"}) {
            QTest::addRow("%s, an I/O error", file) << file << int(EIO) << false;
            QTest::addRow("%s, a read-only file system", file) << file << int(EROFS) << false;
            QTest::addRow("%s, a file system that keeps no mode of the writer's own", file) << file << int(EPERM) << true;
        }
    }

    void writeWhoseRightsCannotBeGiven()
    {
        QFETCH(QString, file);
        QFETCH(int, chmodError);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.csv"));
        const bool replaces = file == QLatin1String("replaced");
        if (replaces)
            writeFile(path, "old");
        const platform::FolderHandle folder = platform::FolderHandle::Open(dir.path());
        QVERIFY(folder.isValid());
        FileUtility::TakeWriteError();
        bool result = false;
        {
            // A file system that keeps no lists, so that a replaced file's rights go by its mode.
            const kytest::AccessFailures standIns(0, EOPNOTSUPP, 0, chmodError);
            if (file == QLatin1String("a mode asked for")) {
                KySafeFile::Replacement replacement(folder, QStringLiteral("report.csv"), 0640);
                result = replacement.open() && replacement.file().write("new") == 3 && replacement.commit("test");
            } else {
                result = KySafeFile::Write(path, "new");
            }
        }
        QCOMPARE(result, written);
        if (written) {
            QCOMPARE(readFile(path), QByteArray("new"));
            return;
        }
        QCOMPARE(FileUtility::TakeWriteError(), chmodError);
        QCOMPARE(entriesBelow(dir.path()), replaces ? QStringList{QStringLiteral("report.csv")} : QStringList());
        if (replaces)
            QCOMPARE(readFile(path), QByteArray("old"));
    }

    void writeByPathKeepsGroupAndAccessList_data()
    {
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("list"); // the new file's
        // The old owner (root) keeps its rights by name; where the group cannot be given, so does
        // the group, and the writer's own group gets what everybody gets, but no more than a named
        // group: a member of both could only read.
        QTest::newRow("a member of the file's group") << true << "u::rw-,u:0:rw-,u:65530:rw-,g::rw-,g:65529:r--,m::rw-,o::rw-";
        QTest::newRow("no member of the file's group")
            << false << "u::rw-,u:0:rw-,u:65530:rw-,g::r--,g:65529:r--,g:65531:rw-,m::rw-,o::rw-";
    }

    void writeByPathKeepsGroupAndAccessList()
    {
        QFETCH(bool, member);
        QFETCH(QString, list);
        if (::geteuid() != 0)
            QSKIP("another account's write needs root to take its credentials");
        const gid_t group = 65531;
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QString path = dir.filePath(QStringLiteral("report.csv"));
        writeFile(path, "old");
        QVERIFY(::chown(QFile::encodeName(path).constData(), 0, group) == 0);
        // Open to others as well, so that one who is no member may write it.
        if (!kytest::setAccessList(path, "u::rw-,u:65530:rw-,g::rw-,g:65529:r--,m::rw-,o::rw-"))
            QSKIP("the file system keeps no access control lists");

        bool written = false;
        QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup,
                                     member ? std::vector<gid_t>{group} : std::vector<gid_t>{},
                                     [&] { written = KySafeFile::Write(path, "new"); }));
        QVERIFY(written);
        QCOMPARE(readFile(path), QByteArray("new"));
        const QFileInfo file(path);
        QCOMPARE(file.ownerId(), uint(kytest::kOtherAccount));
        QCOMPARE(file.groupId(), member ? uint(group) : uint(kytest::kOtherAccountGroup));
        QCOMPARE(kytest::accessListOf(path), kytest::accessListText(list.toLatin1().constData()));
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
        // The file is written as the name asked for (a TIFF carries it), not as the link's target.
        const QString alias = dir.filePath(QStringLiteral("links/alias.csv"));
        QVERIFY(QFile::link(real + QStringLiteral("/x.csv"), alias));
        QCOMPARE(KySafeFile::Replacement(alias).fileName(), QStringLiteral("alias.csv"));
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

    // Each whole-file write tells what it put on the disk: the digest of the bytes it wrote (equal
    // to the file's as another program reads it; none when the writer gave none), their size and
    // the file that holds them, by path and in a folder held open.
    void written_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("digested");
        for (const bool held : {false, true}) {
            const char *const where = held ? ", in a folder held open" : ", by path";
            QTest::addRow("Write%s", where) << Writer::Write << held << true;
            QTest::addRow("a replacement with the digest%s", where) << Writer::CommitWithDigest << held << true;
            QTest::addRow("a replacement without a digest%s", where) << Writer::CommitWithoutDigest << held << false;
        }
    }

    void written()
    {
        QFETCH(Writer, writer);
        QFETCH(bool, held);
        QFETCH(bool, digested);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("channel-1.tif"));
        writeFile(path, "earlier");
        const QByteArray bytes = channelBytes(1);
        const platform::FolderHandle folder = platform::FolderHandle::Open(dir.path());
        std::optional<KySafeFile::Replacement> file;
        if (held)
            file.emplace(folder, QStringLiteral("channel-1.tif"));
        else
            file.emplace(path);
        QVERIFY(writeThrough(writer, *file, bytes));

        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        const KySafeFile::Written &written = file->written();
        QCOMPARE(written.digestHex, digested ? sha256sumOf(path) : QByteArray());
        QCOMPARE(written.size, qint64(bytes.size()));
        QCOMPARE(written.inode, quint64(status.st_ino));
        QCOMPARE(written.device, status.st_dev);
        QCOMPARE(readFile(path), bytes);
    }

    // A replacement in a held folder (a save's staging folder) that keeps the access of the file it
    // is to replace in another folder: the file is looked at as the replacement is made, and where
    // it cannot be (its folder may not be searched), nothing is made, the reason is noted, and the
    // held folder is left as it was.
    void replacementKeepsAccessOfAFileElsewhere_data()
    {
        QTest::addColumn<bool>("reached");
        QTest::newRow("the file looked at") << true;
        QTest::newRow("its folder may not be searched") << false;
    }

    void replacementKeepsAccessOfAFileElsewhere()
    {
        QFETCH(bool, reached);
        if (::geteuid() != 0)
            QSKIP("another account's write needs root to take its credentials");
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString capturePath = dir.filePath(QStringLiteral("capture"));
        const QString stagingPath = dir.filePath(QStringLiteral("staging"));
        writeFile(capturePath + QStringLiteral("/x.csv"), "old");
        const QByteArray old = QFile::encodeName(capturePath + QStringLiteral("/x.csv"));
        QVERIFY(::chown(old.constData(), 0, kytest::kOtherAccountGroup) == 0);
        QVERIFY(::chmod(old.constData(), 0640) == 0);
        QVERIFY(::chmod(QFile::encodeName(capturePath).constData(), reached ? 0755 : 0700) == 0);
        QVERIFY(QDir().mkdir(stagingPath));
        QVERIFY(::chmod(QFile::encodeName(stagingPath).constData(), 0777) == 0);
        const platform::FolderHandle capture = platform::FolderHandle::Open(capturePath);
        const platform::FolderHandle staging = platform::FolderHandle::Open(stagingPath);
        QVERIFY(capture.isValid() && staging.isValid());

        bool opened = !reached;
        bool committed = false;
        int error = -1;
        QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, [&] {
            FileUtility::TakeWriteError();
            KySafeFile::Replacement file(staging, QStringLiteral("x.csv"));
            file.keepAccessOf(capture, QStringLiteral("x.csv"));
            opened = file.open();
            error = FileUtility::TakeWriteError();
            committed = opened && file.file().write("new") == 3 && file.commit("test");
        }));
        QCOMPARE(opened, reached);
        QCOMPARE(committed, reached);
        QCOMPARE(error, reached ? 0 : EACCES);
        QCOMPARE(entriesBelow(stagingPath), reached ? QStringList{QStringLiteral("x.csv")} : QStringList());
        // The same group, and the old owner (root) keeps its rights by name.
        if (reached)
            QCOMPARE(kytest::accessListOf(stagingPath + QStringLiteral("/x.csv")),
                     kytest::accessListText("u::rw-,u:0:rw-,g::r--,m::rw-,o::---"));
        QCOMPARE(readFile(capturePath + QStringLiteral("/x.csv")), QByteArray("old"));
    }

    // A file of a folder held open is the folder's own entry: made there whatever its path leads
    // to now, never through a link (one at its name is replaced, and what it named keeps its
    // bytes), with the mode it is given. Its folder's sync decides: one the disk refuses fails the
    // write; a file system that syncs no folders fails nothing.
    void replacementInAHeldFolder_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("syncError");
        QTest::addColumn<bool>("committed");
        QTest::newRow("nothing") << QString() << 0 << true;
        QTest::newRow("a link at its name") << QStringLiteral("link") << 0 << true;
        QTest::newRow("the folder moved away") << QStringLiteral("move") << 0 << true;
        QTest::newRow("the folder moved away, a copy at its path") << QStringLiteral("copy") << 0 << true;
        QTest::newRow("the folder's sync refused by the disk") << QString() << EIO << false;
        QTest::newRow("a file system that syncs no folders") << QString() << EINVAL << true;
        QTest::newRow("a file system that knows no folder sync") << QString() << EOPNOTSUPP << true;
    }

    void replacementInAHeldFolder()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, syncError);
        QFETCH(bool, committed);
        QTemporaryDir dir;
        const QString folderPath = dir.filePath(QStringLiteral("capture"));
        const QString moved = dir.filePath(QStringLiteral("moved"));
        const QString outside = dir.filePath(QStringLiteral("precious.txt"));
        writeFile(folderPath + QStringLiteral("/x.csv"), "old");
        writeFile(outside, "precious");
        QVERIFY(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const platform::FolderHandle folder = platform::FolderHandle::Open(folderPath);
        QVERIFY(folder.isValid());

        KySafeFile::Replacement file(folder, QStringLiteral("x.csv"), 0640);
        QVERIFY(file.open());
        QCOMPARE(file.file().write("new"), qint64(3));
        if (meanwhile == QLatin1String("link")) {
            QVERIFY(QFile::remove(folderPath + QStringLiteral("/x.csv")));
            QVERIFY(QFile::link(outside, folderPath + QStringLiteral("/x.csv")));
        } else if (meanwhile == QLatin1String("move") || meanwhile == QLatin1String("copy")) {
            QVERIFY(QFile::rename(folderPath, moved));
            if (meanwhile == QLatin1String("copy"))
                QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), moved, folderPath}), 0);
        }
        FileUtility::TakeWriteError();
        bool result = false;
        {
            const FolderSyncsFail syncs(syncError);
            result = file.commit("test");
        }
        QCOMPARE(result, committed);
        if (!committed)
            QCOMPARE(FileUtility::TakeWriteError(), syncError);

        const bool wasMoved = meanwhile == QLatin1String("move") || meanwhile == QLatin1String("copy");
        const QString written = (wasMoved ? moved : folderPath) + QStringLiteral("/x.csv");
        QVERIFY(!QFileInfo(written).isSymLink());
        QCOMPARE(readFile(written), QByteArray("new"));
        QCOMPARE(QFileInfo(written).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                     | QFileDevice::ReadGroup);
        QCOMPARE(readFile(outside), QByteArray("precious"));
        QCOMPARE(QFileInfo(outside).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(entriesBelow(wasMoved ? moved : folderPath), QStringList{QStringLiteral("x.csv")});
        if (meanwhile == QLatin1String("move"))
            QVERIFY(!QFileInfo::exists(folderPath));
        if (meanwhile == QLatin1String("copy"))
            QCOMPARE(readFile(folderPath + QStringLiteral("/x.csv")), QByteArray("old"));
    }
};

KY_TEST_MAIN(TestKySafeFile)
#include "tst_kysafefile.moc"
