#include "sampleanalysis.h"

#include "analysis/backgroundsubtraction.h"
#include "analysis/kyautobandparameter.h"
#include "core/analysissettings.h"
#include "knownbandgel.h"
#include "samplecapturewriter.h"
#include "samplepainter.h"

#include <QTemporaryDir>

#include <algorithm>
#include <memory>

// The shipped auto-band sets on full-size sample captures, whose band layout is known: how many of
// the bands a person sees each set finds (recall) and how many bands it reports where there is
// none (false bands).

using namespace sampleanalysis;

namespace {

constexpr int kWidth = 2046;
constexpr int kHeight = 3072;
constexpr int kLanes = SamplePainter::kLaneCount;
const quint64 kSeeds[] = {1, 2, 3, 4, 5, 6};

// A band as a person sees it: bands drawn closer than two and a half widths (sigma) run into one.
struct VisibleBand
{
    double centre; // profile index
    double sigma;  // profile points
};

struct Score
{
    int visible = 0;
    int found = 0;
    int falseBands = 0;
    double recall() const { return visible ? double(found) / visible : 0.0; }
};

// The visible bands of each lane in profile indices of a lane frame whose top edge is at inTop.
QVector<QVector<VisibleBand>> visibleBands(quint64 inSeed, int inTop)
{
    // The painter's lane run: from the default frame's top edge to its bottom edge.
    KyLaneFrame sample;
    sample.setDefault(kLanes, SamplePainter::kLaneWidthRatio, kWidth, kHeight);
    const double runTop = sample.topLeft().y();
    const double run = sample.bottomLeft().y() - runTop;
    QVector<QVector<VisibleBand>> lanes;
    for (const SamplePainter::LaneSignal &signal : SamplePainter(kWidth, kHeight, inSeed, 0).BlotLanes()) {
        QVector<VisibleBand> bands;
        for (const LaneLayout::Band &band : signal.bands)
            bands.append({runTop + band.position * run - inTop, std::max(0.7, band.sigma * run)});
        std::sort(bands.begin(), bands.end(), [](const VisibleBand &a, const VisibleBand &b) { return a.centre < b.centre; });
        QVector<VisibleBand> merged;
        for (const VisibleBand &band : bands) {
            if (!merged.isEmpty() && band.centre - merged.last().centre < 2.5 * std::max(band.sigma, merged.last().sigma)) {
                merged.last().centre = (merged.last().centre + band.centre) / 2.0;
                merged.last().sigma = std::max(merged.last().sigma, band.sigma);
            } else {
                merged.append(band);
            }
        }
        lanes.append(merged);
    }
    return lanes;
}

// A visible band is found when a detected band spans its centre; a detected band that spans no
// visible band's centre, or one already found, is a false band.
Score score(const KyDocument &inDoc, const QVector<QVector<VisibleBand>> &inVisible)
{
    Score s;
    for (int lane = 0; lane < kLanes; ++lane) {
        const QVector<VisibleBand> &visible = inVisible.at(lane);
        QVector<bool> found(visible.size(), false);
        s.visible += int(visible.size());
        for (int b = 0; b < inDoc.BandCount(0, lane); ++b) {
            const KyBandInfo band = inDoc.Band(0, lane, b);
            bool matched = false;
            for (qsizetype v = 0; v < visible.size() && !matched; ++v) {
                if (!found[v] && visible[v].centre >= band.start() && visible[v].centre <= band.end()) {
                    found[v] = true;
                    matched = true;
                }
            }
            if (!matched)
                ++s.falseBands;
        }
        s.found += int(std::count(found.cbegin(), found.cend(), true));
    }
    return s;
}

// A full-width capture (40.4 micrometre pixels) of sharp, strong bands: single bands from 2 to 4
// pixels sigma (0.2 to 0.4 mm at half height), one that saturates, and close pairs whose valley
// the merge of shallow valleys leaves standing, at 88 to 94 % of their peaks after smoothing.
// Lanes 0 and 1 hold single bands, lanes 2 to 4 pairs. Whether a pair gives one band or two is
// the detection's to decide (its smoothing and its rules on lopsided bands, with the noise of the
// capture), but a pair never vanishes whole.
constexpr int kSharpHeight = 900;
const std::vector<KnownBandGel::Band> &sharpBands()
{
    static const std::vector<KnownBandGel::Band> bands{
        {0, 150.0, 2.0, 30000.0}, {0, 300.0, 2.5, 12000.0}, {0, 450.0, 3.0, 45000.0},
        {0, 600.0, 4.0, 8000.0},  {0, 750.0, 2.0, 70000.0}, {1, 200.0, 3.5, 20000.0},
        {1, 500.0, 2.0, 9000.0},  {1, 700.0, 4.0, 40000.0}, {2, 300.0, 6.0, 30000.0},
        {2, 314.7, 6.0, 30000.0}, {2, 600.0, 3.0, 20000.0}, {3, 300.0, 6.0, 30000.0},
        {3, 315.0, 6.0, 30000.0}, {3, 600.0, 6.0, 30000.0}, {3, 615.6, 6.0, 30000.0},
        {4, 400.0, 8.0, 25000.0}, {4, 419.6, 8.0, 25000.0},
    };
    return bands;
}

// The painted bands of inBand's lane closer to it than inSigmas times the wider one's sigma.
std::vector<const KnownBandGel::Band *> neighbours(const KnownBandGel::Band &inBand, double inSigmas)
{
    std::vector<const KnownBandGel::Band *> near;
    for (const KnownBandGel::Band &other : sharpBands()) {
        if (&other != &inBand && other.lane == inBand.lane
            && std::abs(other.row - inBand.row) < inSigmas * std::max(other.sigma, inBand.sigma))
            near.push_back(&other);
    }
    return near;
}

} // namespace

