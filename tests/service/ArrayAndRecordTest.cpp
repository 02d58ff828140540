// The records and arrays of the contract: the array rules (growth, index errors,
// Delete/Resize/Clear/Assign) and record copies.
#include "contract/CVSMSLibrary_Intf.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Add() creates the item in place and returns a reference to it, which is filled in here. TelNo is
// 44 followed by the id, so id 7 gives 447.
TMsg& addMsg(TMsgArray& array, qint32 id, const QString& text = {})
{
    TMsg& m = array.Add();
    m.ID = id;
    m.TelNo = u"44%1"_s.arg(id);
    m.TextMsg = text;
    return m;
}

// An empty slot shows as -1, so tests can tell a null item from a real one. No test adds id -1.
QList<qint32> ids(const TMsgArray& array)
{
    QList<qint32> result;
    for (int i = 0; i < array.Count(); ++i)
        result.append(array.Items(i) ? array.Items(i)->ID : -1);
    return result;
}

} // namespace

// Worked growth from capacity 0: +4 while capacity is at most 8 (4, 8, 12), then +16 up to 64 (28,
// 44, 60, 76), then a quarter of the current size (76 + 19 = 95, 95 + 23 = 118). Only the
// capacities after a change are recorded.
TEST(ROArray, growsFromEmptyBy4Then16ThenAQuarter)
{
    TMsgArray array;
    QList<int> capacities;
    for (int i = 0; i < 96; ++i) {
        const int before = array.Capacity();
        addMsg(array, i);
        if (array.Capacity() != before)
            capacities.append(array.Capacity());
    }
    EXPECT_EQ(capacities, (QList<int> { 4, 8, 12, 28, 44, 60, 76, 95, 118 }));
    EXPECT_EQ(array.Count(), 96);
}

TEST(ROArray, addOfAnItemReturnsItsIndexAndKeepsEmptyItems)
{
    TStatusUpdateArray array;
    // Adding a ready-made item returns its index. A null item is still stored and counted, as an
    // empty slot.
    EXPECT_EQ(array.Add(std::make_unique<TStatusUpdate>()), 0);
    EXPECT_EQ(array.Add(nullptr), 1);
    EXPECT_EQ(array.Count(), 2);
    EXPECT_NE(array.Items(0), nullptr);
    EXPECT_EQ(array.Items(1), nullptr);
}

TEST(ROArray, badIndexRaisesThePlatformMessagesAndChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(TMsgArray&)> access;
        QString message;
    };
    // Reads and writes report "Array index out of bounds (n).", while Delete reports "Invalid
    // index n". Index 3 lies within capacity 4 but not below Count 3, so it is still out of range.
    const Case cases[] = {
        { "read -1", [](TMsgArray& a) { (void)a.Items(-1); }, u"Array index out of bounds (-1)."_s },
        { "read Count", [](TMsgArray& a) { (void)a[3]; }, u"Array index out of bounds (3)."_s },
        { "write Count", [](TMsgArray& a) { a.SetItems(3, std::make_unique<TMsg>()); },
            u"Array index out of bounds (3)."_s },
        { "delete Count", [](TMsgArray& a) { a.Delete(3); }, u"Invalid index 3"_s },
        { "delete -1", [](TMsgArray& a) { a.Delete(-1); }, u"Invalid index -1"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMsgArray array;
        for (int i = 1; i <= 3; ++i)
            addMsg(array, i);
        // Capacity 4 > Count 3: slot 3 exists in the list but is not in use.
        ASSERT_EQ(array.Capacity(), 4);
        try {
            c.access(array);
            ADD_FAILURE() << "no error";
        } catch (const ERORangeError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // A failed access leaves both the items and the capacity as they were.
        EXPECT_EQ(ids(array), (QList<qint32> { 1, 2, 3 }));
        EXPECT_EQ(array.Capacity(), 4);
    }
}

TEST(ROArray, deleteMovesLaterItemsDownAndShrinksTheList)
{
    TMsgArray array;
    for (int i = 1; i <= 5; ++i)
        addMsg(array, i);
    ASSERT_EQ(array.Capacity(), 8);
    // Delete shifts the later items down one place and lowers the capacity along with the count: 8
    // becomes 7.
    array.Delete(1);
    EXPECT_EQ(ids(array), (QList<qint32> { 1, 3, 4, 5 }));
    EXPECT_EQ(array.Capacity(), 7);
    array.Delete(3);
    EXPECT_EQ(ids(array), (QList<qint32> { 1, 3, 4 }));
}

TEST(ROArray, resizeSetsCountAndCapacityWithEmptySlots)
{
    TMsgArray array;
    addMsg(array, 1);
    addMsg(array, 2);
    // Resize sets Count and Capacity to the same value, and the new slots are empty. Shrinking
    // drops the items beyond the new size.
    array.Resize(5);
    EXPECT_EQ(array.Count(), 5);
    EXPECT_EQ(array.Capacity(), 5);
    EXPECT_EQ(ids(array), (QList<qint32> { 1, 2, -1, -1, -1 }));
    array.Resize(1);
    EXPECT_EQ(ids(array), (QList<qint32> { 1 }));
    EXPECT_EQ(array.Capacity(), 1);
    // A full list grows by the rule on the next Add.
    addMsg(array, 7);
    // With capacity 1 and Count 1 the list is full, so Add grows it by 4, giving 5.
    EXPECT_EQ(array.Capacity(), 5);
    array.Clear();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 0);
}

