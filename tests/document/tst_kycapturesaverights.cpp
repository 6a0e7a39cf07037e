// What each account may do with a capture's files stays its own whoever saves: replaced files keep
// their mode, group and access list; no file of a save, nor its staging folder, is open to anybody
// but its saver at any moment; a save the system would refuse is found before anything changes
// and leaves nothing, and one refused after a file went in keeps its journal for the next open;
// an account whose right to write comes from a list or a group saves, and has its cut-off save
// finished, as one whose right comes from the folder's mode.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "immutablefile.h"
#include "multifixtures.h"
#include "accesslists.h"
#include "accessstandins.h"
#include "opencalls.h"
#include "otheraccount.h"
#include "savedfiles.h"
#include "stagedbytes.h"
#include "testmain.h"

#include "core/fileutility.h"
#include "document/kycapturefiles.h"
#include "document/kycapturesave.h"
#include "document/kysavejournal.h"
#include "document/kystagingrecord.h"
#include "platform/folderhandle.h"
#include "platform/safefileops.h"

#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace capturesavetest;

class TestKyCaptureSaveRights : public CaptureSaveTestCase
{
    Q_OBJECT

private slots:
    // The files a save replaces keep their permissions, as with every whole-file write.
    void replacedFilesKeepTheirPermissions()
    {
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString channel = QDir(folder).filePath(KyCaptureFiles::CaptureFileNames(folder).last());
        QVERIFY(QFile::setPermissions(channel, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions before = QFile::permissions(channel);
        QCOMPARE(runProbe(folder, QStringLiteral("-"), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(QFile::permissions(channel), before);
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kNew));
    }

    // The files a save replaces keep their group where the saving account may give it (it is a
    // member), and their access control list (named entries, mask) as their owners set it, with
    // the old owner's rights kept that account's by name: in a group's folder one member's save
    // leaves the capture the group's, and the next member's save goes through. Where the account
    // may not give the group, that group keeps its rights by name, and the account's own group
    // gets what everybody gets: the group's rights never go to the account's own group.
    void replacedFilesKeepTheirGroupAndAccessList_data()
    {
        QTest::addColumn<bool>("member"); // the savers are members of the files' group
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("fileList"); // empty: none
        QTest::addColumn<int>("savedMode");
        QTest::addColumn<QString>("savedList"); // entries the saved files' lists hold; empty: as the mode
        const QString named = QStringLiteral("u::rw-,u:65530:rw-,g::rw-,g:65529:r--,m::rw-,o::r--");
        QTest::newRow("members of the group") << true << 0664 << QString() << 0664 << "u::rw-,u:0:rw-,g::rw-,m::rw-,o::r--";
        QTest::newRow("members of the group, named entries")
            << true << 0664 << named << 0664 << "u::rw-,u:0:rw-,u:65530:rw-,g::rw-,g:65529:r--,m::rw-,o::r--";
        QTest::newRow("no member of the group") << false << 0666 << QString() << 0666
                                                << "u::rw-,u:0:rw-,g::rw-,g:65531:rw-,m::rw-,o::rw-";
        QTest::newRow("no member of the group, named entries")
            << false << 0664 << "u::rw-,u:65534:rw-,g::rw-,m::rw-,o::r--" << 0664 << "u::rw-,u:0:rw-,g::r--,g:65531:rw-,m::rw-,o::r--";
    }

    void replacedFilesKeepTheirGroupAndAccessList()
    {
        QFETCH(bool, member);
        QFETCH(int, fileMode);
        QFETCH(QString, fileList);
        QFETCH(int, savedMode);
        QFETCH(QString, savedList);
        // The files' group, which no account lists: the members have it from their login. Each
        // saver's own group is its number; the second saves over the first's files.
        const gid_t group = 65531;
        const QList<uid_t> savers = member ? QList<uid_t>{kytest::kOtherAccount, 65533} : QList<uid_t>{kytest::kOtherAccount};
        const auto accountOf = [&](uid_t inSaver) {
            return QStringList{QStringLiteral("--reuid=%1").arg(inSaver), QStringLiteral("--regid=%1").arg(inSaver),
                               member ? QStringLiteral("--groups=%1").arg(group) : QStringLiteral("--clear-groups")};
        };
        for (const uid_t saver : savers) {
            if (const QString why = whyProbeCannotRunAs(accountOf(saver)); !why.isEmpty())
                QSKIP(qPrintable(why));
        }
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        QVERIFY(chownPath(folder, 0, group));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), member ? 0775 : 0777) == 0);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(files.size() >= 4);
        for (const QString &name : files) {
            const QString path = folder + QLatin1Char('/') + name;
            QVERIFY(chownPath(path, 0, group));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
            if (!fileList.isEmpty() && !kytest::setAccessList(path, fileList.toLatin1().constData()))
                QSKIP("the file system keeps no access control lists");
        }

