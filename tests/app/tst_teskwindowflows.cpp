#include "../document/sampleanalysis.h"
#include "compositemix.h"
#include "fifostandin.h"
#include "jobgate.h"
#include "lockholder.h"
#include "testmain.h"

#include "analysis/backgroundsubtraction.h"
#include "analysisview/kyanalysisview.h"
#include "app/kycopyview.h"
#include "app/savefailuretext.h"
#include "app/kyprogressview.h"
#include "app/teskapp.h"
#include "app/teskwindow.h"
#include "core/analysissettings.h"
#include "core/fileutility.h"
#include "core/kyconcurrent.h"
#include "core/kyviewmode.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "document/kymultidocument.h"
#include "platform/capturelock.h"
#include "platform/instanceslots.h"
#include "platform/writeaccess.h"
#include "results/kytablemodel.h"
#include "samplecapturewriter.h"
#include "tmpfsmount.h"
#include "widgets/kybutton.h"
#include "widgets/kyimageview.h"
#include "widgets/kymessagebox.h"
#include "widgets/kyprogressbar.h"
#include "widgets/kytableview.h"
#include "widgets/kytextarea.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QDirIterator>
#include <QHeaderView>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

KyViewMode *viewMode()
{
    return KyViewMode::instance();
}

const QString kOpenPathKey = QStringLiteral("AN/OpenPath");
const QString kPositionKey = QStringLiteral("AN/AppWindowPosition");
const QString kForeignText = QStringLiteral(
    "This is not an Brevik Ziredo 410 image and analysis is not supported. Are you sure you want to open the image?");
const QString kImageNotSaved = QStringLiteral("The image has not been saved.\nDo you want to exit without saving?");
const QString kAnalysisNotSaved =
    QStringLiteral("The analysis has not been saved.\nDo you want to exit without saving?");
const QString kSaveFailed = QStringLiteral(
    "Failed to save image. Please close all files related to the capture that are opened in other applications.");
const QString kNameExists = QStringLiteral("%1 already exists.\nPlease change the name.");
const QString kOverwrite =
    QStringLiteral("This file name already exists.\nAre you sure you want to overwrite the existing file?");
const QString kPdfFailed = QStringLiteral("Failed to save PDF file of analysis summary.");
const QString kNewWindowFailed = QStringLiteral("Failed to open new window.");
const QString kAnotherWindowSaves =
    QStringLiteral("Another window is saving this capture. Please try again when it has finished.");

// The text of a save refused by the entry at inPath, which is in the way for the reason inWhy.
QString inTheWay(const QString &inFailure, const QString &inPath,
                 const QString &inWhy = QStringLiteral("it is not a regular file"))
{
    return QStringLiteral("%1 \"%2\" is in the way: %3. Please move or rename it.")
        .arg(inFailure, QFileInfo(inPath).fileName(), inWhy);
}

// Answers the modal boxes and folder dialogs as they show, in order, from a zero-time timer, and
// keeps what each one said: "box:<text>" or "dialog:<start folder>". An answer is "accept",
// "reject" or "alt" for a box, a path (or "" to cancel) for a dialog. A modal window without an
// answer left is cancelled and noted as "unexpected".
class Answerer : public QObject
{
public:
    explicit Answerer(const QStringList &inAnswers) : mAnswers(inAnswers)
    {
        connect(&mTimer, &QTimer::timeout, this, &Answerer::poll);
        mTimer.start(0);
    }

    QStringList seen;
    int left() const { return int(mAnswers.size()); }
    // What was seen, with every dialog as "dialog" whatever folder it started in.
    QStringList seenKinds() const
    {
        QStringList kinds;
        for (const QString &s : seen)
            kinds << (s.startsWith(QLatin1String("dialog:")) ? QStringLiteral("dialog") : s);
        return kinds;
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || mHandled.contains(modal))
            return;
        // The saving pop-up is no question: it goes by itself.
        if (modal->findChild<KyProgressView *>())
            return;
        mHandled.append(modal);
        const bool have = !mAnswers.isEmpty();
        const QString answer = have ? mAnswers.takeFirst() : QString();
        if (auto *box = qobject_cast<KyMessageBox *>(modal)) {
            seen << QStringLiteral("box:") + box->text();
            if (!have) {
                seen << QStringLiteral("unexpected");
                box->done(0);
                return;
            }
            const char *name = answer == QLatin1String("accept") ? "acceptButton"
                               : answer == QLatin1String("alt")  ? "altButton"
                                                                  : "rejectButton";
            auto *button = box->findChild<KyButton *>(QLatin1String(name));
            if (!button || !button->isVisible() || !button->isEnabled()) {
                seen << QStringLiteral("button not usable: ") + QLatin1String(name);
                box->done(0);
                return;
            }
            button->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            seen << QStringLiteral("dialog:") + dialog->directory().absolutePath();
            if (!have || answer.isEmpty()) {
                if (!have)
                    seen << QStringLiteral("unexpected");
                dialog->reject();
                return;
            }
            dialog->selectFile(answer);
            // Qt's own save dialog walks into an existing folder instead of returning it; a
            // platform dialog returns it, and that is the case the flows must handle.
            if (dialog->fileMode() == QFileDialog::AnyFile && QFileInfo(answer).isDir())
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            else
                QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    QStringList mAnswers;
    QList<QPointer<QWidget>> mHandled;
    QTimer mTimer;
};

// Calls back on every event of one type that reaches an object.
class EventWatch : public QObject
{
public:
    EventWatch(QObject *inTarget, QEvent::Type inType, std::function<void()> inSeen)
        : mType(inType), mSeen(std::move(inSeen))
    {
        inTarget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *inEvent) override
    {
        if (inEvent->type() == mType)
            mSeen();
        return false;
    }

private:
    QEvent::Type mType;
    std::function<void()> mSeen;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of a folder with its bytes, by file name.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QFileInfo(path).fileName(), fileBytes(path));
    }
    return files;
}

void dropUrls(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Where the steps of putting a save's files in place ran; the first step (the journal, or the
// rename of a new folder) waits there until let go, or by itself after a while, as it could not be
// let go on the GUI thread.
QSemaphore g_installReached;
QSemaphore g_installRelease;
std::atomic<int> g_installStepsOnGuiThread{0};
std::atomic<int> g_installStepsElsewhere{0};

void holdInstallAtFirstStep(KyCaptureSave::Step inStep, const QString &)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_installStepsOnGuiThread;
    else
        ++g_installStepsElsewhere;
    if (inStep == KyCaptureSave::kStep_Journal || inStep == KyCaptureSave::kStep_FolderRename) {
        g_installReached.release();
        g_installRelease.tryAcquire(1, 10000);
    }
}

// Someone makes the folder a save-as goes to just before the save renames its staging folder there.
// Somebody else's folder, made with a file of theirs at the name a save-as goes to.
QString g_theirFolder;

void makeTheirFolder()
{
    QDir().mkpath(g_theirFolder);
    QFile theirs(g_theirFolder + QStringLiteral("/theirs.txt"));
    if (theirs.open(QIODevice::WriteOnly))
        theirs.write("theirs");
}

// The colours a picture shows: bit 1, 2, 4 for blue, green, red, each when a few pixels show it
// alone (the other two dark). A composite and the bands drawn over it show the colours of its
// channels; the lane frame and the white around it none.
int coloursIn(const QImage &inPicture)
{
    constexpr int kFew = 20;
    const QImage picture = inPicture.convertToFormat(QImage::Format_RGB888);
    int counts[3] = {0, 0, 0};
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *p = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            const int blue = p[2], green = p[1], red = p[0];
            counts[0] += blue >= 128 && green <= 64 && red <= 64;
            counts[1] += green >= 128 && blue <= 64 && red <= 64;
            counts[2] += red >= 128 && blue <= 64 && green <= 64;
        }
    }
    int colours = 0x80;
    for (int c = 0; c < 3; ++c)
        colours |= counts[c] >= kFew ? 1 << c : 0;
    return colours;
}

// The picture of the summary PDF's first page the size of the lane picture; null without one.
QImage pdfLanePicture(const QString &inPdf)
{
    QTemporaryDir out;
    QProcess pdfimages;
    pdfimages.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
                                                  QStringLiteral("-l"), QStringLiteral("1"), inPdf,
                                                  out.filePath(QStringLiteral("image"))});
    if (!out.isValid() || !pdfimages.waitForFinished(30000))
        return QImage();
    for (const QString &name : QDir(out.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const QImage image(out.filePath(name));
        if (image.size() == KyAnalysisView::summaryLaneImageSize())
            return image;
    }
    return QImage();
}

