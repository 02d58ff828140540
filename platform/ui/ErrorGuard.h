#pragma once
// The one guard for errors that escape a handler. An error that reaches it is
// reported: by the reporter the program installs (the client's main window
// shows itself, then its application-wide error box), or without one in a
// plain error box (error icon, the message, OK) titled with the application's
// name. The application object guards every event with it, and handlers that
// run from a signal or an event filter, where an error must not run on
// through the toolkit's code, run under it too.
#include <QString>

#include <functional>

class QWidget;

namespace corvane::ui {

// The message of the exception being handled; call only inside a catch
// block. A corvane::Exception gives its message, another std::exception its
// what() text, anything else a general text.
QString currentExceptionMessage();

// Shows an error: parent is the window the error arose in (may be null).
using ErrorReporter = std::function<void(QWidget* parent, const QString& message)>;
// Replaces the reporter (an empty one restores the plain error box) and
// gives back the one it replaced.
ErrorReporter setErrorReporter(ErrorReporter reporter);
void reportError(QWidget* parent, const QString& message);

// Runs code; an exception it raises is reported and false is returned.
bool runGuarded(QWidget* parent, const std::function<void()>& code);

} // namespace corvane::ui
