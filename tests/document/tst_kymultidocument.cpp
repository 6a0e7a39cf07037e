// The three-channel document: opening a folder's first capture into channel records, the colour
// composite of a channel selection, display images, names and the channel records' set-up.

#include "multifixtures.h"
#include "testdocument.h"
#include "testmain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace multitest;

namespace {

// The display level of a grey level, as the 8-bit rendering defines it.
int displayLevel(quint16 inValue, quint16 inLow, quint16 inHigh)
{
    // A grey level of 65535 is the saturated marker and alone maps to 255. Every other level tops
    // out at 254, so 255 in a display image always means a burnt pixel.
    if (inValue == 65535)
        return 255;
    if (inValue <= inLow)
        return 0;
    if (inValue >= inHigh)
        return 254;
    // The span is scaled with truncating integer division. With low 1000 and high 2016, a level of
    // 1419 gives 419 * 254 / 1016 = 104.75, which becomes 104.
    return (int(inValue) - inLow) * 254 / (int(inHigh) - inLow);
}

// Reads one pixel of a Format_RGB888 image as three consecutive bytes in red, green, blue order.
// It assumes that format, which compositeBytes checks before calling it.
QRgb rgbAt(const QImage &inImage, int inX, int inY)
{
    const uchar *p = inImage.constScanLine(inY) + 3 * inX;
    return qRgb(p[0], p[1], p[2]);
}

// Runs the numpy reference on a capture folder and a composite; its verdict ("ok" or the first
// difference).
QString numpyVerdict(const QString &inFolder, int inSelection, const QColor &inSaturated, const QImage &inComposite)
{
    // Scan lines may be padded to four bytes, so each row is written as width * 3 bytes only. For
    // a width of 61 that is 183 bytes, not the 184 of the padded line, and the file is the bare
    // pixels the reference reads.
    QTemporaryDir dir;
    QFile raw(dir.filePath(QStringLiteral("composite.rgb")));
    if (!raw.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the composite");
    for (int y = 0; y < inComposite.height(); ++y)
        raw.write(reinterpret_cast<const char *>(inComposite.constScanLine(y)), qint64(inComposite.width()) * 3);
    raw.close();
    // The arguments are the reference script, the capture folder, the selection mask, the
    // saturated colour's red, green and blue, and the raw file. The script compares that file with
    // its own composite of the folder.
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {kytest::sourceDir() + QStringLiteral("/tests/document/reference/composite.py"), inFolder,
                   QString::number(inSelection), QString::number(inSaturated.red()),
                   QString::number(inSaturated.green()), QString::number(inSaturated.blue()), raw.fileName()});
    // A timeout after 120000 ms, a crash or a non-zero exit returns the standard error text. That
    // is never "ok", so the caller's comparison fails and shows the error.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError());
    // Trimmed so that the trailing newline of the script's output does not spoil the comparison
    // with "ok".
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A null record gives an empty name, which is what an "" entry in the records column of
// openFolders_data stands for.
QString fileNameOf(const ImageFile &inImage)
{
    return inImage.IsNull() ? QString() : inImage.FileName();
}

} // namespace

// Each private slot is a test run by QtTest, and a slot ending in _data feeds rows to the slot of
// the same name without it.
class TestKyMultiDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openSampleCapture();
    void openFolders_data();
    void openFolders();
    void filePathOfFirstImage_data();
    void filePathOfFirstImage();

    void compositeBytes_data();
    void compositeBytes();
    void compositeMatchesChannelDisplayImages();
    void compositeAgainstNumpy_data();
    void compositeAgainstNumpy();
    void compositeCache();
    void compositeFromASource_data();
    void compositeFromASource();
    void compositeGivenUp();
    void preparedDisplay_data();
    void preparedDisplay();
    void compositeOfUnequalSizes_data();
    void compositeOfUnequalSizes();
    void displayImageRectangles_data();
    void displayImageRectangles();
    void displayImageKeepsDirtyMark();
    void withoutImages();

    void interfacesNotForThisKind();
    void setSampleImage();
    void setSampleImageFromInstalledSample();
    void saveFileNames_data();
    void saveFileNames();
    void cleanName();

private:
    // Holds the sample capture written once in initTestCase; every test that opens mSample reads
    // from it.
    QTemporaryDir mTemp;
    QString mSample; // a sample-tool capture folder
};

// Runs once before any test, so mSample is ready for every slot that opens it.
void TestKyMultiDocument::initTestCase()
{
    QVERIFY(mTemp.isValid());
    mSample = writeFluorCapture(mTemp.filePath(QStringLiteral("samples")));
    QVERIFY(!mSample.isEmpty());
}

void TestKyMultiDocument::openSampleCapture()
{
    // A full capture fills all three records. The mask is the flag 0x80 plus bits 1, 2 and 4 for
    // channels 0, 1 and 2. Five save steps means three records plus two, the same count
    // openFolders checks.
    ProbeMultiDocument doc(mSample);
    const QString name = lastSection(mSample);
    QCOMPARE(doc.ImageCount(), 3);
    QCOMPARE(doc.ValidImageCount(), 3);
    QCOMPARE(doc.ChannelMask(), 0x87);
    QCOMPARE(doc.SaveStepCount(), 5);
    QVERIFY(!doc.IsDirty());
    QCOMPARE(doc.kind(), 2);
    QVERIFY(doc.FollowsFileNamePattern());
    const QStringList colours{QStringLiteral("Blue"), QStringLiteral("Green"), QStringLiteral("Red")};
    for (int c = 0; c < 3; ++c) {
        const ImageFile *record = doc.Image(c);
        QVERIFY(record && !record->IsNull());
        // The channel item is one-based, so record 0 carries "1".
        QCOMPARE(record->Tag(KyItemName::Channel), QString::number(c + 1));
        // Records 0, 1 and 2 hold the files named "<folder>-Blue", "-Green" and "-Red" in that
        // order.
        QCOMPARE(record->FilePath(), mSample + QLatin1Char('/') + name + QLatin1Char('-') + colours.at(c) + ".tif");
        ImageFile direct;
        QVERIFY(ImageFile::Read(record->FilePath(), direct));
        // The 160 by 240 samples of two bytes each are compared with a direct read of the same
        // file, so opening must not alter the pixels.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(record->ConstData()), 160 * 240 * 2),
                 QByteArray(reinterpret_cast<const char *>(direct.ConstData()), 160 * 240 * 2));
    }
    // The base a save in place writes under: the capture's name without the colour.
    QCOMPARE(doc.FilePathOfFirstImage(), mSample + QLatin1Char('/') + name + ".tif");
}

