/*
 * Tests KyMessageBox, a modal box that covers its parent, through its static question helpers,
 * direct exec calls and its child widgets, which are found by object name. Most tests schedule an
 * answer with whenBoxShows and then make a blocking call, whose event loop runs that answer. Other
 * tests show a box without blocking and check its sizes, its children or a grabbed image. One
 * MainWindow, painted a solid red and built with the test object, is the parent of every box
 * except the parentless one in sizeTypes, so pixel checks can compare against a known colour.
 */
#include "testmain.h"
#include "widgettest.h"

#include "widgets/kybutton.h"
#include "widgets/kyfonts.h"
#include "widgets/kylabel.h"
#include "widgets/kymessagebox.h"
#include "widgets/kytextedit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace {

// Returns null when no KyButton child has that name; callers that dereference the result directly
// rely on the form holding the button.
KyButton *button(QWidget *box, const char *name)
{
    return box->findChild<KyButton *>(QLatin1String(name));
}

// Runs the action on the modal box once its loop runs; the tests answer every box this way.
void whenBoxShows(const std::function<void(KyMessageBox *)> &action)
{
    // A zero-delay timer: the action runs on the first pass of the event loop that the blocking
    // call starts, when the box is the active modal widget, so this must be called before that
    // blocking call and never after it.
    QTimer::singleShot(0, [action] {
        // The cast is null when no modal widget is up or when it is not a KyMessageBox; then the
        // action is skipped with only a warning.
        auto *box = qobject_cast<KyMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            qWarning("no box is showing");
            return;
        }
        // A failed check must not leave the test waiting on the box.
        QTimer::singleShot(5000, box, [box] {
            qWarning("box left open by the test: closing it");
            box->done(-1);
        });
        // The guard is set up before the action, so a QVERIFY that returns early from the action
        // still has the guard to end the box, with result -1. The guard is parented to the box, so
        // a box that the action deletes takes its pending close with it.
        action(box);
    });
}

// Clicks a button as the user does: through the box's window, so the widget under the pointer
// gets the press and the release.
void click(QWidget *box, const char *name)
{
    KyButton *target = button(box, name);
    // In a void helper, QVERIFY2 returns only from the helper, not from the test; the button name
    // is the failure message.
    QVERIFY2(target && target->isVisible(), name);
    kywidgettest::windowMouse(QTest::MouseClick, target, Qt::LeftButton, target->rect().center());
}

// A click through the window on a point of the box: beside the frame it lands on the snapshot
// and the cover, which pass it on to the box.
void clickAt(QWidget *box, const QPoint &pos)
{
    // pos is in the box's coordinates. Because the box spans the whole parent and the smallest
    // frame is 550 by 290, centred in 1000 by 700, points such as (3,3) or (5,5) lie well clear of
    // the frame.
    kywidgettest::windowMouse(QTest::MouseClick, box, Qt::LeftButton, pos);
}

// The parent every box covers.
struct MainWindow
{
    MainWindow()
    {
        // coversParentWithFadedSnapshot derives the centred frame position from this size:
        // (1000-600)/2 = 200 and (700-380)/2 = 160.
        window.resize(1000, 700);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        // The faded-pixel check in coversParentWithFadedSnapshot expects exactly this red,
        // (200,40,40), under the white cover.
        palette.setColor(QPalette::Window, QColor(200, 40, 40));
        window.setPalette(palette);
        window.show();
        // This only warns, so the tests still run if the window is never exposed.
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
    }
    QWidget window;
};

} // namespace

// QtTest runs each slot below with the rows from the slot of the same name ending in _data, when
// there is one.
class TestKyMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerFontSubstitutions(); }
    void question3Results_data();
    void question3Results();
    void questionResults();
    void nestedBoxIsRefused();
    void everyEndClearsShowing_data();
    void everyEndClearsShowing();
    void dismissing();
    void defaultButton();
    void buttonTexts();
    void coversParentWithFadedSnapshot();
    void sizeTypes();
    void wholeTextShows_data();
    void wholeTextShows();
    void pagedLayout();
    void copyPerPage();
    void copyMenu();

private:
    // Shared by every test as the parent that boxes cover; it lives as long as the test object
    // does.
    MainWindow main;
};

