#include "platform/dataset/Cursor.h"

#include "platform/dataset/detail/Storage.h"
#include "platform/dataset/detail/Values.h"


#include <algorithm>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace corvane::dataset {

using detail::ChangeKind;
using detail::Index;
using detail::KeyPart;
using detail::KeyValue;
using detail::Storage;

namespace {

constexpr quint32 kNoSlot = 0xFFFFFFFFu;

QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

bool sameKeys(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b)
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

[[noreturn]] void emptyDataSetError()
{
    throw DataSetError(u"Cannot perform this operation on an empty dataset"_s);
}

} // namespace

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
        calcCache.clear();
        if (kind == ChangeKind::Delete && state == DataSetState::Edit && editSlot == slot) {
            // Another cursor deleted the record being edited here.
            buffer.clear();
            bufferSet.clear();
            modified = false;
            editSlot = kNoSlot;
            setState(DataSetState::Browse);
        }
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
        const QVariant v = detail::normalizeValue(def, value);
        if (state == DataSetState::Browse)
            q->edit();
        buffer[size_t(i)] = v;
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

    // The first record in this cursor's view among `candidates`, -1 for none.
    qint64 firstInView(const std::vector<quint32>& candidates) const
    {
        qint64 best = -1;
        for (const quint32 s : candidates) {
            const qint64 p = positionInView(s);
            if (p >= 0 && (best < 0 || p < best))
                best = p;
        }
        return best;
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

// ================================================================ Cursor

Cursor::Cursor(std::shared_ptr<Table> table, QObject* parent)
    : QObject(parent)
    , m_table(std::move(table))
    , d(std::make_unique<Private>())
{
    if (!m_table)
        m_table = std::make_shared<Table>();
    d->q = this;
    d->st = m_table->m_storage.get();
    d->st->observers.push_back(d.get());
    d->state = d->st->active ? DataSetState::Browse : DataSetState::Inactive;
    d->rebuildParts();
    d->recomputeBounds();
    d->setPosition(d->viewSize() ? 0 : -1);
    d->bof = true;
    d->eof = d->viewSize() == 0;
    d->pendScroll = false;
}

Cursor::~Cursor()
{
    auto& obs = d->st->observers;
    obs.erase(std::remove(obs.begin(), obs.end(), d.get()), obs.end());
    if (m_master) {
        auto& ds = m_master->d->details;
        ds.erase(std::remove(ds.begin(), ds.end(), this), ds.end());
    }
    for (Cursor* detailCursor : d->details)
        detailCursor->m_master = nullptr;
}

bool Cursor::isActive() const
{
    return d->st->active;
}

DataSetState Cursor::state() const
{
    return d->st->active ? d->state : DataSetState::Inactive;
}

void Cursor::first()
{
    d->checkBrowseMode();
    d->setPosition(d->viewSize() ? 0 : -1);
    d->bof = true;
    d->eof = d->viewSize() == 0;
    d->flush();
}

void Cursor::last()
{
    d->checkBrowseMode();
    d->setPosition(qint64(d->viewSize()) - 1);
    d->eof = true;
    d->bof = d->viewSize() == 0;
    d->flush();
}

void Cursor::next()
{
    d->checkBrowseMode();
    if (d->pos >= 0 && d->pos + 1 < qint64(d->viewSize())) {
        d->setPosition(d->pos + 1);
        d->bof = d->eof = false;
    } else {
        d->eof = true;
    }
    d->flush();
}

void Cursor::prior()
{
    d->checkBrowseMode();
    if (d->pos > 0) {
        d->setPosition(d->pos - 1);
        d->bof = d->eof = false;
    } else {
        d->bof = true;
    }
    d->flush();
}

int Cursor::moveBy(int distance)
{
    d->checkBrowseMode();
    const qint64 n = qint64(d->viewSize());
    if (n == 0)
        return 0;
    const qint64 target = std::clamp<qint64>(d->pos + distance, 0, n - 1);
    const int moved = int(target - d->pos);
    d->setPosition(target);
    d->bof = distance < 0 && moved != distance;
    d->eof = distance > 0 && moved != distance;
    if (distance == 0)
        d->bof = d->eof = false;
    d->flush();
    return moved;
}

bool Cursor::eof() const
{
    return !d->st->active || d->eof || d->viewSize() == 0;
}

bool Cursor::bof() const
{
    return !d->st->active || d->bof || d->viewSize() == 0;
}

int Cursor::recordCount() const
{
    return d->st->active ? int(d->viewSize()) : 0;
}

bool Cursor::isEmpty() const
{
    return recordCount() == 0;
}

int Cursor::recNo() const
{
    return d->st->active && d->pos >= 0 ? int(d->pos + 1) : 0;
}

void Cursor::setRecNo(int recNo)
{
    d->checkBrowseMode();
    const qint64 n = qint64(d->viewSize());
    if (n == 0)
        return;
    d->setPosition(std::clamp<qint64>(recNo - 1, 0, n - 1));
    d->bof = d->eof = false;
    d->flush();
}

Bookmark Cursor::bookmark() const
{
    return Bookmark{d->curSlot};
}

bool Cursor::gotoBookmark(Bookmark bookmark)
{
    d->checkBrowseMode();
    if (!bookmark.isValid() || bookmark.slot >= d->st->slotCount || !d->st->isLive(bookmark.slot))
        return false;
    const qint64 p = d->positionInView(bookmark.slot);
    if (p < 0)
        return false;
    d->setPosition(p);
    d->bof = d->eof = false;
    d->flush();
    return true;
}

int Cursor::fieldCount() const
{
    return d->dataCount() + int(d->calcDefs.size());
}

QList<FieldDef> Cursor::fieldDefs() const
{
    QList<FieldDef> defs;
    for (const auto& c : d->st->columns)
        defs.append(c.def);
    for (const auto& c : d->calcDefs)
        defs.append(c);
    return defs;
}

int Cursor::fieldIndex(const QString& name) const
{
    const int c = d->st->columnIndex(name);
    if (c >= 0)
        return c;
    for (size_t i = 0; i < d->calcDefs.size(); ++i) {
        if (d->calcDefs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return d->dataCount() + int(i);
    }
    return -1;
}

Field Cursor::fieldByName(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataSetError(u"Field '%1' not found"_s.arg(name));
    return Field(this, i);
}

Field Cursor::findField(const QString& name)
{
    const int i = fieldIndex(name);
    return i < 0 ? Field() : Field(this, i);
}

Field Cursor::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DataSetError(u"Field index %1 out of range"_s.arg(index));
    return Field(this, index);
}

QVariant Cursor::fieldValue(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataSetError(u"Field '%1' not found"_s.arg(name));
    return d->readValue(i);
}

void Cursor::setFieldValue(const QString& name, const QVariant& value)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataSetError(u"Field '%1' not found"_s.arg(name));
    d->writeValue(i, value);
}

