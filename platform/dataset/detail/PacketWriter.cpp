// Writer of merged binary data packets: every record with status 0, no change
// log. Columns read from a file are written with the type word, attributes and
// properties they came with, unless their text now needs a wide field.
#include "platform/dataset/detail/Packet.h"

#include "platform/dataset/Windows1252.h"
#include "platform/dataset/detail/Storage.h"

#include <QDir>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace corvane::dataset::detail {

namespace {

constexpr quint32 kMagic = 0xBDE01996u;
constexpr quint32 kVarying = 0x00400000u;

// Builds the text of every SaveError raised in this file, with the target path in native separator
// form.
QString saveErrorMessage(const QString& targetName, const QString& reason)
{
    return u"Cannot save \"%1\": %2"_s.arg(QDir::toNativeSeparators(targetName), reason);
}

// Collects the packet in m_buf and writes it to the device once at least 1 MiB has built up. A
// short write raises SaveError with the device's error text, or a general message when that text
// is empty. Callers may also append straight to buffer().
class Output
{
public:
    Output(QIODevice& device, QString name)
        : m_device(device)
        , m_name(std::move(name))
    {
        m_buf.reserve(kBlock + 65536);
    }

    QByteArray& buffer() { return m_buf; }
    void put(const void* p, size_t n) { m_buf.append(static_cast<const char*>(p), qsizetype(n)); }
    void u8(quint8 v) { m_buf.append(char(v)); }
    void u16(quint16 v)
    {
        const quint16 le = qToLittleEndian(v);
        put(&le, 2);
    }
    void u32(quint32 v)
    {
        const quint32 le = qToLittleEndian(v);
        put(&le, 4);
    }
    // Writes the low `size` bytes of the little-endian length: 300 with size 2 gives 2C 01.
    void prefix(quint32 len, int size)
    {
        const quint32 le = qToLittleEndian(len);
        put(&le, size_t(size));
    }
    void flushIfFull()
    {
        if (m_buf.size() >= kBlock)
            flush();
    }
    void flush()
    {
        if (m_buf.isEmpty())
            return;
        const qint64 written = m_device.write(m_buf);
        if (written != m_buf.size())
            throw SaveError(saveErrorMessage(m_name, m_device.errorString().isEmpty()
                                                         ? u"the data could not be written"_s
                                                         : m_device.errorString()));
        m_buf.clear();
    }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 20;
    QIODevice& m_device;
    QString m_name;
    QByteArray m_buf;
};

enum class Layout : quint8 { Fixed, Ansi, Wide, AnsiMemo, WideMemo, Binary, None };

// Write plan for one field, made by planColumn and used for the descriptor and for every record.
struct OutColumn
{
    Layout layout = Layout::Fixed;
    int prefix = 0;
    quint32 typeWord = 0;
    quint16 attributes = 0;
    std::vector<Property> props;
    bool ascii = false; // every value is ASCII: its UTF-8 bytes are its 1252 bytes
};

// Unsigned property (code 2): two bytes up to 0xFFFF, four above. Example: 70000 gets type word
// 0x00020004.
Property uintProperty(const char* name, quint32 value)
{
    Property p;
    p.name = name;
    if (value <= 0xFFFF) {
        p.typeWord = 0x00020002u;
        const quint16 le = qToLittleEndian(quint16(value));
        p.value = QByteArray(reinterpret_cast<const char*>(&le), 2);
    } else {
        p.typeWord = 0x00020004u;
        const quint32 le = qToLittleEndian(value);
        p.value = QByteArray(reinterpret_cast<const char*>(&le), 4);
    }
    return p;
}

Property intProperty(const char* name, qint32 value)
{
    Property p;
    p.name = name;
    p.typeWord = 0x00010004u;
    const qint32 le = qToLittleEndian(value);
    p.value = QByteArray(reinterpret_cast<const char*>(&le), 4);
    return p;
}

// Varying text property with a 2-byte length prefix. It is encoded in 1252, or in Latin-1 when
// 1252 cannot hold it, and a NUL is appended and counted. Example: "Money" gives prefix 6, then
// "Money\0". The reader's propString strips that NUL again.
Property stringProperty(const char* name, const QString& value)
{
    Property p;
    p.name = name;
    p.typeWord = kVarying | 0x00090002u;
    QByteArray bytes = cp1252::encode(value).value_or(value.toLatin1());
    bytes.append('\0');
    const quint16 le = qToLittleEndian(quint16(bytes.size()));
    p.value = QByteArray(reinterpret_cast<const char*>(&le), 2) + bytes;
    return p;
}

// Text facts of a column: whether all of it is ASCII, whether all of it fits
// 1252, and its longest value in 1252 bytes and in UTF-16 bytes.
struct TextScan
{
    bool ascii = true;
    bool fits1252 = true;
    size_t maxAnsi = 0;
    size_t maxWide = 0;
};

// Visits only the live slots. An ASCII value has as many code points and UTF-16 units as bytes.
// Any other value is decoded so that a surrogate pair counts as one code point but two units.
// Example: "é€" gives 2 code points and maxWide 4, and a single emoji gives 1 code point and
// maxWide 4.
TextScan scanText(const Storage& st, int col)
{
    TextScan scan;
    for (const quint32 slot : st.records->slots) {
        const std::string_view t = st.text(col, slot);
        size_t cps = 0;
        size_t units = 0;
        if (cp1252::isAscii(t)) {
            cps = units = t.size();
        } else {
            scan.ascii = false;
            const QString s = QString::fromUtf8(t.data(), qsizetype(t.size()));
            units = size_t(s.size());
            for (qsizetype i = 0; i < s.size(); ++i) {
                const char32_t c = s.at(i).unicode();
                ++cps;
                if (scan.fits1252 && cp1252::fromUnicode(c) < 0)
                    scan.fits1252 = false;
                if (s.at(i).isHighSurrogate())
                    ++i;
            }
        }
        scan.maxAnsi = std::max(scan.maxAnsi, cps);
        scan.maxWide = std::max(scan.maxWide, units * 2);
    }
    return scan;
}

// Chooses the length-prefix size: at least `minimum`, 2 when the declared size is 255 or more or a
// value exceeds 255 bytes, and 4 above 65535. Example: declared 100, longest 300, minimum 1 gives
// 2.
int prefixFor(size_t declared, size_t longest, int minimum)
{
    int prefix = std::max(minimum, declared >= 255 ? 2 : 1);
    if (longest > 255 && prefix < 2)
        prefix = 2;
    if (longest > 65535)
        prefix = 4;
    return prefix;
}

// Type word for a field not read from a file: the code in bits 16 to 21 and the size in the low
// 16. Text types get no prefix size here; planColumn adds it. BCD size is 2 plus half the
// precision rounded up to even: 32 gives 18, and 5 gives 6.
quint32 derivedTypeWord(const Column& c)
{
    switch (c.def.type) {
    case FieldType::ShortInt: return 0x00010001u;
    case FieldType::SmallInt: return 0x00010002u;
    case FieldType::Integer:
    case FieldType::AutoInc: return 0x00010004u;
    case FieldType::LargeInt: return 0x00010008u;
    case FieldType::Byte: return 0x00020001u;
    case FieldType::Word: return 0x00020002u;
    case FieldType::LongWord: return 0x00020004u;
    case FieldType::LargeWord: return 0x00020008u;
    case FieldType::Boolean: return 0x00030000u | quint32(c.elemSize);
    case FieldType::Float:
    case FieldType::Currency: return 0x00040008u;
    case FieldType::Extended: return 0x0004000Au;
    case FieldType::Single: return 0x001B0000u | quint32(c.elemSize);
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        const int precision = c.def.size > 0 ? c.def.size : 32;
        int half = (precision + 1) / 2;
        half += half % 2;
        return (c.def.type == FieldType::BCD ? 0x00050000u : 0x00120000u) | quint32(2 + half);
    }
    case FieldType::Date: return 0x00060004u;
    case FieldType::Time: return 0x00070004u;
    case FieldType::DateTime: return 0x00080008u;
    case FieldType::SQLTimeStamp: return 0x00110010u;
    case FieldType::SQLTimeStampOffset: return 0x00240014u;
    case FieldType::Bytes: return 0x000B0000u | quint32(c.elemSize);
    case FieldType::VarBytes: return kVarying | 0x000B0000u | quint32(c.def.size >= 255 || c.def.size <= 0 ? 2 : 1);
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::WideMemo: return kVarying | 0x000B0004u;
    case FieldType::ADT: return 0x010C0000u | quint32(c.def.size);
    case FieldType::String: return kVarying | 0x00090000u;
    case FieldType::WideString: return kVarying | 0x000A0000u;
    }
    return 0;
}

