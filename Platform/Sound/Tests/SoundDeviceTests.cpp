// The loopback device renders exactly the buffers played, sample for sample: a known clip gives
// known samples, gains scale them, a looping voice starts over, and a voice started between two
// renders starts at the next one's first frame. The WAV writer's file holds what it was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Sound/SoundDevice.h"

#include <cmath>
#include "Platform/Sound/WavWriter.h"

namespace
{
class SoundDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_Device.OpenLoopback(error)) << error;
    }
    std::vector<float> Render(size_t frames)
    {
        std::vector<float> out(frames * 2, -9.0f);
        m_Device.Render(out.data(), frames);
        return out;
    }
    // A mono ramp 1/n, 2/n, ... n/n of n frames.
    uint32_t Ramp(int n)
    {
        std::vector<float> samples(n);
        for (int i = 0; i < n; ++i)
            samples[i] = (i + 1) / static_cast<float>(n);
        return m_Device.CreateBuffer(samples.data(), samples.size(), 1, SoundDevice::kSampleRate);
    }
    SoundDevice m_Device;
};

TEST_F(SoundDeviceTest, AKnownClipRendersAsItsSamplesOnBothChannels)
{
    const uint32_t buffer = Ramp(100);
    const uint32_t voice = m_Device.CreateVoice();
    ASSERT_NE(buffer, 0u);
    ASSERT_NE(voice, 0u);
    m_Device.SetVoiceBuffer(voice, buffer);
    m_Device.PlayVoice(voice, 0);
    const std::vector<float> out = Render(150);
    for (int i = 0; i < 150; ++i)
    {
        const float expected = i < 100 ? (i + 1) / 100.0f : 0.0f;
        ASSERT_NEAR(out[i * 2], expected, 1e-5f) << "frame " << i;
        ASSERT_NEAR(out[i * 2 + 1], expected, 1e-5f) << "frame " << i;
    }
    EXPECT_FALSE(m_Device.IsVoicePlaying(voice));
    // The same again renders the same samples: nothing depends on a clock.
    m_Device.PlayVoice(voice, 0);
    EXPECT_EQ(Render(150), out);
}

TEST_F(SoundDeviceTest, GainStartFrameLoopAndStereoChannels)
{
    const float stereo[] = {0.25f, -0.5f, 0.75f, -1.0f};
    const uint32_t buffer = m_Device.CreateBuffer(stereo, 2, 2, SoundDevice::kSampleRate);
    const uint32_t voice = m_Device.CreateVoice();
    m_Device.SetVoiceBuffer(voice, buffer);
    m_Device.SetVoiceGain(voice, 0.5f);
    m_Device.SetVoiceLoop(voice, true);
    m_Device.PlayVoice(voice, 1);
    const std::vector<float> out = Render(4);
    const std::vector<float> expected = {0.375f, -0.5f, 0.125f, -0.25f, 0.375f, -0.5f, 0.125f, -0.25f};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-5f) << i;
    EXPECT_TRUE(m_Device.IsVoicePlaying(voice));
    m_Device.StopVoice(voice);
    EXPECT_EQ(Render(2), std::vector<float>(4, 0.0f));
}

TEST_F(SoundDeviceTest, AVoiceStartedBetweenRendersStartsAtTheNextFirstFrame)
{
    const uint32_t voice = m_Device.CreateVoice();
    m_Device.SetVoiceBuffer(voice, Ramp(4));
    EXPECT_EQ(Render(7), std::vector<float>(14, 0.0f));
    m_Device.PlayVoice(voice, 0);
    const std::vector<float> out = Render(5);
    EXPECT_NEAR(out[0], 0.25f, 1e-5f);
    EXPECT_NEAR(out[6], 1.0f, 1e-5f);
    EXPECT_EQ(out[8], 0.0f);
}

TEST_F(SoundDeviceTest, AReleasedBufferStaysWhileAVoiceHoldsIt)
{
    const uint32_t buffer = Ramp(10);
    const uint32_t voice = m_Device.CreateVoice();
    m_Device.SetVoiceBuffer(voice, buffer);
    m_Device.ReleaseBuffer(buffer);
    EXPECT_EQ(m_Device.GetBufferCount(), 1);
    m_Device.PlayVoice(voice, 0);
    EXPECT_NEAR(Render(1)[0], 0.1f, 1e-5f);
    m_Device.DeleteVoice(voice);
    EXPECT_EQ(m_Device.GetBufferCount(), 0);
    EXPECT_EQ(m_Device.CreateBuffer(nullptr, 4, 1, 44100), 0u);
    const float one = 1.0f;
    EXPECT_EQ(m_Device.CreateBuffer(&one, 1, 1, 0), 0u);
}

