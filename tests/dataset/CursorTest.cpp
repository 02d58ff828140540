// Cursors on shared tables: navigation, editing, order, searches, filters,
// ranges, master-detail links, calculated fields and notifications.
#include "tests/dataset/DatasetTestData.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;
using test::columnValues;
using test::contactTable;

namespace {

// Fields of each row, as the tests read them: ContactID, Title, Forename, Surname, Country, Cell.
// Surnames mix capitals and lower case so that case-sensitive and case-insensitive orders differ,
// and three rows share Country 27.
const QStringList kPeople = {
    u"1;Mr;John;Smith;27;0821111111"_s,   u"2;Ms;anna;adams;44;0792222222"_s,
    u"3;Dr;Peter;Brown;27;0833333333"_s,  u"4;Mrs;Maria;smith;30;0694444444"_s,
    u"5;Mr;Zoe;Zulu;27;0825555555"_s,
};

TEST(Cursor, clones_seeWhatAnotherPostsAndDeletesAtOnce)
{
    auto table = contactTable(kPeople);
    Cursor a(table);
    Cursor b(table);
    b.setIndexFieldNames(u"Surname"_s);
    // Case-sensitive order puts capitals before lower case, so Zulu is third.
    ASSERT_TRUE(b.locate(u"ContactID"_s, {5})); // Zulu: Brown, Smith, Zulu, adams, smith
    ASSERT_EQ(b.recNo(), 3);
    QSignalSpy changed(&b, &Cursor::dataChanged);

    a.append();
    a.fieldByName(u"ContactID"_s).setAsInteger(6);
    a.fieldByName(u"Surname"_s).setAsString(u"Carter"_s);
    // Appended values stay in a's edit buffer until post, so the other cursor still counts 5.
    EXPECT_EQ(b.recordCount(), 5); // not posted yet
    a.post();
    EXPECT_EQ(b.recordCount(), 6);
    EXPECT_GE(changed.count(), 1);
    // Each stays on its record: the poster on the new one, the other on Zulu, now after Carter.
    EXPECT_EQ(a.fieldByName(u"ContactID"_s).asInteger(), 6);
    // a has no index and shows record order, so the new record is sixth. In b's order Carter sorts
    // before Smith, which pushes Zulu from 3 to 4 while b stays on it.
    EXPECT_EQ(a.recNo(), 6);
    EXPECT_EQ(b.fieldByName(u"ContactID"_s).asInteger(), 5);
    EXPECT_EQ(b.recNo(), 4);
    a.first();
    // This append starts from the first record. Zz sorts after Zulu because 'z' follows 'u', so
    // b's position 4 is unchanged.
    a.append();
    a.fieldByName(u"ContactID"_s).setAsInteger(7);
    a.fieldByName(u"Surname"_s).setAsString(u"Zz"_s);
    a.post();
    EXPECT_EQ(b.fieldByName(u"ContactID"_s).asInteger(), 5);
    EXPECT_EQ(b.recNo(), 4); // Zz sorts after Zulu
    EXPECT_EQ(a.fieldByName(u"ContactID"_s).asInteger(), 7);
    // Deletes a's current record, the just-posted Zz with ID 7, which brings the count back to 6.
    a.deleteRecord();
    EXPECT_EQ(b.recordCount(), 6);
    EXPECT_TRUE(b.locate(u"Surname"_s, {u"Carter"_s}));
    EXPECT_EQ(b.fieldByName(u"ContactID"_s).asInteger(), 6);

    a.first();
    // An edit posted through a can be read through b at once.
    a.edit();
    a.fieldByName(u"Cell"_s).setAsString(u"0820000000"_s);
    a.post();
    ASSERT_TRUE(b.locate(u"ContactID"_s, {1}));
    EXPECT_EQ(b.fieldByName(u"Cell"_s).asString(), u"0820000000"_s);

    // A delete through b removes the record for a as well.
    b.deleteRecord();
    EXPECT_EQ(a.recordCount(), 5);
    EXPECT_FALSE(a.locate(u"ContactID"_s, {1}));
}

TEST(Cursor, navigation_setsEofAndBofLikeTheClassicLoop)
{
    auto table = contactTable(kPeople.mid(0, 3));
    Cursor c(table);
    QStringList seen;
    // eof turns true only when next is called on the last record. The loop therefore visits all
    // three records, and the cursor stays on record 3. bof works the same way backwards.
    for (c.first(); !c.eof(); c.next())
        seen.append(c.fieldByName(u"ContactID"_s).asString());
    EXPECT_EQ(seen, QStringList({u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(c.recNo(), 3); // stays on the last record

    seen.clear();
    for (c.last(); !c.bof(); c.prior())
        seen.append(c.fieldByName(u"ContactID"_s).asString());
    EXPECT_EQ(seen, QStringList({u"3"_s, u"2"_s, u"1"_s}));

    // From record 1 only two moves are possible, so moveBy reports 2 and sets eof.
    EXPECT_EQ(c.moveBy(10), 2);
    EXPECT_TRUE(c.eof());
    // Moving to a record by number clears both eof and bof.
    c.setRecNo(2);
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 2);
    EXPECT_FALSE(c.eof() || c.bof());

    auto none = std::make_shared<Table>(test::contactFields());
    Cursor empty(none);
    // An empty cursor is at both ends at once, on record 0, and its fields read as null.
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_EQ(empty.recNo(), 0);
    EXPECT_TRUE(empty.fieldByName(u"Surname"_s).isNull());

    // A record posted here or through another cursor ends the empty state of both.
    Cursor writer(none);
    writer.append();
    writer.fieldByName(u"Surname"_s).setAsString(u"First"_s);
    writer.post();
    EXPECT_FALSE(writer.eof());
    EXPECT_FALSE(empty.eof());
    EXPECT_EQ(empty.fieldByName(u"Surname"_s).asString(), u"First"_s);
}

TEST(Cursor, deleteOnEmptyCursor_failsWithThePlatformMessage)
{
    Cursor c(std::make_shared<Table>(test::contactFields()));
    try {
        // Deleting with no current record throws DataSetError with this exact text.
        c.deleteRecord();
        FAIL() << "no error";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.message(), u"Cannot perform this operation on an empty dataset"_s);
    }
}

TEST(Cursor, delete_movesToTheRecordThatTakesItsPlace)
{
    auto table = contactTable(kPeople.mid(0, 3));
    Cursor c(table);
    // Deleting record 2 leaves the cursor on ID 3, which now takes its place.
    c.setRecNo(2);
    c.deleteRecord();
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 3);
    c.deleteRecord(); // the last one: the new last becomes current
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 1);
    // Deleting the only record left leaves the cursor empty and at eof.
    c.deleteRecord();
    EXPECT_TRUE(c.isEmpty());
    EXPECT_TRUE(c.eof());
}

