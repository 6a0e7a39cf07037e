#include "testmain.h"

#include "app/disableguard.h"
#include "app/teskapp.h"
#include "core/fileutility.h"
#include "core/kyviewmode.h"
#include "core/lsettings.h"
#include "document/kycurrentdocument.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "document/kymultidocument.h"
#include "document/kysingledocument.h"
#include "image/imagefile.h"
#include "immutablefile.h"
#include "lockholder.h"
#include "platform/capturelock.h"
#include "samplecapturewriter.h"
#include "widgets/kymessagebox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>

namespace {

// The bytes of the first image of a capture folder.
QByteArray imageBytes(const QString &inFolder)
{
    QFile image(QDir(inFolder).filePath(QDir(inFolder).entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Name).value(0)));
    return image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray();
}

// What a failure box showed before the test answered it.
struct AnsweredBox
{
    bool shown = false;
    QString title;
    QString text;
    QWidget *parent = nullptr;
};

// Answers the next KyMessageBox with its accept button as soon as its modal loop runs.
void acceptNextBox(AnsweredBox *answered)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answered] {
        auto *box = qobject_cast<KyMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answered->shown = true;
        answered->title = box->findChild<QLabel *>(QStringLiteral("titleLabel"))->text();
        answered->text = box->text();
        answered->parent = box->parentWidget();
        box->accept();
        poll->deleteLater();
    });
    poll->start(5);
    // A test that never shows a box must not leave the poll running into the next one.
    QTimer::singleShot(10000, poll, &QObject::deleteLater);
}

QSet<int> busyReasons()
{
    return KyViewMode::instance()->busyReasons();
}

// The debug lines written while it lives, word for word.
class DebugLines
{
public:
    DebugLines()
    {
        current = this;
        previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtDebugMsg && current)
            current->lines << text;
        else if (previous)
            previous(type, context, text);
    }
    static inline DebugLines *current = nullptr;
    static inline QtMessageHandler previous = nullptr;
};

} // namespace

