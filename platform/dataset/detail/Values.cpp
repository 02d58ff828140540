/*
 * Turns user-supplied QVariants into each field type's canonical value, renders canonical values
 * as text, and packs and unpacks the fixed-size bytes of a Column. normalizeValue is the entry
 * point for writes: it validates and converts, and raises DataSetError through badValue when a
 * value does not fit. Its output is what encodeFixed expects, and encodeFixed does no checking of
 * its own. decodeFixed reverses encodeFixed over a column's elemSize bytes and gives NULL for
 * bytes that form no valid value. fixedNumber reads the same bytes as a plain number for ordering,
 * and the day-number, BCD and extended helpers serve both directions.
 */
#include "platform/dataset/detail/Values.h"

#include "platform/dataset/detail/Storage.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace corvane::dataset::detail {

namespace {

// Subtracted from QDate's Julian day so that day numbers count from zero on the day before
// 0001-01-01; dayNumber and dateFromDayNumber are exact inverses of each other.
constexpr qint64 kJulianDayOfDayZero = 1721425; // day number 1 = 0001-01-01
constexpr double kMsPerDay = 86400000.0;

// Copies through memcpy, so p needs no alignment for T and the bytes are read in host byte order.
template<typename T>
T load(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template<typename T>
void store(char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Declared noreturn, so a switch case that ends in it needs no return or break after it.
[[noreturn]] void badValue(const FieldDef& def, const QVariant& value)
{
    throw DataSetError(u"'%1' is not a valid value for field '%2'"_s.arg(value.toString(), def.name));
}

// Bool counts as numeric here, so the integer, Boolean and float paths take a bool as 1 or 0
// instead of parsing its text.
bool isNumericVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Reads the value signed (v) or unsigned (uv, with viaUnsigned set), then range-checks it against
// the field type and returns the canonical variant type for it.
QVariant normalizeInteger(const FieldDef& def, const QVariant& value)
{
    qint64 v = 0;
    quint64 uv = 0;
    bool ok = false;
    bool viaUnsigned = false;
    // Unsigned sources are read unsigned so that values above the qint64 maximum reach a LargeWord
    // field intact.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        uv = value.toULongLong(&ok);
        viaUnsigned = true;
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // Only whole, finite doubles inside about ±9.2e18 are taken, which keeps the qint64 cast
        // in range; 2.5 or NaN fail and reach badValue.
        if (std::isfinite(d) && d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18) {
            v = qint64(d);
            ok = true;
        }
    } else if (value.typeId() == QMetaType::Bool) {
        v = value.toBool() ? 1 : 0;
        ok = true;
    } else if (isNumericVariant(value)) {
        v = value.toLongLong(&ok);
    } else {
        // Text is parsed according to the field's signedness, so LargeWord takes digits up to the
        // quint64 maximum.
        const QString text = value.toString().trimmed();
        if (def.type == FieldType::LargeWord) {
            uv = text.toULongLong(&ok);
            viaUnsigned = true;
        } else {
            v = text.toLongLong(&ok);
        }
    }
    if (!ok)
        badValue(def, value);
    // LargeWord skips the range switch below: any non-negative value fits, and a negative signed
    // value such as -1 is refused.
    if (def.type == FieldType::LargeWord) {
        if (!viaUnsigned) {
            if (v < 0)
                badValue(def, value);
            uv = quint64(v);
        }
        return QVariant::fromValue<qulonglong>(uv);
    }
    // Unsigned input for a signed-storage type must fit qint64 before the range check below can
    // compare it.
    if (viaUnsigned) {
        if (uv > quint64(std::numeric_limits<qint64>::max()))
            badValue(def, value);
        v = qint64(uv);
    }
    // The limits match each type's stored width; types with no case here, such as LargeInt, keep
    // the full qint64 range. For example, 300 fails for Byte (0 to 255) and 40000 fails for
    // SmallInt.
    qint64 lo = std::numeric_limits<qint64>::min();
    qint64 hi = std::numeric_limits<qint64>::max();
    switch (def.type) {
    case FieldType::ShortInt: lo = -128; hi = 127; break;
    case FieldType::SmallInt: lo = -32768; hi = 32767; break;
    case FieldType::Integer:
    case FieldType::AutoInc: lo = std::numeric_limits<qint32>::min(); hi = std::numeric_limits<qint32>::max(); break;
    case FieldType::Byte: lo = 0; hi = 255; break;
    case FieldType::Word: lo = 0; hi = 65535; break;
    case FieldType::LongWord: lo = 0; hi = 0xFFFFFFFFll; break;
    default: break;
    }
    if (v < lo || v > hi)
        badValue(def, value);
    // LongWord reaches 0xFFFFFFFF, which int cannot hold, so it is returned as qlonglong like
    // LargeInt; all other types fit int after the check above.
    if (def.type == FieldType::LargeInt || def.type == FieldType::LongWord)
        return QVariant::fromValue<qlonglong>(v);
    return QVariant(int(v));
}

// The date and time are taken as UTC so they are kept exactly as given; no local time-zone
// conversion or daylight-saving gap can shift them.
QDateTime wallClock(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::UTC);
}

// Tries ISO with milliseconds, plain ISO, then "yyyy-MM-dd HH:mm:ss", then a bare ISO date at the
// start of that day; gives an invalid QDateTime when none of them parses.
QDateTime parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const auto format : {Qt::ISODateWithMs, Qt::ISODate}) {
        QDateTime dt = QDateTime::fromString(t, format);
        if (dt.isValid())
            return dt;
    }
    // Covers the space-separated form that the ISO formats above do not accept.
    const QDateTime spaced = QDateTime::fromString(t, u"yyyy-MM-dd HH:mm:ss"_s);
    if (spaced.isValid())
        return spaced;
    const QDate date = QDate::fromString(t, Qt::ISODate);
    if (date.isValid())
        return date.startOfDay();
    return {};
}

