// The TIFF codec: the exact layout it writes, round trips, the private block, hostile files and
// saves that fail.

#include "testmain.h"
#include "tifftestfiles.h"

#include "image/imagedescription.h"
#include "image/imagefile.h"
#include "image/tiffcodec.h"
#include "core/kyconcurrent.h"
#include "core/kysafefile.h"
#include "platform/folderhandle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstring>
#include <optional>

using namespace tifftest;

namespace {

// Everything a refused read must leave alone.
struct ImageState
{
    // Snapshot of everything a refused read could change: the size, the 16-bit pixels, the items,
    // the display range and the polarity.
    int width = 0;
    int height = 0;
    // A copy of width × height × 2 bytes made at construction, so later writes into the image
    // cannot change the snapshot; for the 4 × 5 image in malformed that is 40 bytes.
    QByteArray pixels;
    ImageTagList tags;
    quint16 low = 0;
    quint16 high = 0;
    bool negative = false;

    // Taken once before a read and once after it. The pixel copy counts two bytes per pixel,
    // matching the 16-bit samples the codec writes.
    explicit ImageState(const ImageFile &image)
        : width(image.Width())
        , height(image.Height())
        , pixels(reinterpret_cast<const char *>(image.ConstData()), qsizetype(image.Width()) * image.Height() * 2)
        , tags(image.Tags())
        , low(image.RangeLow())
        , high(image.RangeHigh())
        , negative(image.IsNegative())
    {
    }

    // The defaulted comparison checks every member, the tag list included, so a read that adds,
    // drops or reorders an item also counts as a change.
    bool operator==(const ImageState &) const = default;
};

bool samePixels(const ImageFile &a, const ImageFile &b)
{
    // Sizes are compared first, so the memcmp length taken from a never runs past b's buffer; both
    // images hold two bytes per pixel.
    return a.Width() == b.Width() && a.Height() == b.Height()
        && std::memcmp(a.ConstData(), b.ConstData(), size_t(a.Width()) * a.Height() * 2) == 0;
}

// Items of every kind the writer carries, with values that show which route they took.
void setAllItems(ImageFile &image)
{
    // Thirty-three keys. Each gets "<key> value <n>" with n counting from 1 to 33, so every value
    // is unique and an item written or read under the wrong key shows as a mismatch.
    const char *keys[] = {"Comment", "Method", "Light", "Filter", "Tray position", "Exposure time", "Channel",
                          "Date time", "Temperature", "Door status", "Binning", "Software", "Serial number",
                          "Instrument", "Darkframe", "Dark offset", "Spotting", "Flatframe", "Distortion",
                          "Invert", "OD parameter", "Expand", "Image split", "Exposure mode", "Zoom", "Sum",
                          "Lane", "Band", "Background", "MWStandardLane", "MWStandard", "Median", "Averaging"};
    ImageTagList items;
    int i = 0;
    for (const char *key : keys)
        items << ImageTag{QLatin1String(key), QStringLiteral("%1 value %2").arg(QLatin1String(key)).arg(++i)};
    // These three are turned into fields of their own: the pixel size into the resolution
    // rationals, the grayscale into the photometric entry, and the calibration text, with its
    // comma, semicolon and apostrophes, into the private block.
    items << ImageTag{"Pixel size", "40.4"} << ImageTag{"Grayscale", "Positive"}
          << ImageTag{"OD calibration", "0.1,0.2;0.3 'od'"};
    image.SetTags(items);
    // Replaces the counted value with a date in colon form. Its 19 characters plus the closing
    // zero byte give the count of 20 that layout expects for entry 306.
    image.SetTag(QStringLiteral("Date time"), QStringLiteral("2024:05:06 07:08:09"));
    // The writer puts 0 and 65535 into the sample minimum and maximum entries, so 123 and 45678
    // read back in roundTrip cannot have come from those entries.
    image.SetRangeLow(123);
    image.SetRangeHigh(45678);
}

// The block bytes of a file: the value of its private block entry.
QByteArray blockOf(const QByteArray &file)
{
    // fieldPosition gives the file position of the entry's value field, or a negative number when
    // tag 36864 is absent. For this block entry that field holds the block's offset.
    const qsizetype field = fieldPosition(file, 36864);
    if (field < 0)
        return QByteArray();
    // The block is the last value written: it runs to the end of the file.
    return file.mid(u32At(file, field));
}

QString saveProbe()
{
    return QStringLiteral(KY_TIFF_SAVE_PROBE);
}

} // namespace

