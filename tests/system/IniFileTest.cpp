// The settings file: private-profile rules, value escapes, code pages and
// write failures.
#include "platform/system/IniFile.h"

#include "platform/Exception.h"
#include "platform/system/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::sys::IniFile;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Names a file in the test's temporary folder; by default the settings file that the tests
    // open.
    QString path(const QString& name = u"CVSMS.ini"_s) const { return m_dir.filePath(name); }

    // Writes raw bytes without IniFile, so tests can start from files written by hand or by other
    // programs.
    void writeBytes(const QByteArray& bytes, const QString& name = u"CVSMS.ini"_s) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readBytes(const QString& name = u"CVSMS.ini"_s) const
    {
        QFile file(path(name));
        // A missing or unreadable file gives an empty array, which tests compare against expected
        // contents.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, ValuesReadBackExactly)
{
    QString longMessage;
    for (int line = 0; line < 3; ++line) {
        if (line > 0)
            longMessage += u"\r\n"_s;
        longMessage += QString(212, QChar(u'a' + line));
    }
    // Three lines of 212 characters joined by two CR LF pairs: 3 × 212 + 2 × 2 = 640.
    ASSERT_EQ(longMessage.size(), 640);

    const QStringList values = {
        u""_s,
        u"plain text"_s,
        u"Best wishes,\r\nAnn"_s,
        u"lf\nonly\rand cr"_s,
        u"\r\n"_s,
        u"back\\slash and \\n not a break"_s,
        u"  leading and trailing  "_s,
        u"\"quoted\""_s,
        u"'single'"_s,
        u"\""_s,
        u"tab\there"_s,
        QString(u"bell\x07 and nul"_s) + QChar(0) + u"end"_s,
        u"Café € ✓ 😀"_s,
        u"[not a section]"_s,
        u"a=b=c"_s,
        u"; not a comment"_s,
        longMessage,
    };
    IniFile ini(path());
    for (qsizetype i = 0; i < values.size(); ++i)
        ini.writeString(u"Options"_s, u"Key"_s + QString::number(i), values.at(i));
    // All writes come before any read, so each value is read back from the file after every later
    // write has rewritten it.
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(ini.readString(u"Options"_s, u"Key"_s + QString::number(i)), values.at(i)) << i;

    // One line for the header and one per value: no value broke the file's lines.
    EXPECT_EQ(readBytes().count('\n'), 1 + values.size());
    // Values such as "a=b=c" or "[not a section]" must stay inside their own key instead of adding
    // keys or sections.
    EXPECT_EQ(ini.keys(u"Options"_s).size(), values.size());
}

TEST(IniFileValues, AnyTextSurvivesTheFileForm)
{
    // Random texts over the characters that matter to the file form, with a
    // fixed seed: the stored form is one line, and reading it (which trims the
    // line) gives the text back.
    const QString alphabet = u"ab \t\r\n\\\"'=[];x0\x01\x7f€😀"_s;
    // A fixed seed makes a failing text reproducible from run to run.
    QRandomGenerator random(4711);
    for (int round = 0; round < 5000; ++round) {
        QString value;
        // Lengths 0 to 11, so the empty text is also covered.
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i)
            value += alphabet.at(random.bounded(int(alphabet.size())));
        const QString stored = IniFile::encodeValue(value);
        ASSERT_FALSE(stored.contains(u'\r') || stored.contains(u'\n')) << qPrintable(value);
        // Reading trims the line, so the check holds only if the encoded form protects leading and
        // trailing spaces, tabs and line breaks of the value.
        ASSERT_EQ(IniFile::decodeValue(stored.trimmed()), value) << qPrintable(stored);
    }
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCase)
{
    IniFile ini(path());
    ini.writeString(u"Options"_s, u"AutoLogin"_s, u"T"_s);
    EXPECT_EQ(ini.readString(u"OPTIONS"_s, u"autologin"_s), u"T"_s);

    ini.writeString(u"options"_s, u"AUTOLOGIN"_s, u"F"_s);
    // The later write matches the existing entries regardless of case, keeps the spelling of the
    // first write and ends lines with a line feed in a new file.
    EXPECT_EQ(readBytes(), QByteArray("[Options]\nAutoLogin=F\n"));
}

