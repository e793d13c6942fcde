#pragma once
// MemoryCacherReadBlocks: an array of equal-size memory blocks that belongs to someone else (a
// decompressed web file, the blocks of a BlockMemoryCacheWriter) as a block source. Nothing is
// copied or freed; the blocks must outlive the cacher. Block i holds bytes [i × block size,
// (i + 1) × block size) of the source, the last one possibly fewer.

#include <cstddef>
#include <string>

#include "Runtime/Serialization/Transfer/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    static constexpr size_t kWebFileBlockSize = 102400;

    // blocks must hold ceil(fileLength / blockSize) pointers. A block size of 0 makes an empty
    // source (reported), since no block could be addressed.
    MemoryCacherReadBlocks(unsigned char* const* blocks, size_t fileLength, size_t blockSize);

    void DirectRead(void* destination, size_t position, size_t size) override;
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_FileLength; }
    void* GetAddressOfMemory() override;

private:
    unsigned char* const* m_Blocks;
    size_t m_FileLength;
    size_t m_BlockSize;
};
