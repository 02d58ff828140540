/*
 * Keeps a table column by column: fixed-width values sit in per-column byte arrays with a bitmap
 * of null bits, while text and binary values are 32-bit references into a Heap of length-prefixed
 * chunks, with large values kept apart. Records are slot numbers, and `records` lists the live
 * ones in ascending order. Sorted Indexes over key parts are built on request, shared through
 * shared_ptr, and watched weakly in m_indexes and held strongly for a while in m_kept. Inserts,
 * updates and deletes keep those indexes, the key hashes and the journal in step and tell
 * observers before and after. The Held variants leave changeDone to the caller, and compactSlots
 * and maybeCompactHeap reclaim the space of deleted records and dropped text.
 */
#include "platform/dataset/detail/Storage.h"

#include "platform/dataset/detail/Journal.h"
#include "platform/dataset/detail/Utf8.h"
#include "platform/dataset/detail/Values.h"

#include <QChar>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

using namespace Qt::StringLiterals;

namespace corvane::dataset::detail {

// ---------------------------------------------------------------- Heap

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Chunks of 2 MB and more are aligned to huge pages and offered to the kernel
// as such: loading a large table then faults in far fewer pages.
char* allocateChunk(size_t size)
{
    if (size >= kHugePage) {
        // The 2 MB alignment lets madvise offer the whole range as huge pages. The hint is only
        // given where MADV_HUGEPAGE is defined, and its result is ignored, so a refused hint
        // leaves ordinary pages.
        void* p = std::aligned_alloc(kHugePage, size);
        if (!p)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(p, size, MADV_HUGEPAGE);
#endif
        return static_cast<char*>(p);
    }
    void* p = std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

} // namespace

// Chunks come from either malloc or aligned_alloc, and both are given back with free, so one
// deleter serves both paths.
void Heap::FreeChunk::operator()(char* p) const
{
    std::free(p);
}

// Returns a 32-bit reference. It is kEmpty for empty input, kBigFlag with an index into m_big for
// values over kMaxSmall, and otherwise the chunk number shifted by kOffsetBits together with the
// byte offset in that chunk. Small values are appended whole to the newest chunk behind a length
// header and never move while the chunk lives.
quint32 Heap::add(std::string_view bytes)
{
    if (bytes.empty())
        return kEmpty;
    if (bytes.size() > kMaxSmall) {
        quint32 index = 0;
        // Indexes freed by release are reused before m_big grows. A new index must stay below
        // kEmpty once kBigFlag is set, which the limit below checks.
        if (!m_freeBig.empty()) {
            index = m_freeBig.back();
            m_freeBig.pop_back();
            m_big[index].assign(bytes);
        } else {
            if (m_big.size() >= size_t(kEmpty & ~kBigFlag) - 1)
                throw DataSetError(u"The table holds too many large values"_s);
            index = quint32(m_big.size());
            m_big.emplace_back(bytes);
        }
        m_live += bytes.size();
        return kBigFlag | index;
    }
    // The header is one byte under 128 and two bytes otherwise. For 300 bytes it stores 0xAC (0x80
    // | 44, from 300 & 0x7F) then 2 (300 >> 7), so need is 302.
    const size_t need = bytes.size() + (bytes.size() < 128 ? 1 : 2);
    // A value that does not fit the rest of the newest chunk opens a new one, and the unused tail
    // of the old chunk is simply left.
    if (m_chunks.empty() || m_used + need > m_chunkSizes.back()) {
        if (m_chunks.size() >= kMaxChunks)
            throw DataSetError(u"The table holds too much text to be kept in memory"_s);
        // Chunk sizes start at 16384 and double up to kMaxChunk: 16 K, 32 K, 64 K and so on.
        const size_t size = m_chunks.empty() ? size_t(16384) : std::min(kMaxChunk, size_t(m_chunkSizes.back()) * 2);
        m_chunks.emplace_back(allocateChunk(size));
        m_chunkSizes.push_back(quint32(size));
        m_used = 0;
    }
    char* p = m_chunks.back().get() + m_used;
    // The reference is taken before m_used advances, so it points at the header byte.
    const quint32 ref = quint32(((m_chunks.size() - 1) << kOffsetBits) | m_used);
    size_t header = 1;
    if (bytes.size() < 128) {
        p[0] = char(bytes.size());
    } else {
        p[0] = char(0x80 | (bytes.size() & 0x7F));
        p[1] = char(bytes.size() >> 7);
        header = 2;
    }
    std::memcpy(p + header, bytes.data(), bytes.size());
    m_used += need;
    m_live += bytes.size();
    return ref;
}

// References at or above kEmpty own no bytes and are ignored. A big value gives its memory back at
// once and its index is queued for reuse. A small value stays in its chunk and only moves its
// length from live to garbage, which maybeCompactHeap later reclaims.
void Heap::release(quint32 ref)
{
    if (ref >= kEmpty)
        return;
    if (ref & kBigFlag) {
        const quint32 index = ref & ~kBigFlag;
        m_live -= m_big[index].size();
        // Swapping with an empty string gives the capacity back, which assigning an empty value
        // need not do.
        std::string().swap(m_big[index]);
        m_freeBig.push_back(index);
        return;
    }
    // The length is read back through the header before the bytes are counted as garbage.
    const size_t len = get(ref).size();
    m_live -= len;
    m_garbage += len;
}

void Heap::clear()
{
    m_chunks.clear();
    m_chunkSizes.clear();
    m_used = 0;
    m_big.clear();
    m_freeBig.clear();
    m_live = 0;
    m_garbage = 0;
}

// Counts whole chunk sizes, used or not, plus the capacity of each big string.
size_t Heap::capacityBytes() const
{
    size_t total = 0;
    for (const quint32 s : m_chunkSizes)
        total += s;
    for (const auto& b : m_big)
        total += b.capacity();
    return total;
}

// ---------------------------------------------------------------- comparisons

namespace {

// Decodes the code point starting at byte i with nextUtf8 and moves i past it.
char32_t decodeUtf8(std::string_view s, size_t& i)
{
    const auto* base = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* p = base + i;
    const char32_t cp = nextUtf8(p, base + s.size());
    i = static_cast<size_t>(p - base);
    return cp;
}

// ASCII is folded by hand, A to Z onto a to z, and other code points go to QChar's case folding.
char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Compares UTF-8 texts by code points (byte order of UTF-8), optionally folding
// case. With `prefix`, `b` that is a prefix of `a` compares equal.
int compareUtf8(std::string_view a, std::string_view b, bool caseInsensitive, bool prefix)
{
    if (!caseInsensitive) {
        // Cutting a to b's length makes any text that starts with b compare equal. With a "Berlin"
        // and b "Ber" this gives 0.
        if (prefix && a.size() >= b.size())
            a = a.substr(0, b.size());
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        char32_t x;
        char32_t y;
        // When both bytes are ASCII, one byte is one code point. Otherwise both sides are decoded,
        // since one may be ASCII and the other not.
        if (ca < 0x80 && cb < 0x80) {
            x = fold(ca);
            y = fold(cb);
            ++i;
            ++j;
        } else {
            x = fold(decodeUtf8(a, i));
            y = fold(decodeUtf8(b, j));
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When b is used up, the result is equal if a is too or only a prefix is asked for. For a
    // "Apple" and b "app" this gives 0 with prefix and 1 without. When a runs out first, the
    // result is -1.
    if (j == b.size())
        return (i == a.size() || prefix) ? 0 : 1;
    return -1;
}

// Sort keys hold the first 16 bytes of a text (many values share their
// first 8, like numbered names).
constexpr size_t kPrefixBytes = 16;

struct FoldedPrefix
{
    quint64 prefix = 0;  // the first 16 bytes of the folded text in UTF-8, zero-padded
    quint64 prefix2 = 0;
    quint16 length = 0;  // bytes of the folded text, up to 17 (17: longer than the prefix)
};

// Folds each code point and writes it back as UTF-8 until at least 17 bytes exist; one code point
// can push n to 20, which out has room for. length is 17 when input remains or more than 16 bytes
// came out. The bytes are packed big-endian, so comparing the integers compares the bytes.
FoldedPrefix foldedPrefix(std::string_view s)
{
    unsigned char out[kPrefixBytes + 4] = {};
    size_t n = 0;
    size_t i = 0;
    while (i < s.size() && n < kPrefixBytes + 1) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp;
        if (b < 0x80) {
            cp = fold(b);
            ++i;
        } else {
            cp = fold(decodeUtf8(s, i));
        }
        if (cp < 0x80) {
            out[n++] = static_cast<unsigned char>(cp);
        } else if (cp < 0x800) {
            out[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            out[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            out[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            out[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            out[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        }
    }
    FoldedPrefix f;
    // For "AB", folding gives "ab", so length is 2, prefix is 0x6162000000000000 and prefix2 is 0.
    f.length = quint16(i < s.size() ? kPrefixBytes + 1 : std::min(n, kPrefixBytes + 1));
    for (size_t k = 0; k < 8; ++k) {
        f.prefix = (f.prefix << 8) | out[k];
        f.prefix2 = (f.prefix2 << 8) | out[k + 8];
    }
    return f;
}

// Both numbers come from the same column, so x's kind decides which member is compared for both.
int compareNumbers(const FixedNumber& x, const FixedNumber& y)
{
    switch (x.kind) {
    case FixedNumber::Signed: return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
    case FixedNumber::Unsigned: return x.u < y.u ? -1 : (x.u > y.u ? 1 : 0);
    case FixedNumber::Real: return x.d < y.d ? -1 : (x.d > y.d ? 1 : 0);
    }
    return 0;
}

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// Gives the byte width of each fixed-size type. Bytes takes the defined size, and types not listed
// get 0.
int fixedSizeFor(FieldType type, int size)
{
    switch (type) {
    case FieldType::ShortInt:
    case FieldType::Byte: return 1;
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Boolean: return 2;
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::LongWord:
    case FieldType::Single:
    case FieldType::Date:
    case FieldType::Time: return 4;
    case FieldType::LargeInt:
    case FieldType::LargeWord:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::DateTime: return 8;
    case FieldType::Extended: return 10;
    case FieldType::SQLTimeStamp: return 16;
    case FieldType::BCD:
    case FieldType::FMTBcd: return 18;
    case FieldType::SQLTimeStampOffset: return 20;
    case FieldType::Bytes: return size;
    default: return 0;
    }
}

// AutoInc columns are made read-only here because insertRecordHeld fills in their value.
Column columnForDef(const FieldDef& def)
{
    Column c;
    c.def = def;
    if (isTextType(def.type))
        c.repr = Repr::Text;
    else if (def.type == FieldType::VarBytes || def.type == FieldType::Blob)
        c.repr = Repr::Binary;
    else if (def.type == FieldType::ADT)
        c.repr = Repr::None;
    else
        c.repr = Repr::Fixed;
    c.elemSize = fixedSizeFor(def.type, def.size);
    if (def.type == FieldType::AutoInc)
        c.def.readOnly = true;
    return c;
}

// ---------------------------------------------------------------- Storage

Storage::Storage()
    : records(std::make_shared<Index>())
{
}

// `records` keeps the same Index object, only emptied, so anyone holding that pointer sees an
// empty table.
void Storage::clearAll()
{
    active = false;
    columns.clear();
    byName.clear();
    heap.clear();
    slotCount = 0;
    records->slots.clear();
    m_kept.clear();
    m_indexes.clear();
    dropKeyHashes();
    datasetProps.clear();
    saveId.clear();
    lcid = 0;
    autoIncValue = 0;
    writeAutoInc = false;
}

void Storage::create(const std::vector<Column>& cols)
{
    clearAll();
    columns = cols;
    // Names are stored lowercased so columnIndex finds them in any case.
    for (size_t i = 0; i < columns.size(); ++i)
        byName.insert(columns[i].def.name.toLower(), int(i));
    active = true;
}

// Takes over another storage's table while keeping this one's `records` object, observers and
// journal. Only the slot list is moved into `records`. Indexes and key hashes are dropped, since
// they describe the content that was here before.
void Storage::adopt(Storage&& other)
{
    active = other.active;
    columns = std::move(other.columns);
    byName = std::move(other.byName);
    heap = std::move(other.heap);
    slotCount = other.slotCount;
    records->slots = std::move(other.records->slots);
    m_kept.clear();
    m_indexes.clear();
    dropKeyHashes();
    datasetProps = std::move(other.datasetProps);
    saveId = other.saveId;
    lcid = other.lcid;
    autoIncValue = other.autoIncValue;
    writeAutoInc = other.writeAutoInc;
}

int Storage::columnIndex(const QString& name) const
{
    return byName.value(name.toLower(), -1);
}

// records->slots ascends by slot number: a new slot is always the highest and is appended, deletes
// erase in place, and compactSlots renumbers in order. The binary search depends on that.
bool Storage::isLive(quint32 slot) const
{
    const auto& s = records->slots;
    return std::binary_search(s.begin(), s.end(), slot);
}

// col and slot must be in range, because nothing is checked here.
QVariant Storage::value(int col, quint32 slot) const
{
    const Column& c = columns[size_t(col)];
    switch (c.repr) {
    case Repr::Fixed:
        if (c.isNull(slot))
            return {};
        return decodeFixed(c, c.fixedPtr(slot));
    case Repr::Text: {
        const quint32 ref = c.refs[slot];
        if (ref == Heap::kNull)
            return {};
        const std::string_view t = heap.get(ref);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case Repr::Binary: {
        const quint32 ref = c.refs[slot];
        if (ref == Heap::kNull)
            return {};
        const std::string_view t = heap.get(ref);
        return QByteArray(t.data(), qsizetype(t.size()));
    }
    case Repr::None: return {};
    }
    return {};
}

// Grows every column by one null entry and returns the new slot number, which is not yet listed in
// `records`. The limit keeps slot numbers clear of 0xFFFFFFFF, which findPosition uses to mean no
// position.
quint32 Storage::newSlot()
{
    if (slotCount >= 0xFFFFFFF0u)
        throw DataSetError(u"The table holds too many records"_s);
    const quint32 slot = slotCount++;
    for (Column& c : columns) {
        switch (c.repr) {
        case Repr::Fixed:
            // Fixed columns get zeroed bytes and then share the null-bit step with None columns.
            c.fixed.resize(c.fixed.size() + size_t(c.elemSize));
            [[fallthrough]];
        case Repr::None:
            // A new 64-bit word of null bits starts at each slot that is a multiple of 64.
            if ((slot & 63) == 0)
                c.nulls.push_back(0);
            c.setNullBit(slot, true);
            break;
        case Repr::Text:
        case Repr::Binary: c.refs.push_back(Heap::kNull); break;
        }
    }
    return slot;
}

// For example, slotCount 100 and count 30 give a total of 130, three words of null bits, and bits
// 100 to 129 set.
void Storage::addNullSlots(quint32 count)
{
    if (quint64(slotCount) + count >= 0xFFFFFFF0u)
        throw DataSetError(u"The table holds too many records"_s);
    const size_t total = size_t(slotCount) + count;
    for (Column& c : columns) {
        switch (c.repr) {
        case Repr::Fixed:
            c.fixed.resize(total * size_t(c.elemSize));
            [[fallthrough]];
        case Repr::None:
            c.nulls.resize((total + 63) / 64, 0);
            for (size_t s = slotCount; s < total; ++s)
                c.nulls[s >> 6] |= quint64(1) << (s & 63);
            break;
        case Repr::Text:
        case Repr::Binary: c.refs.resize(total, Heap::kNull); break;
        }
    }
    slotCount = quint32(total);
}

void Storage::reserveHeadroom(size_t more)
{
    // Makes room for at least 1024 more records, an eighth of the table, or `more`, whichever is
    // largest. At 80000 slots that means 90000 in all.
    const size_t total = size_t(slotCount) + std::max({ size_t(1024), size_t(slotCount) / 8, more });
    for (Column& c : columns) {
        switch (c.repr) {
        case Repr::Fixed:
            c.fixed.reserve(total * size_t(c.elemSize));
            [[fallthrough]];
        case Repr::None: c.nulls.reserve((total + 63) / 64); break;
        case Repr::Text:
        case Repr::Binary: c.refs.reserve(total); break;
        }
    }
    records->slots.reserve(total);
}

// Takes utf8 as already being UTF-8. The old reference is released first, so its bytes count as
// garbage.
void Storage::setText(int col, quint32 slot, std::string_view utf8)
{
    Column& c = columns[size_t(col)];
    heap.release(c.refs[slot]);
    c.refs[slot] = heap.add(utf8);
}

// Returns false without storing anything when the text is longer than 256 characters or holds a
// non-ASCII character. The caller then converts the text to UTF-8 instead.
bool Storage::storeShortAscii(Column& c, quint32 slot, const QString& text)
{
    // Short ASCII text is its own UTF-8: no converted copy is made on the way in.
    constexpr qsizetype kMax = 256;
    const qsizetype n = text.size();
    if (n > kMax)
        return false;
    char bytes[kMax];
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (chars[i].unicode() >= 0x80)
            return false;
        bytes[i] = char(chars[i].unicode());
    }
    c.refs[slot] = heap.add(std::string_view(bytes, size_t(n)));
    return true;
}

void Storage::setValue(int col, quint32 slot, const QVariant& v)
{
    Column& c = columns[size_t(col)];
    switch (c.repr) {
    case Repr::Fixed:
        // A null fixed value also has its bytes zeroed, as a new slot has.
        if (!v.isValid()) {
            c.setNullBit(slot, true);
            std::memset(c.fixedPtr(slot), 0, size_t(c.elemSize));
        } else {
            encodeFixed(c, v, c.fixedPtr(slot));
            c.setNullBit(slot, false);
        }
        break;
    case Repr::Text:
    case Repr::Binary: {
        // The old reference is released in every case, and each branch below then writes a new
        // one.
        heap.release(c.refs[slot]);
        if (!v.isValid()) {
            c.refs[slot] = Heap::kNull;
        } else if (c.repr == Repr::Text && v.typeId() == QMetaType::QString
                   && storeShortAscii(c, slot, *static_cast<const QString*>(v.constData()))) {
            // Stored from the text's own characters.
        } else {
            // Text is stored as the UTF-8 of its string form, and binary as the variant's bytes.
            const QByteArray bytes = c.repr == Repr::Text ? v.toString().toUtf8() : v.toByteArray();
            c.refs[slot] = heap.add(std::string_view(bytes.constData(), size_t(bytes.size())));
        }
        break;
    }
    case Repr::None: break;
    }
}

// Releases the record's text and binary values and marks them null. Fixed values and the slot
// itself stay until compactSlots.
void Storage::releaseValues(quint32 slot)
{
    for (Column& c : columns) {
        if (c.repr == Repr::Text || c.repr == Repr::Binary) {
            heap.release(c.refs[slot]);
            c.refs[slot] = Heap::kNull;
        }
    }
}

// Runs the Held variant and then sends one changeDone to the observers.
quint32 Storage::insertRecord(const std::vector<QVariant>& values)
{
    const quint32 slot = insertRecordHeld(values);
    notifyDone();
    return slot;
}

// Adds a record and tells observers afterChange but not changeDone, so several changes can come
// before a single notifyDone. Values past the column count are ignored, and invalid ones leave
// their field null.
quint32 Storage::insertRecordHeld(const std::vector<QVariant>& values)
{
    ++modifications;
    const quint32 slot = newSlot();
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (values[i].isValid())
            setValue(int(i), slot, values[i]);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].def.type != FieldType::AutoInc || !columns[i].isNull(slot))
            continue;
        // An autoIncValue of 0 or below means no counter yet. It then starts one above the highest
        // value among live records, so a highest of 41 gives 42, and it counts up from there.
        if (autoIncValue <= 0) {
            qint64 highest = 0;
            for (const quint32 s : records->slots) {
                if (!columns[i].isNull(s))
                    highest = std::max<qint64>(highest, value(int(i), s).toLongLong());
            }
            autoIncValue = highest + 1;
        }
        setValue(int(i), slot, QVariant(int(autoIncValue)));
        ++autoIncValue;
        writeAutoInc = true;
    }
    // Appending keeps `records` ascending, because the new slot is the highest.
    records->slots.push_back(slot);
    // The insert is counted against kept indexes nobody uses before they are updated. An index let
    // go here is destroyed, and insertIntoIndexes then skips it.
    ageKeptIndexes(nullptr);
    insertIntoIndexes(slot);
    for (const auto& h : m_hashes)
        h->add(slot);
    if (journal && journal->enabled)
        journal->logInsert(*this, slot);
    tellObservers(ChangeKind::Insert, slot);
    return slot;
}

void Storage::updateRecord(quint32 slot, const std::vector<QVariant>& values, const std::vector<bool>& set)
{
    updateRecordHeld(slot, values, set);
    notifyDone();
}

// Writes the fields whose flag in `set` is true. Positions in the affected indexes are looked up
// before the values change, because the binary search must compare by the old key. Hashes over
// written fields likewise drop the slot first and take it back afterwards.
void Storage::updateRecordHeld(quint32 slot, const std::vector<QVariant>& values, const std::vector<bool>& set)
{
    ++modifications;
    tellEach([&](StorageObserver* o) { o->beforeChange(ChangeKind::Update, slot); });
    // Only an index over a written field can need the record moved, and only
    // when its new key no longer sorts between its neighbours; a write of other
    // fields (a status update on a large log, say) leaves every index as it was
    // instead of moving megabytes of slots per record.
    auto isSet = [&](int col) {
        const size_t c = size_t(col);
        return c < values.size() && c < set.size() && set[c];
    };
    struct Touched
    {
        std::shared_ptr<Index> idx;
        size_t pos;
    };
    if (!m_kept.empty())
        ageKeptIndexes(&set);
    std::vector<Touched> touched;
    for (const auto& weak : m_indexes) {
        auto idx = weak.lock();
        if (!idx)
            continue;
        const bool hit = std::any_of(idx->parts.begin(), idx->parts.end(),
                                     [&](const KeyPart& part) { return isSet(part.column); });
        if (!hit)
            continue;
        size_t pos = positionOf(*idx, slot);
        // Where the binary search misses the slot, a linear search finds it. A position equal to
        // the size means the slot is not in that index.
        if (pos >= idx->slots.size() || idx->slots[pos] != slot)
            pos = size_t(std::find(idx->slots.begin(), idx->slots.end(), slot) - idx->slots.begin());
        touched.push_back({std::move(idx), pos});
    }
    std::vector<KeyHash*> touchedHashes;
    for (const auto& h : m_hashes) {
        if (isSet(h->column())) {
            h->remove(slot);
            touchedHashes.push_back(h.get());
        }
    }
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (i < set.size() && set[i])
            setValue(int(i), slot, values[i]);
    }
    for (const Touched& t : touched) {
        Index& idx = *t.idx;
        const size_t n = idx.slots.size();
        if (t.pos >= n) {
            insertIntoIndex(idx, slot);
            continue;
        }
        // The record stays put when it still sorts after its left neighbour and before its right
        // one. With keys 10, 20, 30 and 20 changed to 25, it stays. Changed to 35, it is erased
        // and inserted again behind 30.
        const bool inPlace = (t.pos == 0 || lessSlots(idx.parts, idx.slots[t.pos - 1], slot))
            && (t.pos + 1 == n || lessSlots(idx.parts, slot, idx.slots[t.pos + 1]));
        if (inPlace) {
            idx.valuesChanged();
            continue;
        }
        idx.changed();
        idx.slots.erase(idx.slots.begin() + qsizetype(t.pos));
        insertIntoIndex(idx, slot);
    }
    for (KeyHash* h : touchedHashes)
        h->add(slot);
    if (journal && journal->enabled)
        journal->logUpdate(*this, slot, &set);
    // A heap rebuild only rewrites references, so the index order fixed above still holds.
    maybeCompactHeap();
    tellObservers(ChangeKind::Update, slot);
}

// Writes one value into one field of many records without touching any index or hash. It returns
// false before writing anything when a key hash exists on the field, an observer declines through
// takesFieldWrite, or an index over the field is still alive.
bool Storage::writeFieldHeld(int col, const std::vector<quint32>& slots, const QVariant& canonical)
{
    const auto overCol = [col](const std::vector<KeyPart>& parts) {
        return std::any_of(parts.begin(), parts.end(), [col](const KeyPart& part) { return part.column == col; });
    };
    for (const auto& h : m_hashes) {
        if (h->column() == col)
            return false;
    }
    for (const StorageObserver* o : observers) {
        if (o && !o->takesFieldWrite(col))
            return false;
    }
    // An index over the field that nobody uses any more is dropped rather
    // than kept in order (it is built again when asked for); one in use
    // needs its records moved one by one.
    std::erase_if(m_kept, [&](const Kept& k) { return k.idx.use_count() == 1 && overCol(k.idx->parts); });
    // An index held only by m_kept was destroyed by the erase above, so its weak pointer no longer
    // locks. Any index that still locks is held elsewhere.
    for (const auto& weak : m_indexes) {
        if (const auto idx = weak.lock(); idx && overCol(idx->parts))
            return false;
    }
    // With no slots, nothing is written, logged or told, yet the answer is true.
    if (slots.empty())
        return true;
    // Counts one modification for each record written.
    modifications += slots.size();
    for (const quint32 slot : slots)
        setValue(col, slot, canonical);
    if (journal && journal->enabled)
        journal->logFieldWrite(*this, col, slots);
    maybeCompactHeap();
    tellEach([&](StorageObserver* o) { o->afterFieldWrite(slots); });
    return true;
}

// The order matters. Indexes, hashes and the journal see the record while its values are still
// there, since finding it by key and logging it read them. Only then does it leave `records` and
// give its values back. The slot number is not reused.
void Storage::deleteRecord(quint32 slot)
{
    ++modifications;
    tellEach([&](StorageObserver* o) { o->beforeChange(ChangeKind::Delete, slot); });
    ageKeptIndexes(nullptr);
    eraseFromIndexes(slot);
    for (const auto& h : m_hashes)
        h->remove(slot);
    if (journal && journal->enabled)
        journal->logDelete(*this, slot);
    auto& s = records->slots;
    const auto it = std::lower_bound(s.begin(), s.end(), slot);
    if (it != s.end() && *it == slot)
        s.erase(it);
    releaseValues(slot);
    maybeCompactHeap();
    notifyAfter(ChangeKind::Delete, slot);
}

void Storage::notifyAfter(ChangeKind kind, quint32 slot)
{
    // First every cursor brings its own view up to date, then they all send
    // their notifications: a handler then sees every cursor consistent.
    tellObservers(kind, slot);
    notifyDone();
}

void Storage::addObserver(StorageObserver* observer)
{
    observers.push_back(observer);
}

// While observers are being told, the entry is only set to null, so loops indexing the list
// neither skip nor overrun. The Telling guard removes it later.
void Storage::removeObserver(StorageObserver* observer)
{
    const auto it = std::find(observers.begin(), observers.end(), observer);
    if (it == observers.end())
        return;
    if (m_telling > 0) {
        *it = nullptr;
        m_blanked = true;
    } else {
        observers.erase(it);
    }
}

// Marks a telling as running; when the last one ends, the observers blanked
// meanwhile leave the list.
class Storage::Telling
{
public:
    explicit Telling(Storage& st)
        : m_st(st)
    {
        ++m_st.m_telling;
    }
    ~Telling()
    {
        // Only the outermost telling removes blanked entries, because inner ones may still be
        // walking the list.
        if (--m_st.m_telling == 0 && m_st.m_blanked) {
            std::erase(m_st.observers, nullptr);
            m_st.m_blanked = false;
        }
    }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;

private:
    Storage& m_st;
};

// Visits only the first count entries and skips blanked ones. Observers added meanwhile are not
// told in this pass.
template <typename Tell>
void Storage::tellFirst(size_t count, Tell&& tell)
{
    for (size_t i = 0; i < count; ++i) {
        if (StorageObserver* o = observers[i])
            tell(o);
    }
}

template <typename Tell>
void Storage::tellEach(Tell&& tell)
{
    // The count is taken when the call starts, so an observer added by a handler waits for the
    // next telling.
    const Telling telling(*this);
    tellFirst(observers.size(), tell);
}

void Storage::tellObservers(ChangeKind kind, quint32 slot)
{
    tellEach([&](StorageObserver* o) { o->afterChange(kind, slot); });
}

void Storage::notifyDone()
{
    tellEach([](StorageObserver* o) { o->changeDone(); });
}

void Storage::notifyReset()
{
    // Each observer that was there at the start is told of the reset, then,
    // while still there, of the end of the change.
    const Telling telling(*this);
    const size_t count = observers.size();
    tellFirst(count, [](StorageObserver* o) { o->storageReset(); });
    tellFirst(count, [](StorageObserver* o) { o->changeDone(); });
}

// Empties the table and the heap and restarts slot numbers at 0. Indexes are emptied in place
// rather than dropped, so their holders keep a valid, empty index. Key hashes are dropped, and
// autoIncValue stays as it was.
void Storage::deleteAllRecords()
{
    ++modifications;
    if (journal && journal->enabled)
        journal->logClear();
    for (Column& c : columns) {
        c.fixed.clear();
        c.nulls.clear();
        c.refs.clear();
    }
    heap.clear();
    slotCount = 0;
    records->slots.clear();
    dropKeyHashes();
    for (const auto& weak : m_indexes) {
        if (auto idx = weak.lock()) {
            idx->slots.clear();
            idx->changed();
        }
    }
}

// Renumbers live records to 0, 1, 2 and on in their present order and drops the storage of deleted
// slots. For example, live slots 0, 3 and 7 become 0, 1 and 2. Indexes and hashes are let go
// because they name the old slot numbers.
void Storage::compactSlots()
{
    const auto& live = records->slots;
    if (live.size() == slotCount)
        return;
    for (Column& c : columns) {
        switch (c.repr) {
        case Repr::Fixed:
        case Repr::None: {
            std::vector<char> fixed;
            // Null bits are rebuilt by the new position n, not by the old slot.
            std::vector<quint64> nulls((live.size() + 63) / 64, 0);
            fixed.reserve(live.size() * size_t(c.elemSize));
            for (size_t n = 0; n < live.size(); ++n) {
                const quint32 s = live[n];
                if (c.repr == Repr::Fixed)
                    fixed.insert(fixed.end(), c.fixedPtr(s), c.fixedPtr(s) + c.elemSize);
                if (c.isNull(s))
                    nulls[n >> 6] |= quint64(1) << (n & 63);
            }
            c.fixed = std::move(fixed);
            c.nulls = std::move(nulls);
            break;
        }
        case Repr::Text:
        case Repr::Binary: {
            std::vector<quint32> refs;
            refs.reserve(live.size());
            size_t n = 0;
            for (quint32 s = 0; s < slotCount; ++s) {
                if (n < live.size() && live[n] == s) {
                    refs.push_back(c.refs[s]);
                    ++n;
                } else {
                    // A dead slot's value is released. Deleted records were already set null,
                    // which release ignores.
                    heap.release(c.refs[s]);
                }
            }
            c.refs = std::move(refs);
            break;
        }
        }
    }
    slotCount = quint32(live.size());
    for (quint32 n = 0; n < slotCount; ++n)
        records->slots[n] = n;
    m_kept.clear();
    m_indexes.clear();
    dropKeyHashes();
    maybeCompactHeap();
}

// Rebuilds the heap only when garbage is at least 4 MB and at least the live bytes. 5 MB of
// garbage with 3 MB live triggers a rebuild, but with 6 MB live it does not. Every live reference
// is copied into a fresh heap and rewritten, while empty and null references are kept as they are.
void Storage::maybeCompactHeap()
{
    if (heap.garbageBytes() < (size_t(4) << 20) || heap.garbageBytes() < heap.liveBytes())
        return;
    Heap fresh;
    for (Column& c : columns) {
        if (c.repr != Repr::Text && c.repr != Repr::Binary)
            continue;
        for (quint32& ref : c.refs) {
            if (ref < Heap::kEmpty)
                ref = fresh.add(heap.get(ref));
        }
    }
    heap = std::move(fresh);
}

// Starts from the live records in slot order and tries three ways in turn, cheapest first.
// Reserving the records' capacity leaves room for later inserts.
void Storage::buildIndex(Index& index) const
{
    index.changed();
    index.slots.reserve(records->slots.capacity());
    index.slots.assign(records->slots.begin(), records->slots.end());
    // Records that already stand in key order (a file written in the order of
    // its identities, say) need no sort and no sort keys: comparing each with
    // its neighbour tells, and stops at the first pair out of order.
    if (inKeyOrder(index.parts, index.slots))
        return;
    if (sortByPrefix(index))
        return;
    std::sort(index.slots.begin(), index.slots.end(),
              [this, &index](quint32 a, quint32 b) { return lessSlots(index.parts, a, b); });
}

bool Storage::inKeyOrder(const std::vector<KeyPart>& parts, const std::vector<quint32>& slots) const
{
    if (slots.size() < 2)
        return true;
    const Column& c = columns[size_t(parts.front().column)];
    if (parts.size() == 1 && c.repr == Repr::Fixed && c.elemSize == 4
        && (c.def.type == FieldType::Integer || c.def.type == FieldType::AutoInc)) {
        // The common case, an integer identity: read the values directly.
        // NULL comes first; equal values must keep record order (slots ascend).
        bool prevNull = c.isNull(slots[0]);
        qint32 prev = 0;
        if (!prevNull)
            std::memcpy(&prev, c.fixedPtr(slots[0]), sizeof prev);
        for (size_t i = 1; i < slots.size(); ++i) {
            const quint32 s = slots[i];
            const bool null = c.isNull(s);
            qint32 v = 0;
            if (!null)
                std::memcpy(&v, c.fixedPtr(s), sizeof v);
            // Null values sort first, and among equal values the slots must ascend. A null after a
            // non-null is out of order at once.
            if (null || prevNull) {
                if (null && !prevNull)
                    return false;
                if (null == prevNull && s < slots[i - 1])
                    return false;
            } else if (v < prev || (v == prev && s < slots[i - 1])) {
                return false;
            }
            prev = v;
            prevNull = null;
        }
        return true;
    }
    for (size_t i = 1; i < slots.size(); ++i) {
        if (compareSlots(parts, slots[i - 1], slots[i]) > 0)
            return false;
    }
    return true;
}

// Sorting touches each record's first key field many times; when that field
// is a number or text, its value (the first 16 bytes of text, case-folded
// when the order ignores case) is taken once into a sort key, and only
// records whose sort keys are equal are compared in full. The order is the
// same as compareSlots gives.
bool Storage::sortByPrefix(Index& index) const
{
    // Only the first key part goes into the sort key, and later parts are left to lessSlots on
    // ties. Bytes columns and binary fields return false, so buildIndex uses a plain sort.
    const KeyPart& first = index.parts.front();
    const Column& c = columns[size_t(first.column)];
    const bool text = c.repr == Repr::Text;
    const bool folded = text && first.caseInsensitive;
    const bool number = c.repr == Repr::Fixed && c.def.type != FieldType::Bytes;
    if (!text && !number)
        return false;
    struct Key
    {
        quint64 prefix;
        quint64 prefix2; // bytes 8 to 15 of text
        quint32 slot;
        quint16 rank; // 0: NULL (or empty text), which comes first
        quint16 length; // of text, up to 17 (17: longer than the prefix); 0 for numbers
    };
    std::vector<Key> keys;
    keys.reserve(index.slots.size());
    for (const quint32 slot : index.slots) {
        Key k { 0, 0, slot, 1, 0 };
        if (text) {
            const quint32 ref = c.refs[slot];
            // References at or above kEmpty, empty text and null alike, get rank 0, just as
            // compareField treats them.
            if (ref >= Heap::kEmpty) {
                k.rank = 0;
            } else {
                const std::string_view v = heap.get(ref);
                if (folded) {
                    // The first bytes of the case-folded text: UTF-8 keeps the
                    // order of code points, which is how folded text compares.
                    const FoldedPrefix f = foldedPrefix(v);
                    k.length = f.length;
                    k.prefix = f.prefix;
                    k.prefix2 = f.prefix2;
                } else {
                    // The raw bytes are packed big-endian. "abc" gives prefix 0x6162630000000000,
                    // prefix2 0 and length 3.
                    k.length = quint16(std::min(v.size(), kPrefixBytes + 1));
                    for (size_t i = 0; i < 8; ++i) {
                        k.prefix = (k.prefix << 8) | (i < v.size() ? quint8(v[i]) : 0u);
                        k.prefix2 = (k.prefix2 << 8) | (i + 8 < v.size() ? quint8(v[i + 8]) : 0u);
                    }
                }
            }
        } else if (c.isNull(slot)) {
            k.rank = 0;
        } else {
            const FixedNumber n = fixedNumber(c, c.fixedPtr(slot));
            switch (n.kind) {
            // Flipping the sign bit maps signed order onto unsigned order: -1 becomes
            // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000.
            case FixedNumber::Signed: k.prefix = quint64(n.i) ^ (quint64(1) << 63); break;
            case FixedNumber::Unsigned: k.prefix = n.u; break;
            case FixedNumber::Real: {
                // Order-preserving bits of a double (0.0 and -0.0 alike, as they compare equal).
                const double d = n.d == 0 ? 0.0 : n.d;
                quint64 bits = 0;
                std::memcpy(&bits, &d, sizeof bits);
                // Negative doubles have every bit inverted, and the others get the sign bit set.
                // So -2.0 (0xC000000000000000) becomes 0x3FFFFFFFFFFFFFFF and 1.0
                // (0x3FF0000000000000) becomes 0xBFF0000000000000, and -2.0 sorts first.
                k.prefix = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
                break;
            }
            }
        }
        keys.push_back(k);
    }
    const bool single = index.parts.size() == 1;
    auto less = [this, &index, single](const Key& a, const Key& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        // With one key part, NULLs are equal, so record order decides. With more parts, lessSlots
        // compares the rest.
        if (a.rank == 0 && single)
            return a.slot < b.slot;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.prefix2 != b.prefix2)
            return a.prefix2 < b.prefix2;
        if (a.length <= kPrefixBytes && b.length <= kPrefixBytes) {
            // The whole values are in the prefixes: the shorter text comes
            // first, and equal values keep record order.
            if (a.length != b.length)
                return a.length < b.length;
            if (single)
                return a.slot < b.slot;
        }
        return lessSlots(index.parts, a.slot, b.slot);
    };
    // Keys already in order are left without a sort.
    if (!std::is_sorted(keys.begin(), keys.end(), less))
        std::sort(keys.begin(), keys.end(), less);
    for (size_t i = 0; i < keys.size(); ++i)
        index.slots[i] = keys[i].slot;
    return true;
}

// An empty key stands for record order and is the `records` list itself. Otherwise a live index
// with the same parts is shared, or a new one is built. Either way it moves to the front of the
// kept list, which holds it strongly for a while after its last user lets go.
std::shared_ptr<Index> Storage::index(const std::vector<KeyPart>& parts)
{
    if (parts.empty())
        return records;
    std::erase_if(m_indexes, [](const std::weak_ptr<Index>& w) { return w.expired(); });
    for (const auto& weak : m_indexes) {
        auto idx = weak.lock();
        if (idx && idx->parts == parts) {
            keepIndex(idx);
            return idx;
        }
    }
    auto idx = std::make_shared<Index>();
    idx->parts = parts;
    buildIndex(*idx);
    m_indexes.push_back(idx);
    keepIndex(idx);
    return idx;
}

// Moves idx to the front of the kept list. Past kKeptIndexes, the least recently requested index
// at the back is let go, and it is destroyed if nothing else holds it.
void Storage::keepIndex(const std::shared_ptr<Index>& idx)
{
    const auto it = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.idx == idx; });
    if (it != m_kept.end())
        m_kept.erase(it);
    m_kept.insert(m_kept.begin(), Kept { idx, 0 });
    if (m_kept.size() > kKeptIndexes)
        m_kept.pop_back();
}

// A change that kept indexes have to follow: those that no cursor uses count
// it, and are let go once keeping them up costs more than sorting anew would
// (a bulk import, say). With `set`, only indexes over one of the
// written fields count it.
void Storage::ageKeptIndexes(const std::vector<bool>* set)
{
    std::erase_if(m_kept, [&](Kept& k) {
        // A use count above one means someone besides this list holds the index. It is in use, so
        // its count starts over.
        if (k.idx.use_count() > 1) {
            k.unusedChanges = 0;
            return false;
        }
        if (set) {
            const bool hit = std::any_of(k.idx->parts.begin(), k.idx->parts.end(), [&](const KeyPart& part) {
                return size_t(part.column) < set->size() && (*set)[size_t(part.column)];
            });
            if (!hit)
                return false;
        }
        // After more than kKeptUpkeep such changes, the index leaves the list. With no other
        // holder, it is destroyed and no longer kept in order.
        return ++k.unusedChanges > kKeptUpkeep;
    });
}

// Finds the slot by key with a binary search, which needs the record's current values. If they no
// longer match its place, a linear search is used.
void Storage::eraseFromIndex(Index& idx, quint32 slot)
{
    idx.changed();
    const size_t pos = positionOf(idx, slot);
    if (pos < idx.slots.size() && idx.slots[pos] == slot) {
        idx.slots.erase(idx.slots.begin() + qsizetype(pos));
    } else {
        const auto it = std::find(idx.slots.begin(), idx.slots.end(), slot);
        if (it != idx.slots.end())
            idx.slots.erase(it);
    }
}

void Storage::insertIntoIndex(Index& idx, quint32 slot)
{
    idx.changed();
    // A record added in key order (the next number of a log) goes at the end.
    if (idx.slots.empty() || lessSlots(idx.parts, idx.slots.back(), slot)) {
        idx.slots.push_back(slot);
        return;
    }
    const size_t pos = positionOf(idx, slot);
    idx.slots.insert(idx.slots.begin() + qsizetype(pos), slot);
}

void Storage::eraseFromIndexes(quint32 slot)
{
    for (const auto& weak : m_indexes) {
        if (auto idx = weak.lock())
            eraseFromIndex(*idx, slot);
    }
}

void Storage::insertIntoIndexes(quint32 slot)
{
    for (const auto& weak : m_indexes) {
        if (auto idx = weak.lock())
            insertIntoIndex(*idx, slot);
    }
}

// For an index with key parts, lookups are binary searches until enough of them happen without
// whereValid set: 64 plus one per 64 records, so 10064 for 640000 records. A map from slot to
// position over all slot numbers then answers directly. Slots the map does not list fall back to
// the search.
size_t Storage::findPosition(Index& index, quint32 slot) const
{
    if (index.parts.empty())
        return positionOf(index, slot);
    if (!index.whereValid) {
        if (++index.lookupsSinceChange < 64 + index.slots.size() / 64)
            return positionOf(index, slot);
        index.where.assign(slotCount, 0xFFFFFFFFu);
        for (size_t p = 0; p < index.slots.size(); ++p)
            index.where[index.slots[p]] = quint32(p);
        index.whereValid = true;
    }
    return slot < index.where.size() && index.where[slot] != 0xFFFFFFFFu ? index.where[slot] : positionOf(index, slot);
}

// Narrows [from, to) to the records whose first key field has the same first 8 bytes as the key,
// folded when the part ignores case. It returns false and leaves the range as it was when the
// index has no parts, the key is null, the first field is not text, or too few searches have run
// to pay for the prefix array.
bool Storage::narrowByPrefix(Index& index, const KeyValue& key, size_t& from, size_t& to) const
{
    if (index.parts.empty() || key.null)
        return false;
    const KeyPart& part = index.parts.front();
    const Column& c = columns[size_t(part.column)];
    if (c.repr != Repr::Text)
        return false;
    auto prefixOf = [&part](std::string_view text) {
        if (part.caseInsensitive)
            return foldedPrefix(text).prefix;
        quint64 p = 0;
        for (size_t i = 0; i < 8; ++i)
            p = (p << 8) | (i < text.size() ? quint8(text[i]) : 0u);
        return p;
    };
    if (!index.prefixesValid) {
        if (++index.searchesSinceChange < 64 + index.slots.size() / 64)
            return false;
        index.prefixes.resize(index.slots.size());
        for (size_t i = 0; i < index.slots.size(); ++i) {
            const quint32 ref = c.refs[index.slots[i]];
            // Null and empty texts get prefix 0 and sort first, so the array stays ascending in
            // index order.
            index.prefixes[i] = ref >= Heap::kEmpty ? 0 : prefixOf(heap.get(ref));
        }
        index.prefixesValid = true;
    }
    // Zero-padded leading bytes order as the texts do: a smaller prefix is a
    // smaller text, a greater one a greater text; equal ones need the whole text.
    const quint64 k = prefixOf(key.text);
    const auto begin = index.prefixes.begin();
    // Short keys are zero-padded, so the range holds only texts with the very same first 8 bytes.
    // Key "Smi" keeps "Smi" itself but not "Smith", whose prefix is greater.
    const auto first = std::lower_bound(begin + qsizetype(from), begin + qsizetype(to), k);
    const auto last = std::upper_bound(first, begin + qsizetype(to), k);
    from = size_t(first - begin);
    to = size_t(last - begin);
    return true;
}

// Because compareSlots breaks ties by slot number, no two records compare equal. lower_bound
// therefore lands on the record itself when it sits where its current values say, or on the place
// it would go.
size_t Storage::positionOf(const Index& index, quint32 slot) const
{
    // The record last added in key order, asked for by every cursor after it was posted.
    if (!index.slots.empty() && index.slots.back() == slot)
        return index.slots.size() - 1;
    const auto it = std::lower_bound(index.slots.begin(), index.slots.end(), slot,
                                     [this, &index](quint32 a, quint32 b) { return lessSlots(index.parts, a, b); });
    return size_t(it - index.slots.begin());
}

int Storage::compareField(const KeyPart& part, quint32 a, quint32 b) const
{
    const Column& c = columns[size_t(part.column)];
    switch (c.repr) {
    case Repr::Fixed: {
        const bool na = c.isNull(a);
        const bool nb = c.isNull(b);
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        if (c.def.type == FieldType::Bytes)
            return compareBytes({c.fixedPtr(a), size_t(c.elemSize)}, {c.fixedPtr(b), size_t(c.elemSize)});
        return compareNumbers(fixedNumber(c, c.fixedPtr(a)), fixedNumber(c, c.fixedPtr(b)));
    }
    case Repr::Text:
    case Repr::Binary: {
        // For ordering and searching, empty text counts as no text at all.
        const quint32 nullish = c.repr == Repr::Text ? Heap::kEmpty : Heap::kNull;
        const quint32 ra = c.refs[a];
        const quint32 rb = c.refs[b];
        // Null-like values come first and equal one another, so empty text and null text compare
        // as 0.
        if (ra >= nullish || rb >= nullish)
            return (ra >= nullish) == (rb >= nullish) ? 0 : (ra >= nullish ? -1 : 1);
        if (c.repr == Repr::Binary)
            return compareBytes(heap.get(ra), heap.get(rb));
        return compareUtf8(heap.get(ra), heap.get(rb), part.caseInsensitive, false);
    }
    case Repr::None: return 0;
    }
    return 0;
}

// The final tie-break by slot number makes the order total and keeps equal keys in record order.
int Storage::compareSlots(const std::vector<KeyPart>& parts, quint32 a, quint32 b) const
{
    for (const KeyPart& part : parts) {
        const int c = compareField(part, a, b);
        if (c != 0)
            return c;
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Builds a search key in the column's stored form. The value is normalized for the field, and a
// fixed value is encoded into the column's own bytes and read back, so the key holds the number as
// the column would store it.
KeyValue Storage::makeKey(int col, const QVariant& value, bool /*caseInsensitive*/) const
{
    const Column& c = columns[size_t(col)];
    KeyValue key;
    const QVariant v = normalizeValue(c.def, value);
    if (!v.isValid())
        return key;
    key.null = false;
    switch (c.repr) {
    case Repr::Fixed: {
        QVarLengthArray<char, 32> buffer(c.elemSize);
        encodeFixed(c, v, buffer.data());
        if (c.def.type == FieldType::Bytes) {
            key.text.assign(buffer.data(), size_t(buffer.size()));
        } else {
            const FixedNumber n = fixedNumber(c, buffer.data());
            key.i = n.i;
            key.u = n.u;
            key.d = n.d;
        }
        break;
    }
    case Repr::Text: {
        const QString text = v.toString();
        const qsizetype n = text.size();
        const QChar* chars = text.constData();
        qsizetype ascii = 0;
        while (ascii < n && chars[ascii].unicode() < 0x80)
            ++ascii;
        if (ascii == n) {
            // ASCII is its own UTF-8 (and short text needs no allocation).
            key.text.resize(size_t(n));
            for (qsizetype i = 0; i < n; ++i)
                key.text[size_t(i)] = char(chars[i].unicode());
        } else {
            key.text = text.toStdString();
        }
        // Empty text becomes a null key, matching how compareField sorts empty text among nulls.
        key.null = key.text.empty(); // empty text searches like no text
        break;
    }
        break;
    case Repr::Binary: key.text = v.toByteArray().toStdString(); break;
    case Repr::None: break;
    }
    return key;
}

// On the record side, empty text counts as null too. The key's number takes the record's kind so
// that compareNumbers reads the matching member.
int Storage::compareToKey(const KeyPart& part, quint32 slot, const KeyValue& key, bool prefix) const
{
    const Column& c = columns[size_t(part.column)];
    const bool null = c.repr == Repr::Text ? c.refs[slot] >= Heap::kEmpty : c.isNull(slot);
    if (null || key.null)
        return null == key.null ? 0 : (null ? -1 : 1);
    switch (c.repr) {
    case Repr::Fixed: {
        if (c.def.type == FieldType::Bytes)
            return compareBytes({c.fixedPtr(slot), size_t(c.elemSize)}, key.text);
        FixedNumber k;
        const FixedNumber n = fixedNumber(c, c.fixedPtr(slot));
        k.kind = n.kind;
        k.i = key.i;
        k.u = key.u;
        k.d = key.d;
        return compareNumbers(n, k);
    }
    // With prefix, a text that starts with the key compares equal. Record "Anderson" against key
    // "and", ignoring case, gives 0.
    case Repr::Text: return compareUtf8(text(part.column, slot), key.text, part.caseInsensitive, prefix);
    case Repr::Binary: return compareBytes(text(part.column, slot), key.text);
    case Repr::None: return 0;
    }
    return 0;
}

// Keeps one hash per column, made on first request when KeyHash::canHash allows it and nullptr
// otherwise. Each insert, update and delete then keeps it up until it is dropped.
const KeyHash* Storage::keyHash(int col)
{
    for (const auto& h : m_hashes) {
        if (h->column() == col)
            return h.get();
    }
    if (!KeyHash::canHash(*this, col))
        return nullptr;
    m_hashes.push_back(std::make_unique<KeyHash>(*this, col));
    return m_hashes.back().get();
}

// Sums capacities rather than sizes, so reserved headroom counts. An index counts only while it is
// alive.
size_t Storage::memoryBytes() const
{
    size_t total = heap.capacityBytes() + records->slots.capacity() * sizeof(quint32);
    for (const Column& c : columns)
        total += c.fixed.capacity() + c.nulls.capacity() * sizeof(quint64) + c.refs.capacity() * sizeof(quint32);
    for (const auto& weak : m_indexes) {
        if (auto idx = weak.lock())
            total += idx->slots.capacity() * sizeof(quint32);
    }
    return total;
}

} // namespace corvane::dataset::detail