class TestAutoBandSets : public QObject
{
    Q_OBJECT

    QTemporaryDir mTemp;
    QStringList mFolders;
    QString mSharpFolder;
    QString mColourFolder;
    std::unique_ptr<KnownBandGel> mSharpGel;

    // Opens the capture of the seed, lays the lanes over the painter's lanes, subtracts the
    // default rolling-ball background and detects with the set; scores the result.
    Score detect(int inCapture, const KyBandDetectParameter &inSet)
    {
        std::unique_ptr<KyDocument> doc(KyDocument::Create(mFolders.at(inCapture)));
        if (!doc)
            return Score();
        layLanes(*doc, kLanes, 0.7);
        doc->ExtractLaneProfiles();
        doc->ApplyBackground(BackgroundSubtraction::kMethod_RollingBall, 20, true);
        doc->DetectBands(0, inSet, inSet);
        return score(*doc, visibleBands(kSeeds[inCapture], doc->LaneFrame().topLeft().y()));
    }

    Score detectAll(const KyBandDetectParameter &inSet)
    {
        Score total;
        for (int c = 0; c < mFolders.size(); ++c) {
            const Score s = detect(c, inSet);
            total.visible += s.visible;
            total.found += s.found;
            total.falseBands += s.falseBands;
        }
        return total;
    }

private slots:
    void initTestCase()
    {
        useShippedData();
        QVERIFY(mTemp.isValid());
        for (quint64 seed : kSeeds) {
            SampleCaptureWriter writer(kWidth, kHeight, seed);
            const QString folder = writer.Write(QStringLiteral("gel"), mTemp.filePath(QString::number(seed)));
            QVERIFY2(!folder.isEmpty(), qPrintable(writer.ErrorText()));
            mFolders.append(folder);
        }

        KnownBandGel::Options options;
        options.laneCount = 5;
        mSharpGel = std::make_unique<KnownBandGel>(kWidth, kSharpHeight, 7, options, sharpBands());
        SampleCaptureWriter writer(kWidth, kSharpHeight, 7);
        mSharpFolder = writer.WriteKnownBands(*mSharpGel, mTemp.filePath(QStringLiteral("sharp")));
        QVERIFY2(!mSharpFolder.isEmpty(), qPrintable(writer.ErrorText()));
    }

