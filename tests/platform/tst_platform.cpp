#include "accessstandins.h"
#include "accesslists.h"
#include "opencalls.h"
#include "otheraccount.h"
#include "testmain.h"
#include "tmpfsmount.h"

#include "platform/accesslist.h"
#include "platform/accountname.h"
#include "platform/diskspace.h"
#include "platform/fileaccess.h"
#include "platform/filesync.h"
#include "platform/folderhandle.h"
#include "platform/ownerrights.h"
#include "platform/pathnames.h"
#include "platform/regularfile.h"
#include "platform/safefileops.h"
#include "renamestandin.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything under a folder: each entry with its kind and bytes, or a link with its text.
QMap<QString, QByteArray> tree(const QString &inRoot)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(inRoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray link;
        const QString name = QDir(inRoot).relativeFilePath(path);
        if (platform::readSymLink(path, &link))
            entries.insert(name, "link:" + link);
        else
            entries.insert(name, info.isDir() ? QByteArray("<dir>") : kytest::readFile(path));
    }
    return entries;
}

// Whatever the call is given, the entry cannot be looked at (as one in a folder without search
// permission, which root cannot make).
int refuseStat(int, const char *, struct stat *, int)
{
    errno = EACCES;
    return -1;
}

dev_t deviceOf(const QString &inPath)
{
    struct stat st;
    return ::stat(QFile::encodeName(inPath).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

// For its lifetime, files of /proc that no test can write (a user namespace's maps, the kernel's
// overflow ids) read as the texts given, or cannot be opened, for every thread of the process,
// those that took another account's credentials too.
class ShownProcFiles
{
public:
    void show(const char *inPath, const QByteArray &inText)
    {
        const QString file = mTexts.filePath(QString::number(mRedirected.size()));
        kytest::writeFile(file, inText);
        QVERIFY(::chmod(QFile::encodeName(mTexts.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        mRedirected.push_back(std::make_unique<kytest::RedirectedOpen>(inPath, file));
    }
    void refuse(const char *inPath, int inError) { mRefused.push_back(std::make_unique<kytest::RefusedOpen>(inPath, inError)); }
    // Shows maps that leave out each of inIds ("u:ID,g:ID"), that id being the overflow id too,
    // as a user namespace shows every id it leaves out as the overflow id.
    void leaveOut(const QString &inIds)
    {
        for (const QString &id : inIds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const bool account = id.startsWith(QLatin1String("u:"));
            const quint64 left = id.mid(2).toULongLong();
            const QByteArray after = QByteArray::number(left + 1);
            show(account ? "/proc/self/uid_map" : "/proc/self/gid_map",
                 "0 0 " + QByteArray::number(left) + "\n" + after + ' ' + after + ' '
                     + QByteArray::number(0xffffffffULL - left - 1) + '\n');
            show(account ? "/proc/sys/kernel/overflowuid" : "/proc/sys/kernel/overflowgid", QByteArray::number(left) + '\n');
        }
    }

private:
    QTemporaryDir mTexts;
    std::vector<std::unique_ptr<kytest::RedirectedOpen>> mRedirected;
    std::vector<std::unique_ptr<kytest::RefusedOpen>> mRefused;
};

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void syncFileSyncsFileAndFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();

        const quint64 before = platform::syncCount();
        int error = -1;
        QVERIFY(platform::syncFile(path, &error));
        // One fsync for the data, one for the folder entry that names it.
        QCOMPARE(platform::syncCount() - before, quint64(2));
    }

    void syncFileRefusesMissingFile()
    {
        QTemporaryDir dir;
        int error = 0;
        const quint64 before = platform::syncCount();
        QVERIFY(!platform::syncFile(dir.filePath(QStringLiteral("missing")), &error));
        QCOMPARE(error, ENOENT);
        QCOMPARE(platform::syncCount(), before);
        QVERIFY(!platform::syncFile(QString(), &error));
    }

    void syncNearestFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("synced");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("relative") << QStringLiteral("data/x.tif") << false;
        QTest::newRow("drive letter form") << QStringLiteral("C:/data/x.tif") << false;
        QTest::newRow("existing folder") << QStringLiteral("@") << true;
        QTest::newRow("missing file in existing folder") << QStringLiteral("@/missing.tif") << true;
        QTest::newRow("missing folders below existing one") << QStringLiteral("@/a/b/c/x.tif") << true;
    }

    void syncNearestFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, synced);
        QTemporaryDir dir;
        path.replace(QLatin1Char('@'), dir.path());
        const quint64 before = platform::syncCount();
        QCOMPARE(platform::syncNearestFolder(path), synced);
        QCOMPARE(platform::syncCount() - before, quint64(synced ? 1 : 0));
    }

    void freeBytesAgreesWithDf()
    {
        QTemporaryDir dir;
        quint64 ours = 0;
        QVERIFY(platform::freeBytes(dir.path(), &ours));

        QProcess df;
        df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=avail"), dir.path()});
        QVERIFY(df.waitForFinished());
        const QStringList lines = QString::fromLocal8Bit(df.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        bool ok = false;
        const quint64 theirs = lines.at(1).trimmed().toULongLong(&ok);
        QVERIFY(ok);
        // Other writers on the machine move the figure between the two readings.
        const quint64 slack = 64ull << 20;
        QVERIFY2(ours + slack >= theirs && theirs + slack >= ours,
                 qPrintable(QStringLiteral("ours %1, df %2").arg(ours).arg(theirs)));
    }

    void freeBytesOfMissingPathFails()
    {
        quint64 bytes = 123;
        int error = 0;
        QVERIFY(!platform::freeBytes(QStringLiteral("/no/such/folder/anywhere"), &bytes, &error));
        QCOMPARE(error, ENOENT);
        QCOMPARE(bytes, quint64(123));
    }

    void freeBytesStandIn()
    {
        const platform::FreeBytesSource standIn = [](const QString &, quint64 *bytes, int *) {
            *bytes = 42;
            return true;
        };
        QVERIFY(platform::setFreeBytesSource(standIn) == nullptr);
        quint64 bytes = 0;
        QVERIFY(platform::freeBytes(QStringLiteral("/no/such/folder"), &bytes));
        QCOMPARE(bytes, quint64(42));
        QVERIFY(platform::setFreeBytesSource(nullptr) == standIn);
        QVERIFY(!platform::freeBytes(QStringLiteral("/no/such/folder"), &bytes));
    }

    void renameNeverReplaces()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a"));
        const QString b = dir.filePath(QStringLiteral("b"));
        kytest::writeFile(a, "a");
        kytest::writeFile(b, "b");
        int error = 0;
        QVERIFY(!platform::renameNoReplace(a, b, &error));
        QCOMPARE(error, EEXIST);
        QCOMPARE(kytest::readFile(a), QByteArray("a"));
        QCOMPARE(kytest::readFile(b), QByteArray("b"));
        QVERIFY(platform::renameNoReplace(a, dir.filePath(QStringLiteral("c"))));
        QCOMPARE(kytest::readFile(dir.filePath(QStringLiteral("c"))), QByteArray("a"));
        QVERIFY(!platform::renameNoReplace(QString(), b));
    }

    // Where the file system refuses the flag, the rename still happens, and still never replaces
    // anything: not even an empty folder, which rename(2) itself would replace.
    void renameWhereTheFlagIsRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("error"); // 0: renamed
        QTest::newRow("file to a free name") << "file" << "none" << 0;
        QTest::newRow("folder to a free name") << "folder" << "none" << 0;
        QTest::newRow("link to a free name") << "link" << "none" << 0;
        QTest::newRow("file onto a file") << "file" << "file" << EEXIST;
        QTest::newRow("file onto an empty folder") << "file" << "empty folder" << EEXIST;
        QTest::newRow("folder onto an empty folder") << "folder" << "empty folder" << EEXIST;
        QTest::newRow("folder onto a file") << "folder" << "file" << EEXIST;
        QTest::newRow("missing source") << "missing" << "none" << ENOENT;
        QTest::newRow("folder into itself") << "folder" << "inside" << EINVAL;
    }

    void renameWhereTheFlagIsRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("from"));
        QString to = dir.filePath(QStringLiteral("to"));
        if (source == QLatin1String("file")) {
            kytest::writeFile(from, "source");
        } else if (source == QLatin1String("folder")) {
            kytest::writeFile(from + QStringLiteral("/a.tif"), "a");
            kytest::writeFile(from + QStringLiteral("/.hidden"), "h");
        } else if (source == QLatin1String("link")) {
            QVERIFY(platform::makeSymLink("elsewhere/x.tif", from));
        }
        if (target == QLatin1String("file"))
            kytest::writeFile(to, "target");
        else if (target == QLatin1String("empty folder"))
            QVERIFY(QDir().mkdir(to));
        else if (target == QLatin1String("inside"))
            to = from + QStringLiteral("/sub");
        const auto before = tree(dir.path());

        const kytest::RenameStandIn standIn(kytest::refuseTheFlag);
        int got = 0;
        QCOMPARE(platform::renameNoReplace(from, to, &got), error == 0);
        if (error != 0) {
            QCOMPARE(got, error);
            QCOMPARE(tree(dir.path()), before);
            return;
        }
        // Everything under the old name is now under the new one, and nothing else changed.
        QMap<QString, QByteArray> expected;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QString name = it.key();
            if (name == QLatin1String("from") || name.startsWith(QLatin1String("from/")))
                name.replace(0, 4, QStringLiteral("to"));
            expected.insert(name, it.value());
        }
        QCOMPARE(tree(dir.path()), expected);
    }

    // A move to another file system with the flag refused is still told as such (EXDEV), and the
    // name taken for it on the other side is given back.
    void renameAcrossFileSystemsWhereTheFlagIsRefused()
    {
        QTemporaryDir here;
        QTemporaryDir there(QStringLiteral("/dev/shm/ky-rename-XXXXXX"));
        if (!there.isValid() || deviceOf(here.path()) == deviceOf(there.path()))
            QSKIP("no second file system at /dev/shm");
        kytest::writeFile(here.filePath(QStringLiteral("file")), "f");
        kytest::writeFile(here.filePath(QStringLiteral("folder/a.tif")), "a");
        const auto before = tree(here.path());
        const kytest::RenameStandIn standIn(kytest::refuseTheFlag);
        for (const QString &name : {QStringLiteral("file"), QStringLiteral("folder")}) {
            int error = 0;
            QVERIFY(!platform::renameNoReplace(here.filePath(name), there.filePath(name), &error));
            QCOMPARE(error, EXDEV);
        }
        QCOMPARE(tree(here.path()), before);
        QVERIFY(tree(there.path()).isEmpty());
    }

    void symLinksKeepTheirText()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(platform::makeSymLink("../relative/target.tif", link));
        QByteArray text;
        QVERIFY(platform::readSymLink(link, &text));
        QCOMPARE(text, QByteArray("../relative/target.tif"));
        QVERIFY(!platform::makeSymLink("other", link)); // never replaces
        kytest::writeFile(dir.filePath(QStringLiteral("plain")), "x");
        QVERIFY(!platform::readSymLink(dir.filePath(QStringLiteral("plain")), &text));
        QVERIFY(!platform::readSymLink(dir.filePath(QStringLiteral("missing")), &text));
    }

    void makeRemovableTouchesOwnerBitsOnly()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f"));
        const QString folder = dir.filePath(QStringLiteral("d"));
        kytest::writeFile(file, "f");
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
        QVERIFY(platform::makeRemovable(file));
        QVERIFY(platform::makeRemovable(folder));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0644);
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QVERIFY(!platform::makeRemovable(dir.filePath(QStringLiteral("missing"))));
    }

    void openRegularForReading_data()
    {
        QTest::addColumn<QString>("entry"); // the name opened, in the fixture folder below
        QTest::addColumn<bool>("opens");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link-to-file" << true;
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to a FIFO") << "link-to-fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("empty name") << "" << false;
    }

    // Only a regular file opens, and a FIFO without a writer is refused at once rather than
    // waited on (a plain open would block here for ever).
    void openRegularForReading()
    {
        QFETCH(QString, entry);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        kytest::writeFile(dir.filePath(QStringLiteral("file")), "0123456789");
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("file")), dir.filePath(QStringLiteral("link-to-file"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("fifo")), dir.filePath(QStringLiteral("link-to-fifo"))));

        QFile file(entry.isEmpty() ? QString() : dir.filePath(entry));
        QCOMPARE(platform::openRegularForReading(file, QIODevice::Unbuffered), opens);
        QCOMPARE(file.isOpen(), opens);
        if (!opens)
            return;
        QVERIFY(file.openMode().testFlag(QIODevice::Unbuffered));
        QVERIFY(!file.isWritable());
        QVERIFY(file.seek(4));
        QCOMPARE(file.readAll(), QByteArray("456789"));
        QCOMPARE(file.size(), qint64(10));
    }

    void openPlainFile_data()
    {
        QTest::addColumn<QString>("entry"); // in the fixture folder below
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("oneLink");
        QTest::addColumn<int>("error"); // 0: it opens
        const int write = O_WRONLY | O_TRUNC;
        QTest::newRow("regular file, truncated") << "file" << write << true << 0;
        QTest::newRow("new file") << "new" << (O_WRONLY | O_CREAT) << true << 0;
        QTest::newRow("hard-linked file, read") << "shared" << int(O_RDONLY) << false << 0;
        QTest::newRow("hard-linked file, one link asked") << "shared" << write << true << int(EMLINK);
        QTest::newRow("link to a file") << "link-to-file" << write << false << int(ELOOP);
        QTest::newRow("new file through a dangling link") << "dangling" << (O_WRONLY | O_CREAT) << false << int(ELOOP);
        QTest::newRow("FIFO written, no reader") << "fifo" << write << false << int(ENXIO);
        QTest::newRow("FIFO read, no writer") << "fifo" << int(O_RDONLY) << false << int(EINVAL);
        QTest::newRow("folder") << "folder" << int(O_RDONLY) << false << int(EINVAL);
        QTest::newRow("missing") << "missing" << int(O_RDONLY) << false << int(ENOENT);
    }

    // A bookkeeping file is opened only when it is the plain file asked for: nothing waits on a
    // FIFO (a plain open for writing would block until a reader comes), no link is followed, and a
    // refused file keeps its bytes, a hard link's other name included (truncation comes after the
    // checks).
    void openPlainFile()
    {
        QFETCH(QString, entry);
        QFETCH(int, flags);
        QFETCH(bool, oneLink);
        QFETCH(int, error);
        QTemporaryDir dir;
        kytest::writeFile(dir.filePath(QStringLiteral("file")), "0123456789");
        kytest::writeFile(dir.filePath(QStringLiteral("kept")), "the user's");
        QCOMPARE(::link(QFile::encodeName(dir.filePath(QStringLiteral("kept"))).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("shared"))).constData()),
                 0);
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("file")), dir.filePath(QStringLiteral("link-to-file"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));
        // The fixture's bytes and link texts (a FIFO is not read: that would wait for a writer).
        const auto contents = [&dir] {
            QMap<QString, QByteArray> bytes;
            for (const char *name : {"file", "kept", "shared"})
                bytes.insert(QLatin1String(name), kytest::readFile(dir.filePath(QLatin1String(name))));
            for (const char *name : {"link-to-file", "dangling"}) {
                QByteArray text;
                platform::readSymLink(dir.filePath(QLatin1String(name)), &text);
                bytes.insert(QLatin1String(name), text);
            }
            bytes.insert(QStringLiteral("entries"), QDir(dir.path())
                                                        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                                        .join(QLatin1Char(' '))
                                                        .toUtf8());
            return bytes;
        };
        const QMap<QString, QByteArray> before = contents();

        const platform::FolderHandle folder = platform::FolderHandle::Open(dir.path());
        QVERIFY(folder.isValid());
        struct stat status {};
        errno = 0;
        const int fd = folder.openFile(entry, flags, oneLink, &status);
        const int openError = errno;
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(fd >= 0 ? 0 : openError, error);
        if (error != 0) {
            QCOMPARE(contents(), before);
            return;
        }
        QVERIFY(S_ISREG(status.st_mode));
        if (flags & (O_TRUNC | O_CREAT))
            QCOMPARE(kytest::readFile(dir.filePath(entry)), QByteArray());
    }

    // A folder opened once is the folder worked in, moved or replaced: nothing is made again at
    // the path it was opened by.
    void folderHandleStaysWithItsFolder()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("capture"));
        const QString moved = dir.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().mkdir(first));
        const platform::FolderHandle folder = platform::FolderHandle::Open(first);
        QVERIFY(folder.isValid());
        QVERIFY(folder.isAt(first));

        QVERIFY(QDir().rename(first, moved));
        QVERIFY(!folder.isAt(first));
        QVERIFY(folder.isAt(moved));
        QVERIFY(folder.makeFolder(QStringLiteral("staging")));
        const int fd = folder.openFile(QStringLiteral("note"), O_WRONLY | O_CREAT);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo(moved + QStringLiteral("/staging")).isDir());
        QVERIFY(QFileInfo(moved + QStringLiteral("/note")).isFile());

        // A copy under the old name is another folder.
        QVERIFY(QDir().mkdir(first));
        QVERIFY(!folder.isAt(first));
        QCOMPARE(folder.names().value_or(QStringList()).size(), 2);
        QVERIFY(QDir(moved).removeRecursively());
        QCOMPARE(folder.names().value_or(QStringList{QStringLiteral("unread")}), QStringList());
        QVERIFY(!folder.makeFolder(QStringLiteral("again")));
    }

    // The entries a holder of a folder makes or opens in it are its own: a link in their place is
    // never followed (it refuses the open, or stands in the way of a new entry), whatever it
    // leads to. Only a path somebody chose is resolved, links and all.
    void folderHandleFollowsNoLink_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("opened");
        QTest::newRow("Open, the folder's own name a link") << "Open" << false;
        QTest::newRow("Open, a folder above it a link") << "Open above" << true;
        QTest::newRow("openFolder of a link to a folder") << "openFolder" << false;
        QTest::newRow("openFile of a link to a file") << "openFile" << false;
        QTest::newRow("createFile at a link to a file") << "createFile" << false;
        QTest::newRow("createFile at a dangling link") << "createFile dangling" << false;
        QTest::newRow("OpenResolved, the folder's own name a link") << "OpenResolved" << true;
        QTest::newRow("OpenResolved of a link to a file") << "OpenResolved file" << false;
    }

    void folderHandleFollowsNoLink()
    {
        QFETCH(QString, how);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real"));
        const QString file = dir.filePath(QStringLiteral("real/file"));
        kytest::writeFile(file, "theirs");
        QVERIFY(QFile::link(real, dir.filePath(QStringLiteral("to-folder"))));
        QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("to-file"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere/made")), dir.filePath(QStringLiteral("dangling"))));
        const platform::FolderHandle parent = platform::FolderHandle::Open(dir.path());
        QVERIFY(parent.isValid());

        bool wasOpened = false;
        if (how == QLatin1String("Open")) {
            wasOpened = platform::FolderHandle::Open(dir.filePath(QStringLiteral("to-folder"))).isValid();
        } else if (how == QLatin1String("Open above")) {
            QVERIFY(QDir().mkdir(real + QStringLiteral("/below")));
            wasOpened = platform::FolderHandle::Open(dir.filePath(QStringLiteral("to-folder/below"))).isValid();
        } else if (how == QLatin1String("openFolder")) {
            wasOpened = parent.openFolder(QStringLiteral("to-folder")).isValid();
        } else if (how == QLatin1String("openFile") || how.startsWith(QLatin1String("createFile"))) {
            const QString name = how == QLatin1String("createFile dangling") ? QStringLiteral("dangling") : QStringLiteral("to-file");
            const int fd = how == QLatin1String("openFile") ? parent.openFile(name, O_WRONLY | O_TRUNC) : parent.createFile(name);
            wasOpened = fd >= 0;
            if (fd >= 0) {
                QCOMPARE(::write(fd, "ours", 4), ssize_t(4));
                ::close(fd);
            }
        } else if (how == QLatin1String("OpenResolved")) {
            const platform::FolderHandle resolved = platform::FolderHandle::OpenResolved(dir.filePath(QStringLiteral("to-folder")));
            wasOpened = resolved.isValid();
            QVERIFY(resolved.isAt(real));
        } else if (how == QLatin1String("OpenResolved file")) {
            wasOpened = platform::FolderHandle::OpenResolved(dir.filePath(QStringLiteral("to-file"))).isValid();
        }
        QCOMPARE(wasOpened, opened);
        QCOMPARE(kytest::readFile(file), QByteArray("theirs"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    }

    // A name is spelled as its file system stores it: through another letter case only where the
    // file system ignores case. On one that tells case apart, a folder renamed in letter case only
    // is gone from its old name, which is not taken for the new one.
    void storedSpellingTellsCaseApart_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("spelled");
        QTest::newRow("the name as stored") << QStringList{"cap"} << "cap/x" << "cap/x";
        QTest::newRow("renamed in letter case only") << QStringList{"Cap"} << "cap/x" << "cap/x";
        QTest::newRow("both spellings there") << QStringList{"cap", "Cap"} << "cap/x" << "cap/x";
        QTest::newRow("both spellings there, the other asked") << QStringList{"cap", "Cap"} << "Cap/x" << "Cap/x";
    }

    void storedSpellingTellsCaseApart()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, asked);
        QFETCH(QString, spelled);
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + folder + QStringLiteral("/x")));
        QCOMPARE(platform::storedSpelling(root + QLatin1Char('/') + asked), root + QLatin1Char('/') + spelled);
    }

    void folderHandleEntryKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("statRefused");
        QTest::addColumn<int>("kind");
        using Entry = platform::FolderHandle::Entry;
        QTest::newRow("regular file") << "file" << false << int(Entry::kRegular);
        QTest::newRow("folder") << "folder" << false << int(Entry::kFolder);
        QTest::newRow("link to a file") << "link" << false << int(Entry::kOther);
        QTest::newRow("FIFO") << "fifo" << false << int(Entry::kOther);
        QTest::newRow("missing") << "missing" << false << int(Entry::kAbsent);
        QTest::newRow("missing below a file") << "file/below" << false << int(Entry::kAbsent);
        // Not absent: what cannot be looked at may still be there.
        QTest::newRow("cannot be looked at") << "file" << true << int(Entry::kUnknown);
    }

    void folderHandleEntryKinds()
    {
        QFETCH(QString, name);
        QFETCH(bool, statRefused);
        QFETCH(int, kind);
        QTemporaryDir dir;
        kytest::writeFile(dir.filePath(QStringLiteral("file")), "0123456789");
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("file")), dir.filePath(QStringLiteral("link"))));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        const platform::FolderHandle folder = platform::FolderHandle::Open(dir.path());
        QVERIFY(folder.isValid());

        const platform::FolderHandle::StatCall previous =
            platform::FolderHandle::SetStatCall(statRefused ? refuseStat : nullptr);
        const platform::FolderHandle::Entry entry = folder.entry(name);
        platform::FolderHandle::SetStatCall(previous);
        QCOMPARE(int(entry.kind), kind);
        if (kind == int(platform::FolderHandle::Entry::kRegular))
            QCOMPARE(entry.size, qint64(10));
    }

    // Which ids the user namespace maps, as its maps and the kernel's overflow id tell: every id a
    // map leaves out shows as the overflow id, so that id is nobody's wherever any id is left out,
    // even inside the map. What cannot be read maps nothing for certain, but a map of the whole
    // range needs no overflow id, and a kernel without user namespaces (no map at all) maps every
    // id. Groups are read from their own files as accounts are.
    void idsTheUserNamespaceShows_data()
    {
        QTest::addColumn<QByteArray>("map"); // uid_map's and gid_map's text
        QTest::addColumn<int>("mapError"); // what an open of the maps answers instead (0: the text)
        QTest::addColumn<int>("overflowError"); // of the overflow ids, 65534 where they can be read
        QTest::addColumn<QList<uint>>("mapped"); // of 0, 1, 1000, 65534 and 70000
        const QByteArray whole = "         0          0 4294967295\n";
        const QByteArray container = "0 65533 1\n1 100000 65536\n";
        const QList<uint> all{0, 1, 1000, 65534, 70000};
        const QList<uint> none;
        QTest::newRow("the whole range in one line") << whole << 0 << 0 << all;
        QTest::newRow("the whole range in several lines") << QByteArray("0 0 1000\n1000 1000 4294966295\n") << 0 << 0 << all;
        QTest::newRow("a container's maps: the overflow id inside is nobody's") << container << 0 << 0
                                                                                << QList<uint>{0, 1, 1000};
        QTest::newRow("a namespace that maps nothing") << QByteArray() << 0 << 0 << none;
        QTest::newRow("a map that gives its user the overflow id") << QByteArray("65534 1000 1\n") << 0 << 0 << none;
        QTest::newRow("a map that cannot be read") << whole << int(EACCES) << 0 << none;
        QTest::newRow("a kernel without user namespaces") << QByteArray() << int(ENOENT) << 0 << all;
        QTest::newRow("an overflow id that cannot be read, a partial map") << container << 0 << int(EACCES) << none;
        QTest::newRow("an overflow id that cannot be read, the whole range") << whole << 0 << int(EACCES) << all;
    }

    void idsTheUserNamespaceShows()
    {
        QFETCH(QByteArray, map);
        QFETCH(int, mapError);
        QFETCH(int, overflowError);
        QFETCH(QList<uint>, mapped);
        QList<uint> accounts;
        QList<uint> groups;
        QList<uint> sameAccounts;
        bool callersOwn = false;
        bool callerShown = false;
        {
            ShownProcFiles shown;
            for (const char *path : {"/proc/self/uid_map", "/proc/self/gid_map"}) {
                if (mapError != 0)
                    shown.refuse(path, mapError);
                else
                    shown.show(path, map);
            }
            for (const char *path : {"/proc/sys/kernel/overflowuid", "/proc/sys/kernel/overflowgid"}) {
                if (overflowError != 0)
                    shown.refuse(path, overflowError);
                else
                    shown.show(path, "65534\n");
            }
            for (const uint id : {0u, 1u, 1000u, 65534u, 70000u}) {
                if (platform::mapsAccount(id))
                    accounts << id;
                if (platform::mapsGroup(id))
                    groups << id;
                if (platform::isSameAccount(id, id))
                    sameAccounts << id;
            }
            callersOwn = platform::isCallersOwn(::geteuid());
            callerShown = platform::callerIsShown();
        }
        QCOMPARE(accounts, mapped);
        QCOMPARE(groups, mapped);
        // An id left out may stand for any account left out: not even the same id is known to be
        // one account.
        QCOMPARE(sameAccounts, mapped);
        // The suite runs as the superuser, whose id is 0.
        if (::geteuid() == 0) {
            QCOMPARE(callersOwn, mapped.contains(0u));
            QCOMPARE(callerShown, mapped.contains(0u));
        }
    }

    // A new file takes the rights of the file it replaces, looked at without reading that file: an
    // account that is not the superuser gives it the old group where it may, and what the old
    // owner and group could do stays theirs by name; its own group gets what the old file gave
    // that group, everybody's only where it gave it nothing of its own, and then no more than any
    // named group gets; the mask has its say on each named entry. An entry that cannot be kept (a
    // file system or a list that keeps none, an id the user namespace leaves out) narrows what its
    // accounts fall to: everybody's for a group, the group class's too for an account. The
    // superuser keeps the owner and the group. The set-user bit stays only with an owner known to
    // be the same, the set-group bit with such a group. A right the file system cannot keep is
    // skipped (a list that is not kept leaves the mode of the rights read); a list that cannot be
    // read or set fails. Nothing comes from a link at the name, or from no file; a file that
    // cannot be looked at fails the carry.
    void carryFileAccess_data()
    {
        // "file", "file on ramfs" (a file system that keeps modes and owners but no access
        // lists), "file on tmpfs", "file, the new one on ramfs", "file, the new one made in the
        // old group" (its folder's set-group bit gives it), "file, the new one in a folder with the
        // default list LIST", "link", "none", "unreachable"
        QTest::addColumn<QString>("old");
        QTest::addColumn<int>("oldMode");
        QTest::addColumn<QString>("oldList"); // empty: none
        QTest::addColumn<bool>("member"); // the account is a member of the old file's group
        QTest::addColumn<bool>("ownsOld"); // and owns the old file
        QTest::addColumn<bool>("superuser"); // the superuser writes, not the account
        QTest::addColumn<QList<int>>("failures"); // what reading and setting the list, changing the
                                                  // group and the mode answer (0: the system)
        QTest::addColumn<int>("error"); // 0: carried
        QTest::addColumn<int>("mode"); // the new file's (the new file is made 0600)
        QTest::addColumn<bool>("groupGiven");
        QTest::addColumn<QString>("list"); // the new file's; empty: as its mode
        QTest::addColumn<QString>("leftOut"); // an account (u:ID) and a group (g:ID) the user
                                              // namespace leaves out; empty: it maps every id
        const QList<int> none{0, 0, 0, 0};
        const QString named = QStringLiteral("u::rw-,u:65530:r--,g::rw-,g:65529:rw-,m::rw-,o::r--");
        QTest::newRow("a member: the group, its rights, the old owner's by name")
            << "file" << 0664 << QString() << true << false << false << none << 0 << 0664 << true
            << "u::rw-,u:0:rw-,g::rw-,m::rw-,o::r--" << QString();
        QTest::newRow("a member: named entries and mask") << "file" << 0664 << named << true << false << false << none << 0
                                                          << 0664 << true
                                                          << "u::rw-,u:0:rw-,u:65530:r--,g::rw-,g:65529:rw-,m::rw-,o::r--"
                                                          << QString();
        QTest::newRow("a mask that caps a named entry")
            << "file" << 0640 << "u::rw-,u:65530:rw-,g::r--,m::r--,o::---" << true << false << false << none << 0 << 0660
            << true << "u::rw-,u:0:rw-,u:65530:r--,g::r--,m::rw-,o::---" << QString();
        QTest::newRow("no member: the old group's rights by name, its own group everybody's")
            << "file" << 0664 << QString() << false << false << false << none << 0 << 0664 << false
            << "u::rw-,u:0:rw-,g::r--,g:65531:rw-,m::rw-,o::r--" << QString();
        // A group with an entry of its own gets what its entries give, not everybody's: that is how
        // a list keeps a group out of what everybody may do.
        QTest::newRow("no member: its own group only what the old file named it")
            << "file" << 0660 << "u::rw-,g::rw-,g:65534:-w-,m::rw-,o::r--" << false << false << false << none << 0 << 0664
            << false << "u::rw-,u:0:rw-,g::-w-,g:65531:rw-,m::rw-,o::r--" << QString();
        QTest::newRow("no member: its own group kept out of what everybody may read")
            << "file" << 0604 << "u::rw-,g::---,g:65534:---,m::---,o::r--" << false << false << false << none << 0 << 0664
            << false << "u::rw-,u:0:rw-,g::---,g:65531:---,m::rw-,o::r--" << QString();
        // A group without an entry of its own was everybody, but a member of it that a named group
        // kept out could not read: where the old file named a group, the new file's own group gets
        // no more than that group.
        QTest::newRow("no member: its own group no more than a named group kept out")
            << "file" << 0644 << "u::rw-,g::r--,g:65529:---,m::r--,o::r--" << false << false << false << none << 0
            << 0664 << false << "u::rw-,u:0:rw-,g::---,g:65529:---,g:65531:r--,m::rw-,o::r--" << QString();
        QTest::newRow("no member: its own group no more than a named group kept out, on tmpfs")
            << "file on tmpfs" << 0644 << "u::rw-,g::r--,g:65529:---,m::r--,o::r--" << false << false << false << none
            << 0 << 0664 << false << "u::rw-,u:0:rw-,g::---,g:65529:---,g:65531:r--,m::rw-,o::r--" << QString();
        // A list read but not kept: the mode is made of the rights read (the owning group's entry),
        // not of the old mode, whose group bits are the mask; an entry the mode cannot name
        // narrows what its accounts fall to.
        QTest::newRow("no member: its own group and the old one kept out, a list that cannot be set")
            << "file" << 0604 << "u::rw-,g::---,g:65534:---,m::---,o::r--" << false << false << false
            << QList<int>{0, EPERM, 0, 0} << 0 << 0600 << false << QString() << QString();
        QTest::newRow("a member: a named account's write, a list that cannot be set")
            << "file" << 0664 << "u::rw-,u:65530:rw-,g::r--,m::rw-,o::r--" << true << false << false
            << QList<int>{0, EPERM, 0, 0} << 0 << 0644 << true << QString() << QString();
        QTest::newRow("a member: a named account kept out, a list that cannot be set")
            << "file" << 0644 << "u::rw-,u:65530:---,g::r--,m::r--,o::r--" << true << false << false
            << QList<int>{0, EPERM, 0, 0} << 0 << 0600 << true << QString() << QString();
        // The kernel looks at no entry of a list whose mask is empty: everybody but the owner and
        // the file's group gets everybody's rights then. A group kept out keeps a mask that gives
        // nothing to the entries that hold nothing.
        QTest::newRow("the owner's own file, its group kept out by the mode")
            << "file" << 0604 << QString() << false << true << false << none << 0 << 0644 << false
            << "u::rw-,g::---,g:65531:---,m::r--,o::r--" << QString();
        QTest::newRow("the owner's own file, its group kept out of everybody's write")
            << "file" << 0606 << QString() << false << true << false << none << 0 << 0666 << false
            << "u::rw-,g::---,g:65531:---,m::rw-,o::rw-" << QString();
        QTest::newRow("a member: a named group kept out by a list")
            << "file" << 0644 << "u::rw-,g::---,g:65529:---,m::r--,o::r--" << true << true << false << none << 0 << 0644
            << true << "u::rw-,g::---,g:65529:---,m::r--,o::r--" << QString();
        // What a list whose mask is empty names was never looked at: the old file's mode is what
        // its accounts met, and what the new one keeps.
        QTest::newRow("a member: a list whose mask is empty")
            << "file" << 0604 << "u::rw-,g::r--,g:65529:---,m::---,o::r--" << true << true << false << none << 0 << 0604
            << true << "u::rw-,g::---,o::r--" << QString();
        // A list that cannot be set leaves the one the new file took from its folder, which the
        // mode then opens: its mask is kept as narrow as the rights the file is to keep, as far as
        // an entry there would give more, and no further.
        const QString folderGave = QStringLiteral("file, the new one in a folder with the default list "
                                                  "u::rwx,u:65530:rw-,g::rwx,g:65529:rw-,m::rwx,o::r-x");
        QTest::newRow("a member: a list that cannot be set over the one the folder gave")
            << folderGave << 0664 << QString() << true << true << false << QList<int>{0, EPERM, 0, 0} << 0 << 0644
            << true << "u::rw-,u:65530:rw-,g::rwx,g:65529:rw-,m::r--,o::r--" << QString();
        QTest::newRow("a member: a list taken as its mode alone, over the one the folder gave")
            << folderGave << 0664 << QString() << true << true << false
            << QList<int>{0, kytest::AccessFailures::kModeOnly, 0, 0} << 0 << 0644 << true
            << "u::rw-,u:65530:rw-,g::rwx,g:65529:rw-,m::r--,o::r--" << QString();
        QTest::newRow("a member: a list that cannot be set over one the folder gave that keeps an account out")
            << "file, the new one in a folder with the default list u::rwx,u:65530:---,g::rwx,m::rwx,o::r-x" << 0644
            << QString() << true << true << false << QList<int>{0, EPERM, 0, 0} << 0 << 0644 << true
            << "u::rw-,u:65530:---,g::rwx,m::r--,o::r--" << QString();
        // A group the list to give keeps out, to which the folder's list gave more: only a mode
        // that gives nobody anything keeps it out, as the kernel looks at no entry where the mask
        // gives nothing.
        QTest::newRow("a member: a list taken as its mode alone, over one the folder gave to a group kept out")
            << "file, the new one in a folder with the default list u::rwx,g::rwx,g:65529:rwx,m::rwx,o::r-x" << 0644
            << "u::rw-,g::r--,g:65529:---,m::r--,o::r--" << true << true << false
            << QList<int>{0, kytest::AccessFailures::kModeOnly, 0, 0} << 0 << 0600 << true
            << "u::rw-,g::rwx,g:65529:rwx,m::---,o::---" << QString();
        // Only a mask that gives nothing keeps the named group within what it had: the kernel then
        // looks at no entry.
        QTest::newRow("a member: a list that cannot be set over one the folder gave to a group kept out")
            << "file, the new one in a folder with the default list u::rwx,g::rwx,g:65529:rwx,m::rwx,o::---" << 0640
            << QString() << true << true << false << QList<int>{0, EPERM, 0, 0} << 0 << 0600 << true
            << "u::rw-,g::rwx,g:65529:rwx,m::---,o::---" << QString();
        QTest::newRow("no member: named entries kept") << "file" << 0664 << named << false << false << false << none << 0
                                                      << 0664 << false
                                                      << "u::rw-,u:0:rw-,u:65530:r--,g::r--,g:65529:rw-,g:65531:rw-,m::rw-,o::r--"
                                                      << QString();
        QTest::newRow("the owner's own file: nothing named") << "file" << 0664 << QString() << true << true << false << none
                                                            << 0 << 0664 << true << "u::rw-,g::rw-,o::r--" << QString();
        QTest::newRow("the superuser keeps the owner and the group")
            << "file" << 0640 << named << false << false << true << none << 0 << 0664 << true << named << QString();
        QTest::newRow("no access lists kept: a member, the group") << "file on ramfs" << 0664 << QString() << true << false
                                                                  << false << none << 0 << 0664 << true << QString()
                                                                  << QString();
        QTest::newRow("no access lists kept: no member, its own group everybody's")
            << "file on ramfs" << 0664 << QString() << false << false << false << none << 0 << 0644 << false << QString()
            << QString();
        // The old group could not read: its members, whom the new file's group leaves to everybody,
        // still cannot.
        QTest::newRow("no access lists kept: no member, the old group kept out")
            << "file on ramfs" << 0604 << QString() << false << false << false << none << 0 << 0600 << false << QString()
            << QString();
        QTest::newRow("no access lists kept for the new file: a named account narrows its group")
            << "file, the new one on ramfs" << 0664 << named << true << false << false << none << 0 << 0644 << true
            << QString() << QString();
        QTest::newRow("a file the account may not read") << "file" << 0220 << "u::-w-,u:65530:r--,g::-w-,m::rw-,o::---"
                                                         << true << false << false << none << 0 << 0260 << true
                                                         << "u::-w-,u:0:-w-,u:65530:r--,g::-w-,m::rw-,o::---" << QString();
        QTest::newRow("set-user and set-group bits, another owner") << "file" << 06664 << QString() << true << false
                                                                    << false << none << 0 << 02664 << true << QString()
                                                                    << QString();
        QTest::newRow("set-user and set-group bits, the same owner") << "file" << 06664 << QString() << true << true
                                                                     << false << none << 0 << 06664 << true << QString()
                                                                     << QString();
        QTest::newRow("a group the user namespace does not map") << "file" << 0664 << QString() << true << false << false
                                                                 << QList<int>{0, 0, EINVAL, 0} << 0 << 0664 << false
                                                                 << "u::rw-,u:0:rw-,g::r--,g:65531:rw-,m::rw-,o::r--"
                                                                 << QString();
        // An id the user namespace leaves out is not named in the new list, and shows as the same id
        // as every other account or group it leaves out: nothing of whose the entries are is known.
        QTest::newRow("a named group the user namespace leaves out")
            << "file" << 0644 << "u::rw-,g::r--,g:65529:---,m::r--,o::r--" << true << false << false << none << 0 << 0660
            << true << "u::rw-,u:0:rw-,g::r--,m::rw-,o::---" << "g:65529";
        QTest::newRow("a named account the user namespace leaves out")
            << "file" << 0644 << "u::rw-,u:65530:---,g::r--,g:65529:r--,m::r--,o::r--" << true << false << false << none
            << 0 << 0660 << true << "u::rw-,u:0:rw-,g::---,g:65529:---,m::rw-,o::---" << "u:65530";
        QTest::newRow("an old owner and a named account the user namespace shows as one")
            << "file" << 0644 << "u::rw-,u:0:---,g::r--,m::r--,o::r--" << true << false << false << none << 0 << 0600
            << true << QString() << "u:0";
        QTest::newRow("the old group and a named group the user namespace shows as one")
            << "file" << 0664 << "u::rw-,g::rw-,g:65531:---,m::rw-,o::r--" << true << false << false << none << 0 << 0660
            << false << "u::rw-,u:0:rw-,g::---,m::rw-,o::---" << "g:65531";
        QTest::newRow("an old owner that could not read, the same id the user namespace leaves out")
            << "file" << 0264 << QString() << true << true << false << none << 0 << 0220 << true << QString() << "u:65534";
        QTest::newRow("set-user and set-group bits, the same owner and group the user namespace leaves out")
            << "file, the new one made in the old group" << 06664 << QString() << true << true << false << none << 0
            << 0644 << true << QString() << "u:65534,g:65531";
        // The superuser gives the owner it maps, never the group it does not: that one's id is every
        // unmapped group's. The set-group bit goes with the group.
        QTest::newRow("the superuser, an owner the user namespace maps in a group it leaves out")
            << "file" << 02664 << QString() << false << false << true << none << 0 << 0644 << false << QString()
            << "g:65531";
        // The group the new file keeps is its own, which the old list named: it keeps that entry.
        QTest::newRow("the superuser, an owner the user namespace maps in a group it leaves out, its own group named")
            << "file" << 0664 << "u::rw-,g::rw-,g:0:rw-,m::rw-,o::r--" << false << false << true << none << 0 << 0664
            << false << "u::rw-,g::rw-,o::r--" << "g:65531";
        QTest::newRow("a file system that keeps no mode of the writer's own")
            << "file on ramfs" << 0664 << QString() << true << false << false << QList<int>{0, 0, 0, EPERM} << 0 << 0600
            << true << QString() << QString();
        QTest::newRow("a list that cannot be read") << "file" << 0664 << QString() << true << false << false
                                                    << QList<int>{EIO, 0, 0, 0} << EIO << 0600 << true << QString()
                                                    << QString();
        QTest::newRow("a list that cannot be set") << "file" << 0664 << QString() << true << false << false
                                                   << QList<int>{0, EIO, 0, 0} << EIO << 0600 << true << QString()
                                                   << QString();
        QTest::newRow("a link at the name") << "link" << 0664 << QString() << true << false << false << none << 0 << 0600
                                            << false << QString() << QString();
        QTest::newRow("no file at the name") << "none" << 0664 << QString() << true << false << false << none << 0 << 0600
                                             << false << QString() << QString();
        QTest::newRow("a folder the account may not search") << "unreachable" << 0664 << QString() << true << false
                                                             << false << none << EACCES << 0600 << false << QString()
                                                             << QString();
    }

    void carryFileAccess()
    {
        QFETCH(QString, old);
        QFETCH(int, oldMode);
        QFETCH(QString, oldList);
        QFETCH(bool, member);
        QFETCH(bool, ownsOld);
        QFETCH(bool, superuser);
        QFETCH(QList<int>, failures);
        QFETCH(int, error);
        QFETCH(int, mode);
        QFETCH(bool, groupGiven);
        QFETCH(QString, list);
        QFETCH(QString, leftOut);
        if (::geteuid() != 0)
            QSKIP("another account's write needs root to take its credentials");
        const uid_t account = kytest::kOtherAccount;
        const gid_t ownGroup = kytest::kOtherAccountGroup;
        // A group no account lists, as a login may give it.
        const gid_t group = 65531;
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        QDir dir(temp.path());
        QDir newDir(temp.path());
        std::optional<kytest::TmpfsMount> mounted;
        if (old.contains(QLatin1String("ramfs")) || old.contains(QLatin1String("tmpfs"))) {
            const bool ramfs = old.contains(QLatin1String("ramfs"));
            mounted.emplace(ramfs ? 0 : 1024, ramfs ? "ramfs" : "tmpfs");
            if (!mounted->isMounted())
                QSKIP("no ramfs or tmpfs can be mounted here");
            newDir.setPath(mounted->path());
            QVERIFY(::chmod(QFile::encodeName(newDir.path()).constData(), 0777) == 0);
            if (old.startsWith(QLatin1String("file on ")))
                dir.setPath(mounted->path());
        }
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        // A folder of its own with a default list: a file made there takes it.
        const QString defaultList = QStringLiteral("file, the new one in a folder with the default list ");
        if (old.startsWith(defaultList)) {
            newDir.setPath(temp.filePath(QStringLiteral("new")));
            QVERIFY(QDir().mkdir(newDir.path()));
            QVERIFY(::chmod(QFile::encodeName(newDir.path()).constData(), 0777) == 0);
            if (!kytest::setAccessList(newDir.path(), old.mid(defaultList.size()).toLatin1().constData(), true))
                QSKIP("the file system keeps no access control lists");
        }
        if (old == QLatin1String("file, the new one made in the old group")) {
            QVERIFY(::chown(QFile::encodeName(newDir.path()).constData(), uid_t(-1), group) == 0);
            QVERIFY(::chmod(QFile::encodeName(newDir.path()).constData(), 02777) == 0);
        }
        // The old file lies in a folder of its own, which the account may search but for one row.
        const QString folder = dir.filePath(QStringLiteral("old"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), old == QLatin1String("unreachable") ? 0700 : 0755) == 0);
        const QByteArray oldPath = QFile::encodeName(folder + QStringLiteral("/x.tif"));
        // The superuser writes over a file of another account.
        const uid_t oldOwner = superuser ? 65528 : ownsOld ? account : 0;
        if (old == QLatin1String("link")) {
            kytest::writeFile(folder + QStringLiteral("/target.tif"), "old");
            QVERIFY(::symlink("target.tif", oldPath.constData()) == 0);
            QVERIFY(::lchown(oldPath.constData(), oldOwner, group) == 0);
        } else if (old != QLatin1String("none")) {
            kytest::writeFile(folder + QStringLiteral("/x.tif"), "old");
            QVERIFY(::chown(oldPath.constData(), oldOwner, group) == 0);
            QVERIFY(::chmod(oldPath.constData(), mode_t(oldMode)) == 0);
            if (!oldList.isEmpty() && !kytest::setAccessList(QFile::decodeName(oldPath), oldList.toLatin1().constData()))
                QSKIP("the file system keeps no access control lists");
        }
        const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folderFd >= 0);
        const auto closeFolder = qScopeGuard([folderFd] { ::close(folderFd); });
        const QString made = newDir.filePath(QStringLiteral("x.tif.new"));
        // A user namespace shows every id it leaves out as the overflow id: here the one id it
        // leaves out.
        ShownProcFiles namespaceShown;
        namespaceShown.leaveOut(leftOut);

        bool result = error != 0;
        int carryError = 0;
        const auto carry = [&] {
            const int fd = ::open(QFile::encodeName(made).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            // The mode asked for, whatever the umask.
            ::fchmod(fd, 0600);
            const kytest::AccessFailures standIns(failures.at(0), failures.at(1), failures.at(2), failures.at(3));
            result = platform::carryFileAccess(folderFd, QStringLiteral("x.tif"), fd, &carryError);
            ::close(fd);
        };
        if (superuser)
            carry();
        else
            QVERIFY(kytest::runAsAccount(account, ownGroup, member ? std::vector<gid_t>{group} : std::vector<gid_t>{}, carry));
        QCOMPARE(result, error == 0);
        QCOMPARE(carryError, error);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(made).constData(), &status) == 0);
        QCOMPARE(status.st_uid, superuser ? oldOwner : account);
        QCOMPARE(status.st_gid, groupGiven ? group : superuser ? gid_t(0) : ownGroup);
        QCOMPARE(QString::number(status.st_mode & 07777, 8), QString::number(mode, 8));
        if (!list.isEmpty())
            QCOMPARE(kytest::accessListOf(made), kytest::accessListText(list.toLatin1().constData()));
        if (!old.startsWith(QLatin1String("file")))
            return;
        // Whatever the lists read, the kernel lets no account open the new file for more than it
        // could open the old one for: an account the lists name, members of the groups they name,
        // of the new file's own group, and anybody.
        const struct
        {
            uid_t uid;
            std::vector<gid_t> groups;
        } probes[] = {{65530, {}}, {65530, {group}}, {65527, {group}}, {65527, {65529}},
                      {65527, {group, 65529}}, {65527, {ownGroup}}, {65527, {}}};
        for (const auto &probe : probes) {
            const QList<int> before = kytest::opensOf(oldPath, probe.uid, probe.groups);
            const QList<int> after = kytest::opensOf(QFile::encodeName(made), probe.uid, probe.groups);
            QStringList groups;
            for (const gid_t member : probe.groups)
                groups << QString::number(member);
            for (const int access : after)
                QVERIFY2(before.contains(access), qPrintable(QStringLiteral("account %1 in the groups (%2) gained open flags %3")
                                                                 .arg(probe.uid)
                                                                 .arg(groups.join(QLatin1Char(',')))
                                                                 .arg(access)));
        }
    }

    // A file system that keeps a list of its own, whatever the mode it is given (one in user space
    // may): where no mode keeps every account within the rights the new file is to have, they
    // are refused, and its writer gives the file up. One that also keeps a mode of its own is
    // judged by what it shows; only one that shows no list besides is let be, as nothing can be
    // made private there (FAT, exFAT).
    void rightsTheFileSystemWillNotKeep_data()
    {
        QTest::addColumn<QString>("list"); // what the file system shows for the new file; empty: none
        QTest::addColumn<bool>("modeOfItsOwn"); // it takes no list, and shows 0664 whatever mode it is given
        QTest::addColumn<bool>("given");
        QTest::addColumn<int>("error");
        const QString named = QStringLiteral("u::rw-,u:65530:rw-,g::r--,m::rw-,o::r--");
        QTest::newRow("a list of its own") << named << false << false << ENOTSUP;
        QTest::newRow("a list and a mode of its own") << named << true << false << ENOTSUP;
        QTest::newRow("a mode of its own and no list") << QString() << true << true << 0;
    }

    void rightsTheFileSystemWillNotKeep()
    {
        QFETCH(QString, list);
        QFETCH(bool, modeOfItsOwn);
        QFETCH(bool, given);
        QFETCH(int, error);
        QTemporaryDir temp;
        kytest::writeFile(temp.filePath(QStringLiteral("x.tif")), "old");
        QVERIFY(::chmod(QFile::encodeName(temp.filePath(QStringLiteral("x.tif"))).constData(), 0644) == 0);
        const platform::FolderHandle folder = platform::FolderHandle::Open(temp.path());
        QVERIFY(folder.isValid());
        const int fd = folder.createFile(QStringLiteral("x.tif.new"));
        QVERIFY(fd >= 0);
        const auto closeFile = qScopeGuard([fd] { ::close(fd); });
        struct stat made {};
        QVERIFY(::fstat(fd, &made) == 0);
        static ino_t s_made;
        static QByteArray s_list;
        s_made = made.st_ino;
        s_list = list.toLatin1();
        static constexpr auto isMade = [](int inFd) {
            struct stat status {};
            return ::fstat(inFd, &status) == 0 && status.st_ino == s_made;
        };
        platform::AccessListCalls calls;
        calls.get = [](int inFd) -> acl_t {
            if (!isMade(inFd))
                return platform::systemAccessList(inFd);
            if (s_list.isEmpty()) {
                errno = ENOTSUP;
                return nullptr;
            }
            return ::acl_from_text(s_list.constData());
        };
        if (modeOfItsOwn) {
            calls.set = [](int inFd, acl_t inList) {
                if (!isMade(inFd))
                    return ::acl_set_fd(inFd, inList);
                errno = ENOTSUP;
                return -1;
            };
            calls.chmod = [](int inFd, mode_t inMode) { return ::fchmod(inFd, isMade(inFd) ? 0664 : inMode); };
        }
        const platform::AccessListCalls previous = platform::setAccessListCalls(calls);
        int failure = 0;
        const bool carried = platform::carryFileAccess(folder.fd(), QStringLiteral("x.tif"), fd, &failure);
        platform::setAccessListCalls(previous);
        QCOMPARE(carried, given);
        QCOMPARE(failure, error);
    }

    // A mode asked for is what the file gives, also where it took a list from its folder that names
    // an account: the mode's group bits, which become that list's mask, give it no more than
    // everybody's.
    void giveModeOverTheListItsFolderGave()
    {
        QTemporaryDir temp;
        if (!kytest::setAccessList(temp.path(), "u::rwx,u:65530:rw-,g::rwx,m::rwx,o::r-x", true))
            QSKIP("the file system keeps no access control lists");
        const platform::FolderHandle folder = platform::FolderHandle::Open(temp.path());
        QVERIFY(folder.isValid());
        const int fd = folder.createFile(QStringLiteral("x.csv"));
        QVERIFY(fd >= 0);
        const auto closeFile = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(platform::giveMode(fd, 0664));
        const QString path = temp.filePath(QStringLiteral("x.csv"));
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QCOMPARE(QString::number(status.st_mode & 07777, 8), QStringLiteral("644"));
        QCOMPARE(kytest::accessListOf(path), kytest::accessListText("u::rw-,u:65530:rw-,g::rwx,m::r--,o::r--"));
    }

    // A file made anew (nothing replaced) gets the rights a file made in its folder gets: the
    // folder's default list, capped as a file of mode 0666 is, or else 0666 less the umask; a
    // file system that keeps no mode of the writer's own leaves it as it was made.
    void giveNewFileRights_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<QString>("defaultList"); // the folder's; empty: none
        QTest::addColumn<int>("setFailure"); // what setting a list answers (0: the system)
        QTest::addColumn<int>("chmodFailure");
        QTest::addColumn<QString>("leftOut"); // ids the user namespace leaves out ("u:ID,g:ID")
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("list"); // empty: as its mode
        QTest::newRow("umask 002") << 002 << QString() << 0 << 0 << QString() << 0664 << QString();
        QTest::newRow("umask 077") << 077 << QString() << 0 << 0 << QString() << 0600 << QString();
        QTest::newRow("a default list, its mask capped")
            << 077 << "u::rwx,u:65530:rwx,g::r-x,m::rwx,o::r-x" << 0 << 0 << QString() << 0664
            << "u::rw-,u:65530:rwx,g::r-x,m::rw-,o::r--";
        QTest::newRow("a default list without named entries")
            << 077 << "u::rwx,g::rwx,o::r-x" << 0 << 0 << QString() << 0664 << QString();
        // A named entry the new file cannot keep kept its account or group from what the others
        // give: they give no more than it did, never what the umask would.
        QTest::newRow("a default list naming an account the user namespace leaves out")
            << 022 << "u::rwx,u:65530:---,g::rwx,m::rwx,o::r-x" << 0 << 0 << "u:65530" << 0660
            << "u::rw-,g::---,m::rw-,o::---";
        // What the entry left out could do is what its mask let it: everybody gets no more.
        QTest::newRow("a default list naming an account the user namespace leaves out, behind a mask")
            << 022 << "u::rwx,u:65530:rw-,g::r--,m::r--,o::rw-" << 0 << 0 << "u:65530" << 0644
            << "u::rw-,g::r--,m::r--,o::r--";
        // A file the system made there would keep a mask that gives nothing: the kernel would look
        // at none of its entries, and its group would get nothing, everybody else everybody's.
        QTest::newRow("a default list naming a group the user namespace leaves out, behind a mask")
            << 022 << "u::rwx,g::r--,g:65529:rw-,m::r--,o::rw-" << 0 << 0 << "g:65529" << 0644
            << "u::rw-,g::r--,m::r--,o::r--";
        QTest::newRow("a default list whose mask gives nothing")
            << 022 << "u::rwx,u:65530:r--,g::r--,m::---,o::r--" << 0 << 0 << QString() << 0604 << "u::rw-,g::---,o::r--";
        QTest::newRow("a default list keeping a group out that cannot be set")
            << 022 << "u::rwx,g::rwx,g:65529:---,m::rwx,o::r-x" << int(EPERM) << 0 << QString() << 0660 << QString();
        QTest::newRow("a file system that keeps no mode of the writer's own")
            << 002 << QString() << 0 << int(EPERM) << QString() << 0600 << QString();
        // The umask is read, never set and reset; where it cannot be read (a sandbox's /proc),
        // the file gets the narrowest rights.
        QTest::newRow("a umask that cannot be read") << -1 << QString() << 0 << 0 << QString() << 0600 << QString();
    }

    void giveNewFileRights()
    {
        QFETCH(int, umask);
        QFETCH(QString, defaultList);
        QFETCH(int, setFailure);
        QFETCH(int, chmodFailure);
        QFETCH(QString, leftOut);
        QFETCH(int, mode);
        QFETCH(QString, list);
        QTemporaryDir temp;
        if (!defaultList.isEmpty() && !kytest::setAccessList(temp.path(), defaultList.toLatin1().constData(), true))
            QSKIP("the file system keeps no access control lists");
        const platform::FolderHandle folder = platform::FolderHandle::Open(temp.path());
        QVERIFY(folder.isValid());
        const int fd = folder.createFile(QStringLiteral("x.csv"));
        QVERIFY(fd >= 0);
        const auto closeFile = qScopeGuard([fd] { ::close(fd); });
        const QString path = temp.filePath(QStringLiteral("x.csv"));
        QVERIFY((QFileInfo(path).permissions() & 0x0077) == 0);
        const mode_t previous = ::umask(umask < 0 ? 0 : mode_t(umask));
        bool given = false;
        {
            const kytest::AccessFailures standIns(0, setFailure, 0, chmodFailure);
            ShownProcFiles namespaceShown;
            namespaceShown.leaveOut(leftOut);
            std::optional<kytest::RefusedOpen> procClosed;
            if (umask < 0)
                procClosed.emplace("/proc/self/status", EACCES);
            given = platform::giveNewFileRights(folder.fd(), fd);
        }
        ::umask(previous);
        QVERIFY(given);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QCOMPARE(QString::number(status.st_mode & 07777, 8), QString::number(mode, 8));
        if (!list.isEmpty())
            QCOMPARE(kytest::accessListOf(path), kytest::accessListText(list.toLatin1().constData()));
    }

    // The trace of the files a process makes, which the saves' tests read the first rights of
    // each file from: a file made by name or unnamed is noted with the mode it was made with, and
    // an open of a folder (whose flags share a bit with an unnamed file's) makes nothing.
    void fileCreationTrace_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("noted");
        QTest::newRow("a file made by name") << int(O_WRONLY | O_CREAT | O_EXCL) << QStringList{"x.csv: 640"};
        QTest::newRow("an unnamed file") << int(O_WRONLY | O_TMPFILE) << QStringList{".: 640"};
        QTest::newRow("a folder opened") << int(O_RDONLY | O_DIRECTORY) << QStringList();
    }

    void fileCreationTrace()
    {
        QFETCH(int, flags);
        QFETCH(QStringList, noted);
        QTemporaryDir temp;
        const int folder = ::open(QFile::encodeName(temp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        QStringList seen;
        {
            const kytest::CreatedFiles created;
            const bool named = (flags & O_CREAT) != 0;
            const int fd = ::openat(folder, named ? "x.csv" : ".", flags | O_CLOEXEC, 0640);
            if (fd < 0 && (flags & O_TMPFILE) == O_TMPFILE)
                QSKIP("this file system has no unnamed files");
            QVERIFY(fd >= 0);
            ::close(fd);
            for (const kytest::CreatedFiles::File &file : created.files())
                seen << QStringLiteral("%1: %2").arg(file.name, QString::number(file.mode, 8));
        }
        QCOMPARE(seen, noted);
    }

    // An account is named as the account database names it, however long its entry: a look-up that
    // starts with too small a room asks again with more. An account the database does not know is
    // named by its number.
    void accountNamedByTheDatabase_data()
    {
        QTest::addColumn<uint>("account");
        QTest::addColumn<int>("firstBuffer"); // bytes; 0: as the system suggests
        QTest::addColumn<QString>("name");
        QTest::newRow("the superuser") << 0u << 0 << "root";
        QTest::newRow("an entry longer than the first room") << 0u << 4 << "root";
        QTest::newRow("an account the database does not know") << 65533u << 0 << "65533";
    }

    void accountNamedByTheDatabase()
    {
        QFETCH(uint, account);
        QFETCH(int, firstBuffer);
        QFETCH(QString, name);
        if (account == 65533 && ::getpwuid(account))
            QSKIP("this machine's account database knows that account");
        QCOMPARE(platform::accountName(account, std::size_t(firstBuffer)), name);
    }
};

KY_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
