#pragma once
// StackAllocator: the bump allocator of one thread's scratch memory. Each allocation has a header
// of 16 bytes directly below its user pointer (see ScratchCursor.h). The header area is 16 bytes
// rounded up to the alignment. What does not fit in the block goes to the heap under TempOverflow,
// and so does everything after it until those blocks are freed. Sizes are below 2^31 (the header's
// size word). No lock: a stack belongs to one thread; only its byte and block counts may be read
// elsewhere. The memory manager's scratch path is inline at its callers (ScratchCursor's
// AllocateInline and FreeInline); everything else goes through Allocate and Deallocate.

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
    bool IsTop(const void* p) const { return p != nullptr && p == m_Top; }
    bool IsEmpty() const { return m_Top == nullptr; }

private:
    // Sets m_End after m_Top changed.
    void SyncEnd();
    char* EndOfTop() const;
    // True when p is a live (not yet freed) allocation of this stack: the walk from the top.
    bool IsLive(const void* p) const;
    // Removes the top, releasing its region when it came from the heap.
    void PopTop();
    void* ReallocateOverflow(void* p, size_t size, int align);
    // The counts of the block (shared with the inline path) or of the heap, by where p lies.
    void CountAllocation(const void* p, size_t size);
    void CountRelease(const void* p, size_t size);
    void CountResize(const void* p, size_t oldSize, size_t size);
    // Raises the peak to the present usage.
    void NoteUsage();

    // The live allocations on the overflow heap.
    size_t m_HeapBytes = 0;
    size_t m_HeapBlocks = 0;
};
