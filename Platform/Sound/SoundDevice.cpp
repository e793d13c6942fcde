#include "Platform/Sound/SoundDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <vector>

namespace
{
ALCdevice* AsDevice(void* device) { return static_cast<ALCdevice*>(device); }

// The AL source's state (AL_INITIAL, AL_PLAYING, AL_PAUSED or AL_STOPPED).
ALint SourceState(ALuint source)
{
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}
} // namespace

bool SoundDevice::OpenLoopback(std::string& error)
{
    Close();
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
    {
        error = "the sound kit has no loopback device (ALC_SOFT_loopback)";
        return false;
    }
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (device == nullptr)
    {
        error = "the sound kit's loopback device could not be opened";
        return false;
    }
    if (alcIsRenderFormatSupportedSOFT(device, kSampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE)
    {
        alcCloseDevice(device);
        error = "the sound kit's loopback device renders no 44100 Hz stereo floats";
        return false;
    }
    m_Device = device;
    m_Loopback = true;
    return FinishOpen(error);
}

bool SoundDevice::OpenDefault(std::string& error)
{
    Close();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr)
    {
        error = "no sound output device could be opened";
        return false;
    }
    m_Device = device;
    m_Loopback = false;
    return FinishOpen(error);
}

bool SoundDevice::FinishOpen(std::string& error)
{
    // Plain 2D mixing: no HRTF, no limiter (which would bend loud samples), and for the loopback
    // device its render format.
    std::vector<ALCint> attributes = {ALC_FREQUENCY, kSampleRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE};
    if (m_Loopback)
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(AsDevice(m_Device), attributes.data());
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        if (context != nullptr)
            alcDestroyContext(context);
        alcCloseDevice(AsDevice(m_Device));
        m_Device = nullptr;
        error = "the sound kit's context could not be made";
        return false;
    }
    m_Context = context;
    alListenerf(AL_GAIN, 1.0f);
    return true;
}

void SoundDevice::Close()
{
    if (m_Device == nullptr)
        return;
    for (auto& [id, voice] : m_Voices)
    {
        alSourceStop(voice.first);
        alDeleteSources(1, &voice.first);
    }
    m_Voices.clear();
    for (auto& [id, stream] : m_Streams)
        DeleteStreamSource(stream);
    m_Streams.clear();
    for (auto& [id, buffer] : m_Buffers)
        alDeleteBuffers(1, &buffer.name);
    m_Buffers.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_Context));
    alcCloseDevice(AsDevice(m_Device));
    m_Context = nullptr;
    m_Device = nullptr;
    m_Loopback = false;
}

uint32_t SoundDevice::CreateBuffer(const float* samples, size_t frames, int channels, int frequency)
{
    if (m_Device == nullptr || samples == nullptr || frames == 0 || channels < 1 || frequency < 1 || frequency > 384000 ||
        frames > static_cast<size_t>(INT32_MAX / (2 * sizeof(float))))
        return 0;
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i)
    {
        const float* frame = samples + i * static_cast<size_t>(channels);
        stereo[i * 2] = frame[0];
        stereo[i * 2 + 1] = channels > 1 ? frame[1] : frame[0];
    }
    ALuint name = 0;
    alGetError();
    alGenBuffers(1, &name);
    alBufferData(name, AL_FORMAT_STEREO_FLOAT32, stereo.data(), static_cast<ALsizei>(stereo.size() * sizeof(float)), frequency);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &name);
        return 0;
    }
    const uint32_t id = m_NextId++;
    m_Buffers[id].name = name;
    return id;
}

void SoundDevice::ReleaseBuffer(uint32_t buffer)
{
    auto it = m_Buffers.find(buffer);
    if (it == m_Buffers.end())
        return;
    it->second.released = true;
    if (it->second.users == 0)
    {
        alDeleteBuffers(1, &it->second.name);
        m_Buffers.erase(it);
    }
}

void SoundDevice::DropBufferUser(uint32_t buffer)
{
    auto it = m_Buffers.find(buffer);
    if (it == m_Buffers.end())
        return;
    --it->second.users;
    if (it->second.released)
        ReleaseBuffer(buffer);
}

