// The sign-up and login dialogs over a small stand-in for the main window:
// what each button stores, calls and shows, with the exact texts.
#include "client/shell/LoginHost.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmRegister.h"
#include "platform/Exception.h"
#include "platform/system/SettingsFile.h"
#include "platform/ui/DialogScript.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::shell;

namespace {

// Implements the login host by recording each call and answering from its public fields, so a test
// sets the answers first and then checks what the dialog passed in.
class FakeHost : public ILoginHost
{
public:
    // The settings file goes in the given folder, so each fixture's temporary directory gives
    // every test its own empty file.
    explicit FakeHost(const QString& folder)
        : settings(QDir(folder).filePath(u"CVSMS.ini"_s))
    {
    }

    corvane::sys::ISettingsAccess& Settings() override { return settings; }
    // Every attempt is recorded, failed ones too. With failLoginWithError set the host becomes
    // terminated, and because the result is loginResult and not terminated, the call then returns
    // false even while loginResult is true.
    bool LoginToService(const QString& userName, const QString& password) override
    {
        logins.append({ userName, password });
        if (failLoginWithError)
            terminated = true;
        return loginResult && !terminated;
    }
    // Records the entries and returns the preset answer unchanged; by default that answer accepts
    // with both texts empty.
    SignUpAnswer RegisterNewUser(const SignUpEntries& entries) override
    {
        signUps.append(entries);
        return signUpAnswer;
    }
    // With failStorePassword set the throw comes before the assignment, so storedPassword keeps
    // its old value and a test can see that nothing was stored.
    void StorePassword(const QString& password) override
    {
        if (failStorePassword)
            throw corvane::Exception(u"Unable to create the key file /home/anna/.config/corvane-sms/value.key."_s);
        storedPassword = password;
    }
    // Only a login attempt with failLoginWithError set makes this true, and nothing in the host
    // sets it back.
    bool Terminated() const override { return terminated; }

    corvane::sys::TSettingsFile settings;
    bool loginResult = true;
    bool failLoginWithError = false;
    bool failStorePassword = false;
    bool terminated = false;
    // Accepting, with empty texts; tests that need a refusal or a server text replace it before
    // opening a dialog.
    SignUpAnswer signUpAnswer { true, {}, {} };
    // One pair of user name and password per login attempt, in call order.
    QList<QPair<QString, QString>> logins;
    QList<SignUpEntries> signUps;
    QString storedPassword;
};

class SignUpDialog : public ::testing::Test
{
protected:
    // Fills all six entries. The username has spaces on both sides so tests can check that it is
    // passed on and stored untrimmed. Passing a surname of spaces makes one entry blank.
    void fill(TfrmRegister& dialog, const QString& surname = u"Baker"_s)
    {
        dialog.edtForename->setText(u"Anna"_s);
        dialog.edtSurname->setText(surname);
        dialog.edtUsername->setText(u" anna "_s);
        dialog.edtPassword->setText(u"s3cret pass"_s);
        dialog.edtEmail->setText(u"anna@example.org"_s);
        dialog.edtCell->setText(u"07700 900123"_s);
    }
    // Reads a key from the Registration section of the host's own settings file, where the sign-up
    // dialog stores its entries.
    QString registration(const QString& key) { return host.settings.ReadSetting(u"Registration"_s, key); }

