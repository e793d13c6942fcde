/*
 * Hands out fixed-size blocks from bubbles and keeps the pools that live until shutdown in one
 * registry. Allocate pops the head of the free list and calls AddBubble only when the list is
 * empty; Deallocate pushes the block back on the head, so the block freed last is reused first.
 * Bubbles go back to the label's allocator only in DeallocateAll, which the destructor also runs.
 * The registry is a lazily made list that the runtime cleanup callback destroys together with its
 * pools.
 */
#include "Runtime/Core/MemoryPool.h"

#include <climits>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// The lines of the too-large request and the out-of-memory reports are fixed.
constexpr long kTooLargeLine = 144;
constexpr long kPoolOutOfMemoryLine = 125;

inline void* LoadLink(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

inline void StoreLink(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}
} // namespace

MemoryPool::MemoryPool(bool /*threadCheck*/, const char* /*name*/, int blockSize, int bubbleSize, MemoryLabel label)
    : m_BlockSize(blockSize < kMinBlockSize ? kMinBlockSize : blockSize)
    , m_BubbleSize(bubbleSize)
    , m_BlocksPerBubble(0)
    , m_Bubbles(label)
    , m_FreeList(nullptr)
    , m_Label(label)
{
    if (m_BubbleSize < m_BlockSize)
    {
        // A bubble without a single block would make every allocation add an empty bubble.
        ORVEL_ERROR("MemoryPool: bubble size %d is smaller than the block size %d; using %d", bubbleSize, m_BlockSize,
                    m_BlockSize);
        m_BubbleSize = m_BlockSize;
    }
    // The division rounds down and the rest of the bubble stays unused: 4096 / 12 gives 341 blocks
    // and leaves 4 bytes. The check above ensures at least one block.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate()
{
    return Allocate(static_cast<size_t>(m_BlockSize));
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        // The message prints an int, so a larger size is shown as INT_MAX instead of wrapping to a
        // negative number.
        const int shown = size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        ORVEL_ERROR_AT_LINE(kTooLargeLine, "requested larger amount than block size! requested: %d, blocksize: %d",
                            shown, m_BlockSize);
        return nullptr;
    }
    // After AddBubble succeeds the list has at least one block, so the head can be read without
    // another check.
    if (m_FreeList == nullptr && !AddBubble())
        return nullptr;
    void* block = m_FreeList;
    m_FreeList = LoadLink(block);
    return block;
}

bool MemoryPool::AddBubble()
{
    // With the null option a failed request comes back here, so the pool can report it and return
    // null instead of the process ending.
    char* bubble = static_cast<char*>(MallocWithLabel(static_cast<size_t>(m_BubbleSize), 16, m_Label,
                                                      kAllocateOptionReturnNullIfOutOfMemory, "", 102));
    if (bubble == nullptr)
    {
        ORVEL_ERROR_AT_LINE(kPoolOutOfMemoryLine, "out of memory!");
        return false;
    }
    m_Bubbles.push_back(bubble);

    // Thread the blocks in address order in front of the current list, so consecutive
    // allocations walk the bubble forwards.
    void* next = m_FreeList;
    // Linking from the last block down leaves block 0 at the head: with three blocks the list
    // reads 0, 1, 2, then the old list.
    for (int i = m_BlocksPerBubble - 1; i >= 0; --i)
    {
        char* block = bubble + static_cast<size_t>(i) * static_cast<size_t>(m_BlockSize);
        StoreLink(block, next);
        next = block;
    }
    m_FreeList = next;
    return true;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    StoreLink(block, m_FreeList);
    m_FreeList = block;
}

void MemoryPool::DeallocateAll()
{
    // Only raw memory is released. Objects living in the blocks get no destructor call, so their
    // owner must destroy them first.
    for (void* bubble : m_Bubbles)
        FreeWithLabel(bubble, m_Label);
    m_Bubbles.clear();
    m_FreeList = nullptr;
}

namespace
{
using PoolList = dynamic_array<MemoryPool*>;
PoolList* s_StaticPools = nullptr;

PoolList& GetStaticPools()
{
    if (s_StaticPools == nullptr)
        s_StaticPools = ORVEL_NEW(kMemPoolAlloc, PoolList)(kMemPoolAlloc);
    return *s_StaticPools;
}

void InitStaticMemoryPools()
{
    GetStaticPools();
}

RegisterRuntimeInitializeAndCleanup s_StaticPoolCallbacks(InitStaticMemoryPools, DestroyStaticMemoryPools);
} // namespace

void RegisterStaticMemoryPool(MemoryPool* pool)
{
    if (pool == nullptr)
    {
        ORVEL_ERROR("RegisterStaticMemoryPool: null pool ignored");
        return;
    }
    // Duplicates are not checked: a pool registered twice would be deleted twice at shutdown.
    GetStaticPools().push_back(pool);
}

size_t GetStaticMemoryPoolCount()
{
    return s_StaticPools != nullptr ? s_StaticPools->size() : 0;
}

void DestroyStaticMemoryPools()
{
    if (s_StaticPools == nullptr)
        return;
    for (MemoryPool* pool : *s_StaticPools)
        ORVEL_DELETE(pool, kMemPoolAlloc);
    ORVEL_DELETE(s_StaticPools, kMemPoolAlloc);
    // Cleared so that the count reads 0, a repeated cleanup does nothing and a later registration
    // makes a new list.
    s_StaticPools = nullptr;
}
