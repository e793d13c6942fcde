// The audio mix: 32 voices, each through a low-pass filter, with a reverb zone around the
// listener, rendered for 60 s in 735-sample frames (60 Hz) through the audio sources, the audio
// manager and the sound layer, against the same voices set up in plain OpenAL and rendered by the
// loopback device alone in the same chunks. And a source's spectrum (1,024 bins, Blackman-Harris)
// against a plain windowed FFTW3 real transform of the same samples.
#include <benchmark/benchmark.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>
#include <fftw3.h>

#include <cmath>
#include <string>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Platform/DSP/Spectrum.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Runs two engine-and-peer pairs, each pair fed by one sample generator so that both sides process
// equal input. The mixing rows build their voices first, then time playing and rendering a fixed
// stretch of sound in frame-sized chunks; the spectrum rows prepare their samples once and time
// only the analysis. The engine rows share the one audio manager, so each resets it before and
// after its work. The peers own their device, context, plan and arrays, and release them after the
// loop.
constexpr int kMixVoices = 32;
constexpr int kMixFrameSamples = 735;
// 3,600 frames of 735 samples make 2,646,000 samples, which is 60 s at 44,100 Hz.
constexpr int kMixFrames = 60 * 60;

// Voice v's looping second of sound: a tone of its own frequency.
std::vector<float> MixVoiceSamples(int voice)
{
    // The frequencies climb from 110 Hz for voice 0 to 962.5 Hz for voice 31. With an amplitude of
    // 0.03, the 32 dry voices together cannot pass 0.96, so their plain sum stays inside full
    // scale.
    std::vector<float> samples(44100);
    const double frequency = 110.0 * (1.0 + voice * 0.25);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.03 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / 44100.0));
    return samples;
}

