/*
 * Turns a save's journal into compact JSON and back, and writes it into a staging folder. Whoever
 * opens a capture calls ReadFile, then Parse, then check against the capture folder, all before
 * any staged file is read: Parse bounds the journal's shape and names, and check bounds them
 * against what a save of that capture writes. A save calls commit before its first rename. The
 * journal is written under kUncommittedName and synced, then renamed to kFileName and the folder
 * synced, so only a journal whose final name reached the disk is ever rolled forward.
 */
#include "document/kysavejournal.h"

#include "core/fileutility.h"
#include "document/kycapturefiles.h"
#include "platform/folderhandle.h"
#include "platform/regularfile.h"
#include "platform/logcategories.h"
#include "platform/safefileops.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString KySaveJournal::kFileName = QStringLiteral("journal");
const QString KySaveJournal::kUncommittedName = QStringLiteral("journal.new");

namespace {

// Larger than any file of a capture of the instrument's size (2046 x 3072, 16 bits: 12.6 MB an
// image), with room for captures of many times that size: the bound is on what recovery reads.
constexpr qint64 kMaxImageBytes = qint64(512) << 20;
// MaxFileSize gives this bound to ".csv" names only. Images, the composite JPEG and the summary
// PDF all fall under kMaxImageBytes.
constexpr qint64 kMaxReportBytes = qint64(64) << 20;
// All staged files of one journal together.
constexpr qint64 kMaxTotalBytes = qint64(2) << 30;

// One entry of the folder it lies in, nothing that leads elsewhere.
bool isPlainName(const QString &inName)
{
    // A NUL inside a QString would cut the name short once it is handed to the system, so it is
    // refused here like a slash.
    return !inName.isEmpty() && inName != QLatin1String(".") && inName != QLatin1String("..")
           && !inName.contains(QLatin1Char('/')) && !inName.contains(QChar(0));
}

bool isDigest(const QString &inText)
{
    // Anchored, so a match is exactly 64 lower-case hex digits, the form the header gives the
    // digest. Upper-case hex is refused.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return hex.match(inText).hasMatch();
}

bool isReportName(const QString &inName)
{
    return inName.endsWith(QLatin1String(".csv"));
}

bool isSummaryName(const QString &inName)
{
    return inName.endsWith(QLatin1String(".pdf"));
}

// The images the journal writes.
QStringList imagesOf(const KySaveJournal &inJournal)
{
    QStringList images;
    for (const KySaveJournal::Rename &rename : inJournal.renames) {
        // Only ".tif" targets count as images. check refuses a journal that yields none.
        if (rename.target.endsWith(QLatin1String(".tif")))
            images << rename.target;
    }
    return images;
}

} // namespace

