/*
 * Tests the singleton table of auto-band parameter sets that KyAutoBandParameterTable::instance()
 * loads from the file at the "AutoBandParameterFilePath" setting. The file holds a default list of
 * comma-separated sets, then a "[Marker]" line and a marker list. The tests show that each
 * instance() call rereads the file, so every slot writes its own content first and then calls
 * instance(). Slots run in declaration order, and withoutAFile needs the file removed by
 * initTestCase and no earlier load. The last slot rereads from two threads while three others
 * read, and expects every read to be consistent.
 */
#include "testmain.h"

#include "analysis/kyautobandparametertable.h"
#include "core/systemsettings.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace {

// The tests and the table share this path, so a write here is what the next instance() call reads.
QString parameterFilePath()
{
    return SystemSettings::instance()->stringValue(QStringLiteral("AutoBandParameterFilePath"));
}

// Creates the parent directory and truncates any old content. Returns false when the file cannot
// be opened or when fewer bytes than given were written.
bool writeParameterFile(const QByteArray &content)
{
    const QString path = parameterFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

// Collects the default list's names in index order through count() and nameAt().
QStringList defaultNames(const KyAutoBandParameterTable *table)
{
    QStringList names;
    for (int i = 0; i < table->count(); ++i)
        names.append(table->nameAt(i));
    return names;
}

// The marker list's names, as far as the default list's length reaches into it.
QStringList markerNames(const KyAutoBandParameterTable *table, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(table->parameter(1, i).name);
    return names;
}

// The ten numbers in field order, so that a whole set compares against one list such as kDefaults.
QList<double> numbersOf(const KyAutoBandParameter &p)
{
    return {p.f1, p.f2, p.f3, p.f4, p.f5, p.f6, p.f7, p.f8, p.f9, p.f10};
}

// The numbers a set keeps for fields its line lacks, as the rows "no fields" and "name and one
// number" show.
const QList<double> kDefaults{0, 150, 1, 8, 250, 0.003, 8, 4, 10, 5};

// The debug line the table logs when the two lists differ in length. QTest::ignoreMessage both
// silences it and fails the test if it never comes.
const char kUnequal[] = "AutoBand.txt is invalid. The number of parameters must be same in default and in [Marker].";

// Filled only while collectMessage is installed in shippedFile, and only from the main thread.
QStringList gMessages;

void collectMessage(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    gMessages.append(msg);
}

} // namespace

// Later slots overwrite the same file, so each one sets up its own content and does not depend on
// what an earlier slot left.
class TestKyAutoBandParameterTable : public QObject
{
    Q_OBJECT

private slots:
    // Leaves no file behind so that withoutAFile sees an empty table.
    void initTestCase()
    {
        QFile::remove(parameterFilePath());
    }

    void cleanupTestCase()
    {
        QFile::remove(parameterFilePath());
    }

    // Runs first: nothing has ever been loaded.
    void withoutAFile()
    {
        KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
        // With nothing loaded, every lookup is out of range: names come back empty, indexOf gives
        // -1 and parameter gives a default-constructed value for either list.
        QCOMPARE(table->count(), 0);
        QCOMPARE(table->nameAt(0), QString());
        QCOMPARE(table->indexOf(QString()), -1);
        QCOMPARE(table->parameter(0, 0), KyBandDetectParameter());
        QCOMPARE(table->parameter(1, 0), KyBandDetectParameter());
    }

    // Field 0 is the name and fields 1 to 10 are the numbers. Fields that are missing keep
    // kDefaults, while a present but empty field or text that does not parse counts as 0. For
    // example, "E,,,3,,,,,,," splits into 11 fields, so all ten numbers are present and only f3 is
    // nonzero.
    void setFromFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<double>>("numbers");

        QTest::newRow("no fields") << QStringList{} << QString() << kDefaults;
        QTest::newRow("empty line") << QStringList{QString()} << QString() << kDefaults;
        QTest::newRow("name and the ten defaults")
            << QStringLiteral("Std,0,150,1,8,250,0.003,8,4,10,5").split(QLatin1Char(',')) << QStringLiteral("Std")
            << kDefaults;
        QTest::newRow("name and one number") << QStringList{QStringLiteral("One"), QStringLiteral("12.5")}
                                             << QStringLiteral("One")
                                             << QList<double>{12.5, 150, 1, 8, 250, 0.003, 8, 4, 10, 5};
        // Eleven fields here, so none falls back to a default.
        QTest::newRow("empty fields are 0") << QStringLiteral("E,,,3,,,,,,,").split(QLatin1Char(','))
                                            << QStringLiteral("E") << QList<double>{0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
        // "abc" and "1,5" both parse as 0; the other eight numbers are defaults.
        QTest::newRow("text that is no number") << QStringList{QStringLiteral("T"), QStringLiteral("abc"), QStringLiteral("1,5")}
                                                << QStringLiteral("T")
                                                << QList<double>{0, 0, 1, 8, 250, 0.003, 8, 4, 10, 5};
        QTest::newRow("fields past the eleventh") << QStringLiteral("X,1,2,3,4,5,6,7,8,9,10,11,12").split(QLatin1Char(','))
                                                  << QStringLiteral("X") << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("blanks stay in the name") << QStringList{QStringLiteral(" Low "), QStringLiteral("2")}
                                                 << QStringLiteral(" Low ")
                                                 << QList<double>{2, 150, 1, 8, 250, 0.003, 8, 4, 10, 5};
    }