TEST(Cursor, closedTable_refusesWork)
{
    // A table made without field definitions is inactive. Navigation and append throw, while
    // recordCount just reports 0.
    Cursor c(std::make_shared<Table>());
    EXPECT_EQ(c.state(), DataSetState::Inactive);
    EXPECT_THROW(c.append(), DataSetError);
    EXPECT_THROW(c.first(), DataSetError);
    EXPECT_EQ(c.recordCount(), 0);
}

TEST(Cursor, index_ordersByOneOrMoreFieldsWithOrWithoutCase)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    EXPECT_EQ(columnValues(c, u"Surname"_s),
              QStringList({u"Smith"_s, u"adams"_s, u"Brown"_s, u"smith"_s, u"Zulu"_s})); // record order

    c.setIndexFieldNames(u"Surname"_s);
    EXPECT_EQ(columnValues(c, u"Surname"_s),
              QStringList({u"Brown"_s, u"Smith"_s, u"Zulu"_s, u"adams"_s, u"smith"_s}));
    // Case-insensitive order: Smith (ID 1) and smith (ID 4) compare equal and keep record order.
    c.setIndexFieldNames(u"Surname"_s, true);
    EXPECT_EQ(columnValues(c, u"Surname"_s),
              QStringList({u"adams"_s, u"Brown"_s, u"Smith"_s, u"smith"_s, u"Zulu"_s})); // ties keep record order
    // Two fields separated by ';' sort by Country first, then by Surname within each country. That
    // gives 27 Brown, Smith, Zulu, then 30 smith, then 44 adams, which are IDs 3, 1, 5, 4, 2.
    c.setIndexFieldNames(u"Country;Surname"_s, true);
    EXPECT_EQ(columnValues(c, u"ContactID"_s), QStringList({u"3"_s, u"1"_s, u"5"_s, u"4"_s, u"2"_s}));
    EXPECT_EQ(c.indexFieldNames(), u"Country;Surname"_s);

    // An unknown field name in the index list throws.
    EXPECT_THROW(c.setIndexFieldNames(u"Nope"_s), DataSetError);
}

TEST(Cursor, postingAChangedKey_movesTheRecordAndTheCursorFollows)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    c.setIndexFieldNames(u"Surname"_s, true);
    ASSERT_TRUE(c.locate(u"ContactID"_s, {2})); // adams, first
    c.edit();
    c.fieldByName(u"Surname"_s).setAsString(u"Young"_s);
    // Changing the indexed field reorders the record on post, and the cursor moves with it from
    // position 1 to 4.
    c.post();
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 2);
    EXPECT_EQ(c.recNo(), 4); // Brown, Smith, smith, Young, Zulu
    EXPECT_EQ(columnValues(c, u"Surname"_s),
              QStringList({u"Brown"_s, u"Smith"_s, u"smith"_s, u"Young"_s, u"Zulu"_s}));
}

// Text typed for a search on the case-insensitive Surname order, and the ContactID the cursor
// should land on.
struct NearestCase
{
    const char* typed;
    int expectedId;
};

class FindNearest : public ::testing::TestWithParam<NearestCase>
{
};

TEST_P(FindNearest, movesToFirstKeyEqualOrFollowing)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    c.setIndexFieldNames(u"Surname"_s, true);
    c.last();
    // In the order adams(2), Brown(3), Smith(1), smith(4), Zulu(5), the cursor goes to the first
    // key equal to or after the text, compared without case. "" lands on adams, "SM" on Smith and
    // "smj" on Zulu. "zz", past every key, leaves the cursor on the last record.
    c.findNearest({QString::fromUtf8(GetParam().typed)});
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), GetParam().expectedId) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(Cursor, FindNearest,
                         ::testing::Values(NearestCase{"", 2}, NearestCase{"a", 2}, NearestCase{"b", 3},
                                           NearestCase{"SM", 1}, NearestCase{"smith", 1}, NearestCase{"smj", 5},
                                           NearestCase{"zz", 5}));

