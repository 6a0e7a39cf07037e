// A save installs only what its own writers wrote, into the folder it locked: whoever may write
// the capture folder can put a link at a staged name, make a staged file again, swap a staging
// folder or a file for another at the install, put a FIFO at the save's record, or move the
// capture folder away and put a copy or a link at its old path; a writer may leave no file, and
// the process may run out of descriptors. Each stops the save, or is taken back out, before the
// capture (or the new folder's name) holds anything that is not the save's, and the save leaves
// nothing behind.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "fifostandin.h"
#include "multifixtures.h"
#include "savedfiles.h"
#include "renamestandin.h"
#include "stagedbytes.h"
#include "testmain.h"

#include "core/kysafefile.h"
#include "document/kycapturesave.h"
#include "document/kysavejournal.h"
#include "document/kystagingrecord.h"
#include "document/kydocument.h"
#include "platform/folderhandle.h"
#include "platform/safefileops.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace multitest;
using namespace capturesavetest;

namespace {

// Where a save of two channels goes: the capture folder "X" whose X-Blue.tif and X-Green.tif hold
// "old", or a new folder "out/X" whose parent is there; empty when it cannot be made.
QString twoChannelTarget(const QTemporaryDir &inTemp, bool inNewFolder)
{
    if (inNewFolder)
        return QDir().mkpath(inTemp.filePath(QStringLiteral("out"))) ? inTemp.filePath(QStringLiteral("out/X")) : QString();
    const QString folder = inTemp.filePath(QStringLiteral("X"));
    for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")}) {
        if (!kytest::writeBytes(folder + QLatin1Char('/') + name, "old"))
            return QString();
    }
    return folder;
}

} // namespace

