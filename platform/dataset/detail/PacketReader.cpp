// Reader of MIDAS data packets in binary form (the XML form: XmlPacketReader.cpp),
// and the entry points for both. Every length and count
// read from the bytes is checked against what is left of the input before it
// is used, so a damaged or hostile file ends in a LoadError, never in a crash
// or in an allocation larger than the file.
#include "platform/dataset/detail/Packet.h"
#include "platform/dataset/detail/PacketParse.h"

#include "platform/dataset/Windows1252.h"
#include "platform/dataset/detail/Storage.h"
#include "platform/dataset/detail/Values.h"

#include <QDir>
#include <QIODevice>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <new>

using namespace Qt::StringLiterals;

namespace corvane::dataset::detail {

// Builds the text of every LoadError raised by guarded below, with the source path shown in the
// platform's native separator form.
QString loadErrorMessage(const QString& sourceName, const QString& reason)
{
    return u"Cannot load \"%1\": %2"_s.arg(QDir::toNativeSeparators(sourceName), reason);
}

namespace {

// Bytes of the packet, from memory or read from a device in blocks.
class Input
{
public:
    // Memory form: the whole packet is the window from the start, and m_device stays null, so any
    // read past the end goes to needSlow and ends in truncated.
    explicit Input(QByteArrayView data)
        : m_buf(data.data())
        , m_p(data.data())
        , m_e(data.data() + data.size())
        , m_size(data.size())
    {
    }

    // Device form: a 1 MiB block store that starts empty, so the first read goes through needSlow
    // to fill it. `size` is the count of bytes still to be read from the device.
    Input(QIODevice& device, qint64 size)
        : m_device(&device)
        , m_store(size_t(1) << 20)
        , m_size(size)
    {
        m_buf = m_p = m_e = m_store.data();
    }

    // Absolute offset in the input: m_base counts the bytes that lie before the current window,
    // and m_p - m_buf is the offset within it.
    qint64 pos() const { return m_base + (m_p - m_buf); }
    qint64 size() const { return m_size; }
    qint64 remaining() const { return m_size - pos(); }

    // Returns a pointer to the next n bytes and moves past them. The pointer stays valid only
    // until the next read, because needSlow moves the unread tail and may resize the store.
    const char* need(size_t n)
    {
        if (size_t(m_e - m_p) >= n) {
            const char* r = m_p;
            m_p += n;
            return r;
        }
        return needSlow(n);
    }

    // Values are copied from the raw bytes with memcpy, so they may start at any offset and need
    // no alignment.
    quint8 u8() { return static_cast<quint8>(*need(1)); }
    quint16 u16() { return get<quint16>(); }
    quint32 u32() { return get<quint32>(); }
    qint32 i32() { return get<qint32>(); }

    template<typename T>
    T get()
    {
        T v;
        std::memcpy(&v, need(sizeof v), sizeof v);
        return v;
    }

    // `n` bytes as a view that stays valid until the next read.
    std::string_view bytes(size_t n, std::string& scratch)
    {
        // The claimed length is checked against the rest of the input first, so a huge length
        // fails here before scratch is resized.
        if (qint64(n) > remaining())
            truncated(n);
        // Values up to the block size are served from the window itself.
        if (n <= (size_t(1) << 20))
            return {need(n), n};
        // Larger values are built in scratch: first the bytes already buffered, then the rest read
        // straight from the device. m_base grows with each read so pos() stays right while m_p
        // sits at the end of the window. In memory form the window holds every byte, so the loop
        // never runs.
        scratch.resize(n);
        size_t have = std::min(n, size_t(m_e - m_p));
        std::memcpy(scratch.data(), m_p, have);
        m_p += have;
        while (have < n) {
            const qint64 got = m_device->read(scratch.data() + have, qint64(n - have));
            if (got <= 0)
                readFailed();
            have += size_t(got);
            m_base += got;
        }
        return scratch;
    }

    void skip(qint64 n)
    {
        // The buffered part is used up first, and only the rest is skipped on the device. In
        // memory form the check above means nothing is left over.
        if (n > remaining())
            truncated(size_t(n));
        const qint64 inBuffer = std::min<qint64>(n, m_e - m_p);
        m_p += inBuffer;
        n -= inBuffer;
        if (n > 0) {
            if (m_device->skip(n) != n)
                readFailed();
            m_base += n;
        }
    }

