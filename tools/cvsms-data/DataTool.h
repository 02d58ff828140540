#pragma once
// cvsms-data: looks into and makes the client's dataset files.
//
//   cvsms-data show FILE [--csv | --json]   the fields and records of a .cds file
//   cvsms-data fields FILE                  the field definitions of a .cds file
//   cvsms-data create-tables FOLDER         the empty required tables, where missing
//   cvsms-data import-csv CSV TABLE [options]
//                                           a table from comma-separated text
//
// The commands are functions here so that the tests drive them without a process.
#include "platform/Exception.h"
#include "platform/dataset/Field.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace corvane::dataset {
class Table;
}

namespace corvane::datatool {

// Wrong use of the tool or bad input (the message says what and where).
class EToolError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// The fields and records as CSV: a header line of field names, then one line
// per record in the table's order. NULL is an empty field; binary values are base64.
QString tableToCsv(const corvane::dataset::Table& table);
// {"fields":[{"name","type","size"}...],"rows":[{name: value}...]}: numbers and
// booleans as JSON values, NULL as null, dates and times as ISO 8601 text,
// binary values as base64 text.
QByteArray tableToJson(const corvane::dataset::Table& table);
// One line per field: name, type and size, as CSV with a header line.
QString fieldsToCsv(const corvane::dataset::Table& table);

// Field definitions from "Name:Type[:Size],..." (types: String, WideString,
// Memo, Integer, SmallInt, LargeInt, Float, Currency, Boolean, Date, Time,
// DateTime). String fields need a size.
QList<corvane::dataset::FieldDef> parseFieldList(const QString& list);

struct ImportOptions
{
    QString layout; // a known table ("Contact", "Contact.cds"...) whose fields to use
    QString fieldList; // explicit fields (parseFieldList); wins over layout
    bool append = false; // add the rows to an existing table (its fields are used)
    bool replace = false; // overwrite an existing table
    bool truncate = false; // cut text longer than its field instead of refusing it
};

// Reads CSV text whose first record names the columns (field names, any order,
// letter case ignored) and writes the table. The fields come from, in this
// order: the existing table (append), fieldList, layout, the table's own file
// name when it is a known data file, else one String field per column as wide
// as its longest value. A known table's identity column may be left out: the
// records are then numbered from the highest identity + 1. Every error (bad
// CSV, unknown column, wrong number of values, a value that does not fit, a
// repeated identity) is raised as EToolError naming the line, before anything
// is written; the table file is written atomically. Returns the records added.
int importCsv(const QString& csvPath, const QString& tablePath, const ImportOptions& options);

// Runs the tool with its arguments (without the program name). Output goes to
// `out`, messages to `err`. Returns the exit status: 0 done, 1 failed, 2 wrong usage.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace corvane::datatool
