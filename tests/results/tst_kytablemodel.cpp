/*
 * Tests KyTableModel and the KySelectedModel it owns, by loading a three-channel fluorescence
 * document or one-image documents from resultfixtures and checking columns, cell text and roles,
 * rows per channel selection, sorting, picking rows, clipboard text and clicks in a KyTableView.
 * initTestCase builds the shared three-channel document once. Before each test init makes a fresh
 * model and attaches a fatal QAbstractItemModelTester to both models; cleanup drops the testers
 * before the model. A test that edits the shared document rebuilds it before returning, so the
 * later tests read it as built.
 */
#include "resultfixtures.h"
#include "testmain.h"

#include "results/kyselectedmodel.h"
#include "results/kytablemodel.h"
#include "widgets/kyitemroles.h"
#include "widgets/kytableview.h"
#include "widgets/kytableviewitemdelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace resultfixtures;

namespace {

// Returns each row's display text in one column, in the model's current row order; an empty model
// gives an empty list.
QStringList column(const QAbstractItemModel &inModel, int inColumn)
{
    QStringList texts;
    for (int r = 0; r < inModel.rowCount(); ++r)
        texts.append(inModel.data(inModel.index(r, inColumn)).toString());
    return texts;
}

// Finds a row by reading cellData of columns 0, 1 and 2 as channel, lane and band, with the
// 1-based lane and band numbers the table prints; returns -1 when no row matches. These column
// positions only fit the three-channel layout, so it is only used with that document.
int rowOf(const KyTableModel &inModel, const QString &inChannel, int inLane, int inBand)
{
    for (int r = 0; r < inModel.rowCount(); ++r) {
        QVariant channel, lane, band;
        inModel.cellData(r, 0, channel);
        inModel.cellData(r, 1, lane);
        inModel.cellData(r, 2, band);
        if (channel.toString() == inChannel && lane.toInt() == inLane && band.toInt() == inBand)
            return r;
    }
    return -1;
}

// True when any cell's display text contains "nan" or "inf" in any letter case; the pattern is
// static, so it is compiled once for all calls.
bool anyNonFinite(const QAbstractItemModel &inModel)
{
    static const QRegularExpression bad(QStringLiteral("nan|inf"), QRegularExpression::CaseInsensitiveOption);
    for (int r = 0; r < inModel.rowCount(); ++r)
        for (int c = 0; c < inModel.columnCount(); ++c)
            if (inModel.data(inModel.index(r, c)).toString().contains(bad))
                return true;
    return false;
}

} // namespace

// Most cases fill the shared model from the three-channel document, which is read again only when
// a case changes it; the view cases show a real KyTableView wired like the summary step.
class TestKyTableModel : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before all cases, and init and cleanup around each case.
    void initTestCase();
    void init();
    void cleanup();

    void noDocument();
    void threeChannelCells();
    void oneImageDocument_data();
    void oneImageDocument();
    void channelSelection_data();
    void channelSelection();
    void refreshWithSameSelectionKeepsRows();
    void showsRowsOf_data();
    void showsRowsOf();
    void zeroDenominatorsPrintDash();
    void stableSort();
    void sortMovesPicksAndPersistentIndexes();
    void pickingRows();
    void selectedModelAnnouncesRowCounts();
    void insertData();
    void copyStrings();
    void deselectAllAfterSort();
    void clickPickedRowAfterRefresh();

