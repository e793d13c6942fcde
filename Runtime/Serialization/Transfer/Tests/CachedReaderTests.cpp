/*
 * Checks that CachedReader gives the same bytes, positions and corruption reports whether its data
 * comes from a file, a list of separate memory blocks or one memory array, then tests those
 * sources directly. A case builds a Source holding pattern bytes, binds a reader with InitRead to
 * a start and a size, moves and reads, and calls End, which returns the final position and can
 * still report an overrun. The pattern depends on the absolute position, so a read from the wrong
 * place shows up as wrong bytes. Reports are gathered by a CapturedReports object, and
 * CountingReader wraps a source to record block locks and direct reads.
 */
#include "Runtime/Serialization/Transfer/CachedReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Serialization/Transfer/FileCacherRead.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/Transfer/Tests/CacherTestSupport.h"

namespace
{
// This text follows the file name in a report, so the tests search for it anywhere in the report,
// whichever source is being read.
const char* kCorruptedPrefix = "is corrupted! Remove it and launch orvel again!";

// The same pattern bytes behind each kind of source. Memory blocks are separate allocations cut to
// their exact length, so a read past any block's end is an out-of-bounds access that the address
// sanitizer sees.
enum class SourceKind
{
    kFile,
    kMemoryBlocks,
    kMemoryArray,
};

// Owns the pattern bytes together with the cacher that serves them, so a test can keep one object
// alive for as long as its readers run.
struct Source
{
    SourceKind kind;
    size_t length;
    // For kMemoryArray the constructor replaces the requested value with the reader's fixed block
    // size, so tests that need the real size must read it from here.
    size_t blockSize;
    TemporaryFolder folder;
    std::vector<std::vector<uint8_t>> blocks;
    // Holds raw pointers into the vectors of blocks, index for index. They stay valid only while
    // those vectors are neither resized nor destroyed.
    std::vector<unsigned char*> blockPointers;
    dynamic_array<uint8_t> array{kMemDynamicArray};
    // Declared last so that it is destroyed first, before the folder, blocks and array it was
    // built from. Keep it below them when adding members.
    std::unique_ptr<CacheReaderBase> cacher;

    // The block size must not be zero for kMemoryBlocks with a non-empty source, because the loop
    // that cuts the blocks advances by it.
    Source(SourceKind sourceKind, size_t sourceLength, size_t sourceBlockSize)
        : kind(sourceKind), length(sourceLength), blockSize(sourceBlockSize)
    {
        switch (kind)
        {
            case SourceKind::kFile:
                folder.Write("data.bin", PatternString(length));
                cacher = std::make_unique<FileCacherRead>(folder / "data.bin", blockSize, 2);
                break;
            case SourceKind::kMemoryBlocks:
                // The last block holds just the remainder: 100 bytes in blocks of 16 give six full
                // blocks and a seventh of 4 bytes. A length of zero gives no blocks at all.
                for (size_t begin = 0; begin < length; begin += blockSize)
                {
                    std::vector<uint8_t> block;
                    for (size_t i = begin; i < std::min(length, begin + blockSize); ++i)
                        block.push_back(PatternByte(i));
                    blocks.push_back(std::move(block));
                }
                for (std::vector<uint8_t>& block : blocks)
                    blockPointers.push_back(block.data());
                cacher = std::make_unique<MemoryCacherReadBlocks>(blockPointers.data(), length, blockSize);
                break;
            case SourceKind::kMemoryArray:
                array = MakePattern(length);
                // The requested size has no effect on this kind, so the field is corrected to keep
                // offsets computed from it on real block boundaries.
                blockSize = MemoryCacheReader::kBlockSize;
                cacher = std::make_unique<MemoryCacheReader>(array);
                break;
        }
    }
};

// A new SourceKind has to be added here as well, or the tests that loop over the kinds will pass
// it by.
const SourceKind kAllKinds[] = {SourceKind::kFile, SourceKind::kMemoryBlocks, SourceKind::kMemoryArray};

::testing::AssertionResult MatchesPattern(const std::vector<uint8_t>& bytes, size_t position)
{
    // The position is the absolute source offset of the first byte, not an index into the vector.
    // The first mismatch ends the comparison, and an empty vector matches.
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != PatternByte(position + i))
            return ::testing::AssertionFailure() << "byte " << i << " of a read at " << position << " is "
                                                 << int(bytes[i]) << ", expected " << int(PatternByte(position + i));
    }
    return ::testing::AssertionSuccess();
}
}