QByteArray KySaveJournal::toBytes() const
{
    QJsonArray list;
    for (const Rename &rename : renames) {
        // Size and inode are stored as strings: a JSON number is a double, which cannot hold every
        // 64-bit value exactly. Parse reads them back with toLongLong and toULongLong.
        list.append(QJsonObject{{QStringLiteral("staged"), rename.staged},
                                {QStringLiteral("target"), rename.target},
                                {QStringLiteral("size"), QString::number(rename.size)},
                                {QStringLiteral("identity"), QString::number(rename.inode)},
                                {QStringLiteral("digest"), rename.digest}});
    }
    const QJsonObject root{{QStringLiteral("renames"), list},
                           {QStringLiteral("removals"), QJsonArray::fromStringList(removals)}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

KySaveJournal::Read KySaveJournal::ReadFile(const platform::FolderHandle &inStagingFolder, QByteArray &outBytes)
{
    // Anything that is neither absent nor read, including a result this switch does not name, ends
    // as kRefused below.
    switch (platform::readSmallFile(kFileName, kMaxBytes, outBytes, false, inStagingFolder.fd())) {
    case platform::SmallFileRead::kAbsent:
        return kAbsent;
    case platform::SmallFileRead::kRead:
        return kRead;
    case platform::SmallFileRead::kRefused:
        break;
    }
    return kRefused;
}

bool KySaveJournal::Parse(const QByteArray &inBytes, KySaveJournal &outJournal)
{
    // Starts from an empty journal so nothing of what outJournal held before mixes in. On a false
    // return it may still hold the renames parsed so far.
    outJournal = KySaveJournal();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(inBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    if (!root.value(QStringLiteral("renames")).isArray() || !root.value(QStringLiteral("removals")).isArray())
        return false;
    const QJsonArray renames = root.value(QStringLiteral("renames")).toArray();
    // Bounded before the loop, so a forged journal cannot make it build a long list.
    if (renames.size() > kMaxRenames)
        return false;
    QSet<QString> staged;
    QSet<QString> targets;
    for (const QJsonValue &value : renames) {
        const QJsonObject object = value.toObject();
        Rename entry;
        entry.staged = object.value(QStringLiteral("staged")).toString();
        entry.target = object.value(QStringLiteral("target")).toString();
        entry.digest = object.value(QStringLiteral("digest")).toString();
        bool sized = false;
        // A missing or non-numeric size reads as an empty string and leaves sized false. A missing
        // identity becomes 0 without complaint, which is accepted only beside a digest.
        entry.size = object.value(QStringLiteral("size")).toString().toLongLong(&sized);
        entry.inode = object.value(QStringLiteral("identity")).toString().toULongLong();
        // The staged name may not be the journal's own file under either name, so rolling forward
        // never moves a journal into the capture. With no digest the inode must be nonzero; with
        // one, it must be 64 hex digits. A staged name or target seen twice fails.
        if (!isPlainName(entry.staged) || !isPlainName(entry.target) || entry.staged == kFileName
            || entry.staged == kUncommittedName || !sized || entry.size < 0
            || (entry.digest.isEmpty() ? entry.inode == 0 : !isDigest(entry.digest)) || staged.contains(entry.staged)
            || targets.contains(entry.target))
            return false;
        staged.insert(entry.staged);
        targets.insert(entry.target);
        outJournal.renames.append(entry);
    }
    QString report;
    QString summary;
    for (const QJsonValue &value : root.value(QStringLiteral("removals")).toArray()) {
        const QString name = value.toString();
        // A name that is both written and removed is refused.
        if (!isPlainName(name) || targets.contains(name))
            return false;
        // Each removal takes one slot: ".csv" the report slot, anything else the summary slot,
        // which must then be ".pdf". ["a.csv", "b.csv"] fails at the second name because its slot
        // is taken.
        QString &slot = isReportName(name) ? report : summary;
        if ((!isReportName(name) && !isSummaryName(name)) || !slot.isEmpty())
            return false;
        slot = name;
        outJournal.removals.append(name);
    }
    // Both name the analysis's files: one stem.
    return report.isEmpty() || summary.isEmpty() || report.chopped(4) == summary.chopped(4);
}

qint64 KySaveJournal::MaxFileSize(const QString &inName)
{
    return isReportName(inName) ? kMaxReportBytes : kMaxImageBytes;
}

QString KySaveJournal::check(const platform::FolderHandle &inFolder) const
{
    // A save always writes the images: the analysis lives in them.
    const QStringList images = imagesOf(*this);
    if (images.isEmpty())
        return QStringLiteral("a journal that writes no image");
    const QString stem = KyCaptureFiles::SaveStem(images);
    // An empty stem means the images are not one capture's.
    if (stem.isEmpty())
        return QStringLiteral("\"%1\" are no one capture's images").arg(images.join(QStringLiteral("\", \"")));
    // Something is at a name, or cannot be looked at: either way it is not ours to assume away.
    const auto occupied = [&inFolder](const QString &inName) {
        // Anything other than absent counts, including an entry that cannot be looked at.
        return inFolder.entry(inName).kind != platform::FolderHandle::Entry::kAbsent;
    };
    // Removals always touch existing files, so they alone make the journal one that replaces.
    bool replaces = !removals.isEmpty();
    qint64 total = 0;
    for (const Rename &rename : renames) {
        if (!KyCaptureFiles::IsSaveFileName(rename.target, images))
            return QStringLiteral("\"%1\" is no file of the capture \"%2\"").arg(rename.target, stem);
        // Each size is bounded before it is summed, so the sum of at most kMaxRenames sizes cannot
        // overflow. For example, 16 files of 512 MiB each pass one by one, but their 8 GiB total
        // fails below.
        if (rename.size > MaxFileSize(rename.target))
            return QStringLiteral("\"%1\" is larger than any file of a capture").arg(rename.target);
        total += rename.size;
        replaces = replaces || occupied(rename.target);
    }
    if (total > kMaxTotalBytes)
        return QStringLiteral("the staged files are larger than any capture");
    for (const QString &name : removals) {
        if (!KyCaptureFiles::IsSaveFileName(name, images))
            return QStringLiteral("\"%1\" is no file of the capture \"%2\"").arg(name, stem);
    }
    // Whatever it removes or replaces belongs to a capture the folder holds: a journal that names
    // "notes.tif" beside somebody's "notes.pdf" would replace a file of no capture.
    if (replaces) {
        // Only a regular file at one of the journal's image names shows that the folder holds the
        // capture.
        const bool held = std::any_of(images.cbegin(), images.cend(), [&inFolder](const QString &inImage) {
            return inFolder.entry(inImage).kind == platform::FolderHandle::Entry::kRegular;
        });
        if (!held)
            return QStringLiteral("the folder holds no images of the capture \"%1\"").arg(stem);
    }
    return QString();
}

bool KySaveJournal::commit(const platform::FolderHandle &inStagingFolder, const std::function<void()> &inBeforeCommit) const
{
    const int fd = inStagingFolder.openFile(kUncommittedName, O_WRONLY | O_CREAT | O_TRUNC, true);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        qCDebug(lcDocument).noquote() << QStringLiteral("KySaveJournal: cannot write %1: %2")
                                             .arg(inStagingFolder.pathOf(kUncommittedName),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int error = 0;
    // The descriptor is closed whether or not the write succeeded. A failure stays in error.
    platform::writeAllAndSync(fd, toBytes(), &error);
    ::close(fd);
    // The hook runs only after a complete, synced write.
    if (error == 0 && inBeforeCommit)
        inBeforeCommit();
    // This rename is what commits the journal. It is skipped once any earlier step has failed.
    if (error == 0)
        inStagingFolder.renameTo(kUncommittedName, inStagingFolder, kFileName, &error);
    if (error != 0) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcDocument).noquote() << QStringLiteral("KySaveJournal: cannot commit %1: %2")
                                             .arg(inStagingFolder.pathOf(kUncommittedName),
                                                  QString::fromLocal8Bit(std::strerror(error)));
        // Clears the uncommitted copy, so a failed commit leaves no journal under either name.
        inStagingFolder.remove(kUncommittedName);
        return false;
    }
    // The journal counts once its name is on the disk. Until then no rename may follow it: one
    // whose name may not be there is taken back, and the capture stays as it was.
    int flushError = 0;
    // Until the folder is synced, the new name may not be on the disk. On failure the committed
    // journal is removed and false is returned, so the caller makes no rename that relies on it.
    if (!inStagingFolder.sync(&flushError)) {
        FileUtility::NoteWriteError(flushError);
        qCDebug(lcDocument).noquote() << QStringLiteral("KySaveJournal: cannot flush %1: %2")
                                             .arg(inStagingFolder.path(), QString::fromLocal8Bit(std::strerror(flushError)));
        inStagingFolder.remove(kFileName);
        return false;
    }
    return true;
}
