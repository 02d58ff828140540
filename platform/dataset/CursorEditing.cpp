// Cursor: appending, editing, posting, cancelling and deleting records.
#include "platform/dataset/detail/CursorPrivate.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace corvane::dataset {

void Cursor::append()
{
    d->checkActive();
    // append() and insert() share beginNewRecord, so neither places the record differently.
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
    // With no current record (an empty cursor), edit() starts a new record instead.
    if (d->curSlot == kNoSlot) {
        append();
        return;
    }
    // The buffer is a full copy of the record's data fields; bufferSet starts all false and marks
    // each field as it is set, and post() passes it to updateRecord.
    d->buffer.resize(size_t(d->dataCount()));
    for (int i = 0; i < d->dataCount(); ++i)
        d->buffer[size_t(i)] = d->st->value(i, d->curSlot);
    d->bufferSet.assign(size_t(d->dataCount()), false);
    // post() writes back to this slot.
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
    // The required check runs before anything is touched, so a throw leaves the cursor in Edit or
    // Insert with its buffer intact. AutoInc fields are exempt even when marked required.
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
    // The state goes to Browse before the table is written; if the write throws, the catch below
    // puts the buffer, slot, modified flag and state back.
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
        // The state is set directly rather than through setState, and pendState is cleared, so a
        // failed post sends no stateChanged.
        d->state = s;
        d->pendState = false;
        throw;
    }
    d->posting = false;
    // The moved-out vector is kept as spareBuffer when it has more capacity than the current
    // spare.
    if (d->spareBuffer.capacity() < values.capacity()) {
        values.clear();
        d->spareBuffer = std::move(values);
    }
}

void Cursor::appendRecords(std::vector<std::vector<QVariant>>& rows)
{
    d->checkActive();
    d->checkBrowseMode();
    if (rows.empty())
        return;
    const size_t fields = size_t(d->dataCount());
    // What the hook and the values do to this cursor's state is told once, at the end.
    disableControls();
    // Runs enableControls on every exit, by return or throw, so the disable count stays balanced.
    const auto enable = qScopeGuard([this] { enableControls(); });
    // Resets the edit state without setState, so each row's trip through Insert sends no
    // stateChanged.
    auto backToBrowse = [this] {
        d->buffer.clear();
        d->bufferSet.clear();
        d->modified = false;
        d->editSlot = kNoSlot;
        d->state = DataSetState::Browse;
        // Browse before and after: no change of state to tell.
        d->pendState = false;
    };
    try {
        for (std::vector<QVariant>& row : rows) {
            // A row may be shorter than the field list. With 5 fields and a row of 3 values,
            // fields 3 and 4 keep what beginNewRecord and the hook gave them.
            if (row.size() > fields)
                throw DataSetError(u"A record of %1 values was given for %2 fields"_s.arg(row.size()).arg(fields));
            d->beginNewRecord();
            for (size_t i = 0; i < row.size(); ++i) {
                const QVariant& value = row[i];
                if (!value.isValid())
                    continue;
                const FieldDef& def = d->st->columns[i].def;
                // Text into a text field as Field::setAsString takes it, without
                // the round through conversions.
                const bool text = value.typeId() == QMetaType::QString
                    && (def.type == FieldType::String || def.type == FieldType::WideString);
                const QString* str = text ? static_cast<const QString*>(value.constData()) : nullptr;
                // A def.size of 0 means no width limit here. With size 10, a 14-character string
                // is cut by cutToWidth.
                if (str && def.size > 0 && str->size() > def.size)
                    d->buffer[i] = detail::cutToWidth(*str, def.size);
                else if (str)
                    d->buffer[i] = value;
                else
                    d->buffer[i] = detail::normalizeValue(def, value);
                // Marked as set even when the value equals what the record already had.
                d->bufferSet[i] = true;
            }
            for (size_t i = 0; i < fields; ++i) {
                const FieldDef& def = d->st->columns[i].def;
                if (def.required && def.type != FieldType::AutoInc && !d->buffer[i].isValid())
                    throw DataSetError(u"Field '%1' must have a value"_s.arg(def.name));
            }
            // The given row's vector becomes the next record's buffer: no
            // allocation per record.
            row.swap(d->buffer);
            // The row now holds the checked record, which is inserted below. The cursor returns to
            // Browse before the next row's beginNewRecord.
            backToBrowse();
        }
    } catch (...) {
        // Nothing has been inserted yet at this point: insertion starts only after every row
        // passes.
        backToBrowse();
        throw;
    }
    d->pendScroll = true;
    d->posting = true;
    // On every exit, including a throw from insertRecordHeld, this clears posting and calls
    // notifyDone.
    const auto done = qScopeGuard([this] {
        d->posting = false;
        d->st->notifyDone();
    });
    for (const std::vector<QVariant>& row : rows) {
        // The slot number is known only once made; afterChange looks at the newest slot.
        d->postedSlot = d->st->slotCount;
        d->st->insertRecordHeld(row);
    }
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
    // A scroll notice is queued, since after a cancelled Insert the shown record is no longer the
    // new one.
    d->pendScroll = true;
    d->flush();
}

void Cursor::deleteRecord()
{
    d->checkActive();
    // An unposted new record is only discarded; the table is not changed.
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    // A pending edit is discarded, not posted, before the stored record is deleted.
    if (d->state == DataSetState::Edit)
        cancel();
    // Raises the empty-dataset error described in the header.
    if (d->curSlot == kNoSlot)
        emptyDataSetError();
    d->st->deleteRecord(d->curSlot);
}

bool Cursor::isModified() const
{
    return d->modified;
}

} // namespace corvane::dataset
