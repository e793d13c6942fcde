/*
 * Builds web files in memory, feeds them to WebFileLoader in pieces and checks what its worker
 * thread makes of them: entries, error texts, readiness, chunk counts and cache folders. Tests run
 * beside the worker, so states in the middle of a download are polled with WaitFor, while final
 * states are read after a Feed with the end flag and WaitAndUpdate. The base fixture holds one
 * reference to each loader it makes and swaps in a short, counted sleep for the loader's waits. A
 * derived fixture adds a bundle cache in a temporary folder, which has to outlive the loaders that
 * write to it.
 */
#include "Runtime/Serialization/WebFileLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/Tests/WebFileTestWriter.h"

namespace
{
using webfiletest::Entry;
using webfiletest::Layout;
using webfiletest::CRCOfEntries;
using webfiletest::EntryBytes;
using webfiletest::NoiseBytes;

// Atomic because the worker adds to it while a test reads it. It is not reset between tests, so a
// test compares it with a value it read earlier.
std::atomic<int> s_Waits {0};

// The loader's waits last a millisecond in these tests and are counted, so a test can tell that
// the worker has looked at its queue again.
void CountedShortWait(double)
{
    // Counted before the sleep, so a wait that has just begun is already in the number.
    s_Waits.fetch_add(1);
    Thread::Sleep(0.001);
}

// Polls (1 ms steps, at most 20 s) until the condition holds.
bool WaitFor(const std::function<bool()>& condition)
{
    // The sleep below goes straight to Thread::Sleep and not through CountedShortWait, so a test's
    // own polling does not raise s_Waits.
    for (int i = 0; i < 20000; ++i)
    {
        if (condition())
            return true;
        Thread::Sleep(0.001);
    }
    // One last look, so a condition that came true during the final sleep is not reported as a
    // timeout.
    return condition();
}

// Header field offsets of a file made by webfiletest::MakeWebFile (default texts).
struct HeaderOffsets
{
    // Byte positions of the fields, not their values: the header's size is ReadU32At(file,
    // o.headerSize). Each field is a 32-bit big-endian number.
    size_t headerSize, readyLevelCount, levelCount, levels, fileSize;
};

// Adds up the fields in file order. Both texts are variable in length and end in a zero byte,
// hence the two + 1. With texts of 5 and 7 characters headerSize lies at 9 + 4 + 6 + 8 + 4 = 31,
// levelCount at 39 and levels at 43; one 8-byte level record puts fileSize at 51. Only fileSize
// depends on levelCount, so a caller that needs just the other fields may pass any count.
HeaderOffsets OffsetsOf(const Layout& layout, uint32_t levelCount)
{
    const size_t signature = 9; // "OrvelWeb" or "OrvelRaw" and its zero byte
    HeaderOffsets o {};
    o.headerSize = signature + 4 + layout.text1.size() + 1 + layout.text2.size() + 1 + 4;
    o.readyLevelCount = o.headerSize + 4;
    o.levelCount = o.headerSize + 8;
    o.levels = o.headerSize + 12;
    o.fileSize = o.levels + 8 * levelCount;
    return o;
}

// Does no bounds check: at + 3 must lie inside the vector. The casts come before the shifts
// because a byte of 0x80 or more, promoted to int, does not fit when shifted left by 24.
uint32_t ReadU32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

void WriteU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04, the order ReadU32At
    // expects.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The same file without level records (count 0; sizes adjusted).
std::vector<uint8_t> WithoutLevels(std::vector<uint8_t> file, const Layout& layout)
{
    const HeaderOffsets o = OffsetsOf(layout, 1);
    // Read before the field is set to 0 below, since the erase and both size corrections need the
    // old count.
    const uint32_t count = ReadU32At(file, o.levelCount);
    // The records lie behind the count fields, so erasing them leaves the offsets up to o.levels
    // valid; what followed the records moves down to o.levels.
    file.erase(file.begin() + o.levels, file.begin() + o.levels + 8 * count);
    WriteU32At(file, o.levelCount, 0);
    WriteU32At(file, o.readyLevelCount, 0);
    // Header size and file size both shrink by the erased bytes, 8 for a file with one level. Left
    // as they were, they would point past the real start of the payload and the real end of the
    // file.
    WriteU32At(file, o.headerSize, ReadU32At(file, o.headerSize) - 8 * count);
    WriteU32At(file, o.levels, ReadU32At(file, o.levels) - 8 * count); // fileSize now follows the count
    return file;
}

// A compressed file whose LZMA stream uses the cached 8 MiB dictionary size.
std::vector<uint8_t> CompressedWithLargeDictionary(const std::vector<uint8_t>& payloadData)
{
    Layout layout;
    layout.compressed = true;
    std::vector<uint8_t> file = webfiletest::MakeWebFile(layout, payloadData);
    const HeaderOffsets o = OffsetsOf(layout, 1);
    const uint32_t headerSize = ReadU32At(file, o.headerSize);
    // Cuts the file back to its header, dropping the payload that MakeWebFile compressed, so the
    // new stream can be appended in its place.
    file.resize(headerSize);
    const std::vector<uint8_t> payload = webfiletest::CompressLzmaAlone(payloadData, 8u << 20);
    file.insert(file.end(), payload.begin(), payload.end());
    // The new stream may differ in length from the old one, and a file whose length does not match
    // this field ends in a bad file length error.
    WriteU32At(file, o.fileSize, static_cast<uint32_t>(file.size()));
    return file;
}

// Owns one reference to each loader made through NewLoader. A failed ASSERT leaves a test body
// early, so TearDown releases whatever the test had not released itself.
class WebFileLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { SetWebFileLoaderSleepFunction(&CountedShortWait); }
    void TearDown() override
    {
        // Loaders go before the sleep function is cleared, so their workers run with the counted
        // short wait until they end.
        for (WebFileLoader* loader : m_Loaders)
            loader->Release();
        SetWebFileLoaderSleepFunction(nullptr);
    }

