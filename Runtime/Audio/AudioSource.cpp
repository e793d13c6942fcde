#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/DSP/Spectrum.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

// ---- AudioBehaviour ------------------------------------------------------------------------------

AudioBehaviour::AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioBehaviour::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(AudioBehaviour), &ProduceNothing, true);
}

void AudioBehaviour::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioBehaviour::RegisterClass, nullptr, nullptr, nullptr); }

// ---- AudioSource ---------------------------------------------------------------------------------

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

AudioSource::~AudioSource()
{
    ReleaseVoice();
    GetAudioManager().RemoveSource(this);
}

template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioClip, "m_audioClip");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mute, "m_Mute");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

template void AudioSource::Transfer(BinaryWriteTransfer&);
template void AudioSource::Transfer(BinaryReadTransfer&);
template void AudioSource::Transfer(PPtrRemapTransfer&);
template void AudioSource::Transfer(TypeTreeBuildTransfer&);

void AudioSource::RegisterClass()
{
    if (Object::ClassIDToClassRecord(AudioBehaviour::kClassID) == nullptr)
        AudioBehaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, AudioBehaviour::kClassID, kClassName, sizeof(AudioSource),
                              &ProduceObjectOfClass<AudioSource>, false);
}

void AudioSource::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioSource::RegisterClass, nullptr, nullptr, nullptr); }

void AudioSource::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    m_Volume = std::isnan(m_Volume) ? 0.0f : std::clamp(m_Volume, 0.0f, 1.0f);
    Super::AwakeAfterLoad(mode);
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    ApplyGain();
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ApplyGain();
}

void AudioSource::SetLoop(bool loop)
{
    // The position so far stays as it was: the loop changes only what comes.
    if (m_Playing && m_VoiceStarted && loop != m_Loop)
    {
        const int64_t now = GetAudioManager().GetMixerFrame();
        m_StartPosition = static_cast<int>(ClipFrameAt(now));
        m_StartFrame = now;
    }
    m_Loop = loop;
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->SetVoiceLoop(m_Voice, loop);
}

void AudioSource::ApplyGain()
{
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->SetVoiceGain(m_Voice, m_Mute ? 0.0f : m_Volume);
}

AudioClip* AudioSource::GetAudioClip() const { return m_AudioClip; }

void AudioSource::SetAudioClip(AudioClip* clip)
{
    Stop(true);
    m_AudioClip.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
}

void AudioSource::ReleaseVoice()
{
    if (m_Voice == 0)
        return;
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->DeleteVoice(m_Voice);
    m_Voice = 0;
}

void AudioSource::Play(double delay)
{
    if (!IsAddedToManager())
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        ORVEL_WARNING_OBJECT(GetInstanceID(),
                             "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
                             gameObject != nullptr ? gameObject->GetName() : "");
        return;
    }
    AudioManager& manager = GetAudioManager();
    manager.NotePlay();
    const int position = m_Playing ? 0 : m_StoppedPosition;
    Stop(true);
    m_Playing = true;
    m_VoiceStarted = false;
    m_StartPosition = std::clamp(position, 0, std::max(clip->GetSampleCount() - 1, 0));
    // A delay in whole frames of the mixer; what is not negative starts at once.
    const double seconds = delay < 0.0 ? -delay : 0.0;
    const int64_t delayFrames = std::isfinite(seconds) ? std::llround(std::min(seconds, 1e9) * SoundDevice::kSampleRate) : 0;
    m_StartFrame = manager.GetMixerFrame() + delayFrames;
    if (delayFrames == 0)
        StartVoiceNow();
}

void AudioSource::StartVoiceNow()
{
    m_VoiceStarted = true;
    AudioManager& manager = GetAudioManager();
    m_StartFrame = manager.GetMixerFrame();
    SoundDevice* device = manager.GetDevice();
    AudioClip* clip = GetAudioClip();
    if (device == nullptr || clip == nullptr)
        return;
    const uint32_t buffer = manager.BufferForClip(*clip);
    if (!device->HasVoice(m_Voice))
        m_Voice = device->CreateVoice();
    device->SetVoiceBuffer(m_Voice, buffer);
    device->SetVoiceLoop(m_Voice, m_Loop);
    ApplyGain();
    device->PlayVoice(m_Voice, m_StartPosition);
}

