/*
 * Drives CachedWriter over growable memory, memory blocks and files, and checks that the bytes
 * come back unchanged through CachedReader. The round-trip tests share one stream:
 * WriteRecordStream sends it to the sink a test supplies, and ReadAndCheckStream rebuilds each
 * expected record from its index and compares. A writer is bound with InitWrite, written to and
 * repositioned, then finished with CompleteWriting before the stored bytes are examined. Other
 * tests cover block crossings, gaps and failing sinks.
 */
#include "Runtime/Serialization/Transfer/CachedWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Serialization/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/FileCacherRead.h"
#include "Runtime/Serialization/Transfer/FileCacherWrite.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/Transfer/Tests/CacherTestSupport.h"

namespace
{
// A record stream like a class transfer writes: mixed sizes, a string with its alignment, and a
// blob large enough to span several blocks.
struct Record
{
    uint8_t flag;
    uint16_t shortValue;
    int32_t intValue;
    float floatValue;
    double doubleValue;
    std::string name;
};

// Derives every field from the index alone, so the reading side can rebuild the expected record
// instead of keeping a copy. The narrow fields wrap: i = 66 gives 66001, stored as 465. Name
// lengths run from 0 to 8, so empty names occur too.
Record MakeRecord(int i)
{
    return Record{static_cast<uint8_t>(i * 3), static_cast<uint16_t>(i * 1000 + 1), -i * 77777, i * 0.25f, i / 3.0,
                  std::string(static_cast<size_t>(i % 9), static_cast<char>('a' + i % 26))};
}

// Order and Align calls must match ReadRecord. From a start on a multiple of 4, flag and
// shortValue take 3 bytes and the first Align adds one; the part before the name comes to 24
// bytes, and the name is then padded to a multiple of 4.
void WriteRecord(CachedWriter& writer, const Record& r)
{
    writer.Write(r.flag);
    writer.Write(r.shortValue);
    writer.Align();
    writer.Write(r.intValue);
    writer.Write(r.floatValue);
    writer.Write(r.doubleValue);
    const int32_t length = static_cast<int32_t>(r.name.size());
    writer.Write(length);
    writer.Write(r.name.data(), r.name.size());
    writer.Align();
}

Record ReadRecord(CachedReader& reader)
{
    Record r{};
    reader.Read(r.flag);
    reader.Read(r.shortValue);
    reader.Align();
    reader.Read(r.intValue);
    reader.Read(r.floatValue);
    reader.Read(r.doubleValue);
    int32_t length = 0;
    if (reader.ReadCheckedCount(length, 1))
    {
        r.name.resize(static_cast<size_t>(length));
        reader.Read(r.name.data(), r.name.size());
    }
    reader.Align();
    return r;
}

void ExpectSameRecord(const Record& a, const Record& b, int i)
{
    EXPECT_EQ(a.flag, b.flag) << i;
    EXPECT_EQ(a.shortValue, b.shortValue) << i;
    EXPECT_EQ(a.intValue, b.intValue) << i;
    EXPECT_EQ(a.floatValue, b.floatValue) << i;
    EXPECT_EQ(a.doubleValue, b.doubleValue) << i;
    EXPECT_EQ(a.name, b.name) << i;
}

constexpr int kRecordCount = 300;
constexpr size_t kBlobSize = 3000;

// Writes the records, a blob in the middle, and patches a leading count after the fact (a writer
// moving back to an earlier block). Returns the final length.
size_t WriteRecordStream(CacheWriterBase& sink)
{
    CachedWriter writer;
    writer.InitWrite(sink);
    // Differs from kRecordCount, so the reader's first check fails if the later patch does not
    // reach the sink.
    const int32_t placeholder = -1;
    writer.Write(placeholder);
    for (int i = 0; i < kRecordCount; ++i)
    {
        WriteRecord(writer, MakeRecord(i));
        if (i == kRecordCount / 2)
        {
            const std::string blob = PatternString(kBlobSize);
            writer.Write(blob.data(), blob.size());
        }
    }
    const size_t end = writer.GetPosition();
    writer.SetPosition(0);
    const int32_t count = kRecordCount;
    writer.Write(count);
    // The patch leaves the position at 4. It returns to the end before completion, as callers
    // expect the sink's final length to equal that end.
    writer.SetPosition(end);
    EXPECT_TRUE(writer.CompleteWriting());
    return end;
}

// ASSERT_EQ requires a void function, and a wrong count leaves only this helper, not the calling
// test. Reports are captured from before InitRead until after End, so a complaint at either point
// fails the check.
void ReadAndCheckStream(CacheReaderBase& source, size_t length)
{
    CapturedReports reports;
    CachedReader reader;
    reader.InitRead(source, 0, length);
    int32_t count = 0;
    reader.Read(count);
    ASSERT_EQ(count, kRecordCount);
    for (int i = 0; i < kRecordCount; ++i)
    {
        ExpectSameRecord(ReadRecord(reader), MakeRecord(i), i);
        if (i == kRecordCount / 2)
        {
            std::string blob(kBlobSize, '\0');
            reader.Read(blob.data(), blob.size());
            EXPECT_EQ(blob, PatternString(kBlobSize));
        }
    }
    EXPECT_EQ(reader.End(), length);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}
}

