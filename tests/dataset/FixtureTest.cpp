// The real data files written by Delphi: every value must equal the file's XML
// twin, packets with a change log load their current view, and an unchanged
// table is written back byte for byte.
#include "tests/common/TestSupport.h"
#include "tests/dataset/DatasetTestData.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;
using corvane::test::sharedFixture;

namespace {

// Pairs a base name under cds/, present in both a .cds and an .xml form, with the number of rows
// its XML must hold.
struct Twin
{
    const char* name;
    int rows;
};

// Each entry becomes its own test instance, named after the entry's name.
const Twin kTwins[] = {
    {"country", 18}, {"customer", 55}, {"orders", 205}, {"reservat", 100},
    {"events", 23},  {"animals", 7},   {"custoly", 30}, {"nextcust", 1},
};

QDate xmlDate(const QString& t)
{
    // Only the first eight characters are read, so dateTime text with a time part also works here.
    return QDate::fromString(t.left(8), u"yyyyMMdd"_s);
}

QTime xmlTime(const QString& t)
{
    // The five characters after "hh:mm:" are read as milliseconds including the seconds. For
    // example, "14:05:30500" gives 30500, which becomes 30 seconds and 500 milliseconds.
    const int ms = t.mid(6, 5).toInt();
    return QTime(t.left(2).toInt(), t.mid(3, 2).toInt(), ms / 1000, ms % 1000);
}

// Compares every value of `table` with the XML twin, field by field in order.
void expectMatchesXml(const std::shared_ptr<Table>& table, const test::XmlPacket& xml, const QString& what)
{
    Cursor c(table);
    // An ASSERT failure here returns only from this helper, and the calling test goes on.
    ASSERT_EQ(c.fieldCount(), xml.fields.size()) << qPrintable(what);
    ASSERT_EQ(c.recordCount(), xml.rows.size()) << qPrintable(what);
    for (int r = 0; r < c.recordCount(); ++r) {
        for (int f = 0; f < c.fieldCount(); ++f) {
            const auto& field = xml.fields[f];
            const QVariant actual = c.valueAt(r, f);
            const QString where = u"%1 record %2 field %3"_s.arg(what).arg(r + 1).arg(field.attrName);
            // A missing attribute means NULL, and NULL must load as an invalid QVariant.
            if (!xml.rows[r].contains(field.attrName)) {
                EXPECT_FALSE(actual.isValid()) << qPrintable(where) << " should be NULL";
                continue;
            }
            const QString text = xml.rows[r].value(field.attrName);
            ASSERT_TRUE(actual.isValid()) << qPrintable(where) << " is NULL, expected " << qPrintable(text);
            const QString& type = field.fieldType;
            // Any type beginning with i or ui is compared as a 64-bit integer.
            if (type.startsWith(u'i') || type.startsWith(u"ui"_s)) {
                EXPECT_EQ(actual.toLongLong(), text.toLongLong()) << qPrintable(where);
            } else if (type == u"r8"_s) {
                const double expected = text.toDouble();
                // The tolerance is relative, with a floor of 1 on the scale. An expected value of
                // 2500 allows a difference of 2.5e-9, while any value below 1 in size allows
                // 1e-12.
                EXPECT_LE(std::fabs(actual.toDouble() - expected), 1e-12 * std::max(1.0, std::fabs(expected)))
                    << qPrintable(where);
            } else if (type == u"boolean"_s) {
                // Only the exact text TRUE counts as true.
                EXPECT_EQ(actual.toBool(), text == u"TRUE"_s) << qPrintable(where);
            } else if (type == u"date"_s) {
                EXPECT_EQ(actual.toDate(), xmlDate(text)) << qPrintable(where);
            } else if (type == u"time"_s) {
                EXPECT_EQ(actual.toTime(), xmlTime(text)) << qPrintable(where);
            } else if (type == u"dateTime"_s) {
                const QDateTime dt = actual.toDateTime();
                EXPECT_EQ(dt.date(), xmlDate(text)) << qPrintable(where);
                // The time starts at position 9, after the date and one separator. Text of eight
                // or fewer characters means the time must be midnight.
                EXPECT_EQ(dt.time(), text.size() > 8 ? xmlTime(text.mid(9)) : QTime(0, 0)) << qPrintable(where);
            } else if (type == u"bin.hex"_s && field.subType != u"Text"_s) {
                EXPECT_EQ(actual.toByteArray(), QByteArray::fromBase64(text.toLatin1())) << qPrintable(where);
            } else {
                EXPECT_EQ(actual.toString(), text) << qPrintable(where);
            }
        }
    }
}

class TwinFixture : public ::testing::TestWithParam<Twin>
{
};

TEST_P(TwinFixture, binaryAndXmlForms_loadTheSameValues)
{
    const QString base = u"cds/"_s + QLatin1String(GetParam().name);
    CORVANE_REQUIRE_SHARED_FIXTURE(base + u".cds"_s);
    const test::XmlPacket xml = test::readXmlPacket(sharedFixture(base + u".xml"_s));
    // Checking the row count first confirms that the independent reader itself read the XML
    // correctly before any values are compared.
    ASSERT_EQ(xml.rows.size(), GetParam().rows);

    auto binary = std::make_shared<Table>();
    // The same XML-derived values are checked against both the binary load and the library's own
    // XML load.
    binary->loadFromFile(sharedFixture(base + u".cds"_s));
    expectMatchesXml(binary, xml, base + u".cds"_s);

    auto fromXml = std::make_shared<Table>();
    fromXml->loadFromFile(sharedFixture(base + u".xml"_s));
    expectMatchesXml(fromXml, xml, base + u".xml"_s);
}

TEST_P(TwinFixture, unchangedTable_isWrittenBackByteForByte)
{
    const QString path = sharedFixture(u"cds/"_s + QLatin1String(GetParam().name) + u".cds"_s);
    CORVANE_REQUIRE_SHARED_FIXTURE(u"cds/"_s + QLatin1String(GetParam().name) + u".cds"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Table table;
    table.loadFromFile(path);
    // The save must reproduce the fixture's bytes exactly.
    EXPECT_EQ(table.saveToData(), file.readAll());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TwinFixture, ::testing::ValuesIn(kTwins),
                         [](const auto& twin) { return std::string(twin.param.name); });

TEST(Fixtures, changeLogPacket_loadsCurrentViewAndKeepsAutoIncCounter)
{
    CORVANE_REQUIRE_SHARED_FIXTURE(u"cds/Products.cds"_s);
    auto table = std::make_shared<Table>();
    table->loadFromFile(sharedFixture(u"cds/Products.cds"_s));
    Cursor c(table);
    ASSERT_EQ(c.recordCount(), 8);
    QSet<int> codes;
    for (c.first(); !c.eof(); c.next()) {
        EXPECT_FALSE(c.fieldByName(u"Code"_s).isNull());
        EXPECT_FALSE(c.fieldByName(u"ProductName"_s).asString().isEmpty());
        codes.insert(c.fieldByName(u"Code"_s).asInteger());
    }
    // Eight distinct codes across eight records show the loaded codes do not repeat.
    EXPECT_EQ(codes.size(), 8);
    // AUTOINCVALUE 18: the next record gets 18.
    c.append();
    c.fieldByName(u"ProductName"_s).setAsString(u"Tea"_s);
    c.post();
    // Code was never set by the test, so the value 18 must have been assigned by post.
    EXPECT_EQ(c.fieldByName(u"Code"_s).asInteger(), 18);

    // Saved merged: only the current records, no change log, and it loads back the same.
    Table reloaded;
    reloaded.loadFromData(table->saveToData(), u"Products (saved)"_s);
    // Nine is the eight loaded records plus the one just appended.
    EXPECT_EQ(reloaded.recordCount(), 9);
    EXPECT_FALSE(table->saveToData().contains("CHANGE_LOG"));
}

TEST(Fixtures, insertWithEveryFieldNotChanged_isAllNull)
{
    CORVANE_REQUIRE_SHARED_FIXTURE(u"cds/dados.cds"_s);
    auto table = std::make_shared<Table>();
    table->loadFromFile(sharedFixture(u"cds/dados.cds"_s));
    Cursor c(table);
    ASSERT_EQ(c.recordCount(), 1);
    // Every field of the single record must be NULL.
    for (int f = 0; f < c.fieldCount(); ++f)
        EXPECT_TRUE(c.field(f).isNull()) << qPrintable(c.field(f).fieldName());
}

TEST(Fixtures, emptyTableWithoutProperties_loadsFieldsOnly)
{
    CORVANE_REQUIRE_SHARED_FIXTURE(u"cds/Clientes.cds"_s);
    const QString path = sharedFixture(u"cds/Clientes.cds"_s);
    auto table = std::make_shared<Table>();
    table->loadFromFile(path);
    Cursor c(table);
    EXPECT_EQ(table->fieldCount(), 7);
    EXPECT_EQ(c.recordCount(), 0);
    // On an empty table the cursor is at both eof and bof.
    EXPECT_TRUE(c.eof());
    EXPECT_TRUE(c.bof());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Even with no records and no properties, the save must match the original file byte for byte.
    EXPECT_EQ(table->saveToData(), file.readAll());
}

TEST(Fixtures, xmlPacketWithUtf8AndChangeLog_loadsJapaneseText)
{
    CORVANE_REQUIRE_SHARED_FIXTURE(u"cds/TestTable"_s);
    auto table = std::make_shared<Table>();
    table->loadFromFile(sharedFixture(u"cds/TestTable"_s));
    Cursor c(table);
    ASSERT_EQ(c.recordCount(), 3);
    // The field name is written in full-width characters.
    EXPECT_EQ(c.fieldByName(u"Ｎｏ"_s).asInteger(), 1);
    EXPECT_EQ(c.fieldByName(u"Field1"_s).asString(), u"テスト１"_s);
    c.last();
    EXPECT_EQ(c.fieldByName(u"Field9"_s).asString(), u"フィールド９"_s);

    // Japanese text cannot be 8-bit: it is written wide and loads back unchanged.
    auto again = std::make_shared<Table>();
    again->loadFromData(table->saveToData(), u"TestTable (saved)"_s);
    Cursor d(again);
    d.last();
    EXPECT_EQ(d.fieldByName(u"Field9"_s).asString(), u"フィールド９"_s);
    // After the reload, the last record must still be record number 3.
    EXPECT_EQ(d.fieldByName(u"Ｎｏ"_s).asInteger(), 3);
}

} // namespace