uint32_t SoundDevice::CreateVoice()
{
    if (m_Device == nullptr)
        return 0;
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    // Played as 2D sound at the listener: its channels go to the output as they are.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    const uint32_t id = m_NextId++;
    m_Voices[id] = {source, 0};
    return id;
}

void SoundDevice::DeleteVoice(uint32_t voice)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return;
    alSourceStop(it->second.first);
    alSourcei(it->second.first, AL_BUFFER, 0);
    alDeleteSources(1, &it->second.first);
    const uint32_t buffer = it->second.second;
    m_Voices.erase(it);
    DropBufferUser(buffer);
}

void SoundDevice::SetVoiceBuffer(uint32_t voice, uint32_t buffer)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return;
    auto found = m_Buffers.find(buffer);
    if (found == m_Buffers.end())
        buffer = 0;
    alSourceStop(it->second.first);
    alSourcei(it->second.first, AL_BUFFER, buffer != 0 ? static_cast<ALint>(found->second.name) : 0);
    if (buffer != 0)
        ++found->second.users;
    const uint32_t previous = it->second.second;
    it->second.second = buffer;
    DropBufferUser(previous);
}

void SoundDevice::SetVoiceGain(uint32_t voice, float gain)
{
    auto it = m_Voices.find(voice);
    if (it != m_Voices.end())
        alSourcef(it->second.first, AL_GAIN, std::max(gain, 0.0f));
}

void SoundDevice::SetVoiceLoop(uint32_t voice, bool loop)
{
    auto it = m_Voices.find(voice);
    if (it != m_Voices.end())
        alSourcei(it->second.first, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void SoundDevice::PlayVoice(uint32_t voice, int64_t frame)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end() || it->second.second == 0)
        return;
    const ALuint source = it->second.first;
    alSourceStop(source);
    alSourceRewind(source);
    ALint size = 0, bits = 0, channels = 0;
    const ALuint name = m_Buffers[it->second.second].name;
    alGetBufferi(name, AL_SIZE, &size);
    alGetBufferi(name, AL_BITS, &bits);
    alGetBufferi(name, AL_CHANNELS, &channels);
    const int64_t frames = bits > 0 && channels > 0 ? size / (bits / 8 * channels) : 0;
    const int64_t start = std::clamp<int64_t>(frame, 0, std::max<int64_t>(frames - 1, 0));
    alSourcePlay(source);
    alSourcei(source, AL_SAMPLE_OFFSET, static_cast<ALint>(start));
}

void SoundDevice::StopVoice(uint32_t voice)
{
    auto it = m_Voices.find(voice);
    if (it != m_Voices.end())
        alSourceStop(it->second.first);
}

bool SoundDevice::IsVoicePlaying(uint32_t voice) const
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return false;
    const ALint state = SourceState(it->second.first);
    return state == AL_PLAYING;
}

int64_t SoundDevice::GetVoiceFrame(uint32_t voice) const
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return 0;
    ALint offset = 0;
    alGetSourcei(it->second.first, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

void SoundDevice::Render(float* out, size_t frames)
{
    if (m_Device == nullptr || !m_Loopback || frames == 0)
        return;
    // The kit renders at most INT32_MAX frames a call; a frame's worth is far below.
    while (frames > 0)
    {
        const size_t chunk = std::min<size_t>(frames, 1u << 20);
        alcRenderSamplesSOFT(AsDevice(m_Device), out, static_cast<ALCsizei>(chunk));
        out += chunk * kChannels;
        frames -= chunk;
    }
}

uint32_t SoundDevice::CreateStream()
{
    if (m_Device == nullptr)
        return 0;
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    const uint32_t id = m_NextId++;
    m_Streams[id].source = source;
    return id;
}

void SoundDevice::DeleteStreamSource(Stream& stream)
{
    alSourceStop(stream.source);
    alSourcei(stream.source, AL_BUFFER, 0);
    alDeleteSources(1, &stream.source);
    for (const auto& [name, frames] : stream.queued)
        alDeleteBuffers(1, &name);
    stream.queued.clear();
}

void SoundDevice::DeleteStream(uint32_t stream)
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return;
    DeleteStreamSource(it->second);
    m_Streams.erase(it);
}

