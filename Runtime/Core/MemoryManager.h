#pragma once
// The memory manager: owns the engine's allocators, routes every memory label to one of them,
// gives each engine thread its own scratch stack (TempAlloc) and reports an exhausted allocator
// with a per-allocator overview. It works from the first allocation of the process: until the
// main thread sets it up (InitializeMainThread), and again after CleanupMainThread, every label is
// served by one fallback heap.
//
// All engine code allocates through MallocWithLabel / NewWithLabel / ReallocWithLabel /
// FreeWithLabel, or through the replaced global operator new and delete (label NewDelete).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/ScratchCursor.h"

class BaseAllocator;
class StackAllocator;
class LowLevelAllocator;
class SmallBlockHeap;
template <class T> class TLSAllocator;
template <class T> class DynamicHeapAllocator;

// Options of one allocation. Without kAllocateOptionReturnNullIfOutOfMemory an unservable request
// is a fatal out-of-memory report that ends the process.
enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

inline constexpr int kDefaultMemoryAlignment = 16;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr size_t kMainThreadTempSize = 128 * 1024;
    static constexpr size_t kThreadTempSize = 64 * 1024;
    static constexpr size_t kFallbackPoolSize = 1024 * 1024;

    MemoryManager();

    void* Allocate(size_t size, int align, MemoryLabel label, int options = kAllocateOptionNone,
                   const char* file = "", int line = 0);
    void* Reallocate(void* p, size_t size, int align, MemoryLabel label, int options = kAllocateOptionNone,
                     const char* file = "", int line = 0);
    // The label is a hint: a block freed under a wrong label is found by the owner search.
    void Deallocate(void* p, MemoryLabel label);
    void DeallocateAnyOwner(void* p);
    // The small-block path that MallocWithLabel, FreeWithLabel and operator new and delete take
    // first: null / false when it does not apply, and the full path above then runs.
    void* TryAllocateSmall(size_t size, int align, MemoryLabel label);
    bool TryDeallocateSmall(void* p, MemoryLabel label);
    void* AllocateSmall(size_t size, int align, MemoryLabel label);
    bool DeallocateSmall(void* p, MemoryLabel label);

    BaseAllocator* GetAllocator(MemoryLabel label) const;
    BaseAllocator* GetAllocatorContainingPtr(const void* p) const;

    void InitializeMainThread();
    // Called by every engine thread when it starts; stackSize 0 takes the default (128 KB on the
    // main thread's first call, 64 KB otherwise).
    void ThreadInitialize(size_t stackSize = 0);
    void ThreadCleanup();
    void CleanupMainThread();
    void FrameMaintenance(bool isShutdown);

    // Prints "Could not allocate memory: System out of memory!" with the request, the label and
    // the memory overview (MemoryOverview.h), reports it as fatal and then calls the out-of-memory
    // handler (by default: end the process with exit status 1).
    void ReportOutOfMemory(size_t size, int align, MemoryLabel label, int line, const char* file);

    bool IsReady() const { return m_Ready; }
    bool IsMainThreadInitialized() const { return m_MainThreadInitialized; }
    int GetAllocatorCount() const { return m_AllocatorCount; }
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const;
    BaseAllocator* GetThreadTempAllocator() const;

    // Live bytes and blocks allocated under a label through the routing table (not counting the
    // fallback heap), as named at allocation and at release; allocations counts every block ever
    // handed out under the label (it never decreases), so that a caller can tell that a stretch
    // of work allocated nothing even when it freed what it took.
    struct LabelStats
    {
        int64_t bytes = 0;
        int64_t blocks = 0;
        int64_t allocations = 0;
    };
    LabelStats GetLabelStats(MemoryLabel label) const;

    using OutOfMemoryHandler = void (*)();
    // Replaces what happens after an out-of-memory report; a handler that returns makes the
    // allocation give null. Returns the previous handler. Null restores the default (exit 1).
    OutOfMemoryHandler SetOutOfMemoryHandler(OutOfMemoryHandler handler);

    // The largest alignment the heaps serve; a larger or negative one is refused with a report
    // (0 asks for the default, 16).
    static constexpr int kMaxAlignment = 1 << 20;
    static bool IsServableAlignment(int align) { return align >= 0 && align <= kMaxAlignment; }

    // Raises an alignment to a multiple of 16 and at least 16; an alignment that is no power of
    // two (which no block layout can honour) is raised to the next power of two. Only for
    // alignments IsServableAlignment accepts.
    static int RoundAlignment(int align)
    {
        if (align <= 16)
            return 16;
        unsigned rounded = static_cast<unsigned>(((align - 1) | 15) + 1);
        if ((rounded & (rounded - 1)) != 0)
            rounded = 1u << (32 - __builtin_clz(rounded));
        return static_cast<int>(rounded);
    }

