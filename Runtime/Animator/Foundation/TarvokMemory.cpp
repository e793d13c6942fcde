/*
 * Serves animator memory in two ways: straight from the labelled heap, or cut from a chain of
 * blocks by moving one position forward. The chain grows at its tail, when a request does not fit
 * or room is reserved ahead, and is freed from its head. Head, current block and position are
 * either all null or all set.
 */
#include "Runtime/Animator/Foundation/TarvokMemory.h"

#include <cstdint>

#include "Runtime/Core/MemoryManager.h"

namespace tarvok::memory
{
void* TarvokAllocator::Allocate(size_t size, size_t alignment)
{
    return MallocWithLabel(size, static_cast<int>(alignment), m_Label, kAllocateOptionNone, __FILE__, __LINE__);
}

void TarvokAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeWithLabel(pointer, m_Label);
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity)
{
    // Without this check the sum below could wrap, giving a tiny allocation whose header claims a
    // huge capacity.
    if (capacity > SIZE_MAX - kBlockOverhead)
        return nullptr;
    void* memory = MallocWithLabel(capacity + kBlockOverhead, 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    const uintptr_t afterHeader = reinterpret_cast<uintptr_t>(memory) + sizeof(Block);
    block->next = nullptr;
    // With a 24-byte header and memory at 0x1000, 0x1018 rounds up to 0x1020. Rounding adds at
    // most 15 bytes, which the overhead already holds.
    block->dataStart = reinterpret_cast<uint8_t*>((afterHeader + 15) & ~uintptr_t(15));
    block->capacity = capacity;
    return block;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Head == nullptr)
    {
        Block* first = NewBlock(m_BlockSize);
        if (first == nullptr)
            return nullptr;
        m_Head = m_Current = first;
        m_Position = first->dataStart;
    }
    const uintptr_t position = reinterpret_cast<uintptr_t>(m_Position);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->dataStart) + m_Current->capacity;
    // Compared as room left, so that a huge request cannot wrap the sum around.
    const bool fits = size <= end - position && alignment - 1 <= end - position - size;
    if (!fits)
    {
        // A block's data starts on 16; a stricter alignment needs its worst-case padding inside
        // the block, or the aligned request would run past the block's end.
        size_t capacity = size;
        if (alignment > 16)
        {
            if (size > SIZE_MAX - alignment)
                return nullptr;
            // For size 100 and alignment 64 this gives 148: a start on 16 needs at most 48 bytes
            // of padding.
            capacity = size + alignment - 16;
        }
        Block* block = NewBlock(capacity > m_BlockSize ? capacity : m_BlockSize);
        if (block == nullptr)
            return nullptr;
        m_Current->next = block;
        m_Current = block;
        m_Position = block->dataStart;
    }
    // The mask works only for powers of two: 0x1009 with alignment 8 becomes 0x1010.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_Position) + (alignment - 1)) & ~uintptr_t(alignment - 1);
    m_Position = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    Block* block = NewBlock(size);
    if (block == nullptr)
        return;
    if (m_Current != nullptr)
        m_Current->next = block;
    else
        m_Head = block;
    m_Current = block;
    m_Position = block->dataStart;
}

void ChainedAllocator::Reset()
{
    for (Block* block = m_Head; block != nullptr;)
    {
        // The link lives inside the block, so it must be read before the block is freed.
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    m_Head = m_Current = nullptr;
    m_Position = nullptr;
}
} // namespace tarvok::memory