// Crosses offsets around the block boundaries with sizes around the block size, so reads start,
// end and pass on both sides of a boundary. A fresh reader per case keeps one case's position out
// of the next.
TEST(CachedReader, ReadsAnyOffsetAndSizeAcrossBlockBoundariesOfEverySource)
{
    for (SourceKind kind : kAllKinds)
    {
        // Built only to learn the block size in effect, since the offsets, sizes and length of the
        // real source are multiples of it.
        Source probe(kind, 16, kind == SourceKind::kMemoryArray ? 256 : 16);
        const size_t bs = probe.blockSize;
        // Long enough for each combination to stay in range: with blocks of 16 the source has 133
        // bytes and the furthest read ends at 30 + 48 = 78. That is why no report is expected
        // below.
        Source source(kind, 8 * bs + 5, bs);
        const size_t offsets[] = {0, 1, bs - 1, bs, bs + 3, 2 * bs - 2};
        const size_t sizes[] = {1, 2, 4, bs - 1, bs, bs + 1, 2 * bs + 5, 3 * bs};
        CapturedReports reports;
        for (size_t offset : offsets)
        {
            for (size_t size : sizes)
            {
                SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " offset " << offset << " size " << size);
                CachedReader reader;
                reader.InitRead(*source.cacher, 0, source.length);
                reader.SetPosition(offset);
                std::vector<uint8_t> bytes(size);
                reader.Read(bytes.data(), size);
                EXPECT_TRUE(MatchesPattern(bytes, offset));
                EXPECT_EQ(reader.GetPosition(), offset + size);
                EXPECT_EQ(reader.End(), offset + size);
            }
        }
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
}

// Mixes 1, 2 and 4 byte reads from an odd start, so that values are unaligned and some are split
// between two blocks of 16.
TEST(CachedReader, SequentialTypedReadsWalkThroughTheWholeSource)
{
    for (SourceKind kind : kAllKinds)
    {
        Source source(kind, 1000, 16);
        CachedReader reader;
        reader.InitRead(*source.cacher, 3, 997);
        size_t position = 3;
        // Each pass consumes 7 bytes. From position 3, 142 passes fit and end at 997; another
        // would need bytes up to 1004, past the source's 1000.
        while (position + 7 <= 1000)
        {
            uint8_t one;
            uint16_t two;
            uint32_t four;
            reader.Read(one);
            reader.Read(two);
            reader.Read(four);
            const uint8_t expected[7] = {PatternByte(position),     PatternByte(position + 1), PatternByte(position + 2),
                                         PatternByte(position + 3), PatternByte(position + 4), PatternByte(position + 5),
                                         PatternByte(position + 6)};
            // The expected numbers are copied from the pattern bytes with memcpy, which gives the
            // machine's own byte order and needs no alignment at offsets 1 and 3.
            uint16_t expectedTwo;
            uint32_t expectedFour;
            std::memcpy(&expectedTwo, expected + 1, 2);
            std::memcpy(&expectedFour, expected + 3, 4);
            ASSERT_EQ(one, expected[0]) << position;
            ASSERT_EQ(two, expectedTwo) << position;
            ASSERT_EQ(four, expectedFour) << position;
            position += 7;
        }
        EXPECT_EQ(reader.End(), position);
        EXPECT_FALSE(reader.IsOutOfBounds());
    }
}

TEST(CachedReader, FieldsReadAsOneRecordGiveWhatFieldByFieldReadsBlockByBlockGive)
{
    // The records are read straight from the source, where a byte array's blocks in one area let
    // the reader serve whole runs of blocks at once.
    // 19-byte records from an odd start, so records straddle every block boundary, over a range
    // that ends with the source, a range that ends inside a later block (served, reported at End) and one that ends
    // inside the first block, and a range longer than its truncated source.
    struct Range
    {
        const char* name;
        size_t start;
        size_t size;
    };
    const Range ranges[] = {{"whole", 3, 997}, {"ends in a later block", 3, 600}, {"ends in the first block", 3, 10},
                            {"longer than the source", 3, 2000}};
    // The fields take 1 + 4 + 2 + 8 + 4 = 19 bytes in the stream, but the struct in memory has
    // padding, so records are compared by field and never as raw memory.
    struct Record
    {
        uint8_t a = 0;
        uint32_t b = 0;
        uint16_t c = 0;
        uint64_t d = 0;
        float e = 0;
        bool operator==(const Record& o) const
        {
            // The float is compared by its bytes because pattern bytes can form a NaN, which is
            // not equal to itself under ==.
            return a == o.a && b == o.b && c == o.c && d == o.d && std::memcmp(&e, &o.e, sizeof e) == 0;
        }
    };
    for (SourceKind kind : kAllKinds)
    {
        for (const Range& range : ranges)
        {
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << ", " << range.name);
            Source source(kind, 1000, 16);
            // 60 records run past the end of every range, so each case ends out of bounds.
            std::vector<Record> records(60);
            std::vector<size_t> positions;
            bool recordsOutOfBounds = false;
            size_t recordEnd = 0;
            std::string recordText;
            {
                // The scope ends this capture and this reader before the reference walk creates
                // its own, so the two report texts stay separate. The results are copied to the
                // outer variables first.
                CapturedReports reports;
                CachedReader reader;
                reader.InitRead(*source.cacher, range.start, range.size);
                for (Record& r : records)
                {
                    reader.ReadFields(r.a, r.b, r.c, r.d, r.e);
                    positions.push_back(reader.GetPosition());
                }
                // Taken before End, as in the reference walk, because End can itself report an
                // overrun and would blur which step found it.
                recordsOutOfBounds = reader.IsOutOfBounds();
                recordEnd = reader.End();
                recordText = reports.Text();
            }
            // Guards the comparison below: without it, two walks that both failed to report would
            // count as equal.
            EXPECT_NE(recordText.find(kCorruptedPrefix), std::string::npos) << recordText;

            // The reference walk: field by field and block by block (the counting wrapper does
            // not offer the source's blocks as one area, so no window is used).
            CountingReader blockByBlock(*source.cacher);
            CapturedReports reports;
            CachedReader reader;
            reader.InitRead(blockByBlock, range.start, range.size);
            for (size_t i = 0; i < records.size(); ++i)
            {
                // A new record each time starts with zeroed fields, so no value from the previous
                // record can stand in for one that was not read.
                Record r;
                reader.Read(r.a);
                reader.Read(r.b);
                reader.Read(r.c);
                reader.Read(r.d);
                reader.Read(r.e);
                ASSERT_TRUE(r == records[i]) << "record " << i;
                ASSERT_EQ(reader.GetPosition(), positions[i]) << "record " << i;
            }
            EXPECT_EQ(reader.IsOutOfBounds(), recordsOutOfBounds);
            EXPECT_EQ(reader.End(), recordEnd);
            // The whole text is compared, so both ways of reading must report the same positions
            // in the same order, not merely both fail.
            EXPECT_EQ(reports.Text(), recordText);
        }
    }
}

