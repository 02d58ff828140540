// Cursor: ordering by index field names, and searching (nearest key, key, Locate).
#include "platform/dataset/detail/CursorPrivate.h"

#include <QVarLengthArray>

using namespace Qt::StringLiterals;

namespace corvane::dataset {

void Cursor::setIndexFieldNames(const QString& fieldNames, bool caseInsensitive)
{
    d->checkBrowseMode();
    const std::vector<int> cols = d->resolveNames(fieldNames);
    for (const int c : cols) {
        const auto& col = d->st->columns[size_t(c)];
        // Columns with Repr::None and blob columns have no ordering, so they are refused before
        // any state changes.
        if (col.repr == detail::Repr::None || col.def.type == FieldType::Blob)
            throw DataSetError(u"Field '%1' cannot be used in an index"_s.arg(col.def.name));
    }
    // Kept as split names so that indexFieldNames() joins them back with ";".
    d->indexNames = splitNames(fieldNames);
    d->indexCaseInsensitive = caseInsensitive;
    d->indexCols = cols;
    // A range was given in the old index's key terms, so it is dropped.
    d->rangeActive = false;
    d->rebuildParts();
    d->refreshView(false);
    d->flush();
}

QString Cursor::indexFieldNames() const
{
    return d->indexNames.join(u';');
}

bool Cursor::indexCaseInsensitive() const
{
    return d->indexCaseInsensitive;
}

void Cursor::findNearest(const QVariantList& keyValues)
{
    d->checkBrowseMode();
    if (d->indexCols.empty())
        throw DataSetError(u"No index is set: cannot search for the nearest key"_s);
    // Values past the index fields are dropped.
    QVariantList values = keyValues.mid(0, qsizetype(d->indexCols.size()));
    // Keys are compared starting at part `offset`, which is the number of link columns, so the
    // search begins at the index fields.
    const size_t offset = d->linkCols.size();
    std::vector<KeyValue> keys;
    try {
        keys = d->makeKeys(offset, values);
    } catch (const DataSetError&) {
        return;
    }
    const size_t n = d->viewSize();
    if (n == 0)
        return;
    size_t p = 0;
    if (d->filter) {
        // With a filter, the filtered slot list is searched. partition_point requires it to be in
        // key order.
        p = size_t(std::partition_point(d->filtered.begin(), d->filtered.end(),
                                        [&](quint32 s) { return d->compareKeys(s, offset, keys) < 0; })
                   - d->filtered.begin());
    } else {
        // lo..hi is the view's span inside the index's slots. The result has lo subtracted to make
        // it a view position.
        size_t from = d->lo;
        size_t to = d->hi;
        if (offset == 0 && !keys.empty())
            d->st->narrowByPrefix(*d->idx, keys.front(), from, to);
        const auto begin = d->idx->slots.begin();
        p = size_t(std::partition_point(begin + qsizetype(from), begin + qsizetype(to),
                       [&](quint32 s) { return d->compareKeys(s, offset, keys) < 0; })
                   - begin)
            - d->lo;
    }
    // When every key precedes the values, p equals n and is clamped to the last record. For
    // example, n 3 and p 3 give position 2.
    d->setPosition(qint64(std::min(p, n - 1)));
    d->bof = d->eof = false;
    d->flush();
}

bool Cursor::findKey(const QVariantList& keyValues)
{
    d->checkBrowseMode();
    if (d->indexCols.empty())
        throw DataSetError(u"No index is set: cannot search for a key"_s);
    const size_t offset = d->linkCols.size();
    std::vector<KeyValue> keys;
    // Values past the index fields are passed over.
    const bool oneKey = offset == 0 && !keyValues.isEmpty() && (keyValues.size() == 1 || d->parts.size() == 1);
    // The hash is used only for a case-sensitive first part.
    if (oneKey && !d->parts[0].caseInsensitive) {
        // A single key field: its hash finds the candidates at once (and a
        // batch looking up thousands of keys makes no list of keys for each).
        if (const detail::KeyHash* hash = d->st->keyHash(d->parts[0].column)) {
            KeyValue key;
            try {
                key = d->st->makeKey(d->parts[0].column, keyValues[0], false);
            } catch (const DataSetError&) {
                return false;
            }
            // A NULL key skips the hash and falls to the binary search below.
            if (!key.null) {
                // Kept for its capacity.
                std::vector<quint32>& candidates = d->candidates;
                candidates.clear();
                hash->find(key, candidates);
                // Negative when none of the candidates is shown by this cursor.
                const qint64 p = d->firstInView(candidates);
                if (p < 0)
                    return false;
                d->setPosition(p);
                d->bof = d->eof = false;
                d->flush();
                return true;
            }
            // Keeping the NULL key here lets the makeKeys call below be skipped.
            keys.push_back(std::move(key));
        }
    }
    if (keys.empty()) {
        try {
            keys = d->makeKeys(offset, keyValues);
        } catch (const DataSetError&) {
            return false;
        }
    }
    const size_t n = d->viewSize();
    size_t lo = 0;
    size_t hi = n;
    // Lower bound: lo ends at the first row whose key is not less than the keys. Seeking 3 in keys
    // 1, 3, 3, 5 gives lo 1.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (d->compareKeys(d->viewAt(mid), offset, keys) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The cursor moves only when that row compares equal; otherwise it stays unmoved.
    if (lo >= n || d->compareKeys(d->viewAt(lo), offset, keys) != 0)
        return false;
    d->setPosition(qint64(lo));
    d->bof = d->eof = false;
    d->flush();
    return true;
}

bool Cursor::locate(const QString& fieldNames, const QVariantList& values, LocateOptions options)
{
    d->checkBrowseMode();
    // The resolved columns are cached by the names string and resolved again when the names differ
    // or the cache is empty.
    if (fieldNames != d->locateNames || d->locateCols.empty()) {
        d->locateCols = d->resolveNames(fieldNames);
        d->locateNames = fieldNames;
    }
    const std::vector<int>& cols = d->locateCols;
    // A wrong count throws, while a value that does not fit returns false below.
    if (cols.empty() || size_t(values.size()) != cols.size())
        throw DataSetError(u"Locate needs one value for each of the fields '%1'"_s.arg(fieldNames));
    // Most searches are on one or two fields: no allocation for their keys.
    QVarLengthArray<KeyPart, 4> parts;
    QVarLengthArray<KeyValue, 2> keys;
    try {
        for (size_t i = 0; i < cols.size(); ++i) {
            const bool text = d->st->columns[size_t(cols[i])].repr == detail::Repr::Text;
            // Case folding applies only to text columns.
            parts.push_back({cols[i], text && options.caseInsensitive});
            keys.push_back(d->st->makeKey(cols[i], values[qsizetype(i)], options.caseInsensitive));
        }
    } catch (const DataSetError&) {
        return false;
    }
    qint64 best = -1;
    const detail::KeyHash* hash = nullptr;
    // The hash is used only for an exact, single-field, case-sensitive, non-NULL search.
    if (!options.partialKey && parts.size() == 1 && !parts[0].caseInsensitive && !keys[0].null)
        hash = d->st->keyHash(parts[0].column);
    if (hash) {
        std::vector<quint32>& candidates = d->candidates;
        candidates.clear();
        hash->find(keys[0], candidates);
        quint32 slot = kNoSlot;
        best = d->firstInView(candidates, &slot);
        if (best >= 0) {
            // The slot is already known from firstInView, so it is passed along with the position.
            d->setPositionOf(best, slot);
            d->bof = d->eof = false;
            d->flush();
            return true;
        }
    } else if (!options.partialKey) {
        // A shared index on the located fields finds the candidates; the first
        // of them in this cursor's order wins.
        std::shared_ptr<Index> index;
        const std::vector<KeyPart> located(parts.begin(), parts.end());
        // At most four shared indexes are kept: the oldest is dropped before a fifth is added.
        for (const auto& li : d->locateIndexes) {
            if (li->parts == located)
                index = li;
        }
        if (!index) {
            index = d->st->index(located);
            if (d->locateIndexes.size() >= 4)
                d->locateIndexes.erase(d->locateIndexes.begin());
            d->locateIndexes.push_back(index);
        }
        auto cmp = [&](quint32 s) {
            for (qsizetype i = 0; i < parts.size(); ++i) {
                const int c = d->st->compareToKey(parts[i], s, keys[i]);
                if (c != 0)
                    return c;
            }
            return 0;
        };
        // Finds the first entry not less than the keys, then scans the equal run. It keeps the
        // smallest view position, since the index order may differ from this cursor's order.
        const auto from = std::partition_point(index->slots.begin(), index->slots.end(),
                                               [&](quint32 s) { return cmp(s) < 0; });
        for (auto it = from; it != index->slots.end() && cmp(*it) == 0; ++it) {
            const qint64 p = d->positionInView(*it);
            if (p >= 0 && (best < 0 || p < best))
                best = p;
        }
    } else {
        // The partial-key path scans in view order, and the first match wins. compareToKey is
        // called with true only on this path.
        const size_t n = d->viewSize();
        for (size_t i = 0; i < n && best < 0; ++i) {
            const quint32 s = d->viewAt(i);
            bool match = true;
            for (qsizetype k = 0; k < parts.size() && match; ++k)
                match = d->st->compareToKey(parts[k], s, keys[k], true) == 0;
            if (match)
                best = qint64(i);
        }
    }
    if (best < 0)
        return false;
    d->setPosition(best);
    d->bof = d->eof = false;
    d->flush();
    return true;
}

} // namespace corvane::dataset
