#pragma once
// The state of a cursor, shared by the files that implement its parts
// (Cursor*.cpp): view upkeep, master link, notifications, following the
// table's changes, and reading and writing values.
#include "platform/dataset/Cursor.h"

#include "platform/dataset/detail/Storage.h"
#include "platform/dataset/detail/Values.h"


#include <algorithm>
#include <unordered_map>

namespace corvane::dataset {

using detail::ChangeKind;
using detail::Index;
using detail::KeyPart;
using detail::KeyValue;
using detail::Storage;

namespace cursor_detail {

using namespace Qt::StringLiterals;

inline constexpr quint32 kNoSlot = 0xFFFFFFFFu;

inline QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

inline bool sameKeys(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].null != b[i].null || a[i].i != b[i].i || a[i].u != b[i].u || a[i].d != b[i].d
            || a[i].text != b[i].text)
            return false;
    }
    return true;
}

[[noreturn]] inline void emptyDataSetError()
{
    throw DataSetError(u"Cannot perform this operation on an empty dataset"_s);
}

} // namespace cursor_detail

using namespace cursor_detail;

struct Cursor::Private final : detail::StorageObserver
{
    Cursor* q = nullptr;
    Storage* st = nullptr;

    // Order: master link fields first, then the index fields.
    QStringList indexNames;
    bool indexCaseInsensitive = false;
    std::vector<int> indexCols;
    std::vector<int> linkCols;       // detail side
    std::vector<int> masterCols;     // master side
    QString masterFieldNames;
    QString detailFieldNames;
    std::vector<KeyPart> parts;
    std::shared_ptr<Index> idx;
    std::vector<std::shared_ptr<Index>> locateIndexes;
    // The field names of the last Locate, resolved.
    QString locateNames;
    std::vector<int> locateCols;
    std::vector<quint32> candidates; // of the last Locate, kept for its capacity

    // What is shown: [lo, hi) of idx, then the filter.
    size_t lo = 0;
    size_t hi = 0;
    bool linkActive = false;
    bool linkEmpty = false;
    std::vector<KeyValue> linkKey;
    bool rangeActive = false;
    QVariantList rangeStart;
    QVariantList rangeEnd;
    FilterFunction filter;
    std::vector<quint32> filtered;

    // Current record.
    qint64 pos = -1;
    quint32 curSlot = kNoSlot;
    bool eof = true;
    bool bof = true;

    // Editing.
    DataSetState state = DataSetState::Inactive;
    std::vector<QVariant> buffer;
    std::vector<QVariant> spareBuffer; // emptied buffer of the last post, kept for its capacity
    std::vector<bool> bufferSet;
    bool modified = false;
    quint32 editSlot = kNoSlot;
    bool posting = false;
    quint32 postedSlot = kNoSlot;

    // Calculated fields.
    std::vector<FieldDef> calcDefs;
    CalcFieldsHook calcHook;
    NewRecordHook newRecordHook;
    bool inCalc = false;
    bool calcFromBuffer = false;
    quint32 calcSlot = kNoSlot;
    std::vector<QVariant> calcValues;
    std::unordered_map<quint32, std::vector<QVariant>> calcCache;

    std::vector<Cursor*> details;

    // Notifications waiting to be sent.
    bool pendState = false;
    bool pendData = false;
    bool pendScroll = false;
    DataSetState stateAtDisable = DataSetState::Inactive;
    quint64 modificationsAtDisable = 0; // the table's count of changes then

    // ------------------------------------------------------------ basics
    int dataCount() const { return int(st->columns.size()); }

    void checkActive() const
    {
        if (!st->active)
            throw DataSetError(u"Cannot perform this operation on a closed dataset"_s);
    }

    void checkField(int i) const
    {
        // A Field kept across a reload of its table may point past the new fields.
        if (i < 0 || i >= dataCount() + int(calcDefs.size()))
            throw DataSetError(u"Field index %1 out of range"_s.arg(i));
    }

    const FieldDef& defOf(int i) const
    {
        checkField(i);
        return i < dataCount() ? st->columns[size_t(i)].def : calcDefs[size_t(i - dataCount())];
    }

