#pragma once
// SoundDevice: the engine's output of sound over OpenAL Soft. It holds sample buffers (clips' PCM
// data) and voices (one AL source each; the engine gives one to each playing source) and mixes
// them into 44100 Hz stereo.
//
// Two kinds of device:
// - the loopback device (ALC_SOFT_loopback): nothing plays by itself; Render mixes exactly the
//   number of frames asked, as 32-bit floats, so a run renders the same samples every time. Voices
//   started between two Render calls start at the first frame of the next one.
// - the default device: the system's output, which mixes on its own clock; Render does nothing.
//
// Buffers hold 2D stereo sound played on the output channels as they are (direct channels, no
// panning or HRTF): a mono buffer is stored as two equal channels, a buffer of more channels keeps
// its first two. A voice's gain scales its samples, a looping voice starts its buffer again at the
// end. Ids are never 0; 0 names nothing, and every call on an unknown id does nothing (queries
// answer 0 / false).
//
// Beyond plain playback (the engine's effects and 3D sound):
// - a voice has a pitch (AL_PITCH, 1/64..16; the engine handles 0 and negative pitch itself), a
//   pause that keeps its place, and may be spatial: direct channels off, placed relative to the
//   listener, with the distance gain left to the engine (AL_NONE distance model);
// - a voice's direct path may go through one EFX filter (low-pass, high-pass or band-pass);
// - effect slots hold one EFX effect each (EAX reverb, echo, chorus, distortion); a voice sends
//   to up to GetMaxSends() slots in parallel, each send with its own gain.
// - a voice may be fed rather than given a buffer (QueueVoice): the engine hands it blocks of
//   samples it made itself (a script's sample filter over the clip), which it plays in order with
//   all of the above; a spatial voice takes them as mono (the channels averaged).
// Every AL failure answers a result code (SoundResult) whose text SoundResultString gives.
//
// The loopback device is pinned so that runs repeat: no HRTF, no limiter, the linear resampler.
//
// One thread at a time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

// Result codes of the sound layer; 0 is success.
enum SoundResult
{
    kSoundOK = 0,
    kSoundBadCommand = 1,
    kSoundNoDriver = 14,
    kSoundSeekFailed = 20,
    kSoundFileEOF = 22,
    kSoundBadFormat = 25,
    kSoundOutputInit = 30,
    kSoundInvalidHandle = 36,
    kSoundInvalidParam = 37,
    kSoundMemory = 43,
    kSoundNotReady = 54,
    kSoundUnsupported = 70,
    kSoundLastCode = 95,
};
// The text of a result code; codes above 95 (and below 0) read "Unknown error.".
const char* SoundResultString(int code);

// The direct-path filter of a voice (EFX: gains are linear, the high band of a low-pass and the
// low band of a high-pass are set at the kit's reference frequencies, 5 kHz and 250 Hz).
struct VoiceFilter
{
    enum Type
    {
        kNone,
        kLowPass,
        kHighPass,
        kBandPass,
    };
    Type type = kNone;
    float gain = 1.0f;
    float gainHF = 1.0f; // low-pass and band-pass
    float gainLF = 1.0f; // high-pass and band-pass
};

enum class EffectType
{
    kReverb, // EAX reverb
    kEcho,
    kChorus,
    kDistortion,
};

// The settings of the echo, chorus and distortion effects (EFX units: seconds, linear gains, Hz).
enum class EffectParameter
{
    kEchoDelay,       // 0..0.207
    kEchoLRDelay,     // 0..0.404
    kEchoDamping,     // 0..0.99
    kEchoFeedback,    // 0..1
    kEchoSpread,      // -1..1
    kChorusRate,      // 0..10 Hz
    kChorusDepth,     // 0..1
    kChorusFeedback,  // -1..1
    kChorusDelay,     // 0..0.016
    kDistortionEdge,  // 0..1
    kDistortionGain,  // 0.01..1
    kDistortionLowpassCutoff, // 80..24000
    kDistortionEQCenter,      // 80..24000
    kDistortionEQBandwidth,   // 80..24000
};

// An EAX reverb's settings, as the EFX EAX-reverb effect takes them (gains linear, times in seconds).
struct ReverbSettings
{
    float density = 1.0f, diffusion = 1.0f, gain = 0.32f, gainHF = 0.89f, gainLF = 1.0f;
    float decayTime = 1.49f, decayHFRatio = 0.83f, decayLFRatio = 1.0f;
    float reflectionsGain = 0.05f, reflectionsDelay = 0.007f;
    float lateReverbGain = 1.26f, lateReverbDelay = 0.011f;
    float echoTime = 0.25f, echoDepth = 0.0f, modulationTime = 0.25f, modulationDepth = 0.0f;
    float airAbsorptionGainHF = 0.994f, hfReference = 5000.0f, lfReference = 250.0f, roomRolloffFactor = 0.0f;
    bool decayHFLimit = true;
};

