// The managed AudioClip, AudioSource and Microphone as scripts use them: the probe scripts of the
// test module make clips, fill and read them, play sources and read their output, and the sources'
// sound rendered by the loopback device into a WAV file is checked sample for sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Bindings/AudioBindings.h"
#include "Runtime/Audio/ScriptFilter/AudioCustomFilter.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"

namespace
{
class AudioScripting : public ::testing::Test
{
protected:
    // The object model with the audio classes and a scripting manager that loaded the engine
    // module and the test module (so that natively made objects get wrappers), once per program.
    static void SetUpTestSuite()
    {
        // The microphone is granted, so that recording gets as far as its argument checks.
        setenv("ORVEL_AUTHORIZED_MODES", "3", 1);
        static bool s_Started = false;
        if (!s_Started)
        {
            s_Started = true;
            StartTestWorld({.registerClasses =
                                [] {
                                    RegisterScriptWorldClasses();
                                    AudioClip::RegisterClassID();
                                    AudioBehaviour::RegisterClassID();
                                    AudioSource::RegisterClassID();
                                    AudioListener::RegisterClassID();
                                },
                            .beforeClassInit = &RegisterScriptWorldServices});
            for (const ScriptingInternalCallTable& table : {GetAudioClipInternalCalls(), GetAudioSourceInternalCalls(), GetMicrophoneInternalCalls()})
                AddInternalCallTable(table.calls, table.count);
            SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
            auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", "OrvelAudioTests.dll"});
            CapturedReports quiet;
            manager->AwakeAfterLoad(kAwakeMadeFromCode);
            if (manager->GetLastReloadResult() == 0)
                s_Class = manager->GetMonoClass("AudioProbe", "OrvelAudioTests", "OrvelAudioTests.dll");
        }
        ASSERT_NE(s_Class, nullptr) << "the test scripts did not load";
    }
    void SetUp() override { GetAudioManager().Reset(); }
    void TearDown() override { GetAudioManager().Reset(); }

    static std::string Call(const char* method, std::initializer_list<void*> arguments = {})
    {
        std::vector<void*> values(arguments);
        ScriptingObjectPtr result =
            ScriptingCallMethodByName(s_Class, method, values.data());
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string("(no result)");
    }
    static std::string Call(const char* method, const char* text) { return Call(method, {ScriptingStringNew(text)}); }

    // The left channel of the WAV file's first frames as 16-bit samples.
    static std::vector<int> ReadWavLeft(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<int> left;
        for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
            left.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
        return left;
    }

