// The analysis text items: their exact texts, writing them into the images, reading them back
// through the TIFF files, safe names, and the parsers on malformed and hostile texts.

#include "testdocument.h"
#include "processortime.h"
#include "testmain.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

using namespace kytest;

namespace {

// 1000 x 800 pixels; the default frame of 3 lanes runs from (200, 160) to (800, 640): lanes of
// 480 pixels, profiles of 481 values.
constexpr int kProfileLength = 481;

// Builds a document of inChannels uniform 1000 x 800 images, lays the default frame of inLanes
// lanes at width ratio 0.8 and extracts the lane profiles. The callers index
// Bands()[channel][lane] right after, so they rely on this setup having produced one band list per
// channel and lane.
std::unique_ptr<TestDocument> framedDocument(int inChannels = 1, int inLanes = 3)
{
    QVector<ImageFile> images;
    for (int c = 0; c < inChannels; ++c)
        images.append(uniformImage(1000, 800, quint16(1000 + 100 * c)));
    auto doc = std::make_unique<TestDocument>(images);
    doc->SetDefaultLanes(inLanes, 0.8);
    doc->ExtractLaneProfiles();
    return doc;
}

// Holds a band's position and reference mark in a comparable form. The defaulted operator== lets
// QCOMPARE compare the nested vectors of two whole channels at once. Volume and saturation are
// left out and compared separately, because they are measured rather than stored.
struct BandFields
{
    int start, peak, end;
    bool reference;
    bool operator==(const BandFields &) const = default;
};

// Copies one channel's bands lane by lane. A channel at or beyond Bands().size() gives an empty
// list, so comparing a missing channel never indexes past the end.
QVector<QVector<BandFields>> bandFields(KyDocument &inDoc, int inChannel)
{
    QVector<QVector<BandFields>> lanes;
    if (inChannel >= inDoc.Bands().size())
        return lanes;
    for (const KyBandList &list : inDoc.Bands().at(inChannel)) {
        QVector<BandFields> bands;
        for (const KyBandInfo &b : list.bands())
            bands.append({b.start(), b.peak(), b.end(), b.isNormalizationReference()});
        lanes.append(bands);
    }
    return lanes;
}

} // namespace

// Each slot with a _data partner runs once per row added there, and reads that row's columns
// through QFETCH and QTEST.
class TestKyDocumentAnalysisText : public QObject
{
    Q_OBJECT

private slots:
    void goldenLanes_data();
    void goldenLanes();
    void goldenBands();
    void goldenOtherItems();
    void writeWithoutLanes();
    void writeWithLanes();
    void roundTripThroughFiles();
    void readingExtractsOnce();
    void safeNames_data();
    void safeNames();
    void parseLanes_data();
    void parseLanes();
    void parseLanesWithinTheCapture_data();
    void parseLanesWithinTheCapture();
    void parseBands_data();
    void parseBands();
    void parseBandsLeavesOtherChannels();
    void parseBandsCapAndSize();
    void parseBackground_data();
    void parseBackground();
    void parseMWStandardLane_data();
    void parseMWStandardLane();
    void parseMWStandard_data();
    void parseMWStandard();
    void storedItemsWithoutLanes();
};

void TestKyDocumentAnalysisText::goldenLanes_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("text");
    // The text is the lane count, the ratio, then the x,y of the top-left, top-right, bottom-left
    // and bottom-right corners. The corners stay 200,160 to 800,640 whatever the count or ratio.
    QTest::newRow("four lanes, 0.8") << 4 << 0.8 << "4,0.8,200,160,800,160,200,640,800,640";
    // The ratio is written to six significant digits: 2/3 becomes 0.666667, 0.00001 becomes 1e-05
    // and 0.123456789 becomes 0.123457.
    QTest::newRow("two thirds") << 2 << 2.0 / 3.0 << "2,0.666667,200,160,800,160,200,640,800,640";
    QTest::newRow("exponent form") << 25 << 0.00001 << "25,1e-05,200,160,800,160,200,640,800,640";
    QTest::newRow("six digits") << 1 << 0.123456789 << "1,0.123457,200,160,800,160,200,640,800,640";
}

void TestKyDocumentAnalysisText::goldenLanes()
{
    QFETCH(int, count);
    QFETCH(double, ratio);
    QFETCH(QString, text);
    TestDocument doc({uniformImage(1000, 800, 1000)});
    // A document with no frame yet formats its lanes as an empty text.
    QCOMPARE(doc.FormatLanes(), QString());
    doc.SetDefaultLanes(count, ratio);
    QCOMPARE(doc.FormatLanes(), text);
    // Read back: the same frame, the ratio to six digits.
    TestDocument other({uniformImage(1000, 800, 1000)});
    QVERIFY(other.ParseLanes(text));
    QCOMPARE(other.LaneFrame().laneCount(), count);
    // The tolerance is relative to the ratio, to absorb the six-digit rounding. For 0.123456789
    // the read value 0.123457 is off by about 2.1e-7, inside the bound of about 6.2e-7.
    QVERIFY(qAbs(other.LaneFrame().laneWidthRatio() - ratio) <= 5e-6 * ratio);
    // Formatting the parsed ratio again gives back the very same digits, so a text survives any
    // number of read and write cycles.
    QCOMPARE(other.FormatLanes(), text);
    // Parsing a lane text by itself is enough to give the document an analysis.
    QVERIFY(other.HasAnalysis());
}

