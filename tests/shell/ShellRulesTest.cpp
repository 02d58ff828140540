// Rules of the client shell that need no window: the shortcut table, hint
// wrapping, the installation settings and the help topics.
#include "client/shell/HelpTopics.h"
#include "client/shell/Hints.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/ShellShortcuts.h"
#include "platform/system/IniFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::shell;

namespace {

// One row of the shortcut table. The name is printed when the row fails.
struct ShortcutCase
{
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    Shortcut expected;
};

constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// The table pins that a digit needs exactly Alt, Ctrl or Ctrl+Alt, with no Shift, Meta or keypad
// modifier on top. Speed send covers only 1 to 5. R and P each need exactly one modifier, while F5
// sends whatever modifiers are held. Actions without a number carry slot -1, and "nothing" is a
// default-constructed Shortcut.
TEST(ShellShortcuts, ExactModifierStateSelectsTheAction)
{
    const ShortcutCase cases[] = {
        { "Alt+0 inserts phrase 0", Qt::Key_0, kAlt, { ShortcutAction::InsertPhrase, 0 } },
        { "Alt+9 inserts phrase 9", Qt::Key_9, kAlt, { ShortcutAction::InsertPhrase, 9 } },
        { "Ctrl+3 replaces with message 3", Qt::Key_3, kCtrl, { ShortcutAction::ReplaceMessage, 3 } },
        { "Ctrl+Alt+1 is speed send 1", Qt::Key_1, kCtrlAlt, { ShortcutAction::SpeedSend, 1 } },
        { "Ctrl+Alt+5 is speed send 5", Qt::Key_5, kCtrlAlt, { ShortcutAction::SpeedSend, 5 } },
        { "Ctrl+Alt+6 is nothing", Qt::Key_6, kCtrlAlt, {} },
        { "Ctrl+Alt+0 is nothing", Qt::Key_0, kCtrlAlt, {} },
        { "Alt+Shift+1 is nothing", Qt::Key_1, kAlt | Qt::ShiftModifier, {} },
        { "Ctrl+Shift+1 is nothing", Qt::Key_1, kCtrl | Qt::ShiftModifier, {} },
        { "Ctrl+Alt+Shift+1 is nothing", Qt::Key_1, kCtrlAlt | Qt::ShiftModifier, {} },
        { "Alt+Meta+1 is nothing", Qt::Key_1, kAlt | Qt::MetaModifier, {} },
        { "a digit alone is nothing", Qt::Key_1, Qt::NoModifier, {} },
        { "Alt+keypad 1 is nothing", Qt::Key_1, kAlt | Qt::KeypadModifier, {} },
        { "Alt+R picks recipients", Qt::Key_R, kAlt, { ShortcutAction::PickRecipients, -1 } },
        { "Ctrl+R is nothing", Qt::Key_R, kCtrl, {} },
        { "Alt+Shift+R is nothing", Qt::Key_R, kAlt | Qt::ShiftModifier, {} },
        { "F5 sends", Qt::Key_F5, Qt::NoModifier, { ShortcutAction::SendNow, -1 } },
        { "Shift+F5 sends", Qt::Key_F5, Qt::ShiftModifier, { ShortcutAction::SendNow, -1 } },
        { "Ctrl+Alt+Shift+F5 sends", Qt::Key_F5, kCtrlAlt | Qt::ShiftModifier, { ShortcutAction::SendNow, -1 } },
        { "Ctrl+P previews", Qt::Key_P, kCtrl, { ShortcutAction::Preview, -1 } },
        { "Ctrl+Shift+P is nothing", Qt::Key_P, kCtrl | Qt::ShiftModifier, {} },
        { "Alt+P is nothing", Qt::Key_P, kAlt, {} },
    };
    // Action and slot are compared separately, so the right action with the wrong number still
    // fails.
    for (const ShortcutCase& c : cases) {
        const Shortcut got = shortcutFor(c.key, c.modifiers);
        EXPECT_EQ(got.action, c.expected.action) << c.name;
        EXPECT_EQ(got.slot, c.expected.slot) << c.name;
    }
}

// The text is long enough to need several lines at the wrap width, so the wrapping path is taken.
TEST(Hints, WrapAtThreeHundredPixelsWithoutLosingWords)
{
    // The application font is used, so the number of lines depends on the platform's font. For
    // that reason the test only asserts that there is more than one line.
    const QFont font = QApplication::font();
    const QString text = u"Click here to browse our online FAQ and help list, where every question that users "
                         "asked us so far has an answer and every window of the program a topic"_s;
    const QString wrapped = wrapHintText(text, font);
    const QFontMetrics metrics(font);
    const QStringList lines = wrapped.split(u'\n');
    EXPECT_GT(lines.size(), 1);
    // Each line is measured with the same font the wrapper used and must fit within HintWrapWidth
    // pixels.
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), HintWrapWidth) << qPrintable(line);
    // Turning every newline back into a space must give the original text. So wrapping only
    // replaces spaces with line breaks and never drops, adds or splits a word.
    EXPECT_EQ(QString(wrapped).replace(u'\n', u' '), text);
    // A short hint stays on one line.
    EXPECT_EQ(wrapHintText(u"Laugh"_s, font), u"Laugh"_s);
}

