// The single-image document on capture folders made by the sample tool (a gel, a gel with its
// marker) and hand-made variants of them (missing, unreadable or unequal marker files, rotated):
// opening, the display and colour images, the composition of sample and marker, rotation, the
// names of a save, Save and SaveAs with their progress steps and failure codes, and saves made to
// fail: the code, the originals byte for byte, no stray file and a document still dirty.

#include "savedfiles.h"
#include "testmain.h"

#include "core/analysissettings.h"
#include "core/kyconcurrent.h"
#include "document/kysingledocument.h"
#include "image/imagefile.h"
#include "samplecapturewriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using namespace kytest;

namespace {

// Every capture in these tests is 160 by 240 pixels. Because width and height differ, a quarter
// turn shows up as swapped sizes in rotation and rotatedCaptureSavedAndReopened.
constexpr int kWidth = 160;
constexpr int kHeight = 240;
// The seed is handed to SampleCaptureWriter together with the size each time capture() makes a
// folder.
constexpr quint64 kSeed = 11;
// Name suffixes after a capture's base: "-Marker" for the grey marker image (.tif) and its photo
// (.jpg), and "+Marker" for the overlay (.jpg), as the file lists in saveAs_data show.
const QString kGray = QStringLiteral("-Marker");
const QString kOverlaid = QStringLiteral("+Marker");

// The document's protected state, for fixtures the files cannot make.
class SingleProbe : public KySingleDocument
{
public:
    using KySingleDocument::KySingleDocument;
    // These accessors return references, so a test can replace the records or exposures wholesale
    // (doc.exposures() = {...}) or change one pixel and have the document see it.
    QVector<ImageFile> &records() { return mSampleImageList; }
    QVector<ImageFile> &exposures() { return mMarkerImageList; }
    QImage &photo() { return mMarkerColorImage; }
    // Setting mHasMarker by hand lets markerFromExposures build the marker channel from exposures
    // the test supplies, with no marker file on disk.
    void setHasMarker(bool inMarker) { mHasMarker = inMarker; }
    void setSplitMode(int inMode) { mSplitMode = inMode; }
};

// Keeps only the text after the last '/': "/tmp/a/1/Gel" gives "Gel". With backslashes or a
// trailing '/', the whole string or an empty one comes back, which is why openPathForms builds
// those paths itself.
QString nameOf(const QString &inFolder)
{
    return inFolder.section(QLatin1Char('/'), -1);
}

// <folder>/<folder's name>: the base of every file of a capture.
QString baseOf(const QString &inFolder)
{
    // Example: folder "/tmp/a/1/Gel" gives "/tmp/a/1/Gel/Gel", and the sample is then
    // "/tmp/a/1/Gel/Gel.tif".
    return inFolder + QLatin1Char('/') + nameOf(inFolder);
}

QImage rgb(const QImage &inImage)
{
    // Tests pass both sides of an image comparison through this, so images that start in indexed,
    // RGB32 or decoded JPEG formats are compared in one format.
    return inImage.convertToFormat(QImage::Format_RGB888);
}

QImage decoded(const QString &inPath)
{
    // If the file is missing or cannot be decoded, fromData gives a null image and the conversion
    // keeps it null, so a comparison against it fails instead of crashing.
    return rgb(QImage::fromData(readBytes(inPath)));
}

// The overlay as it should be, pixel by pixel: the sample shown negative, each colour byte
// a + b - 255 (at least 0) where the marker photo reaches, saturated sample pixels painted.
QImage referenceOverlay(const ImageFile &inSample, const QImage &inPhoto, bool inMarkSaturated)
{
    // The negative is set on a copy, so the sample passed in keeps its polarity. The saturation
    // test below also reads the untouched sample.
    ImageFile negative(inSample);
    negative.SetNegative(true);
    QImage result = rgb(negative.ToIndexed8(false));
    const QImage photo = rgb(inPhoto);
    // The loop walks the sample's size, not the photo's. Pixels beyond a smaller photo keep the
    // plain negative, and a larger photo is cut to the sample.
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            QRgb c = result.pixel(x, y);
            if (x < photo.width() && y < photo.height()) {
                const QRgb m = photo.pixel(x, y);
                // Worked example: a display byte of 200 and a photo byte of 100 give 200 + 100 -
                // 255 = 45. A display byte of 100 with 100 goes below zero and clamps to 0. A
                // white photo byte (255) leaves the display byte as it was.
                c = qRgb(std::max(0, qRed(c) + qRed(m) - 255), std::max(0, qGreen(c) + qGreen(m) - 255),
                         std::max(0, qBlue(c) + qBlue(m) - 255));
            }
            // This test runs after the blend and reads the raw 16-bit value, so a pixel at exactly
            // 65535 is painted (240, 0, 240) whatever the photo holds there. A pixel at 65534 is
            // not.
            if (inMarkSaturated && inSample.Pixel(x, y) == 65535)
                c = qRgb(240, 0, 240);
            result.setPixel(x, y, c);
        }
    }
    return result;
}

// A 16-bit image filled with one value and the items the marker code reads.
ImageFile uniformImage(int inWidth, int inHeight, quint16 inValue, const QString &inLight = QString())
{
    // Made in memory rather than read from a capture, so the marker tests can choose the size and
    // value of each exposure exactly.
    ImageFile image;
    image.Resize(inWidth, inHeight);
    image.Fill(inValue);
    image.SetTag(QStringLiteral("Light"), inLight);
    // The "-dark" and "-flat" suffixes let markerFromExposures check that the grey image joins
    // these items from all three exposures in order.
    image.SetTag(QStringLiteral("Darkframe"), inLight + QStringLiteral("-dark"));
    image.SetTag(QStringLiteral("Flatframe"), inLight + QStringLiteral("-flat"));
    // With this pixel size, markerFromExposures expects a photo of 20000 dots per metre.
    image.SetTag(QStringLiteral("Pixel size"), QStringLiteral("50"));
    // Refreshed after the fill so the histogram the display conversion uses describes these
    // pixels. Tests that change pixels later call it again.
    image.UpdateHistogram();
    return image;
}

} // namespace

// Each slot named X_data fills a table whose columns are read back with QFETCH in X. The test runs
// once per row.
class TestKySingleDocument : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, once per data row, so each row gets its own
    // fresh temporary folder.
    void init();
    // Deleting the temporary folder removes everything the row wrote, including folders left
    // behind by failed saves.
    void cleanup();

    void open_data();
    void open();
    void openPathForms_data();
    void openPathForms();
    void newCapture();

    void displayImages();
    void displayImageOutOfRange_data();
    void displayImageOutOfRange();
    void colourImageLoadedUntilRangeChanges();
    void colourImageComposedWithoutOverlayFile();
    void colourImageWithoutMarker();
    void saturatedPixels();
    void preparedDisplay_data();
    void preparedDisplay();
    void preparedDisplayGivenUp_data();
    void preparedDisplayGivenUp();

    void blendBytes_data();
    void blendBytes();
    void composePieces_data();
    void composePieces();
    void unequalPhotoSizes_data();
    void unequalPhotoSizes();
    void compositionFromAFullPoolTask();
    void toRgb888_data();
    void toRgb888();
    void toRgb888GivenUp_data();
    void toRgb888GivenUp();

    void markerFromExposures_data();
    void markerFromExposures();
    void markerExposuresOfUnequalSizes();

    void saveFileNames_data();
    void saveFileNames();

    void rotation_data();
    void rotation();
    void rotatedCaptureSavedAndReopened();

    void saveAs_data();
    void saveAs();
    void saveInPlaceTwice();
    void saveAsNothingToWrite();
    void saveAsRelativePath();
    void saveSplit_data();
    void saveSplit();
    void saveMarkerExposures();

    void failedSave_data();
    void failedSave();
    void failedWriteNotHiddenByLaterSuccess();
    void failedSaveUnderSizeLimit_data();
    void failedSaveUnderSizeLimit();
    void markerWithoutItsPhoto_data();
    void markerWithoutItsPhoto();
    void zeroPixelSizeKeepsResolution();

    void sampleImagePaths_data();
    void sampleImagePaths();

private:
    // A fresh capture folder of a kind ("gel" or "marker") below the test's temporary folder.
    QString capture(const QString &inKind);
    // A capture changed by a named variant (see open_data).
    QString variant(const QString &inVariant);

    // Owned through unique_ptr so cleanup can delete the folder and init can make a new one for
    // each row.
    std::unique_ptr<QTemporaryDir> temp;
    // Numbers the capture roots so that several captures in one test land in separate folders. It
    // is never reset, which is harmless because each row's temporary folder is new.
    int serial = 0;
};

void TestKySingleDocument::init()
{
    temp = std::make_unique<QTemporaryDir>();
    // A temporary folder that could not be made would make every later path meaningless, so the
    // row stops here.
    QVERIFY(temp->isValid());
}

void TestKySingleDocument::cleanup()
{
    temp.reset();
}

QString TestKySingleDocument::capture(const QString &inKind)
{
    // The root is "<temp>/<n>". The writer makes the capture folder below it and returns that
    // folder's path, or an empty string on failure.
    const QString root = temp->filePath(QString::number(++serial));
    SampleCaptureWriter writer(kWidth, kHeight, kSeed);
    const QString folder = writer.Write(inKind, root);
    if (folder.isEmpty())
        qWarning() << "The sample tool failed:" << writer.ErrorText();
    return folder;
}

