// The imports: the comma-separated line rules and line counting, the file
// import of the contacts editor with its groups, progress and failures, the
// vCard reader, and the mail program's address book found through its
// profiles.ini, all through the editor's controls with the files on disk
// checked after.
#include "client/addressbook/CsvImport.h"
#include "client/addressbook/TfrmContacts.h"
#include "client/addressbook/ThunderbirdBook.h"
#include "client/addressbook/VCardReader.h"
#include "platform/dataset/Cursor.h"
#include "platform/ui/DialogScript.h"
#include "tests/addressbook/AbookFixture.h"
#include "tests/addressbook/AddressBookTestSupport.h"
#include "tests/compose/MemorySettings.h"
#include "tests/compose/QtPrinters.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::dataset::DataSetState;
using corvane::test::addressbook::ProgramFolder;
using corvane::test::addressbook::rowsOf;
using corvane::test::addressbook::writeFile;

namespace {

// Data file names of the contacts table and of the table linking contacts to groups, read back
// from disk with folder.onDisk after each import.
const QString kContacts = u"Contact.cds"_s;
const QString kMembers = u"ContactGroup.cds"_s;
// Column order for rowsOf when a whole contact is compared: the identifier, then the eight fields
// a comma-separated line fills, in the order of its columns.
const QStringList kAllFields = { u"ContactID"_s, u"Title"_s, u"Forename"_s, u"Surname"_s, u"Country"_s, u"Cell"_s,
    u"Custom1"_s, u"Custom2"_s, u"Custom3"_s };

// ParseCsvLine appends to whatever list it is given, so this helper hands it a fresh one and
// returns the fields for direct comparison.
QStringList parse(const QString& line)
{
    QStringList fields;
    ParseCsvLine(line, fields);
    return fields;
}

// Each case goes through parse and fixes one rule of the parser: an empty line gives no field at
// all while a lone separator gives two empty ones, a trailing separator adds an empty last field,
// spaces around values are kept, and a doubled quote inside a quoted field becomes one quote.
TEST(ParseCsvLine, StateTable)
{
    struct Case
    {
        QString line;
        QStringList fields;
    };
    // In the two quoted cases that expect an empty list, the whole line is lost, not just the
    // faulty field: in "\"ab\"x,c" the plain field c after it is gone too.
    const QList<Case> cases = {
        { u""_s, {} },
        { u"a"_s, { u"a"_s } },
        { u"a,b,c"_s, { u"a"_s, u"b"_s, u"c"_s } },
        { u"a,"_s, { u"a"_s, u""_s } },
        { u","_s, { u""_s, u""_s } },
        { u",,x"_s, { u""_s, u""_s, u"x"_s } },
        { u" a , b "_s, { u" a "_s, u" b "_s } },
        { u"ab,c"_s, { u"ab"_s, u"c"_s } },
        { u"x,y"_s, { u"x"_s, u"y"_s } }, // a one-character last field
        { u"\"a,b\",c"_s, { u"a,b"_s, u"c"_s } },
        { u"\"say \"\"hi\"\"\",x"_s, { u"say \"hi\""_s, u"x"_s } },
        { u"\"a, \"\"b\"\"\""_s, { u"a, \"b\""_s } }, // closed by the line's last character
        { u"\"unclosed,x"_s, {} }, // a quoted field without its closing quote is dropped
        { u"a\"b,c"_s, { u"a\"b"_s, u"c"_s } }, // quotes inside a plain field are kept
        { u"\"ab\"x,c"_s, {} }, // after a closing quote all but a quote is skipped
        { u"\"\",x"_s, { u""_s, u"x"_s } },
        { u"\"q\","_s, { u"q"_s, u""_s } },
    };
    // The line is streamed with any failure so that the failing case can be told apart from the
    // others.
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.line), c.fields) << qPrintable(c.line);
    // The caller empties the list: fields are appended.
    QStringList fields { u"kept"_s };
    ParseCsvLine(u"n"_s, fields);
    EXPECT_EQ(fields, (QStringList { u"kept"_s, u"n"_s }));
}

// The lines a reader gives, read one by one.
int linesRead(const QString& path)
{
    // Calls readLine until it returns false, so the reader's own idea of a line can be checked
    // against CountFileLines on the same file.
    TTextLineReader reader(path);
    QString line;
    int lines = 0;
    while (reader.readLine(line))
        ++lines;
    return lines;
}

