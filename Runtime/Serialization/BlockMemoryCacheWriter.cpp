/*
 * Keeps written data in memory as zero-filled blocks of one size: locking a block grows the list
 * to reach it, and completing the write records the size and frees surplus blocks.
 */
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr size_t kReservedBlockPointers = 256;
constexpr int kBlockAlignment = 16;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label) : m_Label(label), m_Blocks(kMemDynamicArray)
{
    m_Blocks.reserve(kReservedBlockPointers);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter() { ResizeBlocks(0); }

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        ORVEL_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    // At least doubling keeps block-by-block writing from moving the pointer array each time.
    if (m_Blocks.capacity() < count)
        m_Blocks.reserve(std::max(count, m_Blocks.capacity() * 2));
    while (m_Blocks.size() < count)
    {
        unsigned char* block = static_cast<unsigned char*>(ORVEL_MALLOC_ALIGNED(m_Label, kBlockSize, kBlockAlignment));
        std::memset(block, 0, kBlockSize); // bytes skipped by the writer read back as 0
        m_Blocks.push_back(block);
    }
}

int BlockMemoryCacheWriter::LockCacheBlock(size_t block, unsigned char** start, unsigned char** end)
{
    // Skipped lower blocks are allocated too; growth moves only the pointers, so ranges handed out
    // earlier stay valid.
    if (m_Blocks.size() < block + 1)
        ResizeBlocks(block + 1);
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
    return ++m_LockCount;
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    // Size 0 keeps one block, and exactly two blocks of data keep 2 + 1 = 3.
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}