// Canonical decimal text of a BCD value; empty when `text` is not a number.
QString canonicalDecimal(const QString& text)
{
    // Example: "+007.500" gives "7.5", ".5" gives "0.5", "5." gives "5", and "-0.00" gives "0".
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QString intPart = dot < 0 ? t : t.left(dot);
    QString fracPart = dot < 0 ? QString() : t.mid(dot + 1);
    // A lone sign or "." has no digits and is rejected.
    if (intPart.isEmpty() && fracPart.isEmpty())
        return {};
    // Any second dot, exponent or other non-digit lands in intPart or fracPart and fails this
    // test, so "1.2.3" and "1e5" give an empty string.
    for (const QChar c : QString(intPart + fracPart)) {
        if (c < u'0' || c > u'9')
            return {};
    }
    // Strips leading zeros but keeps one digit, and an empty integer part becomes "0" just below.
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = u"0"_s;
    while (fracPart.endsWith(u'0'))
        fracPart.chop(1);
    QString out = intPart;
    if (!fracPart.isEmpty())
        out += u'.' + fracPart;
    // The sign is dropped for zero, so "-0" and "0" end up as one canonical text.
    if (negative && out != u"0"_s)
        out.prepend(u'-');
    return out;
}

} // namespace

// A width of zero or less means no limit. The result can be one unit shorter than width: cutting
// "ab" followed by an emoji (a surrogate pair) at 3 would end on the high surrogate, so it keeps
// "ab".
QString cutToWidth(const QString& text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    qsizetype cut = width;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// Example: 0001-01-01 gives 1, and dateFromDayNumber(1) gives that date back.
qint64 dayNumber(QDate date)
{
    return date.toJulianDay() - kJulianDayOfDayZero;
}

QDate dateFromDayNumber(qint64 day)
{
    return QDate::fromJulianDay(day + kJulianDayOfDayZero);
}

// Every write path must pass its value through here first, because encodeFixed relies on the types
// and ranges this produces.
QVariant normalizeValue(const FieldDef& def, const QVariant& value)
{
    // An invalid QVariant and a null pointer both mean NULL, and NULL is accepted for every field
    // type.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return {};
    switch (def.type) {
    case FieldType::String:
    case FieldType::WideString: {
        if (value.typeId() == QMetaType::QString) {
            // Already text: passed on as it is unless it needs the cut.
            const auto* text = static_cast<const QString*>(value.constData());
            // A size of zero or less means no width limit, so the text is kept whole.
            if (def.size <= 0 || text->size() <= def.size)
                return value;
            return cutToWidth(*text, def.size);
        }
        // Byte arrays are refused for text fields instead of being converted to text.
        if (value.typeId() == QMetaType::QByteArray)
            badValue(def, value);
        return cutToWidth(value.toString(), def.size);
    }
    case FieldType::Memo:
    case FieldType::WideMemo:
        // Memo text is never cut to a width.
        return value.toString();
    case FieldType::ShortInt:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
    case FieldType::Byte:
    case FieldType::Word:
    case FieldType::LongWord:
    case FieldType::LargeWord:
        return normalizeInteger(def, value);
    case FieldType::Boolean: {
        // Any nonzero number is true; text is matched after trimming and lower-casing, so " YES "
        // is accepted and "2" is refused.
        if (value.typeId() == QMetaType::Bool || isNumericVariant(value))
            return value.toBool();
        const QString t = value.toString().trimmed().toLower();
        if (t == u"true"_s || t == u"t"_s || t == u"1"_s || t == u"yes"_s)
            return true;
        if (t == u"false"_s || t == u"f"_s || t == u"0"_s || t == u"no"_s)
            return false;
        badValue(def, value);
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Extended: {
        bool ok = false;
        // Text is parsed in the C locale, so "1.5" reads the same under any user locale and "1,5"
        // is refused.
        const double d = isNumericVariant(value) ? value.toDouble(&ok)
                                                 : QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok || !std::isfinite(d))
            badValue(def, value);
        // Single values are rounded through float so the canonical value equals what a 4-byte
        // column reads back.
        if (def.type == FieldType::Single)
            return double(float(d));
        return d;
    }
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        QString text;
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            if (!std::isfinite(d))
                badValue(def, value);
            // A double is written with the field's decimal places, or 6 when decimals is not set,
            // so 0.1 with 2 decimals becomes "0.10" and then "0.1".
            text = QString::number(d, 'f', def.decimals > 0 ? def.decimals : 6);
        } else {
            text = value.toString();
        }
        const QString canonical = canonicalDecimal(text);
        if (canonical.isEmpty())
            badValue(def, value);
        // Counts significant digits without sign, point or leading zeros: "0.000123" counts as 3
        // digits, and more than 32 digits would not fit the BCD layout.
        QString digits = canonical;
        digits.remove(u'-');
        digits.remove(u'.');
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        if (digits.size() > 32)
            badValue(def, value);
        return canonical;
    }
    case FieldType::Date: {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else
            d = parseDateTime(value.toString()).date();
        // The day number must be between 1 and the qint32 maximum so encodeFixed's 32-bit store
        // holds it and decodeFixed, which reads day 0 or less as NULL, gets the same date back.
        if (!d.isValid() || dayNumber(d) < 1 || dayNumber(d) > std::numeric_limits<qint32>::max())
            badValue(def, value);
        return d;
    }
    case FieldType::Time: {
        QTime t;
        if (value.typeId() == QMetaType::QTime)
            t = value.toTime();
        else if (value.typeId() == QMetaType::QDateTime)
            t = value.toDateTime().time();
        else
            t = QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
        // A time given as text must be ISO, with or without milliseconds, such as "13:45:00.250".
        if (!t.isValid())
            badValue(def, value);
        return t;
    }
    case FieldType::DateTime:
    case FieldType::SQLTimeStamp:
    case FieldType::SQLTimeStampOffset: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else
            dt = parseDateTime(value.toString());
        // An offset in the parsed value is not converted away: only its date and time fields are
        // kept, and SQLTimeStampOffset also keeps the offset.
        if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
            badValue(def, value);
        if (def.type == FieldType::SQLTimeStampOffset)
            return QDateTime(dt.date(), dt.time(), Qt::OffsetFromUTC, dt.offsetFromUtc());
        return wallClock(dt.date(), dt.time());
    }
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob: {
        // Text becomes its UTF-8 bytes; only Bytes and VarBytes enforce the size, Blob takes any
        // length.
        QByteArray bytes = value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
        if ((def.type == FieldType::Bytes || def.type == FieldType::VarBytes) && def.size > 0
            && bytes.size() > def.size)
            badValue(def, value);
        return bytes;
    }
    case FieldType::ADT:
        throw DataSetError(u"Field '%1' cannot be modified"_s.arg(def.name));
    }
    // Reached only for a field type with no case above.
    badValue(def, value);
}