TEST(Cursor, findNearestWithoutIndex_isAnError)
{
    Cursor c(contactTable(kPeople));
    // findNearest works on the cursor's index, so without one it throws.
    EXPECT_THROW(c.findNearest({u"a"_s}), DataSetError);
}

TEST(Cursor, locate_findsFirstInCursorOrderAndLeavesCursorWhenMissing)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    c.setIndexFieldNames(u"Surname"_s);
    // locate searches in the cursor's own order, not in record order, so the first 27 found is
    // Brown rather than Smith.
    EXPECT_TRUE(c.locate(u"Country"_s, {u"27"_s}));
    EXPECT_EQ(c.fieldByName(u"Surname"_s).asString(), u"Brown"_s); // first 27 in Surname order

    c.first();
    // A miss returns false and leaves the cursor where it was. A value that cannot convert to the
    // field's type is also a miss, not an error.
    EXPECT_FALSE(c.locate(u"ContactID"_s, {99}));
    EXPECT_EQ(c.recNo(), 1);
    EXPECT_FALSE(c.locate(u"ContactID"_s, {u"not a number"_s}));

    // Matching is case-sensitive unless the options ask otherwise.
    EXPECT_FALSE(c.locate(u"Surname"_s, {u"SMITH"_s}));
    EXPECT_TRUE(c.locate(u"Surname"_s, {u"SMITH"_s}, {.caseInsensitive = true}));
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 1);
    // With partialKey each value only has to start the field's text, so "mar" and "SM" match Maria
    // smith, ID 4.
    EXPECT_TRUE(c.locate(u"Forename;Surname"_s, {u"mar"_s, u"SM"_s}, {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 4);

    // Records a filter hides are not found.
    c.setFilter([](const RecordView& r) { return r.asString(u"Country"_s) != u"44"_s; });
    // ID 2 has Country 44, which the filter hides.
    EXPECT_FALSE(c.locate(u"ContactID"_s, {2}));
}

TEST(Cursor, filterAndRange_narrowWhatIsShownAndFollowChanges)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    c.setIndexFieldNames(u"ContactID"_s);
    // The filter is a predicate over each record; in ContactID order, IDs 1, 3 and 5 pass it.
    c.setFilter([](const RecordView& r) { return r.asString(u"Country"_s) == u"27"_s; });
    EXPECT_EQ(columnValues(c, u"ContactID"_s), QStringList({u"1"_s, u"3"_s, u"5"_s}));

    Cursor other(table);
    ASSERT_TRUE(other.locate(u"ContactID"_s, {4}));
    other.edit();
    // A change posted by another cursor is filtered again for c, so ID 4 now shows in its place.
    other.fieldByName(u"Country"_s).setAsString(u"27"_s);
    other.post();
    EXPECT_EQ(columnValues(c, u"ContactID"_s), QStringList({u"1"_s, u"3"_s, u"4"_s, u"5"_s}));

    c.setFilter({});
    // An empty filter removes the filter. The range bounds the current index, ContactID, and
    // includes both ends.
    c.setRange({2}, {4});
    EXPECT_EQ(columnValues(c, u"ContactID"_s), QStringList({u"2"_s, u"3"_s, u"4"_s}));
    c.cancelRange();
    EXPECT_EQ(c.recordCount(), 5);
}

TEST(Cursor, masterDetail_showsOnlyTheMastersRecordsAndFollowsIt)
{
    auto contacts = contactTable(kPeople.mid(0, 3));
    auto members = std::make_shared<Table>(QList<FieldDef>{{u"ContactGroupID"_s, FieldType::Integer},
                                                           {u"ContactID"_s, FieldType::Integer},
                                                           {u"GroupID"_s, FieldType::Integer}});
    {
        // Rows are ContactGroupID, ContactID, GroupID. Contact 1 has three memberships, and
        // contacts 2 and 3 have one each.
        Cursor m(members);
        const int rows[][3] = {{1, 1, 10}, {2, 2, 10}, {3, 1, 20}, {4, 3, 30}, {5, 1, 30}};
        for (const auto& r : rows) {
            m.append();
            m.fieldByName(u"ContactGroupID"_s).setAsInteger(r[0]);
            m.fieldByName(u"ContactID"_s).setAsInteger(r[1]);
            m.fieldByName(u"GroupID"_s).setAsInteger(r[2]);
            m.post();
        }
    }
    Cursor contact(contacts);
    Cursor membership(members);
    // membership shows only records whose ContactID equals contact's current ContactID, which is 1
    // here.
    membership.setMasterSource(&contact, u"ContactID"_s, u"ContactID"_s);
    EXPECT_EQ(columnValues(membership, u"GroupID"_s), QStringList({u"10"_s, u"20"_s, u"30"_s}));

    contact.next();
    EXPECT_EQ(columnValues(membership, u"GroupID"_s), QStringList({u"10"_s}));
    QSignalSpy scrolled(&membership, &Cursor::scrolled);
    // The master moving also emits scrolled on the detail, because the detail's current record
    // changes.
    contact.next();
    EXPECT_EQ(columnValues(membership, u"ContactGroupID"_s), QStringList({u"4"_s}));
    EXPECT_GE(scrolled.count(), 1);

    // A new membership takes the current contact's ID and shows at once.
    membership.append();
    // The new detail record is filled with the master's current key, 3.
    EXPECT_EQ(membership.fieldByName(u"ContactID"_s).asInteger(), 3);
    membership.fieldByName(u"ContactGroupID"_s).setAsInteger(6);
    membership.fieldByName(u"GroupID"_s).setAsInteger(10);
    membership.post();
    // The new row follows row 4 in record order and shows up without the master moving.
    EXPECT_EQ(columnValues(membership, u"GroupID"_s), QStringList({u"30"_s, u"10"_s}));

    // Deleting memberships until none is left (the groups editor's delete).
    while (!membership.isEmpty())
        membership.deleteRecord();
    // Only the two memberships of contact 3 are deleted; the other four records of the table
    // remain.
    EXPECT_EQ(members->recordCount(), 4);

    // A contact being added has no memberships yet.
    contact.append();
    // Setting ContactID in the new contact's buffer filters the detail again at once, before any
    // post. ID 1 shows contact 1's three memberships, and ID 7 matches none.
    contact.fieldByName(u"ContactID"_s).setAsInteger(1);
    EXPECT_EQ(membership.recordCount(), 3); // follows the edit buffer's ContactID
    contact.fieldByName(u"ContactID"_s).setAsInteger(7);
    EXPECT_TRUE(membership.isEmpty());
    contact.cancel();
    // Cancel returns the master to contact 3, whose memberships were deleted above.
    EXPECT_EQ(membership.recordCount(), 0); // back on contact 3, whose memberships are gone
}

