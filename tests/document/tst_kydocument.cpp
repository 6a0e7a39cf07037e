// The document model: construction and flags, image access, geometry, names and file-name rules,
// size estimate, comment, rotation and the base behaviour of the virtual interface.

#include "testdocument.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace kytest;

namespace {

ImageFile namedImage(const QString &inFilePath, const QString &inDateTime = QString(), int inWidth = 40,
                     int inHeight = 30)
{
    ImageFile image = uniformImage(inWidth, inHeight, 1000);
    image.SetTag(KyItemName::FilePath, inFilePath);
    // The date tag is set only when one is given, so the file-name pattern rows see nothing but
    // the path, while the names rows also carry a capture date.
    if (!inDateTime.isEmpty())
        image.SetTag(KyItemName::DateTime, inDateTime);
    return image;
}

} // namespace

// Each slot is a Qt Test function; a slot ending in _data adds the rows, and the slot of the same
// name runs once per row, reading columns with QFETCH and comparing against them with QTEST.
class TestKyDocument : public QObject
{
    Q_OBJECT

private slots:
    void constructionFlags_data();
    void constructionFlags();
    void settingsAtConstruction();
    void dirtyAndAnalysisSignals();
    void openedDocumentFlags();
    void imageAccess();
    void millimetres_data();
    void millimetres();
    void dotsPerMeter_data();
    void dotsPerMeter();
    void estimatedFileSize_data();
    void estimatedFileSize();
    void fileNamePattern_data();
    void fileNamePattern();
    void names_data();
    void names();
    void splitNamesOfFirstImage_data();
    void splitNamesOfFirstImage();
    void isStoredAt();
    void saveInPlace();
    void comment();
    void commentThroughFiles_data();
    void commentThroughFiles();
    void metadataQueries();
    void rotation();
    void rotationSignalsDirtyOnce();
    void destructionSendsNothing();
    void baseVirtualBehaviour();
    void cachedIntensityTable();
    void resetAndAutoRange();
};

// New captures start dirty, with kind 1 and a selection of (-1, -1, -1, -1). Opened documents
// start clean, with kind 2, the parameter flag set and a null selection. The base path drops a
// lower-case ".tif" but keeps ".TIF" as it is.
void TestKyDocument::constructionFlags_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("parameterChanged");
    QTest::addColumn<QRect>("selection");

    QTest::newRow("new capture") << false << QString() << QString() << true << 1 << false << QRect(-1, -1, -1, -1);
    QTest::newRow("opened folder") << true << "/c/A" << "/c/A" << false << 2 << true << QRect();
    QTest::newRow("opened .tif path") << true << "/c/A_Ch.tif" << "/c/A_Ch" << false << 2 << true << QRect();
    QTest::newRow("opened .TIF path keeps it") << true << "/c/A.TIF" << "/c/A.TIF" << false << 2 << true << QRect();
}

void TestKyDocument::constructionFlags()
{
    QFETCH(bool, opened);
    QFETCH(QString, path);
    // Opened rows use the path constructor with no images and new rows use the default
    // constructor; the scoped pointer deletes either at the end of the row.
    QScopedPointer<TestDocument> doc(opened ? new TestDocument(path, {}) : new TestDocument());
    QTEST(doc->IsDirty(), "dirty");
    QTEST(doc->kind(), "kind");
    QCOMPARE(doc->IsOpenedDocument(), opened);
    QTEST(doc->IsParameterChanged(), "parameterChanged");
    QTEST(doc->SelectionRect(), "selection");
    QTEST(doc->basePath(), "basePath");
    QVERIFY(!doc->IsDisplayChanged());
    QVERIFY(doc->IsHighlight());
    QVERIFY(!doc->IsAnalysisChanged());
    QVERIFY(!doc->IsAnalysisCurrent());
    QVERIFY(!doc->HasLaneTemplate());
    QVERIFY(!doc->HasAnalysis());
    QVERIFY(!doc->HasBands());
    QCOMPARE(doc->MWStandardChannel(), -1);
    QCOMPARE(doc->MWStandardLane(), -1);
    QCOMPARE(doc->splitMode(), 0);
    // The histogram image has a fixed 258 × 200 RGB32 size even with no image loaded.
    QCOMPARE(doc->HistogramImage().size(), QSize(258, 200));
    QCOMPARE(doc->HistogramImage().format(), QImage::Format_RGB32);
    int method = -1;
    int radius = -1;
    // Both out-parameters start at -1 so the test can tell that BackgroundParameters wrote them;
    // the defaults are method 0 and radius 20.
    doc->BackgroundParameters(method, radius);
    QCOMPARE(method, 0);
    QCOMPARE(radius, 20);
    QCOMPARE(doc->MWCurveType(), 0);
}

