#include "Runtime/Core/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/DynamicHeapAllocator.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/IphoneNewLabelAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryOverview.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/OrvelDefaultAllocator.h"
#include "Runtime/Core/SmallBlockHeap.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Core/TLSAllocator.h"
#include "Runtime/Core/Thread.h"

using DefaultAllocator = OrvelDefaultAllocator<LowLevelAllocator>;
using FallbackAllocator = DynamicHeapAllocator<LowLevelAllocator>;
using ThreadTempAllocator = TLSAllocator<StackAllocator>;

namespace
{
// The out-of-memory report carries a fixed line.
constexpr long kOutOfMemoryLine = 909;

// The manager and the allocators it builds for itself live in one static arena: they exist from
// the first allocation of the process (long before any constructor of ours has run) to its end,
// and their memory is counted by no label.
template <class T>
struct ArenaSlot
{
    alignas(T) unsigned char bytes[sizeof(T)];
    T* get() { return reinterpret_cast<T*>(bytes); }
};

struct ManagerArena
{
    ArenaSlot<MemoryManager> manager;
    ArenaSlot<FallbackAllocator> fallback;
    ArenaSlot<ThreadTempAllocator> threadTemp;
    ArenaSlot<DefaultAllocator> defaultAllocator;
    ArenaSlot<IphoneNewLabelAllocator> newDelete;
    ArenaSlot<DefaultAllocator> gameObject;
    ArenaSlot<DefaultAllocator> gfx;
    ArenaSlot<DefaultAllocator> profiler;
};

ManagerArena s_Arena;
MemoryManager* s_Manager = nullptr;

// Set while this thread builds an out-of-memory report: running out again while reporting must
// not recurse.
thread_local bool t_InOutOfMemoryReport = false;

void DefaultOutOfMemoryHandler()
{
    // Callers that did not ask for null cannot cope with it: continuing would only move the crash
    // elsewhere. The report has been printed; end the process as a failed start-up does.
    fflush(stdout);
    fflush(stderr);
    _exit(1);
}

inline bool ServedByFallback(const BaseAllocator* allocator, const MemoryManager& manager)
{
    return allocator == manager.GetFallbackAllocator();
}

// Live bytes and blocks per label are counted per thread: every thread writes only its own block,
// so counting costs no locked instruction and no shared cache line on the allocation path. The
// totals are the sums over all blocks. A block is never freed: when its thread ends it is released
// with its counts (blocks freed later on other threads still subtract from those), and the next
// new thread adopts it.
struct LabelCounterBlock
{
    std::atomic<int64_t> bytes[kMemLabelCount];
    std::atomic<int64_t> blocks[kMemLabelCount];
    std::atomic<int64_t> allocations[kMemLabelCount]; // blocks handed out, never decreasing
    std::atomic<bool> inUse;
    LabelCounterBlock* next;
};

std::atomic<LabelCounterBlock*> s_LabelCounterBlocks {nullptr};
thread_local LabelCounterBlock* t_LabelCounters = nullptr;
pthread_key_t s_LabelCounterKey;
pthread_once_t s_LabelCounterKeyOnce = PTHREAD_ONCE_INIT;

void ReleaseLabelCounters(void* block)
{
    static_cast<LabelCounterBlock*>(block)->inUse.store(false, std::memory_order_release);
    t_LabelCounters = nullptr;
}

void CreateLabelCounterKey()
{
    pthread_key_create(&s_LabelCounterKey, ReleaseLabelCounters);
}

LabelCounterBlock* ClaimLabelCounters()
{
    LabelCounterBlock* block = s_LabelCounterBlocks.load(std::memory_order_acquire);
    for (; block != nullptr; block = block->next)
    {
        bool expected = false;
        if (!block->inUse.load(std::memory_order_relaxed) &&
            block->inUse.compare_exchange_strong(expected, true, std::memory_order_acquire))
            break;
    }
    if (block == nullptr)
    {
        // Zeroed memory straight from the platform: counting must never allocate through the manager.
        block = static_cast<LabelCounterBlock*>(LowLevelAllocator::Calloc(1, sizeof(LabelCounterBlock)));
        if (block == nullptr)
        {
            static LabelCounterBlock s_Shared; // out of memory: share one block (counts may race)
            return &s_Shared;
        }
        block->inUse.store(true, std::memory_order_relaxed);
        LabelCounterBlock* head = s_LabelCounterBlocks.load(std::memory_order_relaxed);
        do
            block->next = head;
        while (!s_LabelCounterBlocks.compare_exchange_weak(head, block, std::memory_order_release,
                                                           std::memory_order_relaxed));
    }
    pthread_once(&s_LabelCounterKeyOnce, CreateLabelCounterKey);
    pthread_setspecific(s_LabelCounterKey, block);
    t_LabelCounters = block;
    return block;
}
} // namespace

