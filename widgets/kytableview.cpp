#include "widgets/kytableview.h"

#include "widgets/copymenu.h"
#include "widgets/kyitemroles.h"
#include "widgets/kytableviewstyle.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>

#include <algorithm>
#include <map>

namespace {

// Below this a remaining share is taken as none: the columns it would size sit at their minimums.
constexpr double kNoShare = 1e-9;

// How long laying the columns out may measure them in the turn that asks for it (a table of a few
// hundred rows is measured there, and laid out at once), and in each later turn.
constexpr int kAskingTurnMs = 4;
constexpr int kLaterTurnMs = 10;
// The clock is read once every so many rows (a row takes a few microseconds), so many rows at least
// each call.
constexpr int kRowsBetweenClockReads = 8;

// The delegate's width of a plain text cell is the text's advance in the cell's font and a fixed
// margin: the advance picks the widest cells, and the delegate is asked about one cell of each
// font and advance among them. Advances this close to the widest are asked too.
constexpr qreal kAdvanceSlack = 2.0;

} // namespace

// The measures under way, kept from one turn to the next.
struct KyTableView::Measure
{
    struct Font
    {
        QFontMetricsF metrics;
        // Lane and band numbers, channel names: most texts of a column come back many times.
        QHash<QString, qreal> advances;
    };
    struct Column
    {
        // The next row to look at.
        int row = 0;
        int widest = 0;
        qreal widestAdvance = -1.0;
        // One cell for each font and advance seen near the widest.
        QHash<std::pair<QString, qreal>, QModelIndex> textCells;
    };

    QVector<Column> columns;
    // By font key; a map, so that lastFont's entry stays where it is while others are added.
    std::map<QString, Font> fonts;
    // The cell font last seen, as the model gave it (or none), with its key: the cells mostly
    // share one font, and a font's key takes longer to make than a cell's text to measure.
    bool hasLast = false;
    bool lastOwn = false;
    QFont lastFont;
    const QString *lastKey = nullptr;
    Font *lastMeasures = nullptr;
};

KyTableView::KyTableView(QWidget *parent)
    : QTableView(parent)
{
    // Each style is owned by the widget that wears it.
    setStyle(new KyTableViewStyle(this));
    setSortingEnabled(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::MultiSelection);
    setFrameShape(QFrame::StyledPanel);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setStyle(new KyTableViewStyle(horizontalHeader()));
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &KyTableView::columnResized);
    // A timer, not calls posted one after another: those would hold the event loop's timers off
    // until the last of them.
    mMeasureTurns.setInterval(0);
    connect(&mMeasureTurns, &QTimer::timeout, this, [this] {
        if (!measureColumns(QDeadlineTimer(kLaterTurnMs, Qt::PreciseTimer)))
            return;
        mMeasureTurns.stop();
        updateColumnWidth();
    });
    verticalScrollBar()->setStyle(new KyTableViewStyle(verticalScrollBar()));
}

KyTableView::~KyTableView() = default;

void KyTableView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, SLOT(syncSelectionFromModel()));
    for (const QMetaObject::Connection &connection : std::as_const(mWidthsConnections))
        disconnect(connection);
    mWidthsConnections.clear();
    forgetContentsWidths();
    QTableView::setModel(model);
    if (!model)
        return;
    // Any change of what the cells show may change how wide they want to be; a sort moves the
    // same cells.
    const auto forget = [this] { forgetContentsWidths(); };
    mWidthsConnections = {
        connect(model, &QAbstractItemModel::modelReset, this, forget),
        connect(model, &QAbstractItemModel::layoutChanged, this,
                [this](const QList<QPersistentModelIndex> &, QAbstractItemModel::LayoutChangeHint inHint) {
                    if (inHint == QAbstractItemModel::VerticalSortHint)
                        keepContentsWidthsAfterSort();
                    else
                        forgetContentsWidths();
                }),
        connect(model, &QAbstractItemModel::dataChanged, this, forget),
        connect(model, &QAbstractItemModel::rowsInserted, this, forget),
        connect(model, &QAbstractItemModel::rowsRemoved, this, forget),
        connect(model, &QAbstractItemModel::rowsMoved, this, forget),
        connect(model, &QAbstractItemModel::columnsInserted, this, forget),
        connect(model, &QAbstractItemModel::columnsRemoved, this, forget),
        connect(model, &QAbstractItemModel::columnsMoved, this, forget),
    };
    // Connected after the view's own handlers, so the selection model has been reset or restored.
    connect(model, &QAbstractItemModel::modelReset, this, &KyTableView::syncSelectionFromModel);
    connect(model, &QAbstractItemModel::layoutChanged, this, &KyTableView::syncSelectionFromModel);
    syncSelectionFromModel();
}

