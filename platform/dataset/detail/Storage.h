#pragma once
// Record storage of a table, shared by its cursors. Column-wise and compact:
// fixed-size values sit side by side in one byte vector per column with a null
// bit per record; text and binary values live in a chunked heap and each record
// holds a 32-bit reference to its value. Text is kept as UTF-8. Records are
// numbered by "slots" that never move while the table is open; the record
// order and every index are sorted vectors of slots.
#include "platform/dataset/Field.h"
#include "platform/dataset/detail/KeyHash.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::dataset::detail {

// Chunked store of byte strings. A reference is kNull, kEmpty, a big value
// (kBigFlag | number) or chunk << 22 | offset, the offset pointing at a
// one- or two-byte length followed by the bytes.
class Heap
{
public:
    static constexpr quint32 kNull = 0xFFFFFFFFu;
    static constexpr quint32 kEmpty = 0xFFFFFFFEu;
    static constexpr quint32 kBigFlag = 0x80000000u;
    static constexpr size_t kMaxSmall = 16383;
    static constexpr int kOffsetBits = 22;
    static constexpr size_t kMaxChunk = size_t(1) << kOffsetBits;
    static constexpr size_t kMaxChunks = size_t(1) << (31 - kOffsetBits);

    quint32 add(std::string_view bytes);
    std::string_view get(quint32 ref) const
    {
        if (ref >= kEmpty)
            return {};
        if (ref & kBigFlag)
            return m_big[ref & ~kBigFlag];
        const char* p = m_chunks[ref >> kOffsetBits].get() + (ref & (kMaxChunk - 1));
        const auto b0 = static_cast<unsigned char>(p[0]);
        if (b0 < 0x80)
            return {p + 1, b0};
        const size_t len = (b0 & 0x7F) | (size_t(static_cast<unsigned char>(p[1])) << 7);
        return {p + 2, len};
    }
    void release(quint32 ref);
    void clear();
    size_t liveBytes() const { return m_live; }
    size_t garbageBytes() const { return m_garbage; }
    // Bytes held (for memory figures).
    size_t capacityBytes() const;

private:
    struct FreeChunk
    {
        void operator()(char* p) const;
    };
    std::vector<std::unique_ptr<char[], FreeChunk>> m_chunks;
    std::vector<quint32> m_chunkSizes;
    size_t m_used = 0;
    std::vector<std::string> m_big;
    std::vector<quint32> m_freeBig;
    size_t m_live = 0;
    size_t m_garbage = 0;
};

// How a column keeps its values.
enum class Repr : quint8 {
    Fixed,  // elemSize bytes per record, as in the file (little-endian)
    Text,   // UTF-8 in the heap
    Binary, // bytes in the heap
    None,   // no value (ADT pseudo-column)
};

// A property of a column or of the dataset, as found in a file.
struct Property
{
    QByteArray name;
    quint32 typeWord = 0;
    QByteArray value; // the bytes after the type word, unchanged
};

struct Column
{
    FieldDef def;
    Repr repr = Repr::Fixed;
    int elemSize = 0;
    quint32 typeWord = 0;    // type word in the file; 0 when made in memory
    quint16 attributes = 0;  // attribute flags in the file
    std::vector<Property> props; // column properties read from a file
    bool fromFile = false;

    std::vector<char> fixed;     // Fixed: slot * elemSize
    std::vector<quint64> nulls;  // Fixed/None: null bit per slot
    std::vector<quint32> refs;   // Text/Binary: heap reference per slot

    bool isNull(quint32 slot) const
    {
        if (repr == Repr::Text || repr == Repr::Binary)
            return refs[slot] == Heap::kNull;
        return (nulls[slot >> 6] >> (slot & 63)) & 1u;
    }
    void setNullBit(quint32 slot, bool null)
    {
        quint64& w = nulls[slot >> 6];
        const quint64 bit = quint64(1) << (slot & 63);
        w = null ? (w | bit) : (w & ~bit);
    }
    const char* fixedPtr(quint32 slot) const { return fixed.data() + size_t(slot) * size_t(elemSize); }
    char* fixedPtr(quint32 slot) { return fixed.data() + size_t(slot) * size_t(elemSize); }
};

struct KeyPart
{
    int column = -1;
    bool caseInsensitive = false;
    friend bool operator==(const KeyPart& a, const KeyPart& b)
    {
        return a.column == b.column && a.caseInsensitive == b.caseInsensitive;
    }
};