QString TestKySingleDocument::variant(const QString &inVariant)
{
    // Only the exact name "gel" starts from a gel capture. Every other variant, including "no
    // sample" and "unreadable sample", starts from a marker capture and then changes one file.
    const bool gel = inVariant == QLatin1String("gel");
    const QString folder = capture(gel ? QStringLiteral("gel") : QStringLiteral("marker"));
    const QString base = baseOf(folder);
    // Written over an image file so that it exists but cannot be decoded as a picture.
    const QByteArray garbage("not a picture at all");
    bool ok = true;
    // Each branch removes or spoils exactly one file of the capture. "photo is a folder" removes
    // the JPEG and puts a directory with the same name in its place.
    if (inVariant == QLatin1String("marker without overlay"))
        ok = QFile::remove(base + kOverlaid + ".jpg");
    else if (inVariant == QLatin1String("marker without photo"))
        ok = QFile::remove(base + kGray + ".jpg");
    else if (inVariant == QLatin1String("marker without grey image"))
        ok = QFile::remove(base + kGray + ".tif");
    else if (inVariant == QLatin1String("unreadable photo"))
        ok = writeBytes(base + kGray + ".jpg", garbage);
    else if (inVariant == QLatin1String("unreadable overlay"))
        ok = writeBytes(base + kOverlaid + ".jpg", garbage);
    else if (inVariant == QLatin1String("photo is a folder"))
        ok = QFile::remove(base + kGray + ".jpg") && QDir().mkdir(base + kGray + ".jpg");
    else if (inVariant == QLatin1String("no sample"))
        ok = QFile::remove(base + ".tif");
    else if (inVariant == QLatin1String("unreadable sample"))
        ok = writeBytes(base + ".tif", garbage);
    // A variant that could not be made is only reported. The row then goes on and fails on a count
    // or a picture instead.
    if (!ok)
        qWarning() << "Could not make the variant" << inVariant;
    return folder;
}

// ---- Opening -------------------------------------------------------------------------------------

enum EColour { kNoColour, kLoadedColour, kComposedColour };

// Columns: records is the size of the sample list right after opening; imageCount is what
// ImageCount reports; channelMask is the mask expected from ChannelMask; saveSteps is
// SaveStepCount; channel1 is the name of channel 1; colour says how ColorImage should be obtained.
void TestKySingleDocument::open_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("imageCount");
    QTest::addColumn<int>("channelMask");
    QTest::addColumn<int>("saveSteps");
    QTest::addColumn<QString>("channel1");
    QTest::addColumn<int>("colour");

    // saveSteps matches the number of files a full save writes in saveAs_data: three for a gel
    // (tif, jpg, csv) and five for a marker (four pictures and the report).
    QTest::newRow("gel: the sample alone") << "gel" << 1 << 1 << 0 << 3 << "" << int(kNoColour);
    // Every row with a readable marker expects the same mask, and the mask alone decides HasMarker
    // and IsMarkerChannel(1) in open().
    QTest::newRow("marker: all four files") << "marker" << 2 << 2 << 0x83 << 5 << "Marker" << int(kLoadedColour);
    // With the overlay file missing or unreadable, the colour image must be composed from the
    // sample and the photo instead of read.
    QTest::newRow("marker without overlay") << "marker without overlay" << 2 << 2 << 0x83 << 5 << "Marker" << int(kComposedColour);
    QTest::newRow("unreadable overlay is composed") << "unreadable overlay" << 2 << 2 << 0x83 << 5 << "Marker" << int(kComposedColour);
    // The grey image makes the marker, with or without its photo (markerWithoutItsPhoto).
    QTest::newRow("marker without photo") << "marker without photo" << 2 << 2 << 0x83 << 5 << "Marker" << int(kLoadedColour);
    QTest::newRow("unreadable photo") << "unreadable photo" << 2 << 2 << 0x83 << 5 << "Marker" << int(kLoadedColour);
    QTest::newRow("photo is a folder") << "photo is a folder" << 2 << 2 << 0x83 << 5 << "Marker" << int(kLoadedColour);
    // Without the grey image only the sample is read at opening (one record), yet ImageCount still
    // reports two and the overlay file is still used.
    QTest::newRow("marker without grey image") << "marker without grey image" << 1 << 2 << 0x83 << 5 << "" << int(kLoadedColour);
    // No readable sample means no images at all, even though the marker files are still there: the
    // mask is 0 and no colour image exists.
    QTest::newRow("no sample: no images") << "no sample" << 0 << 0 << 0 << 3 << "" << int(kNoColour);
    QTest::newRow("unreadable sample: no images") << "unreadable sample" << 0 << 0 << 0 << 3 << "" << int(kNoColour);
}

void TestKySingleDocument::open()
{
    QFETCH(QString, variant);
    QFETCH(int, records);
    QFETCH(int, imageCount);
    QFETCH(int, channelMask);
    QFETCH(int, saveSteps);
    QFETCH(QString, channel1);
    QFETCH(int, colour);

    const QString folder = this->variant(variant);
    QVERIFY(!folder.isEmpty());
    // SingleProbe is used so the raw sample list can be counted, which can differ from ImageCount.
    SingleProbe doc(folder);
    QCOMPARE(doc.records().size(), records);
    QCOMPARE(doc.ImageCount(), imageCount);
    QCOMPARE(doc.ChannelMask(), channelMask);
    QCOMPARE(doc.SaveStepCount(), saveSteps);
    QCOMPARE(doc.HasMarker(), channelMask != 0);
    QCOMPARE(doc.IsMarkerChannel(1), channelMask != 0);
    QVERIFY(!doc.IsMarkerChannel(0));
    QVERIFY(doc.IsSingleImage());
    QVERIFY(!doc.IsDirty());
    QVERIFY(doc.IsOpenedDocument());
    QCOMPARE(doc.ChannelName(1), channel1);
    QCOMPARE(doc.ChannelName(2), QString());
    // One light mode exists per readable capture, and none when nothing was read.
    QCOMPARE(doc.LightModes().size(), records > 0 ? 1 : 0);
    if (records > 0) {
        QCOMPARE(doc.ImageWidth(), kWidth);
        // Channel 0 is named after the sample's light mode, so the name is only checked when a
        // sample exists.
        QCOMPARE(doc.ChannelName(0), doc.Image(0)->LightMode().methodName());
        QCOMPARE(doc.FilePathOfFirstImage(), baseOf(folder) + ".tif");
    }

    const QString overlayFile = baseOf(folder) + kOverlaid + ".jpg";
    // Each row expects one of three outcomes: no colour image, the overlay file's own picture, or
    // a composition matching referenceOverlay.
    switch (colour) {
    case kNoColour:
        // ignoreMessage must come before the call that prints. QtTest also fails the row if the
        // expected message never appears, so this asserts the debug line as well.
        QTest::ignoreMessage(QtDebugMsg, "KySingleDocument::ColorImage(): There is no color image.");
        QVERIFY(doc.ColorImage(QRect()).isNull());
        break;
    case kLoadedColour:
        QCOMPARE(rgb(doc.ColorImage(QRect())), decoded(overlayFile));
        break;
    case kComposedColour:
        // The photo used here is the one the document holds, so the comparison does not depend on
        // how the photo file decodes elsewhere.
        QCOMPARE(rgb(doc.ColorImage(QRect())), referenceOverlay(*doc.Image(0), doc.photo(), true));
        break;
    }
}

void TestKySingleDocument::openPathForms_data()
{
    QTest::addColumn<QString>("form");
    // The rows build "<folder>/", "<folder with backslashes>" and "<folder with backslashes>\"
    // from one marker capture.
    QTest::newRow("trailing slash") << "trailing slash";
    QTest::newRow("backslashes") << "backslashes";
    QTest::newRow("backslashes and a trailing one") << "both";
}

void TestKySingleDocument::openPathForms()
{
    QFETCH(QString, form);
    const QString folder = capture(QStringLiteral("marker"));
    QString path = folder;
    // Every form except "trailing slash" swaps all separators for backslashes.
    if (form != QLatin1String("trailing slash"))
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Every form except "backslashes" gets a trailing separator of its own kind.
    if (form != QLatin1String("backslashes"))
        path += form == QLatin1String("both") ? QLatin1Char('\\') : QLatin1Char('/');

    KySingleDocument doc(path);
    // Two images and the usual sample path show the folder was found whatever the separators were.
    QCOMPARE(doc.ImageCount(), 2);
    QCOMPARE(doc.FilePathOfFirstImage(), baseOf(folder) + ".tif");
    // The names of a save come from the folder's own name.
    QVERIFY(!doc.BaseName(QString()).isEmpty());
    // A single name is what split mode 0 gives, as in saveFileNames_data.
    QCOMPARE(doc.SaveFileNames(QString()).size(), 1);
}

void TestKySingleDocument::newCapture()
{
    // The default constructor stands for a new capture: one null record, dirty, and not opened
    // from a folder.
    SingleProbe doc;
    QCOMPARE(doc.records().size(), 1);
    QVERIFY(doc.records().at(0).IsNull());
    QCOMPARE(doc.ImageCount(), 1);
    QCOMPARE(doc.ChannelMask(), 0);
    QVERIFY(doc.IsDirty());
    QVERIFY(!doc.IsOpenedDocument());
    QVERIFY(doc.qImage(0, QRect()).isNull());
    // An empty path gives -13, the same code as an empty path on a capture without images in
    // saveAsNothingToWrite.
    QCOMPARE(doc.SaveAs(QString()), -13);
    // No image: no name for a save.
    QCOMPARE(doc.Save(temp->path(), QStringLiteral("P"), true, true, true), -13);
    // A null sample is no image to write, and nothing is written.
    QCOMPARE(doc.SaveAs(temp->filePath(QStringLiteral("x/y"))), -14);
    // An empty tree shows that not even the folders "x" or "x/y" were made by the failed save.
    QCOMPARE(treeOf(temp->path()), QStringList());
    // A failed save leaves the new capture dirty.
    QVERIFY(doc.IsDirty());
}

// ---- Display and colour images ---------------------------------------------------------------------

void TestKySingleDocument::displayImages()
{
    const QString folder = capture(QStringLiteral("marker"));
    SingleProbe doc(folder);
    const QImage photo = decoded(baseOf(folder) + kGray + ".jpg");

    // Copied so the expected picture is converted from an object the document does not touch
    // during the comparison.
    ImageFile sample(*doc.Image(0));
    QCOMPARE(doc.qImage(0, QRect()), sample.ToIndexed8(true));
    // The rectangle form of qImage must match ToIndexed8 with x, y, width and height in the same
    // order.
    QCOMPARE(doc.qImage(0, QRect(10, 20, 30, 40)), sample.ToIndexed8(10, 20, 30, 40, true));
    QCOMPARE(rgb(doc.qImage(1, QRect())), photo);
    // Channel 1 shows the marker photo read from -Marker.jpg, and a rectangle crops it just as
    // QImage::copy does.
    QCOMPARE(rgb(doc.qImage(1, QRect(5, 6, 50, 60))), photo.copy(5, 6, 50, 60));
}