private:
    // The summary table as the summary step wires it, shown.
    void showTable(KyTableView &ioView)
    {
        // The delegate is parented to the view, so it goes with the view.
        ioView.setItemDelegate(new KyTableViewItemDelegate(&ioView));
        ioView.setModel(model.get());
        // Without these two connections clicks in the view would never reach the model's picks;
        // the view cases rely on them.
        connect(&ioView, &KyTableView::Selected, model.get(), &KyTableModel::RowSelected);
        connect(&ioView, &KyTableView::Deselected, model.get(), &KyTableModel::RowDeselected);
        ioView.resize(600, 400);
        ioView.show();
    }

    static void clickRow(KyTableView &ioView, int inRow)
    {
        // Clicks the middle of the row's column 1 cell, since pickingRows shows that RowSelected
        // only acts on column 1 and ignores columns 0 and 2.
        QTest::mouseClick(ioView.viewport(), Qt::LeftButton, {}, ioView.visualRect(ioView.model()->index(inRow, 1)).center());
    }

    // Declared before fluor, so it is destroyed after it, and the document's files outlive the
    // document.
    QTemporaryDir dir;
    std::unique_ptr<ProbeMultiDocument> fluor;
    std::unique_ptr<KyTableModel> model;
    // Both testers check the models' invariants on every signal; Fatal mode aborts the case on the
    // first breach.
    std::unique_ptr<QAbstractItemModelTester> tableTester;
    std::unique_ptr<QAbstractItemModelTester> selectedTester;
};

// Checks the preconditions the cases rely on: three images with bands and MW points and no OD
// parameter, which gives the eight-column layout.
void TestKyTableModel::initTestCase()
{
    QVERIFY(dir.isValid());
    fluor = fluorDocument(dir);
    QVERIFY(fluor);
    QCOMPARE(fluor->ImageCount(), 3);
    QVERIFY(fluor->HasBands());
    QVERIFY(fluor->HasMWPoints());
    QVERIFY(!fluor->HasODParameter());
}

