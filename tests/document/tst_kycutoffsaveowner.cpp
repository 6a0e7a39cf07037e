// Whose a cut-off save is decides who carries it out: the opener's own save goes as far as the
// system lets it, another account's only where the capture folder shows that account could have
// made each change itself, never from what another account can set (a mode, a group, a staging
// folder moved in). Where that cannot be told, the open says whose save it is and leaves the
// capture as it was, as nobody may be handed a colleague's changes to a person's files.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "exfatvolume.h"
#include "immutablefile.h"
#include "accesslists.h"
#include "otheraccount.h"
#include "savedfiles.h"
#include "tmpfsmount.h"
#include "testmain.h"

#include "document/kycapturesave.h"
#include "document/kycutoffsave.h"
#include "document/kysavejournal.h"
#include "platform/folderhandle.h"
#include "platform/safefileops.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace capturesavetest;

class TestKyCutOffSaveOwner : public CaptureSaveTestCase
{
    Q_OBJECT

private slots:
    // A cut-off save is one account's: its staging folder's owner's, whose journal and staged files
    // must be that account's too. The opening account's own save goes as far as the system lets it.
    // Another account's is carried out only where the capture folder shows that account could have
    // made each change itself: its staging folder got into the folder, so it may write it, and may
    // replace and remove any entry there unless the folder has the sticky bit; then only the entries
    // it owns, or all of them in a folder of its own. Anything else is left as it is, the capture's
    // files first, and the recovery says whose save it is, where it lies and whether part of it is
    // in place already. Opened here by the superuser, who counts as any other account.
    void cutOffSaveOfAnotherAccount_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<uint>("filesOwner");  // of the capture's image and picture
        QTest::addColumn<uint>("reportOwner"); // of the report the save removes
        QTest::addColumn<uint>("stagingOwner"); // of the staging folder and the staged image
        QTest::addColumn<uint>("journalOwner");
        QTest::addColumn<uint>("pictureOwner"); // of the staged picture
        QTest::addColumn<bool>("imageInPlace"); // cut off after the image's rename
        QTest::addColumn<bool>("reportGone");   // the report it removes is gone already
        QTest::addColumn<bool>("pictureNew");   // the capture has no picture: the save adds it
        QTest::addColumn<int>("found");         // a Finding kind; kNone: finished
        // The capture's owner, and the account whose save it is (a member of the group 65534).
        const uint a = 65533;
        const uint b = kytest::kOtherAccount;
        const uint group = kytest::kOtherAccountGroup;
        const int finished = KyCaptureSave::Finding::kNone;
        const int another = KyCaptureSave::Finding::kAnotherAccountsSave;
        QTest::newRow("another account's save, a shared folder with the sticky bit")
            << 01777 << 0u << 0u << a << b << b << b << b << false << false << false << another;
        QTest::newRow("the same, cut off after its image was in place")
            << 01777 << 0u << 0u << a << b << b << b << b << true << false << false << another;
        // A file gone says nothing of whose save took it: that one never came to its removals.
        QTest::newRow("the same, the report it removes gone, none of its files in place")
            << 01777 << 0u << 0u << a << b << b << b << b << false << true << false << another;
        QTest::newRow("another account's save over its own files, a shared folder with the sticky bit")
            << 01777 << 0u << 0u << b << b << b << b << b << false << false << false << finished;
        QTest::newRow("the same, removing a report it does not own")
            << 01777 << 0u << 0u << b << a << b << b << b << false << false << false << another;
        QTest::newRow("the same, adding a file the capture has not had")
            << 01777 << 0u << 0u << b << b << b << b << b << false << false << true << finished;
        QTest::newRow("another account's save, in its own folder with the sticky bit")
            << 01777 << b << 0u << a << a << b << b << b << false << false << false << finished;
        QTest::newRow("another account's save, a folder without the sticky bit")
            << 0777 << 0u << 0u << a << a << b << b << b << false << false << false << finished;
        // However that account was let write the folder (an access list, a group given at login),
        // its staging folder shows that it was.
        QTest::newRow("another account's save, a folder whose mode alone lets it only read")
            << 0755 << 0u << 0u << a << a << b << b << b << false << false << false << finished;
        QTest::newRow("a group member's save, a group folder (2775)")
            << 02775 << 0u << group << 0u << 0u << b << b << b << false << false << false << finished;
        QTest::newRow("the opening account's own save, another account's shared folder with the sticky bit")
            << 01777 << a << 0u << a << a << 0u << 0u << 0u << false << false << false << finished;
        QTest::newRow("another account's journal in its staging folder")
            << 0777 << 0u << 0u << a << a << b << a << b << false << false << false << int(KyCaptureSave::Finding::kForeignJournal);
        QTest::newRow("another account's file in its staging folder")
            << 0777 << 0u << 0u << a << a << b << b << a << false << false << false << int(KyCaptureSave::Finding::kStagedFileAltered);
        QTest::newRow("another account's journal in the opening account's staging folder")
            << 0777 << 0u << 0u << a << a << 0u << b << 0u << false << false << false << int(KyCaptureSave::Finding::kForeignJournal);
        // The superuser's save keeps each replaced file's owner: its staged files are of others.
        QTest::newRow("the superuser's own save, a staged file of another owner")
            << 0777 << 0u << 0u << a << a << 0u << 0u << a << false << false << false << finished;
    }

    void cutOffSaveOfAnotherAccount()
    {
        QFETCH(int, folderMode);
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderGroup);
        QFETCH(uint, filesOwner);
        QFETCH(uint, reportOwner);
        QFETCH(uint, stagingOwner);
        QFETCH(uint, journalOwner);
        QFETCH(uint, pictureOwner);
        QFETCH(bool, imageInPlace);
        QFETCH(bool, reportGone);
        QFETCH(bool, pictureNew);
        QFETCH(int, found);
        if (::geteuid() != 0)
            QSKIP("the files of other accounts need root to make");
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        if (pictureNew)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.jpg")));
        if (reportGone)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.csv")));
        for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg"), QStringLiteral("cap.csv")}) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + name))
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, name == QLatin1String("cap.csv") ? reportOwner : filesOwner,
                                  name == QLatin1String("cap.csv") ? reportOwner : filesOwner));
        }
        for (const QString &name : {QString(), QStringLiteral("/cap.tif")})
            QVERIFY(chownPath(staging + name, stagingOwner, stagingOwner));
        QVERIFY(chownPath(staging + QStringLiteral("/journal"), journalOwner, journalOwner));
        QVERIFY(chownPath(staging + QStringLiteral("/cap.jpg"), pictureOwner, pictureOwner));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        QVERIFY(chownPath(folder, folderOwner, folderGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        KyCaptureSave::Finding finding;
        QCOMPARE(KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding),
                 found == KyCaptureSave::Finding::kNone ? KyCaptureSave::kRecovery_Clean
                                                        : KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(int(finding.kind), found);
        if (found == KyCaptureSave::Finding::kNone) {
            QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.jpg"), "new b"},
                                                                      {QStringLiteral("cap.tif"), "new a"}}));
            // The files that went in are the save's own, its account's still.
            QCOMPARE(QFileInfo(folder + QStringLiteral("/cap.tif")).ownerId(), stagingOwner);
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        // Nothing of it is carried out, and nothing of it is removed.
        QCOMPARE(kytest::filesBelow(folder), before);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/cap.jpg")).ownerId(), filesOwner);
        if (found == KyCaptureSave::Finding::kAnotherAccountsSave) {
            QCOMPARE(finding.entry, staging);
            const passwd *account = ::getpwuid(stagingOwner);
            QCOMPARE(finding.account, account ? QString::fromLocal8Bit(account->pw_name) : QString::number(stagingOwner));
            QCOMPARE(finding.partlyDone, imageInPlace);
            QVERIFY(finding.progressKnown);
        }
        // Nor by the next open.
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(kytest::filesBelow(folder), before);
    }

    // Whose a cut-off save is decides who carries it out: the opening account's own where its
    // staging folder is that account's, or where the file system shows that it keeps no entry's
    // maker as owner (an exFAT stick mounted for every account, where whoever opens the capture
    // finishes the save as its saver would). Never from a mode that another account can set: a
    // colleague who saves a copy of a person's capture, cut off, opens its staging folder to
    // everybody and moves it into the person's shared folder (a new name there, which the sticky
    // bit allows, where it refuses the colleague's rename over the person's image) has that save
    // reported at the person's open, and at the superuser's too, as the colleague could not have
    // made its changes itself. The capture stays the person's, as it was, and none of its files is
    // said to be that save's, even where the copy's save had renamed some of its files into the
    // copy. Inside a user namespace that does not show the person's own account (one that maps
    // nothing, or maps the person to the overflow id, as a sandbox that runs a user as "nobody"
    // does), every account it leaves out shows as that same id: no staging folder is known for the
    // person's own there, so the colleague's save is reported as it is outside, and so is the
    // person's own (whose it is cannot be told), for the person's open outside to finish.
    void whoseCutOffSaveItIs_data()
    {
        QTest::addColumn<QString>("fileSystem"); // "temporary folder", "tmpfs", "exFAT for every account"
        // "own", "colleague's" (moved in), "colleague's, partly in the copy", "colleague's, the owner's
        // group" or "colleague's, its own group" (its staging folder set-group to it), "colleague's,
        // closed to others"
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("opener"); // "owner", "colleague", "superuser", or the owner in a
                                             // namespace: "owner, mapped nowhere", "owner as the overflow id"
        QTest::addColumn<bool>("finished");
        for (const char *fileSystem : {"temporary folder", "tmpfs"}) {
            for (const char *opener : {"owner", "superuser"}) {
                QTest::addRow("the owner's own save, the %s's file system, opened by the %s", fileSystem, opener)
                    << fileSystem << "own" << opener << true;
                QTest::addRow("a colleague's save moved in, open to all, the %s's file system, opened by the %s",
                              fileSystem, opener)
                    << fileSystem << "colleague's" << opener << false;
            }
        }
        QTest::newRow("a colleague's save moved in, one of its files renamed into the copy, opened by the owner")
            << "temporary folder" << "colleague's, partly in the copy" << "owner" << false;
        // Its group and set-group bit are any member's to set: they tell nothing of whose it is, nor
        // of a file system that keeps one owner (what is made there takes that group).
        QTest::newRow("a colleague's save moved in, its staging folder set-group to the owner's group, opened by the owner")
            << "temporary folder" << "colleague's, the owner's group" << "owner" << false;
        QTest::newRow("a colleague's save moved in, its staging folder set-group to its own group, opened by the owner")
            << "temporary folder" << "colleague's, its own group" << "owner" << false;
        for (const char *opener : {"owner, mapped nowhere", "owner as the overflow id"}) {
            QTest::addRow("a colleague's save moved in, opened by the %s in a user namespace", opener)
                << "temporary folder" << "colleague's" << opener << false;
            QTest::addRow("a colleague's save moved in, its staging folder closed to others, opened by the %s in a user "
                          "namespace", opener)
                << "temporary folder" << "colleague's, closed to others" << opener << false;
            QTest::addRow("the owner's own save, opened by the %s in a user namespace", opener)
                << "temporary folder" << "own" << opener << false;
        }
        for (const char *opener : {"owner", "colleague", "superuser"})
            QTest::addRow("the owner's own save on an exFAT stick mounted for every account, opened by the %s", opener)
                << "exFAT for every account" << "own" << opener << true;
        // The stick's one owner is an account the namespace leaves out: every entry shows the same
        // id, and owners tell nothing there, of whose journal it is neither.
        QTest::newRow("the same, opened by the owner in a user namespace that maps it alone")
            << "exFAT for every account" << "own" << "owner, mapped alone" << true;
        // What an open cut off while it looked at whose the save is left there.
        QTest::newRow("the same, the entry of an open cut off in its staging folder, opened by the colleague")
            << "exFAT for every account, an open's entry left" << "own" << "colleague" << true;
    }

    void whoseCutOffSaveItIs()
    {
        QFETCH(QString, fileSystem);
        QFETCH(QString, save);
        QFETCH(QString, opener);
        QFETCH(bool, finished);
        const bool colleagues = save != QLatin1String("own");
        const QStringList ownerAccount{QStringLiteral("--reuid=65533"), QStringLiteral("--regid=1002"),
                                       QStringLiteral("--clear-groups")};
        const QStringList colleagueAccount{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                           QStringLiteral("--clear-groups")};
        // The owner in a user namespace of its own that maps nothing (unshare's first process), or
        // its own ids alone.
        const QStringList ownerMappedNowhere =
            ownerAccount + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("--user")};
        const QStringList ownerMappedAlone = ownerMappedNowhere + QStringList{QStringLiteral("--map-current-user")};
        for (const QStringList &account : {ownerAccount, colleagueAccount, ownerMappedNowhere, ownerMappedAlone}) {
            if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
                QSKIP(qPrintable(why));
        }
        QTemporaryDir temp;
        std::optional<kytest::TmpfsMount> tmpfs;
        std::optional<kytest::ExfatVolume> exfat;
        QString root = temp.path();
        if (fileSystem == QLatin1String("tmpfs")) {
            tmpfs.emplace(65536);
            if (!tmpfs->isMounted())
                QSKIP("no tmpfs can be mounted here");
            root = tmpfs->path();
        } else if (fileSystem.startsWith(QLatin1String("exFAT"))) {
            exfat.emplace(QStringLiteral("allow_other,umask=0"));
            if (!exfat->isMounted())
                QSKIP(qPrintable(exfat->skipReason()));
            root = exfat->path();
        }
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0 || exfat);
        const QString folder = savedCapture(root + QStringLiteral("/in"));
        QVERIFY(!folder.isEmpty());
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        QVERIFY(names.size() >= 4);
        if (!exfat) {
            // A shared folder with the sticky bit, the capture's files the owner's.
            QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/in")).constData(), 0755) == 0);
            for (const QString &name : names)
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kStaff));
            QVERIFY(chownPath(folder, 0, 0));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        }
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        if (!colleagues) {
            QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:journal:1"), ownerAccount).killed);
            if (fileSystem.endsWith(QLatin1String("left")))
                QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + KyCutOffSave::kOwnerProbeName, QByteArray()));
        } else {
            // The colleague's copy of the capture, in a folder of its own.
            const QString theirs = root + QStringLiteral("/theirs");
            const QString copy = theirs + QLatin1Char('/') + QFileInfo(folder).fileName();
            QVERIFY(QDir().mkpath(copy));
            for (const QString &name : names) {
                QVERIFY(QFile::copy(folder + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
                QVERIFY(chownPath(copy + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
            }
            for (const QString &path : {theirs, copy})
                QVERIFY(chownPath(path, kytest::kOtherAccount, kytest::kOtherAccountGroup));
            const QString cutOffAt = save.endsWith(QLatin1String("copy")) ? QStringLiteral("step:rename:1")
                                                                           : QStringLiteral("step:journal:1");
            QVERIFY(runProbe(copy, QStringLiteral("-"), kNew, 3, cutOffAt, colleagueAccount).killed);
            QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(copy) + QStringLiteral("/journal")));
            bool replacedImage = true;
            bool movedIn = false;
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, [&] {
                const QByteArray from = QFile::encodeName(KyCaptureSave::StagingFolderIn(copy));
                const QString image = QLatin1Char('/') + names.first();
                replacedImage = renameOver(copy + image, folder + image);
                movedIn = ::chmod(from.constData(), 0777) == 0
                          && ::rename(from.constData(), QFile::encodeName(staging).constData()) == 0;
            }));
            QVERIFY(!replacedImage);
            QVERIFY(movedIn);
            if (save.endsWith(QLatin1String("closed to others")))
                QVERIFY(::chmod(QFile::encodeName(staging).constData(), 0700) == 0);
            if (save.endsWith(QLatin1String("group"))) {
                const bool ownersGroup = save.endsWith(QLatin1String("the owner's group"));
                QVERIFY(chownPath(staging, kytest::kOtherAccount, ownersGroup ? kStaff : kytest::kOtherAccountGroup));
                QVERIFY(::chmod(QFile::encodeName(staging).constData(), 02777) == 0);
            }
        }
        const QMap<QString, QByteArray> before = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
        const auto open = [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); };
        if (opener == QLatin1String("superuser")) {
            open();
        } else if (opener == QLatin1String("owner")) {
            QVERIFY(kytest::runAsAccount(kSaver, kStaff, open));
        } else if (opener.startsWith(QLatin1String("owner"))) {
            // The open of a process of its own in the namespace: what it found is all it tells.
            const QString recover = QStringLiteral("recover:64");
            const ProbeRun run =
                opener.endsWith(QLatin1String("nowhere"))
                    ? runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, recover, ownerMappedNowhere)
                : opener.endsWith(QLatin1String("alone"))
                    ? runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, recover, ownerMappedAlone)
                    : runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0, recover, ownerAccount,
                               UserNamespaceMaps{"65534 65533 1\n", "65534 1002 1\n"});
            if (run.out.startsWith(QLatin1String("<no user namespace")))
                QSKIP("no user namespace with these maps can be made here");
            QVERIFY2(run.out.startsWith(QLatin1String("finding ")), qPrintable(run.out));
            finding.kind = KyCaptureSave::Finding::Kind(run.out.section(QLatin1Char(' '), 1, 1).toInt());
            recovery = finding.kind == KyCaptureSave::Finding::kNone ? KyCaptureSave::kRecovery_Clean
                                                                     : KyCaptureSave::kRecovery_Unfinished;
            // Its account, and whether it could finish the save, are not known there: never
            // "nobody", never that it cannot; nor whose it is, which is what is told.
            if (!finished)
                QCOMPARE(run.out.section(QLatin1Char(' '), 3),
                         QStringLiteral("%1 \"\" 1").arg(int(KyCaptureSave::Finding::kNotKnown)));
        } else {
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, open));
        }
        if (finished) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
            const QStringList comments = commentsIn(folder);
            QVERIFY(comments.size() >= 4);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kAnotherAccountsSave);
        QCOMPARE(finding.byAdministrator, opener == QLatin1String("superuser"));
        if (finding.byAdministrator)
            QCOMPARE(finding.accountFinishes, KyCaptureSave::Finding::kCannotFinish);
        // None of the person's files is that save's: what the copy's save renamed went into the copy.
        if (opener == QLatin1String("owner")) {
            QVERIFY(finding.progressKnown);
            QVERIFY(!finding.partlyDone);
        }
        QCOMPARE(visibleFiles(folder), before);
        for (const QString &name : names)
            QCOMPARE(QFileInfo(folder + QLatin1Char('/') + name).ownerId(), uint(kSaver));
    }

    // Another account's cut-off save, opened by an account that is not the superuser: nobody but
    // its saver may rename out of its staging folder, so the open carries nothing of it out, and
    // says whose it is and, where its journal can be read, whether part of it is in place already.
    // A staging folder or journal the opener cannot read is such a save too, never nothing. One
    // cut off before its journal changed nothing: the capture is whole. Its account is said to
    // finish it only where the capture folder shows that it could: not where another account's
    // file is in its way in a shared folder with the sticky bit (its own open then takes it back),
    // nor where that cannot be told.
    void cutOffSaveOpenedByAnotherAccount_data()
    {
        QTest::addColumn<int>("stagingMode");
        QTest::addColumn<int>("journalMode"); // -1: cut off before its journal, -2: no journal of the program
        QTest::addColumn<bool>("imageInPlace");
        QTest::addColumn<bool>("progressKnown");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("openersFolder"); // the capture folder is the opener's, else root's
        QTest::addColumn<int>("finisher");
        QTest::addColumn<bool>("openerMayRemove"); // the staging folder with what it holds
        const int can = KyCaptureSave::Finding::kCanFinish;
        const int notKnown = KyCaptureSave::Finding::kNotKnown;
        const int cannot = KyCaptureSave::Finding::kCannotFinish;
        QTest::newRow("its staging folder open to reading") << 0755 << 0644 << false << true << 0777 << false << can << false;
        QTest::newRow("the same, its image in place already") << 0755 << 0644 << true << true << 0777 << false << can << false;
        QTest::newRow("its staging folder closed to the opener")
            << 0700 << 0644 << false << false << 0777 << false << notKnown << false;
        QTest::newRow("its journal closed to the opener") << 0755 << 0600 << true << false << 0777 << false << notKnown << false;
        QTest::newRow("cut off before its journal") << 0755 << -1 << false << true << 0777 << false << notKnown << false;
        QTest::newRow("its journal no journal of the program")
            << 0755 << -2 << false << false << 0777 << false << notKnown << false;
        QTest::newRow("its staging folder open to all") << 0777 << 0644 << false << true << 0777 << false << can << true;
        // Nobody's open finishes it, an administrator's neither; whether the opener may remove it
        // is the folders' to say.
        QTest::newRow("a shared folder with the sticky bit, another account's file in its way")
            << 0755 << 0644 << false << true << 01777 << false << cannot << false;
        QTest::newRow("the same, its staging folder open to all")
            << 0777 << 0644 << false << true << 01777 << false << cannot << false;
        QTest::newRow("the opener's own folder with the sticky bit, the staging folder open to all")
            << 0777 << 0644 << false << true << 01777 << true << cannot << true;
        QTest::newRow("the opener's own folder with the sticky bit, the staging folder open to reading")
            << 0755 << 0644 << false << true << 01777 << true << cannot << false;
    }

    void cutOffSaveOpenedByAnotherAccount()
    {
        QFETCH(int, stagingMode);
        QFETCH(int, journalMode);
        QFETCH(bool, imageInPlace);
        QFETCH(bool, progressKnown);
        QFETCH(int, folderMode);
        QFETCH(bool, openersFolder);
        QFETCH(int, finisher);
        QFETCH(bool, openerMayRemove);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        if (openersFolder)
            QVERIFY(chownPath(folder, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        if (journalMode == -1)
            QVERIFY(QFile::remove(staging + QStringLiteral("/journal")));
        if (journalMode == -2)
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal"), "not a journal"));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        for (const QString &entry : kytest::treeOf(staging))
            QVERIFY(chownPath(staging + QLatin1Char('/') + entry, kSaver, kSaver));
        QVERIFY(chownPath(staging, kSaver, kSaver));
        if (journalMode >= 0)
            QVERIFY(::chmod(QFile::encodeName(staging + QStringLiteral("/journal")).constData(), mode_t(journalMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(staging).constData(), mode_t(stagingMode)) == 0);
        // A folder the opener may write: without the sticky bit the folder alone keeps it from
        // nothing; with it, the capture's files (the superuser's) are in the saver's way.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
        QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup,
                                     [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); }));
        QCOMPARE(kytest::filesBelow(folder), before);
        if (journalMode == -1) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kAnotherAccountsSave);
        QCOMPARE(finding.entry, staging);
        const passwd *account = ::getpwuid(kSaver);
        QCOMPARE(finding.account, account ? QString::fromLocal8Bit(account->pw_name) : QString::number(kSaver));
        QCOMPARE(finding.progressKnown, progressKnown);
        if (progressKnown)
            QCOMPARE(finding.partlyDone, imageInPlace);
        QCOMPARE(int(finding.accountFinishes), finisher);
        QCOMPARE(finding.openerMayRemove, openerMayRemove);
        QVERIFY(!finding.byAdministrator);
        if (finisher == KyCaptureSave::Finding::kCannotFinish) {
            QCOMPARE(finding.inTheWay, QStringLiteral("cap.tif"));
            QCOMPARE(finding.inTheWayOwner, QStringLiteral("root"));
        }
        // Its own account finishes it where it can; takes it back where it cannot and nothing of
        // it is in place; and finds a journal that is none for what it is.
        KyCaptureSave::Finding own;
        QVERIFY(kytest::runAsAccount(kSaver, kSaver,
                                     [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &own); }));
        if (journalMode == -2) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
            QCOMPARE(own.kind, KyCaptureSave::Finding::kForeignJournal);
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        QCOMPARE(own.takenBack, finisher == KyCaptureSave::Finding::kCannotFinish);
        const QMap<QString, QByteArray> saved{{QStringLiteral("cap.jpg"), "new b"}, {QStringLiteral("cap.tif"), "new a"}};
        QCOMPARE(visibleFiles(folder), own.takenBack ? visibleBefore : saved);
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // The saver's own open of its cut-off save goes as the save would have: what the system is
    // known to refuse (in a shared folder with the sticky bit, another account's file, also one put
    // at a name the save adds) is found before the first rename, and a refusal while nothing of the
    // save is in place takes the save back, so that the capture stays whole, as it was before it,
    // and the open says what refused it. Once some of it is in place, before the open or by it,
    // the journal stays with everything else, and the open after the refusal is gone finishes it.
    void cutOffSaveRefusedAtItsOwnOpen_data()
    {
        QTest::addColumn<QString>("refusal"); // "another's file" at the picture the save adds, or
                                              // "immutable image", "immutable picture",
                                              // "append-only picture", "immutable report"
        QTest::addColumn<bool>("imageInPlace"); // cut off after its image's rename
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("takenBack");
        const int others = KyCaptureSave::Finding::kOthersEntry;
        const int refused = KyCaptureSave::Finding::kRefusedRename;
        QTest::newRow("another account's file at a name the save adds, a shared folder with the sticky bit")
            << "another's file" << false << others << "cap.jpg" << true;
        QTest::newRow("the same, cut off after its image was in place")
            << "another's file" << true << others << "cap.jpg" << false;
        // A file the system lets nobody change is known before the first rename, wherever it
        // comes in the save: the open says so, with the system's reason.
        QTest::newRow("an immutable file its first rename replaces") << "immutable image" << false << refused << "cap.tif" << true;
        QTest::newRow("an immutable file its second rename replaces")
            << "immutable picture" << false << refused << "cap.jpg" << true;
        QTest::newRow("an append-only file its second rename replaces")
            << "append-only picture" << false << refused << "cap.jpg" << true;
        QTest::newRow("an immutable report it removes")
            << "immutable report" << false << int(KyCaptureSave::Finding::kRefusedRemoval) << "cap.csv" << true;
        QTest::newRow("an immutable file, cut off after its image was in place")
            << "immutable picture" << true << refused << "cap.jpg" << false;
    }

    void cutOffSaveRefusedAtItsOwnOpen()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, imageInPlace);
        QFETCH(int, kind);
        QFETCH(QString, entry);
        QFETCH(bool, takenBack);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const QString journal = staging + QLatin1Char('/') + KySaveJournal::kFileName;
        QVERIFY(writeCutOffSave(folder));
        const bool othersFile = refusal == QLatin1String("another's file");
        // The save adds the picture the capture has not had.
        if (othersFile)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.jpg")));
        for (const QString &name : kytest::treeOf(folder))
            QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kSaver));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        if (othersFile) {
            QVERIFY(kytest::writeBytes(folder + QStringLiteral("/cap.jpg"), "theirs"));
            QVERIFY(chownPath(folder + QStringLiteral("/cap.jpg"), kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), othersFile ? 01777 : 0777) == 0);
        const QString flaggedName = refusal.endsWith(QLatin1String("image"))    ? QStringLiteral("/cap.tif")
                                    : refusal.endsWith(QLatin1String("report")) ? QStringLiteral("/cap.csv")
                                                                                : QStringLiteral("/cap.jpg");
        const QByteArray immutable = othersFile ? QByteArray() : QFile::encodeName(folder + flaggedName);
        const int flag = refusal.startsWith(QLatin1String("append-only")) ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (!immutable.isEmpty() && !kytest::setFileFlag(immutable, flag, true))
            QSKIP("the file system keeps no such file attribute");
        const auto mutableAgain = qScopeGuard([&immutable, flag] {
            if (!immutable.isEmpty())
                kytest::setFileFlag(immutable, flag, false);
        });
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Busy;
        QVERIFY(kytest::runAsAccount(kSaver, kSaver,
                                     [&] { recovery = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); }));
        QCOMPARE(int(finding.kind), kind);
        QCOMPARE(finding.entry, entry);
        QCOMPARE(finding.takenBack, takenBack);
        if (!othersFile)
            QCOMPARE(finding.error, EPERM);
        if (othersFile) {
            const passwd *account = ::getpwuid(kytest::kOtherAccount);
            QCOMPARE(finding.account,
                     account ? QString::fromLocal8Bit(account->pw_name) : QString::number(kytest::kOtherAccount));
        }
        if (takenBack) {
            QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
            QCOMPARE(visibleFiles(folder), visibleBefore);
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Unfinished);
        QVERIFY(finding.progressKnown);
        QVERIFY(finding.partlyDone);
        QVERIFY(QFileInfo::exists(journal));
        if (imageInPlace)
            QCOMPARE(kytest::filesBelow(folder), before);
        else
            QCOMPARE(kytest::readBytes(folder + QStringLiteral("/cap.tif")), QByteArray("new a"));
        // With the refusal gone, the next open finishes it.
        if (othersFile)
            QVERIFY(QFile::remove(folder + QStringLiteral("/cap.jpg")));
        else
            QVERIFY(kytest::setFileFlag(immutable, flag, false));
        QVERIFY(kytest::runAsAccount(kSaver, kSaver, [&] { recovery = KyCaptureSave::Recover(folder); }));
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.jpg"), "new b"},
                                                                  {QStringLiteral("cap.tif"), "new a"}}));
        QCOMPARE(leftoversIn(folder), QStringList());
    }

    // An entry of a cut-off save that cannot be looked at is never taken for anything: in a shared
    // folder with the sticky bit, a capture's file that shows nothing is never known to be the
    // opener's to replace (its own save is taken back, another account's left with whether that
    // account could finish it not known), and a staged file that shows nothing is told as one that
    // cannot be read. One file of the save known to be in place is enough to say some of it is.
    void cutOffSaveWithAnEntryThatCannotBeLookedAt_data()
    {
        QTest::addColumn<QString>("opener"); // "its account" (the superuser's own save), "the superuser", "a third account"
        QTest::addColumn<QString>("unseen"); // "cap.jpg" (the capture's) or ".ky-saving/cap.jpg"
        QTest::addColumn<bool>("imageInPlace");
        QTest::addColumn<int>("recovery");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("takenBack");
        QTest::addColumn<int>("finisher"); // -1: not looked at
        QTest::addColumn<bool>("progressKnown");
        QTest::addColumn<bool>("partlyDone");
        using Finding = KyCaptureSave::Finding;
        const int clean = KyCaptureSave::kRecovery_Clean;
        const int unfinished = KyCaptureSave::kRecovery_Unfinished;
        const int another = Finding::kAnotherAccountsSave;
        QTest::newRow("its own save, a file of the capture")
            << "its account" << "cap.jpg" << false << clean << int(Finding::kCannotBeRead) << true << -1 << true << false;
        QTest::newRow("its own save, a staged file")
            << "its account" << ".ky-saving/cap.jpg" << false << unfinished << int(Finding::kCannotBeRead) << false << -1
            << false << false;
        QTest::newRow("another account's save opened by the superuser, a file of the capture")
            << "the superuser" << "cap.jpg" << false << unfinished << another << false << int(Finding::kNotKnown) << true
            << false;
        QTest::newRow("another account's save opened by a third account, a file of the capture")
            << "a third account" << "cap.jpg" << false << unfinished << another << false << int(Finding::kNotKnown) << true
            << false;
        QTest::newRow("another account's save opened by a third account, a staged file, its image in place")
            << "a third account" << ".ky-saving/cap.jpg" << true << unfinished << another << false << -1 << true << true;
    }

    void cutOffSaveWithAnEntryThatCannotBeLookedAt()
    {
        QFETCH(QString, opener);
        QFETCH(QString, unseen);
        QFETCH(bool, imageInPlace);
        QFETCH(int, recovery);
        QFETCH(int, kind);
        QFETCH(bool, takenBack);
        QFETCH(int, finisher);
        QFETCH(bool, progressKnown);
        QFETCH(bool, partlyDone);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(writeCutOffSave(folder));
        if (imageInPlace)
            QVERIFY(renameOver(staging + QStringLiteral("/cap.tif"), folder + QStringLiteral("/cap.tif")));
        // Another account's save over its own files; the superuser's own over the files of others.
        const bool own = opener == QLatin1String("its account");
        for (const QString &name : kytest::treeOf(folder)) {
            if (!own)
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kSaver, kSaver));
            else if (!name.startsWith(QLatin1String(".ky-saving")))
                QVERIFY(chownPath(folder + QLatin1Char('/') + name, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        // Nobody's own folder but another account's: the sticky bit binds the saver and the superuser.
        QVERIFY(chownPath(folder, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        static ino_t s_unseenIn;
        static QByteArray s_unseen;
        s_unseen = QFile::encodeName(unseen.section(QLatin1Char('/'), -1));
        s_unseenIn = ino_t(platform::fileInode(unseen.contains(QLatin1Char('/')) ? staging : folder));
        const platform::FolderHandle::StatCall previousStat =
            platform::FolderHandle::SetStatCall([](int inFd, const char *inName, struct stat *outStatus, int inFlags) {
                struct stat folderStatus {};
                if (s_unseen == inName && ::fstat(inFd, &folderStatus) == 0 && folderStatus.st_ino == s_unseenIn) {
                    errno = EIO;
                    return -1;
                }
                return ::fstatat(inFd, inName, outStatus, inFlags);
            });
        const auto restoreStat = qScopeGuard([previousStat] { platform::FolderHandle::SetStatCall(previousStat); });
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);

        KyCaptureSave::Finding finding;
        KyCaptureSave::Recovery recovered = KyCaptureSave::kRecovery_Busy;
        const auto recover = [&] { recovered = KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding); };
        if (opener == QLatin1String("a third account"))
            QVERIFY(kytest::runAsAccount(kytest::kOtherAccount, kytest::kOtherAccountGroup, recover));
        else
            recover();
        QCOMPARE(int(recovered), recovery);
        QCOMPARE(int(finding.kind), kind);
        QCOMPARE(finding.takenBack, takenBack);
        QCOMPARE(finding.progressKnown, progressKnown);
        QCOMPARE(finding.partlyDone, partlyDone);
        if (finisher >= 0)
            QCOMPARE(int(finding.accountFinishes), finisher);
        if (kind == KyCaptureSave::Finding::kCannotBeRead) {
            QCOMPARE(finding.entry, unseen);
            QCOMPARE(finding.error, EIO);
        }
        QCOMPARE(finding.byAdministrator, opener == QLatin1String("the superuser"));
        QCOMPARE(visibleFiles(folder), visibleBefore);
    }

    // A capture folder anybody may write but whose access list takes write away from account B:
    // A's save there is cut off after its journal, and B tries to put its own image and a journal
    // naming it in place of A's. B cannot, and A's next open finishes A's save with A's files.
    void cutOffSaveInAFolderThatKeepsAnAccountOut()
    {
        const uid_t saver = 65533;
        const QStringList account{QStringLiteral("--reuid=%1").arg(saver), QStringLiteral("--regid=%1").arg(saver),
                                  QStringLiteral("--clear-groups")};
        if (const QString why = whyProbeCannotRunAs(account); !why.isEmpty())
            QSKIP(qPrintable(why));
        const uid_t kept = kytest::kOtherAccount;
        QTemporaryDir temp;
        const QString folder = savedCaptureOthersReach(temp);
        QVERIFY(!folder.isEmpty());
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        if (!kytest::setAccessList(folder, "u::rwx,u:65534:r-x,g::rwx,m::rwx,o::rwx"))
            QSKIP("the file system keeps no access control lists");
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0666) == 0);

        // A's save, with a umask that opens every folder it makes to everybody.
        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        const ProbeRun cut = runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:journal:1"), account);
        ::umask(umask);
        QVERIFY2(cut.killed, qPrintable(QStringLiteral("not cut off: ") + cut.out));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const QString journal = staging + QLatin1Char('/') + KySaveJournal::kFileName;
        QVERIFY(QFileInfo::exists(journal));

        // B's image, and a journal that names it where A's names A's image.
        const QString image = QDir(staging).entryList({QStringLiteral("*-Blue.tif")}, QDir::Files).value(0);
        QVERIFY(!image.isEmpty());
        const QString theirs = temp.filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkpath(theirs));
        QByteArray bytes = kytest::readBytes(staging + QLatin1Char('/') + image);
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x55);
        QVERIFY(kytest::writeBytes(theirs + QLatin1Char('/') + image, bytes));
        QByteArray theirJournal = kytest::readBytes(journal);
        const QByteArray ours =
            QCryptographicHash::hash(kytest::readBytes(staging + QLatin1Char('/') + image), QCryptographicHash::Sha256).toHex();
        theirJournal.replace(ours, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QVERIFY(kytest::writeBytes(theirs + QStringLiteral("/journal"), theirJournal));
        for (const QString &path : {theirs, theirs + QLatin1Char('/') + image, theirs + QStringLiteral("/journal")})
            QVERIFY(chownPath(path, kept, kept));
        bool swapped = true;
        QVERIFY(kytest::runAsAccount(kept, kept, [&] {
            swapped = renameOver(theirs + QLatin1Char('/') + image, staging + QLatin1Char('/') + image)
                      | renameOver(theirs + QStringLiteral("/journal"), journal);
        }));

        KyCaptureSave::Recovery recovery = KyCaptureSave::kRecovery_Unfinished;
        QVERIFY(kytest::runAsAccount(saver, saver, [&] { recovery = KyCaptureSave::Recover(folder); }));
        QVERIFY2(kytest::readBytes(folder + QLatin1Char('/') + image) != bytes, "the image of the account kept out was installed");
        QVERIFY2(!swapped, "the account kept out of the capture folder wrote into its staging folder");
        QCOMPARE(recovery, KyCaptureSave::kRecovery_Clean);
        const QStringList saved = commentsIn(folder);
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved, allSay(saved, kNew));
        QCOMPARE(QFileInfo(folder + QLatin1Char('/') + image).ownerId(), saver);
    }
};

KY_TEST_MAIN_WITH(QGuiApplication, TestKyCutOffSaveOwner)
#include "tst_kycutoffsaveowner.moc"
