#include "platform/dataset/DataSetModel.h"

#include <QDateTime>
#include <QLocale>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane::dataset {

DataSetModel::DataSetModel(Cursor* cursor, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_cursor(cursor)
    , m_columns(std::move(columns))
{
    if (m_cursor) {
        connect(m_cursor, &Cursor::dataChanged, this, &DataSetModel::reset);
        // Entering or leaving Edit changes what the current row shows, not the rows.
        connect(m_cursor, &Cursor::stateChanged, this, &DataSetModel::cursorScrolled);
        connect(m_cursor, &Cursor::fieldChanged, this, &DataSetModel::cursorScrolled);
        connect(m_cursor, &Cursor::scrolled, this, &DataSetModel::cursorScrolled);
        connect(m_cursor, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = 0;
            m_records = 0;
            endResetModel();
        });
    }
    m_moreTimer = new QTimer(this);
    m_moreTimer->setSingleShot(true);
    m_moreTimer->setInterval(0);
    connect(m_moreTimer, &QTimer::timeout, this, [this] { showRows(m_rows + ChunkSize); });
    resolveColumns();
    m_records = m_cursor ? m_cursor->recordCount() : 0;
    m_lastCurrentRow = currentRow();
    m_rows = std::min(m_records, std::max(FirstChunk, m_lastCurrentRow + 1));
    scheduleMore();
}

QString DataSetModel::fieldName(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column].fieldName : QString();
}

void DataSetModel::setEditable(bool editable)
{
    m_editable = editable;
}

int DataSetModel::currentRow() const
{
    if (!m_cursor || !m_cursor->isActive() || m_cursor->isEmpty())
        return -1;
    if (m_cursor->state() == DataSetState::Insert)
        return -1;
    return m_cursor->recNo() - 1;
}

void DataSetModel::setCurrentRow(int row)
{
    if (!m_cursor || row < 0 || row >= m_records)
        return;
    m_cursor->setRecNo(row + 1);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_rows < m_records;
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    // Each step doubles what the views have, so that the end of a large
    // table is a few steps away.
    if (!parent.isValid())
        showRows(m_rows + std::max(ChunkSize, m_rows));
}

void DataSetModel::fetchAll()
{
    showRows(m_records);
}

void DataSetModel::showRows(int rows)
{
    rows = std::min(rows, m_records);
    // A view that asks for more while it is told of new rows asks too soon.
    if (rows > m_rows && !m_showing) {
        m_showing = true;
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
        m_showing = false;
    }
    scheduleMore();
}

void DataSetModel::scheduleMore()
{
    // Rows are handed out when a view asks (it scrolled to the end of what it
    // has) or the cursor moves past them: handing them out while idle makes
    // each step re-lay out every row the view has, which stalls the window
    // once a table has hundreds of thousands of rows.
    m_moreTimer->stop();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_cursor || !index.isValid() || index.row() >= m_rows || index.column() >= m_fieldIndexes.size())
        return {};
    const int field = m_fieldIndexes[index.column()];
    if (field < 0)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QVariant value = m_cursor->valueAt(index.row(), field);
    if (role == Qt::EditRole || !value.isValid())
        return value;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::QDateTime: return QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
    case QMetaType::QDate: return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime: return QLocale().toString(value.toTime(), QLocale::ShortFormat);
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    default: return value.toString();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_columns.size())
        return {};
    const Column& c = m_columns[section];
    return c.caption.isEmpty() ? c.fieldName : c.caption;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_editable || !m_cursor || role != Qt::EditRole || !index.isValid() || index.row() >= m_rows
        || index.column() >= m_fieldIndexes.size() || m_fieldIndexes[index.column()] < 0)
        return false;
    if (m_cursor->state() != DataSetState::Insert && currentRow() != index.row())
        setCurrentRow(index.row());
    m_cursor->field(m_fieldIndexes[index.column()]).setValue(value);
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void DataSetModel::resolveColumns()
{
    m_fieldIndexes.clear();
    for (const Column& c : std::as_const(m_columns))
        m_fieldIndexes.append(m_cursor ? m_cursor->fieldIndex(c.fieldName) : -1);
}

void DataSetModel::reset()
{
    beginResetModel();
    resolveColumns();
    m_records = m_cursor ? m_cursor->recordCount() : 0;
    // As many rows as the views had, and the current one.
    m_rows = std::min(m_records, std::max({ FirstChunk, m_rows, currentRow() + 1 }));
    endResetModel();
    scheduleMore();
    // Views lose their current index in a reset: tell them the row again.
    m_lastCurrentRow = currentRow();
    Q_EMIT currentRowChanged(m_lastCurrentRow);
}

void DataSetModel::cursorScrolled()
{
    const int row = currentRow();
    // A view can only show the current record once it has its row.
    if (row >= m_rows)
        showRows(row + 1);
    if (row != m_lastCurrentRow) {
        m_lastCurrentRow = row;
        Q_EMIT currentRowChanged(row);
    } else if (row >= 0 && m_columns.size() > 0) {
        // The current record's values may have changed.
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    }
}

} // namespace corvane::dataset
