#pragma once
// A table model over a cursor, for grids, lists and lookup boxes: one row per
// record in the cursor's order, the chosen fields as columns with their header
// captions. It resets on the cursor's data-change notifications (then sends
// currentRowChanged, so a view can select the cursor's row again) and keeps a
// current row in step with the cursor's current record. A record being
// appended shows once it is posted.
//
// Rows reach the views in chunks (canFetchMore/fetchMore): a view over a
// million records gets its first rows at once, and more as it scrolls to the
// end of what it has (each step doubling it) or when the cursor moves to a
// record further down. A view thus never lays out every row of a large table
// when it opens.
#include "platform/dataset/Cursor.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

class QTimer;

namespace corvane::dataset {

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString fieldName;
        QString caption; // header text; the field name when empty
    };

    // `cursor` must outlive the model or be deleted with it (the model then shows nothing).
    DataSetModel(Cursor* cursor, QList<Column> columns, QObject* parent = nullptr);

    Cursor* cursor() const { return m_cursor; }
    const QList<Column>& columns() const { return m_columns; }
    // Field name of a column, empty when out of range.
    QString fieldName(int column) const;
    // When editable, setData() edits the record of the row through the cursor
    // (moving the cursor there and entering Edit); posting is left to the caller
    // or to the next move. Off by default.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // Row of the cursor's current record, -1 when the cursor is empty or closed.
    int currentRow() const;
    // Moves the cursor to the record of `row`.
    void setCurrentRow(int row);

    // The rows handed to views so far (see above); recordCount() is all of them.
    int rowCount(const QModelIndex& parent = {}) const override;
    int recordCount() const { return m_records; }
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Hands every remaining row to the views now.
    void fetchAll();
    // Rows in the first chunk, and the least a later step adds.
    static constexpr int FirstChunk = 512;
    static constexpr int ChunkSize = 32768;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the value as text (date-times in the short local format,
    // booleans as "True"/"False"); EditRole: the value itself (Field::value()).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The cursor's current record moved to another row (-1: none), or the model was reset.
    void currentRowChanged(int row);

private:
    void reset();
    void cursorScrolled();
    void resolveColumns();
    // Hands rows to the views up to `rows` (at most every record).
    void showRows(int rows);
    // Settles what is handed out next (see fetchMore).
    void scheduleMore();

    QPointer<Cursor> m_cursor;
    QList<Column> m_columns;
    QList<int> m_fieldIndexes;
    int m_rows = 0;    // rows handed to the views
    int m_records = 0; // records the cursor shows
    QTimer* m_moreTimer = nullptr;
    bool m_showing = false; // between beginInsertRows and endInsertRows
    int m_lastCurrentRow = -1;
    bool m_editable = false;
};

} // namespace corvane::dataset
