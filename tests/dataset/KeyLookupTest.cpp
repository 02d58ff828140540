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
    auto table = std::make_shared<Table>(QList<FieldDef> {
        FieldDef(u"ID"_s, FieldType::Integer), FieldDef(u"Name"_s, FieldType::String, 12) });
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
                if (expected > 0) {
                    EXPECT_EQ(c->recNo(), expected) << round << " " << key;
                }
            }
            const int expected = scanFor(byId, u"ID"_s, key);
            EXPECT_EQ(byId.findKey({ key }), expected > 0);
            if (expected > 0) {
                EXPECT_EQ(byId.recNo(), expected);
            }
            // A value past the index fields is passed over.
            EXPECT_EQ(byId.findKey({ key, u"past the index"_s }), expected > 0);
        }
        for (const QString& name : { u"n7"_s, u"n49"_s, u"absent"_s, QString() }) {
            const int expected = scanFor(writer, u"Name"_s, name);
            EXPECT_EQ(writer.locate(u"Name"_s, { name }), expected > 0) << name.toStdString();
            if (expected > 0) {
                EXPECT_EQ(writer.recNo(), expected) << name.toStdString();
            }
        }
        // A NULL key finds the first record without an ID.
        const int expectedNull = scanFor(writer, u"ID"_s, QVariant());
        EXPECT_EQ(writer.locate(u"ID"_s, { QVariant() }), expectedNull > 0);
        EXPECT_EQ(byId.findKey({ QVariant() }), expectedNull > 0);
        EXPECT_FALSE(byId.findKey({ u"not a number"_s }));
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

// Ordering by one field sorts through a prefix of each value; the order must
// be the one the full comparison gives: NULL and empty text first, text by
// UTF-8 bytes (shorter first when one begins the other; ignoring case, by the
// folded text), numbers by value, equal values in record order.
TEST(KeyLookup, OrderByOneFieldMatchesAReferenceSort)
{
    auto table = std::make_shared<Table>(QList<FieldDef> { FieldDef(u"T"_s, FieldType::String, 20),
        FieldDef(u"I"_s, FieldType::Integer), FieldDef(u"F"_s, FieldType::Float) });
    const QStringList texts = { u"van der Merwe"_s, u"van der Berg"_s, u"Smith"_s, u"Smit"_s, u"Smith"_s,
        u"abcdefgh"_s, u"abcdefghi"_s, u"abcdefg"_s, u"Ångström"_s, u"Øster"_s, u"王"_s,
        QString(u'\0') + u"x"_s, u"Smit"_s + QChar(u'\0'), QString(), u"Zoë"_s, u"SMITH"_s, u"ångström"_s,
        u"øSTER"_s, u"Van Der Merwe"_s, u"ABCDEFGH"_s, u"abcdefgH"_s, u"ZOË"_s, u"Éa"_s, u"éB"_s,
        u"abcdefghijklmnop"_s, u"abcdefghijklmnopq"_s, u"ABCDEFGHIJKLMNOPQR"_s, u"abcdefghijklmnoÅ"_s,
        u"Surname000001"_s, u"surname000002"_s, u"SURNAME000001"_s };
    QRandomGenerator random(3);
    Cursor c(table);
    struct Row
    {
        QVariant t;
        QVariant i;
        QVariant f;
        int n;
    };
    std::vector<Row> rows;
    for (int n = 0; n < 400; ++n) {
        Row r { QVariant(), QVariant(), QVariant(), n };
        c.append();
        if (random.bounded(10) > 0) {
            const QString t = texts[random.bounded(int(texts.size()))];
            c.field(0).setAsString(t);
            if (!t.isEmpty())
                r.t = t;
        }
        if (random.bounded(10) > 0) {
            r.i = random.bounded(-5, 5) * 1000000;
            c.field(1).setValue(r.i);
        }
        if (random.bounded(10) > 0) {
            r.f = double(random.bounded(-3, 3)) / 2;
            c.field(2).setValue(r.f);
        }
        c.post();
        rows.push_back(r);
    }
    const auto check = [&](const QString& field, int column, auto less, bool caseInsensitive = false) {
        std::vector<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), less);
        Cursor ordered(table);
        ordered.setIndexFieldNames(field, caseInsensitive);
        QStringList want;
        for (const Row& r : expected)
            want.append(QString::number(r.n));
        QStringList got;
        for (int row = 0; row < ordered.recordCount(); ++row) {
            // Each record's number is its position in record order.
            ordered.setRecNo(row + 1);
            Cursor plain(table);
            Bookmark b = ordered.bookmark();
            ASSERT_TRUE(plain.gotoBookmark(b));
            got.append(QString::number(plain.recNo() - 1));
        }
        EXPECT_EQ(got, want) << field.toStdString();
        (void)column;
    };
    check(u"T"_s, 0, [](const Row& a, const Row& b) {
        if (!a.t.isValid() || !b.t.isValid())
            return !a.t.isValid() && b.t.isValid();
        return a.t.toString().toUtf8() < b.t.toString().toUtf8();
    });
    // Ignoring case: by the case-folded code points.
    check(
        u"T"_s, 0,
        [](const Row& a, const Row& b) {
            if (!a.t.isValid() || !b.t.isValid())
                return !a.t.isValid() && b.t.isValid();
            return a.t.toString().toCaseFolded().toUtf8() < b.t.toString().toCaseFolded().toUtf8();
        },
        true);
    check(u"I"_s, 1, [](const Row& a, const Row& b) {
        if (!a.i.isValid() || !b.i.isValid())
            return !a.i.isValid() && b.i.isValid();
        return a.i.toInt() < b.i.toInt();
    });
    check(u"F"_s, 2, [](const Row& a, const Row& b) {
        if (!a.f.isValid() || !b.f.isValid())
            return !a.f.isValid() && b.f.isValid();
        return a.f.toDouble() < b.f.toDouble();
    });
}

