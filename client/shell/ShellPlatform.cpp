/*
 * Thin wrappers that pass the client shell's operating-system needs to the platform layer. These
 * cover the program file names, the updater's lock test, the locale's dialling code, and shell
 * launches of programs and pages.
 */
#include "client/shell/ShellPlatform.h"

#include "platform/system/LocaleCountry.h"
#include "platform/system/SingleInstance.h"
#include "platform/ui/Shell.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace corvane::shell {

namespace {

// The updater's mark that it runs (its "global atom").
const QString kUpdaterLockName = u"{9DFE938B-01EB-4F73-A594-C74181FB55CF}"_s;

// ".exe" is appended only on Windows. Elsewhere the bare name is used, so "CVSMS_NEW" stays as it
// is.
QString programFile(const QString& base)
{
#ifdef Q_OS_WIN
    return base + u".exe"_s;
#else
    return base;
#endif
}

} // namespace

QString clientProgramFileName()
{
    return programFile(u"CVSMS"_s);
}

QString newClientProgramFileName()
{
    return programFile(u"CVSMS_NEW"_s);
}

QString updaterProgramFileName()
{
    return programFile(u"CVSMSUpdater"_s);
}

bool isUpdaterRunning()
{
    return corvane::sys::SingleInstance::isHeld(kUpdaterLockName);
}

QString localeCountryCode()
{
    return corvane::sys::localeCountryCode();
}

void shellOpenProgram(const QString& program, const QStringList& arguments)
{
    // The program's own folder becomes its working directory, so a program started by path finds
    // the files beside it.
    corvane::ui::Shell::startProgram(program, arguments, QFileInfo(program).absolutePath());
}

void shellOpenUrl(QWidget* parent, const QString& url)
{
    Q_UNUSED(parent);
    // fromUserInput turns a local path into a file URL and gives a bare host name an http scheme.
    // The page opens with no parent window.
    corvane::ui::Shell::openUrl(QUrl::fromUserInput(url));
}

} // namespace corvane::shell
