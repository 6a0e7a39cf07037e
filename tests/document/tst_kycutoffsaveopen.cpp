// What a cut-off save left, as the next open or save finds it: rolled forward where its journal's
// files are all there and whole, removed where nothing of it went in, and kept, with the open
// saying so, where it may hold the only whole copy of a save or is not the program's at all, so
// that a capture is never left mixed for good nor somebody's files taken. An open of a capture
// whose save still runs waits, then leaves it unread; staging folders never open as captures; an
// open short of descriptors says so rather than taking a staged file for gone.

#include "capturesavefixture.h"
#include "capturesavetestcase.h"
#include "fifostandin.h"
#include "lockholder.h"
#include "multifixtures.h"
#include "otheraccount.h"
#include "processortime.h"
#include "savedfiles.h"
#include "stagedbytes.h"
#include "testmain.h"

#include "document/kycapturesave.h"
#include "document/kycutoffsave.h"
#include "document/kystagingrecord.h"
#include "document/kydocument.h"
#include "platform/folderhandle.h"
#include "platform/safefileops.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace capturesavetest;

class TestKyCutOffSaveOpen : public CaptureSaveTestCase
{
    Q_OBJECT

private slots:
    // What a save that was cut off left in a capture folder, as the next open finds it: a journal
    // whose files are all there, staged or already in their places, is rolled forward and a staging
    // folder without a journal is removed. Anything else may hold the only whole copy of the save,
    // or is not the program's at all: everything is kept and the recovery says it is unfinished.
    // The journal is read from the disk: names in it never reach outside the folder, and it never
    // removes more than an analysis's report and summary PDF.
    void leftoversOfACutOffSave_data()
    {
        QTest::addColumn<QString>("journal");       // see below
        QTest::addColumn<QStringList>("renamed");   // staged files already in their places
        QTest::addColumn<QStringList>("gone");      // staged files that vanished
        QTest::addColumn<QStringList>("expected");  // the capture folder's files after the open
        QTest::addColumn<bool>("finished");         // the staging folder is gone, the recovery clean

        const QStringList oldFiles{"cap.csv=old c", "cap.jpg=old b", "cap.tif=old a"};
        const QStringList newFiles{"cap.jpg=new b", "cap.tif=new a"};
        const QStringList mixed{"cap.csv=old c", "cap.jpg=old b", "cap.tif=new a"};
        QTest::newRow("journal, nothing renamed yet") << "complete" << QStringList{} << QStringList{} << newFiles << true;
        QTest::newRow("journal, one file renamed") << "complete" << QStringList{"cap.tif"} << QStringList{} << newFiles << true;
        QTest::newRow("journal, every file renamed")
            << "complete" << QStringList{"cap.tif", "cap.jpg"} << QStringList{} << newFiles << true;
        QTest::newRow("journal of an earlier version, one file renamed")
            << "earlier version" << QStringList{"cap.tif"} << QStringList{} << newFiles << true;
        QTest::newRow("staged files, no journal") << "none" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("staged file gone") << "complete" << QStringList{} << QStringList{"cap.jpg"} << oldFiles << false;
        QTest::newRow("one file renamed, the other staged file gone")
            << "complete" << QStringList{"cap.tif"} << QStringList{"cap.jpg"} << mixed << false;
        QTest::newRow("staged file of another size") << "wrong size" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("one file renamed, the other staged file damaged")
            << "damaged" << QStringList{"cap.tif"} << QStringList{} << mixed << false;
        QTest::newRow("staged file a hard link to a file elsewhere")
            << "hard link" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal cut short") << "cut short" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal leading out of the folder") << "outside" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal removing the images") << "removes images" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal of 6 GiB (sparse)") << "huge" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal a FIFO") << "fifo" << QStringList{} << QStringList{} << oldFiles << false;
        // Only the capture's own files, and only as a save of it writes them.
        QTest::newRow("journal removing a report and a PDF of no capture")
            << "removes notes" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal replacing a PDF of no capture")
            << "replaces notes" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal replacing a text file") << "replaces readme" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal of an earlier version, its staged file copied")
            << "earlier version, copied" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal naming a staged file of 4 GiB (sparse)")
            << "huge staged file" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal naming files of no capture") << "other names" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal removing notes named after the capture")
            << "removes the capture's notes" << QStringList{} << QStringList{} << oldFiles << false;
        QTest::newRow("journal replacing a backup beside the capture's image")
            << "replaces a backup" << QStringList{} << QStringList{} << oldFiles << false;
        // What a save cut off before its journal was committed leaves, also where whole-file
        // writes need a named temporary file.
        QTest::newRow("staged files with their record, no journal")
            << "record" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("journal written, not committed") << "uncommitted" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("journal temporary of an earlier version") << "earlier temporary" << QStringList{} << QStringList{}
                                                                 << oldFiles << true;
        QTest::newRow("staged files and somebody's PDF, no journal")
            << "somebody's" << QStringList{} << QStringList{} << oldFiles << false;
        // An open that looked at whose a save is, cut off before its entry went.
        QTest::newRow("staged files with their record and an open's entry, no journal")
            << "record, owner probe" << QStringList{} << QStringList{} << oldFiles << true;
        QTest::newRow("staged files with their record and somebody's file of that entry's name, no journal")
            << "somebody's owner probe" << QStringList{} << QStringList{} << oldFiles << false;
    }

    void leftoversOfACutOffSave()
    {
        QFETCH(QString, journal);
        QFETCH(QStringList, renamed);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, expected);
        QFETCH(bool, finished);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        const QString beside = KyCaptureSave::StagingFolderBeside(folder);
        const QString journalFile = staging + QStringLiteral("/journal");
        // Files of the capture "cap", as a save names them: its image, its JPEG and its report,
        // told apart in their bytes as a, b and c.
        const auto letter = [](const QString &inName) -> QByteArray {
            return inName.endsWith(QLatin1String(".tif")) ? "a" : inName.endsWith(QLatin1String(".jpg")) ? "b" : "c";
        };
        for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg"), QStringLiteral("cap.csv")})
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "old " + letter(name)));
        for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg")})
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + name, "new " + letter(name)));
        QVERIFY(kytest::writeBytes(temp.filePath(QStringLiteral("outside.tif")), "outside"));
        QVERIFY(kytest::writeBytes(temp.filePath(QStringLiteral("outside.csv")), "outside"));
        // Somebody's files beside the capture's.
        QStringList canaries{QStringLiteral("notes.csv"), QStringLiteral("notes.pdf"), QStringLiteral("readme.txt"),
                             QStringLiteral("cap-mynotes.csv"), QStringLiteral("cap-mynotes.pdf")};
        // A backup beside the image is taken for an image of the folder's capture by the open:
        // only where the journal names it.
        if (journal == QLatin1String("replaces a backup"))
            canaries << QStringLiteral("cap-original.tif");
        for (const QString &name : canaries)
            QVERIFY(kytest::writeBytes(folder + QLatin1Char('/') + name, "mine"));
        if (journal.startsWith(QLatin1String("record")) || journal == QLatin1String("uncommitted")
            || journal == QLatin1String("somebody's owner probe")) {
            const platform::FolderHandle stagingFolder = platform::FolderHandle::Open(staging);
            QVERIFY(KyStagingRecord::Write(stagingFolder, QStringLiteral("capture"), KyStagingRecord::NewSaveId()));
            for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg"), QStringLiteral("cap.csv")})
                QVERIFY(KyStagingRecord::AddName(stagingFolder, name));
        }
        if (journal == QLatin1String("record"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/cap.csv.AbCdEf"), "cut short"));
        if (journal == QLatin1String("somebody's"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/thesis.pdf"), "somebody's"));
        if (journal.endsWith(QLatin1String("owner probe")))
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + KyCutOffSave::kOwnerProbeName,
                                       journal.startsWith(QLatin1String("somebody's")) ? "somebody's" : ""));
        if (journal == QLatin1String("earlier temporary"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal.AbC1x9"), "{\"renames\":["));
        if (journal == QLatin1String("replaces notes") || journal == QLatin1String("replaces readme")
            || journal == QLatin1String("other names") || journal == QLatin1String("replaces a backup")) {
            for (const QString &name : {QStringLiteral("notes.pdf"), QStringLiteral("readme.txt"), QStringLiteral("z0.tif"),
                                        QStringLiteral("z1.tif"), QStringLiteral("cap-original.tif")})
                QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + name, "staged"));
        }
        if (journal == QLatin1String("hard link")) {
            QVERIFY(QFile::remove(staging + QStringLiteral("/cap.tif")));
            QCOMPARE(::link(QFile::encodeName(temp.filePath(QStringLiteral("outside.tif"))).constData(),
                            QFile::encodeName(staging + QStringLiteral("/cap.tif")).constData()),
                     0);
        }
        // An entry as the program writes it (digest and inode number), or as its earlier versions
        // did (the inode number alone).
        const auto entry = [&](const QString &inName, const QString &inTarget, const QString &inSize) {
            const QString staged = staging + QLatin1Char('/') + inName;
            const QString digest =
                QString::fromLatin1(QCryptographicHash::hash(kytest::readBytes(staged), QCryptographicHash::Sha256).toHex());
            return QStringLiteral(R"({"staged":"%1","target":"%2","size":"%3","identity":"%4"%5})")
                .arg(inName, inTarget, inSize)
                .arg(platform::fileInode(staged))
                .arg(journal.startsWith(QLatin1String("earlier version")) ? QString()
                                                                          : QStringLiteral(R"(,"digest":"%1")").arg(digest));
        };
        const QString size = journal == QLatin1String("hard link") ? QStringLiteral("7") : QStringLiteral("5");
        const QString complete = QStringLiteral(R"({"renames":[%1,%2],"removals":["cap.csv"]})")
                                     .arg(entry("cap.tif", "cap.tif", size), entry("cap.jpg", "cap.jpg", "5"));
        QString text;
        if (journal == QLatin1String("complete") || journal.startsWith(QLatin1String("earlier version"))
            || journal == QLatin1String("damaged") || journal == QLatin1String("hard link"))
            text = complete;
        else if (journal == QLatin1String("removes notes"))
            text = QStringLiteral(R"({"renames":[],"removals":["notes.csv","notes.pdf"]})");
        else if (journal == QLatin1String("replaces notes"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("notes.pdf", "notes.pdf", "6"));
        else if (journal == QLatin1String("replaces readme"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("readme.txt", "readme.txt", "6"));
        else if (journal == QLatin1String("removes the capture's notes"))
            text = QStringLiteral(R"({"renames":[%1],"removals":["cap-mynotes.csv","cap-mynotes.pdf"]})")
                       .arg(entry("cap.tif", "cap.tif", "5"));
        else if (journal == QLatin1String("replaces a backup"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("cap-original.tif", "cap-original.tif", "6"));
        else if (journal == QLatin1String("other names"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":[]})")
                       .arg(entry("z0.tif", "z0.tif", "6"), entry("z1.tif", "z1.tif", "6"));
        else if (journal == QLatin1String("huge staged file"))
            text = QStringLiteral(R"({"renames":[{"staged":"cap.tif","target":"cap.tif","size":"4294967296","identity":"1","digest":"%1"}],"removals":[]})")
                       .arg(QString(64, QLatin1Char('0')));
        else if (journal == QLatin1String("uncommitted"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal.new"), complete.toUtf8()));
        else if (journal == QLatin1String("wrong size"))
            text = QStringLiteral(R"({"renames":[%1,%2],"removals":["cap.csv"]})")
                       .arg(entry("cap.tif", "cap.tif", "5"), entry("cap.jpg", "cap.jpg", "9"));
        else if (journal == QLatin1String("cut short"))
            text = complete.left(complete.size() - 20);
        else if (journal == QLatin1String("outside"))
            text = QStringLiteral(R"({"renames":[%1],"removals":["../outside.csv"]})")
                       .arg(entry("cap.tif", "../outside.tif", "5"));
        else if (journal == QLatin1String("removes images"))
            text = QStringLiteral(R"({"renames":[],"removals":["cap.tif","cap.jpg","cap.csv"]})");
        if (!text.isEmpty())
            QVERIFY(kytest::writeBytes(journalFile, text.toUtf8()));
        if (journal == QLatin1String("huge")) {
            QFile huge(journalFile);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.write(complete.toUtf8()) > 0);
            QVERIFY(huge.resize(qint64(6) << 30));
        }
        if (journal == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(journalFile).constData(), 0600), 0);
        if (journal == QLatin1String("huge staged file"))
            QVERIFY(QFile::resize(staging + QStringLiteral("/cap.tif"), qint64(4) << 30));
        // A copy gives the staged file another inode number than the journal names.
        if (journal == QLatin1String("earlier version, copied")) {
            const QString staged = staging + QStringLiteral("/cap.jpg");
            QVERIFY(QFile::copy(staged, staged + QStringLiteral(".copy")));
            QVERIFY(renameOver(staged + QStringLiteral(".copy"), staged));
        }
        // Altered after the journal named it: the same size, other bytes.
        if (journal == QLatin1String("damaged"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/cap.jpg"), "NEW b"));
        for (const QString &name : renamed)
            QVERIFY(renameOver(staging + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
        for (const QString &name : gone)
            QVERIFY(QFile::remove(staging + QLatin1Char('/') + name));
        const QStringList stagedBefore = kytest::treeOf(staging);
        // And the staging of a save-as whose folder never took its name, with its record.
        QVERIFY(QDir().mkpath(beside));
        const platform::FolderHandle besideFolder = platform::FolderHandle::Open(beside);
        QVERIFY(KyStagingRecord::Write(besideFolder, QStringLiteral("capture"), KyStagingRecord::NewSaveId()));
        QVERIFY(KyStagingRecord::AddName(besideFolder, QStringLiteral("cap.tif")));
        QVERIFY(kytest::writeBytes(beside + QStringLiteral("/cap.tif"), "new a"));

        // No capture in these files: the open finds nothing to open, and clears up all the same.
        // Without waiting on a FIFO, and without reading what no journal can name: the open's work
        // is a few milliseconds of the processor's time, and a read of gigabytes takes seconds.
        kytest::ProcessorTime took;
        KyDocument *opened = nullptr;
        QVERIFY2(kytest::endsWithoutWaitingOnFifo(journalFile, [&] { opened = KyDocument::Create(folder); }),
                 "the open waited in open()");
        QVERIFY(!std::unique_ptr<KyDocument>(opened));
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QStringList files;
        const QMap<QString, QByteArray> found = visibleFiles(folder);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (canaries.contains(it.key()))
                QCOMPARE(it.value(), QByteArray("mine"));
            else
                files << it.key() + QLatin1Char('=') + QString::fromLatin1(it.value());
        }
        QCOMPARE(files, expected);
        QCOMPARE(found.keys().size(), expected.size() + canaries.size());
        // Somebody's staging folder without a journal is left alone; the capture is whole.
        const bool somebodys = journal.startsWith(QLatin1String("somebody's"));
        QCOMPARE(KyCaptureSave::Recover(folder), finished || somebodys ? KyCaptureSave::kRecovery_Clean
                                                                       : KyCaptureSave::kRecovery_Unfinished);
        // What may be the only whole copy of the save stays as it was.
        QCOMPARE(kytest::treeOf(staging), finished ? QStringList() : stagedBefore);
        QVERIFY(!QFileInfo::exists(beside));
        QCOMPARE(kytest::readBytes(temp.filePath(QStringLiteral("outside.tif"))), QByteArray("outside"));
        QCOMPARE(kytest::readBytes(temp.filePath(QStringLiteral("outside.csv"))), QByteArray("outside"));
    }

    // A removal the journal names counts as done only once the entry is known to be gone: one that
    // cannot be looked at (an I/O error) stops the roll-forward with the journal kept, as a refused
    // one does, and the next recovery that can look completes it.
    void removalThatCannotBeLookedAt()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/cap.tif"), "old a"));
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/cap.csv"), "old c"));
        QVERIFY(kytest::writeBytes(staging + QStringLiteral("/cap.tif"), "new a"));
        const QString digest = QString::fromLatin1(QCryptographicHash::hash("new a", QCryptographicHash::Sha256).toHex());
        QVERIFY(kytest::writeBytes(staging + QStringLiteral("/journal"),
                                   QStringLiteral(R"({"renames":[{"staged":"cap.tif","target":"cap.tif","size":"5","identity":"%1","digest":"%2"}],"removals":["cap.csv"]})")
                                       .arg(platform::fileInode(staging + QStringLiteral("/cap.tif")))
                                       .arg(digest)
                                       .toUtf8()));
        const platform::FolderHandle::StatCall previous =
            platform::FolderHandle::SetStatCall([](int inFd, const char *inName, struct stat *outStatus, int inFlags) {
                if (std::strcmp(inName, "cap.csv") == 0) {
                    errno = EIO;
                    return -1;
                }
                return ::fstatat(inFd, inName, outStatus, inFlags);
            });
        auto restore = qScopeGuard([previous] { platform::FolderHandle::SetStatCall(previous); });
        KyCaptureSave::Finding finding;
        QCOMPARE(KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding), KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kRefusedRemoval);
        QCOMPARE(finding.entry, QStringLiteral("cap.csv"));
        QVERIFY(QFileInfo::exists(staging + QStringLiteral("/journal")));
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/cap.csv")), QByteArray("old c"));

        restore.dismiss();
        platform::FolderHandle::SetStatCall(previous);
        QCOMPARE(KyCaptureSave::Recover(folder), KyCaptureSave::kRecovery_Clean);
        QCOMPARE(kytest::treeOf(folder), QStringList{QStringLiteral("cap.tif")});
        QCOMPARE(kytest::readBytes(folder + QStringLiteral("/cap.tif")), QByteArray("new a"));
    }

    // Every staged file a cut-off save names is judged whole before the first of its renames: one
    // with a second link (through which its bytes may change) stops the open with the capture as
    // it was, whichever of them it is, rather than half-way with a mix of two saves.
    void cutOffSaveWithAStagedFileLinkedElsewhere_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("the first staged file") << "cap.tif";
        QTest::newRow("the second staged file") << "cap.jpg";
    }

    void cutOffSaveWithAStagedFileLinkedElsewhere()
    {
        QFETCH(QString, linked);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        QVERIFY(writeCutOffSave(folder));
        const QString staged = KyCaptureSave::StagingFolderIn(folder) + QLatin1Char('/') + linked;
        QCOMPARE(::link(QFile::encodeName(staged).constData(),
                        QFile::encodeName(temp.filePath(QStringLiteral("elsewhere"))).constData()),
                 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        KyCaptureSave::Finding finding;
        QCOMPARE(KyCaptureSave::Recover(folder, KyCaptureSave::kLockWaitMs, &finding), KyCaptureSave::kRecovery_Unfinished);
        QCOMPARE(visibleFiles(folder), (QMap<QString, QByteArray>{{QStringLiteral("cap.csv"), "old c"},
                                                                  {QStringLiteral("cap.jpg"), "old b"},
                                                                  {QStringLiteral("cap.tif"), "old a"}}));
        QCOMPARE(kytest::filesBelow(folder), before);
        // Told for what it is: a second name, not other bytes.
        QCOMPARE(finding.kind, KyCaptureSave::Finding::kStagedFileLinked);
        QCOMPARE(finding.entry, QStringLiteral(".ky-saving/") + linked);
    }

    // A save in place cut off after its first rename, its capture then copied elsewhere with its
    // hidden entries (a copy or a move to another file system), or given new inode numbers (the
    // remount of a stick whose file system has none of its own): the open of the copy completes
    // the save from what survives, and every file holds the new analysis.
    void cutOffSaveCopiedOrRemounted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("copied elsewhere") << "copy";
        QTest::newRow("remounted") << "remount";
    }

    void cutOffSaveCopiedOrRemounted()
    {
        QFETCH(QString, how);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:rename:1")).killed);
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder)));

        QString opened = folder;
        if (how == QLatin1String("copy")) {
            opened = temp.filePath(QStringLiteral("elsewhere/") + QFileInfo(folder).fileName());
            QVERIFY(QDir().mkpath(QFileInfo(opened).absolutePath()));
            QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), folder, opened}), 0);
        } else {
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            QStringList paths;
            while (it.hasNext())
                paths << it.next();
            for (const QString &path : std::as_const(paths)) {
                const quint64 before = platform::fileInode(path);
                QVERIFY(QFile::copy(path, path + QStringLiteral(".moved")));
                QVERIFY(renameOver(path + QStringLiteral(".moved"), path));
                QVERIFY(platform::fileInode(path) != before);
            }
        }

        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(opened));
        QVERIFY(reopened);
        QVERIFY(!reopened->HoldsUnfinishedSave());
        QCOMPARE(reopened->Comment(), kNew);
        QCOMPARE(reopened->LaneFrame().laneCount(), 3);
        const QStringList comments = commentsIn(opened);
        QCOMPARE(comments.size(), 4);
        QCOMPARE(comments, allSay(comments, kNew));
        QCOMPARE(leftoversIn(opened), QStringList());
    }

    // A save cut off after its first rename whose recovery cannot finish (a rename is refused, as
    // on a read-only medium, or a staged file is gone): the capture opens with every file kept,
    // says what it found, and refuses to be saved into its folder, so that the mix never becomes
    // permanent there; a Save As into a new folder keeps the analysis. Once the rename goes
    // through, the next open completes the save.
    void unfinishedSaveIsKeptAndNotSavedOver_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("a rename refused") << true;
        QTest::newRow("a staged file gone") << false;
    }

    void unfinishedSaveIsKeptAndNotSavedOver()
    {
        QFETCH(bool, refused);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:rename:1")).killed);
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        // The report's rename is the last one; a folder in its place refuses it.
        const QStringList reports = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        const QString report = folder + QLatin1Char('/') + reports.first();
        if (refused) {
            QVERIFY(QFile::remove(report));
            QVERIFY(QDir().mkdir(report));
        } else {
            const QStringList staged = QDir(staging).entryList({QStringLiteral("*.tif")}, QDir::Files);
            QVERIFY(!staged.isEmpty());
            QVERIFY(QFile::remove(staging + QLatin1Char('/') + staged.last()));
        }
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        std::unique_ptr<KyDocument> reopened(KyDocument::Create(folder));
        QVERIFY(reopened);
        QVERIFY(reopened->HoldsUnfinishedSave());
        // What was found, and where.
        const KyCaptureSave::Finding finding = reopened->UnfinishedSaveFinding();
        if (refused) {
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kRefusedRename);
            QCOMPARE(finding.entry, reports.first());
        } else {
            QCOMPARE(finding.kind, KyCaptureSave::Finding::kStagedFileAltered);
            QVERIFY2(finding.entry.startsWith(QLatin1String(".ky-saving/")) && finding.entry.endsWith(QLatin1String(".tif")),
                     qPrintable(finding.entry));
        }
        // The renames before the refused one are done; nothing is lost.
        if (!refused)
            QCOMPARE(kytest::filesBelow(folder), before);
        const QMap<QString, QByteArray> opened = kytest::filesBelow(folder);
        QVERIFY(QFileInfo::exists(KyCaptureSave::StagingFolderIn(folder) + QStringLiteral("/journal")));

        QVERIFY(reopened->SetComment(QStringLiteral("saved over the mix")));
        QCOMPARE(reopened->SaveAs(basePathOf(*reopened)), KyDocument::kSaveUnfinished);
        QVERIFY(reopened->IsSaveRefusedAsUnfinished());
        QVERIFY(reopened->IsDirty());
        // Nor under another spelling of its path, as a stick that ignores letter case takes it.
        const QString folderName = QFileInfo(folder).fileName();
        const QString otherSpelling = QFileInfo(folder).absolutePath() + QLatin1Char('/') + folderName.toUpper();
        QCOMPARE(reopened->SaveAs(otherSpelling + QLatin1Char('/') + QFileInfo(basePathOf(*reopened)).fileName()),
                 KyDocument::kSaveUnfinished);
        QCOMPARE(kytest::filesBelow(folder), opened);
        // Into a new folder it writes a whole capture of what the window holds: the way to keep
        // the analysis. The capture with the mix stays as it was.
        const QString other = temp.filePath(QStringLiteral("other/other_Fl"));
        QCOMPARE(reopened->SaveAs(other + QStringLiteral("/other_Fl")), 0);
        QVERIFY(!reopened->HoldsUnfinishedSave());
        QVERIFY(!reopened->IsDirty());
        const QStringList saved = commentsIn(other);
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved, allSay(saved, QStringLiteral("saved over the mix")));
        QCOMPARE(leftoversIn(temp.filePath(QStringLiteral("other"))), QStringList());
        QCOMPARE(kytest::filesBelow(folder), opened);
        reopened.reset();
        const std::unique_ptr<KyDocument> copy(KyDocument::Create(other));
        QVERIFY(copy);
        QVERIFY(!copy->HoldsUnfinishedSave());

        if (refused)
            QVERIFY(QDir().rmdir(report));
        reopened.reset(KyDocument::Create(folder));
        QVERIFY(reopened);
        QCOMPARE(reopened->HoldsUnfinishedSave(), !refused);
        if (refused) {
            const QStringList comments = commentsIn(folder);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(folder), QStringList());
        }
    }

    // An open of a capture whose lock another process holds (its save runs, or is stopped after
    // its first rename) waits, then refuses to read the folder: it may be mid-install.
    void openWhileSavedElsewhere_data()
    {
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("lock held") << false;
        QTest::newRow("lock held over a save stopped after its first rename") << true;
    }

    void openWhileSavedElsewhere()
    {
        QFETCH(bool, cutOff);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        if (cutOff)
            QVERIFY(runProbe(folder, QStringLiteral("-"), kNew, 3, QStringLiteral("step:rename:1")).killed);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);
        kytest::LockHolder lock(lockedPathOf(folder));
        QVERIFY(lock.started());
        QVERIFY(kytest::waitUntil([&] { return isLocked(folder); }));

        KyDocument::OpenRefusal refusal = KyDocument::kOpenRefusal_None;
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!std::unique_ptr<KyDocument>(KyDocument::Create(folder, nullptr, &refusal)));
        QCOMPARE(refusal, KyDocument::kOpenRefusal_BeingSaved);
        QVERIFY(waited.elapsed() >= KyCaptureSave::kLockWaitMs - 50);
        QCOMPARE(kytest::filesBelow(folder), before);

        lock.end();
        const std::unique_ptr<KyDocument> reopened(KyDocument::Create(folder, nullptr, &refusal));
        QVERIFY(reopened);
        QCOMPARE(refusal, KyDocument::kOpenRefusal_None);
        QCOMPARE(reopened->Comment(), cutOff ? kNew : kOld);
    }

    // The staging folders of saves never open as captures, whatever they hold.
    void stagingFolderNeverOpens_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("which"); // beside: of a save-as; inside: of a save in place
        QTest::newRow("save-as stopped before its folder took its name") << "step:folder:1" << "beside";
        QTest::newRow("save in place stopped after its journal") << "step:journal:1" << "inside";
    }

    void stagingFolderNeverOpens()
    {
        QFETCH(QString, stop);
        QFETCH(QString, which);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("out/copy_Fl"));
        const bool beside = which == QLatin1String("beside");
        QVERIFY(runProbe(folder, beside ? copy + QStringLiteral("/copy_Fl") : QStringLiteral("-"), kNew, 3, stop).killed);
        const QString staging = beside ? KyCaptureSave::StagingFolderBeside(copy) : KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(!QDir(staging).entryList({QStringLiteral("*.tif")}, QDir::Files | QDir::Hidden).isEmpty());
        const QMap<QString, QByteArray> before = kytest::filesBelow(staging);

        for (const QString &path : {staging, staging + QLatin1Char('/'),
                                    staging + QLatin1Char('/') + QDir(staging).entryList({QStringLiteral("*.tif")}).first()}) {
            KyDocument::OpenRefusal refusal = KyDocument::kOpenRefusal_None;
            QVERIFY2(!std::unique_ptr<KyDocument>(KyDocument::Create(path, nullptr, &refusal)), qPrintable(path));
            QCOMPARE(refusal, KyDocument::kOpenRefusal_StagingFolder);
        }
        QCOMPARE(kytest::filesBelow(staging), before);
    }

    // Staging folders beside captures: one of the program's own that a save-as cut off before its
    // folder took its name is removed when a save goes into the same parent folder (unless its own
    // save still runs), and when its capture is opened; one that holds anything else is
    // somebody's and stays.
    void stagingBesideACapture_data()
    {
        QTest::addColumn<QString>("extra");   // what else lies in the staging folder
        QTest::addColumn<bool>("locked");     // its save still holds its lock
        QTest::addColumn<bool>("removed");
        QTest::newRow("save-as leftover") << "" << false << true;
        QTest::newRow("save-as leftover of a save that runs") << "" << true << false;
        QTest::newRow("with a canary file") << "canary" << false << false;
        QTest::newRow("with a folder") << "folder" << false << false;
        QTest::newRow("with a link") << "link" << false << false;
        QTest::newRow("with a FIFO") << "fifo" << false << false;
    }

    void stagingBesideACapture()
    {
        QFETCH(QString, extra);
        QFETCH(bool, locked);
        QFETCH(bool, removed);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString copy = temp.filePath(QStringLiteral("in/copy_Fl"));
        QVERIFY(runProbe(folder, copy + QStringLiteral("/copy_Fl"), kNew, 3, QStringLiteral("step:folder:1")).killed);
        const QString staging = KyCaptureSave::StagingFolderBeside(copy);
        QVERIFY(QFileInfo(staging).isDir());
        if (extra == QLatin1String("canary"))
            QVERIFY(kytest::writeBytes(staging + QStringLiteral("/canary"), "somebody's"));
        else if (extra == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(staging + QStringLiteral("/notes")));
        else if (extra == QLatin1String("link"))
            QVERIFY(QFile::link(temp.path(), staging + QStringLiteral("/elsewhere.tif")));
        else if (extra == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(staging + QStringLiteral("/pipe.tif")).constData(), 0600), 0);
        const QStringList before = kytest::treeOf(staging);
        std::unique_ptr<kytest::LockHolder> lock;
        if (locked) {
            lock = std::make_unique<kytest::LockHolder>(lockedPathOf(copy));
            QVERIFY(lock->started());
            QVERIFY(kytest::waitUntil([&] { return isLocked(copy); }));
        }

        // A save of the capture beside it, into the same parent folder.
        QCOMPARE(runProbe(folder, QStringLiteral("-"), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(kytest::treeOf(staging), removed ? QStringList() : before);
        QCOMPARE(QFileInfo::exists(staging), !removed);
        if (removed)
            return;
        lock.reset();
        // Nor does an open of the capture of that name remove it.
        QVERIFY(!std::unique_ptr<KyDocument>(KyDocument::Create(copy)));
        QCOMPARE(kytest::treeOf(staging), locked ? QStringList() : before);
    }

    // Hidden folders named as staging folders that no save of the program made: their names
    // prove nothing, and neither an open nor a save of a capture beside them touches them.
    void othersStagingIsLeftAlone_data()
    {
        QTest::addColumn<QString>("name");    // of the folder beside the capture; %1: the capture's name
        QTest::addColumn<QString>("record");  // the record in it: none, the capture's, another's
        QTest::newRow("named after the capture, holding a PDF and a report") << ".%1.ky-saving" << "none";
        QTest::newRow("of no capture, holding a PDF") << ".Backup.ky-saving" << "none";
        QTest::newRow("with a record naming another capture") << ".%1.ky-saving" << "another";
        QTest::newRow("with the program's record and somebody's PDF") << ".%1.ky-saving" << "capture";
    }

    void othersStagingIsLeftAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, record);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        const QString captureName = QFileInfo(folder).fileName();
        const QString others = QFileInfo(folder).absolutePath() + QLatin1Char('/') + name.arg(captureName);
        QVERIFY(QDir().mkpath(others));
        if (record != QLatin1String("none"))
            QVERIFY(KyStagingRecord::Write(platform::FolderHandle::Open(others),
                                           record == QLatin1String("capture") ? captureName : QStringLiteral("other"),
                                           KyStagingRecord::NewSaveId()));
        QVERIFY(kytest::writeBytes(others + QStringLiteral("/thesis.pdf"), "%PDF- somebody's thesis"));
        QVERIFY(kytest::writeBytes(others + QStringLiteral("/data.csv"), "somebody's data"));
        const QMap<QString, QByteArray> before = kytest::filesBelow(others);

        const std::unique_ptr<KyDocument> opened(KyDocument::Create(folder));
        QVERIFY(opened);
        QCOMPARE(kytest::filesBelow(others), before);
        QCOMPARE(runProbe(folder, QStringLiteral("-"), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(kytest::filesBelow(others), before);
        // Nor a save into a new folder beside them.
        QCOMPARE(runProbe(folder, temp.filePath(QStringLiteral("in/copy_Fl/copy_Fl")), kNew, 3).out, QStringLiteral("result 0"));
        QCOMPARE(kytest::filesBelow(others), before);
    }

    // An open short of descriptors finishes a cut-off save or says so, never as a staged file that
    // is gone or altered: with any number of spare descriptors it either finishes the save whole or
    // leaves everything as it was and tells that too many files are open.
    void openOutOfDescriptors()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("capture"));
        QVERIFY(writeCutOffSave(folder));
        const QMap<QString, QByteArray> old{{QStringLiteral("cap.csv"), "old c"},
                                            {QStringLiteral("cap.jpg"), "old b"},
                                            {QStringLiteral("cap.tif"), "old a"}};
        const QMap<QString, QByteArray> saved{{QStringLiteral("cap.jpg"), "new b"}, {QStringLiteral("cap.tif"), "new a"}};
        QStringList findings;
        for (int spare = 0; spare < 64; ++spare) {
            const ProbeRun run = runProbe(folder, QStringLiteral("-"), QStringLiteral("-"), 0,
                                          QStringLiteral("recover:%1").arg(spare));
            QVERIFY2(run.out.startsWith(QLatin1String("finding ")), qPrintable(run.out));
            const int kind = run.out.section(QLatin1Char(' '), 1, 1).toInt();
            const int error = run.out.section(QLatin1Char(' '), 2, 2).toInt();
            findings << QStringLiteral("%1 spare: %2 %3").arg(spare).arg(kind).arg(error);
            if (kind == KyCaptureSave::Finding::kNone) {
                QCOMPARE(visibleFiles(folder), saved);
                QCOMPARE(leftoversIn(folder), QStringList());
                return;
            }
            QVERIFY2(kind == KyCaptureSave::Finding::kCannotBeRead || kind == KyCaptureSave::Finding::kLockUnavailable,
                     qPrintable(findings.join(QLatin1Char('\n'))));
            QVERIFY2(error == EMFILE, qPrintable(findings.join(QLatin1Char('\n'))));
            QCOMPARE(visibleFiles(folder), old);
        }
        QFAIL(qPrintable(QStringLiteral("never finished:\n") + findings.join(QLatin1Char('\n'))));
    }

    // A save cut off between making its staging folder and writing its record leaves an empty
    // folder: removing an empty folder removes nothing of anyone's, so the next save removes it
    // and goes on, beside a new name as inside a capture. A staging folder the save may not clear
    // stays, and the save says what it holds.
    void stagingFolderLeftEmpty_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<QString>("content"); // a file put in it; empty: none
        addRowForEachTarget("left empty", QString());
        addRowForEachTarget("holding somebody's file", QStringLiteral("notes.txt"));
    }

    void stagingFolderLeftEmpty()
    {
        QFETCH(bool, newFolder);
        QFETCH(QString, content);
        QTemporaryDir temp;
        const QString folder = savedCapture(temp.filePath(QStringLiteral("in")));
        QVERIFY(!folder.isEmpty());
        ProbeMultiDocument doc(folder);
        QVERIFY(doc.SetComment(kNew));
        const QString target = newFolder ? temp.filePath(QStringLiteral("out/copy_Fl/copy_Fl")) : basePathOf(doc);
        const QString capture = QFileInfo(target).absolutePath();
        const QString staging =
            newFolder ? KyCaptureSave::StagingFolderBeside(capture) : KyCaptureSave::StagingFolderIn(capture);
        QVERIFY(QDir().mkpath(staging));
        if (!content.isEmpty())
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + content, "somebody's"));
        const QMap<QString, QByteArray> before = kytest::filesBelow(staging);

        const int result = newFolder ? doc.SaveAsNewFolder(target) : doc.SaveAs(target);
        if (content.isEmpty()) {
            QCOMPARE(result, 0);
            QVERIFY(!doc.IsDirty());
            const QStringList comments = commentsIn(capture);
            QCOMPARE(comments.size(), 4);
            QCOMPARE(comments, allSay(comments, kNew));
            QCOMPARE(leftoversIn(temp.path()), QStringList());
            return;
        }
        QVERIFY(result != 0);
        QVERIFY(doc.IsDirty());
        QCOMPARE(doc.SaveObstacle().kind(), KySaveObstacle::kFolderInUse);
        QCOMPARE(doc.SaveObstacle().name(), QFileInfo(staging).fileName());
        QCOMPARE(doc.SaveObstacle().content(), content);
        QCOMPARE(kytest::filesBelow(staging), before);
        if (newFolder)
            QVERIFY(!QFileInfo::exists(capture));
    }

    // Another account's staging folder that the save may not clear, in a shared folder with the
    // sticky bit: the save changes nothing and tells it for what it is (empty, or holding what),
    // whose it is, and whether the saver may move it away: only where the capture folder is its
    // own, as the sticky bit lets nobody else rename another's entry.
    void othersStagingFolderInTheWay_data()
    {
        QTest::addColumn<QString>("content"); // a file in it; empty: none
        QTest::addColumn<bool>("saversFolder"); // the capture folder is the saver's, else root's
        QTest::addColumn<int>("holding");
        QTest::addColumn<bool>("mayMove");
        QTest::newRow("empty, a shared folder") << QString() << false << int(KySaveObstacle::kHoldsNothing) << false;
        QTest::newRow("holding a file, a shared folder") << "notes.txt" << false << int(KySaveObstacle::kHoldsFiles) << false;
        QTest::newRow("holding a file, the saver's own folder with the sticky bit")
            << "notes.txt" << true << int(KySaveObstacle::kHoldsFiles) << true;
    }

    void othersStagingFolderInTheWay()
    {
        QFETCH(QString, content);
        QFETCH(bool, saversFolder);
        QFETCH(int, holding);
        QFETCH(bool, mayMove);
        if (::geteuid() != 0)
            QSKIP("other accounts' files need root to make");
        QTemporaryDir temp;
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0755) == 0);
        const QString folder = temp.filePath(QStringLiteral("X"));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(kytest::writeBytes(folder + QStringLiteral("/X.tif"), "old"));
        QVERIFY(chownPath(folder + QStringLiteral("/X.tif"), kSaver, kStaff));
        QVERIFY(QDir().mkpath(staging));
        if (!content.isEmpty()) {
            QVERIFY(kytest::writeBytes(staging + QLatin1Char('/') + content, "somebody's"));
            QVERIFY(chownPath(staging + QLatin1Char('/') + content, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        }
        QVERIFY(chownPath(staging, kytest::kOtherAccount, kytest::kOtherAccountGroup));
        QVERIFY(::chmod(QFile::encodeName(staging).constData(), 0755) == 0);
        QVERIFY(chownPath(folder, saversFolder ? kSaver : 0, saversFolder ? kStaff : 0));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const QMap<QString, QByteArray> before = kytest::filesBelow(folder);

        bool installed = true;
        KySaveObstacle obstacle;
        QVERIFY(kytest::runAsAccount(kSaver, kStaff, [&] {
            KyCaptureSave save(folder);
            installed = save.start() == KyCaptureSave::kStarted
                        && kytest::stageBytes(save, folder + QStringLiteral("/X.tif"), "new") && save.install();
            obstacle = save.obstacle();
        }));
        QVERIFY(!installed);
        QCOMPARE(obstacle.kind(), KySaveObstacle::kFolderInUse);
        QCOMPARE(obstacle.name(), QStringLiteral(".ky-saving"));
        QCOMPARE(obstacle.content(), content);
        QCOMPARE(int(obstacle.holding()), holding);
        if (holding == KySaveObstacle::kHoldsNothing) {
            const passwd *owner = ::getpwuid(kytest::kOtherAccount);
            QCOMPARE(obstacle.account(), owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(kytest::kOtherAccount));
        }
        QCOMPARE(obstacle.mayMove(), mayMove);
        QCOMPARE(kytest::filesBelow(folder), before);
    }
};

KY_TEST_MAIN_WITH(QGuiApplication, TestKyCutOffSaveOpen)
#include "tst_kycutoffsaveopen.moc"
