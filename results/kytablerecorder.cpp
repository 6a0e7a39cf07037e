#include "results/kytablerecorder.h"

#include "widgets/kytableview.h"

#include <QHeaderView>
#include <QPainter>
#include <QPicture>
#include <QTableView>

#include <algorithm>

namespace {

// Room below the last row, so that the page cuts always lie inside the drawing.
constexpr int kTableSlack = 30;

const QWidget::RenderFlags kRenderFlags = QWidget::DrawWindowBackground | QWidget::DrawChildren;

} // namespace

KyTableRecorder::KyTableRecorder(QTableView *table, int width)
{
    if (!table || !table->model())
        return; // no table to print
    mTable = table;
    const QAbstractItemModel *model = table->model();
    mPicture.present = true;

    // The real height of a row of the view (an empty table has none: its default), never 0, so that
    // every page takes at least one row.
    const QModelIndex first = table->indexAt(QPoint(0, 1));
    mPicture.rowHeight = std::max(1, first.isValid() ? table->rowHeight(first.row())
                                                     : table->verticalHeader()->defaultSectionSize());
    // The header's height as the view lays it out, also for a view that was never shown.
    const QHeaderView *header = table->horizontalHeader();
    mPicture.headerHeight = header->isHidden() ? 0 : std::max(header->minimumHeight(), header->sizeHint().height());
    mPicture.frame = table->frameWidth();
    mPicture.rows = model->rowCount();
    const int tableHeight = mPicture.frame + mPicture.headerHeight + mPicture.rows * mPicture.rowHeight + kTableSlack;

    table->resize(width, tableHeight);
    // Seven columns: the summary table without its channel column (view column c shows model
    // column c + 1 there).
    if (auto *kyTable = qobject_cast<KyTableView *>(table)) {
        // Laid out now at the contents' widths: what is left of their measure is done here.
        kyTable->measureColumns();
        kyTable->setColumnWidthFractions(model->columnCount() == 7 ? KyPrinter::columnFractionsWithoutChannel()
                                                                   : KyPrinter::columnFractionsWithChannel());
    }
    // Recorded, not drawn: the pixels are made page by page where the report is written. A
    // recording keeps no clip of a widget to its own rectangle: the view and each of its parts are
    // recorded on their own and cut to their rectangles when drawn.
    mPicture.size = QSize(table->width(), tableHeight);
    const QRect whole(QPoint(0, 0), mPicture.size);
    {
        // Lays the view out (its pending resize) before its parts' places are read.
        QPicture layout;
        QPainter painter(&layout);
        table->render(&painter, QPoint(), QRegion(0, 0, 1, 1), kRenderFlags);
    }
    mLayers.append({table, whole});
    for (QObject *child : table->children()) {
        auto *part = qobject_cast<QWidget *>(child);
        if (part && !part->isWindow() && part->isVisibleTo(table) && part->geometry().intersects(whole))
            mLayers.append({part, part->geometry() & whole});
    }
}

KyTableRecorder::~KyTableRecorder() = default;

bool KyTableRecorder::IsDone() const
{
    return !mTable || mTop >= mPicture.size.height();
}

bool KyTableRecorder::RecordBand()
{
    if (IsDone())
        return false;
    const int tableHeight = mPicture.size.height();
    const QRect band(0, mTop, mPicture.size.width(),
                     std::min(KyPrinter::TablePicture::kBandHeight, tableHeight - mTop));
    for (const auto &[widget, rect] : std::as_const(mLayers)) {
        const QRect area = band & rect;
        if (area.isEmpty())
            continue;
        KyPrinter::TablePicture::Piece piece{area, QPicture()};
        QPainter painter(&piece.picture);
        const QRegion source(area.translated(-widget->mapTo(mTable, QPoint(0, 0))));
        widget->render(&painter, QPoint(), source,
                       widget == mTable ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : kRenderFlags);
        painter.end();
        mPicture.pieces.append(piece);
    }
    mTop += KyPrinter::TablePicture::kBandHeight;
    return true;
}

KyPrinter::TablePicture KyTableRecorder::TakePicture()
{
    KyPrinter::TablePicture picture = std::move(mPicture);
    mPicture = KyPrinter::TablePicture();
    mTable = nullptr;
    mLayers.clear();
    return picture;
}