// A final break adds no line ("a\n" is 1), a lone carriage return breaks like a line feed
// ("a\rb\rc\r" is 3), a carriage return followed by a line feed is one break, and empty lines
// count ("a\r\n\r\nb\n" is a, an empty line and b, so 3).
TEST(CountFileLines, LineBreaksOfEveryKind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"lines.txt"_s);
    const QList<QPair<QByteArray, int>> cases = { { "", 0 }, { "a", 1 }, { "a\n", 1 }, { "a\r\nb", 2 },
        { "a\rb\rc\r", 3 }, { "\n\n", 2 }, { "a\r\n\r\nb\n", 3 } };
    for (const auto& [bytes, count] : cases) {
        // writeFile overwrites the same path for each case, so one temporary file serves all
        // seven.
        writeFile(path, bytes);
        EXPECT_EQ(CountFileLines(path), count) << bytes.toStdString();
        EXPECT_EQ(linesRead(path), count);
        QString line;
        // The same text in memory reads the same lines.
        EXPECT_EQ(CountTextLines(bytes), count) << bytes.toStdString();
        // The two readers are walked in step: for every line the file reader gives, the in-memory
        // reader must give the same text, and it must run out when the file reader does.
        TTextLineReader inMemory(TTextLineReader::InMemory {}, bytes);
        TTextLineReader fromFile(path);
        QString fileLine;
        while (fromFile.readLine(fileLine)) {
            ASSERT_TRUE(inMemory.readLine(line));
            EXPECT_EQ(line, fileLine);
        }
        EXPECT_FALSE(inMemory.readLine(line));
    }
    // A file that does not exist is reported by throwing EImportError rather than by a count of
    // zero.
    EXPECT_THROW(CountFileLines(dir.filePath(u"missing.csv"_s)), EImportError);
    // A line split across the reader's buffer keeps its carriage return and line feed together.
    QByteArray big(64 * 1024 - 1, 'x');
    // With 64 KiB minus one x, the carriage return is the last byte of the first 64 KiB and the
    // line feed the first byte after it; a count of 2 (the x line and y) shows the pair was taken
    // as one break, where two separate breaks would give 3.
    big += "\r\ny";
    writeFile(path, big);
    EXPECT_EQ(CountFileLines(path), 2);
    // The same where one block of the reading (1 MiB) ends and the next begins.
    const QList<QPair<QByteArray, int>> atBlockEnd
        = { { "\r\ny", 2 }, { "\r\ry", 3 }, { "\n\ny", 3 }, { "\n\r\n", 2 }, { "y", 1 } };
    // Each tail begins on the last byte of the first block: "\r\ry" is the x line, an empty line
    // and y (3); "\n\r\n" is the x line and an empty line ended by a pair (2); "y" only lengthens
    // the single x line to a full MiB (1).
    for (const auto& [tail, count] : atBlockEnd) {
        // One MiB minus one x puts the tail's first byte at the block's last position.
        writeFile(path, QByteArray(1024 * 1024 - 1, 'x') + tail);
        EXPECT_EQ(CountFileLines(path), count) << tail.toStdString();
        EXPECT_EQ(linesRead(path), count) << tail.toStdString();
    }
}

// Lines of every length up to a few words, so that a line break and a byte
// above ASCII fall at every place of the reader's word-at-a-time search.
TEST(TTextLineReader, BreaksAndBytesAboveAsciiAtEveryPosition)
{
    // For each kind of break the text holds lines of a's of every length from 0 to 20, so a break
    // lands at every offset within a machine word and past it, then eighteen-byte lines with one
    // byte above ASCII moved one place further each time.
    for (const QByteArray& lineBreak : { QByteArray("\n"), QByteArray("\r"), QByteArray("\r\n") }) {
        QByteArray text;
        QStringList expected;
        for (int length = 0; length <= 20; ++length) {
            text += QByteArray(length, 'a') + lineBreak;
            expected.append(QString(length, u'a'));
        }
        for (int at = 0; at < 18; ++at) {
            QByteArray line(18, 'b');
            line[at] = '\xE9'; // Windows-1252 "é"
            text += line + lineBreak;
            QString decoded(18, u'b');
            // The expected line holds the matching character, because a line that is not valid
            // UTF-8 is decoded as Windows-1252.
            decoded[at] = QChar(0xE9);
            expected.append(decoded);
        }
        TTextLineReader reader(TTextLineReader::InMemory {}, text);
        QStringList lines;
        QString line;
        while (reader.readLine(line))
            lines.append(line);
        EXPECT_EQ(lines, expected) << lineBreak.toHex().toStdString();
        // Counting the same text in memory gives 21 plus 18, that is 39 lines, for each kind of
        // break.
        EXPECT_EQ(CountTextLines(text), expected.size());
    }
}

// The first line is valid UTF-8 and read as such; the second is not, so the whole line is read as
// Windows-1252, which gives the expected text.
TEST(DecodeTextLine, Utf8ElseWindows1252)
{
    EXPECT_EQ(DecodeTextLine("M\xC3\xBCller"), u"Müller"_s);
    EXPECT_EQ(DecodeTextLine("M\xFCller \x80"), u"Müller €"_s);
}

// Fixture for the editor's imports: script answers the next file dialog and records every file
// dialog and message box shown, and folder holds the program's data files that the editor opens
// and that are checked on disk afterwards.
class CsvImportTest : public ::testing::Test
{
protected:
    void writeGroups()
    {
        // Three groups whose identifiers run in a different order from their names (A is 8, B is
        // 3, C is 5), so a test can tell the list's order from identifier order.
        folder.writeRows(u"Group.cds"_s,
            { { { u"GroupID"_s, 3 }, { u"GroupName"_s, u"B"_s } }, { { u"GroupID"_s, 8 }, { u"GroupName"_s, u"A"_s } },
                { { u"GroupID"_s, 5 }, { u"GroupName"_s, u"C"_s } } });
    }
    QListWidgetItem* item(TfrmContacts& w, const QString& name)
    {
        // value(0) gives a null pointer when no item has exactly this name.
        return w.cxlstbxGroup2->findItems(name, Qt::MatchExactly).value(0);
    }

    corvane::ui::DialogScript script;
    ProgramFolder folder;
};

