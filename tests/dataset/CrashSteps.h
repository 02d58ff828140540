#pragma once
// The work of the kill test: a fixed sequence of steps over a table with the
// fields ID (Integer), Payload (String 240) and Version (Integer). Step k
// inserts record k; every fifth step also changes record k-1, every seventh
// deletes record k-3. The table after steps 1..K is therefore known from K
// alone, which is the highest ID in it.
#include "platform/dataset/Cursor.h"

#include <QList>
#include <QString>

#include <map>

namespace corvane::dataset::test {

inline QList<FieldDef> crashFields()
{
    return { FieldDef(QStringLiteral("ID"), FieldType::Integer),
        FieldDef(QStringLiteral("Payload"), FieldType::String, 240),
        FieldDef(QStringLiteral("Version"), FieldType::Integer) };
}

inline QString crashPayload(int id)
{
    return QStringLiteral("record %1 ").arg(id).repeated(1 + id % 17).left(240);
}

// Applies step `k` through a cursor ordered by ID.
inline void applyCrashStep(Cursor& c, int k)
{
    c.append();
    c.fieldByName(QStringLiteral("ID")).setAsInteger(k);
    c.fieldByName(QStringLiteral("Payload")).setAsString(crashPayload(k));
    c.fieldByName(QStringLiteral("Version")).setAsInteger(0);
    c.post();
    if (k % 5 == 0 && c.findKey({ k - 1 })) {
        c.edit();
        c.fieldByName(QStringLiteral("Version")).setAsInteger(k);
        c.post();
    }
    if (k % 7 == 0 && c.findKey({ k - 3 }))
        c.deleteRecord();
}

// ID -> Version after steps 1..k.
inline std::map<int, int> expectedAfterCrashSteps(int k)
{
    std::map<int, int> rows;
    for (int i = 1; i <= k; ++i) {
        rows[i] = 0;
        if (i % 5 == 0 && rows.count(i - 1))
            rows[i - 1] = i;
        if (i % 7 == 0)
            rows.erase(i - 3);
    }
    return rows;
}

} // namespace corvane::dataset::test