TEST(CachedWriter, RoundTripThroughAGrowableMemoryArray)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    MemoryCacheWriter sink(buffer);
    const size_t length = WriteRecordStream(sink);
    EXPECT_EQ(buffer.size(), length);
    EXPECT_EQ(buffer.capacity(), length); // the spare capacity was given back
    EXPECT_EQ(sink.GetLockCount(), 0);
    MemoryCacheReader source(buffer);
    ReadAndCheckStream(source, length);
    EXPECT_EQ(source.GetLockCount(), 0);
}

TEST(CachedWriter, RoundTripThroughMemoryBlocks)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    const size_t length = WriteRecordStream(sink);
    EXPECT_EQ(sink.GetFileLength(), length);
    // The stream is 11796 bytes: 4 for the count, 3000 for the blob and 8792 for the 300 records.
    // That fills 46 blocks of 256 and leaves 20 bytes for a 47th.
    EXPECT_EQ(sink.GetBlockCount(), length / 256 + 1);
    MemoryCacherReadBlocks source(sink.GetBlocks(), sink.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    ReadAndCheckStream(source, length);
}

TEST(CachedWriter, RoundTripThroughAFile)
{
    TemporaryFolder folder;
    size_t length = 0;
    {
        // The inner scope destroys the sink before the file is read back. The stream needs two
        // blocks of 7168 bytes, and patching the count returns to the first.
        FileCacherWrite sink(folder / "stream.bin", 7168);
        length = WriteRecordStream(sink);
        EXPECT_EQ(sink.GetFileLength(), length);
    }
    EXPECT_EQ(folder.Contents("stream.bin").size(), length); // cut to the final length
    FileCacherRead source(folder / "stream.bin", FileCacherRead::kSerializedFileBlockSize,
                          FileCacherRead::kSerializedFileBlockCount);
    ReadAndCheckStream(source, length);
    EXPECT_LE(source.GetCachedBlockCount(), 2u);
}

TEST(CachedWriter, SmallFileBlocksRoundTripToo)
{
    TemporaryFolder folder;
    size_t length = 0;
    {
        // Every record takes at least 24 bytes, so none fits in one 16-byte block. Single values
        // are split too: record 4 starts at byte 112 and its double covers bytes 124 to 131, in
        // blocks 7 and 8.
        FileCacherWrite sink(folder / "stream.bin", 16);
        length = WriteRecordStream(sink);
    }
    FileCacherRead source(folder / "stream.bin", 16, 2);
    ReadAndCheckStream(source, length);
}

TEST(CachedWriter, WriteEndingExactlyAtTheBlockEndCrossesToTheNextBlock)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    MemoryCacheWriter memory(buffer);
    CountingWriter sink(memory);
    CachedWriter writer;
    writer.InitWrite(sink);
    for (int32_t i = 0; i < 63; ++i)
        writer.Write(i);
    EXPECT_EQ(sink.locks, std::vector<size_t>({0}));
    const int32_t last = 63;
    writer.Write(last); // bytes 252..256
    // The 64th value fills bytes 252 to 255, so the writer lands on 256 and locks block 1 at once,
    // having released block 0. That extra lock adds nothing to the final size of 256.
    EXPECT_EQ(sink.locks, std::vector<size_t>({0, 1}));
    EXPECT_EQ(writer.GetPosition(), 256u);
    EXPECT_EQ(sink.held, 1);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(sink.held, 0);
    ASSERT_EQ(buffer.size(), 256u);
    int32_t value;
    std::memcpy(&value, buffer.data() + 252, 4);
    EXPECT_EQ(value, 63);
}