TEST_F(CsvImportTest, LinesFillTheFieldsByColumn)
{
    const QString file = folder.filePath(u"contacts.csv"_s);
    // Five lines, the last without a break, so the count is 5. The blank third line still becomes
    // contact 3, whose only value is the country 44. The quoted forename keeps its comma and one
    // quote of each doubled pair. The long forename is cut to its first 25 characters.
    writeFile(file,
        "Mr,Ann,Lee,27,0821234567,c1,c2,c3,\r\n"
        "Ms,Bo,Ng,61,0412\r\n"
        "\r\n"
        "Dr,\"Smith, \"\"Jr\"\"\",Cole,,0770,x\r\n"
        "Prof,VeryLongForenameThatIsCutAtTwentyFive,Z,44,1,2");
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    // The answer is set before the click so that the file dialog opened by the import takes it.
    script.answerFile(file);
    w.tlbtnImport->click();
    // The toolbar button only switches to the import page; the file is chosen and read when
    // btnImportCSV is clicked.
    EXPECT_EQ(w.CurrentPage(), TfrmContacts::ImportPage);
    w.btnImportCSV->click();
    ASSERT_EQ(script.fileDialogs().size(), 1);
    EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().value(0).text);
    // On success the editor returns to the record page with the progress bar hidden but not reset:
    // its maximum and value stay at the counted lines.
    EXPECT_EQ(w.CurrentPage(), TfrmContacts::RecordPage);
    EXPECT_FALSE(w.prgbrImport->isVisibleTo(&w));
    EXPECT_EQ(w.prgbrImport->maximum(), 5);
    EXPECT_EQ(w.prgbrImport->value(), 5);
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), kAllFields),
        (QList<QStringList> {
            { u"1"_s, u"Mr"_s, u"Ann"_s, u"Lee"_s, u"27"_s, u"0821234567"_s, u"c1"_s, u"c2"_s, u"c3"_s },
            { u"2"_s, u"Ms"_s, u"Bo"_s, u"Ng"_s, u"61"_s, u""_s, u""_s, u""_s, u""_s },
            { u"3"_s, u""_s, u""_s, u""_s, u"44"_s, u""_s, u""_s, u""_s, u""_s },
            { u"4"_s, u"Dr"_s, u"Smith, \"Jr\""_s, u"Cole"_s, u""_s, u"0770"_s, u""_s, u""_s, u""_s },
            { u"5"_s, u"Prof"_s, u"VeryLongForenameThatIsCut"_s, u"Z"_s, u"44"_s, u"1"_s, u""_s, u""_s, u""_s } }));
    // Sorted by surname again, controls attached.
    EXPECT_EQ(w.cdsContact()->indexFieldNames(), u"Surname"_s);
    // All five contacts are also in the editor's own data set, not only in the file on disk.
    EXPECT_EQ(w.cdsContact()->recordCount(), 5);
}

TEST_F(CsvImportTest, ImportGroupsInListOrderAndTwiceMeansTwice)
{
    writeGroups();
    const QString file = folder.filePath(u"two.csv"_s);
    // Two lines, each ending in a separator and a break, so each gives one contact.
    writeFile(file, "Mr,Ann,Lee,27,082,\nMs,Bo,Ng,27,083,\n");
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.tlbtnImport->click();
    // Checking B before A does not set the order: ImportGroups gives A's 8 first, then B's 3,
    // following the list.
    item(w, u"B"_s)->setCheckState(Qt::Checked);
    item(w, u"A"_s)->setCheckState(Qt::Checked);
    script.answerFile(file);
    w.btnImportCSV->click();
    EXPECT_EQ(w.ImportGroups(), (QList<int> { 8, 3 }));
    EXPECT_TRUE(w.ImportIntoGroups());
    // Each contact gets one membership per checked group, in that group order, and membership
    // identifiers run on: contact 1 with 8 and 3 as rows 1 and 2, contact 2 with 8 and 3 as rows 3
    // and 4.
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s, u"ContactID"_s, u"GroupID"_s }),
        (QList<QStringList> { { u"1"_s, u"1"_s, u"8"_s }, { u"2"_s, u"1"_s, u"3"_s }, { u"3"_s, u"2"_s, u"8"_s },
            { u"4"_s, u"2"_s, u"3"_s } }));

    // Importing the same file again with no group checked adds Ann and Bo a second time as
    // contacts 3 and 4, because lines are not matched against existing contacts, and it writes no
    // membership.
    w.tlbtnImport->click();
    w.btnDeselectAll->click();
    script.answerFile(file);
    w.btnImportCSV->click();
    EXPECT_FALSE(w.ImportIntoGroups());
    EXPECT_EQ(folder.onDisk(kMembers)->recordCount(), 4);
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s, u"Forename"_s }),
        (QList<QStringList> { { u"1"_s, u"Ann"_s }, { u"2"_s, u"Bo"_s }, { u"3"_s, u"Ann"_s }, { u"4"_s, u"Bo"_s } }));

    // Select All checks every group in the list; the cancelled import that follows adds nothing.
    w.btnSelectAll->click();
    for (int i = 0; i < w.cxlstbxGroup2->count(); ++i)
        EXPECT_EQ(w.cxlstbxGroup2->item(i)->checkState(), Qt::Checked);
    // A cancelled file dialog imports nothing.
    script.cancelFileDialog();
    w.btnImportCSV->click();
    EXPECT_EQ(w.cdsContact()->recordCount(), 4);
}

TEST_F(CsvImportTest, ALineWithTooManyFieldsStopsWithWhatCameBeforeKept)
{
    const QString file = folder.filePath(u"bad.csv"_s);
    writeFile(file, "a,b,c,1,2,x,y,z,\n1,2,3,4,5,6,7,8,9,10\nnever,read\n");
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    script.answerFile(file);
    w.btnImportCSV->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.messages()[0].text.startsWith(u"Line 2 of "_s)) << qPrintable(script.messages()[0].text);
    EXPECT_FALSE(w.prgbrImport->isVisibleTo(&w));
    // Only the first line's contact is on disk, with the line's second value b as its forename.
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s, u"Forename"_s }),
        (QList<QStringList> { { u"1"_s, u"b"_s } }));
    // The contact begun for the line waits, with its eight fields, to be saved or cancelled.
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Insert);
    EXPECT_TRUE(w.tlbtnSave->isEnabled());
    // edtCustom[2] is the third custom field and shows the line's eighth value, 8, while the
    // record waits.
    EXPECT_EQ(w.edtCustom[2]->text(), u"8"_s);
    w.tlbtnSave->click();
    // qWait(0) lets pending events run before the file on disk is read back.
    QTest::qWait(0);
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s, u"Custom3"_s }),
        (QList<QStringList> { { u"1"_s, u"z"_s }, { u"2"_s, u"8"_s } }));
    // The test polls for up to five seconds for the surname order to be set again after the save,
    // rather than checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.cdsContact()->indexFieldNames() == u"Surname"_s; }, 5000));
}

