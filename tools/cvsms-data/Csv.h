#pragma once
// Comma-separated text as the data tool reads and writes it: one record per
// line, fields separated by commas, a field that holds a comma, a quote or a
// line break enclosed in double quotes with inner quotes doubled.
#include "platform/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane::datatool {

class ECsvError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

struct CsvRecord
{
    int line = 0; // line of the text where the record starts, from 1
    QStringList fields;
};

// Splits text into records. A leading byte-order mark is dropped, "\r\n" and
// "\n" both end a record, and a final line break adds no empty record. A blank
// line gives a record with one empty field; callers decide whether to skip it.
// Raises ECsvError for a quote that is never closed or text directly after a
// closing quote.
QList<CsvRecord> parseCsv(const QString& text);

// One field, quoted when it has to be.
QString csvField(const QString& value);
// One record with its fields joined by commas (no line break).
QString csvRecord(const QStringList& fields);

} // namespace corvane::datatool
