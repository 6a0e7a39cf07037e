// How many of the bands a person sees the automatic band detection finds, and how many bands it
// reports where there is none, per shipped parameter set, on generated gels whose bands are known.
//
//   build/bench/band_recall [--gels N] [--seed S] [--sets FILE] [--background rolling|rubber|none]
//                          [--radius MM] [--sigma MIN,MAX] [--lanes N] [--noise F] [--keep FOLDER]
//                          [--misses SET] [--edges N]
//
// Each gel is written as a capture (full size, 40.4 micrometre pixels), opened through the document
// factory, its lanes laid exactly over the painted ones, its background subtracted and its bands
// detected with each set of the file, as the analysis screen does.
//
// A band counts as seen when it stands at least 5 % of its lane's largest value above the
// background and has a peak of its own: close bands whose valley does not fall 10 % below the lower
// of their peaks are one band to the eye, found when any of them is. A detected band is true when
// it spans the centre of some painted band (a faint one too), false otherwise.
//
// Then the frame's edges (N gels, 4 by default, 0 for none): frames whose top or bottom sits on a
// blank margin, a few points above the first band (cutting it at the closest offsets), or in a
// ramp up to a plateau that is no band, at several offsets, without and with the rolling ball.

#include "analysis/backgroundsubtraction.h"
#include "analysis/kyautobandparametertable.h"
#include "core/lsettings.h"
#include "core/systemsettings.h"
#include "document/kydocument.h"
#include "knownbandgel.h"
#include "samplecapturewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 2046;
constexpr int kHeight = 3072;
constexpr double kSeenShare = 0.05;
constexpr double kValleyShare = 0.9;

struct Arguments
{
    int gels = 12;
    quint64 seed = 1;
    QString sets;
    int background = BackgroundSubtraction::kMethod_RollingBall;
    int radiusMm = 20;
    double minSigma = 2.0;
    double maxSigma = 12.0;
    int lanes = 8;
    double noise = 1.0;
    QString keep;
    QString misses; // the set whose missed bands are listed
    int edges = 4;  // gels of the frame-edge cases; 0 leaves them out
};

// A group of painted bands that the eye takes for one.
struct SeenBand
{
    int lane;
    std::vector<double> centres; // profile indices
    double height;               // the group's tallest peak above the background, noise-free
    double sigma;                // of its tallest band
    bool counted;                // stands at least kSeenShare of the lane's largest value
    bool strongest;              // holds the lane's strongest band
};

struct Tally
{
    int counted = 0;
    int found = 0;
    int detected = 0;
    int falseBands = 0;
    int lanes = 0;
    int strongestFound = 0;
    std::map<int, std::pair<int, int>> bySigma;  // sigma bin -> (counted, found)
    std::map<int, std::pair<int, int>> byHeight; // height bin -> (counted, found)
    std::vector<int> peakOffsets;
};

int sigmaBin(double inSigma)
{
    static const double edges[] = {3.0, 4.0, 6.0, 9.0};
    int bin = 0;
    while (bin < 4 && inSigma >= edges[bin])
        ++bin;
    return bin;
}
const char *sigmaBinName(int inBin)
{
    static const char *names[] = {"2-3", "3-4", "4-6", "6-9", "9-12+"};
    return names[inBin];
}
int heightBin(double inShare)
{
    return inShare < 0.10 ? 0 : (inShare < 0.30 ? 1 : 2);
}
const char *heightBinName(int inBin)
{
    static const char *names[] = {"5-10 %", "10-30 %", "30-100 %"};
    return names[inBin];
}

