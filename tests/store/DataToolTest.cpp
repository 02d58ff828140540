// The data-file tool: CSV text, printing tables, the CSV import and the command line.
#include "tools/cvsms-data/DataTool.h"

#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "tests/common/TestSupport.h"
#include "tests/store/StoreTestSupport.h"
#include "tools/cvsms-data/Csv.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::datatool;
using namespace corvane::test::store;
using corvane::dataset::FieldDef;
using corvane::dataset::FieldType;

namespace {

// --- CSV text ------------------------------------------------------------------------------

TEST(Csv, SplitsRecordsAndFields)
{
    // Each case pairs CSV text with the fields expected for every record and the line on which
    // each record begins; fields and lines have one entry per record.
    struct Case
    {
        const char* name;
        QString text;
        QList<QStringList> fields;
        QList<int> lines;
    };
    // Edge cases include these: the leading U+FEFF is dropped from the first field, a blank line
    // yields one record with a single empty field rather than being skipped, and a quote that does
    // not open a field is kept as ordinary text.
    const QList<Case> cases = {
        { "plain", u"a,b\nc,d\n"_s, { { u"a"_s, u"b"_s }, { u"c"_s, u"d"_s } }, { 1, 2 } },
        { "no final line break, CRLF", u"a,b\r\nc,d"_s, { { u"a"_s, u"b"_s }, { u"c"_s, u"d"_s } },
            { 1, 2 } },
        { "byte-order mark", u"\uFEFFName\n"_s, { { u"Name"_s } }, { 1 } },
        { "empty fields", u",\n,x,\n"_s, { { QString(), QString() }, { QString(), u"x"_s, QString() } },
            { 1, 2 } },
        { "quotes", u"\"a,b\",\"say \"\"hi\"\"\",\"\"\n"_s, { { u"a,b"_s, u"say \"hi\""_s, QString() } },
            { 1 } },
        { "line break in quotes", u"\"one\ntwo\",x\nnext,y\n"_s,
            { { u"one\ntwo"_s, u"x"_s }, { u"next"_s, u"y"_s } }, { 1, 3 } },
        { "blank line", u"a\n\nb\n"_s, { { u"a"_s }, { QString() }, { u"b"_s } }, { 1, 2, 3 } },
        { "quote inside a field is text", u"5\" disk,x\n"_s, { { u"5\" disk"_s, u"x"_s } }, { 1 } },
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since the loop body is the same for all cases.
        SCOPED_TRACE(c.name);
        const QList<CsvRecord> records = parseCsv(c.text);
        // ASSERT stops the test when the counts differ, so the index loop below never reads past
        // the end of c.fields or c.lines.
        ASSERT_EQ(records.size(), c.fields.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].fields, c.fields[i]);
            EXPECT_EQ(records[i].line, c.lines[i]);
        }
    }
}

