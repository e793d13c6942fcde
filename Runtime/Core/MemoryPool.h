#pragma once
// A pool of fixed-size blocks carved from larger blocks ("bubbles") allocated under a label.
// Free blocks are threaded into a singly linked list through their own first bytes, so a pool
// costs nothing per block; allocation and release are O(1). A pool belongs to one owner at a time
// and does not lock.
//
// Blocks are packed at the block size with no padding (a pool of 12-byte blocks in 4096-byte
// bubbles holds 341 blocks per bubble), so a block is only as aligned as its offset in the bubble
// allows: bubbles are 16-byte aligned, blocks are aligned to the largest power of two dividing
// the block size (at most 16). The free-list links are copied in and out with memcpy, which keeps
// that legal for any block size.

#include <cstddef>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

class MemoryPool
{
public:
    // A block must hold a free-list link, so smaller block sizes are raised to this.
    static constexpr int kMinBlockSize = static_cast<int>(sizeof(void*));

    // threadCheck and name are accepted for the callers' records and are not used. A bubble
    // smaller than one block is reported and raised to one block. The pool starts with no bubble.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize, MemoryLabel label = kMemPoolAlloc);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One block, or null when a new bubble was needed and could not be had (reported).
    void* Allocate();
    // As Allocate(); a size larger than the block size is reported and gives null.
    void* Allocate(size_t size);
    // Returns a block to the pool; null is ignored. The block must come from this pool and not
    // already be free: that is not checked, to keep release O(1).
    void Deallocate(void* block);
    // Frees every bubble; every block handed out becomes invalid.
    void DeallocateAll();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    bool AddBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_FreeList;
    MemoryLabel m_Label;
};

// Hands a pool to the static registry, which destroys it and frees it under PoolAlloc at shutdown
// (the pool must have been allocated under PoolAlloc, e.g. with ORVEL_NEW). The registry is made
// on first use, so registering from another init callback works whatever order those run in.
void RegisterStaticMemoryPool(MemoryPool* pool);
size_t GetStaticMemoryPoolCount();
// The registry's cleanup callback: destroys and frees every registered pool and the registry.
void DestroyStaticMemoryPools();