// The seen bands of a frame from row inTop to row inBottom: those whose centre lies in it.
std::vector<SeenBand> seenBands(const KnownBandGel &inGel, int inTop, int inBottom)
{
    std::vector<SeenBand> seen;
    const int top = inTop;
    const int rows = inBottom - top + 1;
    for (int lane = 0; lane < inGel.LaneCount(); ++lane) {
        std::vector<double> net(static_cast<size_t>(rows));
        for (int j = 0; j < rows; ++j)
            net[size_t(j)] = inGel.NetSignal(lane, top + j);
        const double largest = *std::max_element(net.begin(), net.end());
        std::vector<KnownBandGel::Band> bands;
        for (const KnownBandGel::Band &band : inGel.Bands()) {
            const int j = int(std::lround(band.row)) - top;
            if (band.lane == lane && j >= 0 && j < rows)
                bands.push_back(band);
        }
        std::sort(bands.begin(), bands.end(), [](const auto &a, const auto &b) { return a.row < b.row; });
        const auto heightAt = [&](double inRow) {
            const int j = std::clamp(int(std::lround(inRow)) - top, 0, rows - 1);
            return net[size_t(j)];
        };
        double strongestAmplitude = 0.0;
        for (const auto &band : bands)
            strongestAmplitude = std::max(strongestAmplitude, band.amplitude);

        std::vector<SeenBand> laneSeen;
        double lastRow = 0.0;
        for (const auto &band : bands) {
            const double h = heightAt(band.row);
            bool joins = false;
            if (!laneSeen.empty()) {
                const int from = int(std::lround(lastRow)) - top;
                const int to = int(std::lround(band.row)) - top;
                double valley = net[size_t(from)];
                for (int j = from; j <= to; ++j)
                    valley = std::min(valley, net[size_t(j)]);
                joins = !(valley < kValleyShare * std::min(h, heightAt(lastRow)));
            }
            if (!joins) {
                laneSeen.push_back({lane, {}, 0.0, 0.0, false, false});
            }
            SeenBand &group = laneSeen.back();
            group.centres.push_back(band.row - top);
            if (h > group.height) {
                group.height = h;
                group.sigma = band.sigma;
            }
            group.strongest = group.strongest || band.amplitude == strongestAmplitude;
            lastRow = band.row;
        }
        for (SeenBand &group : laneSeen)
            group.counted = group.height >= kSeenShare * largest;
        seen.insert(seen.end(), laneSeen.begin(), laneSeen.end());
    }
    return seen;
}

void scoreLane(const KnownBandGel &inGel, const std::vector<SeenBand> &inSeen, const KyDocument &inDoc,
               int inLane, Tally &ioTally, bool inListMisses, int inFrameTop, int inZoneFrom = 0,
               int inZoneTo = std::numeric_limits<int>::max())
{
    // Only the bands whose peak (centre) lies from inZoneFrom to inZoneTo are scored.
    const auto inZone = [&](double inIndex) { return inIndex >= inZoneFrom && inIndex <= inZoneTo; };
    ioTally.lanes++;
    std::vector<const SeenBand *> lane;
    for (const SeenBand &group : inSeen) {
        if (group.lane == inLane)
            lane.push_back(&group);
    }
    std::vector<bool> found(lane.size(), false);
    const int count = inDoc.BandCount(0, inLane);
    for (int b = 0; b < count; ++b) {
        const KyBandInfo band = inDoc.Band(0, inLane, b);
        if (!inZone(band.peak()))
            continue;
        ioTally.detected++;
        bool spans = false;
        double nearest = 1e9;
        for (const KnownBandGel::Band &painted : inGel.Bands()) {
            if (painted.lane != inLane)
                continue;
            const double centre = painted.row - inFrameTop;
            if (centre >= band.start() && centre <= band.end()) {
                spans = true;
                if (std::abs(centre - band.peak()) < std::abs(nearest))
                    nearest = centre - band.peak();
            }
        }
        if (!spans) {
            ioTally.falseBands++;
            if (inListMisses)
                std::printf("  false: lane %d, %d-%d-%d\n", inLane, band.start(), band.peak(), band.end());
            continue;
        }
        ioTally.peakOffsets.push_back(int(std::lround(std::abs(nearest))));
        for (size_t g = 0; g < lane.size(); ++g) {
            for (double centre : lane[g]->centres) {
                if (centre >= band.start() && centre <= band.end())
                    found[g] = true;
            }
        }
    }
    double largest = 0.0;
    for (const SeenBand *group : lane)
        largest = std::max(largest, group->height);
    for (size_t g = 0; g < lane.size(); ++g) {
        const SeenBand &group = *lane[g];
        if (group.strongest && found[g] && inZone(group.centres.front()))
            ioTally.strongestFound++;
        if (!inZone(group.centres.front()) || (!group.counted && !group.strongest))
            continue;
        if (inListMisses && !found[g]) {
            // The miss, its neighbours (distance in the wider one's sigma) and the bands detected
            // around it.
            std::printf("  missed%s: lane %d at %.1f, sigma %.1f, %.0f (%.1f %% of the lane's largest);",
                        group.strongest ? " strongest" : "", inLane, group.centres.front(), group.sigma, group.height,
                        100.0 * group.height / largest);
            for (const KnownBandGel::Band &painted : inGel.Bands()) {
                const double centre = painted.row - inFrameTop;
                const double d = centre - group.centres.front();
                if (painted.lane == inLane && d != 0.0 && std::abs(d) < 6.0 * std::max(painted.sigma, group.sigma))
                    std::printf(" neighbour %+.1f sigma (sigma %.1f, amplitude %.0f);",
                                d / std::max(painted.sigma, group.sigma), painted.sigma, painted.amplitude);
            }
            for (int b = 0; b < count; ++b) {
                const KyBandInfo band = inDoc.Band(0, inLane, b);
                if (std::abs(band.peak() - group.centres.front()) < 100)
                    std::printf(" detected %d-%d-%d;", band.start(), band.peak(), band.end());
            }
            std::printf("\n");
        }
        if (!group.counted)
            continue;
        ioTally.counted++;
        ioTally.found += found[g] ? 1 : 0;
        auto &s = ioTally.bySigma[sigmaBin(group.sigma)];
        s.first++;
        s.second += found[g] ? 1 : 0;
        auto &h = ioTally.byHeight[heightBin(largest > 0 ? group.height / largest : 0.0)];
        h.first++;
        h.second += found[g] ? 1 : 0;
    }
}

