// The web-file writer: what it writes, compressed or raw, is what the runtime reader takes, with the
// level table, sizes and CRC it claims; layouts the format cannot hold are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/WebFile.h"
#include "Tools/WebFileWriter.h"

namespace
{
// Builds repeatable contents, with the seed telling files apart. The low byte of i * 31 repeats
// every 256 bytes; mixing in i >> 7 changes the pattern from one 128-byte run to the next, so data
// shifted by a block would be noticed.
std::vector<uint8_t> Filled(size_t size, uint8_t seed)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 7));
    return out;
}
} // namespace

// Round trip through ReadWebFile in both formats, with an empty file among the contents and a
// large one of 250000 bytes.
TEST(WebFileWriter, WritesWhatTheReaderTakesInBothFormats)
{
    std::vector<std::vector<uint8_t>> files = {Filled(1000, 1), {}, Filled(250000, 2), Filled(77, 3)};
    const char* names[] = {"CAB-a", "CAB-empty", "CAB-large", "CAB-d"};

    for (WebFileWriter::Format format : {WebFileWriter::kCompressed, WebFileWriter::kRaw})
    {
        WebFileWriter writer;
        for (size_t i = 0; i < files.size(); ++i)
        {
            ASSERT_TRUE(writer.AddFile(names[i], files[i].data(), files[i].size()));
            // Closes the first level after two files. The other two are never closed and become
            // the second level on writing, which is why two levels are expected.
            if (i == 1)
            {
                ASSERT_TRUE(writer.EndLevel());
            }
        }
        writer.SetReadyLevelCount(2);
        dynamic_array<uint8_t> bytes;
        uint32_t crc = 0;
        ASSERT_TRUE(writer.WriteToMemory(format, bytes, &crc));
        EXPECT_NE(crc, 0u);

        WebFileContents contents;
        std::string error;
        ASSERT_TRUE(ReadWebFile(bytes.data(), bytes.size(), crc, contents, error)) << error;
        const WebFileHeader& header = contents.header;
        EXPECT_EQ(header.compressed, format == WebFileWriter::kCompressed);
        EXPECT_EQ(header.formatVersion, 3u);
        EXPECT_EQ(header.fileSize, bytes.size());
        EXPECT_EQ(header.headerSize % 4, 0u);
        // Twelve text bytes, their two terminators and five 4-byte fields make 34, so the
        // signature with its zero byte takes the other 9 ahead of the table.
        EXPECT_EQ(header.headerText1.size() + header.headerText2.size(), 12u) << "the bundle loader's level table at 43";
        EXPECT_EQ(header.readyLevelCount, 2u);
        ASSERT_EQ(header.levels.size(), 2u);
        ASSERT_EQ(contents.entries.size(), files.size());
        // A level's end is the end of its last file, here the empty one, which ends where it
        // starts.
        EXPECT_EQ(header.levels[0].payloadEnd, contents.entries[1].end);
        EXPECT_EQ(header.levels[1].payloadEnd, contents.payloadSize);
        for (size_t i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ(contents.entries[i].name, names[i]);
            dynamic_array<uint8_t> data;
            ASSERT_TRUE(contents.GetEntryData(i, data));
            EXPECT_TRUE(std::vector<uint8_t>(data.begin(), data.end()) == files[i]) << names[i];
        }
        // The directory size field sits right behind the file size, ending the fields.
        const uint8_t* at = bytes.data() + 43 + 8 * header.levels.size() + 4;
        // With two levels the field is at 43 + 16 + 4 = 63, stored high byte first. The first
        // file's data begins right after the directory, so its start equals this size.
        uint32_t directorySize = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
        EXPECT_EQ(directorySize, contents.entries[0].start);
    }
}

// Goes through the refusals in turn; each must report once and leave the writer usable.
TEST(WebFileWriter, RefusesWhatTheFormatCannotHold)
{
    CapturedReports reports;
    WebFileWriter writer;
    uint8_t byte = 1;
    EXPECT_FALSE(writer.AddFile("", &byte, 1));
    // The explicit length keeps the zero byte in the view; a plain literal would end at "a".
    EXPECT_FALSE(writer.AddFile(std::string_view("a\0b", 3), &byte, 1));
    EXPECT_FALSE(writer.AddFile("x", nullptr, 4));
    // The name is still free, because the refused call before it stored nothing.
    EXPECT_TRUE(writer.AddFile("x", &byte, 1));
    EXPECT_FALSE(writer.AddFile("x", &byte, 1));
    EXPECT_TRUE(writer.EndLevel());
    // No file was added since the last EndLevel, so this level would be empty.
    EXPECT_FALSE(writer.EndLevel());

    dynamic_array<uint8_t> bytes;
    // The writer has one level, so two ready levels are refused and one is accepted.
    writer.SetReadyLevelCount(2);
    EXPECT_FALSE(writer.WriteToMemory(WebFileWriter::kRaw, bytes));
    writer.SetReadyLevelCount(1);
    EXPECT_TRUE(writer.WriteToMemory(WebFileWriter::kRaw, bytes));

    // A directory that does not fit the first storage block could never be read back.
    WebFileWriter crowded;
    // Names of 201 to 203 characters plus 9 bytes each, and 4 for the count, make a directory of
    // 127094 bytes.
    std::string name(200, 'n');
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(crowded.AddFile(name + std::to_string(i), &byte, 1));
    EXPECT_FALSE(crowded.WriteToMemory(WebFileWriter::kRaw, bytes));
    // The array still held the earlier successful file, so this shows that a failed write clears
    // it.
    EXPECT_TRUE(bytes.empty());
    // Four refused files, one refused level and two refused writes.
    EXPECT_EQ(reports.Console().size(), 7u);
}
