/*
 * Reports exceptions that escape handlers through one replaceable reporter, held in a
 * function-local static. runGuarded catches everything and turns the exception into text with
 * currentExceptionMessage. reportError then hands that text to the installed reporter, or to a
 * critical message box when none is installed.
 */
#include "platform/ui/ErrorGuard.h"

#include "platform/Exception.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <exception>

namespace corvane::ui {

namespace {

ErrorReporter& reporter()
{
    static ErrorReporter current;
    return current;
}

} // namespace

QString currentExceptionMessage()
{
    try {
        // Rethrowing the exception in flight lets the catch clauses sort it by type; called
        // outside a catch block, this calls std::terminate.
        throw;
    } catch (const corvane::Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TfrmMain", "An unexpected error occurred.");
    }
}

ErrorReporter setErrorReporter(ErrorReporter newReporter)
{
    // Moving the old reporter out before assigning the new one lets it be returned whole.
    ErrorReporter previous = std::move(reporter());
    reporter() = std::move(newReporter);
    return previous;
}

void reportError(QWidget* parent, const QString& message)
{
    // Showing the error must never let a second one escape.
    try {
        if (reporter())
            reporter()(parent, message);
        else
            MessageBox::critical(parent, QGuiApplication::applicationDisplayName(), message);
    } catch (...) {
        // If the reporter itself throws, the message still reaches the log.
        qWarning("%s", qUtf8Printable(message));
    }
}

bool runGuarded(QWidget* parent, const std::function<void()>& code)
{
    try {
        code();
        return true;
    } catch (...) {
        reportError(parent, currentExceptionMessage());
    }
    return false;
}

} // namespace corvane::ui
