/*
 * Holds one sample capture and, when there is one, its marker, read from a folder whose files all
 * share the folder's own name as their base. The marker photo can be built from three colour
 * exposures, and the marker's grey record from their mean, both on demand. The overlay converts
 * the sample, shown negative, to RGB through a pooled colour look-up, then blends it row piece by
 * row piece with the photo and paints saturated sample pixels. Picture sources copy their inputs
 * so a picture can be made away from the document; HoldsPictureSource then checks those inputs are
 * still current before AdoptPicture keeps the result. Save and SaveAs check every target before
 * writing anything, then write in the same order and emit SaveProgress after each step.
 */
#include "document/kysingledocument.h"

#include "core/kysafefile.h"
#include "platform/logcategories.h"

#include "core/analysissettings.h"
#include "core/fileutility.h"
#include "core/kyconcurrent.h"
#include "core/lfile.h"
#include "core/systemsettings.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Results of Save and SaveAs.
constexpr int kSaved = 0;
// Each failure code names the step that stopped the save; the target lists in SaveAsTargets and
// SaveTargets carry these codes in write order, so the code BlockedTarget returns matches the step
// that would have failed.
constexpr int kEmptyName = -13;
constexpr int kSampleNotWritten = -14;
constexpr int kMarkerNotWritten = -15; // also every other failure
constexpr int kNoMarkerPhoto = -20;
constexpr int kNoOverlay = -21;
constexpr int kOverlayNotWritten = -22;
constexpr int kMarkerPhotoNotWritten = -23;

// Index 1 of the sample list is the marker's grey record, and request 1 is the marker photo.
constexpr int kMarkerChannel = 1;
constexpr int kChannelMaskWithMarker = 0x83;
// The top of the 16-bit range. A sample pixel at this value is painted in the saturated colour,
// and a sample whose MaxValue reaches it makes the overlay a marked one.
constexpr quint16 kSaturated = 65535;
// A colour photo that changed (a rotation) is encoded once more; keep what can be kept.
constexpr int kChangedPhotoQuality = 95;
// Passed as the quality for the JPEG renderings written by SaveMarkerExposures.
constexpr int kDefaultJpegQuality = -1;

// Tag key read from the exposures and set on the grey record; its value is compared to "yes"
// without regard to case.
const QString kInvert = QStringLiteral("Invert");

QString grayImageSuffix()
{
    // The suffix is appended to the base path before the extension, so with base "/d/run/run" the
    // marker grey image is "/d/run/run" + suffix + ".tif".
    return SystemSettings::instance()->stringValue(QStringLiteral("Marker_GrayImageSuffix"));
}

QString overlaidImageSuffix()
{
    // Appended the same way to name the overlay JPEG.
    return SystemSettings::instance()->stringValue(QStringLiteral("Marker_OverlaidImageSuffix"));
}

// For the compositions a caller never gives up: the screen's own request, a save.
const KyDocument::GivenUp kNeverGivenUp = [] { return false; };

// An 8-bit picture goes through the pooled colour look-up: Qt's own conversion of a large grey
// image held the open for a second.
QImage rgb888(const QImage &inImage)
{
    // An RGB888 image is returned as it is, sharing its pixels through Qt's implicit sharing; any
    // other format is converted without a way to stop it.
    return inImage.format() == QImage::Format_RGB888 ? inImage : KySingleDocument::ToRgb888(inImage, kNeverGivenUp);
}

// Rows first..last (inclusive) of a conversion to RGB.
struct RowPiece
{
    // Both ends are inclusive, so a piece of one row has first equal to last.
    int first;
    int last;
};

// One piece of a conversion of an 8-bit picture to RGB through its colours; each piece writes only
// its own rows, the row padding zeroed.
struct ColourLookUp
{
    // Each row holds width index bytes, and sourceStride and targetStride are the byte distances
    // between rows.
    const uchar *source;
    qsizetype sourceStride;
    uchar *target;
    qsizetype targetStride;
    int width;
    const uchar *bytes; // 256 x (red, green, blue)

    void operator()(const RowPiece &inRows) const
    {
        // Only width * 3 bytes of a target row carry pixels; the rest up to targetStride is
        // padding. Example: width 5 and stride 16 give 15 used bytes and 1 byte zeroed.
        const qsizetype used = qsizetype(width) * 3;
        for (int y = inRows.first; y <= inRows.last; ++y) {
            const uchar *in = source + qsizetype(y) * sourceStride;
            uchar *out = target + qsizetype(y) * targetStride;
            for (int x = 0; x < width; ++x, out += 3) {
                // Each index byte picks its three bytes out of the 768-byte table, so index 2
                // reads bytes 6, 7 and 8.
                const uchar *colour = bytes + 3 * in[x];
                out[0] = colour[0];
                out[1] = colour[1];
                out[2] = colour[2];
            }
            std::memset(target + qsizetype(y) * targetStride + used, 0, size_t(targetStride - used));
        }
    }
};

// The part of a composition one pool task works on: the blend with the marker photo over the
// area both images cover, then the saturated pixels of the sample in their colour.
struct BlendPiece
{
    // Pieces of the same target share these fields and write only the rows between their own
    // firstRow and lastRow, so they can run at the same time.
    const ImageFile *sample; // null: no saturated-pixel colour
    uchar red;
    uchar green;
    uchar blue;

    void operator()(KySingleDocument::Comp &ioPiece) const
    {
        const int width = ioPiece.Width();
        // The blend covers only the columns and rows both pictures have; target pixels outside the
        // photo keep the sample's rendering.
        const int blendBytes = std::min(width, ioPiece.second->width()) * 3;
        const int blendRows = ioPiece.second->height();
        const int sampleWidth = sample ? std::min(width, sample->Width()) : 0;
        const int sampleRows = sample ? sample->Height() : 0;
        for (int y = ioPiece.firstRow; y <= ioPiece.lastRow; ++y) {
            uchar *target = ioPiece.TargetRow(y);
            if (y < blendRows) {
                const uchar *second = ioPiece.SecondRow(y);
                for (int i = 0; i < blendBytes; ++i)
                    target[i] = KySingleDocument::BlendByte(target[i], second[i]);
            }
            if (y < sampleRows) {
                // The sample's values are read as packed rows, Width() values apart.
                const quint16 *values = sample->ConstData() + qsizetype(y) * sample->Width();
                for (int x = 0; x < sampleWidth; ++x) {
                    // Painting comes after the blend, so a saturated pixel shows the plain colour
                    // and not a mix with the photo.
                    if (values[x] == kSaturated) {
                        target[3 * x] = red;
                        target[3 * x + 1] = green;
                        target[3 * x + 2] = blue;
                    }
                }
            }
        }
    }
};

} // namespace