// Shows that reaching a block's end does not lock the next block early; the lock waits until a
// byte of that block is needed.
TEST(CachedReader, ReadEndingExactlyAtTheBlockEndStaysOnTheFastPath)
{
    Source source(SourceKind::kMemoryBlocks, 64, 16);
    CountingReader counting(*source.cacher);
    CachedReader reader;
    reader.InitRead(counting, 0, 64);
    uint32_t value;
    for (int i = 0; i < 4; ++i)
        reader.Read(value); // bytes 12..16 end exactly at the first block's end
    // Four reads of 4 bytes use up block 0 exactly, and it is still the only block that was
    // locked. The fifth read then brings in block 1.
    EXPECT_EQ(counting.locks, std::vector<size_t>({0}));
    reader.Read(value);
    EXPECT_EQ(counting.locks, std::vector<size_t>({0, 1}));
    reader.End();
    // End has to give back the block the reader still holds, so the locks and unlocks balance.
    EXPECT_EQ(counting.held, 0);
}

// A read that starts on a block boundary and covers whole blocks should bypass the block cache and
// reach the source as a single request.
TEST(CachedReader, WholeBlocksAreReadWithOneDirectRead)
{
    Source source(SourceKind::kFile, 5 * 7168, 7168);
    CountingReader counting(*source.cacher);
    CachedReader reader;
    reader.InitRead(counting, 0, 5 * 7168);
    // Placing the cursor on the boundary of block 1 leaves no partial block before the read, and
    // three full blocks leave none after it, so all 21504 bytes qualify for the direct read.
    reader.SetPosition(7168);
    std::vector<uint8_t> bytes(3 * 7168);
    reader.Read(bytes.data(), bytes.size());
    ASSERT_EQ(counting.directReads.size(), 1u);
    EXPECT_EQ(counting.directReads[0].position, 7168u);
    EXPECT_EQ(counting.directReads[0].size, 3u * 7168);
    EXPECT_TRUE(MatchesPattern(bytes, 7168));
    EXPECT_EQ(reader.End(), 4u * 7168);
    EXPECT_EQ(counting.held, 0);
}

