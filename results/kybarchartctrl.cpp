/*
 * Drives a Qt Charts bar chart from a selected-results model: a vertical bar model mapper feeds a
 * bar series from a span of model columns, under a category axis of row labels and a value axis
 * from zero. SelectChanged, connected to the model's row, data and reset signals and called by
 * each setter, builds the series and axes anew each time. It then fills the categories and scales
 * the value axis to the largest finite value, or hides the axes and shows a centred note where
 * there are no rows or no positive values. Model and chart may be given later or replaced; the
 * chart is made to give back series and axes before they are deleted.
 */
#include "results/kybarchartctrl.h"

#include "platform/logcategories.h"
#include "results/kyselectedmodel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDebug>
#include <QGraphicsTextItem>
#include <QVBarModelMapper>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

const QColor kDarkGray(Qt::darkGray);
const QColor kTransparent(Qt::transparent);

} // namespace

KyBarChartCtrl::KyBarChartCtrl(KySelectedModel *inModel, QChart *inChart, int inFirstColumn, int inLastColumn,
                               QObject *parent)
    : QObject(parent), mMapper(new QVBarModelMapper(this)), mSeries(new QBarSeries(this)),
      mXAxis(new QBarCategoryAxis(this)), mYAxis(new QValueAxis(this)), mChart(inChart), mModel(inModel),
      mFirstColumn(inFirstColumn), mLastColumn(inLastColumn)
{
    init();
    connectModel();
    attachToChart();
}

// Without model or chart: setModel and setChart supply them later, each ending in SelectChanged.
KyBarChartCtrl::KyBarChartCtrl(QObject *parent)
    : QObject(parent), mMapper(new QVBarModelMapper(this)), mSeries(new QBarSeries(this)),
      mXAxis(new QBarCategoryAxis(this)), mYAxis(new QValueAxis(this))
{
    init();
}

KyBarChartCtrl::~KyBarChartCtrl()
{
    // The chart may outlive the controller: take back what it holds of ours.
    if (mChart) {
        if (mSeries)
            mChart->removeSeries(mSeries);
        if (mXAxis && mChart->axes().contains(mXAxis))
            mChart->removeAxis(mXAxis);
        if (mYAxis && mChart->axes().contains(mYAxis))
            mChart->removeAxis(mYAxis);
    }
    // Deleted only after the chart has let them go, so the chart is never left holding a deleted
    // series or axis.
    delete mSeries;
    delete mXAxis;
    delete mYAxis;
    delete mMessage;
}

QColor KyBarChartCtrl::barColor()
{
    return QColor(132, 56, 97, 255);
}

QString KyBarChartCtrl::noValuesText()
{
    return tr("No values to show");
}

void KyBarChartCtrl::init()
{
    if (mMapper) {
        mMapper->setFirstRow(0);
        // SelectChanged sets the row count from the model once there is one.
        mMapper->setRowCount(0);
        mMapper->setSeries(mSeries);
        mMapper->setModel(mModel.data());
        applyColumns();
    } else {
        qCDebug(lcResults, "mVMolelMapper is NULL( %s:%s )", "KyBarChartCtrl::init", QByteArray::number(__LINE__).constData());
    }
    if (!mYAxis)
        qCDebug(lcResults, "mValueAxis is NULL( %s:%s )", "KyBarChartCtrl::init", QByteArray::number(__LINE__).constData());
    styleAxes();
}

void KyBarChartCtrl::styleAxes()
{
    if (mYAxis) {
        mYAxis->setMin(0.0);
        mYAxis->setGridLinePen(QPen(kDarkGray));
        mYAxis->setLinePenColor(kDarkGray);
    }
    if (mXAxis) {
        mXAxis->setGridLinePen(QPen(kTransparent));
        mXAxis->setLinePenColor(kDarkGray);
    }
}

void KyBarChartCtrl::applyColumns()
{
    // Where the model hides the channel column, every column after it moves left by one: columns 3
    // to 5 given are mapped as 2 to 4.
    const int shift = mModel && mModel->HidesChannelColumn() ? 1 : 0;
    mMapper->setFirstBarSetColumn(mFirstColumn - shift);
    mMapper->setLastBarSetColumn(mLastColumn - shift);
}

void KyBarChartCtrl::connectModel()
{
    if (!mModel)
        return;
    // Row count changes come as inserts and removals, a new document as a reset.
    connect(mModel, &QAbstractItemModel::rowsInserted, this, &KyBarChartCtrl::SelectChanged);
    connect(mModel, &QAbstractItemModel::rowsRemoved, this, &KyBarChartCtrl::SelectChanged);
    connect(mModel, &QAbstractItemModel::dataChanged, this, &KyBarChartCtrl::SelectChanged);
    connect(mModel, &QAbstractItemModel::modelReset, this, &KyBarChartCtrl::SelectChanged);
}

