// The file format: values of every type survive a save and a load, text in any
// script round-trips, damaged files give a clear error naming the file, and a
// failed save leaves the old file as it was.
#include "tests/common/TestSupport.h"
#include "tests/dataset/DatasetTestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;

namespace {

// Joins the shared test-data directory, "/dataset/" and the name: testData(u"change-log.cds"_s)
// gives <testDataDir>/dataset/change-log.cds.
QString testData(const QString& name)
{
    return corvane::test::testDataDir() + u"/dataset/"_s + name;
}

// Parses bytes into a fresh table named "packet" for error messages; a LoadError is not caught
// here, so the calling test fails at the load.
std::shared_ptr<Table> loaded(const QByteArray& packet)
{
    auto t = std::make_shared<Table>();
    t->loadFromData(packet, u"packet"_s);
    return t;
}

// ------------------------------------------------------------------ types

struct TypeCase
{
    // Used in failure messages and, through the name generator of the instantiation, as the test
    // name, so each label must be unique and a valid identifier.
    const char* label;
    // The table's only column; its type must come back unchanged after the reload.
    FieldDef def;
    // Written into the first record; the second record is always cleared to null.
    QVariant value;
};

// No state of its own; every TypeCase in the instantiation below runs the round-trip test once.
class TypeRoundTrip : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(TypeRoundTrip, valueAndNullSurviveSaveAndLoad)
{
    const TypeCase& tc = GetParam();
    auto table = std::make_shared<Table>(QList<FieldDef>{tc.def});
    Cursor c(table);
    c.append();
    c.field(0).setValue(tc.value);
    c.post();
    // Read back after post so the reload can be compared both with what the field kept and with
    // the input; both checks must pass, so storing may not convert the value either.
    const QVariant stored = c.field(0).value();
    c.append();
    c.field(0).clear();
    c.post();

    // The reloaded table shares only the saved bytes with the first one.
    auto again = loaded(table->saveToData());
    Cursor d(again);
    // Records come back in append order: the value row first, then the null row.
    ASSERT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.field(0).dataType(), tc.def.type);
    EXPECT_EQ(d.field(0).value(), stored) << tc.label;
    EXPECT_EQ(d.field(0).value(), tc.value) << tc.label;
    d.next();
    EXPECT_TRUE(d.field(0).isNull()) << tc.label;
    // What was read writes back unchanged.
    EXPECT_EQ(again->saveToData(), table->saveToData());
}

// Every column is named F; size is passed only for the string, byte and BCD cases and decimals
// only for the two BCD cases, the rest take 0.
FieldDef def(FieldType type, int size = 0, int decimals = 0)
{
    FieldDef d(u"F"_s, type, size);
    d.decimals = decimals;
    return d;
}

// Values sit near the edges of their types: 2147483647 is 2^31-1, 4000000000 is above the signed
// 32-bit range and 1<<63 is above the signed 64-bit range, so they are built as qlonglong and
// qulonglong variants. 2024-02-29 is a leap day.
INSTANTIATE_TEST_SUITE_P(
    Packet, TypeRoundTrip,
    ::testing::Values(
        TypeCase{"ShortInt", def(FieldType::ShortInt), -5}, TypeCase{"SmallInt", def(FieldType::SmallInt), -300},
        TypeCase{"Integer", def(FieldType::Integer), 2147483647},
        TypeCase{"LargeInt", def(FieldType::LargeInt), QVariant::fromValue<qlonglong>(-(1ll << 40))},
        TypeCase{"Byte", def(FieldType::Byte), 200}, TypeCase{"Word", def(FieldType::Word), 60000},
        TypeCase{"LongWord", def(FieldType::LongWord), QVariant::fromValue<qlonglong>(4000000000ll)},
        TypeCase{"LargeWord", def(FieldType::LargeWord), QVariant::fromValue<qulonglong>(1ull << 63)},
        TypeCase{"Boolean", def(FieldType::Boolean), true}, TypeCase{"Float", def(FieldType::Float), 0.1},
        TypeCase{"Currency", def(FieldType::Currency), 19.99}, TypeCase{"Single", def(FieldType::Single), 1.5},
        TypeCase{"Extended", def(FieldType::Extended), -2.75},
        TypeCase{"BCD", def(FieldType::BCD, 10, 2), u"-1234.56"_s},
        TypeCase{"FMTBcd", def(FieldType::FMTBcd, 20, 4), u"0.0012"_s},
        TypeCase{"Date", def(FieldType::Date), QDate(2024, 2, 29)},
        TypeCase{"Time", def(FieldType::Time), QTime(23, 59, 58, 999)},
        TypeCase{"DateTime", def(FieldType::DateTime), QDateTime(QDate(1988, 5, 3), QTime(12, 0), Qt::UTC)},
        TypeCase{"SQLTimeStamp", def(FieldType::SQLTimeStamp),
                 QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999), Qt::UTC)},
        TypeCase{"SQLTimeStampOffset", def(FieldType::SQLTimeStampOffset),
                 QDateTime(QDate(2001, 1, 1), QTime(9, 30), Qt::OffsetFromUTC, 7200)},
        TypeCase{"String", def(FieldType::String, 20), u"Caf\u00e9 \u20ac 5"_s},
        TypeCase{"WideString", def(FieldType::WideString, 20), u"\u03a9mega \u4e2d"_s},
        TypeCase{"Memo", def(FieldType::Memo), u"line one\r\nline two"_s},
        TypeCase{"WideMemo", def(FieldType::WideMemo), u"\u041f\u0440\u0438\u0432\u0435\u0442\r\n\U0001F600"_s},
        TypeCase{"Blob", def(FieldType::Blob), QByteArray("\x00\x01\xff", 3)},
        TypeCase{"Bytes", def(FieldType::Bytes, 4), QByteArray("\x01\x02\x03\x04", 4)},
        TypeCase{"VarBytes", def(FieldType::VarBytes, 10), QByteArray("\x7f\x00", 2)}),
    [](const auto& tc) { return std::string(tc.param.label); });

