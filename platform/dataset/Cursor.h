#pragma once
// A cursor onto a shared table: its own current record, order, filter, range,
// master-detail link, calculated fields and edit state. Every cursor on a table
// is a "clone": it starts at the first record in the table's record order, with
// no index, filter, range or link of its own, and sees at once what any other
// cursor posts or deletes.
//
//   Cursor contacts(dm.contactTable());
//   contacts.setIndexFieldNames(u"Surname"_s);
//   contacts.findNearest({u"Sm"_s});
//   contacts.edit();
//   contacts.fieldByName(u"Cell"_s).setAsString(u"0821234567"_s);
//   contacts.post();
#include "platform/dataset/Field.h"
#include "platform/dataset/Table.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace corvane::dataset {

class Cursor;

enum class DataSetState : quint8 {
    Inactive,   // the table is closed
    Browse,
    Edit,       // the current record is being changed
    Insert,     // a new record is being made (by append or insert)
    CalcFields, // the calculated-fields hook is running
};

// One field of a cursor, read and written through the cursor's current record
// (or, inside the calculated-fields hook, the record being calculated).
// Cheap to copy; valid while its cursor lives.
class Field
{
public:
    Field() = default;
    Field(Cursor* cursor, int index)
        : m_cursor(cursor)
        , m_index(index)
    {
    }

    bool isValid() const { return m_cursor != nullptr; }
    int index() const { return m_index; }
    const FieldDef& def() const;
    QString fieldName() const;
    FieldType dataType() const;
    int size() const;

    bool isNull() const;
    // The value: QVariant() for NULL; int or qlonglong for integers, bool,
    // double for floats, QString for text and BCD, QDate, QTime, QDateTime (with
    // the stored date and time as they read, marked Qt::UTC so that no time-zone
    // rule ever shifts it), QByteArray for binary values.
    QVariant value() const;
    // Text of the value ("" for NULL). Numbers in C locale, dates as ISO 8601.
    QString asString() const;
    // Integer value (0 for NULL); text is parsed (invalid text raises DataSetError).
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Setters put the cursor in Edit state if it is browsing (like a data-aware
    // control does). Text longer than the field's width is cut to the width.
    // A value that does not fit the type raises DataSetError.
    void setValue(const QVariant& value);
    void setAsString(const QString& value);
    void setAsInteger(int value);
    void setAsLargeInt(qint64 value);
    void setAsFloat(double value);
    void setAsBoolean(bool value);
    void setAsDateTime(const QDateTime& value);
    void clear();

private:
    Cursor* m_cursor = nullptr;
    int m_index = -1;
};

// Read access to one record, given to filter predicates.
class RecordView
{
public:
    RecordView(const Cursor* cursor, quint32 slot)
        : m_cursor(cursor)
        , m_slot(slot)
    {
    }
    QVariant value(int field) const;
    QVariant value(const QString& fieldName) const;
    QString asString(const QString& fieldName) const;
    int asInteger(const QString& fieldName) const;
    bool isNull(const QString& fieldName) const;

private:
    const Cursor* m_cursor;
    quint32 m_slot;
};

// An opaque mark of one record, valid while the record exists.
struct Bookmark
{
    quint32 slot = 0xFFFFFFFFu;
    bool isValid() const { return slot != 0xFFFFFFFFu; }
    friend bool operator==(Bookmark a, Bookmark b) { return a.slot == b.slot; }
};

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false; // text fields match when they begin with the value
};

class Cursor : public QObject
{
    Q_OBJECT
public:
    // A cursor (clone) on `table`: open when the table is, at its first record.
    explicit Cursor(std::shared_ptr<Table> table, QObject* parent = nullptr);
    ~Cursor() override;

    const std::shared_ptr<Table>& table() const { return m_table; }
    bool isActive() const;
    DataSetState state() const;

    // --- Navigation (leaving Edit/Insert posts a changed record, cancels an unchanged one)
    void first();
    void last();
    void next();
    void prior();
    // Moves by `distance` records (negative = back); returns how far it moved.
    int moveBy(int distance);
    // True after next() ran past the last record, or when the cursor is empty.
    bool eof() const;
    // True after prior() ran past the first record, after first(), or when empty.
    bool bof() const;
    // Records this cursor shows (after its filter, range and master link).
    int recordCount() const;
    bool isEmpty() const;
    // 1-based position of the current record in this cursor's order, 0 when empty.
    int recNo() const;
    void setRecNo(int recNo);
    Bookmark bookmark() const;
    // Moves to the marked record; false (cursor unmoved) when it is gone or not visible here.
    bool gotoBookmark(Bookmark bookmark);

    // --- Fields (data fields of the table, then this cursor's calculated fields)
    int fieldCount() const;
    QList<FieldDef> fieldDefs() const;
    // -1 when there is no such field (names compare case-insensitively).
    int fieldIndex(const QString& name) const;
    // Raises DataSetError "Field 'X' not found" when there is no such field.
    Field fieldByName(const QString& name);
    Field findField(const QString& name); // invalid Field when absent
    Field field(int index);
    QVariant fieldValue(const QString& name) const;
    void setFieldValue(const QString& name, const QVariant& value);
    // Value of a field of the record at 0-based `row` of this cursor's order,
    // without moving the cursor (calculated fields are computed for that row).
    QVariant valueAt(int row, int field) const;

