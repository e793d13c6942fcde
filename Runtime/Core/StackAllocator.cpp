#include "Runtime/Core/StackAllocator.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr uint32_t kFreedBit = 1u;
// A reallocation of a block missing from the chain is reported on a fixed line.
constexpr long kNotInListLine = 182;

uintptr_t RoundUp(uintptr_t value, size_t align) { return (value + align - 1) & ~(static_cast<uintptr_t>(align) - 1); }

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Relaxed atomic access to the overflow counts: only the owning thread writes them, but the
// per-thread front sums them from whichever thread asks for statistics.
size_t LoadCount(const size_t& counter) { return __atomic_load_n(&counter, __ATOMIC_RELAXED); }
void StoreCount(size_t& counter, size_t value) { __atomic_store_n(&counter, value, __ATOMIC_RELAXED); }

void ReportNotLive(const void* p, const char* allocatorName, const char* operation)
{
    ORVEL_ERROR("StackAllocator: pointer %p is not a live block of %s (double free?) in %s", p, allocatorName,
                operation);
}
} // namespace

thread_local constinit ScratchCursor* t_ScratchCursor = nullptr;
constinit bool g_ScratchCursorsRouted = false;

StackAllocator::StackAllocator(size_t blockSize, const char* name) : BaseAllocator(name)
{
    if (blockSize > kMaxBlockSize)
    {
        ORVEL_WARNING("StackAllocator: %s asked for a block of %zu bytes; scratch blocks are below 4 GiB, so it gets %zu",
                      name, blockSize, kMaxBlockSize);
        blockSize = kMaxBlockSize;
    }
    m_Block = static_cast<char*>(LowLevelAllocator::Malloc(blockSize));
    if (m_Block != nullptr)
    {
        m_BlockSize = blockSize;
    }
    else
    {
        // Still usable: with an empty block every allocation goes to the heap.
        ORVEL_ERROR("StackAllocator: could not reserve %zu bytes for %s; its allocations go to the heap", blockSize,
                    name);
    }
    m_ReservedBytes = m_BlockSize;
    m_BlockEndAddress = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    SyncEnd();
}

void StackAllocator::SyncEnd()
{
    static_assert(sizeof(Header) == kHeaderSize, "the header fills the 16 bytes below a block");
    if (m_Top == nullptr)
        m_Next = NextAfter(m_Block);
    else if (InBlock(m_Top))
        m_Next = NextAfter(m_Top + (HeaderOf(m_Top)->sizeAndFreed >> 1));
    else
        m_Next = NextAfter(m_Block + m_BlockSize);
}

void StackAllocator::CountAllocation(const void* p, size_t size)
{
    if (InBlock(p))
        StoreCounts(LoadCounts() + kOneBlock + size);
    else
    {
        StoreCount(m_HeapBytes, LoadCount(m_HeapBytes) + size);
        StoreCount(m_HeapBlocks, LoadCount(m_HeapBlocks) + 1);
    }
    NoteUsage();
}

void StackAllocator::CountRelease(const void* p, size_t size)
{
    if (InBlock(p))
        StoreCounts(LoadCounts() - kOneBlock - size);
    else
    {
        StoreCount(m_HeapBytes, LoadCount(m_HeapBytes) - size);
        StoreCount(m_HeapBlocks, LoadCount(m_HeapBlocks) - 1);
    }
}

void StackAllocator::CountResize(const void* p, size_t oldSize, size_t size)
{
    // Modulo 2^64 the difference lands in the byte half alone: the bytes never drop below zero.
    if (InBlock(p))
        StoreCounts(LoadCounts() - oldSize + size);
    else
        StoreCount(m_HeapBytes, LoadCount(m_HeapBytes) - oldSize + size);
    NoteUsage();
}

void StackAllocator::NoteUsage()
{
    const size_t used = GetUsedBytes();
    if (used > m_PeakBytes)
        m_PeakBytes = used;
}

StackAllocator::~StackAllocator()
{
    while (m_Top != nullptr)
        PopTop();
    LowLevelAllocator::Free(m_Block);
}

