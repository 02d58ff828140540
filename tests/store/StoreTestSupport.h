#pragma once
// Helpers of the data-store tests: program folders with data files in them.
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace corvane::test::store {

// Writes a table with these fields and rows (one QVariantList per row, in field order).
inline void writeTable(
    const QString& path, const QList<corvane::dataset::FieldDef>& fields, const QList<QVariantList>& rows)
{
    auto table = std::make_shared<corvane::dataset::Table>(fields);
    corvane::dataset::Cursor cursor(table);
    for (const QVariantList& row : rows) {
        cursor.append();
        for (int i = 0; i < row.size(); ++i) {
            if (row[i].isValid())
                cursor.field(i).setValue(row[i]);
        }
        cursor.post();
    }
    table->saveToFile(path);
}

// The table in a file, freshly loaded.
inline std::shared_ptr<corvane::dataset::Table> loadTable(const QString& path)
{
    auto table = std::make_shared<corvane::dataset::Table>();
    table->loadFromFile(path);
    return table;
}

// The values of one field of every record, in record order, as text.
inline QStringList columnValues(const std::shared_ptr<corvane::dataset::Table>& table, const QString& field)
{
    corvane::dataset::Cursor cursor(table);
    QStringList values;
    for (cursor.first(); !cursor.eof(); cursor.next())
        values.append(cursor.fieldByName(field).asString());
    return values;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Lets queued work (the data module's saves) run.
inline void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace corvane::test::store
