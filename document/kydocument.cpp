/*
 * The base behaviour that every kind of document shares: default hooks, image lookups, the names a
 * save writes, the flags, unit conversions and the pictures of the screen made off the GUI thread.
 * Geometry, comment, category and names all come from the first image that has pixels, so a
 * document whose images are all null reports zero sizes and empty names. Save names start from
 * BaseName, which uses the opened path or the capture's DateTime item; SaveFileNames then adds the
 * split and channel marks, and IsStoredAt compares the result with mBasePath. A screen picture is
 * made in three steps. PictureSourceOf snapshots an image on the GUI thread, ChannelPicture::Make
 * renders that copy on a pool thread, and AdoptPicture keeps the result only if HoldsPictureSource
 * still finds the same inputs.
 */
#include "document/kydocument.h"

#include "analysis/kyrounding.h"
#include "core/analysissettings.h"
#include "document/kycapturesave.h"
#include "document/kyitemnames.h"

#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

namespace {

// Bytes a save writes besides the pixels of one image (directory, description, folder entries),
// and per image for each split part and for a stored analysis.
constexpr qint64 kImageOverhead = 820600;
// Per image, added once for each image when the split mode writes halves (1 or 2), quarters (3) or
// a stored analysis.
constexpr qint64 kHalvesOverhead = 1000;
constexpr qint64 kQuartersOverhead = 2000;
constexpr qint64 kAnalysisOverhead = 256000;

// One entry per 16-bit grey level, 0..65535.
constexpr int kGreyLevels = 65536;
constexpr int kLastImage = 65520;

QString fileNameOf(const QString &inPath)
{
    // With no '/', lastIndexOf gives -1 and the whole string is kept: "a/b/c.tif" gives "c.tif",
    // "c.tif" stays "c.tif".
    return inPath.mid(inPath.lastIndexOf(QLatin1Char('/')) + 1);
}

// Every image a quarter turn; the colour picture and the lanes no longer fit the turned images.
void turnImages(KyDocument &ioDocument, void (ImageFile::*inTurn)())
{
    for (int i = 0; i < ioDocument.ImageCount(); ++i) {
        if (ImageFile *image = ioDocument.Image(i))
            (image->*inTurn)();
    }
    ioDocument.ReleaseColorImage();
    ioDocument.ClearLanes();
    ioDocument.SetDirty(true);
}

} // namespace

// The selection starts as (-1, -1, -1, -1). The parameter-changed flag starts down, since there is
// no frame yet.
KyDocument::KyDocument(QObject *inParent)
    : QObject(inParent), mDirty(true), mKind(kKind_New), mParameterChanged(false), mSelection(-1, -1, -1, -1)
{
    Initialise();
}

// The parameter-changed flag starts raised, so profiles are extracted again before use. Only a
// lowercase ".tif" is cut: "/x/cap.tif" becomes "/x/cap".
KyDocument::KyDocument(const QString &inPath, QObject *inParent)
    : QObject(inParent), mDirty(false), mKind(kKind_Opened), mBasePath(inPath), mParameterChanged(true)
{
    if (mBasePath.endsWith(QLatin1String(".tif")))
        mBasePath.chop(4);
    Initialise();
}

void KyDocument::Initialise()
{
    // 258 wide and 200 high; RenderHistogram redraws it at the width it is given.
    mHistogramImage = QImage(258, 200, QImage::Format_RGB32);
    mHistogramImage.fill(Qt::white);
    mRollingBallRadius = AnalysisSettings::instance()->intValue(QStringLiteral("BG_RollingBallRadius"));
    SetMWCurveType(AnalysisSettings::instance()->intValue(QStringLiteral("MWCurveType")));
}

KyDocument::~KyDocument()
{
    // The kind's part is gone already: a receiver told of the cleared lanes now could only reach
    // a half-destroyed document.
    const QSignalBlocker blocker(this);
    ClearLanes();
    delete mColorImage;
    mColorImage = nullptr;
}

// ---- Virtual interface: base behaviour ---------------------------------------------------------

