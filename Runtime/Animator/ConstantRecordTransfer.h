#pragma once
// The stored form of the records of relocatable constants (controller, state machine and blend
// tree records): a link is an "OffsetPtr" node whose "data" child holds the linked record in full,
// an array is a "vector" (a count, then the elements), and in memory an array is a count followed
// by an OffsetPtr to its elements.
//
// The four passes treat them so:
// - type tree: the nodes, each element described from a default-made sample;
// - write: a missing link is written as a record with its defaults (a default-made temporary, so
//   writing changes nothing), an array with a missing element block as empty;
// - read: the records are made through the allocator the caller set as the transfer's user data
//   (SetConstantTransferAllocator). A missing link is first made with its record's defaults and then read
//   into; an existing one is read into in place. Every array is made anew at the stored count
//   (the chained allocators of the assets give nothing back, so the old one is simply left). A
//   count that cannot be true for the bytes left is the reader's corrupted-file case: the array
//   reads empty. Without an allocator the records are read into temporaries and dropped (the
//   stream stays in step), after one error;
// - pointer remap: nothing (these records hold no object references).
// Records give a static GetTypeString(), set kMightContainPPtr false and transfer their fields
// with these helpers.

#include <cstdint>
#include <type_traits>

#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

namespace tarvok
{
template <class TransferFunction>
void SetConstantTransferAllocator(TransferFunction& transfer, memory::Allocator& allocator)
{
    transfer.SetUserData(static_cast<void*>(&allocator));
}

template <class TransferFunction>
memory::Allocator* GetConstantTransferAllocator(TransferFunction& transfer)
{
    return static_cast<memory::Allocator*>(transfer.GetUserData());
}

namespace constant_transfer_detail
{
inline void ReportMissingAllocator(const char* typeName)
{
    ORVEL_ERROR("Reading a \"%s\" record needs the allocator of its constant (the transfer's user data); the record "
                "is skipped.",
                typeName);
}

// The alignment of a record in a blob: 16 for records of four-float vectors, 4 for the others.
template <class T>
constexpr size_t RecordAlignment()
{
    return alignof(T) < 4 ? 4 : alignof(T);
}

template <class T>
const char* TypeNameOf()
{
    return SerializeTraits<T>::GetTypeString();
}
} // namespace constant_transfer_detail

template <class TransferFunction, class T>
void TransferConstantLink(TransferFunction& transfer, OffsetPtr<T>& link, const char* name,
                          const char* dataTypeName = nullptr);

namespace constant_transfer_detail
{
template <class T>
struct IsLink : std::false_type
{
};
template <class T>
struct IsLink<OffsetPtr<T>> : std::true_type
{
    using Target = T;
};

// One element of an array, named "data".
template <class TransferFunction, class T>
void TransferElement(TransferFunction& transfer, T& element)
{
    if constexpr (IsLink<T>::value)
        TransferConstantLink(transfer, element, "data");
    else
        transfer.Transfer(element, "data");
}

template <class T>
constexpr size_t MinimalStoredSize()
{
    if constexpr (IsLink<T>::value)
        return 1;
    else
        return SerializeTraits<T>::kMinimalByteSize;
}

template <class T>
const char* ElementTypeName()
{
    if constexpr (IsLink<T>::value)
        return "OffsetPtr";
    else
        return SerializeTraits<T>::GetTypeString();
}
} // namespace constant_transfer_detail

// A link of the constant: a node "OffsetPtr" whose child "data" is the record (of dataTypeName
// when the stored type name differs from the record's own).
template <class TransferFunction, class T>
void TransferConstantLink(TransferFunction& transfer, OffsetPtr<T>& link, const char* name, const char* dataTypeName)
{
    using namespace constant_transfer_detail;
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginField(name, "OffsetPtr", &link, 0);
        T sample{};
        if (dataTypeName != nullptr)
            transfer.TransferWithTypeString(sample, "data", dataTypeName);
        else
            transfer.Transfer(sample, "data");
        transfer.EndField();
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        if (T* target = link.Get())
        {
            transfer.Transfer(*target, "data");
        }
        else
        {
            T defaults{};
            transfer.Transfer(defaults, "data");
        }
    }
    else if constexpr (TransferFunction::IsReading())
    {
        T* target = link.Get();
        if (target == nullptr)
        {
            if (memory::Allocator* allocator = GetConstantTransferAllocator(transfer))
            {
                target = allocator->Construct<T>(RecordAlignment<T>());
                link = target;
            }
        }
        if (target != nullptr)
        {
            transfer.Transfer(*target, "data");
        }
        else
        {
            ReportMissingAllocator(TypeNameOf<T>());
            T skipped{};
            transfer.Transfer(skipped, "data");
        }
    }
}

// An array of the constant: count followed by the link to its elements (inline values or records,
// or links to separately placed records).
template <class TransferFunction, class T>
void TransferConstantArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& elements, const char* name)
{
    using namespace constant_transfer_detail;
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginField(name, "vector", &elements, 0);
        int32_t size = 0;
        transfer.BeginArray("Array", "Array", &size, 0);
        T sample{};
        TransferElement(transfer, sample);
        transfer.EndArray();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        T* items = elements.Get();
        int32_t stored = items != nullptr ? static_cast<int32_t>(count) : 0;
        transfer.TransferBasicData(stored);
        for (int32_t i = 0; i < stored; ++i)
            TransferElement(transfer, items[i]);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t stored = 0;
        count = 0;
        elements.Reset();
        if (!transfer.GetCachedReader().ReadCheckedCount(stored, MinimalStoredSize<T>()) || stored == 0)
            return;
        memory::Allocator* allocator = GetConstantTransferAllocator(transfer);
        T* items = allocator != nullptr
                       ? allocator->ConstructArray<T>(static_cast<size_t>(stored), RecordAlignment<T>())
                       : nullptr;
        if (items == nullptr)
        {
            ReportMissingAllocator(ElementTypeName<T>());
            for (int32_t i = 0; i < stored; ++i)
            {
                if constexpr (IsLink<T>::value)
                {
                    typename IsLink<T>::Target skipped{};
                    transfer.Transfer(skipped, "data");
                }
                else
                {
                    T skipped{};
                    transfer.Transfer(skipped, "data");
                }
            }
            return;
        }
        elements = items;
        count = static_cast<uint32_t>(stored);
        for (int32_t i = 0; i < stored; ++i)
            TransferElement(transfer, items[i]);
    }
}
} // namespace tarvok