class TestTeskApp : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mTemp;
    QString mGel;
    QString mFluor;

    TeskApp *app() { return TeskApp::instance(); }

    // Opens a folder and waits for the task's end; the main window's part (clearing busy reason
    // 9) is done here.
    bool openAndWait(const QString &path)
    {
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        if (!app()->openImage(path))
            return false;
        const bool ok = opened.wait(20000);
        KyViewMode::instance()->unsetBusy(KyViewMode::kBusy_Opening);
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(app());
        QVERIFY(mTemp.isValid());
        mGel = SampleCaptureWriter(64, 96, 3).Write(QStringLiteral("gel"), mTemp.filePath(QStringLiteral("gel")));
        mFluor = SampleCaptureWriter(64, 96, 4).Write(QStringLiteral("fluor"), mTemp.filePath(QStringLiteral("fluor")));
        QVERIFY(!mGel.isEmpty() && !mFluor.isEmpty());
    }

    void cleanup()
    {
        app()->closeDocument();
        KyViewMode::instance()->unsetBusy(KyViewMode::kBusy_Opening);
        QVERIFY(busyReasons().isEmpty());
    }

    void opensOnThePoolAndHandsTheDocumentToTheGuiThread_data()
    {
        QTest::addColumn<bool>("byFile");
        QTest::newRow("capture folder") << false;
        QTest::newRow("file inside the folder") << true;
    }

    void opensOnThePoolAndHandsTheDocumentToTheGuiThread()
    {
        QFETCH(bool, byFile);
        QString path = mGel;
        if (byFile)
            path = QDir(mGel).filePath(QDir(mGel).entryList({QStringLiteral("*.tif")}, QDir::Files).value(0));

        QThread *gui = QThread::currentThread();
        struct Seen
        {
            QThread *thread = nullptr;
            KyDocument *document = nullptr;
            QThread *documentThread = nullptr;
        };
        Seen atOpened;
        Seen atChanged;
        const auto record = [](Seen &seen, KyDocument *document) {
            seen.thread = QThread::currentThread();
            seen.document = document;
            seen.documentThread = document ? document->thread() : nullptr;
        };
        const QMetaObject::Connection c1 = connect(app(), &TeskApp::imageOpened, this,
                                                   [&] { record(atOpened, TeskApp::currentDocument()); },
                                                   Qt::DirectConnection);
        const QMetaObject::Connection c2 =
            connect(KyCurrentDocument::instance(), &KyCurrentDocument::documentChanged, this,
                    [&](KyDocument *document) {
                        if (document)
                            record(atChanged, document);
                    },
                    Qt::DirectConnection);
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        QSignalSpy closed(app(), &TeskApp::imageClosed);

        QVERIFY(app()->openImage(path));
        QVERIFY(app()->isOpening());
        QVERIFY(busyReasons().contains(KyViewMode::kBusy_Opening));
        // The previous document (none here) was closed before the task started.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(TeskApp::currentDocument(), nullptr);
        QVERIFY(opened.wait(20000));
        disconnect(c1);
        disconnect(c2);

        QVERIFY(!app()->isOpening());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(closed.size(), 1);
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document);
        QCOMPARE(KyCurrentDocument::document(), document);
        QVERIFY(document->FilePathOfFirstImage().startsWith(mGel + QLatin1Char('/')));
        QCOMPARE(atOpened.thread, gui);
        QCOMPARE(atOpened.document, document);
        QCOMPARE(atOpened.documentThread, gui);
        QCOMPARE(atChanged.thread, gui);
        QCOMPARE(atChanged.document, document);
        QCOMPARE(atChanged.documentThread, gui);
        // Reason 9 stays until the main window has taken the document up.
        QVERIFY(busyReasons().contains(KyViewMode::kBusy_Opening));
    }

    // The pictures the screen opens on are worked out by the open task: the GUI thread takes the
    // composite of a fluorescence capture and every image's histogram finished.
    void openDeliversTheDisplayPrepared_data()
    {
        QTest::addColumn<bool>("fluor");
        QTest::newRow("gel") << false;
        QTest::newRow("three channels") << true;
    }

    void openDeliversTheDisplayPrepared()
    {
        QFETCH(bool, fluor);
        struct Probe : KyMultiDocument
        {
            using KyMultiDocument::KyMultiDocument;
            const QImage *composite() const { return mColorImage; }
            int compositeMask() const { return mCompositeMask; }
        };
        app()->setOpener([fluor](const QString &inFolder) -> KyDocument * {
            if (fluor)
                return new Probe(inFolder);
            return KyDocument::Create(inFolder, nullptr);
        });
        const auto restore = qScopeGuard([this] { app()->setOpener(nullptr); });
        QVERIFY(openAndWait(fluor ? mFluor : mGel));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document);
        for (int i = 0; i < document->ImageCount(); ++i)
            QVERIFY2(document->Image(i)->HistogramCounted(), qPrintable(QString::number(i)));
        if (!fluor)
            return;
        const auto *probe = static_cast<const Probe *>(document);
        QVERIFY(probe->composite());
        QCOMPARE(probe->compositeMask(), document->ChannelMask());
        // The very picture the screen asks for, not another one built meanwhile.
        const QImage *built = probe->composite();
        const QImage shown = document->qImage(document->ChannelMask(), QRect());
        QCOMPARE(probe->composite(), built);
        QCOMPARE(shown.size(), QSize(64, 96));
    }

    // The pictures the screen's first showing asks for come finished from the open task, rendered
    // with the display settings the capture holds: the first image's display picture and a marker
    // capture's overlay (composed when its file is missing) are the very pixels the GUI thread
    // would have made.
    void openPreparesThePicturesTheScreenShows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withoutOverlayFile");
        QTest::addColumn<bool>("storedDisplayChanges");
        QTest::newRow("gel") << "gel" << false << false;
        QTest::newRow("gel with its range and polarity changed") << "gel" << false << true;
        QTest::newRow("marker with its overlay file") << "marker" << false << false;
        QTest::newRow("marker, overlay composed") << "marker" << true << false;
        QTest::newRow("marker with its range and polarity changed, overlay composed") << "marker" << true << true;
        QTest::newRow("three channels") << "fluor" << false << false;
        QTest::newRow("colorimetric") << "color" << false << false;
    }

    void openPreparesThePicturesTheScreenShows()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withoutOverlayFile);
        QFETCH(bool, storedDisplayChanges);
        QTemporaryDir temp;
        const QString folder = SampleCaptureWriter(64, 96, 6).Write(kind, temp.path());
        QVERIFY(!folder.isEmpty());
        if (storedDisplayChanges) {
            std::unique_ptr<KyDocument> changed(KyDocument::Create(folder));
            QVERIFY(changed);
            QVERIFY(changed->SetDisplayRange(0, 1500, 30000));
            changed->SetNegative(0, !changed->IsNegative(0));
            QCOMPARE(changed->SaveInPlace(true, true, false), 0);
        }
        if (withoutOverlayFile) {
            const QString overlay = folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral("+Marker.jpg");
            QVERIFY(QFile::remove(overlay));
        }

        QVERIFY(openAndWait(folder));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document);
        QVERIFY(document->Image(0)->DisplayReady());
        auto *single = qobject_cast<KySingleDocument *>(document);
        if (kind == QLatin1String("marker")) {
            QVERIFY(single);
            QVERIFY(single->HasOverlay());
        }

        // What the GUI thread makes of the same files when nothing was prepared.
        std::unique_ptr<KyDocument> reference(KyDocument::Create(folder));
        QVERIFY(reference);
        if (storedDisplayChanges) {
            quint16 low = 0;
            quint16 high = 0;
            QVERIFY(document->DisplayRange(0, low, high));
            QCOMPARE(low, quint16(1500));
            QCOMPARE(high, quint16(30000));
        }
        QList<std::pair<QImage, QImage>> pictures{{document->qImage(0, QRect()), reference->qImage(0, QRect())}};
        if (kind == QLatin1String("marker") || kind == QLatin1String("color"))
            pictures.append({document->ColorImage(QRect()), reference->ColorImage(QRect())});
        if (kind == QLatin1String("fluor"))
            pictures.append({document->qImage(document->ChannelMask(), QRect()),
                             reference->qImage(reference->ChannelMask(), QRect())});
        for (const auto &[shown, made] : std::as_const(pictures)) {
            QVERIFY(!shown.isNull());
            QCOMPARE(shown.format(), made.format());
            QCOMPARE(shown.colorTable(), made.colorTable());
            QCOMPARE(shown, made);
            QCOMPARE(shown.dotsPerMeterX(), made.dotsPerMeterX());
        }
    }

    // An open given up while the task works on its pictures leaves the rest of them undone: the end
    // of the program waits for the task.
    void openGivenUpWhilePreparingLeavesTheRestUndone()
    {
        static QSemaphore started;
        static QSemaphore release;
        struct Probe : KySingleDocument
        {
            using KySingleDocument::KySingleDocument;
            void PrepareDisplay(const GivenUp &inGivenUp) override
            {
                started.release();
                release.acquire();
                KySingleDocument::PrepareDisplay(inGivenUp);
            }
            ~Probe() override
            {
                if (unmade)
                    *unmade = !HasOverlay() && !Image(0)->DisplayReady();
            }
            std::atomic<bool> *unmade = nullptr;
        };
        static std::atomic<bool> deletedWithoutPictures{false};
        deletedWithoutPictures = false;
        QTemporaryDir temp;
        const QString folder = SampleCaptureWriter(64, 96, 6).Write(QStringLiteral("marker"), temp.path());
        QVERIFY(!folder.isEmpty());
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral("+Marker.jpg")));
        app()->setOpener([](const QString &inFolder) -> KyDocument * {
            auto *document = new Probe(inFolder);
            document->unmade = &deletedWithoutPictures;
            return document;
        });
        const auto restore = qScopeGuard([this] {
            if (app()->isOpening())
                release.release();
            (void)QTest::qWaitFor([this] { return !app()->isOpening(); }, 20000);
            app()->setOpener(nullptr);
        });
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        QVERIFY(app()->openImage(folder));
        QVERIFY(started.tryAcquire(1, 20000));
        app()->abandonOpen();
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!app()->isOpening(), 20000);
        QVERIFY(opened.isEmpty());
        QVERIFY(deletedWithoutPictures);
    }

    // An open given up (its window closing) spends nothing on pictures nobody will see: the end
    // of the program waits for it.
    void abandonedOpenPreparesNoDisplay()
    {
        struct Probe : KyMultiDocument
        {
            using KyMultiDocument::KyMultiDocument;
            void PrepareDisplay(const GivenUp &inGivenUp) override
            {
                prepared = true;
                KyMultiDocument::PrepareDisplay(inGivenUp);
            }
            std::atomic<bool> *destroyed = nullptr;
            bool prepared = false;
            ~Probe() override
            {
                if (destroyed)
                    *destroyed = !prepared;
            }
        };
        static QSemaphore release;
        static std::atomic<bool> deletedUnprepared{false};
        deletedUnprepared = false;
        app()->setOpener([](const QString &inFolder) -> KyDocument * {
            release.acquire();
            auto *document = new Probe(inFolder);
            document->destroyed = &deletedUnprepared;
            return document;
        });
        const auto restore = qScopeGuard([this] {
            if (app()->isOpening())
                release.release();
            (void)QTest::qWaitFor([this] { return !app()->isOpening(); }, 20000);
            app()->setOpener(nullptr);
        });
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        QVERIFY(app()->openImage(mFluor));
        app()->abandonOpen();
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!app()->isOpening(), 20000);
        QVERIFY(opened.isEmpty());
        QVERIFY(deletedUnprepared);
    }

    // An open that gives no document says why when the reason is not just that the folder holds
    // no capture: another process is saving the capture, or the folder is a save's staging.
    void failedOpenTellsTheUserAndCloses_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::newRow("no capture") << "empty" << "Failed to open file.";
        QTest::newRow("capture being saved")
            << "saved" << "Failed to open file. The capture is being saved by another window. Please open it again when "
                          "that save has finished.";
        QTest::newRow("staging folder of a save")
            << "staging" << "Failed to open file. This folder holds the files of an unfinished save, not a capture.";
    }

    void failedOpenTellsTheUserAndCloses()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        QVERIFY(openAndWait(mGel));
        QPointer<KyDocument> previous = TeskApp::currentDocument();
        QVERIFY(previous);

        QWidget window;
        window.resize(700, 560);
        window.show();
        app()->setMainWindow(&window);
        QTemporaryDir empty;
        QString path = empty.path();
        std::unique_ptr<kytest::LockHolder> lock;
        if (what != QLatin1String("empty")) {
            const QString name = QFileInfo(mGel).fileName();
            path = empty.filePath(what == QLatin1String("saved") ? name : QLatin1Char('.') + name + QStringLiteral(".ky-saving"));
            QVERIFY(FileUtility::CopyDirectory(mGel, path, false));
        }
        if (what == QLatin1String("saved")) {
            lock = std::make_unique<kytest::LockHolder>(platform::CaptureLock::ForFolder(path)->path());
            QVERIFY(lock->started());
            // Started is not holding yet: an open before flock(1) takes the lock would find it free.
            QVERIFY(kytest::waitUntil(
                [&] { return platform::CaptureLock::ForFolder(path)->lock(0) == platform::CaptureLock::kBusy; }));
        }
        QSignalSpy closed(app(), &TeskApp::imageClosed);
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        AnsweredBox box;
        acceptNextBox(&box);

        QVERIFY(app()->openImage(path));
        // The previous document is gone as soon as the open starts.
        QVERIFY(!previous);
        QCOMPARE(closed.size(), 1);
        QVERIFY(closed.wait(20000));
        app()->setMainWindow(nullptr);

        QVERIFY(box.shown);
        QCOMPARE(box.title, QString());
        QCOMPARE(box.text, text);
        QCOMPARE(box.parent, &window);
        QCOMPARE(closed.size(), 2);
        QCOMPARE(opened.size(), 0);
        QCOMPARE(TeskApp::currentDocument(), nullptr);
        QVERIFY(!busyReasons().contains(KyViewMode::kBusy_Opening));
        QVERIFY(!app()->isOpening());
    }

    // A capture whose cut-off save cannot be completed opens, and the user is told what was found
    // and where. Another account's save, which the open does not carry out for it, is told as that
    // account's, with whether part of it is in place already.
    void openOfAnUnfinishedSaveSaysSo_data()
    {
        QTest::addColumn<QString>("save"); // "not the program's", "another account's", "partly in place"
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        const passwd *entry = ::getpwuid(65533);
        const QString account = entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("65533");
        const QString another = QStringLiteral("The capture holds an unfinished save of the account \"%1\" in \"%2\".");
        const QString asTheyWere = QStringLiteral("The capture's files are as they were.");
        const QString mixed = QStringLiteral("Some of the capture's files are already that save's and others are not, "
                                             "so they may not belong together.");
        const QString finishedBy = QStringLiteral("The save is finished when \"%1\" opens the capture").arg(account);
        // Its files are another account's, in a shared folder with the sticky bit: its own account
        // may not replace them either. Opened by the superuser, who would carry it out otherwise,
        // the box says what stands in the way and what removing it leaves, never that only an
        // administrator can finish it.
        const passwd *filesOwner = ::getpwuid(65534);
        const QString inTheWay = QStringLiteral("belongs to the account \"%1\", and in this shared folder only a file's "
                                                "owner may replace or remove it.")
                                     .arg(filesOwner ? QString::fromLocal8Bit(filesOwner->pw_name) : QStringLiteral("65534"));
        const QString removing = QStringLiteral("keeps the capture as it is now.");
        const QString administrator = QStringLiteral("Only an administrator");
        QTest::newRow("a journal no save of the program writes")
            << "not the program's"
            << QStringList{QStringLiteral("The capture holds a save that was cut off and could not be completed"),
                           QStringLiteral("\".ky-saving/journal\" is not a journal this program wrote"),
                           QStringLiteral("Whether some of its files are already that save's cannot be told")}
            << QStringList{QStringLiteral("account"), QStringLiteral("older than others")};
        QTest::newRow("another account's save in a shared folder")
            << "another account's" << QStringList{another.arg(account), inTheWay, asTheyWere, removing}
            << QStringList{mixed, finishedBy, administrator};
        QTest::newRow("another account's save, part of it in place")
            << "partly in place" << QStringList{another.arg(account), inTheWay, mixed, removing}
            << QStringList{asTheyWere, finishedBy, administrator};
    }

    void openOfAnUnfinishedSaveSaysSo()
    {
        QFETCH(QString, save);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        const bool anotherAccount = save != QLatin1String("not the program's");
        if (anotherAccount && ::geteuid() != 0)
            QSKIP("another account's files need root to make");
        QTemporaryDir temp;
        const QString folder = temp.filePath(QFileInfo(mGel).fileName());
        QVERIFY(FileUtility::CopyDirectory(mGel, folder, false));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QDir().mkpath(staging);
        QFile journal(staging + QStringLiteral("/journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        if (!anotherAccount) {
            // A journal that no save of the program writes: everything is kept, nothing completed.
            journal.write(R"({"renames":[],"removals":["gel.tif"]})");
        } else {
            // In a shared folder where the capture's files are somebody else's, another account's
            // journal that would put its own image in place of theirs; part of it, its picture,
            // may be in place already.
            const auto renamed = [](const QString &inName, const QByteArray &inBytes) {
                return QStringLiteral(R"({"staged":"%1","target":"%1","size":"%2","identity":"1","digest":"%3"})")
                    .arg(inName)
                    .arg(inBytes.size())
                    .arg(QString::fromLatin1(QCryptographicHash::hash(inBytes, QCryptographicHash::Sha256).toHex()));
            };
            const QString image = QDir(folder).entryList({QStringLiteral("*.tif")}, QDir::Files).value(0);
            QVERIFY(!image.isEmpty());
            QByteArray theirs = kytest::readFile(folder + QLatin1Char('/') + image);
            theirs[theirs.size() - 1] = char(theirs.at(theirs.size() - 1) ^ 0x55);
            kytest::writeFile(staging + QLatin1Char('/') + image, theirs);
            QStringList renames{renamed(image, theirs)};
            if (save == QLatin1String("partly in place")) {
                const QString picture = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).value(0);
                QVERIFY(!picture.isEmpty());
                QByteArray theirPicture = kytest::readFile(folder + QLatin1Char('/') + picture);
                theirPicture[theirPicture.size() - 1] = char(theirPicture.at(theirPicture.size() - 1) ^ 0x55);
                kytest::writeFile(folder + QLatin1Char('/') + picture, theirPicture);
                renames << renamed(picture, theirPicture);
            }
            journal.write(QStringLiteral(R"({"renames":[%1],"removals":[]})").arg(renames.join(QLatin1Char(','))).toUtf8());
            journal.close();
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                QCOMPARE(::chown(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 65534, 65534), 0);
            for (const QString &path : {staging, staging + QLatin1Char('/') + image, journal.fileName()})
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65533, 65533), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            said.first() = said.first().arg(QDir::toNativeSeparators(staging));
        }
        journal.close();
        const QByteArray imageBefore = imageBytes(folder);

        QWidget window;
        window.resize(700, 560);
        window.show();
        app()->setMainWindow(&window);
        AnsweredBox box;
        acceptNextBox(&box);
        QVERIFY(openAndWait(folder));
        app()->setMainWindow(nullptr);
        QVERIFY(TeskApp::currentDocument());
        QVERIFY(TeskApp::currentDocument()->HoldsUnfinishedSave());
        QTRY_VERIFY(box.shown);
        // Headed as the same text is when a save meets it.
        QCOMPARE(box.title, QStringLiteral("Error"));
        for (const QString &text : std::as_const(said))
            QVERIFY2(box.text.contains(text), qPrintable(box.text));
        for (const QString &text : std::as_const(unsaid))
            QVERIFY2(!box.text.contains(text), qPrintable(box.text));
        // The way out: never an advice that changes nothing.
        QVERIFY2(box.text.contains(QStringLiteral("Save As to save it into a new folder")), qPrintable(box.text));
        QVERIFY2(!box.text.contains(QStringLiteral("make sure its folder can be written")), qPrintable(box.text));
        QVERIFY(journal.exists());
        QCOMPARE(imageBytes(folder), imageBefore);
        app()->closeDocument();
    }

    // A cut-off save that the open finds refused before any of its files is in place is taken
    // back, as the save would have taken itself back: the capture opens whole, as it was before
    // it, with a box that says what refused it and why, and not as a capture holding an
    // unfinished save.
    void openOfASaveTakenBackSaysSo()
    {
        if (::geteuid() != 0)
            QSKIP("an immutable file needs root to make");
        QTemporaryDir temp;
        const QString folder = temp.filePath(QFileInfo(mGel).fileName());
        QVERIFY(FileUtility::CopyDirectory(mGel, folder, false));
        const QString staging = KyCaptureSave::StagingFolderIn(folder);
        QVERIFY(QDir().mkpath(staging));
        // The save's image, whose place the system refuses: the capture's image is immutable.
        const QString image = QDir(folder).entryList({QStringLiteral("*.tif")}, QDir::Files).value(0);
        QVERIFY(!image.isEmpty());
        QByteArray saved = kytest::readFile(folder + QLatin1Char('/') + image);
        saved[saved.size() - 1] = char(saved.at(saved.size() - 1) ^ 0x55);
        kytest::writeFile(staging + QLatin1Char('/') + image, saved);
        kytest::writeFile(staging + QStringLiteral("/journal"),
                          QStringLiteral(R"({"renames":[{"staged":"%1","target":"%1","size":"%2","identity":"1",)"
                                         R"("digest":"%3"}],"removals":[]})")
                              .arg(image)
                              .arg(saved.size())
                              .arg(QString::fromLatin1(QCryptographicHash::hash(saved, QCryptographicHash::Sha256).toHex()))
                              .toUtf8());
        const QByteArray immutable = QFile::encodeName(folder + QLatin1Char('/') + image);
        if (!kytest::setImmutable(immutable, true))
            QSKIP("the file system keeps no immutable files");
        const auto mutableAgain = qScopeGuard([&immutable] { kytest::setImmutable(immutable, false); });
        const QByteArray imageBefore = imageBytes(folder);

        QWidget window;
        window.resize(700, 560);
        window.show();
        app()->setMainWindow(&window);
        AnsweredBox box;
        acceptNextBox(&box);
        QVERIFY(openAndWait(folder));
        app()->setMainWindow(nullptr);
        QVERIFY(TeskApp::currentDocument());
        QVERIFY(!TeskApp::currentDocument()->HoldsUnfinishedSave());
        QTRY_VERIFY(box.shown);
        // Headed as every box of a cut-off save.
        QCOMPARE(box.title, QStringLiteral("Error"));
        // With the system's reason, as a save says it.
        QCOMPARE(box.text, QStringLiteral("The capture's last save was cut off and could not be finished: \"%1\" could not "
                                          "be replaced: Operation not permitted. None of its files was in place yet, so "
                                          "it was taken back: the capture is as it was before that save.")
                               .arg(image));
        QVERIFY(!QFileInfo::exists(staging));
        QCOMPARE(imageBytes(folder), imageBefore);
        app()->closeDocument();
    }

    void secondOpenWhileOneRunsIsIgnored()
    {
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        QSignalSpy closed(app(), &TeskApp::imageClosed);
        QVERIFY(app()->openImage(mGel));
        const QSet<int> reasons = busyReasons();

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("an open is running; ignored")));
        QVERIFY(!app()->openImage(mFluor));
        QCOMPARE(busyReasons(), reasons);
        QCOMPARE(closed.size(), 1);

        QVERIFY(opened.wait(20000));
        // No second task ends later and replaces the document.
        QTest::qWait(300);
        QCOMPARE(opened.size(), 1);
        QVERIFY(TeskApp::currentDocument()->FilePathOfFirstImage().startsWith(mGel + QLatin1Char('/')));

        // Once the first has ended, the next open goes through.
        KyViewMode::instance()->unsetBusy(KyViewMode::kBusy_Opening);
        QVERIFY(openAndWait(mFluor));
        QVERIFY(TeskApp::currentDocument()->FilePathOfFirstImage().startsWith(mFluor + QLatin1Char('/')));
    }

    void openWithUnreadableFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix"); // the damaged file: the capture's base name + this
        QTest::addColumn<QString>("damage"); // "cut", "fifo", "link" (to the file moved away) or "garbage"
        QTest::newRow("three channels, one cut short") << "fluor" << "-Green.tif" << "cut";
        QTest::newRow("channel is a symlink") << "fluor" << "-Green.tif" << "link";
        QTest::newRow("channel is a FIFO") << "fluor" << "-Green.tif" << "fifo";
        QTest::newRow("colour photo that is a FIFO") << "color" << ".jpg" << "fifo";
        QTest::newRow("marker photo that is no JPEG") << "marker" << "-Marker.jpg" << "garbage";
    }

    // A capture with a file it cannot read opens without it, and the user learns which one.
    void openWithUnreadableFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        QFETCH(QString, damage);
        QTemporaryDir temp;
        const QString folder = SampleCaptureWriter(64, 96, 5).Write(kind, temp.path());
        QVERIFY(!folder.isEmpty());
        const QString name = folder.section(QLatin1Char('/'), -1) + suffix;
        const QString file = folder + QLatin1Char('/') + name;
        QFile damaged(file);
        if (damage == QLatin1String("cut"))
            QVERIFY(damaged.resize(damaged.size() / 2));
        else if (damage == QLatin1String("fifo"))
            QVERIFY(damaged.remove() && ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        else if (damage == QLatin1String("link"))
            QVERIFY(damaged.rename(temp.filePath(QStringLiteral("moved.tif"))) && QFile::link(damaged.fileName(), file));
        else
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate) && damaged.write("no picture") > 0);
        damaged.close();

        QWidget window;
        window.show();
        app()->setMainWindow(&window);
        AnsweredBox box;
        acceptNextBox(&box);
        const bool opened = openAndWait(folder);
        app()->setMainWindow(nullptr);
        QVERIFY(opened);
        QTRY_VERIFY(box.shown);
        QCOMPARE(box.text,
                 QStringLiteral("The capture was opened without these files, which could not be read:\n") + name);
        QCOMPARE(box.parent, &window);
        QVERIFY(TeskApp::currentDocument());
        QCOMPARE(TeskApp::currentDocument()->UnreadFiles(), QStringList{name});
    }

    void closingWithoutADocument()
    {
        QCOMPARE(TeskApp::currentDocument(), nullptr);
        QSignalSpy closed(app(), &TeskApp::imageClosed);
        QVERIFY(app()->closeDocument());
        QCOMPARE(closed.size(), 1);
        QVERIFY(app()->saveDocument());
        QVERIFY(app()->saveDocumentAs(mTemp.filePath(QStringLiteral("nowhere/x"))));
        QVERIFY(!QFileInfo::exists(mTemp.filePath(QStringLiteral("nowhere"))));
    }

    void closingTheDocumentDeletesIt()
    {
        QVERIFY(openAndWait(mGel));
        QPointer<KyDocument> document = TeskApp::currentDocument();
        QSignalSpy changed(KyCurrentDocument::instance(), &KyCurrentDocument::documentChanged);
        QVERIFY(app()->closeDocument());
        QVERIFY(!document);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<KyDocument *>(), nullptr);
        QCOMPARE(TeskApp::currentDocument(), nullptr);
    }

    void saveBasePath_data()
    {
        QTest::addColumn<QString>("firstImage");
        QTest::addColumn<QString>("basePath");
        QTest::newRow("dots in folder and date survive")
            << "D:/Captures/A/2014.05.06_10.11.12-1_Ch.tif" << "D:/Captures/A/2014.05.06_10.11.12-1_Ch";
        QTest::newRow("dotted folder") << "/data/run.2/cap_Ch.tif" << "/data/run.2/cap_Ch";
        QTest::newRow("only the last suffix goes") << "/data/a.tif.tif" << "/data/a.tif";
        QTest::newRow("bare file name") << "image.tif" << "image";
        QTest::newRow("no dot at all") << "/data/image" << "";
        QTest::newRow("dot only in a folder") << "/data/run.2/image" << "";
        QTest::newRow("empty") << "" << "";
    }

    void saveBasePath()
    {
        QFETCH(QString, firstImage);
        QFETCH(QString, basePath);
        QCOMPARE(TeskApp::saveBasePath(firstImage), basePath);
    }

    void saveInPlaceRewritesTheSameFiles()
    {
        QTemporaryDir temp;
        const QString folder = SampleCaptureWriter(64, 96, 5).Write(QStringLiteral("marker"), temp.path());
        QVERIFY(!folder.isEmpty());
        const QStringList before = QDir(folder).entryList(QDir::Files, QDir::Name);
        QVERIFY(openAndWait(folder));
        TeskApp::currentDocument()->SetComment(QStringLiteral("saved in place"));
        QVERIFY(app()->saveDocument());
        // Written under the capture's own names: nothing new appears beside them.
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), before);
        app()->closeDocument();
        std::unique_ptr<KyDocument> reopened(KyDocument::Create(folder));
        QVERIFY(reopened);
        QCOMPARE(reopened->Comment(), QStringLiteral("saved in place"));
    }

    void saveAsWritesUnderTheGivenBasePath()
    {
        // As the save-as flow names them: a new capture folder and the capture inside it.
        QTemporaryDir target;
        QVERIFY(openAndWait(mGel));
        const QString folder = target.filePath(QStringLiteral("2020.01.02_03.04.05_Ch"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(app()->saveDocumentAs(folder + QStringLiteral("/2020.01.02_03.04.05_Ch")));
        std::unique_ptr<KyDocument> copy(KyDocument::Create(folder));
        QVERIFY(copy);
        QCOMPARE(copy->FilePathOfFirstImage(), folder + QStringLiteral("/2020.01.02_03.04.05_Ch.tif"));
    }

    void versionStringFromTheProjectVersion()
    {
        QCOMPARE(TeskApp::versionString(), QStringLiteral("V" KY_TEST_PROJECT_VERSION));
    }

    void mainWindowFallsBackToTheTopLevelWidget()
    {
        app()->setMainWindow(nullptr);
        QCOMPARE(TeskApp::mainWindow(), nullptr);
        QWidget other;
        QCOMPARE(TeskApp::mainWindow(), &other);
        auto registered = std::make_unique<QWidget>();
        app()->setMainWindow(registered.get());
        QCOMPARE(TeskApp::mainWindow(), registered.get());
        // A registered window that goes is not answered any more.
        registered.reset();
        QCOMPARE(TeskApp::mainWindow(), &other);
    }

    void commandLineWithoutArgumentsOpensNothing()
    {
        QSignalSpy open(app(), &TeskApp::open);
        app()->openArgImage();
        QCOMPARE(open.size(), 0);
    }

    // A user's terminal shows warnings and errors only: the debug lines of ordinary use are off
    // as the program runs, and read as before once their categories are turned on.
    void debugLinesOnlyOnRequest()
    {
        const QString tif = QDir(mGel).filePath(QDir(mGel).entryList({QStringLiteral("*.tif")}, QDir::Files).value(0));
        const QString ini = mTemp.filePath(QStringLiteral("debug.ini"));
        auto ordinaryUse = [&] {
            KyViewMode::instance()->setBusy(KyViewMode::kBusy_Opening);
            KyViewMode::instance()->unsetBusy(KyViewMode::kBusy_Opening);
            CaptureShot shot;
            shot.mode = LightMode(1, QString(), QString(), int(LightMode::kNoExtra));
            app()->logCaptureInfo({shot}, false);
            { LSettings settings(ini); }
            ImageFile image;
            QVERIFY(ImageFile::Read(tif, image));
        };
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString::fromLatin1(kytest::kDebugOutputRule)); });

        QLoggingCategory::setFilterRules(QString());
        {
            DebugLines seen;
            ordinaryUse();
            QCOMPARE(seen.lines, QStringList());
        }
        QLoggingCategory::setFilterRules(QString::fromLatin1(kytest::kDebugOutputRule));
        DebugLines seen;
        ordinaryUse();
        QCOMPARE(seen.lines, (QStringList{QStringLiteral("set busy: 9"), QStringLiteral("unset busy: 9"),
                                          QStringLiteral("shot 1:method = Chemiluminescence, exp.time = 0binning type = 255, wait time = 0"),
                                          QStringLiteral("with marker: false"), QStringLiteral("~LSettings()"),
                                          QStringLiteral("ImageFile::Read() \"%1\" true").arg(tif)}));
    }

    void disableGuard()
    {
        QWidget widget;
        bool ranInside = false;
        bool disabledInside = false;
        QTimer::singleShot(0, &widget, [&] {
            ranInside = true;
            disabledInside = !widget.isEnabled();
        });
        {
            DisableGuard guard(&widget);
            // Pending events ran once, after the widget was disabled.
            QVERIFY(ranInside);
            QVERIFY(disabledInside);
            QVERIFY(!widget.isEnabled());
        }
        QVERIFY(widget.isEnabled());

        // An earlier disabled state is not restored.
        widget.setEnabled(false);
        { DisableGuard guard(&widget); }
        QVERIFY(widget.isEnabled());

        // A job the guarded flow started keeps the widget disabled past the guard, even when
        // something enabled it meanwhile; once the job is over the guard enables it as before.
        bool jobRunning = true;
        {
            DisableGuard guard(&widget, [&jobRunning] { return jobRunning; });
            widget.setEnabled(true);
        }
        QVERIFY(!widget.isEnabled());
        jobRunning = false;
        { DisableGuard guard(&widget, [&jobRunning] { return jobRunning; }); }
        QVERIFY(widget.isEnabled());

        // A widget deleted while the guard holds it, and no widget at all.
        auto *doomed = new QWidget;
        {
            DisableGuard guard(doomed);
            delete doomed;
        }
        { DisableGuard guard(nullptr); }
    }
};

KY_TEST_MAIN_WITH(TeskApp, TestTeskApp)
#include "tst_teskapp.moc"
