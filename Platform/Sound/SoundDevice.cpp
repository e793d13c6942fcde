/*
 * Plays sound through OpenAL, on the system's output or on a loopback device that mixes into
 * memory when Render is called. A voice plays one shared buffer or, once fed through QueueVoice, a
 * queue of its own; a stream has only a queue, and both kinds of queue go through the same
 * reclaim, queue and drop helpers. Callers hold numeric ids from one counter, with 0 for failure,
 * and a call on an unknown voice, stream or slot does nothing or returns an error, false or 0. An
 * Open call has to succeed before anything can be created.
 */
#include "Platform/Sound/SoundDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <AL/efx-presets.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
ALCdevice* AsDevice(void* device) { return static_cast<ALCdevice*>(device); }

// The AL source's state (AL_INITIAL, AL_PLAYING, AL_PAUSED or AL_STOPPED).
ALint SourceState(ALuint source)
{
    // The query leaves state alone when AL rejects the source, so a bad source reads as stopped.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}
} // namespace

// Asks for the extension before using its functions, and checks the render format before a context
// is made, as Render delivers stereo floats and nothing else. m_Device is set only after these
// checks, so an early failure leaves the object closed.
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
    // Keeps the render format out of the attributes in FinishOpen and makes Render do nothing.
    m_Loopback = false;
    return FinishOpen(error);
}

// The shared end of both Open calls, entered with m_Device and m_Loopback set. If no context can
// be made it closes the device and clears m_Device, so later calls find nothing open.
bool SoundDevice::FinishOpen(std::string& error)
{
    // Plain 2D mixing: no HRTF, no limiter (which would bend loud samples), and for the loopback
    // device its render format.
    std::vector<ALCint> attributes = {ALC_FREQUENCY, kSampleRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                                       ALC_MAX_AUXILIARY_SENDS, 4};
    if (m_Loopback)
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
    // The list is read as pairs up to a zero key, so the end mark goes in after the loopback
    // pairs.
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(AsDevice(m_Device), attributes.data());
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        // The context may exist and only have failed to become current. It then has to go before
        // its device is closed.
        if (context != nullptr)
            alcDestroyContext(context);
        alcCloseDevice(AsDevice(m_Device));
        m_Device = nullptr;
        error = "the sound kit's context could not be made";
        return false;
    }
    m_Context = context;
    alListenerf(AL_GAIN, 1.0f);
    // The engine computes distance gains itself.
    alDistanceModel(AL_NONE);
    m_Efx = alcIsExtensionPresent(AsDevice(m_Device), "ALC_EXT_EFX") == ALC_TRUE;
    if (m_Efx)
    {
        // The four sends in the attributes are a request, and the device may grant fewer. The
        // granted number is read back, and SetVoiceSend accepts send numbers below it.
        ALCint sends = 0;
        alcGetIntegerv(AsDevice(m_Device), ALC_MAX_AUXILIARY_SENDS, 1, &sends);
        m_MaxSends = std::clamp(sends, 0, 4);
    }
    // Resamplers are chosen by index, and the indices can differ between kits, so the linear one
    // is looked up by name. If it stays -1, PinSource leaves sources on the kit's default.
    m_Resampler = -1;
    if (alIsExtensionPresent("AL_SOFT_source_resampler") == AL_TRUE)
    {
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; i < count; ++i)
        {
            const ALchar* name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
            if (name != nullptr && std::strcmp(name, "Linear") == 0)
                m_Resampler = i;
        }
    }
    return true;
}

// Takes things down in the order AL demands. Voices go first, since their sends hold effect slots
// and their sources hold buffers; shared buffers go last, since AL deletes none that a source
// still uses. Use counts are not consulted because all buffers go. Without a device it returns at
// once, so calling it twice does no harm.
void SoundDevice::Close()
{
    if (m_Device == nullptr)
        return;
    for (auto& [id, voice] : m_Voices)
        DeleteVoiceObjects(voice);
    m_Voices.clear();
    for (auto& [id, slot] : m_Slots)
    {
        alDeleteAuxiliaryEffectSlots(1, &slot.slot);
        alDeleteEffects(1, &slot.effect);
    }
    m_Slots.clear();
    m_Efx = false;
    m_MaxSends = 0;
    m_Resampler = -1;
    for (auto& [id, stream] : m_Streams)
        DeleteStreamSource(stream);
    m_Streams.clear();
    for (auto& [id, buffer] : m_Buffers)
        alDeleteBuffers(1, &buffer.name);
    m_Buffers.clear();
    // A context must stop being current before it is destroyed, and the device is closed only
    // after its context.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_Context));
    alcCloseDevice(AsDevice(m_Device));
    m_Context = nullptr;
    m_Device = nullptr;
    m_Loopback = false;
}

