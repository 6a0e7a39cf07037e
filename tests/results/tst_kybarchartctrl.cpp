/*
 * Tests a bar chart control that plots the rows of a selected-rows model. Each bar's category
 * label is built from the row's channel initial, lane and band, and its height from a chosen
 * column. The tests feed the model either through a table's row selection or by inserting rows
 * directly, then read back the axes, the bar sets, the rendered pixels and the axis label texts.
 * initTestCase builds one fluor document in a temporary directory, and every later test reads it,
 * so it must run first.
 */
#include "resultfixtures.h"
#include "testmain.h"

#include "results/kybarchartctrl.h"
#include "results/kychartview.h"
#include "results/kyselectedmodel.h"
#include "results/kytablemodel.h"

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QGraphicsTextItem>

#include <algorithm>

using namespace resultfixtures;

namespace {

// Only channel, lane, band, volume and percent vary between rows; every other field gets the same
// fixed values, so any difference between bars comes from these arguments.
KySelectedRow row(const QString &inChannel, int inLane, int inBand, const QString &inVolume,
                  const QString &inPercent = QStringLiteral("1.00"))
{
    return KySelectedRow(inChannel, inLane, inBand, inVolume, inPercent, QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("0.5000"), false, 0);
}

// Reads the first bar set only and returns an empty list when there is none, so with several sets
// the later ones go unchecked here.
QList<qreal> barValues(const KyBarChartCtrl &inCtrl)
{
    QList<qreal> values;
    const QList<QBarSet *> sets = inCtrl.series()->barSets();
    if (sets.isEmpty())
        return values;
    for (int i = 0; i < sets.first()->count(); ++i)
        values.append(sets.first()->at(i));
    return values;
}

// The value axis's labels as drawn: the texts left of the plot area, top to bottom.
QStringList valueAxisTexts(QChartView &inView)
{
    QList<QGraphicsTextItem *> texts;
    // Keeps visible, non-empty texts whose right edge lies at or left of the plot area's left
    // edge, which leaves the value axis labels and drops category and title texts.
    for (QGraphicsItem *item : inView.scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && !text->toPlainText().isEmpty()
            && text->sceneBoundingRect().right() <= inView.chart()->plotArea().left())
            texts.append(text);
    }
    // Sorting by top edge gives the largest tick first, matching the data rows, for example
    // "4,000,000" down to "0".
    std::sort(texts.begin(), texts.end(), [](const QGraphicsTextItem *a, const QGraphicsTextItem *b) {
        return a->sceneBoundingRect().top() < b->sceneBoundingRect().top();
    });
    QStringList labels;
    for (const QGraphicsTextItem *text : texts)
        labels.append(text->toPlainText());
    return labels;
}

QStringList visible(const QStringList &inLabels)
{
    QStringList shown;
    // The loop takes each label by value because QString::remove changes the string in place.
    for (QString label : inLabels)
        shown.append(label.remove(QChar(0x200B)));
    return shown;
}

} // namespace

class TestKyBarChartCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyModel();
    void picksFromTheTable();
    void labels_data();
    void labels();
    void maximumFromFirstColumnOnly();
    void oneImageLabels();
    void secondModelStillDrives();
    void renderedBarColour();
    void valueAxisLabels_data();
    void valueAxisLabels();
    void nothingToPlot_data();
    void nothingToPlot();

private:
    // Declared before fluor, so it is destroyed after it: members are destroyed in reverse order,
    // and the document goes before its directory.
    QTemporaryDir dir;
    std::unique_ptr<ProbeMultiDocument> fluor;
};

void TestKyBarChartCtrl::initTestCase()
{
    QVERIFY(dir.isValid());
    fluor = fluorDocument(dir);
    QVERIFY(fluor);
}

