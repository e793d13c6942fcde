/*
 * Allocation pops the head of the free chain and release pushes onto it; a head equal to the
 * array's length means no released index is waiting.
 */
#include "Runtime/Core/IndexFreeList.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

IndexFreeList::IndexFreeList() : m_Array(kMemDynamicArray), m_NextFree(1)
{
    // Element 0 is never handed out; it only keeps index 0 out of the chain.
    m_Array.push_back(2);
}

uint32_t IndexFreeList::Allocate()
{
    // On a new list this grows the array to {2, 2}; 1 is returned and 2 becomes the head.
    if (m_NextFree == m_Array.size())
        m_Array.push_back(m_NextFree + 1);
    const uint32_t result = m_NextFree;
    m_NextFree = m_Array[result];
    return result;
}

void IndexFreeList::Release(uint32_t index)
{
    if (index == 0 || index >= m_Array.size())
    {
        ORVEL_ERROR("IndexFreeList: index %u was never handed out; release ignored", index);
        return;
    }
    if (index == m_NextFree)
    {
        ORVEL_ERROR("IndexFreeList: index %u released twice; release ignored", index);
        return;
    }
    m_Array[index] = m_NextFree;
    m_NextFree = index;
}