void TestKyDocument::settingsAtConstruction()
{
    // The settings are in place while both documents below are built, so the new capture reads
    // radius 35 and curve type 1 from them.
    ScopedAnalysisSettings settings({{"BG_RollingBallRadius", 35}, {"MWCurveType", 1}});
    TestDocument created;
    int method = -1;
    int radius = -1;
    created.BackgroundParameters(method, radius);
    QCOMPARE(radius, 35);
    QCOMPARE(created.MWCurveType(), 1);

    // An opened capture takes its curve type from its own items: without "MWStandardLane" it is
    // linear, whatever the setting.
    TestDocument opened(QStringLiteral("/c/A"), {uniformImage(40, 30, 1000)});
    QCOMPARE(opened.MWCurveType(), 0);
    QVERIFY(!opened.IsDirty());
    // Unlike the curve type, the rolling-ball radius of an opened capture still comes from the
    // settings.
    opened.BackgroundParameters(method, radius);
    QCOMPARE(radius, 35);
}

void TestKyDocument::dirtyAndAnalysisSignals()
{
    // A document built from images alone is a new capture, so it starts dirty.
    TestDocument doc({uniformImage(40, 30, 1000)});
    QSignalSpy dirty(&doc, &KyDocument::DirtyStateChanged);
    QSignalSpy analysis(&doc, &KyDocument::AnalysisChanged);

    // DirtyStateChanged fires only on a real change, so setting the flag it already has sends
    // nothing.
    doc.SetDirty(true); // already dirty
    QCOMPARE(dirty.count(), 0);
    QVERIFY(doc.SetDisplayRange(0, 100, 200));
    QVERIFY(doc.IsDisplayChanged());
    // Clearing the dirty flag also clears the display-changed flag set by SetDisplayRange just
    // above.
    doc.SetDirty(false);
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(dirty.at(0).at(0).toBool(), false);
    QVERIFY(!doc.IsDisplayChanged());
    doc.SetDirty(false);
    QCOMPARE(dirty.count(), 1);
    doc.SetDirty(true);
    QCOMPARE(dirty.count(), 2);
    QCOMPARE(dirty.at(1).at(0).toBool(), true);

    // AnalysisChanged fires only on the first switch to true. Setting it true again sends nothing,
    // and setting it false sends nothing either but makes the analysis current.
    doc.SetAnalysisChanged(true);
    QCOMPARE(analysis.count(), 1);
    QVERIFY(doc.IsAnalysisChanged());
    QVERIFY(!doc.IsAnalysisCurrent());
    doc.SetAnalysisChanged(true);
    QCOMPARE(analysis.count(), 1);
    doc.SetAnalysisChanged(false);
    QCOMPARE(analysis.count(), 1);
    QVERIFY(doc.IsAnalysisCurrent());
}

void TestKyDocument::openedDocumentFlags()
{
    // A capture whose stored analysis has lanes, a background and a standard lane: the open
    // measures the bands it read, so the analysis is current, and nothing is left unsaved.
    ImageFile image = gelImage(80, 60, 3, 7);
    // These tags store lanes, a band, a background method and a standard lane in the image, as a
    // saved analysis would.
    image.SetTag(KyItemName::Lane, QStringLiteral("3,0.7,10,10,70,10,10,50,70,50"));
    image.SetTag(KyItemName::Band, QStringLiteral("Fine,#1,5,10,15,0,"));
    image.SetTag(KyItemName::Background, QStringLiteral("Rolling ball,5"));
    image.SetTag(KyItemName::MWStandardLane, QStringLiteral("0,0,1"));
    TestDocument opened(QStringLiteral("/c/A"), {image});
    QVERIFY(!opened.IsDirty());
    QVERIFY(!opened.IsDisplayChanged());
    QVERIFY(!opened.IsParameterChanged());
    QVERIFY(!opened.IsAnalysisChanged());
    QVERIFY(opened.IsAnalysisCurrent());
    QVERIFY(opened.HasAnalysis());
    QVERIFY(opened.HasBands());
    // A positive band volume shows the open measured the stored band, not just read it.
    QVERIFY(opened.Band(0, 0, 0).volume() > 0.0);
    QVERIFY(opened.HasBackground());
    // The curve type 1 comes from the stored standard lane; in settingsAtConstruction an opened
    // image without one gets 0.
    QCOMPARE(opened.MWCurveType(), 1);

    // Without stored lanes nothing of the analysis is marked.
    TestDocument plain(QStringLiteral("/c/B"), {uniformImage(40, 30, 1000)});
    QVERIFY(!plain.IsAnalysisChanged());
    QVERIFY(!plain.HasAnalysis());
    // With an image but no stored lanes the parameter flag is clear, while the image-less opened
    // rows of constructionFlags expect it set.
    QVERIFY(plain.IsParameterChanged() == false);
}