void TestKySingleDocument::displayImageOutOfRange_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("channel");
    // Rows cover a negative channel, one past the two images of a marker capture, the marker
    // channel of a gel, and channel 0 of a capture that opened with no images.
    QTest::newRow("channel -1") << "marker" << -1;
    QTest::newRow("channel 2 of a marker capture") << "marker" << 2;
    QTest::newRow("channel 1 without a marker") << "gel" << 1;
    QTest::newRow("channel 0 without images") << "no sample" << 0;
}

void TestKySingleDocument::displayImageOutOfRange()
{
    QFETCH(QString, variant);
    QFETCH(int, channel);
    KySingleDocument doc(this->variant(variant));
    // Every out-of-range request must print this exact line and return a null image.
    QTest::ignoreMessage(QtDebugMsg, "KySingleDocument::qImage(): channel is out of range.");
    QVERIFY(doc.qImage(channel, QRect()).isNull());
}

void TestKySingleDocument::colourImageLoadedUntilRangeChanges()
{
    const QString folder = capture(QStringLiteral("marker"));
    SingleProbe doc(folder);
    const QImage loaded = decoded(baseOf(folder) + kOverlaid + ".jpg");
    // Before any display change, the colour image is the decoded overlay file, whole or cropped.
    QCOMPARE(rgb(doc.ColorImage(QRect())), loaded);
    QCOMPARE(rgb(doc.ColorImage(QRect(3, 4, 20, 30))), loaded.copy(3, 4, 20, 30));

    const ImageFile *sample = doc.Image(0);
    // Raising the low end of the range by 500 changes the sample's display. The overlay read from
    // disk no longer matches it, so ColorImage must compose a new one.
    QVERIFY(doc.SetDisplayRange(0, sample->RangeLow() + 500, sample->RangeHigh()));
    const QImage composed = rgb(doc.ColorImage(QRect()));
    QCOMPARE(composed, referenceOverlay(*doc.Image(0), doc.photo(), true));
    // A positive mean difference shows the composed picture is not the file that was read before.
    QVERIFY(meanDifference(composed, loaded) > 0.0);
    // The composed picture carries the document's resolution.
    QCOMPARE(composed.dotsPerMeterX(), doc.DotsPerMeter());

    // Saved now, the overlay is the new composition (without the saturated colour); the photo,
    // untouched, is still the file that was read.
    const QString copy = temp->filePath(QStringLiteral("copy/Copy"));
    QCOMPARE(doc.SaveAs(copy), 0);
    // The overlay is written from the new composition, so its bytes differ from the original file.
    QVERIFY(readBytes(copy + kOverlaid + ".jpg") != readBytes(baseOf(folder) + kOverlaid + ".jpg"));
    // The saved overlay is compared against the composition without the saturated colour. It is
    // compared by mean difference because it went through a JPEG encode.
    const double difference =
        meanDifference(decoded(copy + kOverlaid + ".jpg"), referenceOverlay(*doc.Image(0), doc.photo(), false));
    QVERIFY2(difference >= 0.0 && difference < 3.0, qPrintable(QString::number(difference)));
    // The photo was not changed by the range, so its original bytes are copied through untouched.
    QCOMPARE(readBytes(copy + kGray + ".jpg"), readBytes(baseOf(folder) + kGray + ".jpg"));
}

void TestKySingleDocument::colourImageComposedWithoutOverlayFile()
{
    SingleProbe doc(variant(QStringLiteral("marker without overlay")));
    // The sample tool composes its overlay as the instrument does: the same picture.
    const QImage composed = rgb(doc.ColorImage(QRect()));
    // The composition always has the sample's size, not the photo's.
    QCOMPARE(composed.size(), QSize(kWidth, kHeight));
    QCOMPARE(composed, referenceOverlay(*doc.Image(0), doc.photo(), true));
    // Composed once and kept.
    QCOMPARE(rgb(doc.ColorImage(QRect())), composed);
}

void TestKySingleDocument::colourImageWithoutMarker()
{
    // A gel capture has no marker, so there is neither a colour image nor an overlay to make.
    KySingleDocument doc(capture(QStringLiteral("gel")));
    QTest::ignoreMessage(QtDebugMsg, "KySingleDocument::ColorImage(): There is no color image.");
    QVERIFY(doc.ColorImage(QRect()).isNull());
    // The caller owns the returned image, so it is wrapped in unique_ptr. For a gel the pointer
    // must be null.
    std::unique_ptr<QImage> overlay(doc.MakeOverlaidImage(false));
    QVERIFY(!overlay);
}

// What an open prepares on its pool thread is what the screen would otherwise make on the GUI
// thread, pixel for pixel, under the display settings the document holds then; a change of them
// afterwards makes the screen's pictures anew.
void TestKySingleDocument::preparedDisplay_data()
{
    // Rows combine three captures (overlay read, overlay composed, photo missing) with a display
    // change made before or after the preparation.
    QTest::addColumn<QString>("variant");
    // "range", "polarity" or "highlight off" before the preparation, "range after" after it.
    QTest::addColumn<QString>("change");

    QTest::newRow("gel") << "gel" << "";
    QTest::newRow("gel, range changed before") << "gel" << "range";
    QTest::newRow("gel, polarity changed before") << "gel" << "polarity";
    QTest::newRow("gel, highlight off") << "gel" << "highlight off";
    QTest::newRow("gel, range changed after") << "gel" << "range after";
    QTest::newRow("marker, overlay read") << "marker" << "";
    QTest::newRow("marker, overlay read, range changed after") << "marker" << "range after";
    QTest::newRow("marker, overlay composed") << "marker without overlay" << "";
    QTest::newRow("marker, overlay composed, range changed before") << "marker without overlay" << "range";
    QTest::newRow("marker, overlay composed, polarity changed before") << "marker without overlay" << "polarity";
    QTest::newRow("marker, overlay composed, range changed after") << "marker without overlay" << "range after";
    QTest::newRow("marker standing in for its photo") << "marker without photo" << "";
}

void TestKySingleDocument::preparedDisplay()
{
    QFETCH(QString, variant);
    QFETCH(QString, change);
    const QString folder = this->variant(variant);
    QVERIFY(!folder.isEmpty());
    // The range change sets channel 0 to 1500..30000, the polarity change flips the current
    // polarity, and an empty change does nothing.
    const auto applyChange = [&change](KyDocument &ioDoc) {
        if (change.startsWith(QLatin1String("range")))
            ioDoc.SetDisplayRange(0, 1500, 30000);
        else if (change == QLatin1String("polarity"))
            ioDoc.SetNegative(0, !ioDoc.IsNegative(0));
        else if (change == QLatin1String("highlight off"))
            ioDoc.SetHighlight(false);
    };
    // Only "range after" ends with "after". Every other change is applied before PrepareDisplay.
    const bool after = change.endsWith(QLatin1String("after"));

    SingleProbe doc(folder);
    if (!after)
        applyChange(doc);
    // The callback is the question asked during preparation. Answering false means never giving
    // up, as preparedDisplayGivenUp shows by answering true.
    doc.PrepareDisplay([] { return false; });
    QVERIFY(doc.Image(0)->DisplayReady());
    QCOMPARE(doc.HasOverlay(), doc.HasMarker());
    // Preparing the pictures must not mark the document as changed.
    QVERIFY(!doc.IsDirty());
    if (after)
        applyChange(doc);
    if (change.startsWith(QLatin1String("range"))) {
        QCOMPARE(doc.Image(0)->RangeLow(), quint16(1500));
        QCOMPARE(doc.Image(0)->RangeHigh(), quint16(30000));
    }

    // The reference gets the same change but no preparation, so its pictures are made on demand.
    // Equality then shows the prepared and on-demand paths agree.
    SingleProbe reference(folder);
    applyChange(reference);
    const QImage shown = doc.qImage(0, QRect());
    const QImage made = reference.qImage(0, QRect());
    QVERIFY(!shown.isNull());
    // The colour table is compared on its own as well, before the whole image.
    QCOMPARE(shown.colorTable(), made.colorTable());
    QCOMPARE(shown, made);
    QCOMPARE(shown.dotsPerMeterX(), made.dotsPerMeterX());
    if (!doc.HasMarker())
        return;
    const QImage overlay = doc.ColorImage(QRect());
    QCOMPARE(overlay.format(), QImage::Format_RGB888);
    QCOMPARE(overlay, reference.ColorImage(QRect()));
    QCOMPARE(overlay.dotsPerMeterX(), reference.ColorImage(QRect()).dotsPerMeterX());
    // Only a composed overlay, or one composed again after a range change, equals
    // referenceOverlay. An overlay read from its file is the decoded JPEG instead.
    if (variant == QLatin1String("marker without overlay") || change == QLatin1String("range after"))
        QCOMPARE(overlay, referenceOverlay(*doc.Image(0), doc.photo(), true));
}

// Given up, the preparation leaves the pictures to the first showing, which makes them as ever;
// given up at the last question a whole preparation asks, it keeps no overlay half made. The
// overlay's composition asks as well: more questions than for the same capture with its overlay
// file read.
void TestKySingleDocument::preparedDisplayGivenUp_data()
{
    // Rows give up at the first question asked, or only at the last question a whole preparation
    // asks.
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("at once") << true;
    QTest::newRow("at the last question") << false;
}

