#pragma once
// OrvelDefaultAllocator: the general allocator. Blocks of up to 1,024 bytes at 16-byte alignment
// come from its small-block heap (size classes in its own address range, per-thread caches, no
// lock; see SmallBlockHeap.h). Larger or more aligned blocks come from the platform heap: each
// has a header word just below the user pointer (size << 1, bit 0 set when an alignment gap lies
// below the header, whose length the word below the header then holds), and every live user
// pointer of those is marked in a page bitmap, which answers Contains for any address.
// Counts are exact when read: the small blocks' are kept per thread and summed. A small block
// counts the same per-block overhead as a platform one (HeapBlockHeader::kOverhead).

#include <atomic>

#include "Runtime/Core/AllocationPageBitmap.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

class SmallBlockHeap;

template <class LLAlloc>
class OrvelDefaultAllocator : public BaseAllocator
{
public:
    explicit OrvelDefaultAllocator(const char* name);
    ~OrvelDefaultAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p, size_t* outSize) override;
    bool Contains(const void* p) override;
    size_t GetBlockSize(const void* p) const override;
    const void* GetBlockRecord(const void* p) const override { return p; }
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetReservedBytes() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetAllocationCount() const override;
    size_t GetOverheadBytes() const override;

    // The heap of the small blocks, for the memory manager's inline path; null when it could not
    // reserve its range (every block then comes from the platform heap).
    SmallBlockHeap* GetSmallBlockHeap() const { return m_Small; }

private:
    // Both run under m_Mutex. AddToAccounting marks p and fails (counting nothing) when the mark
    // cannot be made; RemoveFromAccounting clears it.
    bool AddToAccounting(void* p, size_t size);
    void RemoveFromAccounting(void* p, size_t size);
    // Carries the change in the bitmap's table bytes into the overhead bytes.
    void SyncTableBytes();
    void ReportNotOwned(const void* p, const char* operation) const;
    void* ReallocateSmall(void* p, size_t size, int align);

    // Raises the peak to the present total after a platform block was added (under m_Mutex).
    void NotePlatformUsage();

    AllocationPageBitmap m_Bitmap;
    size_t m_CountedTableBytes = 0;
    // m_UsedBytes of the platform blocks, readable without the lock (the small heap's peak).
    std::atomic<int64_t> m_PlatformUsed {0};
    // The small-block heap lives in the allocator itself (its header stays out of this one).
    static constexpr size_t kSmallHeapStorage = 512;
    alignas(64) unsigned char m_SmallStorage[kSmallHeapStorage];
    SmallBlockHeap* m_Small = nullptr;
    mutable Mutex m_Mutex;
};

class LowLevelAllocator;
extern template class OrvelDefaultAllocator<LowLevelAllocator>;
