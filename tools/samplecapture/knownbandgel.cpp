/*
 * Builds a synthetic gel image whose bands are known exactly, to score band detection against. The
 * constructor draws the background from one random stream and the bands from another, unless bands
 * are passed in. It then sums every band's Gaussian into a table for each lane with one value per
 * row, and builds a per-row ramp. Paint adds the background, each column's weighted share of its
 * lane's table plus the ramp, and noise from a third stream. NetSignal gives the noise-free
 * clipped band signal on a lane's centre column for comparison.
 */
#include "knownbandgel.h"

#include "samplerandom.h"

#include <algorithm>
#include <cmath>

namespace {

// Top grey level of the 16-bit pixels: Paint clamps to it, and NetSignal clips the band sum at it.
constexpr double kTopLevel = 65535.0;
constexpr double kPi = 3.14159265358979323846;

// Random streams, one per purpose, so that the noise does not move the bands.
enum Stream : quint64 {
    kBandStream = 101,
    kBackgroundStream,
    kNoiseStream,
};

quint64 streamSeed(quint64 inSeed, quint64 inStream)
{
    // Adding the stream number to the scaled image seed gives the three streams of one image
    // distinct seeds.
    return inSeed * 0x9E3779B97F4A7C15ULL + inStream;
}

double logUniform(SampleRandom &ioRandom, double inLow, double inHigh)
{
    // Uniform in log space, so each factor of the range is equally likely: sigma 2..12 lands in
    // 2..4.9 as often as in 4.9..12.
    return std::exp(ioRandom.Uniform(std::log(inLow), std::log(inHigh)));
}

// A band's Gaussian reaches this many sigmas before it is left out of the sums.
constexpr double kReach = 6.0;

} // namespace

KnownBandGel::KnownBandGel(int inWidth, int inHeight, quint64 inSeed, const Options &inOptions,
                           const std::vector<Band> &inBands)
    : width(inWidth)
    , height(inHeight)
    , seed(inSeed)
    , options(inOptions)
{
    // LaneCentre and Paint divide by the lane count, so it must be at least 1.
    options.laneCount = std::max(1, options.laneCount);
    // Insets the frame from the image edges. For example, width 1000 gives left 40 and right 960,
    // and height 800 gives top 24 and bottom 775.
    left = int(std::lround(0.04 * width));
    right = int(std::lround(0.96 * width));
    top = int(std::lround(0.03 * height));
    bottom = int(std::lround(0.97 * height)) - 1;

    SampleRandom backgroundRandom(streamSeed(seed, kBackgroundStream));
    backgroundLevel = backgroundRandom.Uniform(1500.0, 5000.0);
    slopeDown = backgroundRandom.Uniform(-1.0, 1.0) * 2500.0;
    slopeAcross = backgroundRandom.Uniform(-1.0, 1.0) * 1500.0;
    bend = options.curvedBackground ? backgroundRandom.Uniform(1500.0, 4000.0) : 0.0;
    // The room a band has above the highest background of the image.
    const double room = kTopLevel - (backgroundLevel + std::abs(slopeDown) + std::abs(slopeAcross) + bend);

    SampleRandom random(streamSeed(seed, kBandStream));
    // Keeps band centres 6 maxSigma + 20 rows inside the frame, so their tails stay in it;
    // maxSigma 12 gives 92 rows.
    const double margin = 6.0 * options.maxSigma + 20.0;
    const double runTop = top + margin;
    const double runBottom = bottom - margin;
    for (const Band &band : inBands) {
        // Given bands outside the lane range, or with a sigma that is not positive, are dropped.
        if (band.lane >= 0 && band.lane < options.laneCount && band.sigma > 0.0)
            bands.push_back(band);
    }
    // Random bands are drawn only when no bands are given. This holds even if every given band was
    // dropped.
    for (int lane = 0; inBands.empty() && lane < options.laneCount; ++lane) {
        // Draws a count from minBands to maxBands: 6 + int(u * 13) gives 6..18, since u stays
        // below 1.
        const int count = options.minBands
                          + int(random.Uniform() * (options.maxBands - options.minBands + 1));
        const double strongest = room * random.Uniform(options.minStrongest, options.maxStrongest);
        const int strongestIndex = int(random.Uniform() * count);
        // The run is cut into count equal slots, and a band normally sits in the middle half of
        // its own slot.
        const double slot = (runBottom - runTop) / count;
        std::vector<Band> laneBands;
        for (int i = 0; i < count; ++i) {
            Band band;
            band.lane = lane;
            band.sigma = logUniform(random, options.minSigma, options.maxSigma);
            band.amplitude = i == strongestIndex ? strongest
                                                 : strongest * logUniform(random, options.weakest, 1.0);
            const double slotRow = runTop + (i + random.Uniform(0.25, 0.75)) * slot;
            // A close pair sits 2.5 wider sigmas below the band before it, whatever its slot.
            if (!laneBands.empty() && random.Uniform() < options.closeShare) {
                const Band &before = laneBands.back();
                band.row = before.row + 2.5 * std::max(before.sigma, band.sigma);
            } else {
                band.row = slotRow;
                // Keep at least the close-pair distance from the band before.
                if (!laneBands.empty()) {
                    const Band &before = laneBands.back();
                    // Pushing a band down can push later bands down too, past their own slots.
                    band.row = std::max(band.row, before.row + 2.5 * std::max(before.sigma, band.sigma));
                }
            }
            // Rows only grow within a lane, so the first band past the run ends the lane. The lane
            // may then hold fewer than count bands, possibly without its strongest one.
            if (band.row > runBottom)
                break;
            laneBands.push_back(band);
        }
        bands.insert(bands.end(), laneBands.begin(), laneBands.end());
    }

    ramp.assign(size_t(height), 0.0);
    // The ramp rises linearly over kRampRows, then sinks a tenth per 100 rows. With height 1000,
    // distance 25 gives 500, and distance 250 gives 800.
    const auto rampAt = [this](int inDistance) {
        if (inDistance < 0)
            return 0.0;
        if (inDistance < kRampRows)
            return options.rampHeight * inDistance / kRampRows;
        return std::max(0.0, options.rampHeight * (1.0 - 0.1 * (inDistance - kRampRows) / 100.0));
    };
    // When both ends are set, their ramps add where they overlap.
    for (int y = 0; options.rampHeight > 0.0 && y < height; ++y) {
        if (options.rampTop >= 0)
            ramp[size_t(y)] += rampAt(y - options.rampTop);
        if (options.rampBottom >= 0)
            ramp[size_t(y)] += rampAt(options.rampBottom - y);
    }

    laneSignals.assign(size_t(options.laneCount), std::vector<double>(size_t(height), 0.0));
    for (const Band &band : bands) {
        std::vector<double> &signal = laneSignals[size_t(band.lane)];
        // Only rows within kReach sigmas of the centre are summed, clamped to the image.
        const int from = std::max(0, int(std::floor(band.row - kReach * band.sigma)));
        const int to = std::min(height - 1, int(std::ceil(band.row + kReach * band.sigma)));
        for (int y = from; y <= to; ++y) {
            const double u = (y - band.row) / band.sigma;
            signal[size_t(y)] += band.amplitude * std::exp(-0.5 * u * u);
        }
    }
}