    size_t viewSize() const { return filter ? filtered.size() : hi - lo; }
    quint32 viewAt(size_t i) const { return filter ? filtered[i] : idx->slots[lo + i]; }

    // Compares the key parts from `offset` of `slot` with `keys`.
    int compareKeys(quint32 slot, size_t offset, const std::vector<KeyValue>& keys) const
    {
        for (size_t i = 0; i < keys.size() && offset + i < parts.size(); ++i) {
            const int c = st->compareToKey(parts[offset + i], slot, keys[i]);
            if (c != 0)
                return c;
        }
        return 0;
    }

    std::vector<KeyValue> makeKeys(size_t offset, const QVariantList& values) const
    {
        std::vector<KeyValue> keys;
        for (qsizetype i = 0; i < values.size() && offset + size_t(i) < parts.size(); ++i) {
            const KeyPart& part = parts[offset + size_t(i)];
            keys.push_back(st->makeKey(part.column, values[i], part.caseInsensitive));
        }
        return keys;
    }

    // Position of a slot among the shown records, -1 when not shown.
    qint64 positionInView(quint32 slot) const
    {
        if (slot == kNoSlot)
            return -1;
        if (filter) {
            const auto it = std::lower_bound(filtered.begin(), filtered.end(), slot,
                                             [this](quint32 a, quint32 b) { return st->lessSlots(parts, a, b); });
            if (it != filtered.end() && *it == slot)
                return it - filtered.begin();
            return -1;
        }
        if (idx->whereValid && slot < idx->where.size() && idx->where[slot] != 0xFFFFFFFFu) {
            // The table of positions is exact: no look at the slot there is needed.
            const size_t p = idx->where[slot];
            return p >= lo && p < hi ? qint64(p - lo) : -1;
        }
        const size_t p = st->findPosition(*idx, slot);
        if (p >= lo && p < hi && idx->slots[p] == slot)
            return qint64(p - lo);
        return -1;
    }

    // ------------------------------------------------------------ view upkeep
    void rebuildParts()
    {
        parts.clear();
        for (const int c : linkCols)
            parts.push_back({c, false});
        for (const int c : indexCols)
            parts.push_back({c, indexCaseInsensitive});
        idx = st->index(parts);
    }

    void recomputeBounds()
    {
        lo = 0;
        hi = idx->slots.size();
        if (linkActive) {
            if (linkEmpty) {
                lo = hi = 0;
                return;
            }
            narrow(0, linkKey);
        }
        if (rangeActive) {
            const size_t offset = linkCols.size();
            std::vector<KeyValue> startKeys;
            std::vector<KeyValue> endKeys;
            try {
                startKeys = makeKeys(offset, rangeStart);
                endKeys = makeKeys(offset, rangeEnd);
            } catch (const DataSetError&) {
                lo = hi = 0;
                return;
            }
            const auto first = idx->slots.begin() + qsizetype(lo);
            const auto last = idx->slots.begin() + qsizetype(hi);
            const auto from = std::partition_point(
                first, last, [&](quint32 s) { return compareKeys(s, offset, startKeys) < 0; });
            const auto to = std::partition_point(from, last,
                                                 [&](quint32 s) { return compareKeys(s, offset, endKeys) <= 0; });
            lo = size_t(from - idx->slots.begin());
            hi = size_t(to - idx->slots.begin());
        }
    }

    void narrow(size_t offset, const std::vector<KeyValue>& keys)
    {
        const auto first = idx->slots.begin() + qsizetype(lo);
        const auto last = idx->slots.begin() + qsizetype(hi);
        const auto from =
            std::partition_point(first, last, [&](quint32 s) { return compareKeys(s, offset, keys) < 0; });
        const auto to =
            std::partition_point(from, last, [&](quint32 s) { return compareKeys(s, offset, keys) <= 0; });
        lo = size_t(from - idx->slots.begin());
        hi = size_t(to - idx->slots.begin());
    }

    bool passesFilter(quint32 slot) const { return filter(RecordView(q, slot)); }

    void rebuildFiltered()
    {
        filtered.clear();
        if (!filter)
            return;
        for (size_t i = lo; i < hi; ++i) {
            const quint32 s = idx->slots[i];
            if (passesFilter(s))
                filtered.push_back(s);
        }
    }