void layLanes(KyDocument &ioDoc, const KnownBandGel &inGel, int inTop, int inBottom)
{
    ioDoc.SetDefaultLanes(inGel.LaneCount(), 0.7);
    const KyLaneFrame frame = ioDoc.LaneFrame();
    const QPoint topLeft(inGel.FrameLeft(), inTop);
    const QPoint topRight(inGel.FrameRight(), inTop);
    const QPoint bottomLeft(inGel.FrameLeft(), inBottom);
    const QPoint bottomRight(inGel.FrameRight(), inBottom);
    ioDoc.MoveLaneCorner(1, topLeft - frame.topLeft());
    ioDoc.MoveLaneCorner(2, topRight - ioDoc.LaneFrame().topRight());
    ioDoc.MoveLaneCorner(3, bottomLeft - ioDoc.LaneFrame().bottomLeft());
    ioDoc.MoveLaneCorner(4, bottomRight - ioDoc.LaneFrame().bottomRight());
}

// ---- The frame's edges ---------------------------------------------------------------------------
//
// A lane frame laid by hand does not start on a blank stretch of background with the first band
// far below it: its top or bottom can sit in a smear that rises from the well and then stays flat
// (a ramp up to a plateau), on a short blank margin, or a few points above the first band, which
// it may cut. Bands detected there where there is none are the false bands of these cases.

enum EdgeKind { kEdge_Margin, kEdge_Band, kEdge_Ramp, kEdgeKinds };
const char *const kEdgeKindNames[kEdgeKinds] = {"blank margin", "above the first band", "ramp and plateau"};

// Rows from the frame's edge to the first band's centre (the last band's at the bottom) for the
// blank margin and the cases a few points above the band; those of 5 and 2 cut a wide band with
// its peak inside.
const int kMarginOffsets[] = {120, 60};
const int kBandOffsets[] = {40, 22, 11, 5, 2};
// Rows from the ramp's foot to the frame's edge: before the ramp, at its foot, on it, at its top
// and on the plateau.
const int kRampOffsets[] = {-20, 0, 10, 25, 50, 80};
// The ramp's foot lies this far from the first band; its plateau sinks over the rows between.
constexpr int kRampLead = 150;
constexpr int kZone = 10;
constexpr int kBandRow = 300; // the first band's centre from the image's top (the last one's from the bottom)

struct EdgeTallies
{
    // [set][kind][background: 0 none, 1 rolling ball]
    std::vector<std::array<std::array<Tally, 2>, kEdgeKinds>> tallies;
};

// The gel's bands moved lane by lane so that each lane's first band (or last, inFromBottom) sits at
// inRow; bands pushed past the other end of the run are left out.
std::vector<KnownBandGel::Band> alignedBands(const KnownBandGel &inGel, int inRow, bool inFromBottom)
{
    std::vector<KnownBandGel::Band> out;
    for (int lane = 0; lane < inGel.LaneCount(); ++lane) {
        std::vector<KnownBandGel::Band> bands;
        for (const KnownBandGel::Band &band : inGel.Bands()) {
            if (band.lane == lane)
                bands.push_back(band);
        }
        if (bands.empty())
            continue;
        std::sort(bands.begin(), bands.end(), [](const auto &a, const auto &b) { return a.row < b.row; });
        const double shift = inRow - (inFromBottom ? bands.back().row : bands.front().row);
        for (KnownBandGel::Band band : bands) {
            band.row += shift;
            if (band.row >= inGel.FrameTop() + 100 && band.row <= inGel.FrameBottom() - 100)
                out.push_back(band);
        }
    }
    return out;
}