        for (const uid_t saver : savers) {
            const QString comment = QStringLiteral("saved by %1").arg(saver);
            QCOMPARE(runProbe(folder, QStringLiteral("-"), comment, 3, QString(), accountOf(saver)).out,
                     QStringLiteral("result 0"));
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, comment));
            for (const QString &name : files) {
                const QString path = folder + QLatin1Char('/') + name;
                struct stat status {};
                QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
                const QByteArray at = QStringLiteral("%1, saved by %2").arg(name).arg(saver).toLocal8Bit();
                QVERIFY2(status.st_uid == saver, at.constData());
                QCOMPARE(status.st_gid, member ? group : gid_t(saver));
                QCOMPARE(QString::number(status.st_mode & 07777, 8), QString::number(savedMode, 8));
                // A saver before keeps its rights by name too.
                const QStringList list = kytest::accessListOf(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString &entry : kytest::accessListText(savedList.toLatin1().constData()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    QVERIFY2(list.contains(entry), qPrintable(at + ": " + list.join(QLatin1Char(' '))));
            }
        }
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // A person's save of their own files leaves no account more than it could do with them before,
    // as the kernel decides, not as the lists read: a group the files' mode or a named entry kept
    // out of what everybody may do stays out (a list whose mask gives nothing is not looked at).
    void savedFilesOpenToNoMoreAccounts_data()
    {
        QTest::addColumn<int>("filesMode");
        QTest::addColumn<uint>("filesGroup");
        QTest::addColumn<QString>("filesList"); // empty: none
        QTest::newRow("a lab the person is not in, kept out of everybody's read by the mode") << 0604 << uint(kLab) << QString();
        QTest::newRow("a lab the person is not in, kept out of everybody's write by the mode")
            << 0606 << uint(kLab) << QString();
        QTest::newRow("a lab kept out by a named entry") << 0644 << uint(kStaff) << "u::rw-,g::---,g:1001:---,m::r--,o::r--";
    }

    void savedFilesOpenToNoMoreAccounts()
    {
        QFETCH(int, filesMode);
        QFETCH(uint, filesGroup);
        QFETCH(QString, filesList);
        const QStringList person{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"), QStringLiteral("--clear-groups")};
        if (const QString why = whyProbeCannotRunAs(person); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        QVERIFY(chownPath(folder, kSaver, kStaff));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(files.size() >= 4);
        for (const QString &name : files) {
            const QString path = folder + QLatin1Char('/') + name;
            QVERIFY(chownPath(path, kSaver, gid_t(filesGroup)));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(filesMode)) == 0);
            if (!filesList.isEmpty() && !kytest::setAccessList(path, filesList.toLatin1().constData()))
                QSKIP("the file system keeps no access control lists");
        }
        // A member of the lab, of the person's group, of both, and anybody.
        const std::vector<std::vector<gid_t>> memberships{{kLab}, {kStaff}, {kLab, kStaff}, {}};
        QMap<QString, QList<QList<int>>> before;
        for (const QString &name : files) {
            for (const std::vector<gid_t> &groups : memberships)
                before[name] << kytest::opensOf(QFile::encodeName(folder + QLatin1Char('/') + name), 65527, groups);
        }

        QCOMPARE(runProbe(folder, QStringLiteral("-"), kNew, 3, QString(), person).out, QStringLiteral("result 0"));
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kNew));
        for (const QString &name : files) {
            const QString path = folder + QLatin1Char('/') + name;
            QCOMPARE(QFileInfo(path).ownerId(), uint(kSaver));
            for (std::size_t i = 0; i < memberships.size(); ++i) {
                const QList<int> after = kytest::opensOf(QFile::encodeName(path), 65527, memberships[i]);
                for (const int access : after)
                    QVERIFY2(before[name].at(qsizetype(i)).contains(access),
                             qPrintable(QStringLiteral("%1: membership %2 gained open flags %3 (%4)")
                                            .arg(name)
                                            .arg(i)
                                            .arg(access)
                                            .arg(kytest::accessListOf(path).replace(QLatin1Char('\n'), QLatin1Char(' ')))));
            }
        }
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // What each account could do with a capture's files stays its own whoever saves: a save of a
    // collaborator whom the lists let write keeps the owner's rights the owner's, the superuser's
    // keeps the owner and the group, one of an account that may not give the files' group keeps
    // that group's rights that group's, and a report a save adds for the first time takes the
    // rights of the capture's images. The next save of each account goes in.
    void nextSaveOfEachAccountGoesIn_data()
    {
        QTest::addColumn<uint>("owner"); // of the folder and its files
        QTest::addColumn<uint>("group");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("folderList"); // empty: none
        QTest::addColumn<int>("filesMode");
        QTest::addColumn<QString>("filesList");
        QTest::addColumn<bool>("reports"); // the capture holds its reports before the first save
        QTest::addColumn<QStringList>("savers"); // in turn: "root", or "uid:gid" with ":group" where
                                                 // the account is a member of another group
        QTest::newRow("a collaborator the lists let write, then the owner, then the collaborator")
            << kSaver << kStaff << 0755 << "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x" << 0644
            << "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--" << true << QStringList{"65534:65534", "65533:1002", "65534:65534"};
        QTest::newRow("the superuser, then the owner") << kSaver << kStaff << 0755 << QString() << 0644 << QString() << true
                                                       << QStringList{"root", "65533:1002"};
        QTest::newRow("an account that may not give the files' group, then a member of it, then the owner")
            << kSaver << kLab << 0777 << QString() << 0664 << "u::rw-,u:65534:rw-,g::rw-,m::rw-,o::r--" << true
            << QStringList{"65534:65534", "65532:65532:1001", "65533:1002"};
        QTest::newRow("a lab's folder without the set-group bit, the first member's reports, then another member")
            << 0u << kLab << 0775 << QString() << 0664 << QString() << false << QStringList{"65534:65534:1001", "65533:1002:1001"};
    }

    void nextSaveOfEachAccountGoesIn()
    {
        QFETCH(uint, owner);
        QFETCH(uint, group);
        QFETCH(int, folderMode);
        QFETCH(QString, folderList);
        QFETCH(int, filesMode);
        QFETCH(QString, filesList);
        QFETCH(bool, reports);
        QFETCH(QStringList, savers);
        const auto accountOf = [](const QString &inSaver) {
            if (inSaver == QLatin1String("root"))
                return QStringList();
            const QStringList ids = inSaver.split(QLatin1Char(':'));
            return QStringList{QStringLiteral("--reuid=") + ids.at(0), QStringLiteral("--regid=") + ids.at(1),
                               ids.size() > 2 ? QStringLiteral("--groups=") + ids.at(2) : QStringLiteral("--clear-groups")};
        };
        for (const QString &saver : savers) {
            if (const QStringList account = accountOf(saver); !account.isEmpty()) {
                if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
                    QSKIP(qPrintable(why));
            }
        }
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        if (!reports) {
            for (const QString &name : QDir(folder).entryList({QStringLiteral("*.csv"), QStringLiteral("*.pdf")}, QDir::Files))
                QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
        }
        QVERIFY(chownPath(folder, owner, group));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        if (!folderList.isEmpty() && !kytest::setAccessList(folder, folderList.toLatin1().constData()))
            QSKIP("the file system keeps no access control lists");
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString path = folder + QLatin1Char('/') + name;
            QVERIFY(chownPath(path, owner, group));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(filesMode)) == 0);
            if (!filesList.isEmpty())
                QVERIFY(kytest::setAccessList(path, filesList.toLatin1().constData()));
        }
        for (const QString &saver : savers) {
            const QString comment = QStringLiteral("saved by ") + saver;
            QCOMPARE(runProbe(folder, QStringLiteral("-"), comment, 3, QString(), accountOf(saver)).out,
                     QStringLiteral("result 0"));
            const QStringList comments = commentsIn(folder);
            QVERIFY2(comments.size() >= 4, qPrintable(comments.join(QLatin1Char('\n'))));
            QCOMPARE(comments, allSay(comments, comment));
            // The superuser's save leaves the files their owner's; anybody else's makes them its own.
            const uint savedBy = saver == QLatin1String("root") ? owner : saver.section(QLatin1Char(':'), 0, 0).toUInt();
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                QCOMPARE(QFileInfo(folder + QLatin1Char('/') + name).ownerId(), savedBy);
        }
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // No file of a save is ever made open to anybody but its saver: in a lab's group folder with
    // umask 002, where a new file would be the lab's to write, whoever may reach the folder could
    // open a file of the save for writing before it had its rights, and keep the descriptor to
    // write into the file once it is in place. Each file gets its rights before a byte is
    // written: those of the file it replaces, or in a new folder those a new file there gets.
    void filesOfASaveAreItsSaversAloneFromTheirFirstMoment_data()
    {
        QTest::addColumn<bool>("newFolder");
        addRowForEachTarget("");
    }

    void filesOfASaveAreItsSaversAloneFromTheirFirstMoment()
    {
        QFETCH(bool, newFolder);
        QTemporaryDir temp;
        const QString parent = temp.filePath(QStringLiteral("lab"));
        const QString folder = savedCapture(parent);
        QVERIFY(!folder.isEmpty());
        for (const QString &path : {parent, folder}) {
            QVERIFY(chownPath(path, 0, kLab));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 02775) == 0);
        }
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, 0, kLab));
            QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0664) == 0);
        }
        const mode_t umask = ::umask(002);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString base = basePathOf(doc);
        const QString target = newFolder ? parent + QStringLiteral("/copy/") + QFileInfo(base).fileName() : base;
        int result = -1;
        QStringList open;
        qsizetype made = 0;
        {
            const kytest::CreatedFiles created;
            result = doc.SaveAs(target);
            open = created.writableByOthers();
            made = created.files().size();
        }
        QCOMPARE(result, 0);
        QCOMPARE(open, QStringList());
        QVERIFY(made >= 4);
        // Once in place, each file has its rights: the lab's, as the files it replaced had them
        // or as a new file in that folder gets them.
        const QString saved = QFileInfo(target).absolutePath();
        const QStringList names = QDir(saved).entryList(QDir::Files);
        QVERIFY(names.size() >= 4);
        for (const QString &name : names) {
            struct stat status {};
            QVERIFY(::stat(QFile::encodeName(saved + QLatin1Char('/') + name).constData(), &status) == 0);
            QCOMPARE(QString::number(status.st_mode & 07777, 8), QStringLiteral("664"));
            QCOMPARE(status.st_gid, kLab);
        }
        const QStringList comments = commentsIn(saved);
        QCOMPARE(comments, allSay(comments, kNew));
    }

    // An account whose right to write a capture folder comes from elsewhere than the folder's mode
    // (an access control list, a group its process was given at login that the account database
    // does not list, or plain group membership) saves there, is cut off, and has that save finished
    // by its own next open and by the superuser's, whether cut off before its first rename or after
    // its second. Where the system no longer lets the account make the renames, its own save is
    // never told as another account's: taken back where nothing of it is in place yet, left as it
    // is where some is.
    void cutOffSaveOfAnAccountWithOtherRights_data()
    {
        QTest::addColumn<QString>("right"); // "access list", "process group" or "group member"
        QTest::addColumn<QString>("cutAt"); // the probe's step
        QTest::addColumn<QString>("opener"); // "its account", "the superuser", "its account, its right taken"
        for (const char *right : {"access list", "process group"}) {
            for (const char *cutAt : {"step:journal:1", "step:rename:2"}) {
                for (const char *opener : {"its account", "the superuser"})
                    QTest::addRow("%s, cut off at %s, opened by %s", right, cutAt + 5, opener) << right << cutAt << opener;
            }
        }
        QTest::newRow("access list, cut off at journal:1, its right taken since")
            << "access list" << "step:journal:1" << "its account, its right taken";
        QTest::newRow("access list, cut off at rename:2, its right taken since")
            << "access list" << "step:rename:2" << "its account, its right taken";
        QTest::newRow("group member (2775, umask 002), cut off at rename:2, opened by its account")
            << "group member" << "step:rename:2" << "its account";
    }

    void cutOffSaveOfAnAccountWithOtherRights()
    {
        QFETCH(QString, right);
        QFETCH(QString, cutAt);
        QFETCH(QString, opener);
        // The folder's owner, the saving account, and a group that no account lists.
        const uid_t owner = 65533;
        const uid_t saver = kytest::kOtherAccount;
        const gid_t saverGroup = kytest::kOtherAccountGroup;
        const gid_t loginGroup = 65530;
        QStringList account{QStringLiteral("--reuid=%1").arg(saver), QStringLiteral("--regid=%1").arg(saverGroup)};
        account << (right == QLatin1String("process group") ? QStringLiteral("--groups=%1").arg(loginGroup)
                                                             : QStringLiteral("--clear-groups"));
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        const QStringList files = QDir(folder).entryList(QDir::Files);
        std::vector<gid_t> groups;
        if (right == QLatin1String("access list")) {
            QVERIFY(chownPath(folder, owner, owner));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            if (!kytest::setAccessList(folder, "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x"))
                QSKIP("the file system keeps no access control lists");
            for (const QString &name : files) {
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, owner, owner));
                QVERIFY(kytest::setAccessList(folder + QLatin1Char('/') + name, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--"));
            }
        } else {
            const gid_t group = right == QLatin1String("process group") ? loginGroup : saverGroup;
            if (group == loginGroup)
                groups.push_back(loginGroup);
            QVERIFY(chownPath(folder, owner, group));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), right == QLatin1String("group member") ? 02775 : 0775) == 0);
            for (const QString &name : files) {
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, owner, group));
                QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0664) == 0);
            }
        }
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kOld));

        // The save, made and cut off by the account itself.
        const mode_t umask = ::umask(right == QLatin1String("group member") ? 002 : 022);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        const ProbeRun cut = runProbe(folder, QStringLiteral("-"), kNew, 3, cutAt, account);
        ::umask(umask);
        QVERIFY2(cut.killed, qPrintable(QStringLiteral("not cut off: ") + cut.out));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(QFileInfo::exists(staging + QLatin1Char('/') + KySaveJournal::kFileName));
        QCOMPARE(QFileInfo(staging).ownerId(), saver);
        if (right == QLatin1String("group member"))
            QCOMPARE(QFileInfo(staging).groupId(), saverGroup);

        if (opener == QLatin1String("its account, its right taken")) {
            QVERIFY(kytest::setAccessList(folder, "u::rwx,u:65534:r-x,g::r-x,m::r-x,o::r-x"));
            const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
            const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);
            KyCaptureSave::Finding finding;
            KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
            QVERIFY(kytest::runAsAccount(saver, saverGroup, groups,
                                         [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); }));
            // The system refused the rename: the save is the account's own, not another's.
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kRefusedRename);
            if (cutAt == QLatin1String("step:journal:1")) {
                // Nothing of it was in place: the open takes it back, as the save would have, and
                // the capture is whole, as it was before it.
                QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
                QVERIFY(finding.takenBack);
                QCOMPARE(visibleFiles(folder), visibleBefore);
                QVERIFY(!QFileInfo::exists(staging + QLatin1Char('/') + KySaveJournal::kFileName));
                return;
            }
            // Part of it was: the journal stays, with everything else.
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
            QVERIFY(!finding.takenBack);
            QCOMPARE(kytest::filesBelow(folder), before);
            return;
        }
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Unfinished;
        if (opener == QLatin1String("the superuser"))
            recovery = KyCaptureSave::Recover(folder);
        else
            QVERIFY(kytest::runAsAccount(saver, saverGroup, groups, [&] { recovery = KyCaptureSave::Recover(folder); }));
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        const QStringList saved = commentsIn(folder);
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved, allSay(saved, kNew));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The staging folder is its saver's alone to change: nobody else may add a file to it, take a
    // staged file, the journal or the record out of it, or move it into another folder, however
    // the capture folder lets others write (its mode, an access list, a default list that would
    // give every folder made there more). Whoever may read the capture folder may read it, also
    // its owner where the saver is another account, and no group but the capture folder's gets
    // more than everybody does: an entry of the capture folder's mode or list speaks of its owner
    // and group, not of the saver and the saver's group. The save goes in.
    void stagingFolderIsItsSaversAlone_data()
    {
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("accessList"); // empty: none
        QTest::addColumn<QString>("defaultList");
        QTest::addColumn<uint>("saverGroup"); // its primary group; it is a member of kLab too where
        QTest::addColumn<bool>("saverInLab");   // this says so
        QTest::addColumn<uint>("otherGroup"); // the other account's (primary) group
        QTest::addColumn<bool>("otherReads"); // the other account may list the staging folder
        QTest::addColumn<uint>("stagingGroup");
        const uint saver = kSaver;
        const uint other = kytest::kOtherAccount;
        const uint lab = kLab;
        const uint staff = kStaff;
        QTest::newRow("a group folder of another group than the saver's, a member of the saver's group")
            << 0u << lab << 0775 << QString() << QString() << staff << true << staff << true << lab;
        QTest::newRow("the saver's own folder of a group it is no member of, a member of the saver's group")
            << saver << lab << 0775 << QString() << QString() << staff << false << staff << true << staff;
        QTest::newRow("the same, the folder closed to everybody else, a member of the folder's group")
            << saver << lab << 0770 << QString() << QString() << staff << false << lab << true << staff;
        QTest::newRow("the same, a member of the saver's group")
            << saver << lab << 0770 << QString() << QString() << staff << false << staff << false << staff;
        QTest::newRow("a private folder shared with the saver through an access list, its owner")
            << other << other << 0700 << "u::rwx,u:65533:rwx,g::---,m::rwx,o::---" << QString() << staff << false << other
            << true << staff;
        QTest::newRow("a folder of another account that only an access list lets the saver write, its owner")
            << other << other << 0555 << "u::r-x,u:65533:rwx,g::r-x,m::rwx,o::r-x" << QString() << staff << false << other
            << true << staff;
        QTest::newRow("an access list that takes write away from an account")
            << 0u << lab << 0777 << "u::rwx,u:65534:r-x,g::rwx,m::rwx,o::rwx" << QString() << staff << true << other << true
            << lab;
        QTest::newRow("a default list that gives an account write in every folder made there")
            << 0u << lab << 0775 << QString() << "u::rwx,u:65534:rwx,g::rwx,m::rwx,o::r-x" << staff << true << other << true
            << lab;
        QTest::newRow("a shared folder with the sticky bit") << 0u << 0u << 01777 << QString() << QString() << staff << false
                                                             << other << true << staff;
        QTest::newRow("a folder anybody may write") << 0u << 0u << 0777 << QString() << QString() << staff << false << other
                                                    << true << staff;
    }

    void stagingFolderIsItsSaversAlone()
    {
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(QString, accessList);
        QFETCH(QString, defaultList);
        QFETCH(uint, saverGroup);
        QFETCH(bool, saverInLab);
        QFETCH(uint, otherGroup);
        QFETCH(bool, otherReads);
        QFETCH(uint, stagingGroup);
        if (::geteuid() != 0)
            QSKIP("other accounts' saves and writes need root to try");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        // The saver's own file: in a shared folder with the sticky bit, nobody else's is its to replace.
        QVERIFY(chownPath(folder + QStringLiteral("/X.tif"), kSaver, kStaff));
        QVERIFY(chownPath(folder, folderOwner, folderGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        if ((!accessList.isEmpty() && !kytest::setAccessList(folder, accessList.toLatin1().constData()))
            || (!defaultList.isEmpty() && !kytest::setAccessList(folder, defaultList.toLatin1().constData(), true)))
            QSKIP("the file system keeps no access control lists");
        // Another capture folder that anybody may write, where the staging folder could be moved.
        const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0777) == 0);
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const std::vector<gid_t> saverGroups = saverInLab ? std::vector<gid_t>{kLab} : std::vector<gid_t>{};

        // The save runs on threads of the saver's, with a umask that takes nothing away.
        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        KyCaptureSave save(folder);
        bool staged = false;
        QString stagingList;
        gid_t stagingGroupSeen = gid_t(-1);
        QVERIFY(kytest::runAsAccount(kSaver, saverGroup, saverGroups, [&] {
            staged = save.start() == KyCaptureSave::kStarted
                     && kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new");
            stagingList = kytest::accessListOf(staging);
            struct stat status {};
            if (::stat(QFile::encodeName(staging).constData(), &status) == 0)
                stagingGroupSeen = status.st_gid;
        }));
        QVERIFY(staged);
        QCOMPARE(uint(stagingGroupSeen), stagingGroup);
        // No entry but its owner's may write.
        for (const QString &entry : stagingList.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!entry.startsWith(QLatin1String("user::")))
                QVERIFY2(!entry.section(QLatin1Char(':'), -1).contains(QLatin1Char('w')), qPrintable(stagingList));
        }
        // What the other account manages to do to it; each would be the save's undoing.
        QStringList done;
        bool read = false;
        QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, otherGroup, [&] {
            const auto path = [](const QString &inPath) { return QFile::encodeName(inPath); };
            const int made = ::open(path(staging + QStringLiteral("/theirs.tif")).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (made >= 0) {
                ::close(made);
                done << QStringLiteral("added a file");
            }
            if (::rename(path(staging + QStringLiteral("/X.tif")).constData(), path(elsewhere + QStringLiteral("/X.tif")).constData()) == 0)
                done << QStringLiteral("renamed a staged file out");
            if (::unlink(path(staging + QLatin1Char('/') + KyStagingRecord::kFileName).constData()) == 0)
                done << QStringLiteral("removed the record");
            if (::rename(path(staging).constData(), path(elsewhere + QStringLiteral("/.ky-saving")).constData()) == 0)
                done << QStringLiteral("moved the staging folder");
            read = QDir(staging).entryList(QDir::Files).contains(QStringLiteral("X.tif"));
        }));
        bool installed = false;
        QVERIFY(kytest::runAsAccount(kSaver, saverGroup, saverGroups, [&] { installed = save.install(); }));
        QCOMPARE(done, QStringList());
        QCOMPARE(read, otherReads);
        QVERIFY(installed);
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X.tif")), QByteArray("new"));
        QCOMPARE(leftoversIn(folder), QStringList());
        QCOMPARE(QFileInfo(folder + QStringLiteral("/X.tif")).ownerId(), kSaver);
    }

    // A save the system would refuse leaves nothing behind. In a shared folder with the sticky
    // bit, where only a file's owner may replace or remove it, another account's file the save
    // would replace or remove is found before its journal is committed, and named with its owner
    // (one that cannot be looked at there is refused as such);
    // a refusal nothing foresaw (a file made immutable after the save looked) that comes before
    // anything is in place takes the save back. Either way the capture is as it was, nothing of the save is left, and the next
    // save of an account that may make it goes in.
    void refusedSaveLeavesNothing_data()
    {
        QTest::addColumn<QString>("refused"); // "another's file", "another's report", "unseen", "immutable",
                                              // "append-only image", "append-only report", "immutable report"
        QTest::addColumn<QString>("obstacle"); // the entry named, empty: none
        QTest::addColumn<int>("obstacleKind");
        QTest::addColumn<int>("journals");     // journals committed
        const int others = KySaveObstacle::kOthersEntry;
        const int notReplaceable = KySaveObstacle::kNotReplaceable;
        QTest::newRow("another account's file it would replace, a shared folder with the sticky bit")
            << "another's file" << "X-Blue.tif" << others << 0;
        QTest::newRow("another account's report it would remove, a shared folder with the sticky bit")
            << "another's report" << "X.csv" << others << 0;
        QTest::newRow("a file that cannot be looked at, a shared folder with the sticky bit")
            << "unseen" << "X-Green.tif" << int(KySaveObstacle::kNotAFile) << 0;
        QTest::newRow("a file made immutable after the last look, its first rename refused")
            << "immutable" << "X-Blue.tif" << notReplaceable << 1;
        // The system lets nobody replace or remove such a file, the superuser neither, whatever its
        // rights: known before anything changes, as a file of another account is.
        QTest::newRow("an append-only image it would replace")
            << "append-only image" << "X-Blue.tif" << notReplaceable << 0;
        QTest::newRow("an append-only report it would remove")
            << "append-only report" << "X.csv" << int(KySaveObstacle::kNotRemovable) << 0;
        QTest::newRow("an immutable report it would remove")
            << "immutable report" << "X.csv" << int(KySaveObstacle::kNotRemovable) << 0;
    }

    void refusedSaveLeavesNothing()
    {
        QFETCH(QString, refused);
        QFETCH(QString, obstacle);
        QFETCH(int, obstacleKind);
        QFETCH(int, journals);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        const QStringList images{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")};
        for (const QString &name : images + QStringList{QStringLiteral("X.csv")}) {
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
            QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0666) == 0);
            // The saver's own images where the report is what it may not touch, all its own files
            // where one cannot be looked at.
            if ((refused == QLatin1String("another's report") && name != QLatin1String("X.csv"))
                || refused == QLatin1String("unseen"))
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        static QByteArray s_immutable;
        s_immutable = refused == QLatin1String("immutable") ? QFile::encodeName(folder + QStringLiteral("/X-Blue.tif"))
                                                            : QByteArray();
        if (!s_immutable.isEmpty()) {
            if (!kytest::setImmutable(s_immutable, true))
                QSKIP("the file system keeps no immutable files");
            QVERIFY(kytest::setImmutable(s_immutable, false));
        }
        const auto mutableAgain = qScopeGuard([] {
            if (!s_immutable.isEmpty())
                kytest::setImmutable(s_immutable, false);
        });
        // Flagged before the save begins.
        const bool appendOnly = refused.startsWith(QLatin1String("append-only"));
        const QByteArray flagged =
            !appendOnly && refused != QLatin1String("immutable report") ? QByteArray()
            : refused.endsWith(QLatin1String("image"))                  ? QFile::encodeName(folder + QStringLiteral("/X-Blue.tif"))
                                                                        : QFile::encodeName(folder + QStringLiteral("/X.csv"));
        const int flag = appendOnly ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (!flagged.isEmpty() && !kytest::setFileFlag(flagged, flag, true))
            QSKIP("the file system keeps no such file attribute");
        const auto unflag = qScopeGuard([&flagged, flag] {
            if (!flagged.isEmpty())
                kytest::setFileFlag(flagged, flag, false);
        });
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        static int s_journals;
        s_journals = 0;
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_JournalWritten && !s_immutable.isEmpty() && s_journals == 0)
                kytest::setImmutable(s_immutable, true);
            if (inStep == KyCaptureSave::kStep_Journal)
                ++s_journals;
        });
        const auto restoreStep = qScopeGuard([previousStep] { KyCaptureSave::SetStepHook(previousStep); });

        // The superuser saves where the immutable file stops it; another account where the
        // folder's owners do.
        const auto save = [&folder, &images](const QByteArray &inBytes, KySaveObstacle &outObstacle, int &outError) {
            KyCaptureSave save(folder);
            bool saved = save.start() == KyCaptureSave::kStarted;
            for (const QString &name : images)
                saved = saved && kytest::stageBytes(save, folder + QLatin1Char('/') + name, inBytes);
            save.removeOnInstall(folder + QStringLiteral("/X.csv"));
            FileUtility::TakeWriteError();
            saved = saved && save.install();
            outError = FileUtility::TakeWriteError();
            outObstacle = save.obstacle();
            return saved;
        };
        // The capture folder's picture cannot be looked at; the staged one can.
        static ino_t s_captureFolder;
        s_captureFolder = ino_t(platform::fileInode(folder));
        std::optional<platform::FolderHandle::StatCall> previousStat;
        if (refused == QLatin1String("unseen"))
            previousStat = platform::FolderHandle::SetStatCall([](int inFd, const char *inName, struct stat *outStatus, int inFlags) {
                struct stat folderStatus {};
                if (std::strcmp(inName, "X-Green.tif") == 0 && ::fstat(inFd, &folderStatus) == 0
                    && folderStatus.st_ino == s_captureFolder) {
                    errno = EIO;
                    return -1;
                }
                return ::fstatat(inFd, inName, outStatus, inFlags);
            });
        const auto restoreStat = qScopeGuard([&previousStat] {
            if (previousStat)
                platform::FolderHandle::SetStatCall(*previousStat);
        });
        bool saved = true;
        KySaveObstacle found;
        int error = 0;
        if (refused == QLatin1String("immutable") || !flagged.isEmpty())
            saved = save("new", found, error);
        else
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup,
                                         [&] { saved = save("new", found, error); }));
        if (previousStat)
            platform::FolderHandle::SetStatCall(*std::exchange(previousStat, std::nullopt));
        QVERIFY(!saved);
        QCOMPARE(s_journals, journals);
        QCOMPARE(kytest::filesBelow(folder), before);
        QCOMPARE(leftoversIn(folder), QStringList());
        if (obstacle.isEmpty()) {
            QVERIFY(found.isEmpty());
            QCOMPARE(error, EPERM);
        } else {
            QCOMPARE(int(found.kind()), obstacleKind);
            QCOMPARE(found.name(), obstacle);
            if (obstacleKind == KySaveObstacle::kOthersEntry)
                QCOMPARE(found.content(), QStringLiteral("root"));
            if (obstacleKind == KySaveObstacle::kNotReplaceable || obstacleKind == KySaveObstacle::kNotRemovable)
                QCOMPARE(found.error(), EPERM);
        }
        // The files' owner saves next, and the save goes in.
        if (!s_immutable.isEmpty())
            QVERIFY(kytest::setImmutable(s_immutable, false));
        if (!flagged.isEmpty())
            QVERIFY(kytest::setFileFlag(flagged, flag, false));
        s_immutable.clear();
        QVERIFY(save("newer", found, error));
        for (const QString &name : images)
            QCOMPARE(kytest::readBytes(folder + QLatin1Char('/') + name), QByteArray("newer"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/X.csv")));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // A save whose rename the system refuses after one of its files went in keeps its journal:
    // the capture is mixed until the next open finishes the save, and that open does.
    void saveRefusedAfterARenameKeepsItsJournal()
    {
        if (::geteuid() != 0)
            QSKIP("an immutable file needs root to make");
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("X"));
        const QStringList images{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")};
        for (const QString &name : images)
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
        // The second file the save renames, made immutable right before the journal's commit: the
        // first rename goes in, the second is refused.
        static QByteArray s_immutable;
        s_immutable = QFile::encodeName(folder + QStringLiteral("/X-Green.tif"));
        if (!kytest::setImmutable(s_immutable, true))
            QSKIP("the file system keeps no immutable files");
        QVERIFY(kytest::setImmutable(s_immutable, false));
        const auto mutableAgain = qScopeGuard([] { kytest::setImmutable(s_immutable, false); });
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_JournalWritten)
                kytest::setImmutable(s_immutable, true);
        });
        const auto restoreStep = qScopeGuard([previousStep] { KyCaptureSave::SetStepHook(previousStep); });

        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        for (const QString &name : images)
            QVERIFY(kytest::stageBytes(save, folder + QLatin1Char('/') + name, "new"));
        FileUtility::TakeWriteError();
        QVERIFY(!save.install());
        QCOMPARE(FileUtility::TakeWriteError(), EPERM);
        KyCaptureSave::SetStepHook(previousStep);
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X-Blue.tif")), QByteArray("new"));
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X-Green.tif")), QByteArray("old"));
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + KySaveJournal::kFileName));

        QVERIFY(kytest::setImmutable(s_immutable, false));
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Clean);
        for (const QString &name : images)
            QCOMPARE(kytest::readBytes(folder + QLatin1Char('/') + name), QByteArray("new"));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The superuser may replace and remove other accounts' files in a shared folder with the
    // sticky bit: its save goes in there, and its open finishes its own cut-off save there. Another
    // account, which cannot see what the superuser's privileges reach, leaves it and does not say
    // whether it can finish it.
    void superuserOverOthersFilesInASharedFolder_data()
    {
        QTest::addColumn<bool>("cutOff"); // false: a save, true: the open of its cut-off save
        QTest::addColumn<bool>("seenFirstByAnother");
        QTest::newRow("a save") << false << false;
        QTest::newRow("the open of its cut-off save") << true << false;
        QTest::newRow("the same, after another account's open") << true << true;
    }

    void superuserOverOthersFilesInASharedFolder()
    {
        QFETCH(bool, cutOff);
        QFETCH(bool, seenFirstByAnother);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("cap"));
        QVERIFY(writeCutOffSave(folder));
        if (!cutOff)
            QVERIFY(QDir(KyCaptureSave::StagingFolderIn(folder)).removeRecursively());
        for (const QString &name : QDir(folder).entryList(QDir::Files) + QStringList{QString()})
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        if (seenFirstByAnother) {
            KyCaptureSave::Finding finding;
            KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
            QVERIFY(kytest::runAsAccount(kSaver, kSaver, [&] {
                recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding);
            }));
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kAnotherAccountsSave);
            QCOMPARE(finding.accountFinishes, KyCaptureSave::Finding::kNotKnown);
        }
        if (cutOff) {
            QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Clean);
        } else {
            KyCaptureSave save(folder);
            QCOMPARE(save.start(), KyCaptureSave::kStarted);
            QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/cap.tif"), "new a"));
            QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/cap.jpg"), "new b"));
            save.removeOnInstall(folder + QStringLiteral("/cap.csv"));
            QVERIFY(save.install());
        }
        QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.jpg"), "new b"},
                                                                  {QStringLiteral("cap.tif"), "new a"}}));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // A file the save replaces that is read-only for the saving account, in a folder it may write
    // (a colleague's report in a lab folder, as umask 022 makes it): the save changes nothing and
    // names the file and its owner, not the folder. A file the system lets nobody change (immutable
    // or append-only) is told with the system's reason, whoever's it is and whoever saves: a lab
    // member or the superuser, whose rights would let them write it, is never told it is read-only
    // for them; an append-only one, which may still be written, is found before anything changes as
    // an immutable one is.
    void readOnlyFileInAFolderTheSaverMayWrite_data()
    {
        QTest::addColumn<uint>("fileOwner");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("attribute"); // "immutable", "append-only", or none
        QTest::addColumn<bool>("superuser"); // saves, else the saver, a lab member
        QTest::addColumn<int>("kind");
        const uint colleague = kytest::kOtherAccount;
        const int readOnly = KySaveObstacle::kReadOnlyFile;
        const int notReplaceable = KySaveObstacle::kNotReplaceable;
        QTest::newRow("a colleague's report in a lab folder") << colleague << 0644 << QString() << false << readOnly;
        QTest::newRow("the saver's own report made read-only") << uint(kSaver) << 0444 << QString() << false << readOnly;
        QTest::newRow("the saver's own report made immutable")
            << uint(kSaver) << 0644 << "immutable" << false << notReplaceable;
        QTest::newRow("a colleague's report the lab may write, made immutable")
            << colleague << 0664 << "immutable" << false << notReplaceable;
        QTest::newRow("a colleague's report the lab may write, made append-only")
            << colleague << 0664 << "append-only" << false << notReplaceable;
        QTest::newRow("a colleague's report made immutable, the superuser's save")
            << colleague << 0664 << "immutable" << true << notReplaceable;
        QTest::newRow("a colleague's report made append-only, the superuser's save")
            << colleague << 0644 << "append-only" << true << notReplaceable;
    }

    void readOnlyFileInAFolderTheSaverMayWrite()
    {
        QFETCH(uint, fileOwner);
        QFETCH(int, fileMode);
        QFETCH(QString, attribute);
        QFETCH(bool, superuser);
        QFETCH(int, kind);
        if (::geteuid() != 0)
            QSKIP("another account's save needs root to run");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.csv"), "old"));
        QVERIFY(chownPath(folder + QStringLiteral("/X.tif"), kSaver, kLab));
        QVERIFY(chownPath(folder + QStringLiteral("/X.csv"), fileOwner, kLab));
        QVERIFY(::chmod(QFile::encodeName(folder + QStringLiteral("/X.csv")).constData(), mode_t(fileMode)) == 0);
        QVERIFY(chownPath(folder, 0, kLab));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 02775) == 0);
        const QByteArray report = QFile::encodeName(folder + QStringLiteral("/X.csv"));
        const int flag = attribute == QLatin1String("append-only") ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (!attribute.isEmpty() && !kytest::setFileFlag(report, flag, true))
            QSKIP("the file system keeps no such file attribute");
        const auto unflag = qScopeGuard([&] {
            if (!attribute.isEmpty())
                kytest::setFileFlag(report, flag, false);
        });
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        bool installed = true;
        KySaveObstacle obstacle;
        const auto saveAll = [&] {
            KyCaptureSave save(folder);
            installed = save.start() == KyCaptureSave::kStarted
                        && kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new")
                        && kytest::stageBytes(save, folder + QStringLiteral("/X.csv"), "new") && save.install();
            obstacle = save.obstacle();
        };
        if (superuser)
            saveAll();
        else
            QVERIFY(kytest::runAsAccount(kSaver, kStaff, {kLab}, saveAll));
        QVERIFY(!installed);
        QCOMPARE(obstacle.name(), QStringLiteral("X.csv"));
        QCOMPARE(int(obstacle.kind()), kind);
        if (kind == KySaveObstacle::kNotReplaceable) {
            QCOMPARE(obstacle.error(), EPERM);
        } else {
            const passwd *owner = ::getpwuid(fileOwner);
            QCOMPARE(obstacle.content(), owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(fileOwner));
        }
        QCOMPARE(kytest::filesBelow(folder), before);
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The rights of the staging folder cannot always be given: a file system that keeps no access
    // lists (or one that reads a list made of the mode but keeps none) gives the mode, read and
    // search as the capture folder's and nothing more (another group's folder: what everybody
    // gets); one that keeps no mode of the saver's own (every entry one owner's) and a group the
    // user namespace does not map are skipped, and the save goes in; a list that cannot be read
    // or set fails the save, which leaves the capture as it was and nothing behind.
    void stagingFolderWhoseRightsCannotBeGiven_data()
    {
        QTest::addColumn<QList<int>>("failures"); // what reading and setting a list, giving a group
                                                  // and a mode answer (0: the system's answer)
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("stagingMode"); // -1: the save fails
        QTest::newRow("a file system that keeps no lists") << QList<int>{ENOTSUP, 0, 0, 0} << 0u << 0777 << 0755;
        QTest::newRow("one that reads a list of the mode but keeps none") << QList<int>{0, EOPNOTSUPP, 0, 0} << 0u << 0777
                                                                          << 0755;
        QTest::newRow("no lists, another group's folder")
            << QList<int>{ENOTSUP, 0, EPERM, 0} << uint(kLab) << 0750 << 0700;
        QTest::newRow("a file system that keeps no mode of the saver's own") << QList<int>{0, 0, EPERM, EPERM} << uint(kLab)
                                                                             << 0777 << 0700;
        QTest::newRow("a group the user namespace does not map") << QList<int>{0, 0, EINVAL, 0} << uint(kLab) << 0775
                                                                 << 0755;
        QTest::newRow("a list that cannot be read") << QList<int>{EIO, 0, 0, 0} << 0u << 0777 << -1;
        QTest::newRow("a list that cannot be set") << QList<int>{0, EIO, 0, 0} << 0u << 0777 << -1;
    }

    void stagingFolderWhoseRightsCannotBeGiven()
    {
        QFETCH(QList<int>, failures);
        QFETCH(uint, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(int, stagingMode);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("X"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        QVERIFY(chownPath(folder, ::geteuid(), folderGroup) || folderGroup == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        const bool saved = stagingMode >= 0;

        const kytest::AccessFailures standIns(failures.at(0), failures.at(1), failures.at(2), failures.at(3));
        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        FileUtility::TakeWriteError();
        QCOMPARE(kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new"), saved);
        if (!saved) {
            QCOMPARE(FileUtility::TakeWriteError(), EIO);
            save.drop();
            QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X.tif")), QByteArray("old"));
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        struct stat staging {};
        QVERIFY(::stat(QFile::encodeName(KyCaptureSave::StagingFolderIn(folder)).constData(), &staging) == 0);
        QCOMPARE(QString::number(staging.st_mode & 07777, 8), QString::number(stagingMode, 8));
        QVERIFY(save.install());
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X.tif")), QByteArray("new"));
    }
};

KY_TEST_MAIN_WITH(QGuiApplication, TestKyCaptureSaveRights)
#include "tst_kycapturesaverights.moc"
