// Versions stamped into program files, read without running them.
#include "platform/system/ProgramVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::sys::FileVersion;
using corvane::sys::programVersionStamp;
using corvane::sys::readProgramVersion;

namespace {

// Fixture that writes byte strings to files in one temporary folder; each call gets a fresh name,
// so the files made by one test never overwrite each other.
class ProgramVersionTest : public ::testing::Test
{
protected:
    QString file(const QByteArray& bytes)
    {
        // The counter gives the names 0, 1, 2 and so on, in the order of the calls.
        const QString path = m_dir.filePath(QString::number(m_count++));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // The QFile closes when it leaves scope at the return, so the bytes are written before the
        // caller reads the path.
        return path;
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

TEST_F(ProgramVersionTest, ReadsStampedPrograms)
{
    // This test program is stamped 2.1.0.37; the probe carries the project version.
    EXPECT_EQ(readProgramVersion(QCoreApplication::applicationFilePath()), (FileVersion { 2, 1, 0, 37 }));

    // value() gives an empty string for a missing part and toInt() turns it into 0, so a version
    // text "2.1" is expected as {2, 1, 0, 0}.
    const QStringList project = QString::fromLatin1(CORVANE_VERSION_STRING).split(u'.');
    const FileVersion expected { project.value(0).toInt(), project.value(1).toInt(), project.value(2).toInt(),
        project.value(3).toInt() };
    EXPECT_EQ(readProgramVersion(QString::fromUtf8(CORVANE_VERSION_PROBE)), expected);
}

TEST_F(ProgramVersionTest, ProgramsWithoutAStampHaveNone)
{
    // The peer program holds the reader itself, but no stamp.
    EXPECT_EQ(readProgramVersion(QString::fromUtf8(CORVANE_SYSTEM_PEER)), std::nullopt);
    // A path that does not exist, an empty file and a folder each read as no version rather than
    // raising an error.
    EXPECT_EQ(readProgramVersion(m_dir.filePath(u"missing"_s)), std::nullopt);
    EXPECT_EQ(readProgramVersion(file({})), std::nullopt);
    EXPECT_EQ(readProgramVersion(m_dir.path()), std::nullopt);
}

TEST_F(ProgramVersionTest, FindsTheStampAnywhereInTheFile)
{
    const QByteArray stamp = programVersionStamp({ 1, 5, 0, 65535 });
    // Offsets just below, at and well past the 65536-byte mark put the stamp before, across or
    // after that boundary; the stamp is longer than five bytes, so at 65536 - 5 it always spans
    // the mark.
    for (const qsizetype offset : { qsizetype(0), qsizetype(65536 - 5), qsizetype(65536 - 30),
             qsizetype(65536), qsizetype(3 * 65536 + 7) }) {
        // The 0x7f padding comes before the stamp and 100 NUL bytes follow it, so the stamp is
        // neither at the file's start nor at its end.
        const QByteArray bytes = QByteArray(offset, '\x7f') + stamp + QByteArray(100, '\0');
        EXPECT_EQ(readProgramVersion(file(bytes)), (FileVersion { 1, 5, 0, 65535 })) << offset;
    }
    // Here the stamp's last byte is the file's last byte, and it begins three bytes before the
    // 65536 mark.
    EXPECT_EQ(readProgramVersion(file(QByteArray(65536 - 3, 'x') + stamp)),
        (FileVersion { 1, 5, 0, 65535 })); // at the end
}

TEST_F(ProgramVersionTest, DamagedStampsAreSkipped)
{
    const QByteArray opening = programVersionStamp({}).chopped(8); // without "0.0.0.0\0"
    // The damaged versions have too few fields, lack the terminator, end in a letter, hold a field
    // above 65535, hold a six-digit field, an empty field or a sign, and the last one has no
    // version at all.
    const QList<QByteArray> damaged = {
        opening + "1.2.3",
        opening + "1.2.3.4",
        opening + "1.2.3.4x",
        opening + "1.2.3.65536",
        opening + "1.2.3.000001",
        opening + "1..3.4",
        opening + "-1.2.3.4",
        opening,
    };
    for (const QByteArray& bad : damaged) {
        EXPECT_EQ(readProgramVersion(file(bad)), std::nullopt) << bad.constData() + 1;
        // A valid stamp after a damaged one must still be found, so the scan carries on past a bad
        // match instead of stopping there.
        EXPECT_EQ(readProgramVersion(file(bad + '-' + programVersionStamp({ 1, 4, 9, 9 }))),
            (FileVersion { 1, 4, 9, 9 }));
    }
}

TEST(FileVersionOrder, FieldsCompareInOrder)
{
    EXPECT_LT((FileVersion { 1, 4, 9, 9 }), (FileVersion { 1, 5, 0, 0 }));
    EXPECT_GT((FileVersion { 2, 0, 0, 0 }), (FileVersion { 1, 65535, 65535, 65535 }));
    EXPECT_EQ((FileVersion { 1, 5, 0, 0 }), (FileVersion { 1, 5, 0, 0 }));
    // versionText joins the four fields with dots.
    EXPECT_EQ(corvane::sys::versionText({ 2, 1, 0, 37 }), u"2.1.0.37"_s);
}

} // namespace