    // Recomputes what is shown and keeps the current record when it is still shown.
    void refreshView(bool toFirst)
    {
        recomputeBounds();
        rebuildFiltered();
        calcCache.clear();
        const quint32 before = curSlot;
        if (toFirst) {
            setPosition(viewSize() ? 0 : -1);
            bof = true;
            eof = viewSize() == 0;
        } else {
            const qint64 p = positionInView(curSlot);
            if (p >= 0)
                pos = p;
            else
                setPosition(viewSize() ? std::clamp<qint64>(pos, 0, qint64(viewSize()) - 1) : -1);
            if (viewSize() == 0)
                bof = eof = true;
        }
        pendData = true;
        if (curSlot != before)
            pendScroll = true;
    }

    void setPosition(qint64 p)
    {
        const quint32 before = curSlot;
        if (p < 0 || size_t(p) >= viewSize()) {
            pos = -1;
            curSlot = kNoSlot;
        } else {
            pos = p;
            curSlot = viewAt(size_t(p));
        }
        if (curSlot != before)
            pendScroll = true;
    }

    // ------------------------------------------------------------ master link
    // The link key from the master's current record (or its edit buffer).
    // The master's current values of the link fields (its edit buffer while it
    // edits); false when the master shows no record.
    bool masterValues(std::vector<QVariant>& values) const
    {
        Cursor* master = q->m_master;
        if (!master || !master->d->st->active || linkCols.size() != masterCols.size())
            return false;
        const Private* m = master->d.get();
        const bool editing = m->state == DataSetState::Edit || m->state == DataSetState::Insert;
        if (!editing && m->curSlot == kNoSlot)
            return false;
        for (const int mc : masterCols) {
            if (mc >= m->dataCount() || (editing && size_t(mc) >= m->buffer.size()))
                return false;
            values.push_back(editing ? m->buffer[size_t(mc)] : m->st->value(mc, m->curSlot));
        }
        return true;
    }

    // The link key from the master; false (and no key) when there is none.
    bool computeLinkKey(std::vector<KeyValue>& key) const
    {
        std::vector<QVariant> values;
        if (!masterValues(values))
            return false;
        try {
            for (size_t i = 0; i < linkCols.size(); ++i)
                key.push_back(st->makeKey(linkCols[i], values[i], false));
        } catch (const DataSetError&) {
            key.clear(); // a master value the link field cannot hold matches nothing
            return false;
        }
        return true;
    }

    void updateLinkKey(bool force)
    {
        if (!linkActive)
            return;
        std::vector<KeyValue> key;
        const bool empty = !computeLinkKey(key);
        if (!force && empty == linkEmpty && (empty || sameKeys(key, linkKey)))
            return;
        linkEmpty = empty;
        linkKey = std::move(key);
        refreshView(true);
        flush();
    }

    void notifyDetails()
    {
        if (details.empty())
            return;
        const auto now = details;
        for (Cursor* d : now) {
            if (std::find(details.begin(), details.end(), d) != details.end())
                d->d->updateLinkKey(false);
        }
    }

    // ------------------------------------------------------------ notifications
    void flush()
    {
        notifyDetails();
        if (q->m_disableCount > 0)
            return;
        const bool s = pendState;
        const bool dch = pendData;
        const bool sc = pendScroll;
        pendState = pendData = pendScroll = false;
        if (s)
            Q_EMIT q->stateChanged();
        if (dch)
            Q_EMIT q->dataChanged();
        if (sc)
            Q_EMIT q->scrolled();
    }

    void setState(DataSetState s)
    {
        if (state != s) {
            state = s;
            pendState = true;
        }
    }

    // ------------------------------------------------------------ StorageObserver
    void beforeChange(ChangeKind, quint32 slot) override
    {
        if (!filter)
            return;
        const auto it = std::lower_bound(filtered.begin(), filtered.end(), slot,
                                         [this](quint32 a, quint32 b) { return st->lessSlots(parts, a, b); });
        if (it != filtered.end() && *it == slot)
            filtered.erase(it);
    }

