#pragma once
// Field definitions of the in-memory tables and the errors they raise.
#include "platform/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane::dataset {

// Logical type of a field. Text is held as Unicode whatever its encoding in a
// file; every other type keeps the exact bytes it was read with, so a table
// that is loaded and saved again writes its values back unchanged.
enum class FieldType : quint8 {
    String,      // text of at most `size` characters (8-bit or wide in a file, see DataPacket.h)
    WideString,  // text of at most `size` characters, always stored wide
    ShortInt,    // 8-bit signed integer
    SmallInt,    // 16-bit signed integer
    Integer,     // 32-bit signed integer
    LargeInt,    // 64-bit signed integer
    AutoInc,     // 32-bit signed integer, read-only, numbered by the writer of the file
    Byte,        // 8-bit unsigned integer
    Word,        // 16-bit unsigned integer
    LongWord,    // 32-bit unsigned integer
    LargeWord,   // 64-bit unsigned integer
    Boolean,
    Float,       // IEEE double
    Currency,    // IEEE double marked as money
    Single,      // IEEE single
    Extended,    // 80-bit x87 float: kept as bytes, read as a double
    BCD,         // packed decimal; `size` = precision, `decimals` = scale
    FMTBcd,      // the same, "formatted" BCD
    Date,
    Time,
    DateTime,
    SQLTimeStamp,       // year/month/day/hour/minute/second/milliseconds
    SQLTimeStampOffset, // the same plus a time-zone offset
    Memo,        // long 8-bit text
    WideMemo,    // long wide text
    Blob,        // any other long binary value; `subType` tells which ("Binary", "Graphics", ...)
    Bytes,       // fixed-length binary of `size` bytes
    VarBytes,    // binary of at most `size` bytes
    ADT,         // a structured column: holds no value, its `size` child columns follow it
};

// Calculated fields exist only on one cursor and are filled by its hook.
enum class FieldKind : quint8 { Data, Calculated };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    // String/WideString: width in characters (UTF-16 code units, as in the files);
    // Bytes/VarBytes: bytes; BCD/FMTBcd: precision; Memo/Blob: declared width or 0.
    int size = 0;
    int decimals = 0;  // scale of BCD/FMTBcd
    bool required = false;
    bool readOnly = false;
    QString subType;   // the file's SUBTYPE of blobs and special strings ("Graphics", "FixedChar"...)
    FieldKind kind = FieldKind::Data;

    FieldDef() = default;
    FieldDef(QString fieldName, FieldType fieldType, int fieldSize = 0)
        : name(std::move(fieldName))
        , type(fieldType)
        , size(fieldSize)
    {
    }
};

// True for the types whose values are text (String, WideString, Memo, WideMemo).
bool isTextType(FieldType type);
// True for the integer types (ShortInt ... LargeWord, AutoInc).
bool isIntegerType(FieldType type);
// Readable name of a type, for messages ("Integer", "String"...).
QString fieldTypeName(FieldType type);

// Every error of the dataset layer: closed or empty dataset, unknown field,
// bad value, wrong state. Loading and saving raise the subclasses below.
class DataSetError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// A file that cannot be read or is not a valid data packet (the message names the file).
class LoadError : public DataSetError
{
public:
    using DataSetError::DataSetError;
};

// A file that cannot be written (the message names the file; the old file is left intact).
class SaveError : public DataSetError
{
public:
    using DataSetError::DataSetError;
};

} // namespace corvane::dataset