TEST_F(CsvImportTest, AContactTheTableRefusesIsNamedAndTheLinesAroundItAreKept)
{
    // A contacts file that requires a title: the blank second line gives none.
    QList<corvane::dataset::FieldDef> fields = DataFileLayout(kContacts)->fields;
    // Only Title is made required in a copy of the layout, which is saved as an empty table over
    // the contacts file, so the editor opens on a table that refuses a contact without a title.
    for (corvane::dataset::FieldDef& def : fields)
        def.required = def.name == u"Title"_s;
    corvane::dataset::Table(fields).saveToFile(folder.filePath(kContacts));
    const QString file = folder.filePath(u"untitled.csv"_s);
    writeFile(file, "Mr,Ann,Lee,44,0770,\n\nMs,Cy,Ode,44,0772,\n");
    writeGroups();
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.tlbtnImport->click();
    item(w, u"A"_s)->setCheckState(Qt::Checked);
    script.answerFile(file);
    w.btnImportCSV->click();
    // A refused contact does not stop the import: the lines around it are stored, and a single
    // warning names it by line and reason.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(script.messages()[0].text.contains(u"Line 2: Field 'Title' must have a value"_s))
        << qPrintable(script.messages()[0].text);
    // Only Ann and Cy are stored, in file order.
    const auto contacts = rowsOf(folder.onDisk(kContacts), { u"ContactID"_s, u"Forename"_s, u"Cell"_s });
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts[0].mid(1), (QStringList { u"Ann"_s, u"0770"_s }));
    EXPECT_EQ(contacts[1].mid(1), (QStringList { u"Cy"_s, u"0772"_s }));
    // Each kept contact is in the group, under the identifier it was stored with.
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactID"_s, u"GroupID"_s }),
        (QList<QStringList> { { contacts[0][0], u"8"_s }, { contacts[1][0], u"8"_s } }));
}

TEST_F(CsvImportTest, HundredThousandLines)
{
    // Surnames run down from Surname99999 to Surname0 while lines run up, so the last line, i =
    // 99999, gives Surname0 with the cell 07700199999.
    const QString file = folder.filePath(u"big.csv"_s);
    {
        // The inner block closes the file before the import opens it, so all its bytes are on
        // disk.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray chunk;
        for (int i = 0; i < 100000; ++i) {
            chunk += "Mr,Forename" + QByteArray::number(i) + ",Surname" + QByteArray::number(99999 - i)
                + ",44,07700" + QByteArray::number(100000 + i) + ",one,two,three,\r\n";
        }
        out.write(chunk);
    }
    writeGroups();
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    // Group C (5) is checked, so each of the 100000 contacts also gets one membership.
    item(w, u"C"_s)->setCheckState(Qt::Checked);
    script.answerFile(file);
    w.btnImportCSV->click();
    EXPECT_TRUE(script.messages().isEmpty());
    // The progress bar's maximum is the counted number of lines, 100000.
    EXPECT_EQ(w.prgbrImport->maximum(), 100000);
    const auto contacts = folder.onDisk(kContacts);
    ASSERT_EQ(contacts->recordCount(), 100000);
    EXPECT_EQ(folder.onDisk(kMembers)->recordCount(), 100000);
    // The cursor runs over the table read back from disk, and last() moves to its final record,
    // the 100000th identifier.
    corvane::dataset::Cursor last(contacts);
    last.last();
    EXPECT_EQ(last.fieldByName(u"ContactID"_s).asInteger(), 100000);
    EXPECT_EQ(last.fieldByName(u"Surname"_s).asString(), u"Surname0"_s);
    EXPECT_EQ(last.fieldByName(u"Custom3"_s).asString(), u"three"_s);
    // The editor's surname field shows Surname0, which is both the last line imported and the
    // first surname in string order.
    EXPECT_EQ(w.edtSurname->text(), u"Surname0"_s);
}

