// A media file opens through FFmpeg with its streams and duration; files that are missing or not
// media at all give null and a reason that names the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Media/MediaFile.h"

namespace
{
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Two seconds of 16-bit mono silence at 8000 Hz as a canonical WAV file.
std::vector<uint8_t> TwoSecondWav()
{
    const uint32_t dataSize = 8000 * 2 * 2;
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
    Put32(bytes, 36 + dataSize);
    for (char c : std::string("WAVEfmt "))
        bytes.push_back(static_cast<uint8_t>(c));
    Put32(bytes, 16);
    bytes.insert(bytes.end(), {1, 0, 1, 0});  // PCM, one channel
    Put32(bytes, 8000);
    Put32(bytes, 8000 * 2);
    bytes.insert(bytes.end(), {2, 0, 16, 0});
    for (char c : std::string("data"))
        bytes.push_back(static_cast<uint8_t>(c));
    Put32(bytes, dataSize);
    bytes.resize(bytes.size() + dataSize, 0);
    return bytes;
}

TEST(MediaFile, OpensAFileWithItsStreamsAndDuration)
{
    std::string path = ::testing::TempDir() + "media_file_two_seconds.wav";
    WriteBytes(path, TwoSecondWav());
    std::string error;
    auto file = MediaFile::Open(path, error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->BestStream(MediaFile::StreamKind::Audio), 0);
    EXPECT_EQ(file->BestStream(MediaFile::StreamKind::Video), -1);
    EXPECT_NEAR(file->DurationSeconds(), 2.0, 0.01);
    EXPECT_EQ(file->Metadata("title"), "");
    std::remove(path.c_str());
}

TEST(MediaFile, FilesThatAreNotMediaGiveNullAndAReasonNamingThem)
{
    std::string garbage = ::testing::TempDir() + "media_file_garbage.bin";
    WriteBytes(garbage, std::vector<uint8_t>(64, 0x5a));
    const std::string cases[] = {garbage, ::testing::TempDir() + "media_file_missing.wav"};
    for (const std::string& path : cases)
    {
        std::string error;
        EXPECT_EQ(MediaFile::Open(path, error), nullptr) << path;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    }
    std::remove(garbage.c_str());
}
}  // namespace