MemoryManager& GetMemoryManager()
{
    if (__builtin_expect(s_Manager == nullptr, 0))
        s_Manager = new (s_Arena.manager.get()) MemoryManager();
    return *s_Manager;
}

MemoryManager::MemoryManager()
{
    m_FallbackAllocator = new (s_Arena.fallback.get()) FallbackAllocator(kFallbackPoolSize, 0, true, "ALLOC_FALLBACK");
    for (BaseAllocator*& allocator : m_LabelAllocators)
        allocator = m_FallbackAllocator;
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

BaseAllocator* MemoryManager::GetThreadTempAllocator() const
{
    return m_ThreadTempAllocator;
}

void MemoryManager::InitializeDefaultAllocators()
{
    m_ThreadTempAllocator = new (s_Arena.threadTemp.get()) ThreadTempAllocator("ALLOC_TEMP_THREAD");
    m_ThreadTempStorage = m_ThreadTempAllocator;

    BaseAllocator* defaultAllocator = new (s_Arena.defaultAllocator.get()) DefaultAllocator("ALLOC_DEFAULT");
    m_Allocators[m_AllocatorCount++] = defaultAllocator;
    for (BaseAllocator*& allocator : m_LabelAllocators)
        allocator = defaultAllocator;

    m_LabelAllocators[kMemTempAlloc] = m_ThreadTempAllocator;
    m_LabelAllocators[kMemStaticString] = m_FallbackAllocator;

    BaseAllocator* newDelete = new (s_Arena.newDelete.get()) IphoneNewLabelAllocator("IOS new_delete");
    m_Allocators[m_AllocatorCount++] = newDelete;
    m_LabelAllocators[kMemNewDelete] = newDelete;

    BaseAllocator* gameObject = new (s_Arena.gameObject.get()) DefaultAllocator("ALLOC_GAMEOBJECT");
    m_Allocators[m_AllocatorCount++] = gameObject;
    m_LabelAllocators[kMemBaseObject] = gameObject;

    BaseAllocator* gfx = new (s_Arena.gfx.get()) DefaultAllocator("ALLOC_GFX");
    m_Allocators[m_AllocatorCount++] = gfx;
    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                              kMemBatchedGeometry, kMemTexture})
        m_LabelAllocators[label] = gfx;

    BaseAllocator* profiler = new (s_Arena.profiler.get()) DefaultAllocator("ALLOC_PROFILER");
    m_Allocators[m_AllocatorCount++] = profiler;
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelAllocators[label] = profiler;

    // Labels on a heap allocator take the inline small-block path.
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
    {
        BaseAllocator* allocator = m_LabelAllocators[label];
        if (allocator == defaultAllocator || allocator == gameObject || allocator == gfx || allocator == profiler)
        {
            m_LabelSmallHeaps[label] = static_cast<DefaultAllocator*>(allocator)->GetSmallBlockHeap();
            m_LabelSmallHeapIds[label] = m_LabelSmallHeaps[label]->GetId();
        }
        else if (allocator == newDelete)
        {
            m_LabelSmallHeaps[label] = static_cast<IphoneNewLabelAllocator*>(allocator)->GetSmallBlockHeap();
            m_LabelSmallHeapIds[label] = m_LabelSmallHeaps[label]->GetId();
            m_LabelCountsClassSize[label] = true;
        }
    }

    m_MainThreadInitialized = true;
    m_Ready = true;
}

BaseAllocator* MemoryManager::GetAllocator(MemoryLabel label) const
{
    if (IsBuiltinMemoryLabel(label))
        return m_LabelAllocators[label];
    // kMemLabelCount is no label at all; custom labels have no allocator in this engine.
    return nullptr;
}

