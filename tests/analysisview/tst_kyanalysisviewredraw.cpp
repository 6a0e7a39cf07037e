// Every action of the six steps, walked through as a person would on each kind of capture: right
// after each one the window shows what it would show drawn afresh, so no view keeps showing what
// the capture no longer holds.

#include "corefixtures.h"
#include "mwsummaryfixture.h"
#include "shownpixels.h"
#include "testmain.h"

#include "analysis/backgroundsubtraction.h"
#include "analysisview/laneview.h"
#include "widgets/kyimageview.h"
#include "widgets/kytab.h"
#include "widgets/kytableview.h"
#include "widgets/kytenkey.h"
#include "widgets/kyvaluepicker.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// A view asked to be drawn again is drawn at the window's next frame; one nobody asked stays stale
// however long it is given.
bool upToDate(QWidget *inWindow)
{
    // qWaitFor keeps handling events and asks again until no pixel of the window is stale, giving
    // up with false after 2000 ms, so a view that is never redrawn fails the check instead of
    // hanging.
    return QTest::qWaitFor([inWindow] { return kytest::stalePixels(inWindow) == 0; }, 2000);
}

void click(QWidget *inWidget)
{
    QTest::mouseClick(inWidget, Qt::LeftButton);
}

// inImagePoint is in the capture's coordinates, not the widget's.
void clickImage(KyAnalysisView &ioView, const QPoint &inImagePoint)
{
    // mapToWidget turns the image point into the image view's own coordinates, so the click lands
    // on that spot of the capture.
    QTest::mouseClick(ioView.imageView, Qt::LeftButton, {}, ioView.imageView->mapToWidget(inImagePoint));
}

void clickRow(QAbstractItemView *inView, int inRow, int inColumn)
{
    // Item views take mouse input on their viewport, so the click goes there, at the centre of the
    // cell's visual rectangle.
    QTest::mouseClick(inView->viewport(), Qt::LeftButton, {},
                      inView->visualRect(inView->model()->index(inRow, inColumn)).center());
}

} // namespace

// A single data-driven test: each of its four rows walks every step on one kind of capture and
// checks the window after each action.
class TestKyAnalysisViewRedraw : public QObject
{
    Q_OBJECT

    QTemporaryDir mTemp;

private slots:
    // Runs once, before any row; every capture of every row is written into mTemp, which must
    // exist.
    void initTestCase()
    {
        sampleanalysis::useShippedData();
        QVERIFY(mTemp.isValid());
    }

    // Runs after each row, even one that fails midway, so the next row starts without a current
    // document or busy state.
    void cleanup()
    {
        KyCurrentDocument::setDocument(nullptr);
        corefixtures::clearBusy();
    }

