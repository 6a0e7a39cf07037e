#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kytest {

// A widget's place in its window.
inline QRect areaInWindow(QWidget *inWidget)
{
    return QRect(inWidget->mapTo(inWidget->window(), QPoint(0, 0)), inWidget->size());
}

// The pixels a widget shows a person: its part of the window's backing store, which only paint
// events fill. The offscreen platform hands out the backing store itself; under X the window's
// pixels are read, so keep the window uncovered. A null image when they cannot be read.
inline QImage shownPixels(QWidget *inWidget)
{
    QWidget *top = inWidget->window();
    const QWindow *handle = top->windowHandle();
    QScreen *screen = handle ? handle->screen() : nullptr;
    if (!screen || !top->isVisible())
        return QImage();
    const QRect area = areaInWindow(inWidget);
    return screen->grabWindow(top->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels of a widget show otherwise than the widget would be drawn now: 0 when what it
// shows is up to date, -1 when the window's pixels cannot be read. QWidget::grab() draws every
// widget anew, so a grab alone shows a change whether or not anything asked for the widget to be
// drawn again: it proves nothing about the screen. The events posted so far are handled first, and
// those they post in turn: a chart whose scene has changes pending would otherwise take them into
// the grab and never ask to be painted again, a stale screen of the check's own making. The paints
// themselves wait for the window's next frame, so a view asked to be drawn again still counts as
// stale until it is: poll, as QTRY_COMPARE does.
inline qint64 stalePixels(QWidget *inWidget)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    const QImage shown = shownPixels(inWidget);
    const QImage afresh =
        inWidget->window()->grab(areaInWindow(inWidget)).toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.isNull() || shown.size() != afresh.size())
        return -1;
    qint64 differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(afresh.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            differing += a[x] != b[x];
    }
    return differing;
}

} // namespace kytest