bool runEdgeCases(int inSeeds, quint64 inSeed, int inLanes, double inNoise, int inRadiusMm,
                  const std::vector<KyBandDetectParameter> &inSets, const QString &inFolder, const QString &inMisses,
                  EdgeTallies &ioOut)
{
    ioOut.tallies.assign(inSets.size(), {});
    const int backgrounds[2] = {BackgroundSubtraction::kMethod_None, BackgroundSubtraction::kMethod_RollingBall};
    for (int g = 0; g < inSeeds; ++g) {
        const quint64 seed = inSeed + 1000 + quint64(g);
        KnownBandGel::Options options;
        options.laneCount = inLanes;
        options.noise = inNoise;
        options.curvedBackground = g % 2 == 0;
        const KnownBandGel drawn(kWidth, kHeight, seed, options);
        for (int variant = 0; variant < 4; ++variant) {
            const bool bottom = variant % 2 == 1;
            const bool ramp = variant >= 2;
            const int bandRow = bottom ? drawn.FrameBottom() - kBandRow : drawn.FrameTop() + kBandRow;
            KnownBandGel::Options variantOptions = options;
            if (ramp) {
                // A smear of a few per cent of a strong band, as a stained gel's wells leave.
                variantOptions.rampHeight = g % 2 == 0 ? 800.0 : 2500.0;
                (bottom ? variantOptions.rampBottom : variantOptions.rampTop) =
                    bottom ? bandRow + kRampLead : bandRow - kRampLead;
            }
            const KnownBandGel gel(kWidth, kHeight, seed, variantOptions, alignedBands(drawn, bandRow, bottom));
            SampleCaptureWriter writer(kWidth, kHeight, seed);
            const QString capture =
                writer.WriteKnownBands(gel, inFolder + QStringLiteral("/edge-%1-%2").arg(seed).arg(variant));
            if (capture.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(writer.ErrorText()));
                return false;
            }
            std::unique_ptr<KyDocument> doc(KyDocument::Create(capture));
            if (!doc) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(capture));
                return false;
            }
            // (kind, rows from the reference row to the frame's edge)
            std::vector<std::pair<EdgeKind, int>> frames;
            if (ramp) {
                for (int offset : kRampOffsets)
                    frames.push_back({kEdge_Ramp, kRampLead - offset});
            } else {
                for (int offset : kMarginOffsets)
                    frames.push_back({kEdge_Margin, offset});
                for (int offset : kBandOffsets)
                    frames.push_back({kEdge_Band, offset});
            }
            for (const auto &[kind, offset] : frames) {
                const int top = bottom ? gel.FrameTop() : bandRow - offset;
                const int last = bottom ? bandRow + offset : gel.FrameBottom();
                const std::vector<SeenBand> seen = seenBands(gel, top, last);
                // What the edge does: the bands from the frame's edge to kZone rows past the first
                // band's centre (the last one's at the bottom). Past it lies the lane, which the
                // first table measures, and the smear's slow sinking there, which is no edge.
                const int zoneFrom = bottom ? bandRow - kZone - top : 0;
                const int zoneTo = bottom ? last - top : bandRow + kZone - top;
                for (int b = 0; b < 2; ++b) {
                    layLanes(*doc, gel, top, last);
                    doc->ExtractLaneProfiles();
                    doc->ApplyBackground(backgrounds[b], inRadiusMm, true);
                    for (size_t s = 0; s < inSets.size(); ++s) {
                        const bool list = inSets[s].name == inMisses;
                        if (list)
                            std::printf("gel %llu, %s at the %s, %d rows, background %s:\n",
                                        static_cast<unsigned long long>(seed), kEdgeKindNames[kind],
                                        bottom ? "bottom" : "top", offset, b ? "rolling ball" : "none");
                        doc->DetectBands(0, inSets[s], inSets[s]);
                        for (int lane = 0; lane < gel.LaneCount(); ++lane)
                            scoreLane(gel, seen, *doc, lane, ioOut.tallies[s][kind][b], list, top, zoneFrom, zoneTo);
                    }
                }
            }
        }
    }
    return true;
}

