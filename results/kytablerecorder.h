#pragma once

#include "results/kyprinter.h"

#include <QList>
#include <QRect>

#include <utility>

class QTableView;
class QWidget;

// KyPrinter::TableOf's recording of a table a band of rows at a time (TablePicture::kBandHeight),
// so that its caller may let the event loop run between bands: a thousand rows recorded in one go
// held the GUI thread for a fifth of a second. The bands are recorded as TableOf records them, to
// the same drawing.
//
// GUI thread only. The view is laid out for printing when the recorder is made (a KyTableView's
// columns measured first, all that is left of it: KySummaryReport lets it measure them over turns
// before); it must stay alive and unchanged, and take no input, until the last band is recorded.
class KyTableRecorder
{
public:
    // The view laid out at width, as the report prints it; nothing is recorded yet. A null view,
    // or one without a model, records as no table.
    KyTableRecorder(QTableView *table, int width);
    ~KyTableRecorder();
    KyTableRecorder(const KyTableRecorder &) = delete;
    KyTableRecorder &operator=(const KyTableRecorder &) = delete;

    // Records the next band; false when every band was already recorded.
    bool RecordBand();
    bool IsDone() const;
    // The recording, whole once done; the recorder is left without one.
    KyPrinter::TablePicture TakePicture();

private:
    QTableView *mTable = nullptr;
    KyPrinter::TablePicture mPicture;
    // The view first, then each of its parts over its own rectangle.
    QList<std::pair<QWidget *, QRect>> mLayers;
    int mTop = 0;
};