    // Without a cache name the download stays in memory. A crc of 0 means no check: such a loader
    // can be ready before the download ends and reports no mismatch.
    WebFileLoader* NewLoader(const char* cacheName = nullptr, int version = 0, uint32_t crc = 0)
    {
        WebFileLoader* loader = new WebFileLoader(cacheName, version, crc);
        loader->Retain();
        m_Loaders.push_back(loader);
        return loader;
    }

    // Takes only a loader from NewLoader that has not been released yet, because erasing the end
    // iterator is undefined. It leaves the list before the Release, so TearDown does not drop the
    // reference a second time. The pointer must not be used afterwards.
    void ReleaseLoader(WebFileLoader* loader)
    {
        m_Loaders.erase(std::find(m_Loaders.begin(), m_Loaders.end(), loader));
        loader->Release();
    }

    // Feeds the file in pieces of pieceSize (0: whole), ends the download and waits for it.
    static void FeedAllAndWait(WebFileLoader& loader, const std::vector<uint8_t>& file, size_t pieceSize = 0)
    {
        // For an empty file pieceSize stays 0, but the loop below then does not run at all and
        // only the ending Feed is sent.
        if (pieceSize == 0)
            pieceSize = file.size();
        // The last piece is whatever is left: 300 bytes in pieces of 131 go out as 131, 131 and
        // 38.
        for (size_t at = 0; at < file.size(); at += pieceSize)
            loader.Feed(file.data() + at, static_cast<uint32_t>(std::min(pieceSize, file.size() - at)), false);
        // The end comes as a Feed of its own without data, so here the last data piece does not
        // carry the end flag. Tests that want both in one call use Feed directly.
        loader.Feed(nullptr, 0, true);
        loader.WaitAndUpdate();
    }

    std::vector<WebFileLoader*> m_Loaders;
};

