#include "printtables.h"
#include "testmain.h"

#include "results/kyprintdata.h"
#include "results/kysummaryreport.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

QImage solidImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int pdfPageCount(const QString &pdf)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
              .match(kytest::runCaptured(QStringLiteral("pdfinfo"), {pdf}).out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QImage pdfPage(const QString &pdf, int page)
{
    QTemporaryDir dir;
    const QString p = QString::number(page);
    const kytest::ProgramRun run = kytest::runCaptured(
        QStringLiteral("pdftoppm"), {"-f", p, "-l", p, "-r", "96", "-png", "-singlefile", pdf, dir.filePath("page")});
    return run.exitCode == 0 ? QImage(dir.filePath("page.png")).convertToFormat(QImage::Format_RGB32) : QImage();
}

// A report's record: title, lane picture, chart, caption and a table of rows rows.
std::unique_ptr<KyPrintData> record(int rows)
{
    auto data = std::make_unique<KyPrintData>(QString());
    data->setTitle(QStringLiteral("Summary of blot 7"));
    data->setImage(solidImage(200, 100, qRgb(0, 0, 255)));
    data->setImage2(solidImage(150, 100, qRgb(0, 255, 0)));
    data->setCaption(QStringLiteral("Volume"));
    data->setTable(printtables::makeTable(rows, 8));
    return data;
}

} // namespace

class TestKySummaryReport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    // A report whose table is drawn over turns of the event loop, each bounded by time (and at
    // least a band of rows): a zero-time timer ticks between the turns, the table's view goes once
    // it is drawn, and the PDF has the pages of a report whose table was drawn at once.
    void tableRecordedOverTurns_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("budgetMs");
        // The ticks while the table is not yet drawn, at least.
        QTest::addColumn<int>("minimumTicks");
        QTest::newRow("one band") << 3 << int(KySummaryReport::kTurnBudget.count()) << 1;
        // The columns' measure and some sixty bands of a few milliseconds each.
        QTest::newRow("a thousand rows") << 1000 << int(KySummaryReport::kTurnBudget.count()) << 2;
        // With no time to spare a turn draws a band: a tick after each band but the last.
        QTest::newRow("two hundred rows, a band a turn") << 200 << 0 << -1;
    }
    void tableRecordedOverTurns()
    {
        QFETCH(int, rows);
        QFETCH(int, budgetMs);
        QFETCH(int, minimumTicks);
        std::unique_ptr<KyPrintData> data = record(rows);
        QPointer<QTableView> view = data->table();
        const int height = view->verticalHeader()->defaultSectionSize() * rows;
        auto report = std::make_shared<KySummaryReport>(std::move(data));
        QVERIFY(!report->IsTableRecorded());
        const QString early = mDir.filePath(QStringLiteral("early-%1.pdf").arg(rows));
        QVERIFY(!report->WriteTo(early));
        QVERIFY(!QFileInfo::exists(early));

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (!report->IsTableRecorded())
                ++ticks;
        });
        ticker.start(0);
        QObject context;
        bool recorded = false;
        KySummaryReport::RecordTable(report, &context, [&] { recorded = report->IsTableRecorded(); },
                                     std::chrono::milliseconds(budgetMs));
        // Nothing is drawn before the event loop runs.
        QVERIFY(!report->IsTableRecorded());
        QTRY_VERIFY_WITH_TIMEOUT(recorded, 30000);
        ticker.stop();
        QVERIFY(!view);
        const int bands = height / KyPrinter::TablePicture::kBandHeight;
        if (minimumTicks < 0)
            minimumTicks = bands;
        QVERIFY2(ticks >= minimumTicks, qPrintable(QStringLiteral("%1 ticks, %2 bands").arg(ticks).arg(bands)));

        const QString inTurns = mDir.filePath(QStringLiteral("turns-%1.pdf").arg(rows));
        QVERIFY(report->WriteTo(inTurns));
        const QString atOnce = mDir.filePath(QStringLiteral("once-%1.pdf").arg(rows));
        {
            const std::unique_ptr<KyPrintData> same = record(rows);
            KySummaryReport whole(same->title(), same->image(), same->image2(), same->table(), same->caption());
            QVERIFY(whole.WriteTo(atOnce));
        }
        const int pages = pdfPageCount(atOnce);
        QVERIFY(pages >= 1);
        QCOMPARE(pdfPageCount(inTurns), pages);
        for (int page = 1; page <= pages; ++page) {
            const QImage expected = pdfPage(atOnce, page);
            QVERIFY(!expected.isNull());
            QVERIFY2(pdfPage(inTurns, page) == expected, qPrintable(QStringLiteral("page %1").arg(page)));
        }
    }

    // Once the context of the turns is gone nothing more is drawn or called, and the report and
    // its view go with the last turn that held them.
    void contextGoneStopsTheRecording()
    {
        std::unique_ptr<KyPrintData> data = record(1000);
        QPointer<QTableView> view = data->table();
        auto report = std::make_shared<KySummaryReport>(std::move(data));
        const std::weak_ptr<KySummaryReport> held = report;
        auto context = std::make_unique<QObject>();
        bool called = false;
        KySummaryReport::RecordTable(std::move(report), context.get(), [&called] { called = true; });
        QCoreApplication::processEvents();
        QVERIFY(view);
        QVERIFY(!held.expired());
        context.reset();
        QVERIFY(held.expired());
        QVERIFY(!view);
        QTest::qWait(50);
        QVERIFY(!called);
    }
};

KY_TEST_MAIN_WITH(QApplication, TestKySummaryReport)
#include "tst_kysummaryreport.moc"