void TestKyDocument::imageAccess()
{
    const ImageFile a = uniformImage(40, 30, 1);
    const ImageFile b = uniformImage(50, 20, 2);
    // Index 0 holds a default, invalid ImageFile, so three entries hold two valid images and the
    // first valid one is at index 1.
    TestDocument doc({ImageFile(), a, b});
    const KyDocument &view = doc;
    QCOMPARE(doc.ImageCount(), 3);
    QCOMPARE(doc.ValidImageCount(), 2);
    QVERIFY(!doc.IsSingleImage());
    QCOMPARE(doc.FirstValidImage(), view.Image(1));
    // Width, height and pixel size come from the first valid image, here 40 × 30 at the helper's
    // default pixel size of 30.
    QCOMPARE(doc.ImageWidth(), 40);
    QCOMPARE(doc.ImageHeight(), 30);
    QCOMPARE(doc.PixelSize(), 30.0);
    // The const overload returns null for -1, 3 and 65520 alike.
    QVERIFY(view.Image(-1) == nullptr);
    QVERIFY(view.Image(3) == nullptr);
    QVERIFY(view.Image(65520) == nullptr);
    // The non-const overload maps 65520 to the last image, index 2, yet returns null for 65519.
    QCOMPARE(doc.Image(65520), &doc.images()[2]);
    QVERIFY(doc.Image(65519) == nullptr);

    // With no images, every size query gives zero and every pointer or path query gives null or
    // empty.
    TestDocument empty;
    QVERIFY(empty.Image(65520) == nullptr);
    QVERIFY(empty.FirstValidImage() == nullptr);
    QCOMPARE(empty.ImageWidth(), 0);
    QCOMPARE(empty.PixelSize(), 0.0);
    QCOMPARE(empty.FilePathOfFirstImage(), QString());

    // Only one of the two entries is valid, so this counts as a single image.
    TestDocument single({ImageFile(), a});
    QVERIFY(single.IsSingleImage());
}

// Pixels are mm × 1000 / pixel size, truncated toward zero. For example 2 mm at 30 µm is 66.67,
// giving 66, and 20 mm at 40.4 µm is 495.05, giving 495. A zero pixel size or NaN gives 0, and
// huge values clamp to the int limits.
void TestKyDocument::millimetres_data()
{
    QTest::addColumn<double>("pixelSize");
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("pixels");

    QTest::newRow("pixel size 0") << 0.0 << 2.0 << 0;
    QTest::newRow("30 um, 2 mm: 66.67 truncated") << 30.0 << 2.0 << 66;
    QTest::newRow("30 um, -2 mm: toward zero") << 30.0 << -2.0 << -66;
    QTest::newRow("40.4 um, 20 mm") << 40.4 << 20.0 << 495;
    QTest::newRow("absurd radius saturates") << 30.0 << 1e12 << std::numeric_limits<int>::max();
    QTest::newRow("absurd negative saturates") << 30.0 << -1e12 << std::numeric_limits<int>::min();
    QTest::newRow("not a number") << 30.0 << std::nan("") << 0;
}

void TestKyDocument::millimetres()
{
    QFETCH(double, pixelSize);
    QFETCH(double, mm);
    TestDocument doc({uniformImage(10, 10, 0, pixelSize)});
    QTEST(doc.MillimetresToPixels(mm), "pixels");
    // The reverse direction is pixels × pixel size / 1000, so 1000 pixels at 30 µm give 30 mm.
    QCOMPARE(doc.PixelsToMillimetres(1000), 1000 * pixelSize / 1000.0);
}

void TestKyDocument::dotsPerMeter_data()
{
    QTest::addColumn<double>("pixelSize");
    QTest::addColumn<int>("dots");
    // Dots per metre are 1e6 / pixel size, truncated: 1e6 / 30 = 33333.3 gives 33333, and 1e6 /
    // 40.4 = 24752.5 gives 24752. A pixel size of zero or below, or no image at all, gives 0.
    QTest::newRow("30 um") << 30.0 << 33333;
    QTest::newRow("40.4 um") << 40.4 << 24752;
    QTest::newRow("0: no resolution") << 0.0 << 0;
    QTest::newRow("negative: none") << -5.0 << 0;
}

void TestKyDocument::dotsPerMeter()
{
    QFETCH(double, pixelSize);
    TestDocument doc({uniformImage(10, 10, 0, pixelSize)});
    QTEST(doc.DotsPerMeter(), "dots");
    TestDocument empty;
    QCOMPARE(empty.DotsPerMeter(), 0);
}

void TestKyDocument::estimatedFileSize_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("splitMode");
    QTest::addColumn<bool>("analysis");
    QTest::addColumn<int>("bytes");

    // For a 1000 × 800 image, 1600000 equals 1000 × 800 × 2 bytes. The halves and upper/lower
    // splits add 1000 to the whole-image figure and the centre adds nothing. The three-image row
    // is exactly three times one image's halves-with-analysis total.
    QTest::newRow("one, whole") << 1 << 0 << false << 1600000 + 820600;
    QTest::newRow("one, quarters, analysis") << 1 << 3 << true << 2678600;
    QTest::newRow("one, halves") << 1 << 1 << false << 1600000 + 820600 + 1000;
    QTest::newRow("one, upper and lower") << 1 << 2 << false << 1600000 + 820600 + 1000;
    QTest::newRow("one, centre") << 1 << 4 << false << 1600000 + 820600;
    QTest::newRow("three, halves, analysis") << 3 << 1 << true << 3 * (1600000 + 820600 + 1000 + 256000);
}

