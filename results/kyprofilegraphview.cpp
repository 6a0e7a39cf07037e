#include "results/kyprofilegraphview.h"

#include "document/kycurrentdocument.h"
#include "document/kydocument.h"
#include "widgets/copymenu.h"
#include "platform/logcategories.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The plot's margins inside the widget.
constexpr int kLeft = 55;
constexpr int kTop = 40;
constexpr int kRight = 20;
constexpr int kBottom = 36;

// The intensity axis never runs past the 16-bit range with some room.
constexpr double kYCap = 66000.0;

// Rows of a band's area filled at a time: below the 96 spans at which the raster engine threads
// a fill, with room for an area a row crosses twice (a curve dipping under its background).
constexpr int kFillStripRows = 47;
// An area of more points than this is filled whole: setting up its many edges strip after strip
// costs more than the threads, which share out its long rows besides (bench_profilegraph's wide
// bands).
constexpr int kWholeFillPoints = 1024;

QPen linePen(const QColor &inColor, Qt::PenStyle inStyle = Qt::SolidLine)
{
    QPen pen(inColor, 1.0, inStyle, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

int xDecimals(double inMax)
{
    const double m = std::fabs(inMax);
    return m < 20.0 ? 2 : m < 120.0 ? 1 : 0;
}

// The view point of (inX, inY) with the axes running over 0 .. inX1 and 0 .. inY1 on the virtual
// plot inPlot scrolled by inOffset. Apart from mapToView() so that a curve's thousands of points
// are mapped on one plot worked out once.
QPoint viewPoint(const QRect &inPlot, const QPoint &inOffset, double inX, double inY, double inX1, double inY1)
{
    const bool xEmpty = qFuzzyIsNull(inX1);
    const bool yEmpty = qFuzzyIsNull(inY1);
    if (xEmpty && yEmpty)
        return QPoint(0, 0);
    const double bottom = inPlot.top() + inPlot.height();
    const double x = xEmpty ? inPlot.left() + inPlot.width() / 2.0 : inPlot.left() + inX * inPlot.width() / inX1;
    const double y = yEmpty ? inPlot.top() + inPlot.height() / 2.0 : bottom - inY * inPlot.height() / inY1;
    return QPoint(int(std::floor(x - inOffset.x() + 0.5)), int(std::floor(y - inOffset.y() + 0.5)));
}

int yDecimals(double inMax)
{
    const double m = std::fabs(inMax);
    return m < 2.0 ? 3 : m < 20.0 ? 2 : m < 120.0 ? 1 : 0;
}

} // namespace

KyProfileGraphView::KyProfileGraphView(QWidget *parent)
    : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    setPalette(pal);
    setAutoFillBackground(true);
    connect(KyCurrentDocument::instance(), &KyCurrentDocument::documentChanged, this,
            qOverload<>(&QWidget::update));
}

KyProfileGraphView::~KyProfileGraphView() = default;

QColor KyProfileGraphView::curveColor(int inChannel)
{
    static const QColor colors[3] = {QColor(0, 0, 140), QColor(0, 140, 0), QColor(140, 0, 0)};
    return colors[std::clamp(inChannel, 0, 2)];
}

QColor KyProfileGraphView::bandColor(int inChannel)
{
    static const QColor colors[3] = {QColor(0, 0, 190), QColor(0, 190, 0), QColor(190, 0, 0)};
    return colors[std::clamp(inChannel, 0, 2)];
}

QColor KyProfileGraphView::backgroundColor(int inChannel)
{
    static const QColor colors[3] = {QColor(0, 0, 200), QColor(0, 200, 0), QColor(200, 0, 0)};
    return colors[std::clamp(inChannel, 0, 2)];
}

void KyProfileGraphView::refresh(int inChannels, int inLane)
{
    if (inChannels != -1 && inChannels == mChannels && inLane == mLane)
        return;
    mChannels = inChannels;
    mLane = inLane;
    update();
}

bool KyProfileGraphView::showsChannel(int inChannel) const
{
    if (mChannels >= 0 && mChannels <= 2)
        return mChannels == inChannel;
    return (mChannels & (1 << inChannel)) != 0;
}

