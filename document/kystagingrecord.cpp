#include "document/kystagingrecord.h"

#include "core/fileutility.h"
#include "platform/filesync.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KyStagingRecord {

const QString kFileName = QStringLiteral(".ky-record");

namespace {

const QString kKind = QStringLiteral("capture save staging");
constexpr qint64 kMaxBytes = 64 * 1024;

} // namespace

QByteArray NewSaveId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

bool Write(const QString &inStagingFolder, const QString &inCaptureName, const QByteArray &inSaveId)
{
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("kind"), kKind},
                                                       {QStringLiteral("capture"), inCaptureName},
                                                       {QStringLiteral("save"), QString::fromLatin1(inSaveId)}})
                                 .toJson(QJsonDocument::Compact)
                             + '\n';
    const QByteArray path = QFile::encodeName(inStagingFolder + QLatin1Char('/') + kFileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    int error = 0;
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : ENOSPC;
            break;
        }
        written += count;
    }
    if (error == 0)
        platform::syncDescriptor(fd, &error);
    ::close(fd);
    if (error != 0) {
        FileUtility::NoteWriteError(error);
        ::unlink(path.constData());
        return false;
    }
    // The record's name goes onto the disk before any staged file's.
    FileUtility::FlushFileAfter(inStagingFolder + QLatin1Char('/') + kFileName, "KyStagingRecord::Write");
    return true;
}

bool AddName(const QString &inStagingFolder, const QString &inName)
{
    // One line: the name as a JSON string, which holds any character a file name may.
    QByteArray line = QJsonDocument(QJsonArray{inName}).toJson(QJsonDocument::Compact);
    line = line.mid(1, line.size() - 2) + '\n';
    const int fd = ::open(QFile::encodeName(inStagingFolder + QLatin1Char('/') + kFileName).constData(),
                          O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    int error = 0;
    ssize_t count;
    do {
        count = ::write(fd, line.constData(), size_t(line.size()));
    } while (count < 0 && errno == EINTR);
    if (count != line.size())
        error = count < 0 ? errno : ENOSPC;
    if (error == 0)
        platform::syncDescriptor(fd, &error);
    ::close(fd);
    if (error != 0)
        FileUtility::NoteWriteError(error);
    return error == 0;
}

State Read(const QString &inStagingFolder, QString *outCaptureName, QByteArray *outSaveId, QStringList *outNames)
{
    const int fd = ::open(QFile::encodeName(inStagingFolder + QLatin1Char('/') + kFileName).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? kAbsent : kForeign;
    struct stat st;
    QByteArray bytes;
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink <= 1 && st.st_size <= kMaxBytes;
    if (read) {
        bytes.resize(kMaxBytes + 1);
        qint64 total = 0;
        for (;;) {
            const ssize_t count = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                read = false;
            if (count <= 0 || (total += count) == bytes.size())
                break;
        }
        bytes.resize(total);
        read = read && total <= kMaxBytes;
    }
    ::close(fd);
    if (!read)
        return kForeign;
    if (bytes.isEmpty())
        return kEmpty;
    const QList<QByteArray> lines = bytes.split('\n');
    const QJsonObject record = QJsonDocument::fromJson(lines.first()).object();
    static const QRegularExpression id(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    const QString capture = record.value(QStringLiteral("capture")).toString();
    const QString save = record.value(QStringLiteral("save")).toString();
    if (record.value(QStringLiteral("kind")).toString() != kKind || capture.isEmpty() || !id.match(save).hasMatch())
        return kForeign;
    if (outCaptureName)
        *outCaptureName = capture;
    if (outSaveId)
        *outSaveId = save.toLatin1();
    if (outNames) {
        outNames->clear();
        // The last piece follows the last newline: empty, or a line cut short.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            const QJsonArray name = QJsonDocument::fromJson('[' + lines.at(i) + ']').array();
            if (name.size() == 1 && name.first().isString())
                outNames->append(name.first().toString());
        }
    }
    return kValid;
}

} // namespace KyStagingRecord
