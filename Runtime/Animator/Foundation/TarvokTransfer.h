#pragma once
// How the animator's blob records go through the four transfer passes.
//
// - float4 ("float4": x y z w) and xform ("xform": t q s) as their floats; in memory they keep
//   their 16-byte lanes, in the stream they are four and twelve plain floats.
// - Fixed arrays ("staticvector"): stored as a count and the elements; written with their full
//   capacity as the count. A stored count above the capacity fills the array and the surplus
//   elements are read and dropped, so the fields after the array are read from where they lie.
// - Variable arrays of a blob (a 32-bit count, then an OffsetPtr to the elements; "vector"):
//   reading checks the count against the bytes left in the stream before anything is allocated,
//   then allocates the elements from the pass's allocator (below) and reads them.
// - Single records behind an OffsetPtr ("OffsetPtr" with one child "data"): a null pointer is
//   first given a zero-filled record from the pass's allocator, on reading and on writing alike.
//
// The allocator of a read or write pass is its user data pointer: the owner of the constant sets
// it with TransferAllocatorScope around the transfer of its constant. Without one, a read pass
// still consumes every stored element (into temporaries) and reports once, so the fields after
// it keep their place.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

namespace tarvok
{
// The allocator that a read or write pass allocates blob records from (null when none is set).
inline memory::Allocator* GetTransferAllocator(const TransferBase& transfer)
{
    return static_cast<memory::Allocator*>(transfer.GetUserData());
}

// Sets a pass's allocator for the lifetime of the scope and restores the previous one after.
class TransferAllocatorScope
{
public:
    TransferAllocatorScope(TransferBase& transfer, memory::Allocator& allocator)
        : m_Transfer(transfer), m_Previous(transfer.GetUserData())
    {
        transfer.SetUserData(&allocator);
    }
    ~TransferAllocatorScope() { m_Transfer.SetUserData(m_Previous); }
    TransferAllocatorScope(const TransferAllocatorScope&) = delete;
    TransferAllocatorScope& operator=(const TransferAllocatorScope&) = delete;

private:
    TransferBase& m_Transfer;
    void* m_Previous;
};

namespace transferdetail
{
// Reported (once per process) when a read pass meets a blob array without an allocator to put it in.
void ReportMissingTransferAllocator(const char* fieldName);
// Reported when a fixed array's stored count is above its capacity.
void ReportStaticArrayOverflow(const char* fieldName, int32_t storedCount, size_t capacity);

// The fewest stream bytes one element takes: a record may state its own (kStoredByteSize), which
// bounds a stored count more tightly than the generic 1 byte of a record.
template <class T>
constexpr size_t StoredElementSize()
{
    if constexpr (requires { T::kStoredByteSize; })
        return T::kStoredByteSize;
    else
        return SerializeTraits<T>::kMinimalByteSize;
}

template <class T>
constexpr bool IsRawBlock()
{
    return SerializeTraits<T>::kIsBasicType && !std::is_same_v<T, bool>;
}

// Reads count stored elements into items (null: into a temporary each, dropped).
template <class T, class TransferFunction>
void ReadElements(TransferFunction& transfer, T* items, size_t count)
{
    if constexpr (IsRawBlock<T>())
    {
        if (count == 0)
            return;
        if (items != nullptr)
            transfer.GetCachedReader().Read(items, count * sizeof(T));
        else
            transfer.GetCachedReader().Skip(count * sizeof(T));
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (items != nullptr)
            {
                transfer.Transfer(items[i], "data");
            }
            else
            {
                T discarded{};
                transfer.Transfer(discarded, "data");
            }
        }
    }
}
} // namespace transferdetail

// A fixed array of N elements stored as a "staticvector" named name.
template <class T, size_t N, class TransferFunction>
void TransferStaticArray(TransferFunction& transfer, T (&items)[N], const char* name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginField(name, "staticvector", items, 0);
        int32_t size = static_cast<int32_t>(N);
        transfer.BeginArray("Array", "Array", &size, 0);
        T sample{};
        transfer.Transfer(sample, "data");
        transfer.EndArray();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t stored = 0;
        if (!transfer.GetCachedReader().ReadCheckedCount(stored, transferdetail::StoredElementSize<T>()))
            return;
        const size_t kept = static_cast<size_t>(stored) < N ? static_cast<size_t>(stored) : N;
        transferdetail::ReadElements(transfer, items, kept);
        if (static_cast<size_t>(stored) > N)
        {
            transferdetail::ReportStaticArrayOverflow(name, stored, N);
            transferdetail::ReadElements<T>(transfer, nullptr, static_cast<size_t>(stored) - N);
        }
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        int32_t count = static_cast<int32_t>(N);
        transfer.TransferBasicData(count);
        if constexpr (transferdetail::IsRawBlock<T>())
            transfer.GetCachedWriter().Write(items, N * sizeof(T));
        else
            for (size_t i = 0; i < N; ++i)
                transfer.Transfer(items[i], "data");
    }
    else
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
            for (size_t i = 0; i < N; ++i)
                transfer.Transfer(items[i], "data");
    }
}