TEST_F(CsvImportTest, NumbersAreStoredNormalisedAndOnesThatDoNotFitAreReportedNotCut)
{
    // Each line tests one number rule; the kept rows skip identifiers 4, 6 and 8, so a refused
    // line still uses up its identifier.
    const QString file = folder.filePath(u"numbers.csv"_s);
    // As a spreadsheet program writes it: UTF-8 with its mark, semicolons.
    writeFile(file,
        "\xEF\xBB\xBFMr;Ann;Lee;+33;0033 6 12 34 56 78;;\r\n"
        "Ms;Bo;Ng;44;+49 151 2345 6789;;\r\n"
        "Dr;Cy;Ode;1;(555) 010-0123;;\r\n"
        "Mx;Di;Fay;44;+999 1234 5678;;\r\n"
        "Mr;Ed;Gu;0044;07700.900123;;\r\n"
        "Ms;Flo;Hu;Germany;0151 2345;;\r\n"
        "Mr;Gil;Ix;44;07700900123;07700900456;;\r\n"
        "Mr;Hal;Jo;44;0770090012307700900456;;\r\n"
        "Ms;Ida;Ko;44;-;;\r\n");
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    script.answerFile(file);
    w.btnImportCSV->click();
    ASSERT_EQ(script.fileDialogs().size(), 1);
    // The file dialog opens in the home folder.
    EXPECT_EQ(script.fileDialogs()[0].dir, QDir::homePath());
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s, u"Forename"_s, u"Country"_s, u"Cell"_s }),
        (QList<QStringList> { { u"1"_s, u"Ann"_s, u"33"_s, u"612345678"_s },
            { u"2"_s, u"Bo"_s, u"49"_s, u"15123456789"_s }, { u"3"_s, u"Cy"_s, u"1"_s, u"5550100123"_s },
            { u"5"_s, u"Ed"_s, u"44"_s, u"07700900123"_s }, { u"7"_s, u"Gil"_s, u"44"_s, u"07700900123"_s },
            { u"9"_s, u"Ida"_s, u"44"_s, u""_s } }));
    // The lines left out are named, with what is wrong with them.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Warning);
    const QStringList lines = script.messages()[0].text.split(u'\n');
    ASSERT_EQ(lines.size(), 5) << qPrintable(script.messages()[0].text);
    EXPECT_TRUE(lines[2].startsWith(u"Line 4: The number \"+999 1234 5678\" does not begin with a country code"_s));
    EXPECT_EQ(lines[3], u"Line 6: \"Germany\" is not a country dialling code."_s);
    EXPECT_TRUE(lines[4].startsWith(u"Line 8: The number \"0770090012307700900456\" has more than 15 digits"_s));
}

TEST_F(CsvImportTest, UnicodeTextTabsAndSeparatorLines)
{
    const auto utf16 = [](const QString& text, bool littleEndian) {
        // Writes the byte-order mark for the chosen order, then each QChar as its one UTF-16 unit
        // in two bytes, low byte first for little-endian.
        QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes.append(littleEndian ? low : high);
            bytes.append(littleEndian ? high : low);
        }
        return bytes;
    };
    struct FileCase
    {
        const char* name;
        QByteArray bytes;
    };
    // The three files are imported in turn into the same editor, so their contacts are added in
    // this order.
    const FileCase files[] = {
        // Excel's "Unicode text": UTF-16LE with its mark, tab separated.
        { "unicode.txt", utf16(u"Pani\tZoë\tŁukasz\t48\t+48 601 234 567\t\r\nMr\tA\tB\t44\t07700 900123\t\r\n"_s, true) },
        { "big-endian.csv", utf16(u"Mme,Éva,Dupont,1,+33 6 12 34 56 78,\r\n"_s, false) },
        // A first line that names the separator holds no contact.
        { "sep.csv", "sep=;\r\nMr;Cal;Dee;44;07700 900;\r\n" },
    };
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    for (const FileCase& f : files) {
        const QString file = folder.filePath(QString::fromLatin1(f.name));
        writeFile(file, f.bytes);
        script.answerFile(file);
        w.btnImportCSV->click();
    }
    EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().value(0).text);
    // "+48 601 234 567" gives 48 and 601234567; the big-endian file's +33 number overrides its
    // column's 1 with 33; "sep=;" is only a separator line, so that file gives the single contact
    // Cal with 07700900.
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Title"_s, u"Forename"_s, u"Surname"_s, u"Country"_s, u"Cell"_s }),
        (QList<QStringList> { { u"Pani"_s, u"Zoë"_s, u"Łukasz"_s, u"48"_s, u"601234567"_s },
            { u"Mr"_s, u"A"_s, u"B"_s, u"44"_s, u"07700900123"_s },
            { u"Mme"_s, u"Éva"_s, u"Dupont"_s, u"33"_s, u"612345678"_s },
            { u"Mr"_s, u"Cal"_s, u"Dee"_s, u"44"_s, u"07700900"_s } }));

    // UTF-16 without its mark (or any file with zero bytes) is refused, not read as garbage.
    const QString bare = folder.filePath(u"bare.txt"_s);
    // mid(2) drops the two mark bytes, which leaves the UTF-16 text with a zero byte beside each
    // ASCII character.
    writeFile(bare, utf16(u"Mr\tX\tY\t44\t0770\t\r\n"_s, true).mid(2));
    script.answerFile(bare);
    w.btnImportCSV->click();
    // The file is refused with a critical box, and the four contacts already stored stay as they
    // are.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.messages()[0].text.contains(u"is not a text file that can be imported"_s))
        << qPrintable(script.messages()[0].text);
    EXPECT_EQ(w.cdsContact()->recordCount(), 4);
}

// The separator is whichever of comma, semicolon and tab occurs most often outside quotes: the
// commas inside quotes do not count, two tabs beat one comma, a tie of one semicolon and one comma
// goes to the comma, and a line with none of them falls back to the comma.
TEST(CsvSeparator, FoundOnTheFirstLine)
{
    EXPECT_EQ(CsvSeparatorOf(u"a,b,c"_s), u',');
    EXPECT_EQ(CsvSeparatorOf(u"a;b;\"x,y,z\";c"_s), u';');
    EXPECT_EQ(CsvSeparatorOf(u"a\tb\tc,d"_s), u'\t');
    EXPECT_EQ(CsvSeparatorOf(u"single"_s), u',');
    EXPECT_EQ(CsvSeparatorOf(u"a;b,c"_s), u',');
    // A separator line names its separator directly.
    EXPECT_EQ(CsvSeparatorOf(u"sep=;"_s), u';');
    // "sep=" is matched in any case and must be followed by exactly one character; anything longer
    // makes it an ordinary line.
    EXPECT_TRUE(IsCsvSeparatorLine(u"SEP=\t"_s));
    EXPECT_FALSE(IsCsvSeparatorLine(u"sep=;x"_s));
    QStringList fields;
    // The third argument sets the separator: a quoted field may then hold it, and two separators
    // in a row give an empty field.
    ParseCsvLine(u"a;\"b;c\";;d"_s, fields, u';');
    EXPECT_EQ(fields, (QStringList { u"a"_s, u"b;c"_s, u""_s, u"d"_s }));
}