TEST(WavWriter, TheFileHoldsTheHeaderAndTheSamplesAsPcm16)
{
    const std::string path = ::testing::TempDir() + "wav_writer_test.wav";
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, 44100, 2, error)) << error;
    const float samples[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -3.0f};
    ASSERT_TRUE(writer.Write(samples, 3));
    ASSERT_TRUE(writer.Close());
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
    auto s16 = [&](size_t at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(u32(4), 36u + 12u);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(40), 12u);
    const int16_t expected[] = {0, 32767, -32767, 16384, 32767, -32767};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s16(44 + i * 2), expected[i]) << i;
    std::remove(path.c_str());

    EXPECT_FALSE(writer.Open("/nonexistent-folder/x.wav", 44100, 2, error));
    EXPECT_EQ(error, "cannot write '/nonexistent-folder/x.wav': No such file or directory");
}
} // namespace

namespace
{
// A stream plays its queued buffers one after the other, sample for sample, counts the frames it
// played, plays on once more is queued after it ran dry, and starts again at 0 when stopped.
TEST_F(SoundDeviceTest, AStreamPlaysItsQueueInOrderAndCountsItsFrames)
{
    const uint32_t stream = m_Device.CreateStream();
    ASSERT_NE(stream, 0u);
    std::vector<float> first(300), second(200);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = 0.001f * static_cast<float>(i + 1);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = -0.001f * static_cast<float>(i + 1);
    ASSERT_TRUE(m_Device.QueueStream(stream, first.data(), first.size(), 1, SoundDevice::kSampleRate));
    ASSERT_TRUE(m_Device.QueueStream(stream, second.data(), second.size(), 1, SoundDevice::kSampleRate));
    EXPECT_FALSE(m_Device.QueueStream(stream, second.data(), 0, 1, SoundDevice::kSampleRate));
    EXPECT_FALSE(m_Device.QueueStream(stream + 99, second.data(), 10, 1, SoundDevice::kSampleRate));
    EXPECT_EQ(m_Device.GetStreamQueuedFrames(stream), 500);
    m_Device.PlayStream(stream);
    std::vector<float> out = Render(400);
    EXPECT_FLOAT_EQ(out[0], first[0]);
    EXPECT_FLOAT_EQ(out[299 * 2 + 1], first[299]);
    EXPECT_FLOAT_EQ(out[300 * 2], second[0]);
    EXPECT_EQ(m_Device.GetStreamFrame(stream), 400);
    EXPECT_EQ(m_Device.GetStreamQueuedFrames(stream), 100);

    // Dry after 500 frames: silence, the count stays; more queued plays at once.
    out = Render(200);
    EXPECT_FLOAT_EQ(out[99 * 2], second[199]);
    EXPECT_EQ(out[150 * 2], 0.0f);
    EXPECT_EQ(m_Device.GetStreamFrame(stream), 500);
    ASSERT_TRUE(m_Device.QueueStream(stream, first.data(), first.size(), 1, SoundDevice::kSampleRate));
    out = Render(10);
    EXPECT_FLOAT_EQ(out[0], first[0]);
    EXPECT_EQ(m_Device.GetStreamFrame(stream), 510);

    m_Device.PauseStream(stream);
    out = Render(10);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(m_Device.GetStreamFrame(stream), 510);
    m_Device.StopStream(stream);
    EXPECT_EQ(m_Device.GetStreamFrame(stream), 0);
    EXPECT_EQ(m_Device.GetStreamQueuedFrames(stream), 0);
    m_Device.DeleteStream(stream);
    EXPECT_EQ(m_Device.GetStreamCount(), 0);
}
// The energy of frames [from, to) of the left channel.
double Energy(const std::vector<float>& out, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i * 2 < out.size(); ++i)
        sum += static_cast<double>(out[i * 2]) * out[i * 2];
    return sum;
}

// A voice playing samples made by the function of the frame index.
uint32_t PlaySignal(SoundDevice& device, int frames, float (*signal)(int))
{
    std::vector<float> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = signal(i);
    const uint32_t buffer = device.CreateBuffer(samples.data(), samples.size(), 1, SoundDevice::kSampleRate);
    const uint32_t voice = device.CreateVoice();
    device.SetVoiceBuffer(voice, buffer);
    device.ReleaseBuffer(buffer);
    return voice;
}