// ---- Construction ------------------------------------------------------------------------------

KySingleDocument::KySingleDocument(QObject *inParent) : KyDocument(inParent)
{
    // Gives the sample list one default record, so index 0 exists before anything is loaded.
    mSampleImageList.resize(1);
}

// The metadata is read and the dirty flag cleared only when the sample could be read; after a
// failed load the document holds no sample from the folder.
KySingleDocument::KySingleDocument(const QString &inPath, QObject *inParent)
    : KyDocument(FileUtility::SlashedFolder(inPath), inParent)
{
    if (Load(inPath)) {
        ReadAnalysisMetadata();
        SetDirty(false);
    }
}

KySingleDocument::~KySingleDocument()
{
    mMarkerColorImage = QImage();
    mMarkerImageList.clear();
}

// Only the sample is required: a missing or unreadable marker file is noted in mUnreadFiles and
// the load still succeeds. Files are tried in order: sample TIFF, grey TIFF, marker photo JPEG,
// overlay JPEG.
bool KySingleDocument::Load(const QString &inPath)
{
    const QString path = FileUtility::SlashedFolder(inPath);
    // The base repeats the folder's last component. Example: "/data/run7" gives "/data/run7/run7",
    // so the sample is "/data/run7/run7.tif".
    const QString base = path + QLatin1Char('/') + path.section(QLatin1Char('/'), -1);

    ImageFile sample;
    // A sample that cannot be read ends the load before any other state is touched.
    if (!ImageFile::Read(base + QLatin1String(".tif"), sample))
        return false;
    mSampleImageList.append(sample);

    const QString gray = grayImageSuffix();
    const QString overlaid = overlaidImageSuffix();

    const auto fileName = [](const QString &inPath) { return inPath.section(QLatin1Char('/'), -1); };
    const QString markerFile = base + gray + QLatin1String(".tif");
    // Whether there is a marker capture depends on the grey TIFF existing, not on it being
    // readable, so an unreadable one is still reported.
    const bool markerCapture = QFileInfo::exists(markerFile);
    if (markerCapture) {
        ImageFile marker;
        if (ImageFile::Read(markerFile, marker))
            mSampleImageList.append(marker);
        else
            mUnreadFiles.append(fileName(markerFile));
    }

    // The photos are kept as read as well: written back unchanged, they are never re-encoded.
    QByteArray bytes;
    const QString photoFile = base + gray + QLatin1String(".jpg");
    // The same byte array is reused for the overlay below; the photo keeps its own copy through
    // mMarkerColorBytes.
    if (QFileInfo::exists(photoFile) && KySafeFile::Read(photoFile, bytes)) {
        const QImage photo = QImage::fromData(bytes);
        if (!photo.isNull()) {
            mMarkerColorImage = rgb888(photo);
            mMarkerColorBytes = bytes;
            mHasMarker = true;
        }
    }
    // A grey TIFF without a usable photo: the photo is reported unread, and when the grey record
    // was read a photo is made from it instead.
    if (markerCapture && !mHasMarker) {
        mUnreadFiles.append(fileName(photoFile));
        // The grey image alone makes the marker; the images are all the analysis needs.
        if (mSampleImageList.size() >= 2) {
            mMarkerColorImage = rgb888(mSampleImageList[1].ToIndexed8(false));
            SetResolution(mMarkerColorImage, DotsPerMeter());
            // With this flag set, saves leave the existing photo and overlay files alone and skip
            // their targets.
            mMarkerPhotoStandIn = true;
            mHasMarker = true;
        }
    }

    const QString overlayFile = base + overlaid + QLatin1String(".jpg");
    if (QFileInfo::exists(overlayFile) && KySafeFile::Read(overlayFile, bytes)) {
        const QImage overlay = QImage::fromData(bytes);
        if (!overlay.isNull()) {
            // The document owns mColorImage through a raw pointer, so any earlier overlay is
            // deleted before it is replaced.
            delete mColorImage;
            mColorImage = new QImage(rgb888(overlay));
            mOverlayBytes = bytes;
            // A loaded overlay counts as unmarked, so MakeOverlay(false) during a save can reuse
            // it rather than compose a new one.
            mColorImageMarked = false;
        }
    }
    return true;
}

// ---- KyDocument --------------------------------------------------------------------------------

void KySingleDocument::SetSampleImage(int inChannel, const ImageFile &inImage)
{
    Q_UNUSED(inChannel);
    Q_UNUSED(inImage);
}

void KySingleDocument::SetColorChannelImage(int inChannel, const ImageFile &inImage)
{
    Q_UNUSED(inChannel);
    Q_UNUSED(inImage);
}

// The overlay is composed here on the calling thread if it is still missing. An empty rectangle
// returns the whole image, sharing its pixels; otherwise only the rectangle is copied.
QImage KySingleDocument::ColorImage(const QRect &inRect)
{
    ComposeShownOverlay(kNeverGivenUp);
    if (!mColorImage) {
        qCDebug(lcDocument, "KySingleDocument::ColorImage(): There is no color image.");
        return QImage();
    }
    return inRect.isEmpty() ? *mColorImage : mColorImage->copy(inRect);
}

int KySingleDocument::ChannelMask() const
{
    // Without a marker the mask is 0.
    return mHasMarker ? kChannelMaskWithMarker : 0;
}

// ImageCount is at most 2, so the only channels in range are the sample (0) and the marker photo
// (1), which is built on first request.
QImage KySingleDocument::qImage(int inChannel, const QRect &inRect)
{
    if (inChannel < 0 || inChannel >= ImageCount()) {
        qCDebug(lcDocument, "KySingleDocument::qImage(): channel is out of range.");
        return QImage();
    }
    if (inChannel == 0)
        return KyDocument::qImage(0, inRect);
    if (inChannel != kMarkerChannel || !MarkerPhotoReady())
        return QImage();
    return inRect.isEmpty() ? mMarkerColorImage : mMarkerColorImage.copy(inRect);
}

// With a marker, the base class's list is cut to one name per split part. Example: three split
// marks keep the first three names.
QStringList KySingleDocument::SaveFileNames(const QString &inPrefix) const
{
    const QStringList names = KyDocument::SaveFileNames(inPrefix);
    if (!mHasMarker || names.isEmpty())
        return names;
    // The marker's files lie in the sample's part folders, named after them: the names of a save
    // are the sample's.
    return names.mid(0, SplitPartNames(QString(), QString()).size());
}