// Contents are loaded but no row is picked, so the chart must show no categories, a zero axis
// maximum and no bar values.
void TestKyBarChartCtrl::emptyModel()
{
    KyTableModel table;
    QChart chart;
    KyBarChartCtrl ctrl(table.selectedModel(), &chart, 3, 3);
    table.setContents(fluor.get());
    QVERIFY(ctrl.xAxis()->categories().isEmpty());
    QCOMPARE(ctrl.yAxis()->max(), 0.0);
    QCOMPARE(barValues(ctrl).size(), 0);
}

void TestKyBarChartCtrl::picksFromTheTable()
{
    KyTableModel table;
    // Fatal mode fails the test at once if the selected model emits inconsistent change signals
    // while rows are picked.
    QAbstractItemModelTester tester(table.selectedModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QChart chart;
    KyBarChartCtrl ctrl(table.selectedModel(), &chart, 3, 3);
    table.setContents(fluor.get());
    // Picks table rows 0, 3 and 5 through their column-1 cells.
    for (int r : {0, 3, 5})
        table.RowSelected(table.index(r, 1));
    KySelectedModel *picked = table.selectedModel();
    QCOMPARE(picked->rowCount(), 3);
    QStringList expected;
    double maximum = 0.0;
    QList<qreal> volumes;
    for (int r = 0; r < 3; ++r) {
        // The expected label comes from the picked model's own cells, so it follows whatever row
        // order the picks produced.
        expected.append(QStringLiteral("%1-%2-%3")
                            .arg(picked->data(picked->index(r, 0)).toString().left(1),
                                 picked->data(picked->index(r, 1)).toString(), picked->data(picked->index(r, 2)).toString()));
        volumes.append(picked->data(picked->index(r, 3)).toDouble());
        maximum = std::max(maximum, volumes.last());
    }
    QCOMPARE(visible(ctrl.xAxis()->categories()), expected);
    QCOMPARE(barValues(ctrl), volumes);
    // The axis must leave headroom above the tallest bar, at least 5% and at most 2.5 times its
    // value.
    QVERIFY(ctrl.yAxis()->max() >= maximum * 1.05);
    QVERIFY(ctrl.yAxis()->max() <= maximum * 2.5);
    QCOMPARE(ctrl.yAxis()->min(), 0.0);
    // Only the newest series and axes live on the chart.
    QCOMPARE(chart.series().size(), 1);
    // One x axis and one y axis: the axes from earlier rebuilds have been removed.
    QCOMPARE(chart.axes().size(), 2);

    // The lane-percent column; then nothing picked.
    ctrl.setBarSetColumns(4, 4);
    QList<qreal> percents;
    for (int r = 0; r < 3; ++r)
        percents.append(picked->data(picked->index(r, 4)).toDouble());
    QCOMPARE(barValues(ctrl), percents);
    // An empty selection resets the chart to no categories and a zero maximum.
    table.setSelection({});
    QVERIFY(ctrl.xAxis()->categories().isEmpty());
    QCOMPARE(ctrl.yAxis()->max(), 0.0);
}

void TestKyBarChartCtrl::labels_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("distinct initials") << QStringList{"Blue", "Green", "Red"} << QStringList{"B-2-1", "G-2-1", "R-2-1"};
    // Three identical visible labels, yet labels() expects three categories, so the raw strings
    // differ only in characters that visible() strips.
    QTest::newRow("shared initial") << QStringList{"Blue", "Black", "Brown"} << QStringList{"B-2-1", "B-2-1", "B-2-1"};
    // An empty channel gives no initial, and the label starts with the dash.
    QTest::newRow("empty channel name") << QStringList{"", "Red"} << QStringList{"-2-1", "R-2-1"};
}