void TestKyMultiDocument::openFolders_data()
{
    // Files to write, "name|channel" ("|" alone: no "Channel" item; "!" a file that is no image),
    // in the folder named by the first column under a fresh temporary folder.
    QTest::addColumn<QString>("folder");
    // Each entry is parsed in openFolders: the part before "|" is the file name, the part after it
    // is the channel item's text, and a trailing "!" marks a file that cannot be read as an image.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("records"); // file name of records 0, 1, 2 ("" null)
    QTest::addColumn<int>("mask");

    // With only channels 1 and 3 found, record 1 stays null and the mask is 0x80 | 1 | 4 = 0x85.
    QTest::newRow("channels 1 and 3")
        << "c" << QStringList{"A_Fl-Blue.tif|1", "A_Fl-Red.tif|3"}
        << QStringList{"A_Fl-Blue.tif", "", "A_Fl-Red.tif"} << 0x85;
    // Both files claim channel 2, and the record holds the name that sorts later, Lime after
    // Green.
    QTest::newRow("same channel twice: the later name")
        << "c" << QStringList{"A_Fl-Lime.tif|2", "A_Fl-Green.tif|2"} << QStringList{"", "A_Fl-Lime.tif", ""}
        << 0x82;
    // Even with "green" in lower case, Lime still counts as the later name, so the comparison
    // ignores case.
    QTest::newRow("later by name ignoring case")
        << "c" << QStringList{"A_Fl-Lime.tif|2", "A_Fl-green.tif|2"} << QStringList{"", "A_Fl-Lime.tif", ""}
        << 0x82;
    // B_Fl-Green also claims channel 2, but it belongs to another capture and does not replace
    // A_Fl-Green.
    QTest::newRow("another capture with the same channel is not opened")
        << "c" << QStringList{"A_Fl-Blue.tif|1", "A_Fl-Green.tif|2", "B_Fl-Green.tif|2"}
        << QStringList{"A_Fl-Blue.tif", "A_Fl-Green.tif", ""} << 0x83;
    // "0_Fl" sorts before "A_Fl", so only its single green file is opened, and the Blue and Red
    // files of the A capture are left out.
    QTest::newRow("the first capture by name is the one opened")
        << "c" << QStringList{"A_Fl-Blue.tif|1", "A_Fl-Red.tif|3", "0_Fl-Green.tif|2"}
        << QStringList{"", "0_Fl-Green.tif", ""} << 0x82;
    // Channel items 0, 4, "two", -1 and an empty one all fail the 1 to 3 check; only the Blue and
    // Red files fill records.
    QTest::newRow("channel items outside 1 to 3 are ignored")
        << "c"
        << QStringList{"A_Fl-Blue.tif|1", "A_Fl-X.tif|0", "A_Fl-Y.tif|4", "A_Fl-Z.tif|two", "A_Fl-W.tif|-1",
                       "A_Fl-V.tif|", "A_Fl-Red.tif|3"}
        << QStringList{"A_Fl-Blue.tif", "", "A_Fl-Red.tif"} << 0x85;
    // An unreadable file does not stop the open; the records around it are still filled.
    QTest::newRow("a file that is no image is skipped")
        << "c" << QStringList{"A_Fl-Blue.tif|1", "A_Fl-Broken.tif!", "A_Fl-Green.tif|2"}
        << QStringList{"A_Fl-Blue.tif", "A_Fl-Green.tif", ""} << 0x83;
    // Brackets, "*" and "?" in the capture name are matched literally, so x_Fl-Red.tif is not part
    // of the "[x]*?_Fl" capture.
    QTest::newRow("names with wildcard characters")
        << "c" << QStringList{"[x]*?_Fl-Blue.tif|1", "[x]*?_Fl-Green.tif|2", "x_Fl-Red.tif|3"}
        << QStringList{"[x]*?_Fl-Blue.tif", "[x]*?_Fl-Green.tif", ""} << 0x83;
    // Minus signs in the folder name do not disturb how file names are split into capture and
    // colour.
    QTest::newRow("folder name with a minus sign")
        << "gel-2024 run-3" << QStringList{"A_Fl-Blue.tif|1", "A_Fl-Green.tif|2"}
        << QStringList{"A_Fl-Blue.tif", "A_Fl-Green.tif", ""} << 0x83;
    // No files leaves all three records null and only the flag bit in the mask.
    QTest::newRow("empty folder") << "c" << QStringList{} << QStringList{"", "", ""} << 0x80;
}

void TestKyMultiDocument::openFolders()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QFETCH(QStringList, records);
    QFETCH(int, mask);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString path = temp.filePath(folder);
    QVERIFY(QDir().mkpath(path));
    // Each image file gets its own uniform level, starting at 1000 and rising by one, so no two
    // written images have the same pixels.
    int value = 1000;
    for (const QString &entry : files) {
        // A "!" entry writes a few bytes that are no image under the name without the mark, and
        // the loop moves on.
        if (entry.endsWith(QLatin1Char('!'))) {
            QFile broken(path + QLatin1Char('/') + entry.chopped(1));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("II*\0 this is not an image");
            continue;
        }
        // section(…, 1) takes everything after the first "|", so "A_Fl-V.tif|" yields an empty
        // channel text.
        const QString name = entry.section(QLatin1Char('|'), 0, 0);
        const QString channel = entry.section(QLatin1Char('|'), 1);
        QVERIFY(writeChannelFile(path + QLatin1Char('/') + name, uniformImage(12, 8, quint16(value++)), channel));
    }

    ProbeMultiDocument doc(path);
    QCOMPARE(doc.ImageCount(), 3);
    QStringList opened;
    for (int c = 0; c < 3; ++c)
        opened << fileNameOf(*doc.Image(c));
    QCOMPARE(opened, records);
    QCOMPARE(doc.ChannelMask(), mask);
    // The save step count is the number of non-null records plus two. "Channels 1 and 3" gives 3 -
    // 1 + 2 = 4, and the empty folder gives 2, as withoutImages also expects.
    QCOMPARE(doc.SaveStepCount(), records.size() - records.count(QString()) + 2);
    QVERIFY(!doc.IsDirty());
    for (int c = 0; c < 3; ++c) {
        if (!records.at(c).isEmpty())
            QCOMPARE(doc.Image(c)->FilePath(), path + QLatin1Char('/') + records.at(c));
    }
}