bool KySingleDocument::HasMarker() const
{
    return mHasMarker;
}

void KySingleDocument::RotateRight()
{
    Rotate(true);
}

void KySingleDocument::RotateLeft()
{
    Rotate(false);
}

void KySingleDocument::Rotate(bool inRight)
{
    // A missing grey record is first built from the exposures while they are still unturned.
    if (mHasMarker && mSampleImageList.size() < 2)
        BuildMarkerGrayImage();
    for (ImageFile &exposure : mMarkerImageList) {
        if (inRight)
            exposure.Rotate90();
        else
            exposure.Rotate270();
    }
    // Releasing the overlay also drops its read bytes, so the turned picture is composed again and
    // no stale overlay is written.
    ReleaseColorImage();
    if (!mMarkerColorImage.isNull()) {
        // A quarter turn swaps width and height, so the horizontal and vertical resolutions are
        // swapped too.
        const int dotsX = mMarkerColorImage.dotsPerMeterX();
        const int dotsY = mMarkerColorImage.dotsPerMeterY();
        mMarkerColorImage = rgb888(mMarkerColorImage.transformed(QTransform().rotate(inRight ? 90.0 : -90.0),
                                                                 Qt::FastTransformation));
        mMarkerColorImage.setDotsPerMeterX(dotsY);
        mMarkerColorImage.setDotsPerMeterY(dotsX);
        // Without the read bytes, the next save encodes the turned photo at kChangedPhotoQuality
        // instead of writing the unturned original.
        mMarkerColorBytes.clear();
    }
    if (inRight)
        KyDocument::RotateRight();
    else
        KyDocument::RotateLeft();
}

void KySingleDocument::DumpImages()
{
    // With the folder ".../image_Ch", the files read are ".../image_Ch/image_Ch.tif" and its
    // marker companions.
    Load(QCoreApplication::applicationDirPath() + QLatin1String("/image_Ch"));
}

QList<LightMode> KySingleDocument::LightModes() const
{
    if (mSampleImageList.isEmpty())
        return {};
    // One light mode, taken from the sample record.
    return {mSampleImageList.at(0).LightMode()};
}

QString KySingleDocument::ChannelName(int inIndex) const
{
    if (inIndex < 0 || inIndex >= mSampleImageList.size())
        return QString();
    // Index 1 is named "Marker" only when the list holds exactly the sample and the grey record.
    if (inIndex == kMarkerChannel && mSampleImageList.size() == 2)
        return tr("Marker");
    return KyDocument::ChannelName(inIndex);
}

int KySingleDocument::ImageCount() const
{
    if (mSampleImageList.isEmpty())
        return 0;
    // Never more than 2, however many records the list holds.
    return mHasMarker ? 2 : 1;
}

bool KySingleDocument::IsSingleImage() const
{
    return true;
}

const ImageFile *KySingleDocument::Image(int inIndex) const
{
    // A const look-up never builds the marker's grey image: appending a record could move the
    // records a caller is still pointing at.
    return KyDocument::Image(inIndex);
}

int KySingleDocument::SaveStepCount() const
{
    // With a marker there are more steps for the marker images.
    return mHasMarker ? 5 : 3;
}

void KySingleDocument::ReleaseColorImage()
{
    KyDocument::ReleaseColorImage();
    // The read overlay bytes belong to the released image; keeping them would let a save write an
    // overlay that no longer matches.
    mOverlayBytes.clear();
    mColorImageMarked = false;
}

void KySingleDocument::PrepareDisplay(const GivenUp &inGivenUp)
{
    KyDocument::PrepareDisplay(inGivenUp);
    // Of the screen's pictures the overlay takes the longest to make: over a second on a large
    // capture.
    if (!inGivenUp())
        ComposeShownOverlay(inGivenUp);
}

ImageFile *KySingleDocument::Image(int inIndex)
{
    // Unlike the const overload, this one builds the grey record on demand.
    if (IsMarkerChannel(inIndex) && mSampleImageList.size() < 2)
        BuildMarkerGrayImage();
    return KyDocument::Image(inIndex);
}

bool KySingleDocument::IsMarkerChannel(int inChannel) const
{
    return mHasMarker && inChannel == kMarkerChannel;
}

// ---- Colour composition ------------------------------------------------------------------------

namespace {

// The colour the overlay gives the sample's saturated pixels when they are marked; none otherwise.
QColor saturatedColourIf(bool inMarked)
{
    // The invalid colour for the unmarked case is never painted: the blend then gets no sample.
    return inMarked ? SystemSettings::instance()->colorValue(QStringLiteral("SaturatedPixelColor")) : QColor();
}

// Copies of the marker exposures, each sharing its pixels.
QVector<ImageFile> exposureCopies(const QVector<ImageFile> &inExposures)
{
    // These copies hold the exposures fixed for a picture made on another thread, even if the
    // document replaces its own list meanwhile.
    QVector<ImageFile> copies;
    copies.reserve(inExposures.size());
    for (const ImageFile &exposure : inExposures)
        copies.append(exposure);
    return copies;
}

// Whether the exposures are still those the copies were taken from.
bool sameExposures(const QVector<ImageFile> &inExposures, const QVector<ImageFile> &inCopies)
{
    // Equal only when the count matches and each exposure at the same index has the same display
    // inputs.
    if (inExposures.size() != inCopies.size())
        return false;
    for (qsizetype i = 0; i < inExposures.size(); ++i) {
        if (!inExposures.at(i).SameDisplayInputs(inCopies.at(i)))
            return false;
    }
    return true;
}

// The marker photo built from the three exposures.
class MarkerPhotoPicture : public KyDocument::PictureSource
{
public:
    // Takes the exposures by value and moves them in, so the source holds its own copies.
    MarkerPhotoPicture(int inRequest, QVector<ImageFile> inExposures, int inWidth, int inHeight, int inDotsPerMeter)
        : PictureSource(inRequest), exposures(std::move(inExposures)), width(inWidth), height(inHeight),
          dotsPerMeter(inDotsPerMeter)
    {
    }
    QImage Make(const KyDocument::GivenUp &inGivenUp) const override
    {
        // Giving up is checked once, before the build; the photo itself is built in one go.
        if (inGivenUp && inGivenUp())
            return QImage();
        return KySingleDocument::MarkerPhotoOf(exposures, width, height, dotsPerMeter);
    }
    const QVector<ImageFile> exposures;
    const int width;
    const int height;
    const int dotsPerMeter;
};

// The overlay of the sample on the marker photo, the photo built first when it is not there.
class OverlayPicture : public KyDocument::PictureSource
{
public:
    OverlayPicture(const ImageFile &inSample, const QImage &inPhoto, QVector<ImageFile> inExposures, int inWidth,
                   int inHeight, int inDotsPerMeter, bool inMarked, const QColor &inSaturated)
        : PictureSource(KyDocument::kColourPicture), sample(inSample), photo(inPhoto),
          exposures(std::move(inExposures)), width(inWidth), height(inHeight), dotsPerMeter(inDotsPerMeter),
          marked(inMarked), saturated(inSaturated)
    {
    }
    QImage Make(const KyDocument::GivenUp &inGivenUp) const override
    {
        // An empty given-up function counts as never giving up.
        const KyDocument::GivenUp givenUp = [&inGivenUp] { return inGivenUp && inGivenUp(); };
        if (givenUp())
            return QImage();
        // A photo built here serves only this overlay; it is not kept by the document.
        const QImage shownPhoto =
            photo.isNull() ? KySingleDocument::MarkerPhotoOf(exposures, width, height, dotsPerMeter) : photo;
        return KySingleDocument::OverlayOf(sample, shownPhoto, marked, saturated, dotsPerMeter, givenUp);
    }
    const ImageFile sample;
    const QImage photo; // null: built from the exposures
    const QVector<ImageFile> exposures;
    const int width;
    const int height;
    const int dotsPerMeter;
    const bool marked;
    const QColor saturated;
};

} // namespace

