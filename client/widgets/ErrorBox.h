#pragma once
// Errors of the editor's and the personalisation windows' own handlers. A
// handler called from a signal or an event filter must not let an error run
// on through the toolkit's code: it runs under the program's one error guard
// (platform/ui/ErrorGuard.h), which shows the error in the application-wide
// error box.
#include "platform/ui/ErrorGuard.h"

#include <QString>

#include <utility>

class QWidget;

// Shows an error in the application-wide error box.
void ShowErrorBox(QWidget* parent, const QString& text);

// Runs the handler and shows any error it raises; true when it ran through.
template<typename Handler> bool RunGuarded(QWidget* parent, Handler&& handler)
{
    return corvane::ui::runGuarded(parent, std::forward<Handler>(handler));
}