class TestTiffCodec : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test case. Names such as "layout" are reused across data
    // rows, and each write replaces the file left by the row before.
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    // Every test writes under dir, so a folder that could not be created stops the run here.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The digest the writer takes as the bytes go out is the file's: header, pixels and directory
    // with its values, in order; by path and in a folder held open, where the file carries the
    // name it is written as. A save is a task of the program's pool and the digest another: on a
    // pool with no thread to spare the save's own thread takes it.
    void writtenDigest_data()
    {
        // held opens the Replacement through a folder handle instead of a full path; fromAFullPool
        // runs the save as a task of the shared pool limited to one thread.
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("fromAFullPool");
        QTest::newRow("by path") << false << false;
        QTest::newRow("in a folder held open") << true << false;
        QTest::newRow("in a folder held open, from a task of a pool with one thread") << true << true;
    }

    void writtenDigest()
    {
        QFETCH(bool, held);
        QFETCH(bool, fromAFullPool);
        ImageFile image;
        fillPattern(image, 2046, 1100);
        setAllItems(image);
        const platform::FolderHandle folder = platform::FolderHandle::Open(dir.path());
        // optional lets either Replacement constructor be chosen at run time. The Replacement is
        // also what reports the written size and digest afterwards.
        std::optional<KySafeFile::Replacement> file;
        if (held)
            file.emplace(folder, QStringLiteral("noted.tif"));
        else
            file.emplace(path("noted.tif"));
        QThreadPool *pool = KyConcurrent::pool();
        const int threads = pool->maxThreadCount();
        // Puts back the shared pool's thread limit even when a QVERIFY below returns early, so
        // later tests do not run on a one-thread pool.
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        if (fromAFullPool) {
            // The one thread is taken by the save itself, so the digest task finds no free thread.
            // The 60-second wait below turns a hang into a failure.
            pool->setMaxThreadCount(1);
            const QFuture<bool> written = KyConcurrent::run([&] { return writeTiffFile(*file, image); });
            // Only so that a broken build fails instead of hanging.
            QVERIFY2(QTest::qWaitFor([&written] { return written.isFinished(); }, 60000), "the write waits for itself");
            QVERIFY(written.result());
        } else {
            QVERIFY(writeTiffFile(*file, image));
        }
        // The file is read back independently of the writer, so size and SHA-256 compare what
        // reached the disk with what the writer counted as it wrote.
        const QByteArray bytes = kytest::readFile(path("noted.tif"));
        QCOMPARE(file->written().size, qint64(bytes.size()));
        QCOMPARE(file->written().digestHex, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        // Its document name, with the string's end.
        QVERIFY(bytes.contains(QByteArray("noted.tif", 10)));
    }

    // A 2 x 3 image: header, pixels at 8..19, the directory at 20 with its entries in ascending tag
    // order, and the out-of-line values packed in entry order right after it.
    void layout()
    {
        ImageFile image;
        fillPattern(image, 2, 3);
        image.SetTags({{"Comment", "c"}, {"Pixel size", "40.4"}, {"Grayscale", "Positive"},
                       {"Date time", "2024:01:02 03:04:05"}, {"Software", ""}, {"OD calibration", "0.25"},
                       {"Foreign", "not written"}});
        // Written without an extension. The codec appends ".tif", and that final name is what
        // entry 269 carries, with its zero byte, as 11 bytes.
        QVERIFY(writeTiffFile(path("layout"), image));
        const QByteArray f = fileBytes(path("layout.tif"));

        // "II" marks little-endian byte order and 42 the TIFF magic. The directory offset 20 is
        // the 8 header bytes plus 2 × 3 × 2 pixel bytes.
        QCOMPARE(f.left(4), QByteArray("II\x2a\x00", 4));
        QCOMPARE(u32At(f, 4), 20u);
        QCOMPARE(f.mid(8, 12), QByteArray(reinterpret_cast<const char *>(image.ConstData()), 12));
        // 22 entries. The unknown "Foreign" item gets none, as the expected list below shows.
        QCOMPARE(u16At(f, 20), quint16(22));

        // The description entry holds exactly the text buildImageDescription makes from the image,
        // plus the closing zero byte that the ASCII count includes.
        const QByteArray description = buildImageDescription(image).toLatin1() + QByteArray(1, '\0');
        // The calibration text of 4 bytes or less sits in the inner value field.
        const QByteArray block = u16(1) + u16(13) + u16(7) + u32(4) + QByteArray("0.25");
        // One directory entry: TIFF tag, type code, count, and the bytes its value must have,
        // inline or out of line.
        struct Expected
        {
            quint16 tag, type;
            quint32 count;
            QByteArray value;
        };
        // Ascending tag order, with the TIFF type codes 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL and 7
        // UNDEFINED. The resolution 100000/404 carries the pixel size 40.4 times ten as its
        // denominator, and unit 3 is centimetres.
        const QList<Expected> expected = {
            {254, 4, 1, u32(0)},
            {255, 3, 1, u16(1)},
            {256, 4, 1, u32(2)},
            {257, 4, 1, u32(3)},
            {258, 3, 1, u16(16)},
            {259, 3, 1, u16(1)},
            {262, 3, 1, u16(1)},
            {269, 2, 11, QByteArray("layout.tif", 11)},
            {270, 2, quint32(description.size()), description},
            {272, 2, 18, QByteArray("Brevik Ziredo 410", 18)},
            {273, 4, 1, u32(8)},
            {277, 3, 1, u16(1)},
            {278, 4, 1, u32(3)},
            {279, 4, 1, u32(12)},
            {280, 3, 1, u16(0)},
            {281, 3, 1, u16(65535)},
            {282, 5, 1, u32(100000) + u32(404)},
            {283, 5, 1, u32(100000) + u32(404)},
            {296, 3, 1, u16(3)},
            {305, 2, 1, QByteArray(1, '\0')},
            {306, 2, 20, QByteArray("2024:01:02 03:04:05", 20)},
            {36864, 7, 1, block},
        };
        // Out-of-line values start at 290: 8 header bytes, 12 pixel bytes, 2 for the entry count,
        // 22 × 12 entry bytes and 4 for the next-directory offset.
        qsizetype running = 14 + 12 + 12 * 22;
        for (int i = 0; i < expected.size(); ++i) {
            const Expected &e = expected.at(i);
            const qsizetype at = 22 + 12 * i;
            QCOMPARE(u16At(f, at), e.tag);
            QCOMPARE(u16At(f, at + 2), e.type);
            QCOMPARE(u32At(f, at + 4), e.count);
            // Values of 4 bytes or fewer sit left-aligned in the entry's field and are
            // zero-padded. Type 7 is always checked out of line here, which holds for the 14-byte
            // block anyway.
            if (e.type != 7 && e.value.size() <= 4) {
                QCOMPARE(f.mid(at + 8, 4), (e.value + QByteArray(4, '\0')).left(4));
            } else {
                // Each out-of-line value follows the one before with no padding. The 11-byte
                // document name at 290, for instance, puts the description at the odd offset 301.
                QCOMPARE(qsizetype(u32At(f, at + 8)), running);
                QCOMPARE(f.mid(running, e.value.size()), e.value);
                running += e.value.size();
            }
        }
        // A zero next-directory offset after the last entry: the file holds one image.
        QCOMPARE(u32At(f, 22 + 12 * 22), 0u);
        // The block is the last value, so the file ends exactly at the running position, with
        // nothing padded or appended.
        QCOMPARE(f.size(), running);
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("negative");
        QTest::newRow("2 x 3 positive") << 2 << 3 << false;
        QTest::newRow("2 x 3 negative") << 2 << 3 << true;
        QTest::newRow("1 x 1") << 1 << 1 << true;
        // A full-size frame: 2046 × 3072 × 2 = 12,570,624 pixel bytes.
        QTest::newRow("2046 x 3072") << 2046 << 3072 << false;
    }

    // Pixels, items, display range and polarity survive; a second write gives the same bytes.
    void roundTrip()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, negative);
        ImageFile image;
        fillPattern(image, width, height);
        setAllItems(image);
        image.SetNegative(negative);
        // The second copy uses the same file name in a subfolder. The name is stored inside the
        // file, so only an equal name allows a byte-for-byte comparison.
        QDir(dir.path()).mkpath(QStringLiteral("again"));
        QVERIFY(writeTiffFile(path("trip"), image));
        QVERIFY(writeTiffFile(path("again/trip"), image));
        const QByteArray bytes = fileBytes(path("trip.tif"));
        QVERIFY(bytes == fileBytes(path("again/trip.tif")));

        ImageFile read;
        QVERIFY(readTiffFile(path("trip.tif"), read));
        QVERIFY(samePixels(read, image));
        QCOMPARE(read.RangeLow(), quint16(123));
        QCOMPARE(read.RangeHigh(), quint16(45678));
        QCOMPARE(read.IsNegative(), negative);
        QCOMPARE(read.FilePath(), path("trip.tif"));
        QCOMPARE(read.PixelSize(), 40.4);
        // Every item given comes back unchanged except the calibration text. That text returns
        // only inside the "Melanie" block text checked next.
        for (const ImageTag &item : image.Tags()) {
            if (item.key == QLatin1String("OD calibration"))
                continue;
            QCOMPARE(read.Tag(item.key), item.value);
        }
        // Block text: entry count 1, tag 13, type 7, byte count 16, then the value in apostrophes,
        // whose own apostrophes are kept. "0.1,0.2;0.3 'od'" is 16 characters long.
        QCOMPARE(read.Tag(QStringLiteral("Melanie")), QStringLiteral("1,13,7,16,'0.1,0.2;0.3 'od''"));

        // What was read writes the same bytes again (the block now from its text form).
        QVERIFY(writeTiffFile(path("again/trip"), read));
        const QByteArray again = fileBytes(path("again/trip.tif"));
        // Only the block and the first 8 + width × height × 2 bytes, the header and pixels, are
        // compared. The read image also holds items the original lacked, such as its file path.
        QCOMPARE(blockOf(again), blockOf(bytes));
        QCOMPARE(again.left(8 + qsizetype(width) * height * 2), bytes.left(8 + qsizetype(width) * height * 2));
    }

    // ImageFile::Save cuts a trailing ".tif": both spellings write the same file.
    void saveWithAndWithoutExtension()
    {
        ImageFile image;
        fillPattern(image, 5, 4);
        image.SetComment(QStringLiteral("same"));
        QDir(dir.path()).mkpath(QStringLiteral("with"));
        QDir(dir.path()).mkpath(QStringLiteral("without"));
        QVERIFY(ImageFile::Save(path("with/b.tif"), image));
        QVERIFY(ImageFile::Save(path("without/b"), image));
        // The name given with ".tif" did not get the extension a second time.
        QVERIFY(!QFile::exists(path("with/b.tif.tif")));
        const QByteArray a = fileBytes(path("with/b.tif"));
        QVERIFY(!a.isEmpty());
        QCOMPARE(a, fileBytes(path("without/b.tif")));
        ImageFile read;
        QVERIFY(ImageFile::Read(path("with/b.tif"), read));
        QVERIFY(samePixels(read, image));
        // A read image reports the full 16-bit maximum.
        QCOMPARE(read.MaxValue(), quint16(65535));
    }

    void pixelSize_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<quint32>("denominator");
        QTest::addColumn<QString>("readBack");
        // The denominator is the pixel size times ten, rounded: 40.4 gives 404, and 6.45 gives 65,
        // read back as 6.5. The numerator stays 100000.
        QTest::newRow("40.4") << "40.4" << 404u << "40.4";
        QTest::newRow("6.45 rounds to 6.5") << "6.45" << 65u << "6.5";
        // Missing, unparsable, negative and NaN sizes each write a zero denominator, which reads
        // back as "0".
        QTest::newRow("missing") << QString() << 0u << "0";
        QTest::newRow("not a number") << "abc" << 0u << "0";
        QTest::newRow("negative") << "-3" << 0u << "0";
        QTest::newRow("nan") << "nan" << 0u << "0";
        // 1e12 × 10 does not fit 32 bits, so the denominator stops at 0xFFFFFFFF. It reads back as
        // 4294967295 / 10 in six-digit %g form.
        QTest::newRow("too large") << "1e12" << 0xFFFFFFFFu << "4.29497e+08";
    }

    void pixelSize()
    {
        QFETCH(QString, item);
        QFETCH(quint32, denominator);
        ImageFile image;
        fillPattern(image, 3, 2);
        if (!item.isNull())
            image.SetTag(QStringLiteral("Pixel size"), item);
        QVERIFY(writeTiffFile(path("pixelsize"), image));
        const QByteArray f = fileBytes(path("pixelsize.tif"));
        // Both resolution entries, 282 and 283, hold the offset of an 8-byte rational: numerator
        // first, then denominator.
        for (quint16 tag : {282, 283}) {
            const qsizetype at = u32At(f, fieldPosition(f, tag));
            QCOMPARE(u32At(f, at), 100000u);
            QCOMPARE(u32At(f, at + 4), denominator);
        }
        QMap<QString, QString> items;
        // readTiffTags fills a map from the file, including the "Pixel size" derived from the
        // resolution.
        QVERIFY(readTiffTags(path("pixelsize.tif"), items));
        QTEST(items.value(QStringLiteral("Pixel size")), "readBack");
    }

    void photometric_data()
    {
        QTest::addColumn<QString>("grayscale");
        QTest::addColumn<int>("photometric");
        QTest::addColumn<QString>("readBack");
        // Photometric 0 is written unless the item is exactly "Positive"; the lowercase row shows
        // the match is case-sensitive. Photometric 0 reads back as "Negative".
        QTest::newRow("missing") << QString() << 0 << "Negative";
        QTest::newRow("Negative") << "Negative" << 0 << "Negative";
        QTest::newRow("Positive") << "Positive" << 1 << "Positive";
        QTest::newRow("other text") << "positive" << 0 << "Negative";
    }

    void photometric()
    {
        QFETCH(QString, grayscale);
        QFETCH(int, photometric);
        ImageFile image;
        fillPattern(image, 2, 2);
        // SetTags would add "Grayscale" itself: build the list without it for the missing row.
        ImageTagList items{{"Comment", "x"}};
        if (!grayscale.isNull())
            items << ImageTag{"Grayscale", grayscale};
        image.SetTags(items);
        if (grayscale.isNull())
            image.RemoveTag(QStringLiteral("Grayscale"));
        QVERIFY(writeTiffFile(path("photometric"), image));
        const QByteArray f = fileBytes(path("photometric.tif"));
        // Entry 262 is the photometric interpretation. Its SHORT value sits in the first two bytes
        // of the field.
        QCOMPARE(int(u16At(f, fieldPosition(f, 262))), photometric);
        ImageFile read;
        QVERIFY(readTiffFile(path("photometric.tif"), read));
        QTEST(read.Tag(QStringLiteral("Grayscale")), "readBack");
    }

    // An empty "Software" item is one zero byte, held in the value field.
    void emptySoftwareInline()
    {
        ImageFile image;
        fillPattern(image, 2, 2);
        image.SetTag(QStringLiteral("Software"), QString());
        QVERIFY(writeTiffFile(path("software"), image));
        const QByteArray f = fileBytes(path("software.tif"));
        // fieldPosition points at the value field. The entry's type sits 6 bytes before it and its
        // count 4 bytes before it.
        const qsizetype field = fieldPosition(f, 305);
        QCOMPARE(u16At(f, field - 6), quint16(2));
        QCOMPARE(u32At(f, field - 4), 1u);
        // The single zero byte plus three padding zeros fill the 4-byte field; no offset is
        // written.
        QCOMPARE(f.mid(field, 4), QByteArray(4, '\0'));
    }

    // An "OD calibration" text becomes a block of one undefined entry; read back it is the block
    // text, and writing that text again gives the same block bytes.
    void calibrationBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "0.5 1.5 2.5 3.5";
        QTest::newRow("commas and apostrophes") << "a,b,'c',d";
        // "five bytes" and "four bytes" straddle the limit between an out-of-line value and one
        // held inside the block's entry.
        QTest::newRow("five bytes") << "12345";
        QTest::newRow("four bytes") << "1234";
        QTest::newRow("one byte") << "7";
    }

    void calibrationBlock()
    {
        QFETCH(QString, text);
        ImageFile image;
        fillPattern(image, 2, 3);
        image.SetTag(QStringLiteral("OD calibration"), text);
        QVERIFY(writeTiffFile(path("od"), image));
        const QByteArray f = fileBytes(path("od.tif"));
        const QByteArray bytes = text.toLatin1();
        const quint32 length = quint32(bytes.size());
        // Count 1, then one 12-byte entry with tag 13, type 7 and the length. A longer text gets
        // offset 14, which is 2 bytes of count plus 12 of entry, so offsets count from the block's
        // start. Texts of 4 bytes or fewer are zero-padded inside the entry.
        const QByteArray expected = length > 4 ? u16(1) + u16(13) + u16(7) + u32(length) + u32(14) + bytes
                                               : u16(1) + u16(13) + u16(7) + u32(length) + (bytes + QByteArray(4, '\0')).left(4);
        QCOMPARE(blockOf(f), expected);

        ImageFile read;
        QVERIFY(readTiffFile(path("od.tif"), read));
        // Read back, the block becomes the "Melanie" text. Writing the read image again must then
        // give the very same block bytes.
        QCOMPARE(read.Tag(QStringLiteral("Melanie")), QStringLiteral("1,13,7,%1,'%2'").arg(length).arg(text));
        QVERIFY(writeTiffFile(path("od2"), read));
        QCOMPARE(blockOf(fileBytes(path("od2.tif"))), expected);
    }

    // With both items only the "Melanie" block is written.
    void bothBlockItems()
    {
        ImageFile image;
        fillPattern(image, 2, 3);
        image.SetTag(QStringLiteral("OD calibration"), QStringLiteral("ignored calibration"));
        image.SetTag(QStringLiteral("Melanie"), QStringLiteral("1,13,7,6,'chosen'"));
        QVERIFY(writeTiffFile(path("both"), image));
        const QByteArray f = fileBytes(path("both.tif"));
        // The "Melanie" text wins even though it was set second; nothing of the calibration text
        // reaches the block.
        QCOMPARE(blockOf(f), u16(1) + u16(13) + u16(7) + u32(6) + u32(14) + QByteArray("chosen"));
        // The directory count, read at the offset stored in the header, is 22, the same as in
        // layout.
        QCOMPARE(u16At(f, u32At(f, 4)), quint16(22));
    }

    // Block texts with numbers and short values keep them through write and read; the second
    // write repeats the block bytes.
    void blockTextRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        // The grammar the rows use: entry count, then for each entry its tag, type, count and the
        // value in apostrophes. Numbers are separated by blanks, rationals are written n/d, and
        // LONG values are shown signed.
        QTest::newRow("numbers") << "3,100,3,1,'65535',101,4,1,'-2',102,5,1,'404/100000'";
        QTest::newRow("short texts inline") << "3,1,2,3,'ab\\0',2,7,4,'wxyz',3,7,1,'q'";
        QTest::newRow("long texts") << "2,13,7,9,'long text',14,2,6,'abc,d\\0'";
        QTest::newRow("mixed") << "4,5,3,1,'7',6,7,12,'twelve bytes',7,4,1,'2147483647',8,5,1,'1/3'";
        // Entries with a count of 0 keep an empty value through both writes.
        QTest::newRow("count zero") << "2,1,3,0,'',2,7,0,''";
        // Every value of a list, whether the entry holds it or it lies beyond the entries.
        QTest::newRow("lists of numbers")
            << "5,100,3,3,'11 22 33',101,3,2,'7 65535',102,4,3,'1 -1 -2147483648',103,5,2,'1/3 404/100000',"
               "104,4,1,'-7'";
        // Rationals of 0/0 survive, with no division taking place.
        QTest::newRow("list of zeros") << "1,100,5,3,'0/0 0/0 0/0'";
        // Types 1 and 6 keep their counts with an empty value text.
        QTest::newRow("types without size") << "2,1,1,3,'',2,6,5,''";
        // A block with no entries is just its count.
        QTest::newRow("no entries") << "0";
    }

    void blockTextRoundTrip()
    {
        QFETCH(QString, text);
        // The rows spell a zero byte as \0 inside the string literal: restore it.
        text.replace(QLatin1String("\\0"), QString(QChar(0)));
        ImageFile image;
        fillPattern(image, 2, 3);
        image.SetTag(QStringLiteral("Melanie"), text);
        QVERIFY(writeTiffFile(path("block"), image));
        ImageFile read;
        QVERIFY(readTiffFile(path("block.tif"), read));
        QCOMPARE(read.Tag(QStringLiteral("Melanie")), text);
        QVERIFY(writeTiffFile(path("block2"), read));
        QCOMPARE(blockOf(fileBytes(path("block2.tif"))), blockOf(fileBytes(path("block.tif"))));
    }

    // Hand-made block texts with missing fields, stray apostrophes or counts that do not fit the
    // text still give a file the reader accepts.
    void blockTextParsedSafely_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        // A count that cannot be read, or a first entry with any of its four fields missing,
        // leaves no entries: the text "0".
        QTest::newRow("not a number") << "abc" << "0";
        QTest::newRow("count only") << "3" << "0";
        QTest::newRow("entry cut short") << "2,13,7" << "0";
        // Complete entries before a broken one are kept, and the count is lowered to match.
        QTest::newRow("second entry cut short") << "2,13,7,2,'ab',14,7" << "1,13,7,2,'ab'";
        QTest::newRow("value field missing") << "1,13,7,3" << "0";
        // Without a closing apostrophe, or with no apostrophes at all, no value is taken: the
        // declared 3 bytes are written as zeros.
        QTest::newRow("no closing apostrophe") << "1,13,7,3,'abc" << "1,13,7,3,'\\0\\0\\0'";
        QTest::newRow("no apostrophes") << "1,13,7,3,abc" << "1,13,7,3,'\\0\\0\\0'";
        // Only the outer apostrophes delimit the value, so one inside it survives.
        QTest::newRow("apostrophes inside") << "1,13,7,4,'it's'" << "1,13,7,4,'it's'";
        // The text is zero-padded or cut to the declared count: 6 bytes from "ab", or 2 from
        // "abcdef".
        QTest::newRow("text shorter than count") << "1,13,7,6,'ab'" << "1,13,7,6,'ab\\0\\0\\0\\0'";
        QTest::newRow("text longer than count") << "1,13,7,2,'abcdef'" << "1,13,7,2,'ab'";
        // An entry with a type above 7 is dropped and the count lowered from 2 to 1.
        QTest::newRow("type above 7 left out") << "2,13,9,3,'abc',14,7,2,'xy'" << "1,14,7,2,'xy'";
        // An unparsable number becomes 0, and a rational without a slash keeps its numerator over
        // 0.
        QTest::newRow("number not a number") << "1,13,3,1,'x'" << "1,13,3,1,'0'";
        QTest::newRow("rational without slash") << "1,13,5,1,'12'" << "1,13,5,1,'12/0'";
        // Value lists are padded with zeros or cut to the count, and runs of blanks act as one
        // separator: "  1/2   3 " becomes "1/2 3/0".
        QTest::newRow("fewer values than the count") << "1,13,3,3,'9'" << "1,13,3,3,'9 0 0'";
        QTest::newRow("more values than the count") << "1,13,4,2,'1 2 3'" << "1,13,4,2,'1 2'";
        QTest::newRow("blanks around values") << "1,13,5,2,'  1/2   3 '" << "1,13,5,2,'1/2 3/0'";
        // Five empty fields give no count at all.
        QTest::newRow("empty fields") << ",,,,," << "0";
    }

    void blockTextParsedSafely()
    {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        readBack.replace(QLatin1String("\\0"), QString(QChar(0)));
        ImageFile image;
        fillPattern(image, 2, 3);
        image.SetTag(QStringLiteral("Melanie"), text);
        // Bad block text never makes the save itself fail.
        QVERIFY(writeTiffFile(path("safe"), image));
        ImageFile read;
        QVERIFY(readTiffFile(path("safe.tif"), read));
        QCOMPARE(read.Tag(QStringLiteral("Melanie")), readBack);
    }

    // A valid hand-made file, as the refusals below are all variations of it.
    void minimalFileAccepted()
    {
        QVERIFY(writeBytes(path("minimal.tif"), tiffFile(minimalEntries(), minimalPixels())));
        ImageFile image;
        QVERIFY(readTiffFile(path("minimal.tif"), image));
        QCOMPARE(image.Width(), 2);
        QCOMPARE(image.Height(), 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.ConstData()), 12), minimalPixels());
        QCOMPARE(image.RangeLow(), quint16(7));
        QCOMPARE(image.RangeHigh(), quint16(4000));
        QCOMPARE(image.Tag(QStringLiteral("Pixel size")), QStringLiteral("40.4"));
        QCOMPARE(image.Comment(), QStringLiteral("from a test"));
        QVERIFY(!image.IsNegative());
        // Items come back in this order: the grayscale, the raw description, the items parsed from
        // it, the pixel size, then the file path that the full read adds.
        const ImageTagList expected = {
            {"Grayscale", "Positive"},
            {"Image description", "Comment = from a test\r\nRange low = 7\r\nRange high = 4000\r\n"},
            {"Comment", "from a test"},
            {"Range low", "7"},
            {"Range high", "4000"},
            {"Pixel size", "40.4"},
            {"File path", path("minimal.tif")}};
        QCOMPARE(image.Tags(), expected);

        ImageTagList items;
        int width = 0, height = 0;
        quint32 offset = 0;
        // readTiffDirectory also reports the width, the height and strip offset 8, where the
        // pixels begin right after the header.
        QVERIFY(readTiffDirectory(path("minimal.tif"), items, &width, &height, &offset));
        QCOMPARE(width, 2);
        QCOMPARE(height, 3);
        QCOMPARE(offset, 8u);
        // The directory reader returns the first six items but no file path.
        QCOMPARE(items, expected.mid(0, 6));
        // Null output pointers are accepted and simply not written.
        QVERIFY(readTiffDirectory(path("minimal.tif"), items, nullptr, nullptr, nullptr));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QList<Entry> base = minimalEntries();
        const QByteArray pixels = minimalPixels();
        const QByteArray valid = tiffFile(base, pixels);
        // Each row is one complete file. The image, map and outputs in malformed must come through
        // its refusal unchanged.
        auto row = [](const char *name, const QByteArray &bytes) { QTest::newRow(name) << bytes; };

        // Header.
        row("empty file", QByteArray());
        row("header cut short", valid.left(7));
        // "MM" is the big-endian mark, which the reader refuses.
        row("big-endian mark", patched(valid, 0, "MM"));
        row("wrong magic", patched(valid, 2, u16(43)));
        row("directory past the end", patched(valid, 4, u32(0xFFFFFFF0)));
        // Offset 8 points into the pixel bytes, not at a directory.
        row("directory inside the pixels", patched(valid, 4, u32(8)));
        // The header alone: its directory offset, 20, lies past the 8 bytes the file holds.
        row("nothing after the header", valid.left(8));

        // Entries and their values.
        row("type above 7", tiffFile(with(base, Entry{305, 8, 1, u32(0)}), pixels));
        row("value past the end", tiffFile(with(base, Entry{305, 2, 64, {}, 0x7FFFFF00}), pixels));
        // The offset sits 32 bytes before the end of a file one 12-byte entry longer than valid,
        // so the 64 bytes run 32 past the end.
        row("value partly past the end", tiffFile(with(base, Entry{305, 2, 64, {}, qint64(valid.size()) + 12 - 32}), pixels));
        row("count beyond any file", tiffFile(with(base, Entry{305, 2, 0xFFFFFFFF, {}, 8}), pixels));
        // 0xFFFFFFFF rationals of 8 bytes each come to 34,359,738,360 bytes, a product that does
        // not fit 32 bits.
        row("long count beyond any file", tiffFile(with(base, Entry{305, 5, 0xFFFFFFFF, {}, 8}), pixels));
        // 0xFFFFFF00 + 0x200 = 0x1_0000_0100, which cut to 32 bits is 0x100, an offset inside the
        // file. The sum must not wrap.
        row("offset and size wrap 32 bits", tiffFile(with(base, Entry{305, 2, 0x200, {}, 0xFFFFFF00}), pixels));
        QList<Entry> repeated = base;
        // Each of the 40 entries points 100 bytes at offset 8. Together they claim 4000 bytes,
        // more than this file holds.
        for (int i = 0; i < 40; ++i)
            repeated << Entry{40000, 2, 100, {}, 8};
        row("values repeated beyond the file", tiffFile(repeated, pixels));

        // Sizes and pixels.
        row("width 0", tiffFile(with(without(base, 279), longEntry(256, 0)), pixels));
        row("height 0", tiffFile(with(without(base, 279), longEntry(257, 0)), pixels));
        row("width missing", tiffFile(without(without(base, 256), 279), pixels));
        row("height missing", tiffFile(without(without(without(base, 257), 278), 279), pixels));
        row("strip offset missing", tiffFile(without(base, 273), pixels));
        row("pixel offset past the end", tiffFile(with(base, longEntry(273, 0xFFFFFFF0)), pixels));
        const QByteArray cut = tiffFile(base, pixels);
        // The strip offset is moved 6 bytes before the end, so the 12 pixel bytes run 6 past it.
        row("pixels cut short", patched(cut, fieldPosition(cut, 273), u32(quint32(cut.size() - 6))));
        // 65535 × 65535 × 2 = 8,589,672,450 pixel bytes for a file holding 12. Rows and byte count
        // are removed, so only the size can refuse the row.
        row("hostile width and height",
            tiffFile(with(with(without(without(base, 278), 279), longEntry(256, 65535)), longEntry(257, 65535)), pixels));
        // One past 65535, the largest side, which largestSideAccepted reads whole.
        row("width 65536", tiffFile(with(without(base, 279), longEntry(256, 65536)), pixels));
        // Sizes past 16 bits whose low bits would make a size the file holds (8 x 6, 2 x 6).
        const QByteArray pixels96(96, '\x11');
        const QList<Entry> sixRows = with(with(without(base, 279), longEntry(257, 6)), longEntry(278, 6));
        row("width 65544 without byte count", tiffFile(with(sixRows, longEntry(256, 65544)), pixels96));
        row("height 65542 without byte count",
            tiffFile(with(with(sixRows, longEntry(257, 65542)), longEntry(278, 65542)), pixels96));
        row("height 65542 with rows of 6",
            tiffFile(with(with(without(base, 279), longEntry(257, 65542)), longEntry(278, 6)), pixels96));
        // Two rows per strip for a 3-row image would need a second strip.
        row("rows per strip below the height", tiffFile(with(base, longEntry(278, 2)), pixels));
        row("width 4294967295", tiffFile(with(without(base, 279), longEntry(256, 0xFFFFFFFF)), pixels96));

        // Checks.
        row("8 bits", tiffFile(with(base, shortEntry(258, 8)), pixels));
        // Without the entry a sample has 1 bit.
        row("bits per sample missing", tiffFile(without(base, 258), pixels));
        row("three samples of 16 bits", tiffFile(with(with(base, Entry{258, 3, 3, u16(16) + u16(16) + u16(16)}),
                                                       shortEntry(277, 3)), pixels));
        row("LZW", tiffFile(with(base, shortEntry(259, 5)), pixels));
        row("photometric RGB", tiffFile(with(base, shortEntry(262, 2)), pixels));
        row("two samples", tiffFile(with(base, shortEntry(277, 2)), pixels));
        // Three strips of 4 bytes each: only a single strip is read.
        row("several strips", tiffFile(with(with(with(base, Entry{273, 4, 3, u32(8) + u32(12) + u32(16)}),
                                                  longEntry(278, 1)),
                                             Entry{279, 4, 3, u32(4) + u32(4) + u32(4)}), pixels));
        // A byte count of 13 disagrees with 2 × 3 × 2 = 12.
        row("strip byte count", tiffFile(with(base, longEntry(279, 13)), pixels));
        // Unit 2 is inches; the writer uses 3, centimetres, and the reader accepts only that.
        row("unit inch", tiffFile(with(base, shortEntry(296, 2)), pixels));

        // Values too short for their number.
        row("width as a byte", tiffFile(with(base, Entry{256, 1, 1, QByteArray(1, 2)}), pixels));
        row("width of count 0", tiffFile(with(base, Entry{256, 3, 0, {}}), pixels));
        row("byte count of count 0", tiffFile(with(base, Entry{279, 4, 0, {}}), pixels));
        row("strip offset as one character", tiffFile(with(base, Entry{273, 2, 1, QByteArray(1, 8)}), pixels));
        row("photometric as one character", tiffFile(with(base, Entry{262, 2, 1, QByteArray(1, 1)}), pixels));
        // A resolution given as a SHORT instead of an 8-byte rational.
        row("resolution as a short", tiffFile(with(base, shortEntry(282, 5)), pixels));
        row("resolution of count 0", tiffFile(with(base, Entry{282, 5, 0, {}}), pixels));

        // Private blocks.
        row("block past the end", tiffFile(with(base, Entry{36864, 7, 1, {}, 0x7FFFFF00}), pixels));
        // valid.size() + 11 is the last byte of a file one 12-byte entry longer. A block needs at
        // least its 2-byte count.
        row("block at the last byte", tiffFile(with(base, Entry{36864, 7, 1, {}, qint64(valid.size()) + 11}), pixels));
        // A block holding only its count, 5000, with no entries after it.
        row("block entries past the end", tiffFile(with(base, blockEntry(u16(5000))), pixels));
        row("inner value past the end",
            tiffFile(with(base, blockEntry(block({Entry{13, 7, 100, {}, 0x7FFFFFFF}}))), pixels));
        // Inside the block, 0xFFFFFFF0 + 0x100 wraps to 0xF0 in 32 bits.
        row("inner offset wraps",
            tiffFile(with(base, blockEntry(block({Entry{13, 2, 0x100, {}, 0xFFFFFFF0}}))), pixels));
        row("inner type above 7", tiffFile(with(base, blockEntry(block({Entry{13, 9, 1, u32(0)}}))), pixels));
        row("inner count beyond any file",
            tiffFile(with(base, blockEntry(block({Entry{13, 7, 0xFFFFFFFF, {}, 14}}))), pixels));
    }

    // Refused by every reader, with the image, the map and the outputs untouched.
    void malformed()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path("malformed.tif");
        QVERIFY(writeBytes(file, bytes));

        ImageFile image;
        fillPattern(image, 4, 5);
        // Items and range are set so that a refusal that cleared or replaced any of them would
        // show.
        image.SetTags({{"Comment", "keep"}, {"Grayscale", "Positive"}, {"Range low", "10"}, {"Range high", "20"}});
        const ImageState before(image);
        QVERIFY(!readTiffFile(file, image));
        QVERIFY(ImageState(image) == before);

        QMap<QString, QString> map{{"Comment", "keep"}, {"Other", "kept"}};
        const QMap<QString, QString> mapBefore = map;
        QVERIFY(!readTiffTags(file, map));
        QCOMPARE(map, mapBefore);

        ImageTagList items{{"a", "b"}};
        // Sentinels -1 and 77 reveal any output written before the refusal.
        int width = -1, height = -1;
        quint32 offset = 77;
        QVERIFY(!readTiffDirectory(file, items, &width, &height, &offset));
        QCOMPARE(items, (ImageTagList{{"a", "b"}}));
        QCOMPARE(width, -1);
        QCOMPARE(height, -1);
        QCOMPARE(offset, 77u);
    }

    void missingFileRefused()
    {
        ImageFile image;
        QVERIFY(!readTiffFile(path("does-not-exist.tif"), image));
        QVERIFY(image.IsNull());
        QMap<QString, QString> map;
        QVERIFY(!readTiffTags(path("does-not-exist.tif"), map));
        // A folder given as the path is refused as well, and the map stays empty.
        QVERIFY(!readTiffTags(dir.path(), map));
        QVERIFY(map.isEmpty());
    }

    // A private block inside a private block is an ordinary value, even one pointing back at its
    // own block; the image writes and reads back the same text.
    void nestedBlockNotFollowed()
    {
        // The third entry is type 7 with count 6 at offset 0. Offsets are block-relative, so it
        // points at the inner block's own first 6 bytes, which come back as raw bytes.
        const QByteArray inner = block({Entry{36864, 7, 5, "hello"}, Entry{36864, 3, 1, u16(77)},
                                        Entry{36864, 7, 6, {}, 0}});
        QVERIFY(writeBytes(path("nested.tif"), tiffFile(with(minimalEntries(), blockEntry(inner)), minimalPixels())));
        ImageFile image;
        QVERIFY(readTiffFile(path("nested.tif"), image));
        const QString melanie = image.Tag(QStringLiteral("Melanie"));
        QCOMPARE(melanie, QStringLiteral("3,36864,7,5,'hello',36864,3,1,'77',36864,7,6,'") + QString::fromLatin1(inner.left(6))
                              + QLatin1Char('\''));
        // Writing the read image and reading it again gives the same text, nested tags and all.
        QVERIFY(writeTiffFile(path("nested2"), image));
        ImageFile again;
        QVERIFY(readTiffFile(path("nested2.tif"), again));
        QCOMPARE(again.Tag(QStringLiteral("Melanie")), melanie);
    }

    void directoryCutShort_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        // Every value inline, so that the directory is the end of the file.
        const QList<Entry> entries = without(without(minimalEntries(), 270), 282);
        const QByteArray whole = tiffFile(entries, minimalPixels());
        // Dropping the last 4 bytes removes the next-directory offset.
        const qsizetype end = whole.size() - 4;
        QTest::newRow("next offset missing") << whole.left(end) << true;
        // A count of 65535 over a file that ends after the real entries.
        QTest::newRow("count beyond the end") << patched(whole.left(end), 20, u16(65535)) << true;
        // Keeps the count and nine whole entries.
        QTest::newRow("entries missing after the byte count")
            << whole.left(20 + 2 + 12 * 9) << true;
        // The unit entry loses its value field: it reads as 0, which its check refuses.
        QTest::newRow("last entry cut inside") << whole.left(end - 4) << false;
        // Keeps 6 bytes of the tenth entry: its tag, its type and half its count.
        QTest::newRow("byte count entry cut inside")
            << whole.left(20 + 2 + 12 * 9 + 6) << false;
    }

    // Entries missing at the end of the file read as zeros: ignored unless a check fails.
    void directoryCutShort()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QVERIFY(writeBytes(path("cut.tif"), bytes));
        ImageFile image;
        // A cut directory is refused only when a zero read in place of missing bytes fails a
        // check.
        QCOMPARE(readTiffFile(path("cut.tif"), image), accepted);
        if (accepted) {
            QCOMPARE(image.Width(), 2);
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.ConstData()), 12), minimalPixels());
            QCOMPARE(image.Tag(QStringLiteral("Grayscale")), QStringLiteral("Positive"));
        } else {
            QVERIFY(image.IsNull());
        }
    }

    // The map receives every item; a later item with a key replaces an earlier one; other keys stay.
    void readTagsIntoMap()
    {
        QList<Entry> entries = minimalEntries();
        entries = with(entries, asciiEntry(270, "a plain first line\r\nComment = second\r\nMethod = m\r\n"));
        QVERIFY(writeBytes(path("map.tif"), tiffFile(entries, minimalPixels())));
        // "Method" is already present and must be replaced; "Other" is not in the file and must
        // remain.
        QMap<QString, QString> map{{"Other", "kept"}, {"Method", "old"}};
        QVERIFY(readTiffTags(path("map.tif"), map));
        QCOMPARE(map.value(QStringLiteral("Comment")), QStringLiteral("second"));
        QCOMPARE(map.value(QStringLiteral("Method")), QStringLiteral("m"));
        QCOMPARE(map.value(QStringLiteral("Other")), QStringLiteral("kept"));
        QCOMPARE(map.value(QStringLiteral("Grayscale")), QStringLiteral("Positive"));
        QCOMPARE(map.value(QStringLiteral("Pixel size")), QStringLiteral("40.4"));
        // readTiffTags adds no file path, unlike readTiffFile.
        QVERIFY(!map.contains(QStringLiteral("File path")));
        // A zero byte ends the description.
        entries = with(entries, asciiEntry(270, QByteArray("Comment = a\r\n\0Method = hidden\r\n", 31)));
        // The 31-byte literal holds a zero byte after "Comment = a\r\n", hiding the Method line
        // that follows it.
        QVERIFY(writeBytes(path("map.tif"), tiffFile(entries, minimalPixels())));
        map.clear();
        QVERIFY(readTiffTags(path("map.tif"), map));
        QCOMPARE(map.value(QStringLiteral("Comment")), QStringLiteral("a"));
        QVERIFY(!map.contains(QStringLiteral("Method")));
    }

    // Width, height and strip sizes may come as SHORT or LONG entries.
    void shortSizeEntries()
    {
        QList<Entry> entries = minimalEntries();
        // Every size and strip entry is given as a SHORT, replacing the LONG forms of the base
        // entries.
        entries = with(with(with(with(with(entries, shortEntry(256, 2)), shortEntry(257, 3)), shortEntry(273, 8)),
                            shortEntry(278, 3)), shortEntry(279, 12));
        QVERIFY(writeBytes(path("shorts.tif"), tiffFile(entries, minimalPixels())));
        ImageFile image;
        QVERIFY(readTiffFile(path("shorts.tif"), image));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.ConstData()), 12), minimalPixels());
    }

    // One strip may declare more rows than the picture has (TIFF's default is 2^32 - 1); a value
    // whose low 16 bits equal the height is no different from any other such value.
    void rowsPerStripBeyondTheHeight_data()
    {
        QTest::addColumn<quint32>("rowsPerStrip");
        QTest::newRow("the height") << quint32(3);
        // 65539 is 0x10003, which has 3 in its low 16 bits.
        QTest::newRow("65539, 3 in its low bits") << quint32(65539);
        QTest::newRow("TIFF default") << quint32(0xFFFFFFFF);
    }

    void rowsPerStripBeyondTheHeight()
    {
        QFETCH(quint32, rowsPerStrip);
        QList<Entry> entries = with(with(with(minimalEntries(), longEntry(256, 2)), longEntry(257, 3)),
                                    longEntry(278, rowsPerStrip));
        QVERIFY(writeBytes(path("strip.tif"), tiffFile(entries, minimalPixels())));
        ImageFile image;
        QVERIFY(readTiffFile(path("strip.tif"), image));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.ConstData()), 12), minimalPixels());
    }

    // The largest side the image holds, given as a LONG, is read whole.
    void largestSideAccepted()
    {
        QList<Entry> entries = with(with(with(minimalEntries(), longEntry(256, 65535)), longEntry(257, 1)),
                                    longEntry(278, 1));
        // One row of 65535 pixels is 131070 bytes in a single strip.
        entries = with(entries, longEntry(279, 65535 * 2));
        ImageFile source;
        fillPattern(source, 65535, 1);
        QVERIFY(writeBytes(path("wide.tif"), tiffFile(entries, pixelBytes(source))));
        ImageFile image;
        QVERIFY(readTiffFile(path("wide.tif"), image));
        QCOMPARE(image.Width(), 65535);
        QCOMPARE(image.Height(), 1);
        QVERIFY(samePixels(image, source));
    }

    // Nothing the reader could not read back is written, and the target stays as it was.
    void unwritableImages()
    {
        // Placeholder content; a refused write must leave it byte for byte.
        QVERIFY(writeBytes(path("keep.tif"), "old"));
        ImageFile null;
        QVERIFY(!writeTiffFile(path("keep"), null));
        ImageFile wide;
        // A width of 65536 is one past what the reader accepts, so the writer refuses it.
        wide.Resize(65536, 1);
        QVERIFY(!writeTiffFile(path("keep"), wide));
        QCOMPARE(fileBytes(path("keep.tif")), QByteArray("old"));
        // Hidden files are listed too, so a leftover temporary file would show up here.
        QCOMPARE(QDir(dir.path()).entryList({"keep*"}, QDir::Files | QDir::Hidden), QStringList{"keep.tif"});
    }

    // A save that cannot complete reports failure, keeps the old file byte for byte and leaves no
    // temporary file.
    void failedSave()
    {
        // A folder of its own, so the listings below can be compared exactly.
        QTemporaryDir local;
        QVERIFY(local.isValid());
        const QDir folder(local.path());
        ImageFile old;
        fillPattern(old, 2, 3);
        QVERIFY(writeTiffFile(folder.filePath("capture"), old));
        const QByteArray original = fileBytes(folder.filePath("capture.tif"));

        ImageFile image;
        fillPattern(image, 200, 200);

        // The folder of the target is a file.
        QVERIFY(writeBytes(folder.filePath("notafolder"), "x"));
        // The save fails because the path runs through a file, and that file is left untouched.
        QVERIFY(!writeTiffFile(folder.filePath("notafolder/capture"), image));
        QCOMPARE(fileBytes(folder.filePath("notafolder")), QByteArray("x"));

        // The target is a folder.
        QVERIFY(folder.mkpath(QStringLiteral("taken.tif/inside")));
        QVERIFY(!writeTiffFile(folder.filePath("taken"), image));
        // A folder occupying the target name is not replaced; its contents stay.
        QVERIFY(QFileInfo(folder.filePath("taken.tif/inside")).isDir());

        // A file size limit, set in a process of its own, stops the save: the old file stays whole
        // and no temporary file is left.
        const auto refusedUnderLimit = [&](const char *limit, const char *side) {
            int exitCode = -1;
            // An exit code of 0 rules out the probe's codes 2, wrong arguments, and 3, limit not
            // set, so "false" really comes from the save.
            const QString out = kytest::runProgram(saveProbe(), {limit, folder.filePath("capture"), side, side}, {}, &exitCode);
            QCOMPARE(exitCode, 0);
            QCOMPARE(out.trimmed(), QStringLiteral("false"));
            QCOMPARE(fileBytes(folder.filePath("capture.tif")), original);
            // Hidden entries are included, so any temporary file left beside the target would fail
            // this comparison.
            QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     (QStringList{"capture.tif", "notafolder", "taken.tif"}));
        };
        // Half way through the pixels.
        refusedUnderLimit("4096", "200");
        // In bytes still buffered when the file is committed: a small image is written as a whole.
        refusedUnderLimit("200", "16");
        // In the directory, after header and pixels (8 + 200 x 200 x 2 bytes).
        refusedUnderLimit("80024", "200");

        int exitCode = -1;
        QString out;
        // The same save with room enough replaces the file with what this process writes.
        out = kytest::runProgram(saveProbe(), {"1000000", folder.filePath("capture"), "200", "200"}, {}, &exitCode);
        QCOMPARE(out.trimmed(), QStringLiteral("true"));
        // The same image is written here under the same name, so the document name stored inside
        // matches and the probe's file can be compared byte for byte.
        QVERIFY(folder.mkpath(QStringLiteral("here")));
        QVERIFY(writeTiffFile(folder.filePath("here/capture"), image));
        QCOMPARE(fileBytes(folder.filePath("capture.tif")), fileBytes(folder.filePath("here/capture.tif")));
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"capture.tif", "here", "notafolder", "taken.tif"}));
    }

    // The replaced file's permissions are kept.
    void replaceKeepsPermissions()
    {
        ImageFile image;
        fillPattern(image, 2, 2);
        QVERIFY(writeTiffFile(path("perm"), image));
        // Owner read and write plus group read only; the replacing write must carry these over.
        const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path("perm.tif"), permissions));
        image.SetComment(QStringLiteral("changed"));
        QVERIFY(writeTiffFile(path("perm"), image));
        // 0x7077 keeps the owner, group and other bits of QFile::Permissions and drops the 0x0700
        // user bits, which describe the running user's access.
        const QFile::Permissions mask(0x7077);
        QCOMPARE(QFile::permissions(path("perm.tif")) & mask, permissions);
        ImageFile read;
        QVERIFY(readTiffFile(path("perm.tif"), read));
        // The file was replaced, not merely left alone: the changed comment reads back.
        QCOMPARE(read.Comment(), QStringLiteral("changed"));
    }
};

KY_TEST_MAIN(TestTiffCodec)
#include "tst_tiffcodec.moc"