void TestKyMultiDocument::filePathOfFirstImage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // The "-Colour" after the last minus of the file name is dropped and the extension kept.
    QTest::newRow("colour taken off") << "/c/A_Fl-Blue.tif" << "/c/A_Fl.tif";
    // Only the last minus is taken as the colour separator, so the "-1" inside the name survives.
    QTest::newRow("only the last minus") << "/c/S 2024.05.06_10.11.02-1_Fl-Red.tif"
                                         << "/c/S 2024.05.06_10.11.02-1_Fl.tif";
    // A minus in a folder name is not part of the file name, and a file name without a minus is
    // returned unchanged.
    QTest::newRow("minus in the folder only") << "/c/gel-2/A_Fl.tif" << "/c/gel-2/A_Fl.tif";
    QTest::newRow("minus in folder and name") << "/c/gel-2/A_Fl-Green.tif" << "/c/gel-2/A_Fl.tif";
    // Backslashes count as folder separators too, so "-2" in "gel-2" is left alone.
    QTest::newRow("backslash folders") << "D:\\gel-2\\A_Fl.tif" << "D:\\gel-2\\A_Fl.tif";
    // The dot in the folder "a.b" is not taken as an extension; with none in the file name, none
    // is added.
    QTest::newRow("no extension") << "/c/a.b/A_Fl-Blue" << "/c/a.b/A_Fl";
    // An empty file path gives an empty result.
    QTest::newRow("no path") << "" << "";
}

void TestKyMultiDocument::filePathOfFirstImage()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);

    // A default document has no records, so the image placed in record 1 is the first valid one.
    ProbeMultiDocument doc;
    ImageFile image = uniformImage(8, 6, 500);
    image.SetTag(KyItemName::FilePath, path);
    // The first valid image decides, whichever channel it is.
    doc.records()[1] = image;
    QCOMPARE(doc.FilePathOfFirstImage(), expected);
}

void TestKyMultiDocument::compositeBytes_data()
{
    QTest::addColumn<int>("selection");
    // An invalid colour writes no setting, so the composite must use the default paint of 240, 0,
    // 240.
    QTest::addColumn<QColor>("saturated"); // invalid: the default colour

    QTest::newRow("all three") << 0x87 << QColor();
    QTest::newRow("blue and red") << 0x85 << QColor();
    QTest::newRow("green only") << 0x82 << QColor();
    QTest::newRow("nothing selected") << 0x80 << QColor();
    // The expectation below tests each channel bit alone, so 0x04 is expected to look like 0x84,
    // showing red only.
    QTest::newRow("bits without the selection flag") << 0x04 << QColor();
    QTest::newRow("saturated colour from the settings") << 0x87 << QColor(10, 20, 30);
}

void TestKyMultiDocument::compositeBytes()
{
    QFETCH(int, selection);
    QFETCH(QColor, saturated);

    // Only a valid saturated colour becomes a setting, and scoped applies the list while the
    // composite is built.
    QList<QPair<QString, QVariant>> settings;
    if (saturated.isValid())
        settings << qMakePair(QStringLiteral("SaturatedPixelColor"), QVariant(saturated));
    const kytest::ScopedSystemSettings scoped(settings);
    const QColor paint = saturated.isValid() ? saturated : QColor(240, 0, 240);

    // Each channel with its own range and one saturated pixel of its own.
    const quint16 lows[3] = {1000, 500, 0};
    // The ranges differ by channel. Channel 0 spans 1016 levels from 1000, channel 1 spans 500 to
    // 3000, and channel 2 uses 0 to 254, which shows a level as itself.
    const quint16 highs[3] = {2016, 3000, 254};
    const QPoint burnt[3] = {QPoint(1, 1), QPoint(4, 2), QPoint(2, 3)};
    // The pixel levels are linear in x and y, except the channel's burnt point, which is 65535.
    // For channel 0 at (2, 1) the level is 900 + 422 + 97 = 1419, which displays as 104. Channel 0
    // at (0, 0) is 900, below its low of 1000, and displays as 0.
    const auto value = [&](int c, int x, int y) -> quint16 {
        if (QPoint(x, y) == burnt[c])
            return 65535;
        switch (c) {
        case 0: return quint16(900 + 211 * x + 97 * y);
        case 1: return quint16(400 + 613 * x + 301 * y);
        default: return quint16(17 * x + 41 * y + 3);
        }
    };
    ProbeMultiDocument doc;
    for (int c = 0; c < 3; ++c)
        doc.records()[c] = makeImage(6, 4, [&](int x, int y) { return value(c, x, y); }, lows[c], highs[c]);

    // An empty rectangle asks for the whole picture; displayImageRectangles checks the same rule.
    const QImage composite = doc.qImage(selection, QRect());
    QCOMPARE(composite.size(), QSize(6, 4));
    QCOMPARE(composite.format(), QImage::Format_RGB888);
    QCOMPARE(composite.dotsPerMeterX(), 33333);
    QCOMPARE(composite.dotsPerMeterY(), 33333);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            int level[3];
            bool burntHere = false;
            for (int c = 0; c < 3; ++c) {
                // An unselected channel contributes 0 to its colour component, whatever its pixels
                // are.
                level[c] = (selection & (1 << c)) ? displayLevel(value(c, x, y), lows[c], highs[c]) : 0;
                // A selected channel at 255 here makes the whole pixel take the saturated paint,
                // not just one component.
                burntHere = burntHere || level[c] == 255;
            }
            // Channel 0 goes into blue and channel 2 into red, so the components are written in
            // reverse channel order.
            const QRgb expected = burntHere ? paint.rgb() : qRgb(level[2], level[1], level[0]);
            QCOMPARE(rgbAt(composite, x, y), expected);
        }
    }
}

