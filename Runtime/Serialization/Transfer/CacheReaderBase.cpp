/*
 * Copies byte ranges out of a block source by locking one block at a time and zero-filling what it
 * lacks; the address query is an error-reporting default.
 */
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ORVEL_ERROR("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void ReadThroughCache(CacheReaderBase& cacher, void* destination, size_t position, size_t size)
{
    if (size == 0)
        return;
    unsigned char* out = static_cast<unsigned char*>(destination);
    const size_t blockSize = cacher.GetCacheSize();
    // Clamped so the sum cannot wrap; the bytes cut off here are zeroed after the loop.
    const size_t end = position + std::min(size, SIZE_MAX - position);
    const size_t firstBlock = position / blockSize;
    // end is exclusive: with 256-byte blocks, position 250 and size 10 give end 260, so block 0
    // supplies 6 bytes and block 1 supplies 4.
    const size_t lastBlock = (end - 1) / blockSize;
    for (size_t block = firstBlock; block <= lastBlock; ++block)
    {
        const size_t blockBegin = block * blockSize;
        const size_t from = std::max(position, blockBegin);
        const size_t to = std::min(end, blockBegin + blockSize);
        unsigned char* start = nullptr;
        unsigned char* stop = nullptr;
        cacher.LockCacheBlock(block, &start, &stop);
        // A short block (the source's end) leaves the rest of the piece as zeros.
        const size_t available = static_cast<size_t>(stop - start);
        const size_t offsetInBlock = from - blockBegin;
        // Testing the offset first keeps the unsigned subtraction from wrapping when the block
        // ends before the piece starts.
        const size_t copied = offsetInBlock < available ? std::min(to - from, available - offsetInBlock) : 0;
        if (copied > 0)
            std::memcpy(out + (from - position), start + offsetInBlock, copied);
        if (copied < to - from)
            std::memset(out + (from - position) + copied, 0, (to - from) - copied);
        cacher.UnlockCacheBlock(block);
    }
    if (end - position < size)
        std::memset(out + (end - position), 0, size - (end - position));
}
