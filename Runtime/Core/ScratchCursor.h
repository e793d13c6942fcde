#pragma once
// ScratchCursor: the part of a thread's scratch stack (StackAllocator) that the inline TempAlloc
// path of MallocWithLabel and FreeWithLabel touches: the top allocation, the user pointer the next
// one gets, the end of the block, and the block's live byte and block counts (one word). The
// calling thread's cursor is one thread-local pointer away, so a scratch block is a bump at the
// caller, and freeing the top is its undoing; everything else (a block that does not fit, an
// alignment above 16, a free below the top, a thread without a stack) is left to the out-of-line
// path. Each step stores as little as it can: the bump is one loop-carried pointer and one count
// word, the header's size and area words go in one store.
//
// Each allocation has a header of 16 bytes directly below its user pointer: the previous top,
// size << 1 with bit 0 set when the allocation was freed out of order, and the header area's
// length (the distance from the start of its region to the user pointer).
//
// Kept free of includes beyond the integer types: MemoryManager.h, which every engine file
// includes, includes this one.

#include <cstddef>
#include <cstdint>

class ScratchCursor
{
public:
    static constexpr size_t kHeaderSize = 16;
    // The size word keeps size << 1 in 32 bits.
    static constexpr size_t kMaxAllocationSize = 0x7FFFFFFFu;
    // The block's byte and block counts share one word (bytes in the low half), so the block is
    // below 4 GiB.
    static constexpr size_t kMaxBlockSize = 0xFFFFFFFFu;

    // The calling thread's cursor while the memory manager routes TempAlloc to the threads'
    // stacks and this thread has one; null otherwise.
    static ScratchCursor* Current();
    // The calling thread's inline path: AllocateInline and FreeInline on its cursor (alignments 0
    // to 16 only); null / false when the out-of-line path must serve the request.
    static void* AllocateOnThisThread(size_t size, int align);
    static bool FreeOnThisThread(void* p);

    // A block of `size` bytes at 16-byte alignment in the stack's block, or null when it does not
    // fit there (or the top lives on the heap, after which nothing fits until it is freed).
    void* AllocateInline(size_t size)
    {
        char* user = m_Next;
        const size_t rounded = (size + 15) & ~static_cast<size_t>(15);
        // The region (header and data) runs from user - 16 to user + rounded, and must end
        // before the block does.
        if (__builtin_expect(size > kMaxAllocationSize ||
                                 reinterpret_cast<uintptr_t>(user) + rounded >= m_BlockEndAddress,
                             0))
            return nullptr;
        WriteHeader(user, m_Top, static_cast<uint32_t>(size << 1), static_cast<uint32_t>(kHeaderSize));
        m_Top = user;
        m_Next = user + rounded + kHeaderSize;
        const uint64_t counts = LoadCounts() + kOneBlock + size;
        StoreCounts(counts);
        if (__builtin_expect(static_cast<uint32_t>(counts) > m_PeakBytes, 0))
            m_PeakBytes = static_cast<uint32_t>(counts);
        return user;
    }

    // Frees p when it is the top and lies in the block, and nothing freed out of order surfaces
    // under it; false, touching nothing, otherwise (the out-of-line path then does it).
    bool FreeInline(void* p)
    {
        if (__builtin_expect(p != m_Top || p == nullptr ||
                                 reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(m_Block) >= m_BlockSize,
                             0))
            return false;
        const Header* header = HeaderOf(p);
        char* below = header->previousTop;
        // Entries in the block only ever have entries in the block (or nothing) below them.
        uint32_t belowWord = 0;
        if (below != nullptr)
        {
            belowWord = HeaderOf(below)->sizeAndFreed;
            if (__builtin_expect((belowWord & 1u) != 0, 0))
                return false;
        }
        StoreCounts(LoadCounts() - kOneBlock - (header->sizeAndFreed >> 1));
        m_Top = below;
        m_Next = NextAfter(below != nullptr ? below + (belowWord >> 1) : m_Block);
        return true;
    }

protected:
    // The 16 bytes directly below every user pointer. The region of an allocation (its header
    // area and data) starts headerArea bytes below the user pointer, inside the block or on the
    // heap.
    struct Header
    {
        char* previousTop;
        uint32_t sizeAndFreed; // size << 1, bit 0 set once freed out of order
        uint32_t headerArea;
    };
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(p)) - kHeaderSize);
    }
    // The size word and the header area go in one store.
    static void WriteHeader(char* user, char* previousTop, uint32_t sizeAndFreed, uint32_t headerArea)
    {
        Header* header = HeaderOf(user);
        header->previousTop = previousTop;
        const uint64_t words = static_cast<uint64_t>(sizeAndFreed) | (static_cast<uint64_t>(headerArea) << 32);
        __builtin_memcpy(&header->sizeAndFreed, &words, sizeof(words));
    }
    // The user pointer of an allocation right after one that ends at `end` (16-byte alignment).
    static char* NextAfter(char* end)
    {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(end) + 15) & ~static_cast<uintptr_t>(15)) +
               kHeaderSize;
    }

    // The counts of the allocations in the block, one word: blocks in the high half, bytes in the
    // low one (both stay below 2^32 in a block below 4 GiB). Written by the owning thread only
    // (relaxed stores, plain moves) and read by any thread that sums the stacks for statistics.
    static constexpr uint64_t kOneBlock = uint64_t(1) << 32;
    uint64_t LoadCounts() const { return __atomic_load_n(&m_BlockCounts, __ATOMIC_RELAXED); }
    void StoreCounts(uint64_t counts) { __atomic_store_n(&m_BlockCounts, counts, __ATOMIC_RELAXED); }

    // The user pointer the next allocation in the block gets: 16 bytes above the end of the top
    // allocation rounded up to 16 (the block's start when the stack is empty; the block's end
    // while the top is on the heap, so that nothing more fits inline).
    char* m_Next = nullptr;
    uintptr_t m_BlockEndAddress = 0;
    // Not next to m_Next: the compiler would join the two stores into one 16-byte store, which
    // the next allocation's 8-byte loads of either cannot be forwarded from.
    char* m_Top = nullptr;
    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    uint64_t m_BlockCounts = 0;
    size_t m_PeakBytes = 0;
};

// The calling thread's stack (set by the per-thread front as a stack is bound and released), and
// whether the memory manager routes TempAlloc to the stacks at all (false before its set-up and
// after the main thread's clean-up, when threads that still run keep their stacks unused).
extern thread_local constinit ScratchCursor* t_ScratchCursor;
extern constinit bool g_ScratchCursorsRouted;

inline ScratchCursor* ScratchCursor::Current()
{
    ScratchCursor* cursor = t_ScratchCursor;
    if (__builtin_expect(cursor == nullptr || !__atomic_load_n(&g_ScratchCursorsRouted, __ATOMIC_RELAXED), 0))
        return nullptr;
    return cursor;
}

inline void* ScratchCursor::AllocateOnThisThread(size_t size, int align)
{
    ScratchCursor* cursor = Current();
    if (cursor == nullptr || static_cast<unsigned>(align) > 16u)
        return nullptr;
    return cursor->AllocateInline(size);
}

inline bool ScratchCursor::FreeOnThisThread(void* p)
{
    ScratchCursor* cursor = Current();
    return cursor != nullptr && cursor->FreeInline(p);
}
