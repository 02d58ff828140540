// The main window against a temporary program folder and the reference
// service on loopback: the start-up paths, login failures with their texts,
// the version check, the shortcuts, closing, and the layout rules.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/FlowToolBar.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/shell/TfrmRegister.h"
#include "client/store/CVSMSDM.h"
#include "platform/system/ProtectedValue.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/WindowCloseChannel.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/Shell.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::shell::TfrmLogin;
using corvane::shell::TfrmRegister;
using corvane::test::ModalDriver;
using corvane::test::ShellFixture;

namespace {

// Built once at static start-up and kept for the whole run.
const CVSMSLibraryRegistration registration;

// The section for user options, and the one account that the tests create and type into the
// dialogs.
const QString kOptions = u"Options"_s;
const QString kUser = u"anna"_s;
const QString kPassword = u"correct horse"_s;

// Each test gets a new fixture folder, a message script, a recorder of shell requests, and a
// driver that answers modal dialogs in the order their handlers were queued.
class MainWindowTest : public ::testing::Test
{
protected:
    // Starts the window with an account and its credentials in the login dialog.
    TfrmMain& loggedIn()
    {
        // The account is created only on the first call, so a second call in the same test does
        // not try to create it again.
        if (!m_accountMade) {
            fx.createAccount(kUser, kPassword);
            m_accountMade = true;
        }
        // Writing a setting creates the settings file. As the first-run test shows, an existing
        // file makes start-up ask for a login instead of a sign-up.
        fx.writeSetting(kOptions, u"Skin"_s, u"0"_s);
        // Queued before start-up: when the login dialog opens modally, this fills it in and
        // presses OK.
        modal.then<TfrmLogin>([](TfrmLogin& d) {
            d.edtUsername->setText(kUser);
            d.edtPassword->setText(kPassword);
            d.btnOK->click();
        });
        TfrmMain& w = fx.window();
        w.FormCreate();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.Terminated());
        // The boxes from logging in are kept apart and the script is cleared, so the test's own
        // counts start at zero.
        loginMessages = script.messages();
        script.clearShown();
        return w;
    }

    // Only the texts, so a whole sequence of boxes can be compared in one assertion.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const corvane::ui::ShownMessage& m : script.messages())
            texts.append(m.text);
        return texts;
    }

    corvane::ui::DialogScript script;
    // The message boxes shown while logging in (loggedIn() clears the script's).
    QList<corvane::ui::ShownMessage> loginMessages;
    corvane::ui::ShellRecorder shell;
    ShellFixture fx;
    // Answers modal dialogs with the queued handlers in order and lists the object names of the
    // dialogs it met in seen().
    ModalDriver modal;

private:
    bool m_accountMade = false;
};

// A CVSMS_NEW file in the program folder is a downloaded update. With no updater running, start-up
// launches the updater with -ApplyUpdate and ends before any settings file, dialog or message box
// appears.
TEST_F(MainWindowTest, DownloadedUpdateIsHandedToTheUpdaterWithoutOpeningSettings)
{
    QFile newProgram(fx.filePath(u"CVSMS_NEW"_s));
    ASSERT_TRUE(newProgram.open(QIODevice::WriteOnly));
    newProgram.close();

    TfrmMain& w = fx.window();
    w.FormCreate();

    EXPECT_TRUE(w.Terminated());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(u"CVSMS.ini"_s)));
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].kind, corvane::ui::ShellRequest::StartProgram);
    EXPECT_EQ(shell.requests()[0].program, fx.filePath(u"CVSMSUpdater"_s));
    EXPECT_EQ(shell.requests()[0].arguments, QStringList { u"-ApplyUpdate"_s });
    EXPECT_TRUE(modal.seen().isEmpty());
    EXPECT_TRUE(script.messages().isEmpty());
}