void TestKySingleDocument::preparedDisplayGivenUp()
{
    QFETCH(bool, atOnce);
    const QString folder = variant(QStringLiteral("marker without overlay"));
    int questions = 0;
    {
        // A whole preparation of a capture whose overlay must be composed counts its questions.
        // That count sets where the "last question" row gives up.
        SingleProbe whole(folder);
        whole.PrepareDisplay([&questions] {
            ++questions;
            return false;
        });
        QVERIFY(whole.HasOverlay());
    }
    int questionsWithOverlayFile = 0;
    SingleProbe read(variant(QStringLiteral("marker")));
    read.PrepareDisplay([&questionsWithOverlayFile] {
        ++questionsWithOverlayFile;
        return false;
    });
    // The composition asks questions of its own, so a composed overlay must ask more than the same
    // kind of capture with its overlay file read.
    QVERIFY2(questions > questionsWithOverlayFile,
             qPrintable(QStringLiteral("%1 against %2").arg(questions).arg(questionsWithOverlayFile)));
    // Example: with 12 questions in a whole preparation, noes is 11 and the callback first answers
    // yes on the 12th question. In the "at once" row it answers yes on the first.
    const int noes = atOnce ? 0 : questions - 1;

    SingleProbe doc(folder);
    int asked = 0;
    doc.PrepareDisplay([&asked, noes] { return ++asked > noes; });
    // Showing asked beyond noes proves the yes answer was actually reached.
    QVERIFY(asked > noes);
    // Even a preparation given up at its very last question keeps no overlay at all.
    QVERIFY(!doc.HasOverlay());
    if (atOnce)
        QVERIFY(!doc.Image(0)->DisplayReady());

    // After a preparation is given up, the first showing must still make the same pictures as a
    // fresh document that was never prepared.
    SingleProbe reference(folder);
    QCOMPARE(doc.qImage(0, QRect()), reference.qImage(0, QRect()));
    QCOMPARE(doc.ColorImage(QRect()), reference.ColorImage(QRect()));
}

void TestKySingleDocument::saturatedPixels()
{
    SingleProbe doc(variant(QStringLiteral("marker without overlay")));
    ImageFile &sample = doc.records()[0];
    // Two pixels at exactly 65535 must be painted; the 65534 beside the first must not be.
    sample.SetPixel(7, 9, 65535);
    sample.SetPixel(100, 200, 65535);
    sample.SetPixel(8, 9, 65534);
    sample.UpdateHistogram();
    // Called before any colour image is asked for, so the one shown below is composed from the
    // changed pixels and not returned from an earlier composition.
    doc.ReleaseColorImage();

    const QImage shown = rgb(doc.ColorImage(QRect()));
    QCOMPARE(shown.pixel(7, 9), qRgb(240, 0, 240));
    QCOMPARE(shown.pixel(100, 200), qRgb(240, 0, 240));
    QVERIFY(shown.pixel(8, 9) != qRgb(240, 0, 240));
    QCOMPARE(shown, referenceOverlay(sample, doc.photo(), true));

    // An overlay for saving carries no saturated colour, also once the display's overlay exists.
    std::unique_ptr<QImage> saved(doc.MakeOverlaidImage(false));
    QVERIFY(saved);
    // MakeOverlaidImage(false) must match the reference without the saturated colour.
    QCOMPARE(rgb(*saved), referenceOverlay(sample, doc.photo(), false));
    QVERIFY(saved->pixel(7, 9) != qRgb(240, 0, 240));
    // Making an overlay for saving leaves the display's overlay, with its painted pixels, as it
    // was.
    QCOMPARE(rgb(doc.ColorImage(QRect())), shown);

    // The record itself is left as it was: no polarity item added, its own display unchanged.
    QCOMPARE(sample.Tag(QStringLiteral("Grayscale")), doc.records()[0].Tag(QStringLiteral("Grayscale")));
}

// ---- Composition -----------------------------------------------------------------------------------

void TestKySingleDocument::blendBytes_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("marker");
    QTest::addColumn<int>("expected");
    // BlendByte follows target + marker - 255, clamped at 0. A white target gives the marker byte,
    // and a white marker leaves the target.
    QTest::newRow("white target gives the marker") << 255 << 77 << 77;
    QTest::newRow("white marker leaves the target") << 77 << 255 << 77;
    QTest::newRow("100 and 100 give 0") << 100 << 100 << 0;
    // 200 + 100 - 255 = 45. In the row below, 128 + 127 - 255 = 0 shows that a sum of exactly 255
    // is black.
    QTest::newRow("200 and 100 give 45") << 200 << 100 << 45;
    QTest::newRow("black stays black") << 0 << 255 << 0;
    QTest::newRow("white and white") << 255 << 255 << 255;
    QTest::newRow("sum exactly 255") << 128 << 127 << 0;
}

void TestKySingleDocument::blendBytes()
{
    QFETCH(int, target);
    QFETCH(int, marker);
    QFETCH(int, expected);
    // The byte rule is checked directly on the static helper first, then through the whole-image
    // blend below.
    QCOMPARE(int(KySingleDocument::BlendByte(uchar(target), uchar(marker))), expected);

    // The same through the blend of a photo the overlay is made with, in every byte of a row.
    QImage photo(4, 3, QImage::Format_RGB888);
    photo.fill(QColor(marker, marker, marker));
    QImage image(4, 3, QImage::Format_RGB888);
    image.fill(QColor(target, target, target));
    // With a null third argument and an invalid QColor, only the photo is blended into the image.
    // Every pixel must then carry the single-byte result in all three channels.
    KySingleDocument::BlendPhoto(&image, photo, nullptr, QColor());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(image.pixel(x, y), qRgb(expected, expected, expected));
}

void TestKySingleDocument::composePieces_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("pieces");
    // The expected pieces are height / 3 + 1 rows each (integer division), with the last piece
    // taking what is left. For example, 10 rows give 4, 4 and 2, and 240 rows give 81, 81 and 78.
    QTest::newRow("10 rows") << 10 << "0-3 4-7 8-9";
    QTest::newRow("6 rows") << 6 << "0-2 3-5";
    QTest::newRow("9 rows") << 9 << "0-3 4-7 8-8";
    QTest::newRow("240 rows") << 240 << "0-80 81-161 162-239";
    QTest::newRow("2 rows") << 2 << "0-0 1-1";
    // A single row still makes exactly one piece.
    QTest::newRow("1 row") << 1 << "0-0";
}

void TestKySingleDocument::composePieces()
{
    QFETCH(int, height);
    QFETCH(QString, pieces);
    QImage target(5, height, QImage::Format_RGB888);
    const QImage second(5, height, QImage::Format_RGB888);
    QStringList found;
    // Every piece must point at the same target and second image and span the full width. Only the
    // row ranges differ.
    for (const KySingleDocument::Comp &piece : KySingleDocument::ComposePieces(&target, &second)) {
        QCOMPARE(piece.target, &target);
        QCOMPARE(piece.second, &second);
        QCOMPARE(piece.Width(), 5);
        found << QStringLiteral("%1-%2").arg(piece.firstRow).arg(piece.lastRow);
    }
    // Joining the ranges in order also checks that the pieces are contiguous and cover every row
    // once.
    QCOMPARE(found.join(QLatin1Char(' ')), pieces);
}

void TestKySingleDocument::unequalPhotoSizes_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::newRow("smaller") << QSize(100, 120);
    QTest::newRow("larger") << QSize(400, 500);
    QTest::newRow("wider and shorter") << QSize(300, 50);
    QTest::newRow("narrower and taller") << QSize(50, 300);
    QTest::newRow("one pixel") << QSize(1, 1);
}

void TestKySingleDocument::unequalPhotoSizes()
{
    QFETCH(QSize, photoSize);
    const QString folder = variant(QStringLiteral("marker without overlay"));
    // A photo of another size on disk: the marker opens, the overlay keeps the sample's size and
    // is blended where both images are.
    QImage photo(photoSize, QImage::Format_RGB888);
    // A pattern that varies with x and y, so a photo shifted or scaled in the blend would be
    // visible in the comparison.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, 128));
    // Quality 100 keeps the file close to the pattern. The comparisons below use the photo as the
    // document decoded it.
    QVERIFY(photo.save(baseOf(folder) + kGray + ".jpg", "jpg", 100));

    SingleProbe doc(folder);
    QVERIFY(doc.HasMarker());
    QCOMPARE(doc.photo().size(), photoSize);
    ImageFile &sample = doc.records()[0];
    // The bottom-right pixel lies outside the smaller photos, so painting it checks that
    // saturation is marked even where no photo reaches.
    sample.SetPixel(kWidth - 1, kHeight - 1, 65535);
    sample.UpdateHistogram();

    const QImage shown = rgb(doc.ColorImage(QRect()));
    QCOMPARE(shown.size(), QSize(kWidth, kHeight));
    QCOMPARE(shown, referenceOverlay(sample, doc.photo(), true));
    QCOMPARE(shown.pixel(kWidth - 1, kHeight - 1), qRgb(240, 0, 240));

    // Saving writes the photo as read and the overlay composed the same way.
    const QString copy = temp->filePath(QStringLiteral("copy/Copy"));
    QCOMPARE(doc.SaveAs(copy), 0);
    // The photo that was read is written back byte for byte, even though its size differs from the
    // sample's.
    QCOMPARE(readBytes(copy + kGray + ".jpg"), readBytes(baseOf(folder) + kGray + ".jpg"));
    QCOMPARE(decoded(copy + kOverlaid + ".jpg").size(), QSize(kWidth, kHeight));
}

void TestKySingleDocument::compositionFromAFullPoolTask()
{
    // The save and open tasks compose from a pool thread: with that thread the pool's only one,
    // the pieces must still run.
    SingleProbe doc(variant(QStringLiteral("marker without overlay")));
    // The pool's thread count is shrunk to one and restored before any check, because a failing
    // QVERIFY returns at once and would leave the pool at one thread for later tests.
    QThreadPool *pool = KyConcurrent::pool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QImage composed;
    // The composition runs as a task on the pool's only thread. If its pieces waited for a free
    // pool thread, the task could never finish.
    QFuture<void> task = KyConcurrent::run([&] { composed = doc.ColorImage(QRect()); });
    // The 60-second wait turns a hang into a failure instead of a stuck test run.
    const bool finished = QTest::qWaitFor([&] { return task.isFinished(); }, 60000);
    pool->setMaxThreadCount(threads);
    QVERIFY(finished);
    QCOMPARE(rgb(composed), referenceOverlay(*doc.Image(0), doc.photo(), true));
}