// The range covers bytes 100 to 107 and ends inside the first block, where the end is enforced at
// once: two 4-byte reads fit and the third is refused.
TEST(CachedReader, RangeEndViolationIsReportedOnceAndReadsZeros)
{
    Source source(SourceKind::kMemoryArray, 512, 256);
    CapturedReports reports;
    CachedReader reader;
    reader.InitRead(*source.cacher, 100, 8);
    uint32_t first = 0, second = 0;
    reader.Read(first);
    reader.Read(second);
    uint32_t expected;
    std::memcpy(&expected, source.array.data() + 104, 4);
    EXPECT_EQ(second, expected);

    // A second reader shows that finishing exactly on the range end is no violation. The first
    // reader stays bound to the same source meanwhile and goes on below.
    CachedReader ended;
    ended.InitRead(*source.cacher, 100, 8);
    ended.Read(first);
    ended.Read(second);
    EXPECT_EQ(ended.End(), 108u);
    EXPECT_TRUE(reports.Empty()) << reports.Text();

    // Starts non-zero so that the check proves the failed read wrote zeros instead of leaving the
    // variable alone.
    uint32_t third = 0xFFFFFFFF;
    reader.Read(third);
    EXPECT_EQ(third, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    // Finding the text at index 0 means the report begins with it. The 112 is where the refused
    // read would have ended, from 108 plus 4 bytes.
    EXPECT_EQ(reports.Text().find("The file 'MemoryStream' is corrupted! Remove it and launch orvel again!\n"
                                  "[Position out of bounds! 112 > 108]"),
              0u)
        << reports.Text();
    // The count is remembered because later failures on this reader must still give zeros but add
    // no further report.
    const size_t reportCount = reports.Console().size();
    uint32_t fourth = 0xFFFFFFFF;
    reader.Read(fourth);
    EXPECT_EQ(fourth, 0u);
    EXPECT_EQ(reports.Console().size(), reportCount);
    EXPECT_EQ(reader.End(), 108u); // the cursor never moved past the failed reads
}

// A position below the range start is reported, and the cursor is then at the start, 100, not at
// the requested 90.
TEST(CachedReader, PositionBeforeTheRangeStartIsReported)
{
    Source source(SourceKind::kMemoryArray, 512, 256);
    CapturedReports reports;
    CachedReader reader;
    reader.InitRead(*source.cacher, 100, 50);
    reader.SetPosition(90);
    EXPECT_TRUE(reports.Contains("[Position out of bounds! 90 < 100]")) << reports.Text();
    EXPECT_EQ(reader.GetPosition(), 100u);
    reader.End();
}

// Unlike a range end in the first block, one inside a later block does not stop the read. Block 1
// covers 256 to 511, so bytes 296 to 303 are served, and End finds the cursor at 304, beyond 300.
TEST(CachedReader, OverrunInsideALaterBlockIsServedAndReportedAtEnd)
{
    Source source(SourceKind::kMemoryArray, 1024, 256);
    CapturedReports reports;
    CachedReader reader;
    reader.InitRead(*source.cacher, 100, 200); // range end 300, inside block 1
    reader.SetPosition(296);
    std::vector<uint8_t> bytes(8);
    reader.Read(bytes.data(), bytes.size());
    EXPECT_TRUE(MatchesPattern(bytes, 296)); // real bytes of the source, no report yet
    EXPECT_TRUE(reports.Empty());
    EXPECT_EQ(reader.End(), 304u);
    EXPECT_TRUE(reports.Contains("[Position out of bounds! 304 > 300]")) << reports.Text();
}

TEST(CachedReader, ReadPastTheEndOfAFileOrMemoryBlockGivesZerosAndTheReport)
{
    // The range claims more than the source has (a truncated file): the source's length wins.
    for (SourceKind kind : kAllKinds)
    {
        SCOPED_TRACE(int(kind));
        Source source(kind, 100, 16);
        CapturedReports reports;
        CachedReader reader;
        reader.InitRead(*source.cacher, 0, 200);
        // The read will want bytes 90 to 105 of a 100-byte source, so it crosses the end of the
        // data whatever the block size.
        reader.SetPosition(90);
        std::vector<uint8_t> bytes(16, 0xEE);
        reader.Read(bytes.data(), bytes.size());
        // A failed read is all or nothing: the ten bytes that do exist, 90 to 99, are zeroed along
        // with the six that do not.
        EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0));
        EXPECT_TRUE(reports.Contains(kCorruptedPrefix));
        EXPECT_TRUE(reports.Contains("[Position out of bounds! 106 > 100]")) << reports.Text();
        // Whatever follows is defined too, and nothing more is reported.
        const size_t reportCount = reports.Console().size();
        std::vector<uint8_t> more(40, 0xEE);
        reader.Read(more.data(), more.size());
        reader.Skip(1000);
        reader.Read(more.data(), more.size());
        EXPECT_EQ(more, std::vector<uint8_t>(40, 0));
        EXPECT_EQ(reports.Console().size(), reportCount);
        // Neither the failed reads nor the Skip after them moved the cursor, so End returns the
        // position of the last valid move.
        EXPECT_EQ(reader.End(), 90u);
    }
}

// Positions that are already multiples of four stay put and the others go up to the next one, so
// 17 becomes 20. The steps to 16 also land exactly on a block boundary.
TEST(CachedReader, AlignRoundsTheAbsolutePositionUpToFour)
{
    Source source(SourceKind::kMemoryBlocks, 64, 16);
    const struct
    {
        size_t from;
        size_t to;
    } cases[] = {{13, 16}, {16, 16}, {14, 16}, {15, 16}, {17, 20}, {0, 0}};
    for (const auto& c : cases)
    {
        CachedReader reader;
        reader.InitRead(*source.cacher, 0, 64);
        reader.SetPosition(c.from);
        reader.Align();
        EXPECT_EQ(reader.GetPosition(), c.to) << c.from;
        reader.End();
    }
}