// answer is either a button's object name, passed to click, or a keyword that question3Results
// maps to a key, an outside click or closing the window. expected follows the rows: accept gives
// 0, reject gives 1 and the alternative gives 2.
void TestKyMessageBox::question3Results_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("rejectIsDefault");
    QTest::addColumn<int>("expected");

    QTest::newRow("accept button") << "acceptButton" << false << 0;
    QTest::newRow("alternative button") << "altButton" << false << 2;
    QTest::newRow("reject button") << "rejectButton" << false << 1;
    QTest::newRow("close button") << "closeButton" << false << 1;
    QTest::newRow("Escape") << "Escape" << false << 1;
    QTest::newRow("click beside the frame") << "outside" << false << 1;
    QTest::newRow("Return, accept default") << "Return" << false << 0;
    QTest::newRow("Return, reject default") << "Return" << true << 1;
    QTest::newRow("Enter, reject default") << "Enter" << true << 1;
    QTest::newRow("window closed") << "close" << false << 1;
    // The alternative after a reject does not linger: each answer is the last button's.
    QTest::newRow("alternative on a reject-default box") << "altButton" << true << 2;
}

void TestKyMessageBox::question3Results()
{
    QFETCH(QString, answer);
    QFETCH(bool, rejectIsDefault);
    QFETCH(int, expected);

    // answer is captured by value because the lambda runs later, inside question3's loop.
    whenBoxShows([answer](KyMessageBox *box) {
        if (answer == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == QLatin1String("Return"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Enter);
        else if (answer == QLatin1String("outside"))
            clickAt(box, QPoint(5, 5));
        else if (answer == QLatin1String("close"))
            box->close();
        else
            click(box, qPrintable(answer));
    });
    // This blocks until the scheduled answer ends the box. rejectIsDefault decides what Return and
    // Enter pick, as the Return rows show: 0 with an accept default, 1 with a reject default.
    const int result = KyMessageBox::question3(&main.window, QStringLiteral("Save"),
                                               QStringLiteral("Save the changes?"), QStringLiteral("Save"),
                                               QStringLiteral("Cancel"), QStringLiteral("Don't save"), 0,
                                               rejectIsDefault);
    QCOMPARE(result, expected);
}

void TestKyMessageBox::questionResults()
{
    whenBoxShows([](KyMessageBox *box) {
        // The title goes to titleLabel and the message is read back through text().
        QCOMPARE(box->text(), QStringLiteral("Clear all bands?"));
        QCOMPARE(box->findChild<KyLabel *>("titleLabel")->text(), QStringLiteral("Bands"));
        // A two-answer question keeps the alternative button hidden.
        QVERIFY(!button(box, "altButton")->isVisible());
        click(box, "acceptButton");
    });
    QVERIFY(KyMessageBox::question(&main.window, QStringLiteral("Bands"), QStringLiteral("Clear all bands?"),
                                   QStringLiteral("Yes"), QStringLiteral("No")));
    whenBoxShows([](KyMessageBox *box) { click(box, "rejectButton"); });
    // An empty title is accepted; rejecting makes question return false.
    QVERIFY(!KyMessageBox::question(&main.window, QString(), QStringLiteral("Rotate?"), QStringLiteral("Yes"),
                                    QStringLiteral("No")));

    // A picture and a caller's widget show on their own pages, in the largest frame.
    QPixmap picture(40, 30);
    picture.fill(Qt::green);
    whenBoxShows([](KyMessageBox *box) {
        auto *pages = box->findChild<QStackedWidget *>("stackedWidget");
        // Page 1 of stackedWidget holds the picture. kBoxSizes[2] is the 600 by 490 frame that
        // sizeTypes pins down.
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(box->findChild<QWidget *>("windowImage")->size(), KyMessageBox::kBoxSizes[2]);
        click(box, "acceptButton");
    });
    QVERIFY(KyMessageBox::pixmapQuestion(&main.window, QString(), picture, QStringLiteral("OK"),
                                         QStringLiteral("Cancel")));
    // The QPointer turns null once the box deletes the widget, which the final check relies on.
    QPointer<QWidget> content = new QWidget;
    whenBoxShows([content](KyMessageBox *box) {
        auto *pages = box->findChild<QStackedWidget *>("stackedWidget");
        QCOMPARE(pages->currentWidget(), content.data());
        QVERIFY(content->isVisible());
        click(box, "closeButton");
    });
    // The corner close button counts as a reject, so widgetQuestion returns false.
    QVERIFY(!KyMessageBox::widgetQuestion(&main.window, QString(), content, QStringLiteral("OK"),
                                          QStringLiteral("Cancel")));
    // The page went with the box.
    QVERIFY(!content);
}

void TestKyMessageBox::nestedBoxIsRefused()
{
    // Each of these starts at a value a refused box would not return, so the checks below prove
    // that the nested calls ran and returned.
    bool nestedQuestion = true;
    int nestedQuestion3 = -1;
    int nestedExec = -1;
    int nestedAfterwards = -1;
    whenBoxShows([&](KyMessageBox *outer) {
        // While the outer box runs, every other box returns at once without showing.
        nestedQuestion = KyMessageBox::question(outer, QString(), QStringLiteral("nested"),
                                                QStringLiteral("Yes"), QStringLiteral("No"));
        nestedQuestion3 = KyMessageBox::question3(outer, QString(), QStringLiteral("nested"),
                                                  QStringLiteral("Yes"), QStringLiteral("No"),
                                                  QStringLiteral("Other"));
        {
            // As the other tests show, the arguments are parent, size type, whether reject is the
            // default, and whether the box is dismissible.
            KyMessageBox direct(outer, 1, false, true);
            nestedExec = direct.exec();
            QVERIFY(!direct.isVisible());
        }
        // The refused boxes, now gone, did not clear the outer box's hold.
        KyMessageBox later(outer, 0, false, true);
        // The timer makes sure this exec ends even if the box did show; it is parented to later,
        // so it dies with it.
        QTimer::singleShot(500, &later, &QDialog::reject);
        nestedAfterwards = later.exec();
        // The outer box is still the active modal widget, so none of the nested boxes took its
        // place.
        QCOMPARE(QApplication::activeModalWidget(), outer);
        click(outer, "acceptButton");
    });
    QVERIFY(KyMessageBox::question(&main.window, QString(), QStringLiteral("outer"), QStringLiteral("Yes"),
                                   QStringLiteral("No")));
    // All four refused results are the reject results: false, 1 and 0.
    QCOMPARE(nestedQuestion, false);
    QCOMPARE(nestedQuestion3, 1);
    QCOMPARE(nestedExec, 0);
    QCOMPARE(nestedAfterwards, 0);

    // With the outer box gone, the next question shows again.
    whenBoxShows([](KyMessageBox *box) { click(box, "acceptButton"); });
    QVERIFY(KyMessageBox::question(&main.window, QString(), QStringLiteral("next"), QStringLiteral("Yes"),
                                   QStringLiteral("No")));
}

// expected follows QDialog result codes: accept gives 1, reject gives 0, done(7) gives 7, and a
// box that is hidden or destroyed while in its loop gives 0.
void TestKyMessageBox::everyEndClearsShowing_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("expected");

    QTest::newRow("accepted") << "accept" << 1;
    QTest::newRow("rejected") << "reject" << 0;
    QTest::newRow("done with a code") << "done" << 7;
    QTest::newRow("hidden") << "hide" << 0;
    QTest::newRow("destroyed in its loop") << "delete" << 0;
    QTest::newRow("destroyed later") << "deleteLater" << 0;
}