// An empty temporary folder means there is no installation file at all.
TEST(InstallSettings, MissingFileGivesTheDefaults)
{
    QTemporaryDir dir;
    const InstallSettings s = InstallSettings::load(dir.path());
    EXPECT_EQ(s.serviceUrl, u"http://127.0.0.1:8099/bin"_s);
    EXPECT_EQ(s.defaultSender, u"CorvaneSMS"_s);
    // Only the ending of the help address is checked, since its beginning varies with where the
    // defaults put it.
    EXPECT_TRUE(s.helpUrl.endsWith(u"Help/index.html"_s)) << qPrintable(s.helpUrl);
    EXPECT_TRUE(s.caCertificate.isEmpty());
}

// The values are written through IniFile, as an installer would, before load() reads them.
TEST(InstallSettings, FileValuesReplaceTheDefaults)
{
    QTemporaryDir dir;
    corvane::sys::IniFile ini(QDir(dir.path()).filePath(u"CVSMS.install.ini"_s));
    // The section and key are written here in lower case, yet the next check expects the value
    // back, so loading must not depend on letter case.
    ini.writeString(u"installation"_s, u"serviceurl"_s, u"https://sms.example.org/bin"_s);
    ini.writeString(u"Installation"_s, u"CACertificate"_s, u"certs/local-ca.pem"_s);
    ini.writeString(u"Installation"_s, u"UpdateURL"_s, u"https://sms.example.org/CVSMS"_s);
    ini.writeString(u"Installation"_s, u"DefaultSender"_s, u"AVeryLongSenderName"_s);
    ini.writeString(u"Installation"_s, u"HelpURL"_s, u""_s);
    const InstallSettings s = InstallSettings::load(dir.path());
    EXPECT_EQ(s.serviceUrl, u"https://sms.example.org/bin"_s);
    EXPECT_EQ(s.updateUrl, u"https://sms.example.org/CVSMS"_s);
    // A relative certificate path is resolved against the program folder.
    EXPECT_EQ(s.caCertificate, QDir(dir.path()).filePath(u"certs/local-ca.pem"_s));
    // The service accepts at most eleven characters of sender name.
    EXPECT_EQ(s.defaultSender, u"AVeryLongSe"_s);
    // An empty value keeps the default.
    EXPECT_TRUE(s.helpUrl.endsWith(u"Help/index.html"_s));
}

// The file is created only after the first two loads, so those loads show the defaults.
TEST(InstallSettings, ProxyAndWireCodePage)
{
    QTemporaryDir dir;
    EXPECT_EQ(InstallSettings::load(dir.path()).wireCodePage, corvane::rpc::WireCodePage::Utf8);
    EXPECT_TRUE(InstallSettings::load(dir.path()).proxy.isEmpty());   // the environment's
    corvane::sys::IniFile ini(QDir(dir.path()).filePath(u"CVSMS.install.ini"_s));
    ini.writeString(u"Installation"_s, u"Proxy"_s, u"http://proxy.example:3128"_s);
    ini.writeString(u"Installation"_s, u"NoProxy"_s, u"localhost,.example.org"_s);
    ini.writeString(u"Installation"_s, u"ProxyUser"_s, u"relay"_s);
    ini.writeString(u"Installation"_s, u"ProxyPassword"_s, u"pa55 word"_s);
    ini.writeString(u"Installation"_s, u"WireCodePage"_s, u"windows-1252"_s);
    const QString file = QDir(dir.path()).filePath(u"CVSMS.install.ini"_s);
    // Only the owner may read the file, so the plain proxy password is taken.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    InstallSettings s = InstallSettings::load(dir.path());
    EXPECT_EQ(s.proxy, u"http://proxy.example:3128"_s);
    EXPECT_EQ(s.noProxy, u"localhost,.example.org"_s);
    EXPECT_EQ(s.proxyUser, u"relay"_s);
    EXPECT_EQ(s.proxyPassword, u"pa55 word"_s);
    // A plain password in a file others may read is not used.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // Reloading after the permission change drops the password.
    EXPECT_TRUE(InstallSettings::load(dir.path()).proxyPassword.isEmpty());
    // s comes from the load made before the permission change. Its "windows-1252" was read as
    // Windows1252.
    EXPECT_EQ(s.wireCodePage, corvane::rpc::WireCodePage::Windows1252);
    // An unknown code page keeps UTF-8.
    ini.writeString(u"Installation"_s, u"WireCodePage"_s, u"EBCDIC"_s);
    EXPECT_EQ(InstallSettings::load(dir.path()).wireCodePage, corvane::rpc::WireCodePage::Utf8);
}

TEST(HelpTopics, ContextOpensItsTopicOrTheIndex)
{
    // A fresh temporary folder, so the only topic file is the one made below.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"Help"_s);
    QFile topic(QDir(dir.path()).filePath(u"Help/topic-19.html"_s));
    ASSERT_TRUE(topic.open(QIODevice::WriteOnly));
    // An empty file is enough, because only its presence is checked.
    topic.close();
    EXPECT_EQ(helpTopicPath(dir.path(), 19), QDir(dir.path()).filePath(u"Help/topic-19.html"_s));
    // Topic 7 has no file and context 0 has none either, so both fall back to the index.
    EXPECT_EQ(helpTopicPath(dir.path(), 7), helpIndexPath(dir.path()));
    EXPECT_EQ(helpTopicPath(dir.path(), 0), helpIndexPath(dir.path()));

    QWidget window;
    // The child gets no context of its own and still reports 7, so a widget without one answers
    // with its parent window's. A null widget gives 0.
    setHelpContext(&window, 7);
    QWidget child(&window);
    EXPECT_EQ(helpContextOf(&child), 7);
    EXPECT_EQ(helpContextOf(nullptr), 0);
}

} // namespace
