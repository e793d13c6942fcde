#pragma once
// StackAllocator: the bump allocator of one thread's scratch memory. Each allocation has a header
// of 16 bytes directly below its user pointer (see ScratchCursor.h for the block's, the .cpp for
// the heap's). The header area is 16 bytes rounded up to the alignment. What does not fit in the
// block goes to the heap under TempOverflow, and so does everything after it until those blocks
// are freed. Sizes are below 2^31. No lock: a stack belongs to one thread; only its byte and block
// counts may be read elsewhere. The memory manager's scratch path is inline at its callers
// (ScratchCursor's AllocateInline and FreeInline); everything else goes through Allocate and
// Deallocate.

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/ScratchCursor.h"

class StackAllocator final : public BaseAllocator, public ScratchCursor
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetReservedBytes() const override { return m_BlockSize; }
    size_t GetPeakUsedBytes() const override { return m_PeakBytes; }
    size_t GetBlockSize(const void* p) const override;
    size_t GetAllocationCount() const override;

    // True when p lies in this stack's block (not on the overflow heap).
    bool InBlock(const void* p) const;
    // True when p is the most recent live allocation.
    bool IsTop(const void* p) const { return p != nullptr && p == Top(); }
    bool IsEmpty() const { return Top() == nullptr; }
    // From now on nothing is placed inline (frees of the top still are); callable from any thread.
    void StopServingInline() { __atomic_store_n(&m_Limit, 0, __ATOMIC_RELAXED); }

private:
    friend class ScratchCursor;
    struct EntryInfo;

    char* Top() const;
    char* Below(const char* entry) const;
    // The block's counts as the owning thread sees them, and as any thread may read them.
    uint64_t BlockCounts() const { return LoadCounts(LoadNext()); }
    uint64_t ReadBlockCounts() const;
    // True when freeing the block allocation `entry` is only moving the cursor back to it.
    bool PlainToFree(const char* entry) const;
    uintptr_t LinkTo(const char* entry) const;
    // Points m_Next at the right slot and writes it, after the top or the counts changed.
    void SyncEnd(char* blockTop, uint64_t counts);
    // Finds a live or freed-out-of-order allocation from the top; false when it is none.
    bool Find(const void* p, EntryInfo& info) const;
    // Adds delta (modulo 2^64) to the counts of every block allocation above p and the block's.
    void AdjustCountsAbove(const void* p, uint64_t delta);
    // Sets the flag on the link to `entry` when it is no longer plain to free.
    void RefreshLinkTo(const EntryInfo& info);
    // Removes the top, and every block freed out of order that it uncovers.
    void PopFrom(char* top);
    bool FreeFlaggedTopOfBlock(void* p);
    void* ReallocateOverflow(void* p, size_t size, int align);
    void CountHeap(int64_t bytes, int64_t blocks);
    // Raises the peak to the present usage.
    void NoteUsage();

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    // The slot m_Next points past while the top lives on the heap (past the block's end, so
    // nothing fits inline), and the top then.
    char* m_HeapNext = nullptr;
    char* m_HeapTop = nullptr;
    // The slot of a stack without a block.
    alignas(16) uintptr_t m_SpareSlot[2] = {kLinkFlag, 0};
    // The live allocations on the overflow heap.
    size_t m_HeapBytes = 0;
    size_t m_HeapBlocks = 0;
};
