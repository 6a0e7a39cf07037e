/*
 * Keeps the band results of a document as a flat list of rows for a Qt table view, one row per
 * band of each selected channel's lanes. setContents and refresh rebuild the rows from the
 * document's band lists inside a model reset, and sort reorders them while moving persistent
 * indexes to follow. The selection is a list of band keys rather than row positions, so it
 * survives rebuilding and sorting. It sets the bold font of its rows and is copied into the owned
 * KySelectedModel through updateSelectedRows after every change of rows or selection. When the
 * document hides the channel column, each view column is shifted by one to reach its KySelectedRow
 * cell.
 */
#include "results/kytablemodel.h"

#include "document/kydocument.h"
#include "results/kyresultcolumns.h"
#include "results/kyselectedmodel.h"
#include "widgets/kyitemroles.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Values 0..2 pick a single channel and larger values are a bit mask. For example, 3 (binary 11)
// selects channels 0 and 1, and 5 (binary 101) selects channels 0 and 2. A negative value selects
// none.
bool selectsChannel(int inChannels, int inChannel)
{
    if (inChannels < 0)
        return false;
    if (inChannels <= 2)
        return inChannels == inChannel;
    return (inChannels & (1 << inChannel)) != 0;
}

// A quotient as text; "-" when the denominator is 0 or the quotient is not a finite number, so that
// no "nan" or "inf" reaches a table, a printout or the clipboard.
QString quotientText(double inNumerator, double inDenominator, double inFactor, int inDecimals)
{
    if (inDenominator == 0.0)
        return QStringLiteral("-");
    // Example: a volume of 250 out of a total of 1000, with factor 100 and 2 decimals, gives
    // "25.00".
    const double value = inNumerator / inDenominator * inFactor;
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return QString::number(value, 'f', inDecimals);
}

// The model column sorted by (after the channel shift), the row's position before sorting, and
// that row's cell.
struct SortEntry
{
    int column;
    int row;
    QVariant value;
};

bool lessThan(const SortEntry &a, const SortEntry &b)
{
    if (a.column == 0)
        return a.value.toString() < b.value.toString();
    // Texts that are not numbers ("-", "ref", "(150)") count as 0.
    return a.value.toDouble() < b.value.toDouble();
}

} // namespace

KyTableModel::KyTableModel(QObject *parent)
    : QAbstractTableModel(parent), mSelectedModel(new KySelectedModel(this))
{
}

// Deleted here, before the QObject base destructor runs, and cleared, because updateSelectedRows
// and copyToClipboard skip a null selected model.
KyTableModel::~KyTableModel()
{
    delete mSelectedModel;
    mSelectedModel = nullptr;
}

QColor KyTableModel::flagColor()
{
    return QColor(200, 40, 40, 255);
}

int KyTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int KyTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !mDocument)
        return 0;
    // Seven columns when the channel column is hidden, eight otherwise; none without a document.
    return hidesChannelColumn() ? KySelectedRow::kCellCount - 1 : KySelectedRow::kCellCount;
}

bool KyTableModel::hidesChannelColumn() const
{
    return KyResultColumns::hidesChannelColumn(mDocument.data());
}

QVariant KyTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    // With the channel column hidden, view column 0 reads cell 1 (Lane), so every cell index is
    // shifted up by one.
    const int column = index.column() + (hidesChannelColumn() ? 1 : 0);
    switch (role) {
    case Qt::DisplayRole: {
        QVariant value;
        cellData(row, column, value);
        return value;
    }
    case Qt::FontRole: {
        QFont font(QStringLiteral("Arial"), 9);
        if (isRowSelected(row))
            font.setWeight(QFont::Bold);
        return font;
    }
    case Qt::TextAlignmentRole:
        // Cells 0..2 (channel, lane, band) are centred; the numeric cells are right-aligned.
        if (column <= 2)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return isRowFlagged(row) ? flagColor() : QColor(Qt::black);
    case KyItemRole::kRole_RowSelected:
        return isRowSelected(row);
    default:
        return QVariant();
    }
}

QVariant KyTableModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // The section is passed unshifted; headerTitle is given the hidden flag to pick the title
    // itself.
    return KyResultColumns::headerTitle(section, hidesChannelColumn());
}

Qt::ItemFlags KyTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// The selection is cleared with the document change. The new rows keep their built order and are
// not re-sorted, unlike in refresh.
void KyTableModel::setContents(KyDocument *inDocument)
{
    beginResetModel();
    mDocument = inDocument;
    mSelection.clear();
    mSelectedModel->SetDocument(inDocument);
    rebuildRows();
    endResetModel();
    updateSelectedRows();
}

