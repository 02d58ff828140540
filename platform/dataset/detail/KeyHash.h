#pragma once
// A hash of the records of a table by the value of one field, kept up to date
// by the storage on every change, so that Locate and FindKey on a key field
// find their record in constant time. Open addressing over slot numbers: the
// table holds no copy of the values, only 4 bytes per bucket.
#include <QtGlobal>

#include <vector>

namespace corvane::dataset::detail {

class Storage;
struct KeyValue;

class KeyHash
{
public:
    KeyHash(const Storage& st, int column);

    int column() const { return m_column; }
    // Whether a field can be hashed: numbers, dates and text (not binary, not bytes).
    static bool canHash(const Storage& st, int column);

    void add(quint32 slot);
    // Must run while `slot` still holds the value it was added with.
    void remove(quint32 slot);
    // Appends the slots whose value equals `key` (a non-null key made by Storage::makeKey).
    void find(const KeyValue& key, std::vector<quint32>& out) const;

private:
    static constexpr quint32 kFree = 0xFFFFFFFFu;
    static constexpr quint32 kGone = 0xFFFFFFFEu;

    // False for NULL (and empty text), which the hash leaves out.
    bool hashOf(quint32 slot, quint64& h) const;
    quint64 hashOfKey(const KeyValue& key) const;
    bool equals(quint32 slot, const KeyValue& key) const;
    void rehash(size_t capacity);

    const Storage& m_st;
    int m_column;
    int m_kind = 0; // FixedNumber::Kind of a fixed column
    bool m_text = false;
    std::vector<quint32> m_buckets;
    size_t m_count = 0;
    size_t m_gone = 0;
};

} // namespace corvane::dataset::detail