QVariant Cursor::valueAt(int row, int field) const
{
    if (!d->st->active || row < 0 || size_t(row) >= d->viewSize() || field < 0 || field >= fieldCount())
        return {};
    return d->valueOfSlot(field, d->viewAt(size_t(row)));
}

void Cursor::append()
{
    d->checkActive();
    d->beginNewRecord();
}

void Cursor::insert()
{
    d->checkActive();
    d->beginNewRecord();
}

void Cursor::edit()
{
    d->checkActive();
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return;
    if (d->curSlot == kNoSlot) {
        append();
        return;
    }
    d->buffer.resize(size_t(d->dataCount()));
    for (int i = 0; i < d->dataCount(); ++i)
        d->buffer[size_t(i)] = d->st->value(i, d->curSlot);
    d->bufferSet.assign(size_t(d->dataCount()), false);
    d->editSlot = d->curSlot;
    d->modified = false;
    d->setState(DataSetState::Edit);
    d->flush();
}

void Cursor::post()
{
    d->checkActive();
    const DataSetState s = d->state;
    if (s != DataSetState::Edit && s != DataSetState::Insert)
        return;
    for (int i = 0; i < d->dataCount(); ++i) {
        const FieldDef& def = d->st->columns[size_t(i)].def;
        if (def.required && def.type != FieldType::AutoInc && !d->buffer[size_t(i)].isValid())
            throw DataSetError(u"Field '%1' must have a value"_s.arg(def.name));
    }
    std::vector<QVariant> values = std::move(d->buffer);
    const std::vector<bool> set = std::move(d->bufferSet);
    const quint32 editSlot = d->editSlot;
    d->buffer.clear();
    d->bufferSet.clear();
    d->modified = false;
    d->editSlot = kNoSlot;
    d->setState(DataSetState::Browse);
    d->pendScroll = true;
    d->posting = true;
    try {
        if (s == DataSetState::Insert) {
            // The slot number is known only once made; afterChange looks at the newest slot.
            d->postedSlot = d->st->slotCount;
            d->st->insertRecord(values);
        } else {
            d->postedSlot = editSlot;
            d->st->updateRecord(editSlot, values, set);
        }
    } catch (...) {
        d->posting = false;
        d->buffer = std::move(values);
        d->bufferSet = set;
        d->editSlot = editSlot;
        d->modified = true;
        d->state = s;
        d->pendState = false;
        throw;
    }
    d->posting = false;
}

