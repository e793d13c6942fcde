#pragma once
// dynamic_array: the engine's growable array, allocated under a memory label. It can also be a
// view on storage that belongs to someone else (assign_external): then it neither frees that
// storage nor grows it in place; its first growth copies the elements into storage of its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Core/MemoryManager.h"

template <class T>
class dynamic_array
{
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = size_t;

    explicit dynamic_array(MemoryLabel label = kMemDynamicArray) : m_Label(label) {}
    dynamic_array(size_t count, const T& value, MemoryLabel label = kMemDynamicArray) : m_Label(label)
    {
        resize_initialized(count, value);
    }
    dynamic_array(std::initializer_list<T> values, MemoryLabel label = kMemDynamicArray) : m_Label(label)
    {
        reserve(values.size());
        for (const T& value : values)
            push_back(value);
    }
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { release_storage(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            release_storage();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kExternalBit; }
    bool owns_data() const { return (m_Capacity & kExternalBit) == 0; }
    MemoryLabel get_label() const { return m_Label; }
    void set_label(MemoryLabel label) { m_Label = label; }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    void push_back(const T& value)
    {
        if (m_Size + 1 > capacity())
        {
            // value may live in this array's own storage, which growing moves.
            T copy(value);
            grow_for_one();
            new (m_Data + m_Size) T(std::move(copy));
        }
        else
        {
            new (m_Data + m_Size) T(value);
        }
        ++m_Size;
    }

    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size + 1 > capacity())
            grow_for_one();
        T* slot = new (m_Data + m_Size) T(std::forward<Args>(args)...);
        ++m_Size;
        return *slot;
    }

    void pop_back()
    {
        --m_Size;
        m_Data[m_Size].~T();
    }

    // Reserves room for n elements. Storage that is not owned is copied into owned storage.
    void reserve(size_t n)
    {
        if (capacity() >= n)
            return;
        // A count whose byte size does not fit is asked for as the largest size, which no
        // allocator serves: the out-of-memory report, never a wrapped-around small block.
        const size_t bytes = n > SIZE_MAX / sizeof(T) ? SIZE_MAX : n * sizeof(T);
        if (!owns_data() || !std::is_trivially_copyable_v<T>)
        {
            T* fresh = static_cast<T*>(MallocWithLabel(bytes, static_cast<int>(alignof(T)), m_Label,
                                                       kAllocateOptionNone, "", 316));
            for (size_t i = 0; i < m_Size; ++i)
            {
                if (owns_data())
                {
                    new (fresh + i) T(std::move(m_Data[i]));
                    m_Data[i].~T();
                }
                else
                {
                    new (fresh + i) T(m_Data[i]); // foreign storage is read, never changed
                }
            }
            if (owns_data())
                FreeWithLabel(m_Data, m_Label);
            m_Data = fresh;
        }
        else
        {
            m_Data = static_cast<T*>(ReallocWithLabel(m_Data, bytes, static_cast<int>(alignof(T)), m_Label,
                                                      kAllocateOptionNone, "", 334));
        }
        m_Capacity = n;
    }

    // Gives back the capacity beyond size(). Owned storage of trivial elements is reallocated in
    // place where the allocator can (no copy of the elements); other storage is moved into a block
    // of exactly size() elements. Storage that is not owned is left as it is.
    void shrink_to_fit()
    {
        if (!owns_data() || capacity() == m_Size)
            return;
        if (m_Size == 0)
        {
            release_storage();
            return;
        }
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            m_Data = static_cast<T*>(ReallocWithLabel(m_Data, m_Size * sizeof(T), static_cast<int>(alignof(T)), m_Label,
                                                      kAllocateOptionNone, "", 165));
        }
        else
        {
            T* fresh = static_cast<T*>(MallocWithLabel(m_Size * sizeof(T), static_cast<int>(alignof(T)), m_Label,
                                                       kAllocateOptionNone, "", 170));
            for (size_t i = 0; i < m_Size; ++i)
            {
                new (fresh + i) T(std::move(m_Data[i]));
                m_Data[i].~T();
            }
            FreeWithLabel(m_Data, m_Label);
            m_Data = fresh;
        }
        m_Capacity = m_Size;
    }

    // Grows or shrinks the element count; new elements are left uninitialised (trivial types only).
    void resize_uninitialized(size_t n)
    {
        static_assert(std::is_trivially_copyable_v<T>, "resize_uninitialized needs a trivial element type");
        reserve(n);
        m_Size = n;
    }

    void resize_initialized(size_t n, const T& value = T())
    {
        if (n < m_Size)
        {
            for (size_t i = n; i < m_Size; ++i)
                m_Data[i].~T();
            m_Size = n;
            return;
        }
        reserve(n);
        if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) == 1)
        {
            if (n > m_Size)
                std::memset(static_cast<void*>(m_Data + m_Size), *reinterpret_cast<const unsigned char*>(&value), n - m_Size);
        }
        else
        {
            for (size_t i = m_Size; i < n; ++i)
                new (m_Data + i) T(value);
        }
        m_Size = n;
    }

    template <class It>
    void assign(It first, It last)
    {
        if (!owns_data())
            release_storage(); // never write into a view's storage
        clear_elements();
        const size_t n = static_cast<size_t>(last - first);
        reserve(n);
        for (size_t i = 0; i < n; ++i, ++first)
            new (m_Data + i) T(*first);
        m_Size = n;
    }

    // Makes the array a view on [first, last); the storage stays its owner's.
    void assign_external(T* first, T* last)
    {
        release_storage();
        m_Data = first;
        m_Size = static_cast<size_t>(last - first);
        m_Capacity = m_Size | kExternalBit;
    }

    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        const size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return first;
        for (T* p = first; p + count < end(); ++p)
            *p = std::move(p[count]);
        for (size_t i = m_Size - count; i < m_Size; ++i)
            m_Data[i].~T();
        m_Size -= count;
        return first;
    }

    iterator insert(iterator position, const T& value)
    {
        const size_t index = static_cast<size_t>(position - begin());
        push_back(value);
        for (size_t i = m_Size - 1; i > index; --i)
            std::swap(m_Data[i], m_Data[i - 1]);
        return begin() + index;
    }

    // Frees owned storage; count and capacity become 0.
    void clear() { release_storage(); }

private:
    static constexpr size_t kExternalBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    void grow_for_one()
    {
        const size_t current = capacity();
        reserve(current == 0 ? 1 : current * 2);
    }

    void clear_elements()
    {
        if (owns_data())
        {
            for (size_t i = 0; i < m_Size; ++i)
                m_Data[i].~T();
        }
        m_Size = 0;
    }

    void release_storage()
    {
        if (owns_data())
        {
            clear_elements();
            FreeWithLabel(m_Data, m_Label);
        }
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    T* m_Data = nullptr;
    MemoryLabel m_Label;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
