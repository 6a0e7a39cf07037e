/*
 * Writes and reads a staging folder's record. The first line is a compact JSON object naming the
 * kind, the capture and the save's identity, and each later line is one staged name as a JSON
 * string. Write creates the file exclusively and syncs both the file and the folder. AddName
 * appends and syncs one line, and opens without O_CREAT, so it only works once Write has made the
 * record. Read checks the first line and collects every complete line after it.
 */
#include "document/kystagingrecord.h"

#include "core/fileutility.h"
#include "platform/folderhandle.h"
#include "platform/logcategories.h"
#include "platform/regularfile.h"

#include <QDebug>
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
// The largest record Read accepts, passed on to readSmallFile.
constexpr qint64 kMaxBytes = 64 * 1024;

} // namespace

QByteArray NewSaveId()
{
    // Four 32-bit words from the system generator give 128 random bits. toHex turns them into
    // exactly the 32 lowercase hex digits that Read's pattern demands.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

bool Write(const platform::FolderHandle &inStagingFolder, const QString &inCaptureName, const QByteArray &inSaveId)
{
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("kind"), kKind},
                                                       {QStringLiteral("capture"), inCaptureName},
                                                       {QStringLiteral("save"), QString::fromLatin1(inSaveId)}})
                                 .toJson(QJsonDocument::Compact)
                             + '\n';
    // O_EXCL makes the open fail when a record already exists, so a save never writes over another
    // save's record.
    const int fd = inStagingFolder.openFile(kFileName, O_WRONLY | O_CREAT | O_EXCL, true);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    int error = 0;
    platform::writeAllAndSync(fd, bytes, &error);
    ::close(fd);
    if (error != 0) {
        FileUtility::NoteWriteError(error);
        // A record that was not written whole is removed again, so no partial first line is left
        // behind for Read to judge.
        inStagingFolder.remove(kFileName);
        return false;
    }
    // The record's name goes onto the disk before any staged file's: a staging folder without it
    // would prove itself nobody's.
    if (!inStagingFolder.sync(&error)) {
        FileUtility::NoteWriteError(error);
        qCDebug(lcDocument).noquote() << "KyStagingRecord: cannot flush" << inStagingFolder.path();
        inStagingFolder.remove(kFileName);
        return false;
    }
    return true;
}

bool AddName(const platform::FolderHandle &inStagingFolder, const QString &inName)
{
    // One line: the name as a JSON string, which holds any character a file name may.
    QByteArray line = QJsonDocument(QJsonArray{inName}).toJson(QJsonDocument::Compact);
    // toJson of a one-element array yields the name in brackets, for example ["a.tif"]. Cutting
    // the first and last byte leaves the quoted string "a.tif", and the newline ends the line.
    line = line.mid(1, line.size() - 2) + '\n';
    const int fd = inStagingFolder.openFile(kFileName, O_WRONLY | O_APPEND, true);
    if (fd < 0) {
        FileUtility::NoteWriteError(errno);
        return false;
    }
    int error = 0;
    platform::writeAllAndSync(fd, line, &error);
    ::close(fd);
    if (error != 0)
        FileUtility::NoteWriteError(error);
    return error == 0;
}

State Read(const platform::FolderHandle &inStagingFolder, QString *outCaptureName, QByteArray *outSaveId,
           QStringList *outNames)
{
    QByteArray bytes;
    // A file that readSmallFile refuses to read counts as foreign, not as absent, so a staging
    // folder holding such a file is never taken for this program's.
    switch (platform::readSmallFile(kFileName, kMaxBytes, bytes, true, inStagingFolder.fd())) {
    case platform::SmallFileRead::kAbsent:
        return kAbsent;
    case platform::SmallFileRead::kRefused:
        return kForeign;
    case platform::SmallFileRead::kRead:
        break;
    }
    // An empty file is what remains when a save was cut off after creating the record but before
    // writing it.
    if (bytes.isEmpty())
        return kEmpty;
    const QList<QByteArray> lines = bytes.split('\n');
    // A first line that is not a JSON object parses to an empty object. Its kind then does not
    // match, and the record is judged foreign.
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
            // Each line is wrapped in brackets again to parse as a one-element array. A line that
            // does not parse, or holds anything but one string, is skipped rather than making the
            // whole record foreign.
            const QJsonArray name = QJsonDocument::fromJson('[' + lines.at(i) + ']').array();
            if (name.size() == 1 && name.first().isString())
                outNames->append(name.first().toString());
        }
    }
    return kValid;
}

} // namespace KyStagingRecord
