// Locate and FindKey on one key field go through a hash the table keeps up to
// date: after any mix of inserts, key changes and deletes they find exactly
// the record a scan of the cursor's order finds (the first of equal keys),
// also through a filter or a range, and for text and NULL keys.
#include "platform/dataset/Cursor.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;

namespace {

// Position (1-based, in the cursor's order) of the first record whose field equals `value`; 0 for none.
int scanFor(Cursor& c, const QString& field, const QVariant& value)
{
    for (int row = 0; row < c.recordCount(); ++row) {
        const QVariant v = c.valueAt(row, c.fieldIndex(field));
        const bool equal = value.typeId() == QMetaType::QString
            ? (v.toString() == value.toString() || (value.toString().isEmpty() && !v.isValid()))
            : (!value.isValid() ? !v.isValid() : (v.isValid() && v.toLongLong() == value.toLongLong()));
        if (equal)
            return row + 1;
    }
    return 0;
}

TEST(KeyLookup, HashedLookupsAgreeWithAScanThroughEveryKindOfChange)
{
    auto table = std::make_shared<Table>(QList<FieldDef> { FieldDef(u"ID"_s, FieldType::Integer),
        FieldDef(u"Name"_s, FieldType::String, 12) });
    Cursor writer(table);
    Cursor byId(table);
    byId.setIndexFieldNames(u"ID"_s);
    Cursor filtered(table);
    filtered.setFilter([](const RecordView& r) { return r.asInteger(u"ID"_s) % 3 != 0; });
    Cursor ranged(table);
    ranged.setIndexFieldNames(u"ID"_s);
    ranged.setRange({ 20 }, { 60 });

    QRandomGenerator random(8);
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 25; ++i) {
            const int op = random.bounded(10);
            if (op < 5 || writer.isEmpty()) {
                writer.append();
                if (random.bounded(8) > 0) // some records have no ID
                    writer.fieldByName(u"ID"_s).setAsInteger(random.bounded(100));
                writer.fieldByName(u"Name"_s).setAsString(u"n%1"_s.arg(random.bounded(50)));
                writer.post();
            } else if (op < 8) {
                writer.setRecNo(1 + random.bounded(writer.recordCount()));
                writer.edit();
                writer.fieldByName(u"ID"_s).setAsInteger(random.bounded(100));
                if (random.bounded(2))
                    writer.fieldByName(u"Name"_s).clear();
                writer.post();
            } else {
                writer.setRecNo(1 + random.bounded(writer.recordCount()));
                writer.deleteRecord();
            }
        }
        for (int key = -1; key < 101; key += 3) {
            for (Cursor* c : { &writer, &byId, &filtered, &ranged }) {
                const int expected = scanFor(*c, u"ID"_s, key);
                c->first();
                EXPECT_EQ(c->locate(u"ID"_s, { key }), expected > 0) << round << " " << key;
                if (expected > 0)
                    EXPECT_EQ(c->recNo(), expected) << round << " " << key;
            }
            const int expected = scanFor(byId, u"ID"_s, key);
            EXPECT_EQ(byId.findKey({ key }), expected > 0);
            if (expected > 0)
                EXPECT_EQ(byId.recNo(), expected);
        }
        for (const QString& name : { u"n7"_s, u"n49"_s, u"absent"_s, QString() }) {
            const int expected = scanFor(writer, u"Name"_s, name);
            EXPECT_EQ(writer.locate(u"Name"_s, { name }), expected > 0) << name.toStdString();
            if (expected > 0)
                EXPECT_EQ(writer.recNo(), expected) << name.toStdString();
        }
        // A NULL key finds the first record without an ID.
        const int expectedNull = scanFor(writer, u"ID"_s, QVariant());
        EXPECT_EQ(writer.locate(u"ID"_s, { QVariant() }), expectedNull > 0);
        if (HasFailure())
            return;
    }

    // After the table is emptied and reloaded, the lookups start afresh.
    const QByteArray saved = table->saveToData();
    table->emptyDataSet();
    EXPECT_FALSE(writer.locate(u"ID"_s, { 5 }));
    table->loadFromData(saved, u"saved"_s);
    Cursor reloaded(table);
    const int expected = scanFor(reloaded, u"ID"_s, 5);
    EXPECT_EQ(reloaded.locate(u"ID"_s, { 5 }), expected > 0);
}

} // namespace
