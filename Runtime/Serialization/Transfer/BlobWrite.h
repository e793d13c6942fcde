#pragma once
// BlobWriter: the transfer pass that lays a tree of plain records out as one relocatable block.
// Every record is written at an aligned position and every OffsetPtr becomes a self-relative byte
// offset, so the block can be copied anywhere and used in place (read it through ValidateBlob,
// BlobRead.h, when it comes from outside).
//
// A record describes itself once, for the writer and for the validator alike:
//     struct Clip
//     {
//         uint32_t m_KeyCount;
//         OffsetPtr<Key> m_Keys;
//         float m_Speed;
//         template <class TransferFunction> void Transfer(TransferFunction& transfer)
//         {
//             transfer.Transfer(m_KeyCount, "m_KeyCount");
//             transfer.TransferBlobArray(m_Keys, m_KeyCount, "m_Keys"); // TransferBlobPointer for one
//             transfer.Transfer(m_Speed, "m_Speed");
//         }
//     };
// and is laid out with
//     dynamic_array<uint8_t> buffer(kMemDynamicArray);
//     BlobWriter writer(buffer, 0, BlobWriter::kNoTargetPlatform);
//     writer.Transfer(clip, "Base");
// Fields are transferred in declaration order, all of them: the writer places each scalar at the
// next position aligned to its size, which is the record's own layout when the record has natural
// alignment. Records take sizeof and alignof as their written size and alignment, so the block
// for the running platform reads back as the same C++ types.
//
// Layout rules:
// - A block starts at the buffer's size rounded up to its alignment; the gap and the block are
//   zero-filled. The first record transferred (the root) starts the first block, at 0.
// - A pointer field is aligned to 4 and stores target - slot, 0 for null. The slot is 4 bytes,
//   8 with wide offsets (target platforms 19, 22, 24 and 25); with no target platform it is 8: the
//   4-byte offset, then 4 bytes that repeat its sign (0 for every forward offset), so that the slot
//   reads in place as an OffsetPtr. The target block (count records, one after the other) follows
//   at the end of the buffer, aligned to max(4, alignof(target)).
// - A pointer with a count of 0, or a null pointer, stores 0 and lays out nothing.
// - With kTransferSwapEndian every scalar is byte-reversed (for the other byte order).
// - With reduce copies set, a pointed-to subtree whose bytes equal an earlier completed stretch of
//   the block is dropped again and its pointer aimed at that earlier copy. A subtree that already
//   holds such a merged pointer is never merged itself (its bytes no longer say what it reaches).
//
// Positions are 32-bit: a layout that would pass 2 GiB is refused with an error, after which the
// writer does nothing more (HasError).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

class BlobWriter : public TransferBase
{
public:
    static constexpr int kNoTargetPlatform = -2;
    // What a reduce record holds for a null pointer.
    static constexpr uint32_t kReduceNone = 0xFFFFF;

    // Where one pointer's target went, for ReduceCopy.
    struct ReduceCopyInfo
    {
        uint32_t slotPosition = kReduceNone;
        uint32_t targetPosition = kReduceNone;
        uint32_t sizeBeforeTarget = kReduceNone;
    };

    // One record being written: its position in the buffer, the offset of its next field, the
    // in-memory record it comes from and its written size.
    struct BlockRecord
    {
        uint32_t start;
        uint32_t cursor;
        const void* source;
        uint32_t size;
    };