// Records that already stand in key order are taken as they are, without a
// sort; a table that is only nearly in order (one pair out of place, at the
// start, in the middle or at the very end, a NULL after a value, equal keys
// in the wrong record order) is still sorted. Either way the order is the one
// a reference sort gives.
TEST(KeyLookup, RecordsAlreadyInOrderGiveTheOrderOfASort)
{
    struct Case
    {
        const char* name;
        QVariantList ids;   // Integer field, in record order (invalid: NULL)
        QStringList names;  // text field ordered without case; empty: NULL
    };
    const QVariant null;
    const std::vector<Case> cases = {
        { "in order", { null, null, 1, 2, 2, 3, 40, 41 }, { {}, u"adams"_s, u"Baker"_s, u"baker"_s, u"Clark"_s } },
        { "last pair swapped", { 1, 2, 3, 4, 6, 5 }, { u"a"_s, u"b"_s, u"c"_s, u"e"_s, u"D"_s } },
        { "first pair swapped", { 2, 1, 3, 4 }, { u"B"_s, u"a"_s, u"c"_s } },
        { "NULL after a value", { 1, 2, null, 3 }, { u"a"_s, {}, u"b"_s } },
        { "descending", { 5, 4, 3, 2, 1 }, { u"e"_s, u"D"_s, u"c"_s, u"B"_s, u"a"_s } },
        { "negative numbers", { -3, -2, -2, 0, 7 }, { u"a"_s } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto table = std::make_shared<Table>(
            QList<FieldDef> { FieldDef(u"ID"_s, FieldType::Integer), FieldDef(u"Name"_s, FieldType::String, 20) });
        const qsizetype count = std::max(k.ids.size(), k.names.size());
        {
            Cursor writer(table);
            for (qsizetype n = 0; n < count; ++n) {
                writer.append();
                if (n < k.ids.size() && k.ids[n].isValid())
                    writer.field(0).setValue(k.ids[n]);
                if (n < k.names.size() && !k.names[n].isEmpty())
                    writer.field(1).setAsString(k.names[n]);
                writer.post();
            }
        }
        // The expected order: record numbers sorted stably by the key, NULL first.
        const auto expected = [&](auto key) {
            std::vector<int> order(size_t(count), 0);
            for (int n = 0; n < int(count); ++n)
                order[size_t(n)] = n;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
            return order;
        };
        const auto actual = [&](const QString& field, bool caseInsensitive) {
            Cursor ordered(table);
            ordered.setIndexFieldNames(field, caseInsensitive);
            std::vector<int> order;
            for (ordered.first(); !ordered.eof(); ordered.next()) {
                Cursor plain(table);
                EXPECT_TRUE(plain.gotoBookmark(ordered.bookmark()));
                order.push_back(plain.recNo() - 1);
            }
            return order;
        };
        EXPECT_EQ(actual(u"ID"_s, false), expected([&](int n) {
            const QVariant v = n < k.ids.size() ? k.ids[n] : QVariant();
            return std::pair(v.isValid() ? 1 : 0, v.isValid() ? v.toInt() : 0);
        }));
        EXPECT_EQ(actual(u"Name"_s, true), expected([&](int n) {
            const QString v = n < k.names.size() ? k.names[n] : QString();
            return std::pair(v.isEmpty() ? 0 : 1, v.toCaseFolded());
        }));
    }
}

} // namespace