void TestKyMultiDocument::compositeMatchesChannelDisplayImages()
{
    // The composite is the channels' own display images laid on blue, green and red.
    ProbeMultiDocument doc(mSample);
    for (int c = 0; c < 3; ++c) // make sure some pixels reach the top level
        doc.Image(c)->SetPixel(10 + c, 20 * (c + 1), 65535);
    // One channel is turned negative and another set positive, to show below that polarity changes
    // neither the composite nor the records' items.
    doc.SetNegative(1, true);
    doc.SetNegative(2, false);
    const ImageTagList tagsBefore[3] = {doc.Image(0)->Tags(), doc.Image(1)->Tags(), doc.Image(2)->Tags()};

    const QImage composite = doc.qImage(0x87, QRect());
    QCOMPARE(composite.size(), QSize(160, 240));
    QImage planes[3];
    for (int c = 0; c < 3; ++c) {
        // A selection of 0 to 2 yields that channel's 8-bit indexed display image, whose index
        // bytes are the display levels compared below.
        planes[c] = doc.qImage(c, QRect());
        QCOMPARE(planes[c].format(), QImage::Format_Indexed8);
        // Building the composite leaves the records' items (polarity among them) alone.
        QCOMPARE(doc.Image(c)->Tags(), tagsBefore[c]);
    }
    int burnt = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 160; ++x) {
            const int b = planes[0].constScanLine(y)[x];
            const int g = planes[1].constScanLine(y)[x];
            const int r = planes[2].constScanLine(y)[x];
            // All three channels are selected, so 255 in any plane paints the pixel.
            const bool top = b == 255 || g == 255 || r == 255;
            burnt += top;
            QCOMPARE(rgbAt(composite, x, y), top ? qRgb(240, 0, 240) : qRgb(r, g, b));
        }
    }
    // At least the three pixels set to 65535 above must appear as burnt.
    QVERIFY(burnt >= 3);
    // Polarity is not part of the composite: every channel shows positive.
    doc.InvertAll();
    // Without releasing the cached composite, qImage would return the picture already made, as
    // compositeCache shows, and the comparison would prove nothing about polarity.
    doc.ReleaseColorImage();
    QCOMPARE(doc.qImage(0x87, QRect()), composite);
}

void TestKyMultiDocument::compositeAgainstNumpy_data()
{
    QTest::addColumn<bool>("unequal"); // false: the sample capture; true: channels of three sizes
    QTest::addColumn<int>("selection");

    QTest::newRow("sample, all channels") << false << 0x87;
    QTest::newRow("sample, blue and red") << false << 0x85;
    QTest::newRow("sample, green") << false << 0x82;
    QTest::newRow("unequal sizes, all channels") << true << 0x87;
    QTest::newRow("unequal sizes, blue and green") << true << 0x83;
    QTest::newRow("unequal sizes, red") << true << 0x84;
}

void TestKyMultiDocument::compositeAgainstNumpy()
{
    QFETCH(bool, unequal);
    QFETCH(int, selection);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QString folder = mSample;
    if (unequal) {
        // Gradients with burnt pixels here and there, each channel its own size and range.
        folder = temp.path();
        // Each channel gets its own size, so the reference must also handle the composite of
        // unequal sizes.
        const QSize sizes[3] = {QSize(61, 50), QSize(50, 64), QSize(70, 45)};
        const quint16 lows[3] = {800, 2000, 100};
        const quint16 highs[3] = {9000, 30000, 60000};
        const QStringList names{"A_Fl-Blue.tif", "A_Fl-Green.tif", "A_Fl-Red.tif"};
        for (int c = 0; c < 3; ++c) {
            ImageFile image = makeImage(
                sizes[c].width(), sizes[c].height(),
                [c](int x, int y) {
                    // About one pixel in 41 along each diagonal band is set to 65535, with the
                    // pattern shifted per channel.
                    if ((x * 7 + y * 3 + c) % 41 == 0)
                        return quint16(65535);
                    // The modulo keeps gradient levels between 0 and 65534, so 65535 comes only
                    // from the burnt rule above.
                    return quint16((x * 977 + y * 613 * (c + 1)) % 65535);
                },
                lows[c], highs[c]);
            // The range is also stored as items on the image, so the reference can read it from
            // the written file.
            image.SetTag(QStringLiteral("Range low"), QString::number(lows[c]));
            image.SetTag(QStringLiteral("Range high"), QString::number(highs[c]));
            QVERIFY(writeChannelFile(temp.filePath(names.at(c)), image, QString::number(c + 1)));
        }
    }
    ProbeMultiDocument doc(folder);
    QCOMPARE(doc.ValidImageCount(), 3);
    const QImage composite = doc.qImage(selection, QRect());
    QVERIFY(!composite.isNull());
    // The reference is given the default paint, as no saturated colour is set in this test.
    QCOMPARE(numpyVerdict(folder, selection, QColor(240, 0, 240), composite), QStringLiteral("ok"));
}

// An open's preparation leaves the composite and the first channel's display picture made, the
// pixels the screen would make itself; given up, it leaves them to the screen.
void TestKyMultiDocument::preparedDisplay_data()
{
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("carried through") << false;
    QTest::newRow("given up at once") << true;
}