float HighTone(int i) { return (i % 2 == 0) ? 0.5f : -0.5f; } // the Nyquist frequency
float Steady(int) { return 0.5f; }

// The direct filters by value: a low-pass keeps a steady level and takes most of the highest
// tone; a high-pass does the opposite. The filter goes off again with kNone.
TEST_F(SoundDeviceTest, DirectFiltersShapeTheVoiceByBand)
{
    ASSERT_TRUE(m_Device.HasEffects());
    struct Case
    {
        VoiceFilter::Type type;
        float (*signal)(int);
        double lowRatio, highRatio; // filtered / plain energy bounds
    } cases[] = {
        {VoiceFilter::kLowPass, &HighTone, 0.0, 0.2},
        {VoiceFilter::kLowPass, &Steady, 0.9, 1.1},
        {VoiceFilter::kHighPass, &Steady, 0.0, 0.2},
        {VoiceFilter::kHighPass, &HighTone, 0.9, 1.1},
    };
    for (const Case& c : cases)
    {
        const uint32_t voice = PlaySignal(m_Device, 8192, c.signal);
        m_Device.PlayVoice(voice, 0);
        const double plain = Energy(Render(8192), 2048, 8192);
        VoiceFilter filter;
        filter.type = c.type;
        filter.gainHF = 0.05f;
        filter.gainLF = 0.05f;
        EXPECT_EQ(m_Device.SetVoiceFilter(voice, filter), kSoundOK);
        m_Device.PlayVoice(voice, 0);
        const double filtered = Energy(Render(8192), 2048, 8192);
        EXPECT_GE(filtered / plain, c.lowRatio) << "type " << c.type;
        EXPECT_LE(filtered / plain, c.highRatio) << "type " << c.type;
        EXPECT_EQ(m_Device.SetVoiceFilter(voice, VoiceFilter{}), kSoundOK);
        m_Device.PlayVoice(voice, 0);
        EXPECT_NEAR(Energy(Render(8192), 2048, 8192) / plain, 1.0, 1e-3);
        m_Device.DeleteVoice(voice);
    }
    VoiceFilter bad;
    bad.type = static_cast<VoiceFilter::Type>(9);
    EXPECT_EQ(m_Device.SetVoiceFilter(99999, bad), kSoundInvalidHandle);
}

// Pitch 2 plays a buffer in half the frames; a pause keeps the voice's place.
TEST_F(SoundDeviceTest, PitchAndPauseMoveThePlayPosition)
{
    const uint32_t voice = PlaySignal(m_Device, 1000, &Steady);
    m_Device.SetVoicePitch(voice, 2.0f);
    m_Device.PlayVoice(voice, 0);
    Render(400);
    EXPECT_TRUE(m_Device.IsVoicePlaying(voice));
    EXPECT_NEAR(static_cast<double>(m_Device.GetVoiceFrame(voice)), 800.0, 2.0);
    m_Device.SetVoicePaused(voice, true);
    EXPECT_TRUE(m_Device.IsVoicePaused(voice));
    const std::vector<float> paused = Render(400);
    EXPECT_EQ(Energy(paused, 0, 400), 0.0);
    EXPECT_NEAR(static_cast<double>(m_Device.GetVoiceFrame(voice)), 800.0, 2.0);
    m_Device.SetVoicePaused(voice, false);
    Render(150);
    EXPECT_FALSE(m_Device.IsVoicePlaying(voice));
    m_Device.SetVoicePitch(voice, std::nanf(""));
    m_Device.PlayVoice(voice, 0);
    Render(400);
    EXPECT_NEAR(static_cast<double>(m_Device.GetVoiceFrame(voice)), 400.0, 2.0);
}

float Impulse(int i) { return i < 8 ? 0.9f : 0.0f; }

