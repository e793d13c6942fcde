#include "Runtime/Core/StackAllocator.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// The header of an allocation on the overflow heap: the allocation below it (untagged), size << 1
// with bit 0 set once freed out of order, and the header area's length (the distance from the
// start of its region to the user pointer).
struct HeapHeader
{
    char* previousTop;
    uint32_t sizeAndFreed;
    uint32_t headerArea;
};
constexpr uint32_t kFreedBit = 1u;
// A reallocation of a block missing from the chain is reported on a fixed line.
constexpr long kNotInListLine = 182;
// Past the block's size rounded up to 16: the slot of an allocation that ends there (the top may
// grow in place up to the block's end), then the slot m_Next points past while the top is on
// the heap.
constexpr size_t kTailSize = 48;

HeapHeader* HeapHeaderOf(const void* p)
{
    return reinterpret_cast<HeapHeader*>(static_cast<char*>(const_cast<void*>(p)) - ScratchCursor::kHeaderSize);
}

uintptr_t RoundUp(uintptr_t value, size_t align) { return (value + align - 1) & ~(static_cast<uintptr_t>(align) - 1); }

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

char* Untag(uintptr_t link) { return reinterpret_cast<char*>(link & ~uintptr_t(1)); }

// The user pointer of an allocation right after one that ends at `end` (16-byte alignment).
char* NextAfter(char* end) { return reinterpret_cast<char*>(RoundUp(Address(end), 16) + ScratchCursor::kHeaderSize); }

// Relaxed atomic access to the overflow counts: only the owning thread writes them, but the
// per-thread front sums them from whichever thread asks for statistics.
size_t LoadCount(const size_t& counter) { return __atomic_load_n(&counter, __ATOMIC_RELAXED); }
void StoreCount(size_t& counter, size_t value) { __atomic_store_n(&counter, value, __ATOMIC_RELAXED); }

void ReportNotLive(const void* p, const char* allocatorName, const char* operation)
{
    ORVEL_ERROR("StackAllocator: pointer %p is not a live block of %s (double free?) in %s", p, allocatorName,
                operation);
}

// The slot of g_NoScratchCursor: a flagged bottom link (bit 0 of the first word on either byte
// order) and no counts.
alignas(16) constinit char s_NoStackSlot[16] = {1};
} // namespace

constinit ScratchCursor g_NoScratchCursor {s_NoStackSlot + 16};
thread_local constinit ScratchCursor* t_ScratchCursor = &g_NoScratchCursor;

// What a walk from the top finds about one allocation.
struct StackAllocator::EntryInfo
{
    char* entry = nullptr;
    bool live = false;
    size_t size = 0;
    // The allocation directly above it (null for the top), and the user pointer whose header holds
    // the link to that one (null when it is on the heap or none is kept).
    char* upper = nullptr;
    char* upperLinkHolder = nullptr;
};

bool ScratchCursor::FreeFlaggedTop(void* p)
{
    // g_NoScratchCursor only gets here for null, which nothing serves.
    return p != nullptr && static_cast<StackAllocator*>(this)->FreeFlaggedTopOfBlock(p);
}

StackAllocator::StackAllocator(size_t blockSize, const char* name) : BaseAllocator(name)
{
    static_assert(sizeof(HeapHeader) == kHeaderSize, "the header fills the 16 bytes below a block");
    if (blockSize > kMaxBlockSize)
    {
        ORVEL_WARNING("StackAllocator: %s asked for a block of %zu bytes; scratch blocks are below 4 GiB, so it gets %zu",
                      name, blockSize, kMaxBlockSize);
        blockSize = kMaxBlockSize;
    }
    m_Block = static_cast<char*>(LowLevelAllocator::Malloc(blockSize + kTailSize));
    if (m_Block != nullptr)
    {
        m_BlockSize = blockSize;
        // An inline allocation fits while its region ends before the block does: its next header,
        // 16-aligned, then starts at most at the block's end rounded up.
        m_Limit = Address(m_Block) + RoundUp(blockSize, 16);
        m_HeapNext = m_Block + RoundUp(blockSize, 16) + 32;
        StoreLink(m_HeapNext, kLinkFlag);
        StoreCounts(m_HeapNext, 0);
        StoreLink(m_Block + kHeaderSize, kLinkFlag);
        StoreCounts(m_Block + kHeaderSize, 0);
        StoreNext(m_Block + kHeaderSize);
    }
    else
    {
        // Still usable: with an empty block every allocation goes to the heap.
        ORVEL_ERROR("StackAllocator: could not reserve %zu bytes for %s; its allocations go to the heap", blockSize,
                    name);
        m_HeapNext = reinterpret_cast<char*>(m_SpareSlot) + kHeaderSize;
        StoreNext(m_HeapNext);
    }
    m_ReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    while (char* top = Top())
    {
        if (!InBlock(top) && (HeapHeaderOf(top)->sizeAndFreed & kFreedBit) == 0)
            CountHeap(-static_cast<int64_t>(HeapHeaderOf(top)->sizeAndFreed >> 1), -1);
        PopFrom(top);
    }
    LowLevelAllocator::Free(m_Block);
}

