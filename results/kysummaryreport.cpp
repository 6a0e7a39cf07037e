#include "results/kysummaryreport.h"

#include "results/kyprintdata.h"
#include "results/kytablerecorder.h"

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
    mRecorder = std::make_unique<KyTableRecorder>(mRecord->table(), mPrinter->ReportPageWidth());
}

KySummaryReport::~KySummaryReport() = default;

bool KySummaryReport::IsTableRecorded() const
{
    return !mRecorder;
}

void KySummaryReport::RecordTable(std::shared_ptr<KySummaryReport> report, QObject *context,
                                  std::function<void()> recorded)
{
    // One band a turn: the posted call runs in the event loop's next turn, after what waits there.
    QTimer::singleShot(0, context, [report = std::move(report), context, recorded = std::move(recorded)]() mutable {
        if (KyTableRecorder *recorder = report->mRecorder.get()) {
            recorder->RecordBand();
            if (!recorder->IsDone()) {
                RecordTable(std::move(report), context, std::move(recorded));
                return;
            }
            report->mTable = recorder->TakePicture();
            report->mRecorder.reset();
            // The view is the GUI thread's: it goes here, not with the report on the PDF's thread.
            report->mRecord.reset();
        }
        if (recorded)
            recorded();
    });
}

bool KySummaryReport::WriteTo(const QString &fileName)
{
    if (!IsTableRecorded())
        return false;
    return mPrinter->PrintToPdf(fileName, mImage, mImage2, mTable, mCaption);
}