void SoundDevice::ReclaimStream(Stream& stream) const
{
    ALint processed = 0;
    alGetSourcei(stream.source, AL_BUFFERS_PROCESSED, &processed);
    const ALint state = SourceState(stream.source);
    if (state == AL_STOPPED)
        processed -= stream.freshBuffers;
    while (processed-- > 0 && !stream.queued.empty())
    {
        ALuint name = 0;
        alSourceUnqueueBuffers(stream.source, 1, &name);
        stream.playedFrames += stream.queued.front().second;
        stream.queued.pop_front();
        alDeleteBuffers(1, &name);
    }
}

bool SoundDevice::QueueStream(uint32_t stream, const float* samples, size_t frames, int channels, int frequency)
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end() || samples == nullptr || frames == 0 || channels < 1 || channels > 2 || frequency < 1 ||
        frequency > 384000 || frames > static_cast<size_t>(INT32_MAX / (2 * sizeof(float))))
        return false;
    Stream& entry = it->second;
    ReclaimStream(entry);
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i)
    {
        stereo[i * 2] = samples[i * channels];
        stereo[i * 2 + 1] = samples[i * channels + channels - 1];
    }
    ALuint name = 0;
    alGetError();
    alGenBuffers(1, &name);
    alBufferData(name, AL_FORMAT_STEREO_FLOAT32, stereo.data(), static_cast<ALsizei>(stereo.size() * sizeof(float)), frequency);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &name);
        return false;
    }
    const ALint state = SourceState(entry.source);
    alSourceQueueBuffers(entry.source, 1, &name);
    entry.queued.emplace_back(name, static_cast<int64_t>(frames));
    if (state == AL_STOPPED)
        ++entry.freshBuffers;
    if (entry.wanted && state != AL_PLAYING)
    {
        // Ran dry (what it had played was reclaimed above): it starts on the new buffers.
        alSourcePlay(entry.source);
        entry.freshBuffers = 0;
    }
    return true;
}

void SoundDevice::PlayStream(uint32_t stream)
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return;
    it->second.wanted = true;
    const ALint state = SourceState(it->second.source);
    if (state != AL_PLAYING && !it->second.queued.empty())
    {
        ReclaimStream(it->second);
        alSourcePlay(it->second.source);
        it->second.freshBuffers = 0;
    }
}

void SoundDevice::PauseStream(uint32_t stream)
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return;
    it->second.wanted = false;
    const ALint state = SourceState(it->second.source);
    if (state == AL_PLAYING)
        alSourcePause(it->second.source);
}

void SoundDevice::StopStream(uint32_t stream)
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return;
    Stream& entry = it->second;
    entry.wanted = false;
    alSourceStop(entry.source);
    alSourcei(entry.source, AL_BUFFER, 0); // unqueues every buffer of a stopped source
    for (const auto& [name, frames] : entry.queued)
        alDeleteBuffers(1, &name);
    entry.queued.clear();
    entry.playedFrames = 0;
    entry.freshBuffers = 0;
}

bool SoundDevice::IsStreamPlaying(uint32_t stream) const
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return false;
    const ALint state = SourceState(it->second.source);
    return state == AL_PLAYING;
}

int64_t SoundDevice::GetStreamFrame(uint32_t stream) const
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return 0;
    Stream& entry = it->second;
    ReclaimStream(entry);
    const ALint state = SourceState(entry.source);
    ALint offset = 0;
    if (state == AL_PLAYING || state == AL_PAUSED)
        alGetSourcei(entry.source, AL_SAMPLE_OFFSET, &offset);
    return entry.playedFrames + offset;
}

int64_t SoundDevice::GetStreamQueuedFrames(uint32_t stream) const
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return 0;
    Stream& entry = it->second;
    ReclaimStream(entry);
    int64_t frames = 0;
    for (const auto& item : entry.queued)
        frames += item.second;
    ALint offset = 0;
    const ALint state = SourceState(entry.source);
    if (state == AL_PLAYING || state == AL_PAUSED)
        alGetSourcei(entry.source, AL_SAMPLE_OFFSET, &offset);
    return frames - offset;
}
