#include "client/shell/ShellApplication.h"

#include "client/shell/ErrorGuard.h"
#include "client/shell/Prompts.h"

namespace corvane::shell {

ShellApplication::ShellApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

ShellApplication::~ShellApplication() = default;

ShellApplication* ShellApplication::instance()
{
    return qobject_cast<ShellApplication*>(QCoreApplication::instance());
}

bool ShellApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

void ShellApplication::setExceptionHandler(ExceptionHandler handler)
{
    m_handler = std::move(handler);
}

bool ShellApplication::runGuarded(const std::function<void()>& code)
{
    try {
        code();
        return true;
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

void ShellApplication::reportCurrentException()
{
    const QString message = currentExceptionMessage();
    // The box itself must never let a second error escape the dispatch.
    try {
        if (m_handler)
            m_handler(message);
        else
            showErrorBox(nullptr, message);
    } catch (...) {
        qWarning("%s", qUtf8Printable(message));
    }
}

} // namespace corvane::shell
