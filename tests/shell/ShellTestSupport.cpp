/*
 * Drives the modal dialogs of the shell tests and builds a temporary client installation for them.
 * ModalDriver polls every few milliseconds for the active modal dialog and hands each new one to
 * the first queued step, closing it as cancelled when no step fits or when it stays open too long.
 * ShellFixture creates the empty data files in a temporary program folder, can start the reference
 * service on a free loopback port, and builds the data module and the main window only when they
 * are first asked for. The data module takes the service address at that moment, so startService
 * has to come before the first dataModule() or window() call. Teardown runs window, data module,
 * service, in that order.
 */
#include "tests/shell/ShellTestSupport.h"

#include "client/shell/TfrmMain.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/system/IniFile.h"
#include "client/service/RORemoteService.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace corvane::test {

namespace {
// 4000 ticks at 5 ms each make the twenty seconds of the giving-up rule.
constexpr int kPollMs = 5;
// About twenty seconds without a step to run before giving up on a dialog.
constexpr int kGiveUpTicks = 4000;
} // namespace

ModalDriver::ModalDriver()
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    // The timer runs from construction, so the driver must exist before the code that calls
    // exec(). The ticks are then handled inside the dialog's own event loop.
    m_timer.start();
}

ModalDriver::~ModalDriver()
{
    m_timer.stop();
    // A step still queued when the driver goes away fails the test, which catches a dialog that
    // never came up.
    EXPECT_TRUE(m_steps.isEmpty()) << m_steps.size() << " dialog step(s) never ran";
}

void ModalDriver::poll()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Nothing is done when there is no modal dialog, when the dialog is hidden, or when it is the
    // one already handled. m_last is a QPointer, so it becomes null once that dialog is deleted.
    if (!dialog || !dialog->isVisible() || dialog == m_last) {
        // Idle ticks count only while an already handled dialog stays open. On the 4001st tick,
        // about twenty seconds, the dialog is cancelled and the test fails. The count is reset so
        // the next dialog gets a full wait.
        if (dialog && dialog == m_last && ++m_idleTicks > kGiveUpTicks) {
            ADD_FAILURE() << "the dialog " << qPrintable(dialog->objectName()) << " stayed open";
            dialog->reject();
            m_idleTicks = 0;
        }
        return;
    }
    m_idleTicks = 0;
    // The dialog is marked as handled before its step runs, so the next tick cannot give it to the
    // following step as well.
    m_last = dialog;
    m_seen.append(dialog->objectName());
    // Only the first queued step is tried. It returns false when the dialog is of another type;
    // the dialog is then cancelled and the step stays queued for a later dialog.
    if (m_steps.isEmpty() || !m_steps.first()(dialog)) {
        ADD_FAILURE() << "no step for the dialog " << qPrintable(dialog->objectName());
        dialog->reject();
        return;
    }
    // The step is dropped only after it has run on its dialog.
    m_steps.removeFirst();
}

ShellFixture::ShellFixture()
{
    // The empty data files exist before any data module opens the folder.
    CreateMissingDataFiles(m_dir.path());
}

ShellFixture::~ShellFixture()
{
    // The window goes before the data module it uses, and the data module before the service its
    // channel talks to.
    m_window.reset();
    m_dm.reset();
    m_service.reset();
}

QString ShellFixture::filePath(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

void ShellFixture::startService(const corvane::server::ServiceSettings& settings)
{
    // A null store lets ServiceHost use the database file under the service folder.
    startService(settings, nullptr);
}

QString ShellFixture::serviceDatabasePath() const
{
    return QDir(m_serviceDir.path()).filePath(u"service.db"_s);
}

void ShellFixture::startService(const corvane::server::ServiceSettings& settings,
                                std::unique_ptr<corvane::server::Store> store)
{
    corvane::server::ServerConfig config;
    // Port 0 lets the system choose a free port, and httpUrl() then reports the one actually
    // bound.
    config.http.httpPort = quint16(0);
    config.databasePath = QDir(m_serviceDir.path()).filePath(u"service.db"_s);
    // The lowest hashing limits keep account creation quick in tests.
    config.passwordLimits = corvane::server::PasswordHasher::minimumLimits();
    config.service = settings;
    m_service = std::make_unique<corvane::server::ServiceHost>(config, std::move(store));
    QString error;
    // The assertion returns only from this helper. The failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(m_service->start(&error)) << qPrintable(error);
}

QString ShellFixture::serviceUrl() const
{
    // Port 9 (discard) on loopback: nothing listens, the connection is refused.
    return m_service ? m_service->httpUrl().toString() : u"http://127.0.0.1:9/bin"_s;
}

void ShellFixture::createAccount(const QString& userName, const QString& password)
{
    QString serverMsg;
    QString errMsg;
    // The account is created through the data module's login service. This builds the data module
    // if needed, so the service must already be started.
    const bool created = dataModule().RORemoteServiceLogin().asLoginService()->RegisterNewUser(
        u"Test"_s, u"User"_s, userName, password, u"test@example.org"_s, u"07700900123"_s, serverMsg, errMsg);
    ASSERT_TRUE(created) << qPrintable(errMsg);
}

TDM& ShellFixture::dataModule()
{
    // The data module is built once, and the service address is fixed at that moment. A service
    // started afterwards is reached only after restartClient().
    if (!m_dm) {
        m_dm = std::make_unique<TDM>(m_dir.path());
        m_dm->DataModuleCreate();
        m_dm->SetServiceEndpoint(QUrl(serviceUrl()));
    }
    return *m_dm;
}

corvane::shell::InstallSettings ShellFixture::install() const
{
    // Begins from the defaults for the program folder, then points the service at the fixture. The
    // update address goes to a closed loopback port and help to a fixed page, so no test reaches a
    // real site.
    corvane::shell::InstallSettings settings = corvane::shell::InstallSettings::defaults(m_dir.path());
    settings.serviceUrl = serviceUrl();
    settings.updateUrl = u"http://127.0.0.1:9/download/CVSMS"_s;
    settings.helpUrl = u"https://help.example.org/cvsms"_s;
    if (!buyCreditUrl.isEmpty())
        settings.buyCreditUrl = buyCreditUrl;
    return settings;
}

TfrmMain& ShellFixture::window()
{
    // The window is built on first use with the data module and installation settings as they are
    // then.
    if (!m_window)
        m_window = std::make_unique<TfrmMain>(dataModule(), install());
    return *m_window;
}

void ShellFixture::destroyWindow()
{
    m_window.reset();
}

void ShellFixture::restartClient()
{
    // The service and both temporary folders are kept, so the next run opens the files this run
    // saved.
    m_window.reset();
    m_dm.reset();
}

void ShellFixture::writeSetting(const QString& section, const QString& key, const QString& value)
{
    // Each call opens the settings file anew. Values written before the window or data module
    // exist are what they start with.
    corvane::sys::IniFile(filePath(u"CVSMS.ini"_s)).writeString(section, key, value);
}

QString ShellFixture::readSetting(const QString& section, const QString& key) const
{
    return corvane::sys::IniFile(filePath(u"CVSMS.ini"_s)).readString(section, key);
}

} // namespace corvane::test
