/*
 * Encodes and decodes the values of the binary message format. Free functions give GUIDs and
 * date-times their wire forms and sort field names. BinWriter appends little-endian values to one
 * growing byte array, and BinReader walks a borrowed byte view with a cursor. Every read goes
 * through take(), which refuses to run past the end; reads with a length prefix also check that
 * length and charge an optional decode budget before copying anything. Writer and reader must go
 * through the value types in the same sequence, since nothing on the wire says which type comes
 * next.
 */
#include "platform/rpc/BinStream.h"

#include "platform/rpc/RpcErrors.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace corvane::rpc {

namespace {

// Milliseconds in one day: 24 × 60 × 60 × 1000.
constexpr qint64 kMsPerDay = 86400000;
// 1899-12-30, day 0 of the platform's date-time.
const QDate kEpoch(1899, 12, 30);
// Days of 0001-01-01 and 9999-12-31 relative to the epoch.
constexpr double kMinDay = -693593.0;
constexpr double kMaxDay = 2958466.0;

// Writes exactly sizeof(T) bytes, least significant first, whatever the host's byte order; a
// qint32 of 1 becomes 01 00 00 00.
template <class T>
void appendLittleEndian(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

// ---- GUIDs ---------------------------------------------------------------------------

QByteArray guidToWire(const QUuid& guid)
{
    QByteArray out;
    out.reserve(16);
    // data1 to data3 are numbers and are written little-endian; data4 is already a byte sequence
    // and goes out in order.
    appendLittleEndian<quint32>(out, guid.data1);
    appendLittleEndian<quint16>(out, guid.data2);
    appendLittleEndian<quint16>(out, guid.data3);
    out.append(reinterpret_cast<const char*>(guid.data4), 8);
    return out;
}

QUuid guidFromWire(QByteArrayView bytes)
{
    // Precondition only; readGuid always passes exactly the 16 bytes it took from the message.
    Q_ASSERT(bytes.size() >= 16);
    const char* p = bytes.data();
    uchar d4[8];
    std::memcpy(d4, p + 8, 8);
    return QUuid(qFromLittleEndian<quint32>(p), qFromLittleEndian<quint16>(p + 4), qFromLittleEndian<quint16>(p + 6),
                 d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
}

// ---- Date-time -----------------------------------------------------------------------

double dateTimeToWire(const QDateTime& dt)
{
    // Days from the epoch to the date, negative before it; for example, 1900-01-01 gives 2.
    const qint64 days = kEpoch.daysTo(dt.date());
    // The time of day as a share of 24 hours: 06:00 gives 21600000 / 86400000 = 0.25, so
    // 1900-01-01 06:00 encodes as 2.25 and 1899-12-29 06:00 as -1.25.
    const double fraction = static_cast<double>(dt.time().msecsSinceStartOfDay()) / static_cast<double>(kMsPerDay);
    // Before the epoch the integer part counts back while the fraction still
    // counts forward from midnight.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime dateTimeFromWire(double value)
{
    // NaN, infinities and values past the bounds are rejected here, before the double is cast to
    // qint64; the exact year limits are checked after decoding.
    if (!std::isfinite(value) || value <= kMinDay - 1.0 || value >= kMaxDay)
        throw MessageFormatError(u"The date-time value %1 is out of range."_s.arg(value, 0, 'g', 17));
    double whole = 0;
    // modf keeps the sign on the integer part, and the fraction is made positive because it counts
    // forward from midnight on both sides of the epoch: -1.25 gives day -1 plus 0.25 of a day.
    const double fraction = std::abs(std::modf(value, &whole));
    auto days = static_cast<qint64>(whole);
    // Rounding can reach a full day, e.g. 0.99999999999 of a day gives 86400000 ms, which is
    // carried into the next day below.
    qint64 ms = std::llround(fraction * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) {   // rounded up to the next midnight
        ms -= kMsPerDay;
        days += 1;
    }
    const QDate date = kEpoch.addDays(days);
    // The check on the decoded date itself is what holds the result to years 1 to 9999.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw MessageFormatError(u"The date-time value %1 is out of range."_s.arg(value, 0, 'g', 17));
    // The wall-clock reading is tagged UTC without any conversion.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

// ---- Field order ---------------------------------------------------------------------

bool fieldNameLess(QStringView a, QStringView b)
{
    // Upper-cased, then by UTF-16 code unit; a prefix compares less.
    return QString::compare(a.toString().toUpper(), b.toString().toUpper(), Qt::CaseSensitive) < 0;
}

// The list is taken by value and returned sorted; stable_sort keeps names that are equal once
// upper-cased, such as "id" and "ID", in their given order.
QStringList sortedFieldNames(QStringList names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return fieldNameLess(a, b); });
    return names;
}

// ---- Writer --------------------------------------------------------------------------

BinWriter::BinWriter(WireCodePage codePage)
    : m_codePage(codePage)
{
}

void BinWriter::writeInteger(qint32 value)
{
    appendLittleEndian<qint32>(m_data, value);
}

void BinWriter::writeInt64(qint64 value)
{
    appendLittleEndian<qint64>(m_data, value);
}

// The double's bits are copied through an integer, so its exact IEEE pattern, NaN payloads
// included, goes out little-endian.
void BinWriter::writeDouble(double value)
{
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian<quint64>(m_data, bits);
}

void BinWriter::writeBoolean(bool value)
{
    // True goes out as 01 00 00 00, false as four zero bytes.
    writeInteger(value ? 1 : 0);
}

void BinWriter::writeDateTime(const QDateTime& value)
{
    writeDouble(dateTimeToWire(value));
}

// Writes a double already in the platform's date-time form, unchanged.
void BinWriter::writeDateTimeValue(double value)
{
    writeDouble(value);
}

void BinWriter::writeString(QStringView value)
{
    // Reserve the count, append the text, then fill the count in.
    const qsizetype at = m_data.size();
    // A zero placeholder for the count: the byte length of the encoded text is known only after
    // appendWireText, and in a multi-byte code page it differs from value.size().
    writeInteger(0);
    appendWireText(m_data, value, m_codePage);
    // The placeholder is patched through its offset, not a pointer, because appending may have
    // reallocated m_data; for example, "é" in UTF-8 appends two bytes, so the count becomes 02 00
    // 00 00.
    qToLittleEndian<qint32>(static_cast<qint32>(m_data.size() - at - 4), m_data.data() + at);
}

void BinWriter::writeUtf8String(QStringView value)
{
    const QByteArray bytes = value.toUtf8();
    writeAnsiBytes(bytes);
}

void BinWriter::writeWideString(QStringView value)
{
    // The count is in UTF-16 code units, not characters: a character outside the BMP counts 2 and
    // takes 4 bytes.
    writeInteger(static_cast<qint32>(value.size()));
    m_data.reserve(m_data.size() + value.size() * 2);
    for (const QChar c : value)
        appendLittleEndian<quint16>(m_data, c.unicode());
}

void BinWriter::writeAnsiBytes(QByteArrayView bytes)
{
    writeInteger(static_cast<qint32>(bytes.size()));
    m_data.append(bytes);
}

void BinWriter::writeGuid(const QUuid& value)
{
    m_data.append(guidToWire(value));
}

void BinWriter::writeBinary(const QByteArray* value)
{
    // A null pointer means nil, the single byte 00; a present but empty array is written as 01 and
    // then a zero count.
    if (!value) {
        writeNil();
        return;
    }
    m_data.append('\x01');
    writeAnsiBytes(*value);
}

void BinWriter::writeStructBegin(QStringView className)
{
    m_data.append('\x01');
    // toLatin1 turns any character outside Latin-1 into '?'.
    writeAnsiBytes(className.toLatin1());
}

void BinWriter::writeNil()
{
    m_data.append('\x00');
}

void BinWriter::writeArrayBegin(qint32 count)
{
    m_data.append('\x01');
    writeInteger(count);
}

void BinWriter::writeRaw(QByteArrayView bytes)
{
    m_data.append(bytes);
}

QByteArray BinWriter::takeData()
{
    // Hands the bytes over and leaves the writer empty, ready for the next message in the same
    // code page.
    return std::exchange(m_data, QByteArray());
}

// ---- Reader --------------------------------------------------------------------------

BinReader::BinReader(QByteArrayView data, WireCodePage codePage)
    : m_data(data)
    , m_codePage(codePage)
{
}

// Returns a pointer into the viewed data, valid only while that data lives, and advances the
// cursor. A negative count is refused too, so readRaw(-1) fails rather than moving the cursor
// back.
const char* BinReader::take(qsizetype count, const char* what)
{
    if (count < 0 || count > remaining()) {
        throw MessageFormatError(u"The message is truncated: %1 needs %2 bytes at offset %3, but only %4 are left."_s
                                     .arg(QLatin1StringView(what))
                                     .arg(count)
                                     .arg(m_pos)
                                     .arg(remaining()));
    }
    const char* p = m_data.data() + m_pos;
    m_pos += count;
    return p;
}

qint32 BinReader::readLength(const char* what, qsizetype unitSize)
{
    // The offset of the length field itself, kept for the error text.
    const qsizetype at = m_pos;
    const qint32 length = qFromLittleEndian<qint32>(take(4, what));
    if (length < 0) {
        throw MessageFormatError(
            u"The message is malformed: %1 has the negative length %2 at offset %3."_s.arg(QLatin1StringView(what))
                .arg(length)
                .arg(at));
    }
    // Divides remaining() rather than multiplying length, so a huge length cannot overflow. With 5
    // bytes left, a WideString of 3 units fails, since 5 / 2 = 2 < 3.
    if (length > remaining() / unitSize) {
        throw MessageFormatError(
            u"The message is truncated: %1 of length %2 at offset %3 runs past the end (%4 bytes left)."_s
                .arg(QLatin1StringView(what))
                .arg(length)
                .arg(at)
                .arg(remaining()));
    }
    return length;
}

void BinReader::charge(qsizetype bytes, const char* what)
{
    // A negative budget means no cap. The budget is shared by every read of this reader, so it
    // bounds the whole message, not one value.
    if (m_budget < 0)
        return;
    if (bytes > m_budget) {
        throw MessageFormatError(u"The message asks for more than its decoding budget: %1 at offset %2 needs %3 bytes, "
                                 u"%4 are left."_s.arg(QLatin1StringView(what))
                                     .arg(m_pos)
                                     .arg(bytes)
                                     .arg(m_budget));
    }
    m_budget -= bytes;
}

bool BinReader::readPresence(const char* what)
{
    const qsizetype at = m_pos;
    const auto flag = static_cast<unsigned char>(*take(1, what));
    // Only 00 and 01 are valid; any other byte is treated as malformed, not as present.
    if (flag > 1) {
        throw MessageFormatError(u"The message is malformed: %1 has the presence flag %2 at offset %3."_s
                                     .arg(QLatin1StringView(what))
                                     .arg(flag)
                                     .arg(at));
    }
    return flag == 1;
}

qint32 BinReader::readInteger()
{
    return qFromLittleEndian<qint32>(take(4, "an Integer"));
}

qint64 BinReader::readInt64()
{
    return qFromLittleEndian<qint64>(take(8, "an Int64"));
}

double BinReader::readDouble()
{
    const quint64 bits = qFromLittleEndian<quint64>(take(8, "a Double"));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool BinReader::readBoolean()
{
    return qFromLittleEndian<qint32>(take(4, "a Boolean")) != 0;
}

QDateTime BinReader::readDateTime()
{
    // readDateTimeValue yields the raw double; the range check and conversion happen in
    // dateTimeFromWire.
    return dateTimeFromWire(readDateTimeValue());
}

double BinReader::readDateTimeValue()
{
    const quint64 bits = qFromLittleEndian<quint64>(take(8, "a DateTime"));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString BinReader::readString()
{
    const qint32 length = readLength("a String", 1);
    // Charged at two bytes per wire byte, and before take(), so an over-budget string fails before
    // anything is copied.
    charge(qsizetype(length) * 2, "a String");
    return decodeWireText(QByteArrayView(take(length, "a String"), length), m_codePage);
}

QString BinReader::readUtf8String()
{
    const qint32 length = readLength("a Utf8String", 1);
    charge(qsizetype(length) * 2, "a Utf8String");
    return QString::fromUtf8(take(length, "a Utf8String"), length);
}

QString BinReader::readWideString()
{
    // unitSize 2 makes readLength confirm that units * 2 bytes remain, which keeps the take below
    // within the data.
    const qint32 units = readLength("a WideString", 2);
    charge(qsizetype(units) * 2, "a WideString");
    const char* p = take(qsizetype(units) * 2, "a WideString");
    QString out(units, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qint32 i = 0; i < units; ++i)
        dst[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
    return out;
}

QByteArray BinReader::readAnsiBytes()
{
    const qint32 length = readLength("a name", 1);
    // Charged one to one, because the bytes stay bytes.
    charge(length, "a name");
    return QByteArray(take(length, "a name"), length);
}

QUuid BinReader::readGuid()
{
    return guidFromWire(QByteArrayView(take(16, "a Guid"), 16));
}

std::optional<QByteArray> BinReader::readBinary()
{
    if (!readPresence("a Binary"))
        return std::nullopt;
    const qint32 length = readLength("a Binary", 1);
    charge(length, "a Binary");
    return QByteArray(take(length, "a Binary"), length);
}

std::optional<QString> BinReader::readStructBegin()
{
    if (!readPresence("a complex type"))
        return std::nullopt;
    const qint32 length = readLength("a class name", 1);
    // Charged at two bytes per name byte, because the name becomes a QString.
    charge(length * 2, "a class name");
    return QString::fromLatin1(take(length, "a class name"), length);
}

std::optional<qint32> BinReader::readArrayBegin(qsizetype minElementSize)
{
    if (!readPresence("an array"))
        return std::nullopt;
    // The floor of 1 keeps readLength from dividing by zero. With a minimum of 1, a count of 1000
    // needs at least 1000 bytes left.
    const qint32 count = readLength("an array", std::max<qsizetype>(minElementSize, 1));
    // A flat 32 bytes per element, whatever its type: a count of 100 takes 3200 from the budget.
    charge(qsizetype(count) * 32, "an array");
    return count;
}

QByteArrayView BinReader::readRaw(qsizetype count)
{
    // Returns a view into the reader's data, not a copy, and charges nothing against the budget.
    return QByteArrayView(take(count, "raw data"), count);
}

} // namespace corvane::rpc