void printEdgeCases(const std::vector<KyBandDetectParameter> &inSets, const EdgeTallies &inTallies, int inSeeds)
{
    std::printf("\nframe edges (%d gels, each case at the top and at the bottom; the bands from the frame's edge to"
                " %d rows past the first band's centre; precision = true / detected, recall = found / seen):\n", inSeeds, kZone);
    std::printf("%-10s %-22s %-12s %8s %8s %9s %8s %9s\n", "set", "case", "background", "seen", "recall", "detected",
                "false", "precision");
    static const char *backgroundNames[2] = {"none", "rolling ball"};
    for (size_t s = 0; s < inSets.size(); ++s) {
        Tally total;
        for (int kind = 0; kind < kEdgeKinds; ++kind) {
            for (int b = 0; b < 2; ++b) {
                const Tally &t = inTallies.tallies[s][kind][b];
                std::printf("%-10s %-22s %-12s %8d %7.1f%% %9d %8d %8.1f%%\n", qPrintable(inSets[s].name),
                            kEdgeKindNames[kind], backgroundNames[b], t.counted,
                            t.counted ? 100.0 * t.found / t.counted : 0.0, t.detected, t.falseBands,
                            t.detected ? 100.0 * (t.detected - t.falseBands) / t.detected : 100.0);
                total.counted += t.counted;
                total.found += t.found;
                total.detected += t.detected;
                total.falseBands += t.falseBands;
            }
        }
        std::printf("%-10s %-22s %-12s %8d %7.1f%% %9d %8d %8.1f%%\n", qPrintable(inSets[s].name), "all edge cases", "both",
                    total.counted, total.counted ? 100.0 * total.found / total.counted : 0.0, total.detected,
                    total.falseBands, total.detected ? 100.0 * (total.detected - total.falseBands) / total.detected : 100.0);
    }
}

bool parse(int argc, char **argv, Arguments &out)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        const QString value = hasValue ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (arg == QLatin1String("--gels") && hasValue) {
            out.gels = value.toInt();
        } else if (arg == QLatin1String("--seed") && hasValue) {
            out.seed = value.toULongLong();
        } else if (arg == QLatin1String("--sets") && hasValue) {
            out.sets = value;
        } else if (arg == QLatin1String("--background") && hasValue) {
            if (value == QLatin1String("rolling"))
                out.background = BackgroundSubtraction::kMethod_RollingBall;
            else if (value == QLatin1String("rubber"))
                out.background = BackgroundSubtraction::kMethod_RubberBand;
            else if (value == QLatin1String("none"))
                out.background = BackgroundSubtraction::kMethod_None;
            else
                return false;
        } else if (arg == QLatin1String("--radius") && hasValue) {
            out.radiusMm = value.toInt();
        } else if (arg == QLatin1String("--sigma") && hasValue) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() != 2)
                return false;
            out.minSigma = parts.at(0).toDouble();
            out.maxSigma = parts.at(1).toDouble();
        } else if (arg == QLatin1String("--lanes") && hasValue) {
            out.lanes = value.toInt();
        } else if (arg == QLatin1String("--noise") && hasValue) {
            out.noise = value.toDouble();
        } else if (arg == QLatin1String("--misses") && hasValue) {
            out.misses = value;
        } else if (arg == QLatin1String("--edges") && hasValue) {
            out.edges = value.toInt();
        } else if (arg == QLatin1String("--keep") && hasValue) {
            out.keep = value;
        } else {
            return false;
        }
        ++i;
    }
    return out.gels > 0 && out.edges >= 0 && out.lanes > 0 && out.minSigma > 0 && out.maxSigma >= out.minSigma;
}

void setSystemSetting(const QString &inKey, const QVariant &inValue)
{
    LSettings *store = SystemSettings::instance()->settingsStore();
    QMutexLocker lock(&store->mutex());
    store->setValue(inKey, inValue);
}

} // namespace