void TestKyTableModel::init()
{
    model = std::make_unique<KyTableModel>();
    // Attached before any content is set, so every later reset, layout change and data change is
    // checked.
    tableTester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    selectedTester = std::make_unique<QAbstractItemModelTester>(model->selectedModel(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
}

void TestKyTableModel::cleanup()
{
    // The testers go before the model, so neither outlives the model it watches.
    tableTester.reset();
    selectedTester.reset();
    model.reset();
}

// With no contents there are no columns or rows, the text is a single newline, the channel column
// is hidden, and copying puts that newline on the clipboard.
void TestKyTableModel::noDocument()
{
    QCOMPARE(model->columnCount(), 0);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->tableText(), QStringLiteral("\n"));
    QCOMPARE(model->selectedModel()->columnCount(), 0);
    QCOMPARE(model->selectedModel()->tableText(), QStringLiteral("\n"));
    QVERIFY(model->hidesChannelColumn());
    model->copyToClipboard();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\n"));
}

// Checks the eight-column table built from the three-channel document: header texts, one row per
// band in each channel and lane, the number formats per column and the cell roles.
void TestKyTableModel::threeChannelCells()
{
    model->setContents(fluor.get());
    QCOMPARE(model->columnCount(), 8);
    QStringList titles;
    for (int c = 0; c < 8; ++c)
        titles.append(model->headerData(c, Qt::Horizontal).toString());
    QCOMPARE(titles, QStringList({"Channel", "Lane", "Band", "Volume", "Lane %", "Normalized value", "MW", "Rf"}));
    // A header past the last column is an invalid QVariant, and no header font is set.
    QVERIFY(!model->headerData(8, Qt::Horizontal).isValid());
    QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("Lane"));
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::FontRole).isValid());

    int expectedRows = 0;
    for (int c = 0; c < 3; ++c)
        for (int l = 0; l < SamplePainter::kLaneCount; ++l)
            expectedRows += fluor->BandCount(c, l);
    QCOMPARE(model->rowCount(), expectedRows);
    QVERIFY(!anyNonFinite(*model));

    const QString blue = fluor->ChannelName(0);
    const QList<int> ladder = fluor->CheckedMWStandardValues();
    QVERIFY(fluor->BandCount(0, 0) > 0);
    // Lane 1 of channel 0 is the ladder lane: band b shows the b-th checked standard in
    // parentheses, and bands past the ladder's size show "-".
    for (int b = 0; b < fluor->BandCount(0, 0); ++b) {
        const int row = rowOf(*model, blue, 1, b + 1);
        QVERIFY(row >= 0);
        const QString mw = model->data(model->index(row, 6)).toString();
        QCOMPARE(mw, b < ladder.size() ? QStringLiteral("(%1)").arg(ladder.at(b)) : QStringLiteral("-"));
        // No reference in the ladder lane.
        QCOMPARE(model->data(model->index(row, 5)).toString(), QStringLiteral("-"));
    }

    const QRegularExpression noDecimals(QStringLiteral("^\\d+$"));
    const QRegularExpression twoDecimals(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    const QRegularExpression fourDecimals(QStringLiteral("^\\d+\\.\\d{4}$"));
    for (int c = 0; c < 3; ++c) {
        const QString name = fluor->ChannelName(c);
        for (int l = 0; l < SamplePainter::kLaneCount; ++l) {
            for (int b = 0; b < fluor->BandCount(c, l); ++b) {
                const int row = rowOf(*model, name, l + 1, b + 1);
                QVERIFY(row >= 0);
                const KyBandInfo band = fluor->Band(c, l, b);
                QVERIFY(model->data(model->index(row, 3)).toString().contains(noDecimals));
                QVERIFY(model->data(model->index(row, 4)).toString().contains(twoDecimals));
                QCOMPARE(model->data(model->index(row, 7)).toString(),
                         QString::number(double(band.peak()) / fluor->LaneHeight(l), 'f', 4));
                const QString normalized = model->data(model->index(row, 5)).toString();
                // The first band of lanes 2 to 4 is the "ref"; lanes 1 and 5 onward show "-"; the
                // other bands of lanes 2 to 4 show four decimals.
                if (l >= 1 && l <= 3 && b == 0)
                    QCOMPARE(normalized, QStringLiteral("ref"));
                else if (l == 0 || l >= 4)
                    QCOMPARE(normalized, QStringLiteral("-"));
                else
                    QVERIFY2(normalized.contains(fourDecimals), qPrintable(normalized));
                // Every MW is a two-decimal number except in the ladder lane of channel 0, which
                // shows the parenthesised standards checked above.
                if (!(c == 0 && l == 0))
                    QVERIFY(model->data(model->index(row, 6)).toString().contains(twoDecimals));
                // Saturated bands get a dark red foreground (200, 40, 40); the rest are black.
                QCOMPARE(model->data(model->index(row, 0), Qt::ForegroundRole).value<QColor>(),
                         band.isSaturated() ? QColor(200, 40, 40) : QColor(Qt::black));
            }
        }
    }
    QCOMPARE(model->data(model->index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(model->data(model->index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(model->data(model->index(0, 0), Qt::FontRole).value<QFont>().family(), QStringLiteral("Arial"));
    QVERIFY(!model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    QCOMPARE(model->flags(model->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    // A row past the end returns false and leaves the output unchanged, so 42 stays 42; a column
    // past the end returns false but clears the output to an invalid QVariant.
    QVariant untouched(42);
    QVERIFY(!model->cellData(model->rowCount(), 0, untouched));
    QCOMPARE(untouched, QVariant(42));
    QVERIFY(!model->cellData(0, 8, untouched));
    QVERIFY(!untouched.isValid());
    // Out-of-range rows, whether -1 or rowCount, are neither flagged nor selected.
    QVERIFY(!model->isRowFlagged(-1));
    QVERIFY(!model->isRowSelected(model->rowCount()));
}

// Volume decimals depend on the document: a gel without an OD parameter shows none, a colour image
// with one shows two.
void TestKyTableModel::oneImageDocument_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("volumeDecimals");
    QTest::newRow("gel, no OD") << QStringLiteral("gel") << 0;
    QTest::newRow("color, OD parameter") << QStringLiteral("color") << 2;
}

void TestKyTableModel::oneImageDocument()
{
    QFETCH(QString, kind);
    QFETCH(int, volumeDecimals);
    QTemporaryDir own;
    std::unique_ptr<KyDocument> single = singleDocument(own, kind);
    QVERIFY(single);
    QCOMPARE(single->ImageCount(), 1);
    QVERIFY(single->HasBands());
    model->setContents(single.get());
    // A one-image table drops the channel column, so lane is column 0 and volume moves to column
    // 2.
    QCOMPARE(model->columnCount(), 7);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Lane"));
    QCOMPARE(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    const QString volume = model->data(model->index(0, 2)).toString();
    const qsizetype point = volume.indexOf(QLatin1Char('.'));
    // Counts the digits after the point; for example "12.34" has its point at 2, so 5 - 2 - 1 = 2
    // decimals, and a text without a point counts 0.
    QCOMPARE(point < 0 ? 0 : int(volume.size() - point - 1), volumeDecimals);
    QVERIFY(!anyNonFinite(*model));

    // View column 0 is the lane, sorted as a number (lane 10 would follow lane 1 as text).
    model->sort(0, Qt::DescendingOrder);
    const QStringList lanes = column(*model, 0);
    for (int r = 1; r < lanes.size(); ++r)
        QVERIFY(lanes.at(r - 1).toInt() >= lanes.at(r).toInt());
    // After a descending sort the highest lane number, kLaneCount, comes first.
    QCOMPARE(lanes.first(), QString::number(SamplePainter::kLaneCount));
}

// As the rows read: -1 and a bare 0x80 show no channel; a value without 0x80, such as 1 or 2,
// picks that one channel; with 0x80 set the low bits are a mask, so 0x85 picks channels 0 and 2
// and 0x82 picks channel 1.
void TestKyTableModel::channelSelection_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QList<int>>("channels");
    QTest::newRow("none, -1") << -1 << QList<int>{};
    QTest::newRow("none, 0x80") << 0x80 << QList<int>{};
    QTest::newRow("channel 1") << 1 << QList<int>{1};
    QTest::newRow("channel 2") << 2 << QList<int>{2};
    QTest::newRow("mask 0x85") << 0x85 << QList<int>{0, 2};
    QTest::newRow("mask 0x82") << 0x82 << QList<int>{1};
    QTest::newRow("all, 0x87") << 0x87 << QList<int>{0, 1, 2};
}

void TestKyTableModel::channelSelection()
{
    QFETCH(int, selection);
    QFETCH(QList<int>, channels);
    model->setContents(fluor.get());
    // When the case's own value is 0x80 the first call uses 0x87 instead, so the two calls always
    // differ.
    model->refresh(0x80 == selection ? 0x87 : 0x80); // a different value first, so refresh acts
    model->refresh(selection);
    int expected = 0;
    QSet<QString> names;
    for (int c : channels) {
        names.insert(fluor->ChannelName(c));
        for (int l = 0; l < SamplePainter::kLaneCount; ++l)
            expected += fluor->BandCount(c, l);
    }
    // Expects one row per band in the chosen channels, and the channel names shown to be exactly
    // those channels.
    QCOMPARE(model->rowCount(), expected);
    QSet<QString> shown;
    for (const QString &name : column(*model, 0))
        shown.insert(name);
    QCOMPARE(shown, names);
}

// A refresh with the selection it already has neither rebuilds nor resets, even after a band is
// removed from the document, so the rows and their count stay as they were.
void TestKyTableModel::refreshWithSameSelectionKeepsRows()
{
    model->setContents(fluor.get());
    model->refresh(1);
    const int rows = model->rowCount();
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QVERIFY(fluor->RemoveBand(1, 3, 0));
    model->refresh(1);
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(resets.count(), 0);
    // The other cases read the whole analysis.
    fluor.reset();
    fluor = fluorDocument(dir);
    QVERIFY(fluor);
}

// Whether a rebuild would bring other rows: not for the rows as built or reordered, yes for other
// channels, no document, or a value that changed since.
void TestKyTableModel::showsRowsOf_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("shows");
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("sorted by volume, descending") << QStringLiteral("sorted") << true;
    QTest::newRow("other channels") << QStringLiteral("channels") << false;
    QTest::newRow("no document") << QStringLiteral("document") << false;
    QTest::newRow("a lane's normalisation changed") << QStringLiteral("normalisation") << false;
}

// showsRowsOf tells whether the model already holds the rows a build from this document and
// channel selection would give; a sort only reorders them, so it still counts.
void TestKyTableModel::showsRowsOf()
{
    QFETCH(QString, change);
    QFETCH(bool, shows);
    model->setContents(fluor.get());
    model->refresh(0x87);
    QVERIFY(model->rowCount() > 0);
    KyDocument *document = fluor.get();
    int channels = 0x87;
    const double normalisation = fluor->NormalizationValue(2);
    if (change == QLatin1String("sorted"))
        model->sort(2, Qt::DescendingOrder);
    else if (change == QLatin1String("channels"))
        channels = 0x85;
    else if (change == QLatin1String("document"))
        document = nullptr;
    else if (change == QLatin1String("normalisation"))
        fluor->setNormalization(2, normalisation * 2 + 1);
    QCOMPARE(model->showsRowsOf(document, channels), shows);
    // Puts the normalisation back, so the model again shows the rows of the unchanged document
    // with all channels.
    fluor->setNormalization(2, normalisation);
    QVERIFY(model->showsRowsOf(fluor.get(), 0x87));
}

// Uses its own document, so the edits here never touch the shared one.
void TestKyTableModel::zeroDenominatorsPrintDash()
{
    std::unique_ptr<ProbeMultiDocument> doc = fluorDocument(dir);
    QVERIFY(doc);
    // Lane 3: a total of 0; lane 4: a normalisation value of exactly 0 (its reference band is still
    // "ref"); then a lane frame of no height.
    QVERIFY(doc->BandCount(0, 2) > 0 && doc->BandCount(0, 3) > 1);
    // Lane 3 of channel 0 (index 2) gets a total of 0, so its Lane % reads "-" instead of a
    // division by zero.
    doc->Bands()[0][2].setTotal(0.0);
    doc->setNormalization(3, 0.0);
    model->setContents(doc.get());
    // A single channel, 0, as the lookups by channel 0's name below require.
    model->refresh(0);
    const QString name = doc->ChannelName(0);
    QCOMPARE(model->data(model->index(rowOf(*model, name, 3, 1), 4)).toString(), QStringLiteral("-"));
    QCOMPARE(model->data(model->index(rowOf(*model, name, 4, 1), 5)).toString(), QStringLiteral("ref"));
    QCOMPARE(model->data(model->index(rowOf(*model, name, 4, 2), 5)).toString(), QStringLiteral("-"));
    QVERIFY(!anyNonFinite(*model));

    KyLaneFrame &frame = doc->laneFrame();
    // Moving both bottom corners up to the top corners' height leaves a frame of no height, so
    // LaneHeight is 0 and every Rf must print "-" rather than inf or nan.
    frame.setBottomLeft(QPoint(frame.bottomLeft().x(), frame.topLeft().y()));
    frame.setBottomRight(QPoint(frame.bottomRight().x(), frame.topRight().y()));
    QCOMPARE(doc->LaneHeight(0), 0);
    model->refresh(0x87);
    QVERIFY(model->rowCount() > 0);
    QCOMPARE(column(*model, 7), QStringList(QVector<QString>(model->rowCount(), QStringLiteral("-")).toList()));
    QVERIFY(!anyNonFinite(*model));
    // "-" sorts as 0.
    model->sort(7, Qt::AscendingOrder);
    // Clears the model before doc is destroyed at the end of this case, ahead of cleanup.
    model->setContents(nullptr);
}

// Sorts on "Normalized value" both ways, then checks that rows which tie keep the order of a fresh
// build, and that the channel column sorts as text.
void TestKyTableModel::stableSort()
{
    model->setContents(fluor.get());
    // sorted carries the column and the order as its first two arguments.
    QSignalSpy sorted(model.get(), &KyTableModel::sorted);
    // Descending then ascending on "Normalized value": every "-" and "ref" reads 0, so those rows
    // tie and come back in build order.
    model->sort(5, Qt::DescendingOrder);
    QCOMPARE(sorted.count(), 1);
    QCOMPARE(sorted.at(0).at(0).toInt(), 5);
    QCOMPARE(sorted.at(0).at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
    const QStringList descending = column(*model, 5);
    for (int r = 1; r < descending.size(); ++r)
        QVERIFY(descending.at(r - 1).toDouble() >= descending.at(r).toDouble());
    model->sort(5, Qt::AscendingOrder);
    QStringList zeroRowsNow;
    QStringList zeroRowsBuilt;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->data(model->index(r, 5)).toString().toDouble() == 0.0)
            zeroRowsNow.append(model->data(model->index(r, 0)).toString() + model->data(model->index(r, 1)).toString()
                               + QLatin1Char('/') + model->data(model->index(r, 2)).toString());
    }
    // A second model built from the same document gives the build order to compare against.
    KyTableModel fresh;
    fresh.setContents(fluor.get());
    for (int r = 0; r < fresh.rowCount(); ++r) {
        if (fresh.data(fresh.index(r, 5)).toString().toDouble() == 0.0)
            zeroRowsBuilt.append(fresh.data(fresh.index(r, 0)).toString() + fresh.data(fresh.index(r, 1)).toString()
                                 + QLatin1Char('/') + fresh.data(fresh.index(r, 2)).toString());
    }
    // More than ten tied rows, so the order check has something to test.
    QVERIFY(zeroRowsNow.size() > 10);
    QCOMPARE(zeroRowsNow, zeroRowsBuilt);

    // "Channel" sorts as text.
    model->sort(0, Qt::DescendingOrder);
    const QStringList channels = column(*model, 0);
    for (int r = 1; r < channels.size(); ++r)
        QVERIFY(channels.at(r - 1) >= channels.at(r));
}

// A sort emits one layoutAboutToBeChanged and one layoutChanged and no dataChanged, and a
// persistent index follows its cell: the last row's volume and channel still read together after
// the move.
void TestKyTableModel::sortMovesPicksAndPersistentIndexes()
{
    model->setContents(fluor.get());
    const int last = model->rowCount() - 1;
    const QString lastText = model->data(model->index(last, 3)).toString() + model->data(model->index(last, 0)).toString();
    const QPersistentModelIndex tracked(model->index(last, 3));
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy aboutToLayout(model.get(), &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
    model->sort(0, Qt::DescendingOrder);
    QCOMPARE(aboutToLayout.count(), 1);
    QCOMPARE(layout.count(), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(tracked.isValid());
    QCOMPARE(model->data(tracked).toString() + model->data(tracked.sibling(tracked.row(), 0)).toString(), lastText);
}

// Picks rows through RowSelected: only column 1 acts, and picking a row already picked adds
// nothing, so three calls on column 1 give two picks and two dataChanged signals.
void TestKyTableModel::pickingRows()
{
    model->setContents(fluor.get());
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->RowSelected(model->index(2, 0));
    model->RowSelected(model->index(2, 2));
    QCOMPARE(model->selection().size(), 0);
    QCOMPARE(changed.count(), 0);
    model->RowSelected(model->index(2, 1));
    model->RowSelected(model->index(2, 1));
    model->RowSelected(model->index(0, 1));
    QCOMPARE(model->selection().size(), 2);
    // Kept in ascending order value.
    QVERIFY(model->selection().at(0).orderValue() < model->selection().at(1).orderValue());
    QCOMPARE(changed.count(), 2);
    // Each pick's dataChanged covers its whole row, columns 0 to 7.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model->index(2, 0));
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model->index(2, 7));
    QVERIFY(model->data(model->index(2, 4), KyItemRole::kRole_RowSelected).toBool());
    QVERIFY(!model->data(model->index(1, 4), KyItemRole::kRole_RowSelected).toBool());
    QVERIFY(model->data(model->index(2, 4), Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model->data(model->index(1, 4), Qt::FontRole).value<QFont>().bold());
    // A key built from the row's lane and band, with every other field empty, is selected exactly
    // when row 2 is.
    QVERIFY(model->isSelected(KyBandKey::of(KySelectedRow(QString(), model->data(model->index(2, 1)),
                                                          model->data(model->index(2, 2)), {}, {}, {}, {}, {}, false,
                                                          0))) == model->isRowSelected(2));

    KySelectedModel *picked = model->selectedModel();
    QCOMPARE(picked->rowCount(), 2);
    // The picked model lists picks in ascending order value, here main rows 0 then 2, without the
    // bold font the main table gives picked rows.
    QCOMPARE(picked->data(picked->index(0, 3)), model->data(model->index(0, 3)));
    QCOMPARE(picked->data(picked->index(1, 3)), model->data(model->index(2, 3)));
    QVERIFY(!picked->data(picked->index(0, 3), Qt::FontRole).isValid());

    // The picks follow their bands through a sort and a refresh.
    model->sort(3, Qt::DescendingOrder);
    QCOMPARE(picked->rowCount(), 2);
    int selectedRows = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        selectedRows += model->isRowSelected(r) ? 1 : 0;
    QCOMPARE(selectedRows, 2);
    // A refresh to one channel and back to all rebuilds the rows, and both picks are found again.
    model->refresh(0x81);
    model->refresh(0x87);
    QCOMPARE(picked->rowCount(), 2);

    changed.clear();
    // Like RowSelected, RowDeselected ignores any column but 1.
    model->RowDeselected(model->index(0, 0));
    QCOMPARE(changed.count(), 0);
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->isRowSelected(r))
            model->RowDeselected(model->index(r, 1));
    }
    QCOMPARE(model->selection().size(), 0);
    QCOMPARE(picked->rowCount(), 0);

    // A new document drops the picks.
    model->RowSelected(model->index(0, 1));
    // Setting contents again drops every pick, even for the same document.
    model->setContents(fluor.get());
    QCOMPARE(model->selection().size(), 0);
    QCOMPARE(picked->rowCount(), 0);
}

// The picked model inserts one row per pick; the second pick also sends one dataChanged whose
// bottom-right cell is in its last column, and clearing the selection removes both rows in one
// rowsRemoved.
void TestKyTableModel::selectedModelAnnouncesRowCounts()
{
    model->setContents(fluor.get());
    KySelectedModel *picked = model->selectedModel();
    QSignalSpy inserted(picked, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(picked, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(picked, &QAbstractItemModel::dataChanged);
    model->RowSelected(model->index(0, 1));
    QCOMPARE(inserted.count(), 1);
    model->RowSelected(model->index(1, 1));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(changed.count(), 1);
    // The changed range stays inside the model.
    const QModelIndex bottomRight = changed.at(0).at(1).value<QModelIndex>();
    QVERIFY(bottomRight.isValid());
    QCOMPARE(bottomRight.column(), picked->columnCount() - 1);
    model->setSelection({});
    QCOMPARE(removed.count(), 1);
    QCOMPARE(picked->rowCount(), 0);
}

// InsertData accepts positions 0 to rowCount; with two rows, 3 is past the end and logs the
// expected debug message, and -1 is refused too.
void TestKyTableModel::insertData()
{
    model->setContents(fluor.get());
    KySelectedModel *picked = model->selectedModel();
    const KySelectedRow row(QStringLiteral("Blue"), 1, 1, QStringLiteral("10"), QStringLiteral("1.00"),
                            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("0.1000"), false, 0);
    QVERIFY(picked->InsertData(0, row));
    QVERIFY(picked->InsertData(1, row));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Invalid row select\\.\\( KySelectedModel::InsertData:\\d+ \\)$")));
    QVERIFY(!picked->InsertData(3, row));
    QVERIFY(!picked->InsertData(-1, row));
    QCOMPARE(picked->rowCount(), 2);
}

// Checks the clipboard text in a one-image table: a tab-separated header line, then one line per
// row, each ending in a newline.
void TestKyTableModel::copyStrings()
{
    QTemporaryDir own;
    std::unique_ptr<KyDocument> gel = singleDocument(own, QStringLiteral("gel"));
    QVERIFY(gel);
    model->setContents(gel.get());
    QVERIFY(model->rowCount() > 1);
    // Nothing picked: the whole table.
    model->copyToClipboard();
    const QString all = QApplication::clipboard()->text();
    const QStringList lines = all.split(QLatin1Char('\n'));
    // The final newline leaves an empty last piece after the split, so 5 rows would give 7 pieces.
    QCOMPARE(lines.size(), model->rowCount() + 2);
    QCOMPARE(lines.first(), QStringLiteral("Lane\tBand\tVolume\tLane %\tNormalized value\tMW\tRf"));
    QVERIFY(lines.last().isEmpty());
    QStringList firstRow;
    for (int c = 0; c < 7; ++c)
        firstRow.append(model->data(model->index(0, c)).toString());
    QCOMPARE(lines.at(1), firstRow.join(QLatin1Char('\t')));

    // One picked: only the picked row.
    model->RowSelected(model->index(1, 1));
    model->copyToClipboard();
    QStringList secondRow;
    for (int c = 0; c < 7; ++c)
        secondRow.append(model->data(model->index(1, c)).toString());
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("Lane\tBand\tVolume\tLane %\tNormalized value\tMW\tRf\n") + secondRow.join(QLatin1Char('\t'))
                 + QLatin1Char('\n'));
    model->setContents(nullptr);
}

// Clicking two rows picks them; after a header sort, clearing the view's selection must reach the
// model through Deselected and drop every pick and every row's selected role.
void TestKyTableModel::deselectAllAfterSort()
{
    model->setContents(fluor.get());
    KyTableView view;
    showTable(view);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto click = [&view](int inRow) { clickRow(view, inRow); };
    click(0);
    click(2);
    QCOMPARE(model->selection().size(), 2);
    QCOMPARE(model->selectedModel()->rowCount(), 2);
    // A header sort, then "Deselect all".
    view.sortByColumn(3, Qt::DescendingOrder);
    view.clearSelection();
    QCOMPARE(model->selection().size(), 0);
    QCOMPARE(model->selectedModel()->rowCount(), 0);
    for (int r = 0; r < model->rowCount(); ++r)
        QVERIFY(!model->data(model->index(r, 0), KyItemRole::kRole_RowSelected).toBool());
}

// After a refresh moves the picked row, the view's selection follows it, and a second click on
// that row unpicks it in both models.
void TestKyTableModel::clickPickedRowAfterRefresh()
{
    model->setContents(fluor.get());
    KyTableView view;
    showTable(view);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto click = [&view](int inRow) { clickRow(view, inRow); };
    click(1);
    QCOMPARE(model->selection().size(), 1);
    model->refresh(0x83);
    int pickedRow = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->isRowSelected(r))
            pickedRow = r;
    QVERIFY(pickedRow >= 0);
    QVERIFY(view.selectionModel()->isRowSelected(pickedRow, QModelIndex()));
    click(pickedRow);
    QCOMPARE(model->selection().size(), 0);
    QCOMPARE(model->selectedModel()->rowCount(), 0);
}

// Runs under a QApplication, since the view cases show widgets and the copy cases use the
// clipboard.
KY_TEST_MAIN_WITH(QApplication, TestKyTableModel)
#include "tst_kytablemodel.moc"