TEST_F(IniFileTest, WriteKeepsTheRestOfTheFileInOrder)
{
    writeBytes("; written by hand\r\n"
               "[Options]\r\n"
               "Skin = 2\r\n"
               "odd line without equals\r\n"
               "Signature=Ann\r\n"
               "\r\n"
               "[SpeedSend]\r\n"
               "Name1=Home\r\n");
    IniFile ini(path());
    ini.writeString(u"Options"_s, u"skin"_s, u"4"_s);
    ini.writeString(u"Options"_s, u"FromName"_s, u"Ann"_s);
    ini.writeString(u"SpeedSend"_s, u"Name2"_s, u"Work"_s);
    ini.writeString(u"Registration"_s, u"Email"_s, u"ann@example.org"_s);

    // The changed key is rewritten without spaces in place; a new key goes after the last key of
    // its section and before the blank line; a new section is appended after a blank line; every
    // new line takes the file's CR LF ending; unknown lines stay.
    EXPECT_EQ(readBytes(),
        QByteArray("; written by hand\r\n"
                   "[Options]\r\n"
                   "Skin=4\r\n"
                   "odd line without equals\r\n"
                   "Signature=Ann\r\n"
                   "FromName=Ann\r\n"
                   "\r\n"
                   "[SpeedSend]\r\n"
                   "Name1=Home\r\n"
                   "Name2=Work\r\n"
                   "\r\n"
                   "[Registration]\r\n"
                   "Email=ann@example.org\r\n"));
    EXPECT_EQ(ini.sections(), (QStringList { u"Options"_s, u"SpeedSend"_s, u"Registration"_s }));
}

TEST_F(IniFileTest, AbsentValuesReadEmptyAndCreateNothing)
{
    IniFile ini(path());
    EXPECT_EQ(ini.readString(u"Options"_s, u"Signature"_s), QString());
    EXPECT_EQ(ini.readInt(u"Options"_s, u"Skin"_s), 0);
    EXPECT_EQ(ini.readString(u"Options"_s, u"Signature"_s, u"fallback"_s), u"fallback"_s);
    // Reads of a missing file create nothing.
    EXPECT_FALSE(ini.exists());

    writeBytes("[Options]\nSkin=4\n[Empty]\n");
    EXPECT_EQ(ini.readString(u"Registration"_s, u"Email"_s), QString());
    EXPECT_EQ(ini.readString(u"Empty"_s, u"Skin"_s), QString());
    EXPECT_EQ(ini.readInt(u"Options"_s, u"Custom1"_s), 0);
    // Reading missing sections and keys leaves the file byte for byte unchanged.
    EXPECT_EQ(readBytes(), QByteArray("[Options]\nSkin=4\n[Empty]\n"));
}

TEST_F(IniFileTest, EmptyValueKeepsTheKey)
{
    IniFile ini(path());
    ini.writeString(u"Options"_s, u"Custom2"_s, u"Name"_s);
    ini.writeString(u"Options"_s, u"Custom2"_s, QString());
    EXPECT_EQ(readBytes(), QByteArray("[Options]\nCustom2=\n"));
    EXPECT_TRUE(ini.keyExists(u"Options"_s, u"Custom2"_s));
    // The key exists with an empty value, so the fallback is not used.
    EXPECT_EQ(ini.readString(u"Options"_s, u"Custom2"_s, u"fallback"_s), QString());
}

TEST_F(IniFileTest, ReadsAreCutTo2047Characters)
{
    IniFile ini(path());
    const QString value = QString(2046, u'x') + u"😀"_s + u"tail"_s;
    ini.writeString(u"Options"_s, u"Msg0"_s, value);
    // 2046 letters and an emoji of two UTF-16 units make 2048 units; cutting at 2047 would split
    // the emoji, so the whole emoji is dropped.
    EXPECT_EQ(ini.readString(u"Options"_s, u"Msg0"_s), QString(2046, u'x')); // no half a character

    ini.writeString(u"Options"_s, u"Msg1"_s, QString(3000, u'y'));
    EXPECT_EQ(ini.readString(u"Options"_s, u"Msg1"_s), QString(2047, u'y'));
}

