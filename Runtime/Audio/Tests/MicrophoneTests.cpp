// Recording from a file that stands for a microphone: the names made unique, the argument checks,
// and the clip filled as the mixer clock runs (a ring when looping).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Sound/WavWriter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Tests/AudioTestWorld.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// Each test gets a freshly reset audio manager on the loopback output and its own WAV file, whose
// sign tells which second of the input a recorded sample came from.
class Microphone : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("ORVEL_AUTHORIZED_MODES", "3", 1);
        StartAudioTestWorld();
    }
    void SetUp() override
    {
        GetAudioManager().Reset();
        std::string error;
        ASSERT_TRUE(GetAudioManager().StartSound(AudioManager::Output::kLoopback, "", error)) << error;
        // A second of a steady level, then a second of its negative.
        m_Path = m_Folder / "mic.wav";
        WavWriter writer;
        ASSERT_TRUE(writer.Open(m_Path, 44100, 2, error)) << error;
        // Two seconds of interleaved stereo: 44100 * 2 * 2 = 176400 floats. The sign flips at
        // index 88200, which is frame 44100, exactly one second in.
        std::vector<float> samples(44100 * 2 * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i < samples.size() / 2 ? 0.25f : -0.25f;
        // The count is in frames, not floats: 88200 stereo frames.
        ASSERT_TRUE(writer.Write(samples.data(), 44100 * 2));
        ASSERT_TRUE(writer.Close());
    }
    void TearDown() override { GetAudioManager().Reset(); }
    TemporaryFolder m_Folder;
    std::string m_Path;
};

TEST_F(Microphone, DevicesOfOneNameAreNumbered)
{
    GetAudioManager().SetMicrophones(false, {{"Mic", m_Path}, {"Mic", m_Path}, {"Mic", m_Path}, {"Other", m_Path}});
    EXPECT_EQ(GetAudioManager().GetRecordDeviceNames(), (std::vector<std::string>{"Mic", "Mic 1", "Mic 2", "Other"}));
    EXPECT_EQ(GetAudioManager().GetMicrophoneDeviceID("Mic 1"), 1);
    // An unknown name gives 0, the same id as the first device.
    EXPECT_EQ(GetAudioManager().GetMicrophoneDeviceID("nobody"), 0);
    // The second "Mic" cannot become "Mic 1", since another device already holds that name, so it
    // takes the next free number.
    EXPECT_EQ(MakeDeviceNamesUnique({"Mic", "Mic 1", "Mic"}), (std::vector<std::string>{"Mic", "Mic 1", "Mic 2"}));
}

TEST_F(Microphone, ARecordingFillsItsClipByTheMixerClock)
{
    AudioManager& manager = GetAudioManager();
    CapturedReports reports;
    // The arguments are device, loop, length in seconds and frequency. Each refused call returns
    // null and leaves a report.
    EXPECT_EQ(manager.StartRecord(0, true, 0, 8000), nullptr);
    EXPECT_TRUE(reports.Contains("Length of the recording must be greater than zero (0)"));
    EXPECT_EQ(manager.StartRecord(0, true, 1, 0), nullptr);
    EXPECT_TRUE(reports.Contains("Frequency must be greater than zero (0)"));
    EXPECT_EQ(manager.StartRecord(0, true, 1, 8000), nullptr); // no microphone
    EXPECT_TRUE(reports.Contains("Starting Microphone failed"));

    manager.SetMicrophones(false, {{"Mic", m_Path}});
    AudioClip* clip = manager.StartRecord(0, true, 1, 8000);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Microphone");
    EXPECT_EQ(clip->GetSampleCount(), 8000);
    EXPECT_EQ(clip->GetFrequency(), 8000);
    manager.MixTo(0.5);
    // Half a second at 8000 Hz is 4000 frames. Frame 2000 was recorded at 0.25 s, in the positive
    // half of the file.
    EXPECT_EQ(manager.GetRecordPosition(0), 4000);
    float sample = 0.0f;
    clip->GetData(&sample, 1, 2000);
    EXPECT_NEAR(sample, 0.25f, 1e-3f);
    // Past the clip's end a looping recording writes from its start again: the file's second second.
    manager.MixTo(1.5);
    // 1.5 s is 12000 frames, which wraps in the 8000-frame clip to 4000. Frame 2000 now holds
    // input from 1.25 s, hence negative, while frame 6000 still holds that from 0.75 s.
    EXPECT_EQ(manager.GetRecordPosition(0), 4000);
    clip->GetData(&sample, 1, 2000);
    EXPECT_NEAR(sample, -0.25f, 1e-3f);
    clip->GetData(&sample, 1, 6000);
    EXPECT_NEAR(sample, 0.25f, 1e-3f);
    // Ending the recording sets the position back to 0 but leaves the clip to the test, which
    // destroys it.
    manager.EndRecord(0);
    EXPECT_FALSE(manager.IsRecording(0));
    EXPECT_EQ(manager.GetRecordPosition(0), 0);
    Object::DestroySingleObject(clip);

    // Not looping: it ends full.
    clip = manager.StartRecord(0, false, 1, 8000);
    ASSERT_NE(clip, nullptr);
    // MixTo takes absolute clock time. This recording began at 1.5 s and is one second long, so it
    // is full at 2.5 s, before the clock reaches 3.0.
    manager.MixTo(3.0);
    EXPECT_FALSE(manager.IsRecording(0));
    Object::DestroySingleObject(clip);
}
} // namespace