void TestKyDocumentAnalysisText::goldenBands()
{
    auto doc = framedDocument(2);
    // With no channel name and no bands, the item is the empty name followed by its comma.
    QCOMPARE(doc->FormatBands(0), QStringLiteral(","));
    // Channel 2 does not exist in a two-channel document, and neither does -1; both give an empty
    // text rather than a malformed one.
    QCOMPARE(doc->FormatBands(2), QString());
    QCOMPARE(doc->FormatBands(-1), QString());
    doc->Bands()[0][0].append(KyBandInfo(10, 25, 40, true, 0.0, false));
    doc->Bands()[0][0].append(KyBandInfo(60, 72, 90, false, 0.0, false));
    doc->Bands()[0][2].append(KyBandInfo(15, 30, 44, false, 0.0, false));
    // Each lane with bands writes "#" and its one-based number, then start, peak, end and
    // reference (1 or 0) for each band, each field followed by a comma. Lane index 0 becomes #1
    // and index 2 becomes #3. Lane index 1 has no bands, so no #2 is written.
    QCOMPARE(doc->FormatBands(0), QStringLiteral(",#1,10,25,40,1,60,72,90,0,#3,15,30,44,0,"));
    doc->channelTexts() = {QStringLiteral("Medium"), QStringLiteral("High")};
    // The channel's name heads its item, even when it has no bands.
    QCOMPARE(doc->FormatBands(1), QStringLiteral("High,"));

    // Without a frame there is no band item at all, not even the lone comma.
    TestDocument none({uniformImage(10, 10, 0)});
    QCOMPARE(none.FormatBands(0), QString());
}

void TestKyDocumentAnalysisText::goldenOtherItems()
{
    auto doc = framedDocument();
    // The item is the method's name and then the radius. The radius 20 is written even when no
    // method is chosen.
    QCOMPARE(doc->FormatBackground(), QStringLiteral("None,20"));
    // In these calls, method 3 is formatted as the rolling ball and method 2 as the minimum
    // profile.
    doc->ApplyBackground(3, 25, false);
    QCOMPARE(doc->FormatBackground(), QStringLiteral("Rolling ball,25"));
    doc->ApplyBackground(2, 25, false);
    QCOMPARE(doc->FormatBackground(), QStringLiteral("Minimum profile,25"));

    QCOMPARE(doc->FormatMWStandardLane(), QString());
    doc->SetMWStandardLane(0, 2);
    doc->SetMWCurveType(1);
    // The fields are channel, lane and curve type.
    QCOMPARE(doc->FormatMWStandardLane(), QStringLiteral("0,2,1"));
    // A negative lane is kept in the document but counts as no standard lane, so nothing is
    // formatted.
    doc->SetMWStandardLane(0, -3); // stored, yet no standard lane
    QCOMPARE(doc->FormatMWStandardLane(), QString());

    QCOMPARE(doc->FormatMWStandard(), QString());
    KyMwStandard standard;
    standard.set(QStringLiteral("Ladder 1"), QStringLiteral("bp"), {1000, 500, 250}, {true, false, true});
    doc->SetMWStandard(standard);
    // The item is the name, the unit, then one value,check pair per value, each field followed by
    // a comma.
    QCOMPARE(doc->FormatMWStandard(), QStringLiteral("Ladder 1,bp,1000,1,500,0,250,1,"));
    standard.set(QStringLiteral("Short"), QString(), {1000, 500, 250}, {true});
    doc->SetMWStandard(standard);
    // Only as many pairs are written as there are checks: three values with one check give one
    // pair. The empty unit leaves an empty field.
    QCOMPARE(doc->FormatMWStandard(), QStringLiteral("Short,,1000,1,"));
    standard.set(QStringLiteral("Empty"), QStringLiteral("kDa"), {}, {true});
    doc->SetMWStandard(standard);
    // A standard without values formats as an empty item, even though it has a name.
    QCOMPARE(doc->FormatMWStandard(), QString());
}

void TestKyDocumentAnalysisText::writeWithoutLanes()
{
    ImageFile image = uniformImage(20, 20, 1000);
    // These are stale items from an earlier save, including a second Lane entry under the same
    // key.
    image.SetTags({{KyItemName::Lane, QStringLiteral("3,0.5,1,1,18,1,1,18,18,18")},
                   {KyItemName::Band, QStringLiteral(",#1,1,2,3,0,")},
                   {KyItemName::Lane, QStringLiteral("a second, hidden lane item")},
                   {KyItemName::Background, QStringLiteral("Rolling ball,7")},
                   {KyItemName::MWStandardLane, QStringLiteral("0,1,1")},
                   {KyItemName::MWStandard, QStringLiteral("L,,5,1,")}});
    TestDocument doc({image, image});
    // With no frame laid, writing removes the lane and band items from each image. It leaves the
    // background and standard items exactly as they were.
    doc.WriteAnalysisMetadata();
    for (const ImageFile &i : doc.images()) {
        QVERIFY(i.Tag(KyItemName::Lane).isEmpty());
        QVERIFY(i.Tag(KyItemName::Band).isEmpty());
        QCOMPARE(i.Tag(KyItemName::Background), QStringLiteral("Rolling ball,7"));
        QCOMPARE(i.Tag(KyItemName::MWStandardLane), QStringLiteral("0,1,1"));
        QCOMPARE(i.Tag(KyItemName::MWStandard), QStringLiteral("L,,5,1,"));
    }
}

void TestKyDocumentAnalysisText::writeWithLanes()
{
    // The third image is given stale standard items to show that writing removes them rather than
    // leaving them behind.
    auto doc = framedDocument(3);
    doc->images()[2].SetTag(KyItemName::MWStandardLane, QStringLiteral("old"));
    doc->images()[2].SetTag(KyItemName::MWStandard, QStringLiteral("old"));
    doc->Bands()[1][0].append(KyBandInfo(10, 25, 40, false, 0.0, false));
    doc->WriteAnalysisMetadata();
    const QString lanes = QStringLiteral("3,0.8,200,160,800,160,200,640,800,640");
    for (const ImageFile &i : doc->images()) {
        // The lane and background items are the same in every image. Only the band item differs
        // per channel.
        QCOMPARE(i.Tag(KyItemName::Lane), lanes);
        QCOMPARE(i.Tag(KyItemName::Background), QStringLiteral("None,20"));
    }
    // Channels without bands and without a name still get the lone comma.
    QCOMPARE(doc->images().at(0).Tag(KyItemName::Band), QStringLiteral(","));
    QCOMPARE(doc->images().at(1).Tag(KyItemName::Band), QStringLiteral(",#1,10,25,40,0,"));
    QCOMPARE(doc->images().at(2).Tag(KyItemName::Band), QStringLiteral(","));
    // No standard lane and no standard: the items go.
    QVERIFY(doc->images().at(2).Tag(KyItemName::MWStandardLane).isEmpty());
    QVERIFY(doc->images().at(2).Tag(KyItemName::MWStandard).isEmpty());
}

