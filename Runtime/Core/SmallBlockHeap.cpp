#include "Runtime/Core/SmallBlockHeap.h"

#include <new>
#include <pthread.h>
#include <sys/mman.h>

#include "Runtime/Core/LowLevelAllocator.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

thread_local constinit SmallBlockHeap::Cache* t_SmallBlockCaches[SmallBlockHeap::kMaxHeaps] = {};
thread_local constinit SmallBlockHeap::Cache* t_SmallBlockShortcuts[SmallBlockHeap::kShortcutCount] = {};

namespace
{
// Clears the shortcuts to a cache that is about to be freed.
void ForgetShortcuts(const SmallBlockHeap::Cache* cache)
{
    for (SmallBlockHeap::Cache*& shortcut : t_SmallBlockShortcuts)
        if (shortcut == cache)
            shortcut = nullptr;
}

// 0: this thread has no caches yet; 1: it has (its end releases them); 2: they were released at
// its end, and what it still allocates is served elsewhere.
thread_local constinit int t_CacheState = 0;

pthread_key_t s_ThreadEndKey;
pthread_once_t s_ThreadEndKeyOnce = PTHREAD_ONCE_INIT;

// The live heaps by slot, so that a thread that ends gives its pages back only to a heap that
// still exists. Built on first use and never destroyed: threads end during static destruction.
struct Registry
{
    Mutex mutex;
    SmallBlockHeap* heaps[SmallBlockHeap::kMaxHeaps] = {};
    uint64_t ids[SmallBlockHeap::kMaxHeaps] = {};
    uint64_t nextId = 1;
};

Registry& GetRegistry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}

constexpr size_t RoundUp(size_t value, size_t align) { return (value + align - 1) & ~(align - 1); }
} // namespace

struct SmallBlockHeapAccess
{
    static void Detach(SmallBlockHeap& heap, SmallBlockHeap::Cache* cache) { heap.Detach(cache); }
};

