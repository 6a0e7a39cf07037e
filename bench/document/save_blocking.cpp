// How long the window's steps hold the GUI thread on a capture of a kind at a multiple of the full
// size (2046 x 3072 pixels per multiple): writes a sample capture, starts the program's main window
// on it as the command line does and times, each on its own,
//   open     from the open command (given once the window is up and idle) to the capture shown
//            and the events after it through,
//   detect   the Bands step entered and the detection button pressed, to the job's end and repaint,
//   channels on the Bands step, each channel button clicked off and on again (a fluorescence
//            capture only), each click in turn once the window shows the picture of its choice,
//   summary  the Summary step entered, with bands added first up to BANDS in all channels,
//   save     File > Save with the summary PDF, a few times.
// A 1 ms timer on the GUI thread tells the longest time between two of its ticks (the longest the
// window could not repaint or answer) and the sum of the gaps over 20 ms, beside the step's whole
// time.
//
//   save_blocking KIND SCALE FOLDER [LANES] [SAVES] [BANDS]
//       KIND gel, marker, fluor or color; SCALE 1, 4, 16 ...; BANDS 0 (the default) adds two bands to
//       a lane that detection left without any, a larger number spreads bands evenly up to it.
//
// The capture is written into FOLDER once and kept there (as save_memory does); the measuring run
// is a process of its own. Runs offscreen (QT_QPA_PLATFORM=offscreen) or under a display.

#include "analysis/kyautobandparametertable.h"
#include "analysisview/kyanalysisview.h"
#include "app/startup.h"
#include "app/teskapp.h"
#include "app/teskwindow.h"
#include "document/kydocument.h"
#include "capturefolder.h"
#include "support/timesreporter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr qint64 kCountedGapNs = 20'000'000;
constexpr int kSettleMs = 1000;

// Bands up to inWanted in all, spread evenly over the lanes of every channel and over each lane's
// length; with inWanted 0, two bands a lane where detection found none. Synthetic lanes need not
// meet the sample's bands, and the summary table needs rows to print.
void addBands(KyDocument *ioDocument, int inLanes, int inWanted)
{
    // The channels that have lanes: one for a gel, sample and marker, or up to three.
    QVector<int> channels;
    for (int c = 0; c < 3; ++c)
        if (ioDocument->LaneProfiles(c))
            channels.append(c);
    const int places = int(channels.size()) * inLanes;
    for (int i = 0; i < channels.size(); ++i) {
        const int c = channels.at(i);
        for (int lane = 0; lane < inLanes; ++lane) {
            const int slot = i * inLanes + lane;
            int want = inWanted > 0 ? int(qint64(inWanted) * (slot + 1) / places - qint64(inWanted) * slot / places)
                                    : (ioDocument->BandCount(c, lane) == 0 ? 2 : 0);
            const int target = inWanted > 0 ? want : ioDocument->BandCount(c, lane) + want;
            // Along the lane at 1/2, 1/4, 3/4, 1/8 ...: a place a band already holds is refused.
            for (int k = 1; ioDocument->BandCount(c, lane) < target && k < 256; ++k) {
                double place = 0.0;
                for (int bits = k, scale = 2; bits > 0; bits >>= 1, scale *= 2)
                    place += (bits & 1) / double(scale);
                ioDocument->AddBand(c, lane, int(ioDocument->ImageHeight() * place));
            }
        }
    }
}

// Ticks on the GUI thread and keeps the gaps between them.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        connect(&mTimer, &QTimer::timeout, this, &GapMeter::tick);
    }
    // Also called where the save is seen to have ended: the gap up to then counts, even when the
    // timer would have ticked only later.
    void tick()
    {
        const qint64 now = mClock.nsecsElapsed();
        const qint64 gap = now - mLast;
        mLongest = std::max(mLongest, gap);
        if (gap > kCountedGapNs)
            mCounted += gap;
        mLast = now;
    }
    void start()
    {
        mLongest = 0;
        mCounted = 0;
        mClock.start();
        mLast = 0;
        mTimer.start(1);
    }
    void stop() { mTimer.stop(); }
    double longestMs() const { return mLongest / 1e6; }
    double countedMs() const { return mCounted / 1e6; }
    double elapsedMs() const { return mClock.nsecsElapsed() / 1e6; }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mLongest = 0;
    qint64 mCounted = 0;
};

} // namespace

