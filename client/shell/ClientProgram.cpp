#include "client/shell/ClientProgram.h"

#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/ErrorGuard.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/Prompts.h"
#include "client/shell/ShellApplication.h"
#include "client/shell/TfrmMain.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/system/DataFolder.h"
#include "platform/system/IniFile.h"
#include "platform/ui/Translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    app.runGuarded([&dm] { dm.DataModuleCreate(); });

    const InstallSettings install = InstallSettings::load(folder);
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
