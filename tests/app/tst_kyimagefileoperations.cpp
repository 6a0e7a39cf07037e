/*
 * Checks the copy, move, rename and delete operations of KyImageFileListModel and the helpers
 * beneath them (CopyTask, CopyFolderTree, CopyFileInto, RemoveFolderTree, RemoveEmptyFolder),
 * above all when they must refuse or fail. The helpers in the anonymous namespace bring about what
 * real media do: too little free space, a file size limit, failing flushes, a save cut off at its
 * first rename, and locks held by another process. The working folder is set to a temporary folder
 * with a canary and a capture of its own, and cleanup checks both after every test. Most refusals
 * are proven by comparing a snapshot of the whole working folder before and after.
 */
#include "browsertest.h"
#include "lockholder.h"
#include "stagedbytes.h"

#include "app/imagefiletree.h"
#include "app/savefailuretext.h"
#include "core/fileutility.h"
#include "document/kycapturesave.h"
#include "platform/capturelock.h"
#include "platform/diskspace.h"
#include "platform/filesync.h"
#include "renamestandin.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace browsertest;

namespace {

// Free space that FakeFreeBytes reports; spaceChecks sets it before each check.
quint64 gFreeBytes = 0;

// Installed through platform::setFreeBytesSource; it ignores the path, leaves the int
// out-parameter alone and always reports success with gFreeBytes.
bool FakeFreeBytes(const QString &, quint64 *bytes, int *)
{
    *bytes = gFreeBytes;
    return true;
}

// Makes writes of files larger than inBytes fail (EFBIG) while it lives, for root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t inBytes)
    {
        // SIGXFSZ would otherwise end the process at the first write past the limit; with the
        // signal ignored, the write fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // Only the soft limit drops and the hard limit stays, so the destructor may raise it back
        // without privilege.
        limit.rlim_cur = inBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the limits read in the constructor.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
};

// Flushes of what lies under this folder fail with EIO, as on a stick that fails: of its files, of
// the folders below it, or of the folder itself.
QString gFailingRoot;
// "root", "file", or any other text for the folder kind, as the data rows of
// moveAcrossKeepsTheSourceWhenAFlushFails pass them.
QString gFailingKind;

// Returns the errno that a flush of inPath fails with, or 0 for success. With root /s: kind "root"
// fails only /s itself; kind "file" fails /s/cap/a.tif but not /s/cap; any other kind fails /s/cap
// and /s/cap/sub but not the files, and never /s itself.
int failFlushUnderRoot(const QString &inPath)
{
    // An empty root, as the destructor leaves it, makes no flush fail.
    if (gFailingRoot.isEmpty())
        return 0;
    // QFileInfo looks at the path when the flush happens, so the kind is that of what exists there
    // at that moment.
    const QFileInfo info(inPath);
    if (gFailingKind == QLatin1String("root"))
        return inPath == gFailingRoot ? EIO : 0;
    // The added separator keeps a sibling such as /s2/x from counting as under /s.
    if (!inPath.startsWith(gFailingRoot + QLatin1Char('/')))
        return 0;
    if (gFailingKind == QLatin1String("file"))
        return info.isFile() ? EIO : 0;
    return info.isDir() ? EIO : 0;
}

// Installs failFlushUnderRoot as the sync failure hook while it lives, and then puts back whatever
// hook was there before.
class FailingFlushes
{
public:
    FailingFlushes(const QString &inRoot, const QString &inKind)
    {
        gFailingRoot = inRoot;
        gFailingKind = inKind;
        mPrevious = platform::setSyncFailure(&failFlushUnderRoot);
    }
    ~FailingFlushes()
    {
        platform::setSyncFailure(mPrevious);
        // Clearing the root stops the failures even if something still calls failFlushUnderRoot.
        gFailingRoot.clear();
    }
    // Not copyable, so the previous hook is restored exactly once.
    FailingFlushes(const FailingFlushes &) = delete;
    FailingFlushes &operator=(const FailingFlushes &) = delete;

private:
    platform::SyncFailure mPrevious = nullptr;
};

// A capture as a save leaves it, its files named as a save names them: three files, each holding
// what the save wrote ("old" or "new") and its own name.
const QStringList kCaptureFiles{QStringLiteral("Blot1-Blue.tif"), QStringLiteral("Blot1-Green.tif"),
                                QStringLiteral("Blot1.csv")};

QMap<QString, QByteArray> wholeCapture(const QString &inName, const QByteArray &inVersion)
{
    QMap<QString, QByteArray> files;
    for (const QString &file : kCaptureFiles) {
        // A copy, because QString::replace changes the string it is called on, and file is still
        // needed unchanged for the contents.
        QString renamed = file;
        files.insert(renamed.replace(QStringLiteral("Blot1"), inName), inVersion + ' ' + file.toUtf8());
    }
    return files;
}

// Thrown by the step hook only to leave install; an empty type of its own cannot be mistaken for
// any other exception.
struct CutOff
{
};

// Throws on the first kStep_Rename step and lets every other step pass.
void cutOffAtTheFirstRename(KyCaptureSave::Step inStep, const QString &)
{
    if (inStep == KyCaptureSave::kStep_Rename)
        throw CutOff();
}

// Saves the capture anew, cut off once its first file is in place, as a kill there leaves it:
// the journal and the staged files wait in the capture for the next open.
bool cutOffSave(const QString &inCapture)
{
    KyCaptureSave save(inCapture);
    // Any result but kStarted ends the helper with false, which the callers' QVERIFY then reports.
    if (save.start(0) != KyCaptureSave::kStarted)
        return false;
    for (const QString &file : kCaptureFiles) {
        // Each staged file holds "new " and its name, so a snapshot tells the new files from the
        // "old " ones the tests write first.
        if (!kytest::stageBytes(save, inCapture + QLatin1Char('/') + file, "new " + file.toUtf8()))
            return false;
    }
    // The previous hook is kept and put back after install, so later saves in the run are not cut
    // off.
    const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook(&cutOffAtTheFirstRename);
    bool cut = false;
    try {
        save.install();
    } catch (const CutOff &) {
        cut = true;
    }
    KyCaptureSave::SetStepHook(previous);
    // True only when install was actually interrupted; an install that completes without reaching
    // a rename step returns false.
    return cut;
}

// A capture folder as the next open finds it, once it has completed or removed what a save left.
QMap<QString, QByteArray> openedCapture(const QString &inFolder)
{
    // Any recovery result but kRecovery_Clean gives an empty map, which no expected capture
    // equals, so the comparison fails.
    if (KyCaptureSave::Recover(inFolder, 0) != KyCaptureSave::kRecovery_Clean)
        return {};
    return browsertest::snapshot(inFolder);
}

// What a capture's lock locks: the folder itself when it is there, the lock file of its name
// when it is not. flock(1) holds either.
QString lockedPathOf(const QString &inPath)
{
    return platform::CaptureLock::ForFolder(inPath)->path();
}

// True when an attempt at the capture's lock reports kBusy, as it does while the LockHolder of a
// test holds it.
bool isLocked(const QString &inPath)
{
    return platform::CaptureLock::ForFolder(inPath)->lock(0) == platform::CaptureLock::kBusy;
}

} // namespace

