#pragma once

#include <QDeadlineTimer>
#include <QTableView>
#include <QTimer>
#include <QVector>

#include <memory>

// The program's table: columns share the width by stored fractions that follow the user's own
// column resizing, whole rows are selected and each click toggles a row, there is no keyboard
// navigation, and a context menu offers "Copy" and "Deselect all". Owners install a
// KyTableViewItemDelegate so the picked look comes from the model.
class KyTableView : public QTableView
{
    Q_OBJECT

public:
    explicit KyTableView(QWidget *parent = nullptr);
    ~KyTableView() override;

    // One fraction per column, summing to 1; ignored while their count differs from the model's
    // column count.
    void setColumnWidthFractions(const QVector<double> &inFractions);
    QVector<double> columnWidthFractions() const { return mFractions; }

    // The width the columns share: the view less its frame and its vertical scroll bar (shown or
    // not).
    int viewportWidth() const;
    // A column is never laid out narrower than its contents and its header title want. The
    // contents' part is what sizeHintForColumn tells for every row, worked out once and kept until
    // the model's data, the view's font or style, or the item delegate change (a sort keeps it).
    int minimumColumnWidth(int inColumn) const;
    // Works the contents' part out for the columns not yet measured, up to the deadline, and goes
    // on from where it stopped at the next call; true once every column is measured. A thousand
    // rows and more take longer than a turn of the event loop should: the columns are laid out
    // once measured, the measuring going on over later turns, each bounded by time.
    bool measureColumns(QDeadlineTimer inDeadline = QDeadlineTimer(QDeadlineTimer::Forever)) const;
    bool areColumnsMeasured() const;
    // Measures the columns over the next turns of the event loop, each bounded by time, and then
    // lays them out; nothing to do when they are measured.
    void measureColumnsInTurns();

    void setModel(QAbstractItemModel *model) override;

signals:
    void ChangeSelect(QModelIndex index);
    void Selected(QModelIndex index);
    void Deselected(QModelIndex index);
    void selectionChanged();
    void Copy();

public slots:
    void updateColumnWidthFractions();
    // Selects exactly the rows the model reports picked (KyItemRole::kRole_RowSelected), without
    // telling the model again. Runs after a reset or a layout change of a model that answers the
    // role, so that a click on a picked row unpicks it and "Deselect all" reaches every pick.
    void syncSelectionFromModel();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private slots:
    void columnResized(int inColumn, int inOldWidth, int inNewWidth);
    void updateColumnWidth();

private:
    struct Measure;

    // The widest a cell of the column wants (with the grid's line), over all rows that are not
    // hidden.
    int contentsWidth(int inColumn) const;
    // Measures the column up to the deadline; true once it is measured.
    bool measureColumn(int inColumn, const QDeadlineTimer &inDeadline) const;
    // Starts the measures again when the model's columns or the delegate are no longer those
    // measured.
    void checkMeasuredModel() const;
    void forgetContentsWidths();
    // After a sort: the widths stand unless rows are hidden (a hidden row's cells count once it
    // shows, and a sort moves other rows under it); a column being measured starts again, as its
    // rows have moved.
    void keepContentsWidthsAfterSort();
    // Whether the fractions apply to the model's columns.
    bool laysOutColumns() const;

    QVector<double> mFractions;
    // Per column, -1 until worked out; empty when none is known.
    mutable QVector<int> mContentsWidths;
    mutable const QAbstractItemDelegate *mWidthsDelegate = nullptr;
    // What is known of the columns being measured: kept between turns.
    mutable std::unique_ptr<Measure> mMeasure;
    // Ticks in each turn of the event loop while the columns are measured over turns.
    QTimer mMeasureTurns;
    QList<QMetaObject::Connection> mWidthsConnections;
    bool mResizing = false;
    bool mSyncing = false;
};