TEST_F(WebFileLoaderTest, DeliversBothKindsWholeInAnyPieceSize)
{
    const std::vector<Entry> entries = {{"CAB-first", NoiseBytes(300000, 1)}, {"CAB-second", NoiseBytes(5000, 2)}};
    const std::vector<uint8_t> payloadData = webfiletest::MakePayloadData(entries);
    struct Case
    {
        bool compressed;
        size_t pieceSize;
    };
    Layout compressedLayout;
    Layout plainLayout;
    plainLayout.compressed = false;
    const std::vector<uint8_t> compressedFile = webfiletest::MakeWebFile(compressedLayout, payloadData);
    const std::vector<uint8_t> plainFile = webfiletest::MakeWebFile(plainLayout, payloadData);
    // The sizes sit around the chunk size of 131,072: one byte less, one byte more, and small
    // pieces that do not divide it, so that pieces and chunks end at different places.
    const Case cases[] = {{true, 0}, {true, 1000}, {true, 131071}, {false, 0}, {false, 777}, {false, 131073}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "compressed " << c.compressed << ", pieces " << c.pieceSize);
        const std::vector<uint8_t>& file = c.compressed ? compressedFile : plainFile;
        WebFileLoader* loader = NewLoader(nullptr, 0, CRCOfEntries(entries));
        FeedAllAndWait(*loader, file, c.pieceSize);

        EXPECT_EQ(loader->GetErrorText(), "");
        EXPECT_TRUE(loader->IsReady());
        EXPECT_TRUE(loader->IsFinished());
        EXPECT_FALSE(loader->IsLinked()); // every level done: no more updates
        EXPECT_EQ(loader->GetHeader().fileSize, file.size());
        dynamic_array<FileEntry> copied;
        EXPECT_EQ(loader->CopyStreamEntries(copied), c.compressed ? kFileStreamCompressedMemory : kFileStreamUncompressedMemory);
        ASSERT_EQ(copied.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(copied[i].name, entries[i].name);
            EXPECT_TRUE(EntryBytes(copied[i]) == entries[i].bytes);
        }
        ReleaseLoader(loader);
    }
}

TEST_F(WebFileLoaderTest, APlainFileThatNamesNoSizeGrowsWithItsData)
{
    const std::vector<Entry> entries = {{"CAB-unsized", NoiseBytes(400000, 15)}, {"CAB-tail", NoiseBytes(3000, 16)}};
    Layout layout;
    layout.compressed = false;
    layout.formatVersion = 1; // the header has no file size field
    const std::vector<uint8_t> file = webfiletest::MakeWebFile(layout, webfiletest::MakePayloadData(entries));
    // Size 0 feeds the file in one call; 50,000 makes the data arrive in pieces, so the stream has
    // to grow without a size to go by.
    for (const size_t pieceSize : {size_t(0), size_t(50000)})
    {
        SCOPED_TRACE(pieceSize);
        // Created before the loader, so it is in place when the download could first report
        // something.
        CapturedReports reports;
        WebFileLoader* loader = NewLoader(nullptr, 0, CRCOfEntries(entries));
        FeedAllAndWait(*loader, file, pieceSize);

        EXPECT_FALSE(reports.Contains("Processing more than expected")) << reports.Text();
        EXPECT_EQ(loader->GetErrorText(), "");
        EXPECT_EQ(loader->GetHeader().fileSize, 0u);
        EXPECT_TRUE(loader->IsReady());
        EXPECT_TRUE(loader->IsFinished());
        // The header names no size, so the expected payload is worked out from the file itself:
        // its length less its header. The missing file size field does not move headerSize, which
        // lies ahead of it.
        EXPECT_EQ(loader->GetProcessedSize(), file.size() - ReadU32At(file, OffsetsOf(layout, 1).headerSize));
        dynamic_array<FileEntry> copied;
        EXPECT_EQ(loader->CopyStreamEntries(copied), kFileStreamUncompressedMemory);
        ASSERT_EQ(copied.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(EntryBytes(copied[i]) == entries[i].bytes) << entries[i].name;
        ReleaseLoader(loader);
    }
}

TEST_F(WebFileLoaderTest, AFullChunkIsProcessedAtOnceAPartialOneWaitsForTheEnd)
{
    // Plain files of exactly 131,072 and 131,073 bytes.
    Layout layout;
    layout.compressed = false;
    const auto fileOfSize = [&layout](size_t size) {
        // Measures the file with the same entry name and no data. A plain payload stores entry
        // bytes unchanged, so an overhead of 100 would call for 130,972 noise bytes to reach
        // 131,072. The ASSERT on file.size() below checks this.
        const size_t overhead = webfiletest::MakeWebFile(layout, webfiletest::MakePayloadData({{"CAB-x", {}}})).size();
        return webfiletest::MakeWebFile(layout, webfiletest::MakePayloadData({{"CAB-x", NoiseBytes(size - overhead, 3)}}));
    };
    for (const size_t size : {size_t(131072), size_t(131073)})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> file = fileOfSize(size);
        ASSERT_EQ(file.size(), size);
        const uint32_t headerSize = ReadU32At(file, OffsetsOf(layout, 1).headerSize);
        WebFileLoader* loader = NewLoader();
        loader->Feed(file.data(), static_cast<uint32_t>(file.size()), false);

        // GetProcessedSize counts payload bytes, while a chunk is cut from the file as a whole, so
        // the header's share of the first chunk is taken off.
        const uint32_t firstChunkPayload = WebFileLoader::kChunkSize - headerSize;
        ASSERT_TRUE(WaitFor([&] { return loader->GetProcessedSize() == firstChunkPayload; }));
        // The worker keeps looking at its queue; the 1-byte second chunk stays there.
        const int waits = s_Waits.load();
        // Five more waits give the worker several turns at its queue. Only then does the unchanged
        // size below show that the odd byte is being held back, and not merely that the worker has
        // yet to reach it.
        ASSERT_TRUE(WaitFor([&] { return s_Waits.load() >= waits + 5; }));
        EXPECT_EQ(loader->GetProcessedSize(), firstChunkPayload);
        EXPECT_FALSE(loader->IsFinished());

        // Carries no data; its end flag is what hands the partly filled chunk to the worker.
        loader->Feed(nullptr, 0, true);
        loader->WaitAndUpdate();
        EXPECT_EQ(loader->GetProcessedSize(), size - headerSize);
        EXPECT_EQ(loader->GetErrorText(), "");
        EXPECT_TRUE(loader->IsReady());
        ReleaseLoader(loader);
    }
}

