// The music reader on a song this test writes: block b of the song (1,024 frames at 22,050 Hz) is a
// sine of 5 + b cycles, so the peak bin of a spectrum names the block that was transformed. The
// players run without a device here: their time is set or advanced by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "App/Main/FFTManager.h"
#include "App/Main/MusicPlayer.h"
#include "Platform/Media/AudioReader.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
int PeakBin(const float* spectrum)
{
    int peak = 1;
    for (int k = 1; k < 512; ++k)
        if (spectrum[k] > spectrum[peak])
            peak = k;
    return peak;
}

class MusicReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const size_t frames = static_cast<size_t>(2.0 * 22050);
        std::vector<float> song(frames);
        for (size_t i = 0; i < frames; ++i)
            song[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * double(5 + i / 1024) * double(i % 1024) / 1024.0));
        m_Song = m_Folder / "song.wav";
        std::string error;
        ASSERT_TRUE(EncodeAudioFile(m_Song, song.data(), frames, 22050, 1, error)) << error;
    }

    std::unique_ptr<CMusicPlayer> MakePlayer(const std::string& song, const std::string& library = "")
    {
        CMusicPlayer::Setup setup;
        setup.songPath = song;
        setup.libraryFolder = library;
        setup.analyser = &m_Analyser;
        setup.clock = [this] { return m_Now; };
        return std::make_unique<CMusicPlayer>(std::move(setup));
    }

    // Plays, waits out the 0.3 s before the preparation with the song at the time, and lets the
    // preparation finish.
    void PlayAndPrepare(CMusicPlayer& player, double songTime)
    {
        player.playMusic();
        if (player.audioPlayer() != nullptr)
            player.audioPlayer()->setCurrentTime(songTime);
        m_Now += 0.3;
        player.Update(0.0);
        player.WaitForPreparation();
    }

    TemporaryFolder m_Folder;
    std::string m_Song;
    CFFTManager m_Analyser;
    double m_Now = 0.0;
};

TEST_F(MusicReader, NothingBeforeTheReaderIsReadyThenTheBlockOfTheTimePlusItsLead)
{
    std::unique_ptr<CMusicPlayer> player = MakePlayer(m_Song);
    ASSERT_EQ(player->playerType(), 1);
    float* spectrum = reinterpret_cast<float*>(0x1);
    EXPECT_EQ(player->readItem(&spectrum), 0);
    EXPECT_EQ(spectrum, reinterpret_cast<float*>(0x1));

    PlayAndPrepare(*player, 0.30);
    ASSERT_TRUE(player->isReadyAssetReader());
    // The preparation seeks to the block of (0.30 + 0.02) s: frame 7,056, block 6.
    EXPECT_EQ(player->sampleBufferPosition(), 6 * 4096);
    // 0.495 s + the built-in song's 0.01 s lead is frame 11,135: block 10 (with the library's
    // 0.02 s, block 11).
    player->audioPlayer()->setCurrentTime(0.495);
    ASSERT_EQ(player->readItem(&spectrum), 2048);
    EXPECT_EQ(spectrum, m_Analyser.spectrumBuffer());
    EXPECT_EQ(PeakBin(spectrum), 5 + 10);
    EXPECT_EQ(player->readBufferRange().location, 6u * 4096u);
    EXPECT_EQ(player->readBufferRange().length, 32768u);
    EXPECT_EQ(m_Analyser.waveBufferIndex(), 4);
}

TEST_F(MusicReader, OneTransformPerBlockAndTheLastSpectrumWhenTimeGoesBack)
{
    std::unique_ptr<CMusicPlayer> player = MakePlayer(m_Song);
    PlayAndPrepare(*player, 0.0);
    float* first = nullptr;
    float* second = nullptr;
    player->audioPlayer()->setCurrentTime(0.10); // block 2
    ASSERT_EQ(player->readItem(&first), 2048);
    const int64_t transforms = m_Analyser.transformCount();
    const int64_t decoded = player->samplesDecoded();
    player->audioPlayer()->setCurrentTime(0.12); // still block 2
    ASSERT_EQ(player->readItem(&second), 2048);
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_Analyser.transformCount(), transforms);
    EXPECT_EQ(player->samplesDecoded(), decoded);
    EXPECT_EQ(PeakBin(second), 5 + 2);

    player->audioPlayer()->setCurrentTime(0.02); // back to block 0
    ASSERT_EQ(player->readItem(&second), 2048);
    EXPECT_EQ(PeakBin(second), 5 + 2);
    EXPECT_EQ(m_Analyser.transformCount(), transforms);
    player->audioPlayer()->setCurrentTime(0.30); // block 6, within the buffer: no decoding
    ASSERT_EQ(player->readItem(&second), 2048);
    EXPECT_EQ(PeakBin(second), 5 + 6);
    EXPECT_EQ(player->samplesDecoded(), decoded);
    EXPECT_EQ(m_Analyser.transformCount(), transforms + 1);
}