// A blob array (count, then an OffsetPtr to the elements) stored as a "vector" named name. Reading
// allocates the elements anew (alignment at least 4) from the pass's allocator; a count of 0
// leaves the pointer null. Elements are default-constructed before they are read.
template <class T, class TransferFunction>
void TransferOffsetArray(TransferFunction& transfer, const char* name, uint32_t& count, OffsetPtr<T>& data)
{
    constexpr size_t kAlignment = alignof(T) < 4 ? 4 : alignof(T);
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginField(name, "vector", &data, 0);
        int32_t size = static_cast<int32_t>(count);
        transfer.BeginArray("Array", "Array", &size, 0);
        T sample{};
        transfer.Transfer(sample, "data");
        transfer.EndArray();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t stored = 0;
        count = 0;
        data.Reset();
        if (!transfer.GetCachedReader().ReadCheckedCount(stored, transferdetail::StoredElementSize<T>()) || stored == 0)
            return;
        memory::Allocator* allocator = GetTransferAllocator(transfer);
        T* items = allocator != nullptr ? allocator->ConstructArray<T>(static_cast<size_t>(stored), kAlignment) : nullptr;
        if (items == nullptr)
        {
            if (allocator == nullptr)
                transferdetail::ReportMissingTransferAllocator(name);
            transferdetail::ReadElements<T>(transfer, nullptr, static_cast<size_t>(stored));
            return;
        }
        count = static_cast<uint32_t>(stored);
        data.Set(items);
        transferdetail::ReadElements(transfer, items, count);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        T* items = data.Get();
        int32_t stored = items != nullptr ? static_cast<int32_t>(count) : 0;
        transfer.TransferBasicData(stored);
        if constexpr (transferdetail::IsRawBlock<T>())
        {
            if (stored > 0)
                transfer.GetCachedWriter().Write(items, static_cast<size_t>(stored) * sizeof(T));
        }
        else
        {
            for (int32_t i = 0; i < stored; ++i)
                transfer.Transfer(items[i], "data");
        }
    }
    else
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
            if (T* items = data.Get())
                for (uint32_t i = 0; i < count; ++i)
                    transfer.Transfer(items[i], "data");
    }
}

// One record behind an OffsetPtr ("OffsetPtr" with child "data"). A null pointer first gets a
// zero-filled record from the pass's allocator (read and write); without one the record is
// transferred through a zero-filled temporary.
template <class T, class TransferFunction>
void TransferOffsetPtr(TransferFunction& transfer, const char* name, OffsetPtr<T>& pointer)
{
    constexpr size_t kAlignment = alignof(T) < 4 ? 4 : alignof(T);
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginField(name, "OffsetPtr", &pointer, 0);
        T sample{};
        transfer.Transfer(sample, "data");
        transfer.EndField();
    }
    else if constexpr (TransferFunction::IsReading() || TransferFunction::IsWriting())
    {
        if (pointer.IsNull())
        {
            memory::Allocator* allocator = GetTransferAllocator(transfer);
            if (allocator != nullptr)
            {
                if (void* bytes = allocator->Allocate(sizeof(T), kAlignment))
                {
                    std::memset(bytes, 0, sizeof(T));
                    pointer.Set(new (bytes) T());
                }
            }
            if (pointer.IsNull())
            {
                if (TransferFunction::IsReading())
                    transferdetail::ReportMissingTransferAllocator(name);
                T temporary{};
                transfer.Transfer(temporary, "data");
                return;
            }
        }
        transfer.Transfer(*pointer.Get(), "data");
    }
    else
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
            if (T* target = pointer.Get())
                transfer.Transfer(*target, "data");
    }
}
} // namespace tarvok

template <>
struct SerializeTraits<tarvok::math::float4>
{
    static const char* GetTypeString() { return "float4"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 4 * sizeof(float);

    template <class TransferFunction>
    static void Transfer(tarvok::math::float4& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <>
struct SerializeTraits<tarvok::math::xform>
{
    static const char* GetTypeString() { return "xform"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 12 * sizeof(float);

    template <class TransferFunction>
    static void Transfer(tarvok::math::xform& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.t, "t");
        transfer.Transfer(data.q, "q");
        transfer.Transfer(data.s, "s");
    }
};

// A value constant: its four words in order ("ValueConstant").
template <>
struct SerializeTraits<tarvok::ValueConstant>
{
    static const char* GetTypeString() { return "ValueConstant"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 4 * sizeof(uint32_t);

    template <class TransferFunction>
    static void Transfer(tarvok::ValueConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_TypeID, "m_TypeID");
        transfer.Transfer(data.m_Type, "m_Type");
        transfer.Transfer(data.m_Index, "m_Index");
    }
};

// A value-array constant: "m_ValueArray", a vector of ValueConstant (new elements {0, 0, 10, 0}).
template <>
struct SerializeTraits<tarvok::ValueArrayConstant>
{
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 4;

    template <class TransferFunction>
    static void Transfer(tarvok::ValueArrayConstant& data, TransferFunction& transfer)
    {
        tarvok::TransferOffsetArray(transfer, "m_ValueArray", data.m_Count, data.m_ValueArray);
    }
};
