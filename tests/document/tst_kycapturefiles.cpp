// Which TIFF files of a folder make up its first capture: the listing, its order, and the prefix
// rule that narrows it.

#include "document/kycapturefiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Each data slot feeds the test slot of the same stem, one QTest row per case.
class TestKyCaptureFiles : public QObject
{
    Q_OBJECT

private slots:
    void prefix_data();
    void prefix();
    void folders_data();
    void folders();
    void noFolder();
    void backslashSeparators();
    void saveFileNames_data();
    void saveFileNames();
};

void TestKyCaptureFiles::prefix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");

    // CapturePrefix cuts a name at its last minus; with no minus, at its last dot; with neither,
    // it keeps the whole name.
    QTest::newRow("before the last minus") << "A-1_Ch.tif" << "A";
    // Once a minus is found, the dots of the date before it are kept as plain text.
    QTest::newRow("channel colour") << "S 2024.05.06_10.11.02_Fl-Blue.tif" << "S 2024.05.06_10.11.02_Fl";
    // Only the last minus counts: "a-b-c.tif" gives "a-b".
    QTest::newRow("several minus signs") << "a-b-c.tif" << "a-b";
    QTest::newRow("no minus: before the last dot") << "x_Co.tif" << "x_Co";
    // Without a minus, only the last dot counts, so the earlier dots stay in the prefix.
    QTest::newRow("dots in the name") << "2024.05.06_10.11.02_Ch.tif" << "2024.05.06_10.11.02_Ch";
    QTest::newRow("neither") << "plain" << "plain";
}

void TestKyCaptureFiles::prefix()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QCOMPARE(KyCaptureFiles::CapturePrefix(name), prefix);
}

void TestKyCaptureFiles::folders_data()
{
    // Entries to make: a plain name is an empty file, "dir:" a folder, "link:<name>><target>" a
    // symbolic link.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("capture");

    // The listing is sorted, and FirstCapture keeps the files whose prefix equals that of the
    // first one listed: "A-1_Ch.tif" and "A-2_Ch.tif" share "A", while "B_Ch.tif" has the prefix
    // "B_Ch".
    QTest::newRow("first capture by prefix")
        << QStringList{"B_Ch.tif", "A-2_Ch.tif", "A-1_Ch.tif"} << QStringList{"A-1_Ch.tif", "A-2_Ch.tif", "B_Ch.tif"}
        << QStringList{"A-1_Ch.tif", "A-2_Ch.tif"};
    // Sorted without regard to case, the order is a, b, C, and only the first name's prefix "a_Fl"
    // is kept.
    QTest::newRow("order ignores case")
        << QStringList{"b_Fl-Blue.tif", "a_Fl-Red.tif", "C_Fl-Blue.tif"}
        << QStringList{"a_Fl-Red.tif", "b_Fl-Blue.tif", "C_Fl-Blue.tif"} << QStringList{"a_Fl-Red.tif"};
    // When two names differ only in case, the upper-case one is listed first.
    QTest::newRow("names equal but for case: upper case first")
        << QStringList{"a_Fl-Blue.tif", "A_Fl-Blue.tif"} << QStringList{"A_Fl-Blue.tif", "a_Fl-Blue.tif"}
        << QStringList{"A_Fl-Blue.tif"};
    // "X_Ch-Marker.tif" and "X_Ch.tif" both have the prefix "X_Ch" (before the minus, or before
    // the dot when there is none), so both belong to the capture; compared case-insensitively, at
    // the fifth character '-' comes before '.', so the marker is listed first.
    QTest::newRow("marker sorts before its image")
        << QStringList{"X_Ch.tif", "X_Ch-Marker.tif"} << QStringList{"X_Ch-Marker.tif", "X_Ch.tif"}
        << QStringList{"X_Ch-Marker.tif", "X_Ch.tif"};
    QTest::newRow("one file without minus") << QStringList{"x_Co.tif"} << QStringList{"x_Co.tif"}
                                            << QStringList{"x_Co.tif"};
    // The prefix "[a]*?_Fl" is matched literally, so it does not act as a pattern that could also
    // pick up "a_Fl-Red.tif".
    QTest::newRow("wildcard characters are plain text")
        << QStringList{"[a]*?_Fl-Green.tif", "[a]*?_Fl-Blue.tif", "a_Fl-Red.tif", "b_Fl-Red.tif"}
        << QStringList{"[a]*?_Fl-Blue.tif", "[a]*?_Fl-Green.tif", "a_Fl-Red.tif", "b_Fl-Red.tif"}
        << QStringList{"[a]*?_Fl-Blue.tif", "[a]*?_Fl-Green.tif"};
    // Only the suffix ".tif" is listed, in any case; ".tiff" does not count.
    QTest::newRow("only tif files, any case of the suffix")
        << QStringList{"A_Fl-Blue.tif", "A_Fl-Green.TIF", "A_Fl.jpg", "A_Fl.csv", "A_Fl-Red.tiff", "notes.txt"}
        << QStringList{"A_Fl-Blue.tif", "A_Fl-Green.TIF"} << QStringList{"A_Fl-Blue.tif", "A_Fl-Green.TIF"};
    // A folder or link whose name ends in ".tif" is not listed, even when the link points at a
    // TIFF file that is listed itself.
    QTest::newRow("no folders, no links")
        << QStringList{"dir:A_Fl-Blue.tif", "link:A_Fl-Green.tif>B_Fl-Red.tif", "B_Fl-Red.tif"}
        << QStringList{"B_Fl-Red.tif"} << QStringList{"B_Fl-Red.tif"};
    QTest::newRow("empty folder") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("no tif") << QStringList{"a.jpg", "dir:b.tif"} << QStringList{} << QStringList{};
}