    // The kind string is handed to openCapture; the fluorescence row is also the one analysed with
    // a different channel argument.
    void everyActionLeavesTheWindowUpToDate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("gel") << "gel";
        QTest::newRow("gel with its marker") << "marker";
        QTest::newRow("three fluorescence channels") << "fluor";
        QTest::newRow("colorimetric") << "color";
    }
    void everyActionLeavesTheWindowUpToDate()
    {
        QFETCH(QString, kind);
        // A 400 by 600 capture of the row's kind, written into the shared temporary directory.
        std::unique_ptr<KyDocument> doc = corefixtures::openCapture(mTemp, kind, 400, 600);
        QVERIFY(doc);
        // Every channel analysed, with control bands and a calibrated ladder lane.
        sampleanalysis::analyseSample(*doc, kind == QLatin1String("fluor") ? 0x87 : 0, 0,
                                      BackgroundSubtraction::kMethod_RollingBall);
        KyAnalysisView view;
        view.resize(1280, 800);
        // Stale pixels are only compared on a window that is on screen, so it is shown and exposed
        // before the document is attached.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        corefixtures::attach(view, doc.get());
        QVERIFY2(upToDate(&view), "attach");

        // Lanes
        QVERIFY(QMetaObject::invokeMethod(view.laneCountValuePicker, "up"));
        QVERIFY2(upToDate(&view), "one lane more");
        QVERIFY(QMetaObject::invokeMethod(view.laneCountValuePicker, "down"));
        QVERIFY2(upToDate(&view), "one lane less");
        QVERIFY(QMetaObject::invokeMethod(view.laneWidthValuePicker, "down"));
        QVERIFY2(upToDate(&view), "narrower lanes");
        // cornerHandleRects fills the four rectangles; the first one's centre is clicked as it is,
        // with no mapToWidget.
        QRect handles[4];
        view.laneView()->cornerHandleRects(handles[0], handles[1], handles[2], handles[3]);
        QTest::mouseClick(view.imageView, Qt::LeftButton, {}, handles[0].center());
        QVERIFY(view.laneView()->hasCornerSelection());
        QVERIFY2(upToDate(&view), "corner picked");
        // The arrow buttons move the corner picked just before, which changes the lanes and makes
        // the next step start a background job.
        click(view.laneDownButton);
        QVERIFY2(upToDate(&view), "corner down");
        click(view.laneRightButton);
        QVERIFY2(upToDate(&view), "corner right");
        click(view.profileButton);
        QVERIFY2(upToDate(&view), "profile shown");
        click(view.imageButton);
        QVERIFY2(upToDate(&view), "image shown");

        // Background: the moved lanes are measured anew before the step opens.
        QSignalSpy background(&view.backgroundWatcher(), SIGNAL(finished()));
        // Leaving moved lanes runs a measuring job first, so the step change is awaited for up to
        // 20 s rather than checked at once.
        click(view.nextModeButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.mode(), int(KyAnalysisView::kMode_Background), 20000);
        QVERIFY2(upToDate(&view), "Background step");
        for (KyRadioButton *method : {view.bgRubberBandRadioButton, view.bgRollingBallRadioButton}) {
            // Cleared before each click, so the wait below sees only the job this method change
            // starts.
            background.clear();
            method->click();
            QVERIFY(background.wait(20000));
            QVERIFY2(upToDate(&view), qPrintable(method->objectName()));
        }
        background.clear();
        // Invoking up alone only changes the picker; the finished signal, emitted by hand, is what
        // the spy then waits on.
        QVERIFY(QMetaObject::invokeMethod(view.bgRadiusValuePicker, "up"));
        emit view.bgRadiusValuePicker->finished(view.bgRadiusValuePicker->value());
        QVERIFY(background.wait(20000));
        QVERIFY2(upToDate(&view), "radius");
        view.showBGCheckBox->click();
        QVERIFY2(upToDate(&view), "background shown");
        // The menu's signal is emitted directly with the entry "2", as if lane 2 had been picked.
        emit view.profileMenuButton->selectionChanged(QStringLiteral("2"));
        QVERIFY2(upToDate(&view), "profile of lane 2");

        // Bands
        click(view.nextModeButton);
        QVERIFY2(upToDate(&view), "Bands step");
        QSignalSpy detected(&view.autoBandWatcher(), SIGNAL(finished()));
        click(view.bandAutoDetectButton);
        QVERIFY(detected.wait(20000));
        QVERIFY2(upToDate(&view), "Detect");
        // Band editing is tried only when the panel is enabled and lane 1 of channel 0 has at
        // least one band to pick.
        if (view.bandEditWidget->isEnabled() && doc->BandCount(0, 1) > 0) {
            clickImage(view, sampleanalysis::bandPeakPoint(*doc, 0, 1, 0));
            QCOMPARE(view.laneView()->selectedBandIndex(), 0);
            QVERIFY2(upToDate(&view), "band picked");
            click(view.bandLeftButton);
            QVERIFY2(upToDate(&view), "band moved");
            click(view.bandSpreadButton);
            QVERIFY2(upToDate(&view), "band widened");
            click(view.bandDeleteButton);
            QVERIFY2(upToDate(&view), "band deleted");
            // Add arms the placing of a band; the next image click puts it in lane 2, 3 px right
            // of and 40 px below the lane's top.
            click(view.bandAddButton);
            clickImage(view, doc->LaneFrame().laneTop(2) + QPoint(3, 40));
            QVERIFY2(upToDate(&view), "band added");
        }
        click(view.profileButton);
        detected.clear();
        click(view.bandAutoDetectButton);
        QVERIFY(detected.wait(20000));
        QVERIFY2(upToDate(&view), "Detect over the profile");
        // Set up before Clear is clicked, so the box that the click raises gets its accept button
        // pressed.
        screentest::answerBox("acceptButton");
        click(view.bandClearButton);
        QVERIFY2(upToDate(&view), "Clear over the profile");
        click(view.imageButton);
        detected.clear();
        click(view.bandAutoDetectButton);
        QVERIFY(detected.wait(20000));
        screentest::answerBox("acceptButton");
        click(view.bandClearButton);
        QVERIFY2(upToDate(&view), "Clear");
        // Bands detected once more after Clear, so the MW step has bands to calibrate.
        detected.clear();
        click(view.bandAutoDetectButton);
        QVERIFY(detected.wait(20000));

        // MW
        click(view.nextModeButton);
        QVERIFY2(upToDate(&view), "MW step");
        // A click inside lane 1 picks it as the ladder lane.
        clickImage(view, doc->LaneFrame().laneTop(1) + QPoint(3, 40));
        QVERIFY2(upToDate(&view), "ladder lane");
        // menus().value(1) is the second entry; with fewer entries it gives an empty string.
        emit view.mwStandardMenuButton->selectionChanged(view.mwStandardMenuButton->menus().value(1));
        QVERIFY2(upToDate(&view), "ladder");
        click(view.mwCurveCubicRadioButton);
        QVERIFY2(upToDate(&view), "curve");
        // Row 0, column 1 of the ladder list: the click unticks that value.
        clickRow(view.mwStandardListView, 0, 1);
        QVERIFY2(upToDate(&view), "a value unticked");
        // Add, the ten-key's first key, then Set: a value is entered and stored in the new ladder.
        click(view.mwAddButton);
        click(view.mwCalibTenKey->keys().at(0));
        click(view.mwcalibSetButton);
        QVERIFY2(upToDate(&view), "a value set");
        click(view.mwcalibSaveButton);
        QVERIFY2(upToDate(&view), "new ladder saved");
        click(view.mwEditButton);
        QVERIFY2(upToDate(&view), "Edit");
        screentest::answerBox("acceptButton");
        click(view.mwcalibDeleteButton);
        QVERIFY2(upToDate(&view), "ladder deleted");

        // Normalization
        click(view.nextModeButton);
        QVERIFY2(upToDate(&view), "Normalization step");
        // The control band is picked only for channels 0 to 2 and only when lane 2 has a band on
        // the selected channel.
        if (view.channelSelection() <= 2 && doc->BandCount(view.channelSelection(), 2) > 0) {
            clickImage(view, sampleanalysis::bandPeakPoint(*doc, view.channelSelection(), 2, 0));
            QVERIFY2(upToDate(&view), "control band");
        }

        // Summary
        click(view.nextModeButton);
        QVERIFY2(upToDate(&view), "Summary step");
        // Rows 1 and 2 are picked, so more than two rows are needed.
        if (view.summaryTableView->model()->rowCount() > 2) {
            clickRow(view.summaryTableView, 1, 0);
            clickRow(view.summaryTableView, 2, 0);
            QVERIFY2(upToDate(&view), "rows picked");
        }
        view.barGraphTab->setCurrentIndex(1);
        QVERIFY2(upToDate(&view), "bar tab");
        view.summaryTableView->sortByColumn(3, Qt::DescendingOrder);
        QVERIFY2(upToDate(&view), "sorted");
        // These buttons and tabs exist only on some captures, so each is used only when visible.
        if (view.ch2Button2->isVisible()) {
            click(view.ch2Button2);
            QVERIFY2(upToDate(&view), "summary channel");
        }
        if (view.singleTab2->isVisible()) {
            view.singleTab2->setCurrentIndex(0);
            QVERIFY2(upToDate(&view), "summary tab");
        }

        // The image tools
        click(view.previousModeButton);
        click(view.contrastButton);
        QVERIFY2(upToDate(&view), "tools");
        click(view.contrastToolButton);
        // Contrast is stepped only where the capture enables it.
        if (view.contrastHighDownButton->isEnabled()) {
            click(view.contrastHighDownButton);
            QVERIFY2(upToDate(&view), "contrast");
            click(view.autoContrastButton);
            QVERIFY2(upToDate(&view), "automatic contrast");
        }
        click(view.displayButton);
        if (view.ch1Button->isVisible()) {
            click(view.ch1Button);
            QVERIFY2(upToDate(&view), "channel");
        }
        if (view.singleTab->isVisible()) {
            // Switches the tab between 0 and 1, whichever is not current.
            view.singleTab->setCurrentIndex(1 - view.singleTab->currentIndex());
            QVERIFY2(upToDate(&view), "tab");
        }
        if (view.invertCheckBox->isEnabled()) {
            click(view.invertCheckBox);
            QVERIFY2(upToDate(&view), "invert");
        }
        click(view.zoomButton);
        click(view.zoomUpButton);
        QVERIFY2(upToDate(&view), "zoom");
        click(view.intensityButton);
        click(view.intensityUpButton);
        QVERIFY2(upToDate(&view), "intensity");
        click(view.displayButton);
        QSignalSpy rotated(&view.rotateWatcher(), SIGNAL(finished()));
        // Rotating a capture that has bands raises a question first, so the box is answered only
        // in that case.
        if (doc->HasBands())
            screentest::answerBox("acceptButton");
        click(view.rotateRButton);
        QVERIFY(rotated.wait(20000));
        QVERIFY2(upToDate(&view), "rotated");
        // A second press of the contrast button closes the image tools again.
        click(view.contrastButton);
        QVERIFY2(upToDate(&view), "tools closed");
    }
};

// Widgets are shown, so the test runs under a QApplication.
KY_TEST_MAIN_WITH(QApplication, TestKyAnalysisViewRedraw)
#include "tst_kyanalysisviewredraw.moc"
