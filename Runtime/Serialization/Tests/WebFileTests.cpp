/*
 * Builds web files in memory and checks how the reader takes them, from the CRC, header parser and
 * directory reader up to the full read, the streaming LZMA decoder and the block storage. A
 * typical test fills a Layout, wraps payload data with MakeWebFile, then overwrites chosen bytes,
 * so that one field is wrong while the rest of the file stays valid. The expected messages contain
 * sizes that follow from the writer's field order and default texts; changing either one shifts
 * the hard-coded offsets and numbers here. ReadError serves the failing reads, and Collect gathers
 * what the streaming decoder hands out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Serialization/Tests/WebFileTestWriter.h"
#include "Runtime/Serialization/WebFile.h"

using namespace webfiletest;

namespace
{
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The first two entries hold 0 and 14 bytes. The last is 5000 bytes longer than a block, so it
// cannot fit in one block wherever the directory places its start.
std::vector<Entry> SeveralEntries()
{
    // An empty file, a small one, and one that crosses a storage-block boundary.
    return {{"CAB-empty", {}}, {"CAB-small", Bytes("hello web file")}, {"CAB-large", Pattern(kWebFileBlockSize + 5000, 7)}};
}

// Reads a file that must be refused and returns the message. With the default CRC of 0 no checksum
// is tested, so the message comes from the structure of the file. A read that unexpectedly
// succeeds is recorded as a test failure here, before the caller compares messages.
std::string ReadError(const std::vector<uint8_t>& file, uint32_t expectedCRC = 0)
{
    WebFileContents contents;
    std::string error;
    EXPECT_FALSE(ReadWebFile(file.data(), file.size(), expectedCRC, contents, error));
    return error;
}

// Overwrites four bytes in place, high byte first, the order AppendU32 uses. Nothing is resized or
// bounds-checked, so at + 3 must lie inside the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<uint8_t>(value);
}
} // namespace

// 0xCBF43926 is the standard CRC-32 check value for the nine digits. Feeding them one byte at a
// time must give the same result, because the reader's checksum runs over several files in
// sequence.
TEST(WebFileCRC, MatchesTheZlibCheckValueInOneOrManyPieces)
{
    const char* text = "123456789";
    EXPECT_EQ(CRC32End(CRC32Update(CRC32Begin(), text, 9)), 0xCBF43926u);
    uint32_t crc = CRC32Begin();
    for (int i = 0; i < 9; ++i)
        crc = CRC32Update(crc, text + i, 1);
    EXPECT_EQ(CRC32End(crc), 0xCBF43926u);
    // Begin and End with no bytes between them give 0, so a web file whose entries are all empty
    // has the CRC 0, the same value that means no test in ReadWebFile.
    EXPECT_EQ(CRC32End(CRC32Begin()), 0u);
}

TEST(WebFileHeaderParse, EveryCutBeforeHeaderSizeNeedsMoreDataThenCompletesWithTheSameFields)
{
    Layout layout;
    layout.auxWord = 77;
    layout.readyLevelCount = 1;
    layout.levels = {{10, 20}, {30, 40}};
    // The fields of this header end at byte 67: 43 up to and including the level count, 16 for two
    // levels, 4 for the file size and 4 for the directory size. The filler raises the header size
    // to 73, so cuts from 67 to 72 have every field present and must still wait.
    layout.filler = 6;
    std::vector<uint8_t> file = MakeWebFile(layout, MakePayloadData(SeveralEntries()));

    WebFileHeader full;
    ASSERT_EQ(ParseWebFileHeader(full, file.data(), file.data() + file.size()), WebFileParseResult::Complete);
    EXPECT_TRUE(full.complete);
    EXPECT_TRUE(full.compressed);
    EXPECT_EQ(full.formatVersion, 3u);
    EXPECT_EQ(full.headerText1, "web-3");
    EXPECT_EQ(full.headerText2, "4.5.3f3");
    EXPECT_EQ(full.auxWord, 77u);
    EXPECT_EQ(full.fileSize, file.size());
    EXPECT_EQ(full.readyLevelCount, 1u);
    ASSERT_EQ(full.levels.size(), 2u);
    EXPECT_EQ(full.levels[1].first, 30u);
    EXPECT_EQ(full.levels[1].payloadEnd, 40u);

    // One header record is reused across calls, as a download does while bytes arrive.
    WebFileHeader partial;
    // The cuts run from 0 to headerSize - 1, so they fall inside texts, inside numbers and inside
    // the level table. Since the record is reused, a level appended twice by repeated parses would
    // show up in the level count checked after the loop.
    for (size_t cut = 0; cut < full.headerSize; ++cut)
    {
        ASSERT_EQ(ParseWebFileHeader(partial, file.data(), file.data() + cut), WebFileParseResult::NeedMoreData)
            << "cut at " << cut;
        EXPECT_FALSE(partial.complete);
    }
    ASSERT_EQ(ParseWebFileHeader(partial, file.data(), file.data() + full.headerSize), WebFileParseResult::Complete);
    EXPECT_EQ(partial.headerSize, full.headerSize);
    EXPECT_EQ(partial.fileSize, full.fileSize);
    EXPECT_EQ(partial.auxWord, full.auxWord);
    EXPECT_EQ(partial.headerText2, full.headerText2);
    ASSERT_EQ(partial.levels.size(), 2u);
    EXPECT_EQ(partial.levels[0].payloadEnd, 20u);
}

TEST(WebFileHeaderParse, VersionsLevelCountsAndSignatures)
{
    std::vector<uint8_t> payload = MakePayloadData(SeveralEntries());

    // Format 1 has no file size; format 2 has one but no directory size.
    Layout raw1;
    raw1.compressed = false;
    raw1.formatVersion = 1;
    std::vector<uint8_t> file = MakeWebFile(raw1, payload);
    WebFileHeader header;
    // A leftover value from earlier use. Format 1 stores no file size, so the parser has to reset
    // the field to 0 itself; otherwise 99 would survive.
    header.fileSize = 99;
    ASSERT_EQ(ParseWebFileHeader(header, file.data(), file.data() + file.size()), WebFileParseResult::Complete);
    EXPECT_FALSE(header.compressed);
    EXPECT_EQ(header.fileSize, 0u);

    // A version-2 header relabelled as 3 lacks the directory size it now needs inside its header
    // size; the payload bytes behind the header are not taken for it.
    Layout v2;
    v2.formatVersion = 2;
    file = MakeWebFile(v2, payload);
    // The version follows the 8 signature characters and their zero byte, hence offset 9. The
    // header keeps its recorded size of 55, which is 51 bytes through the single level plus 4 for
    // the file size, and the directory size would need bytes 55 to 58.
    PutU32(file, 9, 3);
    std::string error;
    EXPECT_EQ(ParseWebFileHeader(header, file.data(), file.data() + file.size(), &error), WebFileParseResult::Invalid);
    EXPECT_EQ(error, "Invalid Orvel Web File (header size 55 ends before its directory size).");

    // The ready count may equal the number of levels (2 of 2) but not exceed it (3 of 2). A header
    // without levels is expected to be refused whether its ready count is 0 or 1.
    struct LevelCase
    {
        uint32_t ready;
        size_t levels;
        WebFileParseResult expected;
    };
    for (LevelCase c : {LevelCase{0, 0, WebFileParseResult::Invalid}, LevelCase{2, 2, WebFileParseResult::Complete},
                        LevelCase{3, 2, WebFileParseResult::Invalid}, LevelCase{1, 0, WebFileParseResult::Invalid}})
    {
        Layout layout;
        layout.readyLevelCount = c.ready;
        layout.levels.assign(c.levels, {1, 2});
        if (c.levels == 0)
            layout.filler = 8; // the writer would add a default level otherwise; count patched below
        file = MakeWebFile(layout, payload);
        // The sum is 39: signature 9, version 4, the two texts 6 and 8, then auxWord, header size
        // and ready count at 4 each. It holds only for the default texts and an 8-character
        // signature.
        if (c.levels == 0)
            PutU32(file, 9 + 4 + 6 + 8 + 4 + 4 + 4, 0); // levelCount right after readyLevelCount
        EXPECT_EQ(ParseWebFileHeader(header, file.data(), file.data() + file.size()), c.expected)
            << "ready " << c.ready << " levels " << c.levels;
    }

    // A level count the header cannot hold is refused instead of sizing a table from it.
    file = MakeWebFile(Layout(), payload);
    // The default header is 59 bytes: the level count ends at 43, one level takes 8, and file size
    // and directory size take 4 each. That is the size named in the expected message. The ready
    // count at offset 35 becomes 0 too, yet the message must still be the one about the table.
    PutU32(file, 9 + 4 + 6 + 8 + 4 + 4 + 4, 0xFFFFFFFFu);
    PutU32(file, 9 + 4 + 6 + 8 + 4 + 4, 0);
    EXPECT_EQ(ParseWebFileHeader(header, file.data(), file.data() + file.size(), &error), WebFileParseResult::Invalid);
    EXPECT_EQ(error, "Invalid Orvel Web File (header size 59 ends before its table of 4294967295 levels).");

    // Not a web file: invalid once a zero byte has arrived, waiting while there is none.
    std::vector<uint8_t> other = Bytes("OrvelZip");
    other.push_back(0);
    other.resize(64, 1);
    EXPECT_EQ(ParseWebFileHeader(header, other.data(), other.data() + other.size()), WebFileParseResult::Invalid);
    // The signature is a zero-terminated text, so a reply without a zero byte could still be an
    // unfinished signature and the parser keeps waiting. One appended zero byte settles it as
    // Invalid.
    std::vector<uint8_t> reply = Bytes("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nno zero byte here");
    EXPECT_EQ(ParseWebFileHeader(header, reply.data(), reply.data() + reply.size()), WebFileParseResult::NeedMoreData);
    reply.push_back(0);
    EXPECT_EQ(ParseWebFileHeader(header, reply.data(), reply.data() + reply.size()), WebFileParseResult::Invalid);
    EXPECT_EQ(ParseWebFileHeader(header, nullptr, nullptr), WebFileParseResult::NeedMoreData);
}

TEST(WebFileDirectory, EmptyPartialAndWrappingDirectories)
{
    dynamic_array<WebFileDirectoryEntry> entries;
    std::string error;

    std::vector<uint8_t> empty = MakeDirectory({});
    EXPECT_TRUE(ReadWebFileDirectory(empty.data(), empty.size(), entries, error));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(error.empty());

    // A count of 3 with two entries present: fails and keeps the two.
    std::vector<uint8_t> partial = MakeDirectory({{"a", 40, 2}, {"bb", 42, 3}});
    // The count is the first word of the directory, so only the claim changes and the two records
    // behind it stay intact.
    PutU32(partial, 0, 3);
    EXPECT_FALSE(ReadWebFileDirectory(partial.data(), partial.size(), entries, error));
    EXPECT_EQ(error, kWebFileCantReadDirectoryError);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "bb");
    EXPECT_EQ(entries[1].offset, 42u);
    EXPECT_EQ(entries[1].size, 3u);

    // An entry whose end does not fit 32 bits is refused; one ending exactly at 2^32 - 1 is not.
    std::vector<uint8_t> wrapping = MakeDirectory({{"ok", 0xFFFFFF00u, 0xFF}, {"wraps", 0xFFFFFF00u, 0x100}});
    // Cleared so that the message checked next must come from this call. The first record ends at
    // 0xFFFFFF00 + 0xFF = 0xFFFFFFFF, which fits; the second ends at 2^32, which would wrap to 0.
    // The list still holds two entries from the call before, so a size of 1 also shows that each
    // read starts afresh.
    error.clear();
    EXPECT_FALSE(ReadWebFileDirectory(wrapping.data(), wrapping.size(), entries, error));
    EXPECT_EQ(error, kWebFileCantReadDirectoryError);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "ok");

    // Too short for the count, and a huge count with no entries behind it.
    error.clear();
    // Passes 3 of the 4 count bytes. The huge count tried afterwards has to fail by running out of
    // bytes, with no entry kept.
    EXPECT_FALSE(ReadWebFileDirectory(empty.data(), 3, entries, error));
    EXPECT_EQ(error, kWebFileCantReadDirectoryError);
    PutU32(empty, 0, 0xFFFFFFFFu);
    EXPECT_FALSE(ReadWebFileDirectory(empty.data(), empty.size(), entries, error));
    EXPECT_TRUE(entries.empty());
}

TEST(WebFileRead, RoundTripsCompressedAndRawWithSeveralEntries)
{
    std::vector<Entry> entries = SeveralEntries();
    // Taken from the source entries rather than from the file, so the read compares the stored
    // bytes with an independent value. It has to be nonzero for ReadWebFile to test it at all.
    uint32_t crc = CRCOfEntries(entries);
    for (bool compressed : {true, false})
    {
        Layout layout;
        layout.compressed = compressed;
        std::vector<uint8_t> file = MakeWebFile(layout, MakePayloadData(entries));
        WebFileContents contents;
        std::string error;
        ASSERT_TRUE(ReadWebFile(file.data(), file.size(), crc, contents, error)) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(contents.header.compressed, compressed);
        ASSERT_EQ(contents.entries.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(contents.entries[i].name, entries[i].name);
            EXPECT_EQ(contents.FindEntry(entries[i].name.c_str()), static_cast<int>(i));
            dynamic_array<uint8_t> data;
            ASSERT_TRUE(contents.GetEntryData(i, data));
            EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), entries[i].bytes) << entries[i].name;
        }
        EXPECT_EQ(ComputeWebFileEntriesCRC(contents.entries.data(), contents.entries.size()), crc);
        EXPECT_EQ(contents.FindEntry("missing"), -1);
    }
}

TEST(WebFileRead, CRCCoversTheFilesButNotTheDirectoryOrGaps)
{
    std::vector<Entry> entries = {{"first", Pattern(300, 1)}, {"second", Pattern(500, 2)}};
    uint32_t crc = CRCOfEntries(entries);
    std::vector<DirectoryRecord> records;
    std::vector<uint8_t> payload = MakePayloadData(entries, 16, &records);
    Layout layout;
    layout.compressed = false;

    std::vector<uint8_t> gapDamaged = payload;
    // The directory takes 33 bytes, so the first file covers 33 to 332 and the 16 filler bytes 333
    // to 348. This flips byte 336, inside the gap, and the read must still pass with the original
    // CRC.
    gapDamaged[records[0].offset + records[0].size + 3] ^= 0x55;
    std::vector<uint8_t> file = MakeWebFile(layout, gapDamaged);
    WebFileContents contents;
    std::string error;
    EXPECT_TRUE(ReadWebFile(file.data(), file.size(), crc, contents, error)) << error;

    std::vector<uint8_t> fileDamaged = payload;
    fileDamaged[records[1].offset + 10] ^= 0x55;
    file = MakeWebFile(layout, fileDamaged);
    // Reading without a CRC test fills contents with the damaged bytes, from which the calculated
    // half of the expected message is then computed. This read has to come before that
    // computation.
    EXPECT_TRUE(ReadWebFile(file.data(), file.size(), 0, contents, error)) << "CRC 0 means no test";
    std::string expected = FormatString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                                        crc, ComputeWebFileEntriesCRC(contents.entries.data(), contents.entries.size()));
    EXPECT_EQ(ReadError(file, crc), expected);
    // The damage is made before compression, so the LZMA stream itself is valid and the mismatch
    // is found only in the decoded files, with the same message as for the raw file.
    layout.compressed = true;
    EXPECT_EQ(ReadError(MakeWebFile(layout, fileDamaged), crc), expected);
}

TEST(WebFileRead, BrokenFilesFailWithTheirMessage)
{
    std::vector<uint8_t> payload = MakePayloadData(SeveralEntries());
    Layout compressed;
    Layout raw;
    raw.compressed = false;
    std::vector<uint8_t> good = MakeWebFile(compressed, payload);
    WebFileHeader header;
    ASSERT_EQ(ParseWebFileHeader(header, good.data(), good.data() + good.size()), WebFileParseResult::Complete);
    // Taken from the parsed header so that the offsets below hold whatever the layout's size. From
    // here come 1 properties byte, 4 dictionary bytes, 8 size bytes and, at +13, the compressed
    // data.
    const size_t lzmaAt = header.headerSize;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;
    };
    std::vector<Case> cases;

    std::vector<uint8_t> file = good;
    file.resize(file.size() - 200);
    cases.push_back({"truncated LZMA stream", file, kWebFileBadFileLengthError});

    file = good;
    // The properties byte packs three values as (pb * 5 + lp) * 9 + lc, with maxima 4, 4 and 8, so
    // the largest valid byte is (4 * 5 + 4) * 9 + 8 = 224. 225 is the e1 at the start of the
    // message's props.
    file[lzmaAt] = 225;
    cases.push_back({"properties byte above 224", file,
                     FormatString("Invalid Orvel Web File (Couldn't Decode LZMA Header, Error 4, props: e1%02x%02x%02x%02x)",
                                  file[lzmaAt + 1], file[lzmaAt + 2], file[lzmaAt + 3], file[lzmaAt + 4])});

    file = good;
    file.resize(lzmaAt + 12);
    cases.push_back({"LZMA header cut short", file, "Invalid Orvel Web File (LZMA header to short, got 12, needed 13)."});

    file = good;
    // An LZMA range coder stream starts with a zero byte, so 0xFF is already wrong at the first
    // byte of compressed data. The 13 header bytes stay valid, which makes this a decompression
    // failure and not a header error.
    for (size_t i = lzmaAt + 13; i < lzmaAt + 64; ++i)
        file[i] = 0xFF;
    cases.push_back({"corrupt LZMA data", file, kWebFileDecompressionFailureError});

    // Only the low word of the 64-bit size would be kept: the stream would read as complete early.
    file = good;
    // The size is little-endian at +5 to +12, so +9 is its fifth byte and setting it to 1 adds
    // 2^32 while the low word keeps the true size.
    file[lzmaAt + 9] = 1;
    cases.push_back({"LZMA size above 4 GiB", file, kWebFileLzmaSizeError});
    file = good;
    // Eight 0xFF bytes are the LZMA-alone mark for a stream of unknown size. The reader needs the
    // size beforehand, so it gives the same error as for a size that is too large.
    for (size_t i = lzmaAt + 5; i < lzmaAt + 13; ++i)
        file[i] = 0xFF;
    cases.push_back({"unknown LZMA size", file, kWebFileLzmaSizeError});

    file = good;
    // Replaces the 8 characters and leaves the zero byte behind them, so the signature is complete
    // and wrong rather than still arriving.
    memcpy(file.data(), "OrvelZip", 8);
    cases.push_back({"bad signature", file, kWebFileCantParseHeaderError});

    // The directory takes 35 bytes and is padded to 60. The first entry ends at 44, inside the
    // payload; the second would end at 4040, so one good entry must not let the file pass.
    std::vector<uint8_t> outside = MakeDirectory({{"inside", 40, 4}, {"outside", 40, 4000}});
    outside.resize(60, 0x11);
    cases.push_back({"entry past the payload (compressed)", MakeWebFile(compressed, outside), kWebFileCantReadDirectoryError});
    cases.push_back({"entry past the payload (raw)", MakeWebFile(raw, outside), kWebFileCantReadDirectoryError});

    // In 32 bits the end would wrap to 0x10, which looks as if it lay inside the 64-byte payload.
    // Only a check that allows for the wrap refuses it.
    std::vector<uint8_t> wrapping = MakeDirectory({{"wraps", 0xFFFFFFF0u, 0x20}});
    wrapping.resize(64, 0x22);
    cases.push_back({"offset + size wraps", MakeWebFile(raw, wrapping), kWebFileCantReadDirectoryError});

    std::vector<uint8_t> noDirectory = {0, 0};
    cases.push_back({"payload too short for a directory", MakeWebFile(raw, noDirectory), kWebFileCantReadDirectoryError});

    Layout claimsMore = raw;
    claimsMore.overrideFileSize = true;
    // One more than the real length. The override changes the value of the field and not the
    // header's length, so the file ends exactly one byte before its claimed size.
    claimsMore.fileSize = static_cast<uint32_t>(MakeWebFile(raw, payload).size() + 1);
    cases.push_back({"raw file shorter than its size field", MakeWebFile(claimsMore, payload), kWebFileBadFileLengthError});

    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.file), c.error) << c.what;
}

TEST(WebFileRead, PayloadLimitAndEmptyStreams)
{
    std::vector<uint8_t> file = MakeWebFile(Layout(), MakePayloadData(SeveralEntries()));
    WebFileContents contents;
    std::string error;
    // The payload is larger than a whole block plus 5000 bytes, far above the limit of 1000 given
    // as the last argument.
    EXPECT_FALSE(ReadWebFile(file.data(), file.size(), 0, contents, error, 1000));
    EXPECT_NE(error.find("larger than the limit of 1000 bytes"), std::string::npos) << error;

    // An LZMA stream of nothing decodes to nothing: no directory.
    Layout layout;
    EXPECT_EQ(ReadError(MakeWebFile(layout, {})), kWebFileCantReadDirectoryError);
    EXPECT_FALSE(ReadWebFile(nullptr, 10, 0, contents, error));
    EXPECT_EQ(error, kWebFileCantParseHeaderError);
}

namespace
{
// What the decoder's output callback has received: the bytes joined in order of arrival, and the
// size of each delivery. positionsContiguous never returns to true once a delivery has started
// anywhere but at the end of the bytes so far.
struct Collected
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> steps;
    bool positionsContiguous = true;
};

// Output callback for WebFileLzmaDecoder; userData must point to a Collected that outlives the
// decoder's writes. Data is appended whatever its position, so a gap or overlap shows in the flag
// and not as a hole in the bytes.
bool Collect(void* userData, uint32_t position, const uint8_t* data, size_t size)
{
    Collected* collected = static_cast<Collected*>(userData);
    if (position != collected->bytes.size())
        collected->positionsContiguous = false;
    collected->bytes.insert(collected->bytes.end(), data, data + size);
    collected->steps.push_back(size);
    return true;
}
} // namespace

TEST(WebFileLzmaDecoder, DecodesPieceByPieceInBoundedSteps)
{
    // Three full steps and a remainder, so with the step size as the upper bound the output needs
    // at least four deliveries.
    std::vector<uint8_t> original = Pattern(3 * kWebFileDecodeStepSize + 1234, 9);
    std::vector<uint8_t> stream = CompressLzmaAlone(original);
    ASSERT_FALSE(stream.empty());

    Collected collected;
    WebFileLzmaDecoder decoder(&Collect, &collected);
    // Exactly the header: ready, nothing decoded.
    ASSERT_TRUE(decoder.Write(stream.data(), kWebFileLzmaHeaderSize));
    EXPECT_TRUE(decoder.IsReady());
    EXPECT_EQ(decoder.GetDecodedSize(), 0u);
    EXPECT_EQ(decoder.GetTotalSize(), original.size());
    // Pieces of 777 bytes cut the stream at points unrelated to its structure, and the last piece
    // is whatever remains. The decoder therefore has to carry its state from one Write to the
    // next.
    for (size_t at = kWebFileLzmaHeaderSize; at < stream.size(); at += 777)
        ASSERT_TRUE(decoder.Write(stream.data() + at, std::min<size_t>(777, stream.size() - at))) << decoder.GetError();
    // Finish ends readiness, but the decoded size must stay readable afterwards.
    decoder.Finish();
    EXPECT_FALSE(decoder.IsReady());
    EXPECT_EQ(decoder.GetDecodedSize(), original.size());
    EXPECT_TRUE(collected.positionsContiguous);
    EXPECT_TRUE(collected.bytes == original);
    for (size_t step : collected.steps)
        EXPECT_LE(step, kWebFileDecodeStepSize);
}

TEST(WebFileLzmaDecoder, HeaderErrorsStopTheDecoderAndHugeDictionariesAreNotAllocated)
{
    std::vector<uint8_t> original = Pattern(5000, 3);
    std::vector<uint8_t> stream = CompressLzmaAlone(original);

    Collected collected;
    WebFileLzmaDecoder shortHeader(&Collect, &collected);
    // The first Write has to bring the whole 13-byte header. Twelve bytes are an error rather than
    // a wait for more, and offering the complete stream afterwards does not revive the decoder.
    EXPECT_FALSE(shortHeader.Write(stream.data(), 12));
    EXPECT_EQ(shortHeader.GetError(), "Invalid Orvel Web File (LZMA header to short, got 12, needed 13).");
    EXPECT_FALSE(shortHeader.Write(stream.data(), stream.size())) << "the first error sticks";
    EXPECT_TRUE(collected.bytes.empty());

    // A dictionary of 1 GiB (the most an encoder writes) claimed for 5000 bytes of output decodes
    // with a small dictionary; one above it is no encoder's and is refused before any allocation.
    std::vector<uint8_t> hugeDictionary = stream;
    // Bytes 1 to 4 are the little-endian dictionary size, here 0x40000000, or 1 GiB. Setting byte
    // 1 to 1 later makes it 1073741825, one above the limit. The failed decoder delivered nothing,
    // so collected is still empty and can be compared with the original directly.
    hugeDictionary[1] = 0, hugeDictionary[2] = 0, hugeDictionary[3] = 0, hugeDictionary[4] = 0x40;
    WebFileLzmaDecoder decoder(&Collect, &collected);
    ASSERT_TRUE(decoder.Write(hugeDictionary.data(), hugeDictionary.size())) << decoder.GetError();
    EXPECT_TRUE(collected.bytes == original);
    hugeDictionary[1] = 1;
    WebFileLzmaDecoder refused(&Collect, &collected);
    EXPECT_FALSE(refused.Write(hugeDictionary.data(), hugeDictionary.size()));
    EXPECT_EQ(refused.GetError(), "Invalid Orvel Web File (LZMA dictionary size 1073741825 is above the largest of "
                                  "1073741824 an encoder writes).");
}

TEST(WebFileBlocks, TableSizeBoundsAndBlockCrossing)
{
    WebFileBlocks blocks;
    ASSERT_TRUE(blocks.Allocate(2 * kWebFileBlockSize));
    EXPECT_EQ(blocks.GetBlockCount(), 3u) << "an exact multiple still gets one extra block";
    std::vector<uint8_t> data = Pattern(300, 4);
    // The first 100 bytes go to the end of block 0 and the other 200 to the start of block 1;
    // block 2 is not reached, so its table slot stays null.
    ASSERT_TRUE(blocks.Write(kWebFileBlockSize - 100, data.data(), data.size()));
    std::vector<uint8_t> back(300);
    ASSERT_TRUE(blocks.Read(kWebFileBlockSize - 100, back.data(), back.size()));
    EXPECT_EQ(back, data);
    EXPECT_EQ(blocks.GetTable()[2], nullptr) << "untouched blocks are not allocated";

    // Each access goes past the end in its own way: 11 bytes where 10 remain, an end that wraps to
    // 0x10 in 32 bits, and a read starting exactly at the size. The limit is the allocated size,
    // so the extra block does not extend it.
    EXPECT_FALSE(blocks.Write(2 * kWebFileBlockSize - 10, data.data(), 11));
    EXPECT_FALSE(blocks.Write(0xFFFFFFF0u, data.data(), 0x20));
    EXPECT_FALSE(blocks.Read(2 * kWebFileBlockSize, back.data(), 1));
    // Block 0 exists from the write above, but its first bytes were never written. back[0] held
    // the pattern's 'a' until now, so a 0 shows that Read really stored it.
    EXPECT_TRUE(blocks.Read(0, back.data(), 10));
    EXPECT_EQ(back[0], 0) << "unwritten bytes read as zero";
}
