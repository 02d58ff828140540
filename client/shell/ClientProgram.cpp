#include "client/shell/ClientProgram.h"

#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/Prompts.h"
#include "client/shell/ShellApplication.h"
#include "client/shell/TfrmMain.h"
#include "client/send/ScriptedSend.h"
#include "client/send/SendController.h"
#include "client/status/LocalToUTCAndBack.h"
#include "platform/system/LocalRequestChannel.h"
#include "platform/system/SingleInstance.h"
#include "client/store/CVSMSDM.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLibraryInfo>
#include <QThread>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace corvane::shell {

namespace {
// How long a starting client waits for a scripted send to let go of the data files.
constexpr int kDataFolderWaitMs = 30000;
} // namespace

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

struct ScriptedSendChannel::Private
{
    TLocalToUTCAndBack converter;
    std::unique_ptr<TScriptedSender> sender;
    TScriptedChannelHost host;
    std::unique_ptr<corvane::sys::LocalRequestServer> server;
};

ScriptedSendChannel::ScriptedSendChannel(TDM& dm, TfrmMain& frmMain, const InstallSettings& install)
    : d(std::make_unique<Private>())
{
    TScriptedSender::Host senderHost;
    senderHost.dm = &dm;
    senderHost.settings = &frmMain;
    senderHost.timeConverter = &d->converter;
    senderHost.localeCountryCode = frmMain.GetLocaleCountryCode();
    senderHost.defaultSender = install.defaultSender;
    senderHost.availableCredit = [&frmMain] { return frmMain.AvailableCredit(); };
    senderHost.setCredit = [&frmMain](int credit) { frmMain.SetCredit(credit); };
    d->sender = std::make_unique<TScriptedSender>(senderHost);
    d->host.sender = d->sender.get();
    // Not while the user is in a dialog or a dispatch is under way: the
    // request waits (cvsms-send asks again).
    d->host.busy = [&frmMain] {
        return QApplication::activeModalWidget() != nullptr
            || (frmMain.SendController() && frmMain.SendController()->Busy());
    };
    d->host.loginUser = [&frmMain] { return frmMain.LoginUser(); };
    d->server = std::make_unique<corvane::sys::LocalRequestServer>(ScriptedChannelName(dm.ProgramDir()));
    d->server->setHandler([host = &d->host](const QByteArray& request) { return HandleScriptedRequest(*host, request); });
    d->server->listen();
}

ScriptedSendChannel::~ScriptedSendChannel() = default;

bool ScriptedSendChannel::isListening() const
{
    return d->server->isListening();
}

void configureServiceConnection(TDM& dm, const InstallSettings& install)
{
    corvane::rpc::HttpChannelSettings channel = dm.ROChannel().settings();
    channel.targetUrl = QUrl(install.serviceUrl);
    channel.caCertificatesFile = install.caCertificate;
    channel.proxy = install.proxy;
    channel.noProxy = install.noProxy;
    channel.proxyUser = install.proxyUser;
    channel.proxyPassword = install.proxyPassword;
    dm.ROChannel().setSettings(channel);
    dm.ROMessage().options().codePage = install.wireCodePage;
}

int runClient(ShellApplication& app, const ClientStartOptions& options)
{
    const CVSMSLibraryRegistration registration;

    // The data module first: it finds the program folder and loads the data
    // files. A missing file is shown and the start goes on.
    TDM dm(options.programDir);

    // One program at a time uses the data files of a folder: a scripted send
    // that holds them is waited for (it is short); another client is not.
    std::unique_ptr<corvane::sys::SingleInstance> dataLock;
    try {
        const QString lockName = DataFolderLockName(dm.ProgramDir());
        const QDeadlineTimer patience(kDataFolderWaitMs);
        while (!(dataLock = corvane::sys::SingleInstance::tryAcquire(lockName)) && !patience.hasExpired()
            && corvane::sys::SingleInstance::isHeld(ScriptedSendLockName(dm.ProgramDir())))
            QThread::msleep(100);
    } catch (const corvane::Exception&) {
        // No runtime folder for locks: nothing else can find this folder's lock either.
    }
    if (!dataLock && corvane::sys::SingleInstance::isHeld(DataFolderLockName(dm.ProgramDir()))) {
        showErrorBox(nullptr,
            QCoreApplication::translate("TfrmMain", "Another Corvane SMS program is using the data files in %1.")
                .arg(QDir::toNativeSeparators(dm.ProgramDir())));
        return 1;
    }
    app.runGuarded([&dm] { dm.DataModuleCreate(); });

    const InstallSettings install = InstallSettings::load(dm.ProgramDir());
    configureServiceConnection(dm, install);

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
    if (!frmMain.Terminated()) {
        // Scripted sends (cvsms-send) of this folder come to the running
        // client over its local channel and use its login.
        const ScriptedSendChannel scriptedChannel(dm, frmMain, install);
        exitCode = app.exec();
    }
    app.setExceptionHandler({});
    return exitCode;
}

} // namespace corvane::shell