// An edit that writes only fields outside an index leaves the record where it
// is in that index; one that writes a key field (to the same or another
// value) puts it where its new key belongs. Every ordered cursor keeps the
// order a fresh sort of the records gives, and key lookups keep finding the
// first record of a key, through a long mix of such edits.
TEST(KeyLookup, EditsOfKeyAndOtherFieldsKeepEveryOrderAndLookup)
{
    auto table = std::make_shared<Table>(QList<FieldDef> { FieldDef(u"N"_s, FieldType::Integer),
        FieldDef(u"ID"_s, FieldType::Integer), FieldDef(u"Name"_s, FieldType::String, 12),
        FieldDef(u"Status"_s, FieldType::String, 3) });
    Cursor writer(table);
    for (int n = 0; n < 300; ++n) {
        writer.append();
        writer.fieldByName(u"N"_s).setAsInteger(n);
        writer.fieldByName(u"ID"_s).setAsInteger(n % 97);
        writer.fieldByName(u"Name"_s).setAsString(n % 5 ? u"Name%1"_s.arg(n % 31) : u"name%1"_s.arg(n % 31));
        writer.fieldByName(u"Status"_s).setAsString(u"001"_s);
        writer.post();
    }
    Cursor byId(table);
    byId.setIndexFieldNames(u"ID"_s);
    Cursor byName(table);
    byName.setIndexFieldNames(u"Name"_s, true);
    Cursor byIdName(table);
    byIdName.setIndexFieldNames(u"ID;Name"_s);
    Cursor byStatus(table);
    byStatus.setIndexFieldNames(u"Status"_s);

    struct Row
    {
        int n;
        int id;
        QString name;
        QString status;
    };
    const auto rowsInRecordOrder = [&] {
        std::vector<Row> rows;
        for (int row = 0; row < writer.recordCount(); ++row) {
            rows.push_back({ writer.valueAt(row, 0).toInt(), writer.valueAt(row, 1).toInt(),
                             writer.valueAt(row, 2).toString(), writer.valueAt(row, 3).toString() });
        }
        return rows;
    };
    const auto order = [](Cursor& c) {
        std::vector<int> ns;
        for (int row = 0; row < c.recordCount(); ++row)
            ns.push_back(c.valueAt(row, 0).toInt());
        return ns;
    };
    const auto expectOrder = [&](Cursor& c, auto less, const char* what, int round) {
        std::vector<Row> rows = rowsInRecordOrder();
        std::stable_sort(rows.begin(), rows.end(), less);
        std::vector<int> want;
        for (const Row& r : rows)
            want.push_back(r.n);
        EXPECT_EQ(order(c), want) << what << " after round " << round;
    };

    QRandomGenerator random(11);
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 40; ++i) {
            writer.setRecNo(1 + random.bounded(writer.recordCount()));
            writer.edit();
            switch (random.bounded(5)) {
            case 0: // a status update: no index over the other keys is touched
            case 1:
                writer.fieldByName(u"Status"_s).setAsString(u"00%1"_s.arg(random.bounded(5)));
                break;
            case 2: // a key field written with the value it has
                writer.fieldByName(u"ID"_s).setAsInteger(writer.fieldByName(u"ID"_s).asInteger());
                break;
            case 3:
                writer.fieldByName(u"ID"_s).setAsInteger(random.bounded(97));
                break;
            default:
                writer.fieldByName(u"Name"_s).setAsString(
                    random.bounded(2) ? u"NAME%1"_s.arg(random.bounded(31)) : u"name%1"_s.arg(random.bounded(31)));
                break;
            }
            writer.post();
        }
        expectOrder(byId, [](const Row& a, const Row& b) { return a.id < b.id; }, "ID", round);
        expectOrder(byName,
                    [](const Row& a, const Row& b) {
                        return a.name.toUtf8().toLower() < b.name.toUtf8().toLower();
                    },
                    "Name", round);
        expectOrder(byIdName,
                    [](const Row& a, const Row& b) {
                        return a.id != b.id ? a.id < b.id : a.name.toUtf8() < b.name.toUtf8();
                    },
                    "ID;Name", round);
        expectOrder(byStatus, [](const Row& a, const Row& b) { return a.status < b.status; }, "Status", round);
        for (int key = 0; key < 97; key += 7) {
            const int expected = scanFor(byId, u"ID"_s, key);
            EXPECT_EQ(byId.findKey({ key }), expected > 0) << round << " " << key;
            if (expected > 0) {
                EXPECT_EQ(byId.recNo(), expected) << round << " " << key;
            }
            writer.first();
            const int expectedPlain = scanFor(writer, u"ID"_s, key);
            EXPECT_EQ(writer.locate(u"ID"_s, { key }), expectedPlain > 0) << round << " " << key;
            if (expectedPlain > 0) {
                EXPECT_EQ(writer.recNo(), expectedPlain) << round << " " << key;
            }
        }
        if (HasFailure())
            return;
    }
}

