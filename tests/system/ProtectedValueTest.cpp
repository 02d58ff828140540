// Protected values: round trips, the key file's creation and checks, and
// damaged values that must give an error, never garbage.
#include "platform/system/ProtectedValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using corvane::sys::ProtectedValue;
using corvane::sys::ProtectedValueError;

namespace {

// Each test gets its own temporary folder; the key path lies two folders below it, and those
// folders do not exist yet, so creating the key also has to create them.
class ProtectedValueTest : public ::testing::Test
{
protected:
    QString keyFile() const { return m_dir.filePath(u"config/corvane-sms/value.key"_s); }

    QTemporaryDir m_dir;
    // Declared after m_dir: members are initialised in declaration order, so the folder already
    // exists when keyFile() builds the path.
    ProtectedValue m_values { keyFile() };
};

TEST_F(ProtectedValueTest, RoundTripsAndHidesTheText)
{
    // The cases include the empty string, non-ASCII text with spaces, and text that already starts
    // with the protected prefix; each must still be protected and come back exactly as it was.
    for (const QString& plain :
        { u"secret"_s, QString(), u"pässwörd 😀 with spaces "_s, u"cvp1:looks protected"_s }) {
        const QString stored = m_values.protect(plain);
        EXPECT_TRUE(ProtectedValue::isProtected(stored));
        // The stored form must not contain the plain text; the empty string is exempt because
        // every string contains it.
        EXPECT_FALSE(!plain.isEmpty() && stored.contains(plain));
        EXPECT_EQ(m_values.unprotect(stored), plain);
    }
    EXPECT_NE(m_values.protect(u"secret"_s), m_values.protect(u"secret"_s)); // fresh nonce each time
}

TEST_F(ProtectedValueTest, PlainValuesComeBackUnchanged)
{
    EXPECT_FALSE(ProtectedValue::isProtected(u"secret"_s));
    EXPECT_EQ(m_values.unprotect(u"secret"_s), u"secret"_s);
    EXPECT_EQ(m_values.unprotect(QString()), QString());
    // Only protect creates a key, so after reads alone the key path is still absent.
    EXPECT_FALSE(QFileInfo::exists(keyFile())); // reading never creates a key
}

TEST_F(ProtectedValueTest, KeyFileIsPrivateToTheUser)
{
    m_values.protect(u"secret"_s);
    const QFileInfo key(keyFile());
    ASSERT_TRUE(key.isFile());
    // A created key is exactly 32 bytes long.
    EXPECT_EQ(key.size(), 32);
    // In Qt's encoding, 0x7077 selects the owner, group and other bits and leaves out the user
    // bits (0x0700), which repeat the owner bits for the current user.
    constexpr auto ownerGroupOther = QFileDevice::Permissions(0x7077);
    EXPECT_EQ(key.permissions() & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(key.absolutePath()).permissions() & ownerGroupOther,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only value.key is listed, hidden files included, so writing the key leaves no temporary file
    // in its folder.
    EXPECT_EQ(QDir(key.absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { u"value.key"_s }); // no leftovers
}

TEST_F(ProtectedValueTest, KeyReadableByOthersIsRefused)
{
    const QString stored = m_values.protect(u"secret"_s);
    // Once others may read the key, both reading and protecting are refused; after the mode is set
    // back to 0600 the same stored value reads again, so the mode is checked on each use.
    ASSERT_TRUE(QFile::setPermissions(
        keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    EXPECT_THROW(m_values.unprotect(stored), ProtectedValueError);
    EXPECT_THROW(m_values.protect(u"secret"_s), ProtectedValueError);

    ASSERT_TRUE(QFile::setPermissions(keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(m_values.unprotect(stored), u"secret"_s);
}

// The message of the error that using the key raises, or empty.
QString keyError(const ProtectedValue& values, const QString& stored)
{
    try {
        values.unprotect(stored);
    } catch (const ProtectedValueError& e) {
        return e.message();
    }
    return {};
}

TEST_F(ProtectedValueTest, UnusableKeyFilesAreRefusedWithTheirReason)
{
    const QString stored = m_values.protect(u"secret"_s);
    const QByteArray key = QFile::encodeName(keyFile());
    const QString folder = QFileInfo(keyFile()).absolutePath();

    // A named pipe in the key's place: refused at once, never waited on.
    ASSERT_TRUE(QFile::remove(keyFile()));
    ASSERT_EQ(::mkfifo(key.constData(), 0600), 0);
    QString error = keyError(m_values, stored);
    EXPECT_TRUE(error.contains(u"not an ordinary file"_s)) << qPrintable(error);
    // The trouble here is the file's type, so the message must not tell the user to set mode 0600.
    EXPECT_FALSE(error.contains(u"0600"_s)) << qPrintable(error);
    EXPECT_THROW(m_values.protect(u"secret"_s), ProtectedValueError);

    // A folder in the key's place.
    ASSERT_EQ(::unlink(key.constData()), 0);
    // A folder at the key path gets its own message, which again leaves out the 0600 advice.
    ASSERT_TRUE(QDir().mkdir(keyFile()));
    error = keyError(m_values, stored);
    EXPECT_TRUE(error.contains(u"is a folder"_s)) << qPrintable(error);
    EXPECT_FALSE(error.contains(u"0600"_s)) << qPrintable(error);
    ASSERT_TRUE(QDir().rmdir(keyFile()));

    // A key folder that others may change is not trusted, whatever the key's mode.
    m_values.protect(u"secret"_s);
    // With mode 0777 anyone may change the key folder; the refusal must name the folder and the
    // 0700 mode it expects, and the folder is then set back to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    error = keyError(m_values, stored);
    EXPECT_THROW(m_values.protect(u"secret"_s), ProtectedValueError);
    EXPECT_TRUE(error.contains(u"key folder"_s)) << qPrintable(error);
    EXPECT_TRUE(error.contains(u"0700"_s)) << qPrintable(error);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
}

TEST_F(ProtectedValueTest, KeyFileOfAnotherUserIsRefusedAsSuch)
{
    m_values.protect(u"secret"_s);
    const QString stored = m_values.protect(u"secret"_s);
    // Handing a file to another user needs root, so the test is skipped for any other user; the
    // key and the stored value are made before that check.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs the rights of the administrator";
    // User and group 65534 differ from root's 0, the effective user at this point, so the key now
    // belongs to someone else.
    ASSERT_EQ(::chown(QFile::encodeName(keyFile()).constData(), 65534, 65534), 0);
    const QString error = keyError(m_values, stored);
    EXPECT_TRUE(error.contains(u"belongs to another user"_s)) << qPrintable(error);
    EXPECT_FALSE(error.contains(u"0600"_s)) << qPrintable(error);
    // The same for the folder.
    ASSERT_EQ(::chown(QFile::encodeName(keyFile()).constData(), 0, 0), 0);
    const QByteArray folder = QFile::encodeName(QFileInfo(keyFile()).absolutePath());
    ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
    const QString folderError = keyError(m_values, stored);
    EXPECT_TRUE(folderError.contains(u"key folder"_s) && folderError.contains(u"another user"_s))
        << qPrintable(folderError);
    ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
}

TEST_F(ProtectedValueTest, MissingOrOtherKeyGivesAnError)
{
    const QString stored = m_values.protect(u"secret"_s);
    // A second ProtectedValue with its own key path shows that a stored value opens only with the
    // key that made it, both before that key exists and after it is made.
    const ProtectedValue other(m_dir.filePath(u"other/value.key"_s));
    EXPECT_THROW(other.unprotect(stored), ProtectedValueError); // no key there
    other.protect(u"makes a key"_s);
    EXPECT_THROW(other.unprotect(stored), ProtectedValueError); // another key

    // After the key is removed, unprotect must fail with a message that calls the key missing, and
    // must not return text.
    QFile::remove(keyFile());
    try {
        m_values.unprotect(stored);
        FAIL() << "unprotected without a key";
    } catch (const ProtectedValueError& e) {
        EXPECT_TRUE(e.message().contains(u"missing"_s)) << e.what();
    }
}

TEST_F(ProtectedValueTest, DamagedValuesGiveAnError)
{
    const QString stored = m_values.protect(u"secret"_s);
    QString flipped = stored;
    // Changes one character near the end, writing 'B' where there was an 'A' and 'A' otherwise, so
    // the value is always altered.
    flipped[flipped.size() - 3] = flipped.at(flipped.size() - 3) == u'A' ? u'B' : u'A';
    // An empty payload, text that is not base64, a payload too short to hold anything, a cut
    // value, an extended value and a changed character must each throw rather than decode.
    const QStringList damaged = {
        u"cvp1:"_s,
        u"cvp1:not base64!"_s,
        u"cvp1:AAAA"_s,
        stored.left(stored.size() - 4),
        stored + u"AAAA"_s,
        flipped,
    };
    for (const QString& value : damaged)
        EXPECT_THROW(m_values.unprotect(value), ProtectedValueError) << qPrintable(value);

    // A key file overwritten with 5 bytes instead of 32 makes even an intact value fail.
    QFile key(keyFile());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    EXPECT_THROW(m_values.unprotect(stored), ProtectedValueError);
}

TEST(ProtectedValueLocation, DefaultKeyIsInTheUsersConfiguration)
{
    // The default path has the same layout the fixture uses inside its temporary folder, but under
    // the user's generic configuration location.
    EXPECT_EQ(ProtectedValue::defaultKeyFile(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + u"/corvane-sms/value.key"_s);
}

} // namespace