TEST_F(WebFileLoaderTest, ReadinessFollowsTheReadyLevelsAndWaitsForTheEndWithACRC)
{
    const std::vector<Entry> entries = {{"CAB-level0", NoiseBytes(150000, 4)}, {"CAB-level1", NoiseBytes(150000, 5)}};
    std::vector<webfiletest::DirectoryRecord> records;
    const std::vector<uint8_t> payloadData = webfiletest::MakePayloadData(entries, 0, &records);
    // A level is complete once the payload has been processed up to this position, which is where
    // the entry's last byte lies.
    const uint32_t level0End = records[0].offset + records[0].size;
    const uint32_t level1End = records[1].offset + records[1].size;
    struct Case
    {
        uint32_t readyLevelCount;
        uint32_t crc;
        bool readyAfterFirstLevel;
    };
    const uint32_t crc = CRCOfEntries(entries);
    // A ready count of 0 acts like 1: the first complete level is enough. A count of 2 needs both
    // levels. With a CRC readiness waits for the end whatever the count, since the sum covers the
    // entries as a whole.
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {1, crc, false}, {0, crc, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ready levels " << c.readyLevelCount << ", crc " << c.crc);
        Layout layout;
        layout.compressed = false;
        layout.readyLevelCount = c.readyLevelCount;
        layout.levels = {{0, level0End}, {0, level1End}};
        const std::vector<uint8_t> file = webfiletest::MakeWebFile(layout, payloadData);
        WebFileLoader* loader = NewLoader(nullptr, 0, c.crc);

        loader->Update();
        EXPECT_FALSE(loader->IsReady()); // no level complete yet, even with readyLevelCount 0
        // Two full chunks hold the whole first level.
        loader->Feed(file.data(), 2 * WebFileLoader::kChunkSize, false);
        // Two chunks are 262,144 bytes: past the end of the first level at a little over 150,000,
        // but short of the second at a little over 300,000. The state checked below therefore
        // holds until more is fed.
        ASSERT_TRUE(WaitFor([&] { return loader->GetProcessedSize() >= level0End; }));
        // The worker moves the processed size by itself; completed levels and readiness are looked
        // at after an Update on this thread.
        loader->Update();
        EXPECT_EQ(loader->GetLevelsDone(), 1);
        EXPECT_EQ(loader->IsReady(), c.readyAfterFirstLevel);
        EXPECT_TRUE(loader->IsLinked());

        // The rest of the data and the end flag arrive in the same call, unlike in FeedAllAndWait.
        loader->Feed(file.data() + 2 * WebFileLoader::kChunkSize,
                     static_cast<uint32_t>(file.size() - 2 * WebFileLoader::kChunkSize), true);
        loader->WaitAndUpdate();
        EXPECT_EQ(loader->GetErrorText(), "");
        EXPECT_EQ(loader->GetLevelsDone(), 2);
        EXPECT_TRUE(loader->IsReady());
        EXPECT_FALSE(loader->IsLinked());
        ReleaseLoader(loader);
    }
}