void AudioSource::Stop(bool)
{
    if (SoundDevice* device = GetAudioManager().GetDevice())
        device->StopVoice(m_Voice);
    m_Playing = false;
    m_VoiceStarted = false;
    m_StoppedPosition = 0;
}

double AudioSource::ClipFrameAt(int64_t mixerFrame) const
{
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr || !m_VoiceStarted || mixerFrame <= m_StartFrame)
        return m_StartPosition;
    const double position =
        m_StartPosition + static_cast<double>(mixerFrame - m_StartFrame) * clip->GetFrequency() / SoundDevice::kSampleRate;
    if (m_Loop && clip->GetSampleCount() > 0)
        return std::fmod(position, static_cast<double>(clip->GetSampleCount()));
    return position;
}

void AudioSource::SetTimeSamples(int position)
{
    AudioClip* clip = GetAudioClip();
    const int clamped = std::clamp(position, 0, clip != nullptr ? std::max(clip->GetSampleCount() - 1, 0) : 0);
    if (!m_Playing)
    {
        m_StoppedPosition = clamped;
        return;
    }
    m_StartPosition = clamped;
    if (m_VoiceStarted)
    {
        m_StartFrame = GetAudioManager().GetMixerFrame();
        if (SoundDevice* device = GetAudioManager().GetDevice())
            device->PlayVoice(m_Voice, clamped);
    }
}

int AudioSource::GetTimeSamples() const
{
    return m_Playing ? static_cast<int>(ClipFrameAt(GetAudioManager().GetMixerFrame())) : m_StoppedPosition;
}

void AudioSource::AdvanceTo(int64_t mixerFrame)
{
    AudioClip* clip = GetAudioClip();
    if (!m_Playing || !m_VoiceStarted)
        return;
    if (clip == nullptr || (!m_Loop && ClipFrameAt(mixerFrame) >= clip->GetSampleCount()))
    {
        m_Playing = false;
        m_StoppedPosition = 0;
    }
}

void AudioSource::GetOutputData(float* samples, int count, int channel) const
{
    if (samples == nullptr || count <= 0)
        return;
    std::fill(samples, samples + count, 0.0f);
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr || !m_VoiceStarted || m_Mute || channel < 0 || channel >= SoundDevice::kChannels ||
        clip->GetChannelCount() <= 0 || clip->GetSampleCount() <= 0)
        return;
    const int channels = clip->GetChannelCount();
    const int clipChannel = std::min(channel, channels - 1);
    const std::vector<float>& data = clip->GetSamples();
    const int64_t end = GetAudioManager().GetMixerFrame();
    for (int i = 0; i < count; ++i)
    {
        const int64_t frame = end - count + i;
        if (frame < m_StartFrame)
            continue;
        const double position = ClipFrameAt(frame);
        const int64_t index = static_cast<int64_t>(position);
        if (index < 0 || index >= clip->GetSampleCount())
            continue;
        samples[i] = data[static_cast<size_t>(index) * channels + clipChannel] * m_Volume;
    }
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, int window) const
{
    if (samples == nullptr || count <= 0)
        return;
    std::vector<float> output(static_cast<size_t>(count) * 2);
    GetOutputData(output.data(), count * 2, channel);
    ComputeSpectrum(output.data(), static_cast<size_t>(count), window, samples);
}

void AudioSource::AddToManager()
{
    GetAudioManager().AddSource(this);
    if (m_PlayOnAwake && GetAudioClip() != nullptr)
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    GetAudioManager().RemoveSource(this);
}

// ---- AudioListener -------------------------------------------------------------------------------

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioListener::RegisterClass()
{
    if (Object::ClassIDToClassRecord(AudioBehaviour::kClassID) == nullptr)
        AudioBehaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, AudioBehaviour::kClassID, kClassName, sizeof(AudioListener),
                              &ProduceObjectOfClass<AudioListener>, false);
}

void AudioListener::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioListener::RegisterClass, nullptr, nullptr, nullptr); }

void AudioListener::AddToManager() { GetAudioManager().AddListener(this); }
void AudioListener::RemoveFromManager() { GetAudioManager().RemoveListener(this); }
