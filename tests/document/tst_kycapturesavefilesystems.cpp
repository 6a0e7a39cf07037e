// A save where owners are not what the machine's own disk shows them to be: on an exFAT stick
// (the medium the instrument saves to: no unnamed temporary files, letter case ignored, new inode
// numbers at every mount, one owner for every entry), in a user namespace that maps only its user
// or does not show it, and in a rootless container. A save stopped there leaves the capture
// whole; one that runs goes in where its account may write, and claims no right over an entry it
// cannot tell is its own.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "exfatvolume.h"
#include "accesslists.h"
#include "otheraccount.h"
#include "savedfiles.h"
#include "testmain.h"

#include "document/kycapturefiles.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "platform/accesslist.h"

#include <QTemporaryDir>

#include <cerrno>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>

using namespace capturesavetest;

namespace {

// The ids a file names: its owner, its group, and each account and group of its access list.
QList<quint64> idsOf(const QString &inPath)
{
    QList<quint64> ids;
    struct stat status {};
    if (::stat(QFile::encodeName(inPath).constData(), &status) != 0)
        return ids;
    ids << status.st_uid << status.st_gid;
    const acl_t list = ::acl_get_file(QFile::encodeName(inPath).constData(), ACL_TYPE_ACCESS);
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; list && ::acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (::acl_get_tag_type(entry, &tag) != 0 || (tag != ACL_USER && tag != ACL_GROUP))
            continue;
        if (void *qualifier = ::acl_get_qualifier(entry)) {
            ids << (tag == ACL_USER ? quint64(*static_cast<uid_t *>(qualifier)) : quint64(*static_cast<gid_t *>(qualifier)));
            ::acl_free(qualifier);
        }
    }
    if (list)
        ::acl_free(list);
    return ids;
}

} // namespace

class TestKyCaptureSaveFileSystems : public CaptureSaveTestCase
{
    Q_OBJECT

private slots:
    // A file system that gives every entry one owner and mode (an exFAT stick mounted for every
    // account: each entry root's, mode 0777) keeps no rights of the saver's own: nothing can be
    // made private there, and nothing needs to be. An account's save in place goes in there, and
    // so does its Save As over another capture; one cut off after its first rename is finished by
    // the account's next open, although its staging folder shows another owner.
    void saveOnAFileSystemThatKeepsOneOwner_data()
    {
        QTest::addColumn<bool>("overAnother");
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("a save in place") << false << false;
        QTest::newRow("a Save As over another capture") << true << false;
        QTest::newRow("a save in place cut off after its first rename") << false << true;
    }

