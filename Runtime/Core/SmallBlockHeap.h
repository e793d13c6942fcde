#pragma once
// SmallBlockHeap: the heap allocators' blocks of up to 1,024 bytes at 16-byte alignment, in size
// classes carved from one reserved address range. Because the range is the heap's own, "is this
// one of our blocks" is a range check plus the slot's size word; a block's asked size lives in
// that word (its page's table, not a header), so 16-byte blocks pack without a gap.
//
// Pages of 64 KiB hold the slots of one class. Each page is owned by at most one thread's cache
// (one cache per thread and heap): the owner allocates from and frees into its pages with no lock
// and no locked instruction. A block freed by any other thread is pushed onto its page's remote
// list (one compare-and-swap) and handed back to the owner when it next runs out of free slots in
// that page, so the owner never waits for it. When a thread ends, its pages are given to the heap
// (empty ones for any class, others for the next thread that needs their class).
//
// Live bytes and blocks are counted per thread cache and summed on read; the peak is raised
// whenever a thread's own usage reaches a new high, and at every read.
//
// Internal to the heap allocators and the memory manager: include it from .cpp files only.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Mutex.h"

class SmallBlockHeap
{
public:
    static constexpr size_t kMaxSize = 1024;
    static constexpr size_t kPageSize = 64 * 1024;
    static constexpr int kClassCount = 20;
    static constexpr int kMaxHeaps = 64;
    static constexpr size_t kDefaultRegionSize = size_t(1) << 30;
    // The range the engine's allocators give their heaps. Under the address sanitizer it is 0
    // (the heap serves nothing): every block then comes from the platform heap, where the
    // sanitizer guards it, and a pointer held only in a small block would hide from its leak check.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t kAllocatorRegionSize = 0;
#else
    static constexpr size_t kAllocatorRegionSize = kDefaultRegionSize;
#endif
    static constexpr int kShortcutCount = 128;

    struct Cache;
    struct Page;

    // otherUsed, when set, is added to this heap's bytes for the peak: the live bytes of the
    // owning allocator's other blocks. A region size of 0 makes a heap that serves nothing.
    explicit SmallBlockHeap(const std::atomic<int64_t>* otherUsed, size_t regionSize = kDefaultRegionSize);
    ~SmallBlockHeap();
    SmallBlockHeap(const SmallBlockHeap&) = delete;
    SmallBlockHeap& operator=(const SmallBlockHeap&) = delete;

    static bool Serves(size_t size, int align) { return size <= kMaxSize && align <= 16; }
    static size_t ClassSizeOf(size_t size) { return kClassSizes[ClassOf(size)]; }

    bool InRegion(const void* p) const
    {
        return reinterpret_cast<uintptr_t>(p) - m_Base < m_RegionSize;
    }

    // A block of at least `size` bytes (size <= kMaxSize), or null when this thread cannot use the
    // heap (its caches are gone) or the range is used up: the caller then serves it elsewhere.
    inline void* Allocate(size_t size);
    // Frees p (InRegion(p) must hold) and gives its asked size; false, touching nothing, when p
    // is not a live block start of this heap (a double free or a pointer into the middle).
    inline bool Free(void* p, size_t* outSize);

    // The inline path through a shortcut (see t_SmallBlockShortcuts): AllocateFrom gives null
    // when the cache's current page of the class is used up, and AllocateBinding then serves it
    // (binding the shortcut to this thread's cache of this heap). FreeWith frees p (InRegion)
    // as Free does; candidate may be any cache or null.
    static inline void* AllocateFrom(Cache* cache, size_t size);
    void* AllocateBinding(int shortcut, size_t size);
    inline bool FreeWith(Cache* candidate, void* p, size_t* outSize);
    // FreeWith's inline part: false (touching nothing) unless candidate owns p's page and p is
    // live there; FreeWith then finishes it.
    static inline bool FreeLocal(Cache* candidate, void* p, size_t* outSize);
    uint64_t GetId() const { return m_Id; }
    // True when p is a live block start of this heap.
    bool Contains(const void* p) const;
    // The asked size and the class size of the live block p (InRegion and Contains hold).
    size_t GetAskedSize(const void* p) const;
    inline size_t GetClassSize(const void* p) const;
    // Gives the live block p a new asked size of its class (size <= GetClassSize(p)).
    void Resize(void* p, size_t size);

