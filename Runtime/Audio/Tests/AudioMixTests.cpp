// The audio manager, sources and filters over the loopback device: what a frame renders, sample
// for sample where the mixer clock decides it (scheduled starts, pauses), by level where the
// kit's filters and panning decide it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Audio/Tests/AudioTestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
constexpr int kRate = SoundDevice::kSampleRate;

class AudioMix : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartAudioTestWorld(); }
    void SetUp() override
    {
        AudioManager& manager = GetAudioManager();
        manager.Reset();
        std::string error;
        ASSERT_TRUE(manager.StartSound(AudioManager::Output::kLoopback, "", error)) << error;
        manager.SetMixObserver([this](const float* samples, size_t frames) { m_Out.insert(m_Out.end(), samples, samples + frames * 2); });
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyGameObjectHierarchy(*gameObject);
        for (AudioClip* clip : m_Clips)
            DestroyObjectChecked(clip);
        GetAudioManager().Reset();
    }

    // A mono clip of n frames made by the function of the frame index.
    AudioClip* Clip(int frames, float (*signal)(int), bool is3D = false, int frequency = kRate)
    {
        auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        EXPECT_TRUE(clip->InitUserClip("test", frames, 1, frequency, is3D, false));
        std::vector<float> samples(frames);
        for (int i = 0; i < frames; ++i)
            samples[i] = signal(i);
        clip->SetData(samples.data(), frames, 0);
        m_Clips.push_back(clip);
        return clip;
    }
    AudioSource* Source(AudioClip* clip, const char* name = "Source")
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform", "AudioSource"});
        m_Objects.push_back(gameObject);
        auto* source = static_cast<AudioSource*>(gameObject->GetComponentExactClassID(AudioSource::kClassID));
        source->SetPlayOnAwake(false);
        source->SetAudioClip(clip);
        return source;
    }
    GameObject* Listener()
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Listener", {"Transform", "AudioListener"});
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    // Left-channel sample of rendered frame i.
    float Left(size_t frame) const { return m_Out[frame * 2]; }
    float Right(size_t frame) const { return m_Out[frame * 2 + 1]; }
    int64_t FirstSound() const
    {
        for (size_t i = 0; i * 2 < m_Out.size(); ++i)
            if (m_Out[i * 2] != 0.0f)
                return static_cast<int64_t>(i);
        return -1;
    }
    double Energy(size_t from, size_t to, int channel = 0) const
    {
        double sum = 0.0;
        for (size_t i = from; i < to && i * 2 < m_Out.size(); ++i)
            sum += static_cast<double>(m_Out[i * 2 + channel]) * m_Out[i * 2 + channel];
        return sum;
    }
    void Mix(double seconds) { GetAudioManager().MixTo(seconds); }

    std::vector<float> m_Out;
    std::vector<GameObject*> m_Objects;
    std::vector<AudioClip*> m_Clips;
};

float Half(int) { return 0.5f; }
float Ramp(int i) { return static_cast<float>(i + 1) / 65536.0f; }
float Nyquist(int i) { return i % 2 == 0 ? 0.5f : -0.5f; }
float Click(int i) { return i < 8 ? 0.9f : 0.0f; }

// The mixer clock: a start scheduled 2 s ahead and paused for 1 s starts 1 s later, to the sample;
// PlayDelayed of a negative delay plays at once, of 1 s a second later.
TEST_F(AudioMix, ScheduledStartsFollowTheMixerClockAndThePause)
{
    AudioManager& manager = GetAudioManager();
    AudioSource* scheduled = Source(Clip(kRate, &Half));
    scheduled->Play(2.0);
    EXPECT_TRUE(scheduled->IsPlaying());
    Mix(0.5);
    manager.SetPause(true);
    manager.SetPause(true); // twice changes nothing
    Mix(1.5);
    manager.SetPause(false);
    manager.SetPause(false);
    EXPECT_EQ(manager.GetPausedFrames(), kRate);
    Mix(3.5);
    EXPECT_EQ(FirstSound(), 3 * kRate);
    EXPECT_FLOAT_EQ(Left(3 * kRate), 0.5f);

    m_Out.clear();
    scheduled->Stop();
    AudioSource* now = Source(Clip(1000, &Half), "Now");
    now->PlayDelayed(-1.0);
    Mix(3.6);
    EXPECT_EQ(FirstSound(), 0);

    m_Out.clear();
    now->Stop();
    now->PlayDelayed(1.0);
    Mix(5.0);
    EXPECT_EQ(FirstSound(), kRate);
}