// The two skips add up to 45, which is in the third block of 16. The second one passes over a
// block without reading from it.
TEST(CachedReader, SkipMovesAcrossBlocks)
{
    Source source(SourceKind::kFile, 200, 16);
    CachedReader reader;
    reader.InitRead(*source.cacher, 0, 200);
    reader.Skip(5);
    reader.Skip(40);
    uint8_t value = 0;
    reader.Read(value);
    EXPECT_EQ(value, PatternByte(45));
    EXPECT_EQ(reader.End(), 46u);
}

// The bytes left run to the nearer of the range end and the source end.
TEST(CachedReader, BytesLeftInRangeIsBoundedByRangeAndSource)
{
    Source source(SourceKind::kMemoryArray, 300, 256);
    CachedReader reader;
    reader.InitRead(*source.cacher, 10, 100);
    EXPECT_EQ(reader.GetBytesLeftInRange(), 100u);
    reader.Skip(30);
    EXPECT_EQ(reader.GetBytesLeftInRange(), 70u);
    reader.End();

    CapturedReports reports;
    // The same reader is bound again after End. The range would reach 350, but the source stops at
    // 300, so 50 bytes are left from 250.
    reader.InitRead(*source.cacher, 250, 100); // the source ends at 300
    EXPECT_EQ(reader.GetBytesLeftInRange(), 50u);
    reader.End();
}

// A stored count is accepted only if it is not negative and that many elements can fit in the
// bytes left. This keeps a damaged count from driving a huge allocation or loop.
TEST(CachedReader, CheckedCountRejectsNegativeAndOversizedCounts)
{
    const struct
    {
        int32_t stored;
        size_t elementSize;
        bool usable;
        int32_t result;
    } cases[] = {
        {-1, 4, false, 0},
        {INT32_MIN, 1, false, 0},
        {0x7FFFFFFF, 4, false, 0},
        {0x7FFFFFFF, 0, false, 0}, // an element of no size still counts as one byte
        {15, 4, true, 15},         // exactly the 60 bytes left
        {16, 4, false, 0},         // one element too many
        {0, 16, true, 0},
        {60, 1, true, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.stored << " x " << c.elementSize);
        // The count takes the first 4 of 64 bytes, which leaves 60 for the elements: 15 elements
        // of 4 bytes fit exactly and 16 would need 64.
        dynamic_array<uint8_t> bytes(64, 0, kMemDynamicArray);
        std::memcpy(bytes.data(), &c.stored, 4);
        MemoryCacheReader cacher(bytes);
        CapturedReports reports;
        CachedReader reader;
        reader.InitRead(cacher, 0, 64);
        // A starting value that no case expects proves that the count is written even when it is
        // rejected, in which case it becomes 0.
        int32_t count = -99;
        EXPECT_EQ(reader.ReadCheckedCount(count, c.elementSize), c.usable);
        EXPECT_EQ(count, c.result);
        EXPECT_EQ(reports.Contains("The file 'MemoryStream' is corrupted!"), !c.usable) << reports.Text();
        EXPECT_EQ(reports.Contains("[Element count out of bounds! "), !c.usable);
        reader.End();
    }
}