// Slots sorted by the key parts, ties by slot number (= record order).
struct Index
{
    std::vector<KeyPart> parts;
    std::vector<quint32> slots;
    // Position of each slot in `slots`, made once enough look-ups have run
    // since the last change to pay for it; dropped on every change.
    std::vector<quint32> where;
    bool whereValid = false;
    size_t lookupsSinceChange = 0;
    // The first 8 bytes of each entry's first key field, when that is text
    // (case-folded when the order ignores case), in the order of `slots`: a
    // search then halves a compact vector instead of reaching into the
    // records. Made, like `where`, once enough searches have run since the
    // last change; dropped on every change, also one that leaves the entry in place.
    std::vector<quint64> prefixes;
    bool prefixesValid = false;
    size_t searchesSinceChange = 0;
    void changed()
    {
        whereValid = false;
        lookupsSinceChange = 0;
        valuesChanged();
    }
    void valuesChanged()
    {
        prefixesValid = false;
        searchesSinceChange = 0;
    }
};

// A search value converted for one column.
struct KeyValue
{
    bool null = true;
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
    std::string text;  // UTF-8 (text) or raw bytes (binary)
};

enum class ChangeKind : quint8 { Insert, Update, Delete };

class Journal;

// Cursors register to follow the table's changes.
class StorageObserver
{
public:
    virtual ~StorageObserver() = default;
    virtual void beforeChange(ChangeKind kind, quint32 slot) = 0;
    virtual void afterChange(ChangeKind kind, quint32 slot) = 0;
    // Fields or all records were replaced (load, create, empty, close).
    virtual void storageReset() = 0;
    // Every observer has taken the change in: now tell the outside world.
    virtual void changeDone() = 0;
    // True when the observer can take a write of column `col` in many records
    // at once (no order, filter or range of its view depends on the field).
    virtual bool takesFieldWrite(int /*col*/) const { return false; }
    // The records of `slots` got a new value in a field the observer said it
    // takes this way; nothing else changed.
    virtual void afterFieldWrite(const std::vector<quint32>& /*slots*/) { }
};

class Storage
{
public:
    Storage();

    bool active = false;
    std::vector<Column> columns;
    QHash<QString, int> byName; // lower-case name -> column
    Heap heap;
    quint32 slotCount = 0;
    std::shared_ptr<Index> records; // live slots in record order
    std::vector<Property> datasetProps; // dataset properties to write back (not LCID/CHANGE_LOG)
    int lcid = 0;
    // Identity of the saved version of the file the records were read from
    // (kSaveIdProperty of Packet.h); empty when the file had none.
    QByteArray saveId;
    qint64 autoIncValue = 0;  // next AutoInc value (0: derive from the records)
    bool writeAutoInc = false; // the file had AUTOINCVALUE, or a value was handed out
    QString fileName;
    // The cursors that follow the table, in the order they came; changed only
    // through addObserver and removeObserver.
    std::vector<StorageObserver*> observers;
    void addObserver(StorageObserver* observer);
    void removeObserver(StorageObserver* observer);
    // Counts inserted, changed and deleted records (never reset).
    quint64 modifications = 0;
    // Records every change while set and enabled (owned by the table).
    Journal* journal = nullptr;

    // Definitions: resets everything to an open, empty table with these columns.
    void create(const std::vector<Column>& cols);
    void clearAll();
    // Takes fields and records of `other` (a freshly loaded storage), keeping observers.
    void adopt(Storage&& other);

    int columnIndex(const QString& name) const;
    int recordCount() const { return int(records->slots.size()); }
    bool isLive(quint32 slot) const;

    // Values. `value` is the canonical QVariant of the type (see Values.h).
    QVariant value(int col, quint32 slot) const;
    bool isNull(int col, quint32 slot) const { return columns[size_t(col)].isNull(slot); }
    std::string_view text(int col, quint32 slot) const { return heap.get(columns[size_t(col)].refs[slot]); }

    // Changes, with indexes kept sorted and observers told.
    quint32 insertRecord(const std::vector<QVariant>& values);
    // The same (insert, update), but the observers only bring their views up
    // to date: their notifications wait for notifyDone(), so that many
    // records changed in a row are announced once.
    quint32 insertRecordHeld(const std::vector<QVariant>& values);
    // Tells every observer that the changes so far are complete.
    void notifyDone();
    void updateRecord(quint32 slot, const std::vector<QVariant>& values, const std::vector<bool>& set);
    void updateRecordHeld(quint32 slot, const std::vector<QVariant>& values, const std::vector<bool>& set);
    // Writes one canonical value into column `col` of the records of `slots`,
    // as updateRecordHeld of that one field does for each, when nothing that
    // keeps an order or a view depends on the field: no index or key hash
    // over it, and every observer takes the write at once. False, with
    // nothing changed, when the general path is needed.
    bool writeFieldHeld(int col, const std::vector<quint32>& slots, const QVariant& canonical);
    void deleteRecord(quint32 slot);
    void deleteAllRecords();