void TestKyDocument::estimatedFileSize()
{
    QFETCH(int, images);
    QFETCH(int, splitMode);
    QFETCH(bool, analysis);
    // All images are copies of the same 1000 × 800 image, so the estimate should scale linearly
    // with the count.
    TestDocument doc(QVector<ImageFile>(images, uniformImage(1000, 800, 5000)));
    doc.setSplitMode(splitMode);
    if (analysis) {
        // Default lanes followed by profile extraction give the document an analysis, which the
        // estimate then includes.
        doc.SetDefaultLanes(2, 0.5);
        doc.ExtractLaneProfiles();
        QVERIFY(doc.HasAnalysis());
    }
    QTEST(doc.EstimatedFileSize(), "bytes");
}

void TestKyDocument::fileNamePattern_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<QString>("sample");

    // A matching name is an optional sample name and a blank, then a date and time with any
    // separator, then an optional -NN-N or two-letter suffix, then _Ch, _Co or _Fl with an
    // optional known colour, and then the extension.
    QTest::newRow("chemiluminescence") << "/d/2021.03.04_10.11.12_Ch.tif" << true << QString();
    QTest::newRow("colorimetric") << "/d/2021.03.04_10.11.12_Co.tif" << true << QString();
    QTest::newRow("fluorescence") << "/d/2021.03.04_10.11.12_Fl.tif" << true << QString();
    QTest::newRow("fluorescence colour") << "/d/2021.03.04_10.11.12_Fl-Green.tif" << true << QString();
    QTest::newRow("with sample name") << "/d/Gel one 2021.03.04_10.11.12_Ch.tif" << true << "Gel one";
    QTest::newRow("numbered") << "/d/2021.03.04_10.11.12-12-3_Ch.tif" << true << QString();
    QTest::newRow("lettered") << "/d/2021.03.04_10.11.12-Sb_Ch.tif" << true << QString();
    QTest::newRow("any separator") << "/d/2021-03-04_10:11:12_Ch.tif" << true << QString();
    // Each failing row breaks one part of the pattern: a three-digit number, a second capital
    // letter, a lower-case kind, an unknown colour, a sample name with no blank, or trailing text.
    QTest::newRow("three digit number") << "/d/2021.03.04_10.11.12-123_Ch.tif" << false << QString();
    QTest::newRow("capital letter") << "/d/2021.03.04_10.11.12-SB_Ch.tif" << false << QString();
    QTest::newRow("lower-case kind") << "/d/2021.03.04_10.11.12_ch.tif" << false << QString();
    QTest::newRow("unknown colour") << "/d/2021.03.04_10.11.12_Fl-Pink.tif" << false << QString();
    QTest::newRow("sample without blank") << "/d/Gel2021.03.04_10.11.12_Ch.tif" << false << QString();
    QTest::newRow("trailing text") << "/d/2021.03.04_10.11.12_Ch-x.tif" << false << QString();
    // Without ".tif" the name is cut at its last dot, which falls inside the time, so the rest no
    // longer matches.
    QTest::newRow("no extension: cut at the last dot") << "/d/2021.03.04_10.11.12_Ch" << false << QString();
    QTest::newRow("plain name") << "/d/gel.tif" << false << QString();
    QTest::newRow("no image") << QString() << false << QString();
}

void TestKyDocument::fileNamePattern()
{
    QFETCH(QString, path);
    // The empty-path row builds a document with no images, so neither query has a first image to
    // look at.
    TestDocument doc(path.isEmpty() ? QVector<ImageFile>{} : QVector<ImageFile>{namedImage(path)});
    QTEST(doc.FollowsFileNamePattern(), "follows");
    QTEST(doc.SampleNameFromFileName(), "sample");
}