void TestKyMessageBox::everyEndClearsShowing()
{
    QFETCH(QString, end);
    QFETCH(int, expected);

    // Deleting through the QPointer on the later line covers every row: a box that is already
    // destroyed leaves it null, and deleting null does nothing.
    QPointer<KyMessageBox> box = new KyMessageBox(&main.window, 0, false, true);
    box->setButtonTexts(QStringLiteral("OK"), QStringLiteral("Cancel"), QString());
    // The box is answered here under the name shown, because box is the outer QPointer that the
    // delete rows empty.
    whenBoxShows([end](KyMessageBox *shown) {
        if (end == QLatin1String("accept"))
            shown->accept();
        else if (end == QLatin1String("reject"))
            shown->reject();
        else if (end == QLatin1String("done"))
            shown->done(7);
        else if (end == QLatin1String("hide"))
            shown->hide();
        else if (end == QLatin1String("delete"))
            delete shown;
        else if (end == QLatin1String("deleteLater"))
            shown->deleteLater();
    });
    QCOMPARE(box->exec(), expected);
    delete box;

    // One box's end, whichever way, never silences the next question.
    whenBoxShows([](KyMessageBox *next) { click(next, "acceptButton"); });
    // If any way of ending had left the box's showing hold set, this question would be refused at
    // once and return false, as nestedBoxIsRefused shows.
    QVERIFY(KyMessageBox::question(&main.window, QString(), QStringLiteral("next"), QStringLiteral("Yes"),
                                   QStringLiteral("No")));
}