// ---- vCard ---------------------------------------------------------------------------

const QByteArray kVCards = "BEGIN:VCARD\r\n"
                           "VERSION:2.1\r\n"
                           "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=\r\n"
                           "=F6rg\r\n"
                           "TEL;HOME;VOICE:+49 30 1234\r\n"
                           "TEL;CELL;VOICE:+49 (170) 123-4567\r\n"
                           "END:VCARD\r\n"
                           "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "FN:Mary O'Brien\r\n"
                           "N:O\\,Brien;Mary\\, Ann;;Ms.;\r\n"
                           "NOTE:a long note that is folded over\r\n"
                           "  two lines\r\n"
                           "item1.TEL;TYPE=\"voice,cell\":07700\r\n"
                           " 900123\r\n"
                           "END:VCARD\r\n"
                           "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "N:Nomobile;Nora;;;\r\n"
                           "TEL;TYPE=work:0123\r\n"
                           "END:VCARD\r\n"
                           "BEGIN:VCARD\r\n"
                           "VERSION:4.0\r\n"
                           "N:Doe;John;;;\r\n"
                           "TEL;VALUE=uri;PREF=1;TYPE=\"cell\":tel:+1-555-555-0100;ext=5\r\n"
                           "END:VCARD\r\n";

TEST(ReadVCards, VersionsFoldingEncodingsAndEscapes)
{
    // Card 1, version 2.1, has a quoted-printable ISO-8859-1 name carried over a soft line break;
    // its home number is ignored, and its cell number keeps only the plus sign and digits. Card 2
    // unescapes backslash-commas in N, joins folded lines that continue with a leading space, and
    // accepts a group prefix and a quoted TYPE list.
    const QList<TImportedContact> contacts = ReadVCards(kVCards);
    ASSERT_EQ(contacts.size(), 4);
    EXPECT_EQ(contacts[0].surname, u"Müller"_s);
    EXPECT_EQ(contacts[0].forename, u"Jörg"_s);
    EXPECT_EQ(contacts[0].cell, u"+491701234567"_s);
    EXPECT_EQ(contacts[1].surname, u"O,Brien"_s);
    EXPECT_EQ(contacts[1].forename, u"Mary, Ann"_s);
    EXPECT_EQ(contacts[1].cell, u"07700900123"_s);
    // Card 3 has only a work number and is still returned, with an empty cell.
    EXPECT_EQ(contacts[2].cell, QString());
    // Card 4 takes its number from a tel: URI, dropping the ;ext part and keeping the plus sign
    // and digits.
    EXPECT_EQ(contacts[3].surname, u"Doe"_s);
    EXPECT_EQ(contacts[3].cell, u"+15555550100"_s);

    // Unix line ends, a UTF-8 byte-order mark, a card nested in another, a card cut off at the end.
    const QByteArray other = "\xEF\xBB\xBF"
                             "begin:vcard\nversion:3.0\nn:Outer;Olga\nagent:\nBEGIN:VCARD\nN:Inner;Ian\n"
                             "TEL;TYPE=CELL:111\nEND:VCARD\ntel;type=CELL:222\nend:vcard\n"
                             "BEGIN:VCARD\nN:Cut;Cal\nTEL;CELL:333";
    // Lower-case property names and bare line feeds are read. The card nested after agent: is not
    // returned, and its 111 does not replace the outer card's 222. A final card with no END line
    // is still returned, with 333.
    const QList<TImportedContact> more = ReadVCards(other);
    ASSERT_EQ(more.size(), 2);
    EXPECT_EQ(more[0].surname, u"Outer"_s);
    EXPECT_EQ(more[0].cell, u"222"_s);
    EXPECT_EQ(more[1].surname, u"Cut"_s);
    EXPECT_EQ(more[1].cell, u"333"_s);

    // UTF-16 with its byte-order mark.
    const QString text = u"BEGIN:VCARD\r\nN:Łukasz;Zoë\r\nTEL;TYPE=CELL:444\r\nEND:VCARD\r\n"_s;
    // The little-endian mark is followed by the string's UTF-16 units, copied as they lie in
    // memory.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QList<TImportedContact> wide = ReadVCards(utf16);
    ASSERT_EQ(wide.size(), 1);
    EXPECT_EQ(wide[0].forename, u"Zoë"_s);
    EXPECT_EQ(wide[0].surname, u"Łukasz"_s);
}

TEST(ReadVCards, CardsWithOnlyAFormattedNameAreNamedByIt)
{
    const QList<TImportedContact> contacts = ReadVCards("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Hans Peter Meier\r\n"
                                                        "TEL;CELL:+49 151 2345 6789\r\nEND:VCARD\r\n"
                                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cher\r\n"
                                                        "TEL;TYPE=CELL:+33 6 12 34 56 78\r\nEND:VCARD\r\n"
                                                        "BEGIN:VCARD\r\nVERSION:4.0\r\nN:;;;;\r\nFN:Ann  Lee \r\n"
                                                        "TEL;TYPE=cell;VALUE=uri:tel:+1-555-010-0123\r\nEND:VCARD\r\n"
                                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Not Used\r\nN:Real;Name\r\n"
                                                        "END:VCARD\r\n");
    // Names come from FN only when N gives none: the last word becomes the surname and the rest
    // the forename, so "Hans Peter Meier" splits after Peter. A single word is all surname,
    // doubled and trailing spaces are dropped, and a card with both N and FN keeps N.
    ASSERT_EQ(contacts.size(), 4);
    EXPECT_EQ(contacts[0].forename, u"Hans Peter"_s);
    EXPECT_EQ(contacts[0].surname, u"Meier"_s);
    EXPECT_EQ(contacts[0].cell, u"+4915123456789"_s);
    EXPECT_EQ(contacts[1].forename, QString());
    EXPECT_EQ(contacts[1].surname, u"Cher"_s);
    EXPECT_EQ(contacts[2].forename, u"Ann"_s);
    EXPECT_EQ(contacts[2].surname, u"Lee"_s);
    EXPECT_EQ(contacts[2].cell, u"+15550100123"_s);
    EXPECT_EQ(contacts[3].forename, u"Name"_s);
    EXPECT_EQ(contacts[3].surname, u"Real"_s);
}

