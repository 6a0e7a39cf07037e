// The MW step of the analysis screen: the standard menu and list, the calibration editor (ten-key
// pad, value table, save and delete) and the calibration plot.

#include "mwsummaryfixture.h"
#include "testmain.h"

#include "core/analysissettings.h"
#include "core/lsettings.h"
#include "results/kychartview.h"
#include "widgets/kytenkey.h"
#include "analysisview/laneview.h"
#include "widgets/kytextedit.h"

#include <QChart>
#include <QDir>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QValueAxis>

#include <cmath>

using namespace screentest;

namespace {

// Name of one standard that comes with the shipped data. initTestCase fails early if it is
// missing, because many tests below choose it from the menu or expect it in the store.
const QString kShipped = QStringLiteral("DNA 70-1400");

// Lists the keys under the "MW" group of the analysis settings, which is where the editor writes
// the standards a user saves. init clears the store, so in each test this reads back only what
// that test saved. The endGroup call must follow beginGroup, or later reads of the shared settings
// object would stay scoped to "MW".
QStringList storedEntries()
{
    AnalysisSettings *settings = AnalysisSettings::instance();
    settings->beginGroup(QStringLiteral("MW"));
    const QStringList keys = settings->allKeys();
    settings->endGroup();
    return keys;
}

// Reads one model column as ints, top row first, so a test can compare a whole column at once. In
// the MW model, column 0 holds the 1-based row numbers, column 1 the weights and column 2 the
// delete marks.
QList<int> column(const QAbstractItemModel *inModel, int inColumn)
{
    QList<int> values;
    for (int r = 0; r < inModel->rowCount(); ++r)
        values.append(inModel->index(r, inColumn).data().toInt());
    return values;
}

// The index of a key on the pad: digits, "Del" and "C".
int keyIndex(const QString &inKey)
{
    // Twelve labels make up the edit layout of the pad. A label that is not found gives -1, which
    // press turns into a test failure instead of a click on a wrong key.
    for (int i = 0; i < 12; ++i) {
        if (KyTenKey::kKeyLabelsEdit[i] == inKey)
            return i;
    }
    return -1;
}

} // namespace

