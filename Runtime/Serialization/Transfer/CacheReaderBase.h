#pragma once
// CacheReaderBase: a byte source (a file, memory blocks, a byte array) seen as a sequence of
// equal-size blocks that are locked one at a time. Readers hold a block locked while their cursor
// is inside it; the source decides what locking costs (a file reads the block in, memory does
// nothing).
//
// Contract of LockCacheBlock: [start, end) is valid memory of at most GetCacheSize() bytes that
// stays valid until the matching UnlockCacheBlock; a block at or past the end of the source gives
// an empty range (start == end, possibly both null). The last block of a source whose length is
// not a multiple of the block size ends at the source's end.

#include <cstddef>
#include <string>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;

    // Copies size bytes at position into destination without keeping them in the block cache.
    // Bytes the source does not have are written as zeros.
    virtual void DirectRead(void* destination, size_t position, size_t size) = 0;
    // Returns the block's lock count after locking (informational).
    virtual int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // The whole source when it is one memory area. Sources that are not report an error and give
    // null.
    virtual void* GetAddressOfMemory();
    // The source's bytes when its blocks lie back to back in one memory area (block i at
    // i * GetCacheSize()) that stays valid while the source lives; null otherwise. Asking reports
    // nothing.
    virtual const unsigned char* GetBlocksInOneArea() const { return nullptr; }
};

// Copies [position, position + size) of any source into destination block by block. Bytes beyond
// the source's end are written as zeros, so the destination is always fully defined.
void ReadThroughCache(CacheReaderBase& cacher, void* destination, size_t position, size_t size);