// Expects canonical values from normalizeValue or decodeFixed; an invalid value gives an empty
// string.
QString displayText(const FieldDef& def, const QVariant& value)
{
    if (!value.isValid())
        return {};
    switch (def.type) {
    case FieldType::Boolean:
        return value.toBool() ? u"True"_s : u"False"_s;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Extended:
        // Uses up to 15 significant digits in the shortest form, so 0.1 shows as "0.1" and 1e20 as
        // "1e+20".
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Date:
        return value.toDate().toString(Qt::ISODate);
    case FieldType::Time: {
        const QTime t = value.toTime();
        return t.toString(t.msec() ? u"HH:mm:ss.zzz"_s : u"HH:mm:ss"_s);
    }
    case FieldType::DateTime:
    case FieldType::SQLTimeStamp:
    case FieldType::SQLTimeStampOffset: {
        const QDateTime dt = value.toDateTime();
        QString text = dt.date().toString(Qt::ISODate);
        // The time part is omitted at exactly midnight and milliseconds appear only when nonzero.
        if (dt.time() != QTime(0, 0))
            text += u' ' + dt.time().toString(dt.time().msec() ? u"HH:mm:ss.zzz"_s : u"HH:mm:ss"_s);
        return text;
    }
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
        // Each byte becomes one character, so the text has as many characters as the value has
        // bytes.
        return QString::fromLatin1(value.toByteArray());
    default:
        return value.toString();
    }
}