    // Each shipped set's recall and false bands. The most sensitive one finds every band a
    // person sees on the sample captures and reports none that is not there. (Its minimum width
    // is not what limits it: the bands here are detected 25 to 40 points (1.0 to 1.6 mm) wide,
    // and any minimum from 0 to 1 mm finds the same bands. Its height threshold is: at 2 % of
    // the channel's largest value, which the burnt-out band of the dilution series sets, it
    // missed the weakest bands.)
    void shippedSets()
    {
        Score high;
        for (const QString &name : {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")}) {
            const KyBandDetectParameter set = detectionSet(name, false);
            const Score s = detectAll(set);
            qInfo("%-6s (minimum width %.2f mm, height threshold %.1f %%): %d of %d visible bands found (%.1f %%), "
                  "%d false bands", qPrintable(name), set.p3, set.p10, s.found, s.visible, 100.0 * s.recall(), s.falseBands);
            if (name == QStringLiteral("High"))
                high = s;
        }
        // Every band drawn is one a person sees: the ladder's ten and five in each other lane.
        QCOMPARE(high.visible, int(std::size(kSeeds)) * (10 + (kLanes - 1) * 5));
        QCOMPARE(high.found, high.visible);
        QCOMPARE(high.falseBands, 0);
    }

    // A user who has not changed the band sensitivity detects with the Medium set, the one
    // measured against the aims of recall and precision.
    void mediumIsTheDefaultSensitivity()
    {
        const int index = AnalysisSettings::instance()->intValue(QStringLiteral("Band_Sensitivity"));
        QCOMPARE(KyAutoBandParameterTable::instance()->nameAt(index), QStringLiteral("Medium"));
    }

    // Every shipped set finds every sharp, strong band of a capture at the instrument's finest
    // pixel size, with or without a background subtracted: a band of 0.2 mm at half height is no
    // narrower than the sets allow, a saturated one is a band, and a close pair whose valley the
    // merge step keeps is not taken for two lopsided bands and dropped whole.
    void sharpBandsAreFound_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<int>("method");
        for (const char *name : {"Low", "Medium", "High"}) {
            QTest::addRow("%s, no background", name) << QString::fromLatin1(name) << int(BackgroundSubtraction::kMethod_None);
            QTest::addRow("%s, rolling ball", name) << QString::fromLatin1(name) << int(BackgroundSubtraction::kMethod_RollingBall);
        }
    }

