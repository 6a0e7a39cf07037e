// Construction, destruction and attaching the current document.
#include "analysisview/kyanalysisview.h"

#include "analysis/kyautobandparametertable.h"
#include "analysisview/intensityview.h"
#include "analysisview/kyanalysissteps.h"
#include "analysisview/kybrightnessview.h"
#include "analysisview/kyzoomratiolist.h"
#include "analysisview/laneview.h"
#include "core/kyviewmode.h"
#include "core/systemsettings.h"
#include "document/kycurrentdocument.h"
#include "document/kydocument.h"
#include "instrument/exposuretext.h"
#include "instrument/lightmode.h"
#include "results/kybarchartctrl.h"
#include "results/kytablemodel.h"
#include "widgets/kyskin.h"
#include "widgets/kytableviewitemdelegate.h"

#include <QBarSeries>
#include <QChart>
#include <QImage>
#include <QStandardItemModel>
#include <QVBarModelMapper>

#include <algorithm>
#include <vector>

namespace {

// Prefix of the screen's skin images in the Qt resource system; each skin below joins it with a
// file name.
const QString kSkinRoot = QStringLiteral(":/Kestova/Images/");
const QString kPartsRoot = QStringLiteral(":/KYParts/Resources/");

// The state images of a button skin.
QList<QImage> skinImages(const QStringList &inPaths)
{
    // The images keep the order of inPaths, which is the order of the button states each skin list
    // gives; an empty list gives no images.
    QList<QImage> images;
    for (const QString &path : inPaths)
        images.append(KySkin::image(path));
    return images;
}

} // namespace

// The three models and the bar series are made with the view as their parent, so Qt deletes them
// with the widget. Every other child is made later, in build().
KyAnalysisView::KyAnalysisView(QWidget *parent)
    : QWidget(parent)
    , mMWStandardModel(new QStandardItemModel(0, 3, this))
    , mTableModel(new KyTableModel(this))
    , mBarMapper(new QVBarModelMapper(this))
    // The series is never put on a chart, so nothing else would ever delete it.
    , mBarSeries(new QBarSeries(this))
{
    // Only a view made without a parent may defer its build. sBuildOnDemand is tested first, so it
    // wins when both counters are positive: the view then waits for ensureBuilt(). With only
    // sBuildInPlace set, it waits for its first ParentChange. Otherwise the form is built at once
    // for the current document.
    if (!parent && sBuildOnDemand > 0)
        mBuild = kBuild_OnDemand;
    else if (!parent && sBuildInPlace > 0)
        mBuild = kBuild_OnParent;
    else
        build(false);
}

// Process-wide switches that only views without a parent read, and only when they are constructed:
// a value above 0 defers the build as the constructor describes.
int KyAnalysisView::sBuildInPlace = 0;
int KyAnalysisView::sBuildOnDemand = 0;

// Only a view waiting for its parent builds here. build() sets kBuild_Done, so later parent
// changes do not build again, and the base class still handles every event.
bool KyAnalysisView::event(QEvent *event)
{
    // Sent once the new parent is in place.
    if (event->type() == QEvent::ParentChange && mBuild == kBuild_OnParent)
        build(false);
    return QWidget::event(event);
}

// Does nothing once the view is built. A view deferred on demand is built with no document
// attached. One still waiting for its parent is built for the current document.
void KyAnalysisView::ensureBuilt()
{
    if (mBuild != kBuild_Done)
        build(mBuild == kBuild_OnDemand);
}

void KyAnalysisView::setVisible(bool visible)
{
    // Built before it shows: children made under a visible screen would stay hidden.
    if (visible)
        ensureBuilt();
    QWidget::setVisible(visible);
}