TEST(ROArray, assignCopiesEachNonEmptyItemIntoItsSlot)
{
    TMsgArray source;
    addMsg(source, 1, u"one"_s);
    source.Add(nullptr);
    addMsg(source, 3, u"three"_s);

    TMsgArray target;
    for (int i = 10; i < 20; ++i)
        addMsg(target, i);
    // The target's ten items are replaced: count and capacity become the source's 3. The null slot
    // stays null, and each other item is copied rather than shared.
    target.Assign(source);
    EXPECT_EQ(ids(target), (QList<qint32> { 1, -1, 3 }));
    EXPECT_EQ(target.Capacity(), 3);
    EXPECT_EQ(target.Items(2)->TextMsg, u"three"_s);
    // The items are copies, not shared.
    EXPECT_NE(target.Items(0), source.Items(0));
    source.Items(0)->TextMsg = u"changed"_s;
    EXPECT_EQ(target.Items(0)->TextMsg, u"one"_s);
}

TEST(ROArray, assignFromAnotherClassFailsAndKeepsTheTarget)
{
    TStatusUpdateArray other;
    other.Add().ID = 9;
    TMsgArray target;
    addMsg(target, 1);
    try {
        // An array of a different class is refused with EROConvertError, and the target keeps its
        // contents.
        target.Assign(other);
        FAIL() << "no error";
    } catch (const EROConvertError& e) {
        EXPECT_EQ(e.message(), u"Cannot assign a TStatusUpdateArray to a TMsgArray."_s);
    }
    EXPECT_EQ(ids(target), (QList<qint32> { 1 }));
}

TEST(Records, assignCopiesTheFieldsOfTheSameClassOnly)
{
    TVersionNumber v;
    v.MajorVersion = 2;
    v.MinorVersion = 1;
    v.Release = 0;
    v.Build = 57;
    TVersionNumber copy;
    copy.Assign(v);
    EXPECT_EQ(copy.MajorVersion, 2);
    EXPECT_EQ(copy.Build, 57);

    TStatusUpdate update;
    // Assign works only between records of the same class; the mismatch throws in both directions.
    EXPECT_THROW(update.Assign(v), EROConvertError);
    EXPECT_THROW(copy.Assign(update), EROConvertError);
}

TEST(Records, batchAssignCopiesTheMessagesItemByItem)
{
    TMsgBatch batch;
    batch.From = u"Alice"_s;
    batch.DelivAck = true;
    batch.DelivTime = QDateTime(QDate(2024, 5, 1), QTime(10, 30), Qt::UTC);
    addMsg(batch.MsgArray(), 5, u"hi"_s);
    addMsg(batch.MsgArray(), 6, u"ho"_s);

    TMsgBatch copy;
    addMsg(copy.MsgArray(), 99);
    // The copy's earlier item 99 is dropped. Its array ends up holding copies of the batch's two
    // items, not the same objects.
    copy.Assign(batch);
    EXPECT_EQ(copy.From, u"Alice"_s);
    EXPECT_TRUE(copy.DelivAck);
    EXPECT_EQ(copy.DelivTime, batch.DelivTime);
    EXPECT_EQ(ids(copy.MsgArray()), (QList<qint32> { 5, 6 }));
    EXPECT_NE(copy.MsgArray().Items(0), batch.MsgArray().Items(0));
}

TEST(Records, batchCreatesItsArrayOnFirstAccess)
{
    TMsgBatch batch;
    // The array does not exist until MsgArray() is first called, which creates it empty.
    EXPECT_EQ(batch.MsgArrayIfAny(), nullptr);
    EXPECT_EQ(batch.MsgArray().Count(), 0);
    EXPECT_NE(batch.MsgArrayIfAny(), nullptr);
}
