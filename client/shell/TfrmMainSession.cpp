// Sign-up and login of the main window, the credit display and the version
// check that follows each login.
#include "client/shell/TfrmMain.h"

#include "client/compose/MsgEditor.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "client/send/SendController.h"
#include "client/shell/ErrorGuard.h"
#include "client/shell/Prompts.h"
#include "client/shell/ShellPlatform.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmRegister.h"
#include "client/store/CVSMSDM.h"
#include "platform/system/ProtectedValue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;
using corvane::shell::mrCancel;
using corvane::shell::mrLogin;
using corvane::shell::mrOk;

namespace {
const QString kOptions = u"Options"_s;
} // namespace

void TfrmMain::ShowSignUp()
{
    int result = mrCancel;
    {
        corvane::shell::TfrmRegister frmRegister(*this, this);
        result = frmRegister.exec();
    }
    if (m_terminated)
        return;
    switch (result) {
    case mrOk:
        showMainWindow();
        m_firstRun = false;
        break;
    case mrLogin:
        ShowLoginDialog();
        break;
    default:
        Terminate();
        break;
    }
}

void TfrmMain::ShowLoginDialog()
{
    int result = mrCancel;
    {
        corvane::shell::TfrmLogin frmLogin(*this, this);
        result = frmLogin.exec();
    }
    if (result == mrOk && !m_terminated)
        showMainWindow();
    else
        Terminate();
}

void TfrmMain::TryAutoLogin()
{
    const QString userName = ReadSetting(kOptions, u"Username"_s);
    QString password;
    bool readable = true;
    try {
        password = StoredPassword();
    } catch (const corvane::sys::ProtectedValueError&) {
        // A stored password that cannot be unprotected (its key is gone or it
        // was damaged) fails the automatic login like a refused one.
        readable = false;
    }
    if (readable && LoginToService(userName, password)) {
        showMainWindow();
        return;
    }
    WriteSetting(kOptions, u"AutoLogin"_s, u"F"_s);
    if (m_terminated)
        return;
    corvane::shell::showWarningBox(nullptr, tr("Auto Login failed. Auto login option reset. Please login manually."));
    ShowLoginDialog();
}

bool TfrmMain::LoginToService(const QString& userName, const QString& password)
{
    m_availableCredit = 0;
    bool result = false;
    try {
        qint32 credit = 0;
        bool demo = false;
        QString serverMsg;
        const std::shared_ptr<ILoginService> loginService = m_dm.RORemoteServiceLogin().asLoginService();
        result = loginService->Login(userName, password, credit, demo, serverMsg);
        m_availableCredit = credit;
        if (result)
            m_loginUser = userName;
        m_editor->SetSignature(ReadSetting(kOptions, u"Signature"_s));
        if (result && !serverMsg.isEmpty())
            ShowServerMsg(false, serverMsg);
        if (result) {
            CheckForNewVersion();
            // Sends that an earlier run left unfinished are settled with the
            // service once the window is up.
            QTimer::singleShot(0, this, [this] {
                if (m_send)
                    m_send->SettleEarlierSends();
            });
        }
    } catch (...) {
        corvane::shell::showErrorBox(isVisible() ? this : nullptr,
                                     corvane::shell::currentExceptionMessage() + tr(" CVSMS will now terminate"));
        Terminate();
        result = false;
    }
    lblAvailable->setText(tr("Available : ") + QString::number(m_availableCredit));
    return result;
}

corvane::shell::SignUpAnswer TfrmMain::RegisterNewUser(const corvane::shell::SignUpEntries& entries)
{
    corvane::shell::SignUpAnswer answer;
    const std::shared_ptr<ILoginService> loginService = m_dm.RORemoteServiceLogin().asLoginService();
    answer.result = loginService->RegisterNewUser(entries.forename, entries.surname, entries.username,
                                                  entries.password, entries.email, entries.cell, answer.serverMsg,
                                                  answer.errMsg);
    return answer;
}

void TfrmMain::StorePassword(const QString& password)
{
    WriteSetting(kOptions, u"Password"_s, corvane::sys::ProtectedValue().protect(password));
}

QString TfrmMain::StoredPassword()
{
    const QString stored = ReadSetting(kOptions, u"Password"_s);
    if (stored.isEmpty())
        return stored;
    if (!corvane::sys::ProtectedValue::isProtected(stored)) {
        // A password left in plain text by an earlier version is used as it
        // is, and replaced by its protected form at once so that the file no
        // longer shows it. The login does not depend on that write.
        try {
            StorePassword(stored);
        } catch (...) {
        }
        return stored;
    }
    return corvane::sys::ProtectedValue().unprotect(stored);
}

void TfrmMain::SetCredit(int credit)
{
    m_availableCredit = credit;
    lblAvailable->setText(tr("Available : ") + QString::number(credit));
}

void TfrmMain::CheckForNewVersion()
{
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    TVersionNumber version;
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
    m_dm.GetBuildInfo(major, minor, release, build);
    version.MajorVersion = major;
    version.MinorVersion = minor;
    version.Release = release;
    version.Build = build;
    if (!m_dm.GetSessionService()->NewVersionAvailable(exeName, &version))
        return;
    if (m_install.selfUpdate) {
        startUpdater(m_install.updateUrl);
        return;
    }
    // Installed from a system package: the package manager updates it, and
    // the user is told once.
    if (m_newVersionNoticeShown)
        return;
    m_newVersionNoticeShown = true;
    corvane::shell::showInformationBox(this,
        tr("A newer version of Corvane SMS is available.\nInstall it through the system's package manager."));
}
