#pragma once
// StackAllocator: the bump allocator of one thread's scratch memory. Each allocation has a header
// of 16 bytes directly below its user pointer: the previous top (a pointer), size << 1 with bit 0
// set when the allocation was freed out of order, and the header area's length (the distance from
// the start of its region to the user pointer). The header area is 16 bytes rounded up to the
// alignment. What does not fit in the block goes to the heap under TempOverflow, and so does
// everything after it until those blocks are freed. Sizes are below 2^31 (the header's size word).
// No lock: a stack belongs to one thread; only its byte and block counts may be read elsewhere.

#include "Runtime/Core/BaseAllocator.h"

class StackAllocator final : public BaseAllocator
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
    size_t GetBlockSize(const void* p) const override;

    // True when p lies in this stack's block (not on the overflow heap).
    bool InBlock(const void* p) const;
    // True when p is the most recent live allocation.
    bool IsTop(const void* p) const { return p != nullptr && p == m_Top; }
    bool IsEmpty() const { return m_Top == nullptr; }

    static constexpr size_t kHeaderSize = 16;

private:
    struct Header;
    static Header* HeaderOf(const void* p);
    char* EndOfTop() const;
    // True when p is a live (not yet freed) allocation of this stack: the walk from the top.
    bool IsLive(const void* p) const;
    // Removes the top, releasing its region when it came from the heap.
    void PopTop();
    void* ReallocateOverflow(void* p, size_t size, int align);
    void CountAllocation(size_t size);
    void CountRelease(size_t size);

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    char* m_Top = nullptr;
};