TEST(Cursor, masterDestroyed_leavesDetailUnlinked)
{
    auto contacts = contactTable(kPeople.mid(0, 2));
    Cursor detail(contacts);
    {
        Cursor master(contacts);
        detail.setMasterSource(&master, u"ContactID"_s, u"ContactID"_s);
        // Only the record matching the master's current ContactID, 1, is shown.
        EXPECT_EQ(detail.recordCount(), 1);
    }
    // Destroying the master clears the detail's link. clearMasterSource is still accepted
    // afterwards, and the detail then shows the whole table.
    EXPECT_EQ(detail.masterSource(), nullptr);
    detail.clearMasterSource();
    EXPECT_EQ(detail.recordCount(), 2);
}

TEST(Cursor, newRecordHook_numbersRecordsAndCancelUsesTheNumberUp)
{
    auto table = contactTable({});
    Cursor c(table);
    int next = 1;
    // The hook runs on each append and fills in the next number.
    c.setNewRecordHook([&next](Cursor& cur) { cur.fieldByName(u"ContactID"_s).setAsInteger(next++); });
    c.append();
    EXPECT_EQ(c.state(), DataSetState::Insert);
    // Values set by the hook leave the record unmodified, so cancel drops it. The number 1 it took
    // is not reused, and the record posted next gets 2.
    EXPECT_FALSE(c.isModified()); // the hook's values alone do not count as a change
    c.cancel();
    EXPECT_TRUE(c.isEmpty());
    c.append();
    c.post();
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 2);

    // Moving away from an unchanged new record drops it; from a changed one posts it.
    c.append();
    // Moving away from an unmodified new record drops it, so the count stays 1. Once a field is
    // set, moving away posts the record and the cursor returns to Browse.
    c.first();
    EXPECT_EQ(c.recordCount(), 1);
    c.append();
    c.fieldByName(u"Surname"_s).setAsString(u"Kept"_s);
    c.first();
    EXPECT_EQ(c.recordCount(), 2);
    EXPECT_EQ(c.state(), DataSetState::Browse);
}

TEST(Cursor, text_isCutToItsWidthWithoutSplittingACharacter)
{
    auto table = contactTable({u"1"_s});
    Cursor c(table);
    c.edit();
    c.fieldByName(u"Title"_s).setAsString(u"Professor Emeritus"_s);
    c.fieldByName(u"Country"_s).setAsString(u"12345\U0001F600"_s); // width 6: the emoji would be split
    c.post();
    // Title holds 10 characters, so "Professor Emeritus" becomes "Professor ". The emoji takes two
    // UTF-16 units, so a cut at 6 would fall inside it, and the cut falls back to 5.
    EXPECT_EQ(c.fieldByName(u"Title"_s).asString(), u"Professor "_s);
    EXPECT_EQ(c.fieldByName(u"Country"_s).asString(), u"12345"_s);
}

TEST(Cursor, badValues_areRefusedAndLeaveTheRecord)
{
    auto table = contactTable({u"1;;;Smith"_s});
    Cursor c(table);
    c.edit();
    // Text that is not a number, an integer beyond the Integer range and an unknown field name
    // each throw. After cancel the record reads unchanged.
    EXPECT_THROW(c.fieldByName(u"ContactID"_s).setAsString(u"twelve"_s), DataSetError);
    EXPECT_THROW(c.fieldByName(u"ContactID"_s).setAsLargeInt(1ll << 40), DataSetError);
    EXPECT_THROW(c.fieldByName(u"Nope"_s), DataSetError);
    c.cancel();
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 1);

    auto required = std::make_shared<Table>();
    FieldDef id(u"ID"_s, FieldType::Integer);
    id.required = true;
    required->createDataSet({id, {u"Name"_s, FieldType::String, 5}});
    Cursor r(required);
    r.append();
    r.fieldByName(u"Name"_s).setAsString(u"x"_s);
    // A required field left null makes post throw but keeps the insert open, so the value can
    // still be supplied and posted.
    EXPECT_THROW(r.post(), DataSetError);
    EXPECT_EQ(r.state(), DataSetState::Insert);
    r.fieldByName(u"ID"_s).setAsInteger(1);
    r.post();
    EXPECT_EQ(r.recordCount(), 1);
}