__attribute__((always_inline)) inline void MemoryManager::CountAllocation(MemoryLabel label, int64_t bytes,
                                                                          int64_t blocks)
{
    if (!IsBuiltinMemoryLabel(label))
        return;
    LabelCounterBlock* counters = t_LabelCounters;
    if (__builtin_expect(counters == nullptr, 0))
        counters = ClaimLabelCounters();
    // Only this thread writes its block, so a plain load and store do (no locked instruction).
    counters->bytes[label].store(counters->bytes[label].load(std::memory_order_relaxed) + bytes,
                                 std::memory_order_relaxed);
    counters->blocks[label].store(counters->blocks[label].load(std::memory_order_relaxed) + blocks,
                                  std::memory_order_relaxed);
    if (blocks > 0)
        counters->allocations[label].store(counters->allocations[label].load(std::memory_order_relaxed) + blocks,
                                           std::memory_order_relaxed);
}

MemoryManager::LabelStats MemoryManager::GetLabelStats(MemoryLabel label) const
{
    LabelStats stats;
    if (!IsBuiltinMemoryLabel(label))
        return stats;
    if (label == kMemTempAlloc && m_ThreadTempStorage != nullptr)
    {
        // Scratch blocks on the threads' stacks are counted by the stacks; the label adds those
        // the heap served.
        stats.bytes += static_cast<int64_t>(m_ThreadTempStorage->GetUsedBytes());
        stats.blocks += static_cast<int64_t>(m_ThreadTempStorage->GetAllocationCount());
    }
    for (LabelCounterBlock* block = s_LabelCounterBlocks.load(std::memory_order_acquire); block != nullptr;
         block = block->next)
    {
        stats.bytes += block->bytes[label].load(std::memory_order_relaxed);
        stats.blocks += block->blocks[label].load(std::memory_order_relaxed);
        stats.allocations += block->allocations[label].load(std::memory_order_relaxed);
    }
    return stats;
}

// Small blocks of a label on a heap allocator: this thread's cache of its small-block heap, inline,
// with no call (no lock, no virtual call, no saved registers). Whatever is unusual (no cache yet, the
// page of the class used up, a new high of usage, a page of another thread) is left to the full
// path, which begins with the small-block heap again (AllocateSmall, DeallocateSmall). Alignments
// 0 to 16 all round to 16.
__attribute__((always_inline)) inline void* MemoryManager::TryAllocateSmall(size_t size, int align, MemoryLabel label)
{
    if (__builtin_expect(static_cast<uint32_t>(label) >= static_cast<uint32_t>(kMemLabelCount) ||
                             static_cast<uint32_t>(align) > 16u || size > SmallBlockHeap::kMaxSize,
                         0))
        return nullptr;
    SmallBlockHeap::Cache* cache = t_SmallBlockShortcuts[label];
    LabelCounterBlock* counters = t_LabelCounters;
    if (__builtin_expect(cache == nullptr || counters == nullptr || cache->heapId != m_LabelSmallHeapIds[label], 0))
        return nullptr;
    void* p = SmallBlockHeap::AllocateFrom(cache, size);
    if (p != nullptr)
    {
        const int64_t counted = static_cast<int64_t>(m_LabelCountsClassSize[label] ? SmallBlockHeap::ClassSizeOf(size) : size);
        counters->bytes[label].store(counters->bytes[label].load(std::memory_order_relaxed) + counted,
                                     std::memory_order_relaxed);
        counters->blocks[label].store(counters->blocks[label].load(std::memory_order_relaxed) + 1,
                                      std::memory_order_relaxed);
        counters->allocations[label].store(counters->allocations[label].load(std::memory_order_relaxed) + 1,
                                           std::memory_order_relaxed);
    }
    return p;
}

__attribute__((always_inline)) inline bool MemoryManager::TryDeallocateSmall(void* p, MemoryLabel label)
{
    if (__builtin_expect(static_cast<uint32_t>(label) >= static_cast<uint32_t>(kMemLabelCount), 0))
        return false;
    SmallBlockHeap* heap = m_LabelSmallHeaps[label];
    LabelCounterBlock* counters = t_LabelCounters;
    if (heap == nullptr || !heap->InRegion(p) || counters == nullptr)
        return false;
    const bool countsClassSize = m_LabelCountsClassSize[label];
    const size_t classSize = countsClassSize ? heap->GetClassSize(p) : 0;
    size_t size = 0;
    if (!SmallBlockHeap::FreeLocal(t_SmallBlockShortcuts[label], p, &size))
        return false;
    const int64_t counted = static_cast<int64_t>(countsClassSize ? classSize : size);
    counters->bytes[label].store(counters->bytes[label].load(std::memory_order_relaxed) - counted,
                                 std::memory_order_relaxed);
    counters->blocks[label].store(counters->blocks[label].load(std::memory_order_relaxed) - 1,
                                  std::memory_order_relaxed);
    return true;
}