void KyDocument::ReservedOperation(int inValue)
{
    Q_UNUSED(inValue);
}

int KyDocument::ReservedValue() const
{
    return 0;
}

// An empty inRect means the document's size, taken from the first valid image, not this channel's
// own size. The document's highlight setting is passed on to the rendering.
QImage KyDocument::qImage(int inChannel, const QRect &inRect)
{
    ImageFile *image = Image(inChannel);
    if (!image)
        return QImage();
    const QRect rect = inRect.isEmpty() ? QRect(0, 0, ImageWidth(), ImageHeight()) : inRect;
    return image->ToIndexed8(rect.left(), rect.top(), rect.width(), rect.height(), mHighlight);
}

QString KyDocument::FilePathOfFirstImage() const
{
    const ImageFile *image = FirstValidImage();
    return image ? image->FilePath() : QString();
}

// An empty base gives no names, and images without pixels add none. Example: base "S
// 2021.03.04_05.06.07", channel "Ch", split mode 3 gives "...-1_Ch" to "...-4_Ch". Modes 0 and 4
// give the plain name, 1 and 2 give "-1" and "-2", and any other mode gives nothing. An opened
// capture whose name does not follow the pattern gets no channel part.
QStringList KyDocument::SaveFileNames(const QString &inPrefix) const
{
    QStringList names;
    const QString base = BaseName(inPrefix);
    if (base.isEmpty())
        return names;
    const bool plainNames = mKind == kKind_Opened && !FollowsFileNamePattern();
    for (int i = 0; i < ImageCount(); ++i) {
        const ImageFile *image = Image(i);
        if (!image || image->IsNull())
            continue;
        const QString part = plainNames ? QString() : QLatin1Char('_') + image->ChannelName();
        switch (mSplitMode) {
        case 0:
        case 4:
            names << base + part;
            break;
        case 1:
        case 2:
            names << base + QLatin1String("-1") + part << base + QLatin1String("-2") + part;
            break;
        case 3:
            for (int k = 1; k <= 4; ++k)
                names << base + QLatin1Char('-') + QString::number(k) + part;
            break;
        default:
            break;
        }
    }
    return names;
}

QString KyDocument::DisplayName(const QString &inText) const
{
    return inText;
}

void KyDocument::SetImageFlag(int inImage, bool inFlag)
{
    Q_UNUSED(inImage);
    Q_UNUSED(inFlag);
}

bool KyDocument::ReservedFlag() const
{
    return false;
}

QList<int> KyDocument::ChannelIndexList() const
{
    return QList<int>{0};
}

int KyDocument::ReservedCount() const
{
    return 0;
}

bool KyDocument::HasMarker() const
{
    return false;
}

int KyDocument::ImageWidth() const
{
    const ImageFile *image = FirstValidImage();
    return image ? image->Width() : 0;
}

int KyDocument::ImageHeight() const
{
    const ImageFile *image = FirstValidImage();
    return image ? image->Height() : 0;
}

double KyDocument::PixelSize() const
{
    const ImageFile *image = FirstValidImage();
    return image ? image->PixelSize() : 0.0;
}

void KyDocument::RotateRight()
{
    turnImages(*this, &ImageFile::Rotate90);
}

void KyDocument::RotateLeft()
{
    turnImages(*this, &ImageFile::Rotate270);
}

void KyDocument::DumpImages()
{
}

QList<LightMode> KyDocument::LightModes() const
{
    QList<LightMode> modes;
    // Only images with pixels contribute, so list positions need not match Image() indices.
    for (int i = 0; i < ImageCount(); ++i) {
        const ImageFile *image = Image(i);
        if (image && !image->IsNull())
            modes.append(image->LightMode());
    }
    return modes;
}

QString KyDocument::ChannelName(int inIndex) const
{
    const ImageFile *image = Image(inIndex);
    return image ? image->LightMode().methodName() : QString();
}

int KyDocument::ImageCount() const
{
    // Null images are counted too; ValidImageCount skips them.
    return int(mSampleImageList.size());
}

