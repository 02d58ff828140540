#pragma once
// The array base of the service contract: a count and a list of owned items
// (records), with the platform's index checks and growth rule. TMsgArray and
// TStatusUpdateArray are instances of it.
//
// Count is the number of items in use; Capacity the length of the item list.
// Slots may be empty (nullptr) after Resize or when an empty item is stored.
#include "contract/ROErrors.h"
#include "platform/rpc/ComplexType.h"

#include <QString>

#include <memory>
#include <type_traits>
#include <vector>

template<class T> class TROArray : public corvane::rpc::ArrayType
{
    static_assert(std::is_base_of_v<corvane::rpc::ComplexType, T>, "items are records of the contract");

public:
    using ItemType = T;

    TROArray() = default;
    ~TROArray() override = default;
    TROArray(const TROArray&) = delete;
    TROArray& operator=(const TROArray&) = delete;

    int Count() const noexcept { return m_count; }
    int Capacity() const noexcept { return int(m_items.size()); }

    // The item in slot index (nullptr for an empty slot). Raises ERORangeError
    // "Array index out of bounds (%d)." unless 0 <= index < Count.
    T* Items(int index) const
    {
        checkIndex(index);
        return m_items[std::size_t(index)].get();
    }
    T* operator[](int index) const { return Items(index); }
    // Stores item in slot index, freeing the item that was there. Same index rule.
    void SetItems(int index, std::unique_ptr<T> item)
    {
        checkIndex(index);
        m_items[std::size_t(index)] = std::move(item);
    }

    // Appends a new empty item and returns it.
    T& Add()
    {
        auto item = std::make_unique<T>();
        T& ref = *item;
        Add(std::move(item));
        return ref;
    }
    // Appends item, growing the capacity first when it is full; returns its index.
    int Add(std::unique_ptr<T> item)
    {
        if (m_count == Capacity())
            m_items.resize(std::size_t(grownCapacity(Capacity())));
        m_items[std::size_t(m_count)] = std::move(item);
        return m_count++;
    }

    // Frees the item at index and moves the later ones down; the list shrinks by
    // one. Raises ERORangeError "Invalid index %d" unless 0 <= index < Count.
    void Delete(int index)
    {
        if (index < 0 || index >= m_count)
            throw ERORangeError(QStringLiteral("Invalid index %1").arg(index));
        m_items.erase(m_items.begin() + index);
        --m_count;
    }

    // Sets both the capacity and Count to n; new slots are empty, items beyond n are freed.
    void Resize(int n)
    {
        if (n < 0)
            throw ERORangeError(QStringLiteral("Invalid array size %1").arg(n));
        m_items.resize(std::size_t(n));
        m_count = n;
    }

    // Frees every item; capacity and Count become 0.
    void Clear()
    {
        m_items.clear();
        m_items.shrink_to_fit();
        m_count = 0;
    }

    // From an array of the same class: clear, resize to the source's Count, and put
    // a copy of each non-empty source item in the same slot. Anything else raises
    // EROConvertError "Cannot assign a %s to a %s.".
    void Assign(const corvane::rpc::ArrayType& source)
    {
        const auto* same = dynamic_cast<const TROArray*>(&source);
        if (!same || source.className() != className())
            throw EROConvertError(
                QStringLiteral("Cannot assign a %1 to a %2.").arg(source.className(), className()));
        if (same == this)
            return;
        Clear();
        Resize(same->Count());
        for (int i = 0; i < m_count; ++i) {
            if (const T* item = same->m_items[std::size_t(i)].get())
                m_items[std::size_t(i)] = cloneItem(*item);
        }
    }

    // The growth rule of the item list: + old/4 above 64, + 16 from 9 to 64, + 4 up to 8.
    static int grownCapacity(int capacity)
    {
        if (capacity > 64)
            return capacity + capacity / 4;
        if (capacity > 8)
            return capacity + 16;
        return capacity + 4;
    }

    // ArrayType: the wire form.
    qint32 count() const override { return m_count; }
    qsizetype minElementWireSize() const override { return 1; }
    void writeElements(corvane::rpc::BinWriter& writer) const override
    {
        for (int i = 0; i < m_count; ++i)
            corvane::rpc::writeComplex(writer, m_items[std::size_t(i)].get());
    }
    void readElements(corvane::rpc::BinReader& reader, qint32 count) override
    {
        Clear();
        Resize(count);
        for (int i = 0; i < count; ++i)
            m_items[std::size_t(i)] = corvane::rpc::readComplex<T>(reader);
    }

private:
    void checkIndex(int index) const
    {
        if (index < 0 || index >= m_count)
            throw ERORangeError(QStringLiteral("Array index out of bounds (%1).").arg(index));
    }
    static std::unique_ptr<T> cloneItem(const T& item)
    {
        auto copy = std::make_unique<T>();
        copy->Assign(item);
        return copy;
    }

    std::vector<std::unique_ptr<T>> m_items;
    int m_count = 0;
};