private:
    void InitializeDefaultAllocators();
    void* AllocateRouted(size_t size, int align, MemoryLabel label, int options, const char* file, int line);
    void CountAllocation(MemoryLabel label, int64_t bytes, int64_t blocks);
    BaseAllocator* GetRetiredAllocatorContainingPtr(const void* p) const;

    int m_AllocatorCount = 0;
    bool m_MainThreadInitialized = false;
    bool m_Ready = false;
    TLSAllocator<StackAllocator>* m_ThreadTempAllocator = nullptr; // null before set-up and after clean-up
    TLSAllocator<StackAllocator>* m_ThreadTempStorage = nullptr;   // kept after clean-up for threads still running
    DynamicHeapAllocator<LowLevelAllocator>* m_FallbackAllocator = nullptr;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    // The allocators of the list after the main thread's clean-up: they serve no request any more
    // but still take back their blocks, which the process's exit (static destructors, libraries'
    // own clean-up) frees after that point.
    BaseAllocator* m_RetiredAllocators[kMaxAllocators] = {};
    int m_RetiredAllocatorCount = 0;
    BaseAllocator* m_LabelAllocators[kMemLabelCount] = {};
    // The small-block heap of each label's allocator, for the inline path of blocks of up to
    // 1,024 bytes; null where the allocator has none (and for every label while not ready).
    SmallBlockHeap* m_LabelSmallHeaps[kMemLabelCount] = {};
    uint64_t m_LabelSmallHeapIds[kMemLabelCount] = {}; // 0 where there is no heap
    // The labels whose small-block size is the class size (operator new's usable size).
    bool m_LabelCountsClassSize[kMemLabelCount] = {};
    OutOfMemoryHandler m_OutOfMemoryHandler = nullptr;
};

MemoryManager& GetMemoryManager();

// The entry points, in three steps. A TempAlloc block is bumped on the calling thread's scratch
// stack right at the caller (and its free, when it is the top, undone there). A small block of a
// label on a heap allocator is served by TryMallocSmallWithLabel / TryFreeSmallWithLabel: null /
// false when that does not apply. They take no more than the request and call nothing, so they
// save no registers and need no frame. Whatever is left goes to the full path, out of line.
void* TryMallocSmallWithLabel(size_t size, int align, MemoryLabel label);
bool TryFreeSmallWithLabel(void* p, MemoryLabel label);
void* MallocWithLabelOutOfLine(size_t size, int align, MemoryLabel label, int options, const char* file, int line);
void FreeWithLabelOutOfLine(void* p, MemoryLabel label);

inline void* MallocWithLabel(size_t size, int align, MemoryLabel label, int options = kAllocateOptionNone,
                             const char* file = "", int line = 0)
{
    if (label == kMemTempAlloc)
    {
        if (void* p = ScratchCursor::AllocateOnThisThread(size, align))
            return p;
    }
    else if (void* p = TryMallocSmallWithLabel(size, align, label))
        return p;
    return MallocWithLabelOutOfLine(size, align, label, options, file, line);
}

inline void FreeWithLabel(void* p, MemoryLabel label)
{
    if (label == kMemTempAlloc)
    {
        if (ScratchCursor::FreeOnThisThread(p))
            return;
    }
    else if (TryFreeSmallWithLabel(p, label))
        return;
    FreeWithLabelOutOfLine(p, label);
}

void* NewWithLabel(size_t size, MemoryLabel label, int align, const char* file, int line);
void* ReallocWithLabel(void* p, size_t size, int align, MemoryLabel label, int options = kAllocateOptionNone,
                       const char* file = "", int line = 0);

// The registry of allocations made outside the manager (graphics-driver buffers and textures), so
// that a double registration is reported. owner null means the key itself.
void RegisterAllocation(const void* key, size_t size, const void* owner, const char* file, int line);
void UnregisterAllocation(const void* key);
bool IsAllocationRegistered(const void* key, size_t* outSize = nullptr);

// Shorthands for engine code.
#define ORVEL_MALLOC(label, size) MallocWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, "", __LINE__)
#define ORVEL_MALLOC_ALIGNED(label, size, align) MallocWithLabel((size), (align), (label), kAllocateOptionNone, "", __LINE__)
#define ORVEL_MALLOC_NULL(label, size) \
    MallocWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define ORVEL_REALLOC(label, p, size) ReallocWithLabel((p), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, "", __LINE__)
#define ORVEL_FREE(label, p) FreeWithLabel((p), (label))
// Objects under a label: ORVEL_NEW(label, Type)(constructor arguments), destroyed by ORVEL_DELETE.
#define ORVEL_NEW(label, T) new (NewWithLabel(sizeof(T), (label), static_cast<int>(alignof(T)), "", __LINE__)) T
template <class T>
inline void OrvelDeleteWithLabel(T* p, MemoryLabel label)
{
    if (p != nullptr)
    {
        p->~T();
        FreeWithLabel(p, label);
    }
}
#define ORVEL_DELETE(p, label) OrvelDeleteWithLabel((p), (label))