bool KyDocument::IsSingleImage() const
{
    return ValidImageCount() == 1;
}

const ImageFile *KyDocument::Image(int inIndex) const
{
    if (inIndex < 0 || inIndex >= mSampleImageList.size())
        return nullptr;
    return &mSampleImageList.at(inIndex);
}

// Two bytes per 16-bit pixel plus overhead. For example, one 1000x800 image gives 1,600,000 +
// 820,600 = 2,420,600 bytes, plus 2,000 in split mode 3. The total is kept in qint64 and capped at
// INT_MAX.
int KyDocument::EstimatedFileSize() const
{
    const int count = ImageCount();
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        if (const ImageFile *image = Image(i))
            bytes += qint64(image->Width()) * image->Height() * 2 + kImageOverhead;
    }
    if (mSplitMode == 1 || mSplitMode == 2)
        bytes += count * kHalvesOverhead;
    else if (mSplitMode == 3)
        bytes += count * kQuartersOverhead;
    if (HasAnalysis())
        bytes += count * kAnalysisOverhead;
    return int(std::min<qint64>(bytes, std::numeric_limits<int>::max()));
}

int KyDocument::SaveStepCount() const
{
    return ImageCount();
}

void KyDocument::PrepareDisplay(const GivenUp &inGivenUp)
{
    // inGivenUp is asked before each histogram, so a long open stops between images.
    for (const ImageFile &image : std::as_const(mSampleImageList)) {
        if (inGivenUp())
            return;
        if (!image.IsNull())
            image.Histogram();
    }
    // Through qImage, as the screen asks for it: the image keeps the picture, and the screen's
    // request takes it as it is.
    const ImageFile *first = std::as_const(*this).Image(0);
    if (first && !first->IsNull() && !inGivenUp())
        qImage(0, QRect());
}

// ---- Pictures of the screen --------------------------------------------------------------------

KyDocument::PictureSource::~PictureSource() = default;

namespace {

// The 8-bit display picture of one image, as qImage renders it: the rectangle of the document's
// size, with the saturated colour or without.
class ChannelPicture : public KyDocument::PictureSource
{
public:
    ChannelPicture(int inRequest, const ImageFile &inImage, int inWidth, int inHeight, bool inHighlight)
        : PictureSource(inRequest), image(inImage), width(inWidth), height(inHeight), highlight(inHighlight)
    {
    }
    // An empty inGivenUp is allowed and means never given up.
    QImage Make(const KyDocument::GivenUp &inGivenUp) const override
    {
        if (inGivenUp && inGivenUp())
            return QImage();
        // A copy of the copy: the rendering keeps its picture in the image it renders.
        ImageFile rendered(image);
        return rendered.ToIndexed8(0, 0, width, height, highlight);
    }
    // Whether the picture is the image's whole display picture, which the image can keep.
    bool Whole() const { return width == image.Width() && height == image.Height(); }

    const ImageFile image;
    const int width;
    const int height;
    const bool highlight;
};

} // namespace

// A source is made only when there is something to render: requests 0..2 for an image with pixels
// in a document of non-zero size. It returns null if the image already holds a display picture of
// the document's size.
std::shared_ptr<const KyDocument::PictureSource> KyDocument::PictureSourceOf(int inRequest)
{
    // Channels 0..2; what else a kind shows is the kind's.
    if (inRequest < 0 || inRequest > 2)
        return nullptr;
    const ImageFile *image = std::as_const(*this).Image(inRequest);
    if (!image || image->IsNull() || ImageWidth() <= 0 || ImageHeight() <= 0)
        return nullptr;
    if (image->DisplayReady() && image->Width() == ImageWidth() && image->Height() == ImageHeight())
        return nullptr;
    return std::make_shared<ChannelPicture>(inRequest, *image, ImageWidth(), ImageHeight(), mHighlight);
}

