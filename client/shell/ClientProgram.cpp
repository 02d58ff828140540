#include "client/shell/ClientProgram.h"

#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/Prompts.h"
#include "client/shell/ShellApplication.h"
#include "client/shell/TfrmMain.h"
#include "client/store/CVSMSDM.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace corvane::shell {

void initialiseApplication(ShellApplication& app)
{
    QCoreApplication::setOrganizationName(u"Corvane"_s);
    QCoreApplication::setApplicationName(u"CVSMS"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION_STRING));
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("TfrmMain", "Corvane SMS"));

    const QLocale locale;
    auto* qtTranslator = new QTranslator(&app);
    if (qtTranslator->load(locale, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslator);
    auto* ownTranslator = new QTranslator(&app);
    if (ownTranslator->load(locale, u"CVSMS"_s, u"_"_s, u":/i18n"_s))
        QCoreApplication::installTranslator(ownTranslator);
    // The title follows the installed translation.
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("TfrmMain", "Corvane SMS"));
}

int runClient(ShellApplication& app, const ClientStartOptions& options)
{
    const CVSMSLibraryRegistration registration;

    // The data module first: it finds the program folder and loads the data
    // files. A missing file is shown and the start goes on.
    TDM dm(options.programDir);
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
    // The sent-message log is read in the background: a file or journal that
    // cannot be read is reported when that read ends, not at the first Send.
    QObject::connect(&dm, &TDM::LoadFailed, &app, [window = QPointer<TfrmMain>(&frmMain)](const QString& message) {
        showErrorBox(window && window->isVisible() ? window.data() : nullptr, message);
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