void KyBarChartCtrl::disconnectModel()
{
    if (mModel)
        disconnect(mModel, nullptr, this, nullptr);
}

void KyBarChartCtrl::setModel(KySelectedModel *inModel)
{
    // The old model is cut off first, so its signals no longer rebuild this chart.
    disconnectModel();
    mModel = inModel;
    connectModel();
    mMapper->setModel(inModel);
    if (inModel)
        applyColumns();
    // Filled at once: bare new axes would show neither the rows' labels nor their range.
    SelectChanged();
}

void KyBarChartCtrl::setBarSetColumns(int inFirst, int inLast)
{
    mFirstColumn = inFirst;
    mLastColumn = inLast;
    applyColumns();
    SelectChanged();
}

void KyBarChartCtrl::attachToChart()
{
    if (!mChart)
        return;
    // The note stays in the middle of a chart that is resized.
    connect(mChart, &QChart::geometryChanged, this, &KyBarChartCtrl::placeMessage, Qt::UniqueConnection);
    mChart->addSeries(mSeries);
    mChart->addAxis(mXAxis, Qt::AlignBottom);
    mChart->addAxis(mYAxis, Qt::AlignLeft);
    mSeries->attachAxis(mXAxis);
    mSeries->attachAxis(mYAxis);
}

void KyBarChartCtrl::setChart(QChart *inChart)
{
    if (inChart == mChart)
        return;
    if (mChart) {
        disconnect(mChart, &QChart::geometryChanged, this, &KyBarChartCtrl::placeMessage);
        mChart->removeSeries(mSeries);
        if (mChart->axes().contains(mXAxis))
            mChart->removeAxis(mXAxis);
        if (mChart->axes().contains(mYAxis))
            mChart->removeAxis(mYAxis);
    }
    mChart = inChart;
    if (mMessage) {
        // The note follows the new chart; it stays hidden until SelectChanged decides whether to
        // show it.
        mMessage->setParentItem(mChart);
        mMessage->setVisible(false);
    }
    attachToChart();
    SelectChanged();
}

// Needs mChart set; rebuildSeries, its only caller here, returns early without one.
template<typename Axis>
Axis *KyBarChartCtrl::replaceAxis(Axis *inOld, Axis *inNew, Qt::Alignment inAlignment)
{
    if (inOld && mChart->axes().contains(inOld))
        mChart->removeAxis(inOld);
    delete inOld;
    mChart->addAxis(inNew, inAlignment);
    mSeries->attachAxis(inNew);
    return inNew;
}

void KyBarChartCtrl::rebuildSeries()
{
    if (!mChart)
        return;
    // The mapper is pointed at the fresh series, so the bar sets it makes go into the series the
    // chart shows.
    mChart->removeSeries(mSeries);
    delete mSeries;
    mSeries = new QBarSeries(this);
    mChart->addSeries(mSeries);
    mMapper->setSeries(mSeries);

    // The new axes get no QObject parent: the chart holds them while attached, and the destructor
    // and setChart take them back.
    mXAxis = replaceAxis(mXAxis.data(), new QBarCategoryAxis, Qt::AlignBottom);
    mYAxis = replaceAxis(mYAxis.data(), new QValueAxis, Qt::AlignLeft);
    // The new axes look like the first ones.
    styleAxes();
}

QStringList KyBarChartCtrl::categoryLabels(const KySelectedModel &inModel)
{
    // Labels read "first-second" where the channel column is hidden, else the first column's
    // initial, then the next two: "Left", "Front", "Tweeter" gives "L-Front-Tweeter".
    const bool hidden = inModel.HidesChannelColumn();
    QStringList labels;
    const int rows = inModel.rowCount();
    for (int r = 0; r < rows; ++r) {
        auto text = [&](int inColumn) { return inModel.data(inModel.index(r, inColumn)).toString(); };
        QString label = hidden ? QStringLiteral("%1-%2").arg(text(0), text(1))
                               // A channel without a name has no initial.
                               : QStringLiteral("%1-%2-%3").arg(text(0).left(1), text(1), text(2));
        // A category axis needs distinct names: a second identical label gets one zero-width
        // space, a third two, so they look alike but differ.
        while (labels.contains(label))
            label += QChar(0x200B);
        labels.append(label);
    }
    return labels;
}