TEST_F(MusicReader, CatchesUpOneBufferPerNewBlockThenEndsTheStreamForGood)
{
    std::unique_ptr<CMusicPlayer> player = MakePlayer(m_Song);
    PlayAndPrepare(*player, 0.0);
    float* spectrum = nullptr;
    // Block 20, 21, 22: each new block reads one buffer of 8 blocks; block 22 lies in the third.
    player->audioPlayer()->setCurrentTime(0.93);
    EXPECT_EQ(player->readItem(&spectrum), 0);
    player->audioPlayer()->setCurrentTime(0.98);
    EXPECT_EQ(player->readItem(&spectrum), 0);
    player->audioPlayer()->setCurrentTime(1.03);
    ASSERT_EQ(player->readItem(&spectrum), 2048);
    EXPECT_EQ(PeakBin(spectrum), 5 + 22);
    // Past the song (2 s): the last buffers, then nothing more, for good.
    for (double t = 2.2; t < 2.6; t += 0.05)
    {
        player->audioPlayer()->setCurrentTime(t);
        EXPECT_EQ(player->readItem(&spectrum), 0) << t;
    }
    EXPECT_TRUE(player->isEndOfReadBuffer());
    EXPECT_EQ(player->sampleBufferPosition(), 44100 * 4);
    player->audioPlayer()->setCurrentTime(0.5);
    EXPECT_EQ(player->readItem(&spectrum), 0);
}

TEST_F(MusicReader, ABufferLargerThanTheWaveBufferIsCutToIt)
{
    std::unique_ptr<CMusicPlayer> player = MakePlayer(m_Song);
    player->setSampleBufferFrames(10000); // 40,000 bytes
    PlayAndPrepare(*player, 0.0);
    float* spectrum = nullptr;
    player->audioPlayer()->setCurrentTime(0.35); // block 7, the wave buffer's last
    ASSERT_EQ(player->readItem(&spectrum), 2048);
    EXPECT_EQ(player->readBufferRange().length, 32768u);
    EXPECT_EQ(player->sampleBufferPosition(), 40000);
    EXPECT_EQ(PeakBin(spectrum), 5 + 7);
}

TEST_F(MusicReader, ASongItCannotReadLeavesItNotReady)
{
    std::ofstream(m_Folder / "broken.mp3") << "ID3 but nothing after it";
    for (const std::string& song : {m_Folder / "broken.mp3", m_Folder / "missing.mp3", std::string()})
    {
        std::unique_ptr<CMusicPlayer> player = MakePlayer(song);
        PlayAndPrepare(*player, 0.0);
        EXPECT_FALSE(player->isReadyAssetReader()) << song;
        float* spectrum = nullptr;
        EXPECT_EQ(player->readItem(&spectrum), 0) << song;
        EXPECT_EQ(spectrum, nullptr);
    }
}

// The built-in song played to its end: its player is gone (the time reads 0), and its length is
// kept for the run's account of what was played.
TEST_F(MusicReader, ASongPlayedToItsEndKeepsItsLength)
{
    std::unique_ptr<CMusicPlayer> player = MakePlayer(m_Song);
    ASSERT_NE(player->playerType(), 0);
    player->playMusic();
    EXPECT_EQ(player->songLengthPlayedToEnd(), 0.0);
    player->Update(1.0);
    EXPECT_EQ(player->songLengthPlayedToEnd(), 0.0) << "half way";
    player->Update(1.5);
    EXPECT_EQ(player->audioPlayer(), nullptr);
    EXPECT_EQ(player->activePlayerTime(), 0.0);
    EXPECT_NEAR(player->songLengthPlayedToEnd(), 2.0, 0.01);
}

TEST_F(MusicReader, TheLibraryPlaysItsSongsWithTheLongerLead)
{
    std::filesystem::create_directories(m_Folder / "library");
    std::filesystem::copy_file(m_Song, m_Folder / "library/a.wav");
    std::unique_ptr<CMusicPlayer> player = MakePlayer("", m_Folder / "library");
    ASSERT_EQ(player->playerType(), 0);
    player->playMusic();
    ASSERT_NE(player->musicPlayer().nowPlayingItem(), nullptr);
    EXPECT_EQ(player->musicPlayer().nowPlayingItem()->title, "a");
    EXPECT_TRUE(player->isAudioPlaying());
    player->Update(0.50); // the song plays 0.5 s before the preparation's timer is due
    m_Now += 0.3;
    player->Update(0.0);
    player->WaitForPreparation();
    ASSERT_TRUE(player->isReadyAssetReader());
    // 0.50 s + 0.02 s is frame 11,466: block 11 (with the built-in song's 0.01 s, block 10).
    EXPECT_EQ(player->sampleBufferPosition(), 11 * 4096);
    float* spectrum = nullptr;
    ASSERT_EQ(player->readItem(&spectrum), 2048);
    EXPECT_EQ(PeakBin(spectrum), 5 + 11);
}
} // namespace
