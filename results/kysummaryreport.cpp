#include "results/kysummaryreport.h"

#include "results/kyprintdata.h"
#include "results/kytablerecorder.h"
#include "widgets/kytableview.h"

#include <QTableView>
#include <QTimer>

KySummaryReport::KySummaryReport(const QString &title, const QImage &image, const QImage &image2, QTableView *table,
                                 const QString &caption)
    : mPrinter(std::make_unique<KyPrinter>(KyPrinter::Output::PdfFile))
    , mImage(image)
    , mImage2(image2)
    , mCaption(caption)
{
    mPrinter->SetTitle(title);
    mTable = KyPrinter::TableOf(table, mPrinter->ReportPageWidth());
}

KySummaryReport::KySummaryReport(std::unique_ptr<KyPrintData> record)
    : mPrinter(std::make_unique<KyPrinter>(KyPrinter::Output::PdfFile))
    , mImage(record->image())
    , mImage2(record->image2())
    , mCaption(record->caption())
    , mRecord(std::move(record))
{
    mPrinter->SetTitle(mRecord->title());
    mTableWidth = mPrinter->ReportPageWidth();
}

KySummaryReport::~KySummaryReport() = default;

bool KySummaryReport::IsTableRecorded() const
{
    return !mRecord;
}

void KySummaryReport::RecordTable(std::shared_ptr<KySummaryReport> report, QObject *context,
                                  std::function<void()> recorded, std::chrono::milliseconds budget)
{
    // A timer ticking once a turn from the next turn on, not calls posted one after another:
    // those would hold the event loop's timers off until the last of them. It goes with context.
    auto *turns = new QTimer(context);
    QObject::connect(turns, &QTimer::timeout, turns,
                     [turns, report = std::move(report), recorded = std::move(recorded), budget] {
                         if (!report->recordTableUntil(QDeadlineTimer(budget, Qt::PreciseTimer)))
                             return;
                         turns->stop();
                         turns->deleteLater();
                         if (recorded)
                             recorded();
                     });
    turns->start(0);
}

bool KySummaryReport::recordTableUntil(const QDeadlineTimer &deadline)
{
    if (!mRecord)
        return true;
    if (!mRecorder) {
        // A thousand rows and more take the view several turns to measure: this turn waits for
        // them, and does not measure beside them.
        auto *view = qobject_cast<KyTableView *>(mRecord->table());
        if (view && !view->areColumnsMeasured()) {
            view->measureColumnsInTurns();
            return false;
        }
        mRecorder = std::make_unique<KyTableRecorder>(mRecord->table(), mTableWidth);
    }
    // At least one band a turn, so that the drawing goes on on any machine.
    do {
        mRecorder->RecordBand();
    } while (!mRecorder->IsDone() && !deadline.hasExpired());
    if (!mRecorder->IsDone())
        return false;
    mTable = mRecorder->TakePicture();
    mRecorder.reset();
    // The view is the GUI thread's: it goes here, not with the report on the PDF's thread.
    mRecord.reset();
    return true;
}

bool KySummaryReport::WriteTo(const QString &fileName)
{
    if (!IsTableRecorded())
        return false;
    return mPrinter->PrintToPdf(fileName, mImage, mImage2, mTable, mCaption);
}

bool KySummaryReport::WriteTo(KySafeFile::Replacement &ioFile)
{
    if (!IsTableRecorded())
        return false;
    return mPrinter->PrintToPdf(ioFile, mImage, mImage2, mTable, mCaption);
}