// Returns null when there is nothing to make: the picture already exists, or its inputs are
// missing. Request 0 goes to the base class.
std::shared_ptr<const KyDocument::PictureSource> KySingleDocument::PictureSourceOf(int inRequest)
{
    if (inRequest == 0)
        return KyDocument::PictureSourceOf(inRequest);
    // A photo can be built only from exactly three exposures and a positive image size.
    const bool canBuildPhoto = mMarkerImageList.size() == 3 && ImageWidth() > 0 && ImageHeight() > 0;
    if (inRequest == kMarkerChannel && inRequest < ImageCount()) {
        // A marker photo source is given only while the photo is missing and can be built.
        if (!mMarkerColorImage.isNull() || !canBuildPhoto)
            return nullptr;
        return std::make_shared<MarkerPhotoPicture>(inRequest, exposureCopies(mMarkerImageList), ImageWidth(),
                                                    ImageHeight(), DotsPerMeter());
    }
    // An overlay source needs a marker, no overlay yet, a sample with pixels, and either a photo
    // or the means to build one.
    if (inRequest != kColourPicture || !mHasMarker || mColorImage || mSampleImageList.isEmpty()
        || mSampleImageList.at(0).IsNull() || (mMarkerColorImage.isNull() && !canBuildPhoto))
        return nullptr;
    const ImageFile &sample = mSampleImageList.at(0);
    // The overlay is marked only when some sample pixel reaches saturation.
    const bool marked = sample.MaxValue() == kSaturated;
    const QColor colour = saturatedColourIf(marked);
    // The exposures are copied only when the photo is missing and must be built from them.
    return std::make_shared<OverlayPicture>(sample, mMarkerColorImage,
                                            mMarkerColorImage.isNull() ? exposureCopies(mMarkerImageList)
                                                                       : QVector<ImageFile>(),
                                            ImageWidth(), ImageHeight(), DotsPerMeter(), marked, colour);
}

// Tells whether a source's copied inputs still match the document, so a picture made from inputs
// that changed meanwhile (a rotation, a new photo) is refused.
bool KySingleDocument::HoldsPictureSource(const PictureSource &inSource) const
{
    if (const auto *photo = dynamic_cast<const MarkerPhotoPicture *>(&inSource)) {
        return mMarkerColorImage.isNull() && photo->width == ImageWidth() && photo->height == ImageHeight()
               && sameExposures(mMarkerImageList, photo->exposures);
    }
    if (const auto *overlay = dynamic_cast<const OverlayPicture *>(&inSource)) {
        if (!mHasMarker || mSampleImageList.isEmpty() || overlay->width != ImageWidth()
            || overlay->height != ImageHeight())
            return false;
        // The sample is shown negative whatever its own polarity: the rest of its display inputs.
        ImageFile sample(mSampleImageList.at(0));
        sample.SetNegative(overlay->sample.IsNegative());
        if (!sample.SameDisplayInputs(overlay->sample))
            return false;
        if (!overlay->photo.isNull())
            return mMarkerColorImage.cacheKey() == overlay->photo.cacheKey();
        return mMarkerColorImage.isNull() && sameExposures(mMarkerImageList, overlay->exposures);
    }
    return KyDocument::HoldsPictureSource(inSource);
}

bool KySingleDocument::AdoptPicture(const PictureSource &inSource, const QImage &inPicture)
{
    // A null picture is never kept: it is what Make returns when the work was given up.
    if (inPicture.isNull())
        return false;
    if (dynamic_cast<const MarkerPhotoPicture *>(&inSource)) {
        if (!HoldsPictureSource(inSource))
            return false;
        // A built photo has no read bytes, so saves encode it.
        mMarkerColorImage = inPicture;
        mMarkerColorBytes.clear();
        return true;
    }
    if (const auto *overlay = dynamic_cast<const OverlayPicture *>(&inSource)) {
        // An overlay composed meanwhile on the calling thread wins; the document takes ownership
        // of the new QImage.
        if (mColorImage || !HoldsPictureSource(inSource))
            return false;
        mColorImage = new QImage(inPicture);
        mColorImageMarked = overlay->marked;
        return true;
    }
    return KyDocument::AdoptPicture(inSource, inPicture);
}

void KySingleDocument::ComposeShownOverlay(const GivenUp &inGivenUp)
{
    // Nothing to do without a marker or when an overlay is already there; a given-up composition
    // leaves mColorImage null for a later call.
    if (!mHasMarker || mColorImage)
        return;
    bool marked = false;
    mColorImage = MakeOverlay(true, marked, inGivenUp);
    mColorImageMarked = marked;
}

// The caller owns the returned image; with false the saturated pixels are not painted.
QImage *KySingleDocument::MakeOverlaidImage(bool inMarkSaturated)
{
    bool marked = false;
    return MakeOverlay(inMarkSaturated, marked, kNeverGivenUp);
}