    void afterChange(ChangeKind kind, quint32 slot) override
    {
        if (!calcCache.empty())
            calcCache.clear();
        if (kind == ChangeKind::Delete && state == DataSetState::Edit && editSlot == slot) {
            // Another cursor deleted the record being edited here.
            buffer.clear();
            bufferSet.clear();
            modified = false;
            editSlot = kNoSlot;
            setState(DataSetState::Browse);
        }
        if (kind == ChangeKind::Insert && insertedQuickly(slot))
            return;
        recomputeBounds();
        if (filter && kind != ChangeKind::Delete) {
            const size_t p = st->positionOf(*idx, slot);
            if (p >= lo && p < hi && idx->slots[p] == slot && passesFilter(slot)) {
                const auto it = std::lower_bound(
                    filtered.begin(), filtered.end(), slot,
                    [this](quint32 a, quint32 b) { return st->lessSlots(parts, a, b); });
                filtered.insert(it, slot);
            }
        }
        const quint32 before = curSlot;
        if (posting && slot == postedSlot) {
            const qint64 p = positionInView(slot);
            if (p >= 0) {
                pos = p;
                curSlot = slot;
            } else {
                setPosition(viewSize() ? std::clamp<qint64>(pos, 0, qint64(viewSize()) - 1) : -1);
            }
        } else {
            const qint64 p = positionInView(curSlot);
            if (p >= 0) {
                pos = p;
            } else if (viewSize() == 0) {
                setPosition(-1);
            } else {
                // The current record went away: the one now in its place becomes current.
                qint64 np = pos < 0 ? 0 : pos;
                if (kind == ChangeKind::Insert && curSlot == kNoSlot)
                    np = 0;
                setPosition(std::clamp<qint64>(np, 0, qint64(viewSize()) - 1));
            }
        }
        if (viewSize() == 0)
            bof = eof = true;
        else if (curSlot != before)
            bof = eof = false; // on a record that is there, as after a move to it
        if (curSlot != before)
            pendScroll = true;
        pendData = true;
        if (curSlot == before && curSlot == slot)
            pendScroll = true; // the current record's values changed
    }

    // A field outside the view's order written in many records: without a
    // filter the view keeps its records and their order, and only its values
    // changed.
    bool takesFieldWrite(int) const override { return !filter; }

    void afterFieldWrite(const std::vector<quint32>& slots) override
    {
        if (!calcCache.empty())
            calcCache.clear();
        pendData = true;
        if (curSlot != kNoSlot && std::find(slots.begin(), slots.end(), curSlot) != slots.end())
            pendScroll = true; // the current record's values changed
    }

    // A record added to a view with no filter, range or link, as an import adds
    // many: the current record's position moves by one at most, and a record
    // posted here is the last in record order; no search is needed. False
    // when the general upkeep has to run.
    bool insertedQuickly(quint32 slot)
    {
        if (filter || linkActive || rangeActive || lo != 0 || idx->slots.size() != hi + 1)
            return false;
        if (posting && slot == postedSlot) {
            if (!parts.empty() || idx->slots.back() != slot)
                return false;
            hi = idx->slots.size();
            pos = qint64(hi) - 1;
            if (curSlot != slot)
                pendScroll = true;
            curSlot = slot;
            bof = eof = false;
            pendData = true;
            return true;
        }
        if (curSlot == kNoSlot || pos < 0 || size_t(pos) >= hi || idx->slots[size_t(pos)] != curSlot)
            return false;
        hi = idx->slots.size();
        if (st->lessSlots(parts, slot, curSlot))
            ++pos;
        pendData = true;
        return true;
    }

    void changeDone() override { flush(); }

    void storageReset() override
    {
        calcCache.clear();
        buffer.clear();
        bufferSet.clear();
        modified = false;
        editSlot = kNoSlot;
        rangeActive = false;
        locateIndexes.clear();
        locateNames.clear();
        locateCols.clear();
        setState(st->active ? DataSetState::Browse : DataSetState::Inactive);
        // Field numbers may have changed: resolve the names again, dropping what no longer exists.
        indexCols.clear();
        for (const QString& n : std::as_const(indexNames)) {
            const int c = st->columnIndex(n);
            if (c < 0) {
                indexCols.clear();
                indexNames.clear();
                break;
            }
            indexCols.push_back(c);
        }
        if (linkActive) {
            linkCols.clear();
            for (const QString& n : splitNames(detailFieldNames)) {
                const int c = st->columnIndex(n);
                if (c >= 0)
                    linkCols.push_back(c);
            }
            if (linkCols.size() != masterCols.size())
                linkEmpty = true;
        }
        for (Cursor* dc : details) {
            Private* dp = dc->d.get();
            dp->masterCols.clear();
            for (const QString& n : splitNames(dp->masterFieldNames)) {
                const int c = st->columnIndex(n);
                if (c >= 0)
                    dp->masterCols.push_back(c);
            }
        }
        rebuildParts();
        curSlot = kNoSlot;
        pos = -1;
        linkKey.clear();
        if (linkActive)
            updateLinkKeyQuiet();
        refreshView(true);
        pendScroll = true;
    }