// A count read deep in a range, in a block that is not cut at the range end (reached by a read
// across a block boundary, which opens a window where the blocks lie in one area): the bytes left
// are bounded by the range end or the source's end, whichever is nearer, exactly as at the start.
TEST(CachedReader, CheckedCountInALaterBlockIsBoundedByTheRangeAndTheSource)
{
    const struct
    {
        bool pastTheSource; // the range runs 100 bytes past the source's end
        size_t rangeBeyondCount; // else: bytes of the range after the count
        int32_t overLeft; // the count stored: the bytes left / elementSize, plus this
        size_t elementSize;
        bool usable;
    } cases[] = {
        {false, 9, 0, 1, true}, {false, 9, 1, 1, false}, {false, 9, 0, 4, true}, {false, 9, 1, 4, false},
        {false, 0, 0, 8, true}, {false, 0, 1, 1, false}, {true, 0, 0, 1, true}, {true, 0, 1, 1, false},
        {true, 0, 0, 3, true},  {true, 0, 1, 3, false},
    };
    // Both layouts use a single allocation, but only MemoryCacheReader is given it as an area; the
    // other source gets one pointer per block.
    for (const bool oneArea : {false, true})
    {
        const size_t blockSize = oneArea ? MemoryCacheReader::kBlockSize : 16;
        const size_t length = 4 * blockSize;
        // Three bytes into the third block, so the count is read well away from the first block
        // and from an unaligned position. With blocks of 16 this is position 35.
        const size_t countAt = 2 * blockSize + 3;
        dynamic_array<uint8_t> area(length, 0, kMemDynamicArray);
        std::vector<unsigned char*> blockPointers;
        for (size_t begin = 0; begin < length; begin += blockSize)
            blockPointers.push_back(area.data() + begin);
        for (const auto& c : cases)
        {
            // With blocks of 16 the source has 64 bytes, so a range running past it leaves 64 - 35
            // - 4 = 25 bytes after the count.
            const size_t left = c.pastTheSource ? length - countAt - 4 : c.rangeBeyondCount;
            const size_t rangeEnd = c.pastTheSource ? length + 100 : countAt + 4 + left;
            // The division rounds down to the largest count that fits: 25 bytes hold 8 elements of
            // 3 bytes, and adding one asks for 27 bytes, which must be refused.
            const int32_t stored = static_cast<int32_t>(left / c.elementSize) + c.overLeft;
            SCOPED_TRACE(::testing::Message() << (oneArea ? "one area: " : "blocks: ") << stored << " x " << c.elementSize
                                              << ", " << left << " bytes left");
            std::memcpy(area.data() + countAt, &stored, 4);
            std::unique_ptr<CacheReaderBase> cacher;
            if (oneArea)
                cacher = std::make_unique<MemoryCacheReader>(area);
            else
                cacher = std::make_unique<MemoryCacherReadBlocks>(blockPointers.data(), length, blockSize);
            CapturedReports reports;
            CachedReader reader;
            reader.InitRead(*cacher, 3, rangeEnd - 3);
            // The 4-byte read from here crosses into the third block and ends 2 bytes inside it,
            // at 34 for blocks of 16. The Skip then covers the one byte up to the count.
            reader.SetPosition(2 * blockSize - 2);
            uint32_t across = 0;
            reader.Read(across);
            reader.Skip(countAt - reader.GetPosition());
            int32_t count = -99;
            EXPECT_EQ(reader.ReadCheckedCount(count, c.elementSize), c.usable);
            EXPECT_EQ(count, c.usable ? stored : 0);
            EXPECT_EQ(reports.Contains("[Element count out of bounds! "), !c.usable) << reports.Text();
            EXPECT_EQ(reader.IsOutOfBounds(), !c.usable);
            // The count's own 4 bytes are consumed whether or not it is accepted; only the reads
            // that follow a rejection fail.
            EXPECT_EQ(reader.GetPosition(), countAt + 4);
            reader.End();
        }
    }
}

TEST(CachedReader, TruncatedStreamGivesEmptyFieldsAndDefinedValues)
{
    // A stream of [count][count floats][int] cut short after 40 float bytes, in memory and in a
    // file: the reader reports, the array comes back empty, and the following fields read as zero
    // instead of bytes from beyond the data.
    const int32_t count = 1000;
    std::string truncated(4 + 40, '\0');
    std::memcpy(truncated.data(), &count, 4);
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.assign(truncated.begin(), truncated.end());
    TemporaryFolder folder;
    folder.Write("truncated.bin", truncated);
    MemoryCacheReader memory(bytes);
    FileCacherRead file(folder / "truncated.bin", 16, 2);
    CacheReaderBase* sources[] = {&memory, &file};
    for (CacheReaderBase* source : sources)
    {
        SCOPED_TRACE(source->GetPathName());
        CapturedReports reports;
        CachedReader reader;
        // The claimed size is 4 + 4000 + 4 = 4008 bytes while the source has 44, so the check must
        // rely on the 40 bytes really left after the count and not on the range.
        reader.InitRead(*source, 0, 4 + count * 4 + 4); // the object claims its full size
        int32_t read = -1;
        EXPECT_FALSE(reader.ReadCheckedCount(read, sizeof(float)));
        EXPECT_EQ(read, 0);
        EXPECT_TRUE(reports.Contains("is corrupted! Remove it and launch orvel again!\n"
                                     "[Element count out of bounds! 1000 elements of at least 4 bytes, 40 bytes left]"))
            << reports.Text();
        std::vector<uint8_t> rest(100, 0xEE);
        reader.Read(rest.data(), rest.size());
        EXPECT_EQ(rest, std::vector<uint8_t>(100, 0));
        // The rejected count has already been reported, so the failed read after it adds nothing.
        EXPECT_EQ(reports.Console().size(), 1u);
        EXPECT_EQ(reader.End(), 4u);
    }
}