TEST(Csv, RefusesBrokenQuotingWithTheLine)
{
    struct Case
    {
        QString text;
        QString message;
    };
    for (const Case& c : { Case { u"a\n\"open,\nstill open\n"_s, u"Line 2: a quoted field is not closed."_s },
             Case { u"a\n\"x\"y,z\n"_s, u"Line 2: unexpected text after a closing quote."_s } }) {
        try {
            parseCsv(c.text);
            // Reached only when parseCsv returns instead of throwing.
            ADD_FAILURE() << "no error for " << c.text.toStdString();
        } catch (const ECsvError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Round trip covering every kind of value: a comma, doubled quotes, a line break, leading and
// trailing blanks and an empty value must all survive csvRecord followed by parseCsv.
TEST(Csv, WrittenRecordsReadBackTheSame)
{
    const QStringList values
        = { u"plain"_s, u"a,b"_s, u"say \"hi\""_s, u"two\nlines"_s, u" padded "_s, QString() };
    const QString line = csvRecord(values);
    // A value with no special characters is written without quotes.
    EXPECT_EQ(csvField(u"plain"_s), u"plain"_s);
    // csvRecord gives no trailing line break; if it did, the extra '\n' here would produce a blank
    // record (see the blank-line case) and the size check would fail.
    const QList<CsvRecord> back = parseCsv(line + u'\n');
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].fields, values);
}

// --- Printing ------------------------------------------------------------------------------

class DataToolTest : public ::testing::Test
{
protected:
    // Stops every test early if the temporary folder could not be made; QTemporaryDir removes the
    // folder and its files when the fixture is destroyed.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Runs the tool's command line; returns the exit status and keeps the output.
    int run(const QStringList& args)
    {
        // Cleared on each call, so a test that runs several commands checks only the output of the
        // latest one.
        m_out.clear();
        m_err.clear();
        QTextStream out(&m_out);
        QTextStream err(&m_err);
        // Qualified, because the member run hides the tool's free function of the same name.
        const int status = corvane::datatool::run(args, out, err);
        // QTextStream buffers its writes; flushing moves all of them into m_out and m_err before
        // the status is returned.
        out.flush();
        err.flush();
        return status;
    }

    void writeCsv(const QString& name, const QString& text) { writeFile(path(name), text.toUtf8()); }

    QTemporaryDir m_dir;
    QString m_out;
    QString m_err;
};

TEST_F(DataToolTest, ShowsATableAsCsvAndJson)
{
    const QList<FieldDef> fields
        = { FieldDef(u"ID"_s, FieldType::Integer), FieldDef(u"Name"_s, FieldType::String, 20),
              FieldDef(u"When"_s, FieldType::DateTime), FieldDef(u"Price"_s, FieldType::Float) };
    // The time is in UTC, and show prints it as "yyyy-MM-dd HH:mm:ss" with no zone (see the check
    // below).
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 7), Qt::UTC);
    // The second record has null in every field except ID, to show how nulls are printed.
    writeTable(path(u"t.cds"_s), fields,
        { { 1, u"Smith, J"_s, when, 2.5 }, { 2, QVariant(), QVariant(), QVariant() } });

    ASSERT_EQ(run({ u"show"_s, path(u"t.cds"_s) }), 0) << m_err.toStdString();
    // The show output is read back with the tool's own parser: one header record plus two data
    // records gives 3.
    const QList<CsvRecord> csv = parseCsv(m_out);
    ASSERT_EQ(csv.size(), 3);
    EXPECT_EQ(csv[0].fields, (QStringList { u"ID"_s, u"Name"_s, u"When"_s, u"Price"_s }));
    // "Smith, J" comes back as a single field, so show quoted the comma.
    EXPECT_EQ(csv[1].fields.mid(0, 2), (QStringList { u"1"_s, u"Smith, J"_s }));
    EXPECT_EQ(csv[1].fields[2], u"2024-02-29 13:05:07"_s);
    // Null values print as empty fields.
    EXPECT_EQ(csv[2].fields, (QStringList { u"2"_s, QString(), QString(), QString() }));

    // With --json the output is an object: "fields" holds type and size for each field, and "rows"
    // holds one object per record, keyed by field name.
    ASSERT_EQ(run({ u"show"_s, path(u"t.cds"_s), u"--json"_s }), 0) << m_err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(m_out.toUtf8()).object();
    const QJsonArray jsonFields = json.value(u"fields"_s).toArray();
    ASSERT_EQ(jsonFields.size(), 4);
    EXPECT_EQ(jsonFields[1].toObject().value(u"type"_s).toString(), u"String"_s);
    EXPECT_EQ(jsonFields[1].toObject().value(u"size"_s).toInt(), 20);
    const QJsonArray rows = json.value(u"rows"_s).toArray();
    ASSERT_EQ(rows.size(), 2);
    // Integers and floats appear as JSON numbers, not as strings.
    EXPECT_EQ(rows[0].toObject().value(u"ID"_s), QJsonValue(1));
    EXPECT_EQ(rows[0].toObject().value(u"Name"_s), QJsonValue(u"Smith, J"_s));
    EXPECT_EQ(rows[0].toObject().value(u"Price"_s), QJsonValue(2.5));
    // A null field becomes JSON null.
    EXPECT_TRUE(rows[1].toObject().value(u"Name"_s).isNull());

    ASSERT_EQ(run({ u"fields"_s, path(u"t.cds"_s) }), 0);
    // The Size column is filled only for the field given a size (Name, 20); the others leave it
    // empty.
    EXPECT_EQ(m_out, u"Field,Type,Size\nID,Integer,\nName,String,20\nWhen,DateTime,\nPrice,Float,\n"_s);
}