void TestKyDocumentAnalysisText::roundTripThroughFiles()
{
    // The temporary directory and everything saved in it are removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // This is the base name for the saved set. TestDocument::open reads the same three channels
    // back from it.
    const QString base = dir.filePath(QStringLiteral("capture"));

    // Three channels of a gel, a row of the second burnt out (profile point 70 of every lane);
    // bands with reference marks in every channel.
    QVector<ImageFile> images;
    for (int c = 0; c < 3; ++c)
        images.append(gelImage(200, 160, 4, 40 + c));
    // The value 65535, the largest quint16, fills row y = 80. Because the frame below starts at y
    // = 10, that row is profile point 70 of every lane.
    for (int x = 0; x < 200; ++x)
        images[1].SetPixel(x, 80, 65535);
    // The histogram is refreshed after the pixels are edited by hand.
    images[1].UpdateHistogram();
    TestDocument doc(images);
    // The frame has 4 lanes at ratio 0.7, from (0,10) and (199,10) down to (0,150) and (199,150),
    // so each lane is 140 pixels long.
    QVERIFY(doc.ParseLanes(QStringLiteral("4,0.7,0,10,199,10,0,150,199,150")));
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 4; ++j) {
            if (j == 2 && c != 1)
                continue; // a lane without bands
            // AddBand returns the new band's index. The peaks 20+5c, 70 and 130 rise from one call
            // to the next, so the indices are 0, 1 and 2.
            QCOMPARE(doc.AddBand(c, j, 20 + 5 * c), 0);
            QCOMPARE(doc.AddBand(c, j, 70), 1);
            QCOMPARE(doc.AddBand(c, j, 130), 2);
            // The middle band is replaced so that it spans 55 to 84 and covers profile point 70.
            // Its reference flag is set only where the lane index equals the channel index.
            QVERIFY(doc.ReplaceBand(c, j, 1, KyBandInfo(55, 70, 84, j == c, 0.0, false)));
        }
    }
    // The second name carries a comma, a hash and a double blank, which the safe form must change.
    // The third name is empty.
    doc.channelTexts() = {QStringLiteral("Medium"), QStringLiteral("a, #tricky  name"), QString()};
    doc.ApplyBackground(3, 4, false);
    KyMwStandard standard;
    // The comma in the standard's name would split the item if it were written unchanged.
    standard.set(QStringLiteral("Ladder, one"), QStringLiteral("bp"), {1500, 1000, 700}, {true, false, true});
    doc.SetMWStandard(standard);
    doc.SetMWStandardLane(1, 2);
    doc.SetMWCurveType(1);
    QVERIFY(doc.HasBands());

    // SaveAs returns 0 on success.
    QCOMPARE(doc.SaveAs(base), 0);
    std::unique_ptr<TestDocument> back(TestDocument::open(base, 3));
    // A document just opened has nothing unsaved.
    QVERIFY(!back->IsDirty());
    QCOMPARE(back->ImageCount(), 3);
    // Volumes are not stored: the open measures them again as the normalisation does.
    doc.ComputeNormalization();
    QVERIFY(!back->IsAnalysisChanged());

    // The items were written and read as they were formatted.
    for (int c = 0; c < 3; ++c) {
        // The band item stored in each image is exactly the text the original formats.
        QCOMPARE(back->images().at(c).Tag(KyItemName::Band), doc.FormatBands(c));
        QCOMPARE(back->FormatBands(c), doc.FormatBands(c));
        QCOMPARE(bandFields(*back, c), bandFields(doc, c));
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < back->BandCount(c, j); ++k) {
                // This comparison relies on the ComputeNormalization call above, which has the
                // original measure its volumes as the open did.
                QCOMPARE(back->Band(c, j, k).volume(), doc.Band(c, j, k).volume());
                QCOMPARE(back->Band(c, j, k).isSaturated(), doc.Band(c, j, k).isSaturated());
            }
        }
    }
    QCOMPARE(back->FormatLanes(), doc.FormatLanes());
    QCOMPARE(back->FormatBackground(), QStringLiteral("Rolling ball,4"));
    // "1,2,1" is channel 1 and lane 2 from SetMWStandardLane, and curve type 1.
    QCOMPARE(back->FormatMWStandardLane(), QStringLiteral("1,2,1"));
    QCOMPARE(back->FormatMWStandard(), doc.FormatMWStandard());
    QVERIFY(back->HasBackground());

    // Names come back in their safe form; plain names unchanged.
    QCOMPARE(back->ChannelText(0), QStringLiteral("Medium"));
    // The comma became a blank and the runs of blanks collapsed to one. The hash is not at the
    // start, so it stays.
    QCOMPARE(back->ChannelText(1), QStringLiteral("a #tricky name"));
    QCOMPARE(back->ChannelText(2), QString());
    QCOMPARE(back->MWStandardName(), QStringLiteral("Ladder one"));
    QCOMPARE(back->MWStandardText(), QStringLiteral("bp"));
    QCOMPARE(back->MWStandardValues(), (QList<int>{1500, 1000, 700}));
    QCOMPARE(back->MWStandardChecks(), (QVector<bool>{true, false, true}));
    QCOMPARE(back->MWCurveType(), 1);

    // The bands over the burnt-out row are marked saturated, from the profiles alone.
    for (int j = 0; j < 4; ++j) {
        // In channel 1 the middle band spans 55 to 84 and so covers the burnt row at point 70. The
        // first band does not reach it, and channel 0 has no burnt row.
        QVERIFY(back->Band(1, j, 1).isSaturated());
        QVERIFY(!back->Band(1, j, 0).isSaturated());
        QVERIFY(!back->Band(0, j, 0).isSaturated());
    }

    // Saved again, the texts are the same.
    const QString again = dir.filePath(QStringLiteral("again"));
    // This saves the read-back document again, to check that the texts reach a fixed point after
    // one cycle.
    QCOMPARE(back->SaveAs(again), 0);
    std::unique_ptr<TestDocument> third(TestDocument::open(again, 3));
    for (int c = 0; c < 3; ++c)
        QCOMPARE(third->images().at(c).Tag(KyItemName::Band), back->images().at(c).Tag(KyItemName::Band));
    // The lane, background and standard items are the same in every image, so image 0 is enough to
    // compare them.
    for (const QString &key : {KyItemName::Lane, KyItemName::Background, KyItemName::MWStandardLane,
                               KyItemName::MWStandard})
        QCOMPARE(third->images().at(0).Tag(key), back->images().at(0).Tag(key));

    // After normalisation the volumes agree as well.
    doc.ComputeNormalization();
    // Both documents normalise the same profiles and bands, so the value for each of the 4 lanes
    // must agree.
    back->ComputeNormalization();
    for (int j = 0; j < 4; ++j)
        QCOMPARE(back->NormalizationValue(j), doc.NormalizationValue(j));
}