TEST_F(WebFileLoaderTest, AFileWithoutLevelRecordsIsRefusedWithTheHeaderMessage)
{
    // Nothing could ever say when such a file is usable: the download fails at its header.
    const std::vector<Entry> entries = {{"CAB-only", NoiseBytes(200000, 6)}};
    for (const bool compressed : {true, false})
    {
        SCOPED_TRACE(compressed);
        Layout layout;
        layout.compressed = compressed;
        const std::vector<uint8_t> file =
            WithoutLevels(webfiletest::MakeWebFile(layout, webfiletest::MakePayloadData(entries)), layout);
        WebFileLoader* loader = NewLoader();
        FeedAllAndWait(*loader, file);
        EXPECT_EQ(loader->GetErrorText(), "Invalid Orvel Web File (level count 0; a web file holds at least one level).");
        // A failed loader counts as ready, so a caller that waits for readiness comes to see the
        // error instead of waiting on.
        EXPECT_TRUE(loader->IsReady());
        EXPECT_EQ(loader->GetStreamKind(), -1) << "no stream is made for a refused header";
        ReleaseLoader(loader);
    }
}

TEST_F(WebFileLoaderTest, BrokenDownloadsEndWithTheirErrorAndCountAsReady)
{
    // In the plain file 1,500,000 bytes fill 12 chunks, more than the nine a loader may hold, so
    // Feed has to wait for buffers to come back.
    const std::vector<Entry> entries = {{"CAB-big", NoiseBytes(1500000, 7)}};
    const std::vector<uint8_t> payloadData = webfiletest::MakePayloadData(entries);
    Layout compressedLayout;
    compressedLayout.compressed = true;
    Layout plainLayout;
    plainLayout.compressed = false;
    const std::vector<uint8_t> compressed = webfiletest::MakeWebFile(compressedLayout, payloadData);
    const std::vector<uint8_t> plain = webfiletest::MakeWebFile(plainLayout, payloadData);
    const uint32_t compressedHeaderSize = ReadU32At(compressed, OffsetsOf(compressedLayout, 1).headerSize);

    std::vector<uint8_t> corrupt = compressed;
    // An LZMA stream in this format starts with 13 bytes of its own header: 1 for the properties,
    // 4 for the dictionary size and 8 for the unpacked size. Offset 13 is thus the first
    // range-coded byte.
    corrupt[compressedHeaderSize + 13] = 0xFF; // a range-coded stream must begin with a zero byte
    // The bytes stay as they are; the case flips the lowest bit of the expected CRC instead.
    std::vector<uint8_t> wrongCRCFile = plain;
    std::vector<uint8_t> notAWebFile(300000, 'x');
    // A compressed file's level is known to lie beyond the data only once the stream has ended; a
    // plain one's already from its header.
    Layout levelBeyondLayout;
    // Ends 10 bytes after the payload while the file's length still agrees with its header, so the
    // length check cannot be what catches it.
    levelBeyondLayout.levels = {{0, static_cast<uint32_t>(payloadData.size() + 10)}};
    const std::vector<uint8_t> levelBeyond = webfiletest::MakeWebFile(levelBeyondLayout, payloadData);
    levelBeyondLayout.compressed = false;
    const std::vector<uint8_t> plainLevelBeyond = webfiletest::MakeWebFile(levelBeyondLayout, payloadData);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t crc;
        const char* error;
    };
    const Case cases[] = {
        {"corrupt LZMA", corrupt, 0, kWebFileDecompressionFailureError},
        {"compressed, 100 bytes short", std::vector<uint8_t>(compressed.begin(), compressed.end() - 100), 0,
         kWebFileBadFileLengthError},
        {"plain, 100 bytes short", std::vector<uint8_t>(plain.begin(), plain.end() - 100), 0, kWebFileBadFileLengthError},
        {"cut inside the LZMA header",
         std::vector<uint8_t>(compressed.begin(), compressed.begin() + compressedHeaderSize + 5), 0,
         "LZMA header to short"},
        // No payload byte reaches the stream, whose sizes are then both 0: the header's file size
        // still tells that the download was cut.
        {"the header alone", std::vector<uint8_t>(compressed.begin(), compressed.begin() + compressedHeaderSize), 0,
         kWebFileBadFileLengthError},
        {"wrong CRC", wrongCRCFile, CRCOfEntries(entries) ^ 1, "CRC Mismatch"},
        {"not a web file", notAWebFile, 0, kWebFileCantParseHeaderError},
        {"nothing at all", {}, 0, kWebFileCantParseHeaderError},
        // Complete by its length, but its level could never complete: an error, not a wait.
        {"a level beyond the data", levelBeyond, 0, "level data beyond the end of the payload"},
        {"a plain file's level beyond the data", plainLevelBeyond, 0,
         "Invalid Orvel Web File (level 0 ends at payload byte"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WebFileLoader* loader = NewLoader(nullptr, 0, c.crc);
        // One Feed of the whole file: an error on the loader must end Feed's wait for chunk
        // buffers, so this returns even though the worker stops early.
        FeedAllAndWait(*loader, c.bytes);
        EXPECT_TRUE(loader->HasError());
        // Looks for a part of the text, so a case can leave out the numbers that a message goes on
        // to name.
        EXPECT_NE(loader->GetErrorText().find(c.error), std::string::npos) << loader->GetErrorText();
        EXPECT_TRUE(loader->IsReady());
        ReleaseLoader(loader);
    }
}