// The conversion the overlay starts from gives what convertToFormat gives, pixels and resolution.
void TestKySingleDocument::toRgb888_data()
{
    QTest::addColumn<QSize>("size");
    // "display", "negative" and "log" differ only in the ImageFile settings before the indexed
    // conversion. "few colours" and "rgb32" change the picture after it.
    QTest::addColumn<QString>("picture"); // "display", "negative", "log" (ImageFile's tables), "few colours", "rgb32"

    QTest::newRow("one pixel") << QSize(1, 1) << "display";
    // An odd width leaves padding at the end of each row of an indexed image, which the conversion
    // must skip.
    QTest::newRow("odd width, padded rows") << QSize(5, 3) << "display";
    QTest::newRow("one column, many pieces") << QSize(1, 2000) << "negative";
    QTest::newRow("rows not a multiple of the pieces") << QSize(513, 997) << "negative";
    QTest::newRow("logarithmic table") << QSize(64, 300) << "log";
    QTest::newRow("fewer than 256 colours") << QSize(40, 30) << "few colours";
    QTest::newRow("not an 8-bit picture") << QSize(40, 30) << "rgb32";
}

void TestKySingleDocument::toRgb888()
{
    QFETCH(QSize, size);
    QFETCH(QString, picture);
    ImageFile image;
    image.Resize(size.width(), size.height());
    quint16 *pixels = image.Data();
    for (qsizetype i = 0; i < qsizetype(size.width()) * size.height(); ++i)
        pixels[i] = quint16((i * 7919) % 65536);
    pixels[0] = 65535;
    // A pixel size gives the source a resolution, which the conversion must carry over.
    image.SetPixelSize(50.0);
    image.SetNegative(picture == QLatin1String("negative"));
    image.SetLinearScale(picture != QLatin1String("log"));
    QImage source = image.ToIndexed8(true);
    if (picture == QLatin1String("few colours"))
        source.setColorTable(source.colorTable().mid(0, 200));
    else if (picture == QLatin1String("rgb32"))
        source = source.convertToFormat(QImage::Format_RGB32);
    // The offset and a text item are set so the checks below show that metadata carries over, not
    // just pixels.
    source.setOffset(QPoint(3, 4));
    source.setText(QStringLiteral("Comment"), QStringLiteral("kept"));

    // Qt's own conversion is the expected result for pixels, resolution and offset alike.
    const QImage expected = source.convertToFormat(QImage::Format_RGB888);
    const QImage converted = KySingleDocument::ToRgb888(source, [] { return false; });
    QCOMPARE(converted.format(), QImage::Format_RGB888);
    QCOMPARE(converted, expected);
    QCOMPARE(converted.dotsPerMeterX(), expected.dotsPerMeterX());
    QCOMPARE(converted.dotsPerMeterY(), expected.dotsPerMeterY());
    QCOMPARE(converted.offset(), expected.offset());
    QCOMPARE(converted.text(QStringLiteral("Comment")), QStringLiteral("kept"));
}

// Given up, the conversion stops before its next round of pieces and gives nothing; the question
// is asked on the converting thread only.
void TestKySingleDocument::toRgb888GivenUp_data()
{
    QTest::addColumn<int>("noes"); // questions answered no before the first yes
    QTest::newRow("at once") << 0;
    QTest::newRow("after the first round") << 1;
}

void TestKySingleDocument::toRgb888GivenUp()
{
    QFETCH(int, noes);
    // Enough rows for a piece of 64 rows for every thread, four times over: four rounds.
    const int height = 64 * 4 * std::max(1, QThread::idealThreadCount());
    ImageFile image;
    image.Resize(8, height);
    image.Fill(30000);
    const QImage source = image.ToIndexed8(false);
    int asked = 0;
    bool elsewhere = false;
    QThread *caller = QThread::currentThread();
    const QImage converted = KySingleDocument::ToRgb888(source, [&] {
        // This records whether any question was asked off the calling thread.
        elsewhere = elsewhere || QThread::currentThread() != caller;
        return ++asked > noes;
    });
    QVERIFY(converted.isNull());
    // With noes = 0 the question is asked once. With noes = 1 it is asked twice. After the first
    // yes there are no more questions.
    QCOMPARE(asked, noes + 1);
    QVERIFY(!elsewhere);
}

// ---- The marker from its three exposures -----------------------------------------------------------

void TestKySingleDocument::markerFromExposures_data()
{
    QTest::addColumn<QString>("invert");
    QTest::addColumn<bool>("inverted");
    // The Invert item is matched without regard to case: "Yes" and "yes" invert, while "No" and a
    // missing item do not.
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("missing") << "" << false;
}

void TestKySingleDocument::markerFromExposures()
{
    QFETCH(QString, invert);
    QFETCH(bool, inverted);
    SingleProbe doc;
    // The sample and all three exposures are 6 by 4, so the grey image and the photo cover every
    // pixel.
    doc.records()[0] = uniformImage(6, 4, 30000, QStringLiteral("sample"));
    doc.exposures() = {uniformImage(6, 4, 1000, QStringLiteral("blue")), uniformImage(6, 4, 2000, QStringLiteral("green")),
                       uniformImage(6, 4, 3001, QStringLiteral("red"))};
    // One saturated blue pixel shows how the mean and its inversion handle the top of the range.
    doc.exposures()[0].SetPixel(5, 3, 65535);
    if (!invert.isEmpty())
        doc.exposures()[0].SetTag(QStringLiteral("Invert"), invert);
    doc.setHasMarker(true);

    // The grey image is built on first access to the marker channel.
    ImageFile *gray = doc.Image(1);
    QVERIFY(gray);
    QCOMPARE(doc.records().size(), 2);
    QCOMPARE(gray->Width(), 6);
    // (1000 + 2000 + 3001) / 3 = 2000.33; (65535 + 2000 + 3001) / 3 = 23512
    QCOMPARE(int(gray->Pixel(0, 0)), inverted ? 2000 : 63535);
    QCOMPARE(int(gray->Pixel(5, 3)), inverted ? 23512 : 42023);
    // Each item of the grey image joins the three exposures' values with commas, in exposure
    // order.
    QCOMPARE(gray->Tag(QStringLiteral("Light")), QStringLiteral("blue,green,red"));
    QCOMPARE(gray->Tag(QStringLiteral("Darkframe")), QStringLiteral("blue-dark,green-dark,red-dark"));
    QCOMPARE(gray->Tag(QStringLiteral("Flatframe")), QStringLiteral("blue-flat,green-flat,red-flat"));
    QCOMPARE(gray->Tag(QStringLiteral("Exposure time")), QStringLiteral("Automatic"));
    // The grey image reports Invert "Yes" in both cases, whatever the exposures said.
    QCOMPARE(gray->Tag(QStringLiteral("Invert")), QStringLiteral("Yes"));
    // A second access returns the same object, so the grey image is built only once.
    QCOMPARE(doc.Image(1), gray);

    // The photo: red from exposure 2, green from 1, blue from 0, each its display byte.
    const QImage blue = doc.exposures()[0].ToIndexed8(false);
    const QImage green = doc.exposures()[1].ToIndexed8(false);
    const QImage red = doc.exposures()[2].ToIndexed8(false);
    const QImage photo = doc.qImage(1, QRect());
    QCOMPARE(photo.size(), QSize(6, 4));
    // The photo's 20000 dots per metre come from the "Pixel size" item of 50 set by uniformImage.
    QCOMPARE(photo.dotsPerMeterX(), 20000);
    for (const QPoint p : {QPoint(0, 0), QPoint(5, 3)}) {
        const auto byte = [&](const QImage &inPlane) {
            const int b = inPlane.constScanLine(p.y())[p.x()];
            // The photo takes each colour as the exposure's display byte, flipped to 255 - b when
            // the exposures are inverted.
            return inverted ? 255 - b : b;
        };
        QCOMPARE(photo.pixel(p), qRgb(byte(red), byte(green), byte(blue)));
    }
    // A photo built from the exposures lets them go once an overlay is made from it.
    std::unique_ptr<QImage> overlay(doc.MakeOverlaidImage(false));
    QVERIFY(overlay);
    QCOMPARE(overlay->size(), QSize(6, 4));
}

void TestKySingleDocument::markerExposuresOfUnequalSizes()
{
    SingleProbe doc;
    doc.records()[0] = uniformImage(8, 6, 30000);
    doc.exposures() = {uniformImage(8, 6, 900), uniformImage(5, 7, 900), uniformImage(9, 4, 900)};
    doc.exposures()[0].SetTag(QStringLiteral("Invert"), QStringLiteral("Yes"));
    doc.setHasMarker(true);

    // The grey image covers what all three exposures cover; the photo is white where one is missing.
    QCOMPARE(doc.Image(1)->Width(), 5);
    QCOMPARE(doc.Image(1)->Height(), 4);
    QCOMPARE(int(doc.Image(1)->Pixel(4, 3)), 900);
    const QImage photo = doc.qImage(1, QRect());
    // The photo keeps the sample's 8 by 6 and is filled pixel by pixel where an exposure exists.
    QCOMPARE(photo.size(), QSize(8, 6));
    // All exposures are 900, so one display byte, flipped for Invert "Yes", stands for every
    // channel that is present.
    const int shown = 255 - doc.exposures()[0].ToIndexed8(false).constScanLine(0)[0];
    QCOMPARE(photo.pixel(0, 0), qRgb(shown, shown, shown));
    QCOMPARE(photo.pixel(7, 5), qRgb(255, 255, shown)); // only the blue exposure reaches
    QCOMPARE(photo.pixel(7, 0), qRgb(shown, 255, shown)); // red and blue reach, green does not
}

// ---- Names of a save -------------------------------------------------------------------------------

void TestKySingleDocument::saveFileNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("prefix");
    // Modes 0 to 4 give one, two, two, four and one names. Mode 5 gives none. A non-empty prefix
    // is followed by a space.
    QTest::addColumn<QStringList>("names"); // with T for the capture time

    for (const QString &kind : {QStringLiteral("gel"), QStringLiteral("marker")}) {
        const QByteArray k = kind.toLatin1();
        QTest::newRow(k + ", whole") << kind << 0 << "" << QStringList{"T_Ch"};
        QTest::newRow(k + ", whole, prefix") << kind << 0 << "P" << QStringList{"P T_Ch"};
        QTest::newRow(k + ", halves") << kind << 1 << "" << QStringList{"T-1_Ch", "T-2_Ch"};
        QTest::newRow(k + ", upper and lower") << kind << 2 << "P" << QStringList{"P T-1_Ch", "P T-2_Ch"};
        QTest::newRow(k + ", quarters") << kind << 3 << "" << QStringList{"T-1_Ch", "T-2_Ch", "T-3_Ch", "T-4_Ch"};
        QTest::newRow(k + ", centre") << kind << 4 << "" << QStringList{"T_Ch"};
        QTest::newRow(k + ", no such mode") << kind << 5 << "" << QStringList();
    }
}

