/*
 * Serves a source that already lies in memory as separate blocks. A lock returns a range inside
 * the block itself, and DirectRead reports a range past the end before it copies through
 * ReadThroughCache, which is given this same reader.
 */
#include "Runtime/Serialization/Transfer/MemoryCacherReadBlocks.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

MemoryCacherReadBlocks::MemoryCacherReadBlocks(unsigned char* const* blocks, size_t fileLength, size_t blockSize)
    : m_Blocks(blocks), m_FileLength(fileLength), m_BlockSize(blockSize)
{
    if (m_BlockSize == 0 || (m_Blocks == nullptr && m_FileLength > 0))
    {
        ORVEL_ERROR("MemoryCacherReadBlocks: %s; the source is read as empty",
                    m_BlockSize == 0 ? "block size 0" : "no block array for a non-empty source");
        m_FileLength = 0;
        // LockCacheBlock divides by the block size, even for an empty source.
        m_BlockSize = std::max<size_t>(m_BlockSize, 1);
    }
}

// With 600 bytes in 256-byte blocks, block 2 gives the 88 bytes from 512 on and block 3 a null
// range. The quotient is tested first, so a huge block number cannot wrap the product.
int MemoryCacherReadBlocks::LockCacheBlock(size_t block, unsigned char** start, unsigned char** end)
{
    // Blocks past the source's end are not in the array: never index it there.
    if (block >= m_FileLength / m_BlockSize + 1 || block * m_BlockSize >= m_FileLength)
    {
        *start = nullptr;
        *end = nullptr;
        return 1;
    }
    *start = m_Blocks[block];
    *end = *start + std::min(m_BlockSize, m_FileLength - block * m_BlockSize);
    return 1;
}

void MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    // Subtracting avoids the sum position + size, which could overflow.
    if (position > m_FileLength || m_FileLength - position < size)
        ORVEL_ERROR(
            "MemoryCacherReadBlocks: read of %zu bytes at %zu passes the end of the %zu-byte source; the missing bytes read as zeros",
            size, position, m_FileLength);
    ReadThroughCache(*this, destination, position, size);
}

void* MemoryCacherReadBlocks::GetAddressOfMemory() { return m_Blocks != nullptr && m_FileLength > 0 ? m_Blocks[0] : nullptr; }
