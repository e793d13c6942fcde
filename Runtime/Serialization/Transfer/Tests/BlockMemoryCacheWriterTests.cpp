#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Serialization/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/CachedWriter.h"
#include "Runtime/Serialization/Transfer/MemoryCacherReadBlocks.h"

namespace
{
std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

// Writes the bytes from position 0 and completes, as cloning does for each object of a set.
void WriteStream(BlockMemoryCacheWriter& sink, const std::vector<uint8_t>& bytes)
{
    CachedWriter writer;
    writer.InitWrite(sink);
    writer.Write(bytes.data(), bytes.size());
    ASSERT_TRUE(writer.CompleteWriting());
}

std::vector<uint8_t> ReadStream(const BlockMemoryCacheWriter& sink)
{
    MemoryCacherReadBlocks source(sink.GetBlocks(), sink.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    CachedReader reader;
    reader.InitRead(source, 0, sink.GetFileLength());
    std::vector<uint8_t> bytes(sink.GetFileLength());
    reader.Read(bytes.data(), bytes.size());
    EXPECT_EQ(reader.End(), bytes.size());
    return bytes;
}

// One writer takes stream after stream: each completion fits the block list to its own length
// (size / 256 + 1 blocks, so a stream ending on a block boundary keeps one empty block), and the
// blocks read back exactly the latest stream.
TEST(BlockMemoryCacheWriter, EachCompletionFitsTheBlocksToThatStream)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    const struct
    {
        size_t length;
        size_t blocks;
    } cases[] = {{1000, 4}, {10, 1}, {256, 2}, {255, 1}, {2049, 9}, {0, 1}};
    uint8_t seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> bytes = Pattern(c.length, seed++);
        WriteStream(sink, bytes);
        EXPECT_EQ(sink.GetFileLength(), c.length);
        EXPECT_EQ(sink.GetBlockCount(), c.blocks);
        EXPECT_EQ(sink.GetLockCount(), 0);
        EXPECT_EQ(ReadStream(sink), bytes);
    }
}

TEST(BlockMemoryCacheWriter, LockingGrowsTheListButNeverShrinksIt)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    unsigned char* start = nullptr;
    unsigned char* end = nullptr;
    EXPECT_EQ(sink.LockCacheBlock(5, &start, &end), 1);
    EXPECT_EQ(sink.GetBlockCount(), 6u);
    EXPECT_EQ(end - start, 256);
    EXPECT_EQ(start, sink.GetBlocks()[5]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 16, 0u);
    EXPECT_EQ(start[0], 0); // a new block reads as zeros
    EXPECT_EQ(sink.LockCacheBlock(1, &start, &end), 2);
    EXPECT_EQ(sink.GetBlockCount(), 6u);
    sink.UnlockCacheBlock(1);
    sink.UnlockCacheBlock(5);
    EXPECT_EQ(sink.GetLockCount(), 0);
    EXPECT_EQ(sink.GetFileLength(), 0u); // nothing completed yet
    EXPECT_EQ(sink.GetCacheSize(), 256u);
}
} // namespace