// A table keeps an order for a while after its last cursor has gone, so that
// a window opened again need not sort anew; whatever changed in between (a
// few edits, or so many that the order was let go), a new cursor sees the
// order a fresh sort gives.
TEST(KeyLookup, AnOrderKeptWithoutCursorsFollowsEveryChange)
{
    auto table = std::make_shared<Table>(QList<FieldDef> { FieldDef(u"N"_s, FieldType::Integer),
        FieldDef(u"Name"_s, FieldType::String, 12), FieldDef(u"Note"_s, FieldType::String, 12) });
    Cursor writer(table);
    int next = 0;
    QRandomGenerator random(5);
    const auto addOne = [&] {
        writer.append();
        writer.fieldByName(u"N"_s).setAsInteger(next++);
        writer.fieldByName(u"Name"_s).setAsString(u"Name%1"_s.arg(random.bounded(40)));
        writer.post();
    };
    for (int i = 0; i < 200; ++i)
        addOne();
    const auto expectSorted = [&](int changes) {
        std::vector<std::pair<QString, int>> rows; // (lower-case name, N) in record order
        for (int row = 0; row < writer.recordCount(); ++row)
            rows.emplace_back(writer.valueAt(row, 1).toString().toLower(), writer.valueAt(row, 0).toInt());
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Cursor ordered(table);
        ordered.setIndexFieldNames(u"Name"_s, true);
        ASSERT_EQ(ordered.recordCount(), int(rows.size()));
        for (int row = 0; row < ordered.recordCount(); ++row)
            ASSERT_EQ(ordered.valueAt(row, 0).toInt(), rows[size_t(row)].second) << changes << " changes, row " << row;
    };
    expectSorted(0);
    for (const int changes : { 0, 1, 5, 40, 300 }) {
        for (int i = 0; i < changes; ++i) {
            switch (random.bounded(4)) {
            case 0: addOne(); break;
            case 1:
                writer.setRecNo(1 + random.bounded(writer.recordCount()));
                writer.deleteRecord();
                break;
            case 2:
                writer.setRecNo(1 + random.bounded(writer.recordCount()));
                writer.edit();
                writer.fieldByName(u"Name"_s).setAsString(u"name%1"_s.arg(random.bounded(40)));
                writer.post();
                break;
            default:
                writer.setRecNo(1 + random.bounded(writer.recordCount()));
                writer.edit();
                writer.fieldByName(u"Note"_s).setAsString(u"n%1"_s.arg(i));
                writer.post();
                break;
            }
        }
        expectSorted(changes);
        if (HasFailure())
            return;
    }
}