// Copies interleaved samples into a stereo float buffer. Mono goes to both sides, and of more than
// two channels only the first two are kept. The frame limit keeps the byte count within AL's
// 32-bit size: at 8 bytes a frame, 2147483647 / 8 allows 268435455 frames. Returns 0 for refused
// input or an AL error.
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
    // AL holds an error until it is read. Clearing it here makes the check after the upload judge
    // only the calls in between; the other creating and setting methods do the same.
    alGetError();
    alGenBuffers(1, &name);
    alBufferData(name, AL_FORMAT_STEREO_FLOAT32, stereo.data(), static_cast<ALsizei>(stereo.size() * sizeof(float)), frequency);
    if (alGetError() != AL_NO_ERROR)
    {
        // The name is still 0 if generating it failed, and AL accepts the deletion of 0 as a
        // no-op.
        alDeleteBuffers(1, &name);
        return 0;
    }
    // Callers get an id and not the AL name, so a released buffer can live on until its last voice
    // lets go.
    const uint32_t id = m_NextId++;
    m_Buffers[id].name = name;
    return id;
}

uint32_t SoundDevice::CreateMonoBuffer(const float* samples, size_t frames, int channels, int frequency)
{
    if (m_Device == nullptr || samples == nullptr || frames == 0 || channels < 1 || frequency < 1 || frequency > 384000 ||
        frames > static_cast<size_t>(INT32_MAX / sizeof(float)))
        return 0;
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const float* frame = samples + i * static_cast<size_t>(channels);
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += frame[c];
        mono[i] = sum / static_cast<float>(channels);
    }
    ALuint name = 0;
    alGetError();
    alGenBuffers(1, &name);
    alBufferData(name, AL_FORMAT_MONO_FLOAT32, mono.data(), static_cast<ALsizei>(mono.size() * sizeof(float)), frequency);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &name);
        return 0;
    }
    const uint32_t id = m_NextId++;
    m_Buffers[id].name = name;
    return id;
}

// Gives up the caller's hold on a buffer. AL refuses to delete a buffer that a source still has,
// so while voices use it, it is only marked. DropBufferUser comes back here as each voice leaves:
// with two voices the count goes 2, 1, 0, and the deletion happens at 0.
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

// Takes back one use counted by SetVoiceBuffer. It may delete the buffer, so the source must have
// let go of it before. A voice without a buffer passes 0, which the lookup does not find.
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
    PinSource(source);
    const uint32_t id = m_NextId++;
    m_Voices[id].source = source;
    return id;
}

// The setup that voices and streams share. Being relative to the listener, a source at the origin
// is heard as if at the listener's place, and SetVoicePosition later counts from that same point.
void SoundDevice::PinSource(uint32_t source)
{
    // Played as 2D sound at the listener: its channels go to the output as they are.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    if (m_Resampler >= 0)
        alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, m_Resampler);
}

const SoundDevice::Voice* SoundDevice::FindVoice(uint32_t voice) const
{
    auto it = m_Voices.find(voice);
    return it != m_Voices.end() ? &it->second : nullptr;
}

// Frees the AL objects of a voice but leaves its map entry and its buffer's use count to the
// caller. DropQueue serves a voice that was never fed as well: it stops the source and detaches
// the buffer. The filters are deleted after the source that used them.
void SoundDevice::DeleteVoiceObjects(Voice& voice)
{
    DropQueue(voice.source, voice.queue);
    if (m_Efx)
    {
        alSourcei(voice.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        for (int send = 0; send < m_MaxSends; ++send)
            alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
    }
    alDeleteSources(1, &voice.source);
    if (voice.filter != 0)
        alDeleteFilters(1, &voice.filter);
    for (uint32_t& filter : voice.sendFilters)
        if (filter != 0)
            alDeleteFilters(1, &filter);
    voice = Voice{};
}

void SoundDevice::DeleteVoice(uint32_t voice)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return;
    // Read before DeleteVoiceObjects wipes the entry, and dropped after the source is gone,
    // because dropping may delete the buffer.
    const uint32_t buffer = it->second.buffer;
    DeleteVoiceObjects(it->second);
    m_Voices.erase(it);
    DropBufferUser(buffer);
}

// Puts a voice on a buffer, or on none for 0 or an unknown id. A fed voice loses its queue and
// becomes a buffer voice again. Nothing starts here; PlayVoice does that.
void SoundDevice::SetVoiceBuffer(uint32_t voice, uint32_t buffer)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return;
    auto found = m_Buffers.find(buffer);
    if (found == m_Buffers.end())
        buffer = 0;
    if (it->second.fed)
    {
        DropQueue(it->second.source, it->second.queue);
        it->second.fed = false;
    }
    // AL refuses a new buffer on a source that is playing or paused.
    alSourceStop(it->second.source);
    alSourcei(it->second.source, AL_BUFFER, buffer != 0 ? static_cast<ALint>(found->second.name) : 0);
    // Counted in before the previous buffer is dropped. Setting the same, already released buffer
    // again takes its count from 1 to 2 and back to 1; in the other order it would reach 0 and be
    // deleted under the voice.
    if (buffer != 0)
        ++found->second.users;
    const uint32_t previous = it->second.buffer;
    it->second.buffer = buffer;
    DropBufferUser(previous);
}

// AL refuses negative gains, so they become silence.
void SoundDevice::SetVoiceGain(uint32_t voice, float gain)
{
    auto it = m_Voices.find(voice);
    if (it != m_Voices.end())
        alSourcef(it->second.source, AL_GAIN, std::max(gain, 0.0f));
}

