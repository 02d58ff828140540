/*
 * Turns openUrl, openDocument and startProgram into a ShellRequest that carryOut hands to the
 * installed handler, or else to the system. The handler lives in a function-local static;
 * ShellRecorder installs its own on construction and puts the previous one back on destruction, so
 * recorders nest like a stack.
 */
#include "platform/ui/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace corvane::ui {

namespace {

Shell::Handler& handler()
{
    static Shell::Handler current;
    return current;
}

bool carryOut(const ShellRequest& request)
{
    // A non-empty handler answers every request and the system is never reached.
    if (handler())
        return handler()(request);
    if (request.kind == ShellRequest::OpenUrl)
        return request.url.isValid() && QDesktopServices::openUrl(request.url);
    if (request.program.isEmpty())
        return false;
    // "tools/up.exe" with no working folder starts in the absolute "tools" folder, resolved
    // against the current directory.
    const QString dir
        = request.workingDir.isEmpty() ? QFileInfo(request.program).absolutePath() : request.workingDir;
    return QProcess::startDetached(request.program, request.arguments, dir);
}

} // namespace

bool Shell::openUrl(const QUrl& url)
{
    ShellRequest request;
    request.kind = ShellRequest::OpenUrl;
    request.url = url;
    return carryOut(request);
}

bool Shell::openDocument(const QString& path)
{
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool Shell::startProgram(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    ShellRequest request;
    request.kind = ShellRequest::StartProgram;
    request.program = program;
    request.arguments = arguments;
    request.workingDir = workingDir;
    return carryOut(request);
}

Shell::Handler Shell::setHandler(Handler newHandler)
{
    // The old handler is moved out before the new one replaces it, so the caller gets it back
    // intact.
    Handler previous = std::move(handler());
    handler() = std::move(newHandler);
    return previous;
}

ShellRecorder::ShellRecorder(bool result)
    : m_result(result)
{
    m_previous = Shell::setHandler([this](const ShellRequest& request) {
        m_requests.append(request);
        return m_result;
    });
}

ShellRecorder::~ShellRecorder()
{
    Shell::setHandler(std::move(m_previous));
}

} // namespace corvane::ui