    // Members are built in declaration order, so the directory exists before the host takes its
    // path.
    QTemporaryDir dir;
    FakeHost host { dir.path() };
    // Collects the message boxes shown while it lives; tests read them through messages().
    corvane::ui::DialogScript script;
};

// A surname of only spaces counts as blank. The dialog warns and stays open with no result, and it
// never calls the host, yet the five other entries and the blank surname are already written.
TEST_F(SignUpDialog, BlankEntryIsRefusedAfterTheEntriesAreStored)
{
    TfrmRegister dialog(host);
    fill(dialog, u"   "_s);
    dialog.btnRegisterClick();

    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(script.messages()[0].text, u"Please provide all requested information."_s);
    EXPECT_TRUE(host.signUps.isEmpty());
    EXPECT_EQ(dialog.result(), mrNone);
    // The entries are in section Registration, the blank surname too, the password never.
    EXPECT_EQ(registration(u"Forename"_s), u"Anna"_s);
    EXPECT_EQ(registration(u"Surname"_s), u"   "_s);
    EXPECT_EQ(registration(u"Username"_s), u" anna "_s);
    EXPECT_EQ(registration(u"Email"_s), u"anna@example.org"_s);
    EXPECT_EQ(registration(u"Cell"_s), u"07700 900123"_s);
    // The first check alone would pass for an encoded password; the second refuses any Password
    // key in the section.
    EXPECT_FALSE(host.settings.file().readString(u"Registration"_s, u"Password"_s).contains(u"s3cret"_s));
    EXPECT_FALSE(host.settings.file().keyExists(u"Registration"_s, u"Password"_s));
}

// A refused sign-up shows a fixed warning, keeps the dialog open and does not log in. The inner
// block destroys the first dialog, so the second one can only show what the first stored.
TEST_F(SignUpDialog, RefusedSignUpKeepsTheDialogAndReopeningShowsTheEntriesWithoutPassword)
{
    host.signUpAnswer = { false, {}, u"taken"_s };
    {
        TfrmRegister dialog(host);
        fill(dialog);
        dialog.btnRegisterClick();
        ASSERT_EQ(host.signUps.size(), 1);
        // The six texts go to the service as typed, untrimmed.
        EXPECT_EQ(host.signUps[0].username, u" anna "_s);
        EXPECT_EQ(host.signUps[0].password, u"s3cret pass"_s);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(script.messages()[0].text, u"Registration failed. Please re-try using a \r\ndifferent username."_s);
        EXPECT_EQ(dialog.result(), mrNone);
        EXPECT_TRUE(host.logins.isEmpty());
    }
    TfrmRegister again(host);
    // A new dialog fills itself from the stored entries, spaces kept, but its password field is
    // empty because the password was never stored.
    EXPECT_EQ(again.edtForename->text(), u"Anna"_s);
    EXPECT_EQ(again.edtUsername->text(), u" anna "_s);
    EXPECT_EQ(again.edtCell->text(), u"07700 900123"_s);
    EXPECT_TRUE(again.edtPassword->text().isEmpty());
}

// On acceptance the thank-you text gets a line break, the words Server Message and the server's
// text, but only when that text is not empty. The third field of the answer shows up in neither
// case.
TEST_F(SignUpDialog, AcceptedSignUpThanksAddsTheServerTextAndLogsIn)
{
    struct Case
    {
        QString serverMsg;
        QString expected;
    };
    const Case cases[] = {
        { u""_s, u"Thank-you for registering your copy of \r\nCorvane SMS. "_s },
        { u"20 free credits"_s,
          u"Thank-you for registering your copy of \r\nCorvane SMS. \r\nServer Message20 free credits"_s },
    };
    for (const Case& c : cases) {
        // Each pass resets the logins and shown boxes, so the counts of one below refer to this
        // pass only.
        host.signUpAnswer = { true, c.serverMsg, u"ignored"_s };
        host.logins.clear();
        script.clearShown();
        TfrmRegister dialog(host);
        fill(dialog);
        dialog.btnRegisterClick();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages()[0].icon, QMessageBox::Information);
        EXPECT_EQ(script.messages()[0].text, c.expected);
        ASSERT_EQ(host.logins.size(), 1);
        // The login after sign-up uses the username and password exactly as typed, spaces
        // included.
        EXPECT_EQ(host.logins[0].first, u" anna "_s);
        EXPECT_EQ(host.logins[0].second, u"s3cret pass"_s);
        EXPECT_EQ(dialog.result(), mrOk);
    }
}

// The sign-up result does not depend on the login that follows: a refused login still closes the
// dialog with mrOk.
TEST_F(SignUpDialog, LoginRefusedAfterSignUpStillClosesAsSignedUp)
{
    host.loginResult = false;
    TfrmRegister dialog(host);
    fill(dialog);
    dialog.btnRegisterClick();
    EXPECT_EQ(dialog.result(), mrOk);
}

// btnLogin closes with mrLogin, which lets the caller switch to the login dialog. Cancel and the
// window's close box both give mrCancel, and none of the three reaches the host.
TEST_F(SignUpDialog, ButtonsAndCloseBoxGiveTheirResults)
{
    TfrmRegister login(host);
    login.btnLogin->click();
    EXPECT_EQ(login.result(), mrLogin);
    TfrmRegister cancel(host);
    cancel.btnCancel->click();
    EXPECT_EQ(cancel.result(), mrCancel);
    TfrmRegister closed(host);
    closed.show();
    closed.close();
    EXPECT_EQ(closed.result(), mrCancel);
    EXPECT_TRUE(host.signUps.isEmpty());
}

// Reuses the sign-up fixture for its host, its settings file and its message script.
class LoginDialog : public SignUpDialog
{
};