    [[noreturn]] void truncated(size_t n) const
    {
        fail(u"the file is damaged or cut short: %1 more bytes were expected at byte %2 of %3"_s.arg(n).arg(pos()).arg(
            m_size));
    }

private:
    // Device-only refill: moves the unread tail to the front of the store and grows the store when
    // n is above its size. It then reads until n bytes are present. Each read is bounded by the
    // free room and by the bytes left in the input, so it never reads past m_size. Because
    // remaining() is at least n, `want` stays positive until n bytes are filled. Example: 100
    // bytes unread and n = 8 gives a copy of the 100 bytes and a read of up to 1 MiB minus 100.
    const char* needSlow(size_t n)
    {
        if (qint64(n) > remaining() || !m_device)
            truncated(n);
        const size_t have = size_t(m_e - m_p);
        std::memmove(m_store.data(), m_p, have);
        // Bytes consumed from the old window are added to m_base before the window is reset, so
        // pos() does not move.
        m_base += m_p - m_buf;
        if (n > m_store.size())
            m_store.resize(n);
        m_buf = m_store.data();
        m_p = m_buf;
        m_e = m_buf + have;
        size_t filled = have;
        while (filled < n) {
            const qint64 want = std::min<qint64>(qint64(m_store.size() - filled), m_size - m_base - qint64(filled));
            const qint64 got = m_device->read(m_store.data() + filled, want);
            if (got <= 0)
                readFailed();
            filled += size_t(got);
        }
        m_e = m_buf + filled;
        const char* r = m_p;
        m_p += n;
        return r;
    }

    [[noreturn]] void readFailed() const
    {
        fail(u"reading failed at byte %1: %2"_s.arg(pos()).arg(m_device ? m_device->errorString() : QString()));
    }