    void setFromFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, name);
        QFETCH(QList<double>, numbers);

        const KyAutoBandParameter set(fields);
        QCOMPARE(set.name, name);
        QCOMPARE(numbersOf(set), numbers);
    }

    void conversion()
    {
        // With the defaults, f4 = 8 lands in p2 and f3 = 1 in p3.
        const KyBandDetectParameter defaults = KyAutoBandParameter(QStringList{QStringLiteral("D")}).toDetectParameter();
        QCOMPARE(defaults.p2, 8.0);
        QCOMPARE(defaults.p3, 1.0);
        QCOMPARE(defaults.p6, 0);

        // Tracing "N,1,...,10": f1 and f2 go to p0 and p1, f4 goes to p2 and f3 to p3, f5 to f10
        // go to p4, p5 and p7 to p10, and p6 stays 0.
        KyBandDetectParameter expected;
        expected.p0 = 1;
        expected.p1 = 2;
        expected.p2 = 4; // the file's maximum width
        expected.p3 = 3; // the file's minimum width
        expected.p4 = 5;
        expected.p5 = 6;
        expected.p6 = 0;
        expected.p7 = 7;
        expected.p8 = 8;
        expected.p9 = 9;
        expected.p10 = 10;
        expected.name = QStringLiteral("N");
        QCOMPARE(KyAutoBandParameter(QStringLiteral("N,1,2,3,4,5,6,7,8,9,10").split(QLatin1Char(','))).toDetectParameter(),
                 expected);
        // Checks the copy and equality operators and that value-initialised fields start at 0.
        const KyBandDetectParameter copy = expected;
        QCOMPARE(copy, expected);
        QCOMPARE(KyBandDetectParameter(), KyBandDetectParameter{});
        QCOMPARE(KyBandDetectParameter().p10, 0.0);
    }

    // markers lists what parameter(1, i) names for each default index. Where the marker list is
    // empty, the default set answers instead, which explains rows whose markers repeat the
    // defaults.
    void fileLayout_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("defaults");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<bool>("unequal");

        // A final newline adds no empty set; the next row yields the same lists without it.
        QTest::newRow("two lists") << QByteArray("A,1\nB,2\n[Marker]\nMA,1\nMB,2\n")
                                   << QStringList{"A", "B"} << QStringList{"MA", "MB"} << false;
        QTest::newRow("no trailing newline") << QByteArray("A,1\nB,2\n[Marker]\nMA,1\nMB,2")
                                             << QStringList{"A", "B"} << QStringList{"MA", "MB"} << false;
        // "\r" is removed from line ends, so names carry no trailing "\r".
        QTest::newRow("windows line ends") << QByteArray("A,1\r\nB,2\r\n[Marker]\r\nMA,1\r\nMB,2\r\n")
                                           << QStringList{"A", "B"} << QStringList{"MA", "MB"} << false;
        QTest::newRow("windows line ends, marker last") << QByteArray("A,1\r\n[MARKER]\r\n")
                                                        << QStringList{"A"} << QStringList{"A"} << true;
        QTest::newRow("marker in any case") << QByteArray("A\n[mARKer]\nMA\n") << QStringList{"A"} << QStringList{"MA"}
                                            << false;
        // With a leading blank the line is no marker: the marker list stays empty and the default
        // list answers for it.
        QTest::newRow("marker with a leading blank is a set")
            << QByteArray("A\n [Marker]\nMA\n") << QStringList{"A", " [Marker]", "MA"}
            << QStringList{"A", " [Marker]", "MA"} << true;
        // Blank lines are sets with empty names: three defaults and three markers here, so no
        // message.
        QTest::newRow("empty line is a set") << QByteArray("A\n\nB\n[Marker]\n\n\nMB\n")
                                             << QStringList{"A", "", "B"} << QStringList{"", "", "MB"} << false;
        // The default list is empty, so markerNames reads nothing, but 0 against 1 still logs the
        // message.
        QTest::newRow("only a marker list") << QByteArray("[Marker]\nMA\n") << QStringList{} << QStringList{} << true;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << QStringList{} << false;
    }

    void fileLayout()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, defaults);
        QFETCH(QStringList, markers);
        QFETCH(bool, unequal);

        QVERIFY(writeParameterFile(content));
        // Must come before instance(), because the message is logged during the load.
        if (unequal)
            QTest::ignoreMessage(QtDebugMsg, kUnequal);
        KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
        QCOMPARE(defaultNames(table), defaults);
        QCOMPARE(markerNames(table, defaults.size()), markers);
    }

    void numbersCarryNoLineEnd()
    {
        // A "\r" left on the last field would make it no number (0) instead of 5.
        QVERIFY(writeParameterFile("A,0,150,1,8,250,0.003,8,4,10,5\r\n[Marker]\r\nM,0,150,1,8,250,0.003,8,4,10,7\r\n"));
        KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
        QCOMPARE(table->parameter(0, 0).p10, 5.0);
        QCOMPARE(table->parameter(1, 0).p10, 7.0);
        QCOMPARE(table->parameter(1, 0).name, QStringLiteral("M"));
    }

    // "Mid" appears at 1 and 3, and there are four defaults against two markers.
    void lookups()
    {
        QVERIFY(writeParameterFile("Low,1\nMid,2\nHigh,3\nMid,4\n[Marker]\nmLow,11\nmMid,12\n"));
        QTest::ignoreMessage(QtDebugMsg, kUnequal);
        KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
        // Unequal lengths only produce the debug line: both lists stay as read.
        QCOMPARE(table->count(), 4);
        QCOMPARE(table->nameAt(-1), QString());
        QCOMPARE(table->nameAt(4), QString());
        QCOMPARE(table->nameAt(2), QStringLiteral("High"));
        // indexOf returns the first match, and the next line shows it is case-sensitive.
        QCOMPARE(table->indexOf(QStringLiteral("Mid")), 1);
        QCOMPARE(table->indexOf(QStringLiteral("mid")), -1);
        QCOMPARE(table->indexOf(QStringLiteral("None")), -1);

        // Default index 1 is "Mid,2", so p0 is 2; marker index 1 is "mMid,12".
        QCOMPARE(table->parameter(0, 1).p0, 2.0);
        QCOMPARE(table->parameter(1, 1).p0, 12.0);
        QCOMPARE(table->parameter(1, 1).name, QStringLiteral("mMid"));
        QCOMPARE(table->parameter(2, 1).p0, 2.0); // only flag 1 picks the marker list
        QCOMPARE(table->parameter(1, 2), KyBandDetectParameter()); // past the marker list's end
        QCOMPARE(table->parameter(0, 4), KyBandDetectParameter());
        QCOMPARE(table->parameter(0, -1), KyBandDetectParameter());
    }

    void emptyMarkerListFallsBack()
    {
        // The marker list is empty, so flag 1 answers from the default list; index 2 lies past
        // both lists.
        QVERIFY(writeParameterFile("Low,1\nMid,2\n[Marker]\n"));
        QTest::ignoreMessage(QtDebugMsg, kUnequal);
        KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
        QCOMPARE(table->parameter(1, 1).name, QStringLiteral("Mid"));
        QCOMPARE(table->parameter(1, 1).p0, 2.0);
        QCOMPARE(table->parameter(1, 2), KyBandDetectParameter());
    }

    void unreadableFileKeepsTheLists()
    {
        QVERIFY(writeParameterFile("Low,1\nMid,2\n[Marker]\nmLow,11\nmMid,12\n"));
        KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
        QCOMPARE(table->count(), 2);
        // instance() with no readable file leaves the previously loaded default and marker lists
        // as they were.
        QVERIFY(QFile::remove(parameterFilePath()));
        table = KyAutoBandParameterTable::instance();
        QCOMPARE(defaultNames(table), (QStringList{"Low", "Mid"}));
        QCOMPARE(table->parameter(1, 1).p0, 12.0);
    }

    // The file the program ships loads cleanly: equal lists, numbers where numbers belong, and the
    // sensitivity the analysis settings start with is one of its sets.
    void shippedFile()
    {
        // The copy in the build tree must match the source byte for byte, so the test checks the
        // same file the program uses.
        const QString shipped = kytest::sourceDir() + QStringLiteral("/data/Settings/AutoBand.txt");
        QFile source(shipped);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray content = source.readAll();
        QFile built(kytest::binaryDir() + QStringLiteral("/bin/Data/Settings/AutoBand.txt"));
        QVERIFY2(built.open(QIODevice::ReadOnly), "the build copies the file beside the program");
        QCOMPARE(built.readAll(), content);

        QVERIFY(writeParameterFile(content));
        gMessages.clear();
        // The handler is installed only around the load, so any message the load logs, of any
        // type, is caught; restoring the previous handler lets later messages reach QTest again.
        QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
        qInstallMessageHandler(previous);
        QCOMPARE(gMessages, QStringList());

        QVERIFY(table->count() >= 2);
        // Both lists hold the same names in the same order, and so have equal lengths.
        QCOMPARE(defaultNames(table), markerNames(table, table->count()));
        for (int i = 0; i < table->count(); ++i) {
            for (int flag : {0, 1}) {
                const KyBandDetectParameter p = table->parameter(flag, i);
                QVERIFY(!p.name.isEmpty());
                // p3 (the file's minimum width) must lie below p2 (the maximum width).
                QVERIFY(p.p3 > 0 && p.p3 < p.p2);
                QVERIFY(p.p4 > 0 && p.p5 > 0);
                QVERIFY(p.p7 > 1 && p.p8 > 1);
                QVERIFY(p.p9 > 0 && p.p9 < 100);
                QVERIFY(p.p10 > 0 && p.p10 < 100);
                QVERIFY(p.p0 >= 0 && p.p0 <= 100);
            }
        }
    }

    // The sensitivity picker reads the table while the detection job reloads it: no reader may ever
    // see a half-read table.
    void concurrentReloadAndRead()
    {
        // Forty sets with p0 1 in the default list and, under names prefixed "M", p0 2 in the
        // marker list. A reader can therefore tell a set from the wrong list or a wrong index.
        QByteArray content;
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names.append(QStringLiteral("Set%1").arg(i));
        for (const QString &name : names)
            content += name.toLatin1() + ",1,150,1,8,250,0.003,8,4,10,5\n";
        content += "[Marker]\n";
        for (const QString &name : names)
            content += "M" + name.toLatin1() + ",2,150,1,8,250,0.003,8,4,10,5\n";
        QVERIFY(writeParameterFile(content));
        // Loads once, so readers never start from an empty table.
        KyAutoBandParameterTable::instance();

        QAtomicInt stop(0);
        QAtomicInt faults(0);
        QAtomicInt reads(0);
        const auto reader = [&]() {
            KyAutoBandParameterTable *table = KyAutoBandParameterTable::instance();
            int i = 0;
            while (!stop.loadRelaxed()) {
                // Walks the indices 0 to 39 over and over.
                const int k = i++ % int(names.size());
                // Counts mismatches instead of using QCOMPARE, so the checks run on this thread
                // only after the workers have stopped.
                if (table->count() != names.size() || table->nameAt(k) != names.at(k)
                    || table->indexOf(names.at(k)) != k || table->parameter(1, k).name != QLatin1Char('M') + names.at(k)
                    || table->parameter(0, k).p0 != 1.0)
                    faults.fetchAndAddRelaxed(1);
                reads.fetchAndAddRelaxed(1);
            }
        };
        QAtomicInt reloads(0);
        const auto reloader = [&]() {
            while (!stop.loadRelaxed()) {
                KyAutoBandParameterTable::instance();
                reloads.fetchAndAddRelaxed(1);
            }
        };

        // The lambdas capture the locals by reference; each thread is waited for before those
        // locals go out of scope.
        QList<QThread *> threads;
        for (int i = 0; i < 3; ++i)
            threads.append(QThread::create(reader));
        for (int i = 0; i < 2; ++i)
            threads.append(QThread::create(reloader));
        for (QThread *t : threads)
            t->start();
        // A second and a half, and in any case until readers and reloaders have both been at work:
        // a process held up for as long could otherwise stop them before they began.
        QThread::msleep(1500);
        // Keeps going until both kinds of worker have finished at least one round.
        while (reads.loadRelaxed() == 0 || reloads.loadRelaxed() == 0)
            QThread::msleep(1);
        // Relaxed ordering is enough here: workers only need to see the flag eventually, and the
        // wait() calls below join them.
        stop.storeRelaxed(1);
        for (QThread *t : threads) {
            QVERIFY(t->wait(60000));
            delete t;
        }
        // Ensures the consistency check really ran at least once before zero faults is taken as a
        // pass.
        QVERIFY(reads.loadRelaxed() > 0);
        QCOMPARE(faults.loadRelaxed(), 0);
    }
};

KY_TEST_MAIN(TestKyAutoBandParameterTable)
#include "tst_kyautobandparametertable.moc"