int main(int argc, char **argv)
{
    kybench::quietDebugOutput();
    if (argc < 4) {
        std::fprintf(stderr, "usage: save_blocking KIND SCALE FOLDER [LANES] [SAVES]\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const double scale = QString::fromLocal8Bit(argv[2]).toDouble();
    const int lanes = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 25;
    const int saves = argc > 5 ? QString::fromLocal8Bit(argv[5]).toInt() : 3;
    const int wantedBands = argc > 6 ? QString::fromLocal8Bit(argv[6]).toInt() : 0;
    const int width = int(std::lround(2046 * std::sqrt(scale)));
    const int height = int(std::lround(3072 * std::sqrt(scale)));
    const QString parent = QStringLiteral("%1/%2-%3x%4").arg(QString::fromLocal8Bit(argv[3]), kind).arg(width).arg(height);

    if (!QDir(parent).exists()) {
        QCoreApplication writing(argc, argv);
        if (kybench::captureFolder("save_blocking", parent, kind, width, height).isEmpty())
            return 1;
        return QProcess::execute(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    }

    int result = 1;
    char *programArgv[] = {argv[0], nullptr};
    int programArgc = 1;
    GapMeter *meter = nullptr;
    bool opened = false;
    startApplication(programArgc, programArgv, [&] {
        auto window = std::make_unique<TeskWindow>();
        TeskWindow *shown = window.get();
        meter = new GapMeter;
        const QString folder = kybench::captureFolder("save_blocking", parent, kind, width, height);
        const QString what = QStringLiteral("%1 x%2 (%3 x %4), %5 lanes").arg(kind).arg(scale).arg(width).arg(height).arg(lanes);
        // Each step: started by inStart, ended when inDone says so (polled every 5 ms) and the events
        // after it have had kSettleMs to run; then inNext.
        const auto report = [meter = &meter](const QString &inWhat, const char *inStep) {
            (*meter)->tick();
            const double total = (*meter)->elapsedMs();
            (*meter)->stop();
            std::printf("%s: %s %.0f ms, GUI thread longest gap %.0f ms, gaps over 20 ms %.0f ms\n", qPrintable(inWhat),
                        inStep, total, (*meter)->longestMs(), (*meter)->countedMs());
            std::fflush(stdout);
        };
        using Step = std::function<void()>;
        const auto measure = [report, meter = &meter, what](const char *inStep, std::function<void()> inStart,
                                                           std::function<bool()> inDone, Step inNext) {
            (*meter)->start();
            inStart();
            auto poll = std::make_shared<QTimer>();
            QObject::connect(poll.get(), &QTimer::timeout, [poll, inDone, inNext, report, inStep, what] {
                if (!inDone())
                    return;
                poll->stop();
                QTimer::singleShot(kSettleMs, [inNext, report, inStep, what] {
                    report(what, inStep);
                    inNext();
                });
            });
            poll->start(5);
        };

        auto saving = std::make_shared<std::function<void(int)>>();
        *saving = [&result, what, shown, saves, meter = &meter, saving](int inLeft) {
            if (inLeft == 0) {
                result = 0;
                QCoreApplication::exit(0);
                return;
            }
            (*meter)->start();
            shown->startSave(TeskWindow::kAfterSave_Nothing);
            auto poll = std::make_shared<QTimer>();
            QObject::connect(poll.get(), &QTimer::timeout, [poll, meter, what, saving, inLeft, shown] {
                if (shown->isSaving())
                    return;
                poll->stop();
                (*meter)->tick();
                const double total = (*meter)->elapsedMs();
                (*meter)->stop();
                const bool saved = !TeskApp::currentDocument()->IsDirty();
                std::printf("%s: save %.0f ms, GUI thread longest gap %.0f ms, gaps over 20 ms %.0f ms%s\n",
                            qPrintable(what), total, (*meter)->longestMs(), (*meter)->countedMs(),
                            saved ? "" : ", save failed");
                std::fflush(stdout);
                QTimer::singleShot(300, [saving, inLeft] { (*saving)(inLeft - 1); });
            });
            poll->start(5);
        };

        const Step summary = [measure, shown, lanes, wantedBands, saving, saves, &result] {
            KyDocument *document = TeskApp::currentDocument();
            addBands(document, lanes, wantedBands);
            int bands = 0;
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < lanes; ++lane)
                    bands += document->BandCount(c, lane);
            std::printf("%d bands\n", bands);
            std::fflush(stdout);
            if (!document->HasAnalysis()) {
                std::fprintf(stderr, "save_blocking: no analysis to save\n");
                QCoreApplication::exit(1);
                return;
            }
            KyAnalysisView *view = shown->analysisView();
            measure("summary", [view] { view->setMode(KyAnalysisView::kMode_Summary); },
                    [view] { return view->mode() == KyAnalysisView::kMode_Summary; },
                    [saving, saves] { (*saving)(saves); });
        };
        // Each channel off and on again, one click after the other: the next once the canvas holds
        // a picture other than the one it held before the click.
        const Step channels = [measure, shown, summary] {
            KyAnalysisView *view = shown->analysisView();
            if (view->documentKind() != KyAnalysisView::kDocument_Multi) {
                summary();
                return;
            }
            QAbstractButton *const buttons[] = {view->ch1Button, view->ch2Button, view->ch3Button};
            auto clicks = std::make_shared<QList<QAbstractButton *>>();
            for (QAbstractButton *button : buttons) {
                if (button->isVisible() && button->isChecked())
                    *clicks << button << button;
            }
            auto shownKey = std::make_shared<qint64>(0);
            const auto next = [view, clicks, shownKey] {
                *shownKey = view->imageView->currentImage().cacheKey();
                clicks->takeFirst()->click();
            };
            measure("channels", next,
                    [view, clicks, shownKey, next] {
                        if (view->imageView->currentImage().cacheKey() == *shownKey)
                            return false;
                        if (clicks->isEmpty())
                            return true;
                        next();
                        return false;
                    },
                    summary);
        };
        const Step detect = [measure, shown, lanes, channels] {
            KyDocument *document = TeskApp::currentDocument();
            document->SetDefaultLanes(lanes, 0.8);
            KyAnalysisView *view = shown->analysisView();
            view->resetForDocument(true);
            // The Bands step first (its lane and background jobs), then detection there.
            measure("detect",
                    [view] {
                        view->setMode(KyAnalysisView::kMode_Bands);
                    },
                    [view] {
                        if (view->mode() != KyAnalysisView::kMode_Bands || view->laneRebuildWatcher().isRunning()
                            || view->backgroundWatcher().isRunning() || view->autoBandWatcher().isRunning())
                            return false;
                        static bool pressed = false;
                        if (!pressed) {
                            pressed = true;
                            view->bandAutoDetectButton->click();
                            return false;
                        }
                        return true;
                    },
                    channels);
        };
        QObject::connect(TeskApp::instance(), &TeskApp::imageOpened, shown, [&opened] { opened = true; });
        // The open comes once the window is up and its analysis screen built (the window builds
        // it after its first paint): the start of the program is timed by the startup probes.
        QTimer::singleShot(kSettleMs, [measure, folder, &opened, detect] {
            measure("open", [folder] { TeskApp::instance()->openImage(folder); }, [&opened] { return opened; },
                    detect);
        });
        QTimer::singleShot(600000, [] {
            std::fprintf(stderr, "save_blocking: the capture did not open within ten minutes\n");
            QCoreApplication::exit(1);
        });
        window->show();
        return window;
    });
    delete meter;
    return result;
}