void KyTableView::syncSelectionFromModel()
{
    QAbstractItemModel *source = model();
    QItemSelectionModel *selection = selectionModel();
    if (!source || !selection)
        return;
    const int rows = source->rowCount();
    const int columns = source->columnCount();
    // Models without picks of their own keep the view's selection.
    if (rows == 0 || columns == 0 || !source->data(source->index(0, 0), KyItemRole::kRole_RowSelected).isValid())
        return;
    QItemSelection picked;
    for (int row = 0; row < rows; ++row) {
        if (source->data(source->index(row, 0), KyItemRole::kRole_RowSelected).toBool())
            picked.select(source->index(row, 0), source->index(row, columns - 1));
    }
    mSyncing = true;
    selection->select(picked, QItemSelectionModel::ClearAndSelect);
    mSyncing = false;
}

void KyTableView::setColumnWidthFractions(const QVector<double> &inFractions)
{
    mFractions = inFractions;
    updateColumnWidth();
}

int KyTableView::viewportWidth() const
{
    int width = this->width() - 2 * frameWidth();
    // The bar's laid-out width is its size hint; a bar that was never laid out (switched off, or a
    // view that is only rendered for printing) still has a new widget's default width.
    if (const QScrollBar *bar = verticalScrollBar())
        width -= bar->sizeHint().width();
    return width;
}

int KyTableView::minimumColumnWidth(int inColumn) const
{
    const QHeaderView *header = horizontalHeader();
    return std::max(contentsWidth(inColumn), header ? header->sectionSizeHint(inColumn) : 0);
}

int KyTableView::contentsWidth(int inColumn) const
{
    const QAbstractItemModel *source = model();
    if (!source || inColumn < 0 || inColumn >= source->columnCount())
        return -1;
    checkMeasuredModel();
    measureColumn(inColumn, QDeadlineTimer(QDeadlineTimer::Forever));
    return mContentsWidths.at(inColumn);
}

void KyTableView::checkMeasuredModel() const
{
    const QAbstractItemModel *source = model();
    const int columns = source ? source->columnCount() : 0;
    if (mWidthsDelegate != itemDelegate() || mContentsWidths.size() != columns) {
        mContentsWidths.fill(-1, columns);
        mWidthsDelegate = itemDelegate();
        mMeasure.reset();
    }
}

bool KyTableView::areColumnsMeasured() const
{
    const QAbstractItemModel *source = model();
    if (!source)
        return true;
    if (mWidthsDelegate != itemDelegate() || mContentsWidths.size() != source->columnCount())
        return false;
    return std::all_of(mContentsWidths.cbegin(), mContentsWidths.cend(), [](int inWidth) { return inWidth >= 0; });
}

bool KyTableView::measureColumns(QDeadlineTimer inDeadline) const
{
    if (!model())
        return true;
    checkMeasuredModel();
    for (int column = 0; column < mContentsWidths.size(); ++column) {
        if (!measureColumn(column, inDeadline))
            return false;
    }
    mMeasure.reset();
    return true;
}