// Lays out the form, skins its buttons, wires the models, overlays and job watchers, and then
// attaches the current document or shows none. mBuild is marked done first, so a ParentChange or a
// setVisible that arrives while the form is set up cannot start a second build.
void KyAnalysisView::build(bool inWithoutDocument)
{
    mBuild = kBuild_Done;
    // The chart's theme is a good part of a screen's making: it waits with the rest.
    mChart = new QChart(nullptr, Qt::WindowFlags());
    setupUi(this);

    // ---- Texts and pages
    const QString blueText = QStringLiteral("color: rgb(59, 115, 185);");
    // The mode label and the four image tool titles share one blue text colour.
    for (QWidget *label : {static_cast<QWidget *>(modeLabel), static_cast<QWidget *>(viewDisplayLabel),
                           static_cast<QWidget *>(viewZoomLabel), static_cast<QWidget *>(viewContrastLabel),
                           static_cast<QWidget *>(viewIntensityLabel)})
        label->setStyleSheet(blueText);
    // These band editing labels turn grey while they are disabled, as their panel does when no
    // band can be edited.
    const QString greyWhenOff = QStringLiteral("QLabel { color: black; } QLabel:disabled { color: gray; }");
    bandEditLabel->setStyleSheet(greyWhenOff);
    bandPositionLabel->setStyleSheet(greyWhenOff);
    bandWidthLabel->setStyleSheet(greyWhenOff);
    // The band editing box is a plain frame in the form; it gets the screen's light rounded line
    // instead of the style's black one.
    bandFrame->setStyleSheet(QStringLiteral("QFrame#bandFrame { border: 1px solid #c5cfdc; border-radius: 6px; }"));
    // The invalid-band text keeps a white background whether enabled or not; only its text greys
    // out.
    bandInvalidEdit->setStyleSheet(QStringLiteral("QTextEdit { color: black; background-color: white} "
                                                  "QTextEdit:disabled { color: gray; background-color: white; }"));

    // Hidden again further down when the connections are made; it has no place on this screen.
    contrast3Button->hide();
    topArea->setCurrentIndex(0);
    singleTab2->setType(KyTab::kType_Top_Small);
    barGraphTab->setType(KyTab::kType_Top_Small);
    opStackedWidget->setCurrentIndex(0);
    summaryTableView_2->setFrameShape(QFrame::NoFrame);
    initBandSensitivityPicker();
    imageView->setCopyEnabled(true);
    image2View->setCopyEnabled(true);
    mwcalibNameTextArea->setReadOnly(false);
    mwcalibValueTextArea->setReadOnly(false);
    // The lane count picker cannot go above the system setting read under this key.
    laneCountValuePicker->setMaximum(SystemSettings::instance()->intValue(QStringLiteral("MuximumNumberOfLanes")));
    showBGCheckBox->setTextSize(KyLabel::kSize_MiddleSmall);
    mwStandardMenuButton->setTextSize(KyLabel::kSize_MiddleSmall);
    highlightCheckBox->setTextSize(KyLabel::kSize_MiddleSmall);
    mwCalibTenKey->setType(1);

    // ---- Button skins
    const auto dress = [](KyButton *inButton, const QStringList &inImages, int inLeft, int inRight, int inTop,
                          int inBottom) { inButton->setBackground(skinImages(inImages), inLeft, inRight, inTop, inBottom); };

    // Normal and pressed pictures, shared by both help buttons.
    const QStringList helpSkin{kSkinRoot + QStringLiteral("btn_help.png"), kSkinRoot + QStringLiteral("btn_help_pressed.png")};
    dress(helpButton, helpSkin, 0, 0, 0, 0);
    dress(help2Button, helpSkin, 0, 0, 0, 0);

    // The back and forward skins take mirrored side borders (28 and 10, and 10 and 28).
    dress(previousModeButton,
          {kSkinRoot + QStringLiteral("btn_back.png"), kSkinRoot + QStringLiteral("btn_back_pressed.png")}, 28, 10, 1, 1);
    previousModeButton->setMargins(QMargins(5, 5, 5, 5));
    previousModeButton->setTextAlignment(Qt::AlignCenter);
    previousModeButton->setTextWidth(130);
    dress(nextModeButton,
          {kSkinRoot + QStringLiteral("btn_forward.png"), kSkinRoot + QStringLiteral("btn_forward_pressed.png")}, 10, 28, 1, 1);
    nextModeButton->setMargins(QMargins(0, 5, 30, 5));
    nextModeButton->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nextModeButton->setTextWidth(100);
    // Both step arrows are light skins that turn blue when pressed: their texts follow.
    for (KyButton *button : {previousModeButton, nextModeButton}) {
        button->setTextColor(KyLabel::kColor_Blue);
        button->setPressedTextColor(KyLabel::kColor_White);
    }

    const QStringList modeSkin{kSkinRoot + QStringLiteral("btn_analysis_mode.png"),
                               kSkinRoot + QStringLiteral("btn_analysis_mode_pressed.png")};
    // Each analysis step names its button by member pointer, so the step table alone decides which
    // buttons get the mode skin.
    for (const KyAnalysisStep &step : kyAnalysisSteps()) {
        KyButton *button = this->*step.button;
        dress(button, modeSkin, 5, 5, 5, 5);
        button->setMargins(QMargins(4, 14, 4, 4));
    }

    // The resources hold no disabled picture of the transparent skin: a disabled tool button shows
    // its normal skin, and its icon tells the state.
    const QStringList clearSkin{kSkinRoot + QStringLiteral("btn_trp.png"), kSkinRoot + QStringLiteral("btn_trp_on.png")};
    // Every zoom and contrast button on all pages gets the same transparent skin and the same
    // 2-pixel margins.
    for (KyButton *button : {contrastButton, contrast3Button, zoomOutButton, zoomUpButton, zoomOut2Button, zoomUp2Button,
                             zoomOut3Button, zoomUp3Button, zoomOut4Button, zoomUp4Button}) {
        dress(button, clearSkin, 10, 10, 10, 10);
        button->setMargins(QMargins(2, 2, 2, 2));
    }

    // Builds the off, on and disabled pictures of one part (left, middle or right) of a segmented
    // selector.
    const auto selectionSkin = [](const char *inPart) {
        const QString base = kPartsRoot + QStringLiteral("btn_selection_%1_").arg(QLatin1String(inPart));
        return QStringList{base + QStringLiteral("off.png"), base + QStringLiteral("on.png"),
                           base + QStringLiteral("disabled.png")};
    };
    // The channel selectors use left, middle and right parts. The add and delete buttons form a
    // two-part selector from the left and right parts only.
    for (KyButton *button : {ch1Button, ch1Button2, bandAddButton})
        dress(button, selectionSkin("left"), 5, 5, 5, 5);
    for (KyButton *button : {ch2Button, ch2Button2})
        dress(button, selectionSkin("middle"), 5, 5, 5, 5);
    for (KyButton *button : {ch3Button, ch3Button2, bandDeleteButton})
        dress(button, selectionSkin("right"), 5, 5, 5, 5);

    // Two-state white toggles for switching between the image and profile views on both pages.
    const QStringList toggleSkin{kSkinRoot + QStringLiteral("btn_toggle_white_off.png"),
                                 kSkinRoot + QStringLiteral("btn_toggle_white_on.png")};
    for (KyButton *button : {imageButton, profileButton, image4Button, profile4Button}) {
        dress(button, toggleSkin, 5, 5, 5, 5);
        button->setMargins(QMargins(2, 2, 2, 2));
    }
    printSummaryButton->setMargins(QMargins(2, 2, 2, 2));
    printButton->setMargins(QMargins(2, 2, 2, 2));

    // The third picture repeats the pressed one, so these four tool buttons show the pressed
    // picture in that state as well.
    const QStringList toolSkin{kSkinRoot + QStringLiteral("btn_image_tool.png"),
                               kSkinRoot + QStringLiteral("btn_image_tool_pressed.png"),
                               kSkinRoot + QStringLiteral("btn_image_tool_pressed.png")};
    for (KyButton *button : {displayButton, zoomButton, contrastToolButton, intensityButton}) {
        dress(button, toolSkin, 10, 10, 10, 20);
        button->setMargins(QMargins(5, 5, 5, 22));
    }

    // Both copies of the three channel buttons, on the step page and on the summary page, are set
    // to long press alike.
    for (KyButton *button : {ch1Button, ch2Button, ch3Button, ch1Button2, ch2Button2, ch3Button2})
        button->setIsLongPress(true);
    for (KyButton *button : {ch1Button, ch2Button, ch3Button})
        button->setMinimumWidth(105);
    tabAreaStackedWidget->setMinimumWidth(300);
    // The contrast tool shows its state through these three icons, as the transparent skin has no
    // disabled picture.
    contrastButton->setIcon(QPixmap(kSkinRoot + QStringLiteral("icon_trp_viewTool_L.png")));
    contrastButton->setPressedIcon(QPixmap(kSkinRoot + QStringLiteral("icon_trp_viewTool_L_pressed.png")));
    contrastButton->setDisabledIcon(QPixmap(kSkinRoot + QStringLiteral("icon_trp_viewTool_L_desabled.png")));
    printButton->show();
    radiusWidget->setCurrentIndex(1);

    // ---- Summary table and bar chart
    // The delegates belong to the tables they draw for.
    summaryTableView->setItemDelegate(new KyTableViewItemDelegate(summaryTableView));
    // Both are always set by the time this runs (the model in the constructor, the chart just
    // above). Both tables share the one table model, so sorting or selecting rows shows in each.
    if (mTableModel && mChart) {
        mBarChartCtrl = new KyBarChartCtrl(mTableModel->selectedModel(), mChart, 3, 3, this);
        summaryTableView->setModel(mTableModel);
        summaryTableView_2->setModel(mTableModel);
        mChart->setMargins(QMargins(5, 5, 5, 5));
        // The view lets go of the chart it was made with without deleting it.
        QChart *const madeWith = barChartView->chart();
        barChartView->setChart(mChart);
        // Deleting only a different chart keeps the view from losing mChart if it already held it.
        if (madeWith != mChart)
            delete madeWith;
        mChart->setAnimationOptions(QChart::NoAnimation);
        mChart->legend()->hide();
    }

    // ---- Connections: a failed one leaves the rest of the chain unmade.
    bool chained = true;
    // Records each connection's result. Once one fails, chained stays false and every later
    // guarded step is skipped.
    const auto link = [&chained](const QMetaObject::Connection &inConnection) {
        chained = chained && bool(inConnection);
    };
    if (chained) {
        // Selected reaches the model before the screen's own slot, so tableSelectionChanged sees
        // the row already selected in the model.
        link(connect(summaryTableView, &KyTableView::Selected, mTableModel, &KyTableModel::RowSelected));
        if (chained)
            link(connect(summaryTableView, &KyTableView::Deselected, mTableModel, &KyTableModel::RowDeselected));
        if (chained)
            link(connect(summaryTableView, &KyTableView::Copy, mTableModel, &KyTableModel::copyToClipboard));
        if (chained)
            link(connect(summaryTableView, &KyTableView::Selected, this, &KyAnalysisView::tableSelectionChanged));
    }
    if (chained) {
        summaryTableView_2->setItemDelegate(new KyTableViewItemDelegate(summaryTableView_2));
        contrast3Button->hide();
        // A brightness overlay would report its range changes here; the screen makes none.
        if (mLaneView == nullptr)
            mLaneView = new LaneView(imageView);
        if (mLaneView2 == nullptr)
            mLaneView2 = new LaneView(image2View);
        // Corner moves and band edits requested by the screen go to the step page's overlay only;
        // the summary overlay only reports band selections back.
        link(connect(this, &KyAnalysisView::moveCorner, mLaneView, &LaneView::moveSelectedCorner));
        if (chained)
            link(connect(this, &KyAnalysisView::bandModify, mLaneView, &LaneView::selectBandModify));
        if (chained)
            link(connect(this, &KyAnalysisView::bandMove, mLaneView, &LaneView::selectBandMove));
        if (chained)
            link(connect(mLaneView, &LaneView::laneChanged, this, &KyAnalysisView::onLaneChanged));
        if (chained)
            link(connect(mLaneView, &LaneView::laneCornerSelectionChanged, this,
                         &KyAnalysisView::onLaneCornerSelectionChanged));
        if (chained)
            link(connect(mLaneView, &LaneView::MWStandardLaneChanged, this, &KyAnalysisView::onMWStandardLaneChanged));
    }
    if (chained) {
        link(connect(mLaneView2, &LaneView::selectBandOnSummryView, this, &KyAnalysisView::selectBandOnSummryView));
        if (chained)
            link(connect(this, &KyAnalysisView::summaryTableChanged, mLaneView2, &LaneView::summaryTableChanged));
        // The summary overlay reads the same table model the summary tables show.
        if (chained)
            mLaneView2->setSummaryModel(mTableModel);
    }
    if (chained)
        link(connect(mTableModel, &KyTableModel::sorted, this, &KyAnalysisView::onSummaryTableSorted));
    if (chained) {
        // Starts with an empty rectangle, hidden and disabled, and is owned by imageView.
        // updateIntensityInfo runs once here so the readout matches that empty state.
        mIntensityView = new IntensityView(imageView);
        link(connect(mIntensityView, &IntensityView::setIntensityPoint, this, &KyAnalysisView::onSetIntensityPoint));
        if (chained) {
            mIntensityView->setRect(QRect(0, 0, 0, 0));
            updateIntensityInfo();
            mIntensityView->setVisible(false);
            mIntensityView->setEnabled(false);
        }
    }

    // ---- Tools and step panels
    contrastButton->setChecked(false);
    // Unchecks the button and then runs its slot, so the screen is put in the unchecked state just
    // as if the user had clicked it.
    on_contrastButton_clicked();
    contrast3Button->setChecked(false);
    on_contrast3Button_clicked();
    // The molecular weight units come from the system settings list read under this key.
    mwcalibUnitMenuButton->setMenus(SystemSettings::instance()->stringListValue(QStringLiteral("MWUnitList")));
    profileGraphView->setHideBackground(true);
    profileGraphView2->setHideBackground(true);
    mwStandardListView->setModel(mMWStandardModel);
    mwStandardTableView->setModel(mMWStandardModel);
    showBGCheckBox->setChecked(false);

    // Each background job reports back here through its watcher. These are made outside the chain,
    // so they exist even when a connection above failed.
    connect(&mLaneRebuildWatcher, &QFutureWatcher<void>::finished, this, &KyAnalysisView::onLaneRebuildFinished);
    connect(&mBackgroundWatcher, &QFutureWatcher<void>::finished, this, &KyAnalysisView::onUpdateBGFinished);
    connect(&mAutoBandWatcher, &QFutureWatcher<void>::finished, this, &KyAnalysisView::autoBandDetectFinished);

    // Among the image tools, the contrast tool starts selected and the other three start off.
    contrastToolButton->setChecked(true);
    displayButton->setChecked(false);
    zoomButton->setChecked(false);
    intensityButton->setChecked(false);
    opeArea->setCurrentIndex(2);
    viewHighlightCheckBox->setTextSize(KyLabel::kSize_MiddleSmall);
    viewHighlightLabel->setSize(KyLabel::kSize_MiddleSmall);

    // The image tool page's copies of the contrast controls drive the step page's slots.
    connect(viewContrastLowDownButton, &QAbstractButton::clicked, this, &KyAnalysisView::on_contrastLowDownButton_clicked);
    connect(viewContrastLowUpButton, &QAbstractButton::clicked, this, &KyAnalysisView::on_contrastLowUpButton_clicked);
    connect(viewContrastHighDownButton, &QAbstractButton::clicked, this,
            &KyAnalysisView::on_contrastHighDownButton_clicked);
    connect(viewContrastHighUpButton, &QAbstractButton::clicked, this, &KyAnalysisView::on_contrastHighUpButton_clicked);
    connect(viewAutoContrastButton, &QAbstractButton::clicked, this, &KyAnalysisView::on_autoContrastButton_clicked);
    connect(viewHighlightCheckBox, &QAbstractButton::toggled, this, &KyAnalysisView::on_highlightCheckBox_toggled);
    // The rotation job reports back through its own watcher, like the three jobs above.
    connect(&mRotateWatcher, &QFutureWatcher<void>::finished, this, &KyAnalysisView::onRotateFinished);
    connect(printButton, &QAbstractButton::clicked, this, &KyAnalysisView::printImage);

    // A view built on demand shows no document; any other build attaches the current one and
    // resets all step panels.
    if (inWithoutDocument)
        showNoDocument();
    else
        resetForDocument(true);
}