void TestKyDocument::names_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<int>("splitMode");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QStringList>("saveNames");

    const QString capture = QStringLiteral("/d/Gel 2021.03.04_10.11.12/Gel 2021.03.04_10.11.12_Ch.tif");
    // Opened captures with an instrument-style name drop the sample part ("Gel") and keep the date
    // and time, and a prefix is put in front with a blank. Split modes 1 and 3 number the parts -1
    // to -2 and -1 to -4 before the kind, mode 4 gives one name, and an unknown mode gives none.
    QTest::newRow("opened, instrument name") << true << capture << 0 << QString() << "2021.03.04_10.11.12"
                                             << QStringList{"2021.03.04_10.11.12_Ch"};
    QTest::newRow("opened, prefix") << true << capture << 0 << "New" << "New 2021.03.04_10.11.12"
                                    << QStringList{"New 2021.03.04_10.11.12_Ch"};
    QTest::newRow("opened, halves") << true << capture << 1 << QString() << "2021.03.04_10.11.12"
                                    << QStringList{"2021.03.04_10.11.12-1_Ch", "2021.03.04_10.11.12-2_Ch"};
    QTest::newRow("opened, quarters")
        << true << capture << 3 << QString() << "2021.03.04_10.11.12"
        << QStringList{"2021.03.04_10.11.12-1_Ch", "2021.03.04_10.11.12-2_Ch", "2021.03.04_10.11.12-3_Ch",
                       "2021.03.04_10.11.12-4_Ch"};
    QTest::newRow("opened, centre") << true << capture << 4 << QString() << "2021.03.04_10.11.12"
                                    << QStringList{"2021.03.04_10.11.12_Ch"};
    QTest::newRow("opened, unknown split mode") << true << capture << 7 << QString() << "2021.03.04_10.11.12"
                                                << QStringList{};
    // A name that does not follow the pattern is kept whole, both as the base name and as the only
    // save name.
    QTest::newRow("opened, foreign name") << true << "/d/my gel/my gel.tif" << 0 << QString() << "my gel"
                                          << QStringList{"my gel"};
    // A new capture gets the same date-based names, and with mode 2 and prefix "S" it gets two
    // numbered names.
    QTest::newRow("new capture") << false << "/d/x/2021.03.04_10.11.12_Ch.tif" << 0 << QString()
                                 << "2021.03.04_10.11.12" << QStringList{"2021.03.04_10.11.12_Ch"};
    QTest::newRow("new capture, prefix") << false << "/d/x/2021.03.04_10.11.12_Ch.tif" << 2 << "S"
                                         << "S 2021.03.04_10.11.12"
                                         << QStringList{"S 2021.03.04_10.11.12-1_Ch", "S 2021.03.04_10.11.12-2_Ch"};
}

void TestKyDocument::names()
{
    QFETCH(bool, opened);
    QFETCH(QString, filePath);
    QFETCH(int, splitMode);
    QFETCH(QString, prefix);
    const ImageFile image = namedImage(filePath, QStringLiteral("2021:03:04 10:11:12"));
    // An opened capture's base path is its first file's path (".tif" is cut).
    QScopedPointer<TestDocument> doc(opened ? new TestDocument(filePath, {image}) : new TestDocument({image}));
    doc->setSplitMode(splitMode);
    QTEST(doc->BaseName(prefix), "baseName");
    QTEST(doc->SaveFileNames(prefix), "saveNames");
}

void TestKyDocument::splitNamesOfFirstImage_data()
{
    QTest::addColumn<int>("splitMode");
    QTest::addColumn<QStringList>("names");
    // The result always has four entries: the used parts get "-n" before the kind and keep ".tif",
    // and the unused ones are empty.
    QTest::newRow("whole") << 0 << QStringList{"A_B_Ch.tif", "", "", ""};
    QTest::newRow("halves") << 1 << QStringList{"A_B-1_Ch.tif", "A_B-2_Ch.tif", "", ""};
    QTest::newRow("quarters") << 3 << QStringList{"A_B-1_Ch.tif", "A_B-2_Ch.tif", "A_B-3_Ch.tif", "A_B-4_Ch.tif"};
    QTest::newRow("centre") << 4 << QStringList{"A_B_Ch.tif", "", "", ""};
}

void TestKyDocument::splitNamesOfFirstImage()
{
    QFETCH(int, splitMode);
    TestDocument doc({namedImage(QStringLiteral("/d/A_B_Ch.tif"))});
    doc.setSplitMode(splitMode);
    QTEST(doc.SplitNamesOfFirstImage(), "names");
}

void TestKyDocument::isStoredAt()
{
    const QString path = QStringLiteral("/d/2021.03.04_10.11.12/2021.03.04_10.11.12_Ch.tif");
    TestDocument doc(QStringLiteral("/d/2021.03.04_10.11.12/2021.03.04_10.11.12_Ch"), {namedImage(path)});
    // The folder holding the capture matches, and so does the same folder written with a capital
    // drive letter and a trailing slash.
    QVERIFY(doc.IsStoredAt(QStringLiteral("/d/2021.03.04_10.11.12"), QString()));
    QVERIFY(doc.IsStoredAt(QStringLiteral("/D/2021.03.04_10.11.12/"), QString()));
    QVERIFY(!doc.IsStoredAt(QStringLiteral("/e"), QString()));
    // A document without images is never stored at any folder.
    TestDocument empty(QStringLiteral("/d/x"), {});
    QVERIFY(!empty.IsStoredAt(QStringLiteral("/d"), QString()));
}

