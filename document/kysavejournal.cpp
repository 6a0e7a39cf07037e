#include "document/kysavejournal.h"

#include "core/fileutility.h"
#include "document/kycapturefiles.h"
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
constexpr qint64 kMaxReportBytes = qint64(64) << 20;
// All staged files of one journal together.
constexpr qint64 kMaxTotalBytes = qint64(2) << 30;

// One entry of the folder it lies in, nothing that leads elsewhere.
bool isPlainName(const QString &inName)
{
    return !inName.isEmpty() && inName != QLatin1String(".") && inName != QLatin1String("..")
           && !inName.contains(QLatin1Char('/')) && !inName.contains(QChar(0));
}

bool isDigest(const QString &inText)
{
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

// Something is at the path; what cannot be looked at counts as there: it is not ours to assume
// away.
bool occupied(const QString &inPath)
{
    struct stat st;
    return ::lstat(QFile::encodeName(inPath).constData(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The prefix of the capture the journal's images belong to: the prefix of its first TIFF.
QString imagePrefix(const KySaveJournal &inJournal)
{
    for (const KySaveJournal::Rename &rename : inJournal.renames) {
        if (rename.target.endsWith(QLatin1String(".tif")))
            return KyCaptureFiles::CapturePrefix(rename.target);
    }
    return QString();
}

} // namespace

QByteArray KySaveJournal::toBytes() const
{
    QJsonArray list;
    for (const Rename &rename : renames) {
        list.append(QJsonObject{{QStringLiteral("staged"), rename.staged},
                                {QStringLiteral("target"), rename.target},
                                {QStringLiteral("size"), QString::number(rename.size)},
                                {QStringLiteral("identity"), QString::number(rename.identity)},
                                {QStringLiteral("digest"), rename.digest}});
    }
    const QJsonObject root{{QStringLiteral("renames"), list},
                           {QStringLiteral("removals"), QJsonArray::fromStringList(removals)}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

KySaveJournal::Read KySaveJournal::ReadFile(const QString &inPath, QByteArray &outBytes)
{
    switch (platform::readSmallFile(inPath, kMaxBytes, outBytes)) {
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
    outJournal = KySaveJournal();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(inBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    if (!root.value(QStringLiteral("renames")).isArray() || !root.value(QStringLiteral("removals")).isArray())
        return false;
    const QJsonArray renames = root.value(QStringLiteral("renames")).toArray();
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
        entry.size = object.value(QStringLiteral("size")).toString().toLongLong(&sized);
        entry.identity = object.value(QStringLiteral("identity")).toString().toULongLong();
        if (!isPlainName(entry.staged) || !isPlainName(entry.target) || entry.staged == kFileName
            || entry.staged == kUncommittedName || !sized || entry.size < 0
            || (entry.digest.isEmpty() ? entry.identity == 0 : !isDigest(entry.digest)) || staged.contains(entry.staged)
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
        if (!isPlainName(name) || targets.contains(name))
            return false;
        QString &slot = isReportName(name) ? report : summary;
        if ((!isReportName(name) && !isSummaryName(name)) || !slot.isEmpty())
            return false;
        slot = name;
        outJournal.removals.append(name);
    }
    // Both name the analysis's files: one stem.
    return report.isEmpty() || summary.isEmpty() || report.chopped(4) == summary.chopped(4);
}

bool KySaveJournal::IsCaptureFileName(const QString &inName, const QString &inPrefix)
{
    if (inPrefix.isEmpty() || !isPlainName(inName) || !inName.startsWith(inPrefix))
        return false;
    static const QRegularExpression rest(
        QRegularExpression::anchoredPattern(QStringLiteral("(-[^/]*)?\\.(tif|jpg|csv|pdf)")));
    return rest.match(QStringView(inName).mid(inPrefix.size())).hasMatch();
}

qint64 KySaveJournal::MaxFileSize(const QString &inName)
{
    return isReportName(inName) ? kMaxReportBytes : kMaxImageBytes;
}

QString KySaveJournal::check(const QString &inFolder) const
{
    // A save always writes the images: the analysis lives in them.
    const QString prefix = imagePrefix(*this);
    if (prefix.isEmpty())
        return QStringLiteral("a journal that writes no image");
    const QString folder = inFolder + QLatin1Char('/');
    bool replaces = !removals.isEmpty();
    qint64 total = 0;
    for (const Rename &rename : renames) {
        if (!IsCaptureFileName(rename.target, prefix))
            return QStringLiteral("\"%1\" is no file of the capture \"%2\"").arg(rename.target, prefix);
        if (rename.size > MaxFileSize(rename.target))
            return QStringLiteral("\"%1\" is larger than any file of a capture").arg(rename.target);
        total += rename.size;
        replaces = replaces || occupied(folder + rename.target);
    }
    if (total > kMaxTotalBytes)
        return QStringLiteral("the staged files are larger than any capture");
    for (const QString &name : removals) {
        if (!IsCaptureFileName(name, prefix))
            return QStringLiteral("\"%1\" is no file of the capture \"%2\"").arg(name, prefix);
    }
    // Whatever it removes or replaces belongs to a capture the folder holds: a journal that names
    // "notes.tif" beside somebody's "notes.pdf" would replace a file of no capture.
    if (replaces) {
        const QStringList images = KyCaptureFiles::TiffFileNames(inFolder);
        const bool held = std::any_of(images.cbegin(), images.cend(), [&prefix](const QString &inImage) {
            return KyCaptureFiles::CapturePrefix(inImage) == prefix;
        });
        if (!held)
            return QStringLiteral("the folder holds no images of the capture \"%1\"").arg(prefix);
    }
    return QString();
}

bool KySaveJournal::commit(const QString &inStagingFolder, const std::function<void()> &inBeforeCommit) const
{
    const QString uncommitted = inStagingFolder + QLatin1Char('/') + kUncommittedName;
    const QByteArray path = QFile::encodeName(uncommitted);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    int error = 0;
    platform::writeAllAndSync(fd, toBytes(), &error);
    ::close(fd);
    if (error == 0 && inBeforeCommit)
        inBeforeCommit();
    if (error == 0)
        platform::renameReplacing(uncommitted, inStagingFolder + QLatin1Char('/') + kFileName, &error);
    if (error != 0) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcDocument).noquote() << QStringLiteral("KySaveJournal: cannot commit %1: %2")
                                             .arg(uncommitted, QString::fromLocal8Bit(std::strerror(error)));
        ::unlink(path.constData());
        return false;
    }
    // The journal counts once its name is on the disk.
    FileUtility::FlushFileAfter(inStagingFolder + QLatin1Char('/') + kFileName, "KySaveJournal::commit");
    return true;
}
