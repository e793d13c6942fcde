// The audio reader on files this test writes: the exact samples of a PCM file, the exact frame
// after a seek, a song through the MP3 encoder, and files it cannot read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Media/AudioReader.h"

namespace
{
// Gives each test a folder of its own, removed afterwards with everything in it, so tests running
// side by side do not meet in the same files.
class AudioReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/audio-reader-XXXXXX";
        // mkdtemp replaces the X's in place, so the folder's name is taken from pattern only after
        // the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        // The overload with an error code does not throw, so a failed removal does not fail the
        // test.
        std::filesystem::remove_all(m_Folder, error);
    }
    // A ramp of 16-bit values at 22,050 Hz mono: sample i is ((i % 2000) - 1000) / 32768 exactly.
    std::string WriteRamp(size_t frames)
    {
        m_Ramp.resize(frames);
        // The values run from -1000 to 999 and start again every 2000 samples: sample 0 is -1000 /
        // 32767, sample 1000 is 0. Neighbours within a run differ, so a read that is off by one
        // frame shows up.
        for (size_t i = 0; i < frames; ++i)
            m_Ramp[i] = static_cast<float>(static_cast<int>(i % 2000) - 1000) / 32767.0f;
        const std::string path = m_Folder + "/ramp.wav";
        std::string error;
        // EXPECT is used because ASSERT can only return from a void function, and this one returns
        // the path.
        EXPECT_TRUE(EncodeAudioFile(path, m_Ramp.data(), frames, 22050, 1, error)) << error;
        return path;
    }
    std::string m_Folder;
    std::vector<float> m_Ramp;
};

TEST_F(AudioReaderTest, ReadsEveryFrameOfAPcmFileInOrder)
{
    const std::string path = WriteRamp(5000);
    std::string error;
    std::unique_ptr<AudioReader> reader = AudioReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<float> all, chunk;
    while (reader->Read(chunk))
        all.insert(all.end(), chunk.begin(), chunk.end());
    ASSERT_EQ(all.size(), 5000u);
    // Every 97th sample is compared, and the tolerance is one step of a 16-bit sample. The size
    // check above keeps both indexes in range.
    for (size_t i = 0; i < all.size(); i += 97)
        ASSERT_NEAR(all[i], m_Ramp[i], 1.0 / 32768) << i;
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_FALSE(reader->Read(chunk));
}

TEST_F(AudioReaderTest, SeekLandsOnTheExactFrameForwardAndBack)
{
    const std::string path = WriteRamp(30000);
    std::string error;
    std::unique_ptr<AudioReader> reader = AudioReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<float> block;
    // The order matters: a jump forward, two jumps back, the second to the very start, and then
    // the last frame of the file.
    for (int64_t frame : {12345, 4096, 0, 29999})
    {
        ASSERT_TRUE(reader->Seek(frame));
        ASSERT_TRUE(reader->ReadFrames(block, 1024)) << frame;
        // Only one of the 30000 frames is left from 29999, so that read comes back short but still
        // succeeds.
        EXPECT_EQ(block.size(), frame == 29999 ? 1u : 1024u);
        EXPECT_NEAR(block[0], m_Ramp[static_cast<size_t>(frame)], 1.0 / 32768) << frame;
        // Checks the block's far end as well: from 12345 its last sample is number 13368.
        EXPECT_NEAR(block.back(), m_Ramp[static_cast<size_t>(frame) + block.size() - 1], 1.0 / 32768) << frame;
        EXPECT_EQ(reader->Position(), frame + static_cast<int64_t>(block.size()));
    }
}

TEST_F(AudioReaderTest, AnMp3SongComesBackAtTheReadersRateWithItsTitle)
{
    // One second of a 441 Hz tone at 44,100 Hz stereo.
    std::vector<float> stereo(44100 * 2);
    // Both channels carry the same wave, so mixing them to mono keeps the amplitude.
    for (size_t i = 0; i < 44100; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0));
    const std::string path = m_Folder + "/song.mp3";
    std::string error;
    ASSERT_TRUE(EncodeAudioFile(path, stereo.data(), 44100, 44100, 2, error, "Tone", "Orvel")) << error;
    std::unique_ptr<AudioReader> reader = AudioReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->File().Metadata("title"), "Tone");
    EXPECT_EQ(reader->File().Metadata("artist"), "Orvel");
    std::vector<float> all, chunk;
    while (reader->Read(chunk))
        all.insert(all.end(), chunk.begin(), chunk.end());
    // The encoder's padding adds at most a few frames of 1,152 samples.
    EXPECT_GE(all.size(), 22050u);
    // One second at the reader's 22,050 Hz is 22050 samples. An MP3 frame of 1,152 samples at
    // 44,100 Hz shrinks to 576 there, so the margin allows about four of them.
    EXPECT_LT(all.size(), 22050u + 2400u);
    // Mono is the channels' mean: the tone's RMS stays 0.5 / sqrt(2).
    double energy = 0.0;
    // The window lies away from the padded ends and holds 160 whole periods of 50 samples, so the
    // RMS does not depend on the phase. The expected value is about 0.354.
    for (size_t i = 8000; i < 16000; ++i)
        energy += all[i] * all[i];
    EXPECT_NEAR(std::sqrt(energy / 8000.0), 0.5 / std::sqrt(2.0), 0.02);
}

TEST_F(AudioReaderTest, FilesItCannotReadGiveNullAndTheReason)
{
    const std::string ramp = WriteRamp(3000);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reader opens it.
    std::ofstream(m_Folder + "/noise.mp3") << "not a song at all, only text";
    {
        // A WAV file cut inside its header.
        std::ifstream in(ramp, std::ios::binary);
        // The parentheses around the first iterator keep the line from being parsed as a function
        // declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(m_Folder + "/cut.wav", std::ios::binary) << bytes.substr(0, 20);
    }
    for (const char* name : {"missing.mp3", "noise.mp3", "cut.wav"})
    {
        std::string error;
        EXPECT_EQ(AudioReader::Open(m_Folder + "/" + name, error), nullptr) << name;
        // The reason must name the file, whichever way it is unreadable.
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    std::string error;
    // The ramp itself can be read, so the refusal here comes from the arguments.
    EXPECT_EQ(AudioReader::Open(ramp, error, 22050, 3), nullptr);
    // The folder in this path was never made, so the encoder has nowhere to create its file.
    EXPECT_FALSE(EncodeAudioFile(m_Folder + "/no-folder/x.wav", m_Ramp.data(), 10, 22050, 1, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}
} // namespace