TEST_F(WebFileLoaderTest, ReleasingWhileTheWorkerDecodesWaitsForIt)
{
    const std::vector<uint8_t> file = CompressedWithLargeDictionary(
        webfiletest::MakePayloadData({{"CAB-large", NoiseBytes(1200000, 8)}}));
    // The wait further down takes a cache in use as the sign that this worker is decoding, which
    // holds only if nobody uses it beforehand.
    ASSERT_FALSE(IsLzmaDictionaryCacheInUse());
    // The count spans all live loaders, so the test compares it with this starting value.
    const int liveBefore = WebFileLoader::GetLiveLoaderCount();
    WebFileLoader* loader = NewLoader();
    // About a megabyte: Feed returns while the worker still decodes the queued chunks.
    loader->Feed(file.data(), 8 * WebFileLoader::kChunkSize, false);
    ASSERT_TRUE(WaitFor([] { return IsLzmaDictionaryCacheInUse(); }));
    EXPECT_EQ(WebFileLoader::GetLiveLoaderCount(), liveBefore + 1);
    // Returns only after the worker has ended, which is why the checks below need no polling.
    ReleaseLoader(loader);
    // The worker has ended and its stream is gone: the dictionary went back to the cache.
    EXPECT_FALSE(IsLzmaDictionaryCacheInUse());
    EXPECT_EQ(WebFileLoader::GetLiveLoaderCount(), liveBefore);
    EXPECT_LE(ChunkBufferPool::GetFreeBufferCount(), ChunkBufferPool::kMaxFreeBuffers);
}

TEST_F(WebFileLoaderTest, ThePoolKeepsFourBuffersWhenMoreDownloadsEnd)
{
    const uint8_t bytes[16] = {};
    // A separate list, because ReleaseLoader erases from m_Loaders and would invalidate a loop
    // running over it.
    std::vector<WebFileLoader*> loaders;
    for (int i = 0; i < 6; ++i)
    {
        WebFileLoader* loader = NewLoader();
        // Sixteen bytes without an end leave the chunk partly filled, so it stays with its loader
        // and six buffers are out at the same time.
        loader->Feed(bytes, sizeof(bytes), false);
        EXPECT_EQ(loader->GetChunksInFlight(), 1);
        loaders.push_back(loader);
    }
    for (WebFileLoader* loader : loaders)
        ReleaseLoader(loader);
    // Six buffers come back and four are kept. Equality can be expected because more return than
    // the pool holds, whatever it held before.
    EXPECT_EQ(ChunkBufferPool::GetFreeBufferCount(), ChunkBufferPool::kMaxFreeBuffers);
}