TEST_F(IniFileTest, IntegersInDecimalAndHex)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        { "0x3", 3 },
        { "0X1f", 31 },
        { "42", 42 },
        { "  42  ", 42 },
        { "-5", -5 },
        { "+7", 7 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "0xFFFFFFFF", -1 },
        { "-0x10", -16 },
        { "2147483648", 0 },
        { "0x123456789", 0 },
        { "0x", 0 },
        { "12abc", 0 },
        { "abc", 0 },
        { "-", 0 },
        { "", 0 },
        { "1.5", 0 },
    };
    IniFile ini(path());
    for (const auto& c : cases) {
        ini.writeString(u"Options"_s, u"Skin"_s, QString::fromLatin1(c.text));
        EXPECT_EQ(ini.readInt(u"Options"_s, u"Skin"_s), c.value) << c.text;
    }
    ini.writeInt(u"Options"_s, u"FontColor"_s, -2147483647 - 1);
    // The lowest 32-bit value is written in decimal, not in hex.
    EXPECT_EQ(ini.readString(u"Options"_s, u"FontColor"_s), u"-2147483648"_s);
}

TEST_F(IniFileTest, WindowsFilesReadAsWritten)
{
    // Windows-1252 bytes that are not UTF-8, quotes that Windows strips, and
    // backslashes in bare values.
    writeBytes("[Options]\r\n"
               "Signature=Caf\xe9 \x80 5\r\n"
               "Quoted=\"  padded  \"\r\n"
               "Single='x'\r\n"
               "SkinFile=C:\\new\\temp.skn\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString(u"Options"_s, u"Signature"_s), u"Café € 5"_s);
    EXPECT_EQ(ini.readString(u"Options"_s, u"Quoted"_s), u"  padded  "_s);
    EXPECT_EQ(ini.readString(u"Options"_s, u"Single"_s), u"x"_s);
    EXPECT_EQ(ini.readString(u"Options"_s, u"SkinFile"_s), u"C:\\new\\temp.skn"_s);

    // A UTF-8 file that opens with a byte order mark.
    writeBytes("\xef\xbb\xbf[Options]\nSkin=2\n", u"bom.ini"_s);
    EXPECT_EQ(IniFile(path(u"bom.ini"_s)).readInt(u"Options"_s, u"Skin"_s), 2);

    // The next write stores the whole file in UTF-8 and keeps its line endings.
    ini.writeString(u"Options"_s, u"Skin"_s, u"1"_s);
    EXPECT_TRUE(readBytes().contains("Signature=Caf\xc3\xa9 \xe2\x82\xac 5\r\n"));
    EXPECT_EQ(ini.readString(u"Options"_s, u"Signature"_s), u"Café € 5"_s);
    EXPECT_EQ(ini.readString(u"Options"_s, u"SkinFile"_s), u"C:\\new\\temp.skn"_s);
}

TEST_F(IniFileTest, RefusedWriteRaisesAndLeavesTheFile)
{
    IniFile ini(path());
    ini.writeString(u"Options"_s, u"Skin"_s, u"4"_s);
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    try {
        ini.writeString(u"Options"_s, u"Signature"_s, u"Ann"_s);
        FAIL() << "write to a read-only file succeeded";
    } catch (const corvane::Exception& e) {
        // The message gives the path with the platform's native separators, and the file keeps its
        // earlier contents.
        EXPECT_EQ(e.message(), u"Unable to write to "_s + QDir::toNativeSeparators(path()));
    }
    EXPECT_EQ(readBytes(), QByteArray("[Options]\nSkin=4\n"));

    IniFile missingFolder(m_dir.filePath(u"no/such/folder/CVSMS.ini"_s));
    EXPECT_THROW(missingFolder.writeString(u"Options"_s, u"Skin"_s, u"4"_s), corvane::Exception);

    // A path that names a folder cannot be written as a file.
    IniFile folder(m_dir.path());
    EXPECT_THROW(folder.writeString(u"Options"_s, u"Skin"_s, u"4"_s), corvane::Exception);
}

TEST_F(IniFileTest, WritableFileInAFolderThatIsNotIsWrittenInPlace)
{
    IniFile ini(path());
    ini.writeString(u"Options"_s, u"Skin"_s, u"4"_s);
    const auto folderMode = QFile::permissions(m_dir.path());
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The folder's mode is restored when the test ends, so the temporary folder can be removed.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(m_dir.path(), folderMode); });
    QFile probe(path(u"probe"_s));
    // Some users, such as root, can write to the folder anyway, and then the in-place case cannot
    // be tested.
    if (probe.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "folder permissions are not enforced for this user";

    ini.writeString(u"Options"_s, u"Signature"_s, u"Ann"_s);
    // The rewrite fits both a shorter and a longer file in the existing file, with no new file in
    // the folder.
    ini.writeString(u"Options"_s, u"Skin"_s, u"5"_s); // shorter and longer texts both fit
    EXPECT_EQ(readBytes(), QByteArray("[Options]\nSkin=5\nSignature=Ann\n"));
    ini.writeString(u"Options"_s, u"Signature"_s, QString());
    EXPECT_EQ(readBytes(), QByteArray("[Options]\nSkin=5\nSignature=\n"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"CVSMS.ini"_s });

    // A file the user may not write stays refused.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner));
    // A read-only file is refused even when its folder is also read-only.
    EXPECT_THROW(ini.writeString(u"Options"_s, u"Skin"_s, u"1"_s), corvane::Exception);
}

TEST_F(IniFileTest, WritesLeaveNoTemporaryFilesAndKeepPermissions)
{
    IniFile ini(path());
    ini.writeString(u"Options"_s, u"Skin"_s, u"4"_s);
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path(), mode));
    for (int i = 0; i < 5; ++i)
        ini.writeInt(u"Options"_s, u"Skin"_s, i);
    // Five rewrites leave no extra files, hidden ones included.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"CVSMS.ini"_s });
    // Only the owner, group and other bits are compared, because the user bits depend on the user
    // running the test.
    constexpr auto ownerGroupOther = QFileDevice::Permissions(0x7077); // not the "user" bits
    EXPECT_EQ(QFile::permissions(path()) & ownerGroupOther, mode);
}