// Ten bytes: a 64-bit mantissa with an explicit integer bit, then 15 exponent bits and a sign bit.
// The value is mantissa × 2^(exponent − 16383 − 63), so 1.0 is mantissa 2^63 with exponent 16383.
double decodeExtended(const char* bytes)
{
    const auto mantissa = load<quint64>(bytes);
    const auto se = load<quint16>(bytes + 8);
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    double v = 0;
    // Top exponent: a mantissa that is zero apart from its integer bit means infinity, anything
    // else NaN.
    if (exponent == 0x7FFF) {
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
    } else {
        // Exponent 0 (denormal) uses the scale of exponent 1; magnitudes beyond double's range
        // become infinity or zero through ldexp.
        const int e = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        v = std::ldexp(double(mantissa), e);
    }
    return negative ? -v : v;
}

// Writes ten bytes in the layout decodeExtended reads; zero leaves the mantissa and exponent at 0,
// keeping only the sign bit for -0.0.
void encodeExtended(double value, char* bytes)
{
    quint64 mantissa = 0;
    quint16 se = std::signbit(value) ? 0x8000 : 0;
    if (std::isnan(value)) {
        se |= 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        // With |value| = f × 2^e, the mantissa f × 2^64 has its top bit set and the stored
        // exponent is e − 1 + 16383. For 1.0, frexp gives 0.5 and e = 1, so the mantissa is 2^63
        // and the exponent 16383.
        const double f = std::frexp(std::fabs(value), &e); // f in [0.5, 1)
        mantissa = quint64(std::ldexp(f, 64));
        se |= quint16(e - 1 + 16383);
    }
    store(bytes, mantissa);
    store(bytes + 8, se);
}