void TestKyDocumentAnalysisText::readingExtractsOnce()
{
    ImageFile image = gelImage(100, 80, 3, 1);
    // The lane item describes 3 lanes inside the 100 x 80 image.
    image.SetTag(KyItemName::Lane, QStringLiteral("3,0.5,10,10,90,10,10,70,90,70"));
    // The channel name is "x", with one band in lane #2, which is lane index 1.
    image.SetTag(KyItemName::Band, QStringLiteral("x,#2,5,10,15,0,"));
    // Constructing with a path reads the items from the images. The third image is a default
    // ImageFile.
    TestDocument doc(QStringLiteral("/c/A"), {image, image, ImageFile()});
    // Extraction asks for every image once (mutably); nothing else of the reading does.
    QCOMPARE(doc.mutableImageCalls, 3);
    QCOMPARE(doc.intensityTableCalls, 1);
    // Channel 1 is the second image, which carries the same band item, so lane index 1 holds its
    // one band.
    QCOMPARE(doc.BandCount(1, 1), 1);
    QVERIFY(doc.HasAnalysis());

    // The lane parser alone extracts too.
    TestDocument plain({image});
    // The counter is reset, so that only the calls made by ParseLanes are counted.
    plain.mutableImageCalls = 0;
    QVERIFY(plain.ParseLanes(image.Tag(KyItemName::Lane)));
    QCOMPARE(plain.mutableImageCalls, 1);
    QVERIFY(plain.HasAnalysis());
}

void TestKyDocumentAnalysisText::safeNames_data()
{
    // The columns are the name, its safe form at the head of a band item (true), and its safe form
    // in the other items (false).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bandHead");
    QTest::addColumn<QString>("other");

    QTest::newRow("plain") << "Medium" << "Medium" << "Medium";
    QTest::newRow("comma") << "a,b" << "a b" << "a b";
    // A leading hash is dropped only in the band head, where "#" begins a lane field. Elsewhere it
    // stays.
    QTest::newRow("leading hash") << "#x" << "x" << "#x";
    // Hashes alone leave nothing in the band head.
    QTest::newRow("hashes only") << "##" << "" << "##";
    QTest::newRow("hash and blank") << "# x" << "x" << "# x";
    // Leading hashes and blanks are stripped in turn until neither remains, so "# #5" becomes "5".
    QTest::newRow("hash, blank, hash") << "# #5" << "5" << "# #5";
    // The control characters QChar(1) and QChar(11) first become blanks. The leading blank is then
    // trimmed, giving "# #5" in the other items and "5" in the band head.
    QTest::newRow("hash after a control character") << QString(QChar(1)) + "#" + QChar(11) + "#5" << "5" << "# #5";
    QTest::newRow("inner hash") << "a#b" << "a#b" << "a#b";
    QTest::newRow("blanks") << "  a   b " << "a b" << "a b";
    QTest::newRow("tab and line breaks") << "a\tb\r\nc" << "a b c" << "a b c";
    // QChar(0x85) is a control character and becomes a blank like QChar(1).
    QTest::newRow("control characters") << QString("a") + QChar(1) + "b" + QChar(0x85) + "c" << "a b c" << "a b c";
    QTest::newRow("no-break space") << QString("a") + QChar(0xa0) + "b" << "a b" << "a b";
    QTest::newRow("Latin-1") << QString("Gel ") + QChar(0xe9) << QString("Gel ") + QChar(0xe9)
                             << QString("Gel ") + QChar(0xe9);
    // A character beyond Latin-1 is replaced by "?", while the Latin-1 e-acute in the row above is
    // kept.
    QTest::newRow("beyond Latin-1") << QString("Gel ") + QChar(0x20ac) << "Gel ?" << "Gel ?";
    QTest::newRow("equals sign") << "x=y" << "x=y" << "x=y";
    QTest::newRow("empty") << "" << "" << "";
}

void TestKyDocumentAnalysisText::safeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, bandHead);
    QFETCH(QString, other);
    QCOMPARE(KyDocument::ItemSafeName(name, true), bandHead);
    QCOMPARE(KyDocument::ItemSafeName(name, false), other);
    // Applying the safe form again changes nothing, so a name that was read back and saved again
    // stays stable.
    QCOMPARE(KyDocument::ItemSafeName(bandHead, true), bandHead);
    QCOMPARE(KyDocument::ItemSafeName(other, false), other);

    // Through a file: a parameter-set name and a standard's name and text read back as written.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("names"));
    auto doc = std::make_unique<TestDocument>(QVector<ImageFile>{uniformImage(100, 80, 1000)});
    QVERIFY(doc->ParseLanes(QStringLiteral("2,0.5,10,10,90,10,10,70,90,70")));
    // The band in lane index 1 puts a lane field right after the name, so a name that lost its
    // safe form would break the fields that follow.
    QCOMPARE(doc->AddBand(0, 1, 20), 0);
    doc->channelTexts() = {name};
    KyMwStandard standard;
    standard.set(name, name, {100}, {true});
    doc->SetMWStandard(standard);
    QCOMPARE(doc->SaveAs(base), 0);
    std::unique_ptr<TestDocument> back(TestDocument::open(base, 1));
    // The channel name returns in its band-head form. The standard's name and unit return in the
    // form of the other items.
    QCOMPARE(back->ChannelText(0), bandHead);
    QCOMPARE(back->MWStandardName(), other);
    QCOMPARE(back->MWStandardText(), other);
    QCOMPARE(back->BandCount(0, 1), 1);
    QCOMPARE(back->FormatBands(0), doc->FormatBands(0));
    QCOMPARE(back->FormatMWStandard(), doc->FormatMWStandard());
}