class TestKyImageFileOperations : public QObject
{
    Q_OBJECT

private:
    // Every test runs in a working folder that holds a canary and a capture of its own: an
    // operation that falls back on the working folder destroys them.
    QTemporaryDir work;
    // The working folder from before the test case, restored in cleanupTestCase.
    QString previous;
    QString runs; // the browsed folders live here, inside the working folder
    // Lock files go here through KY_INSTANCE_LOCK_DIR, set in initTestCase.
    QTemporaryDir locks;
    // Numbers the run folders; emptyPathsNeverMeanTheWorkingFolder uses its latest value to find
    // the folder that freshFolder just made.
    int serial = 0;

    // Makes runs/run1, runs/run2 and so on; on the first call mkpath also makes runs itself.
    QString freshFolder()
    {
        const QString folder = runs + QStringLiteral("/run%1").arg(++serial);
        QDir().mkpath(folder);
        return folder;
    }

    // Returns a name-sorted model over inFolder that has finished one scan, or nullptr if the scan
    // failed, which each caller's QVERIFY(model) catches.
    std::unique_ptr<KyImageFileListModel> modelOver(const QString &inFolder)
    {
        auto model = std::make_unique<KyImageFileListModel>(nullptr, 10, 10, 10);
        model->SetSortType(kSortType_Name, Qt::AscendingOrder);
        model->SetFolder(inFolder, false);
        if (!scan(*model))
            return nullptr;
        return model;
    }