char* StackAllocator::Top() const
{
    return m_HeapTop != nullptr ? m_HeapTop : Untag(LoadLink(LoadNext()));
}

char* StackAllocator::Below(const char* entry) const
{
    return InBlock(entry) ? Untag(LoadLink(entry)) : HeapHeaderOf(entry)->previousTop;
}

bool StackAllocator::InBlock(const void* p) const
{
    return Address(p) >= Address(m_Block) && Address(p) < Address(m_Block) + m_BlockSize;
}

bool StackAllocator::PlainToFree(const char* entry) const
{
    char* below = Untag(LoadLink(entry));
    if (below == nullptr)
        return entry == NextAfter(m_Block);
    const uint64_t belowCounts = LoadCounts(entry) - LoadCounts(below);
    return (belowCounts >> 32) != 0 && entry == NextAfter(below + static_cast<uint32_t>(belowCounts));
}

uintptr_t StackAllocator::LinkTo(const char* entry) const
{
    return entry == nullptr ? kLinkFlag : Address(entry) | (PlainToFree(entry) ? 0 : kLinkFlag);
}

void StackAllocator::SyncEnd(char* blockTop, uint64_t counts)
{
    char* next;
    uintptr_t link = kLinkFlag;
    if (m_HeapTop != nullptr || m_Block == nullptr)
        next = m_HeapNext;
    else if (blockTop == nullptr)
        next = m_Block + kHeaderSize;
    else
    {
        next = NextAfter(blockTop + static_cast<uint32_t>(counts - LoadCounts(blockTop)));
        link = LinkTo(blockTop);
    }
    StoreLink(next, link);
    StoreCounts(next, counts);
    StoreNext(next);
}

uint64_t StackAllocator::ReadBlockCounts() const
{
    // On the owning thread this is the word below m_Next. Elsewhere the owner may move m_Next
    // meanwhile: the read is retried until m_Next held still around it and the counts fit below
    // it, so it gives the counts of one moment.
    uint64_t counts = 0;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        char* next = __atomic_load_n(&m_Next, __ATOMIC_ACQUIRE);
        counts = LoadCounts(next);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        const bool held = __atomic_load_n(&m_Next, __ATOMIC_RELAXED) == next;
        const uint64_t room = m_Block != nullptr ? Address(next) - Address(m_Block) : 0;
        if (held && (counts & 0xFFFFFFFFu) + (counts >> 32) * kHeaderSize <= room)
            return counts;
    }
    return counts;
}

void StackAllocator::CountHeap(int64_t bytes, int64_t blocks)
{
    StoreCount(m_HeapBytes, LoadCount(m_HeapBytes) + static_cast<size_t>(bytes));
    StoreCount(m_HeapBlocks, LoadCount(m_HeapBlocks) + static_cast<size_t>(blocks));
}

void StackAllocator::NoteUsage()
{
    const size_t used = GetUsedBytes();
    if (used > m_PeakBytes)
        m_PeakBytes = used;
    m_PeakBlockBytes = static_cast<uint32_t>(std::min<size_t>(m_PeakBytes, 0xFFFFFFFFu));
}

size_t StackAllocator::GetAllocationCount() const
{
    return static_cast<size_t>(ReadBlockCounts() >> 32) + LoadCount(m_HeapBlocks);
}

size_t StackAllocator::GetUsedBytes() const
{
    return static_cast<size_t>(ReadBlockCounts() & 0xFFFFFFFFu) + LoadCount(m_HeapBytes);
}

size_t StackAllocator::GetUsedBytesWithOverhead() const
{
    return GetUsedBytes() + GetAllocationCount() * kHeaderSize;
}