// The cast fails for any source type other than ChannelPicture, and then the answer is false.
// Size, highlight and the image's display inputs must all still match the snapshot.
bool KyDocument::HoldsPictureSource(const PictureSource &inSource) const
{
    const auto *channel = dynamic_cast<const ChannelPicture *>(&inSource);
    if (!channel)
        return false;
    const ImageFile *image = Image(channel->Request());
    return image && channel->width == ImageWidth() && channel->height == ImageHeight()
           && channel->highlight == mHighlight && image->SameDisplayInputs(channel->image);
}

// A picture is refused (false) if it is null or stale. A picture of another size is accepted but
// not stored, so the next qImage renders again.
bool KyDocument::AdoptPicture(const PictureSource &inSource, const QImage &inPicture)
{
    if (inPicture.isNull() || !HoldsPictureSource(inSource))
        return false;
    const auto &channel = static_cast<const ChannelPicture &>(inSource);
    // A picture of another size than the image's (an image smaller or larger than the document's
    // first) is shown but not kept: the image keeps only its own whole picture.
    if (!channel.Whole())
        return true;
    ImageFile *image = Image(channel.Request());
    return image && image->AdoptDisplay(channel.image, inPicture, channel.highlight);
}

void KyDocument::ReleaseColorImage()
{
    delete mColorImage;
    mColorImage = nullptr;
}

// The identity table: grey level g contributes g, so level 1000 gives 1000.0.
QVector<double> KyDocument::IntensityTable() const
{
    QVector<double> table(kGreyLevels);
    for (int g = 0; g < kGreyLevels; ++g)
        table[g] = g;
    return table;
}

// 65520 selects the last image only when there is one; with an empty list it fails the range check
// below and gives null.
ImageFile *KyDocument::Image(int inIndex)
{
    if (inIndex == kLastImage && !mSampleImageList.isEmpty())
        return &mSampleImageList.last();
    if (inIndex < 0 || inIndex >= mSampleImageList.size())
        return nullptr;
    return &mSampleImageList[inIndex];
}

bool KyDocument::IsMarkerChannel(int inChannel) const
{
    Q_UNUSED(inChannel);
    return false;
}

// ---- Flags and queries -------------------------------------------------------------------------

void KyDocument::SetDirty(bool inDirty)
{
    // Nothing is emitted when the flag is unchanged. Lowering dirty also lowers display-changed,
    // which carries no signal of its own.
    if (inDirty == mDirty)
        return;
    mDirty = inDirty;
    if (!mDirty)
        mDisplayChanged = false;
    emit DirtyStateChanged(mDirty);
}

void KyDocument::SetAnalysisChanged(bool inChanged)
{
    // Analysis-current is kept as the inverse of analysis-changed. The signal fires only when the
    // flag is raised.
    if (inChanged == mAnalysisChanged)
        return;
    mAnalysisChanged = inChanged;
    mAnalysisCurrent = !inChanged;
    if (inChanged)
        emit AnalysisChanged();
}

bool KyDocument::HasLaneTemplate() const
{
    return !mLaneFrame.isEmpty();
}

bool KyDocument::HasAnalysis() const
{
    return !mLaneProfiles.isEmpty();
}

bool KyDocument::HasBands() const
{
    for (const QVector<KyBandList> &lanes : mBands) {
        for (const KyBandList &list : lanes) {
            if (list.count() > 0)
                return true;
        }
    }
    return false;
}

bool KyDocument::HasBackground() const
{
    // Method 0 means no background, whatever profiles hold a background.
    if (mBackgroundMethod == 0)
        return false;
    return std::any_of(mLaneProfiles.cbegin(), mLaneProfiles.cend(),
                       [](const KyLaneProfiles &inProfiles) { return inProfiles.hasBackground(); });
}

bool KyDocument::HasNormalizationReference() const
{
    for (const QVector<KyBandList> &lanes : mBands) {
        for (const KyBandList &list : lanes) {
            for (const KyBandInfo &band : list.bands()) {
                if (band.isNormalizationReference())
                    return true;
            }
        }
    }
    return false;
}

bool KyDocument::HasMWStandardLane() const
{
    // A lane is set only when both a channel and a non-negative lane are present.
    return mMwChannel != -1 && mMwLane >= 0;
}

