/*
 * Turns exceptions that escape event handling into error reports. notify catches them and passes
 * their message to the platform's error reporter. setExceptionHandler decides whether that
 * reporter calls the handler it was given or shows the shell's plain error box.
 */
#include "client/shell/ShellApplication.h"

#include "client/shell/ErrorGuard.h"
#include "client/shell/Prompts.h"
#include "platform/ui/ErrorGuard.h"

namespace corvane::shell {

ShellApplication::ShellApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // An empty handler installs the plain box reporter, so errors raised before the main window
    // installs its handler are still shown.
    setExceptionHandler({});
}

ShellApplication::~ShellApplication()
{
    // The reporter may capture this; clearing it keeps later reports from calling into the
    // destroyed application.
    corvane::ui::setErrorReporter({});
}

ShellApplication* ShellApplication::instance()
{
    // Null when no application exists or it is not a ShellApplication.
    return qobject_cast<ShellApplication*>(QCoreApplication::instance());
}

bool ShellApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        // After the report the event counts as not handled.
        return false;
    }
}

void ShellApplication::setExceptionHandler(ExceptionHandler handler)
{
    m_handler = std::move(handler);
    if (m_handler) {
        corvane::ui::setErrorReporter([this](QWidget*, const QString& message) { m_handler(message); });
    } else {
        // The shell's own plain box until the main window installs its handler.
        corvane::ui::setErrorReporter([](QWidget* parent, const QString& message) { showErrorBox(parent, message); });
    }
}

bool ShellApplication::runGuarded(const std::function<void()>& code)
{
    return corvane::ui::runGuarded(nullptr, code);
}

void ShellApplication::reportCurrentException()
{
    corvane::ui::reportError(nullptr, currentExceptionMessage());
}

} // namespace corvane::shell
