/*
 * Serves a file in fixed-size blocks through a small cache. LockCacheBlock finds or loads a block,
 * stamps it and counts the lock; UnlockCacheBlock lowers the count, and the block stays cached
 * until EvictOneBlock picks it. DirectRead goes past the cache straight to the file. Both paths
 * read through ReadFromFile, which fills what it cannot get with zeros, and both measure against
 * the length taken in the constructor.
 */
#include "Runtime/Serialization/Transfer/FileCacherRead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr int kBlockAlignment = 16;
}

FileCacherRead::FileCacherRead(std::string_view path, size_t blockSize, int maximumBlocks)
    : m_Blocks(kMemFile), m_BlockSize(blockSize), m_MaximumBlocks(std::max(maximumBlocks, 1)),
      m_Path(MakeAbsolutePath(path))
{
    // Readers align positions inside a block, which is only the stream's alignment when blocks
    // start at multiples of 4.
    if (m_BlockSize == 0 || m_BlockSize % 4 != 0)
    {
        // Rounds up: 10 becomes 12, and 0 becomes 4 through the max.
        const size_t rounded = std::max<size_t>((m_BlockSize + 3) & ~size_t(3), 4);
        ORVEL_ERROR("FileCacherRead: block size %zu is not a positive multiple of 4; using %zu", m_BlockSize, rounded);
        m_BlockSize = rounded;
    }
    const int64_t length = ::GetFileLength(m_Path);
    m_FileSize = length > 0 ? static_cast<size_t>(length) : 0;
    m_File = ORVEL_NEW(kMemFile, File)();
    if (!m_File->Open(m_Path, kReadPermission, kSilentReturnOnOpenFail))
        ORVEL_ERROR("Could not open file %s for read", m_Path.c_str());
}

FileCacherRead::~FileCacherRead()
{
    // Locked blocks are freed too, so pointers from LockCacheBlock end with the cacher.
    for (const CacheBlock& block : m_Blocks)
        ORVEL_FREE(kMemFile, block.data);
    m_Blocks.clear();
    ORVEL_DELETE(m_File, kMemFile);
}

size_t FileCacherRead::FindBlock(size_t block) const
{
    const CacheBlock* found = std::lower_bound(m_Blocks.begin(), m_Blocks.end(), block,
                                               [](const CacheBlock& a, size_t index) { return a.index < index; });
    if (found != m_Blocks.end() && found->index == block)
        return static_cast<size_t>(found - m_Blocks.begin());
    return m_Blocks.size();
}

bool FileCacherRead::IsBlockCached(size_t block) const { return FindBlock(block) != m_Blocks.size(); }

size_t FileCacherRead::BytesInBlock(size_t block) const
{
    // Bounding the index first keeps the product below from overflowing. With 10000 bytes in
    // blocks of 7168, block 0 has 7168 bytes, block 1 has 2832 and block 2 none.
    if (block >= m_FileSize / m_BlockSize + 1)
        return 0;
    const size_t begin = block * m_BlockSize;
    return begin < m_FileSize ? std::min(m_BlockSize, m_FileSize - begin) : 0;
}

void FileCacherRead::ReadFromFile(size_t position, void* destination, size_t size)
{
    size_t got = 0;
    if (m_File->IsOpen() && size > 0)
        got = m_File->Read(static_cast<int64_t>(position), destination, size);
    // A file that shrank after the cacher was made, or one that never opened, reads as zeros.
    if (got < size)
        std::memset(static_cast<unsigned char*>(destination) + got, 0, size - got);
}

void FileCacherRead::EvictOneBlock()
{
    size_t victim = m_Blocks.size();
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        // A victim equal to the size means none is chosen yet; after that the smaller stamp, an
        // earlier last lock, wins.
        if (m_Blocks[i].lockCount == 0 && (victim == m_Blocks.size() || m_Blocks[i].stamp < m_Blocks[victim].stamp))
            victim = i;
    }
    if (victim == m_Blocks.size())
        return; // every block is locked
    ORVEL_FREE(kMemFile, m_Blocks[victim].data);
    m_Blocks.erase(m_Blocks.begin() + victim);
}

int FileCacherRead::LockCacheBlock(size_t block, unsigned char** start, unsigned char** end)
{
    size_t slot = FindBlock(block);
    if (slot == m_Blocks.size())
    {
        // When the cache is full of locked blocks nothing is dropped, and the insert below goes
        // over the maximum.
        if (m_Blocks.size() >= static_cast<size_t>(m_MaximumBlocks))
            EvictOneBlock();
        CacheBlock fresh{static_cast<unsigned char*>(ORVEL_MALLOC_ALIGNED(kMemFile, m_BlockSize, kBlockAlignment)), block,
                         0, 0};
        const size_t count = BytesInBlock(block);
        if (count > 0)
            ReadFromFile(block * m_BlockSize, fresh.data, count);
        // Searched after the eviction, which may have shifted the slots; inserting here keeps the
        // index order that FindBlock relies on.
        CacheBlock* place = std::lower_bound(m_Blocks.begin(), m_Blocks.end(), block,
                                             [](const CacheBlock& a, size_t index) { return a.index < index; });
        slot = static_cast<size_t>(place - m_Blocks.begin());
        m_Blocks.insert(place, fresh);
    }
    // A block past the file's end is cached and counted as well, but its start equals its end. The
    // data buffer is a separate allocation, so handed-out pointers survive moves of the entries.
    CacheBlock& entry = m_Blocks[slot];
    entry.stamp = ++m_UseCounter;
    ++entry.lockCount;
    *start = entry.data;
    *end = entry.data + BytesInBlock(block);
    return entry.lockCount;
}

void FileCacherRead::UnlockCacheBlock(size_t block)
{
    const size_t slot = FindBlock(block);
    if (slot == m_Blocks.size() || m_Blocks[slot].lockCount <= 0)
    {
        ORVEL_ERROR("FileCacherRead: block %zu of '%s' unlocked but not locked", block, m_Path.c_str());
        return;
    }
    // With a maximum of 2 and blocks 0, 1 and 2 locked, unlocking 0 leaves three entries, so block
    // 0 is dropped. Within the maximum it stays for reuse without a file read.
    if (--m_Blocks[slot].lockCount == 0 && m_Blocks.size() > static_cast<size_t>(m_MaximumBlocks))
        EvictOneBlock();
}

void FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    // Compared by subtraction because position + size could overflow. For 20 bytes at 9990 of
    // 10000, ten are available and the other ten are zeroed.
    if (position > m_FileSize || m_FileSize - position < size)
    {
        ORVEL_ASSERT_FAILED("m_FileSize - position < size");
        const size_t available = position < m_FileSize ? m_FileSize - position : 0;
        ReadFromFile(position, destination, available);
        std::memset(static_cast<unsigned char*>(destination) + available, 0, size - available);
        return;
    }
    ReadFromFile(position, destination, size);
}