TEST_F(DataToolTest, ShowsARealDataPacket)
{
    CORVANE_REQUIRE_SHARED_FIXTURE(u"cds/country.cds"_s);
    ASSERT_EQ(run({ u"show"_s, corvane::test::sharedFixture(u"cds/country.cds"_s), u"--json"_s }), 0)
        << m_err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(m_out.toUtf8()).object().value(u"rows"_s).toArray();
    // The country fixture holds 18 records.
    EXPECT_EQ(rows.size(), 18);
}

// --- create-tables -------------------------------------------------------------------------

TEST_F(DataToolTest, CreateTablesMakesOnlyTheMissingOnes)
{
    // These bytes are not a valid table, and they must remain unchanged; create-tables skips a
    // file that exists without reading it.
    writeFile(path(u"Group.cds"_s), "kept as it is");
    ASSERT_EQ(run({ u"create-tables"_s, m_dir.path() }), 0) << m_err.toStdString();
    // Each table gets one line, either Kept or Created, in a fixed order.
    EXPECT_EQ(m_out,
        u"Kept Group.cds (already there)\nCreated Contact.cds\nCreated ContactGroup.cds\n"
        u"Created SentMessage.cds\n"_s);
    EXPECT_EQ(fileBytes(path(u"Group.cds"_s)), QByteArray("kept as it is"));
    // A newly created Contact.cds has 9 fields.
    EXPECT_EQ(loadTable(path(u"Contact.cds"_s))->fieldCount(), 9);

    // Exit status 1 when the target is not an existing folder.
    EXPECT_EQ(run({ u"create-tables"_s, path(u"no such folder"_s) }), 1);
    EXPECT_TRUE(m_err.contains(u"is not a folder"_s));
}

// The country table a package installs: the built-in one, as the data module
// writes it when the file is missing.
TEST_F(DataToolTest, CountryTableIsTheBuiltInOne)
{
    const QString file = path(u"CountryCode.cds"_s);
    ASSERT_EQ(run({ u"country-table"_s, file }), 0) << m_err.toStdString();
    // The expected table is built in memory from the same layout and fill function that the tool
    // uses.
    auto builtIn = std::make_shared<corvane::dataset::Table>(CountryCodeDataFile().fields);
    {
        corvane::dataset::Cursor cursor(builtIn);
        FillCountryCodes(cursor);
    }
    builtIn->saveToFile(path(u"expected.cds"_s));
    // The same records in the same order (each save names itself, so the
    // bytes differ in that identity).
    corvane::dataset::Cursor written(loadTable(file));
    corvane::dataset::Cursor expected(loadTable(path(u"expected.cds"_s)));
    // The built-in country list holds 160 records.
    EXPECT_EQ(written.recordCount(), 160);
    ASSERT_EQ(written.recordCount(), expected.recordCount());
    ASSERT_EQ(written.fieldCount(), expected.fieldCount());
    // Steps both cursors together; the loop can stop on written.eof alone because the record
    // counts were asserted equal.
    for (written.first(), expected.first(); !written.eof(); written.next(), expected.next()) {
        for (int f = 0; f < written.fieldCount(); ++f)
            EXPECT_EQ(written.field(f).value(), expected.field(f).value()) << "field " << f;
    }
    // Exit status 1 when the target's folder does not exist.
    EXPECT_EQ(run({ u"country-table"_s, path(u"no such folder/CountryCode.cds"_s) }), 1);
}

// --- import-csv ----------------------------------------------------------------------------