void TestKyDocumentAnalysisText::parseLanes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("formatted");

    const QString corners = QStringLiteral(",200,160,800,160,200,640,800,640");
    QTest::newRow("a frame") << "4,0.8" + corners << 4 << "4,0.8" + corners;
    // The document starts with a 3-lane frame at ratio 0.5, so a count of 0 shows that a refused
    // text cleared it.
    QTest::newRow("empty text") << "" << 0 << "";
    QTest::newRow("no lanes") << "0,0.8" + corners << 0 << "";
    QTest::newRow("negative lanes") << "-3,0.8" + corners << 0 << "";
    const QString flat = QStringLiteral(",0,400,999,400,0,400,999,400");
    // The flat frame runs along y = 400 from x = 0 to 999, which is 1000 pixel columns. So 1000
    // lanes are accepted and 1001 refused.
    QTest::newRow("as many lanes as pixel columns") << "1000,0.8" + flat << 1000 << "1000,0.8" + flat;
    QTest::newRow("more lanes than pixel columns") << "1001,0.8" + flat << 0 << "";
    QTest::newRow("lane count past int") << "99999999999,0.8" + corners << 0 << "";
    // The ratio must be a finite number above 0 and at most 1. Exactly 1 is accepted, while 1.01
    // and 1e300 are refused.
    QTest::newRow("ratio not a number") << "4,nan" + corners << 0 << "";
    QTest::newRow("ratio infinite") << "4,inf" + corners << 0 << "";
    QTest::newRow("ratio 0") << "4,0" + corners << 0 << "";
    QTest::newRow("ratio negative") << "4,-0.5" + corners << 0 << "";
    QTest::newRow("ratio text") << "4,abc" + corners << 0 << "";
    QTest::newRow("ratio in exponent form") << "4,1e-05" + corners << 4 << "4,1e-05" + corners;
    QTest::newRow("ratio 1") << "4,1" + corners << 4 << "4,1" + corners;
    QTest::newRow("ratio above 1") << "4,1.01" + corners << 0 << "";
    QTest::newRow("ratio huge") << "4,1e300" + corners << 0 << "";
    // A corner may lie somewhat outside the image. A corner at -5000, or at the int maximum, is
    // refused.
    QTest::newRow("corner a little outside") << "2,0.5,-100,-50,1100,160,200,640,800,900" << 2
                                             << "2,0.5,-100,-50,1100,160,200,640,800,900";
    QTest::newRow("corner far outside") << "2,0.5,-5000,160,800,160,200,640,800,640" << 0 << "";
    QTest::newRow("corner at the int limit") << "2,0.5,200,160,2147483647,160,200,640,800,640" << 0 << "";
    // Missing corners read as 0, and the lane count is still taken, so the frame collapses onto
    // the origin.
    QTest::newRow("corners missing") << "2,0.5" << 2 << "2,0.5,0,0,0,0,0,0,0,0";
    // A text that begins with a lane field is not a lane item and clears the frame.
    QTest::newRow("a lane field") << "#1,5,6,7" << 0 << "";
    QTest::newRow("hash alone") << "#" << 0 << "";
    QTest::newRow("commas only") << ",,,,,,,,,,,," << 0 << "";
    // Fields after the tenth are ignored.
    QTest::newRow("fields past the tenth") << "4,0.8" + corners + ",9,9,9" << 4 << "4,0.8" + corners;
}

void TestKyDocumentAnalysisText::parseLanes()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    TestDocument doc({uniformImage(1000, 800, 1000)});
    doc.SetDefaultLanes(3, 0.5);
    // ParseLanes reports success on every row, including the texts it refuses. A refusal shows
    // only as an empty frame.
    QVERIFY(doc.ParseLanes(text));
    QCOMPARE(doc.LaneFrame().laneCount(), count);
    QTEST(doc.FormatLanes(), "formatted");
    if (count == 0) {
        // A cleared frame has its top-left at (-1, -1) and no lane template.
        QCOMPARE(doc.LaneFrame().topLeft(), QPoint(-1, -1));
        QVERIFY(!doc.HasLaneTemplate());
    }
}

void TestKyDocumentAnalysisText::parseLanesWithinTheCapture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("split"); // the image's "Image split" item
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLanes"); // the instrument's lane maximum; 0: its default of 25
    QTest::addColumn<int>("count");

    // 1000 x 800: lanes of 480 pixels take 481 values; the room is 25 lanes of the diagonal
    // (1284 pixels with the rounding margin), 32125 values: 66 such lanes.
    const QString corners = QStringLiteral(",0.8,200,160,800,160,200,640,800,640");
    const QSize whole(1000, 800);
    // 66 lanes of 481 values need 31746 values, which is within 32125. 67 lanes need 32227 and are
    // refused.
    QTest::newRow("66 lanes: within the room") << whole << "" << "66" + corners << 0 << 66;
    QTest::newRow("67 lanes: beyond the room") << whole << "" << "67" + corners << 0 << 0;
    // With a maximum of 100 lanes the room grows to 100 lanes of the diagonal, so the 32227 values
    // of 67 lanes fit.
    QTest::newRow("67 lanes where the instrument lays 100") << whole << "" << "67" + corners << 100 << 67;
    // One lane from corner to corner, and one longer than the image is across.
    const QString diagonal = QStringLiteral("1,0.5,0,0,0,0,999,799,999,799");
    QTest::newRow("a lane along the diagonal") << whole << "" << diagonal << 0 << 1;
    // This lane runs from (-300,-200) to (1200,900), about 1860 pixels, which is longer than the
    // 1284 allowed.
    QTest::newRow("a lane longer than the diagonal") << whole << "" << "1,0.5,-300,-200,-300,-200,1200,900,1200,900" << 0 << 0;
    // A part of a split save carries the whole capture's frame: its lanes reach past the part.
    QTest::newRow("whole image of a part's size") << QSize(500, 400) << "none" << diagonal << 0 << 0;
    // With a quarter's split item, the room is measured on the whole capture the part came from,
    // so the same diagonal lane fits.
    QTest::newRow("upper-left quarter") << QSize(500, 400) << "upper-left" << diagonal << 0 << 1;
    QTest::newRow("lower-right quarter") << QSize(500, 400) << "lower-right" << diagonal << 0 << 1;
    QTest::newRow("left half") << QSize(500, 800) << "vertical-left" << diagonal << 0 << 1;
    QTest::newRow("upper half") << QSize(1000, 400) << "horizontal-upper" << diagonal << 0 << 1;
    QTest::newRow("centre") << QSize(625, 500) << "center" << diagonal << 0 << 1;
    // A split value it does not know is treated like an unsplit image, and the lane is refused.
    QTest::newRow("unknown split item") << QSize(500, 400) << "diagonal" << diagonal << 0 << 0;
}

