#pragma once
// StackAllocator: the bump allocator of one thread's scratch memory. Each allocation has a header
// of 16 bytes directly below its user pointer: the previous top (a pointer), size << 1 with bit 0
// set when the allocation was freed out of order, and the header area's length (the distance from
// the start of its region to the user pointer). The header area is 16 bytes rounded up to the
// alignment. What does not fit in the block goes to the heap under TempOverflow, and so does
// everything after it until those blocks are freed. Sizes are below 2^31 (the header's size word).
// No lock: a stack belongs to one thread; only its byte and block counts may be read elsewhere.
// The memory manager's scratch path is inline (AllocateInline, FreeInline): a bump of the end of
// the top allocation, and its undoing; everything else goes through Allocate and Deallocate.

#include <atomic>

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
    size_t GetAllocationCount() const override;

    // A block of up to 1,024 bytes at 16-byte alignment (align 0 to 16) in the stack's block, or
    // null when it does not fit there (Allocate then serves it, on the heap if need be).
    void* AllocateInline(size_t size)
    {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(m_End) + 15) & ~static_cast<uintptr_t>(15);
        const size_t regionSize = ((size + 15) & ~static_cast<size_t>(15)) + kHeaderSize;
        if (__builtin_expect(size > kMaxInlineSize || start + regionSize >= m_BlockEndAddress, 0))
            return nullptr;
        char* user = reinterpret_cast<char*>(start) + kHeaderSize;
        Header* header = HeaderOf(user);
        header->previousTop = m_Top;
        header->sizeAndFreed = static_cast<uint32_t>(size << 1);
        header->headerArea = static_cast<uint32_t>(kHeaderSize);
        m_Top = user;
        m_End = user + size;
        CountAllocation(size);
        return user;
    }
    // Frees p when it is the top and lies in the block, and nothing freed out of order surfaces
    // under it; false otherwise (Deallocate then does it).
    bool FreeInline(void* p)
    {
        if (__builtin_expect(p != m_Top || reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(m_Block) >=
                                               m_BlockSize,
                             0))
            return false;
        const Header* header = HeaderOf(p);
        char* below = header->previousTop;
        // Entries in the block only ever have entries in the block (or nothing) below them.
        if (below != nullptr && (HeaderOf(below)->sizeAndFreed & 1u) != 0)
            return false;
        CountRelease(header->sizeAndFreed >> 1);
        m_Top = below;
        m_End = below != nullptr ? below + (HeaderOf(below)->sizeAndFreed >> 1) : m_Block;
        return true;
    }

    // True when p lies in this stack's block (not on the overflow heap).
    bool InBlock(const void* p) const;
    // True when p is the most recent live allocation.
    bool IsTop(const void* p) const { return p != nullptr && p == m_Top; }
    bool IsEmpty() const { return m_Top == nullptr; }

    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kMaxInlineSize = 1024;

private:
    // The 16 bytes directly below every user pointer. The region of an allocation (its header
    // area and data) starts headerArea bytes below the user pointer, inside the block or on the
    // heap.
    struct Header
    {
        char* previousTop;
        uint32_t sizeAndFreed; // size << 1, bit 0 set once freed out of order
        uint32_t headerArea;
    };
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(p)) - kHeaderSize);
    }
    // Sets m_End after m_Top changed.
    void SyncEnd();
    char* EndOfTop() const;
    // True when p is a live (not yet freed) allocation of this stack: the walk from the top.
    bool IsLive(const void* p) const;
    // Removes the top, releasing its region when it came from the heap.
    void PopTop();
    void* ReallocateOverflow(void* p, size_t size, int align);
    // The counts are written by the owning thread only (relaxed stores) and read by any thread.
    void CountAllocation(size_t size)
    {
        const size_t used = std::atomic_ref<size_t>(m_UsedBytes).load(std::memory_order_relaxed) + size;
        std::atomic_ref<size_t>(m_UsedBytes).store(used, std::memory_order_relaxed);
        std::atomic_ref<size_t>(m_AllocationCount)
            .store(std::atomic_ref<size_t>(m_AllocationCount).load(std::memory_order_relaxed) + 1,
                   std::memory_order_relaxed);
        if (used > m_PeakUsedBytes)
            m_PeakUsedBytes = used;
    }
    void CountRelease(size_t size)
    {
        std::atomic_ref<size_t>(m_UsedBytes)
            .store(std::atomic_ref<size_t>(m_UsedBytes).load(std::memory_order_relaxed) - size,
                   std::memory_order_relaxed);
        std::atomic_ref<size_t>(m_AllocationCount)
            .store(std::atomic_ref<size_t>(m_AllocationCount).load(std::memory_order_relaxed) - 1,
                   std::memory_order_relaxed);
    }

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    char* m_Top = nullptr;
    // Where the top allocation ends while it lies in the block (the block's start when the stack
    // is empty, the block's end while the top is on the heap, so that nothing more fits inline).
    char* m_End = nullptr;
    uintptr_t m_BlockEndAddress = 0;
};