TEST_F(DataToolTest, ImportsContactsAndNumbersThem)
{
    // The header "surname" matches the field Surname, so column names are matched without regard
    // to case. The quoted "Kay, Jr" stays one value.
    writeCsv(
        u"contacts.csv"_s, u"surname,Forename,Cell,Country\nLee,Ann,0821234567,27\n\"Kay, Jr\",Bob,,44\n"_s);
    const QString contacts = path(u"Contact.cds"_s);
    ASSERT_EQ(run({ u"import-csv"_s, path(u"contacts.csv"_s), contacts }), 0) << m_err.toStdString();
    // The path in the message uses the platform's native separators.
    EXPECT_EQ(m_out, u"Added 2 record(s) to %1\n"_s.arg(QDir::toNativeSeparators(contacts)));

    auto table = loadTable(contacts);
    EXPECT_EQ(table->fieldCount(), 9); // the layout of Contact.cds
    // ContactID is not a CSV column; the import numbers records from 1.
    EXPECT_EQ(columnValues(table, u"ContactID"_s), (QStringList { u"1"_s, u"2"_s }));
    EXPECT_EQ(columnValues(table, u"Surname"_s), (QStringList { u"Lee"_s, u"Kay, Jr"_s }));
    EXPECT_EQ(columnValues(table, u"Cell"_s), (QStringList { u"0821234567"_s, QString() }));

    // More of them: the identities count on from the highest one.
    writeCsv(u"more.csv"_s, u"Surname\nNg\n"_s);
    // --append keeps the existing records, and new identities continue from the highest: 2 + 1 =
    // 3.
    ASSERT_EQ(run({ u"import-csv"_s, path(u"more.csv"_s), contacts, u"--append"_s }), 0)
        << m_err.toStdString();
    EXPECT_EQ(columnValues(loadTable(contacts), u"ContactID"_s), (QStringList { u"1"_s, u"2"_s, u"3"_s }));
}