bool KyTableView::measureColumn(int inColumn, const QDeadlineTimer &inDeadline) const
{
    // Laying the columns out asks for every column's minimum several times over; asking the
    // delegate about every cell each time held the GUI thread for a large fraction of a second
    // on a table of a thousand rows.
    int &known = mContentsWidths[inColumn];
    if (known >= 0)
        return true;
    const QAbstractItemModel *source = model();
    if (!mMeasure) {
        mMeasure = std::make_unique<Measure>();
        mMeasure->columns.resize(mContentsWidths.size());
    }
    Measure &measure = *mMeasure;
    Measure::Column &state = measure.columns[inColumn];

    // Cells with more than one line of text, an icon or a check box are always asked; a cell that
    // names its own size hint is taken at its word, as the delegate takes it.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QFont viewFont = font();
    const auto asked = [&](const QModelIndex &inIndex) {
        const QAbstractItemDelegate *delegate = itemDelegateForIndex(inIndex);
        return delegate ? delegate->sizeHint(option, inIndex).width() : 0;
    };

    const int rows = source->rowCount();
    // A few rows at least each call, however little time is left.
    for (int done = 0; state.row < rows; ++state.row, ++done) {
        if (done > 0 && done % kRowsBetweenClockReads == 0 && inDeadline.hasExpired())
            return false;
        const int row = state.row;
        if (isRowHidden(row))
            continue;
        const QModelIndex index = source->index(row, inColumn);
        const QVariant size = index.data(Qt::SizeHintRole);
        if (size.isValid()) {
            state.widest = std::max(state.widest, qvariant_cast<QSize>(size).width());
            continue;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.contains(QLatin1Char('\n')) || index.data(Qt::DecorationRole).isValid()
            || index.data(Qt::CheckStateRole).isValid()) {
            state.widest = std::max(state.widest, asked(index));
            continue;
        }
        const QVariant fontValue = index.data(Qt::FontRole);
        const bool own = fontValue.isValid();
        const QFont given = own ? qvariant_cast<QFont>(fontValue) : QFont();
        // The same font as the cell before, resolved against the view's the same way.
        const bool sameFont = measure.hasLast && own == measure.lastOwn
                              && (!own || (given == measure.lastFont && given.resolveMask() == measure.lastFont.resolveMask()));
        if (!sameFont) {
            const QFont cellFont = own ? given.resolve(viewFont) : viewFont;
            auto it = measure.fonts.find(cellFont.key());
            if (it == measure.fonts.end())
                it = measure.fonts.emplace(cellFont.key(), Measure::Font{QFontMetricsF(cellFont), {}}).first;
            measure.hasLast = true;
            measure.lastOwn = own;
            measure.lastFont = given;
            measure.lastKey = &it->first;
            measure.lastMeasures = &it->second;
        }
        Measure::Font &fontMeasures = *measure.lastMeasures;
        auto advanceIt = fontMeasures.advances.constFind(text);
        if (advanceIt == fontMeasures.advances.cend())
            advanceIt = fontMeasures.advances.insert(text, fontMeasures.metrics.horizontalAdvance(text));
        const qreal advance = *advanceIt;
        if (advance + kAdvanceSlack < state.widestAdvance)
            continue;
        state.widestAdvance = std::max(state.widestAdvance, advance);
        state.textCells.insert({*measure.lastKey, advance}, index);
    }
    int widest = state.widest;
    for (auto it = state.textCells.cbegin(); it != state.textCells.cend(); ++it) {
        if (it.key().second + kAdvanceSlack >= state.widestAdvance)
            widest = std::max(widest, asked(it.value()));
    }
    known = showGrid() ? widest + 1 : widest;
    state = Measure::Column();
    return true;
}

void KyTableView::forgetContentsWidths()
{
    mContentsWidths.clear();
    mMeasure.reset();
}

void KyTableView::keepContentsWidthsAfterSort()
{
    if (verticalHeader()->hiddenSectionCount() > 0) {
        forgetContentsWidths();
        return;
    }
    if (mMeasure) {
        for (Measure::Column &column : mMeasure->columns)
            column = Measure::Column();
    }
}

void KyTableView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetContentsWidths();
    QTableView::changeEvent(event);
}

bool KyTableView::laysOutColumns() const
{
    const int n = model() ? model()->columnCount() : 0;
    return n > 0 && mFractions.size() == n;
}

void KyTableView::measureColumnsInTurns()
{
    if (!areColumnsMeasured() && !mMeasureTurns.isActive())
        mMeasureTurns.start();
}