    void updateLinkKeyQuiet()
    {
        linkKey.clear();
        linkEmpty = !computeLinkKey(linkKey);
    }

    // ------------------------------------------------------------ values
    std::vector<QVariant>& calcFor(quint32 slot)
    {
        auto it = calcCache.find(slot);
        if (it != calcCache.end())
            return it->second;
        std::vector<QVariant> values = runCalc(slot, false);
        return calcCache.emplace(slot, std::move(values)).first->second;
    }

    std::vector<QVariant> runCalc(quint32 slot, bool fromBuffer)
    {
        std::vector<QVariant> values(calcDefs.size());
        if (!calcHook || calcDefs.empty() || inCalc)
            return values;
        struct Restore
        {
            Private* p;
            DataSetState state;
            ~Restore()
            {
                p->inCalc = false;
                p->state = state;
            }
        } restore{this, state};
        inCalc = true;
        calcFromBuffer = fromBuffer;
        calcSlot = slot;
        calcValues.assign(calcDefs.size(), QVariant());
        state = DataSetState::CalcFields;
        calcHook(*q);
        values = calcValues;
        return values;
    }

    QVariant readValue(int i)
    {
        checkActive();
        checkField(i);
        const int n = dataCount();
        if (inCalc) {
            if (i < n)
                return calcFromBuffer ? buffer[size_t(i)] : st->value(i, calcSlot);
            return calcValues[size_t(i - n)];
        }
        if (state == DataSetState::Edit || state == DataSetState::Insert) {
            if (i < n)
                return buffer[size_t(i)];
            return runCalc(kNoSlot, true)[size_t(i - n)];
        }
        if (curSlot == kNoSlot)
            return {};
        if (i < n)
            return st->value(i, curSlot);
        return calcFor(curSlot)[size_t(i - n)];
    }

    // The text of a text field of the current record as it is stored, while
    // browsing (what readValue gives, without a QVariant); false otherwise.
    bool readStoredText(int i, QString& text) const
    {
        if (inCalc || state != DataSetState::Browse || curSlot == kNoSlot || i < 0 || i >= dataCount()
            || !st->active)
            return false;
        const detail::Column& c = st->columns[size_t(i)];
        const FieldType type = c.def.type;
        if (c.repr != detail::Repr::Text
            || (type != FieldType::String && type != FieldType::WideString && type != FieldType::Memo
                && type != FieldType::WideMemo))
            return false;
        const quint32 ref = c.refs[curSlot];
        if (ref == detail::Heap::kNull) {
            text = QString();
        } else {
            const std::string_view t = st->heap.get(ref);
            text = QString::fromUtf8(t.data(), qsizetype(t.size()));
        }
        return true;
    }

    QVariant valueOfSlot(int i, quint32 slot)
    {
        checkField(i);
        const int n = dataCount();
        if (state == DataSetState::Edit && slot == editSlot) {
            if (i < n)
                return buffer[size_t(i)];
            return runCalc(kNoSlot, true)[size_t(i - n)];
        }
        if (i < n)
            return st->value(i, slot);
        return calcFor(slot)[size_t(i - n)];
    }