// ---- Images and geometry -----------------------------------------------------------------------

const ImageFile *KyDocument::FirstValidImage() const
{
    for (int i = 0; i < ImageCount(); ++i) {
        const ImageFile *image = Image(i);
        if (image && !image->IsNull())
            return image;
    }
    return nullptr;
}

int KyDocument::ValidImageCount() const
{
    return int(std::count_if(mSampleImageList.cbegin(), mSampleImageList.cend(),
                             [](const ImageFile &inImage) { return !inImage.IsNull(); }));
}

double KyDocument::PixelsToMillimetres(int inPixels) const
{
    // PixelSize is in micrometres: 100 pixels at 50 µm give 100 * 50 / 1000 = 5 mm.
    return inPixels * PixelSize() / 1000.0;
}

// The inverse of PixelsToMillimetres: 5 mm at 50 µm give 5000 / 50 = 100 pixels. A zero pixel size
// would divide by zero and so returns 0.
int KyDocument::MillimetresToPixels(double inMillimetres) const
{
    const double size = PixelSize();
    if (size == 0.0)
        return 0;
    return KyRounding::truncated(inMillimetres * 1000.0 / size);
}

int KyDocument::DotsPerMeter() const
{
    return ImageFile::DotsPerMeter(PixelSize());
}

// ---- Metadata and names ------------------------------------------------------------------------

QString KyDocument::Comment() const
{
    const ImageFile *image = FirstValidImage();
    return image ? image->Comment() : QString();
}

bool KyDocument::SetComment(const QString &inText)
{
    // The check runs before any image is touched, so a refused comment leaves every image as it
    // was. The return is true even when no image changed; only an actual change marks the document
    // dirty.
    const bool latin1 = std::all_of(inText.cbegin(), inText.cend(), [](QChar c) { return c.unicode() <= 0xff; });
    if (!latin1)
        return false;
    bool changed = false;
    for (int i = 0; i < ImageCount(); ++i) {
        ImageFile *image = Image(i);
        if (image && image->Comment() != inText) {
            image->SetComment(inText);
            changed = true;
        }
    }
    if (changed)
        SetDirty(true);
    return true;
}

int KyDocument::ExposureTime(int inChannel) const
{
    const ImageFile *image = Image(inChannel);
    // The image's unsigned exposure time is capped at INT_MAX so the conversion to int cannot
    // wrap.
    return image ? int(std::min<uint>(image->ExposureTime(), std::numeric_limits<int>::max())) : 0;
}

bool KyDocument::HasODParameter() const
{
    const ImageFile *image = FirstValidImage();
    return image && !image->Tag(KyItemName::ODParameter).isEmpty();
}

int KyDocument::CaptureCategory() const
{
    const ImageFile *image = FirstValidImage();
    return image ? image->CaptureCategory() : 0;
}

bool KyDocument::IsUnsplitCategoryTwo() const
{
    if (CaptureCategory() != 2)
        return false;
    const ImageFile *image = FirstValidImage();
    return image && image->Tag(KyItemName::ImageSplit) == QLatin1String("none");
}

// The extension is cut at the last dot before matching. For example, "S
// 2021.03.04_05.06.07-2_Fl-Red.tif" is tested as "S 2021.03.04_05.06.07-2_Fl-Red", which matches.
bool KyDocument::FollowsFileNamePattern() const
{
    QString name = fileNameOf(FilePathOfFirstImage());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // One expression per call: a shared one would be used from the pool and the GUI thread at once.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "(.*\\s)?\\d{4}.\\d{2}.\\d{2}_\\d{2}.\\d{2}.\\d{2}(-(\\d{1,2}|S[a-z]))?(-\\d{1})?_((Ch|Co)|(Fl-(Blue|Green|Red|UV|Custom))|Fl)")));
    return pattern.match(name).hasMatch();
}

