#pragma once
// OffsetPtr<T>: a pointer stored as the signed byte distance from the pointer's own address to the
// data, 0 for null. A tree of records linked by offset pointers stays valid wherever its bytes are
// copied, which is what lets a blob (BlobWrite.h) be used in place without fixing up pointers.
//
// Layout: 8 bytes in two 4-byte words, low word first, 4-byte aligned, on every platform, so it is
// exactly the slot the blob writer lays out for the running platform. In a blob the offset is a
// 4-byte value (the low word) and the high word repeats its sign; in a record tree built in
// ordinary memory, where the data may be anywhere in the address space, both words together hold
// the 64-bit distance. Either way the two words read as one 64-bit offset.
//
// Copying an offset pointer re-aims the copy at the same data (the distance changes with the
// address); a raw byte copy of a lone pointer does not, only a copy of the whole tree does.
//
// Data reached through an offset pointer from outside input is only safe to follow after
// ValidateBlob (BlobRead.h) accepted the block.

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class T>
class OffsetPtr
{
public:
    using element_type = T;

    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr& other) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }
    OffsetPtr& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    // Aims at the target (null stores 0).
    void Set(T* target)
    {
        const int64_t offset =
            target == nullptr ? 0 : static_cast<int64_t>(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this));
        SetOffset(offset);
    }
    void Reset() { SetOffset(0); }

    bool IsNull() const { return m_Low == 0 && m_High == 0; }
    T* Get() const
    {
        if (IsNull())
            return nullptr;
        return reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(this)) + GetOffset());
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }

    int64_t GetOffset() const
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_High)) << 32) | static_cast<uint32_t>(m_Low));
    }
    void SetOffset(int64_t offset)
    {
        m_Low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(offset)));
        m_High = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(offset) >> 32));
    }
    // Whether the offset is a 4-byte value (the high word is the low word's sign), as every offset
    // in a blob laid out for the running platform is.
    bool IsNarrowOffset() const { return m_High == (m_Low < 0 ? -1 : 0); }

private:
    int32_t m_Low = 0;
    int32_t m_High = 0;
};

template <class T>
struct IsOffsetPtr : std::false_type
{
};
template <class T>
struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
{
};

static_assert(sizeof(OffsetPtr<int>) == 8 && alignof(OffsetPtr<int>) == 4, "an offset pointer is the 8-byte slot");
