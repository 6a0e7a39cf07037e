// How long the window's steps hold the GUI thread on a capture of a kind at a multiple of the full
// size (2046 x 3072 pixels per multiple): writes a sample capture, starts the program's main window
// on it as the command line does and times, each on its own,
//   open     from the open command (given once the window is up and idle) to the capture shown
//            and the events after it through,
//   detect   the Bands step entered and the detection button pressed, to the job's end and repaint,
//   channels on the Bands step, each channel button clicked off and on again (a fluorescence
//            capture only), each click in turn once the window shows the picture of its choice,
//   single   on the Bands step, each channel shown alone in turn (a double click on its button),
//            then all of them again (a click on each button that is off), each in turn once the
//            window shows the picture of its choice; the Sample tab, then the Color tab again, of a
//            white-light capture; nothing for a capture of one image,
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
//
// With SAVE_BLOCKING_STACKS=MS in the environment, every time the GUI thread has not ticked for MS
// milliseconds during a step, gdb takes the stacks of all threads of the process (the GUI thread
// still waiting) into save_blocking-stacks-PID-N.txt in the current folder: what the window
// waited for.

#include "analysis/kyautobandparametertable.h"
#include "analysisview/kyanalysisview.h"
#include "app/startup.h"
#include "app/teskapp.h"
#include "app/teskwindow.h"
#include "document/kydocument.h"
#include "capturefolder.h"
#include "support/timesreporter.h"
#include "widgets/kybutton.h"
#include "widgets/kytab.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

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

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The GUI thread's last tick while a step is measured (0 between steps), for the stack taker.
std::atomic<qint64> gLastTickNs{0};

// SAVE_BLOCKING_STACKS: a thread of its own that has gdb take every thread's stack once in each
// stall of the GUI thread longer than the threshold.
class StallStacks
{
public:
    explicit StallStacks(int inThresholdMs) : mThresholdNs(qint64(inThresholdMs) * 1'000'000)
    {
        mThread = std::thread([this] { watch(); });
    }
    ~StallStacks()
    {
        mStop = true;
        mThread.join();
    }

private:
    void watch()
    {
        qint64 takenFor = -1;
        int count = 0;
        while (!mStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const qint64 last = gLastTickNs.load();
            if (last == 0 || last == takenFor || steadyNs() - last < mThresholdNs)
                continue;
            takenFor = last;
            const QString command =
                QStringLiteral("gdb -p %1 -batch -ex 'thread apply all bt' > save_blocking-stacks-%1-%2.txt 2>&1")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++count);
            std::fprintf(stderr, "save_blocking: GUI thread stalled, stacks into save_blocking-stacks-%lld-%d.txt\n",
                         QCoreApplication::applicationPid(), count);
            if (std::system(qPrintable(command)) != 0)
                std::fprintf(stderr, "save_blocking: gdb failed\n");
        }
    }

    const qint64 mThresholdNs;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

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
        gLastTickNs = steadyNs();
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
        gLastTickNs = steadyNs();
        mTimer.start(1);
    }
    void stop()
    {
        mTimer.stop();
        gLastTickNs = 0;
    }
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

    std::unique_ptr<StallStacks> stacks;
    if (const int threshold = qEnvironmentVariableIntValue("SAVE_BLOCKING_STACKS"); threshold > 0)
        stacks = std::make_unique<StallStacks>(threshold);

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

        // inChoices one after the other, measured as one step: the next once the canvas holds a
        // picture other than the one it held before the choice.
        using Choices = std::shared_ptr<QList<std::function<void()>>>;
        const auto measureInTurn = [measure, shown](const char *inStep, Choices inChoices, Step inNext) {
            KyAnalysisView *view = shown->analysisView();
            auto shownKey = std::make_shared<qint64>(0);
            const auto next = [view, inChoices, shownKey] {
                *shownKey = view->imageView->currentImage().cacheKey();
                inChoices->takeFirst()();
            };
            measure(inStep, next,
                    [view, inChoices, shownKey, next] {
                        if (view->imageView->currentImage().cacheKey() == *shownKey)
                            return false;
                        if (inChoices->isEmpty())
                            return true;
                        next();
                        return false;
                    },
                    inNext);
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
        // Each channel alone, then all of them again, one choice after the other: the next once the
        // canvas holds a picture other than the one it held before the choice.
        const Step single = [measureInTurn, shown, summary] {
            KyAnalysisView *view = shown->analysisView();
            auto choices = std::make_shared<QList<std::function<void()>>>();
            if (view->documentKind() == KyAnalysisView::kDocument_Multi
                || view->documentKind() == KyAnalysisView::kDocument_Marker) {
                KyButton *const buttons[] = {view->ch1Button, view->ch2Button, view->ch3Button};
                QList<KyButton *> visible;
                for (KyButton *button : buttons) {
                    if (button->isVisible())
                        visible << button;
                }
                for (KyButton *button : visible)
                    *choices << [button] { emit button->doubleClicked(); };
                // All again: the last one shown alone stays on, the others are clicked on.
                for (qsizetype i = 0; i + 1 < visible.size(); ++i)
                    *choices << [button = visible.at(i)] { button->click(); };
            } else if (view->documentKind() == KyAnalysisView::kDocument_Color) {
                // A click on a tab, as a person gives it: the current tab is raised above the
                // others, so the children's order is not the tabs' order.
                const auto clickTab = [](KyTab *inTab, int inIndex) {
                    for (KyButton *button : inTab->findChildren<KyButton *>(Qt::FindDirectChildrenOnly)) {
                        if (button->text() == inTab->titles().value(inIndex))
                            button->click();
                    }
                };
                *choices << [view, clickTab] { clickTab(view->singleTab, 0); }
                         << [view, clickTab] { clickTab(view->singleTab, 1); };
            }
            if (choices->isEmpty()) {
                summary();
                return;
            }
            measureInTurn("single", choices, summary);
        };
        // Each channel off and on again, one click after the other: the next once the canvas holds
        // a picture other than the one it held before the click.
        const Step channels = [measureInTurn, shown, single] {
            KyAnalysisView *view = shown->analysisView();
            if (view->documentKind() != KyAnalysisView::kDocument_Multi) {
                single();
                return;
            }
            QAbstractButton *const buttons[] = {view->ch1Button, view->ch2Button, view->ch3Button};
            auto clicks = std::make_shared<QList<std::function<void()>>>();
            for (QAbstractButton *button : buttons) {
                if (button->isVisible() && button->isChecked())
                    *clicks << [button] { button->click(); } << [button] { button->click(); };
            }
            measureInTurn("channels", clicks, single);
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
