#pragma once
// Where a window opens, and the busy cursor: shared by every window of the
// client.
class QWidget;

namespace corvane::widgets {

// Moves the window to the middle of the screen it is on (or the primary one).
void centreOnScreen(QWidget* window);
// Moves the window to the middle of another window (of the screen when null).
void centreOnWindow(QWidget* window, const QWidget* over);

// Shows the busy cursor while it lives.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace corvane::widgets
