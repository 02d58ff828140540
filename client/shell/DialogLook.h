#pragma once
// Small pieces shared by the shell's windows: the banner at the top of the
// login and sign-up dialogs, centring, and the hourglass cursor.
#include <QString>

class QLabel;
class QWidget;

namespace corvane::shell {

// A full-width banner label with a bold, larger caption.
QLabel* makeBanner(QWidget* parent, const QString& objectName);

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

} // namespace corvane::shell