// A stored frame asks for no more profile values than a frame laid on the capture can: the
// background work grows with the square of the lane lengths.
void TestKyDocumentAnalysisText::parseLanesWithinTheCapture()
{
    QFETCH(QSize, size);
    QFETCH(QString, split);
    QFETCH(QString, text);
    QFETCH(int, maxLanes);
    // The setting keeps this exact key and applies only for the scope. An empty list keeps the
    // default maximum.
    const ScopedSystemSettings lanes(maxLanes > 0 ? QList<QPair<QString, QVariant>>{{"MuximumNumberOfLanes", maxLanes}}
                                                  : QList<QPair<QString, QVariant>>{});
    ImageFile image = uniformImage(size.width(), size.height(), 1000);
    if (!split.isEmpty())
        image.SetTag(KyItemName::ImageSplit, split);
    TestDocument doc({image});
    QVERIFY(doc.ParseLanes(text));
    QTEST(doc.LaneFrame().laneCount(), "count");
    // The document has an analysis exactly when a frame was accepted.
    QCOMPARE(doc.HasAnalysis(), doc.HasLaneTemplate());
}

void TestKyDocumentAnalysisText::parseBands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("formatted");

    // L is "481". An end equal to 481 is kept, and 482 is dropped.
    const QString L = QString::number(kProfileLength);
    // An empty text succeeds and keeps the earlier name "before".
    QTest::newRow("empty text") << "" << true << "before" << "before,";
    QTest::newRow("name and bands") << "N,#1,10,20,30,1,40,50,60,0,#3,5,6,7,0," << true << "N"
                                    << "N,#1,10,20,30,1,40,50,60,0,#3,5,6,7,0,";
    QTest::newRow("no trailing comma") << "N,#2,10,20,30,1" << true << "N" << "N,#2,10,20,30,1,";
    // A text that begins with a lane field leaves the earlier name in place.
    QTest::newRow("lane field first keeps the name") << "#2,10,20,30,0," << true << "before"
                                                     << "before,#2,10,20,30,0,";
    // The name is taken even when the parse reports failure for lack of lane fields.
    QTest::newRow("name alone") << "N," << false << "N" << "N,";
    QTest::newRow("name without comma") << "N" << false << "N" << "N,";
    // A field after the name that does not start with "#" fails the parse. The name is still set,
    // but no bands are read.
    QTest::newRow("malformed head") << "N,x,#1,1,2,3,0," << false << "N" << "N,";
    // Lane #9 does not exist in the 3-lane frame, so it and its bands are skipped, and reading
    // resumes at #1.
    QTest::newRow("lane out of range is skipped") << "N,#9,1,2,3,0,4,5,6,0,#1,5,6,7,0," << true << "N"
                                                  << "N,#1,5,6,7,0,";
    // Lane numbers are one-based, so #0 is skipped like any lane outside 1 to 3.
    QTest::newRow("lane 0") << "N,#0,1,2,3,0,#2,5,6,7,1," << true << "N" << "N,#2,5,6,7,1,";
    QTest::newRow("negative lane") << "N,#-5,1,2,3,0," << true << "N" << "N,";
    QTest::newRow("lowest lane number") << "N,#-2147483648,1,2,3,0,#1,1,2,3,0," << true << "N" << "N,#1,1,2,3,0,";
    QTest::newRow("lane past int") << "N,#99999999999,1,2,3,0,#1,1,2,3,0," << true << "N" << "N,#1,1,2,3,0,";
    QTest::newRow("lane without number") << "N,#,1,2,3,0,#x,4,5,6,0,#1,7,8,9,0" << true << "N"
                                         << "N,#1,7,8,9,0,";
    // The number is taken after the last hash, so "#1#2" names lane 2.
    QTest::newRow("number after the last hash") << "N,#1#2,5,6,7,0," << true << "N" << "N,#2,5,6,7,0,";
    // A start below 0 drops only that band. The next band in the same lane is kept.
    QTest::newRow("start below 0 dropped") << "N,#1,-1,2,3,0,4,5,6,0," << true << "N" << "N,#1,4,5,6,0,";
    QTest::newRow("end at the profile length kept") << "N,#1,5,6," + L + ",0," << true << "N"
                                                    << "N,#1,5,6," + L + ",0,";
    QTest::newRow("end past the profile length dropped") << "N,#1,5,6," + QString::number(kProfileLength + 1) + ",0,"
                                                         << true << "N" << "N,";
    QTest::newRow("start after end dropped") << "N,#1,30,20,10,0," << true << "N" << "N,";
    // A start equal to the end is a valid one-point band.
    QTest::newRow("one-point band") << "N,#1,7,7,7,1," << true << "N" << "N,#1,7,7,7,1,";
    // The peak is checked neither against start and end nor against the profile length.
    QTest::newRow("peak outside kept") << "N,#1,10,900,20,0," << true << "N" << "N,#1,10,900,20,0,";
    // A missing reference reads as 0. A missing end drops the whole band.
    QTest::newRow("missing reference") << "N,#1,5,6,7" << true << "N" << "N,#1,5,6,7,0,";
    QTest::newRow("missing end") << "N,#1,5,6" << true << "N" << "N,";
    QTest::newRow("reference not a number") << "N,#1,5,6,7,abc," << true << "N" << "N,#1,5,6,7,0,";
    // Any non-zero reference counts as a mark and is written back as 1.
    QTest::newRow("reference any non-zero") << "N,#1,5,6,7,-4," << true << "N" << "N,#1,5,6,7,1,";
    // An empty field stops the parse, so the #2 after it is never read.
    QTest::newRow("an empty field ends it") << "N,#1,5,6,7,0,,#2,1,2,3,0," << true << "N" << "N,#1,5,6,7,0,";
    // A lane named twice collects the bands of both fields.
    QTest::newRow("a lane twice") << "N,#1,5,6,7,0,#1,10,11,12,0," << true << "N" << "N,#1,5,6,7,0,10,11,12,0,";
    // A first field that begins with "#" is taken as a lane field, so the name is left unchanged.
    QTest::newRow("hash in the name field") << "#x,1,2,3,0," << true << "before" << "before,";
    // Commas alone set the name to empty and report failure.
    QTest::newRow("commas only") << ",,,," << false << "" << ",";
    // Numbers past int read as 0, and a start of 0 is valid, so both bands are kept with 0 in
    // place of the number.
    QTest::newRow("numbers past int read as 0") << "N,#1,99999999999,5,6,0,-99999999999,1,2,0," << true << "N"
                                                << "N,#1,0,5,6,0,0,1,2,0,";
}