void TestKySingleDocument::saveFileNames()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(QString, prefix);
    QFETCH(QStringList, names);
    const QString folder = capture(kind);
    // "<sample> yyyy.MM.dd_hh.mm.ss_Ch": T is the time.
    const QString time = nameOf(folder).section(QLatin1Char(' '), -1).section(QLatin1Char('_'), 0, -2);
    // Every 'T' is replaced; the expected names hold no other capital T.
    for (QString &name : names)
        name.replace(QLatin1Char('T'), time);
    SingleProbe doc(folder);
    doc.setSplitMode(mode);
    QCOMPARE(doc.SaveFileNames(prefix), names);
}

// ---- Rotation --------------------------------------------------------------------------------------

void TestKySingleDocument::rotation_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("right") << true;
    QTest::newRow("left") << false;
}

void TestKySingleDocument::rotation()
{
    QFETCH(bool, right);
    const QString folder = capture(QStringLiteral("marker"));
    SingleProbe doc(folder);
    const ImageFile sample(*doc.Image(0));
    const ImageFile gray(*doc.Image(1));
    const QImage photo = rgb(doc.qImage(1, QRect()));
    // Lanes are set and the dirty flag cleared, so only the turn itself can drop the lane template
    // and make the document dirty again.
    doc.SetDefaultLanes(4, 0.8);
    QVERIFY(doc.HasLaneTemplate());
    doc.SetDirty(false);

    if (right)
        doc.RotateRight();
    else
        doc.RotateLeft();

    // After a quarter turn the 160 by 240 capture is 240 by 160.
    QCOMPARE(doc.ImageWidth(), kHeight);
    QCOMPARE(doc.ImageHeight(), kWidth);
    QVERIFY(!doc.HasLaneTemplate());
    QVERIFY(doc.IsDirty());
    // Sample, grey marker and photo turn alike: the new (x, y) is the old (y, H - 1 - x) clockwise
    // and (W - 1 - y, x) counter-clockwise.
    const QImage turned = rgb(doc.qImage(1, QRect()));
    QCOMPARE(turned.size(), QSize(kHeight, kWidth));
    for (const QPoint p : {QPoint(0, 0), QPoint(17, 3), QPoint(kHeight - 1, kWidth - 1), QPoint(200, 150)}) {
        // Example, turning right: new (17, 3) comes from old (3, 240 - 1 - 17) = (3, 222). Turning
        // left, it comes from (160 - 1 - 3, 17) = (156, 17).
        const QPoint old = right ? QPoint(p.y(), kHeight - 1 - p.x()) : QPoint(kWidth - 1 - p.y(), p.x());
        QCOMPARE(doc.Image(0)->Pixel(p.x(), p.y()), sample.Pixel(old.x(), old.y()));
        QCOMPARE(doc.Image(1)->Pixel(p.x(), p.y()), gray.Pixel(old.x(), old.y()));
        QCOMPARE(turned.pixel(p), photo.pixel(old));
    }
    // The loaded overlay is gone: the colour image is composed from the turned images.
    QCOMPARE(rgb(doc.ColorImage(QRect())), referenceOverlay(*doc.Image(0), doc.photo(), true));

    // Four turns bring everything back.
    for (int i = 0; i < 3; ++i) {
        if (right)
            doc.RotateRight();
        else
            doc.RotateLeft();
    }
    // Three more turns in the same direction make four in all, which must restore the photo
    // exactly.
    QCOMPARE(rgb(doc.qImage(1, QRect())), photo);
    // The 16-bit sample is compared as raw bytes, 2 per pixel, so every value must come back
    // unchanged.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(doc.Image(0)->ConstData()), kWidth * kHeight * 2),
             QByteArray(reinterpret_cast<const char *>(sample.ConstData()), kWidth * kHeight * 2));
}

void TestKySingleDocument::rotatedCaptureSavedAndReopened()
{
    const QString folder = capture(QStringLiteral("marker"));
    const QByteArray originalPhoto = readBytes(baseOf(folder) + kGray + ".jpg");
    QImage expectedPhoto;
    {
        SingleProbe doc(folder);
        doc.RotateRight();
        expectedPhoto = rgb(doc.qImage(1, QRect()));
        // The three true arguments match the other in-place saves in this file.
        QCOMPARE(doc.SaveInPlace(true, true, true), 0);
        QVERIFY(!doc.IsDirty());
    }
    // The turned photo is encoded anew, closely.
    const QByteArray savedPhoto = readBytes(baseOf(folder) + kGray + ".jpg");
    QVERIFY(savedPhoto != originalPhoto);
    const QImage reread = decoded(baseOf(folder) + kGray + ".jpg");
    QCOMPARE(reread.size(), QSize(kHeight, kWidth));
    const double difference = meanDifference(reread, expectedPhoto);
    // The turned photo had to be encoded again, so it is compared with a tolerance for JPEG loss
    // rather than byte for byte.
    QVERIFY2(difference >= 0.0 && difference < 1.5, qPrintable(QString::number(difference)));

    SingleProbe reopened(folder);
    QCOMPARE(reopened.ImageCount(), 2);
    QCOMPARE(reopened.ImageWidth(), kHeight);
    QCOMPARE(reopened.Image(1)->Width(), kHeight);
    // The reopened capture reads the turned sizes from disk. The overlay file was written turned
    // as well.
    QCOMPARE(reopened.photo().size(), QSize(kHeight, kWidth));
    QCOMPARE(decoded(baseOf(folder) + kOverlaid + ".jpg").size(), QSize(kHeight, kWidth));
    // Opened and saved again, the turned photo now stays as it is.
    QCOMPARE(reopened.SaveInPlace(true, true, true), 0);
    // A reopened photo that was never changed is copied as it was read, so the bytes from the
    // first save stay.
    QCOMPARE(readBytes(baseOf(folder) + kGray + ".jpg"), savedPhoto);
}

// ---- Save as and save ------------------------------------------------------------------------------

void TestKySingleDocument::saveAs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("analysis");
    QTest::addColumn<QStringList>("files");
    // treeOf lists names sorted. A gel gets a display JPEG, while a marker gets its two marker
    // pictures and the overlay instead. The report (.csv) is written only with lanes.
    QTest::newRow("gel") << "gel" << false << QStringList{"Copy.jpg", "Copy.tif"};
    QTest::newRow("gel with lanes") << "gel" << true << QStringList{"Copy.csv", "Copy.jpg", "Copy.tif"};
    QTest::newRow("marker") << "marker" << false
                            << QStringList{"Copy+Marker.jpg", "Copy-Marker.jpg", "Copy-Marker.tif", "Copy.tif"};
    QTest::newRow("marker with lanes")
        << "marker" << true << QStringList{"Copy+Marker.jpg", "Copy-Marker.jpg", "Copy-Marker.tif", "Copy.csv", "Copy.tif"};
}

void TestKySingleDocument::saveAs()
{
    QFETCH(QString, kind);
    QFETCH(bool, analysis);
    QFETCH(QStringList, files);
    const QString folder = capture(kind);
    // The source files are recorded so the check below can show that SaveAs leaves the opened
    // capture untouched.
    const QMap<QString, QByteArray> originals = filesBelow(folder);
    SingleProbe doc(folder);
    if (analysis) {
        doc.SetDefaultLanes(4, 0.8);
        // Lanes and their profiles give the save an analysis to write into the items and the
        // report.
        doc.ExtractLaneProfiles();
    }
    QSignalSpy progress(&doc, &KyDocument::SaveProgress);
    QSignalSpy dirty(&doc, &KyDocument::DirtyStateChanged);

    const QString target = temp->filePath(QStringLiteral("elsewhere/Copy"));
    QCOMPARE(doc.SaveAs(target), 0);
    // Each save step emits SaveProgress once, so a full save emits exactly SaveStepCount signals.
    QCOMPARE(progress.count(), doc.SaveStepCount());
    QVERIFY(!doc.IsDirty());
    QVERIFY(doc.IsOpenedDocument());
    // After SaveAs, the document refers to the new copy rather than the folder it was opened from.
    QCOMPARE(doc.FilePathOfFirstImage(), target + ".tif");
    QCOMPARE(treeOf(temp->filePath(QStringLiteral("elsewhere"))), files);
    QCOMPARE(filesBelow(folder), originals);

    // The sample's pixels travel unchanged, with the analysis in its items.
    ImageFile saved;
    QVERIFY(ImageFile::Read(target + ".tif", saved));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(saved.ConstData()), kWidth * kHeight * 2),
             QByteArray(reinterpret_cast<const char *>(doc.Image(0)->ConstData()), kWidth * kHeight * 2));
    // The "Lane" item of the saved sample is filled only when there was an analysis.
    QCOMPARE(saved.Tag(QStringLiteral("Lane")).isEmpty(), !analysis);

    if (kind == QLatin1String("marker")) {
        // Unchanged colour pictures are the very bytes that were read.
        QCOMPARE(readBytes(target + kGray + ".jpg"), originals.value(nameOf(folder) + kGray + ".jpg"));
        QCOMPARE(readBytes(target + kOverlaid + ".jpg"), originals.value(nameOf(folder) + kOverlaid + ".jpg"));
        ImageFile gray;
        QVERIFY(ImageFile::Read(target + kGray + ".tif", gray));
        QCOMPARE(gray.Tag(QStringLiteral("Lane")).isEmpty(), !analysis);
    } else {
        const QImage shown = decoded(target + ".jpg");
        QCOMPARE(shown.size(), QSize(kWidth, kHeight));
        // JPEG files hold whole dots per inch.
        QCOMPARE(qRound(shown.dotsPerMeterX() * 0.0254), qRound(doc.DotsPerMeter() * 0.0254));
        // The display JPEG is compared by mean difference because of JPEG loss.
        QVERIFY(meanDifference(shown, doc.Image(0)->ToIndexed8(false)) < 2.0);
    }
}

