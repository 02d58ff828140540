#include "platform/dataset/Table.h"

#include "platform/dataset/detail/Packet.h"
#include "platform/dataset/detail/Storage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::dataset {

namespace {

QString saveMessage(const QString& path, const QString& reason)
{
    return u"Cannot save \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason);
}

// Makes a rename in `folder` durable (best effort: some file systems refuse it).
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

Table::Table()
    : m_storage(std::make_unique<detail::Storage>())
{
}

Table::Table(const QList<FieldDef>& fields)
    : Table()
{
    createDataSet(fields);
}

Table::~Table() = default;

void Table::createDataSet(const QList<FieldDef>& fields)
{
    if (fields.isEmpty())
        throw DataSetError(u"Cannot create a dataset without fields"_s);
    std::vector<detail::Column> columns;
    QSet<QString> names;
    for (const FieldDef& def : fields) {
        if (def.name.trimmed().isEmpty())
            throw DataSetError(u"Cannot create a dataset with a field without a name"_s);
        if (def.name.contains(u';'))
            throw DataSetError(u"The field name '%1' may not contain ';'"_s.arg(def.name));
        if (names.contains(def.name.toLower()))
            throw DataSetError(u"The field name '%1' appears twice"_s.arg(def.name));
        if (def.kind != FieldKind::Data)
            throw DataSetError(u"The calculated field '%1' belongs to a cursor, not to the table"_s.arg(def.name));
        if ((def.type == FieldType::String || def.type == FieldType::WideString || def.type == FieldType::Bytes)
            && def.size < 1)
            throw DataSetError(u"The field '%1' needs a size of at least 1"_s.arg(def.name));
        if (def.type == FieldType::ADT)
            throw DataSetError(u"The structured field '%1' can only come from a file"_s.arg(def.name));
        if (def.size > 0xFFFF && def.type != FieldType::Memo && def.type != FieldType::WideMemo
            && def.type != FieldType::Blob)
            throw DataSetError(u"The size of field '%1' is too large"_s.arg(def.name));
        names.insert(def.name.toLower());
        columns.push_back(detail::columnForDef(def));
    }
    m_storage->create(columns);
    m_storage->writeAutoInc = std::any_of(fields.begin(), fields.end(),
                                          [](const FieldDef& f) { return f.type == FieldType::AutoInc; });
    m_storage->notifyReset();
}

void Table::close()
{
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
    if (!file.exists())
        throw LoadError(detail::loadErrorMessage(path, u"the file does not exist"_s));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw LoadError(detail::loadErrorMessage(path, file.errorString()));
    detail::Storage fresh;
    detail::readPacket(file, fresh, path);
    m_storage->adopt(std::move(fresh));
    m_storage->fileName = path;
    m_storage->notifyReset();
}

void Table::loadFromData(const QByteArray& data, const QString& sourceName)
{
    detail::Storage fresh;
    detail::readPacket(QByteArrayView(data), fresh, sourceName);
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SaveError(saveMessage(path, file.errorString()));
    try {
        detail::writePacket(*m_storage, file, path);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SaveError(saveMessage(path, reason));
    }
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        throw SaveError(saveMessage(path, reason));
    }
    if (!file.commit())
        throw SaveError(saveMessage(path, file.errorString()));
    syncFolder(QFileInfo(path).absolutePath());
    m_storage->fileName = path;
}

QByteArray Table::saveToData() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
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
    m_storage->deleteAllRecords();
    m_storage->notifyReset();
}

int Table::localeId() const
{
    return m_storage->lcid;
}

void Table::setLocaleId(int lcid)
{
    m_storage->lcid = lcid;
}

} // namespace corvane::dataset