void TestKyMultiDocument::preparedDisplay()
{
    QFETCH(bool, givenUp);
    ProbeMultiDocument doc(mSample);
    // The callback is the give-up question. Returning true ends the preparation at once, and false
    // lets it run to the end.
    doc.PrepareDisplay([givenUp] { return givenUp; });
    QCOMPARE(doc.Image(0)->DisplayReady(), !givenUp);
    QCOMPARE(doc.colorImage() != nullptr, !givenUp);
    if (!givenUp)
        QCOMPARE(doc.compositeMask(), 0x87);
    // Preparing the display does not mark the document dirty.
    QVERIFY(!doc.IsDirty());

    // The reference document builds its pictures only when asked. The prepared pictures, colour
    // table included, must match them exactly, whether the preparation ran or was given up.
    ProbeMultiDocument reference(mSample);
    const QImage display = doc.qImage(0, QRect());
    QCOMPARE(display.colorTable(), reference.qImage(0, QRect()).colorTable());
    QCOMPARE(display, reference.qImage(0, QRect()));
    QCOMPARE(doc.qImage(0x87, QRect()), reference.qImage(0x87, QRect()));
}

void TestKyMultiDocument::compositeCache()
{
    // The uniform levels are 60, 100 and 140. The default range shows them as themselves, and no
    // composite exists yet, so the mask is 0.
    ProbeMultiDocument doc;
    for (int c = 0; c < 3; ++c)
        doc.records()[c] = uniformImage(8, 5, quint16(60 + 40 * c));
    QCOMPARE(doc.compositeMask(), 0);

    // Selection 0x83 shows blue 60 and green 100, and red is left at 0.
    const QImage first = doc.qImage(0x83, QRect());
    QCOMPARE(doc.compositeMask(), 0x83);
    QCOMPARE(rgbAt(first, 0, 0), qRgb(0, 100, 60));

    // A change the document is not told of shows only once the composite is rebuilt.
    doc.Image(0)->Fill(20);
    // The pointer is kept to prove that asking again with the same selection returns the same
    // cached picture.
    const QImage *cached = doc.colorImage();
    QCOMPARE(rgbAt(doc.qImage(0x83, QRect()), 0, 0), qRgb(0, 100, 60));
    QCOMPARE(doc.colorImage(), cached);

    // A different selection rebuilds the composite, so the fill to 20 in channel 0 now shows in
    // blue.
    QCOMPARE(rgbAt(doc.qImage(0x81, QRect()), 0, 0), qRgb(0, 0, 20));
    QCOMPARE(doc.compositeMask(), 0x81);

    // Released by a display change; the selection is remembered, the picture is rebuilt.
    QVERIFY(doc.SetDisplayRange(0, 0, 40));
    QVERIFY(!doc.colorImage());
    QCOMPARE(doc.compositeMask(), 0x81);
    QCOMPARE(rgbAt(doc.qImage(0x81, QRect()), 0, 0), qRgb(0, 0, 127));
}

// A composite made apart from the document, as a job on the pool makes it: composed from a source
// taken earlier, it goes into the document only while the document still holds what it was made of.
void TestKyMultiDocument::compositeFromASource_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("adopted");

    QTest::newRow("nothing changed") << "" << true;
    // Channel 0 is in the selection 0x83, so changing its range invalidates the source. Channel 2
    // is outside it, so changing its range does not.
    QTest::newRow("display range of a chosen channel") << "range 0" << false;
    QTest::newRow("display range of a channel left out") << "range 2" << true;
    QTest::newRow("pixels changed in place") << "fill 1" << false;
    // Equal pixels are not enough; the record must still be the one the source was taken from.
    QTest::newRow("image replaced by an equal one") << "replace 0" << false;
    QTest::newRow("turned") << "turn" << false;
}

void TestKyMultiDocument::compositeFromASource()
{
    QFETCH(QString, change);
    QFETCH(bool, adopted);

    // The gradient levels differ per channel by an offset of 20 * c. Building twin the same way
    // gives the expected picture without touching doc.
    const auto fill = [](ProbeMultiDocument &ioDoc) {
        for (int c = 0; c < 3; ++c)
            ioDoc.records()[c] = makeImage(8, 5, [c](int x, int y) { return quint16(20 * c + 10 * x + 7 * y); });
    };
    ProbeMultiDocument doc;
    fill(doc);
    ProbeMultiDocument twin;
    fill(twin);
    const QImage expected = twin.qImage(0x83, QRect());
    const QImage *previous = doc.colorImage();
    // No composite has been built yet, so CompositeChannels is 0 and previous is whatever the
    // document holds before any composite.
    QCOMPARE(doc.CompositeChannels(), 0);

    // The source is taken before the change below, as a pool job would take it.
    const KyMultiDocument::CompositeSource source = doc.CompositeSourceOf(0x83);
    const QStringList words = change.split(QLatin1Char(' '));
    // The row with no change splits into a single empty word, so no branch runs.
    if (words.first() == QLatin1String("range"))
        QVERIFY(doc.SetDisplayRange(words.at(1).toInt(), 0, 40));
    else if (words.first() == QLatin1String("fill"))
        doc.Image(words.at(1).toInt())->Fill(3);
    else if (words.first() == QLatin1String("replace"))
        doc.records()[words.at(1).toInt()] = ImageFile(twin.records().at(words.at(1).toInt()));
    else if (words.first() == QLatin1String("turn"))
        doc.RotateRight();
    // The source keeps the pixels it was taken with, whatever the document did since.
    const QImage picture = KyMultiDocument::Compose(source);
    QCOMPARE(picture, expected);
    QCOMPARE(picture.dotsPerMeterX(), expected.dotsPerMeterX());

    // HoldsCompositeSource and AdoptComposite agree: the picture goes in only when the document
    // still holds the source's images and ranges.
    QCOMPARE(doc.HoldsCompositeSource(source), adopted);
    QCOMPARE(doc.AdoptComposite(source, picture), adopted);
    if (adopted) {
        QCOMPARE(doc.CompositeChannels(), 0x83);
        // The adopted picture is the one returned, with the same pixel buffer, not one rebuilt by
        // the document.
        QCOMPARE(doc.qImage(0x83, QRect()).constBits(), picture.constBits());
    } else {
        // A rejected picture leaves the cache and the composite channels as they were before.
        QCOMPARE(doc.colorImage(), previous);
        QCOMPARE(doc.CompositeChannels(), 0);
    }
    // No picture is no composite.
    QVERIFY(!doc.AdoptComposite(doc.CompositeSourceOf(0x83), QImage()));
}