// The kit's environment presets by index: 0 Off (the generic reverb silenced), 1 Generic,
// PaddedCell, Room, Bathroom, LivingRoom, StoneRoom, Auditorium, ConcertHall, Cave, Arena, Hangar,
// CarpetedHallway, Hallway, StoneCorridor, Alley, Forest, City, Mountains, Quarry, Plain,
// ParkingLot, SewerPipe, Underwater, Drugged, Dizzy, 26 Psychotic. False outside 0-26.
bool GetReverbPreset(int index, ReverbSettings& settings);

class SoundDevice
{
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    SoundDevice() = default;
    ~SoundDevice() { Close(); }
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Opens the loopback device (true) or the default one; false with the reason when the kit
    // cannot (no loopback extension, no output device). A device already open is closed first.
    bool OpenLoopback(std::string& error);
    bool OpenDefault(std::string& error);
    // Deletes every voice and buffer and closes the device.
    void Close();
    bool IsOpen() const { return m_Device != nullptr; }
    bool IsLoopback() const { return m_Loopback; }

    // A buffer of frames x channels interleaved floats (channels 1 or more) at the frequency
    // (1-384000 Hz); 0 for no frames or an unusable format.
    uint32_t CreateBuffer(const float* samples, size_t frames, int channels, int frequency);
    // A mono buffer (the channels averaged), for spatial voices: the kit pans mono sound only.
    uint32_t CreateMonoBuffer(const float* samples, size_t frames, int channels, int frequency);
    // The buffer goes once no voice holds it any more.
    void ReleaseBuffer(uint32_t buffer);

    uint32_t CreateVoice();
    void DeleteVoice(uint32_t voice);
    // Stops the voice and gives it the buffer (0: none).
    void SetVoiceBuffer(uint32_t voice, uint32_t buffer);
    void SetVoiceGain(uint32_t voice, float gain);
    void SetVoiceLoop(uint32_t voice, bool loop);
    // Starts the voice from the frame of its buffer (clamped into the buffer).
    void PlayVoice(uint32_t voice, int64_t frame);
    void StopVoice(uint32_t voice);
    bool IsVoicePlaying(uint32_t voice) const;
    // The frame of its buffer the voice plays next (0 when stopped).
    int64_t GetVoiceFrame(uint32_t voice) const;

    // Fed voices: the samples (frames x channels interleaved floats, 1 or 2 channels) go after
    // those queued before; the voice gives up its buffer and becomes a fed one (PlayVoice then
    // plays what is queued, and on as more comes; StopVoice drops what is queued). False for an
    // unknown voice or unusable samples.
    bool QueueVoice(uint32_t voice, const float* samples, size_t frames, int channels, int frequency);
    // Frames queued on a fed voice and not played yet (0 for other voices).
    int64_t GetVoiceQueuedFrames(uint32_t voice) const;

    // Pitch: clamped to 1/64..16 (not a number: 1).
    void SetVoicePitch(uint32_t voice, float pitch);
    // Pauses (keeping its place) or resumes a playing voice.
    void SetVoicePaused(uint32_t voice, bool paused);
    bool IsVoicePaused(uint32_t voice) const;
    // Spatial voices are panned by where they are relative to the listener (x right, y up, z
    // behind, metres); a plain voice plays its channels as they are.
    void SetVoiceSpatial(uint32_t voice, bool spatial);
    void SetVoicePosition(uint32_t voice, float x, float y, float z);
    // kInvalidParam for an unknown filter type; kUnsupported without EFX.
    int SetVoiceFilter(uint32_t voice, const VoiceFilter& filter);
    // Sends the voice's sound (after a gain, 0..1) to the effect slot on send index 0..GetMaxSends()-1;
    // slot 0 ends the send.
    int SetVoiceSend(uint32_t voice, int send, uint32_t slot, float gain);