QRect KyProfileGraphView::plotRect() const
{
    return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

QRect KyProfileGraphView::virtualPlot(double inZoom) const
{
    const QRect plot = plotRect();
    return QRect(plot.topLeft(), QSize(int(plot.width() * mZoomH), int(plot.height() * inZoom)));
}

KyProfileGraphView::Ranges KyProfileGraphView::ranges(KyDocument *inDocument) const
{
    Ranges result;
    if (!inDocument || mLane < 0)
        return result;
    double maximum = 0.0;
    for (int c = 0; c < 3; ++c) {
        if (!showsChannel(c))
            continue;
        KyLaneProfiles *profiles = inDocument->LaneProfiles(c);
        if (!profiles)
            continue;
        const QVector<double> raw = profiles->profile(mLane);
        if (raw.isEmpty())
            continue;
        result.points = std::max(result.points, int(raw.size()));
        const QVector<double> values = mHideBackground ? profiles->netProfile(mLane) : raw;
        for (double v : values) {
            if (std::isfinite(v))
                maximum = std::max(maximum, v);
        }
    }
    if (qFuzzyIsNull(maximum))
        maximum = 1.0;
    result.xMm = inDocument->PixelsToMillimetres(result.points);
    if (!std::isfinite(result.xMm))
        result.xMm = 0.0;
    // The points are drawn, and view points read back (the corner the other graph is kept in step
    // with), over the same range.
    if (qFuzzyIsNull(mZoomV)) {
        result.yMax = kYCap;
        result.zoom = 1.0;
    } else {
        result.yMax = std::min(maximum * 1.1, kYCap);
        result.zoom = mZoomV;
    }
    result.valid = true;
    return result;
}

QPoint KyProfileGraphView::mapToView(double inX, double inY, double inX1, double inY1, double inZoom) const
{
    return viewPoint(virtualPlot(inZoom), mOffset, inX, inY, inX1, inY1);
}

void KyProfileGraphView::viewPointToData(const QPoint &inPoint, double &outX, double &outY) const
{
    qCDebug(lcResults, "viewPointToData(): %d, %d", inPoint.x(), inPoint.y());
    const Ranges r = ranges(KyCurrentDocument::document());
    const QRect v = virtualPlot(r.zoom);
    const QPoint p = inPoint + mOffset;
    outX = qFuzzyIsNull(r.xMm) || v.width() == 0 ? 0.0 : (p.x() - v.left()) * r.xMm / v.width();
    outY = qFuzzyIsNull(r.yMax) || v.height() == 0 ? 0.0 : (v.top() + v.height() - p.y()) * r.yMax / v.height();
    qCDebug(lcResults, "viewPointToData() ->: %g, %g", outX, outY);
}

QPointF KyProfileGraphView::dataToView() const
{
    const QRect plot = plotRect();
    double x = 0.0;
    double y = 0.0;
    viewPointToData(QPoint(plot.left(), plot.top() + plot.height()), x, y);
    return QPointF(x, y);
}

void KyProfileGraphView::ensureVisible(const QPointF &inPoint)
{
    mOffset = QPoint(0, 0);
    const Ranges r = ranges(KyCurrentDocument::document());
    const QPoint v = mapToView(inPoint.x(), inPoint.y(), r.xMm, r.yMax, r.zoom);
    ScrollBy(v.x() - kLeft, v.y() - kTop - plotRect().height());
    update();
}

void KyProfileGraphView::setZoom(double inZoom)
{
    if (qFuzzyCompare(inZoom, mZoomV))
        return;
    if (qFuzzyIsNull(inZoom)) {
        mOffset = QPoint(0, 0);
        mZoomV = 0.0;
        update();
        return;
    }
    const QPointF corner = dataToView();
    // A zoom of 0 is drawn at 1.
    const double old = qFuzzyIsNull(mZoomV) ? 1.0 : mZoomV;
    mOffset.setY(int(mOffset.y() * inZoom / old));
    mZoomV = inZoom;
    ensureVisible(corner);
    update();
}

void KyProfileGraphView::ScrollBy(int inDx, int inDy)
{
    const QRect plot = plotRect();
    const double zoom = qFuzzyIsNull(mZoomV) ? 1.0 : mZoomV;
    const int maxX = std::max(0, int(plot.width() * mZoomH - plot.width()));
    const int maxY = std::max(0, int(plot.height() * zoom - plot.height()));
    const QPoint offset(std::clamp(mOffset.x() + inDx, 0, maxX), std::clamp(mOffset.y() + inDy, 0, maxY));
    if (offset == mOffset)
        return;
    mOffset = offset;
    update();
}

QList<double> KyProfileGraphView::ticks(double inA, double inB, double inScale)
{
    QList<double> result;
    const double m = std::max(std::fabs(inA), std::fabs(inB));
    // An empty or undefined range has no unit to count in, and a scale of 0 no step.
    if (!std::isfinite(m) || m <= 0.0 || !std::isfinite(inScale) || inScale <= 0.0)
        return result;
    const double unit = std::pow(10.0, std::floor(std::log(m) / std::log(10.0)) - 1.0);
    if (!std::isfinite(unit) || unit <= 0.0)
        return result;
    const int hi = int(inB / unit);
    const int lo = int(inA / unit);
    int step = std::max(1, int(5.0 / inScale + 0.5));
    if ((hi - lo) / step < 4 || (hi - lo) / step > 7.0 * inScale) {
        step = 1;
        while ((hi - lo) / step > 7.0 * inScale)
            step *= 2;
    }
    int k = 0;
    while (k > lo)
        k -= step;
    if (k == lo)
        result.append(k * unit);
    for (k += step; k <= hi; k += step)
        result.append(k * unit);
    return result;
}

void KyProfileGraphView::drawLine(QPainter &ioPainter, const QVector<double> &inValues, const QColor &inColor,
                                  const Ranges &inRanges) const
{
    ioPainter.setClipRect(plotRect());
    ioPainter.setPen(linePen(inColor));
    const QRect v = virtualPlot(inRanges.zoom);
    QPolygon line;
    line.reserve(inValues.size());
    for (int i = 0; i < inValues.size(); ++i)
        line.append(viewPoint(v, mOffset, i, inValues.at(i), inRanges.points, inRanges.yMax));
    ioPainter.drawPolyline(line);
    ioPainter.setClipRect(rect());
}

void KyProfileGraphView::drawBands(QPainter &ioPainter, const QVector<double> &inCurve,
                                   const QVector<double> &inBackground, const KyBandList &inBands,
                                   const QColor &inColor, int inChannel, const Ranges &inRanges) const
{
    const QRect plot = plotRect();
    const int size = int(inCurve.size());
    const int count = inBands.count();
    if (size == 0)
        return;
    const QRect v = virtualPlot(inRanges.zoom);
    auto map = [&](double inX, double inY) {
        return viewPoint(v, mOffset, inX, inY, inRanges.points, inRanges.yMax);
    };
    // Overlapping bands share their points: each is mapped once.
    QVector<QPoint> curve(size);
    QVector<QPoint> base(size);
    for (int i = 0; i < size; ++i) {
        curve[i] = map(i, inCurve.at(i));
        // The background may be shorter than the curve.
        base[i] = map(i, inBackground.isEmpty() ? 0.0 : inBackground.at(std::min(i, int(inBackground.size()) - 1)));
    }
    // The area of the bands first .. last of a run: along the curve, back along the background.
    struct Area
    {
        int first = 0;
        int last = 0;
        QRect box; // the part of the plot the area and its outline may cover
    };
    QPolygon polygon;
    const auto areaOf = [&](const Area *inFirst, const Area *inLast) -> const QPolygon & {
        polygon.resize(0);
        for (const Area *a = inFirst; a <= inLast; ++a)
            polygon.append(curve.cbegin() + a->first, curve.cbegin() + a->last + 1);
        for (const Area *a = inLast; a >= inFirst; --a) {
            for (int i = a->last; i >= a->first; --i)
                polygon.append(base.at(i));
        }
        return polygon;
    };

    // The bands are laid out first and drawn a kind at a time. A tint over the band colour leaves
    // it as it is, and everything else a band draws inside the plot is that colour, opaque: the
    // order only matters among the tints, which fall on one another the same in any order, and
    // among the numbers, which overlap one another.
    struct Label
    {
        QRect rect;
        int number = 0;
    };
    QVector<Area> areas;
    QVector<QLine> peaks;
    QVector<QRect> boxes;
    QVector<Label> labels;
    areas.reserve(count);
    peaks.reserve(count);
    boxes.reserve(3 * count);
    for (int b = 0; b < count; ++b) {
        const KyBandInfo band = inBands.band(b);
        // A band may end one past the profile: leave out one that lies wholly outside.
        const int first = std::max(0, band.start());
        const int last = std::min(band.end(), size - 1);
        if (first > last)
            continue;

        Area area{first, last, {}};
        // A pixel round the corners for the outline's ends.
        area.box = areaOf(&area, &area).boundingRect().adjusted(-1, -1, 1, 1) & plot;
        areas.append(area);

        const QPoint top = curve.at(std::clamp(band.peak(), 0, size - 1));
        peaks.append(QLine(top, QPoint(top.x(), plot.top() + plot.height())));

        double highest = 0.0;
        for (int i = first; i <= last; ++i)
            highest = std::max(highest, inCurve.at(i));
        const QPoint a = map(band.start(), highest);
        const QPoint bottom = map(band.end(), 0.0);
        // The box as the one-pixel rectangles the solid pen with square caps would draw: a line is
        // drawn a pixel at a time, and a tall one handed to the raster's threads.
        const auto side = [&](int inX, int inY1, int inY2) {
            boxes.append(QRect(QPoint(inX, std::min(inY1, inY2)), QPoint(inX, std::max(inY1, inY2))));
        };
        side(a.x(), a.y(), bottom.y());
        boxes.append(QRect(QPoint(std::min(a.x(), bottom.x()), a.y()), QPoint(std::max(a.x(), bottom.x()), a.y())));
        side(bottom.x(), a.y(), bottom.y());

        const int number = b + 1;
        if (count > 10 && number != 1 && number % 5 != 0)
            continue;
        // Centred over the band, and whole where the band is narrower than its number.
        labels.append({QRect(a.x(), plot.top() - 20 - 12 * inChannel, bottom.x() - a.x(), 18), number});
    }

    // The raster engine hands a fill of 96 spans or more to its threads and waits for them, shape
    // by shape, and a narrow band is a span a row: the areas are filled in strips of fewer rows,
    // which keep to the painting thread. A clip leaves the rows outside it as they are, so the
    // strips make up an area exactly. Bands next to one another, the one ending on the pixel
    // column the next starts on, cover the columns left and right of it: their areas are filled
    // as one, which tints every pixel as often as area by area. An area out of sight, zoomed and
    // scrolled away, is left out.
    QColor tint(inColor);
    tint.setAlpha(20);
    ioPainter.setPen(Qt::NoPen);
    ioPainter.setBrush(QBrush(tint, Qt::SolidPattern));
    const Area *const areasEnd = areas.constData() + areas.size();
    for (const Area *run = areas.constData(); run != areasEnd;) {
        const Area *end = run + 1;
        QRect box = run->box;
        for (; end != areasEnd && curve.at((end - 1)->last).x() == curve.at(end->first).x(); ++end)
            box |= end->box;
        const QPolygon &area = areaOf(run, end - 1);
        run = end;
        if (box.isEmpty())
            continue;
        if (area.size() > kWholeFillPoints) {
            ioPainter.setClipRect(plot);
            ioPainter.drawPolygon(area, Qt::OddEvenFill);
            continue;
        }
        for (int y = box.top(); y <= box.bottom(); y += kFillStripRows) {
            ioPainter.setClipRect(QRect(plot.left(), y, plot.width(), std::min(kFillStripRows, box.bottom() + 1 - y)));
            ioPainter.drawPolygon(area, Qt::OddEvenFill);
        }
    }

    ioPainter.setClipRect(plot);
    ioPainter.setBrush(Qt::NoBrush);
    ioPainter.setPen(linePen(inColor));
    // An outline at a time: within one path the pen carries its state from one outline to the
    // next, which moves a pixel here and there.
    for (const Area &area : std::as_const(areas)) {
        if (!area.box.isEmpty())
            ioPainter.drawPolygon(areaOf(&area, &area), Qt::OddEvenFill);
    }
    ioPainter.setPen(linePen(inColor, Qt::DotLine));
    ioPainter.drawLines(peaks);
    ioPainter.setPen(Qt::NoPen);
    ioPainter.setBrush(QBrush(inColor, Qt::SolidPattern));
    ioPainter.drawRects(boxes);
    ioPainter.setBrush(Qt::NoBrush);

    ioPainter.setClipRect(rect());
    ioPainter.setPen(linePen(inColor));
    for (const Label &label : std::as_const(labels)) {
        ioPainter.drawText(label.rect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip,
                           QString::number(label.number));
    }
}

void KyProfileGraphView::drawGrid(QPainter &ioPainter, const Ranges &inRanges) const
{
    const QRect plot = plotRect();
    const int bottom = plot.top() + plot.height();
    ioPainter.setPen(linePen(QColor(200, 200, 200), Qt::DotLine));
    const QList<double> values = ticks(0.0, inRanges.yMax, inRanges.zoom);
    for (double value : values) {
        const int y = mapToView(0.0, value, inRanges.xMm, inRanges.yMax, inRanges.zoom).y();
        if (y >= plot.top() && y <= bottom)
            ioPainter.drawLine(plot.left(), y, plot.left() + plot.width(), y);
    }
}

void KyProfileGraphView::drawAxes(QPainter &ioPainter, const Ranges &inRanges, const QString &inYTitle) const
{
    const QRect plot = plotRect();
    const int bottom = plot.top() + plot.height();
    const int right = plot.left() + plot.width();
    ioPainter.setPen(linePen(Qt::black));
    ioPainter.setFont(QFont(QStringLiteral("Arial"), 9));
    ioPainter.drawRect(plot);

    const int xPlaces = xDecimals(inRanges.xMm);
    for (double value : ticks(0.0, inRanges.xMm, 1.0)) {
        const int x = mapToView(value, 0.0, inRanges.xMm, inRanges.yMax, inRanges.zoom).x();
        if (x < plot.left() || x > right)
            continue;
        ioPainter.drawLine(x, bottom, x, bottom - 8);
        ioPainter.drawText(QRect(x - 100, bottom + 2, 200, 40), Qt::AlignHCenter | Qt::AlignTop,
                           QString::number(value, 'f', xPlaces));
    }
    ioPainter.drawText(QRect(right - 200, bottom + 16, 200, 30), Qt::AlignRight | Qt::AlignTop, tr("Distance (mm)"));

    const int yPlaces = yDecimals(inRanges.yMax);
    for (double value : ticks(0.0, inRanges.yMax, inRanges.zoom)) {
        const int y = mapToView(0.0, value, inRanges.xMm, inRanges.yMax, inRanges.zoom).y();
        if (y < plot.top() || y > bottom)
            continue;
        ioPainter.drawLine(plot.left(), y, plot.left() + 8, y);
        ioPainter.drawText(QRect(plot.left() - 202, y - 20, 200, 40), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(value, 'f', yPlaces));
    }
    ioPainter.drawText(QRect(5, plot.top() - 34, plot.left() - 7, 30), Qt::AlignRight | Qt::AlignBottom, inYTitle);
}

void KyProfileGraphView::draw(QPainter &ioPainter) const
{
    ioPainter.fillRect(rect(), QColor(255, 255, 255));
    KyDocument *document = KyCurrentDocument::document();
    if (mLane < 0 || !document)
        return;
    const Ranges r = ranges(document);
    if (mShowGrid)
        drawGrid(ioPainter, r);
    ioPainter.setFont(QFont(QStringLiteral("Arial"), 9));
    const QVector<QVector<KyBandList>> &bands = document->Bands();
    for (int c = 0; c < 3; ++c) {
        if (!showsChannel(c))
            continue;
        KyLaneProfiles *profiles = document->LaneProfiles(c);
        if (!profiles || profiles->profile(mLane).isEmpty())
            continue;
        const QVector<double> curve = mHideBackground ? profiles->netProfile(mLane) : profiles->profile(mLane);
        QVector<double> background;
        if (!mHideBackground) {
            background = profiles->background(mLane);
            if (!background.isEmpty())
                drawLine(ioPainter, background, backgroundColor(c), r);
        }
        drawLine(ioPainter, curve, curveColor(c), r);
        if (c < bands.size() && mLane < bands.at(c).size() && bands.at(c).at(mLane).count() > 0)
            drawBands(ioPainter, curve, background, bands.at(c).at(mLane), bandColor(c), c, r);
    }
    drawAxes(ioPainter, r, document->HasODParameter() ? tr("OD") : tr("Intensity"));
}

QImage KyProfileGraphView::renderImage() const
{
    // Drawn on 32 bits, as on the screen, and converted: the raster engine sets a line's pixels
    // straight into a 32-bit picture, while on 24 bits every pixel of a line goes the generic
    // way, through the raster's threads for a tall one. The pixels are those of the screen, also
    // where band numbers run into one another (24 bits blended those a shade apart).
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        draw(painter);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

void KyProfileGraphView::copyToClipboard()
{
    QApplication::clipboard()->setImage(renderImage(), QClipboard::Clipboard);
}

void KyProfileGraphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter);
}

void KyProfileGraphView::mousePressEvent(QMouseEvent *event)
{
    mLastPos = event->position().toPoint();
}

void KyProfileGraphView::mouseReleaseEvent(QMouseEvent *)
{
    mLastPos = QPoint(-1, -1);
    emit scrolled();
}

void KyProfileGraphView::mouseMoveEvent(QMouseEvent *event)
{
    if (mLastPos == QPoint(-1, -1))
        return;
    const QPoint position = event->position().toPoint();
    if (position.y() != mLastPos.y())
        ScrollBy(0, mLastPos.y() - position.y());
    mLastPos = position;
}

void KyProfileGraphView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyToClipboard();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KyProfileGraphView::contextMenuEvent(QContextMenuEvent *event)
{
    if (runCopyMenu(this, tr("Copy"), event->globalPos()))
        copyToClipboard();
}
