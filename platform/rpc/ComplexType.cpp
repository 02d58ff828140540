/*
 * Holds the program-wide map from class names to factories that readComplex uses to build records.
 * It also writes or reads the presence flag and header of records and arrays, then hands the
 * fields or elements to the object's own methods. A mutex guards the map for all threads.
 */
#include "platform/rpc/ComplexType.h"

namespace corvane::rpc {

namespace {
QString key(const QString& className)
{
    // Lower-casing makes every lookup ignore letter case, so "TMsg" and "tmsg" share one entry.
    return className.toLower();
}
} // namespace

ClassRegistry& ClassRegistry::global()
{
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const QString& className, Factory factory)
{
    const std::lock_guard lock(m_mutex);
    // Registering a name again replaces the earlier factory.
    m_factories.insert(key(className), std::move(factory));
}

void ClassRegistry::unregisterClass(const QString& className)
{
    const std::lock_guard lock(m_mutex);
    m_factories.remove(key(className));
}

bool ClassRegistry::isRegistered(const QString& className) const
{
    const std::lock_guard lock(m_mutex);
    return m_factories.contains(key(className));
}

std::unique_ptr<ComplexType> ClassRegistry::create(const QString& className) const
{
    Factory factory;
    {
        const std::lock_guard lock(m_mutex);
        // The factory is copied out and called after the lock is released, so a factory that uses
        // the registry does not deadlock on the non-recursive mutex.
        factory = m_factories.value(key(className));
    }
    return factory ? factory() : nullptr;
}

void writeComplex(BinWriter& writer, const ComplexType* value)
{
    if (!value) {
        writer.writeNil();
        return;
    }
    writer.writeStructBegin(value->className());
    value->writeFields(writer);
}

void writeArray(BinWriter& writer, const ArrayType* array)
{
    if (!array) {
        writer.writeNil();
        return;
    }
    writer.writeArrayBegin(array->count());
    array->writeElements(writer);
}

bool readArray(BinReader& reader, ArrayType& array)
{
    const std::optional<qint32> count = reader.readArrayBegin(array.minElementWireSize());
    if (!count)
        return false;
    array.readElements(reader, *count);
    return true;
}

} // namespace corvane::rpc