    void writeValue(int i, const QVariant& value)
    {
        checkActive();
        const FieldDef& def = defOf(i);
        const int n = dataCount();
        if (inCalc) {
            if (i < n)
                throw DataSetError(u"Field '%1' cannot be modified while calculated fields are computed"_s.arg(def.name));
            calcValues[size_t(i - n)] = detail::normalizeValue(def, value);
            return;
        }
        if (i >= n)
            throw DataSetError(u"Field '%1' cannot be modified"_s.arg(def.name));
        QVariant v = detail::normalizeValue(def, value);
        if (state == DataSetState::Browse)
            q->edit();
        buffer[size_t(i)] = std::move(v);
        fieldWritten(i);
    }

    // Text into a data field: a text field takes it without the round through
    // QVariant conversions (the same value writeValue would store).
    void writeText(int i, const QString& text)
    {
        checkActive();
        const FieldDef& def = defOf(i);
        if (inCalc || i >= dataCount() || (def.type != FieldType::String && def.type != FieldType::WideString)) {
            writeValue(i, text);
            return;
        }
        if (state == DataSetState::Browse)
            q->edit();
        QVariant& slot = buffer[size_t(i)];
        if (def.size > 0 && text.size() > def.size)
            slot = detail::cutToWidth(text, def.size);
        else
            slot = QVariant(text); // moved in: one reference taken, none given back
        fieldWritten(i);
    }

    // A 32-bit integer field takes an int as it is.
    void writeInteger(int i, int value)
    {
        checkActive();
        const FieldDef& def = defOf(i);
        if (inCalc || i >= dataCount() || (def.type != FieldType::Integer && def.type != FieldType::AutoInc)) {
            writeValue(i, value);
            return;
        }
        if (state == DataSetState::Browse)
            q->edit();
        buffer[size_t(i)] = QVariant(value);
        fieldWritten(i);
    }

    void fieldWritten(int i)
    {
        bufferSet[size_t(i)] = true;
        modified = true;
        if (q->m_disableCount == 0)
            Q_EMIT q->fieldChanged(i);
        flush();
    }

    // Leaving a record: post a changed one, drop an unchanged one.
    void checkBrowseMode()
    {
        checkActive();
        if (state == DataSetState::Edit || state == DataSetState::Insert) {
            if (modified)
                q->post();
            else
                q->cancel();
        }
    }

    void moveTo(qint64 p)
    {
        setPosition(p);
        bof = eof = viewSize() == 0;
        flush();
    }

    void beginNewRecord()
    {
        checkBrowseMode();
        // The vectors of the last posted record are used again: no allocation per record.
        if (buffer.empty())
            buffer.swap(spareBuffer);
        buffer.assign(size_t(dataCount()), QVariant());
        bufferSet.assign(size_t(dataCount()), false);
        editSlot = kNoSlot;
        setState(DataSetState::Insert);
        pendScroll = true;
        // A new detail record belongs to the master's current record.
        std::vector<QVariant> values;
        if (linkActive && masterValues(values)) {
            for (size_t i = 0; i < linkCols.size(); ++i) {
                try {
                    buffer[size_t(linkCols[i])] = detail::normalizeValue(defOf(linkCols[i]), values[i]);
                    bufferSet[size_t(linkCols[i])] = true;
                } catch (const DataSetError&) {
                    // Values of another type stay NULL: the caller sets them.
                }
            }
        }
        if (newRecordHook)
            newRecordHook(*q);
        modified = false;
        flush();
    }

    // The first record in this cursor's view among `candidates`, -1 for none;
    // its slot in `slot`.
    qint64 firstInView(const std::vector<quint32>& candidates, quint32* slot = nullptr) const
    {
        qint64 best = -1;
        for (const quint32 s : candidates) {
            const qint64 p = positionInView(s);
            if (p >= 0 && (best < 0 || p < best)) {
                best = p;
                if (slot)
                    *slot = s;
            }
        }
        return best;
    }

    // Makes the shown record at `p`, known to hold `slot`, the current one.
    void setPositionOf(qint64 p, quint32 slot)
    {
        if (curSlot != slot)
            pendScroll = true;
        pos = p;
        curSlot = slot;
    }

    std::vector<int> resolveNames(const QString& names) const
    {
        std::vector<int> cols;
        for (const QString& n : splitNames(names)) {
            const int c = st->columnIndex(n);
            if (c < 0)
                throw DataSetError(u"Field '%1' not found"_s.arg(n));
            cols.push_back(c);
        }
        return cols;
    }
};

} // namespace corvane::dataset