// The three bounds are checked independently within one call, in the order source end, range end,
// range start.
TEST(CachedReader, OneCheckCanReportEveryBoundItPasses)
{
    Source source(SourceKind::kMemoryArray, 40, 256);
    CapturedReports reports;
    CachedReader reader;
    reader.InitRead(*source.cacher, 10, 40); // range end 50, past the 40-byte source
    // Start 5 is below 10, and 5 + 51 = 56 is beyond both the source's 40 bytes and the range end
    // at 50, so this one call breaks all three bounds.
    reader.CheckRange(5, 51);
    const std::string text = reports.Text();
    const size_t file = text.find("[Position out of bounds! 56 > 40]");
    const size_t range = text.find("[Position out of bounds! 56 > 50]");
    const size_t start = text.find("[Position out of bounds! 5 < 10]");
    ASSERT_NE(file, std::string::npos) << text;
    ASSERT_NE(range, std::string::npos) << text;
    ASSERT_NE(start, std::string::npos) << text;
    EXPECT_LT(file, range);
    EXPECT_LT(range, start);
    reader.CheckRange(5, 51);
    EXPECT_EQ(reports.Text(), text); // reported once per reader
    reader.End();
}

// Using a reader before InitRead must be harmless: the value is zeroed, the misuse is reported,
// and End gives position 0.
TEST(CachedReader, UnboundReaderReadsZerosAndSaysSo)
{
    CapturedReports reports;
    CachedReader reader;
    uint32_t value = 7;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reports.Contains("CachedReader used without InitRead"));
    EXPECT_EQ(reader.End(), 0u);
}

// The destructor must release the lock when a caller leaves early without End; otherwise the
// source would keep the block locked.
TEST(CachedReader, ReaderReleasesItsBlockWhenDestroyedWithoutEnd)
{
    Source source(SourceKind::kMemoryBlocks, 64, 16);
    CountingReader counting(*source.cacher);
    {
        // The inner scope destroys the reader before the final check, while the counting wrapper
        // it refers to is still alive.
        CachedReader reader;
        reader.InitRead(counting, 20, 30);
        EXPECT_EQ(counting.held, 1);
    }
    EXPECT_EQ(counting.held, 0);
}

// The maximum of two blocks is a soft limit: a locked block cannot be dropped because its caller
// still holds pointers into it, so a third lock makes the cache grow.
TEST(FileCacherRead, KeepsLockedBlocksBeyondTheMaximumAndEvictsWhenUnlocked)
{
    TemporaryFolder folder;
    folder.Write("f.bin", PatternString(64 * 4));
    FileCacherRead cacher(folder / "f.bin", 64, 2);
    unsigned char* start[3];
    unsigned char* end[3];
    for (size_t i = 0; i < 3; ++i)
        cacher.LockCacheBlock(i, &start[i], &end[i]);
    EXPECT_EQ(cacher.GetCachedBlockCount(), 3u);
    EXPECT_EQ(start[2][0], PatternByte(128));
    cacher.UnlockCacheBlock(0);
    // Unlocking block 0 brings the cache back to its maximum at once by dropping that block, the
    // only one not locked. The later unlocks drop nothing, as two blocks are within the limit.
    EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);
    EXPECT_FALSE(cacher.IsBlockCached(0));
    cacher.UnlockCacheBlock(1);
    cacher.UnlockCacheBlock(2);
    EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);
}

// Block 0 is locked again after both were released, which makes it the more recent one, so loading
// block 2 must push out block 1.
TEST(FileCacherRead, EvictsTheLeastRecentlyUsedUnlockedBlock)
{
    TemporaryFolder folder;
    folder.Write("f.bin", PatternString(64 * 4));
    FileCacherRead cacher(folder / "f.bin", 64, 2);
    unsigned char* start;
    unsigned char* end;
    cacher.LockCacheBlock(0, &start, &end);
    cacher.LockCacheBlock(1, &start, &end);
    cacher.UnlockCacheBlock(1);
    cacher.UnlockCacheBlock(0);
    cacher.LockCacheBlock(0, &start, &end); // block 1 is now the least recently used
    cacher.UnlockCacheBlock(0);
    cacher.LockCacheBlock(2, &start, &end);
    EXPECT_TRUE(cacher.IsBlockCached(0));
    EXPECT_FALSE(cacher.IsBlockCached(1));
    EXPECT_TRUE(cacher.IsBlockCached(2));
    cacher.UnlockCacheBlock(2);
}

// The 100 bytes split into 64 and 36, so block 1 ends early at the file end. Block 5 lies wholly
// beyond the file and comes back empty, yet its lock is still paired with an unlock.
TEST(FileCacherRead, LastShortBlockEndsAtTheFileEnd)
{
    TemporaryFolder folder;
    folder.Write("f.bin", PatternString(100));
    FileCacherRead cacher(folder / "f.bin", 64, 2);
    EXPECT_EQ(cacher.GetFileLength(), 100u);
    EXPECT_EQ(cacher.GetPathName(), folder / "f.bin");
    unsigned char* start;
    unsigned char* end;
    cacher.LockCacheBlock(1, &start, &end);
    EXPECT_EQ(end - start, 36);
    EXPECT_EQ(start[35], PatternByte(99));
    cacher.UnlockCacheBlock(1);
    cacher.LockCacheBlock(5, &start, &end);
    EXPECT_EQ(end, start);
    cacher.UnlockCacheBlock(5);
}