    void sharpBandsAreFound()
    {
        QFETCH(QString, set);
        QFETCH(int, method);
        std::unique_ptr<KyDocument> doc(KyDocument::Create(mSharpFolder));
        QVERIFY(doc);
        QCOMPARE(doc->PixelSize(), 40.4);
        const KnownBandGel &gel = *mSharpGel;
        layFrame(*doc, gel.LaneCount(), 0.7, gel.FrameLeft(), gel.FrameTop(), gel.FrameRight(), gel.FrameBottom());
        doc->ExtractLaneProfiles();
        doc->ApplyBackground(method, 20, true);
        doc->DetectBands(0, detectionSet(set, false), detectionSet(set, false));

        // A single band counts as found when a detected band spans its centre with its peak
        // within 2 points of it; a band of a pair when a detected band spans its centre or its
        // partner's.
        const auto spanned = [&](const KnownBandGel::Band &inPainted, bool inPeakToo) {
            const double centre = inPainted.row - gel.FrameTop();
            for (int b = 0; b < doc->BandCount(0, inPainted.lane); ++b) {
                const KyBandInfo band = doc->Band(0, inPainted.lane, b);
                if (centre >= band.start() && centre <= band.end()
                    && (!inPeakToo || std::abs(band.peak() - centre) <= 2.0))
                    return true;
            }
            return false;
        };
        for (const KnownBandGel::Band &painted : sharpBands()) {
            const double centre = painted.row - gel.FrameTop();
            bool found = spanned(painted, neighbours(painted, 6.0).empty());
            for (const KnownBandGel::Band *other : neighbours(painted, 6.0))
                found = found || spanned(*other, false);
            QString detected;
            for (int b = 0; b < doc->BandCount(0, painted.lane); ++b) {
                const KyBandInfo band = doc->Band(0, painted.lane, b);
                detected += QStringLiteral(" %1-%2-%3").arg(band.start()).arg(band.peak()).arg(band.end());
            }
            QVERIFY2(found, qPrintable(QStringLiteral("lane %1: the band at %2 (sigma %3) is not among%4")
                                           .arg(painted.lane).arg(centre).arg(painted.sigma).arg(detected)));
        }
        // Without a background subtracted, the smoothing's undershoot beside a sharp strong band
        // can leave a low bump of the background standing as a band (band_recall measures how
        // often); with one, every band is real.
        if (method == BackgroundSubtraction::kMethod_None)
            return;
        for (int lane = 0; lane < gel.LaneCount(); ++lane) {
            for (int b = 0; b < doc->BandCount(0, lane); ++b) {
                const KyBandInfo band = doc->Band(0, lane, b);
                const bool real = std::any_of(sharpBands().cbegin(), sharpBands().cend(), [&](const auto &painted) {
                    const double centre = painted.row - gel.FrameTop();
                    return painted.lane == lane && centre >= band.start() && centre <= band.end();
                });
                QVERIFY2(real, qPrintable(QStringLiteral("lane %1: a band at %2-%3 where none is painted")
                                              .arg(lane).arg(band.start()).arg(band.end())));
            }
        }
    }

    // The colour sample under the analysis screen's default frame: above its first band each
    // lane's profile rises over the frame's first millimetres and then stays flat. A ramp and a
    // plateau have no peak of their own and are no band, with or without a background subtracted.
    void colourSampleHasNoBandAtTheFrameTop_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<int>("method");
        for (const char *name : {"Low", "Medium", "High"}) {
            QTest::addRow("%s, no background", name) << QString::fromLatin1(name) << int(BackgroundSubtraction::kMethod_None);
            QTest::addRow("%s, rolling ball", name) << QString::fromLatin1(name) << int(BackgroundSubtraction::kMethod_RollingBall);
        }
    }

    void colourSampleHasNoBandAtTheFrameTop()
    {
        QFETCH(QString, set);
        QFETCH(int, method);
        if (mColourFolder.isEmpty()) {
            SampleCaptureWriter writer(kWidth, kHeight, 1);
            mColourFolder = writer.Write(QStringLiteral("color"), mTemp.filePath(QStringLiteral("color")));
            QVERIFY2(!mColourFolder.isEmpty(), qPrintable(writer.ErrorText()));
        }
        std::unique_ptr<KyDocument> doc(KyDocument::Create(mColourFolder));
        QVERIFY(doc);
        doc->SetDefaultLanes(kLanes, SamplePainter::kLaneWidthRatio);
        doc->ExtractLaneProfiles();
        doc->ApplyBackground(method, 20, true);
        doc->DetectBands(0, detectionSet(set, false), detectionSet(set, false));
        QStringList faults;
        for (int lane = 0; lane < kLanes; ++lane) {
            QString detected;
            for (int b = 0; b < doc->BandCount(0, lane); ++b) {
                const KyBandInfo band = doc->Band(0, lane, b);
                detected += QStringLiteral(" %1:%2:%3").arg(band.start()).arg(band.peak()).arg(band.end());
            }
            if (doc->BandCount(0, lane) == 0 || doc->Band(0, lane, 0).start() < 100)
                faults.append(QStringLiteral("lane %1:%2").arg(lane + 1).arg(detected));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("no band or one in the first 100 points: ") + faults.join(QStringLiteral("; "))));
    }
};

KY_TEST_MAIN(TestAutoBandSets)
#include "tst_autobandsets.moc"