TEST(CachedWriter, PositionsAlignAndGapsReadBackAsZeros)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    MemoryCacheWriter sink(buffer);
    CachedWriter writer;
    writer.InitWrite(sink);
    const uint8_t one = 0xAB;
    const struct
    {
        size_t setTo;
        size_t afterAlign;
    } cases[] = {{13, 16}, {16, 16}, {255, 256}, {600, 600}, {1021, 1024}};
    // Each position lies at or past the previous end, which leaves gaps; the jump from 256 to 600
    // skips the whole of block 1. A write at 600 ends at 601 and aligns to 604, while one at 255
    // ends on 256 and stays there.
    for (const auto& c : cases)
    {
        writer.SetPosition(c.setTo);
        EXPECT_EQ(writer.GetPosition(), c.setTo);
        writer.Write(one);
        writer.Align();
        EXPECT_EQ(writer.GetPosition(), (c.setTo + 1 + 3) & ~size_t(3)) << c.setTo;
    }
    const size_t end = writer.GetPosition();
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(buffer.size(), end);
    for (size_t i = 0; i < end; ++i)
    {
        const bool written = i == 13 || i == 16 || i == 255 || i == 600 || i == 1021;
        ASSERT_EQ(buffer[i], written ? 0xAB : 0) << i;
    }
}

TEST(CachedWriter, LargeWriteSpansManyBlocks)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    CachedWriter writer;
    writer.InitWrite(sink);
    const std::string bytes = PatternString(256 * 7 + 33);
    // The lead byte shifts the data by one, so the large write starts inside block 0, covers six
    // whole blocks and ends with 34 bytes in block 7.
    const uint8_t lead = 1;
    writer.Write(lead);
    writer.Write(bytes.data(), bytes.size());
    EXPECT_EQ(writer.GetPosition(), bytes.size() + 1);
    EXPECT_TRUE(writer.CompleteWriting());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(static_cast<char>(sink.GetBlocks()[(i + 1) / 256][(i + 1) % 256]), bytes[i]) << i;
}

TEST(CachedWriter, UnboundWriterDropsBytesAndSaysSo)
{
    CapturedReports reports;
    CachedWriter writer;
    const int32_t value = 3;
    writer.Write(value);
    EXPECT_TRUE(reports.Contains("CachedWriter used without InitWrite"));
    EXPECT_FALSE(writer.CompleteWriting());
}

TEST(FileCacherWrite, FileThatCannotBeCreatedIsReportedAndCompletionFails)
{
    TemporaryFolder folder;
    CapturedReports reports;
    FileCacherWrite sink(folder / "no/such/folder/out.bin", 64);
    EXPECT_TRUE(reports.Contains("Could not open file " + (folder / "no/such/folder/out.bin") + " for write"));
    CachedWriter writer;
    writer.InitWrite(sink);
    // 300 bytes run across several 64-byte blocks, so the writer has to carry on over a sink that
    // has no file until CompleteWriting returns the failure.
    const std::string bytes = PatternString(300);
    writer.Write(bytes.data(), bytes.size());
    EXPECT_FALSE(writer.CompleteWriting());
}

TEST(CacheWriterBase, SinksWithoutOneMemoryAreaReportGetAddressOfMemory)
{
    CapturedReports reports;
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    EXPECT_EQ(blocks.GetAddressOfMemory(), nullptr);
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    MemoryCacheWriter memory(buffer);
    EXPECT_EQ(memory.GetAddressOfMemory(), nullptr);
    // One report for each call, whichever sink it was made on.
    EXPECT_EQ(reports.Console().size(), 2u);
    EXPECT_TRUE(reports.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
    EXPECT_EQ(memory.GetPathName(), "MemoryStream");
    EXPECT_EQ(blocks.GetPathName(), "MemoryStream");
}