void TestKyDocumentAnalysisText::parseBands()
{
    QFETCH(QString, text);
    auto doc = framedDocument();
    doc->channelTexts() = {QStringLiteral("before")};
    QTEST(doc->ParseBands(0, text), "result");
    QTEST(doc->ChannelText(0), "name");
    QTEST(doc->FormatBands(0), "formatted");
    // Whatever the text, channel 0 still has one band list for each of the 3 lanes.
    QCOMPARE(doc->Bands().at(0).size(), 3);
}

void TestKyDocumentAnalysisText::parseBandsLeavesOtherChannels()
{
    auto doc = framedDocument(3);
    doc->Bands()[0][1].append(KyBandInfo(1, 2, 3, true, 0.0, false));
    doc->Bands()[2][0].append(KyBandInfo(4, 5, 6, false, 0.0, false));
    doc->channelTexts() = {QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")};
    const QString zero = doc->FormatBands(0);
    const QString two = doc->FormatBands(2);
    // These texts mix lanes past the frame, a lone hash, a lane number past int and 2000 empty
    // fields.
    const QStringList hostile = {QStringLiteral("#3,1,2,3,0,#9,1"), QStringLiteral(",,,#"),
                                 QStringLiteral("x,#1,1,2,3,1,#-1,#99999999999,1,2"), QString(2000, QLatin1Char(','))};
    for (const QString &text : hostile) {
        // The result is ignored here. The point is only that channels 0 and 2 stay untouched.
        doc->ParseBands(1, text);
        QCOMPARE(doc->FormatBands(0), zero);
        QCOMPARE(doc->FormatBands(2), two);
    }
    // Channels a document cannot have.
    QVERIFY(!doc->ParseBands(3, QStringLiteral("x,#1,1,2,3,0,")));
    QVERIFY(!doc->ParseBands(-1, QStringLiteral("x,#1,1,2,3,0,")));
    QCOMPARE(doc->Bands().size(), 3);

    // Without a frame nothing changes.
    TestDocument bare({uniformImage(100, 80, 0)});
    // Without a frame a band text is refused and the name is not taken. An empty text still
    // succeeds.
    QVERIFY(!bare.ParseBands(0, QStringLiteral("x,#1,1,2,3,0,")));
    QCOMPARE(bare.ChannelText(0), QString());
    QVERIFY(bare.ParseBands(0, QString()));
}

void TestKyDocumentAnalysisText::parseBandsCapAndSize()
{
    auto doc = framedDocument();
    // Two thousand bands in one lane: the first thousand are kept.
    QString many = QStringLiteral("N,#2,");
    for (int k = 0; k < 2000; ++k)
        many += QStringLiteral("1,2,3,0,");
    QVERIFY(doc->ParseBands(0, many));
    QCOMPARE(doc->BandCount(0, 1), KyDocument::kMaxStoredBandsPerLane);

    // A million fields read in one pass.
    QString huge = QStringLiteral("N,#1,");
    // 250000 bands of 8 characters come to about 2,000,000 characters. Reserving the space first
    // keeps the building of the string out of the way.
    huge.reserve(2100000);
    for (int k = 0; k < 250000; ++k)
        huge += QStringLiteral("1,2,3,0,");
    // Processor time, not the wall clock: a loaded machine must not fail the bound.
    kytest::ProcessorTime timer;
    timer.start();
    QVERIFY(doc->ParseBands(0, huge));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // This text names lane #1, which is index 0, and that lane also stops at the cap.
    QCOMPARE(doc->BandCount(0, 0), KyDocument::kMaxStoredBandsPerLane);

    // A million lane fields.
    QString lanes = QStringLiteral("N,");
    lanes.reserve(4000000);
    // Lane #7 does not exist in the 3-lane frame, so this times a million skipped lane fields with
    // no bands stored.
    for (int k = 0; k < 1000000; ++k)
        lanes += QStringLiteral("#7,");
    timer.start();
    QVERIFY(doc->ParseBands(0, lanes));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestKyDocumentAnalysisText::parseBackground_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("background");

    // These rows show the method numbers: rolling ball is 3, rubber band 1, minimum profile 2 and
    // none 0.
    QTest::newRow("rolling ball") << "Rolling ball,25" << 3 << 25 << true;
    QTest::newRow("rubber band") << "Rubber band,5" << 1 << 5 << true;
    // A missing radius reads as 0, and the background is still applied.
    QTest::newRow("minimum profile, no radius") << "Minimum profile" << 2 << 0 << true;
    // "None" sets method 0 and leaves the radius at its earlier 20.
    QTest::newRow("none keeps the settings") << "None,30" << 0 << 20 << false;
    QTest::newRow("empty") << "" << 0 << 20 << false;
    QTest::newRow("unknown method") << "Bogus,5" << 0 << 20 << false;
    // Method names must match in letter case.
    QTest::newRow("other letter case") << "rolling ball,5" << 0 << 20 << false;
    // A radius past int keeps the method but reads as 0 and applies no background.
    QTest::newRow("radius past int") << "Rolling ball,99999999999" << 3 << 0 << false;
    QTest::newRow("absurd radius") << "Rolling ball,2000000000" << 3 << 2000000000 << true;
    // A negative radius is stored but applies no background.
    QTest::newRow("negative radius") << "Rolling ball,-5" << 3 << -5 << false;
}

void TestKyDocumentAnalysisText::parseBackground()
{
    QFETCH(QString, text);
    auto doc = framedDocument();
    QVERIFY(doc->ParseBackground(text));
    // The parameters are preset to -1 so that one left unwritten would show.
    int method = -1;
    int radius = -1;
    doc->BackgroundParameters(method, radius);
    QTEST(method, "method");
    QTEST(radius, "radius");
    QTEST(doc->HasBackground(), "background");
}

void TestKyDocumentAnalysisText::parseMWStandardLane_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("type");

    // The document sets curve type 1 first, so an empty text resets the type to 0 along with the
    // channel and lane.
    QTest::newRow("empty") << "" << -1 << -1 << 0;
    QTest::newRow("a standard lane") << "1,2,1" << 1 << 2 << 1;
    // Lane 3 is past the 3-lane frame, whose lanes are 0 to 2. The standard lane is refused, while
    // the curve type is still read.
    QTest::newRow("lane past the frame") << "0,3,1" << -1 << -1 << 1;
    QTest::newRow("channel 5") << "5,0,1" << -1 << -1 << 1;
    // A negative lane is stored as given, as FormatMWStandardLane showed earlier.
    QTest::newRow("negative lane") << "0,-3,0" << 0 << -3 << 0;
    // Fields that are not numbers read as 0, giving channel 0 and lane 0.
    QTest::newRow("text fields") << "a,b,c" << 0 << 0 << 0;
    QTest::newRow("missing fields read as 0") << "2" << 2 << 0 << 0;
    QTest::newRow("hash") << "#" << 0 << 0 << 0;
}