// Replaces a property of the same name in place, keeping the order, or appends it.
void setProperty(std::vector<Property>& props, Property p)
{
    for (Property& existing : props) {
        if (existing.name == p.name) {
            existing = std::move(p);
            return;
        }
    }
    props.push_back(std::move(p));
}

// Fields read from a file keep their type word, attributes and properties, and other fields get
// derived ones. The in-memory representation then picks the row layout. Text fields are scanned: a
// memo is rewritten as code 11 with a 4-byte prefix and SUBTYPE Text or WideText. A string becomes
// wide when its type is wide or any value falls outside 1252.
OutColumn planColumn(const Storage& st, int index)
{
    const Column& c = st.columns[size_t(index)];
    OutColumn o;
    o.typeWord = c.fromFile ? c.typeWord : derivedTypeWord(c);
    // Uses the same attribute bits as the reader: 2 for read-only (AutoInc too) and 4 for
    // required.
    o.attributes = c.fromFile ? c.attributes
                              : quint16((c.def.readOnly || c.def.type == FieldType::AutoInc ? 2 : 0)
                                        | (c.def.required ? 4 : 0));
    if (c.fromFile) {
        o.props = c.props;
    } else {
        switch (c.def.type) {
        case FieldType::String:
        case FieldType::WideString:
            break; // WIDTH below, once the encoding is known
        case FieldType::AutoInc: o.props.push_back(stringProperty("SUBTYPE", u"Autoinc"_s)); break;
        case FieldType::Currency: o.props.push_back(stringProperty("SUBTYPE", u"Money"_s)); break;
        case FieldType::BCD:
        case FieldType::FMTBcd:
            o.props.push_back(uintProperty("WIDTH", quint32(c.def.size > 0 ? c.def.size : 32)));
            o.props.push_back(uintProperty("DECIMALS", quint32(std::max(c.def.decimals, 0))));
            break;
        case FieldType::Bytes:
        case FieldType::VarBytes:
            o.props.push_back(uintProperty("WIDTH", quint32(std::max(c.def.size, 0))));
            if (c.def.type == FieldType::VarBytes)
                o.props.push_back(stringProperty("SUBTYPE", u"Binary"_s));
            break;
        case FieldType::Blob:
            o.props.push_back(stringProperty("SUBTYPE", c.def.subType.isEmpty() ? u"Binary"_s : c.def.subType));
            if (c.def.size > 0)
                o.props.push_back(uintProperty("WIDTH", quint32(c.def.size)));
            break;
        case FieldType::Memo:
        case FieldType::WideMemo:
            if (c.def.size > 0)
                o.props.push_back(uintProperty("WIDTH", quint32(c.def.size)));
            break;
        default: break;
        }
    }
    switch (c.repr) {
    case Repr::Fixed:
        o.layout = Layout::Fixed;
        break;
    case Repr::None:
        o.layout = Layout::None;
        break;
    case Repr::Binary:
        o.layout = Layout::Binary;
        // The prefix size comes from the type word's low bits, with 4 whenever those are not 1, 2
        // or 4.
        o.prefix = int(o.typeWord & 0xFFFF);
        if (o.prefix != 1 && o.prefix != 2 && o.prefix != 4)
            o.prefix = 4;
        break;
    case Repr::Text: {
        const TextScan scan = scanText(st, index);
        const bool memo = c.def.type == FieldType::Memo || c.def.type == FieldType::WideMemo;
        const bool wide = c.def.type == FieldType::WideString || c.def.type == FieldType::WideMemo || !scan.fits1252;
        if (memo) {
            o.layout = wide ? Layout::WideMemo : Layout::AnsiMemo;
            o.prefix = 4;
            o.typeWord = kVarying | 0x000B0004u;
            setProperty(o.props, stringProperty("SUBTYPE", wide ? u"WideText"_s : u"Text"_s));
            break;
        }
        o.layout = wide ? Layout::Wide : Layout::Ansi;
        o.ascii = scan.ascii;
        // A file field that stays in its family (code 9 for 1252, 10 for wide) keeps its prefix
        // size as a minimum and keeps its WIDTH. A 1252 field that has to become wide gets a new
        // WIDTH.
        const bool sameFamily = c.fromFile && (((c.typeWord >> 16) & 0x3F) == (wide ? 10u : 9u));
        // Declared size in bytes: a wide field of 20 characters declares 40.
        const size_t declared = wide ? size_t(c.def.size) * 2 : size_t(c.def.size);
        const int minimum = sameFamily ? int(c.typeWord & 0xFFFF) : 1;
        o.prefix = prefixFor(declared, wide ? scan.maxWide : scan.maxAnsi, minimum);
        // The flag bits above bit 21 of a file type word are kept, and the code and prefix size
        // are replaced.
        o.typeWord = (c.fromFile ? (c.typeWord & 0xFFC00000u) : 0u) | kVarying | (wide ? 0x000A0000u : 0x00090000u)
                     | quint32(o.prefix);
        if (!sameFamily || !c.fromFile)
            setProperty(o.props, uintProperty("WIDTH", quint32(declared)));
        if (!c.fromFile && !c.def.subType.isEmpty())
            setProperty(o.props, stringProperty("SUBTYPE", c.def.subType));
        break;
    }
    }
    return o;
}