void* MemoryManager::AllocateSmall(size_t size, int align, MemoryLabel label)
{
    if (static_cast<uint32_t>(label) >= static_cast<uint32_t>(kMemLabelCount) || static_cast<uint32_t>(align) > 16u ||
        size > SmallBlockHeap::kMaxSize)
        return nullptr;
    SmallBlockHeap* heap = m_LabelSmallHeaps[label];
    if (heap == nullptr)
        return nullptr;
    void* p = heap->AllocateBinding(label, size);
    if (p != nullptr)
        CountAllocation(label, static_cast<int64_t>(m_LabelCountsClassSize[label] ? SmallBlockHeap::ClassSizeOf(size) : size), 1);
    return p;
}

bool MemoryManager::DeallocateSmall(void* p, MemoryLabel label)
{
    if (static_cast<uint32_t>(label) >= static_cast<uint32_t>(kMemLabelCount))
        return false;
    SmallBlockHeap* heap = m_LabelSmallHeaps[label];
    if (heap == nullptr || !heap->InRegion(p))
        return false;
    // Read before the free: the page may be given to another class once its last block goes.
    const size_t classSize = m_LabelCountsClassSize[label] ? heap->GetClassSize(p) : 0;
    size_t size = 0;
    if (!heap->FreeWith(t_SmallBlockShortcuts[label], p, &size))
        return false; // not a live block (freed already): the owner search reports it
    CountAllocation(label, -static_cast<int64_t>(classSize != 0 ? classSize : size), -1);
    return true;
}

void* MemoryManager::AllocateRouted(size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    const MemoryLabel requestedLabel = label;
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator == nullptr)
    {
        // A label without an allocator is a caller's mistake; serving it keeps the program working.
        ReportFormattedMessage(file, line, kLogModeError, 0,
                               "Memory label %d has no allocator; the allocation is served under Default",
                               static_cast<int>(label));
        label = kMemDefault;
        allocator = m_LabelAllocators[kMemDefault];
    }
    void* p = allocator->Allocate(size, align);
    if (p != nullptr)
    {
        if (!ServedByFallback(allocator, *this))
            CountAllocation(label, static_cast<int64_t>(allocator->GetBlockSize(p)), 1);
        return p;
    }
    if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, align, requestedLabel, line, file);
    return nullptr;
}

namespace
{
bool RefuseAlignment(int align, MemoryLabel label, const char* file, int line)
{
    if (MemoryManager::IsServableAlignment(align))
        return false;
    // Named after the allocation's own file and line, as the out-of-memory report is.
    ReportFormattedMessage(file != nullptr ? file : __FILE__, file != nullptr ? line : __LINE__, kLogModeError, 0,
                           "Refusing an allocation with %d alignment (MemoryLabel: %s): alignments run from 0 to %d",
                           align, GetMemoryLabelName(label), MemoryManager::kMaxAlignment);
    return true;
}
} // namespace

void* MemoryManager::Allocate(size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    if (void* p = AllocateSmall(size, align, label))
        return p;
    if (RefuseAlignment(align, label, file, line))
        return nullptr;
    align = RoundAlignment(align);
    if (!m_Ready)
        return m_FallbackAllocator->Allocate(size, align);

    if (label == kMemTempAlloc)
    {
        // The scratch path goes straight to this thread's stack (no virtual calls): it is the one
        // the engine's per-frame work takes most.
        if (StackAllocator* stack = m_ThreadTempAllocator->GetCurrentAllocator())
        {
            // Counted by the stack itself: the label's numbers are the stacks' sums.
            if (void* p = stack->Allocate(size, align))
                return p;
        }
        // No scratch stack on this thread (or it could not serve): the heap takes it.
        BaseAllocator* allocator = m_LabelAllocators[kMemDefault];
        void* p = allocator->Allocate(size, align);
        if (p != nullptr)
        {
            CountAllocation(kMemTempAlloc, static_cast<int64_t>(allocator->GetBlockSize(p)), 1);
            return p;
        }
        if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            ReportOutOfMemory(size, align, kMemTempAlloc, line, file);
        return nullptr;
    }
    return AllocateRouted(size, align, label, options, file, line);
}