// Layout of the 18 bytes: byte 0 is the digit count, byte 1 holds the sign in bit 0x80 and the
// decimal places in its low 6 bits, then the digits follow two per byte, high nibble first.
QString decodeBcd(const char* bytes)
{
    const int precision = static_cast<unsigned char>(bytes[0]);
    const auto signPlaces = static_cast<unsigned char>(bytes[1]);
    const int places = signPlaces & 0x3F;
    // More than 32 digits, more places than digits, or a nibble above 9 below, gives an empty
    // string, which decodeFixed turns into NULL.
    if (precision > 32 || places > precision)
        return {};
    QString digits;
    digits.reserve(precision);
    for (int i = 0; i < precision; ++i) {
        const auto b = static_cast<unsigned char>(bytes[2 + i / 2]);
        const int nibble = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        if (nibble > 9)
            return {};
        digits += QChar(u'0' + nibble);
    }
    if (digits.isEmpty())
        digits = u"0"_s;
    // Example: digits "125" with 1 place give "12.5"; when places equal the digit count the
    // integer part is empty, and canonicalDecimal turns ".5" into "0.5".
    QString text = places > 0 ? digits.left(digits.size() - places) + u'.' + digits.right(places) : digits;
    if (signPlaces & 0x80)
        text.prepend(u'-');
    return canonicalDecimal(text);
}

