#pragma once

#include "results/kyprinter.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class KyPrintData;
class KyTableRecorder;
class QObject;
class QTableView;

// One summary report made ready for its PDF file on the GUI thread: the printer made (which may
// ask the system's print service) and every picture, text and the table as plain values. Writing
// it reads no widget and nothing of the document, so it may run on a pool thread, once, while
// the GUI thread goes on.
class KySummaryReport
{
public:
    // Takes what the report shows; the table view is laid out at the page's width and drawn
    // (GUI thread), and is not kept.
    KySummaryReport(const QString &title, const QImage &image, const QImage &image2, QTableView *table,
                    const QString &caption);
    // Takes the record, its table view with it; the view is laid out at the page's width, and its
    // drawing is left to RecordTable. GUI thread.
    explicit KySummaryReport(std::unique_ptr<KyPrintData> record);
    ~KySummaryReport();
    KySummaryReport(const KySummaryReport &) = delete;
    KySummaryReport &operator=(const KySummaryReport &) = delete;

    // How long a turn of the event loop may draw the table.
    static constexpr std::chrono::milliseconds kTurnBudget{10};

    // Draws the table still to be drawn over the turns of the event loop from the next turn on,
    // each turn for about budget (at least one band of rows), so that a long table never holds
    // the GUI thread for long; then calls recorded. The view's columns are measured first, over
    // turns of their own. The report is kept until then, and the record with its view goes once
    // the table is drawn. Nothing more is done once context is gone. GUI thread; the record's
    // view and model must not change meanwhile.
    static void RecordTable(std::shared_ptr<KySummaryReport> report, QObject *context,
                            std::function<void()> recorded, std::chrono::milliseconds budget = kTurnBudget);
    bool IsTableRecorded() const;

    // The report as a PDF file; true only when the whole file was written (KyPrinter::PrintToPdf).
    // False, and nothing written, while the table is still being recorded.
    bool WriteTo(const QString &fileName);
    // The same through a whole-file replacement not yet opened (a save's staged file).
    bool WriteTo(KySafeFile::Replacement &ioFile);

private:
    // Draws what the deadline leaves time for; true once the table is drawn.
    bool recordTableUntil(const QDeadlineTimer &deadline);

    std::unique_ptr<KyPrinter> mPrinter;
    QImage mImage;
    QImage mImage2;
    KyPrinter::TablePicture mTable;
    QString mCaption;
    // The width the table is laid out at.
    int mTableWidth = 0;
    // Until the table is recorded: the record that owns its view, and the recording of it once
    // the view's columns are measured (it refers to the view, and so is declared after it, to go
    // first).
    std::unique_ptr<KyPrintData> mRecord;
    std::unique_ptr<KyTableRecorder> mRecorder;
};