double KnownBandGel::Background(int inX, int inY) const
{
    // The max(1, ...) avoids dividing by zero for a one-pixel side.
    const double u = double(inX) / std::max(1, width - 1);
    const double v = double(inY) / std::max(1, height - 1);
    // A slope down and across, and a bend down the lanes that is lowest in the middle.
    const double w = 2.0 * v - 1.0;
    // w runs from -1 on the top row to 1 on the bottom row, so the bend adds its full value at
    // both ends and nothing at the middle.
    return backgroundLevel + slopeDown * v + slopeAcross * u + bend * w * w;
}

double KnownBandGel::LaneSignal(int inLane, int inRow) const
{
    if (inLane < 0 || inLane >= options.laneCount || inRow < 0 || inRow >= height)
        return 0.0;
    return laneSignals[size_t(inLane)][size_t(inRow)];
}

int KnownBandGel::LaneCentre(int inLane) const
{
    const double pitch = double(right - left) / options.laneCount;
    // Rounds to the nearest column. With left 40, right 960 and 8 lanes, lane 0 gives 40 + 57.5 +
    // 0.5, truncated to 98.
    return int(left + pitch * (inLane + 0.5) + 0.5);
}

double KnownBandGel::NetSignal(int inLane, int inRow) const
{
    const double background = Background(LaneCentre(inLane), inRow);
    // Clipping the total before subtracting the background makes a saturated band report less than
    // its sum.
    return std::min(background + LaneSignal(inLane, inRow), kTopLevel) - background;
}

void KnownBandGel::Paint(quint16 *outPixels) const
{
    // Across the image: which lane a column belongs to and how much of its signal it shows (flat
    // over the lane's middle, falling off softly towards its neighbours).
    const double pitch = double(right - left) / options.laneCount;
    std::vector<int> laneOfColumn(size_t(width), -1);
    std::vector<double> weightOfColumn(size_t(width), 0.0);
    for (int x = 0; x < width; ++x) {
        const double position = (x - left) / pitch;
        const int lane = int(std::floor(position));
        if (lane < 0 || lane >= options.laneCount)
            continue;
        const double off = std::abs(position - (lane + 0.5)); // 0 at the centre, 0.5 at the edge
        const double flat = kFlatShare / 2.0;
        double weight = 1.0;
        // A cosine taper from 1 to 0 past the flat part: off 0.45 with flat 0.4 gives a weight of
        // 0.5.
        if (off > flat)
            weight = 0.5 + 0.5 * std::cos(kPi * (off - flat) / (0.5 - flat));
        laneOfColumn[size_t(x)] = lane;
        weightOfColumn[size_t(x)] = weight;
    }

    // Shot noise of a photon-counting camera (a variance that grows with the signal) and the read
    // noise of its electronics.
    constexpr double kGain = 1.5;
    constexpr double kRead = 25.0;
    // Noise is drawn in row-major order from its own stream, so one seed repeats the same pixels.
    SampleRandom random(streamSeed(seed, kNoiseStream));
    for (int y = 0; y < height; ++y) {
        quint16 *row = outPixels + qsizetype(y) * width;
        for (int x = 0; x < width; ++x) {
            const int lane = laneOfColumn[size_t(x)];
            double value = Background(x, y);
            if (lane >= 0)
                value += weightOfColumn[size_t(x)] * (laneSignals[size_t(lane)][size_t(y)] + ramp[size_t(y)]);
            if (options.noise > 0.0)
                value += options.noise * std::sqrt(kGain * std::max(value, 0.0) + kRead * kRead) * random.Normal();
            // Rounds to the nearest level, and clamps so negative values or overshoot cannot wrap
            // the 16-bit pixel.
            row[x] = quint16(std::clamp(std::floor(value + 0.5), 0.0, kTopLevel));
        }
    }
}