// The bands of a save's CSV report, one "channel,lane,band" each, in the file's order; empty
// without a band table.
QStringList csvBands(const QString &inCsv)
{
    const QStringList lines = QString::fromLocal8Bit(fileBytes(inCsv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf(QStringLiteral("Channel,Lane,Band,Volume,Lane %,Normalized value,Mw,Rf"));
    QStringList bands;
    for (qsizetype i = header < 0 ? lines.size() : header + 1; i < lines.size(); ++i)
        bands << lines.at(i).section(QLatin1Char(','), 0, 2);
    return bands;
}

// A save's CSV report from its band table's header on; empty without a band table.
QStringList csvTable(const QString &inCsv)
{
    const QStringList lines = QString::fromLocal8Bit(fileBytes(inCsv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf(QStringLiteral("Channel,Lane,Band,Volume,Lane %,Normalized value,Mw,Rf"));
    return header < 0 ? QStringList() : lines.mid(header);
}

// The rows of the summary table a save hands to the printer, one "channel,lane,band" each, as the
// table is drawn for the page: the table view of the PDF's own is the only one without a parent
// over a summary table model (the screen's are in the window).
class PrintedSummaryTable : public QObject
{
public:
    PrintedSummaryTable() { QCoreApplication::instance()->installEventFilter(this); }
    ~PrintedSummaryTable() override { QCoreApplication::instance()->removeEventFilter(this); }

    int drawings = 0;
    QStringList rows;

protected:
    bool eventFilter(QObject *inObject, QEvent *inEvent) override
    {
        if (inEvent->type() != QEvent::Paint)
            return false;
        auto *table = qobject_cast<KyTableView *>(inObject);
        auto *model = table && !table->parent() ? qobject_cast<KyTableModel *>(table->model()) : nullptr;
        if (!model)
            return false;
        ++drawings;
        rows.clear();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 3; ++c) {
                QVariant cell;
                model->cellData(r, c, cell);
                cells << cell.toString();
            }
            rows << cells.join(QLatin1Char(','));
        }
        return false;
    }
};

// What follows "Channel:" in the summary PDF's text; a null string without such a line.
QString pdfChannelLine(const QString &inPdf)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), inPdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return QString();
    static const QRegularExpression line(QStringLiteral("^\\s*Channel:\\s*(.*\\S)\\s*$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(pdftotext.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

class TestTeskWindowFlows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mTemp;
    int mCaptures = 0;

    TeskApp *app() { return TeskApp::instance(); }

    // A fresh gel capture folder under its own parent folder.
    QString newCapture(const QString &inParent = QString())
    {
        const QString parent = mTemp.filePath(inParent.isEmpty() ? QStringLiteral("c%1").arg(++mCaptures) : inParent);
        return SampleCaptureWriter(48, 64, 5).Write(QStringLiteral("gel"), parent);
    }

    bool waitOpened(QSignalSpy &inOpened) { return !inOpened.isEmpty() || inOpened.wait(20000); }

    bool openCapture(const QString &path)
    {
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        return app()->openImage(path) && waitOpened(opened);
    }

    static QString firstTif(const QString &folder)
    {
        const QStringList tifs = QDir(folder).entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Name);
        return tifs.isEmpty() ? QString() : QDir(folder).filePath(tifs.first());
    }

    // Waits until no save runs any longer and the pop-up is gone.
    static bool waitSaved(const TeskWindow &window)
    {
        return QTest::qWaitFor([&window] { return !window.isSaving(); }, 20000);
    }

    static void giveAnalysis(KyDocument *document)
    {
        document->SetDefaultLanes(3, 0.8);
        document->ExtractLaneProfiles();
    }

    // Opens the capture and gives it an analysis not yet saved; null when the open fails.
    KyDocument *openWithChanges(const QString &folder)
    {
        if (!openCapture(folder))
            return nullptr;
        KyDocument *document = TeskApp::currentDocument();
        giveAnalysis(document);
        document->SetDirty(true);
        return document;
    }

    // A gel of five bands in three lanes, not yet saved, shown in the window at the Summary step.
    void openInTheSummary(TeskWindow &window, KyDocument *&document, KyAnalysisView *&view)
    {
        // Tall enough for five bands of 20 pixels.
        const QString folder =
            SampleCaptureWriter(160, 240, 7).Write(QStringLiteral("gel"), mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures)));
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        document = openWithChanges(folder);
        QVERIFY(document);
        for (const auto &[lane, peak] : {std::pair{0, 12}, {0, 50}, {1, 30}, {2, 15}, {2, 50}})
            QVERIFY(document->AddBand(0, lane, peak) >= 0);
        view = window.analysisView();
        QVERIFY(view);
        QTest::mouseClick(view->summaryModeButton, Qt::LeftButton);
        QCOMPARE(view->mode(), int(KyAnalysisView::kMode_Summary));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(app());
        TeskApp::setQuitOnLastWindowClosed(false);
        QVERIFY(mTemp.isValid());
    }

    void cleanup()
    {
        app()->closeDocument();
        for (int reason : viewMode()->busyReasons())
            viewMode()->unsetBusy(KyViewMode::EBusyReason(reason));
        AnalysisSettings::instance()->remove(kPositionKey);
        AnalysisSettings::instance()->remove(kOpenPathKey);
        AnalysisSettings::instance()->remove(QStringLiteral("AN/SaveAsPath"));
    }

    // ---- save

    void summaryPdfPath_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("pdf");
        QTest::newRow("tif") << "/d/run/x_Ch.tif" << "/d/run/x_Ch.pdf";
        QTest::newRow("dotted folder") << "/d/run.1/x_Ch.tif" << "/d/run.1/x_Ch.pdf";
        QTest::newRow("tiff") << "/d/run/x_Ch.tiff" << "/d/run/x_Ch.pdf";
        QTest::newRow("no suffix, dotted folder") << "/d/run.1/x_Ch" << "";
        QTest::newRow("empty") << "" << "";
    }

    void summaryPdfPath()
    {
        QFETCH(QString, image);
        QFETCH(QString, pdf);
        QCOMPARE(TeskWindow::summaryPdfPath(image), pdf);
    }

    void saveAsProposal_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("saveAsFolder");
        QTest::addColumn<bool>("whiteLight");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("beside the capture") << QStringList() << "cap/name_Ch.tif" << "" << false << "name_Ch" << "_Ch";
        QTest::newRow("first number") << QStringList{"name_Ch"} << "cap/name_Ch.tif" << "" << false << "name-1_Ch"
                                      << "_Ch";
        QTest::newRow("first free number") << QStringList{"name_Ch", "name-1_Ch"} << "cap/name_Ch.tif" << ""
                                           << false << "name-2_Ch" << "_Ch";
        QTest::newRow("numbered stem restarts") << QStringList{"name-3_Ch"} << "cap/name-3_Ch.tif" << "" << false
                                                << "name-1_Ch" << "_Ch";
        QTest::newRow("bare dash") << QStringList{"name-_Ch"} << "cap/name-_Ch.tif" << "" << false << "name-1_Ch"
                                   << "_Ch";
        QTest::newRow("fluorescence channel") << QStringList() << "cap/name_Fl-Blue.tif" << "" << false
                                              << "name_Fl-Blue" << "_Fl-Blue";
        QTest::newRow("fluorescence") << QStringList() << "cap/name_Fl.tif" << "" << false << "name_Fl" << "_Fl";
        QTest::newRow("no channel") << QStringList{"name_Fx"} << "cap/name_Fx.tif" << "" << false << "name_Fx-1"
                                    << "";
        QTest::newRow("white light") << QStringList() << "cap/name_Co.tif" << "" << true << "name_Co" << "_Co";
        QTest::newRow("white light, other name") << QStringList() << "cap/name_Ch.tif" << "" << true
                                                 << "name_Ch_Co" << "_Co";
        QTest::newRow("remembered folder") << QStringList() << "cap/name_Ch.tif" << "elsewhere" << false
                                           << "elsewhere/name_Ch" << "_Ch";
        QTest::newRow("dotted capture folder") << QStringList() << "cap.v2/name_Ch.tif" << "" << false << "name_Ch"
                                               << "_Ch";
    }

    void saveAsProposal()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, image);
        QFETCH(QString, saveAsFolder);
        QFETCH(bool, whiteLight);
        QFETCH(QString, proposal);
        QFETCH(QString, suffix);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const QString &name : existing)
            QVERIFY(QDir(root.path()).mkpath(name));
        QString gotSuffix;
        const QString folder = saveAsFolder.isEmpty() ? QString() : root.filePath(saveAsFolder);
        QCOMPARE(TeskWindow::saveAsProposal(root.filePath(image), folder, whiteLight, true, &gotSuffix),
                 root.filePath(proposal));
        QCOMPARE(gotSuffix, suffix);
    }

    // The save page's Save writes the edited comment into the capture; the title loses its mark.
    void saveFromTheSavePage()
    {
        const QString folder = newCapture();
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(!document->HasAnalysis());
        viewMode()->setViewMode(KyViewMode::kView_Save, true);
        window.form().saveCommentText->setText(QStringLiteral("edited on the save page"));
        Answerer answers({});
        window.form().saveSaveButton->click();
        QVERIFY(window.isSaving());
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen, QStringList());
        QVERIFY(!document->IsDirty());
        QVERIFY(!window.windowTitle().contains(QLatin1Char('*')));
        QVERIFY(!window.form().actionSave->isEnabled());
        // Without an analysis no PDF is written.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.pdf")}), QStringList());

        QVERIFY(openCapture(folder));
        QCOMPARE(TeskApp::currentDocument()->Comment(), QStringLiteral("edited on the save page"));
    }

    // A comment longer than the field holds is kept whole when the user did not touch the field.
    void untouchedCommentIsNotCut()
    {
        const QString folder = newCapture();
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        // Longer than the field takes, whatever the comment the capture came with made it take.
        const QString longComment = QString(window.form().saveCommentText->maxLength() + 20, QLatin1Char('c'));
        QVERIFY(document->SetComment(longComment));
        window.form().saveCommentText->setText(longComment);
        QVERIFY(window.form().saveCommentText->text().size() < longComment.size());
        viewMode()->setViewMode(KyViewMode::kView_Save, true);
        window.form().saveSaveButton->click();
        QVERIFY(waitSaved(window));
        QCOMPARE(document->Comment(), longComment);
    }

    void saveWritesTheSummaryPdf()
    {
        const QString folder = newCapture();
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        giveAnalysis(document);
        QVERIFY(document->HasAnalysis());
        {
            QTemporaryDir probe;
            if (!window.analysisView()->saveSummaryPdfTo(probe.filePath(QStringLiteral("probe.pdf"))))
                QSKIP("the analysis screen writes no summary PDF in this build");
        }
        document->SetDirty(true);
        const QByteArray imageBefore = fileBytes(firstTif(folder));
        Answerer answers({});
        QSignalSpy documentSteps(document, &KyDocument::SaveProgress);
        window.form().actionSave->trigger();
        // The pop-up counts the document's own steps and the two of the summary PDF.
        const KyProgressBar *bar = window.findChild<KyProgressBar *>(QStringLiteral("progressBar"));
        QVERIFY(bar);
        QCOMPARE(bar->maximum(), document->SaveStepCount() + 2);
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen, QStringList());
        QCOMPARE(documentSteps.size(), document->SaveStepCount());
        const QString pdf = TeskWindow::summaryPdfPath(firstTif(folder));
        QVERIFY(fileBytes(pdf).startsWith("%PDF-"));
        // The analysis went into the image's metadata: it is there when the capture is reopened.
        QVERIFY(fileBytes(firstTif(folder)) != imageBefore);
        QVERIFY(!document->IsDirty());
        QVERIFY(!window.windowTitle().contains(QLatin1Char('*')));
        const QString lanes = document->FormatLanes();
        QVERIFY(openCapture(folder));
        QVERIFY(TeskApp::currentDocument()->HasAnalysis());
        QCOMPARE(TeskApp::currentDocument()->FormatLanes(), lanes);
    }

    // A save leaves the summary as the user left it: the picked rows, their order and their bars,
    // on the screen as in the PDF.
    void saveKeepsTheSummaryPicks_data()
    {
        QTest::addColumn<int>("sortColumn");
        QTest::newRow("by lane") << -1;
        // Volume is view column 2 without the channel column.
        QTest::newRow("by volume, descending") << 2;
    }
    void saveKeepsTheSummaryPicks()
    {
        QFETCH(int, sortColumn);
        TeskWindow window;
        KyDocument *document = nullptr;
        KyAnalysisView *view = nullptr;
        openInTheSummary(window, document, view);
        QVERIFY(document && view);
        KyTableView *table = view->summaryTableView;
        QCOMPARE(table->model()->rowCount(), 5);
        if (sortColumn >= 0)
            table->sortByColumn(sortColumn, Qt::DescendingOrder);
        for (int row : {1, 3, 4}) {
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
        const auto shown = [view, table] {
            QStringList rows;
            for (const QModelIndex &index : table->selectionModel()->selectedRows())
                rows << QStringLiteral("%1:%2").arg(index.row()).arg(index.data().toString());
            std::sort(rows.begin(), rows.end());
            QStringList bars;
            for (QAbstractSeries *series : view->chart()->series()) {
                if (auto *barSeries = qobject_cast<QBarSeries *>(series)) {
                    for (QBarSet *set : barSeries->barSets())
                        for (int i = 0; i < set->count(); ++i)
                            bars << QString::number(set->at(i));
                }
            }
            QStringList categories;
            for (QAbstractAxis *axis : view->chart()->axes(Qt::Horizontal))
                if (auto *category = qobject_cast<QBarCategoryAxis *>(axis))
                    categories << category->categories();
            return QStringList{rows.join(QLatin1Char(' ')), bars.join(QLatin1Char(' ')),
                               categories.join(QLatin1Char(' ')),
                               QString::number(table->horizontalHeader()->sortIndicatorSection()),
                               QString::number(int(table->horizontalHeader()->sortIndicatorOrder()))};
        };
        const QStringList before = shown();
        QCOMPARE(table->selectionModel()->selectedRows().size(), 3);
        QCOMPARE(before.at(1).split(QLatin1Char(' ')).size(), 3);

        Answerer answers({});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen, QStringList());
        QVERIFY(!document->IsDirty());
        QCOMPARE(shown(), before);
        QVERIFY(fileBytes(TeskWindow::summaryPdfPath(document->FilePathOfFirstImage())).startsWith("%PDF-"));
    }

    // A save leaves the summary table's model alone when the analysis did not change since the
    // table was built: no reset, no new order. After a change it is rebuilt, as before.
    void saveRebuildsTheSummaryTableOnlyAfterChanges_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("a band added since") << true;
    }
    void saveRebuildsTheSummaryTableOnlyAfterChanges()
    {
        QFETCH(bool, changed);
        TeskWindow window;
        KyDocument *document = nullptr;
        KyAnalysisView *view = nullptr;
        openInTheSummary(window, document, view);
        QVERIFY(document && view);
        if (changed) {
            QTest::mouseClick(view->bandsModeButton, Qt::LeftButton);
            QVERIFY(document->AddBand(0, 1, 80) >= 0);
        }
        QAbstractItemModel *model = view->summaryTableView->model();
        QVERIFY(model);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy reorders(model, &QAbstractItemModel::layoutChanged);

        Answerer answers({});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen, QStringList());
        QVERIFY(!document->IsDirty());
        QCOMPARE(resets.isEmpty(), !changed);
        if (!changed)
            QCOMPARE(reorders.count(), 0);
        QCOMPARE(model->rowCount(), changed ? 6 : 5);
    }

    // The summary PDF's table, a view of the save's own without a parent, is drawn in turns of the
    // event loop after the one that took its rows, each bounded by time: a zero-time timer ticks
    // while it is alive.
    void saveDrawsTheSummaryTableOverTurns()
    {
        const QString folder =
            SampleCaptureWriter(160, 240, 7).Write(QStringLiteral("gel"), mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures)));
        TeskWindow window;
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        document->SetDefaultLanes(12, 0.8);
        document->ExtractLaneProfiles();
        int rows = 0;
        for (int lane = 0; lane < 12; ++lane) {
            for (int peak = 12; peak < 230; peak += 25)
                rows += document->AddBand(0, lane, peak) >= 0 ? 1 : 0;
        }
        // Rows of some 20 pixels: three bands of the drawing at least.
        QVERIFY2(rows >= 60, qPrintable(QString::number(rows)));
        const auto printedTable = [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(),
                               [](QWidget *widget) { return qobject_cast<KyTableView *>(widget) != nullptr; });
        };
        QVERIFY(!printedTable());
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ticks += printedTable() ? 1 : 0; });
        ticker.start(0);

        Answerer answers({});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        ticker.stop();
        QCOMPARE(answers.seen, QStringList());
        QVERIFY(!document->IsDirty());
        QVERIFY(!printedTable());
        QVERIFY2(ticks >= 1, qPrintable(QString::number(ticks)));
        QVERIFY(fileBytes(TeskWindow::summaryPdfPath(document->FilePathOfFirstImage())).startsWith("%PDF-"));
    }

    // A save writes the channel mix the buttons show, while the picture of that mix is still under
    // way (held at the picture job's start): the composite JPEG, and the summary PDF's picture and
    // "Channel:" line, for a channel switched on and one switched off just before the save. The
    // picture under way, let go after the save, shows that mix as well.
    void saveWritesTheChannelMixTheButtonsShow_data()
    {
        QTest::addColumn<int>("before"); // the mix shown, its picture there
        QTest::addColumn<int>("buttons"); // the mix after one click, its picture held
        QTest::newRow("blue switched on") << 0x86 << 0x87;
        QTest::newRow("green switched off") << 0x87 << 0x85;
    }

    void saveWritesTheChannelMixTheButtonsShow()
    {
        QFETCH(int, before);
        QFETCH(int, buttons);
        const QString folder =
            SampleCaptureWriter(160, 240, 11).Write(QStringLiteral("fluor"), mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures)));
        QVERIFY(!folder.isEmpty());
        TeskWindow window;
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *document = qobject_cast<KyMultiDocument *>(openWithChanges(folder));
        QVERIFY(document);
        KyAnalysisView *view = window.analysisView();
        QVERIFY(view);
        // Bands in every channel: the summary's picture draws those of the channels it shows.
        for (int c = 0; c < 3; ++c) {
            for (const auto &[lane, peak] : {std::pair{0, 30}, {1, 70}, {2, 110}})
                QVERIFY(document->AddBand(c, lane, peak) >= 0);
        }
        QTest::mouseClick(view->bandsModeButton, Qt::LeftButton);
        QTRY_VERIFY(!viewMode()->isBusy());
        QCOMPARE(view->mode(), int(KyAnalysisView::kMode_Bands));
        KyButton *const channelButtons[] = {view->ch1Button, view->ch2Button, view->ch3Button};
        QCOMPARE(view->channelSelection(), 0x87);
        for (int c = 0; c < 3; ++c) {
            if (!(before & (1 << c)))
                QTest::mouseClick(channelButtons[c], Qt::LeftButton);
        }
        QTRY_VERIFY(!view->isPicturePending());
        QCOMPARE(view->channelSelection(), before);
        QCOMPARE(document->CompositeChannels(), before);

        // The save's task needs a thread of the pool beside the held picture job.
        QThreadPool *pool = KyConcurrent::pool();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(std::max(threads, 2));
        kytest::JobGate gate;
        KyAnalysisView::setPictureJobHook([&gate] { gate.pass(); });
        const auto release = qScopeGuard([&] {
            KyAnalysisView::setPictureJobHook(nullptr);
            gate.open();
            pool->waitForDone(20000);
            pool->setMaxThreadCount(threads);
        });
        const int switched = before ^ buttons;
        QTest::mouseClick(channelButtons[switched == 1 ? 0 : switched == 2 ? 1 : 2], Qt::LeftButton);
        QCOMPARE(view->channelSelection(), buttons);
        QVERIFY(gate.reached(20000));
        QVERIFY(view->isPicturePending());

        const QString base = TeskApp::saveBasePath(document->FilePathOfFirstImage());
        Answerer answers({});
        window.form().actionSave->trigger();
        QVERIFY(window.isSaving());
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen, QStringList());
        QVERIFY(!document->IsDirty());
        QCOMPARE(view->channelSelection(), buttons);
        const QImage jpeg(base + QStringLiteral(".jpg"));
        QVERIFY(!jpeg.isNull());
        QCOMPARE(kytest::mixName(kytest::mixOf(*document, jpeg)), kytest::mixName(buttons));
        QCOMPARE(pdfChannelLine(base + QStringLiteral(".pdf")), kytest::mixName(buttons));
        const QImage pdfPicture = pdfLanePicture(base + QStringLiteral(".pdf"));
        QVERIFY(!pdfPicture.isNull());
        QCOMPARE(kytest::mixName(coloursIn(pdfPicture)), kytest::mixName(buttons));
        // The PDF's picture is the composite the save made, not one made for it on the GUI thread:
        // the document holds it still.
        QCOMPARE(kytest::mixName(document->CompositeChannels()), kytest::mixName(buttons));

        KyAnalysisView::setPictureJobHook(nullptr);
        gate.open();
        QTRY_VERIFY(!view->isPicturePending());
        QCOMPARE(document->CompositeChannels(), buttons);
        QCOMPARE(view->imageView->currentImage(), KyMultiDocument::Compose(document->CompositeSourceOf(buttons)));
    }

    // The summary PDF of a save lists every band of every channel, as the CSV of the same save
    // does, whichever channels the buttons show (one without bands among them); its "Channel:"
    // line stays that of the buttons. A marker capture saved with the sample alone shown lists
    // the marker's bands too.
    void summaryPdfListsTheBandsOfEveryChannel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("shown"); // bit i: channel button i stays checked
        // Blue and red have bands, green none.
        QTest::newRow("blue") << "fluor" << 0x1;
        QTest::newRow("green, without bands") << "fluor" << 0x2;
        QTest::newRow("red") << "fluor" << 0x4;
        QTest::newRow("blue + green") << "fluor" << 0x3;
        QTest::newRow("blue + red") << "fluor" << 0x5;
        QTest::newRow("green + red") << "fluor" << 0x6;
        // The sample's button is the first, the marker's the third.
        QTest::newRow("marker capture, the sample alone") << "marker" << 0x1;
    }

    void summaryPdfListsTheBandsOfEveryChannel()
    {
        QFETCH(QString, kind);
        QFETCH(int, shown);
        const bool fluor = kind == QLatin1String("fluor");
        const QString folder =
            SampleCaptureWriter(160, 240, 11).Write(kind, mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures)));
        QVERIFY(!folder.isEmpty());
        TeskWindow window;
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        QCOMPARE(document->HasMarker(), !fluor);
        // Fluorescence: four bands in blue, two in red. Marker: three in the sample, two in the
        // marker.
        const QList<std::tuple<int, int, int>> bands =
            fluor ? QList<std::tuple<int, int, int>>{{0, 0, 30}, {0, 0, 110}, {0, 1, 70}, {0, 2, 50}, {2, 1, 40}, {2, 2, 120}}
                  : QList<std::tuple<int, int, int>>{{0, 0, 30}, {0, 1, 70}, {0, 2, 110}, {1, 0, 60}, {1, 2, 90}};
        for (const auto &[channel, lane, peak] : bands)
            QVERIFY(document->AddBand(channel, lane, peak) >= 0);
        KyAnalysisView *view = window.analysisView();
        QVERIFY(view);
        QTest::mouseClick(view->bandsModeButton, Qt::LeftButton);
        QTRY_VERIFY(!viewMode()->isBusy());
        KyButton *const channelButtons[] = {view->ch1Button, view->ch2Button, view->ch3Button};
        for (int b = 0; b < 3; ++b) {
            if (!(shown & (1 << b)) && !channelButtons[b]->isHidden())
                QTest::mouseClick(channelButtons[b], Qt::LeftButton);
        }
        QTRY_VERIFY(!view->isPicturePending());
        for (int b = 0; b < 3; ++b) {
            if (!channelButtons[b]->isHidden())
                QCOMPARE(channelButtons[b]->isChecked(), bool(shown & (1 << b)));
        }

        const QString base = TeskApp::saveBasePath(document->FilePathOfFirstImage());
        PrintedSummaryTable printed;
        Answerer answers({});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen, QStringList());
        QVERIFY(!document->IsDirty());

        const QStringList csv = csvBands(base + QStringLiteral(".csv"));
        QCOMPARE(csv.size(), bands.size());
        QVERIFY(printed.drawings > 0);
        QStringList rows = printed.rows;
        QStringList expected = csv;
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(rows, expected);
        if (fluor)
            QCOMPARE(pdfChannelLine(base + QStringLiteral(".pdf")), kytest::mixName(shown));
    }

    // The PDF cannot be written: the failure box, the document counts as unsaved again and the
    // close that asked for the save does not happen.
    void pdfFailureKeepsTheDocumentDirty()
    {
        const QString folder = newCapture();
        TeskWindow window;
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        QVERIFY(QDir().mkpath(TeskWindow::summaryPdfPath(firstTif(folder))));
        Answerer answers({QStringLiteral("accept"), QStringLiteral("accept")});
        window.form().actionClose->trigger();
        QVERIFY(waitSaved(window));
        QTRY_COMPARE(answers.seen,
                     (QStringList{QStringLiteral("box:") + kAnalysisNotSaved,
                                  QStringLiteral("box:")
                                      + inTheWay(QStringLiteral("Failed to save image."),
                                                 TeskWindow::summaryPdfPath(firstTif(folder)))}));
        QCOMPARE(TeskApp::currentDocument(), document);
        QVERIFY(document->IsDirty());
        QVERIFY(window.windowTitle().contains(QLatin1Char('*')));
        QVERIFY(QFileInfo(TeskWindow::summaryPdfPath(firstTif(folder))).isDir());
    }

    // A save whose summary PDF cannot be written puts none of its files in place: the images and
    // the report stay as they were, beside the earlier summary.
    void pdfFailureLeavesTheCaptureAsItWas()
    {
        const QString folder = newCapture();
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        giveAnalysis(document);
        QVERIFY(document->SetComment(QStringLiteral("not saved")));
        QVERIFY(QDir().mkpath(TeskWindow::summaryPdfPath(firstTif(folder))));
        const QMap<QString, QByteArray> before = folderBytes(folder);
        Answerer answers({QStringLiteral("accept")});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QTRY_COMPARE(answers.seen,
                     QStringList{QStringLiteral("box:")
                                 + inTheWay(QStringLiteral("Failed to save image."),
                                            TeskWindow::summaryPdfPath(firstTif(folder)))});
        QCOMPARE(folderBytes(folder), before);
        QVERIFY(document->IsDirty());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 before.size() + 1);
    }

    // Another window (another process) is saving the capture: the save waits for it a little,
    // then says so, and nothing changes.
    void saveWhileAnotherWindowSaves()
    {
        const QString folder = newCapture();
        QTemporaryDir locks;
        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(locks.path()));
        const auto unset = qScopeGuard([] { qunsetenv("KY_INSTANCE_LOCK_DIR"); });
        // Opened first: an open refuses a capture another process is saving.
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document->SetComment(QStringLiteral("not saved")));
        // The other save holds the capture folder's own lock: an flock on the folder.
        kytest::LockHolder other(platform::CaptureLock::ForFolder(folder)->path());
        QVERIFY(other.started());
        QVERIFY(kytest::waitUntil(
            [&] { return platform::CaptureLock::ForFolder(folder)->lock(0) == platform::CaptureLock::kBusy; }));
        const QMap<QString, QByteArray> before = folderBytes(folder);
        Answerer answers({QStringLiteral("accept")});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QTRY_COMPARE(answers.seen, QStringList{QStringLiteral("box:") + kAnotherWindowSaves});
        QCOMPARE(folderBytes(folder), before);
        QVERIFY(document->IsDirty());

        // Once the other save is over, this one goes through.
        other.end();
        Answerer again({});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QCOMPARE(again.seen, QStringList());
        QVERIFY(!document->IsDirty());
    }

    // Another user put a FIFO or a link in the shared lock folder. A capture folder that is there
    // is locked itself: one put where its lock file went, or where one would stand in for it, is
    // no matter and the save goes through. A save as into a new folder locks the lock file of the
    // name: one put there stops it, neither hanging nor running unlocked; it stops before
    // anything is written, the box names the lock file and what is wrong with it, and the
    // analysis stays unsaved.
    void saveRefusedWhenTheCaptureLockCannotBeTaken_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("cause"); // empty: saved
        QTest::newRow("FIFO where the capture's lock file went: saved") << "save" << "fifo" << "";
        QTest::newRow("symlink where the capture's lock file went: saved") << "save" << "link" << "";
        QTest::newRow("FIFO at the lock of a new folder") << "save-as new" << "fifo" << "It is not a plain file.";
        QTest::newRow("symlink at the lock of a new folder") << "save-as new" << "link" << "It is a symbolic link.";
    }

    void saveRefusedWhenTheCaptureLockCannotBeTaken()
    {
        QFETCH(QString, how);
        QFETCH(QString, planted);
        QFETCH(QString, cause);
        const QString folder = newCapture();
        const bool saveAs = how != QLatin1String("save");
        const QString target = saveAs ? mTemp.filePath(QStringLiteral("saveas%1/copy_Ch").arg(mCaptures)) : folder;
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QTemporaryDir locks;
        qputenv("KY_INSTANCE_LOCK_DIR", QFile::encodeName(locks.path()));
        const auto unset = qScopeGuard([] { qunsetenv("KY_INSTANCE_LOCK_DIR"); });
        const QStringList locksAt =
            saveAs ? QStringList{platform::CaptureLock::ForFolder(target)->path()}
                   : QStringList{platform::CaptureLock::lockFilePath(FileUtility::ResolvedPath(folder)),
                                 platform::CaptureLock::lockFilePath(platform::CaptureLock::ForFolder(folder)->identity())};
        const QString lock = locksAt.first();
        for (const QString &path : locksAt) {
            if (planted == QLatin1String("fifo"))
                QVERIFY(kytest::makeFifo(path));
            else
                QVERIFY(QFile::link(locks.filePath(QStringLiteral("elsewhere")), path));
        }
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document->SetComment(QStringLiteral("not saved")));
        const QMap<QString, QByteArray> before = folderBytes(folder);
        QStringList given;
        if (saveAs)
            given << target;
        if (!cause.isEmpty())
            given << QStringLiteral("accept");
        Answerer answers(given);
        // A save stuck in open() of the FIFO is let go at the end, so that the test cannot hang.
        const auto release = qScopeGuard([&] {
            (void)QTest::qWaitFor([&] {
                kytest::releaseFifoReaders(lock);
                return !window.isSaving();
            }, 20000);
        });
        if (saveAs)
            window.form().actionSaveAs->trigger();
        else
            window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QVERIFY(!QFileInfo::exists(locks.filePath(QStringLiteral("elsewhere"))));
        if (cause.isEmpty()) {
            QCOMPARE(answers.seen, QStringList());
            QVERIFY(!document->IsDirty());
            QVERIFY(folderBytes(folder) != before);
            return;
        }
        const QString text = QStringLiteral("The capture was not saved: its lock file %1 cannot be used. %2\n"
                                            "Nothing was changed. Please ask your administrator to mend it, then "
                                            "save again.")
                                 .arg(lock, cause);
        QTRY_COMPARE(answers.seenKinds(), QStringList({QStringLiteral("dialog"), QStringLiteral("box:") + text}));
        QCOMPARE(folderBytes(folder), before);
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(document->IsDirty());
    }

    // While the background save writes the document nothing may close, reopen or save it again.
    void flowsRefusedWhileSaving()
    {
        const QString folder = newCapture();
        const QString other = newCapture();
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        document->SetDirty(true);
        Answerer answers({});
        QSignalSpy started(&window, &TeskWindow::openSavingView);
        window.form().actionSave->trigger();
        QCOMPARE(started.size(), 1);
        QVERIFY(window.isSaving());

        QVERIFY(!window.close());
        window.form().actionClose->trigger();
        window.form().actionSave->trigger();
        window.form().actionSaveAs->trigger();
        window.startSave(TeskWindow::kAfterSave_CloseImage);
        emit app()->open(other);
        QCOMPARE(started.size(), 1);
        QCOMPARE(window.afterSaveAction(), int(TeskWindow::kAfterSave_Nothing));
        QCOMPARE(TeskApp::currentDocument(), document);

        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen, QStringList());
        QCOMPARE(TeskApp::currentDocument(), document);
        QVERIFY(window.isVisible());
        QVERIFY(!document->IsDirty());
    }

    // The summary PDF is written by a pool job after the save's own task. Meanwhile the window
    // answers (a timer fires, the window repaints) and the save stays busy: nothing closes, opens
    // or saves the document again, and none of the save's files is in place before the PDF. What
    // was asked with the save (closing the capture or the window) happens once the PDF is there.
    void summaryPdfWrittenOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("save") << "save";
        QTest::newRow("close, save") << "close";
        QTest::newRow("exit, save") << "exit";
    }

    void summaryPdfWrittenOffTheGuiThread()
    {
        QFETCH(QString, how);
        // Before the window, which waits for the job that uses them.
        QSemaphore reached;
        QSemaphore release;
        std::atomic<QThread *> writer{nullptr};
        const QString folder = newCapture();
        const QString other = newCapture();
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QString pdf = TeskWindow::summaryPdfPath(firstTif(folder));
        const QMap<QString, QByteArray> before = folderBytes(folder);
        window.setSummaryPdfHook([&](const QString &) {
            writer = QThread::currentThread();
            reached.release();
            // On the GUI thread nothing could let it go: it goes on by itself after a while.
            release.tryAcquire(1, 10000);
        });
        const auto letGo = qScopeGuard([&] { release.release(); });

        Answerer answers(how == QLatin1String("save") ? QStringList() : QStringList{QStringLiteral("accept")});
        if (how == QLatin1String("save"))
            window.form().actionSave->trigger();
        else if (how == QLatin1String("close"))
            window.form().actionClose->trigger();
        else
            QVERIFY(!window.close());
        QVERIFY(QTest::qWaitFor([&reached] { return reached.available() > 0; }, 20000));
        QVERIFY2(writer.load() != QThread::currentThread(), "the summary PDF is written on the GUI thread");

        bool fired = false;
        QTimer::singleShot(0, &window, [&fired] { fired = true; });
        QTRY_VERIFY(fired);
        // The saving pop-up over the window repaints.
        QWidget *popUp = QApplication::activeModalWidget();
        QVERIFY(popUp && popUp->findChild<KyProgressView *>());
        bool painted = false;
        EventWatch paints(popUp, QEvent::Paint, [&painted] { painted = true; });
        popUp->update();
        QTRY_VERIFY(painted);

        QVERIFY(window.isSaving());
        QVERIFY(!window.close());
        window.form().actionClose->trigger();
        window.form().actionSave->trigger();
        emit app()->open(other);
        QTest::qWait(50);
        QCOMPARE(TeskApp::currentDocument(), document);
        QVERIFY(window.isVisible());
        QCOMPARE(folderBytes(folder), before);

        release.release();
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen.size(), how == QLatin1String("save") ? 0 : 1);
        QVERIFY(fileBytes(pdf).startsWith("%PDF-"));
        QVERIFY(folderBytes(folder) != before);
        if (how == QLatin1String("save")) {
            QCOMPARE(TeskApp::currentDocument(), document);
            QVERIFY(!document->IsDirty());
            QVERIFY(window.isVisible());
        } else if (how == QLatin1String("close")) {
            QTRY_VERIFY(!TeskApp::currentDocument());
            QVERIFY(window.isVisible());
        } else {
            QTRY_VERIFY(!window.isVisible());
            QVERIFY(!TeskApp::currentDocument());
        }
        QCOMPARE(answers.seen.size(), how == QLatin1String("save") ? 0 : 1);
    }

    // The save's files are put in place by a pool job after the summary PDF's: the renames over the
    // old images, which free them, cost the window no answers. Meanwhile the save stays busy and the
    // capture holds none of the new files. The same for a save-as, over a folder that holds a
    // capture (renames over its images) or into a new one (the folder's rename). "steps" is the
    // least number of steps the job takes.
    void savedFilesPutInPlaceOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("steps");
        QTest::newRow("save") << "save" << 3;
        QTest::newRow("save as over a capture") << "save-as over" << 3;
        QTest::newRow("save as into a new folder") << "save-as new" << 1;
    }

    void savedFilesPutInPlaceOffTheGuiThread()
    {
        QFETCH(QString, how);
        QFETCH(int, steps);
        const QString folder = newCapture();
        const bool saveAs = how != QLatin1String("save");
        const QString target = saveAs ? mTemp.filePath(QStringLiteral("saveas%1/copy_Ch").arg(mCaptures)) : folder;
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        if (how == QLatin1String("save-as over")) {
            QVERIFY(QDir().mkpath(target));
            QFile old(target + QStringLiteral("/copy_Ch.tif"));
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an earlier image") > 0);
        }
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QMap<QString, QByteArray> before = folderBytes(folder);
        const QMap<QString, QByteArray> targetBefore = folderBytes(target);
        g_installReached.tryAcquire(g_installReached.available());
        g_installRelease.tryAcquire(g_installRelease.available());
        g_installStepsOnGuiThread = 0;
        g_installStepsElsewhere = 0;
        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook(&holdInstallAtFirstStep);
        const auto restore = qScopeGuard([previous] {
            g_installRelease.release();
            KyCaptureSave::SetStepHook(previous);
        });

        Answerer answers(saveAs ? QStringList{target, QStringLiteral("accept")} : QStringList{});
        if (saveAs)
            window.form().actionSaveAs->trigger();
        else
            window.form().actionSave->trigger();
        QVERIFY(QTest::qWaitFor([] { return g_installReached.available() > 0; }, 20000));
        QVERIFY2(g_installStepsOnGuiThread == 0, "the save's files are put in place on the GUI thread");
        bool fired = false;
        QTimer::singleShot(0, &window, [&fired] { fired = true; });
        QTRY_VERIFY(fired);
        QVERIFY(window.isSaving());
        QVERIFY(!window.close());
        window.form().actionSave->trigger();
        QCOMPARE(TeskApp::currentDocument(), document);
        QCOMPARE(folderBytes(folder), before);
        QCOMPARE(folderBytes(target), targetBefore);

        g_installRelease.release();
        QVERIFY(waitSaved(window));
        QCOMPARE(g_installStepsOnGuiThread.load(), 0);
        QVERIFY(g_installStepsElsewhere.load() >= steps);
        const QString pdf = TeskWindow::summaryPdfPath(document->FilePathOfFirstImage());
        QCOMPARE(QFileInfo(pdf).absolutePath(), target);
        QVERIFY(fileBytes(pdf).startsWith("%PDF-"));
        QVERIFY(folderBytes(target) != targetBefore);
        if (saveAs)
            QCOMPARE(folderBytes(folder), before);
        QVERIFY(!document->IsDirty());
        QVERIFY(window.isVisible());
    }

    // The summary PDF's job fails: the reason its own thread noted is the one told, and the capture
    // stays as it was (a save), or goes to the new folder without the PDF (a save-as).
    void summaryPdfJobFailure_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("save") << "save" << "Failed to save image. There is not enough free space on the disk.";
        QTest::newRow("save as") << "save-as"
                                 << "Failed to save PDF file of analysis summary. There is not enough free space on "
                                    "the disk.";
    }

    void summaryPdfJobFailure()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        const QString folder = newCapture();
        const QString target = mTemp.filePath(QStringLiteral("saveas%1/copy_Ch").arg(mCaptures));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        // The file is cut short by a size limit, which the job's thread notes as a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        const auto restore = qScopeGuard([saved] { setrlimit(RLIMIT_FSIZE, &saved); });
        TeskWindow window;
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QMap<QString, QByteArray> before = folderBytes(folder);
        window.setSummaryPdfHook([saved](const QString &) {
            FileUtility::NoteWriteError(ENOSPC);
            rlimit limit = saved;
            limit.rlim_cur = 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        const bool saveAs = how == QLatin1String("save-as");
        Answerer answers(saveAs ? QStringList{target, QStringLiteral("accept")} : QStringList{QStringLiteral("accept")});
        if (saveAs)
            window.form().actionSaveAs->trigger();
        else
            window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        setrlimit(RLIMIT_FSIZE, &saved);
        QTRY_VERIFY(!answers.seen.isEmpty() && answers.seen.last().startsWith(QLatin1String("box:")));
        QCOMPARE(answers.seen.last(), QStringLiteral("box:") + text);
        QCOMPARE(folderBytes(folder), before);
        QCOMPARE(TeskApp::currentDocument(), document);
        if (saveAs) {
            QCOMPARE(QFileInfo(document->FilePathOfFirstImage()).absolutePath(), target);
            QVERIFY(!QFileInfo::exists(TeskWindow::summaryPdfPath(document->FilePathOfFirstImage())));
        } else {
            QVERIFY(document->IsDirty());
        }
    }

    // Save as from the save page into a new folder: the capture is written there, the title and
    // the remembered folder follow it, and the window leaves the save page.
    void saveAsIntoANewFolder()
    {
        const QString folder = newCapture();
        const QString target = mTemp.filePath(QStringLiteral("saveas%1/copy_Ch").arg(mCaptures));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        viewMode()->setViewMode(KyViewMode::kView_Save, true);
        Answerer answers({target});
        window.form().saveSaveAsButton->click();
        QVERIFY(waitSaved(window));
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(answers.seen.first().startsWith(QLatin1String("dialog:")));
        QCOMPARE(TeskApp::currentDocument(), document);
        QCOMPARE(QFileInfo(document->FilePathOfFirstImage()).absolutePath(), target);
        QVERIFY(QFileInfo(document->FilePathOfFirstImage()).isFile());
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("copy_Ch - ")));
        QCOMPARE(AnalysisSettings::instance()->stringValue(QStringLiteral("AN/SaveAsPath")),
                 QFileInfo(target).absolutePath());
        QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Analysis));
    }

    // A save-as into a name no folder had when the person chose it, so that nobody was asked to
    // overwrite anything, finds a folder made there meanwhile: while it waited for the lock of the
    // name (another save into it, say), or just before its own folder was to take the name. The
    // box says so, nothing is written into that folder, and the document is still the unsaved
    // analysis of the capture it came from, so that closing the window asks first.
    void saveAsIntoANameTakenMeanwhile_data()
    {
        QTest::addColumn<bool>("whileLocked");
        QTest::newRow("made while the save waited for the lock of the name") << true;
        QTest::newRow("made just before the folder was to take the name") << false;
    }

    void saveAsIntoANameTakenMeanwhile()
    {
        QFETCH(bool, whileLocked);
        const QString folder = newCapture();
        const QString target = mTemp.filePath(QStringLiteral("saveas%1/copy_Ch").arg(mCaptures));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QString first = document->FilePathOfFirstImage();
        const QString title = window.windowTitle();
        const QMap<QString, QByteArray> before = folderBytes(folder);
        // Their folder is made at the moment the row names, while another save holds the lock of
        // the name or just before this one's folder renames.
        g_theirFolder = target;
        static std::unique_ptr<platform::CaptureLock> s_otherSave;
        KyCaptureSave::StepHook previousStep = nullptr;
        platform::CaptureLock::WaitHook previousWait = nullptr;
        if (whileLocked) {
            s_otherSave = platform::CaptureLock::ForNewFolder(target);
            QCOMPARE(s_otherSave->lock(0), platform::CaptureLock::kHeld);
            previousWait = platform::CaptureLock::SetWaitHook([] {
                if (s_otherSave && s_otherSave->isHeld()) {
                    makeTheirFolder();
                    s_otherSave->unlock();
                }
            });
        } else {
            previousStep = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
                if (inStep == KyCaptureSave::kStep_FolderRename)
                    makeTheirFolder();
            });
        }
        const auto restore = qScopeGuard([previousStep, previousWait, whileLocked] {
            if (whileLocked)
                platform::CaptureLock::SetWaitHook(previousWait);
            else
                KyCaptureSave::SetStepHook(previousStep);
            s_otherSave.reset();
        });

        {
            Answerer answers({target, QStringLiteral("accept")});
            window.form().actionSaveAs->trigger();
            QVERIFY(waitSaved(window));
            QTRY_VERIFY(!answers.seen.isEmpty() && answers.seen.last().startsWith(QLatin1String("box:")));
            QCOMPARE(answers.seen.last(),
                     QStringLiteral("box:Failed to save image file. A folder named \"copy_Ch\" was made meanwhile, so "
                                    "nothing was saved into it. Please use Save As again and choose another name."));
            // The dialog, then this box: nobody was asked to overwrite anything.
            QCOMPARE(answers.seen.size(), 2);
        }
        QVERIFY(s_otherSave == nullptr || !s_otherSave->isHeld());
        QCOMPARE(TeskApp::currentDocument(), document);
        QVERIFY(document->IsDirty());
        QCOMPARE(document->FilePathOfFirstImage(), first);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(folderBytes(folder), before);
        // The folder someone else made is theirs, as they left it; nothing of the save beside it.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("theirs.txt")});
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("copy_Ch")});

        Answerer closing({QStringLiteral("reject")});
        QVERIFY(!window.close());
        QCOMPARE(closing.seen.size(), 1);
        QVERIFY(closing.seen.first().startsWith(QLatin1String("box:")));
        QVERIFY(closing.seen.first().contains(QLatin1String("has not been saved")));
        QCOMPARE(TeskApp::currentDocument(), document);
        QVERIFY(window.isVisible());
    }

    // The boxes of a save-as from the save page. "typed" is what the user gives the dialog, in a
    // folder of its own that already holds "existing"; "savedInto" is where the capture ends up.
    void saveAsBoxes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("analysis");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QString>("savedInto");
        QTest::addColumn<bool>("folderRemembered");
        QTest::addColumn<bool>("plain"); // the capture's files carry no channel suffix: none is added
        QTest::newRow("suffix added, name taken: asked again") // box A, then the dialog again
            << "copy" << QStringList{"copy_Ch"} << false << QStringList{"typed", "accept", ""}
            << QStringList{"dialog", "box:" + kNameExists.arg("copy_Ch"), "dialog"} << "" << false << false;
        QTest::newRow("existing folder, No") << "copy_Ch" << QStringList{"copy_Ch"} << false
                                             << QStringList{"typed", "reject"}
                                             << QStringList{"dialog", "box:" + kOverwrite} << "" << true << false;
        QTest::newRow("existing folder, Yes") << "copy_Ch" << QStringList{"copy_Ch"} << true
                                              << QStringList{"typed", "accept"}
                                              << QStringList{"dialog", "box:" + kOverwrite} << "copy_Ch" << true << false;
        QTest::newRow("summary PDF fails") // a folder where the PDF goes, which the box names
            << "copy_Ch" << QStringList{"copy_Ch", "copy_Ch/copy_Ch.pdf"} << true
            << QStringList{"typed", "accept", "accept"}
            << QStringList{"dialog", "box:" + kOverwrite,
                           "box:" + kPdfFailed + " \"copy_Ch.pdf\" is in the way: it is not a regular file. Please "
                                                 "move or rename it."}
            << "copy_Ch" << true << false;
        // A folder of a name a save reserves for its staging would never open as a capture again:
        // the box says why and the dialog asks again.
        const auto reserved = [](const QString &inName) {
            return QStringLiteral("box:The name \"%1\" is reserved for saves in progress. Please choose another name.")
                .arg(inName);
        };
        QTest::newRow("reserved name") << "Keep.ky-saving" << QStringList{} << false << QStringList{"typed", "accept", ""}
                                       << QStringList{"dialog", reserved("Keep.ky-saving"), "dialog"} << "" << false
                                       << true;
        QTest::newRow("reserved name, other letter case")
            << "KEEP.KY-SAVING" << QStringList{} << false << QStringList{"typed", "accept", ""}
            << QStringList{"dialog", reserved("KEEP.KY-SAVING"), "dialog"} << "" << false << true;
        QTest::newRow("reserved hidden name")
            << ".Keep.ky-saving" << QStringList{} << false << QStringList{"typed", "accept", ""}
            << QStringList{"dialog", reserved(".Keep.ky-saving"), "dialog"} << "" << false << true;
        QTest::newRow("inside a reserved folder")
            << ".Keep.ky-saving/copy" << QStringList{".Keep.ky-saving"} << false << QStringList{"typed", "accept", ""}
            << QStringList{"dialog", reserved(".Keep.ky-saving"), "dialog"} << "" << false << false;
        QTest::newRow("ordinary name, no suffix") << "Keep" << QStringList{} << false << QStringList{"typed"}
                                                  << QStringList{"dialog"} << "Keep" << true << true;
    }

    void saveAsBoxes()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, existing);
        QFETCH(bool, analysis);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, seen);
        QFETCH(QString, savedInto);
        QFETCH(bool, folderRemembered);
        QFETCH(bool, plain);
        QString folder = newCapture();
        if (plain) {
            // As the browser's rename to a name without the channel leaves a capture.
            QDir capture(folder);
            for (const QString &file : capture.entryList(QDir::Files))
                QVERIFY(capture.rename(file, QString(file).remove(QStringLiteral("_Ch"))));
            const QString renamed = QString(folder).remove(QStringLiteral("_Ch"));
            QVERIFY(QDir().rename(folder, renamed));
            folder = renamed;
        }
        const QMap<QString, QByteArray> original = folderBytes(folder);
        const QDir target(mTemp.filePath(QStringLiteral("saveas%1").arg(mCaptures)));
        QVERIFY(QDir().mkpath(target.absolutePath()));
        for (const QString &name : existing)
            QVERIFY(target.mkpath(name));
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        if (analysis)
            giveAnalysis(document);
        const QString title = window.windowTitle();
        viewMode()->setViewMode(KyViewMode::kView_Save, true);
        for (QString &answer : answers)
            if (answer == QLatin1String("typed"))
                answer = target.filePath(typed);
        Answerer answerer(answers);
        QSignalSpy started(&window, &TeskWindow::openSavingView);
        window.form().saveSaveAsButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.left(), 0, 20000);
        QVERIFY(waitSaved(window));
        QTest::qWait(50); // a dialog asked again would show within 10 ms
        QCOMPARE(answerer.seenKinds(), seen);
        QCOMPARE(AnalysisSettings::instance()->stringValue(QStringLiteral("AN/SaveAsPath")),
                 folderRemembered ? target.absolutePath() : QString());
        QCOMPARE(TeskApp::currentDocument(), document);
        // A save-as never writes into the capture it came from.
        QCOMPARE(folderBytes(folder), original);
        if (savedInto.isEmpty()) {
            QCOMPARE(started.size(), 0);
            QCOMPARE(QFileInfo(document->FilePathOfFirstImage()).absolutePath(), folder);
            QCOMPARE(window.windowTitle(), title);
            QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Save));
            return;
        }
        const QString saved = target.filePath(savedInto);
        QCOMPARE(QFileInfo(document->FilePathOfFirstImage()).absolutePath(), saved);
        QVERIFY(QFileInfo(document->FilePathOfFirstImage()).isFile());
        // The title names the new folder even when its PDF could not be written.
        QVERIFY(window.windowTitle().startsWith(savedInto + QStringLiteral(" - ")));
        const bool pdfFailed = seen.last().startsWith(QStringLiteral("box:") + kPdfFailed);
        // The summary PDF lies beside the images in the new folder.
        if (analysis && !pdfFailed)
            QVERIFY(fileBytes(TeskWindow::summaryPdfPath(document->FilePathOfFirstImage())).startsWith("%PDF-"));
        QCOMPARE(window.currentPage(), int(pdfFailed ? TeskWindow::kPage_Save : TeskWindow::kPage_Analysis));
    }

    // An entry in the way of a save (where a file goes, or where the save stages its files) is
    // found before the first file is replaced: the failure box names it and says why, every file of
    // the capture is as it was and the document still counts as unsaved. A FIFO there is never
    // opened, a link never written through.
    void blockedTargetKeepsTheOriginals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("blocked"); // the capture's base name + this, or a whole name
        QTest::addColumn<QString>("what");    // "folder", "folder of others", "fifo", "file" or "link out"
        QTest::addColumn<QString>("why");
        const QString notAFile = QStringLiteral("it is not a regular file");
        const QString linkOut = QStringLiteral("it is a link to a file outside the folder");
        QTest::newRow("display picture") << "gel" << "_Ch.jpg" << "folder" << notAFile;
        QTest::newRow("second channel image") << "fluor" << "_Fl-Green.tif" << "folder" << notAFile;
        QTest::newRow("last channel image") << "fluor" << "_Fl-Red.tif" << "folder" << notAFile;
        QTest::newRow("composite that is a FIFO") << "fluor" << "_Fl.jpg" << "fifo" << notAFile;
        QTest::newRow("display picture linked out") << "gel" << "_Ch.jpg" << "link out" << linkOut;
        QTest::newRow("report linked out") << "fluor" << "_Fl.csv" << "link out" << linkOut;
        QTest::newRow("summary PDF linked out") << "gel" << "_Ch.pdf" << "link out" << linkOut;
        QTest::newRow("plain file as the staging folder")
            << "gel" << ".ky-saving" << "file" << QStringLiteral("it is not a folder");
        QTest::newRow("FIFO as the staging folder")
            << "fluor" << ".ky-saving" << "fifo" << QStringLiteral("it is not a folder");
        QTest::newRow("staging folder holding somebody's file")
            << "gel" << ".ky-saving" << "folder of others"
            << QStringLiteral("it holds \"notes.txt\", which the save may not remove");
    }

    void blockedTargetKeepsTheOriginals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, blocked);
        QFETCH(QString, what);
        QFETCH(QString, why);
        const QString parent = mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures));
        const QString folder = SampleCaptureWriter(48, 64, 5).Write(kind, parent);
        TeskWindow window;
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QString base = QFileInfo(firstTif(folder)).completeBaseName().section(QLatin1Char('_'), 0, -2);
        const QString name = blocked.startsWith(QLatin1Char('.')) ? blocked : base + blocked;
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("an earlier file") > 0);
        }
        const QString elsewhere = parent + QStringLiteral("/elsewhere/") + name;
        if (what == QLatin1String("folder")) {
            QVERIFY(QFile::remove(path) && QDir().mkpath(path));
        } else if (what == QLatin1String("folder of others")) {
            QVERIFY(QFile::remove(path) && QDir().mkpath(path));
            QFile notes(path + QStringLiteral("/notes.txt"));
            QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("mine") > 0);
        } else if (what == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (what == QLatin1String("link out")) {
            QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
            QVERIFY(QFile::rename(path, elsewhere) && QFile::link(elsewhere, path));
        }
        const QByteArray elsewhereBytes = fileBytes(elsewhere);
        const QMap<QString, QByteArray> before = folderBytes(folder);
        QVERIFY(!before.isEmpty());
        Answerer answers({QStringLiteral("accept")});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QTRY_COMPARE(answers.seen, QStringList{QStringLiteral("box:Failed to save image. \"%1\" is in the way: %2. "
                                                              "Please move or rename it.")
                                                   .arg(name, why)});
        QCOMPARE(folderBytes(folder), before);
        QCOMPARE(fileBytes(elsewhere), elsewhereBytes);
        if (what != QLatin1String("folder"))
            QCOMPARE(QFileInfo(path).isSymLink(), what == QLatin1String("link out"));
        QCOMPARE(TeskApp::currentDocument(), document);
        QVERIFY(document->IsDirty());
        QVERIFY(window.windowTitle().contains(QLatin1Char('*')));
    }

    // A file the save replaces that is read-only for the saver in a folder it may write (a
    // colleague's report or summary PDF in a lab folder, as umask 022 makes them): the box names
    // the file and its owner and offers Save As, never a folder without the right to write.
    void readOnlyFileOfAColleague_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix"); // the capture's base name + this
        QTest::newRow("a colleague's report") << "fluor" << "_Fl.csv";
        QTest::newRow("a colleague's summary PDF") << "gel" << "_Ch.pdf";
    }

    void readOnlyFileOfAColleague()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        if (::geteuid() != 0)
            QSKIP("another account's file needs root to make");
        const QString parent = mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures));
        const QString folder = SampleCaptureWriter(48, 64, 5).Write(kind, parent);
        TeskWindow window;
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QString base = QFileInfo(firstTif(folder)).completeBaseName().section(QLatin1Char('_'), 0, -2);
        const QString name = base + suffix;
        static QString s_readOnly;
        s_readOnly = QDir(folder).filePath(name);
        if (!QFileInfo::exists(s_readOnly))
            kytest::writeFile(s_readOnly, "a colleague's file");
        QCOMPARE(::chown(QFile::encodeName(s_readOnly).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(s_readOnly).constData(), 0644), 0);
        const passwd *owner = ::getpwuid(65534);
        const QString ownerName = owner ? QString::fromLocal8Bit(owner->pw_name) : QStringLiteral("65534");
        const QMap<QString, QByteArray> before = folderBytes(folder);
        // Root may write anything: a stand-in refuses that file alone, as the system does to the
        // saving colleague.
        const platform::WriteCheck previous = platform::setWriteCheck(
            [](const QString &inPath) { return QFileInfo(inPath).absoluteFilePath() != s_readOnly; });
        const auto restore = qScopeGuard([previous] { platform::setWriteCheck(previous); });
        Answerer answers({QStringLiteral("accept")});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QTRY_COMPARE(answers.seen,
                     QStringList{QStringLiteral("box:Failed to save image. \"%1\" belongs to the account \"%2\" and is "
                                                "read-only for this account, so the save may not replace it. To keep "
                                                "the analysis, please use Save As to save it into a new folder.")
                                     .arg(name, ownerName)});
        QCOMPARE(folderBytes(folder), before);
        QVERIFY(document->IsDirty());
    }

    // A capture folder moved away while the window saves it (as a file manager renames it): the
    // save makes nothing at its old path and says so; the moved folder is as it was, and the
    // document still counts as unsaved, to be saved where the user chooses.
    void folderMovedDuringTheSave()
    {
        const QString parent = mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures));
        const QString folder = SampleCaptureWriter(48, 64, 5).Write(QStringLiteral("fluor"), parent);
        TeskWindow window;
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QMap<QString, QByteArray> before = folderBytes(folder);
        static QString s_folder;
        static QString s_moved;
        s_folder = folder;
        s_moved = parent + QStringLiteral("/moved");
        const KyCaptureSave::StepHook previous = KyCaptureSave::SetStepHook([](KyCaptureSave::Step inStep, const QString &) {
            if (inStep == KyCaptureSave::kStep_Staging)
                QFile::rename(s_folder, s_moved);
        });
        const auto restore = qScopeGuard([previous] { KyCaptureSave::SetStepHook(previous); });
        Answerer answers({QStringLiteral("accept")});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        QTRY_COMPARE(answers.seen,
                     QStringList{QStringLiteral("box:Failed to save image. The folder \"%1\" was moved or replaced while it "
                                                "was being saved, so nothing was saved into it. Please open the capture "
                                                "where it is now, or use Save As.")
                                     .arg(QFileInfo(folder).fileName())});
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(folderBytes(s_moved), before);
        QVERIFY(document->IsDirty());
    }

    void saveFailureText_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        const QString failed = QStringLiteral("Failed to save image. ");
        QTest::newRow("no space") << ENOSPC << failed + QStringLiteral("There is not enough free space on the disk.");
        QTest::newRow("quota") << EDQUOT << failed + QStringLiteral("There is not enough free space on the disk.");
        QTest::newRow("file size limit")
            << EFBIG << failed + QStringLiteral("The file is larger than the disk or the system allows.");
        QTest::newRow("no permission") << EACCES << failed + QStringLiteral("You have no permission to write to the folder.");
        QTest::newRow("not permitted") << EPERM << failed + QStringLiteral("You have no permission to write to the folder.");
        QTest::newRow("read-only disk") << EROFS << failed + QStringLiteral("The disk is read-only.");
        // No other application holds the files: the program or the system ran out of descriptors.
        const QString tooMany = failed + QStringLiteral("Too many files are open in this program or on the system. Please "
                                                        "close other windows or programs, then save again.");
        QTest::newRow("too many open files in the program") << EMFILE << tooMany;
        QTest::newRow("too many open files on the system") << ENFILE << tooMany;
        QTest::newRow("a folder in the way") << EISDIR << kSaveFailed;
        QTest::newRow("input/output error") << EIO << kSaveFailed;
        QTest::newRow("no cause told") << 0 << kSaveFailed;
    }

    void saveFailureText()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(::saveFailureText(QStringLiteral("Failed to save image."), error, kSaveFailed), text);
    }

    // A save refused before anything changed because of a file it would replace or remove:
    // another account's, in a folder where only a file's owner may replace it, is named with its
    // owner (or, where the user namespace does not show that account, as what is true of it, never
    // as "nobody's"); one the system will not let it replace or remove (immutable), with the
    // system's reason, never as another's or as read-only for its owner; where the program's own
    // account is not shown, as a shared folder whose files' owners cannot be told. Either way the
    // box gives the way out.
    void fileTheSaveMayNotReplace_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("account"); // the obstacle's content
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("another account's file in a shared folder")
            << int(KySaveObstacle::kOthersEntry) << "root" << 0
            << "Failed to save image. \"X-Blue.tif\" belongs to the account \"root\", and in this shared folder only its "
               "owner may replace or remove it, so nothing was changed. To keep the analysis, please use Save As to save "
               "it into a new folder.";
        QTest::newRow("a file in a shared folder whose owner the user namespace does not show")
            << int(KySaveObstacle::kOthersEntry) << QString() << 0
            << "Failed to save image. \"X-Blue.tif\" belongs to an account the system does not show here, and in this "
               "shared folder only its owner may replace or remove it, so nothing was changed. To keep the analysis, "
               "please use Save As to save it into a new folder.";
        QTest::newRow("a read-only file whose owner the user namespace does not show")
            << int(KySaveObstacle::kReadOnlyFile) << QString() << 0
            << "Failed to save image. \"X-Blue.tif\" belongs to an account the system does not show here and is "
               "read-only for this account, so the save may not replace it. To keep the analysis, please use Save As "
               "to save it into a new folder.";
        QTest::newRow("the saver's own file made immutable")
            << int(KySaveObstacle::kNotReplaceable) << QString() << int(EPERM)
            << "Failed to save image. \"X-Blue.tif\" could not be replaced: Operation not permitted. To keep the "
               "analysis, please use Save As to save it into a new folder.";
        QTest::newRow("a stale report made immutable")
            << int(KySaveObstacle::kNotRemovable) << QString() << int(EPERM)
            << "Failed to save image. \"X-Blue.tif\" could not be removed: Operation not permitted. To keep the "
               "analysis, please use Save As to save it into a new folder.";
        QTest::newRow("a shared folder, the program's own account not shown")
            << int(KySaveObstacle::kAccountNotShown) << QString() << 0
            << "Failed to save image. \"X-Blue.tif\" is in a shared folder where only a file's owner may replace or "
               "remove it, and this program runs under an account the system does not show here, so it cannot tell "
               "whose the files are. Nothing was changed. To keep the analysis, please use Save As to save it into a "
               "new folder.";
        // Not shown for want of a descriptor to read the user namespace's maps with: told as that.
        QTest::newRow("the maps that show whose the files are, no descriptor left")
            << int(KySaveObstacle::kNotReadable) << QString() << int(EMFILE)
            << "Failed to save image. \"X-Blue.tif\" could not be read: too many files are open in this program or on "
               "the system, so whose the files in this shared folder are cannot be told. Nothing was changed. Please "
               "close other windows or programs, then save again.";
    }

    void fileTheSaveMayNotReplace()
    {
        QFETCH(int, kind);
        QFETCH(QString, account);
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(::saveObstacleText(QStringLiteral("Failed to save image."),
                                    KySaveObstacle(QStringLiteral("X-Blue.tif"), KySaveObstacle::Kind(kind), account, error)),
                 text);
    }

    // Something in the way of a save is told for what it is (a folder that holds nothing is not
    // said to hold files, nor one that cannot be looked into), and the box asks the account to
    // move it only where it may: in a shared folder, where only an entry's owner may, it names the
    // way it has.
    void entryInTheWayText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("holding");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("mayMove");
        QTest::addColumn<QString>("text");
        const QString moveIt = QStringLiteral("Please move or rename it.");
        const QString saveAs = QStringLiteral("This account may not move it out of this folder, so to keep the analysis, "
                                              "please use Save As to save it into a new folder.");
        const int files = KySaveObstacle::kHoldsFiles;
        const int nothing = KySaveObstacle::kHoldsNothing;
        const int inUse = KySaveObstacle::kFolderInUse;
        QTest::newRow("a folder holding somebody's file, movable")
            << inUse << "notes.txt" << files << QString() << true
            << "\".ky-saving\" is in the way: it holds \"notes.txt\", which the save may not remove. " + moveIt;
        QTest::newRow("another account's empty folder in a shared folder")
            << inUse << QString() << nothing << "nobody" << false
            << "\".ky-saving\" is in the way: it is an empty folder of the account \"nobody\", which the save may not "
               "remove. " + saveAs;
        QTest::newRow("an empty folder of an account the user namespace does not show")
            << inUse << QString() << nothing << QString() << false
            << "\".ky-saving\" is in the way: it is an empty folder of an account the system does not show here, which "
               "the save may not remove. " + saveAs;
        QTest::newRow("a folder that cannot be looked into")
            << inUse << QString() << int(KySaveObstacle::kNotKnown) << QString() << false
            << "\".ky-saving\" is in the way: it is a folder that cannot be looked into here, which the save may not "
               "remove. " + saveAs;
        QTest::newRow("a FIFO of another account in a shared folder")
            << int(KySaveObstacle::kNotAFile) << QString() << files << QString() << false
            << "\".ky-saving\" is in the way: it is not a regular file. " + saveAs;
    }

    void entryInTheWayText()
    {
        QFETCH(int, kind);
        QFETCH(QString, content);
        QFETCH(int, holding);
        QFETCH(QString, account);
        QFETCH(bool, mayMove);
        QFETCH(QString, text);
        KySaveObstacle obstacle(QStringLiteral(".ky-saving"), KySaveObstacle::Kind(kind), content);
        obstacle.holding(KySaveObstacle::Holding(holding), account).mayMove(mayMove);
        QCOMPARE(::saveObstacleText(QStringLiteral("Failed to save image."), obstacle),
                 QStringLiteral("Failed to save image. ") + text);
    }

    // What a recovery found is told for what it is, and the box says the capture's files may not
    // belong together only where some of them already are the cut-off save's, and that a save is
    // finished by its account's open only where that account could finish it.
    void unfinishedSaveText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("progress"); // 0: nothing in place, 1: some, -1: not known
        QTest::addColumn<int>("finisher"); // Finding::Finisher
        QTest::addColumn<bool>("onOpen");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        using Finding = KyCaptureSave::Finding;
        const QString altered = QStringLiteral("is gone or was altered");
        const QString older = QStringLiteral("Some of its files may be older than others");
        const QString noneYet = QStringLiteral("None of its files is that save's yet");
        const QString unknown = QStringLiteral("Whether some of its files are already that save's cannot be told");
        const QString mixed = QStringLiteral("so they may not belong together");
        const QString asTheyWere = QStringLiteral("The capture's files are as they were.");
        const QString finishedBy = QStringLiteral("The save is finished when \"lab\" opens the capture");
        const QString notBy = QStringLiteral("\"lab\" cannot finish it either");
        const QString notKnown = QStringLiteral("Whether \"lab\" can finish it is not known here.");
        const int can = Finding::kCanFinish;
        const int cannot = Finding::kCannotFinish;
        const int unknownFinisher = Finding::kNotKnown;
        QTest::newRow("a staged file with a second link")
            << int(Finding::kStagedFileLinked) << 0 << 0 << unknownFinisher << true
            << QStringList{QStringLiteral("\"X/.ky-saving/X.tif\" has a second name elsewhere"), noneYet}
            << QStringList{altered, older};
        QTest::newRow("a staged file the open had no descriptor for")
            << int(Finding::kCannotBeRead) << int(EMFILE) << 0 << unknownFinisher << true
            << QStringList{QStringLiteral("\"X/.ky-saving/X.tif\" could not be read: too many files are open in this "
                                          "program or on the system")}
            << QStringList{altered};
        QTest::newRow("a staged file that is gone, part of the save in place")
            << int(Finding::kStagedFileAltered) << 0 << 1 << unknownFinisher << true << QStringList{altered, older}
            << QStringList{noneYet};
        QTest::newRow("a lock the open had no descriptor for")
            << int(Finding::kLockUnavailable) << int(ENFILE) << -1 << unknownFinisher << true
            << QStringList{QStringLiteral("could not be taken: too many files are open"), unknown} << QStringList{older};
        QTest::newRow("a rename refused, nothing in place, at a save")
            << int(Finding::kRefusedRename) << int(EPERM) << 0 << unknownFinisher << false
            << QStringList{noneYet, QStringLiteral("the capture is not saved into its own folder")} << QStringList{older};
        QTest::newRow("a journal that is not the program's")
            << int(Finding::kForeignJournal) << 0 << -1 << unknownFinisher << true << QStringList{unknown}
            << QStringList{older, noneYet};
        QTest::newRow("another account's save it can finish")
            << int(Finding::kAnotherAccountsSave) << 0 << 0 << can << true << QStringList{asTheyWere, finishedBy}
            << QStringList{mixed, notBy, notKnown};
        // Nobody's open would finish it, an administrator's neither: only its removal is offered.
        QTest::newRow("another account's save it cannot finish, part of it in place")
            << int(Finding::kAnotherAccountsSave) << 0 << 1 << cannot << false
            << QStringList{mixed, notBy, QStringLiteral("\"X.csv\" belongs to the account \"nobody\""),
                           QStringLiteral("Removing that folder keeps the capture as it is now: please ask \"lab\" or an "
                                          "administrator to remove it.")}
            << QStringList{asTheyWere, finishedBy, notKnown, QStringLiteral("Only an administrator"),
                           QStringLiteral("this account may remove it")};
        QTest::newRow("a shared folder where the program's own account is not shown")
            << int(Finding::kAccountNotShown) << 0 << 0 << unknownFinisher << true
            << QStringList{QStringLiteral("\"X/.ky-saving/X.tif\" is in a shared folder where only a file's owner may "
                                          "replace or remove it, and this program runs under an account the system does "
                                          "not show here, so whose it is cannot be told"),
                           noneYet}
            << QStringList{QStringLiteral("nobody")};
        QTest::newRow("another account's save whose staging folder cannot be read")
            << int(Finding::kAnotherAccountsSave) << int(EACCES) << -1 << unknownFinisher << true
            << QStringList{QStringLiteral("cannot be read here"), notKnown} << QStringList{asTheyWere, mixed, finishedBy, notBy};
    }

    void unfinishedSaveText()
    {
        QFETCH(int, kind);
        QFETCH(int, error);
        QFETCH(int, progress);
        QFETCH(int, finisher);
        QFETCH(bool, onOpen);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        KyCaptureSave::Finding finding;
        finding.kind = KyCaptureSave::Finding::Kind(kind);
        finding.entry = QStringLiteral("X/.ky-saving/X.tif");
        finding.account = QStringLiteral("lab");
        finding.error = error;
        finding.progressKnown = progress >= 0;
        finding.partlyDone = progress > 0;
        finding.accountFinishes = KyCaptureSave::Finding::Finisher(finisher);
        finding.inTheWay = QStringLiteral("X.csv");
        finding.inTheWayOwner = QStringLiteral("nobody");
        const QString text = ::unfinishedSaveText(finding, onOpen);
        for (const QString &part : std::as_const(said))
            QVERIFY2(text.contains(part), qPrintable(text));
        for (const QString &part : std::as_const(unsaid))
            QVERIFY2(!text.contains(part), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("please use Save As to save it into a new folder.")), qPrintable(text));
    }

    // Another account's save, told as far as it is known: an account the user namespace does not
    // show is not named (its id is every unmapped account's), and where nobody's open would finish
    // the save, its removal is offered to whoever may remove it, never its finish to an
    // administrator. Where this program's own account is not shown either, the save may be its
    // own: that is what is told, and that its account's open outside the sandbox finishes it.
    void anotherAccountsSaveText_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("finisher");
        QTest::addColumn<bool>("openerMayRemove");
        QTest::addColumn<bool>("whoseNotKnown");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        using Finding = KyCaptureSave::Finding;
        const QString administrator = QStringLiteral("Only an administrator");
        QTest::newRow("one the opener may remove")
            << "lab" << int(Finding::kCannotFinish) << true << false
            << QStringList{QStringLiteral("\"lab\" cannot finish it either"),
                           QStringLiteral("Removing that folder keeps the capture as it is now, and this account may "
                                          "remove it.")}
            << QStringList{QStringLiteral("administrator to remove it"), administrator};
        QTest::newRow("one the opener may not remove")
            << "lab" << int(Finding::kCannotFinish) << false << false
            << QStringList{QStringLiteral("please ask \"lab\" or an administrator to remove it.")}
            << QStringList{QStringLiteral("this account may remove it"), administrator};
        QTest::newRow("of an account the user namespace does not show")
            << QString() << int(Finding::kNotKnown) << false << false
            << QStringList{QStringLiteral("The capture holds an unfinished save of an account the system does not show "
                                          "here in \"X/.ky-saving\"."),
                           QStringLiteral("Whether that account can finish it is not known here.")}
            << QStringList{QStringLiteral("\"\""), QStringLiteral("nobody")};
        QTest::newRow("of an account not shown, that cannot finish it")
            << QString() << int(Finding::kCannotFinish) << false << false
            << QStringList{QStringLiteral("That account cannot finish it either"),
                           QStringLiteral("please ask that account or an administrator to remove it.")}
            << QStringList{QStringLiteral("\"\""), administrator};
        const QString whoseNot = QStringLiteral("The capture holds an unfinished save in \"X/.ky-saving\". This program "
                                                "runs under an account the system does not show here (in a sandbox, "
                                                "say), so it cannot tell whose the save is, and it was left as it is.");
        const QStringList neverOthers{QStringLiteral("A save is finished only by its own account"),
                                      QStringLiteral("of an account the system does not show"),
                                      QStringLiteral("when that account opens")};
        QTest::newRow("the program's own account not shown either, in a folder of its own")
            << QString() << int(Finding::kCanFinish) << false << true
            << QStringList{whoseNot, QStringLiteral("The save is finished when the account that made it opens the "
                                                    "capture outside such a sandbox, as far as the system lets that "
                                                    "account change its files.")}
            << neverOthers;
        QTest::newRow("the program's own account not shown either, in a shared folder")
            << QString() << int(Finding::kNotKnown) << false << true
            << QStringList{whoseNot, QStringLiteral("Whether the account that made it can finish it, when it opens the "
                                                    "capture outside such a sandbox, is not known here.")}
            << neverOthers + QStringList{QStringLiteral("The save is finished when")};
    }

    void anotherAccountsSaveText()
    {
        QFETCH(QString, account);
        QFETCH(int, finisher);
        QFETCH(bool, openerMayRemove);
        QFETCH(bool, whoseNotKnown);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        KyCaptureSave::Finding finding =
            KyCaptureSave::Finding::Of(KyCaptureSave::Finding::kAnotherAccountsSave, QStringLiteral("X/.ky-saving"));
        finding.account = account;
        finding.whoseNotKnown = whoseNotKnown;
        finding.progressKnown = true;
        finding.accountFinishes = KyCaptureSave::Finding::Finisher(finisher);
        finding.inTheWay = QStringLiteral("X.csv");
        finding.inTheWayOwner = QStringLiteral("root");
        finding.openerMayRemove = openerMayRemove;
        const QString text = ::unfinishedSaveText(finding, true);
        for (const QString &part : std::as_const(said))
            QVERIFY2(text.contains(part), qPrintable(text));
        for (const QString &part : std::as_const(unsaid))
            QVERIFY2(!text.contains(part), qPrintable(text));
    }

    // The administrator's own open of another account's save that account could not have made
    // itself: the box says what stands in the way and that removing the staging folder keeps the
    // capture as it is, never that only an administrator can finish it.
    void unfinishedSaveToAnAdministrator_data()
    {
        QTest::addColumn<QString>("owner"); // of the entry in the way; empty: it cannot be looked at
        QTest::addColumn<int>("progress");  // 0: nothing in place, 1: some
        QTest::addColumn<QStringList>("said");
        const QString removing = QStringLiteral("Removing that folder keeps the capture as it is now.");
        QTest::newRow("another account's report in the way")
            << "nobody" << 0
            << QStringList{QStringLiteral("\"X.csv\" belongs to the account \"nobody\", and in this shared folder "
                                          "only a file's owner may replace or remove it."),
                           QStringLiteral("The capture's files are as they were."), removing};
        // Not known is not told as known.
        QTest::newRow("an entry that cannot be looked at, part of the save in place")
            << QString() << 1
            << QStringList{QStringLiteral("since whether \"lab\" could have made each of its changes itself is not known "
                                          "here. \"X.csv\" cannot be looked at here."),
                           QStringLiteral("so they may not belong together"), removing};
    }

    void unfinishedSaveToAnAdministrator()
    {
        QFETCH(QString, owner);
        QFETCH(int, progress);
        QFETCH(QStringList, said);
        KyCaptureSave::Finding finding =
            KyCaptureSave::Finding::Of(KyCaptureSave::Finding::kAnotherAccountsSave, QStringLiteral("X/.ky-saving"));
        finding.account = QStringLiteral("lab");
        finding.progressKnown = true;
        finding.partlyDone = progress > 0;
        finding.accountFinishes = owner.isEmpty() ? KyCaptureSave::Finding::kNotKnown : KyCaptureSave::Finding::kCannotFinish;
        finding.inTheWay = QStringLiteral("X.csv");
        finding.inTheWayOwner = owner;
        finding.byAdministrator = true;
        const QString text = ::unfinishedSaveText(finding, true);
        for (const QString &part : std::as_const(said))
            QVERIFY2(text.contains(part), qPrintable(text));
        for (const QString &part : {QStringLiteral("Only an administrator"), QStringLiteral("opens the capture"),
                                    QStringLiteral("can finish it is not known")})
            QVERIFY2(!text.contains(part), qPrintable(text));
        if (owner.isEmpty())
            QVERIFY2(!text.contains(QLatin1String("could not have made")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("please use Save As to save it into a new folder.")), qPrintable(text));
    }

    // A cut-off save the open took back: what refused it, and that the capture is whole.
    void takenBackSaveText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("refused");
        using Finding = KyCaptureSave::Finding;
        QTest::newRow("another account's file in a shared folder")
            << int(Finding::kOthersEntry) << 0
            << "\"X.csv\" belongs to the account \"nobody\", and in this shared folder only its owner may replace or "
               "remove it";
        QTest::newRow("a rename the system refused") << int(Finding::kRefusedRename) << int(EPERM)
                                                      << "\"X.csv\" could not be replaced: Operation not permitted";
        QTest::newRow("a rename refused, no reason given") << int(Finding::kRefusedRename) << 0
                                                            << "\"X.csv\" could not be replaced";
        QTest::newRow("a removal the system refused") << int(Finding::kRefusedRemoval) << int(EPERM)
                                                       << "\"X.csv\" could not be removed: Operation not permitted";
    }

    void takenBackSaveText()
    {
        QFETCH(int, kind);
        QFETCH(int, error);
        QFETCH(QString, refused);
        KyCaptureSave::Finding finding =
            KyCaptureSave::Finding::Of(KyCaptureSave::Finding::Kind(kind), QStringLiteral("X.csv"), error);
        finding.account = QStringLiteral("nobody");
        finding.takenBack = true;
        QCOMPARE(::takenBackSaveText(finding),
                 QStringLiteral("The capture's last save was cut off and could not be finished: %1. None of its files "
                                "was in place yet, so it was taken back: the capture is as it was before that save.")
                     .arg(refused));
    }

    void saveFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("cause"); // "no permission", "full disk" or "read-only disk"
        QTest::addColumn<QString>("how");   // "save", "save-as" or "close" (display changes written back)
        QTest::addColumn<QString>("text");
        QTest::newRow("save, no permission")
            << "no permission" << "save" << "Failed to save image. You have no permission to write to the folder.";
        QTest::newRow("save-as, no permission") << "no permission" << "save-as"
                                                << "Failed to save image file. You have no permission to write to "
                                                   "the folder.";
        QTest::newRow("close, no permission")
            << "no permission" << "close" << "Failed to save image. You have no permission to write to the folder.";
        QTest::newRow("save, full disk")
            << "full disk" << "save" << "Failed to save image. There is not enough free space on the disk.";
        QTest::newRow("save, read-only disk") << "read-only disk" << "save" << "Failed to save image. The disk is read-only.";
    }

    // A save the system refuses says why, where the system tells it. (An entry in the way, which the
    // system cannot name, is named by the save: blockedTargetKeepsTheOriginals.)
    void saveFailureSaysWhy()
    {
        QFETCH(QString, cause);
        QFETCH(QString, how);
        QFETCH(QString, text);
        std::unique_ptr<kytest::TmpfsMount> disk;
        QString parent = mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures));
        if (cause != QLatin1String("no permission")) {
            disk = std::make_unique<kytest::TmpfsMount>(1024);
            if (!disk->isMounted())
                QSKIP("This process may not mount a file system.");
            parent = disk->path();
        }
        const QString folder = SampleCaptureWriter(48, 64, 5).Write(QStringLiteral("gel"), parent);
        QVERIFY(!folder.isEmpty());
        const QString target = parent + QStringLiteral("/saved/copy_Ch");
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        if (how == QLatin1String("close"))
            QVERIFY(document->SetDisplayRange(0, 100, 2000));
        else
            QVERIFY(document->SetComment(QStringLiteral("not saved")));
        const QMap<QString, QByteArray> before = folderBytes(folder);

        // Root may write anywhere: a stand-in refuses in its place.
        const platform::WriteCheck previous =
            platform::setWriteCheck(cause == QLatin1String("no permission") ? +[](const QString &) { return false; }
                                                                             : nullptr);
        const auto restore = qScopeGuard([previous] { platform::setWriteCheck(previous); });
        if (cause == QLatin1String("full disk"))
            QVERIFY(disk->fill());
        else if (cause == QLatin1String("read-only disk"))
            QVERIFY(disk->makeReadOnly());

        Answerer answers(how == QLatin1String("save-as") ? QStringList{target, QStringLiteral("accept")}
                                                         : QStringList{QStringLiteral("accept")});
        if (how == QLatin1String("save-as"))
            window.form().actionSaveAs->trigger();
        else if (how == QLatin1String("save"))
            window.form().actionSave->trigger();
        else
            window.form().actionClose->trigger();
        QVERIFY(waitSaved(window));
        QTRY_VERIFY(!answers.seen.isEmpty() && answers.seen.last().startsWith(QLatin1String("box:")));
        QCOMPARE(answers.seen.last(), QStringLiteral("box:") + text);
        QCOMPARE(folderBytes(folder), before);
        QCOMPARE(TeskApp::currentDocument(), document);
        app()->closeDocument();
    }

    // ---- open

    void openFlows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<bool>("opened");
        // The folder remembered for the next dialog: the capture's parent, or the capture folder
        // itself when a file was named.
        QTest::addColumn<bool>("rememberParent");
        QTest::newRow("cancelled dialog") << "menu" << QStringList{""} << QStringList{"dialog"} << false << false;
        QTest::newRow("foreign folder, No") << "empty folder" << QStringList{"reject"}
                                            << QStringList{"box:" + kForeignText} << false << false;
        QTest::newRow("image file, Yes") << "file" << QStringList{"accept"} << QStringList{"box:" + kForeignText}
                                         << true << false;
        QTest::newRow("dialog picks a capture") << "menu" << QStringList{"capture"} << QStringList{"dialog"} << true
                                                << true;
        QTest::newRow("drop of a file") << "drop file" << QStringList() << QStringList() << true << true;
        QTest::newRow("drop of several") << "drop several" << QStringList() << QStringList() << true << true;
        QTest::newRow("drop of a web address") << "drop web" << QStringList{""} << QStringList{"dialog"} << false
                                               << false;
    }

    void openFlows()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, seen);
        QFETCH(bool, opened);
        QFETCH(bool, rememberParent);
        const QString capture = newCapture();
        const QString empty = mTemp.filePath(QStringLiteral("empty%1").arg(mCaptures));
        QVERIFY(QDir().mkpath(empty));
        TeskWindow window;
        for (QString &answer : answers)
            if (answer == QLatin1String("capture"))
                answer = capture;
        Answerer answerer(answers);
        QSignalSpy openedSpy(app(), &TeskApp::imageOpened);
        if (how == QLatin1String("menu"))
            window.form().actionOpen->trigger();
        else if (how == QLatin1String("empty folder"))
            emit app()->open(empty);
        else if (how == QLatin1String("file"))
            emit app()->open(firstTif(capture));
        else if (how == QLatin1String("drop file"))
            dropUrls(&window, {QUrl::fromLocalFile(firstTif(capture))});
        else if (how == QLatin1String("drop several"))
            dropUrls(&window, {QUrl::fromLocalFile(firstTif(capture)), QUrl::fromLocalFile(empty)});
        else if (how == QLatin1String("drop web"))
            dropUrls(&window, {QUrl(QStringLiteral("https://example.org/a/b_Ch.tif"))});
        if (opened) {
            QVERIFY(waitOpened(openedSpy));
            QVERIFY(TeskApp::currentDocument());
            QCOMPARE(QFileInfo(TeskApp::currentDocument()->FilePathOfFirstImage()).absolutePath(), capture);
            QCOMPARE(AnalysisSettings::instance()->stringValue(kOpenPathKey),
                     rememberParent ? QFileInfo(capture).absolutePath() : capture);
        } else {
            QVERIFY(!TeskApp::currentDocument());
        }
        QCOMPARE(answerer.seenKinds(), seen);
        QCOMPARE(answerer.left(), 0);
        QVERIFY(!viewMode()->isBusy());
        QVERIFY(window.isEnabled());
        QCOMPARE(window.pendingOpenPath(), QString());
    }

    // The analysis screen is built after the window first appears: every way onto it finds it
    // whole, showing the capture, its widgets visible when the window is, and the window keeps
    // its size. On a window not yet painted, the way in is what builds it.
    void analysisScreenBuiltWhenFirstReached_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("shown");
        for (bool shown : {false, true}) {
            const char *suffix = shown ? ", shown" : "";
            for (const char *how : {"menu", "command line", "drop", "application", "view mode"})
                QTest::addRow("%s%s", how, suffix) << QString::fromLatin1(how) << shown;
        }
    }

    void analysisScreenBuiltWhenFirstReached()
    {
        QFETCH(QString, how);
        QFETCH(bool, shown);
        const QString capture = newCapture();
        TeskWindow window;
        auto *screen = qobject_cast<KyAnalysisView *>(window.form().analysisPage);
        QVERIFY(screen);
        QVERIFY(!screen->isBuilt());
        if (shown)
            window.show();
        const QSize size = window.size();
        Answerer answerer(how == QLatin1String("menu") ? QStringList{capture} : QStringList());
        QSignalSpy openedSpy(app(), &TeskApp::imageOpened);
        if (how == QLatin1String("menu"))
            window.form().actionOpen->trigger();
        else if (how == QLatin1String("command line"))
            emit app()->open(capture);
        else if (how == QLatin1String("drop"))
            dropUrls(&window, {QUrl::fromLocalFile(firstTif(capture))});
        else if (how == QLatin1String("application"))
            QVERIFY(app()->openImage(capture));
        else
            viewMode()->setViewMode(KyViewMode::kView_AnalysisLane, true);
        const bool opens = how != QLatin1String("view mode");
        if (opens)
            QVERIFY(waitOpened(openedSpy));
        QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Analysis));
        QVERIFY(screen->isBuilt());
        QCOMPARE(window.analysisView(), screen);

        KyAnalysisView alone;
        QCOMPARE(screen->findChildren<QWidget *>().size(), alone.findChildren<QWidget *>().size());
        QVERIFY(screen->laneView() && screen->chart() && screen->intensityView());
        QCOMPARE(screen->isEnabled(), opens);
        QCOMPARE(screen->imageView->imageWidth() > 0, opens);
        if (shown) {
            QVERIFY(screen->isVisible());
            QVERIFY(screen->stackedWidget->isVisible() && screen->imageView->isVisible());
            QVERIFY(screen->nextModeButton->isVisible());
        }
        QCOMPARE(window.size(), size);
        if (!opens)
            viewMode()->setViewMode(KyViewMode::kView_Opening, true);
    }

    // Left alone, the shown window builds the screen itself once it has been painted.
    void analysisScreenBuiltAfterTheFirstPainting()
    {
        TeskWindow window;
        auto *screen = qobject_cast<KyAnalysisView *>(window.form().analysisPage);
        QVERIFY(screen && !screen->isBuilt());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize size = window.size();
        QTRY_VERIFY(screen->isBuilt());
        QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Menu));
        QVERIFY(!screen->isVisible() && !screen->isEnabled());
        QCOMPARE(window.size(), size);
        QCOMPARE(window.size(), QSize(800, 624));
    }

    // The folder dialog starts in the folder that holds the capture opened last.
    void rememberedOpenFolder()
    {
        const QString capture = newCapture(QStringLiteral("remembered/day1"));
        TeskWindow window;
        emit app()->open(capture);
        QTRY_VERIFY_WITH_TIMEOUT(TeskApp::currentDocument(), 20000);
        QCOMPARE(AnalysisSettings::instance()->stringValue(kOpenPathKey), mTemp.filePath("remembered/day1"));
        Answerer answers({QString()});
        window.form().actionOpen->trigger();
        QCOMPARE(answers.seen, QStringList{QStringLiteral("dialog:") + mTemp.filePath("remembered/day1")});
    }

    void openWithUnsavedChanges_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Cancel") << "reject" << false << false;
        QTest::newRow("Don't save") << "alt" << true << false;
        QTest::newRow("Save") << "accept" << true << true;
    }

    void openWithUnsavedChanges()
    {
        QFETCH(QString, answer);
        QFETCH(bool, switched);
        QFETCH(bool, saved);
        const QString first = newCapture();
        const QString second = newCapture();
        TeskWindow window;
        QVERIFY(openCapture(first));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document->SetComment(QStringLiteral("changed before the open")));
        QVERIFY(document->IsDirty());
        Answerer answers({answer});
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        emit app()->open(second);
        if (switched) {
            QVERIFY(waitOpened(opened));
            QCOMPARE(QFileInfo(TeskApp::currentDocument()->FilePathOfFirstImage()).absolutePath(), second);
        } else {
            QTest::qWait(50);
            QCOMPARE(TeskApp::currentDocument(), document);
            QVERIFY(document->IsDirty());
        }
        QCOMPARE(answers.seen, QStringList{QStringLiteral("box:") + kImageNotSaved});
        QVERIFY(openCapture(first));
        QCOMPARE(TeskApp::currentDocument()->Comment() == QLatin1String("changed before the open"), saved);
    }

    // While a capture loads, the window stays disabled in front of the busy page, and a second
    // request, whichever way it comes, changes nothing: the first open ends as it would have.
    void secondOpenWhileLoading_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("command line") << "command line";
        QTest::newRow("Open shortcut") << "shortcut";
        QTest::newRow("drop") << "drop";
    }

    void secondOpenWhileLoading()
    {
        QFETCH(QString, how);
        const QString first = newCapture();
        const QString second = newCapture();
        TeskWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The open task waits at its start until released: the capture loads for as long as the
        // test needs.
        static QSemaphore loading;
        app()->setOpener([](const QString &inFolder) {
            loading.acquire();
            return KyDocument::Create(inFolder, nullptr);
        });
        const auto release = qScopeGuard([] {
            if (TeskApp::instance()->isOpening())
                loading.release();
            TeskApp::instance()->setOpener(nullptr);
        });

        QSignalSpy opened(app(), &TeskApp::imageOpened);
        emit app()->open(first);
        QVERIFY(app()->isOpening());
        const QString remembered = AnalysisSettings::instance()->stringValue(kOpenPathKey);
        QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Busy));
        QVERIFY(!window.isEnabled());

        Answerer answerer({}); // any question or dialog would be one too many
        if (how == QLatin1String("command line")) {
            emit app()->open(second);
        } else if (how == QLatin1String("shortcut")) {
            QTest::keySequence(&window, window.form().actionOpen->shortcut());
        } else {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(second)});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &drop);
        }
        QTest::qWait(50);
        QCOMPARE(answerer.seen, QStringList());
        QVERIFY(!window.isEnabled());
        QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Busy));
        QVERIFY(viewMode()->busyReasons().contains(KyViewMode::kBusy_Opening));
        QCOMPARE(AnalysisSettings::instance()->stringValue(kOpenPathKey), remembered);
        QCOMPARE(window.pendingOpenPath(), QString());
        QVERIFY(opened.isEmpty());

        loading.release();
        QVERIFY(waitOpened(opened));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QFileInfo(TeskApp::currentDocument()->FilePathOfFirstImage()).absolutePath(), first);
        QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Analysis));
        QVERIFY(window.isEnabled());
        QVERIFY(!viewMode()->isBusy());
        QTest::qWait(50);
        QCOMPARE(opened.size(), 1);
    }

    // "Open in new window..." starts the program itself on the chosen folder; the new process
    // claims a slot of its own and this window notices nothing.
    void openInNewWindow_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("starter");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("cancelled") << "" << "program" << QStringList{"dialog"};
        QTest::newRow("second process") << "capture" << "program" << QStringList{"dialog"};
        QTest::newRow("start fails") << "capture" << "failing" << QStringList{"dialog", "box:" + kNewWindowFailed};
    }

    void openInNewWindow()
    {
        QFETCH(QString, answer);
        QFETCH(QString, starter);
        QFETCH(QStringList, seen);
        const QString current = newCapture();
        const QString other = newCapture();
        QTemporaryDir locks;
        QVERIFY(locks.isValid());
        const platform::InstanceSlots instances(locks.path());
        TeskWindow window;
        QVERIFY(openCapture(current));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document->SetComment(QStringLiteral("unsaved here")));
        const QString openFolder = AnalysisSettings::instance()->stringValue(kOpenPathKey);

        QStringList calls;
        qint64 pid = 0;
        // The second process must not outlive a failed check: it would keep the test's output open.
        const auto stopSecond = qScopeGuard([&pid] {
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        });
        window.setProcessStarter([&](const QString &program, const QStringList &arguments) {
            calls << program << arguments;
            if (starter == QLatin1String("failing"))
                return false;
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KY_INSTANCE_LOCK_DIR"), locks.path());
            process.setProcessEnvironment(environment);
            process.setProgram(QStringLiteral(KY_PROGRAM));
            process.setArguments(arguments);
            return process.startDetached(&pid);
        });
        QStringList answers{answer == QLatin1String("capture") ? other : answer};
        if (seen.size() > 1)
            answers << QStringLiteral("accept");
        Answerer answerer(answers);
        window.form().actionOpenInNewWindow->trigger();
        QCOMPARE(answerer.seenKinds(), seen);
        const QStringList expectedCalls =
            answer.isEmpty() ? QStringList() : QStringList{QCoreApplication::applicationFilePath(), other};
        QCOMPARE(calls, expectedCalls);
        // This window asked nothing about its own unsaved document and kept it.
        QCOMPARE(TeskApp::currentDocument(), document);
        QVERIFY(document->IsDirty());
        QVERIFY(!viewMode()->isBusy());
        QVERIFY(window.isEnabled());
        QCOMPARE(AnalysisSettings::instance()->stringValue(kOpenPathKey), openFolder);
        if (pid <= 0)
            return;
        QVERIFY2(QTest::qWaitFor([&] { return instances.countRunning() == 1; }, 60000),
                 "the second process did not claim a slot");
        ::kill(pid_t(std::exchange(pid, 0)), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return instances.countRunning() == 0; }, 60000));
    }

    // ---- close and exit

    // Display-only changes are written back when the capture is closed, not when the program ends.
    void displayChangesOnCloseAndExit_data()
    {
        QTest::addColumn<bool>("exit");
        QTest::newRow("close") << false;
        QTest::newRow("exit") << true;
    }

    void displayChangesOnCloseAndExit()
    {
        QFETCH(bool, exit);
        const QString folder = newCapture();
        const QMap<QString, QByteArray> before = folderBytes(folder);
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document->SetDisplayRange(0, 100, 2000));
        QVERIFY(document->IsDisplayChanged());
        QVERIFY(!document->IsDirty());
        Answerer answers({});
        if (exit)
            QVERIFY(window.close());
        else
            window.form().actionClose->trigger();
        QVERIFY(!TeskApp::currentDocument());
        QCOMPARE(answers.seen, QStringList());
        const QMap<QString, QByteArray> after = folderBytes(folder);
        QCOMPARE(after.keys(), before.keys());
        QCOMPARE(after == before, exit);
    }

    // A capture analysed as a new user does (bands detected, no background method, no standard)
    // and saved shows the save's numbers when it is opened again, and no save of it writes other
    // ones: neither the silent save of display changes on close nor a Save As made right away.
    // Opened and only read, it stays unchanged.
    void reopenedCaptureKeepsItsNumbers_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("closed after a display change") << false;
        QTest::newRow("saved as at once") << true;
    }
    void reopenedCaptureKeepsItsNumbers()
    {
        QFETCH(bool, saveAs);
        sampleanalysis::useShippedData();
        const QString folder =
            SampleCaptureWriter(400, 600, 17).Write(QStringLiteral("fluor"), mTemp.filePath(QStringLiteral("c%1").arg(++mCaptures)));
        QVERIFY(!folder.isEmpty());
        const QString report = folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral(".csv");
        TeskWindow window;
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(openCapture(folder));
        sampleanalysis::analyseSample(*TeskApp::currentDocument(), 0x87, -1, BackgroundSubtraction::kMethod_None);
        KyAnalysisView *view = window.analysisView();
        QVERIFY(view);
        const auto summaryRows = [view] {
            QTest::mouseClick(view->summaryModeButton, Qt::LeftButton);
            QStringList rows;
            const QAbstractItemModel *model = view->summaryTableView->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(); ++c)
                    cells << model->index(r, c).data().toString();
                rows << cells.join(QLatin1Char(','));
            }
            return rows;
        };
        const QStringList shown = summaryRows();
        QVERIFY(shown.size() >= 10);
        // The one question of the whole flow: where a Save As goes.
        const QString target = mTemp.filePath(QStringLiteral("saveas%1/copy_Fl").arg(mCaptures));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        Answerer answers(saveAs ? QStringList{target} : QStringList{});
        window.form().actionSave->trigger();
        QVERIFY(waitSaved(window));
        const QStringList saved = csvTable(report);
        QVERIFY(saved.size() > shown.size());
        window.form().actionClose->trigger();
        QVERIFY(!TeskApp::currentDocument());

        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        QCOMPARE(summaryRows(), shown);
        QVERIFY(!document->IsDirty());
        QVERIFY(!window.form().actionSave->isEnabled());
        if (saveAs) {
            viewMode()->setViewMode(KyViewMode::kView_Save, true);
            window.form().saveSaveAsButton->click();
            QVERIFY(waitSaved(window));
            QCOMPARE(csvTable(target + QStringLiteral("/copy_Fl.csv")), saved);
        } else {
            QVERIFY(document->SetDisplayRange(0, 100, 2000));
            window.form().actionClose->trigger();
            QVERIFY(!TeskApp::currentDocument());
            QCOMPARE(csvTable(report), saved);
        }
        QCOMPARE(answers.seenKinds(), saveAs ? QStringList{QStringLiteral("dialog")} : QStringList());
    }

    // The write-back fails: the error box, the capture stays open and a second Close tries again.
    void failedDisplayWriteKeepsTheCaptureOpen()
    {
        const QString folder = newCapture();
        TeskWindow window;
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        QVERIFY(document->SetDisplayRange(0, 100, 2000));
        // A folder where the display picture goes makes the save fail.
        const QString jpeg = firstTif(folder).chopped(3) + QStringLiteral("jpg");
        QVERIFY(QFile::remove(jpeg));
        QVERIFY(QDir().mkpath(jpeg));
        Answerer answers({QStringLiteral("accept")});
        window.form().actionClose->trigger();
        QCOMPARE(answers.seen, QStringList{QStringLiteral("box:") + inTheWay(QStringLiteral("Failed to save image."), jpeg)});
        QCOMPARE(TeskApp::currentDocument(), document);

        QVERIFY(QDir(jpeg).removeRecursively());
        window.form().actionClose->trigger();
        QVERIFY(!TeskApp::currentDocument());
        QVERIFY(QFileInfo(jpeg).isFile());
    }

    void exitStoresTheWindowPosition()
    {
        TeskWindow window;
        window.setGeometry(40, 50, 900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect geometry = window.geometry();
        Answerer answers({});
        QVERIFY(window.close());
        QCOMPARE(AnalysisSettings::instance()->rectValue(kPositionKey), geometry);
        QCOMPARE(answers.seen, QStringList());
    }

    // An open that stalls (a read that never returns) does not hold the window: closing it gives
    // the open up, and the document the open delivers later is dropped unseen.
    void closingDuringAStalledOpen()
    {
        const QString folder = newCapture();
        QSemaphore release;
        std::atomic<bool> deleted{false};
        app()->setOpener([&release, &deleted](const QString &inFolder) {
            release.acquire();
            KyDocument *document = KyDocument::Create(inFolder);
            if (document)
                QObject::connect(document, &QObject::destroyed, [&deleted] { deleted = true; });
            return document;
        });
        const auto restore = qScopeGuard([&] {
            release.release();
            if (!QTest::qWaitFor([this] { return !app()->isOpening(); }, 20000))
                qWarning("the released open did not end");
            app()->setOpener(nullptr);
        });
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy opened(app(), &TeskApp::imageOpened);
        Answerer answers({});
        emit app()->open(folder);
        QVERIFY(app()->isOpening());
        QCOMPARE(window.currentPage(), int(TeskWindow::kPage_Busy));

        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(viewMode()->busyReasons().isEmpty());
        // Nothing waits for the task: it still runs.
        QVERIFY(app()->isOpening());
        QVERIFY(!app()->waitForOpen(0));

        release.release();
        QTRY_VERIFY(!app()->isOpening());
        QTRY_VERIFY(deleted);
        QCOMPARE(opened.size(), 0);
        QVERIFY(!TeskApp::currentDocument());
        QCOMPARE(answers.seen, QStringList());
    }

    // Exit > Save after the lane count changed (which drops the analysis): the report and the
    // summary PDF of the earlier analysis do not stay beside the images that no longer hold it.
    void exitSaveDropsReportsOfAGoneAnalysis()
    {
        const QString folder = newCapture();
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KyDocument *document = openWithChanges(folder);
        QVERIFY(document);
        const QString pdf = TeskWindow::summaryPdfPath(firstTif(folder));
        const QString report = pdf.chopped(3) + QStringLiteral("csv");
        {
            Answerer answers({});
            window.form().actionSave->trigger();
            QVERIFY(waitSaved(window));
        }
        QVERIFY(QFileInfo(report).isFile());
        if (!QFileInfo(pdf).isFile())
            QSKIP("the analysis screen writes no summary PDF in this build");

        document->SetLaneCount(5);
        QVERIFY(!document->HasAnalysis());
        Answerer answers({QStringLiteral("accept")});
        QVERIFY(!window.close());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QVERIFY(!QFileInfo::exists(report));
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(openCapture(folder));
        QCOMPARE(TeskApp::currentDocument()->LaneFrame().laneCount(), 5);
    }

    // The comment field: a stored comment longer than the field's limit is shown whole and an edit
    // keeps the rest of it; the limit binds what is typed.
    void commentFieldKeepsLongComments_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("saved");
        QTest::newRow("stored comment of 89, last character replaced") << 89 << 0 << 89;
        QTest::newRow("short comment, typed past the limit") << 10 << 60 << 50;
    }

    void commentFieldKeepsLongComments()
    {
        QFETCH(int, stored);
        QFETCH(int, typed);
        QFETCH(int, saved);
        const QString folder = newCapture();
        QString comment;
        for (int i = 0; i < stored; ++i)
            comment += QLatin1Char('a' + i % 26);
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(openCapture(folder));
        QVERIFY(TeskApp::currentDocument()->SetComment(comment));
        {
            Answerer answers({});
            window.form().actionSave->trigger();
            QVERIFY(waitSaved(window));
        }
        QVERIFY(openCapture(folder));
        KyDocument *document = TeskApp::currentDocument();
        QCOMPARE(document->Comment(), comment);

        viewMode()->setViewMode(KyViewMode::kView_Save, true);
        auto *field = window.form().saveCommentText->findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->text(), comment);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QString expected = comment;
        if (typed == 0) {
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QStringLiteral("Z"));
            expected = comment.chopped(1) + QLatin1Char('Z');
        } else {
            QTest::keyClicks(field, QString(typed, QLatin1Char('x')));
            expected = (comment + QString(typed, QLatin1Char('x'))).left(saved);
        }
        QCOMPARE(field->text(), expected);
        Answerer answers({});
        window.form().saveSaveButton->click();
        QVERIFY(waitSaved(window));
        QCOMPARE(document->Comment(), expected);
        QVERIFY(openCapture(folder));
        QCOMPARE(TeskApp::currentDocument()->Comment().size(), saved);
        QCOMPARE(TeskApp::currentDocument()->Comment(), expected);
    }

    // "Save" on exit: the window closes by itself once the save has succeeded.
    void exitAfterSave()
    {
        const QString folder = newCapture();
        TeskWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(openCapture(folder));
        QVERIFY(TeskApp::currentDocument()->SetComment(QStringLiteral("saved on exit")));
        Answerer answers({QStringLiteral("accept")});
        QVERIFY(!window.close());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QVERIFY(!TeskApp::currentDocument());
        QVERIFY(openCapture(folder));
        QCOMPARE(TeskApp::currentDocument()->Comment(), QStringLiteral("saved on exit"));
    }
};

KY_TEST_MAIN_WITH(TeskApp, TestTeskWindowFlows)
#include "tst_teskwindowflows.moc"