    struct Totals
    {
        int64_t bytes = 0;
        int64_t blocks = 0;
    };
    // Exact at the time of the call (every thread's counts summed).
    Totals GetTotals() const;
    // The highest value of (this heap's bytes + otherUsed) seen; raised to the present one.
    size_t GetPeak() const;
    // Raises the peak to `total` when it is higher.
    void RaisePeak(size_t total) const;
    // The pages carved from the range so far.
    size_t GetCarvedBytes() const;

private:
    static constexpr uint8_t kClassOfGranule[65] = {
        0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 12, 12, 13,
        13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17,
        17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 18, 19, 19, 19, 19, 19, 19, 19, 19};
    static constexpr uint16_t kClassSizes[kClassCount] = {16,  32,  48,  64,  80,  96,  112, 128, 160, 192,
                                                          224, 256, 320, 384, 448, 512, 640, 768, 896, 1024};
    static int ClassOf(size_t size) { return kClassOfGranule[(size + 15) >> 4]; }

    inline Cache* GetCache() const;
    Cache* AttachCache() const;
    void* AllocateRefilling(Cache* cache, size_t size);
    // Pops a block of the page's free list; bytes is the cache's byte count with it.
    static inline void* PopAndCount(Cache* cache, Page* page, size_t size, int64_t bytes);
    // Finds this cache a page of the class with a free slot; null when the range is used up.
    Page* Refill(Cache* cache, int sizeClass) const;
    bool FreeElsewhere(void* p, size_t* outSize) const;
    void NoteNewHigh(Cache* cache) const;
    Page* TakePage(Cache* cache, int sizeClass) const;
    static void DrainRemote(Page* page);
    static void ReleaseThreadCaches(void*);
    void Detach(Cache* cache) const;

    uintptr_t m_Base = 0;
    size_t m_RegionSize = 0;
    size_t m_MappedSize = 0;
    void* m_Mapping = nullptr;
    int m_Slot = 0;     // with m_Id 0 the heap is unusable: no cache ever matches it
    uint64_t m_Id = 0;
    const std::atomic<int64_t>* m_OtherUsed;

    mutable Mutex m_Mutex; // guards everything below
    mutable uintptr_t m_NextPage = 0;
    mutable Page* m_Abandoned[kClassCount] = {};
    mutable Page* m_EmptyPages = nullptr;
    mutable Cache* m_Caches = nullptr;
    mutable int64_t m_DetachedBytes = 0; // counts of caches of threads that ended
    mutable int64_t m_DetachedBlocks = 0;
    mutable std::atomic<int64_t> m_OrphanBytes {0}; // frees on threads without a cache
    mutable std::atomic<int64_t> m_OrphanBlocks {0};
    mutable std::atomic<size_t> m_Peak {0};

    friend struct SmallBlockHeapAccess;
};

struct SmallBlockHeap::Page
{
    std::atomic<void*> remoteFree; // blocks freed by other threads, pushed here
    std::atomic<Cache*> owner;     // null while the heap holds the page
    void* localFree;               // the owner's free list
    uint32_t used;                 // live slots as the owner knows them
    uint32_t slotCount;
    uint32_t blockSize;
    uint32_t divMagic; // slot = (offset * divMagic) >> 32, exact for offsets below 2^16
    int sizeClass;
    char* data;
    Page* next; // in the owner's list of its class, or one of the heap's lists
    uint16_t* Sizes() { return reinterpret_cast<uint16_t*>(this + 1); }
    const uint16_t* Sizes() const { return reinterpret_cast<const uint16_t*>(this + 1); }
};

struct SmallBlockHeap::Cache
{
    uint64_t heapId;
    const SmallBlockHeap* heap;
    Page* current[kClassCount];
    Page* pages[kClassCount];
    // Written by this thread only (relaxed stores), read by any thread summing them.
    std::atomic<int64_t> bytes;
    std::atomic<int64_t> blocks;
    int64_t localHigh;
    Cache* nextInHeap;
    Cache* previousInHeap;
};

