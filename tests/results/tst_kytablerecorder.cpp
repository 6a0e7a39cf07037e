/*
 * Checks that KyTableRecorder, fed a table one band at a time, ends with the same TablePicture
 * that KyPrinter::TableOf makes in one call. It also checks that each RecordBand call adds exactly
 * one band, and that without a table or a model nothing is recorded. Each case drives the recorder
 * with RecordBand until IsDone, then calls TakePicture and compares the result. All tables come
 * from printtables::makeTable with 8 columns, at the PDF report width.
 */
#include "printtables.h"
#include "testmain.h"

#include "results/kyprinter.h"
#include "results/kytablerecorder.h"

#include <QApplication>

#include <memory>

namespace {

// The page width the report prints at, at screen resolution.
int reportWidth()
{
    return KyPrinter(KyPrinter::Output::PdfFile).ReportPageWidth();
}

} // namespace

class TestKyTableRecorder : public QObject
{
    Q_OBJECT

private slots:
    // Band by band, the table is the one TableOf takes at once: the same measures, and the same
    // pixels in any part, across the bands' edges too.
    void bandByBandEqualsAtOnce_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no rows") << 0;
        QTest::newRow("one row") << 1;
        QTest::newRow("a band and a bit") << 30;
        QTest::newRow("a thousand rows") << 1000;
    }
    void bandByBandEqualsAtOnce()
    {
        QFETCH(int, rows);
        const int width = reportWidth();
        std::unique_ptr<KyTableView> whole(printtables::makeTable(rows, 8));
        const KyPrinter::TablePicture expected = KyPrinter::TableOf(whole.get(), width);

        // A second table built from the same arguments, so the recorder and TableOf each lay out a
        // table of their own.
        std::unique_ptr<KyTableView> table(printtables::makeTable(rows, 8));
        KyTableRecorder recorder(table.get(), width);
        const int band = KyPrinter::TablePicture::kBandHeight;
        // Rounds up to whole bands: for a height of 250 and a band of 100, (250 + 99) / 100 gives
        // 3.
        const int bands = (expected.size.height() + band - 1) / band;
        QVERIFY(bands >= 1);
        for (int i = 0; i < bands; ++i) {
            QVERIFY(!recorder.IsDone());
            QVERIFY(recorder.RecordBand());
        }
        QVERIFY(recorder.IsDone());
        // Once done, further calls record nothing and return false.
        QVERIFY(!recorder.RecordBand());
        const KyPrinter::TablePicture picture = recorder.TakePicture();

        QVERIFY(picture.present);
        QCOMPARE(picture.size, expected.size);
        QCOMPARE(picture.rows, rows);
        QCOMPARE(picture.rowHeight, expected.rowHeight);
        QCOMPARE(picture.headerHeight, expected.headerHeight);
        QCOMPARE(picture.frame, expected.frame);
        QCOMPARE(picture.pieces.size(), expected.pieces.size());
        const int height = picture.size.height();
        // Compares the whole picture, its first pixel row and its last pixel row. Pictures taller
        // than two bands plus 40 also compare slices that cross the first band's lower edge and
        // that cover the last band, where band-wise drawing could differ.
        QList<std::pair<int, int>> cuts{{0, height}, {0, 1}, {height - 1, 1}};
        if (height > 2 * band + 40)
            cuts << std::pair{band - 7, 300} << std::pair{band - 1, band + 2} << std::pair{height - band - 5, band + 5};
        for (const auto &[top, cut] : std::as_const(cuts))
            QVERIFY2(picture.slice(top, cut) == expected.slice(top, cut),
                     qPrintable(QStringLiteral("rows %1 .. %2").arg(top).arg(top + cut - 1)));
    }

    // Each call records one band more, and nothing below it.
    void eachBandRecordsItsOwnRows()
    {
        std::unique_ptr<KyTableView> table(printtables::makeTable(200, 8));
        KyTableRecorder recorder(table.get(), reportWidth());
        const int band = KyPrinter::TablePicture::kBandHeight;
        QVERIFY(recorder.RecordBand());
        QVERIFY(recorder.RecordBand());
        QVERIFY(!recorder.IsDone());
        const KyPrinter::TablePicture picture = recorder.TakePicture();
        QVERIFY(!picture.pieces.isEmpty());
        int bottom = 0;
        for (const KyPrinter::TablePicture::Piece &piece : picture.pieces)
            bottom = std::max(bottom, piece.rect.bottom());
        // The pieces reach exactly the last pixel row of the second band, while the next line
        // shows the picture's size is already the full table's height.
        QCOMPARE(bottom, 2 * band - 1);
        QVERIFY(picture.size.height() > 2 * band);
    }

    // Without a table (or a model) there is nothing to record, and no table is printed.
    void noTable()
    {
        KyTableRecorder none(nullptr, reportWidth());
        QVERIFY(none.IsDone());
        QVERIFY(!none.RecordBand());
        QVERIFY(!none.TakePicture().present);

        // A view with no model set.
        KyTableView modelless;
        KyTableRecorder empty(&modelless, reportWidth());
        QVERIFY(empty.IsDone());
        QVERIFY(!empty.RecordBand());
        QVERIFY(!empty.TakePicture().present);
    }
};

KY_TEST_MAIN_WITH(QApplication, TestKyTableRecorder)
#include "tst_kytablerecorder.moc"