// A job given up before or while it composes leaves no picture, half made or whole.
void TestKyMultiDocument::compositeGivenUp()
{
    ProbeMultiDocument doc;
    // Five hundred rows give the composition room to ask the give-up callback more than once.
    for (int c = 0; c < 3; ++c)
        doc.records()[c] = uniformImage(8, 500, quint16(60 + 40 * c));
    const KyMultiDocument::CompositeSource source = doc.CompositeSourceOf(0x87);
    QVERIFY(KyMultiDocument::Compose(source, [] { return true; }).isNull());
    std::atomic<int> asked{0};
    // The counter answers true on the third question, so a job given up part way still returns a
    // null picture.
    QVERIFY(KyMultiDocument::Compose(source, [&asked] { return ++asked > 2; }).isNull());
    QVERIFY(!KyMultiDocument::Compose(source, [] { return false; }).isNull());
    // Nothing to compose without an image.
    QVERIFY(KyMultiDocument::Compose(KyMultiDocument().CompositeSourceOf(0x87)).isNull());
}

void TestKyMultiDocument::compositeOfUnequalSizes_data()
{
    QTest::addColumn<QList<QSize>>("sizes"); // an empty size: no record
    QTest::addColumn<int>("selection");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("common");

    // The picture takes the size of the first record present. The common size is the smallest
    // width and height of the selected channels present, and only that part is coloured.
    QTest::newRow("second narrower") << QList<QSize>{{160, 240}, {100, 240}, {160, 240}} << 0x87 << QSize(160, 240)
                                     << QSize(100, 240);
    QTest::newRow("second taller, third shorter") << QList<QSize>{{40, 30}, {40, 50}, {40, 20}} << 0x87
                                                  << QSize(40, 30) << QSize(40, 20);
    QTest::newRow("first smallest") << QList<QSize>{{20, 10}, {40, 30}, {41, 31}} << 0x87 << QSize(20, 10)
                                    << QSize(20, 10);
    // The 10 by 10 channel is not in 0x85, so it does not shrink the common area.
    QTest::newRow("a smaller channel not selected") << QList<QSize>{{40, 30}, {10, 10}, {40, 30}} << 0x85
                                                    << QSize(40, 30) << QSize(40, 30);
    // With record 0 null, the second channel's size is the picture's size.
    QTest::newRow("no first channel") << QList<QSize>{{}, {30, 20}, {50, 40}} << 0x86 << QSize(30, 20)
                                      << QSize(30, 20);
    QTest::newRow("one row") << QList<QSize>{{5, 1}, {5, 1}, {5, 1}} << 0x87 << QSize(5, 1) << QSize(5, 1);
    // The common area takes the smallest width, 5, and the smallest height, 2, of all the
    // channels.
    QTest::newRow("two rows") << QList<QSize>{{5, 2}, {7, 2}, {5, 3}} << 0x87 << QSize(5, 2) << QSize(5, 2);
    // A height of 97 against 100 leaves three rows of the picture outside the common area.
    QTest::newRow("many pieces of rows") << QList<QSize>{{3, 100}, {3, 97}, {3, 100}} << 0x87 << QSize(3, 100)
                                         << QSize(3, 97);
}

void TestKyMultiDocument::compositeOfUnequalSizes()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, selection);
    QFETCH(QSize, picture);
    QFETCH(QSize, common);

    // Levels 50, 100 and 200 in channels 1, 2 and 3 (display range 0..254 shows a level as itself).
    const int levels[3] = {50, 100, 200};
    ProbeMultiDocument doc;
    for (int c = 0; c < 3; ++c) {
        // An empty size leaves that record null, as the column's own comment defines.
        if (!sizes.at(c).isEmpty())
            doc.records()[c] = uniformImage(sizes.at(c).width(), sizes.at(c).height(), quint16(levels[c]));
    }
    const QImage composite = doc.qImage(selection, QRect());
    QCOMPARE(composite.size(), picture);
    // A channel adds its level only when it is both selected and present.
    const auto shown = [&](int c) { return (selection & (1 << c)) && !sizes.at(c).isEmpty() ? levels[c] : 0; };
    const QRgb inside = qRgb(shown(2), shown(1), shown(0));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Inside the common area every pixel has the same colour. Outside it the picture is
            // black, even where a selected channel has pixels.
            const bool common_ = x < common.width() && y < common.height();
            QCOMPARE(rgbAt(composite, x, y), common_ ? inside : qRgb(0, 0, 0));
        }
    }
}

void TestKyMultiDocument::displayImageRectangles_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("cut"); // the part of the picture expected; null: no image

    // Each rectangle case runs once for the composite 0x87 and once for the display image of
    // channel 2.
    for (const int channel : {0x87, 2}) {
        const QByteArray kind = channel == 2 ? "channel " : "composite ";
        // The sample capture is 160 by 240, so an empty rectangle yields that whole size.
        QTest::newRow(kind + "empty rectangle: whole") << channel << QRect() << QRect(0, 0, 160, 240);
        QTest::newRow(kind + "inside") << channel << QRect(10, 20, 30, 40) << QRect(10, 20, 30, 40);
        // A rectangle reaching past the edge is cut to the 10 by 10 part that lies inside.
        QTest::newRow(kind + "over the edge: cut") << channel << QRect(150, 230, 30, 40) << QRect(150, 230, 10, 10);
        // A rectangle entirely outside the picture gives a null image.
        QTest::newRow(kind + "outside") << channel << QRect(200, 10, 5, 5) << QRect();
    }
}

void TestKyMultiDocument::displayImageRectangles()
{
    QFETCH(int, channel);
    QFETCH(QRect, rect);
    QFETCH(QRect, cut);

    ProbeMultiDocument doc(mSample);
    const QImage whole = doc.qImage(channel, QRect());
    const QImage part = doc.qImage(channel, rect);
    if (cut.isNull()) {
        QVERIFY(part.isNull());
        return;
    }
    QCOMPARE(part.size(), cut.size());
    // Only cut.width() pixels of each row are compared, because bytesPerLine can include padding.
    // The pixel size is depth / 8, which is 1 byte for the indexed channel and 3 for the
    // composite.
    for (int y = 0; y < cut.height(); ++y)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(part.constScanLine(y)), part.bytesPerLine()).left(
                     cut.width() * part.depth() / 8),
                 QByteArray(reinterpret_cast<const char *>(whole.constScanLine(cut.top() + y)) + cut.left() * whole.depth() / 8,
                            cut.width() * whole.depth() / 8));
}

