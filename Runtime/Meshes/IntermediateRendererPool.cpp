/*
 * Creates one block pool per owner at its first allocation and threads the owners onto a list,
 * which the clean-up callback registered here walks to make them drop pools that the static pool
 * registry frees.
 */
#include "Runtime/Meshes/IntermediateRendererPool.h"

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"

namespace
{
constexpr int kPoolBubbleSize = 65536;
// The pools made since the runtime started, linked through m_NextMade (main thread only).
IntermediateRendererPool* s_MadePools = nullptr;
} // namespace

void IntermediateRendererPool::ForgetAllPools()
{
    for (IntermediateRendererPool* pool = s_MadePools; pool != nullptr;)
    {
        // Read before the link is cleared, or the walk would end at the first pool.
        IntermediateRendererPool* next = pool->m_NextMade;
        pool->m_Pool = nullptr;
        pool->m_NextMade = nullptr;
        pool = next;
    }
    s_MadePools = nullptr;
}

namespace
{
void NoPoolInit() {}
RegisterRuntimeInitializeAndCleanup s_PoolCallbacks(&NoPoolInit, &IntermediateRendererPool::ForgetAllPools);
} // namespace

void* IntermediateRendererPool::Allocate(size_t size)
{
    if (m_Pool == nullptr)
    {
        m_Pool = ORVEL_NEW(kMemPoolAlloc, MemoryPool)(false, m_Name, m_BlockSize, kPoolBubbleSize, kMemPoolAlloc);
        RegisterStaticMemoryPool(m_Pool);
        // An owner joins only while m_Pool is null, and ForgetAllPools resets both fields, so it
        // can't be linked twice.
        m_NextMade = s_MadePools;
        s_MadePools = this;
    }
    return m_Pool->Allocate(size);
}

void IntermediateRendererPool::Deallocate(void* block)
{
    if (block != nullptr && m_Pool != nullptr)
        m_Pool->Deallocate(block);
}

int IntermediateRendererPool::GetBlocksPerBubble() const { return m_Pool != nullptr ? m_Pool->GetBlocksPerBubble() : 0; }
