/*
 * Centres windows over another visible window or on a screen's available area, and holds the wait
 * cursor while a WaitCursor lives.
 */
#include "client/widgets/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvane::widgets {

void centreOnScreen(QWidget* window)
{
    centreOnWindow(window, nullptr);
}

void centreOnWindow(QWidget* window, const QWidget* over)
{
    QRect area;
    // A null or hidden window to centre over falls back to the screen.
    if (over && over->isVisible()) {
        area = over->frameGeometry();
    } else {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect frame = window->frameGeometry();
    // Before the first show the frame can be smaller than the widget, so the widget size is used
    // instead.
    if (frame.width() < window->width())
        frame.setSize(window->size());
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    // Restores one override cursor, so nested WaitCursors unwind in order.
    QApplication::restoreOverrideCursor();
}

} // namespace corvane::widgets
