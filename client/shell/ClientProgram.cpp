#include "client/shell/ClientProgram.h"

#include "client/send/ScriptedSend.h"
#include "client/send/SendController.h"
#include "client/shell/ErrorGuard.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/Prompts.h"
#include "client/shell/ShellApplication.h"
#include "client/shell/TfrmMain.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/system/DataFolder.h"
#include "platform/system/IniFile.h"
#include "platform/system/LocalRequestChannel.h"
#include "platform/system/SingleInstance.h"
#include "platform/ui/Translations.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <cstdio>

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

void prepareDataFolder(const corvane::sys::DataFolder& folder)
{
    if (folder.isPortable())
        return;
    folder.create();
    const QDir data(folder.dataDir());
    CreateMissingDataFiles(folder.dataDir());
    // The country table starts as the one installed with the program, when
    // there is one (else the data module writes the built-in table).
    const QString countries = CountryCodeDataFile().fileName;
    const QString installed = QDir(folder.sharedDir()).filePath(countries);
    if (!QFileInfo::exists(data.filePath(countries)) && QFileInfo::exists(installed)
        && QFileInfo(installed).absoluteFilePath() != QFileInfo(data.filePath(countries)).absoluteFilePath()) {
        const QString part = data.filePath(countries + u".part"_s);
        QFile::remove(part);
        if (QFile::copy(installed, part)) {
            QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
            if (!QFile::rename(part, data.filePath(countries)))
                QFile::remove(part);
        }
    }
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
            || (frmMain.SendController() && (frmMain.SendController()->Busy() || frmMain.SendController()->IsBusy()));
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

    // The data folder: beside the program in a portable folder, else the
    // user's (made on the first start, with empty tables).
    const QString programDir
        = options.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.programDir;
    const QString dataDirOption = options.dataDir.isEmpty()
        ? corvane::sys::DataFolder::dataDirArgument(QCoreApplication::arguments())
        : options.dataDir;
    const corvane::sys::DataFolder folder = corvane::sys::DataFolder::locate(programDir, dataDirOption);
    try {
        prepareDataFolder(folder);
    } catch (...) {
        showErrorBox(nullptr, currentExceptionMessage());
        return 1;
    }

    // The data module first: it loads the data files from the data folder.
    // A missing file is shown and the start goes on.
    TDM dm(folder.dataDir());
    // A language chosen in the settings replaces the locale's before the
    // first window is made.
    if (const QString language = corvane::sys::IniFile(QDir(dm.ProgramDir()).filePath(u"CVSMS.ini"_s))
                                     .readString(u"Options"_s, u"Language"_s);
        !language.trimmed().isEmpty())
        useLanguage(language);
    // One program at a time uses the data files of a folder: a scripted send
    // that holds them is waited for (it is short); another client is not.
    std::unique_ptr<corvane::sys::SingleInstance> dataLock;
    bool lockless = false;
    try {
        const QString lockName = DataFolderLockName(dm.ProgramDir());
        const QDeadlineTimer patience(kDataFolderWaitMs);
        while (!(dataLock = corvane::sys::SingleInstance::tryAcquire(lockName)) && !patience.hasExpired()
            && corvane::sys::SingleInstance::isHeld(ScriptedSendLockName(dm.ProgramDir())))
            QThread::msleep(100);
        // A scripted send that ended between the two looks has let the folder
        // go: take it now rather than start without it.
        if (!dataLock)
            dataLock = corvane::sys::SingleInstance::tryAcquire(lockName);
    } catch (const corvane::Exception&) {
        // No runtime folder for locks: nothing else can find this folder's lock either.
        lockless = true;
    }
    // Without the lock the tables are not opened: another program has them.
    if (!dataLock && !lockless) {
        // Said on the terminal too, for a start from a script or a shell.
        const QString refusal
            = QCoreApplication::translate("TfrmMain", "Another Corvane SMS program is using the data files in %1.")
                  .arg(QDir::toNativeSeparators(dm.ProgramDir()));
        std::fputs(qPrintable(refusal + u'\n'), stderr);
        std::fflush(stderr);
        showErrorBox(nullptr, refusal);
        return 1;
    }
    app.runGuarded([&dm] { dm.DataModuleCreate(); });

    const InstallSettings install = InstallSettings::load(folder);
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
