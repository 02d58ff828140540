#include "client/shell/ClientProgram.h"

#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/Prompts.h"
#include "client/shell/ShellApplication.h"
#include "client/shell/TfrmMain.h"
#include "client/store/CVSMSDM.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/system/IniFile.h"
#include "platform/ui/Translations.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace corvane::shell {

void initialiseApplication(ShellApplication& app)
{
    QCoreApplication::setOrganizationName(u"Corvane"_s);
    QCoreApplication::setApplicationName(u"CVSMS"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION_STRING));
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("TfrmMain", "Corvane SMS"));

    Q_UNUSED(app);
    useLanguage({});
}

void useLanguage(const QString& language)
{
    corvane::ui::Translations::install(u"CVSMS"_s, corvane::ui::Translations::chosenLocale(language));
    // The updater the client starts shows the same language.
    corvane::ui::Translations::passOn(language);
    // The title follows the installed translation.
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("TfrmMain", "Corvane SMS"));
}

int runClient(ShellApplication& app, const ClientStartOptions& options)
{
    const CVSMSLibraryRegistration registration;

    // The data module first: it finds the program folder and loads the data
    // files. A missing file is shown and the start goes on.
    TDM dm(options.programDir);
    // A language chosen in the settings replaces the locale's before the
    // first window is made.
    if (const QString language = corvane::sys::IniFile(QDir(dm.ProgramDir()).filePath(u"CVSMS.ini"_s))
                                     .readString(u"Options"_s, u"Language"_s);
        !language.trimmed().isEmpty())
        useLanguage(language);
    app.runGuarded([&dm] { dm.DataModuleCreate(); });

    const InstallSettings install = InstallSettings::load(dm.ProgramDir());
    corvane::rpc::HttpChannelSettings channel = dm.ROChannel().settings();
    channel.targetUrl = QUrl(install.serviceUrl);
    channel.caCertificatesFile = install.caCertificate;
    channel.proxy = install.proxy;
    channel.noProxy = install.noProxy;
    channel.proxyUser = install.proxyUser;
    channel.proxyPassword = install.proxyPassword;
    dm.ROChannel().setSettings(channel);
    dm.ROMessage().options().codePage = install.wireCodePage;

    TfrmMain frmMain(dm, install);
    app.setExceptionHandler([&frmMain](const QString& message) { frmMain.ApplicationEvents1Exception(message); });
    // A data file that cannot be written is reported in the error box; after
    // the main window has gone (the final save) in a plain one.
    QObject::connect(&dm, &TDM::SaveFailed, &app, [window = QPointer<TfrmMain>(&frmMain)](const QString& message) {
        if (window)
            window->ApplicationEvents1Exception(message);
        else
            showErrorBox(nullptr, message);
    });
    QObject::connect(&frmMain, &TfrmMain::terminateRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (options.onMainWindowCreated)
        options.onMainWindowCreated(frmMain);

    frmMain.FormCreate();
    int exitCode = 0;
    if (!frmMain.Terminated())
        exitCode = app.exec();
    app.setExceptionHandler({});
    return exitCode;
}

} // namespace corvane::shell