TEST(Cursor, calculatedFields_areComputedPerRecordByTheHook)
{
    auto table = contactTable(kPeople.mid(0, 3));
    Cursor c(table);
    // The calculated field is added to this cursor and gets its values only from the hook.
    c.addCalculatedField({u"FullName"_s, FieldType::String, 10});
    int calls = 0;
    c.setCalcFieldsHook([&calls](Cursor& cur) {
        ++calls;
        // The hook runs in the CalcFields state. Setting the calculated field outside it throws,
        // as checked below.
        EXPECT_EQ(cur.state(), DataSetState::CalcFields);
        cur.fieldByName(u"FullName"_s)
            .setAsString(cur.fieldByName(u"Forename"_s).asString() + u' ' + cur.fieldByName(u"Surname"_s).asString());
    });
    EXPECT_EQ(c.fieldByName(u"FullName"_s).asString(), u"John Smith"_s); // cut to 10
    const int field = c.fieldIndex(u"FullName"_s);
    // valueAt takes a 0-based row, so row 2 is Peter Brown, cut to the 10-character width.
    EXPECT_EQ(c.valueAt(2, field).toString(), u"Peter Brow"_s);
    EXPECT_EQ(c.recNo(), 1); // reading another row does not move the cursor
    // A second read of the same row uses the stored value; the hook runs again only after the data
    // changes.
    const int before = calls;
    (void)c.valueAt(2, field);
    EXPECT_EQ(calls, before); // computed once until the data changes

    EXPECT_THROW(c.fieldByName(u"FullName"_s).setAsString(u"x"_s), DataSetError);
    c.edit();
    c.fieldByName(u"Forename"_s).setAsString(u"Jo"_s);
    // In Edit state the hook reads the edit buffer, so the change shows before it is posted.
    EXPECT_EQ(c.fieldByName(u"FullName"_s).asString(), u"Jo Smith"_s); // from the edit buffer
    c.post();
    EXPECT_EQ(c.valueAt(0, field).toString(), u"Jo Smith"_s);
}

TEST(Cursor, notifications_followStateAndDataAndCanBeSuspended)
{
    auto table = contactTable(kPeople.mid(0, 3));
    Cursor c(table);
    Cursor other(table);
    QSignalSpy state(&c, &Cursor::stateChanged);
    QSignalSpy data(&other, &Cursor::dataChanged);
    QSignalSpy scrolled(&c, &Cursor::scrolled);
    QSignalSpy field(&c, &Cursor::fieldChanged);

    c.edit();
    // edit changes the state, which is reported once. Setting a field reports the field's index
    // through fieldChanged.
    EXPECT_EQ(state.count(), 1);
    c.fieldByName(u"Cell"_s).setAsString(u"1"_s);
    EXPECT_EQ(field.count(), 1);
    EXPECT_EQ(field.at(0).at(0).toInt(), c.fieldIndex(u"Cell"_s));
    c.post();
    EXPECT_EQ(state.count(), 2);
    // post reports the return to Browse on c and a data change on the other cursor.
    EXPECT_EQ(data.count(), 1);
    c.next();
    EXPECT_EQ(scrolled.count() >= 1, true);

    state.clear();
    data.clear();
    scrolled.clear();
    QSignalSpy ownData(&c, &Cursor::dataChanged);
    // disableControls nests: after two calls, the first enableControls still holds every notice
    // back.
    c.disableControls();
    c.disableControls();
    for (int i = 0; i < 3; ++i) {
        c.append();
        c.fieldByName(u"ContactID"_s).setAsInteger(10 + i);
        c.post();
    }
    c.enableControls();
    EXPECT_EQ(state.count() + ownData.count() + scrolled.count(), 0);
    c.enableControls();
    // On the final resume, the three posts are told as one dataChanged and one scrolled. The other
    // cursor, never suspended, got one dataChanged per post.
    EXPECT_EQ(ownData.count(), 1);
    EXPECT_EQ(scrolled.count(), 1);
    EXPECT_EQ(data.count(), 3); // the other cursor was not suspended
}