void TestKyMessageBox::dismissing()
{
    // Escape on a box whose only button is the accept button clicks it: the box ends accepted.
    whenBoxShows([](KyMessageBox *box) {
        // An empty reject text hides both the reject button and the corner close button, the same
        // rule buttonTexts checks.
        QVERIFY(!button(box, "rejectButton")->isVisible());
        QVERIFY(!button(box, "closeButton")->isVisible());
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // This is true only because Escape clicked the accept button.
    QVERIFY(KyMessageBox::question(&main.window, QString(), QStringLiteral("Notice"), QStringLiteral("OK"),
                                   QString()));

    // No button at all: a click beside the frame accepts.
    KyMessageBox bare(&main.window, 0, false, true);
    bare.setButtonTexts(QString(), QString(), QString());
    whenBoxShows([](KyMessageBox *box) { clickAt(box, QPoint(3, 3)); });
    // The outside click on a box with no buttons ends it accepted, with result 1.
    QCOMPARE(bare.exec(), 1);

    // Not dismissible: Escape and a click beside the frame do nothing; a click in the frame is
    // no click beside it either.
    KyMessageBox fixed(&main.window, 0, false, false);
    fixed.setButtonTexts(QStringLiteral("OK"), QStringLiteral("Cancel"), QString());
    bool stillShown = false;
    // stillShown is read after Escape, an outside click and forceClose, with 400 ms for any close
    // to take effect, so true means none of the three ended the box.
    whenBoxShows([&stillShown](KyMessageBox *box) {
        QTest::keyClick(box, Qt::Key_Escape);
        clickAt(box, QPoint(3, 3));
        box->forceClose();
        QTest::qWait(400);
        stillShown = box->isVisible();
        // The reject button still works on a box that is not dismissible, so exec returns 0.
        click(box, "rejectButton");
    });
    QCOMPARE(fixed.exec(), 0);
    QVERIFY(stillShown);

    KyMessageBox framed(&main.window, 0, false, true);
    framed.setButtonTexts(QStringLiteral("OK"), QStringLiteral("Cancel"), QString());
    whenBoxShows([&stillShown](KyMessageBox *box) {
        QWidget *frame = box->findChild<QWidget *>("windowImage");
        // This point is 30 right of and 100 below the frame's corner, so it lies inside even the
        // smallest 550 by 290 frame, and in the box's coordinates.
        clickAt(box, frame->mapTo(box, QPoint(30, 100)));
        QTest::qWait(400);
        stillShown = box->isVisible();
        click(box, "acceptButton");
    });
    QCOMPARE(framed.exec(), 1);
    QVERIFY(stillShown);
}

void TestKyMessageBox::defaultButton()
{
    // The default button is drawn blue, the other white.
    KyMessageBox plain(&main.window, 0, false, true);
    // The third constructor argument swaps the colours: false makes accept blue, and true makes
    // reject blue.
    QCOMPARE(button(&plain, "acceptButton")->type(), KyButton::kType_Blue);
    QCOMPARE(button(&plain, "rejectButton")->type(), KyButton::kType_White);
    KyMessageBox rejecting(&main.window, 0, true, true);
    QCOMPARE(button(&rejecting, "acceptButton")->type(), KyButton::kType_White);
    QCOMPARE(button(&rejecting, "rejectButton")->type(), KyButton::kType_Blue);

    // Return on the paged row clicks its close button.
    KyMessageBox paged(&main.window, 2, false, true);
    paged.setButtonTexts(QStringLiteral("Close"), QStringLiteral("Close"), QString());
    paged.setPageCount(2);
    whenBoxShows([](KyMessageBox *box) {
        QVERIFY(button(box, "acceptButton2")->isVisible());
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(paged.exec(), 1);
}

void TestKyMessageBox::buttonTexts()
{
    KyMessageBox box(&main.window, 0, false, true);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Until the texts are set only the alternative button shows, with the form's text.
    QVERIFY(!button(&box, "acceptButton")->isVisible());
    QVERIFY(!button(&box, "rejectButton")->isVisible());
    QVERIFY(!button(&box, "closeButton")->isVisible());
    QVERIFY(button(&box, "altButton")->isVisible());
    QCOMPARE(button(&box, "altButton")->text(), QStringLiteral("Don't save"));

    // Once all three texts are set, all four buttons show. acceptButton2 mirrors the accept text,
    // and the corner close button has no text.
    box.setButtonTexts(QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Discard"));
    QCOMPARE(button(&box, "acceptButton")->text(), QStringLiteral("Save"));
    QCOMPARE(button(&box, "acceptButton2")->text(), QStringLiteral("Save"));
    QCOMPARE(button(&box, "rejectButton")->text(), QStringLiteral("Cancel"));
    QCOMPARE(button(&box, "altButton")->text(), QStringLiteral("Discard"));
    QCOMPARE(button(&box, "closeButton")->text(), QString());
    for (const char *name : {"acceptButton", "rejectButton", "closeButton", "altButton"})
        QVERIFY2(button(&box, name)->isVisible(), name);

    // An empty reject text hides the reject button and the close button in the corner.
    box.setButtonTexts(QStringLiteral("OK"), QString(), QString());
    // An empty alternative text hides the alternative button as well.
    QVERIFY(button(&box, "acceptButton")->isVisible());
    QVERIFY(!button(&box, "rejectButton")->isVisible());
    QVERIFY(!button(&box, "closeButton")->isVisible());
    QVERIFY(!button(&box, "altButton")->isVisible());
}

void TestKyMessageBox::coversParentWithFadedSnapshot()
{
    // Size type 1 gives a 600 by 380 frame, while the box itself is fixed to the parent's whole
    // size.
    KyMessageBox box(&main.window, 1, false, true);
    box.setTitle(QStringLiteral("Title"));
    box.setText(QStringLiteral("Text"));
    box.setButtonTexts(QStringLiteral("OK"), QString(), QString());
    QCOMPARE(box.size(), main.window.size());
    QCOMPARE(box.minimumSize(), main.window.size());
    QCOMPARE(box.maximumSize(), main.window.size());
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);

    const QImage picture = kywidgettest::grabShown(&box);
    // The box sits over the parent's top-left corner in global coordinates.
    QCOMPARE(box.pos(), main.window.mapToGlobal(QPoint(0, 0)));
    // Beside the frame: the parent's colour under the cover of white at 199 of 255.
    const auto faded = [](int c) { return c + (255 - c) * 199 / 255; };
    const QRgb beside = picture.pixel(30, 30);
    QVERIFY2(std::abs(qRed(beside) - faded(200)) <= 2 && std::abs(qGreen(beside) - faded(40)) <= 2
                 && std::abs(qBlue(beside) - faded(40)) <= 2,
             qPrintable(QString::number(beside, 16)));
    // The frame is centred and drawn over the snapshot.
    QWidget *frame = box.findChild<QWidget *>("windowImage");
    QCOMPARE(frame->size(), KyMessageBox::kBoxSizes[1]);
    const QPoint frameAt = frame->mapTo(&box, QPoint(0, 0));
    QVERIFY(std::abs(frameAt.x() - (1000 - 600) / 2) <= 1);
    QVERIFY(std::abs(frameAt.y() - (700 - 380) / 2) <= 1);
    // A point 300 right of and 200 below the frame's corner must differ from the faded colour, so
    // the frame is drawn over the snapshot.
    QVERIFY(picture.pixel(frameAt + QPoint(300, 200)) != beside);
}

void TestKyMessageBox::sizeTypes()
{
    // Without a parent the box keeps the form's size and shows no snapshot.
    KyMessageBox box(nullptr, 0, false, true);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // With no parent, the box keeps the form's 800 by 600 size.
    QCOMPARE(box.size(), QSize(800, 600));
    QWidget *frame = box.findChild<QWidget *>("windowImage");
    // The loop ends back at 0 to check that the frame shrinks as well as grows; equal minimum and
    // maximum sizes mean each size is fixed.
    for (int type : {0, 1, 2, 0}) {
        box.setSizeType(type);
        QCOMPARE(frame->size(), KyMessageBox::kBoxSizes[type]);
        QCOMPARE(frame->minimumSize(), KyMessageBox::kBoxSizes[type]);
        QCOMPARE(frame->maximumSize(), KyMessageBox::kBoxSizes[type]);
    }
    QCOMPARE(KyMessageBox::kBoxSizes[0], QSize(550, 290));
    QCOMPARE(KyMessageBox::kBoxSizes[1], QSize(600, 380));
    QCOMPARE(KyMessageBox::kBoxSizes[2], QSize(600, 490));
}

void TestKyMessageBox::wholeTextShows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sizeType");
    QTest::addColumn<bool>("scrolls");

    QStringList unread;
    // Forty path lines: the first eight fit the middle frame, and all forty overflow the small
    // one.
    for (int i = 1; i <= 40; ++i)
        unread << QStringLiteral("/media/usb0/Captures/Run 7/Blot %1_Ch.tif").arg(i);
    const QString unreadText = QStringLiteral("The capture was opened without these files, which could not be read:\n");
    QTest::newRow("short") << "Clear all bands?" << 0 << false;
    QTest::newRow("lock failure")
        << "The capture was not saved: its lock file /media/usb0/Captures/2026-12-12 Western blot run 3/.ky-lock "
           "cannot be used. You have no permission to use it.\nNothing was changed. Please ask your administrator "
           "to mend it, then save again."
        << 0 << false;
    QTest::newRow("unfinished save")
        << "The capture holds a save that was cut off and could not be completed, so its files may come from two "
           "saves. It is not saved, so that the mix is not made permanent. Please make sure its folder can be "
           "written, then open the capture again."
        << 0 << false;
    // The unbroken word is 26 characters repeated 12 times, 312 in all, with no space to wrap at.
    QTest::newRow("long unbroken path")
        << "Failed to open /media/usb0/" + QStringLiteral("a_rather_long_folder_name_").repeated(12) + "end." << 0
        << false;
    QTest::newRow("many lines, middle frame") << unreadText + unread.mid(0, 8).join(QLatin1Char('\n')) << 1 << false;
    QTest::newRow("more lines than the window holds") << unreadText + unread.join(QLatin1Char('\n')) << 0 << true;
}

// Every line of a text shows: the frame grows to hold it, and a text taller than the box leaves
// room for scrolls inside a frame that stays in the box.
void TestKyMessageBox::wholeTextShows()
{
    QFETCH(QString, text);
    QFETCH(int, sizeType);
    QFETCH(bool, scrolls);

    KyMessageBox box(&main.window, sizeType, false, true);
    box.setTitle(QStringLiteral("Error"));
    box.setText(text);
    box.setButtonTexts(QStringLiteral("OK"), QString(), QString());
    // This picture serves the rows that do not scroll; the scrolling row grabs again after moving
    // to the end.
    QImage picture = kywidgettest::grabShown(&box);
    auto *edit = box.findChild<KyTextEdit *>("messageLabel");
    QWidget *frame = box.findChild<QWidget *>("windowImage");
    QWidget *viewport = edit->viewport();
    QScrollBar *bar = edit->verticalScrollBar();
    // onBox maps a rect from a widget's coordinates to the box's, keeping its size.
    const auto onBox = [&box](const QWidget *widget, const QRect &rect) {
        return QRect(widget->mapTo(&box, rect.topLeft()), rect.size());
    };

    // The frame keeps its width, is never smaller than its size type, and stays in the box with
    // the text and the button inside it.
    const QRect frameRect = onBox(frame, frame->rect());
    QCOMPARE(frame->width(), KyMessageBox::kBoxSizes[sizeType].width());
    QVERIFY(frame->height() >= KyMessageBox::kBoxSizes[sizeType].height());
    QVERIFY(box.rect().contains(frameRect));
    QVERIFY(frameRect.contains(onBox(edit, edit->rect())));
    KyButton *ok = button(&box, "acceptButton");
    QVERIFY(frameRect.contains(onBox(ok, ok->rect())));
    // A text that fits keeps the frame of its size type.
    if (QTest::currentDataTag() == QLatin1String("short"))
        QCOMPARE(frame->size(), KyMessageBox::kBoxSizes[sizeType]);

    QTextDocument *document = edit->document();
    QCOMPARE(bar->isVisible(), scrolls);
    if (scrolls) {
        // Scrolls to the end and grabs again, so that the last line is in view in the picture that
        // is checked.
        bar->setValue(bar->maximum());
        picture = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    } else {
        // Without scrolling, the whole document must fit the viewport's height.
        QVERIFY2(document->size().height() <= viewport->height(),
                 qPrintable(QStringLiteral("text %1 high, shown %2").arg(document->size().height()).arg(viewport->height())));
    }

    // The last line lies in the shown part and its words are drawn there.
    const QTextBlock last = document->lastBlock();
    // This is the last visual line of the last block, which can be one of several lines once the
    // block wraps.
    const QTextLine line = last.layout()->lineAt(last.layout()->lineCount() - 1);
    // naturalTextRect is in the block's layout coordinates; adding the block's place in the
    // document and subtracting the scroll value gives viewport coordinates.
    const QRect lineRect = line.naturalTextRect()
                               .translated(document->documentLayout()->blockBoundingRect(last).topLeft())
                               .translated(0, -bar->value())
                               .toAlignedRect();
    QVERIFY2(viewport->rect().contains(lineRect),
             qPrintable(QStringLiteral("last line at %1..%2, shown to %3")
                            .arg(lineRect.top())
                            .arg(lineRect.bottom())
                            .arg(viewport->height())));
    const QRect drawn = onBox(viewport, lineRect);
    // Counts pixels darker than grey 100 within the line's rect. More than a quarter of the line's
    // width must be dark; for example, a 400-pixel line needs over 100 such pixels, which shows
    // its words were painted.
    int dark = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
    QVERIFY2(dark > lineRect.width() / 4, qPrintable(QString::number(dark)));
}

void TestKyMessageBox::pagedLayout()
{
    KyMessageBox box(&main.window, 2, false, true);
    box.setButtonTexts(QStringLiteral("Close"), QStringLiteral("Close"), QString());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The spy is made before setPageCount, so it records the first pageChanged too.
    QSignalSpy pages(&box, &KyMessageBox::pageChanged);
    auto *label = box.findChild<KyLabel *>("pageLabel");
    KyButton *previous = button(&box, "prevPageButton");
    KyButton *next = button(&box, "nextPageButton");

    // One page: no counter and no arrows.
    box.setPageCount(1);
    // With one page, the bottom row switches to page 1 of its stack.
    QCOMPARE(box.findChild<QStackedWidget *>("bottomStackedWidget")->currentIndex(), 1);
    QCOMPARE(label->text(), QString());
    QVERIFY(!previous->isVisible() && !next->isVisible());
    // setPageCount(1) emits pageChanged once, with page 1.
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.last().first().toInt(), 1);

    // Setting three pages emits page 1 again even though the page does not change, which gives the
    // second 1 in the final list.
    box.setPageCount(3);
    QCOMPARE(box.currentPage(), 1);
    QCOMPARE(label->text(), QStringLiteral("1/3"));
    QVERIFY(previous->isVisible() && next->isVisible());
    QVERIFY(!previous->isEnabled());
    QVERIFY(next->isEnabled());

    // Arrows are clicked through the window like any button; the previous arrow is disabled on the
    // first page and the next arrow on the last.
    kywidgettest::windowMouse(QTest::MouseClick, next, Qt::LeftButton, next->rect().center());
    QCOMPARE(label->text(), QStringLiteral("2/3"));
    QVERIFY(previous->isEnabled() && next->isEnabled());
    kywidgettest::windowMouse(QTest::MouseClick, next, Qt::LeftButton, next->rect().center());
    QCOMPARE(label->text(), QStringLiteral("3/3"));
    QCOMPARE(box.currentPage(), 3);
    QVERIFY(previous->isEnabled());
    QVERIFY(!next->isEnabled());
    // A disabled arrow does nothing.
    kywidgettest::windowMouse(QTest::MouseClick, next, Qt::LeftButton, next->rect().center());
    // The click on the disabled arrow emitted nothing, so the final list has no second 3.
    QCOMPARE(box.currentPage(), 3);
    kywidgettest::windowMouse(QTest::MouseClick, previous, Qt::LeftButton, previous->rect().center());
    QCOMPARE(label->text(), QStringLiteral("2/3"));

    QList<int> seen;
    for (const QList<QVariant> &signal : pages)
        seen << signal.first().toInt();
    // The signals, in order: 1 from one page, 1 from three pages, then 2, 3 and back to 2 from the
    // arrows.
    QCOMPARE(seen, (QList<int>{1, 1, 2, 3, 2}));
}

void TestKyMessageBox::copyPerPage()
{
    const QString kept = QStringLiteral("kept");
    KyMessageBox box(&main.window, 2, false, true);
    // copy is the signal checked for the caller's-widget page; text and picture pages go to the
    // clipboard instead.
    QSignalSpy copied(&box, &KyMessageBox::copy);

    // Off: the copy key does nothing.
    box.setText(QStringLiteral("plain"));
    // The clipboard is seeded with a known text, so a copy that does nothing shows as that text
    // staying.
    QApplication::clipboard()->setText(kept);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), kept);

    box.setCopyEnabled(true);
    QVERIFY(box.isCopyEnabled());
    // Text page: the plain text, not the rich text.
    box.setHtml(QStringLiteral("<p>Lane <b>3</b> of 8</p>"));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Lane 3 of 8"));

    // Picture page: the picture.
    QPixmap picture(30, 20);
    picture.fill(Qt::magenta);
    // setPixmap switches to the picture page, and the same key then puts an image on the
    // clipboard.
    box.setPixmap(picture);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    const QImage onClipboard = QApplication::clipboard()->image();
    QCOMPARE(onClipboard.size(), QSize(30, 20));
    QCOMPARE(onClipboard.pixel(5, 5), QColor(Qt::magenta).rgb());
    // Neither the text copy nor the picture copy emitted copy.
    QCOMPARE(copied.count(), 0);

    // A caller's page: only the signal, the clipboard stays.
    auto *table = new QWidget;
    box.setWidget(table);
    QApplication::clipboard()->setText(kept);
    // copyContents does what the key does, here without a key event.
    box.copyContents();
    QCOMPARE(copied.count(), 1);
    QCOMPARE(QApplication::clipboard()->text(), kept);
    // Taken out again, the widget is not deleted.
    box.removeWidget(table);
    QCOMPARE(box.findChild<QStackedWidget *>("stackedWidget")->indexOf(table), -1);
    delete table;

    // An empty picture leaves the clipboard alone.
    box.setPixmap(QPixmap());
    box.copyContents();
    QCOMPARE(QApplication::clipboard()->text(), kept);
}

