#include "Runtime/Serialization/Transfer/BlockMemoryCacheWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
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

bool BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        ORVEL_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    // Doubling keeps a list that grows block by block (a long write locks each block in turn) from
    // being copied at every step.
    if (m_Blocks.capacity() < count)
        m_Blocks.reserve(std::max(count, m_Blocks.capacity() * 2));
    while (m_Blocks.size() < count)
    {
        unsigned char* block = static_cast<unsigned char*>(ORVEL_MALLOC_ALIGNED(m_Label, kBlockSize, kBlockAlignment));
        if (block == nullptr)
        {
            // The list keeps the blocks it has; the caller hands out no block beyond them.
            ORVEL_ERROR("BlockMemoryCacheWriter: out of memory for block %zu of the memory stream", m_Blocks.size());
            return false;
        }
        std::memset(block, 0, kBlockSize); // bytes skipped by the writer read back as 0
        m_Blocks.push_back(block);
    }
    return true;
}

int BlockMemoryCacheWriter::LockCacheBlock(size_t block, unsigned char** start, unsigned char** end)
{
    if (m_Blocks.size() < block + 1 && !ResizeBlocks(block + 1))
    {
        // Counted all the same: the cached writer unlocks every block it asked for.
        *start = nullptr;
        *end = nullptr;
        return ++m_LockCount;
    }
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
    return ++m_LockCount;
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    if (ResizeBlocks(size / kBlockSize + 1))
        return true;
    // Blocks that could not be made hold no bytes: the stream ends where the blocks end, so that a
    // reader over GetBlocks() never indexes past the list.
    m_Size = std::min(m_Size, m_Blocks.size() * kBlockSize);
    return false;
}
