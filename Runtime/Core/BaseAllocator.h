#pragma once
// BaseAllocator: the interface of every allocator the memory manager routes labels to.
// The alignment handed to Allocate and Reallocate is always a power of two of at least 16 (the
// memory manager rounds it). A size is what the caller asked for; GetBlockSize returns that
// number, not the capacity of the block.

#include <cstddef>
#include <cstdint>

class StackAllocator;

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int align) = 0;
    virtual void* Reallocate(void* p, size_t size, int align) { return nullptr; }
    virtual void Deallocate(void* p) = 0;
    // Frees p when it is one of this allocator's blocks and answers whether it was, with the
    // block's size in outSize: the owner test, the size and the release in one step (one lock for
    // the allocators that lock), for the memory manager's common path.
    virtual bool TryDeallocate(void* p, size_t* outSize);
    virtual bool Contains(const void* p) = 0;
    virtual bool IsUsableOnThisThread() const { return true; }
    virtual bool CheckIntegrity() { return true; }
    virtual bool ValidatePointer(void* p) { return true; }

    virtual size_t GetUsedBytes() const { return m_UsedBytes; }
    virtual size_t GetUsedBytesWithOverhead() const { return m_UsedBytes + m_OverheadBytes; }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes; }
    virtual size_t GetPeakUsedBytes() const { return m_PeakUsedBytes; }
    virtual void CountFreeBlocksBySize(uint32_t* counts, int n) {}
    virtual void CountUsedBlocksBySize(uint32_t* counts, int n) {}
    // The size the caller asked for when p was allocated; 0 when the allocator does not know.
    virtual size_t GetBlockSize(const void* p) const { return 0; }
    // The start of the block that holds p, for owner tests of objects; null when unknown.
    virtual const void* GetBlockRecord(const void* p) const { return nullptr; }
    virtual const char* GetName() const { return m_Name; }
    virtual void ThreadInitialize(StackAllocator* stack) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool isShutdown) {}

    uint32_t GetAllocatorID() const { return m_AllocatorID; }
    virtual size_t GetAllocationCount() const { return m_AllocationCount; }
    virtual size_t GetOverheadBytes() const { return m_OverheadBytes; }

protected:
    // Book-keeping shared by the heap allocators: one live block of `size` bytes more or less.
    void AddAllocationAccounting(size_t size, size_t overhead);
    void RemoveAllocationAccounting(size_t size, size_t overhead);

    const char* m_Name;
    uint32_t m_AllocatorID;
    size_t m_UsedBytes = 0;
    size_t m_ReservedBytes = 0;
    size_t m_OverheadBytes = 0;
    size_t m_PeakUsedBytes = 0;
    size_t m_AllocationCount = 0;
};
