#include "Runtime/Serialization/Transfer/BlobWrite.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
// Positions and offsets are 32-bit signed in the block.
constexpr uint64_t kMaxBlobSize = 0x7fffffffu;

bool IsWideOffsetPlatform(int targetPlatform)
{
    return targetPlatform == 19 || targetPlatform == 22 || targetPlatform == 24 || targetPlatform == 25;
}

uint64_t RoundUp(uint64_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
}

void StoreBytes(uint8_t* destination, const void* value, uint32_t size, bool swap)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    if (!swap)
    {
        std::memcpy(destination, bytes, size);
        return;
    }
    for (uint32_t i = 0; i < size; ++i)
        destination[i] = bytes[size - 1 - i];
}
} // namespace

BlobWriter::BlobWriter(dynamic_array<uint8_t>& buffer, uint32_t flags, int targetPlatform)
    : TransferBase(flags),
      m_Buffer(&buffer),
      m_TargetPlatform(targetPlatform),
      m_WideOffsets(IsWideOffsetPlatform(targetPlatform)),
      m_Swap((flags & kTransferSwapEndian) != 0)
{
}

void BlobWriter::Fail(const char* format, ...)
{
    if (m_Failed)
        return;
    m_Failed = true;
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    ORVEL_ERROR("%s", message);
}

void BlobWriter::Push(uint32_t size, const void* source, uint32_t alignment)
{
    if (m_Failed)
        return;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        Fail("BlobWriter: alignment %u of a record is not a power of two", alignment);
        return;
    }
    const uint64_t start = RoundUp(m_Buffer->size(), alignment);
    if (start + size > kMaxBlobSize)
    {
        Fail("BlobWriter: a record of %u bytes at %llu would pass the 2 GiB that 32-bit offsets reach", size,
             static_cast<unsigned long long>(start));
        return;
    }
    // Exactly to the new end: the blob is laid out once and then copied into its final home.
    m_Buffer->resize_initialized(static_cast<size_t>(start + size), 0);
    m_Blocks.push_back(BlockRecord {static_cast<uint32_t>(start), 0, source, size});
    m_PointerPending = false;
}

void BlobWriter::Pop()
{
    if (m_Blocks.empty())
    {
        Fail("BlobWriter: Pop without a record");
        return;
    }
    m_Blocks.pop_back();
}

void BlobWriter::AlignCursor(uint32_t mask)
{
    if (m_Blocks.empty())
        return;
    BlockRecord& block = m_Blocks.back();
    block.cursor += (0u - (block.start + block.cursor)) & mask;
}

void BlobWriter::WriteScalar(const void* value, uint32_t size)
{
    if (m_Failed)
        return;
    if (m_Blocks.empty())
    {
        Fail("BlobWriter: a scalar written outside any record");
        return;
    }
    AlignCursor(size - 1);
    BlockRecord& block = m_Blocks.back();
    if (static_cast<uint64_t>(block.cursor) + size > block.size)
    {
        // The record's transfer describes more than its written size: a layout mistake that
        // would spill into the neighbouring record.
        Fail("BlobWriter: a field at offset %u overruns its record of %u bytes", block.cursor, block.size);
        return;
    }
    StoreBytes(m_Buffer->data() + block.start + block.cursor, value, size, m_Swap);
    block.cursor += size;
}

void BlobWriter::WriteOffsetAt(uint32_t slotPosition, int64_t offset)
{
    uint8_t* slot = m_Buffer->data() + slotPosition;
    if (m_WideOffsets)
    {
        // Low word first; swapped, the whole value is reversed (high word first, each word
        // byte-reversed).
        StoreBytes(slot, &offset, 8, m_Swap);
        return;
    }
    const int32_t narrow = static_cast<int32_t>(offset);
    StoreBytes(slot, &narrow, 4, m_Swap);
    if (HasNoTargetPlatform())
    {
        // The slot's second word repeats the offset's sign, so that it reads in place as one
        // 64-bit offset also when reduce copies aims it backwards.
        const int32_t sign = narrow < 0 ? -1 : 0;
        std::memcpy(slot + 4, &sign, 4);
    }
}

void BlobWriter::TransferOffsetPtr(bool nonNull, ReduceCopyInfo* reduce, uint32_t alignment)
{
    if (m_Failed)
        return;
    if (m_Blocks.empty())
    {
        Fail("BlobWriter: a pointer written outside any record");
        return;
    }
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        Fail("BlobWriter: alignment %u of a pointer is not a power of two", alignment);
        return;
    }
    m_PointerPending = nonNull;
    BlockRecord& block = m_Blocks.back();
    const uint32_t slotSize = (m_WideOffsets ? 8u : 4u) + (HasNoTargetPlatform() ? 4u : 0u);
    if (static_cast<uint64_t>(block.cursor) + slotSize > block.size)
    {
        Fail("BlobWriter: a pointer at offset %u overruns its record of %u bytes", block.cursor, block.size);
        return;
    }
    const uint64_t target = RoundUp(m_Buffer->size(), alignment);
    const uint32_t slotPosition = block.start + block.cursor;
    const int64_t offset = nonNull ? static_cast<int64_t>(target) - static_cast<int64_t>(slotPosition) : 0;
    WriteOffsetAt(slotPosition, offset);
    if (reduce != nullptr)
    {
        if (nonNull)
            *reduce = ReduceCopyInfo {slotPosition, static_cast<uint32_t>(target), static_cast<uint32_t>(m_Buffer->size())};
        else
            *reduce = ReduceCopyInfo {};
    }
    block.cursor += slotSize;
}

bool BlobWriter::OverlapsOpenBlock(uint32_t begin, uint32_t end) const
{
    for (const BlockRecord& block : m_Blocks)
    {
        if (begin < block.start + block.size && block.start < end)
            return true;
    }
    return false;
}

void BlobWriter::ReduceCopy(const ReduceCopyInfo& reduce, uint32_t step)
{
    if (!m_ReduceCopies || m_Failed || reduce.targetPosition == kReduceNone || step == 0)
        return;
    const uint32_t target = reduce.targetPosition;
    if (target > m_Buffer->size())
        return;
    const uint32_t length = static_cast<uint32_t>(m_Buffer->size()) - target;
    if (length == 0)
        return;
    // A subtree holding a pointer that an earlier merge aimed backwards is kept: equal bytes would
    // not mean equal data, since that pointer leaves the compared stretch.
    for (uint32_t slot : m_MergedSlots)
    {
        if (slot >= target)
            return;
    }
    const uint8_t* bytes = m_Buffer->data();
    // The earlier copy must end before the new one starts (an overlapping match would leave the
    // pointer aiming past the end once the new copy is dropped) and must not touch a record that
    // is still being written (its later fields would change the bytes that matched).
    for (uint32_t candidate = 0; static_cast<uint64_t>(candidate) + length <= target; candidate += step)
    {
        if (OverlapsOpenBlock(candidate, candidate + length))
            continue;
        if (std::memcmp(bytes + candidate, bytes + target, length) != 0)
            continue;
        WriteOffsetAt(reduce.slotPosition, static_cast<int64_t>(candidate) - static_cast<int64_t>(reduce.slotPosition));
        m_Buffer->resize_initialized(reduce.sizeBeforeTarget);
        m_MergedSlots.push_back(reduce.slotPosition);
        return;
    }
}