// An echo slot sends a delayed copy: energy arrives after the delay only through the send, and
// ends when the slot is deleted.
TEST_F(SoundDeviceTest, AnEchoSendAddsTheDelayedCopy)
{
    ASSERT_GE(m_Device.GetMaxSends(), 1);
    const uint32_t slot = m_Device.CreateEffectSlot(EffectType::kEcho);
    ASSERT_NE(slot, 0u);
    EXPECT_EQ(m_Device.SetEffectParameter(slot, EffectParameter::kEchoDelay, 0.05f), kSoundOK);
    EXPECT_EQ(m_Device.SetEffectParameter(slot, EffectParameter::kEchoDelay, 5.0f), kSoundInvalidParam);
    EXPECT_EQ(m_Device.SetEffectParameter(slot, EffectParameter::kChorusRate, 1.0f), kSoundInvalidParam);
    const uint32_t voice = PlaySignal(m_Device, 64, &Impulse);
    m_Device.PlayVoice(voice, 0);
    const double dry = Energy(Render(8820), 1500, 8820);
    EXPECT_LT(dry, 1e-9);
    EXPECT_EQ(m_Device.SetVoiceSend(voice, 0, slot, 1.0f), kSoundOK);
    m_Device.PlayVoice(voice, 0);
    const std::vector<float> wet = Render(8820);
    EXPECT_GT(Energy(wet, 1500, 8820), 1e-4);
    EXPECT_EQ(m_Device.SetVoiceSend(voice, m_Device.GetMaxSends(), slot, 1.0f), kSoundInvalidParam);
    m_Device.DeleteEffectSlot(slot);
    EXPECT_EQ(m_Device.GetEffectSlotCount(), 0);
    Render(44100); // the echo's tail dies out
    m_Device.PlayVoice(voice, 0);
    EXPECT_LT(Energy(Render(8820), 1500, 8820), 1e-9);
}

TEST(SoundResultStringTest, CodesReadAsTheirTexts)
{
    EXPECT_STREQ(SoundResultString(kSoundOK), "No errors.");
    EXPECT_STREQ(SoundResultString(kSoundInvalidHandle), "An invalid object handle was used.");
    EXPECT_STREQ(SoundResultString(96), "Unknown error.");
    EXPECT_STREQ(SoundResultString(-1), "Unknown error.");
}
// A fed voice plays the blocks queued on it in order and on as more come; a paused one does not
// start on what is queued meanwhile, a stopped one drops its queue, and a buffer makes it a plain
// voice again.
TEST_F(SoundDeviceTest, AFedVoicePlaysItsQueueAndHoldsWhilePaused)
{
    const uint32_t voice = m_Device.CreateVoice();
    const std::vector<float> first = {0.1f, 0.2f, 0.3f, 0.4f};
    const std::vector<float> second = {0.5f, 0.6f};
    ASSERT_TRUE(m_Device.QueueVoice(voice, first.data(), 4, 1, SoundDevice::kSampleRate));
    ASSERT_TRUE(m_Device.QueueVoice(voice, second.data(), 2, 1, SoundDevice::kSampleRate));
    EXPECT_FALSE(m_Device.QueueVoice(voice, first.data(), 4, 3, SoundDevice::kSampleRate)) << "three channels";
    EXPECT_EQ(m_Device.GetVoiceQueuedFrames(voice), 6);
    m_Device.PlayVoice(voice, 0);
    std::vector<float> out = Render(3);
    EXPECT_NEAR(out[0], 0.1f, 1e-6f);
    EXPECT_NEAR(out[5], 0.3f, 1e-6f);
    EXPECT_EQ(m_Device.GetVoiceQueuedFrames(voice), 3);

    m_Device.SetVoicePaused(voice, true);
    EXPECT_EQ(Render(2), std::vector<float>(4, 0.0f));
    ASSERT_TRUE(m_Device.QueueVoice(voice, second.data(), 2, 1, SoundDevice::kSampleRate));
    EXPECT_EQ(Render(1), std::vector<float>(2, 0.0f)) << "a paused voice stays paused";
    m_Device.SetVoicePaused(voice, false);
    out = Render(6);
    const std::vector<float> expected = {0.4f, 0.5f, 0.6f, 0.5f, 0.6f, 0.0f};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(out[i * 2], expected[i], 1e-6f) << i;

    // Dry, it starts again on what comes next; stopped, it forgets the queue.
    ASSERT_TRUE(m_Device.QueueVoice(voice, second.data(), 2, 1, SoundDevice::kSampleRate));
    EXPECT_NEAR(Render(1)[0], 0.5f, 1e-6f);
    m_Device.StopVoice(voice);
    EXPECT_EQ(m_Device.GetVoiceQueuedFrames(voice), 0);
    EXPECT_EQ(Render(2), std::vector<float>(4, 0.0f));

    const uint32_t buffer = Ramp(4);
    m_Device.SetVoiceBuffer(voice, buffer);
    m_Device.PlayVoice(voice, 0);
    EXPECT_NEAR(Render(1)[0], 0.25f, 1e-6f);
    EXPECT_EQ(m_Device.GetVoiceQueuedFrames(voice), 0);
}
} // namespace