void TestKyDocument::saveInPlace()
{
    TestDocument opened(QStringLiteral("/d/cap"), {namedImage(QStringLiteral("/d/cap/cap_Ch.tif"))});
    // With writeFiles off, the test document only records where it would save, in savedAsPath,
    // savedFolder and savedName.
    opened.writeFiles = false;
    // The opened capture saves to its base path "/d/cap/cap_Ch" and returns -13 with these
    // arguments.
    QCOMPARE(opened.SaveInPlace(true, true, false), -13);
    QCOMPARE(opened.savedAsPath, QStringLiteral("/d/cap/cap_Ch"));

    TestDocument created({namedImage(QStringLiteral("/img/Gel 2021.03.04_10.11.12/Gel 2021.03.04_10.11.12_Ch.tif"),
                                     QStringLiteral("2021:03:04 10:11:12"))});
    created.writeFiles = false;
    // The new capture saves into the parent of its capture folder, under the sample name "Gel", as
    // a path named like the capture folder.
    created.SaveInPlace(true, false, true);
    QCOMPARE(created.savedFolder, QStringLiteral("/img"));
    QCOMPARE(created.savedName, QStringLiteral("Gel"));
    QCOMPARE(created.savedAsPath, QStringLiteral("/img/Gel 2021.03.04_10.11.12"));
}

void TestKyDocument::comment()
{
    // Index 1 is an invalid image between two valid ones; the comment still reaches index 2.
    TestDocument doc(QStringLiteral("/c/A"), {uniformImage(10, 10, 0), ImageFile(), uniformImage(10, 10, 0)});
    QSignalSpy dirty(&doc, &KyDocument::DirtyStateChanged);
    QCOMPARE(doc.Comment(), QString());
    // Setting an empty comment on a document that has none is no change, so DirtyStateChanged
    // stays silent.
    doc.SetComment(QString());
    QCOMPARE(dirty.count(), 0);
    doc.SetComment(QStringLiteral("blot 3"));
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(doc.Comment(), QStringLiteral("blot 3"));
    QCOMPARE(doc.images().at(2).Comment(), QStringLiteral("blot 3"));
    doc.SetDirty(false);
    // Repeating the current text leaves a clean document clean.
    doc.SetComment(QStringLiteral("blot 3"));
    QVERIFY(!doc.IsDirty());
}

void TestKyDocument::commentThroughFiles_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("readBack"); // from the saved images

    // Accepted rows are text Latin-1 can hold. Refused rows keep "kept" both in memory and in the
    // saved files.
    QTest::newRow("ASCII") << "blot 3" << true << "blot 3";
    QTest::newRow("Latin-1") << QString("Gel 7 \u00b5g \u00fc") << true << QString("Gel 7 \u00b5g \u00fc");
    // As one line, as every item; the reader makes runs of blanks single.
    QTest::newRow("line breaks") << "a\r\nb\nc" << true << "a b c";
    QTest::newRow("euro sign") << QString("Gel \u20ac") << false << "kept";
    QTest::newRow("CJK") << QString("\u30b2\u30eb") << false << "kept";
    QTest::newRow("beyond the basic plane") << QString("Gel ") + QString::fromUcs4(U"\U0001F9EA") << false << "kept";
}

// The images carry the comment as Latin-1: what they cannot hold is refused where it is set, never
// written as "?".
void TestKyDocument::commentThroughFiles()
{
    QFETCH(QString, comment);
    QFETCH(bool, accepted);
    QFETCH(QString, readBack);
    // The temporary folder and the files saved into it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("c"));
    TestDocument doc({uniformImage(10, 10, 0), uniformImage(10, 10, 0)});
    // "kept" is set first and the flag cleared, so a refused comment can be seen to leave both the
    // old text and a clean document.
    QVERIFY(doc.SetComment(QStringLiteral("kept")));
    doc.SetDirty(false);
    QCOMPARE(doc.SetComment(comment), accepted);
    QCOMPARE(doc.IsDirty(), accepted);
    QCOMPARE(doc.Comment(), accepted ? comment : QStringLiteral("kept"));
    QCOMPARE(doc.images().at(1).Comment(), doc.Comment());

    // SaveAs returns 0 on success; the two images are then read back from the same base into a new
    // document owned by back.
    QCOMPARE(doc.SaveAs(base), 0);
    std::unique_ptr<TestDocument> back(TestDocument::open(base, 2));
    QCOMPARE(back->Comment(), readBack);
    QCOMPARE(back->images().at(1).Comment(), readBack);
}