int main(int argc, char **argv)
{
    // The settings this program changes stay in a folder of its own.
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("cannot make a temporary folder");
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, QFile::encodeName(home.filePath(QLatin1String(name))).constData(), 1);

    QCoreApplication app(argc, argv);
    Arguments args;
    args.sets = QStringLiteral(KY_SOURCE_DIR "/data/Settings/AutoBand.txt");
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: band_recall [--gels N] [--seed S] [--sets FILE] [--background rolling|rubber|none]"
                             " [--radius MM] [--sigma MIN,MAX] [--lanes N] [--noise F] [--keep FOLDER] [--misses SET] [--edges N]\n");
        return 2;
    }
    setSystemSetting(QStringLiteral("AutoBandParameterFilePath"), args.sets);
    KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
    if (table->count() == 0) {
        std::fprintf(stderr, "no parameter sets in %s\n", qPrintable(args.sets));
        return 1;
    }
    std::vector<KyBandDetectParameter> sets;
    for (int i = 0; i < table->count(); ++i)
        sets.push_back(table->parameter(0, i));

    const QString folder = args.keep.isEmpty() ? home.filePath(QStringLiteral("gels")) : args.keep;
    std::vector<Tally> tallies(sets.size());
    KnownBandGel::Options options;
    options.laneCount = args.lanes;
    options.minSigma = args.minSigma;
    options.maxSigma = args.maxSigma;
    options.noise = args.noise;
    for (int g = 0; g < args.gels; ++g) {
        const quint64 seed = args.seed + quint64(g);
        // Every other gel has a flat background that only slopes.
        options.curvedBackground = g % 2 == 0;
        const KnownBandGel gel(kWidth, kHeight, seed, options);
        SampleCaptureWriter writer(kWidth, kHeight, seed);
        const QString capture = writer.WriteKnownBands(gel, folder + QStringLiteral("/%1").arg(seed));
        if (capture.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(writer.ErrorText()));
            return 1;
        }
        const std::vector<SeenBand> seen = seenBands(gel, gel.FrameTop(), gel.FrameBottom());
        std::unique_ptr<KyDocument> doc(KyDocument::Create(capture));
        if (!doc) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(capture));
            return 1;
        }
        layLanes(*doc, gel, gel.FrameTop(), gel.FrameBottom());
        doc->ExtractLaneProfiles();
        doc->ApplyBackground(args.background, args.radiusMm, true);
        for (size_t s = 0; s < sets.size(); ++s) {
            if (sets[s].name == args.misses)
                std::printf("gel %llu (%s background):\n", static_cast<unsigned long long>(seed),
                            options.curvedBackground ? "curved" : "flat");
            doc->DetectBands(0, sets[s], sets[s]);
            for (int lane = 0; lane < gel.LaneCount(); ++lane)
                scoreLane(gel, seen, *doc, lane, tallies[s], sets[s].name == args.misses, gel.FrameTop());
        }
    }

    static const char *backgrounds[] = {"none", "rubber band", "minimum profile", "rolling ball"};
    std::printf("%d gels of %d lanes, %d x %d pixels of 40.4 um, band sigma %.1f-%.1f px, noise x%.1f, background %s",
                args.gels, args.lanes, kWidth, kHeight, args.minSigma, args.maxSigma, args.noise,
                backgrounds[args.background]);
    if (args.background == BackgroundSubtraction::kMethod_RollingBall)
        std::printf(" (radius %d mm)", args.radiusMm);
    std::printf("\nsets from %s\n\n", qPrintable(args.sets));
    std::printf("%-10s %8s %8s %8s %9s %8s %9s %10s %12s\n", "set", "seen", "found", "recall", "detected", "false",
                "precision", "strongest", "peak off max");
    for (size_t s = 0; s < sets.size(); ++s) {
        const Tally &t = tallies[s];
        const int trueBands = t.detected - t.falseBands;
        const int offMax = t.peakOffsets.empty() ? 0 : *std::max_element(t.peakOffsets.begin(), t.peakOffsets.end());
        std::printf("%-10s %8d %8d %7.1f%% %9d %8d %8.1f%% %5d/%-4d %12d\n", qPrintable(sets[s].name), t.counted,
                    t.found, t.counted ? 100.0 * t.found / t.counted : 0.0, t.detected, t.falseBands,
                    t.detected ? 100.0 * trueBands / t.detected : 100.0, t.strongestFound, t.lanes, offMax);
    }
    std::printf("\nrecall by band sigma (px) and by height (share of the lane's largest value):\n");
    for (size_t s = 0; s < sets.size(); ++s) {
        const Tally &t = tallies[s];
        std::printf("%-10s", qPrintable(sets[s].name));
        for (const auto &[bin, cf] : t.bySigma)
            std::printf("  %s: %d/%d", sigmaBinName(bin), cf.second, cf.first);
        std::printf("  |");
        for (const auto &[bin, cf] : t.byHeight)
            std::printf("  %s: %d/%d", heightBinName(bin), cf.second, cf.first);
        std::printf("\n");
    }

    if (args.edges > 0) {
        EdgeTallies edges;
        if (!runEdgeCases(args.edges, args.seed, args.lanes, args.noise, args.radiusMm, sets, folder, args.misses, edges))
            return 1;
        printEdgeCases(sets, edges, args.edges);
    }
    return 0;
}