// Only 10 of the 20 bytes exist from position 90. The assertion is reported without stopping the
// read, which delivers those 10 and zeros the rest of the buffer.
TEST(FileCacherRead, DirectReadPastTheEndAssertsAndReadsWhatTheFileHas)
{
    TemporaryFolder folder;
    folder.Write("f.bin", PatternString(100));
    FileCacherRead cacher(folder / "f.bin", 64, 2);
    CapturedReports reports;
    std::vector<uint8_t> bytes(20, 0xEE);
    cacher.DirectRead(bytes.data(), 90, bytes.size());
    EXPECT_TRUE(reports.Contains("m_FileSize - position < size"));
    EXPECT_TRUE(MatchesPattern(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), 90));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), std::vector<uint8_t>(10, 0));
}

// A file that cannot be opened acts as an empty source, so a reader bound to it fails its first
// read through the usual bounds check, 4 > 0.
TEST(FileCacherRead, MissingFileIsReportedAndReadsNothing)
{
    TemporaryFolder folder;
    CapturedReports reports;
    FileCacherRead cacher(folder / "missing.bin", 7168, 2);
    EXPECT_TRUE(reports.Contains("Could not open file " + (folder / "missing.bin") + " for read")) << reports.Text();
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    CachedReader reader;
    reader.InitRead(cacher, 0, 4);
    uint32_t value = 5;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reports.Contains("[Position out of bounds! 4 > 0]"));
    reader.End();
}

TEST(FileCacherRead, RelativePathIsMadeAbsoluteUnderTheBaseFolder)
{
    TemporaryFolder folder;
    folder.Write("sub/f.bin", PatternString(10));
    // Set before the cacher is built, so that the relative name can be resolved against this
    // folder.
    SetBaseFolder(folder.Path());
    FileCacherRead cacher("sub/f.bin", 64, 2);
    EXPECT_EQ(cacher.GetPathName(), folder / "sub/f.bin");
    EXPECT_EQ(cacher.GetFileLength(), 10u);
}

// A file has no single memory address, so the call reports and returns null. The memory sources
// return the address of their first byte.
TEST(CacheReaderBase, SourcesWithoutOneMemoryAreaReportGetAddressOfMemory)
{
    TemporaryFolder folder;
    folder.Write("f.bin", "abcd");
    FileCacherRead file(folder / "f.bin", 64, 2);
    CapturedReports reports;
    EXPECT_EQ(file.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(reports.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));

    dynamic_array<uint8_t> bytes = MakePattern(10);
    MemoryCacheReader memory(bytes);
    EXPECT_EQ(memory.GetAddressOfMemory(), bytes.data());
    // Ten bytes fit in one block of 16, so a single pointer describes the whole source.
    unsigned char* blocks[] = {bytes.data()};
    MemoryCacherReadBlocks blockSource(blocks, 10, 16);
    EXPECT_EQ(blockSource.GetAddressOfMemory(), bytes.data());
    EXPECT_EQ(blockSource.GetPathName(), "none");
}

// The first copy, bytes 5 to 34, takes in parts of three blocks of 16. The second asks for 40 to
// 59 from a 50-byte source, so its last 10 bytes must be zeros.
TEST(ReadThroughCache, CopiesARangeAndZeroFillsPastTheSource)
{
    Source source(SourceKind::kMemoryBlocks, 50, 16);
    std::vector<uint8_t> bytes(30, 0xEE);
    ReadThroughCache(*source.cacher, bytes.data(), 5, 30);
    EXPECT_TRUE(MatchesPattern(bytes, 5));
    std::vector<uint8_t> tail(20, 0xEE);
    ReadThroughCache(*source.cacher, tail.data(), 40, 20);
    EXPECT_TRUE(MatchesPattern(std::vector<uint8_t>(tail.begin(), tail.begin() + 10), 40));
    EXPECT_EQ(std::vector<uint8_t>(tail.begin() + 10, tail.end()), std::vector<uint8_t>(10, 0));
}

// The pointer list has no entry for a block past the end, so the index must be checked against the
// length before the list is read.
TEST(MemoryCacherReadBlocks, BlocksPastTheEndAreEmptyAndNeverIndexed)
{
    Source source(SourceKind::kMemoryBlocks, 32, 16); // exactly two blocks: no third pointer exists
    // Starts from a non-null value that is never dereferenced, to prove that the call itself sets
    // both pointers to null.
    unsigned char* start = reinterpret_cast<unsigned char*>(1);
    unsigned char* end = start;
    source.cacher->LockCacheBlock(2, &start, &end);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(end, nullptr);
    // Multiplying this index by the block size overflows size_t, so the bounds check must give the
    // right answer even for an index this large.
    source.cacher->LockCacheBlock(SIZE_MAX / 4, &start, &end);
    EXPECT_EQ(start, nullptr);
}