class TestKyCaptureSaveObstacles : public CaptureSaveTestCase
{
    Q_OBJECT

private slots:
    // A save in place works in the folder it locked. Moved away during the save (as a file manager
    // renames it), the folder is never made again at its old path: until its journal is committed
    // the save fails, says the folder was moved, and leaves the moved folder as it was, without its
    // staging; a copy put in its place (cp -a) is never saved into. Once its journal is committed,
    // the save completes in the folder it locked, wherever that is now.
    void folderMovedDuringASaveInPlace_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("copyInPlace");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("movedTo");
        const QString away = QStringLiteral("moved");
        // On a file system that tells letter case apart, that is another name as well.
        const QString recased = QStringLiteral("fluor 2024.03.15_10.33.33_Fl");
        QTest::newRow("moved before anything was staged") << "before staging" << false << false << away;
        QTest::newRow("moved after its staging folder was made") << "after staging" << false << false << away;
        QTest::newRow("moved after its staging folder was made, a copy in its place") << "after staging" << true << false << away;
        QTest::newRow("moved with every file staged") << "before install" << false << false << away;
        QTest::newRow("moved with every file staged, a copy in its place") << "before install" << true << false << away;
        QTest::newRow("moved once its journal was committed") << "after the journal" << false << true << away;
        QTest::newRow("moved once its journal was committed, a copy in its place") << "after the journal" << true << true << away;
        QTest::newRow("renamed in letter case only before anything was staged") << "before staging" << false << false << recased;
        QTest::newRow("renamed in letter case only with every file staged") << "before install" << false << false << recased;
        QTest::newRow("renamed in letter case only once its journal was committed")
            << "after the journal" << false << true << recased;
    }

    void folderMovedDuringASaveInPlace()
    {
        QFETCH(QString, when);
        QFETCH(bool, copyInPlace);
        QFETCH(bool, installed);
        QFETCH(QString, movedTo);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        const QString moved = temp.filePath(movedTo);
        const QStringList names{QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif"), QStringLiteral("X.csv")};
        QMap<QString, QByteArray> oldFiles;
        QMap<QString, QByteArray> newFiles;
        for (const QString &name : names) {
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old " + name.toLatin1()));
            oldFiles.insert(name, "old " + name.toLatin1());
            newFiles.insert(name, "new " + name.toLatin1());
        }
        static std::function<void()> s_move;
        s_move = [&] {
            QVERIFY(QFile::rename(folder, moved));
            if (copyInPlace)
                QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), moved, folder}), 0);
        };

        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        if (when == QLatin1String("before staging"))
            s_move();
        for (const QString &name : names) {
            const bool stages = when == QLatin1String("before install") || when == QLatin1String("after the journal")
                                || (when == QLatin1String("after staging") && name == names.first());
            QCOMPARE(kytest::stageBytes(save, folder + QLatin1Char('/') + name, newFiles.value(name)), stages);
            if (when == QLatin1String("after staging") && name == names.first())
                s_move();
        }
        if (when == QLatin1String("before install"))
            s_move();
        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_Journal)
                s_move();
        });
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        if (when != QLatin1String("after the journal"))
            KyCaptureSave::SetStepHook(previous);
        QCOMPARE(save.install(), installed);
        if (!installed)
            QCOMPARE(save.obstacle().kind(), KySaveObstacle::kFolderMoved);

        // The folder it locked holds the whole save or none of it, and nothing of the save's own.
        QCOMPARE(visibleFiles(moved), installed ? newFiles : oldFiles);
        QCOMPARE(leftoversIn(moved), QStringList());
        // Nothing was made at the old path; a copy put there is nobody's to save into.
        QCOMPARE(QFileInfo::exists(folder), copyInPlace);
        if (copyInPlace)
            QCOMPARE(visibleFiles(folder), oldFiles);
    }

    // The record of a save's staging folder is the save's own plain file: a FIFO put there during
    // the save (another user of a shared folder) stops the save at once instead of holding it in
    // an open() for good; the capture stays as it was.
    void fifoAtTheRecordDuringASave_data()
    {
        QTest::addColumn<bool>("read");
        QTest::newRow("a FIFO nobody reads") << false;
        QTest::newRow("a FIFO somebody reads") << true;
    }

    void fifoAtTheRecordDuringASave()
    {
        QFETCH(bool, read);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")})
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
        const QMap<QString, QByteArray> before = visibleFiles(folder);
        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        const QString record = KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + KyStagingRecord::kFileName;
        QVERIFY(QFile::remove(record));
        QVERIFY(kytest::makeFifo(record));
        const int reader = read ? ::open(QFile::encodeName(record).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const auto closeReader = qScopeGuard([reader] {
            if (reader >= 0)
                ::close(reader);
        });
        bool second = true;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(
                     record, [&] { second = kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"); }),
                 "the save waited in open()");
        QVERIFY(!second);
        // The document gives up a save whose file could not be staged.
        save.drop();
        QCOMPARE(visibleFiles(folder), before);
    }

    // The entries of a save's staging folder are the save's own: a link put at the name of a file
    // it stages (by anybody who may write the capture folder) is replaced by the staged file,
    // never written through, whatever it leads to, also in the staging folder of a new folder.
    void linkAtAStagedName_data()
    {
        QTest::addColumn<bool>("newFolder");
        addRowForEachTarget("");
    }

    void linkAtAStagedName()
    {
        QFETCH(bool, newFolder);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = newFolder ? temp.filePath(QStringLiteral("out/copy_Fl/copy_Fl")) : basePathOf(doc);
        const QString stem = lastSection(target);
        static QStringList s_names;
        static QString s_outside;
        s_names = QStringList{stem + QStringLiteral("-Blue.tif"), stem + QStringLiteral("-Green.tif"),
                              stem + QStringLiteral("-Red.tif"), stem + QStringLiteral(".jpg"), stem + QStringLiteral(".csv")};
        s_outside = temp.filePath(QStringLiteral("outside"));
        for (const QString &name : std::as_const(s_names))
            QVERIFY(kytest::writeBytes(s_outside + QLatin1Char('/') + name, "precious " + name.toUtf8()));
        const QMap<QString, QByteArray> outsideBefore = kytest::filesBelow(s_outside);

        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &inPath) {
            if (inStep != KyCaptureSave::kStep_Staging)
                return;
            for (const QString &name : std::as_const(s_names))
                QFile::link(s_outside + QLatin1Char('/') + name, inPath + QLatin1Char('/') + name);
        });
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        QCOMPARE(doc.SaveAs(target), 0);

        QCOMPARE(kytest::filesBelow(s_outside), outsideBefore);
        const QString saved = QFileInfo(target).absolutePath();
        for (const QString &name : std::as_const(s_names))
            QVERIFY2(!QFileInfo(saved + QLatin1Char('/') + name).isSymLink(), qPrintable(name));
        const QStringList comments = commentsIn(saved);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }

    // A capture folder moved away right after the save made its staging folder, and something put
    // at its old path: a copy of it (cp -a), or a link to another capture whose own save was cut
    // off once its journal was committed. The save fails as moved, nothing of it reaches what is
    // at the old path, and the other capture's save still completes when it is opened.
    void folderReplacedRightAfterItsStagingWasMade_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("a copy at the old path") << "copy";
        QTest::newRow("a link at the old path to another capture with a save to complete") << "link";
    }

    void folderReplacedRightAfterItsStagingWasMade()
    {
        QFETCH(QString, replacement);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        const QString other = savedCapture(temp.filePath(QStringLiteral("other")));
        QVERIFY(!folder.isEmpty() && !other.isEmpty());
        QVERIFY(runProbe(other, QStringLiteral("-"), kNew, 3, QStringLiteral("step:journal:1")).killed);
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QMap<QString, QByteArray> before = visibleFiles(folder);
        static QString s_folder;
        static QString s_moved;
        static QString s_other;
        static QString s_replacement;
        static QMap<QString, QByteArray> s_atOldPath;
        s_folder = folder;
        s_moved = temp.filePath(QStringLiteral("moved"));
        s_other = other;
        s_replacement = replacement;
        s_atOldPath.clear();
        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep != KyCaptureSave::kStep_Staging || QFileInfo::exists(s_moved))
                return;
            QVERIFY(QFile::rename(s_folder, s_moved));
            if (s_replacement == QLatin1String("copy"))
                QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), s_moved, s_folder}), 0);
            else
                QVERIFY(QFile::link(s_other, s_folder));
            s_atOldPath = kytest::filesBelow(s_folder);
        });
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        QVERIFY(doc.SaveAs(basePathOf(doc)) != 0);
        QCOMPARE(doc.SaveObstacle().kind(), KySaveObstacle::kFolderMoved);
        QVERIFY(doc.IsDirty());
        KyCaptureSave::SetStepHook(previous);

        QVERIFY(!s_atOldPath.isEmpty());
        QCOMPARE(kytest::filesBelow(s_folder), s_atOldPath);
        QCOMPARE(visibleFiles(s_moved), before);
        QCOMPARE(leftoversIn(s_moved), QStringList());
        if (replacement == QLatin1String("link")) {
            const std::unique_ptr<KyDocument> completed(KyDocument::Create(other));
            QVERIFY(completed);
            QVERIFY(!completed->HoldsUnfinishedSave());
            const QStringList comments = commentsIn(other);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(other), QStringList());
        }
    }

    // The install renames the very files its journal names: a link swapped in for a staged file
    // at the install (where the mode of the file it replaces was once given by the file's name)
    // neither gives what it leads to the capture's mode nor goes into the capture.
    void linkSwappedInAtTheInstall()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        static QString s_staging;
        static QString s_outside;
        static bool s_armed;
        s_staging = KyCaptureSave::StagingFolderIn(folder);
        s_outside = temp.filePath(QStringLiteral("precious.txt"));
        s_armed = false;
        for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")}) {
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
            QVERIFY(QFile::setPermissions(folder + QLatin1Char('/') + name,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
        }
        QVERIFY(kytest::writeBytes(s_outside, "precious"));
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                   | QFileDevice::WriteUser;
        QVERIFY(QFile::setPermissions(s_outside, ownerOnly));

        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"));
        // The first time the install looks at the name, the staged file has become a link.
        const platform::FolderHandle::StatCall previous =
            platform::FolderHandle::SetStatCall([](int inFolder, const char *inName, struct stat *outStatus, int inFlags) {
                if (s_armed && std::strcmp(inName, "X-Green.tif") == 0) {
                    s_armed = false;
                    const QString staged = s_staging + QStringLiteral("/X-Green.tif");
                    QFile::remove(staged);
                    QFile::link(s_outside, staged);
                }
                return ::fstatat(inFolder, inName, outStatus, inFlags);
            });
        const auto restore = qScopeGuard([previous] { platform::FolderHandle::SetStatCall(previous); });
        s_armed = true;
        save.install();
        platform::FolderHandle::SetStatCall(previous);

        QVERIFY(!s_armed);
        QCOMPARE(kytest::readBytes(s_outside), QByteArray("precious"));
        QCOMPARE(QFileInfo(s_outside).permissions() & 0x7777, ownerOnly);
        QVERIFY(!QFileInfo(folder + QStringLiteral("/X-Green.tif")).isSymLink());
        // Whole either way: both files old, or both new.
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/X-Green.tif")), kytest::readBytes(folder + QStringLiteral("/X-Blue.tif")));
    }

    // The folder that takes the chosen name of a Save As is the one the save made, holding just
    // the files its writers wrote. Swapped for something else (its staging folder for a link to
    // a person's folder or for another folder, a staged file for a link, or a file added to it) at
    // the last step before the rename, or between the install's last look and the rename itself:
    // the save fails, nothing foreign stays at the chosen name, and what was swapped in (or added)
    // is left as it was.
    void newFolderTakesOnlyItsOwn_data()
    {
        QTest::addColumn<QString>("swap"); // "link", "folder", "copy" (cp -a), "file" or "added"
        QTest::addColumn<bool>("atTheRename"); // false: at the step before it
        for (const bool atTheRename : {false, true}) {
            const char *when = atTheRename ? "between the last look and the rename" : "at the step before the rename";
            QTest::addRow("staging folder swapped for a link to a person's folder, %s", when) << "link" << atTheRename;
            QTest::addRow("staging folder swapped for another folder, %s", when) << "folder" << atTheRename;
            QTest::addRow("staging folder swapped for a copy of it, %s", when) << "copy" << atTheRename;
            QTest::addRow("a staged file swapped for a link, %s", when) << "file" << atTheRename;
            QTest::addRow("a file added to the staging folder, %s", when) << "added" << atTheRename;
        }
    }

    void newFolderTakesOnlyItsOwn()
    {
        QFETCH(QString, swap);
        QFETCH(bool, atTheRename);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = temp.filePath(QStringLiteral("out/copy_Fl/copy_Fl"));
        const QString copy = QFileInfo(target).absolutePath();
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("out"))));
        static QString s_staging;
        static QString s_theirs;
        static QString s_moved;
        static QString s_swap;
        static bool s_armed;
        static QMap<QString, QByteArray> s_copied;
        s_copied.clear();
        s_staging = KyCaptureSave::StagingFolderBeside(copy);
        s_theirs = temp.filePath(QStringLiteral("theirs"));
        s_moved = temp.filePath(QStringLiteral("moved"));
        s_swap = swap;
        s_armed = true;
        QVERIFY(kytest::writeBytes(s_theirs + QStringLiteral("/notes.txt"), "their notes"));
        QVERIFY(kytest::writeBytes(s_theirs + QStringLiteral("/copy_Fl-Blue.tif"), "their image"));
        const QMap<QString, QByteArray> theirsBefore = kytest::filesBelow(s_theirs);
        const auto swapIn = [] {
            if (!s_armed)
                return;
            s_armed = false;
            if (s_swap == QLatin1String("file")) {
                const QString staged = s_staging + QStringLiteral("/copy_Fl-Blue.tif");
                QFile::remove(staged);
                QFile::link(s_theirs + QStringLiteral("/notes.txt"), staged);
                return;
            }
            if (s_swap == QLatin1String("added")) {
                QFile::copy(s_theirs + QStringLiteral("/notes.txt"), s_staging + QStringLiteral("/notes.txt"));
                return;
            }
            QFile::rename(s_staging, s_moved);
            if (s_swap == QLatin1String("link")) {
                QFile::link(s_theirs, s_staging);
            } else if (s_swap == QLatin1String("copy")) {
                QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), s_moved, s_staging});
                s_copied = kytest::filesBelow(s_staging);
            } else {
                QFile::rename(s_theirs, s_staging);
            }
        };
        static void (*s_swapIn)() = nullptr;
        s_swapIn = swapIn;
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook(
            atTheRename ? KyCaptureSave::StepHook(nullptr) : [](KyCaptureSave::Step inStep, const QString &) {
                if (inStep == KyCaptureSave::kStep_FolderRename)
                    s_swapIn();
            });
        // Every rename into the chosen name is counted; the swap is made right before one.
        static bool s_atTheRename;
        static int s_renamedIntoTheName;
        s_atTheRename = atTheRename;
        s_renamedIntoTheName = 0;
        std::optional<kytest::RenameStandIn> standIn;
        standIn.emplace([](int inFrom, const char *inFromName, int inTo, const char *inToName, unsigned int inFlags) {
            if (std::strcmp(inToName, "copy_Fl") == 0) {
                ++s_renamedIntoTheName;
                if (s_atTheRename)
                    s_swapIn();
            }
            return platform::systemRenameCall(inFrom, inFromName, inTo, inToName, inFlags);
        });
        const auto restore = qScopeGuard([previousStep] { KyCaptureSave::SetStepHook(previousStep); });
        const int result = doc.SaveAsNewFolder(target);
        standIn.reset();
        KyCaptureSave::SetStepHook(previousStep);

        QVERIFY(!s_armed);
        // Seen before the rename, nothing was moved into the chosen name at all.
        QCOMPARE(s_renamedIntoTheName, atTheRename ? 1 : 0);
        QVERIFY(result != 0);
        QVERIFY(doc.IsDirty());
        QCOMPARE(QFileInfo(doc.FilePathOfFirstImage()).absolutePath(), folder);
        if (swap != QLatin1String("file") && swap != QLatin1String("added"))
            QCOMPARE(doc.SaveObstacle().kind(), KySaveObstacle::kFolderMoved);
        // An added file stays where it was put.
        if (swap == QLatin1String("added"))
            QCOMPARE(kytest::readBytes(s_staging + QStringLiteral("/notes.txt")), QByteArray("their notes"));
        // Nothing at the chosen name: no link, no folder of somebody else's.
        QVERIFY(!QFileInfo(copy).exists() && !QFileInfo(copy).isSymLink());
        // What was swapped in is as it was, where it was put.
        const QString theirsNow = swap == QLatin1String("folder") ? s_staging : s_theirs;
        QCOMPARE(kytest::filesBelow(theirsNow), theirsBefore);
        if (swap == QLatin1String("link"))
            QCOMPARE(QFileInfo(s_staging).symLinkTarget(), s_theirs);
        // A copy bears the save's own record, and is somebody's all the same.
        if (swap == QLatin1String("copy")) {
            QVERIFY(!s_copied.isEmpty());
            QCOMPARE(kytest::filesBelow(s_staging), s_copied);
        }
        // The capture it came from is as it was.
        const QStringList comments = commentsIn(folder);
        QCOMPARE(comments, allSay(comments, kOld));
    }

    // Each staged file is renamed into the capture only while its name still holds the file the
    // install checked, whole (no other link to it, its size), and what arrived is looked at again:
    // a file put at a staged name before the install's last look stops the install there (the
    // capture's file stays as it was), one put there between that look and the rename is taken
    // back out. Either way the save fails with its journal kept, and the capture never holds the
    // other file. The staged file may still be linked elsewhere (renamed aside, not replaced): only
    // a comparison with the held file tells the one at its name from it. A second link to it, or
    // bytes added through its name, leave the same file, no longer the one written.
    // In a shared folder where other accounts may add files but not replace somebody's (the
    // sticky bit), with a umask that opens new folders to everybody, the staging folder is no more
    // open than the capture folder and keeps its sticky bit: another account that renames its own
    // file onto a staged name at the install cannot, and the save goes in whole.
    void stagedNameReplacedAtTheInstall_data()
    {
        QTest::addColumn<QString>("how"); // "over", "aside", "link" or "grown": see below
        QTest::addColumn<bool>("otherAccount");
        QTest::addColumn<int>("folderMode"); // with the umask 0; -1: as made, with the umask as it is
        QTest::addColumn<bool>("betweenLookAndRename"); // false: before the install's last look
        QTest::addColumn<bool>("installed");
        for (const bool between : {false, true}) {
            const char *when = between ? "between the install's last look and the rename" : "before the install's last look";
            // Their file renamed over the staged one, as rename(2) does.
            QTest::addRow("their file renamed over it, %s", when) << "over" << false << -1 << between << false;
            // The staged file renamed aside, still linked there, and a file of its size made at
            // its name.
            QTest::addRow("renamed aside, a file of its size put at its name, %s", when)
                << "aside" << false << -1 << between << false;
        }
        QTest::newRow("a second link made to it, before the install's last look") << "link" << false << -1 << false << false;
        QTest::newRow("grown through its name, before the install's last look") << "grown" << false << -1 << false << false;
        // The staging folder is its saver's alone to change, wherever others may write.
        QTest::newRow("another account, a shared folder with the sticky bit") << "over" << true << 01777 << true << true;
        QTest::newRow("another account, a folder anybody may write") << "over" << true << 0777 << true << true;
    }

    void stagedNameReplacedAtTheInstall()
    {
        QFETCH(QString, how);
        QFETCH(bool, otherAccount);
        QFETCH(int, folderMode);
        QFETCH(bool, betweenLookAndRename);
        QFETCH(bool, installed);
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (otherAccount && (::geteuid() != 0 || setpriv.isEmpty()))
            QSKIP("another account's file needs root and setpriv to make and to rename as that account");
        QTemporaryDir temp;
        // The other account must reach the folder: the temporary folder is root's alone.
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("Fluor 2024.03.15_10.33.33_Fl"));
        for (const QString &name : {QStringLiteral("X-Blue.tif"), QStringLiteral("X-Green.tif")})
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old"));
        if (folderMode >= 0)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        static QString s_how;
        static QString s_setpriv;
        static QString s_staging;
        static QString s_theirs;
        static QString s_aside;
        static bool s_betweenLookAndRename;
        static bool s_armed;
        static int s_tried;
        s_how = how;
        s_setpriv = otherAccount ? setpriv : QString();
        s_staging = KyCaptureSave::StagingFolderIn(folder);
        s_theirs = folder + QStringLiteral("/theirs.tif");
        s_aside = temp.filePath(QStringLiteral("aside.tif"));
        s_betweenLookAndRename = betweenLookAndRename;
        s_armed = false;
        s_tried = 0;
        QVERIFY(kytest::writeBytes(s_theirs, "theirs"));
        if (otherAccount)
            QVERIFY(::chown(QFile::encodeName(s_theirs).constData(), 65534, 65534) == 0);
        // What is at the staged name once it is replaced, when it is not the save's own "new".
        const QByteArray foreign = how == QLatin1String("over")    ? QByteArray("theirs")
                                   : how == QLatin1String("aside") ? QByteArray("bad")
                                   : how == QLatin1String("grown") ? QByteArray("new!")
                                                                   : QByteArray();
        const auto swapIn = [] {
            ++s_tried;
            const QString staged = s_staging + QStringLiteral("/X-Green.tif");
            const QByteArray stagedName = QFile::encodeName(staged);
            if (s_how == QLatin1String("aside")) {
                ::rename(stagedName.constData(), QFile::encodeName(s_aside).constData());
                kytest::writeBytes(staged, "bad");
                return;
            }
            if (s_how == QLatin1String("link")) {
                ::link(stagedName.constData(), QFile::encodeName(s_aside).constData());
                return;
            }
            if (s_how == QLatin1String("grown")) {
                QFile grown(staged);
                if (grown.open(QIODevice::Append))
                    grown.write("!");
                return;
            }
            // Their file goes over the staged file, as rename(2) does (QFile::rename replaces nothing).
            if (s_setpriv.isEmpty()) {
                ::rename(QFile::encodeName(s_theirs).constData(), stagedName.constData());
                return;
            }
            // Refused where it may not replace the file: what mv says of that is no news here.
            QProcess mv;
            mv.setStandardErrorFile(QProcess::nullDevice());
            mv.start(s_setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                 QStringLiteral("--clear-groups"), QStringLiteral("mv"), QStringLiteral("-f"), s_theirs,
                                 staged});
            mv.waitForFinished();
        };
        static void (*s_swapIn)() = nullptr;
        s_swapIn = swapIn;

        const mode_t umask = ::umask(0);
        const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
        if (folderMode < 0)
            ::umask(umask);
        KyCaptureSave save(folder);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"));
        struct stat staging {};
        QVERIFY(::stat(QFile::encodeName(s_staging).constData(), &staging) == 0);
        if (folderMode >= 0)
            QCOMPARE(staging.st_mode & 07777, mode_t(folderMode) & ~mode_t(S_IWGRP | S_IWOTH));
        // Once the journal is committed: at once, or right after the install has looked at the
        // staged name.
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep != KyCaptureSave::kStep_Journal)
                return;
            if (s_betweenLookAndRename)
                s_armed = true;
            else
                s_swapIn();
        });
        const platform::FolderHandle::StatCall previousStat =
            platform::FolderHandle::SetStatCall([](int inFolder, const char *inName, struct stat *outStatus, int inFlags) {
                const int looked = ::fstatat(inFolder, inName, outStatus, inFlags);
                if (s_armed && std::strcmp(inName, "X-Green.tif") == 0) {
                    s_armed = false;
                    s_swapIn();
                }
                return looked;
            });
        const auto restore = qScopeGuard([previousStep, previousStat] {
            KyCaptureSave::SetStepHook(previousStep);
            platform::FolderHandle::SetStatCall(previousStat);
        });
        QCOMPARE(save.install(), installed);
        KyCaptureSave::SetStepHook(previousStep);
        platform::FolderHandle::SetStatCall(previousStat);

        QCOMPARE(s_tried, 1);
        const QMap<QString, QByteArray> files = visibleFiles(folder);
        QVERIFY2(foreign.isEmpty() || files.value(QStringLiteral("X-Green.tif")) != foreign, "the other file was installed");
        QCOMPARE(files.value(QStringLiteral("X-Blue.tif")), QByteArray("new"));
        if (installed) {
            QCOMPARE(files.value(QStringLiteral("X-Green.tif")), QByteArray("new"));
            QCOMPARE(files.value(QStringLiteral("theirs.tif")), QByteArray("theirs"));
            QCOMPARE(leftoversIn(folder), QStringList());
            return;
        }
        // Stopped before its rename, the capture's own file is still there.
        if (!betweenLookAndRename)
            QCOMPARE(files.value(QStringLiteral("X-Green.tif")), QByteArray("old"));
        // The journal stays: the capture is not whole, and the next open says so.
        QVERIFY(QFileInfo::exists(s_staging + QLatin1Char('/') + KySaveJournal::kFileName));
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Unfinished);
        QVERIFY(foreign.isEmpty() || !visibleFiles(folder).values().contains(foreign));
    }

    // Each staged file is held open from its write until after its rename, and what is at its name
    // is compared with that open file: a staged file removed and made again at its name with the
    // same size, even one that got the freed inode number back (as on ext4), is another file,
    // found before the install or after the rename that took it in, and never installed as the
    // save's.
    void stagedFileMadeAgain_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<bool>("betweenLookAndRename"); // false: before the install
        addRowForEachTarget("before the install", false);
        addRowForEachTarget("between the install's last look and the rename", true);
    }

    void stagedFileMadeAgain()
    {
        QFETCH(bool, newFolder);
        QFETCH(bool, betweenLookAndRename);
        QTemporaryDir temp;
        const QString folder = twoChannelTarget(temp, newFolder);
        QVERIFY(!folder.isEmpty());
        static QString s_staged;
        static bool s_armed;
        static quint64 s_inodeBefore;
        static quint64 s_inodeAfter;
        s_staged = (newFolder ? KyCaptureSave::StagingFolderBeside(folder) : KyCaptureSave::StagingFolderIn(folder))
                   + QStringLiteral("/X-Green.tif");
        s_armed = false;
        s_inodeBefore = s_inodeAfter = 0;
        // Removed, and made again with other bytes of the same size.
        static const auto madeAgain = [] {
            s_inodeBefore = platform::fileInode(s_staged);
            QFile::remove(s_staged);
            kytest::writeBytes(s_staged, "bad");
            s_inodeAfter = platform::fileInode(s_staged);
        };
        KyCaptureSave save(folder, newFolder ? KyCaptureSave::kNewFolderOnly : KyCaptureSave::kFolderOrNew);
        QCOMPARE(save.start(), KyCaptureSave::kStarted);
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
        QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Green.tif"), "new"));
        if (!betweenLookAndRename)
            madeAgain();
        // Or right after the install has looked at the staged name, once the journal is committed
        // (or the new folder is about to take its name).
        const KyCaptureSave::StepHook previousStep = KyCaptureSave::SetStepHook(
            !betweenLookAndRename ? KyCaptureSave::StepHook(nullptr) : [](KyCaptureSave::Step inStep, const QString &) {
                if (inStep == KyCaptureSave::kStep_Journal || inStep == KyCaptureSave::kStep_FolderRename)
                    s_armed = true;
            });
        // The file made again shows the number of the one it replaced, as ext4 mostly gives it, so
        // that no row depends on where the file system puts it.
        const platform::FolderHandle::StatCall previousStat =
            platform::FolderHandle::SetStatCall([](int inFolder, const char *inName, struct stat *outStatus, int inFlags) {
                const int looked = ::fstatat(inFolder, inName, outStatus, inFlags);
                if (s_armed && std::strcmp(inName, "X-Green.tif") == 0) {
                    s_armed = false;
                    madeAgain();
                }
                if (looked == 0 && s_inodeAfter != 0 && quint64(outStatus->st_ino) == s_inodeAfter)
                    outStatus->st_ino = ino_t(s_inodeBefore);
                return looked;
            });
        const auto restore = qScopeGuard([previousStep, previousStat] {
            KyCaptureSave::SetStepHook(previousStep);
            platform::FolderHandle::SetStatCall(previousStat);
        });
        const bool installed = save.install();
        KyCaptureSave::SetStepHook(previousStep);
        platform::FolderHandle::SetStatCall(previousStat);

        QVERIFY(s_inodeAfter != 0);
        QVERIFY(!installed);
        const QMap<QString, QByteArray> files = visibleFiles(folder);
        QVERIFY2(files.value(QStringLiteral("X-Green.tif")) != "bad", "the file made again was installed");
        if (newFolder) {
            QVERIFY(!QFileInfo::exists(folder));
            return;
        }
        if (!betweenLookAndRename) {
            QCOMPARE(files, (QMap<QString, QByteArray>{{QStringLiteral("X-Blue.tif"), "old"},
                                                       {QStringLiteral("X-Green.tif"), "old"}}));
            return;
        }
        // Taken back after its rename: the journal stays, and the next open says the save is unfinished.
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + KySaveJournal::kFileName));
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Unfinished);
        QVERIFY(!visibleFiles(folder).values().contains("bad"));
    }

    // A writer that answers true staged nothing unless the save holds the file it wrote, with the
    // digest of its bytes: the install could not put it in place, and a save that went on would go
    // in without it. The file counts as failed, and the save given up leaves everything as it was.
    void writerThatLeftNoStagedFile_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<bool>("committed"); // the writer committed its file, without a digest
        addRowForEachTarget("a file committed without its digest", true);
        addRowForEachTarget("nothing written", false);
    }

    void writerThatLeftNoStagedFile()
    {
        QFETCH(bool, newFolder);
        QFETCH(bool, committed);
        QTemporaryDir temp;
        const QString folder = twoChannelTarget(temp, newFolder);
        QVERIFY(!folder.isEmpty());
        const QStringList before = kytest::treeOf(temp.path());
        {
            KyCaptureSave save(folder, newFolder ? KyCaptureSave::kNewFolderOnly : KyCaptureSave::kFolderOrNew);
            QCOMPARE(save.start(), KyCaptureSave::kStarted);
            QVERIFY(kytest::stageBytes(save, folder + QStringLiteral("/X-Blue.tif"), "new"));
            const KyCaptureSave::Writer wroteNoStagedFile = [committed](KySafeFile::Replacement &ioFile) {
                return !committed || (ioFile.open() && ioFile.file().write("new") == 3 && ioFile.commit("test"));
            };
            const bool staged = save.stageFile(folder + QStringLiteral("/X-Green.tif"), wroteNoStagedFile);
            QVERIFY(!staged);
            save.drop();
        }
        QCOMPARE(kytest::treeOf(temp.path()), before);
        if (!newFolder)
            QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("X-Blue.tif"), "old"},
                                                                      {QStringLiteral("X-Green.tif"), "old"}}));
    }

    // Each staged file is held open from its write until its rename, a descriptor each: a save
    // that runs out of descriptors (EMFILE) fails at whichever step finds none, as a failed write
    // does, and nothing of it goes in: the capture stays as it was, no folder takes the new name,
    // and what the save left goes at the next open. Allowed ever more descriptors, from none, the
    // first save that goes through holds every file of the new analysis.
    void saveOutOfDescriptors_data()
    {
        QTest::addColumn<bool>("newFolder");
        addRowForEachTarget("");
    }

    void saveOutOfDescriptors()
    {
        QFETCH(bool, newFolder);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("out/copy_Fl"));
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("out"))));
        const QString target = newFolder ? copy + QStringLiteral("/copy_Fl") : QStringLiteral("-");
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        const auto kindsOf = [](const QString &inFolder) {
            // The names without the folder's own before them: a copy's are those of the capture.
            const QString name = QFileInfo(inFolder).fileName();
            QStringList kinds;
            for (const QString &file : visibleFiles(inFolder).keys())
                kinds << (file.startsWith(name) ? file.mid(name.size()) : file);
            return kinds;
        };
        const QMap<QString, QByteArray> visibleBefore = visibleFiles(folder);
        const QStringList kindsBefore = kindsOf(folder);

        // Far more than a save needs: the sweep ends at the first allowance that is enough.
        constexpr int kMostFiles = 64;
        int enough = -1;
        QList<int> errors;
        QList<int> results;
        for (int files = 0; files <= kMostFiles && enough < 0; ++files) {
            const ProbeRun run = runProbe(folder, target, kNew, 3, QStringLiteral("files:%1").arg(files));
            const QStringList lines = run.out.split(QLatin1Char('\n'));
            QVERIFY2(!run.killed && lines.size() == 2 && lines.at(0).startsWith(QLatin1String("error "))
                         && lines.at(1).startsWith(QLatin1String("result ")),
                     qPrintable(run.out));
            const int result = lines.at(1).section(QLatin1Char(' '), 1).toInt();
            if (result == 0) {
                enough = files;
                break;
            }
            errors << lines.at(0).section(QLatin1Char(' '), 1).toInt();
            results << result;
            const QByteArray at = QStringLiteral("%1 more descriptors, result %2").arg(files).arg(result).toLocal8Bit();
            QVERIFY2(!QFileInfo::exists(copy) && !QFileInfo(copy).isSymLink(), at.constData());
            QVERIFY2(visibleFiles(folder) == visibleBefore, at.constData());
            QVERIFY2(KyCaptureSave::Recover(folder) == KyCaptureSave::kRecovery_Clean, at.constData());
            QVERIFY2(KyCaptureSave::Recover(copy) == KyCaptureSave::kRecovery_Clean, at.constData());
            const QStringList leftovers = leftoversIn(temp.path());
            QVERIFY2(leftovers.isEmpty(),
                     qPrintable(QString::fromLocal8Bit(at) + QStringLiteral(": ") + leftovers.join(QLatin1Char(' '))));
            QVERIFY2(kytest::filesBelow(folder) == before, at.constData());
        }
        QVERIFY2(enough > 0, qPrintable(QStringLiteral("enough: %1").arg(enough)));
        // What each failed save returned and the reason it noted, by the descriptors it had.
        QStringList failed;
        for (qsizetype i = 0; i < errors.size(); ++i)
            failed << QStringLiteral("%1: %2/%3").arg(i).arg(results.at(i)).arg(errors.at(i));
        qInfo().noquote() << QStringLiteral("saved with %1 more descriptors; before (result/errno): %2")
                                 .arg(enough)
                                 .arg(failed.join(QStringLiteral(", ")));
        // Each failure is told: out of descriptors, or (with none to spare at all) a capture lock that
        // cannot be taken, which has its own reason (KyCaptureSave::lockError).
        for (qsizetype i = 0; i < errors.size(); ++i)
            QVERIFY2(errors.at(i) == EMFILE || results.at(i) == KyDocument::kSaveLockFailed,
                     qPrintable(failed.join(QStringLiteral(", "))));
        QVERIFY2(errors.contains(EMFILE), qPrintable(failed.join(QStringLiteral(", "))));

        // Every file the capture had, each of the new analysis.
        const QString saved = newFolder ? copy : folder;
        QCOMPARE(kindsOf(saved), kindsBefore);
        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(saved));
        QVERIFY(reopened);
        QCOMPARE(reopened->ValidImageCount(), 3);
        QCOMPARE(reopened->Comment(), kNew);
        QCOMPARE(reopened->LaneFrame().laneCount(), 3);
        const QStringList comments = commentsIn(saved);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(temp.path()), QStringList());
    }
};

KY_TEST_MAIN_WITH(QGuiApplication, TestKyCaptureSaveObstacles)
#include "tst_kycapturesaveobstacles.moc"