void* MemoryManager::Reallocate(void* p, size_t size, int align, MemoryLabel label, int options, const char* file,
                                int line)
{
    if (p == nullptr)
        return Allocate(size, align, label, options, file, line);

    // A refused alignment leaves the block as it was.
    if (RefuseAlignment(align, label, file, line))
        return nullptr;
    align = RoundAlignment(align);
    if (!m_Ready)
    {
        BaseAllocator* retired = m_FallbackAllocator->Contains(p) ? nullptr : GetRetiredAllocatorContainingPtr(p);
        if (retired == nullptr)
            return m_FallbackAllocator->Reallocate(p, size, align);
        // A block of an allocator retired by the clean-up moves to the fallback heap.
        void* q = m_FallbackAllocator->Allocate(size, align);
        if (q == nullptr)
            return nullptr;
        std::memcpy(q, p, std::min(retired->GetBlockSize(p), size));
        retired->Deallocate(p);
        return q;
    }

    if (label == kMemTempAlloc)
    {
        if (m_ThreadTempAllocator->Contains(p))
        {
            const size_t oldSize = m_ThreadTempAllocator->GetBlockSize(p);
            void* q = m_ThreadTempAllocator->Reallocate(p, size, align);
            if (q != nullptr)
                return q;
            // The stack could not resize it: move it to wherever TempAlloc can be served now.
            q = Allocate(size, align, kMemTempAlloc, options, file, line);
            if (q == nullptr)
                return nullptr;
            std::memcpy(q, p, std::min(oldSize, size));
            Deallocate(p, kMemTempAlloc);
            return q;
        }
        // Not a block of this thread's stack: a TempAlloc block that the heap served.
        label = kMemDefault;
    }

    BaseAllocator* allocator = GetAllocator(label);
    if (allocator != nullptr && allocator->Contains(p))
    {
        const size_t oldSize = allocator->GetBlockSize(p);
        void* q = allocator->Reallocate(p, size, align);
        if (q != nullptr)
        {
            if (!ServedByFallback(allocator, *this))
                CountAllocation(label, static_cast<int64_t>(allocator->GetBlockSize(q)) - static_cast<int64_t>(oldSize), 0);
            return q;
        }
        if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            ReportOutOfMemory(size, align, label, line, file);
        return nullptr;
    }

    // The block belongs to another allocator: move it to the label's one.
    BaseAllocator* owner = GetAllocatorContainingPtr(p);
    if (owner == nullptr)
    {
        ReportFormattedMessage(file, line, kLogModeError, 0,
                               "Reallocating a pointer that no allocator owns (%p); it is not copied", p);
        return Allocate(size, align, label, options, file, line);
    }
    void* q = Allocate(size, align, label, options, file, line);
    if (q == nullptr)
        return nullptr;
    std::memcpy(q, p, std::min(owner->GetBlockSize(p), size));
    Deallocate(p, label);
    return q;
}

void MemoryManager::Deallocate(void* p, MemoryLabel label)
{
    if (p == nullptr)
        return;

    if (DeallocateSmall(p, label))
        return;

    if (m_Ready)
    {
        size_t size = 0;
        if (label == kMemTempAlloc)
        {
            StackAllocator* stack = m_ThreadTempAllocator->GetCurrentAllocator();
            if (stack != nullptr && stack->Contains(p))
            {
                stack->Deallocate(p);
                return;
            }
        }
        else
        {
            BaseAllocator* allocator = GetAllocator(label);
            if (allocator != nullptr && allocator->TryDeallocate(p, &size))
            {
                if (!ServedByFallback(allocator, *this))
                    CountAllocation(label, -static_cast<int64_t>(size), -1);
                return;
            }
        }
    }

    BaseAllocator* owner = GetAllocatorContainingPtr(p);
    if (owner != nullptr)
    {
        // The scratch stacks count their blocks themselves.
        if (m_Ready && !ServedByFallback(owner, *this) && owner != m_ThreadTempAllocator)
            CountAllocation(label, -static_cast<int64_t>(owner->GetBlockSize(p)), -1);
        owner->Deallocate(p);
        return;
    }
    if (m_Ready)
    {
        // Handing an unknown pointer to the platform heap would corrupt it or abort: a double free
        // or a pointer that never came from the memory manager is reported and left alone.
        ORVEL_ERROR(
            "Freeing a pointer that no allocator owns (%p, label %s): freed twice, or not allocated by the memory manager",
            p, GetMemoryLabelName(label));
        return;
    }
    // After clean-up a block of the list's allocators goes back to the one that served it; one
    // that none of them holds is left alone.
    if (BaseAllocator* retired = GetRetiredAllocatorContainingPtr(p))
        retired->Deallocate(p);
}

