// The table model over a cursor: rows follow the cursor's order and filter,
// refresh when any cursor changes the table, and keep a current row in step.
#include "platform/dataset/DataSetModel.h"
#include "tests/dataset/DatasetTestData.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;

namespace {

// Each entry holds one contact's values separated by semicolons; as the tests below read them, the
// first value is ContactID, the fourth Surname and the last Country.
const QStringList kPeople = {u"1;Mr;John;Smith;27"_s, u"2;Ms;Anna;Adams;44"_s, u"3;Dr;Peter;Brown;27"_s};

TEST(DataSetModel, showsChosenColumnsWithCaptionsInCursorOrder)
{
    auto table = test::contactTable(kPeople);
    Cursor c(table);
    // Ordered by surname the rows read Adams, Brown, Smith, so row 0 shows Adams and row 2 is
    // Smith, whose Country is 27.
    c.setIndexFieldNames(u"Surname"_s);
    // An empty caption leaves the header at the field name, as the check on column 1 shows.
    DataSetModel model(&c, {{u"Surname"_s, u"Last name"_s}, {u"Country"_s, {}}});
    // In Warning mode the tester reports a broken model contract as a warning and lets the test go
    // on.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), u"Last name"_s);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), u"Country"_s);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), u"Adams"_s);
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), u"27"_s);
    EXPECT_EQ(model.fieldName(1), u"Country"_s);

    // The filter keeps Smith and Brown, and the surname order still holds, so a filter set on the
    // cursor after the model was built must reach its rows.
    c.setFilter([](const RecordView& r) { return r.asString(u"Country"_s) == u"27"_s; });
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), u"Brown"_s);
}

TEST(DataSetModel, refreshesWhenAnotherCursorPosts)
{
    auto table = test::contactTable(kPeople);
    Cursor view(table);
    DataSetModel model(&view, {{u"Surname"_s, {}}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Counts resets: the model learns of other cursors' changes through the shared table, not
    // through its own cursor.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    Cursor writer(table);
    writer.append();
    writer.fieldByName(u"Surname"_s).setAsString(u"Carter"_s);
    // The view cursor has no index, so the appended Carter lands last, at row 3.
    writer.post();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), u"Carter"_s);
    // The writer still stands on Carter, so this removes him; together with the post that makes at
    // least two resets.
    writer.deleteRecord();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_GE(reset.count(), 2);
}

TEST(DataSetModel, currentRowFollowsTheCursorAndMovesIt)
{
    auto table = test::contactTable(kPeople);
    Cursor c(table);
    DataSetModel model(&c, {{u"Surname"_s, {}}});
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    EXPECT_EQ(model.currentRow(), 0);
    // Without an index the last record is row 2, announced once.
    c.last();
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 2);
    // Moving the model's current row moves the cursor; row 1 in record order is Anna Adams,
    // ContactID 2.
    model.setCurrentRow(1);
    EXPECT_EQ(c.fieldByName(u"ContactID"_s).asInteger(), 2);
    EXPECT_EQ(model.currentRow(), 1);

    // After a reset the row is announced again, so a view can select it.
    current.clear();
    Cursor other(table);
    other.last();
    // Deleting Brown resets the model; the cursor stays on Adams, and row 1 is announced again.
    other.deleteRecord();
    ASSERT_GE(current.count(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), 1);
}