// Each test gets a fresh document and view from init. The document holds three bands in its ladder
// lane and a working standard "Ladder" of 600, 300 and 150 bp, all checked, and the view is
// already in MW mode.
class TestKyAnalysisViewMw : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup before the document, after the current document has
    // been detached.
    std::unique_ptr<KyAnalysisView> view;
    std::unique_ptr<TestDocument> doc;

    // The list on the MW step and the editor's table share this model. The list shows column 1, so
    // model() serves both pages.
    QStandardItemModel *model() const { return qobject_cast<QStandardItemModel *>(view->mwStandardTableView->model()); }

    // QVERIFY2 only returns from this helper, so on an unknown label the failure is recorded and
    // no key is clicked.
    void press(const QString &inKey)
    {
        const int index = keyIndex(inKey);
        QVERIFY2(index >= 0, qPrintable(inKey));
        QTest::mouseClick(view->mwCalibTenKey->keys().at(index), Qt::LeftButton);
    }
    void type(const QString &inKeys)
    {
        // Keys are split on spaces so that multi-letter labels such as "Del" count as one key. For
        // example, "4 2 Del" makes three presses.
        for (const QString &key : inKeys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            press(key);
    }
    // Enters a value on the pad and sets it.
    void enter(int inValue)
    {
        // "C" first, so the digits start from zero and are not appended to whatever the field
        // still shows.
        press(QStringLiteral("C"));
        for (QChar digit : QString::number(inValue))
            press(QString(digit));
        // Set is enabled only for a value above 0, and, as fifteenValuesAtMost shows, only while
        // the table has room. Calling enter(0) or calling it on a full table fails here.
        QVERIFY(view->mwcalibSetButton->isEnabled());
        QTest::mouseClick(view->mwcalibSetButton, Qt::LeftButton);
    }
    void chooseStandard(const QString &inEntry)
    {
        // This stands in for picking from the popup menu. The button text is set and the selection
        // signal is emitted by hand, so the view reacts as if the user had chosen the entry.
        QVERIFY(view->mwStandardMenuButton->menus().contains(inEntry));
        view->mwStandardMenuButton->setText(inEntry);
        emit view->mwStandardMenuButton->selectionChanged(inEntry);
    }
    // The name and value areas wrap a QLineEdit child. Tests type into that child to go through
    // its own input checks.
    QLineEdit *nameField() const { return view->mwcalibNameTextArea->findChild<QLineEdit *>(); }
    QLineEdit *valueField() const { return view->mwcalibValueTextArea->findChild<QLineEdit *>(); }

private slots:
    void initTestCase()
    {
        // Checked once here; init calls useShippedData again before every test.
        sampleanalysis::useShippedData();
        QVERIFY(KyMwStandard::standardNames().contains(kShipped));
    }

    void init()
    {
        // Clearing the store first means no standard saved by an earlier test shows up in the menu
        // or in storedEntries.
        AnalysisSettings::instance()->settingsStore()->clear();
        sampleanalysis::useShippedData();
        doc = laneDocument();
        // Bands at positions 10, 20 and 30 match the three ladder values, giving three calibration
        // points. The lane and standard must be set before the view is attached, so that the MW
        // page is built from them.
        placeBands(*doc, 0, 1, {10, 20, 30});
        doc->SetMWStandardLane(0, 1);
        KyMwStandard ladder;
        ladder.set(QStringLiteral("Ladder"), QStringLiteral("bp"), {600, 300, 150}, {true, true, true});
        doc->SetMWStandard(ladder);

        // Shown and exposed before any click, so that visualRect gives real on-screen positions
        // for the clicks on the list and table viewports.
        view = std::make_unique<KyAnalysisView>();
        view->resize(1024, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        attach(*view, doc.get());
        QTest::mouseClick(view->mwModeButton, Qt::LeftButton);
        QCOMPARE(view->mode(), int(KyAnalysisView::kMode_MW));
    }

    void cleanup()
    {
        // The current document is cleared before the view and document go, so nothing is left
        // pointing at a destroyed document.
        KyCurrentDocument::setDocument(nullptr);
        view.reset();
        doc.reset();
    }

    // The working standard comes first in brackets, then the stored ones; its values fill the list
    // with their use flags, and a click on a value toggles its flag in the document too.
    void standardMenuAndList()
    {
        const QStringList menu = view->mwStandardMenuButton->menus();
        // The working standard is shown in brackets and selected, and the stored names follow in
        // the order standardNames gives.
        QCOMPARE(menu.value(0), QStringLiteral("[Ladder]"));
        QCOMPARE(menu.mid(1), KyMwStandard::standardNames());
        QCOMPARE(view->mwStandardMenuButton->text(), QStringLiteral("[Ladder]"));
        QCOMPARE(column(model(), 0), (QList<int>{1, 2, 3}));
        QCOMPARE(column(model(), 1), (QList<int>{600, 300, 150}));
        QCOMPARE(view->mwStandardListView->modelColumn(), 1);

        // Clicking row 1 unticks 300. The document's checked values then drop from 600, 300, 150
        // to 600, 150.
        const QModelIndex second = model()->index(1, 1);
        QTest::mouseClick(view->mwStandardListView->viewport(), Qt::LeftButton, {},
                          view->mwStandardListView->visualRect(second).center());
        QCOMPARE(second.data(Qt::CheckStateRole).toBool(), false);
        QCOMPARE(doc->CheckedMWStandardValues(), (QList<int>{600, 150}));

        chooseStandard(kShipped);
        QCOMPARE(doc->MWStandardName(), kShipped);
        // Choosing a stored standard replaces the document's standard and refills the shared model
        // with its values.
        QCOMPARE(column(model(), 1), KyMwStandard(kShipped).values());
    }

    void tenKeyPad_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a digit after the zero") << "5" << "5";
        QTest::newRow("zeros first vanish") << "0 0 7 0" << "70";
        // The field holds at most eight digits. A ninth drops the oldest one, so 1 to 9 leaves
        // "23456789".
        QTest::newRow("the ninth digit pushes out the first") << "1 2 3 4 5 6 7 8 9" << "23456789";
        QTest::newRow("Del drops the last digit") << "4 2 Del" << "4";
        QTest::newRow("Del on one digit leaves a zero") << "4 Del" << "0";
        QTest::newRow("Del on the zero") << "Del" << "0";
        QTest::newRow("C clears") << "9 8 7 C" << "0";
    }
    void tenKeyPad()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        // Add opens the editor, which is page 1 of the stacked widget, with the value at "0".
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        QCOMPARE(view->stackedWidget->currentIndex(), 1);
        QCOMPARE(view->mwcalibValueTextArea->text(), QStringLiteral("0"));
        type(keys);
        QCOMPARE(view->mwcalibValueTextArea->text(), shown);
        // Set follows the shown value: "0" leaves it disabled and any value above 0 enables it.
        QCOMPARE(view->mwcalibSetButton->isEnabled(), shown.toInt() > 0);
    }

    void valuesListedLargestFirst()
    {
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        QVERIFY(view->mwcalibDeleteButton->isHidden());
        // A new standard starts with the name "new info", an empty table and no Delete button.
        QCOMPARE(view->mwcalibNameTextArea->text(), QStringLiteral("new info"));
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(!view->mwcalibSetButton->isEnabled()); // the value is 0
        // The entries 50, 250, 100 come back sorted as 250, 100, 50 and renumbered 1 to 3. After
        // each Set the field goes back to "0".
        for (int value : {50, 250, 100})
            enter(value);
        QCOMPARE(column(model(), 1), (QList<int>{250, 100, 50}));
        QCOMPARE(column(model(), 0), (QList<int>{1, 2, 3}));
        QCOMPARE(view->mwcalibValueTextArea->text(), QStringLiteral("0"));

        // The delete mark of the middle row.
        const QModelIndex mark = model()->index(1, 2);
        QTest::mouseClick(view->mwStandardTableView->viewport(), Qt::LeftButton, {},
                          view->mwStandardTableView->visualRect(mark).center());
        // Deleting row 1 removes 100, and the remaining rows are renumbered 1, 2.
        QCOMPARE(column(model(), 1), (QList<int>{250, 50}));
        QCOMPARE(column(model(), 0), (QList<int>{1, 2}));
        // A click beside the mark deletes nothing.
        QTest::mouseClick(view->mwStandardTableView->viewport(), Qt::LeftButton, {},
                          view->mwStandardTableView->visualRect(model()->index(0, 1)).center());
        QCOMPARE(model()->rowCount(), 2);
    }

    void fifteenValuesAtMost()
    {
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        // Values 10 to 150, fifteen in all, fill the table.
        for (int i = 1; i <= 15; ++i)
            enter(i * 10);
        QCOMPARE(model()->rowCount(), 15);
        // The field shows "0" after the last Set, so "7" replaces it. Set stays disabled only
        // because the table is full.
        type(QStringLiteral("7"));
        QVERIFY(!view->mwcalibSetButton->isEnabled());
        // Calling the slot directly gets past the disabled button, yet the table still refuses a
        // sixteenth row.
        QMetaObject::invokeMethod(view.get(), "on_mwcalibSetButton_clicked");
        QCOMPARE(model()->rowCount(), 15);

        // Row 0 holds the largest value, 150. Removing it frees one place.
        QTest::mouseClick(view->mwStandardTableView->viewport(), Qt::LeftButton, {},
                          view->mwStandardTableView->visualRect(model()->index(0, 2)).center());
        QCOMPARE(model()->rowCount(), 14);
        QVERIFY(view->mwcalibSetButton->isEnabled());
        QTest::mouseClick(view->mwcalibSetButton, Qt::LeftButton);
        QCOMPARE(model()->rowCount(), 15);
        // Being the smallest value, 7 sorts to the bottom. With fifteen rows again, Set is
        // disabled at once.
        QCOMPARE(column(model(), 1).last(), 7);
        QVERIFY(!view->mwcalibSetButton->isEnabled());
    }

    // Only whole numbers of 1 or more get into a standard: a weight of 0 or below has no logarithm
    // and would turn the fit, the summary's MW column and the report into "nan".
    void badValuesRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("settable");
        QTest::newRow("zero") << "0" << "0" << false;
        // The field drops characters other than digits: "-40" shows "40" and "1.5" shows "15".
        // "abc" leaves it empty, and an empty field cannot be set.
        QTest::newRow("minus sign refused") << "-40" << "40" << true;
        QTest::newRow("letters refused") << "abc" << "" << false;
        QTest::newRow("decimal point refused") << "1.5" << "15" << true;
        QTest::newRow("zeros then a digit") << "007" << "7" << true;
        // The field is cut at eight characters, the same limit as the pad.
        QTest::newRow("nine digits cut to the field") << "123456789" << "12345678" << true;
    }
    void badValuesRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, settable);
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        QLineEdit *field = valueField();
        QVERIFY(field);
        QVERIFY(!field->isReadOnly());
        // Cleared first, so the typed text does not join the starting "0".
        field->clear();
        QTest::keyClicks(field, typed);
        QCOMPARE(view->mwcalibValueTextArea->text(), shown);
        QCOMPARE(view->mwcalibSetButton->isEnabled(), settable);
        // Even a set that gets past the button adds nothing that is not a weight.
        QMetaObject::invokeMethod(view.get(), "on_mwcalibSetButton_clicked");
        QCOMPARE(model()->rowCount(), settable ? 1 : 0);
        if (settable)
            QCOMPARE(model()->index(0, 1).data().toInt(), shown.toInt());
    }

    // The field starts at "0": typed digits replace it wherever the cursor is, as on the pad.
    void valueTypedOverTheZero_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("clicked left of the zero") << "click";
        QTest::newRow("cursor after the zero") << "end";
        QTest::newRow("zero selected") << "select";
    }
    void valueTypedOverTheZero()
    {
        QFETCH(QString, entry);
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        QLineEdit *field = valueField();
        QCOMPARE(field->text(), QStringLiteral("0"));
        // Three ways the cursor can meet the initial "0". In each of them, typing "75" must give
        // "75", not "750" or "075".
        if (entry == QLatin1String("click")) {
            // Right-aligned: a click near the left edge puts the cursor before the "0".
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
            QCOMPARE(field->cursorPosition(), 0);
        } else if (entry == QLatin1String("end")) {
            field->setFocus();
            field->end(false);
        } else {
            field->setFocus();
            field->selectAll();
        }
        QTest::keyClicks(field, QStringLiteral("75"));
        QCOMPARE(view->mwcalibValueTextArea->text(), QStringLiteral("75"));
        QTest::mouseClick(view->mwcalibSetButton, Qt::LeftButton);
        QCOMPARE(column(model(), 1), QList<int>{75});

        // Once set back to "0", the next value replaces it again; other values are edited as usual.
        QCOMPARE(field->text(), QStringLiteral("0"));
        // The "0" left by Set is replaced wherever the cursor stands. A non-zero value such as "4"
        // takes inserts normally: "1" at position 0 gives "14", and "0" at the end gives "140".
        field->setCursorPosition(0);
        QTest::keyClicks(field, QStringLiteral("4"));
        QCOMPARE(field->text(), QStringLiteral("4"));
        field->setCursorPosition(0);
        QTest::keyClicks(field, QStringLiteral("1"));
        QCOMPARE(field->text(), QStringLiteral("14"));
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("0"));
        QCOMPARE(field->text(), QStringLiteral("140"));
    }

    // Without any standard, Edit has nothing to open; a new standard makes it available.
    void editNeedsAStandard()
    {
        // The standard file path is pointed at an empty directory so that no shipped standard is
        // found. The empty KyMwStandard removes the working entry, and attaching again with a
        // click on MW rebuilds the menu with nothing in it.
        QTemporaryDir noFiles;
        QVERIFY(noFiles.isValid());
        sampleanalysis::setSystemSetting(QStringLiteral("MWStandardFilePath"), noFiles.path() + QLatin1Char('/'));
        doc->SetMWStandard(KyMwStandard());
        attach(*view, doc.get());
        QTest::mouseClick(view->mwModeButton, Qt::LeftButton);
        QVERIFY(view->mwStandardMenuButton->menus().isEmpty());
        QVERIFY(doc->MWStandardName().isEmpty());
        QVERIFY(!view->mwEditButton->isEnabled());
        // Calling the slot directly, while the button is disabled, must still not open the editor.
        QMetaObject::invokeMethod(view.get(), "on_mwEditButton_clicked");
        QCOMPARE(view->stackedWidget->currentIndex(), 0);

        // Adding and saving a standard is enough to make it current and to enable Edit.
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        nameField()->clear();
        QTest::keyClicks(nameField(), QStringLiteral("Mine"));
        enter(100);
        QTest::mouseClick(view->mwcalibSaveButton, Qt::LeftButton);
        QCOMPARE(doc->MWStandardName(), QStringLiteral("Mine"));
        QVERIFY(view->mwEditButton->isEnabled());
    }

    void newStandardSaved()
    {
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        nameField()->clear();
        QTest::keyClicks(nameField(), QStringLiteral("My ladder"));
        // The unit is set through the button text, as with the standard menu, without opening its
        // popup.
        view->mwcalibUnitMenuButton->setText(QStringLiteral("kDa"));
        for (int value : {80, 40, 20})
            enter(value);
        QTest::mouseClick(view->mwcalibSaveButton, Qt::LeftButton);
        QCOMPARE(view->stackedWidget->currentIndex(), 0);
        // Saving writes exactly one store entry under the typed name. readFile reads back both the
        // values, in largest-first order, and the unit.
        QCOMPARE(storedEntries(), QStringList{QStringLiteral("My ladder")});
        QString unit;
        QCOMPARE(KyMwStandard::readFile(QStringLiteral("My ladder"), &unit), (QList<int>{80, 40, 20}));
        QCOMPARE(unit, QStringLiteral("kDa"));
        // Saving also selects the new standard in the menu and makes it the document's standard.
        QCOMPARE(view->mwStandardMenuButton->text(), QStringLiteral("My ladder"));
        QVERIFY(view->mwStandardMenuButton->menus().contains(QStringLiteral("My ladder")));
        QCOMPARE(doc->MWStandardName(), QStringLiteral("My ladder"));
        QCOMPARE(column(model(), 1), (QList<int>{80, 40, 20}));
    }

    // A new name that the menu already holds, in any letter case, is refused and the editor stays.
    void existingNameRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("same case") << kShipped;
        QTest::newRow("other case") << kShipped.toLower();
        // "[ladder]" clashes with the working entry "[Ladder]" only when letter case is ignored,
        // which shows that the bracketed menu text is compared as well.
        QTest::newRow("the working entry") << QStringLiteral("[ladder]");
    }
    void existingNameRefused()
    {
        QFETCH(QString, name);
        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        nameField()->clear();
        QTest::keyClicks(nameField(), name);
        enter(500);
        QString notice;
        // The answer is set up before the click, so the notice box that Save opens is closed with
        // its text captured.
        answerBox("acceptButton", &notice);
        QTest::mouseClick(view->mwcalibSaveButton, Qt::LeftButton);
        QCOMPARE(notice, QStringLiteral("%1 already exists.\nPlease change the name.").arg(name));
        QCOMPARE(view->stackedWidget->currentIndex(), 1);
        // Being refused leaves the editor on page 1 with the entered value, the store empty and
        // the document's standard unchanged.
        QCOMPARE(model()->rowCount(), 1);
        QCOMPARE(storedEntries(), QStringList());
        QCOMPARE(doc->MWStandardName(), QStringLiteral("Ladder"));
    }

    // Names the store cannot list again are refused with a notice; nothing is stored and the
    // editor stays open.
    void unstorableNameRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notice");
        const QString empty = QStringLiteral("Please enter a name.");
        const QString separator = QStringLiteral("A name cannot contain \"/\", \"\\\" or \",\".\nPlease change the name.");
        // Names made only of blanks count as empty. Mode 0 opens the editor with Add, and mode 1
        // with Edit on the working entry.
        QTest::newRow("empty") << 0 << "" << empty;
        QTest::newRow("blanks") << 0 << "   " << empty;
        QTest::newRow("slash") << 0 << "DNA/short" << separator;
        QTest::newRow("backslash") << 0 << "DNA\\short" << separator;
        QTest::newRow("comma") << 0 << "DNA, short" << separator;
        QTest::newRow("working entry emptied") << 1 << "" << empty;
    }
    void unstorableNameRefused()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, notice);
        // Taken before the save, so the check can show that the list of names did not change, not
        // only the store.
        const QStringList namesBefore = KyMwStandard::standardNames();
        QTest::mouseClick(mode == 0 ? view->mwAddButton : view->mwEditButton, Qt::LeftButton);
        nameField()->clear();
        QTest::keyClicks(nameField(), name);
        enter(500);
        QString shown;
        answerBox("acceptButton", &shown);
        QTest::mouseClick(view->mwcalibSaveButton, Qt::LeftButton);
        QCOMPARE(shown, notice);
        QCOMPARE(view->stackedWidget->currentIndex(), 1);
        QCOMPARE(storedEntries(), QStringList());
        QCOMPARE(KyMwStandard::standardNames(), namesBefore);
        QCOMPARE(doc->MWStandardName(), QStringLiteral("Ladder"));
        // The value 500 was entered in the editor but never saved, so the document keeps its three
        // values.
        QCOMPARE(doc->MWStandardValues(), (QList<int>{600, 300, 150}));
    }

    // Editing the standard in use saves it under its own name: the working entry into the
    // document only, a stored or shipped one into the store (an entry hides a file).
    void editingCurrentStandardSaves_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("working entry") << "[Ladder]" << "Ladder" << "[Ladder]" << QStringList();
        // Saving a shipped standard under its own name adds a store entry with that name. In the
        // other-case row the stored entry and the selection take the lowercase spelling.
        QTest::newRow("shipped standard") << kShipped << kShipped << kShipped << QStringList{kShipped};
        QTest::newRow("shipped standard, other case")
            << kShipped << kShipped.toLower() << kShipped.toLower() << QStringList{kShipped.toLower()};
    }
    void editingCurrentStandardSaves()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(QString, selected);
        QFETCH(QStringList, stored);
        chooseStandard(entry);
        const QList<int> before = doc->MWStandardValues();
        QTest::mouseClick(view->mwEditButton, Qt::LeftButton);
        QCOMPARE(view->stackedWidget->currentIndex(), 1);
        QVERIFY(!view->mwcalibDeleteButton->isHidden());
        // For the working entry the editor shows the name without its brackets.
        QCOMPARE(view->mwcalibNameTextArea->text(), entry.startsWith(QLatin1Char('[')) ? QStringLiteral("Ladder") : entry);
        QCOMPARE(column(model(), 1), before);
        // The name is retyped only when the row asks for a different spelling.
        if (name != view->mwcalibNameTextArea->text()) {
            nameField()->clear();
            QTest::keyClicks(nameField(), name);
        }
        // The expected lists put 7 after every existing value, the place that largest-first order
        // gives to a value below all of them.
        enter(7);
        QTest::mouseClick(view->mwcalibSaveButton, Qt::LeftButton);
        QCOMPARE(view->stackedWidget->currentIndex(), 0);
        QCOMPARE(storedEntries(), stored);
        QCOMPARE(view->mwStandardMenuButton->text(), selected);
        QCOMPARE(doc->MWStandardName(), name);
        QCOMPARE(doc->MWStandardValues(), before + QList<int>{7});
        QCOMPARE(column(model(), 1), before + QList<int>{7});
        // When nothing is stored, the working entry must still lead the menu under its bracketed
        // name.
        if (stored.isEmpty())
            QCOMPARE(view->mwStandardMenuButton->menus().value(0), QStringLiteral("[Ladder]"));
    }

    void cancelKeepsTheStandard()
    {
        QTest::mouseClick(view->mwEditButton, Qt::LeftButton);
        // The value 9 reaches only the editor's table. Cancel must throw it away, so the list and
        // the document still hold the three original values.
        enter(9);
        QTest::mouseClick(view->mwcalibCancelButton, Qt::LeftButton);
        QCOMPARE(view->stackedWidget->currentIndex(), 0);
        QCOMPARE(column(model(), 1), (QList<int>{600, 300, 150}));
        QCOMPARE(doc->MWStandardValues(), (QList<int>{600, 300, 150}));
    }

    void shippedStandardNotDeleted()
    {
        chooseStandard(kShipped);
        QTest::mouseClick(view->mwEditButton, Qt::LeftButton);
        QString notice;
        answerBox("acceptButton", &notice);
        // Delete on a shipped standard shows a notice instead of the question, and leaves the
        // menu, the names and the document's choice as they were.
        QTest::mouseClick(view->mwcalibDeleteButton, Qt::LeftButton);
        QCOMPARE(notice, QStringLiteral("It is not possible to delete %1.").arg(kShipped));
        QVERIFY(view->mwStandardMenuButton->menus().contains(kShipped));
        QCOMPARE(doc->MWStandardName(), kShipped);
        QVERIFY(KyMwStandard::standardNames().contains(kShipped));
    }

    void storedStandardDeletedAfterYes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << QByteArray("acceptButton") << true;
        QTest::newRow("no") << QByteArray("rejectButton") << false;
    }
    void storedStandardDeletedAfterYes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, deleted);
        const QString mine = QStringLiteral("My ladder");
        // Saved straight to the store, then attached again and switched back to MW so that the
        // menu is rebuilt and lists it.
        QVERIFY(KyMwStandard::save(mine, QStringLiteral("kDa"), {90, 45}));
        attach(*view, doc.get());
        QTest::mouseClick(view->mwModeButton, Qt::LeftButton);
        chooseStandard(mine);
        QTest::mouseClick(view->mwEditButton, Qt::LeftButton);
        QString question;
        // "acceptButton" answers yes to the question and "rejectButton" answers no.
        answerBox(answer.constData(), &question);
        QTest::mouseClick(view->mwcalibDeleteButton, Qt::LeftButton);
        QCOMPARE(question, QStringLiteral("Are you sure you want to delete \"%1\"?").arg(mine));
        QCOMPARE(KyMwStandard::standardNames().contains(mine), !deleted);
        QCOMPARE(view->mwStandardMenuButton->menus().contains(mine), !deleted);
        if (deleted) {
            QCOMPARE(view->stackedWidget->currentIndex(), 0);
            // After a deletion the menu selects its first entry.
            QCOMPARE(view->mwStandardMenuButton->text(), view->mwStandardMenuButton->menus().value(0));
        } else {
            // Answering no leaves the editor open on the same standard.
            QCOMPARE(view->stackedWidget->currentIndex(), 1);
            QCOMPARE(doc->MWStandardName(), mine);
        }
    }

    void workingEntryDeleted()
    {
        QTest::mouseClick(view->mwEditButton, Qt::LeftButton);
        // No text is captured; the box only has to be answered yes.
        answerBox("acceptButton");
        QTest::mouseClick(view->mwcalibDeleteButton, Qt::LeftButton);
        // Deleting the working entry removes "[Ladder]". The first stored name becomes both the
        // selection and the document's standard, and the store stays empty.
        QVERIFY(!view->mwStandardMenuButton->menus().contains(QStringLiteral("[Ladder]")));
        QCOMPARE(view->mwStandardMenuButton->text(), KyMwStandard::standardNames().value(0));
        QCOMPARE(doc->MWStandardName(), KyMwStandard::standardNames().value(0));
        QCOMPARE(storedEntries(), QStringList());
    }

    void curveTypeStoredAndApplied()
    {
        // Cubic is type 1 and linear is type 0. Each click must reach both the document and the
        // MWCurveType setting.
        QTest::mouseClick(view->mwCurveCubicRadioButton, Qt::LeftButton);
        QCOMPARE(doc->MWCurveType(), 1);
        QCOMPARE(AnalysisSettings::instance()->intValue(QStringLiteral("MWCurveType")), 1);
        QTest::mouseClick(view->mwCurveLinearRadioButton, Qt::LeftButton);
        QCOMPARE(doc->MWCurveType(), 0);
        QCOMPARE(AnalysisSettings::instance()->intValue(QStringLiteral("MWCurveType")), 0);
    }

    // The plot: the fitted curve sampled at every pixel to 5 % beyond the last point, the points,
    // a log axis over whole decades around every value, and R² with four decimals.
    void calibrationPlot_data()
    {
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<QString>("rSquared");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("axisTitle");
        // Exactly log-linear: the curve runs from 1200 at position 0 down to 150 at 30.
        QTest::newRow("exact fit") << QList<int>{600, 300, 150} << 90.0 << 11000.0 << "1.0000" << "bp" << "bp";
        // A value of -1 marks bounds and R² that calibrationPlot works out from the fitted curve
        // itself.
        QTest::newRow("inexact fit") << QList<int>{600, 250, 160} << -1.0 << -1.0 << "" << "kDa" << "kDa";
        // A flat curve through equal weights leaves nothing unexplained.
        QTest::newRow("equal weights") << QList<int>{300, 300, 300} << 90.0 << 1100.0 << "1.0000" << "bp" << "bp";
        // The unit list's first entry, the default of a new standard, is no unit at all.
        QTest::newRow("no unit") << QList<int>{600, 300, 150} << 90.0 << 11000.0 << "1.0000" << "(none)" << "";
        QTest::newRow("empty unit") << QList<int>{600, 300, 150} << 90.0 << 11000.0 << "1.0000" << "" << "";
    }
    void calibrationPlot()
    {
        QFETCH(QList<int>, weights);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(QString, rSquared);
        QFETCH(QString, unit);
        QFETCH(QString, axisTitle);
        KyMwStandard ladder;
        // The standard is replaced with every value checked, and the MW button is clicked again so
        // the page takes the new standard.
        ladder.set(QStringLiteral("Ladder"), unit, weights, QVector<bool>(weights.size(), true));
        doc->SetMWStandard(ladder);
        QTest::mouseClick(view->mwModeButton, Qt::LeftButton);
        QVERIFY(view->mwViewPlotButton->isEnabled());

        // Positions 10, 20 and 30: the curve has int(30 * 1.05) = 31 values.
        const int count = 31;
        QCOMPARE(doc->MWPoints().size(), 3); // refreshes the fit
        // The bounds are taken over the same 31 samples the plot draws. The minimum starts from a
        // real weight and the maximum from 0, so the first sample always replaces them.
        double minMW = weights.first();
        double maxMW = 0.0;
        for (int i = 0; i < count; ++i) {
            minMW = std::min(minMW, doc->MolecularWeightAt(i));
            maxMW = std::max(maxMW, doc->MolecularWeightAt(i));
        }
        if (low < 0) {
            // Whole decades around the samples, widened by 10 % on each side, as in the fixed
            // rows. The inexact row must not reach an R² of 1.0000.
            low = std::pow(10.0, std::floor(std::log10(minMW))) * 0.9;
            high = std::pow(10.0, std::ceil(std::log10(maxMW))) * 1.1;
            rSquared = QString::number(doc->MWCurveRSquared(), 'f', 4);
            QVERIFY(rSquared != QLatin1String("1.0000"));
        }

        QString title;
        // These start values mean that a missing series, axis or text fails its comparison,
        // instead of matching by chance.
        int curvePoints = -1;
        QList<QPointF> points;
        QPointF secondCurvePoint;
        double axisLow = 0.0;
        double axisHigh = 0.0;
        QString shownAxisTitle = QStringLiteral("not shown");
        QString labelFormat;
        QString shownRSquared;
        int rSquaredHeight = 0;
        // Registered before the click that opens the plot box. It copies what the chart shows and
        // then closes the box with its accept button.
        whenBoxShows([&](KyMessageBox *box) {
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("titleLabel")))
                title = label->text();
            auto *chartView = box->findChild<KyChartView *>();
            if (chartView) {
                QChart *chart = chartView->chart();
                for (QAbstractSeries *s : chart->series()) {
                    if (auto *scatter = qobject_cast<QScatterSeries *>(s)) {
                        points = scatter->points();
                    } else if (auto *line = qobject_cast<QLineSeries *>(s)) {
                        curvePoints = int(line->count());
                        // Index 1 is the sample at position 1, whose expected x is 0.03 mm.
                        secondCurvePoint = line->at(1);
                    }
                }
                const QList<QAbstractAxis *> axes = chart->axes(Qt::Vertical);
                if (auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QLogValueAxis *>(axes.first())) {
                    axisLow = axis->min();
                    axisHigh = axis->max();
                    shownAxisTitle = axis->titleText();
                    labelFormat = axis->labelFormat();
                }
            }
            if (auto *text = box->findChild<KyTextEdit *>(QStringLiteral("mwRSquaredText"))) {
                shownRSquared = text->toPlainText();
                rSquaredHeight = text->maximumHeight();
            }
            box->findChild<KyButton *>(QStringLiteral("acceptButton"))->click();
        });
        QTest::mouseClick(view->mwViewPlotButton, Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("Molecular weight calibration"));
        QCOMPARE(curvePoints, count);
        // x in millimetres: 30 µm pixels.
        QCOMPARE(secondCurvePoint.x(), 0.03);
        QCOMPARE(secondCurvePoint.y(), doc->MolecularWeightAt(1));
        // Points sit at positions 10, 20 and 30, that is 0.3, 0.6 and 0.9 mm, with the standard's
        // weights in order.
        QCOMPARE(points, (QList<QPointF>{{0.3, double(weights.at(0))}, {0.6, double(weights.at(1))},
                                         {0.9, double(weights.at(2))}}));
        QCOMPARE(axisLow, low);
        QCOMPARE(axisHigh, high);
        QCOMPARE(shownAxisTitle, axisTitle);
        // The log axis uses "%3g" for its labels, and the R² text box is capped at a height of 22.
        QCOMPARE(labelFormat, QStringLiteral("%3g"));
        QCOMPARE(shownRSquared, QStringLiteral("R2 = ") + rSquared);
        QCOMPARE(rSquaredHeight, 22);
    }

    // Too few checked values for the curve type: the plot says there is no curve and shows the
    // points alone, on an axis around them.
    void plotWithoutCurve_data()
    {
        QTest::addColumn<int>("curveType");
        QTest::addColumn<QVector<bool>>("checks");
        QTest::addColumn<QString>("notice");
        // Linear - log needs 2 checked values and cubic spline needs 4. Each row has fewer, so no
        // curve is fitted.
        QTest::newRow("one value, line") << 0 << QVector<bool>{true, false, false}
                                         << "No calibration curve: \"Linear - log\" needs at least 2 checked values.";
        QTest::newRow("two values, cubic") << 1 << QVector<bool>{true, true, false}
                                           << "No calibration curve: \"Cubic spline\" needs at least 4 checked values.";
        QTest::newRow("three values, cubic") << 1 << QVector<bool>{true, true, true}
                                             << "No calibration curve: \"Cubic spline\" needs at least 4 checked values.";
    }
    void plotWithoutCurve()
    {
        QFETCH(int, curveType);
        QFETCH(QVector<bool>, checks);
        QFETCH(QString, notice);
        // Bands far enough down the lane for 5 % of the last position to be a few pixels.
        doc->Bands()[0][1].truncate(0);
        placeBands(*doc, 0, 1, {40, 70, 100});
        KyMwStandard ladder;
        ladder.set(QStringLiteral("Ladder"), QStringLiteral("bp"), {600, 300, 150}, checks);
        doc->SetMWStandard(ladder);
        // Set after the standard, so that HasMWCurve is judged with this row's curve type.
        doc->SetMWCurveType(curveType);
        QTest::mouseClick(view->mwModeButton, Qt::LeftButton);
        // There is no curve, yet View stays usable because there are checked points to show.
        QVERIFY(!doc->HasMWCurve());
        QVERIFY(view->mwViewPlotButton->isEnabled());

        int lines = -1;
        int points = -1;
        double lastX = 0.0;
        double axisEnd = 0.0;
        double axisLow = 0.0;
        double axisHigh = 0.0;
        QString shown;
        whenBoxShows([&](KyMessageBox *box) {
            if (auto *chartView = box->findChild<KyChartView *>()) {
                lines = 0;
                for (QAbstractSeries *s : chartView->chart()->series()) {
                    if (auto *scatter = qobject_cast<QScatterSeries *>(s)) {
                        points = int(scatter->count());
                        lastX = scatter->points().isEmpty() ? 0.0 : scatter->points().last().x();
                    } else if (qobject_cast<QLineSeries *>(s)) {
                        ++lines;
                    }
                }
                const QList<QAbstractAxis *> across = chartView->chart()->axes(Qt::Horizontal);
                if (auto *axis = across.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(across.first()))
                    axisEnd = axis->max();
                const QList<QAbstractAxis *> axes = chartView->chart()->axes(Qt::Vertical);
                if (auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QLogValueAxis *>(axes.first())) {
                    axisLow = axis->min();
                    axisHigh = axis->max();
                }
            }
            if (auto *text = box->findChild<KyTextEdit *>(QStringLiteral("mwRSquaredText")))
                shown = text->toPlainText();
            box->findChild<KyButton *>(QStringLiteral("acceptButton"))->click();
        });
        QTest::mouseClick(view->mwViewPlotButton, Qt::LeftButton);
        QCOMPARE(lines, 0);
        // Only the checked values are plotted. In the first row, one point at position 40 lands at
        // x 1.2 mm.
        QCOMPARE(points, int(checks.count(true)));
        // The axis leaves room after the last point, as it does for a curve.
        QVERIFY2(axisEnd > lastX && lastX > 0.0, qPrintable(QStringLiteral("%1 to %2").arg(lastX).arg(axisEnd)));
        // Around the points only: 150 or 600 lie in whole decades from 100 to 1000.
        QCOMPARE(axisLow, 90.0);
        QCOMPARE(axisHigh, 1100.0);
        QCOMPARE(shown, notice);
    }

    void plotButtonFollowsPoints()
    {
        QVERIFY(view->mwViewPlotButton->isEnabled());
        // -1, -1 clears the ladder lane. The signal is emitted by hand because the document was
        // changed directly, not through the lane view.
        doc->SetMWStandardLane(-1, -1);
        emit view->laneView()->MWStandardLaneChanged();
        // With no ladder lane, the calibration area switches to page 1 and View is disabled.
        // Setting the lane again brings back page 0.
        QCOMPARE(view->mwCalibStackedWidget->currentIndex(), 1);
        QVERIFY(!view->mwViewPlotButton->isEnabled());
        doc->SetMWStandardLane(0, 1);
        emit view->laneView()->MWStandardLaneChanged();
        QCOMPARE(view->mwCalibStackedWidget->currentIndex(), 0);
        QVERIFY(view->mwViewPlotButton->isEnabled());
    }

    // View follows the calibration points as soon as another standard is taken, as it follows a
    // value's tick and the ladder lane: usable where the new standard gives points, greyed out
    // where it gives none.
    void plotButtonFollowsTheStandard_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("points");
        QTest::newRow("a stored standard, after every value was unticked") << "stored" << true;
        QTest::newRow("the working standard saved without values") << "emptied" << false;
    }
    void plotButtonFollowsTheStandard()
    {
        QFETCH(QString, change);
        QFETCH(bool, points);

        QVERIFY(view->mwViewPlotButton->isEnabled());
        if (change == QLatin1String("stored")) {
            // Each click unticks one row. After three clicks no value is checked, so there are no
            // points.
            for (int row = 0; row < model()->rowCount(); ++row)
                QTest::mouseClick(view->mwStandardListView->viewport(), Qt::LeftButton, {},
                                  view->mwStandardListView->visualRect(model()->index(row, 1)).center());
            QVERIFY(!doc->HasMWPoints());
            QVERIFY(!view->mwViewPlotButton->isEnabled());
            chooseStandard(kShipped);
        } else {
            QTest::mouseClick(view->mwEditButton, Qt::LeftButton);
            // The count is taken once because every click on row 0's mark removes that row and
            // moves the rest up.
            for (int left = model()->rowCount(); left > 0; --left)
                QTest::mouseClick(view->mwStandardTableView->viewport(), Qt::LeftButton, {},
                                  view->mwStandardTableView->visualRect(model()->index(0, 2)).center());
            QCOMPARE(model()->rowCount(), 0);
            // Saving the working entry with no values keeps it selected as "[Ladder]" but leaves
            // it without points.
            QTest::mouseClick(view->mwcalibSaveButton, Qt::LeftButton);
            QCOMPARE(view->stackedWidget->currentIndex(), 0);
            QCOMPARE(view->mwStandardMenuButton->text(), QStringLiteral("[Ladder]"));
        }
        QCOMPARE(doc->HasMWPoints(), points);
        QCOMPARE(view->mwViewPlotButton->isEnabled(), points);
    }

    // Kept last: a store that has met a write error keeps reporting it for the rest of the process.
    // A save or a delete that did not reach the store says so and leaves the editor open.
    void storeFailureReported()
    {
        const QString mine = QStringLiteral("My ladder");
        // A stored standard is needed for the delete half of this test.
        QVERIFY(KyMwStandard::save(mine, QStringLiteral("kDa"), {90, 45}));
        attach(*view, doc.get());
        QTest::mouseClick(view->mwModeButton, Qt::LeftButton);
        // Replacing the settings file with a directory of the same path makes every write to the
        // store fail.
        const QString file = AnalysisSettings::instance()->settingsStore()->fileName();
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));

        QTest::mouseClick(view->mwAddButton, Qt::LeftButton);
        nameField()->clear();
        QTest::keyClicks(nameField(), QStringLiteral("Another"));
        enter(30);
        QString notice;
        // The notice is answered before the click, so the failed save reports its text.
        answerBox("acceptButton", &notice);
        QTest::mouseClick(view->mwcalibSaveButton, Qt::LeftButton);
        QCOMPARE(notice, QStringLiteral("Failed to save MW standard."));
        QCOMPARE(view->stackedWidget->currentIndex(), 1);
        QVERIFY(!view->mwStandardMenuButton->menus().contains(QStringLiteral("Another")));
        // Cancel leaves the editor before the delete part starts.
        QTest::mouseClick(view->mwcalibCancelButton, Qt::LeftButton);

        chooseStandard(mine);
        QTest::mouseClick(view->mwEditButton, Qt::LeftButton);
        QStringList texts;
        // Two boxes are answered in order: the question first, then the failure notice.
        answerBoxes({"acceptButton", "acceptButton"}, &texts);
        QTest::mouseClick(view->mwcalibDeleteButton, Qt::LeftButton);
        // Removed right after the click and before the checks, so a failed comparison, which
        // returns at once, does not leave the directory behind.
        QVERIFY(QDir(file).removeRecursively());
        QCOMPARE(texts, (QStringList{QStringLiteral("Are you sure you want to delete \"%1\"?").arg(mine),
                                     QStringLiteral("Failed to delete MW standard.")}));
        // The failed delete keeps the standard in the menu and in the document, and the editor
        // stays open.
        QVERIFY(view->mwStandardMenuButton->menus().contains(mine));
        QCOMPARE(doc->MWStandardName(), mine);
        QCOMPARE(view->stackedWidget->currentIndex(), 1);
    }
};

// The tests show widgets, so they run under a QApplication.
KY_TEST_MAIN_WITH(QApplication, TestKyAnalysisViewMw)
#include "tst_kyanalysisviewmw.moc"