// Only the date and time parts are compared, so 2:30 must come back as 2:30 whatever zone the
// machine runs in.
TEST(Packet, dateTimes_keepTheirWallClockWhateverTheZoneOfTheValue)
{
    auto table = std::make_shared<Table>(QList<FieldDef>{{u"DTSent"_s, FieldType::DateTime}});
    Cursor c(table);
    c.append();
    // A local time in a daylight-saving gap elsewhere must not shift: the stored value is the wall clock.
    c.field(0).setAsDateTime(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::LocalTime));
    c.post();
    Cursor d(loaded(table->saveToData()));
    EXPECT_EQ(d.field(0).asDateTime().date(), QDate(2024, 3, 31));
    EXPECT_EQ(d.field(0).asDateTime().time(), QTime(2, 30));
}

// ------------------------------------------------------------------ text

TEST(Packet, textInAnyScript_roundTripsAndOnlyColumnsThatNeedItBecomeWide)
{
    // Each forename holds characters Windows-1252 cannot encode, which is what makes Forename
    // wide; the list is later compared in order, so records must reload in append order.
    const QStringList scripts = {u"\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5"_s, u"\u041f\u0440\u0438\u0432\u0435\u0442"_s,
                                 u"\u4f60\u597d"_s, u"\u0645\u0631\u062d\u0628\u0627"_s,
                                 u"\U0001F600\U0001F44D"_s,
                                 u"Zhang Wei \u4f1f"_s}; // plain letters first, the wide one last
    auto table = std::make_shared<Table>(test::contactFields());
    Cursor c(table);
    for (int i = 0; i < scripts.size(); ++i) {
        c.append();
        c.fieldByName(u"ContactID"_s).setAsInteger(i + 1);
        c.fieldByName(u"Forename"_s).setAsString(scripts[i]);
        // Kept within Windows-1252 so that this column stays 8-bit and its bytes can be found in
        // the file.
        c.fieldByName(u"Surname"_s).setAsString(u"M\u00fcller \u20ac\u0160"_s); // all in Windows-1252
        c.post();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Contact.cds"_s);
    // Saved through a real file so the raw bytes can be searched after the reload.
    table->saveToFile(path);

    auto again = std::make_shared<Table>();
    again->loadFromFile(path);
    Cursor d(again);
    QStringList forenames;
    for (d.first(); !d.eof(); d.next()) {
        forenames.append(d.fieldByName(u"Forename"_s).asString());
        EXPECT_EQ(d.fieldByName(u"Surname"_s).asString(), u"M\u00fcller \u20ac\u0160"_s);
    }
    EXPECT_EQ(forenames, scripts);
    EXPECT_EQ(d.fieldByName(u"Forename"_s).dataType(), FieldType::WideString);
    EXPECT_EQ(d.fieldByName(u"Forename"_s).size(), 25);
    // Stays String because every character in it has a Windows-1252 byte.
    EXPECT_EQ(d.fieldByName(u"Surname"_s).dataType(), FieldType::String);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("M\xfcller \x80\x8a")); // 8-bit Windows-1252 bytes
}

