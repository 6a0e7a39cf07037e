#pragma once

#include "testmain.h"

#include "analysis/backgroundsubtraction.h"
#include "analysis/kyautobandparametertable.h"
#include "analysis/kymwstandard.h"
#include "core/lsettings.h"
#include "core/systemsettings.h"
#include "document/kydocument.h"
#include "samplepainter.h"

#include <QMutexLocker>
#include <QPoint>
#include <QVariant>

#include <algorithm>
#include <cmath>

// The analysis steps a user takes on a capture made by the sample tool, with the program's shipped
// band-detection sets and molecular-weight standards.
namespace sampleanalysis {

inline void setSystemSetting(const QString &inKey, const QVariant &inValue)
{
    LSettings *store = SystemSettings::instance()->settingsStore();
    QMutexLocker lock(&store->mutex());
    store->setValue(inKey, inValue);
}

// Tests run far from the program's folder: the settings point at the files the program ships.
inline void useShippedData()
{
    const QString data = kytest::sourceDir() + QStringLiteral("/data/");
    setSystemSetting(QStringLiteral("MWStandardFilePath"), data + QStringLiteral("MW/"));
    setSystemSetting(QStringLiteral("AutoBandParameterFilePath"), data + QStringLiteral("Settings/AutoBand.txt"));
}

// A frame of inLanes lanes from column inLeft to inRight and row inTop to inBottom.
inline void layFrame(KyDocument &ioDoc, int inLanes, double inWidthRatio, int inLeft, int inTop, int inRight,
                     int inBottom)
{
    ioDoc.SetDefaultLanes(inLanes, inWidthRatio);
    ioDoc.MoveLaneCorner(1, QPoint(inLeft, inTop) - ioDoc.LaneFrame().topLeft());
    ioDoc.MoveLaneCorner(2, QPoint(inRight, inTop) - ioDoc.LaneFrame().topRight());
    ioDoc.MoveLaneCorner(3, QPoint(inLeft, inBottom) - ioDoc.LaneFrame().bottomLeft());
    ioDoc.MoveLaneCorner(4, QPoint(inRight, inBottom) - ioDoc.LaneFrame().bottomRight());
}

// The frame over the first inLanes of the sample tool's lanes. The sample's lanes lie under the
// analysis screen's default frame of SamplePainter::kLaneCount lanes, one lane each, and its bands
// run from the frame's top edge to its bottom edge.
inline void layLanes(KyDocument &ioDoc, int inLanes, double inWidthRatio)
{
    KyLaneFrame sample;
    sample.setDefault(SamplePainter::kLaneCount, SamplePainter::kLaneWidthRatio, ioDoc.ImageWidth(), ioDoc.ImageHeight());
    const int left = sample.topLeft().x();
    const double pitch = double(sample.topRight().x() - left) / SamplePainter::kLaneCount;
    const int right = left + int(std::lround(pitch * inLanes));
    const int top = sample.topLeft().y();
    const int bottom = sample.bottomLeft().y();
    layFrame(ioDoc, inLanes, inWidthRatio, left, top, right, bottom);
}

// The shipped parameter set of that name: the default one, or the one for marker lanes.
inline KyBandDetectParameter detectionSet(const QString &inName, bool inMarker)
{
    KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
    return table->parameter(inMarker ? 1 : 0, table->indexOf(inName));
}

// The image point over the peak of band inBand of a lane of channel inChannel, where a click picks
// that band.
inline QPoint bandPeakPoint(const KyDocument &inDoc, int inChannel, int inLane, int inBand)
{
    const KyLaneFrame &frame = inDoc.LaneFrame();
    const QPoint top = frame.laneTop(inLane);
    const QPoint bottom = frame.laneBottom(inLane);
    const double t = double(inDoc.Band(inChannel, inLane, inBand).peak()) / std::max(frame.laneLength(inLane), 1);
    return QPoint(qRound(top.x() + t * (bottom.x() - top.x())), qRound(top.y() + t * (bottom.y() - top.y())));
}

// Marks band inBand of a lane as a normalisation reference; false when there is no such band.
inline bool markReference(KyDocument &ioDoc, int inChannel, int inLane, int inBand)
{
    if (inBand >= ioDoc.BandCount(inChannel, inLane))
        return false;
    KyBandInfo band = ioDoc.Band(inChannel, inLane, inBand);
    band.setNormalizationReference(true);
    return ioDoc.ReplaceBand(inChannel, inLane, inBand, band);
}

// The shipped standard of the sample's ladder lane, and the rolling ball's radius of the analyses
// below in millimetres.
inline const QString kSampleStandard = QStringLiteral("Protein 9-225");
constexpr int kSampleRollingBallMm = 3;

// The analysis of a freshly opened sample capture: the sample's five lanes, the background method
// inMethod, bands detected in inChannels with the shipped "Medium" sets, the first band of lanes 2
// to 4 as references (lane 5 has none), the ladder lane of inStandardChannel calibrated with a
// shipped standard, normalisation. A negative inStandardChannel leaves the bands as detected,
// without references or a standard. The rolling ball has a radius of its own; the other methods
// keep the document's.
inline void analyseSample(KyDocument &ioDoc, int inChannels, int inStandardChannel, int inMethod)
{
    layLanes(ioDoc, SamplePainter::kLaneCount, 0.7);
    ioDoc.ExtractLaneProfiles();
    int method = 0;
    int radius = 0;
    ioDoc.BackgroundParameters(method, radius);
    ioDoc.ApplyBackground(inMethod, inMethod == BackgroundSubtraction::kMethod_RollingBall ? kSampleRollingBallMm : radius,
                          true);
    ioDoc.DetectBands(inChannels, detectionSet(QStringLiteral("Medium"), false),
                      detectionSet(QStringLiteral("Medium"), true));
    if (inStandardChannel >= 0) {
        for (int c = 0; c < 3; ++c) {
            const bool analysed = (inChannels & 0x80) ? (inChannels & (1 << c)) != 0 : inChannels == c;
            for (int j = 1; analysed && j <= 3; ++j)
                markReference(ioDoc, c, j, 0);
        }
        ioDoc.SetMWStandard(KyMwStandard(kSampleStandard));
        ioDoc.SetMWStandardLane(inStandardChannel, 0);
    }
    ioDoc.ComputeNormalization();
}

} // namespace sampleanalysis
