/*
 * Presents a byte buffer in memory as a block source. LockCacheBlock copies nothing: it points
 * into the buffer, so its pointers hold as long as the buffer is neither freed nor reallocated.
 * DirectRead copies instead and accepts ranges that pass the end.
 */
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"

size_t MemoryCacheReader::GetFileLength() const { return m_Buffer->size(); }

void* MemoryCacheReader::GetAddressOfMemory() { return const_cast<uint8_t*>(m_Buffer->data()); }

const unsigned char* MemoryCacheReader::GetBlocksInOneArea() const { return m_Buffer->data(); }

int MemoryCacheReader::LockCacheBlock(size_t block, unsigned char** start, unsigned char** end)
{
    const size_t size = m_Buffer->size();
    // The first test keeps the product in the second from overflowing; the second rejects a block
    // that would start exactly at the end.
    if (block < size / kBlockSize + 1 && block * kBlockSize < size)
    {
        *start = const_cast<uint8_t*>(m_Buffer->data()) + block * kBlockSize;
        *end = *start + std::min(kBlockSize, size - block * kBlockSize);
    }
    else
    {
        *start = nullptr;
        *end = nullptr;
    }
    // One counter serves the whole buffer and rises for a missing block too, so the result is not
    // a count per block.
    return ++m_LockCount;
}

void MemoryCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    const size_t length = m_Buffer->size();
    // For 20 bytes at 90 of 100, ten are copied and ten zeroed.
    const size_t available = position < length ? std::min(size, length - position) : 0;
    if (available < size)
        ORVEL_ERROR(
            "MemoryCacheReader: read of %zu bytes at %zu passes the end of the %zu-byte buffer; the missing bytes read as zeros",
            size, position, length);
    if (available > 0)
        std::memcpy(destination, m_Buffer->data() + position, available);
    if (available < size)
        std::memset(static_cast<unsigned char*>(destination) + available, 0, size - available);
}