TEST(Packet, windows1252_decodesEveryByteAndEncodesItBack)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    auto table = std::make_shared<Table>(QList<FieldDef>{{u"S"_s, FieldType::String, 255}});
    Cursor c(table);
    c.append();
    // Written as characters; the check below needs their single-byte forms adjacent and in this
    // same order inside the packet.
    c.field(0).setAsString(u"\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u017d"
                           u"\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178"_s);
    c.post();
    const QByteArray packet = table->saveToData();
    EXPECT_TRUE(packet.contains("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95\x96\x97"
                                "\x98\x99\x9a\x9b\x9c\x9e\x9f"));
    // Compared with what the field returns, not with the literal, so any normalisation on store is
    // allowed.
    EXPECT_EQ(Cursor(loaded(packet)).field(0).asString(), c.field(0).asString());
}

// ------------------------------------------------------------------ hand-made packets

TEST(Packet, changeLog_takesNotChangedValuesFromEarlierVersions)
{
    auto table = std::make_shared<Table>();
    table->loadFromFile(testData(u"change-log.cds"_s));
    Cursor c(table);
    ASSERT_EQ(c.recordCount(), 2);
    // The insert: its "not changed" ID has no earlier version, so it is NULL.
    EXPECT_TRUE(c.fieldByName(u"ID"_s).isNull());
    EXPECT_EQ(c.fieldByName(u"Name"_s).asString(), u"new"_s);
    EXPECT_EQ(c.fieldByName(u"Icon"_s).asBytes(), QByteArray("PNG2"));
    // The edit of an edit: the blob comes from the base row, two versions back.
    c.next();
    EXPECT_EQ(c.fieldByName(u"ID"_s).asInteger(), 1);
    EXPECT_EQ(c.fieldByName(u"Name"_s).asString(), u"base3"_s);
    EXPECT_EQ(c.fieldByName(u"Icon"_s).asBytes(), QByteArray("PNG1"));
    // ID keeps its AutoInc type even though the first record's ID is null.
    EXPECT_EQ(c.fieldByName(u"ID"_s).dataType(), FieldType::AutoInc);
}