void SoundDevice::SetVoiceLoop(uint32_t voice, bool loop)
{
    auto it = m_Voices.find(voice);
    // A fed voice's queue is played once: whoever feeds it loops the sound.
    if (it != m_Voices.end() && !it->second.fed)
        alSourcei(it->second.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// Restarts a voice on a buffer from the given frame. A fed voice ignores the frame and starts or
// resumes its queue.
void SoundDevice::PlayVoice(uint32_t voice, int64_t frame)
{
    auto it = m_Voices.find(voice);
    if (it != m_Voices.end() && it->second.fed)
    {
        // Plays what is queued, and on as more is queued.
        Voice& entry = it->second;
        // Remembered even when the queue is empty, so that QueueSamples can start the source once
        // samples arrive.
        entry.queue.wanted = true;
        if (SourceState(entry.source) != AL_PLAYING && !entry.queue.queued.empty())
        {
            // A stopped source starts again at the head of its queue, so buffers already played
            // are taken out first or they would be heard twice.
            ReclaimQueue(entry.source, entry.queue);
            alSourcePlay(entry.source);
            entry.queue.freshBuffers = 0;
        }
        return;
    }
    if (it == m_Voices.end() || it->second.buffer == 0)
        return;
    const ALuint source = it->second.source;
    alSourceStop(source);
    alSourceRewind(source);
    ALint size = 0, bits = 0, channels = 0;
    const ALuint name = m_Buffers[it->second.buffer].name;
    alGetBufferi(name, AL_SIZE, &size);
    alGetBufferi(name, AL_BITS, &bits);
    alGetBufferi(name, AL_CHANNELS, &channels);
    // AL_SIZE is in bytes. A stereo float buffer of 8000 bytes holds 8000 / (32 / 8 * 2) = 1000
    // frames, so a request for frame 5000 starts at 999 and one for -3 at 0. AL would refuse an
    // offset past the end.
    const int64_t frames = bits > 0 && channels > 0 ? size / (bits / 8 * channels) : 0;
    const int64_t start = std::clamp<int64_t>(frame, 0, std::max<int64_t>(frames - 1, 0));
    alSourcePlay(source);
    alSourcei(source, AL_SAMPLE_OFFSET, static_cast<ALint>(start));
}

// A fed voice loses what is queued, while a voice on a buffer keeps it and can be played again.
void SoundDevice::StopVoice(uint32_t voice)
{
    auto it = m_Voices.find(voice);
    if (it != m_Voices.end() && it->second.fed)
        DropQueue(it->second.source, it->second.queue);
    else if (it != m_Voices.end())
        alSourceStop(it->second.source);
}

// A fed voice that has run dry reads as not playing, although it goes on when more is queued.
bool SoundDevice::IsVoicePlaying(uint32_t voice) const
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return false;
    const ALint state = SourceState(it->second.source);
    return state == AL_PLAYING;
}

int64_t SoundDevice::GetVoiceFrame(uint32_t voice) const
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return 0;
    ALint offset = 0;
    alGetSourcei(it->second.source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

// NaN is caught apart because std::clamp would pass it on. Zero and negative values land on 1/64,
// so pitch can slow a voice to a crawl but not halt it.
void SoundDevice::SetVoicePitch(uint32_t voice, float pitch)
{
    if (const Voice* entry = FindVoice(voice))
        alSourcef(entry->source, AL_PITCH, std::isnan(pitch) ? 1.0f : std::clamp(pitch, 1.0f / 64.0f, 16.0f));
}

void SoundDevice::SetVoicePaused(uint32_t voice, bool paused)
{
    const Voice* entry = FindVoice(voice);
    if (entry == nullptr)
        return;
    // A paused fed voice does not start on what is queued meanwhile.
    if (entry->fed)
        entry->queue.wanted = !paused;
    // Acts only on a source in the matching state. Unpausing a stopped voice must not call
    // alSourcePlay, which would play its buffer again from the start.
    const ALint state = SourceState(entry->source);
    if (paused && state == AL_PLAYING)
        alSourcePause(entry->source);
    else if (!paused && state == AL_PAUSED)
        alSourcePlay(entry->source);
}

bool SoundDevice::IsVoicePaused(uint32_t voice) const
{
    const Voice* entry = FindVoice(voice);
    return entry != nullptr && SourceState(entry->source) == AL_PAUSED;
}

// Direct channels bypass panning, so they are switched off for a placed voice. Back in 2D the
// position returns to the listener, so no old direction lingers. QueueVoice reads the flag too, to
// mix a placed voice's samples down to mono.
void SoundDevice::SetVoiceSpatial(uint32_t voice, bool spatial)
{
    auto it = m_Voices.find(voice);
    if (it != m_Voices.end())
    {
        Voice* entry = &it->second;
        entry->spatial = spatial;
        alSourcei(entry->source, AL_DIRECT_CHANNELS_SOFT, spatial ? AL_FALSE : AL_TRUE);
        if (!spatial)
            alSource3f(entry->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
}

// The coordinates are relative to the listener and give direction only: with the distance model
// off, (2, 0, 0) and (20, 0, 0) are equally loud. If one of them is NaN or infinite, the call is
// ignored and the last position stays.
void SoundDevice::SetVoicePosition(uint32_t voice, float x, float y, float z)
{
    if (const Voice* entry = FindVoice(voice))
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
            alSource3f(entry->source, AL_POSITION, x, y, z);
}

// Filters the direct path of a voice; its sends have filters of their own. Removing the filter
// succeeds even without EFX, as none can be attached then. An unknown type returns before the
// attachment, so the source keeps the settings it has.
int SoundDevice::SetVoiceFilter(uint32_t voice, const VoiceFilter& filter)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return kSoundInvalidHandle;
    if (!m_Efx)
        return filter.type == VoiceFilter::kNone ? kSoundOK : kSoundUnsupported;
    Voice& entry = it->second;
    if (filter.type == VoiceFilter::kNone)
    {
        alSourcei(entry.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        return kSoundOK;
    }
    alGetError();
    // Made on first use and kept until the voice is deleted, so later calls only change its
    // settings.
    if (entry.filter == 0)
        alGenFilters(1, &entry.filter);
    // NaN becomes 1, which lets the sound through unchanged.
    const auto unit = [](float value) { return std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f); };
    switch (filter.type)
    {
    case VoiceFilter::kLowPass:
        alFilteri(entry.filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alFilterf(entry.filter, AL_LOWPASS_GAIN, unit(filter.gain));
        alFilterf(entry.filter, AL_LOWPASS_GAINHF, unit(filter.gainHF));
        break;
    case VoiceFilter::kHighPass:
        alFilteri(entry.filter, AL_FILTER_TYPE, AL_FILTER_HIGHPASS);
        alFilterf(entry.filter, AL_HIGHPASS_GAIN, unit(filter.gain));
        alFilterf(entry.filter, AL_HIGHPASS_GAINLF, unit(filter.gainLF));
        break;
    case VoiceFilter::kBandPass:
        alFilteri(entry.filter, AL_FILTER_TYPE, AL_FILTER_BANDPASS);
        alFilterf(entry.filter, AL_BANDPASS_GAIN, unit(filter.gain));
        alFilterf(entry.filter, AL_BANDPASS_GAINLF, unit(filter.gainLF));
        alFilterf(entry.filter, AL_BANDPASS_GAINHF, unit(filter.gainHF));
        break;
    default:
        return kSoundInvalidParam;
    }
    // The filter's settings are copied into the source when it is attached.
    alSourcei(entry.source, AL_DIRECT_FILTER, static_cast<ALint>(entry.filter));
    return alGetError() == AL_NO_ERROR ? kSoundOK : kSoundInvalidParam;
}

// Routes a voice into an effect slot through one of its numbered sends. Slot 0 ends the send and
// succeeds; an unknown slot ends it too, but returns an error.
int SoundDevice::SetVoiceSend(uint32_t voice, int send, uint32_t slot, float gain)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return kSoundInvalidHandle;
    if (!m_Efx)
        return slot == 0 ? kSoundOK : kSoundUnsupported;
    if (send < 0 || send >= m_MaxSends)
        return kSoundInvalidParam;
    auto found = m_Slots.find(slot);
    Voice& entry = it->second;
    if (found == m_Slots.end())
    {
        alSource3i(entry.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
        entry.sendSlots[send] = 0;
        return slot == 0 ? kSoundOK : kSoundInvalidHandle;
    }
    alGetError();
    uint32_t& filter = entry.sendFilters[send];
    if (filter == 0)
        alGenFilters(1, &filter);
    // A low-pass whose high-frequency gain is 1 cuts nothing, so it works as a plain volume for
    // the send: 0.25 passes the whole spectrum at a quarter. NaN gives silence here, unlike in
    // SetVoiceFilter.
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(filter, AL_LOWPASS_GAIN, std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f));
    alFilterf(filter, AL_LOWPASS_GAINHF, 1.0f);
    alSource3i(entry.source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(found->second.slot), send, static_cast<ALint>(filter));
    // Noted so that DeleteEffectSlot can find the sends it has to end.
    entry.sendSlots[send] = slot;
    return alGetError() == AL_NO_ERROR ? kSoundOK : kSoundInvalidParam;
}

// Makes an AL slot and its effect as a pair that is later deleted together. A type other than
// echo, chorus or distortion gets the EAX reverb. Without EFX the result is 0.
uint32_t SoundDevice::CreateEffectSlot(EffectType type)
{
    if (m_Device == nullptr || !m_Efx)
        return 0;
    alGetError();
    Slot slot;
    slot.type = type;
    alGenAuxiliaryEffectSlots(1, &slot.slot);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alGenEffects(1, &slot.effect);
    ALint alType = AL_EFFECT_EAXREVERB;
    if (type == EffectType::kEcho)
        alType = AL_EFFECT_ECHO;
    else if (type == EffectType::kChorus)
        alType = AL_EFFECT_CHORUS;
    else if (type == EffectType::kDistortion)
        alType = AL_EFFECT_DISTORTION;
    alEffecti(slot.effect, AL_EFFECT_TYPE, alType);
    alAuxiliaryEffectSloti(slot.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(slot.effect));
    // One check covers making the effect, giving it its type, which a kit may lack, and attaching
    // it. The slot already exists by then, so both are freed.
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteAuxiliaryEffectSlots(1, &slot.slot);
        alDeleteEffects(1, &slot.effect);
        return 0;
    }
    const uint32_t id = m_NextId++;
    m_Slots[id] = slot;
    return id;
}

void SoundDevice::DeleteEffectSlot(uint32_t slot)
{
    auto it = m_Slots.find(slot);
    if (it == m_Slots.end())
        return;
    // Sends to the slot end first: the kit refuses to delete a slot in use.
    for (auto& [id, voice] : m_Voices)
        for (int send = 0; send < m_MaxSends; ++send)
            if (voice.sendSlots[send] == slot)
            {
                alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
                voice.sendSlots[send] = 0;
            }
    alAuxiliaryEffectSloti(it->second.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    alDeleteAuxiliaryEffectSlots(1, &it->second.slot);
    alDeleteEffects(1, &it->second.effect);
    m_Slots.erase(it);
}

// Sets one value of an echo, chorus or distortion slot; a reverb has no rows below and is set
// through SetEffectReverb. A value outside AL's range is refused and not clamped, and the slot
// goes on with its old settings, as the effect is not handed to it again.
int SoundDevice::SetEffectParameter(uint32_t slot, EffectParameter parameter, float value)
{
    auto it = m_Slots.find(slot);
    if (it == m_Slots.end())
        return kSoundInvalidHandle;
    struct Mapping
    {
        EffectType type;
        ALenum name;
    };
    // Indexed by the number of the EffectParameter, so rows and enumerators must keep the same
    // order, and a new parameter needs its row at the same place. The type in each row guards
    // against a mismatch: number 5 is AL_CHORUS_RATE, so an echo slot refuses it.
    static constexpr Mapping kMappings[] = {
        {EffectType::kEcho, AL_ECHO_DELAY},           {EffectType::kEcho, AL_ECHO_LRDELAY},
        {EffectType::kEcho, AL_ECHO_DAMPING},         {EffectType::kEcho, AL_ECHO_FEEDBACK},
        {EffectType::kEcho, AL_ECHO_SPREAD},          {EffectType::kChorus, AL_CHORUS_RATE},
        {EffectType::kChorus, AL_CHORUS_DEPTH},       {EffectType::kChorus, AL_CHORUS_FEEDBACK},
        {EffectType::kChorus, AL_CHORUS_DELAY},       {EffectType::kDistortion, AL_DISTORTION_EDGE},
        {EffectType::kDistortion, AL_DISTORTION_GAIN}, {EffectType::kDistortion, AL_DISTORTION_LOWPASS_CUTOFF},
        {EffectType::kDistortion, AL_DISTORTION_EQCENTER}, {EffectType::kDistortion, AL_DISTORTION_EQBANDWIDTH},
    };
    const size_t index = static_cast<size_t>(parameter);
    if (!std::isfinite(value) || index >= std::size(kMappings) || kMappings[index].type != it->second.type)
        return kSoundInvalidParam;
    alGetError();
    alEffectf(it->second.effect, kMappings[index].name, value);
    if (alGetError() != AL_NO_ERROR)
        return kSoundInvalidParam;
    // A slot holds a copy of its effect's settings: it takes them again.
    alAuxiliaryEffectSloti(it->second.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(it->second.effect));
    return alGetError() == AL_NO_ERROR ? kSoundOK : kSoundInvalidParam;
}

// Writes the full set of values to the effect and lets the slot copy them once at the end, so no
// half-changed reverb is heard. A slot of another type counts as an invalid handle.
int SoundDevice::SetEffectReverb(uint32_t slot, const ReverbSettings& r)
{
    auto it = m_Slots.find(slot);
    if (it == m_Slots.end() || it->second.type != EffectType::kReverb)
        return kSoundInvalidHandle;
    const ALuint effect = it->second.effect;
    alGetError();
    // Each value is brought into the kit's range so that one out of range does not drop the rest.
    const auto set = [effect](ALenum parameter, float value, float low, float high) {
        // NaN falls to the low bound, as std::clamp would pass it on. A decay time of 30 becomes
        // 20, and NaN becomes 0.1.
        alEffectf(effect, parameter, std::isnan(value) ? low : std::clamp(value, low, high));
    };
    set(AL_EAXREVERB_DENSITY, r.density, 0.0f, 1.0f);
    set(AL_EAXREVERB_DIFFUSION, r.diffusion, 0.0f, 1.0f);
    set(AL_EAXREVERB_GAIN, r.gain, 0.0f, 1.0f);
    set(AL_EAXREVERB_GAINHF, r.gainHF, 0.0f, 1.0f);
    set(AL_EAXREVERB_GAINLF, r.gainLF, 0.0f, 1.0f);
    set(AL_EAXREVERB_DECAY_TIME, r.decayTime, 0.1f, 20.0f);
    set(AL_EAXREVERB_DECAY_HFRATIO, r.decayHFRatio, 0.1f, 2.0f);
    set(AL_EAXREVERB_DECAY_LFRATIO, r.decayLFRatio, 0.1f, 2.0f);
    set(AL_EAXREVERB_REFLECTIONS_GAIN, r.reflectionsGain, 0.0f, 3.16f);
    set(AL_EAXREVERB_REFLECTIONS_DELAY, r.reflectionsDelay, 0.0f, 0.3f);
    set(AL_EAXREVERB_LATE_REVERB_GAIN, r.lateReverbGain, 0.0f, 10.0f);
    set(AL_EAXREVERB_LATE_REVERB_DELAY, r.lateReverbDelay, 0.0f, 0.1f);
    set(AL_EAXREVERB_ECHO_TIME, r.echoTime, 0.075f, 0.25f);
    set(AL_EAXREVERB_ECHO_DEPTH, r.echoDepth, 0.0f, 1.0f);
    set(AL_EAXREVERB_MODULATION_TIME, r.modulationTime, 0.04f, 4.0f);
    set(AL_EAXREVERB_MODULATION_DEPTH, r.modulationDepth, 0.0f, 1.0f);
    set(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.airAbsorptionGainHF, 0.892f, 1.0f);
    set(AL_EAXREVERB_HFREFERENCE, r.hfReference, 1000.0f, 20000.0f);
    set(AL_EAXREVERB_LFREFERENCE, r.lfReference, 20.0f, 1000.0f);
    set(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.roomRolloffFactor, 0.0f, 10.0f);
    alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, r.decayHFLimit ? AL_TRUE : AL_FALSE);
    alAuxiliaryEffectSloti(it->second.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
    return alGetError() == AL_NO_ERROR ? kSoundOK : kSoundInvalidParam;
}

// The gain belongs to the slot and not to its effect, so the effect need not be attached again.
void SoundDevice::SetEffectSlotGain(uint32_t slot, float gain)
{
    auto it = m_Slots.find(slot);
    if (it != m_Slots.end())
        alAuxiliaryEffectSlotf(it->second.slot, AL_EFFECTSLOT_GAIN, std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f));
}

// Fills settings from the EFX presets for 0 to 26, ready to pass to SetEffectReverb. Other indices
// return false and leave settings as they were. The presets' pan vectors are not copied.
bool GetReverbPreset(int index, ReverbSettings& settings)
{
    // Holds 27 rows for 0 to 26, so the bound below has to move with the table. Row 0 only keeps
    // the place of "off": it starts as the generic preset and is silenced at the end. Row 1 is the
    // generic preset as it is.
    static const EFXEAXREVERBPROPERTIES kPresets[] = {
        EFX_REVERB_PRESET_GENERIC,
        EFX_REVERB_PRESET_GENERIC,
        EFX_REVERB_PRESET_PADDEDCELL,
        EFX_REVERB_PRESET_ROOM,
        EFX_REVERB_PRESET_BATHROOM,
        EFX_REVERB_PRESET_LIVINGROOM,
        EFX_REVERB_PRESET_STONEROOM,
        EFX_REVERB_PRESET_AUDITORIUM,
        EFX_REVERB_PRESET_CONCERTHALL,
        EFX_REVERB_PRESET_CAVE,
        EFX_REVERB_PRESET_ARENA,
        EFX_REVERB_PRESET_HANGAR,
        EFX_REVERB_PRESET_CARPETEDHALLWAY,
        EFX_REVERB_PRESET_HALLWAY,
        EFX_REVERB_PRESET_STONECORRIDOR,
        EFX_REVERB_PRESET_ALLEY,
        EFX_REVERB_PRESET_FOREST,
        EFX_REVERB_PRESET_CITY,
        EFX_REVERB_PRESET_MOUNTAINS,
        EFX_REVERB_PRESET_QUARRY,
        EFX_REVERB_PRESET_PLAIN,
        EFX_REVERB_PRESET_PARKINGLOT,
        EFX_REVERB_PRESET_SEWERPIPE,
        EFX_REVERB_PRESET_UNDERWATER,
        EFX_REVERB_PRESET_DRUGGED,
        EFX_REVERB_PRESET_DIZZY,
        EFX_REVERB_PRESET_PSYCHOTIC,
    };
    if (index < 0 || index > 26)
        return false;
    const EFXEAXREVERBPROPERTIES& p = kPresets[index];
    settings.density = p.flDensity;
    settings.diffusion = p.flDiffusion;
    settings.gain = p.flGain;
    settings.gainHF = p.flGainHF;
    settings.gainLF = p.flGainLF;
    settings.decayTime = p.flDecayTime;
    settings.decayHFRatio = p.flDecayHFRatio;
    settings.decayLFRatio = p.flDecayLFRatio;
    settings.reflectionsGain = p.flReflectionsGain;
    settings.reflectionsDelay = p.flReflectionsDelay;
    settings.lateReverbGain = p.flLateReverbGain;
    settings.lateReverbDelay = p.flLateReverbDelay;
    settings.echoTime = p.flEchoTime;
    settings.echoDepth = p.flEchoDepth;
    settings.modulationTime = p.flModulationTime;
    settings.modulationDepth = p.flModulationDepth;
    settings.airAbsorptionGainHF = p.flAirAbsorptionGainHF;
    settings.hfReference = p.flHFReference;
    settings.lfReference = p.flLFReference;
    settings.roomRolloffFactor = p.flRoomRolloffFactor;
    settings.decayHFLimit = p.iDecayHFLimit != 0;
    if (index == 0)
    {
        // Off: the room silenced, no diffusion or density.
        settings.gain = 0.0f;
        settings.gainHF = 0.0f;
        settings.diffusion = 0.0f;
        settings.density = 0.0f;
    }
    return true;
}

// The texts are literals, so the caller frees nothing.
const char* SoundResultString(int code)
{
    switch (code)
    {
    case kSoundOK: return "No errors.";
    case kSoundBadCommand: return "Tried to call a function on a data type that does not allow this type of functionality.";
    case kSoundNoDriver: return "No sound output driver could be found.";
    case kSoundSeekFailed: return "Couldn't perform seek operation.";
    case kSoundFileEOF: return "End of file unexpectedly reached while trying to read essential data (truncated data?).";
    case kSoundBadFormat: return "Unsupported file or audio format.";
    case kSoundOutputInit: return "Error initializing output device.";
    case kSoundInvalidHandle: return "An invalid object handle was used.";
    case kSoundInvalidParam: return "An invalid parameter was passed to this function.";
    case kSoundMemory: return "Not enough memory or resources.";
    case kSoundNotReady: return "Operation could not be performed because specified sound is not ready.";
    case kSoundUnsupported: return "The sound kit lacks what this operation needs.";
    default: break;
    }
    // Codes outside the range are unknown; one within it that has no text above gets the general
    // message.
    if (code < 0 || code > kSoundLastCode)
        return "Unknown error.";
    return "The sound kit reported an error.";
}

// Pulls the next frames from the loopback device. Its mixing advances only through these calls, so
// voices and streams stand still in between. The caller provides room for frames * kChannels
// floats, which stay untouched if no loopback device is open.
void SoundDevice::Render(float* out, size_t frames)
{
    if (m_Device == nullptr || !m_Loopback || frames == 0)
        return;
    // The kit renders at most INT32_MAX frames a call; a frame's worth is far below.
    while (frames > 0)
    {
        // 3000000 frames, for example, go as 1048576, 1048576 and 902848.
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
    PinSource(source);
    const uint32_t id = m_NextId++;
    m_Streams[id].source = source;
    return id;
}

// Stops and detaches before deleting, since AL keeps a queued buffer from being deleted. The map
// entry is left for the caller to remove.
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

// Takes played buffers off the queue, deletes them and adds their frames to playedFrames. AL hands
// buffers back in the order they were queued, so the front entry is the one returned. The const
// getters call this too, so asking for a position can free buffers.
void SoundDevice::ReclaimQueue(uint32_t source, Queue& queue) const
{
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    const ALint state = SourceState(source);
    // A stopped source reports its whole queue as processed, even buffers added after it stopped.
    // freshBuffers counts those: with one queued since the stop, processed reads 1, and 1 - 1 = 0
    // keeps it for the next play.
    if (state == AL_STOPPED)
        processed -= queue.freshBuffers;
    while (processed-- > 0 && !queue.queued.empty())
    {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        queue.playedFrames += queue.queued.front().second;
        queue.queued.pop_front();
        alDeleteBuffers(1, &name);
    }
}

// The shared way in for streams and fed voices: clears out played buffers, converts the samples to
// stereo or mono floats, queues them as one new buffer, and starts a wanted source that is not
// running. More than two channels are refused, unlike in CreateBuffer.
bool SoundDevice::QueueSamples(uint32_t source, Queue& queue, const float* samples, size_t frames, int channels, int frequency, bool mono)
{
    if (samples == nullptr || frames == 0 || channels < 1 || channels > 2 || frequency < 1 || frequency > 384000 ||
        frames > static_cast<size_t>(INT32_MAX / (2 * sizeof(float))))
        return false;
    ReclaimQueue(source, queue);
    const int outChannels = mono ? 1 : 2;
    std::vector<float> converted(frames * outChannels);
    for (size_t i = 0; i < frames; ++i)
    {
        // With one channel, first and last are the same sample, so mono input is doubled for
        // stereo and averages to itself for mono. Stereo input of 0.8 and 0.2 mixes to 0.5.
        const float first = samples[i * channels];
        const float last = samples[i * channels + channels - 1];
        if (mono)
            converted[i] = (first + last) * 0.5f;
        else
        {
            converted[i * 2] = first;
            converted[i * 2 + 1] = last;
        }
    }
    ALuint name = 0;
    alGetError();
    alGenBuffers(1, &name);
    alBufferData(name, mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, converted.data(),
                 static_cast<ALsizei>(converted.size() * sizeof(float)), frequency);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &name);
        return false;
    }
    // Read before the buffer goes in, to tell whether it joins a stopped source and has to be
    // counted as fresh. A source that has never played reports nothing as processed and needs no
    // count.
    const ALint state = SourceState(source);
    alSourceQueueBuffers(source, 1, &name);
    queue.queued.emplace_back(name, static_cast<int64_t>(frames));
    if (state == AL_STOPPED)
        ++queue.freshBuffers;
    // The play calls set wanted, and pausing or stopping clears it, so samples queued ahead of
    // time wait. A source that has never played starts here too, which lets PlayStream come before
    // the first samples.
    if (queue.wanted && state != AL_PLAYING && state != AL_PAUSED)
    {
        // Ran dry (what it had played was reclaimed above): it starts on the new buffers.
        alSourcePlay(source);
        queue.freshBuffers = 0;
    }
    return true;
}

// Empties a queue and sets its frame count back to 0. The source is stopped first because AL
// refuses to detach buffers while it plays, and the buffers are deleted only once detached. With
// wanted cleared, later samples wait for a new play call.
void SoundDevice::DropQueue(uint32_t source, Queue& queue)
{
    queue.wanted = false;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0); // unqueues every buffer of a stopped source
    for (const auto& [name, frames] : queue.queued)
        alDeleteBuffers(1, &name);
    queue.queued.clear();
    queue.playedFrames = 0;
    queue.freshBuffers = 0;
}

