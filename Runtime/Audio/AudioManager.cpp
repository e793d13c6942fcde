#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Authorization/UserAuthorization.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

AudioManager& GetAudioManager()
{
    static AudioManager manager;
    return manager;
}

bool AudioManager::StartSound(Output output, const std::string& wavPath, std::string& error)
{
    std::string ignored;
    StopSound(ignored);
    m_Output = Output::kNone;
    if (!wavPath.empty() && output != Output::kLoopback)
    {
        error = "the WAV file is written from the loopback device only";
        return false;
    }
    if (output == Output::kLoopback && !m_Device.OpenLoopback(error))
        return false;
    if (output == Output::kDefault && !m_Device.OpenDefault(error))
        return false;
    if (!wavPath.empty() && !m_Wav.Open(wavPath, SoundDevice::kSampleRate, SoundDevice::kChannels, error))
    {
        m_Device.Close();
        return false;
    }
    m_Output = output;
    m_WavPath = wavPath;
    m_WavFailed = false;
    return true;
}

bool AudioManager::StopSound(std::string& error)
{
    // The voices go with the device; the sources forget theirs by their ids (the device answers
    // nothing for an unknown one), so a later device starts them afresh.
    bool written = true;
    if (m_Wav.IsOpen() && !m_Wav.Close())
    {
        error = "the WAV file '" + m_WavPath + "' could not be written in full";
        written = false;
    }
    m_Device.Close();
    m_Output = Output::kNone;
    return written && !m_WavFailed;
}

void AudioManager::Reset()
{
    std::string ignored;
    StopSound(ignored);
    m_WavPath.clear();
    m_MixerFrame = 0;
    m_Paused = false;
    m_Sources.clear();
    m_Listeners.clear();
    m_ClipsCreated = 0;
    m_Plays = 0;
}

uint32_t AudioManager::BufferForClip(AudioClip& clip)
{
    if (!m_Device.IsOpen())
        return 0;
    if (m_Device.HasBuffer(clip.m_SoundBuffer) && clip.m_SoundBufferVersion == clip.GetDataVersion())
        return clip.m_SoundBuffer;
    m_Device.ReleaseBuffer(clip.m_SoundBuffer);
    clip.m_SoundBuffer = m_Device.CreateBuffer(clip.GetSamples().data(), static_cast<size_t>(clip.GetSampleCount()),
                                               clip.GetChannelCount(), clip.GetFrequency());
    clip.m_SoundBufferVersion = clip.GetDataVersion();
    return clip.m_SoundBuffer;
}

void AudioManager::ForgetClip(AudioClip& clip)
{
    m_Device.ReleaseBuffer(clip.m_SoundBuffer);
    clip.m_SoundBuffer = 0;
}

void AudioManager::AddSource(AudioSource* source)
{
    if (std::find(m_Sources.begin(), m_Sources.end(), source) == m_Sources.end())
        m_Sources.push_back(source);
}

void AudioManager::RemoveSource(AudioSource* source)
{
    m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
}

void AudioManager::AddListener(AudioListener* listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void AudioManager::RemoveListener(AudioListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void AudioManager::Update()
{
    if (const TimeManager* time = GetTimeManager())
        MixTo(time->GetCurTime());
}

void AudioManager::MixTo(double seconds)
{
    if (m_Paused || !std::isfinite(seconds))
        return;
    const int64_t target = std::llround(std::clamp(seconds, 0.0, 1e9) * SoundDevice::kSampleRate);
    while (m_MixerFrame < target)
    {
        // The block runs to the target or to the next delayed start in it, whichever comes first.
        int64_t end = target;
        for (AudioSource* source : m_Sources)
        {
            const int64_t start = source->GetPendingStart();
            if (start >= 0 && start <= m_MixerFrame)
                source->StartVoiceNow();
            else if (start > m_MixerFrame)
                end = std::min(end, start);
        }
        RenderBlock(end - m_MixerFrame);
        m_MixerFrame = end;
        // A copy: a source that ends may be removed by what its end causes.
        const std::vector<AudioSource*> sources = m_Sources;
        for (AudioSource* source : sources)
            source->AdvanceTo(m_MixerFrame);
    }
    // Starts due exactly at the target begin with the next block.
    for (AudioSource* source : m_Sources)
        if (source->GetPendingStart() == m_MixerFrame)
            source->StartVoiceNow();
}

void AudioManager::RenderBlock(int64_t frames)
{
    if (frames <= 0 || !m_Device.IsOpen() || !m_Device.IsLoopback())
        return;
    constexpr int64_t kChunk = 16384;
    for (int64_t done = 0; done < frames; done += kChunk)
    {
        const size_t count = static_cast<size_t>(std::min(kChunk, frames - done));
        m_Block.resize(count * SoundDevice::kChannels);
        m_Device.Render(m_Block.data(), count);
        if (m_Wav.IsOpen() && !m_WavFailed && !m_Wav.Write(m_Block.data(), count))
        {
            m_WavFailed = true;
            ORVEL_ERROR("The sound output to '%s' could not be written; the rest of the run's sound is not in it",
                        m_WavPath.c_str());
        }
    }
}

int AudioManager::GetMicrophoneDeviceID(const std::string& name) const
{
    const std::vector<std::string> names = GetRecordDeviceNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return 0;
}

AudioClip* AudioManager::StartRecord(int, bool, int lengthSeconds, int frequency)
{
    if (!GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone))
        return nullptr;
    if (lengthSeconds <= 0)
    {
        ORVEL_ERROR("Length of the recording must be greater than zero (0)");
        return nullptr;
    }
    if (frequency <= 0)
    {
        ORVEL_ERROR("Frequency must be greater than zero (0)");
        return nullptr;
    }
    // No recording device exists yet.
    ORVEL_ERROR("Starting Microphone failed");
    return nullptr;
}

bool AudioManager::GetRecordDeviceCaps(int, int& minFrequency, int& maxFrequency) const
{
    minFrequency = 0;
    maxFrequency = 0;
    ORVEL_ERROR("Failed to get record driver caps");
    return false;
}

std::vector<std::string> AudioManager::GetRecordDeviceNames() const { return MakeDeviceNamesUnique({}); }

std::vector<std::string> MakeDeviceNamesUnique(const std::vector<std::string>& names)
{
    std::set<std::string> taken(names.begin(), names.end());
    std::set<std::string> seen;
    std::vector<std::string> unique;
    for (const std::string& name : names)
    {
        if (seen.insert(name).second)
        {
            unique.push_back(name);
            continue;
        }
        std::string candidate;
        for (int n = 2;; ++n)
        {
            candidate = name + " " + std::to_string(n);
            if (taken.count(candidate) == 0 && seen.count(candidate) == 0)
                break;
        }
        seen.insert(candidate);
        unique.push_back(candidate);
    }
    return unique;
}