    // --- Editing
    // A new record. Its fields start NULL, except the link fields of a detail
    // cursor, which take the master's values; then the new-record hook runs.
    // Once posted it goes to the end of the record order (an index places it by its key).
    void append();
    void insert(); // the same as append(): records are kept in the order they were added
    // Edits the current record; on an empty cursor it starts a new record instead.
    void edit();
    // Writes the edit buffer to the table. Raises DataSetError "Field 'X' must have
    // a value" for an empty required field; the cursor then stays in its state.
    void post();
    void cancel();
    // Deletes the current record; raises DataSetError "Cannot perform this
    // operation on an empty dataset" when there is none.
    void deleteRecord();
    // True in Edit/Insert once a field has been set.
    bool isModified() const;
    // Appends one record per row as a single change (a batch of log records,
    // say). Each record starts as append() starts one (NULL fields, a detail
    // cursor's link values, then the new-record hook) and takes the row's
    // values over that: one value per data field in field order, an invalid
    // QVariant keeping what the record had; text longer than its field is cut
    // as the setters cut it. Every record is checked as post() checks it
    // before any goes in: a value that does not fit its field or a required
    // field left empty raises DataSetError and adds nothing (the refused row
    // keeps the values it was given, the rows before it hold their records'
    // values as checked, those after it are untouched). Then all go in
    // at once: every cursor takes them in as posted records and sends its
    // notifications once, and a journaled table records them together, so
    // that the next flushJournal() writes them in one frame (on a reload a
    // torn frame loses the whole batch, never a part of it). On return each
    // row holds the values stored (those the hook set included) and this
    // cursor is on the last record added. A pending edit is posted first, as
    // append() posts it.
    void appendRecords(std::vector<std::vector<QVariant>>& rows);

    // --- Order
    // Orders by one or more field names separated by ";" (empty = record order).
    // Text orders by Unicode code points, or by case-folded code points when
    // `caseInsensitive`; NULL and empty text come first; equal keys keep record
    // order. The current record stays current. Raises DataSetError for an unknown
    // name or a field that cannot be ordered (blobs, structured columns).
    void setIndexFieldNames(const QString& fieldNames, bool caseInsensitive = false);
    QString indexFieldNames() const;
    bool indexCaseInsensitive() const;
    // Moves to the first record whose key is equal to or follows `keyValues` (one
    // value per leading index field; text compares as a prefix would). When every
    // key precedes the values, moves to the last record. Raises DataSetError
    // when no index is set.
    void findNearest(const QVariantList& keyValues);
    // Moves to the record whose key equals `keyValues`; false (unmoved) when none.
    bool findKey(const QVariantList& keyValues);
    // Moves to the first record, in this cursor's order, whose fields (";"-separated
    // names) equal the values; false (unmoved) when there is none or a value does
    // not fit its field. Raises DataSetError for an unknown field name.
    // Text compares by code points (or case-folded); empty text matches NULL.
    bool locate(const QString& fieldNames, const QVariantList& values, LocateOptions options = {});

    // --- Filter, range and master link (each narrows what the cursor shows)
    using FilterFunction = std::function<bool(const RecordView&)>;
    void setFilter(FilterFunction filter); // an empty function removes the filter
    bool isFiltered() const;
    // Shows only records whose index key lies between `start` and `end` (both
    // inclusive, a prefix of the index fields). Needs an index.
    void setRange(const QVariantList& start, const QVariantList& end);
    void cancelRange();
    // Shows only the records whose `detailFields` equal the `masterFields` of the
    // master's current record (";"-separated, the same number of names), and
    // follows the master as it moves. An empty or closed master shows nothing.
    // `master` must outlive the link or be unlinked first (clearMasterSource).
    void setMasterSource(Cursor* master, const QString& masterFields, const QString& detailFields);
    void clearMasterSource();
    Cursor* masterSource() const { return m_master; }

    // --- Calculated fields and hooks
    // Adds a calculated field (kind Calculated is implied). Its values are set by
    // the hook, which runs whenever a record's calculated fields are needed.
    void addCalculatedField(const FieldDef& def);
    using CalcFieldsHook = std::function<void(Cursor&)>;
    void setCalcFieldsHook(CalcFieldsHook hook);
    // Runs after append()/insert() have made the new record, before it is shown.
    using NewRecordHook = std::function<void(Cursor&)>;
    void setNewRecordHook(NewRecordHook hook);

    // --- Notifications
    // Suspends stateChanged/dataChanged/scrolled/fieldChanged (nested calls count).
    // The last enableControls() sends what was held back once: dataChanged()
    // and scrolled() when the records shown or their values changed meanwhile
    // (by any cursor), stateChanged() when the state differs; nothing when
    // nothing changed.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

Q_SIGNALS:
    // The state (Browse, Edit, Insert, Inactive) changed.
    void stateChanged();
    // The records shown, their order or their values changed (by any cursor),
    // or the cursor was reopened.
    void dataChanged();
    // The current record became another one.
    void scrolled();
    // A field of the record being edited was set.
    void fieldChanged(int field);

private:
    friend class Field;
    friend class RecordView;
    friend class Table;
    struct Private;

    std::shared_ptr<Table> m_table;
    std::unique_ptr<Private> d;
    Cursor* m_master = nullptr;
    int m_disableCount = 0;
};

} // namespace corvane::dataset