void BM_AudioMix_32VoicesLowPassReverb(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    AudioManager& manager = GetAudioManager();
    manager.Reset();
    std::string error;
    // The start comes before any object is made, so the early return has nothing to destroy.
    if (!manager.StartSound(AudioManager::Output::kLoopback, "", error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<GameObject*> objects;
    std::vector<AudioClip*> clips;
    // Zone and listener sit on one object and so share a position, which keeps the listener at the
    // zone's centre.
    GameObject* listener = CreateGameObjectWithComponents("Listener", {"Transform", "AudioListener", "AudioReverbZone"});
    objects.push_back(listener);
    std::vector<AudioSource*> sources;
    for (int v = 0; v < kMixVoices; ++v)
    {
        auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        const std::vector<float> samples = MixVoiceSamples(v);
        clip->InitUserClip("voice", 44100, 1, 44100, false, false);
        clip->SetData(samples.data(), 44100, 0);
        clips.push_back(clip);
        GameObject* gameObject = CreateGameObjectWithComponents("Voice", {"Transform", "AudioSource", "AudioLowPassFilter"});
        objects.push_back(gameObject);
        // The cast is unchecked: it relies on the component list given at creation naming this
        // class, as does the filter's cast below.
        auto* source = static_cast<AudioSource*>(gameObject->GetComponentExactClassID(AudioSource::kClassID));
        source->SetAudioClip(clip);
        source->SetLoop(true);
        static_cast<AudioLowPassFilter*>(gameObject->GetComponentExactClassID(kAudioLowPassFilterClassID))->SetCutoffFrequency(2000.0f);
        sources.push_back(source);
    }
    double seconds = 0.0;
    for (auto _ : state)
    {
        for (AudioSource* source : sources)
            source->Play();
        // The mixer's clock runs on from one iteration to the next, so the targets are counted
        // from where it stands now; counting from zero would ask the second iteration for times
        // already rendered.
        const int64_t start = manager.GetMixerFrame();
        for (int frame = 1; frame <= kMixFrames; ++frame)
        {
            manager.Update();
            // Each target is computed from the whole sample count, not by adding up fractions of a
            // second, so rounding does not build up over 3,600 frames. Update runs first, so the
            // frame's state is handled before its samples are rendered.
            manager.MixTo(static_cast<double>(start + static_cast<int64_t>(frame) * kMixFrameSamples) / 44100.0);
        }
        seconds += 60.0;
    }
    state.counters["peak"] = manager.GetPeakLevel();
    // The voices go before the clips because their sources still refer to them.
    for (GameObject* gameObject : objects)
        DestroyGameObjectHierarchy(*gameObject);
    for (AudioClip* clip : clips)
        DestroyObjectChecked(clip);
    manager.Reset();
}
// The count is fixed at three, so each row renders 180 s of sound however long that takes.
BENCHMARK(BM_AudioMix_32VoicesLowPassReverb)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AudioMixPeer_PlainOpenALLoopback(benchmark::State& state)
{
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    // Stereo float output matches the buffer rendered into below, two floats per sample frame. The
    // list is key and value pairs, ended by a zero.
    const ALCint attributes[] = {ALC_FREQUENCY, 44100, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_HRTF_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 4, 0};
    ALCcontext* context = device != nullptr ? alcCreateContext(device, attributes) : nullptr;
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    alDistanceModel(AL_NONE);
    ALuint slot = 0, effect = 0;
    alGenAuxiliaryEffectSlots(1, &slot);
    alGenEffects(1, &effect);
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    // The preset macro is a brace initialiser, so it needs a variable to be read from. Gain and
    // decay time are taken from it; the effect's other parameters keep their defaults.
    const EFXEAXREVERBPROPERTIES generic = EFX_REVERB_PRESET_GENERIC;
    alEffectf(effect, AL_EAXREVERB_GAIN, generic.flGain);
    alEffectf(effect, AL_EAXREVERB_DECAY_TIME, generic.flDecayTime);
    // A slot copies the effect's parameters when it is attached, so they must be set before this
    // call.
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
    std::vector<ALuint> buffers(kMixVoices), sources(kMixVoices), filters(kMixVoices);
    alGenBuffers(kMixVoices, buffers.data());
    alGenSources(kMixVoices, sources.data());
    alGenFilters(kMixVoices, filters.data());
    for (int v = 0; v < kMixVoices; ++v)
    {
        const std::vector<float> mono = MixVoiceSamples(v);
        // The tone is doubled into two channels because direct channels, switched on below, has no
        // effect on mono buffers.
        std::vector<float> stereo(mono.size() * 2);
        for (size_t i = 0; i < mono.size(); ++i)
            stereo[i * 2] = stereo[i * 2 + 1] = mono[i];
        alBufferData(buffers[v], AL_FORMAT_STEREO_FLOAT32, stereo.data(), static_cast<ALsizei>(stereo.size() * sizeof(float)), 44100);
        alFilteri(filters[v], AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alFilterf(filters[v], AL_LOWPASS_GAINHF, 0.37f);
        alSourcei(sources[v], AL_BUFFER, static_cast<ALint>(buffers[v]));
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        alSourcei(sources[v], AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(sources[v], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        // Attaching copies the filter's settings, so its type and gain are set first; a later
        // change would need attaching again.
        alSourcei(sources[v], AL_DIRECT_FILTER, static_cast<ALint>(filters[v]));
        // The null filter leaves the reverb send unfiltered; the low-pass acts on the direct path
        // alone.
        alSource3i(sources[v], AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0, AL_FILTER_NULL);
    }
    std::vector<float> out(kMixFrameSamples * 2);
    for (auto _ : state)
    {
        // Playing a source that is already playing restarts it, so each iteration begins at the
        // first sample.
        alSourcePlayv(kMixVoices, sources.data());
        for (int frame = 0; frame < kMixFrames; ++frame)
            alcRenderSamplesSOFT(device, out.data(), kMixFrameSamples);
        benchmark::DoNotOptimize(out.data());
    }
    // Sources go first, since a buffer or effect slot still in use cannot be deleted. The context
    // is released before it is destroyed, and the device closes last.
    alSourceStopv(kMixVoices, sources.data());
    alDeleteSources(kMixVoices, sources.data());
    alDeleteBuffers(kMixVoices, buffers.data());
    alDeleteFilters(kMixVoices, filters.data());
    alDeleteAuxiliaryEffectSlots(1, &slot);
    alDeleteEffects(1, &effect);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_AudioMixPeer_PlainOpenALLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kSpectrumBins = 1024;

std::vector<float> SpectrumInput()
{
    // A real transform of 2,048 samples gives 1,024 bins below the Nyquist frequency, about 21.5
    // Hz apart at 44,100 Hz. The two tones fall near bins 16 and 101.
    std::vector<float> samples(kSpectrumBins * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)) + 0.25 * std::sin(0.31 * static_cast<double>(i)));
    return samples;
}

// Our spectrum of a playing source: its last 2,048 output samples, windowed and transformed.
void BM_AudioSpectrum_1024BinsBlackmanHarris(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    AudioManager& manager = GetAudioManager();
    manager.Reset();
    auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    const std::vector<float> input = SpectrumInput();
    clip->InitUserClip("spectrum", kSpectrumBins * 2, 1, 44100, false, false);
    clip->SetData(input.data(), kSpectrumBins * 2, 0);
    GameObject* gameObject = CreateGameObjectWithComponents("Spectrum", {"Transform", "AudioSource"});
    auto* source = static_cast<AudioSource*>(gameObject->GetComponentExactClassID(AudioSource::kClassID));
    source->SetAudioClip(clip);
    source->SetLoop(true);
    source->Play();
    // Renders one full length of the clip before timing starts; nothing is mixed inside the loop,
    // so each pass analyses the same output.
    manager.MixTo(static_cast<double>(kSpectrumBins * 2) / 44100.0);
    std::vector<float> bins(kSpectrumBins);
    for (auto _ : state)
    {
        source->GetSpectrumData(bins.data(), kSpectrumBins, 0, kSpectrumWindowBlackmanHarris);
        benchmark::DoNotOptimize(bins.data());
    }
    DestroyGameObjectHierarchy(*gameObject);
    DestroyObjectChecked(clip);
    manager.Reset();
}
BENCHMARK(BM_AudioSpectrum_1024BinsBlackmanHarris);

void BM_AudioSpectrumPeer_WindowedFFTW3(benchmark::State& state)
{
    const std::vector<float> input = SpectrumInput();
    const size_t n = input.size();
    std::vector<float> window(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Dividing by n - 1 makes the window symmetric: its first and last weights are both
        // 0.00006, and it rises to about 1 in the middle.
        const double x = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1);
        window[i] = static_cast<float>(0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
    }
    float* in = fftwf_alloc_real(n);
    // A real transform of n values yields n / 2 + 1 complex ones, here 1,025; the magnitude loop
    // leaves out the last, the Nyquist term.
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    // The plan is bound to these two arrays, so they must outlive it and the input has to be
    // written into them.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    std::vector<float> bins(kSpectrumBins);
    for (auto _ : state)
    {
        // Applying the window is timed along with the transform, while the weights themselves were
        // worked out beforehand.
        for (size_t i = 0; i < n; ++i)
            in[i] = input[i] * window[i];
        fftwf_execute(plan);
        for (int k = 0; k < kSpectrumBins; ++k)
            bins[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
        benchmark::DoNotOptimize(bins.data());
    }
    // Memory from FFTW's own allocators must go back through fftwf_free, not free or delete.
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_AudioSpectrumPeer_WindowedFFTW3);
} // namespace
