/*
 * Keeps an open-addressing hash table of slot numbers keyed by one column's value. The constructor
 * sizes the buckets and adds every record, and the storage then calls add and remove as records
 * change. find walks the same probe sequence that add used. Bucket counts are always powers of
 * two, so an index is the hash masked with size minus one. Deleted buckets become kGone
 * tombstones, so probes started earlier still pass over them until a rehash clears them.
 */
#include "platform/dataset/detail/KeyHash.h"

#include "platform/dataset/detail/Storage.h"
#include "platform/dataset/detail/Values.h"

#include <QtEndian>

#include <bit>
#include <cstring>
#include <string_view>

namespace corvane::dataset::detail {

namespace {

// Spreads every input bit across the whole word, so the low bits used as the bucket index depend
// on all of the value.
quint64 mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

// FNV-1a over the bytes; its result is mixed again because FNV's low bits alone index poorly.
quint64 hashBytes(std::string_view s)
{
    quint64 h = 1469598103934665603ull;
    for (const char c : s) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    return mix(h);
}

quint64 hashNumber(int kind, qint64 i, quint64 u, double d)
{
    switch (kind) {
    case FixedNumber::Signed:
        // Casting to quint64 keeps the bit pattern, so negative numbers hash as their two's
        // complement.
        return mix(quint64(i));
    case FixedNumber::Unsigned:
        return mix(u);
    default:
        return mix(d == 0 ? 0 : std::bit_cast<quint64>(d)); // 0.0 and -0.0 are equal
    }
}

} // namespace

bool KeyHash::canHash(const Storage& st, int column)
{
    const Column& c = st.columns[size_t(column)];
    if (c.repr == Repr::Text)
        return true;
    return c.repr == Repr::Fixed && c.def.type != FieldType::Bytes;
}

KeyHash::KeyHash(const Storage& st, int column)
    : m_st(st)
    , m_column(column)
{
    const Column& c = st.columns[size_t(column)];
    m_text = c.repr == Repr::Text;
    if (!m_text) {
        // The kind depends only on the column, not on the value, so a zero-filled element is
        // enough to read it.
        std::vector<char> zero(size_t(c.elemSize), 0);
        m_kind = fixedNumber(c, zero.data()).kind;
    }
    // The smallest power of two that is at least 16 and at least twice the record count; 100
    // records give 256 buckets.
    size_t capacity = 16;
    while (capacity < st.records->slots.size() * 2)
        capacity *= 2;
    m_buckets.assign(capacity, kFree);
    for (const quint32 s : st.records->slots)
        add(s);
}

bool KeyHash::hashOf(quint32 slot, quint64& h) const
{
    const Column& c = m_st.columns[size_t(m_column)];
    if (m_text) {
        const quint32 ref = c.refs[slot];
        // NULL and empty text are left out of the hash, so a lookup never finds them.
        if (ref >= Heap::kEmpty)
            return false;
        h = hashBytes(m_st.heap.get(ref));
        return true;
    }
    if (c.isNull(slot))
        return false;
    const FixedNumber n = fixedNumber(c, c.fixedPtr(slot));
    h = hashNumber(m_kind, n.i, n.u, n.d);
    return true;
}

quint64 KeyHash::hashOfKey(const KeyValue& key) const
{
    return m_text ? hashBytes(key.text) : hashNumber(m_kind, key.i, key.u, key.d);
}

bool KeyHash::equals(quint32 slot, const KeyValue& key) const
{
    return m_st.compareToKey(KeyPart { m_column, false }, slot, key) == 0;
}

void KeyHash::rehash(size_t capacity)
{
    std::vector<quint32> old;
    old.swap(m_buckets);
    m_buckets.assign(capacity, kFree);
    m_count = 0;
    m_gone = 0;
    for (const quint32 s : old) {
        // Only real slots are carried over; free buckets and tombstones are dropped.
        if (s < kGone)
            add(s);
    }
}

void KeyHash::add(quint32 slot)
{
    quint64 h = 0;
    if (!hashOf(slot, h))
        return;
    // Free, live and tombstone buckets together are kept at most half full. The table doubles only
    // when live entries fill more than a quarter; otherwise it is rebuilt at the same size. For
    // example, 16 buckets with 3 live and 5 gone give (3+5+1)*2 = 18 > 16, and 12 ≤ 16, so the
    // table is rehashed at 16 and the tombstones are cleared.
    if ((m_count + m_gone + 1) * 2 > m_buckets.size()) {
        rehash(m_count * 4 > m_buckets.size() ? m_buckets.size() * 2 : m_buckets.size());
    }
    const size_t mask = m_buckets.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
        // The first free or tombstone bucket is taken; no duplicate check is made.
        if (m_buckets[i] >= kGone) {
            if (m_buckets[i] == kGone)
                --m_gone;
            m_buckets[i] = slot;
            ++m_count;
            return;
        }
    }
}

void KeyHash::remove(quint32 slot)
{
    quint64 h = 0;
    if (!hashOf(slot, h))
        return;
    const size_t mask = m_buckets.size() - 1;
    for (size_t i = size_t(h) & mask; m_buckets[i] != kFree; i = (i + 1) & mask) {
        // Matches by slot number along the probe path of the slot's current hash, so the value
        // must not have changed since add.
        if (m_buckets[i] == slot) {
            m_buckets[i] = kGone;
            --m_count;
            ++m_gone;
            return;
        }
    }
}

void KeyHash::find(const KeyValue& key, std::vector<quint32>& out) const
{
    const size_t mask = m_buckets.size() - 1;
    const Column& c = m_st.columns[size_t(m_column)];
    const FieldType type = c.def.type;
    if (!m_text && c.elemSize == 4
        && (type == FieldType::Integer || type == FieldType::AutoInc || type == FieldType::Date
            || type == FieldType::Time)) {
        // A 32-bit integer, the usual identity: read where it is stored (every
        // hashed record has a value).
        for (size_t i = size_t(hashOfKey(key)) & mask; m_buckets[i] != kFree; i = (i + 1) & mask) {
            const quint32 s = m_buckets[i];
            // Probing runs on to a free bucket because several records can hold the same key.
            if (s == kGone)
                continue;
            if (qFromLittleEndian<qint32>(c.fixedPtr(s)) == key.i)
                out.push_back(s);
        }
        return;
    }
    for (size_t i = size_t(hashOfKey(key)) & mask; m_buckets[i] != kFree; i = (i + 1) & mask) {
        const quint32 s = m_buckets[i];
        if (s != kGone && equals(s, key))
            out.push_back(s);
    }
}

} // namespace corvane::dataset::detail