    QIODevice* m_device = nullptr;
    std::vector<char> m_store;
    const char* m_buf = nullptr;
    const char* m_p = nullptr;
    const char* m_e = nullptr;
    qint64 m_base = 0;
    qint64 m_size = 0;
};

// Names that are pure ASCII are taken as they are. Other names are tried as strict UTF-8 and fall
// back to Windows-1252 on any decoding error. Example: C3 A9 decodes as UTF-8 'é', while a lone E9
// is not valid UTF-8 and is read as 1252.
QString decodeName(std::string_view bytes)
{
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    }
    if (ascii)
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    return cp1252::decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// Copies at most the first 8 value bytes into a zeroed 64-bit integer. A shorter value fills only
// the low-address bytes and the rest stay zero.
quint64 propUInt(const Property& p)
{
    quint64 v = 0;
    const auto n = std::min<qsizetype>(p.value.size(), 8);
    std::memcpy(&v, p.value.constData(), size_t(n));
    return v;
}

// For a varying property the low 16 bits of the type word give the length-prefix size that
// readProperty kept at the front of the value. The prefix is skipped, trailing NULs are dropped,
// and the rest is decoded as 1252. A non-varying or too short property gives an empty string.
QString propString(const Property& p)
{
    const int prefix = int(p.typeWord & 0xFFFF);
    if (!(p.typeWord & kVarying) || prefix > p.value.size())
        return {};
    QByteArray data = p.value.mid(prefix);
    while (data.endsWith('\0'))
        data.chop(1);
    return cp1252::decode(data);
}

// Wire form: a name-length byte, the name, a 4-byte type word, then the value. The stored value
// keeps the bytes as they appeared: an array keeps its u32 count plus count × size bytes, and a
// varying value keeps its length prefix plus the data. Example: an array of three 4-byte items
// gives a 16-byte value.
Property readProperty(Input& in)
{
    Property p;
    const quint8 nameLen = in.u8();
    if (nameLen == 0)
        fail(u"a property without a name at byte %1"_s.arg(in.pos() - 1));
    p.name = QByteArray(in.need(nameLen), nameLen);
    p.typeWord = in.u32();
    const quint32 size = p.typeWord & 0xFFFF;
    if (p.typeWord & kArray) {
        const quint32 count = in.u32();
        // The product is taken in 64 bits, so even a count of 0xFFFFFFFF times a size of 0xFFFF
        // cannot wrap before the check.
        const quint64 total = quint64(count) * size;
        if (qint64(total) > in.remaining())
            fail(u"the property %1 claims %2 elements, more than the file holds"_s.arg(QString::fromLatin1(p.name)).arg(count));
        p.value.resize(qsizetype(4 + total));
        std::memcpy(p.value.data(), &count, 4);
        std::memcpy(p.value.data() + 4, in.need(size_t(total)), size_t(total));
    } else if (p.typeWord & kVarying) {
        if (size != 1 && size != 2 && size != 4)
            fail(u"the property %1 has an invalid length size %2"_s.arg(QString::fromLatin1(p.name)).arg(size));
        quint32 len = 0;
        // The 1-, 2- or 4-byte length fills only the low bytes of a zeroed u32.
        std::memcpy(&len, in.need(size), size);
        if (qint64(len) > in.remaining())
            fail(u"the property %1 claims %2 bytes, more than the file holds"_s.arg(QString::fromLatin1(p.name)).arg(len));
        p.value.resize(qsizetype(size + len));
        std::memcpy(p.value.data(), &len, size);
        std::memcpy(p.value.data() + size, in.need(len), len);
    } else {
        p.value = QByteArray(in.need(size), qsizetype(size));
    }
    return p;
}

// How the values of a column are laid out in a row.
enum class Layout : quint8 { Fixed, Bcd, Ansi, Wide, AnsiMemo, WideMemo, Binary, None };

// Per-column decoding plan, filled in by readColumn and used by the record loop of parseBinary.
// `prefix` applies only to varying layouts, and `fixedSize` only to Fixed and Bcd.
struct ColumnPlan
{
    Layout layout = Layout::Fixed;
    int prefix = 0;    // length prefix size of varying values
    int fixedSize = 0; // bytes of a fixed value
};

[[noreturn]] void badType(const QString& name, quint32 typeWord)
{
    fail(u"the field '%1' has an unsupported type (type word 0x%2)"_s.arg(name).arg(typeWord, 8, 16, QLatin1Char('0')));
}

// Reads a field descriptor: name, type word, attributes (bit 0x2 read-only, 0x4 required) and
// properties. WIDTH, DECIMALS and SUBTYPE refine the type. The type code and size then pick the
// FieldType, the in-memory representation and the row layout. Any combination not listed fails.
Column readColumn(Input& in, ColumnPlan& plan)
{
    const quint8 nameLen = in.u8();
    if (nameLen == 0)
        fail(u"a field without a name at byte %1"_s.arg(in.pos() - 1));
    const char* nameBytes = in.need(nameLen);
    const QString name = decodeName({nameBytes, nameLen});
    Column col;
    col.fromFile = true;
    col.typeWord = in.u32();
    col.attributes = in.u16();
    const quint16 propCount = in.u16();
    // Every property takes at least 6 bytes (length byte, one name byte, 4-byte type word), which
    // gives a cheap bound before the loop.
    if (qint64(propCount) * 6 > in.remaining())
        fail(u"the field '%1' claims %2 properties, more than the file holds"_s.arg(name).arg(propCount));
    for (int i = 0; i < propCount; ++i)
        col.props.push_back(readProperty(in));

    FieldDef& def = col.def;
    def.name = name;
    def.readOnly = col.attributes & 0x0002;
    def.required = col.attributes & 0x0004;
    qint64 width = -1;
    for (const Property& p : col.props) {
        if (p.name == "WIDTH")
            width = qint64(propUInt(p));
        else if (p.name == "DECIMALS")
            def.decimals = int(propUInt(p) & 0xFFFF);
        else if (p.name == "SUBTYPE")
            def.subType = propString(p);
    }
    const quint32 tw = col.typeWord;
    // The code sits in bits 16 to 21 and the size in the low 16 bits. Example: 0x00010004 gives
    // code 1, size 4, an Integer, or AutoInc when SUBTYPE is "Autoinc".
    const int code = int((tw >> 16) & 0x3F);
    const int size = int(tw & 0xFFFF);
    const bool varying = tw & kVarying;
    if ((tw & kArray) || (tw & kEmbedded) || code == 13 || code == 14 || code == 15)
        fail(u"the field '%1' is a nested table, array or reference, which is not supported"_s.arg(name));
    // The pseudo flag is accepted only on code 12.
    if ((tw & kPseudo) && code != 12)
        badType(name, tw);
    // Shared path for every fixed-width type: a varying flag is an error, and the row holds
    // exactly `bytes` bytes.
    auto fixed = [&](FieldType type, int bytes) {
        if (varying)
            badType(name, tw);
        def.type = type;
        col.repr = Repr::Fixed;
        col.elemSize = bytes;
        plan.layout = Layout::Fixed;
        plan.fixedSize = bytes;
    };
    switch (code) {
    case 1:
        switch (size) {
        case 1: fixed(FieldType::ShortInt, 1); break;
        case 2: fixed(FieldType::SmallInt, 2); break;
        case 4: fixed(def.subType.compare(u"Autoinc"_s, Qt::CaseInsensitive) == 0 ? FieldType::AutoInc : FieldType::Integer, 4); break;
        case 8: fixed(FieldType::LargeInt, 8); break;
        default: badType(name, tw);
        }
        break;
    case 2:
        switch (size) {
        case 1: fixed(FieldType::Byte, 1); break;
        case 2: fixed(FieldType::Word, 2); break;
        case 4: fixed(FieldType::LongWord, 4); break;
        case 8: fixed(FieldType::LargeWord, 8); break;
        default: badType(name, tw);
        }
        break;
    case 3:
        if (size != 1 && size != 2 && size != 4)
            badType(name, tw);
        fixed(FieldType::Boolean, size);
        break;
    case 4:
        if (size == 8)
            fixed(def.subType.compare(u"Money"_s, Qt::CaseInsensitive) == 0 ? FieldType::Currency : FieldType::Float, 8);
        else if (size == 10)
            fixed(FieldType::Extended, 10);
        else if (size == 4)
            fixed(FieldType::Single, 4);
        else
            badType(name, tw);
        break;
    case 5:
    case 18:
        // BCD values are copied as 18 raw bytes. The plan is switched to Bcd after fixed() has set
        // it. Precision comes from WIDTH, capped at 64, with 32 when WIDTH is absent. Example:
        // WIDTH 100 gives 64.
        fixed(code == 5 ? FieldType::BCD : FieldType::FMTBcd, 18);
        plan.layout = Layout::Bcd;
        def.size = width > 0 ? int(std::min<qint64>(width, 64)) : 32;
        break;
    case 6:
        if (size != 4)
            badType(name, tw);
        fixed(FieldType::Date, 4);
        break;
    case 7:
        if (size != 4)
            badType(name, tw);
        fixed(FieldType::Time, 4);
        break;
    case 8:
        if (size != 8)
            badType(name, tw);
        fixed(FieldType::DateTime, 8);
        break;
    case 17:
        if (size != 16)
            badType(name, tw);
        fixed(FieldType::SQLTimeStamp, 16);
        break;
    case 36:
        if (size != 20)
            badType(name, tw);
        fixed(FieldType::SQLTimeStampOffset, 20);
        break;
    case 27:
        if (size != 4 && size != 8)
            badType(name, tw);
        fixed(FieldType::Single, size);
        break;
    case 9:
    case 10:
        // Text fields must be varying with a 1-, 2- or 4-byte length prefix. WIDTH counts bytes,
        // so a wide field's width is halved into characters: WIDTH 40 gives 20. Without a positive
        // size the defaults are 255 and 127.
        if (!varying || (size != 1 && size != 2 && size != 4))
            badType(name, tw);
        def.type = code == 9 ? FieldType::String : FieldType::WideString;
        col.repr = Repr::Text;
        plan.layout = code == 9 ? Layout::Ansi : Layout::Wide;
        plan.prefix = size;
        if (width > 0)
            def.size = int(std::min<qint64>(code == 9 ? width : width / 2, 1 << 30));
        if (def.size <= 0)
            def.size = code == 9 ? 255 : 127;
        break;
    case 11:
        // A fixed code 11 field is Bytes of exactly `size` bytes, and size 0 is rejected.
        if (!varying) {
            if (size == 0)
                badType(name, tw);
            fixed(FieldType::Bytes, size);
            def.size = size;
            break;
        }
        if (size != 1 && size != 2 && size != 4)
            badType(name, tw);
        plan.prefix = size;
        // Only a 4-byte prefix can be a memo, chosen by SUBTYPE. Otherwise it is a Blob with a
        // 4-byte prefix or VarBytes with a 1- or 2-byte prefix.
        if (size == 4 && def.subType.compare(u"Text"_s, Qt::CaseInsensitive) == 0) {
            def.type = FieldType::Memo;
            col.repr = Repr::Text;
            plan.layout = Layout::AnsiMemo;
        } else if (size == 4 && def.subType.compare(u"WideText"_s, Qt::CaseInsensitive) == 0) {
            def.type = FieldType::WideMemo;
            col.repr = Repr::Text;
            plan.layout = Layout::WideMemo;
        } else {
            def.type = size == 4 ? FieldType::Blob : FieldType::VarBytes;
            col.repr = Repr::Binary;
            plan.layout = Layout::Binary;
        }
        if (width > 0)
            def.size = int(std::min<qint64>(width, 1 << 30));
        break;
    case 12:
        // Rows carry no value for this type; the type word's size is kept as the field size.
        def.type = FieldType::ADT;
        def.size = size;
        col.repr = Repr::None;
        plan.layout = Layout::None;
        break;
    default: badType(name, tw);
    }
    return col;
}

// UTF-16LE to UTF-8 (into `out`, resized to fit), cut at the first NUL when
// `cutAtZero`. Unpaired surrogates become U+FFFD.
void appendUtf16le(std::string& out, std::string_view bytes, bool cutAtZero)
{
    // Each UTF-16 unit yields at most 3 UTF-8 bytes, and a pair of units yields 4, which is below
    // its 6 bytes of room. So units × 3 bounds every write, and the string is cut to its real
    // length at the end. Example: 0xE9 0x00 gives 'é' as C3 A9.
    const size_t units = bytes.size() / 2;
    out.resize(units * 3);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < units; ++i) {
        char32_t u = char32_t(in[2 * i]) | (char32_t(in[2 * i + 1]) << 8);
        if (u < 0x80) {
            if (u == 0 && cutAtZero)
                break;
            *o++ = char(u);
            continue;
        }
        // A high surrogate followed by a low one forms a single code point: D83D DE00 gives
        // U+1F600. Otherwise the high unit alone becomes U+FFFD and the next unit is handled on
        // its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t lo = char32_t(in[2 * i + 2]) | (char32_t(in[2 * i + 3]) << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            // A surrogate pair: 4 bytes of UTF-8 from 4 bytes of UTF-16, within the room.
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    out.resize(size_t(o - out.data()));
}

bool isAscii(std::string_view s)
{
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Reads a 1-, 2- or 4-byte length into the low bytes of a zeroed u32.
quint32 readPrefix(Input& in, int prefix)
{
    quint32 len = 0;
    std::memcpy(&len, in.need(size_t(prefix)), size_t(prefix));
    return len;
}

// Layout: a 24-byte header, field descriptors, dataset properties, then records. Each record is a
// status byte, a bitmap of 2 bits per field, and the values of fields whose bits are 0. After the
// records, "not changed" values are copied from earlier versions through the change log. Last, the
// list of live slots is built from the statuses.
void parseBinary(Input& in, Storage& out)
{
    if (in.size() < 24)
        fail(u"the file is too short to be a data packet"_s);
    const quint32 magic = in.u32();
    if (magic != kMagic && magic != kOldMagic)
        fail(u"the file is not a data packet"_s);
    const quint16 major = in.u16();
    const quint16 minor = in.u16();
    // Any version part above 3 is rejected.
    if (major > 3 || minor > 3)
        fail(u"the packet version %1.%2 is not supported"_s.arg(major).arg(minor));
    const quint32 headerSize = in.u32();
    const quint16 columnCount = in.u16();
    const quint32 rowCount = in.u32();
    const quint32 flags = in.u32();
    const quint16 dataOffset = in.u16();
    if (headerSize < 24 || qint64(headerSize) > in.size())
        fail(u"the packet header size %1 is invalid"_s.arg(headerSize));
    // Header bytes beyond the 24 read here are skipped.
    in.skip(qint64(headerSize) - 24);
    // Flag bit 0x1 means field definitions follow, 0x2 means dataOffset is valid, and 0x8000 means
    // records in XML form.
    if (!(flags & 1))
        fail(u"the packet holds no field definitions"_s);
    if (flags & 0x8000)
        fail(u"packets with records in XML form are not supported"_s);
    if (columnCount == 0)
        fail(u"the packet defines no fields"_s);
    // Each descriptor takes at least 10 bytes: name length, one name byte, type word, attributes
    // and property count.
    if (qint64(columnCount) * 10 > in.remaining())
        fail(u"the packet claims %1 fields, more than the file holds"_s.arg(columnCount));

    std::vector<Column> columns;
    std::vector<ColumnPlan> plans(columnCount);
    columns.reserve(columnCount);
    QHash<QString, int> names;
    for (int i = 0; i < columnCount; ++i) {
        columns.push_back(readColumn(in, plans[size_t(i)]));
        // Names are compared in lower case, so "Name" and "NAME" count as a duplicate.
        const QString key = columns.back().def.name.toLower();
        if (names.contains(key))
            fail(u"the field name '%1' appears twice"_s.arg(columns.back().def.name));
        names.insert(key, i);
    }

    const quint16 propCount = in.u16();
    if (qint64(propCount) * 6 > in.remaining())
        fail(u"the packet claims %1 properties, more than the file holds"_s.arg(propCount));
    std::vector<quint32> changeLog;
    std::vector<Property> keptProps;
    QByteArray saveId;
    int lcid = 0;
    qint64 autoInc = 0;
    bool hasAutoIncProp = false;
    for (int i = 0; i < propCount; ++i) {
        Property p = readProperty(in);
        if (p.name == "CHANGE_LOG") {
            // Only an array of 4-byte entries is used. readProperty already sized its value to 4 +
            // count × 4, so the copy stays inside it.
            if ((p.typeWord & kArray) && (p.typeWord & 0xFFFF) == 4) {
                quint32 count = 0;
                std::memcpy(&count, p.value.constData(), 4);
                changeLog.resize(count);
                if (count)
                    std::memcpy(changeLog.data(), p.value.constData() + 4, size_t(count) * 4);
            }
        } else if (p.name == "LCID" && !(p.typeWord & (kArray | kVarying))) {
            lcid = int(propUInt(p));
        } else if (p.name == "AUTOINCVALUE" && !(p.typeWord & (kArray | kVarying))) {
            // Taken as a signed 32-bit value, so bytes FF FF FF FF give -1.
            autoInc = qint64(qint32(propUInt(p)));
            hasAutoIncProp = true;
        } else if (p.name == kSaveIdProperty && (p.typeWord & kVarying) && !(p.typeWord & kArray)) {
            // Not kept: a saved copy gets an identity of its own.
            const QByteArray id = QByteArray::fromHex(p.value.mid(qsizetype(p.typeWord & 0xFFFF)));
            // The id is kept only when the hex digits decode to exactly kSaveIdBytes; any other
            // value is dropped.
            if (id.size() == kSaveIdBytes)
                saveId = id;
        } else if (p.name != "DATASET_DELTA") {
            keptProps.push_back(std::move(p));
        }
    }
    if (flags & 2) {
        // The offset is only 16 bits. An offset before the current position fails, and any gap up
        // to it is skipped.
        if (dataOffset < in.pos())
            fail(u"the record data offset %1 points inside the field definitions"_s.arg(dataOffset));
        in.skip(dataOffset - in.pos());
    }

    // The storage is filled only after all metadata has parsed, so a bad descriptor leaves it
    // untouched.
    out.create(columns);
    out.datasetProps = std::move(keptProps);
    out.saveId = saveId;
    out.lcid = lcid;
    out.autoIncValue = autoInc;
    out.writeAutoInc = hasAutoIncProp;

    const size_t k = columns.size();
    // Four fields share each bitmap byte: 5 fields give 2 bytes and a minimum record of 3 bytes.
    const size_t bitmapBytes = (k + 3) / 4;
    const size_t minRow = 1 + bitmapBytes;
    // Every record needs at least minRow bytes, which bounds rowCount before any slots are
    // allocated.
    if (quint64(rowCount) * minRow > quint64(in.remaining()))
        fail(u"the packet claims %1 records, more than the file holds"_s.arg(rowCount));
    // Every record starts with all fields NULL; the loop fills in the values.
    out.addNullSlots(rowCount);
    std::vector<quint8> statuses(rowCount);
    std::vector<std::pair<quint32, quint32>> notChanged;
    std::vector<unsigned char> bitmap(bitmapBytes);
    std::string scratch;
    std::string converted;
    for (quint32 r = 0; r < rowCount; ++r) {
        // The status and bitmap are taken in one read and copied out before the value reads can
        // move the window.
        const char* head = in.need(minRow);
        statuses[r] = static_cast<quint8>(head[0]);
        std::memcpy(bitmap.data(), head + 1, bitmapBytes);
        const quint32 slot = r;
        for (size_t c = 0; c < k; ++c) {
            // Field c uses bits 2·(c%4) of byte c/4: field 5 uses bits 2 and 3 of byte 1. Bits 0
            // mean a value follows, 1 leaves NULL, and 2 means not changed.
            const int bits = (bitmap[c / 4] >> (2 * (c % 4))) & 3;
            Column& col = out.columns[c];
            const ColumnPlan& plan = plans[c];
            if (bits != 0) {
                // Fields with no layout have nothing to copy, so their "not changed" marks are not
                // recorded.
                if (bits == 2 && plan.layout != Layout::None)
                    notChanged.emplace_back(slot, quint32(c));
                continue;
            }
            switch (plan.layout) {
            case Layout::Fixed:
            case Layout::Bcd:
                // Fixed and BCD values are copied raw into the slot, and the slot is marked
                // non-NULL.
                std::memcpy(col.fixedPtr(slot), in.need(size_t(plan.fixedSize)), size_t(plan.fixedSize));
                col.setNullBit(slot, false);
                break;
            case Layout::None: break;
            case Layout::Ansi:
            case Layout::AnsiMemo:
            case Layout::Wide:
            case Layout::WideMemo:
            case Layout::Binary: {
                quint32 len = readPrefix(in, plan.prefix);
                // With a 4-byte prefix the top bit marks a blob that was not fetched: no bytes
                // follow, and the slot stays NULL.
                if (plan.prefix == 4 && (len & 0x80000000u)) {
                    // A blob that was not fetched: no bytes follow.
                    break;
                }
                // The view may point into the input window, so it is used before any further read.
                std::string_view v = in.bytes(len, scratch);
                if (plan.layout == Layout::Binary) {
                    col.refs[slot] = out.heap.add(v);
                } else if (plan.layout == Layout::Ansi || plan.layout == Layout::AnsiMemo) {
                    if (plan.layout == Layout::Ansi) {
                        // Only short strings are cut at their first NUL; memos keep embedded NULs.
                        const size_t zero = v.find('\0');
                        if (zero != std::string_view::npos)
                            v = v.substr(0, zero);
                    }
                    // ASCII bytes are the same in 1252 and UTF-8. Other values are converted from
                    // 1252 into the reused `converted` buffer.
                    if (isAscii(v)) {
                        col.refs[slot] = out.heap.add(v);
                    } else {
                        converted.clear();
                        cp1252::appendUtf8(converted, v);
                        col.refs[slot] = out.heap.add(converted);
                    }
                } else {
                    // A wide value must be whole UTF-16 units. Short wide strings stop at a NUL,
                    // and wide memos keep it.
                    if (len % 2)
                        fail(u"a value of the wide text field '%1' has an odd length"_s.arg(col.def.name));
                    appendUtf16le(converted, v, plan.layout == Layout::Wide);
                    col.refs[slot] = out.heap.add(converted);
                }
                break;
            }
            }
        }
    }
    // Bytes left after the last record are an error, so the claimed counts must use up the whole
    // input.
    if (in.remaining() != 0)
        fail(u"%1 unexpected bytes follow the last record"_s.arg(in.remaining()));

    // "Not changed" values come from the version the edit was made on.
    if (!notChanged.empty()) {
        // previous maps a slot to the slot its edit was made on. The log holds (made, before,
        // action) triples of 1-based record numbers, and only entries with action bit 8 and made >
        // before count. Example: (5, 2, 8) gives previous[4] = 1. Since a source is always an
        // earlier slot, and marks are listed in slot order, a chain of unchanged values is already
        // resolved when it is copied.
        std::vector<quint32> previous(rowCount, 0xFFFFFFFFu);
        for (size_t t = 0; t + 2 < changeLog.size(); t += 3) {
            const quint32 made = changeLog[t];
            const quint32 before = changeLog[t + 1];
            const quint32 action = changeLog[t + 2];
            if ((action & 8) && before >= 1 && made > before && made <= rowCount)
                previous[made - 1] = before - 1;
        }
        for (const auto& [slot, c] : notChanged) {
            const quint32 from = previous[slot];
            if (from == 0xFFFFFFFFu)
                continue;
            Column& col = out.columns[c];
            // Fixed values take the bytes and the NULL state of the earlier slot. References at or
            // above Heap::kEmpty are copied as they are. Any other reference is added to the heap
            // again from the earlier value's bytes.
            if (col.repr == Repr::Fixed) {
                std::memcpy(col.fixedPtr(slot), col.fixedPtr(from), size_t(col.elemSize));
                col.setNullBit(slot, col.isNull(from));
            } else if (col.repr == Repr::Text || col.repr == Repr::Binary) {
                const quint32 ref = col.refs[from];
                col.refs[slot] = ref >= Heap::kEmpty ? ref : out.heap.add(out.heap.get(ref));
            }
        }
    }

    // The current view: records neither superseded, deleted nor undone.
    auto& live = out.records->slots;
    live.clear();
    live.reserve(rowCount);
    for (quint32 r = 0; r < rowCount; ++r) {
        // A record is live only when none of status bits 0x01, 0x02 and 0x20 is set: status 0x04
        // stays, and 0x01 is dropped.
        if ((statuses[r] & 0x23) == 0)
            live.push_back(r);
    }
    out.compactSlots();
}

// Looks at no more than the first 64 bytes, passing over ASCII whitespace and any byte at or above
// 0x80. It is true at the first '<', and false at any other ASCII byte or when the 64 bytes hold
// no '<'.
bool looksLikeXml(QByteArrayView data)
{
    for (const char c : data.first(std::min<qsizetype>(data.size(), 64))) {
        if (c == '<')
            return true;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 0x80)
            return false;
    }
    return false;
}

// Runs `parse` and turns every failure into a LoadError that names the source. The storage is
// cleared first in each case, so nothing partly loaded remains. A LoadError already raised passes
// on unchanged, and a failed allocation gets its own message.
template<typename Parse>
void guarded(Storage& out, const QString& sourceName, Parse parse)
{
    try {
        parse();
    } catch (const ParseFailure& f) {
        out.clearAll();
        throw LoadError(loadErrorMessage(sourceName, f.reason));
    } catch (const LoadError&) {
        out.clearAll();
        throw;
    } catch (const DataSetError& e) {
        out.clearAll();
        throw LoadError(loadErrorMessage(sourceName, e.message()));
    } catch (const std::bad_alloc&) {
        out.clearAll();
        throw LoadError(loadErrorMessage(sourceName, u"there is not enough memory to load it"_s));
    }
}

} // namespace

void readPacket(QByteArrayView data, Storage& out, const QString& sourceName)
{
    guarded(out, sourceName, [&] {
        // Binary needs at least the 4-byte magic. A 1- to 3-byte input that does not look like XML
        // ends as "not a data packet", and an empty one as "the file is empty".
        if (data.size() >= 4 && !looksLikeXml(data)) {
            Input in(data);
            parseBinary(in, out);
        } else if (looksLikeXml(data)) {
            parseXml(data, out);
        } else {
            fail(data.isEmpty() ? u"the file is empty"_s : u"the file is not a data packet"_s);
        }
    });
}

void readPacket(QIODevice& device, Storage& out, const QString& sourceName)
{
    guarded(out, sourceName, [&] {
        // peek leaves the bytes in the device, so both branches read from the same starting
        // position.
        const QByteArray head = device.peek(64);
        if (looksLikeXml(head)) {
            const QByteArray all = device.readAll();
            parseXml(all, out);
        } else if (head.size() >= 4) {
            // The binary reader streams from the current position to the end of the device in 1
            // MiB blocks.
            Input in(device, device.size() - device.pos());
            parseBinary(in, out);
        } else {
            fail(head.isEmpty() ? u"the file is empty"_s : u"the file is not a data packet"_s);
        }
    });
}

} // namespace corvane::dataset::detail