void TestKyDocument::metadataQueries()
{
    ImageFile image = uniformImage(10, 10, 0);
    image.SetTags({{QStringLiteral("Exposure time"), QStringLiteral("1 min 2.5 s")},
                   {KyItemName::ImageSplit, QStringLiteral("none")},
                   {QStringLiteral("Method"), QStringLiteral("Fluorescence")}});
    TestDocument doc({ImageFile(), image});
    // "1 min 2.5 s" is 60000 + 2500 = 62500 ms. The invalid index 0 and the missing index 5 both
    // give 0.
    QCOMPARE(doc.ExposureTime(1), 62500);
    QCOMPARE(doc.ExposureTime(0), 0);
    QCOMPARE(doc.ExposureTime(5), 0);
    QVERIFY(!doc.HasODParameter());
    QCOMPARE(doc.ChannelName(1), QStringLiteral("Fluorescence"));
    QCOMPARE(doc.ChannelName(7), QString());
    // Only the one valid image yields a light mode, whose method is the "Method" tag.
    QCOMPARE(doc.LightModes().size(), 1);
    QCOMPARE(doc.LightModes().at(0).methodName(), QStringLiteral("Fluorescence"));
    // Fluorescence is captured on the lower tray.
    QCOMPARE(doc.CaptureCategory(), 2);
    QVERIFY(doc.IsUnsplitCategoryTwo());
    // The category-two check needs the split tag to be "none", so any split turns it off.
    doc.images()[1].SetTag(KyItemName::ImageSplit, QStringLiteral("vertical-left"));
    QVERIFY(!doc.IsUnsplitCategoryTwo());
    // Only the presence of an OD parameter tag is checked here, not its values.
    doc.images()[1].SetTag(KyItemName::ODParameter, QStringLiteral("N:65536,a:0,b:-1,c:0"));
    QVERIFY(doc.HasODParameter());
    TestDocument empty;
    QVERIFY(!empty.HasODParameter());
    QCOMPARE(empty.CaptureCategory(), 0);
}

void TestKyDocument::rotation()
{
    // Each pixel is x + 100·y, so any pixel's original position can be read from its value after
    // rotation.
    ImageFile image = makeImage(40, 30, [](int x, int y) { return quint16(x + 100 * y); });
    TestDocument doc({image, image});
    doc.SetDefaultLanes(3, 0.5);
    // Lanes are set both in the document and as a Lane tag on image 0, so the test can see the
    // rotation clear both forms.
    doc.images()[0].SetTag(KyItemName::Lane, QStringLiteral("3,0.5,8,6,32,6,8,24,32,24"));
    doc.setColorImage();
    doc.RotateRight();
    // A 40 × 30 image becomes 30 × 40 after a quarter turn.
    QCOMPARE(doc.ImageWidth(), 30);
    QCOMPARE(doc.ImageHeight(), 40);
    // Clockwise: the old bottom-left pixel (0, 29) comes to the top-left.
    QCOMPARE(doc.images().at(1).Pixel(0, 0), quint16(2900));
    // Rotation drops the lane template and the Lane tag, discards the composed colour image and
    // marks the document dirty.
    QVERIFY(!doc.HasLaneTemplate());
    QVERIFY(doc.images().at(0).Tag(KyItemName::Lane).isEmpty());
    QVERIFY(!doc.hasColorImage());
    QVERIFY(doc.IsDirty());
    doc.RotateLeft();
    // Turning back left restores the original layout, so (5, 7) again holds 5 + 100·7 = 705.
    QCOMPARE(doc.images().at(0).Pixel(5, 7), quint16(5 + 700));
}

void TestKyDocument::rotationSignalsDirtyOnce()
{
    // A clean document with lanes: clearing the lanes makes it dirty, and the window must hear it
    // once, although the rotation's own SetDirty then finds the flag set.
    ImageFile image = gelImage(60, 40, 3, 3);
    image.SetTag(KyItemName::Lane, QStringLiteral("3,0.7,5,5,55,5,5,35,55,35"));
    TestDocument doc(QStringLiteral("/c/A"), {image});
    QVERIFY(doc.HasLaneTemplate());
    QVERIFY(!doc.IsDirty());
    QSignalSpy dirty(&doc, &KyDocument::DirtyStateChanged);
    doc.RotateRight();
    // Exactly one signal, carrying true, even though the document is dirty after the rotation's
    // own SetDirty call.
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(dirty.at(0).at(0).toBool(), true);
    QVERIFY(doc.IsDirty());
    QVERIFY(!doc.IsAnalysisCurrent());
    QVERIFY(doc.IsParameterChanged());
}

void TestKyDocument::destructionSendsNothing()
{
    // The document is allocated by hand because the test deletes it itself and checks what
    // deletion emits.
    auto *doc = new TestDocument({gelImage(60, 40, 3, 3)});
    doc->SetDefaultLanes(3, 0.5);
    doc->ExtractLaneProfiles();
    doc->SetDirty(false);
    doc->SetAnalysisChanged(false);
    int emitted = 0;
    // Both signal lambdas bump one counter, so any emission during destruction would make it
    // non-zero.
    QObject::connect(doc, &KyDocument::AnalysisChanged, [&emitted] { ++emitted; });
    QObject::connect(doc, &KyDocument::DirtyStateChanged, [&emitted] { ++emitted; });
    bool destroyed = false;
    QObject::connect(doc, &QObject::destroyed, [&destroyed] { destroyed = true; });
    delete doc;
    QCOMPARE(emitted, 0);
    // destroyed firing shows the connections were live, so the zero count really means nothing was
    // sent.
    QVERIFY(destroyed);
}

