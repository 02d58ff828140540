#pragma once
// The shell "open": web pages and documents in the user's default
// application, programs started on their own. Failures come back as false
// and are otherwise silent. Tests put a handler in place (ShellRecorder) so
// that nothing is started.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace corvane::ui {

struct ShellRequest
{
    enum Kind
    {
        OpenUrl,
        StartProgram
    };
    Kind kind = OpenUrl;
    QUrl url; // OpenUrl
    QString program; // StartProgram
    QStringList arguments;
    QString workingDir;
};

class Shell
{
public:
    static bool openUrl(const QUrl& url);
    static bool openDocument(const QString& path);
    // Starts the program detached (it runs on after we end). An empty
    // `workingDir` is the program's own folder.
    static bool startProgram(
        const QString& program, const QStringList& arguments = {}, const QString& workingDir = {});

    using Handler = std::function<bool(const ShellRequest&)>;
    // Carries out every request from now on instead of the system; an empty
    // handler puts the system back. Returns the handler it replaces.
    static Handler setHandler(Handler handler);
};

// Records the shell requests while it lives and answers them with `result`.
class ShellRecorder
{
public:
    explicit ShellRecorder(bool result = true);
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    const QList<ShellRequest>& requests() const { return m_requests; }
    void setResult(bool result) { m_result = result; }

private:
    QList<ShellRequest> m_requests;
    bool m_result;
    Shell::Handler m_previous;
};

} // namespace corvane::ui