// Pause keeps the place, Play resumes there; Play on a playing source restarts it.
TEST_F(AudioMix, PauseResumesInPlaceAndPlayRestarts)
{
    AudioSource* source = Source(Clip(20000, &Ramp));
    source->Play();
    Mix(1000.0 / kRate);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    Mix(3000.0 / kRate);
    EXPECT_EQ(source->GetTimeSamples(), 1000);
    EXPECT_EQ(Energy(1010, 3000), 0.0);
    source->Play();
    Mix(3001.0 / kRate);
    EXPECT_FLOAT_EQ(Left(3000), Ramp(1000));
    source->Play();
    Mix(3002.0 / kRate);
    EXPECT_FLOAT_EQ(Left(3001), Ramp(0));
}

// Pitch: 2 plays a clip in half the time; NaN and infinity are refused with the message.
TEST_F(AudioMix, PitchChangesTheRateAndRefusesNonNumbers)
{
    AudioSource* source = Source(Clip(1000, &Half));
    source->SetPitch(2.0f);
    CapturedReports reports;
    source->SetPitch(std::nanf(""));
    source->SetPitch(INFINITY);
    EXPECT_TRUE(reports.Contains("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    EXPECT_TRUE(reports.Contains("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(source->GetPitch(), 2.0f);
    source->Play();
    Mix(400.0 / kRate);
    EXPECT_NEAR(source->GetTimeSamples(), 800, 1);
    Mix(600.0 / kRate);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_GT(Energy(480, 495), 0.0);
    EXPECT_EQ(Energy(510, 600), 0.0);
}

// The three rolloffs and the rolloff scale.
TEST_F(AudioMix, RolloffGainsByMode)
{
    AudioSource* source = Source(nullptr);
    struct Case
    {
        int mode;
        float minDistance, maxDistance, distance, scale, gain;
    } cases[] = {
        {AudioSource::kRolloffLogarithmic, 1, 500, 0, 1, 1},    {AudioSource::kRolloffLogarithmic, 1, 500, 0.5f, 1, 1},
        {AudioSource::kRolloffLogarithmic, 1, 500, 2, 1, 0.5f}, {AudioSource::kRolloffLogarithmic, 1, 500, 2, 2, 1.0f / 3},
        {AudioSource::kRolloffLinear, 4, 4, 100, 1, 1},         {AudioSource::kRolloffLinear, 0, 10, 5, 1, 0.5f},
        {AudioSource::kRolloffLinear, 0, 10, 20, 1, 0},         {AudioSource::kRolloffCustom, 1, 500, 250, 1, 0.5f},
        {7, 1, 500, 250, 1, 1},
    };
    for (const Case& c : cases)
    {
        source->SetRolloffMode(c.mode);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        GetAudioManager().SetRolloffScale(c.scale);
        EXPECT_NEAR(source->ComputeRolloff(c.distance), c.gain, 1e-5f) << "mode " << c.mode << " at " << c.distance;
    }
}

// A 3D clip is heard from where it stands: to the listener's right, louder on the right; twice
// the minimum distance away, at half the gain (logarithmic rolloff).
TEST_F(AudioMix, ThreeDimensionalSourcesPanAndFadeWithDistance)
{
    Listener();
    AudioSource* source = Source(Clip(kRate, &Half, true));
    Transform* transform = source->GetGameObjectPtr()->GetTransformPtr();
    transform->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    GetAudioManager().Update();
    source->Play();
    Mix(0.1);
    EXPECT_GT(Energy(100, 4000, 1), Energy(100, 4000, 0) * 4.0);
    // The kit eases a change in over the block rendered next: the block after it is measured.
    transform->SetPosition(Vector3f(0.0f, 0.0f, 1.0f));
    GetAudioManager().Update();
    Mix(0.2);
    m_Out.clear();
    Mix(0.3);
    const double near = Energy(0, 4000, 0) + Energy(0, 4000, 1);
    EXPECT_NEAR(Energy(0, 4000, 0) / near, 0.5, 0.01); // ahead: both sides alike
    transform->SetPosition(Vector3f(0.0f, 0.0f, 2.0f));
    GetAudioManager().Update();
    Mix(0.4);
    m_Out.clear();
    Mix(0.5);
    const double far = Energy(0, 4000, 0) + Energy(0, 4000, 1);
    EXPECT_NEAR(far / near, 0.25, 0.01); // half the gain: a quarter of the energy
}

// The master volume scales both UseVol groups; a muted source is silent.
TEST_F(AudioMix, MasterVolumeScalesTheUseVolGroups)
{
    AudioSource* source = Source(Clip(kRate, &Half));
    source->SetBypassListenerEffects(true);
    GetAudioManager().SetVolume(0.5f);
    source->Play();
    Mix(0.01);
    EXPECT_FLOAT_EQ(Left(10), 0.25f);
    // Clamped to 1; the kit eases a gain change in over the block rendered next.
    GetAudioManager().SetVolume(2.0f);
    Mix(0.02);
    Mix(0.03);
    EXPECT_FLOAT_EQ(Left(kRate * 3 / 100 - 10), 0.5f);
    source->SetMute(true);
    Mix(0.04);
    Mix(0.05);
    EXPECT_EQ(Left(kRate / 20 - 10), 0.0f);
    EXPECT_NEAR(GetAudioManager().GetPeakLevel(), 0.5f, 1e-6f);
}

// Without a device every operation is a no-op; the scratch array grows to what is asked.
TEST_F(AudioMix, WithoutOutputTheSourcesStillKeepTheirState)
{
    AudioManager& manager = GetAudioManager();
    std::string error;
    EXPECT_FALSE(manager.StartSound(AudioManager::Output::kLoopback, "/nonexistent-folder/x/mix.wav", error));
    EXPECT_EQ(manager.GetDevice(), nullptr);
    AudioSource* source = Source(Clip(100, &Half));
    source->Play();
    Mix(1.0);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(m_Out.empty());
    float* scratch = manager.GetScratchSamples(100000);
    scratch[99999] = 1.0f; // the address sanitizer sees a write past the end
    EXPECT_EQ(manager.GetScratchSamples(10)[99999], 1.0f);
}

// The filters' ranges, defaults and presets.
TEST_F(AudioMix, FiltersClampTheirSettingsAndTakePresets)
{
    GameObject* gameObject = CreateGameObjectWithComponents(
        "Filters", {"Transform", "AudioSource", "AudioLowPassFilter", "AudioEchoFilter", "AudioChorusFilter", "AudioReverbFilter", "AudioReverbZone"});
    m_Objects.push_back(gameObject);
    auto* lowPass = static_cast<AudioLowPassFilter*>(gameObject->GetComponentExactClassID(kAudioLowPassFilterClassID));
    ASSERT_EQ(lowPass->GetCustomCurve().GetKeyCount(), 1);
    EXPECT_NEAR(lowPass->GetCustomCurve().GetKey(0).value, 0.7727f, 1e-4f);
    auto* echo = static_cast<AudioEchoFilter*>(gameObject->GetComponentExactClassID(kAudioEchoFilterClassID));
    echo->m_Delay = 5;
    echo->Update();
    EXPECT_EQ(echo->m_Delay, 10u);
    auto* chorus = static_cast<AudioChorusFilter*>(gameObject->GetComponentExactClassID(kAudioChorusFilterClassID));
    chorus->m_Delay = 0.0f;
    chorus->Update();
    EXPECT_FLOAT_EQ(chorus->m_Delay, 0.1f);

    auto* reverb = static_cast<AudioReverbFilter*>(gameObject->GetComponentExactClassID(kAudioReverbFilterClassID));
    reverb->m_ReverbPreset = 2; // padded cell
    reverb->m_DryLevel = -500.0f;
    reverb->m_ReflectionsDelay = 0.05f;
    reverb->m_Room = 0.0f;
    reverb->ApplyPreset();
    EXPECT_NEAR(reverb->m_Room, -1000.0f, 1.0f);
    EXPECT_NEAR(reverb->m_RoomHF, -6000.0f, 2.0f);
    EXPECT_EQ(reverb->m_DryLevel, -500.0f);
    EXPECT_EQ(reverb->m_ReflectionsDelay, 0.05f);

    auto* zone = static_cast<AudioReverbZone*>(gameObject->GetComponentExactClassID(kAudioReverbZoneClassID));
    zone->m_ReverbPreset = 27;
    zone->m_Room = -3000;
    EXPECT_NEAR(zone->GetSettings().gain, std::pow(10.0f, -1.5f), 1e-5f);
    zone->Reset();
    EXPECT_EQ(zone->m_ReverbPreset, 1);
    EXPECT_EQ(zone->m_Room, -1000);
    EXPECT_EQ(zone->m_RoomHF, -100);
    EXPECT_EQ(zone->m_Reflections, -2602);
    EXPECT_EQ(zone->m_Reverb, 200);
}

// A low-pass filter on the source's game object takes the highest tone away; disabled, it is
// bypassed; a source that bypasses effects ignores it.
TEST_F(AudioMix, ALowPassFilterShapesItsSourceUntilBypassed)
{
    AudioSource* source = Source(Clip(kRate, &Nyquist));
    source->SetLoop(true);
    source->Play();
    Mix(0.1);
    const double plain = Energy(kRate / 20, kRate / 10);
    auto* filter = static_cast<AudioLowPassFilter*>(AddComponent(*source->GetGameObjectPtr(), kAudioLowPassFilterClassID));
    ASSERT_NE(filter, nullptr);
    filter->SetCutoffFrequency(500.0f);
    Mix(0.2);
    EXPECT_LT(Energy(kRate * 3 / 20, kRate / 5), plain * 0.05);
    source->SetBypassEffects(true);
    Mix(0.3);
    EXPECT_NEAR(Energy(kRate / 4, kRate * 3 / 10), plain, plain * 0.01);
    source->SetBypassEffects(false);
    filter->SetEnabled(false);
    Mix(0.4);
    EXPECT_NEAR(Energy(kRate * 7 / 20, kRate * 2 / 5), plain, plain * 0.01);
}

// A reverb zone around the listener adds a tail after a click; a source that bypasses reverb
// zones has none.
TEST_F(AudioMix, AReverbZoneAroundTheListenerAddsATail)
{
    GameObject* listener = Listener();
    ASSERT_NE(AddComponent(*listener, kAudioReverbZoneClassID), nullptr);
    AudioSource* source = Source(Clip(64, &Click));
    GetAudioManager().Update();
    source->Play();
    Mix(0.5);
    const double wet = Energy(kRate / 10, kRate / 2);
    EXPECT_GT(wet, 1e-4);
    source->SetBypassReverbZones(true);
    Mix(8.0); // the tail dies out
    m_Out.clear();
    source->Play();
    Mix(8.5);
    EXPECT_LT(Energy(kRate / 10, kRate / 2), wet * 1e-6);
}
} // namespace