void MemoryManager::DeallocateAnyOwner(void* p)
{
    if (p == nullptr)
        return;
    BaseAllocator* owner = GetAllocatorContainingPtr(p);
    if (owner != nullptr)
    {
        owner->Deallocate(p);
        return;
    }
    if (m_Ready)
        ORVEL_ERROR("Freeing a pointer that no allocator owns (%p)", p);
    else if (BaseAllocator* retired = GetRetiredAllocatorContainingPtr(p))
        retired->Deallocate(p);
}

BaseAllocator* MemoryManager::GetRetiredAllocatorContainingPtr(const void* p) const
{
    for (int i = 0; i < m_RetiredAllocatorCount; ++i)
    {
        BaseAllocator* allocator = m_RetiredAllocators[i];
        if (allocator->IsUsableOnThisThread() && allocator->Contains(p))
            return allocator;
    }
    return nullptr;
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* p) const
{
    if (m_ThreadTempAllocator != nullptr && m_ThreadTempAllocator->Contains(p))
        return m_ThreadTempAllocator;
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsUsableOnThisThread() && allocator->Contains(p))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    return nullptr;
}

void MemoryManager::InitializeMainThread()
{
    ThreadInitialize(0);
}

void MemoryManager::ThreadInitialize(size_t stackSize)
{
    size_t defaultSize = kThreadTempSize;
    if (Thread::CurrentThreadIsMainThread() && !m_MainThreadInitialized)
    {
        InitializeDefaultAllocators();
        defaultSize = kMainThreadTempSize;
    }
    // Read once: the main thread's clean-up may clear the pointer while a thread starts up (a
    // thread left running at exit), and the allocator it pointed at stays for such threads.
    TLSAllocator<StackAllocator>* const threadTemp =
        std::atomic_ref<TLSAllocator<StackAllocator>*>(m_ThreadTempAllocator).load(std::memory_order_acquire);
    if (threadTemp == nullptr)
        return; // the main thread has cleaned up: TempAlloc is on the fallback heap again

    if (threadTemp->IsUsableOnThisThread())
    {
        ORVEL_ERROR("ThreadInitialize called twice on one thread; keeping its scratch stack");
        return;
    }
    void* record = Allocate(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionReturnNullIfOutOfMemory, "",
                            __LINE__);
    if (record == nullptr)
    {
        ORVEL_ERROR("Could not allocate this thread's scratch stack; TempAlloc is served by the heap");
        return;
    }
    StackAllocator* stack = new (record) StackAllocator(stackSize == 0 ? defaultSize : stackSize, "ALLOC_TEMP_THREAD");
    threadTemp->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->ThreadCleanup();
    // After the main thread's clean-up the per-thread allocator is no longer routed to, but the
    // threads still running keep their stacks until they end, so it is still asked to release them.
    if (m_ThreadTempStorage != nullptr)
        m_ThreadTempStorage->ThreadCleanup();

    if (!Thread::CurrentThreadIsMainThread() || !m_Ready)
        return;

    // The threads still running keep their stacks but no longer place blocks inline.
    m_ThreadTempAllocator->StopServingInline();
    std::atomic_ref<TLSAllocator<StackAllocator>*>(m_ThreadTempAllocator).store(nullptr, std::memory_order_release);
    m_Ready = false;
    for (SmallBlockHeap*& heap : m_LabelSmallHeaps)
        heap = nullptr;
    for (uint64_t& id : m_LabelSmallHeapIds)
        id = 0;
    // The allocators leave the list but are not destroyed: blocks they served are still freed
    // after this (the static destructors and the libraries' clean-up at the process's exit), and
    // go back to them; dropping those would leave every such block allocated at exit.
    for (int i = m_AllocatorCount - 1; i >= 0; --i)
    {
        m_RetiredAllocators[m_RetiredAllocatorCount++] = m_Allocators[i];
        m_Allocators[i] = nullptr;
    }
    m_AllocatorCount = 0;
    for (BaseAllocator*& allocator : m_LabelAllocators)
        allocator = m_FallbackAllocator;
}