void Cursor::cancel()
{
    d->checkActive();
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    d->buffer.clear();
    d->bufferSet.clear();
    d->modified = false;
    d->editSlot = kNoSlot;
    d->setState(DataSetState::Browse);
    d->pendScroll = true;
    d->flush();
}

void Cursor::deleteRecord()
{
    d->checkActive();
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (d->state == DataSetState::Edit)
        cancel();
    if (d->curSlot == kNoSlot)
        emptyDataSetError();
    d->st->deleteRecord(d->curSlot);
}

bool Cursor::isModified() const
{
    return d->modified;
}

void Cursor::setIndexFieldNames(const QString& fieldNames, bool caseInsensitive)
{
    d->checkBrowseMode();
    const std::vector<int> cols = d->resolveNames(fieldNames);
    for (const int c : cols) {
        const auto& col = d->st->columns[size_t(c)];
        if (col.repr == detail::Repr::None || col.def.type == FieldType::Blob)
            throw DataSetError(u"Field '%1' cannot be used in an index"_s.arg(col.def.name));
    }
    d->indexNames = splitNames(fieldNames);
    d->indexCaseInsensitive = caseInsensitive;
    d->indexCols = cols;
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
    QVariantList values = keyValues.mid(0, qsizetype(d->indexCols.size()));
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
        p = size_t(std::partition_point(d->filtered.begin(), d->filtered.end(),
                                        [&](quint32 s) { return d->compareKeys(s, offset, keys) < 0; })
                   - d->filtered.begin());
    } else {
        const auto first = d->idx->slots.begin() + qsizetype(d->lo);
        const auto last = d->idx->slots.begin() + qsizetype(d->hi);
        p = size_t(std::partition_point(first, last, [&](quint32 s) { return d->compareKeys(s, offset, keys) < 0; })
                   - first);
    }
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
    try {
        keys = d->makeKeys(offset, keyValues.mid(0, qsizetype(d->indexCols.size())));
    } catch (const DataSetError&) {
        return false;
    }
    if (offset == 0 && keys.size() == 1 && !keys[0].null && !d->parts[0].caseInsensitive) {
        // A single key field: its hash finds the candidates at once.
        if (const detail::KeyHash* hash = d->st->keyHash(d->parts[0].column)) {
            std::vector<quint32> candidates;
            hash->find(keys[0], candidates);
            const qint64 p = d->firstInView(candidates);
            if (p < 0)
                return false;
            d->setPosition(p);
            d->bof = d->eof = false;
            d->flush();
            return true;
        }
    }
    const size_t n = d->viewSize();
    size_t lo = 0;
    size_t hi = n;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (d->compareKeys(d->viewAt(mid), offset, keys) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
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
    if (fieldNames != d->locateNames || d->locateCols.empty()) {
        d->locateCols = d->resolveNames(fieldNames);
        d->locateNames = fieldNames;
    }
    const std::vector<int>& cols = d->locateCols;
    if (cols.empty() || size_t(values.size()) != cols.size())
        throw DataSetError(u"Locate needs one value for each of the fields '%1'"_s.arg(fieldNames));
    std::vector<KeyPart> parts;
    std::vector<KeyValue> keys;
    try {
        for (size_t i = 0; i < cols.size(); ++i) {
            const bool text = d->st->columns[size_t(cols[i])].repr == detail::Repr::Text;
            parts.push_back({cols[i], text && options.caseInsensitive});
            keys.push_back(d->st->makeKey(cols[i], values[qsizetype(i)], options.caseInsensitive));
        }
    } catch (const DataSetError&) {
        return false;
    }
    qint64 best = -1;
    const detail::KeyHash* hash = nullptr;
    if (!options.partialKey && parts.size() == 1 && !parts[0].caseInsensitive && !keys[0].null)
        hash = d->st->keyHash(parts[0].column);
    if (hash) {
        std::vector<quint32> candidates;
        hash->find(keys[0], candidates);
        best = d->firstInView(candidates);
    } else if (!options.partialKey) {
        // A shared index on the located fields finds the candidates; the first
        // of them in this cursor's order wins.
        std::shared_ptr<Index> index;
        for (const auto& li : d->locateIndexes) {
            if (li->parts == parts)
                index = li;
        }
        if (!index) {
            index = d->st->index(parts);
            if (d->locateIndexes.size() >= 4)
                d->locateIndexes.erase(d->locateIndexes.begin());
            d->locateIndexes.push_back(index);
        }
        auto cmp = [&](quint32 s) {
            for (size_t i = 0; i < parts.size(); ++i) {
                const int c = d->st->compareToKey(parts[i], s, keys[i]);
                if (c != 0)
                    return c;
            }
            return 0;
        };
        const auto from = std::partition_point(index->slots.begin(), index->slots.end(),
                                               [&](quint32 s) { return cmp(s) < 0; });
        for (auto it = from; it != index->slots.end() && cmp(*it) == 0; ++it) {
            const qint64 p = d->positionInView(*it);
            if (p >= 0 && (best < 0 || p < best))
                best = p;
        }
    } else {
        const size_t n = d->viewSize();
        for (size_t i = 0; i < n && best < 0; ++i) {
            const quint32 s = d->viewAt(i);
            bool match = true;
            for (size_t k = 0; k < parts.size() && match; ++k)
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

void Cursor::setFilter(FilterFunction filter)
{
    d->checkBrowseMode();
    d->filter = std::move(filter);
    d->refreshView(false);
    d->flush();
}

bool Cursor::isFiltered() const
{
    return bool(d->filter);
}

void Cursor::setRange(const QVariantList& start, const QVariantList& end)
{
    d->checkBrowseMode();
    if (d->indexCols.empty())
        throw DataSetError(u"No index is set: cannot set a range"_s);
    d->rangeStart = start.mid(0, qsizetype(d->indexCols.size()));
    d->rangeEnd = end.mid(0, qsizetype(d->indexCols.size()));
    d->rangeActive = true;
    d->refreshView(true);
    d->flush();
}

void Cursor::cancelRange()
{
    d->checkBrowseMode();
    if (!d->rangeActive)
        return;
    d->rangeActive = false;
    d->refreshView(false);
    d->flush();
}

void Cursor::setMasterSource(Cursor* master, const QString& masterFields, const QString& detailFields)
{
    d->checkBrowseMode();
    if (!master) {
        clearMasterSource();
        return;
    }
    for (Cursor* c = master; c; c = c->m_master) {
        if (c == this)
            throw DataSetError(u"A cursor cannot be its own master"_s);
    }
    const std::vector<int> detailCols = d->resolveNames(detailFields);
    const std::vector<int> masterCols = master->d->resolveNames(masterFields);
    if (detailCols.empty() || detailCols.size() != masterCols.size())
        throw DataSetError(u"The master fields '%1' do not match the detail fields '%2'"_s.arg(masterFields, detailFields));
    if (m_master) {
        auto& ds = m_master->d->details;
        ds.erase(std::remove(ds.begin(), ds.end(), this), ds.end());
    }
    m_master = master;
    master->d->details.push_back(this);
    d->linkCols = detailCols;
    d->masterCols = masterCols;
    d->masterFieldNames = masterFields;
    d->detailFieldNames = detailFields;
    d->linkActive = true;
    d->rangeActive = false;
    d->rebuildParts();
    d->updateLinkKeyQuiet();
    d->refreshView(true);
    d->flush();
}

void Cursor::clearMasterSource()
{
    d->checkBrowseMode();
    if (m_master) {
        auto& ds = m_master->d->details;
        ds.erase(std::remove(ds.begin(), ds.end(), this), ds.end());
    }
    m_master = nullptr;
    if (!d->linkActive)
        return;
    d->linkActive = false;
    d->linkCols.clear();
    d->masterCols.clear();
    d->linkKey.clear();
    d->rebuildParts();
    d->refreshView(false);
    d->flush();
}

void Cursor::addCalculatedField(const FieldDef& def)
{
    if (def.name.isEmpty() || fieldIndex(def.name) >= 0)
        throw DataSetError(u"Cannot add the calculated field '%1': the name is empty or taken"_s.arg(def.name));
    FieldDef c = def;
    c.kind = FieldKind::Calculated;
    d->calcDefs.push_back(c);
    d->calcCache.clear();
}

void Cursor::setCalcFieldsHook(CalcFieldsHook hook)
{
    d->calcHook = std::move(hook);
    d->calcCache.clear();
}

void Cursor::setNewRecordHook(NewRecordHook hook)
{
    d->newRecordHook = std::move(hook);
}

void Cursor::disableControls()
{
    if (m_disableCount++ == 0)
        d->stateAtDisable = state();
}

void Cursor::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    if (state() != d->stateAtDisable)
        d->pendState = true;
    d->pendData = true;
    d->pendScroll = true;
    d->flush();
}

// ================================================================ Field

const FieldDef& Field::def() const
{
    return m_cursor->d->defOf(m_index);
}

QString Field::fieldName() const
{
    return def().name;
}

FieldType Field::dataType() const
{
    return def().type;
}

int Field::size() const
{
    return def().size;
}

bool Field::isNull() const
{
    return !value().isValid();
}

QVariant Field::value() const
{
    return m_cursor->d->readValue(m_index);
}

QString Field::asString() const
{
    return detail::displayText(def(), value());
}

int Field::asInteger() const
{
    const qint64 v = asLargeInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DataSetError(u"The value of field '%1' does not fit in an integer"_s.arg(fieldName()));
    return int(v);
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::QString) {
        n = v.toString().trimmed().toLongLong(&ok);
    } else if (v.typeId() == QMetaType::Double) {
        n = qint64(v.toDouble());
        ok = true;
    } else {
        n = v.toLongLong(&ok);
    }
    if (!ok)
        throw DataSetError(u"'%1' is not a valid integer value of field '%2'"_s.arg(v.toString(), fieldName()));
    return n;
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw DataSetError(u"'%1' is not a valid number in field '%2'"_s.arg(v.toString(), fieldName()));
    return d;
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return t == u"true"_s || t == u"t"_s || t == u"1"_s || t == u"yes"_s;
    }
    return v.toBool();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
    return v.toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void Field::setValue(const QVariant& value)
{
    m_cursor->d->writeValue(m_index, value);
}

void Field::setAsString(const QString& value)
{
    setValue(value);
}

void Field::setAsInteger(int value)
{
    setValue(value);
}

void Field::setAsLargeInt(qint64 value)
{
    setValue(QVariant::fromValue<qlonglong>(value));
}

void Field::setAsFloat(double value)
{
    setValue(value);
}

void Field::setAsBoolean(bool value)
{
    setValue(value);
}

void Field::setAsDateTime(const QDateTime& value)
{
    setValue(value);
}

void Field::clear()
{
    setValue(QVariant());
}

// ================================================================ RecordView

QVariant RecordView::value(int field) const
{
    return m_cursor->d->valueOfSlot(field, m_slot);
}

QVariant RecordView::value(const QString& fieldName) const
{
    const int i = m_cursor->fieldIndex(fieldName);
    if (i < 0)
        throw DataSetError(u"Field '%1' not found"_s.arg(fieldName));
    return value(i);
}

QString RecordView::asString(const QString& fieldName) const
{
    const int i = m_cursor->fieldIndex(fieldName);
    if (i < 0)
        throw DataSetError(u"Field '%1' not found"_s.arg(fieldName));
    return detail::displayText(m_cursor->d->defOf(i), value(i));
}

int RecordView::asInteger(const QString& fieldName) const
{
    return value(fieldName).toInt();
}

bool RecordView::isNull(const QString& fieldName) const
{
    return !value(fieldName).isValid();
}

} // namespace corvane::dataset