void TestKyMultiDocument::displayImageKeepsDirtyMark()
{
    ProbeMultiDocument doc(mSample);
    // Building display images, composite or channel, emits no DirtyStateChanged and does not clear
    // an existing dirty mark.
    QSignalSpy dirty(&doc, &KyDocument::DirtyStateChanged);
    QVERIFY(!doc.qImage(0x87, QRect()).isNull());
    QVERIFY(!doc.qImage(1, QRect()).isNull());
    QVERIFY(!doc.IsDirty());
    QCOMPARE(dirty.count(), 0);
    doc.SetDirty(true);
    QVERIFY(!doc.qImage(0x85, QRect()).isNull());
    QVERIFY(doc.IsDirty());
}

void TestKyMultiDocument::withoutImages()
{
    // A document without records still counts three images. It has only the flag bit, two save
    // steps, no pictures, no names, and is dirty and of kind 1.
    ProbeMultiDocument doc;
    QCOMPARE(doc.ImageCount(), 3);
    QCOMPARE(doc.ValidImageCount(), 0);
    QCOMPARE(doc.ChannelMask(), 0x80);
    QCOMPARE(doc.SaveStepCount(), 2);
    QVERIFY(doc.qImage(0x87, QRect()).isNull());
    QVERIFY(doc.qImage(0, QRect()).isNull());
    // BuildComposite with no images leaves no picture and leaves the mask at 0.
    doc.BuildComposite(0x87);
    QVERIFY(!doc.colorImage());
    QCOMPARE(doc.compositeMask(), 0);
    QCOMPARE(doc.FilePathOfFirstImage(), QString());
    QCOMPARE(doc.SaveFileNames(QStringLiteral("S")), QStringList());
    QCOMPARE(doc.CleanName(), QString());
    QVERIFY(doc.IsDirty());
    QCOMPARE(doc.kind(), 1);
}

void TestKyMultiDocument::interfacesNotForThisKind()
{
    ProbeMultiDocument doc(mSample);
    // ignoreMessage requires each debug message to appear, so the test fails if the call returns
    // without logging it.
    QTest::ignoreMessage(QtDebugMsg, "KyMultiDocument::SetColorChannelImage(): multi image has not color image.");
    doc.SetColorChannelImage(0, uniformImage(4, 4, 9));
    QTest::ignoreMessage(QtDebugMsg, "KyMultiDocument::ColorImage(): MultiDocument needs to call qImage.");
    QVERIFY(doc.ColorImage(QRect()).isNull());
    QVERIFY(!doc.colorImage());

    // A channel below 0, past the last channel, or a composite mask is rejected by SetSampleImage,
    // and the records keep their 160-pixel-wide images.
    for (const int channel : {-1, 3, 0x87}) {
        QTest::ignoreMessage(QtDebugMsg, "KyMultiDocument::SetSampleImage(): Channel is out of range.");
        doc.SetSampleImage(channel, uniformImage(4, 4, 9));
    }
    QCOMPARE(doc.ChannelMask(), 0x87);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(doc.Image(c)->Width(), 160);
}

void TestKyMultiDocument::setSampleImage()
{
    // The gradient covers only part of 0 to 65535, so AutoRange gives a range other than the full
    // one, which the check below makes sure of.
    ImageFile image = makeImage(30, 20, [](int x, int y) { return quint16(1000 + 300 * x + 50 * y); }, 0, 65535);
    image.SetTag(KyItemName::Comment, QStringLiteral("given"));
    ImageFile autoRanged(image);
    autoRanged.AutoRange();
    QVERIFY(autoRanged.RangeLow() != 0 || autoRanged.RangeHigh() != 65535);

    // A new capture: the channel item and the automatic range.
    ProbeMultiDocument fresh;
    // A new capture sets the one-based channel item, keeps the given items, and applies the
    // automatic range.
    fresh.SetSampleImage(1, image);
    QCOMPARE(fresh.ChannelMask(), 0x82);
    const ImageFile *record = fresh.Image(1);
    QCOMPARE(record->Tag(KyItemName::Channel), QStringLiteral("2"));
    QCOMPARE(record->Comment(), QStringLiteral("given"));
    QCOMPARE(record->RangeLow(), autoRanged.RangeLow());
    QCOMPARE(record->RangeHigh(), autoRanged.RangeHigh());
    fresh.SetSampleImage(1, image); // a channel item already there is replaced, not added
    QCOMPARE(fresh.Image(1)->Tags().count(ImageTag{KyItemName::Channel, QStringLiteral("2")}), 1);

    // An opened capture keeps the range it is given.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // A document opened on an empty folder counts as an opened capture, so the given range of 0 to
    // 65535 is kept.
    ProbeMultiDocument opened(empty.path());
    opened.SetSampleImage(2, image);
    QCOMPARE(opened.Image(2)->Tag(KyItemName::Channel), QStringLiteral("3"));
    QCOMPARE(opened.Image(2)->RangeLow(), quint16(0));
    QCOMPARE(opened.Image(2)->RangeHigh(), quint16(65535));
}