    // Effect slots: 0 when EFX is missing or the kit refuses.
    bool HasEffects() const { return m_Efx; }
    int GetMaxSends() const { return m_MaxSends; }
    uint32_t CreateEffectSlot(EffectType type);
    void DeleteEffectSlot(uint32_t slot);
    // A setting of the slot's effect: kInvalidParam when the value is out of its range or the
    // setting is not the effect's.
    int SetEffectParameter(uint32_t slot, EffectParameter parameter, float value);
    int SetEffectReverb(uint32_t slot, const ReverbSettings& settings);
    // The slot's output gain (0..1); 0 silences its effect.
    void SetEffectSlotGain(uint32_t slot, float gain);
    int GetEffectSlotCount() const { return static_cast<int>(m_Slots.size()); }

    // Streams: a voice fed by a queue of buffers (a song decoded as it plays). Queued samples are
    // frames x channels interleaved floats (1 or 2 channels) at the frequency; buffers the voice
    // has played are reclaimed on the next call. A playing stream that ran dry stays wanted and
    // plays on as soon as more is queued. The stream's frame counts every frame played since it
    // was made or last stopped, so a song's time is its stream's frame over its rate.
    uint32_t CreateStream();
    void DeleteStream(uint32_t stream);
    bool QueueStream(uint32_t stream, const float* samples, size_t frames, int channels, int frequency);
    void PlayStream(uint32_t stream);
    void PauseStream(uint32_t stream);
    // Stops and drops everything queued; the frame count starts again at 0.
    void StopStream(uint32_t stream);
    bool IsStreamPlaying(uint32_t stream) const;
    int64_t GetStreamFrame(uint32_t stream) const;
    // Frames queued and not played yet.
    int64_t GetStreamQueuedFrames(uint32_t stream) const;
    int GetStreamCount() const { return static_cast<int>(m_Streams.size()); }

    // Loopback only: mixes the next frames into out (frames x 2 floats, interleaved); the default
    // device leaves out as it is.
    void Render(float* out, size_t frames);

    // Whether the id names a live voice / buffer of this device (ids of a closed device name none).
    bool HasVoice(uint32_t voice) const { return m_Voices.count(voice) != 0; }
    bool HasBuffer(uint32_t buffer) const { return m_Buffers.count(buffer) != 0; }

    int GetVoiceCount() const { return static_cast<int>(m_Voices.size()); }
    int GetBufferCount() const { return static_cast<int>(m_Buffers.size()); }

private:
    struct Buffer
    {
        uint32_t name = 0; // the AL buffer
        int users = 0;     // voices that hold it
        bool released = false;
    };
    bool FinishOpen(std::string& error);
    void DropBufferUser(uint32_t buffer);
    struct Queue
    {
        std::deque<std::pair<uint32_t, int64_t>> queued; // AL buffer, frames
        int64_t playedFrames = 0; // frames of the buffers reclaimed
        bool wanted = false;      // played and not paused or stopped
        int freshBuffers = 0;     // queued while the source stood stopped: not played yet, though
                                  // the kit counts every buffer of a stopped source as processed
    };
    struct Stream : Queue
    {
        uint32_t source = 0;
    };
    void ReclaimQueue(uint32_t source, Queue& queue) const;
    bool QueueSamples(uint32_t source, Queue& queue, const float* samples, size_t frames, int channels, int frequency, bool mono);
    void DropQueue(uint32_t source, Queue& queue);
    int64_t QueuedFrames(uint32_t source, Queue& queue) const;
    void DeleteStreamSource(Stream& stream);
    mutable std::map<uint32_t, Stream> m_Streams;

    struct Voice
    {
        uint32_t source = 0; // the AL source
        uint32_t buffer = 0; // our buffer id
        uint32_t filter = 0; // the AL filter of its direct path
        uint32_t sendFilters[4] = {};
        uint32_t sendSlots[4] = {}; // our slot ids
        bool spatial = false;
        bool fed = false; // plays the queue below rather than a buffer
        mutable Queue queue;
    };
    struct Slot
    {
        uint32_t slot = 0;   // the AL auxiliary effect slot
        uint32_t effect = 0; // the AL effect
        EffectType type = EffectType::kReverb;
    };
    const Voice* FindVoice(uint32_t voice) const;
    void DeleteVoiceObjects(Voice& voice);
    void PinSource(uint32_t source);
    std::map<uint32_t, Slot> m_Slots;
    bool m_Efx = false;
    int m_MaxSends = 0;
    int m_Resampler = -1; // the linear resampler's index, -1 when the kit cannot choose

    void* m_Device = nullptr;  // ALCdevice
    void* m_Context = nullptr; // ALCcontext
    bool m_Loopback = false;
    std::map<uint32_t, Buffer> m_Buffers; // by our id
    std::map<uint32_t, Voice> m_Voices; // by our id
    uint32_t m_NextId = 1;
};