QImage *KySingleDocument::MakeOverlay(bool inMarkSaturated, bool &outMarked, const GivenUp &inGivenUp)
{
    // The cached overlay serves, unless it carries the saturated colour and the caller (a save)
    // wants none: then it is composed anew.
    if (mColorImage && (inMarkSaturated || !mColorImageMarked)) {
        outMarked = mColorImageMarked;
        return new QImage(*mColorImage);
    }
    // Once a photo has been built, the exposures are dropped; from then on no photo can be built
    // from them and SaveMarkerExposures is skipped.
    if (mMarkerColorImage.isNull()) {
        BuildMarkerColorImage();
        if (mMarkerColorImage.isNull())
            return nullptr;
        mMarkerImageList.clear();
    }
    if (mSampleImageList.isEmpty() || mSampleImageList.at(0).IsNull())
        return nullptr;

    // Marked only when the caller asks for it and the sample reaches saturation.
    outMarked = inMarkSaturated && mSampleImageList.at(0).MaxValue() == kSaturated;
    const QImage overlay = OverlayOf(mSampleImageList.at(0), mMarkerColorImage, outMarked, saturatedColourIf(outMarked),
                                     DotsPerMeter(), inGivenUp);
    // A given-up composition throws away whatever OverlayOf returned.
    if (inGivenUp())
        return nullptr;
    return new QImage(overlay);
}

QImage KySingleDocument::OverlayOf(ImageFile inSample, const QImage &inPhoto, bool inMarkSaturated,
                                   const QColor &inSaturated, int inDotsPerMeter, const GivenUp &inGivenUp)
{
    if (inPhoto.isNull() || inSample.IsNull())
        return QImage();
    // The sample shown negative (dark bands on white) and without the saturated colour; the copy
    // shares the pixels and leaves the record's own items and display image alone.
    inSample.SetNegative(true);
    // The negative rendering goes through the pooled look-up so it can be given up between rounds.
    QImage target = ToRgb888(inSample.ToIndexed8(false), inGivenUp);
    if (inGivenUp() || target.isNull())
        return QImage();
    // Passing no sample turns off the saturated colour.
    BlendPhoto(&target, inPhoto, inMarkSaturated ? &inSample : nullptr, inSaturated);
    SetResolution(target, inDotsPerMeter);
    return target;
}

// Converts the target to RGB888 if needed, then blends the photo into it in row pieces on the pool
// and paints saturated pixels when a sample is given.
void KySingleDocument::BlendPhoto(QImage *ioTarget, const QImage &inPhoto, const ImageFile *inSample,
                                  const QColor &inSaturated)
{
    if (inPhoto.isNull() || !ioTarget || ioTarget->isNull())
        return;
    if (ioTarget->format() != QImage::Format_RGB888)
        *ioTarget = ioTarget->convertToFormat(QImage::Format_RGB888);
    // The photo is brought to RGB888 too, so both are read three bytes a pixel.
    const QImage second = rgb888(inPhoto);
    // The pieces write the target's rows from several threads: it must be detached first.
    ioTarget->bits();

    // Without a usable sample the pieces only blend.
    BlendPiece blend{nullptr, 0, 0, 0};
    if (inSample && !inSample->IsNull())
        blend = BlendPiece{inSample, uchar(inSaturated.red()), uchar(inSaturated.green()), uchar(inSaturated.blue())};
    QList<Comp> pieces = ComposePieces(ioTarget, &second);
    KyConcurrent::blockingMap(pieces, blend);
}

QList<KySingleDocument::Comp> KySingleDocument::ComposePieces(QImage *ioTarget, const QImage *inSecond)
{
    QList<Comp> pieces;
    // A null target gives no pieces.
    const int height = ioTarget ? ioTarget->height() : 0;
    for (int row = 0; row < height;) {
        // Each piece spans height / 3 rows after its first. Example: height 10 gives rows 0-3, 4-7
        // and 8-9. Below 3 rows the step is 0, so each row is its own piece.
        const int last = std::min(row + height / 3, height - 1);
        pieces.append(Comp{ioTarget, inSecond, row, last});
        row = last + 1;
    }
    return pieces;
}

QImage KySingleDocument::ToRgb888(const QImage &inPicture, const GivenUp &inGivenUp)
{
    // Qt's conversion takes over a second for a large capture's overlay, and nothing could stop it
    // midway; a look-up of the 256 colours in row pieces on the pool takes a quarter of that.
    const QVector<QRgb> colours = inPicture.colorTable();
    if (inPicture.format() != QImage::Format_Indexed8 || colours.size() != 256)
        return inPicture.convertToFormat(QImage::Format_RGB888);
    QImage result(inPicture.size(), QImage::Format_RGB888);
    if (result.isNull())
        return QImage();
    // The result keeps the source's resolution, offset, pixel ratio and text, as a Qt conversion
    // would.
    result.setDotsPerMeterX(inPicture.dotsPerMeterX());
    result.setDotsPerMeterY(inPicture.dotsPerMeterY());
    result.setOffset(inPicture.offset());
    result.setDevicePixelRatio(inPicture.devicePixelRatio());
    for (const QString &key : inPicture.textKeys())
        result.setText(key, inPicture.text(key));

    uchar bytes[3 * 256];
    for (int i = 0; i < 256; ++i) {
        bytes[3 * i] = uchar(qRed(colours.at(i)));
        bytes[3 * i + 1] = uchar(qGreen(colours.at(i)));
        bytes[3 * i + 2] = uchar(qBlue(colours.at(i)));
    }
    // The pieces write the rows from several threads: the picture is detached here, once.
    const ColourLookUp lookUp{inPicture.constBits(), inPicture.bytesPerLine(), result.bits(), result.bytesPerLine(),
                              result.width(), bytes};

    // A round is a piece for every thread of the pool, each piece at least kRowsPerPiece rows:
    // four rounds for a large capture, each well under a tenth of a second.
    constexpr int kRowsPerPiece = 64;
    const int threads = std::max(1, QThread::idealThreadCount());
    const int height = result.height();
    // Example: height 3000 with 8 threads gives 3000 / 64 = 46 pieces, clamped to 32, run as 4
    // rounds of 8. Under 64 rows there is a single piece.
    const int count = std::clamp(height / kRowsPerPiece, 1, 4 * threads);
    QList<RowPiece> pieces;
    for (int i = 0; i < count; ++i)
        pieces.append(RowPiece{int(qint64(height) * i / count), int(qint64(height) * (i + 1) / count) - 1});
    for (qsizetype first = 0; first < pieces.size(); first += threads) {
        // Giving up is checked between rounds, so a round already started runs to its end before a
        // null image is returned.
        if (inGivenUp())
            return QImage();
        QList<RowPiece> round = pieces.mid(first, threads);
        KyConcurrent::blockingMap(round, lookUp);
    }
    return result;
}

