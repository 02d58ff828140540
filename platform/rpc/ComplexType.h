#pragma once
// Bases of the records and arrays that cross the wire, and the class registry
// through which a reader creates a record by the class name the sender wrote.
#include "platform/rpc/BinStream.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace corvane::rpc {

// A record ("struct") of the contract. On the wire: presence flag, class name,
// then every field sorted by name (sortedFieldNames), each by its type.
class ComplexType
{
public:
    virtual ~ComplexType() = default;

    // The class name written on the wire ("TMsg").
    virtual QString className() const = 0;
    // Writes / reads the fields in the platform's sorted order.
    virtual void writeFields(BinWriter& writer) const = 0;
    virtual void readFields(BinReader& reader) = 0;
    // A new object of the same class with the same field values.
    virtual std::unique_ptr<ComplexType> clone() const = 0;

protected:
    ComplexType() = default;
    ComplexType(const ComplexType&) = default;
    ComplexType& operator=(const ComplexType&) = default;
};

// An array of the contract. On the wire: presence flag, Int32 count, then the
// elements in index order (complex elements each with their own presence flag).
class ArrayType
{
public:
    virtual ~ArrayType() = default;

    virtual QString className() const = 0;
    virtual qint32 count() const = 0;
    // Least wire size of one element: 4 for Integer/String elements, 1 for records.
    virtual qsizetype minElementWireSize() const = 0;
    // Writes the count elements, in index order.
    virtual void writeElements(BinWriter& writer) const = 0;
    // Replaces the contents by count elements read from reader.
    virtual void readElements(BinReader& reader, qint32 count) = 0;

protected:
    ArrayType() = default;
    ArrayType(const ArrayType&) = default;
    ArrayType& operator=(const ArrayType&) = default;
};

// Class name -> factory of an empty object, for records and arrays.
class ClassRegistry
{
public:
    using Factory = std::function<std::unique_ptr<ComplexType>()>;

    static ClassRegistry& global();

    // Class names are matched ignoring letter case.
    void registerClass(const QString& className, Factory factory);
    void unregisterClass(const QString& className);
    bool isRegistered(const QString& className) const;
    // nullptr when className is not registered.
    std::unique_ptr<ComplexType> create(const QString& className) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Factory> m_factories;
};

// Writes value with its presence flag and class name (nil: the single byte 00).
void writeComplex(BinWriter& writer, const ComplexType* value);
// Writes array with its presence flag and count (nil: 00).
void writeArray(BinWriter& writer, const ArrayType* array);
// Reads an array's presence flag and count, then its elements into array.
// Returns false for a nil array (array is left as it was).
bool readArray(BinReader& reader, ArrayType& array);

// Reads a record that is expected to be a T (or a subclass of it): nullptr for nil.
// The object is made by the class registry when the sender's class name is
// registered there as a T; otherwise it is a plain T.
template <class T>
std::unique_ptr<T> readComplex(BinReader& reader, const ClassRegistry& registry = ClassRegistry::global())
{
    const std::optional<QString> className = reader.readStructBegin();
    if (!className)
        return nullptr;
    std::unique_ptr<T> value;
    if (std::unique_ptr<ComplexType> made = registry.create(*className)) {
        if (auto* typed = dynamic_cast<T*>(made.get())) {
            made.release();
            value.reset(typed);
        }
    }
    if (!value)
        value = std::make_unique<T>();
    value->readFields(reader);
    return value;
}

} // namespace corvane::rpc