void TestKyCaptureFiles::folders()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, capture);

    // Each row builds its entries in a folder of its own, so rows never see each other's files.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1String("dir:"))) {
            QVERIFY(dir.mkdir(entry.mid(4)));
        } else if (entry.startsWith(QLatin1String("link:"))) {
            // For "link:A>B", parts[0] is the link's name and parts[1] its target.
            const QStringList parts = entry.mid(5).split(QLatin1Char('>'));
            QVERIFY(QFile::link(parts.at(1), dir.filePath(parts.at(0))));
        } else {
            QFile file(dir.filePath(entry));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // CaptureFileNames must agree with listing the folder and then narrowing the listing.
    QCOMPARE(KyCaptureFiles::TiffFileNames(temp.path()), listed);
    QCOMPARE(KyCaptureFiles::FirstCapture(listed), capture);
    QCOMPARE(KyCaptureFiles::CaptureFileNames(temp.path()), capture);
}

void TestKyCaptureFiles::noFolder()
{
    // An empty path is not the current folder.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QFile file(QDir(temp.path()).filePath(QStringLiteral("A_Fl-Blue.tif")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The current folder is restored before the comparison, because a failing QCOMPARE returns at
    // once and would leave it changed for the tests that follow.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temp.path()));
    // The current folder holds a TIFF file, so an empty result shows that the empty path was not
    // read as the current folder.
    const QStringList fromEmpty = KyCaptureFiles::CaptureFileNames(QString());
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(fromEmpty, QStringList());
    QCOMPARE(KyCaptureFiles::CaptureFileNames(temp.path() + QStringLiteral("/missing")), QStringList());
}

