#pragma once
// Reading a blob in place: ValidateBlob<Root> walks a block laid out by BlobWriter for the running
// platform (BlobWrite.h) through the same record transfers and checks, before anything follows
// them, that every offset pointer stays inside the block:
// - the offset is a 4-byte value (the slot's second word repeats its sign);
// - the target, and the whole array of count records it starts, lies inside the block and is
//   aligned for its record type;
// - an array pointer is null only when its count is 0;
// - the walk goes no deeper than kMaxBlobDepth pointers and visits at most a few times as many
//   records as the block has bytes, so a block whose pointers loop back or fan out endlessly is
//   refused rather than walked forever.
// An accepted block can then be read through its OffsetPtrs without further checks; a refused one
// gets one error naming the first fault, and nothing outside the block has been read.
//
// The block is read, never changed, and must stay where it was validated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

inline constexpr int kMaxBlobDepth = 64;

class BlobValidator : public TransferBase
{
public:
    BlobValidator(const void* block, size_t size);

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    bool Failed() const { return !m_Error.empty(); }
    const std::string& GetError() const { return m_Error; }

    // Checks the root record's place, then walks it.
    template <class T>
    const T* ValidateRoot()
    {
        if (!CheckRange(0, 1, sizeof(T), alignof(T), "the root record"))
            return nullptr;
        T* root = reinterpret_cast<T*>(const_cast<uint8_t*>(m_Block));
        Transfer(*root, "Base");
        return Failed() ? nullptr : root;
    }

    template <class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        static_assert(!IsOffsetPtr<T>::value, "pointer fields go through TransferBlobPointer or TransferBlobArray");
        if (Failed())
            return;
        if constexpr (std::is_array_v<T>)
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        else if constexpr (!SerializeTraits<T>::kIsBasicType)
        {
            SerializeTraits<T>::Transfer(data, *this);
        }
    }
    // Scalars need no check: they lie inside records that were checked.
    template <class T>
    void TransferBasicData(T&)
    {
    }
    void Align() {}

    template <class T>
    void TransferBlobPointer(OffsetPtr<T>& pointer, const char* name)
    {
        FollowPointer(pointer, pointer.IsNull() ? 0 : 1, name);
    }
    template <class T>
    void TransferBlobArray(OffsetPtr<T>& pointer, size_t count, const char* name)
    {
        if (!Failed() && pointer.IsNull() && count != 0)
        {
            Fail(name, Position(&pointer), "is null but has a count of " + std::to_string(count));
            return;
        }
        FollowPointer(pointer, count, name);
    }

private:
    size_t Position(const void* field) const { return static_cast<size_t>(static_cast<const uint8_t*>(field) - m_Block); }

    template <class T>
    void FollowPointer(OffsetPtr<T>& pointer, size_t count, const char* name)
    {
        if (Failed() || count == 0)
            return; // a null pointer, or an empty array that is never followed
        const size_t slot = Position(&pointer);
        if (!pointer.IsNarrowOffset())
        {
            Fail(name, slot, "holds an offset wider than 4 bytes");
            return;
        }
        const int64_t target = static_cast<int64_t>(slot) + pointer.GetOffset();
        if (target < 0)
        {
            Fail(name, slot, "points at offset " + std::to_string(target) + ", outside the block");
            return;
        }
        if (!CheckRange(static_cast<uint64_t>(target), count, sizeof(T), alignof(T), name, slot))
            return;
        if (m_Depth >= kMaxBlobDepth)
        {
            Fail(name, slot, "is nested deeper than " + std::to_string(kMaxBlobDepth) + " pointers");
            return;
        }
        if (count > m_VisitBudget)
        {
            Fail(name, slot, "leads to more records than the block can hold (pointers loop or fan out)");
            return;
        }
        m_VisitBudget -= count;
        ++m_Depth;
        T* records = reinterpret_cast<T*>(const_cast<uint8_t*>(m_Block) + target);
        for (size_t i = 0; i < count && !Failed(); ++i)
            Transfer(records[i], "data");
        --m_Depth;
    }

    bool CheckRange(uint64_t position, size_t count, size_t elementSize, size_t alignment, const char* what,
                    size_t slot = SIZE_MAX);
    void Fail(const char* name, size_t slot, const std::string& fault);

    const uint8_t* m_Block;
    size_t m_Size;
    size_t m_VisitBudget;
    int m_Depth = 0;
    std::string m_Error;
};

// The root of a valid block, or null: the fault goes into error when given, else it is reported.
template <class T>
const T* ValidateBlob(const void* block, size_t size, std::string* error = nullptr);

void ReportBlobError(const std::string& error);

template <class T>
const T* ValidateBlob(const void* block, size_t size, std::string* error)
{
    BlobValidator validator(block, size);
    const T* root = validator.ValidateRoot<T>();
    if (root == nullptr)
    {
        if (error != nullptr)
            *error = validator.GetError();
        else
            ReportBlobError(validator.GetError());
    }
    else if (error != nullptr)
    {
        error->clear();
    }
    return root;
}