// Adds settings held in memory and an empty temporary home folder, both handed to the host, so the
// search for the mail program's book starts in a folder the test controls.
class OutlookImportTest : public CsvImportTest
{
protected:
    corvane::test::MemorySettings settings;
    QTemporaryDir home;
};

TEST_F(OutlookImportTest, VCardFileWhenNoMailBookIsFound)
{
    writeGroups();
    // With no mail program folder under home, btnImportOutlook asks for a vCard file, opened in
    // the home folder; of the four cards the third has no mobile number, so three are imported.
    const QString file = folder.filePath(u"people.vcf"_s);
    writeFile(file, kVCards);
    TfrmContacts w(folder.dm(), ProgramFolder::host(&settings, home.path()));
    item(w, u"A"_s)->setCheckState(Qt::Checked);
    script.answerFile(file);
    w.btnImportOutlook->click();
    ASSERT_EQ(script.fileDialogs().size(), 1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Information);
    EXPECT_EQ(script.messages()[0].text, u"3 records imported"_s);
    EXPECT_EQ(w.CurrentPage(), TfrmContacts::RecordPage);
    // Unlike the comma-separated import, the skipped card uses up no identifier, so John is 3. The
    // +49 number gives 49 and 1701234567, 07700900123 without an international prefix is stored
    // with 44, and the +1 number gives 1 and 5555550100.
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s, u"Forename"_s, u"Surname"_s, u"Country"_s, u"Cell"_s }),
        (QList<QStringList> { { u"1"_s, u"Jörg"_s, u"Müller"_s, u"49"_s, u"1701234567"_s },
            { u"2"_s, u"Mary, Ann"_s, u"O,Brien"_s, u"44"_s, u"07700900123"_s },
            { u"3"_s, u"John"_s, u"Doe"_s, u"1"_s, u"5555550100"_s } }));
    EXPECT_EQ(script.fileDialogs()[0].dir, home.path());
    // Each imported contact joins group A, identifier 8.
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactID"_s, u"GroupID"_s }),
        (QList<QStringList> { { u"1"_s, u"8"_s }, { u"2"_s, u"8"_s }, { u"3"_s, u"8"_s } }));

    // None with a mobile number: the warning, nothing added.
    writeFile(file, "BEGIN:VCARD\r\nN:Nomobile;Nora\r\nEND:VCARD\r\n");
    // A file whose only card has no mobile number gives a warning instead of a count, and the
    // three contacts stay as they were.
    script.answerFile(file);
    w.btnImportOutlook->click();
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[1].icon, QMessageBox::Warning);
    EXPECT_EQ(script.messages()[1].text, u"No records imported"_s);
    EXPECT_EQ(w.cdsContact()->recordCount(), 3);

    // A file that cannot be read: an error box.
    script.answerFile(folder.filePath(u"gone.vcf"_s));
    // A path that does not exist ends in a critical box, and no override cursor is left in place
    // afterwards.
    w.btnImportOutlook->click();
    ASSERT_EQ(script.messages().size(), 3);
    EXPECT_EQ(script.messages()[2].icon, QMessageBox::Critical);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OutlookImportTest, InternationalNumbersTakeTheirOwnCountryAndUnknownCodesAreReported)
{
    const QString file = folder.filePath(u"phone.vcf"_s);
    // The +49 and 0033 numbers take their own countries. The +999 number matches no country in the
    // list and is reported under the contact's forename and surname, with the number's digits
    // after its plus sign.
    writeFile(file,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Weber;Lena;;;\r\nTEL;TYPE=CELL:+49 151 2345 6789\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Martin;Luc;;;\r\nTEL;TYPE=CELL:0033 6 12 34 56 78\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Far;Away;;;\r\nTEL;TYPE=CELL:+999 555 0100\r\nEND:VCARD\r\n");
    TfrmContacts w(folder.dm(), ProgramFolder::host(&settings, home.path()));
    script.answerFile(file);
    w.btnImportOutlook->click();
    // The count box comes first, then one warning whose last entry is the unknown number.
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[0].text, u"2 records imported"_s);
    EXPECT_EQ(script.messages()[1].icon, QMessageBox::Warning);
    EXPECT_TRUE(script.messages()[1].text.endsWith(u"\n\nAway Far: The number \"+9995550100\" does not begin with a "
                                                   "country code of the country list. Write it with a known country "
                                                   "code, or write the national number and choose its country."_s))
        << qPrintable(script.messages()[1].text);
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Surname"_s, u"Country"_s, u"Cell"_s }),
        (QList<QStringList> { { u"Weber"_s, u"49"_s, u"15123456789"_s }, { u"Martin"_s, u"33"_s, u"612345678"_s } }));
}

