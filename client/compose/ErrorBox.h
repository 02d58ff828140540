#pragma once
// Errors of the editor's and the personalisation windows' own handlers. A
// handler called from a signal or an event filter must not let an error run
// on through the toolkit's code, so it shows it here instead: the same error
// box as the application-wide one (error icon, the message, OK), through the
// message box seam.
#include <QString>

#include <exception>

class QWidget;

void ShowErrorBox(QWidget* parent, const QString& text);

// Runs the handler and shows any error it raises; true when it ran through.
template<typename Handler> bool RunGuarded(QWidget* parent, Handler&& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(parent, QString::fromUtf8(e.what()));
    }
    return false;
}
