#pragma once

// Captures as the capture save's tests start from, and what they look at afterwards: the comment
// every file carries (one analysis or the other, never a mix), what a save left lying about, and a
// cut-off save written by hand where no probe can leave one in that state.

#include "multifixtures.h"
#include "proberuns.h"
#include "savedfiles.h"

#include "document/kycapturefiles.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "image/tiffcodec.h"
#include "platform/capturelock.h"
#include "platform/safefileops.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace capturesavetest {

// The comment of the analysis a capture holds before a save, and of the one the save puts in.
const QString kOld = QStringLiteral("old analysis");
const QString kNew = QStringLiteral("new analysis");

// A saving account of the tests that save as other accounts, and two groups no account lists: a
// lab's, and the saver's own primary group.
constexpr uid_t kSaver = 65533;
constexpr gid_t kLab = 1001;
constexpr gid_t kStaff = 1002;

// The comment each file of the capture carries: the channel images' "Comment" item and the first
// line of the analysis report, as "file: comment".
inline QStringList commentsIn(const QString &inFolder)
{
    QStringList comments;
    const QDir folder(inFolder);
    for (const QString &name : KyCaptureFiles::CaptureFileNames(inFolder)) {
        QMap<QString, QString> items;
        comments << name + QStringLiteral(": ")
                        + (readTiffTags(folder.filePath(name), items) ? items.value(QStringLiteral("Comment"))
                                                                       : QStringLiteral("<unreadable>"));
    }
    for (const QString &name : folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
        const QByteArray report = kytest::readBytes(folder.filePath(name));
        comments << name + QStringLiteral(": ") + QString::fromLatin1(report.left(report.indexOf('\n'))).section(QLatin1Char(','), 1);
    }
    return comments;
}

inline QStringList allSay(const QStringList &inComments, const QString &inComment)
{
    QStringList expected;
    for (const QString &entry : inComments)
        expected << entry.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") + inComment;
    return expected;
}

// Entries the save machinery leaves: staging folders and journals, and whole-file temporaries.
inline QStringList leftoversIn(const QString &inFolder)
{
    QStringList found;
    for (const QString &entry : kytest::treeOf(inFolder)) {
        if (entry.contains(QLatin1String(".ky-saving")) || QFileInfo(entry).suffix().size() == 6)
            found << entry;
    }
    return found;
}

// A three-channel capture saved once in place with the old comment and two lanes, so that it holds
// an analysis report as well; its folder.
inline QString savedCapture(const QString &inParent)
{
    const QString folder = multitest::writeFluorCapture(inParent);
    if (folder.isEmpty() || runProbe(folder, QStringLiteral("-"), kOld, 2).out != QLatin1String("result 0"))
        return QString();
    return folder;
}

// The same in a folder every account may reach (a temporary folder is root's alone).
inline QString savedCaptureOthersReach(const QTemporaryDir &inTemp)
{
    const QString parent = inTemp.filePath(QStringLiteral("in"));
    if (::chmod(QFile::encodeName(inTemp.path()).constData(), 0755) != 0)
        return QString();
    const QString folder = savedCapture(parent);
    return !folder.isEmpty() && ::chmod(QFile::encodeName(parent).constData(), 0755) == 0 ? folder : QString();
}

// A case that holds for both targets, tried with each: a row for a save in place and one for a
// save into a new folder, named "a save in place, <inName>" and "a new folder, <inName>" (just the
// target when inName is empty), the bool column "newFolder" first and inRest after it. A case
// whose expectations differ by target spells its rows out instead.
template <typename... Rest>
inline void addRowForEachTarget(const char *inName, const Rest &...inRest)
{
    for (const bool newFolder : {false, true}) {
        const char *where = newFolder ? "a new folder" : "a save in place";
        QTestData &row = *inName ? QTest::addRow("%s, %s", where, inName) : QTest::newRow(where);
        row << newFolder;
        ((row << inRest), ...);
    }
}

// What a capture's lock locks: the folder itself when it is there, the lock file of its name
// when it is not. flock(1) holds either.
inline QString lockedPathOf(const QString &inFolder)
{
    return platform::CaptureLock::ForFolder(inFolder)->path();
}

// Whether some other open file holds the capture's lock.
inline bool isLocked(const QString &inFolder)
{
    return platform::CaptureLock::ForFolder(inFolder)->lock(0) == platform::CaptureLock::kBusy;
}

// The base path a save in place writes under: the first image's path without its suffix.
inline QString basePathOf(const KyDocument &inDocument)
{
    const QString first = inDocument.FilePathOfFirstImage();
    return first.left(first.lastIndexOf(QLatin1Char('.')));
}

// The files of a folder the open and the user see (no hidden ones), with their bytes.
inline QMap<QString, QByteArray> visibleFiles(const QString &inFolder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(inFolder).entryList(QDir::Files))
        files.insert(name, kytest::readBytes(QDir(inFolder).filePath(name)));
    return files;
}

// A save in place of the capture "cap" in inFolder, cut off right after its journal was
// committed: the capture's image, picture and report hold "old a", "old b" and "old c"; the
// staging folder holds the new image and picture ("new a", "new b") and the journal that renames
// both and removes the report.
inline bool writeCutOffSave(const QString &inFolder)
{
    const QString staging = KyCaptureSave::StagingFolderIn(inFolder);
    bool written = kytest::writeBytes(inFolder + QStringLiteral("/cap.tif"), "old a")
                   && kytest::writeBytes(inFolder + QStringLiteral("/cap.jpg"), "old b")
                   && kytest::writeBytes(inFolder + QStringLiteral("/cap.csv"), "old c")
                   && kytest::writeBytes(staging + QStringLiteral("/cap.tif"), "new a")
                   && kytest::writeBytes(staging + QStringLiteral("/cap.jpg"), "new b");
    QStringList renames;
    for (const QString &name : {QStringLiteral("cap.tif"), QStringLiteral("cap.jpg")}) {
        const QString staged = staging + QLatin1Char('/') + name;
        renames << QStringLiteral(R"({"staged":"%1","target":"%1","size":"5","identity":"%2","digest":"%3"})")
                       .arg(name)
                       .arg(platform::fileInode(staged))
                       .arg(QString::fromLatin1(
                           QCryptographicHash::hash(kytest::readBytes(staged), QCryptographicHash::Sha256).toHex()));
    }
    return written
           && kytest::writeBytes(staging + QStringLiteral("/journal"),
                                 QStringLiteral(R"({"renames":[%1],"removals":["cap.csv"]})")
                                     .arg(renames.join(QLatin1Char(',')))
                                     .toUtf8());
}

// Renames a file over whatever has the new name in one step, as rename(2) does.
inline bool renameOver(const QString &inFrom, const QString &inTo)
{
    return ::rename(QFile::encodeName(inFrom).constData(), QFile::encodeName(inTo).constData()) == 0;
}

inline bool chownPath(const QString &inPath, uid_t inOwner, gid_t inGroup)
{
    return ::lchown(QFile::encodeName(inPath).constData(), inOwner, inGroup) == 0;
}

} // namespace capturesavetest