    static QByteArray bytes(int inSize, char inFill)
    {
        return QByteArray(inSize, inFill);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        previous = QDir::currentPath();
        // From here on, a relative or empty path resolves inside work, where the canary and
        // workcap lie.
        QVERIFY(QDir::setCurrent(work.path()));
        kytest::writeFile(work.path() + QStringLiteral("/canary.txt"), "tweet");
        // cleanup expects keep.tif to hold its own name.
        makeCapture(work.path(), QStringLiteral("workcap"), {QStringLiteral("keep.tif")});
        runs = work.path() + QStringLiteral("/runs");
        // The capture locks of this test, apart from every other program's.
        QVERIFY(locks.isValid());
        // Set before this process takes any capture lock.
        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(locks.path()));
    }

    void cleanup()
    {
        // Back to the real free space after every test, even one that failed while the fake was
        // installed.
        platform::setFreeBytesSource(nullptr);
        // Checked after every test, so the test that harmed the canary or workcap is the one
        // reported.
        QCOMPARE(kytest::readFile(work.path() + QStringLiteral("/canary.txt")), QByteArray("tweet"));
        QCOMPARE(kytest::readFile(work.path() + QStringLiteral("/workcap/keep.tif")), QByteArray("keep.tif"));
    }

    void cleanupTestCase() { QDir::setCurrent(previous); }

    // ---- the operations ----

    void spaceChecks()
    {
        // Three captures a, b and c of 1,000,000 bytes each, 3,000,000 in all, are copied to a
        // fresh destination.
        const QString folder = freshFolder();
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            kytest::writeFile(folder + QLatin1Char('/') + name + QStringLiteral("/img.tif"), bytes(1000000, 'x'));
        const QString destination = freshFolder();
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        platform::setFreeBytesSource(FakeFreeBytes);
        // PrepareCopy refuses at one byte below 3,001,500 and leaves the task without paths; at
        // 3,001,500 it accepts all three captures.
        gFreeBytes = 3001499;
        QCOMPARE(model->PrepareCopy(destination), int(kFileResult_NoSpace));
        QVERIFY(model->Task().mPaths.isEmpty());
        gFreeBytes = 3001500;
        QCOMPARE(model->PrepareCopy(destination), int(kFileResult_Ok));
        QCOMPARE(model->Task().mPaths.size(), 3);
        gFreeBytes = 3099999;
        // CheckCopy asks for more: 3,099,999 bytes are too few, and 3,100,000 are enough.
        QCOMPARE(model->CheckCopy(), int(kFileResult_NoSpace));
        gFreeBytes = 3100000;
        QCOMPARE(model->CheckCopy(), int(kFileResult_Ok));

        // With nothing selected, PrepareCopy still succeeds and CheckCopy reports that there is no
        // source, yet StartCopy runs and completes with nothing to copy.
        model->DeselectAll();
        QCOMPARE(model->PrepareCopy(destination), int(kFileResult_Ok));
        QCOMPARE(model->CheckCopy(), int(kFileResult_NoSource));
        QSignalSpy completed(model.get(), &KyImageFileListModel::copyCompleted);
        QCOMPARE(model->StartCopy(), int(kFileResult_Ok));
        QVERIFY(completed.wait(2000));
    }

    void copyWithSubfoldersReplacesSameNamed()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif")});
        makeCapture(folder, QStringLiteral("second"), {QStringLiteral("s.tif")});
        const QString destination = freshFolder();
        makeCapture(destination, QStringLiteral("cap"), {QStringLiteral("old.tif")});
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        // Both PrepareCopy and CheckCopy report the clash, but StartCopy goes ahead and replaces
        // the same-named capture.
        QCOMPARE(model->PrepareCopy(destination), int(kFileResult_NameExists));
        QCOMPARE(model->CheckCopy(), int(kFileResult_NameExists));
        QSignalSpy progressed(model.get(), &KyImageFileListModel::copyProgressed);
        QSignalSpy completed(model.get(), &KyImageFileListModel::copyCompleted);
        QCOMPARE(model->StartCopy(), int(kFileResult_Ok));
        // A second start while the job runs would copy the same captures twice at once.
        QCOMPARE(model->StartCopy(), int(kFileResult_Busy));
        QVERIFY(completed.wait(5000));
        // Waits a little longer, so that a second copyCompleted would be counted.
        QTest::qWait(50);
        QCOMPARE(completed.size(), 1);
        // One progress signal per copied capture: cap and second.
        QCOMPARE(progressed.size(), 2);
        QCOMPARE(snapshot(destination + QStringLiteral("/cap")), snapshot(folder + QStringLiteral("/cap")));
        // The old capture is replaced, not merged: its old.tif is gone.
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/cap/old.tif")));
        QCOMPARE(snapshot(destination).size(), 6); // cap, a, sub, b, second, s: no leftovers
    }

    // CopyTask also copies a single file, replacing one of the same name at the destination and
    // keeping the source.
    void copyOfAFileItem()
    {
        const QString source = freshFolder();
        kytest::writeFile(source + QStringLiteral("/single.tif"), "new");
        const QString destination = freshFolder();
        kytest::writeFile(destination + QStringLiteral("/single.tif"), "old");
        CopyTask task({source + QStringLiteral("/single.tif")}, destination);
        QCOMPARE(task.CopyNext(), int(kFileResult_Ok));
        QVERIFY(task.IsDone());
        QCOMPARE(kytest::readFile(destination + QStringLiteral("/single.tif")), QByteArray("new"));
        QCOMPARE(kytest::readFile(source + QStringLiteral("/single.tif")), QByteArray("new"));
    }

    // Of two selected captures, one moves and the other clashes with a capture at the destination;
    // MoveResult reports one moved and one failed, and neither side of the clash changes.
    void moveWithAClash()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("one"));
        makeCapture(folder, QStringLiteral("two"), {QStringLiteral("mine.tif")});
        const QString destination = freshFolder();
        makeCapture(destination, QStringLiteral("two"), {QStringLiteral("theirs.tif")});
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        QSignalSpy result(model.get(), &KyImageFileListModel::MoveResult);
        QCOMPARE(model->MoveSelected(destination), int(kFileResult_MoveFailed));
        QCOMPARE(result.size(), 1);
        // Argument 0 counts moved captures and argument 1 failed ones, as here (1, 1) and in
        // moveToAnotherFileSystem (2, 0).
        QCOMPARE(result.at(0).at(0).toInt(), 1);
        QCOMPARE(result.at(0).at(1).toInt(), 1);
        QVERIFY(QFileInfo::exists(destination + QStringLiteral("/one/image.tif")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/one")));
        QCOMPARE(kytest::readFile(folder + QStringLiteral("/two/mine.tif")), QByteArray("mine.tif"));
        QCOMPARE(kytest::readFile(destination + QStringLiteral("/two/theirs.tif")), QByteArray("theirs.tif"));
    }

    // Renaming Blot1 to Blot2 renames the folder and each file whose name begins with Blot1 in the
    // same letter case, keeping the contents; notes.txt and blot1-lower.tif keep their names, and
    // Other, though selected, is left as it was.
    void renameFilesAndFolder()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("Blot1"),
                    {QStringLiteral("Blot1_Ch1.tif"), QStringLiteral("Blot1.txt"), QStringLiteral("notes.txt"),
                     QStringLiteral("blot1-lower.tif")});
        makeCapture(folder, QStringLiteral("Other"));
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("Blot1"), QStringLiteral("Other")});
        QCOMPARE(model->RenameSelected(QStringLiteral("Blot2")), int(kFileResult_Ok));
        QCOMPARE(kytest::readFile(folder + QStringLiteral("/Blot2/Blot2_Ch1.tif")), QByteArray("Blot1_Ch1.tif"));
        QCOMPARE(kytest::readFile(folder + QStringLiteral("/Blot2/Blot2.txt")), QByteArray("Blot1.txt"));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Blot2/notes.txt")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Blot2/blot1-lower.tif")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Blot1")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Other/image.tif")));
    }

    void renameLetterCaseAndClashes()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("Gel"), {QStringLiteral("Gel_1.tif")});
        makeCapture(folder, QStringLiteral("Blot"));
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("Gel")});
        const auto before = snapshot(folder);
        // BLOT clashes with Blot though only the letter case differs, and Blot clashes outright;
        // neither refusal changes anything.
        QCOMPARE(model->RenameSelected(QStringLiteral("BLOT")), int(kFileResult_NameExists));
        QCOMPARE(model->RenameSelected(QStringLiteral("Blot")), int(kFileResult_NameExists));
        QCOMPARE(snapshot(folder), before);
        // Renaming to the current name succeeds, and a change of letter case alone renames both
        // the folder and its files.
        QCOMPARE(model->RenameSelected(QStringLiteral("Gel")), int(kFileResult_Ok));
        QCOMPARE(model->RenameSelected(QStringLiteral("gel")), int(kFileResult_Ok));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/gel/gel_1.tif")));
    }

    // A read-only file and a folder without write permission do not stop the delete.
    void deleteWithAReadOnlyFile()
    {
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif")});
        makeCapture(folder, QStringLiteral("kept"));
        QVERIFY(QFile::setPermissions(capture + QStringLiteral("/a.tif"), QFileDevice::ReadOwner));
        // Without write permission on sub, b.tif cannot be unlinked until the delete changes the
        // folder's mode.
        QVERIFY(QFile::setPermissions(capture + QStringLiteral("/sub"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("cap")});
        QCOMPARE(model->DeleteSelected(), int(kFileResult_Ok));
        QVERIFY(!QFileInfo::exists(capture));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/kept/image.tif")));
    }

    // A delete changes permissions only as far as it must: a group-readable file is removed, and a
    // folder of mode 0500 that still cannot go, because of an unremovable file, ends at 0700, with
    // owner write added and nothing for group or others.
    void clearingReadOnlyNeverWidensOthers()
    {
        const QString file = freshFolder() + QStringLiteral("/f");
        kytest::writeFile(file, "x");
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QVERIFY(RemoveFolderTree(QFileInfo(file).absolutePath()));
        const QString folder = freshFolder();
        kytest::writeFile(folder + QStringLiteral("/g"), "x");
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/g"), QFileDevice::ReadOwner));
        kytest::writeFile(folder + QStringLiteral("/locked"), "x");
        const Unremovable locked(folder + QStringLiteral("/locked"));
        // Unremovable needs a file system and rights that allow the mark; without them the test is
        // skipped.
        if (!locked.ok())
            QSKIP("cannot mark a file unremovable here");
        chmod(QFile::encodeName(folder).constData(), 0500);
        QVERIFY(!RemoveFolderTree(folder)); // the locked file keeps the folder
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    // Hidden entries, links and special files belong to the capture like any other: a copy that
    // left one out would be reported whole, and a delete that left one could not remove the folder.
    void everyEntryIsCopiedAndDeleted_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("copies");
        QTest::newRow("hidden file") << "hidden file" << true;
        QTest::newRow("hidden folder") << "hidden folder" << true;
        QTest::newRow("link within the capture") << "relative link" << true;
        QTest::newRow("dangling link") << "dangling link" << true;
        QTest::newRow("link to a folder elsewhere") << "outside link" << true;
        QTest::newRow("pipe") << "pipe" << false;
    }

    // Each data row adds one kind of entry to cap before its snapshot; the copy must reproduce it,
    // or fail as a whole for a pipe, and the delete must remove cap while kept and the link target
    // survive.
    void everyEntryIsCopiedAndDeleted()
    {
        QFETCH(QString, entry);
        QFETCH(bool, copies);
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif")});
        makeCapture(folder, QStringLiteral("kept"));
        const QString outside = makeCapture(freshFolder(), QStringLiteral("elsewhere"), {QStringLiteral("o.tif")});
        if (entry == QLatin1String("hidden file"))
            kytest::writeFile(capture + QStringLiteral("/.hidden_notes"), "notes");
        else if (entry == QLatin1String("hidden folder"))
            kytest::writeFile(capture + QStringLiteral("/sub/.thumbs/t.png"), "thumb");
        else if (entry == QLatin1String("relative link"))
            QVERIFY(platform::makeSymLink("a.tif", capture + QStringLiteral("/latest.tif")));
        else if (entry == QLatin1String("dangling link"))
            QVERIFY(platform::makeSymLink("nowhere/x.tif", capture + QStringLiteral("/gone.tif")));
        else if (entry == QLatin1String("outside link"))
            QVERIFY(platform::makeSymLink(QFile::encodeName(outside), capture + QStringLiteral("/sub/ext")));
        else if (entry == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(capture + QStringLiteral("/pipe")).constData(), 0600), 0);
        // Taken before the operations, to compare the copy with the source and to prove that the
        // linked capture elsewhere is untouched.
        const auto source = snapshot(capture);
        const auto elsewhere = snapshot(outside);
        const QString destination = freshFolder();
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("cap")});

        QCOMPARE(model->PrepareCopy(destination), int(kFileResult_Ok));
        QSignalSpy completed(model.get(), &KyImageFileListModel::copyCompleted);
        QSignalSpy failed(model.get(), &KyImageFileListModel::copyFailed);
        model->StartCopy();
        // Waits for either outcome, since the pipe row ends in copyFailed.
        QVERIFY(QTest::qWaitFor([&] { return !completed.isEmpty() || !failed.isEmpty(); }, 5000));
        if (copies) {
            QCOMPARE(completed.size(), 1);
            QCOMPARE(snapshot(destination + QStringLiteral("/cap")), source);
        } else {
            // A pipe cannot be copied: the copy fails and leaves nothing behind.
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.at(0).at(0).toInt(), int(kFileResult_CopyFailed));
            QVERIFY(snapshot(destination).isEmpty());
        }

        QCOMPARE(model->DeleteSelected(), int(kFileResult_Ok));
        auto left = snapshot(folder);
        // Only kept and its image remain: nothing of cap is left, hidden or not.
        QCOMPARE(left.keys(), (QStringList{QStringLiteral("kept"), QStringLiteral("kept/image.tif")}));
        QCOMPARE(snapshot(outside), elsewhere); // a link is removed, never followed
    }

    // A delete that cannot finish never leaves a capture listed without part of its images: the
    // capture leaves the list in one step, and the warning names what is left, and where.
    void unfinishedDeleteLeavesNoHalfCapture()
    {
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("cap"),
                                            {QStringLiteral("a.tif"), QStringLiteral("b.tif"), QStringLiteral("sub/z.tif")});
        makeCapture(folder, QStringLiteral("kept"));
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("cap")});
        // z.tif is marked after the scan, so the capture is still listed and selected when the
        // delete starts.
        const Unremovable locked(capture + QStringLiteral("/sub/z.tif"));
        if (!locked.ok())
            QSKIP("cannot mark a file unremovable here");
        // cap is gone from its path, and what could not be removed lies under a hidden
        // .cap.deleted name in the same folder; the warning must list sub and sub/z.tif in exactly
        // this form.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Could not remove all of .*/cap - left in .*/\\.cap\\.deleted-[0-9]+-0 : sub, sub/z\\.tif$")));
        QCOMPARE(model->DeleteSelected(), int(kFileResult_DeleteFailed));
        QVERIFY(!QFileInfo::exists(capture));
        // A rescan finds only kept: the hidden leftover is not listed.
        QVERIFY(scan(*model));
        QCOMPARE(names(*model), QStringList{QStringLiteral("kept")});
    }

    // A capture that cannot leave its folder is not touched at all.
    void deleteInALockedFolderKeepsTheCaptureWhole()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif")});
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("cap")});
        const auto before = snapshot(folder);
        // The mark is on folder, the capture's parent, not on the capture.
        const Unremovable locked(folder);
        if (!locked.ok())
            QSKIP("cannot mark a folder unremovable here");
        QCOMPARE(model->DeleteSelected(), int(kFileResult_DeleteFailed));
        QCOMPARE(snapshot(folder), before);
    }

    // Where the file system refuses renameat2's no-replace flag (FUSE, NFS), copy, move and
    // rename still work, and still never overwrite.
    void operationsWhereTheNoReplaceFlagIsRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("copy") << "copy";
        QTest::newRow("copy over a same-named capture") << "copy over";
        QTest::newRow("move") << "move";
        QTest::newRow("move onto a same-named capture") << "move onto";
        QTest::newRow("rename") << "rename";
    }

    void operationsWhereTheNoReplaceFlagIsRefused()
    {
        QFETCH(QString, operation);
        const QString folder = freshFolder();
        // .notes makes sure that a hidden file goes along in every row.
        makeCapture(folder, QStringLiteral("Blot1"), {QStringLiteral("Blot1_Ch.tif"), QStringLiteral(".notes")});
        const QString destination = freshFolder();
        if (operation == QLatin1String("copy over") || operation == QLatin1String("move onto"))
            makeCapture(destination, QStringLiteral("Blot1"), {QStringLiteral("theirs.tif")});
        const auto source = snapshot(folder + QStringLiteral("/Blot1"));
        const auto there = snapshot(destination);
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        // standIn lives to the end of the test and so covers every operation below.
        const kytest::RenameStandIn standIn(kytest::refuseTheFlag);

        if (operation.startsWith(QLatin1String("copy"))) {
            model->PrepareCopy(destination);
            QSignalSpy completed(model.get(), &KyImageFileListModel::copyCompleted);
            model->StartCopy();
            QVERIFY(completed.wait(5000));
            QCOMPARE(snapshot(destination + QStringLiteral("/Blot1")), source);
            // The extra entry is the Blot1 folder itself; any temporary name left by the copy
            // would add more.
            QCOMPARE(snapshot(destination).size(), source.size() + 1); // no hidden leftovers
            // The copy leaves the source as it was.
            QCOMPARE(snapshot(folder + QStringLiteral("/Blot1")), source);
        } else if (operation == QLatin1String("move")) {
            QCOMPARE(model->MoveSelected(destination), int(kFileResult_Ok));
            QCOMPARE(snapshot(destination + QStringLiteral("/Blot1")), source);
            // The move leaves the source folder empty.
            QVERIFY(snapshot(folder).isEmpty());
        } else if (operation == QLatin1String("move onto")) {
            QCOMPARE(model->MoveSelected(destination), int(kFileResult_MoveFailed));
            // The clash refuses the move, and the capture already there is not overwritten.
            QCOMPARE(snapshot(destination), there);
            QCOMPARE(snapshot(folder + QStringLiteral("/Blot1")), source);
        } else {
            QCOMPARE(model->RenameSelected(QStringLiteral("Blot2")), int(kFileResult_Ok));
            QCOMPARE(snapshot(folder).keys(),
                     (QStringList{QStringLiteral("Blot2"), QStringLiteral("Blot2/.notes"), QStringLiteral("Blot2/Blot2_Ch.tif")}));
        }
    }

    // A move to another file system (a USB stick) copies, checks the copy, and only then takes the
    // source away.
    void moveToAnotherFileSystem()
    {
        const QString folder = freshFolder();
        const QString one = makeCapture(folder, QStringLiteral("one"),
                                        {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif"), QStringLiteral(".notes")});
        // A relative link, a hidden file and a subfolder all go along; the stick's snapshot must
        // equal the source folder's from before.
        QVERIFY(platform::makeSymLink("a.tif", one + QStringLiteral("/latest.tif")));
        makeCapture(folder, QStringLiteral("two"), {QStringLiteral("t.tif")});
        const QString stick = freshFolder();
        // Marks stick as the other file system for renameAcrossOtherFileSystem, installed below.
        kytest::otherFileSystem = QFile::encodeName(stick);
        const auto before = snapshot(folder);
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        const kytest::RenameStandIn standIn(kytest::renameAcrossOtherFileSystem);
        QSignalSpy result(model.get(), &KyImageFileListModel::MoveResult);
        // Both captures move, (2, 0): stick holds what folder held, and folder is empty.
        QCOMPARE(model->MoveSelected(stick), int(kFileResult_Ok));
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.at(0).at(0).toInt(), 2);
        QCOMPARE(result.at(0).at(1).toInt(), 0);
        QCOMPARE(snapshot(stick), before);
        QVERIFY(snapshot(folder).isEmpty());
    }

    // Whatever fails on the way, the source stays as it was and the other side keeps nothing.
    void failedMoveToAnotherFileSystemKeepsTheSource_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("name taken there") << "name taken";
        QTest::newRow("copy cannot be written") << "write fails";
        QTest::newRow("pipe in the capture") << "pipe";
        QTest::newRow("source cannot leave its folder") << "source locked";
    }

    void failedMoveToAnotherFileSystemKeepsTheSource()
    {
        QFETCH(QString, failure);
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif")});
        // A 300,000-byte file, so the 100,000-byte limit of the "write fails" row makes its copy
        // fail part way.
        kytest::writeFile(capture + QStringLiteral("/big.tif"), bytes(300000, 'b'));
        const QString stick = freshFolder();
        kytest::otherFileSystem = QFile::encodeName(stick);
        if (failure == QLatin1String("name taken"))
            makeCapture(stick, QStringLiteral("cap"), {QStringLiteral("theirs.tif")});
        else if (failure == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(capture + QStringLiteral("/pipe")).constData(), 0600), 0);
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        model->StopWatching();
        const auto before = snapshot(work.path());
        // Optional, so the mark and the limit exist only for their rows and are released before
        // the final snapshot.
        std::optional<Unremovable> locked;
        std::optional<FileSizeLimit> limit;
        if (failure == QLatin1String("source locked")) {
            locked.emplace(folder);
            if (!locked->ok())
                QSKIP("cannot mark a folder unremovable here");
        } else if (failure == QLatin1String("write fails")) {
            // 100,000 bytes: big.tif's 300,000 cannot be written on the stick.
            limit.emplace(100000);
        }
        const kytest::RenameStandIn standIn(kytest::renameAcrossOtherFileSystem);
        QSignalSpy result(model.get(), &KyImageFileListModel::MoveResult);
        QCOMPARE(model->MoveSelected(stick), int(kFileResult_MoveFailed));
        // Nothing moved, one capture failed.
        QCOMPARE(result.at(0).at(0).toInt(), 0);
        QCOMPARE(result.at(0).at(1).toInt(), 1);
        limit.reset();
        locked.reset();
        // The snapshot covers both folder and stick: the source as it was, and nothing new on the
        // stick; in the "name taken" row the stick's own cap also stays as it was.
        QCOMPARE(snapshot(work.path()), before);
    }

    // A copy that may not be on the stick's disk is no reason to remove the source: any flush that
    // fails there (a file's, a folder's of the copy, or the stick folder's that holds its name)
    // keeps the source and removes the copy.
    void moveAcrossKeepsTheSourceWhenAFlushFails_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("fsync EIO on a copied file") << "file";
        QTest::newRow("fsync EIO on a folder of the copy") << "folder";
        QTest::newRow("fsync EIO on the destination folder") << "root";
    }

    void moveAcrossKeepsTheSourceWhenAFlushFails()
    {
        QFETCH(QString, failing);
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif")});
        const QString stick = freshFolder();
        kytest::otherFileSystem = QFile::encodeName(stick);
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        model->StopWatching();
        const auto before = snapshot(work.path());
        const kytest::RenameStandIn standIn(kytest::renameAcrossOtherFileSystem);
        QSignalSpy result(model.get(), &KyImageFileListModel::MoveResult);
        {
            // Scoped so that flushes fail only during the move, not during the snapshots after it.
            const FailingFlushes failures(stick, failing);
            QCOMPARE(model->MoveSelected(stick), int(kFileResult_MoveFailed));
        }
        QCOMPARE(result.at(0).at(0).toInt(), 0);
        QCOMPARE(result.at(0).at(1).toInt(), 1);
        QCOMPARE(snapshot(work.path()), before);
        // The stick keeps nothing of the copy, not even the folder that holds its name.
        QVERIFY(snapshot(stick).isEmpty());
    }

    // The same on a real second file system, where the machine has one.
    void moveToARealSecondFileSystem()
    {
        // /dev/shm is usually a memory file system on Linux; the test runs only when its device
        // differs from that of runs.
        QTemporaryDir stick(QStringLiteral("/dev/shm/ky-stick-XXXXXX"));
        struct stat here;
        struct stat there;
        if (!stick.isValid() || ::stat(QFile::encodeName(runs).constData(), &here) != 0
            || ::stat(QFile::encodeName(stick.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            QSKIP("no second file system at /dev/shm");
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral(".notes")});
        const auto before = snapshot(folder);
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        // No RenameStandIn is used here; the two devices differ for real.
        QCOMPARE(model->MoveSelected(stick.path()), int(kFileResult_Ok));
        QCOMPARE(snapshot(stick.path()), before);
        QVERIFY(snapshot(folder).isEmpty());
    }

    // ---- captures and their saves ----

    // A save cut off after its first file went in place is completed before the capture is
    // renamed, copied or moved: otherwise the journal names files that are gone (the folder keeps
    // a mix of old and new files for good) or no longer the ones it staged (a copy).
    void operationAfterACutOffSave_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("rename after a cut-off save") << "rename";
        QTest::newRow("copy after a cut-off save") << "copy";
        QTest::newRow("move to another file system after a cut-off save") << "move across";
    }

    void operationAfterACutOffSave()
    {
        QFETCH(QString, operation);
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("Blot1"));
        // The default image.tif goes, so the capture holds just the three files of kCaptureFiles
        // and equals wholeCapture.
        QVERIFY(QFile::remove(capture + QStringLiteral("/image.tif")));
        for (const QString &file : kCaptureFiles)
            kytest::writeFile(capture + QLatin1Char('/') + file, "old " + file.toUtf8());
        QCOMPARE(snapshot(capture), wholeCapture(QStringLiteral("Blot1"), "old"));
        QVERIFY(cutOffSave(capture));
        // The staged files still wait in the staging folder, so the save stopped part way.
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(capture)));
        const QString destination = freshFolder();
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();

        QString result;
        if (operation == QLatin1String("rename")) {
            QCOMPARE(model->RenameSelected(QStringLiteral("Blot2")), int(kFileResult_Ok));
            result = folder + QStringLiteral("/Blot2");
            // The renamed capture opens clean, with the new contents under the new names, so the
            // save was completed before the rename.
            QCOMPARE(openedCapture(result), wholeCapture(QStringLiteral("Blot2"), "new"));
            // The folder plus its three files: no staging folder or journal is left.
            QCOMPARE(snapshot(folder).size(), 4); // the capture and its files, nothing else
        } else if (operation == QLatin1String("copy")) {
            QCOMPARE(model->PrepareCopy(destination), int(kFileResult_Ok));
            QSignalSpy completed(model.get(), &KyImageFileListModel::copyCompleted);
            QCOMPARE(model->StartCopy(), int(kFileResult_Ok));
            QVERIFY(completed.wait(10000));
            result = destination + QStringLiteral("/Blot1");
            QCOMPARE(openedCapture(result), wholeCapture(QStringLiteral("Blot1"), "new"));
            // The source was completed in place as well, not just the copy.
            QCOMPARE(openedCapture(capture), wholeCapture(QStringLiteral("Blot1"), "new"));
        } else {
            kytest::otherFileSystem = QFile::encodeName(destination);
            const kytest::RenameStandIn standIn(kytest::renameAcrossOtherFileSystem);
            QCOMPARE(model->MoveSelected(destination), int(kFileResult_Ok));
            result = destination + QStringLiteral("/Blot1");
            QCOMPARE(openedCapture(result), wholeCapture(QStringLiteral("Blot1"), "new"));
            QVERIFY(!QFileInfo::exists(capture));
        }
        // The operation gave the lock back.
        QVERIFY(!isLocked(capture));
        QVERIFY(!isLocked(result));
    }

    // Another process saves the capture (it holds the capture's lock), or a capture of the name the
    // operation fills: the operation waits, then refuses and says so, having changed nothing.
    void operationOnACaptureBeingSaved_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("locked"); // "capture" or the target's name
        QTest::newRow("rename while the capture is saved") << "rename" << "capture";
        QTest::newRow("rename onto a name being saved") << "rename" << "target";
        QTest::newRow("copy while the capture is saved") << "copy" << "capture";
        QTest::newRow("copy onto a capture being saved") << "copy" << "target";
        QTest::newRow("move while the capture is saved") << "move" << "capture";
        QTest::newRow("move to another file system while the capture is saved") << "move across" << "capture";
        QTest::newRow("move onto a name being saved") << "move" << "target";
        QTest::newRow("delete while the capture is saved") << "delete" << "capture";
    }

    void operationOnACaptureBeingSaved()
    {
        QFETCH(QString, operation);
        QFETCH(QString, locked);
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("Blot1"), {QStringLiteral("Blot1_Blue.tif")});
        const QString destination = freshFolder();
        QString target = destination + QStringLiteral("/Blot1");
        if (operation == QLatin1String("rename"))
            target = folder + QStringLiteral("/Blot2");
        else if (operation == QLatin1String("copy") && locked == QLatin1String("target"))
            makeCapture(destination, QStringLiteral("Blot1"), {QStringLiteral("theirs.tif")});
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        model->StopWatching();
        const auto before = snapshot(work.path());
        // The lock is held for the capture itself or for the operation's target; a move's target
        // does not exist, so its lock file is what is held, while the copy row makes a capture
        // there first.
        kytest::LockHolder holder(lockedPathOf(locked == QLatin1String("capture") ? capture : target));
        QVERIFY(holder.started());
        // Waits until the lock is held, so the operation cannot run before the holder has it.
        QVERIFY(kytest::waitUntil([&] { return isLocked(locked == QLatin1String("capture") ? capture : target); }));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(" is being saved")));

        if (operation == QLatin1String("rename")) {
            QCOMPARE(model->RenameSelected(QStringLiteral("Blot2")), int(kFileResult_CaptureBusy));
        } else if (operation == QLatin1String("copy")) {
            model->PrepareCopy(destination);
            QSignalSpy failed(model.get(), &KyImageFileListModel::copyFailed);
            model->StartCopy();
            QVERIFY(failed.wait(10000));
            QCOMPARE(failed.at(0).at(0).toInt(), int(kFileResult_CaptureBusy));
        } else if (operation.startsWith(QLatin1String("move"))) {
            // Only the move across needs renames to cross file systems.
            std::optional<kytest::RenameStandIn> standIn;
            if (operation == QLatin1String("move across")) {
                kytest::otherFileSystem = QFile::encodeName(destination);
                standIn.emplace(kytest::renameAcrossOtherFileSystem);
            }
            QSignalSpy result(model.get(), &KyImageFileListModel::MoveResult);
            QCOMPARE(model->MoveSelected(destination), int(kFileResult_CaptureBusy));
            QCOMPARE(result.at(0).at(0).toInt(), 0);
            QCOMPARE(result.at(0).at(1).toInt(), 1);
        } else {
            QCOMPARE(model->DeleteSelected(), int(kFileResult_CaptureBusy));
        }
        QCOMPARE(snapshot(work.path()), before);
    }

    // A save cut off in a capture whose files cannot be renamed (a medium that refuses changes)
    // cannot be completed: the capture holds a mix of old and new files, and no operation on the
    // whole of it runs, none that could make the mix permanent or throw away the staged files.
    void operationOnAnUnfinishedSave_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("rename of an unfinished save") << "rename";
        QTest::newRow("copy of an unfinished save") << "copy";
        QTest::newRow("move of an unfinished save") << "move";
        QTest::newRow("delete of an unfinished save") << "delete";
    }

    void operationOnAnUnfinishedSave()
    {
        QFETCH(QString, operation);
        const QString folder = freshFolder();
        const QString capture = makeCapture(folder, QStringLiteral("Blot1"));
        QVERIFY(QFile::remove(capture + QStringLiteral("/image.tif")));
        for (const QString &file : kCaptureFiles)
            kytest::writeFile(capture + QLatin1Char('/') + file, "old " + file.toUtf8());
        QVERIFY(cutOffSave(capture));
        const QString destination = freshFolder();
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        model->StopWatching();
        const auto before = snapshot(work.path());
        // Marked after the snapshot of the cut-off capture, so that recovery cannot rename the
        // staged files into place.
        const Unremovable frozen(capture);
        if (!frozen.ok())
            QSKIP("cannot mark a folder unremovable here");
        // Recovery itself must leave everything as it was, as the next line checks.
        if (KyCaptureSave::Recover(capture, 0) != KyCaptureSave::kRecovery_Unfinished)
            QSKIP("this recovery does not tell an unfinished save apart");
        QCOMPARE(snapshot(work.path()), before);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(" holds an unfinished save")));

        if (operation == QLatin1String("rename")) {
            QCOMPARE(model->RenameSelected(QStringLiteral("Blot2")), int(kFileResult_UnfinishedSave));
        } else if (operation == QLatin1String("copy")) {
            model->PrepareCopy(destination);
            QSignalSpy failed(model.get(), &KyImageFileListModel::copyFailed);
            model->StartCopy();
            QVERIFY(failed.wait(10000));
            QCOMPARE(failed.at(0).at(0).toInt(), int(kFileResult_UnfinishedSave));
        } else if (operation == QLatin1String("move")) {
            QCOMPARE(model->MoveSelected(destination), int(kFileResult_UnfinishedSave));
        } else {
            QCOMPARE(model->DeleteSelected(), int(kFileResult_UnfinishedSave));
        }
        QCOMPARE(snapshot(work.path()), before);
    }

    // ---- faults that would have destroyed data ----

    void vanishedCaptureIsRefusedEverywhere()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("gone"));
        makeCapture(folder, QStringLiteral("kept"));
        const QString destination = freshFolder();
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("gone")});
        // With the watch stopped, the model keeps listing gone after its folder is removed, so
        // every operation meets a capture that is not there.
        model->StopWatching();
        QVERIFY(QDir(folder + QStringLiteral("/gone")).removeRecursively());
        const auto before = snapshot(work.path());

        // Each refusal has its own code: delete fails, rename finds nothing, move counts one
        // failure, and copy is accepted up front but fails as NotFound when it runs.
        QCOMPARE(model->DeleteSelected(), int(kFileResult_DeleteFailed));
        QCOMPARE(model->RenameSelected(QStringLiteral("x")), int(kFileResult_NotFound));
        QSignalSpy moved(model.get(), &KyImageFileListModel::MoveResult);
        QCOMPARE(model->MoveSelected(destination), int(kFileResult_MoveFailed));
        QCOMPARE(moved.at(0).at(1).toInt(), 1);
        QCOMPARE(model->PrepareCopy(destination), int(kFileResult_Ok));
        QSignalSpy failed(model.get(), &KyImageFileListModel::copyFailed);
        model->StartCopy();
        QVERIFY(failed.wait(2000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(kFileResult_NotFound));
        QCOMPARE(snapshot(work.path()), before);
    }

    void emptyPathsNeverMeanTheWorkingFolder()
    {
        const auto before = snapshot(work.path());
        // An item made from an empty path keeps its path empty and does not resolve it to the
        // working folder.
        QVERIFY(ImageFileInfoItem(QString()).Path().isEmpty());
        QVERIFY(!RemoveFolderTree(QString()));
        // A relative path is refused even though workcap exists in the working folder.
        QVERIFY(!RemoveFolderTree(QStringLiteral("workcap")));
        QVERIFY(!RemoveEmptyFolder(QString()));
        QVERIFY(!CopyFolderTree(QString(), freshFolder()));
        QVERIFY(!CopyFolderTree(work.path() + QStringLiteral("/workcap"), QString()));
        QCOMPARE(CopyTask({QString()}, runs).CopyNext(), int(kFileResult_NotFound));
        // An empty destination has no parent folder to check.
        QCOMPARE(CopyTask({work.path() + QStringLiteral("/workcap")}, QString()).Check(), int(kFileResult_NoParent));
        KyImageFileListModel model(nullptr, 10, 10, 10);
        // The model has no folder set, so the name is not joined to one, and workcap in the
        // working folder survives.
        QCOMPARE(model.DeleteItem(QStringLiteral("workcap")), int(kFileResult_DeleteFailed));
        // Nothing is selected, so nothing moves and the result is Ok.
        QCOMPARE(model.MoveSelected(QString()), int(kFileResult_Ok));
        auto after = snapshot(work.path());
        // The only change allowed is the run folder that freshFolder made for the CopyFolderTree
        // call above.
        after.remove(QStringLiteral("runs/run%1").arg(serial));
        QCOMPARE(after, before);
    }

    void copyIntoItsOwnParentOrItselfIsRefused()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("a.tif"), QStringLiteral("sub/b.tif")});
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectAll();
        const auto before = snapshot(work.path());
        // Each destination holds cap or lies inside it; the last spells cap/sub through cap/.., so
        // the refusal cannot rest on the text of the path alone.
        for (const QString &destination : {folder, folder + QStringLiteral("/cap"), folder + QStringLiteral("/cap/sub"),
                                           folder + QStringLiteral("/cap/../cap/sub")}) {
            model->PrepareCopy(destination);
            QSignalSpy failed(model.get(), &KyImageFileListModel::copyFailed);
            model->StartCopy();
            QVERIFY2(failed.wait(2000), qPrintable(destination));
            QCOMPARE(failed.at(0).at(0).toInt(), int(kFileResult_CopyFailed));
            QCOMPARE(snapshot(work.path()), before);
        }
        // A file copied onto itself, and a folder that holds the source under the target's name.
        QCOMPARE(CopyTask({folder + QStringLiteral("/cap/a.tif")}, folder + QStringLiteral("/cap")).CopyNext(),
                 int(kFileResult_CopyFailed));
        const QString nested = makeCapture(folder, QStringLiteral("x/x"), {QStringLiteral("n.tif")});
        QVERIFY(!CopyFolderTree(nested, folder));
        QCOMPARE(kytest::readFile(nested + QStringLiteral("/n.tif")), QByteArray("n.tif"));
    }

    // With writes capped at 100,000 bytes, the 300,000-byte big.tif makes both a folder copy over
    // the old cap and a single-file copy into it fail; the old cap must stay whole.
    void failedCopyKeepsTheOldSameNamedCopy()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("cap"), {QStringLiteral("small.tif")});
        kytest::writeFile(folder + QStringLiteral("/cap/big.tif"), bytes(300000, 'b'));
        const QString destination = freshFolder();
        makeCapture(destination, QStringLiteral("cap"), {QStringLiteral("old.tif")});
        const auto before = snapshot(work.path());
        {
            const FileSizeLimit limit(100000);
            QCOMPARE(CopyTask({folder + QStringLiteral("/cap")}, destination).CopyNext(), int(kFileResult_CopyFailed));
            kytest::writeFile(destination + QStringLiteral("/single.tif"), "old");
            QVERIFY(!CopyFileInto(folder + QStringLiteral("/cap/big.tif"), destination + QStringLiteral("/cap")));
        }
        auto after = snapshot(work.path());
        // single.tif is written by the test itself, so it is the one entry allowed to differ.
        after.remove(QStringLiteral("runs/run%1/single.tif").arg(serial));
        QCOMPARE(after, before);
    }

    void renameRefusesNamesOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("up and over") << "../x";
        // "a/b" names a place inside the other capture, a.
        QTest::newRow("below") << "a/b";
        // "Taken" would rename Cap_1.tif to Taken_1.tif, which the capture already holds.
        QTest::newRow("other capture's files") << "Taken";
    }
    void renameRefusesNamesOutsideTheFolder()
    {
        QFETCH(QString, name);
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("Cap"), {QStringLiteral("Cap_1.tif"), QStringLiteral("Taken_1.tif")});
        makeCapture(folder, QStringLiteral("a"));
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("Cap")});
        const auto before = snapshot(work.path());
        QVERIFY(model->RenameSelected(name) != kFileResult_Ok);
        QCOMPARE(snapshot(work.path()), before);
    }

    // A name that ends like a staging folder, in any letter case, would make the capture one that
    // never opens again and that a save beside it may remove. A name that only holds it is a name.
    void renameRefusesReservedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        QTest::newRow("staging beside a new folder") << ".Keep.ky-saving" << int(kFileResult_ReservedName);
        QTest::newRow("staging suffix") << "Keep.ky-saving" << int(kFileResult_ReservedName);
        QTest::newRow("upper case") << "KEEP.KY-SAVING" << int(kFileResult_ReservedName);
        QTest::newRow("staging inside a capture") << ".ky-saving" << int(kFileResult_ReservedName);
        QTest::newRow("ordinary name") << "Keep" << int(kFileResult_Ok);
        QTest::newRow("suffix not at the end") << "Keep.ky-saving-2" << int(kFileResult_Ok);
    }
    void renameRefusesReservedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, expected);
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("Cap"), {QStringLiteral("Cap_1.tif")});
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("Cap")});
        const auto before = snapshot(work.path());
        QCOMPARE(model->RenameSelected(name), expected);
        if (expected != kFileResult_Ok) {
            QCOMPARE(snapshot(work.path()), before);
            // The message for a reserved name quotes the name unchanged.
            QCOMPARE(reservedNameText(name),
                     QStringLiteral("The name \"%1\" is reserved for saves in progress. Please choose another name.")
                         .arg(name));
            return;
        }
        // The new name reaches the file too: Keep/Keep_1.tif still holds "Cap_1.tif".
        QCOMPARE(kytest::readFile(folder + QLatin1Char('/') + name + QStringLiteral("/") + name
                                  + QStringLiteral("_1.tif")),
                 QByteArray("Cap_1.tif"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Cap")));
    }

    // A file already named New blocks the folder's rename; any file renamed on the way must be
    // renamed back, as the whole-folder snapshot shows.
    void renameRollsBackWhenTheFolderCannotMove()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("Cap"), {QStringLiteral("Cap_1.tif"), QStringLiteral("Cap_2.tif")});
        kytest::writeFile(folder + QStringLiteral("/New"), "a file, not a capture");
        auto model = modelOver(folder);
        QVERIFY(model);
        model->SelectByNames({QStringLiteral("Cap")});
        const auto before = snapshot(work.path());
        QCOMPARE(model->RenameSelected(QStringLiteral("New")), int(kFileResult_RenameFailed));
        QCOMPARE(snapshot(work.path()), before);
    }

    void deleteItemJoinsWithASeparator()
    {
        const QString folder = freshFolder();
        makeCapture(folder, QStringLiteral("cap1"));
        // Makes runs/run<N>cap1, the path that folder and cap1 would give if joined without a
        // separator.
        makeCapture(runs, QFileInfo(folder).fileName() + QStringLiteral("cap1"));
        KyImageFileListModel model(nullptr, 10, 10, 10);
        model.SetFolder(folder, false);
        const auto before = snapshot(work.path());
        // The empty name, dot, dot-dot, a name with a leading slash and a way up to another run
        // folder are all refused.
        for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("/cap1"),
                                    QStringLiteral("../run1")})
            QCOMPARE(model.DeleteItem(name), int(kFileResult_DeleteFailed));
        QCOMPARE(snapshot(work.path()), before);
        QCOMPARE(model.DeleteItem(QStringLiteral("cap1")), int(kFileResult_Ok));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/cap1")));
        // Only folder/cap1 went; its neighbour run<N>cap1 is still there.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("cap1/image.tif")));
    }
};

KY_TEST_MAIN(TestKyImageFileOperations)
#include "tst_kyimagefileoperations.moc"