// Every bad input is refused with the line it is on, and the table is left as it was.
TEST_F(DataToolTest, BadInputIsRefusedAndWritesNothing)
{
    const QString groups = path(u"Group.cds"_s);
    // The table starts with one record, GroupID 5, which the "identity taken" case collides with.
    writeTable(groups, DataFileLayout(u"Group.cds"_s)->fields, { { 5, u"Existing"_s } });
    // A byte snapshot, so each refused import can be checked to have written nothing.
    const QByteArray before = fileBytes(groups);

    struct Case
    {
        const char* name;
        QString csv;
        QString message;
    };
    const QList<Case> cases = {
        { "unknown column", u"GroupID,Colour\n1,red\n"_s, u"the table has no field \"Colour\""_s },
        { "column twice", u"GroupName,groupname\nA,B\n"_s, u"column \"groupname\" is named twice"_s },
        { "too few values", u"GroupID,GroupName\n1,A\n2\n"_s, u"Line 3: 1 values for 2 columns."_s },
        { "not a number", u"GroupID,GroupName\n1x,A\n"_s, u"Line 2: \"1x\" is not a whole number"_s },
        { "out of range", u"GroupID\n2147483648\n"_s, u"Line 2: \"2147483648\" is not a whole number"_s },
        { "identity taken", u"GroupID,GroupName\n6,A\n5,B\n"_s, u"Line 3: GroupID 5 is there already."_s },
        { "too long", u"GroupName\n"_s + QString(101, u'x') + u'\n',
            u"Line 2: the text has 101 characters"_s },
        { "broken quotes", u"GroupName\n\"open\n"_s, u"Line 2: a quoted field is not closed."_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCsv(u"in.csv"_s, c.csv);
        // Exit status 1 for bad data, compared with 2 for command-line errors below.
        EXPECT_EQ(run({ u"import-csv"_s, path(u"in.csv"_s), groups, u"--append"_s }), 1);
        EXPECT_TRUE(m_err.contains(c.message)) << m_err.toStdString();
        EXPECT_EQ(fileBytes(groups), before);
    }

    // An existing table is replaced only when asked to.
    writeCsv(u"in.csv"_s, u"GroupName\nNew\n"_s);
    // Neither --append nor --replace: an existing table is refused and left untouched.
    EXPECT_EQ(run({ u"import-csv"_s, path(u"in.csv"_s), groups }), 1);
    EXPECT_TRUE(m_err.contains(u"exists already"_s));
    EXPECT_EQ(fileBytes(groups), before);
    ASSERT_EQ(run({ u"import-csv"_s, path(u"in.csv"_s), groups, u"--replace"_s }), 0) << m_err.toStdString();
    EXPECT_EQ(columnValues(loadTable(groups), u"GroupName"_s), QStringList { u"New"_s });
}

TEST_F(DataToolTest, ImportsWithGivenOrGuessedFields)
{
    // The third record has an empty Since value, which becomes empty (null) in the table.
    writeCsv(u"in.csv"_s, u"Code,Name,Since\n7,Long name here,2023-01-02 03:04:05\n42,B,\n"_s);

    // --fields takes Name:Type with an optional :size; with --truncate, "Long name here" is cut to
    // its first 4 characters instead of being refused.
    ASSERT_EQ(run({ u"import-csv"_s, path(u"in.csv"_s), path(u"typed.cds"_s), u"--fields"_s,
                  u"Code:Integer,Name:String:4,Since:DateTime"_s, u"--truncate"_s }),
        0)
        << m_err.toStdString();
    auto typed = loadTable(path(u"typed.cds"_s));
    EXPECT_EQ(typed->fieldDefs()[0].type, FieldType::Integer);
    EXPECT_EQ(columnValues(typed, u"Name"_s), (QStringList { u"Long"_s, u"B"_s }));
    EXPECT_EQ(columnValues(typed, u"Since"_s), (QStringList { u"2023-01-02 03:04:05"_s, QString() }));

    // Without any field definitions every column becomes text as wide as its longest value.
    ASSERT_EQ(run({ u"import-csv"_s, path(u"in.csv"_s), path(u"plain.cds"_s) }), 0) << m_err.toStdString();
    auto plain = loadTable(path(u"plain.cds"_s));
    ASSERT_EQ(plain->fieldCount(), 3);
    EXPECT_EQ(plain->fieldDefs()[1].type, FieldType::String);
    EXPECT_EQ(plain->fieldDefs()[1].size, 14);

    EXPECT_EQ(
        run({ u"import-csv"_s, path(u"in.csv"_s), path(u"x.cds"_s), u"--fields"_s, u"Code:Text"_s }), 1);
    EXPECT_TRUE(m_err.contains(u"Unknown field type \"Text\""_s));
}

// --- Command line --------------------------------------------------------------------------

TEST_F(DataToolTest, CommandLineErrorsAndExitStatus)
{
    // No arguments: exit status 2 and the usage text on the error stream; --help prints to
    // standard output and returns 0.
    EXPECT_EQ(run({}), 2);
    EXPECT_TRUE(m_err.contains(u"Usage:"_s));
    EXPECT_EQ(run({ u"--help"_s }), 0);
    EXPECT_TRUE(m_out.contains(u"import-csv"_s));
    EXPECT_EQ(run({ u"frobnicate"_s }), 2);
    EXPECT_EQ(run({ u"show"_s }), 2);
    EXPECT_EQ(run({ u"show"_s, path(u"a.cds"_s), u"--xml"_s }), 2);
    EXPECT_TRUE(m_err.contains(u"Unknown option 'xml'."_s)) << m_err.toStdString();
    EXPECT_EQ(run({ u"import-csv"_s, path(u"in.csv"_s), path(u"t.cds"_s), u"--layout"_s }), 2);
    EXPECT_TRUE(m_err.contains(u"Missing value after '--layout'."_s)) << m_err.toStdString();
    // An option that belongs to a different command is a command-line error for this one.
    EXPECT_EQ(run({ u"create-tables"_s, m_dir.path(), u"--append"_s }), 2); // not an option of that command

    EXPECT_EQ(run({ u"show"_s, path(u"missing.cds"_s) }), 1);
    EXPECT_TRUE(m_err.contains(u"missing.cds"_s)) << m_err.toStdString();
    // A file that is not a table fails with status 1, and the message names the file.
    writeFile(path(u"bad.cds"_s), "garbage");
    EXPECT_EQ(run({ u"show"_s, path(u"bad.cds"_s) }), 1);
    EXPECT_TRUE(m_err.contains(u"bad.cds"_s)) << m_err.toStdString();
}

// The built program, as the start script runs it.
TEST_F(DataToolTest, ProgramCreatesTheTables)
{
    const QString program = corvane::test::binDir() + u"/cvsms-data"_s;
    // Skipped when the tests were run without a binary folder or the program was not built.
    if (corvane::test::binDir().isEmpty() || !QFileInfo(program).isExecutable())
        GTEST_SKIP() << "cvsms-data is not built";
    QProcess process;
    process.start(program, { u"create-tables"_s, m_dir.path() });
    // Waits at most 30000 ms; waitForFinished returns false on timeout, which fails the test.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(u"SentMessage.cds"_s)));

    // The same QProcess is started again now that the first run has finished.
    process.start(program, { u"show"_s, path(u"nothing.cds"_s) });
    ASSERT_TRUE(process.waitForFinished(30000));
    // A missing table gives exit status 1 from the real program too.
    EXPECT_EQ(process.exitCode(), 1);
}

} // namespace