TEST_F(OutlookImportTest, MailBookCardWithOnlyADisplayName)
{
    using corvane::test::addressbook::AbookCard;
    // One profile with a relative path; its book holds a card with only a display name, which
    // splits as FN does into "Dora Q." and "Smith".
    const QString root = QDir(home.path()).filePath(u".thunderbird"_s);
    QDir(root).mkpath(u"p.default"_s);
    writeFile(QDir(root).filePath(u"profiles.ini"_s), "[Profile0]\nName=default\nIsRelative=1\nPath=p.default\nDefault=1\n");
    corvane::test::addressbook::writeAbook(QDir(root).filePath(u"p.default/abook.sqlite"_s),
        { AbookCard { { { u"DisplayName"_s, u"Dora Q. Smith"_s }, { u"CellularNumber"_s, u"+44 7700 900777"_s } } } });
    TfrmContacts w(folder.dm(), ProgramFolder::host(&settings, home.path()));
    w.btnImportOutlook->click();
    // The +44 number is stored as country 44 and its national part.
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Forename"_s, u"Surname"_s, u"Country"_s, u"Cell"_s }),
        (QList<QStringList> { { u"Dora Q."_s, u"Smith"_s, u"44"_s, u"7700900777"_s } }));
}

TEST_F(OutlookImportTest, MailAddressBookOfTheDefaultProfile)
{
    using corvane::test::addressbook::AbookCard;
    // Two profiles; the installation's default is the second.
    const QString root = QDir(home.path()).filePath(u".thunderbird"_s);
    // Profile1 carries Default=1, but the Install section's Default names bbbb.default-release,
    // and that profile's book is the one found.
    QDir(root).mkpath(u"aaaa.default"_s);
    QDir(root).mkpath(u"bbbb.default-release"_s);
    writeFile(QDir(root).filePath(u"profiles.ini"_s),
        "[Profile1]\nName=default\nIsRelative=1\nPath=aaaa.default\nDefault=1\n\n"
        "[Profile0]\nName=default-release\nIsRelative=1\nPath=bbbb.default-release\n\n"
        "[Install4F96D1932A9F858E]\nDefault=bbbb.default-release\nLocked=1\n\n[General]\nStartWithLastProfile=1\n");
    // A card that would appear as "Wrong" if the profile marked Default=1 were read.
    corvane::test::addressbook::writeAbook(QDir(root).filePath(u"aaaa.default/abook.sqlite"_s),
        { AbookCard { { { u"FirstName"_s, u"Wrong"_s }, { u"CellularNumber"_s, u"1"_s } } } });
    const QString book = QDir(root).filePath(u"bbbb.default-release/abook.sqlite"_s);
    corvane::test::addressbook::writeAbook(book,
        { // An older card: plain properties.
            AbookCard { { { u"FirstName"_s, u"Ann"_s }, { u"LastName"_s, u"Lee"_s },
                { u"CellularNumber"_s, u"07700 900123"_s }, { u"PrimaryEmail"_s, u"ann@example.org"_s } } },
            // No mobile number: skipped.
            AbookCard { { { u"FirstName"_s, u"Bob"_s }, { u"WorkPhone"_s, u"0123"_s } } },
            // A newer card: the vCard it keeps, names also as properties.
            AbookCard { { { u"_vCard"_s,
                              u"BEGIN:VCARD\r\nVERSION:4.0\r\nN:Ng;Cy;;;\r\nTEL;TYPE=cell;VALUE=TEXT:+44 7700 900555\r\n"
                              "END:VCARD\r\n"_s },
                { u"FirstName"_s, u"Cy"_s }, { u"LastName"_s, u"Ng"_s } } } });
    // The path found is passed through QDir::cleanPath, so it is compared with the cleaned path
    // built here.
    EXPECT_EQ(FindThunderbirdAddressBook(home.path()), QDir::cleanPath(book));

    // With a book found there is no file dialog: two of the three cards are imported, the card
    // without a mobile number is skipped, the newer card's +44 number is stored without its code,
    // and Ann's national number keeps its 0.
    TfrmContacts w(folder.dm(), ProgramFolder::host(&settings, home.path()));
    w.btnImportOutlook->click();
    EXPECT_TRUE(script.fileDialogs().isEmpty());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, u"2 records imported"_s);
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Forename"_s, u"Surname"_s, u"Cell"_s }),
        (QList<QStringList> { { u"Ann"_s, u"Lee"_s, u"07700900123"_s }, { u"Cy"_s, u"Ng"_s, u"7700900555"_s } }));

    // The setting chooses a vCard file instead.
    settings.WriteSetting(u"Options"_s, u"AddressBookImport"_s, u"vCard"_s);
    // With AddressBookImport set to vCard the file dialog opens even though a book exists;
    // cancelling it adds no message.
    script.cancelFileDialog();
    w.btnImportOutlook->click();
    EXPECT_EQ(script.fileDialogs().size(), 1);
    EXPECT_EQ(script.messages().size(), 1);

    // A damaged book: an error box, nothing added.
    settings.WriteSetting(u"Options"_s, u"AddressBookImport"_s, u"Thunderbird"_s);
    // Text written over the book cannot be read as a database: a critical box, still two contacts,
    // and no override cursor left in place.
    writeFile(book, "not a database at all, just text that is long enough to be read as a header......");
    w.btnImportOutlook->click();
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(w.cdsContact()->recordCount(), 2);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // No book at all with the setting on the mail program: a clear error.
    QDir(root).removeRecursively();
    // With the whole profile folder gone and the setting on the mail program, the error says no
    // book was found instead of asking for a file.
    w.btnImportOutlook->click();
    ASSERT_EQ(script.messages().size(), 3);
    EXPECT_EQ(script.messages()[2].text, u"No Thunderbird address book was found."_s);
}

} // namespace