TEST(Packet, structuredColumnAndEveryTypeFromAFile_areKeptAndWrittenBack)
{
    // Each fixture must come back byte for byte, so whatever the reader keeps from a file must be
    // written again in the same form and order.
    for (const QString& name : {u"adt.cds"_s, u"all-types.cds"_s}) {
        QFile file(testData(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        const QByteArray original = file.readAll();
        EXPECT_EQ(loaded(original)->saveToData(), original) << qPrintable(name);
    }
    // The lambda reads the fixture again so this cursor works on a table of its own.
    Cursor adt(loaded([] {
        QFile f(testData(u"adt.cds"_s));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));
    EXPECT_EQ(adt.fieldByName(u"Name"_s).dataType(), FieldType::ADT);
    EXPECT_EQ(adt.fieldByName(u"Last"_s).asString(), u"Silva"_s);

    auto all = std::make_shared<Table>();
    all->loadFromFile(testData(u"all-types.cds"_s));
    Cursor c(all);
    EXPECT_EQ(c.fieldByName(u"Dec"_s).asString(), u"123.45"_s);
    EXPECT_DOUBLE_EQ(c.fieldByName(u"X"_s).asFloat(), 1.25);
    EXPECT_EQ(c.fieldByName(u"D"_s).value().toDate(), QDate(1996, 6, 15));
    EXPECT_EQ(c.fieldByName(u"LongS"_s).asString(), QString(260, u'x'));
    EXPECT_EQ(c.fieldByName(u"W"_s).asString(), u"\u0393\u03b5\u03b9\u03ac \u4e2d\u6587 \U0001F600"_s);
    EXPECT_EQ(c.fieldByName(u"WMemo"_s).asString(), u"\u041f\u0440\u0438\u0432\u0435\u0442"_s);
    EXPECT_EQ(c.fieldByName(u"S"_s).asString(), u"Caf\u00e9 \u20ac"_s);
    // Read unsigned: 2^63 does not fit the signed range.
    EXPECT_EQ(c.fieldByName(u"U8"_s).value().toULongLong(), 1ull << 63);
}

// ------------------------------------------------------------------ damaged files

struct Damage
{
    // Names the case in the test name and in the message when the damaged packet loads.
    const char* label;
    // Changes the sample packet in place before the load.
    std::function<void(QByteArray&)> apply;
};

// Writes v little-endian over two existing bytes: put16(b, 12, 0xFFFF) sets b[12] and b[13] to
// 0xFF; at+1 must be inside the array.
void put16(QByteArray& b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Writes v over four bytes, least significant first: put32(b, 14, 4) stores 04 00 00 00 at 14 to
// 17.
void put32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

class DamagedPacket : public ::testing::TestWithParam<Damage>
{
};

TEST_P(DamagedPacket, isRefusedWithAnErrorNamingTheFileAndLeavesTheTable)
{
    QByteArray packet = test::samplePacket();
    GetParam().apply(packet);
    // The table already holds one record; it must still read Kept after the failed load, so
    // loadFromData must not replace contents until the whole packet has been parsed.
    auto table = test::contactTable({u"1;;;Kept"_s});
    try {
        table->loadFromData(packet, u"Broken.cds"_s);
        // Reached only when the damage went unnoticed; the label tells which case.
        FAIL() << GetParam().label << ": loaded";
    } catch (const LoadError& e) {
        // The prefix quotes the name given to loadFromData, not a path.
        EXPECT_TRUE(e.message().startsWith(u"Cannot load \"Broken.cds\": "_s)) << qPrintable(e.message());
    }
    EXPECT_EQ(Cursor(table).fieldByName(u"Surname"_s).asString(), u"Kept"_s);
}

// Offsets of the sample packet: header 0-23, column "ID" at 24, "Name" at 35
// (type word at 40, property count at 46), "Note" at 60.
INSTANTIATE_TEST_SUITE_P(
    Packet, DamagedPacket,
    ::testing::Values(
        Damage{"badSignature", [](QByteArray& b) { b.replace(0, 4, "XXXX"); }},
        Damage{"futureVersion", [](QByteArray& b) { put16(b, 4, 9); }},
        Damage{"headerSizeBeyondFile", [](QByteArray& b) { put32(b, 8, 0x7FFFFFFF); }},
        Damage{"noColumns", [](QByteArray& b) { put16(b, 12, 0); }},
        Damage{"moreColumnsThanTheFileHolds", [](QByteArray& b) { put16(b, 12, 0xFFFF); }},
        Damage{"moreRecordsThanTheFileHolds", [](QByteArray& b) { put32(b, 14, 0xFFFFFFFF); }},
        Damage{"oneRecordTooMany", [](QByteArray& b) { put32(b, 14, 4); }},
        Damage{"noFieldDefinitions", [](QByteArray& b) { b[18] = 0; }},
        Damage{"dataOffsetInsideDefinitions", [](QByteArray& b) { put16(b, 22, 30); }},
        Damage{"fieldWithoutName", [](QByteArray& b) { b[24] = 0; }},
        Damage{"integerOfThreeBytes", [](QByteArray& b) { put32(b, 27, 0x00010003); }},
        Damage{"nestedTable", [](QByteArray& b) { put32(b, 27, 0x050E0001); }},
        Damage{"stringWithBadLengthSize", [](QByteArray& b) { put32(b, 40, 0x00490003); }},
        Damage{"morePropertiesThanTheFileHolds", [](QByteArray& b) { put16(b, 46, 0xFFFF); }},
        Damage{"repeatedFieldName", [](QByteArray& b) { b.replace(61, 4, "name"); }},
        Damage{"stringLongerThanTheFile", [](QByteArray& b) { b[b.lastIndexOf("Name 3") - 1] = char(0xFF); }},
        Damage{"blobLongerThanTheFile", [](QByteArray& b) { put32(b, b.lastIndexOf("\x89PNG") - 4, 0x7FFFFFF0); }},
        Damage{"bytesAfterTheLastRecord", [](QByteArray& b) { b.append("junk"); }},
        Damage{"xmlThatIsNotAPacket", [](QByteArray& b) { b = "<?xml version=\"1.0\"?><html/>"; }},
        Damage{"brokenXml", [](QByteArray& b) { b = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\""; }},
        Damage{"empty", [](QByteArray& b) { b.clear(); }}),
    [](const auto& d) { return std::string(d.param.label); });

// Each prefix from 0 bytes up to one short of the whole packet must throw LoadError; n = 0 covers
// the empty packet, and a fresh Table per cut keeps failures apart.
TEST(Packet, everyTruncation_isRefusedWithoutACrash)
{
    const QByteArray packet = test::samplePacket();
    for (qsizetype n = 0; n < packet.size(); ++n) {
        Table t;
        EXPECT_THROW(t.loadFromData(packet.left(n), u"Cut.cds"_s), LoadError) << "cut at " << n;
    }
}

TEST(Packet, missingFile_isALoadErrorNamingIt)
{
    // A new, empty folder, so Group.cds does not exist in it.
    QTemporaryDir dir;
    Table t;
    try {
        t.loadFromFile(dir.filePath(u"Group.cds"_s));
        FAIL();
    } catch (const LoadError& e) {
        EXPECT_TRUE(e.message().contains(u"Group.cds"_s));
        EXPECT_TRUE(e.message().contains(u"does not exist"_s));
    }
}

// ------------------------------------------------------------------ saving

QStringList folderEntries(const QString& folder)
{
    // Hidden entries are listed too, so the exact-list checks below also catch hidden files left
    // behind by a save.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(Packet, save_replacesTheFileAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Group.cds"_s);
    // The first save creates the file and the second replaces it; after that the folder must hold
    // Group.cds and nothing else.
    test::contactTable({u"1;;;Old"_s})->saveToFile(path);
    auto table = test::contactTable({u"1;;;New"_s, u"2;;;Newer"_s});
    table->saveToFile(path);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({u"Group.cds"_s}));
    Table back;
    back.loadFromFile(path);
    EXPECT_EQ(back.recordCount(), 2);
    // A loaded table reports the path it was read from.
    EXPECT_EQ(back.fileName(), path);
}

TEST(Packet, failedSave_leavesTheOldFileIntactAndNamesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"SentMessage.cds"_s);
    test::contactTable({u"1;;;Old"_s})->saveToFile(path);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The old bytes, compared again after the failed save.
    const QByteArray before = old.readAll();
    old.close();

    // A file-size limit makes the write of the (larger) new contents fail midway.
    QStringList rows;
    // 2000 rows of about 35 characters each make the new contents far larger than the 4096-byte
    // limit set below.
    for (int i = 0; i < 2000; ++i)
        rows.append(u"%1;Mr;Someone;Surname %1;27;0820000000"_s.arg(i));
    auto big = test::contactTable(rows);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignoring it
    // makes the write fail with EFBIG instead, which the save has to report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, so it can be raised back without privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Stays empty if saveToFile throws nothing, and the startsWith check below then fails.
    QString message;
    try {
        big->saveToFile(path);
    } catch (const SaveError& e) {
        message = e.message();
    }
    // Restored before any check, so a failing assertion cannot leave the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // The path is expected in native separators, as the message shows it.
    EXPECT_TRUE(message.startsWith(u"Cannot save \""_s + QDir::toNativeSeparators(path) + u'"')) << qPrintable(message);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    // Only the original file may remain; nothing written during the failed save is left beside it.
    EXPECT_EQ(folderEntries(dir.path()), QStringList({u"SentMessage.cds"_s}));
}

TEST(Packet, saveIntoAMissingFolder_isASaveErrorNamingTheFile)
{
    QTemporaryDir dir;
    // The gone subfolder is never created.
    const QString path = dir.filePath(u"gone/Contact.cds"_s);
    try {
        test::contactTable({})->saveToFile(path);
        FAIL();
    } catch (const SaveError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << qPrintable(e.message());
    }
}

// A device that accepts only its first `limit` bytes.
class FailingDevice : public QIODevice
{
public:
    // Opens itself write-only at once, so every write reaches writeData.
    explicit FailingDevice(qint64 limit)
        : m_limit(limit)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write is taken only if the running total stays within the limit; otherwise it fails whole
    // and sets the reason. With a limit of 16, writes of 10 and 10 return 10 and then -1.
    qint64 writeData(const char*, qint64 len) override
    {
        if (m_written + len > m_limit) {
            setErrorString(u"device full"_s);
            return -1;
        }
        m_written += len;
        return len;
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

TEST(Packet, failingDevice_isASaveErrorWithItsReason)
{
    // 16 bytes is less than the 24-byte header of the sample packet (bytes 0 to 23), so the save
    // cannot complete.
    FailingDevice device(16);
    try {
        test::contactTable({u"1;;;A"_s})->saveToDevice(device, u"Contact.cds"_s);
        FAIL();
    } catch (const SaveError& e) {
        // The exact message is the name passed to saveToDevice followed by the device's error
        // string.
        EXPECT_EQ(e.message(), u"Cannot save \"Contact.cds\": device full"_s);
    }
}

TEST(Packet, closedTable_cannotBeSaved)
{
    QTemporaryDir dir;
    // A default-built Table has no columns; saving it must throw and create no file.
    Table t;
    EXPECT_THROW(t.saveToFile(dir.filePath(u"x.cds"_s)), SaveError);
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}

} // namespace