void TestKyBarChartCtrl::labels()
{
    QFETCH(QStringList, channels);
    QFETCH(QStringList, expected);
    KySelectedModel model;
    model.SetDocument(fluor.get());
    QChart chart;
    KyBarChartCtrl ctrl(&model, &chart, 3, 3);
    for (int i = 0; i < channels.size(); ++i)
        QVERIFY(model.InsertData(i, row(channels.at(i), 2, 1, QString::number(10 * (i + 1)))));
    const QStringList categories = ctrl.xAxis()->categories();
    // The axis keeps one category per bar, each under its own bar, reading as the user expects.
    QCOMPARE(categories.size(), channels.size());
    QCOMPARE(barValues(ctrl).size(), channels.size());
    QCOMPARE(visible(categories), expected);
    // The static helper must return exactly the axis categories, zero-width characters included.
    QCOMPARE(KyBarChartCtrl::categoryLabels(model), categories);
}

void TestKyBarChartCtrl::maximumFromFirstColumnOnly()
{
    KySelectedModel model;
    model.SetDocument(fluor.get());
    QChart chart;
    // Columns 3 to 4 give two bar sets.
    KyBarChartCtrl ctrl(&model, &chart, 3, 4);
    QVERIFY(model.InsertData(0, row(QStringLiteral("Blue"), 1, 1, QStringLiteral("10"), QStringLiteral("900.00"))));
    QVERIFY(model.InsertData(1, row(QStringLiteral("Blue"), 1, 2, QStringLiteral("20"), QStringLiteral("950.00"))));
    QCOMPARE(ctrl.series()->barSets().size(), 2);
    // The maximum follows column 3 (volumes 10 and 20), not column 4 (900 and 950), so it lands
    // between 21 and 100.
    QVERIFY(ctrl.yAxis()->max() >= 21.0);
    QVERIFY(ctrl.yAxis()->max() < 100.0);
    // Text cells count as 0, and a maximum of 0 gets no nice-number ranging.
    KySelectedModel texts;
    texts.SetDocument(fluor.get());
    // Column 5 holds "-" on every row, and shares the chart with the first control.
    KyBarChartCtrl textCtrl(&texts, &chart, 5, 5);
    QVERIFY(texts.InsertData(0, row(QStringLiteral("Blue"), 1, 1, QStringLiteral("10"))));
    QCOMPARE(textCtrl.yAxis()->max(), 0.0);
    QCOMPARE(textCtrl.xAxis()->categories().size(), 1);
}

void TestKyBarChartCtrl::oneImageLabels()
{
    QTemporaryDir own;
    std::unique_ptr<KyDocument> gel = singleDocument(own, QStringLiteral("gel"));
    QVERIFY(gel);
    KySelectedModel model;
    model.SetDocument(gel.get());
    // A single-image document hides the channel column, so labels in this test carry lane and band
    // only.
    QVERIFY(model.HidesChannelColumn());
    QChart chart;
    KyBarChartCtrl ctrl(&model, &chart, 3, 3);
    QVERIFY(model.InsertData(0, row(QString(), 2, 3, QStringLiteral("1234"))));
    // With no channel, the label is just lane-band: "2-3".
    QCOMPARE(ctrl.xAxis()->categories(), QStringList{QStringLiteral("2-3")});
    QCOMPARE(barValues(ctrl), QList<qreal>{1234.0});
}

void TestKyBarChartCtrl::secondModelStillDrives()
{
    KySelectedModel first;
    first.SetDocument(fluor.get());
    KySelectedModel second;
    second.SetDocument(fluor.get());
    QChart chart;
    KyBarChartCtrl ctrl(&first, &chart, 3, 3);
    // Setting the same model twice must still leave exactly one working connection to it.
    ctrl.setModel(&second);
    ctrl.setModel(&second);
    // Rows added to the first model no longer reach the chart once it has been replaced.
    QVERIFY(first.InsertData(0, row(QStringLiteral("Blue"), 1, 1, QStringLiteral("5"))));
    QVERIFY(ctrl.xAxis()->categories().isEmpty());
    second.UpdateRow({row(QStringLiteral("Red"), 4, 2, QStringLiteral("7"))});
    QCOMPARE(visible(ctrl.xAxis()->categories()), QStringList{QStringLiteral("R-4-2")});
    // UpdateRow replaces the rows, so the label changes from band 2 to band 3 rather than a second
    // one appearing.
    second.UpdateRow({row(QStringLiteral("Red"), 4, 3, QStringLiteral("8"))});
    QCOMPARE(visible(ctrl.xAxis()->categories()), QStringList{QStringLiteral("R-4-3")});
}

