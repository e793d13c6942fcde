#pragma once
// FileCacherRead: a file on disk as a block source. At most a given number of unlocked blocks stay
// in memory; when another is needed the least recently locked unlocked block is dropped. Locked
// blocks are never dropped, so the cache may hold more than the maximum while they are locked.
// The object and its blocks live under the File memory label.
//
// The file length is taken once, when the cacher is made: a file that changes length afterwards
// is read as if it still had it (bytes that are gone read as zeros).

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"

class File;

class FileCacherRead : public CacheReaderBase
{
public:
    static constexpr size_t kSerializedFileBlockSize = 7168;
    static constexpr int kSerializedFileBlockCount = 2;

    // A file that cannot be opened is reported; the cacher is still usable and reads nothing (its
    // length is what the file system said, and every byte reads as zero).
    FileCacherRead(std::string_view path, size_t blockSize, int maximumBlocks);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void DirectRead(void* destination, size_t position, size_t size) override;
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_FileSize; }

    // For tests and statistics: blocks held in memory, and whether one block is among them.
    size_t GetCachedBlockCount() const { return m_Blocks.size(); }
    bool IsBlockCached(size_t block) const;

private:
    struct CacheBlock
    {
        unsigned char* data;
        size_t index;
        int lockCount;
        uint32_t stamp;
    };

    size_t FindBlock(size_t block) const; // index into m_Blocks, or m_Blocks.size()
    size_t BytesInBlock(size_t block) const;
    void EvictOneBlock();
    void ReadFromFile(size_t position, void* destination, size_t size);

    dynamic_array<CacheBlock> m_Blocks; // sorted by block index
    size_t m_BlockSize;
    int m_MaximumBlocks;
    size_t m_FileSize = 0;
    uint32_t m_UseCounter = 0;
    std::string m_Path;
    File* m_File = nullptr;
};