void MemoryManager::CleanupMainThread()
{
    ThreadCleanup();
}

void MemoryManager::FrameMaintenance(bool isShutdown)
{
    if (m_ThreadTempAllocator != nullptr)
        m_ThreadTempAllocator->FrameMaintenance(isShutdown);
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->FrameMaintenance(isShutdown);
}

MemoryManager::OutOfMemoryHandler MemoryManager::SetOutOfMemoryHandler(OutOfMemoryHandler handler)
{
    OutOfMemoryHandler previous = m_OutOfMemoryHandler;
    m_OutOfMemoryHandler = handler;
    return previous;
}

void MemoryManager::ReportOutOfMemory(size_t size, int align, MemoryLabel label, int line, const char* file)
{
    if (file == nullptr)
        file = "";
    if (!t_InOutOfMemoryReport)
    {
        t_InOutOfMemoryReport = true;
        std::string text;
        text.reserve(30720);
        text += FormatString("Could not allocate memory: System out of memory!\n");
        text += FormatString("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, align,
                             GetMemoryLabelName(label));
        text += FormatString("Allocation happend at: Line:%d in %s\n", line, file);
        PrintMemoryOverview(*this, text);
        PrintToConsole("%s", text.c_str());
        ReportLogMessage(text.c_str(), 0, __FILE__, kOutOfMemoryLine, kLogModeFatalError);
        t_InOutOfMemoryReport = false;
    }
    else
    {
        // Building the report ran out of memory too: say the least without allocating.
        static const char kMessage[] = "Could not allocate memory: System out of memory!\n";
        ssize_t ignored = write(STDOUT_FILENO, kMessage, sizeof(kMessage) - 1);
        (void)ignored;
    }
    (m_OutOfMemoryHandler != nullptr ? m_OutOfMemoryHandler : DefaultOutOfMemoryHandler)();
}

namespace
{
// The full paths of the entry points, out of line so that the inline part needs no frame.
__attribute__((noinline)) void* AllocateFully(size_t size, int align, MemoryLabel label, int options, const char* file,
                                              int line)
{
    return GetMemoryManager().Allocate(size, align, label, options, file, line);
}

__attribute__((noinline)) void DeallocateFully(void* p, MemoryLabel label)
{
    GetMemoryManager().Deallocate(p, label);
}
} // namespace

void* TryMallocSmallWithLabel(size_t size, int align, MemoryLabel label)
{
    if (__builtin_expect(s_Manager != nullptr, 1))
        return s_Manager->TryAllocateSmall(size, align, label);
    return nullptr;
}

bool TryFreeSmallWithLabel(void* p, MemoryLabel label)
{
    return __builtin_expect(s_Manager != nullptr && p != nullptr, 1) && s_Manager->TryDeallocateSmall(p, label);
}

void* MallocWithLabelOutOfLine(size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, align, label, options, file, line);
}

void* NewWithLabel(size_t size, MemoryLabel label, int align, const char* file, int line)
{
    if (label == kMemTempAlloc)
    {
        if (void* p = ScratchCursor::AllocateOnThisThread(size, align))
            return p;
    }
    if (__builtin_expect(s_Manager != nullptr, 1))
    {
        if (void* p = s_Manager->TryAllocateSmall(size, align, label))
            return p;
    }
    return AllocateFully(size, align, label, kAllocateOptionNone, file, line);
}

void* ReallocWithLabel(void* p, size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(p, size, align, label, options, file, line);
}

void FreeWithLabelOutOfLine(void* p, MemoryLabel label)
{
    GetMemoryManager().Deallocate(p, label);
}

// ---------------------------------------------------------------------------------------------
// Registry of allocations made outside the manager.

namespace
{
// Registering an outside allocation twice reports a fixed line.
constexpr long kAlreadyRegisteredLine = 1134;

struct OutsideAllocation
{
    const void* key;
    size_t size;
    const void* owner;
    const char* file;
    int line;
};

template <class T>
struct MemoryProfilerAllocator
{
    using value_type = T;
    MemoryProfilerAllocator() = default;
    template <class U>
    MemoryProfilerAllocator(const MemoryProfilerAllocator<U>&) {}
    T* allocate(size_t n)
    {
        return static_cast<T*>(MallocWithLabel(n * sizeof(T), 16, kMemMemoryProfiler, kAllocateOptionNone, "", __LINE__));
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemMemoryProfiler); }
    template <class U>
    bool operator==(const MemoryProfilerAllocator<U>&) const { return true; }
};