// The job watchers are waited on one by one, in the order the comment gives, before any overlay
// goes.
KyAnalysisView::~KyAnalysisView()
{
    // The pool jobs call into the document and the screen: nothing may go before they end. The
    // lanes' re-measurement comes first: its end would start the background job.
    mLaneRebuildWatcher.waitForFinished();
    mBackgroundWatcher.waitForFinished();
    mAutoBandWatcher.waitForFinished();
    mRotateWatcher.waitForFinished();
    // The picture job reads copies of its own and nothing of the screen: it is only told to stop.
    dropPicture();

    // The overlays unregister from their canvases, which are still alive here.
    delete mIntensityView;
    mIntensityView = nullptr;
    delete mLaneView2;
    mLaneView2 = nullptr;
    delete mLaneView;
    mLaneView = nullptr;
    delete mBrightnessView2;
    mBrightnessView2 = nullptr;
    delete mBrightnessView;
    mBrightnessView = nullptr;
}

// Always the process-wide current document, never one held by the view. It may be null, which
// resetForDocument handles.
KyDocument *KyAnalysisView::document() const
{
    return KyCurrentDocument::document();
}

// Disables the whole screen, blanks both canvases and empties the summary table model. The
// screen's other state stays as it was.
void KyAnalysisView::showNoDocument()
{
    setEnabled(false);
    imageView->clear();
    image2View->clear();
    imageView->update();
    image2View->update();
    if (mTableModel)
        mTableModel->setContents(nullptr);
}