void TestKyMultiDocument::setSampleImageFromInstalledSample()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The folder setting ends with a slash, and the sample path below joins it with a single slash
    // before "Fluorescence_".
    const kytest::ScopedSystemSettings settings(
        {qMakePair(QStringLiteral("StandAloneImageFolderPath"), QVariant(folder.path() + QLatin1Char('/')))});

    ImageFile given;
    QVERIFY(ImageFile::Read(QDir(mSample).filePath(lastSection(mSample) + "-Green.tif"), given));
    given.SetRangeLow(1234);
    given.SetRangeHigh(4321);
    const LightMode mode = given.LightMode();
    QVERIFY(!mode.methodName().isEmpty());
    const QString samplePath = KyMultiDocument::SampleImagePath(mode);
    QCOMPARE(samplePath, folder.path() + "/Fluorescence_" + mode.methodName() + ".tif");

    // Without the file the given image is taken.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    ProbeMultiDocument doc(empty.path());
    // No sample file exists yet, so the given 160-pixel-wide image is taken as it is.
    doc.SetSampleImage(0, given);
    QCOMPARE(doc.Image(0)->Width(), 160);

    // With it, its pixels under the given items and range.
    QVERIFY(ImageFile::Save(samplePath, uniformImage(20, 10, 777)));
    doc.SetSampleImage(0, given);
    const ImageFile *record = doc.Image(0);
    QCOMPARE(record->Width(), 20);
    QCOMPARE(record->Height(), 10);
    QCOMPARE(record->Pixel(5, 5), quint16(777));
    // The comment, file path and range come from the given image, and the channel item is set for
    // record 0.
    QCOMPARE(record->Comment(), given.Comment());
    QCOMPARE(record->FilePath(), given.FilePath());
    QCOMPARE(record->Tag(KyItemName::Channel), QStringLiteral("1"));
    QCOMPARE(record->RangeLow(), quint16(1234));
    QCOMPARE(record->RangeHigh(), quint16(4321));
}

void TestKyMultiDocument::saveFileNames_data()
{
    QTest::addColumn<QString>("source"); // "new", "sample", "plain", "no minus"
    QTest::addColumn<int>("splitMode");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QString>("part");

    // Whole and centre modes give one name with an empty mark. Halves, upper and lower give "-1"
    // and "-2", and quarters give "-1" to "-4".
    const QStringList whole{QString()};
    const QStringList halves{"-1", "-2"};
    const QStringList quarters{"-1", "-2", "-3", "-4"};
    QTest::newRow("new capture, whole") << "new" << 0 << "S" << whole << "_Fl";
    QTest::newRow("new capture, halves") << "new" << 1 << "" << halves << "_Fl";
    QTest::newRow("new capture, upper and lower") << "new" << 2 << "S" << halves << "_Fl";
    QTest::newRow("new capture, quarters") << "new" << 3 << "S" << quarters << "_Fl";
    QTest::newRow("new capture, centre") << "new" << 4 << "S" << whole << "_Fl";
    // An unknown split mode gives no names at all.
    QTest::newRow("new capture, no such mode") << "new" << 5 << "S" << QStringList{} << "";
    QTest::newRow("instrument names") << "sample" << 0 << "" << whole << "_Fl";
    QTest::newRow("instrument names, quarters") << "sample" << 3 << "S" << quarters << "_Fl";
    // A capture whose names do not follow the pattern gets no channel part in its names.
    QTest::newRow("other names: no channel part") << "plain" << 1 << "" << halves << "";
    // A channel name without a minus also gives no channel part.
    QTest::newRow("channel name without minus") << "no minus" << 0 << "S" << whole << "";
}

void TestKyMultiDocument::saveFileNames()
{
    QFETCH(QString, source);
    QFETCH(int, splitMode);
    QFETCH(QString, prefix);
    QFETCH(QStringList, marks);
    QFETCH(QString, part);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QScopedPointer<ProbeMultiDocument> doc;
    if (source == QLatin1String("sample")) {
        doc.reset(new ProbeMultiDocument(mSample));
    } else if (source == QLatin1String("plain")) {
        // These test-written names do not follow the file name pattern, as the check below
        // asserts.
        QVERIFY(writeChannelFile(temp.filePath("A_Fl-Blue.tif"), uniformImage(8, 8, 9), "1"));
        QVERIFY(writeChannelFile(temp.filePath("A_Fl-Green.tif"), uniformImage(8, 8, 9), "2"));
        doc.reset(new ProbeMultiDocument(temp.path()));
        QVERIFY(!doc->FollowsFileNamePattern());
    } else {
        // A new capture: the records are channel images without a file yet, named after their
        // light modes (Fl-Blue, ...), or after a file name without a minus.
        doc.reset(new ProbeMultiDocument());
        ProbeMultiDocument opened(mSample);
        for (int c = 0; c < 3; ++c) {
            // Each record is copied from the opened sample, so light modes and items match a real
            // capture.
            ImageFile record(*opened.Image(c));
            if (source == QLatin1String("no minus"))
                record.SetTag(KyItemName::FilePath, "/c/x/2024.05.06_10.11.02_Fl.tif");
            else
                record.RemoveTag(KyItemName::FilePath);
            doc->records()[c] = record;
        }
        QCOMPARE(doc->Image(0)->ChannelName(),
                 source == QLatin1String("no minus") ? QStringLiteral("Fl") : QStringLiteral("Fl-Blue"));
    }
    doc->setSplitMode(splitMode);
    const QString base = doc->BaseName(prefix);
    QVERIFY(!base.isEmpty());
    QStringList expected;
    // Each expected name is the base, then the split mark, then the channel part. For halves with
    // "_Fl" that is base + "-1_Fl" and base + "-2_Fl".
    for (const QString &mark : marks)
        expected << base + mark + part;
    QCOMPARE(doc->SaveFileNames(prefix), expected);
}

void TestKyMultiDocument::cleanName()
{
    ProbeMultiDocument opened(mSample);
    // An opened capture's clean name is the file name of its first record, the Blue file.
    QCOMPARE(opened.CleanName(), lastSection(mSample) + "-Blue.tif");

    ProbeMultiDocument fresh;
    ImageFile image = uniformImage(8, 8, 9);
    image.SetTag(KyItemName::DateTime, QStringLiteral("2024:05:06 10:11:02"));
    // A new capture with only record 2 is named from its date-time item. The date digits and time
    // digits are joined by an underscore, and "_Fl" is appended.
    fresh.records()[2] = image;
    QCOMPARE(fresh.CleanName(), QStringLiteral("20240506_101102_Fl"));
}

KY_TEST_MAIN_WITH(QGuiApplication, TestKyMultiDocument)
#include "tst_kymultidocument.moc"