uchar KySingleDocument::BlendByte(uchar inTarget, uchar inSecond)
{
    // At most 255: only the lower end needs a bound.
    return uchar(std::max(0, int(inTarget) + int(inSecond) - 255));
}

void KySingleDocument::BuildMarkerColorImage()
{
    const QImage colour = MarkerPhotoOf(mMarkerImageList, ImageWidth(), ImageHeight(), DotsPerMeter());
    // A failed build leaves the existing photo and its bytes as they were.
    if (colour.isNull())
        return;
    mMarkerColorImage = colour;
    mMarkerColorBytes.clear();
}

// Fills one colour plane per exposure: every third byte, starting at the plane's offset in each
// row.
QImage KySingleDocument::MarkerPhotoOf(const QVector<ImageFile> &inExposures, int inWidth, int inHeight,
                                       int inDotsPerMeter)
{
    if (inExposures.size() != 3 || inWidth <= 0 || inHeight <= 0)
        return QImage();
    QImage colour(inWidth, inHeight, QImage::Format_RGB888);
    if (colour.isNull())
        return QImage();
    // White is what the blend leaves alone: where an exposure does not reach, the photo is white.
    colour.fill(Qt::white);
    // Only exposure 0's tag decides whether all three planes are inverted.
    const bool inverted = inExposures.at(0).Tag(kInvert).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;

    // Red from exposure 2, green from 1, blue from 0.
    uchar *bits = colour.bits();
    const qsizetype stride = colour.bytesPerLine();
    for (int plane = 0; plane < 3; ++plane) {
        // A copy renders: the rendering keeps its picture in the image it renders.
        ImageFile exposure(inExposures.at(2 - plane));
        const QImage shown = exposure.ToIndexed8(false);
        // A larger exposure is cut to the photo's size; a smaller one leaves the rest of its plane
        // white.
        const int rows = std::min(inHeight, shown.height());
        const int columns = std::min(inWidth, shown.width());
        for (int y = 0; y < rows; ++y) {
            const uchar *source = shown.constScanLine(y);
            uchar *target = bits + y * stride + plane;
            for (int x = 0; x < columns; ++x)
                target[3 * x] = inverted ? uchar(255 - source[x]) : source[x];
        }
    }
    SetResolution(colour, inDotsPerMeter);
    return colour;
}

// Builds the marker's grey record as the mean of the three exposures over the area they all cover,
// and appends it at index 1.
void KySingleDocument::BuildMarkerGrayImage()
{
    // Record 1 follows the sample: without a sample there is no place for it.
    if (mMarkerImageList.size() != 3 || mSampleImageList.size() != 1)
        return;
    const ImageFile &blue = mMarkerImageList.at(0);
    const ImageFile &green = mMarkerImageList.at(1);
    const ImageFile &red = mMarkerImageList.at(2);
    // The area all three exposures cover.
    const int width = std::min({blue.Width(), green.Width(), red.Width()});
    const int height = std::min({blue.Height(), green.Height(), red.Height()});
    if (width <= 0 || height <= 0)
        return;

    ImageFile gray(blue);
    gray.Resize(width, height);
    const bool inverted = blue.Tag(kInvert).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    quint16 *out = gray.Data();
    for (int y = 0; y < height; ++y) {
        // Each exposure is read with its own width as row length; only the output uses the shared
        // width.
        const quint16 *a = blue.ConstData() + qsizetype(y) * blue.Width();
        const quint16 *b = green.ConstData() + qsizetype(y) * green.Width();
        const quint16 *c = red.ConstData() + qsizetype(y) * red.Width();
        quint16 *row = out + qsizetype(y) * width;
        for (int x = 0; x < width; ++x) {
            const double mean = (int(a[x]) + int(b[x]) + int(c[x])) / 3.0;
            // Unless the blue exposure's tag says it is already inverted, the mean is turned over.
            // Example: 1000, 2000 and 3000 give a mean of 2000, stored as 63535, or 2000 when
            // inverted.
            row[x] = quint16(std::trunc(inverted ? mean + 0.5 : 65535.0 - mean + 0.5));
        }
    }
    gray.UpdateHistogram();

    const auto joined = [&](const QString &inKey) {
        return blue.Tag(inKey) + QLatin1Char(',') + green.Tag(inKey) + QLatin1Char(',') + red.Tag(inKey);
    };
    // Each tag joins the three exposures' values, blue, green then red, with commas.
    gray.SetTag(QStringLiteral("Light"), joined(QStringLiteral("Light")));
    gray.SetTag(QStringLiteral("Darkframe"), joined(QStringLiteral("Darkframe")));
    gray.SetTag(QStringLiteral("Flatframe"), joined(QStringLiteral("Flatframe")));
    gray.SetTag(QStringLiteral("Exposure time"), tr("Automatic"));
    // The record is marked inverted.
    gray.SetTag(kInvert, QStringLiteral("Yes"));
    mSampleImageList.append(gray);
}

// Builds the photo on first use; true exactly when a photo exists afterwards.
bool KySingleDocument::MarkerPhotoReady()
{
    if (mMarkerColorImage.isNull())
        BuildMarkerColorImage();
    return !mMarkerColorImage.isNull();
}

// Bytes read at load are handed out unchanged, so an untouched photo is never re-encoded; anything
// else is encoded at kChangedPhotoQuality.
bool KySingleDocument::MarkerPhotoBytes(QByteArray &outBytes) const
{
    if (!mMarkerColorBytes.isEmpty()) {
        outBytes = mMarkerColorBytes;
        return true;
    }
    return EncodeJpeg(mMarkerColorImage, kChangedPhotoQuality, outBytes);
}

QImage KySingleDocument::SampleDisplayImage()
{
    if (mSampleImageList.isEmpty())
        return QImage();
    // Non-const access to the record, since rendering changes what the record holds.
    QImage shown = mSampleImageList[0].ToIndexed8(false);
    SetResolution(shown, DotsPerMeter());
    return shown;
}

// ---- Save and save as --------------------------------------------------------------------------

int KySingleDocument::BlockedTarget(const QList<Target> &inTargets)
{
    // A sample without pixels is never written: no folder is made for it either.
    if (mSampleImageList.isEmpty() || mSampleImageList.at(0).IsNull())
        return kSampleNotWritten;
    // Stops at the first target that would fail and returns its code, before anything is written.
    // A target with an empty path stands for the marker photo, which must be buildable. Only when
    // every target passes are stale files removed.
    for (const Target &target : inTargets) {
        if (target.path.isEmpty() ? !MarkerPhotoReady() : KySafeFile::IsBlocked(target.path)) {
            NoteSaveObstacle(target.path);
            return target.code;
        }
    }
    RemoveStaleSaveFiles(inTargets);
    return kSaved;
}