// A large table reaches the views in steps: the first chunk at once, the
// current row whenever the cursor moves further down, and more on each
// fetchMore. A reset keeps the rows handed out.
TEST(DataSetModel, handsLargeTablesOutInChunks)
{
    // FirstChunk rows come at once, leaving two full chunks and ten rows for later fetches.
    const int count = DataSetModel::FirstChunk + 2 * DataSetModel::ChunkSize + 10;
    auto table = std::make_shared<Table>(QList<FieldDef> { FieldDef(u"N"_s, FieldType::Integer) });
    {
        Cursor writer(table);
        for (int n = 0; n < count; ++n) {
            writer.append();
            writer.field(0).setAsInteger(n);
            writer.post();
        }
    }
    Cursor c(table);
    // (No model tester here: it fetches all it can at every change.)
    DataSetModel model(&c, { { u"N"_s, {} } });
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(model.recordCount(), count);
    EXPECT_EQ(model.rowCount(), DataSetModel::FirstChunk);
    EXPECT_TRUE(model.canFetchMore({}));

    // The current row is there before it is announced.
    int announcedRows = -1;
    QObject::connect(&model, &DataSetModel::currentRowChanged, &model,
        [&](int row) { announcedRows = row < model.rowCount() ? model.rowCount() : -1; });
    // The slot above records the row count at the moment of the announcement, so the model must
    // have loaded rows down to this one before telling; since N was written in record order, row k
    // holds k.
    c.setRecNo(DataSetModel::FirstChunk + 100);
    EXPECT_GE(announcedRows, DataSetModel::FirstChunk + 100);
    EXPECT_EQ(model.data(model.index(DataSetModel::FirstChunk + 99, 0)).toInt(), DataSetModel::FirstChunk + 99);

    // A fetch adds one chunk past the rows handed out so far, which now reach FirstChunk + 100.
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), DataSetModel::FirstChunk + 100 + DataSetModel::ChunkSize);
    // No queued work may change the count afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), DataSetModel::FirstChunk + 100 + DataSetModel::ChunkSize);
    // A change elsewhere resets the model without taking rows back.
    Cursor writer(table);
    writer.last();
    writer.edit();
    writer.field(0).setAsInteger(-1);
    // The edit resets the model, yet rows already handed out stay handed out.
    writer.post();
    EXPECT_EQ(model.rowCount(), DataSetModel::FirstChunk + 100 + DataSetModel::ChunkSize);
    // The bound of ten fetches stops the loop if canFetchMore never turns false.
    for (int step = 0; step < 10 && model.canFetchMore({}); ++step)
        model.fetchMore({});
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.rowCount(), count);
    EXPECT_EQ(model.data(model.index(count - 1, 0)).toInt(), -1);
    // Every step told the views which rows came, and they add up.
    int told = DataSetModel::FirstChunk;
    for (const QList<QVariant>& step : inserted) {
        EXPECT_EQ(step.at(1).toInt(), told);
        told = step.at(2).toInt() + 1;
    }
    EXPECT_EQ(told, count);
}

TEST(DataSetModel, editableModelEditsThroughTheCursor)
{
    auto table = test::contactTable(kPeople);
    Cursor c(table);
    DataSetModel model(&c, {{u"Surname"_s, {}}});
    // A model is read-only until setEditable, so setData refuses.
    EXPECT_FALSE(model.setData(model.index(1, 0), u"Nope"_s));
    model.setEditable(true);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // setData moves the cursor to row 1 and opens an edit without posting it.
    ASSERT_TRUE(model.setData(model.index(1, 0), u"Abbott"_s));
    EXPECT_EQ(c.state(), DataSetState::Edit);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), u"Abbott"_s); // the edit buffer shows at once
    c.post();
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), u"Abbott"_s);
}

TEST(DataSetModel, displayTextOfBooleansAndDates)
{
    auto table = std::make_shared<Table>(
        QList<FieldDef>{{u"Paid"_s, FieldType::Boolean}, {u"DTSent"_s, FieldType::DateTime}});
    Cursor c(table);
    c.append();
    c.fieldByName(u"Paid"_s).setAsBoolean(true);
    c.fieldByName(u"DTSent"_s).setAsDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC));
    c.post();
    // No field is named Missing, so its column yields an invalid value.
    DataSetModel model(&c, {{u"Paid"_s, {}}, {u"DTSent"_s, {}}, {u"Missing"_s, {}}});
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), u"True"_s);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).toDateTime().date(), QDate(2024, 1, 2));
    // The display text must be non-empty; its format is not fixed here.
    EXPECT_FALSE(model.data(model.index(0, 1)).toString().isEmpty());
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid());
}

TEST(DataSetModel, cursorDeletedFirst_leavesAnEmptyModel)
{
    auto table = test::contactTable(kPeople);
    auto* c = new Cursor(table);
    DataSetModel model(c, {{u"Surname"_s, {}}});
    // The model must outlive its cursor and then show no rows.
    delete c;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

} // namespace