void TestKySingleDocument::saveInPlaceTwice()
{
    const QString folder = capture(QStringLiteral("marker"));
    const QMap<QString, QByteArray> originals = filesBelow(folder);
    const QString name = nameOf(folder);
    {
        SingleProbe doc(folder);
        // Adding lanes makes the document dirty, so the in-place save has something to write into
        // the sample's items and a report to add.
        doc.SetDefaultLanes(5, 0.7);
        doc.ExtractLaneProfiles();
        QVERIFY(doc.IsDirty());
        QCOMPARE(doc.SaveInPlace(true, true, true), 0);
        QVERIFY(!doc.IsDirty());
    }
    const QMap<QString, QByteArray> first = filesBelow(folder);
    // Only the analysis changed, so the marker photo and overlay keep their original bytes while
    // the sample .tif is rewritten.
    QCOMPARE(first.value(name + kGray + ".jpg"), originals.value(name + kGray + ".jpg"));
    QCOMPARE(first.value(name + kOverlaid + ".jpg"), originals.value(name + kOverlaid + ".jpg"));
    QVERIFY(first.value(name + ".tif") != originals.value(name + ".tif"));
    QVERIFY(first.contains(name + ".csv"));

    SingleProbe doc(folder);
    // The five lanes are read back from the saved capture, and a freshly opened document is clean.
    QCOMPARE(doc.LaneFrame().laneCount(), 5);
    QVERIFY(!doc.IsDirty());
    QCOMPARE(doc.SaveInPlace(true, true, true), 0);
    QMap<QString, QByteArray> second = filesBelow(folder);
    // The report carries the time of the analysis; the pictures are the same bytes.
    QCOMPARE(second.keys(), first.keys());
    for (const QString &file : first.keys()) {
        // A second save of unchanged data gives the same files with the same bytes. Only the
        // report differs, since it carries the time of the analysis.
        if (!file.endsWith(QLatin1String(".csv")))
            QVERIFY2(second.value(file) == first.value(file), qPrintable(file));
    }
}

void TestKySingleDocument::saveAsNothingToWrite()
{
    SingleProbe doc(variant(QStringLiteral("no sample")));
    QCOMPARE(doc.ImageCount(), 0);
    // An empty path gives -13. A real path gives -14 because there is no sample to write, and the
    // folder for it must not be created.
    QCOMPARE(doc.SaveAs(QString()), -13);
    QCOMPARE(doc.SaveAs(temp->filePath(QStringLiteral("out/Copy"))), -14);
    QVERIFY(!QFileInfo::exists(temp->filePath(QStringLiteral("out"))));
}

void TestKySingleDocument::saveAsRelativePath()
{
    // A bare name lies in the working folder: no file's folder is to be made, least of all one
    // named like the file.
    const QString folder = capture(QStringLiteral("marker"));
    SingleProbe doc(folder);
    const QString out = temp->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString previous = QDir::currentPath();
    // The working folder is changed only around SaveAs and restored before any check, since a
    // failing QCOMPARE returns at once and would leave it changed for later tests.
    QVERIFY(QDir::setCurrent(out));
    const int result = doc.SaveAs(QStringLiteral("Copy"));
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(result, 0);
    // The copy lands directly in the working folder with no extra "Copy" folder, and the unchanged
    // photo keeps its bytes.
    QCOMPARE(treeOf(out), QStringList({"Copy+Marker.jpg", "Copy-Marker.jpg", "Copy-Marker.tif", "Copy.tif"}));
    QCOMPARE(readBytes(out + "/Copy" + kGray + ".jpg"), readBytes(baseOf(folder) + kGray + ".jpg"));
}

void TestKySingleDocument::saveSplit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("marks");
    // Each mark is what a part adds to the name. The whole and centre modes add nothing, while
    // halves and quarters add -1, -2 and so on.
    QTest::newRow("gel, whole") << "gel" << 0 << QStringList{""};
    QTest::newRow("gel, quarters") << "gel" << 3 << QStringList{"-1", "-2", "-3", "-4"};
    QTest::newRow("marker, whole") << "marker" << 0 << QStringList{""};
    QTest::newRow("marker, halves") << "marker" << 1 << QStringList{"-1", "-2"};
    QTest::newRow("marker, centre") << "marker" << 4 << QStringList{""};
}

void TestKySingleDocument::saveSplit()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(QStringList, marks);
    const QString folder = capture(kind);
    const QMap<QString, QByteArray> originals = filesBelow(folder);
    SingleProbe doc(folder);
    doc.setSplitMode(mode);
    doc.SetDefaultLanes(3, 0.8);
    doc.ExtractLaneProfiles();
    QSignalSpy progress(&doc, &KyDocument::SaveProgress);

    const QString out = temp->filePath(QStringLiteral("out"));
    // The trailing '/' on the folder is part of what this test checks the save accepts.
    QCOMPARE(doc.Save(out + QLatin1Char('/'), QStringLiteral("P"), true, true, true), 0);
    QCOMPARE(progress.count(), doc.SaveStepCount());
    QVERIFY(!doc.IsDirty());

    // <out>/<part>/<part><suffix>.<ext>, part = "P <time>" + mark + "_Ch"; the report beside the
    // parts, in a folder named like the whole.
    const QString time = nameOf(folder).section(QLatin1Char(' '), -1).section(QLatin1Char('_'), 0, -2);
    const QString whole = QStringLiteral("P ") + time + QStringLiteral("_Ch");
    QStringList expected;
    for (const QString &mark : marks) {
        const QString part = QStringLiteral("P ") + time + mark + QStringLiteral("_Ch");
        // treeOf lists folders with a trailing '/', so each part contributes its folder and its
        // files.
        expected << part + '/' << part + '/' + part + ".tif";
        if (kind == QLatin1String("marker"))
            expected << part + '/' + part + kGray + ".tif" << part + '/' + part + kGray + ".jpg"
                     << part + '/' + part + kOverlaid + ".jpg";
        else
            expected << part + '/' + part + ".jpg";
    }
    // In whole and centre modes the only part already has the whole's name, so its folder is not
    // listed twice. The report always goes in the whole's folder.
    if (!expected.contains(whole + '/'))
        expected << whole + '/';
    expected << whole + '/' + whole + ".csv";
    expected.sort();
    QCOMPARE(treeOf(out), expected);

    if (kind == QLatin1String("marker")) {
        const QString part = QStringLiteral("P ") + time + marks.first() + QStringLiteral("_Ch");
        const QString photo = out + '/' + part + '/' + part + kGray + ".jpg";
        if (mode == 0) {
            QCOMPARE(readBytes(photo), originals.value(nameOf(folder) + kGray + ".jpg"));
            QCOMPARE(readBytes(out + '/' + part + '/' + part + kOverlaid + ".jpg"),
                     originals.value(nameOf(folder) + kOverlaid + ".jpg"));
        } else {
            // Halves are 80 by 240. The only other marker mode checked here, centre, is expected
            // to give 100 by 150.
            QCOMPARE(decoded(photo).size(), mode == 1 ? QSize(kWidth / 2, kHeight) : QSize(100, 150));
        }
    }
}

void TestKySingleDocument::saveMarkerExposures()
{
    // The setting is turned back off right after Save and before any check, so a failing check
    // cannot leave it on for later tests.
    AnalysisSettings::instance()->setValue(QStringLiteral("Marker_SaveRGBImages"), true);
    SingleProbe doc(capture(QStringLiteral("marker")));
    // Three exposures are put in place by hand, since the marker capture is opened with none.
    doc.exposures() = {uniformImage(kWidth, kHeight, 1000), uniformImage(kWidth, kHeight, 2000),
                       uniformImage(kWidth, kHeight, 3000)};
    const QString out = temp->filePath(QStringLiteral("out"));
    const int result = doc.Save(out, QStringLiteral("P"), true, true, false);
    AnalysisSettings::instance()->setValue(QStringLiteral("Marker_SaveRGBImages"), false);
    QCOMPARE(result, 0);
    const QString base = doc.BaseName(QStringLiteral("P"));
    for (const QString &colour : {QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("red")}) {
        // The expected names are the exposure TIFFs inside the out folder, named after the save's
        // base, and the JPEGs next to the out folder, named after it, plus "<out>.jpg".
        QVERIFY(QFileInfo(out + '/' + base + "-marker-" + colour + ".tif").isFile());
        QVERIFY(QFileInfo(out + "-marker-" + colour + ".jpg").isFile());
    }
    QVERIFY(QFileInfo(out + ".jpg").isFile());
}

// ---- Saves made to fail ----------------------------------------------------------------------------

void TestKySingleDocument::failedSave_data()
{
    QTest::addColumn<QString>("kind");
    // Each row replaces one file of the capture with a folder and expects the save to fail with
    // the code in the last column.
    QTest::addColumn<QString>("blocked"); // the file (after the capture's name) a folder stands at
    QTest::addColumn<int>("code");

    QTest::newRow("gel: sample image") << "gel" << ".tif" << -14;
    QTest::newRow("gel: display picture") << "gel" << ".jpg" << -15;
    QTest::newRow("gel: report") << "gel" << ".csv" << -15;
    QTest::newRow("marker: sample image") << "marker" << ".tif" << -14;
    QTest::newRow("marker: grey marker image") << "marker" << "-Marker.tif" << -15;
    QTest::newRow("marker: marker photo") << "marker" << "-Marker.jpg" << -23;
    QTest::newRow("marker: overlay") << "marker" << "+Marker.jpg" << -22;
    QTest::newRow("marker: report") << "marker" << ".csv" << -15;
}