TEST_F(WebFileLoaderTest, ALoaderHoldsAtMostNineChunksAndAnErrorEndsTheWaitForMore)
{
    const std::vector<uint8_t> garbage(1000, 'x');
    WebFileLoader* loader = NewLoader();
    loader->Feed(garbage.data(), static_cast<uint32_t>(garbage.size()), true);
    // The worker sets the error while it still holds the chunk and hands the chunk back right
    // after: wait for both.
    ASSERT_TRUE(WaitFor([&] { return loader->HasError() && loader->GetChunksInFlight() == 0; }));

    std::vector<uint8_t*> taken;
    // Reaches nine only because the loader's count was back at 0: with the worker's chunk still
    // out, the ninth Get would already return null.
    for (int i = 0; i < WebFileLoader::kMaxChunksInFlight; ++i)
    {
        taken.push_back(ChunkBufferPool::Get(*loader));
        ASSERT_NE(taken.back(), nullptr);
    }
    // The tenth would wait for a chunk to come back; the loader's error ends that wait.
    EXPECT_EQ(ChunkBufferPool::Get(*loader), nullptr);
    // The refused Get did not raise the count.
    EXPECT_EQ(loader->GetChunksInFlight(), WebFileLoader::kMaxChunksInFlight);
    // Each buffer goes back on behalf of the loader that took it, because Put lowers that loader's
    // own count.
    for (uint8_t* buffer : taken)
        ChunkBufferPool::Put(*loader, buffer);
    EXPECT_EQ(loader->GetChunksInFlight(), 0);
    EXPECT_LE(ChunkBufferPool::GetFreeBufferCount(), ChunkBufferPool::kMaxFreeBuffers);
}

TEST_F(WebFileLoaderTest, ShutdownStopsLiveWorkersAndLeavesTheLoadersReleasable)
{
    const std::vector<uint8_t> file = webfiletest::MakeWebFile(Layout(), webfiletest::MakePayloadData({{"CAB-s", NoiseBytes(400000, 10)}}));
    WebFileLoader* loader = NewLoader();
    loader->Feed(file.data(), 2 * WebFileLoader::kChunkSize, false); // the download never ends
    // A parsed header proves that the worker is running with this download, so the shutdown stops
    // it in the middle of its work.
    ASSERT_TRUE(WaitFor([&] { return loader->IsHeaderParsed(); }));
    WebFileLoader::ShutdownLoaders();
    EXPECT_FALSE(loader->IsLinked());
    // The count falls to 0 although the test still holds its reference: the object outlives its
    // place among the live loaders.
    EXPECT_EQ(WebFileLoader::GetLiveLoaderCount(), 0);
    // Nothing takes chunks any more: feeding more than a loader may hold must not wait for ever.
    const std::vector<uint8_t> more = NoiseBytes(12 * WebFileLoader::kChunkSize, 14);
    loader->Feed(more.data(), static_cast<uint32_t>(more.size()), true);
    // Not ready in spite of the end flag, since no worker is left to process the data.
    EXPECT_FALSE(loader->IsReady());
    // Has to follow ShutdownLoaders before a new loader is used, here and in the tests that run
    // later.
    WebFileLoader::InitializeLoaders();
    ReleaseLoader(loader);

    // The state made anew serves new downloads.
    WebFileLoader* next = NewLoader();
    FeedAllAndWait(*next, file);
    EXPECT_EQ(next->GetErrorText(), "");
    EXPECT_TRUE(next->IsReady());
}

// Downloads into the bundle cache, under a root of the test's own.
class WebFileLoaderCacheTest : public WebFileLoaderTest
{
protected:
    // The old manager is destroyed before the root is overridden, so the one used below works
    // under m_Root. Waiting for the scan lets each test start from a cache that has finished
    // looking through its folder.
    void SetUp() override
    {
        WebFileLoaderTest::SetUp();
        DestroyCachingManager();
        m_Root = MakeTemporaryFolder("orvel-loader-cache");
        ASSERT_FALSE(m_Root.empty());
        SetCacheRootFolderOverride(m_Root);
        GetCachingManager().GetCurrentCache().WaitForScan();
    }
    // Runs in the reverse order of SetUp: loaders first, as they may still have temporary folders
    // under m_Root, then the manager, and the folder itself last.
    void TearDown() override
    {
        WebFileLoaderTest::TearDown();
        DestroyCachingManager();
        SetCacheRootFolderOverride("");
        DeleteFileOrDirectory(m_Root);
    }

    // Works out where an entry would lie; a path says nothing about whether the entry exists, so
    // the tests check that separately. The version is part of the name, so versions 1 and 2 of one
    // address have different folders.
    std::string EntryFolder(const std::string& url, int version)
    {
        CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
        return cache.GetFolder(CachingManager::GetCacheEntryName(cache, url, version), false);
    }

    int CountTempFolders()
    {
        std::set<std::string> entries;
        ListDirectory(JoinPath(m_Root, kCacheTempFolderName), entries);
        return static_cast<int>(entries.size());
    }