void TestKyDocument::baseVirtualBehaviour()
{
    TestDocument doc({uniformImage(10, 10, 0)});
    // Calls go through a KyDocument reference, so the base implementation answers wherever
    // TestDocument does not override it.
    KyDocument &base = doc;
    QCOMPARE(base.DisplayName(QStringLiteral("x y")), QStringLiteral("x y"));
    QCOMPARE(base.ChannelIndexList(), QList<int>{0});
    QCOMPARE(base.ReservedValue(), 0);
    QCOMPARE(base.ReservedCount(), 0);
    QVERIFY(!base.ReservedFlag());
    QVERIFY(!base.HasMarker());
    QVERIFY(!base.IsMarkerChannel(1));
    // These calls are only required to run; nothing observable is asserted about them.
    base.ReservedOperation(3);
    base.SetImageFlagOnAll(true);
    base.DumpImages();
    QCOMPARE(base.SaveStepCount(), 1);
    // The base table maps each of the 65536 values to itself, so 0 gives 0.0 and 65535 gives
    // 65535.0.
    const QVector<double> table = base.IntensityTable();
    QCOMPARE(table.size(), 65536);
    QCOMPARE(table.at(0), 0.0);
    QCOMPARE(table.at(65535), 65535.0);
    // A null rectangle gives the whole 10 × 10 image, a sub-rectangle gives its own 4 × 5 size,
    // and a channel with no image gives a null QImage.
    QCOMPARE(base.qImage(0, QRect()).size(), QSize(10, 10));
    QCOMPARE(base.qImage(0, QRect(2, 3, 4, 5)).size(), QSize(4, 5));
    QVERIFY(base.qImage(1, QRect()).isNull());
}

void TestKyDocument::cachedIntensityTable()
{
    TestDocument doc({uniformImage(10, 10, 0)});
    // valueTable replaces what the test document's IntensityTable returns, and intensityTableCalls
    // counts its calls.
    doc.valueTable = QVector<double>(65536, 2.0);
    QCOMPARE(doc.CachedIntensityTable().at(7), 2.0);
    QCOMPARE(doc.CachedIntensityTable().at(9), 2.0);
    // Two reads but one call: the first result is cached and served again.
    QCOMPARE(doc.intensityTableCalls, 1);
}

void TestKyDocument::resetAndAutoRange()
{
    // A dark-frame offset of 700 becomes the low end that ResetRange restores.
    ScopedSystemSettings settings({{"DarkframeOffset", 700}});
    ImageFile image = gelImage(60, 40, 3, 5);
    TestDocument doc({image, image});
    doc.SetDirty(false);

    doc.setColorImage();
    // Passing 65535 where a channel goes resets every image to 700 to 65535, flags a display
    // change and drops the colour image, yet leaves the document clean.
    doc.ResetRange(65535);
    for (const ImageFile &i : doc.images()) {
        QCOMPARE(i.RangeLow(), quint16(700));
        QCOMPARE(i.RangeHigh(), quint16(65535));
    }
    QVERIFY(doc.IsDisplayChanged());
    QVERIFY(!doc.hasColorImage());
    QVERIFY(!doc.IsDirty());

    // Nothing changes a second time: the colour image stays.
    doc.SetDirty(true);
    doc.SetDirty(false);
    doc.setColorImage();
    doc.ResetRange(65535);
    QVERIFY(!doc.IsDisplayChanged());
    QVERIFY(doc.hasColorImage());

    // One channel: a colour image composed with the old levels goes too, and only when the levels
    // really changed.
    QVERIFY(doc.SetDisplayRange(1, 10, 20));
    doc.SetDirty(true);
    doc.SetDirty(false);
    doc.setColorImage();
    doc.ResetRange(1);
    QCOMPARE(doc.images().at(1).RangeLow(), quint16(700));
    QCOMPARE(doc.images().at(1).RangeHigh(), quint16(65535));
    QVERIFY(doc.IsDisplayChanged());
    QVERIFY(!doc.hasColorImage());
    doc.SetDirty(true);
    doc.SetDirty(false);
    doc.setColorImage();
    // Resetting the same channel again changes no level, so the colour image survives.
    doc.ResetRange(1);
    QVERIFY(!doc.IsDisplayChanged());
    QVERIFY(doc.hasColorImage());

    // AutoRange with 65535 sets every image's range to its own automatic limits and again drops
    // the colour image.
    doc.AutoRange(65535);
    QCOMPARE(doc.images().at(0).RangeLow(), doc.images().at(0).AutoLow());
    QCOMPARE(doc.images().at(1).RangeHigh(), doc.images().at(1).AutoHigh());
    QVERIFY(!doc.hasColorImage());
    // A channel that does not exist is ignored without failing.
    doc.AutoRange(9); // no such channel
}

// The macro builds the test runner's main around a QGuiApplication and runs this test class.
KY_TEST_MAIN_WITH(QGuiApplication, TestKyDocument)
#include "tst_kydocument.moc"