QStringList KySingleDocument::SplitPartNames(const QString &inBaseName, const QString &inNameSuffix) const
{
    // One name per split mark of the current split mode, each base + mark + suffix.
    QStringList names;
    for (const QString &mark : SplitMarks(mSplitMode))
        names << inBaseName + mark + inNameSuffix;
    return names;
}

// Lists in write order the files SaveAs will write, each with the code to return if it is blocked.
QList<KySingleDocument::Target> KySingleDocument::SaveAsTargets(const QString &inPath, bool inWithMarker) const
{
    QList<Target> targets;
    targets << Target{WithExtension(inPath, QStringLiteral(".tif")), kSampleNotWritten};
    if (inWithMarker) {
        const QString gray = inPath + grayImageSuffix();
        targets << Target{WithExtension(gray, QStringLiteral(".tif")), kMarkerNotWritten};
        // With a substituted photo the photo and overlay files are left alone, so they are neither
        // checked nor written.
        if (!mMarkerPhotoStandIn)
            targets << Target{QString(), kNoMarkerPhoto}
                    << Target{WithExtension(gray, QStringLiteral(".jpg")), kMarkerPhotoNotWritten}
                    << Target{WithExtension(inPath + overlaidImageSuffix(), QStringLiteral(".jpg")),
                              kOverlayNotWritten};
    } else {
        // Without a marker, the JPEG is the sample's own rendering.
        targets << Target{WithExtension(inPath, QStringLiteral(".jpg")), kMarkerNotWritten};
    }
    if (HasAnalysis())
        targets << Target{ReportFilePath(inPath), kMarkerNotWritten};
    return targets;
}

// Same as SaveAsTargets, but each image gets one target per split part, and only the kinds of
// files asked for are listed.
QList<KySingleDocument::Target> KySingleDocument::SaveTargets(const QString &inFolder, const QString &inBaseName,
                                                              const QString &inChannelPart, bool inWithMarker,
                                                              bool inWriteImages, bool inWriteJpeg,
                                                              bool inWriteReport) const
{
    const auto files = [&](const QString &inFileSuffix, const QString &inExtension, int inCode) {
        return SplitTargets(inFolder, inBaseName, inChannelPart, inFileSuffix, inExtension, inCode);
    };
    const QString tif = QStringLiteral(".tif");
    const QString jpg = QStringLiteral(".jpg");
    QList<Target> targets;
    if (inWriteImages)
        targets << files(QString(), tif, kSampleNotWritten);
    if (inWithMarker) {
        if (inWriteImages)
            targets << files(grayImageSuffix(), tif, kMarkerNotWritten);
        if (inWriteJpeg && !mMarkerPhotoStandIn) {
            targets << Target{QString(), kNoMarkerPhoto};
            targets << files(grayImageSuffix(), jpg, kMarkerPhotoNotWritten);
            targets << files(overlaidImageSuffix(), jpg, kOverlayNotWritten);
        }
    } else if (inWriteJpeg) {
        targets << files(QString(), jpg, kMarkerNotWritten);
    }
    if (inWriteReport && HasAnalysis())
        targets << Target{CsvFilePath(inFolder, inBaseName, inChannelPart, QString()), kMarkerNotWritten};
    return targets;
}

int KySingleDocument::SaveAs(const QString &inPath)
{
    if (inPath.isEmpty())
        return kEmptyName;
    const QString path = FileUtility::Slashed(inPath);
    // The grey record is built first so withMarker reflects it.
    if (mHasMarker && mSampleImageList.size() < 2)
        BuildMarkerGrayImage();
    WriteAnalysisMetadata();
    const bool withMarker = mSampleImageList.size() >= 2;

    // Held until return so the capture save is closed on every path out.
    const CaptureSaveScope scope(this);
    // A nonzero answer from StartCaptureSave is returned as it is.
    if (const int refused = StartCaptureSave(path))
        return refused;
    // Whatever can be known to fail fails before the first file is written.
    if (const int blocked = BlockedTarget(SaveAsTargets(path, withMarker)))
        return blocked;

    if (!SaveAsTiff(path, &mSampleImageList[0]))
        return kSampleNotWritten;
    emit SaveProgress();

    if (withMarker) {
        const QString gray = path + grayImageSuffix();
        if (!SaveAsTiff(gray, &mSampleImageList[1]))
            return kMarkerNotWritten;
        emit SaveProgress();

        // The two steps still report progress, so the count stays the same.
        if (mMarkerPhotoStandIn) {
            // The photo and the overlay there are stay as they are.
            emit SaveProgress();
            emit SaveProgress();
        } else {
            QByteArray photo;
            if (!MarkerPhotoReady())
                return kNoMarkerPhoto;
            if (!MarkerPhotoBytes(photo) || !WriteFileWhole(WithExtension(gray, QStringLiteral(".jpg")), photo))
                return kMarkerPhotoNotWritten;
            emit SaveProgress();

            const QString overlayFile = WithExtension(path + overlaidImageSuffix(), QStringLiteral(".jpg"));
            // An overlay unchanged since it was read is written back byte for byte.
            if (mColorImage && !mOverlayBytes.isEmpty()) {
                if (!WriteFileWhole(overlayFile, mOverlayBytes))
                    return kOverlayNotWritten;
            } else {
                // The saved overlay is composed without the saturated colour.
                const std::unique_ptr<QImage> overlay(MakeOverlaidImage(false));
                if (!overlay)
                    return kNoOverlay;
                if (!SaveAsJpeg(overlayFile, overlay.get()))
                    return kOverlayNotWritten;
            }
            emit SaveProgress();
        }
    } else {
        QImage shown = SampleDisplayImage();
        if (!SaveAsJpeg(path, &shown))
            return kMarkerNotWritten;
        emit SaveProgress();
    }

    // The report, or whatever else FinishSaveAs does, decides the final result.
    const bool reported = FinishSaveAs(path);
    return reported ? kSaved : kMarkerNotWritten;
}

