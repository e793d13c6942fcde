#pragma once
// DynamicHeapAllocator: a heap over TLSF pools taken from LLAlloc, with a list of large blocks
// for what the pools cannot serve. Used for the fallback heap that serves every label before the
// memory manager is set up and after it is cleaned up.
//
// Requests whose rounded raw size is below largePoolThreshold are served from the small pool list,
// the others from the large pool list; each list keeps its most recently used pool first. A pool
// is released as soon as its last block goes. Every live user pointer of a pool is marked in the
// pool's live map, so a double free or a foreign pointer is reported instead of reaching the pool.

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

template <class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t largePoolThreshold, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    // Checks every pool's structure and that the pools, the live maps and the counters agree.
    bool CheckIntegrity() override;
    void CountFreeBlocksBySize(uint32_t* counts, int n) override;
    void CountUsedBlocksBySize(uint32_t* counts, int n) override;
    size_t GetBlockSize(const void* p) const override;
    const void* GetBlockRecord(const void* p) const override { return p; }

    size_t GetPoolCount() const;
    size_t GetLargeBlockCount() const;

private:
    struct PoolRecord;
    struct LargeBlock;
    struct PoolList
    {
        PoolRecord* head = nullptr; // circular, most recently used first
    };

    // What a failed Deallocate or Reallocate reports once the heap is consistent again.
    enum class BadPointer
    {
        kNone,
        kNotOwned,
        kNotAllocated,
        kDamagedHeader,
    };

    PoolRecord* FindPool(const void* p) const;
    LargeBlock* FindLargeBlock(const void* user, LargeBlock** previous) const;
    BadPointer ValidateLive(const PoolRecord* pool, const void* user) const;
    PoolRecord* MakePool(PoolList& list, size_t size);
    void ReleasePool(PoolRecord* pool);
    void* AllocateLocked(size_t size, int align);
    BadPointer DeallocateLocked(void* p);
    void* ReallocateLocked(PoolRecord* pool, void* p, size_t size, int align);
    void* AllocateLarge(size_t size, size_t rawSize, int align);
    void LockIfLocking() const;
    void UnlockIfLocking() const;
    static void ReportBadPointer(BadPointer problem, bool reallocating);
    static void LinkFront(PoolList& list, PoolRecord* pool);
    static void Unlink(PoolList& list, PoolRecord* pool);

    size_t m_LargePoolThreshold;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeBlock* m_LargeBlocks = nullptr;
    size_t m_LargeBlockCount = 0;
};

class LowLevelAllocator;
extern template class DynamicHeapAllocator<LowLevelAllocator>;