SmallBlockHeap::SmallBlockHeap(const std::atomic<int64_t>* otherUsed, size_t regionSize) : m_OtherUsed(otherUsed)
{
    regionSize = RoundUp(regionSize, kPageSize);
    if (regionSize == 0)
        return;
    // Address space only: pages are committed as they are touched, and never swapped out for
    // want of reservation.
    void* mapping = mmap(nullptr, regionSize + kPageSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return; // every request then goes to the owning allocator's other path
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    bool found = false;
    for (int slot = 0; slot < kMaxHeaps; ++slot)
    {
        if (registry.heaps[slot] == nullptr)
        {
            found = true;
            m_Slot = slot;
            m_Id = registry.nextId++;
            registry.heaps[slot] = this;
            registry.ids[slot] = m_Id;
            break;
        }
    }
    if (!found)
    {
        munmap(mapping, regionSize + kPageSize);
        return;
    }
    m_Mapping = mapping;
    m_MappedSize = regionSize + kPageSize;
    m_Base = RoundUp(reinterpret_cast<uintptr_t>(mapping), kPageSize);
    m_RegionSize = regionSize;
    m_NextPage = m_Base;
#if defined(__SANITIZE_ADDRESS__)
    // The leak check looks for pointers in the blocks of this range too.
    __lsan_register_root_region(reinterpret_cast<void*>(m_Base), m_RegionSize);
#endif
}

SmallBlockHeap::~SmallBlockHeap()
{
    if (m_Id == 0)
        return;
    {
        Registry& registry = GetRegistry();
        Mutex::AutoLock lock(registry.mutex);
        registry.heaps[m_Slot] = nullptr;
        registry.ids[m_Slot] = 0;
    }
    // The caches of threads still running stay with their threads, which see the heap's id gone
    // and drop them without touching its pages. Blocks still live keep their memory: the range is
    // released only when nothing in it is in use (a heap torn down at the end of the process
    // leaves its blocks to whoever still holds them).
    const bool inUse = GetTotals().blocks != 0;
    if (inUse)
        return;
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(reinterpret_cast<void*>(m_Base), m_RegionSize);
#endif
    munmap(m_Mapping, m_MappedSize);
}

void SmallBlockHeap::ReleaseThreadCaches(void*)
{
    Registry& registry = GetRegistry();
    for (int slot = 0; slot < kMaxHeaps; ++slot)
    {
        Cache* cache = t_SmallBlockCaches[slot];
        if (cache == nullptr)
            continue;
        {
            Mutex::AutoLock lock(registry.mutex);
            if (registry.heaps[slot] != nullptr && registry.ids[slot] == cache->heapId)
                SmallBlockHeapAccess::Detach(*registry.heaps[slot], cache);
        }
        t_SmallBlockCaches[slot] = nullptr;
        ForgetShortcuts(cache);
        LowLevelAllocator::Free(cache);
    }
    t_CacheState = 2;
}

SmallBlockHeap::Cache* SmallBlockHeap::AttachCache() const
{
    if (t_CacheState == 2 || m_Id == 0)
        return nullptr;
    Cache*& slot = t_SmallBlockCaches[m_Slot];
    if (slot != nullptr)
    {
        // Left by a heap that was destroyed: nothing but the shortcuts refers to it.
        ForgetShortcuts(slot);
        LowLevelAllocator::Free(slot);
        slot = nullptr;
    }
    if (t_CacheState == 0)
    {
        pthread_once(&s_ThreadEndKeyOnce, [] { pthread_key_create(&s_ThreadEndKey, &ReleaseThreadCaches); });
        // Any non-null value: the destructor runs at the thread's end.
        pthread_setspecific(s_ThreadEndKey, &t_CacheState);
        t_CacheState = 1;
    }
    // Straight from the platform: the caches must never allocate through the memory manager.
    auto* cache = static_cast<Cache*>(LowLevelAllocator::Calloc(1, sizeof(Cache)));
    if (cache == nullptr)
        return nullptr;
    cache->heapId = m_Id;
    cache->heap = this;
    {
        Mutex::AutoLock lock(m_Mutex);
        cache->nextInHeap = m_Caches;
        if (m_Caches != nullptr)
            m_Caches->previousInHeap = cache;
        m_Caches = cache;
    }
    slot = cache;
    return cache;
}

void SmallBlockHeap::Detach(Cache* cache) const
{
    Mutex::AutoLock lock(m_Mutex);
    for (int sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
    {
        for (Page* page = cache->pages[sizeClass]; page != nullptr;)
        {
            Page* next = page->next;
            DrainRemote(page);
            page->owner.store(nullptr, std::memory_order_release);
            if (page->used == 0)
            {
                page->next = m_EmptyPages;
                m_EmptyPages = page;
            }
            else
            {
                page->next = m_Abandoned[sizeClass];
                m_Abandoned[sizeClass] = page;
            }
            page = next;
        }
    }
    m_DetachedBytes += cache->bytes.load(std::memory_order_relaxed);
    m_DetachedBlocks += cache->blocks.load(std::memory_order_relaxed);
    if (cache->previousInHeap != nullptr)
        cache->previousInHeap->nextInHeap = cache->nextInHeap;
    else
        m_Caches = cache->nextInHeap;
    if (cache->nextInHeap != nullptr)
        cache->nextInHeap->previousInHeap = cache->previousInHeap;
}

void SmallBlockHeap::DrainRemote(Page* page)
{
    void* list = page->remoteFree.exchange(nullptr, std::memory_order_acquire);
    while (list != nullptr)
    {
        void* next = *static_cast<void**>(list);
        *static_cast<void**>(list) = page->localFree;
        page->localFree = list;
        --page->used;
        list = next;
    }
}

SmallBlockHeap::Page* SmallBlockHeap::TakePage(Cache* cache, int sizeClass) const
{
    Mutex::AutoLock lock(m_Mutex);
    // A page of the class that an ended thread left, with its frees since.
    while (Page* page = m_Abandoned[sizeClass])
    {
        m_Abandoned[sizeClass] = page->next;
        page->owner.store(cache, std::memory_order_relaxed);
        DrainRemote(page);
        page->next = cache->pages[sizeClass];
        cache->pages[sizeClass] = page;
        if (page->localFree != nullptr)
            return page;
    }
    Page* page = m_EmptyPages;
    if (page != nullptr)
    {
        m_EmptyPages = page->next;
        // Emptied pages hold no live block: their size words are all zero already.
    }
    else
    {
        if (m_RegionSize - (m_NextPage - m_Base) < kPageSize)
            return nullptr;
        page = new (reinterpret_cast<void*>(m_NextPage)) Page();
        m_NextPage += kPageSize;
    }
    const uint32_t blockSize = kClassSizes[sizeClass];
    const size_t slotCount = (kPageSize - sizeof(Page) - 16) / (blockSize + sizeof(uint16_t));
    page->remoteFree.store(nullptr, std::memory_order_relaxed);
    page->owner.store(cache, std::memory_order_relaxed);
    page->used = 0;
    page->slotCount = static_cast<uint32_t>(slotCount);
    page->blockSize = blockSize;
    page->divMagic = static_cast<uint32_t>(((uint64_t(1) << 32) + blockSize - 1) / blockSize);
    page->sizeClass = sizeClass;
    page->data = reinterpret_cast<char*>(page) + RoundUp(sizeof(Page) + slotCount * sizeof(uint16_t), 16);
    // The free list runs in address order.
    void* list = nullptr;
    for (size_t i = slotCount; i-- > 0;)
    {
        void* block = page->data + i * blockSize;
        *static_cast<void**>(block) = list;
        list = block;
    }
    page->localFree = list;
    page->next = cache->pages[sizeClass];
    cache->pages[sizeClass] = page;
    return page;
}

SmallBlockHeap::Page* SmallBlockHeap::Refill(Cache* cache, int sizeClass) const
{
    Page* current = cache->current[sizeClass];
    if (current != nullptr)
    {
        DrainRemote(current);
        if (current->localFree != nullptr)
            return current;
    }
    for (Page* page = cache->pages[sizeClass]; page != nullptr; page = page->next)
    {
        if (page->localFree == nullptr && page->remoteFree.load(std::memory_order_relaxed) == nullptr)
            continue;
        DrainRemote(page);
        cache->current[sizeClass] = page;
        return page;
    }
    Page* page = TakePage(cache, sizeClass);
    if (page != nullptr)
        cache->current[sizeClass] = page;
    return page;
}

void* SmallBlockHeap::AllocateRefilling(Cache* cache, size_t size)
{
    const int sizeClass = ClassOf(size);
    Page* page = cache->current[sizeClass];
    if (page == nullptr || page->localFree == nullptr)
        page = Refill(cache, sizeClass);
    if (page == nullptr)
        return nullptr;
    void* p = PopAndCount(cache, page, size, cache->bytes.load(std::memory_order_relaxed) + static_cast<int64_t>(size));
    if (cache->bytes.load(std::memory_order_relaxed) > cache->localHigh)
        NoteNewHigh(cache);
    return p;
}

void* SmallBlockHeap::AllocateBinding(int shortcut, size_t size)
{
    Cache* cache = GetCache();
    if (cache == nullptr)
        return nullptr;
    t_SmallBlockShortcuts[shortcut] = cache;
    return AllocateRefilling(cache, size);
}

bool SmallBlockHeap::FreeElsewhere(void* p, size_t* outSize) const
{
    Page* page = reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
    const uint32_t blockSize = page->blockSize; // 0 for a page never carved
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(page->data);
    const uint32_t slot = static_cast<uint32_t>((static_cast<uint64_t>(offset) * page->divMagic) >> 32);
    if (blockSize == 0 || offset >= kPageSize || slot >= page->slotCount ||
        static_cast<uintptr_t>(slot) * blockSize != offset)
        return false;
    Cache* cache = t_SmallBlockCaches[m_Slot];
    if (cache != nullptr && cache->heapId == m_Id && page->owner.load(std::memory_order_relaxed) == cache)
        return FreeLocal(cache, p, outSize); // this thread's own page, reached without a shortcut
    // Another thread's page (or one the heap holds): claim the slot with one exchange, so that a
    // second free of it is seen, then hand the block to the page's owner.
    const uint16_t word = std::atomic_ref<uint16_t>(page->Sizes()[slot]).exchange(0, std::memory_order_relaxed);
    if (word == 0)
        return false;
    void* head = page->remoteFree.load(std::memory_order_relaxed);
    do
        *static_cast<void**>(p) = head;
    while (!page->remoteFree.compare_exchange_weak(head, p, std::memory_order_release, std::memory_order_relaxed));
    *outSize = word - 1u;
    {
        if (cache == nullptr || cache->heapId != m_Id)
            cache = AttachCache();
        if (cache != nullptr)
        {
            cache->bytes.store(cache->bytes.load(std::memory_order_relaxed) - (word - 1), std::memory_order_relaxed);
            cache->blocks.store(cache->blocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        }
        else
        {
            m_OrphanBytes.fetch_sub(word - 1, std::memory_order_relaxed);
            m_OrphanBlocks.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    return true;
}

void SmallBlockHeap::NoteNewHigh(Cache* cache) const
{
    cache->localHigh = cache->bytes.load(std::memory_order_relaxed);
    const Totals totals = GetTotals();
    int64_t total = totals.bytes;
    if (m_OtherUsed != nullptr)
        total += m_OtherUsed->load(std::memory_order_relaxed);
    if (total > 0)
        RaisePeak(static_cast<size_t>(total));
}

void SmallBlockHeap::RaisePeak(size_t total) const
{
    size_t peak = m_Peak.load(std::memory_order_relaxed);
    while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
}

SmallBlockHeap::Totals SmallBlockHeap::GetTotals() const
{
    Totals totals;
    Mutex::AutoLock lock(m_Mutex);
    totals.bytes = m_DetachedBytes + m_OrphanBytes.load(std::memory_order_relaxed);
    totals.blocks = m_DetachedBlocks + m_OrphanBlocks.load(std::memory_order_relaxed);
    for (const Cache* cache = m_Caches; cache != nullptr; cache = cache->nextInHeap)
    {
        totals.bytes += cache->bytes.load(std::memory_order_relaxed);
        totals.blocks += cache->blocks.load(std::memory_order_relaxed);
    }
    return totals;
}

size_t SmallBlockHeap::GetPeak() const
{
    const Totals totals = GetTotals();
    int64_t total = totals.bytes;
    if (m_OtherUsed != nullptr)
        total += m_OtherUsed->load(std::memory_order_relaxed);
    if (total > 0)
        RaisePeak(static_cast<size_t>(total));
    return m_Peak.load(std::memory_order_relaxed);
}

size_t SmallBlockHeap::GetCarvedBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_NextPage - m_Base;
}

bool SmallBlockHeap::Contains(const void* p) const
{
    if (!InRegion(p))
        return false;
    const Page* page = reinterpret_cast<const Page*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
    if (page->blockSize == 0)
        return false;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(page->data);
    if (offset >= kPageSize)
        return false;
    const uint32_t slot = static_cast<uint32_t>((static_cast<uint64_t>(offset) * page->divMagic) >> 32);
    if (slot >= page->slotCount || static_cast<uintptr_t>(slot) * page->blockSize != offset)
        return false;
    return std::atomic_ref<const uint16_t>(page->Sizes()[slot]).load(std::memory_order_relaxed) != 0;
}

size_t SmallBlockHeap::GetAskedSize(const void* p) const
{
    const Page* page = reinterpret_cast<const Page*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(page->data);
    const uint32_t slot = static_cast<uint32_t>((static_cast<uint64_t>(offset) * page->divMagic) >> 32);
    const uint16_t word = std::atomic_ref<const uint16_t>(page->Sizes()[slot]).load(std::memory_order_relaxed);
    return word != 0 ? word - 1u : 0;
}

void SmallBlockHeap::Resize(void* p, size_t size)
{
    Page* page = reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(page->data);
    const uint32_t slot = static_cast<uint32_t>((static_cast<uint64_t>(offset) * page->divMagic) >> 32);
    std::atomic_ref<uint16_t> sizeWord(page->Sizes()[slot]);
    const int64_t oldSize = static_cast<int64_t>(sizeWord.load(std::memory_order_relaxed)) - 1;
    sizeWord.store(static_cast<uint16_t>(size + 1), std::memory_order_relaxed);
    // Counted on this thread, as frees by other threads are.
    Cache* cache = GetCache();
    const int64_t delta = static_cast<int64_t>(size) - oldSize;
    if (cache == nullptr)
    {
        m_OrphanBytes.fetch_add(delta, std::memory_order_relaxed);
        return;
    }
    const int64_t bytes = cache->bytes.load(std::memory_order_relaxed) + delta;
    cache->bytes.store(bytes, std::memory_order_relaxed);
    if (bytes > cache->localHigh)
        NoteNewHigh(cache);
}