// A cursor whose notices were held back tells, once resumed, only what
// happened meanwhile: a watcher held back over an unchanged table must not
// report a change, and one over a changed table must not miss it.
TEST(Cursor, notifications_resumedTellOnlyWhatChangedMeanwhile)
{
    // Each case pairs what happens while the watcher's notices are held back with whether resuming
    // must report a data change.
    struct Case
    {
        const char* name;
        std::function<void(Cursor& watcher, Cursor& writer)> meanwhile;
        bool dataChanged;
    };
    const std::vector<Case> cases = {
        { "nothing", [](Cursor&, Cursor&) {}, false },
        { "another cursor only moves", [](Cursor&, Cursor& writer) { writer.last(); }, false },
        { "another cursor edits and cancels", [](Cursor&, Cursor& writer) {
             writer.edit();
             writer.fieldByName(u"Cell"_s).setAsString(u"1"_s);
             writer.cancel();
         }, false },
        { "another cursor posts a new record", [](Cursor&, Cursor& writer) {
             writer.append();
             writer.fieldByName(u"ContactID"_s).setAsInteger(99);
             writer.post();
         }, true },
        { "another cursor changes a value", [](Cursor&, Cursor& writer) {
             writer.edit();
             writer.fieldByName(u"Cell"_s).setAsString(u"1"_s);
             writer.post();
         }, true },
        { "another cursor deletes", [](Cursor&, Cursor& writer) { writer.deleteRecord(); }, true },
        { "the table sets values by key", [](Cursor& watcher, Cursor&) {
             // setFieldByKeys returns how many records matched the given keys, 1 here.
             EXPECT_EQ(watcher.table()->setFieldByKeys(u"ContactID"_s, { 1 }, u"Cell"_s, u"5"_s), 1);
         }, true },
        { "its own order changes", [](Cursor& watcher, Cursor&) { watcher.setIndexFieldNames(u"Surname"_s); }, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto table = contactTable(kPeople.mid(0, 3));
        Cursor watcher(table);
        Cursor writer(table);
        QSignalSpy data(&watcher, &Cursor::dataChanged);
        QSignalSpy state(&watcher, &Cursor::stateChanged);
        // Nothing is reported while held back. The watcher's state never changes, since edits
        // happen only through the writer.
        watcher.disableControls();
        test.meanwhile(watcher, writer);
        EXPECT_EQ(data.count(), 0);
        watcher.enableControls();
        EXPECT_EQ(data.count(), test.dataChanged ? 1 : 0);
        EXPECT_EQ(state.count(), 0);
    }
}

TEST(Cursor, aCursorClosedOrOpenedWhileAChangeIsToldIsLeftOutOfThatChangeSafely)
{
    auto table = contactTable(kPeople.mid(0, 2));
    Cursor writer(table);
    auto closed = std::make_unique<Cursor>(table);
    Cursor last(table);
    std::unique_ptr<Cursor> opened;
    QSignalSpy closedData(closed.get(), &Cursor::dataChanged);
    QSignalSpy lastData(&last, &Cursor::dataChanged);
    // The first cursor told closes the second and opens another, as a window
    // that closes on a change would.
    QObject::connect(&writer, &Cursor::dataChanged, &writer, [&] {
        // The slot acts on the first change only. By the later delete, closed is already null, so
        // it returns.
        if (!closed)
            return;
        closed.reset();
        opened = std::make_unique<Cursor>(table);
    });
    writer.append();
    writer.fieldByName(u"ContactID"_s).setAsInteger(7);
    writer.post();
    // The destroyed cursor received nothing, and last received the post once. The cursor opened
    // during the notice already counts the new record, 3.
    EXPECT_EQ(closedData.count(), 0);
    EXPECT_EQ(lastData.count(), 1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->recordCount(), 3);
    // The next change reaches the cursors there then, the new one included.
    QSignalSpy openedData(opened.get(), &Cursor::dataChanged);
    writer.deleteRecord();
    EXPECT_EQ(lastData.count(), 2);
    // The delete reaches last again and also reaches the cursor opened during the previous notice.
    EXPECT_EQ(openedData.count(), 1);
    EXPECT_EQ(opened->recordCount(), 2);
}

TEST(Cursor, appendRecords_addsAllAsOneChangeOrNoneWhenOneIsBad)
{
    auto table = contactTable(kPeople.mid(0, 2));
    Cursor c(table);
    int next = 10;
    // The hook numbers each appended row, starting at 10.
    c.setNewRecordHook([&next](Cursor& cur) { cur.fieldByName(u"ContactID"_s).setAsInteger(next++); });
    // Another window's cursor: ordered, filtered, on a record of its own.
    Cursor view(table);
    view.setIndexFieldNames(u"Surname"_s);
    view.setFilter([](const RecordView& r) { return r.asString(u"Country"_s) == u"27"_s; });
    view.first();
    QSignalSpy viewData(&view, &Cursor::dataChanged);
    QSignalSpy ownData(&c, &Cursor::dataChanged);
    QSignalSpy ownState(&c, &Cursor::stateChanged);
    const int title = c.fieldIndex(u"Title"_s);
    const int surname = c.fieldIndex(u"Surname"_s);
    const int country = c.fieldIndex(u"Country"_s);
    auto row = [&](const QString& t, const QString& name, const QString& code) {
        // Builds a row as wide as the table with only Title, Surname and Country set; the other
        // values stay null.
        std::vector<QVariant> values(size_t(table->fieldCount()));
        values[size_t(title)] = t;
        values[size_t(surname)] = name;
        values[size_t(country)] = code;
        return values;
    };

    std::vector<std::vector<QVariant>> rows = { row(u"Mr"_s, u"Young"_s, u"27"_s),
        row(u"Professor Emeritus"_s, u"Able"_s, u"27"_s), row(u"Ms"_s, u"Cole"_s, u"44"_s) };
    // All three rows go in as one change. Each cursor gets one dataChanged, and c stays in Browse
    // throughout, so it emits no stateChanged.
    c.appendRecords(rows);
    // The table held 2 records and gains 3.
    EXPECT_EQ(table->recordCount(), 4 + 1);
    EXPECT_EQ(viewData.count(), 1);
    EXPECT_EQ(ownData.count(), 1);
    EXPECT_EQ(ownState.count(), 0); // browsing before and after
    EXPECT_EQ(c.state(), DataSetState::Browse);
    // The rows hold what was stored: the hook's numbers, the text cut to its width.
    EXPECT_EQ(rows[0][0].toInt(), 10);
    EXPECT_EQ(rows[2][0].toInt(), 12);
    EXPECT_EQ(rows[1][size_t(title)].toString(), u"Professor "_s);
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 12); // on the last one added
    // view keeps its Country 27 filter and Surname order, so Cole (44) stays hidden and view is
    // still on Smith.
    EXPECT_EQ(columnValues(view, u"Surname"_s), (QStringList { u"Able"_s, u"Smith"_s, u"Young"_s }));
    EXPECT_EQ(view.fieldByName(u"Surname"_s).asString(), u"Smith"_s); // still on its record

    // One bad value, or a required field left empty, and nothing goes in.
    std::vector<std::vector<QVariant>> bad = { row(u"Mr"_s, u"Fine"_s, u"27"_s), row(u"Mr"_s, u"Bad"_s, u"27"_s) };
    // A non-integer in the ContactID column, or a row with more values than fields, makes the
    // whole call throw. The table keeps 5 records, c stays in Browse and view gets no further
    // notice.
    bad[1][0] = u"twelve"_s;
    EXPECT_THROW(c.appendRecords(bad), DataSetError);
    std::vector<std::vector<QVariant>> tooWide = { std::vector<QVariant>(size_t(table->fieldCount()) + 1) };
    EXPECT_THROW(c.appendRecords(tooWide), DataSetError);
    EXPECT_EQ(table->recordCount(), 5);
    EXPECT_EQ(c.state(), DataSetState::Browse);
    EXPECT_EQ(viewData.count(), 1);

    auto required = std::make_shared<Table>();
    FieldDef id(u"ID"_s, FieldType::Integer);
    id.required = true;
    required->createDataSet({ id, { u"Name"_s, FieldType::String, 5 } });
    Cursor r(required);
    std::vector<std::vector<QVariant>> unnamed = { { 1, u"a"_s }, { QVariant(), u"b"_s } };
    // The second row leaves the required ID null, so neither row is stored, although the first one
    // was valid.
    EXPECT_THROW(r.appendRecords(unnamed), DataSetError);
    EXPECT_EQ(required->recordCount(), 0);
    // The refused row keeps what it was given, for the caller to report or retry.
    EXPECT_EQ(unnamed[1][1].toString(), u"b"_s);

    // Stamping many records is told once too.
    viewData.clear();
    // Setting a field on three records by key reaches view as one change.
    EXPECT_EQ(table->setFieldByKeys(u"ContactID"_s, { 10, 11, 12 }, u"Cell"_s, u"0700"_s), 3);
    EXPECT_EQ(viewData.count(), 1);
}

