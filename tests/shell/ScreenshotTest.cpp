// Pictures of the shell's windows for a look by eye: the main window at its
// minimum and a roomy width, the sign-up and the login dialog, each without a
// skin and with built-in skin 4. Not run by default; to take them, set
// CORVANE_SCREENSHOT_DIR to a folder and run shell_tests with
// --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
#include "client/shell/LoginHost.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/shell/TfrmRegister.h"
#include "platform/system/SettingsFile.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/Shell.h"
#include "tests/shell/ShellTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A login host that accepts every login, answers every sign-up with a default-constructed answer
// and never reports itself terminated, so the sign-up dialog can be built and pictured without
// going through the service.
class PictureHost : public corvane::shell::ILoginHost
{
public:
    explicit PictureHost(corvane::sys::ISettingsAccess& settings)
        : m_settings(settings)
    {
    }
    corvane::sys::ISettingsAccess& Settings() override { return m_settings; }
    bool LoginToService(const QString&, const QString&) override { return true; }
    corvane::shell::SignUpAnswer RegisterNewUser(const corvane::shell::SignUpEntries&) override { return {}; }
    void StorePassword(const QString&) override { }
    bool Terminated() const override { return false; }

private:
    // Held by reference: the settings object must outlive the host. Below it is the main window,
    // which lives until the end of the loop pass.
    corvane::sys::ISettingsAccess& m_settings;
};

// Shows the widget and waits 50 ms so it is laid out and painted. It then grabs it into
// "<name>.png" in the folder named by the environment variable. A failed save fails the test,
// though the assertion returns only from this helper.
void save(QWidget& widget, const QString& name)
{
    widget.show();
    QTest::qWait(50);
    const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    ASSERT_TRUE(widget.grab().save(QDir(folder).filePath(name + u".png"_s)));
}

TEST(Screenshots, DISABLED_ShellWindows)
{
    // An empty or missing variable skips the test instead of writing pictures into the working
    // directory.
    if (qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOT_DIR"))
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR is not set";
    corvane::ui::DialogScript script;
    corvane::ui::ShellRecorder shell;
    // Skin 0 leaves the file names plain ("login", "main-wide"), and skin 4 adds "-skin4"
    // ("main-wide-skin4").
    for (const int skin : { 0, 4 }) {
        const QString suffix = skin ? u"-skin%1"_s.arg(skin) : u""_s;
        // A new fixture on each pass gives each skin its own program folder, service and settings
        // file. The settings are written before the window is made, so it starts with them.
        corvane::test::ShellFixture fx;
        fx.startService();
        fx.createAccount(u"anna"_s, u"pw"_s);
        fx.writeSetting(u"Options"_s, u"Skin"_s, QString::number(skin));
        fx.writeSetting(u"SpeedSend"_s, u"Name1"_s, u"Mum"_s);
        fx.writeSetting(u"SpeedSend"_s, u"Number1"_s, u"07700900123"_s);
        fx.writeSetting(u"SpeedSend"_s, u"Name2"_s, u"Office"_s);
        fx.writeSetting(u"Options"_s, u"Signature"_s, u"Anna"_s);
        corvane::test::ModalDriver modal;
        // Queued before FormCreate, which is where the login dialog is to come up. The picture is
        // taken with only the user name filled in, and the password is entered afterwards so the
        // click logs in.
        modal.then<corvane::shell::TfrmLogin>([&](corvane::shell::TfrmLogin& d) {
            d.edtUsername->setText(u"anna"_s);
            save(d, u"login"_s + suffix);
            d.edtPassword->setText(u"pw"_s);
            d.btnOK->click();
        });
        TfrmMain& w = fx.window();
        w.FormCreate();
        w.moMsg->setPlainText(u"Meeting moved to 3pm tomorrow, same room."_s);
        // The narrowest the window is allowed to be, at the height its layout asks for.
        w.resize(TfrmMain::MinimumWidth, w.minimumSizeHint().height());
        save(w, u"main-minimum"_s + suffix);
        w.resize(760, 560);
        save(w, u"main-wide"_s + suffix);

        // The main window serves as the settings access, so the dialog reads the same settings
        // file as the window.
        PictureHost host(w);
        corvane::shell::TfrmRegister signUp(host, &w);
        // The dialog is shown modeless by save(), not run with exec(), so the modal driver takes
        // no part in it.
        save(signUp, u"sign-up"_s + suffix);
        signUp.reject();
    }
}

} // namespace