// The auto-login box starts unchecked and the password field is masked. With the box checked, a
// successful login writes T and the username to Options and gives the password to the host, not to
// the settings file.
TEST_F(LoginDialog, SuccessWithAutoLoginStoresTheCredentials)
{
    TfrmLogin dialog(host);
    EXPECT_FALSE(dialog.cxAuto->isChecked());
    EXPECT_EQ(dialog.edtPassword->echoMode(), QLineEdit::Password);
    dialog.edtUsername->setText(u"anna"_s);
    dialog.edtPassword->setText(u"pw"_s);
    dialog.cxAuto->setChecked(true);
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(host.settings.ReadSetting(u"Options"_s, u"AutoLogin"_s), u"T"_s);
    EXPECT_EQ(host.settings.ReadSetting(u"Options"_s, u"Username"_s), u"anna"_s);
    EXPECT_EQ(host.storedPassword, u"pw"_s);
    EXPECT_TRUE(script.messages().isEmpty());
}

// The old values are written first so the test can see that they survive. StorePassword throws
// after the login has already succeeded, so the dialog still closes with mrOk and shows the error
// text in a critical box.
TEST_F(LoginDialog, PasswordThatCannotBeProtectedLeavesAutoLoginOffAndStillCloses)
{
    host.settings.WriteSetting(u"Options"_s, u"AutoLogin"_s, u"F"_s);
    host.settings.WriteSetting(u"Options"_s, u"Username"_s, u"old"_s);
    host.failStorePassword = true;
    TfrmLogin dialog(host);
    dialog.edtUsername->setText(u"anna"_s);
    dialog.edtPassword->setText(u"pw"_s);
    dialog.cxAuto->setChecked(true);
    dialog.btnOK->click();
    // Logged in once, the dialog closed, the save error shown.
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(host.logins.size(), 1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.messages()[0].text.startsWith(u"Unable to create the key file"_s));
    // Nothing half-saved: the automatic login stays off with its old name.
    EXPECT_EQ(host.settings.ReadSetting(u"Options"_s, u"AutoLogin"_s), u"F"_s);
    EXPECT_EQ(host.settings.ReadSetting(u"Options"_s, u"Username"_s), u"old"_s);
}

// AutoLogin is preset to T to show that an unchecked box leaves it alone instead of writing F; no
// username or password is stored.
TEST_F(LoginDialog, SuccessWithoutAutoLoginWritesNothing)
{
    host.settings.WriteSetting(u"Options"_s, u"AutoLogin"_s, u"T"_s);
    TfrmLogin dialog(host);
    dialog.edtUsername->setText(u"anna"_s);
    dialog.edtPassword->setText(u"pw"_s);
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(host.settings.ReadSetting(u"Options"_s, u"AutoLogin"_s), u"T"_s);
    EXPECT_TRUE(host.settings.ReadSetting(u"Options"_s, u"Username"_s).isEmpty());
    EXPECT_TRUE(host.storedPassword.isEmpty());
}

// A refused login shows Login failed and keeps the dialog open with no result. Nothing is stored,
// even with the box checked, and the same dialog can be confirmed again.
TEST_F(LoginDialog, RefusedLoginSaysSoAndStaysOpenForAnotherTry)
{
    host.loginResult = false;
    TfrmLogin dialog(host);
    dialog.edtUsername->setText(u"anna"_s);
    dialog.edtPassword->setText(u"wrong"_s);
    dialog.cxAuto->setChecked(true);
    dialog.btnOK->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.messages()[0].text, u"Login failed"_s);
    EXPECT_EQ(dialog.result(), mrNone);
    EXPECT_TRUE(host.settings.ReadSetting(u"Options"_s, u"AutoLogin"_s).isEmpty());

    host.loginResult = true;
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), mrOk);
    // Both clicks reached the host, so each OK press is a new login attempt.
    EXPECT_EQ(host.logins.size(), 2);
}

// The fields stay empty and the click still reaches the host. Because the login marks the host
// terminated, the dialog closes as cancelled and does not report a refused login.
TEST_F(LoginDialog, AnErrorThatEndsTheProgramClosesTheDialogAsCancelled)
{
    host.failLoginWithError = true;
    TfrmLogin dialog(host);
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), mrCancel);
    // The error itself is shown by the login (not here); no "Login failed".
    EXPECT_TRUE(script.messages().isEmpty());
}

// Neither the Cancel button nor the close box attempts a login.
TEST_F(LoginDialog, CancelAndCloseBoxGiveCancel)
{
    TfrmLogin cancel(host);
    cancel.btnCancel->click();
    EXPECT_EQ(cancel.result(), mrCancel);
    TfrmLogin closed(host);
    closed.show();
    closed.close();
    EXPECT_EQ(closed.result(), mrCancel);
    EXPECT_TRUE(host.logins.isEmpty());
}

} // namespace