    static inline ScriptingClass* s_Class = nullptr;
};

TEST_F(AudioScripting, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    for (const ScriptingInternalCallTable& table : {GetAudioClipInternalCalls(), GetAudioSourceInternalCalls(), GetMicrophoneInternalCalls()})
        ExpectEngineInternalCalls(table);
}

TEST_F(AudioScripting, AClipMadeByAScriptReadsBackItsSamples)
{
    EXPECT_EQ(Call("ClipRoundTrip"),
              "ramp 4x2@44100 length 0 ready True | 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 | 0.5 0.6 0.7 0.8 | 0.3 0.4 -1");
    // The reader is asked after the position is set, at most 4096 frames at a time, and its
    // samples are the clip's.
    EXPECT_EQ(Call("ReaderFills"), "position 0 read 4096 read 904 | 0.7 0.8 0.9");
}

TEST_F(AudioScripting, BadSamplesAndOffsetsRaiseBeforeAnythingIsWritten)
{
    const struct
    {
        const char* call;
        const char* result;
    } cases[] = {
        {"set offset at count", "ArgumentException: AudioClip.SetData failed; invalid offsetSamples"},
        {"set offset -1", "ArgumentException: AudioClip.SetData failed; invalid offsetSamples"},
        {"set null", "ArgumentException: AudioClip.SetData failed; invalid data"},
        {"set empty", "ArgumentException: AudioClip.SetData failed; invalid data"},
        {"set last", "ok"},
        {"get null", "NullReferenceException: (null)"},
        {"get offset -1", "ArgumentException: AudioClip.GetData failed; invalid offsetSamples"},
        {"output null", "NullReferenceException: (null)"},
        {"spectrum null", "NullReferenceException: (null)"},
        {"create length 0", "ArgumentException: Length of created clip must be larger than 0"},
        {"create channels and frequency 0", "ArgumentException: Number of channels in created clip must be greater than 0"},
        {"create frequency 0", "ArgumentException: Frequency in created clip must be greater than 0"},
        {"create null name", "NullReferenceException: Object reference not set to an instance of an object."},
        {"dead clip", "NullReferenceException: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("BadInput", c.call), c.result) << c.call;

    // Too long a write keeps what fits, too long a read copies what there is; both say so.
    CapturedReports reports;
    EXPECT_EQ(Call("Overlong"), "7 8 0 0");
    EXPECT_TRUE(reports.Contains("Data too long to fit the audioclip: long. 1 sample(s) discarded")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Data longer than the AudioClip: long. 2 sample(s) copied")) << reports.Text();
}

// The loopback device renders the click where and as the source plays it: the left channel of
// the WAV file, over two mixes (the second one past a delayed start).
TEST_F(AudioScripting, TheLoopbackRenderPutsTheClickAtItsFrameInTheWav)
{
    const std::vector<int> click = {16384, -16384, 8192, -8192};
    const struct
    {
        const char* how;
        int onset;
        std::vector<int> samples;
    } cases[] = {
        {"now", 0, click},
        {"samples", 441, click},
        {"delayed", 441, click},
        {"delayed -1", 0, click},
        {"quiet", 0, {8192, -8192, 4096, -4096}},
        {"loud", 0, click},
        {"loop", 0, {16384, -16384, 8192, -8192, 16384, -16384, 8192, -8192}},
        {"from 2", 0, {8192, -8192}},
    };
    const std::string path = ::testing::TempDir() + "audio_scripting_click.wav";
    for (const auto& c : cases)
    {
        GetAudioManager().Reset();
        std::string error;
        ASSERT_TRUE(GetAudioManager().StartSound(AudioManager::Output::kLoopback, path, error)) << error;
        EXPECT_EQ(Call("PlayClick", c.how), "playing") << c.how;
        GetAudioManager().MixTo(200 / 44100.0);
        GetAudioManager().MixTo(1000 / 44100.0);
        ASSERT_TRUE(GetAudioManager().StopSound(error)) << error;
        EXPECT_EQ(GetAudioManager().GetFramesWritten(), 1000u);
        std::vector<int> expected(1000, 0);
        for (size_t i = 0; i < c.samples.size(); ++i)
            expected[c.onset + i] = c.samples[i];
        std::vector<int> left = ReadWavLeft(path);
        if (std::string(c.how) == "loop")
            left.resize(8 + c.onset), expected.resize(8 + c.onset);
        EXPECT_EQ(left, expected) << c.how;
        EXPECT_EQ(Call("IsPlaying"), std::string(c.how) == "loop" ? "playing" : "stopped") << c.how;
    }

    // A click played again (the beat) starts again at the next mix's first frame, after its end or
    // cutting itself short.
    GetAudioManager().Reset();
    std::string error;
    ASSERT_TRUE(GetAudioManager().StartSound(AudioManager::Output::kLoopback, path, error)) << error;
    EXPECT_EQ(Call("PlayClick", "now"), "playing");
    GetAudioManager().MixTo(100 / 44100.0);
    Call("Replay");
    GetAudioManager().MixTo(102 / 44100.0);
    Call("Replay");
    GetAudioManager().MixTo(200 / 44100.0);
    ASSERT_TRUE(GetAudioManager().StopSound(error)) << error;
    std::vector<int> expected(200, 0);
    for (size_t i = 0; i < click.size(); ++i)
        expected[i] = expected[102 + i] = click[i];
    expected[100] = click[0], expected[101] = click[1];
    EXPECT_EQ(ReadWavLeft(path), expected);
    std::remove(path.c_str());
}

TEST_F(AudioScripting, PlayWarnsOfWhatItCannotPlayAndOfTheDeprecatedDelay)
{
    CapturedReports reports;
    EXPECT_EQ(Call("PlayClick", "now"), "playing");
    EXPECT_EQ(reports.Text(), "");
    EXPECT_EQ(Call("PlayClick", "samples"), "playing");
    EXPECT_TRUE(reports.Contains("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"))
        << reports.Text();
    EXPECT_EQ(Call("PlayClick", "disabled"), "stopped");
    EXPECT_TRUE(reports.Contains("Can not play a disabled audio source")) << reports.Text();
    EXPECT_EQ(Call("PlayClick", "no clip"), "stopped");
    EXPECT_TRUE(reports.Contains("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                                 "audiosource (Clicker)."))
        << reports.Text();
    // Stop ends it (without a device the play state follows the mixer's clock all the same).
    EXPECT_EQ(Call("PlayClick", "loop"), "playing");
    GetAudioManager().MixTo(100 / 44100.0);
    EXPECT_EQ(Call("IsPlaying"), "playing");
    Call("StopSource");
    EXPECT_EQ(Call("IsPlaying"), "stopped");
}

TEST_F(AudioScripting, OutputAndSpectrumAreTheSamplesTheSourceSentLast)
{
    EXPECT_EQ(Call("PlayClick", "quiet"), "playing");
    GetAudioManager().MixTo(2 / 44100.0);
    int count = 4, left = 0, right = 1, third = 2;
    EXPECT_EQ(Call("Output", {&count, &left}), "0 0 0.25 -0.25");
    EXPECT_EQ(Call("Output", {&count, &right}), "0 0 0.25 -0.25");
    EXPECT_EQ(Call("Output", {&count, &third}), "0 0 0 0");

    // Two periods of the looped click: bin 2 of 4 holds its period of 4 samples.
    EXPECT_EQ(Call("PlayClick", "loop"), "playing");
    GetAudioManager().MixTo(10 / 44100.0);
    EXPECT_EQ(Call("Output", {&count, &left}), "0.5 -0.5 0.25 -0.25");
    EXPECT_EQ(Call("Spectrum", {&count}), "0.177");
}

TEST_F(AudioScripting, WithoutMicrophonesRecordingFailsAfterItsChecks)
{
    CapturedReports reports;
    int zero = 0, one = 1;
    EXPECT_EQ(Call("Microphones", {&zero}), "devices 0 clip null position 0 caps 0-0");
    EXPECT_TRUE(reports.Contains("Length of the recording must be greater than zero (0)")) << reports.Text();
    EXPECT_FALSE(reports.Contains("Starting Microphone failed")) << reports.Text();
    EXPECT_EQ(Call("Microphones", {&one}), "devices 0 clip null position 0 caps 0-0");
    EXPECT_TRUE(reports.Contains("Starting Microphone failed")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Failed to get record driver caps")) << reports.Text();
}

TEST(AudioDeviceNames, RepeatedNamesAreMadeUnique)
{
    EXPECT_EQ(MakeDeviceNamesUnique({"Mic", "Mic"}), (std::vector<std::string>{"Mic", "Mic 1"}));
    EXPECT_EQ(MakeDeviceNamesUnique({"Mic", "Mic", "Mic 1"}), (std::vector<std::string>{"Mic", "Mic 2", "Mic 1"}));
    EXPECT_EQ(MakeDeviceNamesUnique({}), std::vector<std::string>{});
}
// ---- Script audio filters ------------------------------------------------------------------------

// Behaviours with OnAudioFilterRead shape the rendered mix: on a source's game object the samples
// its voice is fed, on the listener's the whole mix; without a clip the filter is the sound.
class ScriptAudioFilter : public AudioScripting
{
protected:
    void SetUp() override
    {
        AudioScripting::SetUp();
        RegisterScriptAudioFilters();
        std::string error;
        ASSERT_TRUE(GetAudioManager().StartSound(AudioManager::Output::kLoopback, "", error)) << error;
        GetAudioManager().SetMixObserver([this](const float* samples, size_t frames) {
            for (size_t i = 0; i < frames; ++i)
                m_Left.push_back(samples[i * 2]);
        });
        Call("FilterLogTake");
    }
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        GetAudioManager().Reset();
        UnregisterScriptAudioFilters();
        AudioScripting::TearDown();
    }
    static std::string Call(const char* method)
    {
        ScriptingClass* log = static_cast<MonoManager*>(GetScriptingManagerPtr())->GetMonoClass("FilterLog", "OrvelAudioTests", "OrvelAudioTests.dll");
        ScriptingObjectPtr result = ScriptingCallMethodByName(log, method == std::string("FilterLogTake") ? "Take" : method, nullptr);
        if (result == nullptr)
            return "(no result)";
        if (std::string(method) == "RanOnAnotherThread")
            return *static_cast<bool*>(mono_object_unbox(static_cast<MonoObject*>(result))) ? "another thread" : "this thread";
        return MonoStringToStdString(static_cast<ScriptingStringPtr>(result));
    }
    // A 2D mono clip of a ramp: sample i is (i % 100 + 1) / 200.
    static AudioClip* MakeRamp(int frames)
    {
        auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->Reset();
        std::vector<float> samples(frames);
        for (int i = 0; i < frames; ++i)
            samples[i] = static_cast<float>(i % 100 + 1) / 200.0f;
        clip->InitWithSamples(samples, 1, 44100);
        clip->Set3D(false);
        return clip;
    }
    // A game object with the component classes (0: a script of the class name) made active.
    GameObject* Make(const char* name, std::initializer_list<int> classes, const char* script = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {});
        m_Objects.push_back(gameObject->GetInstanceID());
        std::string error;
        for (int classID : classes)
            EXPECT_NE(AddComponent(*gameObject, classID, &error), nullptr) << error;
        if (script != nullptr)
        {
            ScriptingClass* klass = static_cast<MonoManager*>(GetScriptingManagerPtr())->GetMonoClass(script, "OrvelAudioTests", "OrvelAudioTests.dll");
            EXPECT_NE(AddComponent(*gameObject, MonoBehaviour::kClassID, klass, &error), nullptr) << error;
        }
        return gameObject;
    }
    template <class T>
    static T* Get(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (auto* component = dynamic_cast<T*>(gameObject.GetComponentAtIndex(i)))
                return component;
        return nullptr;
    }
    // The left channel of the next frames the loopback device renders.
    std::vector<float> Render(int frames)
    {
        m_Left.clear();
        GetAudioManager().MixTo(static_cast<double>(GetAudioManager().GetMixerFrame() + frames) / 44100.0);
        return m_Left;
    }
    // The ramp played plainly by a source without filters, for comparison.
    std::vector<float> PlainRamp(int frames)
    {
        GameObject* plain = Make("Plain", {AudioSource::kClassID});
        Get<AudioSource>(*plain)->SetAudioClip(MakeRamp(frames));
        Get<AudioSource>(*plain)->Play();
        std::vector<float> mix = Render(frames);
        DestroyObjectChecked(plain);
        return mix;
    }

    std::vector<float> m_Left;
    std::vector<int> m_Objects;
};

TEST_F(ScriptAudioFilter, AHalvingFilterGivesExactlyHalfOfTheMix)
{
    constexpr int kFrames = 3000;
    const std::vector<float> plain = PlainRamp(kFrames);
    ASSERT_EQ(plain.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(plain[0], 0.005f);

    // On the source's game object: the fed samples, in blocks of 1024 mono frames, on the mixer
    // thread attached to the runtime.
    GameObject* source = Make("Filtered", {AudioSource::kClassID}, "HalvingFilter");
    Get<AudioSource>(*source)->SetAudioClip(MakeRamp(kFrames));
    Get<AudioSource>(*source)->Play();
    std::vector<float> mix = Render(kFrames);
    ASSERT_EQ(mix.size(), plain.size());
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(mix[i], plain[i] * 0.5f) << "frame " << i;
    EXPECT_TRUE(Get<AudioSource>(*source)->IsFed());
    const std::string calls = Call("FilterLogTake");
    EXPECT_GE(std::atoi(calls.c_str()), 3) << calls;
    EXPECT_NE(calls.find(" calls, 1024 floats, 1 channels"), std::string::npos) << calls;
    EXPECT_EQ(Call("RanOnAnotherThread"), "another thread");
    DestroyObjectChecked(source);

    // On the listener's game object: the whole rendered mix, two channels, the block as rendered.
    GameObject* listener = Make("Ears", {AudioListener::kClassID}, "HalvingFilter");
    GameObject* player = Make("Player", {AudioSource::kClassID});
    Get<AudioSource>(*player)->SetAudioClip(MakeRamp(kFrames));
    Get<AudioSource>(*player)->Play();
    mix = Render(kFrames);
    ASSERT_EQ(mix.size(), plain.size());
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(mix[i], plain[i] * 0.5f) << "frame " << i;
    EXPECT_EQ(Call("FilterLogTake"), "1 calls, 6000 floats, 2 channels");
    // What the summary tells: blocks of both kinds, the ramp's peak 0.5 halved.
    const AudioManager::FilterStatistics& statistics = GetAudioManager().GetFilterStatistics();
    EXPECT_EQ(statistics.listenerBlocks, 1);
    EXPECT_EQ(statistics.listenerFrames, kFrames);
    EXPECT_GE(statistics.sourceBlocks, 3);
    EXPECT_EQ(statistics.peakIn, 0.5f);
    EXPECT_EQ(statistics.peakOut, 0.25f);

    // Disabled, the listener's filter is bypassed: the mix as it was.
    Get<MonoBehaviour>(*listener)->SetEnabled(false);
    Get<AudioSource>(*player)->Play();
    mix = Render(kFrames);
    EXPECT_EQ(mix, plain);
    EXPECT_EQ(Call("FilterLogTake"), "0 calls, 6000 floats, 2 channels");
}

TEST_F(ScriptAudioFilter, AThrowingFilterLeavesTheSamplesAndIsLoggedEachCall)
{
    constexpr int kFrames = 2048;
    const std::vector<float> plain = PlainRamp(kFrames);
    GameObject* source = Make("Broken", {AudioSource::kClassID}, "ThrowingFilter");
    Get<AudioSource>(*source)->SetAudioClip(MakeRamp(kFrames));
    CapturedReports reports;
    Get<AudioSource>(*source)->Play();
    const std::vector<float> mix = Render(kFrames);
    EXPECT_EQ(mix, plain);
    const std::string calls = Call("FilterLogTake");
    const int count = std::atoi(calls.c_str());
    EXPECT_GE(count, 2) << calls;
    int logged = 0;
    for (size_t at = reports.Text().find("filter broke"); at != std::string::npos; at = reports.Text().find("filter broke", at + 1))
        ++logged;
    EXPECT_EQ(logged, count) << reports.Text();
}

TEST_F(ScriptAudioFilter, WithoutAClipTheFilterIsTheSoundUntilItsBehaviourGoes)
{
    GameObject* source = Make("Tone", {AudioSource::kClassID}, "ToneFilter");
    AudioSource& tone = *Get<AudioSource>(*source);
    CapturedReports reports;
    tone.Play();
    EXPECT_EQ(reports.Text(), "") << "a clip-less source with a filter plays";
    std::vector<float> mix = Render(5000);
    ASSERT_EQ(mix.size(), 5000u);
    EXPECT_EQ(std::count(mix.begin(), mix.end(), 0.25f), 5000);
    EXPECT_TRUE(tone.IsPlaying());
    EXPECT_NE(Call("FilterLogTake").find(" calls, 2048 floats, 2 channels"), std::string::npos);

    // A disabled filter is bypassed: the source plays silence; a call that still arrives leaves
    // the samples alone.
    MonoBehaviour& behaviour = *Get<MonoBehaviour>(*source);
    behaviour.SetEnabled(false);
    Render(AudioManager::kFeedBlockFrames * 3);
    mix = Render(2000);
    EXPECT_EQ(std::count(mix.begin(), mix.end(), 0.0f), 2000);
    float block[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    AudioFilterDSP* dsp = behaviour.GetExistingAudioCustomFilterDSP();
    ASSERT_NE(dsp, nullptr);
    AudioCustomFilter::ReadCallback(*dsp, block, block, 2, 2);
    EXPECT_EQ(std::vector<float>(block, block + 4), std::vector<float>(4, 0.5f));
    behaviour.SetEnabled(true);

    // Destroying the filter's behaviour stops the source that played it.
    DestroyObjectChecked(&behaviour);
    EXPECT_FALSE(tone.IsPlaying());
    mix = Render(AudioManager::kFeedBlockFrames * 3);
    EXPECT_EQ(mix.back(), 0.0f);
}
} // namespace