void TestKyBarChartCtrl::renderedBarColour()
{
    KyTableModel table;
    KyChartView view;
    view.resize(500, 350);
    KyBarChartCtrl ctrl(table.selectedModel(), view.chart(), 3, 3);
    table.setContents(fluor.get());
    table.RowSelected(table.index(1, 1));
    table.RowSelected(table.index(2, 1));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.grab().toImage();
    // Masking to RGB ignores alpha, so only colour decides a match.
    const QRgb bar = KyBarChartCtrl::barColor().rgb() & 0xffffff;
    int barPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            barPixels += (shot.pixel(x, y) & 0xffffff) == bar ? 1 : 0;
    // More than 200 pixels in the exact bar colour shows the bars were actually painted in it.
    QVERIFY2(barPixels > 200, qPrintable(QString::number(barPixels)));
    view.CopyToClipboard();
    // The clipboard image must have the view's size.
    QCOMPARE(QApplication::clipboard()->image().size(), view.size());
}

// Whole-number ticks read without decimals and with grouped thousands; fractional ticks keep the
// decimals they need, the same number on every label.
void TestKyBarChartCtrl::valueAxisLabels_data()
{
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QStringList>("labels");
    // The largest volume, 3,000,000, is ranged up to 4,000,000 with whole-million steps.
    QTest::newRow("millions") << QStringList{"3000000", "1250000"}
                              << QStringList{"4,000,000", "3,000,000", "2,000,000", "1,000,000", "0"};
    // A maximum of 30.25 is ranged up to 40 in steps of 10, and whole ticks drop their decimals.
    QTest::newRow("tens") << QStringList{"12.5", "30.25"} << QStringList{"40", "30", "20", "10", "0"};
    // A maximum of 1.2 is ranged up to 1.5 in steps of 0.5, so every label keeps one decimal,
    // "1.0" and "0.0" included.
    QTest::newRow("halves") << QStringList{"0.6", "1.2"} << QStringList{"1.5", "1.0", "0.5", "0.0"};
}

void TestKyBarChartCtrl::valueAxisLabels()
{
    QFETCH(QStringList, volumes);
    QFETCH(QStringList, labels);
    KySelectedModel model;
    model.SetDocument(fluor.get());
    KyChartView view;
    view.resize(500, 350);
    KyBarChartCtrl ctrl(&model, view.chart(), 3, 3);
    for (int i = 0; i < volumes.size(); ++i)
        QVERIFY(model.InsertData(i, row(QStringLiteral("Blue"), 1, i + 1, volumes.at(i))));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The labels exist only after the shown view has laid itself out, so the comparison retries.
    // Joining the lists puts the whole list in a failure message.
    QTRY_COMPARE(valueAxisTexts(view).join(QLatin1String(" | ")), labels.join(QLatin1String(" | ")));
}

// Nothing picked leaves the chart blank; picks without a value to plot say so in words, where
// an axis without numbers over bars of height 0 stood. No axis and no stray dot either way.
void TestKyBarChartCtrl::nothingToPlot_data()
{
    QTest::addColumn<QStringList>("volumes");
    // barsFirst draws real bars before the row's values arrive; noted says whether the no-values
    // message must show.
    QTest::addColumn<bool>("barsFirst");
    QTest::addColumn<bool>("noted");
    QTest::newRow("no picks") << QStringList{} << false << false;
    QTest::newRow("no picks any more") << QStringList{} << true << false;
    QTest::newRow("dashes only") << QStringList{"-", "-"} << false << true;
    QTest::newRow("dashes after bars") << QStringList{"-", "-"} << true << true;
    // A text value and a dash have no number to plot, just like dashes alone.
    QTest::newRow("reference and dash") << QStringList{"ref", "-"} << false << true;
    // Zeros are numbers but still count as nothing to plot.
    QTest::newRow("zeros") << QStringList{"0", "0.00"} << true << true;
}