    // Low level, no notifications (loading).
    quint32 newSlot();
    // Adds `count` records whose fields are all NULL.
    void addNullSlots(quint32 count);
    void setValue(int col, quint32 slot, const QVariant& canonical);
    // Stores short ASCII text directly; false when the text is not such.
    bool storeShortAscii(Column& c, quint32 slot, const QString& text);
    void setText(int col, quint32 slot, std::string_view utf8);
    // Reserves room for a good many more records (an eighth, at least 1024),
    // or for `more` records when that is more, so that the records added
    // after a load or before an import do not copy every column.
    void reserveHeadroom(size_t more = 0);
    // Drops slots that are not in `records`, renumbering the rest densely.
    void compactSlots();
    // Rebuilds the heap when most of it is garbage.
    void maybeCompactHeap();

    // Indexes: a shared, maintained index for these key parts (built when missing).
    std::shared_ptr<Index> index(const std::vector<KeyPart>& parts);
    int compareField(const KeyPart& part, quint32 a, quint32 b) const;
    int compareSlots(const std::vector<KeyPart>& parts, quint32 a, quint32 b) const;
    bool lessSlots(const std::vector<KeyPart>& parts, quint32 a, quint32 b) const
    {
        return compareSlots(parts, a, b) < 0;
    }
    // Converts a search value; raises DataSetError when it does not fit the column.
    KeyValue makeKey(int col, const QVariant& value, bool caseInsensitive) const;
    // Compares the field of `slot` with a search value. With `prefix`, text that
    // begins with the value compares equal.
    int compareToKey(const KeyPart& part, quint32 slot, const KeyValue& key, bool prefix = false) const;
    // Position of `slot` in an index (its current key must be the one it was sorted by).
    size_t positionOf(const Index& index, quint32 slot) const;
    // The same for a slot that is in the index, for repeated look-ups: after a
    // number of them that pays for it, a table of positions answers at once.
    size_t findPosition(Index& index, quint32 slot) const;

    // Narrows [from, to) of `index` to the entries whose first key field may
    // equal `key` (a value of that field): those before compare less, those
    // after greater. False, leaving the bounds, when the field is no text or
    // too few searches have run since the last change to pay for the prefixes.
    bool narrowByPrefix(Index& index, const KeyValue& key, size_t& from, size_t& to) const;

    // The hash of the records by `col`, built on first use and kept up to date;
    // nullptr when the field cannot be hashed (see KeyHash::canHash).
    const KeyHash* keyHash(int col);

    // Approximate bytes held by records and indexes.
    size_t memoryBytes() const;

    // Tells every observer that all records were replaced.
    void notifyReset();

private:
    int m_telling = 0; // tellEach calls running
    bool m_blanked = false; // observers blanked while telling ran
    void notifyAfter(ChangeKind kind, quint32 slot);
    void tellObservers(ChangeKind kind, quint32 slot);
    // Calls `tell` for each observer there when it starts, in order, while
    // that observer is still there; one that comes meanwhile is not told.
    // The list is walked in place, not copied: one that goes away meanwhile
    // is blanked, and the list closed up once no telling runs.
    template <typename Tell>
    void tellEach(Tell&& tell);
    // The same for the first `count` observers of the list, inside a Telling.
    template <typename Tell>
    void tellFirst(size_t count, Tell&& tell);
    class Telling;
    void eraseFromIndexes(quint32 slot);
    void eraseFromIndex(Index& idx, quint32 slot);
    void insertIntoIndex(Index& idx, quint32 slot);
    void insertIntoIndexes(quint32 slot);
    void releaseValues(quint32 slot);
    void buildIndex(Index& index) const;
    bool sortByPrefix(Index& index) const;
    // Whether `slots` already stand in the order of the key parts (ties by slot).
    bool inKeyOrder(const std::vector<KeyPart>& parts, const std::vector<quint32>& slots) const;

    void dropKeyHashes() { m_hashes.clear(); }

    // Keeps an index alive for a while after its last cursor has gone, so
    // that a window opened again finds its order made; no longer kept after
    // kKeptUpkeep changes that had to maintain it with no cursor using it.
    void keepIndex(const std::shared_ptr<Index>& idx);
    void ageKeptIndexes(const std::vector<bool>* set);
    struct Kept
    {
        std::shared_ptr<Index> idx;
        size_t unusedChanges = 0;
    };
    static constexpr size_t kKeptIndexes = 4;
    static constexpr size_t kKeptUpkeep = 64;
    std::vector<Kept> m_kept;

    std::vector<std::weak_ptr<Index>> m_indexes;
    std::vector<std::unique_ptr<KeyHash>> m_hashes;
};

// Column layout for a field made in memory (not from a file).
Column columnForDef(const FieldDef& def);
// Bytes per value of a fixed type made in memory (0 for heap types).
int fixedSizeFor(FieldType type, int size);

} // namespace corvane::dataset::detail
