/*
 * Supplies the running id, the byte and block counters and a default owner-tested free for derived
 * allocators.
 */
#include "Runtime/Core/BaseAllocator.h"

#include <atomic>

namespace
{
// Allocator ids are a running number that starts at 16.
std::atomic<uint32_t> s_NextAllocatorID {16};
} // namespace

BaseAllocator::BaseAllocator(const char* name) : m_Name(name), m_AllocatorID(s_NextAllocatorID++)
{
}

void BaseAllocator::AddAllocationAccounting(size_t size, size_t overhead)
{
    m_UsedBytes += size;
    m_OverheadBytes += overhead;
    if (m_UsedBytes > m_PeakUsedBytes)
        m_PeakUsedBytes = m_UsedBytes;
    ++m_AllocationCount;
}

void BaseAllocator::RemoveAllocationAccounting(size_t size, size_t overhead)
{
    // The peak stays as it is. Size and overhead must equal what was added, or the unsigned
    // counters drift or wrap.
    m_UsedBytes -= size;
    m_OverheadBytes -= overhead;
    --m_AllocationCount;
}

bool BaseAllocator::TryDeallocate(void* p, size_t* outSize)
{
    if (!Contains(p))
        return false;
    // Read before Deallocate, while p is still a live block.
    if (outSize != nullptr)
        *outSize = GetBlockSize(p);
    Deallocate(p);
    return true;
}