    void saveOnAFileSystemThatKeepsOneOwner()
    {
        QFETCH(bool, overAnother);
        QFETCH(bool, cutOff);
        const QStringList account{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"), QStringLiteral("--clear-groups")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        const kytest::ExfatVolume volume(QStringLiteral("allow_other,umask=0"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        const QString folder = savedCapture(volume.path() + QStringLiteral("/in"));
        QVERIFY(!folder.isEmpty());
        QString saved = folder;
        QString target = QStringLiteral("-");
        if (overAnother) {
            saved = volume.path() + QStringLiteral("/other");
            QVERIFY(QDir().mkpath(saved));
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                QVERIFY(QFile::copy(folder + QLatin1Char('/') + name, saved + QLatin1Char('/') + name));
            // The capture's name: its first image's without the channel.
            const QString first = QFileInfo(KyCaptureFiles::CaptureFileNames(folder).value(0)).completeBaseName();
            target = saved + QLatin1Char('/') + first.section(QLatin1Char('-'), 0, -2);
        }
        if (cutOff) {
            QVERIFY(runProbe(folder, target, kNew, 3, QStringLiteral("step:rename:1"), account).killed);
            // The account's next open, on a thread of its own credentials.
            KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
            QVERIFY(kytest::runAsAccount(65533, 1002, [&] { recovery = KyCaptureSave::Recover(folder); }));
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        } else {
            QCOMPARE(runProbe(folder, target, kNew, 3, QString(), account).out, QStringLiteral("result 0"));
        }
        const QStringList comments = commentsIn(saved);
        QVERIFY(comments.size() >= 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(volume.path()), QStringList());
    }

    // A sandboxed desktop runs the program in a user namespace that maps only its user's own ids:
    // there it can neither give an entry another group nor name an account the namespace does not
    // map (the system answers EINVAL), and the superuser's privilege of its namespace counts only
    // over entries whose owners it maps. A save there goes in where its account may write, the
    // rights it cannot give left out; one over another account's file in a shared folder with the
    // sticky bit is refused before anything changes, and leaves nothing.
    void saveInAUserNamespace_data()
    {
        QTest::addColumn<bool>("asRoot"); // the saver is the root of its namespace
        QTest::addColumn<bool>("saved");
        QTest::newRow("its own ids mapped, a lab's folder, files that name an account") << false << true;
        QTest::newRow("the root of its namespace, another account's file in a shared folder with the sticky bit")
            << true << false;
    }

    void saveInAUserNamespace()
    {
        QFETCH(bool, asRoot);
        QFETCH(bool, saved);
        const QStringList account{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"),
                                  asRoot ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=1001"),
                                  QStringLiteral("/usr/bin/unshare"), QStringLiteral("--user"),
                                  asRoot ? QStringLiteral("--map-root-user") : QStringLiteral("--map-current-user")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why + QStringLiteral(" in a user namespace of its own")));
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        const QStringList images = KyCaptureFiles::CaptureFileNames(folder);
        QVERIFY(images.size() == 3);
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            if (asRoot) {
                // The saver's own files but for the last channel's image, which is root's.
                QVERIFY(chownPath(path, name == images.last() ? 0 : kSaver, kStaff));
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
            } else {
                QVERIFY(chownPath(path, 0, kLab));
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0);
                if (!kytest::setAccessList(path, "u::rw-,u:65530:rw-,g::rw-,m::rw-,o::r--"))
                    QSKIP("the file system keeps no access control lists");
            }
        }
        QVERIFY(chownPath(folder, 0, asRoot ? 0 : kLab));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), asRoot ? 01777 : 0775) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        const ProbeRun run = runProbe(folder, QStringLiteral("-"), kNew, 3, QString(), account);
        QCOMPARE(run.out == QLatin1String("result 0"), saved);
        if (saved) {
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, kNew));
        } else {
            QCOMPARE(kytest::filesBelow(folder), before);
        }
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // A rootless container maps its user to its root and a subordinate range to its other ids,
    // 65534 among them: every account and group the maps leave out shows inside as that same
    // overflow id, which therefore stands for nobody. Its root's save gives no file to it and
    // names it in no list (outside, it is an id of the subordinate range), and claims no right
    // over an entry it shows (nor over one whose owner is mapped and group is not): in a shared
    // folder with the sticky bit, where the system refuses that entry's rename, the save is
    // refused before anything changes.
    void saveInAContainer_data()
    {
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("filesOwner");
        QTest::addColumn<uint>("filesGroup");
        QTest::addColumn<QString>("filesList"); // empty: none
        QTest::addColumn<uint>("reportOwner"); // of the capture's report
        QTest::addColumn<uint>("reportGroup");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("othersRights"); // what everybody may do with each saved file; -1: not looked at
        // An account and a group of the machine that the maps leave out, and an account of the
        // subordinate range.
        const uint colleague = 1003;
        const uint mapped = 100005;
        QTest::newRow("a colleague's report in a shared folder with the sticky bit")
            << 0u << 0u << 01777 << uint(kSaver) << uint(kStaff) << QString() << colleague << colleague << false << -1;
        QTest::newRow("a report of an account it maps in a group it does not, a shared folder with the sticky bit")
            << 0u << 0u << 01777 << uint(kSaver) << uint(kStaff) << QString() << mapped << uint(kLab) << false << -1;
        QTest::newRow("the owner's own files of a lab's group, a colleague named in their lists")
            << uint(kSaver) << uint(kLab) << 0775 << uint(kSaver) << uint(kLab) << "u::rw-,u:1003:rw-,g::rw-,m::rw-,o::r--"
            << uint(kSaver) << uint(kLab) << true << 04;
        QTest::newRow("another account's files in the owner's folder")
            << uint(kSaver) << uint(kStaff) << 0755 << 0u << 0u << QString() << 0u << 0u << true << -1;
        // Two groups it leaves out show inside as one id: the one kept out of what everybody may
        // read stays out, whatever the other may.
        QTest::newRow("the owner's own files, two groups it leaves out named in their lists, one kept out")
            << uint(kSaver) << uint(kStaff) << 0755 << uint(kSaver) << uint(kStaff)
            << "u::rw-,g::rw-,g:1003:---,g:1004:rw-,m::rw-,o::r--" << uint(kSaver) << uint(kStaff) << true << 0;
        QTest::newRow("the owner's own files, two accounts it leaves out named in their lists, one kept out")
            << uint(kSaver) << uint(kStaff) << 0755 << uint(kSaver) << uint(kStaff)
            << "u::rw-,u:1003:---,u:1004:rw-,g::rw-,m::rw-,o::r--" << uint(kSaver) << uint(kStaff) << true << 0;
    }

    void saveInAContainer()
    {
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(uint, filesOwner);
        QFETCH(uint, filesGroup);
        QFETCH(QString, filesList);
        QFETCH(uint, reportOwner);
        QFETCH(uint, reportGroup);
        QFETCH(bool, saved);
        QFETCH(int, othersRights);
        // The container's root is the capture's owner outside.
        const QStringList account{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"), QStringLiteral("--clear-groups")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        constexpr quint64 kSubordinate = 100000;
        constexpr quint64 kSubordinateCount = 65536;
        const UserNamespaceMaps maps{"0 65533 1\n1 100000 65536\n", "0 1002 1\n1 100000 65536\n"};
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString path = folder + QLatin1Char('/') + name;
            const bool report = name.endsWith(QLatin1String(".csv"));
            QVERIFY(chownPath(path, report ? reportOwner : filesOwner, report ? reportGroup : filesGroup));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), filesList.isEmpty() ? 0666 : 0664) == 0);
            if (!filesList.isEmpty() && !kytest::setAccessList(path, filesList.toLatin1().constData()))
                QSKIP("the file system keeps no access control lists");
        }
        QVERIFY(chownPath(folder, folderOwner, folderGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        const ProbeRun run = runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("obstacle"), account, maps);
        if (run.out.startsWith(QLatin1String("<no user namespace")))
            QSKIP("no user namespace with a container's maps can be made here");
        QCOMPARE(leftoversIn(folder), QStringList());
        if (!saved) {
            // The report's owner named as the container shows it: one it leaves out as none, never
            // as the "nobody" its id is there; one it maps by the id it shows inside.
            const uid_t inside = uid_t(reportOwner - kSubordinate + 1);
            const passwd *shown = reportOwner >= kSubordinate ? ::getpwuid(inside) : nullptr;
            const QString named = reportOwner < kSubordinate ? QString()
                                  : shown                    ? QString::fromLocal8Bit(shown->pw_name)
                                                             : QString::number(inside);
            const QString report = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files).value(0);
            QCOMPARE(run.out.section(QLatin1Char(' '), 2),
                     QStringLiteral("obstacle %1 \"%2\" \"%3\" 0").arg(int(KySaveObstacle::kOthersEntry)).arg(named, report));
            QCOMPARE(kytest::filesBelow(folder), before);
            return;
        }
        QCOMPARE(run.out, QStringLiteral("result 0 obstacle 0 \"\" \"\" 0"));
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kNew));
        // Nothing of the capture went to an id of the subordinate range: the file is the saver's
        // where its owner is left out, and an id left out is named nowhere.
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString path = folder + QLatin1Char('/') + name;
            QCOMPARE(QFileInfo(path).ownerId(), uint(kSaver));
            struct stat status {};
            QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
            if (othersRights >= 0)
                QCOMPARE(int(status.st_mode & 07), othersRights);
            for (const quint64 id : idsOf(path))
                QVERIFY2(id < kSubordinate || id >= kSubordinate + kSubordinateCount,
                         qPrintable(QStringLiteral("%1 names %2").arg(name).arg(id)));
        }
    }

    // A user namespace that does not show its user's own account (one that maps nothing, or maps
    // the user to the overflow id, as a sandbox that runs a user as "nobody" does) shows every
    // account it leaves out as that same id: no entry there is known to be the saver's. In a
    // shared folder with the sticky bit, where only a file's owner may replace it, a save in place
    // is refused before anything changes, and says why; elsewhere it goes in as it does outside. A
    // colleague the namespace shows is named there all the same. Where the maps cannot be read
    // for want of a descriptor, that is what the save says.
    void saveWhereItsAccountIsNotShown_data()
    {
        // "nothing", "the user as the overflow id", "a colleague alone", or "none readable": no
        // namespace of its own, but its maps cannot be opened (no descriptor left)
        QTest::addColumn<QString>("maps");
        // "shared, a colleague's report", "shared, all its own", "shared, all a colleague's", "its own"
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("saved");
        for (const bool nowhere : {true, false}) {
            const char *how = nowhere ? "a namespace that maps nothing" : "a namespace that shows it as the overflow id";
            const char *maps = nowhere ? "nothing" : "the user as the overflow id";
            QTest::addRow("%s, a shared folder with the sticky bit, a colleague's report", how)
                << maps << "shared, a colleague's report" << false;
            QTest::addRow("%s, a shared folder with the sticky bit, all files its own", how)
                << maps << "shared, all its own" << false;
            QTest::addRow("%s, its own folder", how) << maps << "its own" << true;
        }
        QTest::newRow("a namespace that maps a colleague alone, a shared folder with the sticky bit, the colleague's files")
            << "a colleague alone" << "shared, all a colleague's" << false;
        QTest::newRow("maps that cannot be read for want of a descriptor, a shared folder with the sticky bit")
            << "none readable" << "shared, all its own" << false;
        QTest::newRow("maps that cannot be read for want of a descriptor, its own folder")
            << "none readable" << "its own" << true;
    }

    void saveWhereItsAccountIsNotShown()
    {
        QFETCH(QString, maps);
        QFETCH(QString, folder);
        QFETCH(bool, saved);
        const QStringList owner{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"), QStringLiteral("--clear-groups")};
        const bool mappedNowhere = maps == QLatin1String("nothing");
        // A colleague the namespace maps is one whose id is not the overflow id: its files are
        // named as its own, before any of the saver's is looked at.
        const uid_t colleague = maps == QLatin1String("a colleague alone") ? 65532 : kytest::kOtherAccount;
        const QStringList account =
            mappedNowhere ? owner + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("--user")} : owner;
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir temp;
        const QString capture = savedCaptureOthersReach(temp);
        QVERIFY(!capture.isEmpty());
        const bool shared = folder.startsWith(QLatin1String("shared"));
        for (const QString &name : QDir(capture).entryList(QDir::Files)) {
            const QString path = capture + QLatin1Char('/') + name;
            const bool colleagues = folder.endsWith(QLatin1String("colleague's"))
                                    || (folder.endsWith(QLatin1String("report")) && name.endsWith(QLatin1String(".csv")));
            QVERIFY(chownPath(path, colleagues ? colleague : kSaver, colleagues ? kytest::kOtherAccountGroup : kStaff));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        }
        QVERIFY(chownPath(capture, shared ? 0 : kSaver, shared ? 0 : kStaff));
        QVERIFY(::chmod(QFile::encodeName(capture).constData(), shared ? 01777 : 0755) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(capture);

        const QString obstacle = QStringLiteral("obstacle");
        const ProbeRun run =
            mappedNowhere ? runProbe(capture, QStringLiteral("-"), kNew, 3, obstacle, account)
            : maps == QLatin1String("none readable")
                ? runProbe(capture, QStringLiteral("-"), kNew, 3, QStringLiteral("obstacle:maps"), account)
            : maps == QLatin1String("a colleague alone")
                ? runProbe(capture, QStringLiteral("-"), kNew, 3, obstacle, account,
                           UserNamespaceMaps{"65532 65532 1\n", "65534 65534 1\n"})
                : runProbe(capture, QStringLiteral("-"), kNew, 3, obstacle, account,
                           UserNamespaceMaps{"65534 65533 1\n", "65534 1002 1\n"});
        if (run.out.startsWith(QLatin1String("<no user namespace")))
            QSKIP("no user namespace with these maps can be made here");
        QCOMPARE(leftoversIn(capture), QStringList());
        if (!saved) {
            QVERIFY2(!run.out.startsWith(QLatin1String("result 0 ")), qPrintable(run.out));
            if (maps == QLatin1String("none readable"))
                QCOMPARE(run.out.section(QLatin1Char(' '), 2),
                         QStringLiteral("obstacle %1 \"\" \"/proc/self/uid_map\" %2").arg(int(KySaveObstacle::kNotReadable)).arg(EMFILE));
            else if (maps == QLatin1String("a colleague alone"))
                QCOMPARE(run.out.section(QLatin1Char(' '), 2, 4),
                         QStringLiteral("obstacle %1 \"65532\"").arg(int(KySaveObstacle::kOthersEntry)));
            else
                QCOMPARE(run.out.section(QLatin1Char(' '), 3, 3), QString::number(KySaveObstacle::kAccountNotShown));
            QCOMPARE(kytest::filesBelow(capture), before);
            return;
        }
        QCOMPARE(run.out, QStringLiteral("result 0 obstacle 0 \"\" \"\" 0"));
        const QStringList comments = commentsIn(capture);
        QCOMPARE(comments, allSay(comments, kNew));
        for (const QString &name : QDir(capture).entryList(QDir::Files))
            QCOMPARE(QFileInfo(capture + QLatin1Char('/') + name).ownerId(), uint(kSaver));
    }

    // On the medium the instrument saves to: an exFAT stick, which has no unnamed temporary files
    // (whole-file writes leave named ones when cut off), ignores letter case and gives new inode
    // numbers at every mount. A save stopped before any of its steps leaves the capture whole, and
    // the next save goes through with nothing done by hand.
    void killedSaveOnExfat_data()
    {
        QTest::addColumn<QString>("target"); // "-": in place; else a new folder beside the capture
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("staging folder made") << "-" << "step:staging:1" << kOld;
        QTest::newRow("after the first channel") << "-" << "progress:1" << kOld;
        QTest::newRow("after the report") << "-" << "progress:5" << kNew;
        QTest::newRow("journal written, not committed") << "-" << "step:uncommitted:1" << kOld;
        QTest::newRow("journal committed") << "-" << "step:journal:1" << kNew;
        QTest::newRow("first file renamed") << "-" << "step:rename:1" << kNew;
        QTest::newRow("save as: staging folder made") << "copy_Fl" << "step:staging:1" << QString();
        QTest::newRow("save as: before the folder takes its name") << "copy_Fl" << "step:folder:1" << QString();
    }

    void killedSaveOnExfat()
    {
        QFETCH(QString, target);
        QFETCH(QString, stop);
        QFETCH(QString, expected);
        kytest::ExfatVolume volume;
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        const QString folder = savedCapture(volume.path() + QStringLiteral("/in"));
        QVERIFY(!folder.isEmpty());
        const bool inPlace = target == QLatin1String("-");
        const QString copy = volume.path() + QStringLiteral("/in/") + target;
        const QString saveTo = inPlace ? QStringLiteral("-") : copy + QLatin1Char('/') + target;
        QVERIFY(runProbe(folder, saveTo, kNew, 3, stop).killed);

        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(inPlace ? folder : copy));
        if (inPlace) {
            QVERIFY(reopened);
            QVERIFY(!reopened->HoldsUnfinishedSave());
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments.size(), 4);
            QCOMPARE(comments, allSay(comments, expected));
        } else {
            QVERIFY(!reopened);
            QVERIFY(!QFileInfo::exists(copy));
        }
        QCOMPARE(runProbe(folder, saveTo, kOld, 2).out, QStringLiteral("result 0"));
        QCOMPARE(leftoversIn(volume.path()), QStringList());
        const QStringList comments = commentsIn(inPlace ? folder : copy);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kOld));
    }

    // On a file system that keeps one owner for every entry, owners tell nothing of whose a save
    // is, and an open carries out the save it finds there as its own (where the namespace does not
    // show that one owner, it takes no journal's owner for another's either). A colleague who
    // mounts such a file system of its own at the staging folder's name in a person's shared
    // folder, holding a cut-off save of a copy of the person's capture, gets nothing in: the
    // renames cross file systems and are refused before any is done, and the person's files stay
    // theirs, as they were.
    void stagingFolderOnAFileSystemOfItsOwn_data()
    {
        QTest::addColumn<bool>("inNamespace"); // the person opens in a namespace that maps it alone
        QTest::newRow("opened by the person") << false;
        QTest::newRow("opened by the person in a user namespace that maps it alone") << true;
    }

    void stagingFolderOnAFileSystemOfItsOwn()
    {
        QFETCH(bool, inNamespace);
        const QStringList mappedAlone{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"),
                                      QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/unshare"),
                                      QStringLiteral("--user"), QStringLiteral("--map-current-user")};
        if (const QString why = whyProbeCannotRunAs(mappedAlone); !why.isEmpty())
            QSKIP(qPrintable(why));
        kytest::ExfatVolume exfat(QStringLiteral("allow_other,umask=0"));
        if (!exfat.isMounted())
            QSKIP(qPrintable(exfat.skipReason()));
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        // The colleague's file system holds the save; its mount point is the colleague's folder.
        for (const QString &name : QDir(staging).entryList(QDir::Files)) {
            QVERIFY(QFile::copy(staging + QLatin1Char('/') + name, exfat.path() + QLatin1Char('/') + name));
            QVERIFY(QFile::remove(staging + QLatin1Char('/') + name));
        }
        QVERIFY(chownPath(staging, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kStaff));
        QVERIFY(chownPath(folder, 0, 0));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const kytest::BindMount mounted(exfat.path(), staging);
        if (!mounted.isMounted())
            QSKIP(qPrintable(mounted.skipReason()));
        const QMap<QString, QByteArray> before = visibleFiles(folder);

        if (inNamespace) {
            const ProbeRun run =
                runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("recover:64"), mappedAlone);
            QVERIFY2(run.out.startsWith(QLatin1String("finding ")), qPrintable(run.out));
        } else {
            QVERIFY(kytest::runAsAccount(kSaver, kStaff, [&] { KyCaptureSave::Recover(folder); }));
        }
        QCOMPARE(visibleFiles(folder), before);
        for (const QString &name : before.keys())
            QCOMPARE(QFileInfo(folder + QLatin1Char('/') + name).ownerId(), uint(kSaver));
    }
};

KY_TEST_MAIN_WITH(QGuiApplication, TestKyCaptureSaveFileSystems)
#include "tst_kycapturesavefilesystems.moc"