QString KyDocument::SampleNameFromFileName() const
{
    if (!FollowsFileNamePattern())
        return QString();
    // Drops the last blank-separated field (the capture name) and keeps the sample text before it:
    // "S 1 2021.03.04_05.06.07_Ch.tif" gives "S 1".
    return fileNameOf(FilePathOfFirstImage()).section(QLatin1Char(' '), 0, -2);
}

// Only the first save name is compared, after making sure the folder ends with '/'.
bool KyDocument::IsStoredAt(const QString &inFolder, const QString &inPrefix) const
{
    const QStringList names = SaveFileNames(inPrefix);
    if (names.isEmpty())
        return false;
    QString folder = inFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return (folder + names.first()).compare(mBasePath, Qt::CaseInsensitive) == 0;
}

// The split happens at the last underscore: "X_Ch" in mode 1 gives "X-1_Ch" and "X-2_Ch". The list
// always has four entries, with the unused ones empty. A name with no underscore gets an empty
// head and a tail of '_' followed by the whole name.
QStringList KyDocument::SplitNamesOfFirstImage() const
{
    const ImageFile *image = FirstValidImage();
    const QString name = image ? image->FileName() : QString();
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    const QString head = underscore < 0 ? QString() : name.left(underscore);
    const QString tail = QLatin1Char('_') + name.mid(underscore + 1);
    switch (mSplitMode) {
    case 1:
    case 2:
        return {head + QLatin1String("-1") + tail, head + QLatin1String("-2") + tail, QString(), QString()};
    case 3:
        return {head + QLatin1String("-1") + tail, head + QLatin1String("-2") + tail,
                head + QLatin1String("-3") + tail, head + QLatin1String("-4") + tail};
    default:
        return {name, QString(), QString(), QString()};
    }
}

// An opened capture whose first image follows the pattern keeps only the part between the last
// blank and the last underscore: "S 2021.03.04_05.06.07_Ch" gives "2021.03.04_05.06.07". A new
// capture converts its DateTime item, so "2021:03:04 05:06:07" becomes "2021.03.04_05.06.07". The
// prefix is joined with a blank.
QString KyDocument::BaseName(const QString &inPrefix) const
{
    QString name;
    if (mKind == kKind_Opened) {
        name = fileNameOf(mBasePath);
        if (FollowsFileNamePattern()) {
            const qsizetype blank = name.lastIndexOf(QLatin1Char(' '));
            if (blank >= 0)
                name = name.mid(blank + 1);
            const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
            if (underscore >= 0)
                name.truncate(underscore);
        }
    } else {
        const ImageFile *image = FirstValidImage();
        if (!image)
            return QString();
        name = image->Tag(KyItemName::DateTime);
        name.replace(QLatin1Char(':'), QLatin1Char('.'));
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
    }
    if (inPrefix.isEmpty())
        return name;
    return QStringLiteral("%1 %2").arg(inPrefix, name);
}

// An opened capture saves as the first image's path with the text after its last dot cut off. A
// new capture saves two folders up from the image: "/a/b/cap/x.tif" goes to folder "/a/b", under
// the file name's text before its last blank.
int KyDocument::SaveInPlace(bool inWriteImages, bool inWriteJpeg, bool inWriteReport)
{
    const QString path = FilePathOfFirstImage();
    if (mKind == kKind_Opened)
        return SaveAs(path.section(QLatin1Char('.'), 0, -2));
    const QString folder = path.section(QLatin1Char('/'), 0, -3);
    const QString name = fileNameOf(path).section(QLatin1Char(' '), 0, -2);
    return Save(folder, name, inWriteImages, inWriteJpeg, inWriteReport);
}

void KyDocument::SetImageFlagOnAll(bool inFlag)
{
    for (int i = 0; i < ImageCount(); ++i)
        SetImageFlag(i, inFlag);
}

// IntensityTable is virtual, so the cache holds the kind's table. An empty cache is the sign that
// it has not been computed yet.
const QVector<double> &KyDocument::CachedIntensityTable()
{
    if (mIntensityCache.isEmpty())
        mIntensityCache = IntensityTable();
    return mIntensityCache;
}