// Holding the updater's single-instance lock makes start-up treat the updater as running. The
// downloaded file is then left alone and no program is started. The first run shows sign-up, and
// cancelling it ends the program but still writes the settings file with Skin 4.
TEST_F(MainWindowTest, FirstRunShowsSignUpAndACancelledOneStillLeavesTheSettingsFile)
{
    // An updater runs: the downloaded file waits and the client starts normally.
    QFile newProgram(fx.filePath(u"CVSMS_NEW"_s));
    ASSERT_TRUE(newProgram.open(QIODevice::WriteOnly));
    newProgram.close();
    const auto updaterLock = corvane::sys::SingleInstance::tryAcquire(u"{9DFE938B-01EB-4F73-A594-C74181FB55CF}"_s);
    ASSERT_TRUE(updaterLock);

    modal.then<TfrmRegister>([](TfrmRegister& d) { d.btnCancel->click(); });
    {
        TfrmMain w(fx.dataModule(), fx.install());
        w.FormCreate();
        EXPECT_TRUE(w.Terminated());
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_TRUE(shell.requests().isEmpty());
    EXPECT_EQ(fx.readSetting(kOptions, u"Skin"_s), u"4"_s);

    // The next start is no first run: the login dialog comes instead.
    modal.then<TfrmLogin>([](TfrmLogin& d) { d.btnCancel->click(); });
    TfrmMain again(fx.dataModule(), fx.install());
    again.FormCreate();
    EXPECT_TRUE(again.Terminated());
    EXPECT_FALSE(again.FirstRun());
    // One dialog per start: sign-up first, login second.
    EXPECT_EQ(modal.seen(), (QStringList { u"frmRegister"_s, u"frmLogin"_s }));
}

// The service starts with a credit of 25 and a sign-up message. The sign-up dialog gets all six
// entries, the thank-you box carries the message, and the window shows the credit both through
// AvailableCredit and in its label.
TEST_F(MainWindowTest, SignUpAgainstTheServiceShowsTheWindowWithTheCredit)
{
    corvane::server::ServiceSettings settings;
    settings.startingCredit = 25;
    settings.signUpMessage = u"Welcome aboard."_s;
    fx.startService(settings);
    modal.then<TfrmRegister>([](TfrmRegister& d) {
        d.edtForename->setText(u"Anna"_s);
        d.edtSurname->setText(u"Baker"_s);
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.edtEmail->setText(u"anna@example.org"_s);
        d.edtCell->setText(u"07700900123"_s);
        d.btnRegister->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();

    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.Terminated());
    EXPECT_FALSE(w.FirstRun());
    EXPECT_EQ(w.AvailableCredit(), 25);
    EXPECT_EQ(w.lblAvailable->text(), u"Available : 25"_s);
    EXPECT_EQ(w.windowTitle(), u"Corvane SMS"_s);
    EXPECT_EQ(messageTexts(),
              QStringList { u"Thank-you for registering your copy of \r\nCorvane SMS. \r\nServer MessageWelcome aboard."_s });
    // The sign-up entries stay in the Registration section for later starts.
    EXPECT_EQ(fx.readSetting(u"Registration"_s, u"Username"_s), kUser);
    // No newer version is announced: nothing is started.
    EXPECT_TRUE(shell.requests().isEmpty());
}

// The flag is compared exactly. Lower-case t, TRUE, F and empty each fall back to the login
// dialog, which is cancelled, so all four starts end terminated. Only T logs in with the stored
// name and protected password without any dialog, and the label then shows the 20 from the service
// started with default settings.
TEST_F(MainWindowTest, OnlyAnExactTStartsTheAutomaticLogin)
{
    fx.startService();
    fx.createAccount(kUser, kPassword);
    for (const QString& flag : { u"t"_s, u"TRUE"_s, u"F"_s, u""_s }) {
        fx.writeSetting(kOptions, u"AutoLogin"_s, flag);
        fx.writeSetting(kOptions, u"Username"_s, kUser);
        fx.writeSetting(kOptions, u"Password"_s, corvane::sys::ProtectedValue().protect(kPassword));
        modal.then<TfrmLogin>([](TfrmLogin& d) { d.btnCancel->click(); });
        TfrmMain w(fx.dataModule(), fx.install());
        w.FormCreate();
        EXPECT_TRUE(w.Terminated()) << qPrintable(flag);
    }
    // Four login dialogs, one for each flag that was not accepted.
    EXPECT_EQ(modal.seen().size(), 4);

    fx.writeSetting(kOptions, u"AutoLogin"_s, u"T"_s);
    TfrmMain& w = fx.window();
    w.FormCreate();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(modal.seen().size(), 4);
    EXPECT_EQ(w.lblAvailable->text(), u"Available : 20"_s);
}

// A password stored without protection is still accepted for the automatic login. After the login
// succeeds, the stored value is rewritten in protected form, holds no plain copy and unprotects to
// the same text.
TEST_F(MainWindowTest, PlainStoredPasswordStillLogsInAndIsStoredProtectedAfterwards)
{
    fx.startService();
    fx.createAccount(kUser, kPassword);
    fx.writeSetting(kOptions, u"AutoLogin"_s, u"T"_s);
    fx.writeSetting(kOptions, u"Username"_s, kUser);
    fx.writeSetting(kOptions, u"Password"_s, kPassword);

    TfrmMain& w = fx.window();
    w.FormCreate();
    EXPECT_TRUE(w.isVisible());
    const QString stored = fx.readSetting(kOptions, u"Password"_s);
    EXPECT_TRUE(corvane::sys::ProtectedValue::isProtected(stored)) << qPrintable(stored);
    EXPECT_FALSE(stored.contains(kPassword));
    EXPECT_EQ(corvane::sys::ProtectedValue().unprotect(stored), kPassword);
}

// A protected password that the service refuses turns AutoLogin to F, shows one warning and falls
// back to the login dialog, where the right password then opens the window.
TEST_F(MainWindowTest, RefusedAutomaticLoginResetsTheOptionAndAsksForALogin)
{
    fx.startService();
    fx.createAccount(kUser, kPassword);
    fx.writeSetting(kOptions, u"AutoLogin"_s, u"T"_s);
    fx.writeSetting(kOptions, u"Username"_s, kUser);
    fx.writeSetting(kOptions, u"Password"_s, corvane::sys::ProtectedValue().protect(u"old password"_s));
    modal.then<TfrmLogin>([](TfrmLogin& d) {
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.btnOK->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(fx.readSetting(kOptions, u"AutoLogin"_s), u"F"_s);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(script.messages()[0].text, u"Auto Login failed. Auto login option reset. Please login manually."_s);
}

// The protection prefix followed by text that is not valid base64 cannot be unprotected. Start-up
// treats this like a refused password: the option is reset, the same warning appears, and the
// login dialog follows; here it is cancelled.
TEST_F(MainWindowTest, StoredPasswordThatCannotBeReadFailsLikeARefusedOne)
{
    fx.startService();
    fx.writeSetting(kOptions, u"AutoLogin"_s, u"T"_s);
    fx.writeSetting(kOptions, u"Username"_s, kUser);
    fx.writeSetting(kOptions, u"Password"_s, QString(corvane::sys::ProtectedValue::Prefix) + u"not-base64!"_s);
    modal.then<TfrmLogin>([](TfrmLogin& d) { d.btnCancel->click(); });
    TfrmMain& w = fx.window();
    w.FormCreate();
    EXPECT_TRUE(w.Terminated());
    EXPECT_EQ(fx.readSetting(kOptions, u"AutoLogin"_s), u"F"_s);
    EXPECT_EQ(messageTexts(), QStringList { u"Auto Login failed. Auto login option reset. Please login manually."_s });
}

// With no service listening, the automatic login fails on the connection. It shows one critical
// box ending in the termination words, opens no dialog and no window, sets AutoLogin to F and
// leaves the credit label at 0.
TEST_F(MainWindowTest, ConnectionFailureDuringTheAutomaticLoginEndsTheProgram)
{
    // No service: the connection is refused.
    fx.writeSetting(kOptions, u"AutoLogin"_s, u"T"_s);
    fx.writeSetting(kOptions, u"Username"_s, kUser);
    fx.writeSetting(kOptions, u"Password"_s, corvane::sys::ProtectedValue().protect(kPassword));
    TfrmMain& w = fx.window();
    w.FormCreate();

    EXPECT_TRUE(w.Terminated());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(modal.seen().isEmpty());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.messages()[0].text.endsWith(u"CVSMS will now terminate"_s));
    // The error text must come before the termination words, so the message cannot start with
    // them.
    EXPECT_FALSE(script.messages()[0].text.startsWith(u" CVSMS"_s));
    EXPECT_EQ(fx.readSetting(kOptions, u"AutoLogin"_s), u"F"_s);
    EXPECT_EQ(w.lblAvailable->text(), u"Available : 0"_s);
}

// The same connection failure reached from the login dialog also ends the program, with a space
// between the error text and the termination words.
TEST_F(MainWindowTest, ConnectionFailureInTheLoginDialogEndsTheProgram)
{
    fx.writeSetting(kOptions, u"Skin"_s, u"0"_s);
    modal.then<TfrmLogin>([](TfrmLogin& d) {
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.btnOK->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();
    EXPECT_TRUE(w.Terminated());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.endsWith(u" CVSMS will now terminate"_s));
}

TEST_F(MainWindowTest, LoginShowsTheServerMessageAndStartsTheUpdaterForANewerVersion)
{
    corvane::server::ServiceSettings settings;
    settings.loginMessage = u"Maintenance tonight from 22:00."_s;
    settings.releaseExeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    settings.releaseVersion = { 9, 0, 0, 0 };
    fx.startService(settings);
    loggedIn();

    // loginMessages holds the boxes from start-up, and the server message is the only one of them.
    ASSERT_EQ(loginMessages.size(), 1);
    EXPECT_EQ(loginMessages[0].title, u"Server Message"_s);
    EXPECT_EQ(loginMessages[0].icon, QMessageBox::Information);
    EXPECT_EQ(loginMessages[0].text, u"Maintenance tonight from 22:00."_s);
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].kind, corvane::ui::ShellRequest::StartProgram);
    EXPECT_EQ(shell.requests()[0].program, fx.filePath(u"CVSMSUpdater"_s));
    EXPECT_EQ(shell.requests()[0].arguments, QStringList { u"http://127.0.0.1:9/download/CVSMS"_s });
}

// Installed from a system package: the package manager brings new versions.
// A newer version is told once, and no updater is started, not even for a
// downloaded file left from a portable folder.
TEST_F(MainWindowTest, PackagedClientTellsOfANewerVersionOnceAndStartsNoUpdater)
{
    // The release again uses this binary's name with version 9, and a downloaded file sits in the
    // folder.
    corvane::server::ServiceSettings settings;
    settings.releaseExeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    settings.releaseVersion = { 9, 0, 0, 0 };
    fx.startService(settings);
    fx.createAccount(kUser, kPassword);
    fx.writeSetting(kOptions, u"Skin"_s, u"0"_s);
    QFile newProgram(fx.filePath(u"CVSMS_NEW"_s));
    ASSERT_TRUE(newProgram.open(QIODevice::WriteOnly));
    newProgram.close();
    // With selfUpdate off, the downloaded file is left alone and a newer release is only announced
    // in a box.
    corvane::shell::InstallSettings install = fx.install();
    install.selfUpdate = false;
    modal.then<TfrmLogin>([](TfrmLogin& d) {
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.btnOK->click();
    });

    TfrmMain w(fx.dataModule(), install);
    w.FormCreate();
    ASSERT_FALSE(w.Terminated());
    EXPECT_TRUE(w.isVisible());
    const QString notice
        = u"A newer version of Corvane SMS is available.\nInstall it through the system's package manager."_s;
    EXPECT_EQ(messageTexts().count(notice), 1) << qPrintable(messageTexts().join(u" | "_s));
    // A second version check does not repeat the notice.
    w.CheckForNewVersion();
    EXPECT_EQ(messageTexts().count(notice), 1) << "told once";
    EXPECT_TRUE(shell.requests().isEmpty()) << "no updater";
    w.close();
}

// With no newer release, the server message is the only box and no program is started.
TEST_F(MainWindowTest, LoginShowsTheServerMessageInItsBox)
{
    corvane::server::ServiceSettings settings;
    settings.loginMessage = u"Maintenance tonight from 22:00."_s;
    fx.startService(settings);
    fx.createAccount(kUser, kPassword);
    fx.writeSetting(kOptions, u"Skin"_s, u"0"_s);
    modal.then<TfrmLogin>([](TfrmLogin& d) {
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.btnOK->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].title, u"Server Message"_s);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Information);
    EXPECT_EQ(script.messages()[0].text, u"Maintenance tonight from 22:00."_s);
    EXPECT_TRUE(shell.requests().isEmpty());
}

// Alt+digit puts the phrase stored under PhraseN into the message editor, and Ctrl+digit puts in
// the stored message MsgN. Both work from any of the window's fields. With Shift held as well, the
// Alt shortcut does nothing and no digit is typed.
TEST_F(MainWindowTest, ShortcutsActOnReleaseWithTheExactModifiers)
{
    fx.startService();
    fx.writeSetting(kOptions, u"Phrase1"_s, u"Hello there"_s);
    fx.writeSetting(kOptions, u"Msg2"_s, u"Stored message two"_s);
    TfrmMain& w = loggedIn();
    QSignalSpy speedSends(&w, &TfrmMain::speedSendClicked);

    QTest::keyClick(w.moMsg, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(w.moMsg->toPlainText(), u"Hello there"_s);
    // With Shift also held nothing happens (no phrase, no digit typed).
    QTest::keyClick(w.moMsg, Qt::Key_1, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.moMsg->toPlainText(), u"Hello there"_s);

    // Pressed in the To box, Ctrl+2 still writes Msg2 into the message editor and replaces its
    // text.
    QTest::keyClick(w.edtTo, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w.moMsg->toPlainText(), u"Stored message two"_s);
    // An empty slot empties the editor.
    QTest::keyClick(w.moMsg, Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(w.moMsg->toPlainText().isEmpty());

    // Slots 2 and 5 are empty: their shortcut opens the speed-send settings.
    modal.then<QDialog>([](QDialog& d) { d.reject(); });
    modal.then<QDialog>([](QDialog& d) { d.reject(); });
    // Ctrl+Alt+digit acts on speed-send slot N; for an empty slot it opens that slot's settings
    // dialog.
    QTest::keyClick(w.edtFromName, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    w.EnableSpeedSend(false);
    QTest::keyClick(w.moMsg, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(w.moMsg, Qt::Key_6, Qt::ControlModifier | Qt::AltModifier);
    // The spy reports slots 2 and 5 only, although speed send is disabled before slot 5; slot 6
    // adds no signal.
    ASSERT_EQ(speedSends.size(), 2);
    EXPECT_EQ(speedSends[0][0].toInt(), 2);
    EXPECT_EQ(speedSends[1][0].toInt(), 5);
}

// Closing writes both sender fields to Options.
TEST_F(MainWindowTest, ClosingStoresBothSenderBoxes)
{
    fx.startService();
    TfrmMain& w = loggedIn();
    w.edtFromName->setText(u"Anna"_s);
    w.edtFromNumber->setText(u"07700900123"_s);
    w.close();
    EXPECT_EQ(fx.readSetting(kOptions, u"FromName"_s), u"Anna"_s);
    EXPECT_EQ(fx.readSetting(kOptions, u"FromNumber"_s), u"07700900123"_s);
}

// The folder and the file are made read-only before closing. The close must still succeed and hide
// the window, with one box naming the file's absolute path. The permissions are restored before
// any assertion, so cleanup works even when the test fails.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeWrittenDoesNotKeepTheWindowOpen)
{
    fx.startService();
    TfrmMain& w = loggedIn();
    const QString ini = fx.filePath(u"CVSMS.ini"_s);
    QFile::setPermissions(fx.programDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(ini, QFileDevice::ReadOwner);
    w.edtFromName->setText(u"Anna"_s);
    const bool closed = w.close();
    QFile::setPermissions(fx.programDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // If the write went through anyway, this user is not bound by the permissions and the test
    // cannot check anything.
    if (QFileInfo(ini).isWritable() && fx.readSetting(kOptions, u"FromName"_s) == u"Anna"_s)
        GTEST_SKIP() << "file permissions are not enforced for this user";
    EXPECT_TRUE(closed);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, u"Unable to write to "_s + QFileInfo(ini).absoluteFilePath());
}

// With the data files removed, each toolbar handler throws ENoDataFile naming its own file. The
// try blocks fail the test when nothing is thrown.
TEST_F(MainWindowTest, EditorsRefuseToOpenWithoutTheirDataFile)
{
    TfrmMain& w = fx.window();
    ASSERT_TRUE(QFile::remove(fx.filePath(u"Contact.cds"_s)));
    ASSERT_TRUE(QFile::remove(fx.filePath(u"Group.cds"_s)));
    try {
        w.tlbtnContactsClick();
        ADD_FAILURE() << "no error";
    } catch (const ENoDataFile& e) {
        EXPECT_EQ(e.message(), u"Could not find the data file Contact.cds. Cannot open form."_s);
    }
    try {
        w.tlbtnGroupsClick();
        ADD_FAILURE() << "no error";
    } catch (const ENoDataFile& e) {
        EXPECT_EQ(e.message(), u"Could not find the data file Group.cds. Cannot open form."_s);
    }
}

// Naming slot 1 with a long text widens every speed button by the same amount. The window and the
// Send button grow by exactly that growth, and Schedule stays as wide as Send. An unnamed slot
// shows its add caption with image 8, and setting a number switches it to image 6.
TEST_F(MainWindowTest, SpeedBarWidensTheWindowByItsOwnGrowth)
{
    fx.startService();
    TfrmMain& w = loggedIn();
    // The width is set first so the growth is measured from a known start.
    w.resize(640, w.height());
    const int windowBefore = w.width();
    const int barBefore = w.tlbtnSpeed[0]->width();
    const int sendBefore = w.btnSend->width();
    EXPECT_EQ(w.tlbtnSpeed[0]->text(), u"<< Click to Add >>"_s);
    EXPECT_EQ(w.tlbtnSpeed[0]->property("imageIndex").toInt(), 8);

    w.SetSpeedSendName(1, u"Mum and Dad at the holiday house"_s);
    const int growth = w.tlbtnSpeed[0]->width() - barBefore;
    EXPECT_GT(growth, 0);
    EXPECT_EQ(w.width(), windowBefore + growth);
    EXPECT_EQ(w.btnSend->width(), sendBefore + growth);
    EXPECT_EQ(w.btnSchedule->width(), w.btnSend->width());
    for (QToolButton* button : w.tlbtnSpeed)
        EXPECT_EQ(button->width(), w.tlbtnSpeed[0]->width());

    w.SetSpeedSendNumber(1, u"07700900123"_s);
    EXPECT_EQ(w.tlbtnSpeed[0]->property("imageIndex").toInt(), 6);
}

// At 1400 pixels the toolbar fits on one row with captions under the images. Doubled fonts at the
// minimum width make it wrap, and the captions move beside the images; widening again puts them
// back under.
TEST_F(MainWindowTest, ToolBarCaptionsGoBesideTheImagesOnlyWhileItWraps)
{
    fx.startService();
    TfrmMain& w = loggedIn();
    w.resize(1400, w.height());
    // Lets the pending resize and layout events run before the toolbar's state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.ToolBar1->captionsUnder());
    EXPECT_EQ(w.ToolBar1->rowCount(), 1);
    EXPECT_EQ(w.tlbtnContacts->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

    // Large captions that no longer fit on one row at the minimum width.
    QFont large = w.ToolBar1->font();
    large.setPointSize(large.pointSize() * 2);
    w.ToolBar1->setFont(large);
    w.resize(TfrmMain::MinimumWidth, w.height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.ToolBar1->captionsUnder());
    EXPECT_EQ(w.tlbtnContacts->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    w.resize(1400, w.height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.ToolBar1->captionsUnder());
}

// F1 opens the installed topic for this window as a local file, and the help button opens the
// online page. When the shell reports failure, the button tries the installed topic next and then
// shows one box naming both.
TEST_F(MainWindowTest, HelpOpensTheTopicOfTheWindowAndTheOnlinePage)
{
    fx.startService();
    QDir(fx.programDir()).mkpath(u"Help"_s);
    QFile topic(fx.filePath(u"Help/topic-19.html"_s));
    ASSERT_TRUE(topic.open(QIODevice::WriteOnly));
    topic.close();
    TfrmMain& w = loggedIn();
    QTest::keyClick(w.moMsg, Qt::Key_F1);
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].url, QUrl::fromLocalFile(fx.filePath(u"Help/topic-19.html"_s)));

    w.spdbtnHelp->click();
    ASSERT_EQ(shell.requests().size(), 2);
    EXPECT_EQ(shell.requests()[1].url, QUrl(u"https://help.example.org/cvsms"_s));

    // A page that cannot be opened falls back to the installed topics.
    shell.setResult(false);
    w.spdbtnHelp->click();
    ASSERT_EQ(shell.requests().size(), 4);
    EXPECT_EQ(shell.requests()[2].url, QUrl(u"https://help.example.org/cvsms"_s));
    EXPECT_EQ(shell.requests()[3].url, QUrl::fromLocalFile(fx.filePath(u"Help/topic-19.html"_s)));
    // Neither opened: the user is told.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text,
        u"The page https://help.example.org/cvsms could not be opened. The help topics installed with the "
        u"program could not be opened either."_s);
}

} // namespace

namespace {

// Skipped when such a window already exists, because close requests are found by window class and
// title and would reach it. The updater side listens under its class and title. The client closes
// on postClose and saves its From name first, and destroying the client's window sends a close
// request that the spy sees.
TEST_F(MainWindowTest, TheUpdaterClosesTheClientAndTheClientClosesTheUpdater)
{
    // A client or updater of this user that runs outside the test must not be closed by it.
    if (corvane::sys::WindowCloseChannel::windowExists(u"TfrmMain"_s, u"Corvane SMS"_s)
        || corvane::sys::WindowCloseChannel::windowExists(u"TfrmMain"_s, u"CVSMS Updater"_s))
        GTEST_SKIP() << "a Corvane SMS client or updater runs for this user";
    fx.startService();
    corvane::sys::WindowCloseChannel updater(u"TfrmMain"_s, u"CVSMS Updater"_s);
    ASSERT_TRUE(updater.listen());
    QSignalSpy updaterAsked(&updater, &corvane::sys::WindowCloseChannel::closeRequested);
    {
        TfrmMain& w = loggedIn();
        w.edtFromName->setText(u"Anna"_s);
        // The updater finds the client's window by class and title and asks it to close.
        ASSERT_TRUE(corvane::sys::WindowCloseChannel::postClose(u"TfrmMain"_s, u"Corvane SMS"_s));
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.isVisible(); }, 5000));
        EXPECT_EQ(fx.readSetting(kOptions, u"FromName"_s), u"Anna"_s);
    }
    // This destroys the fixture's window, which is what sends the request to the updater.
    fx.destroyWindow();
    // Destroying the client's window tells the updater to close.
    EXPECT_TRUE(QTest::qWaitFor([&updaterAsked] { return !updaterAsked.isEmpty(); }, 5000));
}

} // namespace
