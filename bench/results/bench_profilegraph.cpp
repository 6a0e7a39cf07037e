// The profile graph of one lane holding many bands: the widget's repaint and the clipboard picture
// (renderImage), each against the 16 ms of a 60 Hz frame.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_profilegraph --benchmark_repetitions=3
// The cases: "full" is a full-size capture (2046 x 3072) whose lane runs its whole height (about
// 3000 profile points) with 100 bands side by side, drawn as the analysis screen opens it (the
// background taken off the curve) or with the background shown; "tall" is a 1023 x 12288 gel
// (7374 profile points, no background) with 1,700 bands side by side or, "wide", 1,700 bands of
// 2,000 points each overlapping one another; "top" is zoomed in and scrolled to the top of the
// range, where most bands are out of sight.
#include "samplecapturewriter.h"
#include "support/timesreporter.h"

#include "analysis/kybandlist.h"
#include "analysis/kylaneprofiles.h"
#include "document/kycurrentdocument.h"
#include "document/kydocument.h"
#include "results/kyprofilegraphview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<KyDocument> openGel(int inWidth, int inHeight)
{
    const QString under = folder().path() + QStringLiteral("/gel-%1x%2").arg(inWidth).arg(inHeight);
    const QString written = SampleCaptureWriter(inWidth, inHeight, 7).Write(QStringLiteral("gel"), under);
    std::unique_ptr<KyDocument> doc(written.isEmpty() ? nullptr : KyDocument::Create(written));
    if (!doc) {
        std::fprintf(stderr, "bench_profilegraph: no %d x %d capture\n", inWidth, inHeight);
        std::exit(1);
    }
    doc->SetDefaultLanes(1, 0.8);
    return doc;
}

// inCount bands over the profile: side by side a point apart, or inWidth points each, overlapping.
void layBands(KyDocument &ioDoc, int inCount, int inWidth)
{
    const int length = ioDoc.LaneProfiles(0)->profileLength(0);
    auto &lanes = ioDoc.Bands()[0];
    if (lanes.isEmpty())
        lanes.resize(1);
    KyBandList &list = lanes[0];
    list.truncate(0);
    const double step = double(length - 2) / inCount;
    for (int i = 0; i < inCount; ++i) {
        const int s = inWidth > 0 ? int(i * double(length - 2 - inWidth) / inCount) : int(i * step);
        const int e = inWidth > 0 ? s + inWidth : std::max(s + 1, int((i + 1) * step) - 1);
        list.append(KyBandInfo(s, (s + e) / 2, e, false, 0.0, false));
    }
}

struct Case
{
    const char *name;
    bool full;     // the full-size capture, else the tall gel
    int bands;
    int bandWidth; // 0: side by side
    int width;
    int height;
    double zoom;
    bool net; // the background taken off the curve, as the analysis screen opens
    bool top = false; // zoomed in and scrolled to the top of the range
};

const Case kCases[] = {
    {"full 100 bands 800x300", true, 100, 0, 800, 300, 1.0, true},
    {"full 100 bands 1600x900", true, 100, 0, 1600, 900, 1.0, true},
    {"full 100 bands 800x300 zoom 5", true, 100, 0, 800, 300, 5.0, true},
    {"full 100 bands 1600x900 zoom 5", true, 100, 0, 1600, 900, 5.0, true},
    {"full 100 bands 1600x900 background", true, 100, 0, 1600, 900, 1.0, false},
    {"full 100 bands 1600x900 zoom 5 top", true, 100, 0, 1600, 900, 5.0, true, true},
    {"tall 1700 bands 800x300", false, 1700, 0, 800, 300, 1.0, false},
    {"tall 1700 bands 1600x900", false, 1700, 0, 1600, 900, 1.0, false},
    {"tall 1700 bands 800x300 zoom 10", false, 1700, 0, 800, 300, 10.0, false},
    {"tall 1700 bands 1600x900 zoom 10", false, 1700, 0, 1600, 900, 10.0, false},
    {"tall 1700 wide bands 1600x900", false, 1700, 2000, 1600, 900, 1.0, false},
    {"tall 1700 bands 1600x900 zoom 10 top", false, 1700, 0, 1600, 900, 10.0, false, true},
};

// The document of a case with its bands, made current, and a shown graph on it.
KyProfileGraphView &graphFor(const Case &inCase)
{
    static std::unique_ptr<KyDocument> full;
    static std::unique_ptr<KyDocument> tall;
    static std::unique_ptr<KyProfileGraphView> graph;
    std::unique_ptr<KyDocument> &doc = inCase.full ? full : tall;
    if (!doc) {
        if (inCase.full) {
            doc = openGel(2046, 3072);
            // The lane over the capture's whole height.
            const int left = doc->LaneFrame().topLeft().x();
            const int right = doc->LaneFrame().topRight().x();
            doc->MoveLaneCorner(1, QPoint(left, 0) - doc->LaneFrame().topLeft());
            doc->MoveLaneCorner(2, QPoint(right, 0) - doc->LaneFrame().topRight());
            doc->MoveLaneCorner(3, QPoint(left, 3071) - doc->LaneFrame().bottomLeft());
            doc->MoveLaneCorner(4, QPoint(right, 3071) - doc->LaneFrame().bottomRight());
            doc->ExtractLaneProfiles();
            doc->ApplyBackground(3, 3, true);
        } else {
            doc = openGel(1023, 12288);
            doc->ExtractLaneProfiles();
        }
    }
    layBands(*doc, inCase.bands, inCase.bandWidth);
    KyCurrentDocument::setDocument(doc.get());
    if (!graph) {
        graph = std::make_unique<KyProfileGraphView>();
        graph->show();
        if (!QTest::qWaitForWindowExposed(graph.get())) {
            std::fprintf(stderr, "bench_profilegraph: the graph was never exposed\n");
            std::exit(1);
        }
    }
    graph->resize(inCase.width, inCase.height);
    graph->setHideBackground(inCase.net);
    graph->setZoom(1.0);
    graph->refresh(-1, 0);
    graph->refresh(0, 0);
    graph->setZoom(inCase.zoom);
    if (inCase.top)
        graph->ensureVisible(QPointF(0.0, 1e9));
    graph->repaint();
    return *graph;
}

void BM_Repaint(benchmark::State &state)
{
    const Case &c = kCases[state.range(0)];
    KyProfileGraphView &graph = graphFor(c);
    for (auto _ : state)
        graph.repaint();
    state.SetLabel(c.name);
    state.counters["points"] = KyCurrentDocument::document()->LaneProfiles(0)->profileLength(0);
}

void BM_RenderImage(benchmark::State &state)
{
    const Case &c = kCases[state.range(0)];
    KyProfileGraphView &graph = graphFor(c);
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.renderImage());
    state.SetLabel(c.name);
}

void allCases(benchmark::internal::Benchmark *inBenchmark)
{
    for (int i = 0; i < int(std::size(kCases)); ++i)
        inBenchmark->Arg(i);
}

BENCHMARK(BM_Repaint)->Apply(allCases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderImage)->Apply(allCases)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the user's own settings out of it.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kybench::quietDebugOutput();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    KyCurrentDocument::setDocument(nullptr);
    return 0;
}