TEST_F(IniFileTest, InvalidNamesAreRefused)
{
    IniFile ini(path());
    EXPECT_THROW(ini.writeString(u"Opt]ions"_s, u"Skin"_s, u"1"_s), corvane::Exception);
    EXPECT_THROW(ini.writeString(u"Options"_s, u"Sk=in"_s, u"1"_s), corvane::Exception);
    EXPECT_THROW(ini.writeString(u"Options"_s, u"Skin\n"_s, u"1"_s), corvane::Exception);
    EXPECT_THROW(ini.writeString(u"Options"_s, QString(), u"1"_s), corvane::Exception);
    // Every refused name throws before the file is created.
    EXPECT_FALSE(ini.exists());
}

TEST_F(IniFileTest, RemoveKeyRemovesEveryCopy)
{
    writeBytes("[Options]\nPassword=a\nSkin=1\npassword=b\n");
    IniFile ini(path());
    // With two keys that differ only by case, a read gets the first one.
    EXPECT_EQ(ini.readString(u"Options"_s, u"Password"_s), u"a"_s); // the first one counts
    ini.removeKey(u"Options"_s, u"Password"_s);
    // Removal takes out every copy of the key and leaves the other keys in order.
    EXPECT_EQ(readBytes(), QByteArray("[Options]\nSkin=1\n"));
}

TEST_F(IniFileTest, SettingsFileOffersTheFourAccessors)
{
    corvane::sys::TSettingsFile settings(path());
    // The settings file is used only through its access interface, so the test covers the four
    // calls that callers reach through it.
    corvane::sys::ISettingsAccess& access = settings;
    access.WriteSetting(u"Options"_s, u"Signature"_s, u"Ann\r\nLondon"_s);
    access.WriteIntSetting(u"Options"_s, u"Skin"_s, 4);
    EXPECT_EQ(access.ReadSetting(u"options"_s, u"signature"_s), u"Ann\r\nLondon"_s);
    EXPECT_EQ(access.ReadIntSetting(u"Options"_s, u"Skin"_s), 4);
    // A value that is not a number reads as 0 through the integer accessor.
    EXPECT_EQ(access.ReadIntSetting(u"Options"_s, u"Signature"_s), 0);
    EXPECT_EQ(access.ReadSetting(u"Options"_s, u"Missing"_s), QString());
}

} // namespace