// Frames still to be heard. AL counts the offset from the start of the queue, so it comes off the
// sum: 1000 and 500 frames queued with 200 played leave 1300. A stopped source has no offset, and
// its fresh buffers count in full.
int64_t SoundDevice::QueuedFrames(uint32_t source, Queue& queue) const
{
    ReclaimQueue(source, queue);
    int64_t frames = 0;
    for (const auto& item : queue.queued)
        frames += item.second;
    ALint offset = 0;
    const ALint state = SourceState(source);
    if (state == AL_PLAYING || state == AL_PAUSED)
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return frames - offset;
}

bool SoundDevice::QueueStream(uint32_t stream, const float* samples, size_t frames, int channels, int frequency)
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return false;
    return QueueSamples(it->second.source, it->second, samples, frames, channels, frequency, false);
}

// The first call turns a voice on a buffer into a fed one, which it stays until SetVoiceBuffer.
// PlayVoice has to follow that first call, since before it there is no queue for it to mark as
// wanted.
bool SoundDevice::QueueVoice(uint32_t voice, const float* samples, size_t frames, int channels, int frequency)
{
    auto it = m_Voices.find(voice);
    if (it == m_Voices.end())
        return false;
    Voice& entry = it->second;
    if (!entry.fed)
    {
        // From a buffer to a queue: the voice lets its buffer go first.
        SetVoiceBuffer(voice, 0);
        // A looping source never reports its buffers as processed, so none could be reclaimed.
        // SetVoiceBuffer does not turn looping on again.
        alSourcei(entry.source, AL_LOOPING, AL_FALSE);
        entry.fed = true;
    }
    return QueueSamples(entry.source, entry.queue, samples, frames, channels, frequency, entry.spatial);
}

