#pragma once
// The client's application object. Every event is dispatched under a guard: an
// exception that escapes any handler (a button click, a key, a timer) ends up
// in the application-wide error box and the program carries on with the next
// event. The main window installs the handler that shows the box; until then a
// plain error box is shown.
#include <QApplication>
#include <QString>

#include <functional>

namespace corvane::shell {

class ShellApplication : public QApplication
{
    Q_OBJECT

public:
    using ExceptionHandler = std::function<void(const QString& message)>;

    ShellApplication(int& argc, char** argv);
    ~ShellApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces the handler; an empty handler restores the plain error box.
    void setExceptionHandler(ExceptionHandler handler);
    // Runs start-up code outside the event dispatch under the same guard.
    // False when an exception was caught and shown.
    bool runGuarded(const std::function<void()>& code);

    // Shows the exception being handled (call inside a catch block).
    void reportCurrentException();

    static ShellApplication* instance();

private:
    ExceptionHandler m_handler;
};

} // namespace corvane::shell