// A field set on many records by key reaches every view at once: one that
// shows the field, one that computes from it, one ordered on the key, one
// ordered or filtered on the field; each sees the new values in its own order.
TEST(Cursor, setFieldByKeys_everyViewSeesTheNewValuesInItsOwnOrder)
{
    auto table = contactTable(kPeople);
    Cursor plain(table);
    ASSERT_TRUE(plain.locate(u"ContactID"_s, { 3 }));
    plain.addCalculatedField({ u"CellTail"_s, FieldType::String, 4 });
    plain.setCalcFieldsHook([](Cursor& cur) {
        cur.fieldByName(u"CellTail"_s).setAsString(cur.fieldByName(u"Cell"_s).asString().right(4));
    });
    EXPECT_EQ(plain.fieldByName(u"CellTail"_s).asString(), u"3333"_s);
    Cursor byKey(table);
    byKey.setIndexFieldNames(u"ContactID"_s);
    ASSERT_TRUE(byKey.findKey({ 3 }));
    QSignalSpy plainScrolled(&plain, &Cursor::scrolled);
    QSignalSpy plainData(&plain, &Cursor::dataChanged);
    QSignalSpy byKeyData(&byKey, &Cursor::dataChanged);
    auto cells = [&byKey] { return columnValues(byKey, u"Cell"_s); };

    // No view depends on the field's order.
    EXPECT_EQ(table->setFieldByKeys(u"ContactID"_s, { 3, 5, 99 }, u"Cell"_s, u"0600000000"_s), 2);
    // Key 99 matches nothing, so 2 records change. plain stays on ID 3, and its calculated tail is
    // computed again from the new Cell.
    EXPECT_EQ(plain.fieldByName(u"ContactID"_s).asInteger(), 3);
    EXPECT_EQ(plain.fieldByName(u"Cell"_s).asString(), u"0600000000"_s);
    EXPECT_EQ(plain.fieldByName(u"CellTail"_s).asString(), u"0000"_s);
    EXPECT_EQ(plainData.count(), 1);
    EXPECT_EQ(plainScrolled.count(), 1); // its own record changed
    EXPECT_EQ(byKeyData.count(), 1);
    // byKey is ordered on ContactID, which did not change, so it stays at position 3. cells reads
    // the column in that order.
    EXPECT_EQ(byKey.recNo(), 3);
    EXPECT_EQ(cells(), (QStringList { u"0821111111"_s, u"0792222222"_s, u"0600000000"_s, u"0694444444"_s,
                                      u"0600000000"_s }));

    // Views ordered and filtered on the field.
    Cursor byCell(table);
    byCell.setIndexFieldNames(u"Cell"_s);
    Cursor filtered(table);
    filtered.setFilter([](const RecordView& r) { return r.asString(u"Cell"_s).startsWith(u"08"_s); });
    EXPECT_EQ(columnValues(filtered, u"ContactID"_s), (QStringList { u"1"_s }));
    // Both records now start with 08, so the filter admits them. In Cell order ties keep record
    // order: 0600 (5), 0694 (4), 0821 (1), then 2 and 3.
    EXPECT_EQ(table->setFieldByKeys(u"ContactID"_s, { 2, 3 }, u"Cell"_s, u"0899999999"_s), 2);
    EXPECT_EQ(columnValues(byCell, u"ContactID"_s), (QStringList { u"5"_s, u"4"_s, u"1"_s, u"2"_s, u"3"_s }));
    EXPECT_EQ(columnValues(filtered, u"ContactID"_s), (QStringList { u"1"_s, u"2"_s, u"3"_s }));
    EXPECT_EQ(plain.fieldByName(u"CellTail"_s).asString(), u"9999"_s);

    // Their order and filter gone, the next write takes the short way again.
    byCell.setIndexFieldNames(QString());
    // An empty name removed the index above, and an empty filter removes the filter.
    filtered.setFilter({});
    plainData.clear();
    EXPECT_EQ(table->setFieldByKeys(u"ContactID"_s, { 1, 5 }, u"Cell"_s, u"0811111111"_s), 2);
    EXPECT_EQ(plainData.count(), 1);
    EXPECT_EQ(cells(), (QStringList { u"0811111111"_s, u"0899999999"_s, u"0899999999"_s, u"0694444444"_s,
                                      u"0811111111"_s }));
    // Without an index byCell shows record order, which here is ContactID order, so it matches
    // byKey.
    EXPECT_EQ(columnValues(byCell, u"Cell"_s), cells());
}

