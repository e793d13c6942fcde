// The interface sounds on the real loopback device: the cached "enter" restarts, fire-and-forget
// sounds overlap, a missing sound is silent.
#include <gtest/gtest.h>

#include <vector>

#include "App/Main/SoundEffects.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Sound/SoundDevice.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// Each test gets its own device and sound folder, but the audio manager is shared by the process,
// so SetUp points it at them and TearDown has to undo this before the members are destroyed.
class SoundEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_Device.OpenLoopback(error)) << error;
        std::vector<float> tone(44100 * 2, 0.25f); // one second
        for (const char* name : {"enter", "advance"})
            ASSERT_TRUE(EncodeAudioFile(m_Folder / (std::string(name) + ".caf"), tone.data(), 44100, 44100, 2, error)) << error;
        CAudioManager& manager = CAudioManager::sharedInstance();
        manager.setDevice(&m_Device);
        manager.setSoundFolder(m_Folder.Path());
    }
    void TearDown() override
    {
        // Cached and running sounds are dropped while the device is still set; the pointer to it
        // goes last, because m_Device ends with the test.
        CAudioManager::unloadCache();
        CAudioManager::sharedInstance().Clear();
        CAudioManager::sharedInstance().setDevice(nullptr);
    }
    void Render(size_t frames)
    {
        // Playback moves on by the frames pulled here, so a test decides how far a voice has
        // played; the samples themselves are thrown away.
        std::vector<float> out(frames * 2);
        m_Device.Render(out.data(), frames);
    }
    SoundDevice m_Device;
    TemporaryFolder m_Folder;
};

TEST_F(SoundEffects, TheCachedEnterRestartsFromItsBeginning)
{
    CAudioManager::loadCache();
    SoundEffectPlayer* enter = CAudioManager::sharedInstance().GetCached("enter");
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(CAudioManager::sharedInstance().GetCached("advance"), nullptr) << "only the cache list is cached";
    CAudioManager::playSoundCache("enter");
    Render(10000);
    EXPECT_GE(m_Device.GetVoiceFrame(enter->voice()), 10000);
    CAudioManager::playSoundCache("enter");
    Render(100);
    EXPECT_TRUE(enter->isPlaying());
    // Without a restart the voice would stand at about 10,100 frames (10,000 + 100); from the
    // beginning it has played about 100.
    EXPECT_LT(m_Device.GetVoiceFrame(enter->voice()), 1000) << "restarted, not overlapping";
    EXPECT_EQ(m_Device.GetVoiceCount(), 1);
    CAudioManager::playSoundCache("advance"); // not cached: nothing
    EXPECT_EQ(enter->playCount(), 2);
}

TEST_F(SoundEffects, PlaySoundOverlapsAndAMissingSoundIsSilent)
{
    CAudioManager& manager = CAudioManager::sharedInstance();
    const std::map<std::string, int64_t> before = manager.GetPlaysByName();
    // Counts the plays since the test began, because the manager's totals can hold plays from
    // earlier tests; a name with no entry reads as 0.
    const auto plays = [&](const char* name) {
        const auto now = manager.GetPlaysByName(), was = before;
        return (now.count(name) ? now.at(name) : 0) - (was.count(name) ? was.at(name) : 0);
    };
    CAudioManager::playSound("advance");
    Render(1000);
    CAudioManager::playSound("advance");
    Render(1000);
    manager.Update();
    // The first sound is at frame 2,000 and the second at 1,000 of 44,100, so both still run.
    EXPECT_EQ(manager.GetPlayingCount(), 2);
    CAudioManager::playSound("no-such-sound");
    CAudioManager::playSound("../enter");
    EXPECT_EQ(manager.GetPlayingCount(), 2);
    EXPECT_EQ(plays("advance"), 2);
    EXPECT_EQ(plays("no-such-sound"), 0) << "a missing sound is not counted as played";
    Render(44100); // both finished
    manager.Update();
    EXPECT_EQ(manager.GetPlayingCount(), 0);
    EXPECT_EQ(m_Device.GetVoiceCount(), 0);
}
} // namespace