void TestKyCaptureFiles::backslashSeparators()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkpath(QStringLiteral("cap/inner")));
    QFile file(temp.path() + QStringLiteral("/cap/inner/A_Fl-Blue.tif"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The folder is given with backslashes after the first part of the path, and its file is still
    // found.
    QCOMPARE(KyCaptureFiles::CaptureFileNames(temp.path() + QStringLiteral("\\cap\\inner")),
             QStringList{QStringLiteral("A_Fl-Blue.tif")});
}

// The names a save of a capture writes are a closed set its images decide: the images themselves,
// and the composite JPEG, the marker's photo and overlay, the report and the summary PDF of their
// stem. A name that merely starts like them is somebody else's.
void TestKyCaptureFiles::saveFileNames_data()
{
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");

    // All three channels share the stem "X", so the save's own files are named after "X".
    const QStringList fluor{"X-Blue.tif", "X-Green.tif", "X-Red.tif"};
    QTest::newRow("a channel image") << fluor << "X-Blue.tif" << true;
    QTest::newRow("the composite") << fluor << "X.jpg" << true;
    QTest::newRow("the report") << fluor << "X.csv" << true;
    QTest::newRow("the summary") << fluor << "X.pdf" << true;
    // A name that starts with the stem and a minus, but is none of the images, is not one of the
    // save's files.
    QTest::newRow("notes named after the capture") << fluor << "X-mynotes.csv" << false;
    QTest::newRow("a PDF named after the capture") << fluor << "X-mynotes.pdf" << false;
    QTest::newRow("a backup of a channel image") << fluor << "X-Blue-original.tif" << false;
    QTest::newRow("a report named after a channel") << fluor << "X-Blue.csv" << false;
    QTest::newRow("another capture's image") << fluor << "Y-Blue.tif" << false;
    QTest::newRow("a longer stem") << fluor << "X2.csv" << false;
    QTest::newRow("another suffix") << fluor << "X.txt" << false;
    // Unlike the listing, this check is case-sensitive on the suffix.
    QTest::newRow("the suffix in capitals") << fluor << "X.PDF" << false;
    QTest::newRow("no suffix") << fluor << "X" << false;
    // A name that would climb out of the folder is never a save name.
    QTest::newRow("leads out") << fluor << "X-/../y.csv" << false;

    const QStringList marker{"X_Ch.tif", "X_Ch-Marker.tif"};
    QTest::newRow("the marker image") << marker << "X_Ch-Marker.tif" << true;
    QTest::newRow("the marker's photo") << marker << "X_Ch-Marker.jpg" << true;
    // The overlay joins the stem and "Marker" with a plus sign instead of a minus.
    QTest::newRow("the overlay") << marker << "X_Ch+Marker.jpg" << true;
    QTest::newRow("the report of a marker capture") << marker << "X_Ch.csv" << true;

    const QStringList series{"S 2024.03.15_10.22.31-1_Ch.tif"};
    // A single image is its own capture, so its stem is its whole name before the suffix, minus
    // signs included.
    QTest::newRow("a single image with a minus in its stem") << series << "S 2024.03.15_10.22.31-1_Ch.csv" << true;
    QTest::newRow("one image alone is a capture of its own") << QStringList{"X-Blue.tif"} << "X-Blue.csv" << true;
    QTest::newRow("one image alone is no channel") << QStringList{"X-Blue.tif"} << "X.csv" << false;
    // A backup next to the channels means the images no longer share one stem, so "X" gives no
    // save names.
    QTest::newRow("a channel with a backup of another")
        << QStringList{"X-Blue.tif", "X-Green.tif", "X-Blue-original.tif"} << "X.csv" << false;

    const QStringList mixed{"X-Blue.tif", "X-Blue-original.tif"};
    QTest::newRow("images of no one capture") << mixed << "X.csv" << false;
    QTest::newRow("no images") << QStringList() << "X.csv" << false;
}

void TestKyCaptureFiles::saveFileNames()
{
    QFETCH(QStringList, images);
    QFETCH(QString, name);
    QFETCH(bool, written);
    // IsSaveFileName takes the candidate name first and the capture's images second.
    QCOMPARE(KyCaptureFiles::IsSaveFileName(name, images), written);
}

KY_TEST_MAIN(TestKyCaptureFiles)
#include "tst_kycapturefiles.moc"
