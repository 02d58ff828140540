/*
 * Classifies field types for the dataset layer: two predicates group the text types and the
 * integer types, and a third gives each type the readable name used in messages. Each predicate
 * tests membership against a fixed list, so a type added to FieldType answers false in both until
 * it is listed here.
 */
#include "platform/dataset/Field.h"

using namespace Qt::StringLiterals;

namespace corvane::dataset {

bool isTextType(FieldType type)
{
    // Only these four types hold Unicode text; Blob, Bytes and VarBytes are binary and answer
    // false.
    return type == FieldType::String || type == FieldType::WideString || type == FieldType::Memo
           || type == FieldType::WideMemo;
}

bool isIntegerType(FieldType type)
{
    // AutoInc counts as an integer along with the signed and unsigned widths; Boolean does not.
    switch (type) {
    case FieldType::ShortInt:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
    case FieldType::Byte:
    case FieldType::Word:
    case FieldType::LongWord:
    case FieldType::LargeWord: return true;
    default: return false;
    }
}

QString fieldTypeName(FieldType type)
{
    // Each enumerator has a case that returns, so the fallback below is reached only for a value
    // outside the enumeration, such as one cast from a number.
    switch (type) {
    case FieldType::String: return u"String"_s;
    case FieldType::WideString: return u"WideString"_s;
    case FieldType::ShortInt: return u"ShortInt"_s;
    case FieldType::SmallInt: return u"SmallInt"_s;
    case FieldType::Integer: return u"Integer"_s;
    case FieldType::LargeInt: return u"LargeInt"_s;
    case FieldType::AutoInc: return u"AutoInc"_s;
    case FieldType::Byte: return u"Byte"_s;
    case FieldType::Word: return u"Word"_s;
    case FieldType::LongWord: return u"LongWord"_s;
    case FieldType::LargeWord: return u"LargeWord"_s;
    case FieldType::Boolean: return u"Boolean"_s;
    case FieldType::Float: return u"Float"_s;
    case FieldType::Currency: return u"Currency"_s;
    case FieldType::Single: return u"Single"_s;
    case FieldType::Extended: return u"Extended"_s;
    case FieldType::BCD: return u"BCD"_s;
    case FieldType::FMTBcd: return u"FMTBcd"_s;
    case FieldType::Date: return u"Date"_s;
    case FieldType::Time: return u"Time"_s;
    case FieldType::DateTime: return u"DateTime"_s;
    case FieldType::SQLTimeStamp: return u"SQLTimeStamp"_s;
    case FieldType::SQLTimeStampOffset: return u"SQLTimeStampOffset"_s;
    case FieldType::Memo: return u"Memo"_s;
    case FieldType::WideMemo: return u"WideMemo"_s;
    case FieldType::Blob: return u"Blob"_s;
    case FieldType::Bytes: return u"Bytes"_s;
    case FieldType::VarBytes: return u"VarBytes"_s;
    case FieldType::ADT: return u"ADT"_s;
    }
    return u"Unknown"_s;
}

} // namespace corvane::dataset