using OutsideAllocationMap =
    std::map<const void*, OutsideAllocation, std::less<const void*>,
             MemoryProfilerAllocator<std::pair<const void* const, OutsideAllocation>>>;

Mutex s_OutsideAllocationMutex;
OutsideAllocationMap* s_OutsideAllocations = nullptr;

OutsideAllocationMap& GetOutsideAllocations()
{
    if (s_OutsideAllocations == nullptr)
        s_OutsideAllocations = new OutsideAllocationMap();
    return *s_OutsideAllocations;
}
} // namespace

void RegisterAllocation(const void* key, size_t size, const void* owner, const char* file, int line)
{
    if (file == nullptr)
        file = "";
    Mutex::AutoLock lock(s_OutsideAllocationMutex);
    OutsideAllocationMap& map = GetOutsideAllocations();
    auto found = map.find(key);
    if (found != map.end())
    {
        const OutsideAllocation& known = found->second;
        ORVEL_ERROR_AT_LINE(kAlreadyRegisteredLine,
                            "allocation 0x%p already registered @ %s:l%d size %d; now calling from %s:l%d size %d?",
                            key, known.file, known.line, static_cast<int>(known.size), file, line,
                            static_cast<int>(size));
        return;
    }
    map.emplace(key, OutsideAllocation {key, size, owner != nullptr ? owner : key, file, line});
}

void UnregisterAllocation(const void* key)
{
    if (key == nullptr)
        return;
    Mutex::AutoLock lock(s_OutsideAllocationMutex);
    GetOutsideAllocations().erase(key);
}

bool IsAllocationRegistered(const void* key, size_t* outSize)
{
    Mutex::AutoLock lock(s_OutsideAllocationMutex);
    OutsideAllocationMap& map = GetOutsideAllocations();
    auto found = map.find(key);
    if (found == map.end())
        return false;
    if (outSize != nullptr)
        *outSize = found->second.size;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The global operator new and delete of the process go through the manager under NewDelete.

namespace
{
inline void* OperatorNew(size_t size, int align, const char* file, int options)
{
    if (size == 0)
        size = 4; // every new gives a distinct block
    if (__builtin_expect(s_Manager != nullptr, 1))
    {
        if (void* p = s_Manager->TryAllocateSmall(size, align, kMemNewDelete))
            return p;
    }
    return AllocateFully(size, align, kMemNewDelete, options, file, 0);
}

inline void OperatorDelete(void* p)
{
    if (__builtin_expect(s_Manager != nullptr && p != nullptr, 1))
    {
        if (s_Manager->TryDeallocateSmall(p, kMemNewDelete))
            return;
    }
    DeallocateFully(p, kMemNewDelete);
}
} // namespace

void* operator new(size_t size)
{
    return OperatorNew(size, 16, "Overloaded New", kAllocateOptionNone);
}
void* operator new[](size_t size)
{
    return OperatorNew(size, 16, "Overloaded New[]", kAllocateOptionNone);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, 16, "Overloaded New", kAllocateOptionReturnNullIfOutOfMemory);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, 16, "Overloaded New[]", kAllocateOptionReturnNullIfOutOfMemory);
}
void* operator new(size_t size, std::align_val_t align)
{
    return OperatorNew(size, static_cast<int>(align), "Overloaded New", kAllocateOptionNone);
}
void* operator new[](size_t size, std::align_val_t align)
{
    return OperatorNew(size, static_cast<int>(align), "Overloaded New[]", kAllocateOptionNone);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, static_cast<int>(align), "Overloaded New", kAllocateOptionReturnNullIfOutOfMemory);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, static_cast<int>(align), "Overloaded New[]", kAllocateOptionReturnNullIfOutOfMemory);
}

void operator delete(void* p) noexcept
{
    OperatorDelete(p);
}
void operator delete[](void* p) noexcept
{
    OperatorDelete(p);
}
void operator delete(void* p, size_t) noexcept
{
    OperatorDelete(p);
}
void operator delete[](void* p, size_t) noexcept
{
    OperatorDelete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    OperatorDelete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    OperatorDelete(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    OperatorDelete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    OperatorDelete(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    OperatorDelete(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    OperatorDelete(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorDelete(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorDelete(p);
}