void KyBarChartCtrl::SelectChanged()
{
    rebuildSeries();
    if (!mModel || !mChart) {
        if (mYAxis)
            mYAxis->setMax(0.0);
        return;
    }
    // Recomputed here because the model's document may have changed whether the channel column is
    // hidden.
    const int shift = mModel->HidesChannelColumn() ? 1 : 0;
    // Whether "Channel" is hidden follows the model's document, which may have come after the
    // columns were last given to the mapper.
    applyColumns();
    const int rows = mModel->rowCount();
    mMapper->setRowCount(rows);

    double maximum = 0.0;
    for (int r = 0; r < rows; ++r) {
        // Only the first bar-set column sets the range; non-finite values are skipped and
        // negatives never lower the maximum below 0.
        const double value = mModel->data(mModel->index(r, mFirstColumn - shift)).toDouble();
        if (std::isfinite(value))
            maximum = std::max(maximum, value);
    }
    if (rows < 1) {
        mXAxis->setCategories(QStringList());
        mYAxis->setMax(0.0);
        // Axes over nothing draw as a dot in the corner.
        showPlot(false, QString());
        return;
    }
    if (maximum <= 0.0) {
        // Bars of height 0 on an axis without numbers would look like a fault; the note says why.
        mXAxis->setCategories(categoryLabels(*mModel));
        mYAxis->setMax(0.0);
        showPlot(false, noValuesText());
        return;
    }
    showPlot(true, QString());
    // Only the first set is coloured; a brush with no style would draw nothing, so it is made
    // solid.
    const QList<QBarSet *> sets = mSeries->barSets();
    if (!sets.isEmpty()) {
        QBrush brush = sets.first()->brush();
        brush.setColor(barColor());
        if (brush.style() == Qt::NoBrush)
            brush.setStyle(Qt::SolidPattern);
        sets.first()->setBrush(brush);
    }
    mXAxis->setCategories(categoryLabels(*mModel));
    // Five percent of headroom: a maximum of 20 gives 21 before the nice numbers round the range
    // outward.
    mYAxis->setMax(maximum * 1.05);
    // Nice numbers over 0..0 would come out undefined.
    if (maximum > 0.0) {
        mYAxis->applyNiceNumbers();
        const int ticks = mYAxis->tickCount();
        // One tick has no interval to divide by; a range of 0 to 25 over 6 ticks gives an interval
        // of 5.
        if (ticks > 1)
            mYAxis->setLabelFormat(valueLabelFormat((mYAxis->max() - mYAxis->min()) / (ticks - 1)));
    }
}

void KyBarChartCtrl::showPlot(bool inAxes, const QString &inMessage)
{
    if (mXAxis)
        mXAxis->setVisible(inAxes);
    if (mYAxis)
        mYAxis->setVisible(inAxes);
    // An empty message means no note: an existing one is hidden, none is made.
    if (inMessage.isEmpty()) {
        if (mMessage)
            mMessage->hide();
        return;
    }
    // Made on first need, as a child of the chart, drawn above the series by its z value of 1.
    if (!mMessage) {
        mMessage = new QGraphicsTextItem(mChart);
        mMessage->setDefaultTextColor(kDarkGray);
        mMessage->setZValue(1);
    }
    mMessage->setPlainText(inMessage);
    mMessage->show();
    placeMessage();
}

void KyBarChartCtrl::placeMessage()
{
    if (!mMessage || !mChart)
        return;
    const QRectF text = mMessage->boundingRect();
    const QSizeF chart = mChart->size();
    // Centred and rounded to whole pixels: a 400 by 300 chart and 120 by 20 text put it at 140,
    // 140.
    mMessage->setPos(std::round((chart.width() - text.width()) / 2.0),
                     std::round((chart.height() - text.height()) / 2.0));
}

QString KyBarChartCtrl::valueLabelFormat(double inTickInterval)
{
    // Nice-number ticks are whole multiples of 1, 2 or 5 times a power of ten: a few decimals
    // always suffice.
    constexpr int kMostDecimals = 6;
    int decimals = 0;
    if (std::isfinite(inTickInterval) && inTickInterval > 0.0) {
        double scaled = inTickInterval;
        // An interval of 0.25 scales to 2.5, then 25, giving two decimals; the tolerance grows
        // with the scaled value, and six decimals are the most given.
        while (decimals < kMostDecimals && std::abs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, scaled)) {
            scaled *= 10.0;
            ++decimals;
        }
    }
    return QStringLiteral("%'.%1f").arg(decimals);
}