// Repeated nearest-key searches halve a vector of text prefixes made once
// enough of them have run; they must land where a count of the smaller keys
// says, with or without case, for names that share their first 8 bytes, for
// other scripts, and after inserts, deletes and edits that move a record or
// leave it in place with another value.
TEST(KeyLookup, NearestKeySearchesAgreeWithACountOfSmallerKeys)
{
    auto table = std::make_shared<Table>(QList<FieldDef> { FieldDef(u"Name"_s, FieldType::String, 24) });
    Cursor writer(table);
    Cursor exact(table);
    exact.setIndexFieldNames(u"Name"_s);
    Cursor folded(table);
    folded.setIndexFieldNames(u"Name"_s, true);
    const QStringList stems = { u"Numbered"_s, u"numbered"_s, u"Smith"_s, u"smith"_s, u"Ärger"_s, u"ärger"_s,
        u"Zoë"_s, u"O'Brien"_s, u"Élise"_s, QString() };
    QRandomGenerator random(19);
    auto name = [&] {
        const QString stem = stems[random.bounded(stems.size())];
        return stem.isEmpty() || random.bounded(3) == 0 ? stem : stem + QString::number(random.bounded(30));
    };
    auto add = [&] {
        writer.append();
        if (random.bounded(10) > 0) // some records have no name
            writer.fieldByName(u"Name"_s).setAsString(name());
        writer.post();
    };
    for (int i = 0; i < 300; ++i)
        add();
    auto smaller = [](const QString& value, const QString& key, bool ignoreCase) {
        if (value.isEmpty())
            return true;
        return ignoreCase ? value.toCaseFolded().toUtf8() < key.toCaseFolded().toUtf8() : value.toUtf8() < key.toUtf8();
    };
    for (int round = 0; round < 7; ++round) {
        for (int search = 0; search < 200; ++search) {
            // A beginning of a name, or a name with the letter the edits below add.
            QString key = name();
            if (key.isEmpty())
                key = u"N"_s;
            key = random.bounded(2) ? key.left(1 + random.bounded(int(key.size()))) : key + u'a';
            for (Cursor* c : { &exact, &folded }) {
                const bool ignoreCase = c == &folded;
                int before = 0;
                for (int row = 0; row < c->recordCount(); ++row)
                    before += smaller(c->valueAt(row, 0).toString(), key, ignoreCase) ? 1 : 0;
                c->findNearest({ key });
                EXPECT_EQ(c->recNo(), std::min(before, c->recordCount() - 1) + 1)
                    << round << " " << key.toStdString() << (ignoreCase ? " ignoring case" : "");
            }
        }
        if (HasFailure())
            return;
        const int op = round % 3; // one kind of change a round
        for (int i = 0; i < 20; ++i) {
            writer.setRecNo(1 + random.bounded(writer.recordCount()));
            if (op == 0) {
                add();
            } else if (op == 1) {
                writer.deleteRecord();
            } else {
                // A letter added at the end often leaves the record where it is.
                writer.edit();
                const QString old = writer.fieldByName(u"Name"_s).asString();
                writer.fieldByName(u"Name"_s).setAsString(old.isEmpty() ? name() : old + u'a');
                writer.post();
            }
        }
    }
}

TEST(KeyLookup, NearestKeySearchSeesAValueChangedInPlace)
{
    auto table = std::make_shared<Table>(QList<FieldDef> { FieldDef(u"Name"_s, FieldType::String, 24) });
    Cursor c(table);
    for (const QString& name : { u"Alpha"_s, u"Bravo"_s, u"Charlie"_s }) {
        c.append();
        c.fieldByName(u"Name"_s).setAsString(name);
        c.post();
    }
    c.setIndexFieldNames(u"Name"_s);
    for (int i = 0; i < 100; ++i) // enough searches for the prefixes to be made
        c.findNearest({ u"B"_s });
    c.setRecNo(2);
    c.edit();
    c.fieldByName(u"Name"_s).setAsString(u"Bravox"_s); // still between Alpha and Charlie
    c.post();
    for (int i = 0; i < 100; ++i) {
        c.findNearest({ u"Bravox"_s });
        ASSERT_EQ(c.recNo(), 2) << i;
    }
}