// The name is written in 1252 when possible, otherwise in UTF-8, which the reader's decodeName
// tries first. It must be 1 to 255 bytes to fit its single length byte.
void writeName(QByteArray& out, const QString& name, const QString& targetName)
{
    QByteArray bytes = cp1252::encode(name).value_or(name.toUtf8());
    if (bytes.isEmpty() || bytes.size() > 255)
        throw SaveError(saveErrorMessage(targetName, u"the field name '%1' cannot be stored"_s.arg(name)));
    out.append(char(bytes.size()));
    out.append(bytes);
}

void writeProperty(QByteArray& out, const Property& p)
{
    // The stored value already holds any array count or length prefix, so it is written exactly as
    // kept.
    out.append(char(p.name.size()));
    out.append(p.name);
    const quint32 tw = qToLittleEndian(p.typeWord);
    out.append(reinterpret_cast<const char*>(&tw), 4);
    out.append(p.value);
}

} // namespace

// Builds the field descriptors and dataset properties in memory first, because their size fixes
// the record data offset in the header. It then writes the header, the metadata, and each live
// record with status 0, buffered through Output. It raises SaveError when the dataset is closed, a
// name cannot be stored, or a write falls short.
void writePacket(const Storage& st, QIODevice& device, const QString& targetName, const QByteArray& saveId)
{
    if (!st.active)
        throw SaveError(saveErrorMessage(targetName, u"the dataset is closed"_s));
    const size_t k = st.columns.size();
    std::vector<OutColumn> plan;
    plan.reserve(k);
    for (size_t i = 0; i < k; ++i)
        plan.push_back(planColumn(st, int(i)));

    // Metadata first: the header needs its size.
    QByteArray meta;
    quint16 major = 1;
    for (size_t i = 0; i < k; ++i) {
        const OutColumn& o = plan[i];
        // Any type code above 11 (ADT 12, SQLTimeStamp 17, FMTBcd 18 and so on) raises the major
        // version to 2.
        if (((o.typeWord >> 16) & 0x3F) > 11)
            major = 2;
        writeName(meta, st.columns[i].def.name, targetName);
        const quint32 tw = qToLittleEndian(o.typeWord);
        meta.append(reinterpret_cast<const char*>(&tw), 4);
        const quint16 attrs = qToLittleEndian(o.attributes);
        meta.append(reinterpret_cast<const char*>(&attrs), 2);
        const quint16 count = qToLittleEndian(quint16(o.props.size()));
        meta.append(reinterpret_cast<const char*>(&count), 2);
        for (const Property& p : o.props)
            writeProperty(meta, p);
    }
    std::vector<Property> datasetProps = st.datasetProps;
    if (st.lcid != 0)
        datasetProps.push_back(intProperty("LCID", st.lcid));
    const bool hasAutoInc = std::any_of(st.columns.begin(), st.columns.end(),
                                        [](const Column& c) { return c.def.type == FieldType::AutoInc; });
    // AUTOINCVALUE is written only when writeAutoInc is set and an AutoInc field exists. A stored
    // value of 0 or less is recomputed as one more than the largest non-NULL AutoInc value among
    // live records, and at least 1. Example: values 3 and 7 give 8.
    if (hasAutoInc && st.writeAutoInc) {
        qint64 next = st.autoIncValue;
        if (next <= 0) {
            next = 1;
            for (size_t i = 0; i < k; ++i) {
                if (st.columns[i].def.type != FieldType::AutoInc)
                    continue;
                for (const quint32 s : st.records->slots) {
                    if (!st.columns[i].isNull(s))
                        next = std::max<qint64>(next, st.value(int(i), s).toLongLong() + 1);
                }
            }
        }
        datasetProps.push_back(intProperty("AUTOINCVALUE", qint32(next)));
    }
    if (!saveId.isEmpty()) {
        Property p;
        p.name = kSaveIdProperty;
        // Varying code 9 with a 1-byte prefix: one length byte, then the hex digits, with no NUL.
        // The reader skips that prefix and decodes the hex.
        p.typeWord = 0x00490001u; // text with a one-byte length
        const QByteArray hex = saveId.toHex();
        p.value.append(char(hex.size()));
        p.value.append(hex);
        datasetProps.push_back(std::move(p));
    }
    const quint16 propCount = qToLittleEndian(quint16(datasetProps.size()));
    meta.append(reinterpret_cast<const char*>(&propCount), 2);
    for (const Property& p : datasetProps)
        writeProperty(meta, p);

    Output out(device, targetName);
    // The header is always 24 bytes, so the records start right after the metadata. When that
    // offset fits 16 bits the flags are 3 (definitions plus a valid offset); otherwise they are 1
    // with offset 0, and the reader reads records straight after the properties.
    const qint64 dataOffset = 24 + meta.size();
    out.u32(kMagic);
    out.u16(major);
    out.u16(0);
    out.u32(24);
    out.u16(quint16(k));
    out.u32(quint32(st.records->slots.size()));
    out.u32(dataOffset <= 0xFFFF ? 3u : 1u);
    out.u16(dataOffset <= 0xFFFF ? quint16(dataOffset) : quint16(0));
    out.buffer().append(meta);

    const size_t bitmapBytes = (k + 3) / 4;
    QByteArray& buf = out.buffer();
    std::vector<std::string_view> texts(k);
    QString wide;
    for (const quint32 slot : st.records->slots) {
        // The most bytes the record takes are known before it is written: it
        // is written in place, and the buffer cut to what it took.
        size_t most = 1 + bitmapBytes;
        // texts is filled here for the non-fixed fields and read again by the writing pass below.
        for (size_t c = 0; c < k; ++c) {
            const Column& col = st.columns[c];
            const OutColumn& o = plan[c];
            if (o.layout == Layout::None || col.isNull(slot))
                continue;
            if (o.layout == Layout::Fixed) {
                most += size_t(col.elemSize);
                continue;
            }
            texts[c] = st.text(int(c), slot);
            // UTF-16 takes at most two bytes for each byte of UTF-8, 1252 at most one.
            const bool isWide = o.layout == Layout::Wide || o.layout == Layout::WideMemo;
            most += size_t(o.prefix) + texts[c].size() * (isWide ? 2 : 1);
        }
        // The pointer into the buffer is taken after the resize, which may move the data.
        const qsizetype head = buf.size();
        buf.resize(head + qsizetype(most));
        char* const base = buf.data();
        char* p = base + head;
        *p++ = 0;
        char* const bitmap = p;
        std::memset(bitmap, 0, bitmapBytes);
        p += bitmapBytes;
        auto putLength = [](char* at, size_t len, int size) {
            const quint32 le = qToLittleEndian(quint32(len));
            std::memcpy(at, &le, size_t(size));
        };
        for (size_t c = 0; c < k; ++c) {
            const Column& col = st.columns[c];
            const OutColumn& o = plan[c];
            int bits = 0;
            if (o.layout == Layout::None) {
                bits = 2; // structured columns carry no value of their own
            } else if (col.isNull(slot)) {
                // NULL is bit pattern 1. Patterns are ORed into the zeroed bitmap at bits 2·(c%4)
                // of byte c/4, the same placement the reader uses.
                bits = 1;
            } else {
                const std::string_view v = texts[c];
                switch (o.layout) {
                case Layout::Fixed:
                    std::memcpy(p, col.fixedPtr(slot), size_t(col.elemSize));
                    p += col.elemSize;
                    break;
                case Layout::Binary:
                    putLength(p, v.size(), o.prefix);
                    p += o.prefix;
                    std::memcpy(p, v.data(), v.size());
                    p += v.size();
                    break;
                case Layout::Ansi:
                case Layout::AnsiMemo: {
                    size_t len = v.size();
                    // ASCII-only fields are copied as they are. Otherwise fromUtf8 writes the 1252
                    // bytes after the prefix and returns their count, so the prefix is filled in
                    // afterwards.
                    if (o.ascii)
                        std::memcpy(p + o.prefix, v.data(), len);
                    else
                        len = cp1252::fromUtf8(v, p + o.prefix);
                    putLength(p, len, o.prefix);
                    p += size_t(o.prefix) + len;
                    break;
                }
                case Layout::Wide:
                case Layout::WideMemo: {
                    // Each UTF-16 unit is written low byte first, and the length counts bytes:
                    // units × 2.
                    wide = QString::fromUtf8(v.data(), qsizetype(v.size()));
                    const size_t len = size_t(wide.size()) * 2;
                    putLength(p, len, o.prefix);
                    p += o.prefix;
                    for (const QChar ch : std::as_const(wide)) {
                        *p++ = char(ch.unicode() & 0xFF);
                        *p++ = char(ch.unicode() >> 8);
                    }
                    break;
                }
                case Layout::None: break;
                }
            }
            if (bits)
                bitmap[c / 4] = char(static_cast<unsigned char>(bitmap[c / 4]) | (unsigned(bits) << (2 * (c % 4))));
        }
        // The record is cut to the bytes it actually took. Flushing after each record keeps the
        // buffer near one block plus one record.
        buf.truncate(qsizetype(p - base));
        out.flushIfFull();
    }
    // Writes whatever is left below the block size.
    out.flush();
}

} // namespace corvane::dataset::detail