// Attaches the current document. With resetSteps, it also resets every step panel, the channel
// area and the zoom to that document. Without it, only the connection, the enabled state and the
// lane page are refreshed. Both paths end on the lanes mode with the add tool chosen.
void KyAnalysisView::resetForDocument(bool resetSteps)
{
    // A picture of the document shown before is not this one's.
    dropPicture();
    KyDocument *doc = document();
    if (!doc) {
        showNoDocument();
        return;
    }

    // Exactly one connection, whatever an earlier attach of the same document left.
    disconnect(doc, &KyDocument::AnalysisChanged, this, &KyAnalysisView::onAnalysisChanged);
    connect(doc, &KyDocument::AnalysisChanged, this, &KyAnalysisView::onAnalysisChanged);
    // A fresh attach counts as a change to the analysis, just as the document's AnalysisChanged
    // signal does.
    mAnalysisChanged = true;
    setEnabled(true);

    if (resetSteps) {
        highlightCheckBox->setChecked(true);
        viewHighlightCheckBox->setChecked(true);

        // Step buttons: grey until their step has results, as the document came (before the lanes
        // are laid out below).
        std::vector<bool> done;
        for (const KyAnalysisStep &step : kyAnalysisSteps()) {
            // A step without a results test counts as not done.
            done.push_back(step.hasResults && step.hasResults(*doc));
            KyButton *button = this->*step.button;
            button->setIcon(kyAnalysisStepIcon(step, false));
            button->setTextColor(KyLabel::kColor_Gray);
        }
        contrastButton->setChecked(false);
        updateLaneControls();
        for (const KyAnalysisStep &step : kyAnalysisSteps()) {
            if (!done[size_t(step.mode)])
                continue;
            KyButton *button = this->*step.button;
            button->setIcon(kyAnalysisStepIcon(step, true));
            button->setTextColor(KyLabel::kColor_Black);
        }

        // Background panel.
        int method = 0;
        int radius = 0;
        doc->BackgroundParameters(method, radius);
        KyRadioButton *const methodButtons[] = {bgNoneRadioButton, bgRubberBandRadioButton, bgMinimumRadioButton,
                                                bgRollingBallRadioButton};
        if (method >= 0 && method < 4)
            methodButtons[method]->setChecked(true);
        updateRadiusPickerRange();
        bgRadiusValuePicker->setValue(radius);
        // Page 0 of the radius area, which holds the radius picker, is shown only for the rolling
        // ball method.
        radiusWidget->setCurrentIndex(bgRollingBallRadioButton->isChecked() ? 0 : 1);

        // Band panel: the parameter set the channel's bands were detected with.
        const int sensitivity = KyAutoBandParameterTable::instance()->indexOf(doc->ChannelText(mChannel));
        if (sensitivity >= 0)
            bandSensitivityValuePicker->setValue(sensitivity);

        mEditedMWStandard = doc->MWStandard();
        updateMWStandardMenu();

        // Set here for every document. A white-light document without a marker gets its own
        // wording in attachChannelArea, which runs next.
        contrastMessageEdit->setText(doc->HasMarker()
                                         ? tr("Contrast adjustment is only available in sample view")
                                         : tr("Contrast adjustment is only available in single channel mode"));

        attachChannelArea(doc);

        if (mLaneView2)
            mLaneView2->setChannelSelection(mChannel);

        barGraphTab->setCurrentIndex(0);
        on_barGraphTab_changed(0);
        imageButton->setChecked(true);
        on_imageButton_clicked();

        // Integer halves: an image of 1280 by 960 points puts the intensity point at (640, 480).
        onSetIntensityPoint(QPoint(doc->ImageWidth() / 2, doc->ImageHeight() / 2));
        updateImage();
        updateBandEditPanel();

        // Zoom back to the whole image.
        mZoomIndex = 0;
        mSummaryZoomIndex = 0;
        profileGraphView->setZoom(1.0);
        profileGraphView2->setZoom(1.0);
        zoomOutButton->setEnabled(false);
        zoomOut3Button->setEnabled(false);
        for (KyButton *button : {zoomOut2Button, zoomOut4Button, zoomUpButton, zoomUp2Button, zoomUp3Button, zoomUp4Button})
            button->setEnabled(true);
        updateSingleChannelControls();
        updateImage();
        zoomValuePicker->setTextFunction(&KyZoomRatioList::Text);
        // Picker values run from 0 to Count() - 1, one per zoom ratio, starting at the first.
        zoomValuePicker->setMaximum(KyZoomRatioList::instance()->Count() - 1);
        zoomValuePicker->setValue(0);
        fitCanvases();

        updateProfileMenu();
    }

    // These run with or without resetSteps: back to the first page with the lane overlay editable
    // and shown.
    stackedWidget->setCurrentIndex(0);
    if (mLaneView) {
        mLaneView->setDeleteMode(false);
        mLaneView->setEnabled(true);
        mLaneView->setVisible(true);
    }
    bandAddButton->setChecked(true);
    bandDeleteButton->setChecked(false);
    setMode(kMode_Lanes);
}