void TestKyMessageBox::copyMenu()
{
    KyMessageBox box(&main.window, 0, false, true);
    box.setText(QStringLiteral("from the menu"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // A mouse context-menu event at (5,5) in the box, with the matching global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box.mapToGlobal(QPoint(5, 5)));

    // Off: no menu.
    QPointer<QMenu> menu;
    // If a menu opened, its loop would run this timer while sendEvent blocks; with no menu, the
    // timer fires during the wait below and finds no popup.
    QTimer::singleShot(0, [&menu] { menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()); });
    QApplication::sendEvent(&box, &event);
    QTest::qWait(20);
    QVERIFY(!menu);

    box.setCopyEnabled(true);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    QStringList entries;
    // Records the menu's entries, then Down selects the first entry and Return triggers it, which
    // also closes the menu and lets sendEvent return.
    QTimer::singleShot(0, [&entries] {
        auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!shown)
            return;
        for (QAction *action : shown->actions())
            entries << action->text();
        QTest::keyClick(shown, Qt::Key_Down);
        QTest::keyClick(shown, Qt::Key_Return);
    });
    QApplication::sendEvent(&box, &event);
    // The menu has exactly one entry, and it copies the text page's plain text.
    QCOMPARE(entries, QStringList{QStringLiteral("Copy")});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("from the menu"));
}

KY_TEST_MAIN_WITH(QApplication, TestKyMessageBox)
#include "tst_kymessagebox.moc"
