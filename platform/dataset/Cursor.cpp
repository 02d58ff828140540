// A cursor: its making, its fields and values, and the Field and RecordView views.
#include "platform/dataset/detail/CursorPrivate.h"

using namespace Qt::StringLiterals;

namespace corvane::dataset {

// ================================================================ Cursor

Cursor::Cursor(std::shared_ptr<Table> table, QObject* parent)
    : QObject(parent)
    , m_table(std::move(table))
    , d(std::make_unique<Private>())
{
    // A null table is replaced by a new empty Table.
    if (!m_table)
        m_table = std::make_shared<Table>();
    d->q = this;
    d->st = m_table->m_storage.get();
    // The private part observes the shared storage from here on; the destructor removes it again
    // before the cursor goes away.
    d->st->addObserver(d.get());
    // Start state: Browse only when the storage is active, and the cursor sits on the first row.
    // Example: 3 rows give position 0, bof true, eof false; 0 rows give position -1 with both bof
    // and eof true.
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
    d->st->removeObserver(d.get());
    // Unlinks both ways: this cursor leaves its master's detail list, and each detail loses its
    // master pointer, so neither side keeps a pointer to this cursor.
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
    // An inactive storage reports Inactive whatever d->state holds.
    return d->st->active ? d->state : DataSetState::Inactive;
}


int Cursor::fieldCount() const
{
    // Field indexes run over the stored columns first, then the calculated fields. Example: 3
    // columns and 2 calculated fields give a count of 5, with the calculated fields at 3 and 4.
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
    // Stored columns are searched first, so a calculated field named like a column is never found
    // by name; calculated names compare with letter case ignored.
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

// Same lookup as fieldByName, but a missing name gives an empty Field instead of an error.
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
    // row indexes the view directly and does not move the cursor; any bad row, field or inactive
    // storage gives an invalid QVariant.
    if (!d->st->active || row < 0 || size_t(row) >= d->viewSize() || field < 0 || field >= fieldCount())
        return {};
    return d->valueOfSlot(field, d->viewAt(size_t(row)));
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
    QString text;
    // Stored text, when readStoredText yields it, wins over formatting the value.
    if (m_cursor->d->readStoredText(m_index, text))
        return text;
    return detail::displayText(def(), value());
}

int Field::asInteger() const
{
    const qint64 v = asLargeInt();
    // Example: a stored 3000000000 passes asLargeInt but raises here.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DataSetError(u"The value of field '%1' does not fit in an integer"_s.arg(fieldName()));
    return int(v);
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    // Null reads as 0. Strings are trimmed first (" 42 " gives 42); doubles are truncated toward
    // zero (2.9 gives 2, -2.9 gives -2).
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
    // Null reads as 0.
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
        // After trimming and lower-casing, only "true", "t", "1" and "yes" are true; any other
        // text, "on" included, is false.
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
    // A date alone becomes midnight UTC; a time alone is placed on 1899-12-30 UTC.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
    return v.toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    // Text values come back as UTF-8 bytes; other values go through QVariant::toByteArray.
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
    // Text and integers go through their own writers instead of setValue.
    m_cursor->d->writeText(m_index, value);
}

void Field::setAsInteger(int value)
{
    m_cursor->d->writeInteger(m_index, value);
}

void Field::setAsLargeInt(qint64 value)
{
    // The value is stored as a qlonglong variant.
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
    // An invalid QVariant is written, which isNull then reports as null.
    setValue(QVariant());
}

// ================================================================ RecordView

QVariant RecordView::value(int field) const
{
    // Reads the slot the view was made for, not the cursor's current row.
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
    // Always formats the value, unlike Field::asString, which first tries the stored text.
    return detail::displayText(m_cursor->d->defOf(i), value(i));
}

int RecordView::asInteger(const QString& fieldName) const
{
    // QVariant::toInt raises nothing; a value that does not convert gives 0.
    return value(fieldName).toInt();
}

bool RecordView::isNull(const QString& fieldName) const
{
    return !value(fieldName).isValid();
}

} // namespace corvane::dataset