// Fills the channel buttons on both pages and the exposure time labels from the document's light
// modes. It sets mButtonChannels, which maps each of the three button slots to a channel index, or
// to -1 when the slot is hidden. It also sets the document and display kinds, and mChannel.
void KyAnalysisView::attachChannelArea(KyDocument *doc)
{
    const QList<LightMode> modes = doc->LightModes();
    KyButton *const buttons[] = {ch1Button, ch2Button, ch3Button};
    KyButton *const summaryButtons[] = {ch1Button2, ch2Button2, ch3Button2};
    KyLabel *const titleLabels[] = {dispExpTimeTitleLabel1, dispExpTimeTitleLabel2, dispExpTimeTitleLabel3};
    KyLabel *const valueLabels[] = {dispExpTimeLabel1, dispExpTimeLabel2, dispExpTimeLabel3};
    // Each change is applied to both the step page's and the summary page's copy of a button. A
    // null text keeps the button's current text.
    const auto setButton = [&](int inIndex, const QString *inText, bool inShown, bool inChecked) {
        for (KyButton *button : {buttons[inIndex], summaryButtons[inIndex]}) {
            if (inText)
                button->setText(*inText);
            button->setVisible(inShown);
            button->setChecked(inChecked);
        }
    };

    // With one light mode or none there is a single exposure time, that of channel 0. A negative
    // value is shown as 0 (for example, -1 becomes 0) before it is turned into an unsigned count.
    if (modes.size() <= 1) {
        dispExpTimeTitleLabel->setText(tr("Exposure time"));
        dispExpTimeTitleLabel->show();
        dispExpTimeTitleLabel1->hide();
        dispExpTimeLabel1->setText(exposureTimeText(quint32(std::max(0, doc->ExposureTime(0)))));
        dispExpTimeLabel1->show();
        for (int i = 1; i < 3; ++i) {
            titleLabels[i]->hide();
            valueLabels[i]->hide();
        }
        // One image channel: only the first button slot maps to a channel until a marker adds a
        // second.
        mButtonChannels = {0, -1, -1};

        // A marker document shows the sample on the left button (channel 0) and the marker on the
        // right (channel 1), with the middle button hidden.
        if (doc->HasMarker()) {
            mDocumentKind = kDocument_Marker;
            mDisplayKind = kDisplay_Color;
            const QString sample = tr("Sample");
            const QString marker = tr("Marker");
            setButton(0, &sample, true, true);
            setButton(1, nullptr, false, false);
            setButton(2, &marker, true, true);
            tabAreaStackedWidget->setCurrentIndex(1);
            tabAreaStackedWidget2->setCurrentIndex(1);
            mButtonChannels[2] = 1;
            mChannel = selectedChannel();
        } else if (!modes.isEmpty() && modes.first().isWhiteLight()) {
            // Two blanks after "adjustment": the text the instrument's screens show.
            contrastMessageEdit->setText(tr("Contrast adjustment  is only available in sample view"));
            mDocumentKind = kDocument_Color;
            mDisplayKind = kDisplay_Color;
            const QStringList titles{tr("Sample"), tr("Color")};
            for (KyTab *tab : {singleTab, singleTab2}) {
                tab->setTitles(titles);
                tab->setCurrentIndex(1);
            }
            tabAreaStackedWidget->setCurrentIndex(0);
            tabAreaStackedWidget2->setCurrentIndex(0);
            mChannel = 0;
        } else {
            mDocumentKind = kDocument_Single;
            mDisplayKind = kDisplay_Channel;
            const QStringList titles{tr("Sample")};
            for (KyTab *tab : {singleTab, singleTab2}) {
                tab->setTitles(titles);
                tab->setCurrentIndex(0);
            }
            tabAreaStackedWidget->setCurrentIndex(0);
            tabAreaStackedWidget2->setCurrentIndex(0);
            mChannel = 0;
        }
        return;
    }

    // Fluorescence channels: light modes 2, 3 and 4 are the blue, green and red channels.
    mButtonChannels = {-1, -1, -1};
    // Several light modes: every shown button starts checked, and the display combines the
    // channels.
    mDisplayKind = kDisplay_Composite;
    mDocumentKind = kDocument_Multi;
    const QString first = modes.at(0).methodName();
    setButton(0, &first, true, true);
    // The first mode maps to channel 0 for id 2 and to channel 1 for id 3. Any other id leaves its
    // slot at -1.
    if (modes.at(0).hasId(2))
        mButtonChannels[0] = 0;
    else if (modes.at(0).hasId(3))
        mButtonChannels[0] = 1;
    // With two modes the second sits on the right button: id 3 maps to channel 1 and id 4 to
    // channel 2, and the middle button is hidden.
    if (modes.size() == 2) {
        const QString second = modes.at(1).methodName();
        setButton(1, nullptr, false, false);
        setButton(2, &second, true, true);
        if (modes.at(1).hasId(3))
            mButtonChannels[2] = 1;
        else if (modes.at(1).hasId(4))
            mButtonChannels[2] = 2;
    } else {
        // Reached only with three or more modes. The second and third take channels 1 and 2
        // whatever their ids, and any further modes get no button.
        const QString second = modes.at(1).methodName();
        const QString third = modes.at(2).methodName();
        setButton(1, &second, true, true);
        setButton(2, &third, true, true);
        mButtonChannels[1] = 1;
        mButtonChannels[2] = 2;
    }

    dispExpTimeTitleLabel->setText(tr("Exposure times"));
    dispExpTimeTitleLabel->show();
    // Each slot mapped to a channel shows that channel's name and exposure time. Slots at -1 hide
    // both labels.
    for (int i = 0; i < 3; ++i) {
        const int channel = mButtonChannels[size_t(i)];
        if (channel == -1) {
            titleLabels[i]->hide();
            valueLabels[i]->hide();
            continue;
        }
        titleLabels[i]->setText(doc->ChannelName(channel));
        valueLabels[i]->setText(exposureTimeText(quint32(std::max(0, doc->ExposureTime(channel)))));
        titleLabels[i]->show();
        valueLabels[i]->show();
    }
    mChannel = selectedChannel();
    // The summary canvas shows the selected channel's whole image (an empty rectangle).
    image2View->setImage(doc->qImage(mChannel, QRect()));
    tabAreaStackedWidget->setCurrentIndex(1);
    tabAreaStackedWidget2->setCurrentIndex(1);
}

void KyAnalysisView::onAnalysisChanged()
{
    // Only records the change; the screen reads this flag later rather than redoing work on every
    // signal.
    mAnalysisChanged = true;
}