// Expects canonical text from normalizeValue (an optional '-', digits, at most one '.'). Example:
// "-12.5" gives byte 0 = 3, byte 1 = 0x81, then 0x12 and 0x50.
void encodeBcd(const QString& text, char* bytes)
{
    std::memset(bytes, 0, 18);
    QString t = text;
    const bool negative = t.startsWith(u'-');
    if (negative)
        t.remove(0, 1);
    const qsizetype dot = t.indexOf(u'.');
    const int places = dot < 0 ? 0 : int(t.size() - dot - 1);
    QString digits = t;
    digits.remove(u'.');
    // Leading zeros go, but at least places + 1 digits stay, so "0.5" keeps the digits "05" with 1
    // place.
    while (digits.size() > places + 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    // Text that does not fit the layout leaves all 18 bytes zero.
    if (digits.size() > 32 || places > 63)
        return;
    bytes[0] = char(digits.size());
    bytes[1] = char((negative ? 0x80 : 0) | places);
    for (int i = 0; i < digits.size(); ++i) {
        const int nibble = digits.at(i).unicode() - u'0';
        char& b = bytes[2 + i / 2];
        // Even digit positions fill the high nibble and odd ones the low nibble of the same byte,
        // matching the read order in decodeBcd.
        b = char(static_cast<unsigned char>(b) | (i % 2 == 0 ? nibble << 4 : nibble));
    }
}

// Reads only types that have a fixed layout; any other type yields NULL.
QVariant decodeFixed(const Column& col, const char* p)
{
    const FieldDef& def = col.def;
    switch (def.type) {
    case FieldType::ShortInt: return int(load<qint8>(p));
    case FieldType::SmallInt: return int(load<qint16>(p));
    case FieldType::Integer:
    case FieldType::AutoInc: return int(load<qint32>(p));
    case FieldType::LargeInt: return QVariant::fromValue<qlonglong>(load<qint64>(p));
    case FieldType::Byte: return int(load<quint8>(p));
    case FieldType::Word: return int(load<quint16>(p));
    case FieldType::LongWord: return QVariant::fromValue<qlonglong>(load<quint32>(p));
    case FieldType::LargeWord: return QVariant::fromValue<qulonglong>(load<quint64>(p));
    case FieldType::Boolean: {
        // Any nonzero byte across the element counts as true, not only the first one encodeFixed
        // writes.
        for (int i = 0; i < col.elemSize; ++i) {
            if (p[i])
                return true;
        }
        return false;
    }
    case FieldType::Float:
    case FieldType::Currency: return load<double>(p);
    case FieldType::Single: return col.elemSize == 8 ? load<double>(p) : double(load<float>(p));
    case FieldType::Extended: return decodeExtended(p);
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        const QString text = decodeBcd(p);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FieldType::Date: {
        const qint32 day = load<qint32>(p);
        // Day 0 or below, which includes all-zero bytes, reads as NULL.
        if (day <= 0)
            return {};
        return dateFromDayNumber(day);
    }
    case FieldType::Time: {
        const qint32 ms = load<qint32>(p);
        if (ms < 0 || ms >= 86400000)
            return {};
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    case FieldType::DateTime: {
        const double v = load<double>(p);
        // The stored double is milliseconds since day number 0.
        if (!std::isfinite(v) || v < 0 || v > 4e14) // beyond year 9999 or garbage
            return {};
        // Rounding the remainder can reach a full day: 2 × 86400000 − 0.4 gives day 1 and 86400000
        // ms, which is carried to day 2 and 0 ms.
        qint64 day = qint64(std::floor(v / kMsPerDay));
        qint64 ms = std::llround(v - double(day) * kMsPerDay);
        if (ms >= 86400000) {
            ++day;
            ms -= 86400000;
        }
        if (ms < 0)
            ms = 0;
        return wallClock(dateFromDayNumber(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    case FieldType::SQLTimeStamp:
    case FieldType::SQLTimeStampOffset: {
        // Layout: year as qint16 at 0; month, day, hour, minute and second as quint16 at 2 to 10;
        // milliseconds as quint32 at 12, with 1000 or more read as 0; offset hours and minutes as
        // qint16 at 16 and 18.
        const QDate date(load<qint16>(p), load<quint16>(p + 2), load<quint16>(p + 4));
        const quint32 fraction = load<quint32>(p + 12);
        const QTime time(load<quint16>(p + 6), load<quint16>(p + 8), load<quint16>(p + 10),
                         fraction < 1000 ? int(fraction) : 0);
        if (!date.isValid() || !time.isValid())
            return {};
        if (def.type == FieldType::SQLTimeStamp)
            return wallClock(date, time);
        // Hours and minutes carry the same sign, so -5 and -30 give -19800 seconds; offsets beyond
        // ±14 hours read as NULL.
        const int offset = load<qint16>(p + 16) * 3600 + load<qint16>(p + 18) * 60;
        if (offset < -14 * 3600 || offset > 14 * 3600)
            return {};
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    case FieldType::Bytes: return QByteArray(p, col.elemSize);
    default: return {};
    }
}

// Expects v to be canonical for the column's type already; it converts with plain casts and checks
// no range.
void encodeFixed(const Column& col, const QVariant& v, char* p)
{
    // Zeroing first leaves unused bytes, such as the rest of a Boolean or a short Bytes value,
    // zero, so equal values always give equal bytes.
    std::memset(p, 0, size_t(col.elemSize));
    switch (col.def.type) {
    case FieldType::ShortInt: store<qint8>(p, qint8(v.toInt())); break;
    case FieldType::SmallInt: store<qint16>(p, qint16(v.toInt())); break;
    case FieldType::Integer:
    case FieldType::AutoInc: store<qint32>(p, qint32(v.toInt())); break;
    case FieldType::LargeInt: store<qint64>(p, v.toLongLong()); break;
    case FieldType::Byte: store<quint8>(p, quint8(v.toUInt())); break;
    case FieldType::Word: store<quint16>(p, quint16(v.toUInt())); break;
    // The canonical LongWord is a qlonglong up to 0xFFFFFFFF, so it is read as 64-bit before
    // narrowing to quint32.
    case FieldType::LongWord: store<quint32>(p, quint32(v.toLongLong())); break;
    case FieldType::LargeWord: store<quint64>(p, v.toULongLong()); break;
    case FieldType::Boolean: p[0] = v.toBool() ? 1 : 0; break;
    case FieldType::Float:
    case FieldType::Currency: store<double>(p, v.toDouble()); break;
    case FieldType::Single:
        if (col.elemSize == 8)
            store<double>(p, v.toDouble());
        else
            store<float>(p, float(v.toDouble()));
        break;
    case FieldType::Extended: encodeExtended(v.toDouble(), p); break;
    case FieldType::BCD:
    case FieldType::FMTBcd: encodeBcd(v.toString(), p); break;
    case FieldType::Date: store<qint32>(p, qint32(dayNumber(v.toDate()))); break;
    case FieldType::Time: store<qint32>(p, qint32(v.toTime().msecsSinceStartOfDay())); break;
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // The exact inverse of the DateTime read in decodeFixed: day number × 86400000 plus
        // milliseconds of the day.
        store<double>(p, double(dayNumber(dt.date())) * kMsPerDay + double(dt.time().msecsSinceStartOfDay()));
        break;
    }
    case FieldType::SQLTimeStamp:
    case FieldType::SQLTimeStampOffset: {
        const QDateTime dt = v.toDateTime();
        store<qint16>(p, qint16(dt.date().year()));
        store<quint16>(p + 2, quint16(dt.date().month()));
        store<quint16>(p + 4, quint16(dt.date().day()));
        store<quint16>(p + 6, quint16(dt.time().hour()));
        store<quint16>(p + 8, quint16(dt.time().minute()));
        store<quint16>(p + 10, quint16(dt.time().second()));
        store<quint32>(p + 12, quint32(dt.time().msec()));
        if (col.def.type == FieldType::SQLTimeStampOffset && col.elemSize >= 20) {
            const int offset = dt.offsetFromUtc();
            // C++ division truncates toward zero, so -19800 seconds gives -5 hours and -30
            // minutes, both negative as decodeFixed expects.
            store<qint16>(p + 16, qint16(offset / 3600));
            store<qint16>(p + 18, qint16((offset % 3600) / 60));
        }
        break;
    }
    case FieldType::Bytes: {
        const QByteArray b = v.toByteArray();
        std::memcpy(p, b.constData(), size_t(std::min<qsizetype>(b.size(), col.elemSize)));
        break;
    }
    default: break;
    }
}

// Integer-like types give Signed in i, LargeWord gives Unsigned in u, and floating types give Real
// in d.
FixedNumber fixedNumber(const Column& col, const char* p)
{
    FixedNumber n;
    switch (col.def.type) {
    case FieldType::ShortInt: n.i = load<qint8>(p); break;
    case FieldType::SmallInt: n.i = load<qint16>(p); break;
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Date:
    // Date and Time compare by their raw day number or milliseconds, which keep the order of the
    // values.
    case FieldType::Time: n.i = load<qint32>(p); break;
    case FieldType::LargeInt: n.i = load<qint64>(p); break;
    case FieldType::Byte: n.i = load<quint8>(p); break;
    case FieldType::Word: n.i = load<quint16>(p); break;
    case FieldType::LongWord: n.i = load<quint32>(p); break;
    case FieldType::LargeWord:
        n.kind = FixedNumber::Unsigned;
        n.u = load<quint64>(p);
        break;
    case FieldType::Boolean: {
        for (int i = 0; i < col.elemSize; ++i) {
            if (p[i])
                n.i = 1;
        }
        break;
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::DateTime:
        n.kind = FixedNumber::Real;
        n.d = load<double>(p);
        break;
    case FieldType::Single:
        n.kind = FixedNumber::Real;
        n.d = col.elemSize == 8 ? load<double>(p) : double(load<float>(p));
        break;
    case FieldType::Extended:
        n.kind = FixedNumber::Real;
        n.d = decodeExtended(p);
        break;
    case FieldType::BCD:
    case FieldType::FMTBcd:
        n.kind = FixedNumber::Real;
        n.d = decodeBcd(p).toDouble();
        break;
    case FieldType::SQLTimeStamp:
    case FieldType::SQLTimeStampOffset: {
        // Packs the fields as decimal positions YYYYMMDDhhmmss, then milliseconds: year 12, month
        // 3, day 4 at 05:06:07.089 gives 120304050607089. The offset is not part of the number, so
        // offset values order by their wall-clock fields.
        qint64 v = load<qint16>(p);
        for (int k : {2, 4, 6, 8, 10})
            v = v * 100 + load<quint16>(p + k);
        n.i = v * 1000 + qint64(load<quint32>(p + 12) % 1000);
        break;
    }
    default: break;
    }
    // NaN compares false with everything; mapping it to -infinity makes it sort before every other
    // real value.
    if (n.kind == FixedNumber::Real && std::isnan(n.d))
        n.d = -std::numeric_limits<double>::infinity(); // a total order for garbage values
    return n;
}

} // namespace corvane::dataset::detail
