// Movies written through MovieWriter decode back frame by frame in either byte order, with their
// size, times and rewind; files that are no video, and damaged ones, end with a reason rather than
// a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/VideoDecoder.h"

namespace
{
// Ten frames keep the colour ramp inside a byte: frame 9 has red 20 + 180 = 200 and green 220 -
// 180 = 40. With more than 12 frames both channels would wrap, since frame 12 needs red 260 and
// green -20.
constexpr int kW = 64, kH = 48, kFrames = 10;

// Frame i is one flat colour: red rises with i, green falls, blue stays 40.
std::vector<uint8_t> FlatFrame(int i)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
    for (size_t p = 0; p < rgba.size(); p += 4)
    {
        rgba[p] = static_cast<uint8_t>(20 + i * 20);
        rgba[p + 1] = static_cast<uint8_t>(220 - i * 20);
        rgba[p + 2] = 40;
        rgba[p + 3] = 255;
    }
    return rgba;
}

// Returns the path even when the writer could not be created, so the caller's own checks on
// opening the movie fail next. The checks here are EXPECT because ASSERT needs a function that
// returns void.
std::string WriteFlatMovie(const std::string& name, bool sound)
{
    const std::string path = ::testing::TempDir() + name;
    MovieWriterSettings settings;
    settings.width = kW;
    settings.height = kH;
    // Ten frames at 10 per second make a one-second movie with frames 0.1 s apart, the figures the
    // decoding test expects.
    settings.framesPerSecond = 10;
    // Without sound the rate is 0, yet the loop below still calls WriteAudio, which has to accept
    // the samples and return true.
    settings.soundRate = sound ? 22050 : 0;
    settings.quality = 10;
    std::string error;
    auto writer = MovieWriter::Create(path, settings, error);
    EXPECT_NE(writer, nullptr) << error;
    if (writer == nullptr)
        return path;
    // 22050 / 10 = 2205 samples cover one video frame, with two floats for each, so sound and
    // picture span the same time.
    std::vector<float> tone(2205 * 2, 0.25f);
    for (int i = 0; i < kFrames; ++i)
    {
        EXPECT_TRUE(writer->WriteVideoFrame(FlatFrame(i).data(), error)) << error;
        EXPECT_TRUE(writer->WriteAudio(tone.data(), 2205, error)) << error;
    }
    EXPECT_TRUE(writer->Finish(error)) << error;
    return path;
}

// With sound in the file, the decoder also has to pass over packets of another stream between the
// video ones.
TEST(VideoDecoder, DecodesEveryFrameInOrderWithTimesAndRewinds)
{
    const std::string path = WriteFlatMovie("video_decoder_flat.mp4", true);
    for (VideoPixelOrder order : {VideoPixelOrder::BGRA, VideoPixelOrder::RGBA})
    {
        std::string error;
        auto decoder = VideoDecoder::Open(path, order, error);
        ASSERT_NE(decoder, nullptr) << error;
        EXPECT_EQ(decoder->Width(), kW);
        EXPECT_EQ(decoder->Height(), kH);
        EXPECT_NEAR(decoder->FrameRate(), 10.0, 0.01);
        // The tolerance is a little more than one frame's 0.1 s, so a container that counts one
        // frame more or less still passes.
        EXPECT_NEAR(decoder->DurationSeconds(), 1.0, 0.15);
        // Only red and blue trade places between the two orders; green stays at byte 1 and alpha
        // at byte 3.
        const int red = order == VideoPixelOrder::BGRA ? 2 : 0;
        const int blue = order == VideoPixelOrder::BGRA ? 0 : 2;
        double lastTime = -1.0;
        int frames = 0;
        while (decoder->ReadFrame() == VideoDecoder::Result::Frame)
        {
            // The middle pixel is at row 24, column 32: (24 * 64 + 32) * 4 = byte 6272 of 12288.
            const uint8_t* centre = decoder->Pixels() + (static_cast<size_t>(kH / 2) * kW + kW / 2) * 4;
            // Lossy coding and colour conversion shift the values slightly. The tolerance of 8 is
            // under half the step of 20 between frames, so a dropped, repeated or swapped frame
            // still fails.
            EXPECT_NEAR(centre[red], 20 + frames * 20, 8) << "frame " << frames;
            EXPECT_NEAR(centre[1], 220 - frames * 20, 8) << "frame " << frames;
            EXPECT_NEAR(centre[blue], 40, 8);
            EXPECT_EQ(centre[3], 255);
            EXPECT_NEAR(decoder->FrameTime(), frames * 0.1, 0.01);
            EXPECT_GT(decoder->FrameTime(), lastTime);
            lastTime = decoder->FrameTime();
            ++frames;
        }
        EXPECT_EQ(frames, kFrames);
        // The end is sticky: another read after the last frame answers End again.
        EXPECT_EQ(decoder->ReadFrame(), VideoDecoder::Result::End);

        // Rewinding from the ended state is the harder case, because the decoder has been drained
        // and has to accept packets again.
        ASSERT_TRUE(decoder->Rewind()) << decoder->LastError();
        ASSERT_EQ(decoder->ReadFrame(), VideoDecoder::Result::Frame);
        EXPECT_NEAR(decoder->Pixels()[red], 20, 8);
        EXPECT_NEAR(decoder->FrameTime(), 0.0, 0.01);
    }
    std::remove(path.c_str());
}