void TestKyDocumentAnalysisText::parseMWStandardLane()
{
    QFETCH(QString, text);
    auto doc = framedDocument();
    doc->SetMWCurveType(1);
    QVERIFY(doc->ParseMWStandardLane(text));
    QTEST(doc->MWStandardChannel(), "channel");
    QTEST(doc->MWStandardLane(), "lane");
    QTEST(doc->MWCurveType(), "type");
}

void TestKyDocumentAnalysisText::parseMWStandard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QVector<bool>>("checks");

    // An empty text leaves the earlier standard in place.
    QTest::newRow("empty keeps the standard") << "" << "Old" << "kDa" << QList<int>{9} << QVector<bool>{true};
    QTest::newRow("a standard") << "L,bp,100,1,200,0," << "L" << "bp" << QList<int>{100, 200} << QVector<bool>{true, false};
    // A value with no flag after it gets the flag false.
    QTest::newRow("value without flag") << "L,bp,100" << "L" << "bp" << QList<int>{100} << QVector<bool>{false};
    QTest::newRow("no values") << "L,bp," << "L" << "bp" << QList<int>{} << QVector<bool>{};
    QTest::newRow("name only") << "L" << "L" << "" << QList<int>{} << QVector<bool>{};
    QTest::newRow("an empty field ends the values") << "L,bp,100,1,,200,1," << "L" << "bp" << QList<int>{100}
                                                    << QVector<bool>{true};
    // Unreadable numbers become 0, and so does 99999999999. The 7 is a non-zero flag, which makes
    // true.
    QTest::newRow("numbers that are not") << "L,,x,y,99999999999,7," << "L" << "" << QList<int>{0, 0}
                                          << QVector<bool>{false, true};
}

void TestKyDocumentAnalysisText::parseMWStandard()
{
    QFETCH(QString, text);
    TestDocument doc;
    KyMwStandard old;
    old.set(QStringLiteral("Old"), QStringLiteral("kDa"), {9}, {true});
    doc.SetMWStandard(old);
    // The dirty flag is cleared so that the check at the end shows parsing a standard does not
    // mark the document dirty.
    doc.SetDirty(false);
    QVERIFY(doc.ParseMWStandard(text));
    QTEST(doc.MWStandardName(), "name");
    QTEST(doc.MWStandardText(), "unit");
    QTEST(doc.MWStandardValues(), "values");
    QTEST(doc.MWStandardChecks(), "checks");
    QVERIFY(!doc.IsDirty());
}

void TestKyDocumentAnalysisText::storedItemsWithoutLanes()
{
    // Items left in the images after the lanes were removed: background, curve type and standard
    // are restored; the standard lane is refused without a frame.
    ImageFile image = uniformImage(100, 80, 1000);
    // A band item is present but no lane item, so the bands have no frame to go into.
    image.SetTag(KyItemName::Band, QStringLiteral("x,#1,1,2,3,0,"));
    image.SetTag(KyItemName::Background, QStringLiteral("Rubber band,12"));
    image.SetTag(KyItemName::MWStandardLane, QStringLiteral("0,1,1"));
    image.SetTag(KyItemName::MWStandard, QStringLiteral("L,bp,100,1,"));
    TestDocument doc(QStringLiteral("/c/A"), {image});
    QVERIFY(!doc.HasLaneTemplate());
    QVERIFY(!doc.HasBands());
    int method = -1;
    int radius = -1;
    doc.BackgroundParameters(method, radius);
    // "Rubber band,12" restores method 1 with radius 12.
    QCOMPARE(method, 1);
    QCOMPARE(radius, 12);
    // The curve type comes from the refused standard-lane item "0,1,1".
    QCOMPARE(doc.MWCurveType(), 1);
    QVERIFY(!doc.HasMWStandardLane());
    QCOMPARE(doc.MWStandardName(), QStringLiteral("L"));
    // Reading the items at open leaves the document clean.
    QVERIFY(!doc.IsDirty());

    // No valid image: nothing is read.
    TestDocument empty(QStringLiteral("/c/B"), {ImageFile()});
    QVERIFY(!empty.HasLaneTemplate());
}

KY_TEST_MAIN_WITH(QGuiApplication, TestKyDocumentAnalysisText)
#include "tst_kydocumentanalysistext.moc"