int KySingleDocument::Save(const QString &inFolder, const QString &inName, bool inWriteImages, bool inWriteJpeg,
                           bool inWriteReport)
{
    // An empty base name ends the save before anything is built or checked.
    const QString name = BaseName(inName);
    if (name.isEmpty())
        return kEmptyName;
    QString folder = FileUtility::Slashed(inFolder);
    // The trailing slash is dropped so paths join with a single "/".
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (mHasMarker && mSampleImageList.size() < 2)
        BuildMarkerGrayImage();
    WriteAnalysisMetadata();
    if (mSampleImageList.isEmpty())
        return kSampleNotWritten;
    const bool withMarker = mSampleImageList.size() >= 2;
    // Example: name "gel" and a sample channel named "A" give "gel_A"; an opened document whose
    // name does not follow the pattern keeps "gel".
    const QString channelPart = mKind == kKind_Opened && !FollowsFileNamePattern()
                                    ? QString()
                                    : QLatin1Char('_') + mSampleImageList.at(0).ChannelName();

    if (const int blocked = BlockedTarget(
            SaveTargets(folder, name, channelPart, withMarker, inWriteImages, inWriteJpeg, inWriteReport)))
        return blocked;

    // Every write counts: one that failed is not undone by a later one that succeeded.
    bool ok = true;
    if (inWriteImages) {
        if (!SaveSplitImages(folder, name, channelPart, QString(), &mSampleImageList[0]))
            return kSampleNotWritten;
        // The base path moves to the new files once the sample is written.
        mBasePath = folder + QLatin1Char('/') + name + channelPart;
        emit SaveProgress();
    }

    if (!withMarker) {
        if (inWriteJpeg) {
            QImage shown = SampleDisplayImage();
            ok = SaveSplitJpegImages(folder, name, channelPart, QString(), &shown) && ok;
            emit SaveProgress();
        }
    } else {
        const QString gray = grayImageSuffix();
        const QString overlaid = overlaidImageSuffix();
        if (inWriteImages) {
            if (!SaveSplitImages(folder, name, channelPart, gray, &mSampleImageList[1]))
                return kMarkerNotWritten;
            emit SaveProgress();
        }
        if (inWriteJpeg && mMarkerPhotoStandIn) {
            // The photos there are stay as they are.
            emit SaveProgress();
            emit SaveProgress();
        } else if (inWriteJpeg) {
            if (!MarkerPhotoReady())
                return kNoMarkerPhoto;
            // Whole photos are written as they were read; cut parts are new pictures.
            const QString part = name + channelPart;
            // Example: folder "/d", name "gel", channel part "_A" give "/d/gel_A/gel_A".
            const QString partFile = folder + QLatin1Char('/') + part + QLatin1Char('/') + part;
            QByteArray photo;
            // Split mode 0 writes the whole photo, from its read bytes when it has them; a split
            // photo is cut and encoded per part.
            const bool written = mSplitMode == 0
                                     ? MarkerPhotoBytes(photo) && WriteFileWhole(partFile + gray + QLatin1String(".jpg"), photo)
                                     : SaveSplitJpegImages(folder, name, channelPart, gray, &mMarkerColorImage);
            if (!written)
                return kMarkerPhotoNotWritten;
            emit SaveProgress();

            if (mSplitMode == 0 && mColorImage && !mOverlayBytes.isEmpty()) {
                if (!WriteFileWhole(partFile + overlaid + QLatin1String(".jpg"), mOverlayBytes))
                    return kOverlayNotWritten;
            } else {
                const std::unique_ptr<QImage> overlay(MakeOverlaidImage(false));
                if (!overlay)
                    return kNoOverlay;
                if (!SaveSplitJpegImages(folder, name, channelPart, overlaid, overlay.get()))
                    return kOverlayNotWritten;
            }
            emit SaveProgress();
        }
        // The exposures are written only when the setting is on and they are still held.
        if (AnalysisSettings::instance()->boolValue(QStringLiteral("Marker_SaveRGBImages"))
            && mMarkerImageList.size() == 3)
            ok = SaveMarkerExposures(folder, name) && ok;
    }

    if (inWriteReport) {
        ok = ExportCsv(folder, name, channelPart, QString()) && ok;
        emit SaveProgress();
    }

    // Any failed write keeps the document dirty and its kind unchanged.
    if (!ok)
        return kMarkerNotWritten;
    SetDirty(false);
    mKind = kKind_Opened;
    mBandsAtOpen = HasBands();
    return kSaved;
}

bool KySingleDocument::SaveMarkerExposures(const QString &inFolder, const QString &inBaseName)
{
    static const char *const kColours[3] = {"-marker-blue", "-marker-green", "-marker-red"};
    // Encodes a rendering of the record and writes it whole; a false from either step counts as a
    // failure.
    const auto writeShown = [this](const QString &inPath, ImageFile &inImage) {
        QByteArray bytes;
        return EncodeJpeg(inImage.ToIndexed8(true), kDefaultJpegQuality, bytes) && WriteFileWhole(inPath, bytes);
    };
    bool ok = true;
    // ok is combined after each call, so every file is tried even after one fails.
    for (int i = 0; i < 3; ++i)
        ok = ImageFile::Save(inFolder + QLatin1Char('/') + inBaseName + QLatin1String(kColours[i]),
                             mMarkerImageList.at(i))
             && ok;
    ok = writeShown(inFolder + QLatin1String(".jpg"), mSampleImageList[0]) && ok;
    for (int i = 0; i < 3; ++i)
        ok = writeShown(inFolder + QLatin1String(kColours[i]) + QLatin1String(".jpg"), mMarkerImageList[i]) && ok;
    return ok;
}

// ---- Free functions ----------------------------------------------------------------------------

void WriteMarkerLog(const QString &inText)
{
    // Does nothing unless the MarkerLog setting is on.
    if (!AnalysisSettings::instance()->boolValue(QStringLiteral("MarkerLog")))
        return;
    LFile file(FileUtility::Slashed(SystemSettings::instance()->stringValue(QStringLiteral("ImageDrivePath")))
               + QLatin1String("marker.txt"));
    // A log that cannot be opened is skipped silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    // One line per call: the ISO date-time, a colon, then the text.
    out << QDateTime::currentDateTime().toString(Qt::ISODate) << ':' << inText << '\n';
    out.flush();
    file.close();
}

QString SingleSampleImagePaths(const LightMode &inMode)
{
    const QString folder = SystemSettings::instance()->stringValue(QStringLiteral("StandAloneImageFolderPath"));
    // Chemiluminescence picks its folder by capture category, 1 giving "_upper" and any other
    // "_lower"; otherwise the method name follows "Fluorescence_". The setting's folder is joined
    // with no separator added.
    if (inMode.isChemiluminescence())
        return folder + (inMode.captureCategory() == 1 ? QLatin1String("Chemiluminescence_upper")
                                                       : QLatin1String("Chemiluminescence_lower"));
    return folder + QLatin1String("Fluorescence_") + inMode.methodName();
}