char* StackAllocator::EndOfTop() const
{
    return m_Top == nullptr ? m_Block : m_Top + (HeaderOf(m_Top)->sizeAndFreed >> 1);
}

bool StackAllocator::InBlock(const void* p) const
{
    return Address(p) >= Address(m_Block) && Address(p) < Address(m_Block) + m_BlockSize;
}

size_t StackAllocator::GetAllocationCount() const
{
    return static_cast<size_t>(LoadCounts() >> 32) + LoadCount(m_HeapBlocks);
}

size_t StackAllocator::GetUsedBytes() const
{
    return static_cast<size_t>(LoadCounts() & 0xFFFFFFFFu) + LoadCount(m_HeapBytes);
}

size_t StackAllocator::GetUsedBytesWithOverhead() const
{
    return GetUsedBytes() + GetAllocationCount() * kHeaderSize;
}

size_t StackAllocator::GetBlockSize(const void* p) const
{
    return p == nullptr ? 0 : HeaderOf(p)->sizeAndFreed >> 1;
}

void* StackAllocator::Allocate(size_t size, int align)
{
    if (size > kMaxAllocationSize)
        return nullptr;
    const size_t alignment = static_cast<size_t>(std::max(align, 16));
    const size_t headerArea = RoundUp(kHeaderSize, alignment);
    const size_t regionSize = RoundUp(size + headerArea, alignment);

    char* region = nullptr;
    // Once the top lives on the heap every later allocation goes there too; testing the top
    // itself rather than where its end falls keeps a heap block that happens to end next to the
    // block from letting a new allocation land under live ones.
    if (m_Top == nullptr || InBlock(m_Top))
    {
        const uintptr_t start = RoundUp(Address(EndOfTop()), alignment);
        const uintptr_t blockEnd = Address(m_Block) + m_BlockSize;
        if (InBlock(reinterpret_cast<const void*>(start)) && regionSize < blockEnd - start)
            region = reinterpret_cast<char*>(start);
    }
    if (region == nullptr)
    {
        region = static_cast<char*>(
            MallocWithLabel(regionSize, static_cast<int>(alignment), kMemTempOverflow, kAllocateOptionNone, "", 61));
        if (region == nullptr)
            return nullptr;
    }

    char* user = region + headerArea;
    WriteHeader(user, m_Top, static_cast<uint32_t>(size << 1), static_cast<uint32_t>(headerArea));
    m_Top = user;
    SyncEnd();
    CountAllocation(user, size);
    return user;
}

void StackAllocator::PopTop()
{
    Header* header = HeaderOf(m_Top);
    char* region = m_Top - header->headerArea;
    const bool onHeap = !InBlock(m_Top);
    m_Top = header->previousTop;
    SyncEnd();
    if (onHeap)
        FreeWithLabel(region, kMemTempOverflow);
}

bool StackAllocator::IsLive(const void* p) const
{
    // Allocations in the block lie in rising address order, all below the heap ones; so the walk
    // can stop at the first block entry below p, or at the first block entry at all for a heap p.
    const bool pInBlock = InBlock(p);
    for (char* entry = m_Top; entry != nullptr; entry = HeaderOf(entry)->previousTop)
    {
        if (entry == p)
            return (HeaderOf(entry)->sizeAndFreed & kFreedBit) == 0;
        if (InBlock(entry) && (!pInBlock || Address(entry) < Address(p)))
            return false;
    }
    return false;
}

void StackAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (p != m_Top)
    {
        // A pointer that is not live (freed already, or never ours) has no header to trust.
        if (!IsLive(p))
        {
            ReportNotLive(p, m_Name, "Deallocate");
            return;
        }
        Header* header = HeaderOf(p);
        header->sizeAndFreed |= kFreedBit;
        CountRelease(p, header->sizeAndFreed >> 1);
        return;
    }
    CountRelease(m_Top, HeaderOf(m_Top)->sizeAndFreed >> 1);
    PopTop();
    // Blocks freed out of order while they were covered go as soon as they surface.
    while (m_Top != nullptr && (HeaderOf(m_Top)->sizeAndFreed & kFreedBit) != 0)
        PopTop();
}

void* StackAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size > kMaxAllocationSize)
        return nullptr;
    if (!IsLive(p))
    {
        ReportNotLive(p, m_Name, "Reallocate");
        return nullptr;
    }
    const size_t alignment = static_cast<size_t>(std::max(align, 16));
    Header* header = HeaderOf(p);
    const size_t oldSize = header->sizeAndFreed >> 1;

    if (!InBlock(p))
        return ReallocateOverflow(p, size, static_cast<int>(alignment));

    bool fits;
    if (p == m_Top)
    {
        const intptr_t blockEnd = static_cast<intptr_t>(Address(m_Block) + m_BlockSize);
        const intptr_t room = blockEnd - static_cast<intptr_t>(RoundUp(Address(p) + oldSize, alignment)) +
                              static_cast<intptr_t>(oldSize);
        fits = room > 0 && size < static_cast<size_t>(room);
    }
    else
    {
        // Below the top a block can only shrink where it is.
        fits = size <= oldSize;
    }
    if (fits && (Address(p) & (alignment - 1)) == 0)
    {
        header->sizeAndFreed = static_cast<uint32_t>(size << 1) | (header->sizeAndFreed & kFreedBit);
        SyncEnd();
        CountResize(p, oldSize, size);
        return p;
    }

    void* moved = Allocate(size, static_cast<int>(alignment));
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, std::min(oldSize, size));
    Deallocate(p);
    return moved;
}

void* StackAllocator::ReallocateOverflow(void* p, size_t size, int align)
{
    const size_t alignment = static_cast<size_t>(align);
    Header* header = HeaderOf(p);
    const size_t oldSize = header->sizeAndFreed >> 1;
    const size_t oldHeaderArea = header->headerArea;
    char* const previousTop = header->previousTop;

    // Find the allocation just above p first: heap blocks above a heap block are all that can
    // point at it, and if none does the chain is broken and p must not move.
    Header* above = nullptr;
    if (p != m_Top)
    {
        for (char* entry = m_Top;; entry = HeaderOf(entry)->previousTop)
        {
            if (entry == nullptr || InBlock(entry))
            {
                ReportLogMessage("Allocation no found in temp allocation list", 0, __FILE__, kNotInListLine,
                                 kLogModeFatalError);
                return nullptr;
            }
            if (HeaderOf(entry)->previousTop == p)
            {
                above = HeaderOf(entry);
                break;
            }
        }
    }

    // A new alignment may change the header area; the region then keeps room for both until the
    // data has been moved to its new offset.
    const size_t headerArea = RoundUp(kHeaderSize, alignment);
    const size_t regionSize = RoundUp(size + std::max(headerArea, oldHeaderArea), alignment);
    char* region = static_cast<char*>(p) - oldHeaderArea;
    char* newRegion = static_cast<char*>(ReallocWithLabel(region, regionSize, static_cast<int>(alignment),
                                                          kMemTempOverflow, kAllocateOptionNone, "", 102));
    if (newRegion == nullptr)
        return nullptr;
    if (headerArea != oldHeaderArea)
        std::memmove(newRegion + headerArea, newRegion + oldHeaderArea, std::min(oldSize, size));

    char* user = newRegion + headerArea;
    Header* newHeader = HeaderOf(user);
    newHeader->previousTop = previousTop;
    newHeader->sizeAndFreed = static_cast<uint32_t>(size << 1);
    newHeader->headerArea = static_cast<uint32_t>(headerArea);
    if (above != nullptr)
        above->previousTop = user;
    else
        m_Top = user;
    SyncEnd();
    CountResize(user, oldSize, size);
    return user;
}

bool StackAllocator::Contains(const void* p)
{
    if (m_Top == nullptr)
        return false;
    if (InBlock(p))
        return true;
    for (char* entry = m_Top; entry != nullptr && !InBlock(entry); entry = HeaderOf(entry)->previousTop)
    {
        if (entry == p)
            return true;
    }
    return false;
}