    std::string m_Root;
};

TEST_F(WebFileLoaderCacheTest, ACompleteDownloadBecomesAnEntryAnAbandonedOneNothing)
{
    const std::vector<Entry> entries = {{"CAB-cached", NoiseBytes(300000, 11)}, {"CAB-extra", NoiseBytes(1000, 12)}};
    const std::vector<uint8_t> payloadData = webfiletest::MakePayloadData(entries);
    for (const bool compressed : {true, false})
    {
        SCOPED_TRACE(compressed);
        Layout layout;
        layout.compressed = compressed;
        const std::vector<uint8_t> file = webfiletest::MakeWebFile(layout, payloadData);
        const std::string url = compressed ? "http://host.invalid/a/packed.web" : "http://host.invalid/a/plain.web";

        WebFileLoader* loader = NewLoader(url.c_str(), 1, CRCOfEntries(entries));
        FeedAllAndWait(*loader, file, 50000);
        EXPECT_EQ(loader->GetErrorText(), "");
        EXPECT_TRUE(loader->IsReady());
        EXPECT_EQ(loader->GetStreamKind(), compressed ? kFileStreamCompressedDiskCache : kFileStreamUncompressedDiskCache);
        const std::string folder = EntryFolder(url, 1);
        EXPECT_TRUE(IsCompleteCacheEntry(folder)) << folder;
        dynamic_array<uint8_t> onDisk;
        // Entries lie in the cache unpacked, as files under their own names, so the same
        // comparison serves the compressed and the plain download.
        ASSERT_TRUE(ReadFileIntoArray(JoinPath(folder, "CAB-cached"), onDisk));
        EXPECT_TRUE(std::vector<uint8_t>(onDisk.begin(), onDisk.end()) == entries[0].bytes);
        ReleaseLoader(loader);

        // The same file under another version, released half-way: nothing is committed and the
        // temporary folder goes away.
        WebFileLoader* abandoned = NewLoader(url.c_str(), 2, 0);
        // Half of the plain file is a little over 150,000 bytes, which is one full chunk and a
        // part of another. The worker gets something to process, yet the download stays
        // incomplete.
        abandoned->Feed(file.data(), static_cast<uint32_t>(file.size() / 2), false);
        // Without this wait the release could come before the worker had taken in any data, and
        // the missing leftovers below would prove nothing.
        ASSERT_TRUE(WaitFor([&] { return abandoned->GetProcessedSize() > 0; }));
        ReleaseLoader(abandoned);
        EXPECT_FALSE(DirectoryExists(EntryFolder(url, 2)));
        EXPECT_EQ(CountTempFolders(), 0);
    }
}

TEST_F(WebFileLoaderCacheTest, ACacheThatRefusesTheFirstBytesFallsBackToMemory)
{
    // The limit of 100 bytes is far below the 200,000 of the entry, so the cache turns the
    // download away at its start.
    GetCachingManager().SetCurrentCache(kSharedCacheName, 100); // far too small
    GetCachingManager().GetCurrentCache().WaitForScan();
    const std::vector<Entry> entries = {{"CAB-memory", NoiseBytes(200000, 13)}};
    for (const bool compressed : {true, false})
    {
        SCOPED_TRACE(compressed);
        Layout layout;
        layout.compressed = compressed;
        const std::vector<uint8_t> file = webfiletest::MakeWebFile(layout, webfiletest::MakePayloadData(entries));
        // Both rounds can share one address because neither leaves an entry behind.
        const std::string url = "http://host.invalid/too-big.web";
        WebFileLoader* loader = NewLoader(url.c_str(), 0, CRCOfEntries(entries));
        FeedAllAndWait(*loader, file);
        // Falling back to memory is not an error: the entries arrive whole and the CRC is still
        // checked.
        EXPECT_EQ(loader->GetErrorText(), "");
        EXPECT_TRUE(loader->IsReady());
        dynamic_array<FileEntry> copied;
        EXPECT_EQ(loader->CopyStreamEntries(copied), compressed ? kFileStreamCompressedMemory : kFileStreamUncompressedMemory);
        ASSERT_EQ(copied.size(), 1u);
        EXPECT_TRUE(EntryBytes(copied[0]) == entries[0].bytes);
        EXPECT_FALSE(DirectoryExists(EntryFolder(url, 0)));
        ReleaseLoader(loader);
    }
}
} // namespace
