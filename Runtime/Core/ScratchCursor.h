#pragma once
// ScratchCursor: the part of a thread's scratch stack (StackAllocator) that the inline TempAlloc
// path of MallocWithLabel and FreeWithLabel touches. The calling thread's cursor is one
// thread-local pointer away (a cursor that serves nothing while the thread has no stack), so a
// scratch block is a bump at the caller and freeing the top is its undoing. Everything else (a
// block that does not fit, an alignment above 16, a free below the top, a top whose removal needs
// more than moving the cursor back) is left to the out-of-line path.
//
// The 16 bytes directly below a block allocation's user pointer hold the link to the allocation
// below it and the counts (bytes in the low half, blocks in the high half) of the live block
// allocations below it. The 16 bytes below m_Next, where the next allocation's header goes, hold
// the same for the stack as it is: the link to the top and the block's counts. So:
// - an allocation writes those 16 bytes one allocation further up and moves m_Next there;
// - freeing the top moves m_Next back to it, and its header again says what is below;
// - a block's size is the difference of two neighbouring counts, and the counts of the block are
//   read from m_Next, not kept on every step.
// A link has bit 0 set when the allocation it points at cannot be freed by moving the cursor back
// (it does not start where the one below it ends, or the one below it was freed out of order);
// the bottom link is that bit alone. Allocations on the overflow heap have headers of their own
// (see StackAllocator.cpp).
//
// Kept free of includes beyond the integer types: MemoryManager.h, which every engine file
// includes, includes this one.

#include <cstddef>
#include <cstdint>

class ScratchCursor
{
public:
    static constexpr size_t kHeaderSize = 16;
    // The overflow heap's header keeps size << 1 in 32 bits.
    static constexpr size_t kMaxAllocationSize = 0x7FFFFFFFu;
    // The block's byte and block counts share one word (bytes in the low half), so the block is
    // below 4 GiB.
    static constexpr size_t kMaxBlockSize = 0xFFFFFFFFu;

    constexpr ScratchCursor() = default;
    // A cursor on a slot that nothing ever matches (see g_NoScratchCursor).
    constexpr explicit ScratchCursor(char* next) : m_Next(next) {}

    // The calling thread's inline path: AllocateInline and FreeInline on its cursor (alignments 0
    // to 16 only); null / false when the out-of-line path must serve the request.
    static void* AllocateOnThisThread(size_t size, int align);
    static bool FreeOnThisThread(void* p);

    // A block of `size` bytes at 16-byte alignment in the stack's block, or null when it does not
    // fit there (or the top lives on the heap, or the stack no longer serves inline).
    void* AllocateInline(size_t size)
    {
        char* user = LoadNext();
        if (user == nullptr)
            __builtin_unreachable(); // m_Next always names a slot; callers need not test the result
        // The region (header and data) runs from user - 16 to user + size rounded up to 16; the
        // next header follows it.
        const uintptr_t next = (reinterpret_cast<uintptr_t>(user) + size + 31) & ~static_cast<uintptr_t>(15);
        if (__builtin_expect(size > kMaxAllocationSize || next > __atomic_load_n(&m_Limit, __ATOMIC_RELAXED), 0))
            return nullptr;
        const uint64_t counts = LoadCounts(user) + (kOneBlock | size);
        char* const nextUser = reinterpret_cast<char*>(next);
        StoreLink(nextUser, reinterpret_cast<uintptr_t>(user));
        StoreCounts(nextUser, counts);
        StoreNext(nextUser);
        if (__builtin_expect(static_cast<uint32_t>(counts) > m_PeakBlockBytes, 0))
            RaisePeak(static_cast<uint32_t>(counts));
        return user;
    }

    // Frees p when it is the top of the block; false, touching nothing, when the out-of-line path
    // has to do it (not the top, on the heap, or under it a block freed out of order).
    bool FreeInline(void* p)
    {
        // The store takes a copy of p the compiler cannot tell equal to the link: the link was
        // loaded through m_Next, and storing it would chain every free to the one before.
        char* top = static_cast<char*>(p);
        __asm__("" : "+r"(top));
        const uintptr_t link = LoadLink(LoadNext());
        if (__builtin_expect(link != reinterpret_cast<uintptr_t>(p), 0))
            return (link ^ reinterpret_cast<uintptr_t>(p)) == kLinkFlag && FreeFlaggedTop(p);
        StoreNext(top);
        return true;
    }

protected:
    static constexpr uint64_t kOneBlock = uint64_t(1) << 32;
    static constexpr uintptr_t kLinkFlag = 1;

    // The words below a block allocation (or below m_Next). Written by the owning thread only;
    // relaxed atomics (plain moves) because statistics read the counts from any thread.
    static uintptr_t LoadLink(const char* user)
    {
        return __atomic_load_n(reinterpret_cast<const uintptr_t*>(user - 16), __ATOMIC_RELAXED);
    }
    static void StoreLink(char* user, uintptr_t link)
    {
        __atomic_store_n(reinterpret_cast<uintptr_t*>(user - 16), link, __ATOMIC_RELAXED);
    }
    static uint64_t LoadCounts(const char* user)
    {
        return __atomic_load_n(reinterpret_cast<const uint64_t*>(user - 8), __ATOMIC_RELAXED);
    }
    static void StoreCounts(char* user, uint64_t counts)
    {
        __atomic_store_n(reinterpret_cast<uint64_t*>(user - 8), counts, __ATOMIC_RELAXED);
    }
    char* LoadNext() const { return __atomic_load_n(&m_Next, __ATOMIC_RELAXED); }
    // Release: a thread that reads m_Next then finds the counts written below it.
    void StoreNext(char* next) { __atomic_store_n(&m_Next, next, __ATOMIC_RELEASE); }

    // The out-of-line end of FreeInline for a top whose link is flagged (StackAllocator.cpp).
    bool FreeFlaggedTop(void* p);
    void RaisePeak(uint32_t blockBytes)
    {
        m_PeakBlockBytes = blockBytes;
        if (blockBytes > m_PeakBytes)
            m_PeakBytes = blockBytes;
    }

    // The user pointer the next allocation in the block gets, 16 bytes above the end of the top
    // rounded up to 16 (the block's start when it is empty; a slot past the block while the top
    // lives on the heap, so that nothing more fits inline and nothing is freed inline).
    char* m_Next = nullptr;
    // The highest m_Next an inline allocation may leave; 0 when the stack does not serve inline.
    uintptr_t m_Limit = 0;
    // The peak of the used bytes; m_PeakBlockBytes is the same below 4 GiB, for the inline test.
    uint32_t m_PeakBlockBytes = 0;
    size_t m_PeakBytes = 0;
};

// The cursor of a thread without a stack: nothing fits, nothing matches.
extern constinit ScratchCursor g_NoScratchCursor;
// The calling thread's cursor (set by the per-thread front as a stack is bound and released).
extern thread_local constinit ScratchCursor* t_ScratchCursor;

inline void* ScratchCursor::AllocateOnThisThread(size_t size, int align)
{
    if (static_cast<unsigned>(align) > 16u)
        return nullptr;
    return t_ScratchCursor->AllocateInline(size);
}

inline bool ScratchCursor::FreeOnThisThread(void* p)
{
    return t_ScratchCursor->FreeInline(p);
}