int64_t SoundDevice::GetVoiceQueuedFrames(uint32_t voice) const
{
    const Voice* entry = FindVoice(voice);
    return entry != nullptr && entry->fed ? QueuedFrames(entry->source, entry->queue) : 0;
}

// Marks the stream as wanted first, so an empty one starts with its next samples. Otherwise it
// starts or resumes at once, after played buffers are taken out so that they do not repeat.
void SoundDevice::PlayStream(uint32_t stream)
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return;
    it->second.wanted = true;
    const ALint state = SourceState(it->second.source);
    if (state != AL_PLAYING && !it->second.queued.empty())
    {
        ReclaimQueue(it->second.source, it->second);
        alSourcePlay(it->second.source);
        it->second.freshBuffers = 0;
    }
}

// Clears wanted even if the source is not playing, as a stream that has run dry would otherwise
// start on the next samples. Queue and position are kept.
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
    if (it != m_Streams.end())
        DropQueue(it->second.source, it->second);
}

bool SoundDevice::IsStreamPlaying(uint32_t stream) const
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return false;
    const ALint state = SourceState(it->second.source);
    return state == AL_PLAYING;
}

// Frames played since the stream was made or last stopped: those of reclaimed buffers plus the
// offset into what is still queued. With 1000 reclaimed and 200 into the next buffer the result is
// 1200. A stream that has run dry keeps its total and does not fall back to 0.
int64_t SoundDevice::GetStreamFrame(uint32_t stream) const
{
    auto it = m_Streams.find(stream);
    if (it == m_Streams.end())
        return 0;
    Stream& entry = it->second;
    ReclaimQueue(entry.source, entry);
    const ALint state = SourceState(entry.source);
    ALint offset = 0;
    if (state == AL_PLAYING || state == AL_PAUSED)
        alGetSourcei(entry.source, AL_SAMPLE_OFFSET, &offset);
    return entry.playedFrames + offset;
}

int64_t SoundDevice::GetStreamQueuedFrames(uint32_t stream) const
{
    auto it = m_Streams.find(stream);
    return it != m_Streams.end() ? QueuedFrames(it->second.source, it->second) : 0;
}
