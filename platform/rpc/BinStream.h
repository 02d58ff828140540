#pragma once
// The value encodings of the binary message format: a writer that appends
// values back to back and a reader that takes them off in the same order.
// Values carry no names and no tags; both sides must agree on the order.
//
// Every number is little-endian. Strings are an Int32 byte count and the bytes;
// complex types and arrays start with a presence flag (01 present, 00 nil).
#include "platform/rpc/WireText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace corvane::rpc {

// ---- GUIDs in the Windows in-memory layout ------------------------------------------
// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0} <-> 3C 2D 1E 0F 5A 4B 78 69 87 96 A5 B4 C3 D2 E1 F0
QByteArray guidToWire(const QUuid& guid);
// bytes must hold at least 16 bytes; the first 16 are used.
QUuid guidFromWire(QByteArrayView bytes);

// ---- Date-time values ---------------------------------------------------------------
// The platform's date-time is a double: days since 1899-12-30 00:00, the fraction
// being the time of day (before that date the integer part counts back and the
// fraction still counts forward). There is no time zone on the wire: the value
// is the wall-clock reading of whatever zone the contract says (UTC here).
//
// Encodes the date and time of day of dt as they read, ignoring its zone.
double dateTimeToWire(const QDateTime& dt);
// Decodes to the nearest millisecond; the result is marked Qt::UTC and
// holds the wall-clock reading of the wire. Throws MessageFormatError for a value
// that is not finite or lies outside the years 1 to 9999.
QDateTime dateTimeFromWire(double value);

// ---- Field order of complex types ---------------------------------------------------
// The platform writes the fields of a complex type sorted by name: both names
// upper-cased, compared by code point, a name that is the beginning of another
// first. So the sort ignores letter case, '_' sorts after the letters and
// "Item10" before "Item2".
bool fieldNameLess(QStringView a, QStringView b);
QStringList sortedFieldNames(QStringList names);

// ---- Writer --------------------------------------------------------------------------
class BinWriter
{
public:
    explicit BinWriter(WireCodePage codePage = WireCodePage::Utf8);

    WireCodePage codePage() const noexcept { return m_codePage; }

    void writeInteger(qint32 value);
    void writeInt64(qint64 value);
    void writeDouble(double value);
    // 4 bytes: 1 for true, 0 for false.
    void writeBoolean(bool value);
    // The platform's date-time double (see dateTimeToWire).
    void writeDateTime(const QDateTime& value);
    void writeDateTimeValue(double value);
    // 8-bit string in the writer's code page: Int32 byte count, then the bytes.
    void writeString(QStringView value);
    // The same layout, always UTF-8.
    void writeUtf8String(QStringView value);
    // Int32 count of UTF-16 code units, then UTF-16LE.
    void writeWideString(QStringView value);
    // Int32 byte count, then the bytes as given (names of interfaces, messages, classes).
    void writeAnsiBytes(QByteArrayView bytes);
    void writeGuid(const QUuid& value);
    // Presence flag; for a present value an Int32 length and the bytes.
    void writeBinary(const QByteArray* value);

    // A present complex type: flag 01 and its class name. The caller then writes
    // the fields in sorted order (see sortedFieldNames).
    void writeStructBegin(QStringView className);
    // A nil complex type, array or binary: the single byte 00.
    void writeNil();
    // A present array: flag 01 and the element count. The caller then writes the
    // elements in index order; complex elements carry their own presence flag.
    void writeArrayBegin(qint32 count);

    void writeRaw(QByteArrayView bytes);

    const QByteArray& data() const noexcept { return m_data; }
    QByteArray takeData();
    qsizetype size() const noexcept { return m_data.size(); }
    void reserve(qsizetype bytes) { m_data.reserve(bytes); }

private:
    QByteArray m_data;
    WireCodePage m_codePage;
};

// ---- Reader --------------------------------------------------------------------------
// Reads values in order from a byte range that must outlive the reader. Never
// reads past the end: a value that does not fit, a negative length, or a count
// that the remaining bytes cannot hold raises MessageFormatError.
class BinReader
{
public:
    explicit BinReader(QByteArrayView data, WireCodePage codePage = WireCodePage::Utf8);
    // The reader only views its data: a temporary would be gone before the first read.
    BinReader(QByteArray&& data, WireCodePage codePage = WireCodePage::Utf8) = delete;

    WireCodePage codePage() const noexcept { return m_codePage; }

    // Caps what the values read may take once decoded: each string, name or
    // binary counts its decoded size, each array element a fixed 32 bytes. A
    // value that would go over the budget raises MessageFormatError before it
    // is made. Negative: no cap (the default).
    void setDecodeBudget(qsizetype bytes) noexcept { m_budget = bytes; }
    qsizetype decodeBudget() const noexcept { return m_budget; }

    qint32 readInteger();
    qint64 readInt64();
    double readDouble();
    // Any non-zero value is true.
    bool readBoolean();
    QDateTime readDateTime();
    double readDateTimeValue();
    QString readString();
    QString readUtf8String();
    QString readWideString();
    QByteArray readAnsiBytes();
    QUuid readGuid();
    // nullopt for nil.
    std::optional<QByteArray> readBinary();

    // The presence flag and class name of a complex type: nullopt for nil, else
    // the class name the sender wrote (the caller then reads the fields).
    std::optional<QString> readStructBegin();
    // The presence flag and count of an array: nullopt for nil. minElementSize is
    // the least number of bytes one element takes on the wire (4 for Integer or
    // String, 1 for complex types); a count the remaining bytes cannot hold is an error.
    std::optional<qint32> readArrayBegin(qsizetype minElementSize);

    QByteArrayView readRaw(qsizetype count);

    qsizetype position() const noexcept { return m_pos; }
    qsizetype remaining() const noexcept { return m_data.size() - m_pos; }
    bool atEnd() const noexcept { return m_pos >= m_data.size(); }

private:
    const char* take(qsizetype count, const char* what);
    qint32 readLength(const char* what, qsizetype unitSize);
    bool readPresence(const char* what);
    void charge(qsizetype bytes, const char* what);

    QByteArrayView m_data;
    qsizetype m_budget = -1;
    qsizetype m_pos = 0;
    WireCodePage m_codePage;
};

} // namespace corvane::rpc
