/*
 * Runs the program's modal question box. The static questions build a dismissible box on the stack
 * through ask(), fill its page, set the button texts and run exec(). exec() lets only one box at a
 * time into its modal loop through the shared sShowing flag, which a guard object or the
 * destructor always clears. fitFrame() sizes the centred frame after each content change and again
 * just before the loop. Button slots, keys and clicks beside the frame end the loop through
 * accept(), reject() or forceClose(), with mAltPressed telling the alternative button apart from a
 * plain rejection.
 */
#include "widgets/kymessagebox.h"

#include "ui_kymessagebox.h"
#include "widgets/copymenu.h"
#include "widgets/kylistviewstyle.h"
#include "widgets/kyskin.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

const QSize KyMessageBox::kBoxSizes[3] = {QSize(550, 290), QSize(600, 380), QSize(600, 490)};

// Shared by every box: true from the moment one box's exec() starts until that box clears it.
bool KyMessageBox::sShowing = false;

namespace {

bool isReturn(const QKeyEvent *event)
{
    // Both the main Return key and the keypad Enter count.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

KyMessageBox::KyMessageBox(QWidget *parent, int sizeType, bool rejectIsDefault, bool dismissible)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::CustomizeWindowHint),
      ui(new Ui::KyMessageBox),
      mAltPressed(false),
      mCurrentPage(1),
      mPageCount(1),
      mSizeType(sizeType),
      mDismissible(dismissible),
      mCopyEnabled(false),
      mRejectIsDefault(rejectIsDefault)
{
    ui->setupUi(this);
    if (parent) {
        // The box covers the parent and shows it, faded, behind the frame.
        move(parent->mapToGlobal(QPoint(0, 0)));
        setFixedSize(parent->size());
        ui->behindImage->setMPixmap(parent->grab());
    }
    ui->bottomStackedWidget->setCurrentIndex(0);
    const QString folder = QStringLiteral(":/KYParts/Resources/");
    ui->closeButton->setBackground({KySkin::image(folder + QLatin1String("btn_close.png")),
                                    KySkin::image(folder + QLatin1String("btn_close_pressed.png"))},
                                   5, 5, 5, 5);
    // The button texts show them again.
    ui->acceptButton->hide();
    ui->rejectButton->hide();
    ui->closeButton->hide();
    // The default button is the blue one.
    ui->acceptButton->setType(rejectIsDefault ? KyButton::kType_White : KyButton::kType_Blue);
    ui->rejectButton->setType(rejectIsDefault ? KyButton::kType_Blue : KyButton::kType_White);
    // A text too long for the box scrolls on the lists' bar.
    ui->messageLabel->verticalScrollBar()->setStyle(new KyListViewStyle(0, ui->messageLabel->verticalScrollBar()));
    // Applies the starting frame size to the empty text page; a later setText or setPixmap sizes
    // it again.
    setSizeType(mSizeType);
}

KyMessageBox::~KyMessageBox()
{
    // A box destroyed inside its modal loop must not leave every later question refused.
    if (mHoldsShowing) {
        mHoldsShowing = false;
        sShowing = false;
    }
    delete ui;
}

int KyMessageBox::ask(QWidget *parent, int sizeType, bool rejectIsDefault, const QString &title,
                      const std::function<void(KyMessageBox &)> &content, const QString &acceptText,
                      const QString &rejectText, const QString &alternativeText, bool *altPressed)
{
    KyMessageBox box(parent, sizeType, rejectIsDefault, true);
    box.setTitle(title);
    // The content goes in before the buttons and the loop; exec() sizes the frame once more after
    // covering the parent.
    content(box);
    box.setButtonTexts(acceptText, rejectText, alternativeText);
    const int result = box.exec();
    // Read after the loop ends, before the stack box and any page widget it took are destroyed on
    // return.
    if (altPressed)
        *altPressed = box.isAltPressed();
    return result;
}

bool KyMessageBox::question(QWidget *parent, const QString &title, const QString &text,
                            const QString &acceptText, const QString &rejectText, int sizeType,
                            bool rejectIsDefault)
{
    return ask(parent, sizeType, rejectIsDefault, title, [&text](KyMessageBox &box) { box.setText(text); },
               acceptText, rejectText, QString(), nullptr) == 1;
}

int KyMessageBox::question3(QWidget *parent, const QString &title, const QString &text,
                            const QString &acceptText, const QString &rejectText,
                            const QString &alternativeText, int sizeType, bool rejectIsDefault)
{
    bool altPressed = false;
    // exec gives 1 for accept, which maps to 0 here. A rejection, including the 0 returned when
    // another box is showing, maps to 2 if the alternative button ended it and to 1 otherwise.
    if (ask(parent, sizeType, rejectIsDefault, title, [&text](KyMessageBox &box) { box.setText(text); },
            acceptText, rejectText, alternativeText, &altPressed) != 0)
        return 0;
    return altPressed ? 2 : 1;
}

bool KyMessageBox::pixmapQuestion(QWidget *parent, const QString &title, const QPixmap &picture,
                                  const QString &acceptText, const QString &rejectText,
                                  bool rejectIsDefault)
{
    return ask(parent, 2, rejectIsDefault, title, [&picture](KyMessageBox &box) { box.setPixmap(picture); },
               acceptText, rejectText, QString(), nullptr) == 1;
}

bool KyMessageBox::widgetQuestion(QWidget *parent, const QString &title, QWidget *content,
                                  const QString &acceptText, const QString &rejectText,
                                  bool rejectIsDefault)
{
    return ask(parent, 2, rejectIsDefault, title, [content](KyMessageBox &box) { box.setWidget(content); },
               acceptText, rejectText, QString(), nullptr) == 1;
}

void KyMessageBox::setTitle(const QString &title)
{
    ui->titleLabel->setText(title);
}

void KyMessageBox::setText(const QString &text)
{
    ui->messageLabel->setPlainText(text);
    ui->stackedWidget->setCurrentIndex(0);
    fitFrame();
}

void KyMessageBox::setHtml(const QString &html)
{
    ui->messageLabel->setHtml(html);
    ui->stackedWidget->setCurrentIndex(0);
    fitFrame();
}

QString KyMessageBox::text() const
{
    return ui->messageLabel->toPlainText();
}

void KyMessageBox::setPixmap(const QPixmap &picture)
{
    ui->imageLabel->setPixmap(picture);
    ui->stackedWidget->setCurrentIndex(1);
    fitFrame();
}

void KyMessageBox::setWidget(QWidget *widget)
{
    ui->stackedWidget->addWidget(widget);
    ui->stackedWidget->setCurrentWidget(widget);
    fitFrame();
}

void KyMessageBox::removeWidget(QWidget *widget)
{
    ui->stackedWidget->removeWidget(widget);
    fitFrame();
}

void KyMessageBox::setButtonTexts(const QString &acceptText, const QString &rejectText,
                                  const QString &alternativeText)
{
    // acceptButton2 belongs to the paged button row, so it gets the same text and visibility as
    // acceptButton.
    if (acceptText.isEmpty()) {
        ui->acceptButton->hide();
        ui->acceptButton2->hide();
    } else {
        ui->acceptButton->setText(acceptText);
        ui->acceptButton2->setText(acceptText);
        ui->acceptButton->show();
        ui->acceptButton2->show();
    }
    if (rejectText.isEmpty()) {
        ui->rejectButton->hide();
        ui->closeButton->hide();
    } else {
        // The close button keeps its image and shows no text.
        ui->rejectButton->setText(rejectText);
        ui->rejectButton->show();
        ui->closeButton->show();
    }
    if (alternativeText.isEmpty()) {
        ui->altButton->hide();
    } else {
        ui->altButton->setText(alternativeText);
        ui->altButton->show();
    }
}

void KyMessageBox::setPageCount(int count)
{
    ui->bottomStackedWidget->setCurrentIndex(1);
    // The count is not checked; below 2, setPage hides the page label and both arrows.
    mPageCount = count;
    setPage(1);
}

void KyMessageBox::setPage(int page)
{
    // The page is not clamped; the arrow slots keep it within 1..count. Example: page 2 of 5 shows
    // "2/5" with both arrows enabled.
    mCurrentPage = page;
    if (mPageCount < 2) {
        ui->pageLabel->clear();
        ui->prevPageButton->hide();
        ui->nextPageButton->hide();
    } else {
        ui->pageLabel->setText(QStringLiteral("%1/%2").arg(mCurrentPage).arg(mPageCount));
        ui->prevPageButton->show();
        ui->nextPageButton->show();
        ui->prevPageButton->setEnabled(mCurrentPage > 1);
        ui->nextPageButton->setEnabled(mCurrentPage < mPageCount);
    }
    emit pageChanged(mCurrentPage);
}

void KyMessageBox::setSizeType(int sizeType)
{
    // An out-of-range type is still stored, but fitFrame then leaves the frame as it is.
    mSizeType = sizeType;
    if (sizeType < 0 || sizeType > 2)
        return;
    fitFrame();
}

void KyMessageBox::fitFrame()
{
    if (mSizeType < 0 || mSizeType > 2)
        return;
    // The frame starts at the table size, e.g. 550x290 for type 0, and only the text page can make
    // it taller.
    QSize frame = kBoxSizes[mSizeType];
    KyTextEdit *text = ui->messageLabel;
    // The height limit and the scroll bar are reset so the layout can be measured from scratch on
    // every call.
    text->setMinimumHeight(0);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (ui->stackedWidget->currentIndex() == 0) {
        // The text is laid out at the width the frame gives it, not at the width the edit has now:
        // a box not shown yet has not laid out its frame.
        const QMargins frameMargins = ui->verticalLayout_3->contentsMargins();
        const QMargins pageMargins = ui->verticalLayout_4->contentsMargins();
        text->ensurePolished();
        const int width = frame.width() - frameMargins.left() - frameMargins.right() - pageMargins.left()
                          - pageMargins.right() - 2 * text->frameWidth();
        QTextDocument *document = text->document();
        document->setTextWidth(width);
        // The document height is rounded up, and the edit's frame is added at the top and bottom.
        const int needed = int(std::ceil(document->size().height())) + 2 * text->frameWidth();
        // What the rest of the frame takes, read from its layout with the text at that height.
        text->setMinimumHeight(needed);
        ui->textPage->updateGeometry();
        ui->stackedWidget->updateGeometry();
        ui->verticalLayout_4->invalidate();
        ui->verticalLayout_3->invalidate();
        const int wanted = ui->verticalLayout_3->minimumSize().height();
        // The box keeps the margin around the frame that its layout asks for.
        ui->horizontalLayout->invalidate();
        ui->verticalLayout_2->invalidate();
        // The most height the frame may take: the box height minus what the rest of the outer
        // layout needs. The frame's own current minimum is added back because that layout minimum
        // already counts it.
        const int room = height() - ui->verticalLayout_2->minimumSize().height() + ui->windowImage->minimumHeight();
        if (wanted > frame.height()) {
            // Example: type 0 gives 290; if wanted is 400 and room is 350, the frame becomes 350,
            // and the 50-pixel excess is taken from the text, which then scrolls.
            frame.setHeight(std::max(frame.height(), std::min(wanted, room)));
            if (wanted > frame.height()) {
                // Shrinking the text by the overflow makes the layout's minimum match the frame
                // height exactly.
                text->setMinimumHeight(needed - (wanted - frame.height()));
                text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }
        } else {
            text->setMinimumHeight(0);
        }
    }
    // Minimum, maximum and resize together pin the frame to exactly this size.
    ui->windowImage->setMinimumSize(frame);
    ui->windowImage->setMaximumSize(frame);
    ui->windowImage->resize(frame);
}

int KyMessageBox::exec()
{
    // The second box returns at once, without showing, and its result reads as a rejection.
    if (sShowing)
        return 0;
    sShowing = true;
    mHoldsShowing = true;
    // Cleared so a result from an earlier run of the same box cannot leak into this one.
    mAltPressed = false;
    // Whatever ends the loop (a button, done(), hiding, the box's destruction, an exception),
    // the flag is cleared: by the box if it is still there, else by its destructor.
    struct Release
    {
        QPointer<KyMessageBox> box;
        ~Release()
        {
            if (box && box->mHoldsShowing) {
                box->mHoldsShowing = false;
                sShowing = false;
            }
        }
    } release{this};
    // The box is sized to its parent again, since the parent may have moved or resized since
    // construction.
    if (QWidget *parent = parentWidget()) {
        move(parent->mapToGlobal(QPoint(0, 0)));
        setFixedSize(parent->size());
    }
    // Run after setFixedSize, because the room fitFrame computes depends on the box's height.
    fitFrame();
    return QDialog::exec();
}

void KyMessageBox::copyContents()
{
    // Pages 0 and 1 are the built-in text and picture pages; pages added by setWidget come after
    // them.
    switch (ui->stackedWidget->currentIndex()) {
    case 0:
        QGuiApplication::clipboard()->setText(ui->messageLabel->toPlainText(), QClipboard::Clipboard);
        break;
    case 1: {
        // No picture: the clipboard keeps what it holds.
        const QPixmap picture = ui->imageLabel->pixmap();
        if (!picture.isNull())
            QGuiApplication::clipboard()->setPixmap(picture, QClipboard::Clipboard);
        break;
    }
    default:
        // A caller's page: its owner copies it.
        emit copy();
        break;
    }
}

void KyMessageBox::forceClose()
{
    if (!mDismissible)
        return;
    // The first visible one in this order is clicked, so a dismissal rejects when a reject button
    // is shown and accepts otherwise.
    for (KyButton *button : {ui->rejectButton, ui->acceptButton, ui->acceptButton2}) {
        if (button->isVisible()) {
            button->animateClick();
            return;
        }
    }
    // With none of these buttons visible, the box still closes, as accepted.
    accept();
}

void KyMessageBox::on_acceptButton_clicked()
{
    accept();
}

void KyMessageBox::on_acceptButton2_clicked()
{
    accept();
}

void KyMessageBox::on_rejectButton_clicked()
{
    // Cleared so a rejection via close, Escape or a click outside never reads as the alternative
    // choice.
    mAltPressed = false;
    reject();
}

void KyMessageBox::on_altButton_clicked()
{
    mAltPressed = true;
    reject();
}

void KyMessageBox::on_closeButton_clicked()
{
    on_rejectButton_clicked();
}

void KyMessageBox::on_prevPageButton_clicked()
{
    if (mCurrentPage != 1)
        setPage(mCurrentPage - 1);
}

void KyMessageBox::on_nextPageButton_clicked()
{
    if (mCurrentPage != mPageCount)
        setPage(mCurrentPage + 1);
}

void KyMessageBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (mDismissible) {
        // The frame's rectangle in the box's coordinates; a release anywhere else, over the faded
        // snapshot, dismisses the box.
        const QRect frame(ui->windowImage->mapTo(this, QPoint(0, 0)), ui->windowImage->size());
        if (!frame.contains(event->position().toPoint()))
            forceClose();
    }
    QWidget::mouseReleaseEvent(event);
}

void KyMessageBox::keyPressEvent(QKeyEvent *event)
{
    // Copy is checked before any button handling so the copy shortcut is never taken as anything
    // else.
    if (mCopyEnabled && event->matches(QKeySequence::Copy)) {
        copyContents();
        event->accept();
        return;
    }
    // Return goes to the blue default button if it is shown.
    KyButton *defaultButton = mRejectIsDefault ? ui->rejectButton : ui->acceptButton;
    if (defaultButton->isVisible() && isReturn(event)) {
        defaultButton->animateClick();
        return;
    }
    // Otherwise, Return goes to the paged row's accept button.
    if (ui->acceptButton2->isVisible() && isReturn(event)) {
        ui->acceptButton2->animateClick();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        forceClose();
        return;
    }
    // The plain widget handling: the dialog's own would reject on Escape and click on Return.
    QWidget::keyPressEvent(event);
}

void KyMessageBox::contextMenuEvent(QContextMenuEvent *event)
{
    if (!mCopyEnabled) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // Nothing is copied unless runCopyMenu reports the Copy entry was chosen.
    if (runCopyMenu(this, tr("Copy"), event->globalPos()))
        copyContents();
}