void KyTableView::updateColumnWidth()
{
    if (!laysOutColumns())
        return;
    // The columns keep their widths until they are measured.
    if (!measureColumns(QDeadlineTimer(kAskingTurnMs, Qt::PreciseTimer))) {
        measureColumnsInTurns();
        return;
    }
    const int n = model()->columnCount();

    const int total = viewportWidth();
    int remaining = total;
    double remainingFraction = 1.0;
    int sum = 0;
    // First pass: which columns their share leaves below their minimum.
    for (int column = 0; column < n - 1; ++column) {
        int width = int(total * mFractions.at(column));
        const int minimum = minimumColumnWidth(column);
        if (width < minimum) {
            width = minimum;
            remaining -= minimum;
            remainingFraction -= mFractions.at(column);
        }
        sum += width;
    }
    const int lastMinimum = minimumColumnWidth(n - 1);
    if (total - sum < lastMinimum) {
        remaining -= lastMinimum;
        remainingFraction -= mFractions.at(n - 1);
    }

    // Second pass: the room left after the minimums goes to the others by their shares. With no
    // share left (every other column at its minimum, or fractions that do not sum to 1) the
    // minimums stand; no share is allowed past the whole width.
    mResizing = true;
    sum = 0;
    for (int column = 0; column < n - 1; ++column) {
        const int minimum = minimumColumnWidth(column);
        int width;
        if (remaining >= 0) {
            double share = 0.0;
            if (remainingFraction > kNoShare)
                share = std::min(double(total), remaining * mFractions.at(column) / remainingFraction);
            width = std::max(minimum, int(share));
        } else {
            width = int(total * mFractions.at(column));
        }
        setColumnWidth(column, width);
        sum += width;
    }
    // The last column takes the rest, but never less than its minimum.
    setColumnWidth(n - 1, std::max(lastMinimum, total - sum));
    mResizing = false;
}

void KyTableView::columnResized(int inColumn, int, int inNewWidth)
{
    // The table view's own handling of the resize runs through its own connection.
    if (mResizing)
        return;
    const int minimum = minimumColumnWidth(inColumn);
    if (inNewWidth < minimum) {
        setColumnWidth(inColumn, minimum); // comes back through this slot
        return;
    }

    mResizing = true;
    // The columns to the right give way, each down to its minimum.
    int room = viewportWidth();
    int n = model() ? model()->columnCount() : 0;
    while (inColumn < n - 1) {
        int used = 0;
        for (int column = 0; column < n - 1; ++column)
            used += columnWidth(column);
        const int space = room - used;
        const int lastMinimum = minimumColumnWidth(n - 1);
        if (space >= lastMinimum) {
            setColumnWidth(n - 1, space);
            break;
        }
        setColumnWidth(n - 1, lastMinimum);
        room -= lastMinimum;
        --n;
    }
    // Then the resized column stops where the table would grow wider than its viewport.
    const int width = viewportWidth();
    const int count = model() ? model()->columnCount() : 0;
    int used = 0;
    for (int column = 0; column < count; ++column)
        used += columnWidth(column);
    if (used > width)
        setColumnWidth(inColumn, columnWidth(inColumn) - (used - width));
    mResizing = false;
    updateColumnWidthFractions();
}

void KyTableView::updateColumnWidthFractions()
{
    const int n = model() ? model()->columnCount() : 0;
    if (n <= 0)
        return;
    int total = 0;
    for (int column = 0; column < n; ++column)
        total += columnWidth(column);
    mFractions.resize(n);
    for (int column = 0; column < n; ++column)
        mFractions[column] = total > 0 ? double(columnWidth(column)) / total : 0.0;
}

void KyTableView::keyPressEvent(QKeyEvent *event)
{
    // No keyboard navigation and no type-ahead search.
    event->accept();
}

void KyTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateColumnWidth();
}

void KyTableView::contextMenuEvent(QContextMenuEvent *event)
{
    const int chosen = runCopyMenu(this, tr("Copy"), {tr("Deselect all")}, event->globalPos());
    if (chosen == 0)
        emit Copy();
    else if (chosen == 1)
        clearSelection();
}

void KyTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (mSyncing) {
        QTableView::selectionChanged(selected, deselected);
        return;
    }
    const QModelIndexList added = selected.indexes();
    for (const QModelIndex &index : added)
        emit Selected(index);
    const QModelIndexList removed = deselected.indexes();
    for (const QModelIndex &index : removed)
        emit Deselected(index);
    emit selectionChanged();
    QTableView::selectionChanged(selected, deselected);
}
