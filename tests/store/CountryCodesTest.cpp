// The built-in country table and the layouts of the data files.
#include "client/store/CountryCodes.h"

#include "client/store/DataFiles.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::test::store;
using corvane::dataset::FieldType;

namespace {

// Besides the count, the loop checks that names and codes are unique, that codes are one to four
// digits, and that names are at most 32 characters with at least one reaching 32.
TEST(CountryCodes, BuiltInTableKeepsItsRules)
{
    const auto rows = BuiltInCountryCodes();
    ASSERT_EQ(rows.size(), 160u);
    QSet<QString> names;
    QSet<QString> codes;
    qsizetype longest = 0;
    QString previous;
    for (const CountryCodeRow& row : rows) {
        const QString name = QString::fromLatin1(row.country);
        const QString code = QString::fromLatin1(row.code);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name));
        EXPECT_FALSE(codes.contains(code));
        names.insert(name);
        codes.insert(code);
        EXPECT_TRUE(code.size() >= 1 && code.size() <= 4);
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
        EXPECT_LE(name.size(), 32);
        longest = std::max(longest, name.size());
        // Strictly ascending without regard to case, so two names that differ only in case would
        // also fail here.
        EXPECT_LT(previous.compare(name, Qt::CaseInsensitive), 0) << "after " << previous.toStdString();
        previous = name;
    }
    EXPECT_EQ(longest, 32);

    struct Expected
    {
        // Positions as numbered in the list; the lookup subtracts one to index rows.
        size_t position; // 1-based, as numbered in the list
        const char* country;
        const char* code;
    };
    for (const Expected& e : { Expected { 1, "Albania", "355" }, Expected { 5, "Antigua & Barbuda", "1268" },
             Expected { 60, "HongKong", "852" }, Expected { 72, "Korea (South)", "82" },
             Expected { 97, "Monaco (Kosovo)", "377" }, Expected { 119, "Puerto Rico", "1787" },
             Expected { 123, "Russia", "7" }, Expected { 127, "Serbia & Montenegro (Yugoslavia)", "381" },
             Expected { 150, "UK", "44" }, Expected { 153, "USA", "1" },
             Expected { 160, "Zimbabwe", "263" } }) {
        EXPECT_STREQ(rows[e.position - 1].country, e.country);
        EXPECT_STREQ(rows[e.position - 1].code, e.code);
    }
}

TEST(DataFiles, MissingTablesAreCreatedEmptyAndExistingOnesKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray mine("an existing contact file, whatever it holds");
    writeFile(dir.filePath(u"Contact.cds"_s), mine);

    // Only the three missing files are created, in this order; the existing contact file keeps its
    // bytes.
    EXPECT_EQ(CreateMissingDataFiles(dir.path()),
        (QStringList { u"Group.cds"_s, u"ContactGroup.cds"_s, u"SentMessage.cds"_s }));
    EXPECT_EQ(fileBytes(dir.filePath(u"Contact.cds"_s)), mine);
    // A second run finds every file present and creates nothing.
    EXPECT_TRUE(CreateMissingDataFiles(dir.path()).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4); // no temporary file left behind

    auto messages = loadTable(dir.filePath(u"SentMessage.cds"_s));
    EXPECT_EQ(messages->recordCount(), 0);
    QStringList names;
    for (const auto& def : messages->fieldDefs())
        names.append(def.name);
    EXPECT_EQ(names,
        (QStringList { u"SentMessageID"_s, u"Sender"_s, u"RName"_s, u"RNumber"_s, u"DTSent"_s, u"Msg"_s,
            u"MsgStatus"_s, u"ErrorCode"_s }));
    const auto& defs = messages->fieldDefs();
    EXPECT_EQ(defs[0].type, FieldType::Integer);
    EXPECT_EQ(defs[4].type, FieldType::DateTime);
    // Field 5 is Msg, with size 640.
    EXPECT_EQ(defs[5].size, 640);

    auto groups = loadTable(dir.filePath(u"Group.cds"_s));
    ASSERT_EQ(groups->fieldCount(), 2);
    EXPECT_EQ(groups->fieldDefs()[1].size, 100);
}

TEST(DataFiles, ALayoutIsFoundByFileName)
{
    // The file-name lookup ignores case; an unknown name gives an empty optional.
    ASSERT_TRUE(DataFileLayout(u"contact.CDS"_s).has_value());
    EXPECT_EQ(DataFileLayout(u"Contact.cds"_s)->identityField, u"ContactID"_s);
    EXPECT_EQ(DataFileLayout(u"CountryCode.cds"_s)->fields.size(), 2);
    EXPECT_FALSE(DataFileLayout(u"Other.cds"_s).has_value());
}

} // namespace
