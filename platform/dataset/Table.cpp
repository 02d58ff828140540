/*
 * Puts a public table face over the dataset storage and its change journal. The constructor links
 * the storage to the journal, and the destructor clears that link. Creating, closing and loading
 * build or clear the storage, then call notifyReset so cursors read the new layout. File loads
 * read into a separate Storage and adopt it only at the end. setFieldByKeys writes one field on
 * every record matching a list of keys and notifies cursors once.
 */
#include "platform/dataset/Table.h"

#include "platform/dataset/detail/Journal.h"
#include "platform/dataset/detail/Packet.h"
#include "platform/dataset/detail/Storage.h"
#include "platform/dataset/detail/Values.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane::dataset {

namespace {

// The path is shown with native separators, so on Windows a save to "C:/d/t.cds" reads "Cannot
// save "C:\d\t.cds": ...".
QString saveMessage(const QString& path, const QString& reason)
{
    return u"Cannot save \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

Table::Table()
    : m_storage(std::make_unique<detail::Storage>())
    , m_journal(std::make_unique<detail::Journal>())
{
    // This raw pointer is the storage's only link to the journal; ~Table clears it.
    m_storage->journal = m_journal.get();
}

Table::Table(const QList<FieldDef>& fields)
    : Table()
{
    // Delegating first means storage and journal exist before validation; a bad definition throws
    // out of this constructor.
    createDataSet(fields);
}

Table::~Table()
{
    m_storage->journal = nullptr;
}

void Table::createDataSet(const QList<FieldDef>& fields)
{
    if (fields.isEmpty())
        throw DataSetError(u"Cannot create a dataset without fields"_s);
    std::vector<detail::Column> columns;
    QSet<QString> names;
    // Every definition is checked before anything is changed, so a throw here leaves the current
    // storage and journal as they were.
    for (const FieldDef& def : fields) {
        if (def.name.trimmed().isEmpty())
            throw DataSetError(u"Cannot create a dataset with a field without a name"_s);
        if (def.name.contains(u';'))
            throw DataSetError(u"The field name '%1' may not contain ';'"_s.arg(def.name));
        // Names are compared lower-cased: "Name" after "NAME" is rejected as a duplicate.
        if (names.contains(def.name.toLower()))
            throw DataSetError(u"The field name '%1' appears twice"_s.arg(def.name));
        if (def.kind != FieldKind::Data)
            throw DataSetError(u"The calculated field '%1' belongs to a cursor, not to the table"_s.arg(def.name));
        // VarBytes and the other types may keep size 0.
        if ((def.type == FieldType::String || def.type == FieldType::WideString || def.type == FieldType::Bytes)
            && def.size < 1)
            throw DataSetError(u"The field '%1' needs a size of at least 1"_s.arg(def.name));
        if (def.type == FieldType::ADT)
            throw DataSetError(u"The structured field '%1' can only come from a file"_s.arg(def.name));
        // Only the long types may exceed 65535; a String of size 70000 is rejected.
        if (def.size > 0xFFFF && def.type != FieldType::Memo && def.type != FieldType::WideMemo
            && def.type != FieldType::Blob)
            throw DataSetError(u"The size of field '%1' is too large"_s.arg(def.name));
        names.insert(def.name.toLower());
        columns.push_back(detail::columnForDef(def));
    }
    // As in close() and loadFromData(), the journal is detached before the storage is replaced;
    // only loadFromFile ties it to a file.
    m_journal->detach();
    m_storage->create(columns);
    // The AutoInc flag is derived from the definitions, so it is true when at least one field is
    // AutoInc.
    m_storage->writeAutoInc = std::any_of(fields.begin(), fields.end(),
                                          [](const FieldDef& f) { return f.type == FieldType::AutoInc; });
    m_storage->notifyReset();
}

void Table::close()
{
    m_journal->detach();
    m_storage->clearAll();
    m_storage->notifyReset();
}

bool Table::isActive() const
{
    return m_storage->active;
}

void Table::loadFromFile(const QString& path)
{
    QFile file(path);
    // Testing existence first gives a missing file its own message instead of the open error text.
    if (!file.exists())
        throw LoadError(detail::loadErrorMessage(path, u"the file does not exist"_s));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw LoadError(detail::loadErrorMessage(path, file.errorString()));
    const std::optional<detail::FileStamp> stamp = detail::stampOf(path);
    // The current storage is replaced only after reading and journal replay finish, so an
    // exception from either leaves the table unchanged.
    detail::Storage fresh;
    detail::readPacket(file, fresh, path);
    detail::JournalOnDisk journal;
    if (stamp)
        journal = detail::replayJournal(path, *stamp, fresh);
    fresh.reserveHeadroom();
    m_journal->loaded(path, stamp, fresh.saveId, journal);
    m_storage->adopt(std::move(fresh));
    m_storage->fileName = path;
    // After a replay the clean mark is not moved to the loaded state, so the replayed changes
    // still count as changed.
    if (!journal.replayedChanges)
        m_journal->setCleanAt(m_storage->modifications);
    m_storage->notifyReset();
}

void Table::loadFromData(const QByteArray& data, const QString& sourceName)
{
    detail::Storage fresh;
    // Loaded data has no file: the name is cleared, so flushJournal() throws until the table is
    // saved to a path.
    detail::readPacket(QByteArrayView(data), fresh, sourceName);
    m_journal->detach();
    m_storage->adopt(std::move(fresh));
    m_storage->fileName.clear();
    m_storage->notifyReset();
}

void Table::saveToFile(const QString& path) const
{
    if (!m_storage->active)
        throw SaveError(saveMessage(path, u"the dataset is closed"_s));
    // The new contents go to a temporary file beside the old one, reach the
    // disk, and only then replace the old file in one rename.
    m_journal->saveTable(*m_storage, path);
    // The path becomes the table's file only if saveTable returns without throwing.
    m_storage->fileName = path;
}

// Sets `field` to `value` on every record whose `keyField` equals one of `keys` and returns the
// number of record writes; keys {7, 7} matching one record return 2.
int Table::setFieldByKeys(
    const QString& keyField, const QList<QVariant>& keys, const QString& field, const QVariant& value)
{
    detail::Storage& st = *m_storage;
    if (!st.active)
        throw DataSetError(u"Cannot perform this operation on a closed dataset"_s);
    const int keyCol = st.columnIndex(keyField);
    if (keyCol < 0)
        throw DataSetError(u"Field '%1' not found"_s.arg(keyField));
    const int col = st.columnIndex(field);
    if (col < 0)
        throw DataSetError(u"Field '%1' not found"_s.arg(field));
    // The value is normalized once; `values` and `set` span all columns with only the target
    // column filled.
    std::vector<QVariant> values(st.columns.size());
    values[size_t(col)] = detail::normalizeValue(st.columns[size_t(col)].def, value);
    std::vector<bool> set(st.columns.size(), false);
    set[size_t(col)] = true;
    // Without a hash on the key column, each key scans every record slot, so the cost grows as
    // keys times records.
    const detail::KeyHash* hash = st.keyHash(keyCol);
    const detail::KeyPart part { keyCol, false };
    // The records first, in the order of the keys; a key given twice writes
    // its records twice, as one update after the other would.
    std::vector<quint32> found;
    std::vector<quint32> all;
    all.reserve(size_t(keys.size()));
    for (const QVariant& key : keys) {
        // A null key is skipped and matches nothing.
        if (key.isNull())
            continue;
        const detail::KeyValue k = st.makeKey(keyCol, key, false);
        found.clear();
        if (hash) {
            hash->find(k, found);
        } else {
            for (const quint32 slot : st.records->slots) {
                if (st.compareToKey(part, slot, k) == 0)
                    found.push_back(slot);
            }
        }
        all.insert(all.end(), found.begin(), found.end());
    }
    // When nothing matched, cursors are not notified.
    if (all.empty())
        return 0;
    int changed = 0;
    // Every cursor takes each change in as it is made and tells of them once.
    const auto done = qScopeGuard([&st, &changed] {
        if (changed > 0)
            st.notifyDone();
    });
    // A field no order, key or filtered view depends on (a time stamped on a
    // batch, say) is written in one go; any other record by record.
    if (st.writeFieldHeld(col, all, values[size_t(col)])) {
        changed = int(all.size());
        return changed;
    }
    for (const quint32 slot : all) {
        st.updateRecordHeld(slot, values, set);
        ++changed;
    }
    return changed;
}

void Table::setJournaled(bool on)
{
    m_journal->enabled = on;
}

bool Table::isJournaled() const
{
    return m_journal->enabled;
}

bool Table::hasUnflushedChanges() const
{
    return m_journal->hasPending();
}

void Table::flushJournal()
{
    if (m_storage->fileName.isEmpty())
        throw SaveError(u"Cannot save the dataset: it has no file"_s);
    // When the journal cannot flush, the whole table is saved to its file instead.
    if (!m_journal->flush(*m_storage))
        saveToFile(m_storage->fileName);
}

qint64 Table::journalSize() const
{
    return m_journal->size();
}

void Table::setJournalFoldSize(qint64 bytes)
{
    m_journal->foldSize = bytes;
}

void Table::waitForFold()
{
    m_journal->waitForFold();
}

QString Table::journalFileName(const QString& path)
{
    return detail::journalPathFor(path);
}

QByteArray Table::saveToData() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Errors name the target "memory", as there is no path.
    detail::writePacket(*m_storage, buffer, u"memory"_s);
    return data;
}

void Table::saveToDevice(QIODevice& device, const QString& targetName) const
{
    detail::writePacket(*m_storage, device, targetName);
}

QString Table::fileName() const
{
    return m_storage->fileName;
}

QList<FieldDef> Table::fieldDefs() const
{
    QList<FieldDef> defs;
    for (const auto& c : m_storage->columns)
        defs.append(c.def);
    return defs;
}

int Table::fieldCount() const
{
    return int(m_storage->columns.size());
}

int Table::fieldIndex(const QString& name) const
{
    return m_storage->columnIndex(name);
}

int Table::recordCount() const
{
    return m_storage->recordCount();
}

void Table::emptyDataSet()
{
    if (!m_storage->active)
        throw DataSetError(u"Cannot perform this operation on a closed dataset"_s);
    // Records are removed but the columns stay, and the table stays open.
    m_storage->deleteAllRecords();
    m_storage->notifyReset();
}

void Table::reserveRecords(int count)
{
    // Ignored on a closed table or for a count of zero or less.
    if (m_storage->active && count > 0)
        m_storage->reserveHeadroom(size_t(count));
}

int Table::localeId() const
{
    return m_storage->lcid;
}

void Table::setLocaleId(int lcid)
{
    // Only the stored id changes; no reset is sent to cursors.
    m_storage->lcid = lcid;
}

} // namespace corvane::dataset