void TestKyBarChartCtrl::nothingToPlot()
{
    QFETCH(QStringList, volumes);
    QFETCH(bool, barsFirst);
    QFETCH(bool, noted);
    KySelectedModel model;
    model.SetDocument(fluor.get());
    KyChartView view;
    view.resize(500, 350);
    // As the summary step sets its chart up.
    view.chart()->setMargins(QMargins(5, 5, 5, 5));
    view.chart()->legend()->hide();
    view.chart()->setAnimationOptions(QChart::NoAnimation);
    KyBarChartCtrl ctrl(&model, view.chart(), 3, 3);
    if (barsFirst) {
        // The note and the hidden axes take the place of the bars.
        QVERIFY(model.InsertData(0, row(QStringLiteral("Blue"), 1, 1, QStringLiteral("40"))));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // An empty update clears the bars again before the row's own values go in.
        model.UpdateRow({});
    }
    for (int i = 0; i < volumes.size(); ++i)
        QVERIFY(model.InsertData(i, row(QStringLiteral("Blue"), 1, i + 1, volumes.at(i))));
    // As the summary table's rebuild hands the model over again.
    ctrl.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    if (noted) {
        QGraphicsTextItem *message = ctrl.messageItem();
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->toPlainText(), KyBarChartCtrl::noValuesText());
    } else {
        QVERIFY(!ctrl.messageItem() || !ctrl.messageItem()->isVisible());
    }
    // What the chart draws over its plot area and a little around it: the note in the middle,
    // nothing else.
    const auto drawn = [&view, &ctrl] {
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QChart *chart = view.chart();
        // The chart's rounded frame, grey at its corners, stays out.
        const QRect inside = view.mapFromScene(chart->mapToScene(chart->plotArea())).boundingRect().adjusted(-8, -8, 8, 8)
                             & view.rect().adjusted(12, 12, -12, -12);
        QRect note;
        if (ctrl.messageItem() && ctrl.messageItem()->isVisible())
            note = view.mapFromScene(ctrl.messageItem()->sceneBoundingRect()).boundingRect();
        int inked = 0;
        QStringList stray;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                // Pixels lighter than grey 240 count as background.
                if (qGray(shot.pixel(x, y)) > 240)
                    continue;
                // Dark pixels inside the message count as ink; up to five outside it are listed as
                // strays.
                if (note.contains(x, y))
                    ++inked;
                else if (stray.size() < 5)
                    stray << QStringLiteral("(%1,%2)").arg(x).arg(y);
            }
        }
        // An absent message counts as centred; otherwise its centre must lie within 2 px of the
        // region's centre.
        const bool centred = note.isEmpty()
                             || (std::abs(note.center().x() - inside.center().x()) <= 2
                                 && std::abs(note.center().y() - inside.center().y()) <= 2);
        // Returns one string, so QTRY_COMPARE can retry until the drawing settles and print the
        // whole state if it fails.
        return QStringLiteral("stray [%1], note %2, centred %3")
            .arg(stray.join(QLatin1Char(' ')), inked > 20 ? QStringLiteral("drawn") : QStringLiteral("none"),
                 centred ? QStringLiteral("yes") : QStringLiteral("no"));
    };
    QTRY_COMPARE(drawn(), QStringLiteral("stray [], note %1, centred yes").arg(noted ? "drawn" : "none"));
    // No value axis label may be left of the plot area in any of these cases.
    QCOMPARE(valueAxisTexts(view), QStringList());
}

// Widgets are shown and the clipboard is used, so the test runs under a QApplication.
KY_TEST_MAIN_WITH(QApplication, TestKyBarChartCtrl)
#include "tst_kybarchartctrl.moc"