TEST(VideoDecoder, FilesWithoutAVideoStreamGiveNullAndAReason)
{
    const std::string garbage = ::testing::TempDir() + "video_decoder_garbage.mp4";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Open reads them.
    std::ofstream(garbage, std::ios::binary) << std::string(200, 'x');
    struct Case
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {garbage, ""},
        {::testing::TempDir() + "video_decoder_missing.mp4", ""},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(VideoDecoder::Open(c.path, VideoPixelOrder::BGRA, error), nullptr);
        // rfind with position 0 can match only at the very start, so this checks that the reason
        // begins with the path and a colon.
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    }
    std::remove(garbage.c_str());
}

TEST(VideoDecoder, ADamagedStreamReadsToAnEndWithoutCrashing)
{
    // No sound track is asked for, so the damage below falls on video data.
    const std::string path = WriteFlatMovie("video_decoder_damaged.mp4", false);
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The media data box holds the frames: everything in it past its first packets is overwritten.
    const std::string tag = "mdat";
    auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(at, bytes.end());
    // In an MP4 file a box starts with its four-byte size, and the tag follows, so the box begins
    // 4 bytes before the match.
    const size_t box = static_cast<size_t>(at - bytes.begin()) - 4;
    // The size is big-endian: bytes 00 00 12 34 give 0x1234 = 4660. The casts to uint8_t stop a
    // char above 0x7F from being sign-extended into the higher bytes.
    const size_t boxSize = (static_cast<size_t>(static_cast<uint8_t>(bytes[box])) << 24) | (static_cast<size_t>(static_cast<uint8_t>(bytes[box + 1])) << 16) |
                           (static_cast<size_t>(static_cast<uint8_t>(bytes[box + 2])) << 8) | static_cast<uint8_t>(bytes[box + 3]);
    ASSERT_GT(boxSize, 200u);
    // The 8-byte box header and the first 32 bytes after it stay intact. The pattern depends only
    // on the position, so a given file is damaged the same way on each run.
    for (size_t i = box + 40; i < box + boxSize && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 37) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::string error;
    auto decoder = VideoDecoder::Open(path, VideoPixelOrder::BGRA, error);
    // Refusing the damaged file outright is an accepted outcome too, as long as a reason comes
    // with it.
    if (decoder == nullptr)
    {
        EXPECT_FALSE(error.empty());
        return;
    }
    VideoDecoder::Result result = VideoDecoder::Result::Frame;
    int reads = 0;
    // The movie holds 10 frames, so the limit of 100 reads is reached only by a decoder that never
    // comes to an end; the test then fails instead of hanging.
    while (result == VideoDecoder::Result::Frame && reads < 100)
    {
        result = decoder->ReadFrame();
        ++reads;
    }
    EXPECT_LT(reads, 100);
    EXPECT_NE(result, VideoDecoder::Result::Frame);
    // Damage never passes for a whole movie: fewer frames than written, or the reason kept.
    EXPECT_TRUE(decoder->FramesRead() < kFrames || !decoder->LastError().empty());
    std::remove(path.c_str());
}
}  // namespace