bool StackAllocator::Find(const void* p, EntryInfo& info) const
{
    // Allocations in the block lie in rising address order, all below the heap ones; so the walk
    // can stop at the first block entry below p, or at the first block entry at all for a heap p.
    const bool pInBlock = InBlock(p);
    uint64_t above = BlockCounts();
    char* upper = nullptr;
    char* upperLinkHolder = nullptr;
    char* holder = m_HeapTop == nullptr ? LoadNext() : nullptr; // holds the link to `entry`
    for (char* entry = Top(); entry != nullptr; entry = Below(entry))
    {
        const bool entryInBlock = InBlock(entry);
        if (entryInBlock && (!pInBlock || Address(entry) < Address(p)))
            return false;
        if (entry == p)
        {
            info.entry = entry;
            if (entryInBlock)
            {
                const uint64_t own = above - LoadCounts(entry);
                info.live = (own >> 32) != 0;
                info.size = static_cast<uint32_t>(own);
            }
            else
            {
                info.live = (HeapHeaderOf(entry)->sizeAndFreed & kFreedBit) == 0;
                info.size = HeapHeaderOf(entry)->sizeAndFreed >> 1;
            }
            info.upper = upper;
            info.upperLinkHolder = upperLinkHolder;
            return true;
        }
        if (entryInBlock)
            above = LoadCounts(entry);
        upper = entry;
        upperLinkHolder = holder;
        holder = entryInBlock ? entry : nullptr;
    }
    return false;
}

void StackAllocator::AdjustCountsAbove(const void* p, uint64_t delta)
{
    for (char* entry = Top(); entry != nullptr && entry != p; entry = Below(entry))
    {
        if (InBlock(entry))
            StoreCounts(entry, LoadCounts(entry) + delta);
    }
    char* next = LoadNext();
    StoreCounts(next, LoadCounts(next) + delta);
}

void StackAllocator::RefreshLinkTo(const EntryInfo& info)
{
    if (info.upper == nullptr || info.upperLinkHolder == nullptr || !InBlock(info.upper))
        return; // a heap allocation's free is never inline; the slot is rewritten as they go
    StoreLink(info.upperLinkHolder, LinkTo(info.upper));
}

size_t StackAllocator::GetBlockSize(const void* p) const
{
    if (p == nullptr)
        return 0;
    if (!InBlock(p))
        return HeapHeaderOf(p)->sizeAndFreed >> 1;
    EntryInfo info;
    return Find(p, info) ? info.size : 0;
}

void* StackAllocator::Allocate(size_t size, int align)
{
    if (size > kMaxAllocationSize)
        return nullptr;
    const size_t alignment = static_cast<size_t>(std::max(align, 16));
    const size_t headerArea = RoundUp(kHeaderSize, alignment);
    const size_t regionSize = RoundUp(size + headerArea, alignment);

    uint64_t counts = BlockCounts();
    char* top = Top();
    char* region = nullptr;
    // Once the top lives on the heap every later allocation goes there too; testing the top
    // itself rather than where its end falls keeps a heap block that happens to end next to the
    // block from letting a new allocation land under live ones.
    if (m_Block != nullptr && (top == nullptr || InBlock(top)))
    {
        char* endOfTop = top == nullptr ? m_Block : top + static_cast<uint32_t>(counts - LoadCounts(top));
        const uintptr_t start = RoundUp(Address(endOfTop), alignment);
        const uintptr_t blockEnd = Address(m_Block) + m_BlockSize;
        if (InBlock(reinterpret_cast<const void*>(start)) && regionSize < blockEnd - start)
            region = reinterpret_cast<char*>(start);
    }
    if (region != nullptr)
    {
        char* user = region + headerArea;
        StoreLink(user, LinkTo(top));
        StoreCounts(user, counts);
        counts += kOneBlock | size;
        SyncEnd(user, counts);
        NoteUsage();
        return user;
    }

    region = static_cast<char*>(
        MallocWithLabel(regionSize, static_cast<int>(alignment), kMemTempOverflow, kAllocateOptionNone, "", 61));
    if (region == nullptr)
        return nullptr;
    char* user = region + headerArea;
    HeapHeader* header = HeapHeaderOf(user);
    header->previousTop = top;
    header->sizeAndFreed = static_cast<uint32_t>(size << 1);
    header->headerArea = static_cast<uint32_t>(headerArea);
    m_HeapTop = user;
    SyncEnd(nullptr, counts);
    CountHeap(static_cast<int64_t>(size), 1);
    NoteUsage();
    return user;
}