// The calling thread's caches, one per heap slot.
extern thread_local constinit SmallBlockHeap::Cache* t_SmallBlockCaches[SmallBlockHeap::kMaxHeaps];
// Shortcuts to the calling thread's caches for a caller's own keys (the memory manager's labels),
// so that its path goes from the key to the cache in one thread-local load. A shortcut is valid
// while its cache's heapId is the id the caller expects; freed caches are never left in it.
extern thread_local constinit SmallBlockHeap::Cache* t_SmallBlockShortcuts[SmallBlockHeap::kShortcutCount];

__attribute__((always_inline)) inline SmallBlockHeap::Cache* SmallBlockHeap::GetCache() const
{
    Cache* cache = t_SmallBlockCaches[m_Slot];
    if (__builtin_expect(cache != nullptr && cache->heapId == m_Id, 1))
        return cache;
    return AttachCache();
}

__attribute__((always_inline)) inline void* SmallBlockHeap::PopAndCount(Cache* cache, Page* page, size_t size,
                                                                        int64_t bytes)
{
    void* p = page->localFree;
    page->localFree = *static_cast<void**>(p);
    ++page->used;
    const uint32_t slot = static_cast<uint32_t>(
        (static_cast<uint64_t>(static_cast<char*>(p) - page->data) * page->divMagic) >> 32);
    std::atomic_ref<uint16_t>(page->Sizes()[slot]).store(static_cast<uint16_t>(size + 1), std::memory_order_relaxed);
    cache->bytes.store(bytes, std::memory_order_relaxed);
    cache->blocks.store(cache->blocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return p;
}

__attribute__((always_inline)) inline void* SmallBlockHeap::AllocateFrom(Cache* cache, size_t size)
{
    Page* page = cache->current[ClassOf(size)];
    // One load of the byte count serves the peak's check and the count.
    const int64_t bytes = cache->bytes.load(std::memory_order_relaxed) + static_cast<int64_t>(size);
    // A new high of this thread's usage (the peak's check) is left to the full path too.
    if (__builtin_expect(page == nullptr || page->localFree == nullptr || bytes > cache->localHigh, 0))
        return nullptr;
    return PopAndCount(cache, page, size, bytes);
}

inline size_t SmallBlockHeap::GetClassSize(const void* p) const
{
    const Page* page = reinterpret_cast<const Page*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
    return page->blockSize;
}

__attribute__((always_inline)) inline void* SmallBlockHeap::Allocate(size_t size)
{
    Cache* cache = GetCache();
    if (__builtin_expect(cache == nullptr, 0))
        return nullptr;
    if (void* p = AllocateFrom(cache, size))
        return p;
    return AllocateRefilling(cache, size);
}

__attribute__((always_inline)) inline bool SmallBlockHeap::FreeLocal(Cache* candidate, void* p, size_t* outSize)
{
    Page* page = reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
    const uint32_t blockSize = page->blockSize; // 0 for a page never carved
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(page->data);
    const uint32_t slot = static_cast<uint32_t>((static_cast<uint64_t>(offset) * page->divMagic) >> 32);
    // A cache that owns the page is this thread's live cache of this heap.
    if (__builtin_expect(candidate == nullptr || page->owner.load(std::memory_order_relaxed) != candidate ||
                             blockSize == 0 || offset >= kPageSize || slot >= page->slotCount ||
                             static_cast<uintptr_t>(slot) * blockSize != offset,
                         0))
        return false;
    std::atomic_ref<uint16_t> sizeWord(page->Sizes()[slot]);
    const uint16_t word = sizeWord.load(std::memory_order_relaxed);
    if (__builtin_expect(word == 0, 0))
        return false;
    sizeWord.store(0, std::memory_order_relaxed);
    *static_cast<void**>(p) = page->localFree;
    page->localFree = p;
    --page->used;
    *outSize = word - 1u;
    candidate->bytes.store(candidate->bytes.load(std::memory_order_relaxed) - (word - 1), std::memory_order_relaxed);
    candidate->blocks.store(candidate->blocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return true;
}

inline bool SmallBlockHeap::FreeWith(Cache* candidate, void* p, size_t* outSize)
{
    if (FreeLocal(candidate, p, outSize))
        return true;
    return FreeElsewhere(p, outSize);
}

inline bool SmallBlockHeap::Free(void* p, size_t* outSize)
{
    return FreeWith(t_SmallBlockCaches[m_Slot], p, outSize);
}