TEST(Cursor, bookmarks_returnToARecordWhileItExists)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    // The bookmark is tied to the record, not to its position, so it still finds ID 3 after the
    // order changes.
    c.setRecNo(3);
    const Bookmark mark = c.bookmark();
    c.setIndexFieldNames(u"Surname"_s);
    c.first();
    ASSERT_TRUE(c.gotoBookmark(mark));
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 3);
    c.deleteRecord();
    // Once the record is deleted, gotoBookmark returns false.
    EXPECT_FALSE(c.gotoBookmark(mark));
}

TEST(Cursor, reload_resetsEveryCursorToTheFirstRecord)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    c.setIndexFieldNames(u"Surname"_s);
    c.last();
    QSignalSpy data(&c, &Cursor::dataChanged);
    // A two-record table is saved to bytes and loaded in place of the five records.
    const QByteArray packet = contactTable(kPeople.mid(0, 2))->saveToData();
    table->loadFromData(packet, u"two contacts"_s);
    EXPECT_EQ(c.recordCount(), 2);
    // The cursor keeps its Surname index but goes back to record 1, where Smith comes before adams
    // because capitals sort first. The reload is told as one dataChanged.
    EXPECT_EQ(c.recNo(), 1);
    EXPECT_EQ(c.fieldByName(u"Surname"_s).asString(), u"Smith"_s); // still ordered by Surname
    EXPECT_EQ(data.count(), 1);
}

} // namespace

namespace {

struct BadDefs
{
    const char* label;
    QList<FieldDef> fields;
};

class CreateDataSet : public ::testing::TestWithParam<BadDefs>
{
};

// createDataSet must refuse each definition list and leave the table inactive.
TEST_P(CreateDataSet, refusesDefinitionsThatCannotBeStored)
{
    Table t;
    EXPECT_THROW(t.createDataSet(GetParam().fields), DataSetError);
    EXPECT_FALSE(t.isActive());
}

// Refused lists: no fields, an empty name, names equal apart from case, a String of width 0, and a
// name containing ';', the separator of field-name lists such as "Country;Surname".
INSTANTIATE_TEST_SUITE_P(
    Table, CreateDataSet,
    ::testing::Values(BadDefs{"noFields", {}},
                      BadDefs{"emptyName", {{QString(), FieldType::Integer}}},
                      BadDefs{"repeatedName", {{u"ID"_s, FieldType::Integer}, {u"id"_s, FieldType::String, 5}}},
                      BadDefs{"textWithoutWidth", {{u"Name"_s, FieldType::String, 0}}},
                      BadDefs{"nameWithSeparator", {{u"A;B"_s, FieldType::Integer}}}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(Table, emptyDataSetAndClose_reachEveryCursor)
{
    auto table = contactTable(kPeople);
    Cursor c(table);
    c.last();
    // emptyDataSet removes the records but keeps the 9 field definitions, so the cursor is empty
    // yet can still append.
    table->emptyDataSet();
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(table->fieldCount(), 9);
    c.append();
    c.fieldByName(u"ContactID"_s).setAsInteger(1);
    c.post();
    EXPECT_EQ(table->recordCount(), 1);

    // close makes the cursor inactive and at eof, and append then throws.
    table->close();
    EXPECT_EQ(c.state(), DataSetState::Inactive);
    EXPECT_TRUE(c.eof());
    EXPECT_THROW(c.append(), DataSetError);
}

} // namespace
