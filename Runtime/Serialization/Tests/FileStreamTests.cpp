/*
 * Feeds web file payloads to the compressed and the plain memory stream and checks the entries,
 * sizes and error text that come out. Entries become payload data, which goes in as it is or
 * LZMA-packed through Write calls, may be listed halfway by TryReadDirectory, and is closed by
 * Finish before the final checks. Expected size and CRC are set ahead of the first Write, and a
 * compressed stream needs its whole LZMA header in that first Write. Two pieces of state reach
 * beyond a single stream: the static counters behind the allocation filter and the cached 8 MiB
 * dictionary buffer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/Tests/WebFileTestWriter.h"
#include "Runtime/Serialization/WebFile.h"

using namespace webfiletest;

namespace
{
// Files of several sizes: an empty one, small ones, one spanning several storage blocks and more
// than one decoding step.
std::vector<Entry> SampleEntries()
{
    // With blocks of 102400 bytes, CAB-b has 307977 bytes and so crosses at least three block
    // borders. CAB-empty sits between two filled files, so its zero length must neither stop the
    // listing nor shift the file after it.
    return {{"CAB-a", Pattern(1000, 1)},
            {"CAB-empty", {}},
            {"CAB-b", Pattern(3 * kWebFileBlockSize + 777, 2)},
            {"CAB-c", Pattern(5, 3)}};
}

// Takes a snapshot of the entry list. Entries that become complete later don't show up in it, so
// tests call this again after further writes.
std::vector<FileEntry> Entries(const FileStream& stream)
{
    dynamic_array<FileEntry> copy(kMemFile);
    stream.CopyEntries(copy);
    return std::vector<FileEntry>(copy.begin(), copy.end());
}

std::vector<std::string> EntryNames(const FileStream& stream)
{
    std::vector<std::string> names;
    for (const FileEntry& entry : Entries(stream))
        names.push_back(entry.name);
    return names;
}

// Feeds `bytes` in pieces of random size (the first at least `firstPiece` bytes).
void FeedInPieces(FileStream& stream, const std::vector<uint8_t>& bytes, uint32_t seed, size_t firstPiece = 1,
                  size_t maxPiece = 70000)
{
    // A fixed seed repeats the same cuts in a given build, so a failure named by its seed can be
    // replayed. Empty input leads to no Write call.
    std::mt19937 random(seed);
    size_t at = 0;
    while (at < bytes.size())
    {
        size_t piece = std::uniform_int_distribution<size_t>(1, maxPiece)(random);
        // A compressed stream reads its LZMA header from the first write and reports an error if
        // that write is too short, so a small random first piece is raised here.
        if (at == 0 && piece < firstPiece)
            piece = firstPiece;
        // This clamp has to come after the raise above: with 8 bytes of input and a `firstPiece`
        // of 13, the piece goes up to 13 and then back to 8, so nothing is read past the end.
        if (piece > bytes.size() - at)
            piece = bytes.size() - at;
        stream.Write(bytes.data() + at, static_cast<uint32_t>(piece));
        at += piece;
    }
}

// Overwrites four bytes in place, lowest byte first: the value 1 becomes 01 00 00 00. There is no
// range check, so `at + 4` must not exceed the size of `bytes`.
void SetLittleEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Refuses allocations of one size after a number of them have been allowed; counts requests of
// another size. One test at a time uses it (the tests of this program run on one thread).
struct AllocationFilter
{
    // The filter is installed as a plain function pointer with no user data, so its settings and
    // counters have to be static.
    static inline std::atomic<size_t> refusedSize{0};
    static inline std::atomic<int> allowedBeforeRefusal{0};
    static inline std::atomic<size_t> countedSize{0};
    static inline std::atomic<int> counted{0};

    // Returning true lets the allocation go ahead, false makes it fail. A size that is both
    // counted and refused is counted first, so refused requests are included in the count.
    static bool Filter(size_t size)
    {
        if (size == countedSize.load())
            ++counted;
        // `fetch_sub` returns the value before the subtraction. With one allowed, the first
        // request sees 1 and passes, the second sees 0 and is refused, and later ones see negative
        // values and are refused too.
        if (size == refusedSize.load())
            return allowedBeforeRefusal.fetch_sub(1) > 0;
        return true;
    }

    // A size of 0 in practice switches off refusing or counting, as it matches nothing but
    // requests for zero bytes. The counter restarts with each new filter.
    AllocationFilter(size_t refuse, int allowed, size_t count = 0)
    {
        refusedSize = refuse;
        allowedBeforeRefusal = allowed;
        countedSize = count;
        counted = 0;
        // Installed last, so the first request that reaches the filter already sees the new
        // settings.
        SetWebFileAllocationFilter(&Filter);
    }
    // Uninstalls the filter instead of restoring a previous one, so two filters must not be
    // nested. The scope of the object is the stretch of code in which allocations can be refused.
    ~AllocationFilter() { SetWebFileAllocationFilter(nullptr); }
};

// `expectedSize` matters to the plain stream alone; the compressed one learns its total from the
// LZMA header. For the plain stream, 0 means that the size is unknown and the block table grows as
// data arrives.
std::unique_ptr<FileStream> MakeStream(bool compressed, uint32_t expectedSize)
{
    if (compressed)
        return std::make_unique<CompressedFileStreamMemory>();
    auto plain = std::make_unique<UncompressedFileStream>();
    plain->SetExpectedSize(expectedSize);
    return plain;
}
} // namespace

// Compares two ways of reading the same bytes: ReadWebFile over the whole buffer, and a stream
// that gets the payload in random cuts. Names, start offsets and contents must agree wherever the
// cuts fall.
TEST(FileStream, ARealWebFileFedInRandomPiecesEqualsTheWholeFile)
{
    const std::vector<Entry> entries = SampleEntries();
    const std::vector<uint8_t> payloadData = MakePayloadData(entries, 3);
    for (bool compressed : {true, false})
    {
        Layout layout;
        layout.compressed = compressed;
        const std::vector<uint8_t> file = MakeWebFile(layout, payloadData);
        WebFileContents whole;
        std::string error;
        ASSERT_TRUE(ReadWebFile(file.data(), file.size(), CRCOfEntries(entries), whole, error)) << error;
        WebFileHeader header;
        ASSERT_EQ(ParseWebFileHeader(header, file.data(), file.data() + file.size()), WebFileParseResult::Complete);
        // The streams take the data behind the web file header, so the header is parsed first and
        // cut off here.
        const std::vector<uint8_t> payload(file.begin() + header.headerSize, file.end());

        for (uint32_t seed = 1; seed <= 4; ++seed)
        {
            SCOPED_TRACE(FormatString("compressed %d seed %u", compressed, seed));
            std::unique_ptr<FileStream> stream = MakeStream(compressed, header.fileSize - header.headerSize);
            stream->SetExpectedCRC(CRCOfEntries(entries));
            FeedInPieces(*stream, payload, seed, compressed ? kWebFileLzmaHeaderSize : 1);
            stream->Finish();
            EXPECT_EQ(stream->GetErrorText(), "");
            // Both sizes count decoded bytes, so the compressed run is also compared with
            // `payloadData` and not with the length of the LZMA data that was fed in.
            EXPECT_EQ(stream->GetProcessedSize(), payloadData.size());
            EXPECT_EQ(stream->GetTotalSize(), payloadData.size());
            EXPECT_EQ(stream->GetKind(), compressed ? kFileStreamCompressedMemory : kFileStreamUncompressedMemory);

            std::vector<FileEntry> got = Entries(*stream);
            ASSERT_EQ(got.size(), whole.entries.size());
            for (size_t i = 0; i < got.size(); ++i)
            {
                dynamic_array<uint8_t> expected(kMemFile);
                ASSERT_TRUE(whole.GetEntryData(i, expected));
                EXPECT_EQ(got[i].name, whole.entries[i].name);
                EXPECT_EQ(got[i].start, whole.entries[i].start);
                EXPECT_EQ(EntryBytes(got[i]), std::vector<uint8_t>(expected.begin(), expected.end()));
            }
        }
    }
}

// Each case gives a fresh stream one bad first write and then valid data. Neither the valid data
// nor Finish may replace the first error or move the processed size.
TEST(FileStream, CompressedHeaderAndDataErrors)
{
    // The LZMA-alone header has 13 bytes: the properties byte at 0, the dictionary size at 1 to 4
    // and the unpacked size as a 64-bit little-endian number at 5 to 12. The cases below patch
    // these positions.
    const std::vector<uint8_t> lzma = CompressLzmaAlone(MakePayloadData({{"CAB-a", Pattern(2000, 4)}}));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> firstWrite;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"12 header bytes", std::vector<uint8_t>(lzma.begin(), lzma.begin() + 12),
                     "Invalid Orvel Web File (LZMA header to short, got 12, needed 13)."});
    std::vector<uint8_t> badProps = lzma;
    // The properties byte is (pb * 5 + lp) * 9 + lc, with pb and lp up to 4 and lc up to 8. The
    // largest valid value is therefore (4 * 5 + 4) * 9 + 8 = 224, and 225 is the first one a
    // decoder must refuse. It appears as e1 in the message.
    badProps[0] = 225;
    cases.push_back({"properties byte 225", badProps,
                     FormatString("Invalid Orvel Web File (Couldn't Decode LZMA Header, Error 4, props: e1%02x%02x%02x%02x)",
                                  lzma[1], lzma[2], lzma[3], lzma[4])});
    std::vector<uint8_t> highWord = lzma;
    // Bytes 9 to 12 are the upper half of the 64-bit size, so a 1 there adds 4 GiB to the size in
    // the lower half.
    SetLittleEndian32(highWord, 9, 1);
    cases.push_back({"size above 4 GiB", highWord, kWebFileLzmaSizeError});
    std::vector<uint8_t> unknownSize = lzma;
    // All 64 bits set is how the LZMA format marks an unknown size. The stream sizes its storage
    // from the header, so it answers with the same error as for a size that is too large.
    SetLittleEndian32(unknownSize, 5, 0xFFFFFFFFu);
    SetLittleEndian32(unknownSize, 9, 0xFFFFFFFFu);
    cases.push_back({"unknown size", unknownSize, kWebFileLzmaSizeError});
    std::vector<uint8_t> corrupt = lzma;
    // Starting at 13 leaves the header valid, so the failure has to come from decoding. The first
    // data byte of an LZMA stream is 0 and becomes 0x5A here, which a decoder rejects.
    for (size_t i = 13; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    cases.push_back({"corrupt data", corrupt, kWebFileDecompressionFailureError});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedFileStreamMemory stream;
        stream.Write(c.firstWrite.data(), static_cast<uint32_t>(c.firstWrite.size()));
        EXPECT_EQ(stream.GetErrorText(), c.error);
        // Remembered instead of assumed to be 0, because the check below is about the value not
        // moving after the error.
        uint32_t processed = stream.GetProcessedSize();
        stream.Write(lzma.data(), static_cast<uint32_t>(lzma.size()));
        EXPECT_EQ(stream.GetErrorText(), c.error) << "the first error sticks";
        EXPECT_EQ(stream.GetProcessedSize(), processed) << "later writes are ignored";
        stream.Finish();
        EXPECT_EQ(stream.GetErrorText(), c.error) << "finishing keeps the first error";
        EXPECT_FALSE(stream.IsDecoderReady());
    }

    // Exactly the 13 header bytes: the decoder is ready, the total known, nothing decoded yet.
    CompressedFileStreamMemory stream;
    stream.Write(lzma.data(), kWebFileLzmaHeaderSize);
    EXPECT_EQ(stream.GetErrorText(), "");
    EXPECT_TRUE(stream.IsDecoderReady());
    EXPECT_EQ(stream.GetProcessedSize(), 0u);
    // The directory is built with offset and size 0 because just its length is needed, and that
    // doesn't depend on these numbers.
    EXPECT_EQ(stream.GetTotalSize(), 2000u + MakeDirectory({{"CAB-a", 0, 0}}).size());
    EXPECT_TRUE(stream.TryReadDirectory(true)) << "no data yet is no failure";
    stream.Write(lzma.data() + kWebFileLzmaHeaderSize, static_cast<uint32_t>(lzma.size() - kWebFileLzmaHeaderSize));
    stream.Finish();
    EXPECT_EQ(stream.GetErrorText(), "");
    EXPECT_EQ(EntryNames(stream), std::vector<std::string>{"CAB-a"});
}

TEST(FileStream, AnExactMultipleOfTheBlockSizeGetsAnExtraEmptyBlock)
{
    // The payload data is the directory plus one file filling it up to two blocks exactly.
    const uint32_t directorySize = static_cast<uint32_t>(MakeDirectory({{"CAB-a", 0, 0}}).size());
    const std::vector<uint8_t> payloadData = MakePayloadData({{"CAB-a", Pattern(2 * kWebFileBlockSize - directorySize, 5)}});
    // Guards the arithmetic above: a payload one byte off the block border would no longer test
    // the exact multiple.
    ASSERT_EQ(payloadData.size(), 2 * kWebFileBlockSize);

    CompressedFileStreamMemory compressed;
    const std::vector<uint8_t> lzma = CompressLzmaAlone(payloadData);
    compressed.Write(lzma.data(), static_cast<uint32_t>(lzma.size()));
    UncompressedFileStream plain;
    plain.SetExpectedSize(2 * kWebFileBlockSize);
    plain.Write(payloadData.data(), static_cast<uint32_t>(payloadData.size()));

    // The block count is the payload size divided by the block size, plus one: 204800 / 102400 + 1
    // = 3. The data fills blocks 0 and 1, so the last table slot stays null.
    for (const WebFileBlocks* blocks : {&compressed.GetBlocks(), &plain.GetBlocks()})
    {
        EXPECT_EQ(blocks->GetBlockCount(), 3u);
        EXPECT_EQ(blocks->GetTable()[2], nullptr) << "the extra block is never filled";
    }
    compressed.Finish();
    plain.Finish();
    EXPECT_EQ(compressed.GetErrorText(), "");
    EXPECT_EQ(plain.GetErrorText(), "");
    EXPECT_EQ(Entries(compressed).size(), 1u);
    EXPECT_EQ(Entries(plain).size(), 1u);
}

TEST(FileStream, DirectoryDuringTheDownloadListsOnlyCompleteFiles)
{
    std::vector<DirectoryRecord> records;
    const std::vector<Entry> entries = SampleEntries();
    const std::vector<uint8_t> payloadData = MakePayloadData(entries, 0, &records);
    // The first file starts right behind the directory, so its offset is also the number of bytes
    // the directory takes.
    const uint32_t directoryEnd = records[0].offset;

    // Plain stream: the bytes arrive exactly as cut.
    UncompressedFileStream plain;
    plain.SetExpectedSize(static_cast<uint32_t>(payloadData.size()));
    // `upTo` is a running total from the start of the payload, not the length of one write. The
    // steps must ascend, as the unsigned difference to `written` would wrap around otherwise.
    struct Step
    {
        uint32_t upTo;
        bool read;
        std::vector<std::string> names;
    };
    const std::vector<Step> steps = {
        {directoryEnd - 1, false, {}},                            // directory cut short: no error
        {directoryEnd, true, {}},                                 // directory complete, no file yet
        {records[0].offset + 999, true, {}},                      // one byte short
        {records[0].offset + 1000, true, {"CAB-a", "CAB-empty"}}, // last byte arrived (and the empty file)
        {records[2].offset + records[2].size, true, {"CAB-a", "CAB-empty", "CAB-b"}},
        {static_cast<uint32_t>(payloadData.size()), true, {"CAB-a", "CAB-empty", "CAB-b", "CAB-c"}},
    };
    uint32_t written = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.upTo);
        plain.Write(payloadData.data() + written, step.upTo - written);
        written = step.upTo;
        EXPECT_EQ(plain.TryReadDirectory(true), step.read);
        EXPECT_EQ(plain.GetErrorText(), "");
        EXPECT_EQ(EntryNames(plain), step.names);
    }
    plain.Finish();
    EXPECT_EQ(EntryNames(plain).size(), 4u);

    // Compressed stream: whatever the decoder has produced, only complete files are listed.
    const std::vector<uint8_t> lzma = CompressLzmaAlone(payloadData);
    CompressedFileStreamMemory compressed;
    // The header goes in as a write of its own, so the 4096-byte pieces that follow hold packed
    // data alone.
    compressed.Write(lzma.data(), kWebFileLzmaHeaderSize);
    for (size_t at = kWebFileLzmaHeaderSize; at < lzma.size(); at += 4096)
    {
        compressed.Write(lzma.data() + at, static_cast<uint32_t>(std::min<size_t>(4096, lzma.size() - at)));
        // The result is ignored on purpose: as long as the decoded bytes end inside the directory,
        // the call returns false without setting an error.
        compressed.TryReadDirectory(true);
        EXPECT_EQ(compressed.GetErrorText(), "");
        for (const FileEntry& entry : Entries(compressed))
            EXPECT_LE(entry.end, compressed.GetProcessedSize());
    }
    compressed.Finish();
    EXPECT_EQ(compressed.GetErrorText(), "");
    EXPECT_EQ(EntryNames(compressed).size(), 4u);
}

TEST(FileStream, FinishOfAMemoryStream)
{
    const std::vector<Entry> entries = {{"CAB-a", Pattern(3000, 6)}};
    const std::vector<uint8_t> payloadData = MakePayloadData(entries);
    // The size field is found by counting: 4 bytes before the name, 6 for "CAB-a" with its zero
    // byte and 4 for the offset, so the size takes bytes 14 to 17 with its lowest byte last. 3000
    // is 0x0BB8, and 0xB8 + 10 = 0xC2 causes no carry, which gives 3010.
    std::vector<uint8_t> pastTheEnd = payloadData;
    // The file's size claims 10 bytes more than the payload holds.
    pastTheEnd[4 + 6 + 4 + 3] = static_cast<uint8_t>(pastTheEnd[4 + 6 + 4 + 3] + 10);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t expectedCRC;
        bool abandon;
        std::string error;
        size_t entries;
    };
    // A wrong CRC sets the error but leaves the entry listed, while a directory that can't be read
    // leaves none. The abandoned case has the same data and wrong CRC as the second one, so its
    // empty error text shows that Finish skips the CRC check, and its entry count that the
    // directory isn't read either.
    const std::vector<Case> cases = {
        {"matching CRC", payloadData, CRCOfEntries(entries), false, "", 1},
        {"wrong CRC", payloadData, 0x12345678u, false,
         FormatString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                      0x12345678u, CRCOfEntries(entries)),
         1},
        {"no data at all", {}, 0, false, kWebFileCantReadDirectoryError, 0},
        {"a file past the end", pastTheEnd, 0, false, kWebFileCantReadDirectoryError, 0},
        {"abandoned", payloadData, 0x12345678u, true, "", 0},
    };
    for (bool compressed : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(FormatString("%s, compressed %d", c.what, compressed));
            std::unique_ptr<FileStream> stream = MakeStream(compressed, static_cast<uint32_t>(c.data.size()));
            stream->SetExpectedCRC(c.expectedCRC);
            if (compressed)
            {
                // For the case without data this still yields an LZMA header, so the compressed
                // stream starts its decoder and fails at the directory. The plain stream gets a
                // write of 0 bytes instead.
                const std::vector<uint8_t> lzma = CompressLzmaAlone(c.data);
                stream->Write(lzma.data(), static_cast<uint32_t>(lzma.size()));
            }
            else
                stream->Write(c.data.data(), static_cast<uint32_t>(c.data.size()));
            // Has to come before Finish, which is where the CRC check and the last directory read
            // take place.
            if (c.abandon)
                stream->SetAbandoned();
            stream->Finish();
            EXPECT_EQ(stream->GetErrorText(), c.error);
            EXPECT_EQ(Entries(*stream).size(), c.entries);
        }
}

TEST(FileStream, PlainOverflowIsReportedPerWriteAndKeepsTheEarlierData)
{
    const std::vector<uint8_t> payloadData = MakePayloadData({{"CAB-a", Pattern(100, 7)}});
    const uint32_t expected = static_cast<uint32_t>(payloadData.size());
    UncompressedFileStream stream;
    stream.SetExpectedSize(expected);
    CapturedReports reports;
    // Fills the stream exactly to its expected size, which must not be reported yet.
    stream.Write(payloadData.data(), expected);
    const uint8_t extra[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    stream.Write(extra, 10);
    stream.Write(extra, 4);
    const std::string text = reports.Text();
    // Rejected bytes still count as processed: the first extra write brings the total to expected
    // + 10, the second to expected + 14.
    EXPECT_NE(text.find(FormatString("Processing more than expected, %d < %d", expected, expected + 10)), std::string::npos);
    EXPECT_NE(text.find(FormatString("Processing more than expected, %d < %d", expected, expected + 14)), std::string::npos);
    size_t count = 0;
    for (size_t at = text.find("Processing more than expected"); at != std::string::npos;
         at = text.find("Processing more than expected", at + 1))
        ++count;
    // Two extra writes give two reports, so a report is made for each write that goes over and not
    // once per stream.
    EXPECT_EQ(count, 2u);
    EXPECT_GT(stream.GetProcessedSize(), stream.GetTotalSize()) << "a loader's length test sees the overflow";

    stream.Finish();
    EXPECT_EQ(stream.GetErrorText(), "");
    std::vector<FileEntry> entries = Entries(stream);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(EntryBytes(entries[0]), Pattern(100, 7));
}

TEST(FileStream, PlainStreamOfUnknownSizeGrowsAndEarlierEntriesStayReadable)
{
    const std::vector<Entry> entries = SampleEntries();
    const std::vector<uint8_t> payloadData = MakePayloadData(entries);
    UncompressedFileStream stream;
    stream.SetExpectedSize(0);
    stream.SetExpectedCRC(CRCOfEntries(entries));

    // Enough for the first file, then a copy of the entries, then the rest in small pieces that
    // make the block table grow several times.
    std::vector<DirectoryRecord> records;
    // Called a second time just for the records; the returned bytes are dropped.
    MakePayloadData(entries, 0, &records);
    const uint32_t firstEnd = records[0].offset + records[0].size;
    stream.Write(payloadData.data(), firstEnd);
    // Without an expected size, the total follows the number of bytes written so far.
    EXPECT_EQ(stream.GetTotalSize(), firstEnd);
    ASSERT_TRUE(stream.TryReadDirectory(true));
    // Taken while the table is still small. These copies are read again after it has grown, so an
    // entry must not depend on the place the table had at this moment.
    std::vector<FileEntry> early = Entries(stream);
    ASSERT_FALSE(early.empty());
    for (uint32_t at = firstEnd; at < payloadData.size(); at += 30000)
        stream.Write(payloadData.data() + at, std::min<uint32_t>(30000, static_cast<uint32_t>(payloadData.size()) - at));
    // The files alone add up to 1000 + 307977 + 5 = 308982 bytes, more than the 307200 that three
    // blocks hold, so a fourth block is needed.
    EXPECT_GT(stream.GetBlocks().GetBlockCount(), 3u);

    EXPECT_EQ(EntryBytes(early[0]), entries[0].bytes) << "an entry copied before the table grew";
    stream.Finish();
    EXPECT_EQ(stream.GetErrorText(), "");
    EXPECT_EQ(stream.GetTotalSize(), payloadData.size());
    std::vector<FileEntry> all = Entries(stream);
    ASSERT_EQ(all.size(), entries.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(EntryBytes(all[i]), entries[i].bytes) << all[i].name;
}

TEST(FileStream, AnAllocationFailureIsAnErrorWithNothingWritten)
{
    const std::vector<uint8_t> payloadData = MakePayloadData({{"CAB-a", Pattern(3 * kWebFileBlockSize, 8)}});
    const std::vector<uint8_t> lzma = CompressLzmaAlone(payloadData);
    struct Case
    {
        const char* what;
        size_t refusedSize;
        int allowed;
        const char* message;
        uint32_t plainProcessed; // the plain stream's first write of 1000 bytes needs only block 0
    };
    // The payload is three blocks plus the directory, so the table has 3 + 1 = 4 pointers, and
    // that size picks out its allocation. For the block case one request is allowed: block 0
    // succeeds and block 1 is refused.
    const Case cases[] = {
        {"second block", kWebFileBlockSize, 1, "Could not allocate small decompress buffer block (size 102400)\n", 1000},
        {"block table", sizeof(uint8_t*) * 4, 0, "Could not allocate decompress buffer blocks array (size", 0},
    };
    for (bool compressed : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(FormatString("%s, compressed %d", c.what, compressed));
            std::unique_ptr<FileStream> stream = MakeStream(compressed, static_cast<uint32_t>(payloadData.size()));
            CapturedReports reports;
            {
                // The stream is created before the filter and finished after it. The table is
                // requested by the first write, so it still meets the filter, and Finish shows
                // that the error stays even when memory is available again.
                AllocationFilter filter(c.refusedSize, c.allowed);
                if (compressed)
                    stream->Write(lzma.data(), static_cast<uint32_t>(lzma.size()));
                else
                {
                    stream->Write(payloadData.data(), 1000);
                    stream->Write(payloadData.data() + 1000, static_cast<uint32_t>(payloadData.size() - 1000));
                }
            }
            EXPECT_EQ(stream->GetErrorText(), kFileStreamOutOfMemoryError);
            EXPECT_NE(reports.Text().find(c.message), std::string::npos) << reports.Text();
            // The failed write (the first decoding step, which spans blocks 0 to 2) kept nothing.
            EXPECT_EQ(stream->GetProcessedSize(), compressed ? 0u : c.plainProcessed);
            stream->Finish();
            EXPECT_EQ(stream->GetErrorText(), kFileStreamOutOfMemoryError);
        }
}

TEST(FileStream, ConcurrentEightMebibyteDictionariesShareOneCachedBuffer)
{
    const std::vector<uint8_t> payloadData = MakePayloadData({{"CAB-a", Pattern(5000, 9)}});
    const std::vector<uint8_t> lzma8 = CompressLzmaAlone(payloadData, kLzmaCachedDictionarySize);
    const std::vector<uint8_t> lzma1 = CompressLzmaAlone(payloadData, 1u << 20);
    // The counts below hold only if no earlier stream still has the cached buffer.
    ASSERT_FALSE(IsLzmaDictionaryCacheInUse());

    // Counts the fresh 8 MiB allocations (the cached buffer may already exist from earlier use).
    AllocationFilter filter(0, 0, kLzmaCachedDictionarySize);
    auto first = std::make_unique<CompressedFileStreamMemory>();
    // The header alone is enough to set up the decoder and claim the dictionary, so `first` holds
    // the cache while the other streams run.
    first->Write(lzma8.data(), kWebFileLzmaHeaderSize);
    EXPECT_TRUE(IsLzmaDictionaryCacheInUse());
    const int afterFirst = filter.counted;
    // The count is 0 if the cached buffer was left by an earlier test and 1 if it is created now,
    // so later checks compare with this value.
    EXPECT_LE(afterFirst, 1);

    // Measured once `first` has its dictionary, so the difference below belongs to `second`. That
    // stream also allocates its storage, hence the inequality instead of an exact match.
    const int64_t bytesBefore = GetMemoryManager().GetLabelStats(kMemFile).bytes;
    auto second = std::make_unique<CompressedFileStreamMemory>();
    second->Write(lzma8.data(), static_cast<uint32_t>(lzma8.size()));
    EXPECT_EQ(filter.counted, afterFirst + 1) << "the second decoder gets a fresh dictionary";
    EXPECT_GE(GetMemoryManager().GetLabelStats(kMemFile).bytes - bytesBefore, int64_t(kLzmaCachedDictionarySize));
    second->Finish();
    EXPECT_LT(GetMemoryManager().GetLabelStats(kMemFile).bytes - bytesBefore, int64_t(kLzmaCachedDictionarySize))
        << "the fresh dictionary is freed when its stream finishes";
    EXPECT_TRUE(IsLzmaDictionaryCacheInUse()) << "the first stream still holds the cached one";
    EXPECT_EQ(second->GetErrorText(), "");

    // Other dictionary sizes never touch the cache.
    CompressedFileStreamMemory other;
    other.Write(lzma1.data(), static_cast<uint32_t>(lzma1.size()));
    other.Finish();
    EXPECT_EQ(other.GetErrorText(), "");

    // `first` resumes after two other streams have decoded and finished. An empty error and
    // readable data mean that neither of them touched its dictionary.
    first->Write(lzma8.data() + kWebFileLzmaHeaderSize, static_cast<uint32_t>(lzma8.size() - kWebFileLzmaHeaderSize));
    first->Finish();
    EXPECT_EQ(first->GetErrorText(), "");
    // `first` still exists here, so it is Finish that gives the cached buffer back, not the
    // destructor.
    EXPECT_FALSE(IsLzmaDictionaryCacheInUse());

    // The next download takes the cached buffer again, without a new allocation.
    const int beforeThird = filter.counted;
    CompressedFileStreamMemory third;
    third.Write(lzma8.data(), static_cast<uint32_t>(lzma8.size()));
    EXPECT_TRUE(IsLzmaDictionaryCacheInUse());
    EXPECT_EQ(filter.counted, beforeThird);
    third.Finish();
    EXPECT_FALSE(IsLzmaDictionaryCacheInUse());
    EXPECT_EQ(EntryNames(third), std::vector<std::string>{"CAB-a"});
}

namespace
{
// Handed to the worker by pointer. It owns neither the stream nor the bytes, so these and the job
// itself must outlive the thread.
struct FeedJob
{
    FileStream* stream;
    const std::vector<uint8_t>* bytes;
    size_t firstPiece;
    std::atomic<bool> done{false};
};

void* FeedOnWorker(void* userData)
{
    FeedJob* job = static_cast<FeedJob*>(userData);
    // Pieces of at most 5000 bytes cut the plain payload into more than 60 writes, which leaves
    // the main thread many chances to read in between.
    FeedInPieces(*job->stream, *job->bytes, 11, job->firstPiece, 5000);
    job->stream->Finish();
    // Set after Finish, so once the main thread sees the flag, the stream gets no more calls from
    // the worker.
    job->done = true;
    return nullptr;
}
} // namespace

// Runs both kinds of stream with a CRC set, so a lost or doubled piece would show in the error
// text as well as in the sizes and contents.
TEST(FileStream, MainThreadDirectoryReadsDuringAWorkerDownloadLoseNothing)
{
    // The loader's pattern: the worker writes, the main thread reads the directory meanwhile. A
    // directory read must never make the worker drop data, and its entries must stay whole.
    const std::vector<Entry> entries = SampleEntries();
    const std::vector<uint8_t> payloadData = MakePayloadData(entries);
    const std::vector<uint8_t> lzma = CompressLzmaAlone(payloadData);
    for (bool compressed : {true, false})
    {
        SCOPED_TRACE(compressed);
        std::unique_ptr<FileStream> stream = MakeStream(compressed, 0); // plain: unknown size, grows
        stream->SetExpectedCRC(CRCOfEntries(entries));
        FeedJob job;
        job.stream = stream.get();
        job.bytes = compressed ? &lzma : &payloadData;
        job.firstPiece = compressed ? kWebFileLzmaHeaderSize : 1;
        Thread worker;
        worker.Run(&FeedOnWorker, &job);
        // At least one read, even when a busy machine lets the worker finish first.
        size_t reads = 0;
        do
        {
            stream->TryReadDirectory(true);
            // The entries are copied before the processed size is read. That size grows while the
            // worker writes, so a limit read later can't be lower than the one the listing was
            // based on.
            for (const FileEntry& entry : Entries(*stream))
                ASSERT_LE(entry.end, stream->GetProcessedSize());
            ++reads;
        } while (!job.done);
        // The worker must be gone before the final checks, and before `job` and `stream` are
        // destroyed at the end of this pass.
        worker.WaitForExit();
        EXPECT_GT(reads, 0u);
        EXPECT_EQ(stream->GetErrorText(), "");
        EXPECT_EQ(stream->GetProcessedSize(), payloadData.size());
        std::vector<FileEntry> all = Entries(*stream);
        ASSERT_EQ(all.size(), entries.size());
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(EntryBytes(all[i]), entries[i].bytes);
    }
}