void TestKySingleDocument::failedSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, blocked);
    QFETCH(int, code);
    const QString folder = capture(kind);
    SingleProbe doc(folder);
    doc.SetDefaultLanes(4, 0.8);
    doc.ExtractLaneProfiles();
    // A band is added on top of the lanes so the document certainly has unsaved changes to lose.
    QVERIFY(doc.AddBand(0, 1, 60) >= 0);
    QVERIFY(doc.IsDirty());

    // The target is replaced by a folder (holding a file) once the capture is open.
    const QString target = baseOf(folder) + blocked;
    QFile::remove(target);
    // A folder holding a file cannot be overwritten by a file or quietly removed, so the save
    // fails at exactly that step.
    QVERIFY(QDir().mkpath(target));
    QVERIFY(writeBytes(target + "/keep", "x"));
    const QMap<QString, QByteArray> before = filesBelow(folder);
    const QStringList entries = treeOf(folder);

    QSignalSpy progress(&doc, &KyDocument::SaveProgress);
    // Wherever the failure happens, the capture's files and folders are exactly as before, the
    // document stays dirty, and no progress is reported for the in-place save.
    QCOMPARE(doc.SaveInPlace(true, true, true), code);
    QCOMPARE(filesBelow(folder), before);
    QCOMPARE(treeOf(folder), entries);
    QVERIFY(doc.IsDirty());
    QCOMPARE(progress.count(), 0);

    // Saved elsewhere below a file instead of a folder: the first step fails, nothing is made.
    const QString file = temp->filePath(QStringLiteral("plain"));
    QVERIFY(writeBytes(file, "x"));
    // A path below a plain file cannot have its folders made, so the first step fails with -14 and
    // the file is left as it was.
    QCOMPARE(doc.SaveAs(file + QStringLiteral("/sub/Copy")), -14);
    QCOMPARE(readBytes(file), QByteArray("x"));
    QVERIFY(doc.IsDirty());

    // With the folder gone, the same save succeeds.
    QVERIFY(QDir(target).removeRecursively());
    QCOMPARE(doc.SaveInPlace(true, true, true), 0);
    QVERIFY(!doc.IsDirty());
}

void TestKySingleDocument::failedWriteNotHiddenByLaterSuccess()
{
    // A file-size limit that the display picture exceeds and the report does not: the picture's
    // write fails, the report's succeeds afterwards, and the save still reports the failure.
    const QString folder = capture(QStringLiteral("gel"));
    SingleProbe doc(folder);
    doc.SetDefaultLanes(2, 0.8);
    doc.ExtractLaneProfiles();
    const QString out = temp->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QByteArray picture;
    {
        QBuffer buffer(&picture);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(doc.Image(0)->ToIndexed8(false).save(&buffer, "jpg"));
    }
    // The picture's encoded size is checked to be over twice this limit, so the limit blocks the
    // JPEG for certain while the small report fits.
    constexpr int kLimit = 1024;
    QVERIFY2(picture.size() > 2 * kLimit, qPrintable(QString::number(picture.size())));

    QSignalSpy progress(&doc, &KyDocument::SaveProgress);
    int result = 0;
    {
        // The limit lives in its own scope so it is lifted before the checks. The third argument
        // of Save is false here, unlike in the other calls.
        FileSizeLimit limit(kLimit);
        QVERIFY(limit.isSet());
        result = doc.Save(out, QStringLiteral("P"), false, true, true);
    }

    QCOMPARE(result, -15);
    // Two steps report progress even though the save as a whole returns -15.
    QCOMPARE(progress.count(), 2);
    QVERIFY(doc.IsDirty());
    const QString part = doc.BaseName(QStringLiteral("P")) + QStringLiteral("_Ch");
    // The report was written, the picture was not, and no temporary file stayed behind.
    QCOMPARE(treeOf(out), QStringList({part + '/', part + '/' + part + ".csv"}));
}

void TestKySingleDocument::failedSaveUnderSizeLimit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("gel") << "gel";
    QTest::newRow("marker") << "marker";
}

void TestKySingleDocument::failedSaveUnderSizeLimit()
{
    // Half the sample image fits: its write fails part-way through, in place.
    QFETCH(QString, kind);
    const QString folder = capture(kind);
    SingleProbe doc(folder);
    doc.SetDefaultLanes(4, 0.8);
    doc.ExtractLaneProfiles();
    const QMap<QString, QByteArray> before = filesBelow(folder);
    const QStringList entries = treeOf(folder);

    int result = 0;
    {
        // The limit is 160 × 240 = 38400 bytes, half of the 76800 bytes of the 16-bit sample, so
        // the sample's write fails partway through.
        FileSizeLimit limit(kWidth * kHeight);
        QVERIFY(limit.isSet());
        result = doc.SaveInPlace(true, true, true);
    }
    QCOMPARE(result, -14);
    // After a partial write fails in place, the original files and folder listing must be exactly
    // as before and the document still dirty.
    QCOMPARE(filesBelow(folder), before);
    QCOMPARE(treeOf(folder), entries);
    QVERIFY(doc.IsDirty());
}

void TestKySingleDocument::markerWithoutItsPhoto_data()
{
    QTest::addColumn<QString>("variant");
    QTest::newRow("no photo") << "marker without photo";
    QTest::newRow("photo no JPEG") << "unreadable photo";
    QTest::newRow("photo is a folder") << "photo is a folder";
}

// A marker capture whose photo cannot be read opens with its images and names the photo; its
// grey marker image stands in on the screen. No save writes that stand-in, or an overlay made with
// it, anywhere: what the capture holds stays as it is.
void TestKySingleDocument::markerWithoutItsPhoto()
{
    QFETCH(QString, variant);
    const QString folder = this->variant(variant);
    const QString name = nameOf(folder);
    SingleProbe doc(folder);
    // Only the photo is named as unread, under the capture's own file name.
    QCOMPARE(doc.UnreadFiles(), QStringList{name + kGray + ".jpg"});
    QCOMPARE(doc.ImageCount(), 2);
    // Channel 1 shows the grey marker record converted for display, in place of the missing photo.
    QCOMPARE(rgb(doc.qImage(1, QRect())), rgb(doc.records()[1].ToIndexed8(false)));

    doc.SetDefaultLanes(4, 0.8);
    doc.ExtractLaneProfiles();
    const QMap<QString, QByteArray> before = filesBelow(folder);
    // The expected listing after the in-place save is the current one plus the new report.
    QStringList tree = treeOf(folder) << name + ".csv";
    tree.sort();
    QSignalSpy progress(&doc, &KyDocument::SaveProgress);
    QCOMPARE(doc.SaveInPlace(true, true, true), 0);
    QCOMPARE(progress.count(), doc.SaveStepCount());
    QVERIFY(!doc.IsDirty());
    const QMap<QString, QByteArray> after = filesBelow(folder);
    // An unreadable or missing photo and its overlay stay as they were; for a missing photo both
    // sides are empty. The two TIFFs are rewritten with the analysis.
    QCOMPARE(after.value(name + kGray + ".jpg"), before.value(name + kGray + ".jpg"));
    QCOMPARE(after.value(name + kOverlaid + ".jpg"), before.value(name + kOverlaid + ".jpg"));
    QVERIFY(after.value(name + ".tif") != before.value(name + ".tif"));
    QVERIFY(after.value(name + kGray + ".tif") != before.value(name + kGray + ".tif"));
    QCOMPARE(treeOf(folder), tree);

    // A new capture gets the images and the report, and no picture of the marker.
    const QString out = temp->filePath(QStringLiteral("out"));
    progress.clear();
    QCOMPARE(doc.Save(out, QStringLiteral("P"), true, true, true), 0);
    QCOMPARE(progress.count(), doc.SaveStepCount());
    // No JPEG of any kind may appear in the new capture, whether photo, overlay or display
    // picture.
    for (const QString &file : treeOf(out))
        QVERIFY2(!file.endsWith(QLatin1String(".jpg")), qPrintable(file));
    QCOMPARE(doc.SaveAs(temp->filePath(QStringLiteral("Copy/Copy"))), 0);
    QCOMPARE(treeOf(temp->filePath(QStringLiteral("Copy"))),
             (QStringList{"Copy-Marker.tif", "Copy.csv", "Copy.tif"}));
    SingleProbe copy(temp->filePath(QStringLiteral("Copy")));
    QCOMPARE(copy.ImageCount(), 2);
    // The copy opens with both images and reports its own missing photo by the copy's name.
    QCOMPARE(copy.UnreadFiles(), QStringList{"Copy-Marker.jpg"});
}

void TestKySingleDocument::zeroPixelSizeKeepsResolution()
{
    // Without a pixel size there is no resolution to give: the pictures keep their own.
    QImage plain(4, 4, QImage::Format_Indexed8);
    plain.setColorCount(256);
    plain.fill(0);
    QByteArray plainBytes;
    {
        QBuffer buffer(&plainBytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(plain.save(&buffer, "jpg"));
    }
    const int plainDots = QImage::fromData(plainBytes).dotsPerMeterX();
    QVERIFY(plainDots > 0);

    for (const QString &kind : {QStringLiteral("gel"), QStringLiteral("marker without overlay")}) {
        SingleProbe doc(variant(kind));
        // A pixel size of 0 makes DotsPerMeter 0, so the save must not give the picture any
        // resolution of its own.
        doc.records()[0].SetPixelSize(0.0);
        QCOMPARE(doc.DotsPerMeter(), 0);
        const QString copy = temp->filePath(kind + QStringLiteral("/Copy"));
        QCOMPARE(doc.SaveAs(copy), 0);
        // A composed marker capture writes its resolution into the overlay, while a gel writes it
        // into its display JPEG.
        const QString picture = doc.HasMarker() ? copy + kOverlaid + ".jpg" : copy + ".jpg";
        QCOMPARE(QImage(picture).dotsPerMeterX(), plainDots);
    }
}

// ---- Free functions --------------------------------------------------------------------------------

void TestKySingleDocument::sampleImagePaths_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("path");
    // Modes 0 and 1 are the two chemiluminescence trays. Mode 2 takes its name from the light
    // mode's method name.
    QTest::newRow("chemiluminescence, upper tray") << 0 << "Chemiluminescence_upper";
    QTest::newRow("chemiluminescence, lower tray") << 1 << "Chemiluminescence_lower";
    QTest::newRow("fluorescence") << 2 << "Fluorescence_" + LightMode(2).methodName();
}

void TestKySingleDocument::sampleImagePaths()
{
    QFETCH(int, mode);
    QFETCH(QString, path);
    // StandAloneImageFolderPath has no default: the names stand alone.
    QCOMPARE(SingleSampleImagePaths(LightMode(mode)), path);
}

// The moc output included below is needed because TestKySingleDocument declares Q_OBJECT inside
// this .cpp file.
KY_TEST_MAIN_WITH(QGuiApplication, TestKySingleDocument)
#include "tst_kysingledocument.moc"
