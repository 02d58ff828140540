#pragma once
// Conversions between the values users give, the canonical QVariant of each
// field type, and the bytes of fixed-size values in files and storage.
#include "platform/dataset/Field.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace corvane::dataset::detail {

struct Column;

// The canonical form of `value` for the field: QVariant() for NULL, int for
// integers up to 32 bits (qlonglong for LongWord and LargeInt, qulonglong for
// LargeWord), bool, double, QString for text and BCD, QDate, QTime, QDateTime
// (Qt::UTC holding the wall-clock value; Qt::OffsetFromUTC for
// SQLTimeStampOffset), QByteArray for binary. Text is cut to the field's
// width. Raises DataSetError naming the field when the value does not fit.
QVariant normalizeValue(const FieldDef& def, const QVariant& value);

// Text of a canonical value ("" for NULL).
QString displayText(const FieldDef& def, const QVariant& value);

// Cuts text to `width` UTF-16 code units without splitting a surrogate pair.
QString cutToWidth(const QString& text, int width);

// Fixed-size values of a column (elemSize bytes, little-endian).
QVariant decodeFixed(const Column& col, const char* bytes);
void encodeFixed(const Column& col, const QVariant& canonical, char* bytes);

// Day numbers of the files: 1 = 0001-01-01 (proleptic Gregorian).
qint64 dayNumber(QDate date);
QDate dateFromDayNumber(qint64 day);

// BCD values (18 bytes) to and from canonical decimal text; an empty string
// when the bytes are not a valid BCD.
QString decodeBcd(const char* bytes);
void encodeBcd(const QString& text, char* bytes);

// 80-bit x87 extended floats.
double decodeExtended(const char* bytes);
void encodeExtended(double value, char* bytes);

// Numeric reading of a fixed value, for comparisons.
struct FixedNumber
{
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
};
FixedNumber fixedNumber(const Column& col, const char* bytes);

} // namespace corvane::dataset::detail
