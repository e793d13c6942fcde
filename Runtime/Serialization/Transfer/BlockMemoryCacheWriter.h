#pragma once
// BlockMemoryCacheWriter: a sink that keeps the stream in a list of 256-byte blocks under the
// writer's label, so that growing never moves bytes already written. A MemoryCacherReadBlocks over
// GetBlocks() with GetFileLength() and kBlockSize reads the stream back without a copy.
//
// One writer may take one stream after another (cloning writes every object of a set through the
// same writer): each CompleteWriting cuts or grows the list to the new stream's length, so the
// blocks of the longest stream are not kept for the rest of the writer's life.
//
// A block that cannot be allocated is reported; the writer then gives null for it (the cached
// writer drops what would go there and fails its completion) and CompleteWriting returns false.

#include <cstddef>
#include <string>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Keeps size and holds exactly size / 256 + 1 blocks afterwards.
    bool CompleteWriting(size_t size) override;
    // Grows the list to block + 1 blocks when it is shorter (never shrinks it).
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    // The length given to CompleteWriting; 0 until then.
    size_t GetFileLength() const override { return m_Size; }

    unsigned char* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }

private:
    // False when a block could not be allocated; the list then holds the blocks made so far.
    bool ResizeBlocks(size_t count);

    size_t m_Size = 0;
    int m_LockCount = 0;
    MemoryLabel m_Label;
    dynamic_array<unsigned char*> m_Blocks;
};