void KyTableModel::refresh(int inChannels)
{
    // Passing the same channels rebuilds nothing, even if the document's bands have changed since.
    if (inChannels == mChannels)
        return;
    mChannels = inChannels;
    beginResetModel();
    rebuildRows();
    sortRows(mSortColumn, mSortOrder);
    endResetModel();
    updateSelectedRows();
    // After the reset, so that a view answering the signal sees the new rows.
    emit sorted(mSortColumn, mSortOrder);
}

void KyTableModel::rebuildRows()
{
    mRows = builtRows(mDocument.data(), mChannels);
}

bool KyTableModel::showsRowsOf(KyDocument *inDocument, int inChannels) const
{
    // True only for the same document and channels with the same rows in any order: the rows are
    // rebuilt and compared value by value.
    if (!inDocument || inDocument != mDocument.data() || inChannels != mChannels)
        return false;
    const QList<KySelectedRow> built = builtRows(inDocument, inChannels);
    if (built.size() != mRows.size())
        return false;
    // Built by channel, lane and band: the rows shown are put in that order to be compared.
    QList<KySelectedRow> shown = mRows;
    const auto place = [](const KySelectedRow &inRow) {
        return std::tuple(inRow.channelIndex, inRow.lane.toInt(), inRow.band.toInt());
    };
    std::sort(shown.begin(), shown.end(),
              [&place](const KySelectedRow &a, const KySelectedRow &b) { return place(a) < place(b); });
    return shown == built;
}

// Rows come out in channel, lane, band order, with 1-based lane and band numbers. Lane % is the
// volume over the lane's band total. Rf is the peak position over the lane's height, to 4
// decimals, or "-" for a height of 0.
QList<KySelectedRow> KyTableModel::builtRows(KyDocument *document, int inChannels)
{
    QList<KySelectedRow> rows;
    if (!document)
        return rows;
    const QVector<QVector<KyBandList>> &bands = document->Bands();
    if (bands.isEmpty())
        return rows;
    // Volumes get 2 decimals when the document has an OD parameter, otherwise they are whole
    // numbers.
    const int volumeDecimals = document->HasODParameter() ? 2 : 0;
    const bool hasMwPoints = document->HasMWPoints();
    const QList<int> standardValues = document->CheckedMWStandardValues();
    for (int c = 0; c < bands.size(); ++c) {
        const QVector<KyBandList> &lanes = bands.at(c);
        if (!selectsChannel(inChannels, c) || lanes.isEmpty())
            continue;
        const bool mwChannel = c == document->MWStandardChannel();
        const QString name = document->ChannelName(c);
        for (int l = 0; l < lanes.size(); ++l) {
            const KyBandList &list = lanes.at(l);
            const double total = list.total();
            const int height = document->LaneHeight(l);
            const double normalization = document->NormalizationValue(l);
            const bool standardLane = mwChannel && l == document->MWStandardLane();
            for (int b = 0; b < list.count(); ++b) {
                const KyBandInfo band = list.band(b);
                const double volume = band.volume();
                QString normalized;
                // A negative normalization value means the lane has none.
                if (normalization < 0.0)
                    normalized = QStringLiteral("-");
                else if (band.isNormalizationReference())
                    normalized = QStringLiteral("ref");
                else
                    normalized = quotientText(volume, normalization, 1.0, 4);
                QString mw = QStringLiteral("-");
                // On the standard lane of the MW standard channel, band b shows the b-th checked
                // standard value in parentheses, such as "(150)". Bands past the end of that list
                // keep "-".
                if (standardLane) {
                    if (b < standardValues.size())
                        mw = QStringLiteral("(%1)").arg(standardValues.at(b), 0, 10, QLatin1Char(' '));
                } else if (hasMwPoints) {
                    const double weight = document->MolecularWeightAt(band.peak());
                    if (std::isfinite(weight))
                        mw = QString::number(weight, 'f', 2);
                }
                rows.append(KySelectedRow(name, l + 1, b + 1, QString::number(volume, 'f', volumeDecimals),
                                          quotientText(volume, total, 100.0, 2), normalized, mw,
                                          quotientText(double(band.peak()), double(height), 1.0, 4),
                                          band.isSaturated(), c));
            }
        }
    }
    return rows;
}

