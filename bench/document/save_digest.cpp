// What the digests of a capture save cost beside the save itself and the disk's floor: writes a
// fluorescence capture at a multiple of the full size (2046 x 3072 pixels per multiple), opens it
// through the document and times, as medians over SAVES rounds,
//   save     the document's save in place: three channel TIFFs and the composite JPEG, staged,
//            journalled with their digests and renamed into place;
//   floor    the same bytes written plainly to new files of the same sizes, each synced (write +
//            fsync);
//   digests  the saved files' SHA-256 three ways: read back from the disk with QCryptographicHash,
//            side by side (what a save did before the writers gave their digests), read back
//            with KySha256 (what a save once did for a file whose digest was not at hand), and the
//            floor again with each file's digest taken on a thread alongside its write and sync,
//            as the TIFF writer takes it (what the writers' digests add to the disk's time);
//   syncs    the fsync and fdatasync calls of one save, whoever makes them (Qt's own included).
// The floor and the floor with digests are compared fairly: each writes new files (the old ones
// removed first, so that neither truncates cached pages the other left), after a round of both
// that is not timed, and their order alternates from one round to the next.
//
//   save_digest SCALE FOLDER [SAVES]
//
// The capture is written into FOLDER once and kept there; FOLDER should lie on the disk captures
// are saved to, as the fsyncs make the times the disk's.

#include "capturefolder.h"
#include "core/kyconcurrent.h"
#include "core/kysha256.h"
#include "document/kycapturesave.h"
#include "document/kydocument.h"
#include "support/timesreporter.h"
#include "synccalls.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_journals{0};

void countJournal(KyCaptureSave::Step inStep, const QString &)
{
    if (inStep == KyCaptureSave::kStep_Journal)
        ++g_journals;
}

double median(std::vector<double> ioValues)
{
    std::sort(ioValues.begin(), ioValues.end());
    const size_t n = ioValues.size();
    return n == 0 ? 0.0 : n % 2 ? ioValues[n / 2] : (ioValues[n / 2 - 1] + ioValues[n / 2]) / 2;
}

template<typename F>
double timedMs(F &&inWork)
{
    QElapsedTimer timer;
    timer.start();
    inWork();
    return double(timer.nsecsElapsed()) / 1e6;
}

bool writeSynced(const QByteArray &inPath, const QByteArray &inBytes)
{
    ::unlink(inPath.constData());
    const int fd = ::open(inPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < inBytes.size()) {
        const ssize_t n = ::write(fd, inBytes.constData() + done, size_t(inBytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return done == inBytes.size() && synced;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: save_digest SCALE FOLDER [SAVES]\n");
        return 2;
    }
    kybench::quietDebugOutput();
    const double scale = QString::fromLocal8Bit(argv[1]).toDouble();
    const int saves = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 7;
    const int width = int(std::lround(2046 * std::sqrt(scale)));
    const int height = int(std::lround(3072 * std::sqrt(scale)));
    const QString parent =
        QStringLiteral("%1/fluor-%2x%3").arg(QString::fromLocal8Bit(argv[2])).arg(width).arg(height);
    const QString folder = kybench::captureFolder("save_digest", parent, QStringLiteral("fluor"), width, height);
    if (folder.isEmpty())
        return 1;
    std::unique_ptr<KyDocument> document(KyDocument::Create(folder));
    if (!document) {
        std::fprintf(stderr, "save_digest: %s did not open\n", qPrintable(folder));
        return 1;
    }
    KyCaptureSave::SetStepHook(countJournal);

    const QString plain = parent + QStringLiteral("/plain");
    QDir().mkpath(plain);
    std::vector<double> save, floor, qtRead, fastRead, floorDigested;
    std::vector<int> syncs;
    qint64 total = 0;
    int files = 0;
    std::vector<QByteArray> bytes;
    // The bytes written plainly, each file synced; with inDigest each file's digest is taken on a
    // thread alongside its write and sync, as the TIFF writer takes it.
    const auto writePlain = [&](bool inDigest) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            KySha256 hash;
            std::jthread hashing;
            if (inDigest)
                hashing = std::jthread([&] { hash.addData(bytes[i]); });
            if (!writeSynced(QFile::encodeName(plain + QStringLiteral("/file-%1").arg(i)), bytes[i]))
                qFatal("the plain write failed");
            if (inDigest) {
                hashing.join();
                if (hash.resultHex().isEmpty())
                    qFatal("no digest");
            }
        }
    };
    for (int round = 0; round < saves; ++round) {
        const int journals = g_journals;
        const int syncsBefore = kytest::syncCalls();
        save.push_back(timedMs([&] {
            if (document->SaveInPlace(true, true, true) != 0)
                qFatal("the save failed");
        }));
        syncs.push_back(kytest::syncCalls() - syncsBefore);
        if (g_journals != journals + 1)
            qFatal("the save wrote no journal");

        // The saved files' bytes, as the save wrote them.
        const QDir saved(folder);
        QStringList paths;
        for (const QString &name : saved.entryList({QStringLiteral("*.tif"), QStringLiteral("*.jpg")}, QDir::Files))
            paths << saved.filePath(name);
        bytes.clear();
        total = 0;
        for (const QString &path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(path));
            bytes.push_back(file.readAll());
            total += bytes.back().size();
        }
        files = int(paths.size());

        if (round == 0) {
            writePlain(false);
            writePlain(true);
        }
        // Alternately first: neither always meets the disk right after the save.
        for (const bool digest : {round % 2 == 1, round % 2 == 0}) {
            const double ms = timedMs([&] { writePlain(digest); });
            (digest ? floorDigested : floor).push_back(ms);
        }
        qtRead.push_back(timedMs([&] {
            QStringList work = paths;
            KyConcurrent::blockingMap(work, [](QString &ioPath) {
                QFile file(ioPath);
                QCryptographicHash hash(QCryptographicHash::Sha256);
                if (file.open(QIODevice::ReadOnly))
                    hash.addData(&file);
                ioPath = QString::fromLatin1(hash.result().toHex());
            });
        }));
        fastRead.push_back(timedMs([&] {
            QStringList work = paths;
            KyConcurrent::blockingMap(work, [](QString &ioPath) {
                KySha256 hash;
                const int fd = ::open(QFile::encodeName(ioPath).constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    hash.addDescriptor(fd);
                    ::close(fd);
                }
                ioPath = QString::fromLatin1(hash.resultHex());
            });
        }));
    }
    const double saveMs = median(save);
    std::printf("fluor x%g (%d x %d), %d files, %.1f MB, %d saves (medians):\n", scale, width, height, files,
                double(total) / 1e6, saves);
    std::printf("  save in place                               %8.1f ms  (%d syncs)\n", saveMs,
                *std::max_element(syncs.begin(), syncs.end()));
    std::printf("  floor: write + fsync of the same bytes      %8.1f ms  (save / floor %.2fx)\n", median(floor),
                saveMs / median(floor));
    const auto share = [saveMs](const char *inLabel, double inMs) {
        std::printf("  %-43s %8.1f ms  (%4.1f %% of the save)\n", inLabel, inMs, 100.0 * inMs / saveMs);
    };
    share("digests read back, QCryptographicHash", median(qtRead));
    share("digests read back, KySha256", median(fastRead));
    std::printf("  floor with each file's digest alongside    %8.1f ms  (adds %.1f ms, %4.1f %% of the save)\n",
                median(floorDigested), median(floorDigested) - median(floor),
                100.0 * (median(floorDigested) - median(floor)) / saveMs);
    return 0;
}