void StackAllocator::PopFrom(char* top)
{
    // The top is live: a heap top's counts were released by the caller, a block top's go with the
    // block's counts, which become those below it. Blocks freed out of order were released then.
    uint64_t counts = BlockCounts();
    char* entry = top;
    for (;;)
    {
        char* below;
        if (InBlock(entry))
        {
            below = Untag(LoadLink(entry));
            counts = LoadCounts(entry);
        }
        else
        {
            HeapHeader* header = HeapHeaderOf(entry);
            below = header->previousTop;
            m_HeapTop = below != nullptr && !InBlock(below) ? below : nullptr;
            FreeWithLabel(entry - header->headerArea, kMemTempOverflow);
        }
        entry = below;
        if (entry == nullptr)
            break;
        const bool freed = InBlock(entry) ? ((counts - LoadCounts(entry)) >> 32) == 0
                                          : (HeapHeaderOf(entry)->sizeAndFreed & kFreedBit) != 0;
        if (!freed)
            break;
    }
    SyncEnd(m_HeapTop == nullptr ? entry : nullptr, counts);
}

bool StackAllocator::FreeFlaggedTopOfBlock(void* p)
{
    // p is the block's top (the link to it is p with the flag). Under a block freed out of order
    // the inline free declines; otherwise the cursor goes back to the end of the one below.
    char* top = static_cast<char*>(p);
    char* below = Untag(LoadLink(top));
    if (below != nullptr && ((LoadCounts(top) - LoadCounts(below)) >> 32) == 0)
        return false;
    PopFrom(top);
    return true;
}

void StackAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    char* top = Top();
    if (p == top)
    {
        if (!InBlock(top))
            CountHeap(-static_cast<int64_t>(HeapHeaderOf(top)->sizeAndFreed >> 1), -1);
        // Blocks freed out of order while they were covered go as soon as they surface.
        PopFrom(top);
        return;
    }
    // A pointer that is not live (freed already, or never ours) has no header to trust.
    EntryInfo info;
    if (!Find(p, info) || !info.live)
    {
        ReportNotLive(p, m_Name, "Deallocate");
        return;
    }
    if (!InBlock(p))
    {
        HeapHeaderOf(p)->sizeAndFreed |= kFreedBit;
        CountHeap(-static_cast<int64_t>(info.size), -1);
        return;
    }
    // Marked by dropping it from every count above it: its own share becomes zero.
    AdjustCountsAbove(p, ~(kOneBlock | info.size) + 1);
    RefreshLinkTo(info);
}

void* StackAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size > kMaxAllocationSize)
        return nullptr;
    EntryInfo info;
    if (!Find(p, info) || !info.live)
    {
        ReportNotLive(p, m_Name, "Reallocate");
        return nullptr;
    }
    const size_t alignment = static_cast<size_t>(std::max(align, 16));
    const size_t oldSize = info.size;

    if (!InBlock(p))
        return ReallocateOverflow(p, size, static_cast<int>(alignment));

    const bool isTop = info.upper == nullptr;
    bool fits;
    if (isTop)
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
        // Modulo 2^64 the difference lands in the byte half alone: the bytes never drop below zero.
        AdjustCountsAbove(p, static_cast<uint64_t>(size) - oldSize);
        if (isTop)
            SyncEnd(static_cast<char*>(p), BlockCounts());
        else
            RefreshLinkTo(info);
        NoteUsage();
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
    HeapHeader* header = HeapHeaderOf(p);
    const size_t oldSize = header->sizeAndFreed >> 1;
    const size_t oldHeaderArea = header->headerArea;
    char* const previousTop = header->previousTop;

    // Find the allocation just above p first: heap blocks above a heap block are all that can
    // point at it, and if none does the chain is broken and p must not move.
    HeapHeader* above = nullptr;
    if (p != m_HeapTop)
    {
        for (char* entry = m_HeapTop;; entry = HeapHeaderOf(entry)->previousTop)
        {
            if (entry == nullptr || InBlock(entry))
            {
                ReportLogMessage("Allocation no found in temp allocation list", 0, __FILE__, kNotInListLine,
                                 kLogModeFatalError);
                return nullptr;
            }
            if (HeapHeaderOf(entry)->previousTop == p)
            {
                above = HeapHeaderOf(entry);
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
    HeapHeader* newHeader = HeapHeaderOf(user);
    newHeader->previousTop = previousTop;
    newHeader->sizeAndFreed = static_cast<uint32_t>(size << 1);
    newHeader->headerArea = static_cast<uint32_t>(headerArea);
    if (above != nullptr)
        above->previousTop = user;
    else
        m_HeapTop = user;
    CountHeap(static_cast<int64_t>(size) - static_cast<int64_t>(oldSize), 0);
    NoteUsage();
    return user;
}

bool StackAllocator::Contains(const void* p)
{
    char* top = Top();
    if (top == nullptr)
        return false;
    if (InBlock(p))
        return true;
    for (char* entry = top; entry != nullptr && !InBlock(entry); entry = HeapHeaderOf(entry)->previousTop)
    {
        if (entry == p)
            return true;
    }
    return false;
}