    // The buffer receives the block and must outlive the writer. Flag kTransferSwapEndian swaps
    // the byte order.
    BlobWriter(dynamic_array<uint8_t>& buffer, uint32_t flags = 0, int targetPlatform = kNoTargetPlatform);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    BlobWriter& GetTransfer() { return *this; }
    bool HasNoTargetPlatform() const { return m_TargetPlatform == kNoTargetPlatform; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    bool HasWideOffsets() const { return m_WideOffsets; }
    bool IsSwapping() const { return m_Swap; }
    void SetReduceCopies(bool reduce) { m_ReduceCopies = reduce; }
    bool GetReduceCopies() const { return m_ReduceCopies; }
    bool IsPointerPending() const { return m_PointerPending; }
    size_t GetBlockDepth() const { return m_Blocks.size(); }
    // Something was refused; the buffer's contents are then not a usable block.
    bool HasError() const { return m_Failed; }

    // --- The primitives the record transfers reach ---

    // Starts a record of the given written size at the buffer's size rounded up to the alignment
    // (a power of two); clears pointer pending.
    void Push(uint32_t size, const void* source, uint32_t alignment);
    void Pop();
    // Advances the innermost cursor so that start + cursor becomes a multiple of mask + 1.
    void AlignCursor(uint32_t mask);
    // A 1, 2, 4 or 8-byte value at the innermost cursor, aligned to its size.
    void WriteScalar(const void* value, uint32_t size);
    // Writes the slot of a pointer whose target block (when non-null) is pushed next.
    void TransferOffsetPtr(bool nonNull, ReduceCopyInfo* reduce, uint32_t alignment);
    // With reduce copies: aims the pointer at an earlier identical copy of what it points at and
    // drops the new one. Candidates are tried at 0, step, 2 * step, ...
    void ReduceCopy(const ReduceCopyInfo& reduce, uint32_t step);

    // --- What records call ---

    // A scalar, a fixed-size array or a nested record (the first record transferred while a
    // pointer is pending starts that pointer's block).
    template <class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        static_assert(!IsOffsetPtr<T>::value, "pointer fields go through TransferBlobPointer or TransferBlobArray");
        if constexpr (std::is_array_v<T>)
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        else if constexpr (SerializeTraits<T>::kIsBasicType)
        {
            TransferBasicData(data);
        }
        else
        {
            TransferRecord(data);
        }
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        static_assert(std::is_trivially_copyable_v<T>, "a blob scalar is copied as its bytes");
        WriteScalar(&data, sizeof(T));
    }

    // A pointer to one record, or null.
    template <class T>
    void TransferBlobPointer(OffsetPtr<T>& pointer, const char* name)
    {
        TransferPointedRecords(pointer, pointer.IsNull() ? 0 : 1, name);
    }
    // A pointer to count records, one after the other; the count is a field of the enclosing
    // record transferred before it. Null for a count of 0; a count without data is refused.
    template <class T>
    void TransferBlobArray(OffsetPtr<T>& pointer, size_t count, const char* name)
    {
        if (count != 0 && pointer.IsNull())
        {
            Fail("BlobWriter: array %s has %zu records but no data", name, count);
            return;
        }
        TransferPointedRecords(pointer, count, name);
    }

    void Align() { AlignCursor(3); }

private:
    template <class T>
    void TransferPointedRecords(OffsetPtr<T>& pointer, size_t count, const char* /*name*/)
    {
        constexpr uint32_t alignment = std::max<uint32_t>(4, alignof(T));
        AlignCursor(3);
        T* target = count != 0 ? pointer.Get() : nullptr;
        if (target != nullptr && count > (0x7fffffffu / sizeof(T)))
        {
            Fail("BlobWriter: a pointed-to array of %zu records does not fit a blob", count);
            return;
        }
        ReduceCopyInfo reduce;
        TransferOffsetPtr(target != nullptr, &reduce, alignment);
        if (target != nullptr && !m_Failed)
        {
            Push(static_cast<uint32_t>(count * sizeof(T)), target, alignment);
            for (size_t i = 0; i < count && !m_Failed; ++i)
                Transfer(target[i], "data");
            Pop();
        }
        ReduceCopy(reduce, alignment);
    }

    template <class T>
    void TransferRecord(T& data)
    {
        if (m_Failed)
            return;
        const bool pushed = m_PointerPending;
        if (pushed)
            Push(static_cast<uint32_t>(sizeof(T)), &data, static_cast<uint32_t>(alignof(T)));
        if (m_Blocks.empty())
            return;
        AlignCursor(static_cast<uint32_t>(alignof(T)) - 1);
        const uint32_t recordStart = m_Blocks.back().cursor;
        SerializeTraits<T>::Transfer(data, *this);
        // The record's trailing padding: what follows starts where the language puts it.
        if (!m_Blocks.empty())
            m_Blocks.back().cursor = std::max(m_Blocks.back().cursor, recordStart + static_cast<uint32_t>(sizeof(T)));
        if (pushed)
            Pop();
    }

    void WriteOffsetAt(uint32_t slotPosition, int64_t offset);
    bool OverlapsOpenBlock(uint32_t begin, uint32_t end) const;
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    dynamic_array<uint8_t>* m_Buffer;
    int m_TargetPlatform;
    bool m_PointerPending = true;
    bool m_ReduceCopies = false;
    bool m_WideOffsets;
    bool m_Swap;
    bool m_Failed = false;
    std::deque<BlockRecord> m_Blocks;
    // Slots that ReduceCopy aimed at an earlier copy.
    dynamic_array<uint32_t> m_MergedSlots;
};