// Returns from, where from[i] is the old position of new row i. Example: volumes 30, 10, 20 sorted
// ascending give from = [1, 2, 0]. The stable sort keeps tied rows in their previous order, and
// the descending sort swaps the arguments rather than reversing the list, so ties keep that order
// too.
QList<int> KyTableModel::sortRows(int inColumn, Qt::SortOrder inOrder)
{
    const int column = inColumn + (hidesChannelColumn() ? 1 : 0);
    QList<SortEntry> entries;
    entries.reserve(mRows.size());
    for (int r = 0; r < mRows.size(); ++r) {
        SortEntry entry{column, r, QVariant()};
        cellData(r, column, entry.value);
        entries.append(entry);
    }
    if (inOrder == Qt::AscendingOrder)
        std::stable_sort(entries.begin(), entries.end(), lessThan);
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const SortEntry &a, const SortEntry &b) { return lessThan(b, a); });
    QList<KySelectedRow> rows;
    QList<int> from;
    rows.reserve(entries.size());
    from.reserve(entries.size());
    for (const SortEntry &entry : entries) {
        rows.append(mRows.at(entry.row));
        from.append(entry.row);
    }
    mRows = rows;
    return from;
}

void KyTableModel::sort(int column, Qt::SortOrder order)
{
    mSortColumn = column;
    mSortOrder = order;
    emit layoutAboutToBeChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const QList<int> from = sortRows(column, order);
    // Inverts from into to[old] = new. From [1, 2, 0] it gives to = [2, 0, 1], so a persistent
    // index on old row 0 moves to row 2.
    QList<int> to(from.size());
    for (int r = 0; r < from.size(); ++r)
        to[from.at(r)] = r;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.row() < to.size() ? this->index(to.at(index.row()), index.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
    updateSelectedRows();
    emit sorted(column, order);
}

// outValue is set even for a column outside 0..7 (to an invalid value), but the result is then
// false.
bool KyTableModel::cellData(int inRow, int inColumn, QVariant &outValue) const
{
    if (inRow < 0 || inRow >= mRows.size())
        return false;
    outValue = mRows.at(inRow).cell(inColumn);
    return inColumn >= 0 && inColumn < KySelectedRow::kCellCount;
}

bool KyTableModel::isRowSelected(int inRow) const
{
    if (inRow < 0 || inRow >= mRows.size())
        return false;
    // Selection goes by band key, so a row stays selected wherever sorting or rebuilding puts it.
    return mSelection.contains(KyBandKey::of(mRows.at(inRow)));
}

bool KyTableModel::isRowFlagged(int inRow) const
{
    if (inRow < 0 || inRow >= mRows.size())
        return false;
    return mRows.at(inRow).saturated;
}

bool KyTableModel::isSelected(const KyBandKey &inKey) const
{
    return mSelection.contains(inKey);
}

void KyTableModel::setSelection(const QList<KyBandKey> &inSelection)
{
    mSelection = inSelection;
    updateSelectedRows();
}

void KyTableModel::updateSelectedRows()
{
    // The selected model is null only once the destructor has run.
    if (!mSelectedModel)
        return;
    QList<KySelectedRow> picked;
    for (const KySelectedRow &row : std::as_const(mRows)) {
        if (mSelection.contains(KyBandKey::of(row)))
            picked.append(row);
    }
    mSelectedModel->UpdateRow(picked);
}

void KyTableModel::emitRowChanged(int inRow)
{
    // Covers all visible columns so that the changed font repaints the whole row; without a
    // document there are no columns and no signal.
    const int columns = columnCount();
    if (columns > 0)
        emit dataChanged(index(inRow, 0), index(inRow, columns - 1));
}

void KyTableModel::RowSelected(const QModelIndex &index)
{
    // Only indexes in column 1 change the selection, and a row already selected is not added
    // twice.
    if (index.column() != 1 || index.row() < 0 || index.row() >= mRows.size() || isRowSelected(index.row()))
        return;
    const KyBandKey key = KyBandKey::of(mRows.at(index.row()));
    // Inserting before the first key with a larger orderValue keeps mSelection sorted by
    // orderValue, as long as it was sorted before.
    auto position = std::find_if(mSelection.begin(), mSelection.end(),
                                 [&key](const KyBandKey &entry) { return entry.orderValue() > key.orderValue(); });
    mSelection.insert(position, key);
    emitRowChanged(index.row());
    updateSelectedRows();
}

void KyTableModel::RowDeselected(const QModelIndex &index)
{
    if (index.column() != 1 || index.row() < 0 || index.row() >= mRows.size())
        return;
    // removeAll returns 0 when the row was not selected, and then no signal is sent.
    if (mSelection.removeAll(KyBandKey::of(mRows.at(index.row()))) == 0)
        return;
    emitRowChanged(index.row());
    updateSelectedRows();
}

QString KyTableModel::tableText() const
{
    return KyResultColumns::tableText(*this);
}

void KyTableModel::copyToClipboard()
{
    // With any selected rows, only those go to the clipboard, through the selected model;
    // otherwise the whole table goes as text.
    if (mSelectedModel && mSelectedModel->rowCount() > 0) {
        mSelectedModel->copyToClipboard();
        return;
    }
    QApplication::clipboard()->setText(tableText(), QClipboard::Clipboard);
}
